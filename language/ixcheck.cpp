// ixcheck.cpp: the check of an index path against a target and the value to be stored, made
// before an indexed assignment changes anything. It answers a code: 0 conforms, 1 'index,
// 2 'length, 3 'type, 4 an error a lookup inside the check has already raised.
#include "language/amend.h"
#include "language/amend_util.h"
#include "language/apply.h"
#include "lists/lists.h"
#include "lists/find.h"
#include "arith/cast.h"

// The check walks path, target and value together and alters none of them. ixck picks the rule by
// the target's type: trule for tables, drule for dicts, ixcq for lists and vectors. These return
// to ixck through below or ixkv one level deeper, handing down the matching item of y, and the
// first nonzero code ends the walk. ixsm is a side result per thread: ixck sets it when the path
// goes on into a symbol atom, which still answers 0. Nothing here clears it, so a caller must zero
// it before the check, as ixwk does.
__thread uint8_t ixsm;

static inline bool lsl(K v) { return !isimm(v) && v && tp(v) <= T_DICT; }  // list-like
static inline uint64_t cnt(K v) { return _N64(v); }
// An atom path is a single level; otherwise each item of the path is one level.
static inline uint64_t plen(K i) { return tp(i) >= T_IA ? 1 : _N64(i); }
static inline bool intlike(int t) { return t >= T_RANGE && t <= T_LONG; }
// the value that goes with selected item k: item k of a general-list y, else ::
static inline K yat(K y, uint64_t k) { return tp(y) == T_LIST ? pK(y)[k] : NIL; }

// The default case reads 64-bit items, so v must be int-like: a narrower type without its own case
// would be read past its end.
int64_t ixe(K v, uint64_t i) {
  switch (tp(v)) {
    case T_RANGE: return pJ(v)[0] + (int64_t)i;
    case T_BOOL: return (pG(v)[i >> 3] >> (i & 7)) & 1;
    case T_BYTE: return pB(v)[i];
    case T_SHORT: return pH(v)[i];
    case T_INT: return pI(v)[i];
    default: return pJ(v)[i];
  }
}

int ixzd(K y) {
  if (tp(y) != T_LIST) return 0;
  for (uint32_t k = 0; k < nn(y); k++)
    if (tp(pK(y)[k]) == T_DICT) return 1;
  return 0;
}

// path item d (a new reference)
static K pitem(K i, uint64_t d) { return tp(i) >= T_IA ? mR(i) : tp(i) == T_LIST ? mR(pK(i)[d]) : ii(i, d); }

// Tells trule whether the column item k after a row selection needs a cell check: either the path
// goes on past k, or w is list-like and item k is :: or a simple vector, so that counts must be
// compared.
int ixnd(K i, uint64_t k, K w) {
  if (k + 1 < plen(i)) return 1;
  if (!lsl(w) || k >= plen(i)) return 0;
  K r = pitem(i, k);
  int t = tp(r);
  int a = r == NIL || (!isimm(r) && t >= T_BOOL && t <= T_TSPAN);
  m0(r);
  return a;
}

int ixkc(K k, K x) {
  // Only a failure of the find matters here. The position is dropped, so an absent key is not
  // reported.
  K p = fnd(k, mR(x));
  if (!p) return 4;
  m0(p);
  return 0;
}

// whether a find of an index of type t in keys of type kt is made at the last level
static bool keytest(int kt, int t) {
  if (kt == T_CHAR) return t != T_FLOAT && t != T_CA;
  if (kt == T_BOOL || kt == T_BYTE) return t == T_LIST || t == T_FLOAT || t == T_TABLE || t == T_DICT || t == T_CA;
  if ((kt >= T_SHORT && kt <= T_FLOAT) || kt == T_SYM) return t == T_CHAR || t == T_CA;
  return t == T_BYTE || t == T_FLOAT || t == T_CA;
}

// positions of the column names at path item k of table x, or 0
static K ixkf(K x, K i, uint64_t k) {
  if (tp(i) != T_LIST || nn(i) <= k) return 0;
  K r = pK(i)[k];
  if (tp(r) != T_SA && tp(r) != T_SYM) return 0;
  K p = fnd(pK(x)[0], mR(r));
  // The caller takes 0 as no column names at this level, so the error raised by the find must not
  // stay pending.
  if (!p) err_clear();
  return p;
}

int ixcq(K x, K r, K i, uint64_t d, K y, int plain);
int ixkr(K t, int64_t p, K G, K i, uint64_t d, K y, int plain);

// check below item p of x (borrowed), at level d
static int below(K x, uint64_t p, K i, uint64_t d, K y, int plain) {
  // ii gives a new reference, even for a row built as a dict, so it is released after the check.
  K v = ii(x, p);
  int c = ixck(v, i, d, y, plain);
  m0(v);
  return c;
}

int ixkv(K x, int64_t p, K i, uint64_t d, K y, int plain, K G) {
  K V = pK(x)[1];
  uint64_t n = cnt(V);
  bool valid = p >= 0 && (uint64_t)p < n;
  if (tp(V) != T_TABLE || !n) {
    // An absent key has no value yet, so the first value stands in for its shape: position 3 among
    // 3 values checks value 0. With no values at all, io supplies a null item.
    K v = valid || n ? ii(V, valid ? (uint64_t)p : 0) : io(V, 0);
    if (!v) return 4;
    int c = ixck(v, i, d + 1, y, plain);
    m0(v);
    return c;
  }
  // Either branch yields a reference owned here, so the release below is right for a borrowed G
  // too.
  K g = G ? mR(G) : ixkf(V, i, d + 1);
  int c = ixkr(V, valid ? p : 0, g, i, d + 1, y, plain);
  m0(g);
  return c;
}

// Checks row p of table t against the column item at level d. G holds column positions already
// looked up, or 0.
int ixkr(K t, int64_t p, K G, K i, uint64_t d, K y, int plain) {
  uint64_t n = plen(i);
  bool more = d + 1 < n;
  K cols = pK(t)[1];
  uint32_t nc = nn(cols);
  // A path that ends at the row is treated like ::, so y must match the whole row.
  K r = d < n ? pitem(i, d) : NIL;
  bool all = r == NIL;
  m0(r);
  auto cell = [&](int64_t c, K yk) {
    // A column position out of range, as for an unknown name, is checked against column 0.
    K col = pK(cols)[c >= 0 && (uint64_t)c < nc ? c : 0];
    return below(col, (uint64_t)p, i, d + 1, yk, plain);
  };
  if (!all) {
    if (G && tp(G) >= T_IA) return !more || !nc ? 0 : cell(ixat(G), y);
    if (G) {
      uint64_t m = cnt(G);
      if (lsl(y) && cnt(y) != m) return 2;
      if (more && nc)
        for (uint64_t k = 0; k < m; k++)
          if (int c = cell(ixe(G, k), yat(y, k))) return c;
      return 0;
    }
    // Without looked-up columns the row itself, a dict from ii, is checked at the same level d.
    return below(t, (uint64_t)p, i, d, y, plain);
  }
  // A list-like y needs one item per column: 2 items for a 3-column row answer 2.
  if (lsl(y) && cnt(y) != nc) return 2;
  if (!more) return 0;
  for (uint32_t k = 0; k < nc; k++)
    if (int c = cell(k, yat(y, k))) return c;
  return 0;
}

// the table rule
static int trule(K x, K i, uint64_t d, K y, int plain) {
  uint64_t n = plen(i);
  bool more = d + 1 < n;
  K N = pK(x)[0], C = pK(x)[1];
  uint32_t nc = nn(C);
  // The row count is taken only when there are columns to count by.
  uint64_t R = nc ? cnt(x) : 0;
  K X = pitem(i, d);
  int tx = tp(X), code = 0;
  if (tx == T_SA) {
    if (more) {
      K p = fnd(N, mR(X));
      code = p ? ixkv(x, ixat(p), i, d, y, plain, 0) : 4;
      m0(p);
    } else if (plain && nc) {
      // Replacing the sole column may change the row count, so the length test below is waived for
      // it. With two columns and 3 rows, a 2-item y answers 2.
      bool only = nc == 1 && tp(N) == T_SYM && pI(N)[0] == ip(X);
      if (lsl(y) && cnt(y) != R && !only) code = 2;
      else if (tp(y) == T_DICT) code = 2;
    }
  } else if (tx == T_SYM) {
    uint64_t m = nn(X);
    if (lsl(y) && cnt(y) != m) code = 2;
    else if (more) {
      K p = fnd(N, mR(X));
      if (!p) code = 4;
      else if (!(p = ct(T_LONG, p))) code = 4;
      for (uint64_t k = 0; p && k < m && !code; k++) code = ixkv(x, pJ(p)[k], i, d, yat(y, k), plain, 0);
      m0(p);
    } else if (plain && lsl(y)) {
      if (tp(y) == T_TABLE || ixzd(y)) code = 2;
      else {
        bool rep = false, every = true;
        for (uint64_t a = 0; a < m && !rep; a++)
          for (uint64_t b = a + 1; b < m; b++) rep |= pI(X)[a] == pI(X)[b];
        for (uint32_t c = 0; c < nc && every && tp(N) == T_SYM; c++) {
          bool named = false;
          for (uint64_t a = 0; a < m; a++) named |= pI(X)[a] == pI(N)[c];
          every = named;
        }
        if (!rep) {
          // When every column is named, the first list-like value sets the count: columns a and b
          // of 3 rows may both become 5 items long. If a column is left out, each list-like value
          // must have R items. Repeated names skip this test.
          int64_t want = every ? -1 : (int64_t)R;
          for (uint64_t k = 0; k < cnt(y) && !code; k++) {
            K v = ii(y, k);
            if (lsl(v)) {
              if (want < 0) want = (int64_t)cnt(v);
              else if (cnt(v) != (uint64_t)want) code = 2;
            }
            m0(v);
          }
        }
      }
    }
  } else if (X == NIL || tx == T_IA || tx == T_JA || intlike(tx)) {
    bool one = tx == T_IA || tx == T_JA;
    uint64_t sel = X == NIL ? R : one ? 1 : cnt(X);
    // A plain store of a dict at the last level is exempt, since its count is not a count of rows.
    if (!one && lsl(y) && cnt(y) != sel &&
        !(!more && plain && tp(N) == T_SYM && tp(y) == T_DICT && tp(pK(y)[0]) != T_TABLE))
      code = 2;
    if (!code) {
      K w = one || tp(y) == T_LIST ? y : NIL;
      // The column names are looked up once for all rows; without G only the row positions are
      // range-checked.
      K G = ixnd(i, d + 1, w) ? ixkf(x, i, d + 1) : 0;
      // With :: and no G there is nothing left to test, as every row is in range.
      if (X != NIL || G) {
        for (uint64_t k = 0; k < sel && !code; k++) {
          int64_t p = X == NIL ? (int64_t)k : one ? ixat(X) : ixe(X, k);
          K yk = one ? y : yat(y, k);
          if (G && p >= 0 && (uint64_t)p < R) code = ixkr(x, p, G, i, d + 1, yk, plain);
          else if (p < 0 || (uint64_t)p >= R) code = 1;
        }
      }
      m0(G);
    }
  } else {
    code = nc ? ixcq(x, X, i, d, y, plain) : ixcq(ce[T_LIST], X, i, d, y, plain);
  }
  m0(X);
  return code;
}

// the dict rule
static int drule(K x, K i, uint64_t d, K y, int plain) {
  K K_ = pK(x)[0], V = pK(x)[1];
  // Dicts keyed by a table pass unchecked.
  if (tp(K_) == T_TABLE) return 0;
  K X = pitem(i, d);
  int code = 0;
  // The level stays d, because :: then selects all items of the value list itself.
  if (X == NIL) code = ixck(V, i, d, y, plain);
  else if (d + 1 < plen(i)) {
    K P = fnd(K_, mR(X));
    if (!P) code = 4;
    else if (tp(P) >= T_IA) code = ixkv(x, ixat(P), i, d, y, plain, 0);
    else {
      uint64_t m = cnt(P);
      if (lsl(y) && cnt(y) != m) code = 2;
      K G = tp(V) == T_TABLE ? ixkf(V, i, d + 1) : 0;
      // After a length error P is kept as it is, only to be released; a failed conversion leaves
      // 0, which becomes code 4 below.
      P = code ? P : ct(T_LONG, P);
      for (uint64_t k = 0; P && k < m && !code; k++) code = ixkv(x, pJ(P)[k], i, d, yat(y, k), plain, G);
      if (!P) code = 4;
      m0(G);
    }
    m0(P);
  } else {
    int tx = tp(X);
    // At the last level a missing key is no error, so a find is made only for the type pairs
    // keytest names, to see whether it raises.
    if (tx >= T_BOOL && tx <= T_TSPAN && tp(K_) != T_LIST && lsl(y) && cnt(y) != cnt(X)) code = 2;
    else if (keytest(tp(K_), tx)) code = ixkc(K_, X);
  }
  m0(X);
  return code;
}

int ixck(K x, K i, uint64_t d, K y, int plain) {
  if (!x) return 0;
  uint64_t n = plen(i);
  if (d >= n) return 0;
  int t = tp(x);
  if (t == T_TABLE) return trule(x, i, d, y, plain);
  if (t == T_DICT) {
    K last = tp(i) == T_LIST && d + 1 == n ? pK(i)[d] : 0;
    // A single atom key at the last level needs no drule; :: is left out because it selects all
    // values.
    K a = tp(i) >= T_IA && i != NIL ? i : last && tp(last) >= T_IA && last != NIL ? last : 0;
    if (a) return keytest(tp(pK(x)[0]), tp(a)) ? ixkc(pK(x)[0], a) : 0;
    return drule(x, i, d, y, plain);
  }
  // The path goes on but the target is an atom: a symbol atom is flagged in ixsm, functions pass,
  // and the rest answer 3.
  if (i != NIL && (t >= T_IA || isimm(x))) {
    if (t == T_SA) { ixsm = 1; return 0; }
    if (is_func(t)) return 0;
    return 3;
  }
  if (t >= T_LIST && t <= T_TSPAN) {
    int ti = tp(i);
    // In an int-like path each item is one level, so 1 2 tests position 1 of x, then position 2
    // inside that item.
    if (ti != T_LIST && (intlike(ti) || ti == T_IA || ti == T_JA)) {
      int64_t p = ti >= T_IA ? ixat(i) : ixe(i, d);
      if (p < 0 || (uint64_t)p >= cnt(x)) return 1;
      if (d + 1 == n) return 0;
      if (d > 0 && t == T_SYM) return 3;
      return below(x, (uint64_t)p, i, d + 1, y, plain);
    }
    K r = pitem(i, d);
    int c = ixcq(x, r, i, d, y, plain);
    m0(r);
    return c;
  }
  return 0;
}

int ixc0(K r, K i, uint64_t d, K y, int plain) { return ixcq(ce[T_LIST], r, i, d, y, plain); }

int ixcq(K x, K r, K i, uint64_t d, K y, int plain) {
  uint64_t c = cnt(x), n = plen(i);
  // Below the first level, a symbol vector cannot be entered further; this answers 3 once a
  // position is in range.
  bool more = d + 1 < n, deep = d > 0 && more && tp(x) == T_SYM;
  int tr = tp(r);
  // one position p with the value w
  auto pos = [&](int64_t p, K w) -> int {
    if (p < 0 || (uint64_t)p >= c) return 1;
    if (!more) return 0;
    if (deep) return 3;
    return below(x, (uint64_t)p, i, d + 1, w, plain);
  };
  if (r == NIL) {
    if (lsl(y) && cnt(y) != c) return 2;
    if (!more || !c) return 0;
    if (deep) return 3;
    for (uint64_t k = 0; k < c; k++)
      if (int e = below(x, k, i, d + 1, yat(y, k), plain)) return e;
    return 0;
  }
  // A dict used as an index is checked by its values.
  if (tr == T_DICT) return ixcq(x, pK(r)[1], i, d, y, plain);
  if (tr == T_TABLE) return 0;
  if (!isimm(r) && tr >= T_LIST && tr <= T_TSPAN) {
    uint64_t m = cnt(r);
    if (lsl(y) && cnt(y) != m) return 2;
    if (!m) return 0;
    if (tr == T_LIST) {
      // Each part of a nested index is checked at the same level with its own item of y: for (0;1
      // 2), a list-like second item of y must have 2 items.
      for (uint64_t k = 0; k < m; k++)
        if (int e = ixcq(x, pK(r)[k], i, d, yat(y, k), plain)) return e;
      return 0;
    }
    if (tr == T_BOOL || (intlike(tr) && more)) {
      for (uint64_t k = 0; k < m; k++)
        if (int e = pos(ixe(r, k), yat(y, k))) return e;
      return 0;
    }
    if (intlike(tr)) {
      // At the last level only the extremes matter: 4 0 2 gives lo 0 and hi 4, which fits 5 items
      // but answers 1 for 4. The empty index has already returned, so item 0 exists.
      int64_t lo = ixe(r, 0), hi = lo;
      if (tr == T_RANGE) hi = ixe(r, m - 1);
      else
        for (uint64_t k = 1; k < m; k++) {
          int64_t v = ixe(r, k);
          lo = v < lo ? v : lo, hi = v > hi ? v : hi;
        }
      // lo is tested first, so hi is not negative when it is cast to unsigned.
      return lo < 0 || (uint64_t)hi >= c ? 1 : 0;
    }
    if (tr == T_CHAR) {  // bytes as signed positions: 128-255 are negative, never in range
      for (uint64_t k = 0; k < m; k++)
        if (int e = pos(pB(r)[k], yat(y, k))) return e;
      return 0;
    }
    return 3;
  }
  if (tr == T_IA || tr == T_JA || tr == T_CA) return pos(ixat(r), y);
  return 3;
}
