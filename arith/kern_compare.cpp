// kern_compare.cpp: float compare masks with the exactness flag, and counted comparisons of
// floats and of signed integers at 8, 16, 32 and 64 bits, with their scalar references.
#include "arith/kern_arith.h"
#include "arith/simd.h"

// The flag condition: -0.0 or any NaN, where the hardware order and the language's differ.
static inline bool fbad(double d) {
  uint64_t u = f2u(d);
  // With the sign bit masked off, infinity is exactly 0x7ff0000000000000 and passes unflagged; a
  // larger magnitude is a NaN of either sign.
  return u == 0x8000000000000000ull || (u & 0x7fffffffffffffffull) > 0x7ff0000000000000ull;
}

// Flag accumulation in the loops, cheap on every target: NaN lanes by v != v, and zeros kept
// with their bits ((v == 0) AND bits), whose sign bit is set only for -0.0.
struct FBad {
  // Both fields only gather bits by OR, so a single any() after the loop answers for every lane
  // passed to add(). Tail items never enter here; the callers test them with fbad.
  v2i64 nan = {0, 0}, zero = {0, 0};
  inline void add(v2f64 v) {
    nan |= (v2i64)(v != v);
    zero |= (v2i64)(v == (v2f64){0.0, 0.0}) & (v2i64)v;
  }
  // Read as signed, the OR of the two lanes is negative exactly when one of them has its top bit
  // set. +0.0 contributes no bits, and a non-zero or NaN lane was masked to 0 in add().
  inline bool any() const { return vany(nan) || ((zero[0] | zero[1]) < 0); }
};

// Scalar counterpart of vc, used for loop tails and by references. A NaN operand makes all three
// comparisons false, just as it does in a vector lane, so tail and loop agree.
template <class A, class B> static inline bool scmp(A x, B y, int32_t op) {
  return op == 0 ? x < y : op == 1 ? x > y : x == y;
}
// op as a template argument, so the loops hold one comparison: 0 <, 1 >, 2 =
template <int OP, class V> static inline auto vc(V x, V y) {
  if constexpr (OP == 0) return x < y;
  else if constexpr (OP == 1) return x > y;
  else return x == y;
}
// op is known only at run time while a template argument must be a constant, so call names a macro
// that is expanded with the literals 0, 1 and 2, and only the chosen arm runs.
#define BY_OP(op, call) ((op) == 0 ? call(0) : (op) == 1 ? call(1) : call(2))

// ---- masks ---------------------------------------------------------------------------------
template <int OP> static bool cmps_loop(const double* x, uint8_t* dst, uint64_t n, double s) {
  v2f64 vs = splat_f64(s);
  FBad bad;
  uint64_t i = 0;
  for (; i + 2 <= n; i += 2) {
    v2f64 v = ld_f64(x + i);
    v2i64 m = (v2i64)vc<OP>(v, vs);
    bad.add(v);
    // A true lane is -1, so its negation stores the byte 1; a false lane stores 0.
    dst[i] = (uint8_t)-m[0];
    dst[i + 1] = (uint8_t)-m[1];
  }
  bool f = bad.any();
  // The comma keeps both assignments under the if, so an even n never reads x[n] or writes dst[n].
  if (i < n) dst[i] = scmp(x[i], s, OP), f |= fbad(x[i]);
  return f;
}
void simd_cmps_f64(const double* x, uint8_t* dst, uint64_t n, int32_t op, int32_t* flag, double s) {
  // Only two masks exist here: op 2 selects > as well, unlike the counting routines, where it
  // means =.
  bool f = op ? cmps_loop<1>(x, dst, n, s) : cmps_loop<0>(x, dst, n, s);
  *flag = f || fbad(s);
}
void ref_cmps_f64(const double* x, uint8_t* dst, uint64_t n, int32_t op, int32_t* flag, double s) {
  // s alone can raise the flag, even when n is 0.
  int32_t f = fbad(s);
  for (uint64_t i = 0; i < n; i++) {
    dst[i] = op ? x[i] > s : x[i] < s;
    f |= fbad(x[i]);
  }
  *flag = f;
}

template <int OP> static bool cmpv_loop(const double* a, const double* b, uint8_t* dst, uint64_t n) {
  FBad bad;
  uint64_t i = 0;
  for (; i + 2 <= n; i += 2) {
    v2f64 u = ld_f64(a + i), v = ld_f64(b + i);
    v2i64 m = (v2i64)vc<OP>(u, v);
    // Either operand can make the result inexact, so both go into the flag; with no scalar
    // operand, the loop and tail together decide it.
    bad.add(u), bad.add(v);
    dst[i] = (uint8_t)-m[0];
    dst[i + 1] = (uint8_t)-m[1];
  }
  bool f = bad.any();
  if (i < n) dst[i] = scmp(a[i], b[i], OP), f |= fbad(a[i]) | fbad(b[i]);
  return f;
}
void simd_cmpv_f64(const double* a, const double* b, uint8_t* dst, uint64_t n, int32_t op, int32_t* flag) {
  *flag = op ? cmpv_loop<1>(a, b, dst, n) : cmpv_loop<0>(a, b, dst, n);
}
void ref_cmpv_f64(const double* a, const double* b, uint8_t* dst, uint64_t n, int32_t op, int32_t* flag) {
  int32_t f = 0;
  for (uint64_t i = 0; i < n; i++) {
    dst[i] = op ? a[i] > b[i] : a[i] < b[i];
    f |= fbad(a[i]) | fbad(b[i]);
  }
  *flag = f;
}

// ---- counted float compares ----------------------------------------------------------------
template <int OP> static uint64_t cnts_f(const double* x, uint64_t n, int32_t* flag, double s) {
  v2f64 vs = splat_f64(s);
  v2i64 c0 = {0, 0}, c1 = c0;
  FBad bad;
  uint64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v2f64 u = ld_f64(x + i), v = ld_f64(x + i + 2);
    c0 -= (v2i64)vc<OP>(u, vs);
    c1 -= (v2i64)vc<OP>(v, vs);
    bad.add(u), bad.add(v);
  }
  uint64_t t = (uint64_t)hsum_i64(c0 + c1);
  bool f = bad.any() || fbad(s);
  // Up to three items remain, hence a loop where the two-item kernels need a single if. The count
  // is returned even when the flag is set.
  for (; i < n; i++) t += scmp(x[i], s, OP), f |= fbad(x[i]);
  *flag = f;
  return t;
}
uint64_t simd_cntcmps_f64(const double* x, uint64_t n, int32_t op, int32_t* flag, double s) {
#define CALL(o) cnts_f<o>(x, n, flag, s)
  return BY_OP(op, CALL);
#undef CALL
}
uint64_t ref_cntcmps_f64(const double* x, uint64_t n, int32_t op, int32_t* flag, double s) {
  uint64_t t = 0;
  int32_t f = fbad(s);
  for (uint64_t i = 0; i < n; i++) t += scmp(x[i], s, op), f |= fbad(x[i]);
  *flag = f;
  return t;
}
template <int OP> static uint64_t cntv_f(const double* a, const double* b, uint64_t n, int32_t* flag) {
  v2i64 c = {0, 0};
  FBad bad;
  uint64_t i = 0;
  for (; i + 2 <= n; i += 2) {
    v2f64 u = ld_f64(a + i), v = ld_f64(b + i);
    c -= (v2i64)vc<OP>(u, v);
    bad.add(u), bad.add(v);
  }
  uint64_t t = (uint64_t)hsum_i64(c);
  bool f = bad.any();
  // The loop advances by two, so at most one item is left.
  if (i < n) t += scmp(a[i], b[i], OP), f |= fbad(a[i]) | fbad(b[i]);
  *flag = f;
  return t;
}
uint64_t simd_cntcmpv_f64(const double* a, const double* b, uint64_t n, int32_t op, int32_t* flag) {
#define CALL(o) cntv_f<o>(a, b, n, flag)
  return BY_OP(op, CALL);
#undef CALL
}
uint64_t ref_cntcmpv_f64(const double* a, const double* b, uint64_t n, int32_t op, int32_t* flag) {
  uint64_t t = 0;
  int32_t f = 0;
  for (uint64_t i = 0; i < n; i++) t += scmp(a[i], b[i], op), f |= fbad(a[i]) | fbad(b[i]);
  *flag = f;
  return t;
}

// ---- counted integer compares --------------------------------------------------------------
// 64 bits: four two-lane accumulators, eight items a step; each true lane is all ones, so
// subtracting it counts one.
template <int OP> static uint64_t cnts_j(const int64_t* x, int64_t s, uint64_t n) {
  v2i64 vs = splat_i64(s), c0 = {0, 0}, c1 = c0, c2 = c0, c3 = c0;
  uint64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    c0 -= (v2i64)vc<OP>(ld_i64(x + i), vs);
    c1 -= (v2i64)vc<OP>(ld_i64(x + i + 2), vs);
    c2 -= (v2i64)vc<OP>(ld_i64(x + i + 4), vs);
    c3 -= (v2i64)vc<OP>(ld_i64(x + i + 6), vs);
  }
  uint64_t t = (uint64_t)hsum_i64((c0 + c1) + (c2 + c3));
  // Fewer than eight items remain: with n = 19 the loop covers 16 and this adds the last 3.
  for (; i < n; i++) t += scmp(x[i], s, OP);
  return t;
}
template <int OP> static uint64_t cntv_j(const int64_t* a, const int64_t* b, uint64_t n) {
  v2i64 c0 = {0, 0}, c1 = c0, c2 = c0, c3 = c0;
  uint64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    c0 -= (v2i64)vc<OP>(ld_i64(a + i), ld_i64(b + i));
    c1 -= (v2i64)vc<OP>(ld_i64(a + i + 2), ld_i64(b + i + 2));
    c2 -= (v2i64)vc<OP>(ld_i64(a + i + 4), ld_i64(b + i + 4));
    c3 -= (v2i64)vc<OP>(ld_i64(a + i + 6), ld_i64(b + i + 6));
  }
  uint64_t t = (uint64_t)hsum_i64((c0 + c1) + (c2 + c3));
  for (; i < n; i++) t += scmp(a[i], b[i], OP);
  return t;
}
uint64_t simd_cntcmps_i64(const int64_t* x, int64_t s, uint64_t n, int32_t op) {
#define CALL(o) cnts_j<o>(x, s, n)
  return BY_OP(op, CALL);
#undef CALL
}
uint64_t simd_cntcmpv_i64(const int64_t* a, const int64_t* b, uint64_t n, int32_t op) {
#define CALL(o) cntv_j<o>(a, b, n)
  return BY_OP(op, CALL);
#undef CALL
}

// 8, 16, 32 bits: blocks of 128 items; the lanes count the block's true results (at most 128
// in all, so no lane and no block sum overflows), then the block sum joins the 64-bit total.
template <class T, class V> static inline uint64_t lanesum(V c) {
  uint64_t t = 0;
  for (unsigned k = 0; k < sizeof(V) / sizeof(T); k++) t += (uint64_t)(uint8_t)c[k];
  return t;
}
// V must be a 16-byte vector of T lanes, since L is computed from that size.
template <int OP, class T, class V> static uint64_t cnts_n(const T* x, int32_t s, uint64_t n) {
  const unsigned L = 16 / sizeof(T);
  V vs;
  // The cast keeps only the low bits of s, so s must fit T for the count to be meaningful.
  for (unsigned k = 0; k < L; k++) vs[k] = (T)s;
  uint64_t t = 0, i = 0;
  for (; i + 128 <= n; i += 128) {
    // Gives a zero vector for any integer V. The counters restart with every block, which keeps
    // the bound on the lanes.
    V c = vs - vs;
    for (unsigned j = 0; j < 128; j += L) c -= (V)vc<OP>(vld<V>(x + i + j), vs);
    t += lanesum<T>(c);
  }
  // Takes up to 127 items; a vector shorter than 128 is counted here entirely.
  for (; i < n; i++) t += scmp(x[i], (T)s, OP);
  return t;
}
template <int OP, class T, class V> static uint64_t cntv_n(const T* a, const T* b, uint64_t n) {
  const unsigned L = 16 / sizeof(T);
  uint64_t t = 0, i = 0;
  for (; i + 128 <= n; i += 128) {
    V c = {0};
    // One vector pair per pass: 8, 16 or 32 passes per block, depending on the width of T.
    for (unsigned j = 0; j < 128; j += L) c -= (V)vc<OP>(vld<V>(a + i + j), vld<V>(b + i + j));
    t += lanesum<T>(c);
  }
  for (; i < n; i++) t += scmp(a[i], b[i], OP);
  return t;
}
// Defines both counting kernels of one width. op is tested once per call, outside the loops, and
// any value but 0 and 1 counts equal items.
#define NARROW(bits, T, V)                                                                       \
  uint64_t simd_cntcmps_i##bits(const T* x, int32_t s, uint64_t n, int32_t op) {                 \
    return op == 0 ? cnts_n<0, T, V>(x, s, n) : op == 1 ? cnts_n<1, T, V>(x, s, n) : cnts_n<2, T, V>(x, s, n); \
  }                                                                                              \
  uint64_t simd_cntcmpv_i##bits(const T* a, const T* b, uint64_t n, int32_t op) {                \
    return op == 0 ? cntv_n<0, T, V>(a, b, n) : op == 1 ? cntv_n<1, T, V>(a, b, n) : cntv_n<2, T, V>(a, b, n); \
  }
NARROW(32, int32_t, v4i32)
NARROW(16, int16_t, v8i16)
NARROW(8, int8_t, v16i8)

static inline int64_t rdw(const void* p, uint64_t i, int w) {
  switch (w) {
    case 8: return ((const int8_t*)p)[i];
    case 16: return ((const int16_t*)p)[i];
    case 32: return ((const int32_t*)p)[i];
    default: return ((const int64_t*)p)[i];
  }
}
// Compares with the whole of s, so it matches a narrow kernel only when s fits that width: at 8
// bits, 300 stays 300 here but becomes 44 there.
uint64_t ref_cntcmps_int(const void* x, int64_t s, uint64_t n, int32_t op, int w) {
  uint64_t t = 0;
  for (uint64_t i = 0; i < n; i++) t += scmp(rdw(x, i, w), s, op);
  return t;
}
uint64_t ref_cntcmpv_int(const void* a, const void* b, uint64_t n, int32_t op, int w) {
  uint64_t t = 0;
  for (uint64_t i = 0; i < n; i++) t += scmp(rdw(a, i, w), rdw(b, i, w), op);
  return t;
}
