// ipc_fuzz.cpp: libFuzzer target for -9!, the kdb+ IPC decoder with its decompressor: any
// bytes give a value or an error, never a crash, a leak or a read past the input. A lambda's
// text is only parsed, so nothing in the input runs. Seeds: tests/fuzz/seeds/ipc.
#include <stddef.h>
#include <stdint.h>
#include "runtime/k.h"
#include "runtime/diag.h"
#include "interchange/ipc.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kinit();
  kodiag = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  K r = qdes(aCn((const char*)data, size));
  if (r) {
    K m = qser(r, 0);
    if (m) m0(m);
    m0(r);
  }
  err_clear();
  return 0;
}
