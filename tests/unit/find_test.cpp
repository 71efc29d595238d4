// Find (every strategy giving the same positions, result widths, nulls, NaN and signed zeros,
// symbols, bytes and chars, the sorted attribute, wide positions) and binary search.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <random>
#include <string>
#include <vector>
#include "lists/find.h"
#include "runtime/par.h"

struct Find : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
};

static K vec(int t, const std::vector<int64_t>& v) {
  K x = an((uint32_t)v.size(), t);
  for (size_t i = 0; i < v.size(); i++) switch (Tw[t]) {
      case 3: pB(x)[i] = (int8_t)v[i]; break;
      case 4: pH(x)[i] = (int16_t)v[i]; break;
      case 5: pI(x)[i] = (int32_t)v[i]; break;
      default: pJ(x)[i] = v[i];
    }
  return x;
}
static K fvec(const std::vector<double>& v) {
  K x = an((uint32_t)v.size(), T_FLOAT);
  for (size_t i = 0; i < v.size(); i++) pF(x)[i] = v[i];
  return x;
}
static int64_t item(K r, uint64_t i) {
  switch (Tw[tp(r)]) {
    case 3: return pB(r)[i];
    case 4: return pH(r)[i];
    case 5: return pI(r)[i];
    default: return pJ(r)[i];
  }
}
static std::vector<int64_t> items(K r) {
  std::vector<int64_t> v;
  for (uint32_t i = 0; i < nn(r); i++) v.push_back(item(r, i));
  return v;
}
// an index atom as a number (0N for the null index)
static int64_t atomv(K r) {
  EXPECT_TRUE(tp(r) == T_IA || tp(r) == T_JA) << "type " << tp(r);
  int64_t v = tp(r) == T_IA ? ip(r) : pJ(r)[0];
  m0(r);
  return v;
}
static bool is_error(K r, const char* name) {
  if (r) { m0(r); return false; }
  std::string t(err_ptr(), err_len());
  err_clear();
  return t.rfind(std::string("'") + name, 0) == 0;
}
static std::vector<int64_t> brute(const std::vector<int64_t>& x, const std::vector<int64_t>& y) {
  std::vector<int64_t> r;
  for (auto k : y) {
    int64_t p = NJ;
    for (size_t i = 0; i < x.size(); i++) if (x[i] == k) { p = (int64_t)i; break; }
    r.push_back(p);
  }
  return r;
}

struct Setenv {
  explicit Setenv(const char* v) { setenv("KORVI_THREADS", v, 1); }
  ~Setenv() { unsetenv("KORVI_THREADS"); }
};

// Every strategy (forced by sizes, sortedness and value range) gives the brute-force positions;
// the result is the narrow index type for nx when every item is found through a table, a long
// vector with 0N otherwise.
TEST_F(Find, StrategiesAgree) {
  std::mt19937_64 g(1);
  struct Case { const char* what; int t; size_t nx, ny; int64_t span; bool sorted, miss; int want_type; };
  Case cases[] = {
      {"direct short", T_SHORT, 100, 1000, 60, false, false, T_BYTE},
      {"direct int miss", T_INT, 100, 1000, 60, false, true, T_LONG},
      {"direct long par", T_LONG, 5000, 70000, 3000, false, false, T_SHORT},
      {"hash long", T_LONG, 300, 400, INT64_MAX, false, false, T_SHORT},
      {"hash long miss par", T_LONG, 40000, 100000, INT64_MAX, false, true, T_LONG},
      {"hash int", T_INT, 1000, 2000, 2000000000, false, false, T_SHORT},
      {"hash date", T_DATE, 1000, 2000, 2000000000, false, false, T_SHORT},
      {"hash timestamp", T_TSTAMP, 1000, 2000, INT64_MAX, false, true, T_LONG},
      {"hash symbol", T_SYM, 1000, 2000, 100000, false, false, T_SHORT},
      {"linear long", T_LONG, 3, 2, 10, false, false, T_LONG},
      {"linear symbol", T_SYM, 3, 2, 10, false, false, T_BYTE},
      {"linear symbol miss", T_SYM, 3, 5, 10, false, true, T_LONG},
      {"binary int", T_INT, 500, 900, 100000, true, true, T_LONG},
      {"binary long all found", T_LONG, 500, 900, 1000000, true, false, T_LONG},
      {"binary short", T_SHORT, 500, 900, 30000, true, false, T_LONG}};
  for (auto& c : cases) {
    std::vector<int64_t> xs(c.nx), ys(c.ny);
    for (auto& v : xs) {
      uint64_t r = g();
      int64_t s = c.span == INT64_MAX ? (int64_t)r : (int64_t)(r % (uint64_t)c.span) - c.span / 3;
      if (Tw[c.t] == 5) s = (int32_t)s;
      if (Tw[c.t] == 4) s = (int16_t)s;
      v = s;
    }
    if (c.sorted) std::sort(xs.begin(), xs.end());
    for (auto& v : ys) v = xs[g() % c.nx];
    if (c.miss) {
      int64_t m = xs[0];
      while (std::find(xs.begin(), xs.end(), m) != xs.end()) m = Tw[c.t] == 6 ? (int64_t)g() : (int32_t)g() / 2;
      ys[c.ny / 2] = m;
    }
    K x = vec(c.t, xs);
    if (c.sorted) HD(x)->attr = A_SORTED;
    auto want = brute(xs, ys);
    for (const char* th : {"1", "64"}) {
      Setenv e(th);
      K r = fnd(x, vec(c.t == T_SHORT ? T_SHORT : c.t, ys));
      ASSERT_TRUE(r) << c.what;
      EXPECT_EQ(tp(r), c.want_type) << c.what;
      EXPECT_EQ(items(r), want) << c.what << " threads " << th;
      m0(r);
    }
    m0(x);
  }
}

TEST_F(Find, DuplicatesGiveTheFirstOccurrence) {
  // 5 7 5 7 unsorted: direct table (1000 probes), hash table (wide values), linear (few probes)
  std::vector<int64_t> probes(1000);
  for (size_t i = 0; i < probes.size(); i++) probes[i] = i & 1 ? 7 : 5;
  for (int64_t scale : {1LL, 1LL << 40}) {
    K x = vec(T_LONG, {5 * scale, 7 * scale, 5 * scale, 7 * scale});
    std::vector<int64_t> p = probes;
    for (auto& v : p) v *= scale;
    K r = fnd(x, vec(T_LONG, p));
    for (size_t i = 0; i < p.size(); i++) ASSERT_EQ(item(r, i), i & 1 ? 1 : 0);
    m0(r);
    r = fnd(x, vec(T_LONG, {7 * scale, 5 * scale}));
    EXPECT_EQ(items(r), (std::vector<int64_t>{1, 0}));
    m0(r);
    m0(x);
  }
  K x = vec(T_LONG, {5, 5, 7, 7});
  HD(x)->attr = A_SORTED;
  K r = fnd(x, vec(T_LONG, {7, 5, 6}));
  EXPECT_EQ(items(r), (std::vector<int64_t>{2, 0, NJ}));
  m0(r);
  EXPECT_EQ(atomv(fnd(x, ai(7))), 2);
  m0(x);
}

TEST_F(Find, AtomsTypesAndMismatches) {
  K x = vec(T_LONG, {1, 2, 3, NJ});
  EXPECT_EQ(atomv(fnd(x, ai(2))), 1);
  EXPECT_EQ(atomv(fnd(x, aj(NJ))), 3);  // 0N is found like any value
  EXPECT_EQ(atomv(fnd(x, af(2.0))), NJ);  // no promotion between numeric types
  EXPECT_TRUE(is_error(fnd(x, ac('a')), "type"));
  K r = fnd(x, vec(T_BYTE, {3, 9}));  // narrower integer vectors are accepted
  EXPECT_EQ(items(r), (std::vector<int64_t>{2, NJ}));
  m0(r);
  r = fnd(x, vec(T_DATE, {1, 2}));  // a date is never found in a long vector
  EXPECT_EQ(tp(r), T_LONG);
  EXPECT_EQ(items(r), (std::vector<int64_t>{NJ, NJ}));
  m0(r);
  r = fnd(x, an(0, T_LONG));  // empty y: an empty long vector
  EXPECT_EQ(tp(r), T_LONG);
  EXPECT_EQ(nn(r), 0u);
  m0(r);
  m0(x);
  K f = fvec({1.0, 2.0});
  EXPECT_EQ(atomv(fnd(f, ai(2))), NJ);
  m0(f);
  K e = an(0, T_INT);  // empty x: all nulls
  r = fnd(e, vec(T_INT, {1, 2}));
  EXPECT_EQ(items(r), (std::vector<int64_t>{NJ, NJ}));
  m0(r);
  EXPECT_EQ(atomv(fnd(e, ai(1))), NJ);
  m0(e);
  EXPECT_TRUE(is_error(fnd(ai(1), ai(1)), "type"));
}

TEST_F(Find, FloatsNaNAndSignedZeros) {
  uint64_t qnan2 = 0x7ff8000000000123ull, negnan = 0xfff8000000000000ull;
  double n2, nn_;
  memcpy(&n2, &qnan2, 8);
  memcpy(&nn_, &negnan, 8);
  K x = fvec({1.5, -0.0, n2, 0.0, NAN, 2.5});
  EXPECT_EQ(atomv(fnd(x, af(0.0))), 1);   // +0.0 finds -0.0
  EXPECT_EQ(atomv(fnd(x, af(nan("")))), 2);  // any NaN finds the first NaN
  EXPECT_EQ(atomv(fnd(x, af(nn_))), 2);
  EXPECT_EQ(atomv(fnd(x, af(2.5))), 5);
  K r = fnd(x, fvec({-0.0, nn_, 7.0, 1.5}));
  EXPECT_EQ(tp(r), T_LONG);
  EXPECT_EQ(items(r), (std::vector<int64_t>{1, 2, NJ, 0}));
  m0(r);
  m0(x);
  x = fvec({0.0, 3.0});
  EXPECT_EQ(atomv(fnd(x, af(-0.0))), 0);
  m0(x);
}

TEST_F(Find, SymbolsAndChars) {
  int32_t a = us("alpha"), b = us("b"), c = us("charlie");
  K x = vec(T_SYM, {a, b, c, b});
  EXPECT_EQ(atomv(fnd(x, asym(c))), 2);
  EXPECT_EQ(atomv(fnd(x, asym(us("zz")))), NJ);
  K r = fnd(x, aCz("ab"));  // a char vector in a symbol vector: nulls, not an error
  EXPECT_EQ(items(r), (std::vector<int64_t>{NJ, NJ}));
  m0(r);
  m0(x);
}

TEST_F(Find, BytesAndChars) {
  K x = vec(T_BYTE, {10, (int8_t)0xC8, 3, 10});
  EXPECT_EQ(atomv(fnd(x, ai(200))), NJ);
  EXPECT_EQ(atomv(fnd(x, ai(-56))), 1);
  EXPECT_EQ(atomv(fnd(x, ai(10))), 0);
  EXPECT_TRUE(is_error(fnd(x, ac('a')), "type"));
  EXPECT_TRUE(is_error(fnd(x, aA1(aCz("ab"))), "type"));  // chars anywhere in y
  K r = fnd(x, vec(T_BYTE, {3, 10, -56}));
  EXPECT_EQ(tp(r), T_BYTE);
  EXPECT_EQ(items(r), (std::vector<int64_t>{2, 0, 1}));
  m0(r);
  r = fnd(x, vec(T_BYTE, {3, 4}));
  EXPECT_EQ(tp(r), T_LONG);
  EXPECT_EQ(items(r), (std::vector<int64_t>{2, NJ}));
  m0(r);
  r = fnd(x, vec(T_INT, {3, 1000, -56}));
  EXPECT_EQ(items(r), (std::vector<int64_t>{2, NJ, 1}));
  m0(r);
  m0(x);
  // every byte value of a char atom is found in a char vector holding it
  K s = an(256, T_CHAR);
  for (int i = 0; i < 256; i++) pG(s)[i] = (uint8_t)(255 - i);
  for (int i = 0; i < 256; i++) ASSERT_EQ(atomv(fnd(s, ac(i))), 255 - i);
  EXPECT_TRUE(is_error(fnd(s, ai(1)), "type"));
  EXPECT_EQ(atomv(fnd(s, asym(us("a")))), NJ);
  // first positions past 127 answer vector probes in 16 bits
  K big = an(1000, T_CHAR);
  memset((void*)big, 'a', 1000);
  pG(big)[500] = 'z';
  r = fnd(big, aCz("za"));
  EXPECT_EQ(tp(r), T_SHORT);
  EXPECT_EQ(items(r), (std::vector<int64_t>{500, 0}));
  m0(r);
  m0(big);
  m0(s);
  K e = an(0, T_CHAR);
  EXPECT_EQ(atomv(fnd(e, ac('a'))), NJ);
  r = fnd(e, aCz("ab"));
  EXPECT_EQ(items(r), (std::vector<int64_t>{NJ, NJ}));
  m0(r);
  m0(e);
}

// Positions past 2^31 never wrap: a short vector of 2^31 + 100 items searched through the direct
// table (whose positions are then 64-bit).
TEST_F(Find, PositionsPast2To31) {
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "4 GiB of shorts: too large under a sanitizer";
#endif
  uint64_t n = (1ull << 31) + 100;
  K x = an((uint32_t)n, T_SHORT);
  memset((void*)x, 0, n * 2);
  pH(x)[n - 3] = 7;
  K r = fnd(x, vec(T_SHORT, {7, 0, 3}));
  EXPECT_EQ(tp(r), T_LONG);
  EXPECT_EQ(items(r), (std::vector<int64_t>{(int64_t)n - 3, 0, NJ}));
  m0(r);
  m0(x);
}

// ---- binary search ----------------------------------------------------------------------------
static std::vector<int64_t> bin_brute(const std::vector<int64_t>& x, const std::vector<int64_t>& y) {
  std::vector<int64_t> r;
  for (auto k : y) {
    int64_t p = -1;
    for (size_t i = 0; i < x.size(); i++) if (x[i] <= k) p = (int64_t)i;
    r.push_back(p);
  }
  return r;
}

TEST_F(Find, BinBelowAtAboveWithDuplicates) {
  K x = vec(T_LONG, {1, 3, 5});
  K r = bin(x, vec(T_LONG, {0, 1, 2, 5, 9}));
  EXPECT_EQ(tp(r), T_BYTE);
  EXPECT_EQ(items(r), (std::vector<int64_t>{-1, 0, 0, 2, 2}));
  m0(r);
  EXPECT_EQ(atomv(bin(x, ai(4))), 1);
  m0(x);
  x = vec(T_INT, {1, 3, 3, 5});
  r = bin(x, vec(T_INT, {1, 3, 3}));
  EXPECT_EQ(items(r), (std::vector<int64_t>{0, 2, 2}));
  m0(r);
  m0(x);
  x = an(0, T_LONG);
  r = bin(x, vec(T_LONG, {1, 2}));
  EXPECT_EQ(tp(r), T_LONG);
  EXPECT_EQ(items(r), (std::vector<int64_t>{-1, -1}));
  m0(r);
  m0(x);
  // every width, key counts that are and are not multiples of 8: grouped and tail keys agree
  std::mt19937_64 g(5);
  for (int t : {T_SHORT, T_INT, T_LONG, T_TSTAMP}) {
    for (size_t nx : {1, 2, 7, 100, 1000}) {
      std::vector<int64_t> xs(nx);
      for (auto& v : xs) v = (int64_t)(g() % 200) - 100;
      std::sort(xs.begin(), xs.end());
      std::vector<int64_t> ys(37);
      for (auto& v : ys) v = (int64_t)(g() % 240) - 120;
      K xv = vec(t, xs);
      K yv = vec(t == T_TSTAMP ? T_TSTAMP : T_LONG, ys);
      r = bin(xv, yv);
      ASSERT_TRUE(r);
      EXPECT_EQ(items(r), bin_brute(xs, ys)) << "type " << t << " nx " << nx;
      m0(r);
      m0(xv);
    }
  }
}

TEST_F(Find, BinTemporalNullsAtomAndVectorAgree) {
  K x = vec(T_DATE, {NI32, NI32, 5, 9});
  K date_null = atm(T_DATEA, (uint32_t)NI32);
  EXPECT_EQ(atomv(bin(x, date_null)), 1);  // the last null, like an item of a vector key
  K r = bin(x, vec(T_DATE, {NI32, 6}));
  EXPECT_EQ(items(r), (std::vector<int64_t>{1, 2}));
  m0(r);
  EXPECT_EQ(atomv(bin(x, atm(T_DATEA, 9))), 3);
  EXPECT_TRUE(is_error(bin(x, abox(T_TSTAMPA, 0)), "type"));
  m0(x);
  x = vec(T_TSTAMP, {NJ, 10, 20});
  EXPECT_EQ(atomv(bin(x, abox(T_TSTAMPA, NJ))), 0);
  EXPECT_EQ(atomv(bin(x, abox(T_TSTAMPA, 15))), 1);
  m0(x);
}

TEST_F(Find, BinFloatsSymbolsChars) {
  K x = fvec({nan(""), nan(""), -1.0, -0.0, 2.0});
  EXPECT_EQ(atomv(bin(x, af(nan("")))), 1);
  EXPECT_EQ(atomv(bin(x, af(0.0))), 3);
  EXPECT_EQ(atomv(bin(x, af(-0.0))), 3);
  EXPECT_EQ(atomv(bin(x, af(-5.0))), 1);
  K r = bin(x, vec(T_LONG, {-1, 3}));  // integer keys against a float target
  EXPECT_EQ(items(r), (std::vector<int64_t>{2, 4}));
  m0(r);
  m0(x);
  // symbols order by text, not by id; a shorter prefix comes first
  K s = vec(T_SYM, {us("ab"), us("abc"), us("abcdefgh"), us("b")});
  EXPECT_EQ(atomv(bin(s, asym(us("a")))), -1);
  EXPECT_EQ(atomv(bin(s, asym(us("abcd")))), 1);
  EXPECT_EQ(atomv(bin(s, asym(us("abcdefghz")))), 2);
  EXPECT_EQ(atomv(bin(s, asym(us("zz")))), 3);
  EXPECT_TRUE(is_error(bin(s, ai(1)), "type"));
  m0(s);
  // chars compare as unsigned bytes: 0xE9 sorts after ASCII
  K c = an(3, T_CHAR);
  pG(c)[0] = 'a'; pG(c)[1] = 'z'; pG(c)[2] = 0xE9;
  EXPECT_EQ(atomv(bin(c, ac((char)0xF0))), 2);
  EXPECT_EQ(atomv(bin(c, ac('b'))), 0);
  m0(c);
}

// The parallel hash fill: keys crowded at the end of a region are deferred and inserted
// afterwards; first occurrences and misses come out as in the serial fill at any thread count.
TEST_F(Find, ParallelHashFillWithCrowdedRegions) {
  std::mt19937_64 g(11);
  std::vector<int64_t> xs(150000);
  for (auto& v : xs) v = (int64_t)g();
  int b = fib_bits(xs.size() + 60);  // 2^19 slots: 64 regions of 8,192 at 64 threads
  std::vector<int64_t> crowd;
  while (crowd.size() < 30) {  // homes in the last four slots of regions 0 and 63
    int64_t k = (int64_t)g();
    uint64_t h = fib_hash((uint64_t)k, b);
    if ((h >= 8188 && h < 8192) || h >= (1u << 19) - 4) crowd.push_back(k);
  }
  for (size_t i = 0; i < crowd.size(); i++) {  // each crowded key twice, far apart
    xs.insert(xs.begin() + 1000 + 37 * i, crowd[i]);
    xs.push_back(crowd[i]);
  }
  std::vector<int64_t> ys;
  for (int i = 0; i < 50000; i++) ys.push_back(xs[g() % xs.size()]);
  for (auto k : crowd) ys.push_back(k);
  ys.push_back(12345);  // a miss
  auto want = brute(xs, ys);
  K x = vec(T_LONG, xs);
  for (const char* th : {"1", "2", "3", "64"}) {
    Setenv e(th);
    K r = fnd(x, vec(T_LONG, ys));
    ASSERT_EQ(tp(r), T_LONG);
    EXPECT_EQ(items(r), want) << "threads " << th;
    m0(r);
  }
  m0(x);
}

TEST_F(Find, ListsDictsAndStepLookup) {
  int32_t a = us("a"), b = us("b"), c = us("c");
  K l = aA0(3);  // (1; `a; "c")
  pK(l)[0] = ai(1); pK(l)[1] = asym(a); pK(l)[2] = aCz("c");
  HD(l)->n = 3;
  EXPECT_EQ(atomv(fnd(l, asym(a))), 1);
  EXPECT_EQ(atomv(fnd(l, asym(b))), NJ);
  m0(l);
  K s = aA0(2);  // ("ab"; "cd")
  pK(s)[0] = aCz("ab"); pK(s)[1] = aCz("cd");
  HD(s)->n = 2;
  EXPECT_EQ(atomv(fnd(s, aCz("cd"))), 1);
  EXPECT_TRUE(is_error(fnd(s, ac('a')), "rank"));
  m0(s);
  K d = mkDict(vec(T_SYM, {a, b, c}), vec(T_LONG, {10, 20, 30}));
  K r = fnd(d, ai(20));
  EXPECT_EQ(tp(r), T_SA);
  EXPECT_EQ(ip(r), b);
  m0(r);
  // step dict lookup over numeric keys: the last key not above each value
  K k = vec(T_LONG, {10, 20, 30});
  r = dstep(k, vec(T_LONG, {5, 10, 25, 99}));
  EXPECT_EQ(items(r), (std::vector<int64_t>{-1, 0, 1, 2}));
  m0(r);
  m0(k);
  // bin of a dict answers with keys
  r = bin(d, ai(25));
  EXPECT_EQ(tp(r), T_SA);
  EXPECT_EQ(ip(r), b);
  m0(r);
  m0(d);
}

TEST_F(Find, OneColumnTable) {
  K names = vec(T_SYM, {us("a")});
  K cols = aA0(1);
  pK(cols)[0] = vec(T_LONG, {10, 20, 30});
  HD(cols)->n = 1;
  K t = aM(names, cols);
  EXPECT_EQ(atomv(fnd(t, ai(20))), 1);
  EXPECT_EQ(atomv(fnd(t, ai(99))), NJ);
  EXPECT_TRUE(is_error(fnd(t, vec(T_LONG, {10, 20, 30})), "length"));  // one row of three values
  m0(t);
}

TEST_F(Find, TypedVectorSearchedForAList) {
  K x = vec(T_LONG, {4, 5, 6});
  K y = aA0(2);  // (5; 6 9)
  pK(y)[0] = ai(5); pK(y)[1] = vec(T_LONG, {6, 9});
  HD(y)->n = 2;
  K r = fnd(x, y);
  ASSERT_TRUE(r);
  ASSERT_EQ(tp(r), T_LIST);
  EXPECT_EQ(atomv(mR(pK(r)[0])), 1);
  EXPECT_EQ(items(pK(r)[1]), (std::vector<int64_t>{2, NJ}));
  m0(r);
  y = aA0(0);  // an empty general list answers an empty general list
  r = fnd(x, y);
  EXPECT_EQ(tp(r), T_LIST);
  EXPECT_EQ(nn(r), 0u);
  m0(r);
  m0(x);
}

// x and y at every pair of storage widths: a y item is found only by its exact value, never by
// low bits that match a narrower x (y items are x items shifted by 2^8, 2^16, 2^32)
TEST_F(Find, EveryPairOfWidthsExactValues) {
  std::mt19937_64 g(7);
  const int ts[] = {T_BYTE, T_SHORT, T_INT, T_LONG};
  const int64_t lo[] = {-128, -32768, INT32_MIN, INT64_MIN + 1}, hi[] = {127, 32767, INT32_MAX, INT64_MAX};
  for (int a = 0; a < 4; a++)
    for (int b = 0; b < 4; b++)
      for (size_t ny : {3, 40, 3000}) {
        std::vector<int64_t> xs(a == 3 ? 200 : 50), ys(ny);
        for (auto& v : xs) {
          v = (int64_t)g();
          if (a == 3 && v == NJ) v = 0;
          if (a < 3) v = lo[a] + (int64_t)((uint64_t)v % (uint64_t)(hi[a] - lo[a] + 1));
        }
        xs[0] = lo[a], xs[1] = hi[a];
        for (auto& v : ys) {
          int64_t s = xs[g() % xs.size()];
          static const int64_t sh[] = {0, 0, 256, -256, 65536, 1LL << 32};
          int64_t w;
          if (__builtin_add_overflow(s, sh[g() % 6], &w)) w = s;
          v = w < lo[b] || w > hi[b] ? s : w;
          if (v < lo[b] || v > hi[b]) v = 0;
        }
        if (b == 3) ys[0] = NJ;
        K x = vec(ts[a], xs);
        K r = fnd(x, vec(ts[b], ys));
        ASSERT_TRUE(r) << a << " " << b;
        EXPECT_EQ(items(r), brute(xs, ys)) << "x width " << a << " y width " << b << " ny " << ny;
        m0(r);
        m0(x);
      }
}
