// abi_run.h: what the benchmarks that drive the engine through the C ABI share: the boot with
// the standard library of this source tree (or KORVI_HOME), and a statement evaluated (through
// the q-sql rewrite or as it is), or the run stopped with the engine's error.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include "include/korvi.h"

[[maybe_unused]] static void abi_run(const char* src, bool qsql) {
  korvi_handle r = qsql ? korvi_eval_qsql(src) : korvi_eval_str(src);
  if (!r) {
    fprintf(stderr, "failed: %s\n%s\n", src, korvi_last_error());
    exit(1);
  }
  korvi_release(r);
}

// 1 when src (through the q-sql rewrite or as it is) gives the integer 1
[[maybe_unused]] static bool abi_holds(const char* src, bool qsql) {
  korvi_handle r = qsql ? korvi_eval_qsql(src) : korvi_eval_str(src);
  int ok = 0;
  int64_t v = r ? korvi_to_int(r, &ok) : 0;
  korvi_release(r);
  return ok && v == 1;
}

// boots the engine with diagnostics off; 0 when the library could not be loaded
[[maybe_unused]] static bool abi_boot() {
  std::string f = __FILE__;
  std::string lib = f.substr(0, f.rfind('/')) + "/../lib";
  if (getenv("KORVI_HOME") && *getenv("KORVI_HOME")) lib = getenv("KORVI_HOME");
  korvi_set_diagnostics(0);
  if (korvi_init(lib.c_str()) == 0) return true;
  fprintf(stderr, "%s\n", korvi_last_error());
  return false;
}
