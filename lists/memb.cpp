// memb.cpp: the builtin memb, whether each item of x occurs in y, for short, int and long
// data and for symbol vectors: a bitmap over y's value range when it is narrow, else a
// fib_hash set of y's values (stored as value + 1), probed in parallel on long inputs. Other
// kinds decline with the shared empty general list; the library answers them.
#include <stdlib.h>
#include "runtime/k.h"
#include "runtime/par.h"
#include "lists/find.h"

struct MembJob {
  const void* values;  // items of x (an atom: its value as one 64-bit item)
  K result;            // byte vector being filled
  uint32_t count;      // items of x
  uint32_t width;      // 0, 1, 2, 3 for 8, 16, 32, 64 bits
  uint32_t threads;
  uint64_t* bitmap;
  int64_t minimum;
  uint64_t length;     // range + 1
  uint64_t* keys;      // value + 1 per slot, 0 empty
  uint32_t shift;      // 64 - log2(capacity)
  uint64_t mask;       // capacity - 1
  uint8_t has_m1;      // y holds -1
};

static inline uint64_t fib(uint64_t k, uint32_t shift) { return (k * 0x9E3779B97F4A7C15ull) >> shift; }

static void slice(const MembJob* j, int32_t i, uint64_t* lo, uint64_t* hi) {
  *lo = (uint64_t)j->count * (uint64_t)i / j->threads;
  *hi = (uint64_t)j->count * (uint64_t)(i + 1) / j->threads;
}
void memb_bm(void* c, int32_t i) {
  const MembJob* j = (const MembJob*)c;
  uint64_t lo, hi;
  slice(j, i, &lo, &hi);
  uint8_t* o = pG(j->result);
  for (uint64_t k = lo; k < hi; k++) {
    uint64_t d = (uint64_t)rdw(j->values, j->width, k) - (uint64_t)j->minimum;
    o[k] = d < j->length ? (uint8_t)((j->bitmap[d >> 6] >> (d & 63)) & 1) : 0;
  }
}
void memb_hash(void* c, int32_t i) {
  const MembJob* j = (const MembJob*)c;
  uint64_t lo, hi;
  slice(j, i, &lo, &hi);
  uint8_t* o = pG(j->result);
  for (uint64_t k = lo; k < hi; k++) {
    int64_t v = rdw(j->values, j->width, k);
    if (v == -1) { o[k] = j->has_m1; continue; }
    uint64_t key = (uint64_t)v + 1, s = fib(key, j->shift);
    uint8_t f = 0;
    for (;; s = (s + 1) & j->mask) {
      uint64_t e = j->keys[s];
      if (!e) break;
      if (e == key) { f = 1; break; }
    }
    o[k] = f;
  }
}
void membrun(MembJob* j, bool hash) {
  ParJob f = hash ? memb_hash : memb_bm;
  if (j->count < 32768) {
    j->threads = 1;
    f(j, 0);
    return;
  }
  j->threads = (uint32_t)par_threads_env();
  if (j->threads > 1) par_run((int32_t)j->threads, f, j);
  else f(j, 0);
}

static int wcode(int t) { return t == T_BYTE ? 0 : t == T_SHORT ? 1 : t == T_INT || t == T_SYM ? 2 : 3; }
static bool zvec(int t) { return t == T_SHORT || t == T_INT || t == T_LONG; }

K membC(K a) {
  if (isimm(a) || tp(a) != T_LIST || nn(a) != 2) return et(a);
  K x = pK(a)[0], y = pK(a)[1];
  int tx = tp(x), ty = tp(y);
  bool atom = tx == T_IA || tx == T_JA;
  bool okx = !isimm(y) && ((zvec(ty) && (atom || (!isimm(x) && zvec(tx)))) ||
                           (ty == T_SYM && !isimm(x) && tx == T_SYM));
  if (!okx) { m0(a); return mR(ce[T_LIST]); }
  int64_t one = atom ? (tx == T_IA ? ip(x) : bxj(x)) : 0;
  uint32_t nx = atom ? 1 : nn(x), ny = nn(y);
  K r = an(nx, T_BYTE);
  if (!ny) {
    memset(pG(r), 0, nx);
  } else {
    uint32_t wy = wcode(ty);
    int64_t mn = rdw(pG(y), wy, 0), mx = mn;
    for (uint32_t i = 1; i < ny; i++) {
      int64_t v = rdw(pG(y), wy, i);
      mn = v < mn ? v : mn, mx = v > mx ? v : mx;
    }
    uint64_t range = (uint64_t)mx - (uint64_t)mn;
    MembJob j = {};
    j.values = atom ? (const void*)&one : (const void*)pG(x);
    j.result = r, j.count = nx, j.width = atom ? 3 : wcode(tx);
    // the bitmap is sized by y's range: it serves ranges near the work of the two counts (a few
    // symbols far apart in a large pool go through the hash table)
    bool hash = range >= (1ull << 26) || (range >> 6) > 64 + 4ull * ((uint64_t)nx + ny);
    void* mem;
    if (!hash) {
      uint64_t words = (range >> 6) + 1;
      mem = aligned_alloc(64, ((words * 8 + 63) / 64) * 64);
      if (!mem) { m0(r); m0(a); return mR(ce[T_LIST]); }
      memset(mem, 0, words * 8);
      j.bitmap = (uint64_t*)mem, j.minimum = mn, j.length = range + 1;
      for (uint32_t i = 0; i < ny; i++) {
        uint64_t d = (uint64_t)rdw(pG(y), wy, i) - (uint64_t)mn;
        j.bitmap[d >> 6] |= 1ull << (d & 63);
      }
    } else {
      uint64_t cap = 16;
      int lg = 4;
      while (cap < 2ull * ny) cap <<= 1, lg++;
      mem = aligned_alloc(64, cap * 8);
      if (!mem) { m0(r); m0(a); return mR(ce[T_LIST]); }
      memset(mem, 0, cap * 8);
      j.keys = (uint64_t*)mem, j.shift = (uint32_t)(64 - lg), j.mask = cap - 1;
      for (uint32_t i = 0; i < ny; i++) {
        int64_t v = rdw(pG(y), wy, i);
        if (v == -1) { j.has_m1 = 1; continue; }
        uint64_t key = (uint64_t)v + 1;
        for (uint64_t s = fib(key, j.shift);; s = (s + 1) & j.mask) {
          if (!j.keys[s]) { j.keys[s] = key; break; }
          if (j.keys[s] == key) break;
        }
      }
    }
    membrun(&j, hash);
    free(mem);
  }
  m0(a);
  if (atom) {
    int b = pG(r)[0];
    m0(r);
    return ai(b);
  }
  return r;
}
