// hpart.h: distinct, group and grouped aggregation of integer keys with many distinct values
// over a wide span, through partitioned hash tables on the pool (hpart.cpp). Each entry borrows
// its inputs and answers 0 (or -1) without error text when memory runs out, so that the caller
// takes its serial path; results are those of the serial paths for every thread count.
#pragma once
#include "group/gagg.h"

// set to 1 to turn the partitioned paths off (tests compare both ways)
extern uint8_t grp_hpart_off;
// grouped aggregation takes them from ag_th.hpart rows (agthresh.h)

// distinct of a 16-, 32- or 64-bit vector in order of first occurrence
K unqH(K x, int32_t T);
// group dict of a 16-, 32- or 64-bit vector; position vectors long when the count passes wide_above
K grpH(K x, int32_t T, uint64_t wide_above);
// a code per row of 64-bit keys, groups numbered in order of first row, and each group's
// first row (*first): 0, or 1 when memory runs out
int codesH(const int64_t* keys, uint64_t n, int32_t T, int32_t* codes, K* first);
// grouped aggregation into G (allocated here, owned by the caller on success): 0, or -1 to
// decline. Keys of least mn and span d (max - min) below twice the rows (dense codes, say) are
// partitioned by range and numbered by a table instead of hashed. Float sums and averages are
// the library's exact sums of each group's non-null values (facc; iacc counts them)
int gagg_hash(int agg, const void* keys, int kw, const void* vals, int vw, int ff, const uint8_t* mask,
              uint64_t n, int32_t T, int64_t mn, uint64_t d, AggGroups* G);
