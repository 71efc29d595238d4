// agtab.h: the one table of grouped aggregates. Each record names a word of the library, its
// code (the one number every grouped engine and the library take), the value types it takes on
// each engine, its result type, start value, per-row step, how two partial states combine, how
// a state finishes, and its rules for nulls, -0.0, empty groups and integer overflow. Engines
// ask the table whether they take an aggregate (ag_takes) and decline through it; the builtin
// `agl` lists it for the library.
#pragma once
#include <stdint.h>
#include "runtime/k.h"

// Aggregate codes: the record's place in ag_tab.
enum : int {
  AG_SUM = 0, AG_COUNT, AG_MIN, AG_MAX, AG_AVG, AG_FIRST, AG_LAST, AG_MED,
  AG_WSUM, AG_WAVG, AG_VAR, AG_DEV, AG_SVAR, AG_SDEV, AG_COV, AG_SCOV, AG_COR,
  AG_N
};

// The grouped engines, by their names in the table's listing.
enum : int {
  EN_GAGG = 0,  // gagg: serial, block, dense parallel and hash-partitioned paths by one key
  EN_GMANY,     // gmany: several aggregates of one key in one pass, float sums exact
  EN_GKAG,      // gkag: by the tuples of several keys through one sort
  EN_GTOP,      // gtop: each group's values in the order of a grade
  EN_PAGG,      // pagg: all partitions of a partitioned table at once
  EN_PPART,     // ppart: one partial per partition, combined by the library
  EN_GCVM,      // gcvm: co-moments by key
  EN_GMED,      // gmed: each group's values laid out together (medians, exact float sums)
  EN_WJ,        // wj: over the rows of each window of a window join
  EN_GRADIX,    // gradix: several aggregates by very many keys, rows partitioned by key
  EN_N
};

// How two partial states combine.
enum : int { CB_SUM, CB_MIN, CB_MAX, CB_FIRST, CB_LAST, CB_MOMENTS, CB_VALUES, CB_NONE };
// The per-row step on a group's state.
enum : int {
  ST_ADD,    // add the value (nulls skipped; integers wrap modulo 2^64; floats exactly)
  ST_COUNT,  // count the row (the value is not read)
  ST_MIN,    // keep the smaller (floats as order keys, NaN skipped; long 0N skipped)
  ST_MAX,    // keep the larger
  ST_ADDN,   // add the value and count it (nulls skipped)
  ST_FIRST,  // keep the first row
  ST_LAST,   // keep the latest row
  ST_VALS,   // keep the value among the group's values (nulls dropped)
  ST_MOM,    // the moments: of one column its values kept, for the mean and then the squares
             // about it, as the words take them; of two the co-moments of the pairs
  ST_WADD,   // add the product of weight and value, and the weight
};
// How a state finishes.
enum : int {
  FN_SELF,   // the state itself (float min/max decoded from order keys; -0.0 becomes 0.0)
  FN_RATIO,  // a sum over a count, or weighted over the weights' sum (0 values: 0n)
  FN_ROW,    // the value at the kept row
  FN_MED,    // the middle of the sorted values (mean of the two middle ones; none: 0n)
  FN_VAR,    // second central moment over n
  FN_DEV,    // its square root
  FN_SVAR,   // over n - 1 (fewer than two values: 0n)
  FN_SDEV,   // its square root
  FN_COV, FN_SCOV, FN_COR,
};
// Result type: 'n' the values' kind (long for integers, float for floats), 'j' long, 'f'
// float, '=' the values' own type.
struct AggDef {
  const char* name;    // the library's word
  int8_t nargs;        // value columns, 1 or 2
  int8_t step, comb, fin;
  char res;
  // value types each engine takes, as type letters (x h i j f: byte, short, int, long, float;
  // "*" any list); null where the engine does not take the aggregate
  const char* on[EN_N];
  // start values of a new group's state: integer values, floats (as order keys), float sums
  int64_t i0, i0f;
  double f0;
  // rules, one line each, as the listing shows them
  const char* nulls;   // what a null value does
  const char* negz;    // what -0.0 gives
  const char* empty;   // the value of a group with no value (all null)
  const char* ovf;     // integer overflow
};
extern const AggDef ag_tab[AG_N];
extern const char* const ag_engine_name[EN_N];

// What each engine takes beyond the aggregates' rows, so that the route knows every decline of
// a type or a size before it calls one: the type letters of the key columns it groups by (x h i
// j f storage of numbers, b booleans, C chars, S symbols, D T N H J Y E temporal values, as the
// library's letters), the letters of the values it sorts (gtop) and the most items of a group's
// list it gives (gtop's n#, 0: no limit); and the fewest rows of one call in one pass (0: any;
// below it the engine's call folds its aggregates one by one).
struct EngDef {
  const char* keys;
  const char* vals;
  uint64_t most;
};
extern const EngDef en_tab[EN_N];
// the fewest rows, by engine (a test setting lowers them)
extern uint64_t en_least[EN_N];
// The letter of vector type t as the table writes it (0 for none).
char ag_tletter(int t);
// Whether engine e groups by keys of type t.
bool ag_key(int e, int t);

// The code of the aggregate named by text s, -1 when the table has none.
int ag_find(const char* s);
// The type letter of value type t (x h i j f; 0 for the others).
char ag_letter(int t);
// Whether engine e takes aggregate a over values of type t (for "*" any list or vector; for
// "count" the value is not read). Every engine declines what this refuses.
bool ag_takes(int a, int e, int t);
// The builtin `agl`: the table as a table, `agl 1` the engines' (see agtab.cpp).
K aglC(K x);
// The ratio finish of a weighted sum s over its weights' sum w: a NaN (no pairs, or weights and
// products that cancel) is the null 0n, as the word gives it, never the division's own NaN; a
// quotient of zero is 0.0 (a zero sum over negative weights, a tiny one that underflows), never
// -0.0.
static inline double ag_ratio(double s, double w) {
  double r = s / w + 0.0;
  return r == r ? r : nanf64();
}
// The average of a float sum s over c values: 0n for none; 0.0 where a tiny negative sum over
// the count rounds to zero, never -0.0.
static inline double ag_avg(double s, uint64_t c) { return c ? s / (double)c + 0.0 : nanf64(); }
// The finish fin of the moments of one column from s, the exact sum of the squares of the
// deviations from the mean, over c values: over c (var, dev) or c - 1 (svar, sdev; 0.0 % 0 for
// one value, as the word divides), the square root for dev and sdev; no value: 0n.
static inline double ag_mfin(int fin, double s, uint64_t c) {
  if (!c) return nanf64();
  double r = s / (double)(fin == FN_VAR || fin == FN_DEV ? c : c - 1);
  return fin == FN_DEV || fin == FN_SDEV ? __builtin_sqrt(r) : r;
}

// A long as the float it converts to, as an integer of 128 bits. An average adds its values
// converted to float, so the engines that sum longs as integers add these: the same exact sum
// (the longs beyond 2^53 rounded as the conversion rounds them, 2^63 - 1 up to 2^63).
static inline __int128 ag_lround(int64_t x) {
  return (uint64_t)x + (1ull << 53) <= (1ull << 54) ? (__int128)x : (__int128)(double)x;
}
