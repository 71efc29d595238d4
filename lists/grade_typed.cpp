// grade_typed.cpp: the radix grade (rdxg) and the keys-only radix sort (rdxsrt) of byte, short,
// int, long, float, char and temporal vectors. Items become unsigned keys that sort like the
// values; the order test, minimum, maximum and varying bits are gathered while the keys are
// built, so sorted input costs one read; keys close together are rebased to save passes; all
// scratch comes from the calling thread's arena.
#include <algorithm>
#include "lists/grade.h"
#include "runtime/par.h"
#include "lists/lists.h"
#include <sys/mman.h>

// key kinds: storage width of the item, and the float image (-0.0 equal to 0.0, NaNs one value)
enum : int { KK_B, KK_H, KK_I, KK_J, KK_FG };

// kind of a vector type, -1 when it is not handled
static int kkind(int t) {
  switch (t) {
    case T_BYTE: case T_CHAR: return KK_B;
    case T_SHORT: return KK_H;
    case T_INT: case T_DATE: case T_TIME: case T_MINUTE: case T_SECOND: case T_MONTH: return KK_I;
    case T_LONG: case T_TSTAMP: case T_TSPAN: return KK_J;
    case T_FLOAT: return KK_FG;
    default: return -1;
  }
}
static inline int kwidth(int kind) { return kind == KK_B ? 1 : kind == KK_H ? 2 : kind == KK_I ? 4 : 8; }

template <int KIND, class KT> static inline KT mkkey(const void* x, uint64_t i) {
  switch (KIND) {
    case KK_B: return (KT)(uint8_t)(((const uint8_t*)x)[i] ^ 0x80);
    case KK_H: return (KT)(uint16_t)(((const uint16_t*)x)[i] ^ 0x8000);
    case KK_I: return (KT)(((const uint32_t*)x)[i] ^ 0x80000000u);
    case KK_J: return (KT)(((const uint64_t*)x)[i] ^ 0x8000000000000000ull);
    default: return (KT)((uint64_t)fkey_bits(((const uint64_t*)x)[i]) ^ 0x8000000000000000ull);
  }
}

// ---- the jobs -----------------------------------------------------------------------------------
struct RdxCtx {
  const void* x;     // the vector's items
  void* keys;        // key array
  void* pos;         // position array (null: keys only)
  void* dst;         // copy and decode jobs: the result's items
  const void* src;   // copy and decode jobs: the engine's output
  uint64_t n;
  int32_t T;
  int32_t kind;
  int32_t pw;        // bytes per position (4 or 8)
  int32_t ow;        // bytes per result item of the decode job
  uint64_t base;     // rebase: subtracted from every key; decode: added back
  uint8_t sorted[64];
  uint64_t mn[64], mx[64], orx[64];
};

static inline uint64_t rlo(const RdxCtx* c, int32_t a) { return c->n * (uint64_t)a / (uint64_t)c->T; }

// keys and positions of items [s, e), with the chunk's order flag, minimum, maximum and OR of
// (key XOR the chunk's first key)
template <int KIND, class KT, class PT>
static void rk_chunk(RdxCtx* c, int32_t a, uint64_t s, uint64_t e) {
  KT* k = (KT*)c->keys;
  PT* p = (PT*)c->pos;
  KT f = mkkey<KIND, KT>(c->x, s), prev = f, mn = f, mx = f, orx = 0;
  uint8_t ok = 1;
  for (uint64_t i = s; i < e; i++) {
    KT v = mkkey<KIND, KT>(c->x, i);
    ok &= v >= prev;
    prev = v;
    mn = v < mn ? v : mn, mx = v > mx ? v : mx, orx |= v ^ f;
    k[i] = v;
    if (p) p[i] = (PT)i;
  }
  c->sorted[a] = ok, c->mn[a] = mn, c->mx[a] = mx, c->orx[a] = orx;
}

// the key-building job; without a position array it is the sort's rsk_w
template <int KIND, class KT, class PT> static void rdxk_w(void* c_, int32_t a) {
  RdxCtx* c = (RdxCtx*)c_;
  rk_chunk<KIND, KT, PT>(c, a, rlo(c, a), rlo(c, a + 1));
}

template <class KT> static void rb_w(void* c_, int32_t a) {  // rebase, and the new OR
  RdxCtx* c = (RdxCtx*)c_;
  KT* k = (KT*)c->keys;
  uint64_t s = rlo(c, a), e = rlo(c, a + 1);
  KT b = (KT)c->base, f = (KT)(k[s] - b), orx = 0;
  for (uint64_t i = s; i < e; i++) { KT v = (KT)(k[i] - b); k[i] = v; orx |= v ^ f; }
  c->orx[a] = orx;
}

static void rdxc_w(void* c_, int32_t a) {  // positions into the result
  RdxCtx* c = (RdxCtx*)c_;
  uint64_t s = rlo(c, a), e = rlo(c, a + 1);
  memcpy((char*)c->dst + s * c->pw, (const char*)c->src + s * c->pw, (e - s) * c->pw);
}

template <class PT> static void id_w(void* c_, int32_t a) {  // the identity grade
  RdxCtx* c = (RdxCtx*)c_;
  PT* d = (PT*)c->dst;
  for (uint64_t i = rlo(c, a), e = rlo(c, a + 1); i < e; i++) d[i] = (PT)i;
}

// sorted keys back to values straight into the result
template <int KIND, class KT> static void rsu_w(void* c_, int32_t a) {
  RdxCtx* c = (RdxCtx*)c_;
  const KT* k = (const KT*)c->src;
  KT b = (KT)c->base;
  for (uint64_t i = rlo(c, a), e = rlo(c, a + 1); i < e; i++) {
    KT v = (KT)(k[i] + b);
    switch (KIND) {
      case KK_B: ((uint8_t*)c->dst)[i] = (uint8_t)(v ^ 0x80); break;
      case KK_H: ((uint16_t*)c->dst)[i] = (uint16_t)(v ^ 0x8000); break;
      case KK_I: ((uint32_t*)c->dst)[i] = (uint32_t)v ^ 0x80000000u; break;
      case KK_J: ((uint64_t*)c->dst)[i] = (uint64_t)v ^ 0x8000000000000000ull; break;
      default: ((uint64_t*)c->dst)[i] = fkey_inv_bits((int64_t)((uint64_t)v ^ 0x8000000000000000ull));
    }
  }
}

template <class KT, class PT> static ParJob rk_job(int kind) {
  switch (kind) {
    case KK_B: return rdxk_w<KK_B, KT, PT>;
    case KK_H: return rdxk_w<KK_H, KT, PT>;
    case KK_I: return rdxk_w<KK_I, KT, PT>;
    case KK_J: return rdxk_w<KK_J, KT, PT>;
    default: return rdxk_w<KK_FG, KT, PT>;
  }
}
template <class KT> static ParJob rsu_job(int kind) {
  switch (kind) {
    case KK_B: return rsu_w<KK_B, KT>;
    case KK_H: return rsu_w<KK_H, KT>;
    case KK_I: return rsu_w<KK_I, KT>;
    case KK_J: return rsu_w<KK_J, KT>;
    default: return rsu_w<KK_FG, KT>;
  }
}

// Builds keys (and positions) on T jobs, or serially as one chunk; then tests the order across
// chunk borders and combines the statistics into chunk 0's slots. Returns 1 when in order.
template <class KT, class PT> static bool rk_build(RdxCtx* c) {
  int32_t T = c->T;
  c->T = T > 1 ? T : 1;
  par_run(c->T, rk_job<KT, PT>(c->kind), c);
  const KT* k = (const KT*)c->keys;
  bool ok = true;
  KT k0 = k[0];
  uint64_t mn = c->mn[0], mx = c->mx[0], orx = c->orx[0];
  for (int32_t a = 0; a < c->T; a++) {
    uint64_t s = rlo(c, a);
    ok = ok && c->sorted[a] && (a == 0 || k[s] >= k[s - 1]);
    mn = c->mn[a] < mn ? c->mn[a] : mn, mx = c->mx[a] > mx ? c->mx[a] : mx;
    orx |= c->orx[a] | (uint64_t)(KT)(k[s] ^ k0);
  }
  c->mn[0] = mn, c->mx[0] = mx, c->orx[0] = orx;
  return ok;
}

// Rebases the keys by their minimum when that saves digits; returns the digits to sort and
// leaves the OR of (key XOR first key) of the final keys in *orx.
template <class KT> static int rk_norm(RdxCtx* c, KT* orx) {
  int w = kwidth(c->kind);
  bool rb;
  int d = rdx_digits(c->mn[0], c->mx[0], c->orx[0], w, &rb);
  c->base = 0;
  *orx = (KT)c->orx[0];
  if (rb) {
    c->base = c->mn[0];
    par_run(c->T, rb_w<KT>, c);
    const KT* k = (const KT*)c->keys;
    KT o = 0;
    for (int32_t a = 0; a < c->T; a++) o |= (KT)c->orx[a] | (KT)(k[rlo(c, a)] ^ k[0]);
    *orx = o;
  }
  return d;
}

// Arena scratch for n items of b bytes. Large arrays ask for transparent huge pages where the
// system has them: the passes scatter across the whole array, and the first touch of fresh
// pages is cheaper in 2 MiB pieces.
static void* scratch(uint64_t n, uint64_t b) {
  uint64_t bytes = n * b;
  void* p = arena_alloc(bytes);
#if defined(MADV_HUGEPAGE)
  const uint64_t H = 2u << 20;
  if (p && bytes >= 4 * H) {
    uint64_t a = ((uint64_t)(uintptr_t)p + H - 1) & ~(H - 1), e = ((uint64_t)(uintptr_t)p + bytes) & ~(H - 1);
    if (e > a) madvise((void*)(uintptr_t)a, e - a, MADV_HUGEPAGE);
  }
#endif
  return p;
}

// ---- rdxg -------------------------------------------------------------------------------------
template <class KT, class PT> static K rdxgT(K x, int kind, bool* nomem) {
  uint64_t n = nn(x);
  K r = anl(n, sizeof(PT) == 8 ? T_LONG : T_INT);
  if (!r) { *nomem = true; return 0; }
  if (n < 2) {
    if (n == 1) ((PT*)pG(r))[0] = 0;
    return r;
  }
  ArenaMark m = arena_mark();
  KT* k = (KT*)scratch(n, sizeof(KT));
  KT* k2 = k ? (KT*)scratch(n, sizeof(KT)) : 0;
  PT* p = k2 ? (PT*)scratch(n, sizeof(PT)) : 0;
  PT* p2 = p ? (PT*)scratch(n, sizeof(PT)) : 0;
  if (!p2) { arena_release(m); m0(r); *nomem = true; return ew0(); }
  RdxCtx c;
  c.x = pG(x), c.keys = k, c.pos = p, c.n = n, c.kind = kind, c.pw = sizeof(PT);
  c.T = par_thread_count(n);
  c.dst = pG(r);
  if (rk_build<KT, PT>(&c)) {
    par_run(c.T, id_w<PT>, &c);
    arena_release(m);
    return r;
  }
  PT* out;
  if (n <= 128) {
    // short vectors (a group's values, one call each): a stable sort of the same keys gives
    // the radix engine's order without its per-digit tables
    struct KP { KT k; PT p; } a[128];
    for (uint64_t i = 0; i < n; i++) a[i] = {k[i], p[i]};
    std::stable_sort(a, a + n, [](const KP& x, const KP& y) { return x.k < y.k; });
    for (uint64_t i = 0; i < n; i++) p[i] = a[i].p;
    out = p;
  } else {
    KT orx;
    int d = rk_norm<KT>(&c, &orx);
    out = rdx_run<KT, PT>(k, p, k2, p2, n, d, c.T, nullptr, &orx, true);
    if (!out) { arena_release(m); m0(r); return 0; }  // stopped: the grade answers it
  }
  c.src = out;
  par_run(c.T, rdxc_w, &c);
  arena_release(m);
  return r;
}

K rdxg_m(K x, bool* nomem) {
  int kind = isimm(x) ? -1 : kkind(tp(x));
  if (kind < 0) return 0;
  bool w = gwide(nn(x));
  if (kwidth(kind) == 8) return w ? rdxgT<uint64_t, int64_t>(x, kind, nomem) : rdxgT<uint64_t, int32_t>(x, kind, nomem);
  return w ? rdxgT<uint32_t, int64_t>(x, kind, nomem) : rdxgT<uint32_t, int32_t>(x, kind, nomem);
}

K rdxg(K x) {
  bool nomem = false;
  K r = rdxg_m(x, &nomem);
  if (nomem) err_clear();  // declined: the caller grades another way
  return r;
}

// ---- rdxsrt -------------------------------------------------------------------------------------
// x marked sorted: in place when held once, else a marked copy (a shared block is never written)
K srtmark(K x) {
  if (rcnt(x) != 1) {
    uint32_t n = nn(x);
    K r = an(n, tp(x));
    memcpy(pG(r), pG(x), vbytes(tp(x), n));
    x = r;
  } else {
    mR(x);
  }
  HD(x)->attr = A_SORTED;
  return x;
}

template <class KT> static K rdxsrtT(K x, int kind) {
  uint64_t n = nn(x);
  ArenaMark m = arena_mark();
  KT* k = (KT*)scratch(n, sizeof(KT));
  KT* k2 = k ? (KT*)scratch(n, sizeof(KT)) : 0;
  if (!k2) { arena_release(m); return 0; }
  RdxCtx c;
  c.x = pG(x), c.keys = k, c.pos = 0, c.n = n, c.kind = kind, c.pw = 0;
  c.T = par_thread_count(n);
  if (rk_build<KT, int32_t>(&c)) {
    arena_release(m);
    return srtmark(x);
  }
  K r = an((uint32_t)n, tp(x));
  KT orx;
  int d = rk_norm<KT>(&c, &orx);
  c.src = rdxk_run<KT>(k, k2, n, d, c.T, nullptr, &orx, true);
  if (!c.src) { arena_release(m); m0(r); return 0; }  // stopped: the sort answers it
  c.dst = pG(r);
  par_run(c.T, rsu_job<KT>(kind), &c);
  arena_release(m);
  if (kind == KK_FG) srtfz(r, x);
  HD(r)->attr = A_SORTED;
  return r;
}

K rdxsrt(K x) {
  int kind = isimm(x) ? -1 : kkind(tp(x));
  if (kind < 0 || nn(x) < 2) return 0;
  return kwidth(kind) == 8 ? rdxsrtT<uint64_t>(x, kind) : rdxsrtT<uint32_t>(x, kind);
}

// The keys make -0.0 equal to 0.0 and every NaN one value, so the keys-only sort writes them back
// as 0.0 and the one NaN (and a reversal turns their runs around). Where x holds other bits of
// them, their runs in r get x's own items, in x's order: equal items stay in input order.
void srtfz(K r, K x) {
  uint64_t n = nn(x);
  const uint64_t* a = (const uint64_t*)pG(x);
  bool other = false;
  for (uint64_t i = 0; i < n; i++) {
    uint64_t b = a[i];
    other |= (b == 0x8000000000000000ull) | (((b << 1) > 0xFFE0000000000000ull) & (b != 0x7FF8000000000000ull));
  }
  if (!other) return;
  uint64_t* d = (uint64_t*)pG(r);
  uint64_t z = n, q = n;  // first zero and first NaN of r
  for (uint64_t i = 0; i < n && (z == n || q == n); i++) {
    if (z == n && (d[i] << 1) == 0) z = i;
    if (q == n && (d[i] << 1) > 0xFFE0000000000000ull) q = i;
  }
  for (uint64_t i = 0; i < n; i++) {
    uint64_t b = a[i];
    if ((b << 1) == 0) d[z++] = b;
    else if ((b << 1) > 0xFFE0000000000000ull) d[q++] = b;
  }
}
