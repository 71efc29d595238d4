// joinsplit.cpp: join and split of strings (c/ s/ c\ s\), and decode and encode of numbers
// in fixed or mixed bases (b/ b\) through the successive quotients of eqs.
#include "language/adverbs.h"
#include "arith/arith.h"
#include "arith/cast.h"
#include "arith/monads.h"
#include "language/apply.h"
#include "language/verbs.h"
#include "lists/lists.h"

K jC(const char* sep, uint64_t sn, K x) {
  int t = tp(x);
  if (t == T_CHAR) {
    // a plain string: its chars are the items, so the join ends with them separated
    uint32_t n = nn(x);
    uint64_t len = n ? n + sn * (n - 1) : 0;
    if (len > 0xffffffffull) return ez(x);
    K r = an((uint32_t)len, T_CHAR);
    char* p = pC(r);
    for (uint32_t i = 0; i < n; i++) {
      if (i) memcpy(p, sep, sn), p += sn;
      *p++ = pC(x)[i];
    }
    m0(x);
    return r;
  }
  if (t != T_LIST) return et(x);
  uint32_t n = nn(x);
  uint64_t len = 0;
  for (uint32_t i = 0; i < n; i++) {
    K e = pK(x)[i];
    int u = tp(e);
    if (u == T_CHAR) len += nn(e);
    else if (u == T_CA) len += 1;
    else return et(x);
  }
  if (n) len += sn * (n - 1);
  if (len > 0xffffffffull) return ez(x);
  K r = an((uint32_t)len, T_CHAR);
  char* p = pC(r);
  for (uint32_t i = 0; i < n; i++) {
    if (i) memcpy(p, sep, sn), p += sn;
    K e = pK(x)[i];
    if (tp(e) == T_CA) *p++ = (char)ip(e);
    else memcpy(p, pC(e), nn(e)), p += nn(e);
  }
  m0(x);
  return r;
}

K jc(char c, K x) { return jC(&c, 1, x); }

static K split(const char* pat, uint64_t pn, K x, bool nl) {
  if (tp(x) != T_CHAR) return et(x);
  if (!pn) { m0(x); return el0(); }
  uint32_t n = nn(x);
  const char* s = pC(x);
  K r = mR(ce[T_LIST]);
  uint64_t a = 0, i = 0;
  while (pn <= n && i + pn <= n) {
    if (s[i] == pat[0] && (pn == 1 || !memcmp(s + i, pat, pn))) {
      r = psh(r, aCn(s + a, i - a));
      if (!r) { m0(x); return 0; }
      i += pn, a = i;
    } else {
      i++;
    }
  }
  if (a < n) r = psh(r, aCn(s + a, n - a));
  else if (n && nn(r) && !nl) r = psh(r, aCn("", 0));
  m0(x);
  return r;
}

K sc(char c, K x) { return split(&c, 1, x, c == '\n'); }
K sC(const char* pat, uint64_t n, K x) { return split(pat, n, x, false); }

// q ! by d: the floored quotient when d >= th, else the negated floored remainder's quotient
static K quot(K d, K q, int64_t th) {
  int64_t dv = tp(d) == T_JA ? bxj(d) : ip(d);
  AopScope op(OP_MOD);
  if (dv >= th) {
    K nd = aint((int64_t)(0 - (uint64_t)dv));
    K r = ari(nd, q);
    m0(nd);
    return r;
  }
  K r = ari(d, q);
  return r ? neg(r) : 0;
}

K eqs(K b, K y) {
  K r = aA1(mR(y));
  int t = tp(b);
  if (t >= T_RANGE && t <= T_LONG) {
    uint32_t n = (uint32_t)_N(b);
    K q = y;
    for (uint32_t i = n; i-- > 1;) {
      K d = ii(b, i);
      K nq = quot(d, mR(q), 0);
      m0(d);
      m0(q);
      if (!nq) { m0(r); return 0; }
      q = nq;
      r = psh(r, mR(q));
      if (!r) { m0(q); return 0; }
    }
    m0(q);
  } else {
    // the loop ends when a quotient repeats the previous one or returns to y, or returns to
    // the first quotient: a base of 0 or -1 negates, and on chars or bits (which the
    // negation turns into numbers) that cycle never meets y again
    K q = mR(y), q1 = 0;
    for (;;) {
      K nq = quot(b, mR(q), 1);
      if (!nq) { m0(q); m0(r); m0(y); if (q1) m0(q1); return 0; }
      if (mtc_(nq, q) || mtc_(nq, y) || (q1 && mtc_(nq, q1))) { m0(nq); break; }
      m0(q);
      q = nq;
      if (!q1) q1 = mR(q);
      r = psh(r, mR(q));
      if (!r) { m0(q); m0(y); m0(q1); return 0; }
    }
    m0(q);
    m0(y);
    if (q1) m0(q1);
  }
  return sqz(r);
}

static uint64_t walkn(K x) { return _N64(x); }

static K dec_f, dec_f11, dec_ff, dec_ff11;
K dcd(K b, K x) {
  bool fl = tp(b) == T_FLOAT || tp(b) == T_FA;
  if (!walkn(x)) return k1(fl ? &dec_ff11 : &dec_f11, "0^*:", x);
  return k2(fl ? &dec_ff : &dec_f, "0{z+x*y}/", b, x);
}

// the digits of the single-base encode: the reversed quotients modulo |b|; a leading row of
// zeros (the fixed point of a non-negative value) is dropped, otherwise the leading row
// becomes -(0<row), so the value is the signed sum of its digits. Borrows b, consumes q.
static K enc1(K b, K q) {
  K ab = _2(av2(V_BAR), b, neg(mR(b)));
  K d = ab ? _2(av2(V_BANG), ab, rev(q)) : (m0(q), (K)0);
  if (ab) m0(ab);
  if (!d) return 0;
  int t = tp(d);
  if (t < T_LIST || t > T_TSPAN) return et(d);
  uint32_t n = nn(d);
  K z = f1(av2(V_AMP), not_(fir(mR(d))));   // all of the first row zero
  if (!z) { m0(d); return 0; }
  if (tru(z)) {
    K r = slc(d, 1, n);
    m0(d);
    return r;
  }
  K lt = _2(av2(V_LT), ai(0), ii(d, 0));
  K nv = lt ? neg(lt) : 0;
  if (!nv) { m0(d); return 0; }
  if (t != T_LIST && !(t >= T_BYTE && t <= T_LONG)) {
    // other digit types (floats): the new first digit joined to the others
    K rest = slc(d, 1, n);
    m0(d);
    if (!rest) { m0(nv); return 0; }
    K e = enl(nv);
    K r = e ? cat10(e, rest) : 0;
    m0(rest);
    return r;
  }
  d = mut(d);
  if (!d) { m0(nv); return 0; }
  HD(d)->attr = 0;
  if (t == T_LIST) {
    m0(pK(d)[0]);
    pK(d)[0] = nv;
    return d;
  }
  // an integer vector: its first digit becomes -1 or 0, which fit every width
  int32_t v = ip(nv);
  switch (t) {
    case T_BYTE: pB(d)[0] = (int8_t)v; break;
    case T_SHORT: pH(d)[0] = (int16_t)v; break;
    case T_INT: pI(d)[0] = v; break;
    default: pJ(d)[0] = v; break;
  }
  return d;
}

static K enc_v;
K ecd(K b, K x) {
  int t = tp(b);
  if (t == T_FLOAT || t == T_FA) { m0(x); return en0(); }
  if (t >= T_RANGE && t <= T_LONG) {
    if (!walkn(x)) {
      // an empty x: 'type for a string, else an empty result shaped like the encoding of x
      // in the base ,10
      if (tp(x) == T_CHAR) return et(x);
      K ten = an(1, T_LONG);
      pJ(ten)[0] = 10;
      K q = eqs(ten, x);
      K r = q ? k2(&enc_v, "{(x|-x)!'|y}", ten, q) : 0;
      m0(ten);
      return r ? rs0(r) : 0;
    }
    K q = eqs(b, x);
    return q ? k2(&enc_v, "{(x|-x)!'|y}", b, q) : 0;
  }
  K q = eqs(b, x);
  return q ? enc1(b, q) : 0;
}
