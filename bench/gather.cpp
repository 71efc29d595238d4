// Indexing a 100-million-item long vector by a random and by a sorted 10-million-item int
// index through i1 (checked gather kernels, split over the pool), against a plain C gather
// loop on one thread over the same data.
#include <algorithm>
#include <chrono>
#include <stdio.h>
#include "runtime/k.h"
#include "runtime/par.h"
#include "language/apply.h"

static double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

template <class F> static double best(F f, int reps = 5) {
  double b = 1e9;
  for (int r = 0; r < reps; r++) { double t = now(); f(); double d = now() - t; if (d < b) b = d; }
  return b;
}

int main() {
  kinit();
  const uint32_t N = 100000000, M = 10000000;
  K x = an(N, T_LONG);
  for (uint32_t i = 0; i < N; i++) pJ(x)[i] = (int64_t)i * 3;
  K ir = an(M, T_INT), is = an(M, T_INT);
  uint64_t s = 88172645463325252ull;
  for (uint32_t i = 0; i < M; i++) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    pI(ir)[i] = (int32_t)(s % N);
  }
  memcpy(pI(is), pI(ir), (size_t)M * 4);
  std::sort(pI(is), pI(is) + M);
  int64_t* out = (int64_t*)malloc((size_t)M * 8);
  volatile int64_t sink = 0;
  printf("gather of %u longs by %u int indexes, %d threads\n", N, M, par_thread_count(M));
  for (int pass = 0; pass < 2; pass++) {
    K idx = pass ? is : ir;
    const int32_t* p = pI(idx);
    const int64_t* src = pJ(x);
    double plain = best([&] {
      for (uint32_t i = 0; i < M; i++) {
        uint32_t j = (uint32_t)p[i];
        out[i] = j < N ? src[j] : NJ;
      }
      sink = out[M - 1];
    });
    K r = 0;
    double ours = best([&] {
      if (r) m0(r);
      r = i1(x, mR(idx));
    });
    bool same = memcmp(pJ(r), out, (size_t)M * 8) == 0;
    printf("%-7s index: i1 %7.2f ms   plain C loop %7.2f ms   speed-up %.2fx   %s\n",
           pass ? "sorted" : "random", ours * 1e3, plain * 1e3, plain / ours, same ? "same result" : "RESULTS DIFFER");
    m0(r);
  }
  m0(ir), m0(is), m0(x);
  free(out);
  return 0;
}
