// gagg_med.cpp: the median by key of grouped aggregation ("med", for float and long values):
// the groups (keys, first rows, order) are those of "count" over the same rows; each row's
// group comes from finding its key among them; the selected non-null values are laid out group
// after group by one counting pass, and each group's two middle values are selected in place
// on the pool. The median is the library word's: 0.5 * ((0.0 + lower middle) + upper middle)
// over the non-null values, NaN for a group without one.
#include "group/gagg.h"
#include "language/nyi.h"
#include "arith/cast.h"
#include "runtime/sym.h"
#include "lists/find.h"
#include "runtime/par.h"
#include <algorithm>

struct MedJob {
  uint64_t m;            // groups
  const uint64_t* off;   // m + 1 offsets into vals
  void* vals;            // doubles or longs, group after group
  int ff;
  double* out;
  uint32_t next;
};

template <class T> static double mid(T* p, uint64_t c) {
  if (!c) return nanf64();
  uint64_t lo = (c - 1) / 2, hi = c / 2;
  std::nth_element(p, p + hi, p + c);
  T b = p[hi], a = hi == lo ? b : *std::max_element(p, p + hi);
  return 0.5 * ((0.0 + (double)a) + (double)b);
}

static void med1(void* c, int32_t) {
  MedJob* j = (MedJob*)c;
  for (;;) {
    uint64_t g = __atomic_fetch_add(&j->next, 64, __ATOMIC_RELAXED);
    if (g >= j->m) break;
    for (uint64_t e = g + 64 < j->m ? g + 64 : j->m; g < e; g++) {
      uint64_t a = j->off[g], n = j->off[g + 1] - a;
      j->out[g] = j->ff ? mid((double*)j->vals + a, n) : mid((int64_t*)j->vals + a, n);
    }
  }
}

// The selected non-null values laid out group after group (off: m + 1 offsets) by a counting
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
  uint64_t* dst;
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
    if (PUT) j->dst[cn[g]++] = vb[i];  // the spare slot m takes the rows left out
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
                uint64_t* off, uint64_t* d) {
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

static K decline(K x) { m0(x); return mR(ce[T_LIST]); }

K gagg_med(K x) {
  K* a = pK(x);
  K keys = a[1], vals = a[2], mk = nn(x) == 4 ? a[3] : 0;
  if (isimm(keys) || isimm(vals) || (tp(vals) != T_FLOAT && tp(vals) != T_LONG) || nn(vals) != nn(keys) ||
      tp(keys) < T_BYTE || tp(keys) > T_SYM || tp(keys) == T_FLOAT || tp(keys) == T_CHAR ||
      (mk && (isimm(mk) || (tp(mk) != T_BYTE && tp(mk) != T_BOOL) || nn(mk) != nn(keys))))
    return decline(x);
  uint64_t n = nn(keys);
  // the groups of "count" over the same rows
  K q = an(nn(x), T_LIST);
  pK(q)[0] = asym(us("count"));
  for (uint32_t i = 1; i < nn(x); i++) pK(q)[i] = mR(a[i]);
  K g = gaggT(q);
  if (!g || tp(g) != T_LIST || nn(g) != 3) { m0(x); return g; }
  K cm = mk && tp(mk) == T_BOOL ? ct(T_BYTE, mR(mk)) : 0;
  K codes = fnd(pK(g)[0], mR(keys));
  if (!codes || (mk && tp(mk) == T_BOOL && !cm)) { if (codes) m0(codes); if (cm) m0(cm); m0(g), m0(x); return 0; }
  const uint8_t* mask = mk ? pG(cm ? cm : mk) : nullptr;
  uint64_t m = nn(pK(g)[0]);
  int cw = Tw[tp(codes)] - 3, ff = tp(vals) == T_FLOAT;
  uint64_t* off = (uint64_t*)calloc(m + 2, 8);
  void* buf = malloc(n * 8 + 8);
  K out = off && buf && lay(pG(codes), cw, (const uint64_t*)pG(vals), ff, mask, n, m, off, (uint64_t*)buf)
          ? an((uint32_t)m, T_FLOAT) : 0;
  if (out) {
    MedJob j = {m, off, buf, ff, pF(out), 0};
    par_run(par_thread_count(n), med1, &j);
  }
  free(off), free(buf);
  m0(codes);
  if (cm) m0(cm);
  m0(x);
  if (!out) { err_clear(); m0(g); return mR(ce[T_LIST]); }  // no memory: the general way answers
  K r = an(3, T_LIST);
  pK(r)[0] = mR(pK(g)[0]), pK(r)[1] = out, pK(r)[2] = mR(pK(g)[2]);
  m0(g);
  return r;
}
