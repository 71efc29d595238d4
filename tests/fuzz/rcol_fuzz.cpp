// rcol_fuzz.cpp: libFuzzer target for the column-file reader: arbitrary bytes written to a file
// are read back with rcol (own header and every kdb+ layout), without and with a symbol list,
// mapped and through the read path; any bytes give a value or an error, never a crash.
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include "runtime/k.h"
#include "runtime/diag.h"
#include "interchange/colfile.h"

K rcolT(K x);
static char path[64];
static K syms;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kinit();
  kodiag = 0;
  char d[] = "/tmp/korvi_rcolfuzzXXXXXX";
  if (!mkdtemp(d)) abort();
  snprintf(path, sizeof path, "%s/c", d);
  syms = an(3, T_SYM);
  pI(syms)[0] = us("a"), pI(syms)[1] = us("bc"), pI(syms)[2] = us("d");
  cns_add(syms);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || (size && write(fd, data, size) != (ssize_t)size)) abort();
  close(fd);
  for (int i = 0; i < 4; i++) {
    dload_nomap = (uint8_t)(i & 1);
    K a = aCz(path);
    if (i >= 2) {
      K l = an(2, T_LIST);
      pK(l)[0] = a, pK(l)[1] = mR(syms);
      a = l;
    }
    K r = rcolT(a);
    if (r) m0(r);
    err_clear();
  }
  mflush();
  return 0;
}
