// temporal_lit.cpp: temporal literals (dates, months, timestamps, times, minutes, seconds,
// timespans, their typed nulls, negative forms and vectors) and the calendar helpers.
#include "language/lex.h"
#include "language/parse.h"
#include <stdlib.h>

int dok(int64_t y, int64_t m, int64_t d) {
  static const uint8_t ml[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12 || d < 1) return 0;
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return d <= ml[m] + (m == 2 && leap);
}

int64_t ymd2days(int64_t y, int64_t m, int64_t d) {
  if (m < 3) y--;
  int64_t g = (y >= 0 ? y : y - 399) / 400;
  int64_t y2 = y - 400 * g;
  return 365 * y2 + d + ((m < 3 ? 1836 : 0) + 153 * m - 457) / 5 + 146097 * g + y2 / 4 - y2 / 100 -
         730426;
}

// a run of digits: value (saturated), significant digits (leading zeros do not count), count
struct Dg { uint64_t v; int nsig, n; };
static const char* dg(const char* p, Dg* d) {
  d->v = 0, d->nsig = 0, d->n = 0;
  for (; isdig_(*p); p++) {
    d->n++;
    if (!d->nsig && *p == '0') continue;
    if (++d->nsig <= 19) d->v = d->v * 10 + (uint64_t)(*p - '0');
    else d->v = UINT64_MAX;
  }
  return p;
}
// fraction digits scaled to 10^k units; further digits skipped
static const char* frac(const char* p, int k, int64_t* out) {
  int64_t v = 0;
  int i = 0;
  for (; isdig_(*p); p++) if (i < k) v = v * 10 + (*p - '0'), i++;
  for (; i < k; i++) v *= 10;
  *out = v;
  return p;
}

static K fail(int why) { sc.tbad = (uint8_t)why; return 0; }

static K t32(int t, int64_t v) {  // 32-bit temporal atom, negated for a negative literal
  uint32_t u = sc.tng ? (uint32_t)(0 - (uint64_t)v) : (uint32_t)v;
  return atm(t, u);
}
static K t64(int t, int64_t v) { return abox(t, sc.tng ? (int64_t)(0 - (uint64_t)v) : v); }

static const int64_t NS_DAY = 86400000000000ll, NS_H = 3600000000000ll, NS_M = 60000000000ll,
                     NS_S = 1000000000ll;

// "hh:mm:ss.fffffffff" after a "D" (hours optional when hreq is 0): nanoseconds, or 0 with
// the reason in *why (0 not temporal, 1 malformed, 2 range)
static const char* clock9(const char* p, bool hreq, uint64_t* ns, int* why) {
  Dg h, m = {0, 0, 0}, s = {0, 0, 0};
  p = dg(p, &h);
  *why = 0;
  if ((hreq && !h.n) || *p != ':') return 0;
  p = dg(p + 1, &m);
  if (*p == ':') p = dg(p + 1, &s);
  int64_t f = 0;
  if (*p == '.') p = frac(p + 1, 9, &f);
  if (m.v > 59 || s.v > 59) { *why = 1; return 0; }
  unsigned __int128 t = (unsigned __int128)h.v * NS_H + m.v * NS_M + s.v * NS_S + (uint64_t)f;
  if (h.nsig > 19 || t >> 64) { *why = 2; return 0; }
  *ns = (uint64_t)t;
  return p;
}

K pTmp() {
  const char* b = sc.s;
  const char* p = b;
  sc.tbad = 0;
  if (p[0] == '0' && p[1] == 'N' && p[2] && !isidc((unsigned char)p[3])) {
    static const char L[] = "dmptuvn";
    static const uint8_t T[] = {T_DATEA, T_MONTHA, T_TSTAMPA, T_TIMEA, T_MINUTEA, T_SECONDA, T_TSPANA};
    const char* c = strchr(L, p[2]);
    if (c) {
      sc.s = p + 3;
      int t = T[c - L];
      return t == T_TSTAMPA || t == T_TSPANA ? abox(t, NJ) : atm(t, 0x80000000u);
    }
  }
  Dg a, m, d;
  p = dg(p, &a);
  if (!a.n) return 0;
  if (*p == '.') {
    p = dg(p + 1, &m);
    if (!m.n) return 0;
    if (*p == 'm' && !isidc((unsigned char)p[1])) {  // month
      if (m.v < 1 || m.v > 12) { sc.s = b; return fail(1); }
      if (a.nsig > 19 || a.v > 178958970) { sc.s = b; return fail(2); }
      int64_t v = ((int64_t)a.v - 2000) * 12 + (int64_t)m.v - 1;
      if (v != (int32_t)v || v == NI32) { sc.s = b; return fail(2); }
      sc.s = p + 1;
      return t32(T_MONTHA, v);
    }
    if (*p != '.' || !isdig_(p[1])) return 0;
    p = dg(p + 1, &d);
    if (a.nsig > 19 || a.v > 9999999) { sc.s = b; return fail(2); }
    if (!dok((int64_t)a.v, m.nsig > 2 ? 13 : (int64_t)m.v, d.nsig > 2 ? 32 : (int64_t)d.v)) {
      sc.s = b;
      return fail(1);
    }
    int64_t days = ymd2days((int64_t)a.v, (int64_t)m.v, (int64_t)d.v);
    if (days != (int32_t)days || days == NI32) { sc.s = b; return fail(2); }
    if (*p == 'D') {  // timestamp: the date, "D" and a clock (hours optional, ":" required)
      uint64_t ns;
      int why;
      const char* e = clock9(p + 1, false, &ns, &why);
      if (!e) { if (why) sc.s = b; return why ? fail(why) : (K)0; }
      // in 128 bits: the first day in range starts below the smallest timestamp, so only the
      // sum of the day and the clock decides (the null pattern itself is out of range)
      __int128 r = (__int128)days * NS_DAY + (__int128)ns;
      if (ns >> 63 || r <= (__int128)INT64_MIN || r > (__int128)INT64_MAX) {
        sc.s = b;
        return fail(2);
      }
      sc.s = e;
      return abox(T_TSTAMPA, (int64_t)r);
    }
    sc.s = p;
    return atm(T_DATEA, (uint32_t)days);
  }
  if (*p == 'D') {  // timespan: days "D" hours ":" ...
    uint64_t ns;
    int why;
    const char* e = clock9(p + 1, true, &ns, &why);
    if (!e) { if (why) sc.s = b; return why ? fail(why) : (K)0; }
    unsigned __int128 t = (unsigned __int128)a.v * NS_DAY + ns;
    unsigned __int128 lim = sc.tng ? (unsigned __int128)1 << 63 : ((unsigned __int128)1 << 63) - 1;
    if (a.nsig > 19 || a.v > 106751 || t > lim) { sc.s = b; return fail(2); }
    sc.s = e;
    return t64(T_TSPANA, (int64_t)(uint64_t)t);
  }
  if (*p != ':' || !isdig_(p[1])) return 0;
  p = dg(p + 1, &m);
  int64_t lim = sc.tng ? 0x80000000ll : 0x7fffffffll;
  uint64_t h = a.nsig > 19 ? UINT64_MAX : a.v;
  if (*p == ':' && (isdig_(p[1]) || p[1] == '.')) {
    Dg s;
    p = dg(p + 1, &s);
    if (*p == '.') {  // time: milliseconds
      int64_t ms;
      p = frac(p + 1, 3, &ms);
      if (m.v > 59 || s.v > 59) { sc.s = b; return fail(1); }
      if (h > 596) { sc.s = b; return fail(2); }
      int64_t v = (int64_t)h * 3600000 + (int64_t)m.v * 60000 + (int64_t)s.v * 1000 + ms;
      if (v > lim) { sc.s = b; return fail(2); }
      sc.s = p;
      return t32(T_TIMEA, v);
    }
    if (m.v > 59 || s.v > 59) { sc.s = b; return fail(1); }
    if (h > 596523) { sc.s = b; return fail(2); }
    int64_t v = (int64_t)h * 3600 + (int64_t)m.v * 60 + (int64_t)s.v;
    if (v > lim) { sc.s = b; return fail(2); }
    sc.s = p;
    return t32(T_SECONDA, v);
  }
  if (m.v > 59) { sc.s = b; return fail(1); }
  if (h > 35791394) { sc.s = b; return fail(2); }
  int64_t v = (int64_t)h * 60 + (int64_t)m.v;
  if (v > lim) { sc.s = b; return fail(2); }
  sc.s = p;
  return t32(T_MINUTEA, v);
}

K pTng() {
  const char* b = sc.s;
  const char* p = b + 1;
  sc.tbad = 0;
  while (isdig_(*p)) p++;
  if (p == b + 1 || (*p != ':' && *p != 'D')) return 0;
  sc.s = b + 1;
  sc.tng = 1;
  K r = pTmp();
  sc.tng = 0;
  if (!r && !sc.tbad) sc.s = b;
  return r;
}

static bool negtype(int t) { return t == T_TIMEA || t == T_MINUTEA || t == T_SECONDA || t == T_TSPANA; }

// "0N" not followed by an identifier character, "." or ":"
static bool null0N(const char* p) {
  return p[0] == '0' && p[1] == 'N' && !isidc((unsigned char)p[2]) && p[2] != '.' && p[2] != ':';
}

// the item of a temporal atom in its vector's storage
static int64_t titem(K a) { return isimm(a) ? (int64_t)ip(a) : bxj(a); }

static K tvec(int t, const int64_t* v, uint32_t n) {  // t: atom type
  K r = an(n, t - 22);
  if (t == T_TSTAMPA || t == T_TSPANA) memcpy(pJ(r), v, 8 * (size_t)n);
  else for (uint32_t i = 0; i < n; i++) pI(r)[i] = (int32_t)v[i];
  return r;
}

// next space-separated item start, or 0 when no space follows
static const char* nextsp(const char* p) {
  if (*p != ' ') return 0;
  while (*p == ' ') p++;
  return p;
}

K pTvec(K first) {
  int t = tp(first);
  K r = an(0, t - 22);
  int64_t buf[256];
  uint32_t n = 0;
  buf[n++] = titem(first);
  m0(first);
  bool w = t == T_TSTAMPA || t == T_TSPANA;
  for (;;) {
    const char* back = sc.s;
    const char* p = nextsp(sc.s);
    if (!p) break;
    int64_t v;
    if (null0N(p)) { v = w ? NJ : NI32; sc.s = p + 2; }
    else {
      sc.s = p;
      K a = 0;
      if (isdig_(*p)) a = pTmp();
      else if (p[0] == '-' && isdig_(p[1]) && negtype(t)) a = pTng();
      sc.tbad = 0;
      if (!a || tp(a) != t) { if (a) m0(a); sc.s = back; break; }
      v = titem(a);
      m0(a);
    }
    buf[n++] = v;
    if (n == 256) { K c = tvec(t, buf, n); r = vapp(r, pG(c), n); m0(c); n = 0; }
  }
  if (nn(r) == 0 && n == 1) {  // a single item stays the atom
    m0(r);
    return w ? abox(t, buf[0]) : atm(t, (uint32_t)buf[0]);
  }
  K c = tvec(t, buf, n);
  r = vapp(r, pG(c), n);
  m0(c);
  return r;
}

// year digits "." two month digits (1-12), then no ".", digit, identifier character or ":"
static const char* mshape(const char* p, int64_t* v) {
  Dg y;
  const char* q = dg(p, &y);
  if (!y.n || q[0] != '.' || !isdig_(q[1]) || !isdig_(q[2])) return 0;
  int m = (q[1] - '0') * 10 + (q[2] - '0');
  const char* e = q + 3;
  if (m < 1 || m > 12 || y.nsig > 19 || y.v > 178958970) return 0;
  if (*e == '.' || isidc((unsigned char)*e) || *e == ':') return 0;
  *v = ((int64_t)y.v - 2000) * 12 + m - 1;
  return e;
}

K pTmv() {
  const char* b = sc.s;
  int64_t mv;
  if (!null0N(b) && !mshape(b, &mv)) return 0;
  int t = 0;  // atom type so far (a month shape makes it month)
  bool fixed = false;
  uint32_t n = 0, cap = 64;
  int64_t sbuf[64];
  int64_t* v = sbuf;
  uint8_t sbk[64];
  uint8_t* kind = sbk;  // 0 value, 1 null
  const char* p = b;
  const char* end = b;  // just after the last accepted item
  for (;;) {
    const char* e;
    int64_t x = 0;
    uint8_t nk = 0;
    if (null0N(p)) e = p + 2, nk = 1;
    else if ((e = mshape(p, &x))) {
      if (t && t != T_MONTHA) break;
      t = T_MONTHA;
    } else {
      sc.s = p;
      K a = isdig_(*p) ? pTmp() : (p[0] == '-' && isdig_(p[1])) ? pTng() : 0;
      sc.tbad = 0;
      if (!a) break;
      int at = tp(a);
      x = titem(a);
      m0(a);
      if (t && t != at) break;
      t = at, fixed = true;
      e = sc.s;
    }
    if (n == cap) {  // grow the item buffers on the heap
      uint32_t nc = cap * 2;
      int64_t* nv = (int64_t*)malloc(8 * (size_t)nc);
      uint8_t* nkd = (uint8_t*)malloc(nc);
      if (!nv || !nkd) die("parse: out of memory");
      memcpy(nv, v, 8 * (size_t)n), memcpy(nkd, kind, n);
      if (v != sbuf) free(v), free(kind);
      v = nv, kind = nkd, cap = nc;
    }
    v[n] = x, kind[n++] = nk;
    end = e;
    const char* q = nextsp(e);
    if (!q) break;
    p = q;
  }
  K r = 0;
  sc.s = b;
  if (fixed && n) {
    bool w = t == T_TSTAMPA || t == T_TSPANA;
    K c = an(n, t - 22);
    for (uint32_t i = 0; i < n; i++) {
      int64_t x = kind[i] ? (w ? NJ : NI32) : v[i];
      if (w) pJ(c)[i] = x; else pI(c)[i] = (int32_t)x;
    }
    r = c;
    sc.s = end;
  }
  if (v != sbuf) free(v), free(kind);
  return r;
}
