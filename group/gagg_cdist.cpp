// gagg_cdist.cpp: the builtin `gdc`, the number of distinct values of each group (the query
// layer's #?x by a key), in one engine for any number of groups, on the pool. Keys that come in
// runs, each key's rows together (sorted, or marked sorted, parted or unique), need no table
// of keys: each run is a group, and a run's values are counted among themselves. Other keys
// are scattered into partitions of a few thousand rows, by range when their span is narrow
// (keys near each other, and a key's runs, stay together) and else by hash (rows stay ascending
// inside each), so that a partition holds every row of its keys; a worker takes a partition
// at a time and finds its groups and its distinct (key, value) pairs in two small tables that
// stay in its cache. A group's count goes to its first row, with a flag there, so the groups
// come out in order of first selected row by one pass over the flags. Every result is the same
// for any number of threads and partitions. Values are equal as ? takes them: integers,
// symbols and temporal values by their stored numbers, the null one value among the others,
// floats with every NaN one value and -0.0 equal to 0.0.
#include <string.h>
#include <type_traits>
#include "group/gagg.h"
#include "arith/cast.h"
#include "runtime/interrupt.h"
#include "runtime/par.h"
#include "group/agthresh.h"

namespace {

const uint64_t PHI = 0x9E3779B97F4A7C15ull, MX = 0xBF58476D1CE4E5B9ull, GM = 0xD6E8FEB86659FD93ull;
enum : uint32_t { PMAX = 1024 };

// a selected row: its key, its value's image and its row number; when the keys and the images
// each span less than 2^32, their offsets from the least in 32 bits
struct __attribute__((packed)) Ent64 {
  uint64_t k, v;
  uint32_t r;
};
struct Ent32 {
  uint32_t k, v, r;
};

struct Cd {
  const void* keys;
  const void* vals;
  const uint8_t* mask;
  uint64_t n;
  int32_t kw, vt;     // key width code; value type (bytes of an item, 0 for floats)
  uint8_t kattr;      // the keys' attribute
  int32_t T, B;       // slices; partition bits (P = 1 << B)
  uint32_t P;
  int32_t shift;      // keys of a span below 8 rows a key: partition (key - pmin) >> shift, so
  int64_t pmin;       // that runs of a key and near keys go to one partition; -1: by hash
  bool narrow;        // the entries are Ent32
  uint32_t* hist;     // T x P: rows of slice t in partition p, then where they go
  uint64_t off[PMAX + 1];
  void* ent;          // the selected rows, partition-major
  uint32_t* rcnt;     // n: a group's count at its first row
  uint8_t* flag;      // n: 1 at a group's first row, else 0
  K ev, rv, fv;       // the blocks of the heap that hold them (a repeat finds their pages mapped)
  int64_t kmin[64], kmax[64], vmin[64], vmax[64];  // per slice, of the selected rows
  int64_t k0, v0;     // the least key and image
  uint32_t ng[PMAX];  // groups of each partition
  uint32_t next;      // the next partition a worker takes
  uint32_t failed;
  uint64_t cap;       // rows of the largest partition
  // per worker: the pair table, the group table (entries + 1, 0 empty), each group's first
  // entry and count
  uint32_t* ptab[64];
  uint32_t* gtab[64];
  uint32_t* gfst[64];
  uint32_t* gcnt[64];
  uint32_t* glen[64];  // the length of a group's first run while it is not in the pair table
  uint64_t gbase[65]; // the groups before each slice's rows
  K ok, oc, orow;
};

// a vector of n items of type t (the shared empty one for none)
inline K vec(uint64_t n, int t) { return n ? an((uint32_t)n, t) : mR(ce[t]); }

// the image of value i of type VT: equal exactly when ? takes the values as equal
template <int VT>
inline int64_t vimg(const void* p, uint64_t i) {
  if constexpr (VT == 1) return ((const uint8_t*)p)[i];
  else if constexpr (VT == 2) return ((const int16_t*)p)[i];
  else if constexpr (VT == 4) return ((const int32_t*)p)[i];
  else if constexpr (VT == 8) return ((const int64_t*)p)[i];
  else return fkey(((const double*)p)[i]);  // VT 0: floats
}
inline uint32_t cd_part(const Cd* j, uint64_t k) {
  return j->shift >= 0 ? (uint32_t)((k - (uint64_t)j->pmin) >> j->shift) : j->B ? (uint32_t)((k * PHI) >> (64 - j->B)) : 0;
}

// slice t: its rows counted by partition, the least and largest key and image; its share of
// the flags of first rows cleared
template <int KW, int VT>
void cd_hist(void* c, int32_t t) {
  Cd* j = (Cd*)c;
  uint32_t* h = j->hist + (uint64_t)t * j->P;
  uint64_t lo = par_slice(j->n, t, j->T), hi = par_slice(j->n, t + 1, j->T);
  if (j->flag) memset(j->flag + lo, 0, hi - lo);
  const uint8_t* m = j->mask;
  int64_t k0 = INT64_MAX, k1 = INT64_MIN, v0 = INT64_MAX, v1 = INT64_MIN;
  for (uint64_t b = lo; b < hi; b += STOP_ROWS) {
    if (stop_pending()) { __atomic_store_n(&j->failed, 1, __ATOMIC_RELAXED); return; }
    uint64_t e = b + STOP_ROWS < hi ? b + STOP_ROWS : hi;
    for (uint64_t i = b; i < e; i++) {
      if (m && !m[i]) continue;
      int64_t k = kat(j->keys, KW, i), v = vimg<VT>(j->vals, i);
      h[cd_part(j, (uint64_t)k)]++;
      k0 = k < k0 ? k : k0, k1 = k > k1 ? k : k1, v0 = v < v0 ? v : v0, v1 = v > v1 ? v : v1;
    }
  }
  j->kmin[t] = k0, j->kmax[t] = k1, j->vmin[t] = v0, j->vmax[t] = v1;
}

template <int KW, int VT, class E>
void cd_scatter(void* c, int32_t t) {
  Cd* j = (Cd*)c;
  uint32_t* h = j->hist + (uint64_t)t * j->P;
  uint64_t lo = par_slice(j->n, t, j->T), hi = par_slice(j->n, t + 1, j->T);
  const uint8_t* m = j->mask;
  E* D = (E*)j->ent;
  const uint64_t k0 = (uint64_t)j->k0, v0 = (uint64_t)j->v0;
  for (uint64_t b = lo; b < hi; b += STOP_ROWS) {
    if (stop_pending()) { __atomic_store_n(&j->failed, 1, __ATOMIC_RELAXED); return; }
    uint64_t e = b + STOP_ROWS < hi ? b + STOP_ROWS : hi;
    for (uint64_t i = b; i < e; i++) {
      if (m && !m[i]) continue;
      uint64_t k = (uint64_t)kat(j->keys, KW, i);
      E& x = D[h[cd_part(j, k)]++];
      if constexpr (sizeof(E) == 12) x.k = (uint32_t)(k - k0), x.v = (uint32_t)((uint64_t)vimg<VT>(j->vals, i) - v0);
      else x.k = k, x.v = (uint64_t)vimg<VT>(j->vals, i);
      x.r = (uint32_t)i;
    }
  }
}

// partition p on worker w: its distinct pairs counted by group, groups numbered in order of
// first entry. The entries come in runs of one key: a key's first run, when short, counts its
// distinct values among themselves and leaves them out of the pair table until the key comes
// again (a key seen in one run, as in a table sorted or grouped by it, never enters the table).
// With several partitions each group's count goes to its first row.
enum : uint32_t { RUN_FEW = 16 };
template <class E>
void cd_one(Cd* j, int32_t w, uint32_t p) {
  const E* D = (const E*)j->ent + j->off[p];
  uint64_t m = j->off[p + 1] - j->off[p];
  int lg = 4;
  while ((1ull << lg) < 2 * m) lg++;
  uint64_t sz = 1ull << lg, msk = sz - 1;
  uint32_t *pt = j->ptab[w], *gt = j->gtab[w], *gf = j->gfst[w], *gc = j->gcnt[w], *gl = j->glen[w];
  memset(pt, 0, sz * 4), memset(gt, 0, sz * 4);
  uint32_t ng = 0;
  // entry i into the pair table: true when its pair is new
  auto put = [&](uint64_t i) {
    uint64_t k = D[i].k, v = D[i].v, h = ((k * PHI) ^ v) * MX;
    h ^= h >> 29;
    for (uint64_t s = h >> (64 - lg);; s = (s + 1) & msk) {
      uint32_t q = pt[s];
      if (!q) { pt[s] = (uint32_t)i + 1; return true; }
      if (D[q - 1].k == k && D[q - 1].v == v) return false;
    }
  };
  for (uint64_t i = 0, b; i < m; i = b) {
    uint64_t k = D[i].k;
    for (b = i + 1; b < m && D[b].k == k;) b++;
    uint32_t g;
    for (uint64_t s = (k * GM) >> (64 - lg);; s = (s + 1) & msk) {
      uint32_t q = gt[s];
      if (!q) { gt[s] = ng + 1, gf[ng] = (uint32_t)i, gc[ng] = 0, gl[ng] = 0, g = ng++; break; }
      if (D[gf[q - 1]].k == k) { g = q - 1; break; }
    }
    if (!gc[g] && b - i <= RUN_FEW) {  // a new key's short run: its values among themselves
      uint32_t c = 0;
      for (uint64_t x = i; x < b; x++) {
        uint64_t y = i;
        while (y < x && D[y].v != D[x].v) y++;
        c += y == x;
      }
      gc[g] = c, gl[g] = (uint32_t)(b - i);
      continue;
    }
    if (gl[g]) {  // the key again: its first run into the table
      for (uint64_t x = gf[g]; x < gf[g] + gl[g]; x++) put(x);
      gl[g] = 0;
    }
    for (uint64_t x = i; x < b; x++) gc[g] += put(x);
  }
  j->ng[p] = ng;
  if (j->P > 1)
    for (uint32_t g = 0; g < ng; g++) {
      uint32_t r = D[gf[g]].r;
      j->rcnt[r] = gc[g], j->flag[r] = 1;
    }
}

template <class E>
void cd_parts(void* c, int32_t w) {
  Cd* j = (Cd*)c;
  for (;;) {
    uint32_t p = __atomic_fetch_add(&j->next, 1, __ATOMIC_RELAXED);
    if (p >= j->P || __atomic_load_n(&j->failed, __ATOMIC_RELAXED) || stop_pending()) return;
    cd_one<E>(j, w, p);
  }
}

// the groups whose first rows are in slice t counted, then written in row order, without a
// branch on the flags (a row's items are written at the next place, which only a flag keeps)
void cd_count(void* c, int32_t t) {
  Cd* j = (Cd*)c;
  uint64_t lo = par_slice(j->n, t, j->T), hi = par_slice(j->n, t + 1, j->T), s = 0, i = lo;
  const uint8_t* f = j->flag;
  for (; i + 8 <= hi; i += 8) {
    uint64_t w;
    memcpy(&w, f + i, 8);
    s += (w * 0x0101010101010101ull) >> 56;
  }
  for (; i < hi; i++) s += f[i];
  j->gbase[t + 1] = s;
}
template <int KW>
void cd_emit(void* c, int32_t t) {
  Cd* j = (Cd*)c;
  uint64_t lo = par_slice(j->n, t, j->T), hi = par_slice(j->n, t + 1, j->T), q = j->gbase[t], e = j->gbase[t + 1];
  const uint8_t* f = j->flag;
  const uint32_t* rc = j->rcnt;
  int64_t* cnt = pJ(j->oc);
  int32_t* row = pI(j->orow);
  for (uint64_t i = lo; i < hi && q < e; i++) {
    kput(j->ok, KW, q, kat(j->keys, KW, i));
    cnt[q] = rc[i], row[q] = (int32_t)i;
    q += f[i];
  }
}

template <int KW>
ParJob hist_of(int vt) {
  switch (vt) {
    case 1: return cd_hist<KW, 1>;
    case 2: return cd_hist<KW, 2>;
    case 4: return cd_hist<KW, 4>;
    case 8: return cd_hist<KW, 8>;
    default: return cd_hist<KW, 0>;
  }
}
template <int KW, class E>
ParJob scatter_of(int vt) {
  switch (vt) {
    case 1: return cd_scatter<KW, 1, E>;
    case 2: return cd_scatter<KW, 2, E>;
    case 4: return cd_scatter<KW, 4, E>;
    case 8: return cd_scatter<KW, 8, E>;
    default: return cd_scatter<KW, 0, E>;
  }
}
template <class E>
ParJob scatter_by(int kw, int vt) {
  return kw == 0 ? scatter_of<0, E>(vt) : kw == 1 ? scatter_of<1, E>(vt) : kw == 2 ? scatter_of<2, E>(vt) : scatter_of<3, E>(vt);
}

// ---- keys in runs: sorted (or marked sorted, parted or unique), each key's rows together, so
// each run of a key is a group and no partition is needed. The slices start at runs; a run
// counts its selected values among themselves when short, else in a table of its own.
struct Cr {
  const void* keys;
  const void* vals;
  const uint8_t* mask;
  uint64_t n;
  int32_t kw, vt, T;
  uint64_t lo[65];    // the slices' first rows, each a run's first
  uint64_t gbase[65]; // the groups before each slice
  uint8_t desc[64];   // a descent found in slice t
  uint32_t failed;
  K ok, oc, orow;
};

template <int KW>
void cr_desc(void* c, int32_t t) {
  Cr* j = (Cr*)c;
  uint64_t lo = par_slice(j->n, t, j->T), hi = par_slice(j->n, t + 1, j->T);
  const auto* k = (const std::conditional_t<KW == 0, int8_t, std::conditional_t<KW == 1, int16_t, std::conditional_t<KW == 2, int32_t, int64_t>>>*)j->keys;
  uint8_t d = 0;
  for (uint64_t i = lo ? lo : 1; i < hi && !d; i++) d = k[i] < k[i - 1];
  j->desc[t] = d;
}
template <int KW>
void cr_count(void* c, int32_t t) {
  Cr* j = (Cr*)c;
  uint64_t lo = j->lo[t], hi = j->lo[t + 1], g = 0;
  const uint8_t* m = j->mask;
  if (lo == hi) { j->gbase[t + 1] = 0; return; }
  if (!m) {
    g = 1;
    for (uint64_t i = lo + 1; i < hi; i++) g += kat(j->keys, KW, i) != kat(j->keys, KW, i - 1);
  } else {  // a run counts when a row of it is selected (any), as it ends
    uint64_t any = m[lo] != 0;
    for (uint64_t i = lo + 1; i < hi; i++) {
      uint64_t st = kat(j->keys, KW, i) != kat(j->keys, KW, i - 1);
      g += st & any;
      any = (any & (st ^ 1)) | (m[i] != 0);
    }
    g += any;
  }
  j->gbase[t + 1] = g;
}
template <int KW, int VT>
void cr_emit(void* c, int32_t t) {
  Cr* j = (Cr*)c;
  uint64_t lo = j->lo[t], hi = j->lo[t + 1], q = j->gbase[t];
  const uint8_t* m = j->mask;
  int64_t* cnt = pJ(j->oc);
  int32_t* row = pI(j->orow);
  uint64_t* tab = nullptr;  // a long run's values, with one flag byte a slot
  uint8_t* use = nullptr;
  uint64_t tsz = 0;
  uint64_t v[RUN_FEW];
  for (uint64_t a = lo, b; a < hi; a = b) {
    int64_t k = kat(j->keys, KW, a);
    for (b = a + 1; b < hi && kat(j->keys, KW, b) == k;) b++;
    uint64_t r0 = a;
    if (m) while (r0 < b && !m[r0]) r0++;
    if (r0 == b) continue;
    uint64_t c = 0;
    if (b - r0 <= RUN_FEW) {
      for (uint64_t i = r0; i < b; i++) {
        if (m && !m[i]) continue;
        uint64_t x = (uint64_t)vimg<VT>(j->vals, i), y = 0;
        while (y < c && v[y] != x) y++;
        if (y == c) v[c++] = x;
      }
    } else {
      int lg = 4;
      while ((1ull << lg) < 2 * (b - r0)) lg++;
      if ((1ull << lg) > tsz) {
        free(tab), free(use);
        tsz = 1ull << lg;
        tab = (uint64_t*)malloc(tsz * 8), use = (uint8_t*)malloc(tsz);
        if (!tab || !use) { free(tab), free(use); __atomic_store_n(&j->failed, 1, __ATOMIC_RELAXED); return; }
      }
      memset(use, 0, 1ull << lg);
      uint64_t msk = (1ull << lg) - 1;
      for (uint64_t i = r0; i < b; i++) {
        if (m && !m[i]) continue;
        uint64_t x = (uint64_t)vimg<VT>(j->vals, i), h = x * MX;
        h ^= h >> 29;
        for (uint64_t s = (h * PHI) >> (64 - lg);; s = (s + 1) & msk) {
          if (!use[s]) { use[s] = 1, tab[s] = x, c++; break; }
          if (tab[s] == x) break;
        }
      }
    }
    kput(j->ok, KW, q, k);
    cnt[q] = (int64_t)c, row[q++] = (int32_t)r0;
    if ((q & 65535) == 0 && stop_pending()) { __atomic_store_n(&j->failed, 1, __ATOMIC_RELAXED); break; }
  }
  free(tab), free(use);
}
template <int KW>
ParJob cr_emit_of(int vt) {
  switch (vt) {
    case 1: return cr_emit<KW, 1>;
    case 2: return cr_emit<KW, 2>;
    case 4: return cr_emit<KW, 4>;
    case 8: return cr_emit<KW, 8>;
    default: return cr_emit<KW, 0>;
  }
}

// whether the keys come in runs of one key each; then their groups into *r (0 when memory ran
// out or a stop was requested)
bool cr_run(const Cd* d, int kt, K* r) {
  Cr* j = (Cr*)ag_calloc(1, sizeof(Cr));
  if (!j) return false;
  j->keys = d->keys, j->vals = d->vals, j->mask = d->mask, j->n = d->n, j->kw = d->kw, j->vt = d->vt;
  j->T = j->n >= ag_th.drows ? ag_threads(j->n) : 1;
  int kw = j->kw;
  uint8_t a = d->kattr;
  bool runs = a == A_SORTED || a == A_PARTED || a == A_UNIQUE;
  if (!runs) {
    par_run(j->T, kw == 0 ? cr_desc<0> : kw == 1 ? cr_desc<1> : kw == 2 ? cr_desc<2> : cr_desc<3>, j);
    runs = true;
    for (int t = 0; t < j->T; t++) runs = runs && !j->desc[t];
  }
  if (!runs) { free(j); return false; }
  for (int t = 0; t <= j->T; t++) {
    uint64_t x = par_slice(j->n, t, j->T);
    if (t && x < j->lo[t - 1]) x = j->lo[t - 1];
    while (t && t < j->T && x > 0 && x < j->n && kat(j->keys, kw, x) == kat(j->keys, kw, x - 1)) x++;
    j->lo[t] = x;
  }
  *r = 0;
  par_run(j->T, kw == 0 ? cr_count<0> : kw == 1 ? cr_count<1> : kw == 2 ? cr_count<2> : cr_count<3>, j);
  for (int t = 0; t < j->T; t++) j->gbase[t + 1] += j->gbase[t];
  uint64_t G = j->gbase[j->T];
  j->ok = vec(G, kt), j->oc = vec(G, T_LONG), j->orow = vec(G, T_INT);
  K l = j->ok && j->oc && j->orow ? an(3, T_LIST) : 0;
  if (l) {
    par_run(j->T, kw == 0 ? cr_emit_of<0>(j->vt) : kw == 1 ? cr_emit_of<1>(j->vt) : kw == 2 ? cr_emit_of<2>(j->vt) : cr_emit_of<3>(j->vt), j);
    pK(l)[0] = j->ok, pK(l)[1] = j->oc, pK(l)[2] = j->orow;
    if (j->failed || stop_pending()) m0(l), l = 0;
  } else {
    if (j->ok) m0(j->ok);
    if (j->oc) m0(j->oc);
    if (j->orow) m0(j->orow);
  }
  *r = l;
  free(j);
  return true;
}

void cd_free(Cd* j) {
  free(j->hist);
  if (j->ev) m0(j->ev);
  if (j->rv) m0(j->rv);
  if (j->fv) m0(j->fv);
  for (int w = 0; w < 64; w++) free(j->ptab[w]), free(j->gtab[w]), free(j->gfst[w]), free(j->gcnt[w]), free(j->glen[w]);
}

// (keys; counts; first rows) of the n rows, or 0 when memory ran out or a stop was requested
K cd_run(Cd* j, int kt) {
  K rr;
  if (cr_run(j, kt, &rr)) return rr;
  uint64_t n = j->n;
  bool pool = n >= ag_th.drows;
  j->T = pool ? ag_threads(n) : 1;
  uint64_t pr = ag_th.dpart ? ag_th.dpart : 1;
  j->B = 0;
  while (pool && (1ull << j->B) < PMAX && (n >> j->B) > pr) j->B++;
  j->P = 1u << j->B;
  j->shift = -1;
  if (j->P > 1) {
    int64_t mn, mx;
    gmmP(j->keys, j->kw, n, j->T, &mn, &mx);
    uint64_t d = (uint64_t)mx - (uint64_t)mn;
    if (mx >= mn && d / 8 < n) {
      j->shift = 0, j->pmin = mn;
      while ((d >> j->shift) >= j->P) j->shift++;
    }
  }
  j->hist = (uint32_t*)ag_calloc((uint64_t)j->T * j->P, 4);
  if (j->P > 1) {
    j->rv = anl(n / 2 + 1, T_LONG), j->fv = anl(n / 8 + 1, T_LONG);
    j->rcnt = j->rv ? (uint32_t*)pJ(j->rv) : nullptr, j->flag = j->fv ? (uint8_t*)pJ(j->fv) : nullptr;
  }
  if (!j->hist || (j->P > 1 && (!j->rcnt || !j->flag))) return 0;
  ParJob hj = j->kw == 0 ? hist_of<0>(j->vt) : j->kw == 1 ? hist_of<1>(j->vt) : j->kw == 2 ? hist_of<2>(j->vt) : hist_of<3>(j->vt);
  par_run(j->T, hj, j);
  if (j->failed) return 0;
  int64_t k1 = INT64_MIN, v1 = INT64_MIN;
  j->k0 = j->v0 = INT64_MAX;
  for (int t = 0; t < j->T; t++) {
    j->k0 = j->kmin[t] < j->k0 ? j->kmin[t] : j->k0, k1 = j->kmax[t] > k1 ? j->kmax[t] : k1;
    j->v0 = j->vmin[t] < j->v0 ? j->vmin[t] : j->v0, v1 = j->vmax[t] > v1 ? j->vmax[t] : v1;
  }
  j->narrow = k1 < j->k0 || ((uint64_t)k1 - (uint64_t)j->k0 <= 0xFFFFFFFFull && (uint64_t)v1 - (uint64_t)j->v0 <= 0xFFFFFFFFull);
  uint64_t s = 0;
  j->cap = 0;
  for (uint32_t p = 0; p < j->P; p++) {
    j->off[p] = s;
    for (int t = 0; t < j->T; t++) {
      uint32_t c = j->hist[(uint64_t)t * j->P + p];
      j->hist[(uint64_t)t * j->P + p] = (uint32_t)s, s += c;
    }
    if (s - j->off[p] > j->cap) j->cap = s - j->off[p];
  }
  j->off[j->P] = s;
  int32_t W = j->T < (int32_t)j->P ? j->T : (int32_t)j->P;
  uint64_t sz = 16;
  while (sz < 2 * j->cap) sz *= 2;
  uint64_t eb = j->narrow ? sizeof(Ent32) : sizeof(Ent64);
  j->ev = anl((s * eb + 15) / 8, T_LONG);
  j->ent = j->ev ? (void*)pJ(j->ev) : nullptr;
  bool ok = j->ent;
  for (int32_t w = 0; ok && w < W; w++) {
    j->ptab[w] = (uint32_t*)ag_malloc(sz * 4), j->gtab[w] = (uint32_t*)ag_malloc(sz * 4);
    j->gfst[w] = (uint32_t*)ag_malloc(j->cap * 4 + 4), j->gcnt[w] = (uint32_t*)ag_malloc(j->cap * 4 + 4);
    j->glen[w] = (uint32_t*)ag_malloc(j->cap * 4 + 4);
    ok = j->ptab[w] && j->gtab[w] && j->gfst[w] && j->gcnt[w] && j->glen[w];
  }
  if (!ok) return 0;
  par_run(j->T, j->narrow ? scatter_by<Ent32>(j->kw, j->vt) : scatter_by<Ent64>(j->kw, j->vt), j);
  if (j->failed) return 0;
  par_run(W, j->narrow ? cd_parts<Ent32> : cd_parts<Ent64>, j);
  if (j->failed || stop_pending()) return 0;
  uint64_t G = 0;
  for (uint32_t p = 0; p < j->P; p++) G += j->ng[p];
  j->ok = vec(G, kt), j->oc = vec(G, T_LONG), j->orow = vec(G, T_INT);
  if (!j->ok || !j->oc || !j->orow) {
    if (j->ok) m0(j->ok);
    if (j->oc) m0(j->oc);
    if (j->orow) m0(j->orow);
    return 0;
  }
  if (j->P == 1) {
    for (uint64_t g = 0; g < G; g++) {
      uint32_t r = j->narrow ? ((Ent32*)j->ent)[j->gfst[0][g]].r : ((Ent64*)j->ent)[j->gfst[0][g]].r;
      kput(j->ok, j->kw, g, kat(j->keys, j->kw, r));
      pJ(j->oc)[g] = j->gcnt[0][g], pI(j->orow)[g] = (int32_t)r;
    }
  } else {
    par_run(j->T, cd_count, j);
    j->gbase[0] = 0;
    for (int t = 0; t < j->T; t++) j->gbase[t + 1] += j->gbase[t];
    par_run(j->T, j->kw == 0 ? cd_emit<0> : j->kw == 1 ? cd_emit<1> : j->kw == 2 ? cd_emit<2> : cd_emit<3>, j);
  }
  K r = an(3, T_LIST);
  if (!r) { m0(j->ok), m0(j->oc), m0(j->orow); return 0; }
  pK(r)[0] = j->ok, pK(r)[1] = j->oc, pK(r)[2] = j->orow;
  return r;
}

K cd_decline(K x, K cm) {
  if (cm) m0(cm);
  m0(x);
  return mR(ce[T_LIST]);
}

}  // namespace

// `gdc (keys; values) or (keys; values; mask)`: (the keys of the selected rows in order of
// first selected row; the count of each one's distinct values, a long vector; the first rows,
// an int vector). Keys of the engines' key types (bytes, shorts, ints, longs, symbols), values
// of any fixed width (booleans, numbers, chars, symbols, temporal values) and the mask a byte or
// boolean vector, each of as many items; anything else, and a shortage of memory, answers the
// empty list (the library then takes the general way); an argument that is not such a list
// gives 'type.
K gdcC(K x) {
  if (isimm(x) || tp(x) != T_LIST || (nn(x) != 2 && nn(x) != 3)) return et(x);
  if (!(x = ag_vecs(x))) return 0;
  K keys = pK(x)[0], vals = pK(x)[1], mk = nn(x) == 3 ? pK(x)[2] : 0;
  char vl = isimm(vals) ? 0 : ag_tletter(tp(vals));
  if (isimm(keys) || !vl || !ag_key(EN_GDC, tp(keys)) || !strchr(en_tab[EN_GDC].vals, vl) ||
      nn(vals) != nn(keys) || nn(keys) >= gagg_rowmax ||
      (mk && (isimm(mk) || (tp(mk) != T_BYTE && tp(mk) != T_BOOL) || nn(mk) != nn(keys))))
    return cd_decline(x, 0);
  K cm = mk && tp(mk) == T_BOOL ? ct(T_BYTE, mR(mk)) : 0;
  K cv = tp(vals) == T_BOOL ? ct(T_BYTE, mR(vals)) : 0;
  if ((mk && tp(mk) == T_BOOL && !cm) || (tp(vals) == T_BOOL && !cv)) {
    if (cm) m0(cm);
    if (cv) m0(cv);
    m0(x);
    return 0;
  }
  K v = cv ? cv : vals;
  Cd* j = (Cd*)ag_calloc(1, sizeof(Cd));
  K r = 0;
  if (j) {
    j->keys = pG(keys), j->vals = pG(v), j->mask = mk ? pG(cm ? cm : mk) : nullptr, j->n = nn(keys);
    j->kw = wcode(tp(keys)), j->kattr = attr(keys);
    j->vt = tp(v) == T_FLOAT ? 0 : 1 << (Tw[tp(v)] - 3);
    r = cd_run(j, tp(keys));
    cd_free(j);
    free(j);
  }
  if (cv) m0(cv);
  if (!r) return cd_decline(x, cm);
  if (cm) m0(cm);
  m0(x);
  return r;
}
