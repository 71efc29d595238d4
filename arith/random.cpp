// random.cpp: the per-thread random generator: four xoshiro256+ lanes stepped together from
// one fixed start state, the prng builtin (seed, save, restore), rolls, deals (dense partial
// Fisher-Yates, or sparse over a hash table of touched places) and raw random bits.
#include "arith/random.h"
#include "arith/cast.h"
#include "arith/simd.h"
#include "lists/lists.h"
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

// Produces random vectors from generator state private to each thread. A worker copies the state
// words into a Lanes value, steps it in registers once per item or per 32-byte block, and writes
// it back. Anything that advanced pst between that load and store would be overwritten, so no
// other generator call belongs inside such a loop. Raw fills use the output of all four lanes,
// while rolls by multiplication or remainder and both deals use lane 3 alone. rd picks between
// rolls, deals and raw bits by the signs of its arguments.
__thread uint64_t pst[20] = {
    0xd5a986ae75c9a33bull, 0x9c57a73dcd5e41b7ull, 0x3fe497b4dd1be68dull, 0x3f57adc392affdefull,
    0x1016d8e3483a8f0full, 0xcb0c33c0e78feedeull, 0x7b5dda788f9f577dull, 0xf1e01f806161118aull,
    0x81f9e6260eb8e5dfull, 0x5943e008d9222efaull, 0x8f514f6e6fb18ba4ull, 0x6dacfe2135f9599eull,
    0xfa9b718d8d0769bfull, 0x4d46d3d50833e8c9ull, 0x696678daaa7b4cc6ull, 0x3cb5c708d53cc982ull,
    0, 0, 0, 0};

// the lanes held in registers: lanes 0-1 in the a vectors, 2-3 in the b vectors
struct Lanes { v2u64 s0a, s0b, s1a, s1b, s2a, s2b, s3a, s3b, oa, ob; };

static inline v2u64 ld2(const uint64_t* p) { v2u64 v; memcpy(&v, p, 16); return v; }
static inline void st2(uint64_t* p, v2u64 v) { memcpy(p, &v, 16); }
static inline Lanes lanes_load() {
  uint64_t* s = pst;
  return {ld2(s), ld2(s + 2), ld2(s + 4), ld2(s + 6), ld2(s + 8), ld2(s + 10), ld2(s + 12), ld2(s + 14),
          ld2(s + 16), ld2(s + 18)};
}
static inline void lanes_store(const Lanes& L) {
  uint64_t* s = pst;
  st2(s, L.s0a); st2(s + 2, L.s0b); st2(s + 4, L.s1a); st2(s + 6, L.s1b);
  st2(s + 8, L.s2a); st2(s + 10, L.s2b); st2(s + 12, L.s3a); st2(s + 14, L.s3b);
  st2(s + 16, L.oa); st2(s + 18, L.ob);
}
// The output is summed from s0 and s3 before either changes, and t must be taken before s1 is
// overwritten; the order of the xors is part of the generator, so reordering them changes every
// later value.
static inline void half_step(v2u64& s0, v2u64& s1, v2u64& s2, v2u64& s3, v2u64& o) {
  o = s0 + s3;
  v2u64 t = s1 << 17;
  s2 ^= s0;
  s3 ^= s1;
  s1 ^= s2;
  s0 ^= s3;
  s2 ^= t;
  s3 = (s3 << 45) | (s3 >> 19);
}
static inline void step(Lanes& L) {
  half_step(L.s0a, L.s1a, L.s2a, L.s3a, L.oa);
  half_step(L.s0b, L.s1b, L.s2b, L.s3b, L.ob);
}
static inline uint64_t lane3(const Lanes& L) { return L.ob[1]; }

uint64_t r1313() {
  Lanes L = lanes_load();
  step(L);
  lanes_store(L);
  return lane3(L);
}

// the calling thread's state words, which the parallel-each pool mixes its worker index into
uint64_t* pst_words() { return pst; }

// seeding: 16 steps of a 64-bit LCG give the state words
static void seed(uint64_t s) {
  // A zero seed is replaced by the time of day in microseconds, so only nonzero seeds give a
  // repeatable sequence.
  if (!s) {
    struct timeval tv;
    gettimeofday(&tv, 0);
    s = (uint64_t)tv.tv_sec * 1000000u + (uint64_t)tv.tv_usec;
  }
  for (int i = 0; i < 16; i++) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    pst[i] = s;
  }
  // The saved outputs are cleared only for tidiness of state: half_step overwrites them without
  // reading them.
  memset(pst + 16, 0, 32);
}

K prng(K x) {
  int t = tp(x);
  if (t == T_IA || t == T_JA) {
    seed((uint64_t)(t == T_IA ? (int64_t)ip(x) : bxj(x)));
    m0(x);
    return NIL;
  }
  if (x == NIL) {
    K r = an(16, T_LONG);
    memcpy(pJ(r), pst, 128);
    return r;
  }
  // Restoring needs exactly 16 items; narrower integer types are widened to long first, and the
  // state is untouched if that conversion fails.
  if (t >= T_RANGE && t <= T_LONG) {
    if (_N64(x) != 16) return el(x);
    if (t < T_BYTE) return et(x);
    if (!(x = ct(T_LONG, x))) return 0;
    memcpy(pst, pJ(x), 128);
    m0(x);
    return NIL;
  }
  return et(x);
}

// Indexed by Tw, the log2 of the item width in bits; multiplying by an entry copies a small value
// into every item of a 64-bit word, so 7 for bytes becomes 0x0707070707070707.
static const uint64_t msk[7] = {0, 0, 0, 0x0101010101010101ull, 0x0001000100010001ull,
                                0x0000000100000001ull, 1};

K rt(uint64_t n, int t) {
  K r = anl(n, t);
  if (!r) return 0;
  uint64_t bytes = n << (Tw[t] - 3);
  // Rounds up to whole 32-byte blocks, so the loop can write past the last item: 5 longs are 40
  // bytes but take 2 steps and 64 bytes of room.
  uint64_t steps = (bytes + 31) >> 5;
  uint8_t* o = pG(r);
  Lanes L = lanes_load();
  for (uint64_t k = 0; k < steps; k++, o += 32) {
    step(L);
    memcpy(o, &L.oa, 16);
    memcpy(o + 16, &L.ob, 16);
  }
  lanes_store(L);
  return r;
}

// the narrowest integer vector type holding v
static inline int ztype(uint64_t v) { return tZ((int64_t)v); }

// Scales the low 32 bits of each draw to 0..y-1 by multiply and shift, without a division: y = 6
// and a draw of 0x80000000 give 3. The product fits 64 bits because y is at most 2^31 for these
// item types.
template <typename T>
static void roll_mul(T* o, uint64_t n, uint64_t y) {
  Lanes L = lanes_load();
  for (uint64_t i = 0; i < n; i++) {
    step(L);
    o[i] = (T)((y * (uint32_t)lane3(L)) >> 32);
  }
  lanes_store(L);
}

K ro(uint64_t n, int64_t y) {
  if (n > 0xFFFFFFFFull) return ez0();
  if (y == 0) return rt(n, T_LONG);
  // The largest result is y-1, so y = 128 still fits bytes.
  int t = ztype((uint64_t)y - 1);
  // For a power of two, masking raw bits is enough, and one step then fills 32 bytes instead of
  // one item.
  if (!(y & (y - 1))) {
    K r = rt(n, t);
    if (!r) return 0;
    uint64_t m = (uint64_t)(y - 1) * msk[Tw[t]];
    uint64_t* w = (uint64_t*)pG(r);
    uint64_t words = ((n << (Tw[t] - 3)) + 7) >> 3;
    for (uint64_t i = 0; i < words; i++) w[i] &= m;
    return r;
  }
  K r = anl(n, t);
  if (!r) return 0;
  switch (t) {
    case T_BYTE: roll_mul(pB(r), n, (uint64_t)y); break;
    case T_SHORT: roll_mul(pH(r), n, (uint64_t)y); break;
    case T_INT: roll_mul(pI(r), n, (uint64_t)y); break;
    default: {
      Lanes L = lanes_load();
      int64_t* o = pJ(r);
      for (uint64_t i = 0; i < n; i++) {
        step(L);
        o[i] = (int64_t)(lane3(L) % (uint64_t)y);
      }
      lanes_store(L);
    }
  }
  return r;
}

// After step i, items 0..i are final, since j is never below i. T must be able to hold y-1.
template <typename T>
static void shuffle_dense(T* v, uint64_t n, uint64_t y) {
  for (uint64_t i = 0; i < y; i++) v[i] = (T)i;
  Lanes L = lanes_load();
  for (uint64_t i = 0; i < n; i++) {
    step(L);
    uint64_t j = i + (((y - i) * (uint32_t)lane3(L)) >> 32);
    T s = v[i];
    v[i] = v[j];
    v[j] = s;
  }
  lanes_store(L);
}

// A place of 0 marks an empty slot, which works because only places at or beyond n are stored and
// n is at least 1 whenever the loop runs.
struct Pair { uint64_t place, content; };

// a deal whose scratch and result would exceed the physical memory fails with 'limit rather
// than running the process out of memory

// the touched places at or beyond n: content of place p, p itself when never touched
static inline Pair* slot_of(Pair* tab, uint64_t mask, uint64_t p) {
  uint64_t h = p & mask;
  while (tab[h].place && tab[h].place != p) h = (h + 1) & mask;
  return tab + h;
}

static K deal_sparse(uint64_t n, uint64_t y) {
  // A power of two above 2n, so that masking works and probing always meets an empty slot: n = 5
  // gives 16 pairs.
  uint64_t pairs = 2ull << (32 - __builtin_clz((uint32_t)n | 1));
  if (!n) pairs = 2;
  uint64_t bytes = pairs * sizeof(Pair);
  if (!mfits(bytes + 8 * n)) return ew0();
  // Anonymous pages arrive zeroed, so the table starts empty without being cleared.
  void* mp = mmap(0, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mp == MAP_FAILED) return ew0();
  Pair* tab = (Pair*)mp;
  uint64_t mask = pairs - 1;
  K r = anl(n, T_LONG);
  if (!r) { munmap(mp, bytes); return 0; }
  int64_t* v = pJ(r);
  for (uint64_t i = 0; i < n; i++) v[i] = (int64_t)i;
  Lanes L = lanes_load();
  for (uint64_t i = 0; i < n; i++) {
    step(L);
    uint64_t w = lane3(L), span = y - i;
    uint64_t j = i + (span < (1ull << 32) ? (span * (uint32_t)w) >> 32 : w % span);
    if (j < n) {
      int64_t s = v[i];
      v[i] = v[j];
      v[j] = s;
    } else {
      Pair* p = slot_of(tab, mask, j);
      // Swaps v[i] with a virtual item. With n = 2, if both steps draw j = 57, the first yields 57
      // and leaves 0 there, and the second yields that 0, so the results stay distinct.
      uint64_t c = p->place ? p->content : j;
      p->place = j;
      p->content = (uint64_t)v[i];
      v[i] = (int64_t)c;
    }
  }
  lanes_store(L);
  munmap(mp, bytes);
  int t = ztype(y);
  return t == T_LONG ? r : ct(t, r);
}

K de(uint64_t n, int64_t y) {
  if ((uint64_t)y < n) return el0();
  if (n >= (1ull << 31)) return ez0();
  uint64_t u = (uint64_t)y;
  // Dense when y is under about 16 times n + 64: n = 10 goes dense up to y = 1183. Both paths draw
  // the same places from the same state, so the choice affects cost, not values.
  if (u < (1ull << 31) && (u >> 4) < n + 64) {
    int t = ztype(u);
    K r = anl(u, t);
    if (!r) return 0;
    switch (t) {
      case T_BYTE: shuffle_dense(pB(r), n, u); break;
      case T_SHORT: shuffle_dense(pH(r), n, u); break;
      default: shuffle_dense(pI(r), n, u); break;
    }
    if (n == u) return r;
    HD(r)->n = (uint32_t)n;  // the first n items, in place
    return r;
  }
  return deal_sparse(n, u);
}

K rd(int64_t x, int64_t y) {
  // A negative y asks for raw bits, and ~y selects the item width: -129 becomes 128, which needs
  // shorts.
  if (y < 0) {
    if (x < 0) return ed0();
    if (x >= (1ll << 31)) return ez0();
    return rt((uint64_t)x, ztype(~(uint64_t)y));
  }
  // A null x deals all y values, a full permutation.
  if (x == NJ) {
    if (y >= (1ll << 31)) return ez0();
    if (y == 0) return mR(ce[T_LONG]);
    return de((uint64_t)y, y);
  }
  if (x != (int32_t)x) return ez0();
  if (x >= 0) return ro((uint64_t)x, y);
  // Only x = -2^31 gets caught here, as its negation no longer fits a 32-bit signed count.
  if (-x >= (1ll << 31)) return ez0();
  return de((uint64_t)-x, y);
}
