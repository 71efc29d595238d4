// find_bytes.cpp: find in byte and char vectors through the per-thread 256-entry table of first
// positions, with narrow byte/short translation of vector probes, and the number/char guard.
#include "arith/cast.h"
#include "language/apply.h"
#include "lists/find.h"
#include "lists/lists.h"
#include "runtime/tbuf.h"

// the first position of each byte value (0N when absent) is the thread's table tbuf()->ft

void fndGfill(K x) {
  int64_t* ft = tbuf()->ft;
  for (int i = 0; i < 256; i++) ft[i] = NJ;
  const uint8_t* p = pG(x);
  for (uint64_t i = nn(x); i-- > 0;) ft[p[i]] = (int64_t)i;
}

int fmx(K y, int c) {
  int t = tp(y);
  if (c) {
    if ((t >= T_RANGE && t <= T_FLOAT) || t == T_IA || t == T_JA || t == T_FA) return 1;
  } else if (t == T_CA || t == T_CHAR) {
    return 1;
  }
  if (t == T_DICT) return fmx(pK(y)[1], c);
  if (t == T_TABLE) return fmx(pK(y)[1], c);
  if (t == T_LIST)
    for (uint32_t i = 0; i < nn(y); i++)
      if (fmx(pK(y)[i], c)) return 1;
  return 0;
}

static inline K nulli() { return aj(NJ); }

K fndGxW(K y) {
  const int64_t* ft = tbuf()->ft;
  uint32_t n = nn(y);
  int w = Tw[tp(y)] - 3;
  K r = an(n, T_LONG);
  int64_t* o = pJ(r);
  if (w == 0) {
    const uint8_t* p = pG(y);
    for (uint32_t k = 0; k < n; k++) o[k] = ft[p[k]];
  } else {
    for (uint32_t k = 0; k < n; k++) {
      int64_t v = w == 1 ? pH(y)[k] : w == 2 ? pI(y)[k] : pJ(y)[k];
      o[k] = v >= -128 && v <= 127 ? ft[v & 255] : NJ;
    }
  }
  m0(y);
  return sqzZ(r);
}

// Byte or char vector probes translated through a byte (M < 128) or 16-bit table (M < 32,768);
// a miss sends the probe to the 64-bit path.
template <class T> static K translate(K y, int rt) {
  T tab[256];
  const int64_t* ft = tbuf()->ft;
  const T miss = (T)(sizeof(T) == 1 ? -128 : -32768);
  for (int i = 0; i < 256; i++) tab[i] = ft[i] == NJ ? miss : (T)ft[i];
  uint32_t n = nn(y);
  K r = an(n, rt);
  T* o = (T*)(uintptr_t)r;
  const uint8_t* p = pG(y);
  T neg = 0;
  for (uint32_t k = 0; k < n; k++) { o[k] = tab[p[k]]; neg |= o[k]; }
  if (neg < 0) { m0(r); return fndGxW(y); }
  m0(y);
  return r;
}

K fndGx(K y) {
  const int64_t* ft = tbuf()->ft;
  for (;;) {
    int t = tp(y);
    if (t == T_BOOL) { if (!(y = ct(T_BYTE, y))) return 0; continue; }
    if (t == T_RANGE) { if (!(y = gZ(y))) return 0; continue; }
    break;
  }
  int t = tp(y);
  switch (t) {
    case T_LIST: case T_DICT: case T_TABLE: return e1f(fndGx, y);
    case T_IA: case T_JA: case T_CA: {
      int64_t v = isimm(y) ? (int64_t)ip(y) : pJ(y)[0];
      m0(y);
      if (v < -128 || v > 127 || ft[v & 255] == NJ) return nulli();
      return aint(ft[v & 255]);
    }
    case T_SHORT: case T_INT: case T_LONG: return fndGxW(y);
    case T_BYTE: case T_CHAR: {
      int64_t M = -1;
      for (int i = 0; i < 256; i++) if (ft[i] != NJ && ft[i] > M) M = ft[i];
      if (M < 128) return translate<int8_t>(y, T_BYTE);
      if (M < 32768) return translate<int16_t>(y, T_SHORT);
      return fndGxW(y);
    }
    default: {
      if (t >= 20) { m0(y); return nulli(); }
      uint32_t n = _N(y);
      m0(y);
      return rsz(n, nulli());
    }
  }
}
