// highcard.cpp: distinct, group and grouped sums at high cardinality (10M i64 rows, 1M values
// over a wide span), grouped wavg / dev / med and a two-key by with a date key, the float and
// long running sums and the 64-bit maximum and minimum of values that need all 64 bits: each at
// one thread and at all threads in one run, beside a plain C/C++ loop doing the same work where
// one applies. Medians of REPS runs (HC_REPS, default 5); sizes from HC_N (rows, 10,000,000),
// HC_D (distinct values, 1,000,000), HC_M (min/max items, 100,000,000), HC_S (symbols, 1,000);
// HC_ONLY picks rows by a piece of their label.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>
#include "timing.h"
#include "include/korvi.h"
#include "bench/abi_run.h"

static int REPS = 5;
static uint64_t env(const char* k, uint64_t d) {
  const char* e = getenv(k);
  return e && *e ? strtoull(e, 0, 10) : d;
}
static void run(const char* src) { abi_run(src, true); }
template <class F> static double med(F f) { return med_of(f, REPS); }
static int all_threads = 0;
// one engine row: the statement at one thread and at all threads (only rows whose label holds
// HC_ONLY when that is set)
static void row(const char* what, const char* src, double base = -1) {
  const char* only = getenv("HC_ONLY");
  if (only && *only && !strstr(what, only)) return;
  setenv("KORVI_THREADS", "1", 1);
  run(src);
  double one = med([&] { run(src); });
  unsetenv("KORVI_THREADS");
  run(src);
  double all = med([&] { run(src); });
  printf("%-46s 1 thread %9.1f ms   %2d threads %9.1f ms", what, one, all_threads, all);
  if (base >= 0) printf("   plain loop %9.1f ms", base);
  printf("\n");
  fflush(stdout);
}

int main() {
  abi_boot();
  REPS = (int)env("HC_REPS", 5);
  uint64_t n = env("HC_N", 10000000), d = env("HC_D", 1000000), m = env("HC_M", 100000000), ns = env("HC_S", 1000);
  all_threads = (int)sysconf(_SC_NPROCESSORS_ONLN);
  char b[512];
  printf("rows %llu, distinct %llu, min/max items %llu, symbols %llu, medians of %d\n", (unsigned long long)n,
         (unsigned long long)d, (unsigned long long)m, (unsigned long long)ns, REPS);

  // the same data for the engine and the plain loops: d values over a wide span, n draws
  std::mt19937_64 g(42);
  std::vector<int64_t> pool(d), k(n);
  for (auto& e : pool) e = (int64_t)(g() >> 2);
  for (auto& e : k) e = pool[g() % d];
  std::vector<double> v(n);
  for (auto& e : v) e = (double)(g() >> 11) / 9007199254740992.0;
  snprintf(b, sizeof b, "n:%llu;pool:%llu?0W;k:pool n?%llu;v:n?1.0", (unsigned long long)n, (unsigned long long)d,
           (unsigned long long)d);
  run(b);

  // plain loops: one open-addressing table of value + 1 (0 empty), sized ahead, linear probing
  uint64_t size = 1;
  while (size < 2 * d) size *= 2;
  int bits = __builtin_ctzll(size);
  std::vector<uint64_t> tk(size);
  std::vector<uint32_t> tg(size);
  double bd = med([&] {
    std::fill(tk.begin(), tk.end(), 0);
    std::vector<int64_t> r;
    for (int64_t x : k) {
      uint64_t key = (uint64_t)x + 1, s = (key * 0x9E3779B97F4A7C15ull) >> (64 - bits);
      while (tk[s] && tk[s] != key) s = (s + 1) & (size - 1);
      if (!tk[s]) tk[s] = key, r.push_back(x);
    }
  });
  row("distinct ?k (wide span, HC_D values)", "u:?k", bd);
  row("group =k", "gk:=k");
  double bs = med([&] {
    std::fill(tk.begin(), tk.end(), 0);
    std::vector<double> sum;
    for (uint64_t i = 0; i < n; i++) {
      uint64_t key = (uint64_t)k[i] + 1, s = (key * 0x9E3779B97F4A7C15ull) >> (64 - bits);
      while (tk[s] && tk[s] != key) s = (s + 1) & (size - 1);
      if (!tk[s]) tk[s] = key, tg[s] = (uint32_t)sum.size(), sum.push_back(0);
      sum[tg[s]] += v[i];
    }
  });
  run("t:([]k:k;v:v)");
  row("select sum v by k from t", "r:select sum v by k from t", bs);
  row("`gagg(`sum;k;v)", "r:`gagg(`sum;k;v)", bs);

  // symbols and dates
  snprintf(b, sizeof b, "qs:`$\"s\",/:$!%llu;q:([]sym:n?qs;px:n?100.0;sz:1+n?100;d:2020.01.01+n?30)",
           (unsigned long long)ns);
  run(b);
  row("select sum sz by sym from q", "r:select sum sz by sym from q");
  row("select sz wavg px by sym from q", "r:select sz wavg px by sym from q");
  row("select dev px by sym from q", "r:select dev px by sym from q");
  row("select med px by sym from q", "r:select med px by sym from q");
  run("q2:([]s2:`$$q`d;sym:q`sym;sz:q`sz)");
  row("select sum sz by s2, sym from q (two symbols)", "r:select sum sz by s2, sym from q2");
  row("select sum sz by d, sym from q (date, symbol)", "r:select sum sz by d, sym from q");

  // scans
  std::vector<double> out(n);
  double bsc = med([&] {
    double x = -0.0;
    for (uint64_t i = 0; i < n; i++) out[i] = x = x + v[i];
  });
  row("+\\v (floats)", "s:+\\v", bsc);
  std::vector<int64_t> jo(n);
  double bj = med([&] {
    int64_t x = 0;
    for (uint64_t i = 0; i < n; i++) jo[i] = x = (int64_t)((uint64_t)x + (uint64_t)k[i]);
  });
  row("+\\k (longs)", "s:+\\k", bj);

  // 64-bit maximum and minimum
  std::vector<int64_t> w(m);
  for (auto& e : w) e = (int64_t)g();
  double bmx = med([&] {
    int64_t x = INT64_MIN;
    for (uint64_t i = 0; i < m; i++) x = w[i] > x ? w[i] : x;
    volatile int64_t keep = x;
    (void)keep;
  });
  snprintf(b, sizeof b, "w:(%llu?0W)-%llu?0W;wn:%llu?1000000", (unsigned long long)m, (unsigned long long)m,
           (unsigned long long)m);
  run(b);
  row("|/w (values above 2^32)", "x:|/w", bmx);
  row("&/w", "x:&/w", bmx);
  row("|/wn (values below 2^20)", "x:|/wn", bmx);
  run("ws:w@<w");  // ascending: every block can change the maximum
  row("|/ws (w ascending)", "x:|/ws", bmx);
  run("ws:0");
  // the pairwise maximum of two different vectors (the reversed copy made once, outside)
  run("v:|w");
  std::vector<int64_t> wr(w.rbegin(), w.rend()), o(m);
  double bpm = med([&] {
    for (uint64_t i = 0; i < m; i++) o[i] = w[i] > wr[i] ? w[i] : wr[i];
  });
  row("w|v (pairwise maximum)", "x:w|v", bpm);
  korvi_shutdown();
  return 0;
}
