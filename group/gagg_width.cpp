// gagg_width.cpp: the integer results of the grouped engines' builtins at the narrowest storage
// width that holds them. An aggregate through the general path is assembled from one atom per
// group, which narrows the vector; the engines fill 64-bit vectors, so their builtins narrow the
// same way and a query's answer has the same bytes on every route.
#include "group/gagg.h"
K gaggT(K x);
K gkagC(K x);
#include "arith/cast.h"

// a fresh copy of list x when it is shared, so that its items can be replaced
static K own(K x) {
  if (rcnt(x) == 1) return x;
  uint32_t n = nn(x);
  K r = an(n, T_LIST);
  if (!r) { m0(x); return 0; }
  for (uint32_t i = 0; i < n; i++) pK(r)[i] = mR(pK(x)[i]);
  m0(x);
  return r;
}

static bool wide_int(K v) { return !isimm(v) && tp(v) >= T_SHORT && tp(v) <= T_LONG; }

// r's aggregate item (one vector, or a list of them) narrowed; r consumed
static K narrowed(K r) {
  if (!r || isimm(r) || tp(r) != T_LIST || nn(r) != 3) return r;
  K a = pK(r)[1];
  if (isimm(a)) return r;
  if (wide_int(a)) {
    if (!(r = own(r))) return 0;
    K v = sqzZ(mR(pK(r)[1]));
    if (!v) { m0(r); return 0; }
    m0(pK(r)[1]), pK(r)[1] = v;
  } else if (tp(a) == T_LIST) {
    bool any = false;
    for (uint32_t i = 0; i < nn(a); i++) any |= wide_int(pK(a)[i]);
    if (!any) return r;
    if (!(r = own(r))) return 0;
    K l = own(mR(pK(r)[1]));
    if (!l) { m0(r); return 0; }
    for (uint32_t i = 0; i < nn(l); i++) {
      if (!wide_int(pK(l)[i])) continue;
      K v = sqzZ(mR(pK(l)[i]));
      if (!v) { m0(l), m0(r); return 0; }
      m0(pK(l)[i]), pK(l)[i] = v;
    }
    m0(pK(r)[1]), pK(r)[1] = l;
  }
  return r;
}

K gaggB(K x) { return narrowed(gaggT(x)); }
K gkagB(K x) { return narrowed(gkagC(x)); }
