// h2o.cpp: the ten grouping questions of the standard grouping benchmark through the query layer,
// on generated tables x of its distributions for a group count K: id1, id2 symbols of K values,
// id3 symbols of N/K, id4, id5 ints of K, id6 ints of N/K, v1 ints 1-5, v2 ints 1-15, v3 floats
// uniform 0-100; the data set with missing values has that share of each column null. The data
// sets are the benchmark's: K=100, K=10 and K=2 with 5% missing on N rows (H2O_ROWS,
// 10,000,000), and K=100 on 100M rows (H2O_BIG) when the memory available holds it. Each
// question's first run on all cores, its median on all cores and on one thread
// (KORVI_THREADS), and the answers of the two checked equal. H2O_SETS (say "k10,k2na") picks
// the data sets among k100, k10, k2na and big, H2O_REPS the runs (3), H2O_ONLY (say "q6,q10")
// the questions run.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include "timing.h"
#include "include/korvi.h"
#include "bench/abi_run.h"

static void run(const char* src) { abi_run(src, true); }

static bool holds(const char* src) { return abi_holds(src, true); }

// the memory the system could give now, in bytes (0 when unknown)
static uint64_t mem_available() {
  FILE* f = fopen("/proc/meminfo", "r");
  char line[256];
  uint64_t kb = 0;
  while (f && fgets(line, sizeof line, f))
    if (!strncmp(line, "MemAvailable:", 13)) kb = strtoull(line + 13, 0, 10);
  if (f) fclose(f);
  return kb * 1024;
}

struct DataSet {
  const char* name;
  long rows;
  int k;        // groups of the low-cardinality keys
  double nas;   // share of each column made null
};

// x of the data set: the benchmark's columns, each then with its share of nulls
static void generate(const DataSet& d) {
  std::string n = std::to_string(d.rows), k = std::to_string(d.k), na = std::to_string(d.nas);
  std::string gen = "n:" + n + ";k:" + k + ";s2:`$\"id\",/:$1+!k;s3:`$\"id\",/:$1+!_ n%k;" +
                    "m:{[p;v]$[p>0;@[v;&p>(#v)?1.0;:;v@0N];v]}[" + na + "];" +
                    "x:([]id1:m n?s2;id2:m n?s2;id3:m n?s3;id4:m 1+n?k;id5:m 1+n?k;id6:m 1+n?_ n%k;" +
                    "v1:m 1+n?5;v2:m 1+n?15;v3:m n?100.0)";
  run("x:0");
  run(gen.c_str());
}

static bool questions(const DataSet& d, int reps, const char* only);

int main() {
  if (!abi_boot()) return 1;
  long rows = getenv("H2O_ROWS") ? atol(getenv("H2O_ROWS")) : 10000000;
  long big = getenv("H2O_BIG") ? atol(getenv("H2O_BIG")) : 100000000;
  int reps = getenv("H2O_REPS") ? atoi(getenv("H2O_REPS")) : 3;
  const char* only = getenv("H2O_ONLY");
  const char* sets = getenv("H2O_SETS");
  if (rows < 1) rows = 1;
  if (big < 1) big = 1;
  if (reps < 1) reps = 1;
  const DataSet all[] = {{"k100", rows, 100, 0}, {"k10", rows, 10, 0}, {"k2na", rows, 2, 0.05},
                         {"big", big, 100, 0}};
  bool ok = true;
  for (const DataSet& d : all) {
    if (sets && !strstr((std::string(",") + sets + ",").c_str(), (std::string(",") + d.name + ",").c_str()))
      continue;
    // the table takes about 30 bytes a row; the questions' work about twice that again
    uint64_t need = (uint64_t)d.rows * 90, have = mem_available();
    if (d.rows > rows && have && have < need) {
      printf("data set %s (%ld rows) left out: %.1f GB available, about %.1f GB needed\n", d.name, d.rows,
             (double)have / 1e9, (double)need / 1e9);
      continue;
    }
    generate(d);
    ok &= questions(d, reps, only);
  }
  run("x:0");
  korvi_shutdown();
  return ok ? 0 : 1;
}

// the ten questions on x (and q8's form of the flat top n, nulls left out: q8u; each whole
// group sorted: q8a; q8 beside another aggregate: q8m), each on all cores and on one thread;
// false when answers differ
static bool questions(const DataSet& d, int reps, const char* only) {
  // sample deviation and correlation: the words when the library has them, else lambdas
  bool sdev = holds("QS.fn`sdev"), cor = holds("QS.fn`cor");
  std::string q6 = sdev ? "select m:med v3, s:sdev v3 by id4,id5 from x"
                        : "select m:med v3, s:{%(var x)*c%-1+c:count x} v3 by id4,id5 from x";
  std::string q9 = cor ? "select r2:{x*x} cor[v1;v2] by id2,id4 from x"
                       : "select r2:{[a;b]c:(avg a*b)-(avg a)*avg b;c*c%(var a)*var b}[v1;v2] by id2,id4 from x";
  const char* qs[13][2] = {
      {"q1", "select v1:sum v1 by id1 from x"},
      {"q2", "select v1:sum v1 by id1,id2 from x"},
      {"q3", "select v1:sum v1, v3:avg v3 by id3 from x"},
      {"q4", "select v1:avg v1, v2:avg v2, v3:avg v3 by id4 from x"},
      {"q5", "select v1:sum v1, v2:sum v2, v3:sum v3 by id6 from x"},
      {"q6", q6.c_str()},
      {"q7", "select rng:(max v1)-min v2 by id3 from x"},
      {"q8", "select v3:2#{x@>x}v3 by id6 from x"},
      {"q8u", "ungroup select v3:2 sublist {x@>x}v3 by id6 from x where ~^v3"},
      {"q8a", "select v3:{x@>x}v3 by id6 from x"},
      {"q8m", "select v3:2#{x@>x}v3, m:max v1 by id6 from x"},
      {"q9", q9.c_str()},
      {"q10", "select v3:sum v3, cnt:count i by id1,id2,id3,id4,id5,id6 from x"},
  };
  const char* cores = getenv("KORVI_THREADS");
  std::string all = cores && *cores ? cores : "";
  printf("grouping questions on %ld rows, K=%d%s; medians of %d runs, ms (machine shared)\n", d.rows, d.k,
         d.nas > 0 ? ", 5% of each column missing" : "", reps);
  printf("  %-4s %12s %12s %12s %10s  %s\n", "", "first run", "all cores", "1 thread", "groups", "query");
  bool ok = true;
  for (auto& q : qs) {
    if (only && !strstr((std::string(",") + only + ",").c_str(), (std::string(",") + q[0] + ",").c_str())) continue;
    std::string a = std::string("ra:") + q[1], b = std::string("rb:") + q[1];
    double t[2], first = 0;
    for (int th = 0; th < 2; th++) {
      if (th) setenv("KORVI_THREADS", "1", 1);
      else if (all.empty()) unsetenv("KORVI_THREADS");
      else setenv("KORVI_THREADS", all.c_str(), 1);
      if (!th) first = now(), run(a.c_str()), first = (now() - first) * 1e3;  // its memory new
      t[th] = med_of([&] { run(th ? b.c_str() : a.c_str()); }, reps);
    }
    if (all.empty()) unsetenv("KORVI_THREADS"); else setenv("KORVI_THREADS", all.c_str(), 1);
    bool same = holds("ra~rb");
    ok &= same;
    korvi_handle c = korvi_eval_qsql("count ra");
    int cok = 0;
    int64_t ng = c ? korvi_to_int(c, &cok) : -1;
    korvi_release(c);
    printf("  %-4s %12.1f %12.1f %12.1f %10lld  %s%s\n", q[0], first, t[0], t[1], (long long)ng, q[1],
           same ? "" : "   (ANSWERS DIFFER)");
    fflush(stdout);
  }
  return ok;
}
