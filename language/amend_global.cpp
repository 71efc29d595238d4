// amend_global.cpp: the amend of a global named by a symbol (.[`v;i;f;y], @[`v;i;f;y] and the
// compact API's KA): the refusals, the route by target and path, and the rule that a failed
// amend leaves the global as it was. A primitive verb amends a value held once in place; any
// other f runs with the global still readable and the amend works on a copy.
#include "language/amend.h"
#include "language/amend_util.h"
#include "language/apply.h"
#include "language/verbs.h"
#include "lists/lists.h"
#include "runtime/globals.h"
#include "lists/find.h"

AmendGuard* ixgs;

// 1 when @[V;k;f;y] cannot fail on its index or count checks once it has started: V a vector
// or list, k an integer atom or vector inside V, y absent, an atom or as long as k
static bool aok(K V, K k, K y) {
  int tv = tp(V), tk = tp(k);
  if (!(tv == T_LIST || (tv >= T_RANGE && tv <= T_TSPAN))) return false;
  uint64_t n = _N64(V), m;
  if (tk == T_IA || tk == T_JA) {
    if ((uint64_t)ixat(k) >= n) return false;
    m = 1;
  } else if (tk >= T_BYTE && tk <= T_LONG) {
    m = nn(k);
    int w = tk - T_BYTE;
    for (uint64_t j = 0; j < m; j++)
      if ((uint64_t)rdw(pG(k), w, j) >= n) return false;
  } else {
    return false;
  }
  return !y || tp(y) >= T_IA || (tp(y) <= T_TSPAN && _N64(y) == m && tk != T_IA && tk != T_JA);
}

K agn(K name, K* a, int n) {
  if (rc_sync) { m0(name); return err0("noupdate"); }
  // a dotted symbol atom names the global of its parts, as the same name in source does
  int32_t s;
  if (tp(name) == T_SA) {
    int32_t id = ip(name);
    s = gik(gkeyn(su(id), sulen(id), 1));
  } else {
    s = gi(name);
  }
  m0(name);
  if (gfull || s < 0) { gfull = 0; return ez0(); }
  if (!gassign_ok(s)) return 0;
  K* slot = &gv[s];
  bool reent = false;  // a guarded amend of this global allows this nested one: no resolution
  for (AmendGuard* g = ixgs; g; g = g->next)
    if (g->slot == slot) {
      if (g->reentry != 1) return et0();
      reent = true;
    }
  if (n >= 5) return en0();
  K i = a[1], f = a[2], y = n == 4 ? a[3] : 0;
  K V = gval(s);
  if (!V) V = NIL;
  bool plain = n == 4 && dvn(f) == V_COLON;
  // the path is checked against the current value before anything changes
  ixsm = 0;
  if (int c = ixck(V, i, 0, y ? y : NIL, plain)) {
    ixer(c);
    return 0;
  }
  bool named = ixsm;  // the path goes on below a name: only the general amend follows it
  // .[`v;();,;y] joins the whole value: in place when the global holds it alone, as v,:y does
  if (n == 4 && !reent && isprim(f) && ((uint32_t)f & 31) == V_COMMA && tp(i) == T_LIST && !nn(i)) {
    int c = cat_in_place(slot, y);
    if (c > 0) return mR(*slot);
    if (c < 0) return 0;
  }
  // a primitive that applies no function values, along a path resolved into positions: the
  // typed store changes a value held once in place and hands it back when the verb fails
  int vn = isprim(f) ? (int)((uint32_t)f & 31) : -1;
  uint8_t kinds[8];
  int64_t pos[8];
  int e = 0;
  if (ixon() && !named && !reent && vn >= 0 && vn != V_HASH && vn != V_UNDER && vn != V_AT && vn != V_DOT) {
    e = ixwk(V, i, y ? y : NIL, plain, 0, kinds, pos);
    if (e < 0) { ixer(-e); return 0; }
    if (e == 0 && tp(V) == T_DICT && !plain && (e = ixkn(V, i, kinds, pos)) < 0) return 0;
  }
  // a step dict takes no new keys and stays a step dict
  K skeys = 0;
  if (tp(V) == T_DICT && attr(V) == A_SORTED) {
    if ((e = ixs8(V, a, n, 0, kinds, pos, e)) < 0) return 0;
    skeys = mR(pK(V)[0]);
  }
  if (e > 0) {
    __atomic_store_n(slot, NIL, __ATOMIC_RELEASE);
    K out = 0;
    K r = ixst(V, i, kinds, pos, 0, e, plain ? 0 : f, y, &out);
    if (!r) {
      K c = gval(s);
      if (out && (c == NIL || !c)) __atomic_store_n(slot, out, __ATOMIC_RELEASE);
      else m0(out);
      m0(skeys);
      return 0;
    }
    if (skeys) r = ixsr(r, skeys), m0(skeys);
    gset(s, mR(r));
    return r;
  }
  // any other f along a resolved path: applied to the current item, then stored in place
  if (!skeys && vn < 0 && !named) {
    int done;
    K r = d8q(s, a, n, &done);
    if (done) return r;
  }
  // the one index item of a one-item path
  K k = 0;
  if (tp(i) == T_LIST && nn(i) == 1) k = mR(pK(i)[0]);
  else if (tp(i) >= T_BOOL && tp(i) <= T_TSPAN && nn(i) == 1) k = ii(i, 0);
  bool keyed = tp(V) == T_DICT && tp(pK(V)[0]) == T_TABLE;
  bool inplace = !keyed && k && isprim(f) && aok(V, k, y);
  if (inplace) __atomic_store_n(slot, NIL, __ATOMIC_RELEASE);
  else mR(V);  // the slot keeps its value; the amend works on its own reference
  K out = 0, r;
  if (keyed) {
    if (n == 4 && k) { K b[4] = {V, k, f, y}; r = a8(b, 4); }
    else { K b[4] = {V, i, f, y}; r = d8_(b, n); }
  } else if (k) {
    int v = dvn(f);
    if (n == 3) r = ixal(V, k, f, 0, &out);
    else if (v == V_COLON || (v >= 0 && afast(tp(V) == T_DICT ? pK(V)[1] : V, f, y))) {
      K b[4] = {V, k, f, y};
      r = a8(b, 4);
    } else {
      r = ixal(V, k, f, y, &out);
    }
  } else {
    K b[4] = {V, i, f, y};
    r = d8_(b, n);
  }
  m0(k);
  if (!r) {
    if (out) {
      if (inplace) {
        K c = gval(s);
        if (c == NIL || !c) __atomic_store_n(slot, out, __ATOMIC_RELEASE);
        else m0(out);
      } else {
        m0(out);
      }
    }
    return 0;
  }
  if (skeys) r = ixsr(r, skeys);
  m0(skeys);
  gset(s, mR(r));
  return r;
}
