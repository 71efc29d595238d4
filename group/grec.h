// grec.h: the group records of the one-pass engines of several aggregates (gmany, gradix): one
// record per group, a header (u32 rows, u32 first row) and each aggregate's accumulator (AgKd in
// agstep.h) at its offset; the columns' kinds, units and offsets, and the start, merge and
// finish of a record, each by one dispatch over the kinds.
#pragma once
#include "group/gagg.h"
#include "group/gunit.h"

enum : int { GR_COLS = 16 };

// The layout of the records of k aggregates: each column's kind, what the kind reads of it, its
// values (for the weighted ones, vals the values and wts the weights, with the types of both),
// its accumulator's offset in the record, and the record's bytes (whole words).
struct AgRecs {
  int32_t k;
  AgKind kind[GR_COLS];
  AgCol col[GR_COLS];
  const void* vals[GR_COLS];
  const void* wts[GR_COLS];
  int32_t wt[GR_COLS], vt[GR_COLS];
  uint64_t off[GR_COLS];
  uint64_t rec;
};

// The kinds of aggregates aggs (k of them) of engine e over vals, n rows each (weighted ones
// over (weights; values)): false to decline (a type or step the engine does not take).
bool grec_kinds(AgRecs* R, int e, const int* aggs, int k, const K* vals, uint64_t n);
// The units of the float sums, on T jobs, and the averages of columns without a null taken by
// the header's rows: false to decline (a column whose sums would not round once).
bool grec_units(AgRecs* R, const K* vals, uint64_t n, int32_t T);
// The offsets of the accumulators after the header, and the record's bytes (R->rec).
void grec_layout(AgRecs* R);
// Whether every aggregate is exact in any order and none an exact float sum, whose bits must
// come from one path at every thread count.
bool grec_plain(const AgRecs* R);
// The bytes of column q's input in an entry of the partitioned engine (its value, or its pair's
// product and for the ratio its weight; 0 for the kinds that read no value).
uint32_t grec_entry(const AgRecs* R, int q);
// First and last: the aggregates of the kinds that give rows (int vectors in a) made the values
// at those rows; false when indexing fails (each such column then an empty int vector, a still
// whole to release).
bool grec_rowvals(const AgRecs* R, const K* vals, K a);
// The type of column q's result vector (int rows for first and last, made values after).
int grec_res(const AgRecs* R, int q);

// The accumulators of ns records at rec (stride st) started: cleared, then each kind's start.
template <AgKind K> static inline void grec_start1(const AgRecs* R, int q, uint8_t* rec, uint64_t ns, uint64_t st) {
  for (uint64_t s = 0; s < ns; s++) AgKd<K>::start(rec + s * st + R->off[q], R->col[q]);
}
static inline void grec_start(const AgRecs* R, uint8_t* rec, uint64_t ns, uint64_t st) {
  memset(rec, 0, ns * st);
  for (int q = 0; q < R->k; q++) switch (R->kind[q]) {
#define X_(k, stp, by, fs, doc) case MK_##k: if (AgKd<MK_##k>::starts) grec_start1<MK_##k>(R, q, rec, ns, st); break;
      KORVI_KINDS(X_)
#undef X_
      case MK_NONE: break;
    }
}
// Record o (of later rows) merged into record d: the header's rows added, its first row kept
// where d has none, and each accumulator by its kind.
static inline void grec_merge(const AgRecs* R, uint8_t* d, const uint8_t* o) {
  const uint32_t* oh = (const uint32_t*)o;
  uint32_t* dh = (uint32_t*)d;
  if (!dh[0]) dh[1] = oh[1];
  dh[0] += oh[0];
  for (int q = 0; q < R->k; q++) switch (R->kind[q]) {
#define X_(k, stp, by, fs, doc) case MK_##k: AgKd<MK_##k>::merge(d + R->off[q], o + R->off[q]); break;
      KORVI_KINDS(X_)
#undef X_
      case MK_NONE: break;
    }
}
// Record d's results, of the group whose first row is row, into item g of each column's out.
static inline void grec_fin(const AgRecs* R, const uint8_t* d, void* const* out, uint64_t g, uint32_t row) {
  for (int q = 0; q < R->k; q++) switch (R->kind[q]) {
#define X_(k, stp, by, fs, doc) case MK_##k: AgKd<MK_##k>::fin(d, d + R->off[q], R->col[q], out[q], g, row); break;
      KORVI_KINDS(X_)
#undef X_
      case MK_NONE: break;
    }
}
