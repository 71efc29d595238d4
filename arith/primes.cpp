// primes.cpp: the builtin pri, the primes below n as an int vector, by an odd-only segmented
// sieve whose multiples of 3, 5, 7 and 11 are copied from a wheel pattern. The result is
// sized once from a table of bounds, so it never grows.
#include "runtime/k.h"

// bound i is the ((16 << i) - 8)-th prime: fewer than (16 << i) - 8 primes lie below it
static const int32_t qpri_h[24] = {19, 89, 263, 659, 1571, 3607, 8087, 17783,
                                   38791, 83911, 180391, 385991, 821479, 1742443, 3681017, 7753909,
                                   16289947, 34135883, 71378467, 148948021, 310248149, 645155087,
                                   1339483993, 2147483647};
static const int32_t qpri_p[78] = {
    2,   3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,  47,  53,  59,  61,  67,  71,
    73,  79,  83,  89,  97,  101, 103, 107, 109, 113, 127, 131, 137, 139, 149, 151, 157, 163, 167, 173,
    179, 181, 191, 193, 197, 199, 211, 223, 227, 229, 233, 239, 241, 251, 257, 263, 269, 271, 277, 281,
    283, 293, 307, 311, 313, 317, 331, 337, 347, 349, 353, 359, 367, 373, 379, 383, 389, 397};

enum : int64_t { SEG = 131072, WHEEL = 1155 };

// 8 periods of the 1155 odd residues of 2310 (bit b stands for the odd number 2b+1) with the
// odd multiples of 3, 5, 7 and 11 marked, stored twice so a copy may start at any byte
static void wheel(uint8_t* w) {
  memset(w, 0, 2 * WHEEL);
  for (int64_t b = 0; b < 8 * WHEEL; b++) {
    int64_t m = 2 * b + 1;
    if (m % 3 == 0 || m % 5 == 0 || m % 7 == 0 || m % 11 == 0) w[b >> 3] |= (uint8_t)(1u << (b & 7));
  }
  memcpy(w + WHEEL, w, WHEEL);
}

// the primes below n into d, ascending; returns their count
static uint64_t sieve8(int32_t* d, int64_t n) {
  int k = 78;
  while (k > 0 && qpri_p[k - 1] >= n) k--;
  memcpy(d, qpri_p, (size_t)k * 4);
  uint64_t c = (uint64_t)k;
  if (k < 78) return c;
  uint8_t w[2 * WHEEL];
  wheel(w);
  uint32_t seg[SEG / 64 + 1];  // one bit per odd number of the segment
  uint8_t* sb = (uint8_t*)seg;
  for (int64_t t = 399; t < n; t += SEG) {
    int64_t end = t + SEG < n ? t + SEG : n;
    int64_t bits = (end - t + 1) / 2;  // odd numbers t, t+2, ... below end
    int64_t bytes = (bits + 7) / 8;
    int64_t off = ((t / 2) * 722) % WHEEL;  // 722 = 1/8 mod 1155: bit 8*off stands for t
    for (int64_t s = 0; s < bytes;) {
      int64_t m = bytes - s < WHEEL ? bytes - s : WHEEL;
      memcpy(sb + s, w + off, (size_t)m);
      s += m;
    }
    for (uint64_t j = 5; j < c; j++) {  // sieving primes from 13 on
      int64_t p = d[j];
      if (p * p >= end) break;
      int64_t m = (t + p - 1) / p * p;
      if (m < p * p) m = p * p;
      if (!(m & 1)) m += p;
      for (int64_t b = (m - t) / 2; b < bits; b += p) seg[b >> 5] |= 1u << (b & 31);
    }
    int64_t words = (bits + 31) / 32;
    if (bits & 31) seg[words - 1] |= ~0u << (bits & 31);
    for (int64_t q = 0; q < words; q++) {
      uint32_t z = ~seg[q];
      while (z) {
        int b = __builtin_ctz(z);
        z &= z - 1;
        d[c++] = (int32_t)(t + 2 * (q * 32 + b));
      }
    }
  }
  return c;
}

K qpri(K x) {
  int t = tp(x);
  int64_t n;
  if (t == T_IA) n = ip(x);
  else if (t == T_JA) n = bxj(x);
  else return et(x);
  m0(x);
  if (n != (int32_t)n) return ez0();
  if (n < 0) return ed0();
  int i = 0;
  while (qpri_h[i] < n) i++;
  K r = an((uint32_t)((16u << i) - 8), T_INT);
  HD(r)->n = (uint32_t)sieve8(pI(r), n);
  return r;
}
