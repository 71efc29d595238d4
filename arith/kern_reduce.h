// kern_reduce.h: serial reduction kernels of integer vectors by storage width (8/16/32/64
// bits): the wrapping 64-bit sum and product, and the signed minimum and maximum.
#pragma once
#include "runtime/k.h"
#include <limits>
#include <type_traits>

// kernel(first item, count) -> 64-bit result; an empty input gives 0 (sum), 1 (product), the
// width's maximum (minimum: 127, 32767, 2147483647, 0W) or the width's minimum (maximum).
typedef int64_t (*RedKernel)(const void* p, uint32_t n);
int64_t addfG(const void* p, uint32_t n);
int64_t addfH(const void* p, uint32_t n);
int64_t addfI(const void* p, uint32_t n);
int64_t addfL(const void* p, uint32_t n);
int64_t mulfG(const void* p, uint32_t n);
int64_t mulfH(const void* p, uint32_t n);
int64_t mulfI(const void* p, uint32_t n);
int64_t mulfL(const void* p, uint32_t n);
int64_t minfG(const void* p, uint32_t n);
int64_t minfH(const void* p, uint32_t n);
int64_t minfI(const void* p, uint32_t n);
int64_t minfL(const void* p, uint32_t n);
int64_t maxfG(const void* p, uint32_t n);
int64_t maxfH(const void* p, uint32_t n);
int64_t maxfI(const void* p, uint32_t n);
int64_t maxfL(const void* p, uint32_t n);
// tables indexed by Tw[type] - 3: 0 8-bit (byte, char), 1 16-bit, 2 32-bit, 3 64-bit
extern const RedKernel addfZ_arr[4];
extern const RedKernel mulfZ_arr[4];
extern const RedKernel minfZ_arr[4];
extern const RedKernel maxfZ_arr[4];
// long items with 0N left out (0N counts as 0 in the sum, 1 in the product)
int64_t addfLn(const void* p, uint32_t n);
int64_t mulfLn(const void* p, uint32_t n);
// kernel k over n items of w bytes, on all cores from a million items; how: 0 add, 1
// multiply, 2 minimum, 3 maximum (the way the pieces' results combine)
int64_t red_par(RedKernel k, const void* p, uint32_t n, uint32_t w, int how);
// wrappers over an integer or char vector v (borrowed) with a start value a, on all cores
// from a million items with the serial kernel's result
int64_t addfZ(int64_t a, K v);   // a + sum (wrapping)
int64_t mulfZ(int64_t a, K v);   // a * product (wrapping)
int64_t minfZ(int64_t a, K v);   // min(a, minimum of v)
int64_t maxfZ(int64_t a, K v);   // max(a, maximum of v)
int64_t addfZn(int64_t a, K v);  // a + sum of a long vector, 0N left out
int64_t mulfZn(int64_t a, K v);  // a * product of a long vector, 0N left out
// co-moments of n pairs of values x and y, those holding no null, as the builtin cvm computes
// them: o the sum of the products of the deviations from the means, the sums of their squares,
// the pairs. The values of widths xw and yw: 0..3 integers of 1, 2, 4, 8 bytes (longs' null 0N,
// the others have none), 4 floats (NaN the null); each converted as the builtin converts it.
template <class X, class Y> struct CvPair { X x; Y y; };
// a long stored in a narrower integer I, its 0N as I's least value (widths 5, 6, 7: I of 1, 2,
// 4 bytes); it reads as the long it holds
template <class I> struct CvNull {
  I v;
  operator int32_t() const { return v; }
};
template <class T> struct cv_null : std::false_type {};
template <class I> struct cv_null<CvNull<I>> : std::true_type {};
// whether a value of a pair holds no null, as the builtin reads it: a long's 0N, a float's NaN
// (narrower integers have none)
template <class I> static inline bool cvm_ok(I a) {
  if constexpr (std::is_floating_point_v<I>) return a == a;
  else if constexpr (cv_null<I>::value) return a.v != std::numeric_limits<decltype(a.v)>::min();
  else if constexpr (sizeof(I) == 8) return a != NJ;
  else return true;
}
// g, when not null: the pairs' count and means as the first pass finds them (m, mx, my), for
// the second pass alone. Widths 5, 6 and 7 (CvNull of 1, 2, 4 bytes) come in pairs of one width.
void cvmP(const void* pairs, int xw, int yw, uint64_t n, double* o, const double* g);
// The count and means of the pairs without a null (g: m, mx, my) as the first pass finds them,
// for pairs of 1- or 2-byte integers of one width (0, 1, 5, 6), whose float partial sums are
// exact integers; false for other widths, or when every pair holds a null.
bool cvm_means(const void* pairs, int xw, int yw, uint64_t n, double* g);
static inline bool cvm_means_take(int xw, int yw) { return xw == yw && (xw <= 1 || xw == 5 || xw == 6); }
