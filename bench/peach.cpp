// pe (parallel each) against serial each on the same lambda over 10^3 to 10^6 items, and the
// builtins sumn and wtn over 10^8 longs against plain single-thread C loops, in one run.
#include <chrono>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include "runtime/k.h"
#include "runtime/eval.h"
#include "runtime/par.h"
#include "language/apply.h"

K sumnT(K x); K wtnT(K x); K peachC(K x);
void wtn_z(const void* x, int w, uint64_t n, int64_t lo, int64_t hi, uint8_t* o);

static double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

template <class F> static double best(F f, int reps = 5) {
  double b = 1e9;
  for (int r = 0; r < reps; r++) { double t = now(); f(); double d = now() - t; if (d < b) b = d; }
  return b;
}

int main() {
  setenv("KORVI_DIAG", "0", 1);
  kinit();
  static const char* const envs[] = {0};
  boot_env = envs;  // the processor count decides the workers
  // a lambda with some work per item, so the gain of spreading items shows
  K f = evn("{s:0;i:0;while[i<20;s+:i*x;i+:1];s}", 0, 0);
  if (!f) { fprintf(stderr, "lambda failed\n"); return 1; }
  printf("pe against each of {s:0;i:0;while[i<20;s+:i*x;i+:1];s} (%d processors)\n", par_cpu_count());
  for (uint32_t n : {1000u, 10000u, 100000u, 1000000u}) {
    volatile K sink;
    double se = best([&] { K r = e1(f, aE(0, n)); sink = r; m0(r); });
    double pe = best([&] {
      K a = an(2, T_LIST);
      pK(a)[0] = mR(f), pK(a)[1] = aE(0, n);
      K r = peachC(a);
      sink = r;
      m0(r);
    });
    printf("  %8u items  each %9.3f ms   pe %9.3f ms   %5.2fx\n", n, se * 1e3, pe * 1e3, se / pe);
  }
  m0(f);

  const uint64_t N = 100000000;
  K x = an((uint32_t)N, T_LONG);
  int64_t* p = pJ(x);
  for (uint64_t i = 0; i < N; i++) p[i] = i % 97 == 0 ? NJ : (int64_t)(i % 1000) - 500;
  volatile int64_t vs;
  double plain = best([&] {
    int64_t s = 0;
    for (uint64_t i = 0; i < N; i++) s += p[i] == NJ ? 0 : p[i];
    vs = s;
  });
  double sumn = best([&] { K r = sumnT(mR(x)); vs = isimm(r) ? ip(r) : bxj(r); m0(r); });
  printf("sumn over %llu longs with nulls\n", (unsigned long long)N);
  printf("  plain C loop %9.2f ms\n  sumn         %9.2f ms   %5.2fx\n", plain * 1e3, sumn * 1e3, plain / sumn);

  uint8_t* o = (uint8_t*)malloc(N);
  volatile uint8_t vb;
  double plainw = best([&] {
    for (uint64_t i = 0; i < N; i++) o[i] = p[i] >= -100 && p[i] <= 100;
    vb = o[N / 2];
  });
  K b = an(2, T_LONG);
  pJ(b)[0] = -100, pJ(b)[1] = 100;
  double wtn = best([&] {
    K a = an(2, T_LIST);
    pK(a)[0] = mR(x), pK(a)[1] = mR(b);
    K r = wtnT(a);
    vb = pG(r)[N / 2];
    m0(r);
  });
  // the mask kernel alone on one thread, into the same reused buffer as the plain loop (the
  // builtin splits the pass over the pool and allocates a fresh 100 MB result)
  double kern = best([&] { wtn_z(p, 3, N, -100, 100, o); vb = o[N / 2]; });
  printf("wtn over %llu longs, bounds -100 100\n", (unsigned long long)N);
  printf("  plain C loop %9.2f ms\n  wtn kernel, one thread %9.2f ms   %5.2fx\n  wtn builtin  %9.2f ms   %5.2fx\n",
         plainw * 1e3, kern * 1e3, plainw / kern, wtn * 1e3, plainw / wtn);
  free(o);
  m0(b);
  m0(x);
  return 0;
}
