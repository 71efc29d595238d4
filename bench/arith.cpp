// Arithmetic verbs against plain C loops in one run: a+b*c on 10 million int64 and float64
// items, the sum of 100 million floats, and a comparison (mask and count), each at one thread
// and at all threads.
#include "bench/timing.h"
#include <chrono>
#include <stdio.h>
#include <stdlib.h>
#include "arith/adverb_fast.h"
#include "arith/arith.h"
#include "arith/kern_arith.h"
#include "runtime/k.h"
#include "runtime/par.h"

// Compares the engine's arithmetic, sum and comparison code with plain C loops over the same data
// and prints each time with its ratio to C, where below 1 means the engine is faster. Each case
// first times the C loop, then runs the engine code under a one-thread setting and again without
// it. The input vectors are shared by the cases, so they must outlive the repeated runs.
static void row(const char* what, double c, double one, double all) {
  printf("%-34s C %8.2f ms   ours 1 thread %8.2f ms (%.2fx)   all threads %8.2f ms (%.2fx)\n", what, c,
         one, one / c, all, all / c);
}
// Volatile results keep the compiler from dropping loops whose sums or counts are otherwise
// unused.
static volatile double sink_f;
static volatile int64_t sink_j;

int main() {
  kinit();
  const uint32_t N = 10000000;
  K a = an(N, T_LONG), b = an(N, T_LONG), c = an(N, T_LONG);
  K fa = an(N, T_FLOAT), fb = an(N, T_FLOAT), fc = an(N, T_FLOAT);
  for (uint32_t i = 0; i < N; i++) {
    // The product wraps at 32 bits before it is widened, so a holds scattered values from
    // -2000000000 to 2294967295.
    pJ(a)[i] = (int64_t)(i * 2654435761u) - 2000000000ll, pJ(b)[i] = i % 1000 - 500, pJ(c)[i] = (i * 7) % 9999;
    pF(fa)[i] = i * 0.5, pF(fb)[i] = (i % 1000) * 0.25, pF(fc)[i] = 1.0 / (1 + i % 7);
  }
  int64_t* r = (int64_t*)malloc(8ull * N);
  double* fr = (double*)malloc(8ull * N);
  // The thread setting is changed through the environment between the two timings, and removing it
  // afterwards also discards a value the caller had set.
  auto ours = [&](auto f) {
    setenv("KORVI_THREADS", "1", 1);
    double one = best(f);
    unsetenv("KORVI_THREADS");
    double all = best(f);
    return std::make_pair(one, all);
  };

  double tc = best([&] {
    const int64_t *x = pJ(a), *y = pJ(b), *z = pJ(c);
    // Unsigned arithmetic makes overflow wrap, where signed overflow would be undefined.
    for (uint32_t i = 0; i < N; i++) r[i] = (int64_t)((uint64_t)x[i] + (uint64_t)y[i] * (uint64_t)z[i]);
  });
  // The verbs borrow their left argument and consume the right one, so c gets an extra reference
  // for each run while a and b do not.
  auto to = ours([&] { m0(add(a, mul(b, mR(c)))); });
  row("a+b*c, 10M int64", tc, to.first, to.second);

  tc = best([&] {
    const double *x = pF(fa), *y = pF(fb), *z = pF(fc);
    for (uint32_t i = 0; i < N; i++) fr[i] = x[i] + y[i] * z[i];
  });
  to = ours([&] { m0(add(fa, mul(fb, mR(fc)))); });
  row("a+b*c, 10M float64", tc, to.first, to.second);

  const uint64_t M = 100000000;
  K bigv = an((uint32_t)M, T_FLOAT);
  double* big = pF(bigv);
  for (uint64_t i = 0; i < M; i++) big[i] = (double)(i % 1000) * 0.001;
  tc = best([&] {
    double s = 0;
    for (uint64_t i = 0; i < M; i++) s += big[i];
    sink_f = s;
  }, 3);
  to = ours([&] { K r = arf(av2(OP_ADD), 0, bigv); sink_f = bxf(r); m0(r); });
  row("sum of 100M float64 (+/)", tc, to.first, to.second);
  m0(bigv);

  tc = best([&] {
    const double* x = pF(fa);
    int64_t n = 0;
    // Items are i * 0.5, so those with i below 2000000 pass: one in five.
    for (uint32_t i = 0; i < N; i++) n += x[i] < 1e6;
    sink_j = n;
  });
  to = ours([&] {
    int32_t f;
    sink_j = (int64_t)simd_cntcmps_f64(pF(fa), N, 0, &f, 1e6);
  });
  row("count x<1e6, 10M float64 (kernel)", tc, to.first, to.second);
  K lim = af(1e6);
  to = ours([&] { m0(ltu(fa, mR(lim))); });
  tc = best([&] {
    const double* x = pF(fa);
    // The long buffer r serves again as byte output; 80 MB is ample for 10 million one-byte
    // results.
    uint8_t* o = (uint8_t*)r;
    for (uint32_t i = 0; i < N; i++) o[i] = x[i] < 1e6;
  });
  row("mask x<1e6, 10M float64 (verb <)", tc, to.first, to.second);
  K ib = an(N, T_INT);
  for (uint32_t i = 0; i < N; i++) pI(ib)[i] = (int32_t)(i * 2654435761u);
  tc = best([&] {
    const int32_t* x = pI(ib);
    uint8_t* o = (uint8_t*)r;
    for (uint32_t i = 0; i < N; i++) o[i] = x[i] < 12345;
  });
  to = ours([&] { m0(ltu(ib, ai(12345))); });
  row("mask x<12345, 10M int32 (verb <)", tc, to.first, to.second);
  m0(lim), m0(ib), m0(a), m0(b), m0(c), m0(fa), m0(fb), m0(fc);
  free(r), free(fr);
  return 0;
}
