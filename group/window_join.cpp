// window_join.cpp: the builtin `wj`, the aggregation core of a window join: per left row the
// right rows of its group whose times lie in [lo, hi] (optionally from the row prevailing at lo),
// found through a cache of earlier bounds (wjbounds), and each value column aggregated over them
// (first, last, min, max, sum, avg, count) by the kernel of its aggregate's step (WinStep); from
// 131,072 left rows the rows are cut into chunks over the worker pool, each with its own cache.
#include "runtime/interrupt.h"
#include <math.h>
#include <stdlib.h>
#include "group/join.h"
#include "lists/lists.h"
#include "runtime/par.h"
#include "runtime/xsum.h"
#include "group/agtab.h"
#include "group/agthresh.h"

// The builtin's own codes (KORVI_WJ, agtab.h) as the table's aggregates; any other code averages
// a float column and sums any other column.
static int wj_agg(int64_t code, bool fl) {
  return code >= 0 && code < WJ_N ? (int)wj_ag[code] : fl ? (int)AG_AVG : (int)AG_SUM;
}
// whether aggregate a reads its column: its step reads values, or it finishes with a row's item
// (count reads neither and takes any column)
static bool wj_reads(int a) { return ag_step[ag_tab[a].step].reads || ag_tab[a].fin == FN_ROW; }

// Window cache: per slot the group (start, end), the window times searched and the bounds
// found (B first key >= lo, A first key > hi).
struct WinCache {
  int64_t *start, *lo, *hi;
  uint32_t *B, *A, *end;
};
enum : uint64_t { WC_BYTES = JCACHE * (3 * 8 + 3 * 4) };

static WinCache wc_carve(void* m) {
  char* p = (char*)m;
  WinCache c{(int64_t*)p, (int64_t*)(p + JCACHE * 8), (int64_t*)(p + JCACHE * 16),
             (uint32_t*)(p + JCACHE * 24), (uint32_t*)(p + JCACHE * 28), (uint32_t*)(p + JCACHE * 32)};
  memset(c.start, 0xff, JCACHE * 8);
  return c;
}

// R[i], W[i]: the window of left row i as right rows R .. W-1 (0, 0 for a row without a group).
static void wjbounds(const int64_t* k, uint32_t nr, const int64_t* lo, const int64_t* hi,
                     const int64_t* sk, const int64_t* ek, uint32_t n, uint32_t* R, uint32_t* W,
                     WinCache c, bool prevailing) {
  for (uint32_t i = 0; i < n; i++) {
    int64_t S = sk[i], U = ek[i], t = lo[i], v = hi[i];
    if (!jgroup(S, U, nr)) { R[i] = W[i] = 0; continue; }
    uint32_t h = jslot(S), s = (uint32_t)S, u = (uint32_t)U, B, A;
    if (c.start[h] == S && c.end[h] == u && c.lo[h] <= t && c.hi[h] <= v) {
      B = jresume<false>(k, c.B[h], u, t);
      A = jresume<true>(k, c.A[h], u, v);
    } else {
      B = jsearch<false>(k, s, u, t);
      A = jsearch<true>(k, s, u, v);
    }
    uint32_t r = B;
    if (prevailing) {
      if (B < u && k[B] == t) r = jsearch<true>(k, B, u, t) - 1;  // the last row at t
      else if (B > s) r = B - 1;
    }
    R[i] = r;
    W[i] = A > r ? A : r;
    c.start[h] = S, c.end[h] = u, c.lo[h] = t, c.hi[h] = v, c.B[h] = B, c.A[h] = A;
  }
}

// Consecutive windows that move forward over a group's rows (neither bound goes back, and they
// overlap by more than they move) are one window moved along: the rows that enter are added and
// those that leave taken away, so a run of such windows costs its rows once, not the sum of its
// windows' sizes. Windows of other groups never overlap.
static inline bool win_moves(uint32_t r0, uint32_t w0, uint32_t r, uint32_t w) {
  return r >= r0 && w >= w0 && r < w0 && (r - r0) + (w - w0) < w - r;
}
// windows shorter than these are taken afresh: a scan of them costs less than moving a sum, or
// a queue of the rows that may be the extreme
// (ag_th.wslide and ag_th.wslide_ext: 48 and 384 rows)
// how window i is taken: 2 moved on from window i-1, whose state is held; 1 afresh, its state
// kept for window i+1, which moves on from it; 0 afresh alone
static inline int win_way(const uint32_t* R, const uint32_t* W, uint32_t i, uint32_t n, bool held,
                          uint32_t least = ag_th.wslide) {
  if (held && win_moves(R[i - 1], W[i - 1], R[i], W[i])) return 2;
  return i + 1 < n && W[i + 1] - R[i + 1] >= least && win_moves(R[i], W[i], R[i + 1], W[i + 1]);
}

// the exactly rounded sum of x[r..w-1] (NaN left out, as `sum` leaves it), and the count of the
// others
static double fsum(const double* x, uint32_t r, uint32_t w, uint32_t* cnt) {
  uint32_t c = 0;
  for (uint32_t j = r; j < w; j++) c += x[j] == x[j];
  *cnt = c;
  return xsum1(x + r, w - r);
}

// A float window's sum: its finite values exactly, its count of values (NaN left out, as `sum`
// leaves it) and of infinities of each sign, so that values leave as exactly as they came in;
// rounding it gives the exactly rounded sum of the window
struct WinSum {
  XAcc a;
  uint32_t c, pi, ni;
};
static inline void ws_put(WinSum* s, double v, bool in) {
  if (v != v) return;
  s->c += in ? 1 : -1;
  if (isinf(v)) { (v > 0 ? s->pi : s->ni) += in ? 1 : -1; return; }
  xs_add1(&s->a, in ? v : -v);
}
static void ws_fresh(WinSum* s, const double* x, uint32_t r, uint32_t w) {
  xs_clear(&s->a);
  xs_add(&s->a, x + r, w - r);  // NaN and the infinities stay out of the limbs
  uint32_t c = 0, pi = 0, ni = 0;
  for (uint32_t j = r; j < w; j++) c += x[j] == x[j], pi += x[j] == INFINITY, ni += x[j] == -INFINITY;
  s->c = c, s->pi = pi, s->ni = ni;
}
static double ws_round(WinSum* s) {
  s->a.pinf = s->pi != 0, s->a.ninf = s->ni != 0;
  return xs_round(&s->a);
}

// first, last, min and max of one window; the float and long kernels differ only in their
// null, their starting extremes and whether the minimum skips the null (NaN skips itself)
template <class T> struct WinEnds;
template <> struct WinEnds<double> {
  static double null() { return nanf64(); }
  static double lo() { return -INFINITY; }
  static double hi() { return INFINITY; }
  static bool keep(double v) { return v == v; }
};
template <> struct WinEnds<int64_t> {
  static int64_t null() { return NJ; }
  static int64_t lo() { return -WJ; }  // 0N lies below it, so max never takes 0N
  static int64_t hi() { return WJ; }
  static bool keep(int64_t v) { return v != NJ; }
};

// The rows of a moving window that may still be its minimum (or maximum): a queue of rows in
// order whose values rise (fall), the front the window's extreme; of equal values the earlier
// stays in front, as a scan keeps the first it meets. A ring that doubles when full.
struct WinQueue {
  uint32_t* q;
  uint64_t cap, h, t;
  bool failed;
};
static bool wq_push(WinQueue* w, uint32_t j) {
  if (w->t - w->h == w->cap) {
    uint64_t c = w->cap ? 2 * w->cap : 1024;
    uint32_t* q = (uint32_t*)malloc(c * 4);
    if (!q) return false;
    for (uint64_t i = w->h; i < w->t; i++) q[i - w->h] = w->q[i & (w->cap - 1)];
    free(w->q);
    w->q = q, w->t -= w->h, w->h = 0, w->cap = c;
  }
  w->q[w->t++ & (w->cap - 1)] = j;
  return true;
}
template <class T, bool MAX> static void wq_add(WinQueue* w, const T* x, uint32_t j) {
  if (!WinEnds<T>::keep(x[j])) return;
  while (w->t > w->h) {
    T b = x[w->q[(w->t - 1) & (w->cap - 1)]];
    if (MAX ? !(b < x[j]) : !(b > x[j])) break;
    w->t--;
  }
  if (!wq_push(w, j)) w->failed = true;
}
template <class T, bool MAX> static T win_scan(const T* x, uint32_t r, uint32_t e) {
  T m = MAX ? WinEnds<T>::lo() : WinEnds<T>::hi();
  for (uint32_t k = r; k < e; k++)
    if (WinEnds<T>::keep(x[k]) && (MAX ? x[k] > m : x[k] < m)) m = x[k];
  return m;
}
template <class T, bool MAX> static void win_ext(const T* x, const uint32_t* R, const uint32_t* W, uint32_t n, T* o) {
  WinQueue w{nullptr, 0, 0, 0, false};
  bool held = false;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t r = R[i], e = W[i], j = r;
    int way = win_way(R, W, i, n, held, ag_th.wslide_ext);
    held = way != 0;
    if (!way) { o[i] = win_scan<T, MAX>(x, r, e); continue; }
    if (way == 2) j = W[i - 1];
    else w.h = w.t = 0;
    while (w.t > w.h && w.q[w.h & (w.cap - 1)] < r) w.h++;
    for (; j < e; j++) wq_add<T, MAX>(&w, x, j);
    if (w.failed) {  // no memory for the queue: this window by a scan, the next afresh
      o[i] = win_scan<T, MAX>(x, r, e);
      w.failed = held = false;
      continue;
    }
    o[i] = w.t > w.h ? x[w.q[w.h & (w.cap - 1)]] : MAX ? WinEnds<T>::lo() : WinEnds<T>::hi();
  }
  free(w.q);
}
// The steps over the windows of a block of left rows: WinStep<step, T>::run(x, R, W, n, o), x
// the column's values (T double, or int64_t as the longs tkey makes of any other column; not read
// by count), o n items of the aggregate's result (8 bytes each). The table's step of the
// aggregate picks its record (win_fn).
template <AgStep S, class T> struct WinStep;
template <class T> struct WinStep<ST_COUNT, T> {  // the window's rows, from its bounds alone
  static void run(const T*, const uint32_t* R, const uint32_t* W, uint32_t n, void* o) {
    for (uint32_t i = 0; i < n; i++) ((int64_t*)o)[i] = W[i] - R[i];
  }
};
// first and last: the item at the window's first or last row, the null for an empty window
template <bool LAST, class T> struct WinRow {
  static void run(const T* x, const uint32_t* R, const uint32_t* W, uint32_t n, void* o) {
    for (uint32_t i = 0; i < n; i++) ((T*)o)[i] = R[i] >= W[i] ? WinEnds<T>::null() : x[LAST ? W[i] - 1 : R[i]];
  }
};
template <class T> struct WinStep<ST_FIRST, T> : WinRow<false, T> {};
template <class T> struct WinStep<ST_LAST, T> : WinRow<true, T> {};
// min and max: a scan, or the queue of a moving window
template <bool MAX, class T> struct WinExt {
  static void run(const T* x, const uint32_t* R, const uint32_t* W, uint32_t n, void* o) { win_ext<T, MAX>(x, R, W, n, (T*)o); }
};
template <class T> struct WinStep<ST_MIN, T> : WinExt<false, T> {};
template <class T> struct WinStep<ST_MAX, T> : WinExt<true, T> {};

// Float sums (the exactly rounded sum, NaN left out) and, with RATIO, averages (that sum over the
// count of values); a moved window's sum moves exactly
template <bool RATIO> struct WinFSum {
  static void run(const double* x, const uint32_t* R, const uint32_t* W, uint32_t n, void* out) {
    double* o = (double*)out;
    WinSum s;
    xs_zero(&s.a);
    bool held = false;
    for (uint32_t i = 0; i < n; i++) {
      uint32_t r = R[i], w = W[i], c = 0;
      int way = win_way(R, W, i, n, held);
      held = way != 0;
      double v;
      if (!way) v = r >= w ? 0.0 : fsum(x, r, w, &c);
      else {
        if (way == 1) ws_fresh(&s, x, r, w);
        else {
          for (uint32_t j = R[i - 1]; j < r; j++) ws_put(&s, x[j], false);
          for (uint32_t j = W[i - 1]; j < w; j++) ws_put(&s, x[j], true);
        }
        c = s.c;
        v = c ? ws_round(&s) : 0.0;
      }
      o[i] = RATIO ? ag_avg(v, c) : v;
    }
  }
};
template <> struct WinStep<ST_ADD, double> : WinFSum<false> {};
template <> struct WinStep<ST_ADDN, double> : WinFSum<true> {};

// Long sums and averages: a window's state taken afresh, or moved on from the window before it
// (the rows that leave taken away, those that enter added)
template <class Acc, class O> static void win_moved(const int64_t* x, const uint32_t* R, const uint32_t* W, uint32_t n,
                                                    O* o) {
  Acc s{};
  bool held = false;
  for (uint32_t i = 0; i < n; i++) {
    uint32_t r = R[i], w = W[i], j = r;
    int way = win_way(R, W, i, n, held);
    held = way != 0;
    if (way == 2) {
      for (uint32_t k = R[i - 1]; k < r; k++) s.leave(x[k]);
      j = W[i - 1];
    } else
      s = Acc{};
    for (; j < w; j++) s.enter(x[j]);
    o[i] = s.value();
  }
}
// the sum: 0N skipped (as +/ skips it), wrapping as +/ does, by the step's fold
struct WinLSum {
  int64_t s = 0;
  void enter(int64_t x) { AgOp<ST_ADD>::fold(s, x); }
  void leave(int64_t x) { s = (int64_t)((uint64_t)s - (x == NJ ? 0 : (uint64_t)x)); }
  int64_t value() const { return s; }
};
// the average: the non-null items as floats, from the exact integer sum of the floats they
// convert to; 0n when there is none
struct WinLAvg {
  __int128 s = 0;
  uint32_t c = 0;
  void enter(int64_t x) { if (x != NJ) s += ag_lround(x), c++; }
  void leave(int64_t x) { if (x != NJ) s -= ag_lround(x), c--; }
  double value() const { return c ? (double)s / c : nanf64(); }
};
template <> struct WinStep<ST_ADD, int64_t> {
  static void run(const int64_t* x, const uint32_t* R, const uint32_t* W, uint32_t n, void* o) {
    win_moved<WinLSum>(x, R, W, n, (int64_t*)o);
  }
};
template <> struct WinStep<ST_ADDN, int64_t> {
  static void run(const int64_t* x, const uint32_t* R, const uint32_t* W, uint32_t n, void* o) {
    win_moved<WinLAvg>(x, R, W, n, (double*)o);
  }
};

// A column's kernel: its step over values of type T.
typedef void (*WinFn)(const void* x, const uint32_t* R, const uint32_t* W, uint32_t n, void* o);
template <AgStep S, class T> static void win_run(const void* x, const uint32_t* R, const uint32_t* W, uint32_t n, void* o) {
  WinStep<S, T>::run((const T*)x, R, W, n, o);
}
// the kernel of step st over a float column (fl) or longs; none for the steps no code of the
// builtin names (the table's wj column refuses their aggregates)
static WinFn win_fn(AgStep st, bool fl) {
  switch (st) {
#define W_(s) case ST_##s: return fl ? win_run<ST_##s, double> : win_run<ST_##s, int64_t>;
    W_(COUNT) W_(FIRST) W_(LAST) W_(MIN) W_(MAX) W_(ADD) W_(ADDN)
#undef W_
    case ST_VALS: case ST_MOM: case ST_WADD: return nullptr;
  }
  return nullptr;
}

// One value column: its kernel, its values (the column's floats, or longs; none for count) and
// its result's items.
struct WinCol {
  WinFn fn;
  const void* src;
  void* out;
};
struct WinJob {
  const int64_t *rk, *lo, *hi, *sk, *ek;
  uint32_t nr, n, T;
  bool prevailing;
  uint32_t *R, *W;
  void* cache[64];
  const WinCol* col;
  uint32_t nc;
};
// worker t: its rows in blocks (a stop request is looked at between them, since windows may be
// wide): the windows of a block's rows with the worker's own cache, then every column over them
static void wjblock(const WinJob* j, WinCache wc, uint32_t a, uint32_t b) {
  uint32_t m = b - a, *R = j->R + a, *W = j->W + a;
  wjbounds(j->rk, j->nr, j->lo + a, j->hi + a, j->sk + a, j->ek + a, m, R, W, wc, j->prevailing);
  for (uint32_t c = 0; c < j->nc; c++) {
    const WinCol& w = j->col[c];
    w.fn(w.src, R, W, m, (int64_t*)w.out + a);
  }
}
static void wjrows(void* ctx, int32_t t) {
  const WinJob* j = (const WinJob*)ctx;
  uint32_t a = (uint32_t)par_slice(j->n, t, j->T), b = (uint32_t)par_slice(j->n, t + 1, j->T);
  WinCache wc = wc_carve(j->cache[t]);
  const uint32_t BLOCK = (uint32_t)ag_th.wblock;
  for (uint32_t s = a; s < b && !stop_pending(); s += BLOCK) wjblock(j, wc, s, b - s < BLOCK ? b : s + BLOCK);
}

K wjc(K x) {
  if (tp(x) != T_LIST || (nn(x) != 7 && nn(x) != 8)) return et(x);
  K* a = pK(x);
  K rt = a[0], cols = a[1], codes = a[2];
  bool prevailing = nn(x) == 8 && tru(mR(a[7]));
  if (!tjs(rt, a[3]) || !tjs(rt, a[4])) return et(x);
  if (tp(cols) != T_LIST || _N(codes) != nn(cols)) return et(x);
  if (!jvec(rt) || !jvec(a[3]) || !jvec(a[4])) return et(x);
  uint32_t n = _N(a[3]);
  if (_N(a[4]) != n || _N(a[5]) != n || _N(a[6]) != n) return el(x);
  if (!jvec(a[5]) || !jvec(a[6])) return et(x);
  uint32_t nc = nn(cols);
  if (!nc) { m0(x); return mR(ce[T_LIST]); }
  JoinKeys k;  // 0 right times, 1 window starts, 2 window ends, 3 starts, 4 ends, 5 codes
  if (!jtimes(&k, rt, a + 3, 2) || !jkey(&k, 3, a[5], 0) || !jkey(&k, 4, a[6], 0)) {
    jfree(&k);
    m0(x);
    return 0;
  }
  // codes: a numeric vector, or one code as an atom for one column
  K cv = tkey(mR(codes), 0);
  if (!cv) { jfree(&k); m0(x); return 0; }
  if (isimm(cv) || (HD(cv)->type != T_LONG && HD(cv)->type != T_JA)) { m0(cv); jfree(&k); return et(x); }
  k.v[5] = cv = mut(cv);  // the codes become the table's in place
  uint32_t nr = nn(k.v[0]);
  int64_t* code = pJ(cv);
  for (uint32_t c = 0; c < nc; c++) {
    K col = pK(cols)[c];
    code[c] = wj_agg(code[c], !isimm(col) && tp(col) == T_FLOAT);
    if (!wj_reads((int)code[c])) continue;
    int t = tp(col);
    if (isimm(col) || t < T_RANGE || t > T_CHAR) { jfree(&k); return et(x); }
    if (_N(col) != nr) { jfree(&k); return el(x); }
  }
  // outputs made and long columns converted here; the rows are worked on the pool
  K res = an(nc, T_LIST), hold = an(nc, T_LIST);
  ArenaMark m = arena_mark();
  WinCol* wc = (WinCol*)arena_alloc((uint64_t)nc * sizeof(WinCol));
  for (uint32_t c = 0; c < nc; c++) {
    K col = pK(cols)[c];
    pK(hold)[c] = NIL;
    const AggDef& D = ag_tab[code[c]];
    bool rd = wj_reads((int)code[c]), fl = rd && tp(col) == T_FLOAT;
    if (rd && !fl) {
      K v = tkey(mR(col), 0);
      if (v && (isimm(v) || HD(v)->type != T_LONG)) v = et(v);
      if (!v) {
        HD(res)->n = c;
        m0(res), m0(hold);
        arena_release(m);
        jfree(&k);
        m0(x);
        return 0;
      }
      pK(hold)[c] = v;
    }
    K o = pK(res)[c] = an(n, D.res == 'f' || (fl && D.res != 'j') ? T_FLOAT : T_LONG);
    const void* src = fl ? (const void*)pF(col) : rd ? (const void*)pJ(pK(hold)[c]) : nullptr;
    if (wc) wc[c] = WinCol{win_fn(D.step, fl), src, pG(o)};
  }
  int32_t T = n >= ag_th.wrows ? par_threads_env() : 1;
  WinJob j{pJ(k.v[0]), pJ(k.v[1]), pJ(k.v[2]), pJ(k.v[3]), pJ(k.v[4]), nr, n, (uint32_t)T, prevailing, 0, 0, {}, wc, nc};
  j.R = wc ? (uint32_t*)arena_alloc((uint64_t)n * 4) : 0;
  j.W = j.R ? (uint32_t*)arena_alloc((uint64_t)n * 4) : 0;
  bool ok = j.W;
  for (int32_t t = 0; ok && t < T; t++) ok = (j.cache[t] = arena_alloc(WC_BYTES));
  if (!ok) {
    m0(res), m0(hold);
    arena_release(m);
    jfree(&k);
    return eo(x);
  }
  par_run(T, wjrows, &j);
  m0(hold);
  arena_release(m);
  jfree(&k);
  m0(x);
  if (stop_now()) { m0(res); return 0; }
  return res;
}
