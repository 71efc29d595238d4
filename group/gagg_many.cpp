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
#include "group/grec.h"
#include "language/apply.h"
#include "language/nyi.h"
#include "runtime/par.h"
#include <math.h>
#include <string.h>
#include <algorithm>
#include <limits>
#include <type_traits>

enum : uint64_t { MB_ROWS = 512, MB_BYTES = 1ull << 28 };

struct ManyJob {
  const void* keys;
  int32_t kw, T;
  int64_t min;
  uint64_t top;  // the null key's slot (NOTOP: none)
  uint64_t span, n, stride;  // stride: bytes of a slot's record
  const uint8_t* mask;
  AgRecs R;                  // the records' layout
  uint8_t* tab;              // T tables of span records: u32 rows, i32 first row, accumulators
  uint64_t* firsts;          // a bit per row: the groups' first rows
  int32_t bad;               // a float value the unit cannot hold exactly
};

// one column of kind K over the block's m selected rows (rows r, or start.. without a mask) in
// slots gb (out of line: folded into the row loop, each column's loop ran about 8% slower)
template <class VT, AgKind K>
__attribute__((noinline)) static void mb_col(ManyJob* j, uint8_t* tab, int q, uint64_t start, uint32_t m, const int32_t* r, const uint32_t* gb) {
  const VT* v = (const VT*)j->R.vals[q];
  uint64_t st = j->stride, of = j->R.off[q];
  const AgCol c = j->R.col[q];
  for (uint32_t e = 0; e < m; e++) AgKd<K>::fold(tab + (uint64_t)gb[e] * st + of, v[r ? (uint64_t)r[e] : start + e], c, &j->bad);
}
template <AgKind K> static void mb_kind(ManyJob* j, uint8_t* tab, int q, uint64_t s, uint32_t m, const int32_t* r, const uint32_t* gb) {
  uint64_t st = j->stride, of = j->R.off[q];
  if constexpr (AgKd<K>::in == IN_VAL) {
    switch (j->R.col[q].vw) {
      case 0: mb_col<int8_t, K>(j, tab, q, s, m, r, gb); break;
      case 1: mb_col<int16_t, K>(j, tab, q, s, m, r, gb); break;
      case 2: mb_col<int32_t, K>(j, tab, q, s, m, r, gb); break;
      case 3: mb_col<int64_t, K>(j, tab, q, s, m, r, gb); break;
      default: mb_col<double, K>(j, tab, q, s, m, r, gb);
    }
  } else if constexpr (AgKd<K>::in == IN_ROW) {
    for (uint32_t e = 0; e < m; e++)
      AgKd<K>::fold(tab + (uint64_t)gb[e] * st + of, r ? (uint32_t)r[e] : (uint32_t)(s + e), j->R.col[q], &j->bad);
  } else if constexpr (AgKd<K>::in == IN_PAIR) {
    double p[MB_ROWS], w[MB_ROWS];
    bool ratio = AgKd<K>::npair == 2;
    ag_fblock(j->R.wts[q], j->R.wt[q], s, m, r, p), ag_fblock(j->R.vals[q], j->R.vt[q], s, m, r, w);
    ag_wpairs(p, w, m, ratio);
    const AgCol c = j->R.col[q];
    for (uint32_t e = 0; e < m; e++) AgKd<K>::fold(tab + (uint64_t)gb[e] * st + of, AgPair{p[e], w[e]}, c, &j->bad);
  }  // IN_NONE: the record's header holds it
}

static void mb_rows(void* c, int32_t t) {
  ManyJob* j = (ManyJob*)c;
  uint8_t* tab = j->tab + (uint64_t)t * j->span * j->stride;
  grec_start(&j->R, tab, j->span, j->stride);
  uint32_t gb[MB_ROWS];
  int32_t rb[MB_ROWS];
  for (uint64_t start = par_slice(j->n, t, j->T), hi = par_slice(j->n, t + 1, j->T); start < hi; start += MB_ROWS) {
    uint32_t len = (uint32_t)(hi - start < MB_ROWS ? hi - start : (uint64_t)MB_ROWS);
    const int32_t* r;
    uint32_t m = gsub(j->keys, j->kw, j->min, j->top, j->mask, start, len, rb, &r, gb);
    for (uint32_t e = 0; e < m; e++) {
      uint32_t* h = (uint32_t*)(tab + (uint64_t)gb[e] * j->stride);
      if (!h[0]++) h[1] = r ? (uint32_t)r[e] : (uint32_t)(start + e);
    }
    for (int q = 0; q < j->R.k; q++) switch (j->R.kind[q]) {
#define X_(k, st, by, fs, doc) case MK_##k: mb_kind<MK_##k>(j, tab, q, start, m, r, gb); break;
        KORVI_KINDS(X_)
#undef X_
        case MK_NONE: break;
      }
  }
}

// slots of job t's share: every thread's record folded into thread 0's, in thread order
static void mb_merge(void* c, int32_t t) {
  ManyJob* j = (ManyJob*)c;
  uint64_t TS = j->span * j->stride;
  for (uint64_t s = par_slice(j->span, t, j->T), hi = par_slice(j->span, t + 1, j->T); s < hi; s++) {
    uint8_t* d = j->tab + s * j->stride;
    for (int32_t u = 1; u < j->T; u++) {
      const uint8_t* o = d + (uint64_t)u * TS;
      if (((const uint32_t*)o)[0]) grec_merge(&j->R, d, o);  // a later thread's rows come later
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
  for (uint64_t i = par_slice(u->n, t, u->T), hi = par_slice(u->n, t + 1, u->T); i < hi; i++) {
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
  for (uint64_t i = par_slice(u->n, t, u->T), hi = par_slice(u->n, t + 1, u->T); i < hi; i += MB_ROWS) {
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

K gagg_many(const int* aggs, int k, K keys, const K* vals, const uint8_t* mask, uint64_t least, K slots, uint64_t span) {
  if (isimm(keys) || k < 1 || k > (int)GR_COLS) return 0;
  int kt = tp(keys);
  if (!ag_key(EN_GMANY, kt)) return 0;
  uint64_t n = nn(keys);
  if (n < ag_th.rows || n >= gagg_rowmax) return 0;
  // slots found already: too many of them decline before any pass over the rows
  if (slots && (!gdense(span, n) || n / span < (least > 2 ? least : 2))) return 0;
  ManyJob j = {};
  j.n = n, j.mask = mask;
  int32_t T = ag_threads(n), TU = (int32_t)std::min<uint64_t>((uint64_t)T, n / ag_th.split);
  if (!grec_kinds(&j.R, EN_GMANY, aggs, k, vals, n) || !grec_units(&j.R, vals, n, TU)) return 0;
  grec_layout(&j.R);
  uint64_t rec = j.R.rec;
  // one thread takes symbols by their ids, aggregate by aggregate, where every aggregate is
  // exact in any order and none an exact float sum (whose bits must come from one path at every
  // thread count)
  if (kt == T_SYM && T < 2 && grec_plain(&j.R)) return 0;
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
  if (!gdense(S, n) || S * j.stride > MB_BYTES) goto out;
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
    void* out[GR_COLS];
    for (int q = 0; q < k; q++) pK(a)[q] = an((uint32_t)G, grec_res(&j.R, q)), out[q] = (void*)pG(pK(a)[q]);
    uint64_t g = 0;
    for (uint64_t w = 0; w < W; w++)
      for (uint64_t b = j.firsts[w]; b; b &= b - 1) {
        uint64_t row = w * 64 + (uint64_t)__builtin_ctzll(b);
        uint64_t s = gslot(kat(j.keys, j.kw, row), j.min, j.top);
        pI(rows)[g] = (int32_t)row;
        grec_fin(&j.R, j.tab + s * j.stride, out, g, (uint32_t)row);
        g++;
      }
    K kv = 0;
    if (!grec_rowvals(&j.R, vals, a)) { m0(a), m0(rows), err_clear(); goto out; }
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
