// val_lists.cpp: timings of the value helpers (where of a mask, take with cycling, reverse,
// the byte sum kernel, long-to-float cast) against plain C loops measured in the same run.
#include <chrono>
#include <stdio.h>
#include <stdlib.h>
#include <vector>
#include "runtime/k.h"
#include "arith/cast.h"
#include "arith/kern_reduce.h"
#include "lists/lists.h"

// Times value helpers against plain loops that do the same work, over inputs of up to 20M items
// built outside the timings. Each pair goes through the best-of-five timer and is printed before
// the next starts. The timed bodies add something from their results to one shared sum, printed
// last, so the compiler cannot drop the work.
static double now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

template <class F> static double best(F f, int reps = 5) {
  // In seconds and far above a real run, so the first run replaces it.
  double b = 1e9;
  for (int r = 0; r < reps; r++) {
    double t = now();
    f();
    t = now() - t;
    if (t < b) b = t;
  }
  return b * 1e3;
}

int main() {
  kinit();
  const uint32_t n = 20000000;
  K m = an(n, T_BYTE);
  srand(1);
  // The low three bits are all zero about once in eight draws, so roughly 2.5M of the 20M items
  // are 1.
  for (uint32_t i = 0; i < n; i++) pG(m)[i] = (rand() & 7) == 0;
  // Sized for a mask of all ones and zero-filled here, so the plain loop writes to memory already
  // touched.
  std::vector<int32_t> out(n);
  uint64_t sink = 0;

  double tw = best([&] { K r = whr(mR(m)); sink += nn(r); m0(r); });
  double cw = best([&] {
    uint64_t k = 0;
    for (uint32_t i = 0; i < n; i++) if (pG(m)[i]) out[k++] = (int32_t)i;
    sink += k;
  });
  printf("where of a 20M mask     %8.2f ms   plain loop %8.2f ms\n", tw, cw);

  K v = an(1000, T_LONG);
  for (int i = 0; i < 1000; i++) pJ(v)[i] = i;
  std::vector<int64_t> dst(n);
  double tr = best([&] { K r = rsz(n, mR(v)); sink += nn(r); m0(r); });
  // The index wraps every 1000 items: item 1000 reads 0 again, and the last, 19999999, reads 999.
  double cr = best([&] { for (uint32_t i = 0; i < n; i++) dst[i] = pJ(v)[i % 1000]; sink += dst[n - 1]; });
  printf("take 20M of 1000 longs  %8.2f ms   plain loop %8.2f ms\n", tr, cr);

  K big = an(n, T_LONG);
  for (uint32_t i = 0; i < n; i++) pJ(big)[i] = i;
  double tv = best([&] { K r = rev(mR(big)); sink += pJ(r)[0]; m0(r); });
  double cv = best([&] { for (uint32_t i = 0; i < n; i++) dst[i] = pJ(big)[n - 1 - i]; sink += dst[0]; });
  printf("reverse 20M longs       %8.2f ms   plain loop %8.2f ms\n", tv, cv);

  double ts = best([&] { sink += (uint64_t)addfG(pG(m), n); });
  // The 64-bit total equals the count of ones, since the mask holds just 0 and 1.
  double cs = best([&] { int64_t s = 0; for (uint32_t i = 0; i < n; i++) s += pB(m)[i]; sink += (uint64_t)s; });
  printf("sum of 20M bytes        %8.2f ms   plain loop %8.2f ms\n", ts, cs);

  std::vector<double> fd(n);
  double tc = best([&] { K r = ct(T_FLOAT, mR(big)); sink += (uint64_t)pF(r)[1]; m0(r); });
  double cc = best([&] { for (uint32_t i = 0; i < n; i++) fd[i] = (double)pJ(big)[i]; sink += (uint64_t)fd[1]; });
  printf("long to float 20M       %8.2f ms   plain loop %8.2f ms\n", tc, cc);

  std::vector<int32_t> iv(n);
  double tg = best([&] { K r = gZ(aE(0, n)); sink += (uint64_t)pI(r)[5]; m0(r); });
  double cg = best([&] { for (uint32_t i = 0; i < n; i++) iv[i] = (int32_t)i; sink += (uint64_t)iv[5]; });
  printf("til 20M materialised    %8.2f ms   plain loop %8.2f ms\n", tg, cg);

  m0(m), m0(v), m0(big);
  printf("(%llu)\n", (unsigned long long)sink);
  return 0;
}
