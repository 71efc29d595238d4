// gagg_fsum.cpp: float sums and averages of one or several value columns by keys of a narrow
// range (at most 32,768 slots), exactly, in one pass over the rows on every thread. The rows
// are cut into chunks of at most 2^19 rows; in each chunk a column's values (integers as
// floats) are below 2^33 u in magnitude for a unit u from the chunk's largest exponent, so
// each value x splits exactly into a multiple h of u, a multiple g of u 2^-34 and a rest; a
// slot's h (and its g) add up exactly in floats over the chunk, and the rare rests are kept
// aside (too many of them decline the whole to the laid-out values). The chunks' two sums of a
// slot and its rests then go into one exact sum, rounded once: the exactly rounded sum of the
// group's values, as everywhere. Symbol keys go through their codes.
#include "group/gagg.h"
#include "arith/cast.h"
#include "language/nyi.h"
#include "language/apply.h"
#include "runtime/par.h"
#include "runtime/xsum.h"
#include "arith/simd.h"
#include <math.h>
#include <algorithm>
#include <limits>
#include <vector>
#include <string.h>
#include <type_traits>

enum : uint64_t { FS_SPAN = 32768, FS_CELLS = 1u << 21, FS_BLK = 4096, FS_COLS = 16 };

struct FsumJob {
  const void* keys;        // key data, or the symbols' codes
  int32_t kw;
  int64_t min;
  uint64_t top;  // the null key's slot (NOTOP: none)
  uint64_t span, n, rows, chunks;
  const uint8_t* mask;
  int32_t k;
  const void* vals[FS_COLS];
  int32_t vw[FS_COLS];     // 0..3 integer widths, 4 float
  // per chunk (each 8-byte aligned): per column span sums of h and span sums of g, then span
  // selected-row counts, span first rows and per column span counts of non-null values
  uint8_t* tab;
  uint8_t bad;             // a chunk the splits cannot take (an infinity, magnitudes at the ends)
  // what values leave past the two levels (rare: values far below their chunk's largest), per
  // worker: (column << 32 | slot, rest), added to the slot's exact sum at the merge
  std::vector<std::pair<uint64_t, double>>* rest;
  uint64_t stride;         // bytes of a chunk's tables
  uint64_t next;
  // the merge: per slot, rows, first row, per column sum and count
  uint64_t* mrows;
  int32_t* mfirst;
  double* msum;
  uint64_t* mcnt;
};

static inline double* ch_sum(const FsumJob* j, uint64_t c, int q) {
  return (double*)(j->tab + c * j->stride) + 2 * (uint64_t)q * j->span;
}
static inline uint32_t* ch_rows(const FsumJob* j, uint64_t c) {
  return (uint32_t*)(j->tab + c * j->stride + 16 * (uint64_t)j->k * j->span);
}
static inline int32_t* ch_first(const FsumJob* j, uint64_t c) { return (int32_t*)ch_rows(j, c) + j->span; }
static inline uint32_t* ch_cnt(const FsumJob* j, uint64_t c, int q) {
  return ch_rows(j, c) + 2 * j->span + (uint64_t)q * j->span;
}

// the values of one column into the block's slots, split at the chunk's unit: s the sums of h,
// s + span those of g, what a value leaves past them into rl; NaN and 0N skipped (shorter
// integers have no null). Integers below 2^33 (unit 0 or less) need no split: a chunk's sums of
// them stay below 2^52, so they are exact as they are added.
// With a few slots (FEW_SPAN at most) each of four rows in turn adds into a copy of its own on
// the stack: four chains of additions instead of one through the same few slots (exact sums
// come out the same in any order). There a skipped value adds 0 and is not counted, without a
// branch, which missing values would mispredict; the sums never hold -0.0, so adding 0 changes
// none. Over more slots the loads and stores of the slots bound the loop, and a branch costs
// less than the masks.
enum : uint64_t { FEW_SPAN = 4 };
// d when k, else 0.0, by a mask of its bits
static inline double fs_keep(double d, bool k) {
  uint64_t b;
  memcpy(&b, &d, 8);
  b &= -(uint64_t)k;
  memcpy(&d, &b, 8);
  return d;
}
// mag: the or of the longs' x ^ (x >> 63), which tells whether the chunk's unit was 0
template <class VT> static void fs_plain(const VT* v, uint64_t start, uint32_t m, const int32_t* rb, const uint32_t* gb,
                                         double* s, uint32_t* c, uint64_t span, uint64_t* mag) {
  uint64_t o = 0;
  if (span > FEW_SPAN) {
    for (uint32_t e = 0; e < m; e++) {
      VT x = v[rb ? (uint64_t)rb[e] : start + e];
      if constexpr (sizeof(VT) == 8) {
        if (x == std::numeric_limits<VT>::min()) continue;
        o |= (uint64_t)(x ^ (x >> 63));
      }
      uint32_t g = gb[e];
      s[g] += (double)x, c[g]++;
    }
  } else {
    double a[4][FEW_SPAN] = {};
    uint32_t n[4][FEW_SPAN] = {};
    for (uint32_t e = 0; e < m; e++) {
      VT x = v[rb ? (uint64_t)rb[e] : start + e];
      bool k = sizeof(VT) < 8 || x != std::numeric_limits<VT>::min();
      if constexpr (sizeof(VT) == 8) o |= k ? (uint64_t)(x ^ (x >> 63)) : 0;
      a[e & 3][gb[e]] += fs_keep((double)x, k), n[e & 3][gb[e]] += k;
    }
    for (uint64_t g = 0; g < span; g++)
      s[g] += (a[0][g] + a[1][g]) + (a[2][g] + a[3][g]), c[g] += n[0][g] + n[1][g] + n[2][g] + n[3][g];
  }
  *mag |= o;
}
template <class VT> static void fs_add(const VT* v, uint64_t start, uint32_t m, const int32_t* rb, const uint32_t* gb,
                                       double* s, uint64_t span, uint32_t* c, double C1, double C2,
                                       std::vector<std::pair<uint64_t, double>>* rl, uint64_t col, uint64_t* mag) {
  if constexpr (!std::is_floating_point_v<VT>)
    if (C1 <= 0x1.8p52) return fs_plain(v, start, m, rb, gb, s, c, span, mag);
  double* s2 = s + span;
  auto skip = [](VT x) {
    if constexpr (std::is_floating_point_v<VT>) return x != x;
    else if constexpr (sizeof(VT) == 8) return x == std::numeric_limits<VT>::min();
    else return false;
  };
  // the rests are only marked here, which keeps the loop free of branches on them; a block
  // that has one is read again for them
  uint64_t any = 0;
  auto one = [&](uint32_t e, double* sh, double* sg, uint32_t* cn) {
    VT x = v[rb ? (uint64_t)rb[e] : start + e];
    bool k = !skip(x);
    uint32_t g = gb[e];
    double d = fs_keep((double)x, k), h = (d + C1) - C1, r = d - h, q = (r + C2) - C2;
    sh[g] += h, sg[g] += q, cn[g] += k;
    double w = r - q;
    uint64_t b;
    memcpy(&b, &w, 8);
    any |= b << 1;
  };
  if (span <= FEW_SPAN) {  // copies of the few slots, as fs_plain keeps them
    double a[4][FEW_SPAN] = {}, a2[4][FEW_SPAN] = {};
    uint32_t n[4][FEW_SPAN] = {};
    for (uint32_t e = 0; e < m; e++) one(e, a[e & 3], a2[e & 3], n[e & 3]);
    for (uint64_t g = 0; g < span; g++) {
      s[g] += (a[0][g] + a[1][g]) + (a[2][g] + a[3][g]), s2[g] += (a2[0][g] + a2[1][g]) + (a2[2][g] + a2[3][g]);
      c[g] += n[0][g] + n[1][g] + n[2][g] + n[3][g];
    }
  } else
    for (uint32_t e = 0; e < m; e++) {  // (as fs_plain: over many slots a branch on the null)
      VT x = v[rb ? (uint64_t)rb[e] : start + e];
      if (skip(x)) continue;
      uint32_t g = gb[e];
      double d = (double)x, h = (d + C1) - C1, r = d - h, q = (r + C2) - C2;
      s[g] += h, s2[g] += q, c[g]++;
      double w = r - q;
      uint64_t b;
      memcpy(&b, &w, 8);
      any |= b << 1;
    }
  if (__builtin_expect(any != 0, 0))
    for (uint32_t e = 0; e < m; e++) {
      VT x = v[rb ? (uint64_t)rb[e] : start + e];
      if (skip(x)) continue;
      double d = (double)x, h = (d + C1) - C1, r = d - h, w = r - ((r + C2) - C2);
      if (w != 0) rl->push_back({col << 32 | gb[e], w});
    }
}
// the unit's exponent of a column over rows [lo, hi): the largest magnitude below 2^(ue + 33);
// INT32_MIN when the column holds an infinity or magnitudes near the ends of the range
template <class VT> static int32_t fs_unit(const VT* v, uint64_t lo, uint64_t hi) {
  int e;
  if constexpr (std::is_same_v<VT, double>) e = xs_topexp(v + lo, hi - lo);
  else {
    // longs: the bits of the largest magnitude from an or of x ^ (x >> 63) (|x|, less one
    // when negative), 0N left out as the sums leave it. Every |x| is then at most 2^b, as is
    // its float, so the exponent of 2^b bounds them (the unit one higher than the exact one at
    // most: the sums stay exact)
    uint64_t o = 0;
    for (uint64_t i = lo; i < hi; i++) {
      int64_t x = v[i];
      o |= x == NJ ? 0 : (uint64_t)(x ^ (x >> 63));
    }
    e = o ? 1023 + 64 - __builtin_clzll(o) : -1;
  }
  if (e < 0) return 0;
  if (e == 0x7ff || e < 80 || e > 1990) return INT32_MIN;
  return e - 1023 + 1 - 33;
}

// column q of chunk c over a block's m selected rows
static inline void fs_col(FsumJob* j, uint64_t c, int q, uint64_t start, uint32_t m, const int32_t* r, const uint32_t* gb,
                          double C1, double C2, std::vector<std::pair<uint64_t, double>>* rl, uint64_t* mag) {
  double* s = ch_sum(j, c, q);
  uint32_t* cn = ch_cnt(j, c, q);
  uint64_t S = j->span, cq = (uint64_t)q;
  switch (j->vw[q]) {
    case 0: fs_add((const int8_t*)j->vals[q], start, m, r, gb, s, S, cn, C1, C2, rl, cq, mag); break;
    case 1: fs_add((const int16_t*)j->vals[q], start, m, r, gb, s, S, cn, C1, C2, rl, cq, mag); break;
    case 2: fs_add((const int32_t*)j->vals[q], start, m, r, gb, s, S, cn, C1, C2, rl, cq, mag); break;
    case 3: fs_add((const int64_t*)j->vals[q], start, m, r, gb, s, S, cn, C1, C2, rl, cq, mag); break;
    default: fs_add((const double*)j->vals[q], start, m, r, gb, s, S, cn, C1, C2, rl, cq, mag);
  }
}

static void fs_chunk(FsumJob* j, uint64_t c, uint32_t* gb, int32_t* rb, std::vector<std::pair<uint64_t, double>>* rl) {
  memset(j->tab + c * j->stride, 0, j->stride);
  uint32_t* rc = ch_rows(j, c);
  int32_t* fr = ch_first(j, c);
  uint64_t lo = c * j->rows, hi = lo + j->rows < j->n ? lo + j->rows : j->n;
  double C1[FS_COLS], C2[FS_COLS];
  // longs are taken as below 2^32 (unit 0: no split) until their pass shows otherwise; then
  // the column's chunk is summed again at its unit
  uint64_t mag[FS_COLS] = {};
  auto unit = [&](int q, int32_t u) {
    if (u == INT32_MIN) { __atomic_store_n(&j->bad, 1, __ATOMIC_RELAXED); return false; }
    C1[q] = ldexp(1.5, u + 52), C2[q] = ldexp(1.5, u - 34 + 52);
    return true;
  };
  for (int q = 0; q < j->k; q++)
    if (!unit(q, j->vw[q] == 4 ? fs_unit((const double*)j->vals[q], lo, hi) : 0)) return;
  for (uint64_t start = lo; start < hi; start += FS_BLK) {
    const int32_t* r;
    uint32_t m = gsub(j->keys, j->kw, j->min, j->top, j->mask, start, (uint32_t)(hi - start < FS_BLK ? hi - start : (uint64_t)FS_BLK), rb, &r, gb);
    for (uint32_t e = 0; e < m; e++) {
      uint32_t g = gb[e];
      if (!rc[g]) fr[g] = r ? r[e] : (int32_t)(start + e);
      rc[g]++;
    }
    for (int q = 0; q < j->k; q++) fs_col(j, c, q, start, m, r, gb, C1[q], C2[q], rl, mag + q);
  }
  for (int q = 0; q < j->k; q++)
    if (j->vw[q] == 3 && mag[q] >> 32) {  // a long of 2^32 or more: the unit the chunk needs
      if (!unit(q, fs_unit((const int64_t*)j->vals[q], lo, hi))) return;
      memset(ch_sum(j, c, q), 0, 16 * j->span), memset(ch_cnt(j, c, q), 0, 4 * j->span);
      for (uint64_t start = lo; start < hi; start += FS_BLK) {
        const int32_t* r;
        uint32_t m = gsub(j->keys, j->kw, j->min, j->top, j->mask, start, (uint32_t)(hi - start < FS_BLK ? hi - start : (uint64_t)FS_BLK), rb, &r, gb);
        fs_col(j, c, q, start, m, r, gb, C1[q], C2[q], rl, mag + q);
      }
    }
}

static void fs1(void* x, int32_t t) {
  FsumJob* j = (FsumJob*)x;
  std::vector<std::pair<uint64_t, double>>* rl = j->rest + t;
  uint32_t gb[FS_BLK];
  int32_t rb[FS_BLK];
  for (uint64_t c; (c = __atomic_fetch_add(&j->next, 1, __ATOMIC_RELAXED)) < j->chunks;) {
    if (__atomic_load_n(&j->bad, __ATOMIC_RELAXED)) break;
    fs_chunk(j, c, gb, rb, rl);
  }
}

// the merge of slots [lo, hi): each slot's rows and first row, and per column the chunks' two
// sums into one exact sum, rounded once
static void fs_merge(FsumJob* j, uint64_t lo, uint64_t hi, int32_t nw) {
  uint64_t S = j->span;
  for (uint64_t s = lo; s < hi; s++) j->mrows[s] = 0, j->mfirst[s] = -1;
  for (int q = 0; q < j->k; q++)
    for (uint64_t s = lo; s < hi; s++) j->mcnt[(uint64_t)q * S + s] = 0;
  for (uint64_t c = 0; c < j->chunks; c++) {
    const uint32_t* rc = ch_rows(j, c);
    const int32_t* fr = ch_first(j, c);
    for (uint64_t s = lo; s < hi; s++)
      if (rc[s]) {
        if (!j->mrows[s]) j->mfirst[s] = fr[s];
        j->mrows[s] += rc[s];
      }
    for (int q = 0; q < j->k; q++) {
      const uint32_t* cc = ch_cnt(j, c, q);
      uint64_t* mc = j->mcnt + (uint64_t)q * S;
      for (uint64_t s = lo; s < hi; s++) mc[s] += cc[s];
    }
  }
  // the slots with rests, and each slot's sum: its chunks' sums and its rests, exactly
  std::vector<std::vector<double>> rs;
  std::vector<uint64_t> at;  // (column, slot) of rs[i]
  for (int32_t w = 0; w < nw; w++)
    for (auto& e : j->rest[w]) {
      uint64_t s = e.first & 0xffffffffull;
      if (s < lo || s >= hi) continue;
      size_t i = 0;
      while (i < at.size() && at[i] != e.first) i++;
      if (i == at.size()) at.push_back(e.first), rs.emplace_back();
      rs[i].push_back(e.second);
    }
  XAcc a;
  xs_zero(&a);
  for (int q = 0; q < j->k; q++)
    for (uint64_t s = lo; s < hi; s++) {
      if (!j->mrows[s]) continue;
      for (uint64_t c = 0; c < j->chunks; c++) {
        const double* cs = ch_sum(j, c, q);
        if (cs[s] != 0) xs_add1(&a, cs[s]);
        if (cs[S + s] != 0) xs_add1(&a, cs[S + s]);
      }
      for (size_t i = 0; i < at.size(); i++)
        if (at[i] == ((uint64_t)q << 32 | s)) xs_add(&a, rs[i].data(), rs[i].size());
      j->msum[(uint64_t)q * S + s] = xs_round(&a);
      xs_clear(&a);
    }
}
struct MergeJob { FsumJob* j; int32_t T, nw; };
static void fs2(void* x, int32_t t) {
  MergeJob* m = (MergeJob*)x;
  uint64_t S = m->j->span;
  fs_merge(m->j, S * (uint64_t)t / (uint64_t)m->T, S * (uint64_t)(t + 1) / (uint64_t)m->T, m->nw);
}

// few distinct symbols in a sample of the keys: their codes may fit the slots. In a sample of
// s keys (about 4,096), 32,768 distinct symbols drawn evenly show about 1 - s/65,536 of s
// (94%) and 100,000 about 98%: more than 95.5% distinct means the codes would not fit, and
// encoding every key is not worth trying
static bool fs_fewsym(const int32_t* s, uint64_t n) {
  uint32_t h[8192] = {};
  uint64_t st = n >> 12 ? n >> 12 : 1, d = 0, ns = 0;
  for (uint64_t i = 0; i < n; i += st, ns++) {
    uint32_t v = (uint32_t)s[i], p = (uint32_t)((v * 0x9E3779B97F4A7C15ull) >> 51);
    while (h[p] && h[p] != v + 1) p = (p + 1) & 8191;
    if (!h[p]) h[p] = v + 1, d++;
    if (d > 4096) return false;
  }
  return d * 1000 <= ns * 955;
}

K gagg_fsum(const int* aggs, int k, K keys, const K* vals, const uint8_t* mask) {
  if (isimm(keys) || k < 1 || k > (int)FS_COLS) return 0;
  int kt = tp(keys);
  if (!ag_key(EN_GMANY, kt)) return 0;
  uint64_t n = nn(keys);
  if (n < ag_th.rows || n >= gagg_rowmax) return 0;
  for (int q = 0; q < k; q++) {
    K v = vals[q];
    if (isimm(v) || nn(v) != n || tp(v) < T_BYTE || tp(v) > T_FLOAT) return 0;
    // the sums of floats and the averages (add-and-count) of numbers
    if (aggs[q] < 0 || aggs[q] >= AG_N) return 0;
    AgStep st = ag_tab[aggs[q]].step;
    if (st == ST_ADD ? tp(v) != T_FLOAT : st != ST_ADDN) return 0;
  }
  K dist = 0, codes = 0;
  const void* kp = pG(keys);
  int kw = wcode(kt);
  if (kt == T_SYM) {
    if (!fs_fewsym(pI(keys), n) || penc(keys, ag_threads(n), &dist, &codes)) return 0;
    if (nn(dist) > FS_SPAN) { m0(dist), m0(codes); return 0; }
    kp = pI(codes);
  }
  FsumJob j = {};
  j.keys = kp, j.kw = kw, j.n = n, j.mask = mask, j.k = k;
  j.top = NOTOP;
  bool ok = dist ? (j.min = 0, j.span = nn(dist) ? nn(dist) : 1, true) : gspan(kp, kw, n, FS_SPAN, &j.min, &j.span, &j.top);
  if (ok) {
    uint64_t S = j.span;
    // chunks of ag_th.rows rows at least and sixteen per slot, no more than FS_CELLS slots in all
    j.rows = S * 16 * ag_th.cost > ag_th.rows ? S * 16 : ag_th.rows;
    j.chunks = (n + j.rows - 1) / j.rows;
    if (j.chunks * S > FS_CELLS) {
      j.chunks = FS_CELLS / S;
      j.rows = (n + j.chunks - 1) / j.chunks;
      j.chunks = (n + j.rows - 1) / j.rows;
    }
    ok = j.rows <= (1u << 19);  // the splits' sums stay exact
    for (int q = 0; q < k; q++) j.vals[q] = pG(vals[q]), j.vw[q] = tp(vals[q]) == T_FLOAT ? 4 : wcode(tp(vals[q]));
    j.stride = (S * (8 + 20 * (uint64_t)k) + 7) & ~7ull;
    j.tab = ok ? (uint8_t*)ag_malloc(j.stride * j.chunks) : nullptr;
    j.mrows = (uint64_t*)ag_malloc(S * 8);
    j.mfirst = (int32_t*)ag_malloc(S * 4);
    j.msum = (double*)ag_malloc(S * 8 * (uint64_t)k);
    j.mcnt = (uint64_t*)ag_malloc(S * 8 * (uint64_t)k);
    ok = ok && j.tab && j.mrows && j.mfirst && j.msum && j.mcnt;
  }
  K r = 0;
  std::vector<std::pair<uint64_t, double>> rests[64];
  j.rest = rests;
  int32_t NW = 1;
  if (ok) {
    int32_t T = ag_threads(n);
    NW = T < (int32_t)j.chunks ? T : (int32_t)j.chunks;
    par_run(NW, fs1, &j);
    ok = !j.bad;
    // many rests (values far below their chunks' largest over many slots): the laid-out way
    uint64_t nr = 0;
    for (int32_t w = 0; w < NW; w++) nr += rests[w].size();
    ok = ok && nr <= 4096;
  }
  if (ok) {
    int32_t T = ag_threads(n);
    // the merge on the pool when the slots times the chunks are many
    int32_t TM = j.span * j.chunks >= 16384 * ag_th.cost ? T : 1;
    MergeJob mj = {&j, TM > (int32_t)j.span ? (int32_t)j.span : TM, NW};
    par_run(mj.T, fs2, &mj);
    // the groups in order of first selected row
    std::vector<std::pair<int32_t, uint32_t>> gs;
    for (uint64_t s = 0; s < j.span; s++)
      if (j.mrows[s]) gs.push_back({j.mfirst[s], (uint32_t)s});
    std::sort(gs.begin(), gs.end());
    uint32_t m = (uint32_t)gs.size();
    K ks = an(m, T_INT), rows = an(m, T_INT);
    for (uint32_t g = 0; g < m; g++) pI(ks)[g] = (int32_t)gs[g].second, pI(rows)[g] = gs[g].first;
    K a = an((uint32_t)k, T_LIST);
    for (int q = 0; q < k; q++) {
      K f = an(m, T_FLOAT);
      const double* ms = j.msum + (uint64_t)q * j.span;
      const uint64_t* mc = j.mcnt + (uint64_t)q * j.span;
      for (uint32_t g = 0; g < m; g++) {
        uint32_t s = gs[g].second;
        pF(f)[g] = ag_tab[aggs[q]].fin == FN_RATIO ? ag_avg(ms[s], mc[s]) : ms[s];
      }
      pK(a)[q] = f;
    }
    K kv;
    if (dist) kv = i1(dist, ks);
    else {
      kv = an(m, kt);
      for (uint32_t g = 0; g < m; g++) kput(kv, kw, g, (uint64_t)pI(ks)[g] == j.top ? kat(kp, kw, (uint64_t)pI(rows)[g]) : j.min + (int64_t)pI(ks)[g]);
      m0(ks);
    }
    if (!kv) { m0(a), m0(rows); err_clear(); }
    else {
      r = an(3, T_LIST);
      pK(r)[0] = kv, pK(r)[1] = a, pK(r)[2] = rows;
    }
  }
  free(j.tab), free(j.mrows), free(j.mfirst), free(j.msum), free(j.mcnt);
  if (dist) m0(dist), m0(codes);
  return r;
}
