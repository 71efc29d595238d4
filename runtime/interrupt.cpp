// interrupt.cpp: the process-wide stop request behind Ctrl-C. A request stays set until the
// outermost engine entry returns, so a trap, a handler or a later step of the same statement
// cannot carry on past it: each of them fails with 'stop at its next check.
#include "runtime/interrupt.h"
#include "include/korvi.h"

int k_stop;

void stop_clear() { __atomic_store_n(&k_stop, 0, __ATOMIC_RELAXED); }

extern "C" void korvi_request_stop(void) { __atomic_store_n(&k_stop, 1, __ATOMIC_RELAXED); }
