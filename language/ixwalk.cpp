// ixwalk.cpp: resolution of an index path into a record of one kind and one position per level
// before an indexed assignment changes anything (ixwk), the single-key resolution of dicts
// (ixkm, ixkn), and the walks that read the item at the end of a record (ixit, ixrr) or ask
// whether its last key is new (ixna). The typed store that follows the record is ixstore.cpp.
// KORVI_RESOLVE starting with "0" turns the resolved route off.
#include <stdlib.h>
#include "language/amend.h"
#include "language/amend_util.h"
#include "language/apply.h"
#include "language/verbs.h"
#include "lists/lists.h"
#include "lists/find.h"
#include "arith/cast.h"
#include "arith/kern_reduce.h"
#include "runtime/globals.h"

int ixres = -1;

int ixon() {
  if (ixres < 0) {
    const char* e = getenv("KORVI_RESOLVE");
    ixres = !(e && e[0] == '0');
  }
  return ixres;
}

static inline bool lsl(K v) { return v && !isimm(v) && tp(v) <= T_DICT; }  // list-like

int64_t ixpp(K i, uint32_t k, int32_t* sym) {
  int t = tp(i);
  *sym = 0;
  if (t == T_IA || t == T_JA) return ixat(i);
  if (t == T_SA) { *sym = 1; return ip(i); }
  if (t >= T_BOOL && t <= T_LONG) return ixe(i, k);
  if (t == T_SYM) { *sym = 1; return pI(i)[k]; }
  if (t != T_LIST) return -1;
  K r = pK(i)[k];
  int tr = tp(r);
  if (tr == T_IA || tr == T_JA) return ixat(r);
  if (tr == T_SA) { *sym = 1; return ip(r); }
  return -1;
}

K ixpk(K i, int d) {
  int t = tp(i);
  if (t >= T_IA) return mR(i);
  if (t == T_LIST) return mR(pK(i)[d]);
  return ii(i, (uint64_t)d);
}

// position of the symbol id s among the symbol keys, the key count when absent
static uint32_t spos(K keys, int32_t s) {
  uint32_t m = nn(keys), q = 0;
  const int32_t* p = pI(keys);
  while (q < m && p[q] != s) q++;
  return q;
}

// the least and largest items of an int-like vector (a range by its ends)
static void vlohi(K v, int64_t* lo, int64_t* hi) {
  uint32_t m = nn(v);
  int t = tp(v);
  if (t == T_RANGE) { *lo = pJ(v)[0], *hi = pJ(v)[1] - 1; return; }
  int w = Tw[t] - 3;
  *lo = minfZ_arr[w](pG(v), m), *hi = maxfZ_arr[w](pG(v), m);
}

int ixwk(K x, K i, K y, int plain, int g, uint8_t* kinds, int64_t* pos) {
  ixsm = 0;
  if (!x) return 0;
  int tx = tp(x);
  if (tx == T_DICT) {
    int tv = tp(pK(x)[1]);
    if (tv >= T_IA || tv == T_DICT) return -3;
  }
  int ti = tp(i);
  bool gl = ti == T_LIST, iv = ti >= T_RANGE && ti <= T_LONG && !isimm(i);
  uint32_t n = ti >= T_IA ? 1 : (gl || iv || ti == T_SYM) ? nn(i) : 0;
  const int G8 = g ? 0x100 : 0;
  auto chk = [&]() { return -ixck(x, i, 0, y ? y : NIL, plain); };
  if (i == NIL || n == 0 || n > 8 || (ti >= T_IA && is_func(ti))) return chk();
  if (ti < T_IA && !gl && !iv && ti != T_SYM) return chk();
  // the walk stops at level k on container c: the whole path is checked as the general route
  // checks it, and the general amend applies the rest of the path to the item reached at k
  auto stop = [&](uint32_t k, K c) -> int {
    if (k == 0) return chk();
    if (int code = ixck(x, i, 0, y ? y : NIL, plain)) return -code;
    if (g && tp(c) == T_SA) {
      kinds[k] = 3, pos[k] = -1;
      return (int)(k + 1) | 0x200;
    }
    if (g && ixsm) return 0x200;
    if (kinds[k - 1] == 2) k--;  // into a column: the general amend takes the table, as it may refuse
    if (k == 0) return 0;
    kinds[k] = 3, pos[k] = -1;
    return (int)(k + 1) | (k + 1 < n ? G8 : 0);
  };
  // a new key or column recorded at level k, before the last: the rest is checked whole; one
  // last list position into the fill makes it kind 7 (dict) or 8 (table)
  auto newkey = [&](uint32_t k, K c) -> int {
    if (int code = ixck(x, i, 0, y ? y : NIL, plain)) return -code;
    if (g && ixsm) return 0x200;
    K vals = pK(c)[1];
    if (k + 2 == n && tp(vals) == T_LIST && nn(vals)) {
      int32_t s2;
      int64_t r = ixpp(i, k + 1, &s2);
      K f0 = pK(vals)[0];
      int t0 = tp(f0);
      if (!s2 && r >= 0 && !isimm(f0) && t0 >= T_LIST && t0 <= T_TSPAN && t0 != T_RANGE &&
          (uint64_t)r < nn(f0)) {
        kinds[k] += 3, kinds[k + 1] = 0, pos[k + 1] = r;
        return (int)n;
      }
    }
    return (int)(k + 1) | G8;
  };
  K c = x;
  for (uint32_t k = 0; k < n; k++) {
    bool last = k + 1 == n;
    int32_t sym;
    int64_t p = ixpp(i, k, &sym);
    int tc = tp(c);
    if (isimm(c) || tc >= T_IA) return stop(k, c);
    if (tc <= T_TSPAN) {  // a list or vector
      if (gl && last) {   // several positions at the last level: checked by their least and largest
        K v = pK(i)[k];
        int tv = tp(v);
        if (!isimm(v) && (tv == T_RANGE || (tv >= T_BYTE && tv <= T_LONG))) {
          uint32_t m = tv == T_RANGE ? (uint32_t)_N64(v) : nn(v);
          if (lsl(y) && _N64(y) != m) return -2;
          if (m) {
            int64_t lo, hi;
            vlohi(v, &lo, &hi);
            if (lo < 0 || (uint64_t)hi >= _N64(c)) return -1;
          }
          if (k == 0) return 0;
          kinds[k] = 3, pos[k] = -1;
          return (int)n;
        }
      }
      if (sym || p < 0 || (uint64_t)p >= _N64(c)) return stop(k, c);
      if (k > 0 && !last && tc == T_SYM) return -3;
      kinds[k] = 0, pos[k] = p;
      if (last) break;
      if (tc != T_LIST) return stop(k, c);  // an atom follows: the general amend says what
      c = pK(c)[p];
      continue;
    }
    if (tc != T_DICT && tc != T_TABLE) return stop(k, c);
    bool tab = tc == T_TABLE;
    K keys = pK(c)[0], vals = pK(c)[1];
    if (tp(keys) != T_SYM || isimm(vals)) return stop(k, c);
    if (tab ? !nn(vals) : (attr(c) && k) || tp(vals) > T_TSPAN || tp(vals) == T_RANGE || _N64(vals) != nn(keys))
      return stop(k, c);
    K item = gl ? pK(i)[k] : 0;
    if (sym && (!item || tp(item) == T_SA)) {  // one key or column
      uint32_t q = spos(keys, (int32_t)p), m = nn(keys);
      if (q == m && !last) {
        kinds[k] = tab ? 5 : 4, pos[k] = m;
        return newkey(k, c);
      }
      if (last && plain && tab) {
        uint64_t R = _N64(c);
        if ((lsl(y) && _N64(y) != R && !(nn(vals) == 1 && q == 0)) || tp(y) == T_DICT) return stop(k, c);
      }
      kinds[k] = tab ? 2 : 1, pos[k] = q;
      if (last) break;
      if (tp(vals) != T_LIST) return stop(k, c);
      c = pK(vals)[q];
      continue;
    }
    if (item && tp(item) == T_SYM && !last) {  // several keys or columns
      K P = fnd(keys, mR(item));
      if (!P) return -4;
      if (tp(P) != T_LONG && !(P = ct(T_LONG, P))) return -4;
      if (int code = ixck(x, i, 0, y ? y : NIL, plain)) { m0(P); return -code; }
      if (g && ixsm) { m0(P); return 0x200; }
      kinds[k] = 9, pos[k] = (int64_t)P;
      return (int)(k + 1) | G8;
    }
    if (!tab || sym || p < 0) return stop(k, c);
    // a row of a table
    if ((uint64_t)p >= _N64(c)) return stop(k, c);
    if (last) {
      kinds[k] = 3, pos[k] = p;
      break;
    }
    if (gl && k + 2 == n && tp(pK(i)[k + 1]) == T_SA) {
      int col = tcc(c, ip(pK(i)[k + 1]));
      if (!col || tp(pK(vals)[col - 1]) == T_TABLE) return stop(k, c);
      kinds[k] = 6, pos[k] = p, kinds[k + 1] = 6, pos[k + 1] = col - 1;
      return (int)(k + 1);
    }
    return stop(k, c);
  }
  return (int)n;
}

void ixrel(const uint8_t* kinds, const int64_t* pos, int e) {
  for (int k = 0; k < (e & 255); k++)
    if (kinds[k] == 9) m0((K)pos[k]);
}

int ixkm(K x, K i, uint8_t* kinds, int64_t* pos) {
  if (tp(x) != T_DICT) return 0;
  K keys = pK(x)[0], vals = pK(x)[1];
  int tk = tp(keys), tv = tp(vals);
  if (isimm(keys) || isimm(vals) || tk == T_TABLE || tk > T_TSPAN || tv > T_TSPAN || tv == T_RANGE) return 0;
  if (_N64(vals) != _N64(keys)) return 0;
  int ti = tp(i);
  K k;  // the key: an atom path, the item of a one-item path
  if (ti >= T_IA) k = mR(i);
  else if (ti == T_LIST && nn(i) == 1) k = mR(pK(i)[0]);
  else if (ti <= T_TSPAN && _N64(i) == 1) k = ii(i, 0);
  else return 0;
  int tq = tp(k);
  // one key: an atom of the keys, or one item of a general-list key column
  if (k == NIL || is_func(tq) || (tq < T_IA && tk != T_LIST)) { m0(k); return 0; }
  K P = fnd(keys, k);
  if (!P) return -4;
  if (tp(P) < T_IA) { m0(P); return 0; }
  int64_t p = ixat(P);
  m0(P);
  uint64_t m = _N64(keys);
  kinds[0] = 1, pos[0] = p >= 0 && (uint64_t)p < m ? p : (int64_t)m;
  return 1;
}

int ixkn(K x, K i, uint8_t* kinds, int64_t* pos) {
  if (tp(x) == T_DICT && tp(pK(x)[0]) == T_SYM) {
    K k = tp(i) == T_LIST && nn(i) == 1 ? pK(i)[0] : i;
    if ((lsl(k) || k == NIL) && !(tp(i) < T_IA && tp(i) != T_LIST && nn(i) == 1)) return 0;
  }
  return ixkm(x, i, kinds, pos);
}

// ---- walks along a record ----------------------------------------------------------------------
K ixrr(K t, K i, uint32_t k, uint32_t cnt) {
  K r = pK(i)[k];
  if (tp(r) != T_IA && tp(r) != T_JA) return 0;
  int64_t p = ixat(r);
  if (!nn(pK(t)[1]) || p < 0 || (uint64_t)p >= _N64(t)) return 0;
  K c = ii(t, (uint64_t)p);
  for (uint32_t j = k + 1; j < cnt && c; j++) {
    K q = pK(i)[j];
    int tq = tp(q), tc = tp(c);
    K v = 0;
    if (tq == T_SA && (tc == T_DICT || tc == T_TABLE) && tp(pK(c)[0]) == T_SYM) {
      uint32_t at = spos(pK(c)[0], ip(q));
      K vals = pK(c)[1];
      if (at < nn(pK(c)[0]) && (tc == T_TABLE || tp(vals) <= T_TABLE)) v = ii(vals, at);
    } else if ((tq == T_IA || tq == T_JA) && tc == T_TABLE) {
      int64_t p2 = ixat(q);
      if (p2 >= 0 && (uint64_t)p2 < _N64(c)) v = ii(c, (uint64_t)p2);
    } else if ((tq == T_IA || tq == T_JA) && !isimm(c) && tc <= T_TSPAN) {
      int64_t p2 = ixat(q);
      if (p2 >= 0 && (uint64_t)p2 < _N64(c)) v = ii(c, (uint64_t)p2);
    }
    m0(c);
    c = v;
  }
  return c;
}

K ixit(K x, K i, uint8_t* kinds, const int64_t* pos, int e) {
  uint32_t n = tp(i) == T_LIST ? nn(i) : 0, len = tp(i) >= T_IA ? 1 : _N(i);
  if (e == 0) {  // a row path of a table
    if (tp(x) != T_TABLE || n < 2) return 0;
    K r = ixrr(x, i, 0, n);
    if (r) kinds[0] = 3;
    return r;
  }
  K c = mR(x);
  for (int k = 0; k < e; k++) {
    K v = 0;
    bool lastk = k + 1 == e;
    switch (kinds[k]) {
      case 0: v = ii(c, (uint64_t)pos[k]); break;
      case 1: case 2: {
        K vals = pK(c)[1];
        if ((uint64_t)pos[k] < _N64(pK(c)[0])) v = ii(vals, (uint64_t)pos[k]);
        else if (lastk) v = ie(av2(V_COLON), vals);
        break;
      }
      case 6: v = ii(pK(pK(c)[1])[pos[k + 1]], (uint64_t)pos[k]); break;
      case 3:  // a row of a table: at the last path item, or followed by ixrr
        if (tp(c) != T_TABLE || pos[k] < 0) break;
        if ((uint32_t)k + 1 == len) {
          int32_t sym;
          int64_t q = ixpp(i, (uint32_t)k, &sym);
          if (!sym && q >= 0) v = ii(c, (uint64_t)pos[k]);
        } else if (lastk && n > (uint32_t)k + 1) {
          v = ixrr(c, i, (uint32_t)k, n);
        }
        break;
      case 7: {  // the null fill of a new key, then the position in it
        K fill = ie(av2(V_COLON), pK(c)[1]);
        v = fill ? ii(fill, (uint64_t)pos[k + 1]) : 0;
        m0(fill);
        k++;
        break;
      }
      default: break;  // 4, 5, 8, 9: nothing there yet, or several items
    }
    m0(c);
    if (!v) return 0;
    c = v;
  }
  return c;
}

int ixna(K x, K i, const uint8_t* kinds, const int64_t* pos, int n) {
  (void)i;
  K c = x;
  for (int k = 0; k + 1 < n; k++) {
    if (kinds[k] == 0) c = tp(c) == T_LIST ? pK(c)[pos[k]] : 0;
    else if (kinds[k] == 1 || kinds[k] == 2) c = tp(pK(c)[1]) == T_LIST ? pK(pK(c)[1])[pos[k]] : 0;
    else return 0;
    if (!c || isimm(c)) return 0;
  }
  int t = tp(c), kl = kinds[n - 1];
  if ((kl != 1 && kl != 2) || (t != T_DICT && t != T_TABLE)) return 0;
  return (uint64_t)pos[n - 1] >= _N64(pK(c)[0]);
}

K d8q(int32_t s, K* args, int n, int* done) {
  *done = 0;
  K* slot = &gv[s];
  K x = gval(s), i = args[1], f = args[2], y = n == 4 ? args[3] : 0;
  uint8_t kinds[8];
  int64_t pos[8];
  if (!x || !ixon()) return 0;
  for (AmendGuard* g = ixgs; g; g = g->next)
    if (g->slot == slot) return 0;
  int e = ixwk(x, i, y ? y : NIL, 0, 0, kinds, pos);
  if (e < 0) { err_clear(); return 0; }
  if (e & 0x300) { ixrel(kinds, pos, e); return 0; }
  if (e && ixna(x, i, kinds, pos, e)) { ixrel(kinds, pos, e); return 0; }
  K item = ixit(x, i, kinds, pos, e);
  if (!item) { ixrel(kinds, pos, e); return 0; }
  if (!e) e = 1;  // a row path of a table: kind 3 at level 0
  *done = 1;
  mR(x);  // kept while f runs with the global readable (and perhaps assigning it)
  K r = y ? apf(f, item, &y, 1) : apf(f, item, 0, 0);
  if (!r) { ixrel(kinds, pos, e); m0(x); return 0; }
  // x leaves the slot for the store; a value f assigned to the global is dropped
  K c = gval(s);
  __atomic_store_n(slot, NIL, __ATOMIC_RELEASE);
  m0(c);
  K out = 0;
  K res = ixst(x, i, kinds, pos, 0, e, 0, r, &out);
  m0(r);
  if (!res) {
    if (out) __atomic_store_n(slot, out, __ATOMIC_RELEASE);
    return 0;
  }
  gset(s, mR(res));
  return res;
}
