// take_test.cpp: drop shortening a value held once in place, ranges staying lazy under drop,
// the direct cut declining on bad indices without touching its operand, and reshape by
// (n; 0N) giving n rows whose lengths differ by at most one for many counts.
#include <gtest/gtest.h>
#include "runtime/k.h"
#include "lists/lists.h"
#include "lists/take.h"

namespace {

struct Take : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
};

static K longs(uint32_t n) {
  K x = an(n, T_LONG);
  for (uint32_t i = 0; i < n; i++) pJ(x)[i] = i;
  return x;
}

TEST_F(Take, DropFromTheEndOfAValueHeldOnceIsInPlace) {
  K x = longs(5);
  K r = drp(-2, x);
  EXPECT_EQ(r, x);
  EXPECT_EQ(nn(r), 3u);
  m0(r);
  K y = longs(5);
  mR(y);
  K s = drp(-2, y);  // shared: a copy, the original keeps its items
  EXPECT_NE(s, y);
  EXPECT_EQ(nn(s), 3u);
  EXPECT_EQ(nn(y), 5u);
  m0(s), m0(y);
  K l = an(3, T_LIST);  // a general list releases the dropped items
  pK(l)[0] = longs(2), pK(l)[1] = longs(3), pK(l)[2] = longs(4);
  K d = pK(l)[2];
  mR(d);
  K lr = drp(-1, l);
  EXPECT_EQ(nn(lr), 2u);
  EXPECT_EQ(rcnt(d), 1u);
  m0(lr), m0(d);
}

TEST_F(Take, RangesStayLazy) {
  struct Case { int64_t n; int64_t a, e; };
  for (Case c : {Case{3, 3, 10}, Case{-3, 0, 7}, Case{NJ, 0, 0}, Case{20, 0, 0}, Case{-20, 0, 0}}) {
    K r = drp(c.n, aE(0, 10));
    if (c.a == c.e) {
      EXPECT_EQ(nn(r), 0u) << c.n;
    } else {
      ASSERT_EQ(tp(r), T_RANGE) << c.n;
      EXPECT_EQ(pJ(r)[0], c.a);
      EXPECT_EQ(pJ(r)[1], c.e);
    }
    m0(r);
  }
}

TEST_F(Take, DirectCutDeclinesWithoutReleasing) {
  K y = aCz("abcd");
  for (auto idx : {std::vector<int64_t>{2, 1}, {0, 5}, {-1, 2}}) {
    K x = an((uint32_t)idx.size(), T_LONG);
    for (size_t i = 0; i < idx.size(); i++) pJ(x)[i] = idx[i];
    EXPECT_EQ(cutC(x, y), 0u);
    EXPECT_EQ(rcnt(y), 1u);
    m0(x);
  }
  K x = an(2, T_LONG);
  pJ(x)[0] = 0, pJ(x)[1] = 2;
  K r = cutC(x, y);
  ASSERT_EQ(tp(r), T_LIST);
  ASSERT_EQ(nn(r), 2u);
  EXPECT_EQ(memcmp(pC(pK(r)[1]), "cd", 2), 0);
  m0(r), m0(x);
}

TEST_F(Take, ReshapeIntoNRowsEvenly) {
  for (uint32_t c : {0u, 1u, 7u, 10u, 64u, 1001u}) {
    for (int64_t n : {1, 2, 3, 7, 16, 2000}) {
      K d = an(2, T_LONG);
      pJ(d)[0] = n, pJ(d)[1] = NJ;
      K r = rsh(d, longs(c));
      ASSERT_TRUE(r);
      ASSERT_EQ(nn(r), (uint32_t)n);
      int64_t next = 0;
      for (int64_t i = 0; i < n; i++) {
        K row = pK(r)[i];
        uint64_t len = nn(row);
        EXPECT_EQ(len, (uint64_t)((c * (i + 1)) / n - (c * i) / n)) << c << " " << n << " " << i;
        if (len) { EXPECT_EQ(pJ(row)[0], next); }
        next += (int64_t)len;
      }
      EXPECT_EQ(next, (int64_t)c);
      m0(r), m0(d);
    }
  }
}

}  // namespace
