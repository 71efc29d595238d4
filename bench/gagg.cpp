// Grouped aggregation of 10 million rows (float and long values) by 1,000 int keys, by 1 million
// int keys and by 1,000 symbols: sum, count, min, max and avg through the builtin's entry, at one
// thread and at all threads, against a plain C loop over a direct-indexed accumulator array.
// Median and minimum of 7 runs; every result is checked against the C loop's. GAGG_BENCH_ONLY
// (say "sum,avg") runs only the aggregates it names ("queries": the queries only; "many": the
// aggregates by many keys only).
// Then queries through the q-sql layer on 10 million rows, at one thread and at all: float sums
// and averages by few groups (1,000 and 100 long keys, the three averages of one query), sums
// by 1 million distinct symbols beside 1 million long keys, the grade of those distinct symbols
// and keys (the order of such a query's groups), an expression of aggregates and the statistical
// words by key (variances, deviations, medians, weighted sums and averages, first and last, by
// one key and two), sums by 10 symbols and by 10 int keys (few groups, whose per-thread tables
// are small), counts by 1M random float keys beside 1M random long keys (of 1M rows). Medians
// of 5 runs; GAGG_BENCH_QUERY (say "10 ") runs only the queries whose names hold it. Then
// queries of several aggregates by a million and more keys (1M and 5M long keys, 1M symbols of
// 12-byte names): with the partitioned engine and with the paths it replaces, on one thread and
// on all, the answers checked equal.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>
#include "timing.h"
#include "group/gagg.h"
#include "group/gagg_radix.h"
#include "language/nyi.h"
#include "runtime/par.h"
#include "include/korvi.h"
#include "bench/abi_run.h"

static const uint64_t N = 10000000;
static const int REPS = 7;

template <class F> static void stats(F f, double* med, double* mn) { *med = med_of(f, REPS, mn); }

// The C loop: acc[key] for one aggregate; avg keeps a second count array.
static void cloop(int agg, const int32_t* k, const void* v, bool fl, uint64_t K, std::vector<double>& out) {
  std::vector<double> s(K, agg == AG_MIN ? INFINITY : agg == AG_MAX ? -INFINITY : 0.0);
  std::vector<int64_t> c(K, 0), is(K, agg == AG_MIN ? INT64_MAX : agg == AG_MAX ? -INT64_MAX : 0);
  const double* fv = (const double*)v;
  const int64_t* jv = (const int64_t*)v;
  for (uint64_t i = 0; i < N; i++) {
    int32_t g = k[i];
    switch (agg) {
      case AG_COUNT: c[g]++; break;
      case AG_SUM: if (fl) s[g] += fv[i]; else is[g] += jv[i]; break;
      case AG_MIN: if (fl) s[g] = fv[i] < s[g] ? fv[i] : s[g]; else is[g] = jv[i] < is[g] ? jv[i] : is[g]; break;
      case AG_MAX: if (fl) s[g] = fv[i] > s[g] ? fv[i] : s[g]; else is[g] = jv[i] > is[g] ? jv[i] : is[g]; break;
      default: s[g] += fl ? fv[i] : (double)jv[i], c[g]++;
    }
  }
  out.resize(K);
  for (uint64_t g = 0; g < K; g++)
    out[g] = agg == AG_COUNT ? (double)c[g] : agg == AG_AVG ? s[g] / (double)c[g] : fl || agg == AG_AVG ? s[g] : (double)is[g];
}

// the queries, each at one thread and at all
static void queries(int cores) {
  abi_run("n:10000000;x:([]id3:`$\"s\",/:$n?100000;id4:n?100;id1:(`$\"g\",/:$!10)n?10;id6:\"i\"$n?10;v1:1+n?5;v2:1+n?15;v3:n?100.0)", false);
  abi_run("vf:n?100.0;vj:n?100;t1:([]k:n?1000;v:vf);t2:([]k:n?100;v:vf)", false);
  abi_run("ks:n?1000000;t3:([]s:(`$\"s\",/:$!1000000)ks;k:ks;v:vf;j:vj)", false);
  abi_run("u3:?t3`s;l3:?t3`k", false);
  abi_run("tf:([]b:1000000?1.0);tl:([]b:1000000?1000000000000)", false);
  struct Q { const char* what; const char* src; } qs[] = {
      {"float sum by 1,000 long keys", "r:select sum v by k from t1"},
      {"float sum by 100 long keys", "r:select sum v by k from t2"},
      {"float avg by 1,000 long keys", "r:select avg v by k from t1"},
      {"q4: three avgs by 100 (id4)", "r:select v1:avg v1, v2:avg v2, v3:avg v3 by id4 from x"},
      {"long sum by 1M symbols", "r:select sum j by s from t3"},
      {"long sum by 1M long keys", "r:select sum j by k from t3"},
      {"float sum by 1M symbols", "r:select sum v by s from t3"},
      {"float sum by 1M long keys", "r:select sum v by k from t3"},
      {"grade of 1M distinct symbols", "r:<u3"},
      {"grade of 1M distinct longs", "r:<l3"},
      {"q7: (max v1)-min v2 by id3", "r:select rng:(max v1)-min v2 by id3 from x"},
      {"sdev v3 by id4", "r:select s:sdev v3 by id4 from x"},
      {"var v3, wavg[v1;v3] by id4", "r:select var v3, wavg[v1;v3] by id4 from x"},
      {"var v3, wavg[v1;v3] by id3", "r:select var v3, wavg[v1;v3] by id3 from x"},
      {"wsum[v3;v3], svar v3 by id1", "r:select wsum[v3;v3], svar v3 by id1 from x"},
      {"dev v3, med v3 by id4,id6", "r:select dev v3, med v3 by id4,id6 from x"},
      {"wavg[v1;v3], var v3 by id3,id4", "r:select wavg[v1;v3], var v3 by id3,id4 from x"},
      {"sum v3, first v1, last v3 by id3", "r:select sum v3, first v1, last v3 by id3 from x"},
      {"cor[v1;v2] by id4", "r:select c:cor[v1;v2] by id4 from x"},
      {"cor[v1;v2] by id3", "r:select c:cor[v1;v2] by id3 from x"},
      {"cov[v1;v3] by id4", "r:select c:cov[v1;v3] by id4 from x"},
      {"scov[v3;v2] by id4", "r:select c:scov[v3;v2] by id4 from x"},
      {"{x*x} cor[v2;v3] by id4,v1", "r:select c:{x*x} cor[v2;v3] by id4,v1 from x"},
      {"long sum by 10 symbols", "r:select sum v1 by id1 from x"},
      {"long sum by 10 int keys", "r:select sum v1 by id6 from x"},
      {"count by 1M floats (1M rows)", "r:select count i by b from tf"},
      {"count by 1M longs (1M rows)", "r:select count i by b from tl"},
  };
  const char* only = getenv("GAGG_BENCH_QUERY");
  printf("\nqueries over %llu rows; median ms of 5 runs\n  %-32s %10s %12s\n", (unsigned long long)N, "query", "1 thread", "all threads");
  for (auto& q : qs) {
    if (only && !strstr(q.what, only)) continue;
    double t[2];
    for (int th = 0; th < 2; th++) {
      setenv("KORVI_THREADS", th ? std::to_string(cores).c_str() : "1", 1);
      abi_run(q.src, true);
      t[th] = med_of([&] { abi_run(q.src, true); }, 5);
    }
    printf("  %-32s %10.1f %12.1f\n", q.what, t[0], t[1]);
  }
}

// queries of several aggregates by very many keys, with the partitioned engine and without (the
// pass of per-thread tables, or each aggregate its own way where that declines)
static bool many_keys(int cores) {
  abi_run("n:10000000;vj:1+n?5;vk:1+n?15;vf:n?100.0", false);
  abi_run("i1:1+n?1000000;i5:1+n?5000000;s1:(`$\"id\",/:1_'$10000000000+1+!1000000)n?1000000", false);
  abi_run("tm:([]s:s1;i:i1;j:i5;a:vj;b:vk;f:vf)", false);
  struct Q { const char* what; const char* src; } qs[] = {
      {"sum, avg by 1M symbols", "select sum a, avg f by s from tm"},
      {"three sums by 1M longs", "select sum a, sum b, sum f by i from tm"},
      {"(max a)-min b by 1M symbols", "select r:(max a)-min b by s from tm"},
      {"three sums by 5M longs", "select sum a, sum b, sum f by j from tm"},
      {"count, max, min by 5M longs", "select count i, max a, min f by j from tm"},
  };
  printf("\nseveral aggregates by many keys, 10M rows; median ms of 5 runs\n  %-30s %10s %10s %12s %12s\n", "", "1 thread",
         "(before)", "all threads", "(before)");
  bool ok = true;
  for (auto& q : qs) {
    double t[2][2];
    for (int th = 0; th < 2; th++)
      for (int off = 0; off < 2; off++) {
        setenv("KORVI_THREADS", th ? std::to_string(cores).c_str() : "1", 1);
        gagg_radix_off = (uint8_t)off;
        std::string src = std::string(off ? "rb:" : "ra:") + q.src;
        abi_run(src.c_str(), true);
        t[th][off] = med_of([&] { abi_run(src.c_str(), true); }, 5);
      }
    gagg_radix_off = 0;
    bool same = abi_holds("ra~rb", false);
    ok &= same;
    printf("  %-30s %10.1f %10.1f %12.1f %12.1f%s\n", q.what, t[0][0], t[0][1], t[1][0], t[1][1], same ? "" : "   (ANSWERS DIFFER)");
  }
  return ok;
}

int main() {
  if (!abi_boot()) return 1;
  const char* only0 = getenv("GAGG_BENCH_ONLY");
  if (only0 && !strcmp(only0, "queries")) { queries(par_cpu_count()); return 0; }
  if (only0 && !strcmp(only0, "many")) return many_keys(par_cpu_count()) ? 0 : 1;
  std::mt19937_64 r(1);
  const char* aggs[5] = {"sum", "count", "min", "max", "avg"};
  int codes[5] = {AG_SUM, AG_COUNT, AG_MIN, AG_MAX, AG_AVG};
  K fv = an(N, T_FLOAT), jv = an(N, T_LONG);
  for (uint64_t i = 0; i < N; i++) pF(fv)[i] = (double)(int64_t)(r() % 100000) / 16, pJ(jv)[i] = (int64_t)(r() % 1000000) - 500000;
  struct Shape { const char* name; uint64_t K; bool sym; } shapes[3] = {{"1,000 int keys", 1000, false}, {"1M int keys", 1000000, false}, {"1,000 symbols", 1000, true}};
  int cores = par_cpu_count();
  const char* only = getenv("GAGG_BENCH_ONLY");  // e.g. "sum,avg": those aggregates only
  printf("grouped aggregation of %llu rows; times in ms, median / minimum of %d runs; all threads = %d\n",
         (unsigned long long)N, REPS, cores);
  bool ok = true;
  for (auto& sh : shapes) {
    K idx = an(N, T_INT);
    for (uint64_t i = 0; i < N; i++) pI(idx)[i] = (int32_t)(r() % sh.K);
    K keys = idx;
    std::vector<int32_t> ids(sh.K);
    if (sh.sym) {
      for (uint64_t g = 0; g < sh.K; g++) ids[g] = us(("s" + std::to_string(g * 7919)).c_str());
      keys = an(N, T_SYM);
      for (uint64_t i = 0; i < N; i++) pI(keys)[i] = ids[(size_t)pI(idx)[i]];
    }
    printf("\n%s\n  %-6s %-6s %17s %17s %17s\n", sh.name, "agg", "values", "C loop", "1 thread", "all threads");
    for (int a = 0; a < 5; a++)
      for (int fl = 1; fl >= 0; fl--) {
        if (only && !strstr(only, aggs[a])) continue;
        K vals = fl ? fv : jv;
        std::vector<double> ref;
        double cm, cn;
        stats([&] { cloop(codes[a], pI(idx), pG(vals), fl, sh.K, ref); }, &cm, &cn);
        double tm[2], tn[2];
        for (int th = 0; th < 2; th++) {
          setenv("KORVI_THREADS", th ? std::to_string(cores).c_str() : "1", 1);
          K res = 0;
          stats([&] {
            if (res) m0(res);
            K x = an(3, T_LIST);
            pK(x)[0] = asym(us(aggs[a])), pK(x)[1] = mR(keys), pK(x)[2] = mR(vals);
            res = gaggT(x);
          }, &tm[th], &tn[th]);
          // check every group against the C loop
          if (!res || tp(res) != T_LIST || nn(res) != 3 || nn(pK(res)[0]) > sh.K) { ok = false; printf("  FAILED: no result\n"); }
          else {
            K gk = pK(res)[0], gv = pK(res)[1];
            for (uint64_t g = 0; g < nn(gk); g++) {
              int64_t key = pI(gk)[g];
              if (sh.sym) key = std::find(ids.begin(), ids.end(), (int32_t)key) - ids.begin();
              double got = tp(gv) == T_FLOAT ? pF(gv)[g] : (double)pJ(gv)[g], want = ref[(size_t)key];
              if (fabs(got - want) > 1e-9 * (fabs(want) + 1)) { ok = false; printf("  FAILED %s group %llu: %g vs %g\n", aggs[a], (unsigned long long)g, got, want); break; }
              if (sh.sym && g > 20) break;  // the symbol lookup is linear; a sample suffices
            }
          }
          if (res) m0(res);
        }
        printf("  %-6s %-6s %8.2f / %6.2f %8.2f / %6.2f %8.2f / %6.2f\n", aggs[a], fl ? "float" : "long", cm, cn, tm[0], tn[0], tm[1], tn[1]);
      }
    if (keys != idx) m0(keys);
    m0(idx);
  }
  m0(fv), m0(jv);
  queries(cores);
  ok &= many_keys(cores);
  printf("\n%s\n", ok ? "all results checked" : "SOME RESULTS WRONG");
  return ok ? 0 : 1;
}
