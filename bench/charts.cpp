// The chart builtins on large inputs: plt drawing 10^7 points of one rising series (its
// envelope, column by column) and cdl over 10^6 candles, each against a plain pass over the
// same data (the minimum and maximum of every value).
#include <stdio.h>
#include <stdlib.h>
#include "bench/timing.h"
#include "runtime/k.h"
#include "language/nyi.h"

static K floats(uint32_t n, double start, uint64_t seed) {
  K v = an(n, T_FLOAT);
  double y = start;
  for (uint32_t i = 0; i < n; i++) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    y += (double)(int64_t)(seed >> 40) / (double)(1 << 24) - 0.5;
    pF(v)[i] = y;
  }
  return v;
}
static K longs(std::initializer_list<int64_t> v) {
  K r = an((uint32_t)v.size(), T_LONG);
  int i = 0;
  for (int64_t x : v) pJ(r)[i++] = x;
  return r;
}
static double plain(const K* vs, int k) {  // min and max over every value of the vectors
  double lo = 1e308, hi = -1e308;
  for (int j = 0; j < k; j++)
    for (uint32_t i = 0; i < nn(vs[j]); i++) {
      double v = pF(vs[j])[i];
      lo = v < lo ? v : lo, hi = v > hi ? v : hi;
    }
  return hi - lo;
}

int main(int argc, char** argv) {
  kinit();
  const uint32_t NP = argc > 1 ? (uint32_t)strtoul(argv[1], nullptr, 10) : 10000000;
  const uint32_t NC = argc > 2 ? (uint32_t)strtoul(argv[2], nullptr, 10) : 1000000;
  volatile double sink = 0;

  // plt: one series of NP points on a 120 x 30 chart with frame and grid
  K y = floats(NP, 100, 1);
  K spec = aA0(10);
  K items[10] = {aA1(mR(y)), aA0(0), longs({120, 30, 1, 1, 0, 0}), 0, aCz("walk"), aCz("i"),
                 aCz("y"), aA0(0), aA0(0), aA0(0)};
  items[3] = an(4, T_FLOAT);
  for (int i = 0; i < 4; i++) pF(items[3])[i] = nanf64();
  for (int i = 0; i < 10; i++) pK(spec)[i] = items[i];
  HD(spec)->n = 10;
  size_t bytes = 0;
  double tp = best([&] {
    K r = plotC(mR(spec));
    if (!r) { fprintf(stderr, "plt failed\n"); exit(1); }
    bytes = nn(r);
    m0(r);
  }, 5);
  double tpp = best([&] { sink = sink + plain(&y, 1); }, 5);
  // the quick form of the same series, every point joined to the one before
  K quick = aA0(3);
  pK(quick)[0] = mR(y), pK(quick)[1] = ai(200), pK(quick)[2] = ai(60);
  HD(quick)->n = 3;
  double tq = best([&] {
    K r = plotC(mR(quick));
    if (!r) { fprintf(stderr, "quick plt failed\n"); exit(1); }
    m0(r);
  }, 5);

  // cdl: NC bars (the chart shows the newest that fit, yet every bar is cast and counted)
  K o = floats(NC, 50, 2), c = floats(NC, 50, 3), h = an(NC, T_FLOAT), l = an(NC, T_FLOAT);
  for (uint32_t i = 0; i < NC; i++) {
    double a = pF(o)[i], b = pF(c)[i];
    pF(h)[i] = (a > b ? a : b) + 0.25, pF(l)[i] = (a < b ? a : b) - 0.25;
  }
  K bars = aA0(4);
  pK(bars)[0] = o, pK(bars)[1] = h, pK(bars)[2] = l, pK(bars)[3] = c;
  HD(bars)->n = 4;
  double tc = best([&] {
    K r = candleC(mR(bars));
    if (!r) { fprintf(stderr, "cdl failed\n"); exit(1); }
    m0(r);
  }, 5);
  K four[4] = {o, h, l, c};
  double tcp = best([&] { sink = sink + plain(four, 4); }, 5);

  printf("plt, %u points (envelope)  %8.1f ms   plain pass %6.1f ms   (%zu bytes)\n", NP, tp, tpp, bytes);
  printf("plt, %u points (quick)     %8.1f ms\n", NP, tq);
  printf("cdl, %u candles            %8.3f ms   plain pass %6.1f ms\n", NC, tc, tcp);
  m0(spec), m0(bars), m0(quick), m0(y);
  return 0;
}
