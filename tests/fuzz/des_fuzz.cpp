// des_fuzz.cpp: libFuzzer target for the reader of the engine's own binary form: any bytes
// give a value or 'domain/'type/'limit, never a crash, a leak or a read past the input.
// Seeds: tests/fuzz/seeds/des.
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
  K r = des9(aCn((const char*)data, size));
  if (r) {
    K s = ser8(r);  // what was read writes back
    if (s) m0(s);
  }
  err_clear();
  return 0;
}
