// Distinct, group, the parallel encoder and the multi-column sort permutation against plain
// references (first occurrence through std::unordered_map, std::stable_sort), on random data of
// every width with spans on both sides of each method's threshold, at several thread counts,
// with forced allocation failures in the encoder and the parallel workers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>
#include "group/group.h"
#include "group/hpart.h"
#include "lists/lists.h"

// TearDown puts the global switches back after each test, so a fatal assertion that returns before
// a test's own reset cannot carry a forced failure, a disabled path or a thread count into the
// next test.
struct Group : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
  void TearDown() override { unsetenv("KORVI_THREADS"); grp_failat = -1; grp_hpart_off = 0; grp_float_sort = 0; }
};

// Tw gives the base-2 logarithm of the item width in bits: 3 is 8 bits, 4 is 16, 5 is 32, and the
// rest are read as 64. Each item is widened to int64_t, so one reference serves every type;
// symbols come back as their 32-bit ids.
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
// Values are cut to the width of t by the casts. A test that compares against v afterwards must
// therefore keep v within that width or wrap it the same way first.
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
static std::vector<int64_t> ref_distinct(const std::vector<int64_t>& x) {
  std::unordered_map<int64_t, int> seen;
  std::vector<int64_t> r;
  // emplace reports true in second only when the value was not there yet, so r keeps first
  // occurrences in input order: 7 9 7 gives 7 9.
  for (auto v : x) if (seen.emplace(v, 1).second) r.push_back(v);
  return r;
}
// random values: lo + a draw below span, with -1, 0N and 0W sprinkled in when asked
static std::vector<int64_t> draw(std::mt19937_64& g, size_t n, int64_t lo, uint64_t span, int t, bool specials) {
  std::vector<int64_t> v(n);
  // A span of 0 makes every value lo and avoids a division by zero; g is then not advanced.
  for (auto& e : v) e = lo + (int64_t)(span ? g() % span : 0);
  // Every 997th row is overwritten. For T_LONG the values cycle: row 0 gets -1, row 997 NJ, row
  // 1994 WJ, row 2991 -1 again. Other types get only -1, which may still lie outside the drawn
  // range and widen it.
  if (specials) for (size_t i = 0; i < n; i += 997) v[i] = (i / 997) % 3 == 0 ? -1 : t == T_LONG ? ((i / 997) % 3 == 1 ? NJ : WJ) : -1;
  return v;
}
static void set_threads(int t) { setenv("KORVI_THREADS", std::to_string(t).c_str(), 1); }

TEST_F(Group, DistinctEveryPathMatchesReference) {
  std::mt19937_64 g(7);
  struct Case { int t; int64_t lo; uint64_t span; };
  // Several spans sit just beside a power of two: 65535 and 65537 around 2^16, 1048575 and 1048577
  // around 2^20. The full 32-bit range and long spans of 2^41 and above cover the wide end.
  const Case cases[] = {
      {T_SHORT, -300, 600}, {T_SHORT, -32768, 65536},
      {T_INT, 5, 100}, {T_INT, -1000, 65535}, {T_INT, -1000, 65537}, {T_INT, 0, 1048575},
      {T_INT, 0, 1048577}, {T_INT, -1000, 2000000}, {T_INT, -(1 << 26), 1ull << 27}, {T_INT, INT32_MIN, 1ull << 32},
      {T_LONG, 0, 100}, {T_LONG, -(1ll << 40), 1ull << 41}, {T_LONG, 0, 1ull << 26},
      {T_DATE, 0, 3000}, {T_TSTAMP, 0, 1ull << 50}};
  for (size_t n : {2u, 1000u, 300000u}) {
    for (const Case& c : cases) {
      for (bool sp : {false, true}) {
        std::vector<int64_t> v = draw(g, n, c.lo, c.span, c.t, sp);
        std::vector<int64_t> want = ref_distinct(v);
        for (int th : {1, 2, 8, 64}) {
          set_threads(th);
          // unq takes over the reference it is given, so a new vector is built for each thread
          // count and only the result is released here.
          K r = unq(vec(c.t, v));
          ASSERT_TRUE(r) << std::string(err_ptr(), err_len());
          EXPECT_EQ(tp(r), c.t);
          EXPECT_EQ(items(r), want) << "type " << c.t << " span " << c.span << " n " << n << " T " << th;
          m0(r);
        }
      }
    }
  }
}

TEST_F(Group, DistinctManyValuesPerSliceGoesSerial) {
  std::mt19937_64 g(3);
  // 600,000 draws from 2^41 possible values hardly ever repeat, so each thread's share of the rows
  // is almost all distinct.
  std::vector<int64_t> v = draw(g, 600000, -(1ll << 40), 1ull << 41, T_LONG, true);
  std::vector<int64_t> want = ref_distinct(v);
  for (int th : {2, 8}) {
    set_threads(th);
    K r = unq(vec(T_LONG, v));
    EXPECT_EQ(items(r), want);
    m0(r);
  }
}

TEST_F(Group, ParallelDistinctSurvivesAllocationFailures) {
  std::mt19937_64 g(11);
  for (uint64_t span : {1000ull, 1ull << 21, 1ull << 36}) {
    std::vector<int64_t> v = draw(g, 300000, -5, span, T_LONG, span != 1ull << 21);  // (0N would widen the span)
    std::vector<int64_t> want = ref_distinct(v);
    set_threads(8);
    // Each round makes a later allocation fail. unq must still return the full answer, not an
    // error, whichever allocation is hit; grp_failat is set back to -1 before the result is
    // examined.
    for (int k = 1; k <= 12; k++) {
      grp_failat = k;
      K r = unq(vec(T_LONG, v));
      grp_failat = -1;
      ASSERT_TRUE(r);
      EXPECT_EQ(items(r), want) << "failing allocation " << k;
      m0(r);
    }
  }
}

static K syms(const std::vector<int64_t>& ix) {
  K x = an((uint32_t)ix.size(), T_SYM);
  // us turns equal texts into equal ids, so comparing ids with ref_distinct is the same as
  // comparing names.
  for (size_t i = 0; i < ix.size(); i++) pI(x)[i] = us(("name" + std::to_string(ix[i])).c_str());
  return x;
}

TEST_F(Group, EncoderIndependentOfSlices) {
  std::mt19937_64 g(5);
  for (size_t n : {0u, 1u, 5u, 63u, 5000u, 70000u}) {
    std::vector<int64_t> ix(n);
    // Values run from -1500 to 1499, so the 70,000 rows hold at most 3000 distinct ones and
    // repeats fall in many different slices.
    for (auto& e : ix) e = (int64_t)(g() % 3000) - 1500;
    K xi = vec(T_INT, ix), xs = syms(ix), xl = vec(T_LONG, ix);
    for (K x : {xi, xs, xl}) {
      std::vector<int64_t> vals = items(x), want = ref_distinct(vals);
      // T goes up to 64 even for 0, 1, 5 and 63 items, which covers more slices than there are
      // items.
      for (int T = 1; T <= 64; T++) {
        K d, c;
        ASSERT_EQ(penc(x, T, &d, &c), 0);
        EXPECT_EQ(tp(d), tp(x));
        ASSERT_EQ(items(d), want) << "T " << T << " n " << n;
        ASSERT_EQ(nn(c), n);
        // Codes are indexes into d, so looking them up must rebuild the input: 7 9 7 gives d = 7 9
        // and codes 0 1 0. As d was already matched against the distinct values, this fixes every
        // code.
        for (size_t i = 0; i < n; i++) ASSERT_EQ(item(d, (uint64_t)pI(c)[i]), vals[i]);
        m0(d); m0(c);
      }
      // values only
      K d;
      // A null last argument asks for the distinct values without codes; the result must not
      // depend on that.
      ASSERT_EQ(penc(x, 7, &d, 0), 0);
      EXPECT_EQ(items(d), want);
      m0(d);
    }
    m0(xi); m0(xs); m0(xl);
  }
}

// Many distinct values (the partitioned encoder from 2^20 items on two threads or more): the
// distinct values in order of first occurrence and the codes as one slice gives them, for
// 32-bit, symbol and 64-bit items, nearly all distinct or a pool of repeats; failing
// allocations fail clean.
TEST_F(Group, EncoderOfManyDistinctValues) {
  std::mt19937_64 g(8);
  // This is 1,052,675 items, just past the 2^20 at which the partitioned encoder starts.
  const size_t n = (1u << 20) + 4099;
  for (uint64_t pool : {1ull << 40, 300000ull}) {
    std::vector<int64_t> ix(n);
    for (auto& e : ix) e = (int64_t)(g() % pool) - (int64_t)(pool / 2);
    std::vector<int64_t> small(ix);
    // The remainder keeps the sign and stays within two billion either way, which fits 32 bits:
    // 5000000000 becomes 1000000000. Values from the smaller pool pass unchanged.
    for (auto& e : small) e = e % 2000000000;
    K xs = syms(std::vector<int64_t>(small.begin(), small.end())), xi = vec(T_INT, small), xl = vec(T_LONG, ix);
    for (K x : {xi, xs, xl}) {
      // Checked first so that a change to the data or the estimate fails here, rather than letting
      // the comparisons pass on input that no longer counts as having many distinct values.
      ASSERT_TRUE(grp_many(x));
      K d1, c1;
      // The single-slice result is the baseline that every thread count below must equal.
      ASSERT_EQ(penc(x, 1, &d1, &c1), 0);
      for (int T : {2, 3, 8}) {
        K d, c;
        ASSERT_EQ(penc(x, T, &d, &c), 0);
        EXPECT_TRUE(mtc_(d, d1)) << "T " << T;
        EXPECT_TRUE(mtc_(c, c1)) << "T " << T;
        m0(d), m0(c);
        ASSERT_EQ(penc(x, T, &d, 0), 0);
        EXPECT_TRUE(mtc_(d, d1));
        m0(d);
      }
      for (int k = 1; k <= 14; k++) {
        grp_failat = k;
        K d, c;
        // The partitioned encoder is called directly, so a failure shows as a nonzero rc. In that
        // case d and c are neither read nor released, and no error text may be left behind.
        int rc = penc_part(x, 4, &d, &c);
        grp_failat = -1;
        EXPECT_EQ(err_len(), 0u);
        if (!rc) { EXPECT_TRUE(mtc_(d, d1)); m0(d), m0(c); }
      }
      m0(d1), m0(c1);
    }
    m0(xi), m0(xs), m0(xl);
  }
}

TEST_F(Group, EncoderFailsCleanAndDistinctFallsBack) {
  std::vector<int64_t> ix(70000);
  // 7919 shares no factor with 2500, so every run of 2500 rows visits each residue once: 0, 419,
  // 838 and so on. The 70,000 rows hold exactly 2500 names, 28 times each.
  for (size_t i = 0; i < ix.size(); i++) ix[i] = (int64_t)((i * 7919) % 2500);
  K x = syms(ix);
  // mR takes an extra reference because unq uses one up and x is needed again in the loop.
  K ref = unq(mR(x));
  for (int k = 1; k <= 40; k++) {
    grp_failat = k;
    K d, c;
    int rc = penc(x, 8, &d, &c);
    grp_failat = -1;
    EXPECT_EQ(err_len(), 0u);
    if (!rc) { EXPECT_TRUE(mtc_(d, ref)); m0(d); m0(c); }
    // Armed anew so that the failure falls inside unq. Unlike penc, which may return nonzero, unq
    // has to deliver the right result.
    grp_failat = k;
    K r = unq(mR(x));
    grp_failat = -1;
    ASSERT_TRUE(r);
    EXPECT_TRUE(mtc_(r, ref)) << "failing allocation " << k;
    m0(r);
  }
  m0(ref); m0(x);
}

// group against first occurrence with ascending positions
static void check_group(K x, const std::vector<int64_t>& v) {
  // grq takes over x, so callers must not use or release it after this call.
  K g = grq(x);
  ASSERT_TRUE(g) << std::string(err_ptr(), err_len());
  ASSERT_EQ(tp(g), T_DICT);
  std::vector<int64_t> keys = ref_distinct(v);
  // Both are borrowed from the dict g and live only until it is released at the end.
  K k = pK(g)[0], vals = pK(g)[1];
  ASSERT_EQ(items(k), keys);
  std::unordered_map<int64_t, std::vector<int64_t>> pos;
  // Rows are visited in order, so each list is ascending: 5 3 5 has keys 5 3 with positions 0 2
  // and 1.
  for (size_t i = 0; i < v.size(); i++) pos[v[i]].push_back((int64_t)i);
  for (size_t j = 0; j < keys.size(); j++) EXPECT_EQ(items(pK(vals)[j]), pos[keys[j]]);
  m0(g);
}

TEST_F(Group, GroupBucketsAndRangeTable) {
  std::mt19937_64 g(9);
  for (size_t n : {1u, 50u, 20000u}) {
    for (int t : {T_BYTE, T_SHORT, T_INT, T_DATE}) {
      uint64_t span = t == T_BYTE ? 256 : t == T_SHORT ? 65536 : n > 1000 ? 150000 : 1000;
      std::vector<int64_t> v = draw(g, n, t == T_BYTE ? -128 : -1000, span, t, false);
      if (t == T_BYTE) for (auto& e : v) e = (int8_t)e;
      // A draw from -1000 over 65536 values can pass the 16-bit maximum, so v is wrapped as vec
      // will wrap it: 40000 becomes -25536. Without this the reference would hold keys the vector
      // does not.
      if (t == T_SHORT) for (auto& e : v) e = (int16_t)e;
      // The nulls are written into v before the vector is built, so the reference expects them as
      // one ordinary group.
      if (t == T_DATE) for (size_t i = 0; i < n; i += 7) v[i] = NI32;
      check_group(vec(t, v), v);
    }
  }
}

TEST_F(Group, GroupRangeTableDeclinesPastItsSpan) {
  // Three rows spread over 10,000,001 possible values: grpI answers 0 to decline, and x still
  // belongs to the caller.
  K x = vec(T_INT, {0, 10000000, 0});
  EXPECT_EQ(grpI(x), 0u);
  m0(x);
  // The difference of these two ends is 2^32 - 1, which does not fit a signed 32-bit integer, so
  // the span must be worked out in a wider type to be seen as too large.
  x = vec(T_INT, {INT32_MIN, INT32_MAX, INT32_MIN});
  EXPECT_EQ(grpI(x), 0u);
  m0(x);
}

TEST_F(Group, WidePositionsAreLongs) {
  // TearDown does not reset grp_wide_above, so the old limit is kept here and put back at the end.
  uint64_t keep = grp_wide_above;
  // Lowering the limit to 4 lets six rows take the branch for long positions, without an input of
  // real size.
  grp_wide_above = 4;
  for (int t : {T_BYTE, T_SHORT, T_INT}) {
    K g = grq(vec(t, {3, 1, 3, 2, 1, 3}));
    ASSERT_TRUE(g);
    K vals = pK(g)[1];
    for (uint32_t j = 0; j < nn(vals); j++) EXPECT_EQ(tp(pK(vals)[j]), T_LONG);
    EXPECT_EQ(items(pK(vals)[0]), (std::vector<int64_t>{0, 2, 5}));
    m0(g);
  }
  grp_wide_above = keep;
}

// xs against std::stable_sort with a lexicographic comparator
static void check_xs(std::vector<K> cols, bool desc, const std::vector<std::vector<double>>& keyof) {
  // The count is read before the columns are handed over: they move into cl, cl into a, and xsC
  // uses up a.
  size_t n = _N(cols[0]);
  K cl = an((uint32_t)cols.size(), T_LIST);
  for (size_t c = 0; c < cols.size(); c++) pK(cl)[c] = cols[c];
  K a = an(2, T_LIST);
  pK(a)[0] = cl; pK(a)[1] = ai(desc);
  K r = xsC(a);
  // Positions run to n - 1, so 128 rows need at most 127, the largest signed byte, and 32768 rows
  // at most 32767, the largest signed short.
  ASSERT_EQ(tp(r), n <= 128 ? T_BYTE : n <= 32768 ? T_SHORT : T_INT);
  std::vector<int64_t> p(n);
  for (size_t i = 0; i < n; i++) p[i] = (int64_t)i;
  // The descending order swaps the comparison instead of reversing the result, so ties keep
  // ascending row order in both directions: 1 2 2 descending gives 1 2 0.
  std::stable_sort(p.begin(), p.end(), [&](int64_t i, int64_t j) {
    for (auto& k : keyof) if (k[i] != k[j]) return desc ? k[i] > k[j] : k[i] < k[j];
    return false;
  });
  EXPECT_EQ(items(r), p);
  m0(r);
}

TEST_F(Group, XsMatchesStableSort) {
  std::mt19937_64 g(13);
  // One size for each width of result: bytes, shorts and ints.
  for (size_t n : {100u, 129u, 40000u}) {
    for (bool desc : {false, true}) {
      // packed: a byte and a short column
      std::vector<int64_t> a = draw(g, n, -5, 10, T_BYTE, false), b = draw(g, n, -300, 600, T_SHORT, false);
      std::vector<double> ka(a.begin(), a.end()), kb(b.begin(), b.end());
      check_xs({vec(T_BYTE, a), vec(T_SHORT, b)}, desc, {ka, kb});
      // column by column: three wide long columns with 0N and 0W
      std::vector<int64_t> c = draw(g, n, -(1ll << 50), 1ull << 51, T_LONG, true), d = draw(g, n, 0, 3, T_LONG, false),
                           e = draw(g, n, INT64_MIN / 2, ~0ull >> 1, T_LONG, false);
      std::vector<std::vector<double>> k3(3);
      // compare exactly through the long values' order: map each to its rank
      for (auto* col : {&d, &c, &e}) (void)col;
      // Longs past 2^53 can collide when turned into doubles, so each value is replaced by its
      // first place in the sorted copy. Equal values share a rank: 30 10 30 gives 1 0 1.
      auto rank = [](const std::vector<int64_t>& v) {
        std::vector<int64_t> s = v; std::sort(s.begin(), s.end());
        std::vector<double> r(v.size());
        for (size_t i = 0; i < v.size(); i++) r[i] = (double)(std::lower_bound(s.begin(), s.end(), v[i]) - s.begin());
        return r;
      };
      // The leading column has only three values, so most of the order is decided by the later
      // columns.
      check_xs({vec(T_LONG, d), vec(T_LONG, c), vec(T_LONG, e)}, desc, {rank(d), rank(c), rank(e)});
      // a float column (integral, then general) and an int column
      std::vector<int64_t> f = draw(g, n, -50, 100, T_INT, false), h = draw(g, n, -7, 14, T_INT, false);
      K fc = an((uint32_t)n, T_FLOAT), fg = an((uint32_t)n, T_FLOAT);
      std::vector<double> kf(n), kg(n), kh(h.begin(), h.end());
      for (size_t i = 0; i < n; i++) {
        pF(fc)[i] = kf[i] = (double)f[i];
        // Dividing by 3 makes most values non-integral but keeps their order and ties.
        pF(fg)[i] = kg[i] = (double)f[i] / 3.0;
      }
      check_xs({fc, vec(T_INT, h)}, desc, {kf, kh});
      check_xs({fg, vec(T_INT, h)}, desc, {kg, kh});
      // a symbol column orders by text
      std::vector<int64_t> s = draw(g, n, 0, 300, T_INT, false);
      std::vector<double> ks(n);
      std::vector<std::string> names;
      for (int i = 0; i < 300; i++) names.push_back("s" + std::to_string(i));
      // Text order differs from number order, as "s10" comes before "s2", so the expected key is
      // the name's place among the sorted names.
      std::vector<std::string> sorted = names; std::sort(sorted.begin(), sorted.end());
      for (size_t i = 0; i < n; i++)
        ks[i] = (double)(std::lower_bound(sorted.begin(), sorted.end(), names[s[i]]) - sorted.begin());
      K sc = an((uint32_t)n, T_SYM);
      for (size_t i = 0; i < n; i++) pI(sc)[i] = us(names[s[i]].c_str());
      check_xs({sc, vec(T_INT, h)}, desc, {ks, kh});
    }
  }
}

TEST_F(Group, XsDeclines) {
  auto xs = [](K cols) { K a = an(2, T_LIST); pK(a)[0] = cols; pK(a)[1] = ai(0); return xsC(a); };
  // An empty general list is how xsC says it will not handle its argument; the helper also
  // releases it.
  auto declined = [](K r) { bool d = tp(r) == T_LIST && nn(r) == 0; m0(r); return d; };
  K one = an(1, T_LIST); pK(one)[0] = vec(T_DATE, {1, 2});
  EXPECT_TRUE(declined(xs(one)));
  K ats = an(2, T_LIST); pK(ats)[0] = vec(T_INT, {1, 2}); pK(ats)[1] = ai(3);
  EXPECT_TRUE(declined(xs(ats)));
  K len = an(2, T_LIST); pK(len)[0] = vec(T_INT, {1, 2}); pK(len)[1] = vec(T_INT, {1, 2, 3});
  EXPECT_TRUE(declined(xs(len)));
  // Int columns of equal length are otherwise accepted, so here the number of columns is the only
  // ground for declining.
  K many = an(33, T_LIST);
  for (int i = 0; i < 33; i++) pK(many)[i] = vec(T_INT, {1, 2});
  EXPECT_TRUE(declined(xs(many)));
  K empty = an(1, T_LIST); pK(empty)[0] = vec(T_INT, {});
  EXPECT_TRUE(declined(xs(empty)));
  EXPECT_TRUE(declined(xsC(ai(5))));
}

TEST_F(Group, AttributeChecks) {
  K s = vec(T_INT, {1, 2, 2, 3}), u = vec(T_INT, {3, 1, 2}), p = vec(T_LONG, {5, 5, 1, 1, 7}), q = vec(T_INT, {1, 2, 1});
  // The second argument picks the property: 1 ascending with ties allowed, 2 no repeats, 3 equal
  // items side by side (5 5 1 1 7 holds, 1 2 1 does not). 4 is accepted for an unordered vector
  // and even for an atom, which fails 1.
  EXPECT_EQ(atok(s, 1), 1); EXPECT_EQ(atok(u, 1), 0);
  EXPECT_EQ(atok(u, 2), 1); EXPECT_EQ(atok(s, 2), 0);
  EXPECT_EQ(atok(p, 3), 1); EXPECT_EQ(atok(q, 3), 0);
  EXPECT_EQ(atok(q, 4), 1); EXPECT_EQ(atok(ai(3), 4), 1); EXPECT_EQ(atok(ai(3), 1), 0);
  m0(s); m0(u); m0(p); m0(q);
}

// general lists: the first occurrence by deep match, brute force
static std::vector<int64_t> ref_first(K x) {
  std::vector<int64_t> r;
  for (uint32_t i = 0; i < nn(x); i++) {
    // The search always ends, since j reaches i at the latest and an item matches itself. Types
    // are compared as well as values, so only items of the same type count as equal.
    uint32_t j = 0;
    while (!mtc_(pK(x)[j], pK(x)[i]) || (tp(pK(x)[j]) != tp(pK(x)[i]))) j++;
    if (j == i) r.push_back(i);
  }
  return r;
}

TEST_F(Group, ListsOfDictsAndTemporalAtoms) {
  std::mt19937_64 g(17);
  for (int kind = 0; kind < 2; kind++) {
    K x = an(3000, T_LIST);
    for (uint32_t i = 0; i < 3000; i++) {
      int v = (int)(g() % 40);
      if (kind == 0) {  // dicts of one to two keys
        // The low bit of v picks one or two keys and v / 2 the values, which gives 40 different
        // dicts: 7 makes keys a b with values 3 4.
        K k = an(v % 2 + 1, T_SYM), d = an(v % 2 + 1, T_LONG);
        for (uint32_t j = 0; j < nn(k); j++) pI(k)[j] = us(j ? "b" : "a"), pJ(d)[j] = v / 2 + j;
        pK(x)[i] = mkDict(k, d);
      } else {  // dates, ints, longs and floats of the same numbers
        // v % 4 picks the type and v / 4 the number, so 12 to 15 are 3 as a date, an int, a long
        // and a float.
        int c = v % 4;
        pK(x)[i] = c == 0 ? atm(T_DATEA, (uint32_t)(v / 4)) : c == 1 ? ai(v / 4) : c == 2 ? aj(v / 4) : af(v / 4);
      }
    }
    std::vector<int64_t> first = ref_first(x);
    // frT gets the first try and frH takes over when it returns 0.
    K r = frT(x);
    if (!r) r = frH(x);
    ASSERT_TRUE(r) << "kind " << kind;
    std::vector<int64_t> got;
    // r holds for each item the index of its first match, so an item is a first occurrence exactly
    // when it points at itself: a b a gives 0 1 0.
    for (uint32_t i = 0; i < nn(r); i++) if (pI(r)[i] == (int32_t)i) got.push_back(i);
    m0(r);
    // ints and longs of one number are one class, so the reference treats them alike
    if (kind == 1) {
      std::vector<int64_t> f2;
      for (uint32_t i = 0; i < nn(x); i++) {
        uint32_t j = 0;
        // The key pairs a class (0 dates, 1 floats, 2 ints and longs) with the number as a double,
        // which is exact for 0 to 9.
        auto key = [&](uint32_t p) { K a = pK(x)[p]; int t = tp(a);
          return std::make_pair(t == T_DATEA ? 0 : t == T_FA ? 1 : 2, t == T_FA ? bxf(a) : t == T_JA ? (double)bxj(a) : (double)ip(a)); };
        while (key(j) != key(i)) j++;
        if (j == i) f2.push_back(i);
      }
      first = f2;
    }
    EXPECT_EQ(got, first) << "kind " << kind;
    K u = unq(mR(x));
    ASSERT_TRUE(u);
    EXPECT_EQ(nn(u), first.size());
    m0(u);
    m0(x);
  }
}

TEST_F(Group, GroupSymbolsThroughDistinctAndFind) {
  std::mt19937_64 g(19);
  for (size_t n : {5u, 70000u}) {
    std::vector<int64_t> v(n);
    K x = an((uint32_t)n, T_SYM);
    for (size_t i = 0; i < n; i++) {
      v[i] = us(("g" + std::to_string(g() % 500)).c_str());
      pI(x)[i] = (int32_t)v[i];
    }
    check_group(x, v);
  }
}

TEST_F(Group, XsResultWidths) {
  for (uint32_t n : {128u, 129u, 32768u, 32769u}) {
    K c = an(n, T_INT);
    // The column strictly descends, so the ascending order is a full reversal and starts with
    // position n - 1, the largest the result type must hold.
    for (uint32_t i = 0; i < n; i++) pI(c)[i] = (int32_t)(n - i);
    K cl = an(1, T_LIST); pK(cl)[0] = c;
    K a = an(2, T_LIST); pK(a)[0] = cl; pK(a)[1] = ai(0);
    K r = xsC(a);
    EXPECT_EQ(tp(r), n <= 128 ? T_BYTE : n <= 32768 ? T_SHORT : T_INT) << n;
    EXPECT_EQ(item(r, 0), (int64_t)n - 1);
    m0(r);
  }
}

TEST_F(Group, GroupLongsThroughDistinctAndFind) {
  std::mt19937_64 g(23);
  for (size_t n : {1u, 7u, 300000u})
    for (uint64_t span : {50ull, 1ull << 40})
      for (int t : {T_LONG, T_TSTAMP}) {
        // T_LONG is passed to draw even for timestamps, because only then are NJ and WJ mixed in
        // besides -1.
        std::vector<int64_t> v = draw(g, n, -25, span, T_LONG, true);
        check_group(vec(t, v), v);
      }
}

// Many distinct values over a wide span: the partitioned tables give what the serial paths
// give (distinct order, group keys and ascending positions, position width) with the path on
// and off, at 1, 2, 3 and many threads; one hot key fills one partition, -1, 0N and 0W mixed in.
TEST_F(Group, PartitionedTablesMatchSerial) {
  std::mt19937_64 g(31);
  // pool is the number of values the rows are picked from, with 0 meaning a new draw for each row;
  // hot gives a third of the rows one shared value.
  struct Case { int t; int64_t lo; uint64_t span; uint64_t pool; bool hot; };
  const Case cases[] = {{T_LONG, -(1ll << 40), 1ull << 41, 200000, false},
                        {T_LONG, 0, 1ull << 62, 0, true},
                        {T_TSTAMP, 0, 1ull << 50, 150000, false},
                        {T_INT, INT32_MIN, 1ull << 32, 0, false},
                        {T_DATE, -(1 << 29), 1ull << 30, 100000, true}};
  for (const Case& c : cases) {
    std::vector<int64_t> v;
    if (c.pool) {
      std::vector<int64_t> pool = draw(g, c.pool, c.lo, c.span, c.t, false);
      v.resize(300000);
      for (auto& e : v) e = pool[g() % c.pool];
      // Rows picked from a pool bypass draw's own sprinkling, so it is done here: row 0 gets -1,
      // row 997 NJ for longs, row 1994 -1 again.
      for (size_t i = 0; i < v.size(); i += 997) v[i] = c.t == T_LONG ? ((i / 997) % 2 ? NJ : -1) : -1;
    } else v = draw(g, 300000, c.lo, c.span, c.t, true);
    if (c.hot) for (size_t i = 0; i < v.size(); i += 3) v[i] = 12345;
    if (c.t == T_INT || c.t == T_DATE) for (auto& e : v) e = (int32_t)e;
    std::vector<int64_t> want = ref_distinct(v);
    K x = vec(c.t, v);
    set_threads(1);
    // The baseline comes from one thread with the partitioned path switched off.
    grp_hpart_off = 1;
    K u0 = unq(mR(x)), g0 = grq(mR(x));
    for (int off : {1, 0})
      for (int th : {1, 2, 3, 64}) {
        SCOPED_TRACE("type " + std::to_string(c.t) + " off " + std::to_string(off) + " T " + std::to_string(th));
        grp_hpart_off = (uint8_t)off;
        set_threads(th);
        K u = unq(mR(x));
        ASSERT_TRUE(u);
        EXPECT_EQ(items(u), want);
        EXPECT_TRUE(mtc_(u, u0));
        m0(u);
        K gr = grq(mR(x));
        ASSERT_TRUE(gr);
        EXPECT_TRUE(mtc_(gr, g0));
        EXPECT_EQ(tp(pK(pK(gr)[1])[0]), T_INT);
        m0(gr);
        // One comparison with the independent reference is enough for each case: every other
        // result was matched to g0, and so was this one.
        if (!off && th == 3) check_group(mR(x), v);
      }
    m0(u0), m0(g0), m0(x);
  }
  // positions past the wide limit are longs on this path too
  uint64_t keep = grp_wide_above;
  grp_wide_above = 4;
  set_threads(4);
  std::vector<int64_t> v = draw(g, 300000, 0, 1ull << 40, T_LONG, false);
  K gr = grq(vec(T_LONG, v));
  // Restored right after the call, before the assertions that could leave the test early.
  grp_wide_above = keep;
  ASSERT_TRUE(gr);
  EXPECT_EQ(tp(pK(pK(gr)[1])[0]), T_LONG);
  // Groups come in order of first occurrence with ascending positions, so the first group always
  // starts with row 0.
  EXPECT_EQ(item(pK(pK(gr)[1])[0], 0), 0);
  m0(gr);
}

TEST_F(Group, PartitionedTablesSurviveAllocationFailures) {
  std::mt19937_64 g(37);
  std::vector<int64_t> v = draw(g, 300000, -5, 1ull << 40, T_LONG, true);
  K x = vec(T_LONG, v);
  set_threads(1);
  K u0 = unq(mR(x)), g0 = grq(mR(x));
  set_threads(2);
  for (int k = 1; k <= 20; k++) {
    SCOPED_TRACE("failing allocation " + std::to_string(k));
    grp_failat = k;
    K u = unq(mR(x));
    // Set again so that grq meets its own k-th failure, independent of what unq did with the
    // previous one.
    grp_failat = k;
    K gr = grq(mR(x));
    grp_failat = -1;
    ASSERT_TRUE(u && gr);
    EXPECT_TRUE(mtc_(u, u0));
    EXPECT_TRUE(mtc_(gr, g0));
    m0(u), m0(gr);
  }
  m0(u0), m0(g0), m0(x);
}

// the same value to the bit, through lists and dicts: types, counts and item bytes, but
// integers of one logical type at any width compared by their values
static bool same_bits(K a, K b) {
  // For an immediate the K word itself carries the value, so words are compared; an immediate
  // never equals a heap object here.
  if (isimm(a) || isimm(b)) return a == b;
  auto intv = [](K v) { return tp(v) >= T_BYTE && tp(v) <= T_LONG; };
  // This comes before the type check because the two ways of grouping may store the same positions
  // at different widths.
  if (intv(a) && intv(b)) return items(a) == items(b);
  if (tp(a) != tp(b) || nn(a) != nn(b)) return false;
  if (tp(a) == T_LIST || tp(a) == T_DICT) {
    // A dict always has two parts to visit, its keys and its values, so its own count is not used.
    uint32_t m = tp(a) == T_DICT ? 2 : nn(a);
    for (uint32_t i = 0; i < m; i++) if (!same_bits(pK(a)[i], pK(b)[i])) return false;
    return true;
  }
  // Comparing bytes tells 0.0 from -0.0 and lets a NaN equal itself when the payloads agree,
  // neither of which == on doubles would do.
  return !memcmp(pG(a), pG(b), vbytes(tp(a), nn(a)));
}
// Copies the bit pattern rather than converting the number, which is the way to get a NaN with a
// chosen payload.
static double fbits(uint64_t b) { double d; memcpy(&d, &b, 8); return d; }

// Floats grouped by their canonical bits give what sorting and cutting gave, to the bit: the
// group order, each key's own bits (of 0.0 and -0.0 and of the NaN payloads the first seen) and
// the positions; few and many distinct values, on every path of the long keys (the distinct
// and find of one thread, the partitioned tables of several).
TEST_F(Group, FloatGroupsMatchSortAndCut) {
  // Both zeros, four different NaN patterns and the smallest denormals of each sign: the values
  // where equal keys have different bits or lie closest to zero.
  const double specials[] = {0.0, -0.0, fbits(0x7FF8000000000000ull), fbits(0xFFF8000000000001ull),
                             fbits(0x7FF0000000000123ull), fbits(0x7FF4000000000000ull), INFINITY,
                             -INFINITY, 1.5, -1.5, 1e300, -4.9e-324, 4.9e-324, 2.0};
  std::mt19937_64 g(41);
  struct Case { size_t n; uint64_t pool; bool negzero_first; };
  const Case cases[] = {{1, 1, false},    {2, 2, true},       {9, 3, false},     {100, 14, true},
                        {5000, 20, false}, {300000, 60, true}, {300000, 0, false}, {300000, 0, true}};
  for (const Case& c : cases) {
    std::vector<double> v(c.n);
    for (size_t i = 0; i < c.n; i++) {
      uint64_t r = g();
      // About one row in five is a special. The choice uses higher bits of r, as the low ones took
      // part in the test.
      if (r % 5 == 0) v[i] = specials[(r >> 8) % (sizeof specials / sizeof *specials)];
      else if (c.pool) v[i] = (double)(int64_t)((r >> 8) % c.pool) * 0.25;
      else v[i] = (double)(r >> 11) * 0x1p-40;
    }
    // With -0.0 in the first row, the key of the zero group has to keep the sign even when 0.0
    // follows.
    if (c.negzero_first) v[0] = -0.0;
    K x = an((uint32_t)c.n, T_FLOAT);
    memcpy(pF(x), v.data(), c.n * 8);
    // The switch selects grouping by sorting, whose result is the baseline, and is cleared before
    // the path under test runs.
    grp_float_sort = 1;
    K old = grp(mR(x));
    grp_float_sort = 0;
    ASSERT_TRUE(old) << std::string(err_ptr(), err_len());
    for (int th : {1, 4}) {
      set_threads(th);
      K now = grp(mR(x));
      ASSERT_TRUE(now) << std::string(err_ptr(), err_len());
      EXPECT_EQ(tp(pK(now)[0]), T_FLOAT);
      EXPECT_TRUE(same_bits(old, now)) << "n " << c.n << " pool " << c.pool << " T " << th;
      m0(now);
    }
    m0(old), m0(x);
  }
}
