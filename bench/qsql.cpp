// qsql.cpp: the query layer beside the builtins it calls, in one run at all threads: select sum v
// by k from t over 10 million rows and 1,000 groups against the gagg call on the same columns,
// a select of three aggregates beside a lambda against the two selects of its parts (the
// lambda goes the general way alone, over the same groups), and an as-of join of 1 million trades on 10 million quotes through the layer (the library's
// aj) against the key-run and as-of builtins called directly. Medians of 7 runs; the results
// are checked equal.
#include <stdio.h>
#include <stdlib.h>
#include <algorithm>
#include <string>
#include <vector>
#include "timing.h"
#include "include/korvi.h"
#include "bench/abi_run.h"

static const int REPS = 7;

// every text goes through korvi_eval_qsql: queries are rewritten, the rest runs as it is
static void run(const char* src) { abi_run(src, true); }

static void med(const char* a, const char* b, double* ma, double* mb) {
  med_pair([&] { run(a); }, [&] { run(b); }, REPS, ma, mb);
}

static bool holds(const char* src) { return abi_holds(src, false); }

static void row(const char* what, double layer, double direct, const char* a = "layer",
                const char* b = "builtin") {
  printf("%-44s %-5s %9.2f ms   %-7s %9.2f ms   %+6.1f%%\n", what, a, layer, b, direct,
         100.0 * (layer - direct) / direct);
}

// a and b run once, then the check on their results, then their medians timed in turn; false
// when the check fails
static bool timed(const char* a, const char* b, const char* check, double* ma, double* mb) {
  run(a);
  run(b);
  if (!holds(check)) return false;
  med(a, b, ma, mb);
  return true;
}

int main() {
  abi_boot();
  // 10M rows, 1,000 int keys, float values
  run("n:10000000;t:([]k:n?1000;v:n?100.0)");
  run("r:select s:sum v by k from t");
  run("kc:t`k;vc:t`v;g:`gagg(`sum;kc;vc)");
  if (!holds("((. r)`s)~(g 1)@<g 0")) { fprintf(stderr, "select by and gagg differ\n"); return 1; }
  double l1, d1;
  med("r:select s:sum v by k from t", "g:`gagg(`sum;kc;vc)", &l1, &d1);
  row("select sum v by k from t (10M rows, 1,000 k)", l1, d1);

  // the fast aggregates and the lambda in one select, against the two selects of its parts
  run("t:([]k:4000000?1000;v:4000000?100;w:4000000?1.0)");
  const char* mix = "r:select s:sum v, a:avg w, c:count v, m:{x 1} w by k from t";
  const char* parts = "p1:select s:sum v, a:avg w, c:count v by k from t;p2:select m:{x 1} w by k from t";
  double l3, d3;
  if (!timed(mix, parts, "r~(!p1)!+(+. p1),+. p2", &l3, &d3)) {
    fprintf(stderr, "the select and its parts differ\n");
    return 1;
  }
  row("sum, avg, count and {x 1} by k (4M, 1,000 k)", l3, d3, "whole", "parts");

  // quotes in runs of one symbol, ascending times within each; trades at random times
  run("m:10000000;ns:1000;qs:`$\"s\",/:$!ns;qu:([]sym:qs@_(!m)%10000;time:m#!10000;bid:m?100.0)");
  run("nt:1000000;tr:([]sym:nt?qs;time:nt?10000;sz:nt?100)");
  run("qa:{[qs;qt;s;t]b:`wjb(,qs;,s);`aj(qt;t;b 0;b 1)}");
  run("q1:qu`sym;q2:qu`time;t1:tr`sym;t2:tr`time");
  // the direct side also gathers the joined column, as the result table needs it
  const char* direct = "j:qa[q1;q2;t1;t2];jb:(qu`bid)j";
  const char* layer = "a:aj[`sym`time;tr;qu]";
  double l2, d2;
  if (!timed(layer, direct, "(a`bid)~(qu`bid)j", &l2, &d2)) {
    fprintf(stderr, "aj and the builtins differ\n");
    return 1;
  }
  row("aj[`sym`time;tr;qu] (1M on 10M)", l2, d2);
  korvi_shutdown();
  return 0;
}
