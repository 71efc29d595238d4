// parse_num.cpp: text to numbers: the integer parser behind `I$ (prsI, and prsIL for a list
// into one long vector) and the float parser behind `F$ (prsF) on the language's float reader.
#include <stdlib.h>
#include "arith/cast.h"
#include "arith/textparse.h"
#include "language/apply.h"
#include "language/parse.h"
#include "lists/lists.h"

static inline bool blank(int c) { return c == 9 || c == 13 || c == 32; }
static inline bool isd(int c) { return (unsigned)(c - '0') < 10; }

int64_t pint(const char* s, size_t n) {
  const char* p = s;
  const char* e = s + n;
  bool neg = false;
  // the common case first: digits, or "-" and digits, nothing else
  if (p < e && *p == '-') neg = true, p++;
  if (!(p < e && isd((unsigned char)*p))) {
    // the general form: blanks, then a run of signs (odd count of "-" makes it negative)
    p = s, neg = false;
    while (p < e && blank((unsigned char)*p)) p++;
    for (; p < e && (*p == '+' || *p == '-'); p++) neg ^= *p == '-';
    if (!(p < e && isd((unsigned char)*p))) return NJ;
  }
  while (p + 1 < e && *p == '0' && isd((unsigned char)p[1])) p++;  // leading zeros, keep one digit
  uint64_t v = 0;
  const char* d = p;
  for (; p < e && isd((unsigned char)*p); p++) v = v * 10 + (uint64_t)(*p - '0');
  if (p - d > 19) return NJ;  // 19 digits never wrap 64 unsigned bits; 20 are out of range
  while (p < e && blank((unsigned char)*p)) p++;
  if (p != e) return NJ;
  if (neg) return v > (1ull << 63) ? NJ : (int64_t)(0 - v);  // -2^63 is the null pattern itself
  return v > (uint64_t)INT64_MAX ? NJ : (int64_t)v;
}

uint64_t pflt(const char* s, size_t n) {
  if (!n) return NF_BITS;
  char sb[128];
  char* b = n < sizeof sb ? sb : (char*)malloc(n + 1);
  if (!b) die("float parse: out of memory");
  memcpy(b, s, n);
  b[n] = 0;
  const char* c = b;
  uint64_t r = pf(&c);
  if (c != b + n) r = NF_BITS;  // the reader must take the whole text (a NUL inside stops it)
  if (b != sb) free(b);
  return r;
}

static inline bool istext(K e) { return tp(e) == T_CHAR || tp(e) == T_CA; }

K prsI(K y) {
  int t = tp(y);
  if (t == T_LIST) return prsIL(y);
  if (t == T_TABLE || t == T_DICT) return e1f(prsI, y);
  if (!istext(y)) return et(y);
  char c1;
  size_t n;
  const char* s = itext(y, &c1, &n);
  int64_t v = pint(s, n);
  m0(y);
  return v == NJ ? mR(cn[T_JA]) : aint(v);
}

K prsIL(K y) {
  uint32_t n = nn(y);
  const K* p = pK(y);
  bool flat = true;
  for (uint32_t i = 0; i < n && flat; i++) {
    int t = tp(p[i]);
    flat = t != T_LIST && t != T_TABLE && t != T_DICT;
  }
  if (!flat) {
    // nested items keep their nesting: item by item, the answers squeezed as `F$ does
    K r = aA0(n);
    for (uint32_t i = 0; i < n; i++) {
      K v = prsI(mR(p[i]));
      if (!v) { m0(r); m0(y); return 0; }
      r = psh(r, v);
    }
    m0(y);
    return sqz(r);
  }
  K r = an(n, T_LONG);
  for (uint32_t i = 0; i < n; i++) {
    K e = p[i];
    if (!istext(e)) { m0(r); m0(y); return et0(); }
    char c1;
    size_t m;
    const char* s = itext(e, &c1, &m);
    pJ(r)[i] = pint(s, m);
  }
  m0(y);
  return r;
}

K prsF(K y) {
  int t = tp(y);
  if (t == T_LIST) {
    if (!alltext(y)) return e1f(prsF, y);
    uint32_t n = nn(y);
    const K* p = pK(y);
    K r = an(n, T_FLOAT);
    for (uint32_t i = 0; i < n; i++) {
      char c1;
      size_t m;
      const char* s = itext(p[i], &c1, &m);
      uint64_t b = pflt(s, m);
      memcpy(pF(r) + i, &b, 8);
    }
    m0(y);
    return r;
  }
  if (t == T_TABLE || t == T_DICT) return e1f(prsF, y);
  if (!istext(y)) return et(y);
  char c1;
  size_t n;
  const char* s = itext(y, &c1, &n);
  uint64_t b = pflt(s, n);
  m0(y);
  double d;
  memcpy(&d, &b, 8);
  return af(d);
}
