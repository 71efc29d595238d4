// Grade and sort of 10 million items (random and sorted int64, float64, symbols of 1,000 and
// 1,000,000 distinct names, and 1,000,000 symbols each named once) against std::sort (values) and std::stable_sort (positions by key,
// names by text) in the same run, at one thread and at every thread; median and minimum of 7
// runs (the std baselines, single-threaded, timed once), every result checked against the
// reference.
#include <algorithm>
#include <chrono>
#include <map>
#include <numeric>
#include <random>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "lists/grade.h"
#include "runtime/par.h"

static double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

struct Stat { double med, min; };
template <class F> static Stat timeit(F f, int reps = 7) {
  std::vector<double> t;
  for (int r = 0; r < reps; r++) t.push_back(f());
  std::sort(t.begin(), t.end());
  return {t[t.size() / 2] * 1e3, t[0] * 1e3};
}

// the std baselines run on one thread whatever KORVI_THREADS says: timed once per program
template <class F> static Stat base(const std::string& key, F f) {
  static std::map<std::string, Stat> done;
  auto it = done.find(key);
  if (it != done.end()) return it->second;
  return done[key] = timeit(f);
}

// times f on a fresh input from in() (not timed); chk sees the result, which is then released
template <class I, class F, class C> static Stat timek(I in, F f, C chk, bool& ok, int reps = 7) {
  return timeit([&] {
    K a = in();
    double t = now();
    K r = f(a);
    double d = now() - t;
    ok = ok && chk(a, r);
    m0(r);
    return d;
  }, reps);
}

static int64_t gi(K g, uint64_t i) {
  switch (tp(g)) {
    case T_BYTE: return pB(g)[i];
    case T_SHORT: return pH(g)[i];
    case T_INT: return pI(g)[i];
    default: return pJ(g)[i];
  }
}
static bool same_grade(K g, const std::vector<int32_t>& ref) {
  if (!g || nn(g) != ref.size()) return false;
  for (size_t i = 0; i < ref.size(); i++)
    if (gi(g, i) != ref[i]) return false;
  return true;
}

static int bad = 0;
static void row(const char* what, Stat k, Stat ref, const char* refname, bool ok) {
  printf("%-34s korvi %8.1f ms (min %8.1f)   %-12s %8.1f ms (min %8.1f)  %6.2fx %s\n", what, k.med, k.min,
         refname, ref.med, ref.min, ref.med / k.med, ok ? "" : "MISMATCH");
  if (!ok) bad = 1;
}

// a copy of x, held once
static K dup(K x) {
  K r = an(nn(x), tp(x));
  memcpy(pG(r), pG(x), vbytes(tp(x), nn(x)));
  return r;
}

template <class T> static void numeric(const char* name, K x, bool sorted_too) {
  uint64_t n = nn(x);
  const T* v = (const T*)pG(x);
  std::vector<int32_t> ref(n);
  std::vector<T> vals(v, v + n);
  // grade
  std::iota(ref.begin(), ref.end(), 0);
  std::stable_sort(ref.begin(), ref.end(), [&](int32_t p, int32_t q) { return v[p] < v[q]; });
  bool ok = true;
  Stat kg = timek([&] { return mR(x); }, asc, [&](K, K g) { return same_grade(g, ref); }, ok);
  Stat sg = base(std::string("grade ") + name, [&] {
    std::vector<int32_t> r(n);
    std::iota(r.begin(), r.end(), 0);
    double t = now();
    std::stable_sort(r.begin(), r.end(), [&](int32_t p, int32_t q) { return v[p] < v[q]; });
    return now() - t;
  });
  char lab[64];
  snprintf(lab, sizeof lab, "grade %s", name);
  row(lab, kg, sg, "stable_sort", ok);
  // sort
  std::vector<T> sorted = vals;
  std::sort(sorted.begin(), sorted.end());
  ok = true;
  Stat ks = timek([&] { return mR(x); }, srtC, [&](K, K s) {
    return s && nn(s) == n && !memcmp(pG(s), sorted.data(), n * sizeof(T)) && attr(s) == A_SORTED;
  }, ok);
  Stat ss = base(std::string("sort ") + name, [&] {
    std::vector<T> w = vals;
    double t = now();
    std::sort(w.begin(), w.end());
    return now() - t;
  });
  snprintf(lab, sizeof lab, "sort %s", name);
  row(lab, ks, ss, "std::sort", ok);
  if (!sorted_too) return;
  // already in order: one read
  K y = an((uint32_t)n, tp(x));
  memcpy(pG(y), sorted.data(), n * sizeof(T));
  ok = true;
  Stat ko = timek([&] { return dup(y); }, srtC, [&](K c, K s) { return s == c && attr(s) == A_SORTED; }, ok);
  Stat kgo = timek([&] { return dup(y); }, asc, [&](K, K g) {
    bool id = g && nn(g) == n;
    for (uint64_t i = 0; id && i < n; i += 9973) id = gi(g, i) == (int64_t)i;
    return id;
  }, ok);
  Stat so = base(std::string("sorted ") + name, [&] {
    std::vector<T> w = sorted;
    double t = now();
    std::sort(w.begin(), w.end());
    return now() - t;
  });
  snprintf(lab, sizeof lab, "sort %s, sorted input", name);
  row(lab, ko, so, "std::sort", ok);
  snprintf(lab, sizeof lab, "grade %s, sorted input", name);
  row(lab, kgo, so, "std::sort", ok);
  m0(y);
}

// n symbols of `distinct` names drawn at random, or each name once in a shuffled order (n ==
// distinct, every = true)
static void symbols(uint64_t n, uint32_t distinct, bool every = false) {
  std::mt19937_64 g(distinct);  // the same names and vector in every pass
  std::vector<std::string> names(distinct);
  std::vector<int32_t> ids(distinct);
  for (uint32_t i = 0; i < distinct; i++) {
    names[i] = "n" + std::to_string(g() % 1000000000000ull) + "_" + std::to_string(i);
    ids[i] = us(names[i].c_str());
  }
  K x = an((uint32_t)n, T_SYM);
  std::vector<uint32_t> which(n);
  for (uint64_t i = 0; i < n; i++) which[i] = every ? (uint32_t)i : (uint32_t)(g() % distinct);
  if (every) std::shuffle(which.begin(), which.end(), g);
  for (uint64_t i = 0; i < n; i++) pI(x)[i] = ids[which[i]];
  // the reference through the rank of each distinct name (the timed baseline compares texts)
  std::vector<uint32_t> ord(distinct), rank(distinct);
  std::iota(ord.begin(), ord.end(), 0);
  std::sort(ord.begin(), ord.end(), [&](uint32_t a, uint32_t b) { return names[a] < names[b]; });
  for (uint32_t i = 0; i < distinct; i++) rank[ord[i]] = i;
  std::vector<int32_t> ref(n);
  std::iota(ref.begin(), ref.end(), 0);
  std::stable_sort(ref.begin(), ref.end(), [&](int32_t p, int32_t q) { return rank[which[p]] < rank[which[q]]; });
  bool ok = true;
  Stat kg = timek([&] { return mR(x); }, asc, [&](K, K r) { return same_grade(r, ref); }, ok);
  Stat sg = base("sym " + std::to_string(distinct) + (every ? " once" : ""), [&] {
    std::vector<int32_t> r(n);
    std::iota(r.begin(), r.end(), 0);
    double t = now();
    std::stable_sort(r.begin(), r.end(), [&](int32_t p, int32_t q) { return names[which[p]] < names[which[q]]; });
    return now() - t;
  });
  char lab[64];
  snprintf(lab, sizeof lab, "grade sym (%u names%s)", distinct, every ? ", each once" : "");
  row(lab, kg, sg, "stable_sort", ok);
  // sort: the names in the reference's order
  ok = true;
  Stat ks = timek([&] { return mR(x); }, srtC, [&](K, K s) {
    if (!s || nn(s) != n) return false;
    for (uint64_t i = 0; i < n; i++)
      if (pI(s)[i] != ids[which[ref[i]]]) return false;
    return true;
  }, ok);
  snprintf(lab, sizeof lab, "sort sym (%u names%s)", distinct, every ? ", each once" : "");
  row(lab, ks, sg, "stable_sort", ok);
  m0(x);
}

// an argument limits the run to the rows whose item kind it names (int64, float64, sym)
int main(int argc, char** argv) {
  setvbuf(stdout, 0, _IOLBF, 0);
  kinit();
  const uint64_t N = 10000000;
  std::mt19937_64 g(42);
  K xj = an(N, T_LONG), xf = an(N, T_FLOAT);
  for (uint64_t i = 0; i < N; i++) pJ(xj)[i] = (int64_t)g();
  std::uniform_real_distribution<double> u(-1e9, 1e9);
  for (uint64_t i = 0; i < N; i++) pF(xf)[i] = u(g);
  int all = par_cpu_count();
  for (int pass = 0; pass < 2; pass++) {
    const char* th = pass ? "" : "1";
    char buf[16];
    if (pass) snprintf(buf, sizeof buf, "%d", all), th = buf;
    setenv("KORVI_THREADS", th, 1);
    printf("== KORVI_THREADS=%s, 10M items\n", th);
    auto on = [&](const char* k) { return argc < 2 || !strcmp(argv[1], k); };
    if (on("int64")) numeric<int64_t>("int64 random", xj, true);
    if (on("float64")) numeric<double>("float64 random", xf, false);
    if (on("sym")) symbols(N, 1000), symbols(N, 1000000), symbols(1000000, 1000000, true);
  }
  m0(xj), m0(xf);
  return bad;
}
