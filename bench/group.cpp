// Distinct (?) and group (=) of 10M int64 with 1,000 distinct values (a small range and 1,000
// scattered values), of 10M draws from 5M (about 4.3M distinct) and of 10M symbols of 1,000
// names, against a std::unordered_map first-occurrence pass and a std::sort-based distinct in
// the same run, at KORVI_THREADS=1 and on all threads: median and minimum of 7 runs, results
// checked equal.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>
#include "group/group.h"
#include "lists/lists.h"
#include "runtime/par.h"
#include "timing.h"

// Times the library's unq and grp on four generated columns and prints one line per operation and
// thread setting. main fills a plain C++ vector and a K vector with the same values, so that run
// can feed the library from one and the reference functions from the other. run goes through the
// thread settings first, then times the two references and compares them with each other. Timings
// pass through stats, which needs an odd REPS for its middle element to be the median.
enum { REPS = 7 };
template <class F> static void stats(F f, double* med, double* mn) {
  std::vector<double> t;
  for (int i = 0; i < REPS; i++) { double s = now(); f(); t.push_back((now() - s) * 1e3); }
  std::sort(t.begin(), t.end());
  *med = t[REPS / 2]; *mn = t[0];
}

static std::vector<int64_t> umap_distinct(const std::vector<int64_t>& x) {
  std::unordered_map<int64_t, char> seen;
  seen.reserve(1024);
  std::vector<int64_t> r;
  // emplace reports true only for a value not yet in the table, so r keeps the order of first
  // occurrence.
  for (int64_t v : x) if (seen.emplace(v, 1).second) r.push_back(v);
  return r;
}
// sort (value, position) pairs, keep each value's first position, back to position order
static std::vector<int64_t> sort_distinct(const std::vector<int64_t>& x) {
  std::vector<std::pair<int64_t, uint32_t>> p(x.size());
  for (size_t i = 0; i < x.size(); i++) p[i] = {x[i], (uint32_t)i};
  // Equal values end up ordered by position, so the first pair of each run holds the earliest one:
  // 7,3,7 sorts to (3,1),(7,0),(7,2), f keeps (1,3),(0,7), and sorting by position gives back 7,3.
  std::sort(p.begin(), p.end());
  std::vector<std::pair<uint32_t, int64_t>> f;
  for (size_t i = 0; i < p.size(); i++) if (!i || p[i].first != p[i - 1].first) f.push_back({p[i].second, p[i].first});
  std::sort(f.begin(), f.end());
  std::vector<int64_t> r(f.size());
  for (size_t i = 0; i < f.size(); i++) r[i] = f[i].second;
  return r;
}

static bool equal(K r, const std::vector<int64_t>& w) {
  if (!r || nn(r) != w.size()) return false;
  for (size_t i = 0; i < w.size(); i++) {
    // Symbol vectors hold 32-bit ids, widened here to compare with the 64-bit reference.
    int64_t v = tp(r) == T_LONG ? pJ(r)[i] : pI(r)[i];
    if (v != w[i]) return false;
  }
  return true;
}

static void run(const char* name, K x, const std::vector<int64_t>& vals, bool refs) {
  for (int all = 0; all < 2; all++) {
    if (all) unsetenv("KORVI_THREADS"); else setenv("KORVI_THREADS", "1", 1);
    double dm, dn, gm, gn;
    K last = 0;
    // The previous result is released inside the timed call, so every run but the first includes
    // that cost; the last result survives for the checks below.
    stats([&] { if (last) m0(last); last = unq(mR(x)); }, &dm, &dn);
    size_t nd = last ? nn(last) : 0;
    bool ok = true;
    if (refs && !all) ok = equal(last, umap_distinct(vals));
    m0(last); last = 0;
    stats([&] { if (last) m0(last); last = grp(mR(x)); }, &gm, &gn);
    // The group's keys must be as many as the distinct values just counted.
    bool gok = last && tp(last) == T_DICT && nn(pK(last)[0]) == nd;
    if (last) m0(last);
    printf("%-28s threads %-3d  ?  median %8.1f ms  min %8.1f ms  (%zu distinct%s)\n", name,
           all ? par_threads_env() : 1, dm, dn, nd, ok ? "" : ", MISMATCH");
    printf("%-28s threads %-3d  =  median %8.1f ms  min %8.1f ms%s\n", name, all ? par_threads_env() : 1, gm, gn,
           gok ? "" : "  (FAILED or MISMATCH)");
  }
  if (!refs) return;
  double um, un, sm, sn;
  std::vector<int64_t> a, b;
  stats([&] { a = umap_distinct(vals); }, &um, &un);
  stats([&] { b = sort_distinct(vals); }, &sm, &sn);
  printf("%-28s unordered_map first-occurrence median %8.1f ms  min %8.1f ms\n", name, um, un);
  printf("%-28s std::sort distinct              median %8.1f ms  min %8.1f ms%s\n", name, sm, sn,
         a == b ? "" : "  MISMATCH");
}

int main() {
  kinit();
  const size_t N = 10000000;
  std::mt19937_64 g(42);
  std::vector<int64_t> v(N);
  K x = an(N, T_LONG);

  for (auto& e : v) e = (int64_t)(g() % 1000);
  memcpy(pJ(x), v.data(), N * 8);
  run("int64 1,000 values 0..999", x, v, true);

  std::vector<int64_t> scat(1000);
  for (auto& e : scat) e = (int64_t)g();
  for (auto& e : v) e = scat[g() % 1000];
  x = mut(x); memcpy(pJ(x), v.data(), N * 8);
  run("int64 1,000 scattered", x, v, true);

  for (auto& e : v) e = (int64_t)(g() % 5000000);
  x = mut(x); memcpy(pJ(x), v.data(), N * 8);
  run("int64 10M draws from 5M", x, v, true);
  m0(x);

  std::vector<int32_t> ids(1000);
  for (int i = 0; i < 1000; i++) ids[i] = us(("sym" + std::to_string(i * 7919)).c_str());
  K s = an(N, T_SYM);
  std::vector<int64_t> sv(N);
  // sv mirrors the symbol ids as 64-bit integers, so the same reference functions serve symbols
  // too.
  for (size_t i = 0; i < N; i++) pI(s)[i] = ids[g() % 1000], sv[i] = pI(s)[i];
  run("symbols 1,000 names", s, sv, true);
  m0(s);
  return 0;
}
