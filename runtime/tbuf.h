// tbuf.h: the large per-thread buffers (error text, C ABI error text, loader path, byte-find
// table), kept in one heap record reached through a single thread-local pointer. The library's
// own TLS block stays a few hundred bytes, small enough for the static surplus that a library
// loaded with dlopen gets, so its thread-locals stay one descriptor call away.
#pragma once
#include "runtime/err.h"

struct ThreadBufs {
  ErrState err;         // the engine's error text and trap state
  char capi_err[4096];  // the C ABI's error text, NUL-terminated
  char bsl_rb[4096];    // the loader's resolved script path
  int64_t ft[256];      // first position of each byte value (find in byte vectors)
};

extern __thread ThreadBufs* tbuf_p;
ThreadBufs* tbuf_new();  // allocates the calling thread's record (zeroed), freed at thread exit
static inline ThreadBufs* tbuf() {
  ThreadBufs* p = tbuf_p;
  return __builtin_expect(p != 0, 1) ? p : tbuf_new();
}
