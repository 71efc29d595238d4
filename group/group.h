// group.h: distinct, group, the parallel symbol encoder, the multi-column sort permutation and
// the vector attribute checks, with the scratch helpers they share.
#pragma once
#include "runtime/k.h"
#include "runtime/par.h"
#include <stdlib.h>

// ---- the narrow-range rule ------------------------------------------------------------------
// Keys whose range d = max - min (unsigned: 0N..0W does not wrap) over n rows go through a
// direct table of a slot per value when it is dense, d + 1 slots at most 8 n + 1,024, and
// narrow, fewer slots than most (GN_MOST unless a path allows more).
enum : uint64_t { GN_MOST = 4194304 };
static inline bool gdense(uint64_t slots, uint64_t n) { return slots <= 8 * n + 1024; }
static inline bool gnarrow(uint64_t d, uint64_t n, uint64_t most = GN_MOST) { return d < most && gdense(d + 1, n); }

// ---- parallel encoder -----------------------------------------------------------------------
// Distinct values of a vector of 32- or 64-bit items in order of first occurrence and, when
// codes is given, one int code per item (its value's position in the distinct vector), from T
// slices (1..64). Borrows x. 0 on success; 1 on failure with nothing allocated and no error text.
int penc(K x, int32_t T, K* distinct, K* codes);
// more than 3,000 distinct items in a sample of about 4,096 of x (32- or 64-bit items)
bool grp_many(K x);
// penc for vectors of many distinct values: partitions by hash found on the pool (penc_part.cpp)
int penc_part(K x, int32_t T, K* distinct, K* codes);
// Symbols as dense slots without hashing their names: an int code per item in [0, *span), equal
// codes for equal symbols and distinct ones for distinct symbols (not numbered in any order),
// from the ids' places in the symbol pool; T slices. Borrows x. 1, with nothing allocated and
// no error text, when more than 4,096 distinct short (packed) names are in x or memory runs out.
int sym_slots(K x, int32_t T, K* codes, uint64_t* span);
// sym_slots' codes renumbered 0 .. distinct-1 in slot order, in place, *span set to their count;
// 1, codes untouched, when memory runs out or they are fewer than least
int sym_dense(K codes, int32_t T, uint64_t least, uint64_t* span);
// about how many pooled names lie between the smallest and largest pooled id of a sample of x
uint64_t sym_range_names(K x);
// The distinct symbols of x through sym_slots, when the slots span at most lim: *codes each
// item's slot, *dist the distinct ids in slot order (pooled names in pool order, then the
// packed ones), *at per slot the index of its id in *dist or -1 (*span ints), and, when row is
// given, *row per distinct id an item that holds it (the arrays from malloc, the caller's to
// free). Borrows x; 1, with nothing allocated and no error text, to decline.
int sym_dist(K x, int32_t T, uint64_t lim, K* codes, K* dist, int32_t** at, uint64_t* span, int32_t** row);
// doubles a slice table (keys, slot words, size, bits) in place; 1 when memory runs out (the
// old table is then untouched)
int gsrh(uint64_t** keys, uint32_t** slots, uint64_t* size, int32_t* bits);
// test hook: a countdown of C-heap allocations in the encoder and the parallel distinct
// workers; the allocation that brings it to 0 fails (negative: never)
extern int64_t grp_failat;
void* gmalloc(size_t n);
void* gcalloc(size_t n, size_t m);
void* grealloc(void* p, size_t n);
// large scratch of the calling thread from the engine's heap (blocks of 8 MB and more on huge
// pages): a repeat finds its pages mapped instead of faulting them in again, many threads at
// once. Never on the pool's workers. Released by gbfree on the thread that took it; 0 when
// memory runs out (no error text).
void* gbig(size_t n);
void* gbigz(size_t n);  // zeroed
void gbfree(void* p);

// ---- chunks on the worker pool -----------------------------------------------------------------
template <class F> struct PFor { F* f; uint64_t n; int32_t T; };
template <class F> static void pfor_w(void* c_, int32_t i) {
  PFor<F>* c = (PFor<F>*)c_;
  (*c->f)(c->n * (uint64_t)i / (uint64_t)c->T, c->n * (uint64_t)(i + 1) / (uint64_t)c->T, i);
}
// f(from, to, chunk) over T contiguous chunks of [0, n)
template <class F> static void pfor(uint64_t n, int32_t T, F f) {
  PFor<F> c = {&f, n, T};
  par_run(T, pfor_w<F>, &c);
}

// ---- a growing set of 64-bit values -----------------------------------------------------------
// fib_hash table of value + 1 (0 marks an empty slot; the value -1 is the caller's to flag),
// doubled at half full. keyset_add: 1 when the value is new, 0 when present, -1 when memory ran
// out (the set stays valid and is freed by keyset_free).
struct KeySet { uint64_t* h; uint64_t size, cnt; int bits; };
static inline bool keyset_init(KeySet* s) {
  s->size = 1024, s->cnt = 0, s->bits = 10;
  s->h = (uint64_t*)calloc(s->size, 8);
  return s->h != 0;
}
static inline void keyset_free(KeySet* s) { free(s->h); s->h = 0; }
static inline int keyset_add(KeySet* s, int64_t v) {
  const uint64_t PHI = 0x9E3779B97F4A7C15ull;
  if (2 * s->cnt >= s->size) {
    uint64_t* g = (uint64_t*)calloc(s->size * 2, 8);
    if (!g) return -1;
    for (uint64_t j = 0; j < s->size; j++) {
      if (!s->h[j]) continue;
      uint64_t q = (s->h[j] * PHI) >> (64 - (s->bits + 1));
      while (g[q]) q = (q + 1) & (2 * s->size - 1);
      g[q] = s->h[j];
    }
    free(s->h);
    s->h = g, s->size *= 2, s->bits++;
  }
  uint64_t k = (uint64_t)v + 1, q = (k * PHI) >> (64 - s->bits);
  while (s->h[q] && s->h[q] != k) q = (q + 1) & (s->size - 1);
  if (s->h[q]) return 0;
  s->h[q] = k, s->cnt++;
  return 1;
}

// ---- distinct ---------------------------------------------------------------------------------
K unq(K x);                      // monadic ?: consumes x
K unqF(K x);                     // integral float vector: distinct, or 0 to decline; borrows x
int unqrangeF(K x, int64_t* mn, int64_t* range);
K unqLUTF(K x, int64_t mn, int64_t range);
K unqHASHF(K x);
K unqI(K x);                     // integer path of 16/32/64-bit vectors (n >= 2); borrows x
K frT(K x);                      // first-occurrence positions of a general list, or 0; borrows
K frH(K x);
uint64_t hA(K v, int* flag);     // deep hash
// the thread count of the parallel paths: KORVI_THREADS, else the processor count, 1..64
int32_t grp_threads();

// ---- group ------------------------------------------------------------------------------------
K grp(K x);                      // monadic =: consumes x
K grq(K x);                      // group without the key attribute; consumes x
K fcanon_copy(K x);               // floats with one NaN and -0.0 as 0.0 (new); borrows
K fcanon_bits(K x);              // the same bits as a long vector (new); borrows
K fkeyC(K x);                    // builtin fkey: fcanon_bits of a float vector, 'type else; consumes x
K grpI(K x);                     // range-table group of 32-bit items, or 0 to decline; borrows x
// position vectors of more items than this are long vectors (lowered by tests)
extern uint64_t grp_wide_above;
// 1: floats group through the sort-and-cut built-in function (the former path, kept for tests)
extern uint8_t grp_float_sort;

// ---- composite keys ---------------------------------------------------------------------------
// The tuples of the columns cols (a general list of vectors of one count, 1..2^31-1 rows): codes,
// an int per row numbering the distinct tuples 0..m-1 in the order of their combined ranks;
// order, a long per code whose ascending order is the tuples' order by the columns' sort orders
// (the first column first); first, the first row of each code. 0 on success; 1 to decline (a
// column of another kind or count, or memory short), with nothing allocated and no error text.
// Borrows cols.
int gkey(K cols, K* codes, K* order, K* first);  // order 0: none wanted
// its two steps: the tuple keys of the columns (a long vector of one key per row in [0, *M),
// ordered as the tuples; 0 to decline, with no error text), and their numbering (consumes kb;
// 0 ok): by a table over a narrow range of keys, else by a grade
// With tc (one per column), how each column's value is read back from its rank: vals[rank]
// (its distinct values in rank order, of its type), rank + mn at its width (direct), or neither
// (the column is gathered at the groups' first rows); m is its count of ranks
struct TupleCol { K vals; int64_t mn; uint64_t m; uint8_t direct, nul; };  // nul: rank 0 is the null, rank r is mn + r
K gkey_tuples(K cols, uint64_t* n, int32_t* T, uint64_t* M, TupleCol* tc);
bool gkey_nomem();  // the last gkey_tuples or gkey_number declined for want of memory ('wsfull)
int gkey_number(K kb, uint64_t n, int32_t T, uint64_t M, K* codes, K* order, K* first);
static inline bool gkey_narrow(uint64_t n, uint64_t M) { return M <= 2 * n + 1024 && M < 2147483647ull; }
K gkeyC(K x);                    // builtin gkey: (codes; order; first), or () to decline; consumes x
K paggC(K x);                    // builtin pagg: aggregates over partitions' columns by a dense key, or (); consumes x

// ---- attributes -------------------------------------------------------------------------------
K qsa(K x); K qua(K x); K qpa(K x); K qga(K x); K qat(K x);
K atlist(int letter, K x);       // s# u# p# g# on a vector or list; consumes x
K atkeys(K x, int onecol);       // s# on a table; consumes x
int atok(K x, int code);         // 1 when the attribute code holds for x; borrows x

// ---- multi-column sort permutation -------------------------------------------------------------
K xsC(K x);                      // builtin xs: consumes x
int xskey(K col, const int32_t* perm, uint64_t* keys, uint64_t n, int* w, int desc);
// the permutation of n rows of flat columns (byte, char, short, int, long, float, symbol) on the
// worker pool, as an int vector; 0 when it cannot (the serial path then decides). Borrows cols.
K xs_par(K cols, uint64_t n, int desc);
// 1: xs takes the serial path at every size (the former path, kept for tests)
extern uint8_t xs_fast_off;
