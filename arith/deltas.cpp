// deltas.cpp: the builtin dlt: item 0 kept, then each item minus the one before it. Integer
// vectors at their storage width (redone one width up on overflow), chars as signed code
// differences, general lists row by row, anything else through the prior vector and `-`.
#include "arith/arith.h"
#include "arith/cast.h"
#include "arith/simd.h"
#include "language/apply.h"
#include "lists/lists.h"

// Differences at width T formed on wider numbers; returns 1 when one falls outside T.
template <class T> static int dltN(const T* x, T* o, uint64_t n) {
  o[0] = x[0];
  int64_t bad = 0;
  for (uint64_t i = 1; i < n; i++) {
    int64_t d = (int64_t)x[i] - (int64_t)x[i - 1];
    o[i] = (T)d;
    bad |= d != (int64_t)(T)d;
  }
  return bad != 0;
}
static void dltL(const int64_t* x, int64_t* o, uint64_t n) {
  o[0] = x[0];
  for (uint64_t i = 1; i < n; i++)
    o[i] = x[i] == NJ || x[i - 1] == NJ ? NJ : (int64_t)((uint64_t)x[i] - (uint64_t)x[i - 1]);
}

// integer vector of type 4-7, non-empty; consumes x
static K dltZ(K x) {
  for (;;) {
    int t = tp(x);
    uint64_t n = nn(x);
    K r = an((uint32_t)n, t);
    int bad = 0;
    switch (t) {
      case T_BYTE: bad = dltN(pB(x), pB(r), n); break;
      case T_SHORT: bad = dltN(pH(x), pH(r), n); break;
      case T_INT: bad = dltN(pI(x), pI(r), n); break;
      default: dltL(pJ(x), pJ(r), n); break;
    }
    if (!bad) { m0(x); return r; }
    m0(r);
    x = ct(t + 1, x);
    if (!x) return 0;
  }
}

// char vector: signed code differences as a 32-bit int vector
static K dltc(K x) {
  uint64_t n = nn(x);
  K r = an((uint32_t)n, T_INT);
  const int8_t* p = pB(x);
  int32_t* o = pI(r);
  o[0] = p[0];
  for (uint64_t i = 1; i < n; i++) o[i] = (int32_t)p[i] - (int32_t)p[i - 1];
  m0(x);
  return r;
}

// x without its last item (a vector, list, dict or table); an atom: 'rank; borrows x
static K dropLast(K x) {
  int t = tp(x);
  if (isimm(x) || t >= 20) return er(mR(x));
  if (t == T_DICT) {
    K k = pK(x)[0], v = pK(x)[1];
    uint32_t n = _N(k);
    K a = slc(k, 0, n ? n - 1 : 0);
    if (!a) return 0;
    K b = slc(v, 0, n ? n - 1 : 0);
    if (!b) { m0(a); return 0; }
    return mkDict(a, b);
  }
  if (t == T_TABLE) {
    K c = pK(x)[1];
    uint32_t m = _N(x), nc = nn(c);
    K cols = aL(nc);
    for (uint32_t i = 0; i < nc; i++) {
      K s = slc(pK(c)[i], 0, m ? m - 1 : 0);
      if (!s) { for (uint32_t j = i; j < nc; j++) pK(cols)[j] = ai(0); m0(cols); return 0; }
      pK(cols)[i] = s;
    }
    return aM(mR(pK(x)[0]), cols);
  }
  uint32_t n = _N(x);
  return slc(x, 0, n ? n - 1 : 0);
}

// zero of the type of x: 0 * x, nulls filled with 0; borrows x
static K zeroOf(K x) {
  K z;
  {
    AopScope s(OP_MUL);
    z = ari(ai(0), mR(x));
  }
  if (!z) return 0;
  return fil(ai(0), z);
}

// generic: x - (zero of the first item, x without its last item)
static K dlk0(K x) {
  K one = rsz(1, mR(x));
  if (!one) { m0(x); return 0; }
  K z = zeroOf(one);
  m0(one);
  if (!z) { m0(x); return 0; }
  K d = dropLast(x);
  if (!d) { m0(z); m0(x); return 0; }
  K p = cat(z, d);
  m0(z);
  if (!p) { m0(x); return 0; }
  K r;
  {
    AopScope s(OP_SUB);
    r = ari(x, p);
  }
  m0(x);
  return r;
}

static bool intvec(int t) { return t >= T_BYTE && t <= T_LONG; }
static bool intfam(int t) { return t >= T_RANGE && t <= T_LONG; }

// uniform: every item an int vector of the first item's count, the first of type 2-7
static bool uniform(K x) {
  uint32_t n = nn(x);
  K f = pK(x)[0];
  if (isimm(f) || !intvec(tp(f))) return false;
  uint64_t c = nn(f);
  for (uint32_t i = 1; i < n; i++) {
    K e = pK(x)[i];
    if (isimm(e) || !intvec(tp(e)) || nn(e) != c) return false;
  }
  return true;
}

// a copy of the list with ranges materialised and bit vectors as bytes; consumes x
static K normList(K x) {
  uint32_t n = nn(x);
  K r = an(n, T_LIST);
  for (uint32_t i = 0; i < n; i++) {
    K e = pK(x)[i];
    int t = isimm(e) ? 0 : tp(e);
    K v = t == T_RANGE ? gZ(mR(e)) : t == T_BOOL ? ct(T_BYTE, mR(e)) : mR(e);
    if (!v) { for (uint32_t j = i; j < n; j++) pK(r)[j] = ai(0); m0(r); m0(x); return 0; }
    pK(r)[i] = v;
  }
  m0(x);
  return r;
}

// general list of n items, row by row
static K dltA(K x) {
  uint32_t n = nn(x);
  K f = pK(x)[0];
  bool fam = !isimm(f) && intfam(tp(f));
  bool uni = uniform(x);
  if (fam && !uni) {
    bool need = false;
    for (uint32_t i = 1; i < n && !need; i++) {
      K e = pK(x)[i];
      need = !isimm(e) && (tp(e) == T_RANGE || tp(e) == T_BOOL);
    }
    if (need || tp(f) == T_RANGE || tp(f) == T_BOOL) {
      x = normList(x);
      if (!x) return 0;
      f = pK(x)[0];
      uni = uniform(x);
    }
  }
  K r = an(n, T_LIST);
  uint32_t done = 0;
  K z = fam ? ai(0) : zeroOf(f);
  if (z) {
    AopScope s(OP_SUB);
    K d = ari(f, z);
    if (d) pK(r)[done++] = d;
  }
  for (uint32_t i = 1; i < n && done == i; i++) {
    K a = pK(x)[i], b = pK(x)[i - 1];
    K d;
    if (uni && (tp(a) == T_LONG || tp(b) == T_LONG)) {
      K u = tp(a) == T_LONG ? mR(a) : ct(T_LONG, mR(a));
      K v = tp(b) == T_LONG ? mR(b) : ct(T_LONG, mR(b));
      d = an(nn(u), T_LONG);
      const int64_t *p = pJ(u), *q = pJ(v);
      int64_t* o = pJ(d);
      for (uint32_t k = 0; k < nn(u); k++)
        o[k] = p[k] == NJ || q[k] == NJ ? NJ : (int64_t)((uint64_t)p[k] - (uint64_t)q[k]);
      m0(u), m0(v);
    } else {
      AopScope s(OP_SUB);
      d = ari(a, mR(b));
    }
    if (d) pK(r)[done++] = d;
  }
  if (done < n) {
    for (uint32_t j = done; j < n; j++) pK(r)[j] = ai(0);
    m0(r), m0(x);
    return 0;
  }
  m0(x);
  return fam ? r : sqz(r);
}

K dltC(K x) {
  for (;;) {
    int t = tp(x);
    if (isimm(x) || t >= 20) return dlk0(x);
    if (t == T_RANGE) { x = gZ(x); if (!x) return 0; continue; }
    if (t == T_BOOL) { x = ct(T_BYTE, x); if (!x) return 0; continue; }
    if (t != T_TABLE && t != T_DICT && nn(x) == 0) return x;  // an empty vector or list: itself
    if (intvec(t)) return dltZ(x);
    if (t == T_CHAR) return dltc(x);
    if (t == T_LIST) return dltA(x);
    return dlk0(x);
  }
}
