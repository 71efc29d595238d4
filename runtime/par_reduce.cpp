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

// Serial min/max scan seeded with `seed`: sixteen lanes (eight two-lane vectors, lane k in
// vector k/2) over blocks of sixteen, folded in lane order, then the tail. Ordered comparisons:
// a NaN never replaces a running value, and between equal values (-0 and +0 too) the earlier
// one is kept.
static double mm_scan(const double* v, uint64_t m, double seed, int is_max, int* nan) {
  v2f64 r[8];
  v2i64 f = {0, 0};
  for (int k = 0; k < 8; k++) r[k] = splat_f64(seed);
  uint64_t i = 0;
  if (is_max) {
    for (; i + 16 <= m; i += 16)
      for (int k = 0; k < 8; k++) {
        v2f64 a = ld_f64(v + i + 2 * k);
        r[k] = vsel<v2f64>(a > r[k], a, r[k]);
        f |= a != a;
      }
  } else {
    for (; i + 16 <= m; i += 16)
      for (int k = 0; k < 8; k++) {
        v2f64 a = ld_f64(v + i + 2 * k);
        r[k] = vsel<v2f64>(r[k] > a, a, r[k]);
        f |= a != a;
      }
  }
  double a = r[0][0];
  for (int k = 1; k < 16; k++) {
    double b = r[k >> 1][k & 1];
    if (is_max ? b > a : b < a) a = b;
  }
  int fl = vany(f);
  for (; i < m; i++) {
    double b = v[i];
    if (is_max ? a < b : b < a) a = b;
    fl |= b != b;
  }
  *nan = fl;
  return a;
}

static void pmm_job(void* p, int32_t) {
  RedCtx* c = (RedCtx*)p;
  for (uint64_t k; (k = claim(c)) < c->chunks;) {
    const double* v = c->x + k * CHUNK;
    int f;
    c->part[k] = mm_scan(v, clen(c, k), v[0], c->is_max, &f);
    if (f) __atomic_store_n(&c->nan, 1, __ATOMIC_RELAXED);
  }
}

double par_mm_f64(const double* x, uint64_t n, int is_max, int* nan_seen) {
  if (!n) { *nan_seen = 0; return 0; }  // no seed to read: callers pass n >= 1
  int64_t t = n < PAR_MIN ? 1 : par_threads_env();
  if (t <= 1) return mm_scan(x, n, x[0], is_max, nan_seen);
  uint64_t chunks = (n + CHUNK - 1) / CHUNK;
  double stack[STACK_CHUNKS];
  double* part = chunks <= STACK_CHUNKS ? stack : (double*)malloc(chunks * sizeof(double));
  if (!part) return mm_scan(x, n, x[0], is_max, nan_seen);
  RedCtx c = {x, nullptr, n, chunks, part, 0, is_max, 0};
  if ((uint64_t)t > chunks) t = (int64_t)chunks;
  par_run((int32_t)t, pmm_job, &c);
  double a = part[0];
  for (uint64_t k = 1; k < chunks; k++)
    if (is_max ? a < part[k] : part[k] < a) a = part[k];
  if (part != stack) free(part);
  // a NaN anywhere, or a zero (whose sign may depend on the chunking): the serial scan decides
  if (__atomic_load_n(&c.nan, __ATOMIC_RELAXED) || a == 0) return mm_scan(x, n, x[0], is_max, nan_seen);
  *nan_seen = 0;
  return a;
}
