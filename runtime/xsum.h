// xsum.h: exact float sums. An accumulator holds a sum of doubles exactly, as a fixed-point
// number over the whole range of doubles (units of 2^-1074, limbs of 32 bits with headroom), so
// that values added in any order, split over any threads and partial sums combined in any
// order give the same state; rounding it gives the exactly rounded sum.
#pragma once
#include <stdint.h>

enum : int { XS_LIMBS = 67 };
struct XAcc {
  int64_t l[XS_LIMBS];  // limb j weighs 2^(32 j) units; not normalised between adds
  uint32_t pend;        // values added since the limbs were last normalised
  uint8_t pinf, ninf;   // an infinity of either sign was added
  uint8_t nan;          // a NaN was met (and skipped)
  uint8_t lo, hi;       // limbs touched: [lo, hi] (lo > hi: none)
};
// the state of no value
void xs_zero(XAcc* a);
// back to the state of no value, clearing only the limbs touched (a held accumulator reused
// for many short sums)
void xs_clear(XAcc* a);
// add x[0..n): NaN skipped, infinities recorded
void xs_add(XAcc* a, const double* x, uint64_t n);
// add the value x (NaN skipped)
void xs_add1(XAcc* a, double x);
// add each x[i] to acc[g[i]] (NaN skipped, infinities recorded)
void xs_addg(XAcc* acc, const uint32_t* g, const double* x, uint64_t n);
// a += b (b unchanged)
void xs_merge(XAcc* a, const XAcc* b);
// the exactly rounded sum (ties to even): +0.0 for an exact zero, never -0.0; an infinity when
// one sign of infinity was added or the sum rounds past the largest double; NaN when both
// signs of infinity were added
double xs_round(XAcc* a);
// Exact sum of x[0..n), NaN skipped (*nan set when one was met), on the pool for long inputs:
// the same bits at every thread count. n = 0 gives 0.0.
double xsum(const double* x, uint64_t n, bool* nan = nullptr);
// Exact sum of the rounded products x[i]*y[i] (the products as * gives them), NaN skipped.
double xdot(const double* x, const double* y, uint64_t n, bool* nan = nullptr);
// The biased exponent of the largest magnitude of x[0..n) (NaN left out; 0x7ff for an
// infinity; -1 when every value is zero or NaN): the unit of the two-level splits.
int xs_topexp(const double* x, uint64_t n);
// The same as xsum on the calling thread only (for the many short runs of grouped sums).
double xsum1(const double* x, uint64_t n);
