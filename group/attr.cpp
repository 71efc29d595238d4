// attr.cpp: the vector attributes s u p g: the builtins sa ua pa ga at that check and set them,
// s# u# p# g# on vectors, bool vectors, general lists and tables, and the check the decoders use
// to keep a loaded attribute only when it holds.
#include "group/group.h"
#include "group/join.h"
#include "fusion/idiom.h"
#include "arith/cast.h"
#include "language/apply.h"
#include "lists/lists.h"

// vectors whose attribute is checked: byte .. symbol and the temporal vectors
static inline bool chk(K x) { int t = tp(x); return !isimm(x) && t >= T_BYTE && t <= T_TSPAN; }

static const char* FAIL[5] = {0, "s-fail", "u-fail", "p-fail", 0};

// -1 when the count cannot be taken (the error text is set), else the count
static int64_t adjc(K x, int code) {
  K a[3] = {ai(code), x, NIL};
  K r = fredC(a, 3);
  if (!r) return -1;
  int64_t c = isimm(r) ? ip(r) : bxj(r);
  m0(r);
  return c;
}
static int64_t ndist(K x) {
  K u = unq(mR(x));
  if (!u) return -1;
  int64_t c = _N(u);
  m0(u);
  return c;
}

// 1 holds, 0 does not, -1 failed; x borrowed, a checkable vector
static int holds(K x, int code) {
  uint32_t n = nn(x);
  if (code == A_SORTED) { int64_t c = adjc(x, 308); return c < 0 ? -1 : c == 0; }
  if (code == A_GROUPED) return 1;
  int64_t d = ndist(x);
  if (d < 0) return -1;
  if (code == A_UNIQUE) return d == n;
  if (!n) return 1;
  int64_t e = adjc(x, 310);
  return e < 0 ? -1 : (int64_t)n - e == d;
}

static K setattr(K x, int code) {
  x = mut(x);
  if (x) HD(x)->attr = (uint8_t)code;
  return x;
}

// sa ua pa: check and set on a checkable vector; anything else comes back unchanged
static K qchk(K x, int code) {
  if (!chk(x) || HD(x)->attr == code) return x;
  int h = holds(x, code);
  if (h < 0) { m0(x); return 0; }
  if (!h) { m0(x); return err0(FAIL[code]); }
  return setattr(x, code);
}
K qsa(K x) { return qchk(x, A_SORTED); }
K qua(K x) { return qchk(x, A_UNIQUE); }
K qpa(K x) { return qchk(x, A_PARTED); }
K qga(K x) { return chk(x) ? setattr(x, A_GROUPED) : x; }

K qat(K x) {
  static const char* L[5] = {"", "s", "u", "p", "g"};
  int a = !isimm(x) && tp(x) <= T_DICT && tp(x) != T_RANGE ? HD(x)->attr : 0;
  m0(x);
  return asym(us(a < 5 ? L[a] : ""));
}

static int code_of(int letter) {
  return letter == 's' ? A_SORTED : letter == 'u' ? A_UNIQUE : letter == 'p' ? A_PARTED : A_GROUPED;
}

// the check on a stand-in vector y (consumed), the attribute then set on x
static K via(K x, K y, int code) {
  if (!y) { m0(x); return 0; }
  int h = code == A_GROUPED ? 1 : holds(y, code);
  m0(y);
  if (h < 0) { m0(x); return 0; }
  if (!h) { m0(x); return err0(FAIL[code]); }
  return setattr(x, code);
}

// a general list whose items are all atoms of one temporal type
static bool temporal_list(K x) {
  uint32_t n = nn(x);
  if (!n) return false;
  int t = tp(pK(x)[0]);
  if (!is_temporal_atom(t)) return false;
  for (uint32_t i = 1; i < n; i++) if (tp(pK(x)[i]) != t) return false;
  return true;
}

K atlist(int letter, K x) {
  int code = code_of(letter);
  if (tp(x) == T_RANGE && !isimm(x)) { x = gZ(x); if (!x) return 0; }
  if (chk(x)) {
    if (code == A_GROUPED) return setattr(x, code);
    return qchk(x, code);
  }
  if (isimm(x) || tp(x) > T_TSPAN) return et(x);
  if (tp(x) == T_BOOL) return via(x, ct(T_BYTE, mR(x)), code);
  if (tp(x) != T_LIST) return et(x);
  if (temporal_list(x)) return via(x, tjn(x), code);
  if (code == A_SORTED) {
    static K s;
    K r = k1(&s, "{(!#x)~<x}", mR(x));
    if (!r) { m0(x); return 0; }
    int ok = tru(r);
    if (!ok) { m0(x); return err0("s-fail"); }
  } else if (code == A_UNIQUE) {
    int64_t d = ndist(x);
    if (d < 0) { m0(x); return 0; }
    if (d != nn(x)) { m0(x); return err0("u-fail"); }
  } else if (code == A_PARTED) return et(x);
  return setattr(x, code);
}

// items of a column, measured as the attribute rule of tables wants
static uint64_t colcount(K c) {
  if (isimm(c)) return 0;
  int t = tp(c);
  if (t == T_TABLE) { K cs = pK(c)[1]; return nn(cs) ? colcount(pK(cs)[0]) : 0; }
  if (t == T_DICT) return colcount(pK(c)[1]);
  if (t == T_RANGE || t <= T_TSPAN) return _N64(c);
  return 0;
}

K atkeys(K x, int onecol) {
  if (tp(x) != T_TABLE || isimm(x)) return atlist('s', x);
  static K s;
  K r = k1(&s, "{v:. +x;o:`xs(v;0b);o:$[#o;o;<x];o~!#x}", mR(x));
  if (!r) { m0(x); return 0; }
  if (!tru(r)) { m0(x); return err0("s-fail"); }
  K names = pK(x)[0], cols = pK(x)[1];
  uint32_t nc = nn(cols);
  if (!nc || (nc == 1 && colcount(pK(cols)[0]) < 2)) return setattr(x, A_SORTED);
  K c0 = mR(pK(cols)[0]);
  if (tp(c0) == T_LIST && !isimm(c0)) c0 = nn(c0) >= 2 ? atlist('s', c0) : c0;
  else c0 = atlist(nc == 1 && onecol ? 's' : 'p', c0);
  if (!c0) { m0(x); return 0; }
  K nl = an(nc, T_LIST);
  pK(nl)[0] = c0;
  for (uint32_t i = 1; i < nc; i++) pK(nl)[i] = mR(pK(cols)[i]);
  K t = aM(mR(names), nl);
  m0(x);
  if (!t) return 0;
  HD(t)->attr = A_SORTED;
  return t;
}

int atok(K x, int code) {
  if (chk(x) && code >= 1 && code <= 3) {
    int h = holds(x, code);
    return h == 1;
  }
  return code == A_GROUPED;
}

