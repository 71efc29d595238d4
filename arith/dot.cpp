// dot.cpp: the builtins wsm (dot product of two vectors) and cvm (co-moments: the cross and
// squared deviations from the means over the pairs that hold no null, and their count).
#include "arith/cast.h"
#include "arith/kern_reduce.h"
#include "arith/simd.h"
#include "language/apply.h"
#include "lists/lists.h"
#include "runtime/par.h"
#include <stddef.h>
#include <type_traits>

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
// two items as floats with their lane mask of non-null items (NaN of any bits, or 0N)
static inline void ld2(const double* p, uint64_t i, v2f64* v, v2i64* ok) {
  *v = ld_f64(p + i);
  *ok = (v2i64)(*v == *v);
}
static inline void ld2(const int64_t* p, uint64_t i, v2f64* v, v2i64* ok) {
  v2i64 a = ld_i64(p + i);
  *ok = (v2i64)(a != splat_i64(NJ));
  *v = __builtin_convertvector(a, v2f64);
}
static inline double one(const double* p, uint64_t i, bool* ok) { *ok = p[i] == p[i]; return p[i]; }
static inline double one(const int64_t* p, uint64_t i, bool* ok) { *ok = p[i] != NJ; return (double)p[i]; }
// one field of an array of pairs (every B bytes), its null as cvm_ok reads it
template <class I, size_t B> struct Every {
  const char* p;
  I operator[](uint64_t i) const {
    I v;
    memcpy(&v, p + B * i, sizeof v);
    return v;
  }
};
template <class P> static inline void ld2(P p, uint64_t i, v2f64* v, v2i64* ok) {
  auto a = p[i], b = p[i + 1];
  *ok = (v2i64){-(int64_t)cvm_ok(a), -(int64_t)cvm_ok(b)};
  typedef int32_t v2i32 __attribute__((vector_size(8)));
  if constexpr (sizeof(a) < 8) *v = __builtin_convertvector(((v2i32){(int32_t)a, (int32_t)b}), v2f64);  // both in one
  else *v = (v2f64){(double)a, (double)b};
}
// four items of x and of y from i (a, c and b, d as ld2 gives them)
template <class X, class Y> static inline void ld4(X x, Y y, uint64_t i, v2f64* a, v2i64* oa, v2f64* b, v2i64* ob,
                                                  v2f64* c, v2i64* oc, v2f64* d, v2i64* od) {
  ld2(x, i, a, oa), ld2(y, i, b, ob), ld2(x, i + 2, c, oc), ld2(y, i + 2, d, od);
}
// four pairs of narrow integers in one load: each pair as one 32-bit lane, x in its low half;
// a null is its type's least value, and a pair holding one is masked out in both lanes
template <class T> static inline void pair_lanes(v4i32 w, v2f64* a, v2i64* oa, v2f64* b, v2i64* ob, v2f64* c,
                                                 v2i64* oc, v2f64* d, v2i64* od) {
  v4i32 x = (w << 16) >> 16, y = w >> 16;
  cvt_f64(x, a, c), cvt_f64(y, b, d);
  if constexpr (cv_null<T>::value) {
    const v4i32 nul = splat_i32(std::numeric_limits<decltype(T::v)>::min());
    v4i32 k = (x != nul) & (y != nul);
    *oa = *ob = (v2i64)__builtin_shufflevector(k, k, 0, 0, 1, 1);
    *oc = *od = (v2i64)__builtin_shufflevector(k, k, 2, 2, 3, 3);
  } else *oa = *ob = *oc = *od = splat_i64(-1);
}
template <class X, class Y, size_t B> requires(sizeof(X) == sizeof(Y) && 2 * sizeof(X) == B && B <= 4)
static inline void ld4(Every<X, B> x, Every<Y, B>, uint64_t i, v2f64* a, v2i64* oa, v2f64* b, v2i64* ob, v2f64* c,
                       v2i64* oc, v2f64* d, v2i64* od) {
  v4i32 w;
  if constexpr (B == 2) {
    int64_t q;
    memcpy(&q, x.p + 2 * i, 8);
    v16i8 v = (v16i8)(v2i64){q, 0};  // each byte doubled, then shifted down: its 16-bit sign extension
    w = (v4i32)((v8i16)__builtin_shufflevector(v, v, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7) >> 8);
  } else memcpy(&w, x.p + 4 * i, 16);
  pair_lanes<X>(w, a, oa, b, ob, c, oc, d, od);
}
template <class P> static inline double one(P p, uint64_t i, bool* ok) {
  auto a = p[i];
  *ok = cvm_ok(a);
  return (double)a;
}

// Two passes over the used pairs (the means, then the deviations), each sum kept in 128-bit
// lanes of partial sums that are added at the end. The caller may give the pairs' count and
// means (g: m, mx, my) that the first pass would find, for the second pass alone.
template <class X, class Y> static void cvmK(X x, Y y, uint64_t n, double* out, const double* g = nullptr) {
  const v2f64 z = splat_f64(0);
  uint64_t i = 0, n2 = n & ~(uint64_t)1, n4 = n & ~(uint64_t)3;
  bool ua, ub;
  double la = n2 < n ? one(x, n2, &ua) : 0, lb = n2 < n ? one(y, n2, &ub) : 0;
  bool last = n2 < n && ua && ub;
  double m, mx, my;
  if (g) m = g[0], mx = g[1], my = g[2];
  else {
    v2i64 c0 = splat_i64(0), c1 = c0;
    v2f64 sx0 = z, sy0 = z, sx1 = z, sy1 = z;
    for (; i < n4; i += 4) {
      v2f64 a, b, c, d;
      v2i64 oa, ob, oc, od;
      ld4(x, y, i, &a, &oa, &b, &ob, &c, &oc, &d, &od);
      v2i64 u = oa & ob, k = oc & od;
      c0 -= u, c1 -= k;
      sx0 += vsel<v2f64>(u, a, z), sy0 += vsel<v2f64>(u, b, z);
      sx1 += vsel<v2f64>(k, c, z), sy1 += vsel<v2f64>(k, d, z);
    }
    for (; i < n2; i += 2) {
      v2f64 a, b;
      v2i64 oa, ob;
      ld2(x, i, &a, &oa), ld2(y, i, &b, &ob);
      v2i64 u = oa & ob;
      c0 -= u;
      sx0 += vsel<v2f64>(u, a, z), sy0 += vsel<v2f64>(u, b, z);
    }
    v2i64 cnt = c0 + c1;
    v2f64 sx = sx0 + sx1, sy = sy0 + sy1;
    m = (double)(cnt[0] + cnt[1]);
    double tx = sx[0] + sx[1], ty = sy[0] + sy[1];
    if (last) m += 1, tx += la, ty += lb;
    mx = tx / m, my = ty / m;
  }
  v2f64 vmx = splat_f64(mx), vmy = splat_f64(my);
  v2f64 p0 = z, q0 = z, r0 = z, p1 = z, q1 = z, r1 = z;
  for (i = 0; i < n4; i += 4) {
    v2f64 a, b, c, d;
    v2i64 oa, ob, oc, od;
    ld4(x, y, i, &a, &oa, &b, &ob, &c, &oc, &d, &od);
    v2i64 k = oa & ob, h = oc & od;
    v2f64 dx = vsel<v2f64>(k, a - vmx, z), dy = vsel<v2f64>(k, b - vmy, z);
    v2f64 ex = vsel<v2f64>(h, c - vmx, z), ey = vsel<v2f64>(h, d - vmy, z);
    p0 += dx * dy, q0 += dx * dx, r0 += dy * dy;
    p1 += ex * ey, q1 += ex * ex, r1 += ey * ey;
  }
  for (; i < n2; i += 2) {
    v2f64 a, b;
    v2i64 oa, ob;
    ld2(x, i, &a, &oa), ld2(y, i, &b, &ob);
    v2i64 k = oa & ob;
    v2f64 dx = vsel<v2f64>(k, a - vmx, z), dy = vsel<v2f64>(k, b - vmy, z);
    p0 += dx * dy, q0 += dx * dx, r0 += dy * dy;
  }
  v2f64 cxy = p0 + p1, cxx = q0 + q1, cyy = r0 + r1;
  out[0] = cxy[0] + cxy[1], out[1] = cxx[0] + cxx[1], out[2] = cyy[0] + cyy[1], out[3] = m;
  if (last) {
    double dx = la - mx, dy = lb - my;
    out[0] += dx * dy, out[1] += dx * dx, out[2] += dy * dy;
  }
}
void cvmFF(const double* x, const double* y, uint64_t n, double* o) { cvmK(x, y, n, o); }
void cvmFL(const double* x, const int64_t* y, uint64_t n, double* o) { cvmK(x, y, n, o); }
void cvmLF(const int64_t* x, const double* y, uint64_t n, double* o) { cvmK(x, y, n, o); }
void cvmLL(const int64_t* x, const int64_t* y, uint64_t n, double* o) { cvmK(x, y, n, o); }
// the kernel over pairs of any widths (the grouped engine's values, gathered by group)
template <class X, class Y> static void cvmPK(const void* p, uint64_t n, double* o, const double* g) {
  typedef CvPair<X, Y> P;
  const char* c = (const char*)p;
  cvmK(Every<X, sizeof(P)>{c}, Every<Y, sizeof(P)>{c + offsetof(P, y)}, n, o, g);
}
template <class X> static void cvmPX(const void* p, int yw, uint64_t n, double* o, const double* g) {
  switch (yw) {
    case 0: cvmPK<X, int8_t>(p, n, o, g); break;
    case 1: cvmPK<X, int16_t>(p, n, o, g); break;
    case 2: cvmPK<X, int32_t>(p, n, o, g); break;
    case 3: cvmPK<X, int64_t>(p, n, o, g); break;
    default: cvmPK<X, double>(p, n, o, g);
  }
}
// The pairs of 1- or 2-byte integers of one width without a null: their count and the sums of
// x and of y, as exact integers. The vector sums run in 16- or 32-bit lanes for as many pairs as
// cannot overflow them, then go into 64-bit totals.
template <class T> static void cv_sums(const char* p, uint64_t n, int64_t* c, int64_t* sx, int64_t* sy) {
  constexpr bool B = sizeof(T) == 1;
  constexpr uint64_t per = B ? 8 : 4, run = B ? 128 : 16384;  // pairs a load; loads a run
  typedef std::conditional_t<B, v8i16, v4i32> V;
  constexpr int h = B ? 8 : 16;
  const V nul = (V){} + (B ? -128 : -32768), z = (V){};
  int64_t tc = 0, tx = 0, ty = 0;
  uint64_t i = 0;
  for (uint64_t e = n / per * per; i < e;) {
    V ax = z, ay = z, ac = z;
    for (uint64_t k = 0; k < run && i < e; k++, i += per) {
      V w;
      memcpy(&w, p + sizeof(T) * 2 * i, 16);
      V x = (w << h) >> h, y = w >> h;
      V ok = cv_null<T>::value ? (V)((x != nul) & (y != nul)) : z - 1;  // (plain ints: every pair)
      ax += x & ok, ay += y & ok, ac -= ok;
    }
    for (uint64_t k = 0; k < 16 / sizeof(V{}[0]); k++) tx += ax[k], ty += ay[k], tc += ac[k];
  }
  for (; i < n; i++) {
    T a, b;
    memcpy(&a, p + sizeof(T) * 2 * i, sizeof a), memcpy(&b, p + sizeof(T) * (2 * i + 1), sizeof b);
    if (cvm_ok(a) & cvm_ok(b)) tx += a, ty += b, tc++;
  }
  *c = tc, *sx = tx, *sy = ty;
}
bool cvm_means(const void* p, int xw, int yw, uint64_t n, double* g) {
  if (!cvm_means_take(xw, yw)) return false;
  int64_t c, sx, sy;
  const char* q = (const char*)p;
  if (xw == 0) cv_sums<int8_t>(q, n, &c, &sx, &sy);
  else if (xw == 1) cv_sums<int16_t>(q, n, &c, &sx, &sy);
  else if (xw == 5) cv_sums<CvNull<int8_t>>(q, n, &c, &sx, &sy);
  else cv_sums<CvNull<int16_t>>(q, n, &c, &sx, &sy);
  if (!c) return false;
  double m = (double)c;
  g[0] = m, g[1] = (double)sx / m, g[2] = (double)sy / m;
  return true;
}
void cvmP(const void* p, int xw, int yw, uint64_t n, double* o, const double* g) {
  switch (xw) {
    case 5: cvmPK<CvNull<int8_t>, CvNull<int8_t>>(p, n, o, g); break;
    case 6: cvmPK<CvNull<int16_t>, CvNull<int16_t>>(p, n, o, g); break;
    case 7: cvmPK<CvNull<int32_t>, CvNull<int32_t>>(p, n, o, g); break;
    case 0: cvmPX<int8_t>(p, yw, n, o, g); break;
    case 1: cvmPX<int16_t>(p, yw, n, o, g); break;
    case 2: cvmPX<int32_t>(p, yw, n, o, g); break;
    case 3: cvmPX<int64_t>(p, yw, n, o, g); break;
    default: cvmPX<double>(p, yw, n, o, g);
  }
}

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
