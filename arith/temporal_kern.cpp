// temporal_kern.cpp: temporal vectors on the integer loops of their storage width, split over
// the worker pool: < > = against an atom or a vector of the same kind (or integers), + and -
// with an atom (same unit, an int, or another unit through exact nanoseconds), + and - of two
// vectors of one unit, and & | of one kind. Each loop gives tvo's item-by-item answer exactly:
// the 32-bit null 0x80000000 is the least storage value, so comparisons and min/max run on
// the raw items; arithmetic keeps nulls null and flags what leaves the result's storage. Any
// other shape, and any item that fails, declines (0, y kept, no error) and tvo runs its
// general loop, which gives the answer or the error.
#include "arith/ari_int.h"
#include "arith/ari_loop.h"
#include "arith/simd.h"

uint8_t tvk_fast_off = 0;

typedef __int128 I128;
static const int64_t NS_DAY = 86400000000000ll;
static const int64_t NSU[7] = {NS_DAY, 1000000ll, 1, 60000000000ll, 1000000000ll, 0, 1};

// One operand: a vector of 32- or 64-bit storage (n32: its 32-bit items hold the temporal
// null) or an atom's value as tvo reads it (32-bit temporal null as 0N).
struct Opd {
  bool vec, n32;
  int kind;  // atom code 33-39, or T_IA for integers
  int w;     // vector storage bytes, 4 or 8
  const void* p;
  int64_t a;
};
static bool opd(K v, Opd* o) {
  int t = tp(v);
  *o = Opd{};
  if (t < 20) {
    o->vec = true, o->p = (const void*)(uintptr_t)v;
    if (t == T_INT || t == T_LONG) return o->kind = T_IA, o->w = t == T_INT ? 4 : 8, true;
    if (!is_temporal_vec(t)) return false;
    o->kind = t + 22, o->w = t == T_TSTAMP || t == T_TSPAN ? 8 : 4, o->n32 = o->w == 4;
    return true;
  }
  if (t == T_IA || t == T_JA) return o->kind = T_IA, o->a = isimm(v) ? (int64_t)ip(v) : bxj(v), true;
  if (!is_temporal_atom(t)) return false;
  o->kind = t;
  if (t == T_TSTAMPA || t == T_TSPANA) o->a = bxj(v);
  else o->a = ip(v) == NI32 ? NJ : (int64_t)ip(v);
  return true;
}
// an atom's value as a 32-bit storage item compared against items with (n32) or without the
// null pattern; false when no 32-bit item stands for it
static bool as32(const Opd& v, int64_t a, int32_t* r) {
  if (v.n32 && a == NJ) return *r = NI32, true;
  if (a == NJ || a < (v.n32 ? (int64_t)NI32 + 1 : (int64_t)NI32) || a > 2147483647ll) return false;
  return *r = (int32_t)a, true;
}

// ---- comparisons ---------------------------------------------------------------------------
static K cmp_va(const Opd& v, int64_t a, int32_t op, uint64_t n) {
  if (v.w == 4) {
    int32_t b;
    if (!as32(v, a, &b)) return 0;
    a = b;
  }
  K r = an((uint32_t)n, T_BYTE);
  CmpS k = ariz_arr[10 + 4 * (op - OP_LT) + (v.w == 4 ? 2 : 3)].cs;
  const uint8_t* p = (const uint8_t*)v.p;
  uint8_t* o = pG(r);
  par_chunks(n, [&](uint64_t i, uint64_t e) { k(a, p + i * v.w, o + i, e - i); return false; });
  return r;
}
static K cmp_vv(const Opd& x, const Opd& y, int32_t op, uint64_t n) {
  if (x.w != y.w || x.n32 != y.n32) return 0;
  static const CmpV kv[2][2] = {{ltnI, ltnL}, {eqlI, eqlL}};
  CmpV k = kv[op == OP_EQ][x.w == 8];
  const uint8_t* a = (const uint8_t*)(op == OP_GT ? y.p : x.p);
  const uint8_t* b = (const uint8_t*)(op == OP_GT ? x.p : y.p);
  K r = an((uint32_t)n, T_BYTE);
  uint8_t* o = pG(r);
  par_chunks(n, [&](uint64_t i, uint64_t e) { k(a + i * x.w, b + i * x.w, o + i, e - i); return false; });
  return r;
}

// ---- arithmetic with an atom ---------------------------------------------------------------
// 32-bit items to 32-bit results: b + v[i] (NEG: b - v[i]); a null item stays null (NUL), any
// other result must fit 32 bits without being the null pattern
template <bool NUL, bool NEG> KV_LOOP static bool ad32(const int32_t* x, int32_t b, int32_t* o, uint64_t n) {
  int32_t bad = 0;
  for (uint64_t i = 0; i < n; i++) {
    int32_t v = x[i];
    int32_t r = NEG ? (int32_t)((uint32_t)b - (uint32_t)v) : (int32_t)((uint32_t)v + (uint32_t)b);
    int32_t ov = NEG ? (b ^ v) & (b ^ r) : (v ^ r) & (b ^ r);
    int32_t isn = NUL ? -(int32_t)(v == NI32) : 0, rn = -(int32_t)(r == NI32);
    bad |= (ov | rn) & ~isn;
    o[i] = (r & ~isn) | (NI32 & isn);
  }
  return bad < 0;
}
// 32-bit items with the null pattern plus b: the same answer as ad32<true, false> in fewer
// steps. A non-null item fails only past one bound (above INT32_MAX - b for b >= 0; at or
// below NI32 - b for b < 0, where the null itself lies below and is masked out); a null item's
// wrapped sum less b is the null again.
template <bool POS> KV_LOOP static bool addn32(const int32_t* x, int32_t b, int32_t* o, uint64_t n) {
  const int32_t lim = POS ? INT32_MAX - b : (int32_t)((int64_t)NI32 - b + 1);
  int32_t bad = 0;
  for (uint64_t i = 0; i < n; i++) {
    int32_t v = x[i], isn = -(int32_t)(v == NI32);
    int32_t r = (int32_t)((uint32_t)v + (uint32_t)b);
    bad |= POS ? -(int32_t)(v > lim) : -(int32_t)(v < lim) & ~isn;
    o[i] = (int32_t)((uint32_t)r - (uint32_t)(b & isn));
  }
  return bad != 0;
}
// items of width T (a null item: NUL for 32-bit ones, always 0N for 64-bit ones) to 64-bit
// results v[i]*s + b; CHK flags items outside lo..hi (the items whose exact result leaves
// 64 bits), else the result wraps as tvo's plain 64-bit arithmetic does
template <class T, bool NUL, bool CHK>
KV_LOOP static bool af64(const T* x, int64_t s, int64_t b, int64_t lo, int64_t hi, int64_t* o, uint64_t n) {
  uint64_t span = (uint64_t)hi - (uint64_t)lo;
  int64_t bad = 0;
  for (uint64_t i = 0; i < n; i++) {
    int64_t v = x[i];
    bool isn = sizeof(T) == 8 ? v == NJ : NUL && v == NI32;
    if (CHK) bad |= !isn & ((uint64_t)v - (uint64_t)lo > span);
    int64_t r = (int64_t)((uint64_t)v * (uint64_t)s + (uint64_t)b);
    o[i] = isn ? NJ : r;
  }
  return bad != 0;
}
// 64-bit items to 64-bit results b + v[i] (NEG: b - v[i]) that must stay within 64 bits (a
// timestamp with a timespan: both in nanoseconds); null items stay null
// (two lanes at a time: the baseline x86-64 vector set has no 64-bit lane equality the
// compiler would use)
template <bool NEG> static bool ad64(const int64_t* x, int64_t b, int64_t* o, uint64_t n) {
  const v2i64 bv = splat_i64(b), nv = splat_i64(NJ);
  v2i64 bad = {0, 0};
  uint64_t i = 0;
  for (; i + 2 <= n; i += 2) {
    v2i64 v = vld<v2i64>(x + i);
    v2i64 r = (v2i64)(NEG ? (v2u64)bv - (v2u64)v : (v2u64)v + (v2u64)bv);
    v2i64 ov = NEG ? (bv ^ v) & (bv ^ r) : (v ^ r) & (bv ^ r), isn = veq64(v, nv);
    bad |= ov & ~isn;
    vst(o + i, vsel<v2i64>(isn, nv, r));
  }
  int64_t bs = bad[0] | bad[1];
  for (; i < n; i++) {
    int64_t v = x[i];
    int64_t r = NEG ? (int64_t)((uint64_t)b - (uint64_t)v) : (int64_t)((uint64_t)v + (uint64_t)b);
    int64_t ov = NEG ? (b ^ v) & (b ^ r) : (v ^ r) & (b ^ r);
    if (v == NJ) r = NJ, ov = 0;
    bs |= ov;
    o[i] = r;
  }
  return bs < 0;
}
// floor and ceiling of a / b, b > 0
static I128 fdiv(I128 a, I128 b) { I128 q = a / b; return q * b > a ? q - 1 : q; }
static I128 cdiv(I128 a, I128 b) { I128 q = a / b; return q * b < a ? q + 1 : q; }

// vector v (kind kv) with atom value a (kind ka) for + or -: v[i] op a (vl) or a op v[i]
static K arith_va(const Opd& v, const Opd& at, bool vl, int32_t op, int rt, uint64_t n) {
  int vt = rt - 22;
  bool out64 = vt == T_TSTAMP || vt == T_TSPAN, mixed = v.kind != T_IA && at.kind != T_IA && v.kind != at.kind;
  int64_t a = at.a;
  if (!out64 && v.w == 8) return 0;
  K r = an((uint32_t)n, vt);
  if (a == NJ) {  // every item null
    if (out64) for (uint64_t i = 0; i < n; i++) pJ(r)[i] = NJ;
    else for (uint64_t i = 0; i < n; i++) pI(r)[i] = NI32;
    return r;
  }
  bool neg = op == OP_SUB && !vl;  // a - v[i]
  if (!out64) {  // 32-bit items of one unit, a within 32 bits
    if (a < (int64_t)NI32 || a > 2147483647ll || (op == OP_SUB && vl && a == (int64_t)NI32)) return m0(r), (K)0;
    int32_t b = (int32_t)(op == OP_SUB && vl ? -a : a);
    const int32_t* p = (const int32_t*)v.p;
    int32_t* o = pI(r);
    bool bad = par_chunks(n, [&](uint64_t i, uint64_t e) {
      if (v.n32 && !neg) return b >= 0 ? addn32<true>(p + i, b, o + i, e - i) : addn32<false>(p + i, b, o + i, e - i);
      if (v.n32) return ad32<true, true>(p + i, b, o + i, e - i);
      return neg ? ad32<false, true>(p + i, b, o + i, e - i) : ad32<false, false>(p + i, b, o + i, e - i);
    });
    if (bad) return m0(r), (K)0;  // the general loop raises 'limit
    return r;
  }
  int64_t uv = mixed ? NSU[v.kind - T_DATEA] : 1, ua = mixed ? NSU[at.kind - T_DATEA] : 1;
  int64_t s = neg ? -uv : uv, b, lo = INT64_MIN, hi = INT64_MAX;
  if (mixed) {  // exact: the items v with INT64_MIN <= v*s + b <= INT64_MAX
    I128 bb = (I128)a * ua;
    if (op == OP_SUB && vl) bb = -bb;
    if (bb < (I128)INT64_MIN || bb > (I128)INT64_MAX) return m0(r), (K)0;
    b = (int64_t)bb;
    I128 l = (I128)INT64_MIN - bb, h = (I128)INT64_MAX - bb, lq, hq;
    if (s > 0) lq = cdiv(l, s), hq = fdiv(h, s);
    else lq = cdiv(-h, -(I128)s), hq = fdiv(-l, -(I128)s);
    if (lq > hq) return m0(r), (K)0;  // no item fits: the general loop says which fail
    lo = lq < (I128)INT64_MIN ? INT64_MIN : (int64_t)lq;
    hi = hq > (I128)INT64_MAX ? INT64_MAX : (int64_t)hq;
  } else {
    b = (int64_t)(op == OP_SUB && vl ? (uint64_t)0 - (uint64_t)a : (uint64_t)a);
  }
  int64_t* o = pJ(r);
  bool bad = par_chunks(n, [&](uint64_t i, uint64_t e) {
    if (v.w == 8) {
      const int64_t* p = (const int64_t*)v.p + i;
      if (mixed && uv == 1) return neg ? ad64<true>(p, b, o + i, e - i) : ad64<false>(p, b, o + i, e - i);
      return mixed ? af64<int64_t, true, true>(p, s, b, lo, hi, o + i, e - i)
                   : af64<int64_t, true, false>(p, s, b, lo, hi, o + i, e - i);
    }
    const int32_t* p = (const int32_t*)v.p + i;
    if (v.n32) return mixed ? af64<int32_t, true, true>(p, s, b, lo, hi, o + i, e - i)
                            : af64<int32_t, true, false>(p, s, b, lo, hi, o + i, e - i);
    return mixed ? af64<int32_t, false, true>(p, s, b, lo, hi, o + i, e - i)
                 : af64<int32_t, false, false>(p, s, b, lo, hi, o + i, e - i);
  });
  if (bad) return m0(r), (K)0;
  return r;
}

// ---- arithmetic of two vectors of one unit -------------------------------------------------
template <bool NX, bool NY, bool SUB> KV_LOOP static bool vv32(const int32_t* x, const int32_t* y, int32_t* o, uint64_t n) {
  int32_t bad = 0;
  for (uint64_t i = 0; i < n; i++) {
    int32_t a = x[i], c = y[i];
    int32_t r = SUB ? (int32_t)((uint32_t)a - (uint32_t)c) : (int32_t)((uint32_t)a + (uint32_t)c);
    int32_t ov = SUB ? (a ^ c) & (a ^ r) : (a ^ r) & (c ^ r);
    int32_t isn = (NX ? -(int32_t)(a == NI32) : 0) | (NY ? -(int32_t)(c == NI32) : 0), rn = -(int32_t)(r == NI32);
    bad |= (ov | rn) & ~isn;
    o[i] = (r & ~isn) | (NI32 & isn);
  }
  return bad < 0;
}
template <class TX, class TY, bool NX, bool NY, bool SUB>
KV_LOOP static void vv64(const TX* x, const TY* y, int64_t* o, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) {
    int64_t a = x[i], c = y[i];
    bool isn = (sizeof(TX) == 8 ? a == NJ : NX && a == NI32) | (sizeof(TY) == 8 ? c == NJ : NY && c == NI32);
    int64_t r = SUB ? (int64_t)((uint64_t)a - (uint64_t)c) : (int64_t)((uint64_t)a + (uint64_t)c);
    o[i] = isn ? NJ : r;
  }
}
template <class TX, class TY, bool NX, bool NY>
static void vv64s(bool sub, const void* x, const void* y, int64_t* o, uint64_t i, uint64_t e) {
  const TX* a = (const TX*)x + i;
  const TY* c = (const TY*)y + i;
  if (sub) vv64<TX, TY, NX, NY, true>(a, c, o + i, e - i);
  else vv64<TX, TY, NX, NY, false>(a, c, o + i, e - i);
}
// a timestamp and a timespan (both in nanoseconds), item by item: results that leave 64 bits
// are flagged
template <bool SUB> KV_LOOP static bool vv64c(const int64_t* x, const int64_t* y, int64_t* o, uint64_t n) {
  int64_t bad = 0;
  for (uint64_t i = 0; i < n; i++) {
    int64_t a = x[i], c = y[i];
    int64_t r = SUB ? (int64_t)((uint64_t)a - (uint64_t)c) : (int64_t)((uint64_t)a + (uint64_t)c);
    int64_t ov = SUB ? (a ^ c) & (a ^ r) : (a ^ r) & (c ^ r);
    bool isn = (a == NJ) | (c == NJ);
    bad |= isn ? 0 : ov;
    o[i] = isn ? NJ : r;
  }
  return bad < 0;
}
static K arith_vv(const Opd& x, const Opd& y, int32_t op, int rt, uint64_t n) {
  if (x.kind != T_IA && y.kind != T_IA && x.kind != y.kind) {  // mixed: nanoseconds on both sides only
    if (x.w != 8 || y.w != 8) return 0;
    K r = an((uint32_t)n, rt - 22);
    const int64_t *a = (const int64_t*)x.p, *c = (const int64_t*)y.p;
    int64_t* o = pJ(r);
    bool bad = par_chunks(n, [&](uint64_t i, uint64_t e) {
      return op == OP_SUB ? vv64c<true>(a + i, c + i, o + i, e - i) : vv64c<false>(a + i, c + i, o + i, e - i);
    });
    if (bad) return m0(r), (K)0;
    return r;
  }
  int vt = rt - 22;
  bool out64 = vt == T_TSTAMP || vt == T_TSPAN, sub = op == OP_SUB;
  if (!out64 ? x.w == 8 || y.w == 8 : x.w == 4 && y.w == 4) return 0;
  K r = an((uint32_t)n, vt);
  if (!out64) {
    const int32_t *a = (const int32_t*)x.p, *c = (const int32_t*)y.p;
    int32_t* o = pI(r);
    bool bad = par_chunks(n, [&](uint64_t i, uint64_t e) {
      uint64_t m = e - i;
      int k = (x.n32 ? 4 : 0) | (y.n32 ? 2 : 0) | sub;
      switch (k) {
        case 0: return vv32<false, false, false>(a + i, c + i, o + i, m);
        case 1: return vv32<false, false, true>(a + i, c + i, o + i, m);
        case 2: return vv32<false, true, false>(a + i, c + i, o + i, m);
        case 3: return vv32<false, true, true>(a + i, c + i, o + i, m);
        case 4: return vv32<true, false, false>(a + i, c + i, o + i, m);
        case 5: return vv32<true, false, true>(a + i, c + i, o + i, m);
        case 6: return vv32<true, true, false>(a + i, c + i, o + i, m);
        default: return vv32<true, true, true>(a + i, c + i, o + i, m);
      }
    });
    if (bad) return m0(r), (K)0;  // the general loop raises 'limit
    return r;
  }
  int64_t* o = pJ(r);
  par_chunks(n, [&](uint64_t i, uint64_t e) {
    if (x.w == 8 && y.w == 8) vv64s<int64_t, int64_t, true, true>(sub, x.p, y.p, o, i, e);
    else if (x.w == 8) y.n32 ? vv64s<int64_t, int32_t, true, true>(sub, x.p, y.p, o, i, e)
                             : vv64s<int64_t, int32_t, true, false>(sub, x.p, y.p, o, i, e);
    else x.n32 ? vv64s<int32_t, int64_t, true, true>(sub, x.p, y.p, o, i, e)
               : vv64s<int32_t, int64_t, false, true>(sub, x.p, y.p, o, i, e);
    return false;
  });
  return r;
}

// ---- date - date, month - month ------------------------------------------------------------
// The differences as the narrowest integer vector that holds them, as the general loop's
// longs narrowed give (a null among them keeps them longs, 0N at the nulls). A sample of the
// differences gives a width w the answer needs at least; one pass writes them at w and checks
// that they fit it, and only when some do not is a second pass made at the wider width.
struct DRange {
  const int32_t *x, *y;
  int32_t ax, ay;  // the atom's item when x or y is an atom
  uint64_t n;
  int32_t T;
  void* o;  // the pass's output, at width w
  int64_t lo[64], hi[64];
  uint8_t nul[64];
};
// Items within -2^30 .. 2^30-1 (no null among them, no difference past 32 bits) whose
// differences fit T (checked for 8 and 16 bits): each (v + 2^30) and (s + 2^(bits-1)) is below
// 2^31 and 2^bits, so is the OR of them all. False sends the chunk to the exact loops.
template <class T, bool VX, bool VY> KV_LOOP static bool dput(const DRange* d, T* __restrict o, uint64_t a, uint64_t b) {
  const int32_t* __restrict x = d->x;  // locals: the stores cannot reach them
  const int32_t* __restrict y = d->y;
  const int32_t ax = d->ax, ay = d->ay;
  const uint32_t B = 1u << 30, H = sizeof(T) < 4 ? 1u << (8 * sizeof(T) - 1) : 0;
  uint32_t in = 0, fit = 0;
  for (uint64_t i = a; i < b; i++) {
    uint32_t u = (uint32_t)(VX ? x[i] : ax), v = (uint32_t)(VY ? y[i] : ay), s = u - v;
    in |= (u + B) | (v + B), fit |= s + H;
    o[i] = (T)s;
  }
  return in < 2u * B && (sizeof(T) == 4 || fit < 2u * H);
}
template <class T, bool VX, bool VY> KV_LOOP static void dwrite(const DRange* d, T* __restrict o, uint64_t a, uint64_t b);
// the chunk of thread t at width T, its range and nulls measured exactly where dput declines
template <class T, bool VX, bool VY> static void dpass(void* c, int32_t t) {
  DRange* d = (DRange*)c;
  uint64_t a = d->n * (uint64_t)t / (uint64_t)d->T, b = d->n * (uint64_t)(t + 1) / (uint64_t)d->T;
  d->lo[t] = INT64_MAX, d->hi[t] = INT64_MIN, d->nul[t] = 0;
  if (a >= b || dput<T, VX, VY>(d, (T*)d->o, a, b)) return;
  dwrite<T, VX, VY>(d, (T*)d->o, a, b);
  int64_t lo = INT64_MAX, hi = INT64_MIN;
  bool nul = false;
  for (uint64_t i = a; i < b; i++) {
    int32_t u = VX ? d->x[i] : d->ax, v = VY ? d->y[i] : d->ay;
    int64_t s = (int64_t)u - (int64_t)v;
    nul |= (u == NI32) | (v == NI32);
    lo = s < lo ? s : lo, hi = s > hi ? s : hi;
  }
  d->lo[t] = lo, d->hi[t] = hi, d->nul[t] = nul;
}
template <class T, bool VX, bool VY> KV_LOOP static void dwrite(const DRange* d, T* __restrict o, uint64_t a, uint64_t b) {
  const int32_t* __restrict x = d->x;
  const int32_t* __restrict y = d->y;
  const int32_t ax = d->ax, ay = d->ay;
  for (uint64_t i = a; i < b; i++) {
    int32_t u = VX ? x[i] : ax, v = VY ? y[i] : ay;
    if constexpr (sizeof(T) == 8) {
      int64_t s = (int64_t)u - (int64_t)v;
      o[i] = (u == NI32) | (v == NI32) ? NJ : s;
    } else {
      o[i] = (T)(int32_t)((uint32_t)u - (uint32_t)v);  // it fits T: the wrapped 32 bits are exact
    }
  }
}
// the width of up to 512 evenly spread differences (long for a null among them)
template <bool VX, bool VY> static int dsample(const DRange& d) {
  uint64_t S = d.n < 512 ? d.n : 512;
  int64_t lo = 0, hi = 0;
  for (uint64_t k = 0; k < S; k++) {
    uint64_t i = k * d.n / S;
    int32_t u = VX ? d.x[i] : d.ax, v = VY ? d.y[i] : d.ay;
    if (u == NI32 || v == NI32) return T_LONG;
    int64_t s = (int64_t)u - (int64_t)v;
    lo = s < lo ? s : lo, hi = s > hi ? s : hi;
  }
  return tZmax(tZ(lo), tZ(hi));
}
template <bool VX, bool VY> static K ddiff(DRange& d) {
  int w = dsample<VX, VY>(d), rt = T_LONG;
  K r = an((uint32_t)d.n, w);
  if (w != T_LONG) {
    d.T = arith_threads(d.n), d.o = (void*)(uintptr_t)r;
    if (d.T <= 1) d.T = 1;
    bywidth(w, [&](auto z) {
      typedef decltype(z) T;
      if constexpr (sizeof(T) < 8) {
        if (d.T == 1) dpass<T, VX, VY>(&d, 0);
        else par_run(d.T, dpass<T, VX, VY>, &d);
      }
      return 0;
    });
    // chunks that fit w add nothing to it; the others their exact range
    rt = w;
    for (int32_t t = 0; t < d.T; t++)
      if (d.nul[t]) rt = T_LONG;
      else if (d.lo[t] <= d.hi[t]) rt = tZmax(rt, tZmax(tZ(d.lo[t]), tZ(d.hi[t])));
    if (rt == w) return r;
    m0(r), r = an((uint32_t)d.n, rt);
  }
  bywidth(rt, [&](auto z) {
    typedef decltype(z) T;
    T* o = (T*)(uintptr_t)r;
    return par_chunks(d.n, [&](uint64_t a, uint64_t b) { dwrite<T, VX, VY>(&d, o, a, b); return false; });
  });
  return r;
}
static K dsub(const Opd& x, const Opd& y, uint64_t n) {
  if (x.w != 4 || y.w != 4) return 0;
  DRange d{};
  d.x = (const int32_t*)x.p, d.y = (const int32_t*)y.p, d.n = n;
  d.ax = x.vec ? 0 : x.a == NJ ? NI32 : (int32_t)x.a;
  d.ay = y.vec ? 0 : y.a == NJ ? NI32 : (int32_t)y.a;
  if (x.vec && y.vec) return ddiff<true, true>(d);
  return x.vec ? ddiff<true, false>(d) : ddiff<false, true>(d);
}

// ---- & | of one kind on the raw items --------------------------------------------------------
template <class T> KV_LOOP static void mm_va(const T* x, T a, T* o, uint64_t n, bool mx) {
  if (mx) for (uint64_t i = 0; i < n; i++) o[i] = x[i] > a ? x[i] : a;
  else for (uint64_t i = 0; i < n; i++) o[i] = x[i] < a ? x[i] : a;
}
template <class T> KV_LOOP static void mm_vv(const T* x, const T* y, T* o, uint64_t n, bool mx) {
  if (mx) for (uint64_t i = 0; i < n; i++) o[i] = x[i] > y[i] ? x[i] : y[i];
  else for (uint64_t i = 0; i < n; i++) o[i] = x[i] < y[i] ? x[i] : y[i];
}
static K minmax(const Opd& x, const Opd& y, int32_t op, int vt, uint64_t n) {
  bool mx = op == OP_MAX;
  const Opd& v = x.vec ? x : y;
  const Opd& o2 = x.vec ? y : x;
  int64_t a = o2.a;
  if (!o2.vec && v.w == 4) {
    int32_t b;
    if (!as32(v, a, &b)) return 0;
    a = b;
  }
  K r = an((uint32_t)n, vt);
  par_chunks(n, [&](uint64_t i, uint64_t e) {
    if (v.w == 4) {
      if (o2.vec) mm_vv((const int32_t*)x.p + i, (const int32_t*)y.p + i, pI(r) + i, e - i, mx);
      else mm_va((const int32_t*)v.p + i, (int32_t)a, pI(r) + i, e - i, mx);
    } else {
      if (o2.vec) mm_vv((const int64_t*)x.p + i, (const int64_t*)y.p + i, pJ(r) + i, e - i, mx);
      else mm_va((const int64_t*)v.p + i, a, pJ(r) + i, e - i, mx);
    }
    return false;
  });
  return r;
}

// ---- a duration times an int ----------------------------------------------------------------
// 32-bit items times c (|c| < 2^31, so the product is exact in 64 bits): nulls stay null, any
// other product must fit 32 bits without being the null pattern
KV_LOOP static bool mul32(const int32_t* x, int64_t c, int32_t* o, uint64_t n) {
  int64_t bad = 0;
  for (uint64_t i = 0; i < n; i++) {
    int32_t v = x[i];
    int64_t p = (int64_t)v * c;
    bool isn = v == NI32;
    bad |= !isn & ((uint64_t)(p - ((int64_t)NI32 + 1)) > (uint64_t)0xFFFFFFFEull);
    o[i] = isn ? NI32 : (int32_t)p;
  }
  return bad != 0;
}
static K mul_va(const Opd& v, int64_t c, uint64_t n, int vt) {
  K r = an((uint32_t)n, vt);
  bool bad;
  if (v.w == 8) {
    const int64_t* p = (const int64_t*)v.p;
    int64_t* o = pJ(r);
    if (c == NJ) for (uint64_t i = 0; i < n; i++) o[i] = NJ;
    else par_chunks(n, [&](uint64_t i, uint64_t e) { return af64<int64_t, true, false>(p + i, c, 0, 0, 0, o + i, e - i); });
    return r;
  }
  if (c == NJ) {
    for (uint64_t i = 0; i < n; i++) pI(r)[i] = NI32;
    return r;
  }
  if (c <= (int64_t)NI32 || c > 2147483647ll) return m0(r), (K)0;
  const int32_t* p = (const int32_t*)v.p;
  int32_t* o = pI(r);
  bad = par_chunks(n, [&](uint64_t i, uint64_t e) { return mul32(p + i, c, o + i, e - i); });
  if (bad) return m0(r), (K)0;
  return r;
}

// ---- the entry -------------------------------------------------------------------------------
K tvk(K x, K y, int32_t op) {
  if (tvk_fast_off) return 0;
  Opd a, b;
  if (!opd(x, &a) || !opd(y, &b) || (!a.vec && !b.vec)) return 0;
  if (a.vec && b.vec && nn(x) != nn(y)) return 0;
  uint64_t n = a.vec ? nn(x) : nn(y);
  if (!n) return 0;
  bool ix = a.kind == T_IA, iy = b.kind == T_IA;
  if (ix && iy) return 0;
  K r = 0;
  if (op == OP_LT || op == OP_GT || op == OP_EQ) {
    if (!ix && !iy && a.kind != b.kind) return 0;
    if (a.vec && b.vec) r = cmp_vv(a, b, op, n);
    else if (a.vec) r = cmp_va(a, b.a, op == OP_LT ? OP_GT : op == OP_GT ? OP_LT : op, n);
    else r = cmp_va(b, a.a, op, n);
  } else if (op == OP_MIN || op == OP_MAX) {
    if (ix || iy || a.kind != b.kind) return 0;
    r = minmax(a, b, op, a.vec ? tp(x) : tp(y), n);
  } else if (op == OP_MUL) {  // a duration vector with an int atom
    const Opd& v = a.vec ? a : b;
    const Opd& c = a.vec ? b : a;
    if (c.vec || c.kind != T_IA || v.kind == T_IA || v.kind == T_DATEA || v.kind == T_TSTAMPA || v.kind == T_MONTHA) return 0;
    r = mul_va(v, c.a, n, v.kind - 22);
  } else if (op == OP_ADD || op == OP_SUB) {
    int rt = ix || iy ? (ix ? b.kind : a.kind) : trk(a.kind, b.kind, op);
    if (!rt) return 0;
    if (rt == T_IA) r = dsub(a, b, n);
    else if (a.vec && b.vec) r = arith_vv(a, b, op, rt, n);
    else r = a.vec ? arith_va(a, b, true, op, rt, n) : arith_va(b, a, false, op, rt, n);
  }
  if (r) m0(y);
  return r;
}

// ---- casts between temporal vectors --------------------------------------------------------
// The day of each timestamp (floor division, null kept) and timestamps and timespans to each
// other (the same nanoseconds, no attribute), for the target atom code t; 0 declines (y kept).
KV_LOOP static void day_of(const int64_t* x, int32_t* o, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) {
    int64_t v = x[i], q = v / NS_DAY;
    q -= (q * NS_DAY > v);
    o[i] = v == NJ ? NI32 : (int32_t)q;
  }
}
K tcst(int t, K y) {
  if (tvk_fast_off || isimm(y)) return 0;
  int s = tp(y);
  uint64_t n = nn(y);
  if (s == T_TSTAMP && t == T_DATEA) {
    K r = an((uint32_t)n, T_DATE);
    const int64_t* p = pJ(y);
    int32_t* o = pI(r);
    par_chunks(n, [&](uint64_t i, uint64_t e) { day_of(p + i, o + i, e - i); return false; });
    m0(y);
    return r;
  }
  if ((s == T_TSTAMP && t == T_TSPANA) || (s == T_TSPAN && t == T_TSTAMPA)) {
    K r = an((uint32_t)n, t - 22);
    const int64_t* p = pJ(y);
    int64_t* o = pJ(r);
    par_chunks(n, [&](uint64_t i, uint64_t e) { memcpy(o + i, p + i, 8 * (e - i)); return false; });
    m0(y);
    return r;
  }
  return 0;
}

// ---- xbar of temporal vectors ----------------------------------------------------------------
// The builtin `tbar (u; y): each item of the temporal vector y rounded down to a multiple of u
// of its units (u an int or long atom, u > 0, else 'type), the answer xbar's formulas in the
// library give: for timestamps and timespans u times the floored quotient in wrapping 64-bit
// storage (null kept, -0W with some widths wraps as that product does); for the 32-bit kinds
// y less its floored remainder, null kept, 'limit where that falls to the null pattern or below.
// floored quotient of v by u > 0 on unsigned magnitudes (no division can trap)
static inline int64_t fquot(int64_t v, uint64_t u) {
  return v >= 0 ? (int64_t)((uint64_t)v / u) : -1 - (int64_t)((uint64_t)(-1 - v) / u);
}
static void bar64(const int64_t* x, uint64_t u, int64_t* o, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) {
    int64_t v = x[i];
    o[i] = v == NJ ? NJ : (int64_t)(u * (uint64_t)fquot(v, u));
  }
}
// 32-bit items: 32-bit divisions while u fits them; true when a result leaves the storage
static bool bar32(const int32_t* x, uint64_t u, int32_t* o, uint64_t n) {
  bool bad = false;
  if (u <= 0x7fffffffull) {
    uint32_t d = (uint32_t)u;
    for (uint64_t i = 0; i < n; i++) {
      int32_t v = x[i];
      uint32_t q = v >= 0 ? (uint32_t)v / d : ~((uint32_t)~v / d);  // two's-complement -1 - (-1-v)/d
      int64_t r = (int64_t)(int32_t)q * (int64_t)d;
      bool isn = v == NI32;
      bad |= !isn & (r <= (int64_t)NI32);
      o[i] = isn ? NI32 : (int32_t)r;
    }
    return bad;
  }
  // u past 31 bits: 0 for items >= 0, -u (below every 32-bit value) for the others
  for (uint64_t i = 0; i < n; i++) {
    int32_t v = x[i];
    bad |= v < 0 && v != NI32;
    o[i] = v < 0 ? NI32 : 0;
  }
  return bad;
}
K tbarC(K a) {
  if (isimm(a) || tp(a) != T_LIST || nn(a) != 2) return et(a);
  K u = pK(a)[0], y = pK(a)[1];
  int tu = tp(u), ty = tp(y);
  int64_t w = tu == T_IA || tu == T_JA ? (isimm(u) ? (int64_t)ip(u) : bxj(u)) : 0;
  if (w <= 0 || isimm(y) || !is_temporal_vec(ty)) return et(a);
  uint64_t n = nn(y);
  K r = an((uint32_t)n, ty);
  bool bad;
  if (ty == T_TSTAMP || ty == T_TSPAN) {
    const int64_t* p = pJ(y);
    int64_t* o = pJ(r);
    bad = par_chunks(n, [&](uint64_t i, uint64_t e) { bar64(p + i, (uint64_t)w, o + i, e - i); return false; });
  } else {
    const int32_t* p = pI(y);
    int32_t* o = pI(r);
    bad = par_chunks(n, [&](uint64_t i, uint64_t e) { return bar32(p + i, (uint64_t)w, o + i, e - i); });
  }
  m0(a);
  if (bad) return m0(r), ez0();
  return r;
}
