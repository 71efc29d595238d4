// Rolls, a permutation and a sparse deal of the random generator, and take with cycling,
// against std::mt19937_64 with std::uniform_int_distribution, std::shuffle and std::memcpy,
// all measured in the same run.
#include "bench/timing.h"
#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include "arith/random.h"
#include "lists/lists.h"
#include "runtime/k.h"


int main(int argc, char** argv) {
  kinit();
  // item count: 10 million unless given as the first argument
  const uint32_t N = argc > 1 ? (uint32_t)strtoul(argv[1], nullptr, 10) : 10000000u;
  auto timeit = [](auto fn) { double t = now(); fn(); return now() - t; };
  struct Row { const char* name; double ours, c; };
  Row rows[4];
  int nr = 0;
  std::mt19937_64 g(42);
  volatile int64_t sink = 0;

  m0(prng(aint(42)));
  double o = timeit([&] { K r = ro(N, 100); sink = pB(r)[N - 1]; m0(r); });
  std::vector<int64_t> v(N);
  double c = timeit([&] {
    std::uniform_int_distribution<int64_t> d(0, 99);
    for (uint32_t i = 0; i < N; i++) v[i] = d(g);
    sink = v[N - 1];
  });
  rows[nr++] = {"N?100 rolls", o, c};

  o = timeit([&] { K r = rd(NJ, N); sink = pI(r)[0]; m0(r); });
  c = timeit([&] {
    std::iota(v.begin(), v.end(), 0);
    std::shuffle(v.begin(), v.end(), g);
    sink = v[0];
  });
  rows[nr++] = {"0N?N permutation", o, c};

  const uint32_t M = N / 10;
  const int64_t B = 1000000000000ll;
  o = timeit([&] { K r = de(M, B); sink = pJ(r)[0]; m0(r); });
  c = timeit([&] {  // the plain way: draw until M distinct values are held
    std::uniform_int_distribution<int64_t> d(0, B - 1);
    std::vector<int64_t> h;
    h.reserve(2 * (size_t)M);
    while (h.size() < M) {
      for (size_t k = h.size(); k < M; k++) h.push_back(d(g));
      std::sort(h.begin(), h.end());
      h.erase(std::unique(h.begin(), h.end()), h.end());
    }
    sink = h[0];
  });
  rows[nr++] = {"-(N/10)?10^12 deal", o, c};

  K src = an(1000, T_LONG);
  for (int i = 0; i < 1000; i++) pJ(src)[i] = i;
  o = timeit([&] { K r = rsz(N, mR(src)); sink = pJ(r)[N - 1]; m0(r); });
  c = timeit([&] {  // into fresh memory, as the take allocates its result
    int64_t* w = (int64_t*)malloc(8 * (size_t)N);
    for (uint32_t i = 0; i < N; i += 1000) memcpy(w + i, pJ(src), 8 * std::min<uint32_t>(1000, N - i));
    sink = w[N - 1];
    free(w);
  });
  rows[nr++] = {"N#1000 longs (cycling)", o, c};
  m0(src);

  printf("%-26s %12s %12s %8s\n", "operation", "korvi ms", "C++ ms", "ratio");
  for (int i = 0; i < nr; i++)
    printf("%-26s %12.2f %12.2f %8.2f\n", rows[i].name, rows[i].ours * 1e3, rows[i].c * 1e3, rows[i].ours / rows[i].c);
  return 0;
}
