// agtab.h: the one table of grouped aggregates. Each record names a word of the library, its
// code (the one number every grouped engine and the library take), the value types it takes on
// each engine, its result type, start value, per-row step, how two partial states combine, how
// a state finishes, and its rules for nulls, -0.0, empty groups and integer overflow. Engines
// ask the table whether they take an aggregate (ag_takes) and decline through it; the builtin
// `agl` lists it for the library.
#pragma once
#include <stdint.h>
#include "runtime/k.h"
#include "group/agstep.h"

// The aggregates' codes (AG_SUM ...), steps (ST_ADD ...), combinations (CB_SUM ...) and
// finishes (FN_SELF ...) are made from the lists in agstep.h.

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
  EN_GDC,       // gdc: the count of each group's distinct values (#?x), rows partitioned by key
  EN_N
};

// Result type: 'n' the values' kind (long for integers, float for floats), 'j' long, 'f'
// float, '=' the values' own type.
struct AggDef {
  const char* name;    // the library's word
  int8_t nargs;        // value columns, 1 or 2
  AgStep step;
  AgComb comb;
  AgFin fin;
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
// library's letters), the letters of the values it sorts (gtop) or whose distinct values it
// counts (gdc) and the most items of a group's list it gives (gtop's n#, 0: no limit); and the
// fewest rows of one call in one pass (0: any; below it the engine's call folds its aggregates
// one by one).
struct EngDef {
  const char* keys;
  const char* vals;
  uint64_t most;
};
extern const EngDef en_tab[EN_N];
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
// The builtin wj's own codes (0 first, 1 last, 2 min, 3 max, 4 sum, 5 avg, 6 count), each one
// of the table's aggregates, in code order.
#define KORVI_WJ(X) X(FIRST) X(LAST) X(MIN) X(MAX) X(SUM) X(AVG) X(COUNT)
enum WjCode : int8_t {
#define X_(c) WJ_##c,
  KORVI_WJ(X_)
#undef X_
};
inline constexpr AgCode wj_ag[] = {
#define X_(c) AG_##c,
    KORVI_WJ(X_)
#undef X_
};
inline constexpr int WJ_N = sizeof wj_ag / sizeof *wj_ag;
// The builtin wj's code of aggregate a, -1 when wj does not take it.
int ag_wjcode(int a);
// The builtin `agl`: the table as a table, `agl 1` the engines' (see agtab.cpp).
K aglC(K x);
