// The symbol grade by name and the sort permutation xs of symbol columns against the general
// grade of the names as strings and std::stable_sort by bytes: a table of name shapes (short
// packed names, names of 5 to 7 bytes, of exactly 8, longer ones, shared prefixes of 8 and 16
// bytes, empty names, bytes of 0x80 and above, small and full alphabets, ids padded with zeros
// to 12 bytes and more), sizes from 0 to above the parallel thresholds, few, repeated and all
// distinct names, at 1, 3 and all threads.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>
#include "lists/grade.h"
#include "lists/lists.h"
#include "group/group.h"
#include "runtime/text.h"
#include "runtime/par.h"
#include "runtime/sym.h"

struct SymRank : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
  void TearDown() override { unsetenv("KORVI_THREADS"); }
};

static std::vector<int64_t> items(K g) {
  std::vector<int64_t> v;
  for (uint64_t i = 0; i < nn(g); i++)
    v.push_back(tp(g) == T_BYTE ? pB(g)[i] : tp(g) == T_SHORT ? pH(g)[i] : tp(g) == T_INT ? pI(g)[i] : pJ(g)[i]);
  return v;
}

// the stable order of v by bytes (unsigned), ascending or descending
static std::vector<int64_t> order(const std::vector<std::string>& v, bool down) {
  std::vector<int64_t> p(v.size());
  std::iota(p.begin(), p.end(), 0);
  std::stable_sort(p.begin(), p.end(), [&](int64_t a, int64_t b) { return down ? v[b] < v[a] : v[a] < v[b]; });
  return p;
}

// xs of the one column x (borrowed), descending or not
static K xs1(K x, bool down) {
  K cols = an(1, T_LIST);
  pK(cols)[0] = mR(x);
  K a = an(2, T_LIST);
  pK(a)[0] = cols, pK(a)[1] = ai(down);
  return xsC(a);
}

TEST_F(SymRank, GradeAndSortMatchGeneral) {
  std::mt19937_64 g(11);
  auto word = [&](size_t len, int lo, int span) {
    std::string s;
    for (size_t i = 0; i < len; i++) s += (char)(lo + (int)(g() % (uint64_t)span));
    return s;
  };
  std::vector<std::pair<const char*, std::function<std::string()>>> shapes = {
      {"packed", [&] { return word(g() % 5, 'a', 26); }},
      {"5-7 bytes", [&] { return word(5 + g() % 3, 'a', 26); }},
      {"8 bytes", [&] { return word(8, 'a', 4); }},
      {"7-9 bytes", [&] { return word(7 + g() % 3, 'a', 3); }},
      {"longer", [&] { return word(9 + g() % 20, 'a', 26); }},
      {"prefix 8", [&] { return "commonpr" + word(g() % 6, 'a', 3); }},
      {"prefix 16", [&] { return "common_prefix_16" + word(g() % 10, 'x', 3); }},
      {"empty mix", [&] { return g() % 4 ? word(1 + g() % 10, 'p', 3) : std::string(); }},
      {"high bytes", [&] { return word(g() % 12, 0x7e, 4) + (g() % 2 ? "\xff" : ""); }},
      {"digits", [&] { return "s" + std::to_string(g() % 10000000); }},
      {"small alphabet", [&] { return word(1 + g() % 7, '0', 4); }},  // few codes per place
      {"all bytes", [&] { return word(1 + g() % 20, 1, 255); }},
      // ids padded with zeros: 16 bytes at once, with and without the empty name (the null
      // symbol) beside them, and going on past 16 bytes
      {"padded ids", [&] { std::string d = std::to_string(g() % 5000000); return "id" + std::string(10 - d.size(), '0') + d; }},
      {"padded and empty", [&] { std::string d = std::to_string(g() % 900); return g() % 50 ? "id" + std::string(10 - d.size(), '0') + d : std::string(); }},
      {"padded past 16", [&] { std::string d = std::to_string(g() % 9000); return "id" + std::string(10 - d.size(), '0') + d + (g() % 3 ? word(3 + g() % 9, 'a', 3) : ""); }},
      {"9-16 bytes", [&] { return "ab" + word(7 + g() % 8, 'a', 5); }},
  };
  int all = par_cpu_count();
  for (auto& [shape, make] : shapes)
    for (uint64_t n : {0ull, 1ull, 5ull, 1000ull, 40000ull, 150000ull})
      for (int rep : {0, 1, 2}) {  // 0: every item its own draw; 1: a third as many; 2: 7 names
        uint64_t d = rep == 0 ? n : rep == 1 ? n / 3 + 1 : 7;
        std::vector<std::string> pool;
        for (uint64_t i = 0; i < d; i++) pool.push_back(make());
        std::vector<std::string> v(n);
        for (uint64_t i = 0; i < n; i++) v[i] = rep == 0 ? pool[i] : pool[g() % d];
        K x = an((uint32_t)n, T_SYM);
        for (uint64_t i = 0; i < n; i++) pI(x)[i] = usn(v[i].data(), v[i].size());
        auto up = order(v, false), down = order(v, true);
        K s = str(mR(x));
        ASSERT_TRUE(s);
        K gen = ascA(s);  // the general grade of the names as strings
        ASSERT_TRUE(gen);
        ASSERT_EQ(items(gen), up) << shape << " n " << n;
        m0(gen);
        for (int T : {1, 3, all}) {
          setenv("KORVI_THREADS", std::to_string(T).c_str(), 1);
          std::string at = std::string(shape) + " n " + std::to_string(n) + " rep " + std::to_string(rep) + " threads " + std::to_string(T);
          K r = asc(mR(x));
          ASSERT_TRUE(r) << at;
          EXPECT_EQ(items(r), up) << at;
          m0(r);
          K dn = dsc(mR(x));
          ASSERT_TRUE(dn) << at;
          EXPECT_EQ(items(dn), down) << at << " (down)";
          m0(dn);
          if (!n) continue;
          for (bool dw : {false, true}) {
            K p = xs1(x, dw);
            ASSERT_TRUE(p) << at;
            ASSERT_NE(tp(p), T_LIST) << at << " xs declined";
            EXPECT_EQ(items(p), dw ? down : up) << at << " (xs" << (dw ? " down)" : ")");
            m0(p);
          }
        }
        unsetenv("KORVI_THREADS");
        m0(x);
      }
}

// sym_code_ranks: equal codes for equal names, and ranks in the names' byte order, both for many
// distinct names (through the pool slots) and few (through the encoder)
TEST_F(SymRank, CodeRanks) {
  std::mt19937_64 g(5);
  for (uint64_t d : {3ull, 5000ull, 200000ull}) {
    std::vector<std::string> names;
    for (uint64_t i = 0; i < d; i++) names.push_back("cr" + std::to_string(g() % 100000000) + (i % 3 ? "" : "_longer_than_8"));
    uint64_t n = 300000;
    K x = an((uint32_t)n, T_SYM);
    std::vector<std::string> v(n);
    for (uint64_t i = 0; i < n; i++) v[i] = names[g() % d], pI(x)[i] = us(v[i].c_str());
    for (int T : {1, 3}) {
      K codes;
      int32_t* rank;
      uint64_t m;
      ASSERT_TRUE(sym_code_ranks(x, T, &codes, &rank, &m, 0, nullptr));
      std::vector<std::string> u(v);
      std::sort(u.begin(), u.end());
      u.erase(std::unique(u.begin(), u.end()), u.end());
      EXPECT_EQ(m, u.size()) << "distinct " << d;
      for (uint64_t i = 0; i < n; i++) {
        int64_t want = std::lower_bound(u.begin(), u.end(), v[i]) - u.begin();
        ASSERT_EQ(rank[pI(codes)[i]], want) << "distinct " << d << " threads " << T << " item " << i;
      }
      free(rank), m0(codes);
    }
    m0(x);
  }
}
