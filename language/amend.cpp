// amend.cpp: the amend verbs on data: n-adic @ (a8) over every target kind, n-adic . (d8)
// with the recursion through its step functions (d3 d4 dt3 dt4, and d3t d4t ds3 ds4 below a
// symbol vector, where symbols are data), the amend nesting counter and the insert slot.
#include "language/amend.h"
#include "language/amend_util.h"
#include "language/apply.h"
#include "language/adverbs.h"
#include "language/verbs.h"
#include "lists/lists.h"
#include "lists/find.h"
#include "arith/cast.h"

__thread uint32_t nsq;

K ins8(K* args, int n) { return er(args[0]); }

// f applied to item (consumed) and m further arguments (borrowed), with nsq 0 for the call
K apf(K f, K item, K* extra, int m) {
  if (m == 1 && dvn(f) == V_COLON) { m0(item); return mR(extra[0]); }
  K a[8];
  a[0] = item;
  for (int k = 0; k < m; k++) a[k + 1] = mR(extra[k]);
  NsqZero z;
  return _8(f, a, m + 1);
}

// @ over several index items: x = @[x; i_k; f; y_k] for each k (y paired when a list)
K afold(K* args, int n, bool squeeze) {
  K b[8];
  b[0] = args[0];
  for (int k = 1; k < n; k++) b[k] = mR(args[k]);
  K r;
  if (squeeze) {
    NsqUp u;
    r = f8(av2(V_AT), b, n);
  } else {
    r = f8(av2(V_AT), b, n);
  }
  return squeeze && r ? sqz(r) : r;
}

// ---- @ on vectors and lists ---------------------------------------------------------------------
static K a8v(K* a, int n) {
  K x = a[0], i = a[1], f = a[2];
  int t = tp(x), ti = tp(i);
  if (i == NIL) {
    if (!_N64(x)) return x;
    K b[8];
    b[0] = mR(f);
    b[1] = x;
    for (int k = 3; k < n; k++) b[k - 1] = mR(a[k]);
    NsqZero z;
    return e8(av2(V_AT), b, n - 1);
  }
  if (ti == T_IA || ti == T_JA || ti == T_CA) {
    uint64_t p = (uint64_t)ixat(i);
    if (p >= _N64(x)) return ei(x);
    x = mut(x);
    K old;
    if (t == T_LIST) old = pK(x)[p], pK(x)[p] = NIL;  // detached: f may change it in place
    else old = ii(x, p);
    K r = apf(f, old, a + 3, n - 3);
    if (!r) { m0(x); return 0; }
    return set(x, p, r);
  }
  if (n == 4 && ((ti >= T_RANGE && ti <= T_LONG) || ti == T_CHAR)) {
    int v = dvn(f), ty = tp(a[3]);
    bool yint = ty == T_IA || ty == T_JA || (ty >= T_RANGE && ty <= T_LONG);
    if (t >= T_BOOL && t <= T_LONG && v >= 0 && v <= 7 && v != 4 && v != 5 && yint)
      return ara(x, i, f, a[3]);
    if (t == T_CHAR && v == V_COLON && (ty == T_CA || ty == T_CHAR)) return arac(x, i, a[3]);
  }
  if (ti >= T_IA) return et(x);
  return afold(a, n, true);
}

// ---- @ on dicts -----------------------------------------------------------------------------------
static K a8d(K* a, int n) {
  K x = a[0], i = a[1], f = a[2];
  K keys = pK(x)[0], vals = pK(x)[1];
  if (i == NIL) {
    K k = mR(keys), b[8];
    memcpy(b, a, sizeof(K) * n);
    b[1] = k;
    K r = a8(b, n);
    m0(k);
    return r;
  }
  if (tp(keys) == T_TABLE) return tp(vals) == T_TABLE ? kam(x, a, n) : en(x);
  K P = fnd(keys, mR(i));
  if (!P) { m0(x); return 0; }
  int tP = tp(P);
  if (tP >= T_BYTE && tP <= T_LONG) {
    uint64_t m = nn(P);
    auto fits = [m](K y) { return tp(y) >= T_IA || (tp(y) <= T_TSPAN && _N64(y) == m); };
    bool ok = n == 3 || (n == 4 && fits(a[3])) || (n == 5 && tp(a[3]) >= T_IA && fits(a[4]));
    if (ok) {
      P = ct(T_LONG, P);
      if (!P) { m0(x); return 0; }
      return dam(x, i, P, a, n, 0);
    }
    m0(P);
    return afold(a, n, false);
  }
  if (tP < T_IA) { m0(P); return afold(a, n, false); }
  // one key
  x = mut(x);
  K k = pK(x)[0], v = pK(x)[1];
  pK(x)[1] = NIL;
  int64_t p;
  if (tP == T_JA && bxj(P) == NJ) {
    p = (int64_t)_N64(v);
    K fill = ie(f, v);
    pK(x)[0] = k = psh(k, mR(i));
    v = k ? psh(v, fill) : (m0(fill), m0(v), (K)0);
    if (!v) { pK(x)[1] = NIL; m0(x); m0(P); return 0; }
  } else {
    p = ixat(P);
  }
  m0(P);
  K b[8];
  memcpy(b, a, sizeof(K) * n);
  b[0] = v;
  b[1] = aint(p);
  K r = a8(b, n);
  m0(b[1]);
  if (!r) { m0(x); return 0; }
  pK(x)[1] = r;
  return x;
}

// ---- @ on tables ------------------------------------------------------------------------------------
// general-list columns squeezed back after stores made with nsq raised
static K tsq(K x) {
  K c = pK(x)[1];
  uint32_t m = nn(c);
  bool any = false;
  for (uint32_t j = 0; j < m; j++) any |= tp(pK(c)[j]) == T_LIST;
  if (!any) return x;
  x = mut(x);
  pK(x)[1] = c = mut(pK(x)[1]);
  for (uint32_t j = 0; j < m; j++)
    if (tp(pK(c)[j]) == T_LIST && !(pK(c)[j] = sqz(pK(c)[j]))) { pK(c)[j] = NIL; m0(x); return 0; }
  return x;
}

static K a8tb(K* a, int n) {
  K x = a[0], i = a[1], f = a[2];
  int ti = tp(i);
  if (ti == T_SA || ti == T_SYM) {
    uint32_t R = _N(x);
    K d = flp(x);
    if (!d) return 0;
    K b[8];
    memcpy(b, a, sizeof(K) * n);
    b[0] = d;
    if (dvn(f) != V_COLON) return tcv(b, n, i, R);
    K r = a8(b, n);
    return r ? tbk(r, R) : 0;
  }
  if (n == 4 && dvn(f) == V_COLON && tp(pK(x)[0]) == T_SYM) {
    K y = a[3];
    int ty = tp(y);
    bool rows = i == NIL || (ti >= T_RANGE && ti <= T_LONG);
    if ((ty >= T_IA && (rows || ti == T_IA || ti == T_JA)) ||
        (ty == T_DICT && tp(pK(y)[0]) != T_TABLE && rows))
      return trw(x, i, y);
  }
  if (ti == T_IA || ti == T_JA || ti == T_CA) {
    // one row: f of the row dict (or the value itself for :) stored column by column
    uint64_t p = (uint64_t)ixat(i);
    if (p >= _N64(x)) return ei(x);
    K r = n == 4 && dvn(f) == V_COLON ? mR(a[3]) : apf(f, iM(x, p), a + 3, n - 3);
    if (!r) { m0(x); return 0; }
    return set(x, p, r);
  }
  if (ti >= T_IA && i != NIL) return et(x);
  K b[8];
  memcpy(b, a, sizeof(K) * n);
  K ix = i == NIL ? aE(0, (int64_t)_N(x)) : 0;
  if (ix) b[1] = ix;
  K r = afold(b, n, true);
  m0(ix);
  return r && tp(r) == T_TABLE ? tsq(r) : r ? et(r) : 0;
}

K a8(K* a, int n) {
  K x = a[0];
  int t = tp(x);
  if (is_func(t)) {
    K b[8];
    for (int k = 1; k < n; k++) b[k - 1] = mR(a[k]);
    K r;
    {
      NsqZero z;
      r = _8(x, b, n - 1);
    }
    m0(x);
    return r;
  }
  if (t == T_RANGE) {
    K b[8];
    memcpy(b, a, sizeof(K) * n);
    if (!(b[0] = gZ(x))) return 0;
    return a8(b, n);
  }
  if (t == T_LIST || (t >= T_BOOL && t <= T_TSPAN)) return a8v(a, n);
  if (t == T_DICT) return a8d(a, n);
  if (t == T_TABLE) return a8tb(a, n);
  return et(x);
}

// ---- . on data ---------------------------------------------------------------------------------------
// i without its first item
static K rest1(K i) {
  int t = tp(i);
  if (t == T_DICT) i = pK(i)[1], t = tp(i);
  if (t == T_RANGE) return aE(pJ(i)[0] + 1, pJ(i)[1]);
  if (t == T_TABLE) {
    K l = blw(mR(i));
    if (!l) return 0;
    K r = slc(l, 1, nn(l));
    m0(l);
    return r;
  }
  return slc(i, 1, nn(i));
}

typedef K (*Step3)(K, K, K);
typedef K (*Step4)(K, K, K, K);

// d3 (y 0) and d4; sy: below a symbol vector (symbols are data)
static K dd(K x, K i, K f, K y, bool sy) {
  uint64_t m = i == NIL ? 0 : _N64(i);
  if (i == NIL || (m == 0 && tp(i) < T_IA)) {
    NsqZero z;
    if (!y) return _1(f, x);
    K r = _2(f, x, mR(y));
    m0(x);
    return r;
  }
  if (tp(i) >= T_IA || m == 1) {
    K b[4] = {x, io(i, 0), f, y};
    K r = a8(b, y ? 4 : 3);
    m0(b[1]);
    return r;
  }
  int c = tci(x, i);
  if (c >= 1) return tca(x, i, f, y, y ? 4 : 3, c - 1);
  if (c == -1 && y && dvn(f) == V_COLON) return tcs(x, i, y);
  if (tnr(x, i, f, y)) return x;
  K rest = rest1(i);
  if (!rest) { m0(x); return 0; }
  void* fn = y ? (sy ? (void*)(Step4)ds4 : (void*)(Step4)dt4) : (sy ? (void*)(Step3)ds3 : (void*)(Step3)dt3);
  K pa[2] = {GAP, rest};
  K P = prj(aext(fn, y ? 4 : 3), pa, 2);
  if (!P) { m0(x); return 0; }
  K b[5] = {x, io(i, 0), P, f, y};
  K r = a8(b, y ? 5 : 4);
  m0(b[1]);
  m0(P);
  return r;
}

K d3(K x, K i, K f) { return dd(x, i, f, 0, false); }
K d4(K x, K i, K f, K y) { return dd(x, i, f, y, false); }
K d3t(K x, K i, K f) { return dd(x, i, f, 0, true); }
K d4t(K x, K i, K f, K y) { return dd(x, i, f, y, true); }

// one step into a selected item: a symbol atom names a global (the rest of the path amends
// it), a function value goes to d8 (the trap form), a symbol vector continues as data
static K dstep(K x, K i, K f, K y) {
  int t = tp(x);
  if (t == T_SA || is_func(t)) {
    K b[4] = {x, i, f, y};
    return d8(b, y ? 4 : 3);
  }
  return dd(x, i, f, y, t == T_SYM);
}

K dt3(K x, K i, K f) { K r = dstep(x, i, f, 0); m0(i); m0(f); return r; }
K dt4(K x, K i, K f, K y) { K r = dstep(x, i, f, y); m0(i); m0(f); m0(y); return r; }
K ds3(K x, K i, K f) { K r = d3t(x, i, f); m0(i); m0(f); return r; }
K ds4(K x, K i, K f, K y) { K r = d4t(x, i, f, y); m0(i); m0(f); m0(y); return r; }

K d8_(K* a, int n) {
  if (n == 3) return d3(a[0], a[1], a[2]);
  if (n == 4) return d4(a[0], a[1], a[2], a[3]);
  return en(a[0]);
}

K d8(K* a, int n) {
  K x = a[0];
  int t = tp(x);
  if (is_func(t)) return n == 3 ? try_(x, a[1], a[2]) : er(x);
  if (t == T_SA || t == T_SYM) return agn(x, a, n);
  if (t == T_IA && n == 3 && tp(a[2]) > T_SA) return try_(x, a[1], a[2]);
  return d8_(a, n);
}
