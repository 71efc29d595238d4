// engine_run.h: what the benchmarks that link the engine directly share: a global set by
// name and a statement evaluated or the run stopped.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "runtime/k.h"
#include "runtime/eval.h"
#include "runtime/globals.h"

[[maybe_unused]] static void setg(const char* name, K v) {
  int32_t s = gik(gkeyn(name, strlen(name), 1));
  if (gv[s]) m0(gv[s]);
  gv[s] = v;
}
static void run(const char* src) {
  K r = evn(src, 0, 0);
  if (!r) { fprintf(stderr, "failed: %s\n", src); exit(1); }
  m0(r);
}
