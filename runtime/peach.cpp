// peach.cpp: the builtin pe (parallel each): f applied to every item of x on a persistent pool
// of joinable interpreter threads that claim items in morsels, the calling thread working too.
// Every thread involved runs with rc_sync set (atomic counts, locked registries, 'noupdate on
// global writes). The failure reported is always that of the lowest failing item.
#include "runtime/k.h"
#include "runtime/eval.h"
#include "runtime/diag.h"
#include "runtime/numtext.h"
#include "runtime/par.h"
#include "runtime/text.h"
#include "runtime/sysbi.h"
#include "language/apply.h"
#include "lists/lists.h"
#include "arith/cast.h"
#include "arith/random.h"
#include <pthread.h>
#include <stdlib.h>
#include <sys/resource.h>

K peachC(K x);

// ---- the pool ----------------------------------------------------------------------------------
struct Pool {
  pthread_mutex_t mutex;
  pthread_cond_t go, done, started;
  pthread_t* handles;
  int32_t workers, generation, active, nstarted, shutdown;
  K f, x;            // the current job (owned by the calling pe)
  K* results;        // one slot per item, zero-filled
  uint32_t count, morsel;
  uint32_t next;     // first item not yet handed out (atomic)
  uint32_t failing;  // lowest failing item; count = none (written under err_mx)
  char failure[40];  // its error text: at most 39 characters and a NUL
};
static Pool P;
static uint8_t P_ready;
static pthread_mutex_t init_mx = PTHREAD_MUTEX_INITIALIZER;
static pthread_mutex_t err_mx = PTHREAD_MUTEX_INITIALIZER;

// XOR the 16 state words with the outputs of splitmix64 started at k + 1
void pe_mix(uint64_t* s, uint32_t k) {
  uint64_t seed = (uint64_t)k + 1;
  for (uint64_t i = 1; i <= 16; i++) {
    uint64_t z = seed + i * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    s[i - 1] ^= z ^ (z >> 31);
  }
}

static inline uint32_t failing_hint() { return __atomic_load_n(&P.failing, __ATOMIC_RELAXED); }

// record a failure of item j: the thread's error text without its quote, up to the first
// newline, at most 39 characters
static void fail_at(uint32_t j) {
  pthread_mutex_lock(&err_mx);
  if (j < P.failing) {
    const char* p = err_ptr();
    size_t n = err_len(), s = n && p[0] == '\'' ? 1 : 0, e = s;
    while (e < n && p[e] != '\n' && e - s < sizeof P.failure - 1) e++;
    memcpy(P.failure, p + s, e - s);
    P.failure[e - s] = 0;
    __atomic_store_n(&P.failing, j, __ATOMIC_RELAXED);
  }
  pthread_mutex_unlock(&err_mx);
}

static void run_morsels() {
  for (;;) {
    uint32_t start = __atomic_fetch_add(&P.next, P.morsel, __ATOMIC_RELAXED);
    if (start >= P.count || start + P.morsel < start) return;
    uint32_t end = P.count - start < P.morsel ? P.count : start + P.morsel;
    for (uint32_t j = start; j < end; j++) {
      if (j > failing_hint()) break;
      err_clear();  // a failure that leaves no text must not report an earlier job's
      K r = _1(P.f, ii(P.x, j));
      if (r) { P.results[j] = r; continue; }
      fail_at(j);
      break;
    }
  }
}

static void* worker(void* arg) {
  uint32_t k = (uint32_t)(uintptr_t)arg;
  rc_sync = 1;
  if (uint64_t* s = pst_words()) pe_mix(s, k);
  acn_set(k + 1);
  pthread_mutex_lock(&P.mutex);
  int32_t gen = P.generation;
  P.nstarted++;
  pthread_cond_broadcast(&P.started);
  for (;;) {
    while (P.generation == gen && !P.shutdown) pthread_cond_wait(&P.go, &P.mutex);
    gen = P.generation;
    if (P.shutdown) {
      pthread_mutex_unlock(&P.mutex);
      m0(qenv), qenv = 0;
      arena_free_all();
      return 0;
    }
    pthread_mutex_unlock(&P.mutex);
    run_morsels();
    pthread_mutex_lock(&P.mutex);
    if (--P.active == 0) pthread_cond_broadcast(&P.done);
  }
}

static void pool_shutdown() {
  if (!P_ready) return;
  pthread_mutex_lock(&P.mutex);
  P.shutdown = 1;
  P.generation++;
  pthread_cond_broadcast(&P.go);
  pthread_mutex_unlock(&P.mutex);
  for (int32_t i = 0; i < P.workers; i++) pthread_join(P.handles[i], 0);
  free(P.handles);
  P.handles = 0;
  P_ready = 0;
}

// a child made by fork has none of the workers: it must neither join nor use them
static void pool_forget() { P_ready = 0; }

// stack of a worker: the soft limit when above 8 MiB (at most 64 MiB), else 8 MiB
static size_t worker_stack() {
  struct rlimit rl;
  size_t s = 0x800000;
  if (!getrlimit(RLIMIT_STACK, &rl) && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur > 0x800000)
    s = rl.rlim_cur < 0x4000000 ? (size_t)rl.rlim_cur : 0x4000000;
  return s;
}

static void pool_create(int32_t w) {
  pthread_mutex_init(&P.mutex, 0);
  pthread_cond_init(&P.go, 0);
  pthread_cond_init(&P.done, 0);
  pthread_cond_init(&P.started, 0);
  P.handles = (pthread_t*)malloc(sizeof(pthread_t) * (size_t)(w > 1 ? w - 1 : 1));
  P.workers = P.active = P.nstarted = P.shutdown = 0;
  if (P.handles) {
    pthread_attr_t a;
    bool ha = !pthread_attr_init(&a);
    if (ha && pthread_attr_setstacksize(&a, worker_stack())) {
      pthread_attr_destroy(&a);
      ha = false;
    }
    for (int32_t k = 0; k < w - 1; k++) {
      if (pthread_create(&P.handles[k], ha ? &a : 0, worker, (void*)(uintptr_t)k)) break;
      P.workers++;
    }
    if (ha) pthread_attr_destroy(&a);
    pthread_mutex_lock(&P.mutex);
    while (P.nstarted < P.workers) pthread_cond_wait(&P.started, &P.mutex);
    pthread_mutex_unlock(&P.mutex);
  }
  static bool hooks;
  if (!hooks) {
    hooks = true;
    atexit(pool_shutdown);
    pthread_atfork(0, 0, pool_forget);
  }
  P_ready = 1;
}

// ---- pe ------------------------------------------------------------------------------------------
// threads: KORVI_THREADS in the interpreter's environment list when its leading digits give a
// value above 0, else the processors; at most 64
static int32_t pe_threads() {
  int32_t t = 0;
  for (const char* const* e = boot_env; e && *e; e++) {
    if (strncmp(*e, "KORVI_THREADS=", 14)) continue;
    const char* p = *e + 14;
    if (*p >= '0' && *p <= '9') {
      int64_t v = 0;
      for (; *p >= '0' && *p <= '9' && v <= INT32_MAX; p++) v = v * 10 + (*p - '0');
      t = v > INT32_MAX ? INT32_MAX : (int32_t)v;
    }
    break;
  }
  if (t <= 0) {
    t = par_cpu_count();
    if (t <= 0) t = 4;
  }
  return t > 64 ? 64 : t;
}

static uint64_t pe_count(K x) {
  if (isimm(x)) return 1;
  int t = HD(x)->type;
  if (t == T_LIST || (t >= T_BOOL && t <= T_TSPAN)) return nn(x);
  if (t == T_RANGE || t == T_TABLE) return _N64(x);
  return 1;
}

// The serial path fills a list in item order and squeezes it exactly as the parallel path
// does, so both give the same value in the same storage.
static K pe_serial(K f, K x, uint64_t n) {
  K r;
  if (isimm(x) || HD(x)->type >= T_IA) {
    r = _1(f, mR(x));
  } else {
    r = n ? an((uint32_t)n, T_LIST) : aA0(0);
    if (n) memset(pK(r), 0, sizeof(K) * n);
    for (uint64_t i = 0; i < n; i++) {
      K v = _1(f, ii(x, i));
      if (!v) { m0(r); r = 0; break; }
      pK(r)[i] = v;
    }
    if (r) r = sqz(r);
  }
  m0(f), m0(x);
  return r;
}

// what other code builds lazily, built before threads share it
static void pe_prepare() {
  char b[32];
  sfd(b, 1.5);
  if (kodiag < 0) diag_decide();
  unh0();
}

static K pe_run(K f, K x) {
  uint64_t n = pe_count(x);
  int32_t w = pe_threads();
  if (n > 0xffffffffull) { m0(f), m0(x); return ez0(); }  // a lazy range of 2^32 items or more
  if (w <= 1 || n < 2 || rc_sync) return pe_serial(f, x, n);
  pe_prepare();
  pthread_mutex_lock(&init_mx);
  if (!P_ready) pool_create(w);
  pthread_mutex_unlock(&init_mx);
  K* res = (K*)calloc((size_t)n, sizeof(K));
  if (!res) return pe_serial(f, x, n);
  rc_sync = 1;
  pthread_mutex_lock(&P.mutex);
  P.f = f, P.x = x, P.results = res, P.count = (uint32_t)n;
  // about a quarter of an even share per thread, 1 to 1024 items (the pool keeps the size of
  // its first creation; the share follows this call's thread count)
  uint64_t share = n / (4 * (uint64_t)w);
  P.morsel = 4 * (uint64_t)w > n ? 1 : (uint32_t)(share < 1024 ? share : 1024);
  __atomic_store_n(&P.next, 0u, __ATOMIC_RELAXED);
  __atomic_store_n(&P.failing, (uint32_t)n, __ATOMIC_RELAXED);
  P.failure[0] = 0;
  P.generation++;
  P.active = P.workers;
  pthread_cond_broadcast(&P.go);
  pthread_mutex_unlock(&P.mutex);
  run_morsels();
  pthread_mutex_lock(&P.mutex);
  while (P.active > 0) pthread_cond_wait(&P.done, &P.mutex);
  pthread_mutex_unlock(&P.mutex);
  rc_sync = 0;
  P.f = P.x = 0;
  if (P.failing < n) {
    for (uint64_t i = 0; i < n; i++) m0(res[i]);
    free(res);
    m0(f), m0(x);
    return err0(P.failure[0] ? P.failure : "worker error in peach");
  }
  K r = an((uint32_t)n, T_LIST);
  memcpy(pK(r), res, sizeof(K) * n);
  free(res);
  m0(f), m0(x);
  return sqz(r);
}

// pe (f; x): f applied to each item of x (each value of a dict, each row of a table)
K peachC(K a) {
  if (tp(a) != T_LIST || nn(a) != 2) return et(a);
  K f = mR(pK(a)[0]), x = mR(pK(a)[1]);
  m0(a);
  if (!isimm(x) && HD(x)->type == T_DICT) {
    K k;
    K v = kv(&k, x);
    K l = an(2, T_LIST);
    pK(l)[0] = f, pK(l)[1] = v;
    K r = peachC(l);
    if (!r) { m0(k); return 0; }
    return mkDict(k, r);
  }
  return pe_run(f, x);
}
