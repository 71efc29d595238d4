// float_arith.cpp: + - * % & | < > = and ! when a float takes part: IEEE arithmetic, NaN equal
// to NaN under =, the total order of floats (NaN lowest, -0.0 = 0.0) for & | < >, float floor
// modulo, and the parallel elementwise worker shared with the integer comparisons.
#include <math.h>
#include <stdlib.h>
#include "arith/ari_int.h"
#include "arith/ari_loop.h"
#include "arith/kern_arith.h"
#include "arith/simd.h"
#include "lists/lists.h"
#include "runtime/par.h"

// Applies arithmetic and comparison to float atoms and vectors. arif is the entry point: it
// converts operands to float, except the modulo divisor x, then picks a driver by op and by which
// side is a vector. Drivers take a destination from fdst or an and pass raw arrays to par_ff,
// par_fs, pcmpv or pcmps, which call the kernel directly or describe the work in a PewJob that
// pew_w cuts into one chunk per thread. arif consumes y and leaves x to its caller. Min and max,
// and < and > on shorter operands, go through of1 and ariz instead.
static const uint64_t PAR_MIN = 1048576;  // items before a driver splits over the pool
static const uint64_t PAR_PER = 262144;   // items per thread at least

// Cuts the count from par_threads_env so that a thread gets at least PAR_PER items: 1,500,000
// items allow 1500000 / 262144 = 5 threads. The cap of 64 also bounds the flags slots that pew_w
// writes, and a setting below 1 still gives 1.
int32_t arith_threads(uint64_t n) {
  if (n < PAR_MIN) return 1;
  int64_t t = par_threads_env();
  if (t > (int64_t)(n / PAR_PER)) t = (int64_t)(n / PAR_PER);
  if (t > 64) t = 64;
  return t < 1 ? 1 : (int32_t)t;
}

// ---- scalar loops over raw arrays ----------------------------------------------------------
KV_LOOP void fzadd(const double* src, double* dst, uint64_t n, double s) { for (uint64_t i = 0; i < n; i++) dst[i] = s + src[i]; }
KV_LOOP void fzmul(const double* src, double* dst, uint64_t n, double s) { for (uint64_t i = 0; i < n; i++) dst[i] = s * src[i]; }
KV_LOOP void fzdvl(const double* src, double* dst, uint64_t n, double s) { for (uint64_t i = 0; i < n; i++) dst[i] = s / src[i]; }
KV_LOOP void fzdvr(const double* src, double* dst, uint64_t n, double s) { for (uint64_t i = 0; i < n; i++) dst[i] = src[i] / s; }
// Needs no mirrored form, since arif computes x - s as -s + x. Mode 5 calls it by name, so no
// function pointer is passed for it.
KV_LOOP static void fzsub(const double* src, double* dst, uint64_t n, double s) { for (uint64_t i = 0; i < n; i++) dst[i] = s - src[i]; }

// x op y with u counted in units of 4 items (the table form; the drivers call the simd kernels
// with exact counts)
static void aFF(const double* x, const double* y, double* d, uint64_t u) { simd_add_f64(x, y, d, 4 * u); }
static void sFF(const double* x, const double* y, double* d, uint64_t u) { simd_sub_f64(x, y, d, 4 * u); }
static void mFF(const double* x, const double* y, double* d, uint64_t u) { simd_mul_f64(x, y, d, 4 * u); }
static void dFF(const double* x, const double* y, double* d, uint64_t u) { simd_div_f64(x, y, d, 4 * u); }
const KodSlot kodFF_arr[12] = {
    {.ff = aFF}, {.ff = sFF}, {.ff = mFF}, {.ff = dFF},
    {.cv = ltnG}, {.cv = ltnH}, {.cv = ltnI}, {.cv = ltnL},
    {.cv = eqlG}, {.cv = eqlH}, {.cv = eqlI}, {.cv = eqlL},
};
typedef void (*FF)(const double*, const double*, double*, uint64_t);
// Indexed by op - 1 in kodFF, so the order must follow the op codes of + - * %.
static const FF ffk[4] = {simd_add_f64, simd_sub_f64, simd_mul_f64, simd_div_f64};

// NaN-aware equality masks
KV_LOOP void eqvvk(const double* a, const double* b, uint8_t* dst, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) {
    double u = a[i], v = b[i];
    // u != u holds only for NaN, so two NaNs give 0 | (1 & 1) = 1, while NaN against 1.0 gives 0.
    dst[i] = (u == v) | ((u != u) & (v != v));
  }
}
KV_LOOP void eqsvk(const double* a, uint8_t* dst, uint64_t n, double s) {
  if (s != s) for (uint64_t i = 0; i < n; i++) dst[i] = a[i] != a[i];
  else for (uint64_t i = 0; i < n; i++) dst[i] = a[i] == s;
}

// ---- the parallel worker -------------------------------------------------------------------
void pew_w(void* job, int32_t i) {
  PewJob* j = (PewJob*)job;
  // Work is dealt out in groups of g items. With n = 100, g = 32 and T = 3 there are 4 groups, and
  // the threads get items 0-31, 32-63 and 64-99; the last end, 128, is clamped to n. A chunk ends
  // where the next begins, so no item is skipped or done twice.
  uint64_t g = j->g ? j->g : 1, per = (j->n + g - 1) / g, T = (uint64_t)j->T;
  uint64_t s = g * (per * i / T), e = g * (per * (i + 1) / T);
  if (e > j->n) e = j->n;
  // With fewer groups than threads some chunks are empty.
  if (s >= e) return;
  uint64_t c = e - s;
  const uint8_t* a = (const uint8_t*)j->a;
  const uint8_t* b = (const uint8_t*)j->b;
  uint8_t* d = (uint8_t*)j->dst;
  // Modes 0 and 1 advance byte pointers by the strides sa, sb and sd; the other modes index
  // doubles by item, and their byte results by one per item.
  switch (j->mode) {
    case 0: ((CmpV)j->fn)(a + s * j->sa, b + s * j->sb, d + s * j->sd, c); break;
    case 1: ((CmpS)j->fn)((int64_t)j->w, a + s * j->sa, d + s * j->sd, c); break;
    case 2: ((void (*)(const double*, double*, uint64_t, double))j->fn)((const double*)a + s, (double*)d + s, c, j->s); break;
    // Each thread writes its own flags slot; the caller folds them after par_run.
    case 3: simd_cmpv_f64((const double*)a + s, (const double*)b + s, d + s, c, (int32_t)j->w, &j->flags[i]); break;
    case 4: simd_cmps_f64((const double*)a + s, d + s, c, (int32_t)j->w, &j->flags[i], j->s); break;
    case 5: fzsub((const double*)a + s, (double*)d + s, c, j->s); break;
    case 6: ((void (*)(const double*, uint8_t*, uint64_t, double))j->fn)((const double*)a + s, d + s, c, j->s); break;
    default: break;
  }
}
// mode 0 over two float arrays into a float array (fn takes exact item counts)
static void par_ff(FF fn, const double* a, const double* b, double* d, uint64_t n) {
  int32_t T = arith_threads(n);
  if (T <= 1) return fn(a, b, d, n);
  PewJob j = {};
  j.fn = (const void*)fn, j.a = a, j.b = b, j.dst = d, j.n = (uint32_t)n, j.g = 32;
  j.sa = j.sb = j.sd = 8, j.T = T, j.mode = 0;
  par_run(T, pew_w, &j);
}
// The mode numbers are those of pew_w, so the direct call and the split one run the same loop: 2
// gives floats, 5 is fzsub and ignores fn, 6 gives bytes.
static void par_fs(const void* fn, int mode, const double* a, void* d, uint64_t n, double s) {
  int32_t T = arith_threads(n);
  if (T <= 1) {
    if (mode == 6) return ((void (*)(const double*, uint8_t*, uint64_t, double))fn)(a, (uint8_t*)d, n, s);
    if (mode == 5) return fzsub(a, (double*)d, n, s);
    return ((void (*)(const double*, double*, uint64_t, double))fn)(a, (double*)d, n, s);
  }
  PewJob j = {};
  j.fn = fn, j.a = a, j.dst = d, j.s = s, j.n = (uint32_t)n, j.g = 32, j.T = T, j.mode = mode;
  par_run(T, pew_w, &j);
}

void pcmpv(const double* x, const double* y, uint8_t* dst, uint64_t n, int32_t gt, int32_t* flag) {
  int32_t T = arith_threads(n);
  if (T <= 1) return simd_cmpv_f64(x, y, dst, n, gt, flag);
  PewJob j = {};
  j.a = x, j.b = y, j.dst = dst, j.w = (uint32_t)gt, j.n = (uint32_t)n, j.g = 32, j.T = T, j.mode = 3;
  par_run(T, pew_w, &j);
  // One chunk with a nonzero flag is enough to make arif discard the whole result, hence the OR.
  int32_t f = 0;
  for (int i = 0; i < T; i++) f |= j.flags[i];
  *flag = f;
}
void pcmps(const double* x, uint8_t* dst, uint64_t n, int32_t gt, int32_t* flag, double s) {
  int32_t T = arith_threads(n);
  if (T <= 1) return simd_cmps_f64(x, dst, n, gt, flag, s);
  PewJob j = {};
  j.a = x, j.dst = dst, j.w = (uint32_t)gt, j.s = s, j.n = (uint32_t)n, j.g = 32, j.T = T, j.mode = 4;
  par_run(T, pew_w, &j);
  int32_t f = 0;  // every chunk's flag includes the test of s
  for (int i = 0; i < T; i++) f |= j.flags[i];
  *flag = f;
}

// ---- vector drivers ------------------------------------------------------------------------
static K fdst(K v) { return rcnt(v) == 1 ? clr_attr(v) : an(nn(v), T_FLOAT); }

// Consumes y and borrows x. The result overwrites y when fdst finds a single reference, which
// works because item i depends on nothing but item i of both inputs.
K kodFF(K x, K y, int32_t op) {
  uint64_t n = nn(x);
  if (nn(y) != n) return el(y);
  K d = fdst(y);
  par_ff(ffk[op - 1], pF(x), pF(y), pF(d), n);
  if (d != y) m0(y);
  return d;
}
static K sv_f(const void* fn, int mode, K v, double s) {
  K d = fdst(v);
  par_fs(fn, mode, pF(v), pF(d), nn(v), s);
  if (d != v) m0(v);
  return d;
}
K addfF(K v, double s) { return sv_f((const void*)fzadd, 2, v, s); }
K mulfF(K v, double s) { return sv_f((const void*)fzmul, 2, v, s); }
K dvdfF(K v, double s) { return sv_f((const void*)fzdvl, 2, v, s); }
K subfF(K v, double s) { return sv_f(nullptr, 5, v, s); }
// Unlike the sv_f drivers this leaves v to the caller and allocates a fresh result, so arif can
// pass its borrowed x without adding a reference.
K dvdFf(K v, double s) {
  K d = an(nn(v), T_FLOAT);
  par_fs((const void*)fzdvr, 2, pF(v), pF(d), nn(v), s);
  return d;
}

// The shift drops the sign bit, so both signs of NaN compare above infinity, whose shifted bits
// equal the limit exactly. -0.0 would shift to 0 and needs its own test.
static inline bool fodd(uint64_t u) { return u == 0x8000000000000000ull || (u << 1) > 0xFFE0000000000000ull; }
K fzn(K x) {
  int t = tp(x);
  if (t == T_FA) {
    uint64_t u = f2u(bxf(x));
    if (!fodd(u)) return x;
    m0(x);
    return af(u2f(u == 0x8000000000000000ull ? 0 : NF_BITS));
  }
  uint64_t n = nn(x), i = 0;
  const uint64_t* p = (const uint64_t*)pF(x);
  while (i < n && !fodd(p[i])) i++;
  if (i == n) return x;
  // The read-only scan comes first so that a vector with nothing to replace is returned without
  // calling mut. The write loop resumes at i, since earlier items have passed the test.
  if (!(x = mut(x))) return 0;
  uint64_t* q = (uint64_t*)pF(x);
  for (; i < n; i++)
    if (fodd(q[i])) q[i] = q[i] == 0x8000000000000000ull ? 0 : NF_BITS;
  return x;
}

// float floor modulo: fmod, plus d when negative; a zero result is y itself when y is zero
// (either sign) and +0.0 otherwise
static inline double fmodf_(double y, double d) {
  // fmod keeps the sign of y: y = -7 with d = 3 gives -1, raised to 2, and y = -6 gives -0.0,
  // replaced by +0.0. NaN fails both tests and is returned.
  double r = fmod(y, d);
  if (r < 0) r += d;
  if (r == 0) r = y == 0 ? y : 0.0;
  return r;
}

static K feq(K x, K y) {
  bool xv = tp(x) < 18, yv = tp(y) < 18;
  if (!xv && !yv) {
    uint64_t a = fcanon(bxf(x)), b = fcanon(bxf(y));
    // The comparison is on bit patterns, where -0.0 and 0.0 differ, so the lone sign bit is folded
    // to 0 first.
    if (a == 0x8000000000000000ull) a = 0;
    if (b == 0x8000000000000000ull) b = 0;
    m0(y);
    return ai(a == b);
  }
  if (xv && yv && nn(x) != nn(y)) return el(y);
  uint64_t n = xv ? nn(x) : nn(y);
  K r = an((uint32_t)n, T_BYTE);
  if (xv && yv) {
    int32_t T = arith_threads(n);
    if (T > 1) {
      PewJob j = {};
      j.fn = (const void*)eqvvk, j.a = pF(x), j.b = pF(y), j.dst = pG(r), j.n = (uint32_t)n;
      j.g = 32, j.sa = j.sb = 8, j.sd = 1, j.T = T, j.mode = 0;
      par_run(T, pew_w, &j);
    } else {
      eqvvk(pF(x), pF(y), pG(r), n);
    }
  } else {
    K v = xv ? x : y;
    double s = bxf(xv ? y : x);
    par_fs((const void*)eqsvk, 6, pF(v), pG(r), n, s);
  }
  m0(y);
  return r;
}

K arif(K x, K y, int32_t op) {
  int tx = tp(x), ty = tp(y);
  if (op == OP_MOD) {
    if (tx != T_IA && tx != T_JA) return et(y);
    int64_t k = ival(x);
    if (k == 0) return y;
    if (k < 0) return en(y);
    double d = (double)k;
    if (ty != T_FLOAT && ty != T_FA && !(y = ct(T_FLOAT, y))) return 0;
    if (tp(y) == T_FA) {
      double r = fmodf_(bxf(y), d);
      m0(y);
      return af(r);
    }
    K r = fdst(y);
    uint64_t n = nn(y);
    for (uint64_t i = 0; i < n; i++) pF(r)[i] = fmodf_(pF(y)[i], d);
    if (r != y) m0(y);
    return r;
  }
  if (tx != T_FLOAT && tx != T_FA) {
    // ct takes over the reference it is given, so x gets an extra one and the caller's stays
    // intact. The second call finds a float x and does not recurse again.
    K xf = ct(T_FLOAT, mR(x));
    if (!xf) return m0(y), (K)0;
    K r = arif(xf, y, op);
    m0(xf);
    return r;
  }
  if (ty != T_FLOAT && ty != T_FA) {
    if (!(y = ct(T_FLOAT, y))) return 0;
    ty = tp(y);
  }
  bool xv = tx == T_FLOAT, yv = ty == T_FLOAT;
  if (op >= OP_ADD && op <= OP_DVD) {
    if (!xv && !yv) {
      double a = bxf(x), b = bxf(y), r;
      m0(y);
      r = op == OP_ADD ? a + b : op == OP_SUB ? a - b : op == OP_MUL ? a * b : a / b;
      return af(r);
    }
    if (!xv) {
      double a = bxf(x);
      return op == OP_ADD ? addfF(y, a) : op == OP_SUB ? subfF(y, a) : op == OP_MUL ? mulfF(y, a) : dvdfF(y, a);
    }
    if (!yv) {
      double s = bxf(y);
      m0(y);
      if (op == OP_DVD) return dvdFf(x, s);
      // The drivers below consume their vector. The added reference balances that and also makes
      // fdst see a count above 1, so the caller's x is not overwritten.
      mR(x);
      return op == OP_ADD ? addfF(x, s) : op == OP_SUB ? addfF(x, -s) : mulfF(x, s);
    }
    return kodFF(x, y, op);
  }
  if (op == OP_EQ) return feq(x, y);
  if (op == OP_LT || op == OP_GT) {
    uint64_t big = 2000000;
    if ((xv && nn(x) >= big) || (yv && nn(y) >= big)) {
      // Vectors of different lengths skip the direct compare and fall through to ariz.
      if (!(xv && yv && nn(x) != nn(y))) {
        uint64_t n = xv ? nn(x) : nn(y);
        K r = an((uint32_t)n, T_BYTE);
        // The last argument but one or two is the direction seen from the vector: with a scalar on
        // the left, a < y is computed as y > a, so OP_LT asks for greater-than.
        int32_t flag = 0;
        if (xv && yv) pcmpv(pF(x), pF(y), pG(r), n, op == OP_GT, &flag);
        else if (xv) pcmps(pF(x), pG(r), n, op == OP_GT, &flag, bxf(y));
        else pcmps(pF(y), pG(r), n, op == OP_LT, &flag, bxf(x));
        // A zero flag means the direct result stands; otherwise it is dropped and the comparison
        // is redone through of1 and ariz.
        if (!flag) return m0(y), r;
        m0(r);
      }
    }
  }
  if (op >= OP_MIN && op <= OP_GT) {
    K kx = of1(mR(x));
    if (!kx) return m0(y), (K)0;
    K ky = of1(y);
    if (!ky) return m0(kx), (K)0;
    K r = ariz(kx, ky, op);
    m0(kx);
    // Min and max return items in of1's form and need mapping back; comparison results do not.
    if (r && op <= OP_MAX) r = of0(r);
    return r;
  }
  return et(y);
}
