// gagg_cvm.cpp: the co-moments of two value columns per distinct key, to the bit as the
// co-moment builtin gives them over each group's values: the selected rows' pairs of values are
// gathered slot by slot in row order, as they are, and the builtin's own kernel runs over each
// slot's pairs. Each key is a slot: its distance from the smallest key when the keys span few
// values, else its code from the encoder. The gathering is a stable counting sort over blocks
// of rows: each block counts its rows of every slot, then puts them after those of the blocks
// before it. So the gathered pairs, and the results, are the same at every thread count. The
// groups are the slots of selected rows in order of first selected row. Two long columns whose
// values fit fewer bytes are gathered at that width, their nulls kept as the narrow type's least
// value, so the put pass writes and the kernel reads an eighth to a half of the bytes.
#include "group/gagg.h"
#include "arith/cast.h"
#include "arith/kern_reduce.h"
#include "language/nyi.h"
#include "language/apply.h"
#include "runtime/sym.h"
#include "runtime/par.h"
#include "arith/simd.h"
#include <stdlib.h>
#include <initializer_list>
#include <limits>
#include <type_traits>
#include <string.h>

// CV_SPAN: the widest key range taken as slots. A block holds ag_th.rows rows at least, four
// blocks a thread at most, and the blocks' counts CV_CELLS at most in all. CV_SUB: the rows whose
// slots are found together. CV_RUN: the most slots of one job of the kernels. A thread stages
// each slot's pairs in a line of 64, 32 or 16 bytes, the widest whose lines take CV_WC bytes at
// most on one thread (so they stay in the core's cache), CV_WCP on several (where a slot's run
// of a block is short, lines written in parts by two threads cost more than lines kept in the
// shared cache), when a line holds two pairs at least. CV_GIVEN: the most slots of integer pairs
// whose means the put pass finds (pairs of bytes or of shorts find theirs over the gathered
// pairs, at any number of slots).
enum : uint64_t { CV_SPAN = 131072, CV_CELLS = 1u << 21, CV_SUB = 2048, CV_RUN = 64,
                  CV_WC = 262144, CV_WCP = 1048576, CV_GIVEN = 4096 };

struct CvmJob {
  const void* keys;  // key data, or the encoder's codes (then min is 0)
  int32_t kw;        // 0..3: byte, short, int, long
  int64_t min;
  uint64_t S, n, rows, blocks;
  uint64_t Sp, As;   // a block's counts and a put job's sums apart: S and 3 S up to whole lines
  const uint8_t* mask;
  const void* x;
  const void* y;
  int32_t xw, yw;    // as the pairs store them: 0..3 integer widths, 4 float, 5..7 CvNull widths
  bool narrowed;     // two long columns stored narrower
  uint64_t wc;       // the bytes of a put job's lines at most
  uint32_t pw;       // bytes a pair
  // per block, a count per slot: its selected rows of the block, then where the block's next
  // row of the slot goes among the gathered values; after the blocks' counts, their first rows
  // of each slot
  uint32_t* cnt;
  uint32_t* at;      // per slot, where its values start among the gathered ones (and at[S] their end)
  int32_t* first;    // per slot, its first selected row
  void* pairs;       // the gathered values of x and y, CvPair of their types
  double* out;       // per slot, the builtin's four results
  uint32_t* slots;    // when not null, the rows' slots as the counts find them, then the keys
  // integer pairs over few slots: each put job's sums (CvWc) and largest magnitudes, then per
  // slot the pairs' count and means as the builtin's first pass finds them (a count of -1: none)
  uint64_t* acc;
  uint64_t* big;
  double* given;
  int32_t pass;
  uint64_t next, run;  // the next block or job; the slots of a job of the kernels
};

// A thread's part of the put pass. Its staging of the pairs while its slots' lines fit the
// core's cache: a line per slot, written out whole once full, so the put pass writes each slot's
// run a line at a time instead of a pair at a time to as many places as there are slots. For
// integer pairs over few slots, its slots' sums of x and y and pairs without a null, and the
// largest magnitudes of x and y.
struct CvWc {
  uint8_t* line;  // lb bytes a slot, or null
  uint8_t* fill;  // per slot, its pairs staged
  uint32_t lb;
  uint64_t* acc;  // 3 a slot, or null
  uint64_t big[2];
};
// the bytes of one line, of lb 16, 32 or 64, copied as a whole
static inline void cv_line(void* to, const void* from, uint32_t lb) {
  if (lb == 64) memcpy(to, from, 64);
  else if (lb == 32) memcpy(to, from, 32);
  else memcpy(to, from, 16);
}
template <class I> static inline uint64_t cv_mag(I a) { return a < 0 ? 0 - (uint64_t)a : (uint64_t)a; }

// a value of the column as the pairs store it: as it is, or a long narrowed (its 0N as the
// narrow type's least value when the type keeps nulls)
template <class T, class S> static inline T cv_to(S a) {
  if constexpr (std::is_same_v<T, S>) return a;
  else if constexpr (cv_null<T>::value) {
    typedef decltype(T::v) I;
    return T{a == NJ ? std::numeric_limits<I>::min() : (I)a};
  } else return (T)a;
}
// bytes and shorts: no nulls, every pair counted, magnitudes bounded by the width
template <class T> constexpr bool cv_short = std::is_integral_v<T> && sizeof(T) <= 2;
template <class XS, class YS, class XT, class YT, bool LINES, bool SUM>
static void cv_put1(const CvmJob* j, uint64_t start, uint32_t m, const int32_t* rb, const uint32_t* gb, uint32_t bias,
                    uint32_t* cur, CvWc* w) {
  typedef CvPair<XT, YT> P;
  const XS* xp = (const XS*)j->x;
  const YS* yp = (const YS*)j->y;
  P* to = (P*)j->pairs;
  uint32_t lb = w->lb, L = LINES ? lb / (uint32_t)sizeof(P) : 0;
  P* line = (P*)w->line;
  uint8_t* fill = w->fill;
  uint64_t* acc = w->acc;
  uint64_t bx = w->big[0], by = w->big[1];
  for (uint32_t e = 0; e < m; e++) {
    uint64_t i = rb ? (uint64_t)rb[e] : start + e;
    uint32_t s = gb[e] - bias;
    XT a = cv_to<XT>(xp[i]);
    YT b = cv_to<YT>(yp[i]);
    if constexpr (SUM && cv_short<XT> && cv_short<YT>) {  // no nulls, magnitudes of 2^15 at most
      uint64_t* t = acc + 3 * s;
      t[0] += (uint64_t)(int64_t)a, t[1] += (uint64_t)(int64_t)b;
    } else if constexpr (SUM) {
      if (cvm_ok(a) & cvm_ok(b)) {
        uint64_t* t = acc + 3 * s;  // (wrapping; the sums used are below 2^53)
        t[0] += (uint64_t)(int64_t)a, t[1] += (uint64_t)(int64_t)b, t[2]++;
        uint64_t u = cv_mag(a), v = cv_mag(b);
        bx = u > bx ? u : bx, by = v > by ? v : by;
      }
    }
    if constexpr (LINES) {
      uint32_t f = fill[s];
      line[L * s + f] = {a, b};
      if (++f == L) cv_line(to + cur[s], line + L * s, lb), cur[s] += L, f = 0;
      fill[s] = (uint8_t)f;
    } else to[cur[s]++] = {a, b};
  }
  if constexpr (cv_short<XT> && cv_short<YT>) bx = by = 32768;
  w->big[0] = bx, w->big[1] = by;
}
// the rows of a sub-block (their slots gb less bias) put at their slots' next places, through
// the thread's lines when it has them (then the block's end writes out what they hold)
template <class XT, class YT, class XS = XT, class YS = YT>
static void cv_put(const CvmJob* j, uint64_t start, uint32_t m, const int32_t* rb, const uint32_t* gb, uint32_t bias,
                   uint32_t* cur, CvWc* w) {
  static_assert(sizeof(CvPair<XT, YT>) == 2 * (sizeof(XT) > sizeof(YT) ? sizeof(XT) : sizeof(YT)));
  constexpr bool I = !std::is_floating_point_v<XT> && !std::is_floating_point_v<YT>;
  if (I && w->acc && w->line) cv_put1<XS, YS, XT, YT, true, I>(j, start, m, rb, gb, bias, cur, w);
  else if (I && w->acc) cv_put1<XS, YS, XT, YT, false, I>(j, start, m, rb, gb, bias, cur, w);
  else if (w->line) cv_put1<XS, YS, XT, YT, true, false>(j, start, m, rb, gb, bias, cur, w);
  else cv_put1<XS, YS, XT, YT, false, false>(j, start, m, rb, gb, bias, cur, w);
}
// what the lines hold written out at their slots' next places
static void cv_drain(const CvmJob* j, uint32_t* cur, CvWc* w) {
  for (uint64_t s = 0; s < j->S; s++)
    if (uint32_t f = w->fill[s]) {
      memcpy((char*)j->pairs + (uint64_t)cur[s] * j->pw, w->line + (uint64_t)w->lb * s, f * j->pw);
      cur[s] += f, w->fill[s] = 0;
    }
}
typedef void (*CvPut)(const CvmJob*, uint64_t, uint32_t, const int32_t*, const uint32_t*, uint32_t, uint32_t*, CvWc*);
template <class XT> static CvPut cv_pick(int yw) {
  switch (yw) {
    case 0: return cv_put<XT, int8_t>;
    case 1: return cv_put<XT, int16_t>;
    case 2: return cv_put<XT, int32_t>;
    case 3: return cv_put<XT, int64_t>;
    default: return cv_put<XT, double>;
  }
}
// the kernel that puts the pairs of widths xw and yw; narrowed: of two long columns
static CvPut cv_kernel(int xw, int yw, bool narrowed) {
  if (narrowed) switch (xw) {
      case 0: return cv_put<int8_t, int8_t, int64_t, int64_t>;
      case 1: return cv_put<int16_t, int16_t, int64_t, int64_t>;
      case 2: return cv_put<int32_t, int32_t, int64_t, int64_t>;
      case 5: return cv_put<CvNull<int8_t>, CvNull<int8_t>, int64_t, int64_t>;
      case 6: return cv_put<CvNull<int16_t>, CvNull<int16_t>, int64_t, int64_t>;
      default: return cv_put<CvNull<int32_t>, CvNull<int32_t>, int64_t, int64_t>;
    }
  switch (xw) {
    case 0: return cv_pick<int8_t>(yw);
    case 1: return cv_pick<int16_t>(yw);
    case 2: return cv_pick<int32_t>(yw);
    case 3: return cv_pick<int64_t>(yw);
    default: return cv_pick<double>(yw);
  }
}

// block b's rows: counted by slot (pass 0), or put in place (pass 1)
static void cv_block(CvmJob* j, uint64_t b, uint32_t* gb, int32_t* rb, CvWc* w) {
  uint32_t* c = j->cnt + j->Sp * b;
  int32_t* f = (int32_t*)j->cnt + j->Sp * (j->blocks + b);
  if (!j->pass) memset(c, 0, 4 * j->S);
  CvPut put = j->pass ? cv_kernel(j->xw, j->yw, j->narrowed) : nullptr;
  uint64_t lo = b * j->rows, hi = lo + j->rows < j->n ? lo + j->rows : j->n;
  for (uint64_t start = lo; start < hi; start += CV_SUB) {
    uint32_t len = (uint32_t)(hi - start < CV_SUB ? hi - start : (uint64_t)CV_SUB), m = len, bias = 0;
    const int32_t* r = nullptr;
    const uint32_t* g = gb;
    if (j->kw == 2 && !j->mask)  // the ints' own words, less the smallest
      g = (const uint32_t*)j->keys + start, bias = (uint32_t)j->min;
    else m = gsub(j->keys, j->kw, j->min, NOTOP, j->mask, start, len, rb, &r, gb);
    if (!put && j->slots) memcpy(j->slots + start, gb, 4 * m);
    if (put) put(j, start, m, r, g, bias, c, w);
    else
      for (uint32_t e = 0; e < m; e++) {
        uint32_t s = g[e] - bias, v = c[s];
        if (!v) f[s] = r ? r[e] : (int32_t)(start + e);
        c[s] = v + 1;
      }
  }
  if (w && w->line) cv_drain(j, c, w);
}
static void cv1(void* x, int32_t t) {
  CvmJob* j = (CvmJob*)x;
  uint32_t gb[CV_SUB];
  int32_t rb[CV_SUB];
  CvWc wc = {}, *w = nullptr;
  uint32_t lb = 64;
  while (lb > 16 && lb * j->S > j->wc) lb /= 2;
  if (j->pass) {
    w = &wc, wc.acc = j->acc ? j->acc + j->As * (uint64_t)t : nullptr;
    if (lb * j->S <= j->wc && lb >= 2 * j->pw) {  // (without the lines when they cannot be had)
      wc.lb = lb;
      wc.line = (uint8_t*)aligned_alloc(64, (lb * j->S + 63) / 64 * 64);
      wc.fill = (uint8_t*)calloc(j->S, 1);
      if (!wc.line || !wc.fill) free(wc.line), free(wc.fill), wc.line = nullptr, wc.fill = nullptr;
    }
  }
  for (uint64_t b; (b = __atomic_fetch_add(&j->next, 1, __ATOMIC_RELAXED)) < j->blocks;) cv_block(j, b, gb, rb, w);
  if (wc.acc) j->big[2 * t] = wc.big[0], j->big[2 * t + 1] = wc.big[1];
  free(wc.line), free(wc.fill);
}
// the builtin's kernel over the values of each slot that has rows
static void cv2(void* x, int32_t) {
  CvmJob* j = (CvmJob*)x;
  for (uint64_t lo; (lo = j->run * __atomic_fetch_add(&j->next, 1, __ATOMIC_RELAXED)) < j->S;)
    for (uint64_t q = lo, hi = lo + j->run < j->S ? lo + j->run : j->S; q < hi; q++)
      if (uint32_t a = j->at[q]; j->at[q + 1] > a) {
        const double* g = j->given && j->given[3 * q] >= 0 ? j->given + 3 * q : nullptr;
        double m[3];
        const void* p = (const char*)j->pairs + (uint64_t)a * j->pw;
        if (!g && cvm_means(p, j->xw, j->yw, j->at[q + 1] - a, m)) g = m;
        cvmP(p, j->xw, j->yw, j->at[q + 1] - a, j->out + 4 * q, g);
      }
}
// The integer pairs' count and means of each slot from the put jobs' sums, where the builtin's
// first pass finds the same: its partial sums in floats are exact while the slot's pairs times
// the largest magnitude stay below 2^53, so its means are the exact sums over the count.
static void cv_given(CvmJob* j, int32_t TB) {
  uint64_t bx = 0, by = 0;
  for (int32_t t = 0; t < TB; t++) {
    bx = j->big[2 * t] > bx ? j->big[2 * t] : bx;
    by = j->big[2 * t + 1] > by ? j->big[2 * t + 1] : by;
  }
  uint64_t b = bx > by ? bx : by;
  for (uint64_t q = 0; q < j->S; q++) {
    uint64_t n = j->at[q + 1] - j->at[q];
    double* g = j->given + 3 * q;
    g[0] = -1;
    if (!n || (unsigned __int128)b * n >= (unsigned __int128)1 << 53) continue;
    uint64_t sx = 0, sy = 0, c = 0;
    for (int32_t t = 0; t < TB; t++) {
      const uint64_t* a = j->acc + j->As * (uint64_t)t + 3 * q;
      sx += a[0], sy += a[1], c += a[2];
    }
    if (j->xw <= 1 && j->yw <= 1) c = n;  // (bytes and shorts: every pair, uncounted)
    double m = (double)c;
    g[0] = m, g[1] = (double)(int64_t)sx / m, g[2] = (double)(int64_t)sy / m;
  }
}
// the blocks' counts become their places: each slot's values start after those of the slots
// before it, each block's after those of the blocks before it (run: a slot's next place);
// their number. A slot's first row is that of the first block with its rows.
static uint64_t cv_places(CvmJob* j, uint32_t* run) {
  uint64_t S = j->S, tot = 0;
  // ranges of slots on the pool when the counts are many: each slot's runs are its own
  int32_t U = S * j->blocks >= ag_th.span ? ag_threads(S * j->blocks) : 1;
  pfor(S, U, [&](uint64_t a, uint64_t e, int32_t) {
    memset(run + a, 0, 4 * (e - a));
    for (uint64_t b = 0; b < j->blocks; b++) {
      const uint32_t* c = j->cnt + j->Sp * b;
      const int32_t* f = (const int32_t*)j->cnt + j->Sp * (j->blocks + b);
      for (uint64_t q = a; q < e; q++) {
        if (!run[q] && c[q]) j->first[q] = f[q];
        run[q] += c[q];
      }
    }
  });
  for (uint64_t q = 0; q < S; q++) {
    uint32_t t = run[q];
    j->at[q] = run[q] = (uint32_t)tot, tot += t;
  }
  j->at[S] = (uint32_t)tot;
  pfor(S, U, [&](uint64_t a, uint64_t e, int32_t) {
    for (uint64_t b = 0; b < j->blocks; b++) {
      uint32_t* c = j->cnt + j->Sp * b;
      for (uint64_t q = a; q < e; q++) {
        uint32_t t = c[q];
        c[q] = run[q], run[q] += t;
      }
    }
  });
  return tot;
}

// The width two long columns of n rows are gathered at, the values being the same: 0..2 for
// 1, 2 or 4 bytes when neither holds 0N, 5..7 when one does (0N then stored as the narrow
// type's least value, which no value then takes); -1 to keep them as longs. The bound is the OR
// of the values' magnitudes (v, or ~v when negative), 0N left out, two lanes at a time: one
// 64-bit compare a lane where their range (gmmN) takes two, which the vector unit lacks.
static int cv_narrow(const int64_t* x, const int64_t* y, uint64_t n) {
  int32_t T = ag_threads(n);
  uint64_t bits[64], nul[64];
  pfor(n, T, [&](uint64_t a, uint64_t b, int32_t t) {
    const v2i64 z = splat_i64(0), nj = splat_i64(NJ);
    v2i64 m = z, u = z;
    uint64_t ms = 0, us = 0;
    for (const int64_t* p : {x, y}) {
      uint64_t i = a;
      for (; i + 2 <= b; i += 2) {
        v2i64 v = ld_i64(p + i), e = veq64(v, nj);
        m |= (v ^ vgt64(z, v)) & ~e, u |= e;
      }
      for (; i < b; i++) {
        int64_t v = p[i];
        if (v == NJ) us = 1;
        else ms |= (uint64_t)(v < 0 ? ~v : v);
      }
    }
    bits[t] = ms | (uint64_t)(m[0] | m[1]), nul[t] = us | (uint64_t)(u[0] | u[1]);
  });
  uint64_t m = 0, u = 0;
  for (int32_t t = 0; t < T && t < 64; t++) m |= bits[t], u |= nul[t];
  // with 0N among them the values keep clear of the least value: a bound of half the width's
  int h = u ? 1 : 0;
  int w = m < (128u >> h) ? 0 : m < (32768u >> h) ? 1 : m < (2147483648ull >> h) ? 2 : -1;
  return w < 0 ? -1 : u ? w + 5 : w;
}

K gagg_cvm(K keys, K x, K y, const uint8_t* mask) {
  if (isimm(keys) || isimm(x) || isimm(y)) return 0;
  int kt = tp(keys);
  if (!ag_key(EN_GCVM, kt)) return 0;
  uint64_t n = nn(keys);
  if (n >= gagg_rowmax || nn(x) != n || nn(y) != n) return 0;
  if (tp(x) < T_BYTE || tp(x) > T_FLOAT || tp(y) < T_BYTE || tp(y) > T_FLOAT) return 0;
  if (!n) {  // no rows: no group
    K r = an(3, T_LIST), out = an(4, T_LIST);
    for (int k = 0; k < 4; k++) pK(out)[k] = an(0, T_FLOAT);
    pK(r)[0] = an(0, kt), pK(r)[1] = out, pK(r)[2] = an(0, T_INT);
    return r;
  }
  CvmJob j = {};
  j.kw = wcode(kt), j.keys = pG(keys), j.n = n, j.mask = mask, j.x = pG(x), j.y = pG(y);
  j.xw = tp(x) == T_FLOAT ? 4 : wcode(tp(x)), j.yw = tp(y) == T_FLOAT ? 4 : wcode(tp(y));
  if (j.xw == 3 && j.yw == 3) {
    int w = cv_narrow(pJ(x), pJ(y), n);
    if (w >= 0) j.xw = j.yw = w, j.narrowed = true;
  }
  int lx = j.xw == 4 ? 3 : j.xw >= 5 ? j.xw - 5 : j.xw, ly = j.yw == 4 ? 3 : j.yw >= 5 ? j.yw - 5 : j.yw;
  j.pw = 2u << (lx > ly ? lx : ly);  // the wider field aligns the pair
  K dist = 0, codes = 0;
  // integer keys as slots when they span few values (no more than the rows, unless bytes or
  // shorts, which the encoder does not take); the rest through the encoder
  // (null keys, whose slot the ints' own words would not give, through the encoder as well)
  uint64_t top = NOTOP;
  if (kt == T_SYM || !gspan(j.keys, j.kw, n, j.kw > 1 && n < CV_SPAN ? n : CV_SPAN, &j.min, &j.S, &top) || top != NOTOP) {
    if (penc(keys, ag_threads(n), &dist, &codes)) { err_clear(); return 0; }
    j.keys = pI(codes), j.kw = 2, j.min = 0, j.S = nn(dist);
  }
  uint64_t S = j.S;
  int32_t T = ag_threads(n);
  j.blocks = (n + ag_th.rows - 1) / ag_th.rows;
  if (j.blocks > 4 * (uint64_t)T) j.blocks = 4 * (uint64_t)T;
  j.Sp = (S + 15) & ~(uint64_t)15, j.As = (3 * S + 7) & ~(uint64_t)7;  // (no line shared between threads)
  if (j.blocks * j.Sp > CV_CELLS) j.blocks = CV_CELLS / j.Sp ? CV_CELLS / j.Sp : 1;
  j.rows = (n + j.blocks - 1) / j.blocks;
  j.blocks = (n + j.rows - 1) / j.rows;
  j.wc = T > 1 ? CV_WCP : CV_WC;
  uint64_t W = (n + 63) / 64;
  // the counts and the gathered values in the engine's heap, whose pages a repeat finds mapped
  K cnts = anl(2 * j.Sp * j.blocks + 16, T_INT), vals = 0, slots = 0;
  if (!cnts) err_clear();
  // long keys without a mask: their slots kept, as ints, for the pass that puts the rows
  if (j.kw == 3 && !mask && !(slots = anl(n, T_INT))) err_clear();
  j.slots = slots ? (uint32_t*)pI(slots) : nullptr;
  j.cnt = cnts ? (uint32_t*)(((uintptr_t)pI(cnts) + 63) & ~(uintptr_t)63) : nullptr;
  j.at = (uint32_t*)ag_malloc(4 * (S + 1));
  j.first = (int32_t*)ag_malloc(4 * S);
  j.out = (double*)ag_malloc(32 * S);
  uint32_t* run = (uint32_t*)ag_malloc(4 * S);
  uint64_t* bits = (uint64_t*)ag_calloc(W, 8);
  K r = 0;
  uint64_t tot = 0;
  int64_t kmin = j.min;  // the smallest key, the slots' origin
  if (j.cnt && j.at && j.first && j.out && run && bits) {
    int32_t TB = T < (int32_t)j.blocks ? T : (int32_t)j.blocks;
    par_run(TB, cv1, &j);
    tot = cv_places(&j, run);
    if (slots) kmin = j.min, j.keys = j.slots, j.kw = 2, j.min = 0;
    vals = anl((tot * j.pw + 7) / 8 + 1, T_FLOAT);
    if (!vals) err_clear();
  }
  if (vals) {
    j.pairs = pF(vals);
    int32_t TB = T < (int32_t)j.blocks ? T : (int32_t)j.blocks;
    j.pass = 1, j.next = 0;
    // (pairs of 1- or 2-byte integers of one width: their means from the gathered pairs, cv2)
    if (j.xw != 4 && j.yw != 4 && S <= CV_GIVEN && !cvm_means_take(j.xw, j.yw)) {
      j.acc = (uint64_t*)aligned_alloc(64, 8 * j.As * (uint64_t)TB);
      if (j.acc) memset(j.acc, 0, 8 * j.As * (uint64_t)TB);
      j.big = (uint64_t*)calloc(2 * (uint64_t)TB, 8);
      j.given = (double*)malloc(24 * S);
      if (!j.acc || !j.big || !j.given) free(j.acc), free(j.big), free(j.given), j.acc = nullptr, j.big = nullptr, j.given = nullptr;
    }
    par_run(TB, cv1, &j);
    if (j.acc) cv_given(&j, TB);
    // a job's slots: CV_RUN, or fewer for sixteen jobs a thread
    j.run = S / (16 * (uint64_t)T) < CV_RUN ? S / (16 * (uint64_t)T) : CV_RUN;
    j.run = j.run ? j.run : 1;
    uint64_t runs = (S + j.run - 1) / j.run;
    j.next = 0;
    par_run(T < (int64_t)runs ? T : (int32_t)runs, cv2, &j);
    uint64_t ng = 0;
    for (uint64_t q = 0; q < S; q++)
      if (j.at[q + 1] > j.at[q]) {
        uint64_t i = (uint64_t)j.first[q];
        bits[i >> 6] |= 1ull << (i & 63), ng++;
      }
    K gi = an((uint32_t)ng, T_INT), rows = an((uint32_t)ng, T_INT), out = an(4, T_LIST);
    for (int k = 0; k < 4; k++) pK(out)[k] = an((uint32_t)ng, T_FLOAT);
    uint64_t g = 0;
    for (uint64_t w = 0; w < W; w++)
      for (uint64_t b = bits[w]; b; b &= b - 1) {
        uint64_t i = 64 * w + (uint64_t)__builtin_ctzll(b), q = (uint64_t)(kat(j.keys, j.kw, i) - j.min);
        const double* s = j.out + 4 * q;
        pI(gi)[g] = (int32_t)q, pI(rows)[g] = (int32_t)i;
        for (int k = 0; k < 4; k++) pF(pK(out)[k])[g] = s[k];
        g++;
      }
    K kv;
    if (dist) kv = i1(dist, gi);
    else {
      kv = an((uint32_t)ng, kt);
      for (uint64_t q = 0; q < ng; q++) kput(kv, wcode(kt), q, kmin + (int64_t)pI(gi)[q]);
      m0(gi);
    }
    if (!kv) { m0(rows), m0(out); err_clear(); }
    else {
      r = an(3, T_LIST);
      pK(r)[0] = kv, pK(r)[1] = out, pK(r)[2] = rows;
    }
  }
  if (cnts) m0(cnts);
  if (slots) m0(slots);
  if (vals) m0(vals);
  free(j.at), free(j.first), free(j.out), free(run), free(bits), free(j.acc), free(j.big), free(j.given);
  if (dist) m0(dist), m0(codes);
  return r;
}
