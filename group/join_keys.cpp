// join_keys.cpp: temporal join keys: the temporal kind of a column (tjk, tjs), temporal values
// widened to long vectors (tjn and the builtin `tjn`) and the join key of a column (tkey).
#include "group/join.h"
#include "arith/cast.h"
#include "arith/arith.h"

// kind of a non-empty general list: its first item's type when every item has it and it is a
// temporal atom type; -1 when a temporal atom sits beside another type; else 0
static int list_kind(K x) {
  uint32_t n = nn(x);
  if (!n) return 1;
  const K* p = pK(x);
  int f = tp(p[0]);
  bool temporal = false, mixed = false;
  for (uint32_t i = 0; i < n; i++) {
    int t = tp(p[i]);
    temporal |= is_temporal_atom(t);
    mixed |= t != f;
  }
  if (!temporal) return 0;
  return mixed ? -1 : f;
}

int tjk(K x) {
  int t = HD(x)->type;
  if (is_temporal_vec(t)) return t + 22;
  if (t == T_LIST) return list_kind(x);
  return 0;
}

int tjs(K x, K y) {
  int kx = isimm(x) ? 0 : tjk(x), ky = isimm(y) ? 0 : tjk(y);
  if (kx < 0 || ky < 0) return 0;
  return kx == 1 || ky == 1 || kx == ky;
}

// 32-bit temporal items sign-extended, the 32-bit null made 0N
static void widen32(const int32_t* s, int64_t* d, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) d[i] = s[i] == NI32 ? NJ : (int64_t)s[i];
}

K tjn(K x) {
  if (isimm(x)) return x;
  int t = HD(x)->type;
  uint32_t n = nn(x);
  if (t == T_TSTAMP || t == T_TSPAN) {
    K r = an(n, T_LONG);
    memcpy(pJ(r), pJ(x), (size_t)n * 8);
    HD(r)->attr = HD(x)->attr;
    return r;
  }
  if (is_temporal_vec(t)) {
    K r = an(n, T_LONG);
    widen32(pI(x), pJ(r), n);
    return r;
  }
  if (t == T_LIST) {
    int k = list_kind(x);
    if (k == 1) return an(0, T_LONG);
    if (k <= 0) return mR(x);
    K r = an(n, T_LONG);
    const K* p = pK(x);
    int64_t* d = pJ(r);
    if (k == T_TSTAMPA || k == T_TSPANA)
      for (uint32_t i = 0; i < n; i++) d[i] = pJ(p[i])[0];
    else
      for (uint32_t i = 0; i < n; i++) d[i] = ip(p[i]) == NI32 ? NJ : (int64_t)ip(p[i]);
    return r;
  }
  return mR(x);
}

K tkey(K x, int float_mode) {
  if (tp(x) == T_RANGE && !(x = gZ(x))) return 0;
  if (!(float_mode & 1)) return ct(T_LONG, x);
  K y = ct(T_FLOAT, x);
  if (!y) return 0;
  if (isimm(y) || HD(y)->type != T_FLOAT) return et(y);  // an atom or a list of lists
  uint32_t n = nn(y);
  K r = an(n, T_LONG);
  const uint64_t* s = (const uint64_t*)pJ(y);
  int64_t* d = pJ(r);
  for (uint32_t i = 0; i < n; i++) d[i] = fimg_bits(s[i]);
  m0(y);
  return r;
}

K tjnC(K x) {
  K r = tjn(x);
  m0(x);
  return r;
}

// ---- key preparation of the time joins -------------------------------------------------------
void jfree(JoinKeys* k) {
  for (K& v : k->v)
    if (v) m0(v), v = 0;
}

static int jlong(JoinKeys* k, int i, K v) {
  if (!v) return 0;
  if (isimm(v) || HD(v)->type != T_LONG) { et(v); return 0; }  // an atom, or a list of lists
  k->v[i] = v;
  return 1;
}

int jkey(JoinKeys* k, int i, K x, int float_mode) { return jlong(k, i, tkey(mR(x), float_mode)); }

int jtimes(JoinKeys* k, K rt, const K* left, int nl) {
  K R = tjn(rt), L[7];
  int fm = tp(R) == T_FLOAT;
  for (int i = 0; i < nl; i++) L[i] = tjn(left[i]), fm |= tp(L[i]) == T_FLOAT;
  bool uc = tp(R) == T_CHAR;
  int ok = jlong(k, 0, tkey(ucb(R), fm));
  for (int i = 0; i < nl; i++) {
    K l = uc ? ucb(L[i]) : L[i];
    if (ok) ok = jlong(k, i + 1, tkey(l, fm));
    else m0(l);
  }
  return ok;
}
