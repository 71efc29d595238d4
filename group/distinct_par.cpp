// distinct_par.cpp: the parallel integer path of distinct: per-slice minimum and maximum, then
// first positions in per-slice lookup rows (small spans), per-slice bitmaps (spans near the
// count), or per-slice hash tables merged by first position; gives up (0) so that the serial path answers when memory or cardinality
// rules it out.
#include "runtime/interrupt.h"
#include "group/group.h"
#include "group/hpart.h"
#include "runtime/par.h"
#include <stdlib.h>

static const uint64_t PHI = 0x9E3779B97F4A7C15ull;
enum : uint32_t { HSLOTS = 131072, HMAX = 65536, NONE = 0xFFFFFFFFu };

struct DistinctJob {
  const void* source;
  uint32_t n;
  int32_t width;  // 1: 16-bit, 2: 32-bit, 3: 64-bit items
  int32_t slices;
  int64_t min;
  int64_t smin[64], smax[64];
  int64_t range;
  int32_t* table;   // T rows of first positions as unsigned numbers, NONE when unseen
  uint64_t* skeys[64];
  uint32_t* sfirst[64];
  uint32_t scount[64];
  uint32_t sneg1[64];
  uint32_t failed;
  uint64_t* bits;   // the bitmap path: T bitmaps of words words each
  uint64_t words;
  void* scratch;    // n items: each slice's first occurrences in its own rows' places
  uint64_t at[64];  // each slice's first item in the result
  uint8_t* out;
};

static inline int64_t ld(const DistinctJob* j, uint64_t i) {
  return j->width == 3 ? ((const int64_t*)j->source)[i]
       : j->width == 2 ? ((const int32_t*)j->source)[i] : ((const int16_t*)j->source)[i];
}
static inline void bounds(uint64_t n, int t, int T, uint64_t* lo, uint64_t* hi) {
  uint64_t q = n / T;
  *lo = t * q;
  *hi = t == T - 1 ? n : (t + 1) * q;
}

template <class I>
static void mm(DistinctJob* j, int t) {
  uint64_t lo, hi;
  bounds(j->n, t, j->slices, &lo, &hi);
  const I* s = (const I*)j->source;
  int64_t a = INT64_MAX, b = INT64_MIN;
  for (uint64_t i = lo; i < hi; i++) { int64_t v = s[i]; a = v < a ? v : a; b = v > b ? v : b; }
  j->smin[t] = a; j->smax[t] = b;
}
static void pdq_mm(void* c, int32_t t) {
  DistinctJob* j = (DistinctJob*)c;
  j->width == 3 ? mm<int64_t>(j, t) : j->width == 2 ? mm<int32_t>(j, t) : mm<int16_t>(j, t);
}

template <class I>
static void lut(DistinctJob* j, int t) {
  uint64_t lo, hi, range = (uint64_t)j->range;
  bounds(j->n, t, j->slices, &lo, &hi);
  uint32_t* row = (uint32_t*)j->table + (uint64_t)t * range;
  memset(row, 0xff, range * 4);
  const I* s = (const I*)j->source;
  uint64_t found = 0, mn = (uint64_t)j->min;
  for (uint64_t i = lo; i < hi; i++) {
    uint64_t o = (uint64_t)(int64_t)s[i] - mn;
    if (row[o] == NONE) { row[o] = (uint32_t)i; if (++found == range) break; }
  }
}
static void pdq_lut(void* c, int32_t t) {
  DistinctJob* j = (DistinctJob*)c;
  j->width == 3 ? lut<int64_t>(j, t) : j->width == 2 ? lut<int32_t>(j, t) : lut<int16_t>(j, t);
}

// row 0 entry e becomes the smallest first position over all rows (-1 as unsigned loses)
static void pdq_lmin(void* c, int32_t t) {
  DistinctJob* j = (DistinctJob*)c;
  uint64_t lo, hi, range = (uint64_t)j->range;
  bounds(range, t, j->slices, &lo, &hi);
  for (int r = 1; r < j->slices; r++) {
    const uint32_t* q = (const uint32_t*)j->table + r * range;
    uint32_t* p = (uint32_t*)j->table;
    for (uint64_t e = lo; e < hi; e++) p[e] = q[e] < p[e] ? q[e] : p[e];
  }
}

template <class I>
static void hsh(DistinctJob* j, int t) {
  uint64_t lo, hi;
  bounds(j->n, t, j->slices, &lo, &hi);
  j->sneg1[t] = 0xFFFFFFFFu;
  uint64_t* k = (uint64_t*)gcalloc(HSLOTS, 8);
  uint32_t* f = (uint32_t*)gmalloc(HSLOTS * 4);
  j->skeys[t] = k; j->sfirst[t] = f;
  if (!k || !f) { __atomic_store_n(&j->failed, 1, __ATOMIC_RELAXED); return; }
  const I* s = (const I*)j->source;
  uint32_t cnt = 0;
  for (uint64_t i = lo; i < hi; i++) {
    int64_t v = s[i];
    if (v == -1) { if (j->sneg1[t] == 0xFFFFFFFFu) j->sneg1[t] = (uint32_t)i; continue; }
    uint64_t key = (uint64_t)v + 1, q = (key * PHI) >> 47;
    while (k[q] && k[q] != key) q = (q + 1) & (HSLOTS - 1);
    if (k[q]) continue;
    k[q] = key; f[q] = (uint32_t)i; cnt++;
    if (cnt > HMAX || (!(cnt & 1023) && (__atomic_load_n(&j->failed, __ATOMIC_RELAXED) || stop_pending()))) {
      __atomic_store_n(&j->failed, 1, __ATOMIC_RELAXED);
      break;
    }
  }
  j->scount[t] = cnt;
}
static void pdq_hash(void* c, int32_t t) {
  DistinctJob* j = (DistinctJob*)c;
  j->width == 3 ? hsh<int64_t>(j, t) : j->width == 2 ? hsh<int32_t>(j, t) : hsh<int16_t>(j, t);
}

// Spans past the lookup rows but near the count: each slice marks its values in a bitmap of
// the span and keeps its own first occurrences in its part of a scratch vector (at most its
// rows); each slice's bitmap then becomes the union of the slices' before it, and a slice keeps
// those of its firsts that no earlier slice holds. The slices' survivors, slice after slice,
// are the distinct values in order of their first positions.
template <class I> static void bm_mark(DistinctJob* j, int t) {
  uint64_t lo, hi, mn = (uint64_t)j->min;
  bounds(j->n, t, j->slices, &lo, &hi);
  uint64_t* b = j->bits + (uint64_t)t * j->words;
  memset(b, 0, j->words * 8);
  const I* s = (const I*)j->source;
  I* d = (I*)j->scratch + lo;
  uint64_t m = 0;
  for (uint64_t i = lo; i < hi; i++) {
    if (!((i - lo) & 65535) && stop_pending()) { __atomic_store_n(&j->failed, 1, __ATOMIC_RELAXED); return; }
    uint64_t o = (uint64_t)(int64_t)s[i] - mn, w = o >> 6, bit = 1ull << (o & 63), old = b[w];
    b[w] = old | bit, d[m] = s[i], m += !(old & bit);  // written always, kept when new
  }
  j->scount[t] = (uint32_t)m;
}
static void pdq_bm_mark(void* c, int32_t t) {
  DistinctJob* j = (DistinctJob*)c;
  j->width == 3 ? bm_mark<int64_t>(j, t) : j->width == 2 ? bm_mark<int32_t>(j, t) : bm_mark<int16_t>(j, t);
}
// over a range of words: slice t's bitmap becomes the union of slices 0 .. t-1's
static void pdq_bm_prefix(void* c, int32_t t) {
  DistinctJob* j = (DistinctJob*)c;
  uint64_t lo, hi;
  bounds(j->words, t, j->slices, &lo, &hi);
  for (uint64_t w = lo; w < hi; w++) {
    uint64_t acc = 0;
    for (int r = 0; r < j->slices; r++) {
      uint64_t* p = j->bits + (uint64_t)r * j->words + w;
      uint64_t x = *p;
      *p = acc, acc |= x;
    }
  }
}
template <class I> static void bm_keep(DistinctJob* j, int t) {
  uint64_t lo, hi, mn = (uint64_t)j->min;
  bounds(j->n, t, j->slices, &lo, &hi);
  const uint64_t* b = j->bits + (uint64_t)t * j->words;
  I* d = (I*)j->scratch + lo;
  uint32_t m = 0;
  for (uint32_t q = 0; q < j->scount[t]; q++) {
    uint64_t o = (uint64_t)(int64_t)d[q] - mn;
    d[m] = d[q], m += !(b[o >> 6] >> (o & 63) & 1);
  }
  j->scount[t] = m;
}
static void pdq_bm_keep(void* c, int32_t t) {
  DistinctJob* j = (DistinctJob*)c;
  j->width == 3 ? bm_keep<int64_t>(j, t) : j->width == 2 ? bm_keep<int32_t>(j, t) : bm_keep<int16_t>(j, t);
}
static void pdq_bm_out(void* c, int32_t t) {
  DistinctJob* j = (DistinctJob*)c;
  uint64_t lo, hi, w = 2 << (j->width - 1);
  bounds(j->n, t, j->slices, &lo, &hi);
  memcpy(j->out + j->at[t] * w, (const uint8_t*)j->scratch + lo * w, j->scount[t] * w);
}
static K bitmaps(DistinctJob* j, K x) {
  uint64_t w = 2 << (j->width - 1);
  j->bits = (uint64_t*)gmalloc(j->words * j->slices * 8);
  j->scratch = j->bits ? gmalloc((uint64_t)j->n * w) : nullptr;
  K r = 0;
  if (j->scratch) {
    par_run(j->slices, pdq_bm_mark, j);
    if (!j->failed) {
      par_run(j->slices, pdq_bm_prefix, j);
      par_run(j->slices, pdq_bm_keep, j);
      uint64_t m = 0;
      for (int t = 0; t < j->slices; t++) j->at[t] = m, m += j->scount[t];
      if ((r = an((uint32_t)m, tp(x)))) j->out = pG(r), par_run(j->slices, pdq_bm_out, j);
      else err_clear();
    }
  }
  free(j->bits), free(j->scratch);
  return r;
}

struct Rec { uint32_t first; int64_t v; };
static int pdq_cmp(const void* a, const void* b) {
  uint32_t x = ((const Rec*)a)->first, y = ((const Rec*)b)->first;
  return x < y ? -1 : x > y;
}

static void store(K r, int width, uint64_t i, int64_t v) {
  if (width == 3) pJ(r)[i] = v;
  else if (width == 2) pI(r)[i] = (int32_t)v;
  else pH(r)[i] = (int16_t)v;
}

static K lookup(DistinctJob* j, K x) {
  uint64_t range = (uint64_t)j->range;
  j->table = (int32_t*)gmalloc(range * j->slices * 4);
  if (!j->table) return 0;
  par_run(j->slices, pdq_lut, j);
  par_run(j->slices, pdq_lmin, j);
  uint64_t words = ((uint64_t)j->n + 63) / 64;
  uint64_t* bm = (uint64_t*)gcalloc(words, 8);
  if (!bm) return 0;
  uint64_t m = 0;
  const uint32_t* row = (const uint32_t*)j->table;
  for (uint64_t e = 0; e < range; e++)
    if (row[e] != NONE) { bm[row[e] >> 6] |= 1ull << (row[e] & 63); m++; }
  K r = an((uint32_t)m, tp(x));
  if (!r) { err_clear(); free(bm); return 0; }
  uint64_t o = 0;
  for (uint64_t w = 0; w < words; w++)
    for (uint64_t b = bm[w]; b; b &= b - 1) store(r, j->width, o++, ld(j, w * 64 + __builtin_ctzll(b)));
  free(bm);
  return r;
}

static K merge(DistinctJob* j, K x) {
  uint64_t total = 1;
  for (int t = 0; t < j->slices; t++) total += j->scount[t];
  uint64_t size = 16;
  while (size < 2 * total) size *= 2;
  int bits = __builtin_ctzll(size);
  uint64_t* mk = (uint64_t*)gcalloc(size, 8);
  uint32_t* mf = (uint32_t*)gmalloc(size * 4);
  Rec* rec = (Rec*)gmalloc(total * sizeof(Rec));
  K r = 0;
  if (mk && mf && rec) {
    uint32_t neg = 0xFFFFFFFFu;
    for (int t = 0; t < j->slices; t++) {
      const uint64_t* k = j->skeys[t];
      const uint32_t* f = j->sfirst[t];
      neg = j->sneg1[t] < neg ? j->sneg1[t] : neg;
      for (uint32_t q = 0; q < HSLOTS; q++) {
        if (!k[q]) continue;
        uint64_t p = (k[q] * PHI) >> (64 - bits);
        while (mk[p] && mk[p] != k[q]) p = (p + 1) & (size - 1);
        if (!mk[p]) mk[p] = k[q], mf[p] = f[q];
        else if (f[q] < mf[p]) mf[p] = f[q];
      }
    }
    uint64_t m = 0;
    for (uint64_t p = 0; p < size; p++) if (mk[p]) rec[m].first = mf[p], rec[m++].v = (int64_t)(mk[p] - 1);
    if (neg != 0xFFFFFFFFu) rec[m].first = neg, rec[m++].v = -1;
    qsort(rec, m, sizeof(Rec), pdq_cmp);
    r = an((uint32_t)m, tp(x));
    if (r) for (uint64_t i = 0; i < m; i++) store(r, j->width, i, rec[i].v);
    else err_clear();
  }
  free(mk); free(mf); free(rec);
  return r;
}

// a strided sample of 32,768 items shows so many distinct values (about 100,000 or more in
// all) that slices of more than 131,072 items would pass their 65,536 keys
static bool many(DistinctJob* j) {
  const uint64_t S = 32768;
  if ((uint64_t)j->n / j->slices < 131072) return false;
  KeySet ks;
  if (!keyset_init(&ks)) return false;
  uint64_t step = j->n / S, d = 0;
  for (uint64_t i = 0; i < S; i++) {
    int64_t v = ld(j, i * step);
    if (v == -1) continue;  // the set's own empty mark
    int a = keyset_add(&ks, v);
    if (a < 0) break;
    d += a;
  }
  keyset_free(&ks);
  return d >= 28000;
}

K unqP(K x) {
  DistinctJob* j = (DistinctJob*)gcalloc(1, sizeof(DistinctJob));
  if (!j) return 0;
  int w = Tw[tp(x)];
  j->source = pG(x); j->n = nn(x); j->width = w - 3;
  int32_t T = grp_threads();
  j->slices = T < 2 ? 2 : T > 64 ? 64 : T;
  par_run(j->slices, pdq_mm, j);
  int64_t mn = j->smin[0], mx = j->smax[0];
  for (int t = 1; t < j->slices; t++) { mn = j->smin[t] < mn ? j->smin[t] : mn; mx = j->smax[t] > mx ? j->smax[t] : mx; }
  uint64_t span = (uint64_t)mx - (uint64_t)mn;
  j->min = mn;
  K r = 0;
  if (span <= 1048575 && (span + 1) * j->slices <= 16777216) {
    j->range = (int64_t)span + 1;
    r = lookup(j, x);
  } else if (span < (1ull << 26) && span <= 8ull * j->n && ((span >> 6) + 1) * j->slices <= (8ull << 20)) {
    j->words = (span >> 6) + 1;
    r = bitmaps(j, x);
  } else if (!grp_hpart_off && many(j)) {
    // slices would outgrow their tables: the partitioned path answers (the caller's next step)
  } else {
    par_run(j->slices, pdq_hash, j);
    if (!j->failed && !stop_pending()) r = merge(j, x);
    for (int t = 0; t < j->slices; t++) { free(j->skeys[t]); free(j->sfirst[t]); }
  }
  free(j->table);
  free(j);
  return r;
}
