// nyi.cpp: the functions of subsystems not built yet, as weak definitions that answer 'nyi;
// each real definition replaces its weak one at link time.
#include "runtime/k.h"
#include "language/nyi.h"
#define W __attribute__((weak))

// terminal charts and candlesticks
W K plotC(K x) { return en(x); }
W K candleC(K x) { return en(x); }
// self-test builtins
W K arnT(K x) { return en(x); }
W K dgnT(K x) { return en(x); }
W K simdT(K x) { return en(x); }
W K parT(K x) { return en(x); }
W K csv0T(K x) { return en(x); }
W K csvxT(K x) { return en(x); }
W K astT(K x) { return en(x); }
