// arrow_test.cpp: the symbols of a long Arrow string column against interning each name on
// its own: packed and pooled names, repeats and NULs, with the per-chunk tables of distinct
// names both large enough and forced to overflow.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "interchange/arrow.h"

namespace {

struct ArrowSyms : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
  void TearDown() override { arrow_local_cap = 1 << 15; }
};

// every item's id equals the id of its text interned alone (cut at its first NUL)
void check(uint64_t L, uint32_t distinct, uint64_t at) {
  std::vector<int32_t> off;
  std::string text;
  std::vector<std::string> names;
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (uint64_t j = 0; j < L + at; j++) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    char b[32];
    int k = (int)(x % 7);
    uint32_t v = (uint32_t)(x >> 20) % distinct;
    std::string s = k == 0 ? "" : k == 1 ? "ab" : k == 2 ? std::string("abc\xc8") : k == 3 ? std::string("q\0rstu", 6)
                  : (snprintf(b, sizeof b, k == 4 ? "pooled%u" : "x%u", v), std::string(b));
    off.push_back((int32_t)text.size());
    text += s;
    names.push_back(s);
  }
  off.push_back((int32_t)text.size());
  K r = arrow_import_syms(off.data(), text.data(), at, L);
  ASSERT_NE(r, 0u);
  ASSERT_EQ(nn(r), L);
  uint64_t bad = 0;
  for (uint64_t j = 0; j < L; j++) bad += pI(r)[j] != usn(names[j + at].data(), names[j + at].size());
  EXPECT_EQ(bad, 0u);
  m0(r);
}

TEST_F(ArrowSyms, ChunkTablesAgreeWithInterningEachName) {
  check(200003, 3000, 7);
  check(1000, 300, 0);  // one chunk, on the calling thread
}

TEST_F(ArrowSyms, ChunksWithMoreDistinctNamesThanTheirTableFinishSerially) {
  arrow_local_cap = 16;
  check(200003, 3000, 3);
}

}  // namespace
