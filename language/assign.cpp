// assign.cpp: indexed and compound assignment from the VM (x[i;j]: y, x[i] +: y and their
// global forms): the check of the path before anything changes, the route to the amends, the
// guard list of global amends in progress, and the rule that a failed assignment leaves the
// variable as it was. Also the protected compound assignment of globals (bmh) and 'noupdate.
#include "language/amend.h"
#include "language/amend_util.h"
#include "language/apply.h"
#include "language/verbs.h"

void ixer(int code) {
  if (code == 1) ei0();
  else if (code == 2) el0();
  else if (code == 3) et0();
}

void noupd(K* cell) {
  if (*cell) m0(*cell);
  *cell = 0;
  err0("noupdate");
}

int bmh(K* slot, K c, K y, int f) {
  mR(c);  // kept alive should the dyad's functions assign the global
  K r = v2[f](c, y);
  m0(c);
  if (!r) return 0;
  m0(*slot);
  *slot = r;
  return 1;
}

// @[x;i0;f;y]
static K a8q4(K x, K i0, int f, K y) {
  K a[4] = {x, i0, av2(f), y};
  return a8(a, 4);
}

// the dyads that may apply function values: # _ @ .
static inline bool fdyad(int f) { return f == V_HASH || f == V_UNDER || f == V_AT || f == V_DOT; }

// 1 when the store cannot fail once the path has passed the check and no user code runs, or
// hands the target back when it does: then the target is changed in place. A deeper path may
// meet a table whose row refuses the value, so it runs on a reference of its own.
static bool inplace(K x, K i0, int f) {
  int t = tp(x);
  bool vec = t == T_LIST || (t >= T_RANGE && t <= T_TSPAN);
  if (f == 0)
    return i0 && !ixsm && (vec || (t == T_DICT && tp(pK(x)[0]) != T_TABLE && tp(pK(x)[1]) != T_TABLE));
  if (fdyad(f) || !vec || !i0) return false;
  int ti = tp(i0);
  return ti == T_IA || ti == T_JA || (ti >= T_RANGE && ti <= T_LONG);
}

static int ixcr(K* slot, K x, K i, K y, int f, int g);
static int ixgn(K* slot, K x, K i, K y, int f, int g);

int ixca(K* slot, K x, K i, K y, int f, int g) {
  if (tp(x) != T_DICT || attr(x) != A_SORTED || x == ixmk) return ixcr(slot, x, i, y, f, g);
  // a step dict: no new keys, and the result stays a step dict, shared or not; nested
  // assignments of the same dict do not take this route again
  if (ixsk(x, i)) return 4;
  K keys = mR(pK(x)[0]);
  K old = ixmk;
  ixmk = x;
  int c = ixcr(slot, x, i, y, f, g);
  ixmk = old;
  if (!c && *slot) *slot = ixsr(*slot, keys);
  m0(keys);
  return c;
}

// a function dyad along a resolved record: the dyad of the item there now and y, run with the
// global readable (a function that assigns it has that value dropped again), then stored
static int ixfn(K* slot, K x, K i, K y, int f, int g, uint8_t* kinds, int64_t* pos, int r) {
  int e = r & 255;
  K item = e && !(r & 0x300) ? ixit(x, i, kinds, pos, e) : 0;
  if (!item) {  // names on the way, or no item yet: the general route with its alias search
    ixrel(kinds, pos, r);
    return ixgn(slot, x, i, y, f, g);
  }
  if (g) mR(x);
  K v;
  {
    NsqZero z;
    v = v2[f](item, mR(y));
  }
  m0(item);
  if (g) {
    if (*slot != x) {  // the function assigned the global: x goes back, what it stored is dropped
      if (!v) { m0(x); ixrel(kinds, pos, r); return 4; }
      if (*slot) m0(*slot);
      *slot = x;
    } else {
      m0(x);
    }
  }
  if (!v) { ixrel(kinds, pos, r); return 4; }
  K out = 0;
  K res = ixst(x, i, kinds, pos, 0, e, kinds[e - 1] == 3 ? av2(V_COLON) : 0, v, &out);
  m0(v);
  *slot = res ? res : out;
  return res ? 0 : 4;
}

static int ixcr(K* slot, K x, K i, K y, int f, int g) {
  bool checked = false;  // a general amend of this global is running: check, never resolve
  if (g)
    for (AmendGuard* e = ixgs; e; e = e->next)
      if (e->slot == slot) {
        if (!e->generic) return 3;  // a typed store of this global is running
        checked = true;
      }
  if (tp(x) == T_DICT) {
    int tv = tp(pK(x)[1]);
    if (tv >= T_IA || tv == T_DICT) return 3;
  }
  if (!ixon() || checked) {
    ixsm = 0;
    if (int c = ixck(x, i, 0, y, f == 0)) return c;
    return ixgn(slot, x, i, y, f, g);
  }
  // the resolved route: a record of positions, then the typed store in place
  uint8_t kinds[8];
  int64_t pos[8];
  int r = ixwk(x, i, y, f == 0, g, kinds, pos);
  if (r < 0) return -r;
  if (fdyad(f)) return ixfn(slot, x, i, y, f, g, kinds, pos, r);
  if (r & 0x200) {  // the rest of the path passes through a name
    if (!(r & 255)) return ixgn(slot, x, i, y, f, g);
    int c = ixch(slot, x, i, y, f, 0);
    if (c >= 0) { ixrel(kinds, pos, r); return c; }
    r = (r & 255) | 0x100;
  }
  if (!(r & 255) && f && tp(x) == T_DICT) {  // one key of a dict under a compound verb
    int k = ixkm(x, i, kinds, pos);
    if (k < 0) return 4;
    r = k;
  }
  if (!(r & 255)) return ixgn(slot, x, i, y, f, g);
  AmendGuard ge = {slot, ixgs, 0, 0};
  bool guard = g && (r & 0x100);
  if (guard) ixgs = &ge;
  K out = 0;
  K res = ixst(x, i, kinds, pos, 0, r & 255, f ? av2(f) : 0, y, &out);
  if (guard) ixgs = ge.next;
  *slot = res ? res : out;
  return res ? 0 : 4;
}

// the general route, once the path has passed the check
static int ixgn(K* slot, K x, K i, K y, int f, int g) {
  K i0 = tp(i) == T_LIST && nn(i) == 1 ? pK(i)[0] : 0;
  if (!inplace(x, i0, f)) {
    if (!g) {  // a local: the slot keeps its value until the amend has succeeded
      mR(x);
      K r = i0 ? a8q4(x, i0, f, y) : d4(x, i, av2(f), y);
      if (!r) return 4;
      m0(*slot);
      *slot = r;
      return 0;
    }
    int c = ixch(slot, x, i, y, f, 0);
    return c >= 0 ? c : ixfh(slot, x, i, y, f, 0);
  }
  AmendGuard ge = {slot, ixgs, 1, 0};
  if (g) ixgs = &ge;
  K out = 0;
  K r = f ? ixal(x, i0, av2(f), y, &out) : i0 ? a8q4(x, i0, 0, y) : d4(x, i, av2(0), y);
  if (g) ixgs = ge.next;
  *slot = r ? r : out;
  return r ? 0 : 4;
}
