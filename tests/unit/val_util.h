// val_util.h: small constructors and checks shared by the value-helper tests.
#pragma once
#include <gtest/gtest.h>
#include <initializer_list>
#include <string>
#include "runtime/k.h"
#include "arith/cast.h"
#include "lists/lists.h"

// Starts the runtime once per test suite, before the helpers below allocate anything. The vector
// builders get storage from an and write the items straight into it, while the checks at the end
// read values back and, in same, also release them.
struct ValTest : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
};

// T must have the item width of type t, since items are stored through a cast pointer with no
// check.
template <class T> static K vecT(int t, std::initializer_list<T> v) {
  K x = an((uint32_t)v.size(), t);
  uint32_t i = 0;
  for (T e : v) ((T*)pG(x))[i++] = e;
  return x;
}
static inline K vG(std::initializer_list<int8_t> v) { return vecT<int8_t>(T_BYTE, v); }
static inline K vH(std::initializer_list<int16_t> v) { return vecT<int16_t>(T_SHORT, v); }
static inline K vI(std::initializer_list<int32_t> v) { return vecT<int32_t>(T_INT, v); }
static inline K vJ(std::initializer_list<int64_t> v) { return vecT<int64_t>(T_LONG, v); }
static inline K vF(std::initializer_list<double> v) { return vecT<double>(T_FLOAT, v); }
static inline K vB(std::initializer_list<int> bits) {
  K x = an((uint32_t)bits.size(), T_BOOL);
  // The loop only sets bits, so the bytes must start at zero; ten items need (10 + 7) / 8 = 2
  // bytes, and item 9 becomes mask 2 in byte 1.
  memset(pG(x), 0, (bits.size() + 7) / 8);
  uint32_t i = 0;
  for (int b : bits) { if (b) pG(x)[i >> 3] |= (uint8_t)(1 << (i & 7)); i++; }
  return x;
}
static inline K vC(const char* s) { return aCz(s); }
static inline K vS(std::initializer_list<const char*> v) {
  K x = an((uint32_t)v.size(), T_SYM);
  uint32_t i = 0;
  for (auto s : v) pI(x)[i++] = us(s);
  return x;
}
static inline K sy(const char* s) { return asym(us(s)); }
// general list of the given words (references move in)
static inline K lst(std::initializer_list<K> v) {
  // The empty list comes from aA0, which supplies the prototype that an empty general list
  // carries.
  if (!v.size()) return aA0(0);
  K x = an((uint32_t)v.size(), T_LIST);
  uint32_t i = 0;
  for (K e : v) pK(x)[i++] = e;
  return x;
}
static inline K dct(K k, K v) { return mkDict(k, v); }
static inline K tbl(K names, K cols) { return aM(names, cols); }

// the current error name, e.g. "type"
static inline std::string errname() {
  K e = err_name();
  // The bytes are copied out before m0 gives up the reference to e.
  std::string s(pC(e), nn(e));
  m0(e);
  return s;
}
// value equality by deep match; consumes both
static inline bool same(K a, K b) {
  // mtc_ ignores integer width, so the type test is what tells bytes 1 2 3 from longs 1 2 3. A
  // null on either side gives false, and the other side is still released.
  bool r = a && b && mtc_(a, b) && tp(a) == tp(b);
  if (a) m0(a);
  if (b) m0(b);
  return r;
}
static inline int64_t jat(K x, uint64_t i) {  // item i of an integer vector at any width
  switch (tp(x)) {
    case T_BYTE: return pB(x)[i];
    case T_SHORT: return pH(x)[i];
    case T_INT: return pI(x)[i];
    default: return pJ(x)[i];
  }
}
