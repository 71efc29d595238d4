// fma.cpp: the fast paths of v+k*x and v-k*x (fmaC codes 0 and 1) and of +/(v+k*x)@&m and
// +/(v-k*x)@&m (fmsC codes 0 and 1) for float vectors v, x and a numeric atom k: the product is
// rounded before the add (built without contraction). The multiply-add runs in chunks on the
// worker pool (each item's value stands alone) and is written into an operand that only the
// caller holds; the masked sum keeps masktree's one order. Each declines (0, no error) otherwise.
#include "fusion/idiom.h"
#include "fusion/fzpar.h"
#include "arith/simd.h"
#pragma GCC optimize("fp-contract=off")

// k as a double; false for non-numeric atoms. A long null converts to NaN as the ordinary *
// converts it; an int atom of -2^31 goes the ordinary way, whose reading of it decides.
static bool kdouble(K k, double* d) {
  if (tp(k) == T_FA) { *d = isimm(k) ? 0 : bxf(k); return !isimm(k); }
  int64_t v;
  if (!fz_intatom(k, &v) || v == INT32_MIN) return false;
  *d = v == NJ ? nanf64() : (double)v;
  return true;
}
static bool fvec(K x) { return !isimm(x) && tp(x) == T_FLOAT; }

// d = v + a*x (S 1) or v - a*x (S -1) over [0, n); returns 1 when some item has a NaN v and a
// NaN product: which of the two NaNs an add passes on is the compiler's choice (it may swap
// the operands), so there the ordinary kernels decide. Such an item has a NaN result, so the
// loop only notes NaN results and the items are looked at when one was seen. WRITE false only
// tests.
template <int S, bool WRITE> static uint32_t madd(const double* v, const double* x, double a, double* d, uint64_t n) {
  const v2f64 A = splat_f64(a);
  v2i64 nan = {0, 0};
  uint64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v2f64 p = A * ld_f64(x + i), q = A * ld_f64(x + i + 2);
    v2f64 u = ld_f64(v + i), w = ld_f64(v + i + 2);
    v2f64 r = S > 0 ? u + p : u - p, t = S > 0 ? w + q : w - q;
    nan |= (v2i64)(r != r) | (v2i64)(t != t);
    if (WRITE) vst(d + i, r), vst(d + i + 2, t);
  }
  bool seen = vany(nan);
  for (; i < n; i++) {
    double p = a * x[i], u = v[i], r = S > 0 ? u + p : u - p;
    seen |= r != r;
    if (WRITE) d[i] = r;
  }
  if (!seen) return 0;
  for (i = 0; i < n; i++) {
    double p = a * x[i], u = v[i];
    if (u != u && p != p) return 1;
  }
  return 0;
}
template <bool WRITE> static bool madd_par(int c, const double* v, const double* x, double a, double* d, uint64_t n) {
  uint32_t bad = 0;
  fz_par_sum(
      n,
      [&](uint64_t s, uint64_t e, uint32_t* f) -> uint64_t {
        *f = c == 0 ? madd<1, WRITE>(v + s, x + s, a, d + s, e - s) : madd<-1, WRITE>(v + s, x + s, a, d + s, e - s);
        return 0;
      },
      &bad);
  return !bad;
}

// (v; k; x) with k the atom, or (v; x; k) for v+x*k
static bool operands(K v, K* k, K* x, double* a) {
  if (fvec(*k) && !fvec(*x)) { K t = *k; *k = *x; *x = t; }
  return fvec(v) && fvec(*x) && nn(v) == nn(*x) && kdouble(*k, a);
}

K fz_fma(int c, K v, K k, K x) {
  double a;
  if (fz_fast_off || !operands(v, &k, &x, &a) || a != a) return 0;
  uint64_t n = nn(v);
  const double *pv = pF(v), *px = pF(x);
  K d = rcnt(x) == 1 ? x : rcnt(v) == 1 ? v : 0;
  if (d) {  // an operand is overwritten: test every item first
    if (!madd_par<false>(c, pv, px, a, 0, n)) return 0;
    madd_par<true>(c, pv, px, a, pF(d), n);
    HD(d)->attr = 0;
    return mR(d);
  }
  K r = an((uint32_t)n, T_FLOAT);
  if (!r) return err_clear(), (K)0;
  if (!madd_par<true>(c, pv, px, a, pF(r), n)) return m0(r), (K)0;
  return r;
}

K fz_fms(int c, K v, K k, K x, K m) {
  double a;
  if (fz_fast_off || !operands(v, &k, &x, &a) || isimm(m) || tp(m) != T_BYTE || !nn(m) ||
      nn(m) > nn(v))
    return 0;
  int32_t flag = 0;
  double s = fz_masktree(pF(v), pF(x), pG(m), nn(m), &flag, c == 0 ? a : -a);
  return flag || s != s ? 0 : af(s);  // a NaN: the ordinary route's NaN
}
