// fzpar.h: the parallel driver of the idiom kernels whose results do not depend on the order of
// the work (integer sums and counts, elementwise results): [0, n) cut into one contiguous chunk
// per thread, chunk edges on multiples of 64 items, each chunk's answer kept in its own slot.
#pragma once
#include <stdint.h>
#include "runtime/par.h"

enum : int { FZ_CHUNKS = 64 };

template <class F> struct FzChunks {
  F* f;
  uint64_t n;
  int32_t T;
};
template <class F> static void fz_chunk_job(void* c, int32_t i) {
  FzChunks<F>* j = (FzChunks<F>*)c;
  uint64_t g = (j->n + 63) / 64, s = 64 * (g * (uint64_t)i / (uint64_t)j->T),
           e = 64 * (g * (uint64_t)(i + 1) / (uint64_t)j->T);
  if (e > j->n) e = j->n;
  if (s > e) s = e;
  (*j->f)(i, s, e);
}
// Calls f(i, start, end) for the chunks of [0, n), i below the returned chunk count (at most
// FZ_CHUNKS; a chunk may be empty). A short n runs as one chunk on this thread.
template <class F> static int32_t fz_chunks(uint64_t n, F f) {
  int32_t T = par_thread_count(n);
  if (T > FZ_CHUNKS) T = FZ_CHUNKS;
  if (T <= 1) {
    f(0, (uint64_t)0, n);
    return 1;
  }
  FzChunks<F> j = {&f, n, T};
  par_run(T, fz_chunk_job<F>, &j);
  return T;
}
template <class F> static void fz_each_job(void* c, int32_t i) { (*(F*)c)(i); }
// Calls f(i) for every i below T (at most FZ_CHUNKS) on the pool: a second pass over chunks
// whose bounds an earlier fz_chunks recorded.
template <class F> static void fz_each(int32_t T, F f) {
  if (T <= 1) return f(0);
  par_run(T, fz_each_job<F>, &f);
}
// The wrapping sum of f(start, end) over the chunks of [0, n), and the OR of their flags
// (f writes its chunk's flag through the pointer it is given).
template <class F> static uint64_t fz_par_sum(uint64_t n, F f, uint32_t* flags = nullptr) {
  uint64_t part[FZ_CHUNKS] = {0};
  uint32_t fl[FZ_CHUNKS] = {0};
  int32_t T = fz_chunks(n, [&](int32_t i, uint64_t s, uint64_t e) { part[i] = f(s, e, &fl[i]); });
  uint64_t r = 0;
  uint32_t o = 0;
  for (int32_t i = 0; i < T; i++) r += part[i], o |= fl[i];
  if (flags) *flags = o;
  return r;
}
