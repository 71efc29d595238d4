// arrow_par.cpp: the raw-memory kernels of the Arrow export and import, run in chunks over
// the worker pool: block copy, the validity bitmap of long vectors with its count of 0N, and
// the count of null bits in a validity bitmap.
#include "interchange/arrow_par.h"
#include "arith/simd.h"

void arrow_copy(void* to, const void* from, uint64_t bytes) {
  if (!bytes) return;
  // chunks of whole cache lines; one thread below about 1 MB
  ArrowChunks c = arrow_chunks(bytes >> 5, 64);
  c.n = bytes, c.per = c.m > 1 ? ((bytes + (uint64_t)c.m - 1) / (uint64_t)c.m + 63) & ~(uint64_t)63 : bytes;
  arrow_par(c, [&](uint64_t a, uint64_t b, int32_t) { memcpy((char*)to + a, (const char*)from + a, b - a); });
}

uint64_t arrow_validity(uint8_t* v, const int64_t* p, uint64_t n) {
  // chunks start on whole bytes of the bitmap, so no two chunks write one byte
  ArrowChunks c = arrow_chunks(n, 64);
  uint64_t part[64] = {0};
  arrow_par(c, [&](uint64_t a, uint64_t b, int32_t i) {
    uint8_t* w = v;  // locals: a byte store could otherwise change what the lambda refers to
    const int64_t* q = p;
    uint64_t j = a, ones = 0;
    const v2i64 nj = splat_i64(NJ);
    const v2i64 b0 = {1, 2}, b1 = {4, 8}, b2 = {16, 32}, b3 = {64, 128};
    for (; j + 8 <= b; j += 8) {  // the lanes equal to 0N, each masked to its bit of the byte
      v2i64 r = ((v2i64)(ld_i64(q + j) == nj) & b0) | ((v2i64)(ld_i64(q + j + 2) == nj) & b1) |
                ((v2i64)(ld_i64(q + j + 4) == nj) & b2) | ((v2i64)(ld_i64(q + j + 6) == nj) & b3);
      uint32_t m = ~(uint32_t)(r[0] | r[1]) & 0xff;
      w[j >> 3] = (uint8_t)m;
      ones += (uint64_t)__builtin_popcount(m);
    }
    if (j < b) {
      uint32_t m = 0;
      for (int k = 0; j + k < b; k++) m |= (uint32_t)(q[j + k] != NJ) << k;
      w[j >> 3] = (uint8_t)m;
      ones += (uint64_t)__builtin_popcount(m);
    }
    part[i] = (b - a) - ones;
  });
  uint64_t t = 0;
  for (int32_t i = 0; i < c.m; i++) t += part[i];
  return t;
}

uint64_t arrow_zero_bits(const uint8_t* v, uint64_t at, uint64_t n) {
  uint64_t ones = 0, j = 0;
  for (; j < n && ((at + j) & 7); j++) ones += arrow_bit(v, at + j);
  const uint8_t* q = v + ((at + j) >> 3);
  for (; j + 64 <= n; j += 64, q += 8) {
    uint64_t w;
    memcpy(&w, q, 8);
    ones += (uint64_t)__builtin_popcountll(w);
  }
  for (; j < n; j++) ones += arrow_bit(v, at + j);
  return n - ones;
}
