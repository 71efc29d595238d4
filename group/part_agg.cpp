// part_agg.cpp: the builtin pagg, aggregates over the columns of several partitions at once
// (the mapped files of a partitioned table), the rows grouped by a dense key (the enumeration
// indexes of a symbol column, bounded by its domain's size), by partition, or all in one group. Each
// aggregate is one pass into dense accumulators; no table, no symbol and no group encoding is
// built.
//
// The partitions are cut into blocks whose bounds depend only on the partitions' sizes and the
// group count; each thread takes a run of blocks. Exact aggregates (counts, integer sums,
// minimums, maximums, first and last rows) have one accumulator per thread, combined after;
// float sums are exact (each group's an exact accumulator per thread; a block's values split
// into two levels of exact float sums per group on the way), so their bits depend neither on
// the thread count nor on the partitions' order, and equal the word `sum` over the groups; the
// weighted ones are the exact sums of a block's products (and weights) over its pairs.
// The aggregates and their codes are the table's (agtab.h); each kernel step is its step.
#include "group/group.h"
#include "group/agtab.h"
#include "group/agthresh.h"
#include "runtime/xsum.h"
#include "arith/simd.h"
#include "runtime/err.h"
#include "runtime/par.h"
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <type_traits>
#include <vector>

namespace {

// the kernel steps are the table's: ST_ADD sum (nulls skipped), ST_COUNT count of items not
// null (an average's count), ST_MIN and ST_MAX (nulls skipped), ST_FIRST and ST_LAST rows,
// ST_WADD the sum of the products of weight and value over the pairs without a null; WT_SUM,
// the weights' sum over those pairs (a weighted average's); and SQ_SUM, a second round's sum of
// the rounded squares of the values' deviations from their groups' means (the moments')
enum : int64_t { WT_SUM = 100, SQ_SUM = 101 };

union Slot { int64_t j; double f; };

// groups up to which keyed counts and sums go through four copies of the accumulators
const uint64_t FOUR = 4096;

struct Block { uint32_t p; uint32_t a, e; };

struct Job {
  uint64_t ng;
  uint32_t P, nop, nblk;
  int32_t T;
  const void* const* key;  // per partition, or null (one group)
  const uint8_t* kw;       // key width per partition: 1, 2, 4 or 8 bytes, 0 for one key kc[p]
  const int64_t* kc;
  const int* vt;           // value type per aggregate: T_LONG, T_FLOAT, T_INT (first/last only)
  const int64_t* op;       // aggregate codes
  const void* const* src;  // values of aggregate o in partition p at [o*P + p]
  const void* const* src2; // a weighted one's values there (src its weights), else null
  const uint8_t* lg;       // per aggregate, of a weighted one: 1 its weights long, 2 its values
  const double* const* mu; // per aggregate, of a second round's: its groups' means
  int round;               // 0: every step but the second round's; 1: those alone
  const Block* blk;
  Slot* acc;               // thread t at t*per: counts, one row per aggregate, each ng slots,
                           // then room for four copies of one row (FOUR groups at most)
  uint64_t per;
  const int64_t* fso;      // index among the float sums, or -1
  int64_t nfs;
  XAcc* xa;                // float sum f of thread t: group g's exact sum at xa[(t*nfs + f)*ng + g]
  double* lv;              // and its block's two levels at lv[((t*nfs + f)*2 + l)*ng + g]
  double* wb;              // a block's terms (products, weights, squares), B a thread, if any
  uint64_t B;
  int bad;
};
// a weight or value as a float: a long's 0N the NaN that the sums skip
static inline double pair_f(double d) { return d; }
static inline double pair_f(int64_t v) { return v == NJ ? __builtin_nan("") : (double)v; }
// The weighted step's terms of a block's n pairs of weights x and values y: each product
// (ST_WADD) or weight (WT_SUM) where neither holds a null, else NaN, which the sums skip
template <class X, class Y> static void pair_terms(int64_t op, const X* x, const Y* y, uint64_t n, double* to) {
  const double nan = __builtin_nan("");
  for (uint64_t i = 0; i < n; i++) {
    double a = pair_f(x[i]), b = pair_f(y[i]);
    to[i] = a == a && b == b ? (op == ST_WADD ? a * b : a) : nan;
  }
}
// An average's terms of a block's n long values: the floats they convert to (a long past 2^53
// rounded as it converts, as the word adds them), NaN for 0N, which the sums skip
static const double* long_terms(const int64_t* x, uint64_t n, double* to) {
  for (uint64_t i = 0; i < n; i++) to[i] = x[i] == NJ ? __builtin_nan("") : (double)x[i];
  return to;
}
static const double* pair_terms(int64_t op, int lg, const void* x, const void* y, uint64_t n, double* to) {
  switch (lg) {
    case 0: pair_terms(op, (const double*)x, (const double*)y, n, to); break;
    case 1: pair_terms(op, (const int64_t*)x, (const double*)y, n, to); break;
    case 2: pair_terms(op, (const double*)x, (const int64_t*)y, n, to); break;
    default: pair_terms(op, (const int64_t*)x, (const int64_t*)y, n, to);
  }
  return to;
}

struct OneKey { uint64_t c; uint64_t operator()(uint64_t) const { return c; } };  // a whole block
// A block's float sums by group, exactly: with |x| < 2^34 u for every value (u from the
// block's largest exponent), x rounded to a multiple h of u leaves r = x - h exactly, and r
// rounded to a multiple g of u 2^-35 leaves r - g exactly; a block's h (and its g) of one group,
// at most 2^18 of them, add up exactly in floats, and go into the group's exact sum at the end
// of the block, with what is left of a value past the two levels. Infinities and magnitudes
// near the ends of the range go in one by one; NaN is skipped.
template <class KF> static void fsum_block(KF key, const double* v, uint64_t n, uint64_t ng, double* l1, double* l2,
                                           XAcc* X) {
  if constexpr (std::is_same<KF, OneKey>::value) {  // a whole block of one group: the block kernel
    xs_add(&X[key(0)], v, n);
    return;
  }
  int e = xs_topexp(v, n);
  if (e < 0) return;  // zeros and NaN only
  if (e == 0x7ff || e < 60 || e > 1990) {
    for (uint64_t i = 0; i < n; i++)
      if (v[i] == v[i]) xs_add1(&X[key(i)], v[i]);
    return;
  }
  int ue = e - 1023 + 1 - 34;
  const double C1 = ldexp(1.5, ue + 52), C2 = ldexp(1.5, ue - 35 + 52);
  for (uint64_t i = 0; i < n; i++) {
    double x = v[i];
    if (x != x) continue;
    uint64_t k = key(i);
    double h = (x + C1) - C1, r = x - h, g = (r + C2) - C2;
    r -= g;
    l1[k] += h, l2[k] += g;
    if (r != 0) xs_add1(&X[k], r);
  }
  for (uint64_t k = 0; k < ng; k++) {
    if (l1[k] != 0) xs_add1(&X[k], l1[k]);
    if (l2[k] != 0) xs_add1(&X[k], l2[k]);
    l1[k] = l2[k] = 0.0;
  }
}

template <class T> struct Key {
  const T* k;
  uint64_t operator()(uint64_t i) const { return (uint64_t)(typename std::make_unsigned<T>::type)k[i]; }
};

// One group: sums, counts and bounds in registers, the float sum in eight running sums
// (fixed by n), added to the slot at the end; true when op was one of them
static bool block_one(int64_t op, int t, const void* src, uint64_t n, Slot* a) {
  if (t == T_FLOAT) {
    const double* v = (const double*)src;
    if (op == ST_ADD) {  // running sum k takes the items at i with i mod 8 = k
      v2f64 l[4] = {splat_f64(0), splat_f64(0), splat_f64(0), splat_f64(0)}, z = splat_f64(0);
      uint64_t i = 0;
      for (; i + 8 <= n; i += 8)
        for (int k = 0; k < 4; k++) { v2f64 x = ld_f64(v + i + 2 * k); l[k] += vsel<v2f64>(x == x, x, z); }
      double r[8];
      memcpy(r, l, 64);
      for (; i < n; i++) { double x = v[i]; r[i & 7] += x == x ? x : 0.0; }
      a->f += ((r[0] + r[1]) + (r[2] + r[3])) + ((r[4] + r[5]) + (r[6] + r[7]));
      return true;
    }
    if (op == ST_COUNT) {
      v2i64 c = splat_i64(0);
      uint64_t i = 0;
      for (; i + 2 <= n; i += 2) { v2f64 x = ld_f64(v + i); c -= (v2i64)(x == x); }
      int64_t r = hsum_i64(c);
      for (; i < n; i++) r += v[i] == v[i];
      a->j += r;
      return true;
    }
    if (op == ST_MIN) { double m = a->f; for (uint64_t i = 0; i < n; i++) m = v[i] < m ? v[i] : m; a->f = m; return true; }
    if (op == ST_MAX) { double m = a->f; for (uint64_t i = 0; i < n; i++) m = v[i] > m ? v[i] : m; a->f = m; return true; }
  } else if (t == T_LONG) {
    const int64_t* v = (const int64_t*)src;
    if (op == ST_ADD || op == ST_COUNT) {  // nulls masked out (sum) or counted (subtracted)
      v2u64 c0 = (v2u64)splat_i64(0), c1 = c0;
      v2i64 nj = splat_i64(NJ);
      uint64_t i = 0;
      bool sum = op == ST_ADD;
      for (; i + 4 <= n; i += 4) {
        v2i64 x = ld_i64(v + i), y = ld_i64(v + i + 2), mx = veq64(x, nj), my = veq64(y, nj);
        if (sum) c0 += (v2u64)(x & ~mx), c1 += (v2u64)(y & ~my);
        else c0 += (v2u64)mx, c1 += (v2u64)my;
      }
      int64_t r = hsum_i64((v2i64)(c0 + c1));
      if (!sum) r = (int64_t)(i + (uint64_t)r);  // the items seen less the nulls
      for (; i < n; i++) r = sum ? (int64_t)((uint64_t)r + (uint64_t)(v[i] == NJ ? 0 : v[i])) : r + (v[i] != NJ);
      a->j = (int64_t)((uint64_t)a->j + (uint64_t)r);
      return true;
    }
    if (op == ST_MIN) { int64_t m = a->j; for (uint64_t i = 0; i < n; i++) { int64_t x = v[i] == NJ ? WJ : v[i]; m = x < m ? x : m; } a->j = m; return true; }
    if (op == ST_MAX) { int64_t m = a->j; for (uint64_t i = 0; i < n; i++) m = v[i] > m ? v[i] : m; a->j = m; return true; }
  }
  return false;
}

// one aggregate over the rows [0, n) of a block whose first row has position g0 (out of line:
// folded into the slice's loop, the minimums, maximums and rows kept ran 5-8% slower)
template <class KF>
__attribute__((noinline)) static void block_op(int64_t op, int t, KF key, const void* src, uint64_t n, Slot* a, int64_t g0) {
  if (std::is_same<KF, OneKey>::value && block_one(op, t, src, n, a + key(0))) return;
  if (t == T_FLOAT) {
    const double* v = (const double*)src;
    switch (op) {
      case ST_ADD: for (uint64_t i = 0; i < n; i++) a[key(i)].f += v[i] == v[i] ? v[i] : 0.0; return;
      case ST_COUNT: for (uint64_t i = 0; i < n; i++) a[key(i)].j += v[i] == v[i]; return;
      case ST_MIN: for (uint64_t i = 0; i < n; i++) { Slot& s = a[key(i)]; if (v[i] < s.f) s.f = v[i]; } return;
      case ST_MAX: for (uint64_t i = 0; i < n; i++) { Slot& s = a[key(i)]; if (v[i] > s.f) s.f = v[i]; } return;
    }
  } else if (t == T_LONG) {
    const int64_t* v = (const int64_t*)src;
    switch (op) {
      case ST_ADD:
        for (uint64_t i = 0; i < n; i++) {
          Slot& s = a[key(i)];
          s.j = (int64_t)((uint64_t)s.j + (uint64_t)(v[i] == NJ ? 0 : v[i]));
        }
        return;
      case ST_COUNT: for (uint64_t i = 0; i < n; i++) a[key(i)].j += v[i] != NJ; return;
      case ST_MIN: for (uint64_t i = 0; i < n; i++) { Slot& s = a[key(i)]; int64_t x = v[i] == NJ ? WJ : v[i]; if (x < s.j) s.j = x; } return;
      case ST_MAX: for (uint64_t i = 0; i < n; i++) { Slot& s = a[key(i)]; if (v[i] > s.j) s.j = v[i]; } return;
    }
  }
  if (op == ST_FIRST) {
    for (uint64_t i = 0; i < n; i++) { Slot& s = a[key(i)]; if (s.j < 0) s.j = g0 + (int64_t)i; }
  } else if (op == ST_LAST) {
    for (uint64_t i = 0; i < n; i++) a[key(i)].j = g0 + (int64_t)i;
  }
}

// Keyed counts and sums through four copies c of the accumulators (row i of each run of four
// to copy i mod 4, the rows past the last run to copy 0), so that rows of one group close
// together do not wait on each other's stores
template <class KF, class U> static void run4(KF key, uint64_t n, Slot* const* c, U upd) {
  uint64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    upd(c[0][key(i)], i), upd(c[1][key(i + 1)], i + 1);
    upd(c[2][key(i + 2)], i + 2), upd(c[3][key(i + 3)], i + 3);
  }
  for (; i < n; i++) upd(c[0][key(i)], i);
}
// op -1 counts the rows (keys checked: *bad when one is outside the groups), else the sum or
// the count of items not null of a long or float column into a; the copies are added into a
// as ((0 + 1) + (2 + 3)). False when op is none of them.
template <class KF>
static bool block_four(int64_t op, int t, KF key, const void* src, uint64_t n, uint64_t ng,
                       Slot* sc, Slot* a, bool* bad) {
  bool f = t == T_FLOAT;
  if (op != -1 && !((t == T_LONG || f) && (op == ST_ADD || op == ST_COUNT))) return false;
  Slot* c[4] = {sc, sc + ng, sc + 2 * ng, sc + 3 * ng};
  memset(sc, 0, 4 * ng * sizeof(Slot));  // zero bits are 0.0 too
  const int64_t* vj = (const int64_t*)src;
  const double* vf = (const double*)src;
  if (op == -1) {
    bool b = false;
    auto clamp = [&](uint64_t i) { uint64_t k = key(i); b |= k >= ng; return k < ng ? k : 0; };
    uint64_t i = 0;
    for (; i + 4 <= n; i += 4)
      c[0][clamp(i)].j++, c[1][clamp(i + 1)].j++, c[2][clamp(i + 2)].j++, c[3][clamp(i + 3)].j++;
    for (; i < n; i++) c[0][clamp(i)].j++;
    *bad = b;
  } else if (f && op == ST_ADD) run4(key, n, c, [&](Slot& s, uint64_t i) { s.f += vf[i] == vf[i] ? vf[i] : 0.0; });
  else if (f) run4(key, n, c, [&](Slot& s, uint64_t i) { s.j += vf[i] == vf[i]; });
  else if (op == ST_ADD) run4(key, n, c, [&](Slot& s, uint64_t i) { s.j = (int64_t)((uint64_t)s.j + (uint64_t)(vj[i] == NJ ? 0 : vj[i])); });
  else run4(key, n, c, [&](Slot& s, uint64_t i) { s.j += vj[i] != NJ; });
  if (f && op == ST_ADD)
    for (uint64_t g = 0; g < ng; g++) a[g].f += (c[0][g].f + c[1][g].f) + (c[2][g].f + c[3][g].f);
  else
    for (uint64_t g = 0; g < ng; g++)
      a[g].j = (int64_t)((uint64_t)a[g].j + (uint64_t)c[0][g].j + (uint64_t)c[1][g].j + (uint64_t)c[2][g].j + (uint64_t)c[3][g].j);
  return true;
}

// The second round's terms of a block's n values: each value's rounded square of its deviation
// from its group's mean, NaN for a null (which the sums skip), -inf where the square is NaN (a
// deviation from an infinite mean): a square is never negative, so a sum below zero, or NaN
// (with an infinite square), tells the group's moments are NaN, as the word finds them
template <class KF> static const double* sq_terms(KF key, const double* x, const double* mu, uint64_t n, double* to) {
  const double nan = __builtin_nan("");
  for (uint64_t i = 0; i < n; i++) {
    double d = x[i] - mu[key(i)];
    d *= d;
    to[i] = x[i] != x[i] ? nan : d == d ? d : -INFINITY;
  }
  return to;
}

template <class KF> static void block_run(Job* j, KF key, const Block& b, int32_t th, Slot* acc) {
  uint64_t n = b.e - b.a, ng = j->ng;
  int64_t g0 = (int64_t)((uint64_t)b.p << 32 | b.a);
  // the rows counted by group, a key outside the groups counted in group 0 and marked
  bool bad = false, keyed = !std::is_same<KF, OneKey>::value;
  Slot* sc = keyed && ng <= FOUR ? acc + (1 + j->nop) * ng : 0;  // the four copies' room
  if (j->round) {  // the second round's steps alone, over rows counted before
    for (uint32_t o = 0; o < j->nop; o++) {
      if (j->op[o] != SQ_SUM) continue;
      uint64_t f = (uint64_t)th * (uint64_t)j->nfs + (uint64_t)j->fso[o];
      double* l = j->lv + f * 2 * ng;
      const double* v = (const double*)j->src[(uint64_t)o * j->P + b.p] + b.a;
      fsum_block(key, sq_terms(key, v, j->mu[o], n, j->wb + (uint64_t)th * j->B), n, ng, l, l + ng, j->xa + f * ng);
    }
    return;
  }
  if (!keyed) acc[key(0)].j += (int64_t)n;
  else if (sc) block_four(-1, 0, key, 0, n, ng, sc, acc, &bad);
  else
    for (uint64_t i = 0; i < n; i++) {
      uint64_t k = key(i);
      bad |= k >= ng;
      acc[k < ng ? k : 0].j++;
    }
  if (bad) { __atomic_store_n(&j->bad, 1, __ATOMIC_RELAXED); return; }
  for (uint32_t o = 0; o < j->nop; o++) {
    if (j->op[o] == SQ_SUM) continue;
    int t = j->vt[o];
    const uint8_t* v = (const uint8_t*)j->src[(uint64_t)o * j->P + b.p];
    v += (uint64_t)b.a * (t == T_INT ? 4 : 8);
    Slot* a = acc + (1 + o) * ng;
    if (j->fso[o] >= 0) {
      uint64_t f = (uint64_t)th * (uint64_t)j->nfs + (uint64_t)j->fso[o];
      double* l = j->lv + f * 2 * ng;
      const double* fv = (const double*)(const void*)v;
      if (const void* y = j->src2[(uint64_t)o * j->P + b.p])
        fv = pair_terms(j->op[o], j->lg[o], v, (const uint8_t*)y + 8 * (uint64_t)b.a, n, j->wb + (uint64_t)th * j->B);
      else if (t == T_LONG)
        fv = long_terms((const int64_t*)(const void*)v, n, j->wb + (uint64_t)th * j->B);
      fsum_block(key, fv, n, ng, l, l + ng, j->xa + f * ng);
      continue;
    }
    if (!sc || !block_four(j->op[o], t, key, v, n, ng, sc, a, &bad)) block_op(j->op[o], t, key, v, n, a, g0);
  }
}

static void slot_init(const Job* j, Slot* acc) {
  uint64_t ng = j->ng;
  for (uint64_t g = 0; g < ng; g++) acc[g].j = 0;
  for (uint32_t o = 0; o < j->nop; o++) {
    Slot* a = acc + (1 + o) * ng;
    Slot s;
    int64_t op = j->op[o];
    bool f = j->vt[o] == T_FLOAT;
    if (op == ST_MIN) f ? (void)(s.f = INFINITY) : (void)(s.j = WJ);
    else if (op == ST_MAX) f ? (void)(s.f = -INFINITY) : (void)(s.j = -WJ);
    else if (op == ST_FIRST || op == ST_LAST) s.j = -1;
    else if (op == ST_ADD && f) s.f = 0.0;
    else s.j = 0;
    for (uint64_t g = 0; g < ng; g++) a[g] = s;
  }
}

static void run_slice(void* c, int32_t t) {
  Job* j = (Job*)c;
  Slot* acc = j->acc + (uint64_t)t * j->per;
  if (!j->round) slot_init(j, acc);
  // the float sums of the round's steps from nothing
  uint64_t ng = j->ng;
  for (uint32_t o = 0; o < j->nop; o++) {
    if (j->fso[o] < 0 || (j->op[o] == SQ_SUM) != (j->round == 1)) continue;
    uint64_t f = (uint64_t)t * (uint64_t)j->nfs + (uint64_t)j->fso[o];
    for (uint64_t g = 0; g < ng; g++) xs_zero(&j->xa[f * ng + g]);
    for (uint64_t q = 0; q < 2 * ng; q++) j->lv[f * 2 * ng + q] = 0.0;
  }
  uint32_t b0 = (uint32_t)((uint64_t)j->nblk * (uint64_t)t / (uint64_t)j->T);
  uint32_t b1 = (uint32_t)((uint64_t)j->nblk * (uint64_t)(t + 1) / (uint64_t)j->T);
  for (uint32_t b = b0; b < b1 && !__atomic_load_n(&j->bad, __ATOMIC_RELAXED); b++) {
    const Block& k = j->blk[b];
    if (!j->key) block_run(j, OneKey{0}, k, t, acc);
    else if (!j->kw[k.p]) block_run(j, OneKey{(uint64_t)j->kc[k.p]}, k, t, acc);
    else if (j->kw[k.p] == 8) block_run(j, Key<int64_t>{(const int64_t*)j->key[k.p] + k.a}, k, t, acc);
    else if (j->kw[k.p] == 4) block_run(j, Key<int32_t>{(const int32_t*)j->key[k.p] + k.a}, k, t, acc);
    else if (j->kw[k.p] == 2) block_run(j, Key<int16_t>{(const int16_t*)j->key[k.p] + k.a}, k, t, acc);
    else block_run(j, Key<int8_t>{(const int8_t*)j->key[k.p] + k.a}, k, t, acc);
  }
}

static int64_t atom_long(K x, bool* ok) {
  *ok = true;
  if (tp(x) == T_IA) return ip(x);
  if (tp(x) == T_JA) return bxj(x);
  *ok = false;
  return 0;
}
static bool int_vec(int t) { return t >= T_BYTE && t <= T_LONG; }
// item i of an integer vector of any storage width
static int64_t item_long(K v, uint64_t i) {
  switch (tp(v)) {
    case T_BYTE: return pB(v)[i];
    case T_SHORT: return pH(v)[i];
    case T_INT: return pI(v)[i];
    default: return pJ(v)[i];
  }
}

// The accumulators and the combined result, (counts; one vector per aggregate); 0 to decline,
// or with *lim set when the accumulators cannot be had
static K part_agg(K x, bool* lim) {
  K* a = pK(x);
  bool ok;
  int64_t ng = atom_long(a[0], &ok);
  K rows = a[1], keys = a[2], cols = a[3], oc = a[4], ops = a[5], oc2 = nn(x) > 6 ? a[6] : 0;
  if (!ok || ng < 1 || ng > (1 << 22) || !int_vec(tp(rows)) || (tp(keys) != T_LIST && !int_vec(tp(keys))) ||
      tp(cols) != T_LIST || !int_vec(tp(oc)) || !int_vec(tp(ops)) || nn(oc) != nn(ops) ||
      (oc2 && (!int_vec(tp(oc2)) || nn(oc2) != nn(ops))))
    return 0;
  uint32_t P = nn(rows), nreq = nn(ops), nc = nn(cols);
  bool keyed = nn(keys) > 0, one = int_vec(tp(keys));  // one: a group per partition
  if (!P || (keyed ? nn(keys) != P : ng != 1)) return 0;
  uint64_t total = 0;
  std::vector<int64_t> rn(P);
  for (uint32_t p = 0; p < P; p++) {
    rn[p] = item_long(rows, p);
    if (rn[p] < 0 || rn[p] >> 32) return 0;
    total += (uint64_t)rn[p];
  }
  // every column a list of one vector per partition, of one type and the partition's rows
  std::vector<const void*> kp(keyed ? P : 0), src, src2;
  std::vector<uint8_t> kw(keyed ? P : 0);
  std::vector<int64_t> kc(keyed ? P : 0);
  for (uint32_t p = 0; p < P && keyed; p++) {
    if (one) {  // every row of the partition in one group
      kc[p] = item_long(keys, p);
      if (kc[p] < 0 || kc[p] >= ng) return 0;
      kw[p] = 0;
      continue;
    }
    K k = pK(keys)[p];
    int t = tp(k);
    if (!int_vec(t) || nn(k) != (uint64_t)rn[p]) return 0;
    kp[p] = pG(k), kw[p] = (uint8_t)(1 << (t - T_BYTE));
  }
  // each aggregate asked for, as the table's code, through its kernel steps (an average's sum
  // and count of values; a weighted average's sums of products and of weights; a count the
  // rows); declined through the table
  std::vector<int64_t> op, fso, code(nreq), at(nreq);
  std::vector<int> vt;
  std::vector<uint8_t> lg;
  int64_t nfs = 0;
  bool terms = false;  // steps whose terms a block computes in a buffer
  // column c, a list of one vector per partition of one type taken for aggregate a (0 if not)
  auto column = [&](int64_t c, int64_t a) -> K {
    if (c < 0 || c >= nc) return 0;
    K cl = pK(cols)[c];
    if (tp(cl) != T_LIST || nn(cl) != P) return 0;
    int t = tp(pK(cl)[0]);
    if (!ag_takes((int)a, EN_PAGG, t)) return 0;
    for (uint32_t p = 0; p < P; p++) {
      K v = pK(cl)[p];
      if (tp(v) != t || nn(v) != (uint64_t)rn[p]) return 0;
    }
    return cl;
  };
  for (uint32_t q = 0; q < nreq; q++) {
    code[q] = item_long(ops, q);
    if (code[q] < 0 || code[q] >= AG_N) return 0;
    K cl = column(item_long(oc, q), code[q]), c2 = 0;
    if (!cl) return 0;
    int t = tp(pK(cl)[0]);
    at[q] = (int64_t)op.size();
    if (code[q] == AG_COUNT) continue;
    int st = ag_tab[code[q]].step;
    if (st == ST_WADD && !(oc2 && (c2 = column(item_long(oc2, q), code[q])))) return 0;
    // an average of longs sums the floats they convert to, exactly, as the word does (not
    // their integer sum, which differs past 2^53 and wraps past 2^63)
    bool lavg = st == ST_ADDN && t == T_LONG;
    terms |= c2 != 0 || st == ST_MOM || lavg;
    // the moments: the sum and count of the values, then the second round's squares
    int steps = st == ST_MOM ? 3 : st == ST_ADDN || (st == ST_WADD && ag_tab[code[q]].fin == FN_RATIO) ? 2 : 1;
    for (int h = 0; h < steps; h++) {
      int64_t k = st;
      if (st == ST_ADDN) k = h ? ST_COUNT : ST_ADD;
      else if (st == ST_WADD) k = h ? (int64_t)WT_SUM : (int64_t)ST_WADD;
      else if (st == ST_MOM) k = h == 0 ? (int64_t)ST_ADD : h == 1 ? (int64_t)ST_COUNT : (int64_t)SQ_SUM;
      op.push_back(k), vt.push_back(t);
      lg.push_back(c2 ? (uint8_t)((t == T_LONG) | (tp(pK(c2)[0]) == T_LONG) << 1) : 0);
      fso.push_back(((t == T_FLOAT || lavg) && k == ST_ADD) || k == ST_WADD || k == WT_SUM || k == SQ_SUM ? nfs++ : -1);
      for (uint32_t p = 0; p < P; p++) src.push_back(pG(pK(cl)[p])), src2.push_back(c2 ? pG(pK(c2)[p]) : nullptr);
    }
  }
  uint32_t nop = (uint32_t)op.size();
  // src by kernel step then partition
  // many groups to few rows: the accumulators would cost more than the rows (the hash grouping
  // of the general way does better)
  if (keyed && !one && ng > (int64_t)FOUR && (uint64_t)ng > total / 4) return 0;
  // blocks of B rows (at least 64 rows a group, so that clearing a block's float sums is small)
  uint64_t B = ag_th.pblock;
  while (B < ag_th.pgroup * (uint64_t)ng) B <<= 1;
  std::vector<Block> blk;
  for (uint32_t p = 0; p < P; p++)
    for (uint64_t s = 0; s < (uint64_t)rn[p]; s += B) {
      uint64_t e = s + B < (uint64_t)rn[p] ? s + B : (uint64_t)rn[p];
      blk.push_back(Block{p, (uint32_t)s, (uint32_t)e});
    }
  uint64_t nblk = blk.size(), per = (1 + nop + ((uint64_t)ng <= FOUR && keyed ? 4 : 0)) * (uint64_t)ng;
  const uint64_t CAP = (uint64_t)1 << 25;  // slots of accumulators (256 MB)
  // exact float sums: a block holds 2^18 rows at most (4,096 groups), and each thread an exact
  // accumulator a group
  const uint64_t XB = sizeof(XAcc) / sizeof(Slot) + 2;
  if (nfs && (B > (1u << 18) || nfs * (uint64_t)ng * XB > CAP)) return 0;
  if (per > CAP) return 0;
  int32_t T = ag_threads(total);
  if ((uint64_t)T > nblk) T = nblk ? (int32_t)nblk : 1;
  while (T > 1 && ((per + nfs * (uint64_t)ng * XB) * (uint64_t)T > CAP || per * (uint64_t)T * ag_th.cost > total)) T--;
  Slot* acc = (Slot*)malloc(per * (uint64_t)T * sizeof(Slot));
  XAcc* xa = nfs ? (XAcc*)malloc((uint64_t)T * nfs * (uint64_t)ng * sizeof(XAcc)) : 0;
  double* lv = nfs ? (double*)malloc((uint64_t)T * nfs * 2 * (uint64_t)ng * 8) : 0;
  double* wb = terms ? (double*)malloc((uint64_t)T * B * 8) : 0;
  if (!acc || (nfs && (!xa || !lv)) || (terms && !wb)) { free(acc), free(xa), free(lv), free(wb); *lim = true; return 0; }
  std::vector<const double*> mu(nop);
  Job j = {(uint64_t)ng, P, nop, (uint32_t)nblk, T, keyed ? kp.data() : 0, kw.data(), kc.data(), vt.data(),
           op.data(), src.data(), src2.data(), lg.data(), mu.data(), 0, blk.data(), acc, per, fso.data(), nfs, xa,
           lv, wb, B, 0};
  par_run(T, run_slice, &j);
  if (j.bad) { free(acc), free(xa), free(lv), free(wb); return 0; }
  // thread 0's accumulators take the others' in thread order (the steps of round r)
  auto combine = [&](int r) {
    for (int32_t t = 1; t < T; t++) {
      Slot* s = acc + (uint64_t)t * per;
      if (!r) for (uint64_t g = 0; g < (uint64_t)ng; g++) acc[g].j += s[g].j;
      for (uint32_t o = 0; o < nop; o++) {
        if ((op[o] == SQ_SUM) != (r == 1)) continue;
        Slot *d = acc + (1 + o) * (uint64_t)ng, *e = s + (1 + o) * (uint64_t)ng;
        bool f = vt[o] == T_FLOAT;
        if (fso[o] >= 0) {
          XAcc *xd = xa + (uint64_t)fso[o] * ng, *xe = xa + ((uint64_t)t * nfs + fso[o]) * ng;
          for (uint64_t g = 0; g < (uint64_t)ng; g++) xs_merge(&xd[g], &xe[g]);
          continue;
        }
        for (uint64_t g = 0; g < (uint64_t)ng; g++) switch (op[o]) {
            case ST_ADD: if (!f) d[g].j = (int64_t)((uint64_t)d[g].j + (uint64_t)e[g].j); break;
            case ST_COUNT: d[g].j += e[g].j; break;
            case ST_MIN: if (f ? e[g].f < d[g].f : e[g].j < d[g].j) d[g] = e[g]; break;
            case ST_MAX: if (f ? e[g].f > d[g].f : e[g].j > d[g].j) d[g] = e[g]; break;
            case ST_FIRST: if (d[g].j < 0) d[g] = e[g]; break;
            case ST_LAST: if (e[g].j >= 0) d[g] = e[g]; break;
          }
      }
    }
  };
  combine(0);
  // the moments' second round: each group's mean from the first round's exact sum and count,
  // as the word takes it, then the squares of the deviations from it
  std::vector<double> means;
  for (uint32_t o = 0; o < nop; o++)
    if (op[o] == SQ_SUM) means.resize(means.size() + (uint64_t)ng);
  if (!means.empty()) {
    double* m = means.data();
    for (uint32_t o = 0; o < nop; o++) {
      if (op[o] != SQ_SUM) continue;
      const XAcc* x = xa + (uint64_t)fso[o - 2] * ng;
      const Slot* c = acc + (1 + (o - 1)) * (uint64_t)ng;
      for (uint64_t g = 0; g < (uint64_t)ng; g++) {
        XAcc u = x[g];
        m[g] = c[g].j ? xs_round(&u) / (double)c[g].j : nanf64();
      }
      mu[o] = m, m += ng;
    }
    j.round = 1;
    par_run(T, run_slice, &j);
    combine(1);
  }
  free(wb);
  // each kernel step's vector, then each aggregate's from them
  std::vector<K> kv(nop);
  for (uint32_t o = 0; o < nop; o++) {
    bool f = vt[o] == T_FLOAT;
    K v = an((uint32_t)ng, (f && op[o] != ST_COUNT) || fso[o] >= 0 ? T_FLOAT : T_LONG);
    Slot* d = acc + (1 + o) * (uint64_t)ng;
    if (fso[o] >= 0) {  // the exact sums rounded
      XAcc* x = xa + (uint64_t)fso[o] * ng;
      for (uint64_t g = 0; g < (uint64_t)ng; g++) pF(v)[g] = xs_round(&x[g]);
    } else if (op[o] == ST_FIRST || op[o] == ST_LAST) {  // the item at the row found
      for (uint64_t g = 0; g < (uint64_t)ng; g++) {
        int64_t q = d[g].j;
        const uint8_t* sv = q < 0 ? 0 : (const uint8_t*)src[(uint64_t)o * P + ((uint64_t)q >> 32)];
        uint64_t i = (uint64_t)q & 0xffffffffu;
        if (f) pF(v)[g] = sv ? ((const double*)sv)[i] : nanf64();
        else if (vt[o] == T_INT) pJ(v)[g] = sv && ((const int32_t*)sv)[i] != NI32 ? ((const int32_t*)sv)[i] : NJ;
        else pJ(v)[g] = sv ? ((const int64_t*)sv)[i] : NJ;
      }
    } else {
      memcpy(pG(v), d, (uint64_t)ng * 8);
      // a float minimum or maximum is never -0.0
      if (f && (op[o] == ST_MIN || op[o] == ST_MAX))
        for (uint64_t g = 0; g < (uint64_t)ng; g++) pF(v)[g] += 0.0;
    }
    kv[o] = v;
  }
  K r = an(1 + nreq, T_LIST);
  K c = an((uint32_t)ng, T_LONG);
  memcpy(pJ(c), acc, (uint64_t)ng * 8);
  pK(r)[0] = c;
  for (uint32_t q = 0; q < nreq; q++) {
    K v;
    if (code[q] == AG_COUNT) v = mR(c);
    else if (ag_tab[code[q]].step == ST_MOM) {  // the squares' sum over n (or n - 1), its root
      K n = kv[at[q] + 1], sq = kv[at[q] + 2];
      int f = ag_tab[code[q]].fin;
      v = an((uint32_t)ng, T_FLOAT);
      for (uint64_t g = 0; g < (uint64_t)ng; g++) {
        double s = pF(sq)[g];  // (a sum below zero holds a NaN square: see sq_terms)
        pF(v)[g] = ag_mfin(f, s != s || s < 0 ? nanf64() : s, (uint64_t)pJ(n)[g]);
      }
    } else if (code[q] == AG_WAVG) {  // the products' sum over the weights' (0n for none)
      K s = kv[at[q]], w = kv[at[q] + 1];
      v = an((uint32_t)ng, T_FLOAT);
      for (uint64_t g = 0; g < (uint64_t)ng; g++) pF(v)[g] = ag_ratio(pF(s)[g], pF(w)[g]);
    } else if (code[q] == AG_AVG) {  // the sum over the count of values (0n for none)
      K s = kv[at[q]], n = kv[at[q] + 1];
      v = an((uint32_t)ng, T_FLOAT);
      bool fl = tp(s) == T_FLOAT;
      for (uint64_t g = 0; g < (uint64_t)ng; g++) {
        int64_t m = pJ(n)[g];
        double t = fl ? pF(s)[g] : (double)pJ(s)[g];
        pF(v)[g] = ag_avg(t, (uint64_t)m);
      }
    } else v = mR(kv[at[q]]);
    pK(r)[1 + q] = v;
  }
  for (uint32_t o = 0; o < nop; o++) m0(kv[o]);
  free(acc), free(xa), free(lv);
  return r;
}

}  // namespace

// pagg (ng; rows; keys; cols; oc; op[; oc2]): over P partitions of rows[p] rows, grouped by
// keys (one index vector per partition, of any integer width, each below ng; or an integer
// vector of one group per partition, below ng) or, keys empty and ng 1, in one group, the
// aggregate op[i] of column oc[i] of cols (each a list of one vector per partition), of a
// weighted one the weights oc[i] and the values oc2[i]: (rows per group; one vector of ng per
// aggregate). Empty groups' first and last items are null. () declines: a key outside the
// groups, columns of other types or counts, more than 4096 groups and more than a quarter of
// the rows, or accumulators past 256 MB.
K paggC(K x) {
  if (tp(x) != T_LIST || (nn(x) != 6 && nn(x) != 7)) { m0(x); return et0(); }
  bool lim = false;
  K r = part_agg(x, &lim);
  m0(x);
  if (lim) return ez0();
  return r ? r : mR(ce[T_LIST]);
}
