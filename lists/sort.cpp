// sort.cpp: sorting values (x@<x and x@>x without the index vector): chars by counting their
// 256 byte values, numeric and temporal vectors by the counting sort or the keys-only radix
// sort, everything else by grading and indexing; and the builtin srt (dicts by their values).
#include "runtime/interrupt.h"
#include "lists/grade.h"
#include "lists/lists.h"
#include "language/apply.h"

static bool numtemp(int t) { return (t >= T_BYTE && t <= T_FLOAT) || (t >= T_DATE && t <= T_TSPAN); }
static bool typedvec(int t) { return (t >= T_BYTE && t <= T_SYM) || (t >= T_DATE && t <= T_TSPAN); }

// the 256 byte values of a char vector counted (unsigned) and written back as runs
static K srtc(K x, bool down) {
  uint64_t n = nn(x), c[256];
  memset(c, 0, sizeof c);
  const uint8_t* p = pG(x);
  for (uint64_t i = 0; i < n; i++) c[p[i]]++;
  K r = an((uint32_t)n, T_CHAR);
  uint64_t o = 0;
  for (int b = 0; b < 256; b++) {
    int v = down ? 255 - b : b;
    memset(pG(r) + o, v, c[v]);
    o += c[v];
  }
  m0(x);
  if (!down) HD(r)->attr = A_SORTED;
  return r;
}

// counting sort, else the radix sort; 0 when both decline or, with 'stop, a stop is requested
static K srtn(K x) {
  K r = cntsrt(x);
  if (!r && !stop_pending()) r = rdxsrt(x);
  if (stop_now()) { if (r) m0(r); return 0; }
  return r;
}

// x indexed by its grade g (consumed); x released
static K srtg(K x, K g) {
  if (!g) { m0(x); return 0; }
  K r = i1(x, g);
  m0(x);
  return r;
}

K srtC(K x) {
  int t = tp(x);
  if (!isimm(x) && typedvec(t) && attr(x) == A_SORTED) return x;
  if (t == T_CHAR) return srtc(x, false);
  if (numtemp(t)) {
    K r = srtn(x);
    if (r) { m0(x); return r; }
    if (stop_pending()) { m0(x); return 0; }
  }
  K r = srtg(x, asc(mR(x)));
  if (!r || isimm(r)) return r;
  int u = tp(r);
  if (u == T_LIST) r = mut(r), HD(r)->attr = A_SORTED;
  else if (typedvec(u) && rcnt(r) == 1) HD(r)->attr = A_SORTED;
  return r;
}

K srtdC(K x) {
  int t = tp(x);
  if (t == T_CHAR) return srtc(x, true);
  if (numtemp(t)) {
    K r = srtn(x);
    if (r) {
      r = rev(r);
      if (r && !isimm(r) && attr(r)) r = mut(r);
      if (r && t == T_FLOAT) srtfz(r, x);  // equal items in input order, not reversed
      m0(x);
      return r;
    }
    if (stop_pending()) { m0(x); return 0; }
  }
  return srtg(x, dsc(mR(x)));
}

K qsrt(K x) {
  if (tp(x) != T_DICT) return srtC(x);
  if (kt0(x)) return x;  // every column a key: all rows tie
  K k = pK(x)[0], v = pK(x)[1];
  K g = asc(mR(v));
  if (!g) { m0(x); return 0; }
  K nk = i1(k, mR(g));
  K nv = nk ? i1(v, g) : (m0(g), (K)0);
  m0(x);
  if (!nk || !nv) { if (nk) m0(nk); return 0; }
  return mkDict(nk, nv);
}
