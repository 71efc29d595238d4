// compress.cpp: the items of x where the byte mask y is non-zero (x@&y without the index
// vector): typed vectors go through the compress kernel of their item width, counts and
// longer masks through where and indexing.
#include "lists/grade.h"
#include "lists/lists.h"
#include "language/apply.h"
#include "arith/kern_compress.h"

static bool cmpr_fast(int t) { return (t >= T_BYTE && t <= T_SYM) || (t >= T_DATE && t <= T_TSPAN); }

K cmprC(K x, K y) {
  int tx = tp(x);
  if (!isimm(x) && cmpr_fast(tx) && !isimm(y) && tp(y) == T_BYTE && nn(y) >= 1 && nn(y) <= nn(x)) {
    uint64_t n = nn(y), k = 0;
    K r = anl(n, tx);
    if (!r) return m0(y), (K)0;
    int32_t flag = 0;
    const uint8_t* m = pG(y);
    switch (Tw[tx]) {
      case 3: k = simd_compress_8(pG(x), m, pG(r), n, &flag); break;
      case 4: k = simd_compress_16((const uint16_t*)pG(x), m, (uint16_t*)pG(r), n, &flag); break;
      case 5: k = simd_compress_32((const uint32_t*)pG(x), m, (uint32_t*)pG(r), n, &flag); break;
      default: k = simd_compress_64((const uint64_t*)pG(x), m, (uint64_t*)pG(r), n, &flag); break;
    }
    if (!flag) {
      m0(y);
      HD(r)->n = (uint32_t)k;
      return r;
    }
    m0(r);
  }
  K w = whr(y);
  return w ? _1(x, w) : 0;
}
