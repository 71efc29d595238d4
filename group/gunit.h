// gunit.h: exact float sums of the one-pass engines. Each value of a column is an integer
// multiple of one unit fixed per column from its largest magnitude (2^96 units at most), so
// that 128-bit sums of them do not depend on the order of the additions and a group's sum is
// the exact sum rounded once: the same bits at every thread count, as the exact sums of the
// other paths give.
#pragma once
#include <stdint.h>
#include <string.h>
#include <math.h>
#include <limits>
#include <type_traits>
#include "lists/lists.h"
#include "group/agtab.h"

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
// The unit of a float column of n values, from its largest magnitude, on T jobs: false for an
// infinity or exponents so wide or so small that the sum would not round once; *nan: whether
// the column holds a NaN.
bool gunit(const double* v, uint64_t n, int32_t T, int32_t* ush, bool* nan);
// the rounded sum of 128-bit units (lo, hi: its words) of a float column of unit ush (fl), or of
// integers, their own units; never -0.0
static inline double unit_sum(uint64_t lo, uint64_t hi, bool fl, int32_t ush) {
  __int128 v = (__int128)(((unsigned __int128)hi << 64) | lo);
  double s = fl ? ldexp((double)v, ush - 1075) : (double)v;
  return s == 0 ? 0.0 : s;
}

// The kinds of accumulator of the one-pass engines. MK_AVGN: an average of values with no null,
// whose count is the group's rows.
// MK_FIRST and MK_LAST: the value at the group's first row (the record's) or at its latest row
// (kept as a row number).
// MK_WSUM and MK_WAVG: the weighted ones over (weights; values), each pair's rounded product
// summed exactly in units of its own (NaN products left out), and for the average the weights
// of the pairs without a null in a second exact sum (mk_wstep).
enum : int { MK_CNT, MK_ISUM, MK_FSUM, MK_AVG, MK_AVGN, MK_MIN, MK_MAX, MK_FIRST, MK_LAST, MK_WSUM, MK_WAVG };
// The accumulator of aggregate agg by the table's step (ff: float values), -1 for a step the
// one-pass engines do not keep (each group's values, moments).
static inline int mk_kind(int agg, bool ff) {
  switch (ag_tab[agg].step) {
    case ST_COUNT: return MK_CNT;
    case ST_ADD: return ff ? MK_FSUM : MK_ISUM;
    case ST_ADDN: return MK_AVG;
    case ST_MIN: return MK_MIN;
    case ST_MAX: return MK_MAX;
    case ST_FIRST: return MK_FIRST;
    case ST_LAST: return MK_LAST;
    case ST_WADD: return ag_tab[agg].fin == FN_RATIO ? MK_WAVG : MK_WSUM;
    case ST_VALS: case ST_MOM: break;
  }
  return -1;
}
// First and last: the aggregates a of kinds kind (k of them) over vals whose results hold the
// groups' rows (int vectors) become the values at those rows; false when indexing fails (each
// such column then an empty int vector, a still whole to release).
bool mk_rowvals(const int32_t* kind, int k, const K* vals, K a);
// value x into the accumulator at a (no alignment asked) of kind KIND: nulls skipped, floats
// as units of ush (*bad set when x is not a whole number of them), min and max of floats as
// order keys, integer sums wrapping, averages' sums of 128 bits (MK_AVG counts in a third word)
template <class VT, int KIND> static inline void mk_step(uint8_t* a, VT x, int32_t ush, int32_t* bad) {
  if constexpr (std::is_floating_point_v<VT>) {
    if (x != x) return;
    if constexpr (KIND == MK_MIN || KIND == MK_MAX) {
      int64_t w = fkey(x), c;
      memcpy(&c, a, 8);
      if (KIND == MK_MIN ? w < c : w > c) memcpy(a, &w, 8);
    } else {
      uint64_t lo, hi;
      if (!units(x, ush, &lo, &hi)) { __atomic_store_n(bad, 1, __ATOMIC_RELAXED); return; }
      add128((uint64_t*)a, lo, hi);
      if constexpr (KIND == MK_AVG) ((uint64_t*)a)[2]++;
    }
  } else {
    if constexpr (sizeof(VT) == 8)
      if (x == std::numeric_limits<VT>::min()) return;
    int64_t w = (int64_t)x;
    if constexpr (KIND == MK_ISUM) {
      uint64_t c;
      memcpy(&c, a, 8);
      c += (uint64_t)w;
      memcpy(a, &c, 8);
    } else if constexpr (KIND == MK_AVG || KIND == MK_AVGN) {
      __int128 v = sizeof(VT) == 8 ? ag_lround(w) : (__int128)w;  // longs as the floats they convert to
      add128((uint64_t*)a, (uint64_t)v, (uint64_t)(v >> 64));
      if constexpr (KIND == MK_AVG) ((uint64_t*)a)[2]++;
    } else {
      int64_t c;
      memcpy(&c, a, 8);
      if (KIND == MK_MIN ? w < c : w > c) memcpy(a, &w, 8);
    }
  }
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
