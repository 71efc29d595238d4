// minmax_index.cpp: the index of the first minimum (4:) and of the first maximum (5:), which
// the compiler emits for the first item of a grade: one minimum pass and one scan over integer
// and float vectors, the grade itself only for other values.
#include "lists/grade.h"
#include "language/apply.h"
#include "lists/lists.h"
#include "arith/arith.h"
#include "arith/simd.h"

// first index of the signed minimum of n >= 1 items: four 128-bit accumulators over 64-byte
// blocks, then the rest one by one, then a scan for the first item equal to it
template <class T, class V> static uint64_t minat(const T* p, uint64_t n) {
  const uint64_t L = 16 / sizeof(T);
  T m = p[0];
  uint64_t i = 0;
  if (n >= 4 * L) {
    V a = vld<V>(p), b = a, c = a, d = a;
    for (; i + 4 * L <= n; i += 4 * L) {
      a = vmin(a, vld<V>(p + i)), b = vmin(b, vld<V>(p + i + L));
      c = vmin(c, vld<V>(p + i + 2 * L)), d = vmin(d, vld<V>(p + i + 3 * L));
    }
    m = hmin(vmin(vmin(a, b), vmin(c, d)));
  }
  for (; i < n; i++) m = p[i] < m ? p[i] : m;
  for (i = 0; p[i] != m; i++) {}
  return i;
}

static K inull() { return aj(NJ); }

K imn(K x) {
  for (;;) {
    int t = tp(x);
    if (t == T_CHAR) { x = ucb(x); continue; }
    if (t == T_FLOAT) { x = of1(x); if (!x) return 0; continue; }
    if (t == T_RANGE) {
      bool e = pJ(x)[1] <= pJ(x)[0];
      m0(x);
      return e ? inull() : ai(0);
    }
    if (t >= T_BYTE && t <= T_LONG && !isimm(x)) {
      uint64_t n = nn(x), i;
      if (!n) { m0(x); return inull(); }
      switch (t) {
        case T_BYTE: i = minat<int8_t, v16i8>(pB(x), n); break;
        case T_SHORT: i = minat<int16_t, v8i16>(pH(x), n); break;
        case T_INT: i = minat<int32_t, v4i32>(pI(x), n); break;
        default: i = minat<int64_t, v2i64>(pJ(x), n); break;
      }
      m0(x);
      return aint((int64_t)i);
    }
    K g = asc(x);
    if (!g) return 0;
    K r = io(g, 0);
    m0(g);
    return r;
  }
}

K imx(K x) {
  for (;;) {
    int t = tp(x);
    if (t == T_CHAR) { x = ucb(x); continue; }
    if (t == T_FLOAT) { x = of1(x); if (!x) return 0; continue; }
    // the complement reverses the signed order: its first minimum is the first maximum
    if (t >= T_BYTE && t <= T_LONG && !isimm(x)) { x = inv(x); return x ? imn(x) : 0; }
    if (t == T_RANGE) {
      int64_t s = pJ(x)[0], e = pJ(x)[1];
      m0(x);
      return e <= s ? inull() : aint(e - s - 1);
    }
    K g = dsc(x);
    if (!g) return 0;
    K r = io(g, 0);
    m0(g);
    return r;
  }
}
