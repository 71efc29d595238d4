// gagg_med.cpp: the aggregates of grouped aggregation that need each group's values together:
// the median ("med", float and long values) and the float sums ("sum" of float values, "avg"
// of any numeric values). The groups (keys, first rows, order) are those of "count" over the
// same rows. On the pool, symbol, int and long keys are encoded once (a code per row, one per
// distinct key) and "count" runs over the codes; otherwise each row's group comes from finding
// its key among the groups. For medians the selected non-null values are laid out code after
// code (or group after group) by one counting pass, and each group is then reduced on the pool.
// The median is the library word's: 0.5 * ((0.0 + lower middle) + upper middle) over the
// non-null values, NaN for a group without one; its values are laid out as integer order keys
// and its two middle values selected in place. A sum is the library's float sum of the group's
// non-null values (integers converted to float) in row order, added in the blocked order of
// pbs, so that it equals the sum the word computes over the group's values; the average is that
// sum over the number of those values (NaN for none). Sums are made as the values come, each
// added to its group's running sums where pbs adds it: on one thread with few groups in the
// block engine's pass that finds the groups, else after "count" in one pass over the rows or,
// on the pool and for groups too many for the cache, over the rows moved into buckets of groups.
#include "group/gagg.h"
#include "group/hpart.h"
#include "language/nyi.h"
#include "arith/cast.h"
#include "runtime/sym.h"
#include "lists/find.h"
#include "language/apply.h"
#include "runtime/par.h"
#include <algorithm>
#include <string.h>
#include <type_traits>

// What a group's values reduce to: median of floats (laid out as order keys), median of longs
// (laid out as they are), float sum or average (integers converted; not laid out).
enum : int { LK_MEDF, LK_MEDJ, LK_SUM, LK_AVG };

struct LayAggJob {
  uint64_t m;            // groups
  const uint64_t* off;   // m + 1 offsets into vals
  int64_t* vals;         // the laid-out values, group after group
  int kind;
  double* out;
  uint64_t step;         // groups a job takes at a time
  uint64_t next;
};

// The items of ranks lo and hi (lo + 1 >= hi >= lo) of p[0..c) into *a and *b; p is scratch.
// Large slices are cut by a histogram of 2,048 buckets over their range: the buckets holding
// the two ranks are moved to the front and the search goes on there.
static void sel2(int64_t* p, uint64_t c, uint64_t lo, uint64_t hi, int64_t* a, int64_t* b) {
  while (c > 512) {
    int64_t mn = p[0], mx = p[0];
    for (uint64_t i = 1; i < c; i++) mn = p[i] < mn ? p[i] : mn, mx = p[i] > mx ? p[i] : mx;
    if (mn == mx) { *a = *b = mn; return; }
    uint64_t span = (uint64_t)mx - (uint64_t)mn;
    int sh = 64 - __builtin_clzll(span) - 11;
    sh = sh < 0 ? 0 : sh;
    uint32_t h[2048] = {};
    for (uint64_t i = 0; i < c; i++) h[((uint64_t)p[i] - (uint64_t)mn) >> sh]++;
    uint64_t s = 0, base = 0, bl = 2048, bh = 0;
    for (uint64_t k = 0;; k++) {
      if (bl == 2048 && s + h[k] > lo) bl = k, base = s;
      if (s + h[k] > hi) { bh = k; break; }
      s += h[k];
    }
    uint64_t j = 0, w = bh - bl;
    for (uint64_t i = 0; i < c; i++) {
      int64_t v = p[i];
      p[j] = v;
      j += (((uint64_t)v - (uint64_t)mn) >> sh) - bl <= w;
    }
    bool cut = j <= c / 2;
    c = j, lo -= base, hi -= base;
    if (!cut) break;  // a heavy bucket: the selection below takes it
  }
  std::nth_element(p, p + hi, p + c);
  *b = p[hi], *a = hi == lo ? p[hi] : *std::max_element(p, p + hi);
}

static double mid(int64_t* p, uint64_t c, int ff) {
  if (!c) return nanf64();
  int64_t a, b;
  sel2(p, c, (c - 1) / 2, c / 2, &a, &b);
  double x = ff ? fkey_inv(a) : (double)a, y = ff ? fkey_inv(b) : (double)b;
  return 0.5 * ((0.0 + x) + y);
}

static void lagg1(void* c, int32_t) {
  LayAggJob* j = (LayAggJob*)c;
  for (;;) {
    uint64_t g = __atomic_fetch_add(&j->next, j->step, __ATOMIC_RELAXED);
    if (g >= j->m) break;
    for (uint64_t e = g + j->step < j->m ? g + j->step : j->m; g < e; g++) {
      int64_t* p = j->vals + j->off[g];
      uint64_t len = j->off[g + 1] - j->off[g];
      j->out[g] = mid(p, len, j->kind == LK_MEDF);
    }
  }
}

// The selected non-null values laid out group after group (off: m + 1 offsets) by a counting
// sort over T slices: each slice counts its rows per group, the slices' cursors follow group
// by group, and each slice scatters its rows. Rows whose key is no group (unselected ones)
// are skipped. Medians of floats take order keys (fkey: -0.0 as 0.0, which leaves every
// median as it is).
struct LayJob {
  const void* codes;  // a code per row: the code less base is the row's group
  int64_t base;
  const void* vals;
  int32_t cw, vw, kind, T;
  const uint8_t* mask;
  uint64_t n, m;
  uint64_t* cnt;  // T x (m + 1): rows of slice t per group, then the slice's cursors
  int64_t* dst;
};
static inline uint64_t lslo(uint64_t n, int t, int T) { return (uint64_t)((unsigned __int128)n * t / T); }

// the value of row i as laid out, or false when it is null (NaN, 0N) and left out
template <class V, int K> static inline bool lval(const V* v, uint64_t i, int64_t* o) {
  V x = v[i];
  if constexpr (std::is_floating_point_v<V>) {
    if (x != x) return false;
    uint64_t b;
    memcpy(&b, &x, 8);
    *o = fkey_bits(b);
  } else {
    if (sizeof(V) == 8 && (int64_t)x == NJ) return false;
    *o = (int64_t)x;
  }
  return true;
}
template <class C, class V, int K, bool M, bool PUT> static void lay1(LayJob* j, int t) {
  const C* c = (const C*)j->codes;
  const V* v = (const V*)j->vals;
  const uint8_t* mask = j->mask;
  uint64_t m = j->m, lo = lslo(j->n, t, j->T), hi = lslo(j->n, t + 1, j->T);
  uint64_t* cn = j->cnt + (uint64_t)t * (m + 1);
  for (uint64_t i = lo; i < hi; i++) {
    uint64_t g = (uint64_t)(int64_t)c[i] - (uint64_t)j->base;
    int64_t o = 0;
    bool keep = (!M || mask[i]) && lval<V, K>(v, i, &o);
    g = g < m && keep ? g : m;
    if (PUT) j->dst[cn[g]++] = o;  // the spare slot m takes the rows left out
    else cn[g]++;
  }
}
template <class C, class V, int K, bool PUT> static void lay2(LayJob* j, int t) {
  j->mask ? lay1<C, V, K, true, PUT>(j, t) : lay1<C, V, K, false, PUT>(j, t);
}
template <class C, bool PUT> static void lay3(LayJob* j, int t) {
  if (j->kind == LK_MEDF) lay2<C, double, LK_MEDF, PUT>(j, t);
  else lay2<C, int64_t, LK_MEDJ, PUT>(j, t);
}
template <bool PUT> static void lay4(void* c, int32_t t) {
  LayJob* j = (LayJob*)c;
  switch (j->cw) {
    case 0: lay3<int8_t, PUT>(j, t); break;
    case 1: lay3<int16_t, PUT>(j, t); break;
    case 2: lay3<int32_t, PUT>(j, t); break;
    default: lay3<int64_t, PUT>(j, t);
  }
}
// 0 when memory ran out; d holds n + 1 items (the rows left out are put past the groups)
static bool lay(const void* codes, int cw, int64_t base, const void* vals, int vw, int kind, const uint8_t* mask,
                uint64_t n, uint64_t m, uint64_t* off, int64_t* d) {
  int32_t T = par_thread_count(n);
  while (T > 1 && (uint64_t)T * (m + 1) > 8388608) T--;
  LayJob j = {codes, base, vals, cw, vw, kind, T, mask, n, m, (uint64_t*)calloc((uint64_t)T * (m + 1), 8), d};
  if (!j.cnt) return false;
  par_run(T, lay4<false>, &j);
  uint64_t o = 0;
  for (uint64_t g = 0; g <= m; g++) {
    off[g] = o;
    for (int t = 0; t < T; t++) { uint64_t* q = j.cnt + (uint64_t)t * (m + 1) + g; uint64_t k = *q; *q = o; o += k; }
  }
  off[m + 1] = o;
  par_run(T, lay4<true>, &j);
  free(j.cnt);
  return true;
}

// ---- float sums ------------------------------------------------------------------------------
// A group's sum is made in one pass over its values in row order, each added where pbs adds it,
// so no values are laid out: with c the length of the group's chunk (the group's n non-null
// values when n < 2^20, else pbs's chunks of 65,536 and the rest), the value at position q of
// the chunk goes to running sum q & 7 while q is in a whole block of eight, to sum q & 1 among
// the pairs after them, and the odd last value is kept for the end. The chunk's last value
// closes it: the sums combined as pbs_serial combines them; a chunked group keeps the chunks'
// results and adds them by pbs_serial. So a group's count of non-null values comes first: on
// one pass over the rows its rows in "count" (the pass starts over after counting when it
// meets a null value); in buckets, counted from the bucket's values.
enum : uint32_t { PBS_SPLIT = 1u << 20, PBS_CHUNK = 65536 };
struct Acc {
  uint32_t q, lim8, clen;  // position in the chunk; end of its whole blocks; its length
  int32_t big;             // chunked groups: the entry of their chunk results, else -1
  double s[8];
};
struct BigAcc {
  uint64_t left;  // values after the current chunk
  double* part;   // the chunks' sums
  uint64_t k;     // chunks done
};
struct SumCtx {
  Acc* A;
  BigAcc* B;
  uint64_t* nv;  // non-null values of each group
  double* out;
  int avg;
};

static void acc_chunk(Acc* a, uint64_t len) {
  a->q = 0, a->clen = (uint32_t)len, a->lim8 = (uint32_t)len & ~7u;
  for (int j = 0; j < 8; j++) a->s[j] = 0.0;
}
// group g of nv[g] values ready for them (its result set already when it has none)
static void acc_start(SumCtx* S, uint64_t g) {
  Acc* a = S->A + g;
  uint64_t n = S->nv[g];
  if (n >= PBS_SPLIT) {  // a chunked group: its entry was set up from its row count
    BigAcc* b = S->B + a->big;
    b->left = n - PBS_CHUNK, b->k = 0;
    acc_chunk(a, PBS_CHUNK);
    return;
  }
  a->big = -1;
  acc_chunk(a, n);
  if (!n) S->out[g] = S->avg ? nanf64() : 0.0;
}
// the last value x of group g's chunk
static __attribute__((noinline)) void acc_end(SumCtx* S, uint64_t g, double x) {
  Acc* a = S->A + g;
  uint32_t q = a->clen - 1;
  if (!(a->clen & 1)) a->s[q < a->lim8 ? q & 7 : q & 1] += x;
  const double* s = a->s;
  double t0 = (s[6] + s[4]) + (s[2] + s[0]), t1 = (s[7] + s[5]) + (s[3] + s[1]);
  double r = t0 + t1;
  if (a->clen & 1) r = r + x;
  if (a->big >= 0) {
    BigAcc* b = S->B + a->big;
    b->part[b->k++] = r;
    if (b->left) {
      uint64_t l = b->left < (uint64_t)PBS_CHUNK ? b->left : (uint64_t)PBS_CHUNK;
      b->left -= l;
      acc_chunk(a, l);
      return;
    }
    r = pbs_serial(b->part, nullptr, b->k);
  }
  S->out[g] = S->avg ? r / (double)S->nv[g] : r;
}
static inline void acc_add(Acc* A, SumCtx* S, uint64_t g, double x) {
  Acc* a = A + g;
  uint32_t q = a->q++;
  if (__builtin_expect(q + 1 == a->clen, 0)) acc_end(S, g, x);
  else a->s[q < a->lim8 ? q & 7 : q & 1] += x;
}

// the value of row i as a float, false when it is null (NaN, 0N: left out)
template <class V> static inline bool sval(const V* v, uint64_t i, double* o) {
  V x = v[i];
  if constexpr (std::is_floating_point_v<V>) {
    *o = x;
    return x == x;
  } else {
    if (sizeof(V) == 8 && (int64_t)x == NJ) return false;
    *o = (double)x;
    return true;
  }
}
// the group of a row's code c (less base below m), -1 for none
static inline int64_t sgrp(int64_t c, int64_t base, const int32_t* c2g, uint64_t m) {
  uint64_t q = (uint64_t)c - (uint64_t)base;
  return q >= m ? -1 : c2g ? c2g[q] : (int64_t)q;
}
template <class F> static void by_cv(int cw, int vw, F f) {
  auto byv = [&](auto c) {
    switch (vw) {
      case 0: f(c, int8_t{}); break;
      case 1: f(c, int16_t{}); break;
      case 2: f(c, int32_t{}); break;
      case 3: f(c, int64_t{}); break;
      default: f(c, double{});
    }
  };
  switch (cw) {
    case 0: byv(int8_t{}); break;
    case 1: byv(int16_t{}); break;
    case 2: byv(int32_t{}); break;
    default: byv(int64_t{});
  }
}

// One thread over the rows: each selected non-null value into its group (ADD) or counted.
// BAIL: false at the first null value (the counts taken for the non-null values were wrong).
template <class C, class V, bool M, bool ADD, bool BAIL>
static bool srows(SumCtx* S, const C* c, int64_t base, const int32_t* c2g, uint64_t m, const V* v,
                  const uint8_t* mask, uint64_t n) {
  Acc* A = S->A;
  uint64_t* nv = S->nv;
  for (uint64_t i = 0; i < n; i++) {
    double x;
    if (M && !mask[i]) continue;
    if (!sval<V>(v, i, &x)) {
      if (BAIL) return false;
      continue;
    }
    int64_t g = sgrp((int64_t)c[i], base, c2g, m);
    if (g < 0) continue;
    if (ADD) acc_add(A, S, (uint64_t)g, x);
    else nv[g]++;
  }
  return true;
}

// On the pool (and for groups too many for the cache) the groups are cut into ranges of about
// equal rows (buckets), each worked by one thread: the selected non-null values are first moved
// bucket after bucket, in row order within each, by a counting pass and a scatter over T slices
// of the rows (on one slice the groups' row counts place the buckets, without the count).
struct PartJob {
  const void* codes;
  int64_t base;
  const int32_t* c2g;
  uint64_t m;
  const void* vals;
  const uint8_t* mask;
  int32_t cw, vw, T, nb;
  uint64_t n;
  const uint8_t* gb;   // bucket of each group; without it group >> sh
  uint64_t* bc;        // T x nb: values of slice t per bucket, then the slice's cursors
  uint32_t* eg;        // the moved values' groups
  double* ex;          // and values
  const uint64_t* bo;  // nb + 1: each bucket's first value
  const uint64_t* g0;  // nb + 1: each bucket's first group
  SumCtx* S;
  uint64_t next;
  int sh;
};
template <class C, class V, bool M, bool PUT> static void prows(PartJob* j, int t) {
  const C* c = (const C*)j->codes;
  const V* v = (const V*)j->vals;
  const uint8_t* mask = j->mask;
  const uint8_t* gb = j->gb;
  uint64_t lo = lslo(j->n, t, j->T), hi = lslo(j->n, t + 1, j->T);
  uint64_t* bc = j->bc + (uint64_t)t * (uint64_t)j->nb;
  int sh = j->sh;
  for (uint64_t i = lo; i < hi; i++) {
    double x;
    if ((M && !mask[i]) || !sval<V>(v, i, &x)) continue;
    int64_t g = sgrp((int64_t)c[i], j->base, j->c2g, j->m);
    if (g < 0) continue;
    uint64_t b = gb ? gb[g] : (uint64_t)g >> sh;
    if (PUT) {
      uint64_t p = bc[b]++;
      j->eg[p] = (uint32_t)g, j->ex[p] = x;
    } else bc[b]++;
  }
}
template <bool PUT> static void part1(void* c, int32_t t) {
  PartJob* j = (PartJob*)c;
  by_cv(j->cw, j->vw, [&](auto cc, auto vv) {
    using C = decltype(cc);
    using V = decltype(vv);
    j->mask ? prows<C, V, true, PUT>(j, t) : prows<C, V, false, PUT>(j, t);
  });
}
// each bucket: its groups' counts from its values, then the values added in order
static void part2(void* c, int32_t) {
  PartJob* j = (PartJob*)c;
  SumCtx* S = j->S;
  for (uint64_t b; (b = __atomic_fetch_add(&j->next, 1, __ATOMIC_RELAXED)) < (uint64_t)j->nb;) {
    // the bucket's values end at the last slice's cursor
    uint64_t lo = j->bo[b], hi = j->bc[(uint64_t)(j->T - 1) * (uint64_t)j->nb + b];
    for (uint64_t g = j->g0[b]; g < j->g0[b + 1]; g++) S->nv[g] = 0;
    for (uint64_t i = lo; i < hi; i++) S->nv[j->eg[i]]++;
    for (uint64_t g = j->g0[b]; g < j->g0[b + 1]; g++) acc_start(S, g);
    Acc* A = S->A;
    const uint32_t* eg = j->eg;
    const double* ex = j->ex;
    for (uint64_t i = lo; i < hi; i++) acc_add(A, S, eg[i], ex[i]);
  }
}

// The float sums (kind LK_SUM) or averages (LK_AVG) of ng groups into out[0..ng): a row whose
// code less base is below m belongs to group c2g[code - base] (the code less base itself
// without c2g; -1 none); cnt: each group's selected rows. vw: the value width code, 4 for
// floats. 0 when memory ran out.
static bool sums(const void* codes, int cw, int64_t base, const int32_t* c2g, uint64_t m, K vals, int vw, int kind,
                 const uint8_t* mask, uint64_t ng, const int64_t* cnt, double* out) {
  uint64_t n = nn(vals), nbig = 0, nparts = 0;
  for (uint64_t g = 0; g < ng; g++)
    if ((uint64_t)cnt[g] >= PBS_SPLIT) nbig++, nparts += ((uint64_t)cnt[g] + PBS_CHUNK - 1) / PBS_CHUNK;
  // the sums from the heap's own blocks: a repeat finds their pages mapped
  K ab = anl(ng * (sizeof(Acc) / 8) + 1, T_LONG);
  if (!ab) err_clear();
  SumCtx S = {ab ? (Acc*)(void*)pJ(ab) : nullptr, (BigAcc*)malloc((nbig ? nbig : 1) * sizeof(BigAcc)),
              (uint64_t*)malloc((ng ? ng : 1) * 8), out, kind == LK_AVG};
  double* parts = (double*)malloc((nparts ? nparts : 1) * 8);
  bool ok = S.A && S.B && S.nv && parts;
  if (ok)  // chunked groups (by row count; their non-null values may be fewer) get their entries
    for (uint64_t g = 0, k = 0, o = 0; g < ng; g++) {
      if ((uint64_t)cnt[g] < PBS_SPLIT) continue;
      S.A[g].big = (int32_t)k, S.B[k++].part = parts + o;
      o += ((uint64_t)cnt[g] + PBS_CHUNK - 1) / PBS_CHUNK;
    }
  int32_t T = par_thread_count(n);
  // buckets: enough for the threads to share out, and for a bucket's sums to stay in cache
  uint64_t nb = (uint64_t)T * 4, nc = ng * sizeof(Acc) / 262144 + 1;
  nb = T < 2 ? nc : nb > nc ? nb : nc;
  nb = nb > 255 ? 255 : nb > ng ? ng : nb;
  // many groups: buckets of 2^sh consecutive groups, without a table
  int sh = 0;
  if (ng > 65536) {
    while ((ng - 1) >> sh >= nb) sh++;
    nb = ((ng - 1) >> sh) + 1;
  }
  if (ok && nb >= 2) {
    uint8_t* gb = sh ? nullptr : (uint8_t*)malloc(ng);
    uint64_t* bc = (uint64_t*)calloc((uint64_t)T * nb, 8);
    uint64_t* bo = (uint64_t*)malloc((nb + 1) * 8);
    uint64_t* g0 = (uint64_t*)malloc((nb + 1) * 8);
    K buf = anl(n + n / 2 + 2, T_LONG);  // values then groups; from the heap's own blocks
    if (!buf) err_clear();
    ok = (gb || sh) && bc && bo && g0 && buf;
    if (ok && sh)
      for (uint64_t k = 0; k <= nb; k++) g0[k] = k << sh < ng ? k << sh : ng;
    else if (ok) {
      // buckets of consecutive groups, about equal in rows
      uint64_t rows = 0, b = 0;
      for (uint64_t g = 0; g < ng; g++) rows += (uint64_t)cnt[g];
      g0[0] = 0;
      for (uint64_t g = 0, s = 0; g < ng; g++) {
        while (b + 1 < nb && s >= (unsigned __int128)rows * (b + 1) / nb) g0[++b] = g;
        gb[g] = (uint8_t)b, s += (uint64_t)cnt[g];
      }
      while (b + 1 < nb) g0[++b] = ng;
      g0[nb] = ng;
    }
    if (ok) {
      PartJob j = {codes, base, c2g, m, pG(vals), mask, cw, vw, T, (int32_t)nb, n, gb, bc,
                   (uint32_t*)(pJ(buf) + n + 1), (double*)pJ(buf), bo, g0, &S, 0, sh};
      // one slice: room for each bucket's rows from the groups' counts (nulls leave a gap);
      // more: each slice's own values counted first
      if (T >= 2) par_run(T, part1<false>, &j);
      uint64_t o = 0;
      for (uint64_t k = 0; k < nb; k++) {
        bo[k] = o;
        if (T < 2) {
          bc[k] = o;
          for (uint64_t g = g0[k]; g < g0[k + 1]; g++) o += (uint64_t)cnt[g];
        } else
          for (int t = 0; t < T; t++) { uint64_t* q = bc + (uint64_t)t * nb + k; uint64_t c = *q; *q = o; o += c; }
      }
      bo[nb] = o;
      par_run(T, part1<true>, &j);
      par_run(T, part2, &j);
    }
    free(gb), free(bc), free(bo), free(g0);
    if (buf) m0(buf);
  } else if (ok) {
    by_cv(cw, vw, [&](auto cc, auto vv) {
      using C = decltype(cc);
      using V = decltype(vv);
      const C* c = (const C*)codes;
      const V* v = (const V*)pG(vals);
      // first as if no value were null (each group's rows its count), again after counting at
      // the first null
      for (uint64_t g = 0; g < ng; g++) S.nv[g] = (uint64_t)cnt[g];
      for (uint64_t g = 0; g < ng; g++) acc_start(&S, g);
      if (mask ? srows<C, V, true, true, true>(&S, c, base, c2g, m, v, mask, n)
               : srows<C, V, false, true, true>(&S, c, base, c2g, m, v, mask, n))
        return;
      memset(S.nv, 0, ng * 8);
      mask ? srows<C, V, true, false, false>(&S, c, base, c2g, m, v, mask, n)
           : srows<C, V, false, false, false>(&S, c, base, c2g, m, v, mask, n);
      for (uint64_t g = 0; g < ng; g++) acc_start(&S, g);
      mask ? srows<C, V, true, true, false>(&S, c, base, c2g, m, v, mask, n)
           : srows<C, V, false, true, false>(&S, c, base, c2g, m, v, mask, n);
    });
  }
  if (ab) m0(ab);
  free(S.B), free(S.nv), free(parts);
  return ok;
}

// One thread: the groups and their sums in one pass of the block engine, each group's values
// added in the order of pbs_serial (value p to running sum p & 7; at the end the values of an
// unfinished last block taken back out and added as pairs, an odd last value after), while
// the groups are few enough for their sums to stay in cache and each has fewer than 2^20
// non-null values (so that pbs adds them unchunked). 0 when it declines (nothing consumed).
static K sums1(K keys, K vals, int kind, const uint8_t* mask) {
  AggLanes L = {(double(*)[24])calloc(16384, 24 * 8), 16384};
  if (!L.s) return 0;
  int kt = tp(keys), kw = wcode(kt), vt = tp(vals);
  AggGroups G;
  if (gaggS(AG_SUM, pG(keys), kw, pG(vals), wcode(vt), vt == T_FLOAT, mask, nn(keys), &G, &L)) {
    free(L.s);
    return 0;
  }
  bool fit = true;
  for (uint64_t g = 0; g < G.ng; g++) fit &= (uint64_t)G.iacc[g] < PBS_SPLIT;
  K r = fit ? gares(AG_COUNT, vals, kt, kw, 0, &G) : 0;  // (keys; counts; rows)
  if (r) {
    K a = an((uint32_t)G.ng, T_FLOAT);
    for (uint64_t g = 0; g < G.ng; g++) {
      const double* l = L.s[g];
      uint64_t c = (uint64_t)G.iacc[g], rest = c & 7;
      double s[8], w[8];
      for (uint64_t k = 0; k < 8; k++) s[k] = k < rest ? l[3 * k + 1] : l[3 * k], w[k] = l[3 * k + 2];
      for (uint64_t i = 0; i + 2 <= rest; i += 2) s[0] += w[i], s[1] += w[i + 1];
      double t0 = (s[6] + s[4]) + (s[2] + s[0]), t1 = (s[7] + s[5]) + (s[3] + s[1]);
      double v = t0 + t1;
      if (c & 1) v = v + w[rest - 1];
      pF(a)[g] = kind == LK_SUM ? v : c ? v / (double)c : nanf64();
    }
    m0(pK(r)[1]);
    pK(r)[1] = a;
  } else err_clear();
  ag_free(&G);
  free(L.s);
  return r;
}

uint8_t gagg_med_codes_off = 0;

static K decline(K x) { m0(x); return mR(ce[T_LIST]); }

// The aggregate of each of the m codes (or groups) of the rows, out[0..m): 0 when memory ran
// out. Codes less base below m are groups. vw: the value width code, 4 for floats.
static bool layagg(const void* codes, int cw, int64_t base, K vals, int vw, int kind, const uint8_t* mask, uint64_t m,
                   double* out) {
  uint64_t n = nn(vals);
  uint64_t* off = (uint64_t*)calloc(m + 2, 8);
  K buf = anl(n + 1, T_LONG);  // from the heap's own blocks: a repeat finds its pages mapped
  if (!buf) err_clear();
  bool ok = off && buf && lay(codes, cw, base, pG(vals), vw, kind, mask, n, m, off, pJ(buf));
  if (ok) {
    int32_t T = par_thread_count(n);
    uint64_t step = m / (8 * (uint64_t)T);
    LayAggJob j = {m, off, pJ(buf), kind, out, step < 1 ? 1 : step > 64 ? 64 : step, 0};
    par_run(T, lagg1, &j);
  }
  free(off);
  if (buf) m0(buf);
  return ok;
}

// Symbol, int and long keys on the pool: one code per row from the encoder, the groups of
// "count" over the codes, the aggregates by code. The decline (nothing consumed) when the
// encoder declines.
static K lay_codes(K x, K keys, K vals, int vw, int kind, K mk, const uint8_t* mask) {
  K d = 0, c = 0;
  if (penc(keys, par_thread_count(nn(keys)), &d, &c)) return mR(ce[T_LIST]);
  K q = an(nn(x), T_LIST);
  pK(q)[0] = asym(us("count")), pK(q)[1] = mR(c), pK(q)[2] = mR(vals);
  if (mk) pK(q)[3] = mR(mk);
  K g = gaggT(q);
  if (!g || tp(g) != T_LIST || nn(g) != 3 || tp(pK(g)[0]) != T_INT) {
    m0(d), m0(c);
    return g ? g : mR(ce[T_LIST]);
  }
  uint64_t m = nn(d), ng = nn(pK(g)[0]);
  double* mc = (double*)malloc(m * 8 + 8);
  bool ok = mc;
  if (ok && (kind == LK_SUM || kind == LK_AVG)) {  // the codes' row counts (0 for codes of no selected row)
    int64_t* cc = (int64_t*)calloc(m + 1, 8);
    if ((ok = cc)) {
      for (uint64_t i = 0; i < ng; i++) cc[pI(pK(g)[0])[i]] = pJ(pK(g)[1])[i];
      ok = sums(pI(c), 2, 0, nullptr, m, vals, vw, kind, mask, m, cc, mc);
    }
    free(cc);
  } else if (ok) ok = layagg(pI(c), 2, 0, vals, vw, kind, mask, m, mc);
  K out = ok ? an((uint32_t)ng, T_FLOAT) : 0;
  K s = out ? i1(d, mR(pK(g)[0])) : 0;
  if (out && s) {
    const int32_t* gk = pI(pK(g)[0]);
    for (uint64_t i = 0; i < ng; i++) pF(out)[i] = mc[gk[i]];
  }
  free(mc);
  m0(d), m0(c);
  if (!s) { if (out) m0(out); err_clear(); m0(g); return mR(ce[T_LIST]); }
  K r = an(3, T_LIST);
  pK(r)[0] = s, pK(r)[1] = out, pK(r)[2] = mR(pK(g)[2]);
  m0(g);
  return r;
}

K gagg_lay(K x, int agg) {
  K* a = pK(x);
  K keys = a[1], vals = a[2], mk = nn(x) == 4 ? a[3] : 0;
  int vt = isimm(vals) ? 0 : tp(vals);
  bool vok = agg == AG_MED ? vt == T_FLOAT || vt == T_LONG : agg == AG_SUM ? vt == T_FLOAT : vt >= T_BYTE && vt <= T_FLOAT;
  if (isimm(keys) || !vok || nn(vals) != nn(keys) || tp(keys) < T_BYTE || tp(keys) > T_SYM || tp(keys) == T_FLOAT ||
      tp(keys) == T_CHAR || (mk && (isimm(mk) || (tp(mk) != T_BYTE && tp(mk) != T_BOOL) || nn(mk) != nn(keys))))
    return decline(x);
  int kind = agg == AG_MED ? (vt == T_FLOAT ? LK_MEDF : LK_MEDJ) : agg == AG_SUM ? LK_SUM : LK_AVG;
  int vw = vt == T_FLOAT ? 4 : wcode(vt);
  uint64_t n = nn(keys);
  K cm = mk && tp(mk) == T_BOOL ? ct(T_BYTE, mR(mk)) : 0;
  if (mk && tp(mk) == T_BOOL && !cm) { m0(x); return 0; }
  const uint8_t* mask = mk ? pG(cm ? cm : mk) : nullptr;
  int kt = tp(keys), kw = wcode(kt);
  if (kind == LK_SUM || kind == LK_AVG) {  // few groups: fixed chunks of rows on every thread
    K r = gagg_fsum(&agg, 1, keys, &vals, mask);
    if (r) {
      K f = mR(pK(pK(r)[1])[0]);
      m0(pK(r)[1]);
      pK(r)[1] = f;
      if (cm) m0(cm);
      m0(x);
      return r;
    }
  }
  if ((kind == LK_SUM || kind == LK_AVG) && n >= 4096 && n < gagg_rowmax && par_thread_count(n) < 2) {
    K r = sums1(keys, vals, kind, mask);
    if (r) { if (cm) m0(cm); m0(x); return r; }
  }
  // integer keys over a narrow range, or dense (tuple codes, say: a span below the rows): each
  // row's key less the smallest is its slot, so rows need no codes
  int64_t mn = 0, mx = -1;
  if (kt != T_SYM && n) gmmP(pG(keys), kw, n, par_thread_count(n), &mn, &mx);
  uint64_t d = (uint64_t)mx - (uint64_t)mn;
  bool direct = kt != T_SYM && n && d < 4194304 && d + 1 <= 8 * n + 1024;
  if (!direct && kt != T_SYM && d < 2 * n && n >= 262144 && n < gagg_rowmax && !grp_hpart_off) {
    // dense keys over a wide span (tuple codes, say): partitioned by range, summed by key
    AggGroups G;
    if (!gagg_hash(agg, pG(keys), kw, pG(vals), vt == T_FLOAT ? 3 : vw, vt == T_FLOAT, mask, n, par_thread_count(n),
                   mn, d, &G)) {
      K r = gares(agg, vals, kt, kw, 1, &G);
      ag_free(&G);
      if (cm) m0(cm);
      m0(x);
      return r;
    }
  }
  if (!direct && (kt == T_SYM || kt == T_INT || kt == T_LONG) && !gagg_med_codes_off && n >= 65536 &&
      n < gagg_rowmax && par_thread_count(n) >= 2) {
    K r = lay_codes(x, keys, vals, vw, kind, cm ? cm : mk, mask);
    if (!r || !(tp(r) == T_LIST && nn(r) == 0)) { if (cm) m0(cm); m0(x); return r; }
    m0(r);
  }
  // the groups of "count" over the same rows
  K q = an(nn(x), T_LIST);
  pK(q)[0] = asym(us("count"));
  for (uint32_t i = 1; i < nn(x); i++) pK(q)[i] = mR(a[i]);
  K g = gaggT(q);
  if (!g || tp(g) != T_LIST || nn(g) != 3) { if (cm) m0(cm); m0(x); return g; }
  K gk = pK(g)[0];
  uint64_t ng = nn(gk), m = direct ? d + 1 : ng;
  K codes = direct ? mR(keys) : fnd(gk, mR(keys));
  if (!codes) { if (cm) m0(cm); m0(g), m0(x); return 0; }
  K out = an((uint32_t)ng, T_FLOAT);
  int cw = Tw[tp(codes)] - 3;
  bool ok;
  if ((kind == LK_SUM || kind == LK_AVG) && direct && m <= 2 * ng + 1024) {
    // slots mostly taken: the sums by slot, each group's from its slot
    int64_t* cs = (int64_t*)calloc(m, 8);
    double* ms = (double*)malloc(m * 8);
    if ((ok = cs && ms)) {
      for (uint64_t j = 0; j < ng; j++) cs[(uint64_t)kat(pG(gk), kw, j) - (uint64_t)mn] = pJ(pK(g)[1])[j];
      ok = sums(pG(codes), cw, mn, nullptr, m, vals, vw, kind, mask, m, cs, ms);
    }
    if (ok)
      for (uint64_t j = 0; j < ng; j++) pF(out)[j] = ms[(uint64_t)kat(pG(gk), kw, j) - (uint64_t)mn];
    free(cs), free(ms);
  } else if (kind == LK_SUM || kind == LK_AVG) {
    // the groups of the slots through a table
    int32_t* s2g = direct ? (int32_t*)malloc(m * 4) : nullptr;
    if (s2g) {
      memset(s2g, 0xff, m * 4);
      for (uint64_t j = 0; j < ng; j++) s2g[(uint64_t)kat(pG(gk), kw, j) - (uint64_t)mn] = (int32_t)j;
    }
    ok = (!direct || s2g) && sums(pG(codes), cw, direct ? mn : 0, s2g, m, vals, vw, kind, mask, ng, pJ(pK(g)[1]), pF(out));
    free(s2g);
  } else {
    double* ms = direct ? (double*)malloc(m * 8) : pF(out);  // by slot, or by group
    ok = ms && layagg(pG(codes), cw, direct ? mn : 0, vals, vw, kind, mask, m, ms);
    if (ok && direct)
      for (uint64_t j = 0; j < ng; j++) pF(out)[j] = ms[(uint64_t)kat(pG(gk), kw, j) - (uint64_t)mn];
    if (direct) free(ms);
  }
  if (!ok) m0(out), out = 0;
  m0(codes);
  if (cm) m0(cm);
  m0(x);
  if (!out) { err_clear(); m0(g); return mR(ce[T_LIST]); }  // no memory: the general way answers
  K r = an(3, T_LIST);
  pK(r)[0] = mR(gk), pK(r)[1] = out, pK(r)[2] = mR(pK(g)[2]);
  m0(g);
  return r;
}
