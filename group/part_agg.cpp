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

// The kernel steps: each table step's state is one or more of them (pagg_ops), each kept in one
// row of accumulators by group, or as exact float sums (exact_sum).
// X(op, "what it does to a group's accumulator a")
#define PAGG_OPS(X)                                                                                  \
  X(ADD,   "a += x, nulls skipped (integers wrapping by the step's fold; floats exactly)")          \
  X(NN,    "a += 1 for a value not null (an average's and the moments' count)")                     \
  X(MIN,   "a = min(a; x), nulls skipped (floats compared as floats, -0.0 made 0.0 at the end)")   \
  X(MAX,   "a = max(a; x)")                                                                        \
  X(FIRST, "a = the first row (partition << 32 | row), -1 for none")                               \
  X(LAST,  "a = the latest row")                                                                   \
  X(WADD,  "the exact sum of the products of weight and value over the pairs without a null")     \
  X(WT,    "the exact sum of the weights over those pairs (a weighted average's)")                 \
  X(SQ,    "a second round's exact sum of the squares of the deviations from the groups' means")
enum POp : int8_t {
#define X_(o, doc) PO_##o,
  PAGG_OPS(X_)
#undef X_
};
// The kernel steps of the table's step st into o (ratio: a weighted step finishing as the
// ratio): their count, 0 for count (the rows counted by group), -1 for a step pagg does not keep.
static int pagg_ops(AgStep st, bool ratio, POp* o) {
  switch (st) {
    case ST_ADD: o[0] = PO_ADD; return 1;
    case ST_COUNT: return 0;
    case ST_MIN: o[0] = PO_MIN; return 1;
    case ST_MAX: o[0] = PO_MAX; return 1;
    case ST_ADDN: o[0] = PO_ADD, o[1] = PO_NN; return 2;
    case ST_FIRST: o[0] = PO_FIRST; return 1;
    case ST_LAST: o[0] = PO_LAST; return 1;
    case ST_WADD: o[0] = PO_WADD, o[1] = PO_WT; return ratio ? 2 : 1;
    case ST_MOM: o[0] = PO_ADD, o[1] = PO_NN, o[2] = PO_SQ; return 3;
    case ST_VALS: return -1;
  }
  return -1;
}
// the count of kernel steps of the table's step st (the moments' 3, count's none)
static int steps_of(AgStep st) {
  POp o[3];
  return pagg_ops(st, true, o);
}
// Whether kernel step k is kept as exact float sums (fl: of a float column, or of longs whose
// average sums the floats they convert to).
static bool exact_sum(POp k, bool fl) {
  switch (k) {
    case PO_ADD: return fl;
    case PO_WADD: case PO_WT: case PO_SQ: return true;
    case PO_NN: case PO_MIN: case PO_MAX: case PO_FIRST: case PO_LAST: return false;
  }
  return false;
}

union Slot { int64_t j; double f; };

// groups past which a keyed call declines where they pass a quarter of the rows; up to
// ag_th.pfour (4096) of them keyed counts and sums go through four copies of the accumulators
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
  const POp* op;           // kernel steps
  const void* const* src;  // values of aggregate o in partition p at [o*P + p]
  const void* const* src2; // a weighted one's values there (src its weights), else null
  const uint8_t* lg;       // per aggregate, of a weighted one: 1 its weights long, 2 its values
  const double* const* mu; // per aggregate, of a second round's: its groups' means
  int round;               // 0: every step but the second round's; 1: those alone
  const Block* blk;
  Slot* acc;               // thread t at t*per: counts, one row per aggregate, each ng slots,
                           // then room for four copies of one row (ag_th.pfour groups at most)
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
// (PO_WADD) or weight (PO_WT) where neither holds a null, else NaN, which the sums skip
template <class X, class Y> static void pair_terms(POp op, const X* x, const Y* y, uint64_t n, double* to) {
  const double nan = __builtin_nan("");
  for (uint64_t i = 0; i < n; i++) {
    double a = pair_f(x[i]), b = pair_f(y[i]);
    to[i] = a == a && b == b ? (op == PO_WADD ? a * b : a) : nan;
  }
}
// An average's terms of a block's n long values: the floats they convert to (a long past 2^53
// rounded as it converts, as the word adds them), NaN for 0N, which the sums skip
static const double* long_terms(const int64_t* x, uint64_t n, double* to) {
  for (uint64_t i = 0; i < n; i++) to[i] = x[i] == NJ ? __builtin_nan("") : (double)x[i];
  return to;
}
static const double* pair_terms(POp op, int lg, const void* x, const void* y, uint64_t n, double* to) {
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

// One group: long sums, counts of values not null and bounds in registers, folded into the slot
// at the end (the float sums are exact, by fsum_block); true when op was one of them
static bool block_one(POp op, int t, const void* src, uint64_t n, Slot* a) {
  const double* vf = (const double*)src;
  const int64_t* vj = (const int64_t*)src;
  switch (op) {
    case PO_ADD: case PO_NN: {
      if (t == T_FLOAT) {
        if (op == PO_ADD) return false;
        v2i64 c = splat_i64(0);
        uint64_t i = 0;
        for (; i + 2 <= n; i += 2) { v2f64 x = ld_f64(vf + i); c -= (v2i64)(x == x); }
        int64_t r = hsum_i64(c);
        for (; i < n; i++) r += vf[i] == vf[i];
        a->j += r;
        return true;
      }
      if (t != T_LONG) return false;
      v2u64 c0 = (v2u64)splat_i64(0), c1 = c0;  // nulls masked out (sum) or counted (subtracted)
      v2i64 nj = splat_i64(NJ);
      uint64_t i = 0;
      bool sum = op == PO_ADD;
      for (; i + 4 <= n; i += 4) {
        v2i64 x = ld_i64(vj + i), y = ld_i64(vj + i + 2), mx = veq64(x, nj), my = veq64(y, nj);
        if (sum) c0 += (v2u64)(x & ~mx), c1 += (v2u64)(y & ~my);
        else c0 += (v2u64)mx, c1 += (v2u64)my;
      }
      int64_t r = hsum_i64((v2i64)(c0 + c1));
      if (!sum) r = (int64_t)(i + (uint64_t)r);  // the items seen less the nulls
      for (; i < n; i++) r = sum ? (int64_t)((uint64_t)r + (uint64_t)(vj[i] == NJ ? 0 : vj[i])) : r + (vj[i] != NJ);
      AgOp<ST_ADD>::merge(a->j, r);
      return true;
    }
    case PO_MIN:
      if (t == T_FLOAT) { double m = a->f; for (uint64_t i = 0; i < n; i++) m = vf[i] < m ? vf[i] : m; a->f = m; return true; }
      if (t == T_LONG) { int64_t m = a->j; for (uint64_t i = 0; i < n; i++) { int64_t x = vj[i] == NJ ? WJ : vj[i]; m = x < m ? x : m; } a->j = m; return true; }
      return false;
    case PO_MAX:  // (0N lies below the start, -0W)
      if (t == T_FLOAT) { double m = a->f; for (uint64_t i = 0; i < n; i++) m = vf[i] > m ? vf[i] : m; a->f = m; return true; }
      if (t == T_LONG) { int64_t m = a->j; for (uint64_t i = 0; i < n; i++) m = vj[i] > m ? vj[i] : m; a->j = m; return true; }
      return false;
    case PO_FIRST: case PO_LAST: case PO_WADD: case PO_WT: case PO_SQ: return false;
  }
  return false;
}

// Kernel step O over the rows [0, n) of a block whose first row has position g0, by group, of
// values T (not read by the rows kept): the steps' folds (AgOp) where a group's accumulator is
// the step's word
template <POp O, class T, class KF> static void block_step(KF key, const T* v, uint64_t n, Slot* a, int64_t g0) {
  if constexpr (O == PO_ADD) {
    static_assert(!std::is_floating_point_v<T>, "float sums are exact (fsum_block)");
    for (uint64_t i = 0; i < n; i++) AgOp<ST_ADD>::fold(a[key(i)].j, v[i]);
  } else if constexpr (O == PO_NN) {
    for (uint64_t i = 0; i < n; i++) a[key(i)].j += !ag_null(v[i]);
  } else if constexpr (O == PO_MIN || O == PO_MAX) {
    using M = AgOpMM<O == PO_MIN>;
    if constexpr (std::is_floating_point_v<T>)
      for (uint64_t i = 0; i < n; i++) M::foldf(a[key(i)].f, v[i]);
    else
      for (uint64_t i = 0; i < n; i++) M::fold(a[key(i)].j, v[i]);
  } else if constexpr (O == PO_FIRST) {
    for (uint64_t i = 0; i < n; i++) { Slot& s = a[key(i)]; if (s.j < 0) s.j = g0 + (int64_t)i; }
  } else if constexpr (O == PO_LAST) {
    for (uint64_t i = 0; i < n; i++) a[key(i)].j = g0 + (int64_t)i;
  }
}
// step O over a column of type t: floats or longs, the rows kept of any (ints too)
template <POp O, class KF> static void block_vals(int t, KF key, const void* src, uint64_t n, Slot* a, int64_t g0) {
  if constexpr (O == PO_FIRST || O == PO_LAST) block_step<O, int64_t>(key, nullptr, n, a, g0);
  else if (t == T_FLOAT) {
    if constexpr (O != PO_ADD) block_step<O, double>(key, (const double*)src, n, a, g0);
  } else if (t == T_LONG) block_step<O, int64_t>(key, (const int64_t*)src, n, a, g0);
}
// one kernel step over a block, by one dispatch over the steps (out of line: folded into the
// slice's loop, the minimums, maximums and rows kept ran 5-8% slower)
template <class KF>
__attribute__((noinline)) static void block_op(POp op, int t, KF key, const void* src, uint64_t n, Slot* a, int64_t g0) {
  if (std::is_same<KF, OneKey>::value && block_one(op, t, src, n, a + key(0))) return;
  switch (op) {
    case PO_ADD: return block_vals<PO_ADD>(t, key, src, n, a, g0);
    case PO_NN: return block_vals<PO_NN>(t, key, src, n, a, g0);
    case PO_MIN: return block_vals<PO_MIN>(t, key, src, n, a, g0);
    case PO_MAX: return block_vals<PO_MAX>(t, key, src, n, a, g0);
    case PO_FIRST: return block_vals<PO_FIRST>(t, key, src, n, a, g0);
    case PO_LAST: return block_vals<PO_LAST>(t, key, src, n, a, g0);
    case PO_WADD: case PO_WT: case PO_SQ: return;  // exact sums: fsum_block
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
// The rows counted by group through the four copies sc (keys checked: *bad when one is outside
// the groups, counted in group 0), the copies added into a.
template <class KF> static void rows_four(KF key, uint64_t n, uint64_t ng, Slot* sc, Slot* a, bool* bad) {
  Slot* c[4] = {sc, sc + ng, sc + 2 * ng, sc + 3 * ng};
  memset(sc, 0, 4 * ng * sizeof(Slot));
  bool b = false;
  auto clamp = [&](uint64_t i) { uint64_t k = key(i); b |= k >= ng; return k < ng ? k : 0; };
  uint64_t i = 0;
  for (; i + 4 <= n; i += 4)
    c[0][clamp(i)].j++, c[1][clamp(i + 1)].j++, c[2][clamp(i + 2)].j++, c[3][clamp(i + 3)].j++;
  for (; i < n; i++) c[0][clamp(i)].j++;
  *bad = b;
  for (uint64_t g = 0; g < ng; g++) a[g].j += (c[0][g].j + c[1][g].j) + (c[2][g].j + c[3][g].j);
}
// Kernel step op through the four copies sc, the copies added into a as ((0 + 1) + (2 + 3)):
// the sum of a long column, the count of values not null of a long or float column; false for
// the other steps and columns.
template <class KF>
static bool block_four(POp op, int t, KF key, const void* src, uint64_t n, uint64_t ng, Slot* sc, Slot* a) {
  Slot* c[4] = {sc, sc + ng, sc + 2 * ng, sc + 3 * ng};
  const int64_t* vj = (const int64_t*)src;
  const double* vf = (const double*)src;
  switch (op) {
    case PO_ADD:
      if (t != T_LONG) return false;
      memset(sc, 0, 4 * ng * sizeof(Slot));
      run4(key, n, c, [&](Slot& s, uint64_t i) { AgOp<ST_ADD>::fold(s.j, vj[i]); });
      break;
    case PO_NN:
      if (t != T_LONG && t != T_FLOAT) return false;
      memset(sc, 0, 4 * ng * sizeof(Slot));
      if (t == T_FLOAT) run4(key, n, c, [&](Slot& s, uint64_t i) { s.j += !ag_null(vf[i]); });
      else run4(key, n, c, [&](Slot& s, uint64_t i) { s.j += !ag_null(vj[i]); });
      break;
    case PO_MIN: case PO_MAX: case PO_FIRST: case PO_LAST: case PO_WADD: case PO_WT: case PO_SQ: return false;
  }
  for (uint64_t g = 0; g < ng; g++) {
    int64_t x = c[0][g].j;
    AgOp<ST_ADD>::merge(x, c[1][g].j), AgOp<ST_ADD>::merge(x, c[2][g].j), AgOp<ST_ADD>::merge(x, c[3][g].j);
    AgOp<ST_ADD>::merge(a[g].j, x);
  }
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
  Slot* sc = keyed && ng <= ag_th.pfour ? acc + (1 + j->nop) * ng : 0;  // the four copies' room
  if (j->round) {  // the second round's steps alone, over rows counted before
    for (uint32_t o = 0; o < j->nop; o++) {
      if (j->op[o] != PO_SQ) continue;
      uint64_t f = (uint64_t)th * (uint64_t)j->nfs + (uint64_t)j->fso[o];
      double* l = j->lv + f * 2 * ng;
      const double* v = (const double*)j->src[(uint64_t)o * j->P + b.p] + b.a;
      fsum_block(key, sq_terms(key, v, j->mu[o], n, j->wb + (uint64_t)th * j->B), n, ng, l, l + ng, j->xa + f * ng);
    }
    return;
  }
  if (!keyed) acc[key(0)].j += (int64_t)n;
  else if (sc) rows_four(key, n, ng, sc, acc, &bad);
  else
    for (uint64_t i = 0; i < n; i++) {
      uint64_t k = key(i);
      bad |= k >= ng;
      acc[k < ng ? k : 0].j++;
    }
  if (bad) { __atomic_store_n(&j->bad, 1, __ATOMIC_RELAXED); return; }
  for (uint32_t o = 0; o < j->nop; o++) {
    if (j->op[o] == PO_SQ) continue;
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
    if (!sc || !block_four(j->op[o], t, key, v, n, ng, sc, a)) block_op(j->op[o], t, key, v, n, a, g0);
  }
}

static void slot_init(const Job* j, Slot* acc) {
  uint64_t ng = j->ng;
  for (uint64_t g = 0; g < ng; g++) acc[g].j = 0;
  for (uint32_t o = 0; o < j->nop; o++) {
    Slot* a = acc + (1 + o) * ng;
    Slot s{};
    bool f = j->vt[o] == T_FLOAT;
    // the table's starts of min and max (floats as themselves: compared as floats), no row
    switch (j->op[o]) {
      case PO_MIN: f ? (void)(s.f = ag_tab[AG_MIN].f0) : (void)(s.j = ag_tab[AG_MIN].i0); break;
      case PO_MAX: f ? (void)(s.f = ag_tab[AG_MAX].f0) : (void)(s.j = ag_tab[AG_MAX].i0); break;
      case PO_FIRST: case PO_LAST: s.j = -1; break;
      case PO_ADD: case PO_NN: case PO_WADD: case PO_WT: case PO_SQ: s.j = 0; break;
    }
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
    if (j->fso[o] < 0 || (j->op[o] == PO_SQ) != (j->round == 1)) continue;
    uint64_t f = (uint64_t)t * (uint64_t)j->nfs + (uint64_t)j->fso[o];
    for (uint64_t g = 0; g < ng; g++) xs_zero(&j->xa[f * ng + g]);
    for (uint64_t q = 0; q < 2 * ng; q++) j->lv[f * 2 * ng + q] = 0.0;
  }
  uint32_t b0 = (uint32_t)par_slice(j->nblk, t, j->T), b1 = (uint32_t)par_slice(j->nblk, t + 1, j->T);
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

// A thread's accumulators e of kernel step op into d, ng groups (e of later rows): the steps'
// merges; the exact sums are merged as such (xs_merge)
static void merge_op(POp op, bool f, Slot* d, const Slot* e, uint64_t ng) {
  switch (op) {
    case PO_ADD: for (uint64_t g = 0; g < ng; g++) AgOp<ST_ADD>::merge(d[g].j, e[g].j); return;
    case PO_NN: for (uint64_t g = 0; g < ng; g++) AgOp<ST_COUNT>::merge(d[g].j, e[g].j); return;
    case PO_MIN:
      if (f) for (uint64_t g = 0; g < ng; g++) AgOpMM<true>::foldf(d[g].f, e[g].f);
      else for (uint64_t g = 0; g < ng; g++) AgOp<ST_MIN>::merge(d[g].j, e[g].j);
      return;
    case PO_MAX:
      if (f) for (uint64_t g = 0; g < ng; g++) AgOpMM<false>::foldf(d[g].f, e[g].f);
      else for (uint64_t g = 0; g < ng; g++) AgOp<ST_MAX>::merge(d[g].j, e[g].j);
      return;
    case PO_FIRST: for (uint64_t g = 0; g < ng; g++) if (d[g].j < 0) d[g] = e[g]; return;
    case PO_LAST: for (uint64_t g = 0; g < ng; g++) if (e[g].j >= 0) d[g] = e[g]; return;
    case PO_WADD: case PO_WT: case PO_SQ: return;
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
  std::vector<POp> op;
  std::vector<int64_t> fso, code(nreq), at(nreq);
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
    AgStep st = ag_tab[code[q]].step;
    POp ks[3];
    int steps = pagg_ops(st, ag_tab[code[q]].fin == FN_RATIO, ks);
    // the threads' partial states are merged: a step not exact in any order is declined
    if (steps < 0 || !ag_step[st].exact) return 0;
    if (!steps) continue;
    if (ag_step[st].weighted && !(oc2 && (c2 = column(item_long(oc2, q), code[q])))) return 0;
    // an average of longs sums the floats they convert to, exactly, as the word does (not
    // their integer sum, which differs past 2^53 and wraps past 2^63)
    bool lavg = st == ST_ADDN && t == T_LONG;
    terms |= c2 != 0 || steps == 3 || lavg;  // (the moments' squares)
    for (int h = 0; h < steps; h++) {
      POp k = ks[h];
      op.push_back(k), vt.push_back(t);
      lg.push_back(c2 ? (uint8_t)((t == T_LONG) | (tp(pK(c2)[0]) == T_LONG) << 1) : 0);
      fso.push_back(exact_sum(k, t == T_FLOAT || lavg) ? nfs++ : -1);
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
  uint64_t nblk = blk.size(), per = (1 + nop + ((uint64_t)ng <= ag_th.pfour && keyed ? 4 : 0)) * (uint64_t)ng;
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
        if ((op[o] == PO_SQ) != (r == 1)) continue;
        Slot *d = acc + (1 + o) * (uint64_t)ng, *e = s + (1 + o) * (uint64_t)ng;
        bool f = vt[o] == T_FLOAT;
        if (fso[o] >= 0) {
          XAcc *xd = xa + (uint64_t)fso[o] * ng, *xe = xa + ((uint64_t)t * nfs + fso[o]) * ng;
          for (uint64_t g = 0; g < (uint64_t)ng; g++) xs_merge(&xd[g], &xe[g]);
          continue;
        }
        merge_op(op[o], f, d, e, (uint64_t)ng);
      }
    }
  };
  combine(0);
  // the moments' second round: each group's mean from the first round's exact sum and count,
  // as the word takes it, then the squares of the deviations from it
  std::vector<double> means;
  for (uint32_t o = 0; o < nop; o++)
    if (op[o] == PO_SQ) means.resize(means.size() + (uint64_t)ng);
  if (!means.empty()) {
    double* m = means.data();
    for (uint32_t o = 0; o < nop; o++) {
      if (op[o] != PO_SQ) continue;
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
    K v = an((uint32_t)ng, (f && op[o] != PO_NN) || fso[o] >= 0 ? T_FLOAT : T_LONG);
    Slot* d = acc + (1 + o) * (uint64_t)ng;
    if (fso[o] >= 0) {  // the exact sums rounded
      XAcc* x = xa + (uint64_t)fso[o] * ng;
      for (uint64_t g = 0; g < (uint64_t)ng; g++) pF(v)[g] = xs_round(&x[g]);
    } else if (op[o] == PO_FIRST || op[o] == PO_LAST) {  // the item at the row found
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
      if (f && (op[o] == PO_MIN || op[o] == PO_MAX))
        for (uint64_t g = 0; g < (uint64_t)ng; g++) pF(v)[g] += 0.0;
    }
    kv[o] = v;
  }
  K r = an(1 + nreq, T_LIST);
  K c = an((uint32_t)ng, T_LONG);
  memcpy(pJ(c), acc, (uint64_t)ng * 8);
  pK(r)[0] = c;
  for (uint32_t q = 0; q < nreq; q++) {
    K v = 0;
    const AggDef& D = ag_tab[code[q]];
    switch (D.fin) {  // each aggregate's finish of its kernel steps' vectors
      case FN_SELF: case FN_ROW: v = mR(steps_of(D.step) ? kv[at[q]] : c); break;  // (count: the rows)
      case FN_RATIO: {  // a sum over the count of values, or the products' over the weights' (0n for none)
        K s = kv[at[q]], w = kv[at[q] + 1];
        v = an((uint32_t)ng, T_FLOAT);
        bool wt = ag_step[D.step].weighted, fl = tp(s) == T_FLOAT;
        for (uint64_t g = 0; g < (uint64_t)ng; g++)
          pF(v)[g] = wt ? ag_ratio(pF(s)[g], pF(w)[g]) : ag_avg(fl ? pF(s)[g] : (double)pJ(s)[g], (uint64_t)pJ(w)[g]);
        break;
      }
      case FN_VAR: case FN_DEV: case FN_SVAR: case FN_SDEV: {  // the squares' sum over n (or n - 1), its root
        K n = kv[at[q] + 1], sq = kv[at[q] + 2];
        v = an((uint32_t)ng, T_FLOAT);
        for (uint64_t g = 0; g < (uint64_t)ng; g++) {
          double s = pF(sq)[g];  // (a sum below zero holds a NaN square: see sq_terms)
          pF(v)[g] = ag_mfin(D.fin, s != s || s < 0 ? nanf64() : s, (uint64_t)pJ(n)[g]);
        }
        break;
      }
      case FN_MED: case FN_COV: case FN_SCOV: case FN_COR: break;  // not taken (their steps declined)
    }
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
