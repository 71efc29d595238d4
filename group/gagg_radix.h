// gagg_radix.h: several aggregates by one key column of very many distinct values, the rows
// partitioned by key on the pool (gagg_radix.cpp).
#pragma once
#include "group/gagg.h"

// set to 1 to leave such keys to the other paths (tests compare both)
extern uint8_t gagg_radix_off;
// the engine takes keys from ag_th.span of them (agthresh.h): integers' span, or the names
// between a sample's symbols in the pool (and then their slots' span)
// The aggregates the table gives the engine (aggs, k of them: "sum", "count", "avg", "min",
// "max", "first", "last", "wsum", "wavg", the weighted ones over (weights; values)) of the
// value columns vals by integer keys of a dense span of ag_th.span or more, or by
// symbols of as many names (by their slots in the pool): (keys; k aggregate vectors; first rows), groups in order of first
// selected row, the same at every thread count; or 0 when it declines (nothing consumed)
K gagg_radix(const int* aggs, int k, K keys, const K* vals, const uint8_t* mask);
// whether a sample of keys shows enough distinct values for the engine to try them
bool gagg_radix_may(K keys);
