// gagg_par.cpp: grouped aggregation over a dense key range on several threads: the parallel key
// range, per-thread direct tables (each worked in private scratch), the merge per slot in
// thread order and the groups ordered by first selected row.
#include <type_traits>
#include <limits>
#include "group/gagg.h"
#include "lists/lists.h"
#include "runtime/par.h"
#include "arith/simd.h"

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
  gmm(j->keys, j->width, par_slice(j->n, t, j->jobs), par_slice(j->n, t + 1, j->jobs), &j->minima[t], &j->maxima[t]);
}
void gmmP(const void* keys, int kw, uint64_t n, int32_t T, int64_t* mn, int64_t* mx) {
  KeyRangeJob j = {};
  // a job per 1M keys at least: below that, waking the pool costs more than the scan
  uint64_t most = (n >> 20) + 1;
  T = (uint64_t)T > most ? (int32_t)most : T;
  j.keys = keys, j.width = kw, j.n = n, j.jobs = T < 1 ? 1 : T > 64 ? 64 : T;
  par_run(j.jobs, gmm1, &j);
  int64_t a = WJ, b = NJ;
  for (int32_t t = 0; t < j.jobs; t++) {
    if (par_slice(n, t, j.jobs) == par_slice(n, t + 1, j.jobs)) continue;
    a = j.minima[t] < a ? j.minima[t] : a, b = j.maxima[t] > b ? j.maxima[t] : b;
  }
  *mn = a, *mx = b;
}

// a slice's range of keys with the null set apart, in one pass: the lowest and highest of the
// others (the null, the width's least value, read as the greatest for the lowest), whether the
// null occurs and whether any other key does; the lanes of the vector unit four or two at a time
struct NullRangeJob {
  const void* keys;
  int32_t kw, T;
  uint64_t n;
  int64_t lo[64], hi[64];
  bool nul[64], oth[64];
};
static inline v4i32 eq_lanes(v4i32 a, v4i32 b) { return a == b; }
static inline v2i64 eq_lanes(v2i64 a, v2i64 b) { return veq64(a, b); }
template <class KT, class V>
static void nrange(const KT* p, uint64_t a, uint64_t b, int64_t* lo, int64_t* hi, bool* nul, bool* oth) {
  const KT L = std::numeric_limits<KT>::min(), H = std::numeric_limits<KT>::max();
  const unsigned W = 16 / sizeof(KT);
  KT m = H, x = L;
  uint64_t c = 0, i = a;
  if (b - a >= W) {
    V vl, vh;
    for (unsigned k = 0; k < W; k++) vl[k] = L, vh[k] = H;
    V vm = vh, vx = vl, vc = vl ^ vl;
    for (; i + W <= b; i += W) {
      V v = vld<V>(p + i), e = eq_lanes(v, vl);
      vm = vmin(vm, v ^ e), vx = vmax(vx, v), vc -= e;
    }
    m = hmin(vm), x = hmax(vx);
    for (unsigned k = 0; k < W; k++) c += (uint64_t)vc[k];
  }
  for (; i < b; i++) {
    KT v = p[i];
    c += v == L;
    m = v != L && v < m ? v : m, x = v > x ? v : x;
  }
  *lo = (int64_t)m, *hi = (int64_t)x, *nul = c > 0, *oth = c < b - a;
}
static void nrange1(void* c, int32_t t) {
  NullRangeJob* j = (NullRangeJob*)c;
  uint64_t a = par_slice(j->n, t, j->T), b = par_slice(j->n, t + 1, j->T);
  if (j->kw == 2) nrange<int32_t, v4i32>((const int32_t*)j->keys, a, b, &j->lo[t], &j->hi[t], &j->nul[t], &j->oth[t]);
  else nrange<int64_t, v2i64>((const int64_t*)j->keys, a, b, &j->lo[t], &j->hi[t], &j->nul[t], &j->oth[t]);
}
void gmmN(const void* keys, int kw, uint64_t n, int32_t T, int64_t* mn, int64_t* mx, uint64_t* top) {
  *top = NOTOP;
  if (kw < 2 || !n) { gmmP(keys, kw, n, T, mn, mx); return; }
  NullRangeJob j = {};
  uint64_t most = (n >> 20) + 1;  // a job per 1M keys at least
  T = (uint64_t)T > most ? (int32_t)most : T;
  j.keys = keys, j.kw = kw, j.n = n, j.T = T < 1 ? 1 : T > 64 ? 64 : T;
  par_run(j.T, nrange1, &j);
  int64_t a = WJ, b = NJ;
  bool nul = false, any = false;
  for (int32_t t = 0; t < j.T; t++) {
    nul |= j.nul[t];
    if (j.oth[t]) any = true, a = j.lo[t] < a ? j.lo[t] : a, b = j.hi[t] > b ? j.hi[t] : b;
  }
  if (!nul) { *mn = a, *mx = b; return; }
  if (!any) *mn = 0, *mx = -1;
  else *mn = a, *mx = b;
  *top = (uint64_t)*mx - (uint64_t)*mn + 1;
}

template <class KT, bool CL>
static void sub_slots(const void* keys, uint64_t mn, uint64_t top, uint64_t start, uint32_t m, const int32_t* rb, uint32_t* gb) {
  const KT* kp = (const KT*)keys;
  auto slot = [&](KT k) {
    uint64_t s = (uint64_t)(int64_t)k - mn;
    if constexpr (CL) s = s < top ? s : top;
    return (uint32_t)s;
  };
  if (rb) {
    for (uint32_t e = 0; e < m; e++) gb[e] = slot(kp[rb[e]]);
    return;
  }
  uint32_t e = 0;
  if constexpr (!CL && sizeof(KT) >= 4) {  // a slot is the low word of the difference: four at a time
    const KT* p = kp + start;
    const v4i32 u = splat_i32((int32_t)(uint32_t)mn);
    for (; e + 4 <= m; e += 4) {
      v4i32 k;
      if constexpr (sizeof(KT) == 4) k = ld_i32(p + e);
      else k = veven32(ld_i64(p + e), ld_i64(p + e + 2));
      vst(gb + e, k - u);
    }
  }
  for (; e < m; e++) gb[e] = slot(kp[start + e]);
}
uint32_t gsub(const void* keys, int kw, int64_t mn, uint64_t top, const uint8_t* mask, uint64_t start, uint32_t len,
              int32_t* rb, const int32_t** r, uint32_t* gb) {
  uint32_t m = len;
  *r = nullptr;
  if (mask) {
    m = 0;
    const uint8_t* mk = mask + start;
    for (uint32_t e = 0; e < len; e++) rb[m] = (int32_t)(start + e), m += mk[e] != 0;
    *r = rb;
  }
  uint64_t u = (uint64_t)mn;
  switch (kw) {
    case 0: sub_slots<int8_t, false>(keys, u, top, start, m, *r, gb); break;
    case 1: sub_slots<int16_t, false>(keys, u, top, start, m, *r, gb); break;
    case 2:
      if (top == NOTOP) sub_slots<int32_t, false>(keys, u, top, start, m, *r, gb);
      else sub_slots<int32_t, true>(keys, u, top, start, m, *r, gb);
      break;
    default:
      if (top == NOTOP) sub_slots<int64_t, false>(keys, u, top, start, m, *r, gb);
      else sub_slots<int64_t, true>(keys, u, top, start, m, *r, gb);
  }
  return m;
}

bool gspan(const void* keys, int kw, uint64_t n, uint64_t most, int64_t* mn, uint64_t* span, uint64_t* top) {
  uint64_t st = n >> 12 ? n >> 12 : 1;
  int64_t L = kw == 2 ? INT32_MIN : kw == 3 ? NJ : 0, a = WJ, b = NJ;
  bool seen = false;
  for (uint64_t i = 0; i < n; i += st) {
    int64_t k = kat(keys, kw, i);
    if (kw >= 2 && k == L) continue;
    seen = true, a = k < a ? k : a, b = k > b ? k : b;
  }
  if (seen && (uint64_t)b - (uint64_t)a >= most) return false;
  int64_t c;
  gmmN(keys, kw, n, ag_threads(n), &a, &c, top);
  uint64_t s = (uint64_t)c - (uint64_t)a + 1 + (*top != NOTOP);
  if (s > most) return false;
  *mn = a, *span = s;
  return true;
}

// ---- per-thread dense tables ----------------------------------------------------------------------
// slots of one thread's section: a multiple of 32 keeps the sections of the 4-byte tables (and
// so of the 8-byte ones) whole multiples of 128 bytes, two cache lines with the adjacent line
// the core prefetches
static const uint64_t CL_SLOTS = 32;
struct DenseAggJob {
  const void* keys;
  const void* vals;
  const uint8_t* mask;
  int32_t kw, vw, T;
  uint64_t n;
  int32_t agg;
  uint8_t ff;
  int64_t min;
  uint64_t span, stride;  // slots a thread uses; slots from one thread's section to the next
  uint64_t* cnt;
  int64_t* acc;
  int32_t* fr;
  int32_t* lr;
};

// The rows lo..hi-1 into one thread's tables by step S, which folds into acc. FD: float min/max
// kept as doubles in acc.
template <class KT, class VT, AgStep S, bool FD>
static void gq_rows(const DenseAggJob* j, uint64_t lo, uint64_t hi, uint64_t* cnt, int64_t* acc, int32_t* fr, int32_t* lr) {
  const KT* kp = (const KT*)j->keys;
  [[maybe_unused]] const VT* v = (const VT*)j->vals;
  const uint8_t* mk = j->mask;
  uint64_t mn = (uint64_t)j->min;
  const AgState st = {(double*)acc, acc, nullptr, nullptr};
  for (uint64_t i = lo; i < hi; i++) {
    if (mk && !mk[i]) continue;
    uint64_t s = (uint64_t)(int64_t)kp[i] - mn;
    if (!cnt[s]) fr[s] = (int32_t)i;
    lr[s] = (int32_t)i, cnt[s]++;
    VT x{};
    if constexpr (ag_step[S].reads) x = v[i];
    AgOp<S>::template row<VT, FD>(st, s, (int32_t)i, x);
  }
}
typedef void (*GqRows)(const DenseAggJob*, uint64_t, uint64_t, uint64_t*, int64_t*, int32_t*, int32_t*);
template <class KT, AgStep S, bool FD> static GqRows gq_val(int vw, int ff) {
  if (ff) return gq_rows<KT, double, S, FD>;
  switch (vw) {
    case 0: return gq_rows<KT, int8_t, S, FD>;
    case 1: return gq_rows<KT, int16_t, S, FD>;
    case 2: return gq_rows<KT, int32_t, S, FD>;
    default: return gq_rows<KT, int64_t, S, FD>;
  }
}
// the step's rows, null for a step the path does not take
template <class KT> static GqRows gq_pick(AgStep st, int vw, int ff, bool fd) {
  switch (st) {
    case ST_ADD: return gq_val<KT, ST_ADD, false>(vw, ff);
    case ST_MIN: return fd ? gq_val<KT, ST_MIN, true>(vw, ff) : gq_val<KT, ST_MIN, false>(vw, ff);
    case ST_MAX: return fd ? gq_val<KT, ST_MAX, true>(vw, ff) : gq_val<KT, ST_MAX, false>(vw, ff);
    // the counts and rows the tables keep for every step are their whole state
    case ST_COUNT: case ST_FIRST: case ST_LAST: return gq_rows<KT, int64_t, ST_FIRST, false>;
    case ST_ADDN: case ST_VALS: case ST_MOM: case ST_WADD: return nullptr;
  }
  return nullptr;
}

// Each thread clears and fills its own section of the tables (pages the heap already holds
// mapped from earlier calls; no private copy).
static void gq1(void* c, int32_t t) {
  const DenseAggJob* j = (const DenseAggJob*)c;
  uint64_t S = j->span, P = j->stride, lo = par_slice(j->n, t, j->T), hi = par_slice(j->n, t + 1, j->T);
  uint64_t* cnt = j->cnt + (uint64_t)t * P;
  int64_t* acc = j->acc + (uint64_t)t * P;
  int32_t* fr = j->fr + (uint64_t)t * P;
  int32_t* lr = j->lr + (uint64_t)t * P;
  AgStep st = ag_tab[j->agg].step;
  bool fd = j->ff && (st == ST_MIN || st == ST_MAX);
  GqRows f = j->kw == 0 ? gq_pick<int8_t>(st, j->vw, j->ff, fd) : j->kw == 1 ? gq_pick<int16_t>(st, j->vw, j->ff, fd)
           : j->kw == 2 ? gq_pick<int32_t>(st, j->vw, j->ff, fd) : gq_pick<int64_t>(st, j->vw, j->ff, fd);
  memset(cnt, 0, S * 8);
  if (fd) {
    double d0 = ag_f0(j->agg);
    for (uint64_t s = 0; s < S; s++) ((double*)acc)[s] = d0;
  } else {
    int64_t a0 = ag_i0(j->agg, j->ff);
    for (uint64_t s = 0; s < S; s++) acc[s] = a0;
  }
  f(j, lo, hi, cnt, acc, fr, lr);
  if (fd)
    for (uint64_t s = 0; s < S; s++) acc[s] = fkey(((double*)acc)[s]);
}

struct GroupPair { int32_t first, slot; };

int gagg_par(int agg, const void* keys, int kw, const void* vals, int vw, int ff, const uint8_t* mask,
             uint64_t n, int64_t min, uint64_t span, int32_t T, AggGroups* g) {
  // the table's aggregates of the dense path whose steps fold exactly in any order
  if (!(agg >= 0 && agg < AG_N && ag_tab[agg].on[EN_GAGG] && ag_par_takes(ag_tab[agg].step, ff))) return -1;
  AgStep st = ag_tab[agg].step;
  if ((uint64_t)T * span > 4194304) return -1;
  DenseAggJob j = {};
  j.keys = keys, j.vals = vals, j.mask = mask, j.kw = kw, j.vw = vw, j.T = T, j.n = n, j.agg = agg;
  // each thread's section of each table starts on a 128-byte line pair of its own: sections
  // back to back put the slots of few groups of neighbouring threads on shared cache lines,
  // written by both on every row (a sum of 10M rows by 10 int keys on 15 threads: 21-33 ms
  // back to back, 8 ms apart; 11-24 ms on one thread)
  uint64_t P = (span + CL_SLOTS - 1) / CL_SLOTS * CL_SLOTS;
  j.ff = (uint8_t)ff, j.min = min, j.span = span, j.stride = P;
  uint64_t E = (uint64_t)T * P;
  // the tables in one block of the heap: a repeat of the query finds its pages mapped, where
  // fresh memory faults them in on every thread at once (a C-heap allocation first, so the
  // fault hook still reaches this path)
  void* held = ag_malloc(1);
  K tb = held ? anl(E * 3 + 16, T_LONG) : 0;
  if (!tb) err_clear();
  free(held);
  if (tb) {
    j.cnt = (uint64_t*)(((uintptr_t)pJ(tb) + 127) & ~(uintptr_t)127);
    j.acc = (int64_t*)j.cnt + E, j.fr = (int32_t*)(j.acc + E), j.lr = j.fr + E;
  }
  GroupPair* pr = 0;
  uint64_t* bm = 0;
  int rc = -1;
  int64_t a0 = ag_i0(agg, ff);
  if (tb) {
    par_run(T, gq1, &j);
    pr = (GroupPair*)ag_malloc(span * sizeof(GroupPair));
    bm = (uint64_t*)ag_calloc((n + 63) / 64, 8);
  }
  if (pr && bm) {
    // the groups in order of first row: a bit per row marks the first rows, and each marked
    // row's key gives its slot (no sort)
    for (uint64_t s = 0; s < span; s++)
      for (int32_t t = 0; t < T; t++) {
        uint64_t e = (uint64_t)t * P + s;
        if (!j.cnt[e]) continue;
        if (j.fr[e] >= 0) bm[(uint64_t)j.fr[e] >> 6] |= 1ull << (j.fr[e] & 63);
        break;
      }
    uint64_t G = 0;
    for (uint64_t w = 0; w < (n + 63) / 64; w++)
      for (uint64_t b = bm[w]; b; b &= b - 1) {
        uint64_t r = w * 64 + (uint64_t)__builtin_ctzll(b);
        pr[G++] = {(int32_t)r, (int32_t)((uint64_t)kat(keys, kw, r) - (uint64_t)min)};
      }
    if (G <= g->cap || !ag_grow(g, G)) {
      for (uint64_t q = 0; q < G; q++) {
        uint64_t s = (uint64_t)pr[q].slot;
        int64_t c = 0, a = a0;
        int32_t f = -1, l = -1;
        for (int32_t t = 0; t < T; t++) {
          uint64_t e = (uint64_t)t * P + s;
          if (!j.cnt[e]) continue;
          c += (int64_t)j.cnt[e];
          if (f < 0) f = j.fr[e];
          l = j.lr[e];
          ag_merge_word(st, a, j.acc[e]);
        }
        g->key[q] = (int64_t)((uint64_t)min + s);
        g->row[q] = st == ST_LAST ? l : f;
        g->iacc[q] = a, g->cnt[q] = c, g->facc[q] = ag_f0(agg);
      }
      g->ng = G;
      rc = 0;
    }
  }
  if (tb) m0(tb);
  free(pr), free(bm);
  return rc;
}
