// math_monads.cpp: negate, square root, not, null test and floor, and the maths builtins.
// General lists, dicts and tables go item by item through the monadic pervasion.
#include "arith/monads.h"
#include "arith/arith.h"
#include "arith/cast.h"
#include "arith/kern_reduce.h"
#include "language/apply.h"
#include "lists/lists.h"
#include "runtime/numtext.h"
#include "runtime/par.h"
#include "runtime/text.h"
#include <math.h>
#include <type_traits>

// Containers recurse through e1f, which is given the calling verb itself, so nested items come
// back through the same type dispatch.
static inline bool pervasive(int t) { return t == T_LIST || t == T_TABLE || t == T_DICT; }

// destination of an in-place elementwise pass: x itself when unique, else a fresh vector
static inline K dest(K x) {
  // With a reference count of 1 nobody else can see x, so it may be overwritten. The attribute is
  // cleared because it described the old values. Otherwise r is a separate vector of the same type
  // and length, and x stays readable until done().
  if (HD(x)->rc == 1) { HD(x)->attr = 0; return x; }
  return an(nn(x), tp(x));
}
// Closes a pass begun with dest(): x is released only when r is another vector, since after an
// in-place pass they are one object and m0 would drop the result.
static inline K done(K x, K r) {
  if (r != x) m0(x);
  return r;
}

// widen a byte, short or int vector one width up when it holds its width's smallest value,
// so negation and absolute value cannot overflow
static K widen_min(K x) {
  // Longs are left alone, so 0N stays 0N under negation. The byte vector -128 5 becomes shorts,
  // where 128 fits, while -127 5 stays bytes. The result is 0 when the cast fails, which callers
  // test.
  int t = tp(x);
  uint32_t n = nn(x);
  if (!n || t > T_INT) return x;
  int64_t lo = t == T_BYTE ? minfG(pG(x), n) : t == T_SHORT ? minfH(pG(x), n) : minfI(pG(x), n);
  int64_t wmin = t == T_BYTE ? INT8_MIN : t == T_SHORT ? INT16_MIN : INT32_MIN;
  return lo == wmin ? cT(t + 1, x) : x;
}

// Subtracting in the unsigned type makes the smallest value wrap to itself instead of being signed
// overflow. Each item is read before its slot is written, so s and d may be the same array.
template <class T> static void negw(const T* s, T* d, uint32_t n) {
  typedef typename std::make_unsigned<T>::type U;
  for (uint32_t i = 0; i < n; i++) d[i] = (T)(U)(0 - (U)s[i]);
}
template <class T> static void absw(const T* s, T* d, uint32_t n) {
  typedef typename std::make_unsigned<T>::type U;
  for (uint32_t i = 0; i < n; i++) d[i] = s[i] < 0 ? (T)(U)(0 - (U)s[i]) : s[i];
}

// Expects x to have been through widen_min already, so only a long can still hold its type's
// smallest value here.
static K neg_ints(K x, bool absolute) {
  int t = tp(x);
  uint32_t n = nn(x);
  K r = dest(x);
  switch (t) {
    case T_BYTE: absolute ? absw(pB(x), pB(r), n) : negw(pB(x), pB(r), n); break;
    case T_SHORT: absolute ? absw(pH(x), pH(r), n) : negw(pH(x), pH(r), n); break;
    case T_INT: absolute ? absw(pI(x), pI(r), n) : negw(pI(x), pI(r), n); break;
    default: absolute ? absw(pJ(x), pJ(r), n) : negw(pJ(x), pJ(r), n); break;
  }
  return done(x, r);
}

static inline int64_t negj(int64_t v) { return (int64_t)(0 - (uint64_t)v); }
static inline int32_t negi(int32_t v) { return (int32_t)(0 - (uint32_t)v); }

K neg(K x) {
  int t = tp(x);
  if (pervasive(t)) return e1f(neg, x);
  // Ranges, bools and chars are first turned into a vector that can hold negative items, then
  // negated by a second call; a 0 from the conversion is passed on as failure.
  if (t == T_RANGE) { x = gZ(x); return x ? neg(x) : 0; }
  if (t == T_BOOL || t == T_CHAR) { x = ct(T_BYTE, x); return x ? neg(x) : 0; }
  if (t >= T_BYTE && t <= T_LONG) {
    x = widen_min(x);
    return x ? neg_ints(x, false) : 0;
  }
  if (t == T_FLOAT) {
    uint32_t n = nn(x);
    K r = dest(x);
    uint64_t* s = (uint64_t*)pJ(x);
    uint64_t* d = (uint64_t*)pJ(r);
    // Flipping the sign bit turns 0.0 into -0.0, which 0-v would not, and leaves the rest of a
    // NaN's bits unchanged.
    for (uint32_t i = 0; i < n; i++) d[i] = s[i] ^ 0x8000000000000000ull;
    return done(x, r);
  }
  if (t == T_TIME || t == T_MINUTE || t == T_SECOND) {
    uint32_t n = nn(x);
    K r = an(n, t);
    // Temporal vectors keep their type, so there is no widening: the smallest value wraps to
    // itself.
    for (uint32_t i = 0; i < n; i++) pI(r)[i] = negi(pI(x)[i]);
    m0(x);
    return r;
  }
  if (t == T_TSPAN) {
    uint32_t n = nn(x);
    K r = an(n, t);
    for (uint32_t i = 0; i < n; i++) pJ(r)[i] = negj(pJ(x)[i]);
    m0(x);
    return r;
  }
  switch (t) {
    // Widening to 64 bits before the minus lets -2147483648 become 2147483648.
    case T_IA: case T_CA: return aint(-(int64_t)ip(x));
    // The value of a boxed atom has to be read out before m0 releases it.
    case T_JA: { int64_t v = bxj(x); m0(x); return aint(negj(v)); }
    case T_FA: { uint64_t b = (uint64_t)bxj(x) ^ 0x8000000000000000ull; m0(x); return abox(T_FA, (int64_t)b); }
    case T_TIMEA: case T_MINUTEA: case T_SECONDA: return atm(t, (uint32_t)negi(ip(x)));
    case T_TSPANA: { int64_t v = bxj(x); m0(x); return abox(T_TSPANA, negj(v)); }
  }
  return et(x);
}

static K abs_f;
K kabs(K x) {
  int t = tp(x);
  if (t >= T_BYTE && t <= T_LONG) {
    x = widen_min(x);
    return x ? neg_ints(x, true) : 0;
  }
  if (t == T_FLOAT) {
    uint32_t n = nn(x);
    K r = dest(x);
    for (uint32_t i = 0; i < n; i++) {
      double v = pF(x)[i];
      pF(r)[i] = v < 0 ? -v : v;  // -0.0 and NaN keep their sign bit
    }
    return done(x, r);
  }
  if (t == T_IA) { int64_t v = ip(x); return aint(v < 0 ? -v : v); }
  if (t == T_JA) {
    int64_t v = bxj(x);
    m0(x);
    return aint(v < 0 ? negj(v) : v);
  }
  if (t == T_FA) {
    double v = bxf(x);
    m0(x);
    return af(v < 0 ? -v : v);
  }
  // Remaining types use the sign times x, evaluated right to left: for -3, x<0 is 1 and x>0 is 0,
  // so the factor is 0-1 and the result 3.
  return k1(&abs_f, "{x*(x>0)-x<0}", x);
}

// the square root and the maths-library family share one driver
typedef double (*Dbl1)(double);
// Non-float input is cast once and sent round again. The type check after the cast guarantees that
// the second call ends in a float branch, so the recursion cannot loop. self is the public verb,
// needed for e1f to re-enter on nested items.
static K libm(K x, Dbl1 fn, K (*self)(K)) {
  int t = tp(x);
  if (pervasive(t)) return e1f(self, x);
  if (t == T_FLOAT) {
    uint32_t n = nn(x);
    K r = dest(x);
    for (uint32_t i = 0; i < n; i++) pF(r)[i] = fn(pF(x)[i]);
    return done(x, r);
  }
  if (t == T_FA) {
    double v = fn(bxf(x));
    m0(x);
    return af(v);
  }
  // temporal values have no float form: a temporal atom fails the cast, and a temporal vector
  // must fail the same way rather than be read as its raw day or nanosecond counts
  if (is_temporal_vec(t)) return et(x);
  x = ct(T_FLOAT, x);
  if (!x) return 0;
  int u = tp(x);
  if (u != T_FLOAT && u != T_FA) return et(x);
  return libm(x, fn, self);
}
static double dsqrt(double v) { return sqrt(v); }
K sqr(K x) { return libm(x, dsqrt, sqr); }
K ksin(K x) { return libm(x, ::sin, ksin); }
K kcos(K x) { return libm(x, ::cos, kcos); }
K ktan(K x) { return libm(x, ::tan, ktan); }
K kasn(K x) { return libm(x, ::asin, kasn); }
K kacs(K x) { return libm(x, ::acos, kacs); }
K katn(K x) { return libm(x, ::atan, katn); }
K kexp(K x) { return libm(x, ::exp, kexp); }
K klog(K x) { return libm(x, ::log, klog); }

K not_(K x) {
  int t = tp(x);
  if (is_func(t)) { int r = x == NIL; m0(x); return ai(r); }
  if (pervasive(t)) return e1f(not_, x);
  if (t == T_BOOL) {
    x = mut(x);
    uint32_t n = nn(x);
    uint8_t* p = pG(x);
    // Bools are packed eight to a byte, so 10 items take (10+7)/8 = 2 bytes; the unused bits of
    // the last byte flip too.
    for (uint64_t i = 0; i < (n + 7) / 8; i++) p[i] = (uint8_t)~p[i];
    return x;
  }
  // Everything else is compared with zero, or for symbols with symbol 0; op must be in scope while
  // ari runs.
  K zero = (t == T_SYM || t == T_SA) ? asym(0) : ai(0);
  AopScope op(OP_EQ);
  return ari(zero, x);
}

// null test of a float vector: one byte per item, on the pool above a million items
struct NanJob { const double* x; uint8_t* r; uint64_t n; int T; };
static void njw(void* c, int32_t i) {
  NanJob* j = (NanJob*)c;
  // Neighbouring pieces share a bound, so they cover the vector without overlap and need no
  // locking: 10 items on 3 threads split at 0, 3, 6 and 10.
  uint64_t a = j->n * (uint64_t)i / (uint64_t)j->T, b = j->n * (uint64_t)(i + 1) / (uint64_t)j->T;
  for (uint64_t k = a; k < b; k++) j->r[k] = j->x[k] != j->x[k];
}

K nul(K x) {
  int t = tp(x);
  if (pervasive(t)) return e1f(nul, x);
  if (t == T_BOOL) { uint32_t n = nn(x); m0(x); return whr(aint(n)); }
  if (t == T_FLOAT) {
    uint64_t n = nn(x);
    K r = an((uint32_t)n, T_BYTE);
    NanJob j{pF(x), pG(r), n, 1};
    if (n >= 1048576) {
      int T = par_thread_count(n);
      // Each thread gets at least 262144 items: 1048576 items allow at most 4 threads.
      int64_t cap = (int64_t)(n / 262144);
      if (T > cap) T = (int)cap;
      j.T = T < 1 ? 1 : T;
    }
    if (j.T > 1) par_run(j.T, njw, &j);
    else njw(&j, 0);
    m0(x);
    return r;
  }
  // NaN is the float null and the only value unequal to itself.
  if (t == T_FA) { double v = bxf(x); m0(x); return ai(v != v); }
  if (is_func(t)) { int r = x == NIL; m0(x); return ai(r); }
  return nlt(x);
}

K flr(K x) {
  int t = tp(x);
  if (pervasive(t)) return e1f(flr, x);
  if ((t >= T_RANGE && t <= T_LONG) || t == T_IA || t == T_JA) return x;
  if (t == T_FLOAT || t == T_FA) {
    uint32_t n = t == T_FA ? 1 : nn(x);
    K r = an(n, t == T_FA ? T_JA : T_LONG);
    const double* s = pF(x);
    int64_t* d = pJ(r);
    bool out = false;
    for (uint32_t i = 0; i < n; i++) {
      double v = s[i];
      // Casting a NaN or a value outside the long range is undefined, so such items get a
      // placeholder 0 here and the second loop, run only if one was seen, fills them in: NaN and
      // large negatives become 0N, large positives WJ.
      bool in = v > -9223372036854775808.0 && v < 9223372036854775808.0;
      d[i] = in ? (int64_t)floor(v) : 0;
      out |= !in;
    }
    if (out)
      for (uint32_t i = 0; i < n; i++) {
        double v = s[i];
        if (!(v > -9223372036854775808.0 && v < 9223372036854775808.0)) d[i] = v > 0 ? WJ : NJ;
      }
    m0(x);
    return r;
  }
  // chars: the upper-case letters A to Z become lower case, every other char stays
  if (t == T_CA) { int c = ip(x); return ac(c >= 'A' && c <= 'Z' ? c + 32 : c); }
  if (t == T_CHAR) {
    uint32_t n = nn(x);
    K r = dest(x);
    for (uint32_t i = 0; i < n; i++) {
      char c = pC(x)[i];
      pC(r)[i] = c >= 'A' && c <= 'Z' ? (char)(c + 32) : c;
    }
    return done(x, r);
  }
  if (t == T_SYM || t == T_SA) {
    // Symbols go through their text: str, then this function on the chars, then a cast back to
    // symbols.
    K s = str(x);
    if (!s) return 0;
    s = flr(s);
    return s ? ct(T_SYM, s) : 0;
  }
  return et(x);
}
