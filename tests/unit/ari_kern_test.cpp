// The raw vector kernels of arithmetic, compare counts and range probes: each against its
// scalar reference on awkward data (NaN, -0.0, infinities, 0N, every tail length), plus the
// documented edge cases.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>
#include <random>
#include <vector>
#include "arith/kern_arith.h"

// Runs the simd_ kernels and their ref_ twins on the same data and demands equal output, then pins
// edge cases with literal values. The generators fdata and jdata are seeded, so a failure repeats,
// and they mix special values into small random ones. Results that may hold NaN or a signed zero
// are compared as bytes or through B, since == treats NaN as unequal to itself and cannot see the
// sign of a zero. The kernels work on raw pointers and a length, so the tests own all buffers.
static uint64_t B(double d) { uint64_t u; memcpy(&u, &d, 8); return u; }
static const double NaN = __builtin_nan(""), Inf = __builtin_inf();

// values that stress the kernels: specials mixed into random data
static std::vector<double> fdata(size_t n, unsigned seed, bool specials) {
  std::mt19937_64 g(seed);
  std::vector<double> v(n);
  const double sp[] = {NaN, -0.0, 0.0, Inf, -Inf, 1.0, -1.0};
  // About one item in 13 is a special value; the rest are multiples of 1/8 from -125 to 125, which
  // doubles hold exactly.
  for (size_t i = 0; i < n; i++) v[i] = specials && g() % 13 == 0 ? sp[g() % 7] : (double)(int64_t)(g() % 2001) / 8 - 125;
  return v;
}
static std::vector<int64_t> jdata(size_t n, unsigned seed) {
  std::mt19937_64 g(seed);
  std::vector<int64_t> v(n);
  const int64_t sp[] = {INT64_MIN, INT64_MAX, 0, -1, 1};
  // Ordinary items stay within -20..20, so equal pairs turn up often enough to exercise the =
  // counts.
  for (size_t i = 0; i < n; i++) v[i] = g() % 11 == 0 ? sp[g() % 5] : (int64_t)(g() % 41) - 20;
  return v;
}

TEST(AriKern, ElementwiseMatchReferenceBitForBit) {
  typedef void (*FF)(const double*, const double*, double*, uint64_t);
  // The order must match the table of references below, as both are indexed by the same j.
  FF k[4] = {simd_add_f64, simd_sub_f64, simd_mul_f64, simd_div_f64};
  FF r[4] = {ref_add_f64, ref_sub_f64, ref_mul_f64, ref_div_f64};
  for (size_t n : {0, 1, 2, 3, 7, 64, 1001}) {
    auto a = fdata(n, 1, true), b = fdata(n, 2, true);
    for (int j = 0; j < 4; j++) {
      // The extra last slot holds 7.0 in both buffers, so a write beyond n shows up as a
      // difference.
      std::vector<double> d1(n + 1, 7.0), d2(n + 1, 7.0);
      k[j](a.data(), b.data(), d1.data(), n);
      r[j](a.data(), b.data(), d2.data(), n);
      EXPECT_EQ(0, memcmp(d1.data(), d2.data(), 8 * (n + 1))) << j << " n " << n;  // nothing past n
      std::vector<double> ip = a;  // in place into a
      ip.push_back(0);
      k[j](ip.data(), b.data(), ip.data(), n);
      EXPECT_EQ(0, memcmp(ip.data(), d2.data(), 8 * n));
    }
    std::vector<double> m1(n + 1), m2(n + 1);
    // The returned value tells whether a product is NaN, and must agree with the reference along
    // with the products themselves.
    EXPECT_EQ(simd_mulnan_f64(a.data(), b.data(), m1.data(), n), ref_mulnan_f64(a.data(), b.data(), m2.data(), n));
    EXPECT_EQ(0, memcmp(m1.data(), m2.data(), 8 * n));
    auto x = jdata(n, 3), y = jdata(n, 4);
    std::vector<int64_t> j1(n), j2(n);
    simd_add_i64(x.data(), y.data(), j1.data(), n);
    ref_add_i64(x.data(), y.data(), j2.data(), n);
    EXPECT_EQ(j1, j2);
    simd_mul_i64(x.data(), y.data(), j1.data(), n);
    ref_mul_i64(x.data(), y.data(), j2.data(), n);
    EXPECT_EQ(j1, j2);
    EXPECT_EQ(simd_dot_i64(x.data(), y.data(), n), ref_dot_i64(x.data(), y.data(), n));
  }
}

TEST(AriKern, ElementwiseEdges) {
  double a[1] = {1.5}, b[1] = {2.25}, d[1];
  simd_add_f64(a, b, d, 1);
  EXPECT_EQ(d[0], 3.75);
  double s[3] = {1, NaN, Inf};
  // Source and destination are all the same array; NaN - NaN and Inf - Inf must both come out as
  // NaN.
  simd_sub_f64(s, s, s, 3);
  EXPECT_EQ(s[0], 0.0);
  EXPECT_TRUE(isnan(s[1]) && isnan(s[2]));
  int64_t x[2] = {INT64_MAX, INT64_MIN}, one[2] = {1, 1}, r[2];
  simd_add_i64(x, one, r, 2);
  EXPECT_EQ(r[0], INT64_MIN);
  EXPECT_EQ(r[1], INT64_MIN + 1);
  int64_t p[2] = {1ll << 62, 1ll << 62}, t[2] = {2, 2}, f[1] = {4};
  // 2^62 * 4 = 2^64, which wraps to 0 in 64 bits.
  simd_mul_i64(p, f, r, 1);
  EXPECT_EQ(r[0], 0);
  // Both products are 2^63 and their sum is 2^64, so the dot product wraps to 0 instead of
  // saturating.
  EXPECT_EQ(simd_dot_i64(p, t, 2), 0);
  EXPECT_EQ(simd_dot_i64(p, t, 0), 0);
  double z[2] = {0.0, 2.0}, w[2] = {Inf, 3.0}, o[2];
  // 0 * Inf makes a NaN out of two operands that are not NaN, so looking at the inputs alone would
  // miss it.
  EXPECT_EQ(simd_mulnan_f64(z, w, o, 2), 1);
  EXPECT_TRUE(isnan(o[0]));
  EXPECT_EQ(o[1], 6.0);
  EXPECT_EQ(simd_mulnan_f64(w + 1, w + 1, o, 1), 0);
  double q[3] = {1.0, -1.0, 0.0}, zz[3] = {0.0, 0.0, 0.0};
  simd_div_f64(q, zz, o, 2);
  EXPECT_EQ(o[0], Inf);
  EXPECT_EQ(o[1], -Inf);
  simd_div_f64(q + 2, zz, o, 1);
  EXPECT_TRUE(isnan(o[0]));
}

TEST(AriKern, CompareMasksAndCountsMatchReference) {
  for (size_t n : {0, 1, 2, 5, 127, 128, 129, 300, 1000}) {
    // Odd lengths put specials into a, and multiples of 3 put them into b, so runs with and
    // without specials are both covered, and 129 has them in both.
    auto a = fdata(n, 5, n % 2), b = fdata(n, 6, n % 3 == 0);
    for (int op = 0; op < 3; op++) {
      std::vector<uint8_t> m1(n + 1, 9), m2(n + 1, 9);
      int32_t f1, f2;
      // The mask kernels are tried with ops 0 and 1 only; op 2, equality, is checked through the
      // counts.
      if (op < 2) {
        simd_cmps_f64(a.data(), m1.data(), n, op, &f1, 1.5);
        ref_cmps_f64(a.data(), m2.data(), n, op, &f2, 1.5);
        EXPECT_EQ(m1, m2);
        EXPECT_EQ(f1, f2);
        simd_cmpv_f64(a.data(), b.data(), m1.data(), n, op, &f1);
        ref_cmpv_f64(a.data(), b.data(), m2.data(), n, op, &f2);
        EXPECT_EQ(m1, m2);
        EXPECT_EQ(f1, f2);
      }
      EXPECT_EQ(simd_cntcmps_f64(a.data(), n, op, &f1, 0.0), ref_cntcmps_f64(a.data(), n, op, &f2, 0.0));
      EXPECT_EQ(f1, f2);
      EXPECT_EQ(simd_cntcmpv_f64(a.data(), b.data(), n, op, &f1), ref_cntcmpv_f64(a.data(), b.data(), n, op, &f2));
      EXPECT_EQ(f1, f2);
      auto x = jdata(n, 7), y = jdata(n, 8);
      // One scalar reference serves all integer widths, with the width in bits as its last
      // argument.
      EXPECT_EQ(simd_cntcmps_i64(x.data(), -1, n, op), ref_cntcmps_int(x.data(), -1, n, op, 64));
      EXPECT_EQ(simd_cntcmpv_i64(x.data(), y.data(), n, op), ref_cntcmpv_int(x.data(), y.data(), n, op, 64));
      // Narrowing keeps the low bits, so INT64_MIN turns into 0 and INT64_MAX into -1; the 64-bit
      // extremes reach only the 64-bit kernels.
      std::vector<int32_t> x4(x.begin(), x.end()), y4(y.begin(), y.end());
      std::vector<int16_t> x2(x.begin(), x.end()), y2(y.begin(), y.end());
      std::vector<int8_t> x1(x.begin(), x.end()), y1(y.begin(), y.end());
      EXPECT_EQ(simd_cntcmps_i32(x4.data(), 3, n, op), ref_cntcmps_int(x4.data(), 3, n, op, 32));
      EXPECT_EQ(simd_cntcmpv_i32(x4.data(), y4.data(), n, op), ref_cntcmpv_int(x4.data(), y4.data(), n, op, 32));
      EXPECT_EQ(simd_cntcmps_i16(x2.data(), -3, n, op), ref_cntcmps_int(x2.data(), -3, n, op, 16));
      EXPECT_EQ(simd_cntcmpv_i16(x2.data(), y2.data(), n, op), ref_cntcmpv_int(x2.data(), y2.data(), n, op, 16));
      EXPECT_EQ(simd_cntcmps_i8(x1.data(), 0, n, op), ref_cntcmps_int(x1.data(), 0, n, op, 8));
      EXPECT_EQ(simd_cntcmpv_i8(x1.data(), y1.data(), n, op), ref_cntcmpv_int(x1.data(), y1.data(), n, op, 8));
    }
  }
}

TEST(AriKern, CompareEdges) {
  int32_t f;
  double v[3] = {1.0, 2.0, 3.0};
  for (int op = 0; op < 3; op++) {
    // Against 2.0, exactly one of 1, 2, 3 is below, one above and one equal, so the count is 1 for
    // all three ops.
    EXPECT_EQ(simd_cntcmps_f64(v, 3, op, &f, 2.0), 1u);
    EXPECT_EQ(f, 0);
  }
  double w[2] = {NaN, 1.0};
  // The count follows IEEE, where NaN does not equal NaN, and the flag reports that a NaN was met,
  // so a caller wanting another rule knows to look again.
  EXPECT_EQ(simd_cntcmps_f64(w, 2, 2, &f, NaN), 0u);
  EXPECT_EQ(f, 1);
  // With no items at all, the flag still comes up for the scalar, here a negative zero.
  simd_cntcmps_f64(w, 0, 0, &f, -0.0);
  EXPECT_EQ(f, 1);
  double z[2] = {-0.0, 1.0};
  uint8_t m[2];
  // A negative zero in the data raises the flag too, though the mask is all 0; with +0.0 in its
  // place the flag stays 0.
  simd_cmps_f64(z, m, 2, 0, &f, 0.0);
  EXPECT_EQ(m[0] | m[1], 0);
  EXPECT_EQ(f, 1);
  z[0] = 0.0;
  simd_cmps_f64(z, m, 2, 0, &f, 0.0);
  EXPECT_EQ(f, 0);
  double i2[2] = {Inf, -Inf};
  // Infinities are ordinary values here and do not raise the flag.
  simd_cmpv_f64(i2, z, m, 2, 1, &f);
  EXPECT_EQ(f, 0);
  int64_t j[3] = {INT64_MIN, -1, 5};
  EXPECT_EQ(simd_cntcmps_i64(j, 0, 3, 0), 2u);
  // 300 matches are more than an 8-bit counter can hold, so counts gathered in byte lanes must be
  // moved to wider ones in time.
  std::vector<int8_t> ones(300, -1);
  EXPECT_EQ(simd_cntcmps_i8(ones.data(), -1, 300, 2), 300u);
  EXPECT_EQ(simd_cntcmps_i8(ones.data(), -1, 300, 0), 0u);
  int8_t a1 = -1, b1 = 1;
  // Items compare as signed: read as unsigned, -1 would be 255 and not below 1.
  EXPECT_EQ(simd_cntcmpv_i8(&a1, &b1, 1, 0), 1u);
  EXPECT_EQ(simd_cntcmpv_i8(&a1, &b1, 1, 7), 0u);  // any other op is =
}

TEST(AriKern, RangeProbe) {
  // asc is 1 when no item is below the one before it; in flags, 1 stands for a NaN seen and 2 for
  // a negative zero.
  struct C { std::vector<double> x; double mn, mx; int asc, flags; };
  C cs[] = {{{3.0}, 3, 3, 1, 0}, {{1, 2, 2, 5}, 1, 5, 1, 0}, {{2, 1}, 1, 2, 0, 0},
            {{1, NaN, 0.5}, 0.5, 1, 1, 1}, {{0.0, -0.0}, 0, 0, 1, 2},
            {{5, 4, 3, 2, 1, 0, -1, 7, 8}, -1, 8, 0, 0}, {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 1, 10, 1, 0}};
  // In the case 1, NaN, 0.5 the minimum and maximum skip the NaN, and asc stays 1 because
  // comparisons with NaN are false, so a caller must read flags before relying on asc.
  for (auto& c : cs) {
    double mn, mx;
    int32_t asc, fl;
    simd_frange0_f64(c.x.data(), c.x.size(), &mn, &mx, &asc, &fl);
    EXPECT_EQ(mn, c.mn);
    EXPECT_EQ(mx, c.mx);
    EXPECT_EQ(asc, c.asc);
    EXPECT_EQ(fl, c.flags);
  }
  double nan1[1] = {NaN}, mn, mx;
  int32_t asc, fl;
  simd_frange0_f64(nan1, 1, &mn, &mx, &asc, &fl);
  EXPECT_TRUE(isnan(mn) && isnan(mx));
  EXPECT_EQ(asc, 1);
  EXPECT_EQ(fl, 1);
  for (size_t n : {1, 2, 3, 4, 5, 8, 9, 100, 101}) {
    auto x = fdata(n, 9, n > 50);
    double a, b, c, d;
    int32_t e, f, g, h;
    simd_frange0_f64(x.data(), n, &a, &b, &e, &f);
    ref_frange0_f64(x.data(), n, &c, &d, &g, &h);
    // Shifting left by one drops the sign bit, so 0.0 and -0.0 count as equal while the remaining
    // bits must match.
    EXPECT_EQ(B(a) << 1, B(c) << 1);  // which zero is reported is free
    EXPECT_EQ(B(b) << 1, B(d) << 1);
    EXPECT_EQ(e, g);
    EXPECT_EQ(f, h);
  }
}

TEST(AriKern, MaskedSums) {
  int32_t f;
  double x[3] = {1, 2, 3}, y[3] = {10, 10, 10};
  uint8_t m[3] = {1, 0, 1};
  EXPECT_EQ(masktree(x, nullptr, m, 3, &f, 0), 4.0);
  EXPECT_EQ(f, 0);
  // With a second array and a factor, the selected items 1 and 3 contribute 1 + 0.5 * 10 = 6 and 3
  // + 0.5 * 10 = 8.
  EXPECT_EQ(masktree(x, y, m, 3, &f, 0.5), 14.0);
  uint8_t z[3] = {0, 0, 0}, two[3] = {0, 2, 0};
  // Selecting nothing must give +0.0, which the bit pattern confirms.
  EXPECT_EQ(B(masktree(x, nullptr, z, 3, &f, 0)), 0u);
  // The low bit of a mask byte selects: 2 has it clear, so nothing is added, but a byte other than
  // 0 or 1 raises the flag.
  EXPECT_EQ(masktree(x, nullptr, two, 3, &f, 0), 0.0);
  EXPECT_EQ(f, 1);
  EXPECT_EQ(masktree(x, nullptr, m, 0, &f, 0), 0.0);
  // nine selected items: the fixed tree of eight lanes, then the last
  double e[9] = {1e16, 1, -1e16, 1, 3, 5, 7, 11, 13};
  uint8_t all[9] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  // The order of additions is fixed because rounding depends on it: 1e16 + 1 rounds back to 1e16,
  // so adding left to right gives 40, while here 1e16 and -1e16 cancel first and the total with
  // the last item is 41.
  double want = ((e[0] + e[2]) + (e[4] + e[6])) + ((e[1] + e[3]) + (e[5] + e[7]));
  EXPECT_EQ(masktree(e, nullptr, all, 9, &f, 0), want + e[8]);
  // block boundaries do not restart the lanes
  std::vector<double> big(3000, 0.0);
  std::vector<uint8_t> bm(3000, 0);
  double ev[10] = {1e17, 3, 5, 7, 11, 13, 17, 19, -1e17, 23};
  // The positions fall on both sides of 2048, so selected items have to carry on filling the lanes
  // where the earlier ones stopped.
  size_t pos[10] = {0, 100, 200, 300, 2000, 2048, 2100, 2200, 2500, 2999};
  for (int i = 0; i < 10; i++) big[pos[i]] = ev[i], bm[pos[i]] = 1;
  // The ninth and tenth selected items go into lanes 0 and 1 before the lanes are combined, unlike
  // the single leftover above, which is added after them.
  double w2 = (((ev[0] + ev[8]) + ev[2]) + (ev[4] + ev[6])) + (((ev[1] + ev[9]) + ev[3]) + (ev[5] + ev[7]));
  EXPECT_EQ(masktree(big.data(), nullptr, bm.data(), 3000, &f, 0), w2);
  for (size_t n : {1, 7, 8, 9, 2047, 2048, 2049, 5000}) {
    auto a = fdata(n, 11, false), b = fdata(n, 12, false);
    std::vector<uint8_t> mk(n);
    for (size_t i = 0; i < n; i++) mk[i] = (i * 7) % 3 == 0;
    int32_t f2;
    // Equal bits are required, not closeness, so a kernel that sums in another order fails here.
    EXPECT_EQ(B(masktree(a.data(), b.data(), mk.data(), n, &f, -0.75)), B(ref_masktree(a.data(), b.data(), mk.data(), n, &f2, -0.75)));
    auto j = jdata(n, 13);
    EXPECT_EQ(simd_masksum_i64(j.data(), mk.data(), n, &f), ref_masksum_i64(j.data(), mk.data(), n, &f2));
    EXPECT_EQ(f, f2);
  }
  int64_t v[2] = {INT64_MAX, 1};
  uint8_t m11[2] = {1, 1}, m10[2] = {1, 0}, m3[2] = {3, 1};
  EXPECT_EQ(simd_masksum_i64(v, m11, 2, &f), INT64_MIN);
  EXPECT_EQ(simd_masksum_i64(v, m10, 2, &f), INT64_MAX);
  // Mask byte 3 has its low bit set, so the item counts and the sum wraps as before, with the flag
  // raised.
  EXPECT_EQ(simd_masksum_i64(v, m3, 2, &f), INT64_MIN);
  EXPECT_EQ(f, 1);
  EXPECT_EQ(simd_masksum_i64(v, m3, 0, &f), 0);
  EXPECT_EQ(f, 0);
}
