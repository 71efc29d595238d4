// fred_fast.cpp: the fast paths of +/x*y (code 3), +/x<y, +/x>y, +/x=y (codes 8-10) and
// +/x@&y (code 18): one pass over the operands, no product, mask or compressed vector. Integer
// sums and counts split over the worker pool (their value does not depend on the order of the
// additions); float sums keep the one order of pbs or masktree. Each path declines (0, no
// error) where it is not sure to give the ordinary route's value.
#include "fusion/idiom.h"
#include "fusion/fzpar.h"
#include "arith/kern_arith.h"
#include "arith/simd.h"
#include "runtime/par.h"
#include "runtime/xsum.h"

// ---- integer kernels ------------------------------------------------------------------------
// +/x*y of long vectors as the written-out form gives it: a pair with a null, or a product
// that wraps to the null pattern, is a null item of x*y, which +/ skips; the rest wrap. A null
// times an even number wraps to 0 and times an odd one to the null pattern, so skipping the
// products equal to the null pattern is enough: the sum of all products less 2^63 for each.
static uint64_t dot_i64(const int64_t* x, const int64_t* y, uint64_t n) {
  uint64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, c = 0;
  const uint64_t N = (uint64_t)NJ;
  uint64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    uint64_t p = (uint64_t)x[i] * (uint64_t)y[i], q = (uint64_t)x[i + 1] * (uint64_t)y[i + 1];
    uint64_t r = (uint64_t)x[i + 2] * (uint64_t)y[i + 2], t = (uint64_t)x[i + 3] * (uint64_t)y[i + 3];
    s0 += p, s1 += q, s2 += r, s3 += t;
    c += (p == N) + (q == N) + (r == N) + (t == N);
  }
  for (; i < n; i++) {
    uint64_t p = (uint64_t)x[i] * (uint64_t)y[i];
    s0 += p, c += p == N;
  }
  return (s0 + s1) + (s2 + s3) - (c << 63);
}

// +/x@&m of a long vector and a byte mask as the written-out form gives it: a selected null
// adds nothing. *bad gets 1 when a mask byte is above 1 (& would repeat the position).
static uint64_t masksum_i64(const int64_t* x, const uint8_t* m, uint64_t n, uint32_t* bad) {
  uint64_t s = 0;
  uint8_t orr = 0;
  for (uint64_t i = 0; i < n; i++) {
    orr |= m[i];
    s += m[i] && x[i] != NJ ? (uint64_t)x[i] : 0;
  }
  *bad = orr > 1;
  return s;
}

// ---- comparison counts ----------------------------------------------------------------------
static const int MIRROR[3] = {1, 0, 2};
static bool heap(K x, int t) { return !isimm(x) && tp(x) == t; }
// byte, short, int or char vector: width class 0, 1, 2; else -1
static int narrow(K x) {
  if (isimm(x)) return -1;
  int t = tp(x);
  return t == T_BYTE || t == T_CHAR ? 0 : t == T_SHORT ? 1 : t == T_INT ? 2 : -1;
}
// the value of an integer atom (immediate or boxed int or long) or of a char atom (its byte
// read as signed)
static bool numatom(K y, int64_t* v, bool chars) {
  if (fz_intatom(y, v)) return true;
  if (chars && tp(y) == T_CA) { *v = (int8_t)ip(y); return true; }
  return false;
}
static bool fits(int64_t k, int w) {
  return w == 0 ? k == (int8_t)k : w == 1 ? k == (int16_t)k : k == (int32_t)k;
}

// the count over chunks of the pool; the kernels are the arith ones, c 0 <, 1 >, 2 =
static uint64_t cntv(int w, const void* a, const void* b, uint64_t n, int c) {
  return fz_par_sum(n, [&](uint64_t s, uint64_t e, uint32_t*) -> uint64_t {
    switch (w) {
      case 0: return simd_cntcmpv_i8((const int8_t*)a + s, (const int8_t*)b + s, e - s, c);
      case 1: return simd_cntcmpv_i16((const int16_t*)a + s, (const int16_t*)b + s, e - s, c);
      case 2: return simd_cntcmpv_i32((const int32_t*)a + s, (const int32_t*)b + s, e - s, c);
      default: return simd_cntcmpv_i64((const int64_t*)a + s, (const int64_t*)b + s, e - s, c);
    }
  });
}
static uint64_t cnts(int w, const void* a, int64_t k, uint64_t n, int c) {
  return fz_par_sum(n, [&](uint64_t s, uint64_t e, uint32_t*) -> uint64_t {
    switch (w) {
      case 0: return simd_cntcmps_i8((const int8_t*)a + s, (int32_t)k, e - s, c);
      case 1: return simd_cntcmps_i16((const int16_t*)a + s, (int32_t)k, e - s, c);
      case 2: return simd_cntcmps_i32((const int32_t*)a + s, (int32_t)k, e - s, c);
      default: return simd_cntcmps_i64((const int64_t*)a + s, k, e - s, c);
    }
  });
}
// float counts of x[i] c k (V false) or x[i] c b[i]. A NaN makes the language's order differ
// from the hardware's (NaN is below every number, and equal to NaN): each pair is also tested
// by the complementary comparison, and *bad gets 1 when the two counts do not cover every pair.
// A negative zero compares as 0.0 in both orders and needs no test.
template <int C> static inline v2i64 fc(v2f64 a, v2f64 b) {
  return (v2i64)(C == 0 ? a < b : C == 1 ? a > b : a == b);
}
template <int C> static inline v2i64 fnot(v2f64 a, v2f64 b) {
  return (v2i64)(C == 0 ? a >= b : C == 1 ? a <= b : (a < b) | (a > b));
}
template <int C> static inline bool sc(double a, double b) { return C == 0 ? a < b : C == 1 ? a > b : a == b; }
template <int C> static inline bool snot(double a, double b) { return C == 0 ? a >= b : C == 1 ? a <= b : a < b || a > b; }
template <int C, bool V> static uint64_t cntf_k(const double* a, const double* b, double k, uint64_t n, uint32_t* bad) {
  const v2f64 S = splat_f64(k);
  v2i64 c0 = {0, 0}, c1 = c0, d0 = c0, d1 = c0;
  uint64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v2f64 u = ld_f64(a + i), w = ld_f64(a + i + 2);
    v2f64 p = V ? ld_f64(b + i) : S, q = V ? ld_f64(b + i + 2) : S;
    c0 -= fc<C>(u, p), c1 -= fc<C>(w, q);
    d0 -= fnot<C>(u, p), d1 -= fnot<C>(w, q);
  }
  uint64_t t = (uint64_t)hsum_i64(c0 + c1), o = (uint64_t)hsum_i64(d0 + d1);
  for (; i < n; i++) {
    double u = a[i], p = V ? b[i] : k;
    t += sc<C>(u, p), o += snot<C>(u, p);
  }
  *bad = t + o != n;
  return t;
}
template <bool V> static uint64_t cntf_by(int c, const double* a, const double* b, double k, uint64_t n, uint32_t* bad) {
  return c == 0 ? cntf_k<0, V>(a, b, k, n, bad) : c == 1 ? cntf_k<1, V>(a, b, k, n, bad) : cntf_k<2, V>(a, b, k, n, bad);
}
// float counts: false (decline) when an item or the scalar is a NaN, where the ordinary
// comparison's order decides
static bool cntf(const double* a, const double* b, double k, uint64_t n, int c, int64_t* r) {
  if (!b && k != k) return false;
  uint32_t bad = 0;
  *r = (int64_t)fz_par_sum(
      n,
      [&](uint64_t s, uint64_t e, uint32_t* f) -> uint64_t {
        return b ? cntf_by<true>(c, a + s, b + s, 0, e - s, f) : cntf_by<false>(c, a + s, nullptr, k, e - s, f);
      },
      &bad);
  return !bad;
}

// the paths of +/x c y in order; false to take the general form
static bool count(int c, K x, K y, int64_t* r) {
  // floats: vector and vector, vector and atom, atom and vector
  if (heap(x, T_FLOAT) && heap(y, T_FLOAT))
    return nn(x) == nn(y) && cntf(pF(x), pF(y), 0, nn(x), c, r);
  if (heap(x, T_FLOAT) && heap(y, T_FA)) return cntf(pF(x), 0, bxf(y), nn(x), c, r);
  if (heap(x, T_FA) && heap(y, T_FLOAT)) return cntf(pF(y), 0, bxf(x), nn(y), MIRROR[c], r);
  int64_t k;
  // long vectors with long vectors or integer atoms
  if (heap(x, T_LONG) && heap(y, T_LONG)) {
    if (nn(x) != nn(y)) return false;
    *r = (int64_t)cntv(3, pJ(x), pJ(y), nn(x), c);
    return true;
  }
  if (heap(x, T_LONG) && fz_intatom(y, &k)) return *r = (int64_t)cnts(3, pJ(x), k, nn(x), c), true;
  if (fz_intatom(x, &k) && heap(y, T_LONG))
    return *r = (int64_t)cnts(3, pJ(y), k, nn(y), MIRROR[c]), true;
  // chars with chars compare unsigned: the ordinary comparison
  bool cx = tp(x) == T_CHAR || tp(x) == T_CA, cy = tp(y) == T_CHAR || tp(y) == T_CA;
  if (cx && cy) return false;
  int wx = narrow(x), wy = narrow(y);
  if (wx >= 0 && wx == wy) {
    if (nn(x) != nn(y)) return false;
    *r = (int64_t)cntv(wx, pG(x), pG(y), nn(x), c);
    return true;
  }
  if (wx >= 0 && numatom(y, &k, true) && fits(k, wx))
    return *r = (int64_t)cnts(wx, pG(x), k, nn(x), c), true;
  if (wy >= 0 && numatom(x, &k, true) && fits(k, wy))
    return *r = (int64_t)cnts(wy, pG(y), k, nn(y), MIRROR[c]), true;
  return false;
}

K fz_fred_fast(int c, K x, K y) {
  if (fz_fast_off) return 0;
  if (c == 18) {  // x and y heap values (fredC sends the others to the compress form)
    if (isimm(x) || isimm(y) || tp(y) != T_BYTE || !nn(y) || nn(y) > nn(x)) return 0;
    uint64_t m = nn(y);
    if (tp(x) == T_FLOAT) {
      int32_t flag = 0;
      double s = fz_masktree(pF(x), nullptr, pG(y), m, &flag, 0.0);
      return flag || s != s ? 0 : af(s);
    }
    if (tp(x) != T_LONG) return 0;
    const int64_t* px = pJ(x);
    const uint8_t* pm = pG(y);
    uint32_t bad = 0;
    uint64_t s = fz_par_sum(
        m, [&](uint64_t a, uint64_t e, uint32_t* f) { return masksum_i64(px + a, pm + a, e - a, f); },
        &bad);
    return bad ? 0 : aint((int64_t)s);
  }
  if (c == 3) {
    if (isimm(x) || isimm(y) || tp(x) != tp(y) || nn(x) != nn(y)) return 0;
    uint64_t n = nn(x);
    // +/ adds to a seed of 0.0; a NaN sum is left to the ordinary *, whose NaN products are
    // canonical
    if (tp(x) == T_FLOAT) {
      bool nan;
      double s = xdot(pF(x), pF(y), n, &nan);
      return nan ? 0 : af(s);
    }
    if (tp(x) != T_LONG) return 0;
    const int64_t *a = pJ(x), *b = pJ(y);
    return aint((int64_t)fz_par_sum(n, [&](uint64_t s, uint64_t e, uint32_t*) {
      return dot_i64(a + s, b + s, e - s);
    }));
  }
  int64_t r;
  if (c >= 8 && c <= 10 && count(c - 8, x, y, &r)) return aint(r);
  return 0;
}
