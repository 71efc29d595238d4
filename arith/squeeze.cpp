// squeeze.cpp: general lists of like atoms into typed vectors, lists of like dicts into tables
// (sqz, sqzA), any value into the general list of its items (blw), and vector item access.
#include "arith/cast.h"
#include "language/apply.h"
#include "lists/lists.h"

K vat(K x, uint64_t i) {
  int t = tp(x);
  switch (t) {
    case T_RANGE: return aint(pJ(x)[0] + (int64_t)i);
    case T_BOOL: return ai((pG(x)[i >> 3] >> (i & 7)) & 1);
    case T_BYTE: return ai(pB(x)[i]);
    case T_SHORT: return ai(pH(x)[i]);
    case T_INT: return ai(pI(x)[i]);
    case T_LONG: return aj(pJ(x)[i]);
    case T_FLOAT: return af(pF(x)[i]);
    case T_CHAR: return ac(pC(x)[i]);
    case T_SYM: return asym(pI(x)[i]);
    case T_TSTAMP: case T_TSPAN: return abox(t + 22, pJ(x)[i]);
    case T_DATE: case T_TIME: case T_MINUTE: case T_SECOND: case T_MONTH:
      return atm(t + 22, (uint32_t)pI(x)[i]);
    case T_LIST: return mR(pK(x)[i]);
    default: return ii(x, i);
  }
}

// the 64-bit value of an integer, float or temporal atom (immediates sign-extended)
static inline int64_t aw64(K a) { return isimm(a) ? (int64_t)ip(a) : pJ(a)[0]; }

K sqzA(K x, int t) {
  uint32_t n = nn(x);
  const K* p = pK(x);
  int w = Tw[t];
  if (w == 6) {
    K r = an(n, t);
    int64_t* o = pJ(r);
    for (uint32_t i = 0; i < n; i++) o[i] = aw64(p[i]);
    m0(x);
    return r;
  }
  if (w == 5) {
    K r = an(n, t);
    int32_t* o = pI(r);
    for (uint32_t i = 0; i < n; i++) o[i] = (int32_t)(uint32_t)p[i];
    m0(x);
    return r;
  }
  K r = an(n, T_INT);
  int32_t* o = pI(r);
  for (uint32_t i = 0; i < n; i++) o[i] = (int32_t)(uint32_t)p[i];
  m0(x);
  return ct(t, r);
}

static inline bool sameNames(K const* ts, uint32_t n) {
  for (uint32_t i = 0; i < n; i++)
    if (tp(ts[i]) != T_TABLE) return false;
  for (uint32_t i = 1; i < n; i++)
    if (!mtc_(pK(ts[0])[0], pK(ts[i])[0])) return false;
  return true;
}

// the squeeze of row j of each of n tables with the same column names, built column by column
// from the tables themselves: making each row dict and squeezing those would split again the
// nested tables that building the rows had just squeezed, twice the work per level of nesting
static K sqzRows(K const* ts, uint32_t n, uint64_t j) {
  K names = pK(ts[0])[0];
  uint32_t m = nn(pK(ts[0])[1]);
  K cols = aL(m);
  for (uint32_t c = 0; c < m; c++) {
    K src = aL(n);  // column c of each table
    for (uint32_t i = 0; i < n; i++) pK(src)[i] = mR(pK(pK(ts[i])[1])[c]);
    K col;
    if (sameNames(pK(src), n) && nn(pK(pK(src)[0])[1])) {
      col = sqzRows(pK(src), n, j);
    } else {
      col = an(n, T_LIST);
      for (uint32_t i = 0; i < n; i++) pK(col)[i] = io(pK(src)[i], j);
      col = sqz(col);
    }
    m0(src);
    pK(cols)[c] = col;
  }
  return aM(mR(names), cols);
}

// list of dicts with matching keys -> table (0 when they do not qualify; x kept)
static K sqzD(K x) {
  uint32_t n = nn(x);
  K k0 = pK(pK(x)[0])[0];
  for (uint32_t i = 1; i < n; i++) {
    K d = pK(x)[i];
    if (tp(d) != T_DICT || !mtc_(k0, pK(d)[0])) return 0;
  }
  uint32_t c = _N(k0);
  for (uint32_t i = 0; i < n; i++)
    if (_N(pK(pK(x)[i])[1]) != c) return 0;
  if (tp(k0) != T_SYM) return 0;
  K cols = aL(c);
  K vs = aL(n);  // the value lists
  for (uint32_t i = 0; i < n; i++) pK(vs)[i] = mR(pK(pK(x)[i])[1]);
  bool rows = sameNames(pK(vs), n) && nn(pK(pK(vs)[0])[1]);
  for (uint32_t j = 0; j < c; j++) {
    if (rows) { pK(cols)[j] = sqzRows(pK(vs), n, j); continue; }
    K col = an(n, T_LIST);
    for (uint32_t i = 0; i < n; i++) pK(col)[i] = vat(pK(pK(x)[i])[1], j);
    pK(cols)[j] = sqz(col);
  }
  m0(vs);
  K r = aM(mR(k0), cols);
  m0(x);
  return r;
}

K sqz(K x) {
  if (isimm(x) || HD(x)->type != T_LIST) return x;
  uint32_t n = nn(x);
  const K* p = pK(x);
  K f = p[0];
  int t = tp(f);
  if (is_temporal_atom(t)) {
    for (uint32_t i = 1; i < n; i++)
      if (tp(p[i]) != t) return x;
    if (!n) { m0(x); return mR(ce[t - 22]); }
    return sqzA(x, t - 22);
  }
  if (t == T_FA || t == T_CA || t == T_SA) {
    for (uint32_t i = 1; i < n; i++)
      if (tp(p[i]) != t) return x;
    if (!n) { m0(x); return mR(ce[t - 14]); }
    return sqzA(x, t - 14);
  }
  if (t == T_IA || t == T_JA) {
    bool lng = false;
    for (uint32_t i = 0; i < n; i++) {
      int u = tp(p[i]);
      if (u == T_JA) lng = true;
      else if (u != T_IA) return x;
    }
    if (!n) { m0(x); return mR(ce[T_BYTE]); }
    if (lng) return sqzA(x, T_LONG);
    K r = an(n, T_INT);
    int32_t* o = pI(r);
    uint32_t acc = 0;
    for (uint32_t i = 0; i < n; i++) {
      int32_t v = ip(p[i]);
      o[i] = v;
      acc |= (uint32_t)(v ^ (v >> 31));
    }
    m0(x);
    int w = tZ((int64_t)acc);
    return w == T_INT ? r : cT(w, r);
  }
  if (t == T_DICT && n) {
    K r = sqzD(x);
    return r ? r : x;
  }
  return x;
}

// the item an empty value would give at index 0: the typed null of a vector's type, for a
// table a row dict of its columns' nulls
static K proto0(K x) {
  int t = tp(x);
  if (t != T_TABLE) return mR(cn[t]);
  K names = pK(x)[0], cols = pK(x)[1];
  uint32_t c = nn(cols);
  K v = aL(c);
  for (uint32_t j = 0; j < c; j++) pK(v)[j] = io(pK(cols)[j], 0);
  return mkDict(mR(names), sqz(v));
}

K blw(K x) {
  int t = tp(x);
  if (t >= 20 || isimm(x)) return aA1(x);
  if (t == T_LIST) return x;
  if (t == T_DICT) return et(x);
  uint64_t n = _N64(x);
  if (n >> 32) return ez(x);
  if (n == 0) {
    K r = aA0(0);
    m0(pK(r)[0]);
    pK(r)[0] = proto0(x);
    m0(x);
    return r;
  }
  K r = anl(n, T_LIST);
  if (!r) return m0(x), (K)0;
  for (uint64_t i = 0; i < n; i++) pK(r)[i] = vat(x, i);
  m0(x);
  return r;
}
