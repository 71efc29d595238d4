// int_minmax.cpp: & | < > = of an int scalar with an int vector and of two int vectors (also
// the 32-bit symbol ids under =); min and max keep the integer type, comparisons give a byte
// vector of 0 and 1, split over the worker pool from 1,048,576 items.
#include "arith/ari_int.h"
#include "arith/ari_loop.h"
#include "arith/simd.h"
#include "runtime/par.h"

// ---- min and max: t ^ min(a ^ t, y ^ t), t all ones for max, so one loop serves both ---------
template <class T> KV_LOOP static void mm_sv(T a, const T* y, T* o, uint64_t n, T t) {
  // XOR with all ones reverses the signed order, so a minimum of the flipped values is a maximum
  // of the originals: for 3 and 5 the flipped values are -4 and -6, the smaller is -6, and
  // flipping it gives 5. With t = 0 nothing changes and the result is the plain minimum.
  T b = a ^ t;
  for (uint64_t i = 0; i < n; i++) {
    T v = y[i] ^ t;
    o[i] = (v < b ? v : b) ^ t;
  }
}
template <class T> KV_LOOP static void mm_vv(const T* x, const T* y, T* o, uint64_t n, T t) {
  for (uint64_t i = 0; i < n; i++) {
    T u = x[i] ^ t, v = y[i] ^ t;
    o[i] = (v < u ? v : u) ^ t;
  }
}

// 64-bit items: two lanes at a time through the vector compare (t -1: maximum, 0: minimum)
static void mm_sv(int64_t a, const int64_t* y, int64_t* o, uint64_t n, int64_t t) {
  // As a plain overload this is preferred to the template when T is int64_t. Pairs go through the
  // vector compare and the last loop takes the one item left when n is odd.
  uint64_t i = 0;
  v2i64 b = splat_i64(a);
  if (t) for (; i + 2 <= n; i += 2) vst(o + i, vmax(vld<v2i64>(y + i), b));
  else for (; i + 2 <= n; i += 2) vst(o + i, vmin(vld<v2i64>(y + i), b));
  for (; i < n; i++) o[i] = t ? (y[i] > a ? y[i] : a) : (y[i] < a ? y[i] : a);
}
static void mm_vv(const int64_t* x, const int64_t* y, int64_t* o, uint64_t n, int64_t t) {
  uint64_t i = 0;
  if (t) for (; i + 2 <= n; i += 2) vst(o + i, vmax(vld<v2i64>(x + i), vld<v2i64>(y + i)));
  else for (; i + 2 <= n; i += 2) vst(o + i, vmin(vld<v2i64>(x + i), vld<v2i64>(y + i)));
  for (; i < n; i++) o[i] = t ? (y[i] > x[i] ? y[i] : x[i]) : (y[i] < x[i] ? y[i] : x[i]);
}

// Consumes y. Min and max return one of their operands, so nothing can overflow and one pass at
// the wider of the two widths is enough, unlike the retry loop that addition needs.
K mmmzZ(int64_t a, K y, int32_t op) {
  if (!(y = as_int_vec(y))) return 0;
  int g = tZ(a);
  // Without this the cast (T)a below would cut off high bits of a scalar wider than y's items.
  if (tp(y) < g && !(y = ct(g, y))) return 0;
  int t = tp(y);
  uint64_t n = nn(y);
  K r = rcnt(y) == 1 ? clr_attr(y) : an((uint32_t)n, t);
  bywidth(t, [&](auto z) {
    typedef decltype(z) T;
    const T* s = (const T*)(uintptr_t)y;
    T* o = (T*)(uintptr_t)r;
    // The mask that mm_sv expects: all ones for max, zero for min.
    T t = (T)(op == OP_MAX ? -1 : 0);
    return par_chunks(n, [&](uint64_t i, uint64_t e) { mm_sv((T)a, s + i, o + i, e - i, t); return false; });
  });
  if (r != y) m0(y);
  return r;
}

K mmmZZ(K x, K y, int32_t op) {
  // x belongs to the caller, so conversions work on an added reference, released at the end as xr.
  K xr = as_int_vec(mR(x));
  if (!xr) return m0(y), (K)0;
  if (!(y = as_int_vec(y))) return m0(xr), (K)0;
  int t = tZmax(tp(xr), tp(y));
  if (tp(xr) != t && !(xr = ct(t, xr))) return m0(y), (K)0;
  if (tp(y) != t && !(y = ct(t, y))) return m0(xr), (K)0;
  uint64_t n = nn(y);
  // Only y may be overwritten, and only with a single reference; item i of the result needs
  // nothing but item i of the inputs, so splitting into chunks does not disturb it.
  K r = rcnt(y) == 1 ? clr_attr(y) : an((uint32_t)n, t);
  bywidth(t, [&](auto z) {
    typedef decltype(z) T;
    const T* p = (const T*)(uintptr_t)xr;
    const T* s = (const T*)(uintptr_t)y;
    T* o = (T*)(uintptr_t)r;
    T t = (T)(op == OP_MAX ? -1 : 0);
    return par_chunks(n, [&](uint64_t i, uint64_t e) { mm_vv(p + i, s + i, o + i, e - i, t); return false; });
  });
  m0(xr);
  if (r != y) m0(y);
  return r;
}

// ---- compare kernels (one result byte per item) --------------------------------------------
#define CMP_S(name, T, OP)                                                               \
  KV_LOOP void name(int64_t a, const void* y, uint8_t* o, uint64_t n) {                  \
    const T* p = (const T*)y;                                                            \
    T b = (T)a;                                                                          \
    for (uint64_t i = 0; i < n; i++) o[i] = b OP p[i];                                   \
  }
// The scalar is the left operand: ltng gives a < y[i]. The cast to T drops high bits, so cmpzZ
// settles integer scalars wider than the items before it picks a kernel.
CMP_S(ltng, int8_t, <) CMP_S(ltnh, int16_t, <) CMP_S(ltni, int32_t, <) CMP_S(ltnl, int64_t, <)
CMP_S(gtng, int8_t, >) CMP_S(gtnh, int16_t, >) CMP_S(gtni, int32_t, >) CMP_S(gtnl, int64_t, >)
CMP_S(eqlg, int8_t, ==) CMP_S(eqlh, int16_t, ==) CMP_S(eqli, int32_t, ==) CMP_S(eqll, int64_t, ==)
#define CMP_V(name, T, OP)                                                               \
  KV_LOOP void name(const void* x, const void* y, uint8_t* o, uint64_t n) {              \
    const T* p = (const T*)x;                                                            \
    const T* q = (const T*)y;                                                            \
    for (uint64_t i = 0; i < n; i++) o[i] = p[i] OP q[i];                                \
  }
CMP_V(ltnG, int8_t, <) CMP_V(ltnH, int16_t, <) CMP_V(ltnI, int32_t, <) CMP_V(ltnL, int64_t, <)
CMP_V(eqlG, int8_t, ==) CMP_V(eqlH, int16_t, ==) CMP_V(eqlI, int32_t, ==) CMP_V(eqlL, int64_t, ==)

static const CmpS cmp_s[3][4] = {{ltng, ltnh, ltni, ltnl}, {gtng, gtnh, gtni, gtnl}, {eqlg, eqlh, eqli, eqll}};
// Has no row for >, since cmpZZ swaps the operands and uses the < row.
static const CmpV cmp_v[2][4] = {{ltnG, ltnH, ltnI, ltnL}, {eqlG, eqlH, eqlI, eqlL}};

// width index 0..3 of an integer or symbol vector type
static inline int widx(int t) { return t == T_SYM ? 2 : t - T_BYTE; }

K cmpzZ(int64_t a, K y, int32_t op) {
  if (!(y = as_int_vec(y))) return 0;
  int t = tp(y);
  uint64_t n = nn(y);
  K r = an((uint32_t)n, T_BYTE);
  if (t != T_SYM && t < tZ(a)) {  // the scalar lies outside every value y can hold
    // The sign of the scalar decides for all items: with byte items and a = 1000, a < y is 0, a >
    // y is 1 and equality is 0 everywhere.
    uint8_t v = op == OP_LT ? a < 0 : op == OP_GT ? a > 0 : 0;
    memset(pG(r), v, n);
    m0(y);
    return r;
  }
  int w = widx(t);
  // The rows of cmp_s must follow the op codes from OP_LT on, and the columns the width index.
  CmpS k = cmp_s[op - OP_LT][w];
  int32_t T = arith_threads(n);
  if (T > 1) {
    PewJob j = {};
    j.fn = (const void*)k, j.a = (const void*)(uintptr_t)y, j.dst = pG(r), j.w = (uint64_t)a;
    // The input stride is the item size, 1 << w bytes: w = 2 gives 4. Results take one byte per
    // item.
    j.n = (uint32_t)n, j.g = 32, j.sa = 1u << w, j.sd = 1, j.T = T, j.mode = 1;
    par_run(T, pew_w, &j);
  } else {
    k(a, (const void*)(uintptr_t)y, pG(r), n);
  }
  m0(y);
  return r;
}

K cmpZZ(K x, K y, int32_t op) {
  // Handles chars and an x narrower than y by bringing both to the wider type on an added
  // reference to x, then calling itself. By then the types agree and chars have been converted, so
  // the second call goes straight to the compare.
  if (tp(x) == T_CHAR || tp(y) == T_CHAR || (tp(x) != T_SYM && tp(x) < tp(y))) {
    K x2 = as_int_vec(mR(x));
    if (!x2) return m0(y), (K)0;
    if (!(y = as_int_vec(y))) return m0(x2), (K)0;
    if (tp(x2) < tp(y) && !(x2 = ct(tp(y), x2))) return m0(y), (K)0;
    if (tp(y) < tp(x2) && !(y = ct(tp(x2), y))) return m0(x2), (K)0;
    K r = cmpZZ(x2, y, op);
    m0(x2);
    return r;
  }
  // Here x is a symbol vector or at least as wide as y, so converting y alone is enough.
  if (tp(y) != tp(x) && !(y = ct(tp(x), y))) return 0;
  uint64_t n = nn(y);
  K r = an((uint32_t)n, T_BYTE);
  int w = widx(tp(x));
  CmpV k = cmp_v[op == OP_EQ][w];
  // x > y is computed as y < x.
  const void* a = (const void*)(uintptr_t)(op == OP_GT ? y : x);
  const void* b = (const void*)(uintptr_t)(op == OP_GT ? x : y);
  int32_t T = arith_threads(n);
  if (T > 1) {
    PewJob j = {};
    j.fn = (const void*)k, j.a = a, j.b = b, j.dst = pG(r);
    j.n = (uint32_t)n, j.g = 32, j.sa = j.sb = 1u << w, j.sd = 1, j.T = T, j.mode = 0;
    par_run(T, pew_w, &j);
  } else {
    k(a, b, pG(r), n);
  }
  // a or b points into y, so it is released after the kernel or par_run has finished; x stays with
  // the caller.
  m0(y);
  return r;
}
