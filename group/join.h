// join.h: what the join builtins share: temporal kinds and long join keys of time columns,
// the signed float image, the 4,096-slot cache slot of a group start, the bound searches
// over ascending keys and the run-key hash of a key tuple.
#pragma once
#include "runtime/k.h"

// ---- temporal kinds and join keys ------------------------------------------------------------
// Kind of a column: 0 not temporal (atoms, vectors 2-10, tables, dicts, functions, lists with no
// temporal atom), 1 the empty general list, 33-39 a temporal vector (type + 22) or a list of
// temporal atoms of that one type, -1 a list mixing a temporal atom with another type.
int tjk(K x);              // x a heap value; borrows x
int tjs(K x, K y);         // 1 when the kinds of x and y may be joined on time; borrows both
// Temporal values as a long vector (32-bit nulls widened to 0N; a 64-bit vector keeps its
// attribute); anything else comes back as itself. Borrows x, always a new reference; never fails.
K tjn(K x);
// Join key vector of x: integer mode (float_mode bit 0 clear) the long storage values, float
// mode the signed float images. Consumes x; 0 with the conversion's error text.
K tkey(K x, int float_mode);

// Signed float image: orders like the float as a signed integer, every NaN (0x8000000000000001)
// below every number, -0.0 equal to 0.0. Not the order key of lists.h.
static inline int64_t fimg_bits(uint64_t b) {
  if (b == 0x8000000000000000ull) return 0;
  if ((b << 1) > 0xFFE0000000000000ull) return (int64_t)0x8000000000000001ull;
  return (int64_t)((int64_t)b < 0 ? b ^ 0x7FFFFFFFFFFFFFFFull : b);
}
static inline int64_t fimg(double d) { uint64_t b; memcpy(&b, &d, 8); return fimg_bits(b); }

// ---- group bounds and searches ---------------------------------------------------------------
// Cache slot of a group start: the top 12 bits of the Fibonacci product.
enum : uint32_t { JCACHE = 4096 };
static inline uint32_t jslot(int64_t s) { return (uint32_t)(((uint64_t)s * 0x9E3779B97F4A7C15ull) >> 52); }
// A usable group S..U-1 of nr right rows: 0 <= S < U <= nr, in 64-bit arithmetic (0N is negative).
static inline bool jgroup(int64_t S, int64_t U, uint32_t nr) { return S >= 0 && S < U && U <= (int64_t)nr; }

// First row of lo..hi-1 whose key passes (GT: key > v; else key >= v), hi when none; the keys
// ascend over the range.
template <bool GT> static inline uint32_t jsearch(const int64_t* k, uint32_t lo, uint32_t hi, int64_t v) {
  uint32_t len = hi - lo;
  while (len > 0) {
    uint32_t half = len >> 1;
    bool pass = GT ? k[lo + half] > v : k[lo + half] >= v;
    if (pass) len = half;
    else lo += half + 1, len -= half + 1;
  }
  return lo;
}
// The same search continued from a cached answer p (p <= the answer <= U): a scan of at most
// 64 rows, then binary search over the rest.
template <bool GT> static inline uint32_t jresume(const int64_t* k, uint32_t p, uint32_t U, int64_t v) {
  uint32_t end = U - p > 64 ? p + 64 : U;
  for (uint32_t j = p; j < end; j++)
    if (GT ? k[j] > v : k[j] >= v) return j;
  return end < U ? jsearch<GT>(k, end, U, v) : end;
}

// ---- key runs ---------------------------------------------------------------------------------
// Flag k (1 <= k < n) set where item k differs from item k-1; flags only ever set.
template <class T> static inline void flag_runs(const T* p, uint32_t n, uint8_t* f) {
  for (uint32_t k = 1; k < n; k++) f[k] |= p[k] != p[k - 1];
}

// ---- run-key hash ----------------------------------------------------------------------------
// h = seed; per key column h = (h ^ v * phi) * FNV prime; a final h below 2 becomes 1 (0 marks an
// empty slot of the tables that hold these hashes).
static const uint64_t RKH_SEED = 0x14650FB0739D0383ull;
static inline uint64_t rkh_step(uint64_t h, uint64_t v) { return (h ^ (v * 0x9E3779B97F4A7C15ull)) * 0x100000001B3ull; }
static inline uint64_t rkh_end(uint64_t h) { return h < 2 ? 1 : h; }
// Smallest power of two at least 8 and at least 2d.
static inline uint64_t rkh_slots(uint64_t d) {
  uint64_t m = 8;
  while (m < 2 * d) m <<= 1;
  return m;
}
// First slot of hash h in a table of M slots: its top bits. The low bits of the hash repeat the
// low bits of the key items (packed symbols of one first letter share them all), so they would
// pile every run onto one probe chain.
static inline uint64_t rkh_first(uint64_t h, uint64_t M) { return h >> (64 - __builtin_ctzll(M)); }

// ---- key preparation of the time joins -------------------------------------------------------
// Up to eight key vectors made for one call, released together by jfree.
struct JoinKeys { K v[8] = {}; };
void jfree(JoinKeys* k);
// A column the time joins read as a vector: a heap value of type 1-17 (atoms give 'type).
static inline bool jvec(K x) { return !isimm(x) && HD(x)->type <= T_TSPAN; }
// k->v[i] = tkey of a new reference to x; 0 with the error text unless it is a long vector.
int jkey(JoinKeys* k, int i, K x, int float_mode);
// The time keys: k->v[0] from the right times rt, k->v[1..nl] from the left time columns.
// Float mode when any is a float vector; right chars make every column compare by unsigned
// byte. Borrows its arguments; 0 with the error text.
int jtimes(JoinKeys* k, K rt, const K* left, int nl);
