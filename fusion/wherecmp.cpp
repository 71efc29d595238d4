// wherecmp.cpp: the fast paths of &x<k, &x>k, &x=k (fredC 108-110) and v@&x<k, v@&x>k,
// v@&x=k (fmaC 108-110) for a byte or char key vector and a constant that fits a signed byte:
// the positions or the items are written branch-free, with no 0/1 mask (long keys over the
// worker pool, after a counting pass that gives each chunk its place). Each declines (0, no
// error) for other operands; the callers then run the comparison, & or compress.
#include "fusion/idiom.h"
#include "arith/kern_compress.h"
#include "arith/cast.h"
#include "arith/kern_arith.h"
#include "fusion/fzpar.h"

static bool keyvec(K x) { return !isimm(x) && (tp(x) == T_BYTE || tp(x) == T_CHAR); }

bool fz_cmp_normal(int* op, K* x, K* y) {
  int t = tp(*x);
  if ((t == T_IA || t == T_JA || t == T_CA) && keyvec(*y)) {
    K s = *x;
    *x = *y, *y = s;
    *op = *op == 8 ? 9 : *op == 9 ? 8 : *op;
    return true;
  }
  return false;
}

// the constant's signed byte: an integer atom in -128..127, or a char atom (its byte read as
// signed) unless the keys are chars, which the ordinary comparison orders unsigned
static bool qualifies(K x, K k, int8_t* b) {
  int64_t v;
  if (fz_intatom(k, &v)) {
    if (v != (int8_t)v) return false;
    *b = (int8_t)v;
    return true;
  }
  if (tp(k) == T_CA && tp(x) != T_CHAR) {
    *b = (int8_t)ip(k);
    return true;
  }
  return false;
}

// x[j] c k with c 0 <, 1 >, 2 =
template <int C> static inline bool cmp(int8_t a, int8_t k) { return C == 0 ? a < k : C == 1 ? a > k : a == k; }
template <int C, class T> static uint64_t whereT(const int8_t* x, int8_t k, uint64_t s, uint64_t e, T* d) {
  uint64_t f = 0;
  for (uint64_t j = s; j < e; j++) {
    d[f] = (T)j;
    f += cmp<C>(x[j], k);
  }
  return f;
}
// the positions j in [s, e) with x[j] c k, ascending, into d; branch-free, so d[count] may be
// written when the last item does not qualify
template <class T> static uint64_t where_by(int c, const int8_t* x, int8_t k, uint64_t s, uint64_t e, T* d) {
  return c == 0 ? whereT<0>(x, k, s, e, d) : c == 1 ? whereT<1>(x, k, s, e, d) : whereT<2>(x, k, s, e, d);
}
static bool holds(int c, int8_t a, int8_t k) { return c == 0 ? a < k : c == 1 ? a > k : a == k; }

// Selection over the worker pool: each chunk counts its hits, the counts give each chunk its
// place in the result, then each chunk writes its part. A chunk stops at its last hit, so its
// branch-free writes never pass its own part (the next chunk's first slot).
template <class W> static uint64_t select_par(const int8_t* x, int8_t k, int c, uint64_t n, W write) {
  uint64_t cnt[FZ_CHUNKS], beg[FZ_CHUNKS], end[FZ_CHUNKS];
  int32_t T = fz_chunks(n, [&](int32_t i, uint64_t s, uint64_t e) {
    cnt[i] = simd_cntcmps_i8(x + s, k, e - s, c);
    beg[i] = s, end[i] = e;
  });
  uint64_t off[FZ_CHUNKS], t = 0;
  for (int32_t i = 0; i < T; i++) off[i] = t, t += cnt[i];
  if (T == 1) return write(0, n, 0);
  fz_each(T, [&](int32_t i) {
    uint64_t e = end[i];
    if (!cnt[i]) return;
    while (!holds(c, x[e - 1], k)) e--;
    write(beg[i], e, off[i]);
  });
  return t;
}

K fz_wherecmp(int op, K x, K y) {
  int8_t k;
  if (fz_fast_off || !keyvec(x) || !qualifies(x, y, &k)) return 0;
  uint64_t n = nn(x);
  int c = op - 8, t = tZn(n);
  K r = an((uint32_t)n, t);
  if (!r) return err_clear(), (K)0;
  const int8_t* p = pB(x);
  uint64_t f = select_par(p, k, c, n, [&](uint64_t s, uint64_t e, uint64_t o) -> uint64_t {
    switch (t) {
      case T_BYTE: return where_by(c, p, k, s, e, pB(r) + o);
      case T_SHORT: return where_by(c, p, k, s, e, pH(r) + o);
      case T_INT: return where_by(c, p, k, s, e, pI(r) + o);
      default: return where_by(c, p, k, s, e, pJ(r) + o);
    }
  });
  HD(r)->n = (uint32_t)f;
  return r;
}

K fz_compresscmp(int op, K v, K x, K k) {
  int8_t b;
  // an empty v is left to the ordinary route, whose empty selection need not keep v's type
  if (fz_fast_off || isimm(v) || tp(v) < T_BYTE || tp(v) > T_SYM || !keyvec(x) || nn(x) != nn(v) ||
      !nn(v) || !qualifies(x, k, &b))
    return 0;
  uint64_t n = nn(v);
  int t = tp(v), c = op - 8;
  K r = an((uint32_t)n, t);
  if (!r) return err_clear(), (K)0;
  const int8_t* p = pB(x);
  uint8_t *src = pG(v), *dst = pG(r);
  uint64_t f = select_par(p, b, c, n, [&](uint64_t s, uint64_t e, uint64_t o) -> uint64_t {
    switch (Tw[t]) {
      case 3: return simd_compresscmp_8(src + s, p + s, b, c, e - s, dst + o);
      case 4: return simd_compresscmp_16((const uint16_t*)src + s, p + s, b, c, e - s, (uint16_t*)dst + o);
      case 5: return simd_compresscmp_32((const uint32_t*)src + s, p + s, b, c, e - s, (uint32_t*)dst + o);
      default: return simd_compresscmp_64((const uint64_t*)src + s, p + s, b, c, e - s, (uint64_t*)dst + o);
    }
  });
  HD(r)->n = (uint32_t)f;
  return r;
}
