// kern_compress.cpp: compress and where by a byte mask (eight mask bytes read as one word:
// all-zero words skipped, all-one words copied as a block, mixed words written branch-free),
// and where and compress by comparing signed bytes with a scalar.
#include "arith/kern_compress.h"
#include <string.h>

// Eight mask bytes of 1. All bytes are equal, so the comparison with a loaded word does not depend
// on byte order.
static const uint64_t ONES8 = 0x0101010101010101ull;

// values of width sizeof(T); write-then-advance, so dst[k] may be written when k < n
template <class T>
static uint64_t compressT(const T* v, const uint8_t* m, T* dst, uint64_t n, int32_t* flag) {
  // k counts the items kept so far and never exceeds the number of items read, which keeps every
  // store at dst[k] below n.
  uint64_t k = 0, i = 0;
  uint8_t acc = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    memcpy(&w, m + i, 8);
    // Neither shortcut updates acc: their bytes are all 0 or all 1, which cannot raise the flag.
    if (w == 0) continue;
    if (w == ONES8) {
      // memcpy requires separate ranges, so dst must not overlap v.
      memcpy(dst + k, v + i, 8 * sizeof(T));
      k += 8;
      continue;
    }
    for (int j = 0; j < 8; j++) {
      uint8_t b = m[i + j];
      acc |= b;
      // The store is unconditional and only k decides whether it stays. With v = {7, 8, 9} and
      // mask {0, 1, 1}, 7 is written to dst[0] and then overwritten by 8, 9 goes to dst[1], and k
      // ends at 2.
      dst[k] = v[i + j];
      k += b != 0;
    }
  }
  for (; i < n; i++) {
    uint8_t b = m[i];
    acc |= b;
    dst[k] = v[i];
    k += b != 0;
  }
  *flag = acc > 1;
  return k;
}

uint64_t simd_compress_8(const uint8_t* v, const uint8_t* m, uint8_t* d, uint64_t n, int32_t* f) { return compressT(v, m, d, n, f); }
uint64_t simd_compress_16(const uint16_t* v, const uint8_t* m, uint16_t* d, uint64_t n, int32_t* f) { return compressT(v, m, d, n, f); }
uint64_t simd_compress_32(const uint32_t* v, const uint8_t* m, uint32_t* d, uint64_t n, int32_t* f) { return compressT(v, m, d, n, f); }
uint64_t simd_compress_64(const uint64_t* v, const uint8_t* m, uint64_t* d, uint64_t n, int32_t* f) { return compressT(v, m, d, n, f); }

// Same scheme as compressT, but the stored value is the item's position. T must hold n - 1, so the
// 16-bit form suits n up to 32768.
template <class T> static uint64_t whereT(const uint8_t* m, T* dst, uint64_t n, int32_t* flag) {
  uint64_t k = 0, i = 0;
  uint8_t acc = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    memcpy(&w, m + i, 8);
    if (w == 0) continue;
    if (w == ONES8) {
      // When all eight are selected, their positions are simply consecutive.
      for (int j = 0; j < 8; j++) dst[k + j] = (T)(i + j);
      k += 8;
      continue;
    }
    for (int j = 0; j < 8; j++) {
      uint8_t b = m[i + j];
      acc |= b;
      dst[k] = (T)(i + j);
      k += b != 0;
    }
  }
  for (; i < n; i++) {
    uint8_t b = m[i];
    acc |= b;
    dst[k] = (T)i;
    k += b != 0;
  }
  *flag = acc > 1;
  return k;
}
uint64_t simd_where_i32(const uint8_t* m, int32_t* d, uint64_t n, int32_t* f) { return whereT(m, d, n, f); }
uint64_t simd_where_i16(const uint8_t* m, int16_t* d, uint64_t n, int32_t* f) { return whereT(m, d, n, f); }

// x[j] op s with s read as a signed byte: op 1 >, 2 =, anything else <
template <int OP> static inline bool cmp8(int8_t x, int8_t s) {
  return OP == 1 ? x > s : OP == 2 ? x == s : x < s;
}
// Each position is written before its test and k moves only on a match. As k is at most j, the
// store stays inside n items, and a rejected position is overwritten by the next one.
template <int OP, class T>
static uint64_t wherecmpO(const int8_t* x, int8_t s, uint64_t n, T* dst) {
  uint64_t k = 0;
  for (uint64_t j = 0; j < n; j++) {
    dst[k] = (T)j;
    k += cmp8<OP>(x[j], s);
  }
  return k;
}
template <class T> static uint64_t wherecmpT(const int8_t* x, int32_t s, int32_t op, uint64_t n, T* dst) {
  // Only the low byte of s counts, read as signed: 200 compares as -56 and 300 as 44.
  int8_t b = (int8_t)(uint8_t)s;
  // op is resolved once here, so the loop carries a single fixed comparison.
  if (op == 1) return wherecmpO<1>(x, b, n, dst);
  if (op == 2) return wherecmpO<2>(x, b, n, dst);
  return wherecmpO<0>(x, b, n, dst);
}
uint64_t simd_wherecmp_i8_32(const int8_t* x, int32_t s, int32_t op, uint64_t n, int32_t* d) { return wherecmpT(x, s, op, n, d); }
uint64_t simd_wherecmp_i8_16(const int8_t* x, int32_t s, int32_t op, uint64_t n, int16_t* d) { return wherecmpT(x, s, op, n, d); }

// The keys in x decide and the items of v are copied, so both need n items. The last store may
// leave a rejected value at dst[k], beyond the returned count.
template <int OP, class T>
static uint64_t compresscmpO(const T* v, const int8_t* x, int8_t s, uint64_t n, T* dst) {
  uint64_t k = 0;
  for (uint64_t j = 0; j < n; j++) {
    dst[k] = v[j];
    k += cmp8<OP>(x[j], s);
  }
  return k;
}
template <class T>
static uint64_t compresscmpT(const T* v, const int8_t* x, int32_t s, int32_t op, uint64_t n, T* dst) {
  // Reduces s exactly as wherecmpT does, so for equal x, s and op both select the same items in
  // the same order.
  int8_t b = (int8_t)(uint8_t)s;
  if (op == 1) return compresscmpO<1>(v, x, b, n, dst);
  if (op == 2) return compresscmpO<2>(v, x, b, n, dst);
  return compresscmpO<0>(v, x, b, n, dst);
}
uint64_t simd_compresscmp_8(const uint8_t* v, const int8_t* x, int32_t s, int32_t op, uint64_t n, uint8_t* d) { return compresscmpT(v, x, s, op, n, d); }
uint64_t simd_compresscmp_16(const uint16_t* v, const int8_t* x, int32_t s, int32_t op, uint64_t n, uint16_t* d) { return compresscmpT(v, x, s, op, n, d); }
uint64_t simd_compresscmp_32(const uint32_t* v, const int8_t* x, int32_t s, int32_t op, uint64_t n, uint32_t* d) { return compresscmpT(v, x, s, op, n, d); }
uint64_t simd_compresscmp_64(const uint64_t* v, const int8_t* x, int32_t s, int32_t op, uint64_t n, uint64_t* d) { return compresscmpT(v, x, s, op, n, d); }
