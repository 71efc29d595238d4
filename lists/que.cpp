// que.cpp: dyadic ? (v2 slot 17). A symbol on the left names a text reader (j JSON, k source
// text, hex bytes); any other non-numeric left argument finds y in x, a miss answering with
// the count of x. Random picks (an int or long on the left) come with the random generator.
#include "language/apply.h"
#include "lists/find.h"
#include "lists/lists.h"
#include "arith/cast.h"
#include "runtime/text.h"
#include "arith/arith.h"
#include "arith/random.h"

K js0(K y);
K queRand(K x, K y);

// the readers by symbol: j, k, hex, then 'domain for any other symbol
static K qed(K y) { return ed(y); }
static K (*const que_arr[4])(K) = {js0, val, unh, qed};

// r with every null index replaced by n; consumes r
K fqm(K r, uint64_t n) {
  if (!r || isimm(r)) return r;
  int t = tp(r);
  if (t == T_JA) {
    if (bxj(r) != NJ) return r;
    m0(r);
    return aint((int64_t)n);
  }
  if (t == T_LIST) {
    r = mut(r);
    for (uint32_t i = 0; i < nn(r); i++) {
      pK(r)[i] = fqm(pK(r)[i], n);
      if (!pK(r)[i]) {
        for (uint32_t j = i; j < nn(r); j++) pK(r)[j] = ai(0);
        m0(r);
        return 0;
      }
    }
    return r;
  }
  if (t == T_DICT) {
    K v = fqm(mR(pK(r)[1]), n);
    if (!v) { m0(r); return 0; }
    K d = mkDict(mR(pK(r)[0]), v);
    m0(r);
    return d;
  }
  if (t == T_LONG) {
    uint32_t m = nn(r), i = 0;
    while (i < m && pJ(r)[i] != NJ) i++;
    if (i == m) return r;
    r = mut(r);
    for (; i < m; i++)
      if (pJ(r)[i] == NJ) pJ(r)[i] = (int64_t)n;
    return sqzZ(r);
  }
  return r;
}

K que(K x, K y) {
  int tx = tp(x);
  if (tx == T_SA) {
    int32_t id = ip(x);
    int s = id == us("j") ? 0 : id == us("k") ? 1 : id == us("hex") ? 2 : 3;
    return que_arr[s](y);
  }
  if (tx == T_IA || tx == T_JA) return queRand(x, y);
  K r = fnd(x, y);
  if (!r || isimm(x) || tx == T_DICT || tx > 18) return r;
  return fqm(r, _N64(x));
}

// random picks: n an int or long atom; y the bound, the list to pick from, a float atom to
// scale [0, 1) draws, or a char atom for letters ("a" "A") or raw chars
K queRand(K x, K y) {
  int64_t n = tp(x) == T_IA ? (int64_t)ip(x) : bxj(x);
  int ty = tp(y);
  if (ty <= T_TABLE) {
    K idx = rd(n, (int64_t)_N64(y));
    if (!idx) return m0(y), (K)0;
    K r = _1(y, idx);
    m0(y);
    return r;
  }
  if (ty == T_IA || ty == T_JA) {
    int64_t m = ty == T_IA ? (int64_t)ip(y) : bxj(y);
    m0(y);
    return rd(n, m);
  }
  if (ty == T_FA) {
    if (n < 0) return ed(y);
    if ((uint64_t)n > 0xFFFFFFFFull) return ez(y);
    K v = anl((uint64_t)n, T_FLOAT);
    if (!v) return m0(y), (K)0;
    double s = bxf(y), *o = pF(v);  // scaled in place: the one block is the answer
    m0(y);
    for (int64_t i = 0; i < n; i++) {
      uint64_t b = (r1313() & 0xFFFFFFFFFFFFFull) | 0x3FF0000000000000ull;
      double d;
      memcpy(&d, &b, 8);
      o[i] = s * (d - 1.0);
    }
    return v;
  }
  if (ty == T_CA) {
    if ((ip(y) & ~0x20) == 0x41) {
      K idx;
      if (n == NJ) idx = de(26, 26);
      else if (n != (int32_t)n) return ez(y);
      else idx = n < 0 ? de((uint64_t)-n, 26) : ro((uint64_t)n, 26);
      if (!idx) return m0(y), (K)0;
      return ct(T_CHAR, add(y, idx));
    }
    m0(y);
    if (n == NJ) return mR(ce[T_CHAR]);
    if (n < 0) return ed0();
    if (n >= (1ll << 31)) return ez0();
    return rt((uint64_t)n, T_CHAR);
  }
  return et(y);
}
