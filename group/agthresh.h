// agthresh.h: the sizes at which the grouped-aggregation engines take over from one another and
// split their rows across threads. The engines read them from ag_th, one load each per call.
// `agth 1 lowers them all together (a test setting), so that tables of a few dozen rows take
// the engines of many rows, their blocks and the merges between threads; `agth 0 restores them.
#pragma once
#include <stdint.h>
#include "runtime/k.h"
#include "runtime/par.h"

struct AgThresh {
  uint64_t rows;   // the fewest rows of the parallel and one-pass engines (gagg's parallel
                   // paths, gmany, gradix, the chunked float sums)
  uint64_t span;   // the fewest keys in gradix's span; four times it, the span that sends one
                   // thread's call past the serial tables
  uint64_t hpart;  // the fewest rows of the partitioned hash tables
  uint64_t block;  // the serial path's block engine: its rows a block, and the fewest it takes
  uint64_t split;  // the fewest rows of each thread's share
  uint64_t cost;   // 1: the engines weigh their tables against the rows (fewer threads, or
                   // another engine, where tables outnumber rows); 0: they do not
  uint64_t pblock; // pagg: its rows a block, a block's fewest rows a group, and the most groups
  uint64_t pgroup; // whose counts and sums go through four copies of the accumulators
  uint64_t pfour;
  uint64_t wrows;  // wj: the fewest rows split across threads, its rows a block
  uint64_t wblock;
  uint32_t wslide, wslide_ext;  // wj: the shortest windows moved along rather than taken afresh
                                // (sums; minima and maxima)
  uint64_t drows;  // gdc: the fewest rows cut into partitions on the pool, and the rows a
  uint64_t dpart;  // partition is cut to
};
extern AgThresh ag_th;

// Threads a grouped engine gives n rows: one below ag_th.split, else the pool's count.
static inline int32_t ag_threads(uint64_t n) { return n < ag_th.split ? 1 : par_threads_env(); }
// The thresholds' defaults (low 0) or the lowered test setting (low 1).
void ag_thresh_set(bool low);
// The builtin `agth`: 0 or 1 sets them as ag_thresh_set does, (::) leaves them; the value is the
// thresholds in force, a dict of their names.
K agthT(K x);
