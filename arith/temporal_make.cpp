// temporal_make.cpp: the temporal constructors (mkd mkt mkp mku mkv mkm mkn), days to months
// and back on the civil calendar (dmo, mod), and the parts of a millisecond count (hh mm sec).
#include "arith/cast.h"
#include "arith/textparse.h"
#include "language/parse.h"

// Turns integers into temporal values, converts between days and months, and cuts millisecond
// counts into clock parts. The constructors share one dispatcher, which builds atoms itself and
// hands vectors and ranges to a common fill routine. Timestamps and timespans are stored in 8
// bytes, the other targets in 4, so longs are range-checked for those. The month conversions rest
// on floor division, which keeps dates before 2000 in the right month. Arguments are consumed, so
// a boxed or vector input is read before its release.
static inline bool wide(int t) { return t == T_TSTAMPA || t == T_TSPANA; }

// ---- constructors ---------------------------------------------------------------------------------
K mkqv(int t, K x) {
  // Ranges are expanded and booleans turned to bytes first, so the switches below meet only byte,
  // short, int and long items; a failed conversion passes its 0 on.
  if (tp(x) == T_RANGE && !(x = gZ(x))) return 0;
  if (tp(x) == T_BOOL && !(x = ct(T_BYTE, x))) return 0;
  int s = tp(x);
  uint32_t n = nn(x);
  // Atom types 33 to 39 lie 22 above their vector types, so 33 gives a vector of type 11.
  K r = an(n, t - 22);
  if (wide(t)) {
    int64_t* o = pJ(r);
    switch (s) {
      case T_BYTE: for (uint32_t i = 0; i < n; i++) o[i] = pB(x)[i]; break;
      case T_SHORT: for (uint32_t i = 0; i < n; i++) o[i] = pH(x)[i]; break;
      case T_INT: for (uint32_t i = 0; i < n; i++) o[i] = pI(x)[i]; break;
      default: memcpy(o, pJ(x), 8 * (size_t)n); break;
    }
  } else {
    int32_t* o = pI(r);
    switch (s) {
      case T_BYTE: for (uint32_t i = 0; i < n; i++) o[i] = pB(x)[i]; break;
      case T_SHORT: for (uint32_t i = 0; i < n; i++) o[i] = pH(x)[i]; break;
      case T_INT: memcpy(o, pI(x), 4 * (size_t)n); break;
      default: {
        const int64_t* p = pJ(x);
        bool bad = false;
        for (uint32_t i = 0; i < n; i++) {
          int64_t v = p[i];
          // The long null is let through here because the next line maps it to the 32-bit null;
          // another value that changes when cut to 32 bits, such as 3000000000, marks the whole
          // vector as failed.
          bad |= v != (int32_t)v && v != NJ;
          o[i] = v == NJ ? NI32 : (int32_t)v;
        }
        if (bad) { m0(r); m0(x); return ez0(); }
      }
    }
  }
  m0(x);
  return r;
}

static K mk(int t, K x) {
  switch (tp(x)) {
    case T_IA: return wide(t) ? abox(t, ip(x)) : atm(t, (uint32_t)ip(x));
    case T_JA: {
      int64_t v = bxj(x);
      m0(x);
      // The 8-byte types take the long as it is, null included, so the null and range tests below
      // concern only the 4-byte types.
      if (wide(t)) return abox(t, v);
      if (v == NJ) return mR(cn[t]);
      if (v != (int32_t)v) return ez0();
      return atm(t, (uint32_t)v);
    }
    case T_RANGE: case T_BOOL: case T_BYTE: case T_SHORT: case T_INT: case T_LONG: return mkqv(t, x);
    default: return et(x);
  }
}

K mkdt(K x) { return mk(T_DATEA, x); }
K mktm(K x) { return mk(T_TIMEA, x); }
K mknp(K x) { return mk(T_TSTAMPA, x); }
K mkmn(K x) { return mk(T_MINUTEA, x); }
K mksc(K x) { return mk(T_SECONDA, x); }
K mkmo(K x) { return mk(T_MONTHA, x); }
K mksp(K x) { return mk(T_TSPANA, x); }

// ---- the civil calendar ------------------------------------------------------------------------
// Eras of 400 years (146097 days) counted from 0000-03-01, which lies 730425 days before
// 2000.01.01; inside an era the year starts in March, so January and February belong to the
// next calendar year.
static inline int64_t fdiv(int64_t a, int64_t b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }

// Day 0 shows the steps: z is 730425, era 4, doe 146037, yoe 399, doy 306 and mp 10, which gives
// day 1, month 1 and year 399 + 1600 + 1 = 2000.
void civil(int64_t days, int64_t* y, int64_t* m, int64_t* d) {
  int64_t z = days + 730425;
  int64_t era = fdiv(z, 146097);
  int64_t doe = z - era * 146097;                                    // 0..146096
  // The divisions take out the leap days before dividing by 365. The last term matters only on the
  // final day of an era: for doe 146096 it keeps the result at 399 instead of 400.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;  // 0..399
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);             // 0..365, from March 1
  // Five months from March on have 31+30+31+30+31 = 153 days, hence the factor 5/153.
  int64_t mp = (5 * doy + 2) / 153;                                  // 0..11, March first
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = yoe + era * 400 + (*m <= 2);
}

// Months count from 2000.01 as 0: 2000*12 + 1 - 24001 = 0, and 1999.12 gives -1.
static inline int32_t day_month(int64_t days) {
  int64_t y, m, d;
  civil(days, &y, &m, &d);
  return (int32_t)(y * 12 + m - 24001);
}

static const int64_t NS_DAY = 86400000000000ll;

K dmoC(K x) {
  int t = tp(x);
  if (t == T_DATEA) return ip(x) == NI32 ? atm(T_MONTHA, 0x80000000u) : atm(T_MONTHA, (uint32_t)day_month(ip(x)));
  if (t == T_TSTAMPA) {
    int64_t v = bxj(x);
    m0(x);
    // Flooring matters before 2000: -1 ns belongs to day -1 and so to month -1, where plain
    // division would give day 0 and month 0.
    return atm(T_MONTHA, v == NJ ? 0x80000000u : (uint32_t)day_month(fdiv(v, NS_DAY)));
  }
  if (t != T_DATE && t != T_TSTAMP) return et(x);
  uint32_t n = nn(x);
  K r = an(n, T_MONTH);
  int32_t* o = pI(r);
  if (t == T_DATE) {
    const int32_t* p = pI(x);
    for (uint32_t i = 0; i < n; i++) o[i] = p[i] == NI32 ? NI32 : day_month(p[i]);
  } else {
    const int64_t* p = pJ(x);
    for (uint32_t i = 0; i < n; i++) o[i] = p[i] == NJ ? NI32 : day_month(fdiv(p[i], NS_DAY));
  }
  m0(x);
  return r;
}

// the first day of month m (months since 2000.01) in days since 2000.01.01
static inline int64_t month_day(int64_t m) {
  // The floor keeps the month within 1 to 12 for negative m: -1 gives q = -1, so year 1999 and
  // month -1 + 12 + 1 = 12.
  int64_t q = fdiv(m, 12);
  return ymd2days(2000 + q, m - 12 * q + 1, 1);
}

K modC(K x) {
  int t = tp(x);
  if (t == T_MONTHA) {
    if (ip(x) == NI32) return atm(T_DATEA, 0x80000000u);
    int64_t d = month_day(ip(x));
    // A 32-bit month count can reach days beyond 32 bits, and a day equal to NI32 would read as
    // null, so both are refused.
    if (d != (int32_t)d || d == NI32) return ez0();
    return atm(T_DATEA, (uint32_t)d);
  }
  if (t != T_MONTH) return et(x);
  uint32_t n = nn(x);
  K r = an(n, T_DATE);
  const int32_t* p = pI(x);
  int32_t* o = pI(r);
  bool bad = false;
  for (uint32_t i = 0; i < n; i++) {
    if (p[i] == NI32) { o[i] = NI32; continue; }
    int64_t d = month_day(p[i]);
    bad |= d != (int32_t)d || d == NI32;
    // An out-of-range day is stored cut short here, but the bad flag drops the whole result after
    // the loop.
    o[i] = (int32_t)d;
  }
  m0(x);
  if (bad) { m0(r); return ez0(); }
  return r;
}

// ---- hh mm sec --------------------------------------------------------------------------------------
// Exact integer parts of a millisecond count: truncating division, the remainder with the
// dividend's sign, so negative counts give negative parts.
static inline int64_t hhd(int64_t v) { return v / 3600000 % 24; }
// For 3725000 ms the parts are 1, 62 % 60 = 2 and 3725 % 60 = 5; for -90000 ms they are 0, -1 and
// -30.
static inline int64_t mmd(int64_t v) { return v / 60000 % 60; }
static inline int64_t secd(int64_t v) { return v / 1000 % 60; }

// F is a template argument, so each part gets its own loop with a direct call. Atoms give an int,
// or a long null for a null time or long; vectors give longs.
template <int64_t (*F)(int64_t)>
static K part(K x) {
  int t = tp(x);
  switch (t) {
    case T_TIMEA: return ip(x) == NI32 ? aj(NJ) : ai((int32_t)F(ip(x)));
    case T_IA: return ai((int32_t)F(ip(x)));
    case T_JA: {
      int64_t v = bxj(x);
      m0(x);
      return v == NJ ? aj(NJ) : ai((int32_t)F(v));
    }
    case T_RANGE: x = gZ(x); if (!x) return 0; t = tp(x); break;
    case T_BOOL: case T_BYTE: case T_SHORT: case T_INT: case T_LONG: break;
    default: return et(x);
  }
  // Int and long vectors are read in place; the narrower types are cast to long first, which
  // leaves two loops to maintain.
  if (t != T_INT && t != T_LONG && !(x = ct(T_LONG, x))) return 0;
  t = tp(x);
  uint32_t n = nn(x);
  K r = an(n, T_LONG);
  int64_t* o = pJ(r);
  if (t == T_INT) {
    const int32_t* p = pI(x);
    for (uint32_t i = 0; i < n; i++) o[i] = F(p[i]);
  } else {
    const int64_t* p = pJ(x);
    for (uint32_t i = 0; i < n; i++) o[i] = p[i] == NJ ? NJ : F(p[i]);
  }
  m0(x);
  return r;
}

K hhC(K x) { return part<hhd>(x); }
K mmC(K x) { return part<mmd>(x); }
K secC(K x) { return part<secd>(x); }
