// idiom.h: the fused n-adic verbs behind the compiler's idiom calls and their shared pieces:
// the sum +/ of a value, and the operations on adjacent items (codes 200-399).
#pragma once
#include "runtime/k.h"

K fredC(K* a, int n);  // (code; x; y): a[0] consumed, the others borrowed
K fmaC(K* a, int n);   // (code; v; k; x) or (code; v; x; k)
K fmsC(K* a, int n);   // (code; v; k; x; m)
K fz_sum(K r);         // +/r, r consumed
// (1_x) f (-1_x), (-1_x) f (1_x) and their sums; x borrowed
K fz_adjacent(int code, K x);
// the ordinary evaluation of an adjacent-item code: drop, the verb, the sum; x borrowed
K shslow(int f, int d, int sum, K x);

// the fast paths of the idiom verbs: each answers the ordinary route's value or declines with
// 0 and no error. fz_fast_off (0 by default) makes all of them decline.
extern uint8_t fz_fast_off;
// the value of an integer atom (immediate: its 32-bit payload; boxed: its 64-bit value), or false
static inline bool fz_intatom(K y, int64_t* v) {
  int t = tp(y);
  if (t != T_IA && t != T_JA) return false;
  *v = isimm(y) ? ip(y) : bxj(y);
  return true;
}
K fz_floordiv(K x, K y);  // _x%y: integer vector x, integer atom y (both borrowed)
// +/x*y (3), +/x<y +/x>y +/x=y (8-10), +/x@&y (18) on integer vectors
K fz_fred_fast(int c, K x, K y);
// v+k*x (0) or v-k*x (1) on float vectors; may write into v or x when only the caller holds it
K fz_fma(int c, K v, K k, K x);
// +/(v+k*x)@&m (0) or +/(v-k*x)@&m (1): float vectors, a byte mask of 1..n items
K fz_fms(int c, K v, K k, K x, K m);
// masktree's value (the same order, bit for bit) with the selection split over the pool
double fz_masktree(const double* x, const double* y, const uint8_t* m, uint64_t n, int32_t* flag, double a);
// comparison operands: an integer or char atom on the left of a byte or char vector changes
// sides and op (8 <, 9 >, 10 =) is mirrored; true when they were exchanged
bool fz_cmp_normal(int* op, K* x, K* y);
// &x op y and v@&x op k for a byte or char key vector x and a signed-byte constant
K fz_wherecmp(int op, K x, K y);
K fz_compresscmp(int op, K v, K x, K k);
// #'=x for byte, char and short vectors
K fz_groupcount(K x);
// set by tests: the scratch of the 16-bit count is treated as unobtainable
extern uint8_t fz_scratch_fail;
