// interrupt.h: the stop request: set by korvi_request_stop (from any thread or a signal
// handler), polled by the VM and by application at every call, backward jump and loop step.
#pragma once
#include "runtime/k.h"

extern int k_stop;  // non-zero while a stop is requested; read relaxed, set and cleared atomically
static inline bool stop_pending() { return __atomic_load_n(&k_stop, __ATOMIC_RELAXED) != 0; }
void stop_clear();  // the request has been answered (the outermost engine entry ends)
