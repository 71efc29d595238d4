// kern_reduce.cpp: the sixteen reduction kernels of integer vectors by storage width (sum and
// product wrapping at 64 bits, signed minimum and maximum) and their four wrappers.
#include "arith/kern_reduce.h"
#include "arith/simd.h"
#include "runtime/par.h"

// ---- sums ----------------------------------------------------------------------------------
// 8-bit and 16-bit items: chunks of 8192 summed into a 32-bit total (no overflow within a
// chunk); the plain loop is what the compiler turns into the widest lane additions
template <class T> static int64_t addChunked(const void* p, uint32_t n) {
  const T* x = (const T*)p;
  uint64_t r = 0;
  uint32_t i = 0;
  while (i < n) {
    uint32_t e = n - i > 8192 ? i + 8192 : n;
    int32_t t = 0;
    for (; i < e; i++) t += x[i];
    r += (uint64_t)(int64_t)t;
  }
  return (int64_t)r;
}
// bytes: pairs of lanes sign-extended by shifts and added into 16-bit lanes (64 blocks at most,
// so no lane overflows), then folded into 32-bit lanes
static inline v4i32 fold16(v8i16 h) { return (((v4i32)h << 16) >> 16) + ((v4i32)h >> 16); }
int64_t addfG(const void* p, uint32_t n) {
  const int8_t* x = (const int8_t*)p;
  uint64_t r = 0;
  uint32_t i = 0;
  while (i < n) {
    uint32_t e = n - i > 8192 ? i + 8192 : n;
    v4i32 acc = {};
    while (i + 16 <= e) {
      v8i16 h0 = {}, h1 = {};
      uint32_t stop = i + 64 * 16 < e ? i + 64 * 16 : e;
      for (; i + 32 <= stop; i += 32) {
        v8i16 a = (v8i16)ld_i8(x + i), b = (v8i16)ld_i8(x + i + 16);
        h0 += ((a << 8) >> 8) + (a >> 8);
        h1 += ((b << 8) >> 8) + (b >> 8);
      }
      for (; i + 16 <= stop; i += 16) {
        v8i16 a = (v8i16)ld_i8(x + i);
        h0 += ((a << 8) >> 8) + (a >> 8);
      }
      acc += fold16(h0) + fold16(h1);
    }
    int32_t t = (int32_t)hsum_i32(acc);
    for (; i < e; i++) t += x[i];
    r += (uint64_t)(int64_t)t;
  }
  return (int64_t)r;
}
int64_t addfH(const void* p, uint32_t n) { return addChunked<int16_t>(p, n); }

int64_t addfI(const void* p, uint32_t n) {
  const int32_t* x = (const int32_t*)p;
  v2u64 a0 = {}, a1 = {};
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    v4i32 u = ld_i32(x + i), w = ld_i32(x + i + 4);
    a0 += (v2u64)widen_lo_i32(u) + (v2u64)widen_hi_i32(u);
    a1 += (v2u64)widen_lo_i32(w) + (v2u64)widen_hi_i32(w);
  }
  v2u64 a = a0 + a1;
  uint64_t r = a[0] + a[1];
  for (; i < n; i++) r += (uint64_t)(int64_t)x[i];
  return (int64_t)r;
}

int64_t addfL(const void* p, uint32_t n) {
  const uint8_t* x = (const uint8_t*)p;
  v2u64 a0 = {}, a1 = {}, a2 = {}, a3 = {};
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8) {
    a0 += vld<v2u64>(x + 8 * i);
    a1 += vld<v2u64>(x + 8 * i + 16);
    a2 += vld<v2u64>(x + 8 * i + 32);
    a3 += vld<v2u64>(x + 8 * i + 48);
  }
  for (; i + 2 <= n; i += 2) a0 += vld<v2u64>(x + 8 * i);
  v2u64 a = (a0 + a1) + (a2 + a3);
  uint64_t r = a[0] + a[1];
  for (; i < n; i++) {
    uint64_t v;
    memcpy(&v, x + 8 * i, 8);
    r += v;
  }
  return (int64_t)r;
}

// ---- products: sixteen independent accumulators, wrapping ----------------------------------
template <class T> static int64_t mulT(const void* p, uint32_t n) {
  const T* x = (const T*)p;
  uint64_t a[16];
  for (int k = 0; k < 16; k++) a[k] = 1;
  uint32_t i = 0;
  for (; i + 16 <= n; i += 16)
    for (int k = 0; k < 16; k++) a[k] *= (uint64_t)(int64_t)x[i + k];
  for (; i + 4 <= n; i += 4)
    for (int k = 0; k < 4; k++) a[k] *= (uint64_t)(int64_t)x[i + k];
  uint64_t r = 1;
  for (int k = 0; k < 16; k++) r *= a[k];
  for (; i < n; i++) r *= (uint64_t)(int64_t)x[i];
  return (int64_t)r;
}
int64_t mulfG(const void* p, uint32_t n) { return mulT<int8_t>(p, n); }
int64_t mulfH(const void* p, uint32_t n) { return mulT<int16_t>(p, n); }
int64_t mulfI(const void* p, uint32_t n) { return mulT<int32_t>(p, n); }
int64_t mulfL(const void* p, uint32_t n) { return mulT<int64_t>(p, n); }

// ---- minimum and maximum -------------------------------------------------------------------
// 8-, 16- and 32-bit items: lane compare-and-select in four accumulators
template <class T, class V, bool MAX> static int64_t mmT(const void* p, uint32_t n, T empty) {
  const T* x = (const T*)p;
  const uint32_t L = 16 / sizeof(T);
  uint32_t i = 0;
  T m = empty;
  if (n >= 4 * L) {
    V s;
    for (uint32_t k = 0; k < L; k++) s[k] = empty;
    V a0 = s, a1 = s, a2 = s, a3 = s;
    for (; i + 4 * L <= n; i += 4 * L) {
      V b0 = vld<V>(x + i), b1 = vld<V>(x + i + L), b2 = vld<V>(x + i + 2 * L), b3 = vld<V>(x + i + 3 * L);
      if (MAX) a0 = vmax(a0, b0), a1 = vmax(a1, b1), a2 = vmax(a2, b2), a3 = vmax(a3, b3);
      else a0 = vmin(a0, b0), a1 = vmin(a1, b1), a2 = vmin(a2, b2), a3 = vmin(a3, b3);
    }
    V a = MAX ? vmax(vmax(a0, a1), vmax(a2, a3)) : vmin(vmin(a0, a1), vmin(a2, a3));
    m = MAX ? (T)hmax(a) : (T)hmin(a);
  }
  for (; i < n; i++) m = MAX ? (x[i] > m ? x[i] : m) : (x[i] < m ? x[i] : m);
  return (int64_t)m;
}

// 64-bit items in blocks of 1024 (8 KB, still in the first-level cache for a second look). The
// order of signed 64-bit values is the order of (signed high half, unsigned low half), so a
// block's extreme has the extreme high half of the block, found with 32-bit lane compares over
// the packed high halves of two vectors; only a block whose high half can change the running
// result is looked at again. When blocks keep changing it (ascending data for the maximum, one
// shared high half), the next block is taken in one pass comparing (high, low) pairs instead.
// 32-bit lanes keep this vector code where the vector unit has no 64-bit lane compare (SSE2).
static inline int64_t join32(int32_t h, int32_t lb) {
  return (int64_t)(((uint64_t)(uint32_t)h << 32) | ((uint32_t)lb ^ 0x80000000u));
}
template <bool MAX> static inline v4i32 vbetter(v4i32 a, v4i32 b) { return MAX ? a > b : a < b; }
template <bool MAX> static inline int32_t hbest(v4i32 a, v4i32 b) {
  return MAX ? hmax(vmax(a, b)) : hmin(vmin(a, b));
}
template <bool MAX> static int64_t mm64(const void* p, uint32_t n, int64_t empty) {
  const int64_t* x = (const int64_t*)p;
  const uint32_t B = 1024;
  const v4i32 bias = splat_i32(INT32_MIN);
  int64_t m = empty;
  bool pairs = false;  // the last block changed the result: compare (high, low) pairs
  uint32_t i = 0;
  for (; i + B <= n; i += B) {
    const int64_t* b = x + i;
    int32_t rh = (int32_t)(m >> 32), h;
    int64_t bm;  // the block's extreme
    if (pairs) {
      // high halves and flipped low halves (signed lanes ordered as the unsigned halves)
      v4i32 h0 = vhi32(ld_i64(b), ld_i64(b + 2)), h1 = vhi32(ld_i64(b + 4), ld_i64(b + 6));
      v4i32 l0 = vlo32(ld_i64(b), ld_i64(b + 2)) ^ bias, l1 = vlo32(ld_i64(b + 4), ld_i64(b + 6)) ^ bias;
      for (uint32_t j = 8; j < B; j += 8) {
        v2i64 c0 = ld_i64(b + j), c1 = ld_i64(b + j + 2), c2 = ld_i64(b + j + 4), c3 = ld_i64(b + j + 6);
        v4i32 g0 = vhi32(c0, c1), g1 = vhi32(c2, c3), k0 = vlo32(c0, c1) ^ bias, k1 = vlo32(c2, c3) ^ bias;
        v4i32 t0 = vbetter<MAX>(g0, h0) | ((g0 == h0) & vbetter<MAX>(k0, l0));
        v4i32 t1 = vbetter<MAX>(g1, h1) | ((g1 == h1) & vbetter<MAX>(k1, l1));
        h0 = vsel<v4i32>(t0, g0, h0), l0 = vsel<v4i32>(t0, k0, l0);
        h1 = vsel<v4i32>(t1, g1, h1), l1 = vsel<v4i32>(t1, k1, l1);
      }
      bm = join32(h0[0], l0[0]);
      for (int k = 0; k < 4; k++) {
        int64_t u = join32(h0[k], l0[k]), v = join32(h1[k], l1[k]);
        bm = MAX ? (u > bm ? u : bm) : (u < bm ? u : bm);
        bm = MAX ? (v > bm ? v : bm) : (v < bm ? v : bm);
      }
      h = (int32_t)(bm >> 32);
    } else {
      v4i32 a0 = vhi32(ld_i64(b), ld_i64(b + 2)), a1 = vhi32(ld_i64(b + 4), ld_i64(b + 6));
      for (uint32_t j = 8; j < B; j += 8) {
        v4i32 h0 = vhi32(ld_i64(b + j), ld_i64(b + j + 2)), h1 = vhi32(ld_i64(b + j + 4), ld_i64(b + j + 6));
        if (MAX) a0 = vmax(a0, h0), a1 = vmax(a1, h1);
        else a0 = vmin(a0, h0), a1 = vmin(a1, h1);
      }
      h = hbest<MAX>(a0, a1);
      if (MAX ? h < rh : h > rh) continue;
      // the extreme low half among the items with that high half: the others become the
      // flipped value that never wins (0 for the maximum, all ones for the minimum)
      const v4i32 hv = splat_i32(h);
      v4i32 l0 = MAX ? bias : ~bias, l1 = l0;
      for (uint32_t j = 0; j < B; j += 8) {
        v2i64 c0 = ld_i64(b + j), c1 = ld_i64(b + j + 2), c2 = ld_i64(b + j + 4), c3 = ld_i64(b + j + 6);
        v4i32 m0 = vhi32(c0, c1) == hv, m1 = vhi32(c2, c3) == hv;
        if (MAX) l0 = vmax(l0, (vlo32(c0, c1) & m0) ^ bias), l1 = vmax(l1, (vlo32(c2, c3) & m1) ^ bias);
        else l0 = vmin(l0, (vlo32(c0, c1) | ~m0) ^ bias), l1 = vmin(l1, (vlo32(c2, c3) | ~m1) ^ bias);
      }
      bm = join32(h, hbest<MAX>(l0, l1));
    }
    pairs = MAX ? h >= rh : h <= rh;
    m = MAX ? (bm > m ? bm : m) : (bm < m ? bm : m);
  }
  for (; i < n; i++) m = MAX ? (x[i] > m ? x[i] : m) : (x[i] < m ? x[i] : m);
  return m;
}

int64_t minfG(const void* p, uint32_t n) { return mmT<int8_t, v16i8, false>(p, n, INT8_MAX); }
int64_t minfH(const void* p, uint32_t n) { return mmT<int16_t, v8i16, false>(p, n, INT16_MAX); }
int64_t minfI(const void* p, uint32_t n) { return mmT<int32_t, v4i32, false>(p, n, INT32_MAX); }
int64_t minfL(const void* p, uint32_t n) { return mm64<false>(p, n, INT64_MAX); }
int64_t maxfG(const void* p, uint32_t n) { return mmT<int8_t, v16i8, true>(p, n, INT8_MIN); }
int64_t maxfH(const void* p, uint32_t n) { return mmT<int16_t, v8i16, true>(p, n, INT16_MIN); }
int64_t maxfI(const void* p, uint32_t n) { return mmT<int32_t, v4i32, true>(p, n, INT32_MIN); }
int64_t maxfL(const void* p, uint32_t n) { return mm64<true>(p, n, INT64_MIN); }


// ---- long items with 0N left out: + counts 0N as 0, * as 1 --------------------------------------
int64_t addfLn(const void* p, uint32_t n) {
  const int64_t* x = (const int64_t*)p;
  const v2i64 nul = splat_i64(NJ), z = {};
  v2u64 a0 = {}, a1 = {};  // unsigned lanes: the sum wraps
  uint32_t i = 0;
  for (; i + 4 <= n; i += 4) {
    v2i64 u = ld_i64(x + i), w = ld_i64(x + i + 2);
    a0 += (v2u64)vsel<v2i64>(u == nul, z, u);
    a1 += (v2u64)vsel<v2i64>(w == nul, z, w);
  }
  v2u64 a = a0 + a1;
  uint64_t r = a[0] + a[1];
  for (; i < n; i++) r += x[i] == NJ ? 0 : (uint64_t)x[i];
  return (int64_t)r;
}
int64_t mulfLn(const void* p, uint32_t n) {
  const int64_t* x = (const int64_t*)p;
  uint64_t a[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  uint32_t i = 0;
  for (; i + 8 <= n; i += 8)
    for (int k = 0; k < 8; k++) a[k] *= x[i + k] == NJ ? 1 : (uint64_t)x[i + k];
  uint64_t r = 1;
  for (int k = 0; k < 8; k++) r *= a[k];
  for (; i < n; i++) r *= x[i] == NJ ? 1 : (uint64_t)x[i];
  return (int64_t)r;
}

const RedKernel addfZ_arr[4] = {addfG, addfH, addfI, addfL};
const RedKernel mulfZ_arr[4] = {mulfG, mulfH, mulfI, mulfL};
const RedKernel minfZ_arr[4] = {minfG, minfH, minfI, minfL};
const RedKernel maxfZ_arr[4] = {maxfG, maxfH, maxfI, maxfL};

// ---- on all cores ------------------------------------------------------------------------------
// From a million items the vector is cut into contiguous pieces, one per worker, and the
// pieces' results combined: wrapping sums and products and minima and maxima are the same in
// any grouping, so the result is the serial kernel's, bit for bit, at any thread count.
enum : uint32_t { RED_PAR_MIN = 1u << 20 };
enum { RC_ADD, RC_MUL, RC_MIN, RC_MAX };
struct RedPar {
  RedKernel k;
  const uint8_t* p;
  uint64_t n;
  uint32_t w;  // item bytes
  int32_t T;
  int64_t part[64];
};
static void redjob(void* c, int32_t i) {
  RedPar* r = (RedPar*)c;
  uint64_t lo = r->n * (uint64_t)i / (uint64_t)r->T & ~(uint64_t)63, hi = r->n * (uint64_t)(i + 1) / (uint64_t)r->T & ~(uint64_t)63;
  if (i == r->T - 1) hi = r->n;
  r->part[i] = r->k(r->p + lo * r->w, (uint32_t)(hi - lo));
}
int64_t red_par(RedKernel k, const void* p, uint32_t n, uint32_t w, int how) {
  int32_t T = n < RED_PAR_MIN ? 1 : par_threads_env();
  if (T <= 1) return k(p, n);
  RedPar r;
  r.k = k, r.p = (const uint8_t*)p, r.n = n, r.w = w, r.T = T;
  par_run(T, redjob, &r);
  uint64_t a = (uint64_t)r.part[0];
  for (int32_t i = 1; i < T; i++) {
    int64_t b = r.part[i];
    switch (how) {
      case RC_ADD: a += (uint64_t)b; break;
      case RC_MUL: a *= (uint64_t)b; break;
      case RC_MIN: a = b < (int64_t)a ? (uint64_t)b : a; break;
      default: a = b > (int64_t)a ? (uint64_t)b : a;
    }
  }
  return (int64_t)a;
}

static inline int rslot(K v) { return Tw[tp(v)] - 3; }
static inline int64_t redv(const RedKernel* arr, K v, int how) {
  int s = rslot(v);
  return red_par(arr[s], pG(v), nn(v), 1u << s, how);
}
int64_t addfZ(int64_t a, K v) { return (int64_t)((uint64_t)a + (uint64_t)redv(addfZ_arr, v, RC_ADD)); }
int64_t mulfZ(int64_t a, K v) { return (int64_t)((uint64_t)a * (uint64_t)redv(mulfZ_arr, v, RC_MUL)); }
int64_t minfZ(int64_t a, K v) { int64_t m = redv(minfZ_arr, v, RC_MIN); return m < a ? m : a; }
int64_t maxfZ(int64_t a, K v) { int64_t m = redv(maxfZ_arr, v, RC_MAX); return m > a ? m : a; }
int64_t addfZn(int64_t a, K v) { return (int64_t)((uint64_t)a + (uint64_t)red_par(addfLn, pG(v), nn(v), 8, RC_ADD)); }
int64_t mulfZn(int64_t a, K v) { return (int64_t)((uint64_t)a * (uint64_t)red_par(mulfLn, pG(v), nn(v), 8, RC_MUL)); }
