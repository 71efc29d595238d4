// gagg_cvm.cpp: the co-moments of two value columns per distinct key, as the co-moment builtin
// computes them over each group's rows: the pairs without a null (NaN, 0N), the means of their
// x and y, then the sums of the products of the deviations and of their squares. Each key is a
// slot: its distance from the smallest key when the keys span few values, else its code from
// the encoder. The rows are cut into fixed blocks (their length from the row count and the slot
// count only, never from the thread count); both passes run on every thread, each block adding
// its rows in row order into per-slot sums of its own, and the blocks' sums are then added slot
// by slot in block order. So the sums are the same, to the bit, at every thread count and run;
// they may differ in the last bits from the sums of one group's rows in row order. The groups
// are the slots of selected rows in order of first selected row.
#include "group/gagg.h"
#include "arith/cast.h"
#include "language/nyi.h"
#include "language/apply.h"
#include "runtime/sym.h"
#include "runtime/par.h"
#include <limits>
#include <string.h>
#include <type_traits>

// CV_SPAN: the widest key range taken as slots. A block holds CV_ROWS rows at least and sixteen
// per slot, or fewer so that there are CV_MIN blocks for the threads; the blocks' cells are
// CV_CELLS at most in all (32 bytes each), fewer blocks of more rows beyond. CV_SUB: the rows
// whose slots are found together.
// Beyond CV_NEAR slots (a block's cells past the core's own cache) each row's cells are fetched
// CV_AHEAD rows early.
enum : uint64_t { CV_SPAN = 131072, CV_ROWS = 65536, CV_MIN = 32, CV_CELLS = 1u << 21, CV_SUB = 2048,
                  CV_NEAR = 2048, CV_AHEAD = 24 };

struct CvmJob {
  const void* keys;  // key data, or the encoder's codes (then min is 0)
  int32_t kw;        // 0..3: byte, short, int, long
  int64_t min;
  uint64_t S, n, rows, blocks;
  const uint8_t* mask;
  const void* x;
  const void* y;
  int32_t xw, yw;    // 0..3 integer widths, 4 float
  // per block, a cell of four per slot (one cache line): the sums of x and y, the pairs and one
  // more than the first selected row; then the sums of the deviations' xy, xx and yy
  double* cell;
  // the merge, a cell per slot: the means of x and y, the pairs and the first row; then the
  // three co-moments and the pairs
  double* msum;
  int32_t pass;
  uint64_t next;
};

template <class VT> static inline bool cv_ok(VT v) {
  if constexpr (std::is_floating_point_v<VT>) return v == v;
  else if constexpr (sizeof(VT) == 8) return v != std::numeric_limits<VT>::min();
  else return true;
}
// one pass over a sub-block's rows (their slots gb less bias): the first rows, the sums of x
// and y and the pairs (pass 0), or the sums of the products of the deviations from the slots'
// means (pass 1)
template <int P, class XT, class YT>
static void cv_add(const CvmJob* j, uint64_t start, uint32_t m, const int32_t* rb, const uint32_t* gb, uint32_t bias,
                   double* s) {
  const XT* xp = (const XT*)j->x;
  const YT* yp = (const YT*)j->y;
  const double* mu = j->msum;
  bool far = j->S > CV_NEAR;
  for (uint32_t e = 0; e < m; e++) {
    if (far && e + CV_AHEAD < m) {  // the cells of a later row fetched while this one is added
      uint64_t h = 4 * (uint64_t)(gb[e + CV_AHEAD] - bias);
      __builtin_prefetch(s + h, 1);
      if constexpr (P != 0) __builtin_prefetch(mu + h, 0);
    }
    uint64_t i = rb ? (uint64_t)rb[e] : start + e;
    XT a = xp[i];
    YT b = yp[i];
    uint64_t g = 4 * (uint64_t)(gb[e] - bias);
    double* t = s + g;
    if constexpr (!P) {
      t[3] = t[3] == 0 ? (double)(int64_t)(i + 1) : t[3];
      if (cv_ok(a) & cv_ok(b)) t[0] += (double)a, t[1] += (double)b, t[2] += 1;
    } else if (cv_ok(a) & cv_ok(b)) {
      double dx = (double)a - mu[g], dy = (double)b - mu[g + 1];
      t[0] += dx * dy, t[1] += dx * dx, t[2] += dy * dy;
    }
  }
}
typedef void (*CvAdd)(const CvmJob*, uint64_t, uint32_t, const int32_t*, const uint32_t*, uint32_t, double*);
template <int P, class XT> static CvAdd cv_pick(int yw) {
  switch (yw) {
    case 0: return cv_add<P, XT, int8_t>;
    case 1: return cv_add<P, XT, int16_t>;
    case 2: return cv_add<P, XT, int32_t>;
    case 3: return cv_add<P, XT, int64_t>;
    default: return cv_add<P, XT, double>;
  }
}
template <int P> static CvAdd cv_pass(int xw, int yw) {
  switch (xw) {
    case 0: return cv_pick<P, int8_t>(yw);
    case 1: return cv_pick<P, int16_t>(yw);
    case 2: return cv_pick<P, int32_t>(yw);
    case 3: return cv_pick<P, int64_t>(yw);
    default: return cv_pick<P, double>(yw);
  }
}
static CvAdd cv_kernel(int pass, int xw, int yw) { return pass ? cv_pass<1>(xw, yw) : cv_pass<0>(xw, yw); }

static void cv_block(CvmJob* j, uint64_t b, uint32_t* gb, int32_t* rb) {
  double* s = j->cell + 4 * j->S * b;
  if (!j->pass) memset(s, 0, 32 * j->S);
  else for (uint64_t q = 0; q < j->S; q++) s[4 * q] = s[4 * q + 1] = s[4 * q + 2] = 0;
  CvAdd add = cv_kernel(j->pass, j->xw, j->yw);
  uint64_t lo = b * j->rows, hi = lo + j->rows < j->n ? lo + j->rows : j->n;
  for (uint64_t start = lo; start < hi; start += CV_SUB) {
    uint32_t len = (uint32_t)(hi - start < CV_SUB ? hi - start : (uint64_t)CV_SUB);
    if (j->kw == 2 && !j->mask) {  // the ints' own words, less the smallest
      add(j, start, len, nullptr, (const uint32_t*)j->keys + start, (uint32_t)j->min, s);
      continue;
    }
    const int32_t* r;
    uint32_t m = gsub(j->keys, j->kw, j->min, NOTOP, j->mask, start, len, rb, &r, gb);
    add(j, start, m, r, gb, 0, s);
  }
}
static void cv1(void* x, int32_t) {
  CvmJob* j = (CvmJob*)x;
  uint32_t gb[CV_SUB];
  int32_t rb[CV_SUB];
  for (uint64_t b; (b = __atomic_fetch_add(&j->next, 1, __ATOMIC_RELAXED)) < j->blocks;) cv_block(j, b, gb, rb);
}

// the merge of slots [lo, hi): each slot's blocks in block order (an empty one adds zeros);
// after the first pass the sums become the means (NaN without a pair, which the second pass
// then never reads)
static void cv_merge(CvmJob* j, uint64_t lo, uint64_t hi) {
  uint64_t S = j->S;
  double* ms = j->msum;
  for (uint64_t q = lo; q < hi; q++) {
    ms[4 * q] = ms[4 * q + 1] = 0;
    if (!j->pass) ms[4 * q + 2] = ms[4 * q + 3] = 0;
  }
  for (uint64_t b = 0; b < j->blocks; b++) {
    const double* s = j->cell + 4 * S * b;
    if (!j->pass)
      for (uint64_t q = lo; q < hi; q++) {
        const double* t = s + 4 * q;
        double* u = ms + 4 * q;
        if (u[3] == 0) u[3] = t[3];
        u[0] += t[0], u[1] += t[1], u[2] += t[2];
      }
    else
      for (uint64_t q = lo; q < hi; q++) {
        const double* t = s + 4 * q;
        double* u = j->cell + 4 * q;  // the first block's cells hold the co-moments
        if (b) u[0] += t[0], u[1] += t[1], u[2] += t[2];
      }
  }
  if (!j->pass)
    for (uint64_t q = lo; q < hi; q++) ms[4 * q] /= ms[4 * q + 2], ms[4 * q + 1] /= ms[4 * q + 2];
}
struct CvMerge { CvmJob* j; int32_t T; };
static void cv2(void* x, int32_t t) {
  CvMerge* m = (CvMerge*)x;
  uint64_t S = m->j->S;
  cv_merge(m->j, S * (uint64_t)t / (uint64_t)m->T, S * (uint64_t)(t + 1) / (uint64_t)m->T);
}

K gagg_cvm(K keys, K x, K y, const uint8_t* mask) {
  if (isimm(keys) || isimm(x) || isimm(y)) return 0;
  int kt = tp(keys);
  if (kt < T_BYTE || kt > T_SYM || kt == T_FLOAT || kt == T_CHAR) return 0;
  uint64_t n = nn(keys);
  if (!n || n >= gagg_rowmax || nn(x) != n || nn(y) != n) return 0;
  if (tp(x) < T_BYTE || tp(x) > T_FLOAT || tp(y) < T_BYTE || tp(y) > T_FLOAT) return 0;
  CvmJob j = {};
  j.kw = wcode(kt), j.keys = pG(keys), j.n = n, j.mask = mask, j.x = pG(x), j.y = pG(y);
  j.xw = tp(x) == T_FLOAT ? 4 : wcode(tp(x)), j.yw = tp(y) == T_FLOAT ? 4 : wcode(tp(y));
  K dist = 0, codes = 0;
  // integer keys as slots when they span few values (no more than the rows, unless bytes or
  // shorts, which the encoder does not take); the rest through the encoder
  // (null keys, whose slot the ints' own words would not give, through the encoder as well)
  uint64_t top = NOTOP;
  if (kt == T_SYM || !gspan(j.keys, j.kw, n, j.kw > 1 && n < CV_SPAN ? n : CV_SPAN, &j.min, &j.S, &top) || top != NOTOP) {
    if (penc(keys, par_thread_count(n), &dist, &codes)) { err_clear(); return 0; }
    j.keys = pI(codes), j.kw = 2, j.min = 0, j.S = nn(dist);
  }
  uint64_t S = j.S;
  uint64_t most = S * 16 < (n + CV_MIN - 1) / CV_MIN ? S * 16 : (n + CV_MIN - 1) / CV_MIN;
  j.rows = most > CV_ROWS ? most : CV_ROWS;
  j.blocks = (n + j.rows - 1) / j.rows;
  if (j.blocks * S > CV_CELLS) {
    j.blocks = CV_CELLS / S ? CV_CELLS / S : 1;
    j.rows = (n + j.blocks - 1) / j.blocks;
    j.blocks = (n + j.rows - 1) / j.rows;
  }
  uint64_t W = (n + 63) / 64;
  // the blocks' cells in the engine's heap, whose pages a repeat finds mapped
  K cells = anl(4 * S * j.blocks, T_FLOAT);
  if (!cells) err_clear();
  j.cell = cells ? pF(cells) : nullptr;
  j.msum = (double*)ag_malloc(32 * S);
  uint64_t* bits = (uint64_t*)ag_calloc(W, 8);
  K r = 0;
  if (j.cell && j.msum && bits) {
    int32_t T = par_thread_count(n);
    // the merge on the pool when the slots times the blocks are many
    int32_t TM = S * j.blocks >= 262144 ? T : 1;
    CvMerge mj = {&j, TM > (int32_t)S ? (int32_t)S : TM};
    for (j.pass = 0; j.pass < 2; j.pass++) {
      j.next = 0;
      par_run(T < (int32_t)j.blocks ? T : (int32_t)j.blocks, cv1, &j);
      par_run(mj.T, cv2, &mj);
    }
    uint64_t ng = 0;
    for (uint64_t q = 0; q < S; q++)
      if (double f = j.msum[4 * q + 3]) {
        uint64_t i = (uint64_t)f - 1;
        bits[i >> 6] |= 1ull << (i & 63), ng++;
      }
    K gi = an((uint32_t)ng, T_INT), rows = an((uint32_t)ng, T_INT), out = an(4, T_LIST);
    for (int k = 0; k < 4; k++) pK(out)[k] = an((uint32_t)ng, T_FLOAT);
    uint64_t g = 0;
    for (uint64_t w = 0; w < W; w++)
      for (uint64_t b = bits[w]; b; b &= b - 1) {
        uint64_t i = 64 * w + (uint64_t)__builtin_ctzll(b), q = (uint64_t)(kat(j.keys, j.kw, i) - j.min);
        const double* s = j.cell + 4 * q;
        pI(gi)[g] = (int32_t)q, pI(rows)[g] = (int32_t)i;
        pF(pK(out)[0])[g] = s[0], pF(pK(out)[1])[g] = s[1], pF(pK(out)[2])[g] = s[2];
        pF(pK(out)[3])[g] = j.msum[4 * q + 2];
        g++;
      }
    K kv;
    if (dist) kv = i1(dist, gi);
    else {
      kv = an((uint32_t)ng, kt);
      for (uint64_t q = 0; q < ng; q++) kput(kv, wcode(kt), q, j.min + (int64_t)pI(gi)[q]);
      m0(gi);
    }
    if (!kv) { m0(rows), m0(out); err_clear(); }
    else {
      r = an(3, T_LIST);
      pK(r)[0] = kv, pK(r)[1] = out, pK(r)[2] = rows;
    }
  }
  if (cells) m0(cells);
  free(j.msum), free(bits);
  if (dist) m0(dist), m0(codes);
  return r;
}
