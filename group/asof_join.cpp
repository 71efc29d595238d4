// asof_join.cpp: the builtin `aj`, the row search of an as-of join: for every left row the last
// right row of its group whose time is not after the left time, through a 4,096-slot cache of
// earlier answers per group and, from 131,072 left rows, on the worker pool.
#include "runtime/interrupt.h"
#include <stdlib.h>
#include "group/join.h"
#include "runtime/par.h"
#include "lists/lists.h"

// One cache: per slot the group (start, end) last searched, its left key and the answer
// (the first row whose key exceeded that left key).
struct AsofCache {
  int64_t* start;
  int64_t* time;
  uint32_t* pos;
  uint32_t* end;
};
enum : uint64_t { AC_BYTES = JCACHE * (8 + 8 + 4 + 4) };

static AsofCache ac_carve(void* m) {
  char* p = (char*)m;
  AsofCache c{(int64_t*)p, (int64_t*)(p + JCACHE * 8), (uint32_t*)(p + JCACHE * 16),
              (uint32_t*)(p + JCACHE * 20)};
  memset(c.start, 0xff, JCACHE * 8);  // -1: no valid start
  return c;
}

struct AsofJob {
  const int64_t *rk, *lk, *sk, *ek;
  int64_t* res;
  uint32_t n, nr, T;
  void* cache[64];
};

static void asof_rows(const AsofJob* j, AsofCache c, uint32_t i0, uint32_t i1) {
  const int64_t* rk = j->rk;
  for (uint32_t i = i0; i < i1; i++) {
    if ((i - i0) % STOP_ROWS == 0 && stop_pending()) return;
    int64_t S = j->sk[i], U = j->ek[i];
    if (!jgroup(S, U, j->nr)) { j->res[i] = NJ; continue; }
    int64_t V = j->lk[i];
    uint32_t h = jslot(S), s = (uint32_t)S, u = (uint32_t)U, pos;
    if (c.start[h] == S && c.end[h] == u && c.time[h] <= V) pos = jresume<true>(rk, c.pos[h], u, V);
    else pos = jsearch<true>(rk, s, u, V);
    j->res[i] = pos > s ? (int64_t)(pos - 1) : NJ;
    c.start[h] = S, c.end[h] = u, c.time[h] = V, c.pos[h] = pos;
  }
}

static void ajrows(void* ctx, int32_t t) {
  const AsofJob* j = (const AsofJob*)ctx;
  uint32_t i0 = (uint32_t)((uint64_t)j->n * (uint32_t)t / j->T);
  uint32_t i1 = (uint32_t)((uint64_t)j->n * (uint32_t)(t + 1) / j->T);
  asof_rows(j, ac_carve(j->cache[t]), i0, i1);
}

K ajc(K x) {
  if (tp(x) != T_LIST || nn(x) != 4) return et(x);
  K* a = pK(x);
  if (!tjs(a[0], a[1])) return et(x);
  if (!jvec(a[0]) || !jvec(a[1])) return et(x);
  uint32_t n = _N(a[1]);
  if (_N(a[2]) != n || _N(a[3]) != n) return el(x);
  if (!jvec(a[2]) || !jvec(a[3])) return et(x);  // one atom bound for one left row
  JoinKeys k;  // 0 right, 1 left, 2 starts, 3 ends
  if (!jtimes(&k, a[0], &a[1], 1) || !jkey(&k, 2, a[2], 0) || !jkey(&k, 3, a[3], 0)) {
    jfree(&k);
    m0(x);
    return 0;
  }
  n = nn(k.v[1]);
  K r = an(n, T_LONG);
  AsofJob j{pJ(k.v[0]), pJ(k.v[1]), pJ(k.v[2]), pJ(k.v[3]), pJ(r), n, nn(k.v[0]), 1, {}};
  int32_t T = n >= 131072 ? par_thread_count(n) : 1;
  bool done = false;
  if (T >= 2) {
    int32_t got = 0;
    for (; got < T; got++)
      if (!(j.cache[got] = aligned_alloc(64, AC_BYTES))) break;
    if (got == T) {
      j.T = (uint32_t)T;
      par_run(T, ajrows, &j);
      done = true;
    }
    for (int32_t t = 0; t < got; t++) free(j.cache[t]);
  }
  if (!done) {
    ArenaMark m = arena_mark();
    void* c = arena_alloc(AC_BYTES);
    if (!c) {
      arena_release(m);
      jfree(&k);
      m0(r);
      return eo(x);
    }
    asof_rows(&j, ac_carve(c), 0, n);
    arena_release(m);
  }
  jfree(&k);
  m0(x);
  if (stop_now()) { m0(r); return 0; }  // rows left unsearched
  return r;
}
