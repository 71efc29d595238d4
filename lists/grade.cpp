// grade.cpp: grade up and down of every value. The dispatcher picks the method per type
// (identity for sorted vectors, 256 buckets for bytes and chars, counting, radix, the bytewise
// fallback, ranks of symbol names, the merge sort of general lists by the total order, keys of
// mixed temporal lists, tables column by column, dicts by their values); grade down follows by
// reversal, which keeps equal items in input order. On atoms the verbs open and close
// descriptors.
#include "runtime/interrupt.h"
#include "lists/grade.h"
#include "lists/lists.h"
#include "lists/msort.h"
#include "language/apply.h"
#include "arith/arith.h"
#include "arith/cast.h"
#include "runtime/text.h"
#include "runtime/par.h"
#include <fcntl.h>
#include <unistd.h>
#include <errno.h>

uint64_t grade_wide_above = 0x80000000ull;

int gnt(uint64_t n) { return gwide(n) ? T_LONG : tZn(n); }

K gid(uint64_t n, int t) {
  K r = an((uint32_t)n, t);
  switch (t) {
    case T_BYTE: for (uint64_t i = 0; i < n; i++) pB(r)[i] = (int8_t)i; break;
    case T_SHORT: for (uint64_t i = 0; i < n; i++) pH(r)[i] = (int16_t)i; break;
    case T_INT: for (uint64_t i = 0; i < n; i++) pI(r)[i] = (int32_t)i; break;
    default: for (uint64_t i = 0; i < n; i++) pJ(r)[i] = (int64_t)i; break;
  }
  return r;
}

template <class S, class D> static void narrowT(const S* s, D* d, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) d[i] = (D)s[i];
}

K gnarrow(K g) {
  uint64_t n = nn(g);
  int t = gnt(n), s = tp(g);
  if (t == s) return g;
  K r = an((uint32_t)n, t);
  if (s == T_INT) {
    if (t == T_BYTE) narrowT(pI(g), pB(r), n);
    else if (t == T_SHORT) narrowT(pI(g), pH(r), n);
    else narrowT(pI(g), pJ(r), n);
  } else {
    if (t == T_BYTE) narrowT(pJ(g), pB(r), n);
    else if (t == T_SHORT) narrowT(pJ(g), pH(r), n);
    else narrowT(pJ(g), pI(r), n);
  }
  m0(g);
  return r;
}

// ---- 256 buckets: bytes signed, chars unsigned -------------------------------------------------
template <class PT> static void g256(const uint8_t* p, uint64_t n, uint8_t flip, PT* d) {
  uint64_t c[257];
  memset(c, 0, sizeof c);
  for (uint64_t i = 0; i < n; i++) c[(uint8_t)(p[i] ^ flip) + 1]++;
  for (int b = 1; b < 257; b++) c[b] += c[b - 1];
  for (uint64_t i = 0; i < n; i++) d[c[(uint8_t)(p[i] ^ flip)]++] = (PT)i;
}

static K asc256(K x) {
  uint64_t n = nn(x);
  uint8_t flip = tp(x) == T_BYTE ? 0x80 : 0;
  int t = gnt(n);
  K r = an((uint32_t)n, t);
  switch (t) {
    case T_BYTE: g256(pG(x), n, flip, pB(r)); break;
    case T_SHORT: g256(pG(x), n, flip, pH(r)); break;
    case T_INT: g256(pG(x), n, flip, pI(r)); break;
    default: g256(pG(x), n, flip, pJ(r)); break;
  }
  m0(x);
  return r;
}

// ---- general lists: merge sort by the total order --------------------------------------------
struct QaCmp {
  const K* v;
  template <class PT> int operator()(PT a, PT b) const { return qA(v[a], v[b]); }
};

template <class PT> static K ascAT(K x) {
  uint64_t n = nn(x);
  K r = an((uint32_t)n, sizeof(PT) == 8 ? T_LONG : T_INT);
  PT* p = (PT*)pG(r);
  for (uint64_t i = 0; i < n; i++) p[i] = (PT)i;
  ArenaMark m = arena_mark();
  PT* tmp = (PT*)arena_alloc(((n >> 1) + 1) * sizeof(PT));
  if (!tmp) { arena_release(m); m0(r); m0(x); return ez0(); }
  QaCmp c{pK(x)};
  cms(p, tmp, n, c);
  arena_release(m);
  m0(x);
  return r;
}

K ascA(K x) { return gwide(nn(x)) ? ascAT<int64_t>(x) : ascAT<int32_t>(x); }

// ---- mixed temporal and numeric atoms ---------------------------------------------------------
static K grade_keys(K keys) {
  K g = cntgrd(keys);
  if (!g) g = rdxg(keys);
  if (!g) stop_now();  // a radix grade stopped between passes: 'stop
  return g;
}

K kGr(K keys, K cls, int flags) {
  uint64_t n = nn(keys);
  if (!(flags & (flags - 1))) {
    K g = grade_keys(keys);
    if (!g) return 0;
    return g;
  }
  // split the positions by class, stably, classes in the order of their type letters
  uint64_t cnt[6] = {0};
  const uint8_t* c = pG(cls);
  for (uint64_t i = 0; i < n; i++) cnt[c[i] + 1]++;
  for (int q = 1; q < 6; q++) cnt[q] += cnt[q - 1];
  bool w = gwide(n);
  K r = an((uint32_t)n, w ? T_LONG : T_INT);
  for (int q = 0; q < 5; q++) {
    uint64_t s = cnt[q], e = cnt[q + 1];
    if (s == e) continue;
    K k = an((uint32_t)(e - s), T_LONG), at = an((uint32_t)(e - s), T_LONG);
    uint64_t o = 0;
    for (uint64_t i = 0; i < n; i++)
      if (c[i] == q) pJ(k)[o] = pJ(keys)[i], pJ(at)[o++] = (int64_t)i;
    K g = grade_keys(k);
    m0(k);
    if (!g) { m0(at); m0(r); return 0; }
    for (uint64_t j = 0; j < e - s; j++) {
      int64_t gi = tp(g) == T_LONG ? pJ(g)[j] : pI(g)[j];
      int64_t v = pJ(at)[gi];
      if (w) pJ(r)[s + j] = v;
      else pI(r)[s + j] = (int32_t)v;
    }
    m0(g), m0(at);
  }
  return r;
}

K ascT(K x) {
  K keys, cls;
  int f = kK(x, &keys, &cls);
  if (!f) return 0;
  K g = kGr(keys, cls, f);
  m0(keys), m0(cls);
  return g;
}

// ---- the bytewise fallback ------------------------------------------------------------------------
// The offsets from the minimum, taken as unsigned at the item width, so a 0N (the lowest
// value) comes first as it does in the radix grade.
template <class T, class U, class PT> static K ascBT(K x) {
  uint64_t n = nn(x);
  const T* v = (const T*)pG(x);
  K r = an((uint32_t)n, sizeof(PT) == 8 ? T_LONG : T_INT);
  if (!n) { m0(x); return r; }
  T mn = v[0];
  for (uint64_t i = 1; i < n; i++) mn = v[i] < mn ? v[i] : mn;
  ArenaMark m = arena_mark();
  U* y = (U*)arena_alloc(n * sizeof(U));
  PT* q = y ? (PT*)arena_alloc(n * sizeof(PT)) : 0;
  uint8_t* dg = q ? (uint8_t*)arena_alloc(n) : 0;
  if (!dg) { arena_release(m); m0(r); m0(x); return ez0(); }
  for (uint64_t i = 0; i < n; i++) y[i] = (U)((U)v[i] - (U)mn);
  PT* a = (PT*)pG(r);
  PT* b = q;
  for (uint64_t i = 0; i < n; i++) a[i] = (PT)i;
  for (unsigned byte = 0; byte < sizeof(U); byte++) {
    if (stop_now()) { arena_release(m); m0(r); m0(x); return 0; }
    uint64_t c[256];
    memset(c, 0, sizeof c);
    for (uint64_t i = 0; i < n; i++) c[dg[i] = (uint8_t)(y[a[i]] >> (8 * byte))]++;
    if (c[dg[0]] == n) continue;
    uint64_t s = 0;
    for (int k = 0; k < 256; k++) { uint64_t t = c[k]; c[k] = s; s += t; }
    for (uint64_t i = 0; i < n; i++) b[c[dg[i]]++] = a[i];
    PT* w = a; a = b; b = w;
  }
  if (a != (PT*)pG(r)) memcpy(pG(r), a, n * sizeof(PT));
  arena_release(m);
  m0(x);
  return r;
}

template <class PT> static K ascBW(K x) {
  switch (Tw[tp(x)]) {
    case 3: return ascBT<int8_t, uint8_t, PT>(x);
    case 4: return ascBT<int16_t, uint16_t, PT>(x);
    case 5: return ascBT<int32_t, uint32_t, PT>(x);
    default: return ascBT<int64_t, uint64_t, PT>(x);
  }
}

// bool vector: the positions of the zeros, then of the ones
template <class PT> static K ascBool(K x) {
  uint64_t n = nn(x);
  K r = an((uint32_t)n, sizeof(PT) == 8 ? T_LONG : T_INT);
  PT* d = (PT*)pG(r);
  const uint8_t* b = pG(x);
  uint64_t z = 0;
  for (uint64_t i = 0; i < n; i++) z += !((b[i >> 3] >> (i & 7)) & 1);
  uint64_t o0 = 0, o1 = z;
  for (uint64_t i = 0; i < n; i++) {
    if ((b[i >> 3] >> (i & 7)) & 1) d[o1++] = (PT)i;
    else d[o0++] = (PT)i;
  }
  m0(x);
  return r;
}

K ascB(K x) {
  int t = tp(x);
  if (t == T_FLOAT) {
    K k = of1(x);
    return k ? asc(k) : 0;
  }
  bool w = gwide(nn(x));
  if (t == T_BOOL) return w ? ascBool<int64_t>(x) : ascBool<int32_t>(x);
  return w ? ascBW<int64_t>(x) : ascBW<int32_t>(x);
}

// ---- tables and dicts ---------------------------------------------------------------------------
static K ascTbl(K x) {
  uint64_t n = _N(x);
  K g = n ? aE(0, (int64_t)n) : mR(ce[T_BYTE]);
  K cols = pK(x)[1];
  for (uint32_t j = nn(cols); j-- > 0;) {
    K c = i1(tp(cols) == T_LIST ? pK(cols)[j] : cols, mR(g));
    if (!c) { m0(g); m0(x); return 0; }
    K h = asc(c);
    if (!h) { m0(g); m0(x); return 0; }
    K ng = i1(g, h);
    m0(g);
    if (!ng) { m0(x); return 0; }
    g = ng;
  }
  m0(x);
  return g;
}

static K gDict(K x, K (*g)(K)) {
  if (kt0(x)) { K k = mR(pK(x)[0]); m0(x); return k; }  // every column a key: all rows tie
  K k = mR(pK(x)[0]), v = mR(pK(x)[1]);
  m0(x);
  K p = g(v);
  if (!p) { m0(k); return 0; }
  K r = i1(k, p);
  m0(k);
  return r;
}

// ---- input already in order ---------------------------------------------------------------------
// An ascent test that stops at the first descent: random input costs a few items, sorted input
// one read, after which its grade is the identity. Long vectors are tested in chunks on the
// worker pool, each chunk stopping at its own first descent.
template <class T> static bool upT(const T* p, uint64_t s, uint64_t e) {
  for (uint64_t i = s + 1; i < e; i++)
    if (p[i] < p[i - 1]) return false;
  return true;
}
static bool upF(const double* p, uint64_t s, uint64_t e) {
  int64_t q = fkey(p[s]);
  for (uint64_t i = s + 1; i < e; i++) {
    int64_t k = fkey(p[i]);
    if (k < q) return false;
    q = k;
  }
  return true;
}
static bool upR(K x, uint64_t s, uint64_t e) {  // items s-1 .. e-1 when s > 0, so borders are covered
  if (s) s--;
  if (tp(x) == T_FLOAT) return upF(pF(x), s, e);
  switch (Tw[tp(x)]) {
    case 4: return upT(pH(x), s, e);
    case 5: return upT(pI(x), s, e);
    default: return upT(pJ(x), s, e);
  }
}
struct UpCtx { K x; uint64_t n; int32_t T; uint8_t up[64]; };
static void up_w(void* c_, int32_t a) {
  UpCtx* c = (UpCtx*)c_;
  c->up[a] = upR(c->x, c->n * (uint64_t)a / (uint64_t)c->T, c->n * (uint64_t)(a + 1) / (uint64_t)c->T);
}
static bool ascends(K x) {
  uint64_t n = nn(x);
  if (n < 2) return true;
  int32_t T = n >= 1048576 ? par_thread_count(n) : 1;
  if (T <= 1 || !upR(x, 0, 64)) return upR(x, 0, n);
  UpCtx c;
  c.x = x, c.n = n, c.T = T;
  par_run(T, up_w, &c);
  for (int32_t a = 0; a < T; a++)
    if (!c.up[a]) return false;
  return true;
}

// ---- grade up -----------------------------------------------------------------------------------
static bool numtemp(int t) { return (t >= T_SHORT && t <= T_FLOAT) || (t >= T_DATE && t <= T_TSPAN); }

K asc(K x) {
  int t = tp(x);
  if (isimm(x) || t >= T_IA) {
    if (t == T_IA || t == T_JA) return x;
    K d = o(x, O_RDWR | O_CREAT);
    m0(x);
    return d;
  }
  uint64_t n = t == T_TABLE || t == T_DICT || t == T_RANGE ? 0 : nn(x);
  switch (t) {
    case T_LIST:
      if (n >= 2) {
        K g = ascT(x);
        if (g) { m0(x); return g; }
      }
      return ascA(x);
    case T_RANGE: {
      int64_t s = pJ(x)[0], e = pJ(x)[1];
      m0(x);
      return e > s ? aE(0, e - s) : mR(ce[T_BYTE]);
    }
    case T_BOOL: return ascB(x);
    case T_BYTE: case T_CHAR: return asc256(x);
    case T_SYM: {
      if (n > 31) {
        K g = sgS(x);
        if (g && stop_now()) { m0(g); return 0; }
        return g;
      }
      K s = str(x);
      return s ? ascA(s) : 0;
    }
    case T_TABLE: return ascTbl(x);
    case T_DICT: return gDict(x, asc);
    default: break;
  }
  if (!numtemp(t)) return et(x);
  if (attr(x) == A_SORTED || ascends(x)) {
    K r = gid(n, gnt(n));
    m0(x);
    return r;
  }
  K g = cntgrd(x);
  bool nomem = false;
  if (!g && !stop_pending()) g = rdxg_m(x, &nomem);
  if (nomem) { m0(x); return 0; }  // 'wsfull: the grade and its scratch cannot be mapped
  if (stop_now()) {  // between the counting and radix grades, or after: the grade is dropped
    if (g) m0(g);
    m0(x);
    return 0;
  }
  if (g) { m0(x); return gnarrow(g); }
  return ascB(x);
}

// ---- grade down -----------------------------------------------------------------------------------
static K dclose(K x);

K dsc(K x) {
  int t = tp(x);
  if (t == T_IA || t == T_JA) return dclose(x);
  if (t == T_DICT) return gDict(x, dsc);
  if (isimm(x) || t > T_TABLE) return et(x);
  uint64_t n = _N64(x);
  K g = asc(rev(x));
  if (!g) return 0;
  g = rev(g);
  if (!g) return 0;
  AopScope s(OP_SUB);
  K a = aint((int64_t)n - 1);
  K r = sub(a, g);
  m0(a);
  return r;
}

static K dclose(K x) {
  int64_t v = tp(x) == T_IA ? ip(x) : bxj(x);
  m0(x);
  if ((uint64_t)v < 3 || v != (int32_t)v) return ed0();
  int fd = (int)v;
  if (kfd_held(fd)) return ed0();
  if (close(fd) != 0 && errno != EINTR) return eo0();
  if (fd < 4096) qhk[fd] = 0;
  return NIL;
}
