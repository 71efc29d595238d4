// qwords.cpp: the library's aggregate, sort and join words beside the primitives and builtins
// they call, in one run at all threads: sum, avg, min and max of 10M floats against the plain
// folds; xasc of 10M rows on two columns against the xs permutation and the gather; lj of 1M
// rows on 1,000 keys against find and the gather; aj and wj of 1M trades on 10M quotes against
// the run, key-run and join builtins called directly. Medians of 7 runs, the two taken in turn;
// every pair is checked to give the same values first.
#include <stdio.h>
#include <stdlib.h>
#include <algorithm>
#include <string>
#include <vector>
#include "bench/timing.h"
#include "include/korvi.h"
#include "bench/abi_run.h"

static const int REPS = 7;

static void run(const char* src) { abi_run(src, false); }

static bool holds(const char* src) { return abi_holds(src, false); }

// the word's statement and the direct one, timed in turn; check: a test that both agree
static void pair(const char* what, const char* word, const char* direct, const char* check) {
  run(word);
  run(direct);
  if (!holds(check)) {
    fprintf(stderr, "%s: the word and the builtins differ\n", what);
    exit(1);
  }
  double w, d;
  med_pair([&] { run(word); }, [&] { run(direct); }, REPS, &w, &d);
  printf("%-40s word %9.2f ms   direct %9.2f ms   %+6.1f%%\n", what, w, d, 100.0 * (w - d) / d);
}

int main() {
  abi_boot();

  run("n:10000000;fv:n?100.0");
  pair("sum of 10M floats", "a:sum fv", "b:+/fv", "a=b");
  pair("avg of 10M floats", "a:avg fv", "b:(+/fv)%#fv", "a=b");
  pair("min of 10M floats", "a:min fv", "b:&/fv", "a=b");
  pair("max of 10M floats", "a:max fv", "b:|/fv", "a=b");

  run("st:([]k:n?1000;j:n?50;v:fv)");
  pair("`k`j xasc t (10M rows)", "a:`k`j xasc st", "b:st@`xs((st`k;st`j);0)", "(a`v)~b`v");

  // quotes in runs of one symbol with rising times; trades at random times
  run("ns:1000;qs:`$\"s\",/:$!ns;qu:([]sym:qs@_(!n)%10000;time:n#!10000;bid:n?100.0)");
  run("nt:1000000;tr:([]sym:nt?qs;time:nt?10000;sz:nt?100)");
  run("kt:([sym:qs]lot:!ns)");
  pair("tr lj kt (1M rows, 1,000 keys)", "a:tr lj kt", "b:((.kt)`lot)((!kt)`sym)?tr`sym",
       "(a`lot)~b");
  run("q1:qu`sym;q2:qu`time;t1:tr`sym;t2:tr`time");
  pair("aj[`sym`time;tr;qu] (1M on 10M)", "a:aj[`sym`time;tr;qu]",
       "g:`wjb(,q1;,t1);b:(qu`bid)`aj(q2;t2;g 0;g 1)", "(a`bid)~b");
  run("w:(-100+t2;t2)");
  pair("wj sum and max (1M windows on 10M)", "a:wj[w;`sym`time;tr;(qu;(sum;`bid);(max;`time))]",
       "g:`wjb(,q1;,t1);b:`wj(q2;(qu`bid;q2);4 3;w 0;w 1;g 0;g 1;1)",
       "(a[`bid`time])~b");
  korvi_shutdown();
  return 0;
}
