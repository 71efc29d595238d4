// Multi-column sorts and the as-of join on quotes that are in time order but not in symbol
// runs, as the library runs them: `sym`time xasc of N rows (KORVI_BENCH_N, 10M by default;
// 1,000 symbols, nanosecond times in arrival order) and its permutation alone, beside the
// one-key grade and sort of N random longs, and aj[`sym`time;trades;quotes] with N/10 trades;
// at all threads and at one, with the packed and per-column radix paths on and off, beside
// plain C++ baselines in the same run; the table sort as a multiple of the one-key sort (goal:
// at most 3x). Medians of 3 runs; results are checked equal.
#include "bench/timing.h"
#include "bench/engine_run.h"
#include <algorithm>
#include <random>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "group/group.h"
#include "lists/grade.h"
#include "lists/lists.h"
#include "include/korvi.h"
#include "bench/abi_run.h"

static uint64_t env_n() {
  const char* e = getenv("KORVI_BENCH_N");
  uint64_t n = e ? strtoull(e, 0, 10) : 0;
  return n ? n : 10000000;
}
template <class F> static double med3(F f) {
  std::vector<double> t;
  for (int i = 0; i < 3; i++) {
    double a = now();
    f();
    t.push_back((now() - a) * 1e3);
  }
  std::sort(t.begin(), t.end());
  return t[1];
}

struct Data {
  std::vector<int32_t> ids, qsym, tsym;
  std::vector<int64_t> qtime, ttime, rnd;
};
static Data make(uint64_t nq) {
  Data d;
  std::mt19937_64 g(11);
  for (int s = 0; s < 1000; s++) d.ids.push_back(us(("sym" + std::to_string(s)).c_str()));
  uint64_t nt = nq / 10;
  d.qsym.resize(nq), d.qtime.resize(nq), d.rnd.resize(nq);
  int64_t t = 8000ll * 86400000000000ll + 34200000000000ll;
  for (uint64_t i = 0; i < nq; i++) {
    t += (int64_t)(g() % 4000);
    d.qtime[i] = t, d.qsym[i] = d.ids[g() % 1000], d.rnd[i] = (int64_t)g();
  }
  d.tsym.resize(nt), d.ttime.resize(nt);
  int64_t t0 = d.qtime[0], span = d.qtime.back() - t0;
  for (uint64_t i = 0; i < nt; i++)
    d.ttime[i] = t0 + (int64_t)((double)span * (double)i / (double)nt), d.tsym[i] = d.ids[g() % 1000];
  return d;
}
template <class T> static K vec(int t, const std::vector<T>& v) {
  K x = an((uint32_t)v.size(), t);
  memcpy((void*)pG(x), v.data(), v.size() * sizeof(T));
  return x;
}

// C++ baselines: the stable (symbol text, time) order, the sort of the longs, and the as-of
// search per trade in the quotes grouped by symbol
static std::vector<uint32_t> c_perm(const Data& d) {
  std::vector<uint32_t> rank(1000), o(d.qsym.size());
  std::vector<std::pair<std::string, int32_t>> byname;
  for (int s = 0; s < 1000; s++) byname.push_back({su(d.ids[s]), s});
  std::sort(byname.begin(), byname.end());
  std::vector<uint32_t> code(d.qsym.size());
  for (int k = 0; k < 1000; k++) rank[(size_t)byname[k].second] = (uint32_t)k;
  for (size_t i = 0; i < o.size(); i++) {
    o[i] = (uint32_t)i;
    code[i] = rank[(size_t)(std::find(d.ids.begin(), d.ids.end(), d.qsym[i]) - d.ids.begin())];
  }
  std::stable_sort(o.begin(), o.end(), [&](uint32_t a, uint32_t b) {
    return code[a] != code[b] ? code[a] < code[b] : d.qtime[a] < d.qtime[b];
  });
  return o;
}

int main() {
  if (!abi_boot()) return 1;
  uint64_t n = env_n();
  Data d = make(n);
  setg("q", 0);
  K qs = vec(T_SYM, d.qsym), qt = vec(T_TSTAMP, d.qtime), ts = vec(T_SYM, d.tsym), tt = vec(T_TSTAMP, d.ttime);
  K qp = an((uint32_t)n, T_FLOAT);
  for (uint64_t i = 0; i < n; i++) pF(qp)[i] = (double)(i % 1000);
  setg("qs", qs), setg("qt", qt), setg("ts", ts), setg("tt", tt), setg("qp", qp), setg("v", vec(T_LONG, d.rnd));
  run("q:([]sym:qs;time:qt;px:qp)");
  run("t:([]sym:ts;time:tt)");
  printf("%llu rows, %llu trades; ms, medians of 3\n", (unsigned long long)n, (unsigned long long)(n / 10));

  // the C++ permutation, to check the engine's against
  std::vector<uint32_t> cp;
  double c_sort2 = med3([&] { cp = c_perm(d); });
  std::vector<int64_t> cv;
  double c_sort1 = med3([&] { cv = d.rnd; std::sort(cv.begin(), cv.end()); });
  bool ok = true;
  for (const char* th : {"", "1"}) {
    if (*th) setenv("KORVI_THREADS", th, 1);
    else unsetenv("KORVI_THREADS");
    const char* tl = *th ? "1 thread" : "all threads";
    K v = evn("v", 0, 0);
    double one = med3([&] { run("g1:<v"); }), onesort = med3([&] { m0(srtC(mR(v))); });
    m0(v);
    printf("  %-36s %-12s korvi %8.1f   (sort %8.1f)   std::sort %8.1f\n", "one-key grade <v", tl, one, onesort,
           c_sort1);
    for (int off = 0; off < 2; off++) {
      xs_fast_off = (uint8_t)off;
      double perm = med3([&] { run("p2:`xs(Q.xkey'(q`sym;q`time);0)"); });
      double srt = med3([&] { run("r2:`sym`time xasc q"); });
      K p = evn("p2", 0, 0);
      for (uint64_t i = 0; i < n && ok; i++) ok = (uint32_t)pI(p)[i] == cp[i];
      m0(p);
      printf("  %-36s %-12s korvi %8.1f   (xasc %8.1f, %.2fx the one-key sort)   std::stable_sort %8.1f\n",
             off ? "two-key permutation, former path" : "two-key permutation `xs", tl, perm, srt, srt / onesort, c_sort2);
    }
    xs_fast_off = 1;
    double aj0 = med3([&] { run("j0:aj[`sym`time;t;q]"); });
    xs_fast_off = 0;
    double aj = med3([&] { run("j:aj[`sym`time;t;q]"); });
    printf("  %-36s %-12s korvi %8.1f   (former sort path %8.1f)\n", "aj[`sym`time;t;q], quotes by time", tl, aj, aj0);
    K same = evn("j~j0", 0, 0);
    ok = ok && same && (int64_t)ip(same) == 1;
  }
  unsetenv("KORVI_THREADS");
  K same = evn("(r2`time)~qt p2", 0, 0);
  ok = ok && same && (int64_t)ip(same) == 1;
  printf(ok ? "permutations equal\n" : "PERMUTATIONS DIFFER\n");
  return ok ? 0 : 1;
}
