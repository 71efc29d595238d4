// adjacent.cpp: operations between neighbouring items, (1_x) f (-1_x) and (-1_x) f (1_x)
// (idiom codes 200-299), and the number of neighbour pairs a comparison holds for (300-399):
// integer, float, char, temporal-as-storage and symbol paths without the shifted copies, and
// shslow, the ordinary drop, verb and sum, for everything else.
// the item loops are plain C++ for the compiler to vectorise (GCC at -O2 needs asking)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif
#include "fusion/idiom.h"
#include "language/verbs.h"
#include "language/apply.h"
#include "arith/cast.h"
#include "lists/take.h"
#include "runtime/par.h"
#include <type_traits>

K shslow(int f, int d, int sum, K x) {
  K right = drp(d ? 1 : -1, mR(x));
  if (!right) return 0;
  K left = drp(d ? -1 : 1, mR(x));
  if (!left) return m0(right), (K)0;
  K r = v2[f](left, right);
  m0(left);
  return sum ? fz_sum(r) : r;
}

template <class T, class F> static inline void pairs(const T* x, uint32_t n, int d, F f) {
  if (d) for (uint32_t i = 0; i + 1 < n; i++) f(i, x[i], x[i + 1]);
  else for (uint32_t i = 0; i + 1 < n; i++) f(i, x[i + 1], x[i]);
}

// the number of pairs (x[i], x[i+1]) (d 0: (x[i+1], x[i])) that h holds for, in chunks on the
// worker pool for long vectors (the sorted test of a sorted attribute, say)
template <class T, class H> struct PairCount { const T* x; uint64_t m; int32_t T_; int d; H* h; uint64_t c[64]; };
template <class T, class H> static void paircount_w(void* c_, int32_t j) {
  PairCount<T, H>* c = (PairCount<T, H>*)c_;
  uint64_t s = c->m * (uint64_t)j / (uint64_t)c->T_, e = c->m * (uint64_t)(j + 1) / (uint64_t)c->T_, k = 0;
  const T* x = c->x;
  H& h = *c->h;
  if (c->d) for (uint64_t i = s; i < e; i++) k += h(x[i], x[i + 1]);
  else for (uint64_t i = s; i < e; i++) k += h(x[i + 1], x[i]);
  c->c[j] = k;
}
template <class T, class H> static uint64_t count_pairs(const T* x, uint32_t n, int d, H h) {
  PairCount<T, H> c = {x, (uint64_t)n - 1, par_thread_count((uint64_t)n - 1), d, &h, {0}};
  if (c.T_ > 64) c.T_ = 64;
  par_run(c.T_, paircount_w<T, H>, &c);
  uint64_t k = 0;
  for (int32_t j = 0; j < c.T_; j++) k += c.c[j];
  return k;
}

// comparison path: a byte mask of n-1 items, or the count of pairs that hold
template <class T> static K cmppath(const T* x, uint32_t n, int f, int d, int sum) {
  uint8_t* o = 0;
  K r = 0;
  if (!sum) r = an(n - 1, T_BYTE), o = pG(r);
  uint64_t c = 0;
  auto go = [&](auto cmp) {
    if (sum) c = count_pairs(x, n, d, [=](T a, T b) { return (uint64_t)cmp(a, b); });
    else pairs(x, n, d, [&](uint32_t i, T a, T b) { o[i] = cmp(a, b); });
  };
  if (f == 8) go([](T a, T b) { return (uint8_t)(a < b); });
  else if (f == 9) go([](T a, T b) { return (uint8_t)(a > b); });
  else go([](T a, T b) { return (uint8_t)(a == b); });
  return sum ? aint((int64_t)c) : r;
}

// the storage type the ordinary comparison of two symbol vectors gives its 0s and 1s
static int symcmp_type(int f) {
  K a = an(1, T_SYM), b = an(1, T_SYM);
  pI(a)[0] = pI(b)[0] = 0;
  K r = v2[f](a, b);
  m0(a);
  if (!r) { err_clear(); return T_BYTE; }
  int t = tp(r);
  m0(r);
  return t >= T_BYTE && t <= T_LONG ? t : T_BYTE;
}

static K symbytes(const int32_t* x, uint32_t n, int f, int d, int sum) {
  uint8_t* o = 0;
  K r = 0;
  if (!sum) r = an(n - 1, T_BYTE), o = pG(r);
  auto hold = [=](int32_t a, int32_t b) {
    int s = a == b ? 0 : strcmp(su(a), su(b));
    return (uint8_t)(f == 8 ? s < 0 && a != b : f == 9 ? s > 0 && a != b : a == b);
  };
  uint64_t c = 0;
  if (sum) c = count_pairs(x, n, d, [=](int32_t a, int32_t b) { return (uint64_t)hold(a, b); });
  else pairs(x, n, d, [&](uint32_t i, int32_t a, int32_t b) { o[i] = hold(a, b); });
  return sum ? aint((int64_t)c) : r;
}

static K sympath(const int32_t* x, uint32_t n, int f, int d, int sum) {
  K m = symbytes(x, n, f, d, sum);
  int t = sum ? T_BYTE : symcmp_type(f);
  if (t == T_BYTE) return m;
  K w = an(n - 1, t);  // the flags widened to the storage of the ordinary result
  for (uint32_t i = 0; i + 1 < n; i++) {
    uint8_t v = pG(m)[i];
    if (t == T_SHORT) pH(w)[i] = v; else if (t == T_INT) pI(w)[i] = v; else pJ(w)[i] = v;
  }
  m0(m);
  return w;
}

static K fltpath(const double* x, uint32_t n, int f, int d) {
  K r = an(n - 1, T_FLOAT);
  double* o = pF(r);
  switch (f) {
    case 1: pairs(x, n, d, [&](uint32_t i, double a, double b) { o[i] = a + b; }); break;
    case 2: pairs(x, n, d, [&](uint32_t i, double a, double b) { o[i] = a - b; }); break;
    case 3: pairs(x, n, d, [&](uint32_t i, double a, double b) { o[i] = a * b; }); break;
    default: pairs(x, n, d, [&](uint32_t i, double a, double b) { o[i] = a / b; }); break;
  }
  return r;
}

// the integer operations on 64-bit values (wrapping)
template <int F> static inline int64_t iop(int64_t a, int64_t b) {
  if constexpr (F == 1) return (int64_t)((uint64_t)a + (uint64_t)b);
  else if constexpr (F == 2) return (int64_t)((uint64_t)a - (uint64_t)b);
  else if constexpr (F == 3) return (int64_t)((uint64_t)a * (uint64_t)b);
  else if constexpr (F == 6) return a < b ? a : b;
  else return a > b ? a : b;
}
template <int F, class T> static K intpath_(const T* x, uint32_t n, int t, int d) {
  int rt = t;
  if (sizeof(T) < 8 && F <= 3) {  // the range pass: the result takes the width its values need
    int64_t lo = INT64_MAX, hi = INT64_MIN;
    pairs(x, n, d, [&](uint32_t, T a, T b) {
      int64_t v = iop<F>(a, b);
      lo = v < lo ? v : lo, hi = v > hi ? v : hi;
    });
    rt = tZmax(rt, tZmax(tZ(lo), tZ(hi)));
  }
  K r = an(n - 1, rt);
  auto st = [&](auto* o) {
    typedef std::remove_reference_t<decltype(*o)> O;
    pairs(x, n, d, [&](uint32_t i, T a, T b) { o[i] = (O)iop<F>(a, b); });
  };
  switch (rt) {
    case T_BYTE: st(pB(r)); break;
    case T_SHORT: st(pH(r)); break;
    case T_INT: st(pI(r)); break;
    default: st(pJ(r)); break;
  }
  return r;
}
template <class T> static K intpath(const T* x, uint32_t n, int t, int f, int d) {
  switch (f) {
    case 1: return intpath_<1>(x, n, t, d);
    case 2: return intpath_<2>(x, n, t, d);
    case 3: return intpath_<3>(x, n, t, d);
    case 6: return intpath_<6>(x, n, t, d);
    default: return intpath_<7>(x, n, t, d);
  }
}

K fz_adjacent(int c, K x) {
  int base = c > 299 ? 300 : 200, e = c - base, f = e % 16, d = e > 15, sum = c > 299;
  bool cmp = f >= 8 && f <= 10, arith = f == 1 || f == 2 || f == 3 || f == 4 || f == 6 || f == 7;
  if (isimm(x) || !(cmp || arith)) return shslow(f, d, sum, x);
  int t = tp(x);
  uint32_t n = nn(x);
  int st = t;  // storage class
  if (!cmp) {
    if (t == T_LONG) {
      if (n < 2 || sum) return shslow(f, d, sum, x);
      const int64_t* p = pJ(x);
      int64_t any = 0;
      for (uint32_t i = 0; i < n; i++) any |= p[i] == NJ;
      if (any || f == 4) return shslow(f, d, sum, x);
      return intpath(p, n, t, f, d);
    }
  } else {
    if (t == T_TSTAMP) return n < 2 ? shslow(f, d, sum, x) : cmppath(pJ(x), n, f, d, sum);
    if (t == T_SYM) return n < 2 ? shslow(f, d, sum, x) : sympath(pI(x), n, f, d, sum);
    if (t == T_TSPAN) st = T_LONG;
    else if (is_temporal_vec(t)) st = T_INT;
  }
  if (st < T_BYTE || st > T_CHAR || n < 2) return shslow(f, d, sum, x);
  if (cmp) {
    if (st == T_FLOAT) {
      const double* p = pF(x);
      uint64_t any = 0;
      for (uint32_t i = 0; i < n; i++) {
        uint64_t b;
        memcpy(&b, p + i, 8);
        any |= (p[i] != p[i]) | (b == 0x8000000000000000ull);
      }
      if (any) return shslow(f, d, sum, x);
      return cmppath(p, n, f, d, sum);
    }
    switch (st) {
      case T_BYTE: return cmppath(pB(x), n, f, d, sum);
      case T_SHORT: return cmppath(pH(x), n, f, d, sum);
      case T_INT: return cmppath(pI(x), n, f, d, sum);
      case T_LONG: return cmppath(pJ(x), n, f, d, sum);
      default: return cmppath(pG(x), n, f, d, sum);  // chars compare unsigned
    }
  }
  if (sum || st == T_CHAR) return shslow(f, d, sum, x);
  if (st == T_FLOAT) return f <= 4 ? fltpath(pF(x), n, f, d) : shslow(f, d, 0, x);
  if (f == 4) return shslow(f, d, 0, x);
  switch (st) {
    case T_BYTE: return intpath(pB(x), n, st, f, d);
    case T_SHORT: return intpath(pH(x), n, st, f, d);
    default: return intpath(pI(x), n, st, f, d);
  }
}
