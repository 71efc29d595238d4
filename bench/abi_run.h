// abi_run.h: what the benchmarks that drive the engine through the C ABI share: a statement
// evaluated (through the q-sql rewrite or as it is), or the run stopped with the engine's error.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include "include/korvi.h"

[[maybe_unused]] static void abi_run(const char* src, bool qsql) {
  korvi_handle r = qsql ? korvi_eval_qsql(src) : korvi_eval_str(src);
  if (!r) {
    fprintf(stderr, "failed: %s\n%s\n", src, korvi_last_error());
    exit(1);
  }
  korvi_release(r);
}
