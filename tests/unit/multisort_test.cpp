// The multi-column sort permutation of large inputs (the worker-pool path) against the serial
// path, on columns of every accepted type, packed into one key or several, ascending and
// descending, at 1, 2, 3 and many threads; key run bounds of right rows out of runs; the as-of
// join through the library on quotes out of key runs against the same join on sorted quotes.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include "korvi.h"
#include "group/group.h"
#include "group/join.h"
#include "language/nyi.h"

struct MultiSort : ::testing::Test {
  static void SetUpTestSuite() {
    korvi_set_diagnostics(0);
    std::string f = __FILE__, lib = f.substr(0, f.rfind('/')) + "/../../lib";
    ASSERT_EQ(korvi_init(lib.c_str()), 0) << korvi_last_error();
  }
  void TearDown() override { unsetenv("KORVI_THREADS"); xs_fast_off = 0; }
};

static const char* THREADS[] = {"1", "2", "3", ""};

static void threads(const char* t) {
  if (*t) setenv("KORVI_THREADS", t, 1);
  else unsetenv("KORVI_THREADS");
}
static std::vector<int64_t> perm_of(K cols, int desc) {
  K a = an(2, T_LIST);
  pK(a)[0] = mR(cols), pK(a)[1] = ai(desc);
  K r = xsC(a);
  std::vector<int64_t> v;
  EXPECT_EQ(tp(r), T_INT);
  for (uint32_t i = 0; tp(r) == T_INT && i < nn(r); i++) v.push_back(pI(r)[i]);
  m0(r);
  return v;
}

// a column of n items of type t drawn by f
static K col(int t, uint32_t n, const std::function<int64_t(uint32_t)>& f) {
  K x = an(n, t);
  for (uint32_t i = 0; i < n; i++) switch (t) {
      case T_BYTE: case T_CHAR: pG(x)[i] = (uint8_t)f(i); break;
      case T_SHORT: pH(x)[i] = (int16_t)f(i); break;
      case T_INT: case T_SYM: pI(x)[i] = (int32_t)f(i); break;
      default: pJ(x)[i] = f(i);
    }
  return x;
}
static K fcol(uint32_t n, const std::function<double(uint32_t)>& f) {
  K x = an(n, T_FLOAT);
  for (uint32_t i = 0; i < n; i++) pF(x)[i] = f(i);
  return x;
}
static K cols(std::vector<K> v) {
  K l = an((uint32_t)v.size(), T_LIST);
  for (size_t i = 0; i < v.size(); i++) pK(l)[i] = v[i];
  return l;
}

TEST_F(MultiSort, PoolPathGivesTheSerialPermutation) {
  std::mt19937_64 g(44);
  std::vector<int32_t> syms;
  for (int s = 0; s < 300; s++) syms.push_back(us((s % 3 ? "ms_name_" + std::to_string(s) : std::to_string(s)).c_str()));
  const double odd[] = {NAN, -0.0, 0.0, INFINITY, -INFINITY, 1.5, -2.25, 1e300, -1e-300};
  for (uint32_t n : {70000u, 200003u}) {
    auto r = [&](uint64_t m) { return (int64_t)(g() % m); };
    struct Case { const char* what; K cols; };
    std::vector<Case> cases = {
        {"symbol and time: one packed key",
         cols({col(T_SYM, n, [&](uint32_t) { return syms[(size_t)r(300)]; }), col(T_LONG, n, [&](uint32_t i) { return 700000000000ll + 3 * (int64_t)i + r(5); })})},
        {"int and general floats: two keys",
         cols({col(T_INT, n, [&](uint32_t) { return r(4) ? r(50) - 25 : (int64_t)(int32_t)g(); }),
               fcol(n, [&](uint32_t) { return r(3) ? odd[r(9)] : (double)r(1000) / 8; })})},
        {"compact floats, short, byte, char",
         cols({fcol(n, [&](uint32_t) { return (double)(r(2000) - 1000); }), col(T_SHORT, n, [&](uint32_t) { return r(70000) - 35000; }),
               col(T_BYTE, n, [&](uint32_t) { return r(256); }), col(T_CHAR, n, [&](uint32_t) { return r(256); })})},
        {"two wide longs and symbols: three keys",
         cols({col(T_LONG, n, [&](uint32_t) { return r(3) ? r(40) : (int64_t)g(); }), col(T_LONG, n, [&](uint32_t) { return (int64_t)g() >> r(60); }),
               col(T_SYM, n, [&](uint32_t) { return syms[(size_t)r(7)]; })})},
        {"a constant column and nulls at both ends",
         cols({col(T_INT, n, [&](uint32_t) { return 7; }),
               col(T_LONG, n, [&](uint32_t) { int64_t e[] = {NJ, 0x7fffffffffffffffll, -5, 5}; return e[r(4)]; })})},
        {"every column constant", cols({col(T_LONG, n, [&](uint32_t) { return 3; }), col(T_SYM, n, [&](uint32_t) { return syms[4]; })})},
        {"one symbol column", cols({col(T_SYM, n, [&](uint32_t) { return syms[(size_t)r(300)]; })})},
    };
    for (auto& c : cases) {
      for (int desc = 0; desc < 2; desc++) {
        xs_fast_off = 1;
        threads("1");
        std::vector<int64_t> want = perm_of(c.cols, desc);
        ASSERT_EQ(want.size(), n);
        xs_fast_off = 0;
        for (const char* t : THREADS) {
          threads(t);
          EXPECT_EQ(perm_of(c.cols, desc), want) << c.what << ", desc " << desc << ", threads '" << t << "', n " << n;
        }
      }
      m0(c.cols);
    }
  }
}

// right rows out of key runs decline, as the full run table would; many short runs of
// distinct keys are answered
TEST_F(MultiSort, KeyRunsOfManyRuns) {
  uint32_t n = 300000;
  K out = cols({col(T_LONG, n, [](uint32_t i) { return (int64_t)(i % 1000) * 1000003; })});
  K probe = cols({col(T_LONG, 3, [](uint32_t i) { return (int64_t)i * 1000003; })});
  K r = wjbC(cols({out, mR(probe)}));
  EXPECT_EQ(tp(r), T_LIST);
  EXPECT_EQ(nn(r), 0u);
  m0(r);
  // a repeat only past the early check: still declined
  K late = cols({col(T_LONG, n, [n](uint32_t i) { return (int64_t)(i < n - 1 ? i : 0) * 1000003; })});
  r = wjbC(cols({late, mR(probe)}));
  EXPECT_EQ(nn(r), 0u);
  m0(r);
  K runs = cols({col(T_LONG, n, [](uint32_t i) { return (int64_t)(i / 2) * 1000003; })});
  r = wjbC(cols({runs, probe}));
  ASSERT_EQ(nn(r), 2u);
  for (int64_t i = 0; i < 3; i++) {
    EXPECT_EQ(pJ(pK(r)[0])[i], 2 * i);
    EXPECT_EQ(pJ(pK(r)[1])[i], 2 * i + 2);
  }
  m0(r);
}

static bool holds(const char* src) {
  korvi_handle h = korvi_eval_str(src);
  int ok = 0;
  int64_t v = h ? korvi_to_int(h, &ok) : 0;
  if (!h) ADD_FAILURE() << src << ": " << korvi_last_error();
  korvi_release(h);
  return ok && v == 1;
}

TEST_F(MultiSort, AsofJoinOnQuotesOutOfRuns) {
  // quotes in time order over 400 symbols, trades at times between them; one symbol key and
  // two (symbol, int), the second key column making the layer sort on tuples
  korvi_release(korvi_eval_str(
      "n:150000;m:20000;ns:`$\"q\",/:$!400;"
      "q:([]sym:n?ns;k:n?3i;time:09:30:00.000+\\n?3;px:n?100.0);"
      "t:([]sym:m?ns;k:m?3i;time:09:30:00.000+m?3+`i$(*|q`time)-09:30:00.000)"));
  ASSERT_TRUE(holds("0~`ajs(,q`sym;q`time)"));
  ASSERT_TRUE(holds("r1:aj[`sym`time;t;q];r1~aj[`sym`time;t;`sym`time xasc q]"));
  ASSERT_TRUE(holds("r2:aj[`sym`k`time;t;q];r2~aj[`sym`k`time;t;`sym`k`time xasc q]"));
  for (int off = 0; off < 2; off++)
    for (const char* th : THREADS) {
      xs_fast_off = (uint8_t)off;
      threads(th);
      EXPECT_TRUE(holds("r1~aj[`sym`time;t;q]")) << "off " << off << " threads '" << th << "'";
      EXPECT_TRUE(holds("r2~aj[`sym`k`time;t;q]")) << "off " << off << " threads '" << th << "'";
    }
}
