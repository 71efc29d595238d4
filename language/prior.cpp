// prior.cpp: each-prior with a seed (x f': y) and sliding windows (n': y, n f': y).
#include "language/adverbs.h"
#include "arith/adverb_fast.h"
#include "arith/arith.h"
#include "arith/cast.h"
#include "language/apply.h"
#include "language/verbs.h"
#include "lists/lists.h"

static inline int verbno(K f) { return tp(f) == T_VERB2 ? (int)(uint32_t)f : -1; }
static inline bool ijatom(K x) { int t = tp(x); return t == T_IA || t == T_JA; }

// r with item 0 replaced by v (both consumed): stored in place when v fits r's items,
// otherwise r becomes a general list first
static K put0(K r, K v) {
  int t = tp(r), u = tp(v);
  bool fits = t == T_LIST || (t == T_CHAR && u == T_CA) ||
              (t >= T_BYTE && t <= T_LONG && u == T_IA && tZ(ip(v)) <= t);
  r = fits ? mut(r) : blw(r);
  if (!r) { m0(v); return 0; }
  switch (tp(r)) {
    case T_LIST: m0(pK(r)[0]); pK(r)[0] = v; break;
    case T_CHAR: pC(r)[0] = (char)ip(v); break;
    case T_BYTE: pB(r)[0] = (int8_t)ip(v); break;
    case T_SHORT: pH(r)[0] = (int16_t)ip(v); break;
    case T_INT: pI(r)[0] = ip(v); break;
    default: pJ(r)[0] = ip(v); break;
  }
  HD(r)->attr = 0;
  return r;
}

K p2(K f, K x, K y) {
  int ty = tp(y);
  if (ty >= 20) return er(x);
  if (ty == T_DICT) {
    K r = p2(f, x, pK(y)[1]);
    return r ? mkDict(mR(pK(y)[0]), r) : 0;
  }
  uint64_t n = _N64(y);
  if (!n) { m0(x); return mR(y); }
  int v = verbno(f);
  int tx = tp(x);
  bool mm = v == OP_MIN || v == OP_MAX, cmp = v == OP_LT || v == OP_GT;
  if (mm && tx == T_CA && ty == T_CHAR) {
    K u = ucb(mR(y));
    if (!u) { m0(x); return 0; }
    K r = p2(f, ai(ip(x) & 255), u);
    m0(u);
    return r ? cub(r) : 0;
  }
  if ((mm || cmp) && ty == T_CHAR && n >= 2 && (ijatom(x) || tx == T_FA)) {
    // chars compare with chars, the string's first char standing before it; then item 0
    // is recomputed against the numeric seed: f[y0; x]
    K y0 = ii(y, 0);
    K r = p2(f, mR(y0), y);
    if (!r) { m0(y0); m0(x); return 0; }
    K first = _2(f, y0, x);
    m0(y0);
    if (!first) { m0(r); return 0; }
    return put0(r, first);
  }
  if (v >= 0 && v <= 10 && (ijatom(x) || tx == T_CA)) {
    if (ty >= T_RANGE && ty <= T_LONG) return arp(f, x, y);
    if (ty == T_CHAR && !((mm || cmp) && ijatom(x))) return arp(f, x, y);
  }
  if (v >= 1 && v <= 10 && v != OP_MOD && (ijatom(x) || tx == T_FA) && ty == T_FLOAT) {
    K s = ct(T_FLOAT, x);
    if (!s) return 0;
    K p = dexp(f, s, y);
    return p ? v2[v](y, p) : 0;
  }
  // general loop: item i is f[y[i]; y[i-1]], the seed before y[0]
  K out = aA0((uint32_t)(n < 1024 ? n : 1024));
  K p = x;
  for (uint64_t i = 0; i < n; i++) {
    K yi = ii(y, i);
    K r = _2(f, yi, p);
    if (!r) { m0(yi); m0(out); return 0; }
    out = psh(out, r);
    p = yi;
    if (!out) { m0(p); return 0; }
  }
  m0(p);
  return out;
}

K stn(K f, int64_t n, K y) {
  if ((uint64_t)n > 0x7fffffffull) return ed0();
  int ty = tp(y);
  if (isimm(y) || ty > T_TSPAN) return et0();
  if (ty == T_RANGE) {
    K m = gZ(mR(y));
    if (!m) return 0;
    K r = stn(f, n, m);
    m0(m);
    return r;
  }
  uint64_t c = _N64(y);
  if ((uint64_t)n > c) {
    // no window: an empty list whose prototype is a window of typed nulls (kept small for
    // widths far beyond the list, where only its type matters)
    K r = aA0(0);
    K it = io(y, 0);
    K proto = n <= 65536 ? rsz(n, it) : rs0(enl(it));
    proto = proto ? mkn(proto) : 0;
    if (!proto) { m0(r); return 0; }
    m0(pK(r)[0]);
    pK(r)[0] = proto;
    return r;
  }
  uint64_t w = c - (uint64_t)n + 1;
  K out = aA0((uint32_t)(w < 1024 ? w : 1024));
  for (uint64_t i = 0; i < w; i++) {
    K s = slc(y, (uint32_t)i, (uint32_t)(i + (uint64_t)n));
    K r = s && f != NIL ? _1(f, s) : s;
    if (!r) { m0(out); return 0; }
    out = psh(out, r);
    if (!out) return 0;
  }
  return out;
}

K ste(K f, K x, K y) {
  int t = tp(x);
  if (t != T_IA && t != T_JA) return et(x);
  int64_t n = t == T_IA ? ip(x) : bxj(x);
  m0(x);
  return stn(f, n, y);
}
