// Over, scan and each-prior of the arithmetic verbs (+/ |/ +\ -':) over 100 million longs
// and floats, against plain C loops measured in the same run.
#include "bench/timing.h"
#include <chrono>
#include <stdio.h>
#include <stdlib.h>
#include "arith/adverb_fast.h"
#include "language/adverbs.h"
#include "runtime/k.h"


int main(int argc, char** argv) {
  kinit();
  // item count: 100 million unless given as the first argument
  const uint32_t N = argc > 1 ? (uint32_t)strtoul(argv[1], nullptr, 10) : 100000000u;
  K j = an(N, T_LONG), f = an(N, T_FLOAT);
  for (uint32_t i = 0; i < N; i++) pJ(j)[i] = (int64_t)(i * 2654435761u % 1000003), pF(f)[i] = pJ(j)[i] * 0.5;
  volatile int64_t sinkj = 0;
  volatile double sinkf = 0;
  struct Row { const char* name; double ours, c; };
  Row rows[10];
  int nr = 0;
  auto timeit = [](auto fn) { double t = now(); fn(); return now() - t; };

  double o = timeit([&] { K r = arf(av2(1), 0, j); sinkj = bxj(r); m0(r); });
  double c = timeit([&] { int64_t s = 0; for (uint32_t i = 0; i < N; i++) s += pJ(j)[i]; sinkj = s; });
  rows[nr++] = {"+/ long", o, c};
  o = timeit([&] { K r = arf(av2(1), 0, f); sinkf = bxf(r); m0(r); });
  c = timeit([&] { double s = 0; for (uint32_t i = 0; i < N; i++) s += pF(f)[i]; sinkf = s; });
  rows[nr++] = {"+/ float", o, c};
  o = timeit([&] { K r = arf(av2(7), 0, j); m0(r); });
  c = timeit([&] { int64_t s = INT64_MIN; for (uint32_t i = 0; i < N; i++) s = pJ(j)[i] > s ? pJ(j)[i] : s; sinkj = s; });
  rows[nr++] = {"|/ long", o, c};
  o = timeit([&] { K r = arf(av2(7), 0, f); m0(r); });
  c = timeit([&] { double s = -1e300; for (uint32_t i = 0; i < N; i++) s = pF(f)[i] > s ? pF(f)[i] : s; sinkf = s; });
  rows[nr++] = {"|/ float", o, c};
  // the C loops of the scans write a fresh output, as the verbs do
  auto fresh = [&] { return (int64_t*)malloc(sizeof(int64_t) * N); };
  o = timeit([&] { K r = ars(av2(1), 0, j); m0(r); });
  c = timeit([&] { int64_t* o = fresh(); int64_t s = 0; for (uint32_t i = 0; i < N; i++) o[i] = s += pJ(j)[i]; sinkj = o[N - 1]; free(o); });
  rows[nr++] = {"+\\ long", o, c};
  o = timeit([&] { K r = ars(av2(1), 0, f); m0(r); });
  c = timeit([&] { double* o = (double*)fresh(); double s = 0; for (uint32_t i = 0; i < N; i++) o[i] = s += pF(f)[i]; sinkf = o[N - 1]; free(o); });
  rows[nr++] = {"+\\ float", o, c};
  o = timeit([&] { K r = arp(av2(2), ai(0), j); m0(r); });
  c = timeit([&] { int64_t* o = fresh(); int64_t p = 0; for (uint32_t i = 0; i < N; i++) o[i] = pJ(j)[i] - p, p = pJ(j)[i]; sinkj = o[N - 1]; free(o); });
  rows[nr++] = {"-': long", o, c};
  // the float each-prior goes through the driver: the verb over the vector and its prior vector
  o = timeit([&] { K r = p2(av2(2), af(0.0), f); m0(r); });
  c = timeit([&] { double* o = (double*)fresh(); double p = 0; for (uint32_t i = 0; i < N; i++) o[i] = pF(f)[i] - p, p = pF(f)[i]; sinkf = o[N - 1]; free(o); });
  rows[nr++] = {"-': float", o, c};
  printf("%-10s %10s %10s %8s\n", "op", "korvi ms", "C loop ms", "ratio");
  for (int i = 0; i < nr; i++)
    printf("%-10s %10.1f %10.1f %7.2fx\n", rows[i].name, rows[i].ours * 1e3, rows[i].c * 1e3, rows[i].ours / rows[i].c);
  m0(j), m0(f);
  return 0;
}
