// Find and binary search against plain C loops in the same run: 1M keys in 10M int64 (random and
// sorted keys), membership of 10M in 1000 distinct, and bin of 1M keys in 10M sorted int64.
#include <algorithm>
#include <chrono>
#include <random>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <vector>
#include "lists/find.h"

static double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

static K lvec(const std::vector<int64_t>& v) {
  K x = an((uint32_t)v.size(), T_LONG);
  memcpy((void*)x, v.data(), v.size() * 8);
  return x;
}

// plain C first-occurrence hash: open addressing, filled from the end
static void c_find(const std::vector<int64_t>& x, const std::vector<int64_t>& y, std::vector<int64_t>& out) {
  uint64_t c = 16;
  while (c < 2 * x.size()) c *= 2;
  int b = __builtin_ctzll(c);
  std::vector<int64_t> keys(c);
  std::vector<int64_t> pos(c, -1);
  for (size_t i = x.size(); i-- > 0;) {
    uint64_t h = fib_hash((uint64_t)x[i], b);
    while (pos[h] >= 0 && keys[h] != x[i]) h = (h + 1) & (c - 1);
    keys[h] = x[i];
    pos[h] = (int64_t)i;
  }
  for (size_t k = 0; k < y.size(); k++) {
    uint64_t h = fib_hash((uint64_t)y[k], b);
    while (pos[h] >= 0 && keys[h] != y[k]) h = (h + 1) & (c - 1);
    out[k] = pos[h];
  }
}

static void c_bin(const std::vector<int64_t>& x, const std::vector<int64_t>& y, std::vector<int64_t>& out) {
  for (size_t k = 0; k < y.size(); k++) out[k] = (int64_t)(std::upper_bound(x.begin(), x.end(), y[k]) - x.begin()) - 1;
}

static void report(const char* what, double ours, double c) {
  printf("%-44s korvi %8.1f ms   plain C %8.1f ms   %5.2fx\n", what, ours * 1e3, c * 1e3, c / ours);
}

int main() {
  kinit();
  std::mt19937_64 g(42);
  const size_t NX = 10000000, NY = 1000000;
  std::vector<int64_t> x(NX), y(NY), out(NY);
  for (auto& v : x) v = (int64_t)g();
  for (auto& v : y) v = x[g() % NX];
  K kx = lvec(x);
  for (int sorted = 0; sorted < 2; sorted++) {
    if (sorted) std::sort(y.begin(), y.end());
    double t = now();
    K r = fnd(kx, lvec(y));
    double ours = now() - t;
    m0(r);
    t = now();
    c_find(x, y, out);
    double c = now() - t;
    report(sorted ? "find 1M sorted keys in 10M int64" : "find 1M random keys in 10M int64", ours, c);
  }
  m0(kx);
  // membership of 10M in 1000 distinct: the direct table of a small range, or a small hash
  std::vector<int64_t> d(1000), q(NX), qo(NX);
  for (auto& v : d) v = (int64_t)(g() % 1000000);
  for (auto& v : q) v = d[g() % 1000];
  K kd = lvec(d);
  double t = now();
  K r = fnd(kd, lvec(q));
  double ours = now() - t;
  m0(r);
  t = now();
  c_find(d, q, qo);
  report("find 10M keys in 1000 distinct int64", ours, now() - t);
  m0(kd);
  // bin of 1M keys in 10M sorted
  std::sort(x.begin(), x.end());
  for (int sorted = 0; sorted < 2; sorted++) {
    for (auto& v : y) v = (int64_t)g();
    if (sorted) std::sort(y.begin(), y.end());
    K ks = lvec(x);
    t = now();
    r = bin(ks, lvec(y));
    ours = now() - t;
    m0(r);
    m0(ks);
    t = now();
    c_bin(x, y, out);
    report(sorted ? "bin 1M sorted keys in 10M sorted int64" : "bin 1M random keys in 10M sorted int64", ours, now() - t);
  }
  printf("(for scale: NumPy searchsorted ~1000 ms random, ~46 ms sorted keys on this kind of machine)\n");
  return 0;
}
