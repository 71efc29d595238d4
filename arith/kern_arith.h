// kern_arith.h: raw-memory vector kernels of arithmetic, comparison counts and range probes.
// Pointers and item counts in, results in caller buffers; nothing allocated, no errors.
// Each kernel has a plain scalar reference (ref_*) that gives bit-identical results.
#pragma once
#include <stdint.h>

// ---- elementwise arithmetic; dst may be a, b or both, no other overlap -------------------
void simd_add_f64(const double* a, const double* b, double* dst, uint64_t n);
void simd_sub_f64(const double* a, const double* b, double* dst, uint64_t n);
void simd_mul_f64(const double* a, const double* b, double* dst, uint64_t n);
void simd_div_f64(const double* a, const double* b, double* dst, uint64_t n);
void simd_add_i64(const int64_t* a, const int64_t* b, int64_t* dst, uint64_t n);  // wraps
void simd_mul_i64(const int64_t* a, const int64_t* b, int64_t* dst, uint64_t n);  // low 64 bits
int32_t simd_mulnan_f64(const double* a, const double* b, double* dst, uint64_t n);  // 1: a NaN product
int64_t simd_dot_i64(const int64_t* a, const int64_t* b, uint64_t n);  // sum of products mod 2^64

// ---- compare masks and counted compares ----------------------------------------------------
// Float routines: ordered IEEE comparisons; *flag = 1 when an input (or s) is NaN or -0.0, so
// the caller redoes the work by the language's order.
// mask routines: op 0 <, any other >
void simd_cmps_f64(const double* x, uint8_t* dst, uint64_t n, int32_t op, int32_t* flag, double s);
void simd_cmpv_f64(const double* a, const double* b, uint8_t* dst, uint64_t n, int32_t op, int32_t* flag);
// counting routines: op 0 <, 1 >, any other =
uint64_t simd_cntcmps_f64(const double* x, uint64_t n, int32_t op, int32_t* flag, double s);
uint64_t simd_cntcmpv_f64(const double* a, const double* b, uint64_t n, int32_t op, int32_t* flag);
uint64_t simd_cntcmps_i64(const int64_t* x, int64_t s, uint64_t n, int32_t op);
uint64_t simd_cntcmpv_i64(const int64_t* a, const int64_t* b, uint64_t n, int32_t op);
uint64_t simd_cntcmps_i32(const int32_t* x, int32_t s, uint64_t n, int32_t op);
uint64_t simd_cntcmpv_i32(const int32_t* a, const int32_t* b, uint64_t n, int32_t op);
uint64_t simd_cntcmps_i16(const int16_t* x, int32_t s, uint64_t n, int32_t op);  // s fits 16 bits
uint64_t simd_cntcmpv_i16(const int16_t* a, const int16_t* b, uint64_t n, int32_t op);
uint64_t simd_cntcmps_i8(const int8_t* x, int32_t s, uint64_t n, int32_t op);    // s fits 8 bits
uint64_t simd_cntcmpv_i8(const int8_t* a, const int8_t* b, uint64_t n, int32_t op);

// ---- range probe and masked sums -----------------------------------------------------------
// min, max (ordered), asc (no descent), flags bit 0 NaN seen, bit 1 -0.0 seen; n >= 1
void simd_frange0_f64(const double* x, uint64_t n, double* min, double* max, int32_t* asc, int32_t* flags);
// sum of x[i] (+ a*y[i] when y is given) over mask[i] != 0, in a fixed 8-lane order;
// *flag = 1 and 0.0 when a mask byte exceeds 1
double masktree(const double* x, const double* y, const uint8_t* mask, uint64_t n, int32_t* flag, double a);
// wrapping sum of values[i] over mask[i] != 0; *flag = 1 when a mask byte exceeds 1
int64_t simd_masksum_i64(const int64_t* values, const uint8_t* mask, uint64_t n, int32_t* flag);

// ---- scalar references ---------------------------------------------------------------------
void ref_add_f64(const double* a, const double* b, double* dst, uint64_t n);
void ref_sub_f64(const double* a, const double* b, double* dst, uint64_t n);
void ref_mul_f64(const double* a, const double* b, double* dst, uint64_t n);
void ref_div_f64(const double* a, const double* b, double* dst, uint64_t n);
void ref_add_i64(const int64_t* a, const int64_t* b, int64_t* dst, uint64_t n);
void ref_mul_i64(const int64_t* a, const int64_t* b, int64_t* dst, uint64_t n);
int32_t ref_mulnan_f64(const double* a, const double* b, double* dst, uint64_t n);
int64_t ref_dot_i64(const int64_t* a, const int64_t* b, uint64_t n);
void ref_cmps_f64(const double* x, uint8_t* dst, uint64_t n, int32_t op, int32_t* flag, double s);
void ref_cmpv_f64(const double* a, const double* b, uint8_t* dst, uint64_t n, int32_t op, int32_t* flag);
uint64_t ref_cntcmps_f64(const double* x, uint64_t n, int32_t op, int32_t* flag, double s);
uint64_t ref_cntcmpv_f64(const double* a, const double* b, uint64_t n, int32_t op, int32_t* flag);
// integer counted compares at any width (w = 8, 16, 32, 64 bits), signed
uint64_t ref_cntcmps_int(const void* x, int64_t s, uint64_t n, int32_t op, int w);
uint64_t ref_cntcmpv_int(const void* a, const void* b, uint64_t n, int32_t op, int w);
void ref_frange0_f64(const double* x, uint64_t n, double* min, double* max, int32_t* asc, int32_t* flags);
double ref_masktree(const double* x, const double* y, const uint8_t* mask, uint64_t n, int32_t* flag, double a);
int64_t ref_masksum_i64(const int64_t* values, const uint8_t* mask, uint64_t n, int32_t* flag);
