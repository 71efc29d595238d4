// engine_run.h: what the benchmarks that link the engine directly share: a global set by
// name, a statement evaluated or the run stopped, and the n-against-4n growth line.
#pragma once
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "runtime/k.h"
#include "runtime/eval.h"
#include "runtime/globals.h"
#include "timing.h"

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
// the best of 3 runs of fmt (a printf format taking one int) at n and at 4n; the ratio of the
// two is about 4 for work linear in n and 16 for quadratic
[[maybe_unused]] static void growth_row(const char* what, const char* fmt, int n) {
  char a[256], b[256];
  snprintf(a, sizeof a, fmt, n);
  snprintf(b, sizeof b, fmt, 4 * n);
  double ta = best([&] { run(a); }, 3), tb = best([&] { run(b); }, 3);
  printf("%-38s n=%-7d %8.2f ms   4n %8.2f ms   ratio %5.2f\n", what, n, ta, tb, tb / ta);
}
