// floordiv.cpp: the fast path of _x%y (fredC code 40) for an integer vector x and an integer
// atom divisor: floor quotients in integer arithmetic, as a long vector, with no float
// quotient vector. It declines (0, no error) wherever its value could differ from the
// ordinary % and floor: a zero, null or huge divisor, or an item at the edge of its width.
#include "fusion/idiom.h"
#include "fusion/fzpar.h"

uint8_t fz_fast_off;

// r[i] = floor(x[i] / d) over [0, n); 1 when an item is the smallest value of a narrow width
// or, in long storage, of magnitude 2^53 or more: there the float quotient of the ordinary
// route need not be the exact floor. Each item is tested before it is divided (such an item is
// divided as 0, so 0N / -1 never traps) and the result is dropped when any test failed.
template <class T> static uint32_t fdiv(const T* x, int64_t* r, uint64_t n, int64_t d) {
  const int64_t big = (int64_t)1 << 53;
  const bool wide = sizeof(T) == 8;
  const int64_t lo = wide ? 0 : (int64_t)((uint64_t)-1 << (8 * sizeof(T) - 1));
  uint32_t bad = 0;
  if (d > 0 && !(d & (d - 1))) {
    int s = __builtin_ctzll((uint64_t)d);
    for (uint64_t i = 0; i < n; i++) {
      int64_t v = x[i];
      bad |= wide ? (uint64_t)v + (uint64_t)(big - 1) > (uint64_t)(2 * big - 2) : v == lo;
      r[i] = v >> s;
    }
    return bad;
  }
  for (uint64_t i = 0; i < n; i++) {
    int64_t v = x[i];
    uint32_t b = wide ? (uint64_t)v + (uint64_t)(big - 1) > (uint64_t)(2 * big - 2) : v == lo;
    bad |= b;
    v = b ? 0 : v;
    int64_t q = v / d;
    r[i] = q - (v - q * d != 0 && ((v < 0) != (d < 0)));
  }
  return bad;
}
template <class T> static bool fdiv_par(const T* x, int64_t* r, uint64_t n, int64_t d) {
  uint32_t bad = 0;
  fz_par_sum(
      n,
      [&](uint64_t s, uint64_t e, uint32_t* f) -> uint64_t {
        *f = fdiv(x + s, r + s, e - s, d);
        return 0;
      },
      &bad);
  return !bad;
}

K fz_floordiv(K x, K y) {
  if (fz_fast_off || isimm(x)) return 0;
  int t = tp(x);
  int64_t d;
  if (t < T_BYTE || t > T_LONG || !fz_intatom(y, &d)) return 0;
  const int64_t lim = ((int64_t)1 << 53) - 1;
  if (d == 0 || d < -lim || d > lim) return 0;  // the long null is below -lim
  uint32_t n = nn(x);
  K r = an(n, T_LONG);
  if (!r) return err_clear(), (K)0;
  bool ok = t == T_BYTE    ? fdiv_par(pB(x), pJ(r), n, d)
            : t == T_SHORT ? fdiv_par(pH(x), pJ(r), n, d)
            : t == T_INT   ? fdiv_par(pI(x), pJ(r), n, d)
                           : fdiv_par(pJ(x), pJ(r), n, d);
  if (!ok) return m0(r), (K)0;
  return r;
}
