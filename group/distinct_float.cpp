// distinct_float.cpp: distinct of float vectors whose items are all integral: a presence table
// over a small range, else a hash of the truncated values; the items' own bits are kept, so of
// 0.0 and -0.0 the first seen is returned.
#include "group/group.h"
#include <math.h>
#include <stdlib.h>

static const uint64_t PHI = 0x9E3779B97F4A7C15ull;
static const double P52 = 4503599627370496.0, P53 = 9007199254740992.0;

int unqrangeF(K x, int64_t* mn, int64_t* range) {
  uint32_t n = nn(x);
  if (n < 2) return 0;
  const double* s = pF(x);
  int64_t a = INT64_MAX, b = INT64_MIN;
  for (uint32_t i = 0; i < n; i++) {
    double v = s[i], m = fabs(v);
    if (!(m <= P53)) return 0;  // NaN, infinities and magnitudes past 2^53
    if (m < P52 && (P52 + m) - P52 != m) return 0;
    int64_t t = (int64_t)v;
    a = t < a ? t : a; b = t > b ? t : b;
  }
  *mn = a; *range = b - a + 1;
  return 1;
}

K unqLUTF(K x, int64_t mn, int64_t range) {
  uint32_t n = nn(x);
  uint8_t* p = (uint8_t*)calloc((size_t)range, 1);
  K r = p ? an(n, T_FLOAT) : 0;
  if (!r) { free(p); err_clear(); return 0; }
  const double* s = pF(x);
  double* d = pF(r);
  uint32_t m = 0;
  for (uint32_t i = 0; i < n; i++) {
    uint64_t o = (uint64_t)((int64_t)s[i] - mn);
    if (!p[o]) { p[o] = 1; memcpy(d + m++, s + i, 8); if (m == range) break; }
  }
  free(p);
  return aa(m, r);
}

K unqHASHF(K x) {
  uint32_t n = nn(x);
  uint64_t size = 1024, cnt = 0; int bits = 10;
  uint64_t* h = (uint64_t*)calloc(size, 8);
  K r = h ? an(n, T_FLOAT) : 0;
  if (!r) { free(h); err_clear(); return 0; }
  const double* s = pF(x);
  double* d = pF(r);
  uint32_t m = 0;
  bool neg1 = false;
  for (uint32_t i = 0; i < n; i++) {
    int64_t v = (int64_t)s[i];
    if (v == -1) { if (!neg1) neg1 = true, memcpy(d + m++, s + i, 8); continue; }
    if (2 * cnt >= size) {
      uint64_t* g = (uint64_t*)calloc(size * 2, 8);
      if (!g) { free(h); m0(r); return 0; }
      for (uint64_t j = 0; j < size; j++) {
        if (!h[j]) continue;
        uint64_t q = (h[j] * PHI) >> (64 - (bits + 1));
        while (g[q]) q = (q + 1) & (2 * size - 1);
        g[q] = h[j];
      }
      free(h); h = g; size *= 2; bits++;
    }
    uint64_t k = (uint64_t)v + 1, q = (k * PHI) >> (64 - bits);
    while (h[q] && h[q] != k) q = (q + 1) & (size - 1);
    if (!h[q]) { h[q] = k; cnt++; memcpy(d + m++, s + i, 8); }
  }
  free(h);
  return aa(m, r);
}

K unqF(K x) {
  int64_t mn, range;
  if (!unqrangeF(x, &mn, &range)) return 0;
  return range <= 65536 ? unqLUTF(x, mn, range) : unqHASHF(x);
}
