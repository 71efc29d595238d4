// gunit.h: the units of exact float sums of the one-pass engines (the sums
// themselves in agstep.h), and the weighted pairs as they take them.
#pragma once
#include <stdint.h>
#include <string.h>
#include <math.h>
#include <limits>
#include <type_traits>
#include "lists/lists.h"
#include "group/agtab.h"

// The unit of a float column of n values, from its largest magnitude, on T jobs: false for an
// infinity or exponents so wide or so small that the sum would not round once; *nan: whether
// the column holds a NaN.
bool gunit(const double* v, uint64_t n, int32_t T, int32_t* ush, bool* nan);
// The accumulator of aggregate agg by the table's step (ff: float values), -1 for a step the
// one-pass engines do not keep (each group's values, moments).
static inline int mk_kind(int agg, bool ff) {
  AgKind k = ag_kind_of(ag_tab[agg].step, ff, ag_tab[agg].fin == FN_RATIO, false);
  return k == MK_NONE ? -1 : (int)k;
}
// First and last: the aggregates a of kinds kind (k of them) over vals whose results hold the
// groups' rows (int vectors) become the values at those rows; false when indexing fails (each
// such column then an empty int vector, a still whole to release).
bool mk_rowvals(const int32_t* kind, int k, const K* vals, K a);
// value x into the accumulator at a of kind KIND (AgKd)
template <class VT, int KIND> static inline void mk_step(uint8_t* a, VT x, int32_t ush, int32_t* bad) {
  AgKd<(AgKind)KIND>::fold(a, x, AgCol{0, ush, 0}, bad);
}

// Items of a numeric vector at p of type t as floats into o, m of them: rows r[0..m), or
// start.. without r (integers converted, a long 0N as NaN, as ag_fat reads them).
template <class T> static inline void fblk(const T* x, uint64_t start, uint32_t m, const int32_t* r, double* o) {
  for (uint32_t e = 0; e < m; e++) {
    T v = x[r ? (uint64_t)r[e] : start + e];
    if constexpr (std::is_same_v<T, int64_t>) o[e] = v == std::numeric_limits<int64_t>::min() ? __builtin_nan("") : (double)v;
    else o[e] = (double)v;
  }
}
static inline void ag_fblock(const void* p, int t, uint64_t start, uint32_t m, const int32_t* r, double* o) {
  switch (t) {
    case T_BYTE: fblk((const int8_t*)p, start, m, r, o); break;
    case T_SHORT: fblk((const int16_t*)p, start, m, r, o); break;
    case T_INT: fblk((const int32_t*)p, start, m, r, o); break;
    case T_LONG: fblk((const int64_t*)p, start, m, r, o); break;
    default: fblk((const double*)p, start, m, r, o);
  }
}
// The pairs of a block as the weighted step takes them: each pair's rounded product into w
// (NaN where either is null), and for the ratio its weight into v (NaN where either is).
static inline void ag_wpairs(double* w, double* v, uint32_t m, bool ratio) {
  for (uint32_t e = 0; e < m; e++) {
    double p = w[e], q = v[e];
    w[e] = p * q;
    if (ratio) v[e] = q == q ? p : q;
  }
}

// The units of a weighted pair of columns (w; v) of n items, on T jobs: the products' (*ushp)
// from the largest rounded product w*v, and unless ushw is null the weights' (*ushw) from the
// largest weight of a pair without a null, each as gunit fixes it from a float column; false
// where gunit's would be (an infinite product or weight among them).
bool gunit_w(K w, K v, uint64_t n, int32_t T, int32_t* ushp, int32_t* ushw);
// A pair's product p and its weight q (NaN where the pair holds a null) into the accumulator at
// a: 16 bytes of the products' units, and for the ratio 16 of the weights' (NaN skipped).
static inline void mk_wstep(uint8_t* a, double p, double q, bool ratio, int32_t ushp, int32_t ushw, int32_t* bad) {
  mk_step<double, MK_FSUM>(a, p, ushp, bad);
  if (ratio) mk_step<double, MK_FSUM>(a + 16, q, ushw, bad);
}
// The result of a weighted accumulator at a: the products' rounded sum, over the weights' for
// the ratio.
static inline double mk_wfin(const uint8_t* a, bool ratio, int32_t ushp, int32_t ushw) {
  uint64_t w[4];
  memcpy(w, a, ratio ? 32 : 16);
  double s = unit_sum(w[0], w[1], true, ushp);
  return ratio ? ag_ratio(s, unit_sum(w[2], w[3], true, ushw)) : s;
}
