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
