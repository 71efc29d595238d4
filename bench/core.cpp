// The core's speed in one run, at one thread and at all threads, through korvi_eval_str as a
// user reaches it: +/ |/ &/ over 100M int64 and &/ |/ over 100M float64 holding zeros against
// OpenMP C loops; a+b*c on 10M int64 against C loops doing the same 0N checks per verb; and
// fib 25 and a counting while loop against the same algorithms in C, for the interpreter's
// cost per call and per step.
#include "bench/timing.h"
#include <math.h>
#include <omp.h>
#include <stdio.h>
#include <stdlib.h>
#include "include/korvi.h"
#include "runtime/k.h"

static volatile int64_t sink_j;
static volatile double sink_f;
static void ev(const char* s) {
  korvi_handle r = korvi_eval_str(s);
  if (!r) { fprintf(stderr, "failed: %s: %s\n", s, korvi_last_error()); exit(1); }
  korvi_release(r);
}
static void row(const char* what, double c, double one, double all) {
  printf("%-36s C %8.2f ms   ours 1 thread %8.2f ms (%.2fx)   all threads %8.2f ms (%.2fx)\n", what, c, one,
         one / c, all, all / c);
}
template <class F> static std::pair<double, double> ours(F f, int reps = 5) {
  setenv("KORVI_THREADS", "1", 1);
  double one = best(f, reps);
  unsetenv("KORVI_THREADS");
  double all = best(f, reps);
  return {one, all};
}
static int64_t fibc(int64_t x) { return x < 2 ? x : fibc(x - 1) + fibc(x - 2); }

int main() {
  korvi_set_diagnostics(0);
  korvi_init("");
  const uint64_t N = 100000000, M = 10000000;
  K x = an((uint32_t)N, T_LONG), f = an((uint32_t)N, T_FLOAT);
  K a = an((uint32_t)M, T_LONG), b = an((uint32_t)M, T_LONG), c = an((uint32_t)M, T_LONG);
  uint64_t s = 88172645463325252ull;
  for (uint64_t i = 0; i < N; i++) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    pJ(x)[i] = (int64_t)(s >> 1) - (int64_t)(1ull << 61);
    pF(f)[i] = (s % 5 == 0) ? ((s & 8) ? 0.0 : -0.0) : (double)(int64_t)(s % 2000001) - 1000000.0;
    if (i < M) pJ(a)[i] = (int64_t)(s >> 3), pJ(b)[i] = (int64_t)(i % 1000) - 500, pJ(c)[i] = (int64_t)(s % 9999);
  }
  korvi_set_global("X", x), korvi_set_global("F", f);
  korvi_set_global("A", a), korvi_set_global("B", b), korvi_set_global("C", c);
  const int64_t *px = pJ(x), *pa = pJ(a), *pb = pJ(b), *pc = pJ(c);
  const double* pf = pF(f);
  int T = omp_get_max_threads();

  double tc = best([&] {
    uint64_t r = 0;
#pragma omp parallel for reduction(+ : r) num_threads(T)
    for (uint64_t i = 0; i < N; i++) r += px[i] == NJ ? 0 : (uint64_t)px[i];
    sink_j = (int64_t)r;
  });
  auto to = ours([&] { ev("+/X"); });
  row("+/x, 100M int64", tc, to.first, to.second);
  tc = best([&] {
    int64_t r = INT64_MIN;
#pragma omp parallel for reduction(max : r) num_threads(T)
    for (uint64_t i = 0; i < N; i++) r = px[i] > r ? px[i] : r;
    sink_j = r;
  });
  to = ours([&] { ev("|/X"); });
  row("|/x, 100M int64", tc, to.first, to.second);
  tc = best([&] {
    int64_t r = INT64_MAX;
#pragma omp parallel for reduction(min : r) num_threads(T)
    for (uint64_t i = 0; i < N; i++) r = px[i] < r ? px[i] : r;
    sink_j = r;
  });
  to = ours([&] { ev("&/X"); });
  row("&/x, 100M int64", tc, to.first, to.second);
  tc = best([&] {
    double r = INFINITY;
#pragma omp parallel for reduction(min : r) num_threads(T)
    for (uint64_t i = 0; i < N; i++) r = pf[i] < r ? pf[i] : r;
    sink_f = r;
  });
  to = ours([&] { ev("&/F"); });
  row("&/x, 100M float64 with zeros", tc, to.first, to.second);
  tc = best([&] {
    double r = -INFINITY;
#pragma omp parallel for reduction(max : r) num_threads(T)
    for (uint64_t i = 0; i < N; i++) r = pf[i] > r ? pf[i] : r;
    sink_f = r;
  });
  to = ours([&] { ev("|/F"); });
  row("|/x, 100M float64 with zeros", tc, to.first, to.second);

  // a+b*c: the two verbs' passes, each with the 64-bit rule (0N stays 0N, others wrap)
  int64_t* t1 = (int64_t*)malloc(8 * M);
  int64_t* t2 = (int64_t*)malloc(8 * M);
  tc = best([&] {
    for (uint64_t i = 0; i < M; i++) t1[i] = (pb[i] == NJ) | (pc[i] == NJ) ? NJ : (int64_t)((uint64_t)pb[i] * (uint64_t)pc[i]);
    for (uint64_t i = 0; i < M; i++) t2[i] = (pa[i] == NJ) | (t1[i] == NJ) ? NJ : (int64_t)((uint64_t)pa[i] + (uint64_t)t1[i]);
  });
  to = ours([&] { ev("A+B*C"); });
  row("a+b*c, 10M int64 (two passes)", tc, to.first, to.second);

  ev("fib:{$[x<2;x;fib[x-1]+fib[x-2]]}");
  tc = best([&] { sink_j = fibc(25); });
  // calls of a few milliseconds: more runs, so the clock and caches have settled in the best one
  double tf = best([&] { ev("fib 25"); }, 21);
  printf("%-36s C %8.2f ms   ours %8.2f ms   (%.0f ns a call)\n", "fib 25", tc, tf, tf * 1e6 / 242785);
  ev("wl:{s:0;i:0;while[i<x;s+:i;i+:1];s}");
  tc = best([&] {
    volatile int64_t s2 = 0;
    for (int64_t i = 0; i < 10000000; i++) s2 = s2 + i;
    sink_j = s2;
  });
  double tw = best([&] { ev("wl 10000000"); }, 5);
  printf("%-36s C %8.2f ms   ours %8.2f ms   (%.1f ns a step)\n", "while loop of 10M steps", tc, tw, tw * 1e6 / 1e7);
  free(t1), free(t2);
  return 0;
}
