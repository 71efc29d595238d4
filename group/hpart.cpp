// hpart.cpp: partitioned hashing of integer keys over the pool, for many distinct values over a
// wide span. Rows are scattered by the top bits of their key's hash into partitions (rows stay
// ascending inside each), each partition numbers its own keys on one worker, and the groups are
// ranked by first row through one flag byte per row, packed into a bitmap with a count before
// each word (a group's number is the flags before its first row: a look in the cache). Distinct, group and grouped aggregation
// build on it; every result is the serial one: groups in order of first occurrence, the rows of
// a group visited in ascending order (so float sums add in row order), for any thread count.
#include "group/hpart.h"
#include "runtime/interrupt.h"
#include "runtime/par.h"
#include "runtime/xsum.h"
#include <stdlib.h>

uint8_t grp_hpart_off = 0;

static const uint64_t PHI = 0x9E3779B97F4A7C15ull;
enum : uint32_t { PB = 8, NP = 1u << PB };

struct HEnt { uint64_t key; uint32_t row, loc; };

struct HPart {
  const void* keys;
  int32_t kw;
  const uint8_t* mask;
  uint64_t n;
  int32_t T;
  int64_t mn;        // dense keys (span not above twice the rows): partition (key - mn) >> shift,
  int32_t shift;     // numbered in a table by the key's place in it; shift < 0: by hash
  uint32_t* hist;    // T x NP: rows of slice t in partition p, then the cursor where they go
  uint32_t off[NP + 1];
  HEnt* ent;         // selected rows, partition-major
  uint64_t* eval;    // aggregation: each entry's value (sign-extended, or float bits)
  uint32_t* first;   // at off[p] + local: first row of that group, later its group number
  uint32_t* gcnt;    // at off[p] + local: rows of that group
  uint32_t ng[NP];
  uint8_t* flag;     // n: 1 at each group's first row
  uint64_t* bits;    // the flags packed, a bit per row
  uint32_t* pre;     // a word of bits: the flags before it
  uint64_t nw;       // words of bits
  uint32_t sbase[65];
  uint32_t next;
  uint32_t failed;
  uint64_t m;
  // consumers of the per-partition walk
  K dist; int32_t dw;               // distinct: result vector and its width code
  AggGroups* G; int32_t agg, vw, ff; const void* vals; uint32_t maxng;
  void** cur; int32_t wide;         // group: write cursors of the position vectors
  uint32_t* gc;                     // group: rows of each group, by group number
  int32_t* codes; int32_t* fr;      // codes: each row's group number, each group's first row
  AggGroups S;                      // dense aggregation: the aggregates by key less mn
};

// the group number of a first row f
static inline uint32_t hp_rank1(const HPart* h, uint64_t f) {
  return h->pre[f >> 6] + (uint32_t)__builtin_popcountll(h->bits[f >> 6] & ((1ull << (f & 63)) - 1));
}
// the arrays of the group records that the result of agg reads (key and row always)
enum { NEED_F = 1, NEED_I = 2, NEED_C = 4 };
static inline int hp_needs(int agg, int ff) {
  if (agg < 0 || agg >= AG_N) return NEED_F | NEED_I | NEED_C;
  switch (ag_tab[agg].step) {
    case ST_ADD: return ff ? NEED_F : NEED_I;
    case ST_COUNT: return NEED_C;
    case ST_MIN: case ST_MAX: return NEED_I;
    case ST_ADDN: return NEED_F | NEED_I;
    case ST_FIRST: case ST_LAST: return 0;
    case ST_VALS: case ST_MOM: case ST_WADD: return NEED_F | NEED_I | NEED_C;  // not taken: declined
  }
  return NEED_F | NEED_I | NEED_C;
}
// whether each group's values are laid out and summed exactly: float sums, and averages
static inline bool hp_laid(int agg, int ff) {
  AgStep st = ag_tab[agg].step;
  return st == ST_ADDN || (st == ST_ADD && ff);
}
static inline uint32_t part(const HPart* h, uint64_t k) {
  return h->shift < 0 ? (uint32_t)((k * PHI) >> (64 - PB)) : (uint32_t)((k - (uint64_t)h->mn) >> h->shift);
}

template <int W>
static inline uint64_t key(const void* p, uint64_t i) {
  return W == 1 ? (uint64_t)(int64_t)((const int16_t*)p)[i]
       : W == 2 ? (uint64_t)(int64_t)((const int32_t*)p)[i] : (uint64_t)((const int64_t*)p)[i];
}

// the workers' look between partitions: a worker failed or a stop is requested (the entry
// points then decline, and their callers answer the stop)
static inline bool hp_halt(HPart* h) { return __atomic_load_n(&h->failed, __ATOMIC_RELAXED) || stop_pending(); }

template <int W>
static void count1(HPart* h, int t) {
  uint32_t* c = h->hist + (uint64_t)t * NP;
  uint64_t lo = par_slice(h->n, t, h->T), hi = par_slice(h->n, t + 1, h->T);
  const uint8_t* mk = h->mask;
  for (uint64_t i = lo; i < hi; i++)
    if (!mk || mk[i]) c[part(h, key<W>(h->keys, i))]++;
}
static void hp_count(void* c, int32_t t) {
  HPart* h = (HPart*)c;
  h->kw == 1 ? count1<1>(h, t) : h->kw == 2 ? count1<2>(h, t) : count1<3>(h, t);
}

template <int W>
static void scatter1(HPart* h, int t) {
  uint32_t cur[NP];
  memcpy(cur, h->hist + (uint64_t)t * NP, sizeof cur);
  uint64_t lo = par_slice(h->n, t, h->T), hi = par_slice(h->n, t + 1, h->T);
  const uint8_t* mk = h->mask;
  HEnt* e = h->ent;
  uint64_t* ev = h->eval;
  for (uint64_t i = lo; i < hi; i++) {
    if (mk && !mk[i]) continue;
    uint64_t k = key<W>(h->keys, i);
    uint32_t c = cur[part(h, k)]++;
    e[c].key = k, e[c].row = (uint32_t)i;
    if (ev) ev[c] = (uint64_t)kat(h->vals, h->vw, i);
  }
}
static void hp_scatter(void* c, int32_t t) {
  HPart* h = (HPart*)c;
  h->kw == 1 ? scatter1<1>(h, t) : h->kw == 2 ? scatter1<2>(h, t) : scatter1<3>(h, t);
}

// numbering: each worker claims partitions and numbers their keys in row order in a private
// table (key, local number + 1) that doubles at half full
static void hp_number(void* c, int32_t) {
  HPart* h = (HPart*)c;
  uint64_t cap = 0, size = 0, prev = 0;
  uint64_t* tk = 0;
  uint32_t* ts = 0;
  for (;;) {
    uint32_t p = __atomic_fetch_add(&h->next, 1, __ATOMIC_RELAXED);
    if (p >= NP || hp_halt(h)) break;
    uint32_t lo = h->off[p], hi = h->off[p + 1], cnt = hi - lo, nl = 0;
    // sized from the groups of the worker's previous partition (partitions are alike)
    uint64_t want = prev + prev / 2 + 16;
    want = want < cnt ? want : cnt;
    size = 1024;
    while (size < 2 * want) size *= 2;
    if (size > cap) {
      free(tk), free(ts);
      tk = (uint64_t*)gmalloc(size * 8), ts = (uint32_t*)gmalloc(size * 4), cap = size;
      if (!tk || !ts) { __atomic_store_n(&h->failed, 1, __ATOMIC_RELAXED); break; }
    }
    memset(ts, 0, size * 4);
    int bits = __builtin_ctzll(size);
    uint32_t* first = h->first + lo;
    uint32_t* gcnt = h->gcnt + lo;
    bool bad = false;
    for (HEnt* e = h->ent + lo; e < h->ent + hi; e++) {
      uint64_t k = e->key, s = ((k * PHI) << PB) >> (64 - bits);
      while (ts[s] && tk[s] != k) s = (s + 1) & (size - 1);
      if (ts[s]) { uint32_t l = ts[s] - 1; e->loc = l; gcnt[l]++; continue; }
      tk[s] = k, ts[s] = nl + 1, e->loc = nl;
      first[nl] = e->row, gcnt[nl] = 1, h->flag[e->row] = 1;
      if (2 * (uint64_t)++nl >= size) {  // double: keys re-placed, the table kept private
        uint64_t ns = size * 2;
        uint64_t* nk = (uint64_t*)gmalloc(ns * 8);
        uint32_t* nv = (uint32_t*)gcalloc(ns, 4);
        if (!nk || !nv) { free(nk), free(nv); bad = true; break; }
        int nb = bits + 1;
        for (uint64_t j = 0; j < size; j++) {
          if (!ts[j]) continue;
          uint64_t q = ((tk[j] * PHI) << PB) >> (64 - nb);
          while (nv[q]) q = (q + 1) & (ns - 1);
          nk[q] = tk[j], nv[q] = ts[j];
        }
        free(tk), free(ts);
        tk = nk, ts = nv, size = cap = ns, bits = nb;
      }
    }
    if (bad) { __atomic_store_n(&h->failed, 1, __ATOMIC_RELAXED); break; }
    h->ng[p] = nl, prev = nl;
  }
  free(tk), free(ts);
}

// a value of an entry as a float, false for a null one (NaN; 0N of longs)
static inline bool fval(const HPart* h, uint64_t v, double* o) {
  if (h->ff) { memcpy(o, &v, 8); return *o == *o; }
  if (h->vw == 3 && (int64_t)v == NJ) return false;
  *o = (double)(int64_t)v;
  return true;
}
// float sums and averages of partition p's groups, w of them at slot(entry) from s0 of S: the
// non-null values laid out group after group and each group's summed exactly (iacc counts
// them); false when memory runs out
struct FsumBuf { uint32_t* at; double* v; uint64_t cap, acap; };
template <class Slot>
static bool psums(HPart* h, uint32_t p, AggGroups* S, uint64_t s0, uint64_t w, Slot slot, FsumBuf* b) {
  uint32_t lo = h->off[p], hi = h->off[p + 1];
  if (w + 1 > b->acap) {
    free(b->at);
    b->acap = w + 1;
    if (!(b->at = (uint32_t*)gmalloc(b->acap * 4))) return false;
  }
  if (hi - lo > b->cap) {
    free(b->v);
    b->cap = hi - lo;
    if (!(b->v = (double*)gmalloc(b->cap * 8))) return false;
  }
  memset(b->at, 0, (w + 1) * 4);
  double x;
  for (uint32_t e = lo; e < hi; e++)
    if (fval(h, h->eval[e], &x)) b->at[slot(e) + 1]++;
  for (uint64_t q = 0; q < w; q++) {
    uint32_t c = b->at[q + 1];
    S->iacc[s0 + q] = c;
    b->at[q + 1] = b->at[q] + c;
  }
  for (uint32_t e = lo; e < hi; e++)
    if (fval(h, h->eval[e], &x)) b->v[b->at[slot(e)]++] = x;
  for (uint64_t q = 0, o = 0; q < w; q++) {
    uint64_t c = (uint64_t)S->iacc[s0 + q];
    S->facc[s0 + q] = xsum1(b->v + o, c);
    o += c;
  }
  return true;
}
// dense keys: the slots of a partition's keys from s0
static bool dsums(HPart* h, uint32_t p, uint64_t s0, uint64_t w, FsumBuf* b) {
  uint64_t base = (uint64_t)h->mn + s0;
  return psums(h, p, &h->S, s0, w, [&](uint32_t e) { return h->ent[e].key - base; }, b);
}
// dense keys: each partition's rows folded into the aggregates of its span of keys (the first
// row of a key flagged)
static void hp_dfold(void* c, int32_t) {
  HPart* h = (HPart*)c;
  AggGroups* S = &h->S;
  int agg = h->agg, ff = h->ff;
  bool laid = hp_laid(agg, ff);
  uint64_t w = 1ull << h->shift, span = S->cap;
  FsumBuf b = {};
  for (;;) {
    uint32_t p = __atomic_fetch_add(&h->next, 1, __ATOMIC_RELAXED);
    if (p >= NP || hp_halt(h)) break;
    uint64_t s0 = (uint64_t)p << h->shift, s1 = s0 + w < span ? s0 + w : span;
    if (s0 >= span) continue;
    for (uint64_t q = s0; q < s1; q++) S->facc[q] = ag_f0(agg), S->iacc[q] = ag_i0(agg, ff), S->cnt[q] = 0;
    const uint64_t* ev = h->eval;
    for (uint32_t e = h->off[p]; e < h->off[p + 1]; e++) {
      const HEnt& x = h->ent[e];
      uint64_t q = x.key - (uint64_t)h->mn;
      if (!S->cnt[q]) S->row[q] = (int32_t)x.row, h->flag[x.row] = 1;
      if (laid) S->cnt[q]++;
      else ag_fold(S, q, 0, agg, ev ? ev + e : 0, 3, ff);
      if (ag_tab[agg].step == ST_LAST) S->row[q] = (int32_t)x.row;
    }
    if (laid && !dsums(h, p, s0, s1 - s0, &b)) { __atomic_store_n(&h->failed, 1, __ATOMIC_RELAXED); break; }
  }
  free(b.at), free(b.v);
}
// dense keys: the groups in order of first row, each from its key's aggregates
template <int W>
static void dgather1(HPart* h, int t) {
  uint64_t lo = par_slice(h->nw, t, h->T), hi = par_slice(h->nw, t + 1, h->T);
  uint64_t g = h->sbase[t];
  const AggGroups* S = &h->S;
  AggGroups* G = h->G;
  int need = hp_needs(h->agg, h->ff);
  bool last = ag_tab[h->agg].step == ST_LAST;
  for (uint64_t w = lo; w < hi; w++)
    for (uint64_t b = h->bits[w]; b; b &= b - 1, g++) {
      uint64_t i = w * 64 + (uint64_t)__builtin_ctzll(b);
      int64_t k = (int64_t)key<W>(h->keys, i);
      uint64_t q = (uint64_t)k - (uint64_t)h->mn;
      G->key[g] = k, G->row[g] = last ? S->row[q] : (int32_t)i;
      if (need & NEED_F) G->facc[g] = S->facc[q];
      if (need & NEED_I) G->iacc[g] = S->iacc[q];
      if (need & NEED_C) G->cnt[g] = S->cnt[q];
    }
}
static void hp_dgather(void* c, int32_t t) {
  HPart* h = (HPart*)c;
  h->kw == 1 ? dgather1<1>(h, t) : h->kw == 2 ? dgather1<2>(h, t) : dgather1<3>(h, t);
}

// flags of each slice counted, then each flagged row given its group number (and, for
// distinct, its key stored at that number)
// (slices of whole words of the bitmap)
static void hp_flags(void* c, int32_t t) {
  HPart* h = (HPart*)c;
  uint64_t lo = par_slice(h->nw, t, h->T), hi = par_slice(h->nw, t + 1, h->T), s = 0;
  const uint8_t* f = h->flag;
  for (uint64_t w = lo; w < hi; w++) {
    uint64_t b = 0, r0 = w * 64, m = h->n - r0 < 64 ? h->n - r0 : 64;
    if (m == 64)
      for (int j = 0; j < 8; j++) {  // eight flags of 0 or 1 to eight bits
        uint64_t x;
        memcpy(&x, f + r0 + 8 * j, 8);
        b |= ((x * 0x0102040810204080ull) >> 56) << (8 * j);
      }
    else
      for (uint64_t j = 0; j < m; j++) b |= (uint64_t)f[r0 + j] << j;
    h->bits[w] = b;
    s += (uint64_t)__builtin_popcountll(b);
  }
  h->sbase[t] = (uint32_t)s;
}
static void hp_rank(void* c, int32_t t) {
  HPart* h = (HPart*)c;
  uint64_t lo = par_slice(h->nw, t, h->T), hi = par_slice(h->nw, t + 1, h->T);
  uint32_t r = h->sbase[t];
  for (uint64_t w = lo; w < hi; w++) {
    h->pre[w] = r;
    if (h->dist)
      for (uint64_t b = h->bits[w]; b; b &= b - 1) kput(h->dist, h->dw, r++, kat(h->keys, h->kw, w * 64 + (uint64_t)__builtin_ctzll(b)));
    else r += (uint32_t)__builtin_popcountll(h->bits[w]);
  }
}

// a worker's local group arrays (no keys), from the C heap: the engine's heap serves the
// calling thread only
static bool la_alloc(AggGroups* g, uint64_t cap) {
  cap = cap ? cap : 1;
  *g = {};
  g->key = (int64_t*)gmalloc(cap * 8), g->row = (int32_t*)gmalloc(cap * 4), g->facc = (double*)gmalloc(cap * 8);
  g->iacc = (int64_t*)gmalloc(cap * 8), g->cnt = (int64_t*)gmalloc(cap * 8);
  g->cap = cap;
  return g->key && g->row && g->facc && g->iacc && g->cnt;
}
static void la_free(AggGroups* g) { free(g->key), free(g->row), free(g->facc), free(g->iacc), free(g->cnt); }

// per partition: the group numbers of its local groups, then the consumer's walk of its rows;
// aggregates fold into a worker's local arrays (by local number) and move to their groups once
static void hp_walk(void* c, int32_t) {
  HPart* h = (HPart*)c;
  AggGroups* G = h->G;
  AggGroups L = {};
  FsumBuf b = {};
  if (G && !la_alloc(&L, h->maxng)) { la_free(&L); __atomic_store_n(&h->failed, 1, __ATOMIC_RELAXED); return; }
  for (;;) {
    uint32_t p = __atomic_fetch_add(&h->next, 1, __ATOMIC_RELAXED);
    if (p >= NP || hp_halt(h)) break;
    uint32_t lo = h->off[p], hi = h->off[p + 1], ng = h->ng[p];
    uint32_t* gno = h->first + lo;
    if (G) {
      int agg = h->agg, ff = h->ff, need = hp_needs(agg, ff);
      bool last = ag_tab[agg].step == ST_LAST, laid = hp_laid(agg, ff);
      for (uint32_t l = 0; l < ng; l++) L.facc[l] = ag_f0(agg), L.iacc[l] = ag_i0(agg, ff), L.cnt[l] = 0;
      const uint64_t* ev = h->eval ? h->eval + lo : 0;
      const HEnt* e0 = h->ent + lo;
      // each group's key from its first entry, which is in the cache, not from the key column
      for (uint32_t e = 0; e < hi - lo; e++) {
        uint32_t l = e0[e].loc;
        if (!L.cnt[l]) L.key[l] = (int64_t)e0[e].key;
        if (laid) L.cnt[l]++;
        else ag_fold(&L, l, 0, agg, ev ? ev + e : 0, 3, ff);
        if (last) L.row[l] = (int32_t)e0[e].row;
      }
      // float sums and averages: each local group's values laid out and summed exactly
      if (laid && !psums(h, p, &L, 0, ng, [&](uint32_t e) { return h->ent[e].loc; }, &b)) {
        __atomic_store_n(&h->failed, 1, __ATOMIC_RELAXED);
        break;
      }
      for (uint32_t l = 0; l < ng; l++) {
        uint32_t f = gno[l], g = hp_rank1(h, f);
        G->key[g] = L.key[l], G->row[g] = last ? L.row[l] : (int32_t)f;
        if (need & NEED_F) G->facc[g] = L.facc[l];
        if (need & NEED_I) G->iacc[g] = L.iacc[l];
        if (need & NEED_C) G->cnt[g] = L.cnt[l];
      }
      continue;
    }
    for (uint32_t l = 0; l < ng; l++) gno[l] = hp_rank1(h, gno[l]);
    if (h->wide) {
      for (const HEnt* e = h->ent + lo; e < h->ent + hi; e++) {
        int64_t*& q = (int64_t*&)h->cur[gno[e->loc]];
        *q++ = e->row;
      }
    } else {
      for (const HEnt* e = h->ent + lo; e < h->ent + hi; e++) {
        int32_t*& q = (int32_t*&)h->cur[gno[e->loc]];
        *q++ = (int32_t)e->row;
      }
    }
  }
  la_free(&L);
  free(b.at), free(b.v);
}

// codes: each row's group number and each group's first row
static void hp_cwalk(void* c, int32_t) {
  HPart* h = (HPart*)c;
  for (;;) {
    uint32_t p = __atomic_fetch_add(&h->next, 1, __ATOMIC_RELAXED);
    if (p >= NP || hp_halt(h)) break;
    uint32_t lo = h->off[p], hi = h->off[p + 1];
    uint32_t* gno = h->first + lo;
    for (uint32_t l = 0; l < h->ng[p]; l++) {
      uint32_t g = hp_rank1(h, gno[l]);
      h->fr[g] = (int32_t)gno[l], gno[l] = g;
    }
    for (const HEnt* e = h->ent + lo; e < h->ent + hi; e++) h->codes[e->row] = (int32_t)gno[e->loc];
  }
}

// group: each group's key and row count at its group number
static void hp_keys(void* c, int32_t) {
  HPart* h = (HPart*)c;
  for (;;) {
    uint32_t p = __atomic_fetch_add(&h->next, 1, __ATOMIC_RELAXED);
    if (p >= NP || hp_halt(h)) break;
    const uint32_t* first = h->first + h->off[p];
    const uint32_t* cnt = h->gcnt + h->off[p];
    for (uint32_t l = 0; l < h->ng[p]; l++) {
      uint32_t f = first[l], g = hp_rank1(h, f);
      h->gc[g] = cnt[l];
      kput(h->dist, h->dw, g, kat(h->keys, h->kw, f));
    }
  }
}

static void hp_free(HPart* h) {
  if (!h) return;
  free(h->hist), gbfree(h->ent), gbfree(h->eval), gbfree(h->first), gbfree(h->gcnt), gbfree(h->flag), gbfree(h->bits), gbfree(h->pre);
  ag_free(&h->S);
  free(h);
}

// partitions numbered and groups counted: h->m groups, flags set; 0 when memory ran out.
// Keys of span (max - min) d from mn are dense when d is below twice the rows: partitioned by
// range into NP slices of 2^shift keys and folded by key into the aggregate agg (ff: of floats)
static HPart* hp_build(const void* keys, int kw, const uint8_t* mask, uint64_t n, int32_t T,
                       const void* vals = 0, int vw = 0, int64_t mn = 0, uint64_t d = ~0ull, int agg = 0,
                       int ff = 0) {
  HPart* h = (HPart*)gcalloc(1, sizeof(HPart));
  if (!h) return 0;
  h->keys = keys, h->kw = kw, h->mask = mask, h->n = n;
  h->mn = mn, h->shift = -1, h->agg = agg, h->ff = ff;
  bool dense = d < 2 * n;
  if (dense) {
    h->shift = 0;
    while ((d >> h->shift) >= NP) h->shift++;
  }
  h->T = T < 1 ? 1 : T > 64 ? 64 : T;
  h->hist = (uint32_t*)gcalloc((uint64_t)h->T * NP, 4);
  h->flag = (uint8_t*)gbigz(n);
  h->nw = (n + 63) / 64;
  h->bits = (uint64_t*)gbig(h->nw * 8 + 8), h->pre = (uint32_t*)gbig(h->nw * 4 + 4);
  if (!h->hist || !h->flag || !h->bits || !h->pre) { hp_free(h); return 0; }
  par_run(h->T, hp_count, h);
  uint32_t cum = 0;
  for (uint32_t p = 0; p < NP; p++) {
    h->off[p] = cum;
    for (int t = 0; t < h->T; t++) { uint32_t* q = h->hist + (uint64_t)t * NP + p; uint32_t c = *q; *q = cum; cum += c; }
  }
  h->off[NP] = cum;
  uint64_t E = cum ? cum : 1;
  h->ent = (HEnt*)gbig(E * sizeof(HEnt));
  if (!dense) h->first = (uint32_t*)gbig(E * 4), h->gcnt = (uint32_t*)gbig(E * 4);
  h->vals = vals, h->vw = vw;
  if (vals) h->eval = (uint64_t*)gbig(E * 8);
  if (!h->ent || (!dense && (!h->first || !h->gcnt)) || (vals && !h->eval) ||
      (dense && ag_alloc(&h->S, d + 1))) {
    hp_free(h);
    return 0;
  }
  par_run(h->T, hp_scatter, h);
  h->next = 0;
  par_run(h->T, dense ? hp_dfold : hp_number, h);
  if (h->failed || stop_pending()) { hp_free(h); return 0; }
  par_run(h->T, hp_flags, h);
  uint64_t m = 0;
  for (int t = 0; t < h->T; t++) { uint32_t c = h->sbase[t]; h->sbase[t] = (uint32_t)m; m += c; }
  h->m = m;
  return h;
}

static inline int wcode_of(int t) { return Tw[t] == 4 ? 1 : Tw[t] == 5 ? 2 : 3; }

K unqH(K x, int32_t T) {
  int w = wcode_of(tp(x));
  HPart* h = hp_build(pG(x), w, 0, nn(x), T);
  if (!h) return 0;
  K r = an((uint32_t)h->m, tp(x));
  if (!r) { err_clear(); hp_free(h); return 0; }
  h->dist = r, h->dw = w;
  par_run(h->T, hp_rank, h);
  hp_free(h);
  return r;
}

K grpH(K x, int32_t T, uint64_t wide_above) {
  int w = wcode_of(tp(x));
  uint64_t n = nn(x);
  HPart* h = hp_build(pG(x), w, 0, n, T);
  if (!h) return 0;
  par_run(h->T, hp_rank, h);
  uint32_t m = (uint32_t)h->m;
  // position vectors sized from the counts, in group order
  uint32_t* gc = (uint32_t*)gmalloc(((uint64_t)m + 1) * 4);
  void** cur = (void**)gmalloc(((uint64_t)m + 1) * sizeof(void*));
  K keys = gc && cur ? an(m, tp(x)) : 0;
  K vals = keys ? an(m, T_LIST) : 0;
  if (!vals) {
    if (keys) m0(keys);
    err_clear(), free(gc), free(cur), hp_free(h);
    return 0;
  }
  h->dist = keys, h->dw = w, h->gc = gc, h->next = 0;
  par_run(h->T, hp_keys, h);
  h->wide = n > wide_above;
  bool stop = stop_pending();
  for (uint32_t g = 0; g < m; g++) {
    if (stop || (g % STOP_ROWS == 0 && (stop = stop_pending()))) { pK(vals)[g] = mR(ce[T_INT]); continue; }
    K v = an(gc[g], h->wide ? T_LONG : T_INT);
    pK(vals)[g] = v, cur[g] = (void*)pG(v);
  }
  h->cur = cur, h->next = 0;
  if (!stop) par_run(h->T, hp_walk, h);
  free(gc), free(cur), hp_free(h);
  if (stop || stop_pending()) { m0(keys), m0(vals); return 0; }
  return mkDict(keys, vals);
}

int gagg_hash(int agg, const void* keys, int kw, const void* vals, int vw, int ff, const uint8_t* mask,
              uint64_t n, int32_t T, int64_t mn, uint64_t d, AggGroups* G) {
  // the table's aggregates of the serial engines, with the values their steps read
  if (kw < 1 || !(agg >= 0 && agg < AG_N && ag_tab[agg].on[EN_GAGG]) || (ag_reads(agg) && !vals)) return -1;
  HPart* h = hp_build(keys, kw, mask, n, T, vals, ff ? 3 : vw, mn, d, agg, ff);
  if (!h) return -1;
  if (ag_alloc(G, h->m)) { hp_free(h); return -1; }
  G->ng = h->m;
  if (h->shift >= 0) {
    h->G = G;
    par_run(h->T, hp_dgather, h);
    hp_free(h);
    return 0;
  }
  par_run(h->T, hp_rank, h);
  h->G = G, h->agg = agg, h->ff = ff, h->next = 0;
  for (uint32_t p = 0; p < NP; p++) h->maxng = h->ng[p] > h->maxng ? h->ng[p] : h->maxng;
  par_run(h->T, hp_walk, h);
  bool bad = h->failed || stop_pending();
  hp_free(h);
  if (bad) { ag_free(G); return -1; }
  return 0;
}

int codesH(const int64_t* keys, uint64_t n, int32_t T, int32_t* codes, K* first) {
  HPart* h = hp_build(keys, 3, 0, n, T);
  if (!h) return 1;
  par_run(h->T, hp_rank, h);
  K f = an((uint32_t)h->m, T_INT);
  h->codes = codes, h->fr = pI(f), h->next = 0;
  par_run(h->T, hp_cwalk, h);
  hp_free(h);
  if (stop_pending()) { m0(f); return 1; }
  *first = f;
  return 0;
}
