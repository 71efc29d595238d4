// Grouped aggregation against a naive reference (groups in order of first selected row, values
// folded in row order, float sums the exactly rounded sums of each group's non-null values,
// matched bit for bit) on
// random data, for every path: the row loop, the block engine over
// direct and hash tables, the dense parallel path, float sums over wide and narrow key ranges and symbol keys, with
// and without byte and bool masks, at several thread counts; forced allocation failures; the
// row limit; and weighted products against a scalar loop.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>
#include "val_util.h"
#include "group/gagg.h"
#include "group/hpart.h"
#include "language/apply.h"
#include "language/nyi.h"
#include "runtime/par.h"
#include "runtime/xsum.h"

struct Gagg : ValTest {
  void TearDown() override { unsetenv("KORVI_THREADS"); gagg_fault = 0; gagg_rowmax = 1ull << 31; grp_hpart_off = 0; gagg_med_codes_off = 0; gagg_slots_off = 0; grp_failat = -1; gagg_lay_cells = 8388608; }
};

static void threads(int t) { setenv("KORVI_THREADS", std::to_string(t).c_str(), 1); }
static uint64_t fb(double d) { uint64_t b; memcpy(&b, &d, 8); return b; }
K cvmC(K a);  // the builtin cvm: the co-moments of a pair of vectors

// integer vector of type t from 64-bit values (symbols: ids)
static K ivec(int t, const std::vector<int64_t>& v) {
  K x = an((uint32_t)v.size(), t);
  for (size_t i = 0; i < v.size(); i++) kput(x, wcode(t), i, v[i]);
  return x;
}
static K fvec(const std::vector<double>& v) {
  K x = an((uint32_t)v.size(), T_FLOAT);
  for (size_t i = 0; i < v.size(); i++) pF(x)[i] = v[i];
  return x;
}
static K bmask(const std::vector<uint8_t>& m) {  // bit-packed bool vector
  K x = an((uint32_t)m.size(), T_BOOL);
  memset(pG(x), 0, (m.size() + 7) / 8);
  for (size_t i = 0; i < m.size(); i++) if (m[i]) pG(x)[i >> 3] |= (uint8_t)(1 << (i & 7));
  return x;
}

// The reference: groups, rows and aggregates as 64-bit patterns (float bits or longs).
// tol: for float sums and averages, how far from agg a result may lie (0: bit for bit)
struct Ref { std::vector<int64_t> keys; std::vector<int32_t> rows; std::vector<uint64_t> agg; std::vector<double> tol; bool fl; };
// The groups of keys k under a mask in order of first row: each row's group (-1 left out), each
// group's key and first row. The sweeps ask for the same keys and mask many times over: the last
// grouping is kept, found again by the contents' checksum.
struct Grouping { std::vector<int32_t> gid; std::vector<int64_t> keys; std::vector<int32_t> first; };
static const Grouping& grouping(const std::vector<int64_t>& k, const std::vector<uint8_t>* mask) {
  static Grouping last;
  static uint64_t last_sum = 0;
  static size_t last_n = ~(size_t)0;
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < k.size(); i++) {
    uint64_t v = (uint64_t)k[i] * 0x9e3779b97f4a7c15ull + (mask ? (uint64_t)(*mask)[i] + 1 : 0);
    h = (h ^ v) * 1099511628211ull, h ^= h >> 31;
  }
  if (h == last_sum && k.size() == last_n) return last;
  last = Grouping();
  last.gid.assign(k.size(), -1);
  std::unordered_map<int64_t, int32_t> at;
  at.reserve(k.size() < 4194304 ? k.size() : 4194304);
  for (size_t i = 0; i < k.size(); i++) {
    if (mask && !(*mask)[i]) continue;
    auto it = at.emplace(k[i], (int32_t)last.keys.size());
    if (it.second) last.keys.push_back(k[i]), last.first.push_back((int32_t)i);
    last.gid[i] = it.first->second;
  }
  last_sum = h, last_n = k.size();
  return last;
}

static Ref reference(int agg, const std::vector<int64_t>& k, K vals, const std::vector<uint8_t>* mask) {
  Ref r;
  int vt = tp(vals);
  bool ff = vt == T_FLOAT && agg != AG_COUNT && agg != AG_FIRST && agg != AG_LAST;
  r.fl = (vt == T_FLOAT && agg != AG_COUNT) || agg == AG_AVG;
  const Grouping& G = grouping(k, mask);
  size_t ng = G.keys.size();
  r.keys = G.keys, r.rows = G.first;
  std::vector<double> fs(ng, agg == AG_MIN ? INFINITY : agg == AG_MAX ? -INFINITY : 0.0);
  std::vector<int64_t> is(ng, agg == AG_MIN ? WJ : agg == AG_MAX ? -WJ : 0), cn(ng, 0);
  std::vector<__int128> wide(ng, 0);
  // "sum" of floats, "avg": each group's values summed, laid out by group in row order
  std::vector<uint64_t> at(ng + 1, 0);
  std::vector<double> sv;
  bool laid = (agg == AG_SUM && vt == T_FLOAT) || (agg == AG_AVG && vt != T_LONG);
  for (size_t i = 0; i < k.size(); i++) {
    int32_t g = G.gid[i];
    if (g < 0) continue;
    cn[g]++;
    if (agg == AG_LAST) r.rows[g] = (int32_t)i;
    if (agg == AG_COUNT || agg == AG_FIRST || agg == AG_LAST) continue;
    if (vt == T_FLOAT) {
      double d = pF(vals)[i];
      if (d != d) continue;
      if (laid) at[g + 1]++, is[g]++;
      else if (agg == AG_MIN ? d < fs[g] : d > fs[g]) fs[g] = d;
    } else {
      int64_t v = jat(vals, i);
      if (vt == T_LONG && v == NJ) continue;
      if (agg == AG_SUM) is[g] = (int64_t)((uint64_t)is[g] + (uint64_t)v);
      // longs: the exact integer sum of the floats they convert to
      else if (agg == AG_AVG && vt == T_LONG) wide[g] += (__int128)(double)v, is[g]++;
      else if (agg == AG_AVG) at[g + 1]++, is[g]++;
      else if (agg == AG_MIN ? v < is[g] : v > is[g]) is[g] = v;
    }
  }
  if (laid) {
    for (size_t g = 0; g < ng; g++) at[g + 1] += at[g];
    sv.resize(at[ng]);
    std::vector<uint64_t> put(at.begin(), at.end() - 1);
    for (size_t i = 0; i < k.size(); i++) {
      int32_t g = G.gid[i];
      if (g < 0) continue;
      double d = vt == T_FLOAT ? pF(vals)[i] : (double)jat(vals, i);
      if (d != d) continue;
      sv[put[g]++] = d;
    }
  }
  for (size_t g = 0; g < ng; g++) {
    if (laid) fs[g] = xsum1(sv.data() + at[g], at[g + 1] - at[g]);
    else if (agg == AG_AVG) fs[g] = (double)wide[g];
    r.tol.push_back(0);
    if (agg == AG_COUNT) r.agg.push_back((uint64_t)cn[g]);
    else if (agg == AG_AVG) r.agg.push_back(fb(is[g] ? fs[g] / (double)is[g] : nan("")));
    else if (ff) r.agg.push_back(fb(fs[g] == 0 ? 0.0 : fs[g]));
    else if (agg == AG_FIRST || agg == AG_LAST) r.agg.push_back((uint64_t)jat(vals, (uint64_t)r.rows[g]));
    else r.agg.push_back((uint64_t)is[g]);
  }
  return r;
}

// Check a result against the reference, bit for bit.
static void expect_ref(K res, const Ref& r, int kt) {
  ASSERT_TRUE(res);
  ASSERT_EQ(tp(res), T_LIST);
  ASSERT_EQ(nn(res), 3u);
  K k = pK(res)[0], a = pK(res)[1], w = pK(res)[2];
  ASSERT_EQ(tp(k), kt);
  ASSERT_EQ(tp(w), T_INT);
  ASSERT_EQ(nn(k), r.keys.size());
  ASSERT_EQ(nn(a), r.keys.size());
  ASSERT_EQ(nn(w), r.keys.size());
  ASSERT_EQ(tp(a) == T_FLOAT, r.fl);
  for (size_t g = 0; g < r.keys.size(); g++) {
    ASSERT_EQ(kat(pG(k), wcode(kt), g), r.keys[g]) << g;
    ASSERT_EQ(pI(w)[g], r.rows[g]) << g;
    uint64_t got = tp(a) == T_FLOAT ? fb(pF(a)[g]) : (uint64_t)jat(a, g);
    if (r.fl && std::isnan(pF(a)[g])) { ASSERT_TRUE(std::isnan(*(double*)&r.agg[g])) << g; continue; }
    if (r.tol[g] > 0) {
      double want;
      memcpy(&want, &r.agg[g], 8);
      ASSERT_LE(fabs(pF(a)[g] - want), r.tol[g]) << g;
    } else ASSERT_EQ(got, r.agg[g]) << g;
  }
}

// Keep the aggregates of the first result in *first; each later one must hold the same bits.
static void same_bits(K res, K* first) {
  if (!res || tp(res) != T_LIST || nn(res) != 3) return;
  K a = pK(res)[1];
  if (!*first) {
    *first = mR(a);
  } else if (tp(a) >= T_BYTE && tp(a) <= T_FLOAT) {
    ASSERT_EQ(nn(a), nn(*first));
    EXPECT_EQ(memcmp(pG(a), pG(*first), (((size_t)nn(a) << Tw[tp(a)]) + 7) / 8), 0);
  }
}

static void expect_ref_free(K res, const Ref& r, int kt) {
  expect_ref(res, r, kt);
  if (res) m0(res);
}

// Random data of one shape.
struct Data {
  std::vector<int64_t> keys;
  std::vector<uint8_t> mask;
  K vals[5] = {};  // float, long, int, short, byte values
  ~Data() { for (K v : vals) if (v) m0(v); }
};
static void fill(Data& d, uint64_t n, uint32_t seed, int64_t lo, uint64_t span, bool nulls) {
  std::mt19937_64 r(seed);
  d.keys.resize(n), d.mask.resize(n);
  std::vector<double> f(n);
  std::vector<int64_t> j(n), i32(n), i16(n), i8(n);
  for (uint64_t i = 0; i < n; i++) {
    d.keys[i] = (int64_t)((uint64_t)lo + r() % span);
    d.mask[i] = (uint8_t)(r() % 3 != 0);
    uint64_t c = r() % 20;
    f[i] = nulls && c == 0 ? nan("") : nulls && c == 1 ? -0.0 : (double)(int64_t)(r() % 2001 - 1000) / 8;
    j[i] = nulls && c == 2 ? NJ : (int64_t)(r() >> 1) - (int64_t)(1ull << 62);
    i32[i] = (int32_t)r(), i16[i] = (int16_t)r(), i8[i] = (int8_t)r();
  }
  d.vals[0] = fvec(f), d.vals[1] = ivec(T_LONG, j), d.vals[2] = ivec(T_INT, i32);
  d.vals[3] = ivec(T_SHORT, i16), d.vals[4] = ivec(T_BYTE, i8);
}

// Every aggregate over every value type, with no mask, a byte mask and a bool mask, at each of
// the thread counts (0: the environment as it is); float sums and averages exactly at every
// thread count.
static void sweep(Data& d, int kt, K (*entry)(K), std::initializer_list<int> ths = {0}) {
  for (int agg = 0; agg <= 6; agg++)
    for (int v = 0; v < 5; v++)
      for (int m = 0; m < 3; m++) {
        if ((agg == AG_COUNT || agg == AG_FIRST || agg == AG_LAST) && v > 1) continue;
        SCOPED_TRACE("agg " + std::to_string(agg) + " vals " + std::to_string(v) + " mask " + std::to_string(m));
        Ref r = reference(agg, d.keys, d.vals[v], m ? &d.mask : nullptr);
        K first = 0;  // the aggregates at the first thread count: every other gives the same bits
        for (int t : ths) {
          SCOPED_TRACE("threads " + std::to_string(t));
          if (t) threads(t);
          K mk = m == 1 ? ivec(T_BYTE, std::vector<int64_t>(d.mask.begin(), d.mask.end())) : m == 2 ? bmask(d.mask) : 0;
          K x = mk ? lst({ai(agg), ivec(kt, d.keys), mR(d.vals[v]), mk}) : lst({ai(agg), ivec(kt, d.keys), mR(d.vals[v])});
          K res = entry(x);
          expect_ref(res, r, kt);
          if (!::testing::Test::HasFatalFailure()) same_bits(res, &first);
          if (res) m0(res);
          if (::testing::Test::HasFatalFailure()) { if (first) m0(first); return; }
        }
        if (first) m0(first);
      }
}

TEST_F(Gagg, RowLoopAndBlockEngineAgreeWithReference) {
  for (uint64_t n : {1ull, 100ull, 4095ull, 4096ull, 3 * 4096ull + 17}) {
    SCOPED_TRACE("n " + std::to_string(n));
    Data d;
    fill(d, n, (uint32_t)n, -60, 128, true);
    for (int kt : {T_BYTE, T_SHORT, T_INT, T_LONG}) sweep(d, kt, gaggC);
  }
}

TEST_F(Gagg, DirectAndHashTables) {
  // spans on both sides of 8n + 1,024 and of 4,194,304; 0N and 0W keys
  struct { uint64_t n; int64_t lo; uint64_t span; } cases[] = {
      {4095, 0, 8 * 4095 + 1024}, {4095, 0, 8 * 4095 + 1025}, {5000, 7, 8 * 5000 + 1024},
      {5000, 7, 8 * 5000 + 1025}, {524288, -3, 4194304}, {524288, -3, 4194305},
      {3000, NJ, 2}, {9000, WJ - 3000, 3001}, {4096, NJ, ~0ull}};
  for (auto& c : cases) {
    SCOPED_TRACE("n " + std::to_string(c.n) + " span " + std::to_string(c.span));
    Data d;
    fill(d, c.n, (uint32_t)c.span, c.lo, c.span, true);
    if (c.lo == NJ) d.keys[c.n / 2] = WJ;
    threads(1);
    for (int agg : {AG_SUM, AG_LAST}) {
      if (c.n > 100000 && agg == AG_LAST) continue;
      Ref r = reference(agg, d.keys, d.vals[1], nullptr);
      expect_ref_free(gaggT(lst({ai(agg), ivec(T_LONG, d.keys), mR(d.vals[1])})), r, T_LONG);
    }
  }
  // a narrow sample over a wide exact span: an outlier at a row the sample skips
  Data d;
  fill(d, 40000, 5, 0, 100, true);
  d.keys[1] = 1ll << 40, d.keys[3] = NJ;
  sweep(d, T_LONG, gaggC);
  // more groups than the first arrays hold, through the hash table
  Data h;
  fill(h, 50000, 9, -(1ll << 50), 1ull << 51, false);
  for (uint64_t i = 0; i < 50000; i += 7) h.keys[i] = (int64_t)(i % 3000) << 40;
  sweep(h, T_LONG, gaggC);
}

TEST_F(Gagg, ParallelPathsAtEveryThreadCount) {
  Data d;
  fill(d, 263000, 11, -500, 20000, true);
  sweep(d, T_INT, gaggT, {1, 2, 8, 64});
  Data s;  // a wider range: the dense path only
  fill(s, 70000, 12, 1000, 100000, true);
  sweep(s, T_LONG, gaggT, {1, 2, 8, 64});
  Data p;  // rows enough per key for the per-thread dense tables at every thread count
  fill(p, 263000, 13, -200, 400, true);
  sweep(p, T_INT, gaggT, {2, 8, 64});
}

// Wide key spans through the partitioned tables: every aggregate equals the serial fold, float
// sums bit for bit, at 1, 2, 3 and many threads and with the path off; nearly every key its own
// group (partitioned on one thread too), or a pool of keys; allocation failures fall back.
TEST_F(Gagg, WideSpansThroughPartitionsAreSerialExactly) {
  Data d;
  fill(d, 300000, 41, -(1ll << 40), 1ull << 41, true);
  sweep(d, T_LONG, gaggT, {1, 2, 16});
  Data p;
  fill(p, 300000, 43, 0, 1ull << 40, true);
  for (uint64_t i = 0; i < p.keys.size(); i++) p.keys[i] = (int32_t)p.keys[i % 50000];
  grp_hpart_off = 1;
  sweep(p, T_INT, gaggT, {8});
  grp_hpart_off = 0;
  sweep(p, T_INT, gaggT, {3});
  threads(3);
  for (int f = 1; f <= 12; f++) {
    SCOPED_TRACE("failing allocation " + std::to_string(f));
    Ref r = reference(AG_SUM, p.keys, p.vals[0], &p.mask);
    grp_failat = f;
    K res = gaggT(lst({ai(AG_SUM), ivec(T_LONG, p.keys), mR(p.vals[0]), ivec(T_BYTE, std::vector<int64_t>(p.mask.begin(), p.mask.end()))}));
    grp_failat = -1;
    expect_ref_free(res, r, T_LONG);
  }
}

// Dense keys over a span too wide for the per-thread tables (tuple codes of millions of
// groups): partitioned by range on the pool, every aggregate the serial fold's, float sums and
// averages each group's pbs sum, the same bits at 1, 3 and many threads; nearly one group per
// row, few rows per key, and keys of 2^20 values or more (their float sums go the chunked way).
TEST_F(Gagg, DenseKeysOverWideSpans) {
  const uint64_t n = 2200000, span = 4300000;
  Data d;
  fill(d, n, 57, -3000000, span, true);
  std::vector<int64_t> few(d.keys), big(d.keys);
  for (uint64_t i = 0; i < n; i++) {
    few[i] = i % 5 ? -3000000 + (int64_t)(i % 997) * 4000 : few[i];
    big[i] = i % 3 ? 7 : big[i];  // key 7: two thirds of the rows
  }
  for (const std::vector<int64_t>* k : {&d.keys, &few, &big})
    for (auto [agg, v] : {std::pair{AG_SUM, 0}, {AG_SUM, 1}, {AG_COUNT, 0}, {AG_MIN, 0}, {AG_MAX, 2}, {AG_AVG, 2}, {AG_LAST, 1}}) {
        int m = (agg + v) % 2;  // with a mask or without, by turns
        SCOPED_TRACE("keys " + std::to_string(k == &few ? 1 : k == &big ? 2 : 0) + " agg " + std::to_string(agg) +
                     " vals " + std::to_string(v) + " mask " + std::to_string(m));
        Ref r = reference(agg, *k, d.vals[v], m ? &d.mask : nullptr);
        K first = 0;
        for (int t : {1, 3, 16}) {
          threads(t);
          int kt = t == 3 ? T_LONG : T_INT;
          K mk = m ? ivec(T_BYTE, std::vector<int64_t>(d.mask.begin(), d.mask.end())) : 0;
          K x = mk ? lst({ai(agg), ivec(kt, *k), mR(d.vals[v]), mk}) : lst({ai(agg), ivec(kt, *k), mR(d.vals[v])});
          K res = gaggT(x);
          expect_ref(res, r, kt);
          if (!::testing::Test::HasFatalFailure()) same_bits(res, &first);
          if (res) m0(res);
          if (::testing::Test::HasFatalFailure()) { if (first) m0(first); return; }
        }
        if (first) m0(first);
      }
}

TEST_F(Gagg, ChunkedFloatSumsRepeatAcrossThreadCounts) {
  for (uint64_t n : {262144ull, 1000000ull, 700001ull}) {
    Data d;
    uint64_t span = n == 262144 ? 32768 : n == 1000000 ? 10 : 3000;
    fill(d, n, (uint32_t)n, -7, span - 1, true);
    for (uint64_t i = 0; i < n; i += 1000) d.keys[i] = -7;  // one key of only NaN at the end
    d.keys[n - 1] = (int64_t)span - 8;  // a key only in the last chunk
    pF(d.vals[0])[n - 1] = nan(""), d.mask[n - 1] = 1;
    for (int agg : {AG_SUM, AG_AVG})
      for (int m = 0; m < 3; m++) {
        K first = 0;
        for (int t : {1, 2, 8, 64}) {
          threads(t);
          K mk = m == 1 ? ivec(T_BYTE, std::vector<int64_t>(d.mask.begin(), d.mask.end())) : m == 2 ? bmask(d.mask) : 0;
          K x = mk ? lst({ai(agg), ivec(T_SHORT, d.keys), mR(d.vals[0]), mk}) : lst({ai(agg), ivec(T_SHORT, d.keys), mR(d.vals[0])});
          K r = gaggT(x);
          expect_ref(r, reference(agg, d.keys, d.vals[0], m ? &d.mask : nullptr), T_SHORT);
          if (::testing::Test::HasFatalFailure()) return;
          if (!first) first = r;
          else {  // bit-identical for every T
            ASSERT_EQ(memcmp(pF(pK(r)[1]), pF(pK(first)[1]), 8 * nn(pK(r)[1])), 0);
            m0(r);
          }
        }
        K lastg = pK(first)[0];
        ASSERT_EQ(kat(pG(lastg), 1, nn(lastg) - 1), (int64_t)span - 8);  // present, from the last chunk
        m0(first);
      }
  }
}

// Below 262,144 rows too every thread count gives the reference sums.
TEST_F(Gagg, FloatSumsBelowTheChunkedThresholdAreSerial) {
  Data d;
  fill(d, 262143, 21, 0, 1000, true);
  Ref r = reference(AG_SUM, d.keys, d.vals[0], nullptr);
  for (int t : {1, 8}) {
    threads(t);
    expect_ref_free(gaggT(lst({ai(AG_SUM), ivec(T_INT, d.keys), mR(d.vals[0])})), r, T_INT);
  }
}

// Float sums whose bits would depend on the order of the additions: each group's is the exactly
// rounded sum of its non-null values, for groups of every length modulo 8, for a group of more
// than 2^20 values, through direct slots, hash codes and symbol codes, at every thread count
// (the same bits at each), with and without a mask.
TEST_F(Gagg, FloatSumsExactlyRounded) {
  const uint64_t n = (1u << 21) + 77;
  std::mt19937_64 r(99);
  std::vector<int64_t> dense(n), wide(n), sym(n), ids;
  for (int i = 0; i < 41; i++) ids.push_back(us(("pbs" + std::to_string(i)).c_str()));
  std::vector<double> f(n);
  std::vector<uint8_t> mask(n);
  for (uint64_t i = 0; i < n; i++) {
    uint64_t u = r();
    dense[i] = i % 3 ? 0 : 1 + (int64_t)(u % 40);  // key 0: two thirds of the rows
    wide[i] = dense[i] * 1000000007, sym[i] = ids[(size_t)dense[i]];
    f[i] = u % 23 == 0 ? nan("") : std::ldexp((double)(int64_t)(r() >> 11) - (double)(1ll << 52), (int)(u % 40) - 20);
    mask[i] = (uint8_t)(u % 5 != 0);
  }
  for (uint64_t len : {1ull, 7ull, 8ull, 9ull, 16ull, 17ull, 100ull, 70000ull}) {  // small tables: the one-pass lanes
    std::vector<int64_t> k(dense.begin(), dense.begin() + len), kw(wide.begin(), wide.begin() + len);
    K v = fvec(std::vector<double>(f.begin(), f.begin() + len));
    for (int agg : {AG_SUM, AG_AVG})
      for (int t : {1, 8}) {
        threads(t);
        SCOPED_TRACE("len " + std::to_string(len) + " agg " + std::to_string(agg) + " threads " + std::to_string(t));
        expect_ref_free(gaggT(lst({ai(agg), ivec(T_SHORT, k), mR(v)})), reference(agg, k, v, nullptr), T_SHORT);
        expect_ref_free(gaggT(lst({ai(agg), ivec(T_LONG, kw), mR(v)})), reference(agg, kw, v, nullptr), T_LONG);
      }
    m0(v);
  }
  K v = fvec(f);
  for (int agg : {AG_SUM, AG_AVG})
    for (int m = 0; m < 2; m++) {
      Ref rd = reference(agg, dense, v, m ? &mask : nullptr), rw = reference(agg, wide, v, m ? &mask : nullptr);
      Ref rs = reference(agg, sym, v, m ? &mask : nullptr);
      K first[3] = {};
      for (int t : {1, 2, 8}) {
        threads(t);
        SCOPED_TRACE("agg " + std::to_string(agg) + " mask " + std::to_string(m) + " threads " + std::to_string(t));
        K mk = m ? ivec(T_BYTE, std::vector<int64_t>(mask.begin(), mask.end())) : 0;
        K r3[3] = {gaggT(mk ? lst({ai(agg), ivec(T_INT, dense), mR(v), mR(mk)}) : lst({ai(agg), ivec(T_INT, dense), mR(v)})),
                   gaggT(mk ? lst({ai(agg), ivec(T_LONG, wide), mR(v), mR(mk)}) : lst({ai(agg), ivec(T_LONG, wide), mR(v)})),
                   gaggT(mk ? lst({ai(agg), ivec(T_SYM, sym), mR(v), mR(mk)}) : lst({ai(agg), ivec(T_SYM, sym), mR(v)}))};
        const Ref* want[3] = {&rd, &rw, &rs};
        int kts[3] = {T_INT, T_LONG, T_SYM};
        for (int q = 0; q < 3; q++) {
          expect_ref(r3[q], *want[q], kts[q]);
          same_bits(r3[q], &first[q]);
          if (r3[q]) m0(r3[q]);
        }
        if (mk) m0(mk);
        if (::testing::Test::HasFatalFailure()) { m0(v); for (K f : first) if (f) m0(f); return; }
      }
      for (K f : first) if (f) m0(f);
    }
  m0(v);
}

TEST_F(Gagg, SymbolKeys) {
  std::vector<int64_t> ids;
  for (int i = 0; i < 300; i++) ids.push_back(us(("sym" + std::to_string(i * 7919)).c_str()));
  for (int i = 0; i < 26; i++) { char c[2] = {(char)('a' + i), 0}; ids.push_back(us(c)); }
  Data d;
  fill(d, 70000, 3, 0, ids.size(), true);
  for (auto& k : d.keys) k = ids[(size_t)k];
  sweep(d, T_SYM, gaggT, {1, 8});
}

// Few distinct symbols taken by their ids on several threads: pooled and short packed names and
// the empty symbol, every aggregate as the reference at 2, 3 and 8 threads with the same bits;
// and names the rows' sample does not see, one a row between the sampled rows, more than a
// thread's table holds, which that path leaves to the others with the same answers.
TEST_F(Gagg, FewSymbolsByTheirIds) {
  std::vector<int64_t> ids;
  for (int i = 0; i < 40; i++) ids.push_back(us(("few" + std::to_string(i)).c_str()));
  ids.push_back(us("ab")), ids.push_back(0);
  Data d;
  fill(d, 100000, 5, 0, ids.size(), true);
  for (auto& k : d.keys) k = ids[(size_t)k];
  sweep(d, T_SYM, gaggT, {2, 3, 8});
  Data h;
  uint64_t n = 70000, st = n >> 12;
  fill(h, n, 6, 0, 8, true);
  for (uint64_t i = 0; i < n; i++) h.keys[i] = i % st ? us(("hid" + std::to_string(i)).c_str()) : ids[(size_t)h.keys[i]];
  K x = ivec(T_SYM, h.keys);
  EXPECT_FALSE(grp_many(x));
  m0(x);
  sweep(h, T_SYM, gaggT, {2, 3});
}

// Symbols of many distinct values (their ids found by the partitioned hash tables, not
// encoded), with a few short names among them, at one thread and several: every aggregate as
// the reference, every thread count the same bits.
TEST_F(Gagg, SymbolKeysOfManyDistinctValues) {
  std::vector<int64_t> ids;
  for (int i = 0; i < 150000; i++) ids.push_back(us(("many" + std::to_string(i * 7919)).c_str()));
  for (int i = 0; i < 26; i++) { char c[2] = {(char)('a' + i), 0}; ids.push_back(us(c)); }
  Data d;
  fill(d, 270000, 21, 0, ids.size(), true);
  for (auto& k : d.keys) k = ids[(size_t)k];
  K x = ivec(T_SYM, d.keys);
  EXPECT_TRUE(grp_many(x));
  m0(x);
  sweep(d, T_SYM, gaggT, {1, 3, 8});
}

// Symbol keys as their slots in the pool against the reference and against the keys taken by
// their hash (slots off), every aggregate over every value type with nulls and masks, at 1, 3
// and all threads: pooled names alone, with short packed names and the empty symbol among them,
// names interned apart from each other (a wide range of slots), one group, a few, 100,000 and
// one per row; and more short names than the slots take (the hash then). The slots themselves:
// equal for equal symbols only, below the span.
TEST_F(Gagg, SymbolKeysAsSlotsInThePool) {
  std::vector<int64_t> pooled, packed, apart, wide;
  for (int i = 0; i < 100000; i++) pooled.push_back(us(("slot" + std::to_string(i)).c_str()));
  for (int i = 0; i < 40000; i++) wide.push_back(us(("wide_" + std::to_string(i) + std::string(48, 'w')).c_str()));
  for (int i = 0; i < 5000; i++) {
    packed.push_back(us(std::to_string(1000 + i).c_str()));  // four bytes: packed
    apart.push_back(us(("apart_" + std::to_string(i) + std::string((size_t)(i % 7) * 9, 'x')).c_str()));
  }
  int all = par_cpu_count();
  struct Case { const char* what; uint64_t n, groups; int mix; } cases[] = {
      {"one group", 70000, 1, 0}, {"a few", 70000, 7, 1}, {"100,000 groups", 150000, 100000, 0},
      {"100,000 with short names", 150000, 100000, 1}, {"apart", 70000, 5000, 2}, {"one per row", 70000, 70000, 0},
      {"too many short names", 70000, 5000, 3}, {"a wide span of slots", 150000, 40000, 4}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Data d;
    fill(d, c.n, (uint32_t)c.groups, 0, c.groups, true);
    for (uint64_t i = 0; i < c.n; i++) {
      uint64_t g = c.groups == c.n ? i : (uint64_t)d.keys[i];
      int64_t& k = d.keys[i];
      k = c.mix == 2 ? apart[g] : c.mix == 3 ? packed[g] : c.mix == 4 ? wide[g] : pooled[g];
      if (c.mix == 1 && i % 11 == 0) k = i % 22 ? packed[g % 300] : 0;
    }
    K x = ivec(T_SYM, d.keys), codes = 0;
    uint64_t span = 0;
    int rc = sym_slots(x, 3, &codes, &span);
    ASSERT_EQ(rc, c.mix == 3 ? 1 : 0);
    if (!rc) {
      std::unordered_map<int64_t, int32_t> seen;
      std::unordered_map<int32_t, int64_t> back;
      for (uint64_t i = 0; i < c.n; i++) {
        int32_t q = pI(codes)[i];
        ASSERT_LT((uint64_t)q, span);
        auto a = seen.emplace(d.keys[i], q);
        auto b = back.emplace(q, d.keys[i]);
        ASSERT_EQ(a.first->second, q);
        ASSERT_EQ(b.first->second, d.keys[i]);
      }
      // renumbered densely: 0 .. distinct-1, in the slots' order
      K dc = ivec(T_INT, std::vector<int64_t>(pI(codes), pI(codes) + c.n));
      uint64_t ds = span;
      ASSERT_EQ(sym_dense(dc, 3, seen.size() + 1, &ds), 1);  // fewer than asked: untouched
      ASSERT_EQ(ds, span);
      ASSERT_EQ(memcmp(pI(dc), pI(codes), c.n * 4), 0);
      ASSERT_EQ(sym_dense(dc, 3, seen.size(), &ds), 0);
      ASSERT_EQ(ds, seen.size());
      std::map<int32_t, int32_t> to;
      for (uint64_t i = 0; i < c.n; i++) to.emplace(pI(codes)[i], pI(dc)[i]);
      int32_t want = 0;
      for (auto& e : to) ASSERT_EQ(e.second, want++);
      for (uint64_t i = 0; i < c.n; i++) ASSERT_EQ(pI(dc)[i], to[pI(codes)[i]]);
      if (c.mix == 4) { EXPECT_GE(span, 262144u); }
      m0(dc);
      m0(codes);
    }
    m0(x);
    sweep(d, T_SYM, gaggT, {1, 3, all});
    if (c.n < 100000) {  // the hash of the names: the same answers
      gagg_slots_off = 1;
      sweep(d, T_SYM, gaggT, {3});
      gagg_slots_off = 0;
    }
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// Several aggregates of several columns in one call (the builtin's form of a name vector and a
// list of columns) against each aggregate's reference: sums, counts, averages, minima and maxima
// of every value type with nulls, by byte, short, int, long and symbol keys of one group, a few,
// 100,000 and one per row, without a mask, with a byte and with a bool mask, at 1, 3 and all
// threads, float sums the same bits at each; floats of magnitudes far apart; and the columns
// whose float sums cannot be added exactly (an infinity, a value too small beside the largest)
// decline.
TEST_F(Gagg, SeveralAggregatesInOnePass) {
  static const char* names[] = {"sum", "sum", "sum", "sum", "sum", "count", "avg", "avg", "avg", "min", "max", "min", "max", "max", "sum", "last"};
  static const int col[] = {0, 1, 2, 3, 4, 0, 0, 1, 4, 0, 0, 1, 3, 4, 5, 1};
  const int k = 16;
  std::vector<int64_t> ids;
  for (int i = 0; i < 100000; i++) ids.push_back(us(("mp" + std::to_string(i)).c_str()));
  int all = par_cpu_count();
  struct Case { const char* what; uint64_t n, groups; int kt; } cases[] = {
      {"one group", 70000, 1, T_LONG}, {"a few bytes", 70000, 5, T_BYTE}, {"shorts", 70000, 3000, T_SHORT},
      {"100,000 ints", 300000, 100000, T_INT}, {"100,000 symbols", 300000, 100000, T_SYM},
      {"one per row", 70000, 70000, T_INT}, {"symbols one per row", 70000, 70000, T_SYM}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Data d;
    fill(d, c.n, (uint32_t)c.groups + 5, c.kt == T_BYTE ? -2 : 0, c.groups, true);
    if (c.groups == c.n) for (uint64_t i = 0; i < c.n; i++) d.keys[i] = (int64_t)i;
    if (c.kt == T_SYM) for (auto& key : d.keys) key = ids[(size_t)key];
    std::mt19937_64 r(c.n);
    std::vector<double> wide(c.n);
    for (auto& w : wide) w = r() % 17 == 0 ? nan("") : std::ldexp((double)(int64_t)(r() >> 11) - (double)(1ll << 52), (int)(r() % 40) - 20);
    K wv = fvec(wide);
    K v6[6] = {d.vals[0], d.vals[1], d.vals[2], d.vals[3], d.vals[4], wv};
    uint64_t span = c.kt == T_BYTE ? 5 : c.groups;
    if (c.kt == T_SYM) {
      K sv = ivec(T_SYM, d.keys), sc = 0;
      ASSERT_EQ(sym_slots(sv, 1, &sc, &span), 0);
      m0(sv), m0(sc);
    }
    std::vector<int> codes;
    for (int q = 0; q < k; q++) codes.push_back(gagg_code(asym(us(names[q]))));
    for (int m = 0; m < 3; m++) {
      SCOPED_TRACE("mask " + std::to_string(m));
      std::vector<Ref> refs;
      for (int q = 0; q < k; q++) refs.push_back(reference(codes[q], d.keys, v6[col[q]], m ? &d.mask : nullptr));
      K first[k] = {};
      for (int t : {1, 3, all}) {
        SCOPED_TRACE("threads " + std::to_string(t));
        threads(t);
        K nm = an(k, T_SYM), vl = an(k, T_LIST);
        for (int q = 0; q < k; q++) pI(nm)[q] = us(names[q]), pK(vl)[q] = mR(v6[col[q]]);
        K mk = m == 1 ? ivec(T_BYTE, std::vector<int64_t>(d.mask.begin(), d.mask.end())) : m == 2 ? bmask(d.mask) : 0;
        K res = gaggT(mk ? lst({nm, ivec(c.kt, d.keys), vl, mk}) : lst({nm, ivec(c.kt, d.keys), vl}));
        ASSERT_TRUE(res && tp(res) == T_LIST);
        // (fewer than two rows a slot: the one pass declines at every thread count and the call
        // gives each aggregate by itself, the same values)
        ASSERT_EQ(nn(res), 3u);
        for (int q = 0; q < k; q++) {
          SCOPED_TRACE(std::string(names[q]) + " of column " + std::to_string(col[q]));
          K one = lst({mR(pK(res)[0]), mR(pK(pK(res)[1])[q]), mR(pK(res)[2])});
          Ref rq = refs[q];
          if (codes[q] == AG_LAST) rq.rows = refs[5].rows;  // the groups' rows are their first ones
          expect_ref(one, rq, c.kt);
          same_bits(one, &first[q]);
          m0(one);
        }
        m0(res);
        if (::testing::Test::HasFatalFailure()) { for (K f : first) if (f) m0(f); m0(wv); return; }
      }
      for (K f : first) if (f) m0(f);
    }
    m0(wv);
  }
  // an infinity, or a value 2^60 below the largest with its last mantissa bit set, in a float
  // sum's column: declined
  for (double odd : {(double)INFINITY, std::ldexp(1.0 + 0x1p-52, -60)}) {
    SCOPED_TRACE(odd);
    std::vector<double> f(100000, 1.0);
    f[777] = odd;
    std::vector<int64_t> keys(100000);
    for (size_t i = 0; i < keys.size(); i++) keys[i] = (int64_t)(i % 10);
    K v = fvec(f), kv = ivec(T_INT, keys), j = ivec(T_LONG, keys);
    int aggs[2] = {AG_SUM, AG_SUM};
    K vals[2] = {j, v};
    threads(3);
    EXPECT_EQ(gagg_many(aggs, 2, kv, vals, nullptr), (K)0);
    aggs[1] = AG_COUNT;
    K ok = gagg_many(aggs, 2, kv, vals, nullptr);
    EXPECT_TRUE(ok);
    if (ok) m0(ok);
    m0(v), m0(kv), m0(j);
  }
}

// The symbols of the groups come back from the codes an encoder gives (codes made here).
TEST_F(Gagg, SymbolKeysThroughCodes) {
  std::vector<int64_t> ids;
  for (int i = 0; i < 500; i++) ids.push_back(us(("code" + std::to_string(i * 31)).c_str()));
  Data d;
  fill(d, 70000, 8, 0, ids.size(), true);
  std::vector<int64_t> code(d.keys.size()), dist;
  std::unordered_map<int64_t, int64_t> at;
  for (auto& k : d.keys) {
    k = ids[(size_t)k];
    auto it = at.find(k);
    if (it == at.end()) at[k] = (int64_t)dist.size(), dist.push_back(k);
  }
  for (size_t i = 0; i < d.keys.size(); i++) code[i] = at[d.keys[i]];
  for (int t : {1, 8}) {
    threads(t);
    for (int agg : {AG_SUM, AG_COUNT, AG_LAST})
      for (int m = 0; m < 2; m++) {
        Ref r = reference(agg, d.keys, d.vals[1], m ? &d.mask : nullptr);
        K x = m ? lst({ai(agg), ivec(T_SYM, d.keys), mR(d.vals[1]), bmask(d.mask)}) : lst({ai(agg), ivec(T_SYM, d.keys), mR(d.vals[1])});
        expect_ref_free(gagg_sym(x, ivec(T_SYM, dist), ivec(T_INT, code)), r, T_SYM);
        if (::testing::Test::HasFatalFailure()) return;
      }
  }
}

TEST_F(Gagg, ForcedAllocationFailuresFallBack) {
  struct { uint64_t n; uint64_t span; int t; } cases[] = {{5000, 300, 1}, {5000, 1ull << 40, 1}, {70000, 1000, 8}, {300000, 100, 8}};
  for (auto& c : cases)
    for (int agg : {AG_SUM, AG_MIN, AG_LAST})
      for (int v : {0, 1}) {
        Data d;
        fill(d, c.n, 77, 0, c.span, true);
        threads(c.t);
        Ref r = reference(agg, d.keys, d.vals[v], &d.mask);
        for (int64_t f = 1; f <= 24; f++) {
          SCOPED_TRACE("n " + std::to_string(c.n) + " fault " + std::to_string(f));
          gagg_fault = f;
          K x = lst({ai(agg), ivec(T_LONG, d.keys), mR(d.vals[v]), ivec(T_BYTE, std::vector<int64_t>(d.mask.begin(), d.mask.end()))});
          K res = gaggT(x);
          gagg_fault = 0;
          expect_ref(res, r, T_LONG);
          m0(res);
          if (::testing::Test::HasFatalFailure()) return;
        }
      }
  // the row loop's own first allocation declines
  gagg_fault = 1;
  K res = gaggC(lst({ai(AG_SUM), vJ({1, 2, 1}), vJ({1, 2, 3})}));
  gagg_fault = 0;
  ASSERT_EQ(tp(res), T_LIST);
  EXPECT_EQ(nn(res), 0u);
  m0(res);
}

TEST_F(Gagg, RowLimitDeclinesOnEveryPath) {
  gagg_rowmax = 4000;
  Data d;
  fill(d, 300000, 1, 0, 100, false);
  for (int t : {1, 8})
    for (uint64_t n : {4000ull, 70000ull, 300000ull})
      for (int agg : {AG_SUM, AG_COUNT}) {
        threads(t);
        std::vector<int64_t> k(d.keys.begin(), d.keys.begin() + (long)n);
        std::vector<double> f(pF(d.vals[0]), pF(d.vals[0]) + n);
        K res = gaggT(lst({ai(agg), ivec(T_INT, k), fvec(f)}));
        ASSERT_EQ(tp(res), T_LIST);
        EXPECT_EQ(nn(res), 0u) << n;
        m0(res);
      }
}

TEST_F(Gagg, WeightedProducts) {
  std::mt19937_64 r(4);
  for (uint64_t n : {0ull, 5ull, 2049ull, 100000ull})
    for (int t : {T_FLOAT, T_BYTE, T_SHORT, T_INT, T_LONG})
      for (int th : {1, 8}) {
        threads(th);
        std::vector<double> f(n);
        std::vector<int64_t> o(n);
        for (uint64_t i = 0; i < n; i++) f[i] = (double)(int64_t)(r() % 1000) / 3, o[i] = (int8_t)r();
        bool nan_at = n > 3 && t != T_BYTE && t != T_SHORT && t != T_INT;
        K ov;
        if (t == T_FLOAT) {
          std::vector<double> of(o.begin(), o.end());
          if (nan_at) of[n / 2] = nan("");
          ov = fvec(of);
        } else {
          if (nan_at) o[n / 2] = NJ;
          ov = ivec(t, o);
        }
        for (int swap = 0; swap < 2; swap++) {
          K x = swap ? lst({mR(ov), fvec(f)}) : lst({fvec(f), mR(ov)});
          K res = wmulT(x);
          ASSERT_EQ(tp(res), T_LIST);
          ASSERT_EQ(nn(res), 2u);
          K p = pK(res)[0];
          ASSERT_EQ(nn(p), n);
          for (uint64_t i = 0; i < n; i++) {
            double w = t == T_FLOAT ? pF(ov)[i] : o[i] == NJ ? nan("") : (double)o[i];
            double e = f[i] * w;
            if (e != e) ASSERT_TRUE(pF(p)[i] != pF(p)[i]);
            else ASSERT_EQ(fb(pF(p)[i]), fb(e)) << i;
          }
          EXPECT_EQ(pK(res)[1], ai(nan_at ? 1 : 0));
          m0(res);
        }
        m0(ov);
      }
}

// The median by key against sorting each group's non-null values (the library word's
// formula), float and long values with NaN and 0N, with and without byte and bool masks, keys
// of several types (symbols too), small groups and groups of 100,000 rows with many repeated
// values, the encoded keys on and off, at 1, 2, 3 and many threads; "med" has no number.
// The aggregates of each group's values laid out together, by every path that lays them out
// (a direct table, the encoder's codes or finding each key, symbols), against each group's
// non-null values in row order reduced by want, bit for bit: over floats (NaN, -0.0) and longs
// (0N), with no mask, a byte and a bool mask, at the thread counts ths
using Sizes = std::vector<std::pair<uint64_t, uint64_t>>;
static void laid_by_key(const char* agg, double (*want1)(std::vector<double>&), std::initializer_list<int> ths,
                        std::initializer_list<int> kts, std::initializer_list<int> masks,
                        Sizes sizes = {{7, 3}, {5000, 700}, {300000, 700}, {300000, 3}}) {
  uint64_t most = 0;
  for (auto& z : sizes) most = z.second > most ? z.second : most;
  std::vector<int64_t> ids;
  for (uint64_t i = 0; i < most; i++) ids.push_back(us(("m" + std::to_string(i * 7919)).c_str()));
  for (auto [n, span] : sizes) {
    Data d;
    fill(d, n, (uint32_t)(n + span) + 5, -20, span, true);
    for (int v : {0, 1})
      for (int m : masks) {
        std::unordered_map<int64_t, size_t> at;
        std::vector<int64_t> keys;
        std::vector<int32_t> rows;
        std::vector<std::vector<double>> vals;
        for (uint64_t i = 0; i < n; i++) {
          if (m && !d.mask[i]) continue;
          auto it = at.find(d.keys[i]);
          size_t g = it == at.end() ? (at[d.keys[i]] = keys.size()) : it->second;
          if (g == keys.size()) keys.push_back(d.keys[i]), rows.push_back((int32_t)i), vals.emplace_back();
          double x = v ? (double)pJ(d.vals[1])[i] : pF(d.vals[0])[i];
          if (v ? pJ(d.vals[1])[i] != NJ : x == x) vals[g].push_back(x);
        }
        std::vector<double> want(keys.size());
        for (size_t g = 0; g < keys.size(); g++) want[g] = vals[g].empty() ? nan("") : want1(vals[g]);
        for (int t : ths)
          for (int off : {0, 1}) {
          SCOPED_TRACE(std::string(agg) + " n " + std::to_string(n) + " span " + std::to_string(span) + " vals " +
                       std::to_string(v) + " mask " + std::to_string(m) + " T " + std::to_string(t) + " off " +
                       std::to_string(off));
          threads(t);
          gagg_med_codes_off = (uint8_t)off;
          for (int kt : kts) {
            std::vector<int64_t> kv = d.keys;
            if (kt == T_SYM) for (auto& k : kv) k = ids[(size_t)(k + 20)];
            K mk = m == 1 ? ivec(T_BYTE, std::vector<int64_t>(d.mask.begin(), d.mask.end())) : m == 2 ? bmask(d.mask) : 0;
            K x = mk ? lst({sy(agg), ivec(kt, kv), mR(d.vals[v]), mk}) : lst({sy(agg), ivec(kt, kv), mR(d.vals[v])});
            K r = gaggT(x);
            ASSERT_TRUE(r && tp(r) == T_LIST && nn(r) == 3);
            ASSERT_EQ(nn(pK(r)[0]), keys.size());
            ASSERT_EQ(tp(pK(r)[1]), T_FLOAT);
            for (size_t g = 0; g < keys.size(); g++) {
              ASSERT_EQ(kat(pG(pK(r)[0]), wcode(kt), g), kt == T_SYM ? ids[(size_t)(keys[g] + 20)] : keys[g]);
              ASSERT_EQ(pI(pK(r)[2])[g], rows[g]);
              double got = pF(pK(r)[1])[g];
              if (vals[g].empty()) ASSERT_TRUE(std::isnan(got)) << g;
              else ASSERT_EQ(fb(got), fb(want[g])) << g;
            }
            m0(r);
          }
        }
      }
  }
}

TEST_F(Gagg, MedianByKeyAgainstSortedGroups) {
  laid_by_key("med", [](std::vector<double>& s) {
    std::sort(s.begin(), s.end());
    return 0.5 * ((0.0 + s[(s.size() - 1) / 2]) + s[s.size() / 2]);
  }, {1, 2, 3, 64}, {T_INT, T_LONG, T_SYM}, {0, 1, 2});
  // a number never names it; other value types decline
  K r = gaggT(lst({ai(7), vJ({1, 2, 1}), vJ({1, 2, 3})}));
  EXPECT_EQ(tp(r), T_LIST);
  EXPECT_EQ(nn(r), 0u);
  m0(r);
  r = gaggT(lst({sy("med"), vJ({1, 2, 1}), ivec(T_INT, {1, 2, 3})}));
  EXPECT_EQ(nn(r), 0u);
  m0(r);
}

// The variances and deviations as their words compute them over a group's values: the mean
// (exact sum over the count), then the exact sum of the rounded squares about it (NaN when one
// is), over n or n - 1
static double moments(std::vector<double>& s, bool sample, bool root) {
  double mu = xsum(s.data(), s.size()) / (double)s.size();
  std::vector<double> q;
  bool nan = false;
  for (double x : s) q.push_back((x - mu) * (x - mu)), nan |= std::isnan(q.back());
  double r = (nan ? NAN : xsum(q.data(), q.size())) / (double)(sample ? s.size() - 1 : s.size());
  return root ? sqrt(r) : r;
}
TEST_F(Gagg, VariancesByKeyAsTheirWords) {
  laid_by_key("var", [](std::vector<double>& s) { return moments(s, false, false); }, {1, 3}, {T_LONG, T_SYM}, {0, 2});
  laid_by_key("dev", [](std::vector<double>& s) { return moments(s, false, true); }, {3}, {T_INT}, {1});
  laid_by_key("svar", [](std::vector<double>& s) { return moments(s, true, false); }, {1, 3}, {T_INT, T_SYM}, {0, 1});
  laid_by_key("sdev", [](std::vector<double>& s) { return moments(s, true, true); }, {64}, {T_LONG}, {2});
  // very many keys (groups of a row or two) through the engines of sums: the laying out keeps
  // fewer counts
  gagg_lay_cells = 65536;
  laid_by_key("svar", [](std::vector<double>& s) { return moments(s, true, false); }, {1, 3}, {T_LONG, T_SYM}, {0, 2},
              {{300000, 200000}});
  laid_by_key("dev", [](std::vector<double>& s) { return moments(s, false, true); }, {4}, {T_INT}, {1},
              {{300000, 100000}});
}

// Weighted sums and averages by key against each group's pairs without a null in row order:
// the exact sum of their rounded products (NaN ones left out), over the exact sum of their
// weights, a NaN of which is the null 0n, and never -0.0; float weights and values (NaN, -0.0), int weights of floats, float weights of longs
// (0N), with and without masks, on the paths of the float sums; weights past 2^53 of float
// values decline (their integer sum would round otherwise)
TEST_F(Gagg, WeightedByKeyAsTheirWords) {
  for (auto [n, span] : std::vector<std::pair<uint64_t, uint64_t>>{{9, 4}, {5000, 700}, {300000, 700}, {300000, 5}}) {
    Data d;
    fill(d, n, (uint32_t)(n * 3 + span), -20, span, true);
    for (auto [agg, wi, vi] : std::vector<std::tuple<const char*, int, int>>{
             {"wsum", 0, 0}, {"wavg", 0, 0}, {"wavg", 2, 0}, {"wavg", 0, 1}, {"wavg", 4, 3}})
      for (int m : {0, 2}) {
        K w = d.vals[wi], v = d.vals[vi];
        std::unordered_map<int64_t, size_t> at;
        std::vector<int32_t> rows;
        std::vector<std::vector<double>> ps, ws;
        auto f = [](K x, uint64_t i) {
          return tp(x) == T_FLOAT ? pF(x)[i] : tp(x) == T_LONG && pJ(x)[i] == NJ ? NAN : (double)kat(pG(x), wcode(tp(x)), i);
        };
        for (uint64_t i = 0; i < n; i++) {
          if (m && !d.mask[i]) continue;
          auto it = at.find(d.keys[i]);
          size_t g = it == at.end() ? (at[d.keys[i]] = rows.size()) : it->second;
          if (g == rows.size()) rows.push_back((int32_t)i), ps.emplace_back(), ws.emplace_back();
          double a = f(w, i), b = f(v, i);
          if (a != a || b != b) continue;
          if (a * b == a * b) ps[g].push_back(a * b);
          ws[g].push_back(a);
        }
        for (int t : {1, 3}) {
          SCOPED_TRACE(std::string(agg) + " n " + std::to_string(n) + " w " + std::to_string(wi) + " v " +
                       std::to_string(vi) + " mask " + std::to_string(m) + " T " + std::to_string(t));
          threads(t);
          K wv = lst({mR(w), mR(v)});
          K x = m ? lst({sy(agg), ivec(T_LONG, d.keys), wv, bmask(d.mask)}) : lst({sy(agg), ivec(T_LONG, d.keys), wv});
          K r = gaggT(x);
          ASSERT_TRUE(r && tp(r) == T_LIST && nn(r) == 3);
          ASSERT_EQ(nn(pK(r)[0]), rows.size());
          for (size_t g = 0; g < rows.size(); g++) {
            ASSERT_EQ(pI(pK(r)[2])[g], rows[g]);
            // (a zero over negative weights is 0.0, never -0.0)
            double s = xsum(ps[g].data(), ps[g].size()), want = agg[1] == 's' ? s : s / xsum(ws[g].data(), ws[g].size()) + 0.0;
            if (want != want) want = nanf64();  // no pairs, or cancelling ones: the null 0n
            ASSERT_EQ(fb(pF(pK(r)[1])[g]), fb(want)) << g;
          }
          m0(r);
        }
      }
  }
  std::vector<int64_t> big = {1, 1ll << 54, 3};
  K r = gaggT(lst({sy("wavg"), vJ({1, 2, 1}), lst({ivec(T_LONG, big), vF({1.0, 2.0, 3.0})})}));
  EXPECT_EQ(tp(r), T_LIST);
  EXPECT_EQ(nn(r), 0u);
  m0(r);
}

// The range of int and long keys with the null set apart (one pass over lanes and a scalar
// tail, slices on several threads): the lowest and highest of the others and the null's slot,
// against a plain loop; nulls among the values, only in the tail, everywhere, none; 0W as a value.
TEST_F(Gagg, KeyRangeSetsTheNullApart) {
  std::mt19937_64 rng(9);
  for (int kt : {(int)T_INT, (int)T_LONG})
    for (uint64_t n : {1ull, 7ull, 4099ull, 2500001ull})
      for (int kind = 0; kind < 4; kind++) {  // 0 no null, 1 some, 2 only the last key, 3 all
        int64_t L = kt == T_INT ? INT32_MIN : NJ, H = kt == T_INT ? INT32_MAX : INT64_MAX;
        std::vector<int64_t> k(n);
        for (uint64_t i = 0; i < n; i++) {
          k[i] = (int64_t)(rng() % 1000) - 300;
          if (kind == 1 && rng() % 5 == 0) k[i] = L;
          if (kind == 3) k[i] = L;
        }
        if (kind == 2) k[n - 1] = L;
        if (kind == 1 && n > 3) k[n / 2] = H;
        int64_t lo = WJ, hi = NJ;
        bool nul = false, oth = false;
        for (int64_t v : k)
          if (v == L) nul = true;
          else oth = true, lo = std::min(lo, v), hi = std::max(hi, v);
        if (!oth) lo = 0, hi = -1;
        K x = ivec(kt, k);
        for (int t : {1, 3}) {
          threads(t);
          int64_t mn, mx;
          uint64_t top;
          gmmN(pG(x), wcode(kt), n, par_thread_count(n), &mn, &mx, &top);
          EXPECT_EQ(mn, lo) << kt << " " << n << " " << kind << " " << t;
          EXPECT_EQ(mx, hi) << kt << " " << n << " " << kind << " " << t;
          EXPECT_EQ(top, nul ? (uint64_t)hi - (uint64_t)lo + 1 : NOTOP) << kt << " " << n << " " << kind << " " << t;
        }
        m0(x);
      }
}

// Co-moments by key (gagg_cvm) against the co-moment builtin over each group's values in row
// order (the word's kernel): keys of every width, narrow and wide long keys and symbols (slots
// and the encoder); 1, 7, 10,000 groups and one per row; bytes, shorts and ints (their smallest
// values among them), longs with nulls, longs that the pairs store narrower (with nulls and
// without, at each width's bound), floats with NaN, -0.0 and an infinity; with and without a
// mask; pairs of bytes and of shorts of one width, whose means come from the gathered pairs. The
// keys, the first rows and the four sums to the bit, at every thread count.
TEST_F(Gagg, CoMomentsByKeyAreTheBuiltinsBytes) {
  struct Cv { std::vector<int64_t> keys; std::vector<int32_t> rows; std::vector<double> s[4]; };
  // each group's values of x and y (their types kept) through the builtin
  auto reference = [&](const std::vector<int64_t>& k, K x, K y, const std::vector<uint8_t>* mask) {
    Cv r;
    std::unordered_map<int64_t, size_t> at;
    std::vector<std::vector<int64_t>> rows;
    for (size_t i = 0; i < k.size(); i++) {
      if (mask && !(*mask)[i]) continue;
      auto it = at.find(k[i]);
      size_t g = it == at.end() ? (at[k[i]] = r.keys.size(), r.keys.push_back(k[i]), r.rows.push_back((int32_t)i), rows.emplace_back(), r.keys.size() - 1) : it->second;
      rows[g].push_back((int64_t)i);
    }
    for (auto& rs : rows) {
      K ix = ivec(T_LONG, rs);
      K o = cvmC(lst({i1(x, mR(ix)), i1(y, mR(ix))}));
      m0(ix);
      EXPECT_TRUE(o && tp(o) == T_FLOAT && nn(o) == 4);
      for (int c = 0; c < 4; c++) r.s[c].push_back(o ? pF(o)[c] : 0);
      if (o) m0(o);
    }
    return r;
  };
  std::vector<int64_t> ids;
  for (int i = 0; i < 10000; i++) ids.push_back(us(("cv" + std::to_string(i)).c_str()));
  std::mt19937_64 rng(56);
  int cores = par_cpu_count() > 3 ? par_cpu_count() : 4;
  for (uint64_t n : {100ull, 300001ull})
    for (uint64_t G : {1ull, 7ull, 10000ull, 0ull}) {  // 0: one group per row
      uint64_t span = G ? G : n;
      std::vector<int64_t> g(n);
      for (uint64_t i = 0; i < n; i++) g[i] = G ? (int64_t)(rng() % span) : (int64_t)i;
      std::vector<uint8_t> mask(n);
      for (auto& m : mask) m = rng() % 4 != 0;
      std::vector<double> f(n);
      std::vector<int64_t> j(n), i32(n), i16(n), i8(n), l8(n), l8b(n), l16(n), l32(n);
      for (uint64_t i = 0; i < n; i++) {
        f[i] = rng() % 13 == 0 ? nan("") : rng() % 17 == 0 ? -0.0 : (double)(int64_t)(rng() % 2000001 - 1000000) / 64;
        j[i] = rng() % 11 == 0 ? NJ : (int64_t)(rng() % 2000000000001) - 1000000000000;
        // the smallest ints, shorts and bytes too, which are no nulls
        i32[i] = rng() % 9 == 0 ? INT32_MIN : (int64_t)(rng() % 200001) - 100000;
        i16[i] = rng() % 7 == 0 ? INT16_MIN : (int64_t)(rng() % 31) - 15;
        i8[i] = (int64_t)(int8_t)rng();
        // longs that pairs store narrower: with nulls in a byte (-64..63) and, past it, in
        // shorts (-128..127); without nulls in shorts; with nulls in ints
        l8[i] = rng() % 5 == 0 ? NJ : (int64_t)(rng() % 128) - 64;
        l8b[i] = rng() % 5 == 0 ? NJ : (int64_t)(int8_t)rng();
        l16[i] = (int64_t)(int16_t)rng();
        l32[i] = rng() % 5 == 0 ? NJ : (int64_t)(rng() % 2000000000) - 1000000000;
      }
      if (G == 7) f[n / 2] = INFINITY;  // its group's sums NaN
      K fv = fvec(f), jv = ivec(T_LONG, j), iv = ivec(T_INT, i32), hv = ivec(T_SHORT, i16), bv = ivec(T_BYTE, i8);
      K l8v = ivec(T_LONG, l8), l8bv = ivec(T_LONG, l8b), l16v = ivec(T_LONG, l16), l32v = ivec(T_LONG, l32);
      std::pair<K, K> vals[] = {{iv, hv}, {jv, fv}, {fv, jv}, {bv, fv}, {fv, fv}, {hv, bv}, {jv, iv},
                                {l8v, l8v}, {l8v, l8bv}, {l16v, l16v}, {l16v, l8v}, {l32v, l8v}, {jv, l8v},
                                {bv, bv}, {hv, hv}};
      for (int kt : {(int)T_BYTE, (int)T_SHORT, (int)T_INT, (int)T_LONG, -(int)T_LONG, (int)T_SYM}) {
        if ((kt == T_BYTE && span > 100) || (kt == T_SHORT && span > 30000) || (kt == T_SYM && span > ids.size())) continue;
        std::vector<int64_t> k(n);  // byte keys from -50; wide longs through the encoder
        for (uint64_t i = 0; i < n; i++)
          k[i] = kt == T_SYM ? ids[(size_t)g[i]] : kt == -T_LONG ? g[i] * 1000000007 - 3 : kt == T_BYTE ? g[i] - 50 : g[i] * 3 - 7;
        int t0 = kt < 0 ? -kt : kt;
        K keys = ivec(t0, k);
        for (auto& v : vals)
          for (int m = 0; m < 2; m++) {
            // the narrowed longs and pairs of one width over one kind of keys (the put is the
            // same for all)
            if (&v - vals >= 7 && kt != T_INT) continue;
            Cv ref = reference(k, v.first, v.second, m ? &mask : nullptr);
            K mk = m ? ivec(T_BYTE, std::vector<int64_t>(mask.begin(), mask.end())) : 0;
            K first = 0;
            for (int t : {1, 3, cores}) {
              threads(t);
              K r = gagg_cvm(keys, v.first, v.second, mk ? pG(mk) : nullptr);
              ASSERT_TRUE(r) << n << " " << G << " " << kt;
              K ks = pK(r)[0], s = pK(r)[1], rows = pK(r)[2];
              ASSERT_EQ(tp(ks), t0);
              ASSERT_EQ(nn(ks), ref.keys.size());
              for (uint64_t q = 0; q < nn(ks); q++) {
                ASSERT_EQ(kat(pG(ks), wcode(t0), q), ref.keys[q]) << q;
                ASSERT_EQ(pI(rows)[q], ref.rows[q]) << q;
                for (int c = 0; c < 4; c++)
                  ASSERT_EQ(fb(pF(pK(s)[c])[q]), fb(ref.s[c][q]))
                      << n << " " << G << " " << kt << " " << q << " " << c << " " << pF(pK(s)[c])[q] << " " << ref.s[c][q];
              }
              if (!first) first = r;
              else {
                for (int c = 0; c < 4; c++) ASSERT_EQ(memcmp(pF(pK(s)[c]), pF(pK(pK(first)[1])[c]), 8 * nn(ks)), 0) << t;
                m0(r);
              }
            }
            m0(first);
            if (mk) m0(mk);
          }
        m0(keys);
      }
      m0(fv), m0(jv), m0(iv), m0(hv), m0(bv), m0(l8v), m0(l8bv), m0(l16v), m0(l32v);
    }
}

// Every engine takes its aggregates from the table and declines what it refuses there: the
// block engine a median (it once ran the count kernel), the group arrays' result a median (it
// once gave each group's first value), the hash partitions an average without its values (the
// fold once read through a null pointer); and the builtin, on every path, an aggregate of the
// table that no serial engine takes.
TEST_F(Gagg, EnginesDeclineWhatTheTableRefuses) {
  const uint64_t n = 300000;
  std::vector<int64_t> k(n);
  std::vector<double> f(n);
  for (uint64_t i = 0; i < n; i++) k[i] = (int64_t)((i * 7919) % 1000) * 1000003, f[i] = (double)(i % 97) * 0.5;
  K keys = ivec(T_LONG, k), vals = fvec(f);
  AggGroups G;
  EXPECT_EQ(gaggS(AG_MED, pG(keys), 3, pG(vals), 3, 1, nullptr, n, &G), -1);
  ASSERT_EQ(gaggS(AG_COUNT, pG(keys), 3, nullptr, 0, 0, nullptr, n, &G), 0);
  K r = gares(AG_MED, vals, T_LONG, 3, 1, &G);
  ASSERT_TRUE(r);
  EXPECT_EQ(tp(r), T_LIST);
  EXPECT_EQ(nn(r), 0u);
  m0(r);
  ag_free(&G);
  // dense keys over a wide span: the partitions by range, which fold each row's value
  std::vector<int64_t> kd(n);
  for (uint64_t i = 0; i < n; i++) kd[i] = (int64_t)((i * 7919) % 250000);
  K dk = ivec(T_LONG, kd);
  EXPECT_EQ(gagg_hash(AG_AVG, pG(dk), 3, nullptr, 3, 1, nullptr, n, 4, 0, 249999, &G), -1);
  EXPECT_EQ(gagg_hash(AG_MED, pG(dk), 3, pG(vals), 3, 1, nullptr, n, 4, 0, 249999, &G), -1);
  m0(dk);
  for (const char* a : {"wsum", "cor"})
    for (int t : {1, 4}) {
      threads(t);
      K d = gaggT(lst({asym(us(a)), mR(keys), mR(vals)}));
      ASSERT_TRUE(d) << a;
      EXPECT_EQ(tp(d), T_LIST) << a;
      EXPECT_EQ(nn(d), 0u) << a << " " << t;
      m0(d);
    }
  m0(keys), m0(vals);
}
