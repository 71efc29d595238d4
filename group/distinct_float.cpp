// distinct_float.cpp: distinct of float vectors whose items are all integral: a presence table
// over a small range, else a hash of the truncated values; the items' own bits are kept, so of
// 0.0 and -0.0 the first seen is returned.
#include "group/group.h"
#include <math.h>
#include <stdlib.h>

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
  KeySet ks;
  bool ok = keyset_init(&ks);
  K r = ok ? an(n, T_FLOAT) : 0;
  if (!r) { keyset_free(&ks); err_clear(); return 0; }
  const double* s = pF(x);
  double* d = pF(r);
  uint32_t m = 0;
  bool neg1 = false;
  for (uint32_t i = 0; i < n; i++) {
    int64_t v = (int64_t)s[i];
    if (v == -1) { if (!neg1) neg1 = true, memcpy(d + m++, s + i, 8); continue; }
    int e = keyset_add(&ks, v);
    if (e < 0) { keyset_free(&ks); m0(r); return 0; }
    if (e) memcpy(d + m++, s + i, 8);
  }
  keyset_free(&ks);
  return aa(m, r);
}

K unqF(K x) {
  int64_t mn, range;
  if (!unqrangeF(x, &mn, &range)) return 0;
  return range <= 65536 ? unqLUTF(x, mn, range) : unqHASHF(x);
}
