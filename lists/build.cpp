// build.cpp: the list-building helpers: item counts, take with cycling (rsz, rs0), enlist,
// slice, append one item (psh), join of any two values (cat, cat10), the plain-dict upsert,
// and the keyed-table upsert (kct) with its column reorder (kcl).
#include "lists/lists.h"
#include "arith/cast.h"
#include "language/apply.h"
#include "lists/find.h"

static const uint64_t LIM = 0xFFFFFFFFull;  // most items a value may hold

static inline bool isatom(K x) { return isimm(x) || HD(x)->type >= 20; }
static inline bool isdata_atom(int t) { return (t >= 20 && t <= 24) || (t >= 33 && t <= 39); }
static inline uint32_t isz(int t) { return (1u << Tw[t]) >> 3; }  // bytes per item (not bool)

// a one-row table noted as its own enlisted row, its column list unchanged since
static inline bool row1(K t) {
  BlockHeader* h = HD(t);
  return h->cls && h->row1 && h->row1 == pK(t)[1] && !h->attr;
}

uint64_t _N64(K x) {
  if (isimm(x)) return 1;
  int t = HD(x)->type;
  if (t == T_RANGE) {
    int64_t a = pJ(x)[0], e = pJ(x)[1];
    return e > a ? (uint64_t)e - (uint64_t)a : 0;
  }
  if (t <= 17) return nn(x);
  if (t == T_TABLE) {
    if (row1(x)) return 1;
    K c = pK(x)[1];
    return nn(c) ? _N64(pK(c)[0]) : 0;
  }
  if (t == T_DICT) return _N64(pK(x)[kt0(x) ? 0 : 1]);
  return 1;
}
uint32_t _N(K x) { return (uint32_t)_N64(x); }

// ---- enlist ---------------------------------------------------------------------------------
// A one-row table built from rows of a table, whose every column is already what enlisting
// its row would make (a one-item typed vector as enl gives it, a one-item list of an item enl
// keeps boxed, or such a table itself), holds its column list in its header. Enlisting its row
// again is then the table itself, and its count is 1, at once: a dict nested n deep in tables
// costs O(n) to build, not O(n^2). Plain dicts of atoms are not noted: they are the common case
// and their rows are rebuilt in O(columns) anyway.

// a dict that enlists as a one-row table: symbol keys, as many as its values
static bool rowdict(K x) {
  return tp(x) == T_DICT && tp(pK(x)[0]) == T_SYM && _N64(pK(x)[0]) == _N64(pK(x)[1]);
}

static bool ownrow(K cols) {
  uint32_t m = nn(cols);
  if (!m) return false;
  for (uint32_t c = 0; c < m; c++) {
    K col = pK(cols)[c];
    int t = tp(col);
    if (t == T_TABLE) {
      if (!row1(col)) return false;
      continue;
    }
    if (isimm(col) || t > 17 || HD(col)->attr || _N64(col) != 1) return false;
    if (t == T_LIST) {
      K y = pK(col)[0];
      int u = tp(y);
      if (isdata_atom(u) || rowdict(y)) return false;
      continue;
    }
    // the item of an int, long, float, char, symbol or temporal vector enlists back to the
    // same type and bits; bool, byte and short items come back as int vectors
    if (t < T_INT) return false;
  }
  return true;
}

static K noterow(K r) {
  if (r && ownrow(pK(r)[1])) HD(r)->row1 = mR(pK(r)[1]);
  return r;
}

// enlist of row i of table t: a one-row table, built column by column so that nested tables
// are not first made into row dicts (whose building squeezes them) and then split again
static K enlRow(K t, uint64_t i) {
  if (!i && row1(t)) return mR(t);
  K cols = pK(t)[1];
  uint32_t m = nn(cols);
  K r = aL(m);
  for (uint32_t c = 0; c < m; c++) {
    K col = pK(cols)[c];
    pK(r)[c] = tp(col) == T_TABLE && nn(pK(col)[1]) ? enlRow(col, i) : enl(io(col, i));
  }
  return noterow(aM(mR(pK(t)[0]), r));
}

K enl(K x) {
  int t = tp(x);
  if (isdata_atom(t)) {
    int vt = TT[t];
    K r = an(1, vt);
    if (Tw[vt] == 6) pJ(r)[0] = isimm(x) ? (int64_t)ip(x) : bxj(x);
    else if (Tw[vt] == 5) pI(r)[0] = ip(x);
    else pC(r)[0] = (char)ip(x);
    m0(x);
    return r;
  }
  if (rowdict(x)) {
    K k, v = kv(&k, x);
    uint32_t n = nn(k);
    K cols = aL(n);
    bool rows = tp(v) == T_TABLE && nn(pK(v)[1]);
    for (uint32_t i = 0; i < n; i++) pK(cols)[i] = rows ? enlRow(v, i) : enl(vat(v, i));
    m0(v);
    K r = aM(k, cols);
    return rows ? noterow(r) : r;
  }
  return aA1(x);
}

// ---- slice ------------------------------------------------------------------------------------
K slc(K x, uint32_t i, uint32_t j) {
  int t = tp(x);
  if (isatom(x) || t > 17) return et0();
  if (i > j || j > _N64(x)) return ei0();  // callers guarantee this; never read past the items
  uint32_t m = j - i;
  if (t == T_RANGE) {
    if (i == j) return mR(ce[T_BYTE]);
    return aE(pJ(x)[0] + (int64_t)i, pJ(x)[0] + (int64_t)j);
  }
  if (t == T_BOOL) {
    K r = an(m, T_BOOL);
    uint8_t *o = pG(r), *p = pG(x);
    memset(o, 0, ((uint64_t)m + 7) >> 3);
    for (uint32_t k = 0; k < m; k++) {
      uint64_t b = (uint64_t)i + k;
      o[k >> 3] |= (uint8_t)(((p[b >> 3] >> (b & 7)) & 1) << (k & 7));
    }
    return r;
  }
  if (t == T_LIST) {
    if (!m) {
      K r = aA0(0);
      m0(pK(r)[0]);
      pK(r)[0] = mkn(io(x, 0));
      return r;
    }
    K r = an(m, T_LIST);
    memcpy(pK(r), pK(x) + i, 8 * (uint64_t)m);
    mRn(m, pK(r));
    return sqz(r);
  }
  K r = an(m, t);
  uint32_t s = isz(t);
  if (m) memcpy(pG(r), pG(x) + (uint64_t)i * s, (uint64_t)m * s);
  return r;
}

// ---- take with cycling ---------------------------------------------------------------------
// the m-item fill of a bool vector of c items starting at item s of the endless repetition
static void bits_cycle(uint8_t* o, const uint8_t* p, uint64_t c, uint64_t s, uint64_t m) {
  memset(o, 0, (m + 7) >> 3);
  uint64_t q = s % c;
  for (uint64_t k = 0; k < m; k++) {
    o[k >> 3] |= (uint8_t)(((p[q >> 3] >> (q & 7)) & 1) << (k & 7));
    if (++q == c) q = 0;
  }
}

// byte units: r gets m items, item k = x[(s + k) mod c], by one rotated copy and doubling
static void bytes_cycle(uint8_t* r, const uint8_t* x, uint64_t c, uint64_t s, uint64_t m, uint32_t b) {
  uint64_t S = c * b, R = m * b, off = (s % c) * b;
  uint64_t first = S - off < R ? S - off : R;
  memcpy(r, x + off, first);
  uint64_t f = first;
  if (f < R) {
    uint64_t rest = off < R - f ? off : R - f;
    memcpy(r + f, x, rest);
    f += rest;
  }
  while (f < R) {
    uint64_t k = f < R - f ? f : R - f;
    memcpy(r + f, r, k);
    f += k;
  }
}

K rs0(K x) { return rsz(0, x); }

K rsz(int64_t n, K x) {
  if (n == NJ) {
    int t = tp(x);
    if (isatom(x)) return enl(x);
    if (t == T_RANGE) return gZ(x);
    if (t <= 17 || t == T_TABLE) return x;
    if (t == T_DICT) {
      K k = rsz(NJ, mR(pK(x)[0]));
      if (!k) return m0(x), (K)0;
      K v = rsz(NJ, mR(pK(x)[1]));
      m0(x);
      if (!v) return m0(k), (K)0;
      return mkDict(k, v);
    }
    return enl(x);
  }
  for (;;) {
    int t = tp(x);
    if (isatom(x)) { x = enl(x); continue; }
    if (t == T_RANGE) {
      int64_t a = pJ(x)[0], e = pJ(x)[1];
      uint64_t c = _N64(x);
      uint64_t mag = n < 0 ? (uint64_t)0 - (uint64_t)n : (uint64_t)n;
      if (mag <= c) {
        K r = n > 0 ? aE(a, a + n) : n < 0 ? aE(e + n, e) : mR(ce[T_BYTE]);
        m0(x);
        return r;
      }
      if (!(x = gZ(x))) return 0;
      continue;
    }
    if (t == T_DICT) {
      K k = rsz(n, mR(pK(x)[0]));
      if (!k) return m0(x), (K)0;
      K v = rsz(n, mR(pK(x)[1]));
      m0(x);
      if (!v) return m0(k), (K)0;
      return mkDict(k, v);
    }
    if (t == T_TABLE) {
      K cols = pK(x)[1];
      uint32_t c = nn(cols);
      K nc = aL(c);
      for (uint32_t i = 0; i < c; i++) pK(nc)[i] = 0;
      for (uint32_t i = 0; i < c; i++) {
        K e = rsz(n, mR(pK(cols)[i]));
        if (!e) { m0(nc); m0(x); return 0; }
        pK(nc)[i] = e;
      }
      K r = aM(mR(pK(x)[0]), nc);
      m0(x);
      return r;
    }
    if (t > 17) return et(x);
    uint64_t c = nn(x);
    uint64_t m = n < 0 ? (uint64_t)0 - (uint64_t)n : (uint64_t)n;
    if (m == c) return x;
    if (c == 0) {
      K e = io(x, 0);
      m0(x);
      x = enl(e);
      continue;
    }
    if (m > LIM) return ez(x);
    // start of the result within the endless repetition of x
    uint64_t s = n >= 0 ? 0 : m > c ? (c - m % c) % c : c - m;
    K r;
    if (t == T_LIST && m == 0) {
      r = aA0(0);
      m0(pK(r)[0]);
      pK(r)[0] = mkn(mR(pK(x)[0]));
      m0(x);
      return r;
    }
    r = anl(m, t);
    if (!r) return m0(x), (K)0;
    if (t == T_BOOL) bits_cycle(pG(r), pG(x), c, s, m);
    else if (m) bytes_cycle(pG(r), pG(x), c, s, m, isz(t));
    if (t == T_LIST) {
      mRn((uint32_t)m, pK(r));
      m0(x);
      return sqz(r);
    }
    m0(x);
    return r;
  }
}

// ---- append one item --------------------------------------------------------------------------
// stores y at index n of a vector resized to n+1; y's payload at the item width
static K store_at(K x, uint32_t n, K y) {
  x = aa(n + 1, x);
  int t = HD(x)->type;
  switch (t) {
    case T_BOOL: {
      uint8_t* p = pG(x);
      uint8_t b = (uint8_t)(1u << (n & 7));
      p[n >> 3] = (uint8_t)(ip(y) ? (p[n >> 3] | b) : (p[n >> 3] & ~b));
      break;
    }
    case T_BYTE: case T_CHAR: pC(x)[n] = (char)ip(y); break;
    case T_SHORT: pH(x)[n] = (int16_t)ip(y); break;
    case T_LIST: pK(x)[n] = y; return x;
    default:
      if (Tw[t] == 5) pI(x)[n] = ip(y);
      else pJ(x)[n] = isimm(y) ? (int64_t)ip(y) : bxj(y);
  }
  m0(y);
  return x;
}

// 1 when psh's typed fast path (or the same-type store) takes y into x of type t
static bool typed_fits(int t, K y) {
  int ty = tp(y);
  switch (t) {
    case T_BYTE: return ty == T_IA && ip(y) == (int8_t)ip(y);
    case T_CHAR: return ty == T_CA;
    case T_SHORT: return ty == T_IA && ip(y) == (int16_t)ip(y);
    case T_INT: return ty == T_IA;
    case T_SYM: return ty == T_SA;
    case T_LONG: return ty == T_IA || ty == T_JA;
    case T_FLOAT: return ty == T_FA;
    case T_BOOL: return ty == T_IA && (ip(y) == 0 || ip(y) == 1);
    default: return t >= 11 && t <= 17 && isdata_atom(ty) && TT[ty] == t;
  }
}

// an empty table keeps its schema: a row whose keys are its column names goes into its columns
static K psh_row(K x, K y) {
  x = mut(x);
  K cols = pK(x)[1] = mut(pK(x)[1]);
  K vals = pK(y)[1];
  uint32_t c = nn(cols);
  for (uint32_t i = 0; i < c; i++) {
    K e = psh(pK(cols)[i], vat(vals, i));
    pK(cols)[i] = e;
    if (!e) {  // the column is gone: put an empty one back so the table stays whole
      pK(cols)[i] = mR(ce[T_LIST]);
      m0(x);
      m0(y);
      return 0;
    }
  }
  m0(y);
  return x;
}

K psh(K x, K y) {
  for (;;) {
    uint64_t n = _N64(x);
    int tx = tp(x), ty = tp(y);
    bool xa = isatom(x);
    if (n >= LIM) { K a[2] = {x, y}; return ez8(a, 2); }
    if (tx == T_TABLE) {
      if (ty == T_DICT && mtc_(pK(y)[0], pK(x)[0]) && _N64(pK(y)[1]) == nn(pK(x)[1]))
        return psh_row(x, y);
      if (n == 0 && ty == T_DICT) { K a[2] = {x, y}; return err8(a, 2, "mismatch"); }
    }
    if (n == 0 && !xa && tx != T_DICT && tx != T_TABLE && !(tx <= 17 && tx >= 3 && typed_fits(tx, y))) {
      m0(x);
      return enl(y);
    }
    if (n == 0 && tx == T_TABLE) { m0(x); return enl(y); }
    if (tx == T_RANGE) { if (!(x = gZ(x))) return m0(y), (K)0; continue; }
    if (tx >= 3 && tx <= 17 && typed_fits(tx, y)) return store_at(x, (uint32_t)n, y);
    if (tx >= T_BOOL && tx <= T_LONG && (ty == T_IA || ty == T_JA)) {
      if (!sup(&x, &y)) return 0;
      continue;
    }
    if (tx == T_LIST) return store_at(x, (uint32_t)n, y);
    if (!(x = blw(x))) return m0(y), (K)0;
  }
}

// ---- join ---------------------------------------------------------------------------------------
static inline bool keyed(K d) {
  return tp(d) == T_DICT && tp(pK(d)[0]) == T_TABLE && tp(pK(d)[1]) == T_TABLE;
}
static inline bool generic_empty(K x) {
  return !isimm(x) && HD(x)->type == T_LIST && nn(x) == 0 && tp(pK(x)[0]) == T_CHAR && nn(pK(x)[0]) == 0;
}

// position of item `key` among the keys k (linear, by match), or -1
static int64_t key_pos(K k, K key) {
  uint64_t n = _N64(k);
  if (tp(k) == T_SYM && tp(key) == T_SA) {
    int32_t id = ip(key);
    for (uint64_t i = 0; i < n; i++)
      if (pI(k)[i] == id) return (int64_t)i;
    return -1;
  }
  for (uint64_t i = 0; i < n; i++) {
    K e = ii(k, i);
    int m = mtc_(e, key);
    m0(e);
    if (m) return (int64_t)i;
  }
  return -1;
}

// item i of the values v replaced by y (consumed); v widened or made general when needed
static K set_item(K v, uint64_t i, K y) {
  int t = tp(v);
  if (t == T_RANGE && !(v = gZ(v))) return m0(y), (K)0;
  t = tp(v);
  if (t >= T_BOOL && t <= T_LONG && (tp(y) == T_IA || tp(y) == T_JA) && !typed_fits(t, y)) {
    if (!sup(&v, &y)) return 0;
    t = tp(v);
  }
  if (t != T_LIST && !(t >= 3 && t <= 17 && typed_fits(t, y))) {
    if (!(v = blw(v))) return m0(y), (K)0;
    t = T_LIST;
  }
  v = mut(v);
  switch (t) {
    case T_LIST: m0(pK(v)[i]); pK(v)[i] = y; return v;
    case T_BOOL: {
      uint8_t b = (uint8_t)(1u << (i & 7));
      pG(v)[i >> 3] = (uint8_t)(ip(y) ? (pG(v)[i >> 3] | b) : (pG(v)[i >> 3] & ~b));
      break;
    }
    case T_BYTE: case T_CHAR: pC(v)[i] = (char)ip(y); break;
    case T_SHORT: pH(v)[i] = (int16_t)ip(y); break;
    default:
      if (Tw[t] == 5) pI(v)[i] = ip(y);
      else pJ(v)[i] = isimm(y) ? (int64_t)ip(y) : bxj(y);
  }
  m0(y);
  return v;
}

// x,y of two plain dicts: y's values overwrite x's at common keys, new keys are appended in
// y's order; consumes both
static K dupsert(K x, K y) {
  K k, v = kv(&k, x);
  K yk = pK(y)[0], yv = pK(y)[1];
  uint64_t m = _N64(yk);
  if (_N64(yv) != m) { m0(k), m0(v); return el(y); }
  for (uint64_t j = 0; j < m; j++) {
    K key = ii(yk, j), val = ii(yv, j);
    int64_t p = key_pos(k, key);
    if (p >= 0) {
      m0(key);
      v = set_item(v, (uint64_t)p, val);
      if (!v) { m0(k); m0(y); return 0; }
    } else {
      k = psh(k, key);
      if (!k) { m0(v); m0(val); m0(y); return 0; }
      v = psh(v, val);
      if (!v) { m0(k); m0(y); return 0; }
    }
  }
  m0(y);
  return mkDict(k, v);
}

static K cat1(K x, K y);

// both tables: joined column by column under x's names; consumes both. A table held once,
// with its column list, has its columns joined in place (a column held once grows there).
static K tcat(K x, K y) {
  K xc = pK(x)[1], yc = pK(y)[1];
  uint32_t c = nn(xc);
  if (HD(x)->rc == 1) row1_drop(x);
  if (HD(x)->rc == 1 && HD(xc)->rc == 1) {
    HD(x)->attr = HD(xc)->attr = 0;
    for (uint32_t i = 0; i < c; i++) {
      K e = cat1(pK(xc)[i], mR(pK(yc)[i]));
      pK(xc)[i] = e ? e : mR(ce[T_LIST]);  // a failed column: an empty one keeps x whole to free
      if (!e) { m0(x); m0(y); return 0; }
    }
    m0(y);
    return x;
  }
  K nc = aL(c);
  for (uint32_t i = 0; i < c; i++) pK(nc)[i] = 0;
  for (uint32_t i = 0; i < c; i++) {
    K e = cat10(mR(pK(xc)[i]), pK(yc)[i]);
    if (!e) { m0(nc); m0(x); m0(y); return 0; }
    pK(nc)[i] = e;
  }
  K r = aM(mR(pK(x)[0]), nc);
  m0(x);
  m0(y);
  return r;
}

// join that consumes both operands
static K cat1(K x, K y) {
  // a join of 2^32 items or more fails before either side is materialised
  if (!isimm(x) && !isimm(y) && tp(x) <= 17 && tp(y) <= 17 && _N64(x) + _N64(y) > LIM) {
    K a[2] = {x, y};
    return ez8(a, 2);
  }
  for (;;) {
    int tx = tp(x), ty = tp(y);
    if (tx == T_RANGE) { if (!(x = gZ(x))) return m0(y), (K)0; continue; }
    if (ty == T_RANGE) { if (!(y = gZ(y))) return m0(x), (K)0; continue; }
    bool xa = isatom(x), ya = isatom(y);
    if (!xa && !ya && tx <= 17 && ty <= 17) {
      uint64_t nx = nn(x), ny = nn(y);
      if (ny == 0) { m0(y); return x; }
      if (nx == 0) { m0(x); return y; }
      if (nx + ny > LIM) { K a[2] = {x, y}; return ez8(a, 2); }
      if (tx == ty) {
        uint32_t n = (uint32_t)(nx + ny);
        if (!(x = aaw(n, x))) return m0(y), (K)0;
        if (tx == T_BOOL) {
          uint8_t *o = pG(x), *p = pG(y);
          for (uint64_t k = 0; k < ny; k++) {
            uint64_t d = nx + k;
            uint8_t b = (uint8_t)(1u << (d & 7));
            if ((p[k >> 3] >> (k & 7)) & 1) o[d >> 3] |= b;
            else o[d >> 3] &= (uint8_t)~b;
          }
        } else {
          uint32_t s = isz(tx);
          memcpy(pG(x) + nx * s, pG(y), ny * s);
          if (tx == T_LIST) mRn((uint32_t)ny, pK(x) + nx);
        }
        m0(y);
        return x;
      }
      if (tx >= T_BOOL && tx <= T_LONG && ty >= T_BOOL && ty <= T_LONG) {
        if (!sup(&x, &y)) return 0;
        continue;
      }
      if (!(x = blw(x))) return m0(y), (K)0;
      if (!(y = blw(y))) return m0(x), (K)0;
      continue;
    }
    if (tx == T_DICT && ty == T_DICT) {
      bool kx = tp(pK(x)[0]) == T_TABLE, ky = tp(pK(y)[0]) == T_TABLE;
      if (keyed(x) && keyed(y)) { K r = kct(x, y); m0(y); return r; }
      if (keyed(x)) { K a[2] = {x, y}; return ky ? en8(a, 2) : et8(a, 2); }
      if (kx) { K a[2] = {x, y}; return en8(a, 2); }
      if (keyed(y)) { K a[2] = {x, y}; return et8(a, 2); }
      return dupsert(x, y);
    }
    if (!xa && tx <= T_TABLE && (ya || ty == T_DICT)) {
      if (keyed(y)) {
        if (tx == T_LIST && nn(x) == 0) { m0(x); return y; }
        if (tx == T_TABLE || nn(x) == 0) { K a[2] = {x, y}; return et8(a, 2); }
      }
      return psh(x, y);
    }
    if ((tx == T_TABLE || ty == T_TABLE) && !xa && !ya && tx <= T_TABLE && ty <= T_TABLE) {
      if (tx == T_TABLE && ty == T_TABLE) {
        // an empty table keeps its schema: its names must match the other's too
        bool named = nn(pK(x)[0]) && nn(pK(y)[0]);
        if (named && !mtc_(pK(x)[0], pK(y)[0])) { K a[2] = {x, y}; return ed8(a, 2); }
        if (_N64(y) == 0) { m0(y); return x; }
        if (_N64(x) == 0) { m0(x); return y; }
        return tcat(x, y);
      }
      if (_N64(y) == 0) { m0(y); return x; }
      if (_N64(x) == 0) { m0(x); return y; }
      if (!(x = blw(x))) return m0(y), (K)0;
      if (!(y = blw(y))) return m0(x), (K)0;
      continue;
    }
    if (tx == T_DICT) {
      if (keyed(x)) {
        if (ty == T_TABLE) { K a[2] = {x, y}; return et8(a, 2); }
        if (ty == T_LIST && nn(y) == 0) { m0(y); return x; }
        if (!ya && ty <= 17 && _N64(y) == 0) { K a[2] = {x, y}; return et8(a, 2); }
      } else if (ty == T_TABLE && !mtc_(pK(x)[0], pK(y)[0])) {
        if (_N64(y) == 0) { m0(y); return enl(x); }
        if (!(y = blw(y))) return m0(x), (K)0;
        x = aA1(x);
        continue;
      }
    }
    x = enl(x);
  }
}

K cat10(K x, K y) { return cat1(x, mR(y)); }

// x,:y with x held once by its slot (a variable or a list item): the join takes the slot's
// reference, so a vector or list with room grows in place and one without moves once into a
// block twice its size, and n appends cost O(n). Taken only where the join cannot fail on the
// way (x a non-empty vector or general list in a heap block, y no dict or table, the count in
// range; or x a table and y a row dict or a table of its columns), so that a variable never
// loses its value to a failed join.
int cat_in_place(K* slot, K y) {
  K x = *slot;
  if (isimm(x) || HD(x)->rc != 1 || !HD(x)->cls) return 0;
  int tx = HD(x)->type, ty = tp(y);
  if (tx == T_TABLE) {  // a row or a table of the same columns: each column grows in place
    uint64_t n = _N64(x);
    if (!n || n >= LIM || !nn(pK(x)[0]) || (ty != T_DICT && ty != T_TABLE) || keyed(y) ||
        !mtc_(pK(y)[0], pK(x)[0]))
      return 0;
    if (ty == T_DICT && _N64(pK(y)[1]) != nn(pK(x)[1])) return 0;
    if (ty == T_TABLE && n + _N64(y) > LIM) return 0;
  } else {
    if (!nn(x) || tx == T_RANGE || tx > T_TSPAN || ty == T_TABLE || ty == T_DICT) return 0;
    if (!isatom(y) && _N64(x) + _N64(y) > LIM) return 0;
  }
  *slot = cat1(x, mR(y));
  return *slot ? 1 : -1;
}

K cat(K x, K y) {
  if (generic_empty(x) && !isimm(y) && HD(y)->type >= 1 && HD(y)->type <= 17) {
    if (HD(y)->type == T_LIST && nn(y) == 0 && HD(y)->attr != HD(x)->attr) {
      y = mut(y);
      HD(y)->attr = HD(x)->attr;
    }
    return y;
  }
  if (tp(x) == T_DICT && attr(x) == A_SORTED) return cat1(mut(mR(x)), y);
  return cat1(mR(x), y);
}

// ---- keyed tables ---------------------------------------------------------------------------
K kcl(K a, K b) {
  K an_ = pK(a)[0], bn = pK(b)[0];
  if (mtc_(an_, bn)) return mR(b);
  uint32_t c = nn(an_);
  if (tp(an_) != T_SYM || tp(bn) != T_SYM || nn(bn) != c) return ed0();
  K cols = aL(c);
  for (uint32_t i = 0; i < c; i++) {
    int32_t id = pI(an_)[i];
    uint32_t j = 0;
    while (j < c && pI(bn)[j] != id) j++;
    if (j == c) {
      for (uint32_t q = 0; q < i; q++) m0(pK(cols)[q]);
      HD(cols)->n = 0, pK(cols)[0] = mR(ce[T_CHAR]);
      m0(cols);
      return ed0();
    }
    pK(cols)[i] = mR(pK(pK(b)[1])[j]);
  }
  return aM(mR(an_), cols);
}

// row positions of the rows of key table k among the rows of key table xk (same column
// order), -1 for a row not found: through find when it answers, else by matching rows
static int64_t* key_rows(K xk, K k, uint64_t m) {
  int64_t* pos = (int64_t*)arena_alloc(8 * (m ? m : 1));
  if (!pos) return (int64_t*)(void*)ez0();
  K xc = pK(xk)[1], kc = pK(k)[1];
  if (nn(xc) == 1) {  // one typed key column: the vector find
    K a = pK(xc)[0], b = pK(kc)[0];
    int ta = tp(a);
    if (ta == tp(b) && ta >= T_BOOL && ta <= 17 && ta != T_FLOAT) {
      K f = fnd(a, mR(b));
      if (f && !isatom(f) && _N64(f) == m && (f = ct(T_LONG, f)) && tp(f) == T_LONG) {
        for (uint64_t j = 0; j < m; j++) pos[j] = pJ(f)[j] == NJ ? -1 : pJ(f)[j];
        m0(f);
        return pos;
      }
      if (f) m0(f);
      else return 0;
    }
  }
  if (m) {  // several key columns: the table find, hashed through the combined row ids
    K f = fnd(xk, mR(k));
    if (f && !isatom(f) && _N64(f) == m && (f = ct(T_LONG, f)) && tp(f) == T_LONG) {
      for (uint64_t j = 0; j < m; j++) pos[j] = pJ(f)[j] == NJ ? -1 : pJ(f)[j];
      m0(f);
      return pos;
    }
    if (f) m0(f);
    err_clear();
  }
  uint32_t c = nn(xc);
  uint64_t n = _N64(xk);
  for (uint64_t j = 0; j < m; j++) {
    pos[j] = -1;
    for (uint64_t i = 0; i < n && pos[j] < 0; i++) {
      bool eq = true;
      for (uint32_t q = 0; q < c && eq; q++) {
        K a = vat(pK(xc)[q], i), b = vat(pK(kc)[q], j);
        eq = mtc_(a, b);
        m0(a), m0(b);
      }
      if (eq) pos[j] = (int64_t)i;
    }
  }
  return pos;
}

// the columns of table t (consumed) with rows of table u appended where miss[j], and rows of u
// written over rows pos[j] where found; 0 on failure
static K upsert_cols(K t, K u, const int64_t* pos, uint64_t m, bool amend) {
  t = mut(t);
  K cols = pK(t)[1] = mut(pK(t)[1]);
  K uc = pK(u)[1];
  for (uint32_t q = 0; q < nn(cols); q++) {
    K col = pK(cols)[q];
    pK(cols)[q] = 0;
    for (uint64_t j = 0; j < m && col; j++)
      if (amend && pos[j] >= 0) col = set_item(col, (uint64_t)pos[j], vat(pK(uc)[q], j));
    for (uint64_t j = 0; j < m && col; j++)
      if (pos[j] < 0) col = psh(col, vat(pK(uc)[q], j));
    if (!col) { pK(cols)[q] = mR(ce[T_LIST]); m0(t); return 0; }
    pK(cols)[q] = col;
  }
  return t;
}

K kct(K x, K y) {
  if (tp(pK(y)[0]) != T_TABLE) return et(x);
  K k = kcl(pK(x)[0], pK(y)[0]);
  if (!k) return m0(x), (K)0;
  K v = kcl(pK(x)[1], pK(y)[1]);
  if (!v) { m0(k); m0(x); return 0; }
  uint64_t m = _N64(k);
  if (_N64(v) != m && !tbl0(v)) { m0(k); m0(v); m0(x); return el0(); }
  ArenaMark mk = arena_mark();
  int64_t* pos = key_rows(pK(x)[0], k, m);
  if (!pos) { arena_release(mk); m0(k); m0(v); m0(x); return 0; }
  K xk, xv = kv(&xk, x);
  K nk = upsert_cols(xk, k, pos, m, false);
  K nv = nk ? upsert_cols(xv, v, pos, m, true) : (m0(xv), (K)0);
  arena_release(mk);
  m0(k), m0(v);
  if (!nv) { if (nk) m0(nk); return 0; }
  return mkDict(nk, nv);
}
