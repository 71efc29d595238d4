// Fused execution against plain C loops and the unfused verbs in one run: a+b*c over 10M
// float64, int16 and int64 items, +/a+b, a 2048-item program called in a loop, and the deltas
// (1_x)-(-1_x) over 10M longs; fused at one thread and at all threads.
#include <thread>
#include <vector>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include "runtime/k.h"
#include "runtime/eval.h"
#include "runtime/globals.h"
#include "fusion/fused.h"
#include "timing.h"
#include "engine_run.h"

// fused at 1 thread and all threads, and unfused at all threads
// C: the loop into a buffer written before; the engine's result is a fresh vector each call,
// so "C fresh" also times the loop into a newly mapped buffer (its page faults included)
static double cfresh = 0;
static void row(const char* what, double c, const char* src, int reps = 7, bool unfused = true) {
  setenv("KORVI_THREADS", "1", 1);
  double one = best([&] { run(src); }, reps);
  unsetenv("KORVI_THREADS");
  double all = best([&] { run(src); }, reps);
  double plain = 0;
  if (unfused) {
    fz_passes_off = 1;
    plain = best([&] { run(src); }, reps);
    fz_passes_off = 0;
  }
  printf("%-28s C %7.2f ms, C fresh %7.2f ms | fused 1 thread %7.2f ms (%.2fx C, %.2fx C fresh) | all threads %7.2f ms | unfused %7.2f ms\n",
         what, c, cfresh, one, one / c, cfresh > 0 ? one / cfresh : 0.0, all, plain);
  cfresh = 0;
}
static volatile double sink_f;

// the same loop split over one thread per core: the machine's memory-bandwidth floor
template <class F> static double call_cores(uint32_t n, F body) {
  unsigned t = std::thread::hardware_concurrency();
  if (!t) t = 1;
  return best([&] {
    std::vector<std::thread> th;
    for (unsigned k = 0; k < t; k++)
      th.emplace_back([&, k] { body((uint32_t)((uint64_t)n * k / t), (uint32_t)((uint64_t)n * (k + 1) / t)); });
    for (auto& x : th) x.join();
  }, 7);
}

int main() {
  kinit();
  const uint32_t N = 10000000;
  K fa = an(N, T_FLOAT), fb = an(N, T_FLOAT), fc = an(N, T_FLOAT);
  K ha = an(N, T_SHORT), hb = an(N, T_SHORT), hc = an(N, T_SHORT);
  K ja = an(N, T_LONG), jb = an(N, T_LONG), jc = an(N, T_LONG);
  for (uint32_t i = 0; i < N; i++) {
    pF(fa)[i] = i * 0.5, pF(fb)[i] = (i % 1000) * 0.25, pF(fc)[i] = 1.0 / (1 + i % 7);
    pH(ha)[i] = (int16_t)(i % 100), pH(hb)[i] = (int16_t)(i % 50), pH(hc)[i] = (int16_t)(i % 30);
    pJ(ja)[i] = (int64_t)(i * 2654435761u) - 2000000000ll, pJ(jb)[i] = i % 1000 - 500, pJ(jc)[i] = (i * 7) % 9999;
  }
  setg("fa", fa), setg("fb", fb), setg("fc", fc);
  setg("ha", ha), setg("hb", hb), setg("hc", hc);
  setg("ja", ja), setg("jb", jb), setg("jc", jc);
  run("f:{x+y*z}");
  double* fr = (double*)malloc(8ull * N);
  int64_t* jr = (int64_t*)malloc(8ull * N);
  int32_t* ir = (int32_t*)malloc(4ull * N);

  double tc = best([&] {
    const double *x = pF(fa), *y = pF(fb), *z = pF(fc);
    for (uint32_t i = 0; i < N; i++) fr[i] = x[i] + y[i] * z[i];
  }, 7);
  cfresh = best([&] {
    const double *x = pF(fa), *y = pF(fb), *z = pF(fc);
    double* o = (double*)malloc(8ull * N);
    for (uint32_t i = 0; i < N; i++) o[i] = x[i] + y[i] * z[i];
    sink_f = o[N - 1];
    free(o);
  }, 7);
  double tcores = call_cores(N, [&](uint32_t lo, uint32_t hi) {
    const double *x = pF(fa), *y = pF(fb), *z = pF(fc);
    for (uint32_t i = lo; i < hi; i++) fr[i] = x[i] + y[i] * z[i];
  });
  row("a+b*c, 10M float64", tc, "f[fa;fb;fc]");
  printf("%-28s C on all cores %7.2f ms (%u threads)\n", "", tcores, std::thread::hardware_concurrency());
  tc = best([&] {
    const int16_t *x = pH(ha), *y = pH(hb), *z = pH(hc);
    for (uint32_t i = 0; i < N; i++) ir[i] = x[i] + y[i] * z[i];
  }, 7);
  cfresh = best([&] {
    const int16_t *x = pH(ha), *y = pH(hb), *z = pH(hc);
    int16_t* o = (int16_t*)malloc(2ull * N);
    for (uint32_t i = 0; i < N; i++) o[i] = (int16_t)(x[i] + y[i] * z[i]);
    sink_f = o[N - 1];
    free(o);
  }, 7);
  row("a+b*c, 10M int16", tc, "f[ha;hb;hc]");
  tc = best([&] {
    const int64_t *x = pJ(ja), *y = pJ(jb), *z = pJ(jc);
    for (uint32_t i = 0; i < N; i++) jr[i] = (int64_t)((uint64_t)x[i] + (uint64_t)y[i] * (uint64_t)z[i]);
  }, 7);
  cfresh = best([&] {
    const int64_t *x = pJ(ja), *y = pJ(jb), *z = pJ(jc);
    int64_t* o = (int64_t*)malloc(8ull * N);
    for (uint32_t i = 0; i < N; i++) o[i] = (int64_t)((uint64_t)x[i] + (uint64_t)y[i] * (uint64_t)z[i]);
    sink_f = (double)o[N - 1];
    free(o);
  }, 7);
  row("a+b*c, 10M int64", tc, "f[ja;jb;jc]");
  tc = best([&] {
    const double *x = pF(fa), *y = pF(fb);
    double s = 0;
    for (uint32_t i = 0; i < N; i++) s += x[i] + y[i];
    sink_f = s;
  }, 7);
  row("+/a+b, 10M float64", tc, "{+/x+y}[fa;fb]");

  // a 2048-item program called 2000 times in a loop
  setg("sa", an(2048, T_FLOAT)), setg("sb", an(2048, T_FLOAT)), setg("sc", an(2048, T_FLOAT));
  run("sa[]:0.5*!2048;sb[]:1.0+!2048;sc[]:2.0+!2048");
  run("g:{do[2000;r:x+y*z];r}");
  tc = best([&] {
    for (int k = 0; k < 2000; k++) {
      const double *x = pF(gv[gik(gkeyn("sa", 2, 1))]), *y = pF(gv[gik(gkeyn("sb", 2, 1))]), *z = pF(gv[gik(gkeyn("sc", 2, 1))]);
      for (uint32_t i = 0; i < 2048; i++) fr[i] = x[i] + y[i] * z[i];
    }
  }, 7);
  row("2000 x a+b*c, 2048 float64", tc, "g[sa;sb;sc]");

  tc = best([&] {
    const int64_t* x = pJ(ja);
    for (uint32_t i = 0; i + 1 < N; i++) jr[i] = (int64_t)((uint64_t)x[i + 1] - (uint64_t)x[i]);
  }, 7);
  row("(1_x)-(-1_x), 10M int64", tc, "{(1_x)-(-1_x)} ja", 5);
  return 0;
}
