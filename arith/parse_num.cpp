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

K prsI(K y) {
  int t = tp(y);
  if (t == T_LIST) return prsIL(y);
  if (t == T_TABLE || t == T_DICT) return e1f(prsI, y);
  char c1;
  size_t n;
  const char* s = itext(y, &c1, &n);
  if (!s) return et(y);
  int64_t v = pint(s, n);
  m0(y);
  return v == NJ ? mR(cn[T_JA]) : aint(v);
}

// nested items keep their nesting: item by item, the answers squeezed as `F$ does
static K prsIN(K y) {
  uint32_t n = nn(y);
  K r = aA0(n);
  for (uint32_t i = 0; i < n; i++) {
    K v = prsI(mR(pK(y)[i]));
    if (!v) { m0(r); m0(y); return 0; }
    r = psh(r, v);
  }
  m0(y);
  return sqz(r);
}

static int int_item(int, const char* s, size_t n, void* out, uint32_t i) {
  ((int64_t*)out)[i] = pint(s, n);
  return 0;
}
static int flt_item(int, const char* s, size_t n, void* out, uint32_t i) {
  ((uint64_t*)out)[i] = pflt(s, n);
  return 0;
}

K prsIL(K y) {
  K r = an(nn(y), T_LONG);
  if (nn(y) && parse_items(y, 0, int_item, pG(r))) {
    // an item that is no string: nested items keep their nesting, anything else is 'type
    m0(r);
    uint32_t n = nn(y);
    for (uint32_t i = 0; i < n; i++) {
      int t = tp(pK(y)[i]);
      if (t == T_LIST || t == T_TABLE || t == T_DICT) return prsIN(y);
      if (t != T_CHAR && t != T_CA) break;
    }
    m0(y);
    return et0();
  }
  m0(y);
  return r;
}

K prsF(K y) {
  int t = tp(y);
  if (t == T_LIST) {
    if (!nn(y)) return e1f(prsF, y);
    K r = an(nn(y), T_FLOAT);
    if (parse_items(y, 0, flt_item, pG(r))) { m0(r); return e1f(prsF, y); }
    m0(y);
    return r;
  }
  if (t == T_TABLE || t == T_DICT) return e1f(prsF, y);
  char c1;
  size_t n;
  const char* s = itext(y, &c1, &n);
  if (!s) return et(y);
  uint64_t b = pflt(s, n);
  m0(y);
  double d;
  memcpy(&d, &b, 8);
  return af(d);
}
