// kern_arith.cpp: elementwise float and 64-bit integer kernels and the integer dot product,
// two lanes per 128-bit step, with their scalar references.
#include "arith/kern_arith.h"
#include "arith/simd.h"
#include "arith/ari_loop.h"

// One float op per item, two lanes a step, the odd last item alone. dst may equal a or b: every
// step reads both lanes before it stores them.
#define F64_KERNEL(name, refname, OP)                                                   \
  void name(const double* a, const double* b, double* dst, uint64_t n) {                \
    uint64_t i = 0;                                                                     \
    for (; i + 2 <= n; i += 2) vst(dst + i, ld_f64(a + i) OP ld_f64(b + i));            \
    if (i < n) dst[i] = a[i] OP b[i];                                                   \
  }                                                                                     \
  void refname(const double* a, const double* b, double* dst, uint64_t n) {             \
    for (uint64_t i = 0; i < n; i++) dst[i] = a[i] OP b[i];                             \
  }
F64_KERNEL(simd_add_f64, ref_add_f64, +)
F64_KERNEL(simd_sub_f64, ref_sub_f64, -)
F64_KERNEL(simd_mul_f64, ref_mul_f64, *)
F64_KERNEL(simd_div_f64, ref_div_f64, /)

void simd_add_i64(const int64_t* a, const int64_t* b, int64_t* dst, uint64_t n) {
  uint64_t i = 0;
  for (; i + 2 <= n; i += 2) vst(dst + i, (v2i64)((v2u64)ld_i64(a + i) + (v2u64)ld_i64(b + i)));
  if (i < n) dst[i] = (int64_t)((uint64_t)a[i] + (uint64_t)b[i]);
}
void ref_add_i64(const int64_t* a, const int64_t* b, int64_t* dst, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) dst[i] = (int64_t)((uint64_t)a[i] + (uint64_t)b[i]);
}

// There is no 64-bit lane multiply on SSE2 or NEON: the loop is written per item on unsigned
// values (wrapping, no undefined overflow), which the compiler schedules two products at a time.
KV_LOOP void simd_mul_i64(const int64_t* a, const int64_t* b, int64_t* dst, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) {
    uint64_t x, y;
    memcpy(&x, a + i, 8);
    memcpy(&y, b + i, 8);
    uint64_t r = x * y;
    memcpy(dst + i, &r, 8);
  }
}
void ref_mul_i64(const int64_t* a, const int64_t* b, int64_t* dst, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) dst[i] = (int64_t)((uint64_t)a[i] * (uint64_t)b[i]);
}

int32_t simd_mulnan_f64(const double* a, const double* b, double* dst, uint64_t n) {
  v2i64 nan = {0, 0};
  uint64_t i = 0;
  for (; i + 2 <= n; i += 2) {
    v2f64 p = ld_f64(a + i) * ld_f64(b + i);
    nan |= (p != p);
    vst(dst + i, p);
  }
  int32_t f = vany(nan);
  if (i < n) {
    double p = a[i] * b[i];
    dst[i] = p;
    f |= p != p;
  }
  return f;
}
int32_t ref_mulnan_f64(const double* a, const double* b, double* dst, uint64_t n) {
  int32_t f = 0;
  for (uint64_t i = 0; i < n; i++) {
    dst[i] = a[i] * b[i];
    f |= dst[i] != dst[i];
  }
  return f;
}

// Eight partial sums (four two-lane accumulators); every product and sum wraps, so the order of
// summation cannot be observed.
int64_t simd_dot_i64(const int64_t* a, const int64_t* b, uint64_t n) {
  uint64_t s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  uint64_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (int k = 0; k < 8; k++) s[k] += (uint64_t)a[i + k] * (uint64_t)b[i + k];
  for (; i + 2 <= n; i += 2) {
    s[0] += (uint64_t)a[i] * (uint64_t)b[i];
    s[1] += (uint64_t)a[i + 1] * (uint64_t)b[i + 1];
  }
  uint64_t t = ((s[0] + s[2]) + (s[4] + s[6])) + ((s[1] + s[3]) + (s[5] + s[7]));
  if (i < n) t += (uint64_t)a[i] * (uint64_t)b[i];
  return (int64_t)t;
}
int64_t ref_dot_i64(const int64_t* a, const int64_t* b, uint64_t n) {
  uint64_t t = 0;
  for (uint64_t i = 0; i < n; i++) t += (uint64_t)a[i] * (uint64_t)b[i];
  return (int64_t)t;
}
