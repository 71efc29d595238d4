// tkeys_weak.cpp: the temporal kind of a column and its values as a long vector, as the
// column writer needs them; the join code's definitions of the same names take precedence.
#include "interchange/colfile.h"

#define W __attribute__((weak))

W int tjk(K x) {
  int t = HD(x)->type;
  if (is_temporal_vec(t)) return t + 22;
  if (t != T_LIST) return 0;
  uint32_t n = nn(x);
  if (!n) return 1;
  int f = tp(pK(x)[0]);
  bool tem = false, diff = false;
  for (uint32_t i = 0; i < n; i++) {
    int u = tp(pK(x)[i]);
    tem |= is_temporal_atom(u);
    diff |= u != f;
  }
  return !tem ? 0 : diff ? -1 : f;
}

static inline int64_t wid32(int32_t v) { return v == NI32 ? NJ : (int64_t)v; }

W K tjn(K x) {
  int t = tp(x);
  if (t == T_TSTAMP || t == T_TSPAN) {
    K r = an(nn(x), T_LONG);
    memcpy(pJ(r), pJ(x), 8 * (size_t)nn(x));
    HD(r)->attr = HD(x)->attr;
    return r;
  }
  if (is_temporal_vec(t)) {
    K r = an(nn(x), T_LONG);
    for (uint32_t i = 0; i < nn(x); i++) pJ(r)[i] = wid32(pI(x)[i]);
    return r;
  }
  if (t == T_LIST) {
    if (!nn(x)) return an(0, T_LONG);
    int k = tjk(x);
    if (!is_temporal_atom(k)) return mR(x);
    K r = an(nn(x), T_LONG);
    for (uint32_t i = 0; i < nn(x); i++) {
      K y = pK(x)[i];
      pJ(r)[i] = k == T_TSTAMPA || k == T_TSPANA ? bxj(y) : wid32(ip(y));
    }
    return r;
  }
  return mR(x);
}
