// qst.cpp: the builtin qst, numbers as text with the language's spellings of nulls and
// infinities (0N and NaN empty, 0W, -0W, 0w, -0w), floats to 7 significant digits with "."
// whatever locale the host set.
#include "runtime/text.h"
#include "arith/simd.h"
#include <locale.h>
#include <stdio.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif

K qstT(K x);

// the "C" numeric locale, made once
static locale_t c_locale() {
  static locale_t c;
  locale_t l = __atomic_load_n(&c, __ATOMIC_ACQUIRE);
  if (l) return l;
  locale_t n = newlocale(LC_NUMERIC_MASK, "C", (locale_t)0);
  locale_t expect = 0;
  if (!__atomic_compare_exchange_n(&c, &expect, n, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
    freelocale(n);
    return expect;
  }
  return n;
}

static K qf(double d) {
  if (d != d) return mR(ce[T_CHAR]);
  if (d == __builtin_inf()) return aCz("0w");
  if (d == -__builtin_inf()) return aCz("-0w");
  char b[40];
  locale_t l = c_locale(), old = l ? uselocale(l) : 0;
  int n = snprintf(b, sizeof b, "%.7g", d);
  if (l) uselocale(old);
  return aCn(b, n > 0 ? (size_t)n : 0);
}

static K qj(int64_t v) {
  if (v == NJ) return mR(ce[T_CHAR]);
  if (v == WJ) return aCz("0W");
  if (v == -WJ) return aCz("-0W");
  char b[24];
  int n = snprintf(b, sizeof b, "%lld", (long long)v);
  return aCn(b, (size_t)n);
}

// item i of an integer vector or range as a 64-bit value
static int64_t zat(K x, int t, uint64_t i) {
  switch (t) {
    case T_RANGE: return pJ(x)[0] + (int64_t)i;
    case T_BOOL: return (pG(x)[i >> 3] >> (i & 7)) & 1;
    case T_BYTE: return pB(x)[i];
    case T_SHORT: return pH(x)[i];
    case T_INT: return pI(x)[i];
    default: return pJ(x)[i];
  }
}

K qstT(K x) {
  int t = tp(x);
  if (t == T_FA) { double d = bxf(x); m0(x); return qf(d); }
  if (t == T_IA) return qj(ip(x));
  if (t == T_JA) { int64_t v = bxj(x); m0(x); return qj(v); }
  if (isimm(x) || !(t == T_RANGE || (t >= T_BOOL && t <= T_FLOAT))) return str(x);
  uint64_t n = t == T_RANGE ? (uint64_t)(pJ(x)[1] - pJ(x)[0]) : nn(x);
  if (t != T_FLOAT && n) {
    int64_t lo = WJ, hi = -WJ - 1;
    if (t == T_RANGE) lo = pJ(x)[0], hi = pJ(x)[1] - 1;
    else if (t == T_LONG) {
      const int64_t* p = pJ(x);
      v2i64 mn = splat_i64(WJ), mx = splat_i64(NJ);
      uint64_t i = 0;
      for (; i + 2 <= n; i += 2) {
        v2i64 v = ld_i64(p + i);
        mn = vmin(mn, v), mx = vmax(mx, v);
      }
      lo = hmin(mn), hi = hmax(mx);
      for (; i < n; i++) lo = p[i] < lo ? p[i] : lo, hi = p[i] > hi ? p[i] : hi;
    } else
      lo = -WJ + 1, hi = WJ - 1;  // narrower storage holds neither nulls nor infinities
    if (lo > -WJ && hi < WJ) return str(x);
  }
  if (n > 0xffffffffull) { m0(x); return ez0(); }
  K r = n ? an((uint32_t)n, T_LIST) : aA0(0);
  for (uint64_t i = 0; i < n; i++) pK(r)[i] = t == T_FLOAT ? qf(pF(x)[i]) : qj(zat(x, t, i));
  m0(x);
  return r;
}
