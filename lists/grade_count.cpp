// grade_count.cpp: the counting grade and sort of vectors whose values span a small range next
// to their length (integer and temporal storage, integral floats). Both decline, returning 0
// without an error, when the vector does not qualify.
#include "lists/grade.h"
#include "arith/kern_arith.h"
#include "runtime/par.h"

// ranges above this (or not below twice the count) decline
enum : uint64_t { CNT_LIMIT = 262144 };

int cntrangeF(K x, int64_t* mn, int64_t* mx) {
  if (isimm(x) || tp(x) != T_FLOAT || nn(x) < 2) return 0;
  double a, b;
  int32_t up, fl;
  simd_frange0_f64(pF(x), nn(x), &a, &b, &up, &fl);
  if (fl) return 0;
  if (up) return 2;
  if (b - a + 1 > 262144.0 || b > 9007199254740992.0 || a < -9007199254740992.0) return 0;
  *mn = (int64_t)a, *mx = (int64_t)b;
  return 1;
}

// signed minimum, maximum and ascent of an integer-storage vector of width w (bytes)
template <class T> static void mmscan(const T* p, uint64_t n, int64_t* mn, int64_t* mx, bool* up) {
  T a = p[0], b = p[0];
  bool u = true;
  for (uint64_t i = 1; i < n; i++) {
    T v = p[i];
    a = v < a ? v : a, b = v > b ? v : b;
    u &= v >= p[i - 1];
  }
  *mn = a, *mx = b, *up = u;
}

static bool intkind(int t) { return (t >= T_BYTE && t <= T_LONG) || (t >= T_DATE && t <= T_TSPAN); }

static void mmws(K x, uint64_t s, uint64_t e, int64_t* mn, int64_t* mx, bool* up) {
  switch (Tw[tp(x)]) {
    case 3: mmscan(pB(x) + s, e - s, mn, mx, up); break;
    case 4: mmscan(pH(x) + s, e - s, mn, mx, up); break;
    case 5: mmscan(pI(x) + s, e - s, mn, mx, up); break;
    default: mmscan(pJ(x) + s, e - s, mn, mx, up); break;
  }
}

// chunks of a long vector scanned on the worker pool; a chunk starts one item early so that
// its ascent test covers the border
struct MmCtx { K x; uint64_t n; int32_t T; int64_t mn[64], mx[64]; bool up[64]; };
static void mm_w(void* c_, int32_t a) {
  MmCtx* c = (MmCtx*)c_;
  uint64_t s = c->n * (uint64_t)a / (uint64_t)c->T, e = c->n * (uint64_t)(a + 1) / (uint64_t)c->T;
  mmws(c->x, s ? s - 1 : 0, e, &c->mn[a], &c->mx[a], &c->up[a]);
}

static void mmw(K x, int64_t* mn, int64_t* mx, bool* up) {
  uint64_t n = nn(x);
  int32_t T = n >= 1048576 ? par_thread_count(n) : 1;
  if (T <= 1) { mmws(x, 0, n, mn, mx, up); return; }
  MmCtx c;
  c.x = x, c.n = n, c.T = T;
  par_run(T, mm_w, &c);
  *mn = c.mn[0], *mx = c.mx[0], *up = c.up[0];
  for (int32_t a = 1; a < T; a++) {
    *mn = c.mn[a] < *mn ? c.mn[a] : *mn, *mx = c.mx[a] > *mx ? c.mx[a] : *mx;
    *up = *up && c.up[a];
  }
}

static inline bool cnt_fits(uint64_t r, uint64_t n) { return !(r >> 18) && ((r + 1) >> 1) < n; }

// counts the keys (item - minimum) into c
template <class T> static bool ccount(const T* p, uint64_t n, int64_t mn, uint64_t* c) {
  for (uint64_t i = 0; i < n; i++) c[(uint64_t)((int64_t)p[i] - mn)]++;
  return true;
}
// floats: the truncated items; false when one is not integral
static bool ccountF(const double* p, uint64_t n, int64_t mn, uint64_t* c) {
  for (uint64_t i = 0; i < n; i++) {
    double v = p[i];
    int64_t t = (int64_t)v;
    if ((double)t != v) return false;
    c[(uint64_t)(t - mn)]++;
  }
  return true;
}

static bool cntall(K x, int64_t mn, uint64_t* c) {
  uint64_t n = nn(x);
  if (tp(x) == T_FLOAT) return ccountF(pF(x), n, mn, c);
  switch (Tw[tp(x)]) {
    case 3: return ccount(pB(x), n, mn, c);
    case 4: return ccount(pH(x), n, mn, c);
    case 5: return ccount(pI(x), n, mn, c);
    default: return ccount(pJ(x), n, mn, c);
  }
}

// the r+1 counters of the keys of x from the arena, or 0 (the arena released) when the range
// does not qualify, the scratch cannot be had or a float item is not integral
static uint64_t* ccounts(K x, int64_t mn, uint64_t r, ArenaMark m) {
  if (!cnt_fits(r, nn(x))) return 0;
  uint64_t* c = (uint64_t*)arena_alloc((r + 1) * 8);
  if (!c) { arena_release(m); return 0; }
  memset(c, 0, (r + 1) * 8);
  if (!cntall(x, mn, c)) { arena_release(m); return 0; }
  return c;
}

// the range of x: 0 decline, 2 in order, 1 counted (the range in mn, mx)
static int crange(K x, int64_t* mn, int64_t* mx) {
  if (isimm(x)) return 0;
  int t = tp(x);
  if (t == T_FLOAT) return cntrangeF(x, mn, mx);
  if (!intkind(t) || nn(x) < 2) return 0;
  bool up;
  mmw(x, mn, mx, &up);
  return up ? 2 : 1;
}

template <class T, class PT> static void cplace(const T* p, uint64_t n, int64_t mn, uint64_t* c, PT* d) {
  for (uint64_t i = 0; i < n; i++) d[c[(uint64_t)((int64_t)p[i] - mn)]++] = (PT)i;
}

template <class PT> static void cgrade(K x, int64_t mn, uint64_t* c, PT* d) {
  uint64_t n = nn(x);
  if (tp(x) == T_FLOAT) { for (uint64_t i = 0; i < n; i++) d[c[(uint64_t)((int64_t)pF(x)[i] - mn)]++] = (PT)i; return; }
  switch (Tw[tp(x)]) {
    case 3: cplace(pB(x), n, mn, c, d); break;
    case 4: cplace(pH(x), n, mn, c, d); break;
    case 5: cplace(pI(x), n, mn, c, d); break;
    default: cplace(pJ(x), n, mn, c, d); break;
  }
}

K cntgrd(K x) {
  int64_t mn, mx;
  int k = crange(x, &mn, &mx);
  if (!k) return 0;
  uint64_t n = nn(x);
  bool w = gwide(n);
  if (k == 2) {
    if (tp(x) == T_FLOAT) return gid(n, w ? T_LONG : T_INT);
    // an integer vector in order still needs its range tested: the grade declines a wide one
  }
  uint64_t r = (uint64_t)mx - (uint64_t)mn;
  ArenaMark m = arena_mark();
  uint64_t* c = ccounts(x, mn, r, m);
  if (!c) return 0;
  uint64_t s = 0;
  for (uint64_t i = 0; i <= r; i++) { uint64_t t = c[i]; c[i] = s; s += t; }
  K g = an((uint32_t)n, w ? T_LONG : T_INT);
  if (w) cgrade(x, mn, c, pJ(g));
  else cgrade(x, mn, c, pI(g));
  arena_release(m);
  return g;
}

template <class T> static void cfill(T* d, int64_t mn, const uint64_t* c, uint64_t r) {
  uint64_t o = 0;
  for (uint64_t k = 0; k <= r; k++) {
    T v = (T)(mn + (int64_t)k);
    for (uint64_t j = 0; j < c[k]; j++) d[o + j] = v;
    o += c[k];
  }
}

K cntsrt(K x) {
  int64_t mn, mx;
  int k = crange(x, &mn, &mx);
  if (!k) return 0;
  if (k == 2) return srtmark(x);
  uint64_t n = nn(x);
  uint64_t r = (uint64_t)mx - (uint64_t)mn;
  ArenaMark m = arena_mark();
  uint64_t* c = ccounts(x, mn, r, m);
  if (!c) return 0;
  int t = tp(x);
  K z = an((uint32_t)n, t);
  if (t == T_FLOAT) {
    uint64_t o = 0;
    for (uint64_t q = 0; q <= r; q++) {
      double v = (double)(mn + (int64_t)q);
      for (uint64_t j = 0; j < c[q]; j++) pF(z)[o + j] = v;
      o += c[q];
    }
  } else {
    switch (Tw[t]) {
      case 3: cfill(pB(z), mn, c, r); break;
      case 4: cfill(pH(z), mn, c, r); break;
      case 5: cfill(pI(z), mn, c, r); break;
      default: cfill(pJ(z), mn, c, r); break;
    }
  }
  arena_release(m);
  HD(z)->attr = A_SORTED;
  return z;
}
