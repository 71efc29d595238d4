// gsort.cpp: the builtin `gtop`, each group's values in the order of a grade: the list a query
// gives for {x@>x} or {x@<x} of a column by keys, or n# of it. (dir; keys; vals; n[; mask]):
// dir 1 descending (the grade >), 0 ascending (<); n a long atom, 0N for the whole group, else
// n items taken from the group's sorted values as # takes them (repeated when the group has
// fewer). The groups (keys, first rows, order) are those of "count" over the same rows, so the
// result sits beside the other aggregates of a select: (keys; one vector per group; first rows).
// Order is by (order key, row): the grade's stable order, NaN lowest and -0.0 equal to 0.0 for
// floats, 0N lowest for integers and temporal values. For n up to GT_FEW each slice of rows
// keeps every group's first n in one pass (by integer keys of a narrow range with no pass of
// "count" before it); otherwise the rows are laid out group after group in row order by one
// counting pass and each group is sorted on the pool (a group past GT_MAXSORT rows by the grade
// after them). Declines (the empty general list) for other value or key types, for no row
// selected, and for n past GT_MAXSORT. dir 2 or 3 (ascending, descending) gives the flat form
// instead: each group's first n items, no more than its rows, one after another in one vector,
// the groups in the order of their keys' grade, with each item's key: (keys; values). dir 4 or 5 (ascending,
// descending) gives the groups in the order of their keys' grade instead of that of "count", for
// a select whose only aggregate this is: its rows then need no reordering by key. Any of these
// plus 8 stops each group's list at its rows, as n sublist of the sorted values gives it.
#include "group/gagg.h"
#include "arith/cast.h"
#include "language/apply.h"
#include "language/nyi.h"
#include "lists/find.h"
#include "lists/grade.h"
#include "runtime/err.h"
#include "runtime/interrupt.h"
#include "runtime/par.h"
#include "runtime/sym.h"
#include <algorithm>
#include <string.h>
#include <type_traits>

// A group sorts on one thread: past this many items it is sorted by the grade the general path
// takes (after the pool has sorted the others), which sorts on every thread.
enum : uint64_t { GT_MAXSORT = 65536 };
// the entries that slices of the rows may hold together (each len items a group) before the
// rows are partitioned by ranges of entries of one table instead
uint64_t gtop_slice_most = 8388608;
// the most bytes of entries a bucket of the partitioned pass spans (a worker's share in cache)
uint64_t gtop_bucket_bytes = 262144;
// the most groups laid out by slices of the rows
uint64_t gtop_lay_most = 262144;

struct GtItem { int64_t k; uint32_t r; };

// the order key of a value: the grade's order as a signed 64-bit value (descending as its
// complement, so that both directions sort ascending on (key, row))
template <class V> static inline int64_t gt_key(V x, bool desc) {
  int64_t k;
  if constexpr (std::is_floating_point_v<V>) k = fkey(x);
  else k = (int64_t)x;
  return desc ? ~k : k;
}

// The selected rows and their order keys laid out group after group in row order by a
// counting pass over T slices (by the partitioned pass below for many groups): each row's
// group (-1 for none) from its code less base through s2g (direct slots), or the code itself
// (found among the groups: ng for none).
struct GtRows {
  const void* codes;
  int cw;
  int64_t base;
  const int32_t* s2g;
  uint64_t m, ng, n;
  const uint8_t* mask;
  const void* vals;
  int vw;  // value width code 0..3; 4 floats
  bool desc;
  int32_t T;
  uint32_t* cnt;  // T x ng: rows of slice t per group, then the slice's cursors
  uint32_t* rows;
  int64_t* keys;
  uint64_t top;  // direct slots: the null key's slot (NOTOP: none)
  uint8_t* fo;           // the flat form: every group's items in one vector, group g's from
  const uint64_t* fst;   // item fst[g] on, no more than the group's rows (null: per group)
};
// the slot of row i (its direct slot, or its group's code; -1 for none), and its group
static inline int64_t gt_slot(const GtRows* j, uint64_t i) {
  if (j->mask && !j->mask[i]) return -1;
  uint64_t c = (uint64_t)kat(j->codes, j->cw, i) - (uint64_t)j->base;
  if (j->s2g) return c < j->m ? (int64_t)c : j->top < j->m ? (int64_t)j->top : -1;
  return c < j->ng ? (int64_t)c : j->top < j->ng ? (int64_t)j->top : -1;
}
static inline int64_t gt_grp(const GtRows* j, uint64_t i) {
  int64_t c = gt_slot(j, i);
  return c >= 0 && j->s2g ? j->s2g[c] : c;
}
template <bool PUT, class V> static void gt_lay1(GtRows* j, int32_t t) {
  uint64_t lo = par_slice(j->n, t, j->T), hi = par_slice(j->n, t + 1, j->T);
  uint32_t* cn = j->cnt + (uint64_t)t * j->ng;
  const V* v = (const V*)j->vals;
  bool desc = j->desc;
  for (uint64_t i = lo; i < hi; i++) {
    if (!(i & 65535) && stop_pending()) return;  // the caller answers the stop
    int64_t g = gt_grp(j, i);
    if (g < 0) continue;
    if (PUT) {
      uint32_t p = cn[g]++;
      j->rows[p] = (uint32_t)i, j->keys[p] = gt_key<V>(v[i], desc);
    } else cn[g]++;
  }
}
// f called with a null pointer of the value type of width code vw (0..3 integers, 4 floats)
template <class F> static inline void gt_by_vw(int vw, F f) {
  switch (vw) {
    case 0: f((int8_t*)nullptr); break;
    case 1: f((int16_t*)nullptr); break;
    case 2: f((int32_t*)nullptr); break;
    case 3: f((int64_t*)nullptr); break;
    default: f((double*)nullptr);
  }
}
template <bool PUT> static void gt_lay(void* c, int32_t t) {
  GtRows* j = (GtRows*)c;
  gt_by_vw(j->vw, [&](auto* v) { gt_lay1<PUT, std::remove_pointer_t<decltype(v)>>(j, t); });
}

struct GtJob {
  const void* vals;
  int vw;               // value width code 0..3 (floats 3)
  int64_t take;         // items per group, -1 the whole group
  bool upto;            // no more than the group's rows
  uint64_t ng;
  const uint64_t* off;  // ng + 1 offsets into rows and keys
  const uint32_t* rows;
  const int64_t* keys;
  K* out;               // the groups' result vectors, made before the jobs
  uint8_t* fo;          // or the flat form's (GtRows)
  const uint64_t* fst;
  uint64_t step, next;
  GtItem* buf[64];
  uint64_t cap[64];
  bool fail[64];
};

static inline void gt_put(void* o, int vw, uint64_t j, const void* v, uint64_t i) {
  switch (vw) {
    case 0: ((int8_t*)o)[j] = ((const int8_t*)v)[i]; break;
    case 1: ((int16_t*)o)[j] = ((const int16_t*)v)[i]; break;
    case 2: ((int32_t*)o)[j] = ((const int32_t*)v)[i]; break;
    default: ((int64_t*)o)[j] = ((const int64_t*)v)[i];
  }
}

// item q of o from its order key k and its row i: an integer is its key, a float its key's image
// but for 0.0 and -0.0 (one key) and the NaNs (one key), read back from the row; an entry's rows
// lie anywhere in the column, and reading each is a miss
static inline void gt_putk(void* o, const GtRows* L, uint64_t q, int64_t k, uint32_t i) {
  int64_t v = L->desc ? ~k : k;
  switch (L->vw) {
    case 0: ((int8_t*)o)[q] = (int8_t)v; break;
    case 1: ((int16_t*)o)[q] = (int16_t)v; break;
    case 2: ((int32_t*)o)[q] = (int32_t)v; break;
    case 3: ((int64_t*)o)[q] = v; break;
    default:
      if (v == fkey_bits(0) || v == fkey_bits(0x7FF8000000000000ull)) ((int64_t*)o)[q] = ((const int64_t*)L->vals)[i];
      else ((uint64_t*)o)[q] = fkey_inv_bits(v);
  }
}

// (k, row) into the first h (held, at most len) of len items in (key, row) order, rows coming
// in ascending order: a later row goes in only below a strictly greater key (when all len are
// held, the last falls out)
static inline void gt_ins(int64_t* bk, uint32_t* br, uint64_t h, uint64_t len, int64_t k, uint32_t row) {
  if (h == len && k >= bk[len - 1]) return;
  uint64_t p = h < len ? h : len - 1;
  while (p > 0 && bk[p - 1] > k) bk[p] = bk[p - 1], br[p] = br[p - 1], p--;
  bk[p] = k, br[p] = row;
}

// A group's first len (< its count, at most GT_FEW) in (key, row) order, in one pass.
enum : uint64_t { GT_FEW = 16 };
static void gt_few(const int64_t* kk, const uint32_t* rr, uint64_t cn, uint64_t len, uint32_t* br) {
  int64_t bk[GT_FEW];
  for (uint64_t q = 0; q < cn; q++) gt_ins(bk, br, q < len ? q : len, len, kk[q], rr[q]);
}

// n# of a group's sorted values for n up to GT_FEW, with no layout: each of T slices keeps
// every group's first len items of its rows in one pass, and each group then takes the first
// len of the slices' items, slice after slice (rows ascending), repeated when the group has
// fewer. A slice's entry for a group (or for a key's slot), stride bytes: its rows seen and
// its first row (32 bits each), len keys, len rows, so that a row's update touches one entry.
struct GtTop {
  GtRows* L;
  uint64_t len, ne, stride;  // ne entries per slice
  uint8_t* st;               // T x ne entries; each slice clears its own
  uint64_t ng;               // groups, and the entry of each (null: group g's is entry g)
  const uint32_t* g2e;
  K* out;
  bool srt;                  // a group of exactly len rows marked sorted (ascending)
  int vw;
  uint64_t step, next;
  // partitioned (W workers; 0: T slices of the rows, each with its own entries): the rows are
  // scattered by range of entries and each range's rows then kept by one worker in one table,
  // so many groups need no table per slice, no merge of slices, and no miss a row
  int32_t W;
  // the flat form's keys: each group's key (kb bytes, of gk) at each of its items in fk
  uint8_t* fk;
  const uint8_t* gk;
  int kb;
  bool upto;  // each group's list no longer than its rows
};
static inline void gt_ent(uint8_t* e, uint64_t len, uint32_t** h, int64_t** bk, uint32_t** br) {
  *h = (uint32_t*)e, *bk = (int64_t*)(e + 8), *br = (uint32_t*)(e + 8 + 8 * len);
}
// row r of order key k into entry e: counted, its first row kept, among its first len items
static inline void gt_keep(uint8_t* e, uint64_t len, int64_t k, uint32_t r) {
  uint32_t *h, *br;
  int64_t* bk;
  gt_ent(e, len, &h, &bk, &br);
  if (!h[0]) h[1] = r;
  gt_ins(bk, br, h[0] < len ? h[0] : len, len, k, r);
  h[0]++;
}
template <class V> static void gt_top1(GtTop* j, int32_t t) {
  GtRows* L = j->L;
  uint64_t lo = par_slice(L->n, t, L->T), hi = par_slice(L->n, t + 1, L->T);
  uint64_t sw = j->stride;
  uint8_t* st = j->st + (uint64_t)t * j->ne * sw;
  memset(st, 0, j->ne * sw);
  const V* v = (const V*)L->vals;
  uint64_t len = j->len;
  bool desc = L->desc;
  // the entries of rows some way ahead are fetched while this row's is updated: the groups'
  // entries outgrow the cache, and each row's update waits on its entry
  enum : uint64_t { AHEAD = 16 };
  for (uint64_t i = lo; i < hi && i < lo + AHEAD; i++) {
    int64_t g = gt_grp(L, i);
    if (g >= 0) __builtin_prefetch(st + (uint64_t)g * sw, 1);
  }
  for (uint64_t i = lo; i < hi; i++) {
    if (!(i & 65535) && stop_pending()) return;
    if (i + AHEAD < hi) {
      int64_t f = gt_grp(L, i + AHEAD);
      if (f >= 0) __builtin_prefetch(st + (uint64_t)f * sw, 1);
    }
    int64_t g = gt_grp(L, i);
    if (g >= 0) gt_keep(st + (uint64_t)g * sw, len, gt_key<V>(v[i], desc), (uint32_t)i);
  }
}
static void gt_top(void* c, int32_t t) {
  GtTop* j = (GtTop*)c;
  gt_by_vw(j->L->vw, [&](auto* v) { gt_top1<std::remove_pointer_t<decltype(v)>>(j, t); });
}

// The partitioned pass: T slices of the rows count, then scatter, their selected rows by bucket
// (a range of 2^sh entries, within a few hundred KB) as (order key, row, entry), slice after
// slice, so a bucket's rows stay in row order; then workers take the buckets, largest first,
// each in cache: the first len items of its entries (gt_bucket), or its groups' rows laid out
// (gt_laybk). An entry is a row's slot (its key's, or its group's code), or (grp) its group.
struct GtRec { int64_t k; uint32_t r, e; };
struct GtPart {
  GtRows* L;
  GtTop* j;        // the first len items' table (gt_bucket)
  uint64_t* off;   // the layout's ng + 1 offsets (gt_laybk)
  bool grp;
  int32_t T;
  uint64_t m, P;   // entries, buckets
  int sh;
  uint64_t* at;    // T x P: each slice's rows per bucket, then its cursor in each
  uint64_t* bs;    // P + 1: each bucket's first record
  uint32_t* ord;   // the buckets by size, largest first
  GtRec* rec;
  uint64_t next, tot;  // the records
};
template <bool PUT, class V> static void gt_scat1(GtPart* p, int32_t t) {
  GtRows* L = p->L;
  uint64_t lo = par_slice(L->n, t, p->T), hi = par_slice(L->n, t + 1, p->T);
  uint64_t* at = p->at + (uint64_t)t * p->P;
  const V* v = (const V*)L->vals;
  bool desc = L->desc, grp = p->grp;
  int sh = p->sh;
  GtRec* rec = p->rec;
  for (uint64_t i = lo; i < hi; i++) {
    if (!(i & 65535) && stop_pending()) return;
    int64_t c = grp ? gt_grp(L, i) : gt_slot(L, i);
    if (c < 0) continue;
    uint64_t& q = at[(uint64_t)c >> sh];
    if (PUT) rec[q] = {gt_key<V>(v[i], desc), (uint32_t)i, (uint32_t)c};
    q++;
  }
}
template <bool PUT> static void gt_scat(void* c, int32_t t) {
  GtPart* p = (GtPart*)c;
  gt_by_vw(p->L->vw, [&](auto* v) { gt_scat1<PUT, std::remove_pointer_t<decltype(v)>>(p, t); });
}
// the next bucket by size and its entries [*ea, *eb); false when none is left
static inline bool gt_next_bucket(GtPart* p, uint64_t* b, uint64_t* ea, uint64_t* eb) {
  uint64_t k = __atomic_fetch_add(&p->next, 1, __ATOMIC_RELAXED);
  if (k >= p->P || stop_pending()) return false;
  *b = p->ord[k], *ea = *b << p->sh, *eb = (*b + 1) << p->sh;
  *eb = *eb < p->m ? *eb : p->m;
  return true;
}
static void gt_bucket(void* c, int32_t) {
  GtPart* p = (GtPart*)c;
  GtTop* j = p->j;
  uint64_t len = j->len, sw = j->stride, b, ea, eb;
  uint8_t* st = j->st;
  const GtRec* rec = p->rec;
  while (gt_next_bucket(p, &b, &ea, &eb)) {
    memset(st + ea * sw, 0, (eb - ea) * sw);
    // the bounds and tables in locals: the entries' stores would have them read again each row
    const GtRec *x = rec + p->bs[b], *xe = rec + p->bs[b + 1];
    for (; x < xe; x++) gt_keep(st + (uint64_t)x->e * sw, len, x->k, x->r);
  }
}
// a bucket's groups counted, given their offsets from the bucket's first record on (the rows
// of the groups before it), and their rows and keys laid out in row order
static void gt_laybk(void* c, int32_t) {
  GtPart* p = (GtPart*)c;
  GtRows* L = p->L;
  uint32_t* cn = L->cnt;
  uint64_t b, ea, eb;
  while (gt_next_bucket(p, &b, &ea, &eb)) {
    const GtRec *x = p->rec + p->bs[b], *xe = p->rec + p->bs[b + 1];
    for (const GtRec* q = x; q < xe; q++) cn[q->e]++;
    uint64_t o = p->bs[b];
    for (uint64_t g = ea; g < eb; g++) p->off[g] = o, o += cn[g], cn[g] = (uint32_t)p->off[g];
    for (const GtRec* q = x; q < xe; q++) {
      uint32_t at = cn[q->e]++;
      L->rows[at] = q->r, L->keys[at] = q->k;
    }
  }
}
// the partitioned pass on T threads over m entries of sw bytes each; false when its scratch
// is not to be had
static bool gt_part(GtPart* p, uint64_t sw, void (*bucket)(void*, int32_t)) {
  uint64_t m = p->m;
  int sh = 0;
  while (((2ull << sh) * sw) <= gtop_bucket_bytes) sh++;
  while ((m >> sh) >= 512) sh++;
  uint64_t P = ((m - 1) >> sh) + 1;
  int32_t T = p->T;
  p->P = P, p->sh = sh, p->next = 0, p->rec = nullptr;
  p->at = (uint64_t*)calloc((uint64_t)T * P, 8), p->bs = (uint64_t*)malloc((P + 1) * 8), p->ord = (uint32_t*)malloc(P * 4);
  K rk = 0;
  bool ok = p->at && p->bs && p->ord;
  if (ok) {
    par_run(T, gt_scat<false>, p);
    ok = !stop_pending();
  }
  if (ok) {
    uint64_t tot = 0;
    for (uint64_t b = 0; b < P; b++) {
      p->bs[b] = tot;
      for (int32_t t = 0; t < T; t++) { uint64_t* c = p->at + (uint64_t)t * P + b; uint64_t k = *c; *c = tot, tot += k; }
      p->ord[b] = (uint32_t)b;
    }
    p->bs[P] = p->tot = tot;
    const uint64_t* bs = p->bs;
    std::sort(p->ord, p->ord + P, [bs](uint32_t a, uint32_t b) { return bs[a + 1] - bs[a] > bs[b + 1] - bs[b]; });
    rk = anl((tot * sizeof(GtRec) + 7) / 8 + 1, T_LONG);  // the heap's own blocks: a repeat finds its pages mapped
    ok = rk;
  }
  if (ok) {
    p->rec = (GtRec*)pJ(rk);
    par_run(T, gt_scat<true>, p);
    par_run(T, bucket, p);
  }
  ok = ok && !stop_pending();
  if (rk) m0(rk);
  free(p->at), free(p->bs), free(p->ord);
  return ok;
}
// j's one table of ne entries by the partitioned pass on its W threads
static bool gt_part_top(GtTop* j) {
  GtPart p = {j->L, j, nullptr, false, j->W, j->ne};
  return gt_part(&p, j->stride, gt_bucket);
}
static void gt_merge(void* c, int32_t) {
  GtTop* j = (GtTop*)c;
  uint64_t len = j->len, ng = j->ng, ne = j->ne;
  for (;;) {
    uint64_t g = __atomic_fetch_add(&j->next, j->step, __ATOMIC_RELAXED);
    if (g >= ng || stop_pending()) break;
    uint64_t e = g + j->step < ng ? g + j->step : ng;
    // entries by slot lie in another order than the groups, and each group's vector anywhere
    // in the heap: both fetched some groups ahead
    enum : uint64_t { AHEAD = 16 };
    for (uint64_t q = g; q < e && q < g + AHEAD; q++) {
      if (j->g2e) __builtin_prefetch(j->st + (uint64_t)j->g2e[q] * j->stride);
      if (!j->L->fo) __builtin_prefetch(pG(j->out[q]), 1);
    }
    for (; g < e; g++) {
      if (g + AHEAD < e) {
        if (j->g2e) __builtin_prefetch(j->st + (uint64_t)j->g2e[g + AHEAD] * j->stride);
        if (!j->L->fo) __builtin_prefetch(pG(j->out[g + AHEAD]), 1);
      }
      int64_t fk[GT_FEW];
      uint32_t fr[GT_FEW];
      uint64_t fh = 0, rows = 0, en = j->g2e ? j->g2e[g] : g;
      for (int32_t t = 0; t < j->L->T; t++) {
        uint32_t *h, *br;
        int64_t* bk;
        gt_ent(j->st + ((uint64_t)t * ne + en) * j->stride, len, &h, &bk, &br);
        rows += h[0];
        for (uint64_t q = 0; q < h[0] && q < len; q++, fh++) gt_ins(fk, fr, fh < len ? fh : len, len, bk[q], br[q]);
      }
      fh = fh < len ? fh : len;
      if (j->srt && (rows == len || (j->upto && rows < len))) HD(j->out[g])->attr = A_SORTED;  // as gtopC marks the whole group's sort
      const GtRows* L = j->L;
      void* o = L->fo ? (void*)(L->fo + (L->fst[g] << j->vw)) : (void*)pG(j->out[g]);
      uint64_t ln = L->fo || j->upto ? fh : len;
      for (uint64_t q = 0, s = 0; q < ln && fh; q++, s = s + 1 == fh ? 0 : s + 1) gt_putk(o, L, q, fk[s], fr[s]);
      if (j->fk)
        for (uint64_t q = 0; q < fh; q++) memcpy(j->fk + (L->fst[g] + q) * j->kb, j->gk + g * j->kb, j->kb);
    }
  }
}

static void gt_run(void* c, int32_t t) {
  GtJob* j = (GtJob*)c;
  auto lt = [](const GtItem& a, const GtItem& b) { return a.k < b.k || (a.k == b.k && a.r < b.r); };
  for (;;) {
    uint64_t g = __atomic_fetch_add(&j->next, j->step, __ATOMIC_RELAXED);
    if (g >= j->ng || stop_pending()) break;
    for (uint64_t e = g + j->step < j->ng ? g + j->step : j->ng; g < e; g++) {
      uint64_t c0 = j->off[g], cn = j->off[g + 1] - c0;
      uint64_t len = j->take < 0 ? cn : (uint64_t)j->take;
      if ((j->fo || j->upto) && len > cn) len = cn;
      void* o = j->fo ? (void*)(j->fo + (j->fst[g] << j->vw)) : (void*)pG(j->out[g]);
      if (!len) continue;
      if (len > GT_FEW && cn > GT_MAXSORT) continue;  // by the grade after the pool's jobs (gt_big)
      if (len < cn && len <= GT_FEW) {
        uint32_t br[GT_FEW];
        gt_few(j->keys + c0, j->rows + c0, cn, len, br);
        for (uint64_t q = 0; q < len; q++) gt_put(o, j->vw, q, j->vals, br[q]);
        continue;
      }
      if (cn > j->cap[t]) {
        GtItem* b = (GtItem*)realloc(j->buf[t], cn * sizeof(GtItem));
        if (!b) { j->fail[t] = true; return; }
        j->buf[t] = b, j->cap[t] = cn;
      }
      GtItem* p = j->buf[t];
      for (uint64_t q = 0; q < cn; q++) p[q] = {j->keys[c0 + q], j->rows[c0 + q]};
      if (len < cn) std::partial_sort(p, p + len, p + cn, lt);
      else std::sort(p, p + cn, lt);
      for (uint64_t q = 0, s = 0; q < len; q++, s = s + 1 == cn ? 0 : s + 1) gt_put(o, j->vw, q, j->vals, p[s].r);
    }
  }
}

// an integer atom's value (immediate or boxed long)
static bool gt_int(K a, int64_t* v) {
  if (tp(a) == T_IA) { *v = isimm(a) ? ip(a) : 0; return isimm(a); }
  if (tp(a) == T_JA && !isimm(a)) { *v = bxj(a); return true; }
  return false;
}

static K gt_decline(K x) { m0(x); return mR(ce[T_LIST]); }

// the value width code of a type gtop sorts, -1 for others
static int gt_vw(int t) {
  if (t == T_FLOAT) return 4;
  if (t == T_BYTE) return 0;  // integers stored in bytes
  if (t == T_SHORT) return 1;
  if (t == T_INT || t == T_LONG || (t >= T_DATE && t <= T_TSPAN)) return Tw[t] == 5 ? 2 : Tw[t] == 6 ? 3 : -1;
  return -1;
}

// The first len of a group's cn values (rows rs) past GT_MAXSORT in the grade's order, into o: its
// values gathered in row order, graded by < or > as the general path grades them, taken in
// that order; false when memory ran out.
static bool gt_big(const GtJob* j, int vt, bool desc, const uint32_t* rs, uint64_t cn, uint64_t len, void* o) {
  K v = an((uint32_t)cn, vt);
  if (!v) return false;
  for (uint64_t q = 0; q < cn; q++) gt_put(pG(v), j->vw, q, j->vals, rs[q]);
  K gi = desc ? dsc(mR(v)) : asc(mR(v));
  K gl = gi ? ct(T_LONG, gi) : 0;
  if (gl)
    for (uint64_t q = 0; q < len; q++) gt_put(o, j->vw, q, pG(v), (uint64_t)pJ(gl)[q]);
  m0(v);
  if (gl) m0(gl);
  return gl;
}

// Each group's values laid out group after group, then sorted on the pool.
static bool gt_sorted(GtRows* L, int vt, int64_t take, bool cap, K out, int32_t TJ, uint64_t step) {
  uint64_t n = L->n, ng = L->ng;
  int32_t T = ag_threads(n), W = 0;
  while (T > 1 && (uint64_t)T * (ng + 1) > gtop_slice_most) T--;
  // fewer slices than threads, or groups whose cursors outgrow the cache (each row's put is a
  // miss then; on one thread, where no other slice's misses overlap them, from an eighth as
  // many): the rows partitioned by ranges of groups of one table of counts
  if (T < TJ || ng > (TJ > 1 ? gtop_lay_most : gtop_lay_most / 8)) W = TJ, T = 1;
  uint32_t* cnt = (uint32_t*)calloc((uint64_t)T * ng + 1, 4);
  K rows = anl(n + 1, T_INT), lk = rows ? anl(n + 1, T_LONG) : 0;
  uint64_t* off = (uint64_t*)malloc((ng + 1) * 8);
  bool ok = cnt && rows && lk && off;
  if (!lk) err_clear();
  if (ok) {
    L->T = T, L->cnt = cnt, L->rows = (uint32_t*)pI(rows), L->keys = pJ(lk);
    if (W) {
      GtPart p = {L, nullptr, off, true, W, ng};
      ok = gt_part(&p, 12, gt_laybk);  // a group's count and offset
      off[ng] = ok ? p.tot : 0;
    } else {
      par_run(T, gt_lay<false>, L);
      ok = !stop_pending();  // counts cut short would misplace the rows
      uint64_t o = 0;
      for (uint64_t i = 0; i < ng && ok; i++) {
        off[i] = o;
        for (int32_t t = 0; t < T; t++) { uint32_t* c = cnt + (uint64_t)t * ng + i; uint32_t k = *c; *c = (uint32_t)o; o += k; }
      }
      off[ng] = o;
      if (ok) par_run(T, gt_lay<true>, L);
    }
  }
  if (ok) {  // (the offsets of a layout cut short are not all set)
    GtJob j;
    memset(&j, 0, sizeof j);
    j.vals = L->vals, j.vw = L->vw == 4 ? 3 : L->vw, j.take = take == NJ ? -1 : take, j.upto = cap, j.ng = ng, j.off = off;
    j.rows = (const uint32_t*)pI(rows), j.keys = pJ(lk), j.out = pK(out), j.step = step;
    j.fo = L->fo, j.fst = L->fst;
    par_run(TJ, gt_run, &j);
    for (int t = 0; t < 64; t++) ok &= !j.fail[t], free(j.buf[t]);
    ok = ok && !stop_pending();
    for (uint64_t g = 0; g < ng && ok; g++) {
      uint64_t c0 = off[g], cn = off[g + 1] - c0, len = j.take < 0 ? cn : (uint64_t)j.take;
      if (len > cn) len = cn;  // (a take past GT_MAXSORT is declined: a large group holds it)
      if (len <= GT_FEW || cn <= GT_MAXSORT) continue;
      void* o = j.fo ? (void*)(j.fo + (j.fst[g] << j.vw)) : (void*)pG(j.out[g]);
      ok = gt_big(&j, vt, L->desc, j.rows + c0, cn, len, o);
    }
  }
  free(cnt), free(off);
  if (rows) m0(rows);
  if (lk) m0(lk);
  return ok;
}

// Integer keys over a narrow range (the null key in the slot past the others'), n# for n up to
// GT_FEW: one pass keeps each key slot's first len items and first row, with no pass of
// "count" before it: per slice of the rows, or, when the slices' entries would pass
// gtop_slice_most, by the partitioned pass over one table. The groups are the
// slots with rows, in order of their first rows, or (ko) of their keys: the slots' order with the
// null's first; flat gives the flat form (see gtopC) in that order. False when it does not
// apply (*res unset).
struct GtMark {
  const uint8_t* st;
  uint64_t S, sw;
  int32_t T, W;
  uint64_t* bm;
  uint64_t cnt[64];
  // the keys' order: slot of position q (the null's first), and then each group's key, first
  // row and slot from position cnt[w] on in range w
  uint64_t top;
  int64_t mn;
  int kw;
  K gk;
  int32_t* fr;
  uint32_t* g2e;
  uint8_t* gi;  // the flat form: each group's items, its rows up to len
  uint64_t len;
};
static inline const uint32_t* gt_head(const GtMark* j, uint64_t e) {
  for (int32_t t = 0; t < j->T; t++) {
    const uint32_t* h = (const uint32_t*)(j->st + ((uint64_t)t * j->S + e) * j->sw);
    if (h[0]) return h;
  }
  return nullptr;
}
static inline uint64_t gt_pos_slot(const GtMark* j, uint64_t q) {
  return j->top == NOTOP ? q : q ? q - 1 : j->top;
}
// range w of positions: its groups counted (gk unset), else put from group cnt[w] on
static void gt_korder(void* c, int32_t w) {
  GtMark* j = (GtMark*)c;
  uint64_t a = j->S * (uint64_t)w / (uint64_t)j->W, b = j->S * (uint64_t)(w + 1) / (uint64_t)j->W, g = j->gk ? j->cnt[w] : 0;
  for (uint64_t q = a; q < b; q++) {
    uint64_t e = gt_pos_slot(j, q);
    const uint32_t* h = gt_head(j, e);
    if (!h) continue;
    if (j->gk) {
      // the key from its slot (the null's its width's null): reading it at the first row is a miss
      int64_t k = e == j->top ? (j->kw == 2 ? (int64_t)INT32_MIN : INT64_MIN) : (int64_t)((uint64_t)j->mn + e);
      kput(j->gk, j->kw, g, k), j->fr[g] = (int32_t)h[1], j->g2e[g] = (uint32_t)e;
      if (j->gi) {
        uint64_t r = 0;
        for (int32_t t = 0; t < j->T && r < j->len; t++) r += *(const uint32_t*)(j->st + ((uint64_t)t * j->S + e) * j->sw);
        j->gi[g] = (uint8_t)(r < j->len ? r : j->len);
      }
    }
    g++;
  }
  if (!j->gk) j->cnt[w] = g;
}
// each slot's first row (that of the first slice with its rows) marked among the rows, over
// W ranges of slots
static void gt_mark(void* c, int32_t w) {
  GtMark* j = (GtMark*)c;
  uint64_t a = j->S * (uint64_t)w / (uint64_t)j->W, b = j->S * (uint64_t)(w + 1) / (uint64_t)j->W, ng = 0;
  for (uint64_t e = a; e < b; e++)
    if (const uint32_t* h = gt_head(j, e)) __atomic_fetch_or(&j->bm[h[1] >> 6], 1ull << (h[1] & 63), __ATOMIC_RELAXED), ng++;
  j->cnt[w] = ng;
}
// The groups in order of their first rows, marked in bm: each one's key, first row and slot, by
// W ranges of the words of bm, counted and then put from group cnt[w] on
struct GtFirst {
  const uint64_t* bm;
  uint64_t nw;
  int32_t W;
  uint64_t cnt[64];
  K keys;
  int kw;
  K gk;
  int32_t* fr;
  uint32_t* g2e;
  int64_t mn;
  uint64_t top;
};
template <bool PUT> static void gt_first(void* c, int32_t w) {
  GtFirst* f = (GtFirst*)c;
  uint64_t a = f->nw * (uint64_t)w / (uint64_t)f->W, b = f->nw * (uint64_t)(w + 1) / (uint64_t)f->W, g = PUT ? f->cnt[w] : 0;
  for (uint64_t q = a; q < b; q++) {
    if (!PUT) { g += (uint64_t)__builtin_popcountll(f->bm[q]); continue; }
    for (uint64_t m = f->bm[q]; m; m &= m - 1) {
      uint64_t r = q * 64 + (uint64_t)__builtin_ctzll(m);
      int64_t k = kat(pG(f->keys), f->kw, r);
      kput(f->gk, f->kw, g, k), f->fr[g] = (int32_t)r, f->g2e[g] = (uint32_t)gslot(k, f->mn, f->top), g++;
    }
  }
  if (!PUT) f->cnt[w] = g;
}
// the groups a worker takes at a time from the shared counter: eight rounds per thread
static uint64_t gt_step(uint64_t ng, int32_t TJ) {
  uint64_t step = ng / (8 * (uint64_t)TJ);
  return step < 1 ? 1 : step > 256 ? 256 : step;
}
// the flat form of the slots' first items: each group's key, first row and items put in the keys'
// order (mk), then its items from fst[g] on in one vector and its key at each; (keys; values)
static bool gt_slots_flat(GtMark* mk, GtTop* j, uint64_t ng, int kt, int vt, int32_t TJ, K* res) {
  K gk = an((uint32_t)ng, kt), fr = an((uint32_t)ng, T_INT);
  uint32_t* g2e = (uint32_t*)malloc(ng * 4);
  uint8_t* gi = (uint8_t*)malloc(ng);
  uint64_t* fst = (uint64_t*)malloc(ng * 8 + 8);
  K fv = 0, kv = 0;
  bool ok = gk && fr && g2e && gi && fst;
  if (ok) {
    mk->gk = gk, mk->fr = pI(fr), mk->g2e = g2e, mk->gi = gi;
    par_run(mk->W, gt_korder, mk);
    uint64_t at = 0;
    for (uint64_t g = 0; g < ng; g++) fst[g] = at, at += gi[g];
    fst[ng] = at;
    fv = an((uint32_t)at, vt), kv = fv ? an((uint32_t)at, kt) : 0;
    ok = kv;
  }
  if (ok) {
    GtRows* L = j->L;
    L->fo = (uint8_t*)pG(fv), L->fst = fst;
    j->ng = ng, j->g2e = g2e, j->step = gt_step(ng, TJ);
    j->fk = (uint8_t*)pG(kv), j->gk = (const uint8_t*)pG(gk), j->kb = 1 << (Tw[kt] - 3);
    par_run(TJ, gt_merge, j);
    ok = !stop_pending();
  }
  if (ok) {
    K r = an(2, T_LIST);
    pK(r)[0] = kv, pK(r)[1] = fv, *res = r;
  } else {
    if (fv) m0(fv);
    if (kv) m0(kv);
  }
  if (gk) m0(gk);
  if (fr) m0(fr);
  free(g2e), free(gi), free(fst);
  return ok;
}
// each group's items when the lists stop at the groups' rows: its rows, at most len
struct GtLens { const GtMark* mk; const uint32_t* g2e; uint64_t ng, len; int64_t* lens; };
static void gt_lens(void* c, int32_t w) {
  GtLens* l = (GtLens*)c;
  const GtMark* j = l->mk;
  for (uint64_t g = l->ng * (uint64_t)w / (uint64_t)j->W, e = l->ng * (uint64_t)(w + 1) / (uint64_t)j->W; g < e; g++) {
    uint64_t r = 0;
    for (int32_t t = 0; t < j->T && r < l->len; t++) r += *(const uint32_t*)(j->st + ((uint64_t)t * j->S + l->g2e[g]) * j->sw);
    l->lens[g] = (int64_t)(r < l->len ? r : l->len);
  }
}
static bool gt_slots(K keys, K vals, const uint8_t* mask, bool desc, bool ko, bool flat, bool cap, uint64_t len, int vw, K* res) {
  int kt = tp(keys), kw = wcode(kt);
  uint64_t n = nn(keys);
  if (kt == T_SYM || n < ag_th.rows) return false;
  int32_t TJ = ag_threads(n), T = TJ;
  int64_t mn, mx;
  uint64_t top;
  gmmN(pG(keys), kw, n, TJ, &mn, &mx, &top);
  uint64_t S = (uint64_t)mx - (uint64_t)mn + 1 + (top != NOTOP), sw = (8 + 12 * len + 7) / 8 * 8;
  if (S == 0 || S > 16777216 || S > 2 * n + 1024 || S * sw > 536870912) return false;
  while (T > 1 && (uint64_t)T * S * len > gtop_slice_most) T--;
  // fewer slices than threads: the rows partitioned by ranges of slots of one table instead
  int32_t W = T < TJ ? TJ : 0;
  T = W ? 1 : T;
  K st = anl((uint64_t)T * S * sw / 8, T_LONG);  // from the heap's own blocks: a repeat finds its pages mapped
  if (!st) { err_clear(); return false; }
  GtRows L = {pG(keys), kw, mn, nullptr, S, S, n, mask, pG(vals), vw, desc, T, nullptr, nullptr, nullptr, top};
  GtTop j = {&L, len, S, sw, (uint8_t*)pJ(st), 0, nullptr, nullptr, false, vw == 4 ? 3 : vw, 1, 0, W};
  if (W ? !gt_part_top(&j) : (par_run(T, gt_top, &j), stop_pending())) { m0(st), err_clear(); return false; }
  ko |= flat;
  GtMark mk = {j.st, S, sw, T, TJ < 64 ? TJ : 64, ko ? nullptr : (uint64_t*)calloc((n + 63) / 64, 8), {}, top, mn, kw, 0, nullptr, nullptr, nullptr, len};
  if (mk.bm || ko) par_run(mk.W, ko ? gt_korder : gt_mark, &mk);
  uint64_t ng = 0;
  for (int32_t w = 0; w < mk.W; w++) { uint64_t c = mk.cnt[w]; mk.cnt[w] = ng, ng += c; }
  uint64_t* bm = mk.bm;
  if ((!bm && !ko) || !ng) {
    free(bm), m0(st);
    *res = mR(ce[T_LIST]);  // no row selected: the general path gives the empty list its item's type
    return bm || ko || (err_clear(), false);
  }
  if (flat) {
    bool ok = gt_slots_flat(&mk, &j, ng, kt, tp(vals), TJ, res);
    m0(st);
    if (!ok) err_clear();
    return ok;
  }
  K gk = an((uint32_t)ng, kt), fr = an((uint32_t)ng, T_INT), out = an((uint32_t)ng, T_LIST);
  uint32_t* g2e = (uint32_t*)malloc(ng * 4);
  bool ok = gk && fr && out && g2e;
  if (out) {
    if (ok && !cap) anv(ng, (uint32_t)len, nullptr, tp(vals), pK(out));
    else memset(pK(out), 0, ng * 8);  // (lists that stop at their rows: made once the groups are known)
  }
  if (ok && ko) mk.gk = gk, mk.fr = pI(fr), mk.g2e = g2e, par_run(mk.W, gt_korder, &mk);
  if (ok) {
    if (bm) {
      GtFirst f = {bm, (n + 63) / 64, mk.W, {}, keys, kw, gk, pI(fr), g2e, mn, top};
      par_run(f.W, gt_first<false>, &f);
      for (uint64_t w = 0, g = 0; w < (uint64_t)f.W; w++) { uint64_t c = f.cnt[w]; f.cnt[w] = g, g += c; }
      par_run(f.W, gt_first<true>, &f);
    }
    if (cap) {
      GtLens l = {&mk, g2e, ng, len, (int64_t*)malloc(ng * 8 + 8)};
      if ((ok = l.lens)) par_run(mk.W, gt_lens, &l), anv(ng, (uint32_t)len, l.lens, tp(vals), pK(out));
      free(l.lens);
    }
  }
  if (ok) {
    j.ng = ng, j.g2e = g2e, j.out = pK(out), j.srt = !desc, j.step = gt_step(ng, TJ), j.upto = cap;
    par_run(TJ, gt_merge, &j);
    ok = !stop_pending();
  }
  free(bm), free(g2e), m0(st);
  if (!ok) {
    if (gk) m0(gk);
    if (fr) m0(fr);
    if (out) {
      for (uint64_t g = 0; g < ng; g++) if (!pK(out)[g]) pK(out)[g] = mR(ce[T_LIST]);
      m0(out);
    }
    err_clear();
    return false;
  }
  K r = an(3, T_LIST);
  pK(r)[0] = gk, pK(r)[1] = out, pK(r)[2] = fr;
  *res = r;
  return true;
}

// The flat form: the groups in the order of their keys' grade (pi), each group's first take items
// (at most its gc rows, all for 0N) from item fst[g] of one vector; its total items.
static uint64_t gt_fst(K pi, K gc, int64_t take, uint64_t* fst) {
  uint64_t at = 0;
  for (uint64_t q = 0; q < nn(pi); q++) {
    uint64_t g = (uint64_t)pJ(pi)[q], c = (uint64_t)pJ(gc)[g];
    fst[g] = at, at += take == NJ || (uint64_t)take >= c ? c : (uint64_t)take;
  }
  return at;
}
// each item's key: the keys gk of the groups in the order pi, repeated as the groups' items
static K gt_fkeys(K gk, K pi, const uint64_t* fst, uint64_t tot) {
  int kt = tp(gk), kb = 1 << (Tw[kt] - 3);
  K kv = an((uint32_t)tot, kt);
  if (!kv) return 0;
  uint8_t* kd = (uint8_t*)pG(kv);
  uint64_t ng = nn(pi);
  for (uint64_t q = 0; q < ng; q++) {
    uint64_t g = (uint64_t)pJ(pi)[q], e = q + 1 < ng ? fst[pJ(pi)[q + 1]] : tot;
    const uint8_t* ks = (const uint8_t*)pG(gk) + g * kb;
    for (uint64_t i = fst[g]; i < e; i++) memcpy(kd + i * kb, ks, kb);
  }
  return kv;
}

K gtopC(K x) {
  if (isimm(x) || tp(x) != T_LIST || (nn(x) != 4 && nn(x) != 5)) return gt_decline(x);
  if (!(x = ag_vecs(x))) return 0;
  K* a = pK(x);
  K dir = a[0], keys = a[1], vals = a[2], nk = a[3], mk = nn(x) == 5 ? a[4] : 0;
  int64_t take, d;
  if (!gt_int(dir, &d) || !gt_int(nk, &take) || isimm(keys) || isimm(vals)) return gt_decline(x);
  // dir 2 or 3: the flat form (gt_flat) of the ascending or descending order; 4 or 5 the
  // groups in their keys' order; plus 8, lists no longer than their groups
  bool cap = d >= 8 && d < 16;
  if (cap) d -= 8;
  bool flat = d == 2 || d == 3, ko = d == 4 || d == 5;
  d &= flat || ko ? 1 : 3;
  int vt = tp(vals);
  int vw = gt_vw(tp(vals)), kt = tp(keys);
  if (vw < 0 || !strchr(en_tab[EN_GTOP].vals, ag_tletter(vt)) || (d != 0 && d != 1) || (take < 0 && take != NJ) ||
      (take != NJ && (uint64_t)take > en_tab[EN_GTOP].most) || nn(vals) != nn(keys) || !ag_key(EN_GTOP, kt) || nn(keys) >= gagg_rowmax ||
      (mk && (isimm(mk) || (tp(mk) != T_BYTE && tp(mk) != T_BOOL) || nn(mk) != nn(keys))))
    return gt_decline(x);
  uint64_t n = nn(keys);
  K cm = mk && tp(mk) == T_BOOL ? ct(T_BYTE, mR(mk)) : 0;
  if (mk && tp(mk) == T_BOOL && !cm) { m0(x); return 0; }
  const uint8_t* mask = mk ? pG(cm ? cm : mk) : nullptr;
  K res;
  if (take != NJ && take >= 1 && (uint64_t)take <= GT_FEW && gt_slots(keys, vals, mask, d == 1, ko, flat, cap, (uint64_t)take, vw, &res)) {
    if (cm) m0(cm);
    m0(x);
    return res;
  }
  // the groups of "count" over the same rows
  K q = an(nn(x) - 1, T_LIST);
  pK(q)[0] = asym(us("count")), pK(q)[1] = mR(keys), pK(q)[2] = mR(vals);
  if (mk) pK(q)[3] = mR(mk);
  K g = gaggT(q);
  if (!g || tp(g) != T_LIST || nn(g) != 3) { if (cm) m0(cm); m0(x); return g; }
  K gk = pK(g)[0], gc = pK(g)[1];
  uint64_t ng = nn(gk);
  // no group (no row selected): no list, the empty list's prototype the typed nulls of what the
  // general path gives a group of no rows (all of them, n# of them, n sublist of them)
  if (!ng) {
    if (cm) m0(cm);
    if (flat) { m0(g); return gt_decline(x); }
    K p = an(take == NJ || cap ? 0 : (uint32_t)take, vt), e = p ? aA0(0) : 0, z = e ? an(3, T_LIST) : 0;
    if (!z) { if (p) m0(p); if (e) m0(e); m0(g); m0(x); return 0; }
    if (nn(p)) memset(pG(p), 0, vbytes(vt, nn(p)));
    m0(pK(e)[0]);
    pK(e)[0] = mkn(p);
    pK(z)[0] = mR(gk), pK(z)[1] = e, pK(z)[2] = mR(pK(g)[2]);
    m0(g), m0(x);
    return z;
  }
  // integer keys over a narrow range: each row's key less the smallest is its slot
  int kw = wcode(kt);
  // (the null key in the slot past the others')
  int64_t mn = 0, mx = -1;
  uint64_t top = NOTOP;
  if (kt != T_SYM && n) gmmN(pG(keys), kw, n, ag_threads(n), &mn, &mx, &top);
  uint64_t span = (uint64_t)mx - (uint64_t)mn + (top != NOTOP);
  // few items of each group: kept per slice in one pass while the slices' items stay few
  uint64_t len = take == NJ ? 0 : (uint64_t)take;
  bool few = len && len <= GT_FEW && ng * len <= 33554432;
  // direct slots over a wider span for the few items, whose table of entries is by slot; the
  // rows laid out group after group look up each row's group twice, so wider spans find their
  // codes once instead
  bool direct = kt != T_SYM && n && gnarrow(span, n, few ? 16777216ull : (uint64_t)GN_MOST);
  K codes = direct ? mR(keys) : fnd(gk, mR(keys));
  int32_t* s2g = direct ? (int32_t*)malloc((span + 1) * 4) : nullptr;
  uint32_t* g2e = direct ? (uint32_t*)malloc(ng * 4 + 4) : nullptr;  // each group's slot
  K out = an((uint32_t)ng, T_LIST);
  bool ok = codes && (!direct || (s2g && g2e)) && out;
  if (out) for (uint64_t i = 0; i < ng; i++) pK(out)[i] = flat ? mR(ce[T_LIST]) : 0;
  // the flat form: one vector of every group's items, the groups in their keys' order
  K pi = 0, fv = 0;
  uint64_t* fst = nullptr;
  uint64_t tot = 0;
  if (ok && flat) {
    K p = asc(mR(gk));
    pi = p ? ct(T_LONG, p) : 0;
    fst = (uint64_t*)malloc(ng * 8 + 8);
    if ((ok = pi && fst)) tot = gt_fst(pi, gc, take, fst), ok = (fv = an((uint32_t)tot, vt)) != 0;
  }
  // (lists no longer than their groups: each one's items)
  bool capped = ok && !flat && cap && take != NJ;
  int64_t* lens = capped ? (int64_t*)malloc(ng * 8 + 8) : nullptr;
  if (lens) for (uint64_t i = 0; i < ng; i++) lens[i] = pJ(gc)[i] < take ? pJ(gc)[i] : take;
  ok = ok && (lens || !capped);
  if (ok && !flat) anv(ng, (uint32_t)take, take == NJ ? pJ(gc) : lens, tp(vals), pK(out));
  free(lens);
  if (ok && direct) {
    memset(s2g, 0xff, (span + 1) * 4);
    for (uint64_t i = 0; i < ng; i++) {
      uint64_t c = gslot(kat(pG(gk), kw, i), mn, top);
      s2g[c] = (int32_t)i, g2e[i] = (uint32_t)c;
    }
  }
  GtRows L = {codes ? pG(codes) : nullptr, codes ? Tw[tp(codes)] - 3 : 0, direct ? mn : 0, s2g, span + 1, ng, n,
              mask, pG(vals), vw, d == 1, 1, nullptr, nullptr, nullptr, direct ? top : NOTOP,
              fv ? (uint8_t*)pG(fv) : nullptr, fst};
  int32_t TJ = ag_threads(n);
  uint64_t step = gt_step(ng, TJ);
  int32_t T = TJ;
  while (T > 1 && (uint64_t)T * ng * len > gtop_slice_most) T--;
  if (ok && few) {
    // fewer slices than threads: the rows partitioned by ranges of one table of entries by
    // slot instead (direct slots no sparser than two a group)
    int32_t W = T < TJ && (!direct || span + 1 <= 2 * ng + 1024) ? TJ : 0;
    T = W ? 1 : T;
    L.T = T;
    uint64_t sw = (8 + 12 * len + 7) / 8 * 8, ne = W && direct ? span + 1 : ng;
    K st = anl((uint64_t)T * ne * sw / 8, T_LONG);  // from the heap's own blocks: a repeat finds its pages mapped
    GtTop j = {&L, len, ne, sw, st ? (uint8_t*)pJ(st) : nullptr, ng, W && direct ? g2e : nullptr, pK(out), false, vw == 4 ? 3 : vw, step, 0, W};
    j.upto = cap;
    if ((ok = st)) {
      if (W ? gt_part_top(&j) : (par_run(T, gt_top, &j), !stop_pending())) par_run(TJ, gt_merge, &j);
      else ok = false, err_clear();
      ok = ok && !stop_pending();
      m0(st);
    } else err_clear();
  } else if (ok && (take == NJ || len)) ok = gt_sorted(&L, vt, take, cap, out, TJ, step);
  // an ascending sort of a whole group is marked sorted, as the sort x@<x marks it (and n#
  // of it when n is the group's count, which # gives as it is)
  if (ok && d == 0 && !flat)
    for (uint64_t i = 0; i < ng; i++) if (nn(pK(out)[i]) == (uint64_t)pJ(gc)[i]) HD(pK(out)[i])->attr = A_SORTED;
  free(s2g), free(g2e);
  if (codes) m0(codes);
  if (cm) m0(cm);
  m0(x);
  if (!ok) {
    if (out) {  // the vectors made so far released with the list
      for (uint64_t i = 0; i < ng; i++) if (!pK(out)[i]) pK(out)[i] = mR(ce[T_LIST]);
      m0(out);
    }
    if (pi) m0(pi);
    if (fv) m0(fv);
    free(fst);
    m0(g);
    err_clear();
    return mR(ce[T_LIST]);
  }
  K r = an(3, T_LIST);
  pK(r)[0] = mR(gk), pK(r)[1] = out, pK(r)[2] = mR(pK(g)[2]);
  if (flat) {
    K kv = gt_fkeys(gk, pi, fst, tot);
    m0(r), m0(g), m0(pi), free(fst);
    if (!kv) { m0(fv), err_clear(); return mR(ce[T_LIST]); }
    r = an(2, T_LIST);
    pK(r)[0] = kv, pK(r)[1] = fv;
    return r;
  }
  m0(g);
  if (ko) {  // the groups in their keys' order: keys, values and first rows by the keys' grade
    K o = asc(mR(pK(r)[0]));
    for (int c = 0; c < 3 && o; c++) {
      K v = i1(pK(r)[c], mR(o));
      if (!v) { m0(o), o = 0; break; }
      m0(pK(r)[c]), pK(r)[c] = v;
    }
    if (!o) { m0(r), err_clear(); return mR(ce[T_LIST]); }
    m0(o);
  }
  return r;
}
