// ixstore.cpp: the typed store along a resolved path record (ixst, ixsl): it walks down the
// target detaching each level, so that blocks held once are changed in place, stores at the
// end, and on failure hands the target back whole and as it was. Levels the record leaves to
// the general amend run it on the item reached, keeping a reference to put back when it fails.
#include "language/amend.h"
#include "language/amend_util.h"
#include "language/apply.h"
#include "language/verbs.h"
#include "lists/lists.h"
#include "arith/cast.h"

static inline K verb(K f) { return f ? f : av2(V_COLON); }
static inline bool intix(K k) {
  int t = tp(k);
  return t == T_IA || t == T_JA || (!isimm(k) && t >= T_RANGE && t <= T_LONG);
}

// the new item at the last level: f[item; y] with nsq 0, or y itself without f
static K newv(K f, K item, K y) {
  if (!f) { m0(item); return mR(y); }
  return y ? apf(f, item, &y, 1) : apf(f, item, 0, 0);
}

// the path without its first d items (a new reference)
static K prest(K i, int d) {
  if (d == 0 || tp(i) >= T_IA) return mR(i);
  return slc(i, (uint32_t)d, nn(i));
}

// the general amend of x along the rest r of the path, with nsq 0 (x consumed)
static K gam(K x, K r, K f, K y, int d) {
  NsqZero z;
  if (d > 0 && tp(x) == T_SYM) return y ? d4t(x, r, verb(f), y) : d3t(x, r, verb(f));
  K b[4] = {x, r, verb(f), y};
  return d8(b, y ? 4 : 3);
}

// the same with a reference kept, so that a failure hands x back as it was
static K gkeep(K x, K r, K f, K y, int d, K* out) {
  mR(x);
  K res = gam(x, r, f, y, d);
  if (res) m0(x);
  else *out = x;
  return res;
}

K ixtd(K x, K i, int d, K f, K y, K* out) {
  K r = prest(i, d);
  if (!r) { *out = x; return 0; }
  K res = gkeep(x, r, f, y, d, out);
  m0(r);
  return res;
}

// the projection of the step of . on (gap; the path after level d)
static K pstep(K i, int d, bool withy) {
  K r = prest(i, d + 1);
  if (!r) return 0;
  K pa[2] = {GAP, r};
  return withy ? prj(aext((void*)(K(*)(K, K, K, K))dt4, 4), pa, 2) : prj(aext((void*)(K(*)(K, K, K))dt3, 3), pa, 2);
}

int ixdc(K f, K y) {
  if (!f) return 0;
  int v = dvn(f);
  if (v >= 0 && v != V_BANG && y && tp(y) != T_TABLE && tp(y) != T_DICT) return ixzd(y);
  return 1;
}

// kind 3: the general amend takes the rest of the path from the item at level d
static K gen3(K x, K i, int d, K f, K y, K* out) {
  K r = prest(i, d);
  if (!r) { *out = x; return 0; }
  int tx = tp(x);
  bool vec = !isimm(x) && (tx == T_LIST || (tx >= T_BOOL && tx <= T_TSPAN));
  K k1 = tp(r) == T_LIST && nn(r) == 1 ? pK(r)[0] : 0;
  K res;
  if (vec && k1 && intix(k1)) {  // one level of positions: ixal undoes its stores on failure
    NsqZero z;
    res = f ? ixal(x, k1, f, y, out) : ixal(x, k1, av2(V_COLON), y, out);
  } else {
    res = gkeep(x, r, f, y, d, out);
  }
  m0(r);
  return res;
}

// kind 4 (and 5 on the column dict): a new key before the last level; the rest of the path is
// applied to a null-shaped fill before anything is appended
static K newk(K x, K i, int d, K f, K y, K* out) {
  K P = pstep(i, d, y != 0);
  if (!P) { *out = x; return 0; }
  x = mut(x);
  K vals = pK(x)[1];
  K fill = iex(P, io(vals, 0));
  if (!fill) { m0(P); *out = x; return 0; }
  K fy[2] = {verb(f), y};
  K N = apf(P, mR(fill), fy, y ? 2 : 1);
  m0(P);
  if (!N) { m0(fill); *out = x; return 0; }
  uint64_t m = _N64(vals);
  pK(x)[0] = psh(pK(x)[0], ixpk(i, d));
  pK(x)[1] = NIL;
  vals = psh(vals, fill);
  if (!pK(x)[0] || !vals) { if (!pK(x)[0]) pK(x)[0] = NIL; m0(vals); m0(N); m0(x); return 0; }
  pK(x)[1] = vals = set(vals, m, N);
  if (!vals) { pK(x)[1] = NIL; m0(x); return 0; }
  return x;
}

// a list or vector x at level d: item pos[d] replaced, through the deeper levels
K ixsl(K x, K i, const uint8_t* kinds, const int64_t* pos, int d, int e, K f, K y, K* out) {
  if (tp(x) == T_RANGE && !(x = gZ(x))) return 0;
  x = mut(x);
  uint64_t p = (uint64_t)pos[d];
  if (d + 1 == e) {
    // x[i],:y: an item held once grows in place (a table column keeps its count check below)
    if (f && y && kinds[d] != 2 && tp(x) == T_LIST && dvn(f) == V_COMMA) {
      int r = cat_in_place(pK(x) + p, y);
      if (r > 0) return x;
      if (r < 0) { pK(x)[p] = NIL; *out = x; return 0; }
    }
    K v = f ? newv(f, ii(x, p), y) : mR(y);  // a plain store never reads the old item
    if (!v) { *out = x; return 0; }
    if (kinds[d] == 2 && !isimm(v) && tp(v) <= T_DICT) {  // a column of a table: no dict, one count
      if (tp(v) == T_DICT || (nn(x) >= 2 && _N64(v) != _N64(pK(x)[p == 0 ? 1 : 0]))) {
        m0(v);
        *out = x;
        return el0();
      }
    }
    return set(x, p, v);
  }
  bool lst = tp(x) == T_LIST;
  K item = lst ? pK(x)[p] : ii(x, p);
  if (lst) pK(x)[p] = NIL;  // detached, so that a value held once stays held once
  K back = 0;
  K r = ixst(item, i, kinds, pos, d + 1, e, f, y, &back);
  if (!r) {
    if (lst) pK(x)[p] = back ? back : NIL;
    else m0(back);
    *out = x;
    return 0;
  }
  if (lst) {
    pK(x)[p] = r;
    return x;
  }
  return set(x, p, r);
}

// kinds 7 and 8 failed: the appended key and fill removed again
static K undo7(K x, uint32_t m, int tk, uint8_t ak, int tv, uint8_t av) {
  return ixtr(x, m, tk, ak, tv, av, 0, 0);
}

K ixst(K x, K i, const uint8_t* kinds, const int64_t* pos, int d, int e, K f, K y, K* out) {
  switch (kinds[d]) {
    case 0: return ixsl(x, i, kinds, pos, d, e, f, y, out);
    case 2: return ixtc(x, i, kinds, pos, d, e, f, y, out);
    case 3: return gen3(x, i, d, f, y, out);
    case 4: return newk(x, i, d, f, y, out);
    case 5: {  // a new column before the last level: the general amend, the table kept
      return ixtd(x, i, d, f, y, out);
    }
    case 6: {  // a table cell: the column detached and stored at the row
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
    case 7: case 8: {  // a new key or column: its null fill appended, then stored into
      bool tab = kinds[d] == 8;
      uint32_t R = tab ? _N(x) : 0;
      if (tab && !(x = flp(x))) return 0;
      x = mut(x);
      K keys = pK(x)[0], vals = pK(x)[1];
      uint32_t m = nn(keys);
      int tk = tp(keys), tv = tp(vals);
      uint8_t ak = attr(keys), av = attr(vals);
      K fill = iex(av2(V_COLON), io(vals, 0));
      pK(x)[0] = keys = psh(keys, ixpk(i, d));
      if (!keys || !fill) { if (!keys) pK(x)[0] = NIL; m0(fill); m0(x); return 0; }
      pK(x)[1] = NIL;
      if (!(vals = psh(vals, fill))) { m0(x); return 0; }
      K back = 0;
      uint8_t k2[8];
      memcpy(k2, kinds, (size_t)e);
      k2[d] = 0;
      int64_t p2[8];
      memcpy(p2, pos, sizeof(int64_t) * (size_t)e);
      p2[d] = m;
      K r = ixsl(vals, i, k2, p2, d, e, f, y, &back);
      if (r) {
        pK(x)[1] = r;
        return tab ? tbk(x, R) : x;
      }
      pK(x)[1] = back ? back : NIL;
      if (!back) { m0(x); return 0; }
      x = undo7(x, m, tk, ak, tv, av);
      *out = tab && x ? flp(x) : x;
      return 0;
    }
    case 9: {  // several keys or columns
      K P = (K)pos[d];
      uint32_t nd = tp(i) == T_LIST ? nn(i) : 0;
      K fv = verb(f);
      m0(P);
      if (f && dvn(fv) != V_COLON && tp(x) == T_TABLE && nd == (uint32_t)d + 2 && pK(i)[d + 1] == NIL && ixdc(f, y))
        return ixtd(x, i, d, f, y, out);
      K S = pstep(i, d, y != 0);
      if (!S) { *out = x; return 0; }
      K key = ixpk(i, d);
      mR(x);
      K res;
      {
        NsqZero z;
        K b[5] = {x, key, S, fv, y};
        res = a8(b, y ? 5 : 4);
      }
      m0(key);
      m0(S);
      if (res) m0(x);
      else *out = x;
      return res;
    }
    default: break;
  }
  // 1: a value of a dict with symbol keys (the key count for a new key at the last level)
  x = mut(x);
  K vals = pK(x)[1];
  if ((uint64_t)pos[d] == _N64(pK(x)[0])) {  // a new key at the last level
    K fill = ie(verb(f), vals);
    if (!fill) { *out = x; return 0; }
    K v = newv(f, fill, y);
    if (!v) { *out = x; return 0; }
    uint64_t m = _N64(vals);
    pK(x)[0] = psh(pK(x)[0], ixpk(i, d));
    pK(x)[1] = NIL;
    vals = psh(vals, ie(verb(f), vals));
    if (!pK(x)[0] || !vals) { if (!pK(x)[0]) pK(x)[0] = NIL; m0(vals); m0(v); m0(x); return 0; }
    if (!(vals = set(vals, m, v))) { m0(x); return 0; }
    pK(x)[1] = vals;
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
