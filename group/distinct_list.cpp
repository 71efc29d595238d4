// distinct_list.cpp: first-occurrence positions of general lists, for distinct and group:
// lists of numeric and temporal atoms by class and key, lists of dicts and tables by a deep
// hash with match inside each run of equal hashes; and the deep hash itself.
#include "group/group.h"
#include "arith/cast.h"
#include "lists/lists.h"

K kGr(K keys, K cls, int flags);
K cntgrd(K x);
K rdxg(K x);

static const uint64_t PHI = 0x9E3779B97F4A7C15ull;
static inline uint64_t mix(uint64_t s, uint64_t v) { uint64_t t = (s ^ v) * PHI; return t ^ (t >> 29); }
// Shifting out the sign bit lets one test catch NaNs of either sign, which all become NF_BITS, and
// another fold -0.0 into 0, so floats that count as equal hash alike.
static inline uint64_t fbits(uint64_t b) {
  if ((b << 1) > 0xFFE0000000000000ull) return NF_BITS;
  return (b << 1) == 0 ? 0 : b;
}
static inline int64_t gi(K g, uint32_t k) { return tp(g) == T_LONG ? pJ(g)[k] : pI(g)[k]; }

// Recursive hash of a borrowed value. Setting *flag means some part could not be hashed: the
// result is then meaningless and the caller must discard it.
uint64_t hA(K v, int* flag) {
  int t = tp(v);
  if (isimm(v)) {
    // Shares the tag 0x69 with T_JA below, so an integer atom hashes the same in either storage
    // form.
    if (t == T_IA) return mix(0x69, (uint64_t)(int64_t)ip(v));
    return mix((uint64_t)t, (uint64_t)(uint32_t)v);
  }
  switch (t) {
    case T_JA: return mix(0x69, (uint64_t)bxj(v));
    case T_FA: { uint64_t b; memcpy(&b, pG(v), 8); return mix(0x16, fbits(b)); }
    case T_TSTAMPA: case T_TSPANA: return mix((uint64_t)t, (uint64_t)bxj(v));
    case T_DICT: case T_TABLE: return mix(mix(hA(pK(v)[0], flag), (uint64_t)t), hA(pK(v)[1], flag));
    case T_RANGE: {
      K z = gZ(mR(v));
      if (!z) { err_clear(); *flag = 1; return 0; }
      uint64_t h = hA(z, flag);
      m0(z);
      return h;
    }
    default: break;
  }
  if (t < T_LIST || t > T_SYM || t == T_RANGE) { *flag = 1; return 0; }
  uint32_t n = nn(v);
  // The length and a type tag seed the hash. Bool to long vectors share 0x49 and their items are
  // widened to 64 bits, so 1 2 as bytes and as longs hash alike.
  uint64_t s = mix(n, t >= T_BOOL && t <= T_LONG ? 0x49 : (uint64_t)t);
  for (uint32_t i = 0; i < n; i++) {
    uint64_t e;
    switch (t) {
      case T_LIST: e = hA(pK(v)[i], flag); break;
      case T_BOOL: e = (pG(v)[i >> 3] >> (i & 7)) & 1; break;
      case T_BYTE: case T_CHAR: e = (uint64_t)(int64_t)pB(v)[i]; break;
      case T_SHORT: e = (uint64_t)(int64_t)pH(v)[i]; break;
      case T_INT: case T_SYM: e = (uint64_t)(int64_t)pI(v)[i]; break;
      case T_LONG: e = (uint64_t)pJ(v)[i]; break;
      default: e = fbits(((const uint64_t*)pG(v))[i]); break;  // float
    }
    s = mix(s, e);
  }
  return s;
}

// Borrows x; 0 declines with the error text cleared. Equal items are adjacent in grade order, and
// the first of a run must be its lowest position: 5 3 5 graded 1 0 2 gives 0 1 0.
K frT(K x) {
  K keys, cls;
  int mask = kK(x, &keys, &cls);
  if (!mask) return 0;
  K g = kGr(keys, cls, mask);
  if (!g) { err_clear(); m0(keys); m0(cls); return 0; }
  uint32_t n = nn(x);
  K r = an(n, T_INT);
  if (r) {
    const int64_t* k = pJ(keys);
    const uint8_t* c = pG(cls);
    int64_t first = 0;
    for (uint32_t i = 0; i < n; i++) {
      int64_t p = gi(g, i);
      // The class is compared too, since equal keys of different classes are different items.
      if (!i || k[p] != k[gi(g, i - 1)] || c[p] != c[gi(g, i - 1)]) first = p;
      pI(r)[p] = (int32_t)first;
    }
  } else err_clear();
  m0(g); m0(keys); m0(cls);
  return r;
}

// Borrows x, which must not be empty because item 0 is read at once; 0 makes unqL use the
// fallback.
K frH(K x) {
  uint32_t n = nn(x);
  int t0 = tp(pK(x)[0]);
  if (t0 != T_DICT && t0 != T_TABLE) return 0;
  K h = an(n, T_LONG);
  if (!h) { err_clear(); return 0; }
  int flag = 0;
  for (uint32_t i = 0; i < n && !flag; i++) {
    uint64_t v = hA(pK(x)[i], &flag);
    // Folding to 32 bits can add collisions, which the matching below resolves.
    pJ(h)[i] = (int64_t)((v >> 32) ^ (v & 0xffffffffu));
  }
  K g = flag ? 0 : cntgrd(h);
  if (!flag && !g) g = rdxg(h);
  if (!g) { err_clear(); m0(h); return 0; }
  K r = an(n, T_INT);
  if (!r) { err_clear(); m0(g); m0(h); return 0; }
  // Positions of the different items seen so far within one run of equal hashes; a ninth makes the
  // function decline.
  int64_t rep[8];
  int nr = 0;
  bool ok = true;
  for (uint32_t i = 0; i < n && ok; i++) {
    int64_t p = gi(g, i);
    if (!i || pJ(h)[p] != pJ(h)[gi(g, i - 1)]) nr = 0;
    K it = pK(x)[p];
    int k = 0;
    while (k < nr && !mtc_(pK(x)[rep[k]], it)) k++;
    if (k < nr) { pI(r)[p] = (int32_t)rep[k]; continue; }
    // An item that matches no representative must still pass qA against each of them, or the whole
    // list is declined.
    for (k = 0; k < nr; k++) if (!qA(pK(x)[rep[k]], it)) ok = false;
    if (!ok || nr == 8) { ok = false; break; }
    rep[nr++] = p;
    pI(r)[p] = (int32_t)p;
  }
  m0(g); m0(h);
  if (!ok) { m0(r); return 0; }
  return r;
}
