// parse_temporal.cpp: text to temporal values: the date scanner tdx, the clock scanner ttx and
// the seven parsers behind "D"$ "T"$ "P"$ "N"$ "U"$ "V"$ "M"$, atom by atom or a list at once.
#include "arith/textparse.h"
#include "language/apply.h"
#include "language/parse.h"
#include "lists/lists.h"

const uint8_t TK_ATOM[7] = {T_DATEA, T_TIMEA, T_TSTAMPA, T_TSPANA, T_MINUTEA, T_SECONDA, T_MONTHA};

namespace {

// A cursor over [p, e): the text is not NUL-terminated, and a NUL byte inside it is an
// ordinary character that matches no grammar.
struct Cur { const char* p; const char* e; };
inline int ch(const Cur& c) { return c.p < c.e ? (unsigned char)*c.p : -1; }
inline bool isd(int c) { return (unsigned)(c - '0') < 10; }
inline bool blank(int c) { return c == 9 || c == 13 || c == 32; }
inline void blanks(Cur& c) { while (c.p < c.e && blank((unsigned char)*c.p)) c.p++; }
inline bool at_end(Cur& c) { blanks(c); return c.p == c.e; }
inline bool minus(Cur& c) {
  if (ch(c) != '-') return false;
  c.p++;
  return true;
}

// Digit runs saturate: while the value is below 10^15 the next digit is appended, later ones
// are read and ignored, so an over-long number never wraps and the range checks catch it.
const int64_t SAT = 1000000000000000ll;
bool digits(Cur& c, int64_t* v) {
  const char* s = c.p;
  int64_t a = 0;
  for (; c.p < c.e && isd((unsigned char)*c.p); c.p++)
    if (a < SAT) a = a * 10 + (*c.p - '0');
  *v = a;
  return c.p != s;
}

const int64_t NS_DAY = 86400000000000ll, NS_H = 3600000000000ll, NS_M = 60000000000ll,
              NS_S = 1000000000ll;

// date: an optional "-", year "." month "." day, or year "-" month "-" day (the form of ISO
// 8601 that CSV files and most tools write; *iso set), each at least one digit, the day within
// the month of the proleptic Gregorian calendar
bool tdx(Cur& c, int64_t* days, bool* iso) {
  bool neg = minus(c);
  int64_t y, m, d;
  if (!digits(c, &y) || (ch(c) != '.' && ch(c) != '-')) return false;
  char sep = *c.p++;
  if (!digits(c, &m) || ch(c) != sep) return false;
  c.p++;
  if (!digits(c, &d)) return false;
  *iso = sep == '-';
  if (neg) y = -y;
  if (!dok(y, m, d)) return false;
  *days = ymd2days(y, m, d);
  return true;
}

// clock: hours [":" minutes [":" seconds]] ["." fraction]; the fraction's first nine digits
// are nanoseconds; minutes and seconds below 60, hours unlimited
struct Clock { int64_t h, m, s, ns; };
bool ttx(Cur& c, Clock* k) {
  k->m = k->s = k->ns = 0;
  if (!digits(c, &k->h)) return false;
  if (ch(c) == ':') {
    c.p++;
    if (!digits(c, &k->m)) return false;
    if (ch(c) == ':') {
      c.p++;
      if (!digits(c, &k->s)) return false;
    }
  }
  if (ch(c) == '.') {
    c.p++;
    int64_t f = 0;
    int n = 0;
    for (; c.p < c.e && isd((unsigned char)*c.p); c.p++)
      if (n < 9) f = f * 10 + (*c.p - '0'), n++;
    for (; n < 9; n++) f *= 10;
    k->ns = f;
  }
  return k->m < 60 && k->s < 60;
}

__int128 clock_ns(const Clock& k) {
  return (__int128)k.h * NS_H + (__int128)k.m * NS_M + (__int128)k.s * NS_S + k.ns;
}

enum { OK = 0, NUL = 1, LIM = 2 };

int pD(Cur& c, int64_t* v) {
  int64_t d;
  bool iso;
  if (!tdx(c, &d, &iso) || !at_end(c)) return NUL;
  // the null pattern is no date either
  if (d != (int32_t)d || d == NI32) return LIM;
  *v = d;
  return OK;
}

int pT(Cur& c, int64_t* v) {
  bool neg = minus(c);
  Clock k;
  if (!ttx(c, &k) || !at_end(c)) return NUL;
  if (k.h > 596) return LIM;
  int64_t ms = k.h * 3600000 + k.m * 60000 + k.s * 1000 + k.ns / 1000000;
  if (ms > 2147483647) return LIM;  // -2^31 ms would be the null
  *v = neg ? -ms : ms;
  return OK;
}

// a date, then "D" and a clock right after it; after an ISO date "T" or one blank may stand
// for the "D" (2024-01-01T12:00:00.000000001, 2024-01-01 12:00:00.000)
int pP(Cur& c, int64_t* v) {
  int64_t d;
  bool iso;
  if (!tdx(c, &d, &iso)) return NUL;
  Clock k = {0, 0, 0, 0};
  int sep = ch(c);
  if (sep == 'D' || (iso && (sep == 'T' || sep == ' '))) {
    c.p++;
    Cur t = c;
    if (!at_end(t) && !ttx(c, &k)) return NUL;
  }
  if (!at_end(c)) return NUL;
  __int128 r = (__int128)d * NS_DAY + clock_ns(k);
  if (r <= (__int128)INT64_MIN || r > (__int128)INT64_MAX) return LIM;  // INT64_MIN is 0N
  *v = (int64_t)r;
  return OK;
}

int pN(Cur& c, int64_t* v) {
  bool neg = minus(c);
  int64_t days = 0;
  Cur t = c;
  if (digits(t, &days) && ch(t) == 'D') c.p = t.p + 1;
  else days = 0;
  Clock k;
  if (!ttx(c, &k) || !at_end(c)) return NUL;
  __int128 r = (__int128)days * NS_DAY + clock_ns(k);
  if (r > (__int128)INT64_MAX) return LIM;
  *v = neg ? -(int64_t)r : (int64_t)r;
  return OK;
}

// minutes (sec 0) or seconds (sec 1): hours*60+minutes or hours*3600+minutes*60+seconds
int ptuv(Cur& c, int sec, int64_t* v) {
  bool neg = minus(c);
  Clock k;
  if (!ttx(c, &k) || !at_end(c)) return NUL;
  if (k.h > 999999999999999ll) return LIM;
  int64_t r = sec ? k.h * 3600 + k.m * 60 + k.s : k.h * 60 + k.m;
  if (r > 2147483647) return LIM;
  *v = neg ? -r : r;
  return OK;
}

int pM(Cur& c, int64_t* v) {
  bool neg = minus(c);
  int64_t y, m, d;
  if (!digits(c, &y) || ch(c) != '.') return NUL;
  c.p++;
  if (!digits(c, &m)) return NUL;
  if (ch(c) == '.') { c.p++; digits(c, &d); }  // a day of the month is allowed and ignored
  if (!at_end(c) || m < 1 || m > 12) return NUL;
  if (y >= SAT) return LIM;
  int64_t r = (neg ? -y : y) * 12 - 24001 + m;
  if (r != (int32_t)r || r == NI32) return LIM;
  *v = r;
  return OK;
}

}  // namespace

int tpv(int k, const char* s, size_t n, int64_t* v) {
  Cur c = {s, s + n};
  blanks(c);
  switch (k) {
    case TK_D: return pD(c, v);
    case TK_T: return pT(c, v);
    case TK_P: return pP(c, v);
    case TK_N: return pN(c, v);
    case TK_U: return ptuv(c, 0, v);
    case TK_V: return ptuv(c, 1, v);
    default: return pM(c, v);
  }
}

static inline bool wide(int t) { return t == T_TSTAMPA || t == T_TSPANA; }

static K pt1(int k, K y) {
  char c1;
  size_t n;
  const char* s = itext(y, &c1, &n);
  if (!s) return et(y);
  int64_t v;
  int r = tpv(k, s, n, &v);
  m0(y);
  int t = TK_ATOM[k];
  if (r == 2) return ez0();
  if (r == 1) return mR(cn[t]);
  return wide(t) ? abox(t, v) : atm(t, (uint32_t)v);
}

K ptD(K y) { return pt1(TK_D, y); }
K ptT(K y) { return pt1(TK_T, y); }
K ptP(K y) { return pt1(TK_P, y); }
K ptN(K y) { return pt1(TK_N, y); }
K ptU(K y) { return pt1(TK_U, y); }
K ptV(K y) { return pt1(TK_V, y); }
K ptM(K y) { return pt1(TK_M, y); }

K (*const pt_fn[7])(K) = {ptD, ptT, ptP, ptN, ptU, ptV, ptM};

static int pt_item(int k, const char* s, size_t n, void* out, uint32_t i) {
  int64_t v;
  int c = tpv(k, s, n, &v);
  bool w = wide(TK_ATOM[k]);
  if (c == 1) v = w ? NJ : NI32;
  if (w) ((int64_t*)out)[i] = v;
  else ((int32_t*)out)[i] = (int32_t)v;
  return c == 2 ? 2 : 0;
}

K ptL(int k, K y) {
  if (!nn(y)) return e1f(pt_fn[k], y);
  K r = an(nn(y), TK_ATOM[k] - 22);
  int c = parse_items(y, k, pt_item, pG(r));
  if (c == 1) { m0(r); return e1f(pt_fn[k], y); }  // the item route raises what it must
  m0(y);
  if (c == 2) { m0(r); return ez0(); }
  return r;
}
