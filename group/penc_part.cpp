// penc_part.cpp: the encoder of 32- and 64-bit vectors with many distinct values: the items
// are moved into 256 partitions by their hash (row order kept within each), each partition finds
// its distinct values in its own table on the pool, and the distinct values are numbered in
// order of first occurrence through a bitmap of their first rows. No serial step touches more
// than the partitions' counts, so it scales with the threads where one merged table would not.
#include "runtime/interrupt.h"
#include "group/group.h"
#include "runtime/par.h"
#include <stdlib.h>
#include <string.h>

enum : uint32_t { PP_BITS = 8, PP_N = 1u << PP_BITS };
static const uint64_t PHI = 0x9E3779B97F4A7C15ull;

struct PartEnc {
  const void* src;
  int32_t width;  // 3: 64-bit items, 2: 32-bit items
  uint64_t n;
  int32_t T;
  uint64_t* cnt;      // T x PP_N: rows of slice t per partition, then its cursors
  uint64_t* off;      // PP_N + 1: each partition's first entry
  uint64_t* pv;       // the items, partition after partition
  uint32_t* pr;       // and their rows
  int32_t* codes;     // a code per row: first the partition's own, then the global one
  uint64_t* words;    // first rows, a bit each
  uint64_t* rank;     // first rows before each word
  uint64_t* dv;       // per partition: distinct items (at off[p]...)
  uint32_t* dr;       // and their first rows
  uint32_t* dn;       // PP_N: distinct items of each partition
  uint32_t* remap;    // at off[p] + local code: the global code
  void* dst;          // the distinct items in order of first occurrence (at the items' width)
  uint64_t next;
  int32_t failed;
};

static inline uint64_t pp_item(const PartEnc* j, uint64_t i) {
  return j->width == 3 ? ((const uint64_t*)j->src)[i] : (uint64_t)(int64_t)((const int32_t*)j->src)[i];
}
static inline uint32_t pp_part(uint64_t v) { return (uint32_t)((v * PHI) >> (64 - PP_BITS)); }

template <bool PUT> static void pp_scan(void* c, int32_t t) {
  PartEnc* j = (PartEnc*)c;
  uint64_t* cn = j->cnt + (uint64_t)t * PP_N;
  for (uint64_t i = par_slice(j->n, t, j->T), hi = par_slice(j->n, t + 1, j->T); i < hi; i++) {
    uint64_t v = pp_item(j, i);
    uint32_t p = pp_part(v);
    if (PUT) {
      uint64_t e = cn[p]++;
      j->pv[e] = v, j->pr[e] = (uint32_t)i;
    } else cn[p]++;
  }
}

// each partition's distinct items in row order, its codes into the rows, the first rows' bits
static void pp_find(void* c, int32_t) {
  PartEnc* j = (PartEnc*)c;
  uint64_t size = 0;
  uint64_t* hk = 0;
  uint32_t* hs = 0;
  for (uint64_t p; (p = __atomic_fetch_add(&j->next, 1, __ATOMIC_RELAXED)) < PP_N;) {
    uint64_t lo = j->off[p], hi = j->off[p + 1], need = 16;
    while (need < 2 * (hi - lo)) need *= 2;
    if (need > size) {
      free(hk), free(hs);
      size = need;
      hk = (uint64_t*)gmalloc(size * 8), hs = (uint32_t*)gmalloc(size * 4);
      if (!hk || !hs) { __atomic_store_n(&j->failed, 1, __ATOMIC_RELAXED); break; }
    }
    int32_t bits = __builtin_ctzll(need);
    memset(hs, 0, need * 4);
    uint64_t msk = need - 1;
    uint32_t m = 0;
    uint64_t* dv = j->dv + lo;
    uint32_t* dr = j->dr + lo;
    for (uint64_t e = lo; e < hi; e++) {
      uint64_t v = j->pv[e], s = ((v * PHI) << PP_BITS) >> (64 - bits);
      while (hs[s] && hk[s] != v) s = (s + 1) & msk;
      uint32_t code;
      if (hs[s]) code = hs[s] - 1;
      else {
        code = m++, hk[s] = v, hs[s] = m;
        dv[code] = v, dr[code] = j->pr[e];
        __atomic_fetch_or(&j->words[j->pr[e] >> 6], 1ull << (j->pr[e] & 63), __ATOMIC_RELAXED);
      }
      if (j->codes) j->codes[j->pr[e]] = (int32_t)code;
    }
    j->dn[p] = m;
  }
  free(hk), free(hs);
}

// the global code of each distinct item: the first rows before its own
static void pp_rank(void* c, int32_t t) {
  PartEnc* j = (PartEnc*)c;
  for (uint64_t p = (uint64_t)t; p < PP_N; p += (uint64_t)j->T) {
    uint64_t lo = j->off[p];
    for (uint32_t q = 0; q < j->dn[p]; q++) {
      uint32_t r = j->dr[lo + q];
      uint64_t g = j->rank[r >> 6] + (uint64_t)__builtin_popcountll(j->words[r >> 6] & ((1ull << (r & 63)) - 1));
      j->remap[lo + q] = (uint32_t)g;
      if (j->width == 3) ((uint64_t*)j->dst)[g] = j->dv[lo + q];
      else ((int32_t*)j->dst)[g] = (int32_t)(uint32_t)j->dv[lo + q];
    }
  }
}
static void pp_recode(void* c, int32_t t) {
  PartEnc* j = (PartEnc*)c;
  for (uint64_t i = par_slice(j->n, t, j->T), hi = par_slice(j->n, t + 1, j->T); i < hi; i++)
    j->codes[i] = (int32_t)j->remap[j->off[pp_part(pp_item(j, i))] + (uint32_t)j->codes[i]];
}

int penc_part(K x, int32_t T, K* distinct, K* codes) {
  PartEnc j = {};
  j.src = pG(x), j.width = tp(x) == T_LONG ? 3 : 2, j.n = nn(x), j.T = T < 1 ? 1 : T > 64 ? 64 : T;
  uint64_t n = j.n, W = (n + 63) / 64;
  K cv = codes ? an((uint32_t)n, T_INT) : 0;
  j.codes = cv ? pI(cv) : nullptr;
  j.cnt = (uint64_t*)gcalloc((uint64_t)j.T * PP_N, 8);
  j.off = (uint64_t*)gmalloc((PP_N + 1) * 8);
  // the large scratch from the heap's own blocks: a repeat finds its pages mapped, where each
  // page of a fresh mapping is a fault, and the threads' faults wait on one lock
  j.pv = (uint64_t*)gbig(n * 8);
  j.pr = (uint32_t*)gbig(n * 4);
  j.words = (uint64_t*)gcalloc(W + 1, 8);
  j.rank = (uint64_t*)gmalloc((W + 1) * 8);
  j.dv = (uint64_t*)gbig(n * 8);
  j.dr = (uint32_t*)gbig(n * 4);
  j.dn = (uint32_t*)gcalloc(PP_N, 4);
  j.remap = (uint32_t*)gbig(n * 4);
  bool ok = (cv || !codes) && j.cnt && j.off && j.pv && j.pr && j.words && j.rank && j.dv && j.dr && j.dn && j.remap;
  K d = 0;
  if (ok) {
    par_run(j.T, pp_scan<false>, &j);
    uint64_t o = 0;
    for (uint32_t p = 0; p < PP_N; p++) {
      j.off[p] = o;
      for (int32_t t = 0; t < j.T; t++) { uint64_t* q = j.cnt + (uint64_t)t * PP_N + p; uint64_t k = *q; *q = o; o += k; }
    }
    j.off[PP_N] = o;
    par_run(j.T, pp_scan<true>, &j);
    par_run(j.T, pp_find, &j);
    ok = !j.failed && !stop_pending();
  }
  if (ok) {
    uint64_t m = 0;
    for (uint64_t w = 0; w < W; w++) j.rank[w] = m, m += (uint64_t)__builtin_popcountll(j.words[w]);
    d = an((uint32_t)m, tp(x));
    j.dst = pG(d);
    par_run(j.T, pp_rank, &j);
    if (j.codes) par_run(j.T, pp_recode, &j);
  }
  free(j.cnt), free(j.off), gbfree(j.pv), gbfree(j.pr), free(j.words), free(j.rank), gbfree(j.dv), gbfree(j.dr), free(j.dn);
  gbfree(j.remap);
  if (!ok) {
    if (cv) m0(cv);
    if (d) m0(d);
    return 1;
  }
  *distinct = d;
  if (codes) *codes = cv;
  return 0;
}
