// reduce_par_test.cpp: the integer over reductions and the float minimum and maximum on all
// cores give the serial kernels' results to the bit, at every thread count, on data with 0N,
// wrap-around, zeros of both signs and NaN, at every storage width.
#include <gtest/gtest.h>
#include <math.h>
#include <random>
#include <string>
#include "arith/kern_reduce.h"
#include "runtime/k.h"
#include "runtime/par.h"

namespace {
struct ReducePar : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
  void TearDown() override { unsetenv("KORVI_THREADS"); }
};
const char* kThreads[] = {"1", "2", "3", "64"};

template <class T> K fill(int t, uint32_t n, std::mt19937_64& g, bool nulls) {
  K x = an(n, t);
  T* p = (T*)pG(x);
  for (uint32_t i = 0; i < n; i++) p[i] = (T)g();
  if (nulls)
    for (uint32_t i = 0; i < n; i += 997) p[i] = (T)NJ;
  p[n / 2] = std::numeric_limits<T>::max();  // sums wrap
  p[n / 3] = std::numeric_limits<T>::min();
  return x;
}

TEST_F(ReducePar, IntegerReductionsEqualTheSerialKernels) {
  std::mt19937_64 g(3);
  const uint32_t n = (1u << 20) + 12345;
  for (int t : {T_BYTE, T_SHORT, T_INT, T_LONG}) {
    K x = t == T_BYTE ? fill<int8_t>(t, n, g, false) : t == T_SHORT ? fill<int16_t>(t, n, g, false)
          : t == T_INT ? fill<int32_t>(t, n, g, false) : fill<int64_t>(t, n, g, true);
    int s = Tw[t] - 3;
    int64_t add = addfZ_arr[s](pG(x), n), mul = mulfZ_arr[s](pG(x), n);
    int64_t mn = minfZ_arr[s](pG(x), n), mx = maxfZ_arr[s](pG(x), n);
    int64_t addn = addfLn(pG(x), n), muln = mulfLn(pG(x), n);
    for (const char* th : kThreads) {
      setenv("KORVI_THREADS", th, 1);
      EXPECT_EQ(addfZ(0, x), add) << t << " " << th;
      EXPECT_EQ(mulfZ(1, x), mul) << t << " " << th;
      EXPECT_EQ(minfZ(INT64_MAX, x), mn) << t << " " << th;
      EXPECT_EQ(maxfZ(INT64_MIN, x), mx) << t << " " << th;
      if (t == T_LONG) {
        EXPECT_EQ(addfZn(0, x), addn) << th;
        EXPECT_EQ(mulfZn(1, x), muln) << th;
      }
    }
    m0(x);
  }
}

TEST_F(ReducePar, NullSkippingKernelsAgainstAPlainLoop) {
  std::mt19937_64 g(9);
  for (uint32_t n : {0u, 1u, 3u, 1000u}) {
    std::vector<int64_t> v(n);
    uint64_t s = 0, p = 1;
    for (auto& e : v) {
      e = g() % 5 == 0 ? NJ : (int64_t)g();
      s += e == NJ ? 0 : (uint64_t)e;
      p *= e == NJ ? 1 : (uint64_t)e;
    }
    EXPECT_EQ(addfLn(v.data(), n), (int64_t)s);
    EXPECT_EQ(mulfLn(v.data(), n), (int64_t)p);
  }
}

TEST_F(ReducePar, FloatMinMaxKeepTheSerialZeroAndNaN) {
  std::mt19937_64 g(5);
  const uint64_t n = (1u << 21) + 7;
  std::vector<double> x(n);
  for (int round = 0; round < 4; round++) {
    for (auto& e : x) e = (double)(int64_t)(g() % 2000) - 1000.0;
    // zeros of both signs at the extremes, scattered so that lanes and chunks differ
    for (uint64_t i = 0; i < n; i += 4099) x[i] = (g() & 1) ? 0.0 : -0.0;
    if (round >= 1) for (auto& e : x) e = e < 0 ? fabs(e) : e;       // minimum is a zero
    if (round == 2) for (auto& e : x) e = -e;                        // maximum is a zero
    if (round == 3) x[n / 2] = NAN;
    x[0] = (round & 1) ? -0.0 : 0.0;
    for (int mx : {0, 1}) {
      setenv("KORVI_THREADS", "1", 1);
      int nan1;
      double want = par_mm_f64(x.data(), n, mx, &nan1);
      for (const char* th : kThreads) {
        setenv("KORVI_THREADS", th, 1);
        int nan;
        double got = par_mm_f64(x.data(), n, mx, &nan);
        EXPECT_EQ(nan, nan1) << round << " " << th;
        EXPECT_EQ(memcmp(&got, &want, 8), 0) << round << " " << mx << " " << th << ": " << got << " vs " << want;
      }
    }
  }
}
}  // namespace

// The 64-bit lane minimum and maximum against a scalar loop on values that need all 64 bits:
// pairs that differ only in the low half, only in the sign, equal high halves with the low
// halves on both sides of 2^31, and the extremes, at every offset of the two-lane loop.
TEST_F(ReducePar, WideMinimumAndMaximumAgainstAScalarLoop) {
  const int64_t edge[] = {INT64_MIN, INT64_MIN + 1, -4294967296ll, -4294967295ll, -2147483649ll, -2147483648ll,
                          -1, 0, 1, 2147483647ll, 2147483648ll, 4294967295ll, 4294967296ll, INT64_MAX - 1, INT64_MAX};
  std::mt19937_64 g(17);
  std::vector<int64_t> v;
  for (int k = 0; k < 2000; k++) {
    int64_t e = edge[g() % 15];
    v.push_back(g() % 3 ? e : (int64_t)g());
  }
  for (uint32_t lo = 0; lo < 9; lo++)
    for (uint32_t n : {1u, 7u, 8u, 33u, 1990u}) {
      int64_t mn = INT64_MAX, mx = INT64_MIN;
      for (uint32_t i = lo; i < lo + n; i++) mn = v[i] < mn ? v[i] : mn, mx = v[i] > mx ? v[i] : mx;
      EXPECT_EQ(minfL(v.data() + lo, n), mn) << lo << " " << n;
      EXPECT_EQ(maxfL(v.data() + lo, n), mx) << lo << " " << n;
    }
}

// Long vectors in the shapes that steer the blocked kernel: blocks skipped by their high halves,
// blocks looked at again for the low half, and runs of blocks taken as (high, low) pairs. Each
// shape also gets one planted extreme and its neighbour with the same high half.
TEST_F(ReducePar, WideMinimumAndMaximumOverManyBlocks) {
  const uint32_t N = 6 * 1024 + 37;
  std::mt19937_64 g(5);
  auto shape = [&](int s, uint32_t i) -> int64_t {
    switch (s) {
      case 0: return (int64_t)g();                                             // full range
      case 1: return (int64_t)(i * 0x9E3779B97F4Aull) - ((int64_t)1 << 59);   // ascending
      case 2: return -(int64_t)i * 0x100000001ll;                              // descending
      case 3: return (int64_t)(5ull << 32 | (uint32_t)g());                    // one high half
      case 4: return (int64_t)(-3ll * 4294967296ll) + (int64_t)(g() % 3) * 2147483648ll;  // low halves at 0, 2^31
      default: return (int64_t)(g() % 7) - 3;                                  // narrow, all blocks tie
    }
  };
  for (int s = 0; s < 6; s++)
    for (int plant = 0; plant < 3; plant++) {
      std::vector<int64_t> v(N);
      for (uint32_t i = 0; i < N; i++) v[i] = shape(s, i);
      if (plant) {
        uint32_t at = (uint32_t)(g() % N);
        int64_t e = plant == 1 ? INT64_MAX : INT64_MIN;
        v[at] = e, v[(at + 1500) % N] = plant == 1 ? e - 1 : e + 1;
      }
      for (uint32_t lo : {0u, 1u, 1023u})
        for (uint32_t n : {1024u, 2047u, N - lo}) {
          int64_t mn = INT64_MAX, mx = INT64_MIN;
          for (uint32_t i = lo; i < lo + n; i++) mn = v[i] < mn ? v[i] : mn, mx = v[i] > mx ? v[i] : mx;
          EXPECT_EQ(minfL(v.data() + lo, n), mn) << s << " " << plant << " " << lo << " " << n;
          EXPECT_EQ(maxfL(v.data() + lo, n), mx) << s << " " << plant << " " << lo << " " << n;
        }
    }
}
