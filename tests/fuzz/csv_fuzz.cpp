// csv_fuzz.cpp: libFuzzer target for the CSV readers: any bytes written to a file must give
// the same table from the parallel reader (at a chunk count taken from the input) and from
// the reference reader, or make both fail; never a crash, hang or leak.
#include <stdint.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include "runtime/k.h"
#include "interchange/csv.h"

static char path[64];

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kinit();
  csv_quiet = 1;
  snprintf(path, sizeof path, "/tmp/korvi_csv_fuzz_%d.csv", (int)getpid());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int threads = size ? data[0] % 66 : 0;
  FILE* f = fopen(path, "wb");
  if (!f) return 0;
  if (size > 1) fwrite(data + 1, 1, size - 1, f);
  fclose(f);
  if (!check_file(path, threads, "fuzz")) abort();
  err_clear();
  return 0;
}
