// ari_util.h: value builders and readers shared by the arithmetic tests.
#pragma once
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <initializer_list>
#include <string>
#include <vector>
#include "arith/arith.h"
#include "arith/cast.h"
#include "runtime/k.h"

// a vector of type t from 64-bit values (stored truncated to the width)
static inline K vec(int t, std::initializer_list<int64_t> v) {
  K x = an((uint32_t)v.size(), t);
  uint64_t i = 0;
  for (int64_t e : v) {
    // Tw gives the log2 of the item width in bits, so 3, 4 and 5 select 1, 2 and 4 byte stores and
    // any other value stores 8 bytes. With a width of 3, an item of 300 is kept as 44 (300 - 256).
    switch (Tw[t]) {
      case 3: pB(x)[i] = (int8_t)e; break;
      case 4: pH(x)[i] = (int16_t)e; break;
      case 5: pI(x)[i] = (int32_t)e; break;
      default: pJ(x)[i] = e;
    }
    i++;
  }
  return x;
}
// Takes no type argument: the result is a T_FLOAT vector holding the doubles unconverted, to be
// read back with fitems.
static inline K fvec(std::initializer_list<double> v) {
  K x = an((uint32_t)v.size(), T_FLOAT);
  uint64_t i = 0;
  for (double e : v) pF(x)[i++] = e;
  return x;
}
static inline K cvec(const char* s) { return aCz(s); }
// items of an integer-family or temporal vector as 64-bit values
static inline std::vector<int64_t> items(K x) {
  int t = tp(x);
  uint64_t n = nn(x);
  std::vector<int64_t> r(n);
  switch (Tw[t]) {
    case 3:
      // Chars share the 1 byte width but are read through pG, not through the pB that vec stores
      // signed bytes with, so the type has to be tested inside this case.
      if (t == T_CHAR) for (uint64_t i = 0; i < n; i++) r[i] = pG(x)[i];
      else for (uint64_t i = 0; i < n; i++) r[i] = pB(x)[i];
      break;
    case 4: for (uint64_t i = 0; i < n; i++) r[i] = pH(x)[i]; break;
    case 5: for (uint64_t i = 0; i < n; i++) r[i] = pI(x)[i]; break;
    // Reads 8 bytes per item without looking at the type, so a float vector belongs in fitems
    // instead.
    default: for (uint64_t i = 0; i < n; i++) r[i] = pJ(x)[i];
  }
  return r;
}
// Assumes x is a float vector and doesn't check. Like items, it copies the values out and leaves x
// for the caller to release.
static inline std::vector<double> fitems(K x) {
  std::vector<double> r(nn(x));
  for (uint64_t i = 0; i < nn(x); i++) r[i] = pF(x)[i];
  return r;
}
// An immediate atom has its value in the K itself, widened here from ip; other atoms are read
// through bxj. Both give an int64_t, so EXPECT_ATOM needs one comparison for either form.
static inline int64_t aval(K x) { return isimm(x) ? (int64_t)ip(x) : bxj(x); }
static inline std::string errname() {
  const char* p = err_ptr();
  size_t n = err_len();
  std::string s(p, n);
  // Keeps only the first line of the error text: "type\nmore" gives "type", and text without a
  // newline is returned whole.
  size_t e = s.find('\n');
  return e == std::string::npos ? s : s.substr(0, e);
}
typedef K (*Verb)(K, K);
// Suites built on this fixture run kinit once before their first test, not before each test.
struct AriEnv : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
};
// checks r is a vector of type t with items v, then releases it
#define EXPECT_VEC(r, t, ...)                                                   \
  do {                                                                          \
    K r_ = (r);                                                                 \
    ASSERT_NE(r_, 0u) << errname();                                             \
    EXPECT_EQ(tp(r_), (t));                                                     \
    EXPECT_EQ(items(r_), (std::vector<int64_t>{__VA_ARGS__}));                  \
    m0(r_);                                                                     \
  } while (0)
// checks r is an atom of type t with value v
#define EXPECT_ATOM(r, t, v)                                                    \
  do {                                                                          \
    K r_ = (r);                                                                 \
    ASSERT_NE(r_, 0u) << errname();                                             \
    EXPECT_EQ(tp(r_), (t));                                                     \
    EXPECT_EQ(aval(r_), (int64_t)(v));                                          \
    m0(r_);                                                                     \
  } while (0)
// Checks that r failed with the given error. An unexpected result is released, and the name is
// compared before err_clear, which keeps this error from reaching later checks. Both checks are
// EXPECT, so the clearing runs even when they fail.
#define EXPECT_ERR(r, name)                                                     \
  do {                                                                          \
    K r_ = (r);                                                                 \
    EXPECT_EQ(r_, 0u);                                                          \
    if (r_) m0(r_);                                                             \
    EXPECT_EQ(errname(), name);                                                 \
    err_clear();                                                                \
  } while (0)
