// wherecmp.cpp: the fast paths of &x<k, &x>k, &x=k (fredC 108-110) and v@&x<k, v@&x>k,
// v@&x=k (fmaC 108-110) for a byte or char key vector and a constant that fits a signed byte:
// the positions or the items are written branch-free in one pass, with no 0/1 mask. Each
// declines (0, no error) for other operands; the callers then run the comparison, & or compress.
#include "fusion/idiom.h"
#include "arith/kern_compress.h"
#include "arith/cast.h"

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
template <int C, class T> static uint64_t whereT(const int8_t* x, int8_t k, uint64_t n, T* d) {
  uint64_t f = 0;
  for (uint64_t j = 0; j < n; j++) {
    d[f] = (T)j;
    f += cmp<C>(x[j], k);
  }
  return f;
}
template <class T> static uint64_t where_by(int c, const int8_t* x, int8_t k, uint64_t n, T* d) {
  return c == 0 ? whereT<0>(x, k, n, d) : c == 1 ? whereT<1>(x, k, n, d) : whereT<2>(x, k, n, d);
}

K fz_wherecmp(int op, K x, K y) {
  int8_t k;
  if (fz_fast_off || !keyvec(x) || !qualifies(x, y, &k)) return 0;
  uint64_t n = nn(x);
  int c = op - 8, t = tZn(n);
  K r = an((uint32_t)n, t);
  if (!r) return err_clear(), (K)0;
  const int8_t* p = pB(x);
  uint64_t f;
  switch (t) {
    case T_BYTE: f = where_by(c, p, k, n, pB(r)); break;
    case T_SHORT: f = simd_wherecmp_i8_16(p, k, c, n, pH(r)); break;
    case T_INT: f = simd_wherecmp_i8_32(p, k, c, n, pI(r)); break;
    default: f = where_by(c, p, k, n, pJ(r)); break;
  }
  HD(r)->n = (uint32_t)f;
  return r;
}

K fz_compresscmp(int op, K v, K x, K k) {
  int8_t b;
  if (fz_fast_off || isimm(v) || tp(v) < T_BYTE || tp(v) > T_SYM || !keyvec(x) || nn(x) != nn(v) ||
      !qualifies(x, k, &b))
    return 0;
  uint64_t n = nn(v);
  int t = tp(v), c = op - 8;
  K r = an((uint32_t)n, t);
  if (!r) return err_clear(), (K)0;
  const int8_t* p = pB(x);
  uint64_t f;
  switch (Tw[t]) {
    case 3: f = simd_compresscmp_8(pG(v), p, b, c, n, pG(r)); break;
    case 4: f = simd_compresscmp_16((const uint16_t*)pG(v), p, b, c, n, (uint16_t*)pG(r)); break;
    case 5: f = simd_compresscmp_32((const uint32_t*)pG(v), p, b, c, n, (uint32_t*)pG(r)); break;
    default: f = simd_compresscmp_64((const uint64_t*)pG(v), p, b, c, n, (uint64_t*)pG(r)); break;
  }
  HD(r)->n = (uint32_t)f;
  return r;
}
