// Several aggregates by keys of very many distinct values, rows partitioned by key: a table of
// cases over key types (byte, short, int, long, negative ranges, symbols with the empty
// symbol and short packed names among long ones), value types with nulls (long 0N, float NaN
// and -0.0), several aggregates in one call and masks, against a reference built here (groups
// in order of first selected row, float sums and averages exactly rounded by the exact
// accumulators, integer averages the exact integer sum rounded, first and last the values at
// their rows) and against the serial path for every aggregate it computes exactly; the same
// bits at 1, 3 and all threads; through the builtin's form of several aggregates with a bool
// mask; and the keys it leaves to the other paths.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>
#include "val_util.h"
#include "group/gagg_radix.h"
#include "group/agthresh.h"
#include "language/nyi.h"
#include "runtime/par.h"
#include "runtime/xsum.h"

struct Radix : ValTest {
  void SetUp() override { ag_th.span = 1024; }
  void TearDown() override { unsetenv("KORVI_THREADS"); ag_th.span = 262144; gagg_radix_off = 0; }
};

static void threads(int t) {
  if (t) setenv("KORVI_THREADS", std::to_string(t).c_str(), 1);
  else unsetenv("KORVI_THREADS");
}
static uint64_t fb(double d) { uint64_t b; memcpy(&b, &d, 8); return b; }

// the item of a result column as a 64-bit pattern (float bits or the integer)
static uint64_t item(K v, uint64_t i) { return tp(v) == T_FLOAT ? fb(pF(v)[i]) : (uint64_t)kat(pG(v), wcode(tp(v)), i); }

struct Col { int agg; K v; };

// The reference result of aggregates cols by keys k (64-bit, symbols as ids): (keys; rows; each
// aggregate's items as 64-bit patterns)
struct Ref { std::vector<int64_t> keys; std::vector<int32_t> rows; std::vector<std::vector<uint64_t>> agg; };
static Ref reference(const std::vector<int64_t>& k, const std::vector<Col>& cols, const uint8_t* mask) {
  Ref r;
  std::unordered_map<int64_t, size_t> at;
  size_t C = cols.size();
  std::vector<std::vector<XAcc>> xs(C);
  std::vector<std::vector<int64_t>> ia(C), cn(C);
  std::vector<std::vector<__int128>> isum(C);  // integer averages: the exact sum of their floats
  std::vector<int64_t> rc;
  for (size_t i = 0; i < k.size(); i++) {
    if (mask && !mask[i]) continue;
    auto it = at.find(k[i]);
    size_t g;
    if (it == at.end()) {
      g = r.keys.size(), at[k[i]] = g, r.keys.push_back(k[i]), r.rows.push_back((int32_t)i), rc.push_back(0);
      for (size_t q = 0; q < C; q++) {
        bool ff = tp(cols[q].v) == T_FLOAT;
        int a = cols[q].agg;
        xs[q].emplace_back(), xs[q].back() = XAcc{}, xs_zero(&xs[q].back());
        ia[q].push_back(a == AG_MIN ? (ff ? fb(INFINITY) : WJ) : a == AG_MAX ? (ff ? fb(-INFINITY) : -WJ) : 0);
        cn[q].push_back(0), isum[q].push_back(0);
      }
    } else g = it->second;
    rc[g]++;
    for (size_t q = 0; q < C; q++) {
      K v = cols[q].v;
      int a = cols[q].agg;
      if (a == AG_COUNT) continue;
      if (a == AG_FIRST || a == AG_LAST) {  // the value at the first or latest row, nulls kept
        if (a == AG_LAST || rc[g] == 1) ia[q][g] = (int64_t)item(v, i);
        continue;
      }
      if (tp(v) == T_FLOAT) {
        double d = pF(v)[i];
        if (d != d) continue;
        if (a == AG_SUM || a == AG_AVG) { xs_add1(&xs[q][g], d), cn[q][g]++; continue; }
        double c;
        memcpy(&c, &ia[q][g], 8);
        if (d == 0) d = 0.0;
        if (a == AG_MIN ? d < c : d > c) memcpy(&ia[q][g], &d, 8);
      } else {
        int64_t x = kat(pG(v), wcode(tp(v)), i);
        if (tp(v) == T_LONG && x == NJ) continue;
        if (a == AG_SUM) ia[q][g] = (int64_t)((uint64_t)ia[q][g] + (uint64_t)x);
        else if (a == AG_AVG) isum[q][g] += (__int128)(double)x, cn[q][g]++;  // as the floats they convert to
        else if (a == AG_MIN ? x < ia[q][g] : x > ia[q][g]) ia[q][g] = x;
      }
    }
  }
  r.agg.resize(C);
  for (size_t q = 0; q < C; q++)
    for (size_t g = 0; g < r.keys.size(); g++) {
      int a = cols[q].agg;
      bool ff = tp(cols[q].v) == T_FLOAT;
      if (a == AG_COUNT) r.agg[q].push_back((uint64_t)rc[g]);
      else if (a == AG_AVG) {
        double sum = ff ? xs_round(&xs[q][g]) : (double)isum[q][g];
        r.agg[q].push_back(fb(cn[q][g] ? sum / (double)cn[q][g] : NAN));
      }
      else if (a == AG_SUM && ff) r.agg[q].push_back(fb(xs_round(&xs[q][g])));
      else r.agg[q].push_back((uint64_t)ia[q][g]);
    }
  return r;
}

// a result of the engine against the reference, item by item
static void expect_ref(K r, const Ref& f, int kt) {
  ASSERT_TRUE(r);
  ASSERT_EQ(tp(r), T_LIST);
  K keys = pK(r)[0], aggs = pK(r)[1], rows = pK(r)[2];
  ASSERT_EQ(tp(keys), kt);
  ASSERT_EQ((size_t)nn(keys), f.keys.size());
  ASSERT_EQ((size_t)nn(rows), f.rows.size());
  for (size_t g = 0; g < f.keys.size(); g++) {
    ASSERT_EQ(kat(pG(keys), wcode(kt), g), f.keys[g]) << "group " << g;
    ASSERT_EQ(pI(rows)[g], f.rows[g]) << "group " << g;
  }
  ASSERT_EQ((size_t)nn(aggs), f.agg.size());
  for (size_t q = 0; q < f.agg.size(); q++)
    for (size_t g = 0; g < f.keys.size(); g++) ASSERT_EQ(item(pK(aggs)[q], g), f.agg[q][g]) << "aggregate " << q << " group " << g;
}

static K ivec(int t, const std::vector<int64_t>& v) {
  K x = an((uint32_t)v.size(), t);
  for (size_t i = 0; i < v.size(); i++) kput(x, wcode(t), i, v[i]);
  return x;
}

// n rows of keys over about G distinct values of type kt: integers from lo, symbols as ids of
// long names, the empty symbol and short packed names
static std::vector<int64_t> make_keys(int kt, uint64_t n, uint64_t G, int64_t lo, std::mt19937_64& rng) {
  std::vector<int64_t> ids;
  if (kt == T_SYM) {
    ids.push_back(us(""));
    for (const char* s : {"a", "bc", "xyz"}) ids.push_back(us(s));
    for (uint64_t i = ids.size(); i < G; i++) ids.push_back(us(("rx" + std::to_string(1000000000 + i * 7)).c_str()));
  }
  std::vector<int64_t> k(n);
  for (auto& x : k) {
    uint64_t g = rng() % G;
    x = kt == T_SYM ? ids[g] : lo + (int64_t)g;
  }
  return k;
}

static K values(int vt, uint64_t n, std::mt19937_64& rng) {
  K v = an((uint32_t)n, vt);
  std::uniform_real_distribution<double> u(-1000.0, 1000.0);
  for (uint64_t i = 0; i < n; i++) {
    uint64_t c = rng() % 50;
    if (vt == T_FLOAT) pF(v)[i] = c == 0 ? NAN : c == 1 ? -0.0 : c == 2 ? 1e6 + 0.25 : u(rng);
    else if (vt == T_LONG) pJ(v)[i] = c == 0 ? NJ : c == 1 ? WJ : c == 2 ? -WJ : (int64_t)(rng() % 2000001) - 1000000;
    else kput(v, wcode(vt), i, (int64_t)(rng() % 200) - 100);
  }
  return v;
}

// the serial path's result of one aggregate of v by keys under mask
static K serial(int agg, K keys, K v, K mask) {
  return gaggC(mask ? lst({ai(agg), mR(keys), mR(v), mR(mask)}) : lst({ai(agg), mR(keys), mR(v)}));
}

TEST_F(Radix, CasesAgainstReferenceAndSerial) {
  struct Case { int kt; uint64_t n, G; int64_t lo; std::vector<std::pair<int, int>> cols; bool mask; };
  const Case cases[] = {
      {T_LONG, 200000, 30000, -5000000000ll, {{AG_SUM, T_LONG}, {AG_AVG, T_FLOAT}, {AG_MIN, T_FLOAT}, {AG_MAX, T_LONG}}, false},
      {T_LONG, 200000, 30000, 7, {{AG_SUM, T_FLOAT}, {AG_COUNT, T_LONG}, {AG_AVG, T_LONG}}, true},
      {T_INT, 150000, 60000, -30000, {{AG_SUM, T_BYTE}, {AG_SUM, T_SHORT}, {AG_SUM, T_FLOAT}}, false},
      {T_INT, 150000, 60000, 0, {{AG_MAX, T_BYTE}, {AG_MIN, T_INT}, {AG_AVG, T_INT}, {AG_MAX, T_FLOAT}}, true},
      {T_SHORT, 100000, 20000, -10000, {{AG_SUM, T_INT}, {AG_AVG, T_FLOAT}}, true},
      {T_SYM, 200000, 40000, 0, {{AG_SUM, T_LONG}, {AG_AVG, T_FLOAT}}, false},
      {T_SYM, 200000, 40000, 0, {{AG_MAX, T_LONG}, {AG_MIN, T_SHORT}, {AG_COUNT, T_LONG}, {AG_SUM, T_FLOAT}}, true},
      {T_LONG, 200000, 30000, 3, {{AG_FIRST, T_FLOAT}, {AG_LAST, T_LONG}, {AG_SUM, T_LONG}}, true},
      {T_SYM, 200000, 40000, 0, {{AG_LAST, T_FLOAT}, {AG_FIRST, T_SHORT}, {AG_LAST, T_INT}}, false},
      // every row a group of its own
      {T_LONG, 70000, 1u << 30, 0, {{AG_SUM, T_FLOAT}, {AG_MIN, T_LONG}}, false},
  };
  std::mt19937_64 rng(11);
  for (const Case& c : cases) {
    SCOPED_TRACE("key type " + std::to_string(c.kt) + ", " + std::to_string(c.G) + " keys" + (c.mask ? ", masked" : ""));
    std::vector<int64_t> k = make_keys(c.kt, c.n, c.G, c.lo, rng);
    if (c.G > c.n)
      for (uint64_t i = 0; i < c.n; i++) k[i] = (int64_t)((i * 40503u) % c.n);
    K keys = ivec(c.kt, k);
    std::vector<Col> cols;
    std::vector<int> aggs;
    std::vector<K> vals;
    for (auto& p : c.cols) cols.push_back({p.first, values(p.second, c.n, rng)}), aggs.push_back(p.first), vals.push_back(cols.back().v);
    K mk = 0;
    if (c.mask) {
      mk = an((uint32_t)c.n, T_BYTE);
      for (uint64_t i = 0; i < c.n; i++) pG(mk)[i] = rng() % 3 != 0;
    }
    Ref f = reference(k, cols, mk ? pG(mk) : nullptr);
    for (int t : {1, 3, 0}) {
      threads(t);
      SCOPED_TRACE("threads " + std::to_string(t));
      K r = gagg_radix(aggs.data(), (int)aggs.size(), keys, vals.data(), mk ? pG(mk) : nullptr);
      expect_ref(r, f, c.kt);
      if (::testing::Test::HasFatalFailure()) { if (r) m0(r); break; }
      // the serial path gives the same keys, rows and exact aggregates
      threads(1);
      for (size_t q = 0; q < cols.size(); q++) {
        bool exact = cols[q].agg != AG_AVG && !(cols[q].agg == AG_SUM && tp(cols[q].v) == T_FLOAT);
        if (!exact) continue;
        K s = serial(cols[q].agg, keys, cols[q].v, mk);
        ASSERT_TRUE(s && tp(s) == T_LIST && nn(s) == 3);
        EXPECT_TRUE(mtc_(pK(s)[0], pK(r)[0]));
        // (the serial "last" gives each group's latest row)
        EXPECT_TRUE(cols[q].agg == AG_LAST || mtc_(pK(s)[2], pK(r)[2]));
        EXPECT_TRUE(mtc_(pK(s)[1], pK(pK(r)[1])[q])) << "aggregate " << q;
        m0(s);
      }
      m0(r);
    }
    for (auto& cl : cols) m0(cl.v);
    m0(keys);
    if (mk) m0(mk);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The builtin's form of several aggregates reaches the engine, a bool mask included, and
// gives what the engine gives; with the engine off, each aggregate by the builtin's other paths
// gives the same keys, rows and values; so does one aggregate by the builtin, whichever path
// takes it.
TEST_F(Radix, ThroughTheBuiltin) {
  std::mt19937_64 rng(5);
  uint64_t n = 120000;
  std::vector<int64_t> k = make_keys(T_SYM, n, 30000, 0, rng);
  K keys = ivec(T_SYM, k), v1 = values(T_LONG, n, rng), v2 = values(T_INT, n, rng);
  K bm = an((uint32_t)n, T_BOOL), by = an((uint32_t)n, T_BYTE);
  memset(pG(bm), 0, (n + 7) / 8);
  for (uint64_t i = 0; i < n; i++) {
    pG(by)[i] = rng() % 4 != 0;
    if (pG(by)[i]) pG(bm)[i >> 3] |= (uint8_t)(1 << (i & 7));
  }
  K names = an(2, T_SYM);
  pI(names)[0] = us("max"), pI(names)[1] = us("min");
  int aggs[2] = {AG_MAX, AG_MIN};
  K vals[2] = {v1, v2};
  for (int t : {1, 0}) {
    threads(t);
    K direct = gagg_radix(aggs, 2, keys, vals, pG(by));
    ASSERT_TRUE(direct);
    K r = gaggT(lst({mR(names), mR(keys), lst({mR(v1), mR(v2)}), mR(bm)}));
    ASSERT_TRUE(r && tp(r) == T_LIST && nn(r) == 3);
    EXPECT_TRUE(mtc_(r, direct));
    gagg_radix_off = 1;
    for (int q = 0; q < 2; q++) {
      K o = gaggT(lst({ai(aggs[q]), mR(keys), mR(vals[q]), mR(bm)}));
      ASSERT_TRUE(o && tp(o) == T_LIST && nn(o) == 3);
      EXPECT_TRUE(mtc_(pK(o)[0], pK(direct)[0]));
      EXPECT_TRUE(mtc_(pK(o)[2], pK(direct)[2]));
      EXPECT_TRUE(mtc_(pK(o)[1], pK(pK(direct)[1])[q]));
      m0(o);
    }
    gagg_radix_off = 0;
    m0(r), m0(direct);
    // one aggregate through the builtin (the engine on all threads, and for float sums on one)
    K vf = values(T_FLOAT, n, rng);
    for (auto [agg, v] : {std::pair<int, K>{AG_SUM, vf}, {AG_AVG, v1}, {AG_MAX, v1}, {AG_COUNT, v2}}) {
      K d = gagg_radix(&agg, 1, keys, &v, pG(by));
      ASSERT_TRUE(d);
      K o = gaggT(lst({ai(agg), mR(keys), mR(v), mR(bm)}));
      ASSERT_TRUE(o && tp(o) == T_LIST && nn(o) == 3);
      EXPECT_TRUE(mtc_(pK(o)[0], pK(d)[0])) << "aggregate " << agg;
      EXPECT_TRUE(mtc_(pK(o)[1], pK(pK(d)[1])[0])) << "aggregate " << agg;
      EXPECT_TRUE(mtc_(pK(o)[2], pK(d)[2])) << "aggregate " << agg;
      m0(o), m0(d);
    }
    m0(vf);
  }
  m0(names), m0(keys), m0(v1), m0(v2), m0(bm), m0(by);
}

// The weighted aggregates over (weights; values), masked and not, by long and symbol keys: the
// engine of many keys (and, over few keys, the one pass of several) gives the keys, rows and
// bits the builtin's own path for one of them gives (each pair's product and weight summed by
// key); integer weights of float values past 2^53 decline on every path. (Products span twice
// the magnitudes of their operands, so that the engines' exact units decline more of them.)
TEST_F(Radix, WeightedAsTheBuiltinsOwnPath) {
  std::mt19937_64 rng(9);
  uint64_t n = 120000;
  struct Pair { int agg, wt, vt; bool takes; };
  const Pair pairs[] = {{AG_WSUM, T_FLOAT, T_FLOAT, true}, {AG_WAVG, T_FLOAT, T_FLOAT, true},
                        {AG_WAVG, T_INT, T_FLOAT, true},   {AG_WAVG, T_SHORT, T_LONG, true},
                        {AG_WAVG, T_LONG, T_FLOAT, false}};
  K by = an((uint32_t)n, T_BYTE);
  for (uint64_t i = 0; i < n; i++) pG(by)[i] = rng() % 4 != 0;
  for (int kt : {T_LONG, T_SYM})
    for (uint64_t G : {30000ull, 40ull}) {
      K keys = ivec(kt, make_keys(kt, n, G, -7, rng));
      for (const Pair& p : pairs)
        for (const uint8_t* mask : {(const uint8_t*)nullptr, (const uint8_t*)pG(by)}) {
          SCOPED_TRACE("key type " + std::to_string(kt) + ", " + std::to_string(G) + " keys, aggregate " +
                       std::to_string(p.agg) + ", types " + std::to_string(p.wt) + " " + std::to_string(p.vt) +
                       (mask ? ", masked" : ""));
          // (floats as whole 1/1024ths: every product a whole number of the products' unit)
          auto col = [&](int t) {
            if (t != T_FLOAT) return values(t, n, rng);
            K v = an((uint32_t)n, T_FLOAT);
            for (uint64_t i = 0; i < n; i++) {
              uint64_t c = rng() % 50;
              pF(v)[i] = c == 0 ? NAN : c == 1 ? -0.0 : (double)((int64_t)(rng() % 2048001) - 1024000) / 1024;
            }
            return v;
          };
          K wv = lst({col(p.wt), col(p.vt)});
          K d = G > 1000 ? gagg_radix(&p.agg, 1, keys, &wv, mask) : gagg_many(&p.agg, 1, keys, &wv, mask);
          gagg_radix_off = 1;
          K nm = asym(us(ag_tab[p.agg].name));
          K o = gaggT(mask ? lst({nm, mR(keys), mR(wv), mR(by)}) : lst({nm, mR(keys), mR(wv)}));
          gagg_radix_off = 0;
          ASSERT_TRUE(o && tp(o) == T_LIST);
          EXPECT_EQ(d != 0, p.takes);
          EXPECT_EQ(nn(o) == 3, p.takes);
          if (d && nn(o) == 3) {
            EXPECT_TRUE(mtc_(pK(o)[0], pK(d)[0]));
            EXPECT_TRUE(mtc_(pK(o)[1], pK(pK(d)[1])[0]));
            EXPECT_TRUE(mtc_(pK(o)[2], pK(d)[2]));
          }
          if (d) m0(d);
          m0(o), m0(wv);
        }
      m0(keys);
    }
  m0(by);
}

// Keys and values it leaves to the other paths: a span below its least, keys far sparser
// than the rows, aggregates outside the table's entry for it, and float values too far apart
// in magnitude for one exact unit.
TEST_F(Radix, Declines) {
  std::mt19937_64 rng(3);
  uint64_t n = 80000;
  K v = values(T_FLOAT, n, rng);
  auto declines = [&](K keys, int agg, K val) {
    int a[1] = {agg};
    K vs[1] = {val};
    K r = gagg_radix(a, 1, keys, vs, nullptr);
    EXPECT_EQ(r, (K)0);
    if (r) m0(r);
  };
  std::vector<int64_t> k = make_keys(T_LONG, n, 20000, 0, rng);
  K keys = ivec(T_LONG, k);
  ag_th.span = 262144;
  declines(keys, AG_SUM, v);
  ag_th.span = 1024;
  declines(keys, AG_VAR, v);
  declines(keys, AG_MED, v);
  pF(v)[10] = 1e300, pF(v)[20] = 1e-300;
  declines(keys, AG_SUM, v);
  int a1[1] = {AG_MIN};
  K vs[1] = {v};
  K ok = gagg_radix(a1, 1, keys, vs, nullptr);
  EXPECT_TRUE(ok);
  if (ok) m0(ok);
  // 0N takes a slot of its own past the other keys' range, its group keyed by 0N
  pJ(keys)[5] = NJ;
  K wn = gagg_radix(a1, 1, keys, vs, nullptr);
  ASSERT_TRUE(wn);
  uint64_t nulls = 0;
  for (uint64_t g = 0; g < nn(pK(wn)[0]); g++) nulls += pJ(pK(wn)[0])[g] == NJ;
  EXPECT_EQ(nulls, 1u);
  m0(wn);
  pJ(keys)[5] = 9 * (int64_t)n + 2048;
  declines(keys, AG_MIN, v);
  m0(keys), m0(v);
}

// A mask that selects no row gives no group (empty vectors of the result types); one that
// selects a single row gives its one group, at every thread count.
TEST_F(Radix, MaskedToNothingOrOneRow) {
  std::mt19937_64 rng(9);
  uint64_t n = 90000;
  std::vector<int64_t> k = make_keys(T_INT, n, 50000, -100, rng);
  K keys = ivec(T_INT, k), v = values(T_FLOAT, n, rng), j = values(T_LONG, n, rng), mk = an((uint32_t)n, T_BYTE);
  memset(pG(mk), 0, n);
  int aggs[3] = {AG_SUM, AG_MAX, AG_COUNT};
  K vals[3] = {v, j, j};
  for (int t : {1, 3, 0}) {
    threads(t);
    K r = gagg_radix(aggs, 3, keys, vals, pG(mk));
    ASSERT_TRUE(r);
    EXPECT_EQ(tp(pK(r)[0]), T_INT);
    EXPECT_EQ(nn(pK(r)[0]), 0u);
    EXPECT_EQ(nn(pK(r)[2]), 0u);
    EXPECT_EQ(tp(pK(pK(r)[1])[0]), T_FLOAT);
    EXPECT_EQ(tp(pK(pK(r)[1])[1]), T_LONG);
    m0(r);
    pG(mk)[n - 7] = 1;
    pF(v)[n - 7] = -0.0;
    r = gagg_radix(aggs, 3, keys, vals, pG(mk));
    ASSERT_TRUE(r);
    ASSERT_EQ(nn(pK(r)[0]), 1u);
    EXPECT_EQ(pI(pK(r)[0])[0], k[n - 7]);
    EXPECT_EQ(pI(pK(r)[2])[0], (int32_t)(n - 7));
    EXPECT_EQ(fb(pF(pK(pK(r)[1])[0])[0]), fb(0.0));
    EXPECT_EQ(pJ(pK(pK(r)[1])[1])[0], pJ(j)[n - 7] == NJ ? -WJ : pJ(j)[n - 7]);
    EXPECT_EQ(pJ(pK(pK(r)[1])[2])[0], 1);
    m0(r);
    pG(mk)[n - 7] = 0;
  }
  m0(keys), m0(v), m0(j), m0(mk);
}
