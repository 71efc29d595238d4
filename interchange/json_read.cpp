// json_read.cpp: the JSON reader behind `j?text: recursive descent over a NUL-terminated copy.
// Numbers become floats, strings UTF-8 char vectors, arrays are built by appending items (so
// uniform arrays become typed vectors or tables), objects dicts with symbol keys.
#include "arith/cast.h"
#include "interchange/numscan.h"
#include "lists/lists.h"

enum { JSON_DEPTH = 1024 };  // nested arrays and objects beyond this fail with 'parse

struct JCur {
  const char* s;  // cursor
  int depth;
  int err;  // a callee raised its own error ('limit for a key, an append that failed), not 'parse
};

static inline void blanks(JCur* c) {
  while ((uint8_t)(*c->s - 1) < 0x20) c->s++;  // 0x01-0x20
}
static inline int hexv(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c |= 0x20;
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}
static int hex4(const char* p) {
  int v = 0;
  for (int i = 0; i < 4; i++) {
    int h = hexv(p[i]);
    if (h < 0) return -1;
    v = v << 4 | h;
  }
  return v;
}
static int u8len(uint32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }
static char* u8put(char* o, uint32_t c) {
  if (c < 0x80) *o++ = (char)c;
  else if (c < 0x800) *o++ = (char)(0xC0 | c >> 6), *o++ = (char)(0x80 | (c & 63));
  else if (c < 0x10000)
    *o++ = (char)(0xE0 | c >> 12), *o++ = (char)(0x80 | (c >> 6 & 63)), *o++ = (char)(0x80 | (c & 63));
  else
    *o++ = (char)(0xF0 | c >> 18), *o++ = (char)(0x80 | (c >> 12 & 63)), *o++ = (char)(0x80 | (c >> 6 & 63)),
    *o++ = (char)(0x80 | (c & 63));
  return o;
}
// a \u escape at p (p on the 'u'): the code point and the bytes it spans, pairs combined
static uint32_t uesc(const char* p, int* span) {
  int a = hex4(p + 1);
  *span = 5;
  if (a >= 0xD800 && a <= 0xDBFF && p[5] == '\\' && p[6] == 'u') {
    int b = hex4(p + 7);
    if (b >= 0xDC00 && b <= 0xDFFF) {
      *span = 11;
      return 0x10000 + ((uint32_t)(a - 0xD800) << 10) + (uint32_t)(b - 0xDC00);
    }
  }
  return (uint32_t)a;
}

static const char ej[] = "\"\\/bfnrt";
static const char je[] = "\"\\/\b\f\n\r\t";

// one string, the cursor on its opening quote: measure, then copy
static K js(JCur* c) {
  const char* p = c->s + 1;
  uint64_t n = 0;
  for (;;) {
    uint8_t b = (uint8_t)*p;
    if (b == '"') break;
    if (b < 0x20) { c->s = p; return 0; }
    if (b != '\\') { n++, p++; continue; }
    uint8_t e = (uint8_t)p[1];
    if (e < 0x20) { c->s = p + 1; return 0; }
    if (e == 'u') {
      if (hex4(p + 2) < 0) { c->s = p + 1; return 0; }
      int span;
      uint32_t cp = uesc(p + 1, &span);
      n += span == 11 ? 4 : (uint64_t)u8len(cp);
      p += 1 + span;
      continue;
    }
    n++, p += 2;
  }
  if (n >> 32) { c->s = p; return 0; }
  K r = an((uint32_t)n, T_CHAR);
  char* o = pC(r);
  p = c->s + 1;
  while (*p != '"') {
    if (*p != '\\') { *o++ = *p++; continue; }
    char e = p[1];
    if (e == 'u') {
      int span;
      uint32_t cp = uesc(p + 1, &span);
      o = u8put(o, cp);
      p += 1 + span;
      continue;
    }
    const char* q = e ? strchr(ej, e) : 0;
    if (!q) { c->s = p + 1; m0(r); return 0; }
    *o++ = je[q - ej];
    p += 2;
  }
  c->s = p + 1;
  return r;
}

static inline bool dig(char c) { return c >= '0' && c <= '9'; }

// a number; 0 (cursor left where it stopped) when there is none
static K jnum(JCur* c) {
  const char* p = c->s;
  bool neg = *p == '-';
  if (neg) p++;
  if (!dig(*p)) { c->s = p; return 0; }
  const char* id = p;
  uint64_t m = 0;
  int h = 0;
  while (dig(*p)) m = m * 10 + (uint64_t)(*p++ - '0'), h++;
  size_t ni = (size_t)(p - id);
  double v;
  if (ni <= 15 && *p != '.' && *p != 'e' && *p != 'E') {
    v = (double)m;
    c->s = p;
    return af(neg ? -v : v);
  }
  const char* fd = p;
  int frac = 0;
  if (*p == '.') {
    p++, fd = p;
    while (dig(*p)) m = m * 10 + (uint64_t)(*p++ - '0'), h++, frac++;
  }
  bool hasexp = *p == 'e' || *p == 'E';
  if (!hasexp && h <= 15 && m <= (1ull << 53) && frac <= 22) {
    v = (double)m / csv_p10[frac];
    c->s = p;
    return af(neg ? -v : v);
  }
  int64_t ex = 0;
  if (hasexp) {
    p++;
    bool en = *p == '-';
    if (*p == '+' || *p == '-') p++;
    if (!dig(*p)) { c->s = p; return 0; }
    while (dig(*p)) {
      if (ex < 1000000000000000ll) ex = ex * 10 + (*p - '0');
      p++;
    }
    if (en) ex = -ex;
  }
  int64_t q = ex - frac;
  if (h <= 19 && m <= (1ull << 53) && q == 0) v = (double)m;
  else if (h <= 19 && m <= (1ull << 53) && q >= -22 && q <= 22)
    v = q > 0 ? (double)m * csv_p10[q] : (double)m / csv_p10[-q];
  else if (h >= 20) {
    // the digits cut to 19 decide when both bounds give one double; else the whole text
    if (!csv_long(id, ni, fd, (int64_t)ni + ex, &v)) v = csv_float(id, p);
  } else if (m <= (1ull << 53) && q >= -22 && q <= 22) {
    v = q > 0 ? (double)m * csv_p10[q] : (double)m / csv_p10[-q];
  } else {
    v = csv_elf(m, q);
  }
  c->s = p;
  return af(neg ? -v : v);
}

static K jx(JCur* c);

// an object that can become a table's first row: it has keys, and so has every object among
// its values, at every depth (an empty one would become a column of no rows)
static bool tabular(K d) {
  if (!_N64(pK(d)[0])) return false;
  K v = pK(d)[1];
  if (tp(v) != T_LIST) return true;
  for (uint32_t i = 0, n = nn(v); i < n; i++)
    if (tp(pK(v)[i]) == T_DICT && !tabular(pK(v)[i])) return false;
  return true;
}

// v appended to the items a (both consumed). The first object of an array becomes a table's
// first row only when it is tabular: an empty object stays one empty dict, never a table
// with no columns or no rows that later items would vanish into or shift past. A failed
// append sets err.
static K jpush(JCur* c, K a, K v) {
  if (!_N64(a) && tp(v) == T_DICT && !tabular(v)) {
    m0(a);
    a = aL(1);
    pK(a)[0] = v;
    return a;
  }
  a = psh(a, v);
  if (!a) c->err = 1;
  return a;
}

static K jarr(JCur* c) {
  if (++c->depth > JSON_DEPTH) return 0;
  c->s++;
  K a = mR(ce[T_LIST]);
  blanks(c);
  if (*c->s == ']') { c->s++; c->depth--; return a; }
  for (;;) {
    K v = jx(c);
    if (!v) { m0(a); return 0; }
    if (!(a = jpush(c, a, v))) return 0;
    blanks(c);
    if (*c->s == ',') { c->s++; continue; }
    if (*c->s == ']') { c->s++; c->depth--; return a; }
    m0(a);
    return 0;
  }
}

static K jobj(JCur* c) {
  if (++c->depth > JSON_DEPTH) return 0;
  c->s++;
  K k = mR(ce[T_SYM]), v = mR(ce[T_LIST]);
  blanks(c);
  if (*c->s == '}') { c->s++; c->depth--; return mkDict(k, v); }
  for (;;) {
    if (*c->s != '"') break;
    K s = js(c);
    if (!s) break;
    // the key as `$ casts it (outer blanks dropped), interned as data: a full pool is 'limit
    const char* a = pC(s);
    size_t n = nn(s);
    while (n && (*a == ' ' || *a == '\t' || *a == '\r')) a++, n--;
    while (n && (a[n - 1] == ' ' || a[n - 1] == '\t' || a[n - 1] == '\r')) n--;
    int32_t id;
    bool ok = us_data(a, n, &id);
    m0(s);
    if (!ok) { c->err = 1; m0(k), m0(v); return 0; }
    if (!(k = psh(k, asym(id)))) { c->err = 1; m0(v); return 0; }
    blanks(c);
    if (*c->s != ':') break;
    c->s++;
    K x = jx(c);
    if (!x) break;
    if (!(v = jpush(c, v, x))) { m0(k); return 0; }
    blanks(c);
    if (*c->s == ',') { c->s++; blanks(c); continue; }
    if (*c->s == '}') { c->s++; c->depth--; return mkDict(k, v); }
    break;
  }
  m0(k), m0(v);
  return 0;
}

static K jx(JCur* c) {
  blanks(c);
  const char* p = c->s;
  switch (*p) {
    case '"': return js(c);
    case '[': return jarr(c);
    case '{': return jobj(c);
    case 't': if (!memcmp(p, "true", 4)) { c->s += 4; return ai(1); } return 0;
    case 'n': if (!memcmp(p, "null", 4)) { c->s += 4; return af(nanf64()); } return 0;
    case 'f': if (!memcmp(p, "false", 5)) { c->s += 5; return ai(0); } return 0;
    default: return jnum(c);
  }
}

K js0(K y) {
  if (tp(y) == T_CA) y = enl(y);
  if (isimm(y) || tp(y) != T_CHAR) return et(y);
  uint32_t n = nn(y);
  K t = aa(n + 4, y);  // four NUL bytes after the text
  memset(pC(t) + n, 0, 4);
  HD(t)->n = n;
  JCur c = {pC(t), 0, 0};
  K v = jx(&c);
  if (v) {
    blanks(&c);
    if (*c.s == 0) { m0(t); return v; }
    m0(v);
  }
  size_t off = (size_t)(c.s - pC(t));
  if (c.err) { m0(t); return 0; }
  ep0();
  eS(t, off);
  m0(t);
  return 0;
}
