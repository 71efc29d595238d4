// grade_radix.cpp: the radix engine. Unsigned keys of up to 8 byte digits sort stably, with
// positions travelling along (grades) or keys alone (sorts): serially below 32,768 keys, else on
// the worker pool as one split on the top 8 varying bits followed by bucket sorts that threads
// claim atomically, or as least-significant-digit passes over per-thread chunks. Digits in
// which all keys agree are never passed over, and keys (or a bucket's run of them) already in
// order are left as they stand (their stable order is the one they have), or reversed when
// they stand in strictly descending order.
#include "runtime/interrupt.h"
#include "lists/grade.h"
#include "runtime/par.h"
#include <stdlib.h>

// The jobs are templates over the key width (kordx8_* for 64-bit keys, kordx4_* for 32-bit
// ones) and the position width; with no position arrays they are the keys-only jobs of the
// sort (kordxk8_kh for kordx_mh, _ks for _ms, _kw for _mw, _pa for _all, _ph for _hist and
// _ps for _scat).

// ---- the job record ---------------------------------------------------------------------------
template <class KT, class PT> struct RadixJob {
  KT* k;          // keys before the current pass
  KT* ok;         // where the current pass writes keys
  PT* p;          // positions before the current pass (null: keys only)
  PT* op;         // where the current pass writes positions
  uint64_t n;
  uint32_t T;
  uint32_t digit;  // pass digit
  uint32_t shift;  // the bits below the pass's digit: 8 x digit, in the split those below its top 8 varying bits
  uint32_t lower;  // split: number of lower varying digits; passes: 1 on the last pass
  uint32_t low[8]; // split: the lower varying digits, ascending; passes: [0] the digit count
  uint64_t* pc;    // T x 256 pass counters
  uint64_t* ac;    // T x 8 x 256 all-digit counters
  uint64_t* sc;    // T x 256 split counters
  uint64_t starts[257];
  uint32_t claim;  // next bucket to sort
  bool both;       // keys travel with the positions to the end (sorted pairs)
  bool stoppable;  // buckets left unsorted once a stop is requested (the result is dropped)
  KT mask;         // the bits of the sorted digits: runs in order by them need no sort
};

static inline uint64_t clo(uint64_t n, uint32_t T, uint32_t a) { return n * a / T; }
template <class KT> static inline uint32_t dig(KT k, uint32_t d) { return (uint32_t)(k >> (8 * d)) & 255; }
template <class KT> static inline uint32_t digs(KT k, uint32_t sh) { return (uint32_t)(k >> sh) & 255; }
template <class KT> static inline KT lowmask(int dc) { return dc >= (int)sizeof(KT) ? (KT)~(KT)0 : (KT)(((KT)1 << (8 * dc)) - 1); }

// ---- split jobs -------------------------------------------------------------------------------
// zero job a's 256 counters of h and count the digit over its chunk
template <class KT, class PT> static void hcount(RadixJob<KT, PT>* c, uint64_t* h, int32_t a) {
  h += 256 * (uint64_t)a;
  memset(h, 0, 256 * 8);
  uint64_t s = clo(c->n, c->T, a), e = clo(c->n, c->T, a + 1);
  const KT* k = c->k;
  uint32_t d = c->shift;
  for (uint64_t i = s; i < e; i++) h[digs(k[i], d)]++;
}

template <class KT, class PT> static void kordx_mh(void* c_, int32_t a) {
  RadixJob<KT, PT>* c = (RadixJob<KT, PT>*)c_;
  hcount(c, c->sc, a);
}

// scatter job a's chunk by the digit through its counters of h; posonly: positions alone
template <class KT, class PT> static void hscatter(RadixJob<KT, PT>* c, uint64_t* h, int32_t a, bool posonly) {
  h += 256 * (uint64_t)a;
  uint64_t s = clo(c->n, c->T, a), e = clo(c->n, c->T, a + 1);
  const KT* k = c->k;
  KT* ok = c->ok;
  uint32_t d = c->shift;
  if (c->p) {
    const PT* p = c->p;
    PT* op = c->op;
    if (posonly) for (uint64_t i = s; i < e; i++) op[h[digs(k[i], d)]++] = p[i];
    else for (uint64_t i = s; i < e; i++) { uint64_t j = h[digs(k[i], d)]++; ok[j] = k[i], op[j] = p[i]; }
  } else {
    for (uint64_t i = s; i < e; i++) ok[h[digs(k[i], d)]++] = k[i];
  }
}

template <class KT, class PT> static void kordx_ms(void* c_, int32_t a) {
  RadixJob<KT, PT>* c = (RadixJob<KT, PT>*)c_;
  hscatter(c, c->sc, a, false);
}

// ---- the bucket sort ----------------------------------------------------------------------------
// A bucket of the split is sorted by its own varying lower digits, highest first: each level
// counts one digit and scatters the run stably into the other arrays, then sorts each of its
// 256 pieces by the next digit; pieces of up to BUCKET_SMALL items are finished by a stable
// insertion. Random keys are so told apart in two or three levels instead of a pass per digit,
// and the result is the same stable order. Items end in the split's target arrays (ok, op).
enum : uint64_t { BUCKET_SMALL = 48 };

template <class KT, class PT> struct Bkt {
  KT* tk;          // target keys (the split's other keys)
  PT* tp;          // target positions (null: keys only)
  KT* xk;          // the spare arrays (the split's input arrays)
  PT* xp;
  uint32_t dv[8];  // varying digits of the bucket, highest first
  uint32_t nd;
  bool both;       // keys into the target arrays too
  KT mask;         // the bits of the sorted digits
};

// items [s, e) of (k, p) into the target arrays when they are not there yet: the positions of
// a grade (its keys are not read again, unless sorted pairs are asked), the keys of a sort
template <class KT, class PT> static void bput(const Bkt<KT, PT>* b, KT* k, PT* p, uint64_t s, uint64_t e) {
  if (k == b->tk) return;
  if (b->tp) memcpy(b->tp + s, p + s, (e - s) * sizeof(PT));
  if (!b->tp || b->both) memcpy(b->tk + s, k + s, (e - s) * sizeof(KT));
}

// items [s, e) of (k, p) into the target arrays in reverse order (a run strictly descending,
// whose stable order that is), in place when they are there already
template <class KT, class PT> static void brev(const Bkt<KT, PT>* b, KT* k, PT* p, uint64_t s, uint64_t e) {
  if (k == b->tk) {
    for (uint64_t i = s, j = e - 1; i < j; i++, j--) {
      KT t = k[i]; k[i] = k[j]; k[j] = t;
      if (p) { PT q = p[i]; p[i] = p[j]; p[j] = q; }
    }
    return;
  }
  if (b->tp) for (uint64_t i = s; i < e; i++) b->tp[s + e - 1 - i] = p[i];
  if (!b->tp || b->both) for (uint64_t i = s; i < e; i++) b->tk[s + e - 1 - i] = k[i];
}

template <class KT, class PT> static void binsert(KT* k, PT* p, uint64_t s, uint64_t e) {
  for (uint64_t i = s + 1; i < e; i++) {
    KT v = k[i];
    uint64_t j = i;
    if (p) {
      PT q = p[i];
      for (; j > s && k[j - 1] > v; j--) k[j] = k[j - 1], p[j] = p[j - 1];
      p[j] = q;
    } else {
      for (; j > s && k[j - 1] > v; j--) k[j] = k[j - 1];
    }
    k[j] = v;
  }
}

// sorts [s, e) of (k, p) by the digits dv[j..], with (ok, op) the other pair of arrays
template <class KT, class PT>
static void bmsd(const Bkt<KT, PT>* b, KT* k, PT* p, KT* ok, PT* op, uint64_t s, uint64_t e, uint32_t j) {
  for (; j < b->nd; j++) {
    if (e - s <= BUCKET_SMALL) break;
    uint32_t d = b->dv[j];
    uint64_t cnt[257];
    memset(cnt, 0, sizeof cnt);
    KT prev = k[s] & b->mask;
    // the run already in order (keys arriving in time order within a group), or in strictly
    // descending order (the same, sorted descending)
    bool up = true, dn = true;
    cnt[dig(k[s], d) + 1]++;
    for (uint64_t i = s + 1; i < e; i++) {
      KT v = k[i];
      cnt[dig(v, d) + 1]++;
      v &= b->mask;
      up &= v >= prev, dn &= v < prev;
      prev = v;
    }
    if (up) break;
    if (dn) { brev(b, k, p, s, e); return; }
    bool one = false;
    for (int q = 1; q < 257 && !one; q++) one = cnt[q] == e - s;
    if (one) continue;  // the digit does not vary in this run
    cnt[0] = s;
    for (int q = 1; q < 257; q++) cnt[q] += cnt[q - 1];
    uint64_t at[256];
    memcpy(at, cnt, sizeof at);
    if (p) for (uint64_t i = s; i < e; i++) { uint64_t t = at[dig(k[i], d)]++; ok[t] = k[i], op[t] = p[i]; }
    else for (uint64_t i = s; i < e; i++) ok[at[dig(k[i], d)]++] = k[i];
    uint64_t put = s;  // pieces of one item from here on stand sorted in (ok, op): moved together
    for (int q = 0; q < 256; q++) {
      uint64_t a = cnt[q], z = cnt[q + 1];
      if (z - a < 2) continue;
      if (a > put) bput(b, ok, op, put, a);
      bmsd(b, ok, op, k, p, a, z, j + 1);
      put = z;
    }
    if (e > put) bput(b, ok, op, put, e);
    return;
  }
  if (j < b->nd && e - s <= BUCKET_SMALL) binsert(k, p, s, e);
  bput(b, k, p, s, e);
}

template <class KT, class PT> static void rdx_bucket(RadixJob<KT, PT>* c, uint64_t s, uint64_t e) {
  KT k0 = c->ok[s], orx = 0, prev = k0 & c->mask;
  bool up = true, dn = true;
  for (uint64_t i = s + 1; i < e; i++) {
    KT v = c->ok[i];
    orx |= v ^ k0;
    v &= c->mask;
    up &= v >= prev, dn &= v < prev;
    prev = v;
  }
  if (up) return;  // in order already, and where the split put it
  Bkt<KT, PT> b;
  b.tk = c->ok, b.tp = c->op, b.xk = c->k, b.xp = c->p, b.nd = 0, b.both = c->both, b.mask = c->mask;
  if (dn) { brev(&b, c->ok, c->op, s, e); return; }
  for (uint32_t j = c->lower; j-- > 0;)
    if (dig(orx, c->low[j])) b.dv[b.nd++] = c->low[j];
  if (b.nd) bmsd(&b, c->ok, c->op, c->k, c->p, s, e, 0);
}

template <class KT, class PT> static void kordx_mw(void* c_, int32_t) {
  RadixJob<KT, PT>* c = (RadixJob<KT, PT>*)c_;
  for (;;) {
    uint32_t b = __atomic_fetch_add(&c->claim, 1, __ATOMIC_RELAXED);
    if (b >= 256 || (c->stoppable && stop_pending())) return;
    uint64_t s = c->starts[b], e = c->starts[b + 1];
    if (e - s >= 2 && c->lower) rdx_bucket(c, s, e);
  }
}

// ---- pass jobs --------------------------------------------------------------------------------
template <class KT, class PT> static void kordx_all(void* c_, int32_t a) {
  RadixJob<KT, PT>* c = (RadixJob<KT, PT>*)c_;
  uint64_t* h = c->ac + 2048 * (uint64_t)a;
  memset(h, 0, 2048 * 8);
  uint64_t s = clo(c->n, c->T, a), e = clo(c->n, c->T, a + 1);
  uint32_t dc = c->low[0];
  const KT* k = c->k;
  for (uint64_t i = s; i < e; i++) {
    KT v = k[i];
    for (uint32_t d = 0; d < dc; d++) h[256 * d + dig(v, d)]++;
  }
}

template <class KT, class PT> static void kordx_hist(void* c_, int32_t a) {
  RadixJob<KT, PT>* c = (RadixJob<KT, PT>*)c_;
  hcount(c, c->pc, a);
}

template <class KT, class PT> static void kordx_scat(void* c_, int32_t a) {  // last pass: positions only
  RadixJob<KT, PT>* c = (RadixJob<KT, PT>*)c_;
  hscatter(c, c->pc, a, c->lower != 0);
}

// running sum over buckets, within a bucket over the jobs in order: items of one bucket keep
// their input order across the chunks of different threads; returns the largest bucket
static uint64_t bsum(uint64_t* cnt, uint32_t T, uint64_t* starts) {
  uint64_t sum = 0, big = 0;
  for (int b = 0; b < 256; b++) {
    uint64_t b0 = sum;
    if (starts) starts[b] = sum;
    for (uint32_t t = 0; t < T; t++) {
      uint64_t v = cnt[256 * (uint64_t)t + b];
      cnt[256 * (uint64_t)t + b] = sum;
      sum += v;
    }
    if (sum - b0 > big) big = sum - b0;
  }
  if (starts) starts[256] = sum;
  return big;
}

// ---- keys in strictly descending order ------------------------------------------------------------
// their stable order is the reverse: positions (and keys, for sorts and sorted pairs) reversed
// into the other arrays, on T threads; returns the array holding them
template <class KT, class PT> struct RevJob { KT *k, *k2; PT *p, *p2; uint64_t n; uint32_t T; bool keys; };
template <class KT, class PT> static void rev_w(void* c_, int32_t a) {
  RevJob<KT, PT>* c = (RevJob<KT, PT>*)c_;
  uint64_t s = clo(c->n, c->T, a), e = clo(c->n, c->T, a + 1), z = c->n - 1;
  if (c->p) for (uint64_t i = s; i < e; i++) c->p2[z - i] = c->p[i];
  if (c->keys) for (uint64_t i = s; i < e; i++) c->k2[z - i] = c->k[i];
}
template <class KT, class PT> static void* rdx_reverse(KT* k, PT* p, KT* k2, PT* p2, uint64_t n, int T, bool both) {
  RevJob<KT, PT> c = {k, k2, p, p2, n, (uint32_t)T, !p || both};
  par_run(T, rev_w<KT, PT>, &c);
  return p ? (void*)p2 : (void*)k2;
}

// ---- the serial path --------------------------------------------------------------------------
template <class KT, class PT>
static void* rdx_serial(KT* k, PT* p, KT* k2, PT* p2, uint64_t n, int dc, bool both, bool stoppable) {
  uint64_t cnt[8][256];
  memset(cnt, 0, sizeof(uint64_t) * 256 * (uint64_t)dc);
  KT msk = lowmask<KT>(dc), prev = k[0] & msk;
  bool up = true, dn = true;
  for (uint64_t d = 0; d < (uint64_t)dc; d++) cnt[d][dig(k[0], (uint32_t)d)]++;
  for (uint64_t i = 1; i < n; i++) {
    KT v = k[i];
    for (int d = 0; d < dc; d++) cnt[d][dig(v, d)]++;
    v &= msk;
    up &= v >= prev, dn &= v < prev;
    prev = v;
  }
  if (up) return p ? (void*)p : (void*)k;  // already in order: the stable order is the input's
  if (dn) return rdx_reverse(k, p, k2, p2, n, 1, both);
  int dv[8], nd = 0;
  for (int d = 0; d < dc; d++)
    if (cnt[d][dig(k[0], d)] != n) dv[nd++] = d;
  if (!nd) return p ? (void*)p : (void*)k;
  for (int j = 0; j < nd; j++) {
    if (stoppable && stop_pending()) return 0;
    uint64_t* h = cnt[dv[j]];
    uint64_t sum = 0;
    for (int b = 0; b < 256; b++) { uint64_t t = h[b]; h[b] = sum; sum += t; }
    uint32_t d = (uint32_t)dv[j];
    bool last = j + 1 == nd;
    if (p) {
      if (last && !both) {
        for (uint64_t i = 0; i < n; i++) p2[h[dig(k[i], d)]++] = p[i];
        return p2;
      }
      for (uint64_t i = 0; i < n; i++) { uint64_t t = h[dig(k[i], d)]++; k2[t] = k[i], p2[t] = p[i]; }
      if (last) return p2;
      PT* w = p; p = p2; p2 = w;
    } else {
      for (uint64_t i = 0; i < n; i++) k2[h[dig(k[i], d)]++] = k[i];
      if (last) return k2;
    }
    KT* w = k; k = k2; k2 = w;
  }
  return 0;  // not reached
}

// ---- the driver -------------------------------------------------------------------------------
template <class KT, class PT>
static void* rdx_drive(KT* k, PT* p, KT* k2, PT* p2, uint64_t n, int dc, int T, int* path, const KT* orx_in,
                       bool both = false, bool stoppable = false) {
  if (path) *path = RDX_NONE;
  if (n < 2 || dc <= 0) return p ? (void*)p : (void*)k;
  if (dc > (int)sizeof(KT)) dc = (int)sizeof(KT);
  if (T > 64) T = 64;
  if (n < 32768 || T <= 1) {
    if (path) *path = RDX_SERIAL;
    return rdx_serial(k, p, k2, p2, n, dc, both, stoppable);
  }
  RadixJob<KT, PT> c;
  memset(&c, 0, sizeof c);
  c.k = k, c.ok = k2, c.p = p, c.op = p2, c.n = n, c.T = (uint32_t)T, c.both = both, c.stoppable = stoppable;
  c.mask = lowmask<KT>(dc);
  // split attempt on the top 8 varying bits (a top byte of a few values would leave a few
  // buckets, each sorted by one thread), the buckets then by the varying bytes below them
  c.sc = (uint64_t*)malloc(256 * 8 * (uint64_t)T);
  if (c.sc) {
    KT orx = 0, k0 = k[0];
    if (orx_in) orx = *orx_in;
    else {
      KT prev = k0 & c.mask;
      bool up = true, dn = true;
      for (uint64_t i = 1; i < n; i++) {
        KT v = k[i];
        orx |= v ^ k0;
        v &= c.mask;
        up &= v >= prev, dn &= v < prev;
        prev = v;
      }
      if (up || dn) {
        free(c.sc);
        if (up) return p ? (void*)p : (void*)k;
        if (path) *path = RDX_NONE;
        return rdx_reverse(k, p, k2, p2, n, T, both);
      }
    }
    orx &= c.mask;
    int tb = orx ? 8 * (int)sizeof(unsigned long long) - 1 - __builtin_clzll((unsigned long long)orx) : -1;
    if (tb >= 8) {
      c.shift = (uint32_t)(tb - 7);
      for (int d = 0; 8 * d < (int)c.shift; d++)
        if (dig(orx, (uint32_t)d)) c.low[c.lower++] = (uint32_t)d;
      par_run(T, kordx_mh<KT, PT>, &c);
      uint64_t big = bsum(c.sc, c.T, c.starts);
      if (big <= (n >> 1)) {
        par_run(T, kordx_ms<KT, PT>, &c);
        c.claim = 0;
        par_run(T, kordx_mw<KT, PT>, &c);
        free(c.sc);
        if (stoppable && stop_pending()) return 0;
        if (path) *path = RDX_SPLIT;
        return p ? (void*)p2 : (void*)k2;
      }
    }
    free(c.sc);
    c.sc = 0;
    c.lower = 0;
  }
  // parallel passes
  c.pc = (uint64_t*)malloc(256 * 8 * (uint64_t)T);
  c.ac = (uint64_t*)malloc(2048 * 8 * (uint64_t)T);
  if (!c.pc || !c.ac) {
    free(c.pc), free(c.ac);
    if (path) *path = RDX_SERIAL;
    return rdx_serial(k, p, k2, p2, n, dc, both, stoppable);
  }
  c.low[0] = (uint32_t)dc;
  par_run(T, kordx_all<KT, PT>, &c);
  int dv[8], nd = 0;
  for (int d = 0; d < dc; d++) {
    uint64_t s = 0;
    uint32_t b = dig(k[0], (uint32_t)d);
    for (int t = 0; t < T; t++) s += c.ac[2048 * (uint64_t)t + 256 * (uint64_t)d + b];
    if (s != n) dv[nd++] = d;
  }
  for (int j = 0; j < nd; j++) {
    if (stoppable && stop_pending()) { free(c.pc), free(c.ac); return 0; }
    c.digit = (uint32_t)dv[j], c.shift = 8 * c.digit;
    c.lower = p && !both && j + 1 == nd;
    if (j == 0)  // the keys stand as the all-digit counts saw them: their block is this pass's
      for (int t = 0; t < T; t++) memcpy(c.pc + 256 * (uint64_t)t, c.ac + 2048 * (uint64_t)t + 256 * (uint64_t)dv[0], 256 * 8);
    else par_run(T, kordx_hist<KT, PT>, &c);
    bsum(c.pc, c.T, 0);
    par_run(T, kordx_scat<KT, PT>, &c);
    KT* w = c.k; c.k = c.ok; c.ok = w;
    PT* q = c.p; c.p = c.op; c.op = q;
  }
  free(c.pc), free(c.ac);
  if (path) *path = nd ? RDX_PASSES : RDX_NONE;
  return p ? (void*)c.p : (void*)c.k;
}

template <class KT, class PT>
PT* rdx_run(KT* k, PT* p, KT* k2, PT* p2, uint64_t n, int digits, int T, int* path, const KT* orx, bool stoppable) {
  return (PT*)rdx_drive<KT, PT>(k, p, k2, p2, n, digits, T, path, orx, false, stoppable);
}
template <class KT>
KT* rdxk_run(KT* k, KT* k2, uint64_t n, int digits, int T, int* path, const KT* orx, bool stoppable) {
  return (KT*)rdx_drive<KT, int32_t>(k, nullptr, k2, nullptr, n, digits, T, path, orx, false, stoppable);
}
template <class KT, class PT>
PT* rdx_pairs(KT* k, PT* p, KT* k2, PT* p2, uint64_t n, int digits, int T, KT** keys, const KT* orx) {
  PT* r = (PT*)rdx_drive<KT, PT>(k, p, k2, p2, n, digits, T, nullptr, orx, true);
  *keys = r == p ? k : k2;
  return r;
}
template int32_t* rdx_pairs<uint64_t, int32_t>(uint64_t*, int32_t*, uint64_t*, int32_t*, uint64_t, int, int, uint64_t**, const uint64_t*);
template int32_t* rdx_run<uint32_t, int32_t>(uint32_t*, int32_t*, uint32_t*, int32_t*, uint64_t, int, int, int*, const uint32_t*, bool);
template int32_t* rdx_run<uint64_t, int32_t>(uint64_t*, int32_t*, uint64_t*, int32_t*, uint64_t, int, int, int*, const uint64_t*, bool);
template int64_t* rdx_run<uint32_t, int64_t>(uint32_t*, int64_t*, uint32_t*, int64_t*, uint64_t, int, int, int*, const uint32_t*, bool);
template int64_t* rdx_run<uint64_t, int64_t>(uint64_t*, int64_t*, uint64_t*, int64_t*, uint64_t, int, int, int*, const uint64_t*, bool);
template uint32_t* rdxk_run<uint32_t>(uint32_t*, uint32_t*, uint64_t, int, int, int*, const uint32_t*, bool);
template uint64_t* rdxk_run<uint64_t>(uint64_t*, uint64_t*, uint64_t, int, int, int*, const uint64_t*, bool);

int32_t* kordx8(uint64_t* keys, int32_t* pos, uint64_t* okeys, int32_t* opos, uint64_t n, int digits) {
  return rdx_run<uint64_t, int32_t>(keys, pos, okeys, opos, n, digits, par_thread_count(n), nullptr, nullptr);
}

// ---- normalisation ----------------------------------------------------------------------------
int rdx_digits(uint64_t mn, uint64_t mx, uint64_t orx, int width, bool* rebase) {
  *rebase = false;
  int v = 0;
  for (int d = 0; d < width; d++) v += ((orx >> (8 * d)) & 255) != 0;
  uint64_t r = mx - mn;
  int c = 1;
  while (c < 8 && (r >> (8 * c))) c++;
  if (c >= v) return width;
  *rebase = mn != 0;
  return c;
}

int konorm(uint64_t* keys, uint64_t n, int digits) {
  if (n < 2) return 0;
  uint64_t mn = keys[0], mx = keys[0], orx = 0, k0 = keys[0];
  for (uint64_t i = 0; i < n; i++) {
    uint64_t v = keys[i];
    mn = v < mn ? v : mn, mx = v > mx ? v : mx, orx |= v ^ k0;
  }
  if (!orx) return 0;
  if (digits > 8) digits = 8;
  bool rb;
  int c = rdx_digits(mn, mx, orx, digits, &rb);
  if (rb)
    for (uint64_t i = 0; i < n; i++) keys[i] -= mn;
  return c;
}
