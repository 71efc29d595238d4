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
K fz_floordiv(K x, K y);  // _x%y: integer vector x, integer atom y (both borrowed)
