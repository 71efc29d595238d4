// fred_fast.cpp: the fast paths of +/x*y (code 3) and +/x<y, +/x>y, +/x=y (codes 8-10) on
// integer vectors: one pass over the operands, no product or mask vector. Each declines (0,
// no error) where it is not sure to give the ordinary route's value.
#include "fusion/idiom.h"
#include <string.h>

static const int64_t JNULL = INT64_MIN;

// +/x*y of long vectors as the written-out form gives it: a pair with a null, or a product
// that wraps to the null pattern, is a null item of x*y, which +/ skips; the rest wrap.
static int64_t dot_i64(const int64_t* x, const int64_t* y, uint32_t n) {
  uint64_t s = 0;
  for (uint32_t i = 0; i < n; i++) {
    uint64_t p = (uint64_t)x[i] * (uint64_t)y[i];
    bool skip = x[i] == JNULL || y[i] == JNULL || p == (uint64_t)JNULL;
    s += skip ? 0 : p;
  }
  return (int64_t)s;
}

// counts of x[i] c y[i] (vector) or x[i] c k (atom), c 0 <, 1 >, 2 =, compared signed
template <class T> static int64_t cnt_v(const T* x, const T* y, uint32_t n, int c) {
  int64_t r = 0;
  if (c == 0) for (uint32_t i = 0; i < n; i++) r += x[i] < y[i];
  else if (c == 1) for (uint32_t i = 0; i < n; i++) r += x[i] > y[i];
  else for (uint32_t i = 0; i < n; i++) r += x[i] == y[i];
  return r;
}
template <class T> static int64_t cnt_s(const T* x, T k, uint32_t n, int c) {
  int64_t r = 0;
  if (c == 0) for (uint32_t i = 0; i < n; i++) r += x[i] < k;
  else if (c == 1) for (uint32_t i = 0; i < n; i++) r += x[i] > k;
  else for (uint32_t i = 0; i < n; i++) r += x[i] == k;
  return r;
}

static bool intvec(K x) { return !isimm(x) && tp(x) >= T_BYTE && tp(x) <= T_LONG; }
// k fits the storage of integer type t
static bool fits(int64_t k, int t) {
  return t == T_LONG || (t == T_INT && k == (int32_t)k) || (t == T_SHORT && k == (int16_t)k) ||
         (t == T_BYTE && k == (int8_t)k);
}

// float counts: false (decline) when an item or the scalar is a NaN or negative zero, where the
// ordinary comparison's tolerance and null rules decide
static bool odd(double v) {
  uint64_t b;
  memcpy(&b, &v, 8);
  return v != v || b == 0x8000000000000000ull;
}
template <bool V> static bool cnt_f(const double* x, const double* y, double k, uint32_t n, int c,
                                    int64_t* r) {
  int64_t s = 0;
  uint32_t flags = V ? 0 : odd(k);
  for (uint32_t i = 0; i < n; i++) {
    double a = x[i], b = V ? y[i] : k;
    flags |= odd(a) | (V && odd(b));
    s += c == 0 ? a < b : c == 1 ? a > b : a == b;
  }
  *r = s;
  return !flags;
}
static bool fvec(K x) { return !isimm(x) && tp(x) == T_FLOAT; }
static bool fatom(K x) { return !isimm(x) && tp(x) == T_FA; }

// x c y of one integer storage type: vectors of equal length, or a vector and a fitting atom
static bool count(int c, K x, K y, int64_t* r) {
  static const int mirror[3] = {1, 0, 2};
  if (fvec(x) && fvec(y))
    return nn(x) == nn(y) && cnt_f<true>(pF(x), pF(y), 0, nn(x), c, r);
  if (fvec(x) && fatom(y)) return cnt_f<false>(pF(x), 0, bxf(y), nn(x), c, r);
  if (fatom(x) && fvec(y)) return cnt_f<false>(pF(y), 0, bxf(x), nn(y), mirror[c], r);
  int64_t k;
  if (intvec(x) && intvec(y)) {
    if (tp(x) != tp(y) || nn(x) != nn(y)) return false;
    uint32_t n = nn(x);
    switch (tp(x)) {
      case T_BYTE: *r = cnt_v(pB(x), pB(y), n, c); return true;
      case T_SHORT: *r = cnt_v(pH(x), pH(y), n, c); return true;
      case T_INT: *r = cnt_v(pI(x), pI(y), n, c); return true;
      default: *r = cnt_v(pJ(x), pJ(y), n, c); return true;
    }
  }
  K v = x;
  if (intvec(x) && fz_intatom(y, &k)) {
  } else if (intvec(y) && fz_intatom(x, &k)) {
    v = y, c = mirror[c];
  } else {
    return false;
  }
  int t = tp(v);
  if (!fits(k, t)) return false;
  uint32_t n = nn(v);
  switch (t) {
    case T_BYTE: *r = cnt_s(pB(v), (int8_t)k, n, c); return true;
    case T_SHORT: *r = cnt_s(pH(v), (int16_t)k, n, c); return true;
    case T_INT: *r = cnt_s(pI(v), (int32_t)k, n, c); return true;
    default: *r = cnt_s(pJ(v), k, n, c); return true;
  }
}

// +/x@&m of a long vector and a 0/1 mask of m <= n items, as the written-out form gives it: a
// selected null is skipped by +/. False when a mask item is not 0 or 1 (& would repeat or fail).
static bool masksum_i64(const int64_t* x, const uint8_t* m, uint32_t n, int64_t* r) {
  uint64_t s = 0;
  uint8_t bad = 0;
  for (uint32_t i = 0; i < n; i++) {
    bad |= m[i];
    s += m[i] == 1 && x[i] != JNULL ? (uint64_t)x[i] : 0;
  }
  *r = (int64_t)s;
  return bad <= 1;
}

K fz_fred_fast(int c, K x, K y) {
  if (fz_fast_off) return 0;
  if (c == 18) {
    if (isimm(x) || isimm(y) || tp(x) != T_LONG || (tp(y) != T_BOOL && tp(y) != T_BYTE) ||
        !nn(y) || nn(y) > nn(x))
      return 0;
    int64_t r;
    return masksum_i64(pJ(x), pG(y), nn(y), &r) ? aint(r) : 0;
  }
  if (c == 3) {
    if (isimm(x) || isimm(y) || tp(x) != T_LONG || tp(y) != T_LONG || nn(x) != nn(y)) return 0;
    return aint(dot_i64(pJ(x), pJ(y), nn(x)));
  }
  int64_t r;
  if (c >= 8 && c <= 10 && count(c - 8, x, y, &r)) return aint(r);
  return 0;
}
