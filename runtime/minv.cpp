// minv.cpp: the builtin minv, the inverse of a square matrix given as a list of rows, by
// Gauss-Jordan elimination in place with partial pivoting by rows; a singular matrix gives
// rows of NaN.
#include "runtime/k.h"
#include "arith/cast.h"
#include "lists/lists.h"
#include <math.h>
#include <stdlib.h>

K minvT(K x);

// invert the n x n row-major matrix a in place (piv: n pivot rows); false when singular
bool minv_gj(double* a, int32_t* piv, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) {
    uint32_t p = i;
    double best = 0;
    for (uint32_t r = i; r < n; r++) {
      double v = fabs(a[(uint64_t)r * n + i]);
      if (v > best) best = v, p = r;  // NaN never compares above
    }
    if (!(best > 0)) return false;
    piv[i] = (int32_t)p;
    double* ri = a + (uint64_t)i * n;
    if (p != i) {
      double* rp = a + (uint64_t)p * n;
      for (uint32_t c = 0; c < n; c++) { double t = ri[c]; ri[c] = rp[c]; rp[c] = t; }
    }
    double h = ri[i];
    ri[i] = 1;
    double rh = 1 / h;
    for (uint32_t c = 0; c < n; c++) ri[c] *= rh;
    for (uint32_t v = 0; v < n; v++) {
      if (v == i) continue;
      double* rv = a + (uint64_t)v * n;
      double f = rv[i];
      if (f == 0) continue;
      rv[i] = 0;
      // a rounded product, then the subtraction (the build forbids fused multiply-add)
      for (uint32_t c = 0; c < n; c++) rv[c] -= f * ri[c];
    }
  }
  for (uint32_t i = n; i-- > 0;) {
    uint32_t p = (uint32_t)piv[i];
    if (p == i) continue;
    for (uint32_t r = 0; r < n; r++) {
      double* row = a + (uint64_t)r * n;
      double t = row[i];
      row[i] = row[p], row[p] = t;
    }
  }
  return true;
}

K minvT(K x) {
  if (tp(x) != T_LIST) return et(x);
  uint32_t n = nn(x);
  if (!n) return x;
  for (uint32_t i = 0; i < n; i++) {
    K r = pK(x)[i];
    int t = tp(r);
    if (isimm(r) || t < T_RANGE || t > T_FLOAT || _N64(r) != n) return el(x);
  }
  double* a = (double*)malloc(sizeof(double) * (uint64_t)n * n);
  int32_t* piv = (int32_t*)malloc(sizeof(int32_t) * (uint64_t)n);
  if (!a || !piv) { free(a); free(piv); return ez(x); }
  for (uint32_t i = 0; i < n; i++) {
    K f = ct(T_FLOAT, mR(pK(x)[i]));
    if (!f) { free(a); free(piv); m0(x); return 0; }
    memcpy(a + (uint64_t)i * n, pF(f), sizeof(double) * n);
    m0(f);
  }
  m0(x);
  bool ok = minv_gj(a, piv, n);
  K r = an(n, T_LIST);
  for (uint32_t i = 0; i < n; i++) {
    K row = an(n, T_FLOAT);
    if (ok) memcpy(pF(row), a + (uint64_t)i * n, sizeof(double) * n);
    else for (uint32_t c = 0; c < n; c++) pF(row)[c] = nanf64();
    pK(r)[i] = row;
  }
  free(a);
  free(piv);
  return r;
}
