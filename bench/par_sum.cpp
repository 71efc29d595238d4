// Parallel float sum (pbs) of 100 million doubles against a plain single-threaded loop and an
// all-core streaming loop, and its scaling from one thread to every core.
#include <chrono>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <thread>
#include <vector>
#include "runtime/par.h"
#include "runtime/xsum.h"

static double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

template <class F> static double best(F f, int reps = 5) {
  double b = 1e9;
  for (int r = 0; r < reps; r++) { double t = now(); f(); double d = now() - t; if (d < b) b = d; }
  return b;
}

int main() {
  const uint64_t N = 100000000;
  double* x = (double*)malloc(N * sizeof(double));
  for (uint64_t i = 0; i < N; i++) x[i] = (double)(i % 1000) * 0.5 - 3;
  volatile double sink;
  double plain = best([&] { double s = 0; for (uint64_t i = 0; i < N; i++) s += x[i]; sink = s; });
  int cores = par_cpu_count();
  // all-core streaming loop: the memory-bandwidth reference
  double stream = best([&] {
    std::vector<double> part(cores);
    std::vector<std::thread> ts;
    for (int k = 0; k < cores; k++)
      ts.emplace_back([&, k] {
        uint64_t a = N * k / cores, b = N * (k + 1) / cores;
        double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
        for (uint64_t i = a; i + 4 <= b; i += 4) { s0 += x[i]; s1 += x[i + 1]; s2 += x[i + 2]; s3 += x[i + 3]; }
        part[k] = s0 + s1 + s2 + s3;
      });
    for (auto& t : ts) t.join();
    sink = part[0];
  });
  double gb = N * 8 / 1e9;
  printf("sum of %llu doubles (%.1f GB)\n", (unsigned long long)N, gb);
  printf("  plain single-thread loop   %8.2f ms  %6.2f GB/s\n", plain * 1e3, gb / plain);
  printf("  all-core streaming loop    %8.2f ms  %6.2f GB/s  (%d threads)\n", stream * 1e3, gb / stream, cores);
  double all = 0;
  for (int t = 1; t <= cores; t = t < cores && t * 2 > cores ? cores : t * 2) {
    setenv("KORVI_THREADS", std::to_string(t).c_str(), 1);
    double s = best([&] { sink = pbs(x, nullptr, N); });
    if (t == cores) all = s;
    printf("  pbs %2d thread%s             %8.2f ms  %6.2f GB/s  %5.2fx plain\n", t, t == 1 ? " " : "s", s * 1e3, gb / s, plain / s);
  }
  printf("pbs all cores / streaming loop: %.2fx (goal: within 1.3x)\n", all / stream);
  // the exact sum (xsum) against the blocked sum, on 10M and 100M values of a grid of halves
  // and of full 53-bit fractions, at one thread and at every core
  printf("exact sum xsum against pbs\n");
  for (uint64_t n : {N / 10, N}) {
    for (int d = 0; d < 2; d++) {
      if (d) for (uint64_t i = 0; i < n; i++) x[i] = (double)((i * 0x9E3779B97F4A7C15ull) >> 11) * 0x1p-43 - 300.0;
      else for (uint64_t i = 0; i < n; i++) x[i] = (double)(i % 1000) * 0.5 - 3;
      for (int t : {1, cores}) {
        setenv("KORVI_THREADS", std::to_string(t).c_str(), 1);
        double p = best([&] { sink = pbs(x, nullptr, n); }), e = best([&] { sink = xsum(x, n); });
        printf("  %4lluM %s %2d thread%s  pbs %8.2f ms  xsum %8.2f ms  %5.2fx\n", (unsigned long long)(n / 1000000),
               d ? "fractions" : "halves   ", t, t == 1 ? " " : "s", p * 1e3, e * 1e3, e / p);
      }
    }
  }
  free(x);
  return 0;
}
