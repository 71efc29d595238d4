// display.cpp: time of kst on a long vector of longs and of floats against a plain C loop
// that writes the same texts with the same writers into one preallocated buffer, in one run.
#include <chrono>
#include <stdio.h>
#include <stdlib.h>
#include "runtime/k.h"
#include "runtime/numtext.h"
#include "runtime/text.h"

static double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

int main() {
  kinit();
  const uint32_t N = 5000000;
  K j = an(N, T_LONG), f = an(N, T_FLOAT);
  uint64_t s = 88172645463325252ull;
  for (uint32_t i = 0; i < N; i++) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    pJ(j)[i] = (int64_t)(s >> (s % 50)), pF(f)[i] = (double)(int64_t)(s >> 20) / 1024.0;
  }
  char* buf = (char*)malloc((size_t)N * 26);
  uint64_t sink = 0;
  for (K x : {j, f}) {
    auto t0 = std::chrono::steady_clock::now();
    K t = kst(mR(x));
    double a = ms_since(t0);
    sink += nn(t);
    m0(t);
    t0 = std::chrono::steady_clock::now();
    char* p = buf;
    for (uint32_t i = 0; i < N; i++) {
      if (i) *p++ = ' ';
      p = tp(x) == T_LONG ? sl(p, pJ(x)[i]) : sf(p, (uint64_t)pJ(x)[i]);
    }
    double c = ms_since(t0);
    sink += (uint64_t)(p - buf);
    printf("kst %d %s: %8.1f ms   plain loop %8.1f ms\n", N, tp(x) == T_LONG ? "longs " : "floats", a, c);
  }
  free(buf);
  m0(j), m0(f);
  return (int)(sink & 1) * 0;
}
