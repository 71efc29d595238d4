// capi.h: what the C ABI's source files share: the per-thread C ABI error text and its
// setters, the boot check and the reading of function and global names.
#pragma once
#include "runtime/k.h"
#include "runtime/tbuf.h"

#define capi_err (tbuf()->capi_err)  // the calling thread's C ABI error text, NUL-terminated

extern uint8_t capi_booted;
void capi_set(const char* s);          // capi_err = s (at most 4,095 bytes)
static inline void capi_clear() { capi_err[0] = 0; }
void capi_err_grab();                  // the engine's error text into capi_err, CR/LF trimmed
bool capi_booted_check();              // false, with the not-booted text, before korvi_init
// a name: one leading "." dropped, then split at every "." into a symbol or symbol vector
K capi_name_sym(const char* name);
// display text of a value (borrowed) as korvi_format renders it, as a char vector, or 0 with
// the engine's error text set
K capi_format_text(K x);
