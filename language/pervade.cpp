// pervade.cpp: the drivers that carry a primitive C function over lists, dicts and tables
// (e1f l2f r2f e2f and the empty cases o1f o2f), dict-with-dict alignment by key (e2d d0 dkey),
// each over dicts (em), raze (raz) and the common-length test of flip (cfm).
#include "language/apply.h"
#include "language/verbs.h"
#include "lists/lists.h"
#include "lists/find.h"
#include "arith/arith.h"
#include "arith/cast.h"
#include "language/nyi.h"
#include "language/vm.h"
#include "runtime/par.h"

// Both accessors hand out borrowed references: a caller that keeps the part past the dict's
// release must take its own with mR first.
static inline K dkeys(K d) { return pK(d)[0]; }
static inline K dvals(K d) { return pK(d)[1]; }

// the fill item's result as an empty value: 0 # enlist p
static K emp(K p) {
  if (!p) return 0;
  K e = enl(p);
  if (!e) return 0;
  return rsz(0, e);
}

// The result type for an empty x is found by running fn on the item io gives for index 0 and
// keeping zero of what comes back. whr is the exception and starts from the empty int vector.
// Consumes x.
K o1f(F1 fn, K x) {
  K p = fn == whr ? mR(ce[T_INT]) : fn(io(x, 0));
  m0(x);
  return emp(p);
}

K o2f(F2 fn, K x, K y) { return emp(fn(x, y)); }

// a new general list of n items to be filled by psh
static inline K acc(uint64_t n) { return aA0(n > 0xffffffffu ? 0xffffffffu : (uint32_t)n); }

// Consumes x, and fn consumes each item it is given. Atoms go straight to fn, a dict recurses into
// its values and keeps its keys, and an empty list is settled by o1f.
K e1f(F1 fn, K x) {
  int t = tp(x);
  if (t >= T_IA) return fn(x);
  if (t == T_DICT) {
    K k;
    K v = kv(&k, x);
    v = e1f(fn, v);
    if (!v) { m0(k); return 0; }
    return mkDict(k, v);
  }
  uint64_t n = _N64(x);
  if (n == 0) return o1f(fn, x);
  if (cstack_check()) { m0(x); return 0; }  // deep nesting: 'stack, not a crash
  if (t == T_LIST) {
    x = mut(x);
    K* p = pK(x);
    for (uint32_t i = 0; i < (uint32_t)n; i++) {
      K r = fn(p[i]);
      // fn has already consumed p[i], so the slot gets NIL before x is released; otherwise the
      // same item would be released twice.
      if (!r) { p[i] = NIL; m0(x); return 0; }
      p[i] = r;
    }
    return sqz(x);
  }
  if (t == T_RANGE || (t >= T_BYTE && t <= T_LONG)) {
    if (n > 0xffffffffu) { m0(x); return ez0(); }
    K r = an((uint32_t)n, T_LIST);
    // The count starts at 0 and grows with each stored result, so a failure at item 2 releases
    // just items 0 and 1 of r.
    HD(r)->n = 0;
    pK(r)[0] = 0;
    for (uint32_t i = 0; i < (uint32_t)n; i++) {
      K a;
      switch (t) {
        // A range stores its start, not its items: with start 5, item 2 is 5 + 2 = 7.
        case T_RANGE: a = aint(pJ(x)[0] + (int64_t)i); break;
        case T_BYTE: a = ai(pB(x)[i]); break;
        case T_SHORT: a = ai(pH(x)[i]); break;
        case T_INT: a = ai(pI(x)[i]); break;
        default: a = aint(pJ(x)[i]); break;
      }
      K v = fn(a);
      if (!v) {
        // With nothing stored yet, slot 0 is still 0. An empty general list keeps its prototype
        // there, so the empty char vector is put in to leave a well-formed value for m0.
        if (i == 0) { HD(r)->n = 0; pK(r)[0] = mR(ce[T_CHAR]); }
        m0(r);
        m0(x);
        return 0;
      }
      pK(r)[i] = v;
      HD(r)->n = i + 1;
    }
    m0(x);
    return sqz(r);
  }
  K r = acc(n);
  for (uint64_t i = 0; i < n; i++) {
    K v = fn(ii(x, i));
    if (!v) { m0(r); m0(x); return 0; }
    r = psh(r, v);
    // psh takes over r and v even when it fails, which leaves x alone to release.
    if (!r) { m0(x); return 0; }
  }
  m0(x);
  return r;
}

// Applies fn to each item of x against the whole of y. x is borrowed and y consumed on every path;
// as fn consumes its right argument, each call gets a fresh reference to y, and the left item is
// released here.
K l2f(F2 fn, K x, K y) {
  int t = tp(x);
  if (t >= T_IA) return fn(x, y);
  if (t == T_DICT) {
    K v = l2f(fn, dvals(x), y);
    if (!v) return 0;
    return mkDict(mR(dkeys(x)), v);
  }
  uint64_t n = _N64(x);
  if (cstack_check()) { m0(y); return 0; }
  if (n == 0) {
    K f = io(x, 0);
    K r = o2f(fn, f, y);
    m0(f);
    return r;
  }
  K r = acc(n);
  for (uint64_t i = 0; i < n; i++) {
    K a = ii(x, i);
    K v = fn(a, mR(y));
    m0(a);
    if (!v) { m0(r); m0(y); return 0; }
    r = psh(r, v);
    if (!r) { m0(y); return 0; }
  }
  m0(y);
  return r;
}

// The mirror of l2f: the whole of x meets each item of y. x is borrowed throughout and y consumed,
// and each item taken from y passes into fn, so the loop has no item to release.
K r2f(F2 fn, K x, K y) {
  int t = tp(y);
  if (t >= T_IA) return fn(x, y);
  if (t == T_DICT) {
    K k;
    K v = kv(&k, y);
    v = r2f(fn, x, v);
    if (!v) { m0(k); return 0; }
    return mkDict(k, v);
  }
  uint64_t n = _N64(y);
  if (cstack_check()) { m0(y); return 0; }
  if (n == 0) {
    K f = io(y, 0);
    m0(y);
    return o2f(fn, x, f);
  }
  K r = acc(n);
  for (uint64_t i = 0; i < n; i++) {
    K v = fn(x, ii(y, i));
    if (!v) { m0(r); m0(y); return 0; }
    r = psh(r, v);
    if (!r) { m0(y); return 0; }
  }
  m0(y);
  return r;
}

// The number is the verb's index in the list (+;-;*;%;&;|;,) inside the DKEY texts, so both must
// keep the same order; mxm, for instance, gives 5 and selects |. A result of -1 sends e2d to the
// general alignment over the union of keys.
int dac(F2 fn) {
  if (fn == add) return 0;
  if (fn == sub) return 1;
  if (fn == mul) return 2;
  if (fn == dvd) return 3;
  if (fn == mnm || fn == mnu) return 4;
  if (fn == mxm || fn == mxu) return 5;
  if (fn == cat) return 6;
  return -1;
}

static inline bool glist(K x) { return tp(x) == T_LIST; }
// the generic empty list: an empty general list whose prototype is the empty char vector
static inline bool gempty(K x) {
  return tp(x) == T_LIST && nn(x) == 0 && tp(pK(x)[0]) == T_CHAR && nn(pK(x)[0]) == 0;
}

// Builds a replacement for the empty dict a, borrowing both arguments. Where a's keys or values
// are an untyped general list, that part is taken from b through rs0, so the later join works on
// b's type; a part that already has a type is kept. General keys in a nonempty b also cause the
// replacement.
K d0(K a, K b) {
  K ka = dkeys(a), kb = dkeys(b), va = dvals(a), vb = dvals(b);
  bool bk = _N(kb) > 0;
  K k, v;
  if ((bk && (glist(ka) || glist(kb))) || (!bk && glist(ka) && !glist(kb))) k = rs0(mR(kb));
  else k = mR(ka);
  if (glist(va) && !(!bk && glist(vb))) v = rs0(mR(vb));
  else v = mR(va);
  if (!k || !v) { if (k) m0(k); if (v) m0(v); return 0; }
  return mkDict(k, v);
}

// shape of a key list: general-list nesting along first items, plus 1 when it ends in a vector
static int kshape(K k) {
  // A symbol vector gives 1, a list of symbol vectors 2, and a list starting with an atom 1, the
  // same as a vector. Only first items are followed, and at most 64 steps are taken.
  int d = 0;
  for (int guard = 0; guard < 64; guard++) {
    int t = tp(k);
    if (t == T_DICT || t == T_TABLE) { k = pK(k)[1]; continue; }
    if (t == T_LIST) {
      d++;
      if (!nn(k)) return d;
      k = pK(k)[0];
      continue;
    }
    return t < T_TABLE ? d + 1 : d;
  }
  return d;
}

static K dkey_f8, dkey_f;
// yo holds the positions of y's keys that x lacks; iy gives each x key its position in ky, or null
// if absent or a repeat of an earlier x key. b and xo split x into matched and unmatched
// positions, and the final grade restores x's order with y's new keys behind. Adding `a`b!1 2 and
// `b`c!10 20 gives yo=1, b=1, xo=0 and values 1 12 20. Under subtraction the lone y values are
// negated, giving 1 -8 -20.
static const char* const DKEY_F8 =
    "{[c;kx;vx;ky;vy]yo:$[#kx;&(#kx)=kx?ky;!#ky];iy:$[#ky;@[r;&(#ky)=r:ky?kx;:;0N];(#kx)#0N];"
    "iy:$[#kx;@[iy;&~(kx?kx)=!#kx;:;0N];iy];b:&~^iy;xo:&^iy;f:(+;-;*;%;&;|;,)c;u:c>1;"
    "r:$[c=6;f'[vx b;vy iy b];#b;f[vx b;vy iy b];()];"
    "(kx,ky yo)!((vx xo),r,$[(#yo)&c=1;0-vy yo;vy yo])@<xo,b,(#kx)+!#yo}";
// Unlike the text above, unmatched values on both sides pass through the verb for c below 3, with
// u as the other operand: 0 for + and -, 1 for *. For %, & and | they are carried over as they
// stand.
static const char* const DKEY_F =
    "{[c;kx;vx;ky;vy]yo:$[#kx;&(#kx)=kx?ky;!#ky];iy:$[#ky;@[r;&(#ky)=r:ky?kx;:;0N];(#kx)#0N];"
    "iy:$[#kx;@[iy;&~(kx?kx)=!#kx;:;0N];iy];b:&~^iy;xo:&^iy;f:(+;-;*;%;&;|;,)c;u:c>1;"
    "r:f[vx b;vy iy b];"
    "(kx,ky yo)!($[c<3;f[vx xo;u];vx xo],r,$[c<3;f[u;vy yo];vy yo])@<xo,b,(#kx)+!#yo}";

// Borrows x and consumes y. Two empty dicts and identical keys are settled here without running a
// lambda; keyed selects DKEY_F, which e2d asks for when both key parts are tables.
K dkey(int c, F2 fn, K x, K y, int keyed) {
  K kx = dkeys(x), ky = dkeys(y), vx = dvals(x), vy = dvals(y);
  K r;
  // A generic empty dict adds nothing, so the other operand is the answer. Returning y hands its
  // reference on, while the borrowed x needs a new one.
  if (_N(kx) == 0 && _N(ky) == 0) {
    if (gempty(ky) && gempty(vy)) { m0(y); return mR(x); }
    if (gempty(kx) && gempty(vx)) return y;
    K v = c == 6 ? e2f(fn, vx, mR(vy)) : fn(vx, mR(vy));
    if (!v) { m0(y); return 0; }
    r = mkDict(mR(gempty(kx) ? ky : kx), v);
    m0(y);
    return r;
  }
  // With matching keys the values already line up and fn can take them whole. Join (c = 6) is left
  // out because it would append one value list to the other instead of pairing items.
  if (c >= 0 && c <= 5 && mtc_(kx, ky)) {
    K v = fn(vx, mR(vy));
    m0(y);
    if (!v) return 0;
    return mkDict(mR(kx), v);
  }
  // The references are taken before y is released, since ky and vy are borrowed from it.
  K a[5] = {ai(c), mR(kx), mR(vx), mR(ky), mR(vy)};
  m0(y);
  return keyed ? k8(&dkey_f, DKEY_F, a, 5) : k8(&dkey_f8, DKEY_F8, a, 5);
}

K e2d(int c, F2 fn, K x, K y) {
  K kx = dkeys(x), ky = dkeys(y);
  // An empty side has no meaningful key shape, so the comparison needs keys on both sides.
  if (_N(kx) && _N(ky) && kshape(kx) != kshape(ky)) return ed(y);
  bool tx = tp(kx) == T_TABLE, ty = tp(ky) == T_TABLE;
  if (c >= 0 && !tx && !ty) return dkey(c, fn, x, y, 0);
  if (c >= 0 && c <= 5 && tx && ty) {
    K vx = dvals(x), vy = dvals(y);
    bool vtx = tp(vx) == T_TABLE, vty = tp(vy) == T_TABLE;
    if (vtx != vty) return et(y);
    K k2 = kcl(kx, ky);
    if (!k2) { m0(y); return 0; }
    K v2 = vtx ? kcl(vx, vy) : mR(vy);
    if (!v2) { m0(k2); m0(y); return 0; }
    m0(y);
    K y2 = mkDict(k2, v2);
    K r = dkey(c, fn, x, y2, 1);
    return r;
  }
  // Only c = -1 gets here. Both dicts are indexed by the distinct keys of x followed by those of
  // y, and the two aligned value lists then go through e2f pairwise.
  if (!tx && !ty) {
    K u = unq(cat(kx, mR(ky)));
    if (!u) { m0(y); return 0; }
    K a = _1(x, mR(u));
    K b = a ? _1(y, mR(u)) : 0;
    m0(y);
    if (!b) { if (a) m0(a); m0(u); return 0; }
    K v = e2f(fn, a, b);
    m0(a);
    if (!v) { m0(u); return 0; }
    return mkDict(u, v);
  }
  return en(y);
}

// Borrows x and consumes y, as fn does. A dict against a non-dict recurses into its values; two
// dicts go to e2d, after d0 has given an untyped empty side the other's types.
K e2f(F2 fn, K x, K y) {
  int tx = tp(x), ty = tp(y);
  bool dx = tx == T_DICT, dy = ty == T_DICT;
  if (tx >= T_IA && ty >= T_IA) return fn(x, y);
  if (dx && !dy) {
    K v = e2f(fn, dvals(x), y);
    if (!v) return 0;
    return mkDict(mR(dkeys(x)), v);
  }
  if (dy && !dx) {
    K k;
    K v = kv(&k, y);
    v = e2f(fn, x, v);
    if (!v) { m0(k); return 0; }
    return mkDict(k, v);
  }
  if (dx && dy) {
    int c = dac(fn);
    K kx = dkeys(x), ky = dkeys(y);
    bool ex = _N(kx) == 0, ey = _N(ky) == 0;
    if (!ex && ey) {
      if (glist(ky) || glist(dvals(y)) || glist(kx)) {
        K y2 = d0(y, x);
        m0(y);
        if (!y2) return 0;
        y = y2;
      }
      return e2d(c, fn, x, y);
    }
    if (ex && !ey) {
      if (glist(kx) || glist(dvals(x)) || glist(ky)) {
        K x2 = d0(x, y);
        if (!x2) { m0(y); return 0; }
        K r = e2d(c, fn, x2, y);
        m0(x2);
        return r;
      }
      return e2d(c, fn, x, y);
    }
    if (ex && ey) {
      if (c >= 0 && tp(kx) != T_TABLE && tp(ky) != T_TABLE) return e2d(c, fn, x, y);
      if (glist(dvals(x)) && glist(dvals(y))) { m0(y); return mR(x); }
      // Both replacements are built from the original operands before y goes, as each reads the
      // types of the other.
      K x2 = d0(x, y), y2 = d0(y, x);
      m0(y);
      if (!x2 || !y2) { if (x2) m0(x2); if (y2) m0(y2); return 0; }
      K r = e2d(c, fn, x2, y2);
      m0(x2);
      return r;
    }
    return e2d(c, fn, x, y);
  }
  // An atom is repeated against each item of the other side: an atom with a 3-item list gives nx =
  // 1, ny = 3 and n = 3. The length test therefore applies only when both are lists.
  bool ax = tx >= T_IA, ay = ty >= T_IA;
  uint64_t nx = ax ? 1 : _N64(x), ny = ay ? 1 : _N64(y);
  if (!ax && !ay && nx != ny) return el(y);
  if (cstack_check()) { m0(y); return 0; }
  uint64_t n = ax ? ny : nx;
  if (n == 0) {
    K a = io(x, 0), b = io(y, 0);
    m0(y);
    K r = o2f(fn, a, b);
    m0(a);
    return r;
  }
  K r = acc(n);
  for (uint64_t i = 0; i < n; i++) {
    K a = ax ? mR(x) : ii(x, i);
    K b = ay ? mR(y) : ii(y, i);
    K v = fn(a, b);
    m0(a);
    if (!v) { m0(r); m0(y); return 0; }
    r = psh(r, v);
    if (!r) { m0(y); return 0; }
  }
  m0(y);
  return r;
}

// ---- each over dicts ------------------------------------------------------------------------
K em(K f, K* args, int n) {
  // Works in two passes: gather the distinct keys of all dict arguments into u, then replace each
  // dict by its values laid out in u's order. e8 then sees lists of equal length, with non-dict
  // arguments left as given. The args are used up, also on failure.
  K u = 0;
  int letter = -1;
  for (int i = 0; i < n; i++) {
    if (tp(args[i]) != T_DICT) continue;
    K k = dkeys(args[i]);
    if (tp(k) == T_TABLE) { if (u) m0(u); for (int j = 0; j < n; j++) m0(args[j]); return en0(); }
    int l = TS[tp(k)];
    if (letter >= 0 && l != letter) { if (u) m0(u); for (int j = 0; j < n; j++) m0(args[j]); return ed0(); }
    letter = l;
    u = u ? cat10(u, k) : mR(k);
    if (!u) { for (int j = 0; j < n; j++) m0(args[j]); return 0; }
  }
  u = unq(u);
  if (!u) { for (int j = 0; j < n; j++) m0(args[j]); return 0; }
  bool comma = tp(f) == T_VERB2 && (uint32_t)f == V_COMMA;
  for (int i = 0; i < n; i++) {
    K d = args[i];
    if (tp(d) != T_DICT) continue;
    K v = dvals(d);
    uint32_t nv = _N(v);
    // The fill for missing keys is appended to the values, so it sits at index nv. For join it is
    // an empty list of the values' type, otherwise what iex makes of f and the item at 0.
    K fill = comma ? mR(ce[tp(v) <= T_TSPAN ? tp(v) : T_LIST]) : iex(f, io(v, 0));
    K p = fill ? fnd(dkeys(d), mR(u)) : 0;
    if (!p && fill) m0(fill);
    K w = p ? psh(mR(v), fill) : 0;
    if (!w && p) m0(p);
    if (w && tp(p) == T_LONG) {  // keys the dict lacks pick the fill item
      p = mut(p);
      // With keys `a`b and u = `a`b`c, p is 0 1 null and nv is 2, so p becomes 0 1 2 and index 2
      // picks the appended fill.
      for (uint32_t j = 0; j < nn(p); j++)
        if (pJ(p)[j] == NJ) pJ(p)[j] = nv;
    }
    K a = w ? i1(w, p) : 0;
    if (w) m0(w);
    if (!a) {
      m0(u);
      for (int j = 0; j < n; j++) m0(args[j]);
      return 0;
    }
    m0(d);
    args[i] = a;
  }
  K r = e8(f, args, n);
  if (!r) { m0(u); return 0; }
  return mkDict(u, r);
}

// ---- raze -------------------------------------------------------------------------------------
// The bytes of a raze of vectors of one type, copied in T equal slices of the result on the pool.
struct RazJob { const K* it; uint32_t n; int t; uint8_t* out; uint64_t bytes; int32_t T; };
static void raz_slice(void* p, int32_t k) {
  RazJob* j = (RazJob*)p;
  // Slice k owns bytes a up to e of the result, and o is where item i starts in it. With 100 bytes
  // and T = 4, slice 1 owns 25 to 50: from a 40-byte first item it copies 25 to 40, then the first
  // 10 bytes of the next. Neighbouring slices share the same bound, so they never write the same
  // byte.
  uint64_t a = j->bytes * (uint64_t)k / (uint64_t)j->T, e = j->bytes * (uint64_t)(k + 1) / (uint64_t)j->T, o = 0;
  for (uint32_t i = 0; i < j->n && o < e; i++) {
    uint64_t m = vbytes(j->t, nn(j->it[i]));
    uint64_t lo = a > o ? a : o, hi = e < o + m ? e : o + m;
    if (lo < hi) memcpy(j->out + lo, pG(j->it[i]) + (lo - o), hi - lo);
    o += m;
  }
}
// A list of two or more non-empty vectors of one type stored a whole byte or more an item: one
// result of their total count (no attribute, as the joins one by one give), else 0. Joining one
// by one would copy the growing result at each item.
static K raz_vec(K x) {
  uint32_t n = nn(x);
  int t = tp(pK(x)[0]);
  if (t <= T_BOOL || t > T_TSPAN) return 0;
  uint64_t tot = 0, full = 0;
  for (uint32_t i = 0; i < n; i++) {
    K a = pK(x)[i];
    if (isimm(a) || tp(a) != t) return 0;
    tot += nn(a), full += nn(a) > 0;
  }
  // The total must fit the 32-bit item count. An empty x, whose slot 0 is just the prototype, also
  // leaves here because full stays 0.
  if (full < 2 || tot > 0xFFFFFFFFull) return 0;
  K r = an((uint32_t)tot, t);
  if (!r) return 0;
  RazJob j = {pK(x), n, t, pG(r), vbytes(t, tot), par_thread_count(vbytes(t, tot) / 64)};
  par_run(j.T, raz_slice, &j);
  return r;
}
// Consumes x. Dict layers are peeled down to their values first; then a general list is joined by
// raz_vec in one copy if it can be, else item by item.
K raz(K x) {
  while (tp(x) == T_DICT) { K v = mR(dvals(x)); m0(x); x = v; }
  int t = tp(x);
  if (t == T_TABLE) {
    if (tp(pK(x)[0]) != T_TABLE) return x;
    uint32_t n = _N(x);
    if (!n) return x;
    K r = ii(x, 0);
    for (uint32_t i = 1; r && i < n; i++) { K it = ii(x, i); r = cat10(r, it); m0(it); }
    m0(x);
    return r;
  }
  if (t != T_LIST) return x;
  uint32_t n = nn(x);
  K f0 = pK(x)[0];  // the first item, or the prototype of an empty list
  int t0 = tp(f0);
  if (n == 1 && t0 < T_TABLE) { K r = mR(f0); m0(x); return r; }
  K r = raz_vec(x);
  if (r) { m0(x); return r; }
  // The accumulator starts as an empty value of the first item's type, so an empty list razes to
  // the empty of its prototype.
  if (t0 == T_RANGE) r = mR(ce[T_BYTE]);
  else if (t0 >= T_BOOL && t0 <= T_TSPAN) r = mR(ce[t0]);
  else if (t0 == T_DICT && tp(dkeys(f0)) != T_TABLE) r = mR(ce[T_DICT]);
  else if (t0 == T_DICT) r = rs0(mR(f0));
  else r = aA0(0);
  // cat10 consumes r but borrows the item, so x keeps its items until it is released below.
  for (uint32_t i = 0; r && i < n; i++) r = cat10(r, pK(x)[i]);
  m0(x);
  return r;
}

// Returns the length shared by the list items, -1 when all n items are atoms, or -2 when two
// lengths differ. Atoms are skipped, so (1 2 3; 5; 4 5 6) gives 3, and empty lists give 0,
// distinct from the atom case.
int64_t cfm(K l, int n) {
  int64_t c = -1;
  for (int i = 0; i < n; i++) {
    K a = pK(l)[i];
    if (tp(a) >= T_IA) continue;
    int64_t m = (int64_t)_N64(a);
    if (c == -1) c = m;
    else if (c != m) return -2;
  }
  return c;
}
