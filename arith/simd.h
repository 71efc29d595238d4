// simd.h: the one portable 128-bit vector layer of the engine: GCC/Clang vector_size(16)
// lane types, unaligned loads and stores through memcpy, and a few lane helpers built on the
// compiler's builtins (SSE2 code on x86-64, NEON on Arm; no intrinsics, no run-time dispatch).
#pragma once
#include <stdint.h>
#include <string.h>

typedef int8_t v16i8 __attribute__((vector_size(16)));
typedef uint8_t v16u8 __attribute__((vector_size(16)));
typedef int16_t v8i16 __attribute__((vector_size(16)));
typedef uint16_t v8u16 __attribute__((vector_size(16)));
typedef int32_t v4i32 __attribute__((vector_size(16)));
typedef uint32_t v4u32 __attribute__((vector_size(16)));
typedef int64_t v2i64 __attribute__((vector_size(16)));
typedef uint64_t v2u64 __attribute__((vector_size(16)));
typedef double v2f64 __attribute__((vector_size(16)));

// ---- loads and stores (any alignment) ------------------------------------------------------
template <class V> static inline V vld(const void* p) { V v; memcpy(&v, p, 16); return v; }
template <class V> static inline void vst(void* p, V v) { memcpy(p, &v, 16); }
static inline v16i8 ld_i8(const void* p) { return vld<v16i8>(p); }
static inline v16u8 ld_u8(const void* p) { return vld<v16u8>(p); }
static inline v4i32 ld_i32(const void* p) { return vld<v4i32>(p); }
static inline v2i64 ld_i64(const void* p) { return vld<v2i64>(p); }
static inline v2f64 ld_f64(const void* p) { return vld<v2f64>(p); }

// ---- broadcasts ------------------------------------------------------------------------------
static inline v16i8 splat_i8(int8_t x) { return (v16i8){x, x, x, x, x, x, x, x, x, x, x, x, x, x, x, x}; }
static inline v8i16 splat_i16(int16_t x) { return (v8i16){x, x, x, x, x, x, x, x}; }
static inline v4i32 splat_i32(int32_t x) { return (v4i32){x, x, x, x}; }
static inline v2i64 splat_i64(int64_t x) { return (v2i64){x, x}; }
static inline v2f64 splat_f64(double x) { return (v2f64){x, x}; }

// ---- select, minimum, maximum (compare and select; never fmin/minpd for floats) -----------
// m is a lane mask (all ones or all zeros per lane, as a comparison gives): m ? a : b.
template <class V, class M> static inline V vsel(M m, V a, V b) {
  typedef __typeof__(m) MI;
  return (V)(((MI)a & m) | ((MI)b & ~m));
}
template <class V> static inline V vmin(V a, V b) { return vsel<V>(a < b, a, b); }
template <class V> static inline V vmax(V a, V b) { return vsel<V>(a > b, a, b); }

// a > b per signed 64-bit lane. x86-64 before SSE4.2 has no 64-bit lane compare (the compiler
// would move every lane through scalar registers): the sign of b - a corrected for overflow
// ((b - a) ^ ((b ^ a) & ((b - a) ^ b))), spread from each high half over its lane.
static inline v2i64 vgt64(v2i64 a, v2i64 b) {
#if defined(__x86_64__) && !defined(__SSE4_2__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  v2i64 d = (v2i64)((v2u64)b - (v2u64)a);
  v4i32 h = (v4i32)(d ^ ((b ^ a) & (d ^ b))) >> 31;
  return (v2i64)__builtin_shufflevector(h, h, 1, 1, 3, 3);
#else
  return a > b;
#endif
}
// a == b per 64-bit lane: both 32-bit halves equal (x86-64 before SSE4.1 has no 64-bit lane
// equality either)
static inline v2i64 veq64(v2i64 a, v2i64 b) {
#if defined(__x86_64__) && !defined(__SSE4_1__)
  v4i32 e = (v4i32)a == (v4i32)b;
  return (v2i64)(e & __builtin_shufflevector(e, e, 1, 0, 3, 2));
#else
  return a == b;
#endif
}
// the 64-bit lane minimum and maximum through that compare (chosen over the templates)
static inline v2i64 vmin(v2i64 a, v2i64 b) { return vsel<v2i64>(vgt64(a, b), b, a); }
static inline v2i64 vmax(v2i64 a, v2i64 b) { return vsel<v2i64>(vgt64(a, b), a, b); }

// the odd (or even) 32-bit lanes of a then b; on a little-endian machine the odd lanes are the
// high halves of the four 64-bit lanes
static inline v4i32 vodd32(v2i64 a, v2i64 b) { return __builtin_shufflevector((v4i32)a, (v4i32)b, 1, 3, 5, 7); }
static inline v4i32 veven32(v2i64 a, v2i64 b) { return __builtin_shufflevector((v4i32)a, (v4i32)b, 0, 2, 4, 6); }
static inline v4i32 vhi32(v2i64 a, v2i64 b) {
  return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? vodd32(a, b) : veven32(a, b);
}
static inline v4i32 vlo32(v2i64 a, v2i64 b) {
  return __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? veven32(a, b) : vodd32(a, b);
}

// ---- horizontal reductions -------------------------------------------------------------------
static inline int64_t hsum_i64(v2i64 v) { return (int64_t)((uint64_t)v[0] + (uint64_t)v[1]); }
static inline int64_t hsum_i32(v4i32 v) { return (int64_t)v[0] + v[1] + v[2] + v[3]; }
template <class V> static inline auto hmin(V v) {
  auto m = v[0];
  for (unsigned i = 1; i < sizeof(V) / sizeof(m); i++) m = v[i] < m ? v[i] : m;
  return m;
}
template <class V> static inline auto hmax(V v) {
  auto m = v[0];
  for (unsigned i = 1; i < sizeof(V) / sizeof(m); i++) m = v[i] > m ? v[i] : m;
  return m;
}
// 1 when any bit of the vector is set
template <class V> static inline bool vany(V v) {
  v2u64 u = (v2u64)v;
  return (u[0] | u[1]) != 0;
}

// ---- lane reversal (the reverse verb) ------------------------------------------------------
static inline v16i8 vrev8(v16i8 v) {
  return __builtin_shufflevector(v, v, 15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
}
static inline v8i16 vrev16(v8i16 v) { return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0); }
static inline v4i32 vrev32(v4i32 v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }
static inline v2i64 vrev64(v2i64 v) { return __builtin_shufflevector(v, v, 1, 0); }

// ---- widening (sign extension of the low lanes) --------------------------------------------
static inline v2i64 widen_lo_i32(v4i32 v) {
  return __builtin_convertvector(__builtin_shufflevector(v, v, 0, 1), v2i64);
}
static inline v2i64 widen_hi_i32(v4i32 v) {
  return __builtin_convertvector(__builtin_shufflevector(v, v, 2, 3), v2i64);
}
// the four int32 lanes of v as floats, two and two: each as the bits of 2^52 + 2^31 + v, less that
// offset (exact), where a conversion of the high lanes would go through scalar registers
static inline void cvt_f64(v4i32 v, v2f64* lo, v2f64* hi) {
  const v4i32 e = splat_i32(0x43300000), u = v ^ splat_i32(INT32_MIN);
  const v2f64 o = splat_f64(4503601774854144.0);  // 2^52 + 2^31
  *lo = (v2f64)__builtin_shufflevector(u, e, 0, 4, 1, 5) - o;
  *hi = (v2f64)__builtin_shufflevector(u, e, 2, 6, 3, 7) - o;
}

// ---- float bits ----------------------------------------------------------------------------
static inline uint64_t f2u(double d) { uint64_t u; memcpy(&u, &d, 8); return u; }
static inline double u2f(uint64_t u) { double d; memcpy(&d, &u, 8); return d; }
// the bits of d with every NaN made the canonical 0x7ff8000000000000
static inline uint64_t fcanon(double d) { return d != d ? 0x7ff8000000000000ull : f2u(d); }
