// xs_par.cpp: the multi-column sort permutation of large inputs on the worker pool. Every
// column's keys are built, ranged and rebased in parallel chunks; columns are packed, from the
// last one, into as few 64-bit radix keys as their bit ranges allow, each packed key aligned to
// the top of its bytes so that the radix split sees all 256 buckets of its first digit (a block
// of rows at a time, every column of the group in turn, while the keys are in cache); the
// groups are sorted one after the other, last first, by the stable radix engine, and a group
// whose keys are already in order (or strictly in reverse order) is not sorted at all. The permutation is the one the serial
// path gives: the same stable order of the same tuples.
#include "runtime/interrupt.h"
#include "group/group.h"
#include "lists/grade.h"
#include "lists/lists.h"
#include "runtime/par.h"
#include <math.h>

K asc(K x);
uint8_t xs_fast_off = 0;

struct alignas(64) Part { uint64_t mn, mx; double fmn, fmx; int32_t flags; };  // one per chunk
enum { F_NAN = 1, F_NEGZERO = 2, F_FRAC = 4 };

// How a column's keys are made: the raw key of a row (sign-flipped integers, symbol text ranks,
// floats as integers above their minimum or as order keys), complemented when descending, minus
// the smallest such key; bits is the width of the largest.
struct ColPlan {
  int type;
  bool compact;        // floats: integral, no NaN or -0.0, span below 2^32
  int64_t fbase;       // floats, compact: the minimum
  K codes;             // symbols: per row the index of its id among the distinct ids
  int32_t* rank;       // symbols: text rank of each distinct id
  uint64_t mn, mx;     // smallest and largest raw key
  int bits;
};

static inline uint64_t fkey(uint64_t v) {  // the order key of a float's bits
  if ((v << 1) == 0) v = 0;
  else if ((v << 1) > 0xFFE0000000000000ull) v = NF_BITS;
  uint64_t sg = (int64_t)v < 0 ? ~0ull : 0;
  return (v ^ (sg >> 1)) + 0x800FFFFFFFFFFFFEull;
}

// f(g) with g the raw key of a row for the column's type
template <class F> static void by_type(K col, const ColPlan* p, F f) {
  switch (p->type) {
    case T_BYTE: { const uint8_t* x = (const uint8_t*)pG(col); f([=](uint64_t r) { return (uint64_t)x[r] ^ 0x80u; }); break; }
    case T_CHAR: { const uint8_t* x = (const uint8_t*)pG(col); f([=](uint64_t r) { return (uint64_t)x[r]; }); break; }
    case T_SHORT: { const uint16_t* x = (const uint16_t*)pH(col); f([=](uint64_t r) { return (uint64_t)x[r] ^ 0x8000u; }); break; }
    case T_INT: { const uint32_t* x = (const uint32_t*)pI(col); f([=](uint64_t r) { return (uint64_t)x[r] ^ 0x80000000u; }); break; }
    case T_LONG: { const uint64_t* x = (const uint64_t*)pJ(col); f([=](uint64_t r) { return x[r] ^ 0x8000000000000000ull; }); break; }
    case T_SYM: { const int32_t *c = pI(p->codes), *k = p->rank; f([=](uint64_t r) { return (uint64_t)k[c[r]]; }); break; }
    default: {
      const double* x = pF(col);
      const uint64_t* u = (const uint64_t*)x;
      int64_t b = p->fbase;
      if (p->compact) f([=](uint64_t r) { return (uint64_t)((int64_t)x[r] - b); });
      else f([=](uint64_t r) { return fkey(u[r]); });
    }
  }
}

// symbols: a code per row and the rank of each code's name; a sole column of distinct names
// gives its grade at once (*grade)
static bool symplan(K col, int32_t T, ColPlan* p, int desc, K* grade) {
  uint64_t m;
  if (!sym_code_ranks(col, T, &p->codes, &p->rank, &m, desc, grade)) { err_clear(); return false; }
  p->mn = 0, p->mx = m - 1, p->bits = m > 1 ? 64 - __builtin_clzll(m - 1) : 0;
  return true;
}

static const double P52 = 4503599627370496.0, P53 = 9007199254740992.0;

// the plan of one column; false for a type the keys do not cover or scratch not had
static bool colplan(K col, uint64_t n, int32_t T, Part* pt, ColPlan* p, int desc, K* grade) {
  memset(p, 0, sizeof *p);
  p->type = tp(col);
  switch (p->type) {
    case T_BYTE: case T_CHAR: case T_SHORT: case T_INT: case T_LONG: case T_FLOAT: break;
    case T_SYM: return symplan(col, T, p, desc, grade);
    default: return false;
  }
  if (p->type == T_FLOAT) {  // flags, value range and order-key range in one pass
    const double* x = pF(col);
    pfor(n, T, [&](uint64_t a, uint64_t b, int32_t c) {
      double mn = INFINITY, mx = -INFINITY;
      uint64_t lo = ~0ull, hi = 0;
      int32_t f = 0;
      for (uint64_t i = a; i < b; i++) {
        double v = x[i], u = fabs(v);
        uint64_t k;
        memcpy(&k, &v, 8);
        k = fkey(k);
        lo = k < lo ? k : lo, hi = k > hi ? k : hi;
        if (v != v) { f |= F_NAN; continue; }
        if (v == 0 && signbit(v)) f |= F_NEGZERO;
        if (u > P53 || (u < P52 && (P52 + u) - P52 != u)) f |= F_FRAC;
        mn = v < mn ? v : mn, mx = v > mx ? v : mx;
      }
      pt[c] = {lo, hi, mn, mx, f};
    });
    double mn = INFINITY, mx = -INFINITY;
    int32_t f = 0;
    for (int32_t c = 0; c < T; c++) f |= pt[c].flags, mn = fmin(mn, pt[c].fmn), mx = fmax(mx, pt[c].fmx);
    if (!f && mx - mn < 4294967296.0) {
      p->compact = true, p->fbase = (int64_t)mn;
      int64_t s = (int64_t)mx - p->fbase;
      p->mx = (uint64_t)s, p->bits = s ? 64 - __builtin_clzll((uint64_t)s) : 0;
      return true;
    }
  } else {
    by_type(col, p, [&](auto g) {
      pfor(n, T, [&](uint64_t a, uint64_t b, int32_t c) {
        uint64_t lo = ~0ull, hi = 0;
        for (uint64_t i = a; i < b; i++) { uint64_t k = g(i); lo = k < lo ? k : lo, hi = k > hi ? k : hi; }
        pt[c].mn = lo, pt[c].mx = hi;
      });
    });
  }
  uint64_t lo = ~0ull, hi = 0;
  for (int32_t c = 0; c < T; c++) lo = pt[c].mn < lo ? pt[c].mn : lo, hi = pt[c].mx > hi ? pt[c].mx : hi;
  p->mn = lo, p->mx = hi, p->bits = hi == lo ? 0 : 64 - __builtin_clzll(hi - lo);
  return true;
}

static void plan_free(ColPlan* p) {
  if (p->codes) m0(p->codes);
  free(p->rank);
}

// What a chunk of packed keys holds: its first and last key, the OR of (key XOR its first key)
// and whether it is in order, or in strictly descending order
struct alignas(64) Run { uint64_t first, last, orx; int32_t up, dn; };
enum { KEYS_IN_ORDER, KEYS_DESCENDING, KEYS_TO_SORT };
enum : uint64_t { KEY_BLOCK = 2048 };  // rows whose keys are packed column after column in cache

// the packed keys of columns lo..hi into key (perm: the rows' current order, 0 the identity):
// KEYS_IN_ORDER, KEYS_DESCENDING (strictly: their order is the reverse), else KEYS_TO_SORT
// with *orx for the radix engine
static int pack(K cols, const ColPlan* pl, int lo, int hi, int o0, const int32_t* perm, uint64_t* key,
                 uint64_t n, int32_t T, Run* run, int desc, uint64_t* orx) {
  uint64_t fl = desc ? ~0ull : 0;
  pfor(n, T, [&](uint64_t a, uint64_t b, int32_t ch) {
    uint64_t f = 0, prev = 0, ox = 0;
    bool up = true, dn = true;
    for (uint64_t s = a; s < b; s += KEY_BLOCK) {
      uint64_t e = b - s < KEY_BLOCK ? b : s + KEY_BLOCK;
      bool put = true;  // the block's first column stores, the others add their bits
      int sh = o0;
      for (int c = hi; c >= lo; c--) {
        const ColPlan* p = &pl[c];
        if (!p->bits) continue;
        by_type(pK(cols)[c], p, [&](auto g) {
          uint64_t m = p->mn;
          if (!perm && put) for (uint64_t i = s; i < e; i++) key[i] = ((g(i) ^ fl) - m) << sh;
          else if (!perm) for (uint64_t i = s; i < e; i++) key[i] |= ((g(i) ^ fl) - m) << sh;
          else if (put) for (uint64_t i = s; i < e; i++) key[i] = ((g((uint64_t)perm[i]) ^ fl) - m) << sh;
          else for (uint64_t i = s; i < e; i++) key[i] |= ((g((uint64_t)perm[i]) ^ fl) - m) << sh;
        });
        sh += p->bits, put = false;
      }
      uint64_t i = s;
      if (s == a) f = prev = key[a], i++;
      for (; i < e; i++) {
        uint64_t v = key[i];
        ox |= v ^ f, up &= v >= prev, dn &= v < prev, prev = v;
      }
    }
    run[ch] = {f, prev, ox, up, dn};
  });
  bool up = true, dn = true;
  uint64_t ox = 0;
  for (int32_t c = 0; c < T; c++) {
    ox |= run[c].orx | (run[c].first ^ run[0].first);
    up = up && run[c].up && (!c || run[c - 1].last <= run[c].first);
    dn = dn && run[c].dn && (!c || run[c - 1].last > run[c].first);
  }
  *orx = ox;
  return up ? KEYS_IN_ORDER : dn ? KEYS_DESCENDING : KEYS_TO_SORT;
}

K xs_par(K cols, uint64_t n, int desc) {
  uint32_t nc = nn(cols);
  int32_t T = par_thread_count(n);
  if (T > 64) T = 64;
  ArenaMark mk = arena_mark();
  Part* pt = (Part*)arena_alloc(64 * sizeof(Part));
  Run* run = (Run*)arena_alloc(64 * sizeof(Run));
  // the permutations are int vectors, so that the one holding the answer is the result
  K pv = anl(n, T_INT), pv2 = pv ? anl(n, T_INT) : 0;
  uint64_t* key = pv2 ? (uint64_t*)gbig(n * 8) : 0;
  uint64_t* key2 = key ? (uint64_t*)gbig(n * 8) : 0;
  ColPlan pl[32];
  uint32_t made = 0;
  bool ok = pt && run && key2;
  if (!pv2) err_clear();
  K grade = 0;  // one column of distinct names: its grade
  for (; ok && made < nc; made++) ok = colplan(pK(cols)[made], n, T, pt, &pl[made], desc, nc == 1 ? &grade : 0);
  if (!ok || grade) {
    for (uint32_t c = 0; c < made; c++) plan_free(&pl[c]);
    gbfree(key), gbfree(key2);
    if (pv) m0(pv);
    if (pv2) m0(pv2);
    arena_release(mk);
    return grade;
  }
  // descending: keys complemented, so the smallest is the complement of the largest
  if (desc)
    for (uint32_t c = 0; c < nc; c++) pl[c].mn = ~pl[c].mx;
  int32_t *perm = pI(pv), *perm2 = pI(pv2);
  bool first = true;  // perm is still the identity (not yet written)
  for (int hi = (int)nc - 1; hi >= 0 && !stop_pending();) {
    // the group of columns lo..hi whose bit ranges fit one key, aligned to the top of its bytes
    int lo = hi, B = pl[hi].bits;
    while (lo > 0 && B + pl[lo - 1].bits <= 64) B += pl[--lo].bits;
    uint64_t orx;
    int how = B ? pack(cols, pl, lo, hi, 8 * ((B + 7) / 8) - B, first ? 0 : perm, key, n, T, run, desc, &orx) : KEYS_IN_ORDER;
    if (how == KEYS_TO_SORT) {
      if (first) pfor(n, T, [&](uint64_t a, uint64_t b, int32_t) { for (uint64_t i = a; i < b; i++) perm[i] = (int32_t)i; });
      int32_t* r = rdx_run<uint64_t, int32_t>(key, perm, key2, perm2, n, (B + 7) / 8, T, nullptr, &orx);
      if (r != perm) perm2 = perm, perm = r;
      first = false;
    } else if (how == KEYS_DESCENDING) {  // the rows in reverse
      const int32_t* pm = perm;
      int32_t* o = perm2;
      bool id = first;
      pfor(n, T, [&](uint64_t a, uint64_t b, int32_t) {
        for (uint64_t i = a; i < b; i++) o[n - 1 - i] = id ? (int32_t)i : pm[i];
      });
      int32_t* w = perm;
      perm = perm2, perm2 = w;
      first = false;
    }
    hi = lo - 1;
  }
  for (uint32_t c = 0; c < nc; c++) plan_free(&pl[c]);
  gbfree(key), gbfree(key2);
  arena_release(mk);
  if (stop_pending()) { m0(pv), m0(pv2); return 0; }  // keys left unsorted: xs answers the stop
  if (first) {  // every key group was in order already: the identity
    m0(pv2);
    pfor(n, T, [&](uint64_t a, uint64_t b, int32_t) { for (uint64_t i = a; i < b; i++) perm[i] = (int32_t)i; });
    return pv;
  }
  if (perm == pI(pv)) { m0(pv2); return pv; }
  m0(pv);
  return pv2;
}
