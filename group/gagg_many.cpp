// gagg_many.cpp: several aggregates ("sum", "count", "avg", "min", "max", "first", "last",
// "wsum", "wavg": those the table gives it) of one or several value columns by one key column of a dense range (symbols through their slots
// in the pool), in one pass over the rows on every thread: each thread folds its slice of rows
// into a table of its own, a record per key slot holding every aggregate's accumulator (for
// "last" its latest row), and the tables are then merged slot by slot on the pool. Float sums
// and averages are added exactly: each value is an integer multiple of one unit fixed per column
// from its largest magnitude (2^96 units at most), so the 128-bit sums do not depend on the
// order of the additions, and a group's sum is the exact sum rounded once, the same bits at
// every thread count and run; so are the weighted sums of the pairs' rounded products and of
// their weights, each in units of its own. A column with an infinity or with a value too small for the unit
// declines (the caller then takes each aggregate its own way).
#include "group/gagg.h"
#include "group/gunit.h"
#include "language/apply.h"
#include "language/nyi.h"
#include "runtime/par.h"
#include <math.h>
#include <string.h>
#include <algorithm>
#include <limits>
#include <type_traits>

enum : uint64_t { MB_ROWS = 512, MB_COLS = 16, MB_BYTES = 1ull << 28 };

struct ManyJob {
  const void* keys;
  int32_t kw, T;
  int64_t min;
  uint64_t top;  // the null key's slot (NOTOP: none)
  uint64_t span, n, stride;  // stride: bytes of a slot's record
  const uint8_t* mask;
  int32_t k;
  int32_t kind[MB_COLS], vw[MB_COLS];  // vw: 0..3 integer widths, 4 float
  const void* vals[MB_COLS];
  const void* wts[MB_COLS];  // the weighted ones: the weights (vals their values), and the types
  int32_t wt[MB_COLS], vt[MB_COLS], ushw[MB_COLS];  // of both; the weights' unit
  uint64_t off[MB_COLS];     // each accumulator's place in the record
  int32_t ushift[MB_COLS];   // float sums: a value of biased exponent e is its mantissa << (e - ushift)
  uint8_t* tab;              // T tables of span records: u32 rows, i32 first row, accumulators
  uint64_t* firsts;          // a bit per row: the groups' first rows
  int32_t bad;               // a float value the unit cannot hold exactly
};

template <class VT> static inline VT mval(const ManyJob* j, int q, uint64_t i) { return ((const VT*)j->vals[q])[i]; }

// one column over the block's m selected rows (rows r, or start.. without a mask) in slots gb
// (out of line: folded into the row loop, each column's loop ran about 8% slower)
template <class VT, int KIND>
__attribute__((noinline)) static void mb_col(ManyJob* j, uint8_t* tab, int q, uint64_t start, uint32_t m, const int32_t* r, const uint32_t* gb) {
  const VT* v = (const VT*)j->vals[q];
  uint64_t st = j->stride, of = j->off[q];
  int32_t ush = j->ushift[q];
  for (uint32_t e = 0; e < m; e++) mk_step<VT, KIND>(tab + (uint64_t)gb[e] * st + of, v[r ? (uint64_t)r[e] : start + e], ush, &j->bad);
}
template <int KIND> static void mb_vt(ManyJob* j, uint8_t* tab, int q, uint64_t s, uint32_t m, const int32_t* r, const uint32_t* gb) {
  switch (j->vw[q]) {
    case 0: mb_col<int8_t, KIND>(j, tab, q, s, m, r, gb); break;
    case 1: mb_col<int16_t, KIND>(j, tab, q, s, m, r, gb); break;
    case 2: mb_col<int32_t, KIND>(j, tab, q, s, m, r, gb); break;
    case 3: mb_col<int64_t, KIND>(j, tab, q, s, m, r, gb); break;
    default: mb_col<double, KIND>(j, tab, q, s, m, r, gb);
  }
}
static inline uint64_t mslice(uint64_t n, int32_t t, int32_t T) { return (uint64_t)((unsigned __int128)n * (uint64_t)t / (uint64_t)T); }

// the initial record: no rows, and the first accumulators of min and max
static void mb_clear(const ManyJob* j, uint8_t* tab) {
  memset(tab, 0, j->span * j->stride);
  for (int q = 0; q < j->k; q++) {
    if (j->kind[q] != MK_MIN && j->kind[q] != MK_MAX) continue;
    int64_t a0 = ag_i0(j->kind[q] == MK_MIN ? AG_MIN : AG_MAX, j->vw[q] == 4);
    for (uint64_t s = 0; s < j->span; s++) memcpy(tab + s * j->stride + j->off[q], &a0, 8);
  }
}

static void mb_rows(void* c, int32_t t) {
  ManyJob* j = (ManyJob*)c;
  uint8_t* tab = j->tab + (uint64_t)t * j->span * j->stride;
  mb_clear(j, tab);
  uint32_t gb[MB_ROWS];
  int32_t rb[MB_ROWS];
  for (uint64_t start = mslice(j->n, t, j->T), hi = mslice(j->n, t + 1, j->T); start < hi; start += MB_ROWS) {
    uint32_t len = (uint32_t)(hi - start < MB_ROWS ? hi - start : (uint64_t)MB_ROWS);
    const int32_t* r;
    uint32_t m = gsub(j->keys, j->kw, j->min, j->top, j->mask, start, len, rb, &r, gb);
    for (uint32_t e = 0; e < m; e++) {
      uint32_t* h = (uint32_t*)(tab + (uint64_t)gb[e] * j->stride);
      if (!h[0]++) h[1] = r ? (uint32_t)r[e] : (uint32_t)(start + e);
    }
    for (int q = 0; q < j->k; q++)
      switch (j->kind[q]) {
        case MK_ISUM: mb_vt<MK_ISUM>(j, tab, q, start, m, r, gb); break;
        case MK_FSUM: mb_vt<MK_FSUM>(j, tab, q, start, m, r, gb); break;
        case MK_AVG: mb_vt<MK_AVG>(j, tab, q, start, m, r, gb); break;
        case MK_AVGN: mb_vt<MK_AVGN>(j, tab, q, start, m, r, gb); break;
        case MK_MIN: mb_vt<MK_MIN>(j, tab, q, start, m, r, gb); break;
        case MK_MAX: mb_vt<MK_MAX>(j, tab, q, start, m, r, gb); break;
        case MK_LAST:
          for (uint32_t e = 0; e < m; e++) {
            uint32_t row = r ? (uint32_t)r[e] : (uint32_t)(start + e);
            memcpy(tab + (uint64_t)gb[e] * j->stride + j->off[q], &row, 4);
          }
          break;
        case MK_WSUM: case MK_WAVG: {
          double p[MB_ROWS], w[MB_ROWS];
          bool ratio = j->kind[q] == MK_WAVG;
          ag_fblock(j->wts[q], j->wt[q], start, m, r, p), ag_fblock(j->vals[q], j->vt[q], start, m, r, w);
          ag_wpairs(p, w, m, ratio);
          uint64_t st = j->stride, of = j->off[q];
          for (uint32_t e = 0; e < m; e++) mk_wstep(tab + (uint64_t)gb[e] * st + of, p[e], w[e], ratio, j->ushift[q], j->ushw[q], &j->bad);
          break;
        }
        case MK_CNT: case MK_FIRST: break;  // the record's count and first row
      }
  }
}

// slots of job t's share: every thread's record folded into thread 0's, in thread order
static void mb_merge(void* c, int32_t t) {
  ManyJob* j = (ManyJob*)c;
  uint64_t TS = j->span * j->stride;
  for (uint64_t s = mslice(j->span, t, j->T), hi = mslice(j->span, t + 1, j->T); s < hi; s++) {
    uint8_t* d = j->tab + s * j->stride;
    for (int32_t u = 1; u < j->T; u++) {
      const uint8_t* o = d + (uint64_t)u * TS;
      const uint32_t* oh = (const uint32_t*)o;
      if (!oh[0]) continue;
      uint32_t* dh = (uint32_t*)d;
      if (!dh[0]) dh[1] = oh[1];
      dh[0] += oh[0];
      for (int q = 0; q < j->k; q++) {
        uint8_t* a = d + j->off[q];
        const uint8_t* b = o + j->off[q];
        int64_t x, y;
        switch (j->kind[q]) {
          case MK_ISUM: memcpy(&x, a, 8), memcpy(&y, b, 8), x = (int64_t)((uint64_t)x + (uint64_t)y), memcpy(a, &x, 8); break;
          case MK_WAVG: add128((uint64_t*)a + 2, ((const uint64_t*)b)[2], ((const uint64_t*)b)[3]); [[fallthrough]];
          case MK_WSUM: case MK_FSUM: case MK_AVGN: add128((uint64_t*)a, ((const uint64_t*)b)[0], ((const uint64_t*)b)[1]); break;
          case MK_AVG:
            ((uint64_t*)a)[2] += ((const uint64_t*)b)[2];
            add128((uint64_t*)a, ((const uint64_t*)b)[0], ((const uint64_t*)b)[1]);
            break;
          case MK_MIN: case MK_MAX:
            memcpy(&x, a, 8), memcpy(&y, b, 8);
            if (j->kind[q] == MK_MIN ? y < x : y > x) memcpy(a, &y, 8);
            break;
          case MK_LAST: memcpy(a, b, 4); break;  // a later thread's rows come later
          case MK_CNT: case MK_FIRST: break;
        }
      }
    }
    const uint32_t* dh = (const uint32_t*)d;
    if (dh[0]) __atomic_fetch_or(&j->firsts[dh[1] >> 6], 1ull << (dh[1] & 63), __ATOMIC_RELAXED);
  }
}

// the largest magnitude of a column's slice as bits (NaN left out; an infinity is 0x7ff0...)
struct UnitJob { const double* v; uint64_t n; int32_t T; uint64_t top[64]; bool nan[64]; };
static void mb_unit1(void* c, int32_t t) {
  UnitJob* u = (UnitJob*)c;
  uint64_t top = 0, nan = 0;
  for (uint64_t i = mslice(u->n, t, u->T), hi = mslice(u->n, t + 1, u->T); i < hi; i++) {
    uint64_t b;
    memcpy(&b, &u->v[i], 8);
    b &= 0x7fffffffffffffffull;
    top = b <= 0x7ff0000000000000ull && b > top ? b : top;
    nan |= b > 0x7ff0000000000000ull;
  }
  u->top[t] = top, u->nan[t] = nan;
}
// the column's unit from its largest magnitude (53-bit mantissas shifted up to 43 places: below
// 2^96 units, sums of 2^31 of them below 2^127); false for an infinity or exponents so wide or
// so small that the sum would not round once; *nan: whether the column holds a NaN
static bool unit_of(uint64_t top, int32_t* ush) {
  int32_t e = top ? (int32_t)(top >> 52) : 1075;
  if (e == 0x7ff || e > 2000) return false;
  *ush = (e ? e : 1) - 43;
  return *ush > 54;
}
bool gunit(const double* v, uint64_t n, int32_t T, int32_t* ush, bool* nan) {
  UnitJob u = {};
  u.v = v, u.n = n, u.T = T;
  par_run(T, mb_unit1, &u);
  uint64_t top = 0;
  *nan = false;
  for (int32_t t = 0; t < T; t++) top = u.top[t] > top ? u.top[t] : top, *nan = *nan || u.nan[t];
  return unit_of(top, ush);
}

// the largest magnitudes of a slice's rounded products and of its weights of pairs without a
// null, as bits
struct WUnitJob { const void *w, *v; int32_t wt, vt; uint64_t n; int32_t T; bool ratio; uint64_t top[64][2]; };
static void mb_wunit1(void* c, int32_t t) {
  WUnitJob* u = (WUnitJob*)c;
  uint64_t tp_ = 0, tw = 0;
  double p[MB_ROWS], w[MB_ROWS];
  for (uint64_t i = mslice(u->n, t, u->T), hi = mslice(u->n, t + 1, u->T); i < hi; i += MB_ROWS) {
    uint32_t m = (uint32_t)std::min<uint64_t>(hi - i, MB_ROWS);
    ag_fblock(u->w, u->wt, i, m, nullptr, p), ag_fblock(u->v, u->vt, i, m, nullptr, w);
    ag_wpairs(p, w, m, u->ratio);
    for (uint32_t e = 0; e < m; e++) {
      uint64_t b, d;
      memcpy(&b, &p[e], 8), memcpy(&d, &w[e], 8);
      b &= 0x7fffffffffffffffull, d &= 0x7fffffffffffffffull;
      tp_ = b <= 0x7ff0000000000000ull && b > tp_ ? b : tp_;
      tw = u->ratio && d <= 0x7ff0000000000000ull && d > tw ? d : tw;
    }
  }
  u->top[t][0] = tp_, u->top[t][1] = tw;
}
bool gunit_w(K w, K v, uint64_t n, int32_t T, int32_t* ushp, int32_t* ushw) {
  WUnitJob u = {};
  u.w = pG(w), u.v = pG(v), u.wt = tp(w), u.vt = tp(v), u.n = n, u.T = T < 1 ? 1 : T, u.ratio = ushw != nullptr;
  par_run(u.T, mb_wunit1, &u);
  uint64_t tp_ = 0, tw = 0;
  for (int32_t t = 0; t < u.T; t++) tp_ = std::max(tp_, u.top[t][0]), tw = std::max(tw, u.top[t][1]);
  return unit_of(tp_, ushp) && (!ushw || unit_of(tw, ushw));
}

bool mk_wcols(int a, int e, K v, uint64_t n) {
  if (isimm(v) || tp(v) != T_LIST || nn(v) != 2) return false;
  for (int c = 0; c < 2; c++) {
    K u = pK(v)[c];
    if (isimm(u) || _N(u) != n || !ag_takes(a, e, tp(u))) return false;
  }
  return ag_wexact(a, pK(v)[0], pK(v)[1]);
}

bool mk_rowvals(const int32_t* kind, int k, const K* vals, K a) {
  bool ok = true;
  for (int q = 0; q < k && ok; q++)
    if (kind[q] == MK_FIRST || kind[q] == MK_LAST) {
      K v = i1(vals[q], pK(a)[q]);
      pK(a)[q] = v ? v : an(0, T_INT);
      ok = v != 0;
    }
  return ok;
}

K gagg_many(const int* aggs, int k, K keys, const K* vals, const uint8_t* mask, uint64_t least, K slots, uint64_t span) {
  if (isimm(keys) || k < 1 || k > (int)MB_COLS) return 0;
  int kt = tp(keys);
  if (!ag_key(EN_GMANY, kt)) return 0;
  uint64_t n = nn(keys);
  if (n < ag_th.rows || n >= gagg_rowmax) return 0;
  // slots found already: too many of them decline before any pass over the rows
  if (slots && (span > 8 * n + 1024 || n / span < (least > 2 ? least : 2))) return 0;
  ManyJob j = {};
  j.k = k, j.n = n, j.mask = mask;
  uint64_t rec = 8;
  int32_t T = ag_threads(n), TU = (int32_t)std::min<uint64_t>((uint64_t)T, n / ag_th.split);
  for (int q = 0; q < k; q++) {
    int a = aggs[q];
    K v = vals[q];
    if (ag_tab[a].nargs == 2) {  // (weights; values), each of n items
      if (!mk_wcols(a, EN_GMANY, v, n)) return 0;
      j.kind[q] = mk_kind(a, true), j.off[q] = rec;
      j.wts[q] = pG(pK(v)[0]), j.vals[q] = pG(pK(v)[1]), j.wt[q] = tp(pK(v)[0]), j.vt[q] = tp(pK(v)[1]);
      if (!gunit_w(pK(v)[0], pK(v)[1], n, TU, &j.ushift[q], j.kind[q] == MK_WAVG ? &j.ushw[q] : nullptr)) return 0;
      rec += j.kind[q] == MK_WAVG ? 32 : 16;
      continue;
    }
    if (!ag_takes(a, EN_GMANY, isimm(v) ? 0 : tp(v))) return 0;
    bool ff = !isimm(v) && tp(v) == T_FLOAT;
    j.kind[q] = mk_kind(a, ff);
    if (j.kind[q] < 0) return 0;
    if (j.kind[q] == MK_CNT) continue;
    if (isimm(v) || _N(v) != n) return 0;
    if (j.kind[q] == MK_FIRST) continue;  // the record's first row
    j.off[q] = rec;
    if (j.kind[q] == MK_LAST) { rec += 8; continue; }
    j.vals[q] = pG(v), j.vw[q] = ff ? 4 : wcode(tp(v));
    // float sums: the column's unit; averages of values without a null count the group's rows
    bool nan = false;
    if ((j.kind[q] == MK_FSUM || j.kind[q] == MK_AVG) && ff && !gunit((const double*)j.vals[q], n, TU, &j.ushift[q], &nan)) return 0;
    if (j.kind[q] == MK_AVG && (ff ? !nan : j.vw[q] < 3)) j.kind[q] = MK_AVGN;
    rec += j.kind[q] == MK_FSUM || j.kind[q] == MK_AVGN ? 16 : j.kind[q] == MK_AVG ? 24 : 8;
  }
  // one thread takes symbols by their ids, aggregate by aggregate, where every aggregate is
  // exact in any order (no float sum or average, whose bits must come from one path at every
  // thread count)
  if (kt == T_SYM && T < 2) {
    bool exact = true;
    for (int q = 0; q < k; q++) exact &= j.kind[q] != MK_FSUM && j.kind[q] != MK_AVG && j.kind[q] != MK_AVGN && j.kind[q] < MK_WSUM;
    if (exact) return 0;
  }
  // records on whole cache lines (a power of two up to 64 bytes, else lines of 64): a row then
  // misses the cache once for all its aggregates
  j.stride = rec <= 16 ? 16 : rec <= 32 ? 32 : (rec + 63) & ~63ull;
  K codes = 0;
  j.top = NOTOP;
  if (kt == T_SYM && slots) codes = mR(slots), j.span = span, j.keys = pI(codes), j.kw = 2, j.min = 0;
  else if (kt == T_SYM) {
    if (gagg_slots_off || sym_slots(keys, T, &codes, &j.span)) return 0;
    j.keys = pI(codes), j.kw = 2, j.min = 0;
  } else {
    int64_t mn, mx;
    j.keys = pG(keys), j.kw = wcode(kt);
    gmmN(j.keys, j.kw, n, T, &mn, &mx, &j.top);
    j.min = mn, j.span = (uint64_t)mx - (uint64_t)mn + 1 + (j.top != NOTOP);
    if (j.span >= 1ull << 31) return 0;
  }
  K r = 0, tb = 0;
  uint64_t S = j.span;
  // the per-thread tables at most MB_BYTES in all and a row a slot each: past that, clearing and
  // merging them costs more than the rows the threads share. Where two tables do not fit the
  // path declines at every thread count, so that a float sum comes from one path whatever the
  // threads are
  if (S > 8 * n + 1024 || S * j.stride > MB_BYTES) goto out;
  {
    uint64_t most = std::min<uint64_t>(MB_BYTES / (S * j.stride), ag_th.cost ? n / S : n);
    if (most < 2 || (ag_th.cost && n / S < least)) goto out;
    j.T = (int32_t)std::min<uint64_t>({(uint64_t)T, most, n / ag_th.split});
    j.T = j.T < 1 ? 1 : j.T;
  }
  {
    // the tables in one block of the heap, whose pages a repeat finds mapped
    tb = anl(((uint64_t)j.T * S * j.stride + 7) / 8 + (n + 64) / 64 + 8, T_LONG);
    if (!tb) { err_clear(); goto out; }
    j.tab = (uint8_t*)(((uintptr_t)pJ(tb) + 63) & ~(uintptr_t)63);
    j.firsts = (uint64_t*)(j.tab + (((uint64_t)j.T * S * j.stride + 7) & ~7ull));
    memset(j.firsts, 0, (n + 64) / 64 * 8);
    par_run(j.T, mb_rows, &j);
    if (j.bad) goto out;
    par_run(j.T, mb_merge, &j);
    // the groups in order of first row
    uint64_t G = 0, W = (n + 63) / 64;
    for (uint64_t w = 0; w < W; w++) G += (uint64_t)__builtin_popcountll(j.firsts[w]);
    K rows = an((uint32_t)G, T_INT), a = an((uint32_t)k, T_LIST);
    for (int q = 0; q < k; q++) {
      int kd = j.kind[q];
      pK(a)[q] = an((uint32_t)G, kd == MK_FIRST || kd == MK_LAST ? T_INT
                                 : kd == MK_CNT || kd == MK_ISUM || ((kd == MK_MIN || kd == MK_MAX) && j.vw[q] != 4) ? T_LONG
                                                                                                          : T_FLOAT);
    }
    uint64_t g = 0;
    for (uint64_t w = 0; w < W; w++)
      for (uint64_t b = j.firsts[w]; b; b &= b - 1) {
        uint64_t row = w * 64 + (uint64_t)__builtin_ctzll(b);
        uint64_t s = gslot(kat(j.keys, j.kw, row), j.min, j.top);
        const uint8_t* d = j.tab + s * j.stride;
        pI(rows)[g] = (int32_t)row;
        for (int q = 0; q < k; q++) {
          K o = pK(a)[q];
          const uint8_t* acc = d + j.off[q];
          switch (j.kind[q]) {
            case MK_CNT: pJ(o)[g] = (int64_t)((const uint32_t*)d)[0]; break;
            case MK_ISUM: memcpy(&pJ(o)[g], acc, 8); break;
            case MK_FIRST: pI(o)[g] = (int32_t)row; break;
            case MK_LAST: memcpy(&pI(o)[g], acc, 4); break;
            case MK_MIN: case MK_MAX:
              if (j.vw[q] == 4) { int64_t x; memcpy(&x, acc, 8); pF(o)[g] = fkey_inv(x); }
              else memcpy(&pJ(o)[g], acc, 8);
              break;
            case MK_FSUM: case MK_AVG: case MK_AVGN: {
              uint64_t w2[3] = {0, 0, 0};
              memcpy(w2, acc, j.kind[q] == MK_AVG ? 24 : 16);
              double sum = unit_sum(w2[0], w2[1], j.vw[q] == 4, j.ushift[q]);
              uint64_t c = j.kind[q] == MK_AVGN ? ((const uint32_t*)d)[0] : w2[2];
              pF(o)[g] = j.kind[q] == MK_FSUM ? sum : ag_avg(sum, c);
              break;
            }
            case MK_WSUM: case MK_WAVG: pF(o)[g] = mk_wfin(acc, j.kind[q] == MK_WAVG, j.ushift[q], j.ushw[q]); break;
          }
        }
        g++;
      }
    K kv = 0;
    if (!mk_rowvals(j.kind, k, vals, a)) { m0(a), m0(rows), err_clear(); goto out; }
    if (codes) kv = i1(keys, mR(rows));
    else {
      kv = an((uint32_t)G, kt);
      for (uint64_t q = 0; q < G; q++) kput(kv, wcode(kt), q, kat(pG(keys), wcode(kt), (uint64_t)pI(rows)[q]));
    }
    if (!kv) { m0(a), m0(rows), err_clear(); goto out; }
    r = an(3, T_LIST);
    pK(r)[0] = kv, pK(r)[1] = a, pK(r)[2] = rows;
  }
out:
  if (tb) m0(tb);
  if (codes) m0(codes);
  return r;
}
