// log_fuzz.cpp: libFuzzer target for counting the records of a message log (-11! with n = -2,
// which decodes every record and applies none): any bytes give a count or an error, never a
// crash. The same bytes opened for appending are walked by the torn-record check.
// Seeds: tests/fuzz/seeds/log.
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
  K r = qrpl_mem(data, size, -2);
  if (r) m0(r);
  uint64_t keep = qlog_whole(data, size);
  if (keep > size) __builtin_trap();
  err_clear();
  return 0;
}
