// match.cpp: deep match (~) and the one total order of all values (qA and its faster forms),
// the float order keys (of1, of0, qf) and the key extraction of mixed temporal lists (kK).
#include "lists/lists.h"
#include "arith/cast.h"
#include "language/apply.h"
#include "runtime/text.h"
#include <stdlib.h>

// the 64-bit value of an integer or 64-bit atom (immediates sign-extended)
static inline int64_t aw64(K a) { return isimm(a) ? (int64_t)ip(a) : pJ(a)[0]; }

// floats agree when equal as floats (0.0 and -0.0) or both NaN
static bool feq(const double* a, const double* b, uint64_t n) {
  for (uint64_t i = 0; i < n; i++)
    if (!(a[i] == b[i] || (a[i] != a[i] && b[i] != b[i]))) return false;
  return true;
}

// One step of match: 0 differ, 1 match, 2 same list-like type and count (the items decide).
static int mtc_step(K x, K y) {
  if (x == y) return 1;
  int tx = tp(x), ty = tp(y);
  if (isimm(x) && isimm(y) && tx == ty &&
      (tx == T_IA || tx == T_CA || tx == T_SA || (tx >= T_VERB1 && tx <= T_EXTERN)))
    return (uint32_t)x == (uint32_t)y;
  if ((tx == T_IA || tx == T_JA) && (ty == T_IA || ty == T_JA)) return aw64(x) == aw64(y);
  if (tx == T_RANGE && ty == T_RANGE) {
    uint64_t c = _N64(x);
    return c == _N64(y) && (c == 0 || pJ(x)[0] == pJ(y)[0]);
  }
  if (tx == T_RANGE || ty == T_RANGE) {  // the other side is no range: a typed compare at most
    K r = tx == T_RANGE ? x : y, o = tx == T_RANGE ? y : x;
    if (_N64(r) >> 32) return 0;
    K m = gZ(mR(r));
    if (!m) return 0;
    int v = mtc_step(m, o);
    m0(m);
    return v == 1;
  }
  if (tx >= T_BOOL && tx <= T_LONG && ty >= T_BOOL && ty <= T_LONG && tx != ty) {
    if (nn(x) != nn(y)) return 0;
    int t = tx > ty ? tx : ty;
    K a = ct(t, mR(x)), b = ct(t, mR(y));
    int v = a && b && !memcmp(pG(a), pG(b), vbytes(t, nn(a)));
    m0(a), m0(b);
    return v;
  }
  if (isimm(x) || isimm(y) || tx != ty) return 0;
  if (tx == T_DERIVED && HD(x)->adverb != HD(y)->adverb) return 0;
  uint32_t n = nn(x);
  if (n != nn(y)) return 0;
  if (tx == T_BOOL) {
    uint32_t w = n >> 3, r = n & 7;
    if (memcmp(pG(x), pG(y), w)) return 0;
    return !r || !((pG(x)[w] ^ pG(y)[w]) & ((1u << r) - 1));
  }
  if (tx < 32 && listlike(tx)) return 2;
  uint64_t b = vbytes(tx, n);
  if (!memcmp(pG(x), pG(y), b)) return 1;
  if (tx == T_FLOAT || tx == T_FA) return feq(pF(x), pF(y), n);
  return 0;
}

// Deep match walks nested lists with an explicit stack, so deep nesting never exhausts the
// C stack; at least one item (an empty list's prototype) is compared.
int mtc_(K x, K y) {
  int r = mtc_step(x, y);
  if (r != 2) return r;
  struct Frame { K x, y; uint32_t i, n; };
  Frame local[32];
  Frame* st = local;
  uint32_t sp = 0, cap = 32;
  st[sp++] = Frame{x, y, 0, nn(x) ? nn(x) : 1};
  int res = 1;
  while (sp) {
    Frame* f = &st[sp - 1];
    if (f->i == f->n) { sp--; continue; }
    K a = pK(f->x)[f->i], b = pK(f->y)[f->i];
    f->i++;
    int v = mtc_step(a, b);
    if (v == 0) { res = 0; break; }
    if (v == 2) {
      if (sp == cap) {
        Frame* ns = (Frame*)malloc(sizeof(Frame) * cap * 2);
        if (!ns) die("OOM");
        memcpy(ns, st, sizeof(Frame) * sp);
        if (st != local) free(st);
        st = ns, cap *= 2;
      }
      st[sp++] = Frame{a, b, 0, nn(a) ? nn(a) : 1};
    }
  }
  if (st != local) free(st);
  return res;
}

K mtc(K x, K y) {
  int r = mtc_(x, y);
  m0(y);
  return ai(r);
}

// ---- order keys ----------------------------------------------------------------------------
K of1(K x) {
  int t = tp(x);
  if (t != T_FLOAT && t != T_FA) return et(x);
  x = mut(x);
  uint32_t n = nn(x);
  int64_t* p = pJ(x);
  for (uint32_t i = 0; i < n; i++) p[i] = fkey_bits((uint64_t)p[i]);
  HD(x)->type = (uint8_t)(t == T_FA ? T_JA : T_LONG);
  HD(x)->attr = 0;
  return x;
}

K of0(K x) {
  int t = tp(x);
  if (t == T_IA) x = aj(ip(x)), t = T_JA;
  if (t != T_LONG && t != T_JA) return et(x);
  x = mut(x);
  uint32_t n = nn(x);
  int64_t* p = pJ(x);
  for (uint32_t i = 0; i < n; i++) p[i] = (int64_t)fkey_inv_bits(p[i]);
  HD(x)->type = (uint8_t)(t == T_JA ? T_FA : T_FLOAT);
  HD(x)->attr = 0;
  return x;
}

int qf(double a, double b) {
  int64_t ka = fkey(a), kb = fkey(b);
  return ka < kb ? -1 : ka > kb;
}

// ---- total order ----------------------------------------------------------------------------
static inline int sgn64(int64_t a, int64_t b) { return a < b ? -1 : a > b; }

// item i of a list or vector for comparison: a general list's word is borrowed, *own set when
// the answer is a new reference
static inline K citem(K x, uint64_t i, bool* own) {
  if (tp(x) == T_LIST) { *own = false; return pK(x)[i]; }
  *own = true;
  return vat(x, i);
}

static int qtext(K x, K y) {
  K a = str(mR(x));
  if (!a) err_clear();
  K b = str(mR(y));
  if (!b) err_clear();
  int r = a && b ? qA(a, b) : (a ? 1 : 0) - (b ? 1 : 0);
  if (a) m0(a);
  if (b) m0(b);
  return r;
}

// qstep's answer when x and y are two non-empty general lists: their items decide
static const int QDESCEND = 0x40000000;

// One step of the total order; two non-empty general lists give QDESCEND instead of a walk.
static int qstep(K x, K y) {
  for (;;) {
    int tx = tp(x), ty = tp(y);
    int8_t lx = (int8_t)TS[tx], ly = (int8_t)TS[ty];
    if (lx != ly) return lx - ly;
    if (tx == T_CHAR && ty == T_CHAR) {
      uint32_t a = nn(x), b = nn(y), m = a < b ? a : b;
      int c = memcmp(pG(x), pG(y), m);
      if (c) return c < 0 ? -1 : 1;
      return a < b ? -1 : a > b;
    }
    if (tx >= 1 && tx <= 17) {
      uint64_t a = _N64(x), b = _N64(y);
      if (tx == T_LIST && ty == T_LIST && a && b) return QDESCEND;
      if (tx == ty && tx >= T_BYTE && tx <= T_SYM && a && b) return qV(x, y);
      uint64_t m = a < b ? a : b;
      for (uint64_t i = 0; i < m; i++) {
        bool oa, ob;
        K p = citem(x, i, &oa), q = citem(y, i, &ob);
        int c = qA(p, q);
        if (oa) m0(p);
        if (ob) m0(q);
        if (c) return c;
      }
      if (a != b) return a < b ? -1 : 1;
      if (!a && tx == T_LIST && ty == T_LIST) { x = pK(x)[0], y = pK(y)[0]; continue; }
      return 0;
    }
    if (tx == T_TABLE || tx == T_DICT) return qD(x, y);
    switch (tx) {
      case T_IA: case T_JA: return sgn64(aw64(x), aw64(y));
      case T_FA: return qf(bxf(x), bxf(y));
      case T_DATEA: case T_TIMEA: case T_MINUTEA: case T_SECONDA: case T_MONTHA: return sgn64(ip(x), ip(y));
      case T_TSTAMPA: case T_TSPANA: return sgn64(bxj(x), bxj(y));
      case T_LAMBDA: case T_PROJ: case T_COMP: case T_DERIVED: return qtext(x, y);
      case T_SA: {
        if (x == y) return 0;
        int c = strcmp(su(ip(x)), su(ip(y)));
        return c < 0 ? -1 : c > 0;
      }
      default: return sgn64((int64_t)x, (int64_t)y);
    }
  }
}

// Nested general lists are walked with an explicit stack, so deep nesting never exhausts the
// C stack: item by item (equal words skipped), then the shorter list first.
int qA(K x, K y) {
  int c = qstep(x, y);
  if (c != QDESCEND) return c;
  struct Frame { K x, y; uint32_t i, m, a, b; };
  Frame local[32];
  Frame* st = local;
  uint32_t sp = 0, cap = 32;
  auto push = [&](K p, K q) {
    if (sp == cap) {
      Frame* ns = (Frame*)malloc(sizeof(Frame) * cap * 2);
      if (!ns) die("OOM");
      memcpy(ns, st, sizeof(Frame) * sp);
      if (st != local) free(st);
      st = ns, cap *= 2;
    }
    uint32_t a = nn(p), b = nn(q);
    st[sp++] = Frame{p, q, 0, a < b ? a : b, a, b};
  };
  push(x, y);
  int res = 0;
  while (sp) {
    Frame* f = &st[sp - 1];
    if (f->i == f->m) {
      int d = f->a < f->b ? -1 : f->a > f->b;
      sp--;
      if (d) { res = d; break; }
      continue;
    }
    K p = pK(f->x)[f->i], q = pK(f->y)[f->i];
    f->i++;
    if (p == q) continue;
    int v = qstep(p, q);
    if (v == QDESCEND) push(p, q);
    else if (v) { res = v; break; }
  }
  if (st != local) free(st);
  return res;
}

int qD(K x, K y) {
  if (x == y) return 0;
  int c = qV(pK(x)[0], pK(y)[0]);
  return c ? c : qV(pK(x)[1], pK(y)[1]);
}

template <class T> static int qraw(K x, K y, uint64_t m) {
  const T *a = (const T*)pG(x), *b = (const T*)pG(y);
  for (uint64_t i = 0; i < m; i++) {
    if (a[i] == b[i] && (sizeof(T) != 8 || memcmp(a + i, b + i, 8) == 0)) continue;
    K p = vat(x, i), q = vat(y, i);
    int c = qA(p, q);
    m0(p), m0(q);
    if (c) return c;
  }
  return 0;
}

int qV(K x, K y) {
  if (x == y) return 0;
  int tx = tp(x);
  if (!isimm(x) && !isimm(y) && tx == tp(y) && tx < 18 && _N64(x) && _N64(y)) {
    uint64_t a = nn(x), b = nn(y), m = a < b ? a : b;
    int c = 0;
    if (tx == T_LIST) {
      return qA(x, y);
    } else if (tx >= T_BYTE && tx <= T_SYM) {
      switch (Tw[tx]) {
        case 3: c = qraw<int8_t>(x, y, m); break;
        case 4: c = qraw<int16_t>(x, y, m); break;
        case 5: c = qraw<int32_t>(x, y, m); break;
        default: c = qraw<int64_t>(x, y, m); break;
      }
    } else {
      return qA(x, y);
    }
    if (c) return c;
    return a < b ? -1 : a > b;
  }
  return qA(x, y);
}

// ---- mixed temporal lists ---------------------------------------------------------------------
int kK(K x, K* keys, K* cls) {
  *keys = *cls = 0;
  if (tp(x) != T_LIST) return 0;
  uint32_t n = nn(x);
  uint32_t i = 0;
  for (; i < n; i++) {
    int t = tp(pK(x)[i]);
    if (t == T_DATEA || t == T_TIMEA || t == T_TSTAMPA) break;
    if (t != T_FA && t != T_IA && t != T_JA) return 0;
  }
  if (i == n) return 0;
  K k = an(n, T_LONG), c = an(n, T_BYTE);
  int flags = 0;
  for (i = 0; i < n; i++) {
    K e = pK(x)[i];
    int t = tp(e), cl;
    int64_t v;
    switch (t) {
      case T_DATEA: cl = 0, v = ip(e); break;
      case T_FA: cl = 1, v = fkey(bxf(e)); break;
      case T_IA: cl = 2, v = ip(e); break;
      case T_JA: cl = 2, v = bxj(e); break;
      case T_TSTAMPA: cl = 3, v = bxj(e); break;
      case T_TIMEA: cl = 4, v = ip(e); break;
      default: m0(k), m0(c); return 0;
    }
    pJ(k)[i] = v, pG(c)[i] = (uint8_t)cl;
    flags |= 1 << cl;
  }
  *keys = k, *cls = c;
  return flags;
}
