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
    for (; j + 64 <= b; j += 64) {  // 64 items: the lanes equal to 0N, each masked to its bit
      v2i64 acc = {0, 0}, m = {1, 2};
      for (int k = 0; k < 64; k += 2, m <<= 2) acc |= (v2i64)(ld_i64(q + j + k) == nj) & m;
      uint64_t word = ~(uint64_t)(acc[0] | acc[1]);
      memcpy(w + (j >> 3), &word, 8);
      ones += (uint64_t)__builtin_popcountll(word);
    }
    for (; j + 8 <= b; j += 8) {
      uint32_t m = 0;
      for (int k = 0; k < 8; k++) m |= (uint32_t)(q[j + k] != NJ) << k;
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
