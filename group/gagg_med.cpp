// gagg_med.cpp: the aggregates of grouped aggregation that need each group's values together:
// the median ("med", float and long values) and the float sums ("sum" of float values, "avg"
// of any numeric values). The groups (keys, first rows, order) are those of "count" over the
// same rows. On the pool, symbol, int and long keys are encoded once (a code per row, one per
// distinct key) and "count" runs over the codes; otherwise each row's group comes from finding
// its key among the groups. For medians the selected non-null values are laid out code after
// code (or group after group) by one counting pass, and each group is then reduced on the pool.
// The median is the library word's: 0.5 * ((0.0 + lower middle) + upper middle), never -0.0, over the
// non-null values, NaN for a group without one; its values are laid out as integer order keys
// and its two middle values selected in place. A sum is the exactly rounded sum of the group's
// non-null values (integers converted to float), as the word `sum` gives it over the group's
// values; the average is that sum over the number of those values (NaN for none; an average of
// longs the exact integer sum of the floats they convert to over it). Sums by few keys come from the chunked exact sums, the
// others from the values laid out as for medians.
#include "group/gagg.h"
#include "group/hpart.h"
#include "language/nyi.h"
#include "arith/cast.h"
#include "runtime/sym.h"
#include "lists/find.h"
#include "language/apply.h"
#include "runtime/par.h"
#include "runtime/xsum.h"
#include <algorithm>
#include <math.h>
#include <string.h>
#include <type_traits>

// What a group's values reduce to: median of floats (laid out as order keys), median of longs
// (laid out as they are), the aggregate's finish over the values as floats (integers converted,
// laid out as their bits: sums, averages, variances and deviations).
// LK_AVGJ: the average of long values, from the exact integer sum of the floats they convert to
// (laid out as they are).
enum : int { LK_MEDF, LK_MEDJ, LK_FLT, LK_AVGJ };

struct LayAggJob {
  uint64_t m;            // groups
  const uint64_t* off;   // m + 1 offsets into vals
  int64_t* vals;         // the laid-out values, group after group
  int kind, agg;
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
  return 0.5 * ((0.0 + x) + y) + 0.0;
}

double ag_vfin(int agg, double* x, uint64_t c) {
  switch (ag_tab[agg].fin) {
    case FN_MED: {  // as order keys, the two middle ones selected in place
      for (uint64_t i = 0; i < c; i++) {
        int64_t k = fkey(x[i]);
        memcpy(x + i, &k, 8);
      }
      return mid((int64_t*)(void*)x, c, 1);
    }
    case FN_SELF: return xsum1(x, c);
    case FN_RATIO: return ag_avg(xsum1(x, c), c);
    case FN_VAR: case FN_DEV: case FN_SVAR: case FN_SDEV: {
      // the word's two passes: the mean (the exact sum over the values), then the exact sum of
      // the rounded squares of the deviations from it, NaN when a square is (about an infinite
      // mean)
      if (!c) return nanf64();
      double mu = xsum1(x, c) / (double)c;
      bool nan = false;
      for (uint64_t i = 0; i < c; i++) {
        double d = x[i] - mu;
        d *= d;
        nan |= d != d;
        x[i] = d;
      }
      return ag_mfin(ag_tab[agg].fin, nan ? nanf64() : xsum1(x, c), c);
    }
    case FN_ROW: case FN_COV: case FN_SCOV: case FN_COR: break;  // not of one column's values
  }
  return nanf64();
}

static void lagg1(void* c, int32_t) {
  LayAggJob* j = (LayAggJob*)c;
  for (;;) {
    uint64_t g = __atomic_fetch_add(&j->next, j->step, __ATOMIC_RELAXED);
    if (g >= j->m) break;
    for (uint64_t e = g + j->step < j->m ? g + j->step : j->m; g < e; g++) {
      int64_t* p = j->vals + j->off[g];
      uint64_t len = j->off[g + 1] - j->off[g];
      if (j->kind == LK_AVGJ) {
        __int128 t = 0;
        for (uint64_t i = 0; i < len; i++) t += ag_lround(p[i]);
        j->out[g] = len ? (double)t / (double)len : nanf64();
      } else if (j->kind == LK_FLT) {
        j->out[g] = ag_vfin(j->agg, (double*)(void*)p, len);
      } else j->out[g] = mid(p, len, j->kind == LK_MEDF);
    }
  }
}

// The selected non-null values laid out group after group (off: m + 1 offsets) by a counting
// sort over T slices: each slice counts its rows per group, the slices' cursors follow group
// by group, and each slice scatters its rows. Rows whose key is no group (unselected ones)
// are skipped. Medians of floats take order keys (fkey: -0.0 as 0.0, which leaves every
// median as it is).
struct LayJob {
  const void* codes;  // a code per row: the code less base is the row's group
  int64_t base;
  const void* vals;
  int32_t cw, vw, kind, T;
  const uint8_t* mask;
  uint64_t n, m;
  uint64_t* cnt;  // T x (m + 1): rows of slice t per group, then the slice's cursors
  int64_t* dst;
};

// the value of row i as laid out, or false when it is null (NaN, 0N) and left out
template <class V, int K> static inline bool lval(const V* v, uint64_t i, int64_t* o) {
  V x = v[i];
  if constexpr (std::is_floating_point_v<V>) {
    if (x != x) return false;
    uint64_t b;
    memcpy(&b, &x, 8);
    *o = K == LK_MEDF ? fkey_bits(b) : (int64_t)b;
  } else {
    if (sizeof(V) == 8 && (int64_t)x == NJ) return false;
    if constexpr (K == LK_MEDJ) *o = (int64_t)x;
    else {
      double d = (double)x;
      memcpy(o, &d, 8);
    }
  }
  return true;
}
template <class C, class V, int K, bool M, bool PUT> static void lay1(LayJob* j, int t) {
  const C* c = (const C*)j->codes;
  const V* v = (const V*)j->vals;
  const uint8_t* mask = j->mask;
  uint64_t m = j->m, lo = par_slice(j->n, t, j->T), hi = par_slice(j->n, t + 1, j->T);
  uint64_t* cn = j->cnt + (uint64_t)t * (m + 1);
  for (uint64_t i = lo; i < hi; i++) {
    uint64_t g = (uint64_t)(int64_t)c[i] - (uint64_t)j->base;
    int64_t o = 0;
    bool keep = (!M || mask[i]) && lval<V, K>(v, i, &o);
    g = g < m && keep ? g : m;
    if (PUT) j->dst[cn[g]++] = o;  // the spare slot m takes the rows left out
    else cn[g]++;
  }
}
template <class C, class V, int K, bool PUT> static void lay2(LayJob* j, int t) {
  j->mask ? lay1<C, V, K, true, PUT>(j, t) : lay1<C, V, K, false, PUT>(j, t);
}
template <class C, bool PUT> static void lay3(LayJob* j, int t) {
  if (j->kind == LK_MEDF) lay2<C, double, LK_MEDF, PUT>(j, t);
  else if (j->kind == LK_MEDJ || j->kind == LK_AVGJ) lay2<C, int64_t, LK_MEDJ, PUT>(j, t);
  else switch (j->vw) {  // the values' bits as floats
    case 0: lay2<C, int8_t, LK_FLT, PUT>(j, t); break;
    case 1: lay2<C, int16_t, LK_FLT, PUT>(j, t); break;
    case 2: lay2<C, int32_t, LK_FLT, PUT>(j, t); break;
    case 3: lay2<C, int64_t, LK_FLT, PUT>(j, t); break;
    default: lay2<C, double, LK_FLT, PUT>(j, t);
  }
}
template <bool PUT> static void lay4(void* c, int32_t t) {
  LayJob* j = (LayJob*)c;
  switch (j->cw) {
    case 0: lay3<int8_t, PUT>(j, t); break;
    case 1: lay3<int16_t, PUT>(j, t); break;
    case 2: lay3<int32_t, PUT>(j, t); break;
    default: lay3<int64_t, PUT>(j, t);
  }
}
// 0 when memory ran out; d holds n + 1 items (the rows left out are put past the groups)
static bool lay(const void* codes, int cw, int64_t base, const void* vals, int vw, int kind, const uint8_t* mask,
                uint64_t n, uint64_t m, uint64_t* off, int64_t* d) {
  int32_t T = ag_threads(n);
  while (T > 1 && (uint64_t)T * (m + 1) > gagg_lay_cells) T--;
  LayJob j = {codes, base, vals, cw, vw, kind, T, mask, n, m, (uint64_t*)calloc((uint64_t)T * (m + 1), 8), d};
  if (!j.cnt) return false;
  par_run(T, lay4<false>, &j);
  uint64_t o = 0;
  for (uint64_t g = 0; g <= m; g++) {
    off[g] = o;
    for (int t = 0; t < T; t++) { uint64_t* q = j.cnt + (uint64_t)t * (m + 1) + g; uint64_t k = *q; *q = o; o += k; }
  }
  off[m + 1] = o;
  par_run(T, lay4<true>, &j);
  free(j.cnt);
  return true;
}

uint8_t gagg_med_codes_off = 0, gagg_lay_off = 0;
uint64_t gagg_lay_cells = 8388608;

static K decline(K x) { m0(x); return mR(ce[T_LIST]); }

// The aggregate of each of the m codes (or groups) of the rows, out[0..m): 0 when memory ran
// out. Codes less base below m are groups. vw: the value width code, 4 for floats.
static bool layagg(const void* codes, int cw, int64_t base, K vals, int vw, int kind, int agg, const uint8_t* mask,
                   uint64_t m, double* out) {
  uint64_t n = nn(vals);
  uint64_t* off = (uint64_t*)calloc(m + 2, 8);
  K buf = anl(n + 1, T_LONG);  // from the heap's own blocks: a repeat finds its pages mapped
  if (!buf) err_clear();
  bool ok = off && buf && lay(codes, cw, base, pG(vals), vw, kind, mask, n, m, off, pJ(buf));
  if (ok) {
    int32_t T = ag_threads(n);
    uint64_t step = m / (8 * (uint64_t)T);
    LayAggJob j = {m, off, pJ(buf), kind, agg, out, step < 1 ? 1 : step > 64 ? 64 : step, 0};
    par_run(T, lagg1, &j);
  }
  free(off);
  if (buf) m0(buf);
  return ok;
}

// Symbol, int and long keys on the pool: one code per row from the encoder, the groups of
// "count" over the codes, the aggregates by code. The decline (nothing consumed) when the
// encoder declines.
static K lay_codes(K x, K keys, K vals, int vw, int kind, int agg, K mk, const uint8_t* mask) {
  K d = 0, c = 0;
  if (penc(keys, ag_threads(nn(keys)), &d, &c)) return mR(ce[T_LIST]);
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
  bool ok = mc && layagg(pI(c), 2, 0, vals, vw, kind, agg, mask, m, mc);
  K out = ok ? an((uint32_t)ng, T_FLOAT) : 0;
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

// Variances and deviations by very many keys (groups of a few rows, whose counts by thread the
// laying out would not take on every thread): the word's two passes through the engines of
// float sums, which take such keys on the pool. The group means are the exact averages of the
// values as floats; each row's square about its group's mean is summed exactly by key; NaN for
// a group where a value's square is NaN (about an infinite mean). The decline (nothing
// consumed) when the groups are few enough to lay out, or a pass declines.
static K mom_many(K x, int agg, const uint8_t* mask) {
  K* a = pK(x);
  K keys = a[1], mk = nn(x) == 4 ? a[3] : 0;
  uint64_t n = nn(keys);
  int32_t T = ag_threads(n);
  K v = tp(a[2]) == T_FLOAT ? mR(a[2]) : ct(T_FLOAT, mR(a[2]));  // integers as the word adds them
  if (!v) { err_clear(); return mR(ce[T_LIST]); }
  auto by = [&](const char* w, K vals) {
    K q = an(nn(x), T_LIST);
    pK(q)[0] = asym(us(w)), pK(q)[1] = mR(keys), pK(q)[2] = vals;
    if (mk) pK(q)[3] = mR(mk);
    return gaggT(q);
  };
  K m = by("avg", mR(v));
  bool ok3 = m && tp(m) == T_LIST && nn(m) == 3;
  uint64_t ng = ok3 ? nn(pK(m)[0]) : 0;
  if (!ok3 || (uint64_t)T * (ng + 1) <= gagg_lay_cells) { m0(v); if (m) m0(m); return m ? mR(ce[T_LIST]) : 0; }
  K codes = fnd(pK(m)[0], mR(keys));
  K sq = codes ? an((uint32_t)n, T_FLOAT) : 0;
  uint32_t* cnt = sq ? (uint32_t*)calloc(ng, 4) : 0;
  uint8_t* bad = cnt ? (uint8_t*)calloc(ng, 1) : 0;
  K z = 0;
  if (bad) {
    const void* c = pG(codes);  // (at the width find gives)
    int cw = Tw[tp(codes)] - 3;
    const double* mu = pF(pK(m)[1]);
    const double* vv = pF(v);
    double* q = pF(sq);
    pfor(n, T, [&](uint64_t lo, uint64_t hi, int32_t) {
      for (uint64_t i = lo; i < hi; i++) {
        uint64_t g = (uint64_t)kat(c, cw, i);
        double d = vv[i];
        if (g >= ng || d != d || (mask && !mask[i])) { q[i] = nanf64(); continue; }
        d -= mu[g], d *= d, q[i] = d;
        __atomic_fetch_add(cnt + g, 1, __ATOMIC_RELAXED);
        if (d != d) __atomic_store_n(bad + g, 1, __ATOMIC_RELAXED);
      }
    });
    K s = by("sum", mR(sq));
    if (s && tp(s) == T_LIST && nn(s) == 3 && nn(pK(s)[0]) == ng) {
      K o = mut(mR(pK(s)[1]));
      int f = ag_tab[agg].fin;
      for (uint64_t g = 0; g < ng; g++) pF(o)[g] = ag_mfin(f, bad[g] ? nanf64() : pF(o)[g], cnt[g]);
      z = an(3, T_LIST);
      pK(z)[0] = mR(pK(m)[0]), pK(z)[1] = o, pK(z)[2] = mR(pK(m)[2]);
    }
    if (s) m0(s);
  }
  if (!z) err_clear(), z = mR(ce[T_LIST]);
  free(cnt), free(bad);
  if (sq) m0(sq);
  if (codes) m0(codes);
  m0(v), m0(m);
  return z;
}

K gagg_lay(K x, int agg) {
  K* a = pK(x);
  K keys = a[1], vals = a[2], mk = nn(x) == 4 ? a[3] : 0;
  int vt = isimm(vals) ? 0 : tp(vals);
  bool vok = !gagg_lay_off && ag_takes(agg, EN_GMED, vt);
  if (isimm(keys) || !vok || nn(vals) != nn(keys) || !ag_key(EN_GMED, tp(keys)) ||
      (mk && (isimm(mk) || (tp(mk) != T_BYTE && tp(mk) != T_BOOL) || nn(mk) != nn(keys))))
    return decline(x);
  // the table's step and finish: values kept for a median, a ratio of longs by their integer
  // sum, the others over the values as floats
  const AggDef& D = ag_tab[agg];
  int kind = D.step == ST_VALS ? (vt == T_FLOAT ? LK_MEDF : LK_MEDJ) : D.fin == FN_RATIO && vt == T_LONG ? LK_AVGJ : LK_FLT;
  int vw = vt == T_FLOAT ? 4 : wcode(vt);
  uint64_t n = nn(keys);
  K cm = mk && tp(mk) == T_BOOL ? ct(T_BYTE, mR(mk)) : 0;
  if (mk && tp(mk) == T_BOOL && !cm) { m0(x); return 0; }
  const uint8_t* mask = mk ? pG(cm ? cm : mk) : nullptr;
  int kt = tp(keys), kw = wcode(kt);
  if (D.step == ST_MOM && (kt == T_INT || kt == T_LONG || kt == T_SYM) && n >= ag_th.hpart && n < gagg_rowmax &&
      ag_threads(n) >= 2 && grp_many(keys)) {
    K r = mom_many(x, agg, mask);
    if (!r || !(tp(r) == T_LIST && nn(r) == 0)) { if (cm) m0(cm); m0(x); return r; }
    m0(r);
  }
  if (D.step == ST_ADD || D.step == ST_ADDN) {  // sums by few groups: chunks of rows
    K r = gagg_fsum(&agg, 1, keys, &vals, mask);
    if (r) {
      K f = mR(pK(pK(r)[1])[0]);
      m0(pK(r)[1]);
      pK(r)[1] = f;
      if (cm) m0(cm);
      m0(x);
      return r;
    }
  }
  // integer keys over a narrow range, or dense (tuple codes, say: a span below the rows): each
  // row's key less the smallest is its slot, so rows need no codes
  int64_t mn = 0, mx = -1;
  if (kt != T_SYM && n) gmmP(pG(keys), kw, n, ag_threads(n), &mn, &mx);
  uint64_t d = (uint64_t)mx - (uint64_t)mn;
  bool direct = kt != T_SYM && n && gnarrow(d, n);
  if (!direct && kt != T_SYM && (d < 2 * n || (kw >= 2 && grp_many(keys))) && n >= ag_th.hpart && n < gagg_rowmax &&
      !grp_hpart_off) {
    // dense keys over a wide span (tuple codes, say): partitioned by range, summed by key; many
    // distinct keys over a wide span: partitioned by hash, each group's values summed there (3M
    // rows, 1M long keys: a float sum 263 ms by the count's groups, a find and the laid values on
    // one thread, 95 partitioned)
    AggGroups G;
    if (!gagg_hash(agg, pG(keys), kw, pG(vals), vt == T_FLOAT ? 3 : vw, vt == T_FLOAT, mask, n, ag_threads(n),
                   mn, d, &G)) {
      K r = gares(agg, vals, kt, kw, 1, &G);
      ag_free(&G);
      if (cm) m0(cm);
      m0(x);
      return r;
    }
  }
  if (!direct && (kt == T_SYM || kt == T_INT || kt == T_LONG) && !gagg_med_codes_off && n >= ag_th.rows &&
      n < gagg_rowmax && ag_threads(n) >= 2) {
    K r = lay_codes(x, keys, vals, vw, kind, agg, cm ? cm : mk, mask);
    if (!r || !(tp(r) == T_LIST && nn(r) == 0)) { if (cm) m0(cm); m0(x); return r; }
    m0(r);
  }
  // the groups of "count" over the same rows
  K q = an(nn(x), T_LIST);
  pK(q)[0] = asym(us("count"));
  for (uint32_t i = 1; i < nn(x); i++) pK(q)[i] = mR(a[i]);
  K g = gaggT(q);
  if (!g || tp(g) != T_LIST || nn(g) != 3) { if (cm) m0(cm); m0(x); return g; }
  K gk = pK(g)[0];
  uint64_t ng = nn(gk), m = direct ? d + 1 : ng;
  K codes = direct ? mR(keys) : fnd(gk, mR(keys));
  if (!codes) { if (cm) m0(cm); m0(g), m0(x); return 0; }
  K out = an((uint32_t)ng, T_FLOAT);
  int cw = Tw[tp(codes)] - 3;
  bool ok;
  {
    double* ms = direct ? (double*)malloc(m * 8) : pF(out);  // by slot, or by group
    ok = ms && layagg(pG(codes), cw, direct ? mn : 0, vals, vw, kind, agg, mask, m, ms);
    if (ok && direct)
      for (uint64_t j = 0; j < ng; j++) pF(out)[j] = ms[(uint64_t)kat(pG(gk), kw, j) - (uint64_t)mn];
    if (direct) free(ms);
  }
  if (!ok) m0(out), out = 0;
  m0(codes);
  if (cm) m0(cm);
  m0(x);
  if (!out) { err_clear(); m0(g); return mR(ce[T_LIST]); }  // no memory: the general way answers
  K r = an(3, T_LIST);
  pK(r)[0] = mR(gk), pK(r)[1] = out, pK(r)[2] = mR(pK(g)[2]);
  m0(g);
  return r;
}

K gagg_wadd(K x, int agg) {
  K* a = pK(x);
  K keys = a[1], wv = a[2], mk = nn(x) == 4 ? a[3] : 0;
  if (isimm(keys) || isimm(wv) || tp(wv) != T_LIST || nn(wv) != 2) return decline(x);
  K w = pK(wv)[0], v = pK(wv)[1];
  uint64_t n = nn(keys);
  int wt = isimm(w) ? 0 : tp(w), vt = isimm(v) ? 0 : tp(v);
  if (gagg_lay_off || !ag_takes(agg, EN_GMED, wt) || !ag_takes(agg, EN_GMED, vt) || nn(w) != n || nn(v) != n)
    return decline(x);
  const void* wp = pG(w);
  const void* vp = pG(v);
  bool ratio = ag_tab[agg].fin == FN_RATIO;
  int32_t T = ag_threads(n);
  if (!ag_wexact(agg, w, v)) return decline(x);
  // each pair's rounded product (NaN with a null), and its weight where neither is null
  K P = an((uint32_t)n, T_FLOAT), W = ratio ? an((uint32_t)n, T_FLOAT) : 0;
  if (!P || (ratio && !W)) { if (P) m0(P); m0(x); return 0; }
  double* pp = pF(P);
  double* ww = W ? pF(W) : nullptr;
  pfor(n, T, [&](uint64_t lo, uint64_t hi, int32_t) {
    for (uint64_t i = lo; i < hi; i++) {
      double p = ag_fat(wp, wt, i), q = ag_fat(vp, vt, i);
      pp[i] = p * q;
      if (ww) ww[i] = q == q ? p : nanf64();
    }
  });
  // the exact sums of each by key: the same groups and rows, those of the keys and the mask
  auto sum = [&](K s) {
    K q = an(nn(x), T_LIST);
    pK(q)[0] = asym(us("sum")), pK(q)[1] = mR(keys), pK(q)[2] = s;
    if (mk) pK(q)[3] = mR(mk);
    return gaggT(q);
  };
  K r = sum(P), d = W ? sum(W) : 0;
  m0(x);
  if (!r || (W && !d) || tp(r) != T_LIST || nn(r) != 3 || (d && (tp(d) != T_LIST || nn(d) != 3))) {
    K z = !r || (W && !d) ? 0 : mR(ce[T_LIST]);
    if (r) m0(r);
    if (d) m0(d);
    return z;
  }
  if (d) {
    K s = mut(mR(pK(r)[1]));
    uint64_t m = nn(s);
    for (uint64_t g = 0; g < m; g++) pF(s)[g] = ag_ratio(pF(s)[g], pF(pK(d)[1])[g]);
    m0(pK(r)[1]), pK(r)[1] = s;
    m0(d);
  }
  return r;
}

bool ag_wexact(int agg, K w, K v) {
  if (ag_tab[agg].fin != FN_RATIO || tp(w) == T_FLOAT || tp(v) != T_FLOAT) return true;
  uint64_t n = nn(w);
  const void* wp = pG(w);
  int ww = wcode(tp(w));
  uint8_t big = 0;
  pfor(n, ag_threads(n), [&](uint64_t lo, uint64_t hi, int32_t) {
    bool b = false;
    for (uint64_t i = lo; i < hi; i++) {
      int64_t q = kat(wp, ww, i);
      b |= q != NJ && (q > (1ll << 53) || q < -(1ll << 53));
    }
    if (b) __atomic_store_n(&big, 1, __ATOMIC_RELAXED);
  });
  return !big;
}
