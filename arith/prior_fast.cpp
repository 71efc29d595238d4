// prior_fast.cpp: f': of an integer or char vector for the primitive arithmetic verbs, with
// the prior vector builder dexp shared by the generic slots and the float path of the driver.
#include "arith/adverb_fast.h"
#include "arith/arith.h"
#include "arith/cast.h"
#include "arith/fast_common.h"
#include "language/apply.h"
#include "language/verbs.h"
#include "lists/lists.h"

static const int64_t LO[4] = {INT8_MIN, INT16_MIN, INT32_MIN, INT64_MIN};
static const int64_t HI[4] = {INT8_MAX, INT16_MAX, INT32_MAX, INT64_MAX};
static inline int widx(K v) { return Tw[tp(v)] - 3; }

template <class T> static void shift_in(K r, K v, T first) {
  T* d = (T*)pG(r);
  const T* p = (const T*)pG(v);
  uint32_t n = nn(v);
  d[0] = first;
  memcpy(d + 1, p, sizeof(T) * (uint64_t)(n - 1));
}

K dexp(K f, K s, K v) {
  uint32_t n = (uint32_t)_N(v);
  if (!n) { if (s) m0(s); return mR(v); }
  int t = tp(v);
  if (!s) s = mR(cn[t]);
  else if (t >= T_BYTE && t <= T_LONG && is_int_atom(s) && tZ(seedj(s)) <= t) {
    int64_t a = seedj(s);
    m0(s);
    K r = an(n, t);
    switch (t) {
      case T_BYTE: shift_in<int8_t>(r, v, (int8_t)a); break;
      case T_SHORT: shift_in<int16_t>(r, v, (int16_t)a); break;
      case T_INT: shift_in<int32_t>(r, v, (int32_t)a); break;
      default: shift_in<int64_t>(r, v, a); break;
    }
    return r;
  }
  K d = slc(v, 0, n - 1);
  if (!d) { m0(s); return 0; }
  K r = cat10(s, d);
  m0(d);
  return r;
}

static K dexp_slot(K verb, K s, K v) { return dexp(verb, s, v); }

// + - * %: the verb applied to v and its prior vector. Long vectors with + and - are done in
// one pass with the verb's 64-bit rules (wrapping, 0N propagating) and no prior vector.
static K verbp(K verb, K s, K v) {
  int op = (int)(uint32_t)verb;
  if (tp(v) == T_LONG && (op == OP_ADD || op == OP_SUB) && is_int_atom(s)) {
    int64_t prev = seedj(s);
    m0(s);
    uint32_t n = nn(v);
    const int64_t* p = pJ(v);
    K r = an(n, T_LONG);
    int64_t* d = pJ(r);
    for (uint32_t i = 0; i < n; i++) {
      int64_t e = p[i];
      d[i] = (e == NJ || prev == NJ) ? NJ : op == OP_ADD ? addw(e, prev) : addw(e, (int64_t)(0 - (uint64_t)prev));
      prev = e;
    }
    return r;
  }
  K p = dexp(verb, s, v);
  return p ? v2[(uint32_t)verb](v, p) : 0;
}

static K modp(K verb, K s, K v) {
  K p = dexp(verb, s, v);
  return p ? e2f(mod, v, p) : 0;
}

// pairwise maximum (mx) or minimum of each item and the one before it
static K mmp(K verb, K s, K v) {
  bool mx = (uint32_t)verb == OP_MAX;
  int w = widx(v);
  int64_t lo = LO[w], hi = HI[w];
  int64_t c = seedj(s);
  m0(s);
  if (mx ? c < lo : c > hi) c = mx ? lo : hi;
  if (mx ? c > hi : c < lo) {
    K l = cT(T_LONG, mR(v));
    if (!l) return 0;
    K r = mmp(verb, aint(c), l);
    m0(l);
    return r;
  }
  uint32_t n = nn(v);
  K r = an(n, T_BYTE + w);
  int64_t prev = c;
  for (uint32_t i = 0; i < n; i++) {
    int64_t e = itemj(v, i);
    int64_t m = mx ? (e > prev ? e : prev) : (e < prev ? e : prev);
    switch (w) {
      case 0: pB(r)[i] = (int8_t)m; break;
      case 1: pH(r)[i] = (int16_t)m; break;
      case 2: pI(r)[i] = (int32_t)m; break;
      default: pJ(r)[i] = m; break;
    }
    prev = e;
  }
  return r;
}

// < > =: each item compared with the one before it, as bytes 0/1
static K cmpp(K verb, K s, K v) {
  int op = (int)(uint32_t)verb;
  int64_t prev = seedj(s);
  m0(s);
  uint32_t n = nn(v);
  K r = an(n, T_BYTE);
  for (uint32_t i = 0; i < n; i++) {
    int64_t e = itemj(v, i);
    pG(r)[i] = op == OP_LT ? e < prev : op == OP_GT ? e > prev : e == prev;
    prev = e;
  }
  return r;
}

typedef K (*Slot)(K, K, K);
static const Slot arp_arr[11] = {dexp_slot, verbp, verbp, verbp, verbp, modp,
                                 mmp, mmp, cmpp, cmpp, cmpp};


K arp(K verb, K s, K v) {
  int op = (int)(uint32_t)verb;
  int t = tp(v);
  if (op < 0 || op > 10) { m0(s); return ed0(); }
  if ((op == OP_LT || op == OP_GT) && tp(s) == T_CA && t == T_CHAR) {
    uint32_t n = nn(v);
    K u = an(n, T_SHORT);
    for (uint32_t i = 0; i < n; i++) pH(u)[i] = (int16_t)(uint8_t)pC(v)[i];
    K c = ai(ip(s) & 255);
    K r = arp(verb, c, u);
    m0(u);
    return r;
  }
  if (t == T_RANGE) return redo(arp, verb, s, gZ(mR(v)));
  if (t == T_BOOL) return redo(arp, verb, s, ct(T_BYTE, mR(v)));
  return arp_arr[op](verb, s, v);
}
