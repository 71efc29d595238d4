// fill.cpp: the dyadic ^ (crt): fill the nulls of y from x, or the items of x not found in y
// (except), with the native fills of float, long, char, symbol and temporal nulls; and tru,
// the truth of any value.
#include "lists/lists.h"
#include "arith/cast.h"
#include "language/apply.h"
#include "lists/find.h"
#include "arith/simd.h"

// Immediates carry no header, so isimm has to be tested before HD(x) is read.
static inline bool isatom(K x) { return isimm(x) || HD(x)->type >= 20; }
static inline int64_t aw64(K a) { return isimm(a) ? (int64_t)ip(a) : pJ(a)[0]; }
static inline bool is_num(int t) { return (t >= 2 && t <= 8) || (t >= 20 && t <= 22); }
static inline bool is_chr(int t) { return t == T_CHAR || t == T_CA; }

// ---- null tests by storage ----------------------------------------------------------------------
// 1 when item i of the typed vector y is its type's null
static inline bool isnull(K y, int t, uint64_t i) {
  switch (t) {
    case T_LONG: case T_TSTAMP: case T_TSPAN: return pJ(y)[i] == NJ;
    // A NaN is the one value that differs from itself, so the test catches NaNs of differing bit
    // patterns, which a comparison with a single constant would miss.
    case T_FLOAT: return pF(y)[i] != pF(y)[i];
    case T_CHAR: return pC(y)[i] == ' ';
    case T_SYM: return pI(y)[i] == 0;
    case T_DATE: case T_TIME: case T_MINUTE: case T_SECOND: case T_MONTH: return pI(y)[i] == NI32;
    default: return false;
  }
}
static inline bool has_null_type(int t) {
  return t == T_LONG || t == T_FLOAT || t == T_CHAR || t == T_SYM || (t >= 11 && t <= 17);
}

// every null of the typed vector y (consumed) set to the 64/32/8-bit word v
static K fill_word(K y, int64_t v) {
  int t = tp(y);
  uint32_t n = nn(y);
  bool any = false;
  for (uint32_t i = 0; i < n && !any; i++) any = isnull(y, t, i);
  // A vector without nulls goes back as it came, before mut is asked for a writable one.
  if (!any) return y;
  y = mut(y);
  for (uint32_t i = 0; i < n; i++) {
    if (!isnull(y, t, i)) continue;
    // Tw is the log2 of the item width in bits: 3 is 8 bits, 5 is 32. Floats take the default
    // branch, so their fill must arrive as the raw bits of the double, not as a converted integer.
    switch (Tw[t]) {
      case 3: pC(y)[i] = (char)v; break;
      case 5: pI(y)[i] = (int32_t)v; break;
      default: pJ(y)[i] = v; break;
    }
  }
  return y;
}

// nulls of y filled from the items of the vector x at the same positions (same storage)
static K fill_from(K x, K y) {
  int t = tp(y);
  // The loop runs to y's count and reads x at the same index unchecked, so callers must already
  // have matched counts and item width. x is only read and stays the caller's.
  uint32_t n = nn(y);
  y = mut(y);
  uint32_t s = (1u << Tw[t]) >> 3;
  for (uint32_t i = 0; i < n; i++)
    if (isnull(y, t, i)) memcpy(pG(y) + (uint64_t)i * s, pG(x) + (uint64_t)i * s, s);
  return y;
}

// ---- fill ---------------------------------------------------------------------------------------
K filI(K x, K y) {
  // Conversion comes first, so the result is a float vector even when nothing needs filling, and
  // the loop below has only NaN to look for.
  y = ct(T_FLOAT, y);
  if (!y) return 0;
  int tx = tp(x);
  double v = tx == T_FA ? bxf(x) : aw64(x) == NJ && tx == T_JA ? nanf64() : (double)aw64(x);
  y = mut(y);
  uint32_t n = nn(y);
  double* p = pF(y);
  for (uint32_t i = 0; i < n; i++)
    if (p[i] != p[i]) p[i] = v;
  return y;
}

static K filf(K x, K y) {
  // The static slot lets k2 keep the compiled lambda between calls. The lambda amends y at the
  // positions of its nulls (&^y) with x.
  static K f;
  return k2(&f, "{@[y;&^y;:;x]}", x, y);
}

// Borrows x and consumes y on each path, errors included. Atoms and nested values are reduced to
// the vector cases further down, which pick a native fill where the storage allows and the amend
// lambda otherwise.
K fil(K x, K y) {
  int tx = tp(x), ty = tp(y);
  if (is_temporal_atom(ty)) {
    if (!(tx == T_IA || tx == T_JA || is_temporal_atom(tx))) return et(y);
    bool w64 = ty == T_TSTAMPA || ty == T_TSPANA;
    bool null = w64 ? bxj(y) == NJ : ip(y) == NI32;
    if (!null) return y;
    // a temporal null keeps its type: an integer fills it with its value
    if (tx == T_IA || tx == T_JA) {
      int64_t v = aw64(x);
      m0(y);
      if (w64) return abox(ty, v);
      // The value must survive the trip through 32 bits: 3000000000 would come back as -1294967296
      // and is refused. y is already released here, hence et0() and not et(y).
      if (v != (int32_t)v) return et0();
      return atm(ty, (uint32_t)(int32_t)v);
    }
    // A temporal filler replaces the null whole, so the result takes x's type even where it
    // differs from y's.
    m0(y);
    return mR(x);
  }
  if (ty == T_IA || ty == T_JA || ty == T_FA || ty == T_CA || ty == T_SA) {
    // An atom is filled as a one-item vector and its item taken out again; vat runs before r is
    // released because it reads from r.
    K r = fil(x, enl(y));
    if (!r) return 0;
    K e = vat(r, 0);
    m0(r);
    return e;
  }
  if (is_func(ty) || y == NIL) {
    if (y == NIL) return mR(x);
    return y;
  }
  if (is_temporal_vec(ty)) {
    bool w64 = ty == T_TSTAMP || ty == T_TSPAN;
    if (tx == ty) {
      if (nn(x) != nn(y)) return el(y);
      return fill_from(x, y);
    }
    if (tx == ty + 22 || tx == T_IA || tx == T_JA) {
      int64_t v = aw64(x);
      // fill_word casts to the item width without checking, so a value too big for 32-bit items
      // has to be refused here.
      if (!w64 && v != (int32_t)v) return et(y);
      return fill_word(y, v);
    }
    return filf(x, y);
  }
  if (ty == T_DICT || ty == T_TABLE || ty == T_LIST) return e2f(fil, x, y);
  if (ty == T_FLOAT) {
    if (tx == T_FA) return fill_word(y, (int64_t)fcanon(bxf(x)));
    if (tx == T_IA || tx == T_JA) {
      int64_t v = aw64(x);
      // A null long as filler would change nothing useful, so the NaNs stay; converting it would
      // store a finite number in their place.
      if (v == NJ) return y;
      double d = (double)v;
      int64_t b;
      // fill_word stores bits. Filling with 2 must write 0x4000000000000000, the pattern of 2.0; a
      // plain cast would write the word 2, a tiny denormal.
      memcpy(&b, &d, 8);
      return fill_word(y, b);
    }
    static K f6;
    return k2(&f6, "{@[y;&^y;:;x]}", x, y);
  }
  if (tx == T_FA && ty >= T_RANGE && ty <= T_LONG) return filI(x, y);
  // the integer, char and symbol cases that need no amend
  if (ty >= T_RANGE && ty <= T_INT && (tx == T_IA || tx == T_JA)) return y;  // no nulls there
  if (ty == T_LONG && (tx == T_IA || tx == T_JA)) return fill_word(y, aw64(x));
  if (ty == T_CHAR && tx == T_CA) return fill_word(y, ip(x));
  if (ty == T_SYM && tx == T_SA) return fill_word(y, ip(x));
  static K f7;
  return k2(&f7, "{@[y;&^y;:;x]}", x, y);
}

// ---- the lambdas' entries -------------------------------------------------------------------------
K crtL(K x, K y) {
  int t = tp(y), tx = tp(x);
  if (!has_null_type(t)) return y;
  if (tx == T_RANGE) {
    // gZ consumes its argument, so it gets a reference of its own and the borrowed x survives. The
    // expanded vector is temporary and is released after the recursive call.
    K m = gZ(mR(x));
    if (!m) return m0(y), (K)0;
    K r = crtL(m, y);
    m0(m);
    return r;
  }
  if (tx == t) return fill_from(x, y);
  // fill_from copies items at y's width, so narrower integers are widened first; otherwise an
  // 8-byte copy would take two 32-bit items as one.
  if (t == T_LONG && tx >= T_BOOL && tx <= T_INT) {
    K w = ct(T_LONG, mR(x));
    if (!w) return m0(y), (K)0;
    K r = fill_from(w, y);
    m0(w);
    return r;
  }
  if (t == T_FLOAT && tx >= T_BOOL && tx <= T_LONG) {
    K w = ct(T_FLOAT, mR(x));
    if (!w) return m0(y), (K)0;
    K r = fill_from(w, y);
    m0(w);
    return r;
  }
  static K f;
  // Arguments are evaluated right to left, so w is assigned by x w:&^y before the index slot reads
  // it.
  return k2(&f, "{@[y;w;:;x w:&^y]}", x, y);
}

K crtA(K x, K y) {
  uint32_t n = nn(x);
  if (nn(y) != n) return el(y);
  K r = aL(n);
  // The slots are cleared before the first crt, so releasing r after a failure halfway meets zeros
  // and not garbage pointers.
  for (uint32_t i = 0; i < n; i++) pK(r)[i] = 0;
  for (uint32_t i = 0; i < n; i++) {
    // crt consumes its second argument, so each item gets an extra reference while y itself lives
    // until the loop is done.
    K e = crt(pK(x)[i], mR(pK(y)[i]));
    if (!e) { m0(r); m0(y); return 0; }
    pK(r)[i] = e;
  }
  m0(y);
  return sqz(r);
}

K crtT(K x, K y) {
  // Columns pair up by position and the result takes x's names; just the column counts are
  // compared.
  K xc = pK(x)[1], yc = pK(y)[1];
  uint32_t c = nn(xc);
  if (nn(yc) != c) return el(y);
  K cols = aL(c);
  for (uint32_t i = 0; i < c; i++) pK(cols)[i] = 0;
  for (uint32_t i = 0; i < c; i++) {
    K e = crt(pK(xc)[i], mR(pK(yc)[i]));
    if (!e) { m0(cols); m0(y); return 0; }
    pK(cols)[i] = e;
  }
  m0(y);
  return aM(mR(pK(x)[0]), cols);
}

// ---- except ---------------------------------------------------------------------------------------
// the items of x whose mask byte is set (x borrowed): a vector of x's type, a squeezed list
static K keep(K x, const uint8_t* m) {
  int t = tp(x);
  uint32_t n = nn(x), k = 0;
  // The mask bytes are summed to get the result's length, so they must be exactly 0 or 1.
  for (uint32_t i = 0; i < n; i++) k += m[i];
  if (k == n) return mR(x);
  if (t == T_LIST) {
    if (!k) return slc(x, 0, 0);
    K r = an(k, T_LIST);
    for (uint32_t i = 0, o = 0; i < n; i++)
      if (m[i]) pK(r)[o++] = mR(pK(x)[i]);
    return sqz(r);
  }
  K r = an(k, t);
  if (t == T_BOOL) {
    // Bits are or-ed in below, so the bytes must start at zero. The size rounds up: 9 items take
    // (9 + 7) >> 3 = 2 bytes.
    memset(pG(r), 0, ((uint64_t)k + 7) >> 3);
    for (uint32_t i = 0, o = 0; i < n; i++)
      if (m[i]) { pG(r)[o >> 3] |= (uint8_t)(((pG(x)[i >> 3] >> (i & 7)) & 1) << (o & 7)); o++; }
    return r;
  }
  uint32_t s = (1u << Tw[t]) >> 3;
  for (uint32_t i = 0, o = 0; i < n; i++)
    if (m[i]) memcpy(pG(r) + (uint64_t)o++ * s, pG(x) + (uint64_t)i * s, s);
  return r;
}

// the kind of a typed vector for the hashed except: items compare as 64-bit keys within a kind
static int ekind(int t) {
  // Integer vectors of different widths share one kind, so bytes can be looked up among longs; the
  // other types match only their own. 0 means the hash path does not apply.
  if (t >= T_BOOL && t <= T_LONG) return 1;
  if (t >= T_FLOAT && t <= 17) return t;
  return 0;
}
static inline int64_t ekey(K x, int t, uint64_t i) {
  switch (t) {
    case T_BOOL: return (pG(x)[i >> 3] >> (i & 7)) & 1;
    case T_BYTE: case T_CHAR: return t == T_CHAR ? (int64_t)(uint8_t)pC(x)[i] : pB(x)[i];
    case T_SHORT: return pH(x)[i];
    case T_FLOAT: return fkey(pF(x)[i]);
    // Signed 32-bit items widen with their sign, so -1 has the same key in an int and a long
    // vector.
    default: return Tw[t] == 5 ? (int64_t)pI(x)[i] : pJ(x)[i];
  }
}

// x and y typed vectors of one kind: the items of x not among y's, through a hash set of y
static K except_hash(K x, K y) {
  uint32_t n = nn(x), m = nn(y);
  int tx = tp(x), ty = tp(y);
  // The probe loops stop at a match or a free slot, so the table must have more slots than y has
  // distinct keys. An empty y still gets a table, and all of x is then kept.
  int b = fib_bits(m ? m : 1);
  uint64_t slots = 1ull << b;
  ArenaMark mk = arena_mark();
  int64_t* key = (int64_t*)arena_alloc(slots * 8);
  // One block holds the slot flags followed by x's mask. The flags alone need clearing, since the
  // second loop writes each mask byte.
  uint8_t* used = (uint8_t*)arena_alloc(slots + n);
  if (!key || !used) { arena_release(mk); return ez(y); }
  memset(used, 0, slots);
  for (uint32_t j = 0; j < m; j++) {
    int64_t k = ekey(y, ty, j);
    uint64_t h = fib_hash((uint64_t)k, b);
    while (used[h] && key[h] != k) h = (h + 1) & (slots - 1);
    used[h] = 1, key[h] = k;
  }
  uint8_t* keepm = used + slots;
  for (uint32_t i = 0; i < n; i++) {
    int64_t k = ekey(x, tx, i);
    uint64_t h = fib_hash((uint64_t)k, b);
    while (used[h] && key[h] != k) h = (h + 1) & (slots - 1);
    // Stopping at a free slot means the key is not in y. Items of x are not inserted, so
    // duplicates in x are all kept.
    keepm[i] = !used[h];
  }
  K r = keep(x, keepm);
  // The mask lives in the arena, so keep has to finish before the mark is released.
  arena_release(mk);
  m0(y);
  return r;
}

// items of x matching no item of y (by ~); x borrowed, y consumed
static K except_match(K x, K y) {
  uint64_t n = _N64(x), m = _N64(y);
  K xl = tp(x) == T_LIST ? mR(x) : blw(mR(x));
  if (!xl) return m0(y), (K)0;
  ArenaMark mk = arena_mark();
  // The extra byte keeps the request above zero when x is empty.
  uint8_t* km = (uint8_t*)arena_alloc(n + 1);
  if (!km) { arena_release(mk); m0(xl); return ez(y); }
  for (uint64_t i = 0; i < n; i++) {
    K e = pK(xl)[i];
    bool hit = false;
    for (uint64_t j = 0; j < m && !hit; j++) {
      K q = isatom(y) ? mR(y) : ii(y, j);
      hit = mtc_(e, q);
      m0(q);
    }
    km[i] = !hit;
  }
  // A typed x is filtered from its original vector, so the result keeps that type; otherwise the
  // list of items is filtered.
  K r = keep(tp(x) >= T_BOOL && tp(x) <= 17 ? x : xl, km);
  arena_release(mk);
  m0(xl);
  m0(y);
  return r;
}

K except(K x, K y) {
  int tx = tp(x), ty = tp(y);
  if (tx == T_RANGE) {
    K m = gZ(mR(x));
    if (!m) return m0(y), (K)0;
    K r = except(m, y);
    m0(m);
    return r;
  }
  if (ty == T_RANGE && !(y = gZ(y))) return 0;
  ty = tp(y);
  // Typed vectors of one kind go through the hash set, which avoids comparing each item of x with
  // up to all items of y as except_match does.
  if (!isatom(x) && !isatom(y) && tx <= 17 && ty <= 17 && tx != T_LIST && ty != T_LIST &&
      ekind(tx) && ekind(tx) == ekind(ty))
    return except_hash(x, y);
  if (tx == T_LIST || tx == T_TABLE || (tx <= 17 && (ty == T_LIST || ty <= 17)))
    return except_match(x, y);
  static K f;
  return k2(&f, "{x@&(#y)=y?x}", x, y);
}

// ---- ^ ----------------------------------------------------------------------------------------------
K crt(K x, K y) {
  // Borrows x and consumes y. An atom x means fill; for vectors, equal non-zero counts mean fill
  // by position, and most other pairs mean except. So 3 items against 3 fill, while 3 against 2
  // remove.
  for (;;) {
    int tx = tp(x), ty = tp(y);
    if (isatom(x)) {
      if (is_temporal_atom(tx) && !(is_temporal_vec(ty) || is_temporal_atom(ty) || ty == T_LIST))
        return et(y);
      return fil(x, y);
    }
    if (tx == T_TABLE) return ty == T_TABLE ? crtT(x, y) : en(y);
    if (tx == T_DICT) return en(y);
    uint64_t nx = _N64(x);
    if (nx) {
      bool yh = !isimm(y);
      if (tx >= 2 && tx <= 10 && yh && ty >= 2 && ty <= 10 && _N64(y) == nx) return crtL(x, y);
      if (is_temporal_vec(tx) && ty == tx && nn(y) == nx) return fil(x, y);
      if (tx == T_LIST && ty == T_LIST && nn(y) == nx) return crtA(x, y);
    }
    // Numbers and chars cannot match each other, so x comes back whole without a search.
    if ((is_num(tx) && is_chr(ty)) || (is_chr(tx) && is_num(ty))) { m0(y); return mR(x); }
    int32_t ry = rnk(y), rx = rnk(x);
    // Enlisting changes y's type and rank, so the tests start again from the top.
    if (ry == 0) { y = enl(y); continue; }
    if (ry == rx && rx > 0) {
      if (tx == T_RANGE && ty == T_RANGE) {
        int64_t a = pJ(x)[0], b = pJ(x)[1], c = pJ(y)[0], d = pJ(y)[1];
        // The ranges are half-open, a up to but not including b. Only a y strictly inside x leaves
        // a hole, which a single range cannot express, so that case goes to except.
        bool inside = c > a && d < b;
        if (!inside) {
          m0(y);
          // y covers the start of x, so what remains begins at d: 0..10 without 0..4 gives 4..10.
          // Taking the larger of b and d makes the result empty when y covers x entirely.
          if (c <= a) return aE(a > d ? a : d, b > d ? b : d);
          // y covers the end: 0..10 without 6..12 gives 0..6.
          if (b <= d) return aE(a, b < c ? b : c);
        } else {
          return except(x, y);
        }
      }
      if (tx == T_LIST && nx && ty >= 1 && ty <= 17) {
        bool yn = is_num(ty), yc = is_chr(ty);
        uint32_t n = nn(x);
        K cp = 0;
        for (uint32_t i = 0; i < n; i++) {
          int ti = tp(pK(x)[i]);
          if ((is_chr(ti) && yn) || (is_num(ti) && yc)) {
            // The copy is made at the first replacement only, and the extra reference keeps the
            // borrowed x from being changed in place.
            if (!cp) cp = mut(mR(x));
            m0(pK(cp)[i]);
            pK(cp)[i] = asym(0);
          }
        }
        if (cp) {
          static K f;
          K w = k2(&f, "{&(#y)=y?x}", cp, y);
          m0(cp);
          if (!w) return 0;
          // The positions index the original x, so replaced items come back with their real
          // values.
          return i1(x, w);
        }
      }
      return except(x, y);
    }
    return except_match(x, y);
  }
}

// ---- truth ------------------------------------------------------------------------------------------
int tru(K x) {
  int t = tp(x);
  if (is_func(t)) { int r = x != NIL; m0(x); return r; }
  if (isimm(x)) return ip(x) != 0;
  if (t >= 20) { int r = pJ(x)[0] != 0; m0(x); return r; }
  // Vectors, lists and dicts are judged by count and not by content: a one-item vector holding 0
  // is true, an empty one false.
  int r = _N64(x) != 0;
  m0(x);
  return r;
}
