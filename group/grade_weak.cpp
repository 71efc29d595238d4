// grade_weak.cpp: stand-ins for the grade engines until the grading code provides them.
#include "runtime/k.h"
#include <stdlib.h>
// Weak definitions that yield to strong ones at link time: the first three just return 0, while
// konorm's byte count can serve as kordx8's pass count d.
__attribute__((weak)) K kGr(K, K, int) { return 0; }
__attribute__((weak)) K cntgrd(K) { return 0; }
__attribute__((weak)) K rdxg(K) { return 0; }
__attribute__((weak)) int konorm(uint64_t* k, uint64_t n, int d) {
  if (n < 2) return 0;
  uint64_t mn = k[0], mx = k[0];
  for (uint64_t i = 1; i < n; i++) { mn = k[i] < mn ? k[i] : mn; mx = k[i] > mx ? k[i] : mx; }
  if (mn == mx) return 0;
  for (uint64_t i = 0; i < n; i++) k[i] -= mn;
  int b = 0;
  // A spread of 300 needs two bytes, so b ends at 2.
  for (uint64_t s = mx - mn; s; s >>= 8) b++;
  return b;
}
__attribute__((weak)) int32_t* kordx8(uint64_t* k, int32_t* p, uint64_t* k2, int32_t* p2, uint64_t n, int d) {
  for (int b = 0; b < d; b++) {
    uint64_t c[257] = {0};
    for (uint64_t i = 0; i < n; i++) c[((k[i] >> (8 * b)) & 255) + 1]++;
    for (int j = 0; j < 256; j++) c[j + 1] += c[j];
    // Equal bytes keep their order, so each pass preserves the order of the lower bytes.
    for (uint64_t i = 0; i < n; i++) { uint64_t o = c[(k[i] >> (8 * b)) & 255]++; k2[o] = k[i]; p2[o] = p[i]; }
    uint64_t* tk = k; k = k2; k2 = tk; int32_t* tq = p; p = p2; p2 = tq;
  }
  // After an odd d this is the caller's p2, otherwise p.
  return p;
}
