// alias.cpp: the search that decides whether an amend of a global can reach the global itself
// through a name inside its value, or apply a function found in the data (the dyads # _ @ .):
// then the assignment runs guarded (extra references, an entry on the guard list that allows
// a nested dot-amend of the same global, the slot re-read afterwards).
#include "language/amend.h"
#include "language/amend_util.h"
#include "language/apply.h"
#include "language/verbs.h"
#include "lists/find.h"
#include "runtime/globals.h"
#include "lists/lists.h"

int ixfd(K v, int depth) {
  if (depth > 64) return 1;
  int t = tp(v);
  if (is_func(t) && v != NIL) return 1;
  if (t == T_DICT || t == T_TABLE) return ixfd(pK(v)[0], depth + 1) || ixfd(pK(v)[1], depth + 1);
  if (t == T_LIST)
    for (uint32_t k = 0; k < nn(v); k++)
      if (ixfd(pK(v)[k], depth + 1)) return 1;
  return 0;
}

// the slot a name reaches (a symbol atom, dotted names split as in source, or a symbol vector
// of the parts), -1 when there is none
static int32_t nslot(K v) {
  if (tp(v) == T_SA) {
    int32_t id = ip(v);
    return gfindk(gkeyn(su(id), sulen(id), 1));
  }
  return gfind(v);
}

// path item k as a value (a new reference)
static K pat(K i, uint64_t k, uint64_t e) {
  int t = tp(i);
  if (t >= T_IA || e == 1) return t == T_LIST ? mR(pK(i)[0]) : t >= T_IA ? mR(i) : ii(i, 0);
  return t == T_LIST ? mR(pK(i)[k]) : ii(i, k);
}

int ixht(K* s, K t, K i, uint64_t k, uint64_t e, int dot, int depth);

int ixhr(K* s, K v, K i, uint64_t k, uint64_t e, int fn, int dot, int named, int depth) {
  int t = tp(v);
  if (k == e) return !fn ? 0 : dot ? ixfd(v, 0) : (is_func(t) && v != NIL);
  if (t == T_SA || (named && t == T_SYM && nn(v) > 1)) {
    int32_t q = nslot(v);
    if (q < 0) return 0;
    if (&gv[q] == s) return 1;
    K g = gval(q);
    if (!g) return 0;
    if (depth > 32) return 1;
    return ixhr(s, g, i, k, e, fn, dot, 1, depth + 1);
  }
  if (k + 1 == e && !fn) return 0;
  if (is_func(t)) return v != NIL;
  if (t >= T_IA || isimm(v)) return 0;
  if (t == T_TABLE) {
    if (!fn && e - k <= 2) return 0;
    K c = pK(v)[1];
    for (uint32_t j = 0; j < nn(c); j++) {
      int tc = tp(pK(c)[j]);
      if (tc == T_LIST || tc == T_SYM) {
        if (fn) return 1;
        int r = ixht(s, v, i, k, e, dot, depth);
        return r < 0 ? 1 : r;
      }
    }
    return 0;
  }
  K box = v;
  if (t == T_DICT) {
    int tk = tp(pK(v)[0]), tv = tp(pK(v)[1]);
    if (isimm(pK(v)[0]) || isimm(pK(v)[1]) || tk > T_TSPAN || tv > T_TSPAN) return 1;
    box = pK(v)[1];
  }
  int tb = tp(box);
  if (!(tb == T_LIST || (tb == T_SYM && (t == T_DICT || named)))) return 0;
  uint64_t m = nn(box);
  K r = pat(i, k, e);
  int tr = tp(r), ans = 0;
  auto follow = [&](uint64_t p) { K w = ii(box, p); int a = ixhr(s, w, i, k + 1, e, fn, dot, 0, depth); m0(w); return a; };
  if (tr == T_IA || tr == T_JA) {
    int64_t p = ixat(r);
    ans = p >= 0 && (uint64_t)p < m ? follow((uint64_t)p) : 0;
  } else if (tr >= T_RANGE && tr <= T_LONG && !isimm(r)) {
    for (uint64_t j = 0; j < nn(r) && !ans; j++) {
      int64_t p = ixe(r, j);
      if (p >= 0 && (uint64_t)p < m) ans = follow((uint64_t)p);
    }
  } else if (t == T_DICT && tp(pK(v)[0]) == T_SYM && (tr == T_SA || tr == T_SYM)) {
    K P = fnd(pK(v)[0], mR(r));
    if (!P) { err_clear(); ans = 1; }
    else if (tp(P) >= T_IA) {
      int64_t p = ixat(P);
      ans = p >= 0 && (uint64_t)p < m ? follow((uint64_t)p) : 0;
    } else {
      for (uint64_t j = 0; j < nn(P) && !ans; j++) {
        int64_t p = ixe(P, j);
        if (p >= 0 && (uint64_t)p < m) ans = follow((uint64_t)p);
      }
    }
    m0(P);
  } else {
    for (uint64_t j = 0; j < m && !ans; j++) ans = follow(j);
  }
  m0(r);
  return ans;
}

int ixht(K* s, K t, K i, uint64_t k, uint64_t e, int dot, int depth) {
  if (tp(i) != T_LIST || nn(i) <= k + 1) return -1;
  K rows = pK(i)[k], names = pK(i)[k + 1];
  int tr = tp(rows), tn = tp(names);
  if (!(tn == T_SA || tn == T_SYM)) return -1;
  if (!(rows == NIL || tr == T_IA || tr == T_JA || (!isimm(rows) && tr >= T_RANGE && tr <= T_LONG))) return -1;
  K P = fnd(pK(t)[0], mR(names));
  if (!P) { err_clear(); return 1; }
  K cols = pK(t)[1];
  uint64_t np = tp(P) >= T_IA ? 1 : nn(P);
  int ans = 0;
  for (uint64_t j = 0; j < np && !ans; j++) {
    int64_t c = tp(P) >= T_IA ? ixat(P) : ixe(P, j);
    if (c < 0 || (uint64_t)c >= nn(cols)) continue;
    K col = pK(cols)[c];
    if (tp(col) != T_SYM && tp(col) != T_LIST) continue;
    uint64_t R = nn(col);
    auto row = [&](int64_t p) {
      if (p < 0 || (uint64_t)p >= R) return 0;
      K w = ii(col, (uint64_t)p);
      int a = ixhr(s, w, i, k + 2, e, 0, dot, 0, depth);
      m0(w);
      return a;
    };
    if (rows == NIL) for (uint64_t p = 0; p < R && !ans; p++) ans = row((int64_t)p);
    else if (tr == T_IA || tr == T_JA) ans = row(ixat(rows));
    else for (uint64_t q = 0; q < nn(rows) && !ans; q++) ans = row(ixe(rows, q));
  }
  m0(P);
  return ans;
}

// the general amend of a global under a guard entry that allows a nested dot-amend of it
// (reentry 1) or not; x keeps a reference of its own so that a failure can put it back
int ixfh(K* slot, K x, K i, K y, int f, uint8_t reentry) {
  mR(x), mR(x);  // one for the amend to consume (a value held once is copied), one to keep
  AmendGuard ge = {slot, ixgs, 1, reentry};
  ixgs = &ge;
  K i0 = tp(i) == T_LIST && nn(i) == 1 ? pK(i)[0] : 0;
  K r;
  if (i0) {
    K a[4] = {x, i0, av2(f), y};
    r = a8(a, 4);
  } else {
    r = d4(x, i, av2(f), y);
  }
  ixgs = ge.next;
  if (r) {
    m0(*slot);  // the old value, or what the amend's functions assigned meanwhile
    *slot = r;
    m0(x);
    return 0;
  }
  if (*slot == NIL || !*slot) *slot = x;  // a nested route emptied the slot
  else m0(x);
  return 4;
}

int ixch(K* slot, K x, K i, K y, int f, int a) {
  bool fn = f == V_HASH || f == V_UNDER || f == V_AT || f == V_DOT;
  bool one = i == NIL || tp(i) >= T_IA || ((tp(i) == T_LIST || (tp(i) >= T_BOOL && tp(i) <= T_TSPAN)) && nn(i) == 1);
  if (tp(x) != T_SA && !fn && one) return -1;
  uint64_t e = i == NIL ? 0 : tp(i) >= T_IA ? 1 : _N64(i);
  if (!ixhr(slot, x, i, 0, e, fn, f == V_DOT, 1, 0)) return -1;
  return ixfh(slot, x, i, y, f, fn || !a ? 1 : 0);
}
