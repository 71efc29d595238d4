// drop.cpp: dyadic _ (drop, filter out, cut, removal of one item, of dict keys and of table
// columns) with drop (drp) and the direct cut of typed vectors (cutC).
#include "lists/lists.h"
#include "lists/find.h"
#include "lists/take.h"
#include "arith/cast.h"
#include "language/apply.h"

static inline bool is_atom(K x) { return isimm(x) || HD(x)->type >= 20; }
static inline bool is_intatom(int t) { return t == T_IA || t == T_JA; }
static inline int64_t ival(K x) { return tp(x) == T_IA ? ip(x) : bxj(x); }

// Consumes y, also when it fails. Tables and dicts recurse with the same n, so their columns, or
// keys and values, stay the same length.
K drp(int64_t n, K y) {
  int t = tp(y);
  if (is_atom(y)) return er(y);
  if (t == T_RANGE) {
    int64_t a = pJ(y)[0], e = pJ(y)[1];
    uint64_t c = (uint64_t)(e - a);
    uint64_t mag = n < 0 ? (uint64_t)0 - (uint64_t)n : (uint64_t)n;  // |0N| without overflow
    uint64_t m = mag < c ? mag : c;
    m0(y);
    if (m == c) return mR(ce[T_BYTE]);
    return n >= 0 ? aE(a + (int64_t)m, e) : aE(a, e - (int64_t)m);
  }
  if (t == T_TABLE) {
    K cols = pK(y)[1];
    uint32_t k = nn(cols);
    K nc = aL(k);
    // Every slot gets a valid atom first, so that m0(nc) can free a half-filled list when a later
    // column fails.
    for (uint32_t i = 0; i < k; i++) pK(nc)[i] = ai(0);
    for (uint32_t i = 0; i < k; i++) {
      K c = drp(n, mR(pK(cols)[i]));
      if (!c) { m0(nc); m0(y); return 0; }
      pK(nc)[i] = c;
    }
    K r = aM(mR(pK(y)[0]), nc);
    m0(y);
    return r;
  }
  if (t == T_DICT) {
    K k = drp(n, mR(pK(y)[0]));
    if (!k) return m0(y), (K)0;
    K v = drp(n, mR(pK(y)[1]));
    m0(y);
    if (!v) return m0(k), (K)0;
    return mkDict(k, v);
  }
  int64_t c = nn(y);
  if (!c) return y;
  if (n == NJ) return rs0(y);
  // Clamping keeps the slice bounds within 0..c: with c=5, n=2 slices 2..5, n=-2 gives k=-2 and
  // slices 0..3, and n=9 gives the empty 5..5.
  int64_t k = n < -c ? -c : n > c ? c : n;
  // A tail drop on a y held once only lowers the count, with no copy. Dropping everything (k ==
  // -c) goes to slc instead, which builds the empty result.
  if (k <= 0 && k > -c && rcnt(y) == 1) {
    if (!k) return y;
    uint32_t m = (uint32_t)(c + k);
    if (t == T_LIST) {
      // The cut items' references must be released before the count shrinks, as nothing reaches
      // them afterwards.
      for (uint32_t i = m; i < (uint32_t)c; i++) m0(pK(y)[i]);
      HD(y)->n = m;
      HD(y)->attr = A_NONE;
      return sqz(y);
    }
    HD(y)->n = m;
    HD(y)->attr = A_NONE;
    return y;
  }
  K r = slc(y, (uint32_t)(k > 0 ? k : 0), (uint32_t)(c + (k < 0 ? k : 0)));
  m0(y);
  return r;
}

// Returns 0 with y still owned by the caller and no error left from the index conversion, so und
// can retry through cut_lambda; y is consumed only on success. Items before the first index appear
// in no piece: 2 5 on seven items gives 2..5 and 5..7.
K cutC(K x, K y) {
  K ix = ct(T_LONG, tp(x) == T_RANGE ? gZ(mR(x)) : mR(x));
  if (!ix) { err_clear(); return 0; }
  uint32_t m = nn(ix);
  const int64_t* p = pJ(ix);
  int64_t c = nn(y);
  for (uint32_t i = 0; i < m; i++) {
    int64_t nx = i + 1 < m ? p[i + 1] : c;
    if (p[i] < 0 || nx < p[i] || (i + 1 == m && p[i] > c)) { m0(ix); return 0; }
  }
  if (!m) { m0(ix); m0(y); return mR(ce[T_LIST]); }
  K r = an(m, T_LIST);
  for (uint32_t i = 0; i < m; i++) {
    int64_t nx = i + 1 < m ? p[i + 1] : c;
    pK(r)[i] = slc(y, (uint32_t)p[i], (uint32_t)nx);
  }
  m0(ix);
  m0(y);
  return r;
}

// General cut by indexing: for x=0 2 and five items, the differences of 0 2 5 give lengths 2 3,
// hence the index lists 0 1 and 2 3 4.
static K cut_lambda(K x, K y) {
  static K slot;
  return k2(&slot, "{y$[|/0<':x,#y;`err\"domain\";x+!'1_-':x,#y]}", x, y);
}

// x without item i (i in range); borrows x
static K drop_item(K x, uint32_t i) {
  int t = tp(x);
  uint32_t c = nn(x);
  if (t == T_LIST) {
    if (c == 1) {
      K r = aA0(0);
      // An empty general list still owns one item in slot 0, so the one aA0 put there is released
      // before it is replaced.
      m0(pK(r)[0]);
      pK(r)[0] = mkn(io(x, 0));
      return r;
    }
    K r = an(c - 1, T_LIST);
    memcpy(pK(r), pK(x), 8 * (uint64_t)i);
    memcpy(pK(r) + i, pK(x) + i + 1, 8 * (uint64_t)(c - 1 - i));
    // memcpy copied bare references; each kept item now has a second owner and needs its count
    // raised.
    mRn(c - 1, pK(r));
    return sqz(r);
  }
  uint32_t s = (1u << Tw[t]) >> 3;
  K r = an(c - 1, t);
  memcpy(pG(r), pG(x), (uint64_t)i * s);
  memcpy(pG(r) + (uint64_t)i * s, pG(x) + (uint64_t)(i + 1) * s, (uint64_t)(c - 1 - i) * s);
  return r;
}

// x without item y (an int or long atom); borrows x, consumes y
static K remove_one(K x, K y) {
  int64_t i = ival(y);
  m0(y);
  int t = tp(x);
  if (t == T_TABLE) {
    K cols = pK(x)[1];
    uint32_t k = nn(cols);
    K nc = aL(k);
    for (uint32_t j = 0; j < k; j++) pK(nc)[j] = ai(0);
    for (uint32_t j = 0; j < k; j++) {
      // Each call consumes its index atom, so every column gets a fresh one.
      K c = remove_one(pK(cols)[j], aint(i));
      if (!c) return m0(nc), (K)0;
      pK(nc)[j] = c;
    }
    return aM(mR(pK(x)[0]), nc);
  }
  K v = mR(x);
  if (t == T_RANGE && !(v = gZ(v))) return 0;
  // Bools are packed bits, which drop_item's whole-byte copies cannot handle, so the result is a
  // byte vector.
  if (t == T_BOOL && !(v = ct(T_BYTE, v))) return 0;
  // An index out of range, negative ones included, removes nothing.
  if (i < 0 || i >= (int64_t)_N64(v)) return v;
  K r = drop_item(v, (uint32_t)i);
  m0(v);
  return r;
}

static bool numeric_t(int t) { return (t >= T_RANGE && t <= T_FLOAT) || (t >= T_IA && t <= T_FA); }
static bool cxn_(int a, int b) {
  bool ca = a == T_CHAR || a == T_CA, cb = b == T_CHAR || b == T_CA;
  return (numeric_t(a) && cb) || (ca && numeric_t(b));
}

static K over_und(K x, K y) {
  static K slot;
  return k2(&slot, "_/", x, y);
}

// keys y removed from the dict x
static K und_dict(K x, K y) {
  K keys = pK(x)[0];
  K pos = fnd(keys, mR(y));
  if (!pos) {
    int tk = tp(keys), ty = tp(y);
    bool nested = false;
    if (ty == T_LIST)
      for (uint32_t i = 0; i < nn(y); i++) nested |= !is_atom(pK(y)[i]);
    if (tk == T_LIST || tk == T_TABLE || nested || !cxn_(tk, ty)) return m0(y), (K)0;
    // A number sought among chars, or the reverse, counts as a key that is absent, so the find's
    // error is dropped and x comes back unchanged.
    err_clear();
    if (ty == T_LIST) return over_und(x, y);
    m0(y);
    return mR(x);
  }
  int tp_ = tp(pos);
  if (is_intatom(tp_)) {
    m0(y);
    int64_t i = ival(pos);
    m0(pos);
    if (i == NJ) return mkDict(mR(keys), mR(pK(x)[1]));
    // The same position leaves both keys and values, which keeps them paired.
    K k = remove_one(keys, aint(i));
    if (!k) return 0;
    K v = remove_one(pK(x)[1], aint(i));
    if (!v) return m0(k), (K)0;
    return mkDict(k, v);
  }
  // Several keys are removed by folding over y rather than by these positions, since each removal
  // shifts the ones after it.
  if (tp_ >= T_RANGE && tp_ <= T_LONG) { m0(pos); return over_und(x, y); }
  m0(pos);
  return en(y);
}

// Borrows x and consumes y. The order of tests matters: an int atom x means drop even when y is a
// dict or table.
K und(K x, K y) {
  int tx = tp(x), ty = tp(y);
  if (is_intatom(tx)) return drp(ival(x), y);
  if (is_func(tx)) return flt(x, y, 0);
  if (tx == T_DICT) return und_dict(x, y);
  if (tx >= T_RANGE && tx <= T_LONG && !is_atom(y) && ty != T_DICT) {
    if (ty >= T_BYTE && ty <= T_SYM) {
      K r = cutC(x, y);
      if (r) return r;
    }
    return cut_lambda(x, y);
  }
  if (!is_atom(x) && is_intatom(ty)) return remove_one(x, y);
  if (ty == T_DICT) {
    static K slot;
    return k2(&slot, "{$[#x;((!y)@&(#(),x)=((),x)?!y)#y;y]}", x, y);
  }
  if (ty == T_TABLE) {
    // A table is flipped so that its column names become dict keys, reduced by the dict case, and
    // flipped back.
    K d = flp(y);
    if (!d) return 0;
    K r = und(x, d);
    return r ? flp(r) : 0;
  }
  return et(y);
}
