// distinct.cpp: monadic ? for every type: the byte presence table, the serial integer paths
// (presence table, bitmap, hash), symbols through the parallel encoder or as 32-bit ids, tables,
// dicts, random floats of an integer atom, and the built-in fallback functions.
#include "group/group.h"
#include "group/hpart.h"
#include "arith/cast.h"
#include "arith/random.h"
#include "language/apply.h"
#include "lists/lists.h"
#include "runtime/interrupt.h"
#include "runtime/par.h"
#include <stdlib.h>


int32_t grp_threads() { return par_threads_env(); }

// ---- fallbacks -------------------------------------------------------------------------------
// a vector of type t holding x's float bits with every NaN canonical and -0.0 as 0.0; consumes
// nothing
static K fcanon(K x, int t = T_FLOAT) {
  uint32_t n = nn(x);
  K y = an(n, t);
  if (!y) return 0;
  const uint64_t* s = (const uint64_t*)pG(x);
  uint64_t* d = (uint64_t*)pG(y);
  for (uint32_t i = 0; i < n; i++) {
    uint64_t b = s[i];
    if ((b << 1) > 0xFFE0000000000000ull) b = NF_BITS;
    else if (b == 0x8000000000000000ull) b = 0;
    d[i] = b;
  }
  return y;
}
K fcanon_copy(K x) { return fcanon(x); }
K fcanon_bits(K x) { return fcanon(x, T_LONG); }

// the built-in functions when no fast path answers; consumes x
static K unq_fallback(K x) {
  static K sfind, sflt, sgen;
  int t = tp(x);
  if (t != T_LIST && vbytes(t, nn(x)) < pg) return k1(&sfind, "{x@&(x?x)=!#x}", x);
  if (t == T_FLOAT) {
    K y = fcanon(x);
    if (!y) { m0(x); return 0; }
    K r = k2(&sflt, "{x@i@<i@:&@[;0;:;1]@~=':y@i:<y}", x, y);
    m0(x);
    return r;
  }
  return k1(&sgen, "{b:@[;0;:;1]@~~':x@i:<x;o:(#x)*-1++\\b;j:(|&\\|i+o)[w]-o w:&b;x@j@<j}", x);
}

// ---- bytes and chars -----------------------------------------------------------------------------
static K unqB(K x) {
  uint32_t n = nn(x);
  uint8_t seen[256] = {0}, out[256];
  int m = 0;
  const uint8_t* s = pG(x);
  for (uint32_t i = 0; i < n && m < 256; i++)
    if (!seen[s[i]]) seen[s[i]] = 1, out[m++] = s[i];
  K r = an(m, tp(x));
  if (r) memcpy(pG(r), out, m);
  m0(x);
  return r;
}

// ---- integers, serially -----------------------------------------------------------------------------
// r sized n; the first m items written; shrinks r to m (a fresh block when that saves much)
static K fit(K r, uint32_t m) {
  uint32_t n = nn(r);
  if (n >= 65536 && (uint64_t)m * 4 < n) {
    K s = an(m, tp(r));
    if (s) { memcpy(pG(s), pG(r), vbytes(tp(r), m)); m0(r); return s; }
    err_clear();
  }
  return aa(m, r);
}

static void* zal(uint64_t bytes) {  // 64-byte aligned, zeroed
  void* p = 0;
  if (posix_memalign(&p, 64, (bytes + 63) & ~63ull)) return 0;
  memset(p, 0, bytes);
  return p;
}

template <class I>
static K unqS(K x) {
  uint32_t n = nn(x);
  const I* s = (const I*)pG(x);
  int64_t mn = s[0], mx = s[0];
  for (uint32_t i = 1; i < n; i++) { int64_t v = s[i]; mn = v < mn ? v : mn; mx = v > mx ? v : mx; }
  uint64_t span = (uint64_t)mx - (uint64_t)mn;
  K r = an(n, tp(x));
  if (!r) { err_clear(); return 0; }
  I* d = (I*)pG(r);
  uint32_t m = 0;
  // the tables are sized by the span, so they serve only spans near the count: a few items of
  // far-apart values (symbol ids across a large pool) are compared with those kept so far
  if (n <= 16) {
    for (uint32_t i = 0; i < n; i++) {
      uint32_t j = 0;
      while (j < m && d[j] != s[i]) j++;
      if (j == m) d[m++] = s[i];
    }
  } else if (span < 65536 && span <= 64ull * n) {
    uint8_t* p = (uint8_t*)zal(span + 1);
    if (!p) { m0(r); return 0; }
    // branch-free: the item is written at the fill position, which advances only when new
    for (uint32_t i = 0; i < n && m <= span; i++) {
      uint64_t o = (uint64_t)(int64_t)s[i] - (uint64_t)mn;
      uint32_t fresh = !p[o];
      p[o] = 1; d[m] = s[i]; m += fresh;
    }
    free(p);
  } else if (span < (1ull << 26) && span <= 512ull * n) {
    uint64_t* b = (uint64_t*)zal(((span >> 6) + 1) * 8);
    if (!b) { m0(r); return 0; }
    for (uint32_t i = 0; i < n && m <= span; i++) {
      uint64_t o = (uint64_t)(int64_t)s[i] - (uint64_t)mn, w = o >> 6, bit = 1ull << (o & 63);
      uint64_t old = b[w];
      b[w] = old | bit; d[m] = s[i]; m += !(old & bit);
    }
    free(b);
  } else {
    KeySet ks;
    if (!keyset_init(&ks)) { m0(r); return 0; }
    bool neg1 = false;
    for (uint32_t i = 0; i < n; i++) {
      int64_t v = s[i];
      if (v == -1) { if (!neg1) neg1 = true, d[m++] = s[i]; continue; }
      int a = keyset_add(&ks, v);
      if (a < 0 || (i % STOP_ROWS == 0 && stop_pending())) { keyset_free(&ks); m0(r); return 0; }
      if (a) d[m++] = s[i];
    }
    keyset_free(&ks);
  }
  return fit(r, m);
}

K unqP(K x);  // the parallel integer path (distinct_par.cpp), 0 to decline

// integer path of 16, 32 and 64-bit items, n >= 2; borrows x; 0 declines without error text
K unqI(K x) {
  int w = Tw[tp(x)];
  if (nn(x) >= 262144 && grp_threads() >= 2) {
    K r = unqP(x);
    if (r) return r;
    // many distinct values: partitioned tables rather than one serial table
    if (!grp_hpart_off && (r = unqH(x, grp_threads()))) return r;
  }
  if (stop_pending()) return 0;  // declined: the built-in fallback answers the stop
  return w == 4 ? unqS<int16_t>(x) : w == 5 ? unqS<int32_t>(x) : unqS<int64_t>(x);
}

static K unqInt(K x) {
  if (nn(x) < 2) return x;
  K r = unqI(x);
  if (r) { m0(x); return r; }
  return unq_fallback(x);
}

// ---- symbols -------------------------------------------------------------------------------------
static K retype(K x, int t) {
  if (rcnt(x) == 1) { HD(x)->type = (uint8_t)t; HD(x)->attr = 0; return x; }
  K r = an(nn(x), t);
  if (r) memcpy(pG(r), pG(x), 4 * (uint64_t)nn(x));
  m0(x);
  return r;
}

static K unqSym(K x) {
  if (nn(x) >= 65536) {
    K d;
    if (!penc(x, grp_threads(), &d, 0)) { m0(x); return d; }
  }
  if (nn(x) < 2) return x;
  x = retype(x, T_INT);
  if (!x) return 0;
  K r = unqInt(x);
  return r ? retype(r, T_SYM) : 0;
}

// ---- random floats ------------------------------------------------------------------------------
static K rndF(K x) {
  int64_t n = isimm(x) ? (int64_t)ip(x) : bxj(x);
  m0(x);
  if (n < 0) return ed0();
  if (n >> 32) return ez0();
  K r = an((uint32_t)n, T_FLOAT);
  if (!r) return 0;
  uint64_t* d = (uint64_t*)pG(r);
  for (int64_t i = 0; i < n; i++) {
    uint64_t b = (r1313() & ((1ull << 52) - 1)) | 0x3FF0000000000000ull;
    double f; memcpy(&f, &b, 8);
    f -= 1.0;
    memcpy(d + i, &f, 8);
  }
  return r;
}

// ---- general lists --------------------------------------------------------------------------------
static K unqL(K x) {
  uint32_t n = nn(x);
  if (n < 2) return x;
  K r = frT(x);
  if (!r) r = frH(x);
  if (!r) return unq_fallback(x);
  const int32_t* p = pI(r);
  uint32_t m = 0;
  for (uint32_t i = 0; i < n; i++) m += (uint32_t)p[i] == i;
  K ix = an(m, T_INT);
  if (!ix) { m0(r); m0(x); return 0; }
  for (uint32_t i = 0, j = 0; i < n; i++) if ((uint32_t)p[i] == i) pI(ix)[j++] = (int32_t)i;
  m0(r);
  K v = i1(x, ix);
  m0(x);
  return v;
}

K unq(K x) {
  int t = tp(x);
  if (t == T_IA || t == T_JA) return rndF(x);
  if (t < 1 || t > 21 || isimm(x)) return et(x);
  switch (t) {
    case T_LIST: return unqL(x);
    case T_RANGE: return x;
    case T_BOOL: x = ct(T_BYTE, x); return x ? unqB(x) : 0;
    case T_BYTE: case T_CHAR: return unqB(x);
    case T_FLOAT: {
      if (nn(x) < 2) return x;
      K r = unqF(x);
      if (r) { m0(x); return r; }
      return unq_fallback(x);
    }
    case T_SYM: return unqSym(x);
    case T_TABLE: { static K s; return k1(&s, "{$[#x;x@i@<i:&/'.=+.+x;x]}", x); }
    case T_DICT: x = val(x); return x ? unq(x) : 0;
    default: return unqInt(x);  // short, int, long and the temporal vectors
  }
}
