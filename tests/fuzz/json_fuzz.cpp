// json_fuzz.cpp: libFuzzer target for the JSON reader and writer: any text is read to a value
// or 'parse; a value read is written again and read back to a value; never a crash or leak.
// Seeds: tests/fuzz/seeds/json.
#include <stdint.h>
#include <stddef.h>
#include <stdlib.h>
#include "runtime/k.h"
#include "runtime/diag.h"

K js0(K y);
K js1(K x);

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kinit();
  kodiag = 0;  // a rejected input fails with 'parse, without a boxed diagnostic each time
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  K v = js0(aCn((const char*)data, size));
  if (v) {
    K t = js1(v);
    if (t) {
      K w = js0(t);
      if (!w) abort();  // the writer's text always reads back
      m0(w);
    }
  }
  err_clear();
  return 0;
}
