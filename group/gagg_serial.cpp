// gagg_serial.cpp: serial grouped aggregation: the argument checks of the builtin `gagg`, the
// empty shapes, the row loop over a direct or a hash table of groups, the key range over
// 128-bit lanes, and the assembly of (keys; aggregates; rows) from the group arrays.
#include "runtime/interrupt.h"
#include "group/gagg.h"
#include "arith/simd.h"
#include "arith/cast.h"
#include "language/apply.h"
#include "lists/lists.h"

uint64_t gagg_rowmax = 1ull << 31;
int64_t gagg_fault = 0;

static bool fault() {
  if (__atomic_load_n(&gagg_fault, __ATOMIC_RELAXED) <= 0) return false;
  return __atomic_sub_fetch(&gagg_fault, 1, __ATOMIC_RELAXED) == 0;
}
void* ag_malloc(size_t n) { return fault() ? nullptr : malloc(n ? n : 1); }
void* ag_calloc(size_t n, size_t w) { return fault() ? nullptr : calloc(n ? n : 1, w); }

// the group arrays are blocks of the engine's heap: one per group of millions of groups is
// written all over, and a repeat finds their pages mapped
static void* ag_big(size_t n) { return fault() ? nullptr : gbig(n); }
int ag_alloc(AggGroups* g, uint64_t cap) {
  if (cap < 1) cap = 1;
  g->key = (int64_t*)ag_big(cap * 8);
  g->row = (int32_t*)ag_big(cap * 4);
  g->facc = (double*)ag_big(cap * 8);
  g->iacc = (int64_t*)ag_big(cap * 8);
  g->cnt = (int64_t*)ag_big(cap * 8);
  g->cap = cap, g->ng = 0;
  if (g->key && g->row && g->facc && g->iacc && g->cnt) return 0;
  ag_free(g);
  return 1;
}
// array p of old items of w bytes moved to cap items (false, p kept, when memory runs out)
template <class V> static bool ag_move(V*& p, uint64_t old, uint64_t cap) {
  V* q = (V*)ag_big(cap * sizeof(V));
  if (!q) return false;
  memcpy(q, p, old * sizeof(V));
  gbfree(p);
  p = q;
  return true;
}
int ag_grow(AggGroups* g, uint64_t cap) {
  // each array that moved is stored back at once, so a failure leaves every array freeable
  uint64_t o = g->cap < cap ? g->cap : cap;
  int bad = !ag_move(g->key, o, cap);
  bad |= !ag_move(g->row, o, cap);
  bad |= !ag_move(g->facc, o, cap);
  bad |= !ag_move(g->iacc, o, cap);
  bad |= !ag_move(g->cnt, o, cap);
  if (!bad) g->cap = cap;
  return bad;
}
void ag_free(AggGroups* g) {
  gbfree(g->key), gbfree(g->row), gbfree(g->facc), gbfree(g->iacc), gbfree(g->cnt);
  g->key = 0, g->row = 0, g->facc = 0, g->iacc = 0, g->cnt = 0;
  g->cap = g->ng = 0;
}

int gagg_code(K a) {
  int t = tp(a);
  if (t == T_SA) return ag_find(su(ip(a)));
  int64_t v;
  if (t == T_IA) v = ip(a);
  else if (t == T_JA && !isimm(a)) v = bxj(a);
  else return -1;
  return v >= 0 && v <= 6 ? (int)v : -1;
}

// ---- key range --------------------------------------------------------------------------------
template <class T, class V> static void mm_lanes(const T* p, uint64_t lo, uint64_t hi, int64_t* mn, int64_t* mx) {
  const unsigned L = 16 / sizeof(T);
  T a = p[lo], b = p[lo];
  uint64_t i = lo;
  if (hi - lo >= 2 * L) {
    V vn = vld<V>(p + i), vx = vn;
    for (i += L; i + L <= hi; i += L) {
      V v = vld<V>(p + i);
      vn = vmin(vn, v), vx = vmax(vx, v);
    }
    a = hmin(vn), b = hmax(vx);
  }
  for (; i < hi; i++) a = p[i] < a ? p[i] : a, b = p[i] > b ? p[i] : b;
  *mn = a, *mx = b;
}
void gmm(const void* keys, int kw, uint64_t lo, uint64_t hi, int64_t* mn, int64_t* mx) {
  if (lo >= hi) { *mn = WJ, *mx = NJ; return; }
  switch (kw) {
    case 0: mm_lanes<int8_t, v16i8>((const int8_t*)keys, lo, hi, mn, mx); break;
    case 1: mm_lanes<int16_t, v8i16>((const int16_t*)keys, lo, hi, mn, mx); break;
    case 2: mm_lanes<int32_t, v4i32>((const int32_t*)keys, lo, hi, mn, mx); break;
    default: mm_lanes<int64_t, v2i64>((const int64_t*)keys, lo, hi, mn, mx); break;
  }
}

// ---- result -------------------------------------------------------------------------------------
K gares(int agg, K values, int kt, int kw, int ff, const AggGroups* g) {
  uint32_t m = (uint32_t)g->ng;
  K k = an(m, kt);
  for (uint32_t j = 0; j < m; j++) kput(k, kw, j, g->key[j]);
  K r = an(m, T_INT);
  if (m) memcpy(pI(r), g->row, (size_t)m * 4);
  K a = 0;
  if (agg < 0 || agg >= AG_N) { m0(k), m0(r); return mR(ce[T_LIST]); }
  switch (ag_tab[agg].step) {
    case ST_ADD:
      a = an(m, ff ? T_FLOAT : T_LONG);
      if (m) memcpy(pJ(a), ff ? (const void*)g->facc : (const void*)g->iacc, (size_t)m * 8);
      break;
    case ST_COUNT:
      a = an(m, T_LONG);
      if (m) memcpy(pJ(a), g->cnt, (size_t)m * 8);
      break;
    case ST_MIN: case ST_MAX:
      a = an(m, ff ? T_FLOAT : T_LONG);
      if (ff) for (uint32_t j = 0; j < m; j++) pF(a)[j] = fkey_inv(g->iacc[j]);
      else if (m) memcpy(pJ(a), g->iacc, (size_t)m * 8);
      break;
    case ST_ADDN:
      a = an(m, T_FLOAT);
      for (uint32_t j = 0; j < m; j++) pF(a)[j] = ag_avg(g->facc[j], (uint64_t)g->iacc[j]);
      break;
    case ST_FIRST: case ST_LAST: a = i1(values, mR(r)); break;
    case ST_VALS: case ST_MOM: case ST_WADD: m0(k), m0(r); return mR(ce[T_LIST]);  // not kept by these engines: declined
  }
  if (!a) { m0(k), m0(r); return 0; }
  K x = an(3, T_LIST);
  pK(x)[0] = k, pK(x)[1] = a, pK(x)[2] = r;
  return x;
}

// ---- row loop -------------------------------------------------------------------------------------
// The row loop: 0 with G filled, 1 when memory ran out (everything freed).
static int rowloop(int agg, const void* keys, int kw, const void* vals, int vw, int ff, const uint8_t* mask,
                   uint64_t n, AggGroups* G) {
  int64_t mn, mx;
  gmm(keys, kw, 0, n, &mn, &mx);
  uint64_t d = (uint64_t)mx - (uint64_t)mn;  // unsigned: 0N..0W does not wrap
  bool direct = gnarrow(d, n);
  uint64_t span = d + 1;
  if (ag_alloc(G, direct ? (span < n ? span : n) : 1024)) return 1;
  int32_t* tab = 0;
  uint64_t* hs = 0;  // hash slots: group number + 1, 0 empty
  uint64_t slots = 2048;
  int bits = 11;
  if (direct) {
    tab = (int32_t*)ag_malloc(span * 4);
    if (tab) memset(tab, 0xff, span * 4);
  } else hs = (uint64_t*)ag_calloc(slots, 8);
  if (!tab && !hs) { ag_free(G); return 1; }
  for (uint64_t i = 0; i < n; i++) {
    if (i % STOP_ROWS == 0 && stop_pending()) goto fail;  // declined: the general path answers the stop
    if (mask && !mask[i]) continue;
    int64_t k = kat(keys, kw, i), g;
    if (direct) {
      int32_t* s = tab + ((uint64_t)k - (uint64_t)mn);
      if (*s < 0) {
        if ((g = ag_new(G, k, i, agg, ff)) < 0) goto fail;
        *s = (int32_t)g;
      } else g = *s;
    } else {
      if (2 * G->ng >= slots) {
        uint64_t* h2 = (uint64_t*)ag_calloc(slots * 2, 8);
        if (!h2) goto fail;
        for (uint64_t s = 0; s < slots; s++) {
          if (!hs[s]) continue;
          uint64_t p = ((uint64_t)G->key[hs[s] - 1] * 0x9E3779B97F4A7C15ull) >> (63 - bits);
          while (h2[p]) p = (p + 1) & (2 * slots - 1);
          h2[p] = hs[s];
        }
        free(hs), hs = h2, slots *= 2, bits++;
      }
      uint64_t p = ((uint64_t)k * 0x9E3779B97F4A7C15ull) >> (64 - bits);
      while (hs[p] && G->key[hs[p] - 1] != k) p = (p + 1) & (slots - 1);
      if (!hs[p]) {
        if ((g = ag_new(G, k, i, agg, ff)) < 0) goto fail;
        hs[p] = (uint64_t)g + 1;
      } else g = (int64_t)hs[p] - 1;
    }
    ag_fold(G, (uint64_t)g, i, agg, vals, vw, ff);
  }
  free(tab), free(hs);
  return 0;
fail:  // a failed doubling frees everything and declines: the library takes its general path
  free(tab), free(hs), ag_free(G);
  return 1;
}

static bool is_range(K v) { return !isimm(v) && tp(v) == T_RANGE; }
// whether v is a range or, depth list levels down, holds one
static bool has_range(K v, int depth) {
  if (is_range(v)) return true;
  if (!depth || isimm(v) || tp(v) != T_LIST) return false;
  for (uint32_t i = 0; i < nn(v); i++)
    if (has_range(pK(v)[i], depth - 1)) return true;
  return false;
}
// v with those ranges materialised (a new reference)
static K unrange(K v, int depth) {
  if (is_range(v)) return gZ(mR(v));
  if (!has_range(v, depth)) return mR(v);
  K y = an(nn(v), T_LIST);
  if (!y) return 0;
  for (uint32_t i = 0; i < nn(v); i++) pK(y)[i] = ai(0);
  for (uint32_t i = 0; i < nn(v); i++)
    if (!(pK(y)[i] = unrange(pK(v)[i], depth - 1))) { pK(y)[i] = ai(0); m0(y); return 0; }
  return y;
}
K ag_vecs(K x) {
  if (!has_range(x, 2)) return x;
  K y = unrange(x, 2);
  m0(x);
  return y;
}

static K decline(K x, K cm) {
  if (cm) m0(cm);
  m0(x);
  return mR(ce[T_LIST]);
}

K gaggC(K x) {
  if (isimm(x) || tp(x) != T_LIST || (nn(x) != 3 && nn(x) != 4)) return et(x);
  K* a = pK(x);
  int agg = gagg_code(a[0]);
  K keys = a[1], vals = a[2];
  if (gagg_laid(agg, vals)) return gagg_lay(x, agg);
  if (agg < 0 || isimm(keys)) return decline(x, 0);
  int kt = tp(keys);
  if (!ag_key(EN_GAGG, kt)) return decline(x, 0);
  uint64_t n = nn(keys);
  int vw = 0, ff = 0;
  // the aggregates and value types the serial engines take: the table's, never a default
  if (!ag_takes(agg, EN_GAGG, isimm(vals) ? 0 : tp(vals)) || (ag_wants(agg) && (isimm(vals) || _N(vals) != n)))
    return decline(x, 0);
  if (ag_reads(agg)) vw = wcode(tp(vals)), ff = tp(vals) == T_FLOAT;
  K cm = 0;  // converted mask
  const uint8_t* mask = 0;
  if (nn(x) == 4) {
    K m = a[3];
    if (isimm(m) || tp(m) >= T_TABLE) return decline(x, 0);
    if (tp(m) == T_BOOL) {
      cm = ct(T_BYTE, mR(m));
      if (!cm) { m0(x); return 0; }
      m = cm;
    }
    if (tp(m) != T_BYTE || nn(m) != n) return decline(x, cm);
    mask = pG(m);
  }
  if (n >= gagg_rowmax) return decline(x, cm);
  if (n == 0) {  // "first" and "last": the values at no rows, of the values' own type
    K a1 = ag_tab[agg].res == '=' ? i1(vals, an(0, T_INT)) : an(0, ag_tab[agg].res == 'f' || (ff && ag_tab[agg].res == 'n') ? T_FLOAT : T_LONG);
    if (!a1) { if (cm) m0(cm); m0(x); return 0; }
    K r = an(3, T_LIST);
    pK(r)[0] = an(0, kt);
    pK(r)[1] = a1;
    pK(r)[2] = an(0, T_INT);
    if (cm) m0(cm);
    m0(x);
    return r;
  }
  const void* vp = ag_reads(agg) ? (const void*)pG(vals) : nullptr;
  int kw = wcode(kt);
  AggGroups G;
  if (!(n >= ag_th.block && gaggS(agg, pG(keys), kw, vp, vw, ff, mask, n, &G) == 0) &&
      rowloop(agg, pG(keys), kw, vp, vw, ff, mask, n, &G))
    return decline(x, cm);
  K r = gares(agg, vals, kt, kw, ff, &G);
  ag_free(&G);
  if (cm) m0(cm);
  m0(x);
  return r;
}
