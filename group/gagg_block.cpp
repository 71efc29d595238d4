// gagg_block.cpp: the block engine of serial grouped aggregation: 4,096-row blocks in two
// phases (group numbers of the selected rows into a small buffer, then one tight fold loop per
// aggregate, value kind and mask, or the running sums of exact float sums), over a direct table
// or a hash table chosen from a key sample.
#include "runtime/interrupt.h"
#include "group/gagg.h"
#include <type_traits>
#include "lists/lists.h"


struct BlockState {
  AggGroups* G;
  const void* keys;
  int agg, ff;
  int64_t mn;
  uint32_t* dt;   // direct: slot word per key value (0 none, else group + 1)
  uint64_t* hk;   // hash: key of each slot
  uint32_t* hs;   // hash: slot word
  uint64_t size;
  int32_t bits;
  int32_t* gb;    // group number of each entry of the block
  int32_t* rb;    // with a mask: the block's selected rows
};

// Phase 1: group numbers of the m entries of the block at start.
template <class KT, bool HASH, bool MASK> static int phase1(BlockState& b, uint64_t start, uint32_t m) {
  const KT* kp = (const KT*)b.keys;
  const int32_t* rb = b.rb;
  int32_t* gb = b.gb;
  if (!HASH) {
    uint32_t* dt = b.dt;
    uint64_t mn = (uint64_t)b.mn;
    uint32_t j = 0;
    if (!MASK)  // four rows at a time while all four keys have their groups
      for (; j + 4 <= m; j += 4) {
        const KT* q = kp + start + j;
        uint32_t w0 = dt[(uint64_t)(int64_t)q[0] - mn], w1 = dt[(uint64_t)(int64_t)q[1] - mn];
        uint32_t w2 = dt[(uint64_t)(int64_t)q[2] - mn], w3 = dt[(uint64_t)(int64_t)q[3] - mn];
        if (__builtin_expect(!w0 || !w1 || !w2 || !w3, 0)) break;
        gb[j] = (int32_t)w0 - 1, gb[j + 1] = (int32_t)w1 - 1, gb[j + 2] = (int32_t)w2 - 1, gb[j + 3] = (int32_t)w3 - 1;
      }
    for (; j < m; j++) {
      uint64_t row = MASK ? (uint64_t)rb[j] : start + j;
      int64_t k = kp[row];
      uint32_t w = dt[(uint64_t)k - mn];
      if (__builtin_expect(!w, 0)) {
        int64_t g = ag_new(b.G, k, row, b.agg, b.ff);
        if (g < 0) return -1;
        dt[(uint64_t)k - mn] = w = (uint32_t)g + 1;
      }
      gb[j] = (int32_t)w - 1;
    }
    return 0;
  }
  for (uint32_t j = 0; j < m; j++) {
    uint64_t row = MASK ? (uint64_t)rb[j] : start + j;
    int64_t k = kp[row], g;
    uint64_t p = ((uint64_t)k * 0x9E3779B97F4A7C15ull) >> (64 - b.bits);
    while (b.hs[p] && b.hk[p] != (uint64_t)k) p = (p + 1) & (b.size - 1);
    if (b.hs[p]) g = b.hs[p] - 1;
    else {
      if ((g = ag_new(b.G, k, row, b.agg, b.ff)) < 0) return -1;
      b.hk[p] = (uint64_t)k, b.hs[p] = (uint32_t)g + 1;
      if (2 * b.G->ng >= b.size && gsrh(&b.hk, &b.hs, &b.size, &b.bits)) return -1;
    }
    gb[j] = (int32_t)g;
  }
  return 0;
}
typedef int (*Phase1)(BlockState&, uint64_t, uint32_t);
template <class KT> static Phase1 p1pick(bool hash, bool mask) {
  return hash ? (mask ? phase1<KT, true, true> : phase1<KT, true, false>)
              : (mask ? phase1<KT, false, true> : phase1<KT, false, false>);
}

// Phase 2: fold the m entries by step S; VT is the value storage (double for floats; not read
// for a step that reads no value). Float min and max are compared as floats in facc and keyed
// after the last block.
template <AgStep S, class VT, bool MASK> static void phase2(BlockState& b, const void* vals, uint64_t start, uint32_t m) {
  AggGroups* G = b.G;
  const int32_t* gb = b.gb;
  [[maybe_unused]] const VT* v = (const VT*)vals;
  const AgState st = {G->facc, G->iacc, G->cnt, G->row};
#pragma GCC unroll 8
  for (uint32_t j = 0; j < m; j++) {
    uint32_t g = (uint32_t)gb[j];
    uint64_t row = MASK ? (uint64_t)b.rb[j] : start + j;
    VT x{};
    if constexpr (ag_step[S].reads) x = v[row];
    AgOp<S>::template row<VT, true>(st, g, (int32_t)row, x);
  }
}
typedef void (*Phase2)(BlockState&, const void*, uint64_t, uint32_t);

template <AgStep S, bool MASK> static Phase2 p2val(int vw, int ff) {
  if constexpr (!ag_step[S].reads) return phase2<S, int64_t, MASK>;
  else {
    if (ff) return phase2<S, double, MASK>;
    switch (vw) {
      case 0: return phase2<S, int8_t, MASK>;
      case 1: return phase2<S, int16_t, MASK>;
      case 2: return phase2<S, int32_t, MASK>;
      default: return phase2<S, int64_t, MASK>;
    }
  }
}
// the step's fold, null for a step this engine does not take (declined)
template <bool MASK> static Phase2 p2pick(AgStep st, int vw, int ff) {
  switch (st) {
    case ST_ADD: return p2val<ST_ADD, MASK>(vw, ff);
    case ST_COUNT: return p2val<ST_COUNT, MASK>(vw, ff);
    case ST_MIN: return p2val<ST_MIN, MASK>(vw, ff);
    case ST_MAX: return p2val<ST_MAX, MASK>(vw, ff);
    case ST_ADDN: return p2val<ST_ADDN, MASK>(vw, ff);
    case ST_FIRST: return p2val<ST_FIRST, MASK>(vw, ff);
    case ST_LAST: return p2val<ST_LAST, MASK>(vw, ff);
    case ST_VALS: case ST_MOM: case ST_WADD: return nullptr;
  }
  return nullptr;
}

int gaggS(int agg, const void* keys, int kw, const void* vals, int vw, int ff, const uint8_t* mask,
          uint64_t n, AggGroups* out) {
  // table choice: a sample first, the exact range only when the sample allows a direct table
  uint64_t s = n >> 12 ? n >> 12 : 1;
  int64_t smn = kat(keys, kw, 0), smx = smn;
  for (uint64_t i = s; i < n; i += s) {
    int64_t k = kat(keys, kw, i);
    smn = k < smn ? k : smn, smx = k > smx ? k : smx;
  }
  bool hash = true;
  int64_t mn = smn, mx = smx;
  uint64_t span = 0;
  if ((uint64_t)smx - (uint64_t)smn < GN_MOST) {
    gmm(keys, kw, 0, n, &mn, &mx);
    uint64_t d = (uint64_t)mx - (uint64_t)mn;
    if (gnarrow(d, n)) hash = false, span = d + 1;
  }
  AggGroups G;
  if (ag_alloc(&G, 1024)) return -1;
  BlockState b = {};
  b.G = &G, b.keys = keys, b.agg = agg, b.ff = ff, b.mn = mn;
  const uint64_t BLK = ag_th.block;
  b.gb = (int32_t*)ag_malloc(BLK * 4);
  b.rb = mask ? (int32_t*)ag_malloc(BLK * 4) : nullptr;
  if (hash) {
    b.size = 2048, b.bits = 11;
    b.hk = (uint64_t*)ag_malloc(2048 * 8);
    b.hs = (uint32_t*)ag_calloc(2048, 4);
  } else b.dt = (uint32_t*)ag_calloc(span, 4);
  int rc = -1;
  AgStep st = ag_tab[agg].step;
  Phase2 p2 = mask ? p2pick<true>(st, vw, ff) : p2pick<false>(st, vw, ff);
  if (p2 && b.gb && (!mask || b.rb) && (hash ? b.hk && b.hs : b.dt != nullptr)) {
    Phase1 p1 = kw == 0 ? p1pick<int8_t>(hash, mask) : kw == 1 ? p1pick<int16_t>(hash, mask)
              : kw == 2 ? p1pick<int32_t>(hash, mask) : p1pick<int64_t>(hash, mask);
    rc = 0;
    for (uint64_t start = 0; start < n && !rc; start += BLK) {
      if (stop_pending()) { rc = -1; break; }  // declined: the general path answers the stop
      uint32_t len = (uint32_t)(n - start < BLK ? n - start : BLK), m = len;
      if (mask) {  // branch-free compaction of the block's selected rows
        m = 0;
        const uint8_t* mk = mask + start;
        for (uint32_t j = 0; j < len; j++) b.rb[m] = (int32_t)(start + j), m += mk[j] != 0;
      }
      if (p1(b, start, m)) rc = -1;
      else p2(b, vals, start, m);
    }
  }
  free(b.gb), free(b.rb), free(b.dt), free(b.hk), free(b.hs);
  if (rc) { ag_free(&G); return -1; }
  if (ff && (st == ST_MIN || st == ST_MAX))
    for (uint64_t g = 0; g < G.ng; g++) G.iacc[g] = fkey(G.facc[g]);
  *out = G;
  return 0;
}
