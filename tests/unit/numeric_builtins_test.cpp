// numeric_builtins_test.cpp: the sliding minimum and maximum kernels of every width against a
// plain window scan, membership at one and many threads, and the prime sieve against a plain
// sieve around its segment edges.
#include <gtest/gtest.h>
#include <math.h>
#include <random>
#include <vector>
#include "runtime/k.h"
#include "lists/lists.h"

// Checks vector kernels against slow, plain models written here. Test data starts in a
// std::vector, is copied into a K vector, goes to the kernel inside an argument list, and the
// result is compared with the model item by item. Random input comes from fixed seeds, so a
// failure repeats on the next run. kinit runs once, before the tests build their K values.
K mwC(K a);
K membC(K a);
K qpri(K x);

namespace {

struct NumBuiltins : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
};

K list3(K a, K b, K c) {
  K r = an(3, T_LIST);
  pK(r)[0] = a, pK(r)[1] = b, pK(r)[2] = c;
  return r;
}
K list2(K a, K b) {
  K r = an(2, T_LIST);
  pK(r)[0] = a, pK(r)[1] = b;
  return r;
}
// T must be as wide as one item of type t, because the bytes copied are counted with sizeof(T).
template <class T> K vec(int t, const std::vector<T>& v) {
  K x = an((uint32_t)v.size(), t);
  memcpy(pG(x), v.data(), v.size() * sizeof(T));
  return x;
}

// the window statistic at every position by a plain scan, with the engine's null rules
template <class T> std::vector<T> refmm(const std::vector<T>& x, uint64_t w, bool mx) {
  // A window longer than the vector becomes n + 1, so it stays partial to the end: n = 7 and w =
  // 100 give v = 8.
  uint64_t n = x.size(), v = w <= n ? w : n + 1;
  std::vector<T> r(n);
  for (uint64_t i = 0; i < n; i++) {
    uint64_t lo = i + 1 >= v ? i + 1 - v : 0;
    bool any = false, nan = false;
    T best{};
    for (uint64_t k = lo; k <= i; k++) {
      T a = x[k];
      if (a != a) { nan = true; continue; }
      if (!any || (mx ? a > best : a < best)) best = a, any = true;
    }
    if constexpr (std::is_floating_point_v<T>) {
      // A minimum turns NaN as soon as its window holds one. A maximum skips NaN, and with nothing
      // else to take gives -infinity while the window is partial and NaN once it is full.
      if (!mx && nan) best = NAN;
      if (mx && !any) best = (i + 1 < v) ? -INFINITY : NAN;
    } else if (std::is_same_v<T, int64_t> && mx && best == NJ && i + 1 < v) {
      // A partial window holding only long nulls has the maximum NJ + 1, one above the null; a
      // full one keeps NJ.
      best = NJ + 1;
    }
    r[i] = best;
  }
  return r;
}

template <class T> void checkmm(int t, std::mt19937_64& g, bool nulls) {
  for (uint64_t n : {1u, 7u, 100u, 1000u}) {
    std::vector<T> x(n);
    for (auto& e : x) {
      // Values run from -100 to 99, which fits int8_t and produces many ties.
      e = (T)(int64_t)(g() % 200) - 100;
      if constexpr (std::is_floating_point_v<T>) e += 0.5;
      if (nulls && g() % 5 == 0) {
        if constexpr (std::is_floating_point_v<T>) e = NAN;
        else e = (T)NJ;
      }
    }
    for (uint64_t w : {1ull, 2ull, 3ull, 64ull, (unsigned long long)n, n + 1ull}) {
      for (int op : {4, 5}) {
        K r = mwC(list3(ai(op), ai((int32_t)w), vec<T>(t, x)));
        ASSERT_EQ(tp(r), t);
        std::vector<T> want = refmm(x, w, op == 5);
        for (uint64_t i = 0; i < n; i++) {
          T got = ((T*)pG(r))[i];
          // NaN differs from itself, so two NaNs are accepted as a match explicitly.
          bool same = got == want[i] || (got != got && want[i] != want[i]);
          ASSERT_TRUE(same) << "type " << t << " op " << op << " n " << n << " w " << w << " at " << i;
        }
        m0(r);
      }
    }
  }
}

TEST_F(NumBuiltins, SlidingMinMaxEveryWidthMatchesPlainScan) {
  std::mt19937_64 g(7);
  checkmm<int8_t>(T_BYTE, g, false);
  checkmm<int16_t>(T_SHORT, g, false);
  checkmm<int32_t>(T_INT, g, false);
  checkmm<int64_t>(T_LONG, g, true);
  checkmm<double>(T_FLOAT, g, true);
}

// the float sums start afresh at every block, also for windows longer than a block
TEST_F(NumBuiltins, FloatSumsRecoverAfterALargeItem) {
  for (uint64_t w : {10u, 4096u, 5000u}) {
    uint64_t n = 3 * (w > 4096 ? w : 4096) + 5;
    std::vector<double> x(n, 1.0);
    // Adding 1.0 to 1e16 is lost in rounding, so a sum that carried this item along and subtracted
    // it later would be off. The last window lies far beyond it and must give exactly w.
    x[0] = 1e16;
    K r = mwC(list3(ai(0), ai((int32_t)w), vec<double>(T_FLOAT, x)));
    ASSERT_EQ(tp(r), T_FLOAT);
    EXPECT_EQ(pF(r)[n - 1], (double)w) << w;
    m0(r);
  }
}

TEST_F(NumBuiltins, MembershipSameAtOneAndManyThreads) {
  std::mt19937_64 g(11);
  for (bool wide : {false, true}) {
    std::vector<int64_t> x(100000), y(5000);
    for (auto& e : y) e = wide ? (int64_t)g() : (int64_t)(g() % 20000) - 10000;
    y[0] = -1;
    // Two items in three are drawn from y and so must be found; the others may miss.
    for (size_t i = 0; i < x.size(); i++) x[i] = i % 3 ? y[g() % y.size()] : (int64_t)(g() % 20000) - 10000;
    x[5] = -1;
    std::vector<uint8_t> first;
    for (const char* th : {"1", "64"}) {
      setenv("KORVI_THREADS", th, 1);
      K r = membC(list2(vec<int64_t>(T_LONG, x), vec<int64_t>(T_LONG, y)));
      ASSERT_EQ(tp(r), T_BYTE);
      std::vector<uint8_t> got(pG(r), pG(r) + nn(r));
      m0(r);
      // The one-thread result is checked by linear search, then serves as the reference for 64
      // threads.
      if (first.empty()) {
        first = got;
        for (size_t i = 0; i < x.size(); i++) {
          bool in = std::find(y.begin(), y.end(), x[i]) != y.end();
          ASSERT_EQ(got[i], in) << i;
        }
      } else {
        EXPECT_EQ(got, first);
      }
    }
    unsetenv("KORVI_THREADS");
  }
}

TEST_F(NumBuiltins, PrimesMatchPlainSieveAroundSegmentEdges) {
  const int64_t top = 400000;
  std::vector<uint8_t> comp(top, 0);
  comp[0] = comp[1] = 1;
  for (int64_t i = 2; i * i < top; i++)
    if (!comp[i])
      for (int64_t k = i * i; k < top; k += i) comp[k] = 1;
  // The bound is exclusive: the prime 397 is missing for n = 397 and present for n = 398.
  for (int64_t n : {397, 398, 399, 400, 401, 131470, 131471, 131472, 131473, 262543, 262544, 262545, 399999}) {
    K r = qpri(ai((int32_t)n));
    std::vector<int32_t> want;
    for (int64_t i = 0; i < n; i++)
      if (!comp[i]) want.push_back((int32_t)i);
    ASSERT_EQ(nn(r), want.size()) << n;
    EXPECT_TRUE(std::equal(want.begin(), want.end(), pI(r))) << n;
    m0(r);
  }
}

}  // namespace
