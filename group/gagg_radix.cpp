// gagg_radix.cpp: several aggregates ("sum", "count", "avg", "min", "max", "first", "last",
// "wsum", "wavg": those the table gives it) of value columns by one key column of very many distinct values (a wide dense range of integers,
// or symbols by their slots in the pool). The rows are partitioned on every thread by the high
// bits of their key's slot, each entry carrying its row, its slot in the partition and its
// values ("last" keeps its latest row, "first" the record's first row, a weighted one its pair's
// rounded product and for the average its weight); one thread
// then folds a whole partition, in row order, into a table of its own small enough for the
// cache, and copies out only the groups found (by slot for integers, packed for the sparser
// slots of symbols), so there is neither a table of every key per thread nor a merge of tables.
// The groups are ranked by first row through a bitmap of first rows, walked in slices of as
// many groups each. Float sums and averages are exact (gunit.h): every result is the same at
// every thread count and on every path.
#include "group/gagg.h"
#include "group/gagg_radix.h"
#include "group/grec.h"
#include "language/apply.h"
#include "language/nyi.h"
#include "runtime/par.h"
#include <string.h>
#include <algorithm>

uint8_t gagg_radix_off = 0;

enum : uint32_t {
  RB = 512,              // rows (entries) a block
  RTAB = 1u << 18,       // bytes of a partition's table at most
  RPMAX = 4096,          // partitions at most
};

struct RadixJob {
  const void* keys;      // keys, or the symbols' slots (int32, min 0)
  int32_t kw, T;
  int64_t min;
  uint64_t top;  // the null key's slot (NOTOP: none)
  uint64_t span, n;
  const uint8_t* mask;
  AgRecs R;                      // the records' layout
  uint32_t eoff[GR_COLS], esz;   // each value's place in an entry (u32 row, u16 slot in its
                                 // partition, values); its bytes
  uint64_t stride;               // a slot's record's bytes
  int32_t shift;                 // a slot's partition: slot >> shift; its place in it: slot & lmask
  uint32_t lmask;
  uint32_t P;
  uint32_t* cur;                 // T x P: entries of slice t in partition p, then their cursors
  uint64_t* poff;                // P + 1: each partition's first entry
  uint8_t* ent;                  // entries, partition-major, rows ascending in each
  uint8_t* tab;                  // the groups' records, partition by partition: u32 rows, u32
                                 // first row, accumulators
  uint32_t* loc;                 // span: the record of each slot that has one
  bool direct;                   // records by slot instead (no loc), for dense integer keys
  uint32_t ngroups;              // records written
  uint64_t* firsts;              // a bit per row: the groups' first rows
  uint32_t next;                 // partitions claimed
  int32_t bad;                   // a float value its column's unit cannot hold
  // the result: group g of slice t from gb[t]
  uint64_t W, wb[65], gb[65];  // slices of the bitmap's words of about as many groups each
  int32_t* rows;
  K kv;
  int32_t kt;
  const int32_t* ids;            // symbol keys: their ids
  void* out[GR_COLS];
};

static void rx_count(void* c, int32_t t) {
  RadixJob* j = (RadixJob*)c;
  uint32_t* h = j->cur + (uint64_t)t * j->P;
  uint32_t gb[RB];
  int32_t rb[RB];
  const int32_t* r;
  for (uint64_t s = par_slice(j->n, t, j->T), hi = par_slice(j->n, t + 1, j->T); s < hi; s += RB) {
    uint32_t m = gsub(j->keys, j->kw, j->min, j->top, j->mask, s, (uint32_t)std::min<uint64_t>(hi - s, RB), rb, &r, gb);
    for (uint32_t e = 0; e < m; e++) h[gb[e] >> j->shift]++;
  }
}

template <class VT> static void rx_put(uint8_t* const* dp, const void* v, uint64_t s, uint32_t m, const int32_t* r) {
  const VT* x = (const VT*)v;
  for (uint32_t e = 0; e < m; e++) memcpy(dp[e], &x[r ? (uint64_t)r[e] : s + e], sizeof(VT));
}

// column q's inputs of kind K of the block's m entries at dp (rows r, or s.. without a mask):
// its values, or its pairs' products and for the ratio their weights; none for the kinds that
// read only the rows
template <AgKind K> static void rx_enter(RadixJob* j, int q, uint8_t** dp, uint64_t s, uint32_t m, const int32_t* r) {
  if constexpr (AgKd<K>::in == IN_PAIR) {
    double p[RB], w[RB];
    bool ratio = AgKd<K>::npair == 2;
    ag_fblock(j->R.wts[q], j->R.wt[q], s, m, r, p), ag_fblock(j->R.vals[q], j->R.vt[q], s, m, r, w);
    ag_wpairs(p, w, m, ratio);
    for (uint32_t e = 0; e < m; e++) {
      memcpy(dp[e] + j->eoff[q], &p[e], 8);
      if (ratio) memcpy(dp[e] + j->eoff[q] + 8, &w[e], 8);
    }
  } else if constexpr (AgKd<K>::in == IN_VAL) {
    for (uint32_t e = 0; e < m; e++) dp[e] += j->eoff[q];
    switch (j->R.col[q].vw) {
      case 0: rx_put<int8_t>(dp, j->R.vals[q], s, m, r); break;
      case 1: rx_put<int16_t>(dp, j->R.vals[q], s, m, r); break;
      case 2: rx_put<int32_t>(dp, j->R.vals[q], s, m, r); break;
      default: rx_put<int64_t>(dp, j->R.vals[q], s, m, r);
    }
    for (uint32_t e = 0; e < m; e++) dp[e] -= j->eoff[q];
  }
}

static void rx_scatter(void* c, int32_t t) {
  RadixJob* j = (RadixJob*)c;
  uint32_t* cur = j->cur + (uint64_t)t * j->P;
  uint32_t gb[RB];
  int32_t rb[RB];
  uint8_t* dp[RB];
  const int32_t* r;
  for (uint64_t s = par_slice(j->n, t, j->T), hi = par_slice(j->n, t + 1, j->T); s < hi; s += RB) {
    uint32_t m = gsub(j->keys, j->kw, j->min, j->top, j->mask, s, (uint32_t)std::min<uint64_t>(hi - s, RB), rb, &r, gb);
    for (uint32_t e = 0; e < m; e++) {
      uint8_t* d = j->ent + (uint64_t)cur[gb[e] >> j->shift]++ * j->esz;
      uint32_t row = r ? (uint32_t)r[e] : (uint32_t)(s + e);
      uint16_t sl = (uint16_t)(gb[e] & j->lmask);
      memcpy(d, &row, 4), memcpy(d + 4, &sl, 2);
      dp[e] = d;
    }
    for (int q = 0; q < j->R.k; q++) switch (j->R.kind[q]) {
#define X_(k, st, by, fs, doc) case MK_##k: rx_enter<MK_##k>(j, q, dp, s, m, r); break;
        KORVI_KINDS(X_)
#undef X_
        case MK_NONE: break;
      }
  }
}

// one column of kind K over m entries from d into the records rec of a partition's slots
template <class VT, AgKind K> static void rx_col(RadixJob* j, uint8_t* rec, const uint8_t* d, uint32_t m, int q) {
  uint64_t st = j->stride, of = j->R.off[q];
  uint32_t es = j->esz, eo = j->eoff[q];
  const AgCol c = j->R.col[q];
  for (uint32_t e = 0; e < m; e++, d += es) {
    VT x;
    uint16_t sl;
    if constexpr (AgKd<K>::in == IN_ROW) memcpy(&x, d, 4);  // the entry's row
    else memcpy(&x, d + eo, sizeof(VT));
    memcpy(&sl, d + 4, 2);
    AgKd<K>::fold(rec + (uint64_t)sl * st + of, x, c, &j->bad);
  }
}
template <AgKind K> static void rx_kind(RadixJob* j, uint8_t* rec, const uint8_t* d, uint32_t m, int q) {
  if constexpr (AgKd<K>::in == IN_VAL) {
    switch (j->R.col[q].vw) {
      case 0: rx_col<int8_t, K>(j, rec, d, m, q); break;
      case 1: rx_col<int16_t, K>(j, rec, d, m, q); break;
      case 2: rx_col<int32_t, K>(j, rec, d, m, q); break;
      case 3: rx_col<int64_t, K>(j, rec, d, m, q); break;
      default: rx_col<double, K>(j, rec, d, m, q);
    }
  } else if constexpr (AgKd<K>::in == IN_ROW) rx_col<uint32_t, K>(j, rec, d, m, q);  // entries in row order: the latest stays
  else if constexpr (AgKd<K>::in == IN_PAIR) {
    uint64_t st = j->stride, of = j->R.off[q];
    uint32_t es = j->esz, eo = j->eoff[q];
    const AgCol c = j->R.col[q];
    for (uint32_t e = 0; e < m; e++, d += es) {
      AgPair x = {0, 0};
      uint16_t sl;
      memcpy(&sl, d + 4, 2), memcpy(&x.p, d + eo, 8);
      if (AgKd<K>::npair == 2) memcpy(&x.w, d + eo + 8, 8);
      AgKd<K>::fold(rec + (uint64_t)sl * st + of, x, c, &j->bad);
    }
  }  // IN_NONE: the record's header holds it
}

// the partitions claimed one by one: each one's records cleared in the worker's own table,
// filled from its entries in blocks (a block's entries stay in the cache for all columns), and
// its groups' records copied out together, their places by slot in loc, their first rows marked
static void rx_part(void* c, int32_t) {
  RadixJob* j = (RadixJob*)c;
  uint8_t* rec = (uint8_t*)malloc((j->lmask + 1ull) * j->stride);
  if (!rec) { __atomic_store_n(&j->bad, 1, __ATOMIC_RELAXED); return; }
  for (uint32_t p; (p = __atomic_fetch_add(&j->next, 1, __ATOMIC_RELAXED)) < j->P;) {
    uint32_t base = p << j->shift;
    uint64_t ns = std::min<uint64_t>(1ull << j->shift, j->span - base);
    grec_start(&j->R, rec, ns, j->stride);
    for (uint64_t e0 = j->poff[p], e1 = j->poff[p + 1]; e0 < e1; e0 += RB) {
      uint32_t m = (uint32_t)std::min<uint64_t>(e1 - e0, RB);
      const uint8_t* d = j->ent + e0 * j->esz;
      for (uint32_t e = 0; e < m; e++) {
        uint32_t row;
        uint16_t sl;
        memcpy(&row, d + (uint64_t)e * j->esz, 4), memcpy(&sl, d + (uint64_t)e * j->esz + 4, 2);
        uint32_t* h = (uint32_t*)(rec + (uint64_t)sl * j->stride);
        if (!h[0]++) h[1] = row;
      }
      for (int q = 0; q < j->R.k; q++) switch (j->R.kind[q]) {
#define X_(k, st, by, fs, doc) case MK_##k: rx_kind<MK_##k>(j, rec, d, m, q); break;
          KORVI_KINDS(X_)
#undef X_
          case MK_NONE: break;
        }
    }
    uint64_t g = base, w = j->stride / 8;
    if (!j->direct) {
      uint32_t G = 0;
      for (uint64_t s = 0; s < ns; s++) G += ((const uint32_t*)(rec + s * j->stride))[0] != 0;
      g = __atomic_fetch_add(&j->ngroups, G, __ATOMIC_RELAXED);
    }
    for (uint64_t s = 0; s < ns; s++) {
      const uint64_t* h = (const uint64_t*)(rec + s * j->stride);
      if (!(uint32_t)h[0]) continue;
      uint64_t* d = (uint64_t*)(j->tab + (j->direct ? base + s : g) * j->stride);
      for (uint64_t i = 0; i < w; i++) d[i] = h[i];
      if (!j->direct) j->loc[base + s] = (uint32_t)g++;
      uint32_t f = (uint32_t)(h[0] >> 32);
      __atomic_fetch_or(&j->firsts[f >> 6], 1ull << (f & 63), __ATOMIC_RELAXED);
    }
  }
  free(rec);
}

// the groups whose first rows lie in words wb[t] .. wb[t + 1] of the bitmap, from group gb[t]
// on; a batch's keys and then its records are fetched ahead, their reads being far apart
static void rx_out(void* c, int32_t t) {
  RadixJob* j = (RadixJob*)c;
  uint64_t g = j->gb[t];
  int kw = wcode(j->kt);
  enum { NB = 32 };
  uint64_t rb[NB];
  const uint8_t* db[NB];
  int64_t kb[NB];
  uint64_t w = j->wb[t], hi = j->wb[t + 1], b = w < hi ? j->firsts[w] : 0;
  for (;;) {
    uint32_t m = 0;
    while (m < NB && w < hi) {
      if (!b) { if (++w < hi) b = j->firsts[w]; continue; }
      rb[m++] = w * 64 + (uint64_t)__builtin_ctzll(b), b &= b - 1;
    }
    if (!m) break;
    for (uint32_t e = 0; e < m; e++) {
      __builtin_prefetch((const uint8_t*)j->keys + (rb[e] << j->kw));
      if (j->ids) __builtin_prefetch(j->ids + rb[e]);
    }
    for (uint32_t e = 0; e < m; e++) {
      kb[e] = kat(j->keys, j->kw, rb[e]);
      if (!j->direct) __builtin_prefetch(j->loc + gslot(kb[e], j->min, j->top));
    }
    for (uint32_t e = 0; e < m; e++) {
      uint64_t sl = gslot(kb[e], j->min, j->top);
      db[e] = j->tab + (j->direct ? sl : (uint64_t)j->loc[sl]) * j->stride;
      __builtin_prefetch(db[e]), __builtin_prefetch(db[e] + j->stride - 1);
    }
    for (uint32_t e = 0; e < m; e++, g++) {
      uint64_t row = rb[e];
      const uint8_t* d = db[e];
      j->rows[g] = (int32_t)row;
      if (j->ids) pI(j->kv)[g] = j->ids[row];
      else kput(j->kv, kw, g, kb[e]);
      grec_fin(&j->R, d, j->out, g, (uint32_t)row);
    }
  }
}

// a block of the heap of n bytes at least, 64-byte aligned at *p (0 when not obtained)
static K rx_block(uint64_t n, uint8_t** p) {
  K b = anl((n + 71) / 8, T_LONG);
  if (!b) { err_clear(); return 0; }
  *p = (uint8_t*)(((uintptr_t)pJ(b) + 63) & ~(uintptr_t)63);
  return b;
}

bool gagg_radix_may(K keys) {
  if (gagg_radix_off || isimm(keys) || nn(keys) < ag_th.rows) return false;
  int kt = tp(keys);
  if (kt == T_SYM) return sym_range_names(keys) >= ag_th.span / 2;
  if (kt < T_BYTE || kt > T_LONG) return false;
  // integers: a sample's span, without a pass over them all
  const void* p = pG(keys);
  int kw = wcode(kt);
  uint64_t n = nn(keys), st = n >> 12 ? n >> 12 : 1;
  int64_t a = WJ, b = NJ, L = kw == 2 ? INT32_MIN : NJ;
  for (uint64_t i = 0; i < n; i += st) {
    int64_t v = kat(p, kw, i);
    if (kw >= 2 && v == L) continue;  // the null key, set apart in a slot of its own
    a = v < a ? v : a, b = v > b ? v : b;
  }
  if (a > b) return false;
  // (a span past the engine's, seen already in the sample, declines here as well)
  uint64_t d = (uint64_t)b - (uint64_t)a;
  return d >= ag_th.span / 2 && gdense(d, n);
}

K gagg_radix(const int* aggs, int k, K keys, const K* vals, const uint8_t* mask) {
  if (!gagg_radix_may(keys) || k < 1 || k > (int)GR_COLS) return 0;
  int kt = tp(keys);
  if (!ag_key(EN_GRADIX, kt)) return 0;
  uint64_t n = nn(keys);
  if (n < ag_th.rows || n >= gagg_rowmax) return 0;
  RadixJob j = {};
  j.n = n, j.mask = mask, j.kt = kt;
  int32_t T = ag_threads(n);
  if (!grec_kinds(&j.R, EN_GRADIX, aggs, k, vals, n)) return 0;
  // the key range: wide enough that per-thread tables would leave the cache, dense enough that
  // a record a slot stays within a few times the rows
  K codes = 0;
  j.top = NOTOP;
  if (kt == T_SYM) {
    if (sym_slots(keys, T, &codes, &j.span)) return 0;
    j.keys = pI(codes), j.kw = 2, j.min = 0, j.ids = pI(keys);
  } else {
    int64_t mn, mx;
    j.keys = pG(keys), j.kw = wcode(kt);
    gmmN(j.keys, j.kw, n, T, &mn, &mx, &j.top);
    j.min = mn, j.span = (uint64_t)mx - (uint64_t)mn + 1 + (j.top != NOTOP);
    if (j.span >= 1ull << 31) return 0;
  }
  K r = 0, bc = 0, be = 0, bt = 0, bl = 0;
  uint64_t S = j.span;
  if (S < ag_th.span || !gdense(S, n)) goto out;
  // float columns' units, after the keys have shown the engine takes them; then the records,
  // and the entries: u32 row, u16 slot in its partition, each column's input
  if (!grec_units(&j.R, vals, n, T)) goto out;
  grec_layout(&j.R);
  j.stride = j.R.rec;  // whole words
  j.esz = 6;
  for (int q = 0; q < k; q++) j.eoff[q] = j.esz, j.esz += grec_entry(&j.R, q);
  j.esz = (j.esz + 1) & ~1u;
  {
    // partitions of 2^shift slots: a table within RTAB bytes, at least eight partitions a
    // thread, and at most RPMAX of them
    int32_t sh = 63 - __builtin_clzll(std::max<uint64_t>(RTAB / j.stride, 1));
    while (sh > 6 && (S >> sh) < 8 * (uint64_t)T) sh--;
    while ((S + (1ull << sh) - 1) >> sh > RPMAX) sh++;
    if (sh > 16) goto out;
    j.lmask = (1u << sh) - 1;
    j.shift = sh, j.P = (uint32_t)((S + (1ull << sh) - 1) >> sh), j.T = T;
    uint8_t* p;
    if (!(bc = rx_block((uint64_t)T * j.P * 4 + (j.P + 1) * 8 + (n + 64) / 64 * 8, &p))) goto out;
    j.cur = (uint32_t*)p, j.poff = (uint64_t*)(p + (((uint64_t)T * j.P * 4 + 7) & ~7ull));
    j.firsts = j.poff + j.P + 1;
    j.W = (n + 63) / 64;
    memset(j.cur, 0, (uint64_t)T * j.P * 4), memset(j.firsts, 0, j.W * 8);
    par_run(T, rx_count, &j);
    uint64_t at = 0;
    for (uint32_t q = 0; q < j.P; q++) {
      j.poff[q] = at;
      for (int32_t t = 0; t < T; t++) {
        uint32_t c = j.cur[(uint64_t)t * j.P + q];
        j.cur[(uint64_t)t * j.P + q] = (uint32_t)at, at += c;
      }
    }
    j.poff[j.P] = at;
    // records by slot, or for as many groups as slots or rows, whichever is fewer
    uint8_t* lp;
    j.direct = kt != T_SYM;
    if (!(be = rx_block(at * j.esz + 8, &j.ent)) ||
        !(bt = rx_block((j.direct ? S : std::min<uint64_t>(S, at)) * j.stride, &j.tab)) ||
        (!j.direct && !(bl = rx_block(S * 4, &lp))))
      goto out;
    j.loc = j.direct ? nullptr : (uint32_t*)lp;
    par_run(T, rx_scatter, &j);
    par_run(T, rx_part, &j);
    if (j.bad) goto out;
    // first rows crowd the early rows, so the slices split the groups, not the rows
    uint64_t G = 0;
    for (uint64_t w = 0; w < j.W; w++) G += (uint64_t)__builtin_popcountll(j.firsts[w]);
    for (uint64_t w = 0, g = 0, t = 0; t < (uint64_t)T; t++) {
      j.wb[t] = w, j.gb[t] = g;
      for (uint64_t to = G * (t + 1) / (uint64_t)T; w < j.W && g < to; w++) g += (uint64_t)__builtin_popcountll(j.firsts[w]);
    }
    j.wb[T] = j.W;
    K rows = an((uint32_t)G, T_INT), a = an((uint32_t)k, T_LIST);
    j.kv = an((uint32_t)G, kt), j.rows = pI(rows);
    for (int q = 0; q < k; q++) pK(a)[q] = an((uint32_t)G, grec_res(&j.R, q)), j.out[q] = (void*)pG(pK(a)[q]);
    par_run(T, rx_out, &j);
    if (!grec_rowvals(&j.R, vals, a)) { m0(a), m0(rows), m0(j.kv), err_clear(); goto out; }
    r = an(3, T_LIST);
    pK(r)[0] = j.kv, pK(r)[1] = a, pK(r)[2] = rows;
  }
out:
  if (bc) m0(bc);
  if (be) m0(be);
  if (bt) m0(bt);
  if (bl) m0(bl);
  if (codes) m0(codes);
  return r;
}
