// like.cpp: the builtin lk, glob matching of strings: "*" any run, "?" any one byte, "[set]"
// with ranges a-z and "[^set]" negation, no escape character. Matching keeps one remembered
// star point, so it needs no recursion and no memory and backtracks at most linearly.
#include "runtime/k.h"
#include "group/group.h"
#include "runtime/interrupt.h"
#include "runtime/sym.h"
#include <string.h>

K lkT(K x);

// the set at p[j] == '[' against byte c: *end gets the position of its "]"
static bool set_has(const uint8_t* p, size_t j, uint8_t c, size_t* end) {
  size_t k = j + 1;
  bool neg = p[k] == '^';
  if (neg) k++;
  size_t e = k + 1;
  while (p[e] != ']') e++;  // the pattern check guarantees it
  *end = e;
  bool in = false;
  for (size_t q = k; q < e && !in;) {
    if (q + 2 < e && p[q + 1] == '-') in = p[q] <= c && c <= p[q + 2], q += 3;
    else in = p[q] == c, q++;
  }
  return in != neg;
}

static bool lk_glob(const uint8_t* s, size_t n, const uint8_t* p, size_t m) {
  size_t i = 0, j = 0, ss = 0, sp = 0;
  bool star = false;
  while (i < n) {
    if (j < m) {
      uint8_t c = p[j];
      if (c == '*') {
        while (j < m && p[j] == '*') j++;
        if (j == m) return true;
        star = true, ss = i, sp = j;
        continue;
      }
      if (c == '?') { i++, j++; continue; }
      if (c == '[') {
        size_t e;
        if (set_has(p, j, s[i], &e)) { i++, j = e + 1; continue; }
      } else if (c == s[i]) {
        i++, j++;
        continue;
      }
    }
    if (!star) return false;
    i = ++ss, j = sp;
  }
  while (j < m && p[j] == '*') j++;
  return j == m;
}

// the leftmost place of w (L bytes, L >= 1) in h (n bytes), or none: its first byte found by
// memchr, the rest compared (names are short: no search table pays for itself)
static const uint8_t* lk_find(const uint8_t* h, size_t n, const uint8_t* w, size_t L) {
  if (L > n) return nullptr;
  const uint8_t* e = h + (n - L + 1);
  for (const uint8_t* q = h; q < e && (q = (const uint8_t*)memchr(q, w[0], (size_t)(e - q))); q++) {
    size_t k = 1;
    while (k < L && q[k] == w[k]) k++;
    if (k == L) return q;
  }
  return nullptr;
}

// A pattern of literal runs between stars only ("*special*requests*"): the first run at the
// start, the last at the end, each one between at its leftmost place after the one before,
// which finds a match whenever there is one.
static bool lk_stars(const uint8_t* s, size_t n, const uint8_t* p, size_t m) {
  size_t e = 0;
  while (e < m && p[e] != '*') e++;
  if (e == m) return n == m && !memcmp(s, p, n);
  if (e > n || memcmp(s, p, e)) return false;
  size_t ls = m;
  while (p[ls - 1] != '*') ls--;  // the last run is p[ls, m)
  if (m - ls > n - e || memcmp(s + n - (m - ls), p + ls, m - ls)) return false;
  size_t i = e, end = n - (m - ls);
  for (size_t j = e; j < ls;) {
    while (j < ls && p[j] == '*') j++;
    size_t k = j;
    while (k < ls && p[k] != '*') k++;
    if (k == j) break;
    const uint8_t* f = lk_find(s + i, end - i, p + j, k - j);
    if (!f) return false;
    i = (size_t)(f - s) + (k - j), j = k;
  }
  return true;
}

// whether pattern p holds no "?" and no "[": literal runs between stars
static bool lk_simple(const uint8_t* p, size_t m) { return !memchr(p, '?', m) && !memchr(p, '[', m); }
static inline bool lk_match2(const uint8_t* s, size_t n, const uint8_t* p, size_t m, bool simple) {
  return simple ? lk_stars(s, n, p, m) : lk_glob(s, n, p, m);
}
bool lk_match(const uint8_t* s, size_t n, const uint8_t* p, size_t m) { return lk_match2(s, n, p, m, lk_simple(p, m)); }

// every "[" (after an optional "^") has a "]" at least two positions on
bool lk_check(const uint8_t* p, size_t m) {
  for (size_t j = 0; j < m; j++) {
    if (p[j] != '[') continue;
    size_t k = j + 1;
    if (k < m && p[k] == '^') k++;
    size_t e = k + 1;
    while (e < m && p[e] != ']') e++;
    if (e >= m) return false;
    j = e;
  }
  return true;
}

static int lk1(K s, const uint8_t* p, size_t m) {
  if (tp(s) == T_CA) {
    uint8_t c = (uint8_t)s;
    return lk_match(&c, 1, p, m);
  }
  return lk_match(pG(s), nn(s), p, m);
}

// the names of symbol ids id[a..b) against the pattern, one 0/1 byte each
static void lk_ids(const int32_t* id, uint8_t* hit, uint64_t a, uint64_t b, const uint8_t* p, size_t m) {
  bool simple = lk_simple(p, m);
  for (uint64_t i = a; i < b; i++) {
    int32_t s = id[i];
    if (s < 0) {
      const char* t = su(s);
      hit[i] = lk_match2((const uint8_t*)t, strlen(t), p, m, simple);
      continue;
    }
    uint8_t c[4];  // a packed name: its bytes little-endian, up to the first NUL
    size_t n = 0;
    for (uint32_t u = (uint32_t)s; n < 4 && (u >> (8 * n)); n++) c[n] = (uint8_t)(u >> (8 * n));
    hit[i] = lk_match2(c, n, p, m, simple);
  }
}

// A symbol vector: each distinct name is matched once (on the pool when there are many) and the
// rows take their name's answer through its code; names nearly all distinct are matched row by
// row on the pool instead, with no encoding
static K lk_syms(K s, const uint8_t* p, size_t m) {
  uint64_t n = nn(s);
  K r = an((uint32_t)n, T_BYTE);
  if (!r || !n) return r;
  uint8_t* hit = pG(r);
  int32_t T = par_thread_count(n);
  K d = 0, c = 0;
  if (n < 4096 || grp_many(s) || penc(s, T, &d, &c)) {
    const int32_t* id = pI(s);
    pfor(n, T, [&](uint64_t a, uint64_t b, int32_t) { lk_ids(id, hit, a, b, p, m); });
  } else {
    uint64_t D = nn(d);
    K h = an((uint32_t)D, T_BYTE);
    if (!h) { m0(d); m0(c); m0(r); return 0; }
    const int32_t* id = pI(d);
    uint8_t* dh = pG(h);
    pfor(D, par_thread_count(D), [&](uint64_t a, uint64_t b, int32_t) { lk_ids(id, dh, a, b, p, m); });
    const int32_t* code = pI(c);
    pfor(n, T, [&](uint64_t a, uint64_t b, int32_t) {
      for (uint64_t i = a; i < b; i++) hit[i] = dh[code[i]];
    });
    m0(h); m0(d); m0(c);
  }
  if (stop_now()) { m0(r); return 0; }
  return r;
}

// lk (strings; pattern): 0/1 for one string, a byte vector for a list of strings or a symbol
// vector (each symbol's name)
K lkT(K x) {
  if (tp(x) != T_LIST || nn(x) != 2 || tp(pK(x)[1]) != T_CHAR) return et(x);
  K s = pK(x)[0], pat = pK(x)[1];
  // a NUL-terminated copy of the pattern: the set scan may look one byte past a "["
  uint32_t m = nn(pat);
  K pz = an(m + 2, T_CHAR);
  memcpy(pC(pz), pC(pat), m);
  pC(pz)[m] = pC(pz)[m + 1] = 0;
  const uint8_t* p = pG(pz);
  K r;
  int t = tp(s);
  if (!lk_check(p, m)) r = ed0();
  else if (t == T_CHAR || t == T_CA) r = ai(lk1(s, p, m));
  else if (t == T_SYM) r = lk_syms(s, p, m);
  else if (t == T_LIST) {
    uint32_t n = nn(s);
    r = an(n, T_BYTE);
    for (uint32_t i = 0; i < n && r; i++) {
      K v = pK(s)[i];
      if (tp(v) != T_CHAR && tp(v) != T_CA) { m0(r); r = et0(); break; }
      pG(r)[i] = (uint8_t)lk1(v, p, m);
    }
  } else
    r = et0();
  m0(pz);
  m0(x);
  return r;
}
