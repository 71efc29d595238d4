// md5.cpp: the builtin md5, the MD5 message digest of RFC 1321 as 16 raw bytes. Full blocks
// are read in place; the tail is padded in a stack buffer.
#include "runtime/k.h"

// Hashes a char atom or char vector into a new 16-byte char vector. md5T finds the bytes and their
// count, md5_digest sets up the four-word state, and m5b folds one block at a time into it, so
// blocks must go through in message order.
K md5T(K x);

// s must stay within 1 to 31, since a shift by 32 is undefined; the table S holds 4 to 23.
static inline uint32_t rol(uint32_t v, int s) { return v << s | v >> (32 - s); }
// Built bytewise, so blk needs no alignment and the host's byte order doesn't matter.
static inline uint32_t rd32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

// the compression function on one 64-byte block
void m5b(uint32_t* st, const uint8_t* blk) {
  static const uint32_t K_[64] = {
      0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
      0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
      0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
      0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
      0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
      0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
      0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
      0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
  static const uint8_t S[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};
  uint32_t m[16];
  for (int i = 0; i < 16; i++) m[i] = rd32(blk + 4 * i);
  uint32_t a = st[0], b = st[1], c = st[2], d = st[3];
  for (int i = 0; i < 64; i++) {
    uint32_t f;
    int g, r = i >> 4;
    // g picks the message word: at i = 17, r is 1 and g = 86 & 15 = 6, with rotation S[5] = 9.
    if (r == 0) f = (b & c) | (~b & d), g = i;
    else if (r == 1) f = (d & b) | (~d & c), g = (5 * i + 1) & 15;
    else if (r == 2) f = b ^ c ^ d, g = (3 * i + 5) & 15;
    else f = c ^ (b | ~d), g = (7 * i) & 15;
    uint32_t t = d;
    d = c, c = b;
    b = b + rol(a + f + K_[i] + m[g], S[r * 4 + (i & 3)]);
    a = t;
  }
  st[0] += a, st[1] += b, st[2] += c, st[3] += d;
}

void md5_digest(const uint8_t* p, uint64_t n, uint8_t out[16]) {
  uint32_t st[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
  uint64_t full = n & ~(uint64_t)63;
  for (uint64_t i = 0; i < full; i += 64) m5b(st, p + i);
  uint8_t t[128];
  memset(t, 0, sizeof t);
  size_t r = (size_t)(n - full);
  memcpy(t, p + full, r);
  t[r] = 0x80;
  // The tail, the 0x80 byte and the 8 length bytes must fit: 55 + 1 + 8 = 64, so r = 56 takes a
  // second block.
  size_t blocks = r <= 55 ? 1 : 2;
  uint64_t bits = n * 8;
  for (int i = 0; i < 8; i++) t[64 * blocks - 8 + i] = (uint8_t)(bits >> (8 * i));
  for (size_t i = 0; i < blocks; i++) m5b(st, t + 64 * i);
  for (int i = 0; i < 4; i++)
    for (int j = 0; j < 4; j++) out[4 * i + j] = (uint8_t)(st[i] >> (8 * j));
}

K md5T(K x) {
  int t = tp(x);
  uint8_t c;
  const uint8_t* p;
  uint64_t n;
  if (t == T_CA) c = (uint8_t)x, p = &c, n = 1;
  else if (t == T_CHAR) p = pG(x), n = nn(x);
  else return et(x);
  K r = an(16, T_CHAR);
  md5_digest(p, n, pG(r));
  // Released only now, because p may point into x while the digest reads it.
  m0(x);
  return r;
}
