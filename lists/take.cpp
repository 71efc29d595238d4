// take.cpp: dyadic # (take, reshape, attribute forms, sub-dicts and sub-tables, replicate by
// a predicate) with its workers: reshape by a dimension list (rsh), chop into pieces (chp) and
// the filter shared with _ (flt).
#include "lists/lists.h"
#include "lists/find.h"
#include "lists/take.h"
#include "arith/cast.h"
#include "language/apply.h"
#include "group/group.h"

// Dyadic take and its workers. hsh picks a path from the type of x, then of y: symbol atoms set or
// clear attributes, functions filter through flt, integer atoms resize, and vectors select from
// dicts and tables or reshape through rsh. Here x is borrowed and y consumed, so x is retained
// with mR before it enters a result, and failing paths still dispose of y. LIM caps sizes that are
// later narrowed to 32 bits.
static const uint64_t LIM = 0xFFFFFFFFull;

static inline bool is_atom(K x) { return isimm(x) || HD(x)->type >= 20; }

// an empty general list whose prototype is the typed nulls shaped like proto (consumed)
static K empty_list(K proto) {
  K r = aA0(0);
  // Slot 0 holds the prototype even though the list is empty, so the old one is released before it
  // is replaced.
  m0(pK(r)[0]);
  pK(r)[0] = mkn(proto);
  return r;
}

K chp(int64_t n, K y) {
  if (n < 0) return ed(y);
  int t = tp(y);
  if (t == T_DICT || t == T_TABLE) return en(y);
  uint64_t c = _N64(y);
  // Rounded up, so the last piece may be short: 7 items by 3 gives (7 + 2) / 3 = 3 pieces, of 3, 3
  // and 1.
  uint64_t k = n == 0 ? 0 : (c + (uint64_t)n - 1) / (uint64_t)n;
  if (!k) {
    K e = slc(y, 0, 0);
    m0(y);
    return e ? empty_list(e) : 0;
  }
  K r = an((uint32_t)k, T_LIST);
  for (uint64_t i = 0; i < k; i++) {
    uint64_t a = i * (uint64_t)n, b = a + (uint64_t)n < c ? a + (uint64_t)n : c;
    pK(r)[i] = slc(y, (uint32_t)a, (uint32_t)b);
  }
  m0(y);
  return r;
}

// y in n rows cut at floor(count*i/n), lengths differing by at most one
static K rows_even(int64_t n, K y) {
  if (n < 0) return m0(y), ed0();
  if (n == 0) {
    K e = slc(y, 0, 0);
    m0(y);
    return e ? empty_list(e) : 0;
  }
  if ((uint64_t)n > LIM) return ez(y);
  unsigned __int128 c = _N64(y);
  K r = an((uint32_t)n, T_LIST);
  for (uint64_t i = 0; i < (uint64_t)n; i++) {
    // 7 items in 3 rows are cut at 0, 2, 4 and 7. With more rows than items, some rows are empty.
    uint64_t a = (uint64_t)(c * i / (uint64_t)n), b = (uint64_t)(c * (i + 1) / (uint64_t)n);
    pK(r)[i] = slc(y, (uint32_t)a, (uint32_t)b);
  }
  m0(y);
  return r;
}

// Resizes y to the product of the dimensions, then chops from the last dimension back to the
// second: 2 3 takes 6 items and chops them by 3.
K rsh(K d, K y) {
  int ty = tp(y);
  if (ty == T_TABLE || ty == T_DICT) return en(y);
  if (ty == T_RANGE && !(y = gZ(y))) return 0;
  if (is_atom(y)) y = enl(y);
  uint32_t nd = (uint32_t)_N64(d);
  if (!nd) {
    K r = io(y, 0);
    m0(y);
    return r;
  }
  if (nd > 256) return ez(y);
  K dl = ct(T_LONG, tp(d) == T_RANGE ? gZ(mR(d)) : mR(d));
  if (!dl) return m0(y), (K)0;
  int64_t* D = pJ(dl);
  if (nd == 1 && D[0] == NJ) return m0(dl), y;
  // A null leaves that dimension to the count of y: null 3 chops rows of 3, and 2 null cuts two
  // even rows.
  if (nd == 2 && D[0] == NJ) { int64_t n = D[1]; m0(dl); return chp(n, y); }
  if (nd == 2 && D[1] == NJ) { int64_t n = D[0]; m0(dl); return rows_even(n, y); }
  if (!_N64(y)) {
    // An empty y has nothing to repeat, so its item at index 0, the prototype, is used instead.
    K e = io(y, 0);
    m0(y);
    y = enl(e);
  }
  uint64_t prod = 1;
  for (uint32_t i = nd; i-- > 0;) {
    if (D[i] < 0) return m0(dl), ed(y);
    // A zero counts as 1 here so the outer dimensions still have something to chop. It takes
    // effect later through rs0, or through the final rsz when it is D[0].
    uint64_t h = D[i] > 1 ? (uint64_t)D[i] : 1;
    if (__builtin_mul_overflow(prod, h, &prod) || prod > LIM) return m0(dl), ez(y);
  }
  K r = rsz((int64_t)prod, y);
  for (uint32_t i = nd - 1; r && i >= 1; i--) {
    if (D[i] >= 1) r = chp(D[i], r);
    else if ((r = chp(1, r))) r = e1f(rs0, r);
  }
  if (r) r = rsz(D[0], r);
  m0(dl);
  return r;
}

// f takes exactly one argument
static bool monadic_fn(K f) {
  int t = tp(f);
  if (t >= T_LAMBDA && t <= T_DERIVED) return vbyte(f) == 1;
  if (t == T_VERB1 || t == T_ADVERB) return true;
  if (t == T_EXTERN) return extarity(f) == 1;
  return false;
}

// Mode 1 takes the results of f as repeat counts, mode 0 keeps the items whose result is 0. For 10
// 20 30 with results 2 0 1, mode 1 gives 10 10 30 and mode 0 gives ,20. A dict instead keeps the
// entries whose result matches mode.
K flt(K f, K y, int mode) {
  if (!monadic_fn(f)) return er(y);
  if (tp(y) == T_DICT) {
    static K slot;
    K a[3] = {mR(f), y, ai(mode)};
    return k8(&slot, "{(!y)[i]!(.y)i:&z~/:x@.y}", a, 3);
  }
  K g = _1(f, mR(y));
  if (!g) return m0(y), (K)0;
  // An empty result has no counts to convert, whatever its type, so an empty byte vector replaces
  // it before the cast.
  if (!is_atom(g) && !_N64(g)) { m0(g); g = mR(ce[T_BYTE]); }
  if (!(g = ct(T_LONG, g))) return m0(y), (K)0;
  uint64_t c = _N64(y);
  bool at = is_atom(g);
  if (!at && _N64(g) != c) { m0(g); return el(y); }
  const int64_t* G = at ? 0 : pJ(g);
  int64_t g0 = at ? bxj(g) : 0;
  if (tp(g) == T_IA) g0 = ip(g);
  uint64_t total = 0;
  for (uint64_t i = 0; i < c; i++) {
    int64_t v = at ? g0 : G[i];
    if (mode) {
      if (v < 0 || (uint64_t)v > LIM) { m0(g); return ed(y); }
      // Both terms are at most LIM, so the sum cannot wrap before it is checked.
      total += (uint64_t)v;
      if (total > LIM) break;
    } else total += v == 0;
  }
  if (total > LIM) { m0(g); return ez(y); }
  if (!total || is_atom(y)) {  // copies of one item need no positions
    m0(g);
    return total ? rsz((int64_t)total, y) : rs0(y);
  }
  bool wide = c > 0x7FFFFFFFull;  // positions as 32-bit ints unless the count needs longs
  K ix = an((uint32_t)total, wide ? T_LONG : T_INT);
  uint64_t k = 0;
  for (uint64_t i = 0; i < c; i++) {
    int64_t v = at ? g0 : G[i];
    int64_t reps = mode ? v : v == 0;
    for (int64_t q = 0; q < reps; q++, k++)
      if (wide) pJ(ix)[k] = (int64_t)i;
      else pI(ix)[k] = (int32_t)i;
  }
  m0(g);
  K r = i1(y, ix);
  m0(y);
  return r;
}

// the attribute forms: the empty symbol clears, s u p g set through the grouping code
static K hsh_attr(K x, K y) {
  const char* s = su(ip(x));
  int ty = tp(y);
  if (!s[0]) {
    if (is_atom(y) || ty > T_DICT) return et(y);
    if (ty == T_RANGE) return y;
    // y may be shared, so mut precedes the write to its header.
    y = mut(y);
    HD(y)->attr = A_NONE;
    return y;
  }
  char c = s[0];
  if (s[1] || (c != 's' && c != 'u' && c != 'p' && c != 'g')) return et(y);
  if (is_atom(y) || ty > T_DICT) return et(y);
  if (ty == T_TABLE) return c == 's' ? atkeys(y, 1) : et(y);
  if (ty == T_DICT) {
    if (c != 's') return et(y);
    K k = mR(pK(y)[0]);
    K mk = atkeys(k, tp(k) == T_TABLE);
    if (!mk) return m0(y), (K)0;
    K r = mkDict(mk, mR(pK(y)[1]));
    m0(y);
    // The mark goes on the dict as well as on its keys.
    HD(r)->attr = A_SORTED;
    return r;
  }
  return atlist(c, y);
}

K hsh(K x, K y) {
  int tx = tp(x);
  if (tx == T_SA) return hsh_attr(x, y);
  if (tx >= 33) return et(y);
  if (is_func(tx)) return flt(x, y, 1);
  if (tx == T_IA) return rsz(ip(x), y);
  if (tx == T_JA) return rsz(bxj(x), y);
  if (tx >= 18) return et(y);
  int ty = tp(y);
  if (ty == T_DICT) {
    K keys = pK(y)[0];
    if (tp(keys) == T_TABLE) return en(y);
    K pos = fnd(keys, mR(x));
    if (!pos) return m0(y), (K)0;
    // An atom position means x matched as one key, not as a list of keys.
    if (tp(keys) == T_LIST && nn(keys) && is_atom(pos)) { m0(pos); return en(y); }
    K v = i1(pK(y)[1], pos);
    m0(y);
    // x itself becomes the keys, so a key missing from y still gets an entry.
    return v ? mkDict(mR(x), v) : 0;
  }
  if (ty == T_TABLE && tx == T_SYM) {
    K cols = i1(y, mR(x));
    m0(y);
    return cols ? aM(mR(x), cols) : 0;
  }
  if (tx >= T_RANGE && tx <= T_LONG) return rsh(x, y);
  return et(y);
}
