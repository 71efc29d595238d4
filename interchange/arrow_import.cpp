// arrow_import.cpp: Arrow C data interface struct arrays imported as column sets (names;
// columns). Every struct read is checked first; the data is copied into new engine vectors in
// chunks over the worker pool, and the producer's structs are released on every path.
#include <stdlib.h>
#include "include/korvi_arrow.h"
#include "arith/cast.h"
#include "interchange/arrow.h"
#include "interchange/arrow_par.h"
#include "lists/lists.h"
#include "runtime/memprobe.h"

// byte k of spread[b] is bit k of b: eight bools of a bitmap byte unpacked in one store
struct Spread {
  uint64_t v[256];
  constexpr Spread() : v() {
    for (int b = 0; b < 256; b++)
      for (int k = 0; k < 8; k++)
        if ((b >> k) & 1) v[b] |= 1ull << (8 * k);
  }
};
static constexpr Spread spread;

// out[j] = bit at + j of d, for j in [a, b)
static void unpack_bits(uint8_t* out, const uint8_t* d, uint64_t at, uint64_t a, uint64_t b) {
  uint64_t j = a;
  for (; j < b && ((at + j) & 7); j++) out[j] = arrow_bit(d, at + j);
  for (; j + 8 <= b; j += 8) memcpy(out + j, &spread.v[d[(at + j) >> 3]], 8);
  for (; j < b; j++) out[j] = arrow_bit(d, at + j);
}

// out[j] cleared where bit at + j of the validity v is 0, for j in [a, b)
static void unpack_and(uint8_t* out, const uint8_t* v, uint64_t at, uint64_t a, uint64_t b) {
  for (uint64_t j = a; j < b; j++) out[j] &= arrow_bit(v, at + j);
}

// longs from an integer child with nulls: bit 0 of the validity gives 0N
template <class S> static void widen_nulls(int64_t* r, const S* d, const uint8_t* val, uint64_t at, uint64_t L) {
  arrow_par(arrow_chunks(L, 64), [&](uint64_t a, uint64_t b, int32_t) {
    int64_t* o = r;  // locals: a store through o cannot change them, so the loop stays tight
    const S* q = d + at;
    const uint8_t* v = val;
    uint64_t e = at;
    for (uint64_t j = a; j < b; j++) o[j] = arrow_bit(v, e + j) ? (int64_t)q[j] : NJ;
  });
}

// a column of L items from child (cs, ca) starting at element `at`; 0 with the error set
static K import_child(const ArrowSchema* cs, const ArrowArray* ca, uint64_t at, uint64_t L) {
  const char* f = cs->format;
  char k = f ? f[0] : 'l';
  if (f && f[0] && f[1]) return en0();  // multi-character formats (lists, times, decimals...)
  if (!L) {  // nothing to read, and the buffers may be null: the empty column of the format
    const char* ks = "ubcCsilg";
    static const uint8_t ts[] = {T_SYM, T_BYTE, T_BYTE, T_BYTE, T_SHORT, T_INT, T_LONG, T_FLOAT};
    const char* q = k ? strchr(ks, k) : 0;
    return q ? an(0, ts[q - ks]) : en0();
  }
  // "u": a null string is the name its offsets give
  if (k == 'u') return arrow_import_syms((const int32_t*)ca->buffers[1], (const char*)ca->buffers[2], at, L);
  const uint8_t* val = (const uint8_t*)ca->buffers[0];
  const void* data = ca->buffers[1];
  uint64_t nul = val ? arrow_zero_bits(val, at, L) : 0;
  if (k == 'b') {
    K r = an((uint32_t)L, T_BYTE);
    uint8_t* o = pG(r);
    arrow_par(arrow_chunks(L, 64), [&](uint64_t a, uint64_t b, int32_t) {
      unpack_bits(o, (const uint8_t*)data, at, a, b);
      if (nul) unpack_and(o, val, at, a, b);
    });
    return r;
  }
  if (k == 'g') {
    K r = an((uint32_t)L, T_FLOAT);
    const double* d = (const double*)data + at;
    if (!nul) { arrow_copy(pF(r), d, 8 * L); return r; }
    double* o = pF(r);
    const double nan = nanf64();
    arrow_par(arrow_chunks(L, 64), [&](uint64_t a, uint64_t b, int32_t) {
      double* x = o;
      const double* q = d;
      const uint8_t* v = val;
      uint64_t e = at;
      for (uint64_t j = a; j < b; j++) x[j] = arrow_bit(v, e + j) ? q[j] : nan;
    });
    return r;
  }
  int w;
  bool uns = false;
  switch (k) {
    case 'c': w = 1; break;
    case 'C': w = 1, uns = true; break;
    case 's': w = 2; break;
    case 'i': w = 4; break;
    case 'l': w = 8; break;
    default: return en0();
  }
  // integer formats: nulls of any width come back as 0N in a long vector
  if (nul) {
    K r = an((uint32_t)L, T_LONG);
    if (uns) widen_nulls(pJ(r), (const uint8_t*)data, val, at, L);
    else if (w == 1) widen_nulls(pJ(r), (const int8_t*)data, val, at, L);
    else if (w == 2) widen_nulls(pJ(r), (const int16_t*)data, val, at, L);
    else if (w == 4) widen_nulls(pJ(r), (const int32_t*)data, val, at, L);
    else widen_nulls(pJ(r), (const int64_t*)data, val, at, L);
    return r;
  }
  if (uns) {  // unsigned bytes: 8-bit storage when every item is below 128, else 16-bit
    const uint8_t* d = (const uint8_t*)data + at;
    uint8_t hi = 0;
    for (uint64_t j = 0; j < L; j++) hi |= d[j];
    if (hi < 128) {
      K r = an((uint32_t)L, T_BYTE);
      arrow_copy(pG(r), d, L);
      return r;
    }
    K r = an((uint32_t)L, T_SHORT);
    int16_t* o = pH(r);
    arrow_par(arrow_chunks(L, 64), [&](uint64_t a, uint64_t b, int32_t) {
      int16_t* x = o;
      const uint8_t* q = d;
      for (uint64_t j = a; j < b; j++) x[j] = q[j];
    });
    return r;
  }
  int t = w == 1 ? T_BYTE : w == 2 ? T_SHORT : w == 4 ? T_INT : T_LONG;
  K r = an((uint32_t)L, t);
  arrow_copy(pG(r), (const uint8_t*)data + at * w, L * w);
  return r;
}

// The largest element index an import reads: offsets and lengths beyond it are refused
// before any address is formed from them.
static const uint64_t ARROW_MAXIX = 0xFFFFFFFFull;

// a struct of b bytes at p that can be read: aligned and mapped
static bool struct_ok(const void* p, size_t b) { return p && !((uintptr_t)p & 7) && mem_readable(p, b); }

// bytes [a, e) of the buffer p readable, probed at both ends (the producer vouches for the rest)
static bool span_ok(const void* p, uint64_t a, uint64_t e) {
  if (a >= e) return true;
  const char* q = (const char*)p;
  return p && mem_readable(q + a, 1) && mem_readable(q + e - 1, 1);
}

// the buffers import_child reads for L items from element `at`, readable
static bool child_buffers_ok(const ArrowSchema* cs, const ArrowArray* ca, uint64_t at, uint64_t L) {
  const char* f = cs->format;
  char k = f ? f[0] : 'l';
  if (!L || (f && f[0] && f[1])) return true;
  const void* const* b = ca->buffers;
  if (k == 'u') {  // offsets that never fall, so every name lies between the first and the last
    const int32_t* off = (const int32_t*)b[1];
    if (!span_ok(off, 4 * at, 4 * (at + L + 1)) || off[at] < 0) return false;
    for (uint64_t j = at; j < at + L; j++)
      if (off[j + 1] < off[j]) return false;
    return span_ok(b[2], (uint64_t)off[at], (uint64_t)off[at + L]);
  }
  if (b[0] && !span_ok(b[0], at >> 3, ((at + L - 1) >> 3) + 1)) return false;
  if (k == 'b') return span_ok(b[1], at >> 3, ((at + L - 1) >> 3) + 1);
  const char* ws = "cCsilg";
  static const uint8_t wd[] = {1, 1, 2, 4, 8, 8};
  const char* q = k ? strchr(ws, k) : 0;
  return !q || span_ok(b[1], at * wd[q - ws], (at + L) * wd[q - ws]);
}

// the checks of what an import reads: 0 fine, else the raiser's 0 ('domain, 'limit or 'nyi).
// Every struct, pointer array, text and buffer is probed before it is read, and every offset
// and length bounded before an address is formed from it.
static K import_check(const ArrowSchema* s, const ArrowArray* a) {
  if (strcmp(s->format, "+s")) return ed0();
  if (a->n_children != s->n_children || s->n_children < 0 || a->length < 0 || a->offset < 0) return ed0();
  if (s->n_children >> 31) return ez0();
  uint64_t n = (uint64_t)s->n_children;
  if (n && (!struct_ok(s->children, 8 * n) || !struct_ok(a->children, 8 * n))) return ed0();
  uint64_t L = (uint64_t)a->length, off = (uint64_t)a->offset;
  if (L >> 32) return ez0();
  if (off > ARROW_MAXIX - L) return ed0();
  for (uint64_t i = 0; i < n; i++) {
    const ArrowSchema* cs = s->children[i];
    const ArrowArray* ca = a->children[i];
    if (!struct_ok(cs, sizeof *cs) || !struct_ok(ca, sizeof *ca)) return ed0();
    if ((cs->format && !mem_cstr(cs->format)) || (cs->name && !mem_cstr(cs->name))) return ed0();
    if (cs->dictionary || ca->dictionary) return en0();
    bool u = cs->format && !strcmp(cs->format, "u");
    if (ca->length < 0 || ca->offset < 0 || (uint64_t)ca->length < off + L) return ed0();
    if ((uint64_t)ca->offset > ARROW_MAXIX - off - L) return ed0();  // child offset + top offset + length
    if (ca->n_buffers < (u ? 3 : 2) || !struct_ok(ca->buffers, 8 * (u ? 3 : 2))) return ed0();
    if (L && !ca->buffers[1]) return ed0();
    if (u && L && !ca->buffers[2]) return ed0();
    if (!child_buffers_ok(cs, ca, (uint64_t)ca->offset + off, L)) return ed0();
  }
  return (K)1;
}

K arrowImport(K x) {
  if (tp(x) == T_RANGE) { x = gZ(x); if (!x) return 0; }
  if (isimm(x) || tp(x) >= 20 || _N(x) != 2) return el(x);
  x = ct(T_LONG, x);
  if (!x) return 0;
  if (tp(x) != T_LONG) return et(x);
  ArrowSchema* s = (ArrowSchema*)(uintptr_t)pJ(x)[0];
  ArrowArray* a = (ArrowArray*)(uintptr_t)pJ(x)[1];
  m0(x);
  // addresses that cannot be a live pair are refused before anything is read, and left alone
  if (!struct_ok(s, sizeof *s) || !struct_ok(a, sizeof *a)) return ed0();
  if (!s->release || !a->release || !s->format || !mem_cstr(s->format)) return ed0();
  // from here on the structs are ours: they are released on every path
  K r = 0;
  if (import_check(s, a)) {
    uint32_t n = (uint32_t)s->n_children;
    uint64_t L = (uint64_t)a->length, off = (uint64_t)a->offset;
    K names = an(n, T_SYM), cols = aL(n);
    uint32_t i = 0;
    for (; i < n; i++) {
      const ArrowSchema* cs = s->children[i];
      const char* nm = cs->name ? cs->name : "";
      if (!us_data(nm, strlen(nm), &pI(names)[i])) break;
      K c = import_child(cs, a->children[i], (uint64_t)a->children[i]->offset + off, L);
      if (!c) break;
      pK(cols)[i] = c;
    }
    if (i == n) {
      r = an(2, T_LIST);
      pK(r)[0] = names, pK(r)[1] = cols;
    } else {
      for (uint32_t j = i; j < n; j++) pK(cols)[j] = ai(0);
      m0(names), m0(cols);
    }
  }
  if (a->release) a->release(a);
  if (s->release) s->release(s);
  free(a), free(s);
  return r;
}
