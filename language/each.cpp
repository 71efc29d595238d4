// each.cpp: each of any function value over one, two and n arguments (e1 e2 e8), each-right
// (r2), each-left (l2), the empty case (o1) and the each-registry verb (ech2 ech8).
#include "language/apply.h"
#include "language/verbs.h"
#include "lists/lists.h"
#include "arith/cast.h"
#include "language/vm.h"

// Applies a function value item by item over one or more arguments. A builtin verb goes straight
// to its f-suffixed counterpart, an atom gets a single call, a dict keeps its keys, and the rest
// loop over _1, _2 or _8. e2 passes an atom on either side to r2 or l2, and e8 passes one or two
// arguments down to e1 or e2. A zero result means failure and goes up once partial results are
// released. f is borrowed throughout; e1 and e8 consume their data, while e2, r2 and l2 consume
// only y.
static inline uint32_t vnum(K f) { return (uint32_t)f & 31; }

K o1(K f, K x) {
  if (tp(f) == T_VERB1) return o1f(v1[vnum(f)], x);
  m0(x);
  return mR(ce[T_LIST]);
}

K e1(K f, K x) {
  if (kt0(x) && _N64(x)) {  // every column a key: f of each key's row, the empty dict
    K k, v = kv(&k, x);
    uint32_t n = _N(k);
    // One row dict serves all n slots, each holding its own reference, so the local one is dropped
    // after the loop.
    K row = mkDict(mR(pK(v)[0]), mR(pK(v)[1]));
    m0(v);
    K rows = an(n, T_LIST);
    for (uint32_t i = 0; i < n; i++) pK(rows)[i] = mR(row);
    m0(row);
    v = e1(f, rows);
    if (!v) { m0(k); return 0; }
    return mkDict(k, v);
  }
  if (tp(f) == T_VERB1) return e1f(v1[vnum(f)], x);
  int t = tp(x);
  if (t >= T_IA) return _1(f, x);
  if (t == T_DICT) {
    K k;
    K v = kv(&k, x);
    v = e1(f, v);
    if (!v) { m0(k); return 0; }
    return mkDict(k, v);
  }
  uint64_t n = _N64(x);
  if (n == 0) return o1(f, x);
  if (cstack_check()) { m0(x); return 0; }
  if (t == T_LIST) {
    // Results overwrite the items in place, so the list must first be unshared.
    x = mut(x);
    K* p = pK(x);
    for (uint32_t i = 0; i < (uint32_t)n; i++) {
      K r = _1(f, p[i]);
      // The call has already consumed p[i], so the slot is set to NIL before the list is released;
      // otherwise the item would be released twice.
      if (!r) { p[i] = NIL; m0(x); return 0; }
      p[i] = r;
    }
    return sqz(x);
  }
  // A lazy range can count past 32 bits; the size hint then becomes 0 instead of a truncated
  // number.
  K r = aA0(n > 0xffffffffu ? 0 : (uint32_t)n);
  for (uint64_t i = 0; i < n; i++) {
    K v = _1(f, ii(x, i));
    if (!v) { m0(r); m0(x); return 0; }
    r = psh(r, v);
    if (!r) { m0(x); return 0; }
  }
  m0(x);
  return r;
}

// release an unshared general list whose first k items were moved out: the rest are released
// with it, the moved ones are not
static void freemoved(K y, uint32_t k) {
  // With n=5 and k=2, items 2 to 4 slide to slots 0 to 2 and the count becomes 3, so m0 releases
  // just those.
  uint32_t n = nn(y);
  K* p = pK(y);
  memmove(p, p + k, (size_t)(n - k) * sizeof(K));
  HD(y)->n = n - k;
  // An empty general list still owns the item in slot 0, so a valid reference must stand there.
  if (n == k) p[0] = mR(ce[T_CHAR]);
  m0(y);
}

// result container for n results, typed after the first result
static K ecn(K first, uint32_t n) {
  int vt;
  switch (tp(first)) {
    case T_IA: vt = T_INT; break;
    case T_JA: vt = T_LONG; break;
    case T_FA: vt = T_FLOAT; break;
    case T_CA: vt = T_CHAR; break;
    case T_SA: vt = T_SYM; break;
    default: return aA0(n);
  }
  K r = an(n, vt);
  // The count restarts at 0 because psh appends the results, the first one included.
  HD(r)->n = 0;
  return r;
}

K e2(K f, K x, K y) {
  if (tp(f) == T_VERB2) return e2f(v2[vnum(f)], x, y);
  int tx = tp(x), ty = tp(y);
  if (tx >= T_IA) return r2(f, x, y);
  if (ty >= T_IA) return l2(f, x, y);
  if (tx == T_DICT || ty == T_DICT) {
    K a[2] = {mR(x), y};
    return em(f, a, 2);
  }
  uint64_t n = _N64(x);
  if (n != _N64(y)) return el(y);
  if (n == 0) { m0(y); return mR(ce[T_LIST]); }
  K r = 0;
  // an unshared general list y gives its items to the calls; its block is freed without them
  bool mv = ty == T_LIST && HD(y)->rc == 1;
  for (uint64_t i = 0; i < n; i++) {
    K a = ii(x, i);
    K v = _2(f, a, mv ? pK(y)[i] : ii(y, i));
    m0(a);
    if (mv) pK(y)[i] = 0;
    if (!v) {
      if (r) m0(r);
      // The failed call consumed item i too, hence i + 1: a failure at i=2 leaves three items
      // moved out.
      if (mv) freemoved(y, (uint32_t)i + 1);
      else m0(y);
      return 0;
    }
    if (!r) r = ecn(v, (uint32_t)n);
    r = psh(r, v);
    if (!r) {
      if (mv) freemoved(y, (uint32_t)i + 1);
      else m0(y);
      return 0;
    }
  }
  if (mv) freemoved(y, (uint32_t)n);
  else m0(y);
  return r;
}

K r2(K f, K x, K y) {
  if (tp(f) == T_VERB2) return r2f(v2[vnum(f)], x, y);
  int ty = tp(y);
  if (ty >= T_IA) return _2(f, x, y);
  if (ty == T_DICT) {
    K a[2] = {mR(x), GAP};
    K p = prj(f, a, 2);
    // prj takes the references in a, so only y is left to release here.
    if (!p) { m0(y); return 0; }
    K r = e1(p, y);
    m0(p);
    return r;
  }
  uint64_t n = _N64(y);
  if (n == 0) { m0(y); return mR(ce[T_LIST]); }
  K r = aA0(n > 0xffffffffu ? 0 : (uint32_t)n);
  for (uint64_t i = 0; i < n; i++) {
    K v = _2(f, x, ii(y, i));
    if (!v) { m0(r); m0(y); return 0; }
    r = psh(r, v);
    if (!r) { m0(y); return 0; }
  }
  m0(y);
  return r;
}

K l2(K f, K x, K y) {
  if (tp(f) == T_VERB2) return l2f(v2[vnum(f)], x, y);
  int tx = tp(x);
  if (tx >= T_IA) return _2(f, x, y);
  if (tx == T_DICT) {
    K a[2] = {GAP, y};
    K p = prj(f, a, 2);
    if (!p) return 0;
    K r = e1(p, mR(x));
    m0(p);
    return r;
  }
  uint64_t n = _N64(x);
  if (n == 0) { m0(y); return mR(ce[T_LIST]); }
  K r = aA0(n > 0xffffffffu ? 0 : (uint32_t)n);
  for (uint64_t i = 0; i < n; i++) {
    K a = ii(x, i);
    // _2 borrows its first operand and consumes its second, so y needs a fresh reference per call
    // while a is released by hand.
    K v = _2(f, a, mR(y));
    m0(a);
    if (!v) { m0(r); m0(y); return 0; }
    r = psh(r, v);
    if (!r) { m0(y); return 0; }
  }
  m0(y);
  return r;
}

K e8(K f, K* args, int n) {
  if (n == 1) return e1(f, args[0]);
  if (n == 2) {
    K r = e2(f, args[0], args[1]);
    // e2 only borrowed its first operand, but e8 owns every argument.
    m0(args[0]);
    return r;
  }
  for (int i = 0; i < n; i++)
    if (tp(args[i]) == T_DICT) return em(f, args, n);
  bool alla = true;
  uint64_t c = 0;
  for (int i = 0; i < n; i++) {
    if (tp(args[i]) >= T_IA) continue;
    uint64_t m = _N64(args[i]);
    // Atoms are skipped, so only list counts must agree: 1 2 3, 10 and 4 5 6 give c=3, and row 1
    // is 2, 10, 5.
    if (!alla && m != c) return el8(args, n);
    c = m;
    alla = false;
  }
  if (alla) return _8(f, args, n);
  if (c == 0) {
    K r = tp(f) == T_VERB1 && vnum(f) == V_HASH ? mR(ce[T_INT]) : mR(ce[T_LIST]);
    for (int j = 0; j < n; j++) m0(args[j]);
    return r;
  }
  // unshared general lists give their items to the calls instead of adding references
  bool mv[8];
  // A list passed in two positions has a count of at least 2, so it is never emptied under its
  // twin.
  for (int j = 0; j < n; j++) mv[j] = tp(args[j]) == T_LIST && HD(args[j])->rc == 1;
  K r = 0;
  for (uint64_t i = 0; i < c; i++) {
    K row[8];
    for (int j = 0; j < n; j++) {
      K a = args[j];
      if (tp(a) >= T_IA) row[j] = mR(a);
      else if (mv[j]) row[j] = pK(a)[i], pK(a)[i] = 0;
      else row[j] = ii(a, i);
    }
    K v = _8(f, row, n);
    if (v) {
      if (!r) r = ecn(v, (uint32_t)c);
      r = psh(r, v);
    } else if (r) {
      m0(r);
      r = 0;
    }
    if (!r) {
      for (int j = 0; j < n; j++) mv[j] ? freemoved(args[j], (uint32_t)i + 1) : m0(args[j]);
      return 0;
    }
  }
  for (int j = 0; j < n; j++) mv[j] ? freemoved(args[j], (uint32_t)c) : m0(args[j]);
  return r;
}

static K ech2_f;
K ech2(K f, K x) {
  // A find that misses returns the length of qew, so equality means f is not registered and plain
  // each runs; otherwise qewf gets its position and the data.
  if (!isimm(f) && tp(f) == T_LAMBDA && tp(x) == T_LIST && nn(x) >= 16)
    return k2(&ech2_f, "{$[(#qew)=i:qew?x;x'y;qewf[i;y]]}", f, x);
  return e1(f, x);
}

K ech8(K* args, int n) { return er(args[0]); }
