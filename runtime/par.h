// par.h: the data-parallel worker pool (thread-count policy, par_run), the parallel float
// reductions whose results depend only on the item count, and the para self-test kernels.
#pragma once
#include <stdint.h>

// Job of par_run: called once per job index i (0..m-1) with the caller's context. A job works
// on raw memory only: it never allocates, releases or reference-counts values, interns
// symbols, touches globals, raises errors or runs interpreter code. Failures go into the
// job's own slot of the context.
typedef void (*ParJob)(void* ctx, int32_t i);

// Threads a job of n items deserves: 1 below 32,768 items, else KORVI_THREADS (leading
// decimal digits, when above 0), else the processors this process may run on (4 when
// unknown); clamped to 1..64.
int32_t par_thread_count(uint64_t n);
// The same rule without the size test (the reductions and the self-test kernels use it).
int32_t par_threads_env();
// Processors available to this process (its CPU affinity where the system has one, else the
// online count); 0 or less when unknown.
int32_t par_cpu_count();

// Calls job(ctx, i) exactly once for every i below m = n clamped to 1..64 and returns when all
// have returned, their writes visible. n of 1 or less runs job 0 inline. Nested and
// concurrent calls never block: a busy pool hands the work to spare threads.
void par_run(int32_t n, ParJob job, void* ctx);
// The first of n items in slice t of T slices as even as they can be: job t of T takes items
// par_slice(n, t, T) up to par_slice(n, t + 1, T).
static inline uint64_t par_slice(uint64_t n, int64_t t, int64_t T) {
  return (uint64_t)((unsigned __int128)n * (uint64_t)t / (uint64_t)T);
}

// Float sum of x[0..n-1] (y null) or dot product of x and y, in one fixed blocked order of
// additions for each n, so the result never depends on the thread count. n = 0 gives 0.
double pbs(const double* x, const double* y, uint64_t n);
// Minimum (is_max 0) or maximum of x[0..n-1], n >= 1; *nan_seen is set to 1 when any item is
// NaN, else 0. The value equals the serial scan's, bit for bit.
double par_mm_f64(const double* x, uint64_t n, int is_max, int* nan_seen);

// Blocked sum of m values (eight running sums, fixed order): the building block of pbs,
// exposed for callers that need the same order serially.
double pbs_serial(const double* x, const double* y, uint64_t m);
// its sum of fewer than eight values (no full block) as scalar steps, inlined where many short
// runs are summed: the same additions, zeros included, so the same bits
static inline double pbs_short(const double* x, uint64_t m) {
  double a0 = 0, a1 = 0, z = 0;
  uint64_t i = 0;
  for (; i + 2 <= m; i += 2) a0 += x[i], a1 += x[i + 1];
  double r = ((z + z) + (z + a0)) + ((z + z) + (z + a1));
  return m & 1 ? r + x[m - 1] : r;
}

// Raw-thread kernels of the para self-test: exactly PARA_N items. mode 0 adds, 1 multiplies,
// 2 sums x (integers only) into partial sums at out[k*q] for thread k of e (q = PARA_N/e).
enum { PARA_N = 600037 };
void run_i64(const int64_t* x, const int64_t* y, int64_t* out, int mode);
void run_f64(const double* x, const double* y, double* out, int mode);
