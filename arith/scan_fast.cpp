// scan_fast.cpp: f\ of a numeric vector for the primitive arithmetic verbs: running sums,
// products, differences, minima, maxima and equality computed directly, one pass each.
#include "arith/adverb_fast.h"
#include "arith/arith.h"
#include "arith/cast.h"
#include "arith/fast_common.h"
#include "language/apply.h"
#include "lists/lists.h"
#include "runtime/par.h"
#include "arith/simd.h"

static const int64_t LO[4] = {INT8_MIN, INT16_MIN, INT32_MIN, INT64_MIN};
static const int64_t HI[4] = {INT8_MAX, INT16_MAX, INT32_MAX, INT64_MAX};

// integer vector type 4-7 of storage width index w (0 8-bit .. 3 64-bit)
static inline int wtype(int w) { return T_BYTE + w; }
static inline int widx(K v) { return Tw[tp(v)] - 3; }
// narrowest width index >= w0 holding every value of lo..hi
static int fitw(int w0, int64_t lo, int64_t hi) {
  int w = w0;
  while (w < 3 && (lo < LO[w] || hi > HI[w])) w++;
  return w;
}
static void storew(K r, int w, uint64_t i, int64_t v) {
  switch (w) {
    case 0: pB(r)[i] = (int8_t)v; break;
    case 1: pH(r)[i] = (int16_t)v; break;
    case 2: pI(r)[i] = (int32_t)v; break;
    default: pJ(r)[i] = v; break;
  }
}
static K dexs(K verb, K s, K v) {
  if (s) m0(s);
  return mR(v);
}

// ---- running sums of short, int and long vectors on the pool -------------------------------
// Pass 1: each slice's sum and the lowest and highest of its own running sums; the slices'
// starting values follow in order; the result takes the narrowest width from v's up that holds
// every running value (what redoing one width up gives); pass 2: each slice from its start.
// Sums wrap at 64 bits (exact in any split) and cannot overflow 64 bits at narrower widths.
uint8_t scan_par_off = 0;
enum : uint32_t { SCAN_PAR_MIN = 1u << 20 };

struct ScanJob {
  const void* src;
  void* dst;
  int32_t sw, dw, T;  // width indexes of source and result; slices
  uint64_t n;
  int64_t start[64], sum[64], lo[64], hi[64];
  uint8_t nj[64];  // long items: 0N seen in the slice
};

template <class S> static void scan_sum(ScanJob* j, int t) {
  const S* p = (const S*)j->src;
  uint64_t a = par_slice(j->n, t, j->T), b = par_slice(j->n, t + 1, j->T);
  int64_t x = 0, lo = INT64_MAX, hi = INT64_MIN;
  uint8_t nj = 0;
  if (sizeof(S) == 8)  // no width to choose: the sum and, when asked, whether 0N occurs
    for (uint64_t i = a; i < b; i++) nj |= (int64_t)p[i] == NJ, x = (int64_t)((uint64_t)x + (uint64_t)(int64_t)p[i]);
  else
    for (uint64_t i = a; i < b; i++) {
      x = (int64_t)((uint64_t)x + (uint64_t)(int64_t)p[i]);
      lo = x < lo ? x : lo, hi = x > hi ? x : hi;
    }
  j->sum[t] = x, j->lo[t] = lo, j->hi[t] = hi, j->nj[t] = nj;
}
template <class S, class D> static void scan_put(ScanJob* j, int t) {
  const S* p = (const S*)j->src;
  D* d = (D*)j->dst;
  uint64_t a = par_slice(j->n, t, j->T), b = par_slice(j->n, t + 1, j->T);
  uint64_t x = (uint64_t)j->start[t];
  for (uint64_t i = a; i < b; i++) d[i] = (D)(int64_t)(x += (uint64_t)(int64_t)p[i]);
}
static void scan_p1(void* c, int32_t t) {
  ScanJob* j = (ScanJob*)c;
  j->sw == 1 ? scan_sum<int16_t>(j, t) : j->sw == 2 ? scan_sum<int32_t>(j, t) : scan_sum<int64_t>(j, t);
}
template <class S> static void scan_put_w(ScanJob* j, int t) {
  j->dw == 1 ? scan_put<S, int16_t>(j, t) : j->dw == 2 ? scan_put<S, int32_t>(j, t) : scan_put<S, int64_t>(j, t);
}
static void scan_p2(void* c, int32_t t) {
  ScanJob* j = (ScanJob*)c;
  j->sw == 1 ? scan_put_w<int16_t>(j, t) : j->sw == 2 ? scan_put_w<int32_t>(j, t) : scan_put_w<int64_t>(j, t);
}

// the running sums from c, or 0 when this path does not apply; with nul given, a long vector
// holding 0N gives 0 and sets *nul
static K adds_par(int64_t c, K v, bool* nul) {
  int t = tp(v);
  uint64_t n = nn(v);
  int32_t T = par_threads_env();
  if (scan_par_off || n < SCAN_PAR_MIN || T < 2 || (t != T_SHORT && t != T_INT && t != T_LONG)) return 0;
  ScanJob j;
  j.src = pG(v), j.sw = widx(v), j.n = n, j.T = T;
  par_run(T, scan_p1, &j);
  if (nul)
    for (int k = 0; k < T; k++)
      if (j.nj[k]) { *nul = true; return 0; }
  int64_t x = c, lo = INT64_MAX, hi = INT64_MIN;
  bool wide = j.sw == 3;
  for (int k = 0; k < T; k++) {
    j.start[k] = x;
    // below 64 bits a slice's own running sums stay within 2^63; a seed that carries them past
    // 64 bits leaves only the long result
    int64_t a, b;
    if (__builtin_add_overflow(x, j.lo[k], &a) || __builtin_add_overflow(x, j.hi[k], &b)) wide = true;
    else lo = a < lo ? a : lo, hi = b > hi ? b : hi;
    x = (int64_t)((uint64_t)x + (uint64_t)j.sum[k]);
  }
  j.dw = wide ? 3 : fitw(j.sw, lo, hi);
  K r = an((uint32_t)n, wtype(j.dw));
  if (!r) return 0;
  j.dst = pG(r);
  par_run(T, scan_p2, &j);
  return r;
}

// running sums and products at v's width, redone one width up while a running value does
// not fit; 64-bit values wrap
static K adms(K verb, K s, K v) {
  bool mul = (uint32_t)verb == OP_MUL;
  int64_t c = s ? seedj(s) : mul ? 1 : 0;
  if (s) m0(s);
  uint32_t n = nn(v);
  if (!mul) {
    K r = adds_par(c, v, 0);
    if (r) return r;
  }
  for (int w = widx(v);; w++) {
    K r = an(n, wtype(w));
    int64_t x = c;
    bool fit = true;
    if (w == 3 && tp(v) == T_LONG) {
      const int64_t* p = pJ(v);
      int64_t* d = pJ(r);
      if (mul) for (uint32_t i = 0; i < n; i++) d[i] = x = mulw(x, p[i]);
      else for (uint32_t i = 0; i < n; i++) d[i] = x = addw(x, p[i]);
      return r;
    }
    for (uint32_t i = 0; i < n && fit; i++) {
      int64_t e = itemj(v, i);
      x = mul ? mulw(x, e) : addw(x, e);
      fit = w == 3 || (x >= LO[w] && x <= HI[w]);
      storew(r, w, i, x);
    }
    if (fit) return r;
    m0(r);
  }
}

// running differences s - v0 - ... - vi (or v0 - v1 - ... - vi): the negated running sums
// w_i = -s + v0 + ... + vi, at the width that holds every w_i and, since negation widens a
// vector holding its width's minimum, does not hold that minimum; a 64-bit 0N poisons the rest
static K subs(K verb, K s, K v) {
  uint32_t n = nn(v);
  if (!n) { if (s) m0(s); return an(0, wtype(widx(v))); }
  int64_t start = s ? seedj(s) : mulw(2, itemj(v, 0));
  if (s) m0(s);
  int64_t w0 = (int64_t)(0 - (uint64_t)start);
  bool lng = tp(v) == T_LONG;
  for (int w = widx(v);; w++) {
    K r = an(n, wtype(w));
    int64_t x = w0;
    bool fit = true, poisoned = false;
    for (uint32_t i = 0; i < n && fit; i++) {
      int64_t e = itemj(v, i);
      if (lng && e == NJ) poisoned = true;
      x = addw(x, e);
      fit = w == 3 || (x > LO[w] && x <= HI[w]);
      storew(r, w, i, poisoned ? NJ : (int64_t)(0 - (uint64_t)x));
    }
    if (fit) return r;
    m0(r);
  }
}

static K gs(K verb, K s, K v);

// running maximum (mx) or minimum of an integer vector
static K mms(K verb, K s, K v) {
  bool mx = (uint32_t)verb == OP_MAX;
  int t = tp(v);
  if ((s && !is_int_atom(s)) || t < T_RANGE || t > T_LONG) return gs(verb, s, v);
  int w = widx(v);
  int64_t lo = LO[w], hi = HI[w];
  int64_t c = s ? seedj(s) : mx ? NJ : WJ;
  if (s) m0(s);
  uint32_t n = nn(v);
  if (mx ? c <= lo : c >= hi) c = mx ? lo : hi;
  else if (mx ? c >= hi : c <= lo) return rsz(n, aint(c));
  K r = an(n, t);
  for (uint32_t i = 0; i < n; i++) {
    int64_t e = itemj(v, i);
    c = mx ? (e > c ? e : c) : (e < c ? e : c);
    storew(r, w, i, c);
  }
  return r;
}

// running minimum or maximum of floats through their order keys (NaN lowest, -0.0 as 0.0)
static K mmsf(K verb, K s, K v) {
  bool mx = (uint32_t)verb == OP_MAX;
  int64_t c = s ? fkey(seedf(s)) : mx ? NJ : WJ;
  if (s) m0(s);
  uint32_t n = nn(v);
  K r = an(n, T_FLOAT);
  for (uint32_t i = 0; i < n; i++) {
    int64_t e = fkey(pF(v)[i]);
    c = mx ? (e > c ? e : c) : (e < c ? e : c);
    pF(r)[i] = fkey_inv(c);
  }
  return r;
}

// running equality of integers: r_i = (r_(i-1) = v_i); without a seed item 0 is v_0 itself
static K eqls(K verb, K s, K v) {
  uint32_t n = nn(v), i = 0;
  int64_t c;
  if (s) c = seedj(s), m0(s);
  else if (n) c = itemj(v, i++);
  else return an(0, T_BYTE);
  int w = 0;
  if (!s) w = fitw(0, c, c);
  K r = an(n, wtype(w));
  if (!s) storew(r, w, 0, c);
  int64_t x = c;
  for (; i < n; i++) {
    x = x == itemj(v, i);
    storew(r, w, i, x);
  }
  return r;
}

// the generic scan through the verb itself, results appended one by one
static K gs(K verb, K s, K v) {
  uint32_t n = (uint32_t)_N(v), i = 0;
  K acc, out;
  if (s) acc = s, out = mR(ce[T_BYTE]);
  else {
    if (!n) return mR(v);
    acc = ii(v, i++);
    out = enl(mR(acc));
  }
  for (; i < n; i++) {
    K nx = _2(verb, acc, ii(v, i));
    m0(acc);
    if (!nx) { m0(out); return 0; }
    acc = nx;
    out = psh(out, mR(acc));
    if (!out) { m0(acc); return 0; }
  }
  m0(acc);
  return out;
}

// running sums of a long vector from c in one pass that also looks for 0N: 0 with *nul set
// when one occurs (the caller then skips nulls)
static K addl(int64_t c, K v, bool* nul) {
  K r = adds_par(c, v, nul);
  if (r || *nul) return r;
  uint32_t n = nn(v);
  r = an(n, T_LONG);
  const int64_t* p = pJ(v);
  int64_t* d = pJ(r);
  uint64_t x = (uint64_t)c;
  int64_t f = 0;
  for (uint32_t i = 0; i < n; i++) f |= p[i] == NJ, d[i] = (int64_t)(x += (uint64_t)p[i]);
  if (f) { m0(r); *nul = true; return 0; }
  return r;
}

// 1 when a long 0N is among the n items: two lanes at a time, checked every 4,096 items
static bool has_nj(const int64_t* p, uint32_t n) {
  const v2i64 nj = splat_i64(NJ);
  uint32_t i = 0;
  while (i + 2 <= n) {
    uint32_t e = n - i > 4096 ? i + 4096 : n & ~1u;
    v2i64 a = {};
    for (; i < e; i += 2) a |= veq64(vld<v2i64>(p + i), nj);
    if (vany(a)) return true;
  }
  return i < n && p[i] == NJ;
}

typedef K (*Slot)(K, K, K);
static const Slot ars_arr[11] = {dexs, adms, subs, adms, gs, gs, mms, mms, gs, gs, eqls};

K ars(K verb, K s, K v) {
  int op = (int)(uint32_t)verb;
  int t = tp(v);
  if (op < 0 || op > 10) { if (s) m0(s); return ed0(); }
  if (t == T_RANGE) return redo(ars, verb, s, gZ(mR(v)));
  if (t == T_BOOL) return redo(ars, verb, s, ct(T_BYTE, mR(v)));
  bool fs = s && tp(s) == T_FA;
  if (fs && t != T_FLOAT && (op == 1 || op == 2 || op == 3 || op == 6 || op == 7))
    return redo(ars, verb, s, ct(T_FLOAT, mR(v)));
  if (op == OP_EQ && (t == T_FLOAT || fs)) return gs(verb, s, v);
  uint32_t n = nn(v);
  // a 0N seed of + - * makes every running value 0N, as the atom rule does
  if (s && tp(s) == T_JA && bxj(s) == NJ && t != T_FLOAT && op >= OP_ADD && op <= OP_MUL) {
    m0(s);
    K r = an(n, T_LONG);
    for (uint32_t i = 0; i < n; i++) pJ(r)[i] = NJ;
    return r;
  }
  if (t == T_FLOAT) {
    if (op == OP_SUB || op == OP_ADD || op == OP_MUL) {
      K r = an(n, T_FLOAT);
      const double* p = pF(v);
      uint32_t i = 0;
      double x;
      if (op == OP_SUB && !s) {
        if (!n) return r;
        x = p[i], pF(r)[i++] = x;
      } else {
        // -0.0 is the exact identity of float addition: the first running value is item 0 as it
        // is, also when that item is -0.0
        x = s ? seedf(s) : op == OP_MUL ? 1.0 : -0.0;
      }
      if (s) m0(s);
      double* d = pF(r);
      if (op == OP_ADD) for (; i < n; i++) d[i] = x = x + p[i];
      else if (op == OP_SUB) for (; i < n; i++) d[i] = x = x - p[i];
      else for (; i < n; i++) d[i] = x = x * p[i];
      return r;
    }
    if (op == OP_MIN || op == OP_MAX) return mmsf(verb, s, v);
  }
  if (t == T_LONG && n && (op == OP_ADD || op == OP_MUL) && (!s || is_int_atom(s))) {
    bool nul = false;
    if (op == OP_ADD) {
      K r = addl(s ? seedj(s) : 0, v, &nul);
      if (r) { if (s) m0(s); return r; }
    } else nul = has_nj(pJ(v), n);
    if (nul) {
      int64_t h = s ? seedj(s) : op == OP_ADD ? 0 : 1;
      if (s) m0(s);
      K r = an(n, T_LONG);
      for (uint32_t i = 0; i < n; i++) {
        int64_t e = pJ(v)[i];
        if (e != NJ) h = op == OP_ADD ? addw(h, e) : mulw(h, e);
        pJ(r)[i] = h;
      }
      return r;
    }
  }
  return ars_arr[op](verb, s, v);
}
