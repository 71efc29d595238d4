// monads.h: the one-argument arithmetic verbs (negate, square root, not, null test, floor)
// and the maths builtins abs, sin, cos, tan, asin, acos, atan, exp, ln. Each consumes x.
#pragma once
#include "runtime/k.h"

K neg(K x);   // monadic -
K sqr(K x);   // monadic %
K not_(K x);  // monadic ~
K nul(K x);   // monadic ^
K flr(K x);   // monadic _
K kabs(K x);  // abs
K ksin(K x);
K kcos(K x);
K ktan(K x);
K kasn(K x);
K kacs(K x);
K katn(K x);
K kexp(K x);
K klog(K x);
