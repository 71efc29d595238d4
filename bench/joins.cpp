// The five join questions of the standard grouping and joining benchmark on its data: x of 10M
// rows (id1, id2 symbols of 100 values, id3 symbols of 100,000, id4, id5 ints of 100, id6 ints
// of 100,000, v1 1-5, v2 1-15, v3 floats 0-100, and k, an int of 10M values for the big
// join); right tables keyed on an int: small (10 rows, on id4), medium (10,000 rows, on id6,
// sharing id5 with x) and big (10M rows, on k); and medium keyed on the symbol id3. ej on the
// same rows beside the inner joins. Then the join benchmark's own layout: jx (id1 ints of 10,
// id2 ints of 11,000, id3 ints of 10M, id4, id5, id6 symbols, v1 floats) and md, 10,000 rows
// keyed on id2 and sharing the three columns id1, id4, id5 with jx (a tenth of jx's keys
// miss). The first run on all threads, then medians of 5 runs on all threads and on one
// (KORVI_THREADS=1); JOIN_N sets the rows of x (and of big), JOIN_ONLY (say "q3,h1") the
// questions run. The machine may be shared.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include "timing.h"
#include "include/korvi.h"
#include "bench/abi_run.h"
#include "runtime/par.h"

static const int REPS = 5;
static void run(const char* src) { abi_run(src, false); }
static bool holds(const char* src) {
  korvi_handle r = korvi_eval_str(src);
  int ok = 0;
  int64_t v = r ? korvi_to_int(r, &ok) : 0;
  korvi_release(r);
  return ok && v == 1;
}

int main() {
  if (!abi_boot()) return 1;
  long n = getenv("JOIN_N") ? atol(getenv("JOIN_N")) : 10000000L;
  std::string s = "n:" + std::to_string(n) + ";s2:`$(\"id\",)'$1+!100;s3:`$(\"id\",)'$1+!100000";
  run(s.c_str());
  run("x:([]id1:n?s2;id2:n?s2;id3:n?s3;id4:1+n?100;id5:1+n?100;id6:1+n?100000;v1:1+n?5;v2:1+n?15;v3:n?100.0;k:n?n)");
  run("sk:([id4:1+!10]s1:`$(\"s\",)'$!10;w1:10?100.0)");
  run("mk:([id6:1+(-10000)?100000]id5:1+10000?100;m1:`$(\"m\",)'$10000?100;w2:10000?100.0)");
  run("ms:([id3:(-10000)?s3]m2:`$(\"m\",)'$10000?100;w3:10000?100.0)");
  run("bk:([k:(-n)?n]b1:n?100;w4:n?100.0)");
  run("s10:`$(\"id\",)'$1+!10;s11:`$(\"id\",)'$1+!11000");
  run("jx:([]id1:1+n?10;id2:1+n?11000;id3:1+n?n;id4:n?s10;id5:n?s11;id6:n?s11;v1:n?100.0)");
  run("md:`id2 xkey ([]id1:1+10000?10;id2:1+(-10000)?10000;id4:10000?s10;id5:10000?s11;v2:10000?100.0)");
  run("r:0");
  if (!holds("(x ij mk)~ej[`id6;x;0!mk]") || !holds("(x ij bk)~ej[`k;x;0!bk]")) {
    fprintf(stderr, "ij and ej differ\n");
    return 1;
  }
  struct Q { const char* what; const char* src; } qs[] = {
      {"q1 small inner    x ij sk", "r:x ij sk"},
      {"q2 medium inner   x ij mk", "r:x ij mk"},
      {"   the same rows  ej[`id6;x;0!mk]", "r:ej[`id6;x;0!mk]"},
      {"q3 medium outer   x lj mk", "r:x lj mk"},
      {"q4 medium on sym  x ij ms", "r:x ij ms"},
      {"q5 big inner      x ij bk", "r:x ij bk"},
      {"   the same rows  ej[`k;x;0!bk]", "r:ej[`k;x;0!bk]"},
      {"   big outer      x lj bk", "r:x lj bk"},
      {"h1 3 shared outer jx lj md", "r:jx lj md"},
      {"h2 3 shared inner jx ij md", "r:jx ij md"},
  };
  const char* only = getenv("JOIN_ONLY");
  int cores = par_cpu_count();
  printf("joins of x (%ld rows); median ms of %d runs; all threads = %d\n", n, REPS, cores);
  printf("%-40s %12s %12s %12s\n", "", "first run", "all threads", "1 thread");
  for (const Q& q : qs) {
    if (only && !strstr(only, std::string(q.what, 2).c_str())) continue;
    double m[2], first = 0;
    for (int th = 0; th < 2; th++) {
      setenv("KORVI_THREADS", th ? "1" : std::to_string(cores).c_str(), 1);
      double f = best([&] { run(q.src); }, 1);
      if (!th) first = f;
      m[th] = med_of([&] { run(q.src); }, REPS);
    }
    printf("%-40s %12.1f %12.1f %12.1f\n", q.what, first, m[0], m[1]);
    fflush(stdout);
  }
  unsetenv("KORVI_THREADS");
  run("r:0");
  return 0;
}
