// penc.cpp: the parallel encoder of 32- and 64-bit vectors (distinct values in order of first
// occurrence and a code per item), its slice and renumbering workers, the table doubling
// shared with the aggregation engine, and the builtin senc.
#include "runtime/interrupt.h"
#include "group/group.h"
#include "runtime/par.h"
#include "runtime/sym.h"
#include "arith/simd.h"
#include <stdlib.h>

int64_t grp_failat = -1;
static inline bool gfail() {
  if (__atomic_load_n(&grp_failat, __ATOMIC_RELAXED) < 0) return false;
  return __atomic_sub_fetch(&grp_failat, 1, __ATOMIC_RELAXED) == 0;
}
void* gmalloc(size_t n) { return gfail() ? 0 : malloc(n); }
void* gcalloc(size_t n, size_t m) { return gfail() ? 0 : calloc(n, m); }
void* grealloc(void* p, size_t n) { return gfail() ? 0 : realloc(p, n); }
void* gbig(size_t n) {
  if (gfail()) return 0;
  K x = anl(n / 8 + 1, T_LONG);
  if (!x) { err_clear(); return 0; }
  return pJ(x);
}
void* gbigz(size_t n) {
  void* p = gbig(n);
  if (p) memset(p, 0, n);
  return p;
}
void gbfree(void* p) { if (p) m0((K)(uintptr_t)p); }

static const uint64_t PHI = 0x9E3779B97F4A7C15ull;

struct EncodeJob {
  K source;
  int32_t width;  // 3: 64-bit items, 2: 32-bit items
  uint64_t n;
  int32_t slices;
  int32_t* codes;
  uint64_t* svals[64];
  uint32_t scount[64];
  uint32_t* sremap[64];
  int32_t failed;
};

int gsrh(uint64_t** keys, uint32_t** slots, uint64_t* size, int32_t* bits) {
  uint64_t m = *size * 2;
  uint64_t* nk = (uint64_t*)gmalloc(m * 8);
  uint32_t* ns = (uint32_t*)gcalloc(m, 4);
  if (!nk || !ns) { free(nk); free(ns); return 1; }
  uint64_t* ok = *keys; uint32_t* os = *slots;
  int b = *bits + 1;
  for (uint64_t i = 0; i < *size; i++) {
    if (!os[i]) continue;
    uint64_t s = (ok[i] * PHI) >> (64 - b);
    while (ns[s]) s = (s + 1) & (m - 1);
    nk[s] = ok[i]; ns[s] = os[i];
  }
  free(ok); free(os);
  *keys = nk; *slots = ns; *size = m; *bits = b;
  return 0;
}

static inline uint64_t item(const EncodeJob* j, uint64_t i) {
  return j->width == 3 ? (uint64_t)pJ(j->source)[i] : (uint64_t)(int64_t)pI(j->source)[i];
}

// slice worker: a private table per slice, local codes in order of first occurrence
static void pe1(void* ctx, int32_t t) {
  EncodeJob* j = (EncodeJob*)ctx;
  uint64_t lo = par_slice(j->n, t, j->slices), hi = par_slice(j->n, t + 1, j->slices);
  uint64_t size = 1024; int32_t bits = 10;
  uint64_t* keys = (uint64_t*)gmalloc(size * 8);
  uint32_t* slots = (uint32_t*)gcalloc(size, 4);
  uint64_t cap = 256;
  uint64_t* vals = (uint64_t*)gmalloc(cap * 8);
  uint32_t cnt = 0;
  if (!keys || !slots || !vals) { __atomic_store_n(&j->failed, 1, __ATOMIC_RELAXED); goto done; }
  for (uint64_t b0 = lo; b0 < hi; b0 += STOP_ROWS) {
    if (stop_pending()) { __atomic_store_n(&j->failed, 1, __ATOMIC_RELAXED); goto done; }  // the caller answers the stop
    uint64_t b1 = hi - b0 < STOP_ROWS ? hi : b0 + STOP_ROWS;
    for (uint64_t i = b0; i < b1; i++) {
      uint64_t v = item(j, i);
      uint64_t s = (v * PHI) >> (64 - bits);
      uint32_t code;
      while (slots[s] && keys[s] != v) s = (s + 1) & (size - 1);
      if (slots[s]) code = slots[s] - 1;
      else {
        if (cnt == cap) {
          uint64_t* nv = (uint64_t*)grealloc(vals, cap * 2 * 8);
          if (!nv) { __atomic_store_n(&j->failed, 1, __ATOMIC_RELAXED); goto done; }
          vals = nv; cap *= 2;
        }
        vals[cnt] = v; keys[s] = v; slots[s] = cnt + 1; code = cnt++;
        if (2 * (uint64_t)cnt >= size && gsrh(&keys, &slots, &size, &bits)) { __atomic_store_n(&j->failed, 1, __ATOMIC_RELAXED); goto done; }
      }
      if (j->codes) j->codes[i] = (int32_t)code;
    }
  }
done:
  free(keys); free(slots);
  j->svals[t] = vals; j->scount[t] = vals ? cnt : 0;
}

// renumbering worker: local codes to global ones
static void pe3(void* ctx, int32_t t) {
  EncodeJob* j = (EncodeJob*)ctx;
  const uint32_t* r = j->sremap[t];
  if (!r) return;
  uint64_t lo = par_slice(j->n, t, j->slices), hi = par_slice(j->n, t + 1, j->slices);
  for (uint64_t i = lo; i < hi; i++) j->codes[i] = (int32_t)r[j->codes[i]];
}

// Many distinct values in a sample of about 4,096 items (more than 3,000): one table merged from
// the slices' would hold most of the items, so the partitioned encoder takes them.
bool grp_many(K x) {
  uint64_t n = nn(x), st = n >> 12 ? n >> 12 : 1, d = 0;
  uint64_t* h = (uint64_t*)calloc(8192, 8);
  if (!h) return false;
  for (uint64_t i = 0; i < n && d <= 3000; i += st) {
    uint64_t v = (tp(x) == T_LONG ? (uint64_t)pJ(x)[i] : (uint64_t)(uint32_t)pI(x)[i]) + 1, s = (v * PHI) >> 51;
    while (h[s] && h[s] != v) s = (s + 1) & 8191;
    if (!h[s]) h[s] = v, d++;
  }
  free(h);
  return d > 3000;
}

int penc(K x, int32_t T, K* distinct, K* codes) {
  if (T < 1) T = 1;
  if (T > 64) T = 64;
  if (T >= 2 && nn(x) >= (1u << 20) && grp_many(x)) return penc_part(x, T, distinct, codes);
  EncodeJob* j = (EncodeJob*)calloc(1, sizeof(EncodeJob));
  if (!j) return 1;
  j->source = x; j->width = tp(x) == T_LONG ? 3 : 2; j->n = nn(x); j->slices = T;
  K cv = 0;
  if (codes) {
    cv = anl(nn(x), T_INT);
    if (!cv) { free(j); return 1; }
    j->codes = pI(cv);
  }
  par_run(T, pe1, j);
  uint64_t H = 0;
  for (int t = 0; t < T; t++) H += j->scount[t];
  uint64_t P = 8;
  while (P <= H) P *= 2;
  uint64_t size = 2 * P; int bits = __builtin_ctzll(size);
  uint64_t* mk = (uint64_t*)gmalloc(size * 8);
  uint32_t* ms = (uint32_t*)gcalloc(size, 4);
  uint64_t* mv = (uint64_t*)gmalloc((H + 1) * 8);
  uint64_t m = 0;
  int ok = mk && ms && mv && !j->failed && !stop_pending();
  for (int t = 0; ok && t < T; t++) {
    uint32_t c = j->scount[t];
    uint32_t* r = (uint32_t*)gmalloc(((uint64_t)c + 1) * 4);
    if (!r) { ok = 0; break; }
    j->sremap[t] = r;
    const uint64_t* sv = j->svals[t];
    for (uint32_t w = 0; w < c; w++) {
      uint64_t v = sv[w], s = (v * PHI) >> (64 - bits);
      while (ms[s] && mk[s] != v) s = (s + 1) & (size - 1);
      if (ms[s]) r[w] = ms[s] - 1;
      else { mv[m] = v; mk[s] = v; ms[s] = (uint32_t)(m + 1); r[w] = (uint32_t)m; m++; }
    }
  }
  if (ok && codes && T != 1) par_run(T, pe3, j);
  K d = 0;
  if (ok) {
    d = an((uint32_t)m, tp(x));
    if (!d) { ok = 0; err_clear(); }
    else if (j->width == 3) memcpy(pJ(d), mv, m * 8);
    else for (uint64_t i = 0; i < m; i++) pI(d)[i] = (int32_t)(uint32_t)mv[i];
  }
  free(mk); free(ms); free(mv);
  for (int t = 0; t < T; t++) { free(j->svals[t]); free(j->sremap[t]); }
  free(j);
  if (!ok) { if (cv) m0(cv); return 1; }
  *distinct = d;
  if (codes) *codes = cv;
  return 0;
}

// senc needs two or more threads: KORVI_THREADS when its digits give more than 0, else the
// processor count (an unknown count counts as more than one)
static int senc_threads() {
  const char* e = getenv("KORVI_THREADS");
  int64_t v = 0;
  for (; e && *e >= '0' && *e <= '9'; e++) v = v < 1000000 ? v * 10 + (*e - '0') : v;
  if (v > 0) return v >= 2;
  return par_cpu_count() != 1;
}

K sencT(K x) {
  K d, c;
  if (isimm(x) || tp(x) != T_SYM || nn(x) < 65536 || !senc_threads() ||
      penc(x, grp_threads(), &d, &c)) {
    m0(x);
    return mR(ce[T_LIST]);
  }
  m0(x);
  K r = an(2, T_LIST);
  if (!r) { m0(d); m0(c); return 0; }
  pK(r)[0] = d; pK(r)[1] = c;
  return r;
}

// ---- symbols as dense slots ---------------------------------------------------------------------
// A pooled name's id is minus its offset in the pool, and two pooled names lie at least five
// bytes apart (a pooled name has more than four bytes, or four with a high last one, and its
// NUL), so (top - id) / 5, top the largest pooled id, tells them apart within a range about as
// wide as the pool bytes the names hold. The packed short names (ids of 0 and above, the empty
// symbol among them) are few in a column of many names: they take the slots past those, in
// order of first occurrence, found in one small table per slice and then merged. The scan that
// finds them leaves each packed item's place in its slice's table among the codes, so the pass
// that codes the items maps it to its slot without looking it up again.
enum : uint32_t { SS_PACKED = 4096, SS_SLOTS = 2 * SS_PACKED };
struct SlotJob {
  const int32_t* ids;
  uint64_t n;
  int32_t T;
  int32_t* codes;
  int32_t top[64], bot[64];       // per slice: the largest and smallest pooled id (0: none)
  uint64_t* set[64];              // per slice, SS_SLOTS entries: packed id + 1 (0 empty) and, above, its place in order
  uint32_t* order[64];            // and in order of first occurrence
  uint32_t cnt[64];
  uint32_t* slot[64];             // per slice: the slot of each of its packed ids, in that order
  uint32_t* gset;                 // merged: packed id + 1 and its slot
  uint32_t* gslot;
  int32_t gtop;
  uint32_t base;                  // the first packed slot
  int32_t failed;
};
static inline uint32_t ss_hash(uint32_t v) { return (uint32_t)(((uint64_t)v * PHI) >> 51); }  // 13 bits

// Packed ids are few: each block of 64 ids is ranged four lanes at a time, and only a block that
// holds one (its largest id is not negative) is looked over again for them, each packed item's
// place in order[] stored as its code.
static void ss_scan(void* c, int32_t t) {
  SlotJob* j = (SlotJob*)c;
  uint64_t* e2 = j->set[t];
  uint32_t* o = j->order[t];
  int32_t* cd = j->codes;
  uint32_t m = 0;
  const v4i32 lo4 = splat_i32(INT32_MIN), z4 = splat_i32(0);
  v4i32 top = lo4, bot = z4;
  for (uint64_t i = par_slice(j->n, t, j->T), hi = par_slice(j->n, t + 1, j->T); i < hi; i += 64) {
    uint64_t e = hi - i < 64 ? hi : i + 64;
    v4i32 any = lo4;
    uint64_t q = i;
    for (; q + 4 <= e; q += 4) {
      v4i32 v = ld_i32(j->ids + q);
      any = vmax(any, v), bot = vmin(bot, v), top = vmax(top, vsel<v4i32>(v < z4, v, lo4));
    }
    for (; q < e; q++) {
      int32_t v = j->ids[q];
      any[0] = v > any[0] ? v : any[0], bot[0] = v < bot[0] ? v : bot[0];
      if (v < 0) top[0] = v > top[0] ? v : top[0];
    }
    if (hmax(any) < 0) continue;
    for (q = i; q < e; q++) {
      int32_t v = j->ids[q];
      if (v < 0) continue;
      uint32_t s = ss_hash((uint32_t)v);
      uint64_t w;
      while ((w = e2[s]) && (uint32_t)w != (uint32_t)v + 1) s = (s + 1) & (SS_SLOTS - 1);
      if (!w) {
        if (m == SS_PACKED) { __atomic_store_n(&j->failed, 1, __ATOMIC_RELAXED); goto done; }
        e2[s] = w = (uint64_t)m << 32 | ((uint32_t)v + 1), o[m++] = (uint32_t)v;
      }
      cd[q] = (int32_t)(w >> 32);
    }
  }
done:
  int32_t b = hmin(bot);
  j->top[t] = b < 0 ? hmax(top) : 0, j->bot[t] = b, j->cnt[t] = m;
}
// each block of 64 coded as pooled ids four lanes at a time; a block holding packed ids one by
// one, each packed item's place in its slice's table mapped to its slot
static void ss_code(void* c, int32_t t) {
  SlotJob* j = (SlotJob*)c;
  const uint32_t gt = (uint32_t)j->gtop;
  const v4u32 gt4 = (v4u32)splat_i32(j->gtop);
  const uint32_t* sl = j->slot[t];
  for (uint64_t i = par_slice(j->n, t, j->T), hi = par_slice(j->n, t + 1, j->T); i < hi; i += 64) {
    uint64_t e = hi - i < 64 ? hi : i + 64;
    v4i32 any4 = splat_i32(INT32_MIN);
    uint64_t q = i;
    for (; q + 4 <= e; q += 4) any4 = vmax(any4, ld_i32(j->ids + q));
    int32_t any = hmax(any4);
    for (; q < e; q++) any = j->ids[q] > any ? j->ids[q] : any;
    if (any < 0) {
      for (q = i; q + 4 <= e; q += 4) vst(j->codes + q, (gt4 - (v4u32)ld_i32(j->ids + q)) / 5);
      for (; q < e; q++) j->codes[q] = (int32_t)((gt - (uint32_t)j->ids[q]) / 5);
      continue;
    }
    for (q = i; q < e; q++) {
      int32_t v = j->ids[q];
      j->codes[q] = v < 0 ? (int32_t)((gt - (uint32_t)v) / 5) : (int32_t)sl[j->codes[q]];
    }
  }
}

int sym_slots(K x, int32_t T, K* codes, uint64_t* span) {
  uint64_t n = nn(x);
  T = T < 1 ? 1 : T > 64 ? 64 : T;
  if ((uint64_t)T > n / 4096 + 1) T = (int32_t)(n / 4096 + 1);
  SlotJob* j = (SlotJob*)calloc(1, sizeof(SlotJob));
  if (!j) return 1;
  j->ids = pI(x), j->n = n, j->T = T;
  bool ok = true;
  for (int32_t t = 0; t < T && ok; t++) {
    j->set[t] = (uint64_t*)gcalloc(SS_SLOTS, 8), j->order[t] = (uint32_t*)gmalloc(SS_PACKED * 4);
    j->slot[t] = (uint32_t*)gmalloc(SS_PACKED * 4);
    ok = j->set[t] && j->order[t] && j->slot[t];
  }
  j->gset = ok ? (uint32_t*)gcalloc(SS_SLOTS, 4) : 0;
  j->gslot = ok ? (uint32_t*)gmalloc(SS_SLOTS * 4) : 0;
  ok = ok && j->gset && j->gslot;
  K cv = ok ? anl(n, T_INT) : 0;
  if (ok && !cv) err_clear(), ok = false;
  if (ok) j->codes = pI(cv), par_run(T, ss_scan, j);
  ok = ok && !j->failed && !stop_pending();
  if (ok) {
    int32_t top = 0, bot = 0;
    for (int32_t t = 0; t < T; t++)
      if (j->bot[t] < 0) top = !top || j->top[t] > top ? j->top[t] : top, bot = j->bot[t] < bot ? j->bot[t] : bot;
    j->gtop = top;
    j->base = bot < 0 ? ((uint32_t)top - (uint32_t)bot) / 5 + 1 : 0;
    uint32_t m = 0;
    for (int32_t t = 0; t < T && ok; t++)
      for (uint32_t q = 0; q < j->cnt[t]; q++) {
        uint32_t v = j->order[t][q], s = ss_hash(v);
        while (j->gset[s] && j->gset[s] != v + 1) s = (s + 1) & (SS_SLOTS - 1);
        if (!j->gset[s]) {
          if (m == SS_PACKED) { ok = false; break; }
          j->gset[s] = v + 1, j->gslot[s] = j->base + m++;
        }
        j->slot[t][q] = j->gslot[s];
      }
    *span = (uint64_t)j->base + m;
  }
  if (ok) par_run(T, ss_code, j);
  for (int32_t t = 0; t < T; t++) free(j->set[t]), free(j->order[t]), free(j->slot[t]);
  free(j->gset), free(j->gslot), free(j);
  if (!ok) { if (cv) m0(cv); return 1; }
  *codes = cv;
  return 0;
}

// Slots renumbered densely, in slot order, in place: each slice marks its slots in a bitmap of
// its own, the bitmaps are merged, and each code becomes the count of marked slots below it.
// Direct tables over the codes then hold as many slots as there are symbols, not the pool's
// span of them. 1 (codes untouched) when memory runs out or fewer than least symbols are found.
int sym_dense(K codes, int32_t T, uint64_t least, uint64_t* span) {
  uint64_t n = nn(codes), S = *span, W = (S + 63) / 64;
  T = T < 1 ? 1 : T > 64 ? 64 : T;
  if ((uint64_t)T > n / 65536 + 1) T = (int32_t)(n / 65536 + 1);
  uint64_t* bm = (uint64_t*)gcalloc((size_t)T * W + 1, 8);
  uint32_t* base = bm ? (uint32_t*)gmalloc(W * 4 + 4) : 0;
  if (!base) { free(bm); return 1; }
  int32_t* c = pI(codes);
  pfor(n, T, [&](uint64_t lo, uint64_t hi, int32_t t) {
    uint64_t* b = bm + (uint64_t)t * W;
    for (uint64_t i = lo; i < hi; i++) b[(uint32_t)c[i] >> 6] |= 1ull << (c[i] & 63);
  });
  int32_t U = W >= 16384 ? T : 1;
  uint64_t part[65] = {0};
  pfor(W, U, [&](uint64_t lo, uint64_t hi, int32_t t) {
    uint64_t m = 0;
    for (uint64_t w = lo; w < hi; w++) {
      uint64_t v = bm[w];
      for (int32_t u = 1; u < T; u++) v |= bm[(uint64_t)u * W + w];
      bm[w] = v, m += (uint64_t)__builtin_popcountll(v);
    }
    part[t + 1] = m;
  });
  for (int32_t t = 0; t < U; t++) part[t + 1] += part[t];
  if (part[U] < least) { free(bm), free(base); return 1; }
  pfor(W, U, [&](uint64_t lo, uint64_t hi, int32_t t) {
    uint64_t m = part[t];
    for (uint64_t w = lo; w < hi; w++) base[w] = (uint32_t)m, m += (uint64_t)__builtin_popcountll(bm[w]);
  });
  pfor(n, T, [&](uint64_t lo, uint64_t hi, int32_t) {
    for (uint64_t i = lo; i < hi; i++) {
      uint32_t v = (uint32_t)c[i];
      c[i] = (int32_t)(base[v >> 6] + (uint32_t)__builtin_popcountll(bm[v >> 6] & ((1ull << (v & 63)) - 1)));
    }
  });
  *span = part[U];
  free(bm), free(base);
  return 0;
}

// About how many pooled names lie between the smallest and the largest pooled id of a sample of
// about 4,096 items: the pool bytes between them over the sample's mean name length and NUL.
uint64_t sym_range_names(K x) {
  uint64_t n = nn(x), st = n >> 12 ? n >> 12 : 1, bytes = 0, c = 0;
  const int32_t* s = pI(x);
  int32_t mn = 0, mx = INT32_MIN;
  for (uint64_t i = 0; i < n; i += st) {
    int32_t v = s[i];
    if (v >= 0) continue;
    mn = v < mn ? v : mn, mx = v > mx ? v : mx;
    bytes += sulen(v) + 1, c++;
  }
  return c ? (uint64_t)((int64_t)mx - mn) * c / bytes : 0;
}

// ---- distinct symbols by their slots --------------------------------------------------------------
// Each item's slot marked with the item and its id (any of the items with that slot: they have
// one id) in a table of the span, then the marked slots numbered in slot order: pooled names come
// out in pool order, so whoever reads their texts next reads the pool from front to back.
int sym_dist(K x, int32_t T, uint64_t lim, K* codes, K* dist, int32_t** at, uint64_t* span, int32_t** row) {
  uint64_t n = nn(x), S = 0;
  K c = 0;
  T = T < 1 ? 1 : T > 64 ? 64 : T;
  if (sym_slots(x, T, &c, &S)) return 1;
  // item << 32 | id, ~0 unmarked: from the engine's heap, whose pages a repeat finds mapped
  uint64_t* w = S <= lim ? (uint64_t*)gbig(S * 8 + 8) : 0;
  int32_t* a = w ? (int32_t*)gmalloc(S * 4 + 4) : 0;
  if (!a) { gbfree(w), m0(c); return 1; }
  int32_t U = S >= 65536 ? T : 1, V = n >= 65536 ? T : 1;
  const int32_t *id = pI(x), *cv = pI(c);
  pfor(S, U, [&](uint64_t lo, uint64_t hi, int32_t) { memset(w + lo, 0xff, (hi - lo) * 8); });
  pfor(n, V, [&](uint64_t lo, uint64_t hi, int32_t) {
    // read before written: a few names over many rows leave their lines shared, not bounced
    for (uint64_t i = lo; i < hi; i++)
      if (__atomic_load_n(&w[cv[i]], __ATOMIC_RELAXED) == ~0ull) __atomic_store_n(&w[cv[i]], i << 32 | (uint32_t)id[i], __ATOMIC_RELAXED);
  });
  uint64_t cnt[65] = {0};
  pfor(S, U, [&](uint64_t lo, uint64_t hi, int32_t t) {
    uint64_t m = 0;
    for (uint64_t s = lo; s < hi; s++) m += w[s] != ~0ull;
    cnt[t + 1] = m;
  });
  for (int32_t t = 0; t < U; t++) cnt[t + 1] += cnt[t];
  K d = an((uint32_t)cnt[U], T_SYM);
  int32_t* r = row ? (int32_t*)gmalloc(cnt[U] * 4 + 4) : 0;
  if (!d || (row && !r)) {
    if (d) m0(d);
    err_clear(), free(r), free(a), gbfree(w), m0(c);
    return 1;
  }
  int32_t* dv = pI(d);
  pfor(S, U, [&](uint64_t lo, uint64_t hi, int32_t t) {
    uint64_t m = cnt[t];
    for (uint64_t s = lo; s < hi; s++) {
      uint64_t e = w[s];
      if (e == ~0ull) { a[s] = -1; continue; }
      if (r) r[m] = (int32_t)(e >> 32);
      dv[m] = (int32_t)(uint32_t)e, a[s] = (int32_t)m++;
    }
  });
  gbfree(w);
  *codes = c, *dist = d, *at = a, *span = S;
  if (row) *row = r;
  return 0;
}
