// int_arith.cpp: + - * % of an int scalar with an int vector and of two int vectors, at the
// narrowest storage width that holds the operands, redone one width up after an overflow, and
// the shift of a lazy range by a scalar.
#include "arith/ari_int.h"
#include "arith/ari_loop.h"

// ---- item loops (unsigned arithmetic: wraps without undefined behaviour) --------------------
// Scalar with vector at 8/16/32 bits: o[i] = a +/- y[i]; returns true on an overflow, gathered
// by OR in one word and tested after the loop.
template <class T> KV_LOOP static bool sv_add(T a, const T* y, T* o, uint64_t n) {
  typedef std::make_unsigned_t<T> U;
  T ov = 0;
  for (uint64_t i = 0; i < n; i++) {
    T v = y[i], r = (T)(U)((U)a + (U)v);
    // The sign bit of this term is set when both operands have the same sign and the result has
    // the other. At 8 bits 100 + 50 wraps to -106, which sets it. The lower bits are noise, so the
    // final test looks at the sign alone.
    ov |= (v ^ r) & (a ^ r);
    o[i] = r;
  }
  return ov < 0;
}
template <class T> KV_LOOP static bool sv_sub(T a, const T* y, T* o, uint64_t n) {
  typedef std::make_unsigned_t<T> U;
  T ov = 0;
  for (uint64_t i = 0; i < n; i++) {
    T v = y[i], r = (T)(U)((U)a - (U)v);
    // A difference can overflow only when the operands differ in sign and the result's sign
    // departs from a: at 8 bits 100 - (-50) wraps to -106.
    ov |= (a ^ v) & (a ^ r);
    o[i] = r;
  }
  return ov < 0;
}
// 64 bits: 0N items stay 0N, others wrap
KV_LOOP static void sv_add64(int64_t a, const int64_t* y, int64_t* o, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) {
    int64_t v = y[i];
    o[i] = v == NJ ? NJ : (int64_t)((uint64_t)a + (uint64_t)v);
  }
}
KV_LOOP static void sv_sub64(int64_t a, const int64_t* y, int64_t* o, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) {
    int64_t v = y[i];
    o[i] = v == NJ ? NJ : (int64_t)((uint64_t)a - (uint64_t)v);
  }
}
KV_LOOP static void fill64(int64_t* o, uint64_t n, int64_t v) { for (uint64_t i = 0; i < n; i++) o[i] = v; }

// exact-product overflow test: the product at twice the width against its truncation
template <class T> struct Wide { typedef int32_t W; };
// 32-bit items need a 64-bit product; for 8 and 16 bits the default int32_t is wide enough.
template <> struct Wide<int32_t> { typedef int64_t W; };
template <class T> KV_LOOP static bool sv_mul(T a, const T* y, T* o, uint64_t n) {
  typedef typename Wide<T>::W W;
  W ov = 0;
  for (uint64_t i = 0; i < n; i++) {
    W p = (W)a * (W)y[i];
    // Any bit lost by the truncation survives the XOR: 20 * 15 = 300 becomes 44 at 8 bits, and 300
    // ^ 44 = 256. Any nonzero bit therefore counts, not just the sign.
    ov |= p ^ (W)(T)p;
    o[i] = (T)p;
  }
  return ov != 0;
}
KV_LOOP static void sv_mul64(int64_t a, const int64_t* y, int64_t* o, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) {
    int64_t v = y[i];
    o[i] = v == NJ ? NJ : (int64_t)((uint64_t)a * (uint64_t)v);
  }
}

template <class T> KV_LOOP static bool vv_add(const T* x, const T* y, T* o, uint64_t n) {
  typedef std::make_unsigned_t<T> U;
  T ov = 0;
  for (uint64_t i = 0; i < n; i++) {
    T a = x[i], v = y[i], r = (T)(U)((U)a + (U)v);
    ov |= (a ^ r) & (v ^ r);
    o[i] = r;
  }
  return ov < 0;
}
template <class T> KV_LOOP static bool vv_sub(const T* x, const T* y, T* o, uint64_t n) {
  typedef std::make_unsigned_t<T> U;
  T ov = 0;
  for (uint64_t i = 0; i < n; i++) {
    T a = x[i], v = y[i], r = (T)(U)((U)a - (U)v);
    ov |= (a ^ v) & (a ^ r);
    o[i] = r;
  }
  return ov < 0;
}
template <class T> KV_LOOP static bool vv_mul(const T* x, const T* y, T* o, uint64_t n) {
  typedef typename Wide<T>::W W;
  W ov = 0;
  for (uint64_t i = 0; i < n; i++) {
    W p = (W)x[i] * (W)y[i];
    ov |= p ^ (W)(T)p;
    o[i] = (T)p;
  }
  return ov != 0;
}
enum { K_ADD, K_SUB, K_MUL };
KV_LOOP static void vv64(int k, const int64_t* x, const int64_t* y, int64_t* o, uint64_t n) {
  switch (k) {
    case K_ADD:
      for (uint64_t i = 0; i < n; i++) {
        int64_t a = x[i], v = y[i];
        // A null on either side gives null; the bitwise | evaluates both tests without a branch.
        o[i] = (a == NJ) | (v == NJ) ? NJ : (int64_t)((uint64_t)a + (uint64_t)v);
      }
      break;
    case K_SUB:
      for (uint64_t i = 0; i < n; i++) {
        int64_t a = x[i], v = y[i];
        o[i] = (a == NJ) | (v == NJ) ? NJ : (int64_t)((uint64_t)a - (uint64_t)v);
      }
      break;
    default:
      for (uint64_t i = 0; i < n; i++) {
        int64_t a = x[i], v = y[i];
        o[i] = (a == NJ) | (v == NJ) ? NJ : (int64_t)((uint64_t)a * (uint64_t)v);
      }
  }
}
// undoes an in-place o = a +/- y (or x +/- y) after an overflow, at the same width
template <class T> KV_LOOP static void sv_undo(int k, T a, T* o, uint64_t n) {
  // Wrapped addition and subtraction can be reversed exactly: 100 + 50 stored as -106 gives -106 -
  // 100 = -206, which wraps back to 50. A truncated product cannot be reversed, which is why
  // multiplication is not done in place.
  typedef std::make_unsigned_t<T> U;
  if (k == K_ADD) for (uint64_t i = 0; i < n; i++) o[i] = (T)(U)((U)o[i] - (U)a);
  else for (uint64_t i = 0; i < n; i++) o[i] = (T)(U)((U)a - (U)o[i]);
}
template <class T> KV_LOOP static void vv_undo(int k, const T* x, T* o, uint64_t n) {
  typedef std::make_unsigned_t<T> U;
  if (k == K_ADD) for (uint64_t i = 0; i < n; i++) o[i] = (T)(U)((U)o[i] - (U)x[i]);
  else for (uint64_t i = 0; i < n; i++) o[i] = (T)(U)((U)x[i] - (U)o[i]);
}

// ---- scalar with vector --------------------------------------------------------------------
static K szk(int k, int64_t a, K y) {
  // Consumes y. The loop tries width t and, after an overflow, repeats the whole operation one
  // type wider from the original items.
  y = as_int_vec(y);
  if (!y) return 0;
  int t = tZmax(tZ(a), tp(y));
  for (;;) {
    if (tp(y) != t && !(y = ct(t, y))) return 0;
    uint64_t n = nn(y);
    // A vector with one reference is overwritten to save an allocation, provided the operation can
    // be undone.
    bool inpl = k != K_MUL && rcnt(y) == 1;
    K r = inpl ? y : an((uint32_t)n, t);
    bool ov = bywidth(t, [&](auto z) -> bool {
      typedef decltype(z) T;
      const T* s = (const T*)(uintptr_t)y;
      T* o = (T*)(uintptr_t)r;
      if constexpr (sizeof(T) == 8) {
        // The 64-bit branch wraps and reports no overflow, so the loop ends here at the latest and
        // t never moves past the widest type.
        return par_chunks(n, [&](uint64_t i, uint64_t e) {
          if (a == NJ) fill64(o + i, e - i, NJ);
          else if (k == K_ADD) sv_add64(a, s + i, o + i, e - i);
          else if (k == K_SUB) sv_sub64(a, s + i, o + i, e - i);
          else sv_mul64(a, s + i, o + i, e - i);
          return false;
        });
      } else {
        // Loses nothing, because t is at least as wide as tZ(a).
        T b = (T)a;
        bool f = par_chunks(n, [&](uint64_t i, uint64_t e) {
          return k == K_ADD ? sv_add(b, s + i, o + i, e - i) : k == K_SUB ? sv_sub(b, s + i, o + i, e - i)
                                                                 : sv_mul(b, s + i, o + i, e - i);
        });
        // y must hold its original items again before the next round widens it. The kernels do not
        // stop at an overflow, so every item has been changed and every item is undone.
        if (f && inpl) sv_undo(k, b, o, n);
        return f;
      }
    });
    if (!ov) {
      // The attributes described the old items, so they are cleared once the contents change.
      if (inpl) return clr_attr(r);
      m0(y);
      return r;
    }
    // In place r is y itself, which the next round still needs, so only a separate result is
    // released.
    if (!inpl) m0(r);
    t++;
  }
}
K addzZ(int64_t a, K y, int32_t) { return szk(K_ADD, a, y); }
K subzZ(int64_t a, K y, int32_t) { return szk(K_SUB, a, y); }
K mulzZ(int64_t a, K y, int32_t) { return szk(K_MUL, a, y); }

K dvdzZ(int64_t a, K y, int32_t) {
  K f = ct(T_FLOAT, y);
  if (!f) return 0;
  // The integer null has no float counterpart in a plain cast, so it is turned into NaN
  // explicitly.
  return dvdfF(f, a == NJ ? nanf64() : (double)a);
}

// ---- vector with vector --------------------------------------------------------------------
static K zzk(int k, K x, K y) {
  // The caller keeps x, while as_int_vec and ct take over what they are given, so the function
  // works on a reference of its own. Each failure below releases whichever operand is still held.
  x = mR(x);
  if (!(x = as_int_vec(x))) return m0(y), (K)0;
  if (!(y = as_int_vec(y))) return m0(x), (K)0;
  int t = tZmax(tp(x), tp(y));
  for (;;) {
    if (tp(x) != t && !(x = ct(t, x))) return m0(y), (K)0;
    if (tp(y) != t && !(y = ct(t, y))) return m0(x), (K)0;
    // The count comes from y alone, so x must have the same length on entry.
    uint64_t n = nn(y);
    bool inpl = k != K_MUL && rcnt(y) == 1;
    K r = inpl ? y : an((uint32_t)n, t);
    bool ov = bywidth(t, [&](auto z) -> bool {
      typedef decltype(z) T;
      const T* a = (const T*)(uintptr_t)x;
      const T* b = (const T*)(uintptr_t)y;
      T* o = (T*)(uintptr_t)r;
      if constexpr (sizeof(T) == 8) {
        return par_chunks(n, [&](uint64_t i, uint64_t e) { vv64(k, a + i, b + i, o + i, e - i); return false; });
      } else {
        bool f = par_chunks(n, [&](uint64_t i, uint64_t e) {
          return k == K_ADD ? vv_add(a + i, b + i, o + i, e - i) : k == K_SUB ? vv_sub(a + i, b + i, o + i, e - i)
                                                                 : vv_mul(a + i, b + i, o + i, e - i);
        });
        // The undo reads x again, which works because the in-place result went into y.
        if (f && inpl) vv_undo(k, a, o, n);
        return f;
      }
    });
    if (!ov) {
      m0(x);
      if (inpl) return clr_attr(r);
      m0(y);
      return r;
    }
    if (!inpl) m0(r);
    t++;
  }
}
K addZZ(K x, K y, int32_t) { return zzk(K_ADD, x, y); }
K subZZ(K x, K y, int32_t) { return zzk(K_SUB, x, y); }
K mulZZ(K x, K y, int32_t) { return zzk(K_MUL, x, y); }

K dvdZZ(K x, K y, int32_t op) {
  K xf = ct(T_FLOAT, mR(x));
  if (!xf) return m0(y), (K)0;
  K yf = ct(T_FLOAT, y);
  if (!yf) return m0(xf), (K)0;
  // op - 1 selects the kernel inside kodFF, so op must be the division code here. kodFF consumes
  // yf but not xf, hence the release after it.
  K r = kodFF(xf, yf, op);
  m0(xf);
  return r;
}

// ---- lazy range shift ----------------------------------------------------------------------
K addzE(int64_t a, K r) {
  int64_t s = pJ(r)[0], e = pJ(r)[1];
  // Tests whether either end would leave the 64-bit range. The limit is moved by a instead of
  // adding a to the end, so the test itself does not overflow. If it would, gZ expands the range
  // and addzZ handles the items one by one.
  if ((a >= 1 && e > WJ - a) || (a <= 0 && s < NJ - a)) {
    K v = gZ(r);
    return v ? addzZ(a, v) : 0;
  }
  m0(r);
  // Moving both ends by a keeps their distance, so the length is unchanged and no items are
  // written.
  return aE(s + a, e + a);
}
