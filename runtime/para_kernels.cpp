// para_kernels.cpp: the raw-thread kernels of the para self-test: element-wise add and multiply
// (64-bit integers and floats) and an integer sum over exactly PARA_N items on plain threads.
#include <pthread.h>
#include "runtime/par.h"
#include "arith/kern_arith.h"

struct ParaRec { const void* x; const void* y; void* out; uint64_t start, end; int32_t mode, pad; };

static void* work_i64(void* p) {
  ParaRec* r = (ParaRec*)p;
  const int64_t* x = (const int64_t*)r->x;
  const int64_t* y = (const int64_t*)r->y;
  int64_t* o = (int64_t*)r->out;
  uint64_t s = r->start, n = r->end - r->start;
  if (r->mode == 0) simd_add_i64(x + s, y + s, o + s, n);
  else if (r->mode == 1) simd_mul_i64(x + s, y + s, o + s, n);
  else {
    uint64_t t = 0;  // wrapping sum
    for (uint64_t i = s; i < r->end; i++) t += (uint64_t)x[i];
    o[s] = (int64_t)t;
  }
  return nullptr;
}

static void* work_f64(void* p) {
  ParaRec* r = (ParaRec*)p;
  const double* x = (const double*)r->x;
  const double* y = (const double*)r->y;
  double* o = (double*)r->out;
  uint64_t s = r->start, n = r->end - r->start;
  if (r->mode & 1) simd_mul_f64(x + s, y + s, o + s, n);
  else simd_add_f64(x + s, y + s, o + s, n);
  return nullptr;
}

// Thread k covers [k*q, (k+1)*q) with q = PARA_N/e, the last thread up to PARA_N. A thread that
// cannot be created has its chunk run on the caller.
static void para_run(const void* x, const void* y, void* out, int mode, void* (*body)(void*)) {
  int e = par_threads_env();
  ParaRec rec[64];
  pthread_t th[64];
  uint8_t made[64];
  if (e <= 1) {
    rec[0] = {x, y, out, 0, PARA_N, mode, 0};
    body(&rec[0]);
    return;
  }
  uint64_t q = PARA_N / e;
  for (int k = 0; k < e; k++) {
    rec[k] = {x, y, out, k * q, k == e - 1 ? (uint64_t)PARA_N : (k + 1) * q, mode, 0};
    made[k] = pthread_create(&th[k], nullptr, body, &rec[k]) == 0;
    if (!made[k]) body(&rec[k]);
  }
  for (int k = 0; k < e; k++)
    if (made[k]) pthread_join(th[k], nullptr);
}

void run_i64(const int64_t* x, const int64_t* y, int64_t* out, int mode) { para_run(x, y, out, mode, work_i64); }
void run_f64(const double* x, const double* y, double* out, int mode) { para_run(x, y, out, mode, work_f64); }
