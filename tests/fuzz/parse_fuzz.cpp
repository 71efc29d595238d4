// parse_fuzz.cpp: libFuzzer target for the scanner and parser: any bytes, parsed as one line
// and as a whole text, must give a tree or an error, never a crash, hang or leak.
#include <stdint.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include "runtime/k.h"
#include "runtime/diag.h"
#include "language/parse.h"
#include "interchange/numscan.h"

// lambdas are kept as (text; body; params) so the fuzzer needs no compiler
static K keep(K text, K body, K params) {
  K r = an(3, T_LIST);
  pK(r)[0] = text, pK(r)[1] = body, pK(r)[2] = params ? params : NIL;
  return r;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kinit();
  kodiag = 0;
  pk_cpl = keep;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char* t = (char*)malloc(size + 1);
  memcpy(t, data, size);
  t[size] = 0;
  for (int term = 0; term < 2; term++) {
    const char* c = t;
    K r = pk_(&c, term ? '\n' : 0);
    if (r) m0(r);
    else err_clear();
    if (c < t || c > t + strlen(t)) abort();  // the cursor stays inside the text
  }
  // the decimal scanner on the same bytes when they look like a number
  size_t n = 0;
  while (n < size && ((t[n] >= '0' && t[n] <= '9') || t[n] == '.' || t[n] == 'e')) n++;
  if (n) (void)csv_float(t, t + n);
  free(t);
  return 0;
}
