// int_mod.cpp: x!y of an int scalar x with an int vector y: floor modulo for x > 0 (results in
// 0..x-1, stored at the narrowest width holding x-1), floor division by -x for x < 0, y for
// x = 0. Divisions are unsigned or by a positive divisor, so no item can trap.
#include "arith/ari_int.h"
#include "arith/ari_loop.h"

// floor division by d = 2^k: arithmetic shift of the sign-extended item
template <class T> KV_LOOP static void fdiv_shift(const T* y, T* o, uint64_t n, int k) {
  for (uint64_t i = 0; i < n; i++) o[i] = (T)((int64_t)y[i] >> k);
}
// floor division by any d >= 1 on unsigned magnitudes: y/d for y >= 0, ~(~y/d) for y < 0
template <class T> static void fdiv_any(const T* y, T* o, uint64_t n, uint64_t d) {
  for (uint64_t i = 0; i < n; i++) {
    int64_t v = y[i];
    o[i] = (T)(v >= 0 ? (int64_t)((uint64_t)v / d) : -1 - (int64_t)((uint64_t)(-1 - v) / d));
  }
}
// floor modulo by a power of two: AND with m = x-1, in place
template <class T> KV_LOOP static void and_mask(T* o, uint64_t n, T m) {
  for (uint64_t i = 0; i < n; i++) o[i] &= m;
}
template <class T> KV_LOOP static void and_copy(const T* y, T* o, uint64_t n, T m) {
  for (uint64_t i = 0; i < n; i++) o[i] = y[i] & m;
}
// floor modulo by any d > 0: remainder of the truncating division, plus d when negative.
// W is the arithmetic width (32 bits when d and the items fit, else 64).
template <class Ti, class To, class W> static void fmod_any(const Ti* y, To* o, uint64_t n, W d) {
  for (uint64_t i = 0; i < n; i++) {
    W v = (W)y[i], r = v % d;
    o[i] = (To)(r < 0 ? r + d : r);
  }
}

K modzZ(int64_t a, K y) {
  if (!(y = as_int_vec(y))) return 0;
  int t = tp(y);
  uint64_t n = nn(y);
  if (a == 0) return y;
  if (a < 0) {
    uint64_t d = (uint64_t)0 - (uint64_t)a;
    K r = an((uint32_t)n, t);
    bywidth(t, [&](auto z) {
      typedef decltype(z) T;
      const T* s = (const T*)(uintptr_t)y;
      T* o = (T*)(uintptr_t)r;
      if ((d & (d - 1)) == 0) fdiv_shift(s, o, n, __builtin_ctzll(d));
      else par_chunks(n, [&](uint64_t i, uint64_t e) { fdiv_any(s + i, o + i, e - i, d); return false; });
      return 0;
    });
    m0(y);
    return r;
  }
  if ((a & (a - 1)) == 0) {
    int64_t m = a - 1;
    int tt = tZ(m);
    K r;
    if (t == tt && rcnt(y) != 1) {
      r = an((uint32_t)n, tt);
      bywidth(tt, [&](auto z) {
        typedef decltype(z) T;
        and_copy((const T*)(uintptr_t)y, (T*)(uintptr_t)r, n, (T)m);
        return 0;
      });
      m0(y);
      return r;
    }
    if (t != tt && !(y = ct(tt, y))) return 0;
    if (!(y = mut(y))) return 0;
    bywidth(tt, [&](auto z) {
      typedef decltype(z) T;
      and_mask((T*)(uintptr_t)y, n, (T)m);
      return 0;
    });
    return clr_attr(y);
  }
  int tt = tZ(a);
  K r = an((uint32_t)n, tt);
  bool w32 = a < 2147483648ll && t != T_LONG;
  bywidth(t, [&](auto zi) {
    typedef decltype(zi) Ti;
    const Ti* s = (const Ti*)(uintptr_t)y;
    return bywidth(tt, [&](auto zo) {
      typedef decltype(zo) To;
      To* o = (To*)(uintptr_t)r;
      // one hardware division per item: worth the pool on long vectors
      return par_chunks(n, [&](uint64_t i, uint64_t e) {
        if (w32) fmod_any<Ti, To, int32_t>(s + i, o + i, e - i, (int32_t)a);
        else fmod_any<Ti, To, int64_t>(s + i, o + i, e - i, a);
        return false;
      });
    });
  });
  m0(y);
  return r;
}

K modzQ(int64_t a, K y, int32_t) {
  if (a == NJ) {
    uint64_t n = nn(y);
    K r = an((uint32_t)n, T_LONG);
    for (uint64_t i = 0; i < n; i++) pJ(r)[i] = NJ;
    m0(y);
    return r;
  }
  if (tp(y) != T_LONG) return modzZ(a, y);
  uint64_t n = nn(y);
  const int64_t* s = pJ(y);
  uint64_t i = 0;
  while (i < n && s[i] != NJ) i++;
  if (i == n) return modzZ(a, y);
  mR(y);
  K r = modzZ(a, y);
  if (r && (r = ct(T_LONG, r)) && (r = mut(r)))
    for (; i < n; i++) if (s[i] == NJ) pJ(r)[i] = NJ;
  m0(y);
  return r;
}
