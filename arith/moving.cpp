// moving.cpp: the builtin mw, moving-window statistics over an integer or float vector in one
// pass (sum, average, variance, deviation, minimum, maximum, count of non-null items) with
// partial windows at the start, and ema, the exponential moving average. mw is a fast path:
// what it does not take gets the shared empty general list, and library code answers it.
#include <math.h>
#include <stdlib.h>
#include "arith/cast.h"
#include "lists/lists.h"

// Float accumulators are rebuilt from the window at the start of every block, so rounding
// error never carries over more than one block; a block is at least the window long.
enum : uint64_t { MW_BLOCK = 4096 };
static inline uint64_t mwblock(uint64_t v) { return v > MW_BLOCK ? v : MW_BLOCK; }

// ---- integer sums and counts -----------------------------------------------------------------
// exact 64-bit window sums (wrapping); for long input 0N counts as 0 on both sides
template <class T, bool NUL> static void mwsiZ(const T* x, int64_t* o, uint64_t n, uint64_t v) {
  uint64_t s = 0;
  for (uint64_t i = 0; i < n; i++) {
    int64_t a = (int64_t)x[i];
    s += NUL && a == NJ ? 0 : (uint64_t)a;
    if (i >= v) {
      int64_t b = (int64_t)x[i - v];
      s -= NUL && b == NJ ? 0 : (uint64_t)b;
    }
    o[i] = (int64_t)s;
  }
}
void mwsiL(const int64_t* x, int64_t* o, uint64_t n, uint64_t v) { mwsiZ<int64_t, true>(x, o, n, v); }

static inline bool ok(int64_t a) { return a != NJ; }
static inline bool ok(double a) { return a == a; }
template <class T> static void mwcnT(const T* x, int64_t* o, uint64_t n, uint64_t v) {
  int64_t c = 0;
  for (uint64_t i = 0; i < n; i++) {
    c += ok(x[i]);
    if (i >= v) c -= ok(x[i - v]);
    o[i] = c;
  }
}
void mwcnL(const int64_t* x, int64_t* o, uint64_t n, uint64_t v) { mwcnT(x, o, n, v); }
void mwcnF(const double* x, int64_t* o, uint64_t n, uint64_t v) { mwcnT(x, o, n, v); }

// ---- float statistics ----------------------------------------------------------------------
// integer input as floats, 0N as NaN
void mwld(const void* s, int t, double* d, uint64_t n) {
  switch (t) {
    case T_BYTE: for (uint64_t i = 0; i < n; i++) d[i] = ((const int8_t*)s)[i]; break;
    case T_SHORT: for (uint64_t i = 0; i < n; i++) d[i] = ((const int16_t*)s)[i]; break;
    case T_INT: for (uint64_t i = 0; i < n; i++) d[i] = ((const int32_t*)s)[i]; break;
    default: {
      const int64_t* p = (const int64_t*)s;
      for (uint64_t i = 0; i < n; i++) d[i] = p[i] == NJ ? nanf64() : (double)p[i];
    }
  }
}

enum { MW_SUM = 0, MW_AVG = 1, MW_VAR = 2, MW_DEV = 3 };

// One running pass per block of mwblock(v) positions. Variance and deviation accumulate the
// items less a per-block centre c (the block's first non-NaN item of its first window onward),
// so values far from zero keep their digits.
template <int op> static void mwfltT(const double* x, double* o, uint64_t n, uint64_t v) {
  uint64_t B = mwblock(v);
  for (uint64_t b0 = 0; b0 < n; b0 += B) {
    uint64_t b1 = b0 + B < n ? b0 + B : n;
    uint64_t lo = b0 + 1 > v ? b0 + 1 - v : 0;
    double c = 0;
    if constexpr (op >= MW_VAR)
      for (uint64_t i = lo; i < b1; i++)
        if (x[i] == x[i]) { c = x[i]; break; }
    double S = 0, Q = 0;
    int64_t k = 0;
    for (uint64_t i = lo; i < b0; i++)
      if (x[i] == x[i]) { double d = x[i] - c; S += d, Q += d * d, k++; }
    for (uint64_t i = b0; i < b1; i++) {
      if (x[i] == x[i]) { double d = x[i] - c; S += d, Q += d * d, k++; }
      if (i > b0 && i >= v) {
        double y = x[i - v];
        if (y == y) { double d = y - c; S -= d, Q -= d * d, k--; }
      }
      double r;
      switch (op) {
        case MW_SUM: r = S; break;
        case MW_AVG: r = k ? S / (double)k : nanf64(); break;
        default: {
          if (!k) { r = nanf64(); break; }
          double m = S / (double)k;
          r = Q / (double)k - m * m;
          if (r < 0) r = 0;
          if (op == MW_DEV) r = sqrt(r);
        }
      }
      o[i] = r;
    }
  }
}
static void mwflt(const double* x, double* o, uint64_t n, uint64_t v, int op) {
  switch (op) {
    case MW_SUM: mwfltT<MW_SUM>(x, o, n, v); break;
    case MW_AVG: mwfltT<MW_AVG>(x, o, n, v); break;
    case MW_VAR: mwfltT<MW_VAR>(x, o, n, v); break;
    default: mwfltT<MW_DEV>(x, o, n, v);
  }
}
void mwsum(const double* x, double* o, uint64_t n, uint64_t v) { mwflt(x, o, n, v, MW_SUM); }
void mwavg(const double* x, double* o, uint64_t n, uint64_t v) { mwflt(x, o, n, v, MW_AVG); }
void mwvar(const double* x, double* o, uint64_t n, uint64_t v) { mwflt(x, o, n, v, MW_VAR); }
void mwdev(const double* x, double* o, uint64_t n, uint64_t v) { mwflt(x, o, n, v, MW_DEV); }

// Infinities make running sums unreliable: a block whose last result is not finite is
// checked from just after its last finite result (or from a window before the block); an
// infinity there means the result cannot be trusted. Same blocks as the accumulation.
static bool mwinf(const double* x, const double* o, uint64_t n, uint64_t v) {
  uint64_t B = mwblock(v);
  for (uint64_t b0 = 0; b0 < n; b0 += B) {
    uint64_t b1 = b0 + B < n ? b0 + B : n;
    if (isfinite(o[b1 - 1])) continue;
    uint64_t s = b1;
    while (s > b0 && !isfinite(o[s - 1])) s--;
    uint64_t from = s > b0 ? s : (b0 > v ? b0 - v : 0);
    for (uint64_t i = from; i < b1; i++)
      if (isinf(x[i])) return true;
  }
  return false;
}

// ---- sliding minimum and maximum (van Herk / Gil-Werman) ---------------------------------------
// Blocks of v items: the result at offset j of a block is the better of the running prefix of
// the block and the suffix of the previous block from offset j+1, kept in the scratch
// (v+1 entries, the last always the identity).
template <class T, bool MAX> static void mvmm(const T* x, T* o, uint64_t n, uint64_t v, T* sc, T id) {
  for (uint64_t j = 0; j <= v; j++) sc[j] = id;
  for (uint64_t b0 = 0; b0 < n; b0 += v) {
    uint64_t b1 = b0 + v < n ? b0 + v : n;
    T h = id;
    for (uint64_t i = b0; i < b1; i++) {
      T a = x[i];
      h = MAX ? (a > h ? a : h) : (a < h ? a : h);
      T s = sc[i - b0 + 1];
      o[i] = MAX ? (s > h ? s : h) : (s < h ? s : h);
    }
    if (b1 < n) {
      T s = id;
      for (uint64_t j = v; j-- > 0;) {
        T a = x[b0 + j];
        s = MAX ? (a > s ? a : s) : (a < s ? a : s);
        sc[j] = s;
      }
    }
  }
}
#define MVMM(N, T, LO, HI)                                                                      \
  void mvmin##N(const T* x, T* o, uint64_t n, uint64_t v, T* s) { mvmm<T, false>(x, o, n, v, s, HI); } \
  void mvmax##N(const T* x, T* o, uint64_t n, uint64_t v, T* s) { mvmm<T, true>(x, o, n, v, s, LO); }
MVMM(G, int8_t, INT8_MIN, INT8_MAX)
MVMM(H, int16_t, INT16_MIN, INT16_MAX)
MVMM(I, int32_t, INT32_MIN, INT32_MAX)
MVMM(L, int64_t, NJ, WJ)
#undef MVMM
static bool hasnan(const double* x, uint64_t n) {
  for (uint64_t i = 0; i < n; i++)
    if (x[i] != x[i]) return true;
  return false;
}
// NaN never compares, so the blocked pass skips it; the callers apply the NaN rules after
bool mvminF(const double* x, double* o, uint64_t n, uint64_t v, double* s) {
  mvmm<double, false>(x, o, n, v, s, INFINITY);
  return hasnan(x, n);
}
bool mvmaxF(const double* x, double* o, uint64_t n, uint64_t v, double* s) {
  mvmm<double, true>(x, o, n, v, s, -INFINITY);
  return hasnan(x, n);
}
// NaN-skipping float maximum: a deque of positions of non-NaN items with falling values
void mwmaxF(const double* x, double* o, uint64_t n, uint64_t v, uint32_t* q) {
  uint64_t h = 0, t = 0;  // q[h..t) holds positions; n < 2^32
  for (uint64_t i = 0; i < n; i++) {
    double a = x[i];
    if (a == a) {
      while (t > h && x[q[t - 1]] <= a) t--;
      q[t++] = (uint32_t)i;
    }
    while (t > h && q[h] + v <= i) h++;
    o[i] = t > h ? x[q[h]] : a;
  }
}

// ---- the builtin -----------------------------------------------------------------------------
static bool intatom(K x, int64_t* v) {
  int t = tp(x);
  if (t == T_IA) { *v = ip(x); return true; }
  if (t == T_JA) { *v = bxj(x); return true; }
  return false;
}
static K decline(K a) { m0(a); return mR(ce[T_LIST]); }
static int restype(int op, int t) {
  if (op == 6) return T_LONG;
  if (op == 0) return t == T_FLOAT ? T_FLOAT : T_LONG;
  if (op == 4 || op == 5) return t;
  return T_FLOAT;
}

// ops 4 and 5 for an input of type t; 0 when scratch cannot be had
static K mwmm(K x, int op, uint64_t n, uint64_t v) {
  int t = tp(x);
  K r = an((uint32_t)n, t);
  void* sc = malloc((v + 1) * 8);
  if (!sc) { m0(r); return 0; }
  bool mx = op == 5;
  switch (t) {
    case T_BYTE: (mx ? mvmaxG : mvminG)(pB(x), pB(r), n, v, (int8_t*)sc); break;
    case T_SHORT: (mx ? mvmaxH : mvminH)(pH(x), pH(r), n, v, (int16_t*)sc); break;
    case T_INT: (mx ? mvmaxI : mvminI)(pI(x), pI(r), n, v, (int32_t*)sc); break;
    case T_LONG: {
      (mx ? mvmaxL : mvminL)(pJ(x), pJ(r), n, v, (int64_t*)sc);
      if (mx && v > 1) {
        uint64_t m = v - 1 < n ? v - 1 : n;
        for (uint64_t i = 0; i < m; i++)
          if (pJ(r)[i] == NJ) pJ(r)[i] = NJ + 1;
      }
      break;
    }
    default: {
      const double* p = pF(x);
      double* o = pF(r);
      if (!mx) {
        if (mvminF(p, o, n, v, (double*)sc)) {
          uint64_t last = UINT64_MAX;  // last NaN position
          for (uint64_t i = 0; i < n; i++) {
            if (p[i] != p[i]) last = i;
            if (last != UINT64_MAX && i - last < v) o[i] = nanf64();
          }
        }
      } else {
        if (mvmaxF(p, o, n, v, (double*)sc)) {
          uint32_t* q = (uint32_t*)malloc(n * 4);
          if (!q) { free(sc); m0(r); return 0; }
          mwmaxF(p, o, n, v, q);
          free(q);
        }
        if (v > 1) {
          uint64_t m = v - 1 < n ? v - 1 : n;
          for (uint64_t i = 0; i < m; i++)
            if (o[i] != o[i]) o[i] = -INFINITY;
        }
      }
    }
  }
  free(sc);
  return r;
}

K mwC(K a) {
  if (isimm(a) || tp(a) != T_LIST || nn(a) != 3) return decline(a);
  int64_t op, w;
  if (!intatom(pK(a)[0], &op) || !intatom(pK(a)[1], &w)) return decline(a);
  if ((uint64_t)op > 6 || w <= 0) return decline(a);
  K x = pK(a)[2];
  if (isimm(x) || tp(x) >= 20) return decline(a);
  mR(x);
  m0(a);
  if (tp(x) == T_RANGE) { x = gZ(x); if (!x) return 0; }
  int t = tp(x);
  if (t == T_BOOL) {
    if (nn(x)) { m0(x); return mR(ce[T_LIST]); }
    m0(x);
    return an(0, op == 0 || op == 6 ? T_LONG : op == 4 || op == 5 ? T_BOOL : T_FLOAT);
  }
  if (t < T_BYTE || t > T_FLOAT) { m0(x); return mR(ce[T_LIST]); }
  uint64_t n = nn(x);
  int rt = restype((int)op, t);
  if (!n) { m0(x); return an(0, rt); }
  uint64_t v = (uint64_t)w <= n ? (uint64_t)w : n + 1;
  K r;
  if (op == 6) {
    r = an((uint32_t)n, T_LONG);
    int64_t* o = pJ(r);
    if (t == T_LONG) mwcnL(pJ(x), o, n, v);
    else if (t == T_FLOAT) mwcnF(pF(x), o, n, v);
    else for (uint64_t i = 0; i < n; i++) o[i] = (int64_t)(i + 1 < v ? i + 1 : v);
  } else if (op == 0 && t != T_FLOAT) {
    r = an((uint32_t)n, T_LONG);
    int64_t* o = pJ(r);
    switch (t) {
      case T_BYTE: mwsiZ<int8_t, false>(pB(x), o, n, v); break;
      case T_SHORT: mwsiZ<int16_t, false>(pH(x), o, n, v); break;
      case T_INT: mwsiZ<int32_t, false>(pI(x), o, n, v); break;
      default: mwsiL(pJ(x), o, n, v);
    }
  } else if (op == 4 || op == 5) {
    r = mwmm(x, (int)op, n, v);
    if (!r) { m0(x); return mR(ce[T_LIST]); }
  } else {
    K f = x;
    if (t != T_FLOAT) {
      f = an((uint32_t)n, T_FLOAT);
      mwld(pG(x), t, pF(f), n);
    }
    r = an((uint32_t)n, T_FLOAT);
    mwflt(pF(f), pF(r), n, v, (int)op);
    bool bad = t == T_FLOAT && mwinf(pF(f), pF(r), n, v);
    if (f != x) m0(f);
    if (bad) { m0(r); m0(x); return mR(ce[T_LIST]); }
  }
  m0(x);
  return r;
}

// ---- exponential moving average --------------------------------------------------------------
K emaC(K a) {
  if (isimm(a) || tp(a) != T_LIST || nn(a) != 2) return et(a);
  K al = pK(a)[0];
  double alpha;
  int ta = tp(al);
  if (ta == T_IA) alpha = ip(al);
  else if (ta == T_JA) alpha = bxj(al) == NJ ? nanf64() : (double)bxj(al);
  else if (ta == T_FA) alpha = bxf(al);
  else return et(a);
  K x = ct(T_FLOAT, mR(pK(a)[1]));
  m0(a);
  if (!x) return 0;
  if (isimm(x) || tp(x) != T_FLOAT) return et(x);
  uint64_t n = nn(x);
  K r = an((uint32_t)n, T_FLOAT);
  const double* p = pF(x);
  double* o = pF(r);
  if (n) {
    double y = p[0], b = 1 - alpha;
    o[0] = y;
    for (uint64_t i = 1; i < n; i++) {
      double u = b * y, w = alpha * p[i];
      y = u + w;
      o[i] = y;
    }
  }
  m0(x);
  return r;
}
