// numtext.cpp: integers, floats (shortest round trip, Ryu) and temporal values as ASCII text,
// the text of temporal atoms, their null test and str0.
#include "runtime/numtext.h"
#include "arith/arith.h"

// ---- integers -----------------------------------------------------------------------------
struct PairTab { char d[200]; };
static constexpr PairTab mkpairs() {
  PairTab p{};
  for (int i = 0; i < 100; i++) p.d[2 * i] = (char)('0' + i / 10), p.d[2 * i + 1] = (char)('0' + i % 10);
  return p;
}
static constexpr PairTab DP = mkpairs();  // "00" "01" ... "99"

// v must be below 100, since it indexes a 200-byte table: 7 copies bytes 14 and 15, "07".
static inline char* pair2(char* b, uint32_t v) { memcpy(b, DP.d + 2 * v, 2); return b + 2; }

// One division by 10000 serves four comparisons: 12345 leaves u = 1 with n = 5, so 5.
static inline int ndig(uint64_t u) {  // decimal digits of u (1 for 0)
  int n = 1;
  for (;;) {
    if (u < 10) return n;
    if (u < 100) return n + 1;
    if (u < 1000) return n + 2;
    if (u < 10000) return n + 3;
    u /= 10000, n += 4;
  }
}

// The length is counted first so the digits can be filled in from the end, two at a time: 12345
// stores "45", "23", then a lone "1".
char* sW(char* b, uint64_t u) {
  char* e = b + ndig(u);
  char* p = e;
  while (u >= 100) {
    uint64_t q = u / 100;
    p -= 2, memcpy(p, DP.d + 2 * (u - 100 * q), 2);
    u = q;
  }
  if (u >= 10) memcpy(p - 2, DP.d + 2 * u, 2);
  else p[-1] = (char)('0' + u);
  return e;
}

char* sl(char* b, int64_t v) {
  if (v == NJ) { b[0] = '0', b[1] = 'N'; return b + 2; }
  // The magnitude is taken in unsigned arithmetic, which is defined even where negating the signed
  // value would overflow.
  if (v < 0) { *b++ = '-'; return sW(b, 0 - (uint64_t)v); }
  return sW(b, (uint64_t)v);
}

// ---- floats: Ryu shortest round trip ------------------------------------------------------
// The power-of-five tables are exact: 5^i and 2^k / 5^q taken from big integers at compile
// time, 125 significant bits each.
namespace {
struct U128 { uint64_t lo, hi; };
struct RyuTabs { U128 inv[342]; U128 pow[326]; };

// Bit length of 5^e without computing it: e = 3 gives 6 + 1 = 7, and 125 takes 7 bits.
constexpr int32_t pow5bits(int32_t e) { return (int32_t)(((uint32_t)e * 1217359u) >> 19) + 1; }
constexpr uint32_t log10Pow2(int32_t e) { return ((uint32_t)e * 78913u) >> 18; }
constexpr uint32_t log10Pow5(int32_t e) { return ((uint32_t)e * 732923u) >> 20; }

constexpr int NL = 16;  // limbs of the big integers (1024 bits)
constexpr U128 bits_at(const uint64_t* b, int sh) {  // bits [sh, sh+128) of b
  uint64_t w[2] = {0, 0};
  for (int k = 0; k < 2; k++) {
    int bit = sh + 64 * k, li = bit / 64, o = bit % 64;
    uint64_t lo = li < NL ? b[li] : 0, hi = li + 1 < NL ? b[li + 1] : 0;
    // An offset of 0 is a case of its own because shifting a 64-bit limb by 64 is undefined.
    w[k] = o ? (lo >> o) | (hi << (64 - o)) : lo;
  }
  return U128{w[0], w[1]};
}
constexpr RyuTabs mkryu() {
  RyuTabs t{};
  uint64_t b[NL] = {1};
  for (int i = 0; i < 326; i++) {  // 5^i, top 125 bits
    // Negative while 5^i has fewer than 125 bits; the power then fits the two lowest limbs and is
    // shifted up instead, as 5^0 is to 2^124.
    int sh = pow5bits(i) - 125;
    if (sh >= 0) {
      t.pow[i] = bits_at(b, sh);
    } else {
      unsigned __int128 v = ((unsigned __int128)b[1] << 64 | b[0]) << -sh;
      t.pow[i] = U128{(uint64_t)v, (uint64_t)(v >> 64)};
    }
    uint64_t c = 0;
    for (int k = 0; k < NL; k++) {
      unsigned __int128 p = (unsigned __int128)b[k] * 5 + c;
      b[k] = (uint64_t)p, c = (uint64_t)(p >> 64);
    }
  }
  uint64_t d[NL] = {};
  d[NL - 1] = 1ull << 63;  // 2^1023; floor(floor(2^1023 / 5^q) / 2^s) = floor(2^(1023-s) / 5^q)
  for (int q = 0; q < 342; q++) {
    // The entry is floor(2^k / 5^q) + 1; the added one rounds the reciprocal up, and its carry
    // must reach the high word.
    int k = pow5bits(q) - 1 + 125;
    U128 v = bits_at(d, 1023 - k);
    v.lo += 1;
    if (!v.lo) v.hi += 1;
    t.inv[q] = v;
    // Long division by 5 from the top limb down. The remainder stays below 5, so each quotient
    // fits its limb.
    unsigned __int128 r = 0;
    for (int j = NL - 1; j >= 0; j--) {
      unsigned __int128 cur = (r << 64) | d[j];
      d[j] = (uint64_t)(cur / 5), r = cur % 5;
    }
  }
  return t;
}
constexpr RyuTabs RT = mkryu();
static_assert(RT.pow[0].hi == 1ull << 60 && RT.pow[0].lo == 0, "5^0 is 2^124");
static_assert(RT.inv[0].hi == 1ull << 61 && RT.inv[0].lo == 1, "2^125 + 1");

// Computes (m * mul) >> j from two partial products. The low 64 bits of the first are dropped, so
// j must be at least 64.
inline uint64_t mulShift64(uint64_t m, const U128& mul, int32_t j) {
  unsigned __int128 b0 = (unsigned __int128)m * mul.lo;
  unsigned __int128 b2 = (unsigned __int128)m * mul.hi;
  return (uint64_t)(((b0 >> 64) + b2) >> (j - 64));
}
// v must not be 0, or the loop would never end. The callers pass values built from a mantissa with
// its implicit bit set.
inline uint32_t pow5Factor(uint64_t v) {
  uint32_t n = 0;
  while (v % 5 == 0) v /= 5, n++;
  return n;
}
inline bool multipleOfPowerOf5(uint64_t v, uint32_t p) { return pow5Factor(v) >= p; }
inline bool multipleOfPowerOf2(uint64_t v, uint32_t p) { return (v & ((1ull << p) - 1)) == 0; }
}  // namespace

// Scales the value and the halfway points to its two neighbours to a power of ten (vr, vp, vm),
// then drops digits while the two bounds still differ. For 1.0, e2 = -54 and q = 36 give vr =
// 10^18 with e10 = -18; 18 digits go and the result is m = 1, e = 0.
FDig sf_digits(uint64_t bits) {
  uint64_t mant = bits & ((1ull << 52) - 1);
  uint32_t ex = (uint32_t)((bits >> 52) & 0x7ff);
  int32_t e2;
  uint64_t m2;
  // The extra 2 in the exponent pays for the factor 4 in mv, which makes the halfway points
  // integers. Subnormals share the exponent of ex = 1 but have no implicit bit.
  if (ex == 0) e2 = 1 - 1023 - 52 - 2, m2 = mant;
  else e2 = (int32_t)ex - 1023 - 52 - 2, m2 = (1ull << 52) | mant;
  bool acceptBounds = (m2 & 1) == 0;  // interval ends belong to the value for an even fraction
  uint64_t mv = 4 * m2;
  // At a power of two the neighbour below is only half as far away, so the lower bound is mv - 1
  // instead of mv - 2.
  uint32_t mmShift = mant != 0 || ex <= 1;
  uint64_t vr, vp, vm;
  int32_t e10;
  bool vmTZ = false, vrTZ = false;
  if (e2 >= 0) {
    // One less than floor(e2 * log10(2)), but not below 0: e2 = 4 has floor 1 and gives q = 0.
    uint32_t q = log10Pow2(e2) - (e2 > 3);
    e10 = (int32_t)q;
    int32_t k = 125 + pow5bits((int32_t)q) - 1;
    int32_t i = -e2 + (int32_t)q + k;
    const U128& mul = RT.inv[q];
    vr = mulShift64(4 * m2, mul, i);
    vp = mulShift64(4 * m2 + 2, mul, i);
    vm = mulShift64(4 * m2 - 1 - mmShift, mul, i);
    // The three scaled mantissas lie at most 4 apart, so at most one is a multiple of 5 and one
    // test is enough. An exact upper bound that does not belong to the interval is lowered by one.
    if (q <= 21) {
      if (mv % 5 == 0) vrTZ = multipleOfPowerOf5(mv, q);
      else if (acceptBounds) vmTZ = multipleOfPowerOf5(mv - 1 - mmShift, q);
      else vp -= multipleOfPowerOf5(mv + 2, q);
    }
  } else {
    uint32_t q = log10Pow5(-e2) - (-e2 > 1);
    e10 = (int32_t)q + e2;
    int32_t i = -e2 - (int32_t)q;
    int32_t k = pow5bits(i) - 125;
    int32_t j = (int32_t)q - k;
    const U128& mul = RT.pow[i];
    vr = mulShift64(4 * m2, mul, j);
    vp = mulShift64(4 * m2 + 2, mul, j);
    vm = mulShift64(4 * m2 - 1 - mmShift, mul, j);
    // mv is a multiple of 4, so dividing by 2^q is exact here. The upper bound mv + 2 is even and
    // thus exact too; the lower bound is even only when mmShift is 1.
    if (q <= 1) {
      vrTZ = true;
      if (acceptBounds) vmTZ = mmShift == 1;
      else --vp;
    } else if (q < 63) {
      vrTZ = multipleOfPowerOf2(mv, q);
    }
  }
  int32_t removed = 0;
  uint8_t last = 0;
  uint64_t out;
  // Slower path for exact values or bounds: it tracks whether every dropped digit was zero, which
  // ties and an included lower bound depend on.
  if (vmTZ || vrTZ) {
    for (;;) {
      uint64_t vpd = vp / 10, vmd = vm / 10;
      if (vpd <= vmd) break;
      uint64_t vmm = vm - 10 * vmd, vrd = vr / 10, vrm = vr - 10 * vrd;
      vmTZ &= vmm == 0;
      // Tests the digit dropped in the step before; the newest one stays in last for the rounding.
      vrTZ &= last == 0;
      last = (uint8_t)vrm;
      vr = vrd, vp = vpd, vm = vmd, removed++;
    }
    // The lower bound is exact and belongs to the interval, so its trailing zeros can go as well.
    if (vmTZ) {
      for (;;) {
        uint64_t vmd = vm / 10, vmm = vm - 10 * vmd;
        if (vmm != 0) break;
        uint64_t vpd = vp / 10, vrd = vr / 10, vrm = vr - 10 * vrd;
        vrTZ &= last == 0;
        last = (uint8_t)vrm;
        vr = vrd, vp = vpd, vm = vmd, removed++;
      }
    }
    if (vrTZ && last == 5 && vr % 2 == 0) last = 4;  // exact tie: round to even
    // Rounds up when vr has fallen onto a lower bound that is not allowed, or when the last
    // dropped digit asks for it.
    out = vr + ((vr == vm && (!acceptBounds || !vmTZ)) || last >= 5);
  } else {
    // With no exact case, the digits dropped last decide the rounding alone, and the first step
    // may drop two at once.
    bool up = false;
    uint64_t vpd = vp / 100, vmd = vm / 100;
    if (vpd > vmd) {
      uint64_t vrd = vr / 100, vrm = vr - 100 * vrd;
      up = vrm >= 50;
      vr = vrd, vp = vpd, vm = vmd, removed += 2;
    }
    for (;;) {
      vpd = vp / 10, vmd = vm / 10;
      if (vpd <= vmd) break;
      uint64_t vrd = vr / 10, vrm = vr - 10 * vrd;
      up = vrm >= 5;
      vr = vrd, vp = vpd, vm = vmd, removed++;
    }
    out = vr + (vr == vm || up);
  }
  return FDig{out, e10 + removed};
}

char* sf(char* b, uint64_t bits) {
  uint64_t F = bits & ((1ull << 52) - 1);
  uint32_t E = (uint32_t)((bits >> 52) & 0x7ff);
  // The quiet bit is flipped out of the payload, so a NaN with only that bit set prints as "0n".
  // The sign is not shown.
  if (E == 2047 && F) { b = sW(b, F ^ (1ull << 51)); *b++ = 'n'; return b; }
  if (bits >> 63) *b++ = '-';
  if (E == 2047) { b[0] = '0', b[1] = 'w'; return b + 2; }
  // Zero must leave before sf_digits, which expects a non-zero value; the sign is already written,
  // giving "-0.0".
  if (!E && !F) { memcpy(b, "0.0", 3); return b + 3; }
  FDig d = sf_digits(bits);
  char dg[20];
  int k = (int)(sW(dg, d.m) - dg);
  // For 12.34 the digits are 1234 with e = -2, so k = 4 and P = 1, and two digits go before the
  // point.
  int P = d.e + k - 1;  // decimal exponent of the first digit
  if (P >= 0 && P <= 15) {
    int ip = P + 1;
    // No fraction digits: 12 with e = 3 is padded to "12000" and gets ".0", so it still reads as a
    // float.
    if (k <= ip) {
      memcpy(b, dg, k), b += k;
      memset(b, '0', ip - k), b += ip - k;
      b[0] = '.', b[1] = '0';
      return b + 2;
    }
    memcpy(b, dg, ip), b += ip;
    *b++ = '.';
    memcpy(b, dg + ip, k - ip);
    return b + (k - ip);
  }
  if (P >= -3 && P <= -1) {
    b[0] = '0', b[1] = '.', b += 2;
    // 0.00123 has P = -3, so two zeros follow the point.
    memset(b, '0', -P - 1), b += -P - 1;
    memcpy(b, dg, k);
    return b + k;
  }
  *b++ = dg[0];
  if (k > 1) *b++ = '.', memcpy(b, dg + 1, k - 1), b += k - 1;
  *b++ = 'e';
  if (P < 0) *b++ = '-';
  return sW(b, (uint64_t)(P < 0 ? -P : P));
}

// ---- temporal text ------------------------------------------------------------------------
const char TNULL[8] = "dtpuvmn";

// C++ division truncates toward zero: -1 / 12 is 0 with remainder -1, corrected here to -1.
static inline int64_t fdiv(int64_t a, int64_t b) {  // floor division, b > 0
  int64_t q = a / b;
  return q - ((a % b) < 0);
}

// Day 0 is 2000.01.01: z = 730425 gives era 4, y = 399, t = 306 and mp = 10, which is day 1 of
// month 1.
char* sdt(char* b, int64_t days) {
  // civil date from days since 0000-03-01 (eras of 400 years)
  int64_t z = days + 730425;
  int64_t era = fdiv(z, 146097);
  int64_t d = z - era * 146097;
  int64_t y = (d - d / 1460 + d / 36524 - d / 146096) / 365;
  int64_t t = d - (365 * y + y / 4 - y / 100);
  int64_t mp = (5 * t + 2) / 153;
  int64_t day = t - (153 * mp + 2) / 5 + 1;
  int64_t month = mp < 10 ? mp + 3 : mp - 9;
  // Years are counted from March so that the leap day comes last; January and February therefore
  // belong to the next civil year.
  int64_t year = y + 400 * era + (month <= 2);
  if (year < 0) *b++ = '-';
  b = sW(b, year < 0 ? 0 - (uint64_t)year : (uint64_t)year);
  *b++ = '.';
  b = pair2(b, (uint32_t)month);
  *b++ = '.';
  return pair2(b, (uint32_t)day);
}

// Month 0 is 2000.01, and -1 floors to c = -1 with month 12, "1999.12".
char* smo(char* b, int64_t m) {
  int64_t c = fdiv(m, 12);
  int64_t month = m - 12 * c + 1;
  if (c > -2001) b = sW(b, (uint64_t)(2000 + c));
  else *b++ = '-', b = sW(b, (uint64_t)(-c - 2000));
  *b++ = '.';
  return pair2(b, (uint32_t)month);
}

// hours as two or more digits
static inline char* shr(char* b, uint64_t h) {
  if (h < 10) *b++ = '0';
  return sW(b, h);
}
// Writes the minus sign through the caller's pointer and returns the magnitude, so the fields
// after it are split without signs.
static inline uint64_t umag(char** b, int64_t v) {
  if (v >= 0) return (uint64_t)v;
  *(*b)++ = '-';
  return 0 - (uint64_t)v;
}

// 3723004 becomes "01:02:03.004".
char* stm(char* b, int64_t ms) {
  uint64_t v = umag(&b, ms);
  b = shr(b, v / 3600000);
  *b++ = ':', b = pair2(b, (uint32_t)(v / 60000 % 60));
  *b++ = ':', b = pair2(b, (uint32_t)(v / 1000 % 60));
  *b++ = '.';
  uint32_t f = (uint32_t)(v % 1000);
  *b++ = (char)('0' + f / 100);
  return pair2(b, f % 100);
}

char* smn(char* b, int64_t minutes) {
  uint64_t v = umag(&b, minutes);
  b = shr(b, v / 60);
  *b++ = ':';
  return pair2(b, (uint32_t)(v % 60));
}

char* ssc(char* b, int64_t seconds) {
  uint64_t v = umag(&b, seconds);
  b = shr(b, v / 3600);
  *b++ = ':', b = pair2(b, (uint32_t)(v / 60 % 60));
  *b++ = ':';
  return pair2(b, (uint32_t)(v % 60));
}

static const uint64_t NS_DAY = 86400000000000ull;

// hh:mm:ss.nnnnnnnnn of a time of day in nanoseconds (hours may exceed 23 for timespans)
static char* sns(char* b, uint64_t v) {
  uint64_t s = v / 1000000000, f = v % 1000000000;
  b = shr(b, s / 3600);
  *b++ = ':', b = pair2(b, (uint32_t)(s / 60 % 60));
  *b++ = ':', b = pair2(b, (uint32_t)(s % 60));
  *b++ = '.';
  *b++ = (char)('0' + f / 100000000);
  // The first of the nine digits stands alone and the other eight go in pairs: 1, 23, 45, 67, 89.
  f %= 100000000;
  b = pair2(b, (uint32_t)(f / 1000000));
  b = pair2(b, (uint32_t)(f / 10000 % 100));
  b = pair2(b, (uint32_t)(f / 100 % 100));
  return pair2(b, (uint32_t)(f % 100));
}

// The sign covers the whole span, so -1 is "-0D00:00:00.000000001", unlike a timestamp, where -1
// falls on the day before.
char* ssp(char* b, int64_t ns) {
  uint64_t v = umag(&b, ns);
  b = sW(b, v / NS_DAY);
  *b++ = 'D';
  return sns(b, v % NS_DAY);
}

char* snp(char* b, int64_t ns) {
  if (ns == NJ) { b[0] = '0', b[1] = 'N'; return b + 2; }
  int64_t day = fdiv(ns, (int64_t)NS_DAY);
  int64_t r = ns % (int64_t)NS_DAY;  // the remainder, not day * NS_DAY, which can overflow
  uint64_t tod = (uint64_t)(r < 0 ? r + (int64_t)NS_DAY : r);
  b = sdt(b, day);
  *b++ = 'D';
  return sns(b, tod);
}

char* stw(char* b, int t, int64_t v) {
  // Vector types 11 to 17 map onto the atom types 33 to 39; any other type writes nothing.
  if (t >= 11 && t <= 17) t += 22;
  switch (t) {
    case T_DATEA: return sdt(b, v);
    case T_TIMEA: return stm(b, v);
    case T_TSTAMPA: return snp(b, v);
    case T_MINUTEA: return smn(b, v);
    case T_SECONDA: return ssc(b, v);
    case T_MONTHA: return smo(b, v);
    case T_TSPANA: return ssp(b, v);
  }
  return b;
}

K tqs(K x, int display) {
  int t = tp(x);
  if (!is_temporal_atom(t)) return et(x);
  int64_t v;
  bool null;
  if (t == T_TSTAMPA || t == T_TSPANA) {
    // The value must be read before the reference is released.
    v = bxj(x), null = v == NJ;
    m0(x);
  } else {
    v = ip(x), null = v == NI32;
  }
  if (null) {
    if (!display) return mR(ce[T_CHAR]);
    char s[3] = {'0', 'N', TNULL[t - 33]};
    return aCn(s, 3);
  }
  // Room for the longest text is taken first, and the count is cut to what was written.
  K r = an(40, T_CHAR);
  char* e = stw(pC(r), t, v);
  if (t == T_MONTHA && display) *e++ = 'm';
  HD(r)->n = (uint32_t)(e - pC(r));
  return r;
}

// ---- null test and C strings --------------------------------------------------------------
K nlt(K x) {
  int t = tp(x);
  if (t == T_TSTAMPA || t == T_TSPANA) {
    int64_t v = bxj(x);
    m0(x);
    return ai(v == NJ);
  }
  if (is_temporal_atom(t)) return ai(ip(x) == NI32);
  // The range is tested first because t indexes cn.
  if (t < 0 || t >= 40 || !cn[t]) return et(x);
  AopScope s(OP_EQ);
  return ari(cn[t], x);
}

K str0(K x) {
  if (tp(x) != T_CHAR) return et(x);
  uint32_t n = nn(x);
  // room for the NUL inside the block: plain heap blocks hold (64 << class) - 64 data bytes;
  // coloured and mapped blocks are copied
  BlockHeader* h = HD(x);
  uint64_t cap = (h->cls && !h->colour) ? ((uint64_t)64 << h->cls) - 64 : 0;
  // A shared block must not be written to, and one without a spare byte cannot take the NUL. Class
  // 1 holds 64 bytes, so 63 characters stay in place and 64 are copied.
  if (h->rc != 1 || cap <= n) {
    K r = anl((uint64_t)n + 1, T_CHAR);
    if (!r) { m0(x); return 0; }
    memcpy(pC(r), pC(x), n);
    // The count goes back to n, leaving the NUL outside the vector's length.
    HD(r)->n = n;
    m0(x);
    x = r;
  }
  pC(x)[n] = 0;
  return x;
}
