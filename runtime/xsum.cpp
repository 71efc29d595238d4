// xsum.cpp: exact float sums into fixed-point accumulators (see xsum.h). A finite double is a
// 53-bit integer m times 2^(p - 1074) units, p = biased exponent less one (0 for subnormals);
// m << (p mod 32) is added as a low and a high part to limbs p/32 and p/32 + 1. Each add
// grows a limb by less than 2^53, so 1,024 adds fit before the carries must move up.
#include "runtime/xsum.h"
#include <math.h>
#include <string.h>
#include "arith/simd.h"
#include "runtime/par.h"

enum : uint32_t { XS_NORM = 1024, XS_PAR = 1u << 20 };

void xs_zero(XAcc* a) {
  memset(a->l, 0, sizeof a->l);
  a->pend = 0, a->pinf = a->ninf = a->nan = 0, a->lo = XS_LIMBS, a->hi = 0;
}

void xs_clear(XAcc* a) {
  if (a->lo <= a->hi) memset(a->l + a->lo, 0, (size_t)(a->hi - a->lo + 1) * 8);
  a->pend = 0, a->pinf = a->ninf = a->nan = 0, a->lo = XS_LIMBS, a->hi = 0;
}

// carries moved up over the touched limbs: each below 2^32 but the top one, which keeps the sign
static void norm(XAcc* a) {
  a->pend = 0;
  if (a->lo > a->hi) return;
  int j = a->lo;
  for (; j < XS_LIMBS - 1; j++) {
    int64_t c = a->l[j] >> 32;
    a->l[j] -= c * 4294967296ll;
    a->l[j + 1] += c;
    if (j >= a->hi && !c) break;  // the limbs above hi are zero and take no carry
  }
  if (j > a->hi) a->hi = (uint8_t)j;
}

static inline void step(int64_t* l, uint64_t b, uint32_t* lo, uint32_t* hi) {
  uint64_t e = (b >> 52) & 0x7ff;
  uint64_t m = (b & 0xfffffffffffffull) | ((uint64_t)(e != 0) << 52);
  uint64_t p = e - (e != 0);
  uint32_t j = (uint32_t)(p >> 5), s = (uint32_t)(p & 31);
  int64_t neg = (int64_t)b >> 63;
  int64_t w0 = (int64_t)((m << s) & 0xffffffffull), w1 = (int64_t)(m >> (32 - s));
  l[j] += (w0 ^ neg) - neg;
  l[j + 1] += (w1 ^ neg) - neg;
  *lo = j < *lo ? j : *lo;
  *hi = j + 1 > *hi ? j + 1 : *hi;
}

// an infinity (recorded) or a NaN (noted, skipped): the bits b that the limbs do not take
static inline bool special(XAcc* a, uint64_t b) {
  if (((b >> 52) & 0x7ff) != 0x7ff) return false;
  if (!(b & 0xfffffffffffffull)) (b >> 63 ? a->ninf : a->pinf) = 1;
  else a->nan = 1;
  return true;
}

void xs_add1(XAcc* a, double x) { xs_add(a, &x, 1); }

void xs_addg(XAcc* acc, const uint32_t* g, const double* x, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) {
    XAcc* a = acc + g[i];
    uint64_t b;
    memcpy(&b, x + i, 8);
    if (__builtin_expect(special(a, b), 0)) continue;
    if (__builtin_expect(a->pend >= XS_NORM, 0)) norm(a);
    a->pend++;
    uint32_t lo = a->lo, hi = a->hi;
    step(a->l, b, &lo, &hi);
    a->lo = (uint8_t)lo, a->hi = (uint8_t)hi;
  }
}

// the values of x[0..n) into limbs l (no normalising: n adds at most), specials recorded
static inline void add_run(XAcc* a, int64_t* l, const double* x, uint64_t n, uint32_t* lo, uint32_t* hi) {
  for (uint64_t i = 0; i < n; i++) {
    uint64_t b;
    memcpy(&b, x + i, 8);
    if (__builtin_expect(special(a, b), 0)) continue;
    step(l, b, lo, hi);
  }
}

// A block of XS_BLK finite values below 2^42 u in magnitude: each value v rounded to a multiple
// h of u ((v + 1.5 2^52 u) - 1.5 2^52 u) leaves v - h exactly, of at most u/2; the block's h,
// multiples of u of at most 2^42 u each, add up exactly in floats (any partial sum is a
// multiple of u below 2^53 u). A second level does the same to the remainders with u 2^-43, in
// the same pass; the values within 2^-77 of the largest are then whole, and what is left of the
// others goes in one by one. The unit comes from the block before (*ue), checked against the
// block's largest exponent after the pass: a block that breaks it is done again with its own.
// False, nothing added, for a block holding NaN or an infinity or of magnitudes near the ends of
// the range.
enum : uint32_t { XS_BLK = 1024 };
static bool add_block(XAcc* a, const double* p, uint32_t* lo, uint32_t* hi, int* uep) {
  const v2i64 AB = splat_i64(0x7fffffffffffffffll);
  double r[XS_BLK];
  for (int tries = 0; tries < 2; tries++) {
    int ue = *uep;
    v2f64 C1 = splat_f64(ldexp(1.5, ue + 52)), C2 = splat_f64(ldexp(1.5, ue - 43 + 52));
    v2f64 s0 = splat_f64(0), s1 = s0, q0 = s0, q1 = s0;
    v8i16 m0 = splat_i16(0), m1 = m0;  // the top 16 bits of the magnitudes: exponents
    v2i64 nz = splat_i64(0);
    for (uint32_t k = 0; k < XS_BLK; k += 4) {
      v2f64 x = ld_f64(p + k), y = ld_f64(p + k + 2);
      v8i16 ex = (v8i16)((v2i64)x & AB), ey = (v8i16)((v2i64)y & AB);
      m0 = ex > m0 ? ex : m0, m1 = ey > m1 ? ey : m1;
      v2f64 hx = (x + C1) - C1, hy = (y + C1) - C1;
      v2f64 rx = x - hx, ry = y - hy;
      s0 += hx, s1 += hy;
      v2f64 gx = (rx + C2) - C2, gy = (ry + C2) - C2;
      rx -= gx, ry -= gy;
      q0 += gx, q1 += gy;
      vst(r + k, rx), vst(r + k + 2, ry);
      nz |= (v2i64)rx | (v2i64)ry;  // -0.0 left over from -0.0 only costs the look below
    }
    m0 = m0 > m1 ? m0 : m1;
    v2f64 s = s0 + s1, q = q0 + q1;
    double S[2] = {s[0] + s[1], q[0] + q[1]};
    int top = m0[3] > m0[7] ? m0[3] : m0[7];  // biased exponent and four fraction bits
    int E = (top >> 4) - 1023;                 // the largest magnitude is below 2^(E + 1)
    if ((top >> 4) == 0x7ff || E > 1000) return false;
    if (top == 0 && !(nz[0] | nz[1]) && S[0] == 0 && S[1] == 0) return true;
    if (E < -950) return false;
    // the unit fits when the largest magnitude is below 2^(ue + 42) and not far below it (the
    // second level then reaches 2^-77 of it at least)
    if (E + 1 > ue + 42 || E + 1 < ue + 42 - 8) { *uep = E + 1 - 42; continue; }
    if (S[0] - S[0] != 0 || S[1] - S[1] != 0) return false;  // NaN
    for (int l = 0; l < 2; l++)
      if (S[l] != 0) {
        uint64_t b;
        memcpy(&b, &S[l], 8);
        step(a->l, b, lo, hi);
      }
    a->pend += 2;
    if (!(nz[0] | nz[1])) return true;
    for (uint32_t k = 0; k < XS_BLK; k++)
      if (r[k] != 0) {
        if (a->pend >= XS_NORM) { a->lo = (uint8_t)*lo, a->hi = (uint8_t)*hi; norm(a); *lo = a->lo, *hi = a->hi; }
        uint64_t b;
        memcpy(&b, r + k, 8);
        step(a->l, b, lo, hi);
        a->pend++;
      }
    return true;
  }
  return false;
}

void xs_add(XAcc* a, const double* x, uint64_t n) {
  uint32_t lo = a->lo, hi = a->hi;
  uint64_t i = 0;
  int ue = 0;
  for (; i + XS_BLK <= n; i += XS_BLK) {
    if (a->pend + 4 > XS_NORM) { a->lo = (uint8_t)lo, a->hi = (uint8_t)hi; norm(a); lo = a->lo, hi = a->hi; }
    if (add_block(a, x + i, &lo, &hi, &ue)) continue;
    a->lo = (uint8_t)lo, a->hi = (uint8_t)hi;
    norm(a);
    lo = a->lo, hi = a->hi;
    a->pend = XS_BLK;
    add_run(a, a->l, x + i, XS_BLK, &lo, &hi);
  }
  while (i < n) {
    if (a->pend >= XS_NORM) { a->lo = (uint8_t)lo, a->hi = (uint8_t)hi; norm(a); lo = a->lo, hi = a->hi; }
    uint64_t m = XS_NORM - a->pend, e = i + m < n ? i + m : n;
    a->pend += (uint32_t)(e - i);
    add_run(a, a->l, x + i, e - i, &lo, &hi);
    i = e;
  }
  a->lo = (uint8_t)lo, a->hi = (uint8_t)hi;
}

void xs_merge(XAcc* a, const XAcc* b) {
  if (b->lo <= b->hi) {
    XAcc c = *b;
    norm(&c);
    norm(a);
    for (int j = c.lo; j <= c.hi; j++) a->l[j] += c.l[j];
    a->lo = c.lo < a->lo ? c.lo : a->lo, a->hi = c.hi > a->hi ? c.hi : a->hi;
    a->pend = 1;
    norm(a);
  }
  a->pinf |= b->pinf, a->ninf |= b->ninf, a->nan |= b->nan;
}

double xs_round(XAcc* a) {
  if (a->pinf || a->ninf) return a->pinf && a->ninf ? NAN : a->pinf ? INFINITY : -INFINITY;
  if (a->lo > a->hi) return 0.0;
  a->pend = 1;
  norm(a);
  // the magnitude as 32-bit limbs (two's complement negated when the top limb is negative)
  uint32_t u[XS_LIMBS];
  bool neg = a->l[XS_LIMBS - 1] < 0;
  uint64_t c = 1;
  for (int j = 0; j < XS_LIMBS; j++) {
    uint64_t v = (uint64_t)a->l[j] & 0xffffffffull;
    if (neg) v = (~v & 0xffffffffull) + c, c = v >> 32, v &= 0xffffffffull;
    u[j] = (uint32_t)v;
  }
  int h = XS_LIMBS - 1;
  while (h >= 0 && !u[h]) h--;
  if (h < 0) return 0.0;
  // top 64 bits of the magnitude, and whether any bit below them is set
  uint64_t w = (uint64_t)u[h] << 32 | (h >= 1 ? u[h - 1] : 0);
  int lz = __builtin_clzll(w);
  uint64_t low = h >= 2 ? u[h - 2] : 0;
  w = lz ? w << lz | low >> (32 - lz) : w;  // lz < 32: u[h] is not zero
  bool sticky = (low & ((1ull << (32 - lz)) - 1)) != 0;
  for (int j = h - 3; j >= 0 && !sticky; j--) sticky = u[j] != 0;
  int top = 32 * h + 31 - lz;  // bit position of the leading one, in units
  double r;
  if (top < 53) r = ldexp((double)(w >> (63 - top)), -1074);  // fewer than 54 bits: exact
  else {
    uint64_t mant = w >> 11, rest = w & 0x7ff;
    bool up = rest > 0x400 || (rest == 0x400 && (sticky || (mant & 1)));
    mant += up;
    r = ldexp((double)mant, top - 52 - 1074);
  }
  return neg ? -r : r;
}

// chunks of XS_CHUNK values claimed by the pool's threads, each into its own accumulator: the
// sum is exact, so neither the split nor the order of the merge changes it
enum : uint64_t { XS_CHUNK = 65536 };
struct XsJob {
  const double* x;
  const double* y;  // products of x and y, or x alone
  uint64_t n, chunks, next;
  XAcc* acc;
};
static void xs_job(void* p, int32_t t) {
  XsJob* j = (XsJob*)p;
  xs_zero(&j->acc[t]);
  double pr[XS_BLK];
  for (uint64_t k; (k = __atomic_fetch_add(&j->next, 1, __ATOMIC_RELAXED)) < j->chunks;) {
    uint64_t a = k * XS_CHUNK, b = a + XS_CHUNK < j->n ? a + XS_CHUNK : j->n;
    if (!j->y) xs_add(&j->acc[t], j->x + a, b - a);
    else
      for (uint64_t i = a; i < b; i += XS_BLK) {
        uint64_t e = i + XS_BLK < b ? i + XS_BLK : b;
        for (uint64_t q = i; q < e; q++) pr[q - i] = j->x[q] * j->y[q];
        xs_add(&j->acc[t], pr, e - i);
      }
  }
}

static double xs_run(const double* x, const double* y, uint64_t n, bool* nan) {
  XAcc acc[64];
  uint64_t chunks = (n + XS_CHUNK - 1) / XS_CHUNK;
  int64_t T = n < XS_PAR ? 1 : par_threads_env();
  if (T > 64) T = 64;
  if ((uint64_t)T > chunks) T = (int64_t)(chunks ? chunks : 1);
  XsJob j{x, y, n, chunks, 0, acc};
  if (T > 1) par_run((int32_t)T, xs_job, &j);
  else xs_job(&j, 0);
  for (int64_t t = 1; t < T; t++) xs_merge(&acc[0], &acc[t]);
  if (nan) *nan = acc[0].nan;
  return xs_round(&acc[0]);
}
double xsum(const double* x, uint64_t n, bool* nan) { return xs_run(x, nullptr, n, nan); }
double xdot(const double* x, const double* y, uint64_t n, bool* nan) { return xs_run(x, y, n, nan); }

int xs_topexp(const double* x, uint64_t n) {
  uint64_t top = 0, i = 0;
  // the top 16 bits of the magnitudes in lanes, then one by one what is left (or everything
  // again when a lane met NaN or an infinity). The top 16 bits of a subnormal may all be zero:
  // an or of the lanes tells those from zeros
  const v2i64 AB = splat_i64(0x7fffffffffffffffll);
  v8i16 m0 = splat_i16(0), m1 = m0;
  v2i64 any = splat_i64(0);
  for (; i + 4 <= n; i += 4) {
    v2i64 p = ld_i64(x + i) & AB, q = ld_i64(x + i + 2) & AB;
    v8i16 a = (v8i16)p, b = (v8i16)q;
    m0 = a > m0 ? a : m0, m1 = b > m1 ? b : m1;
    any |= p | q;
  }
  m0 = m0 > m1 ? m0 : m1;
  int t = m0[3] > m0[7] ? m0[3] : m0[7];
  top = (uint64_t)(uint16_t)t << 48 | (uint64_t)((any[0] | any[1]) != 0);
  if (t >= 0x7ff0) top = 0, i = 0;
  for (; i < n; i++) {
    uint64_t b;
    memcpy(&b, x + i, 8);
    b &= 0x7fffffffffffffffull;
    top = b > top && b <= 0x7ff0000000000000ull ? b : top;
  }
  return top ? (int)(top >> 52) : -1;
}

double xsum1(const double* x, uint64_t n) {
  // one or two values: one rounding (NaN left out; -0.0 made 0.0; two opposite infinities the
  // null 0n, as the exact sum gives them, not the hardware's NaN with its sign set)
  if (n <= 2) {
    double a = n && x[0] == x[0] ? x[0] : 0.0, b = n == 2 && x[1] == x[1] ? x[1] : 0.0;
    double r = (a + b) + 0.0;
    return r == r ? r : (double)NAN;
  }
  // up to 2^19 values: with the largest magnitude below 2^33 u, each value x splits exactly into
  // a multiple h of u, a multiple g of u 2^-34 and a rest; the h and the g add up exactly in
  // floats, and when no value leaves a rest the sum is their two sums added once
  if (n <= (1u << 19)) {
    int e = xs_topexp(x, n);
    if (e < 0) return 0.0;
    if (e != 0x7ff && e >= 80 && e <= 1990) {
      int ue = e - 1023 + 1 - 33;
      const double C1 = ldexp(1.5, ue + 52), C2 = ldexp(1.5, ue - 34 + 52);
      double s1 = 0, s2 = 0;
      uint64_t rest = 0;
      for (uint64_t i = 0; i < n; i++) {
        double d = x[i];
        if (d != d) continue;
        double h = (d + C1) - C1, r = d - h, g = (r + C2) - C2, w = r - g;
        s1 += h, s2 += g;
        uint64_t b;
        memcpy(&b, &w, 8);
        rest |= b;
      }
      if (!(rest << 1)) return (s1 + s2) + 0.0;
    }
  }
  XAcc a;
  xs_zero(&a);
  xs_add(&a, x, n);
  return xs_round(&a);
}
