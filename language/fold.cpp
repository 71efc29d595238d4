// fold.cpp: over and scan with a function of valence 2 or more: f/ x, x f/ y, f/[s;a;b..]
// and the scans. Arithmetic verbs over numeric vectors go to the kernels of arf and ars;
// string minimum and maximum and temporal sums are computed here; the rest loops item by item.
#include "language/adverbs.h"
#include "arith/adverb_fast.h"
#include "arith/arith.h"
#include "arith/cast.h"
#include "arith/kern_reduce.h"
#include "language/apply.h"
#include "language/verbs.h"
#include "lists/lists.h"

static inline int verbno(K f) { return tp(f) == T_VERB2 ? (int)(uint32_t)f : -1; }
static inline bool arithv(int v) { return v >= 0 && v <= 10; }
static inline bool numvec(int t) { return t >= T_RANGE && t <= T_FLOAT; }
static inline bool seed_atom(K x) { int t = tp(x); return t == T_IA || t == T_JA || t == T_FA || t == T_CA; }
static inline bool empty(K x) { return tp(x) < 20 && _N64(x) == 0; }
static inline bool lamproj(K f) { int t = tp(f); return t == T_LAMBDA || t == T_PROJ; }

// chars as unsigned numbers (an int atom 0..255, a short vector) and as signed bytes
static K unsg(K x) { return ucb(x); }
static K sgnd(K x) { return tp(x) == T_CA ? ai(ip(x)) : ct(T_BYTE, x); }

// unsigned minimum or maximum of the bytes of a string (one plain loop per direction, which
// the compiler turns into 128-bit lane minima and maxima)
static K strmm(K x, bool mx) {
  uint32_t n = nn(x);
  const uint8_t* p = pG(x);
  uint8_t m = mx ? 0 : 255;
  if (mx) for (uint32_t i = 0; i < n; i++) m = p[i] > m ? p[i] : m;
  else for (uint32_t i = 0; i < n; i++) m = p[i] < m ? p[i] : m;
  m0(x);
  return ac((char)m);
}

// minimum, maximum or sum of a non-empty temporal vector, as an atom of its type
static K tempo(K x, int v) {
  int t = tp(x);
  uint32_t n = nn(x);
  bool w64 = Tw[t] == 6;
  int64_t r;
  if (v == OP_ADD) {
    int64_t null = w64 ? NJ : (int64_t)NI32;
    r = 0;
    bool nul = false;
    for (uint32_t i = 0; i < n && !nul; i++) {
      int64_t e = w64 ? pJ(x)[i] : pI(x)[i];
      if (e == null) nul = true;
      else r = (int64_t)((uint64_t)r + (uint64_t)e);
    }
    if (nul) r = NJ;
  } else {
    const RedKernel* k = v == OP_MIN ? minfZ_arr : maxfZ_arr;
    r = red_par(k[w64 ? 3 : 2], pG(x), n, w64 ? 8 : 4, v == OP_MIN ? 2 : 3);
  }
  m0(x);
  int at = t + 22;
  if (w64) return abox(at, r);
  if (r == NJ) return atm(at, 0x80000000u);
  if (r != (int32_t)r) return ez0();
  return atm(at, (uint32_t)(int32_t)r);
}

K f1(K f, K x) {
  int v = verbno(f);
  if (v >= 0) {
    int t = tp(x);
    if (t >= 20) return x;
    if ((v == OP_MIN || v == OP_MAX) && t == T_CHAR) return strmm(x, v == OP_MAX);
    if (is_temporal_vec(t) && nn(x) &&
        (v == OP_MIN || v == OP_MAX ||
         (v == OP_ADD && (t == T_TIME || t == T_MINUTE || t == T_SECOND || t == T_TSPAN))))
      return tempo(x, v);
    if (t == T_CHAR && arithv(v)) {
      if (v == OP_LT || v == OP_GT) { x = unsg(x); return x ? f1(f, x) : 0; }
      if (((v == OP_ADD || v == OP_SUB || v == OP_MUL) && nn(x) < 2) || v == OP_DVD || v == OP_EQ) {
        x = sgnd(x);
        return x ? f1(f, x) : 0;
      }
      K r = arf(f, 0, x);
      m0(x);
      return r;
    }
    if (arithv(v) && numvec(t)) {
      K r = arf(f, 0, x);
      m0(x);
      return r;
    }
    if (v == V_COMMA) return raz(x);
  }
  if (tp(x) >= 20) return x;
  uint64_t n = _N64(x);
  if (!n) {
    K r = iex(f, io(x, 0));
    m0(x);
    return r;
  }
  K acc = ii(x, 0);
  for (uint64_t i = 1; i < n && acc; i++) {
    K nx = _2(f, acc, ii(x, i));
    m0(acc);
    acc = nx;
  }
  m0(x);
  return acc;
}

// the char conversions of the seeded fold and scan; *x and *y are replaced by owned values
// (y's old value borrowed); returns 1 when the result must be turned back into chars, -1 on
// failure
static int charconv(int v, K* x, K* y, bool* owny, bool scan) {
  K a = *x, b = *y;
  int ta = tp(a), tb = tp(b);
  bool ys = tb == T_CHAR, xs = ta == T_CHAR, xc = ta == T_CA;
  bool yempty = _N64(b) == 0;
  if (scan && yempty) return 0;
  if (v == OP_MIN || v == OP_MAX) {
    if (!ys) return 0;
    if (xc || xs) {
      *x = unsg(a);
      *y = unsg(mR(b));
      *owny = true;
      return (*x && *y) ? 1 : -1;
    }
    if (ta == T_LIST || ta == T_DICT) return 0;
    *y = sgnd(mR(b));
    *owny = true;
    return *y ? 0 : -1;
  }
  if (v == OP_ADD || v == OP_SUB || v == OP_MUL || v == OP_DVD || v == OP_EQ) {
    // a string y becomes signed bytes; then, y being no string, so does a char seed
    if (ys) { *y = sgnd(mR(b)); *owny = true; if (!*y) return -1; }
    if (xs || xc) { *x = sgnd(a); return *x ? 0 : -1; }
    return 0;
  }
  if (!scan && (v == OP_LT || v == OP_GT) && (xc || xs) && yempty) {
    *x = unsg(a);
    return *x ? 0 : -1;
  }
  return 0;
}

static inline bool arf_ok(int v, K x, K y) {
  int ty = tp(y);
  if (!arithv(v) || !seed_atom(x) || !(numvec(ty) || ty == T_CHAR)) return false;
  if ((v == OP_LT || v == OP_GT) && (tp(x) == T_CA || ty == T_CHAR)) return false;
  if ((v == OP_MIN || v == OP_MAX) && tp(x) == T_CA) return false;
  return true;
}

// f[acc; item]: lambdas and projections take both through _8 (consumed), others through _2
static K step(K f, K acc, K item) {
  if (lamproj(f)) {
    K a[2] = {acc, item};
    return _8(f, a, 2);
  }
  K r = _2(f, acc, item);
  m0(acc);
  return r;
}

K f2(K f, K x, K y) {
  int v = verbno(f);
  bool owny = false;
  int back = 0;
  if (arithv(v)) {
    back = charconv(v, &x, &y, &owny, false);
    if (back < 0) { if (x) m0(x); if (owny && y) m0(y); return 0; }
  }
  K r;
  if (tp(y) >= 20) {
    r = _2(f, x, mR(y));
    m0(x);
  } else if (arf_ok(v, x, y)) {
    r = arf(f, x, y);
  } else if (v == V_COMMA) {
    K e = enl(x);
    K j = e ? cat10(e, y) : 0;
    r = j ? raz(j) : 0;
  } else {
    uint64_t n = _N64(y);
    K acc = x;
    for (uint64_t i = 0; i < n && acc; i++) acc = step(f, acc, ii(y, i));
    r = acc;
  }
  if (owny) m0(y);
  return back == 1 && r ? cub(r) : r;
}

// common count of the lists among args[1..n-1]: -1 when none is a list, -2 on a mismatch
static int64_t listlen(K* args, int n) {
  int64_t m = -1;
  for (int i = 1; i < n; i++) {
    if (tp(args[i]) >= 20) continue;
    int64_t c = (int64_t)_N64(args[i]);
    if (m >= 0 && c != m) return -2;
    m = c;
  }
  return m;
}

static inline K itemat(K x, uint64_t j) { return tp(x) >= 20 ? mR(x) : ii(x, j); }

K f8(K f, K* args, int n) {
  if (n == 1) return f1(f, args[0]);
  if (n == 2) { K r = f2(f, args[0], args[1]); m0(args[1]); return r; }
  int64_t m = listlen(args, n);
  if (m == -2) return el8(args, n);
  if (m < 0) return _8(f, args, n);
  K acc = args[0];
  for (int64_t j = 0; j < m && acc; j++) {
    K a[8];
    a[0] = acc;
    for (int i = 1; i < n; i++) a[i] = itemat(args[i], (uint64_t)j);
    acc = _8(f, a, n);
  }
  for (int i = 1; i < n; i++) m0(args[i]);
  return acc;
}

K s2(K f, K x, K y);

K s1(K f, K x) {
  int v = verbno(f);
  int back = 0;
  if (v >= 1 && v <= 10 && v != OP_MOD && tp(x) == T_CHAR) {
    bool ord = v == OP_MIN || v == OP_MAX || v == OP_LT || v == OP_GT;
    if (!ord) x = sgnd(x);
    else if (nn(x)) {
      back = v == OP_MIN || v == OP_MAX;
      x = unsg(x);
    }
    if (!x) return 0;
  }
  int t = tp(x);
  if (t >= 20 || empty(x)) return x;
  if (t == T_DICT) {
    K keys;
    K vals = kv(&keys, x);
    K r = s1(f, vals);
    if (!r) { m0(keys); return 0; }
    return mkDict(keys, r);
  }
  K r;
  if (v == V_COMMA) {
    r = s2(f, aA0(0), x);
    m0(x);
    return r;
  }
  if (arithv(v) && (numvec(t) || t == T_CHAR)) {
    r = ars(f, 0, x);
    m0(x);
    return back && r ? cub(r) : r;
  }
  uint64_t n = _N64(x);
  K acc = ii(x, 0);
  K out = enl(mR(acc));
  for (uint64_t i = 1; i < n && out; i++) {
    K nx = _2(f, acc, ii(x, i));
    m0(acc);
    acc = nx;
    if (!acc) { m0(out); out = 0; break; }
    out = psh(out, mR(acc));
  }
  if (acc) m0(acc);
  m0(x);
  return out;
}

K s2(K f, K x, K y) {
  int v = verbno(f);
  bool owny = false;
  int back = 0;
  if (arithv(v)) {
    back = charconv(v, &x, &y, &owny, true);
    if (back < 0) { if (x) m0(x); if (owny && y) m0(y); return 0; }
  }
  K r;
  int ty = tp(y);
  if (ty >= 20) {
    r = _2(f, x, mR(y));
    m0(x);
  } else if (ty == T_DICT) {
    K vals = s2(f, x, pK(y)[1]);
    r = vals ? mkDict(mR(pK(y)[0]), vals) : 0;
  } else if (empty(y)) {
    m0(x);
    r = mR(y);
  } else if (arf_ok(v, x, y)) {
    r = ars(f, x, y);
  } else {
    uint64_t n = _N64(y);
    K out = aA0((uint32_t)(n < 1024 ? n : 1024));
    K acc = x;
    for (uint64_t i = 0; i < n; i++) {
      acc = step(f, acc, ii(y, i));
      if (!acc) break;
      out = psh(out, mR(acc));
      if (!out) break;
    }
    if (acc) m0(acc);
    if (!acc || !out) { if (out) m0(out); out = 0; }
    r = out;
  }
  if (owny) m0(y);
  return back == 1 && r ? cub(r) : r;
}

K s8(K f, K* args, int n) {
  if (n == 1) return s1(f, args[0]);
  if (n == 2) { K r = s2(f, args[0], args[1]); m0(args[1]); return r; }
  int64_t m = listlen(args, n);
  if (m == -2) return el8(args, n);
  if (m < 0) { K r = _8(f, args, n); return r ? aA1(r) : 0; }
  if (m == 0) {
    for (int i = 0; i < n; i++) m0(args[i]);
    return aA0(0);
  }
  K out = aA0((uint32_t)(m < 1024 ? m : 1024));
  K acc = args[0];
  for (int64_t j = 0; j < m; j++) {
    K a[8];
    a[0] = acc;
    for (int i = 1; i < n; i++) a[i] = itemat(args[i], (uint64_t)j);
    acc = _8(f, a, n);
    if (!acc) break;
    out = psh(out, mR(acc));
    if (!out) break;
  }
  if (acc) m0(acc);
  for (int i = 1; i < n; i++) m0(args[i]);
  if (!acc || !out) { if (out) m0(out); return 0; }
  return out;
}
