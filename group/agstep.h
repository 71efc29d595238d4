// agstep.h: the steps of grouped aggregation, each written once. One list (KORVI_AGGS) makes
// the aggregates' codes, names, steps, combinations, finishes and result types; one list per
// step, combination, finish and accumulator kind makes their codes and names. Each step is a
// record (AgOp<step>) of its state, its fold for each value type, its merge and its properties;
// each accumulator kind of the one-pass engines is a record (AgKd<kind>) of its bytes in a
// group's record, its fold, merge, start and finish. The engines say only how rows reach a step.
#pragma once
#include <stdint.h>
#include <string.h>
#include <math.h>
#include <limits>
#include <type_traits>
#include "runtime/k.h"
#include "lists/lists.h"

// ---- the lists --------------------------------------------------------------------------------
// X(code, name, args, step, comb, fin, res): the table's rows in code order. res: 'n' the
// values' kind (long for integers, float for floats), 'j' long, 'f' float, '=' the values' own
// type. The rest of each row (the engines that take it, its start values and rules) is in
// agtab.cpp under the code's name.
#define KORVI_AGGS(X)                                   \
  X(SUM,   "sum",   1, ADD,   SUM,     SELF,  'n')      \
  X(COUNT, "count", 1, COUNT, SUM,     SELF,  'j')      \
  X(MIN,   "min",   1, MIN,   MIN,     SELF,  'n')      \
  X(MAX,   "max",   1, MAX,   MAX,     SELF,  'n')      \
  X(AVG,   "avg",   1, ADDN,  SUM,     RATIO, 'f')      \
  X(FIRST, "first", 1, FIRST, FIRST,   ROW,   '=')      \
  X(LAST,  "last",  1, LAST,  LAST,    ROW,   '=')      \
  X(MED,   "med",   1, VALS,  VALUES,  MED,   'f')      \
  X(WSUM,  "wsum",  2, WADD,  SUM,     SELF,  'f')      \
  X(WAVG,  "wavg",  2, WADD,  SUM,     RATIO, 'f')      \
  X(VAR,   "var",   1, MOM,   MOMENTS, VAR,   'f')      \
  X(DEV,   "dev",   1, MOM,   MOMENTS, DEV,   'f')      \
  X(SVAR,  "svar",  1, MOM,   MOMENTS, SVAR,  'f')      \
  X(SDEV,  "sdev",  1, MOM,   MOMENTS, SDEV,  'f')      \
  X(COV,   "cov",   2, MOM,   MOMENTS, COV,   'f')      \
  X(SCOV,  "scov",  2, MOM,   MOMENTS, SCOV,  'f')      \
  X(COR,   "cor",   2, MOM,   MOMENTS, COR,   'f')

// X(step, reads, weighted, exact, "what it does to a group's state a"): reads: the value of a
// row is read; weighted: it takes (weights; values) pairs; exact: its merge of partial states
// gives the same bits in any order of the rows (every parallel engine declines a step without
// it)
#define KORVI_STEPS(X)                                                                             \
  X(ADD,   1, 0, 1, "a += x (nulls skipped; integers wrap modulo 2^64; floats exactly)")          \
  X(COUNT, 0, 0, 1, "n += 1 (the value is not read)")                                             \
  X(MIN,   1, 0, 1, "a = min(a; x) (floats as order keys, NaN skipped; long 0N skipped)")         \
  X(MAX,   1, 0, 1, "a = max(a; x)")                                                              \
  X(ADDN,  1, 0, 1, "a += x; n += 1 (nulls skipped)")                                             \
  X(FIRST, 0, 0, 1, "r = the first row")                                                          \
  X(LAST,  0, 0, 1, "r = the latest row")                                                         \
  X(VALS,  1, 0, 1, "the value kept among the group's values (nulls dropped)")                    \
  X(MOM,   1, 0, 1, "the moments: the values kept, for the mean and then the squares about it")  \
  X(WADD,  1, 1, 1, "a += w*x; b += w (pairs with a null skipped)")

// X(comb, name): how two partial states combine
#define KORVI_COMBS(X) \
  X(SUM, "sum") X(MIN, "min") X(MAX, "max") X(FIRST, "first") X(LAST, "last") X(MOMENTS, "moments") X(VALUES, "values") X(NONE, "none")

// X(fin, name, "the value of a state s"): how a state finishes
#define KORVI_FINS(X)                                                                   \
  X(SELF,  "self",  "s itself (float min/max decoded from order keys; -0.0 is 0.0)")   \
  X(RATIO, "ratio", "a sum over a count, or weighted over the weights' sum (none: 0n)") \
  X(ROW,   "row",   "the value at the kept row")                                        \
  X(MED,   "med",   "the middle of the sorted values (two: their mean; none: 0n)")      \
  X(VAR,   "var",   "second central moment over n")                                     \
  X(DEV,   "dev",   "its square root")                                                  \
  X(SVAR,  "svar",  "over n - 1 (fewer than two values: 0n)")                           \
  X(SDEV,  "sdev",  "its square root")                                                  \
  X(COV,   "cov",   "the co-moment over n")                                             \
  X(SCOV,  "scov",  "over n - 1")                                                       \
  X(COR,   "cor",   "the co-moment over the root of the squares' product")

// X(kind, step, bytes, fsum, "the accumulator"): the accumulators of the one-pass engines
// (gmany, gradix), in a group's record after its header (u32 rows, u32 first row); bytes: its
// size; fsum: its result is an exact float sum, whose bits must come from one path at every
// thread count
#define KORVI_KINDS(X)                                                                             \
  X(CNT,   COUNT, 0,  0, "none: the header's rows")                                               \
  X(ISUM,  ADD,   8,  0, "integer sum, wrapping")                                                 \
  X(FSUM,  ADD,   16, 1, "float sum as 128-bit units of the column")                              \
  X(AVG,   ADDN,  24, 1, "sum as 128-bit units (integers their own) and the count of non-nulls")  \
  X(AVGN,  ADDN,  16, 1, "the same of a column without nulls: the count is the header's rows")    \
  X(MIN,   MIN,   8,  0, "the least (floats as order keys)")                                      \
  X(MAX,   MAX,   8,  0, "the greatest")                                                          \
  X(FIRST, FIRST, 0,  0, "none: the header's first row")                                          \
  X(LAST,  LAST,  8,  0, "the latest row (u32)")                                                  \
  X(WSUM,  WADD,  16, 1, "the products' sum as 128-bit units of their own")                       \
  X(WAVG,  WADD,  32, 1, "the products' sum and the weights' sum, each as 128-bit units")

// ---- codes and names --------------------------------------------------------------------------
enum AgCode : int {
#define X_(c, nm, na, st, cb, fn, rs) AG_##c,
  KORVI_AGGS(X_)
#undef X_
};
enum AgStep : int8_t {
#define X_(s, rd, wt, ex, doc) ST_##s,
  KORVI_STEPS(X_)
#undef X_
};
enum AgComb : int8_t {
#define X_(c, nm) CB_##c,
  KORVI_COMBS(X_)
#undef X_
};
enum AgFin : int8_t {
#define X_(f, nm, doc) FN_##f,
  KORVI_FINS(X_)
#undef X_
};
enum AgKind : int8_t {
#define X_(k, st, by, fs, doc) MK_##k,
  KORVI_KINDS(X_)
#undef X_
  MK_NONE  // a step the one-pass engines do not keep: they decline it
};
// the number of each (not values of the enums, so that a switch names only real ones)
#define X_(...) +1
inline constexpr int AG_N = 0 KORVI_AGGS(X_), ST_N = 0 KORVI_STEPS(X_), CB_N = 0 KORVI_COMBS(X_);
inline constexpr int FN_N = 0 KORVI_FINS(X_), MK_N = 0 KORVI_KINDS(X_);
#undef X_

// A step's properties, by its code.
struct AgStepDef { const char* name; bool reads, weighted, exact; };
inline constexpr AgStepDef ag_step[ST_N] = {
#define X_(s, rd, wt, ex, doc) {#s, rd != 0, wt != 0, ex != 0},
    KORVI_STEPS(X_)
#undef X_
};
inline constexpr const char* ag_comb_name[CB_N] = {
#define X_(c, nm) nm,
    KORVI_COMBS(X_)
#undef X_
};
inline constexpr const char* ag_fin_name[FN_N] = {
#define X_(f, nm, doc) nm,
    KORVI_FINS(X_)
#undef X_
};
// An accumulator kind's step, bytes in a record and whether it is an exact float sum.
struct AgKindDef { AgStep step; uint8_t bytes; bool fsum; };
inline constexpr AgKindDef ag_kind[MK_N] = {
#define X_(k, st, by, fs, doc) {ST_##st, by, fs != 0},
    KORVI_KINDS(X_)
#undef X_
};

// The start values of min and max: of integers, and of floats as order keys (of +inf and -inf).
inline constexpr int64_t AG_IMIN = 0x7fffffffffffffffll, AG_IMAX = (int64_t)0x8000000000000001ull;
inline constexpr int64_t AG_FMIN = 0x7ffffffffffffffell, AG_FMAX = (int64_t)0x801ffffffffffffdull;

// ---- values -----------------------------------------------------------------------------------
// Whether value x is a null the steps skip: NaN of floats, 0N of longs (narrower integers have
// none).
template <class VT> static inline bool ag_null(VT x) {
  if constexpr (std::is_floating_point_v<VT>) return x != x;
  else if constexpr (sizeof(VT) == 8) return x == std::numeric_limits<VT>::min();
  else return false;
}
// A long as the float it converts to, as an integer of 128 bits. An average adds its values
// converted to float, so the engines that sum longs as integers add these: the same exact sum
// (the longs beyond 2^53 rounded as the conversion rounds them, 2^63 - 1 up to 2^63).
static inline __int128 ag_lround(int64_t x) {
  return (uint64_t)x + (1ull << 53) <= (1ull << 54) ? (__int128)x : (__int128)(double)x;
}

// ---- finishes ---------------------------------------------------------------------------------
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

// ---- the steps on plain states ------------------------------------------------------------------
// A group's state in plain words, as the engines that fold rows in order hold it in arrays by
// group: a float word f, an integer word a, a count n, a row r (what each step keeps is its
// own; the engines keep the rows and counts they need beside it).
struct AgState { double* f; int64_t* a; int64_t* n; int32_t* r; };
// AgOp<step>: the step's fold of a value into a group's state and the merge of two partial
// states. Integer words: sums wrapping modulo 2^64; min and max of floats as order keys (fkey),
// of integers as themselves; the start values are the table's. row<VT, FD>(s, g, i, x): value x
// of row i into group g (x not read for a step that does not read values); FD: float min and
// max compared as floats in f (the caller keys them after the last row).
template <AgStep S> struct AgOp;

template <> struct AgOp<ST_ADD> {
  // integers: a += x wrapping, 0N skipped; floats: f += x in row order, NaN skipped
  template <class VT> static inline void fold(int64_t& a, VT x) {
    if (!ag_null(x)) a = (int64_t)((uint64_t)a + (uint64_t)(int64_t)x);
  }
  static inline void foldf(double& f, double x) { if (x == x) f += x; }
  static inline void merge(int64_t& a, int64_t b) { a = (int64_t)((uint64_t)a + (uint64_t)b); }
  template <class VT, bool FD> static inline void row(const AgState& s, uint64_t g, int32_t, VT x) {
    if constexpr (std::is_floating_point_v<VT>) foldf(s.f[g], x);
    else fold(s.a[g], x);
  }
};
template <> struct AgOp<ST_COUNT> {
  static inline void merge(int64_t& a, int64_t b) { a += b; }
  template <class VT, bool FD> static inline void row(const AgState& s, uint64_t g, int32_t, VT) { s.n[g]++; }
};
// min and max: LESS picks the least
template <bool LESS> struct AgOpMM {
  static inline bool better(int64_t w, int64_t a) { return LESS ? w < a : w > a; }
  // x into the integer word a: floats as order keys, nulls skipped
  template <class VT> static inline void fold(int64_t& a, VT x) {
    if (ag_null(x)) return;
    int64_t w;
    if constexpr (std::is_floating_point_v<VT>) w = fkey(x);
    else w = (int64_t)x;
    if (better(w, a)) a = w;
  }
  // a float x into the float word f, compared as floats (NaN never taken; the caller keys f)
  static inline void foldf(double& f, double x) { if (LESS ? x < f : x > f) f = x; }
  static inline void merge(int64_t& a, int64_t b) { if (better(b, a)) a = b; }
  template <class VT, bool FD> static inline void row(const AgState& s, uint64_t g, int32_t, VT x) {
    if constexpr (FD && std::is_floating_point_v<VT>) foldf(s.f[g], x);
    else fold(s.a[g], x);
  }
};
template <> struct AgOp<ST_MIN> : AgOpMM<true> {};
template <> struct AgOp<ST_MAX> : AgOpMM<false> {};
template <> struct AgOp<ST_ADDN> {
  // the value converted to float added to f and counted in a, nulls skipped
  template <class VT> static inline void fold(double& f, int64_t& n, VT x) {
    if (!ag_null(x)) f += (double)x, n++;
  }
  template <class VT, bool FD> static inline void row(const AgState& s, uint64_t g, int32_t, VT x) { fold(s.f[g], s.a[g], x); }
};
template <> struct AgOp<ST_FIRST> {
  static inline void merge(int32_t& r, int32_t b) { if (r < 0) r = b; }
  template <class VT, bool FD> static inline void row(const AgState&, uint64_t, int32_t, VT) {}  // the first row stays
};
template <> struct AgOp<ST_LAST> {
  static inline void merge(int32_t& r, int32_t b) { if (b >= 0) r = b; }  // b of later rows
  template <class VT, bool FD> static inline void row(const AgState& s, uint64_t g, int32_t i, VT) { s.r[g] = i; }
};
// The merge of the integer words b into a by step st, for the steps whose partial state is one
// such word (false for the others, which the caller declines).
static inline bool ag_merge_word(AgStep st, int64_t& a, int64_t b) {
  switch (st) {
    case ST_ADD: AgOp<ST_ADD>::merge(a, b); return true;
    case ST_COUNT: AgOp<ST_COUNT>::merge(a, b); return true;
    case ST_MIN: AgOp<ST_MIN>::merge(a, b); return true;
    case ST_MAX: AgOp<ST_MAX>::merge(a, b); return true;
    case ST_FIRST: case ST_LAST: return true;  // rows, not words: the caller's
    case ST_ADDN: case ST_VALS: case ST_MOM: case ST_WADD: return false;
  }
  return false;
}

// ---- exact float sums: 128-bit units ------------------------------------------------------------
// Each value of a float column is an integer multiple of one unit fixed per column from its
// largest magnitude (2^96 units at most), so that 128-bit sums of them do not depend on the
// order of the additions and a group's sum is the exact sum rounded once (gunit.h finds units).
// a 128-bit sum as two words (no alignment asked of the records)
static inline void add128(uint64_t* a, uint64_t lo, uint64_t hi) {
  uint64_t l = a[0] + lo;
  a[1] += hi + (l < lo), a[0] = l;
}
// the non-NaN float x as units of its column: false when it is not a whole number of them
static inline bool units(double x, int32_t ush, uint64_t* lo, uint64_t* hi) {
  uint64_t b;
  memcpy(&b, &x, 8);
  int32_t e = (int32_t)((b >> 52) & 0x7ff);
  uint64_t m = (b & ((1ull << 52) - 1)) | (e ? 1ull << 52 : 0);
  int32_t sh = (e ? e : 1) - ush;
  unsigned __int128 v;
  if (sh >= 0) v = (unsigned __int128)m << sh;
  else {
    if (sh <= -64 ? m != 0 : (m & ((1ull << -sh) - 1)) != 0) return false;
    v = sh <= -64 ? 0 : m >> -sh;
  }
  if (b >> 63) v = -v;
  *lo = (uint64_t)v, *hi = (uint64_t)(v >> 64);
  return true;
}
// the rounded sum of 128-bit units (lo, hi: its words) of a float column of unit ush (fl), or of
// integers, their own units; never -0.0
static inline double unit_sum(uint64_t lo, uint64_t hi, bool fl, int32_t ush) {
  __int128 v = (__int128)(((unsigned __int128)hi << 64) | lo);
  double s = fl ? ldexp((double)v, ush - 1075) : (double)v;
  return s == 0 ? 0.0 : s;
}

// ---- the accumulators of the one-pass engines ---------------------------------------------------
// A column as the kinds read it: vw 0..3 integer widths, 4 float; ush the unit of its float
// sums (a value of biased exponent e is its mantissa << (e - ush)); ushw that of a weighted
// average's weights.
struct AgCol { int32_t vw, ush, ushw; };
// A weighted pair as the kinds fold it: the rounded product p of weight and value and, for the
// ratio, the weight w (each NaN where the pair holds a null).
struct AgPair { double p, w; };
// What a kind folds: nothing (the record's header holds it), the row, the value, or the pair.
enum AgIn : int8_t { IN_NONE, IN_ROW, IN_VAL, IN_PAIR };

// AgKd<kind>: the accumulator at a (no alignment asked) of a group's record h. in: what fold
// takes; start: the accumulator of no rows (the record cleared to zero, then this); fold: one
// input (*bad set when a float is not a whole number of its column's units); merge: b's
// accumulator into a's (b of later rows); fin: the result into item g of out, an int vector of
// rows for IN_ROW and the header's kinds, else of the type res gives. starts: whether start
// writes anything.
template <AgKind K> struct AgKd;
// the header: u32 rows, u32 first row
static inline uint32_t ag_hrows(const uint8_t* h) { uint32_t c; memcpy(&c, h, 4); return c; }

template <> struct AgKd<MK_CNT> {
  static constexpr bool starts = false;
  static constexpr AgIn in = IN_NONE;
  static inline int res(const AgCol&) { return T_LONG; }
  static inline void start(uint8_t*, const AgCol&) {}
  template <class VT> static inline void fold(uint8_t*, VT, const AgCol&, int32_t*) {}
  static inline void merge(uint8_t*, const uint8_t*) {}
  static inline void fin(const uint8_t* h, const uint8_t*, const AgCol&, void* out, uint64_t g, uint32_t) {
    ((int64_t*)out)[g] = (int64_t)ag_hrows(h);
  }
};
template <> struct AgKd<MK_FIRST> {
  static constexpr bool starts = false;
  static constexpr AgIn in = IN_NONE;
  static inline int res(const AgCol&) { return T_INT; }
  static inline void start(uint8_t*, const AgCol&) {}
  template <class VT> static inline void fold(uint8_t*, VT, const AgCol&, int32_t*) {}
  static inline void merge(uint8_t*, const uint8_t*) {}
  static inline void fin(const uint8_t*, const uint8_t*, const AgCol&, void* out, uint64_t g, uint32_t row) {
    ((int32_t*)out)[g] = (int32_t)row;
  }
};
template <> struct AgKd<MK_LAST> {
  static constexpr bool starts = false;
  static constexpr AgIn in = IN_ROW;
  static inline int res(const AgCol&) { return T_INT; }
  static inline void start(uint8_t*, const AgCol&) {}
  template <class VT> static inline void fold(uint8_t* a, VT row, const AgCol&, int32_t*) {
    uint32_t r = (uint32_t)row;
    memcpy(a, &r, 4);
  }
  static inline void merge(uint8_t* a, const uint8_t* b) { memcpy(a, b, 4); }
  static inline void fin(const uint8_t*, const uint8_t* a, const AgCol&, void* out, uint64_t g, uint32_t) {
    memcpy((int32_t*)out + g, a, 4);
  }
};
template <> struct AgKd<MK_ISUM> {
  static constexpr bool starts = false;
  static constexpr AgIn in = IN_VAL;
  static inline int res(const AgCol&) { return T_LONG; }
  static inline void start(uint8_t*, const AgCol&) {}
  template <class VT> static inline void fold(uint8_t* a, VT x, const AgCol&, int32_t*) {
    int64_t c;
    memcpy(&c, a, 8);
    AgOp<ST_ADD>::fold(c, x);
    memcpy(a, &c, 8);
  }
  static inline void merge(uint8_t* a, const uint8_t* b) {
    int64_t x, y;
    memcpy(&x, a, 8), memcpy(&y, b, 8);
    AgOp<ST_ADD>::merge(x, y);
    memcpy(a, &x, 8);
  }
  static inline void fin(const uint8_t*, const uint8_t* a, const AgCol&, void* out, uint64_t g, uint32_t) {
    memcpy((int64_t*)out + g, a, 8);
  }
};
// x into the 128-bit units at a: floats as units of ush (NaN skipped, *bad for one not whole),
// integers as themselves (longs as the floats they convert to where CONV; 0N skipped); false
// when x was skipped
template <class VT, bool CONV> static inline bool ag_unit_add(uint8_t* a, VT x, int32_t ush, int32_t* bad) {
  if (ag_null(x)) return false;
  if constexpr (std::is_floating_point_v<VT>) {
    uint64_t lo, hi;
    if (!units(x, ush, &lo, &hi)) { __atomic_store_n(bad, 1, __ATOMIC_RELAXED); return false; }
    add128((uint64_t*)a, lo, hi);
  } else {
    __int128 v = CONV && sizeof(VT) == 8 ? ag_lround((int64_t)x) : (__int128)(int64_t)x;
    add128((uint64_t*)a, (uint64_t)v, (uint64_t)(v >> 64));
  }
  return true;
}
static inline void ag_unit_merge(uint8_t* a, const uint8_t* b) {
  uint64_t lo, hi;
  memcpy(&lo, b, 8), memcpy(&hi, b + 8, 8);
  add128((uint64_t*)a, lo, hi);
}
static inline double ag_unit_fin(const uint8_t* a, bool fl, int32_t ush) {
  uint64_t w[2];
  memcpy(w, a, 16);
  return unit_sum(w[0], w[1], fl, ush);
}
template <> struct AgKd<MK_FSUM> {
  static constexpr bool starts = false;
  static constexpr AgIn in = IN_VAL;
  static inline int res(const AgCol&) { return T_FLOAT; }
  static inline void start(uint8_t*, const AgCol&) {}
  template <class VT> static inline void fold(uint8_t* a, VT x, const AgCol& c, int32_t* bad) {
    ag_unit_add<VT, false>(a, x, c.ush, bad);
  }
  static inline void merge(uint8_t* a, const uint8_t* b) { ag_unit_merge(a, b); }
  static inline void fin(const uint8_t*, const uint8_t* a, const AgCol& c, void* out, uint64_t g, uint32_t) {
    ((double*)out)[g] = ag_unit_fin(a, c.vw == 4, c.ush);
  }
};
template <> struct AgKd<MK_AVG> {
  static constexpr bool starts = false;
  static constexpr AgIn in = IN_VAL;
  static inline int res(const AgCol&) { return T_FLOAT; }
  static inline void start(uint8_t*, const AgCol&) {}
  template <class VT> static inline void fold(uint8_t* a, VT x, const AgCol& c, int32_t* bad) {
    if (ag_unit_add<VT, true>(a, x, c.ush, bad)) ((uint64_t*)a)[2]++;
  }
  static inline void merge(uint8_t* a, const uint8_t* b) {
    ag_unit_merge(a, b);
    ((uint64_t*)a)[2] += ((const uint64_t*)b)[2];
  }
  static inline void fin(const uint8_t*, const uint8_t* a, const AgCol& c, void* out, uint64_t g, uint32_t) {
    uint64_t n;
    memcpy(&n, a + 16, 8);
    ((double*)out)[g] = ag_avg(ag_unit_fin(a, c.vw == 4, c.ush), n);
  }
};
template <> struct AgKd<MK_AVGN> {
  static constexpr bool starts = false;
  static constexpr AgIn in = IN_VAL;
  static inline int res(const AgCol&) { return T_FLOAT; }
  static inline void start(uint8_t*, const AgCol&) {}
  template <class VT> static inline void fold(uint8_t* a, VT x, const AgCol& c, int32_t* bad) {
    ag_unit_add<VT, true>(a, x, c.ush, bad);
  }
  static inline void merge(uint8_t* a, const uint8_t* b) { ag_unit_merge(a, b); }
  static inline void fin(const uint8_t* h, const uint8_t* a, const AgCol& c, void* out, uint64_t g, uint32_t) {
    ((double*)out)[g] = ag_avg(ag_unit_fin(a, c.vw == 4, c.ush), ag_hrows(h));
  }
};
// min and max: the start value is the order key of the infinity past every float, or the
// integer past every long
template <bool LESS> struct AgKdMM {
  static constexpr bool starts = true;
  static constexpr AgIn in = IN_VAL;
  static inline int res(const AgCol& c) { return c.vw == 4 ? T_FLOAT : T_LONG; }
  static inline int64_t a0(bool ff) {
    return LESS ? (ff ? AG_FMIN : AG_IMIN) : (ff ? AG_FMAX : AG_IMAX);
  }
  static inline void start(uint8_t* a, const AgCol& c) {
    int64_t v = a0(c.vw == 4);
    memcpy(a, &v, 8);
  }
  template <class VT> static inline void fold(uint8_t* a, VT x, const AgCol&, int32_t*) {
    int64_t c;
    memcpy(&c, a, 8);
    AgOpMM<LESS>::fold(c, x);
    memcpy(a, &c, 8);
  }
  static inline void merge(uint8_t* a, const uint8_t* b) {
    int64_t x, y;
    memcpy(&x, a, 8), memcpy(&y, b, 8);
    if (AgOpMM<LESS>::better(y, x)) memcpy(a, &y, 8);
  }
  static inline void fin(const uint8_t*, const uint8_t* a, const AgCol& c, void* out, uint64_t g, uint32_t) {
    int64_t x;
    memcpy(&x, a, 8);
    if (c.vw == 4) ((double*)out)[g] = fkey_inv(x);
    else ((int64_t*)out)[g] = x;
  }
};
template <> struct AgKd<MK_MIN> : AgKdMM<true> {};
template <> struct AgKd<MK_MAX> : AgKdMM<false> {};
// the weighted ones: RATIO keeps the weights' sum too
template <bool RATIO> struct AgKdW {
  static constexpr bool starts = false;
  static constexpr AgIn in = IN_PAIR;
  static constexpr int npair = RATIO ? 2 : 1;  // the doubles of a pair it folds
  static inline int res(const AgCol&) { return T_FLOAT; }
  static inline void start(uint8_t*, const AgCol&) {}
  template <class VT> static inline void fold(uint8_t* a, VT x, const AgCol& c, int32_t* bad) {
    static_assert(std::is_same_v<VT, AgPair>, "a weighted kind folds pairs");
    ag_unit_add<double, false>(a, x.p, c.ush, bad);
    if constexpr (RATIO) ag_unit_add<double, false>(a + 16, x.w, c.ushw, bad);
  }
  static inline void merge(uint8_t* a, const uint8_t* b) {
    ag_unit_merge(a, b);
    if constexpr (RATIO) ag_unit_merge(a + 16, b + 16);
  }
  static inline void fin(const uint8_t*, const uint8_t* a, const AgCol& c, void* out, uint64_t g, uint32_t) {
    double s = ag_unit_fin(a, true, c.ush);
    ((double*)out)[g] = RATIO ? ag_ratio(s, ag_unit_fin(a + 16, true, c.ushw)) : s;
  }
};
template <> struct AgKd<MK_WSUM> : AgKdW<false> {};
template <> struct AgKd<MK_WAVG> : AgKdW<true> {};

// Each kind's bytes in the list are those of its record.
#define X_(k, st, by, fs, doc) static_assert(ag_kind[MK_##k].step == ST_##st && (by) % 8 == 0, "kind " #k);
KORVI_KINDS(X_)
#undef X_

// The accumulator of a step (ff: of float values; ratio: a weighted step's finish is the ratio;
// nonull: the column holds no null), MK_NONE for a step the one-pass engines do not keep.
static inline AgKind ag_kind_of(AgStep st, bool ff, bool ratio, bool nonull) {
  switch (st) {
    case ST_COUNT: return MK_CNT;
    case ST_ADD: return ff ? MK_FSUM : MK_ISUM;
    case ST_ADDN: return nonull ? MK_AVGN : MK_AVG;
    case ST_MIN: return MK_MIN;
    case ST_MAX: return MK_MAX;
    case ST_FIRST: return MK_FIRST;
    case ST_LAST: return MK_LAST;
    case ST_WADD: return ratio ? MK_WAVG : MK_WSUM;
    case ST_VALS: case ST_MOM: return MK_NONE;
  }
  return MK_NONE;
}
