// grade_sym.cpp: the grade of symbol vectors by name. Each distinct name is ranked once (its
// first 8 bytes as a radix key, ties among longer names by a merge sort of the rest) and the
// vector is graded by the ranks of its symbols as small integers. Also the distinct symbols in
// first-occurrence order, until the grouping code supplies distinct for every type.
#include "lists/grade.h"
#include "lists/lists.h"
#include "lists/msort.h"
#include "lists/find.h"
#include "arith/cast.h"
#include "language/apply.h"
#include "runtime/text.h"
#include "runtime/sym.h"
#include "group/group.h"
#include <algorithm>
#include <stdlib.h>

// distinct symbols of a symbol vector: ids in order of first occurrence; consumes x. A table
// slot holds an id with a presence bit above it; the table doubles when half full, so it stays
// near the size of the distinct set rather than of the vector.
static K usym(K x) {
  uint32_t n = nn(x);
  int b = fib_bits(n < 4096 ? n : 4096);
  ArenaMark m = arena_mark();
  uint64_t* tab = (uint64_t*)arena_alloc(8ull << b);
  if (!tab) { arena_release(m); m0(x); return ez0(); }
  memset(tab, 0, 8ull << b);
  K r = an(n, T_SYM);
  int32_t* u = pI(r);
  uint32_t k = 0;
  const int32_t* s = pI(x);
  for (uint32_t i = 0; i < n; i++) {
    uint64_t mask = (1ull << b) - 1, h = fib_hash((uint32_t)s[i], b), v = 1ull << 32 | (uint32_t)s[i];
    while (tab[h] && tab[h] != v) h = (h + 1) & mask;
    if (tab[h]) continue;
    tab[h] = v;
    u[k++] = s[i];
    if (2ull * k > (1ull << b)) {  // grow: rehash the distinct ids into a table twice the size
      b++;
      uint64_t* nt = (uint64_t*)arena_alloc(8ull << b);
      if (!nt) { arena_release(m); m0(r), m0(x); return ez0(); }
      memset(nt, 0, 8ull << b);
      mask = (1ull << b) - 1;
      for (uint32_t j = 0; j < k; j++) {
        uint64_t g = fib_hash((uint32_t)u[j], b);
        while (nt[g]) g = (g + 1) & mask;
        nt[g] = 1ull << 32 | (uint32_t)u[j];
      }
      tab = nt;
    }
  }
  arena_release(m);
  m0(x);
  return k < n ? aa(k, r) : r;
}

// ---- srnk -------------------------------------------------------------------------------------
struct SrmCmp {  // bytes from the ninth on (unsigned), then the shorter first
  const K* s;
  template <class PT> int operator()(PT a, PT b) const {
    K x = s[a], y = s[b];
    uint32_t nx = nn(x), ny = nn(y), m = nx < ny ? nx : ny;
    int c = m > 8 ? memcmp(pC(x) + 8, pC(y) + 8, m - 8) : 0;
    if (c) return c;
    return nx < ny ? -1 : nx > ny;
  }
};

// merge sort of a run of positions by the bytes after the first 8
static void srm(const K* strings, int32_t* run, uint64_t n, int32_t* scratch) {
  SrmCmp c{strings};
  cms(run, scratch, n, c);
}

K srnk(K t) {
  if (tp(t) != T_LIST) return 0;
  uint32_t n = nn(t);
  const K* s = pK(t);
  for (uint32_t i = 0; i < n; i++)
    if (tp(s[i]) != T_CHAR) return 0;
  // first 8 bytes big-endian, top bit flipped: the radix grade reads the keys as signed longs
  K keys = an(n, T_LONG);
  for (uint32_t i = 0; i < n; i++) {
    uint64_t v = 0;
    uint32_t l = nn(s[i]);
    for (uint32_t j = 0; j < 8; j++) v = v << 8 | (j < l ? (uint8_t)pC(s[i])[j] : 0);
    pJ(keys)[i] = (int64_t)(v ^ 0x8000000000000000ull);
  }
  K a = rdxg(keys);
  if (!a) a = ascB(mR(keys));
  if (!a) { m0(keys); return 0; }
  if (tp(a) != T_INT) a = ct(T_INT, a);  // ranks of distinct names: far below 2^31
  if (!a) { m0(keys); return 0; }
  int32_t* p = pI(a);
  const int64_t* k = pJ(keys);
  ArenaMark m = arena_mark();
  int32_t* scratch = (int32_t*)arena_alloc(((uint64_t)n / 2 + 1) * 4);
  if (!scratch) { arena_release(m); m0(a), m0(keys); return ez0(); }
  for (uint32_t i = 0; i < n;) {
    uint32_t j = i + 1;
    if (nn(s[p[i]]) >= 8)
      while (j < n && k[p[j]] == k[p[i]] && nn(s[p[j]]) >= 8) j++;
    if (j - i > 1) srm(s, p + i, j - i, scratch);
    i = j;
  }
  arena_release(m);
  K r = an(n, T_INT);
  for (uint32_t i = 0; i < n; i++) pI(r)[p[i]] = (int32_t)i;
  m0(a), m0(keys);
  return r;
}

// ---- sym_ranks ----------------------------------------------------------------------------------
// The text of a name from byte off on, as a big-endian key of 8 bytes (NULs past its end): keys
// compare as the names' bytes do. Packed ids hold their bytes little-endian. Callers ask for an
// offset past the start only for names at least that long. A pooled name is read as one word
// (lim: the last address where a word fits the pool's mapping) cut at its first NUL.
static inline uint64_t spre(int32_t id, uint32_t off, const char* lim) {
  if (id >= 0) return off ? 0 : (uint64_t)__builtin_bswap32((uint32_t)id) << 32;
  const char* t = su(id) + off;
  if (t <= lim) {
    uint64_t x;
    memcpy(&x, t, 8);
    uint64_t z = (x - 0x0101010101010101ull) & ~x & 0x8080808080808080ull;  // lowest set: first NUL
    if (z) x &= (1ull << (__builtin_ctzll(z) & 56)) - 1;
    return __builtin_bswap64(x);
  }
  const uint8_t* u = (const uint8_t*)t;
  uint64_t v = 0;
  int j = 0;
  for (; j < 8 && u[j]; j++) v = v << 8 | u[j];
  return j ? v << (8 * (8 - j)) : 0;
}

// Order-preserving compression of the keys: at each byte place of a name's next 8 or 16 bytes,
// the byte values that occur there numbered in order, in as few bits as their count needs; the
// places' numbers side by side compare as the keys do. Names over a small alphabet (digits,
// tickers) then sort in a few radix passes instead of one per varying byte, and names of up to
// 16 bytes whose varying places fit 64 bits (ids padded with zeros, say) in one sort.
struct KeyPack {
  uint8_t code[16][256];
  int bits[16], shift[16];
  int total;
  uint32_t count[16];  // values at each place (1 past the places in use)
};
enum : uint64_t { SEEN = 16 * 256 };  // a thread's flags: 256 byte values at each of 16 places
// the plan over the first D places (8 or 16) of the T threads' flags
static void pack_plan(const uint8_t* seen, int32_t T, int D, KeyPack* kp) {
  kp->total = 0;
  for (int d = 0; d < 16; d++) {
    int c = 0;
    for (int b = 0; b < 256; b++) {
      bool on = false;
      for (int32_t t = 0; t < T && !on && d < D; t++) on = seen[(uint64_t)t * SEEN + d * 256 + b];
      kp->code[d][b] = (uint8_t)c;
      c += on;
    }
    c = c ? c : 1;
    kp->bits[d] = c > 1 ? 32 - __builtin_clz((uint32_t)(c - 1)) : 0;
    kp->total += kp->bits[d], kp->count[d] = (uint32_t)c;
  }
  for (int d = 15, sh = 0; d >= 0; d--) kp->shift[d] = sh, sh += kp->bits[d];
}
// a place of one value codes it as 0, so every place adds its code at its shift; W2: the places
// of the second word w too
template <bool W2> static inline uint64_t pack_key(const KeyPack* kp, uint64_t v, uint64_t w) {
  uint64_t r = 0;
#pragma GCC unroll 8
  for (int d = 0; d < 8; d++) r |= (uint64_t)kp->code[d][(v >> (56 - 8 * d)) & 255] << kp->shift[d];
  if constexpr (W2) {
#pragma GCC unroll 8
    for (int d = 0; d < 8; d++) r |= (uint64_t)kp->code[8 + d][(w >> (56 - 8 * d)) & 255] << kp->shift[8 + d];
  }
  return r;
}

// the positions 0..n-1 sorted by the packed keys of kc (and kc2: second words) (radix, stable);
// the array holding them
template <class KT, bool W2>
static int32_t* pack_sort(const uint64_t* kc, const uint64_t* kc2, const KeyPack* kp, uint64_t n, int32_t T, int32_t* l,
                          int32_t* l2, void* kk) {
  KT *k = (KT*)kk, *k2 = k + n;
  pfor(n, T, [&](uint64_t a, uint64_t b, int32_t) {
    for (uint64_t i = a; i < b; i++) k[i] = (KT)pack_key<W2>(kp, kc[i], W2 ? kc2[i] : 0), l[i] = (int32_t)i;
  });
  return rdx_run<KT, int32_t>(k, l, k2, l2, n, (kp->total + 7) / 8, T, nullptr);
}
static int32_t* pack_sort(const uint64_t* kc, const uint64_t* kc2, const KeyPack* kp, uint64_t n, int32_t T, int32_t* l,
                          int32_t* l2, void* kk) {
  if (kc2) return kp->total <= 32 ? pack_sort<uint32_t, true>(kc, kc2, kp, n, T, l, l2, kk) : pack_sort<uint64_t, true>(kc, kc2, kp, n, T, l, l2, kk);
  return kp->total <= 32 ? pack_sort<uint32_t, false>(kc, kc2, kp, n, T, l, l2, kk) : pack_sort<uint64_t, false>(kc, kc2, kp, n, T, l, l2, kk);
}

// heap: on the calling thread, whose large scratch comes from the engine's heap (its pages stay
// mapped from one grade to the next, where the C heap's large blocks are mapped and unmapped
// again on every call, a tenth of a grade of a million names on 7 threads).
static void* rk_alloc(bool heap, size_t b) { return heap ? gbig(b) : malloc(b); }
static void rk_free(bool heap, void* p) { heap ? gbfree(p) : free(p); }

// Distinct keys whose places' codes, as digits of a mixed radix (each place's count of values its
// base), span at most about 4n numbers: each position put at its key's number in a table that is
// then read in order; one pass of scattered writes instead of the radix passes. false when the
// span is wider, two keys are equal or memory lacks (nothing changed). kc2: the second words, or
// none.
static bool direct_place(const uint64_t* kc, const uint64_t* kc2, const KeyPack* kp, int32_t* p, int32_t* o, uint64_t n,
                         int32_t T, bool heap) {
  int D = kc2 ? 16 : 8;
  uint64_t P = 1, w16[16];
  for (int d = D - 1; d >= 0; d--) {
    w16[d] = P, P *= kp->count[d];
    if (P > 4 * n + 1024) return false;
  }
  uint64_t(*w)[256] = (uint64_t(*)[256])malloc(16 * 256 * 8);
  int32_t* tab = w ? (int32_t*)rk_alloc(heap, P * 4 + 4) : 0;
  if (!w || !tab) { free(w), rk_free(heap, tab); return false; }
  for (int d = 0; d < D; d++)
    for (int b = 0; b < 256; b++) w[d][b] = kp->code[d][b] * w16[d];
  int32_t U = P >= 65536 ? T : 1;
  pfor(P, U, [&](uint64_t a, uint64_t b, int32_t) { memset(tab + a, 0xff, (b - a) * 4); });
  pfor(n, T, [&](uint64_t a, uint64_t b, int32_t) {
    for (uint64_t i = a; i < b; i++) {
      uint64_t v = kc[i], r = 0;
#pragma GCC unroll 8
      for (int d = 0; d < 8; d++) r += w[d][(v >> (56 - 8 * d)) & 255];
      if (kc2) {
        uint64_t x = kc2[i];
#pragma GCC unroll 8
        for (int d = 0; d < 8; d++) r += w[8 + d][(x >> (56 - 8 * d)) & 255];
      }
      __atomic_store_n(&tab[r], (int32_t)i, __ATOMIC_RELAXED);  // equal keys (then declined) race
    }
  });
  uint64_t cnt[65] = {0};
  pfor(P, U, [&](uint64_t a, uint64_t b, int32_t t) {
    uint64_t m = 0;
    for (uint64_t j = a; j < b; j++) m += tab[j] >= 0;
    cnt[t + 1] = m;
  });
  for (int32_t t = 0; t < U; t++) cnt[t + 1] += cnt[t];
  if (cnt[U] != n) { free(w), rk_free(heap, tab); return false; }  // equal keys: not for this way
  pfor(P, U, [&](uint64_t a, uint64_t b, int32_t t) {
    uint64_t m = cnt[t];
    for (uint64_t j = a; j < b; j++)
      if (tab[j] >= 0) o[m++] = p[tab[j]];
  });
  memcpy(p, o, n * 4);
  free(w), rk_free(heap, tab);
  return true;
}

// p[0..n) (positions into ids, whose names agree on their first off bytes) put in byte order
// of the names: a radix sort by the next 16 bytes where their varying places pack into 64 bits,
// else by the next 8, then each run of equal keys the same way from there on; small runs by
// comparison. The runs are fixed on T threads.
static bool rank_run(const int32_t* ids, int32_t* p, uint64_t n, uint32_t off, int32_t T, bool heap) {
  if (n < 2) return true;
  if (n <= 64) {
    // a short run by its next 8 bytes as keys, inserted in order, and the names that agree on
    // them and go on from 8 bytes further on (no comparison of whole texts)
    uint64_t kb[64];
    const char* lim = sym_read8_end();
    for (uint64_t i = 0; i < n; i++) {
      uint64_t k = spre(ids[p[i]], off, lim);
      int32_t q = p[i];
      uint64_t j = i;
      for (; j > 0 && kb[j - 1] > k; j--) kb[j] = kb[j - 1], p[j] = p[j - 1];
      kb[j] = k, p[j] = q;
    }
    for (uint64_t i = 0; i < n;) {
      uint64_t j = i + 1;
      while (j < n && kb[j] == kb[i]) j++;
      if (j - i > 1 && (kb[i] & 255) && !rank_run(ids, p + i, j - i, off + 8, 1, false)) return false;
      i = j;
    }
    return true;
  }
  if (T < 2 || n < 32768) T = 1;
  uint64_t* kc = (uint64_t*)rk_alloc(heap, n * 16);  // the names' next 8 bytes, then the 8 after them
  void* kk = kc ? rk_alloc(heap, n * 16) : 0;  // the packed keys and the engine's other array, then the sorted keys
  int32_t* l = kk ? (int32_t*)rk_alloc(heap, n * 8) : 0;  // local positions 0..n-1, and the engine's other array
  uint8_t* seen = (uint8_t*)calloc((size_t)T, SEEN);
  KeyPack* kp = (KeyPack*)malloc(sizeof(KeyPack));
  if (!kc || !kk || !l || !seen || !kp) { rk_free(heap, kc), rk_free(heap, kk), rk_free(heap, l), free(seen), free(kp); return false; }
  uint64_t* kc2 = kc + n;
  int32_t* l2 = l + n;
  uint8_t more[64] = {0}, more2[64] = {0};  // a chunk holds names that go on past 8 (16) bytes
  // the empty name (or the empty rest of one) sorts first and is kept out of the places: its
  // NULs would widen every place by one value (the null symbol among ids padded with zeros)
  uint64_t zn[64] = {0}, zi[64];
  const char* lim = sym_read8_end();
  pfor(n, T, [&](uint64_t a, uint64_t b, int32_t t) {
    uint8_t* sn = seen + (uint64_t)t * SEEN;
    uint64_t lo = 0;
    for (uint64_t i = a; i < b; i++) {
      uint64_t v = spre(ids[p[i]], off, lim);
      kc[i] = v, lo |= v;
      if (!v) { zi[t] = i, zn[t]++; continue; }
#pragma GCC unroll 8
      for (int d = 0; d < 8; d++) {  // mostly seen already: a load, rarely a store
        uint8_t* e = sn + d * 256 + ((v >> (56 - 8 * d)) & 255);
        if (!*e) *e = 1;
      }
    }
    more[t] = (lo & 255) != 0;
  });
  bool runs = false, runs2 = false;
  uint64_t nz = 0, iz = 0;
  for (int32_t t = 0; t < T; t++) {
    runs = runs || more[t];
    if (zn[t]) nz += zn[t], iz = zi[t];
  }
  uint64_t b0 = 0;  // the sort's first position: 1 with the empty name put before it
  if (nz == 1) {
    std::swap(p[0], p[iz]), std::swap(kc[0], kc[iz]);
    b0 = 1;
  } else if (nz)  // (equal names) all at their places
    for (int d = 0; d < 16; d++) seen[d * 256] = 1;
  // names going on past the 8 bytes take the 16 when the 8 tell too few of them apart (their
  // places' bits number fewer than the names': long runs of equal keys) and the 16's places
  // fit a key of 64 bits; else more passes over the keys would buy nothing. The next 8 bytes
  // are read then only
  pack_plan(seen, T, 8, kp);
  bool w2 = false;
  if (runs && kp->total < 62 && (1ull << kp->total) < 4 * n) {
    pfor(n - b0, T, [&](uint64_t a, uint64_t b, int32_t t) {
      uint8_t* sn = seen + (uint64_t)t * SEEN;
      uint64_t lo2 = 0;
      bool z = false;  // a name ends within the first 8 bytes: NULs at the 8 places after them
      for (uint64_t i = a + b0; i < b + b0; i++) {
        uint64_t w = kc[i] & 255 ? spre(ids[p[i]], off + 8, lim) : 0;  // (a name that long)
        kc2[i] = w, lo2 |= w;
        if (!w) { z = true; continue; }
#pragma GCC unroll 8
        for (int d = 0; d < 8; d++) {
          uint8_t* e = sn + (8 + d) * 256 + ((w >> (56 - 8 * d)) & 255);
          if (!*e) *e = 1;
        }
      }
      if (z)
        for (int d = 8; d < 16; d++) sn[d * 256] = 1;
      more2[t] = (lo2 & 255) != 0;
    });
    for (int32_t t = 0; t < T; t++) runs2 = runs2 || more2[t];
    pack_plan(seen, T, 16, kp);
    w2 = kp->total <= 64;
    if (!w2) pack_plan(seen, T, 8, kp);
  }
  if (w2) runs = runs2;
  free(seen);
  // the rest from b0 on
  uint64_t m = n - b0;
  int32_t* ps = p + b0;
  const uint64_t *ka = kc + b0, *kb = kc2 + b0;
  const uint64_t* c2 = w2 ? kb : nullptr;
  uint32_t step = w2 ? 16 : 8;
  // no name goes on past the key's bytes: the names, distinct, have distinct keys
  if (m < 2 || (!runs && direct_place(ka, c2, kp, ps, l, m, T, heap))) {
    free(kp), rk_free(heap, l), rk_free(heap, kc), rk_free(heap, kk);
    return true;
  }
  int32_t* q = pack_sort(ka, c2, kp, m, T, l, l2, kk);
  free(kp);
  int32_t* o = q == l ? l2 : l;
  // the sorted keys, needed only to find the runs: the first words, then the second ones
  uint64_t *k = (uint64_t*)kk, *k2 = k + m;
  pfor(m, T, [&](uint64_t a, uint64_t b, int32_t) {
    if (runs) for (uint64_t i = a; i < b; i++) k[i] = ka[q[i]], k2[i] = w2 ? kb[q[i]] : 0, o[i] = ps[q[i]];
    else for (uint64_t i = a; i < b; i++) o[i] = ps[q[i]];
  });
  memcpy(ps, o, m * 4);
  rk_free(heap, l), rk_free(heap, kc);
  // equal keys, and whether their names go on past them
  auto same = [&](uint64_t i, uint64_t j) { return k[i] == k[j] && k2[i] == k2[j]; };
  auto on = [&](uint64_t i) { return ((w2 ? k2[i] : k[i]) & 255) != 0; };
  bool ok = true;
  if (!runs) {
  } else if (same(0, m - 1)) {  // one run: names that agree on the key's bytes and more, or equal names
    if (on(0)) ok = rank_run(ids, ps, m, off + step, T, heap);
  } else {
    int32_t C = T;
    uint8_t bad[64] = {0};
    pfor(m, C, [&](uint64_t a, uint64_t b, int32_t c) {  // the runs that start in [a, b)
      uint64_t i = a;
      while (i > 0 && i < b && same(i, i - 1)) i++;
      while (i < b) {
        uint64_t j = i + 1;
        while (j < m && same(j, i)) j++;
        if (j - i > 1 && on(i) && !rank_run(ids, ps + i, j - i, off + step, 1, false)) bad[c] = 1;
        i = j;
      }
    });
    for (int32_t c = 0; c < C; c++) ok = ok && !bad[c];
  }
  rk_free(heap, kk);
  return ok;
}

// positions 0..m-1 of ids in the byte order of their names
static int32_t* sym_order(const int32_t* ids, uint64_t m, int32_t T) {
  int32_t* p = (int32_t*)malloc(m * 4 + 4);
  if (!p) return 0;
  for (uint64_t i = 0; i < m; i++) p[i] = (int32_t)i;
  // positions into ids are offsets of the names, which rank_run reads through ids
  if (!rank_run(ids, p, m, 0, T, true)) { free(p); return 0; }
  return p;
}

bool sym_ranks(const int32_t* ids, uint64_t m, int32_t T, int32_t* rank) {
  int32_t* p = sym_order(ids, m, T);
  if (!p) return false;
  if (T < 2 || m < 32768) T = 1;
  pfor(m, T, [&](uint64_t a, uint64_t b, int32_t) {
    for (uint64_t i = a; i < b; i++) rank[p[i]] = (int32_t)i;
  });
  free(p);
  return true;
}

// Many distinct names go by their pool slots: no hashing, and their texts are read in pool
// order; the ranks of the distinct ids are then spread over the slots. Others through the
// parallel encoder. When every item holds a name of its own, the order of the names is the
// order of their items.
bool sym_code_ranks(K x, int32_t T, K* codes, int32_t** rank, uint64_t* m, int desc, K* grade) {
  uint64_t n = nn(x), S = 0;
  K d;
  int32_t *at = 0, *row = 0;
  bool slots = grp_many(x) && !sym_dist(x, T, 8 * n + 65536, codes, &d, &at, &S, grade ? &row : 0);
  if (!slots && penc(x, T, &d, codes)) { *codes = 0; return false; }
  uint64_t M = nn(d);
  int32_t U = par_thread_count(M);
  if (grade) *grade = 0;
  if (row && M == n) {  // the grade: the items of the names in order
    int32_t* p = sym_order(pI(d), M, U);
    K g = p ? an((uint32_t)n, T_INT) : 0;
    if (g) {
      int32_t* o = pI(g);
      pfor(n, U, [&](uint64_t a, uint64_t b, int32_t) {
        for (uint64_t i = a; i < b; i++) o[desc ? n - 1 - i : i] = row[p[i]];
      });
    }
    free(p), free(row), free(at), m0(d), m0(*codes), *codes = 0, *rank = 0;
    if (!g) return err_clear(), false;
    *grade = g, *m = M;
    return true;
  }
  free(row);
  int32_t* rk = (int32_t*)malloc(M * 4 + 4);
  bool ok = rk && sym_ranks(pI(d), M, U, rk);
  m0(d);
  if (!ok) {
    free(rk), free(at), m0(*codes), *codes = 0;
    return false;
  }
  if (slots) {
    pfor(S, S >= 65536 ? T : 1, [&](uint64_t a, uint64_t b, int32_t) {
      for (uint64_t s = a; s < b; s++) at[s] = at[s] < 0 ? -1 : rk[at[s]];
    });
    free(rk), rk = at;
  }
  *rank = rk, *m = M;
  return true;
}

// ---- sgS --------------------------------------------------------------------------------------
// the grade through strings and their ranks (vectors too long for 32-bit positions, or when the
// fast path lacks memory)
static K sgS_str(K x) {
  K u = usym(mR(x));
  if (!u) { m0(x); return 0; }
  K t = str(mR(u));
  if (!t) { m0(u), m0(x); return 0; }
  K r = tp(t) == T_LIST ? srnk(t) : 0;
  m0(t);
  if (!r) {
    m0(u);
    K s = str(x);
    return s ? ascA(s) : 0;
  }
  K f = fnd(u, mR(x));
  m0(u), m0(x);
  if (!f) { m0(r); return 0; }
  K ranks = i1(r, f);
  m0(r);
  return ranks ? asc(ranks) : 0;
}

// A code per item and the names' rank per code (sym_code_ranks), and the items graded by the
// ranks of their codes with the radix engine: stable, so equal symbols keep their order; or,
// every name distinct, the grade sym_code_ranks gives.
K sgS(K x) {
  uint64_t n = nn(x);
  if (gwide(n)) return sgS_str(x);
  int32_t T = par_thread_count(n);
  K codes, g;
  int32_t* rank;
  uint64_t m;
  if (!sym_code_ranks(x, T, &codes, &rank, &m, 0, &g)) { err_clear(); return sgS_str(x); }
  if (g) { m0(x); return gnarrow(g); }
  K r = an((uint32_t)n, T_INT);
  uint32_t* key = m < n ? (uint32_t*)gbig(n * 8 + 4) : 0;
  int32_t* p2 = m < n ? (int32_t*)gbig(n * 4 + 4) : 0;
  if (!r || (m < n && (!key || !p2))) {
    if (r) m0(r);
    gbfree(key), gbfree(p2), free(rank), m0(codes), err_clear();
    return sgS_str(x);
  }
  int32_t* p = pI(r);
  const int32_t* c = pI(codes);
  if (m == n) {
    pfor(n, T, [&](uint64_t a, uint64_t b, int32_t) {
      for (uint64_t i = a; i < b; i++) p[rank[c[i]]] = (int32_t)i;
    });
  } else {
    pfor(n, T, [&](uint64_t a, uint64_t b, int32_t) {
      for (uint64_t i = a; i < b; i++) key[i] = (uint32_t)rank[c[i]], p[i] = (int32_t)i;
    });
    int digits = 1;
    while (digits < 4 && ((uint64_t)(m - 1) >> (8 * digits))) digits++;
    int32_t* q = m > 1 ? rdx_run<uint32_t, int32_t>(key, p, key + n, p2, n, digits, T, nullptr) : p;
    if (q != p) memcpy(p, q, n * 4);
  }
  gbfree(key), gbfree(p2), free(rank), m0(codes), m0(x);
  return gnarrow(r);
}
