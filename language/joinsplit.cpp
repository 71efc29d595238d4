// joinsplit.cpp: join and split of strings (c/ s/ c\ s\), and decode and encode of numbers
// in fixed or mixed bases (b/ b\) through the successive quotients of eqs.
#include "language/adverbs.h"
#include "arith/arith.h"
#include "arith/cast.h"
#include "arith/monads.h"
#include "language/apply.h"
#include "lists/lists.h"

K jC(const char* sep, uint64_t sn, K x) {
  int t = tp(x);
  if (t == T_CHAR) {
    // a plain string: its chars are the items, so the join ends with them separated
    uint32_t n = nn(x);
    K l = an(n, T_LIST);
    for (uint32_t i = 0; i < n; i++) pK(l)[i] = ac(pC(x)[i]);
    m0(x);
    x = l;
    t = T_LIST;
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
    }
    m0(q);
  } else {
    K q = y;
    for (;;) {
      K nq = quot(b, mR(q), 1);
      if (!nq) { m0(q); m0(r); return 0; }
      if (mtc_(nq, q) || mtc_(nq, pK(r)[0])) { m0(nq); break; }
      m0(q);
      q = nq;
      r = psh(r, mR(q));
    }
    m0(q);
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

static K enc_v, enc_e, enc_s;
K ecd(K b, K x) {
  int t = tp(b);
  if (t == T_FLOAT || t == T_FA) { m0(x); return en0(); }
  if (t >= T_RANGE && t <= T_LONG) {
    if (!walkn(x))
      return k2(&enc_e, "{$[2>`c`C?@y;`err\"type\";0#(,10)\\y]}", b, x);
    K q = eqs(b, x);
    return q ? k2(&enc_v, "{(x|-x)!'|y}", b, q) : 0;
  }
  K q = eqs(b, x);
  return q ? k2(&enc_s, "{$[&/~*x:(x|-x)!|y;1_x;@[x;0;-:0<]]}", b, q) : 0;
}
