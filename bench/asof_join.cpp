// The as-of join of 1M trades against 10M quotes over 1,000 symbols as the library runs it (the
// run check, the stable reorder of the quotes by symbol, key run bounds, the as-of search and the
// gather of two quote columns) against a std:: baseline in the same run; then equi-join
// positions of 10M against 10M unique keys and a window join of 1M windows over 10M quotes, each
// beside a std:: baseline. Every timing is the median and minimum of 7 runs, at
// KORVI_THREADS=1 and at all threads; results are checked equal to the baseline's.
#include <algorithm>
#include <random>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>
#include "runtime/k.h"
#include "runtime/par.h"
#include "language/apply.h"
#include "language/nyi.h"
#include "bench/timing.h"

enum { RUNS = 7 };
struct Stat { double med, min; };
static Stat stat(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return {t[t.size() / 2] * 1e3, t[0] * 1e3};
}
static void report(const char* what, Stat k, Stat b) {
  printf("  %-34s korvi %8.1f ms (min %7.1f)   std %8.1f ms (min %7.1f)   %5.2fx\n", what, k.med, k.min, b.med,
         b.min, b.med / k.med);
}

template <class T> static K vec(int t, const std::vector<T>& v) {
  K x = an((uint32_t)v.size(), t);
  memcpy((void*)x, v.data(), v.size() * sizeof(T));
  return x;
}
static K two(K a, K b) {
  K r = an(2, T_LIST);
  pK(r)[0] = a, pK(r)[1] = b;
  return r;
}
static K one(K a) {
  K r = an(1, T_LIST);
  pK(r)[0] = a;
  return r;
}

// ---- the data --------------------------------------------------------------------------------------
struct Data {
  std::vector<int32_t> sym_ids;               // the 1,000 symbols
  std::vector<int32_t> qsym, tsym;            // quote and trade symbols (ids)
  std::vector<int64_t> qtime, ttime;          // timestamps in ns, ascending (arrival order)
  std::vector<double> bid, ask;
};
static Data make(size_t nq, size_t nt) {
  Data d;
  std::mt19937_64 g(7);
  for (int s = 0; s < 1000; s++) d.sym_ids.push_back(us(("s" + std::to_string(s)).c_str()));
  d.qsym.resize(nq), d.qtime.resize(nq), d.bid.resize(nq), d.ask.resize(nq);
  int64_t t = 34200000000000ll;  // 09:30
  for (size_t i = 0; i < nq; i++) {
    t += (int64_t)(g() % 2000);  // ties now and then
    d.qtime[i] = t;
    d.qsym[i] = d.sym_ids[g() % 1000];
    d.bid[i] = 100.0 + (double)(g() % 10000) / 100;
    d.ask[i] = d.bid[i] + 0.01 * (double)(1 + g() % 5);
  }
  d.tsym.resize(nt), d.ttime.resize(nt);
  t = 34200000000000ll;
  int64_t span = d.qtime.back() - t;
  for (size_t i = 0; i < nt; i++) {
    t += (int64_t)(g() % (uint64_t)(2 * span / (int64_t)nt + 1));
    d.ttime[i] = t;
    d.tsym[i] = d.sym_ids[g() % 1000];
  }
  return d;
}

// ---- the stable reorder by symbol (stands in for the multi-column sort permutation) -----------------
// A dense code per symbol id through a small open-addressing table, then a counting sort whose
// histograms and scatter run in contiguous chunks on the worker pool.
struct SortJob {
  const int32_t* sym;
  const int32_t* slot_id;  // table of ids (0x80000000 empty)
  const int32_t* slot_code;
  uint32_t mask, n, T, nsym;
  uint32_t* hist;           // T x nsym counts, then fill positions
  int32_t* perm;
  uint16_t* code;
};
static inline uint32_t sym_slot(int32_t id, uint32_t mask) { return (uint32_t)(((uint64_t)(uint32_t)id * 0x9E3779B97F4A7C15ull) >> 40) & mask; }
static void sort_count(void* c, int32_t t) {
  SortJob* j = (SortJob*)c;
  uint32_t a = (uint32_t)((uint64_t)j->n * t / j->T), b = (uint32_t)((uint64_t)j->n * (t + 1) / j->T);
  uint32_t* h = j->hist + (size_t)t * j->nsym;
  for (uint32_t i = a; i < b; i++) {
    uint32_t s = sym_slot(j->sym[i], j->mask);
    while (j->slot_id[s] != j->sym[i]) s = (s + 1) & j->mask;
    uint16_t k = (uint16_t)j->slot_code[s];
    j->code[i] = k;
    h[k]++;
  }
}
static void sort_scatter(void* c, int32_t t) {
  SortJob* j = (SortJob*)c;
  uint32_t a = (uint32_t)((uint64_t)j->n * t / j->T), b = (uint32_t)((uint64_t)j->n * (t + 1) / j->T);
  uint32_t* h = j->hist + (size_t)t * j->nsym;
  for (uint32_t i = a; i < b; i++) j->perm[h[j->code[i]]++] = (int32_t)i;
}
// stable permutation ordering the rows by symbol id rank (first-seen order of distinct ids)
static K reorder_by_symbol(const int32_t* sym, uint32_t n) {
  uint32_t M = 4096, mask = M - 1, nsym = 0;
  std::vector<int32_t> sid(M, (int32_t)0x80000000), scode(M);
  for (uint32_t i = 0; i < n; i++) {  // distinct ids (a few thousand at most here)
    uint32_t s = sym_slot(sym[i], mask);
    while (sid[s] != sym[i] && sid[s] != (int32_t)0x80000000) s = (s + 1) & mask;
    if (sid[s] == (int32_t)0x80000000) sid[s] = sym[i], scode[s] = (int32_t)nsym++;
  }
  uint32_t T = (uint32_t)par_thread_count(n);
  std::vector<uint32_t> hist((size_t)T * nsym, 0);
  std::vector<uint16_t> code(n);
  K p = an(n, T_INT);
  SortJob j{sym, sid.data(), scode.data(), mask, n, T, nsym, hist.data(), pI(p), code.data()};
  par_run((int32_t)T, sort_count, &j);
  uint32_t run = 0;
  for (uint32_t k = 0; k < nsym; k++)
    for (uint32_t t = 0; t < T; t++) {
      uint32_t c = hist[(size_t)t * nsym + k];
      hist[(size_t)t * nsym + k] = run;
      run += c;
    }
  par_run((int32_t)T, sort_scatter, &j);
  return p;
}

// ---- the as-of join, the library's way ------------------------------------------------------------
struct AjOut { K bid, ask; };
static AjOut korvi_aj(const Data& d, K qsym, K qtime, K bid, K ask, K tsym, K ttime, double* stage) {
  double t0 = now();
  K ok = ajsC(two(one(mR(qsym)), mR(qtime)));  // quotes in key runs already?
  bool runs = pJ(ok)[0] != 0;
  m0(ok);
  double t1 = now();
  K p = 0, rsym = mR(qsym), rtime = mR(qtime);
  if (!runs) {
    p = reorder_by_symbol(pI(qsym), nn(qsym));
    m0(rsym), m0(rtime);
    rsym = i1(qsym, mR(p));
    rtime = i1(qtime, mR(p));
  }
  double t2 = now();
  K b = wjbC(two(one(rsym), one(mR(tsym))));
  double t3 = now();
  K args = an(4, T_LIST);
  pK(args)[0] = rtime, pK(args)[1] = mR(ttime), pK(args)[2] = mR(pK(b)[0]), pK(args)[3] = mR(pK(b)[1]);
  m0(b);
  K pos = ajc(args);
  double t4 = now();
  K rows = p ? i1(p, pos) : pos;  // right rows in the quotes' own order
  if (p) m0(p);
  AjOut o{i1(bid, mR(rows)), i1(ask, rows)};
  double t5 = now();
  stage[0] += t1 - t0, stage[1] += t2 - t1, stage[2] += t3 - t2, stage[3] += t4 - t3, stage[4] += t5 - t4;
  (void)d;
  return o;
}

// std:: baseline: quotes sorted by symbol and time, a hash map from symbol to its run,
// std::upper_bound per trade, the gather of two columns
static void std_aj(const Data& d, std::vector<double>& ob, std::vector<double>& oa) {
  size_t nq = d.qsym.size(), nt = d.tsym.size();
  std::vector<uint32_t> o(nq);
  for (size_t i = 0; i < nq; i++) o[i] = (uint32_t)i;
  std::sort(o.begin(), o.end(), [&](uint32_t a, uint32_t b) {
    return d.qsym[a] != d.qsym[b] ? d.qsym[a] < d.qsym[b] : a < b;  // time order is row order
  });
  std::vector<int64_t> st(nq);
  for (size_t i = 0; i < nq; i++) st[i] = d.qtime[o[i]];
  std::unordered_map<int32_t, std::pair<uint32_t, uint32_t>> run;
  for (size_t i = 0; i < nq;) {
    size_t j = i;
    while (j < nq && d.qsym[o[j]] == d.qsym[o[i]]) j++;
    run[d.qsym[o[i]]] = {(uint32_t)i, (uint32_t)j};
    i = j;
  }
  ob.assign(nt, 0), oa.assign(nt, 0);
  for (size_t k = 0; k < nt; k++) {
    auto it = run.find(d.tsym[k]);
    double b = nanf64(), a = nanf64();
    if (it != run.end()) {
      auto u = std::upper_bound(st.begin() + it->second.first, st.begin() + it->second.second, d.ttime[k]);
      size_t p = (size_t)(u - st.begin());
      if (p > it->second.first) b = d.bid[o[p - 1]], a = d.ask[o[p - 1]];
    }
    ob[k] = b, oa[k] = a;
  }
}

static bool same_f(const double* a, const std::vector<double>& b) {
  for (size_t i = 0; i < b.size(); i++)
    if (!(a[i] == b[i] || (a[i] != a[i] && b[i] != b[i]))) return false;
  return true;
}

static void bench_aj(const Data& d) {
  K qsym = vec(T_SYM, d.qsym), qtime = vec(T_LONG, d.qtime), bid = vec(T_FLOAT, d.bid), ask = vec(T_FLOAT, d.ask);
  K tsym = vec(T_SYM, d.tsym), ttime = vec(T_LONG, d.ttime);
  std::vector<double> sb, sa;
  std::vector<double> tk, ts;
  double stage[5] = {};
  bool ok = true;
  for (int r = 0; r < RUNS; r++) {
    double t = now();
    AjOut o = korvi_aj(d, qsym, qtime, bid, ask, tsym, ttime, stage);
    tk.push_back(now() - t);
    t = now();
    std_aj(d, sb, sa);
    ts.push_back(now() - t);
    ok = ok && same_f(pF(o.bid), sb) && same_f(pF(o.ask), sa);
    m0(o.bid), m0(o.ask);
  }
  report("aj 1M trades x 10M quotes", stat(tk), stat(ts));
  const char* names[] = {"run check (ajs)", "reorder by symbol + 2 gathers", "key run bounds (wjb)", "as-of search (aj)",
                         "gather of bid and ask"};
  for (int k = 0; k < 5; k++) printf("    %-32s %8.1f ms (mean)\n", names[k], stage[k] / (double)RUNS * 1e3);
  printf("    results equal: %s\n", ok ? "yes" : "NO");
  for (K v : {qsym, qtime, bid, ask, tsym, ttime}) m0(v);
}

// ---- equi-join positions: 10M against 10M unique keys ---------------------------------------------
static void bench_ejx() {
  size_t n = 10000000;
  std::mt19937_64 g(11);
  std::vector<int64_t> x(n), y(n);
  for (size_t i = 0; i < n; i++) x[i] = (int64_t)i * 3;  // unique, span 3n: direct table
  std::shuffle(x.begin(), x.end(), g);
  for (size_t i = 0; i < n; i++) y[i] = (int64_t)(g() % (4 * n));
  std::vector<int64_t> w(n);  // wide unique keys: hashed
  for (size_t i = 0; i < n; i++) w[i] = (int64_t)(g() | 1);
  for (int wide = 0; wide < 2; wide++) {
    const std::vector<int64_t>& xs = wide ? w : x;
    std::vector<int64_t> ys = y;
    if (wide)
      for (size_t i = 0; i < n; i++) ys[i] = g() % 2 ? w[g() % n] : (int64_t)g();
    K kx = vec(T_LONG, xs), ky = vec(T_LONG, ys);
    std::vector<double> tk, ts;
    bool ok = true;
    for (int r = 0; r < RUNS; r++) {
      double t = now();
      K res = ejxC(two(mR(kx), mR(ky)));
      tk.push_back(now() - t);
      t = now();
      std::unordered_map<int64_t, int32_t> m;
      m.reserve(n);
      for (size_t i = 0; i < n; i++) m.emplace(xs[i], (int32_t)i);
      std::vector<int32_t> yp, xp;
      yp.reserve(n), xp.reserve(n);
      for (size_t j = 0; j < n; j++) {
        auto it = m.find(ys[j]);
        if (it != m.end()) yp.push_back((int32_t)j), xp.push_back(it->second);
      }
      ts.push_back(now() - t);
      K a = pK(res)[0], b = pK(res)[1];
      ok = ok && nn(a) == yp.size() && !memcmp(pI(a), yp.data(), yp.size() * 4) && !memcmp(pI(b), xp.data(), xp.size() * 4);
      m0(res);
    }
    report(wide ? "ejx 10M x 10M unique (hashed)" : "ejx 10M x 10M unique (direct)", stat(tk), stat(ts));
    printf("    results equal: %s\n", ok ? "yes" : "NO");
    m0(kx), m0(ky);
  }
}

// ---- window join: 1M windows over 10M quotes ---------------------------------------------------------
// per trade the quotes of its symbol in [t - 10ms, t]: max bid, average ask, count
static void bench_wj(const Data& d) {
  size_t nq = d.qsym.size(), nt = d.tsym.size();
  // the quotes in symbol runs (the reorder of the as-of join, done once here)
  K p = reorder_by_symbol(d.qsym.data(), (uint32_t)nq);
  std::vector<int32_t> ssym(nq);
  std::vector<int64_t> stime(nq);
  std::vector<double> sbid(nq), sask(nq);
  for (size_t i = 0; i < nq; i++) {
    uint32_t o = (uint32_t)pI(p)[i];
    ssym[i] = d.qsym[o], stime[i] = d.qtime[o], sbid[i] = d.bid[o], sask[i] = d.ask[o];
  }
  m0(p);
  K rsym = vec(T_SYM, ssym), rtime = vec(T_LONG, stime), kb = vec(T_FLOAT, sbid), ka = vec(T_FLOAT, sask);
  K b = wjbC(two(one(rsym), one(vec(T_SYM, d.tsym))));
  std::vector<int64_t> lo(nt), hi(nt);
  for (size_t k = 0; k < nt; k++) lo[k] = d.ttime[k] - 10000000, hi[k] = d.ttime[k];
  K klo = vec(T_LONG, lo), khi = vec(T_LONG, hi);
  std::unordered_map<int32_t, std::pair<uint32_t, uint32_t>> run;
  for (size_t i = 0; i < nq;) {
    size_t j = i;
    while (j < nq && ssym[j] == ssym[i]) j++;
    run[ssym[i]] = {(uint32_t)i, (uint32_t)j};
    i = j;
  }
  std::vector<double> tk, ts, mx(nt), av(nt);
  std::vector<int64_t> ct(nt);
  bool ok = true;
  for (int r = 0; r < RUNS; r++) {
    K cols = an(3, T_LIST);
    pK(cols)[0] = mR(kb), pK(cols)[1] = mR(ka), pK(cols)[2] = mR(ka);
    K a = an(7, T_LIST);
    K* q = pK(a);
    q[0] = mR(rtime), q[1] = cols, q[2] = vec(T_LONG, std::vector<int64_t>{3, 5, 6}), q[3] = mR(klo), q[4] = mR(khi);
    q[5] = mR(pK(b)[0]), q[6] = mR(pK(b)[1]);
    double t = now();
    K res = wjc(a);
    tk.push_back(now() - t);
    t = now();
    for (size_t k = 0; k < nt; k++) {
      auto it = run.find(d.tsym[k]);
      double m = -INFINITY, s = 0;
      int64_t c = 0;
      if (it != run.end()) {
        auto s0 = stime.begin() + it->second.first, s1 = stime.begin() + it->second.second;
        size_t B = (size_t)(std::lower_bound(s0, s1, lo[k]) - stime.begin());
        size_t A = (size_t)(std::upper_bound(s0, s1, hi[k]) - stime.begin());
        for (size_t j = B; j < A; j++) m = sbid[j] > m ? sbid[j] : m, s += sask[j], c++;
      }
      mx[k] = m, av[k] = c ? s / (double)c : nanf64(), ct[k] = c;
    }
    ts.push_back(now() - t);
    ok = ok && same_f(pF(pK(res)[0]), mx) && same_f(pF(pK(res)[1]), av) && !memcmp(pJ(pK(res)[2]), ct.data(), nt * 8);
    m0(res);
  }
  report("wj 1M windows x 10M quotes", stat(tk), stat(ts));
  printf("    results equal: %s\n", ok ? "yes" : "NO");
  for (K v : {b, rtime, kb, ka, klo, khi}) m0(v);
}

int main() {
  kinit();
  Data d = make(10000000, 1000000);
  unsigned all = std::thread::hardware_concurrency();
  for (int pass = 0; pass < 2; pass++) {
    std::string th = pass ? std::to_string(all) : "1";
    setenv("KORVI_THREADS", th.c_str(), 1);
    printf("KORVI_THREADS=%s\n", th.c_str());
    bench_aj(d);
    bench_ejx();
    bench_wj(d);
  }
  return 0;
}
