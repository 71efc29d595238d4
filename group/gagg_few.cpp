// gagg_few.cpp: one aggregate by symbol keys of few distinct values on several threads, keyed
// by the symbols' ids as they are: each thread folds its slice of rows into a small table of
// its own, found by hash of the id, and the tables are merged in thread order, so the groups
// come in order of first selected row as on one thread. No code per row is written first (the
// slots or the encoder would write and read again a code for every row).
#include <type_traits>
#include "group/gagg.h"
#include "runtime/par.h"

enum : uint32_t {
  FEW_MAX = 16384,       // groups a thread holds at most (past that the path declines)
  FEW_BITS = 15,         // a thread's hash table: 2^15 slots, at most half full
};

struct FewJob {
  const int32_t* keys;
  const void* vals;
  const uint8_t* mask;
  int32_t vw, ff, agg, T;
  AgStep st;             // the step folding into acc
  uint64_t n;
  // per thread t, at t * FEW_MAX: ids, rows, first and last rows, accumulators
  int32_t* id;
  uint64_t* cnt;
  int64_t* acc;
  int32_t *fr, *lr;
  uint64_t* hash;        // per thread at t << FEW_BITS: local group + 1 above the id, 0 empty
  uint32_t ng[64];
  uint8_t full[64];
};

static inline uint32_t few_slot(int32_t id) { return (uint32_t)(((uint64_t)(uint32_t)id * 0x9E3779B97F4A7C15ull) >> (64 - FEW_BITS)); }

// S: the step folding into acc; LAST: keep each group's latest row as well
template <class VT, AgStep S, bool LAST> static void few_rows(FewJob* j, int32_t t) {
  uint64_t lo = par_slice(j->n, t, j->T), hi = par_slice(j->n, t + 1, j->T);
  uint64_t base = (uint64_t)t * FEW_MAX;
  int32_t* id = j->id + base;
  uint64_t* cnt = j->cnt + base;
  int64_t* acc = j->acc + base;
  int32_t *fr = j->fr + base, *lr = j->lr + base;
  uint64_t* h = j->hash + ((uint64_t)t << FEW_BITS);
  memset(h, 0, sizeof(uint64_t) << FEW_BITS);
  [[maybe_unused]] const VT* v = (const VT*)j->vals;
  const int32_t* kp = j->keys;
  const uint8_t* mk = j->mask;
  int64_t a0 = ag_i0(j->agg, std::is_floating_point_v<VT>);
  const AgState st = {nullptr, acc, nullptr, nullptr};
  uint32_t G = 0;
  for (uint64_t i = lo; i < hi; i++) {
    if (mk && !mk[i]) continue;
    int32_t k = kp[i];
    uint32_t s = few_slot(k), g;
    uint64_t e;
    while ((e = h[s]) && (int32_t)(uint32_t)e != k) s = (s + 1) & ((1u << FEW_BITS) - 1);
    if (e) g = (uint32_t)(e >> 32) - 1;
    else {
      if (G == FEW_MAX) { j->full[t] = 1; return; }
      g = G++, h[s] = (uint64_t)G << 32 | (uint32_t)k;
      id[g] = k, cnt[g] = 0, acc[g] = a0, fr[g] = (int32_t)i;
    }
    if constexpr (LAST) lr[g] = (int32_t)i;
    cnt[g]++;
    VT x{};
    if constexpr (ag_step[S].reads) x = v[i];
    AgOp<S>::template row<VT, false>(st, g, (int32_t)i, x);
  }
  j->ng[t] = G;
}

template <AgStep S> static void few_val(FewJob* j, int32_t t) {
  if (j->ff) return few_rows<double, S, false>(j, t);
  switch (j->vw) {
    case 0: return few_rows<int8_t, S, false>(j, t);
    case 1: return few_rows<int16_t, S, false>(j, t);
    case 2: return few_rows<int32_t, S, false>(j, t);
    default: return few_rows<int64_t, S, false>(j, t);
  }
}
static void few1(void* c, int32_t t) {
  FewJob* j = (FewJob*)c;
  switch (j->st) {
    case ST_ADD: return few_val<ST_ADD>(j, t);
    case ST_MIN: return few_val<ST_MIN>(j, t);
    case ST_MAX: return few_val<ST_MAX>(j, t);
    // the counts and rows the tables keep for every step are their whole state
    case ST_COUNT: case ST_FIRST: return few_rows<int64_t, ST_FIRST, false>(j, t);
    case ST_LAST: return few_rows<int64_t, ST_FIRST, true>(j, t);
    case ST_ADDN: case ST_VALS: case ST_MOM: case ST_WADD: return;  // declined before the run
  }
}

int gagg_few(int agg, const int32_t* keys, const void* vals, int vw, int ff, const uint8_t* mask, uint64_t n, int32_t T,
             AggGroups* g) {
  // the steps that fold exactly in any order, as on the dense parallel path
  if (!(agg >= 0 && agg < AG_N && ag_tab[agg].on[EN_GAGG] && ag_par_takes(ag_tab[agg].step, ff))) return -1;
  AgStep st = ag_tab[agg].step;
  if (T < 2 || T > 64 || n >= gagg_rowmax) return -1;
  FewJob j = {};
  j.keys = keys, j.vals = vals, j.mask = mask, j.vw = vw, j.ff = ff, j.T = T, j.n = n;
  j.agg = agg, j.st = st;
  uint64_t E = (uint64_t)T * FEW_MAX;
  // the tables in one block of the heap, whose pages a repeat finds mapped (a C-heap allocation
  // first, so the fault hook still reaches this path)
  void* held = ag_malloc(1);
  K tb = held ? anl((E * 32 + ((uint64_t)T << FEW_BITS) * 8) / 8 + 8, T_LONG) : 0;
  free(held);
  if (!tb) { err_clear(); return -1; }
  j.cnt = (uint64_t*)pJ(tb), j.acc = (int64_t*)(j.cnt + E), j.id = (int32_t*)(j.acc + E);
  j.fr = j.id + E, j.lr = j.fr + E, j.hash = (uint64_t*)(j.lr + E);
  par_run(T, few1, &j);
  int rc = -1;
  bool full = false;
  for (int32_t t = 0; t < T; t++) full = full || j.full[t];
  // the merge: each thread's groups in its order of first row, the threads in row order, so a
  // group is made where its first row lies; a table by id over every thread's groups
  uint32_t* gh = full ? 0 : (uint32_t*)ag_calloc((size_t)1 << (FEW_BITS + 1), 4);
  uint64_t G = 0;
  int64_t a0 = ag_i0(agg, ff);
  if (gh) {
    rc = 0;
    for (int32_t t = 0; t < T && !rc; t++) {
      uint64_t base = (uint64_t)t * FEW_MAX;
      for (uint32_t q = 0; q < j.ng[t]; q++) {
        uint64_t e = base + q;
        int32_t k = j.id[e];
        uint32_t s = (uint32_t)(((uint64_t)(uint32_t)k * 0x9E3779B97F4A7C15ull) >> (63 - FEW_BITS));
        while (gh[s] && g->key[gh[s] - 1] != (int64_t)k) s = (s + 1) & ((2u << FEW_BITS) - 1);
        uint64_t d;
        if (gh[s]) d = gh[s] - 1;
        else {
          // more groups than one thread's table holds: left to the other paths
          if (G == FEW_MAX || (G == g->cap && ag_grow(g, g->cap * 2))) { rc = -1; break; }
          d = G++, gh[s] = (uint32_t)G;
          g->key[d] = k, g->row[d] = j.fr[e], g->cnt[d] = 0, g->iacc[d] = a0, g->facc[d] = ag_f0(agg);
        }
        g->cnt[d] += (int64_t)j.cnt[e];
        if (st == ST_LAST) g->row[d] = j.lr[e];
        ag_merge_word(st, g->iacc[d], j.acc[e]);
      }
    }
    g->ng = rc ? 0 : G;
  }
  free(gh);
  m0(tb);
  return rc;
}
