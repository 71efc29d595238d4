// capture.cpp: the output tap of the status-bar console. Every byte written to the console
// passes through here; until the status-bar console records a scroll-back it keeps nothing.
#include "runtime/diag.h"

extern "C" KAPI void ko_ln_sb_capture(const char* p, size_t n) { (void)p, (void)n; }
