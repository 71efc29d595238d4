// agthresh.cpp: the grouped engines' thresholds, their lowered test setting and `agth.
#include "group/agthresh.h"

// The defaults. The lowered setting takes tables of a few dozen rows through every engine: a
// one-pass engine from 8 rows, gradix from a span of 16 keys, the block engine in blocks of 7
// rows, a thread from 4 rows, pagg in blocks of 8 rows (four copies of its sums up to 3
// groups), wj in blocks of 5 rows across threads from 8 and moving windows of 2 rows along,
// gdc's partitions from 8 rows, of 4 rows each.
static const AgThresh ag_def = {65536, 262144, 262144, 4096, 32768, 1, 65536, 64, 4096, 131072, 4096, 48, 384, 65536, 8192};
static const AgThresh ag_low = {8, 16, 8, 7, 4, 0, 8, 1, 3, 8, 5, 2, 2, 8, 4};
AgThresh ag_th = ag_def;

void ag_thresh_set(bool low) { ag_th = low ? ag_low : ag_def; }

K agthT(K x) {
  if (x != NIL) {
    int64_t v = x == ai(0) ? 0 : x == ai(1) ? 1 : (!isimm(x) && tp(x) == T_JA) ? bxj(x) : -1;
    if (v != 0 && v != 1) return et(x);
    ag_thresh_set(v == 1);
  }
  m0(x);
  static const char* const nm[] = {"rows", "span", "hpart", "block", "split", "cost", "pblock", "pgroup", "pfour",
                                   "wrows", "wblock", "wslide", "wslidex", "drows", "dpart"};
  enum { N = sizeof nm / sizeof *nm };
  const uint64_t v[N] = {ag_th.rows, ag_th.span, ag_th.hpart, ag_th.block, ag_th.split, ag_th.cost,
                         ag_th.pblock, ag_th.pgroup, ag_th.pfour, ag_th.wrows, ag_th.wblock, ag_th.wslide,
                         ag_th.wslide_ext, ag_th.drows, ag_th.dpart};
  K k = an(N, T_SYM), d = an(N, T_LONG);
  for (int i = 0; i < N; i++) pI(k)[i] = us(nm[i]), pJ(d)[i] = (int64_t)v[i];
  return mkDict(k, d);
}
