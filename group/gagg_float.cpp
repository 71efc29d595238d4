// gagg_float.cpp: grouped float sums and averages on several threads over a narrow key range,
// in chunks fixed by the row count and the span alone: each chunk is summed in row order into
// its own table, the chunk sums are added in chunk order, so the result is the same for every
// thread count. Groups come out in order of first selected row through a bitmap of first rows.
#include "group/gagg.h"
#include "runtime/par.h"

struct ChunkSumJob {
  const void* keys;
  const double* vals;
  const uint8_t* mask;
  int32_t kw;
  uint64_t n, csize, C;
  int64_t min;
  uint64_t span;
  uint64_t* cw;   // per chunk and slot: selected rows with a non-NaN value
  uint64_t* nw;   // per chunk and slot: selected rows whose value is NaN
  double* sums;
  int32_t* fr;    // first selected row in the chunk (where cw + nw > 0)
  uint64_t next;  // chunks are claimed from here
};

template <class KT> static void gf_rows(const ChunkSumJob* j, uint64_t lo, uint64_t hi, uint64_t* cw, uint64_t* nw, double* sm, int32_t* fr) {
  const KT* kp = (const KT*)j->keys;
  const double* v = j->vals;
  const uint8_t* mk = j->mask;
  uint64_t mn = (uint64_t)j->min;
  for (uint64_t i = lo; i < hi; i++) {
    if (mk && !mk[i]) continue;
    uint64_t s = (uint64_t)(int64_t)kp[i] - mn;
    if (!(cw[s] | nw[s])) fr[s] = (int32_t)i;
    double x = v[i];
    if (x != x) nw[s]++;
    else sm[s] += x, cw[s]++;
  }
}

static void gf1(void* c, int32_t) {
  ChunkSumJob* j = (ChunkSumJob*)c;
  uint64_t S = j->span;
  uint8_t* scr = (uint8_t*)ag_malloc(S * 28);
  void (*f)(const ChunkSumJob*, uint64_t, uint64_t, uint64_t*, uint64_t*, double*, int32_t*) =
      j->kw == 0 ? gf_rows<int8_t> : j->kw == 1 ? gf_rows<int16_t> : j->kw == 2 ? gf_rows<int32_t> : gf_rows<int64_t>;
  for (;;) {
    uint64_t k = __atomic_fetch_add(&j->next, 1, __ATOMIC_RELAXED);
    if (k >= j->C) break;
    uint64_t lo = k * j->csize, hi = lo + j->csize < j->n ? lo + j->csize : j->n;
    uint64_t* cw = j->cw + k * S;
    uint64_t* nw = j->nw + k * S;
    double* sm = j->sums + k * S;
    int32_t* fr = j->fr + k * S;
    if (!scr) { f(j, lo, hi, cw, nw, sm, fr); continue; }  // the chunk's zeroed section itself
    uint64_t* pc = (uint64_t*)scr;
    uint64_t* pn = pc + S;
    double* ps = (double*)(pn + S);
    int32_t* pf = (int32_t*)(ps + S);
    memset(scr, 0, S * 24);
    f(j, lo, hi, pc, pn, ps, pf);
    memcpy(cw, pc, S * 8), memcpy(nw, pn, S * 8), memcpy(sm, ps, S * 8);
    for (uint64_t s = 0; s < S; s++)
      if (pc[s] | pn[s]) fr[s] = pf[s];
  }
  free(scr);
}

K gaggF(int agg, const void* keys, int kt, int kw, const double* vals, const uint8_t* mask,
        uint64_t n, int64_t min, uint64_t span, int32_t T) {
  ChunkSumJob j = {};
  uint64_t c0 = (n + 262143) >> 18, cap = 1048576 / span, c = c0 < cap ? c0 : cap;
  if (c < 1) c = 1;
  j.keys = keys, j.vals = vals, j.mask = mask, j.kw = kw, j.n = n, j.min = min, j.span = span;
  j.csize = (n - 1 + c) / c;
  j.C = (n + j.csize - 1) / j.csize;
  uint64_t E = j.C * span;
  j.cw = (uint64_t*)ag_calloc(E, 8);
  j.nw = (uint64_t*)ag_calloc(E, 8);
  j.sums = (double*)ag_calloc(E, 8);
  j.fr = (int32_t*)ag_malloc(E * 4);
  uint64_t* tot = 0;
  double* sum = 0;
  uint64_t* bm = 0;
  K r = 0;
  if (j.cw && j.nw && j.sums && j.fr) {
    par_run((int32_t)((uint64_t)T < j.C ? (uint64_t)T : j.C), gf1, &j);
    tot = (uint64_t*)ag_calloc(span, 8);
    sum = (double*)ag_malloc(span * 8);
    bm = (uint64_t*)ag_calloc((n + 63) / 64, 8);
  }
  if (tot && sum && bm) {
    uint64_t G = 0;
    for (uint64_t s = 0; s < span; s++) {
      double a = 0.0;
      bool seen = false;
      for (uint64_t k = 0; k < j.C; k++) {
        uint64_t e = k * span + s;
        if (!(j.cw[e] | j.nw[e])) continue;
        tot[s] += j.cw[e], a += j.sums[e];
        if (!seen) seen = true, bm[(uint64_t)j.fr[e] >> 6] |= 1ull << (j.fr[e] & 63);
      }
      sum[s] = a, G += seen;
    }
    K kv = an((uint32_t)G, kt), fv = an((uint32_t)G, T_FLOAT), rv = an((uint32_t)G, T_INT);
    uint64_t q = 0;
    for (uint64_t w = 0; w < (n + 63) / 64; w++)
      for (uint64_t b = bm[w]; b; b &= b - 1) {
        uint64_t row = w * 64 + (uint64_t)__builtin_ctzll(b);
        int64_t k = kat(keys, kw, row);
        uint64_t s = (uint64_t)k - (uint64_t)min;
        kput(kv, kw, q, k);
        pI(rv)[q] = (int32_t)row;
        pF(fv)[q] = agg == AG_AVG ? (tot[s] ? sum[s] / (double)tot[s] : nanf64()) : sum[s];
        q++;
      }
    r = an(3, T_LIST);
    pK(r)[0] = kv, pK(r)[1] = fv, pK(r)[2] = rv;
  }
  free(j.cw), free(j.nw), free(j.sums), free(j.fr), free(tot), free(sum), free(bm);
  return r;
}
