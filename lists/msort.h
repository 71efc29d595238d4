// msort.h: the stable merge sort of positions by a comparison, shared by the grade of general
// lists and the tie-break of symbol ranks: runs of up to 16 by binary insertion, longer runs
// by halves merged through a scratch array, the left item taken unless it compares above.
#pragma once
#include <stdint.h>
#include <string.h>

// cmp(a, b) < 0, 0, > 0 as position a's item is below, equal to, above b's
template <class PT, class C> static void msins(PT* p, uint64_t n, C& cmp) {
  for (uint64_t i = 1; i < n; i++) {
    PT v = p[i];
    uint64_t lo = 0, hi = i;  // place v after every earlier item not above it
    while (lo < hi) {
      uint64_t m = (lo + hi) >> 1;
      if (cmp(p[m], v) <= 0) lo = m + 1;
      else hi = m;
    }
    memmove(p + lo + 1, p + lo, (i - lo) * sizeof(PT));
    p[lo] = v;
  }
}

// sorts p[0..n-1] in place; tmp has room for n positions
template <class PT, class C> static void cms(PT* p, PT* tmp, uint64_t n, C& cmp) {
  if (n <= 16) { msins(p, n, cmp); return; }
  uint64_t h = n >> 1;
  cms(p, tmp, h, cmp);
  cms(p + h, tmp, n - h, cmp);
  if (cmp(p[h - 1], p[h]) <= 0) return;  // already in order across the halves
  memcpy(tmp, p, h * sizeof(PT));
  uint64_t i = 0, j = h, k = 0;
  while (i < h && j < n) p[k++] = cmp(tmp[i], p[j]) <= 0 ? tmp[i++] : p[j++];
  while (i < h) p[k++] = tmp[i++];
}
