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
