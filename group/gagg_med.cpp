// gagg_med.cpp: the median by key of grouped aggregation ("med", for float and long values):
// the groups (keys, first rows, order) are those of "count" over the same rows. On the pool,
// symbol, int and long keys are encoded once (a code per row, one per distinct key) and
// "count" runs over the codes; otherwise each row's group comes from finding its key among
// the groups. The selected non-null values are laid out code after code (or group after
// group) as integer order keys by one counting pass, and each one's two middle values are
// selected in place on the pool. The median is the library word's: 0.5 * ((0.0 + lower
// middle) + upper middle) over the non-null values, NaN for a group without one.
#include "group/gagg.h"
#include "language/nyi.h"
#include "arith/cast.h"
#include "runtime/sym.h"
#include "lists/find.h"
#include "language/apply.h"
#include "runtime/par.h"
#include <algorithm>

struct MedJob {
  uint64_t m;            // groups
  const uint64_t* off;   // m + 1 offsets into vals
  int64_t* vals;         // order keys (longs as they are), group after group
  int ff;
  double* out;
  uint64_t step;         // groups a job takes at a time
  uint64_t next;
};

// The items of ranks lo and hi (lo + 1 >= hi >= lo) of p[0..c) into *a and *b; p is scratch.
// Large slices are cut by a histogram of 2,048 buckets over their range: the buckets holding
// the two ranks are moved to the front and the search goes on there.
static void sel2(int64_t* p, uint64_t c, uint64_t lo, uint64_t hi, int64_t* a, int64_t* b) {
  while (c > 512) {
    int64_t mn = p[0], mx = p[0];
    for (uint64_t i = 1; i < c; i++) mn = p[i] < mn ? p[i] : mn, mx = p[i] > mx ? p[i] : mx;
    if (mn == mx) { *a = *b = mn; return; }
    uint64_t span = (uint64_t)mx - (uint64_t)mn;
    int sh = 64 - __builtin_clzll(span) - 11;
    sh = sh < 0 ? 0 : sh;
    uint32_t h[2048] = {};
    for (uint64_t i = 0; i < c; i++) h[((uint64_t)p[i] - (uint64_t)mn) >> sh]++;
    uint64_t s = 0, base = 0, bl = 2048, bh = 0;
    for (uint64_t k = 0;; k++) {
      if (bl == 2048 && s + h[k] > lo) bl = k, base = s;
      if (s + h[k] > hi) { bh = k; break; }
      s += h[k];
    }
    uint64_t j = 0, w = bh - bl;
    for (uint64_t i = 0; i < c; i++) {
      int64_t v = p[i];
      p[j] = v;
      j += (((uint64_t)v - (uint64_t)mn) >> sh) - bl <= w;
    }
    bool cut = j <= c / 2;
    c = j, lo -= base, hi -= base;
    if (!cut) break;  // a heavy bucket: the selection below takes it
  }
  std::nth_element(p, p + hi, p + c);
  *b = p[hi], *a = hi == lo ? p[hi] : *std::max_element(p, p + hi);
}

static double mid(int64_t* p, uint64_t c, int ff) {
  if (!c) return nanf64();
  int64_t a, b;
  sel2(p, c, (c - 1) / 2, c / 2, &a, &b);
  double x = ff ? fkey_inv(a) : (double)a, y = ff ? fkey_inv(b) : (double)b;
  return 0.5 * ((0.0 + x) + y);
}

static void med1(void* c, int32_t) {
  MedJob* j = (MedJob*)c;
  for (;;) {
    uint64_t g = __atomic_fetch_add(&j->next, j->step, __ATOMIC_RELAXED);
    if (g >= j->m) break;
    for (uint64_t e = g + j->step < j->m ? g + j->step : j->m; g < e; g++)
      j->out[g] = mid(j->vals + j->off[g], j->off[g + 1] - j->off[g], j->ff);
  }
}

// The selected non-null values laid out group after group (off: m + 1 offsets) as order keys
// (floats through fkey: -0.0 as 0.0, which leaves every median as it is) by a counting
// sort over T slices: each slice counts its rows per group, the slices' cursors follow group
// by group, and each slice scatters its rows. Rows whose key is no group (unselected ones)
// are skipped.
struct LayJob {
  const void* codes;
  int32_t cw, ff, T;
  const uint64_t* vals;
  const uint8_t* mask;
  uint64_t n, m;
  uint64_t* cnt;  // T x m: rows of slice t per group, then the slice's cursors
  int64_t* dst;
};
static inline uint64_t lslo(uint64_t n, int t, int T) { return (uint64_t)((unsigned __int128)n * t / T); }

template <class C, bool F, bool M, bool PUT> static void lay1(LayJob* j, int t) {
  const C* c = (const C*)j->codes;
  const uint64_t* vb = j->vals;
  const uint8_t* mask = j->mask;
  uint64_t m = j->m, lo = lslo(j->n, t, j->T), hi = lslo(j->n, t + 1, j->T);
  uint64_t* cn = j->cnt + (uint64_t)t * (m + 1);
  for (uint64_t i = lo; i < hi; i++) {
    uint64_t g = (uint64_t)(int64_t)c[i];
    bool keep = (!M || mask[i]) && (F ? (vb[i] << 1) <= 0xFFE0000000000000ull : vb[i] != 0x8000000000000000ull);
    g = g < m && keep ? g : m;
    if (PUT) j->dst[cn[g]++] = F ? fkey_bits(vb[i]) : (int64_t)vb[i];  // the spare slot m takes the rows left out
    else cn[g]++;
  }
}
template <class C, bool PUT> static void lay2(LayJob* j, int t) {
  if (j->ff) j->mask ? lay1<C, true, true, PUT>(j, t) : lay1<C, true, false, PUT>(j, t);
  else j->mask ? lay1<C, false, true, PUT>(j, t) : lay1<C, false, false, PUT>(j, t);
}
template <bool PUT> static void lay3(void* c, int32_t t) {
  LayJob* j = (LayJob*)c;
  switch (j->cw) {
    case 0: lay2<int8_t, PUT>(j, t); break;
    case 1: lay2<int16_t, PUT>(j, t); break;
    case 2: lay2<int32_t, PUT>(j, t); break;
    default: lay2<int64_t, PUT>(j, t);
  }
}
// 0 when memory ran out; d holds n + 1 items (the rows left out are put past the groups)
static bool lay(const void* codes, int cw, const uint64_t* vb, int ff, const uint8_t* mask, uint64_t n, uint64_t m,
                uint64_t* off, int64_t* d) {
  int32_t T = par_thread_count(n);
  while (T > 1 && (uint64_t)T * (m + 1) > 8388608) T--;
  LayJob j = {codes, cw, ff, T, vb, mask, n, m, (uint64_t*)calloc((uint64_t)T * (m + 1), 8), d};
  if (!j.cnt) return false;
  par_run(T, lay3<false>, &j);
  uint64_t o = 0;
  for (uint64_t g = 0; g <= m; g++) {
    off[g] = o;
    for (int t = 0; t < T; t++) { uint64_t* q = j.cnt + (uint64_t)t * (m + 1) + g; uint64_t k = *q; *q = o; o += k; }
  }
  off[m + 1] = o;
  par_run(T, lay3<true>, &j);
  free(j.cnt);
  return true;
}

uint8_t gagg_med_codes_off = 0;

static K decline(K x) { m0(x); return mR(ce[T_LIST]); }

// Medians of the m codes (or groups) of the rows, out[0..m): 0 when memory ran out.
static bool meds(const void* codes, int cw, K vals, const uint8_t* mask, uint64_t m, double* out) {
  uint64_t n = nn(vals);
  int ff = tp(vals) == T_FLOAT;
  uint64_t* off = (uint64_t*)calloc(m + 2, 8);
  K buf = anl(n + 1, T_LONG);  // from the heap's own blocks: a repeat finds its pages mapped
  if (!buf) err_clear();
  bool ok = off && buf && lay(codes, cw, (const uint64_t*)pG(vals), ff, mask, n, m, off, pJ(buf));
  if (ok) {
    int32_t T = par_thread_count(n);
    uint64_t step = m / (8 * (uint64_t)T);
    MedJob j = {m, off, pJ(buf), ff, out, step < 1 ? 1 : step > 64 ? 64 : step, 0};
    par_run(T, med1, &j);
  }
  free(off);
  if (buf) m0(buf);
  return ok;
}

// Symbol, int and long keys on the pool: one code per row from the encoder, the groups of
// "count" over the codes, the medians by code. The decline (nothing consumed) when the
// encoder declines.
static K med_codes(K x, K keys, K vals, K mk, const uint8_t* mask) {
  K d = 0, c = 0;
  if (penc(keys, par_thread_count(nn(keys)), &d, &c)) return mR(ce[T_LIST]);
  K q = an(nn(x), T_LIST);
  pK(q)[0] = asym(us("count")), pK(q)[1] = mR(c), pK(q)[2] = mR(vals);
  if (mk) pK(q)[3] = mR(mk);
  K g = gaggT(q);
  if (!g || tp(g) != T_LIST || nn(g) != 3 || tp(pK(g)[0]) != T_INT) {
    m0(d), m0(c);
    return g ? g : mR(ce[T_LIST]);
  }
  uint64_t m = nn(d), ng = nn(pK(g)[0]);
  double* mc = (double*)malloc(m * 8 + 8);
  K out = mc && meds(pI(c), 2, vals, mask, m, mc) ? an((uint32_t)ng, T_FLOAT) : 0;
  K s = out ? i1(d, mR(pK(g)[0])) : 0;
  if (out && s) {
    const int32_t* gk = pI(pK(g)[0]);
    for (uint64_t i = 0; i < ng; i++) pF(out)[i] = mc[gk[i]];
  }
  free(mc);
  m0(d), m0(c);
  if (!s) { if (out) m0(out); err_clear(); m0(g); return mR(ce[T_LIST]); }
  K r = an(3, T_LIST);
  pK(r)[0] = s, pK(r)[1] = out, pK(r)[2] = mR(pK(g)[2]);
  m0(g);
  return r;
}

K gagg_med(K x) {
  K* a = pK(x);
  K keys = a[1], vals = a[2], mk = nn(x) == 4 ? a[3] : 0;
  if (isimm(keys) || isimm(vals) || (tp(vals) != T_FLOAT && tp(vals) != T_LONG) || nn(vals) != nn(keys) ||
      tp(keys) < T_BYTE || tp(keys) > T_SYM || tp(keys) == T_FLOAT || tp(keys) == T_CHAR ||
      (mk && (isimm(mk) || (tp(mk) != T_BYTE && tp(mk) != T_BOOL) || nn(mk) != nn(keys))))
    return decline(x);
  uint64_t n = nn(keys);
  K cm = mk && tp(mk) == T_BOOL ? ct(T_BYTE, mR(mk)) : 0;
  if (mk && tp(mk) == T_BOOL && !cm) { m0(x); return 0; }
  const uint8_t* mask = mk ? pG(cm ? cm : mk) : nullptr;
  int kt = tp(keys);
  if ((kt == T_SYM || kt == T_INT || kt == T_LONG) && !gagg_med_codes_off && n >= 65536 && n < gagg_rowmax &&
      par_thread_count(n) >= 2) {
    K r = med_codes(x, keys, vals, cm ? cm : mk, mask);
    if (!r || !(tp(r) == T_LIST && nn(r) == 0)) { if (cm) m0(cm); m0(x); return r; }
    m0(r);
  }
  // the groups of "count" over the same rows
  K q = an(nn(x), T_LIST);
  pK(q)[0] = asym(us("count"));
  for (uint32_t i = 1; i < nn(x); i++) pK(q)[i] = mR(a[i]);
  K g = gaggT(q);
  if (!g || tp(g) != T_LIST || nn(g) != 3) { if (cm) m0(cm); m0(x); return g; }
  K codes = fnd(pK(g)[0], mR(keys));
  if (!codes) { if (cm) m0(cm); m0(g), m0(x); return 0; }
  uint64_t m = nn(pK(g)[0]);
  K out = an((uint32_t)m, T_FLOAT);
  if (!meds(pG(codes), Tw[tp(codes)] - 3, vals, mask, m, pF(out))) m0(out), out = 0;
  m0(codes);
  if (cm) m0(cm);
  m0(x);
  if (!out) { err_clear(); m0(g); return mR(ce[T_LIST]); }  // no memory: the general way answers
  K r = an(3, T_LIST);
  pK(r)[0] = mR(pK(g)[0]), pK(r)[1] = out, pK(r)[2] = mR(pK(g)[2]);
  m0(g);
  return r;
}
