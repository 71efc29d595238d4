// gagg_cvm.cpp: the co-moments of two value columns per distinct key, as the co-moment builtin
// computes them over each group's rows: the pairs without a null (NaN, 0N), the means of their
// x and y, then the sums of the products of the deviations and of their squares. The keys are
// encoded once (a code per row; bytes and shorts widened for the encoder); the groups are the
// codes of selected rows in order of first selected row (a bitmap of first rows); both passes
// run in row order on one thread, so the sums are the same at every thread count.
#include "group/gagg.h"
#include "arith/cast.h"
#include "language/nyi.h"
#include "language/apply.h"
#include "runtime/sym.h"
#include "runtime/par.h"
#include <string.h>

// row i of a value column as a float, false when it is null (only longs and floats hold one)
static inline bool cv_at(const void* p, int w, uint64_t i, double* o) {
  switch (w) {
    case 0: *o = ((const int8_t*)p)[i]; return true;
    case 1: *o = ((const int16_t*)p)[i]; return true;
    case 2: *o = ((const int32_t*)p)[i]; return true;
    case 3: { int64_t v = ((const int64_t*)p)[i]; *o = (double)v; return v != NJ; }
    default: { double v = ((const double*)p)[i]; *o = v; return v == v; }
  }
}

K gagg_cvm(K keys, K x, K y, const uint8_t* mask) {
  if (isimm(keys) || isimm(x) || isimm(y)) return 0;
  int kt = tp(keys);
  if (kt < T_BYTE || kt > T_SYM || kt == T_FLOAT || kt == T_CHAR) return 0;
  uint64_t n = nn(keys);
  if (!n || n >= gagg_rowmax || nn(x) != n || nn(y) != n) return 0;
  if (tp(x) < T_BYTE || tp(x) > T_FLOAT || tp(y) < T_BYTE || tp(y) > T_FLOAT) return 0;
  int xw = tp(x) == T_FLOAT ? 4 : wcode(tp(x)), yw = tp(y) == T_FLOAT ? 4 : wcode(tp(y));
  K dist = 0, codes = 0, wide = kt == T_BYTE || kt == T_SHORT ? ct(T_INT, mR(keys)) : 0;  // the encoder's widths
  if (!wide) err_clear();
  int bad = (kt == T_BYTE || kt == T_SHORT) && !wide ? 1 : penc(wide ? wide : keys, par_thread_count(n), &dist, &codes);
  if (bad) { if (wide) m0(wide); return 0; }
  if (wide) {  // the groups' keys in the keys' own type
    K d = ct(kt, dist);
    m0(wide);
    if (!d) { err_clear(), m0(codes); return 0; }
    dist = d;
  }
  uint64_t m = nn(dist), W = (n + 63) / 64;
  const int32_t* c = pI(codes);
  int64_t* fr = (int64_t*)ag_malloc(m * 8);
  uint64_t* bits = (uint64_t*)ag_calloc(W, 8);
  double* acc = (double*)ag_calloc(m * 6, 8);  // per code: x sum, y sum, pairs; xy, xx, yy
  K r = 0;
  if (fr && bits && acc) {
    memset(fr, 0xff, m * 8);
    const void* xp = pG(x);
    const void* yp = pG(y);
    for (uint64_t i = 0; i < n; i++) {
      if (mask && !mask[i]) continue;
      double a, b;
      double* s = acc + 6 * (uint64_t)c[i];
      if (fr[c[i]] < 0) fr[c[i]] = (int64_t)i, bits[i >> 6] |= 1ull << (i & 63);
      if (cv_at(xp, xw, i, &a) & cv_at(yp, yw, i, &b)) s[0] += a, s[1] += b, s[2] += 1;
    }
    for (uint64_t q = 0; q < m; q++) {
      double* s = acc + 6 * q;
      s[0] /= s[2], s[1] /= s[2];  // the means (NaN without a pair: nothing is added then)
    }
    for (uint64_t i = 0; i < n; i++) {
      if (mask && !mask[i]) continue;
      double a, b;
      if (!(cv_at(xp, xw, i, &a) & cv_at(yp, yw, i, &b))) continue;
      double* s = acc + 6 * (uint64_t)c[i];
      double dx = a - s[0], dy = b - s[1];
      s[3] += dx * dy, s[4] += dx * dx, s[5] += dy * dy;
    }
    uint64_t ng = 0;
    for (uint64_t w = 0; w < W; w++) ng += (uint64_t)__builtin_popcountll(bits[w]);
    K gi = an((uint32_t)ng, T_INT), rows = an((uint32_t)ng, T_INT), out = an(4, T_LIST);
    for (int k = 0; k < 4; k++) pK(out)[k] = an((uint32_t)ng, T_FLOAT);
    uint64_t g = 0;
    for (uint64_t w = 0; w < W; w++)
      for (uint64_t b = bits[w]; b; b &= b - 1) {
        uint64_t i = 64 * w + (uint64_t)__builtin_ctzll(b);
        const double* s = acc + 6 * (uint64_t)c[i];
        pI(gi)[g] = c[i], pI(rows)[g] = (int32_t)i;
        pF(pK(out)[0])[g] = s[3], pF(pK(out)[1])[g] = s[4], pF(pK(out)[2])[g] = s[5], pF(pK(out)[3])[g] = s[2];
        g++;
      }
    K kv = i1(dist, gi);
    if (!kv) { m0(rows), m0(out); err_clear(); }
    else {
      r = an(3, T_LIST);
      pK(r)[0] = kv, pK(r)[1] = out, pK(r)[2] = rows;
    }
  }
  free(fr), free(bits), free(acc);
  m0(dist), m0(codes);
  return r;
}
