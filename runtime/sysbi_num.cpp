// sysbi_num.cpp: the narrowly typed numeric builtins: sumn and prn (null-skipping sum and
// product of a long vector), hnl (null test), wtn (range mask), ewt (storage letter of a list
// of vectors), rnd (round half away from zero), fdv (floor division) and xsr (exact sums as
// terms).
#include "runtime/sysbi.h"
#include "language/apply.h"
#include "arith/arith.h"
#include "arith/cast.h"
#include "arith/simd.h"
#include "lists/lists.h"
#include "runtime/par.h"
#include "runtime/xsum.h"
#include <float.h>
#include <math.h>
#include <stdlib.h>

K xsrT(K x); K sumnT(K x); K prnT(K x); K hnlT(K x); K wtnT(K x); K ewtT(K x); K rndT(K x); K fdvC(K x);

static inline bool isvec(K x, int t) { return !isimm(x) && HD(x)->type == t; }

// ---- sumn, prn ------------------------------------------------------------------------------
// 64-bit wrapping sum of the items that are not 0N
int64_t sumn_kernel(const int64_t* p, uint64_t n) {
  const v2u64 nul = (v2u64)splat_i64(NJ);
  v2u64 a0 = {0, 0}, a1 = a0, a2 = a0, a3 = a0;
  uint64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    v2u64 x0 = vld<v2u64>(p + i), x1 = vld<v2u64>(p + i + 2), x2 = vld<v2u64>(p + i + 4),
          x3 = vld<v2u64>(p + i + 6);
    a0 += x0 & (v2u64)(x0 != nul), a1 += x1 & (v2u64)(x1 != nul);
    a2 += x2 & (v2u64)(x2 != nul), a3 += x3 & (v2u64)(x3 != nul);
  }
  v2u64 a = (a0 + a1) + (a2 + a3);
  uint64_t s = a[0] + a[1];
  for (; i < n; i++) s += p[i] == NJ ? 0 : (uint64_t)p[i];
  return (int64_t)s;
}

// 64-bit wrapping product of the items that are not 0N (they count as 1)
int64_t prn_kernel(const int64_t* p, uint64_t n) {
  const v2u64 nul = (v2u64)splat_i64(NJ), one = {1, 1};
  v2u64 a0 = one, a1 = one, a2 = one, a3 = one;
  uint64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    v2u64 x0 = vld<v2u64>(p + i), x1 = vld<v2u64>(p + i + 2), x2 = vld<v2u64>(p + i + 4),
          x3 = vld<v2u64>(p + i + 6);
    a0 *= vsel<v2u64>((v2u64)(x0 == nul), one, x0), a1 *= vsel<v2u64>((v2u64)(x1 == nul), one, x1);
    a2 *= vsel<v2u64>((v2u64)(x2 == nul), one, x2), a3 *= vsel<v2u64>((v2u64)(x3 == nul), one, x3);
  }
  v2u64 a = (a0 * a1) * (a2 * a3);
  uint64_t s = a[0] * a[1];
  for (; i < n; i++) s *= p[i] == NJ ? 1 : (uint64_t)p[i];
  return (int64_t)s;
}

// Streaming passes over a million items or more are split into contiguous chunks over the
// data-parallel pool: they are bound by memory bandwidth, which one core does not fill.
static int32_t stream_threads(uint64_t n) { return n < ((uint64_t)1 << 20) ? 1 : par_thread_count(n); }
static inline uint64_t chunk_at(uint64_t n, int32_t t, int32_t i) {
  return i == t ? n : (n * (uint64_t)i / (uint64_t)t) & ~(uint64_t)15;  // 16-item aligned
}

// wrapping sum or product in chunks; the parts combine exactly (arithmetic modulo 2^64)
struct RedJob { const int64_t* p; uint64_t n; int32_t t, prod; int64_t part[64]; };
static void red_w(void* c, int32_t i) {
  RedJob* j = (RedJob*)c;
  uint64_t a = chunk_at(j->n, j->t, i), b = chunk_at(j->n, j->t, i + 1);
  j->part[i] = j->prod ? prn_kernel(j->p + a, b - a) : sumn_kernel(j->p + a, b - a);
}
static int64_t red(const int64_t* p, uint64_t n, bool prod) {
  int32_t t = stream_threads(n);
  if (t <= 1) return prod ? prn_kernel(p, n) : sumn_kernel(p, n);
  RedJob j{p, n, t, prod, {}};
  par_run(t, red_w, &j);
  uint64_t r = prod;
  for (int32_t i = 0; i < t; i++) r = prod ? r * (uint64_t)j.part[i] : r + (uint64_t)j.part[i];
  return (int64_t)r;
}

K sumnT(K x) {
  if (!isvec(x, T_LONG)) { static K f; return k1(&f, "{+/x}", x); }
  int64_t s = red(pJ(x), nn(x), false);
  m0(x);
  return aint(s);
}

K prnT(K x) {
  if (!isvec(x, T_LONG)) { static K f; return k1(&f, "{*/x}", x); }
  int64_t s = red(pJ(x), nn(x), true);
  m0(x);
  return aint(s);
}

// ---- hnl --------------------------------------------------------------------------------------
static bool has_nan(const double* p, uint64_t n) {
  uint64_t i = 0;
  v2i64 m = {0, 0};
  for (; i + 8 <= n; i += 8) {
    v2f64 x0 = ld_f64(p + i), x1 = ld_f64(p + i + 2), x2 = ld_f64(p + i + 4), x3 = ld_f64(p + i + 6);
    m |= (x0 != x0) | (x1 != x1) | (x2 != x2) | (x3 != x3);
    if ((i & 1023) == 0 && vany(m)) return true;
  }
  if (vany(m)) return true;
  for (; i < n; i++)
    if (p[i] != p[i]) return true;
  return false;
}

static bool has_nj(const int64_t* p, uint64_t n) {
  const v2i64 nul = splat_i64(NJ);
  uint64_t i = 0;
  v2i64 m = {0, 0};
  for (; i + 8 <= n; i += 8) {
    m |= (ld_i64(p + i) == nul) | (ld_i64(p + i + 2) == nul) | (ld_i64(p + i + 4) == nul) |
         (ld_i64(p + i + 6) == nul);
    if ((i & 1023) == 0 && vany(m)) return true;
  }
  if (vany(m)) return true;
  for (; i < n; i++)
    if (p[i] == NJ) return true;
  return false;
}

K hnlT(K x) {
  int r = isvec(x, T_FLOAT) ? has_nan(pF(x), nn(x)) : isvec(x, T_LONG) ? has_nj(pJ(x), nn(x)) : 0;
  m0(x);
  return ai(r);
}

// ---- wtn ----------------------------------------------------------------------------------------
// 16 comparison masks (one per item, lanes of any width) narrowed to 16 bytes of 0 or 1
static inline v16i8 narrow16(v16i8 a) { return a; }
static inline v16i8 narrow16(v8i16 a, v8i16 b) {
  return __builtin_shufflevector((v16i8)a, (v16i8)b, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22,
                                 24, 26, 28, 30);
}
static inline v16i8 narrow16(v4i32 a, v4i32 b, v4i32 c, v4i32 d) {
  return narrow16(__builtin_shufflevector((v8i16)a, (v8i16)b, 0, 2, 4, 6, 8, 10, 12, 14),
                  __builtin_shufflevector((v8i16)c, (v8i16)d, 0, 2, 4, 6, 8, 10, 12, 14));
}
static inline v16i8 narrow16(v2i64 a, v2i64 b, v2i64 c, v2i64 d, v2i64 e, v2i64 f, v2i64 g, v2i64 h) {
  return narrow16(__builtin_shufflevector((v4i32)a, (v4i32)b, 0, 2, 4, 6),
                  __builtin_shufflevector((v4i32)c, (v4i32)d, 0, 2, 4, 6),
                  __builtin_shufflevector((v4i32)e, (v4i32)f, 0, 2, 4, 6),
                  __builtin_shufflevector((v4i32)g, (v4i32)h, 0, 2, 4, 6));
}

// out[i] = lo <= x[i] <= hi for items of storage type T (lo, hi already within T's range)
template <class T, class V> static void wtn_int(const T* x, uint64_t n, T lo, T hi, uint8_t* o) {
  const V l = (V){} + lo, h = (V){} + hi;
  constexpr int L = 16 / sizeof(T);  // lanes per vector
  const v16i8 one = splat_i8(1);
  uint64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    V m[16 / L];
    for (int j = 0; j < 16 / L; j++) {
      V v = vld<V>(x + i + j * L);
      m[j] = (V)((v >= l) & (v <= h));
    }
    v16i8 r;
    if constexpr (L == 16) r = narrow16(m[0]);
    else if constexpr (L == 8) r = narrow16(m[0], m[1]);
    else if constexpr (L == 4) r = narrow16(m[0], m[1], m[2], m[3]);
    else r = narrow16(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]);
    vst(o + i, r & one);
  }
  for (; i < n; i++) o[i] = x[i] >= lo && x[i] <= hi;
}

void wtn_f64(const double* x, uint64_t n, double lo, double hi, uint8_t* o) {
  const v2f64 l = splat_f64(lo), h = splat_f64(hi);
  const v16i8 one = splat_i8(1);
  uint64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    v2i64 m[8];
    for (int j = 0; j < 8; j++) {
      v2f64 v = ld_f64(x + i + 2 * j);
      m[j] = (v2i64)((v >= l) & (v <= h));
    }
    vst(o + i, narrow16(m[0], m[1], m[2], m[3], m[4], m[5], m[6], m[7]) & one);
  }
  for (; i < n; i++) o[i] = lo <= x[i] && x[i] <= hi;
}

// 64-bit items: one unsigned comparison per item (x - lo <= hi - lo), sixteen at a time into
// one store. Without 64-bit lane comparisons in the baseline x86-64 vector set this scalar
// form is faster there than lanes; compilers vectorise it where the lanes exist.
static void wtn_j(const int64_t* x, uint64_t n, int64_t lo, int64_t hi, uint8_t* o) {
  const uint64_t l = (uint64_t)lo, span = (uint64_t)hi - l;
  uint64_t i = 0;
  for (; i + 16 <= n; i += 16) {
    uint8_t b[16];
    for (int j = 0; j < 16; j++) b[j] = (uint64_t)x[i + j] - l <= span;
    memcpy(o + i, b, 16);
  }
  for (; i < n; i++) o[i] = (uint64_t)x[i] - l <= span;
}

// integer items of storage width 2^w bytes (w 0..3) against 64-bit bounds
void wtn_z(const void* x, int w, uint64_t n, int64_t lo, int64_t hi, uint8_t* o) {
  static const int64_t tmin[4] = {INT8_MIN, INT16_MIN, INT32_MIN, INT64_MIN};
  static const int64_t tmax[4] = {INT8_MAX, INT16_MAX, INT32_MAX, INT64_MAX};
  if (lo < tmin[w]) lo = tmin[w];
  if (hi > tmax[w]) hi = tmax[w];
  if (lo > hi) { memset(o, 0, n); return; }
  switch (w) {
    case 0: wtn_int<int8_t, v16i8>((const int8_t*)x, n, (int8_t)lo, (int8_t)hi, o); break;
    case 1: wtn_int<int16_t, v8i16>((const int16_t*)x, n, (int16_t)lo, (int16_t)hi, o); break;
    case 2: wtn_int<int32_t, v4i32>((const int32_t*)x, n, (int32_t)lo, (int32_t)hi, o); break;
    default: wtn_j((const int64_t*)x, n, lo, hi, o); break;
  }
}

// the mask of wtn_z (w 0-3) or wtn_f64 (w 4) in chunks over the pool
struct WtnJob { const void* x; uint64_t n; int64_t lo, hi; double flo, fhi; uint8_t* o; int32_t w, t; };
static void wtn_w(void* c, int32_t i) {
  WtnJob* j = (WtnJob*)c;
  uint64_t a = chunk_at(j->n, j->t, i), b = chunk_at(j->n, j->t, i + 1);
  if (j->w == 4) wtn_f64((const double*)j->x + a, b - a, j->flo, j->fhi, j->o + a);
  else wtn_z((const uint8_t*)j->x + (a << j->w), j->w, b - a, j->lo, j->hi, j->o + a);
}
static void wtn_run(WtnJob j) {
  j.t = stream_threads(j.n);
  if (j.t <= 1) j.t = 1, wtn_w(&j, 0);
  else par_run(j.t, wtn_w, &j);
}

// the two bounds of a two-item vector as integers (*flt false) or floats (*flt true)
static bool bounds(K b, int64_t* lo, int64_t* hi, double* flo, double* fhi, bool* flt) {
  if (isimm(b)) return false;
  int t = HD(b)->type;
  if (t == T_RANGE) {
    if (pJ(b)[1] - pJ(b)[0] != 2) return false;
    *lo = pJ(b)[0], *hi = pJ(b)[0] + 1, *flt = false;
  } else if (t >= T_BYTE && t <= T_LONG) {
    if (nn(b) != 2) return false;
    static const int w[4] = {1, 2, 4, 8};
    int k = w[t - T_BYTE];
    const uint8_t* p = pG(b);
    int64_t v[2];
    for (int i = 0; i < 2; i++)
      v[i] = k == 1 ? (int8_t)p[i] : k == 2 ? ((int16_t*)p)[i] : k == 4 ? ((int32_t*)p)[i] : ((int64_t*)p)[i];
    *lo = v[0], *hi = v[1], *flt = false;
  } else if (t == T_FLOAT) {
    if (nn(b) != 2) return false;
    *flo = pF(b)[0], *fhi = pF(b)[1], *flt = true;
    return true;
  } else
    return false;
  *flo = (double)*lo, *fhi = (double)*hi;
  return true;
}

// wtn (x; (lo; hi)): a byte mask of lo <= x[i] <= hi; anything it does not take: 0N
K wtnT(K a) {
  K r = 0;
  if (isvec(a, T_LIST) && nn(a) == 2 && !isimm(pK(a)[0]) && !isimm(pK(a)[1])) {
    K x = pK(a)[0];
    int64_t lo, hi;
    double flo, fhi;
    bool flt;
    int t = HD(x)->type;
    if (bounds(pK(a)[1], &lo, &hi, &flo, &fhi, &flt)) {
      if (t == T_RANGE && !flt) {
        int64_t s = pJ(x)[0], e = pJ(x)[1];
        if (e >= s && (uint64_t)(e - s) < 0xffffffffull) {
          r = an((uint32_t)(e - s), T_BYTE);
          memset(pG(r), 0, nn(r));
          int64_t a0 = lo > s ? lo : s, a1 = hi < e - 1 ? hi : e - 1;
          if (a0 <= a1) memset(pG(r) + (a0 - s), 1, (size_t)(a1 - a0 + 1));
        }
      } else if (t == T_FLOAT) {
        r = an(nn(x), T_BYTE);
        if (flo != flo || fhi != fhi) memset(pG(r), 0, nn(r));
        else wtn_run(WtnJob{pF(x), nn(x), 0, 0, flo, fhi, pG(r), 4, 0});
      } else if (t >= T_BYTE && t <= T_LONG && !flt) {
        r = an(nn(x), T_BYTE);
        wtn_run(WtnJob{pG(x), nn(x), lo, hi, 0, 0, pG(r), t - T_BYTE, 0});
      }
    }
  }
  m0(a);
  return r ? r : aj(NJ);
}

// ---- ewt ----------------------------------------------------------------------------------------
// storage letter for a list of numeric vectors: `F floats, `i a 0N seen, `I wide, else `J
K ewtT(K x) {
  int32_t r = 0;
  if (isvec(x, T_LIST) && nn(x)) {
    bool ok = true, null = false, wide = false;
    int fam = 0;  // 1 integer-like, 2 float
    for (uint32_t i = 0; ok && i < nn(x); i++) {
      K v = pK(x)[i];
      int t = tp(v);
      if (isimm(v) || t < T_BOOL || t > T_FLOAT || !nn(v)) { ok = false; break; }
      int f = t == T_FLOAT ? 2 : 1;
      if (fam && f != fam) { ok = false; break; }
      fam = f;
      if (t == T_LONG) {  // 64-bit storage is wide; its 0N are looked for until one is seen
        wide = true;
        if (!null) null = has_nj(pJ(v), nn(v));
      } else if (nn(v) >= 2097152)
        wide = true;
    }
    if (ok) {
      K last = pK(x)[nn(x) - 1];
      r = tp(last) == T_FLOAT ? 'F' : null ? 'i' : wide ? 'I' : 'J';
    }
  }
  m0(x);
  return asym(r);
}

// ---- rnd ----------------------------------------------------------------------------------------
// half away from zero, exactly (round() never adds 0.5 in floating point); NaN 0N; beyond
// 64 bits +-0W
static inline int64_t rnd1(double c) {
  if (c != c) return NJ;
  if (fabs(c) < 9223372036854775808.0) return (int64_t)round(c);
  return c > 0 ? WJ : -WJ;
}

K rndT(K x) {
  int t = tp(x);
  if (t == T_FA) {
    int64_t v = rnd1(bxf(x));
    m0(x);
    return v != NJ && v != WJ && v != -WJ ? aint(v) : aj(v);
  }
  if (t != T_FLOAT) return ct(T_LONG, x);
  uint32_t n = nn(x);
  K r = an(n, T_LONG);
  const double* p = pF(x);
  int64_t* o = pJ(r);
  for (uint32_t i = 0; i < n; i++) o[i] = rnd1(p[i]);
  m0(x);
  return r;
}

// ---- fdv ----------------------------------------------------------------------------------------
// fdv (x; n): x divided by n rounded down, through the floor division of ! by a negative left
K fdvC(K a) {
  int t = tp(a);
  if (isimm(a) || t > T_TSPAN || _N64(a) != 2) return et(a);
  K n = ii(a, 1);
  int64_t d = tp(n) == T_IA ? ip(n) : tp(n) == T_JA ? bxj(n) : 0;
  bool okn = tp(n) == T_IA || tp(n) == T_JA;
  m0(n);
  if (!okn || d <= 0) return et(a);
  K x = ii(a, 0);
  m0(a);
  K l = d <= 2147483648ll ? ai((int32_t)-d) : aj(-d);
  K r;
  {
    AopScope s(OP_MOD);
    r = ari(l, x);
  }
  m0(l);
  return r;
}

// ---- xsr ------------------------------------------------------------------------------------
// xsr (k; v): k long codes, v floats of as many items. For each run of equal codes, the terms of
// its exact sum (NaN skipped): its exactly rounded sum, then that of what is left, while
// something is left (an infinite sum is its one term, infinities of both signs the two terms 0w
// and -0w, whose sum is NaN as theirs is: a NaN term would be skipped; at most 64 terms). The
// terms of a run add up exactly to the run's sum, so sums of all the terms of a code, in any
// grouping, are that code's exactly rounded sum. Gives (codes; terms).
static bool xs_push(int64_t** c, double** t, uint64_t* n, uint64_t* cap, int64_t code, double d) {
  if (*n == *cap) {
    uint64_t nc = *cap ? *cap * 2 : 256;
    int64_t* c2 = (int64_t*)realloc(*c, nc * sizeof(int64_t));
    if (!c2) return false;
    *c = c2;
    double* t2 = (double*)realloc(*t, nc * sizeof(double));
    if (!t2) return false;
    *t = t2, *cap = nc;
  }
  (*c)[*n] = code, (*t)[*n] = d, ++*n;
  return true;
}

// item i of an integer vector of any storage width
static inline int64_t ix_at(K k, int t, uint64_t i) {
  switch (t) {
    case T_BYTE: return ((const int8_t*)(uintptr_t)k)[i];
    case T_SHORT: return ((const int16_t*)(uintptr_t)k)[i];
    case T_INT: return ((const int32_t*)(uintptr_t)k)[i];
    default: return pJ(k)[i];
  }
}

// the terms of the exact sum in a, for code c (as the comment above xsr says)
static bool xs_terms(XAcc* a, int64_t c, int64_t** oc, double** ot, uint64_t* m, uint64_t* cap) {
  if (a->pinf && a->ninf)
    return xs_push(oc, ot, m, cap, c, __builtin_inf()) && xs_push(oc, ot, m, cap, c, -__builtin_inf());
  // a finite sum past the largest double goes out as terms of the largest double (fewer than
  // the run's values) before the rounded ones: the terms stay finite and exact
  bool inf = a->pinf || a->ninf;
  for (int r = 0; r < 64;) {
    double d = xs_round(a);
    if (d == 0.0) break;
    if (!isfinite(d) && !inf) d = copysign(DBL_MAX, d);
    else r++;
    if (!xs_push(oc, ot, m, cap, c, d)) return false;
    if (!isfinite(d)) break;
    xs_add1(a, -d);
  }
  return true;
}

// The grouped form, xsr (k; v; m): codes k in [0, m) in any order; each slice of the rows adds
// into accumulators of its own (one per code), merged per code; the terms by code, as the
// sorted form gives them (an accumulator's state does not depend on the order of its adds).
struct XsrJob {
  K k;
  int kt;
  const double* v;
  uint64_t n, m;
  int32_t slices;
  XAcc* acc;  // slices x m
  uint8_t bad[64];
};
static void xsr_fold(void* c, int32_t t) {
  XsrJob* j = (XsrJob*)c;
  uint64_t lo = j->n * (uint64_t)t / (uint64_t)j->slices, hi = j->n * (uint64_t)(t + 1) / (uint64_t)j->slices;
  XAcc* a = j->acc + (uint64_t)t * j->m;
  uint32_t g[1024];
  for (uint64_t i = lo; i < hi; i += 1024) {
    uint64_t e = hi - i < 1024 ? hi - i : 1024;
    for (uint64_t r = 0; r < e; r++) {
      uint64_t c = (uint64_t)ix_at(j->k, j->kt, i + r);
      if (c >= j->m) { j->bad[t] = 1; return; }
      g[r] = (uint32_t)c;
    }
    xs_addg(a, g, j->v + i, e);
  }
}
static void xsr_merge(void* c, int32_t t) {
  XsrJob* j = (XsrJob*)c;
  uint64_t lo = j->m * (uint64_t)t / (uint64_t)j->slices, hi = j->m * (uint64_t)(t + 1) / (uint64_t)j->slices;
  for (int32_t s = 1; s < j->slices; s++)
    for (uint64_t g = lo; g < hi; g++) xs_merge(j->acc + g, j->acc + (uint64_t)s * j->m + g);
}

static K xsr_out(int64_t* oc, double* ot, uint64_t m) {
  K zc = an((uint32_t)m, T_LONG), zt = an((uint32_t)m, T_FLOAT);
  if (m) memcpy(pJ(zc), oc, m * sizeof(int64_t)), memcpy(pF(zt), ot, m * sizeof(double));
  free(oc), free(ot);
  K z = an(2, T_LIST);
  pK(z)[0] = zc, pK(z)[1] = zt;
  return z;
}

static K xsr_grouped(K x, K k, int kt, K v, int64_t m) {
  uint64_t n = nn(k);
  if (m < 0 || m > (int64_t)1 << 24) { m0(x); return ed0(); }
  XsrJob j = {};
  j.k = k, j.kt = kt, j.v = pF(v), j.n = n, j.m = (uint64_t)m;
  // slices of at least 256k rows and 32 rows per accumulator (each slice's accumulators are
  // zeroed and merged), all within 16 MB
  int32_t T = par_thread_count(n);
  uint64_t most = ((uint64_t)16 << 20) / ((uint64_t)(m ? m : 1) * sizeof(XAcc));
  uint64_t per = (uint64_t)m * 32 > 262144 ? (uint64_t)m * 32 : 262144;
  if ((uint64_t)T > n / per) T = (int32_t)(n / per);
  if ((uint64_t)T > most) T = (int32_t)most;
  if (T > 64) T = 64;
  if (T < 1) T = 1;
  j.slices = T;
  j.acc = (XAcc*)malloc((size_t)T * (size_t)(m ? m : 1) * sizeof(XAcc));
  if (!j.acc) { m0(x); return ew0(); }
  for (uint64_t g = 0; g < (uint64_t)T * (uint64_t)m; g++) xs_zero(j.acc + g);
  if (T == 1) xsr_fold(&j, 0);
  else par_run(T, xsr_fold, &j);
  bool bad = false;
  for (int32_t t = 0; t < T; t++) bad |= j.bad[t];
  if (bad) { free(j.acc); m0(x); return ei0(); }
  if (T > 1) par_run(T, xsr_merge, &j);
  int64_t* oc = 0;
  double* ot = 0;
  uint64_t cnt = 0, cap = 0;
  bool ok = true;
  for (uint64_t g = 0; g < (uint64_t)m && ok; g++) ok = xs_terms(j.acc + g, (int64_t)g, &oc, &ot, &cnt, &cap);
  free(j.acc);
  m0(x);
  if (!ok) { free(oc), free(ot); return ew0(); }
  return xsr_out(oc, ot, cnt);
}

K xsrT(K x) {
  if (!isvec(x, T_LIST) || (nn(x) != 2 && nn(x) != 3)) { m0(x); return et0(); }
  K k = pK(x)[0], v = pK(x)[1];
  int kt = isimm(k) ? 0 : HD(k)->type;
  if (kt < T_BYTE || kt > T_LONG || !isvec(v, T_FLOAT)) { m0(x); return et0(); }
  if (nn(k) != nn(v)) { m0(x); return el0(); }
  if (nn(x) == 3) {
    K g = pK(x)[2];
    int gt = tp(g);
    if (gt != T_IA && gt != T_JA) { m0(x); return et0(); }
    return xsr_grouped(x, k, kt, v, gt == T_IA ? (int64_t)ip(g) : bxj(g));
  }
  uint64_t n = nn(k), m = 0, cap = 0;
  const double* vp = pF(v);
  int64_t* oc = 0;
  double* ot = 0;
  XAcc a;
  xs_zero(&a);
  bool ok = true;
  for (uint64_t i = 0; i < n && ok;) {
    uint64_t j = i + 1;
    int64_t c = ix_at(k, kt, i);
    while (j < n && ix_at(k, kt, j) == c) j++;
    xs_clear(&a);
    xs_add(&a, vp + i, j - i);
    ok = xs_terms(&a, c, &oc, &ot, &m, &cap);
    i = j;
  }
  m0(x);
  if (!ok) { free(oc), free(ot); return ew0(); }
  return xsr_out(oc, ot, m);
}
