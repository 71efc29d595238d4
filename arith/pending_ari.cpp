// pending_ari.cpp: stand-ins for services the arithmetic calls whose owners have not landed
// yet; the real definitions override these weak ones.
#include <string.h>
#include "runtime/k.h"
#include "lists/lists.h"

// float order keys, in place when unshared
__attribute__((weak)) K of1(K x) {
  if (tp(x) == T_FA) { K r = aj(fkey(bxf(x))); m0(x); return r; }
  if (!(x = mut(x))) return 0;
  uint64_t n = nn(x);
  for (uint64_t i = 0; i < n; i++) { double d = pF(x)[i]; pJ(x)[i] = fkey(d); }
  HD(x)->type = T_LONG;
  return x;
}
__attribute__((weak)) K of0(K x) {
  int t = tp(x);
  if (t == T_IA) return af(fkey_inv(ip(x)));
  if (t == T_JA) { K r = af(fkey_inv(bxj(x))); m0(x); return r; }
  if (!(x = mut(x))) return 0;
  uint64_t n = nn(x);
  for (uint64_t i = 0; i < n; i++) { int64_t k = pJ(x)[i]; pF(x)[i] = fkey_inv(k); }
  HD(x)->type = T_FLOAT;
  return x;
}
// symbols by their text; anything else unordered
__attribute__((weak)) int qA(K x, K y) {
  if (tp(x) == T_SA && tp(y) == T_SA) return strcmp(su(ip(x)), su(ip(y)));
  return 0;
}
__attribute__((weak)) uint64_t _N64(K x) {
  int t = tp(x);
  if (t == T_RANGE) return (uint64_t)(pJ(x)[1] - pJ(x)[0]);
  if (t == T_TABLE) return _N64(pK(pK(x)[1])[0]);
  if (t == T_DICT) return _N64(pK(x)[1]);
  if (t < 18) return nn(x);
  return 1;
}
__attribute__((weak)) K qser(K x, int32_t type) { return en0(); }
__attribute__((weak)) K qdes(K x) { return en(x); }
__attribute__((weak)) K qreplay(K x) { return en(x); }
