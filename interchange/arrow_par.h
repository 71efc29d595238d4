// arrow_par.h: the chunked parallel loops of the Arrow export and import: a range of items
// split over the worker pool, and the raw-memory kernels both directions share (block copy,
// the validity bitmap of a long vector, bit reads).
#pragma once
#include <stdint.h>
#include <string.h>
#include "runtime/k.h"
#include "runtime/par.h"

// Items [0, n) in at most 64 chunks whose starts are multiples of `align` (a power of two);
// a loop of fewer than 32,768 items runs as one chunk on the caller.
struct ArrowChunks {
  uint64_t n, per;
  int32_t m;
  uint64_t lo(int32_t i) const { uint64_t a = (uint64_t)i * per; return a < n ? a : n; }
  uint64_t hi(int32_t i) const { uint64_t b = (uint64_t)(i + 1) * per; return b < n ? b : n; }
};
static inline ArrowChunks arrow_chunks(uint64_t n, uint64_t align) {
  int32_t m = par_thread_count(n);
  uint64_t per = m > 1 ? ((n + (uint64_t)m - 1) / (uint64_t)m + align - 1) & ~(align - 1) : n;
  if (!per) per = 1;
  return ArrowChunks{n, per, m};
}

// f(lo, hi, chunk) once per chunk, on the pool; f works on raw memory only (no allocation,
// no reference counts, no interning, no errors: failures go into the chunk's own slot)
template <class F> static inline void arrow_par(const ArrowChunks& c, F&& f) {
  if (c.m <= 1) { f((uint64_t)0, c.n, 0); return; }
  struct Ctx { const ArrowChunks* c; F* f; } ctx{&c, &f};
  par_run(c.m, [](void* p, int32_t i) {
    Ctx* x = (Ctx*)p;
    uint64_t a = x->c->lo(i), b = x->c->hi(i);
    if (a < b) (*x->f)(a, b, i);
  }, &ctx);
}

static inline bool arrow_bit(const uint8_t* v, uint64_t i) { return (v[i >> 3] >> (i & 7)) & 1; }

// bytes copied in chunks over the pool (fresh pages are then faulted in on every core)
void arrow_copy(void* to, const void* from, uint64_t bytes);
// bit j of v set where p[j] is not 0N (v holds (n + 7) / 8 bytes); the count of 0N
uint64_t arrow_validity(uint8_t* v, const int64_t* p, uint64_t n);
// the count of 0 bits among bits [at, at + n) of v
uint64_t arrow_zero_bits(const uint8_t* v, uint64_t at, uint64_t n);
