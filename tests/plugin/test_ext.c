/* test_ext.c: C functions of valence 1 to 8 bound by 2: in the file-verb tests. Each takes
   int atoms (type 20 in the top byte, the value in the low 32 bits) and returns the int atom
   of sum(arg_i * 10^i), so the order of the arguments shows in the result. */
#include <stdint.h>
typedef uint64_t K;
static int32_t v(K x) { return (int32_t)(uint32_t)x; }
static K ai(int32_t x) { return ((K)20 << 56) | (uint32_t)x; }
#define P(i) (v(a##i) * p##i)
static const int32_t p0 = 1, p1 = 10, p2 = 100, p3 = 1000, p4 = 10000, p5 = 100000, p6 = 1000000,
                     p7 = 10000000;
K f1(K a0) { return ai(P(0)); }
K f2(K a0, K a1) { return ai(P(0) + P(1)); }
K f3(K a0, K a1, K a2) { return ai(P(0) + P(1) + P(2)); }
K f4(K a0, K a1, K a2, K a3) { return ai(P(0) + P(1) + P(2) + P(3)); }
K f5(K a0, K a1, K a2, K a3, K a4) { return ai(P(0) + P(1) + P(2) + P(3) + P(4)); }
K f6(K a0, K a1, K a2, K a3, K a4, K a5) { return ai(P(0) + P(1) + P(2) + P(3) + P(4) + P(5)); }
K f7(K a0, K a1, K a2, K a3, K a4, K a5, K a6) {
  return ai(P(0) + P(1) + P(2) + P(3) + P(4) + P(5) + P(6));
}
K f8(K a0, K a1, K a2, K a3, K a4, K a5, K a6, K a7) {
  return ai(P(0) + P(1) + P(2) + P(3) + P(4) + P(5) + P(6) + P(7));
}
