// gagg.h: what the paths of grouped aggregation share: aggregate codes, the group arrays and
// their initial accumulators, key and value readers, the C-heap allocators (with a fault hook
// for tests), and the entries of the serial, block, dense-parallel and laid-out (medians and
// float sums) paths.
#pragma once
#include "group/group.h"
#include "group/agtab.h"
#include "group/agthresh.h"
#include <stdlib.h>
#include <type_traits>
#include "runtime/k.h"
#include "lists/lists.h"

// Rows are held in 32 bits: every path declines from this many rows (tests lower it).
extern uint64_t gagg_rowmax;
// Fault hook: when above 0 it counts allocations down and the one that reaches 0 fails.
extern int64_t gagg_fault;
void* ag_malloc(size_t n);
void* ag_calloc(size_t n, size_t w);

// The group arrays, indexed by group number in order of first selected row.
struct AggGroups {
  int64_t* key;   // key, sign-extended
  int32_t* row;   // first selected row ("last": latest selected row)
  double* facc;   // float sum / avg; float min/max in the block engine
  int64_t* iacc;  // integer sum, min/max (floats as order keys), avg's value count
  int64_t* cnt;   // selected rows
  uint64_t cap, ng;
};
// on the calling thread (the arrays are blocks of its heap), never on the pool's workers
int ag_alloc(AggGroups* g, uint64_t cap);  // 0 ok; 1 nothing held
int ag_grow(AggGroups* g, uint64_t cap);   // arrays moved to cap entries; 1 when one failed
void ag_free(AggGroups* g);

// Initial accumulators of a new group: the table's start values.
static inline int64_t ag_i0(int agg, int ff) { return ff ? ag_tab[agg].i0f : ag_tab[agg].i0; }
static inline double ag_f0(int agg) { return ag_tab[agg].f0; }

// New group with key k first selected at row i: its number, -1 when the arrays cannot double.
static inline int64_t ag_new(AggGroups* G, int64_t k, uint64_t i, int agg, int ff) {
  if (G->ng == G->cap && ag_grow(G, G->cap * 2)) return -1;
  uint64_t g = G->ng++;
  G->key[g] = k, G->row[g] = (int32_t)i, G->facc[g] = ag_f0(agg), G->iacc[g] = ag_i0(agg, ff), G->cnt[g] = 0;
  return (int64_t)g;
}
// Store key k as item q of vector v at width code w.
static inline void kput(K v, int w, uint64_t q, int64_t k) {
  switch (w) {
    case 0: ((int8_t*)(uintptr_t)v)[q] = (int8_t)k; break;
    case 1: ((int16_t*)(uintptr_t)v)[q] = (int16_t)k; break;
    case 2: ((int32_t*)(uintptr_t)v)[q] = (int32_t)k; break;
    default: ((int64_t*)(uintptr_t)v)[q] = k;
  }
}
// Key or integer value i at width code w (0 byte, 1 short, 2 int/symbol, 3 long), signed.
static inline int64_t kat(const void* p, int w, uint64_t i) {
  switch (w) {
    case 0: return ((const int8_t*)p)[i];
    case 1: return ((const int16_t*)p)[i];
    case 2: return ((const int32_t*)p)[i];
    default: return ((const int64_t*)p)[i];
  }
}
// width code of an integer vector type 4..7 (symbols as 32-bit ids; float as 64-bit)
static inline int wcode(int t) { return t == T_BYTE ? 0 : t == T_SHORT ? 1 : t == T_INT || t == T_SYM ? 2 : 3; }

// Whether aggregate agg's step reads the value of a row (the table's step).
static inline bool ag_reads(int agg) { return agg >= 0 && agg < AG_N && ag_step[ag_tab[agg].step].reads; }
// Whether aggregate agg reads a value column of the rows' count: its step reads the values, or
// it gives the values at its rows (first, last); count reads none.
static inline bool ag_wants(int agg) {
  return agg >= 0 && agg < AG_N && (ag_step[ag_tab[agg].step].reads || ag_tab[agg].fin == FN_ROW);
}
// Fold row i into group g by the table's step of agg (float min and max as order keys), the
// row counted in cnt whatever the step (count's state, and the serial engines' rows of a
// group); the callers take only what ag_takes grants the serial engines.
template <AgStep S> static inline void ag_fold1(AggGroups* G, uint64_t g, uint64_t i, const void* vals, int vw, int ff) {
  // G's arrays read here, within the step's case: only those its fold uses are loaded
  const AgState s = {G->facc, G->iacc, G->cnt, G->row};
  if constexpr (!ag_step[S].reads) AgOp<S>::template row<int64_t, false>(s, g, (int32_t)i, 0);
  else if (ff) AgOp<S>::template row<double, false>(s, g, (int32_t)i, ((const double*)vals)[i]);
  else
    switch (vw) {
      case 0: AgOp<S>::template row<int8_t, false>(s, g, (int32_t)i, ((const int8_t*)vals)[i]); break;
      case 1: AgOp<S>::template row<int16_t, false>(s, g, (int32_t)i, ((const int16_t*)vals)[i]); break;
      case 2: AgOp<S>::template row<int32_t, false>(s, g, (int32_t)i, ((const int32_t*)vals)[i]); break;
      default: AgOp<S>::template row<int64_t, false>(s, g, (int32_t)i, ((const int64_t*)vals)[i]);
    }
}
static inline void ag_fold(AggGroups* G, uint64_t g, uint64_t i, int agg, const void* vals, int vw, int ff) {
  G->cnt[g]++;  // every step's rows counted: count's state, and the serial engines' rows of a group
  switch (ag_tab[agg].step) {
    case ST_ADD: ag_fold1<ST_ADD>(G, g, i, vals, vw, ff); break;
    case ST_COUNT: break;  // the count above
    case ST_MIN: ag_fold1<ST_MIN>(G, g, i, vals, vw, ff); break;
    case ST_MAX: ag_fold1<ST_MAX>(G, g, i, vals, vw, ff); break;
    case ST_ADDN: ag_fold1<ST_ADDN>(G, g, i, vals, vw, ff); break;
    case ST_FIRST: ag_fold1<ST_FIRST>(G, g, i, vals, vw, ff); break;
    case ST_LAST: ag_fold1<ST_LAST>(G, g, i, vals, vw, ff); break;
    case ST_VALS: case ST_MOM: case ST_WADD: break;  // not taken by the serial engines
  }
}

// Whether the dense and few-symbol parallel paths take step st (ff: of float values): a step
// exact in any order whose partial state is one integer word or the rows and counts their
// tables keep (float sums and averages belong to the exact float engines).
static inline bool ag_par_takes(AgStep st, bool ff) {
  if (!ag_step[st].exact) return false;
  switch (st) {
    case ST_COUNT: case ST_MIN: case ST_MAX: case ST_FIRST: case ST_LAST: return true;
    case ST_ADD: return !ff;
    case ST_ADDN: case ST_VALS: case ST_MOM: case ST_WADD: return false;
  }
  return false;
}

// The aggregate named by a symbol atom (a name of the table) or numbered by an int/long atom
// (0 to 6; "med" is named only), -1 when unrecognised.
int gagg_code(K a);
// The aggregates that need each group's values together (gagg_med.cpp): those the table gives
// the laid-out engine and not the row engines (medians, variances, deviations), and the float
// sums ("sum" of float values, "avg" of any), which add each group's non-null values in the
// order of pbs, as the library's words do.
static inline bool gagg_laid(int agg, K vals) {
  int t = isimm(vals) ? 0 : tp(vals);
  return ag_takes(agg, EN_GMED, t) && (!ag_takes(agg, EN_GAGG, t) || ag_tab[agg].fin == FN_RATIO || t == T_FLOAT);
}
// The value of aggregate agg over a group's non-null values x[0..c) as floats, by the table's
// finish: the exact sum, the average, the median, the variances and deviations as the library's
// words compute them (the mean first, then the squares about it). x is overwritten.
double ag_vfin(int agg, double* x, uint64_t c);
// Their path: (keys; aggregates as floats; first rows) or the decline; consumes x.
K gagg_lay(K x, int agg);
// Weighted sums and averages (the table's ST_WADD over (weights; values)): each pair's rounded
// product and, for the ratio, its weight where neither is null, summed exactly by key through
// the float sums' paths (as the words sum the products wmul gives): (keys; floats; first rows),
// the decline, or 0; consumes x.
K gagg_wadd(K x, int agg);
// Whether the weights w of values v (numeric vectors) sum as the word sums them: an average over
// integer weights of float values sums them as integers, which those past 2^53 would not be as
// floats.
bool ag_wexact(int agg, K w, K v);
// Whether engine e takes weighted aggregate a over v, (weights; values) of n items each: both
// of types it takes there, and weights the word sums as the engines do (ag_wexact).
bool mk_wcols(int a, int e, K v, uint64_t n);
// Item i of a numeric vector of type t as a float: integers converted, a long 0N as NaN.
static inline double ag_fat(const void* p, int t, uint64_t i) {
  switch (t) {
    case T_BYTE: return ((const int8_t*)p)[i];
    case T_SHORT: return ((const int16_t*)p)[i];
    case T_INT: return ((const int32_t*)p)[i];
    case T_LONG: { int64_t v = ((const int64_t*)p)[i]; return v == NJ ? nanf64() : (double)v; }
    default: return ((const double*)p)[i];
  }
}
// set to 1 to find each row's group among the keys instead of encoding them (tests compare both)
extern uint8_t gagg_med_codes_off;
// set to 1 to turn the laid-out engine off: its aggregates and the weighted ones decline (tests
// compare the general way)
extern uint8_t gagg_lay_off;
// the counts by thread and group the laying out keeps at most (fewer threads lay out more
// groups; past them variances go through the engines of sums); tests lower it
extern uint64_t gagg_lay_cells;
// Float sums and averages (aggs: AG_SUM of float values, AG_AVG of numeric ones) of k value
// columns by keys of at most 32,768 slots, exactly, in chunks of rows on the pool: (keys; k
// float vectors; first rows), or 0 when it declines (65,536 rows at least; values of a chunk
// spanning past its two levels; nothing consumed).
K gagg_fsum(const int* aggs, int k, K keys, const K* vals, const uint8_t* mask);
// Several aggregates ("sum", "count", "avg", "min", "max", "first", "last", "wsum", "wavg": those
// the table gives it, the weighted ones over (weights; values)) of k value columns by one key column of a dense range (symbols by their slots) in one pass
// on the pool, float sums added exactly: (keys; k aggregate vectors; first rows), or 0 when it
// declines (nothing consumed), also when the slots are more than the rows over least. Symbol
// keys may come with their slots from sym_slots (slots and span, borrowed).
K gagg_many(const int* aggs, int k, K keys, const K* vals, const uint8_t* mask, uint64_t least = 1, K slots = 0,
            uint64_t span = 0);
// The builtin's form of several aggregates: (aggregate names; keys; values list[; mask]).
K gagg_multi(K x);
// Co-moments of x and y per distinct int, long or symbol key (gagg_cvm.cpp): (keys; (sums of
// the deviations' products, of x's squares, of y's squares, pairs) as float vectors; first
// rows), or 0 when it declines (nothing consumed).
K gagg_cvm(K keys, K x, K y, const uint8_t* mask);
// Serial path and the whole argument check of the builtin; consumes x.
K gaggC(K x);
// Argument list x of an engine with its lazy ranges (a key or value column, or one in a list of
// them, such as `int$!n) made the vectors they stand for, which the engines read: x itself when
// it holds none; 0 when memory ran out. Consumes x.
K ag_vecs(K x);
// Block engine (n >= 4,096): 0 with the arrays in *g (owned by the caller), -1 on memory shortage
// or for an aggregate it does not take.
int gaggS(int agg, const void* keys, int kw, const void* vals, int vw, int ff, const uint8_t* mask,
          uint64_t n, AggGroups* g);
// (keys; aggregates; rows) from the group arrays, shaped by the table's step of agg (the
// empty general list for a step the serial engines do not keep); borrows everything; 0 when
// indexing fails.
K gares(int agg, K values, int kt, int kw, int ff, const AggGroups* g);
// Minimum and maximum of the keys, serial over 128-bit lanes and on up to T jobs (each of 1M
// keys at least).
void gmm(const void* keys, int kw, uint64_t lo, uint64_t hi, int64_t* mn, int64_t* mx);
void gmmP(const void* keys, int kw, uint64_t n, int32_t T, int64_t* mn, int64_t* mx);
// Keys as slots: the smallest key and the span when it is below most (a sample of the keys
// first, so that a wide range is found without a whole scan), else false; the null key set
// apart in the last slot (*top, see gmmN).
// The null key of int and long keys (width codes 2 and 3) is their width's lowest value; it
// takes the slot past those of the other keys (top), so that a range of keys with nulls stays
// narrow: the slot of key k is gslot(k, mn, top), with top NOTOP when there is no null slot.
enum : uint64_t { NOTOP = ~0ull };
static inline uint64_t gslot(int64_t k, int64_t mn, uint64_t top) {
  uint64_t s = (uint64_t)k - (uint64_t)mn;
  return s < top ? s : top;
}
// The range of the keys with the null key set apart: the smallest and largest of the others (0
// and -1 when every key is null), and in *top the null's slot, mx - mn + 1, or NOTOP when no key
// is null (or the width has none). Every slot lies below mx - mn + 1 + (*top != NOTOP).
void gmmN(const void* keys, int kw, uint64_t n, int32_t T, int64_t* mn, int64_t* mx, uint64_t* top);
bool gspan(const void* keys, int kw, uint64_t n, uint64_t most, int64_t* mn, uint64_t* span, uint64_t* top);
// The rows of [start, start + len) the mask selects (all without one): their count, their rows
// in rb (*r is rb then, else null) and the slot of each in gb, gslot of its key.
uint32_t gsub(const void* keys, int kw, int64_t mn, uint64_t top, const uint8_t* mask, uint64_t start, uint32_t len, int32_t* rb,
              const int32_t** r, uint32_t* gb);
// Dense parallel path: 0 with g filled, -1 to decline (g's arrays stay owned by the caller).
int gagg_par(int agg, const void* keys, int kw, const void* vals, int vw, int ff, const uint8_t* mask,
             uint64_t n, int64_t min, uint64_t span, int32_t T, AggGroups* g);
// Symbol keys of few distinct values by their ids on T threads (2 or more), a small table per
// thread merged in thread order ("count", integer "sum", "min", "max", "first", "last"): 0 with g
// filled (its arrays allocated by the caller), -1 to decline (more groups than its tables hold).
int gagg_few(int agg, const int32_t* keys, const void* vals, int vw, int ff, const uint8_t* mask, uint64_t n, int32_t T,
             AggGroups* g);
// Symbol keys of x aggregated through their codes (one per key) into the distinct symbols dist,
// or with no dist the keys at the groups' rows: (symbols; aggregates; rows), the decline, or 0.
// Consumes x, dist and codes.
K gagg_sym(K x, K dist, K codes);
// set to 1 to take symbol keys by their hash instead of their slots in the pool (tests compare)
extern uint8_t gagg_slots_off;
// set to 1 to leave few distinct symbols to the slots and the encoder (tests compare)
extern uint8_t gagg_few_off;
// set to 1 to leave several aggregates to their own paths, one by one (tests compare)
extern uint8_t gagg_many_off;
// the entries gtop's slices of the rows may hold together before its rows are partitioned by
// ranges of entries of one table instead, the bytes of entries such a range spans, and the
// most groups its slices lay out (tests lower them)
extern uint64_t gtop_slice_most;
extern uint64_t gtop_bucket_bytes;
extern uint64_t gtop_lay_most;
