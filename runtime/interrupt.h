// interrupt.h: the stop request: set by korvi_request_stop (from any thread or a signal
// handler), polled by the VM and by application at every call, backward jump and loop step,
// and by the long kernels (grouping, sorting, joins, grouped aggregation) between blocks of
// rows, so that Ctrl-C answers within a second on any size of data.
#pragma once
#include "runtime/k.h"
#include "runtime/err.h"

extern int k_stop;  // non-zero while a stop is requested; read relaxed, set and cleared atomically
static inline bool stop_pending() { return __atomic_load_n(&k_stop, __ATOMIC_RELAXED) != 0; }
void stop_clear();  // the request has been answered (the outermost engine entry ends)
// rows a kernel's loop takes between two looks at the request: a few milliseconds of work at most
enum : uint64_t { STOP_ROWS = 65536 };
// a kernel's look between blocks: true, with 'stop in the error text, when a stop is requested
// (the kernel then frees what it made and returns 0)
static inline bool stop_now() { return stop_pending() && !err0("stop"); }
