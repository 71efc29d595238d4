// equi_join.cpp: the builtin `ejx`, every pair of positions (j in y, i in x) at which two key
// columns hold equal keys, ordered by j then i: x is indexed through a direct table over a small
// value span or a Fibonacci hash table, and grouped by key only when it repeats a key. A third
// item asks for the first position of each key in x only: 1 the pairs (j; lowest i), 2 the
// lowest i of every y item, count of x when none (the rows lj and ij take).
#include "runtime/interrupt.h"
#include <sched.h>
#include <sys/mman.h>
#include <stdlib.h>
#include "group/join.h"
#include "arith/cast.h"
#include "lists/lists.h"
#include "runtime/par.h"

// integer-like column types (lazy range, bool, byte, short, int, long)
static bool intlike(int t) { return t >= T_RANGE && t <= T_LONG; }

// match key of item i: integers sign-extended, symbol ids sign-extended, floats by their bits
// with -0.0 as 0 and every NaN canonical
static inline int64_t mkey(K v, int t, uint32_t i) {
  switch (t) {
    case T_BYTE: return pB(v)[i];
    case T_SHORT: return pH(v)[i];
    case T_INT: case T_SYM: return pI(v)[i];
    case T_FLOAT: {
      double d = pF(v)[i];
      if (d != d) return (int64_t)NF_BITS;
      if (d == 0) return 0;
      int64_t b; memcpy(&b, &d, 8); return b;
    }
    default: return pJ(v)[i];
  }
}

// The index over x: key -> int32 value (a position, later a group number), -1 absent.
struct EqIndex {
  bool direct;
  int64_t min;
  uint64_t span;  // direct: slots min .. min+span-1
  int32_t* val;
  int64_t* key;   // hash: the key of each slot
  uint64_t mask;
  int bits;
};

// scratch of 64-byte lines; a big index in huge pages where the system has them (its random
// probes would otherwise fault in and miss the translation cache page by page)
static void* cmalloc(uint64_t bytes) {
  const uint64_t H = 2097152;
  if (bytes < 4 * H) return aligned_alloc(64, (bytes + 63) & ~(uint64_t)63);
  void* p = aligned_alloc(H, (bytes + H - 1) & ~(H - 1));
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  if (p) madvise(p, (bytes + H - 1) & ~(H - 1), MADV_HUGEPAGE);
#endif
  return p;
}

// the slot of key k: direct offset, or the hash slot that holds it or the empty one that ends
// its probe; -1 outside the direct span
static inline int64_t eq_slot(const EqIndex* ix, int64_t k) {
  if (ix->direct) {
    uint64_t d = (uint64_t)k - (uint64_t)ix->min;
    return d < ix->span ? (int64_t)d : -1;
  }
  uint64_t s = ((uint64_t)k * 0x9E3779B97F4A7C15ull) >> (64 - ix->bits);
  while (ix->val[s] >= 0 && ix->key[s] != k) s = (s + 1) & ix->mask;
  return (int64_t)s;
}
static inline int32_t eq_find(const EqIndex* ix, int64_t k) {
  int64_t s = eq_slot(ix, k);
  return s < 0 ? -1 : ix->val[s];
}
static void eq_clear(EqIndex* ix) { memset(ix->val, 0xff, (ix->direct ? ix->span : ix->mask + 1) * 4); }

static int eq_build(EqIndex* ix, K x, int t, uint32_t nx) {
  ix->direct = false;
  if (t != T_FLOAT) {
    int64_t lo = mkey(x, t, 0), hi = lo;
    for (uint32_t i = 1; i < nx; i++) {
      int64_t k = mkey(x, t, i);
      lo = k < lo ? k : lo, hi = k > hi ? k : hi;
    }
    uint64_t d = (uint64_t)hi - (uint64_t)lo;  // span - 1; the full 64-bit span does not fit
    if (d < UINT64_MAX && (d + 1 <= 65536 || d + 1 <= 4 * (uint64_t)nx))
      ix->direct = true, ix->min = lo, ix->span = d + 1;
  }
  if (ix->direct) {
    ix->val = (int32_t*)cmalloc(ix->span * 4);
    ix->key = 0;
    if (!ix->val) return 0;
  } else {
    uint64_t M = 16;
    if (nx >= 9) {
      uint64_t p = 16;
      while (p < nx) p <<= 1;
      M = 2 * p;
    }
    ix->bits = __builtin_ctzll(M), ix->mask = M - 1;
    ix->val = (int32_t*)cmalloc(M * 4);
    ix->key = (int64_t*)cmalloc(M * 8);
    if (!ix->val || !ix->key) return free(ix->val), free(ix->key), 0;
  }
  eq_clear(ix);
  return 1;
}

static K pair(K a, K b) {
  K r = an(2, T_LIST);
  pK(r)[0] = a, pK(r)[1] = b;
  return r;
}

// pairs when every key of x is unique: one lookup per y item, y cut into chunks over the pool;
// chunk t writes its pairs from its own first position on, and the chunks are closed up after
struct EqProbe {
  const EqIndex* ix;
  K y;
  int ty;
  uint32_t ny, T;
  int32_t *yp, *xp;
  uint32_t got[64];
  int32_t miss;  // dense: the position of a y item without a match (count of x); -1: pairs
};
// the first slot of key k's probe (direct: its offset, which may lie outside the span)
static inline uint64_t eq_home(const EqIndex* ix, int64_t k) {
  if (ix->direct) return (uint64_t)k - (uint64_t)ix->min;
  return ((uint64_t)k * 0x9E3779B97F4A7C15ull) >> (64 - ix->bits);
}
// a key column's items at their storage width (symbols as their int ids); floats have no
// direct index
template <class F> static auto bykey(int t, F f) {
  switch (t) {
    case T_BYTE: return f((const int8_t*)0);
    case T_SHORT: return f((const int16_t*)0);
    case T_INT: case T_SYM: return f((const int32_t*)0);
    default: return f((const int64_t*)0);
  }
}
// probes of a direct index: every pair stored and kept only when found (no branch on the
// outcome), or (DENSE) the position of every y item stored, miss when none; with PF (an index
// past the cache) a later key's slot asked for from memory meanwhile
template <bool DENSE, bool PF, class T>
static uint32_t direct_probe(const EqIndex* ix, const T* y, uint32_t a, uint32_t b, int32_t* yp, int32_t* xp, int32_t miss) {
  const int32_t* val = ix->val;
  uint64_t mn = (uint64_t)ix->min, span = ix->span;
  enum { D = 128 };
  uint32_t m = a;
  for (uint32_t q = a; q < b; q++) {
    if (PF && q + D < b) {
      uint64_t h = (uint64_t)(int64_t)y[q + D] - mn;
      if (h < span) __builtin_prefetch(val + h);
    }
    uint64_t d = (uint64_t)(int64_t)y[q] - mn;
    int32_t i = d < span ? val[d] : -1;
    if (DENSE) xp[q] = i < 0 ? miss : i;
    else yp[m] = (int32_t)q, xp[m] = i, m += i >= 0;
  }
  return m;
}
static void eq_probe(void* c, int32_t t) {
  EqProbe* j = (EqProbe*)c;
  const EqIndex* ix = j->ix;
  uint32_t a = (uint32_t)((uint64_t)j->ny * (uint32_t)t / j->T), b = (uint32_t)((uint64_t)j->ny * (uint32_t)(t + 1) / j->T);
  uint32_t m = a;
  bool dense = j->miss >= 0;
  if (ix->direct) {
    bool pf = ix->span > 65536;  // an index of more than 256 KB
    m = bykey(j->ty, [&](auto z) {
      const auto* y = (decltype(z))(uintptr_t)j->y;
      if (pf) return dense ? direct_probe<true, true>(ix, y, a, b, j->yp, j->xp, j->miss) : direct_probe<false, true>(ix, y, a, b, j->yp, j->xp, 0);
      return dense ? direct_probe<true, false>(ix, y, a, b, j->yp, j->xp, j->miss) : direct_probe<false, false>(ix, y, a, b, j->yp, j->xp, 0);
    });
    j->got[t] = m - a;
    return;
  }
  // keys in batches: the slots of a batch are asked for from memory before any is read, so
  // the cache misses of a big index overlap
  enum { B = 16 };
  int64_t ks[B];
  for (uint32_t q = a; q < b; q += B) {
    uint32_t e = b - q < (uint32_t)B ? b - q : (uint32_t)B;
    for (uint32_t u = 0; u < e; u++) {
      uint64_t s = eq_home(ix, ks[u] = mkey(j->y, j->ty, q + u));
      __builtin_prefetch(ix->key + s), __builtin_prefetch(ix->val + s);
    }
    for (uint32_t u = 0; u < e; u++) {
      int32_t i = eq_find(ix, ks[u]);
      if (dense) j->xp[q + u] = i < 0 ? j->miss : i;
      else if (i >= 0) j->yp[m] = (int32_t)(q + u), j->xp[m] = i, m++;
    }
  }
  j->got[t] = m - a;
}
// the lowest x position of every y item, nx for none
static K eq_dense(const EqIndex* ix, K y, int ty, uint32_t ny, uint32_t nx) {
  K xp = anl(ny, T_INT);
  if (!xp) return 0;
  int32_t T = par_thread_count(ny);
  EqProbe j{ix, y, ty, ny, (uint32_t)T, 0, pI(xp), {}, (int32_t)nx};
  par_run(T, eq_probe, &j);
  return xp;
}
static K eq_unique(const EqIndex* ix, K y, int ty, uint32_t ny) {
  K yp = anl(ny, T_INT), xp = yp ? anl(ny, T_INT) : 0;
  if (!xp) { if (yp) m0(yp); return 0; }
  int32_t T = par_thread_count(ny);
  EqProbe j{ix, y, ty, ny, (uint32_t)T, pI(yp), pI(xp), {}, -1};
  par_run(T, eq_probe, &j);
  uint32_t m = j.got[0];
  for (int32_t t = 1; t < T; t++) {
    uint32_t a = (uint32_t)((uint64_t)ny * (uint32_t)t / j.T), c = j.got[t];
    if (m != a) memmove(pI(yp) + m, pI(yp) + a, (size_t)c * 4), memmove(pI(xp) + m, pI(xp) + a, (size_t)c * 4);
    m += c;
  }
  HD(yp)->n = m, HD(xp)->n = m;
  return pair(yp, xp);
}

// pairs when x repeats keys: x grouped by first occurrence, each y item paired with its group
static K eq_grouped(EqIndex* ix, K x, int tx, uint32_t nx, K y, int ty, uint32_t ny, int* fail) {
  eq_clear(ix);
  uint32_t* gof = (uint32_t*)cmalloc((uint64_t)nx * 4);  // group of each x position
  uint32_t* cnt = (uint32_t*)cmalloc(((uint64_t)nx + 1) * 4);
  uint32_t* pos = (uint32_t*)cmalloc((uint64_t)nx * 4);
  int32_t* yg = (int32_t*)cmalloc((uint64_t)ny * 4);
  K r = 0;
  if (gof && cnt && pos && yg) {
    uint32_t g = 0;
    for (uint32_t i = 0; i < nx; i++) {
      if (i % STOP_ROWS == 0 && stop_now()) { *fail = 3; goto done; }
      int64_t k = mkey(x, tx, i), s = eq_slot(ix, k);
      if (ix->val[s] < 0) {
        ix->val[s] = (int32_t)g, cnt[g] = 0, g++;
        if (!ix->direct) ix->key[s] = k;
      }
      gof[i] = (uint32_t)ix->val[s];
      cnt[gof[i]]++;
    }
    // cnt becomes the group starts, then the fill positions
    uint32_t run = 0;
    for (uint32_t q = 0; q < g; q++) { uint32_t c = cnt[q]; cnt[q] = run; run += c; }
    cnt[g] = run;
    for (uint32_t i = 0; i < nx; i++) pos[cnt[gof[i]]++] = i;
    for (uint32_t q = g; q > 0; q--) cnt[q] = cnt[q - 1];  // starts again, shifted by one
    cnt[0] = 0;
    uint64_t total = 0;
    for (uint32_t j = 0; j < ny; j++) {
      if (j % STOP_ROWS == 0 && stop_now()) { *fail = 3; goto done; }
      int32_t q = eq_find(ix, mkey(y, ty, j));
      yg[j] = q;
      if (q >= 0) total += cnt[q + 1] - cnt[q];
    }
    if (total >= 0x80000000ull) *fail = 2;
    else {
      K yp = anl(total, T_INT), xp = yp ? anl(total, T_INT) : 0;
      if (!xp) { if (yp) m0(yp); goto done; }
      uint64_t m = 0;
      for (uint32_t j = 0; j < ny; j++) {
        int32_t q = yg[j];
        if (q < 0) continue;
        uint32_t a = cnt[q], c = cnt[q + 1] - a;
        memcpy(pI(xp) + m, pos + a, (size_t)c * 4);
        for (uint32_t u = 0; u < c; u++) pI(yp)[m + u] = (int32_t)j;
        m += c;
      }
      r = pair(yp, xp);
    }
  } else *fail = 1;
done:
  free(gof), free(cnt), free(pos), free(yg);
  return r;
}

// The index filled in chunks over the pool: each key ends with its lowest position whatever the
// order of the writers (a compare-and-swap keeps the smaller), and a writer that finds its key
// present notes the repeat. A hash slot is claimed by moving its value from -1 (empty) to -2,
// its key written, then the position published; a prober that meets -2 waits for it.
struct EqFill {
  EqIndex* ix;
  K x;
  int tx;
  uint32_t nx, T;
  uint8_t rep[64];
};
static inline bool keep_lower(int32_t* p, int32_t v, int32_t i) {  // v: the present value, >= 0
  while (v > i && !__atomic_compare_exchange_n(p, &v, i, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {}
  return true;
}
static void eq_fill(void* c, int32_t t) {
  EqFill* f = (EqFill*)c;
  const EqIndex* ix = f->ix;
  uint32_t a = (uint32_t)((uint64_t)f->nx * (uint32_t)t / f->T), b = (uint32_t)((uint64_t)f->nx * (uint32_t)(t + 1) / f->T);
  bool rep = false;
  for (uint32_t i = a; i < b; i++) {
    int64_t k = mkey(f->x, f->tx, i);
    if (i + 16 < b) {  // the slot of a key further on asked for from memory now
      uint64_t h = eq_home(ix, mkey(f->x, f->tx, i + 16));
      __builtin_prefetch(ix->val + h, 1);
      if (!ix->direct) __builtin_prefetch(ix->key + h, 1);
    }
    if (ix->direct) {
      int32_t* p = ix->val + ((uint64_t)k - (uint64_t)ix->min);
      int32_t v = -1;
      if (!__atomic_compare_exchange_n(p, &v, (int32_t)i, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
        rep = keep_lower(p, v, (int32_t)i);
      continue;
    }
    uint64_t s = ((uint64_t)k * 0x9E3779B97F4A7C15ull) >> (64 - ix->bits);
    for (;;) {
      int32_t* p = ix->val + s;
      int32_t v = __atomic_load_n(p, __ATOMIC_ACQUIRE);
      if (v == -1) {
        if (!__atomic_compare_exchange_n(p, &v, -2, false, __ATOMIC_ACQUIRE, __ATOMIC_RELAXED)) continue;
        ix->key[s] = k;
        __atomic_store_n(p, (int32_t)i, __ATOMIC_RELEASE);
        break;
      }
      if (v == -2) { sched_yield(); continue; }  // rare: another writer is between claim and publish
      if (ix->key[s] != k) { s = (s + 1) & ix->mask; continue; }
      rep = keep_lower(p, v, (int32_t)i);
      break;
    }
  }
  f->rep[t] = rep;
}

// One thread fills the index from the last position down, so each key keeps its lowest; true
// when x repeats a key. A direct index takes plain stores, the repeat seen after in fewer
// slots filled than positions (a read of each slot as it is stored would wait on memory).
template <class T> static bool direct_fill(const EqIndex* ix, const T* x, uint32_t nx) {
  int32_t* val = ix->val;
  uint64_t mn = (uint64_t)ix->min;
  enum { D = 128 };
  for (uint32_t i = nx; i-- > 0;) {
    if (i >= D) __builtin_prefetch(val + ((uint64_t)(int64_t)x[i - D] - mn), 1);
    val[(uint64_t)(int64_t)x[i] - mn] = (int32_t)i;
  }
  uint64_t f = 0;
  for (uint64_t s = 0; s < ix->span; s++) f += val[s] >= 0;
  return f != nx;
}
// a hash index in batches of keys whose slots are asked for before any is read
static bool hash_fill(EqIndex* ix, K xs, int tx, uint32_t nx) {
  enum { B = 16 };
  int64_t ks[B];
  bool rep = false;
  for (uint32_t h = nx; h > 0;) {
    uint32_t e = h < (uint32_t)B ? h : (uint32_t)B;
    for (uint32_t u = 0; u < e; u++) {
      uint64_t s = eq_home(ix, ks[u] = mkey(xs, tx, h - 1 - u));
      __builtin_prefetch(ix->val + s, 1), __builtin_prefetch(ix->key + s, 1);
    }
    for (uint32_t u = 0; u < e; u++) {
      int64_t k = ks[u], s = eq_slot(ix, k);
      rep |= ix->val[s] >= 0;
      ix->val[s] = (int32_t)(h - 1 - u), ix->key[s] = k;
    }
    h -= e;
  }
  return rep;
}

static K ejx_prep(K v) {
  if (tp(v) == T_BOOL) return ct(T_BYTE, mR(v));
  if (tp(v) == T_RANGE) return gZ(mR(v));
  return mR(v);
}

// the mode of a third item: 0 every pair, 1 the first pairs, 2 dense first positions; -1 bad
static int ejx_mode(K x) {
  if (nn(x) == 2) return 0;
  K m = pK(x)[2];
  int64_t v = tp(m) == T_IA ? ip(m) : tp(m) == T_JA ? bxj(m) : -1;
  return v >= 0 && v <= 2 ? (int)v : -1;
}

K ejxC(K x) {
  if (tp(x) != T_LIST || (nn(x) != 2 && nn(x) != 3)) return et(x);
  int mode = ejx_mode(x);
  if (mode < 0) return et(x);
  K a = pK(x)[0], b = pK(x)[1];
  int ta = tp(a), tb = tp(b);
  bool ok = !isimm(a) && !isimm(b) &&
            ((intlike(ta) && intlike(tb)) || (ta == T_FLOAT && tb == T_FLOAT) || (ta == T_SYM && tb == T_SYM));
  if (!ok || _N64(a) >= 0x80000000ull || _N64(b) >= 0x80000000ull) { m0(x); return mR(ce[T_LIST]); }
  K xs = ejx_prep(a), ys = xs ? ejx_prep(b) : 0;
  if (!xs || !ys) {
    if (xs) m0(xs);
    m0(x);
    return 0;
  }
  int tx = tp(xs), ty = tp(ys);
  uint32_t nx = nn(xs), ny = nn(ys);
  K r = 0;
  int fail = 0;
  if (mode == 2 && (!nx || !ny)) {
    r = an(ny, T_INT);
    for (uint32_t j = 0; j < ny; j++) pI(r)[j] = (int32_t)nx;
  } else if (!nx || !ny) r = pair(an(0, T_INT), an(0, T_INT));
  else {
    EqIndex ix{};
    if (!eq_build(&ix, xs, tx, nx)) fail = 1;
    else {
      bool rep = false;
      int32_t T = par_thread_count(nx);
      if (T > 1) {
        EqFill f{&ix, xs, tx, nx, (uint32_t)T, {}};
        par_run(T, eq_fill, &f);
        for (int32_t t = 0; t < T; t++) rep |= f.rep[t];
      } else {
        rep = ix.direct ? bykey(tx, [&](auto z) { return direct_fill(&ix, (decltype(z))(uintptr_t)xs, nx); })
                        : hash_fill(&ix, xs, tx, nx);
      }
      if (stop_now()) fail = 3;
      else
        r = mode == 2 ? eq_dense(&ix, ys, ty, ny, nx)
            : rep && !mode ? eq_grouped(&ix, xs, tx, nx, ys, ty, ny, &fail)
                           : eq_unique(&ix, ys, ty, ny);
      if (r && stop_now()) m0(r), r = 0, fail = 3;
      if (!r && !fail) fail = 4;  // the pairs cannot be mapped: 'wsfull
      free(ix.val), free(ix.key);
    }
  }
  m0(xs), m0(ys);
  if (fail == 2) return ez(x);
  m0(x);
  if (fail >= 3) return 0;  // stopped ('stop in the error text), or 'wsfull
  return fail ? mR(ce[T_LIST]) : r;
}
