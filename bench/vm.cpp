// vm.cpp: the bytecode VM on interpreter-bound loops (a while loop on a global, a tail-called
// countdown, calls of a small lambda) against the same loops written in C.
#include <stdio.h>
#include <time.h>
#include "runtime/k.h"
#include "runtime/eval.h"

static double now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}
static volatile int64_t sink;

int main() {
  kinit();
  const int64_t n = 5000000;
  struct { const char* name; const char* src; } cases[] = {
      {"while on a global", "bi:0;while[bi<5000000;bi+:1];bi"},
      {"tail-call countdown", "{$[x;o x-1;0]}[5000000]"},
      {"lambda call per step", "bf:{x+1};bj:0;do[5000000;bj:bf bj];bj"},
  };
  double c0 = now();
  int64_t a = 0;
  for (int64_t i = 0; i < n; i++) { a += 1; sink = a; }
  double cc = (now() - c0) / (double)n * 1e9;
  printf("%-22s %8s %10s\n", "loop", "ns/step", "C ns/step");
  for (auto& c : cases) {
    double t0 = now();
    K r = evn(c.src, 0, 0);
    double t = (now() - t0) / (double)n * 1e9;
    if (!r) { printf("%-22s failed\n", c.name); continue; }
    m0(r);
    printf("%-22s %8.1f %10.2f\n", c.name, t, cc);
  }
  return 0;
}
