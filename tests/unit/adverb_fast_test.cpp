// The over, scan and each-prior kernels of the arithmetic verbs against the item-by-item
// fold through the verb itself, over every storage width, with and without seeds.
#include <gtest/gtest.h>
#include <random>
#include "arith/adverb_fast.h"
#include "arith/cast.h"
#include "language/apply.h"
#include "lists/lists.h"
#include "runtime/k.h"
#include "runtime/text.h"
#include <stdlib.h>
#include <string>

struct AdverbFast : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
};

static K vec(int t, uint32_t n, std::mt19937_64& g, int64_t span) {
  K v = an(n, t);
  for (uint32_t i = 0; i < n; i++) {
    int64_t e = (int64_t)(g() % (uint64_t)(2 * span + 1)) - span;
    switch (t) {
      case T_BYTE: pB(v)[i] = (int8_t)e; break;
      case T_SHORT: pH(v)[i] = (int16_t)e; break;
      case T_INT: pI(v)[i] = (int32_t)e; break;
      case T_LONG: pJ(v)[i] = e; break;
      default: pF(v)[i] = (double)e / 4; break;
    }
  }
  return v;
}

// the fold as the general loop computes it: acc f item, left to right
static K slow_fold(K verb, K s, K v) {
  uint32_t n = nn(v), i = 0;
  K acc = s ? s : io(v, i++);
  for (; i < n && acc; i++) {
    K nx = _2(verb, acc, ii(v, i));
    m0(acc);
    acc = nx;
  }
  return acc;
}
static K slow_scan(K verb, K s, K v) {
  uint32_t n = nn(v), i = 0;
  K acc = s ? s : io(v, i++), out = s ? aA0(0) : enl(mR(acc));
  for (; i < n; i++) {
    K nx = _2(verb, acc, ii(v, i));
    m0(acc);
    acc = nx;
    if (!acc) { m0(out); return 0; }
    out = psh(out, mR(acc));
  }
  m0(acc);
  return out;
}
static K slow_prior(K verb, K s, K v) {
  K out = aA0(0), p = s;
  for (uint32_t i = 0; i < nn(v); i++) {
    K yi = ii(v, i);
    K r = _2(verb, yi, p);
    if (!r) { m0(yi); m0(out); return 0; }
    out = psh(out, r);
    p = yi;
  }
  m0(p);
  return out;
}

// values compare by their numbers, whatever the storage width (a kernel may answer narrower)
static std::string show(K x) {
  K t = kst(mR(x));
  std::string s = t ? std::string(pC(t), nn(t)) : "?";
  if (t) m0(t);
  return s;
}
static void expect_same(K a, K b, const char* what) {
  if (!a && !b) return;  // both fail alike (the verb refuses some pair of items)
  if (!a || !b) { if (a) m0(a); if (b) m0(b); }
  ASSERT_NE(a, 0u) << what << ": " << std::string(err_ptr(), err_len());
  ASSERT_NE(b, 0u) << what;
  std::string sa = show(a), sb = show(b);
  uint32_t n = (uint32_t)_N(a);
  ASSERT_EQ(n, _N(b)) << what;
  bool atom = tp(a) >= 20;
  ASSERT_EQ(atom, tp(b) >= 20) << what;
  for (uint32_t i = 0; i < (atom ? 1 : n); i++) {
    K x = atom ? mR(a) : ii(a, i), y = atom ? mR(b) : ii(b, i);
    EXPECT_EQ(qA(x, y), 0) << what << " item " << i << ": " << sa << " vs " << sb;
    m0(x), m0(y);
  }
  m0(a), m0(b);
}

TEST_F(AdverbFast, KernelsMatchTheItemByItemFold) {
  std::mt19937_64 g(7);
  int types[] = {T_BYTE, T_SHORT, T_INT, T_LONG, T_FLOAT};
  int ops[] = {1, 2, 3, 6, 7};
  for (int t : types)
    for (int op : ops)
      for (uint32_t n : {1u, 2u, 7u, 40u}) {
        int64_t span = op == 3 ? 3 : 100;  // keep products small enough to compare
        K v = vec(t, n, g, span);
        K verb = av2(op);
        char what[64];
        snprintf(what, sizeof what, "type %d op %d n %u", t, op, n);
        expect_same(arf(verb, 0, v), slow_fold(verb, 0, v), what);
        expect_same(arf(verb, ai(5), v), slow_fold(verb, ai(5), v), what);
        expect_same(ars(verb, 0, v), slow_scan(verb, 0, v), what);
        expect_same(ars(verb, ai(-3), v), slow_scan(verb, ai(-3), v), what);
        if (t != T_FLOAT) expect_same(arp(verb, ai(4), v), slow_prior(verb, ai(4), v), what);
        m0(v);
      }
}

TEST_F(AdverbFast, NullSeedsFollowTheAtomRule) {
  K v = an(3, T_LONG);
  pJ(v)[0] = 1, pJ(v)[1] = 2, pJ(v)[2] = 3;
  for (int op : {1, 2, 3}) {
    K r = arf(av2(op), aj(NJ), v);
    EXPECT_EQ(bxj(r), NJ) << op;
    m0(r);
    K s = ars(av2(op), aj(NJ), v);
    for (int i = 0; i < 3; i++) EXPECT_EQ(pJ(s)[i], NJ);
    m0(s);
  }
  m0(v);
}

TEST_F(AdverbFast, ScansWidenOneWidthAtATime) {
  K v = an(2, T_BYTE);
  pB(v)[0] = 100, pB(v)[1] = 100;
  K r = ars(av2(1), 0, v);
  EXPECT_EQ(tp(r), T_SHORT);
  EXPECT_EQ(pH(r)[1], 200);
  m0(r);
  pB(v)[0] = -128, pB(v)[1] = 0;  // running differences whose negation needs a wider width
  r = ars(av2(2), ai(0), v);
  EXPECT_EQ(pH(r)[0], 128);
  m0(r);
  m0(v);
  K w = an(3, T_LONG);
  pJ(w)[0] = 10, pJ(w)[1] = 2, pJ(w)[2] = NJ;
  r = ars(av2(2), 0, w);
  EXPECT_EQ(pJ(r)[0], 10);
  EXPECT_EQ(pJ(r)[1], 8);
  EXPECT_EQ(pJ(r)[2], NJ);
  m0(r);
  m0(w);
}

// every op code, with items at the edges of each storage width (sums that must widen, the
// width's minimum under negation), seeds that do not fit the width, and ranges
static K edgy(int t, uint32_t n, std::mt19937_64& g) {
  static const int64_t lo[4] = {INT8_MIN, INT16_MIN, INT32_MIN, INT64_MIN + 1};
  static const int64_t hi[4] = {INT8_MAX, INT16_MAX, INT32_MAX, INT64_MAX};
  K v = an(n, t);
  int w = Tw[t] - 3;
  for (uint32_t i = 0; i < n; i++) {
    uint64_t k = g() % 5;
    int64_t e = k == 0 ? lo[w] : k == 1 ? hi[w] : (int64_t)(g() % 7) - 3;
    switch (t) {
      case T_BYTE: pB(v)[i] = (int8_t)e; break;
      case T_SHORT: pH(v)[i] = (int16_t)e; break;
      case T_INT: pI(v)[i] = (int32_t)e; break;
      default: pJ(v)[i] = e; break;
    }
  }
  return v;
}

TEST_F(AdverbFast, EveryOpAtTheEdgesOfEachWidth) {
  std::mt19937_64 g(11);
  for (int t : {T_BYTE, T_SHORT, T_INT, T_LONG})
    for (int op = 0; op <= 10; op++)
      for (uint32_t n : {1u, 3u, 9u}) {
        K v = edgy(t, n, g);
        K verb = av2(op);
        char what[64];
        snprintf(what, sizeof what, "type %d op %d n %u", t, op, n);
        if (op != 3) {  // products of the edges overflow differently item by item
          std::string w = std::string(what) + " of " + show(v);
          expect_same(arf(verb, 0, v), slow_fold(verb, 0, v), (w + " over").c_str());
          expect_same(ars(verb, 0, v), slow_scan(verb, 0, v), (w + " scan").c_str());
        }
        // a 0W seed under + and - overflows, where the kernels wrap and the verb's 0N sticks;
        // the each-prior of ! is the arithmetic modulo, where the verb on a negative left
        // item is a system code
        for (K s : {ai(1000), ai(-7), aj(WJ)}) {
          if (op == 3 || (op == 4 && t != T_LONG) || (tp(s) == T_JA && op <= 2)) { m0(s); continue; }
          std::string w = std::string(what) + " seed " + show(s) + " of " + show(v);
          expect_same(arf(verb, mR(s), v), slow_fold(verb, mR(s), v), (w + " over").c_str());
          expect_same(ars(verb, mR(s), v), slow_scan(verb, mR(s), v), (w + " scan").c_str());
          if (op != 5) expect_same(arp(verb, mR(s), v), slow_prior(verb, mR(s), v), (w + " prior").c_str());
          m0(s);
        }
        m0(v);
      }
}

TEST_F(AdverbFast, RangesFoldInClosedFormAsTheirItems) {
  for (int64_t a : {-5ll, 0ll, 3ll, 2147483640ll})
    for (int64_t n : {1ll, 2ll, 7ll, 20ll}) {
      K r = aE(a, a + n);
      K m = gZ(mR(r));
      for (int op : {0, 1, 2, 6, 7, 10}) {
        expect_same(arf(av2(op), 0, r), slow_fold(av2(op), 0, m), "range fold");
        expect_same(ars(av2(op), 0, r), slow_scan(av2(op), 0, m), "range scan");
      }
      m0(m), m0(r);
    }
}

// Running sums of short, int and long vectors split over the pool equal the serial scan (type
// and items) at 1, 2, 3 and many threads, with and without seeds, where the result widens and
// where a long sum wraps.
TEST_F(AdverbFast, PooledRunningSumsEqualTheSerialScan) {
  std::mt19937_64 g(29);
  const uint32_t n = (1u << 20) + 77;
  struct Case { int t; int64_t span; };
  const Case cases[] = {{T_SHORT, 3}, {T_SHORT, 30000}, {T_INT, 1000}, {T_INT, 2000000000}, {T_LONG, 1ll << 61}};
  for (const Case& c : cases)
    for (int seed = 0; seed < 3; seed++) {
      K v = vec(c.t, n, g, c.span);
      if (c.t == T_LONG && seed == 1) for (uint32_t i = 777; i < n; i += 300007) pJ(v)[i] = NJ;  // 0N skipped
      K sd = seed == 1 ? ai(-40000) : seed == 2 ? aj(INT64_MAX - 5) : 0;
      scan_par_off = 1;
      K want = ars(av2(1), sd ? mR(sd) : 0, v);
      scan_par_off = 0;
      for (const char* th : {"1", "2", "3", "64"}) {
        setenv("KORVI_THREADS", th, 1);
        K r = ars(av2(1), sd ? mR(sd) : 0, v);
        ASSERT_TRUE(r && want);
        EXPECT_EQ(tp(r), tp(want)) << c.t << " seed " << seed << " T " << th;
        EXPECT_TRUE(mtc_(r, want)) << c.t << " seed " << seed << " T " << th;
        m0(r);
      }
      unsetenv("KORVI_THREADS");
      m0(want), m0(v);
      if (sd) m0(sd);
    }
}
