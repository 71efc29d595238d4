// h2o.cpp: the ten grouping questions of the standard grouping benchmark through the query layer,
// on a generated table x of its distributions: id1, id2 symbols of 100 values, id3 symbols of
// 100,000, id4, id5 ints of 100, id6 ints of 100,000, v1 ints 1-5, v2 ints 1-15, v3 floats
// uniform 0-100. Each question's median on all cores and on one thread (KORVI_THREADS), and the
// answers of the two checked equal. H2O_ROWS sets the rows (10,000,000), H2O_REPS the runs (3),
// H2O_ONLY (say "q6,q10") the questions run. H2O_K sets the groups instead: id1, id2, id4, id5 of
// K values, id3 and id6 of rows/K (K=10 on 10M rows: a million each), id3 named "id" and ten
// digits as the standard generator names them.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include "timing.h"
#include "include/korvi.h"
#include "bench/abi_run.h"

static void run(const char* src) { abi_run(src, true); }

static bool holds(const char* src) { return abi_holds(src, true); }

int main() {
  if (!abi_boot()) return 1;
  long rows = getenv("H2O_ROWS") ? atol(getenv("H2O_ROWS")) : 10000000;
  int reps = getenv("H2O_REPS") ? atoi(getenv("H2O_REPS")) : 3;
  const char* only = getenv("H2O_ONLY");
  long K = getenv("H2O_K") ? atol(getenv("H2O_K")) : 0;
  if (rows < 1) rows = 1;
  if (reps < 1) reps = 1;
  std::string gen = "n:" + std::to_string(rows) +
                    ";s2:`$\"id\",/:$1+!100;s3:`$\"id\",/:$1+!100000"
                    ";x:([]id1:n?s2;id2:n?s2;id3:n?s3;id4:1+n?100;id5:1+n?100;id6:1+n?100000"
                    ";v1:1+n?5;v2:1+n?15;v3:n?100.0)";
  if (K > 0) {
    std::string k = std::to_string(K), m = std::to_string(rows / K > 0 ? rows / K : 1);
    gen = "n:" + std::to_string(rows) + ";s2:`$\"id\",/:$1+!" + k + ";s3:`$\"id\",/:1_'$10000000000+1+!" + m +
          ";x:([]id1:n?s2;id2:n?s2;id3:n?s3;id4:1+n?" + k + ";id5:1+n?" + k + ";id6:1+n?" + m +
          ";v1:1+n?5;v2:1+n?15;v3:n?100.0)";
  }
  run(gen.c_str());
  // sample deviation and correlation: the words when the library has them, else lambdas
  bool sdev = holds("QS.fn`sdev"), cor = holds("QS.fn`cor");
  std::string q6 = sdev ? "select m:med v3, s:sdev v3 by id4,id5 from x"
                        : "select m:med v3, s:{%(var x)*c%-1+c:count x} v3 by id4,id5 from x";
  std::string q9 = cor ? "select r2:{x*x} cor[v1;v2] by id2,id4 from x"
                       : "select r2:{[a;b]c:(avg a*b)-(avg a)*avg b;c*c%(var a)*var b}[v1;v2] by id2,id4 from x";
  const char* qs[10][2] = {
      {"q1", "select v1:sum v1 by id1 from x"},
      {"q2", "select v1:sum v1 by id1,id2 from x"},
      {"q3", "select v1:sum v1, v3:avg v3 by id3 from x"},
      {"q4", "select v1:avg v1, v2:avg v2, v3:avg v3 by id4 from x"},
      {"q5", "select v1:sum v1, v2:sum v2, v3:sum v3 by id6 from x"},
      {"q6", q6.c_str()},
      {"q7", "select rng:(max v1)-min v2 by id3 from x"},
      {"q8", "select v3:2#{x@>x}v3 by id6 from x"},
      {"q9", q9.c_str()},
      {"q10", "select v3:sum v3, cnt:count i by id1,id2,id3,id4,id5,id6 from x"},
  };
  const char* cores = getenv("KORVI_THREADS");
  std::string all = cores && *cores ? cores : "";
  printf("grouping questions on %ld rows%s%s; medians of %d runs, ms (machine shared)\n", rows, K > 0 ? ", K=" : "",
         K > 0 ? std::to_string(K).c_str() : "", reps);
  printf("  %-4s %12s %12s %10s  %s\n", "", "all cores", "1 thread", "groups", "query");
  bool ok = true;
  for (auto& q : qs) {
    if (only && !strstr((std::string(",") + only + ",").c_str(), (std::string(",") + q[0] + ",").c_str())) continue;
    std::string a = std::string("ra:") + q[1], b = std::string("rb:") + q[1];
    double t[2];
    for (int th = 0; th < 2; th++) {
      if (th) setenv("KORVI_THREADS", "1", 1);
      else if (all.empty()) unsetenv("KORVI_THREADS");
      else setenv("KORVI_THREADS", all.c_str(), 1);
      t[th] = med_of([&] { run(th ? b.c_str() : a.c_str()); }, reps);
    }
    if (all.empty()) unsetenv("KORVI_THREADS"); else setenv("KORVI_THREADS", all.c_str(), 1);
    bool same = holds("ra~rb");
    ok &= same;
    korvi_handle c = korvi_eval_qsql("count ra");
    int cok = 0;
    int64_t ng = c ? korvi_to_int(c, &cok) : -1;
    korvi_release(c);
    printf("  %-4s %12.1f %12.1f %10lld  %s%s\n", q[0], t[0], t[1], (long long)ng, q[1], same ? "" : "   (ANSWERS DIFFER)");
    fflush(stdout);
  }
  korvi_shutdown();
  return ok ? 0 : 1;
}
