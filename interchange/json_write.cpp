// json_write.cpp: the builtin j, any value as one JSON text in a char vector with no white
// space. One routine walks the value twice: first counting bytes, then writing into a vector
// of exactly that length.
#include <math.h>
#include <stdio.h>
#include <initializer_list>
#include "arith/cast.h"
#include "language/apply.h"
#include "lists/lists.h"
#include "runtime/numtext.h"
#include "runtime/text.h"

enum { JSON_WDEPTH = 1024 };  // deeper values fail with 'type, as the binary encoders do

// escape class of each byte: 0 itself, 1 a backslash and a letter, 5 \u00XX
struct JEsc {
  uint8_t c[256];
  constexpr JEsc() : c() {
    for (int i = 0; i < 0x20; i++) c[i] = 5;
    c[0x7f] = 5;
    for (int b : {0x22, 0x5c, 0x2f, 0x08, 0x09, 0x0a, 0x0c, 0x0d}) c[b] = 1;
  }
};
static constexpr JEsc jesc;
static const char ej[] = "\"\\/bfnrt";
static const char je[] = "\"\\/\b\f\n\r\t";

struct JW {
  char* o;     // output cursor; 0 in the counting pass
  uint64_t n;  // bytes counted or written
  int err;     // set on a value that cannot be written (the error text is set)
};

static inline void put(JW* w, const char* s, size_t k) {
  if (w->o) memcpy(w->o, s, k), w->o += k;
  w->n += k;
}
static inline void putc1(JW* w, char c) {
  if (w->o) *w->o++ = c;
  w->n++;
}
static void jstr(JW* w, const char* s, uint64_t k) {
  putc1(w, '"');
  for (uint64_t i = 0; i < k; i++) {
    uint8_t b = (uint8_t)s[i];
    switch (jesc.c[b]) {
      case 0: putc1(w, (char)b); break;
      case 1: { char e[2] = {'\\', ej[strchr(je, b) - je]}; put(w, e, 2); break; }
      default: {
        static const char hx[] = "0123456789abcdef";
        char e[6] = {'\\', 'u', '0', '0', hx[b >> 4], hx[b & 15]};
        put(w, e, 6);
      }
    }
  }
  putc1(w, '"');
}
static void jlong(JW* w, int64_t v) {
  char b[24];
  int k = snprintf(b, sizeof b, "%lld", (long long)v);
  put(w, b, (size_t)k);
}
static void jfloat(JW* w, double d) {
  if (d != d || isinf(d)) { put(w, "null", 4); return; }
  if (fabs(d) < 9223372036854775808.0 && d == floor(d)) { jlong(w, (int64_t)d); return; }
  char b[32];
  char* e = sfd(b, d);
  put(w, b, (size_t)(e - b));
}
// the text of an atom through $, with date, timestamp and month atoms in ISO form
static void jst(JW* w, K x) {
  int t = tp(x);
  K s = str(mR(x));
  if (!s) { w->err = 1; return; }
  if (tp(s) == T_CA) s = enl(s);
  if (t == T_DATEA || t == T_TSTAMPA || t == T_MONTHA) {
    s = mut(s);
    char* p = pC(s);
    for (uint32_t i = 0; i < nn(s); i++) {
      if (p[i] == 'D') { p[i] = 'T'; break; }
      if (p[i] == '.') p[i] = '-';
    }
  }
  jstr(w, pC(s), nn(s));
  m0(s);
}

static void jv(JW* w, K x, int depth);

// key text of a dict entry: numbers quoted, texts as strings; nested values cannot be keys
static void jkey(JW* w, K k) {
  int t = tp(k);
  if (t == T_IA) { putc1(w, '"'); jlong(w, ip(k)); putc1(w, '"'); return; }
  if (t == T_JA) { putc1(w, '"'); if (bxj(k) == NJ) put(w, "null", 4); else jlong(w, bxj(k)); putc1(w, '"'); return; }
  if (t == T_FA) { putc1(w, '"'); jfloat(w, bxf(k)); putc1(w, '"'); return; }
  if (t == T_CHAR || t == T_CA || t == T_SA || is_temporal_atom(t)) { jv(w, k, 0); return; }
  err0("type");
  w->err = 1;
}

static void jcell(JW* w, K v, uint64_t i, int depth);

// row r of a table as an object, written from its columns: the row dict is never built, so a
// column that is itself a table costs its row's text, not a copy of everything beneath it
static void jrow(JW* w, K names, K cols, uint64_t r, int depth) {
  if (depth > JSON_WDEPTH) { err0("type"); w->err = 1; return; }
  putc1(w, '{');
  for (uint32_t c = 0; c < nn(cols) && !w->err; c++) {
    if (c) putc1(w, ',');
    K s = asym(pI(names)[c]);
    jv(w, s, depth);
    putc1(w, ':');
    jcell(w, pK(cols)[c], r, depth);
  }
  putc1(w, '}');
}

// item i of v (values through nested dicts, a table's row i as an object)
static void jcell(JW* w, K v, uint64_t i, int depth) {
  while (tp(v) == T_DICT) v = pK(v)[1];
  if (tp(v) == T_TABLE) { jrow(w, pK(v)[0], pK(v)[1], i, depth + 1); return; }
  K b = ii(v, i);
  if (!b) { w->err = 1; return; }
  jv(w, b, depth);
  m0(b);
}

// the rows of a table as objects
static void jtable(JW* w, K names, K cols, int depth) {
  uint64_t rows = nn(cols) ? _N64(pK(cols)[0]) : 0;
  putc1(w, '[');
  for (uint64_t r = 0; r < rows && !w->err; r++) {
    if (r) putc1(w, ',');
    jrow(w, names, cols, r, depth + 1);
  }
  putc1(w, ']');
}

static void jdict(JW* w, K x, int depth) {
  K k = pK(x)[0], v = pK(x)[1];
  if (tp(k) == T_TABLE) {
    if (tp(v) != T_TABLE) { err0("type"); w->err = 1; return; }
    K kn = pK(k)[0], vn = pK(v)[0];
    K names = cat(kn, mR(vn));
    K cols = names ? cat(pK(k)[1], mR(pK(v)[1])) : 0;
    if (!names || !cols) { if (names) m0(names); w->err = 1; return; }
    jtable(w, names, cols, depth);
    m0(names), m0(cols);
    return;
  }
  uint64_t m = _N64(k);
  putc1(w, '{');
  for (uint64_t i = 0; i < m && !w->err; i++) {
    if (i) putc1(w, ',');
    K a = ii(k, i);
    if (!a) { w->err = 1; break; }
    jkey(w, a);
    m0(a);
    if (w->err) break;
    putc1(w, ':');
    jcell(w, v, i, depth);
  }
  putc1(w, '}');
}

static void jv(JW* w, K x, int depth) {
  if (w->err) return;
  if (depth > JSON_WDEPTH) { err0("type"); w->err = 1; return; }
  int t = tp(x);
  switch (t) {
    case T_CHAR: jstr(w, pC(x), nn(x)); return;
    case T_CA: { char c = (char)ip(x); jstr(w, &c, 1); return; }
    case T_IA: jlong(w, ip(x)); return;
    case T_JA: if (bxj(x) == NJ) put(w, "null", 4); else jlong(w, bxj(x)); return;
    case T_FA: jfloat(w, bxf(x)); return;
    case T_TABLE: jtable(w, pK(x)[0], pK(x)[1], depth + 1); return;
    case T_DICT: jdict(w, x, depth + 1); return;
    default: break;
  }
  if (x == NIL) { put(w, "null", 4); return; }
  if (t == T_LIST || (t >= T_RANGE && t <= T_FLOAT) || t == T_SYM || is_temporal_vec(t)) {
    uint64_t n = _N64(x);
    putc1(w, '[');
    for (uint64_t i = 0; i < n && !w->err; i++) {
      if (i) putc1(w, ',');
      switch (t) {
        case T_BYTE: jlong(w, pB(x)[i]); break;
        case T_SHORT: jlong(w, pH(x)[i]); break;
        case T_INT: jlong(w, pI(x)[i]); break;
        case T_LONG: if (pJ(x)[i] == NJ) put(w, "null", 4); else jlong(w, pJ(x)[i]); break;
        case T_FLOAT: jfloat(w, pF(x)[i]); break;
        case T_LIST: jv(w, pK(x)[i], depth + 1); break;
        default: {
          K a = ii(x, i);
          if (!a) { w->err = 1; break; }
          jv(w, a, depth + 1);
          m0(a);
        }
      }
    }
    putc1(w, ']');
    return;
  }
  jst(w, x);  // symbols, temporal atoms, function values: their text as a string
}

// Whether writing x at depth d passes the depth limit: the structure alone is walked, by the
// writer's own steps (a list's items one deeper, a dict's values one, a table's cells two), so a
// value nested too deeply fails before any text is made. jdeep_items: the items of v at d.
static bool jdeep(K x, int d);
static bool jdeep_items(K v, int d) {
  while (tp(v) == T_DICT) v = pK(v)[1];
  if (isimm(v) || !_N64(v)) return false;
  if (tp(v) == T_TABLE) {  // each row an object one deeper
    if (d + 1 > JSON_WDEPTH) return true;
    K c = pK(v)[1];
    for (uint32_t j = 0; j < nn(c); j++)
      if (jdeep_items(pK(c)[j], d + 1)) return true;
    return false;
  }
  if (d > JSON_WDEPTH) return true;
  if (tp(v) == T_LIST)
    for (uint32_t i = 0; i < nn(v); i++)
      if (jdeep(pK(v)[i], d)) return true;
  return false;
}
static bool jdeep(K x, int d) {
  if (d > JSON_WDEPTH) return true;
  if (isimm(x)) return false;
  int t = tp(x);
  if (t == T_TABLE) return jdeep_items(x, d + 1);
  if (t == T_DICT) {
    K k = pK(x)[0], v = pK(x)[1];
    if (tp(k) != T_TABLE) return jdeep_items(v, d + 1);
    return tp(v) == T_TABLE && (jdeep_items(k, d + 1) || jdeep_items(v, d + 1));
  }
  if (t == T_LIST) return jdeep_items(x, d + 1);
  bool boxed = t == T_SYM || t == T_BOOL || t == T_RANGE || is_temporal_vec(t);  // items through jv
  return boxed && _N64(x) && d + 1 > JSON_WDEPTH;
}

K js1(K x) {
  if (jdeep(x, 0)) { m0(x); return et0(); }
  JW w = {0, 0, 0};
  jv(&w, x, 0);
  if (w.err) { m0(x); return 0; }
  if (w.n >> 32) { m0(x); return ez0(); }
  K r = an((uint32_t)w.n, T_CHAR);
  JW v = {pC(r), 0, 0};
  jv(&v, x, 0);
  m0(x);
  if (v.err) { m0(r); return 0; }
#ifndef NDEBUG
  if (v.n != w.n) die("json: length pass and writing pass disagree");
#endif
  return r;
}
