// arrow_test.cpp: the parallel kernels of the Arrow export and import against plain loops at
// sizes around their chunk boundaries, and the symbols of a long string column against
// interning each name on its own (packed and pooled names, repeats and NULs, with the
// per-chunk tables of distinct names both large enough and forced to overflow).
#include <gtest/gtest.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "interchange/arrow.h"
#include "interchange/arrow_par.h"

namespace {

struct ArrowKernels : ::testing::Test {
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

TEST_F(ArrowKernels, ChunkTablesAgreeWithInterningEachName) {
  check(200003, 3000, 7);
  check(1000, 300, 0);  // one chunk, on the calling thread
}

TEST_F(ArrowKernels, ChunksWithMoreDistinctNamesThanTheirTableFinishSerially) {
  arrow_local_cap = 16;
  sym_batch_off = 1;  // the per-chunk tables serve many long names too when batches are off
  check(200003, 3000, 3);
  sym_batch_off = 0;
}

// many long names are one batch: the ids of interning them one by one in item order (relative
// to the pool before the import), and the same as the per-chunk tables give
TEST_F(ArrowKernels, ManyLongNamesKeepTheOrderOfInterningOneByOne) {
  us("pool_made_before_the_imports");
  std::vector<int64_t> want;
  const char* pre[] = {"u0_", "b0_", "o0_"};
  for (int k = 0; k < 3; k++) {
    std::vector<int32_t> off;
    std::string text;
    std::vector<std::string> names;
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (uint64_t j = 0; j < 100003; j++) {
      x ^= x << 13, x ^= x >> 7, x ^= x << 17;
      std::string s = x % 5 == 0 ? "abc" : x % 5 == 1 ? std::string(pre[k]) + std::string("nn\0ul", 5) : std::string(pre[k]) + "id" + std::to_string(x % 40000);
      off.push_back((int32_t)text.size());
      text += s;
      names.push_back(s.substr(0, strlen(s.c_str())));
    }
    off.push_back((int32_t)text.size());
    uint64_t start;
    sym_stats(0, 0, &start);
    std::vector<int64_t> rel;
    if (k == 0) {  // one by one
      for (auto& s : names) {
        int32_t id = us(s.c_str());
        rel.push_back(id < 0 && (uint64_t)-(int64_t)id >= start ? -(int64_t)id - (int64_t)start : id);
      }
      want = rel;
      continue;
    }
    sym_batch_off = k == 2;
    K r = arrow_import_syms(off.data(), text.data(), 0, names.size());
    ASSERT_NE(r, 0u);
    for (uint64_t j = 0; j < names.size(); j++) {
      int32_t id = pI(r)[j];
      ASSERT_STREQ(su(id), names[j].c_str()) << k << " " << j;
      rel.push_back(id < 0 && (uint64_t)-(int64_t)id >= start ? -(int64_t)id - (int64_t)start : id);
    }
    EXPECT_EQ(rel, want) << pre[k];
    m0(r);
  }
  sym_batch_off = 0;
}

TEST_F(ArrowKernels, KernelsAgreeWithPlainLoops) {
  // sizes below, at and past the point where the pool takes over, none a whole number of lines
  for (uint64_t n : {0ull, 1ull, 1000ull, 32767ull, 32768ull, 96000ull * 32 + 5, 3000017ull}) {
    std::vector<uint8_t> from(n + 8), to(n + 8, 0xEE);
    for (uint64_t j = 0; j < n; j++) from[j] = (uint8_t)(j * 7 + (j >> 9));
    arrow_copy(to.data(), from.data(), n);
    EXPECT_EQ(memcmp(to.data(), from.data(), n), 0) << n;
    EXPECT_EQ(to[n], 0xEE) << n;  // nothing past the end
  }
  for (uint64_t n : {1ull, 9ull, 32769ull, 100003ull}) {
    std::vector<int64_t> p(n);
    uint64_t nul = 0;
    for (uint64_t j = 0; j < n; j++) {
      p[j] = (j % 13 == 5 || j == n - 1) ? NJ : (int64_t)j - 7;
      nul += p[j] == NJ;
    }
    std::vector<uint8_t> v((n + 7) / 8, 0xAA);
    EXPECT_EQ(arrow_validity(v.data(), p.data(), n), nul) << n;
    uint64_t bad = 0;
    for (uint64_t j = 0; j < n; j++) bad += arrow_bit(v.data(), j) != (p[j] != NJ);
    EXPECT_EQ(bad, 0u) << n;
    EXPECT_EQ(arrow_zero_bits(v.data(), 0, n), nul) << n;
    uint64_t z = 0;  // from an odd bit on
    for (uint64_t j = 3; j < n; j++) z += !arrow_bit(v.data(), j);
    if (n > 3) { EXPECT_EQ(arrow_zero_bits(v.data(), 3, n - 3), z) << n; }
  }
}

}  // namespace
