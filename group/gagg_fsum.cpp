// gagg_fsum.cpp: float sums and averages of one or several value columns by keys of a narrow
// range (at most 32,768 slots), in one pass over the rows on every thread. The rows are cut
// into fixed chunks (their length from the row count and the key span only, never from the
// thread count); each chunk adds its rows in row order into per-slot sums of its own, and the
// chunks' sums are then added slot by slot in chunk order. So a group's sum is the same, to the
// bit, at every thread count and run; it may differ in the last bits from the sum of the
// group's values in the order of pbs. Symbol keys go through their codes.
#include "group/gagg.h"
#include "arith/cast.h"
#include "language/nyi.h"
#include "language/apply.h"
#include "runtime/par.h"
#include <algorithm>
#include <limits>
#include <vector>
#include <string.h>
#include <type_traits>

enum : uint64_t { FS_SPAN = 32768, FS_ROWS = 65536, FS_CELLS = 1u << 21, FS_BLK = 4096, FS_COLS = 16 };

struct FsumJob {
  const void* keys;        // key data, or the symbols' codes
  int32_t kw;
  int64_t min;
  uint64_t span, n, rows, chunks;
  const uint8_t* mask;
  int32_t k;
  const void* vals[FS_COLS];
  int32_t vw[FS_COLS];     // 0..3 integer widths, 4 float
  // per chunk (each 8-byte aligned): per column span sums, then span selected-row counts, span
  // first rows and per column span counts of non-null values
  uint8_t* tab;
  uint64_t stride;         // bytes of a chunk's tables
  uint64_t next;
  // the merge: per slot, rows, first row, per column sum and count
  uint64_t* mrows;
  int32_t* mfirst;
  double* msum;
  uint64_t* mcnt;
};

static inline double* ch_sum(const FsumJob* j, uint64_t c, int q) {
  return (double*)(j->tab + c * j->stride) + (uint64_t)q * j->span;
}
static inline uint32_t* ch_rows(const FsumJob* j, uint64_t c) {
  return (uint32_t*)(j->tab + c * j->stride + 8 * (uint64_t)j->k * j->span);
}
static inline int32_t* ch_first(const FsumJob* j, uint64_t c) { return (int32_t*)ch_rows(j, c) + j->span; }
static inline uint32_t* ch_cnt(const FsumJob* j, uint64_t c, int q) {
  return ch_rows(j, c) + 2 * j->span + (uint64_t)q * j->span;
}

// the values of one column into the block's slots; NaN and 0N skipped (shorter integers have no null)
template <class VT> static void fs_add(const VT* v, uint64_t start, uint32_t m, const int32_t* rb, const uint32_t* gb,
                                       double* s, uint32_t* c) {
  for (uint32_t e = 0; e < m; e++) {
    VT x = v[rb ? (uint64_t)rb[e] : start + e];
    if constexpr (std::is_floating_point_v<VT>) {
      if (x != x) continue;
    } else if constexpr (sizeof(VT) == 8) {
      if (x == std::numeric_limits<VT>::min()) continue;
    }
    uint32_t g = gb[e];
    s[g] += (double)x, c[g]++;
  }
}

static void fs_chunk(FsumJob* j, uint64_t c, uint32_t* gb, int32_t* rb) {
  memset(j->tab + c * j->stride, 0, j->stride);
  uint32_t* rc = ch_rows(j, c);
  int32_t* fr = ch_first(j, c);
  uint64_t lo = c * j->rows, hi = lo + j->rows < j->n ? lo + j->rows : j->n;
  for (uint64_t start = lo; start < hi; start += FS_BLK) {
    uint32_t len = (uint32_t)(hi - start < FS_BLK ? hi - start : (uint64_t)FS_BLK);
    const int32_t* r;
    uint32_t m = gblk(j->keys, j->kw, j->min, j->mask, start, len, rb, &r, gb);
    for (uint32_t e = 0; e < m; e++) {
      uint32_t g = gb[e];
      if (!rc[g]) fr[g] = r ? r[e] : (int32_t)(start + e);
      rc[g]++;
    }
    for (int q = 0; q < j->k; q++) {
      double* s = ch_sum(j, c, q);
      uint32_t* cn = ch_cnt(j, c, q);
      switch (j->vw[q]) {
        case 0: fs_add((const int8_t*)j->vals[q], start, m, r, gb, s, cn); break;
        case 1: fs_add((const int16_t*)j->vals[q], start, m, r, gb, s, cn); break;
        case 2: fs_add((const int32_t*)j->vals[q], start, m, r, gb, s, cn); break;
        case 3: fs_add((const int64_t*)j->vals[q], start, m, r, gb, s, cn); break;
        default: fs_add((const double*)j->vals[q], start, m, r, gb, s, cn);
      }
    }
  }
}

static void fs1(void* x, int32_t) {
  FsumJob* j = (FsumJob*)x;
  uint32_t gb[FS_BLK];
  int32_t rb[FS_BLK];
  for (uint64_t c; (c = __atomic_fetch_add(&j->next, 1, __ATOMIC_RELAXED)) < j->chunks;) fs_chunk(j, c, gb, rb);
}

// the merge of slots [lo, hi): each slot's chunks in chunk order
static void fs_merge(FsumJob* j, uint64_t lo, uint64_t hi) {
  uint64_t S = j->span;
  for (uint64_t s = lo; s < hi; s++) j->mrows[s] = 0, j->mfirst[s] = -1;
  for (int q = 0; q < j->k; q++)
    for (uint64_t s = lo; s < hi; s++) j->msum[(uint64_t)q * S + s] = 0.0, j->mcnt[(uint64_t)q * S + s] = 0;
  for (uint64_t c = 0; c < j->chunks; c++) {
    const uint32_t* rc = ch_rows(j, c);
    const int32_t* fr = ch_first(j, c);
    for (uint64_t s = lo; s < hi; s++)
      if (rc[s]) {
        if (!j->mrows[s]) j->mfirst[s] = fr[s];
        j->mrows[s] += rc[s];
      }
    for (int q = 0; q < j->k; q++) {
      const double* cs = ch_sum(j, c, q);
      const uint32_t* cc = ch_cnt(j, c, q);
      double* ms = j->msum + (uint64_t)q * S;
      uint64_t* mc = j->mcnt + (uint64_t)q * S;
      for (uint64_t s = lo; s < hi; s++)
        if (cc[s]) ms[s] += cs[s], mc[s] += cc[s];
    }
  }
}
struct MergeJob { FsumJob* j; int32_t T; };
static void fs2(void* x, int32_t t) {
  MergeJob* m = (MergeJob*)x;
  uint64_t S = m->j->span;
  fs_merge(m->j, S * (uint64_t)t / (uint64_t)m->T, S * (uint64_t)(t + 1) / (uint64_t)m->T);
}

// keys as slots: the smallest key and the span, false when they are too wide
static bool fs_range(const void* keys, int kw, uint64_t n, int64_t* mn, uint64_t* span) {
  uint64_t st = n >> 12 ? n >> 12 : 1;
  int64_t a = kat(keys, kw, 0), b = a;
  for (uint64_t i = st; i < n; i += st) {
    int64_t k = kat(keys, kw, i);
    a = k < a ? k : a, b = k > b ? k : b;
  }
  if ((uint64_t)b - (uint64_t)a >= FS_SPAN) return false;
  gmmP(keys, kw, n, par_thread_count(n), &a, &b);
  if ((uint64_t)b - (uint64_t)a >= FS_SPAN) return false;
  *mn = a, *span = (uint64_t)b - (uint64_t)a + 1;
  return true;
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
  if (kt < T_BYTE || kt > T_SYM || kt == T_FLOAT || kt == T_CHAR) return 0;
  uint64_t n = nn(keys);
  if (n < FS_ROWS || n >= gagg_rowmax) return 0;
  for (int q = 0; q < k; q++) {
    K v = vals[q];
    if (isimm(v) || nn(v) != n || tp(v) < T_BYTE || tp(v) > T_FLOAT) return 0;
    if (aggs[q] == AG_SUM ? tp(v) != T_FLOAT : aggs[q] != AG_AVG) return 0;
  }
  K dist = 0, codes = 0;
  const void* kp = pG(keys);
  int kw = wcode(kt);
  if (kt == T_SYM) {
    if (!fs_fewsym(pI(keys), n) || penc(keys, par_thread_count(n), &dist, &codes)) return 0;
    if (nn(dist) > FS_SPAN) { m0(dist), m0(codes); return 0; }
    kp = pI(codes);
  }
  FsumJob j = {};
  j.keys = kp, j.kw = kw, j.n = n, j.mask = mask, j.k = k;
  bool ok = dist ? (j.min = 0, j.span = nn(dist) ? nn(dist) : 1, true) : fs_range(kp, kw, n, &j.min, &j.span);
  if (ok) {
    uint64_t S = j.span;
    // chunks of FS_ROWS rows at least and sixteen per slot, no more than FS_CELLS slots in all
    j.rows = S * 16 > FS_ROWS ? S * 16 : FS_ROWS;
    j.chunks = (n + j.rows - 1) / j.rows;
    if (j.chunks * S > FS_CELLS) {
      j.chunks = FS_CELLS / S;
      j.rows = (n + j.chunks - 1) / j.chunks;
      j.chunks = (n + j.rows - 1) / j.rows;
    }
    for (int q = 0; q < k; q++) j.vals[q] = pG(vals[q]), j.vw[q] = tp(vals[q]) == T_FLOAT ? 4 : wcode(tp(vals[q]));
    j.stride = (S * (8 + 12 * (uint64_t)k) + 7) & ~7ull;
    j.tab = (uint8_t*)ag_malloc(j.stride * j.chunks);
    j.mrows = (uint64_t*)ag_malloc(S * 8);
    j.mfirst = (int32_t*)ag_malloc(S * 4);
    j.msum = (double*)ag_malloc(S * 8 * (uint64_t)k);
    j.mcnt = (uint64_t*)ag_malloc(S * 8 * (uint64_t)k);
    ok = j.tab && j.mrows && j.mfirst && j.msum && j.mcnt;
  }
  K r = 0;
  if (ok) {
    int32_t T = par_thread_count(n);
    par_run(T < (int32_t)j.chunks ? T : (int32_t)j.chunks, fs1, &j);
    // the merge on the pool when the slots times the chunks are many
    int32_t TM = j.span * j.chunks >= 262144 ? T : 1;
    MergeJob mj = {&j, TM > (int32_t)j.span ? (int32_t)j.span : TM};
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
        pF(f)[g] = aggs[q] == AG_SUM ? ms[s] : mc[s] ? ms[s] / (double)mc[s] : nanf64();
      }
      pK(a)[q] = f;
    }
    K kv;
    if (dist) kv = i1(dist, ks);
    else {
      kv = an(m, kt);
      for (uint32_t g = 0; g < m; g++) kput(kv, kw, g, j.min + (int64_t)pI(ks)[g]);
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
