// amend_store.cpp: the stores every amend ends in: set (one item, with widening, the general-
// list fallback and the squeeze), the fill of a new key (ie), the dict upsert (dam) and the
// one-level amends ixal and ixfl that hand the target back unchanged when they fail.
#include "language/amend.h"
#include "language/amend_util.h"
#include "language/apply.h"
#include "language/verbs.h"
#include "lists/lists.h"
#include "lists/find.h"
#include "arith/cast.h"

// storage class of set: the integer vectors and the range one class, int and long atoms another
static inline int scls(int t) { return t >= T_RANGE && t <= T_LONG ? 6 : t == T_IA || t == T_JA ? 20 : t; }
static inline bool atomt(int t) { return t >= T_IA && t <= T_SA ? true : is_temporal_atom(t); }

// row p of table x replaced by v: one item per column (an atom fits every column)
static K setrow(K x, uint64_t p, K v) {
  K names, cols = kv(&names, x);
  cols = mut(cols);
  uint32_t m = nn(cols);
  K items = 0;  // the row as a list in column order (0 for an atom)
  int tv = tp(v);
  if (tv == T_DICT) {
    K dk = pK(v)[0];
    if (mtc_(dk, names)) items = mR(pK(v)[1]);
    else if (tp(dk) == T_SYM && nn(dk) == m) items = i1(v, mR(names));
    else { m0(names); m0(cols); return el(v); }
    if (!items) { m0(names); m0(cols); m0(v); return 0; }
  } else if (tv < T_IA) {
    items = mR(v);
  }
  if (items && _N64(items) != m) { m0(items); m0(names); m0(cols); return el(v); }
  for (uint32_t k = 0; k < m; k++) {
    K c = pK(cols)[k];
    pK(cols)[k] = NIL;
    c = set(mut(c), p, items ? ii(items, k) : mR(v));
    if (!c) { m0(items); m0(names); m0(cols); m0(v); return 0; }
    pK(cols)[k] = c;
  }
  m0(items);
  m0(v);
  return aM(names, cols);
}

K set(K x, uint64_t p, K v) {
  int t = tp(x);
  if (t == T_RANGE) x = gZ(x);
  else if (t == T_BOOL) x = ct(T_BYTE, x);
  if (!x) { m0(v); return 0; }
  t = tp(x);
  if (t == T_TABLE) return setrow(x, p, v);
  x = mut(x);
  int tv = tp(v);
  if (t != T_LIST) {
    if (scls(tv) == scls(t) + 14) {
      if (t <= T_LONG) {
        if (!sup(&x, &v)) return 0;
        wrw(pG(x), tp(x) - T_BYTE, p, isimm(v) ? (int64_t)ip(v) : bxj(v));
      } else if (t == T_FLOAT) {
        pJ(x)[p] = bxj(v);
      } else if (t == T_CHAR) {
        pC(x)[p] = (char)ip(v);
      } else {
        pI(x)[p] = ip(v);
      }
      m0(v);
      return x;
    }
    if (is_temporal_vec(t) && tv == t + 22) {  // written in place, the type kept
      if (Tw[t] == 6) pJ(x)[p] = bxj(v);
      else pI(x)[p] = ip(v);
      m0(v);
      return x;
    }
    if (!(x = blw(x))) { m0(v); return 0; }
  }
  m0(pK(x)[p]);
  pK(x)[p] = v;
  return atomt(tv) && !nsq ? sqz(x) : x;
}

K ie(K f, K vals) {
  if (dvn(f) == V_COMMA) {
    int t = tp(vals);
    return mR(ce[t == T_RANGE ? T_LONG : t <= T_TSPAN ? t : T_LIST]);
  }
  return iex(f ? f : av2(V_COLON), io(vals, 0));
}

// ---- dict upsert --------------------------------------------------------------------------------------
K dam(K x, K k, K P, K* a, int n, K* out) {
  x = mut(x);
  P = mut(P);
  uint64_t m = nn(P);
  int64_t* pp = pJ(P);
  uint64_t miss = 0;
  for (uint64_t j = 0; j < m; j++) miss += pp[j] == NJ;
  K f = a[2], y = n >= 4 ? a[3] : 0;
  if (!miss && n <= 4) {
    K v = pK(x)[1];
    pK(x)[1] = NIL;
    K r;
    if (out) {
      K back = 0;
      r = ixfl(v, P, f, y, &back);
      if (!r) {
        m0(P);
        if (back) { pK(x)[1] = back; *out = x; }
        else m0(x);
        return 0;
      }
    } else {
      K b[8];
      memcpy(b, a, sizeof(K) * n);
      b[0] = v;
      b[1] = P;
      r = a8(b, n);
      if (!r) { m0(P); m0(x); return 0; }
    }
    m0(P);
    pK(x)[1] = r;
    return x;
  }
  if (miss) {
    // new positions in order of first occurrence; a key missing several times gets one slot
    K w = an((uint32_t)miss, T_LONG);
    for (uint64_t j = 0, q = 0; j < m; j++)
      if (pp[j] == NJ) pJ(w)[q++] = (int64_t)j;
    K mk = i1(k, mR(w));
    K fo = mk ? fnd(mk, mR(mk)) : 0;
    if (fo) fo = ct(T_LONG, fo);
    m0(mk);
    if (!fo) { m0(w); m0(P); m0(x); return 0; }
    int64_t next = (int64_t)_N64(pK(x)[1]);
    for (uint64_t q = 0; q < miss; q++) {
      int64_t o = pJ(fo)[q];
      int64_t np = o == (int64_t)q ? next++ : pp[pJ(w)[o]];
      pp[pJ(w)[q]] = np;
    }
    m0(fo);
    m0(w);
  }
  K last = a[n - 1];
  bool pair = n >= 4 && tp(last) < T_IA;
  uint32_t old = nsq;
  if (n <= 4) nsq = old + 1;
  for (uint64_t j = 0; j < m; j++) {
    K v = pK(x)[1];
    pK(x)[1] = NIL;
    if (pp[j] == (int64_t)_N64(v)) {
      K fill = ie(f, v);
      pK(x)[0] = psh(pK(x)[0], ii(k, j));
      v = pK(x)[0] ? psh(v, fill) : (m0(fill), m0(v), (K)0);
      if (!pK(x)[0]) pK(x)[0] = NIL;
      if (!v) { nsq = old; m0(P); m0(x); return 0; }
    }
    K b[8];
    memcpy(b, a, sizeof(K) * n);
    b[0] = v;
    b[1] = aint(pp[j]);
    if (pair) b[n - 1] = ii(last, j);
    K r = a8(b, n);
    m0(b[1]);
    if (pair) m0(b[n - 1]);
    if (!r) { nsq = old; m0(P); m0(x); return 0; }
    pK(x)[1] = r;
  }
  nsq = old;
  m0(P);
  if (n <= 4 && !(pK(x)[1] = sqz(pK(x)[1]))) { pK(x)[1] = NIL; m0(x); return 0; }
  return x;
}

// ---- one level with hand-back -----------------------------------------------------------------------
int afast(K T, K f, K y) {
  int v = dvn(f);
  if (!y || v < 0) return 0;
  if (v == V_COLON || v == V_TILDE) return 1;
  int tt = tp(T), ty = tp(y);
  if (v == V_COMMA)
    return tt >= T_RANGE && tt <= T_TSPAN && ((ty >= T_IA && ty <= T_SA) || (ty >= T_RANGE && ty <= T_SYM));
  if ((v >= 1 && v <= 4) || (v >= 6 && v <= 10))
    return tt >= T_RANGE && tt <= T_FLOAT &&
           ((ty >= T_RANGE && ty <= T_FLOAT) || ty == T_IA || ty == T_JA || ty == T_FA);
  return 0;
}

static inline K a8of(K x, K k, K f, K y) {
  K b[4] = {x, k, f, y};
  return a8(b, y ? 4 : 3);
}

K ixal(K x, K k, K f, K y, K* out) {
  int tk = tp(k), tx = tp(x);
  if (!isimm(k) && tk <= T_TSPAN) {
    if (tx == T_DICT) {
      K keys = pK(x)[0], vals = pK(x)[1];
      if (tp(keys) == T_TABLE || tp(vals) > T_TSPAN) return a8of(x, k, f, y);
      if (afast(vals, f, y)) return a8of(x, k, f, y);
      K P = fnd(keys, mR(k));
      if (!P) { if (out) *out = x; else m0(x); return 0; }
      int tP = tp(P);
      if (!(tP >= T_BYTE && tP <= T_LONG) || (y && tp(y) < T_IA && _N64(y) != nn(P))) {
        m0(P);
        return a8of(x, k, f, y);
      }
      if (!(P = ct(T_LONG, P))) { m0(x); return 0; }
      K b[4] = {x, k, f, y};
      return dam(x, k, P, b, y ? 4 : 3, out);
    }
    if (tx == T_TABLE) {
      if (tk != T_SYM) return a8of(x, k, f, y);
      int v = dvn(f);
      if (y && v >= 0) {
        bool ok = v == V_COLON || v == V_TILDE;
        if (!ok && tp(y) >= T_IA) {
          K c = pK(x)[1];
          ok = true;
          for (uint32_t j = 0; j < nn(c) && ok; j++) ok = afast(pK(c)[j], f, y);
        }
        if (ok) return a8of(x, k, f, y);
      }
      uint32_t R = _N(x);
      K d = flp(x);
      if (!d) return 0;
      K back = 0;
      K r = ixal(d, k, f, y, out ? &back : 0);
      if (!r) {
        if (back) *out = flp(back);
        return 0;
      }
      return tbk(r, R);
    }
    if (tk >= T_RANGE && tk <= T_LONG) {
      if (afast(x, f, y)) return a8of(x, k, f, y);
      return ixfl(x, k, f, y, out);
    }
    return a8of(x, k, f, y);
  }
  // one position of a vector or list: ixfl, so that a failing f hands the target back
  if (out && (tk == T_IA || tk == T_JA) && (tx == T_LIST || (tx >= T_RANGE && tx <= T_TSPAN)))
    return ixfl(x, k, f, y, out);
  return a8of(x, k, f, y);
}

K ixfl(K x, K k, K f, K y, K* out) {
  bool atomk = tp(k) >= T_IA;
  uint64_t m = atomk ? 1 : _N64(k);
  if (!m) return a8of(x, k, f, y);
  if (tp(x) == T_RANGE && !(x = gZ(x))) return 0;
  bool pair = y && tp(y) < T_IA && !atomk;  // an atom position takes y whole
  if (pair && _N64(y) != m) {
    if (out) *out = x; else m0(x);
    return el0();
  }
  K kk = atomk ? enl(aint(ixat(k))) : tp(k) == T_RANGE ? gZ(mR(k)) : mR(k);
  if (kk && tp(kk) != T_LONG) kk = ct(T_LONG, kk);
  if (!kk) { m0(x); return 0; }
  const int64_t* ps = pJ(kk);
  int t0 = tp(x);
  uint8_t at = attr(x);
  uint64_t cnt = _N64(x);
  // the items now at the positions, for the undo (out-of-range positions fail before use)
  K kept = i1(x, mR(kk));
  if (!kept) { m0(kk); m0(x); return 0; }
  x = mut(x);
  uint64_t j = 0;
  bool ok = true;
  // one atom position is the store of @ at that position: squeezed as set squeezes it
  bool sq = !atomk || !nsq;
  {
    NsqUp u;
    for (; j < m; j++) {
      uint64_t p = (uint64_t)ps[j];
      if (p >= cnt) { ei0(); ok = false; break; }
      K yj = pair ? ii(y, j) : y;
      K r = apf(f, ii(x, p), &yj, y ? 1 : 0);
      if (pair) m0(yj);
      if (!r) { ok = false; break; }
      if (atomk && !atomt(tp(r))) sq = false;
      if (!(x = set(x, p, r))) { m0(kept); m0(kk); return 0; }
    }
    if (!ok) {  // undo in reverse order
      while (j-- > 0) x = x ? set(x, (uint64_t)ps[j], ii(kept, j)) : 0;
    }
  }
  m0(kept);
  m0(kk);
  if (ok) return sq ? sqz(x) : x;
  if (!x) return 0;
  if (tp(x) != t0) {
    x = sqz(x);
    if (x && tp(x) != t0 && t0 >= T_BOOL && t0 <= T_SYM) x = ct(t0, x);
    if (!x) return 0;
  }
  if (!isimm(x)) HD(x)->attr = at;
  if (out) *out = x; else m0(x);
  return 0;
}
