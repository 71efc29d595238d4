// temporal_arith.cpp: arithmetic and comparison with dates, times, timestamps, minutes,
// seconds, months and timespans: result kinds, mixed units through exact 128-bit nanoseconds,
// 'limit when a result leaves its storage, and the fast paths for lists of temporal atoms.
#include <math.h>
#include "arith/ari_int.h"
#include "language/apply.h"

typedef __int128 I128;
static const int64_t NS_DAY = 86400000000000ll;
// nanoseconds per unit by atom code 33-39 (month is converted through its first day)
static const int64_t NSU[7] = {NS_DAY, 1000000ll, 1, 60000000000ll, 1000000000ll, 0, 1};
static inline int64_t nsu(int k) { return NSU[k - T_DATEA]; }
static inline bool is64k(int k) { return k == T_TSTAMPA || k == T_TSPANA; }
static inline bool is_point(int k) { return k == T_DATEA || k == T_TSTAMPA || k == T_MONTHA; }
static inline bool is_dur(int k) { return is_temporal_atom(k) && !is_point(k); }
static inline int katom(int t) { return is_temporal_vec(t) ? t + 22 : t; }  // kind as atom code

// value of a temporal or integer atom for arithmetic: 32-bit temporal null becomes 0N
static inline int64_t tval(K x) {
  int t = tp(x);
  if (is_temporal_atom(t) && !is64k(t)) return ip(x) == NI32 ? NJ : (int64_t)ip(x);
  return ival(x);
}
// raw value for comparisons of the same kind: a 32-bit payload sign-extended, nulls kept
static inline int64_t traw(K x) { return isimm(x) ? (int64_t)ip(x) : bxj(x); }

int trk(int kx, int ky, int32_t op) {
  bool ptx = kx == T_DATEA || kx == T_TSTAMPA, pty = ky == T_DATEA || ky == T_TSTAMPA;
  if (op == OP_ADD || op == OP_SUB) {
    if (kx == ky) {
      if (is_dur(kx)) return kx;
      if (op == OP_ADD) return 0;
      return kx == T_TSTAMPA ? T_TSPANA : T_IA;  // date-date, month-month: int
    }
    if (ptx && is_dur(ky)) return T_TSTAMPA;
    if (op == OP_ADD && is_dur(kx) && pty) return T_TSTAMPA;
    if (op == OP_SUB && ptx && pty) return T_TSPANA;  // date - timestamp, timestamp - date
    if (is_dur(kx) && is_dur(ky)) return kx == T_TSPANA || ky == T_TSPANA ? T_TSPANA : 0;
    return 0;
  }
  if (op == OP_MIN || op == OP_MAX) return kx == ky ? kx : 0;
  return 0;
}

// a 32-bit result: 0N is the null payload; the null pattern itself or anything outside 32
// signed bits is out of range
static inline bool fit32(int64_t v) { return v == NJ || (v > NI32 && v <= 2147483647ll); }
static inline uint32_t put32(int64_t v) { return v == NJ ? (uint32_t)NI32 : (uint32_t)(int32_t)v; }

K tmk(int t, int64_t v) {
  if (t == T_IA) return aint(v);
  if (is64k(t)) return abox(t, v);
  if (!fit32(v)) return ez0();
  return atm(t, put32(v));
}

static inline bool in64(I128 v) { return v >= (I128)INT64_MIN && v <= (I128)INT64_MAX; }

// days from 2000.01.01 to the first day of month m (months since 2000.01), proleptic Gregorian
static int64_t month_days(int64_t m) {
  int64_t y = 2000 + (m >= 0 ? m / 12 : -((-m + 11) / 12));
  int64_t mo = m - (y - 2000) * 12 + 1;  // 1..12
  y -= mo <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 730425;  // 730425: days from 0000.03.01 to 2000.01.01
}

K tdv(K x, K y) {
  auto fv = [](K a, double* d) {
    int t = tp(a);
    if (t == T_FA) return *d = bxf(a), true;
    if (t == T_IA || t == T_JA || is_temporal_atom(t)) {
      int64_t v = t == T_IA ? (int64_t)ip(a) : tval(a);
      *d = v == NJ ? nanf64() : (double)v;
      return true;
    }
    return false;
  };
  double a, b;
  if (!fv(x, &a) || !fv(y, &b)) return et(y);
  m0(y);
  return af(a / b);
}

K tkc(K x, K y, int kx, int ky, int32_t op) {
  if (is_point(kx) != is_point(ky)) {
    int p = is_point(kx) ? kx : ky;
    if (p != T_TSTAMPA) return et(y);
  }
  int64_t a = tval(x), b = tval(y);
  m0(y);
  auto ns = [](int k, int64_t v) -> I128 {
    if (v == NJ) return 0;  // a null compares below everything: set below
    if (k == T_MONTHA) return (I128)month_days(v) * NS_DAY;
    return (I128)v * nsu(k);
  };
  I128 u, w;
  if (is_point(kx) == is_point(ky)) {
    u = ns(kx, a), w = ns(ky, b);
  } else {  // a timestamp with a duration
    bool xs = kx == T_TSTAMPA;
    int64_t s = xs ? a : b, d = xs ? b : a;
    int dk = xs ? ky : kx;
    I128 su, du;
    if (dk == T_TSPANA) su = s, du = d;
    else {
      int64_t tod = s % NS_DAY;
      if (tod < 0) tod += NS_DAY;
      su = tod / nsu(dk), du = d;
    }
    if (s == NJ) su = 0;  // replaced below
    u = xs ? su : du, w = xs ? du : su;
  }
  const I128 LOW = -((I128)0x1000000000ll << 64);  // below every count of nanoseconds
  if (a == NJ) u = LOW;
  if (b == NJ) w = LOW;
  int r = op == OP_LT ? u < w : op == OP_GT ? u > w : u == w;
  return ai(r);
}

K tcf(K x, K y, int32_t op) {
  bool fx = tp(x) == T_FA;
  double f = bxf(fx ? x : y);
  K tq = fx ? y : x;
  int64_t t = traw(tq);
  if (f == f && f > -9223372036854775808.0 && f < 9223372036854775808.0) {
    double c0 = round(f);  // nearest, ties away from zero
    int64_t c = c0 >= 9223372036854775808.0 ? INT64_MAX : (int64_t)c0;
    int64_t a = fx ? c : t, b = fx ? t : c;
    m0(y);
    return ai(op == OP_LT ? a < b : op == OP_GT ? a > b : a == b);
  }
  K ta = aint(t);
  if (fx) {
    m0(y);
    return arif(x, ta, op);
  }
  K r = arif(ta, y, op);
  m0(ta);
  return r;
}

// Two atoms, at least one temporal.
K tat(K x, K y, int32_t op) {
  int tx = tp(x), ty = tp(y);
  bool qx = is_temporal_atom(tx), qy = is_temporal_atom(ty);
  bool ix = tx == T_IA || tx == T_JA, iy = ty == T_IA || ty == T_JA;
  if (op == OP_DEX) return y;
  if (op == OP_DVD) return tdv(x, y);
  if (op == OP_LT || op == OP_GT || op == OP_EQ) {
    if (tx == T_FA || ty == T_FA) return tcf(x, y, op);
    if (tx == T_SA || ty == T_SA) return et(y);
    if (qx && qy && tx != ty) return tkc(x, y, tx, ty, op);
    bool okx = qx || ix || tx == T_CA, oky = qy || iy || ty == T_CA;
    if (!okx || !oky) return et(y);
    // a 32-bit null read as 0N, as the vector comparisons read it: the least value also
    // against a long below -2^31, and never equal to the number -2^31
    int64_t a = tval(x), b = tval(y);
    m0(y);
    return ai(op == OP_LT ? a < b : op == OP_GT ? a > b : a == b);
  }
  int rt;
  if (qx && qy) {
    if (!(rt = trk(tx, ty, op))) return et(y);
  } else {
    int k = qx ? tx : ty;
    if (!(qx ? iy : ix)) return et(y);
    if (op == OP_MUL ? !is_dur(k) : op != OP_ADD && op != OP_SUB) return et(y);
    rt = k;
  }
  int64_t a = tval(x), b = tval(y);
  m0(y);
  if (op <= OP_MOD && (a == NJ || b == NJ)) return tmk(rt, NJ);
  int64_t v;
  if (qx && qy && tx != ty) {
    I128 u = (I128)a * nsu(tx), w = (I128)b * nsu(ty), r = op == OP_ADD ? u + w : u - w;
    if (!in64(r)) return ez0();
    v = (int64_t)r;
  } else {
    uint64_t ua = (uint64_t)a, ub = (uint64_t)b;
    v = op == OP_ADD ? (int64_t)(ua + ub) : op == OP_SUB ? (int64_t)(ua - ub)
      : op == OP_MUL ? (int64_t)(ua * ub) : op == OP_MIN ? (a < b ? a : b) : (a > b ? a : b);
  }
  return tmk(rt, v);
}

// ---- vectors -------------------------------------------------------------------------------
// Item readers: an atom's value for every i, or a vector item at its width; 32-bit temporal
// items 0x80000000 read as 0N. An int vector item is a number at every width (-2^31 is a
// value of 32-bit storage, not a null, as for the int atom).
struct RdA { int64_t v; int64_t operator()(uint64_t) const { return v; } };
template <class T, bool N32> struct RdV {
  const T* p;
  int64_t operator()(uint64_t i) const {
    int64_t v = p[i];
    if constexpr (N32) if (v == NI32) return NJ;
    return v;
  }
};
template <class F> static auto byreader(K x, F f) {
  int t = tp(x);
  if (t >= 20) return f(RdA{tval(x)});
  const void* p = (const void*)(uintptr_t)x;
  switch (t) {
    case T_BYTE: return f(RdV<int8_t, false>{(const int8_t*)p});
    case T_SHORT: return f(RdV<int16_t, false>{(const int16_t*)p});
    case T_LONG: case T_TSTAMP: case T_TSPAN: return f(RdV<int64_t, false>{(const int64_t*)p});
    case T_INT: return f(RdV<int32_t, false>{(const int32_t*)p});
    default: return f(RdV<int32_t, true>{(const int32_t*)p});
  }
}

static bool tclass(int t, int* k) {
  if (is_temporal_vec(t) || is_temporal_atom(t)) return *k = katom(t), true;
  if (is_int_vec(t) || t == T_IA || t == T_JA) return *k = T_IA, true;
  return false;
}

K tvo(K x, K y, int32_t op) {
  if (tp(x) == T_RANGE) {
    K xm = gZ(mR(x));
    if (!xm) return m0(y), (K)0;
    K r = tvo(xm, y, op);
    m0(xm);
    return r;
  }
  if (tp(y) == T_RANGE && !(y = gZ(y))) return 0;
  if (K f = tvk(x, y, op)) return f;
  int tx = tp(x), ty = tp(y), kx, ky;
  if (op == OP_DVD || op == OP_MOD || !tclass(tx, &kx) || !tclass(ty, &ky)) return ari_pervade(op, x, y);
  if (op == OP_DEX) return y;
  bool vx = tx < 20, vy = ty < 20;
  if (vx && vy && nn(x) != nn(y)) return el(y);
  uint64_t n = vx ? nn(x) : nn(y);
  if (op == OP_LT || op == OP_GT || op == OP_EQ) {
    if (kx != T_IA && ky != T_IA && kx != ky) return ari_pervade(op, x, y);
    K r = an((uint32_t)n, T_BYTE);
    uint8_t* o = pG(r);
    byreader(x, [&](auto rx) {
      return byreader(y, [&](auto ry) {
        if (op == OP_LT) for (uint64_t i = 0; i < n; i++) o[i] = rx(i) < ry(i);
        else if (op == OP_GT) for (uint64_t i = 0; i < n; i++) o[i] = rx(i) > ry(i);
        else for (uint64_t i = 0; i < n; i++) o[i] = rx(i) == ry(i);
        return 0;
      });
    });
    m0(y);
    return r;
  }
  int rt;
  bool mixed = false;
  if (kx == T_IA || ky == T_IA) {
    int k = kx == T_IA ? ky : kx;
    if (k == T_IA) return ari_pervade(op, x, y);  // not temporal after all (cannot happen from ari)
    if (op == OP_MUL ? !is_dur(k) : op != OP_ADD && op != OP_SUB) return et(y);
    rt = k;
  } else {
    if (!(rt = trk(kx, ky, op))) return et(y);
    mixed = kx != ky;
  }
  int vt = rt == T_IA ? T_LONG : rt - 22;
  K r = an((uint32_t)n, vt);
  bool bad = byreader(x, [&](auto rx) {
    return byreader(y, [&](auto ry) {
      bool b = false;
      int64_t ux = mixed ? nsu(kx) : 1, uy = mixed ? nsu(ky) : 1;
      for (uint64_t i = 0; i < n; i++) {
        int64_t a = rx(i), c = ry(i), v;
        if (op <= OP_MOD && (a == NJ || c == NJ)) v = NJ;
        else if (mixed) {
          I128 p = (I128)a * ux, q = (I128)c * uy, s = op == OP_ADD ? p + q : p - q;
          b |= !in64(s);
          v = (int64_t)s;
        } else {
          uint64_t ua = (uint64_t)a, uc = (uint64_t)c;
          v = op == OP_ADD ? (int64_t)(ua + uc) : op == OP_SUB ? (int64_t)(ua - uc)
            : op == OP_MUL ? (int64_t)(ua * uc) : op == OP_MIN ? (a < c ? a : c) : (a > c ? a : c);
        }
        if (vt == T_LONG || vt == T_TSTAMP || vt == T_TSPAN) pJ(r)[i] = v;
        else b |= !fit32(v), pI(r)[i] = (int32_t)put32(v);
      }
      return b;
    });
  });
  m0(y);
  if (bad) return m0(r), ez0();
  return rt == T_IA ? sqzZ(r) : r;
}

// ---- general lists of temporal atoms ---------------------------------------------------------
K tal(K x, K y, int32_t op) {
  bool lx = tp(x) == T_LIST;
  K l = lx ? x : y, a = lx ? y : x;
  if (tp(a) != T_IA || tp(l) != T_LIST || !nn(l)) return 0;
  int k = tp(pK(l)[0]);
  if (!is_temporal_atom(k) || is64k(k)) return 0;
  int64_t v = ip(a);
  uint64_t n = nn(l);
  K r = an((uint32_t)n, T_LIST);
  for (uint64_t i = 0; i < n; i++) {
    K e = pK(l)[i];
    if (tp(e) != k) { HD(r)->n = (uint32_t)i; m0(r); return 0; }
    int64_t p = ip(e), s;
    if (p == NI32) s = NJ;
    else s = op == OP_ADD ? p + v : lx ? p - v : v - p;
    if (!fit32(s)) { HD(r)->n = (uint32_t)i; m0(r); return 0; }
    pK(r)[i] = atm(k, put32(s));
  }
  return r;
}

K tcl(K x, K y, int32_t op) {
  bool lx = tp(x) == T_LIST, ly = tp(y) == T_LIST;
  auto cmp = [&](int64_t a, int64_t b) -> int32_t { return op == OP_LT ? a < b : op == OP_GT ? a > b : a == b; };
  if (lx && ly) {
    uint64_t n = nn(x);
    if (!n || nn(y) != n) return 0;
    int k = tp(pK(x)[0]);
    if (!is_temporal_atom(k)) return 0;
    for (uint64_t i = 0; i < n; i++) if (tp(pK(x)[i]) != k || tp(pK(y)[i]) != k) return 0;
    K r = an((uint32_t)n, T_INT);
    for (uint64_t i = 0; i < n; i++) pI(r)[i] = cmp(traw(pK(x)[i]), traw(pK(y)[i]));
    return r;
  }
  K l = lx ? x : y, a = lx ? y : x;
  if (tp(l) != T_LIST || !nn(l)) return 0;
  int ta = tp(a), k0 = tp(pK(l)[0]);
  if (!is_temporal_atom(k0)) return 0;
  if (ta != T_IA && ta != T_JA && !is_temporal_atom(ta)) return 0;
  int k = is_temporal_atom(ta) ? ta : k0;
  uint64_t n = nn(l);
  for (uint64_t i = 0; i < n; i++) if (tp(pK(l)[i]) != k) return 0;
  int64_t av = tval(a);  // nulls as 0N, as the atom comparisons read them
  K r = an((uint32_t)n, T_INT);
  for (uint64_t i = 0; i < n; i++) {
    int64_t e = tval(pK(l)[i]);
    pI(r)[i] = lx ? cmp(e, av) : cmp(av, e);
  }
  return r;
}
