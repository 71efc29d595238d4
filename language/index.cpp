// index.cpp: x[i] for every target and index kind (i1) with typed nulls out of range, the
// gather kernels and their parallel driver (gat), temporal retyping (tqo) and the identity
// element of a dyadic verb shaped like a value (iex).
#include "language/apply.h"
#include "language/verbs.h"
#include "lists/lists.h"
#include "lists/find.h"
#include "arith/cast.h"
#include "arith/simd.h"
#include "runtime/par.h"

// ---- gather kernels -------------------------------------------------------------------------
// (source items, source count, index items, destination items, n). An index is in range when,
// read as an unsigned 32-bit number, it is below the source count. Every kernel reads exactly
// the n index slots it is given (an index vector may end at the end of a mapping).
template <class T>
static void gnc(const void* s_, uint64_t, const int32_t* ix, void* d_, uint64_t n) {
  const T* s = (const T*)s_;
  T* d = (T*)d_;
  uint64_t k = 0;
  for (; k + 4 <= n; k += 4) {
    T a = s[(uint32_t)ix[k]], b = s[(uint32_t)ix[k + 1]];
    T c = s[(uint32_t)ix[k + 2]], e = s[(uint32_t)ix[k + 3]];
    d[k] = a, d[k + 1] = b, d[k + 2] = c, d[k + 3] = e;
  }
  for (; k < n; k++) d[k] = s[(uint32_t)ix[k]];
}

// checked gather: S source item, D destination item, out-of-range items get nul
template <class S, class D>
static inline void gck(const S* s, uint64_t sn, const int32_t* ix, D* d, uint64_t n, D nul) {
  if (sn == 0) {
    for (uint64_t k = 0; k < n; k++) d[k] = nul;
    return;
  }
  uint64_t k = 0;
  for (; k + 8 <= n; k += 8) {
#pragma GCC unroll 8
    for (int u = 0; u < 8; u++) {
      uint32_t j = (uint32_t)ix[k + u];
      bool in = j < sn;
      D v = (D)s[in ? j : 0];
      d[k + u] = in ? v : nul;
    }
  }
  for (; k < n; k++) {
    uint32_t j = (uint32_t)ix[k];
    d[k] = j < sn ? (D)s[j] : nul;
  }
}

static void o8(const void* s, uint64_t sn, const int32_t* ix, void* d, uint64_t n, uint64_t nul) {
  gck<uint64_t, uint64_t>((const uint64_t*)s, sn, ix, (uint64_t*)d, n, nul);
}
static void oL(const void* s, uint64_t sn, const int32_t* ix, void* d, uint64_t n) {
  o8(s, sn, ix, d, n, (uint64_t)NJ);
}
static void oF(const void* s, uint64_t sn, const int32_t* ix, void* d, uint64_t n) {
  o8(s, sn, ix, d, n, NF_BITS);
}
static void iC(const void* s, uint64_t sn, const int32_t* ix, void* d, uint64_t n) {
  gck<uint8_t, uint8_t>((const uint8_t*)s, sn, ix, (uint8_t*)d, n, ' ');
  // blanks after the last item up to the next multiple of 32 bytes (inside the block's slack)
  uint64_t e = (n + 31) & ~(uint64_t)31;
  memset((uint8_t*)d + n, ' ', e - n);
}
static void iS(const void* s, uint64_t sn, const int32_t* ix, void* d, uint64_t n) {
  gck<int32_t, int32_t>((const int32_t*)s, sn, ix, (int32_t*)d, n, 0);
}
template <class S>
static void oW(const void* s, uint64_t sn, const int32_t* ix, void* d, uint64_t n) {
  gck<S, int64_t>((const S*)s, sn, ix, (int64_t*)d, n, NJ);
}

const GatherFn i1_arr[10] = {gnc<int8_t>, gnc<int16_t>, gnc<int32_t>, oL, oF,
                             iC, iS, oW<int8_t>, oW<int16_t>, oW<int32_t>};
const uint8_t i1_w[10] = {1, 2, 4, 8, 8, 1, 4, 8, 8, 8};

uint32_t maxfU(const int32_t* p, uint64_t n) {
  v4u32 m0_ = {0, 0, 0, 0}, m1 = m0_, m2 = m0_, m3 = m0_;
  uint64_t k = 0;
  for (; k + 16 <= n; k += 16) {
    m0_ = vmax(m0_, vld<v4u32>(p + k));
    m1 = vmax(m1, vld<v4u32>(p + k + 4));
    m2 = vmax(m2, vld<v4u32>(p + k + 8));
    m3 = vmax(m3, vld<v4u32>(p + k + 12));
  }
  v4u32 m = vmax(vmax(m0_, m1), vmax(m2, m3));
  uint32_t r = 0;
  for (int j = 0; j < 4; j++) r = m[j] > r ? m[j] : r;
  for (; k < n; k++) r = (uint32_t)p[k] > r ? (uint32_t)p[k] : r;
  return r;
}

// ---- the parallel gather ------------------------------------------------------------------
struct GatCtx {
  GatherFn fn;
  const void* src;
  uint64_t srcn;
  const int32_t* idx;
  uint8_t* dst;
  uint64_t n;
  int32_t T;
  int width;
};

static void gat_w(void* c_, int32_t j) {
  GatCtx* c = (GatCtx*)c_;
  uint64_t s = ((uint64_t)j * c->n / (uint64_t)c->T) & ~(uint64_t)31;
  uint64_t e = j == c->T - 1 ? c->n : (((uint64_t)(j + 1) * c->n / (uint64_t)c->T) & ~(uint64_t)31);
  if (s < e) c->fn(c->src, c->srcn, c->idx + s, c->dst + s * (uint64_t)c->width, e - s);
}

enum : uint64_t { GAT_PAR = 65536 };

void gat(int kernel, int width, const void* src, uint64_t srcn, const int32_t* idx, void* dst, uint64_t n) {
  GatherFn fn = i1_arr[kernel];
  int32_t T = n < GAT_PAR ? 1 : par_threads_env();
  if (T > 64) T = 64;
  if (T <= 1) { fn(src, srcn, idx, dst, n); return; }
  GatCtx c = {fn, src, srcn, idx, (uint8_t*)dst, n, T, width};
  par_run(T, gat_w, &c);
}

K tqo(K v, int t) {
  if (tp(v) != T_LONG || t == T_TSTAMP || t == T_TSPAN) {
    HD(v)->type = (uint8_t)t;
    return v;
  }
  uint32_t n = nn(v);
  K r = an(n, t);
  const int64_t* s = pJ(v);
  int32_t* d = pI(r);
  for (uint32_t k = 0; k < n; k++) d[k] = s[k] == NJ ? NI32 : (int32_t)s[k];
  m0(v);
  return r;
}

// gather of a typed vector x (types 4-17) by n int indexes; par: split over the pool
static K gvec(K x, const int32_t* ix, uint64_t n, bool par) {
  int t = tp(x);
  int e = t;
  if (t == T_DATE || t == T_TIME || t == T_MINUTE || t == T_SECOND || t == T_MONTH) e = T_INT;
  else if (t == T_TSTAMP || t == T_TSPAN) e = T_LONG;
  int rt, kn;
  uint64_t sn = nn(x);
  if (e >= T_BYTE && e <= T_INT) {
    if (maxfU(ix, n) >= sn) rt = T_LONG, kn = e + 3;
    else rt = e, kn = e - 4;
  } else {
    rt = e, kn = e - 4;
  }
  K r = anl(n, rt);
  if (!r) return 0;
  if (par) gat(kn, i1_w[kn], pG(x), sn, ix, pG(r), n);
  else i1_arr[kn](pG(x), sn, ix, pG(r), n);
  if (t != e) r = tqo(r, t);
  return r;
}

// ---- i1 ---------------------------------------------------------------------------------------
static K i1d(K x, K i);
static K i1t(K x, K i);

// index a dict or table by a dict or table i: keys -> x indexed by the values
static K i1kv(K x, K i) {
  bool tbl = tp(i) == T_TABLE;
  K k;
  K v = kv(&k, i);
  K r = i1(x, v);
  if (!r) { m0(k); return 0; }
  K d = mkDict(k, r);
  return tbl ? flp(d) : d;
}

// int vector index into a list target (types 1, 3-17)
static K i1I(K x, K i) {
  int t = tp(x);
  uint32_t n = nn(i);
  if (t == T_BOOL) {
    K b = ct(T_BYTE, mR(x));
    if (!b) { m0(i); return 0; }
    K r = i1I(b, i);
    m0(b);
    return r;
  }
  if (t == T_LIST) {
    K r;
    if (n == 0) {
      r = aA0(0);
      m0(pK(r)[0]);
      pK(r)[0] = mkn(io(x, 0));
      m0(i);
      return r;
    }
    r = an(n, T_LIST);
    const int32_t* p = pI(i);
    // each item's header is counted: fetched some items ahead, as a gather of millions of
    // lists in another order waits on every header (and the item's slot of x, which lies
    // anywhere in x too, twice as far ahead)
    const K* xs = pK(x);
    uint32_t xn = nn(x);
    for (uint32_t k = 0; k < n; k++) {
      if (k + 32 < n && (uint32_t)p[k + 32] < xn) __builtin_prefetch(xs + p[k + 32]);
      if (k + 16 < n && (uint32_t)p[k + 16] < xn && !isimm(xs[p[k + 16]])) __builtin_prefetch(HD(xs[p[k + 16]]), 1);
      pK(r)[k] = io(x, (uint32_t)p[k]);
    }
    m0(i);
    return sqz(r);
  }
  K r = gvec(x, pI(i), n, true);
  m0(i);
  return r;
}

// a lazy range indexed by a vector of positions: item j is start+j, 0N out of range, computed
// without materialising the range (which may hold billions of items); the result has the width
// that gathering from the materialised range gives
static bool ti_vec(int t) { return t == T_RANGE || (t >= T_BOOL && t <= T_LONG) || t == T_CHAR; }
static K i1Z(K x, K i) {
  int ti = tp(i);
  if (ti == T_RANGE) {
    i = gZ(i);
    if (!i) return 0;
    ti = tp(i);
  }
  if (ti != T_INT && ti != T_LONG) {
    i = ct(T_INT, i);
    if (!i) return 0;
    ti = tp(i);
    if (ti != T_INT && ti != T_LONG) return et(i);
  }
  int64_t a = pJ(x)[0], e = pJ(x)[1];
  uint64_t sn = e > a ? (uint64_t)e - (uint64_t)a : 0;
  uint32_t n = nn(i);
  K r = an(n, T_LONG);
  int64_t* d = pJ(r);
  bool out = sn == 0;
  for (uint32_t k = 0; k < n; k++) {
    int64_t j = ti == T_INT ? (int64_t)pI(i)[k] : pJ(i)[k];
    bool in = j >= 0 && (uint64_t)j < sn;
    out |= !in;
    d[k] = in ? (int64_t)((uint64_t)a + (uint64_t)j) : NJ;
  }
  m0(i);
  if (out) return r;
  int t = tZmax(tZ(a), tZ(e - 1));  // the narrowest width holding every item, as gZ makes
  return t == T_LONG ? r : cT(t, r);
}

K i1(K x, K i) {
  if (i == NIL || i == GAP) return mR(x);
  int t = tp(x);
  if (t >= T_IA) { m0(i); return mR(x); }
  if (t == T_RANGE) {
    // an atom index reads start+i directly: materialising a range of billions of items for
    // one item would exhaust memory, and the item (or 0N out of range) is the same
    switch (tp(i)) {
      case T_IA: return io(x, (uint64_t)(int64_t)ip(i));
      case T_JA: { int64_t v = bxj(i); m0(i); return io(x, (uint64_t)v); }
      case T_CA: return io(x, (uint64_t)(ip(i) & 0xff));
      default: break;
    }
    if (ti_vec(tp(i))) return i1Z(x, i);
    K v = gZ(mR(x));
    if (!v) { m0(i); return 0; }
    K r = i1(v, i);
    m0(v);
    return r;
  }
  if (t == T_TABLE) return i1t(x, i);
  if (t == T_DICT) return i1d(x, i);
  for (;;) {
    int ti = tp(i);
    switch (ti) {
      case T_LIST: return r2f(_1, x, i);
      case T_RANGE: {
        int64_t s = pJ(i)[0], e = pJ(i)[1];
        if (0 <= s && s < e && (uint64_t)e < nn(x)) {
          m0(i);
          return slc(x, (uint32_t)s, (uint32_t)e);
        }
        i = gZ(i);
        if (!i) return 0;
        continue;
      }
      case T_BOOL: case T_CHAR:
        i = ct(T_INT, i);
        if (!i) return 0;
        continue;
      case T_BYTE: case T_SHORT: {
        uint32_t n = nn(i);
        if (n <= 256 && t >= T_BYTE && t <= T_SYM) {
          int32_t buf[256];
          if (ti == T_BYTE) for (uint32_t k = 0; k < n; k++) buf[k] = pB(i)[k];
          else for (uint32_t k = 0; k < n; k++) buf[k] = pH(i)[k];
          m0(i);
          return gvec(x, buf, n, false);
        }
        i = ct(T_INT, i);
        if (!i) return 0;
        continue;
      }
      case T_INT: return i1I(x, i);
      case T_LONG: {
        uint32_t n = nn(i);
        K j = an(n, T_INT);
        const int64_t* s = pJ(i);
        int32_t* d = pI(j);
        for (uint32_t k = 0; k < n; k++) d[k] = s[k] == (int32_t)s[k] ? (int32_t)s[k] : -1;
        m0(i);
        i = j;
        continue;
      }
      case T_DICT: case T_TABLE: return i1kv(x, i);
      case T_IA: return io(x, (uint64_t)(int64_t)ip(i));
      case T_JA: { int64_t v = bxj(i); m0(i); return io(x, (uint64_t)v); }
      case T_CA: return io(x, (uint64_t)(ip(i) & 0xff));
      default: return et(i);
    }
  }
}

static K i1t(K x, K i) {
  int ti = tp(i);
  if (ti == T_LIST) return r2f(_1, x, i);
  if (ti == T_SYM || ti == T_SA) {
    K d = flp(mR(x));
    if (!d) { m0(i); return 0; }
    K r = i1d(d, i);
    m0(d);
    return r;
  }
  if (ti == T_DICT || ti == T_TABLE) return i1kv(x, i);
  K names = pK(x)[0], cols = pK(x)[1];
  K c = l2f(i1, cols, i);
  if (!c) return 0;
  if (ti >= T_RANGE && ti <= T_TSPAN) {
    if (tp(c) != T_LIST) {  // a table of no columns or squeezed result: keep a general list
      K l = blw(c);
      if (!l) return 0;
      c = l;
    }
    return aM(mR(names), c);
  }
  return mkDict(mR(names), c);
}

static K i1d(K x, K i) {
  K k = pK(x)[0], v = pK(x)[1];
  K p;
  if (attr(x) == A_SORTED) p = tp(k) == T_TABLE ? fnd(k, i) : dstep(k, i);
  else p = fnd(k, i);
  if (!p) return 0;
  return i1(v, p);
}

// ---- iex ----------------------------------------------------------------------------------------
enum { IX_NULL, IX_ZERO, IX_ONE, IX_TOP, IX_BOT };

K iex(K f, K y) {
  if (f == 0) return y;
  int kind = IX_NULL;
  uint32_t vn = (uint32_t)f;
  if (tp(f) == T_VERB2 && vn < 10) {
    static const uint8_t kinds[10] = {IX_NULL, IX_ZERO, IX_ZERO, IX_ONE, IX_ONE,
                                      IX_TOP,  IX_TOP,  IX_BOT,  IX_BOT, IX_TOP};
    kind = kinds[vn];
  }
  int t = tp(y);
  if (t == T_LIST || t == T_TABLE || t == T_DICT) return r2f(iex, f, y);
  if (t >= T_RANGE && t <= T_TSPAN) {
    uint64_t n = _N64(y);
    K e = iex(f, io(y, 0));
    m0(y);
    if (!e) return 0;
    return rsz((int64_t)n, e);
  }
  m0(y);
  switch (t) {
    case T_FA: {
      static const uint64_t fb[5] = {NF_BITS, 0, 0x3ff0000000000000ull, 0x7ff0000000000000ull,
                                     0xfff0000000000000ull};
      return abox(T_FA, (int64_t)fb[kind]);
    }
    case T_CA: {
      int c;
      if (tp(f) == T_VERB2 && (vn == 6 || vn == 9)) c = 0xff;
      else if (tp(f) == T_VERB2 && (vn == 7 || vn == 8)) c = 0;
      else c = kind == IX_ZERO ? 0 : kind == IX_ONE ? 1 : kind == IX_TOP ? 127 : ' ';
      return ac((int8_t)c);
    }
    case T_SA: return asym(0);
    case T_DATEA: case T_TIMEA: case T_TSTAMPA: case T_MINUTEA: case T_SECONDA: case T_MONTHA:
    case T_TSPANA:
      // the largest and smallest value of a temporal type are of that type (a maximum over no
      // dates is a date); zero, one and null stay integers
      if (kind == IX_TOP || kind == IX_BOT) {
        bool top = kind == IX_TOP;
        if (Tw[t] == 6) return abox(t, top ? WJ : -WJ);
        return atm(t, top ? 0x7fffffffu : 0x80000001u);
      }
      [[fallthrough]];
    default: {
      static const int64_t zb[5] = {NJ, 0, 1, WJ, (int64_t)0x8000000000000001ull};
      return aint(zb[kind]);
    }
  }
}
