// Fused execution against the ordinary code: random elementwise trees over leaves of every
// storage width, compiled with and without the idiom and fusion passes (and with fzop made to
// decline), must give identical type, width and bits; fzop on hand-built programs (declines,
// width cases, summed roots); the idiom verbs' arity and codes; every adjacent-item code against
// shslow; and the bytecode the compiler writes for the idiom shapes.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <cmath>
#include <random>
#include <string>
#include <vector>
#include "runtime/k.h"
#include "runtime/text.h"
#include "runtime/globals.h"
#include "runtime/eval.h"
#include "runtime/diag.h"
#include "language/bytecode.h"
#include "language/verbs.h"
#include "lists/lists.h"
#include "arith/kern_arith.h"
#include "fusion/fused.h"
#include "fusion/idiom.h"

namespace {
struct Fusion : ::testing::Test {
  static void SetUpTestSuite() { kinit(); kodiag = 0; }
  void SetUp() override { err_clear(); fz_decline = 0; fz_passes_off = 0; }
  void TearDown() override { fz_decline = 0; fz_passes_off = 0; unsetenv("KORVI_THREADS"); }
};

void setg(const char* name, K v) {
  int32_t s = gik(gkeyn(name, strlen(name), 1));
  ASSERT_GE(s, 0);
  if (gv[s]) m0(gv[s]);
  gv[s] = v;
}
K ev(const std::string& s) {
  err_clear();
  K r = evn(s.c_str(), 0, 0);
  if (!r) err_clear();
  return r;
}
// same type, count and bits (attributes aside)
std::string diff(K a, K b) {
  if (!a || !b) return (!a && !b) ? "" : std::string("one failed: ") + (a ? "b" : "a");
  if (tp(a) != tp(b)) return "types " + std::to_string(tp(a)) + " " + std::to_string(tp(b));
  if (isimm(a) || isimm(b)) return a == b ? "" : "atoms differ";
  int t = tp(a);
  if (t >= T_IA) return memcmp(pG(a), pG(b), 8) ? "boxed atoms differ" : "";
  if (nn(a) != nn(b)) return "counts differ";
  size_t bytes = ((size_t)nn(a) << Tw[t]) / 8;
  for (size_t i = 0; i < bytes; i++)
    if (pG(a)[i] != pG(b)[i]) return "bits differ at byte " + std::to_string(i);
  return "";
}

// ---- the random differential test --------------------------------------------------------------
const char* LEAF[] = {"g8", "h16", "i32", "j64", "f64", "g8b", "h16b", "i32b", "j64b", "f64b"};
const char* CONSTS[] = {"127", "128", "-129", "32767", "2147483648", "9007199254740993", "0W", "-0W",
                        "3", "-2", "0", "1.5", "-0.0", "0w", "2"};
const char OPS[] = "+-*%&|";

K mkvec(int t, uint32_t n, std::mt19937_64& g, int mode) {
  K v = an(n, t);
  for (uint32_t i = 0; i < n; i++) {
    uint64_t r = g();
    int pick = (int)(r % 16);
    int64_t small = (int64_t)(r >> 8) % 200 - 100;
    switch (t) {
      case T_BYTE: pB(v)[i] = (int8_t)(pick == 0 ? 127 : pick == 1 ? -128 : mode ? small / 8 : small); break;
      case T_SHORT: pH(v)[i] = (int16_t)(pick == 0 ? 32767 : pick == 1 ? -32768 : small * (mode ? 3 : 300)); break;
      case T_INT: pI(v)[i] = (int32_t)(pick == 0 ? INT32_MAX : pick == 1 ? INT32_MIN + 1 : small * (mode ? 7 : 100000)); break;
      case T_LONG: pJ(v)[i] = pick == 0 ? WJ : pick == 1 ? -WJ : pick == 2 && mode == 2 ? NJ : small * (mode ? 11 : 1000000007LL); break;
      default: {
        double d = pick == 0 ? nanf64() : pick == 1 ? 1.0 / 0.0 : pick == 2 ? -1.0 / 0.0 : pick == 3 ? -0.0
                 : (double)small / 4;
        pF(v)[i] = d;
      }
    }
  }
  return v;
}
void setleaves(uint32_t n, std::mt19937_64& g, int mode) {
  int types[] = {T_BYTE, T_SHORT, T_INT, T_LONG, T_FLOAT};
  for (int k = 0; k < 10; k++) setg(LEAF[k], mkvec(types[k % 5], n, g, mode));
}
std::string tree(std::mt19937_64& g, int ops, bool& hasname) {
  if (ops == 0) {
    if (g() % 4 == 0 && hasname) return CONSTS[g() % (sizeof CONSTS / sizeof *CONSTS)];
    hasname = true;
    return LEAF[g() % 10];
  }
  int l = (int)(g() % ops);
  bool hn = hasname;
  std::string a = tree(g, l, hn);
  hasname = hn;
  std::string b = tree(g, ops - 1 - l, hasname);
  if (!hasname) b = LEAF[g() % 10], hasname = true;
  return "(" + a + ")" + OPS[g() % 6] + "(" + b + ")";
}

void compare(const std::string& src) {
  fz_passes_off = 0, fz_decline = 0;
  K a = ev(src);
  fz_passes_off = 1;
  K b = ev(src);
  fz_passes_off = 0, fz_decline = 1;
  K c = ev(src);
  fz_decline = 0;
  std::string d1 = diff(a, b), d2 = diff(c, b);
  EXPECT_EQ(d1, "") << src;
  EXPECT_EQ(d2, "") << "declined: " << src;
  if (a) m0(a);
  if (b) m0(b);
  if (c) m0(c);
}

TEST_F(Fusion, RandomTreesMatchTheOrdinaryCode) {
  std::mt19937_64 g(12345);
  struct Size { uint32_t n; int trees; } sizes[] = {{2047, 24}, {2048, 60}, {2049, 60}, {32767, 18}, {32768, 24}, {1000001, 3}};
  const char* threads[] = {"1", "2", "64"};
  uint64_t before = fz_count, runs = 0;
  for (const char* th : threads) {
    setenv("KORVI_THREADS", th, 1);
    for (auto& s : sizes) {
      for (int mode = 0; mode < 3; mode++) {
        setleaves(s.n, g, mode);
        for (int t = 0; t < s.trees / 3 + 1; t++) {
          bool hn = false;
          int ops = 1 + (int)(g() % 15);
          std::string e = tree(g, ops, hn);
          int form = (int)(g() % 4);
          std::string src;
          if (form == 1) src = "+/" + e;
          else if (form == 2) src = "(" + e + ")" + "<>="[g() % 3] + "(" + tree(g, 0, hn) + ")";
          else src = e;
          if (form != 1 && ops < 2) src = "(" + src + ")+g8";
          compare(src);
          // the same inside a lambda over locals (probe local, l leaves)
          compare("{[g8;h16;f64;j64]" + src + "}[g8;h16;f64;j64]");
          runs += 2;
        }
      }
    }
  }
  // most programs ran fused (the rest declined: short data, 0N in a long leaf)
  EXPECT_GT(fz_count - before, runs / 3);
  printf("%llu of %llu programs fused\n", (unsigned long long)(fz_count - before), (unsigned long long)runs);
}

// the mends: 64-bit lanes know 0N; a summed root skips it
TEST_F(Fusion, SixtyFourBitLanesKeepNulls) {
  setg("x", ev("0W+0*!4096"));
  K r = ev("(x+1)-1");
  ASSERT_TRUE(r);
  ASSERT_EQ(tp(r), T_LONG);
  for (uint32_t i = 0; i < nn(r); i++) ASSERT_EQ(pJ(r)[i], NJ);
  m0(r);
  K y = an(4097, T_LONG);
  for (int i = 0; i < 4097; i++) pJ(y)[i] = WJ;
  setg("y", y);
  K s = ev("+/y+1");
  ASSERT_TRUE(s);
  EXPECT_EQ(s, ai(0));
  compare("(x+1)-1");
  compare("+/y+1");
  compare("+/(y+1)*2");
}

// ---- fzop on hand-built programs ------------------------------------------------------------------
struct Prog {
  K list;
  K locals[16] = {0};
  Prog(const std::string& bytes, std::initializer_list<K> consts) {
    list = an((uint32_t)(1 + consts.size()), T_LIST);
    pK(list)[0] = aCn(bytes.data(), bytes.size());
    uint32_t i = 1;
    for (K c : consts) pK(list)[i++] = c;
  }
  ~Prog() { m0(list); for (K l : locals) if (l) m0(l); }
  K run(uint8_t probe = 255) {
    uint8_t ops[3] = {0, 0, probe};
    K consts[1] = {list};
    return fzop(ops, locals, consts);
  }
};
K iv(int t, uint32_t n, int64_t v) {
  K x = an(n, t);
  for (uint32_t i = 0; i < n; i++) {
    if (t == T_BYTE) pB(x)[i] = (int8_t)v;
    else if (t == T_SHORT) pH(x)[i] = (int16_t)v;
    else if (t == T_INT) pI(x)[i] = (int32_t)v;
    else if (t == T_LONG) pJ(x)[i] = v;
    else pF(x)[i] = (double)v;
  }
  return x;
}
#define PS(s) std::string(s, sizeof(s) - 1)

TEST_F(Fusion, PlannerDeclines) {
  {  // probe: 2047 items decline, 2048 run; an atom or chars decline
    Prog p(PS("\0l\0l\1+"), {});
    p.locals[0] = iv(T_INT, 2047, 1), p.locals[1] = iv(T_INT, 2047, 1);
    EXPECT_EQ(p.run(1), 0u);
    m0(p.locals[0]), m0(p.locals[1]);
    p.locals[0] = iv(T_INT, 2048, 1), p.locals[1] = iv(T_INT, 2048, 1);
    K r = p.run(1);
    ASSERT_TRUE(r);
    EXPECT_EQ(tp(r), T_INT);
    m0(r);
  }
  {  // a probe local holding an atom, chars or nothing declines
    Prog p(PS("\0l\0l\1+"), {});
    p.locals[1] = iv(T_INT, 3000, 1);
    EXPECT_EQ(p.run(0), 0u);
    p.locals[0] = ai(5);
    EXPECT_EQ(p.run(0), 0u);
    p.locals[0] = an(3000, T_CHAR);
    memset(pG(p.locals[0]), 'a', 3000);
    EXPECT_EQ(p.run(0), 0u);
  }
  {  // more than 32 nodes
    std::string big = PS("\0l\0");
    for (int i = 0; i < 16; i++) big += PS("l\0+");
    Prog p(big, {});
    p.locals[0] = iv(T_INT, 3000, 1);
    EXPECT_EQ(p.run(0), 0u);
    Prog q(PS("\0l\0l\0+l\0+"), {});
    q.locals[0] = iv(T_INT, 3000, 1);
    K r = q.run(0);
    ASSERT_TRUE(r);
    EXPECT_EQ(pI(r)[0], 3);
    m0(r);
  }
  struct D { std::string prog; const char* why; };
  std::vector<D> cases = {
      {PS("\0"), "short program"},
      {PS("\0l\0l\1+l\0"), "final stack depth two"},
      {PS("\0l\0+"), "one operand"},
      {PS("\0k\1k\1+"), "two constants"},
      {PS("\0l\0l\1<l\0+"), "comparison before the end"},
      {PS("\0l\0l\2+"), "lengths differ"},
      {PS("\0l\0l\3+"), "0N in a long leaf"},
      {PS("\0l\0l\4+"), "unset leaf"},
      {PS("\0l\0l\5+"), "char leaf"},
      {PS("\0l\0k\2+"), "0N constant"},
  };
  for (auto& c : cases) {
    Prog p(c.prog, {ai(2), aj(NJ)});
    p.locals[0] = iv(T_INT, 3000, 1), p.locals[1] = iv(T_INT, 3000, 2), p.locals[2] = iv(T_INT, 5000, 2);
    p.locals[3] = iv(T_LONG, 3000, 5);
    pJ(p.locals[3])[77] = NJ;
    p.locals[5] = an(3000, T_CHAR);
    memset(pG(p.locals[5]), 'a', 3000);
    EXPECT_EQ(p.run(), 0u) << c.why;
  }
  {  // an empty vector leaf with one of 5000 items
    Prog p(PS("\0l\0l\1+"), {});
    p.locals[0] = iv(T_INT, 0, 1), p.locals[1] = iv(T_INT, 5000, 1);
    EXPECT_EQ(p.run(), 0u);
  }
  fz_decline = 1;
  Prog p(PS("\0l\0l\1+"), {});
  p.locals[0] = iv(T_INT, 3000, 1), p.locals[1] = iv(T_INT, 3000, 1);
  EXPECT_EQ(p.run(), 0u);
}

TEST_F(Fusion, PlannerWidths) {
  // x + y*2 over 16-bit leaves: fits 16, result 32 (stop and redo), only y*2 needs 32
  auto run3 = [](int64_t xv, int64_t yv, int64_t yat) {
    Prog p(PS("\0l\0l\1k\1*+"), {ai(2)});
    p.locals[0] = iv(T_SHORT, 4000, xv), p.locals[1] = iv(T_SHORT, 4000, 1);
    pH(p.locals[1])[3999] = (int16_t)yv;
    pH(p.locals[1])[yat] = (int16_t)yv;
    return p.run(1);
  };
  K r = run3(5, 100, 0);
  ASSERT_TRUE(r); EXPECT_EQ(tp(r), T_SHORT); m0(r);
  r = run3(5, 30000, 5);
  ASSERT_TRUE(r); EXPECT_EQ(tp(r), T_INT); EXPECT_EQ(pI(r)[5], 60005); m0(r);
  r = run3(-30000, 20000, 7);  // y*2 = 40000 needs 32 bits, the sum 10000 does not
  ASSERT_TRUE(r); EXPECT_EQ(tp(r), T_INT); EXPECT_EQ(pI(r)[7], 10000); m0(r);
  {  // x*y*z of 8-bit leaves: values beyond 8 bits come back as 16 bits
    Prog p(PS("\0l\0l\1*l\2*"), {});
    for (int i = 0; i < 3; i++) p.locals[i] = iv(T_BYTE, 3000, 20);
    r = p.run(2);
    ASSERT_TRUE(r); EXPECT_EQ(tp(r), T_SHORT); EXPECT_EQ(pH(r)[0], 8000); m0(r);
  }
  {  // comparisons with a constant outside the operand's width
    struct C { std::string prog; int64_t c; int want; } cs[] = {
        {PS("\0l\0k\1<"), 1000, 1}, {PS("\0l\0k\1>"), 1000, 0}, {PS("\0l\0k\1="), 1000, 0},
        {PS("\0l\0k\1<"), -1000, 0}, {PS("\0k\1l\0>"), 1000, 1}};
    for (auto& c : cs) {
      Prog p(c.prog, {ai((int32_t)c.c)});
      p.locals[0] = iv(T_BYTE, 3000, 5);
      r = p.run(0);
      ASSERT_TRUE(r); EXPECT_EQ(tp(r), T_BYTE);
      EXPECT_EQ(pG(r)[0], c.want); EXPECT_EQ(pG(r)[2999], c.want); m0(r);
    }
  }
  {  // float + integer is float; % of two integer leaves is float
    Prog p(PS("\0l\0l\1+"), {});
    p.locals[0] = iv(T_FLOAT, 3000, 1), p.locals[1] = iv(T_INT, 3000, 2);
    r = p.run(1); ASSERT_TRUE(r); EXPECT_EQ(tp(r), T_FLOAT); EXPECT_EQ(pF(r)[0], 3.0); m0(r);
    Prog q(PS("\0l\0l\1%"), {});
    q.locals[0] = iv(T_INT, 3000, 1), q.locals[1] = iv(T_INT, 3000, 2);
    r = q.run(1); ASSERT_TRUE(r); EXPECT_EQ(tp(r), T_FLOAT); EXPECT_EQ(pF(r)[0], 0.5); m0(r);
  }
}

TEST_F(Fusion, SummedRoots) {
  {  // a summed comparison over 3,000,000 items counts
    Prog p(PS("\1l\0k\1<"), {ai(1500000)});
    K x = an(3000000, T_INT);
    for (int i = 0; i < 3000000; i++) pI(x)[i] = i;
    p.locals[0] = x;
    for (const char* th : {"1", "2", "64"}) {
      setenv("KORVI_THREADS", th, 1);
      K r = p.run(0);
      EXPECT_EQ(r, ai(1500000)) << th;
    }
  }
  {  // integer sums past 2^31 give a long atom; past 2^63 they wrap
    Prog p(PS("\1l\0l\0+"), {});
    p.locals[0] = iv(T_INT, 4096, 1000000);
    K r = p.run(0);
    ASSERT_TRUE(r); ASSERT_EQ(tp(r), T_JA); EXPECT_EQ(bxj(r), 8192000000LL); m0(r);
    Prog q(PS("\1l\0k\1+"), {aj(WJ / 2048)});
    q.locals[0] = iv(T_LONG, 4096, 1);
    r = q.run(0);
    ASSERT_TRUE(r);
    int64_t want = (int64_t)((uint64_t)(WJ / 2048 + 1) * 4096);
    EXPECT_EQ(tp(r) == T_JA ? bxj(r) : ip(r), want);
    m0(r);
  }
  {  // 40,000 items, KORVI_THREADS=100: 64 workers (79 blocks)
    setenv("KORVI_THREADS", "100", 1);
    Prog p(PS("\0l\0l\0+"), {});
    p.locals[0] = iv(T_LONG, 40000, 3);
    K r = p.run(0);
    ASSERT_TRUE(r); EXPECT_EQ(pJ(r)[39999], 6); m0(r);
  }
}

TEST_F(Fusion, FloatOrderInWorkers) {
  // NaN < 1 holds, 1 < NaN does not, NaN = NaN, -0.0 = 0.0; & and | by the order
  K x = an(2048, T_FLOAT), y = an(2048, T_FLOAT);
  for (int i = 0; i < 2048; i++) pF(x)[i] = 1.0, pF(y)[i] = 2.0;
  pF(x)[0] = nanf64(), pF(y)[1] = nanf64(), pF(x)[2] = -0.0, pF(y)[2] = 0.0;
  pF(x)[3] = nanf64(), pF(y)[3] = nanf64(), pF(x)[4] = -0.0, pF(y)[4] = -1.0;
  setg("fx", x), setg("fy", y);
  K lt = ev("{x<y+0.0}[fx;fy]"), eq = ev("{x=y+0.0}[fx;fy]");
  ASSERT_TRUE(lt && eq);
  EXPECT_EQ(pG(lt)[0], 1); EXPECT_EQ(pG(lt)[1], 0); EXPECT_EQ(pG(lt)[5], 1);
  EXPECT_EQ(pG(eq)[2], 1); EXPECT_EQ(pG(eq)[3], 1); EXPECT_EQ(pG(lt)[2], 0);
  m0(lt), m0(eq);
  K mn = ev("{(x&y)+0.0}[fx;fy]"), mx = ev("{(x|y)+0.0}[fx;fy]");
  ASSERT_TRUE(mn && mx);
  EXPECT_TRUE(pF(mn)[0] != pF(mn)[0]);
  EXPECT_EQ(pF(mx)[0], 2.0);
  EXPECT_EQ(pF(mx)[4], 0.0);
  EXPECT_FALSE(std::signbit(pF(mx)[4]));
  m0(mn), m0(mx);
  compare("(fx&fy)+0.0");
  compare("(fx|fy)*1.0");
  compare("(fx<fy*1.0)");
}

// ---- the idiom verbs ----------------------------------------------------------------------------
TEST_F(Fusion, IdiomArityAndCodes) {
  K a[6] = {ai(3), ai(1), ai(2), ai(3), ai(4), ai(5)};
  K r = v8[27](a, 4); EXPECT_EQ(r, 0u); err_clear();
  a[0] = ai(0);
  r = v8[28](a, 3); EXPECT_EQ(r, 0u); err_clear();
  r = v8[28](a, 5); EXPECT_EQ(r, 0u); err_clear();
  r = v8[29](a, 4); EXPECT_EQ(r, 0u); err_clear();
  K x = ev("1 2 3"), y = ev("4 5 6");
  K b[3] = {ai(-1), x, y};
  EXPECT_EQ(fredC(b, 3), 0u);
  EXPECT_NE(std::string(err_ptr()).find("nyi"), std::string::npos);
  err_clear();
  b[0] = aj(((int64_t)1 << 32) + 3);
  EXPECT_EQ(fredC(b, 3), 0u);
  EXPECT_NE(std::string(err_ptr()).find("nyi"), std::string::npos);
  err_clear();
  b[0] = ev("1.5");
  EXPECT_EQ(fredC(b, 3), 0u);
  EXPECT_NE(std::string(err_ptr()).find("type"), std::string::npos);
  err_clear();
  b[0] = ai(3);
  r = fredC(b, 3);
  EXPECT_EQ(r, ai(32));
  b[0] = ai(1);  // the general form
  EXPECT_EQ(fredC(b, 3), ai(21));
  EXPECT_EQ(rcnt(x), 1u); EXPECT_EQ(rcnt(y), 1u);
  m0(x), m0(y);
}

// ---- adjacent items: every code over every vector type against the ordinary evaluation -----------
K advec(int t, uint32_t n, std::mt19937_64& g, bool specials) {
  if (t == T_LIST) {
    K l = an(n, T_LIST);
    for (uint32_t i = 0; i < n; i++) pK(l)[i] = ai((int32_t)(g() % 5));
    return l;
  }
  K v = an(n, t);
  const char* names[] = {"a", "b", "ab", "abcd", "longername", "longername2", "zz"};
  for (uint32_t i = 0; i < n; i++) {
    uint64_t r = g();
    int64_t s = (int64_t)(r % 7) - 3;
    switch (Tw[t]) {
      case 3: pG(v)[i] = t == T_CHAR ? (uint8_t)(r % 3 ? 'a' + r % 3 : 233) : (uint8_t)(r % 2 ? s : (int8_t)(r >> 8)); break;
      case 4: pH(v)[i] = (int16_t)(r % 2 ? s : (int16_t)(r >> 8)); break;
      case 5:
        if (t == T_SYM) pI(v)[i] = us(names[r % 7]);
        else pI(v)[i] = (int32_t)(r % 2 ? s : (int32_t)(r >> 8));
        break;
      default:
        if (t == T_FLOAT) {
          double d = (double)s / 2;
          if (specials && r % 50 == 0) d = r % 100 == 0 ? nanf64() : -0.0;
          pF(v)[i] = d;
        } else pJ(v)[i] = specials && r % 50 == 0 ? NJ : r % 2 ? s : (int64_t)r;
    }
  }
  if (t == T_BOOL) HD(v)->n = n;
  return v;
}

TEST_F(Fusion, AdjacentCodesMatchTheOrdinaryRoute) {
  std::mt19937_64 g(99);
  const int codes[] = {201, 202, 203, 204, 206, 207, 208, 209, 210, 217, 218, 219, 220, 222, 223,
                       224, 225, 226, 308, 309, 310, 324, 325, 326};
  const int types[] = {T_BYTE, T_SHORT, T_INT, T_LONG, T_FLOAT, T_CHAR, T_SYM, T_DATE, T_TIME,
                       T_TSTAMP, T_MINUTE, T_SECOND, T_MONTH, T_TSPAN, T_LIST};
  const uint32_t sizes[] = {0, 1, 2, 2049, 70001};  // the last counts pairs on the pool
  int fast = 0;
  for (int t : types)
    for (uint32_t n : sizes)
      for (int sp = 0; sp < 2; sp++) {
        K x = advec(t, n, g, sp);
        for (int c : codes) {
          int base = c > 299 ? 300 : 200, e = c - base;
          K a = fz_adjacent(c, x);
          if (!a) err_clear();
          K b = shslow(e % 16, e > 15, c > 299, x);
          if (!b) err_clear();
          EXPECT_EQ(diff(a, b), "") << "code " << c << " type " << t << " n " << n << " specials " << sp;
          if (a) m0(a);
          if (b) m0(b);
          fast++;
        }
        EXPECT_EQ(rcnt(x), 1u);
        m0(x);
      }
  EXPECT_GT(fast, 0);
  // an atom gives the ordinary route's error
  EXPECT_EQ(fz_adjacent(202, ai(3)), 0u);
  err_clear();
}

TEST_F(Fusion, AdjacentEdgeCases) {
  // byte deltas widen to the width their values need
  K x = an(3, T_BYTE);
  pB(x)[0] = 0, pB(x)[1] = 100, pB(x)[2] = -100;
  K r = fz_adjacent(202, x);
  ASSERT_TRUE(r);
  EXPECT_EQ(tp(r), T_SHORT);
  EXPECT_EQ(pH(r)[0], 100);
  EXPECT_EQ(pH(r)[1], -200);
  m0(r);
  pB(x)[0] = 1, pB(x)[1] = 2, pB(x)[2] = 4;
  r = fz_adjacent(202, x);
  ASSERT_TRUE(r);
  EXPECT_EQ(tp(r), T_BYTE);
  EXPECT_EQ(pB(r)[1], 2);
  m0(r), m0(x);
  // chars compare unsigned; symbols by their names' bytes
  K c = an(2, T_CHAR);
  pG(c)[0] = 97, pG(c)[1] = 233;
  EXPECT_EQ(fz_adjacent(209, c) ? pG(fz_adjacent(209, c))[0] : 9, 1);
  m0(c);
}

// ---- the bytecode of the idiom shapes ----------------------------------------------------------------
// the code bytes of a lambda literal, and its constants
struct Code {
  K f;
  explicit Code(const char* src) { f = ev(src); }
  ~Code() { if (f) m0(f); }
  const uint8_t* b() const { return pG(lam_code(f)); }
  uint32_t n() const { return nn(lam_code(f)); }
  // the constant pushed by the CONST at code index i
  K cst(uint32_t i) const { return lam_consts(f)[b()[i] - BC_CONST]; }
  // the idiom call: (code, verb slot, argument count) of the first APPLY after its CONSTs
  bool call(int* code, int* verb, int* na) const {
    for (uint32_t i = 1; i + 2 < n(); i++)
      if (b()[i] >= BC_CONST && b()[i + 1] >= BC_CONST && b()[i + 2] == BC_APPLY) {
        K c = cst(i), v = cst(i + 1);
        if (tp(c) != T_IA || tp(v) != T_VERB2) continue;
        *code = ip(c), *verb = ip(v), *na = b()[i + 3];
        return true;
      }
    return false;
  }
};

TEST_F(Fusion, IdiomShapesCompileToCalls) {
  struct S { const char* src; int code, verb, na; } cs[] = {
      {"{+/(1_x)<(-1_x)}", 308, 27, 3},
      {"{+/(-1_x)=(1_x)}", 326, 27, 3},
      {"{+/x*y}", 3, 27, 3},
      {"{+/x<y}", 8, 27, 3},
      {"{+/x=y}", 10, 27, 3},
      {"{[v;x;m]+/(v+2*x)@&m}", 0, 29, 5},
      {"{[v;x;m]+/(v-x*2.5)@&m}", 1, 29, 5},
      {"{+/x@&y}", 18, 27, 3},
      {"{_x%y}", 40, 27, 3},
      {"{#'=x}", 19, 27, 3},
      {"{&x>y}", 109, 27, 3},
      {"{x@&y>0}", 109, 28, 4},
      {"{(1_x)-(-1_x)}", 202, 27, 3},
      {"{(-1_x)-(1_x)}", 218, 27, 3},
      {"{(1_x)|(-1_x)}", 207, 27, 3},
      {"{x+2*y}", 0, 28, 4},
      {"{x-y*3}", 1, 28, 4},
  };
  for (auto& c : cs) {
    Code k(c.src);
    ASSERT_TRUE(k.f) << c.src;
    int code = -1, verb = -1, na = -1;
    ASSERT_TRUE(k.call(&code, &verb, &na)) << c.src;
    EXPECT_EQ(code, c.code) << c.src;
    EXPECT_EQ(verb, c.verb) << c.src;
    EXPECT_EQ(na, c.na) << c.src;
  }
  // not idioms: no call
  for (const char* src : {"{+/x}", "{x+y}", "{0+/x*y}", "{(1_x)-(-1_y)}", "{(2_x)-(-1_x)}", "{(1_x)!(-1_x)}"}) {
    Code k(src);
    ASSERT_TRUE(k.f) << src;
    int code, verb, na;
    EXPECT_FALSE(k.call(&code, &verb, &na)) << src;
  }
}

// u@&w compiles to the compress verb (opcode 59: dyadic slot 27), x@<x and x@>x to the sorts
// (monadic slots 27 and 28, their own opcodes), each answering as the written form does
TEST_F(Fusion, CompressAndSortShapes) {
  struct S { const char* src; uint8_t op; const char* arg; const char* want; } cs[] = {
      {"{[u;w]u@&w}", 59, "[10 20 30;1 0 1]", "10 30"},
      {"{x@<x}", 27, " 3 1 2", "1 2 3"},
      {"{x@>x}", 28, " 3 1 2", "3 2 1"},
  };
  for (auto& c : cs) {
    Code k(c.src);
    ASSERT_TRUE(k.f) << c.src;
    bool found = false;
    for (uint32_t i = 1; i < k.n(); i++) found |= k.b()[i] == c.op;
    EXPECT_TRUE(found) << c.src;
    std::string src = std::string(c.src) + c.arg;
    K r = ev(src.c_str());
    ASSERT_TRUE(r) << src;
    K t = kst(r);
    EXPECT_EQ(std::string(pC(t), nn(t)), c.want) << src;
    m0(t);
  }
}

TEST_F(Fusion, FusedInstructionInFrontOfTheOrdinaryCode) {
  Code k("{x+y*z}");
  ASSERT_TRUE(k.f);
  ASSERT_EQ(k.b()[1], BC_FUSED);
  uint32_t len = k.b()[2];
  EXPECT_EQ(k.b()[4], 2);  // probe: z, the last local leaf
  EXPECT_EQ(k.b()[5 + len], BC_END);
  K fp = lam_consts(k.f)[k.b()[3]];
  ASSERT_EQ(tp(fp), T_LIST);
  EXPECT_EQ(std::string(pC(pK(fp)[0]), nn(pK(fp)[0])), std::string("\0l\0l\1l\2*+", 9));
  // the summed form, globals and constants
  Code s("{+/x-y}");
  ASSERT_EQ(s.b()[1], BC_FUSED);
  EXPECT_EQ(pC(pK(lam_consts(s.f)[s.b()[3]])[0])[0], 1);
  Code gk("{(x+1)-ga}");
  ASSERT_EQ(gk.b()[1], BC_FUSED);
  K gp = pK(lam_consts(gk.f)[gk.b()[3]])[0];
  EXPECT_EQ(pC(gp)[1], 'l');
  EXPECT_EQ(pC(gp)[3], 'k');
  EXPECT_EQ(pC(gp)[6], 'g');
  // not fused: one operator, a comparison below the root, 16 operators, the name o
  // (a FUSED at the start whose ordinary code runs to the END covers the whole expression)
  auto whole = [](const Code& c) { return c.b()[1] == BC_FUSED && c.b()[5 + c.b()[2]] == BC_END; };
  for (const char* src : {"{x+y}", "{(x<y)+z}", "{x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x}", "{x+o+y}"}) {
    Code n(src);
    ASSERT_TRUE(n.f) << src;
    EXPECT_FALSE(whole(n)) << src;
  }
  Code f15("{x+x+x+x+x+x+x+x+x+x+x+x+x+x+x+x}");
  EXPECT_TRUE(whole(f15));
  EXPECT_TRUE(whole(k));
}

TEST_F(Fusion, IdiomConstantsNeverPushALambdaOverTheLimit) {
  // 124 distinct constants and an idiom call: the second attempt compiles it without the passes
  std::string src = "f:{[x;y] ";
  for (int i = 1000; i <= 1123; i++) src += "a:" + std::to_string(i) + ";";
  src += "+/x*y}";
  K r = ev(src);
  ASSERT_TRUE(r) << src;
  m0(r);
  K v = ev("f[1 2 3;4 5 6]");
  EXPECT_EQ(v, ai(32));
}
// ---- fast paths of the idiom verbs against their ordinary routes ------------------------------
// the value of source text; "b:", "h:" or "i:" before it narrows a long vector to 8, 16 or 32
// bits, "c:" makes it chars (the low bytes), "d:" dates and "p:" timestamps of the same numbers
K evw(const std::string& s) {
  static const char* P = "bhicdp";
  static const int T[] = {T_BYTE, T_SHORT, T_INT, T_CHAR, T_DATE, T_TSTAMP};
  const char* f = s.size() > 2 && s[1] == ':' ? strchr(P, s[0]) : nullptr;
  int t = f ? T[f - P] : 0;
  K v = ev(t ? s.substr(2) : s);
  if (!t || !v || isimm(v) || tp(v) < T_BYTE || tp(v) > T_LONG) return v;
  K r = an(nn(v), t);
  for (uint32_t i = 0; i < nn(v); i++) {
    int w = Tw[tp(v)];
    int64_t e = w == 3 ? pB(v)[i] : w == 4 ? pH(v)[i] : w == 5 ? pI(v)[i] : pJ(v)[i];
    switch (Tw[t]) {
      case 3: pB(r)[i] = (int8_t)e; break;
      case 4: pH(r)[i] = (int16_t)e; break;
      case 5: pI(r)[i] = (int32_t)e; break;
      default: pJ(r)[i] = e;
    }
  }
  m0(v);
  return r;
}
// same bits, except that two NaNs match whatever their payloads: which NaN operand a float add
// passes on is the compiler's choice (operand order), in the ordinary kernels as in the fast ones
std::string diff_nan(K a, K b) {
  std::string d = diff(a, b);
  if (d.empty() || !a || !b || isimm(a) || isimm(b) || tp(a) != tp(b)) return d;
  if (tp(a) == T_FA) {
    double x = bxf(a), y = bxf(b);
    return x != x && y != y ? "" : d;
  }
  if (tp(a) != T_FLOAT || nn(a) != nn(b)) return d;
  for (uint32_t i = 0; i < nn(a); i++) {
    double x = pF(a)[i], y = pF(b)[i];
    if (!(x != x && y != y) && memcmp(&x, &y, 8)) return "item " + std::to_string(i) + " differs";
  }
  return "";
}
// How results are compared: bits (NaN payloads aside); float atoms within a float sum's error
// bound (the masked float sums add in masktree's order); ~ (the bucket counts per group)
enum How { BITS, NEAR, MATCH };
// |a - b| within (count + 1) ulps of the sum of the magnitudes, for float sums added in another
// order; both NaN, or both the same infinity, also agree
std::string near(K a, K b, double mag, uint64_t count) {
  if (!a || !b) return diff(a, b);
  if (tp(a) != T_FA || tp(b) != T_FA) return diff(a, b);
  double x = bxf(a), y = bxf(b);
  if (x != x || y != y) return x != x && y != y ? "" : "one NaN";
  if (x == y) return "";
  double bound = (double)(count + 1) * 2.220446049250313e-16 * mag;
  return std::fabs(x - y) <= bound ? "" : "sums " + std::to_string(x) + " " + std::to_string(y) + " differ";
}
std::string matches(K a, K b) {
  if (!a || !b) return diff(a, b);
  K r = mtc(a, mR(b));
  return r == ai(1) ? "" : "not ~";
}
// the written-out expression of each code over the globals dx dy dz dw (the operands in order)
std::string written(K (*verb)(K*, int), int c) {
  if (verb == fmsC) return c == 0 ? "+/(dx+dy*dz)@&dw" : "+/(dx-dy*dz)@&dw";
  if (verb == fmaC) {
    if (c == 0 || c == 1) return c == 0 ? "dx+dy*dz" : "dx-dy*dz";
    return std::string("dx@&dy") + "<>="[c - 108] + "dz";
  }
  switch (c) {
    case 3: return "+/dx*dy";
    case 8: case 9: case 10: return std::string("+/dx") + "<>="[c - 8] + "dy";
    case 18: return "+/dx@&dy";
    case 19: return "#'=dx";
    case 40: return "_dx%dy";
    case 108: case 109: case 110: return std::string("&dx") + "<>="[c - 108] + "dy";
  }
  return "";
}
// the magnitude bound of a masked float sum: the sum of |v[j] + k*x[j]| (|x[j]| for code 18)
// over the selected j, and their count
double sum_mag(K (*verb)(K*, int), const K* a, int n, uint64_t* count) {
  K x = a[1], m = a[n - 1];
  *count = 0;
  if (isimm(x) || tp(x) != T_FLOAT || isimm(m) || tp(m) != T_BYTE) return 0;
  double k = 0, s = 0;
  K xs = 0;
  if (verb == fmsC) {
    xs = a[3];
    K kk = a[2];
    k = tp(kk) == T_FA ? bxf(kk) : tp(kk) == T_IA ? ip(kk) : tp(kk) == T_JA ? (double)bxj(kk) : 0;
  }
  for (uint32_t i = 0; i < nn(m) && i < nn(x); i++)
    if (pG(m)[i]) {
      double v = pF(x)[i];
      if (xs && !isimm(xs) && tp(xs) == T_FLOAT && i < nn(xs)) v = v + k * pF(xs)[i];
      s += std::fabs(v), ++*count;
    }
  return s;
}
// An idiom verb on (code c; operands) with the fast paths off, then on, and the written-out
// expression compiled without the idiom pass: the same type, width and bits (or as `how` says).
// The written-out form runs first, then the ordinary route: a fast path may write into an
// operand held once.
std::string differential(K (*verb)(K*, int), int c, std::vector<std::string> ops, How how = BITS) {
  K a[5] = {0};
  for (size_t i = 0; i < ops.size(); i++)
    if (!(a[i + 1] = evw(ops[i]))) return "operand failed: " + ops[i];
  int n = (int)ops.size() + 1;
  static const char* G[] = {"dx", "dy", "dz", "dw"};
  for (int i = 1; i < n; i++) setg(G[i - 1], mR(a[i]));
  fz_passes_off = 1;
  K w = ev(written(verb, c));
  fz_passes_off = 0;
  for (int i = 1; i < n; i++) setg(G[i - 1], ai(0));
  uint64_t cnt = 0;
  double mag = how == NEAR ? sum_mag(verb, a, n, &cnt) : 0;
  K r[2];
  for (int fast = 0; fast < 2; fast++) {
    a[0] = ai(c);
    fz_fast_off = !fast;
    r[fast] = verb(a, n);
    err_clear();
  }
  fz_fast_off = 0;
  std::string d;
  for (K o : {r[0], w}) {
    std::string e = how == NEAR ? near(r[1], o, mag, cnt) : how == MATCH ? matches(r[1], o) : diff_nan(r[1], o);
    if (!e.empty()) d += (o == w ? "written-out: " : "ordinary: ") + e + "; ";
  }
  for (K v : r) if (v) m0(v);
  if (w) m0(w);
  for (int i = 1; i < n; i++) m0(a[i]);
  return d;
}
std::string fast_vs_ordinary(int c, const std::string& x, const std::string& y) {
  return differential(fredC, c, {x, y});
}

TEST_F(Fusion, FloorDivisionFastPathMatchesOrdinary) {
  const char* X[] = {"-7 7 0 1 -1 13 -13 100 0 0 0 0 0 0 0 0 0 0 3", "b:-7 7 0 1 -1 127 -127",
                     "h:-7 7 -300 32767", "i:-7 7 -2147483647 2147483647",
                     "-9007199254740991 9007199254740991 -5", "b:-128 5", "h:-32768 5",
                     "i:-2147483648 5", "0N 5", "0W 5", "-0W 5", "9007199254740992 1", "0#0",
                     "b:0#0", "1.5 2.5", "!129", "h:!129"};
  const char* Y[] = {"2", "-2", "3", "-3", "1", "-1", "4", "-4", "0", "0N", "7j",
                     "9007199254740991", "9007199254740992", "-9007199254740991", "2.0", "1024"};
  for (const char* x : X)
    for (const char* y : Y) EXPECT_EQ(fast_vs_ordinary(40, x, y), "") << "_(" << x << ")%" << y;
}

TEST_F(Fusion, FloorDivisionEdges) {
  // the long null divided by -1 takes the ordinary route (no signal) and stays null
  K x = ev("_7 0N%-1");
  ASSERT_TRUE(x);
  EXPECT_EQ(diff(x, ev("-7 0N")), "");
  m0(x);
  struct { const char *src, *want; } t[] = {
      {"_7%2", "3"},      {"_-7%2", "-4"},     {"_-7%3", "-3"},       {"_7%-2", "-4"},
      {"_-7%-2", "3"},    {"_-7 7 9%1", "-7 7 9"}, {"_(0#0)%3", "0#0"}, {"_-9 9%-4", "2 -3"},
  };
  for (auto& c : t) EXPECT_EQ(ev(std::string("(") + c.src + ")~" + c.want), ai(1)) << c.src;
  // taken for plain operands; declined for a zero, null, huge or float divisor and edge items
  struct { const char *x, *y; bool taken; } p[] = {
      {"-7 7", "2", true}, {"h:-7 7", "-3", true}, {"b:-7 7", "1", true}, {"-7 7", "0", false},
      {"-7 7", "0N", false}, {"-7 7", "9007199254740992", false}, {"-7 7", "2.0", false},
      {"b:-128 1", "2", false}, {"0N 1", "-1", false}, {"1.0 2.0", "2", false}};
  for (auto& c : p) {
    K x = evw(c.x), y = evw(c.y);
    K r = fz_floordiv(x, y);
    EXPECT_EQ(r != 0, c.taken) << c.x << " " << c.y;
    EXPECT_EQ(err_len(), 0u);
    if (r) m0(r);
    m0(x), m0(y);
  }
}
TEST_F(Fusion, SumAndCountFastPathsMatchOrdinary) {
  const char* V[] = {"2 2 0N", "3 3 5000000001", "-5 0 5 127 -128 0N 0W -0W",
                     "9223372036854775807 3 -4611686018427387904 2 1 0 0 0",
                     "b:-5 0 5 127 -128 1 2 3", "h:-5 0 5 300 -32768 32767 -129 128",
                     "i:-5 0 5 300 -2147483648 2147483647 70000 1", "b:0#0", "0#0", "1.5 0n 2 -0.0",
                     "!129", "b:!129", "h:!129", "i:!129", "3.0 1.0 2.0", "0.1 0.2 0.30000000000000004",
                     "0.3 0.2 0.1", "0w -0w 1e-300 0.0", "0.0 0.0 0.0 0.0", "-0.0 0 0 0", "0n 1 2 3"};
  const char* A[] = {"0.3", "0.0", "-0.0", "0n", "0w", "2.0", "5", "-1", "127", "128", "-129", "300", "32768", "0N", "0W", "2147483648",
                     "9007199254740993", "5.0", "\"a\"", "0", "-128"};
  for (int c : {3, 8, 9, 10}) {
    for (const char* x : V) {
      for (const char* y : V) EXPECT_EQ(fast_vs_ordinary(c, x, y), "") << c << ": " << x << " ; " << y;
      for (const char* a : A) {
        EXPECT_EQ(fast_vs_ordinary(c, x, a), "") << c << ": " << x << " ; " << a;
        EXPECT_EQ(fast_vs_ordinary(c, a, x), "") << c << ": " << a << " ; " << x;
      }
    }
  }
  // the mend: pairs with a null and products wrapping to the null pattern add nothing
  EXPECT_EQ(ev("(+/(2 2 0N)*3 3 5000000001)~12"), ai(1));
  K x = evw("-5 0 5"), y = evw("5"), b = evw("b:1 2 3");
  K r = fz_fred_fast(8, x, y);  // taken
  EXPECT_TRUE(r);
  if (r) m0(r);
  EXPECT_FALSE(fz_fred_fast(8, b, evw("300")));  // 300 does not fit bytes: declined
  EXPECT_FALSE(fz_fred_fast(3, x, b));            // mixed widths: declined
  K f = evw("0.1 0.7 0.2"), h = evw("0.5"), nan = evw("0.1 0n");
  K q = fz_fred_fast(8, f, h);                     // float count: taken
  EXPECT_EQ(q, ai(2));
  EXPECT_FALSE(fz_fred_fast(8, nan, h));           // a NaN: declined
  if (q) m0(q);
  m0(f), m0(h), m0(nan);
  m0(x), m0(b);
}
TEST_F(Fusion, MaskedSumFastPathMatchesOrdinary) {
  const char* X[] = {"5 5 0N", "1 2 3 4 5 6 7 8 9", "9223372036854775807 1 -3 0W -0W 0N 7 7 7",
                     "!129", "0#0", "1.5 2.5 3.5", "b:1 2 3 4 5 6 7 8 9"};
  const char* M[] = {"1 1 1", "1 0 1", "0 0 0", "1 2 1", "0#0", "1 0 1 1 0 1 1 0 1 1 1", "1b",
                     "101b", "110110111b", "129#1 0 1", "1 0", "-1 1 0", "1", "3 0 1"};
  for (const char* x : X)
    for (const char* m : M) EXPECT_EQ(fast_vs_ordinary(18, x, m), "") << x << " @& " << m;
  // the mend: a selected null adds nothing; a mask item 2 takes the compress form
  EXPECT_EQ(ev("m:1 1 1;(+/(5 5 0N)@&m)~10"), ai(1));
  K x = evw("1 2 3 0N"), m2 = evw("1 2 0"), m1 = evw("1 1 0");  // long storage (the null)
  EXPECT_FALSE(fz_fred_fast(18, x, m2));
  K r = fz_fred_fast(18, x, m1);
  ASSERT_TRUE(r);
  EXPECT_EQ(r, ai(3));
  K a[3] = {ai(18), x, m2};
  K s = fredC(a, 3);  // x@0 1 1 = 1 2 2
  EXPECT_EQ(s, ai(5));
  m0(x), m0(m2), m0(m1);
}
std::string fma_vs_ordinary(int c, const char* v, const char* k, const char* x) {
  return differential(fmaC, c, {v, k, x});
}

TEST_F(Fusion, MultiplyAddFastPathMatchesOrdinary) {
  const char* V[] = {"1.0 2.0 -0.0 0n", "0.1 0.2 0.3 0.7", "1e300 -1e300 0w -0w", "0#0.0",
                     "1 2 3 4", "129#0.1 0.3"};
  const char* K_[] = {"2", "2.0", "0.5", "-3", "0N", "0W", "9007199254740993", "-0.0", "0n",
                      "2147483647", "-2147483648", "1 2 3 4"};
  for (int c : {0, 1})
    for (const char* v : V)
      for (const char* k : K_)
        for (const char* x : V) {
          EXPECT_EQ(fma_vs_ordinary(c, v, k, x), "") << c << ": " << v << " ; " << k << " ; " << x;
          EXPECT_EQ(fma_vs_ordinary(c, v, x, k), "") << c << ": " << v << " ; " << x << " ; " << k;
        }
  // the mend: an integer k of 0N gives NaN, as 0N*x does
  EXPECT_EQ(ev("{[v;x] v+0N*x}[1.0 2.0;3.0 4.0]~0n 0n"), ai(1));
}

TEST_F(Fusion, MultiplyAddWritesOnlyIntoTemporaries) {
  // an operand held once (a temporary) is the destination, returned with one more reference
  K v = ev("1.0 2.0 3.0"), x = ev("1.0 1.0 1.0");
  ASSERT_EQ(rcnt(x), 1u);
  K r = fz_fma(0, v, ai(2), x);
  EXPECT_EQ(r, x);
  EXPECT_EQ(rcnt(x), 2u);
  EXPECT_EQ(pF(x)[2], 5.0);
  m0(r), m0(x), m0(v);
  // a global's vector is never written: the result is fresh and the global unchanged
  ev("gv:1.0 2.0 3.0;gx:1.0 1.0 1.0");
  K s = ev("gv+2*gx");
  ASSERT_TRUE(s);
  EXPECT_EQ(ev("(gv~1.0 2.0 3.0)&gx~1.0 1.0 1.0"), ai(1));
  EXPECT_EQ(diff(s, ev("3.0 4.0 5.0")), "");
  m0(s);
}
}  // namespace

// ---- every idiom code over the operand kinds, at one thread and split over four ------------------
namespace {
struct Threads {  // runs the enclosing block with KORVI_THREADS set
  explicit Threads(const char* t) { setenv("KORVI_THREADS", t, 1); }
  ~Threads() { unsetenv("KORVI_THREADS"); }
};
// vectors of one count n of every kind: the int kinds narrowed from the same long items
std::vector<std::string> kinds(const std::string& items, bool floats = true) {
  std::vector<std::string> v = {items, "b:" + items, "h:" + items, "i:" + items, "c:" + items, "d:" + items};
  if (floats) v.push_back("0.5*" + items);
  return v;
}
const char* ATOMS[] = {"5", "-1", "0", "127", "128", "-129", "-128", "300", "32768", "0N", "0W", "-0W",
                       "2147483648", "9007199254740993", "9007199254740991", "5j", "\"a\"", "\"\\351\"",
                       "97", "-23", "0.5", "0n", "-0.0", "0w", "2000.01.02", "`a"};
const char* SIZES[] = {"-3 5 0N 7 -128 127 0 97 -23 300 -0W 0W 2", "0#0", "128#-3 5 7 -1 0 2 9",
                       "129#-3 5 7 -1 0 2 9", "32768#-3 5 7 -1 0 2 9 -128", "32769#-3 5 7 -1 0 2 9 -128"};
// below 32768 items every kernel runs on one thread; from there on, split over four
const char* big(const char* items) { return strncmp(items, "3276", 4) ? "1" : "4"; }
}  // namespace

TEST_F(Fusion, CountsAndDotsOverEveryOperandKind) {
  for (const char* items : SIZES) {
    const char* th = big(items);
    Threads t(th);
    {
      std::vector<std::string> V = kinds(items);
      V.push_back("`$$" + std::string(items));
      V.push_back("(" + std::string(items) + ")%7");  // floats with NaN and infinities
      for (int c : {3, 8, 9, 10}) {
        for (auto& x : V) {
          for (auto& y : V) EXPECT_EQ(differential(fredC, c, {x, y}), "") << c << ": " << x << " ; " << y << " threads " << th;
          for (const char* a : ATOMS) {
            EXPECT_EQ(differential(fredC, c, {x, a}), "") << c << ": " << x << " ; " << a << " threads " << th;
            EXPECT_EQ(differential(fredC, c, {a, x}), "") << c << ": " << a << " ; " << x << " threads " << th;
          }
        }
      }
    }
  }
}

TEST_F(Fusion, MaskedSumsOverEveryOperandKind) {
  const char* M[] = {"0 1 1 0 1", "1 1 1 1 1 1 1 1 1 1 1 1 1", "0 2 1", "2#0", "0#0", "1",
                     "20#1 0 0 1", "128#1 0 1", "129#0 1 1", "32768#1 0 0 1 1", "32769#1 0 0 1 1",
                     "32769#1 0 2 1", "40000#1"};
  for (const char* items : SIZES) {
    const char* th = big(items);
    Threads t(th);
    {
      std::vector<std::string> X = kinds(items);
      X.push_back("(" + std::string(items) + ")%7");
      X.push_back("0.1*" + std::string(items));
      X.push_back("5"), X.push_back("2.5"), X.push_back("`a");
      for (auto& x : X)
        for (const char* m : M) {
          bool fl = x.find('%') != std::string::npos || x.find('*') != std::string::npos;
          EXPECT_EQ(differential(fredC, 18, {x, m}, fl ? NEAR : BITS), "") << x << " @& " << m << " threads " << th;
          EXPECT_EQ(differential(fredC, 18, {x, std::string("b:") + m}, fl ? NEAR : BITS), "")
              << x << " @& b:" << m << " threads " << th;
        }
    }
  }
}

TEST_F(Fusion, MaskedMultiplyAddSums) {
  const char* V[] = {"0.1 0.2 0.3 0.7 1e300 -1e300 -0.0 3", "8#1.0 0n 0w -0w", "0#0.0", "129#0.1 0.3 -2.5",
                     "32769#0.1 0.3 -2.5 1e10", "1 2 3 4 5 6 7 8"};
  const char* K_[] = {"2", "0.5", "-3", "0N", "0W", "9007199254740993", "-0.0", "0n", "2147483647", "-2147483648"};
  const char* M[] = {"1 0 1 1 0 1 1 1", "0 2 1", "0#0", "1", "b:1 0 1", "b:8#1 1 0", "b:1 1 2",
                     "b:129#0 1 1", "b:32769#1 0 0 1", "b:40000#1", "b:0#0", "3#1.0"};
  for (const char* th : {"1", "4"}) {
    Threads t(th);
    for (int c : {0, 1})
      for (const char* v : V)
        for (const char* k : K_)
          for (const char* x : V)
            for (const char* m : M)
              EXPECT_EQ(differential(fmsC, c, {v, k, x, m}, NEAR), "")
                  << c << ": " << v << " ; " << k << " ; " << x << " ; " << m << " threads " << th;
  }
}

TEST_F(Fusion, CountsPerGroup) {
  const char* X[] = {"\"mississippi\"", "h:-1 1 -1", "b:0#0", "\"\"", "h:0#0", "b:-128 127 0 -128 5",
                     "c:300#!256", "b:129#-3 5 7", "h:32769#-32768 32767 0 -1 1 300", "h:32768#!65536",
                     "b:`s#1 2 2 3", "`s#1 2 2 3", "`u#1 2 3", "`p#1 1 2 2", "`g#3 1 3", "`a`b`a",
                     "1.5 0n 1.5 -0.0 0.0", "(1;`a;1)", "2000.01.01 2000.01.01 2000.01.02", "!0", "5",
                     "32769#`a`b`c", "i:70000#-5 5 9"};
  for (const char* th : {"1", "4"}) {
    Threads t(th);
    for (const char* x : X) EXPECT_EQ(differential(fredC, 19, {x, "::"}, MATCH), "") << x << " threads " << th;
  }
  // keys of x's own type in order of first occurrence, counts as narrow as they fit
  EXPECT_EQ(ev("(#'=\"mississippi\")~\"misp\"!1 4 4 2"), ai(1));
  struct { const char *x, *keys, *counts; } t[] = {
      {"h:-1 1 -1", "h:-1 1", "b:2 1"}, {"b:0#0", "b:0#0", "b:0#0"}, {"c:97 98 97", "\"ab\"", "b:2 1"},
      {"h:300#1000 -5", "h:1000 -5", "h:150 150"}, {"b:1 2 2 3", "b:1 2 3", "b:1 2 1"}};
  for (auto& c : t) {
    K x = evw(c.x);
    HD(x)->attr = A_SORTED;  // ignored by the bucket paths
    K r = fz_groupcount(x);
    ASSERT_TRUE(r) << c.x;
    K k = evw(c.keys), n = evw(c.counts);
    EXPECT_EQ(diff(pK(r)[0], k), "") << c.x;
    EXPECT_EQ(attr(pK(r)[0]), 0) << c.x;
    EXPECT_EQ(diff(pK(r)[1], n), "") << c.x;
    m0(r), m0(x), m0(k), m0(n);
  }
  K i = ev("`s#100000 200000 200000 300000");
  ASSERT_EQ(tp(i), T_INT);
  K a[3] = {ai(19), i, NIL};
  K g = fredC(a, 3);  // the general path: sorted keys stay sorted
  ASSERT_TRUE(g);
  EXPECT_EQ(attr(pK(g)[0]), A_SORTED);
  m0(g), m0(i);
}

TEST_F(Fusion, CountsPerGroupOfShortsDeclineWithoutScratch) {
  K x = evw("h:-1 1 -1 300");
  fz_scratch_fail = 1;
  EXPECT_FALSE(fz_groupcount(x));  // declined, no error and no stop
  EXPECT_EQ(err_len(), 0u);
  K a[3] = {ai(19), x, NIL};
  K r = fredC(a, 3);  // the general path gives the counts
  fz_scratch_fail = 0;
  ASSERT_TRUE(r);
  K k = evw("h:-1 1 300"), n = ev("2 1 1");
  ASSERT_TRUE(k && n);
  EXPECT_EQ(mtc(pK(r)[0], k), ai(1));
  EXPECT_EQ(mtc(pK(r)[1], n), ai(1));
  m0(r), m0(x);
}

TEST_F(Fusion, WhereByAComparison) {
  std::vector<std::string> C = {"5", "0", "-1", "127", "-128", "128", "-129", "200", "300", "97", "-23",
                                "\"a\"", "\"\\351\"", "5j", "0N", "2.0", "`a", "2000.01.02"};
  for (const char* items : SIZES) {
    const char* th = big(items);
    Threads t(th);
    {
      std::vector<std::string> X = kinds(items);
      X.push_back("`$$" + std::string(items));
      for (int c : {108, 109, 110})
        for (auto& x : X)
          for (auto& k : C) {
            EXPECT_EQ(differential(fredC, c, {x, k}), "") << c << ": " << x << " ; " << k << " threads " << th;
            EXPECT_EQ(differential(fredC, c, {k, x}), "") << c << ": " << k << " ; " << x << " threads " << th;
          }
    }
  }
  // position vectors as narrow as the count allows: byte up to 128 items, short up to 32768
  struct { const char* x; int t; } p[] = {{"b:0#0", T_BYTE}, {"b:128#1", T_BYTE}, {"b:129#1", T_SHORT},
                                          {"b:32768#1", T_SHORT}, {"b:32769#1", T_INT}};
  for (auto& c : p) {
    K x = evw(c.x);
    K r = fz_wherecmp(9, x, ai(0));
    ASSERT_TRUE(r) << c.x;
    EXPECT_EQ(tp(r), c.t) << c.x;
    m0(r), m0(x);
  }
  K x = ev("\"abc\"");
  EXPECT_FALSE(fz_wherecmp(10, x, ac('a')));  // chars against a char: the ordinary comparison
  K r = fz_wherecmp(10, x, ai(97));           // against a number: signed bytes
  ASSERT_TRUE(r);
  EXPECT_EQ(diff(r, evw("b:,0")), "");
  m0(r), m0(x);
}

TEST_F(Fusion, CompressByAComparison) {
  std::vector<std::string> K_ = {"5", "0", "-1", "127", "128", "-129", "97", "\"a\"", "5j", "2.0"};
  for (const char* items : SIZES) {
    const char* th = big(items);
    Threads t(th);
    {
      std::vector<std::string> V = kinds(items);
      V.push_back("`$$" + std::string(items));
      V.push_back("p:" + std::string(items));
      V.push_back("(" + std::string(items) + ")%7");
      std::vector<std::string> X = {"b:" + std::string(items), "c:" + std::string(items),
                                    "h:" + std::string(items), "b:1 2 3"};
      for (int c : {108, 109, 110})
        for (auto& v : V)
          for (auto& x : X)
            for (auto& k : K_) {
              EXPECT_EQ(differential(fmaC, c, {v, x, k}), "") << c << ": " << v << " ; " << x << " ; " << k << " threads " << th;
              EXPECT_EQ(differential(fmaC, c, {v, k, x}), "") << c << ": " << v << " ; " << k << " ; " << x << " threads " << th;
            }
    }
  }
  K v = ev("`a`b`c"), x = evw("b:1 0 1");
  K r = fz_compresscmp(10, v, x, ai(1));  // symbols by a byte key
  ASSERT_TRUE(r);
  EXPECT_EQ(diff(r, ev("`a`c")), "");
  m0(r);
  K d = ev("2000.01.01 2000.01.02 2000.01.03");
  EXPECT_FALSE(fz_compresscmp(10, d, x, ai(1)));  // dates: the ordinary route
  m0(d), m0(v), m0(x);
}

TEST_F(Fusion, MaskedFloatSumSplitKeepsItsOrder) {
  // the split selection adds in masktree's order: the same bits at every thread count
  std::mt19937_64 g(7);
  for (uint64_t n : {1ull, 7ull, 32767ull, 32768ull, 32769ull, 100003ull}) {
    std::vector<double> x(n), y(n);
    std::vector<uint8_t> m(n);
    for (uint64_t i = 0; i < n; i++) {
      x[i] = (double)(int64_t)(g() % 2000001 - 1000000) / 7.0, y[i] = (double)(g() % 1000) * 1e-3;
      m[i] = g() % 3 == 0;
    }
    for (const double* yy : {(const double*)nullptr, (const double*)y.data()}) {
      int32_t f0 = 0;
      double want = masktree(x.data(), yy, m.data(), n, &f0, 0.25);
      for (const char* th : {"1", "2", "3", "8", "64"}) {
        Threads t(th);
        int32_t f = 1;
        double got = fz_masktree(x.data(), yy, m.data(), n, &f, 0.25);
        EXPECT_EQ(f, 0);
        EXPECT_EQ(memcmp(&got, &want, 8), 0) << n << " threads " << th;
      }
    }
    m[n - 1] = 2;
    Threads t("4");
    int32_t f = 0;
    fz_masktree(x.data(), nullptr, m.data(), n, &f, 0);
    EXPECT_EQ(f, 1) << n;
  }
}

TEST_F(Fusion, ElementwiseIdiomsSplitOverThreads) {
  // floor division and multiply-add in chunks: the same items as on one thread, and a bad item
  // in any chunk sends the whole vector the ordinary way
  Threads t("4");
  const char* X[] = {"32769#-7 7 0 13 -13 100", "b:32769#-7 7 0 1 -1 127", "h:40000#-7 7 -300 32767",
                     "i:32768#-7 7 -2147483647", "(40000#5),0N", "0N,40000#5", "b:(40000#5),-128"};
  const char* Y[] = {"2", "-3", "7", "1", "-1", "1024"};
  for (const char* x : X)
    for (const char* y : Y) EXPECT_EQ(fast_vs_ordinary(40, x, y), "") << "_(" << x << ")%" << y;
  const char* V[] = {"32769#0.1 0.3 -2.5", "(40000#0.5),0n", "0n,40000#0.5", "40001#0.1 0w"};
  const char* K_[] = {"2", "0.5", "-3", "0N"};
  for (int c : {0, 1})
    for (const char* v : V)
      for (const char* k : K_)
        for (const char* x : V) EXPECT_EQ(fma_vs_ordinary(c, v, k, x), "") << c << ": " << v << " ; " << k << " ; " << x;
}
