// compile_fuzz.cpp: libFuzzer target for the compiler: any bytes that parse as one line are
// compiled (lambda literals included) into a Lambda or refused with an error, never a crash;
// nothing is run, so loops in the input cannot hang the fuzzer. Every compiled lambda must
// decode to the end of its code.
#include <stdint.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include "runtime/k.h"
#include "runtime/diag.h"
#include "language/parse.h"
#include "language/compile.h"
#include "language/disasm.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kinit();
  kodiag = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* t = (char*)malloc(size + 1);
  memcpy(t, data, size);
  t[size] = 0;
  const char* c = t;
  while (*c) {
    const char* st = c;
    K tree = pk_(&c, '\n');
    if (!tree) { err_clear(); break; }
    K lam = cpl_(aCn(st, (size_t)(c - st)), tree, 0);
    if (lam) {
      if (!disasm_walk(lam)) abort();
      m0(lam);
    }
    else err_clear();
    if (c == st) break;
  }
  free(t);
  return 0;
}
