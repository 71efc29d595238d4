// find.cpp: fnd, the first-occurrence find: entry dispatch, the typed-vector search with its
// strategy choice (linear scan, binary search, direct table, fib_hash table, parallel probes),
// the search kernels, and the branches for general lists, dicts and tables.
//
// Strategy notes (bench/find.cpp, 8-core x86-64): a table is built only when the probes would
// otherwise scan more than the table costs (direct table: range + 1 + 2(nx + ny) < nx*ny with a
// range below 65,536; hash: 8(nx + ny) < nx*ny). 1M random int64 keys in 10M: about 200-270 ms
// (plain C serial hash about 600 ms), nearly all of it the table fill, which runs in parallel
// over hash regions from 131,072 keys; huge pages for big tables cut its page faults. Probes go
// parallel from 32,768 keys. 10M keys in 1000 distinct values: 20-50 ms through the direct table.
#include "runtime/interrupt.h"
#include "lists/find.h"
#include <stdlib.h>
#include "arith/cast.h"
#include "arith/simd.h"
#include "language/apply.h"
#include "lists/lists.h"
#include "runtime/err.h"
#include "runtime/par.h"

static inline K nulli() { return aj(NJ); }                          // the null index
static inline K idx(int64_t i) { return i == NJ ? nulli() : aint(i); }  // index atom or null
static inline int wcode(int t) { return Tw[t] - 3; }                 // 0..3 for 8..64-bit items

// ---- search kernels -------------------------------------------------------------------------
// the simd.h vector of 16 bytes for each item type
template <class T> struct Vec;
template <> struct Vec<int8_t> { typedef v16i8 V; };
template <> struct Vec<int16_t> { typedef v8i16 V; };
template <> struct Vec<int32_t> { typedef v4i32 V; };
template <> struct Vec<int64_t> { typedef v2i64 V; };

template <class T> static inline bool inrange(int64_t k) { return k == (int64_t)(T)k; }

template <class T> static int64_t flin(const void* p, uint64_t n, int64_t key) {
  if (!inrange<T>(key)) return NJ;
  const T* x = (const T*)p;
  const T k = (T)key;
  typedef typename Vec<T>::V V;
  const unsigned L = 16 / sizeof(T);
  V kv;
  for (unsigned j = 0; j < L; j++) kv[j] = k;
  uint64_t i = 0;
  for (; i + L <= n; i += L)
    if (vany(vld<V>(x + i) == kv)) break;
  for (; i < n; i++)
    if (x[i] == k) return (int64_t)i;
  return NJ;
}

template <class T> static int64_t fbin(const void* p, uint64_t n, int64_t key) {
  if (!inrange<T>(key)) return NJ;
  const T* x = (const T*)p;
  const T k = (T)key;
  uint64_t lo = 0, hi = n;
  while (lo < hi) {
    uint64_t mid = lo + (hi - lo) / 2;
    if (x[mid] < k) lo = mid + 1;
    else hi = mid;
  }
  return lo < n && x[lo] == k ? (int64_t)lo : NJ;
}

int64_t fGL(const void* x, uint64_t n, int64_t k) { return flin<int8_t>(x, n, k); }
int64_t fHL(const void* x, uint64_t n, int64_t k) { return flin<int16_t>(x, n, k); }
int64_t fIL(const void* x, uint64_t n, int64_t k) { return flin<int32_t>(x, n, k); }
int64_t fLL(const void* x, uint64_t n, int64_t k) { return flin<int64_t>(x, n, k); }
int64_t bGL(const void* x, uint64_t n, int64_t k) { return fbin<int8_t>(x, n, k); }
int64_t bHL(const void* x, uint64_t n, int64_t k) { return fbin<int16_t>(x, n, k); }
int64_t bIL(const void* x, uint64_t n, int64_t k) { return fbin<int32_t>(x, n, k); }
int64_t bLL(const void* x, uint64_t n, int64_t k) { return fbin<int64_t>(x, n, k); }
const FindKernel fnd_bin[4] = {bGL, bHL, bIL, bLL};
const FindKernel fnd_lin[4] = {fGL, fHL, fIL, fLL};

// Floats: a zero key finds the first zero of either sign, a NaN key the first NaN of any bits,
// any other key the first item with identical bits.
int64_t fFL(const void* p, uint64_t n, int64_t key) {
  const uint64_t* x = (const uint64_t*)p;
  uint64_t k = (uint64_t)key;
  if ((k << 1) == 0) {
    for (uint64_t i = 0; i < n; i++)
      if ((x[i] << 1) == 0) return (int64_t)i;
  } else if ((k << 1) > 0xFFE0000000000000ull) {
    for (uint64_t i = 0; i < n; i++)
      if ((x[i] << 1) > 0xFFE0000000000000ull) return (int64_t)i;
  } else {
    return flin<int64_t>(p, n, key);
  }
  return NJ;
}


// ---- tables and the probe job ---------------------------------------------------------------
// Positions are 32-bit; a searched vector of 2^31 items or more uses 64-bit positions so no
// position past 2^31 wraps.
struct FindJob {
  const void* probes;   // items of y
  void* result;         // the narrow index vector's items
  uint32_t ny, pw, rw, threads;
  void* table;          // direct table: positions
  int64_t minimum;
  uint64_t tlen;        // direct table: entries (range + 1)
  int64_t* keys;        // hash table: keys
  void* pos;            // hash table: positions (-1 empty)
  uint32_t shift;
  uint64_t mask;
  uint32_t wide;        // positions are 64-bit
  uint32_t miss[64];    // one per worker: a miss was met
};

static const uint64_t BLK = 256;

template <class P> static inline int64_t lut_probe(const FindJob* j, int64_t v) {
  uint64_t d = (uint64_t)v - (uint64_t)j->minimum;
  return d < j->tlen ? (int64_t)((const P*)j->table)[d] : -1;
}
template <class P> static inline int64_t hash_probe(const FindJob* j, int64_t v, uint64_t h) {
  const P* pos = (const P*)j->pos;
  for (;; h = (h + 1) & j->mask) {
    if (pos[h] < 0) return -1;
    if (j->keys[h] == v) return (int64_t)pos[h];
  }
}

// Slice i of T: probes read at their width into a block of 64-bit values, looked up, stored at
// the result width; the sign bits of all positions are or-ed into the worker's miss flag.
template <class P, bool HASH> static void probe_slice(FindJob* j, int32_t i) {
  uint64_t a = (uint64_t)j->ny * i / j->threads, b = (uint64_t)j->ny * (i + 1) / j->threads;
  int64_t v[BLK];
  uint64_t neg = 0;
  for (uint64_t s = a; s < b; s += BLK) {
    if (stop_pending()) break;  // the caller answers the stop
    uint64_t m = b - s < BLK ? b - s : BLK;
    for (uint64_t k = 0; k < m; k++) v[k] = rdw(j->probes, j->pw, s + k);
    if (HASH) {  // hash the block and fetch its slots before probing them: the loads overlap
      uint64_t h[BLK];
      for (uint64_t k = 0; k < m; k++) {
        h[k] = ((uint64_t)v[k] * 0x9E3779B97F4A7C15ull) >> j->shift;
        __builtin_prefetch((const char*)j->pos + h[k] * (j->wide ? 8 : 4));
        __builtin_prefetch(&j->keys[h[k]]);
      }
      for (uint64_t k = 0; k < m; k++) { v[k] = hash_probe<P>(j, v[k], h[k]); neg |= (uint64_t)v[k]; }
    } else {
      for (uint64_t k = 0; k < m; k++) { v[k] = lut_probe<P>(j, v[k]); neg |= (uint64_t)v[k]; }
    }
    for (uint64_t k = 0; k < m; k++) wrw(j->result, j->rw, s + k, v[k]);
  }
  j->miss[i] = (uint32_t)(neg >> 63);
}

void fndL_lut(void* p, int32_t i) {
  FindJob* j = (FindJob*)p;
  j->wide ? probe_slice<int64_t, false>(j, i) : probe_slice<int32_t, false>(j, i);
}
void fndL_hash(void* p, int32_t i) {
  FindJob* j = (FindJob*)p;
  j->wide ? probe_slice<int64_t, true>(j, i) : probe_slice<int32_t, true>(j, i);
}

// Table memory, 64-byte aligned. Large tables come from the heap's own blocks, which ask for
// huge pages from 8 MB and keep their pages mapped for the next table: a random fill of a
// freshly mapped table spends much of its time in page faults.
static const uint64_t MAP_AT = (uint64_t)1 << 21;
static void* tbl_alloc(uint64_t bytes) {
  if (bytes > ((uint64_t)1 << 46)) return nullptr;
  bytes = (bytes + 63) & ~(uint64_t)63;
  if (bytes < MAP_AT) return aligned_alloc(64, bytes);
  K b = anl(bytes / 8, T_LONG);
  if (!b) { err_clear(); return nullptr; }
  return pJ(b);
}
static void tbl_free(void* p, uint64_t bytes) {
  if (!p) return;
  bytes = (bytes + 63) & ~(uint64_t)63;
  if (bytes < MAP_AT) free(p);
  else m0((K)(uintptr_t)p);
}

template <class T, class P> static void lut_fill(const T* x, uint64_t nx, int64_t mn, P* t) {
  for (uint64_t i = nx; i-- > 0;) t[(uint64_t)((int64_t)x[i] - mn)] = (P)i;
}

template <class T, class P> static void hash_fill(const T* x, uint64_t nx, int64_t* keys, P* pos, int b) {
  uint64_t mask = ((uint64_t)1 << b) - 1;
  const int AHEAD = 16;
  for (uint64_t hi = nx; hi > 0 && !stop_pending();) {  // blocks from the top; the caller answers a stop
    uint64_t lo = hi > STOP_ROWS ? hi - STOP_ROWS : 0;
    for (uint64_t i = hi; i-- > lo;) {
      if (i >= (uint64_t)AHEAD) {  // fetch the slot of a later key while this one is stored
        uint64_t hp = fib_hash((uint64_t)(int64_t)x[i - AHEAD], b);
        __builtin_prefetch(&pos[hp], 1);
        __builtin_prefetch(&keys[hp], 1);
      }
      int64_t k = x[i];
      uint64_t h = fib_hash((uint64_t)k, b);
      for (;; h = (h + 1) & mask) {
        if (pos[h] < 0) { keys[h] = k; pos[h] = (P)i; break; }
        if (keys[h] == k) { pos[h] = (P)i; break; }
      }
    }
    hi = lo;
  }
}

template <class T> static void minmax(const T* x, uint64_t n, int64_t* mn, int64_t* mx) {
  typedef typename Vec<T>::V V;
  const unsigned L = 16 / sizeof(T);
  T a = x[0], b = x[0];
  uint64_t i = 0;
  if (n >= L) {
    V lo = vld<V>(x), hi = lo;
    for (i = L; i + L <= n; i += L) {
      V v = vld<V>(x + i);
      lo = vmin(lo, v);
      hi = vmax(hi, v);
    }
    a = hmin(lo);
    b = hmax(hi);
  }
  for (; i < n; i++) { a = x[i] < a ? x[i] : a; b = x[i] > b ? x[i] : b; }
  *mn = a;
  *mx = b;
}

static void minmaxw(const void* x, int w, uint64_t n, int64_t* mn, int64_t* mx) {
  switch (w) {
    case 1: minmax((const int16_t*)x, n, mn, mx); break;
    case 2: minmax((const int32_t*)x, n, mn, mx); break;
    default: minmax((const int64_t*)x, n, mn, mx);
  }
}

// Parallel fill of a hash table: the slots are split into R = 2^rbits regions by the top bits
// of the hash, and job r inserts (from the end of x, as the serial fill does) only the keys whose
// home slot lies in region r, never probing past its region's end. A key that would cross it is
// deferred, in scan order, and the deferred keys are inserted serially afterwards. Every
// occurrence of a key has the same home, so one job sees them all in order and the first
// occurrence is what stays; slots only ever fill, so every probe run stays unbroken.
struct HashBuild {
  const void* x;
  uint64_t nx;
  int64_t* keys;
  void* pos;
  int w, b, rbits;
  uint64_t* def[64];   // deferred positions per region (C heap)
  uint64_t ndef[64], cdef[64];
  int fail;            // a deferred list could not grow
};

template <class T, class P> static void hash_region(HashBuild* hb, int r) {
  const T* x = (const T*)hb->x;
  int64_t* keys = hb->keys;
  P* pos = (P*)hb->pos;
  int b = hb->b, sh = b - hb->rbits;
  uint64_t end = (uint64_t)(r + 1) << sh;
  const int B = 64;
  uint64_t cand[B], home[B];
  for (uint64_t i = hb->nx; i > 0;) {
    if (stop_pending()) return;  // the caller answers the stop
    int m = 0;
    while (i > 0 && m < B) {  // the next keys of this region, their slots fetched early
      i--;
      uint64_t h = fib_hash((uint64_t)(int64_t)x[i], b);
      if ((int)(h >> sh) != r) continue;
      __builtin_prefetch(&pos[h], 1);
      __builtin_prefetch(&keys[h], 1);
      cand[m] = i;
      home[m++] = h;
    }
    for (int q = 0; q < m; q++) {
      int64_t k = x[cand[q]];
      uint64_t h = home[q];
      for (;;) {
        if (pos[h] < 0) { keys[h] = k; pos[h] = (P)cand[q]; break; }
        if (keys[h] == k) { pos[h] = (P)cand[q]; break; }
        if (++h == end) {
          if (hb->ndef[r] == hb->cdef[r]) {
            uint64_t c = hb->cdef[r] ? 2 * hb->cdef[r] : 256;
            uint64_t* d = (uint64_t*)realloc(hb->def[r], c * 8);
            if (!d) { __atomic_store_n(&hb->fail, 1, __ATOMIC_RELAXED); return; }
            hb->def[r] = d;
            hb->cdef[r] = c;
          }
          hb->def[r][hb->ndef[r]++] = cand[q];
          break;
        }
      }
    }
  }
}

template <class P> static void hash_region_w(void* p, int32_t r) {
  HashBuild* hb = (HashBuild*)p;
  switch (hb->w) {
    case 1: hash_region<int16_t, P>(hb, r); break;
    case 2: hash_region<int32_t, P>(hb, r); break;
    default: hash_region<int64_t, P>(hb, r);
  }
}

template <class T, class P> static void hash_insert_at(const T* x, uint64_t i, int64_t* keys, P* pos, int b) {
  uint64_t mask = ((uint64_t)1 << b) - 1;
  int64_t k = x[i];
  for (uint64_t h = fib_hash((uint64_t)k, b);; h = (h + 1) & mask) {
    if (pos[h] < 0) { keys[h] = k; pos[h] = (P)i; return; }
    if (keys[h] == k) { pos[h] = (P)i; return; }
  }
}

template <class T, class P> static void hash_fill_par(const T* x, uint64_t nx, int64_t* keys, P* pos, int b, int w, int T_) {
  HashBuild hb = {};
  hb.x = x; hb.nx = nx; hb.keys = keys; hb.pos = pos; hb.w = w; hb.b = b;
  while ((2 << hb.rbits) <= T_ && hb.rbits + 4 < b) hb.rbits++;
  int R = 1 << hb.rbits;
  par_run(R, hash_region_w<P>, &hb);
  if (hb.fail) {  // start again serially on an empty table
    memset((void*)pos, 0xff, ((uint64_t)1 << b) * sizeof(P));
    hash_fill(x, nx, keys, pos, b);
  } else {
    for (int r = 0; r < R; r++)
      for (uint64_t q = 0; q < hb.ndef[r]; q++) hash_insert_at(x, hb.def[r][q], keys, pos, b);
  }
  for (int r = 0; r < R; r++) free(hb.def[r]);
}

enum : uint64_t { PAR_FILL = 1u << 17 };  // keys from which the hash table is filled in parallel

template <class T, class P> static void hash_fill_any(const T* x, uint64_t nx, int64_t* keys, P* pos, int b, int w) {
  int32_t t = nx >= PAR_FILL ? par_thread_count(nx) : 1;
  if (t > 1) hash_fill_par(x, nx, keys, pos, b, w, t);
  else hash_fill(x, nx, keys, pos, b);
}

template <class P> static void fill_any(bool hash, const void* x, int w, uint64_t nx, int64_t mn, void* t, int64_t* keys, int b) {
  switch (w) {
    case 1: hash ? hash_fill_any((const int16_t*)x, nx, keys, (P*)t, b, w) : lut_fill((const int16_t*)x, nx, mn, (P*)t); break;
    case 2: hash ? hash_fill_any((const int32_t*)x, nx, keys, (P*)t, b, w) : lut_fill((const int32_t*)x, nx, mn, (P*)t); break;
    default: hash ? hash_fill_any((const int64_t*)x, nx, keys, (P*)t, b, w) : lut_fill((const int64_t*)x, nx, mn, (P*)t);
  }
}

// Long index vector from a narrow one: negative entries (misses) become 0N. Consumes r.
static K widen_miss(K r, uint64_t n) {
  int w = wcode(tp(r));
  K z = an((uint32_t)n, T_LONG);
  for (uint64_t i = 0; i < n; i++) {
    int64_t v = rdw((const void*)r, w, i);
    pJ(z)[i] = v < 0 ? NJ : v;
  }
  m0(r);
  return z;
}

// Direct table or hash table search of vector y in unsorted x (both non-empty). Returns 0 when
// the strategy is declined (small work, or no memory for a table): the caller scans instead.
static K fnd_table(K x, K y, bool* nomem) {
  uint64_t nx = nn(x), ny = nn(y), P = nx * ny;
  int w = wcode(tp(x));
  int64_t mn, mx;
  minmaxw((const void*)x, w, nx, &mn, &mx);
  uint64_t r = (uint64_t)mx - (uint64_t)mn;
  bool hash;
  if (r < 65536 && P > r + 1 + 2 * (nx + ny)) hash = false;
  else if (P > 8 * (nx + ny)) hash = true;
  else return 0;
  FindJob j = {};
  j.wide = nx > ((uint64_t)1 << 31);  // positions up to nx-1 above 2^31-1
  size_t ps = j.wide ? 8 : 4;
  int b = 0;
  void* t;
  uint64_t tb = 0, kb = 0;
  if (!hash) {
    j.tlen = r + 1;
    j.minimum = mn;
    tb = j.tlen * ps;
    t = tbl_alloc(tb);
    if (!t) return 0;
    memset(t, 0xff, j.tlen * ps);
    j.table = t;
  } else {
    b = fib_bits(nx);
    uint64_t c = (uint64_t)1 << b;
    kb = c * 8;
    tb = c * ps;
    j.keys = (int64_t*)tbl_alloc(kb);
    t = j.keys ? tbl_alloc(tb) : nullptr;
    if (!t) { tbl_free(j.keys, kb); return 0; }
    memset(t, 0xff, c * ps);
    j.pos = t;
    j.shift = 64 - b;
    j.mask = c - 1;
  }
  j.wide ? fill_any<int64_t>(hash, (const void*)x, w, nx, mn, t, j.keys, b)
         : fill_any<int32_t>(hash, (const void*)x, w, nx, mn, t, j.keys, b);
  if (stop_pending()) { tbl_free(t, tb); tbl_free(j.keys, kb); return 0; }
  int rt = tZn(nx);
  K res = anl(ny, rt);
  if (!res) { tbl_free(t, tb), tbl_free(j.keys, kb), m0(y), *nomem = true; return 0; }
  j.probes = (const void*)y;
  j.result = (void*)res;
  j.ny = (uint32_t)ny;
  j.pw = wcode(tp(y));
  j.rw = rt - 4;
  int32_t T = ny >= 32768 ? par_thread_count(ny) : 1;
  j.threads = T;
  ParJob fn = hash ? fndL_hash : fndL_lut;
  if (T > 1) par_run(T, fn, &j);
  else fn(&j, 0);
  tbl_free(t, tb);
  tbl_free(j.keys, kb);
  if (stop_pending()) { m0(res); return 0; }  // probes left undone: the caller answers the stop
  m0(y);
  uint32_t miss = 0;
  for (int i = 0; i < T; i++) miss |= j.miss[i];
  return miss ? widen_miss(res, ny) : res;
}

// Linear path: each item of y through the kernel into a long index vector; a symbol x keeps
// the narrow index type for nx while every item is found.
static K fnd_lin_vec(K x, K y, FindKernel kf) {
  uint64_t nx = nn(x), ny = nn(y);
  int pw = wcode(tp(y));
  K r = anl(ny, T_LONG);
  if (!r) return m0(y), (K)0;
  bool miss = false;
  for (uint64_t k = 0; k < ny; k++) {
    if (k % 1024 == 0 && stop_now()) { m0(r); m0(y); return 0; }  // each item may scan all of x
    int64_t p = kf((const void*)x, nx, rdw((const void*)y, pw, k));
    pJ(r)[k] = p;
    miss |= p == NJ;
  }
  m0(y);
  if (tp(x) != T_SYM || miss) return r;
  int rt = tZn(nx);
  if (rt == T_LONG) return r;
  K z = an((uint32_t)ny, rt);
  for (uint64_t k = 0; k < ny; k++) wrw((void*)z, rt - 4, k, pJ(r)[k]);
  m0(r);
  return z;
}

// ---- typed search -----------------------------------------------------------------------------
static K fnd_typed(K x, K y) {
  int tx = tp(x);
  for (;;) {
    int ty = tp(y);
    if (ty == T_LIST && nn(y) == 0) return y;  // an empty general list answers itself
    if (tx != T_SYM && (ty == T_CA || ty == T_CHAR)) return et(y);
    if (ty == T_RANGE) { if (!(y = gZ(y))) return 0; continue; }
    if (ty == T_BOOL) { if (!(y = ct(T_BYTE, y))) return 0; continue; }
    if (ty == T_LIST || ty == T_DICT || ty == T_TABLE) return fndM(x, y);
    break;
  }
  int ty = tp(y);
  bool atom = ty >= 20;
  bool ok = TT[ty] == tx && ty != T_LIST;
  if (!ok && tx >= T_SHORT && tx <= T_LONG) ok = ty == T_IA || ty == T_JA || (ty >= T_BYTE && ty <= T_LONG);
  if (!ok) {
    if (atom) { m0(y); return nulli(); }
    uint32_t n = _N(y);
    m0(y);
    return rsz(n, nulli());
  }
  bool sorted = attr(x) == A_SORTED && tx != T_FLOAT && tx != T_SYM;
  FindKernel kf = tx == T_FLOAT ? fFL : sorted ? fnd_bin[wcode(tx)] : fnd_lin[wcode(tx)];
  if (atom) {
    int64_t key = isimm(y) ? (int64_t)ip(y) : pJ(y)[0];
    m0(y);
    return idx(kf((const void*)x, nn(x), key));
  }
  if (!sorted && tx != T_FLOAT && nn(x) && nn(y)) {
    bool nomem = false;
    K r = fnd_table(x, y, &nomem);
    if (r || nomem) return r;  // ('wsfull: the answer cannot be mapped)
    if (stop_now()) { m0(y); return 0; }
  }
  return fnd_lin_vec(x, y, kf);
}

// ---- entry -------------------------------------------------------------------------------------
static K fnd_list(K x, K y);
static K fnd_table_x(K x, K y);

K fnd(K x, K y) {
  int tx = tp(x);
  if (tx >= 20 || tx == 0) return et(y);
  switch (tx) {
    case T_LIST: return fnd_list(x, y);
    case T_DICT: {
      K r = fnd(pK(x)[1], y);
      return r ? i1(pK(x)[0], r) : 0;
    }
    case T_TABLE: return fnd_table_x(x, y);
    case T_RANGE:
    case T_BOOL: {
      K c = tx == T_RANGE ? gZ(mR(x)) : ct(T_BYTE, mR(x));
      if (!c) { m0(y); return 0; }
      K r = fnd(c, y);
      m0(c);
      return r;
    }
    case T_BYTE:
    case T_CHAR: {
      if (fmx(y, tx == T_CHAR)) return et(y);
      if (tp(y) == T_BOOL && !(y = ct(T_BYTE, y))) return 0;
      fndGfill(x);
      return fndGx(y);
    }
    default: return fnd_typed(x, y);
  }
}

// ---- lists, dicts and tables ------------------------------------------------------------------
K fnd0(K y) {
  int t = tp(y);
  if (t >= 20) { m0(y); return nulli(); }
  uint32_t n = _N(y);
  m0(y);
  return rsz(n, nulli());
}

static K fnd_list(K x, K y) {
  uint32_t nx = nn(x);
  uint32_t dx = depth(x), e = depth(y) + 1;
  if (dx != e && nx) {
    for (uint32_t i = 0; i < nx; i++)
      if (mtc_(pK(x)[i], y)) { m0(y); return aint(i); }
  }
  if (dx < e) return r2f(fnd, x, y);
  if (dx > e) {
    if (!nx) return fnd0(y);
    return er(y);
  }
  for (uint32_t i = 0; i < nx; i++)
    if (mtc_(pK(x)[i], y)) { m0(y); return aint(i); }
  m0(y);
  return nulli();
}

K fndD(K x, K y) {
  bool table = tp(y) == T_TABLE;
  K k = mR(pK(y)[0]), v = mR(pK(y)[1]);
  m0(y);
  K r = fnd(x, v);
  if (!r) { m0(k); return 0; }
  return table ? aM(k, r) : mkDict(k, r);
}

K fndM(K x, K y) {
  int t = tp(y);
  if (t == T_DICT && tp(pK(y)[1]) == T_LIST && nn(pK(y)[1]) == 0) return fndD(x, y);
  if (t == T_TABLE && nn(pK(y)[1]) && _N(pK(pK(y)[1])[0]) == 0) return fndD(x, y);
  return r2f(fnd, x, y);
}

// position of symbol id s in a symbol vector, -1 when absent
static int64_t sympos(K names, int32_t s) {
  for (uint32_t i = 0; i < nn(names); i++)
    if (pI(names)[i] == s) return i;
  return -1;
}

K tky(K x, K y, uint8_t* isRow) {
  K names = pK(x)[0];
  uint32_t K_ = nn(names);
  *isRow = tp(y) != T_TABLE;
  K key;
  int ty = tp(y);
  if (ty == T_DICT || ty == T_TABLE) {
    K n = mR(pK(y)[0]), v = mR(pK(y)[1]);
    m0(y);
    if (mtc_(n, names)) { m0(n); key = v; }
    else {
      if (tp(n) != T_SYM || nn(n) != K_) { m0(n); m0(v); return ed0(); }
      K p = an(K_, T_LONG);
      for (uint32_t i = 0; i < K_; i++) {
        int64_t q = sympos(n, pI(names)[i]);
        if (q < 0) { m0(p); m0(n); m0(v); return ed0(); }
        pJ(p)[i] = q;
      }
      m0(n);
      key = i1(v, p);
      m0(v);
      if (!key) return 0;
    }
  } else {
    uint32_t dx = depth(x), dy = depth(y);
    if (dy + 1 < dx && K_ == 1) { if (!(y = enl(y))) return 0; }
    else if (dy == dx) { if (!(y = flp(y))) return 0; *isRow = 0; }
    else if (dy + 1 == dx) {}
    else return el(y);
    key = y;
  }
  if (_N(key) != K_) return el(key);
  if (*isRow) return e1f(enl, key);
  return key;
}

static K tfd_f;  // the multi-column row finder, compiled once
static const char* TFD =
    "{[a;b]n:1+#*a;({[a;b;n;s;i]c:a i;u:(n*s 0)+c?c;(u?u;u?(n*(n-1)^s 1)+(n-1)^c?b i)}[a;b;n]/[((*a)?*a;(*a)?*b);1_!#a])1}";

static K fnd_table_x(K x, K y) {
  if (tp(y) == T_LIST && nn(y) == 0) { m0(y); return an(0, T_LONG); }
  uint8_t isRow;
  K keys = tky(x, y, &isRow);
  if (!keys) return 0;
  K cols = pK(x)[1];
  if (nn(cols) == 1) {
    K c = pK(cols)[0];
    K k = io(keys, 0);
    m0(keys);
    if (!k) return 0;
    if (!isRow) return fnd(c, k);
    K v = io(k, 0);
    m0(k);
    if (!v) return 0;
    if (depth(v) + 1 >= depth(c)) return fnd(c, v);
    m0(v);
    return nulli();
  }
  K r = k2(&tfd_f, TFD, cols, keys);
  if (!r) return 0;
  int64_t cnt = _N(x);
  int t = tp(r);
  if (t == T_IA || t == T_JA) {
    int64_t v = t == T_IA ? ip(r) : pJ(r)[0];
    if (v == cnt) { m0(r); r = nulli(); }
  } else if (t >= T_BYTE && t <= T_LONG) {
    if (t != T_LONG && !(r = ct(T_LONG, r))) return 0;
    if (!(r = mut(r))) return 0;
    for (uint32_t i = 0; i < nn(r); i++)
      if (pJ(r)[i] == cnt) pJ(r)[i] = NJ;
  }
  if (isRow) {
    K z = io(r, 0);
    m0(r);
    return z;
  }
  return r;
}
