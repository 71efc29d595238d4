// dot.cpp: the builtins wsm (dot product of two vectors) and cvm (co-moments: the cross and
// squared deviations from the means over the pairs that hold no null, and their count).
#include "arith/cast.h"
#include "arith/simd.h"
#include "language/apply.h"
#include "lists/lists.h"
#include "runtime/par.h"

K wsmC(K a);
K cvmC(K a);

// Range operands are materialised and the builtin is called again; neither a range: 'type.
static K rgE(K a, K (*builtin)(K)) {
  K x = pK(a)[0], y = pK(a)[1];
  if (tp(x) != T_RANGE && tp(y) != T_RANGE) return et(a);
  K u = tp(x) == T_RANGE ? gZ(mR(x)) : mR(x);
  if (!u) { m0(a); return 0; }
  K v = tp(y) == T_RANGE ? gZ(mR(y)) : mR(y);
  m0(a);
  if (!v) { m0(u); return 0; }
  K b = an(2, T_LIST);
  pK(b)[0] = u, pK(b)[1] = v;
  return builtin(b);
}

static bool pair(K a) { return !isimm(a) && tp(a) == T_LIST && nn(a) == 2; }
static bool heapvec(K x) { return !isimm(x) && tp(x) < 20; }

// Long dot product: wraps at 64 bits; any 0N in either vector gives 0N.
static int64_t dotL(const int64_t* x, const int64_t* y, uint64_t n) {
  uint64_t s0 = 0, s1 = 0;
  int64_t nul = 0;
  uint64_t i = 0;
  for (; i + 2 <= n; i += 2) {
    s0 += (uint64_t)x[i] * (uint64_t)y[i];
    s1 += (uint64_t)x[i + 1] * (uint64_t)y[i + 1];
    nul |= (x[i] == NJ) | (y[i] == NJ) | (x[i + 1] == NJ) | (y[i + 1] == NJ);
  }
  for (; i < n; i++) s0 += (uint64_t)x[i] * (uint64_t)y[i], nul |= (x[i] == NJ) | (y[i] == NJ);
  return nul ? NJ : (int64_t)(s0 + s1);
}

K wsmC(K a) {
  if (!pair(a)) return et(a);
  K x = pK(a)[0], y = pK(a)[1];
  if (!heapvec(x) || !heapvec(y)) return et(a);
  int tx = tp(x), ty = tp(y);
  if (_N64(x) != _N64(y)) return tx == T_RANGE || ty == T_RANGE ? rgE(a, wsmC) : el(a);
  uint64_t n = _N64(x);
  if (tx == T_FLOAT && ty == T_FLOAT) {
    double r = pbs(pF(x), pF(y), n);
    m0(a);
    return af(r);
  }
  if (tx >= T_BOOL && tx <= T_LONG && ty >= T_BOOL && ty <= T_LONG) {
    if (tx != T_LONG && ty != T_LONG) {
      static K f;
      K r = k2(&f, "{+/x*y}", x, mR(y));
      m0(a);
      return r;
    }
    K u = ct(T_LONG, mR(x)), v = ct(T_LONG, mR(y));
    m0(a);
    if (!u || !v) { if (u) m0(u); if (v) m0(v); return 0; }
    int64_t r = dotL(pJ(u), pJ(v), n);
    m0(u), m0(v);
    return aj(r);
  }
  return rgE(a, wsmC);
}

// ---- co-moments ------------------------------------------------------------------------------
static inline bool nul(double d) { return d != d; }
static inline bool nul(int64_t j) { return j == NJ; }

// Two passes over the used pairs: the means, then the deviations, each sum kept in two
// interleaved partial sums per 128-bit lane pair and added at the end.
template <class X, class Y> static void cvmK(const X* x, const Y* y, uint64_t n, double* out) {
  double m0s[2] = {0, 0}, sx[2] = {0, 0}, sy[2] = {0, 0};
  for (uint64_t i = 0; i < n; i++) {
    bool u = !nul(x[i]) && !nul(y[i]);
    int l = i & 1;
    if (u) m0s[l] += 1, sx[l] += (double)x[i], sy[l] += (double)y[i];
  }
  double m = m0s[0] + m0s[1];
  double mx = (sx[0] + sx[1]) / m, my = (sy[0] + sy[1]) / m;
  v2f64 cxy = {0, 0}, cxx = {0, 0}, cyy = {0, 0};
  double bx[2], by[2];
  int k = 0;
  for (uint64_t i = 0; i < n; i++) {
    if (nul(x[i]) || nul(y[i])) continue;
    bx[k] = (double)x[i] - mx, by[k] = (double)y[i] - my;
    if (++k == 2) {
      v2f64 dx = {bx[0], bx[1]}, dy = {by[0], by[1]};
      cxy += dx * dy, cxx += dx * dx, cyy += dy * dy;
      k = 0;
    }
  }
  if (k) {
    v2f64 dx = {bx[0], 0}, dy = {by[0], 0};
    cxy += dx * dy, cxx += dx * dx, cyy += dy * dy;
  }
  out[0] = cxy[0] + cxy[1], out[1] = cxx[0] + cxx[1], out[2] = cyy[0] + cyy[1], out[3] = m;
}
void cvmFF(const double* x, const double* y, uint64_t n, double* o) { cvmK(x, y, n, o); }
void cvmFL(const double* x, const int64_t* y, uint64_t n, double* o) { cvmK(x, y, n, o); }
void cvmLF(const int64_t* x, const double* y, uint64_t n, double* o) { cvmK(x, y, n, o); }
void cvmLL(const int64_t* x, const int64_t* y, uint64_t n, double* o) { cvmK(x, y, n, o); }

K cvmC(K a) {
  if (!pair(a)) return et(a);
  K x = pK(a)[0], y = pK(a)[1];
  int tx = tp(x), ty = tp(y);
  if (!heapvec(x) || !heapvec(y) || tx < T_BOOL || tx > T_FLOAT || ty < T_BOOL || ty > T_FLOAT)
    return rgE(a, cvmC);
  if (nn(x) != nn(y)) return el(a);
  uint64_t n = nn(x);
  K u = tx == T_LONG || tx == T_FLOAT ? mR(x) : ct(T_LONG, mR(x));
  K v = ty == T_LONG || ty == T_FLOAT ? mR(y) : ct(T_LONG, mR(y));
  m0(a);
  if (!u || !v) { if (u) m0(u); if (v) m0(v); return 0; }
  K r = an(4, T_FLOAT);
  double* o = pF(r);
  bool fu = tp(u) == T_FLOAT, fv = tp(v) == T_FLOAT;
  if (fu && fv) cvmFF(pF(u), pF(v), n, o);
  else if (fu) cvmFL(pF(u), pJ(v), n, o);
  else if (fv) cvmLF(pJ(u), pF(v), n, o);
  else cvmLL(pJ(u), pJ(v), n, o);
  m0(u), m0(v);
  return r;
}
