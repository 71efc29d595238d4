// fast_common.h: small helpers shared by the over, scan and each-prior fast paths.
#pragma once
#include "runtime/k.h"

// integer value of a seed atom: an immediate's payload sign-extended, a boxed atom's item
static inline int64_t seedj(K s) { return isimm(s) ? (int64_t)ip(s) : bxj(s); }
// float value of a seed atom (a long 0N becomes NaN)
static inline double seedf(K s) {
  int t = tp(s);
  if (t == T_FA) return bxf(s);
  if (t == T_JA) { int64_t v = bxj(s); return v == NJ ? nanf64() : (double)v; }
  return (double)ip(s);
}
static inline bool is_int_atom(K s) { int t = tp(s); return t == T_IA || t == T_JA; }
// read item i of an integer-family vector (bytes and chars signed) as 64 bits
static inline int64_t itemj(K v, uint64_t i) {
  switch (Tw[tp(v)]) {
    case 3: return pB(v)[i];
    case 4: return pH(v)[i];
    case 5: return pI(v)[i];
    default: return pJ(v)[i];
  }
}
static inline int64_t addw(int64_t a, int64_t b) { return (int64_t)((uint64_t)a + (uint64_t)b); }
static inline int64_t mulw(int64_t a, int64_t b) { return (int64_t)((uint64_t)a * (uint64_t)b); }

// a kernel run again on a converted copy m of its vector (0 when the conversion failed)
static inline K redo(K (*kern)(K, K, K), K verb, K s, K m) {
  if (!m) { if (s) m0(s); return 0; }
  K r = kern(verb, s, m);
  m0(m);
  return r;
}
