// que.cpp: dyadic ? (v2 slot 17). A symbol on the left names a text reader (j JSON, k source
// text, hex bytes); any other non-numeric left argument finds y in x, a miss answering with
// the count of x. Random picks (an int or long on the left) come with the random generator.
#include "language/apply.h"
#include "lists/find.h"
#include "lists/lists.h"
#include "arith/cast.h"
#include "runtime/text.h"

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

// rolls, deals and random floats and letters belong to the random generator
__attribute__((weak)) K queRand(K x, K y) { return en(y); }
