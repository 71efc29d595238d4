// ixwalk.cpp: the resolved route of indexed assignment: a path of up to 8 integer positions
// and symbol keys through lists, vectors and symbol-keyed dicts is turned into a record of one
// kind and one position per level before anything changes (ixwk); the typed store then walks
// down and replaces the item in place where the blocks are held once (ixst), and hands the
// target back unchanged when the dyad fails. KORVI_RESOLVE starting with "0" turns it off.
#include <stdlib.h>
#include "language/amend.h"
#include "language/amend_util.h"
#include "language/apply.h"
#include "language/verbs.h"
#include "lists/lists.h"
#include "arith/cast.h"
#include "runtime/globals.h"

int ixres = -1;

int ixon() {
  if (ixres < 0) {
    const char* e = getenv("KORVI_RESOLVE");
    ixres = !(e && e[0] == '0');
  }
  return ixres;
}

// path item k as a position (int, long atom or int vector item), -1 when it is none
static int64_t ppos(K i, uint32_t k, int32_t* sym) {
  int t = tp(i);
  *sym = 0;
  if (t == T_IA || t == T_JA) return ixat(i);
  if (t == T_SA) { *sym = 1; return ip(i); }
  if (t >= T_BYTE && t <= T_LONG) return ixe(i, k);
  if (t == T_SYM) { *sym = 1; return pI(i)[k]; }
  if (t != T_LIST) return -1;
  K r = pK(i)[k];
  int tr = tp(r);
  if (tr == T_IA || tr == T_JA) return ixat(r);
  if (tr == T_SA) { *sym = 1; return ip(r); }
  return -1;
}

int ixwk(K x, K i, uint8_t* kinds, int64_t* pos) {
  int t = tp(i);
  uint32_t n = t >= T_IA ? 1 : (t == T_LIST || t == T_SYM || (t >= T_BYTE && t <= T_LONG)) ? nn(i) : 0;
  if (n == 0 || n > 8) return 0;
  K c = x;
  for (uint32_t k = 0; k < n; k++) {
    int32_t sym;
    int64_t p = ppos(i, k, &sym);
    int tc = tp(c);
    bool last = k + 1 == n;
    if (!sym && p >= 0 && (tc == T_LIST || (tc >= T_BOOL && tc <= T_TSPAN))) {
      if ((uint64_t)p >= nn(c) || (!last && tc != T_LIST)) return 0;
      kinds[k] = 0, pos[k] = p;
      if (!last) c = pK(c)[p];
      continue;
    }
    if (!sym && p >= 0 && tc == T_TABLE && k + 2 == n) {
      // a cell: the row, then a column whose store can go straight into it
      int32_t s2;
      int64_t name = ppos(i, k + 1, &s2);
      int col = s2 ? tcc(c, (int32_t)name) : 0;
      if (!col || (uint64_t)p >= _N64(c)) return 0;
      kinds[k] = 6, pos[k] = p, kinds[k + 1] = 6, pos[k + 1] = col - 1;
      return (int)n;
    }
    if (sym && tc == T_DICT && attr(c) == A_NONE && tp(pK(c)[0]) == T_SYM) {
      K keys = pK(c)[0], vals = pK(c)[1];
      int tv = tp(vals);
      if (isimm(vals) || tv > T_TSPAN || tv == T_RANGE) return 0;
      uint32_t m = nn(keys), q = 0;
      if (nn(vals) != m) return 0;
      while (q < m && pI(keys)[q] != (int32_t)p) q++;
      if (q == m && !last) {
        // a new key followed by one last list position into its fill (a null-shaped first value)
        int32_t s2;
        int64_t r = k + 2 == n ? ppos(i, k + 1, &s2) : -1;
        if (r < 0 || s2 || tv != T_LIST || !m) return 0;
        K f0 = pK(vals)[0];
        if (isimm(f0) || tp(f0) > T_TSPAN || tp(f0) == T_RANGE || (uint64_t)r >= nn(f0)) return 0;
        kinds[k] = 7, pos[k] = m, kinds[k + 1] = 0, pos[k + 1] = r;
        return (int)n;
      }
      kinds[k] = 1, pos[k] = q;
      if (!last) {
        if (tv != T_LIST) return 0;
        c = pK(vals)[q];
      }
      continue;
    }
    return 0;
  }
  return (int)n;
}

// the new item at the last level: f[item; y] with nsq 0, or y itself without f
static K newv(K f, K item, K y) {
  if (!f) { m0(item); return mR(y); }
  return y ? apf(f, item, &y, 1) : apf(f, item, 0, 0);
}

// a list or vector x at level d: item pos[d] replaced, through the deeper levels
static K ixsl(K x, K i, const uint8_t* kinds, const int64_t* pos, int d, int e, K f, K y, K* out) {
  x = mut(x);
  uint64_t p = (uint64_t)pos[d];
  if (d + 1 == e) {
    K v = newv(f, ii(x, p), y);
    if (!v) { *out = x; return 0; }
    return set(x, p, v);
  }
  K item = pK(x)[p];
  pK(x)[p] = NIL;  // detached, so that a value held once stays held once
  K back = 0;
  K r = ixst(item, i, kinds, pos, d + 1, e, f, y, &back);
  if (!r) {
    pK(x)[p] = back ? back : NIL;
    *out = x;
    return 0;
  }
  pK(x)[p] = r;
  return x;
}

K ixst(K x, K i, const uint8_t* kinds, const int64_t* pos, int d, int e, K f, K y, K* out) {
  if (kinds[d] == 0) return ixsl(x, i, kinds, pos, d, e, f, y, out);
  if (kinds[d] == 6) {  // a table cell: the column detached and stored at the row
    x = mut(x);
    K cols = pK(x)[1] = mut(pK(x)[1]);
    int64_t c = pos[d + 1];
    K col = pK(cols)[c];
    pK(cols)[c] = NIL;
    K back = 0;
    K r = ixsl(col, i, kinds, pos, d, d + 1, f, y, &back);
    if (r && tp(r) == T_LIST) r = sqz(r);
    if (!r) {
      pK(cols)[c] = back ? back : NIL;
      *out = x;
      return 0;
    }
    pK(cols)[c] = r;
    return x;
  }
  if (kinds[d] == 7) {  // a new key: its fill appended, then stored into at the next level
    x = mut(x);
    K vals = pK(x)[1];
    int32_t sym;
    pK(x)[0] = psh(pK(x)[0], asym((int32_t)ppos(i, (uint32_t)d, &sym)));
    pK(x)[1] = vals = psh(vals, ie(av2(V_COLON), vals));
    if (!pK(x)[0] || !vals) { m0(x); return 0; }
    pK(x)[1] = NIL;
    K back = 0;
    K r = ixsl(vals, i, kinds, pos, d, e, f, y, &back);
    if (r) { pK(x)[1] = r; return x; }
    // undo: the key and its fill removed again
    if (back) {
      uint32_t m = nn(back) - 1;
      m0(pK(back)[m]);
      pK(back)[m] = 0;
      back = aa(m, back);
    }
    pK(x)[1] = back ? back : NIL;
    pK(x)[0] = aa(nn(pK(x)[0]) - 1, pK(x)[0]);
    *out = x;
    return 0;
  }
  // a dict with symbol keys
  x = mut(x);
  K vals = pK(x)[1];
  if ((uint64_t)pos[d] == nn(pK(x)[0])) {  // a new key at the last level
    K v = newv(f, ie(f ? f : av2(V_COLON), vals), y);
    if (!v) { *out = x; return 0; }
    int32_t sym;
    K key = asym((int32_t)ppos(i, (uint32_t)d, &sym));
    pK(x)[0] = psh(pK(x)[0], key);
    pK(x)[1] = psh(vals, v);
    if (!pK(x)[0] || !pK(x)[1]) { m0(x); return 0; }
    return x;
  }
  pK(x)[1] = NIL;
  K back = 0;
  K r = ixsl(vals, i, kinds, pos, d, e, f, y, &back);
  if (!r) {
    pK(x)[1] = back ? back : NIL;
    *out = x;
    return 0;
  }
  pK(x)[1] = r;
  return x;
}

K ixit(K x, const uint8_t* kinds, const int64_t* pos, int e) {
  K c = mR(x);
  for (int k = 0; k < e; k++) {
    K v;
    switch (kinds[k]) {
      case 0: v = ii(c, (uint64_t)pos[k]); break;
      case 1: {
        K vals = pK(c)[1];
        v = (uint64_t)pos[k] < nn(pK(c)[0]) ? ii(vals, (uint64_t)pos[k]) : ie(av2(V_COLON), vals);
        break;
      }
      case 6: {
        K col = pK(pK(c)[1])[pos[k + 1]];
        v = ii(col, (uint64_t)pos[k]);
        k++;
        break;
      }
      default: {  // 7: the null fill of a new key, then the position in it
        K fill = ie(av2(V_COLON), pK(c)[1]);
        v = fill ? ii(fill, (uint64_t)pos[k + 1]) : 0;
        m0(fill);
        k++;
      }
    }
    m0(c);
    if (!v) return 0;
    c = v;
  }
  return c;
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
  int e = ixwk(x, i, kinds, pos);
  if (e <= 0) return 0;
  K item = ixit(x, kinds, pos, e);
  if (!item) return 0;
  *done = 1;
  mR(x);  // kept while f runs with the global readable (and perhaps assigning it)
  K r = y ? apf(f, item, &y, 1) : apf(f, item, 0, 0);
  if (!r) { m0(x); return 0; }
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
