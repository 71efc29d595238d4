// fma.cpp: the fast path of v+k*x and v-k*x (fmaC codes 0 and 1) for float vectors v, x and a
// numeric atom k: one pass, the product rounded before the add (built without contraction),
// written into an operand that only the caller holds. Declines (0, no error) otherwise.
#include "fusion/idiom.h"
#pragma GCC optimize("fp-contract=off")

// k as a double; false for non-numeric atoms and for the integer values that may be a null
// (the ordinary * turns a null into NaN: those go the ordinary way)
static bool kdouble(K k, double* d) {
  int t = tp(k);
  if (t == T_FA) { *d = isimm(k) ? 0 : bxf(k); return !isimm(k); }
  int64_t v;
  if (!fz_intatom(k, &v) || v == INT32_MIN || v == INT64_MIN) return false;
  *d = (double)v;
  return true;
}

static bool fvec(K x) { return !isimm(x) && tp(x) == T_FLOAT; }

K fz_fma(int c, K v, K k, K x) {
  double a;
  if (!isimm(k) && tp(k) == T_FLOAT && (isimm(x) || tp(x) != T_FLOAT)) { K t = k; k = x; x = t; }  // v+x*k
  if (fz_fast_off || !fvec(v) || !fvec(x) || nn(v) != nn(x) || !kdouble(k, &a)) return 0;
  uint32_t n = nn(v);
  // a NaN result carries the payload of one of its NaN operands, and which one the ordinary
  // kernels pass on is their compiler's choice: any non-finite operand goes the ordinary way
  // (finite operands give no NaN: an overflowing product plus a finite item stays infinite)
  if (!__builtin_isfinite(a)) return 0;
  for (uint32_t i = 0; i < n; i++)
    if (!__builtin_isfinite(pF(v)[i]) || !__builtin_isfinite(pF(x)[i])) return 0;
  K d = rcnt(x) == 1 ? x : rcnt(v) == 1 ? v : 0;
  K r = d ? d : an(n, T_FLOAT);
  if (!r) return err_clear(), (K)0;
  const double *pv = pF(v), *px = pF(x);
  double* pr = pF(r);
  if (c == 0)
    for (uint32_t i = 0; i < n; i++) { double p = a * px[i]; pr[i] = pv[i] + p; }
  else
    for (uint32_t i = 0; i < n; i++) { double p = a * px[i]; pr[i] = pv[i] - p; }
  HD(r)->attr = 0;
  return d ? mR(d) : r;
}
