// gagg_par.cpp: grouped aggregation over a dense key range on several threads: the parallel key
// range, per-thread direct tables (each worked in private scratch), the merge per slot in
// thread order and the groups ordered by first selected row.
#include <type_traits>
#include "group/gagg.h"
#include "lists/lists.h"
#include "runtime/par.h"

static inline uint64_t slice_at(uint64_t n, int32_t t, int32_t T) {
  return (uint64_t)((unsigned __int128)n * (uint64_t)t / (uint64_t)T);
}

// ---- key range ------------------------------------------------------------------------------------
struct KeyRangeJob {
  const void* keys;
  int32_t width;
  uint64_t n;
  int32_t jobs;
  int64_t minima[64], maxima[64];
};
static void gmm1(void* c, int32_t t) {
  KeyRangeJob* j = (KeyRangeJob*)c;
  gmm(j->keys, j->width, slice_at(j->n, t, j->jobs), slice_at(j->n, t + 1, j->jobs), &j->minima[t], &j->maxima[t]);
}
void gmmP(const void* keys, int kw, uint64_t n, int32_t T, int64_t* mn, int64_t* mx) {
  KeyRangeJob j = {};
  j.keys = keys, j.width = kw, j.n = n, j.jobs = T < 1 ? 1 : T > 64 ? 64 : T;
  par_run(j.jobs, gmm1, &j);
  int64_t a = WJ, b = NJ;
  for (int32_t t = 0; t < j.jobs; t++) {
    if (slice_at(n, t, j.jobs) == slice_at(n, t + 1, j.jobs)) continue;
    a = j.minima[t] < a ? j.minima[t] : a, b = j.maxima[t] > b ? j.maxima[t] : b;
  }
  *mn = a, *mx = b;
}

// ---- per-thread dense tables ----------------------------------------------------------------------
struct DenseAggJob {
  const void* keys;
  const void* vals;
  const uint8_t* mask;
  int32_t kw, vw, T;
  uint64_t n;
  int32_t agg;
  uint8_t ff;
  int64_t min;
  uint64_t span;
  uint64_t* cnt;
  int64_t* acc;
  int32_t* fr;
  int32_t* lr;
};

// The rows lo..hi-1 into one thread's tables. FD: float min/max kept as doubles in acc.
template <class KT, class VT, int AGG, bool FD>
static void gq_rows(const DenseAggJob* j, uint64_t lo, uint64_t hi, uint64_t* cnt, int64_t* acc, int32_t* fr, int32_t* lr) {
  const KT* kp = (const KT*)j->keys;
  [[maybe_unused]] const VT* v = (const VT*)j->vals;
  const uint8_t* mk = j->mask;
  uint64_t mn = (uint64_t)j->min;
  for (uint64_t i = lo; i < hi; i++) {
    if (mk && !mk[i]) continue;
    uint64_t s = (uint64_t)(int64_t)kp[i] - mn;
    if (!cnt[s]) fr[s] = (int32_t)i;
    lr[s] = (int32_t)i, cnt[s]++;
    if constexpr (AGG == AG_SUM || AGG == AG_MIN || AGG == AG_MAX) {
      VT x = v[i];
      int64_t w;
      if constexpr (std::is_floating_point_v<VT>) {
        if constexpr (FD) {
          double* d = (double*)acc + s;
          if (AGG == AG_MIN ? x < *d : x > *d) *d = x;
          continue;
        }
        if (x != x) continue;
        w = fkey(x);
      } else {
        if constexpr (sizeof(VT) == 8)
          if (x == (VT)NJ) continue;
        w = x;
      }
      if constexpr (AGG == AG_SUM) acc[s] = (int64_t)((uint64_t)acc[s] + (uint64_t)w);
      else if (AGG == AG_MIN ? w < acc[s] : w > acc[s]) acc[s] = w;
    }
  }
}
typedef void (*GqRows)(const DenseAggJob*, uint64_t, uint64_t, uint64_t*, int64_t*, int32_t*, int32_t*);
template <class KT, int AGG, bool FD> static GqRows gq_val(int vw, int ff) {
  if (ff) return gq_rows<KT, double, AGG, FD>;
  switch (vw) {
    case 0: return gq_rows<KT, int8_t, AGG, FD>;
    case 1: return gq_rows<KT, int16_t, AGG, FD>;
    case 2: return gq_rows<KT, int32_t, AGG, FD>;
    default: return gq_rows<KT, int64_t, AGG, FD>;
  }
}
template <class KT> static GqRows gq_pick(int agg, int vw, int ff, bool fd) {
  switch (agg) {
    case AG_SUM: return gq_val<KT, AG_SUM, false>(vw, ff);
    case AG_MIN: return fd ? gq_val<KT, AG_MIN, true>(vw, ff) : gq_val<KT, AG_MIN, false>(vw, ff);
    case AG_MAX: return fd ? gq_val<KT, AG_MAX, true>(vw, ff) : gq_val<KT, AG_MAX, false>(vw, ff);
    default: return gq_rows<KT, int64_t, AG_COUNT, false>;
  }
}

static void gq1(void* c, int32_t t) {
  const DenseAggJob* j = (const DenseAggJob*)c;
  uint64_t S = j->span, lo = slice_at(j->n, t, j->T), hi = slice_at(j->n, t + 1, j->T);
  uint64_t* cnt = j->cnt + (uint64_t)t * S;
  int64_t* acc = j->acc + (uint64_t)t * S;
  int32_t* fr = j->fr + (uint64_t)t * S;
  int32_t* lr = j->lr + (uint64_t)t * S;
  uint8_t* scr = (uint8_t*)ag_malloc(S * 24);
  bool fd = scr && j->ff && (j->agg == AG_MIN || j->agg == AG_MAX);
  GqRows f = j->kw == 0 ? gq_pick<int8_t>(j->agg, j->vw, j->ff, fd) : j->kw == 1 ? gq_pick<int16_t>(j->agg, j->vw, j->ff, fd)
           : j->kw == 2 ? gq_pick<int32_t>(j->agg, j->vw, j->ff, fd) : gq_pick<int64_t>(j->agg, j->vw, j->ff, fd);
  if (!scr) { f(j, lo, hi, cnt, acc, fr, lr); return; }  // no scratch: the shared section itself
  uint64_t* pc = (uint64_t*)scr;
  int64_t* pa = (int64_t*)(scr + S * 8);
  int32_t* pf = (int32_t*)(scr + S * 16);
  int32_t* pl = pf + S;
  memcpy(pc, cnt, S * 8);
  if (fd) {
    double d0 = j->agg == AG_MIN ? __builtin_inf() : -__builtin_inf();
    for (uint64_t s = 0; s < S; s++) ((double*)pa)[s] = d0;
  } else memcpy(pa, acc, S * 8);
  f(j, lo, hi, pc, pa, pf, pl);
  if (fd)
    for (uint64_t s = 0; s < S; s++) pa[s] = fkey(((double*)pa)[s]);
  memcpy(cnt, pc, S * 8), memcpy(acc, pa, S * 8);
  for (uint64_t s = 0; s < S; s++)
    if (pc[s]) fr[s] = pf[s], lr[s] = pl[s];
  free(scr);
}

struct GroupPair { int32_t first, slot; };
static int gq_cmp(const void* a, const void* b) {
  int32_t x = ((const GroupPair*)a)->first, y = ((const GroupPair*)b)->first;
  return x < y ? -1 : x > y;
}

int gagg_par(int agg, const void* keys, int kw, const void* vals, int vw, int ff, const uint8_t* mask,
             uint64_t n, int64_t min, uint64_t span, int32_t T, AggGroups* g) {
  if (!(agg == AG_COUNT || agg == AG_MIN || agg == AG_MAX || agg == AG_FIRST || agg == AG_LAST || (agg == AG_SUM && !ff)))
    return -1;
  if ((uint64_t)T * span > 4194304) return -1;
  DenseAggJob j = {};
  j.keys = keys, j.vals = vals, j.mask = mask, j.kw = kw, j.vw = vw, j.T = T, j.n = n, j.agg = agg;
  j.ff = (uint8_t)ff, j.min = min, j.span = span;
  uint64_t E = (uint64_t)T * span;
  j.cnt = (uint64_t*)ag_calloc(E, 8);
  j.acc = (int64_t*)ag_malloc(E * 8);
  j.fr = (int32_t*)ag_malloc(E * 4);
  j.lr = (int32_t*)ag_malloc(E * 4);
  GroupPair* pr = 0;
  int rc = -1;
  int64_t a0 = ag_i0(agg, ff);
  if (j.cnt && j.acc && j.fr && j.lr) {
    for (uint64_t e = 0; e < E; e++) j.acc[e] = a0;
    par_run(T, gq1, &j);
    pr = (GroupPair*)ag_malloc(span * sizeof(GroupPair));
  }
  if (pr) {
    uint64_t G = 0;
    for (uint64_t s = 0; s < span; s++)
      for (int32_t t = 0; t < T; t++) {
        uint64_t e = (uint64_t)t * span + s;
        if (!j.cnt[e]) continue;
        if (j.fr[e] >= 0) pr[G++] = {j.fr[e], (int32_t)s};
        break;
      }
    qsort(pr, G, sizeof(GroupPair), gq_cmp);
    if (G <= g->cap || !ag_grow(g, G)) {
      for (uint64_t q = 0; q < G; q++) {
        uint64_t s = (uint64_t)pr[q].slot;
        int64_t c = 0, a = a0;
        int32_t f = -1, l = -1;
        for (int32_t t = 0; t < T; t++) {
          uint64_t e = (uint64_t)t * span + s;
          if (!j.cnt[e]) continue;
          c += (int64_t)j.cnt[e];
          if (f < 0) f = j.fr[e];
          l = j.lr[e];
          int64_t v = j.acc[e];
          if (agg == AG_SUM) a = (int64_t)((uint64_t)a + (uint64_t)v);
          else if (agg == AG_MIN ? v < a : agg == AG_MAX && v > a) a = v;
        }
        g->key[q] = (int64_t)((uint64_t)min + s);
        g->row[q] = agg == AG_LAST ? l : f;
        g->iacc[q] = a, g->cnt[q] = c, g->facc[q] = ag_f0(agg);
      }
      g->ng = G;
      rc = 0;
    }
  }
  free(j.cnt), free(j.acc), free(j.fr), free(j.lr), free(pr);
  return rc;
}
