// amend_fast.cpp: @[x;i;f;y] on integer vectors written straight into the vector for the verbs
// : + - * & | (ara and its kernels dexa adma suba mmma), after checking every index and the
// count of y, so a failure never leaves a half-written vector. Also the char form of : .
#include "language/amend.h"
#include "language/amend_util.h"
#include "language/verbs.h"
#include "arith/cast.h"
#include "lists/find.h"
#include "arith/arith.h"
#include <initializer_list>

// width code (0 8-bit .. 3 64-bit) of an index vector; chars read as signed bytes
static inline int ixw(K i) { return tp(i) == T_CHAR ? 0 : tp(i) - T_BYTE; }

// y an atom (its integer value) or a vector
static inline bool yatom(K y) { return isimm(y) || tp(y) >= T_IA; }
static inline int64_t yval(K y) { return isimm(y) ? (int64_t)ip(y) : bxj(y); }

template <class I, class F>
static inline void run(const I* ix, uint64_t m, F fn) {
  for (uint64_t k = 0; k < m; k++) fn(k, (uint64_t)(int64_t)ix[k]);
}
// calls fn(k, position) for every index item, at the index vector's own width
template <class F>
static inline void forix(K i, F fn) {
  uint64_t m = nn(i);
  switch (ixw(i)) {
    case 0: run(pB(i), m, fn); break;
    case 1: run(pH(i), m, fn); break;
    case 2: run(pI(i), m, fn); break;
    default: run(pJ(i), m, fn);
  }
}

typedef K (*AraFn)(K x, K i, K f, K y);

static K dexa(K x, K i, K f, K y) {
  K v = mR(y);
  if (!sup(&x, &v)) return 0;
  x = mut(x);
  int w = tp(x) - T_BYTE;
  void* d = pG(x);
  if (yatom(v)) {
    int64_t a = yval(v);
    forix(i, [&](uint64_t, uint64_t p) { wrw(d, w, p, a); });
  } else {
    const void* s = pG(v);
    forix(i, [&](uint64_t k, uint64_t p) { wrw(d, w, p, rdw(s, w, k)); });
  }
  m0(v);
  return x;
}

// + and * (and - through a negated y) in 64 bits, wrapping; 0N in the item or y gives 0N
static K addmul(K x, K i, int op, K y, bool negate) {
  if (!(x = ct(T_LONG, x))) return 0;
  x = mut(x);
  int64_t* d = pJ(x);
  K ic = tp(i) == T_LONG || tp(i) == T_INT ? mR(i) : ct(T_INT, mR(i));
  if (!ic) { m0(x); return 0; }
  auto comb = [op, negate](int64_t a, int64_t b) -> int64_t {
    if (a == NJ || b == NJ) return NJ;
    if (negate) b = (int64_t)(0 - (uint64_t)b);
    return op == OP_MUL ? (int64_t)((uint64_t)a * (uint64_t)b) : (int64_t)((uint64_t)a + (uint64_t)b);
  };
  if (yatom(y)) {
    int64_t b = yval(y);
    forix(ic, [&](uint64_t, uint64_t p) { d[p] = comb(d[p], b); });
  } else {
    K yc = ct(T_LONG, mR(y));
    if (!yc) { m0(ic); m0(x); return 0; }
    const int64_t* s = pJ(yc);
    forix(ic, [&](uint64_t k, uint64_t p) { d[p] = comb(d[p], s[k]); });
    m0(yc);
  }
  m0(ic);
  return x;
}
static K adma(K x, K i, K f, K y) { return addmul(x, i, dvn(f) == V_STAR ? OP_MUL : OP_ADD, y, false); }
static K suba(K x, K i, K f, K y) { return addmul(x, i, OP_ADD, y, true); }

// s 0: every position takes the atom a
template <class T>
static void mm(T* d, K i, const T* s, T a, bool mx) {
  forix(i, [&](uint64_t k, uint64_t p) {
    T b = s ? s[k] : a;
    d[p] = mx ? (d[p] > b ? d[p] : b) : (d[p] < b ? d[p] : b);
  });
}

static K mmma(K x, K i, K f, K y) {
  // an atom counts at the narrowest width that holds it, so a byte vector stays bytes
  bool one = yatom(y);
  K v = mR(y);
  if (!sup(&x, &v)) return 0;
  x = mut(x);
  K ic = tp(i) == T_LONG || tp(i) == T_INT ? mR(i) : ct(T_INT, mR(i));
  if (!ic) { m0(v); m0(x); return 0; }
  bool mx = dvn(f) == V_BAR;
  int64_t a = one ? yval(v) : 0;
  switch (tp(x)) {
    case T_BYTE: mm(pB(x), ic, one ? 0 : pB(v), (int8_t)a, mx); break;
    case T_SHORT: mm(pH(x), ic, one ? 0 : pH(v), (int16_t)a, mx); break;
    case T_INT: mm(pI(x), ic, one ? 0 : pI(v), (int32_t)a, mx); break;
    default: mm(pJ(x), ic, one ? 0 : pJ(v), a, mx);
  }
  m0(ic);
  m0(v);
  return x;
}

static const AraFn ara_arr[8] = {dexa, adma, suba, adma, 0, 0, mmma, mmma};

K ara(K x, K i, K f, K y) {
  while (tp(x) == T_RANGE || tp(x) == T_BOOL)
    if (!(x = tp(x) == T_RANGE ? gZ(x) : ct(T_BYTE, x))) return 0;
  for (K* p : {&i, &y}) {
    int t = tp(*p);
    if (t == T_RANGE || t == T_BOOL) {
      K c = t == T_RANGE ? gZ(mR(*p)) : ct(T_BYTE, mR(*p));
      if (!c) { m0(x); return 0; }
      K r = p == &i ? ara(x, c, f, y) : ara(x, i, f, c);
      m0(c);
      return r;
    }
  }
  uint64_t m = nn(i), n = nn(x);
  if (!yatom(y) && nn(y) != m) return el(x);
  bool bad = false;
  int w = ixw(i);
  if (w == 3) {
    const int64_t* p = pJ(i);
    for (uint64_t k = 0; k < m; k++) bad |= (uint64_t)p[k] >= n;
  } else {
    forix(i, [&](uint64_t, uint64_t p) { bad |= (uint32_t)p >= n; });
  }
  if (bad) return ei(x);
  return ara_arr[dvn(f) & 7](x, i, f, y);
}

// the char form: the chars are stored as their bytes and the result read back as chars
K arac(K x, K i, K y) {
  x = mut(x);
  HD(x)->type = T_BYTE;
  K yb;
  if (tp(y) == T_CA) {
    yb = ai((int8_t)ip(y));
  } else {
    yb = an(nn(y), T_BYTE);
    memcpy(pG(yb), pG(y), nn(y));
  }
  K r = ara(x, i, av2(V_COLON), yb);
  m0(yb);
  if (r && tp(r) == T_BYTE) HD(r)->type = T_CHAR;
  else if (r) r = cub(r);
  return r;
}
