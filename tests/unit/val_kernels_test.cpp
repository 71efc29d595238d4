// The reduction, compress and where kernels against plain scalar references, on every tail
// length from 0 to 67 and on random data, plus the fixed edge cases.
#include <gtest/gtest.h>
#include <random>
#include <vector>
#include "runtime/k.h"
#include "arith/kern_compress.h"
#include "arith/kern_reduce.h"

// The seed is fixed, so a full run repeats exactly. The generator is shared, though: running a
// single test by itself gives it other data than it sees in a full run.
static std::mt19937_64 rng(12345);

template <class T> static std::vector<T> rnd(size_t n, int mode) {
  std::vector<T> v(n);
  for (auto& e : v) {
    uint64_t r = rng();
    if (mode == 0) e = (T)r;                      // any bits
    else if (mode == 1) e = (T)((int64_t)(r % 7) - 3);  // small
    else e = (T)(r & 1 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min());
  }
  return v;
}

template <class T> static void check_reduce(RedKernel add, RedKernel mul, RedKernel mn, RedKernel mx) {
  for (int mode = 0; mode < 3; mode++)
    for (size_t n = 0; n <= 67; n++) {
      auto v = rnd<T>(n, mode);
      uint64_t s = 0, p = 1;
      // The starting values are the results expected for no items: the largest T for the minimum,
      // the smallest T for the maximum, 0 for the sum and 1 for the product.
      int64_t lo = std::numeric_limits<T>::max(), hi = std::numeric_limits<T>::min();
      for (T e : v) {
        // Each item is sign-extended first and then treated as unsigned, so overflow wraps modulo
        // 2^64 instead of being undefined. A byte -1 is added as 2^64 - 1, which acts as -1.
        s += (uint64_t)(int64_t)e, p *= (uint64_t)(int64_t)e;
        lo = e < lo ? e : lo, hi = e > hi ? e : hi;
      }
      ASSERT_EQ(add(v.data(), (uint32_t)n), (int64_t)s) << n;
      ASSERT_EQ(mul(v.data(), (uint32_t)n), (int64_t)p) << n;
      ASSERT_EQ(mn(v.data(), (uint32_t)n), lo) << n;
      ASSERT_EQ(mx(v.data(), (uint32_t)n), hi) << n;
    }
}

TEST(ValKernels, ReduceAgainstScalar) {
  check_reduce<int8_t>(addfG, mulfG, minfG, maxfG);
  check_reduce<int16_t>(addfH, mulfH, minfH, maxfH);
  check_reduce<int32_t>(addfI, mulfI, minfI, maxfI);
  check_reduce<int64_t>(addfL, mulfL, minfL, maxfL);
  // The kernel tables are indexed by item width, from 0 for 8 bits to 3 for 64 bits.
  EXPECT_EQ(addfZ_arr[0], addfG);
  EXPECT_EQ(maxfZ_arr[3], maxfL);
}

TEST(ValKernels, ReduceEdges) {
  kinit();
  // The sum is 1040511, far beyond 16 bits. A kernel that gathers bytes in narrow lanes must widen
  // them in time, and the one item past 8192 checks a block boundary.
  std::vector<int8_t> b(8193, 127);
  EXPECT_EQ(addfG(b.data(), 8193), 8193 * 127);
  std::vector<int16_t> h(8192, 32767);
  EXPECT_EQ(addfH(h.data(), 8192), 8192ll * 32767);
  std::vector<int8_t> big(100000, -128);
  EXPECT_EQ(addfG(big.data(), 100000), -12800000);
  // Long sums wrap: WJ + 1 is NJ.
  int64_t w[2] = {WJ, 1};
  EXPECT_EQ(addfL(w, 2), NJ);
  // These kernels give the null no special meaning. NJ is just the lowest long, so it wins the
  // minimum, and NJ * 6 wraps to 0.
  int64_t nj[3] = {3, NJ, 2};
  EXPECT_EQ(mulfL(nj, 3), (int64_t)((uint64_t)NJ * 6));
  EXPECT_EQ(minfL(nj, 3), NJ);
  EXPECT_EQ(minfH(nullptr, 0), 32767);
  EXPECT_EQ(maxfL(nullptr, 0), NJ);
  EXPECT_EQ(minfG(nullptr, 0), 127);
  EXPECT_EQ(mulfI(nullptr, 0), 1);
  K v = an(2, T_BYTE);
  pB(v)[0] = 9, pB(v)[1] = 7;
  // The first argument takes part as a starting value: min(5, 9, 7) is 5, 5 + 9 + 7 is 21 and 2 *
  // 9 * 7 is 126. With an empty vector it comes back unchanged.
  EXPECT_EQ(minfZ(5, v), 5);
  EXPECT_EQ(maxfZ(5, v), 9);
  EXPECT_EQ(addfZ(5, v), 21);
  EXPECT_EQ(mulfZ(2, v), 126);
  m0(v);
  K e = an(0, T_LONG);
  EXPECT_EQ(maxfZ(5, e), 5);
  m0(e);
  K c = aCn("\xc8", 1);  // a char counts as a signed byte
  EXPECT_EQ(addfZ(0, c), -56);
  m0(c);
}

// scalar reference of the mask routines
template <class T> static uint64_t ref_compress(const T* v, const uint8_t* m, T* d, uint64_t n, int32_t* f) {
  uint64_t k = 0;
  int any = 0;
  for (uint64_t i = 0; i < n; i++) {
    if (m[i]) d[k++] = v[i];
    // The flag reports a mask byte above 1. Such a byte still keeps its item, and only once, so
    // the flag tells the caller that the input was not a pure mask.
    any |= m[i] > 1;
  }
  *f = any;
  return k;
}

template <class T, class F> static void check_compress(F kern) {
  for (int mode = 0; mode < 4; mode++)
    for (size_t n = 0; n <= 67; n++) {
      std::vector<T> v(n);
      for (auto& e : v) e = (T)rng();
      std::vector<uint8_t> m(n);
      for (size_t i = 0; i < n; i++) {
        uint64_t r = rng();
        // Four masks: random bits, all ones, runs of eight zeros and eight ones in turn, so that
        // whole words are skipped or copied, and a mix in which about one byte in five is 2.
        m[i] = mode == 0 ? r & 1 : mode == 1 ? 1 : mode == 2 ? ((i / 8) & 1) : (r % 5 == 0 ? 2 : r & 1);
      }
      // One extra item serves as a guard. A kernel may write beyond the items it keeps, but never
      // at index n.
      std::vector<T> d(n + 1, (T)0x5a), e(n + 1);
      // Both flags start at -1, so the kernel has to set its flag even when n is 0.
      int32_t f1 = -1, f2 = -1;
      uint64_t k1 = kern(v.data(), m.data(), d.data(), n, &f1);
      uint64_t k2 = ref_compress(v.data(), m.data(), e.data(), n, &f2);
      ASSERT_EQ(k1, k2) << n;
      ASSERT_EQ(f1, f2) << n;
      for (uint64_t i = 0; i < k1; i++) ASSERT_EQ(d[i], e[i]);
      ASSERT_EQ(d[n], (T)0x5a) << "wrote at index n";
    }
}

TEST(ValKernels, CompressAgainstScalar) {
  check_compress<uint8_t>(simd_compress_8);
  check_compress<uint16_t>(simd_compress_16);
  check_compress<uint32_t>(simd_compress_32);
  check_compress<uint64_t>(simd_compress_64);
}

template <class T, class F> static void check_where(F kern) {
  for (int mode = 0; mode < 4; mode++)
    for (size_t n = 0; n <= 67; n++) {
      std::vector<uint8_t> m(n);
      for (size_t i = 0; i < n; i++) {
        uint64_t r = rng();
        m[i] = mode == 0 ? r & 1 : mode == 1 ? 1 : mode == 2 ? 0 : (r % 9 == 0 ? 7 : r & 1);
      }
      std::vector<T> d(n + 1, (T)-7);
      int32_t f = -1;
      uint64_t k = kern(m.data(), d.data(), n, &f);
      uint64_t c = 0;
      int any = 0;
      for (size_t i = 0; i < n; i++) {
        // No second array is needed: the hit number c must hold exactly the current index, which
        // checks both value and order.
        if (m[i]) { ASSERT_EQ(d[c++], (T)i); }
        any |= m[i] > 1;
      }
      ASSERT_EQ(k, c);
      ASSERT_EQ(f, any);
      ASSERT_EQ(d[n], (T)-7);
    }
}

TEST(ValKernels, WhereAgainstScalar) {
  check_where<int32_t>(simd_where_i32);
  check_where<int16_t>(simd_where_i16);
}

static bool cmpref(int8_t x, int32_t s, int op) {
  // Only the low byte of s counts, read as signed. Operations 1 and 2 are greater and equal; 0 and
  // 3 both mean less.
  int8_t b = (int8_t)(uint8_t)s;
  return op == 1 ? x > b : op == 2 ? x == b : x < b;
}

TEST(ValKernels, CompareDrivenAgainstScalar) {
  for (size_t n = 0; n <= 67; n++)
    for (int op = 0; op < 4; op++) {
      std::vector<int8_t> x(n);
      for (auto& e : x) e = (int8_t)(rng() % 7 - 3);
      // Operation 3 gets s with 256 added, which leaves the low byte alone: -3 becomes 253, whose
      // byte is -3 again. A kernel that looked at the upper bits would disagree with cmpref.
      int32_t s = (int32_t)(rng() % 7) - 3 + (op == 3 ? 256 : 0);
      std::vector<int32_t> d32(n + 1, -9);
      std::vector<int16_t> d16(n + 1, -9);
      std::vector<uint64_t> v(n), c64(n + 1, 99);
      std::vector<uint16_t> v16(n), c16(n + 1, 99);
      for (size_t i = 0; i < n; i++) v[i] = rng(), v16[i] = (uint16_t)v[i];
      // The four kernels get the same keys and the same comparison, so one count c and one pass
      // over the reference can check them all.
      uint64_t k1 = simd_wherecmp_i8_32(x.data(), s, op, n, d32.data());
      uint64_t k2 = simd_wherecmp_i8_16(x.data(), s, op, n, d16.data());
      uint64_t k3 = simd_compresscmp_64(v.data(), x.data(), s, op, n, c64.data());
      uint64_t k4 = simd_compresscmp_16(v16.data(), x.data(), s, op, n, c16.data());
      uint64_t c = 0;
      for (size_t i = 0; i < n; i++)
        if (cmpref(x[i], s, op)) {
          ASSERT_EQ(d32[c], (int32_t)i);
          ASSERT_EQ(d16[c], (int16_t)i);
          ASSERT_EQ(c64[c], v[i]);
          ASSERT_EQ(c16[c], v16[i]);
          c++;
        }
      ASSERT_EQ(k1, c);
      ASSERT_EQ(k2, c);
      ASSERT_EQ(k3, c);
      ASSERT_EQ(k4, c);
      ASSERT_EQ(d32[n], -9);
      ASSERT_EQ(c64[n], 99u);
    }
}

TEST(ValKernels, FixedCases) {
  uint64_t v[3] = {10, 20, 30}, d[3];
  uint8_t m[3] = {1, 0, 1};
  int32_t f = -1;
  EXPECT_EQ(simd_compress_64(v, m, d, 3, &f), 2u);
  EXPECT_EQ(d[0], 10u);
  EXPECT_EQ(d[1], 30u);
  EXPECT_EQ(f, 0);
  // The hits are 1, 2, 4 and 8; the last lies just past the first eight mask bytes, so it comes
  // from the tail.
  uint8_t w[9] = {0, 1, 1, 0, 1, 0, 0, 0, 1};
  int32_t dw[9];
  EXPECT_EQ(simd_where_i32(w, dw, 9, &f), 4u);
  EXPECT_EQ(dw[3], 8);
  uint8_t zeros[8] = {}, d8[8] = {7, 7, 7, 7, 7, 7, 7, 7}, v8[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(simd_compress_8(v8, zeros, d8, 8, &f), 0u);
  EXPECT_EQ(d8[0], 7);  // an all-zero word writes nothing
  int8_t x[3] = {-1, 5, 3};
  int32_t o[3];
  EXPECT_EQ(simd_wherecmp_i8_32(x, 3, 0, 3, o), 1u);
  EXPECT_EQ(o[0], 0);
  EXPECT_EQ(simd_wherecmp_i8_32(x, 3, 1, 3, o), 1u);
  EXPECT_EQ(o[0], 1);
  EXPECT_EQ(simd_wherecmp_i8_32(x, 3, 2, 3, o), 1u);
  EXPECT_EQ(o[0], 2);
  // 200 as a signed byte is -56, so it must match the first item.
  int8_t y[2] = {-56, 0};
  EXPECT_EQ(simd_wherecmp_i8_32(y, 200, 2, 2, o), 1u);
  EXPECT_EQ(o[0], 0);
  uint16_t vv[3] = {100, 200, 300}, dd[3];
  int8_t keys[3] = {1, 2, 3};
  EXPECT_EQ(simd_compresscmp_16(vv, keys, 2, 1, 3, dd), 1u);
  EXPECT_EQ(dd[0], 300);
  // With n = 0 null pointers are accepted, and the result is an empty one with the flag at 0.
  EXPECT_EQ(simd_where_i16(nullptr, nullptr, 0, &f), 0u);
  EXPECT_EQ(f, 0);
}
