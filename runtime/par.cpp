// par.cpp: the thread-count policy and the persistent data-parallel worker pool behind
// par_run (generation-numbered dispatch, spin then sleep, spare threads when busy).
#include "runtime/par.h"
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>
#if defined(__linux__)
#include <sched.h>
#endif

// ---- processor count and the thread-count policy --------------------------------------------

// The processors this process may run on: its affinity mask on Linux (so a container's CPU
// limit is honoured), the online count elsewhere.
int32_t par_cpu_count() {
#if defined(__linux__)
  cpu_set_t s;
  CPU_ZERO(&s);
  if (sched_getaffinity(0, sizeof s, &s) == 0) {
    int c = CPU_COUNT(&s);
    if (c > 0) return c;
  }
#endif
  long c = sysconf(_SC_NPROCESSORS_ONLN);
  return c > 0x7fffffff ? 0x7fffffff : (int32_t)c;
}

static int32_t clamp64(int64_t t) { return t < 1 ? 1 : t > 64 ? 64 : (int32_t)t; }

// KORVI_THREADS: leading decimal digits, saturating at 2^31-1 so a long digit string never
// wraps into a negative count; used when above 0. Else the processor count, 4 when unknown.
int32_t par_threads_env() {
  const char* e = getenv("KORVI_THREADS");
  if (e && *e >= '0' && *e <= '9') {
    int64_t v = 0;
    for (; *e >= '0' && *e <= '9'; e++) {
      v = v * 10 + (*e - '0');
      if (v > 0x7fffffff) v = 0x7fffffff;
    }
    if (v > 0) return clamp64(v);
  }
  static int32_t cpus = 0;  // the affinity count, asked once
  int32_t c = __atomic_load_n(&cpus, __ATOMIC_RELAXED);
  if (!c) {
    c = par_cpu_count();
    if (c <= 0) c = 4;
    __atomic_store_n(&cpus, c, __ATOMIC_RELAXED);
  }
  return clamp64(c);
}

int32_t par_thread_count(uint64_t n) { return n < 32768 ? 1 : par_threads_env(); }

// ---- the spin-wait hint ---------------------------------------------------------------------
static inline void spin_hint() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ __volatile__("yield" ::: "memory");
#endif
}

// ---- pool state -----------------------------------------------------------------------------
enum { SPINS = 20000 };
// the spins before sleeping: shorter when the pool has more threads than the machine has cores,
// where a spinning thread takes the core a working one needs
static int pl_spins = SPINS;
static pthread_mutex_t pl_busy = PTHREAD_MUTEX_INITIALIZER;  // held by the dispatcher
static pthread_mutex_t pl_m = PTHREAD_MUTEX_INITIALIZER;     // guards the sleep handshakes
static pthread_cond_t pl_go = PTHREAD_COND_INITIALIZER;      // idle workers wait here
static pthread_cond_t pl_fin = PTHREAD_COND_INITIALIZER;     // the dispatcher waits here
static uint64_t pl_word;   // generation << 8 | job count
static uint64_t pl_next;   // generation << 16 | next unclaimed index
static int32_t pl_done;    // jobs of the current generation that returned
static ParJob pl_fn;
static void* pl_ctx;
static int32_t pl_n;       // workers created (numbered 1..pl_n)
static uint64_t pl_g0[64]; // generation current when worker k was created
static int32_t pl_sleep;   // workers asleep (or about to be) on pl_go
static int32_t pl_wait;    // 1 while the dispatcher sleeps on pl_fin
static uint8_t pl_forkreg; // child fork handler registered

static const uint64_t G48 = (1ull << 48) - 1;

// Claim and run jobs of generation e (c jobs) until none is left to claim.
static void pl_claim(uint64_t e, uint32_t c) {
  for (;;) {
    uint64_t v = __atomic_load_n(&pl_next, __ATOMIC_ACQUIRE);
    if ((v >> 16) != (e & G48) || (v & 0xffff) >= c) return;
    if (!__atomic_compare_exchange_n(&pl_next, &v, v + 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
      continue;
    pl_fn(pl_ctx, (int32_t)(v & 0xffff));
    int32_t d = __atomic_add_fetch(&pl_done, 1, __ATOMIC_SEQ_CST);
    if ((uint32_t)d == c && __atomic_load_n(&pl_wait, __ATOMIC_SEQ_CST)) {
      pthread_mutex_lock(&pl_m);
      pthread_cond_signal(&pl_fin);
      pthread_mutex_unlock(&pl_m);
    }
  }
}

static void* pl_worker(void* arg) {
  int k = (int)(intptr_t)arg;
  uint64_t last = pl_g0[k];
  for (;;) {
    uint64_t w = __atomic_load_n(&pl_word, __ATOMIC_ACQUIRE);
    for (int s = 0; s < __atomic_load_n(&pl_spins, __ATOMIC_RELAXED) && (w >> 8) == last; s++) {
      spin_hint();
      w = __atomic_load_n(&pl_word, __ATOMIC_ACQUIRE);
    }
    if ((w >> 8) == last) {
      pthread_mutex_lock(&pl_m);
      __atomic_add_fetch(&pl_sleep, 1, __ATOMIC_SEQ_CST);
      while (((w = __atomic_load_n(&pl_word, __ATOMIC_SEQ_CST)) >> 8) == last) pthread_cond_wait(&pl_go, &pl_m);
      __atomic_sub_fetch(&pl_sleep, 1, __ATOMIC_SEQ_CST);
      pthread_mutex_unlock(&pl_m);
    }
    pl_claim(w >> 8, (uint32_t)(w & 0xff));
    last = w >> 8;
  }
  return nullptr;
}

// In a forked child no worker exists: forget them and make the locks usable again.
static void pl_atfork_child() {
  pl_n = 0;
  pl_done = 0;
  pl_sleep = 0;
  pl_wait = 0;
  pthread_mutex_init(&pl_busy, nullptr);
  pthread_mutex_init(&pl_m, nullptr);
  pthread_cond_init(&pl_go, nullptr);
  pthread_cond_init(&pl_fin, nullptr);
}

// ---- spare threads (busy pool: nesting or a concurrent dispatcher) ---------------------------
struct SpareRec { ParJob fn; void* ctx; int32_t i; int32_t pad; };

static void* run_job(void* r) {
  SpareRec* s = (SpareRec*)r;
  s->fn(s->ctx, s->i);
  return nullptr;
}

// Jobs 1..m-1 on threads of their own, job 0 here; a thread that cannot be created has its job
// run on the caller at once, so no unset handle is ever joined.
static void spare_run(int m, ParJob job, void* ctx) {
  SpareRec rec[64];
  pthread_t th[64];
  uint8_t made[64];
  for (int i = 1; i < m; i++) {
    rec[i] = {job, ctx, i, 0};
    made[i] = pthread_create(&th[i], nullptr, run_job, &rec[i]) == 0;
    if (!made[i]) job(ctx, i);
  }
  job(ctx, 0);
  for (int i = 1; i < m; i++)
    if (made[i]) pthread_join(th[i], nullptr);
}

void par_run(int32_t n, ParJob job, void* ctx) {
  if (n <= 1) { job(ctx, 0); return; }
  int m = n > 64 ? 64 : n;
  if (pthread_mutex_trylock(&pl_busy) != 0) { spare_run(m, job, ctx); return; }
  if (!pl_forkreg) {
    pthread_atfork(nullptr, nullptr, pl_atfork_child);
    pl_forkreg = 1;
  }
  uint64_t g = __atomic_load_n(&pl_word, __ATOMIC_RELAXED) >> 8;
  while (pl_n < m - 1) {
    pthread_attr_t a;
    pthread_attr_init(&a);
    pthread_attr_setdetachstate(&a, PTHREAD_CREATE_DETACHED);
    pl_g0[pl_n + 1] = g;
    pthread_t t;
    int rc = pthread_create(&t, &a, pl_worker, (void*)(intptr_t)(pl_n + 1));
    pthread_attr_destroy(&a);
    if (rc) break;
    pl_n++;
  }
  static int32_t cpus = 0;
  if (!cpus) cpus = par_cpu_count();
  __atomic_store_n(&pl_spins, pl_n + 1 > cpus ? SPINS / 32 : SPINS, __ATOMIC_RELAXED);
  if (pl_n == 0) {  // no worker at all: spare threads (or the caller alone)
    pthread_mutex_unlock(&pl_busy);
    spare_run(m, job, ctx);
    return;
  }
  // publish generation g+1: everything before the store of pl_word
  uint64_t e = g + 1;
  pl_fn = job;
  pl_ctx = ctx;
  __atomic_store_n(&pl_done, 0, __ATOMIC_RELAXED);
  __atomic_store_n(&pl_next, (e & G48) << 16, __ATOMIC_RELAXED);
  __atomic_store_n(&pl_word, e << 8 | (uint64_t)m, __ATOMIC_SEQ_CST);
  if (__atomic_load_n(&pl_sleep, __ATOMIC_SEQ_CST)) {
    pthread_mutex_lock(&pl_m);
    pthread_cond_broadcast(&pl_go);
    pthread_mutex_unlock(&pl_m);
  }
  pl_claim(e, (uint32_t)m);
  for (int s = 0; s < pl_spins && __atomic_load_n(&pl_done, __ATOMIC_ACQUIRE) < m; s++) spin_hint();
  if (__atomic_load_n(&pl_done, __ATOMIC_ACQUIRE) < m) {
    pthread_mutex_lock(&pl_m);
    __atomic_store_n(&pl_wait, 1, __ATOMIC_SEQ_CST);
    while (__atomic_load_n(&pl_done, __ATOMIC_SEQ_CST) < m) pthread_cond_wait(&pl_fin, &pl_m);
    __atomic_store_n(&pl_wait, 0, __ATOMIC_SEQ_CST);
    pthread_mutex_unlock(&pl_m);
  }
  pthread_mutex_unlock(&pl_busy);
}
