// kern_compress.h: compress and where kernels over raw memory: items or positions selected by
// a byte mask, or by comparing signed bytes with a scalar. They allocate nothing and never fail.
#pragma once
#include <stdint.h>

// Mask routines: dst[0..k-1] gets the values (positions) whose mask byte is non-zero, k is
// returned. dst needs room for n items: a routine may write dst[k] (one past the count) when
// k < n, never index n or beyond. *flag is always written: 1 when some mask byte is above 1.
uint64_t simd_compress_8(const uint8_t* v, const uint8_t* mask, uint8_t* dst, uint64_t n, int32_t* flag);
uint64_t simd_compress_16(const uint16_t* v, const uint8_t* mask, uint16_t* dst, uint64_t n, int32_t* flag);
uint64_t simd_compress_32(const uint32_t* v, const uint8_t* mask, uint32_t* dst, uint64_t n, int32_t* flag);
uint64_t simd_compress_64(const uint64_t* v, const uint8_t* mask, uint64_t* dst, uint64_t n, int32_t* flag);
uint64_t simd_where_i32(const uint8_t* mask, int32_t* dst, uint64_t n, int32_t* flag);
uint64_t simd_where_i16(const uint8_t* mask, int16_t* dst, uint64_t n, int32_t* flag);

// Compare-driven routines: op 0 <, 1 >, 2 = (any other value <), comparing the signed byte
// x[j] with the low byte of s read as signed. Same bounds as above, no flag.
uint64_t simd_wherecmp_i8_32(const int8_t* x, int32_t s, int32_t op, uint64_t n, int32_t* dst);
uint64_t simd_wherecmp_i8_16(const int8_t* x, int32_t s, int32_t op, uint64_t n, int16_t* dst);
uint64_t simd_compresscmp_8(const uint8_t* v, const int8_t* keys, int32_t s, int32_t op, uint64_t n, uint8_t* dst);
uint64_t simd_compresscmp_16(const uint16_t* v, const int8_t* keys, int32_t s, int32_t op, uint64_t n, uint16_t* dst);
uint64_t simd_compresscmp_32(const uint32_t* v, const int8_t* keys, int32_t s, int32_t op, uint64_t n, uint32_t* dst);
uint64_t simd_compresscmp_64(const uint64_t* v, const int8_t* keys, int32_t s, int32_t op, uint64_t n, uint64_t* dst);
