// par_reduce.cpp: float sum, dot product and minimum/maximum over raw arrays, in chunks of
// 65,536 items on the pool, with results that depend on the item count only.
#include <stdlib.h>
#include "arith/simd.h"
#include "runtime/par.h"

enum : uint64_t { PAR_MIN = 1u << 20, CHUNK = 65536, STACK_CHUNKS = 512 };

// Blocked sum: eight running sums over blocks of eight, held as four two-lane accumulators
// a = (s0,s1), b = (s2,s3), c = (s4,s5), d = (s6,s7); pairs go into a; then (d+c)+(b+a) gives
// ((s6+s4)+(s2+s0), (s7+s5)+(s3+s1)), whose lanes are added, and an odd last value comes last.
// For a dot product each term is the rounded product (the build never contracts into FMA).
double pbs_serial(const double* x, const double* y, uint64_t m) {
  if (!y && m < 8) return pbs_short(x, m);
  v2f64 a = {0, 0}, b = a, c = a, d = a;
  uint64_t i = 0;
  if (y) {
    for (; i + 8 <= m; i += 8) {
      a += ld_f64(x + i) * ld_f64(y + i);
      b += ld_f64(x + i + 2) * ld_f64(y + i + 2);
      c += ld_f64(x + i + 4) * ld_f64(y + i + 4);
      d += ld_f64(x + i + 6) * ld_f64(y + i + 6);
    }
    for (; i + 2 <= m; i += 2) a += ld_f64(x + i) * ld_f64(y + i);
  } else {
    for (; i + 8 <= m; i += 8) {
      a += ld_f64(x + i);
      b += ld_f64(x + i + 2);
      c += ld_f64(x + i + 4);
      d += ld_f64(x + i + 6);
    }
    for (; i + 2 <= m; i += 2) a += ld_f64(x + i);
  }
  v2f64 t = (d + c) + (b + a);
  double r = t[0] + t[1];
  if (m & 1) r = r + (y ? x[m - 1] * y[m - 1] : x[m - 1]);
  return r;
}

struct RedCtx {
  const double* x;
  const double* y;
  uint64_t n, chunks;
  double* part;
  uint64_t next;    // chunk counter, claimed by fetch-add
  int is_max;
  int nan;          // set by any chunk that held a NaN
};

static uint64_t claim(RedCtx* c) { return __atomic_fetch_add(&c->next, 1, __ATOMIC_RELAXED); }
static uint64_t clen(RedCtx* c, uint64_t k) { uint64_t e = (k + 1) * CHUNK; return (e < c->n ? e : c->n) - k * CHUNK; }

static void pbs_job(void* p, int32_t) {
  RedCtx* c = (RedCtx*)p;
  for (uint64_t k; (k = claim(c)) < c->chunks;)
    c->part[k] = pbs_serial(c->x + k * CHUNK, c->y ? c->y + k * CHUNK : nullptr, clen(c, k));
}

double pbs(const double* x, const double* y, uint64_t n) {
  if (n < PAR_MIN) return pbs_serial(x, y, n);
  uint64_t chunks = (n + CHUNK - 1) / CHUNK;
  double stack[STACK_CHUNKS];
  double* part = chunks <= STACK_CHUNKS ? stack : (double*)malloc(chunks * sizeof(double));
  if (!part) return pbs_serial(x, y, n);
  RedCtx c = {x, y, n, chunks, part, 0, 0, 0};
  int64_t t = par_threads_env();
  if ((uint64_t)t > chunks) t = (int64_t)chunks;
  if (t > 1) par_run((int32_t)t, pbs_job, &c);
  else pbs_job(&c, 0);
  double r = pbs_serial(part, nullptr, chunks);
  if (part != stack) free(part);
  return r;
}

// Min/max in sixteen lanes (eight two-lane vectors, lane k in vector k/2) over the whole
// blocks of sixteen of v[0..m), every lane seeded with `seed`. Ordered comparisons: a NaN never
// replaces a running value, and between equal values (-0 and +0 too) the earlier one is kept.
// Returns whether a NaN was met.
static int mm_lanes(const double* v, uint64_t m, double seed, int is_max, double lane[16]) {
  v2f64 r[8];
  v2i64 f = {0, 0};
  for (int k = 0; k < 8; k++) r[k] = splat_f64(seed);
  if (is_max) {
    for (uint64_t i = 0; i + 16 <= m; i += 16)
      for (int k = 0; k < 8; k++) {
        v2f64 a = ld_f64(v + i + 2 * k);
        r[k] = vsel<v2f64>(a > r[k], a, r[k]);
        f |= a != a;
      }
  } else {
    for (uint64_t i = 0; i + 16 <= m; i += 16)
      for (int k = 0; k < 8; k++) {
        v2f64 a = ld_f64(v + i + 2 * k);
        r[k] = vsel<v2f64>(r[k] > a, a, r[k]);
        f |= a != a;
      }
  }
  for (int k = 0; k < 16; k++) lane[k] = r[k >> 1][k & 1];
  return vany(f);
}
// the lanes folded in lane order, then the items from m16 to m one by one
static double mm_finish(const double* lane, const double* v, uint64_t m16, uint64_t m, int is_max, int* nan) {
  double a = lane[0];
  for (int k = 1; k < 16; k++) {
    double b = lane[k];
    if (is_max ? b > a : b < a) a = b;
  }
  for (uint64_t i = m16; i < m; i++) {
    double b = v[i];
    if (is_max ? a < b : b < a) a = b;
    *nan |= b != b;
  }
  return a;
}
// the serial scan: lanes over the whole blocks, folded, then the tail
static double mm_scan(const double* v, uint64_t m, double seed, int is_max, int* nan) {
  double lane[16];
  uint64_t m16 = m & ~(uint64_t)15;
  *nan = mm_lanes(v, m16, seed, is_max, lane);
  return mm_finish(lane, v, m16, m, is_max, nan);
}

// Parallel: each chunk of 65,536 items (a whole number of blocks) keeps its own sixteen lanes,
// seeded like the serial scan's; a lane's results are combined in chunk order with the same
// strict comparison, which gives exactly the serial lane (the first of equal values stays),
// so the answer is the serial scan's to the bit, zeros of either sign included.
struct MMCtx {
  const double* x;
  uint64_t m16, chunks;
  double (*lanes)[16];
  uint64_t next;
  double seed;
  int is_max;
  int nan;
};
static void pmm_job(void* p, int32_t) {
  MMCtx* c = (MMCtx*)p;
  for (uint64_t k; (k = __atomic_fetch_add(&c->next, 1, __ATOMIC_RELAXED)) < c->chunks;) {
    uint64_t lo = k * CHUNK, hi = lo + CHUNK < c->m16 ? lo + CHUNK : c->m16;
    if (mm_lanes(c->x + lo, hi - lo, c->seed, c->is_max, c->lanes[k])) __atomic_store_n(&c->nan, 1, __ATOMIC_RELAXED);
  }
}

double par_mm_f64(const double* x, uint64_t n, int is_max, int* nan_seen) {
  if (!n) { *nan_seen = 0; return 0; }  // no seed to read: callers pass n >= 1
  int64_t t = n < PAR_MIN ? 1 : par_threads_env();
  if (t <= 1) return mm_scan(x, n, x[0], is_max, nan_seen);
  uint64_t m16 = n & ~(uint64_t)15, chunks = (m16 + CHUNK - 1) / CHUNK;
  double(*lanes)[16] = (double(*)[16])malloc(chunks * sizeof(double[16]));
  if (!lanes) return mm_scan(x, n, x[0], is_max, nan_seen);
  MMCtx c = {x, m16, chunks, lanes, 0, x[0], is_max, 0};
  if ((uint64_t)t > chunks) t = (int64_t)chunks;
  par_run((int32_t)t, pmm_job, &c);
  double lane[16];
  for (int L = 0; L < 16; L++) {
    double a = lanes[0][L];
    for (uint64_t k = 1; k < chunks; k++) {
      double b = lanes[k][L];
      if (is_max ? b > a : b < a) a = b;
    }
    lane[L] = a;
  }
  free(lanes);
  int nan = __atomic_load_n(&c.nan, __ATOMIC_RELAXED);
  double r = mm_finish(lane, x, m16, n, is_max, &nan);
  *nan_seen = nan;
  return r;
}
