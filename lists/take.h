// take.h: the workers of dyadic # and _ that other code calls directly (reshape, chop,
// filter by a predicate, drop, cut).
#pragma once
#include "runtime/k.h"

K hsh(K x, K y);                 // dyadic # (v2 slot 14): borrows x, consumes y
K und(K x, K y);                 // dyadic _ (v2 slot 15): borrows x, consumes y
K rsh(K d, K y);                 // y reshaped by the dimension list d: borrows d, consumes y
K chp(int64_t n, K y);           // y in pieces of n items: consumes y
K flt(K f, K y, int mode);       // filter: mode 1 replicate by count (#), 0 drop where true (_)
K drp(int64_t n, K y);           // drop n items (negative from the end): consumes y
K cutC(K x, K y);                // typed vector y cut at indices x; 0 declines (y kept)
