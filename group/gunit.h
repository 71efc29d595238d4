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
enum : int { MK_CNT, MK_ISUM, MK_FSUM, MK_AVG, MK_AVGN, MK_MIN, MK_MAX, MK_FIRST, MK_LAST };
// The accumulator of aggregate agg by the table's step (ff: float values), -1 for a step the
// one-pass engines do not keep (each group's values, moments, weighted pairs).
static inline int mk_kind(int agg, bool ff) {
  switch (ag_tab[agg].step) {
    case ST_COUNT: return MK_CNT;
    case ST_ADD: return ff ? MK_FSUM : MK_ISUM;
    case ST_ADDN: return MK_AVG;
    case ST_MIN: return MK_MIN;
    case ST_MAX: return MK_MAX;
    case ST_FIRST: return MK_FIRST;
    case ST_LAST: return MK_LAST;
    case ST_VALS: case ST_MOM: case ST_WADD: break;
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
      add128((uint64_t*)a, (uint64_t)w, w < 0 ? ~0ull : 0);
      if constexpr (KIND == MK_AVG) ((uint64_t*)a)[2]++;
    } else {
      int64_t c;
      memcpy(&c, a, 8);
      if (KIND == MK_MIN ? w < c : w > c) memcpy(a, &w, 8);
    }
  }
}
