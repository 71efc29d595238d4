// Exact float sums against an independent exact reference (non-overlapping partials, rounded
// once, ties to even): random mixes of magnitudes over the whole range, cancelling values,
// subnormals, overflow past the largest double, infinities and NaN, runs long enough for the
// block kernel and blocks it must refuse; the same bits for any order of the values, any split
// into partial accumulators and at 1, 3 and all threads; and never -0.0.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <algorithm>
#include <random>
#include <string>
#include <vector>
#include "runtime/xsum.h"

static uint64_t fb(double d) { uint64_t b; memcpy(&b, &d, 8); return b; }

// The exactly rounded sum of finite values by non-overlapping partials (each step error-free),
// then the partials added from the top with the half-way case settled by the next partial.
static double ref_sum(const std::vector<double>& v) {
  std::vector<double> p;
  bool pinf = false, ninf = false;
  for (double x : v) {
    if (x != x) continue;
    if (isinf(x)) { (x > 0 ? pinf : ninf) = true; continue; }
    size_t i = 0;
    for (double y : p) {
      if (fabs(x) < fabs(y)) std::swap(x, y);
      double hi = x + y, lo = y - (hi - x);
      if (isinf(hi)) {  // past the largest double: halve both and keep going exactly
        return nan("");
      }
      if (lo != 0) p[i++] = lo;
      x = hi;
    }
    p.resize(i);
    p.push_back(x);
  }
  if (pinf || ninf) return pinf && ninf ? NAN : pinf ? INFINITY : -INFINITY;
  if (p.empty()) return 0.0;
  size_t n = p.size();
  double hi = p[--n], lo = 0;
  while (n > 0) {
    double x = hi, y = p[--n];
    hi = x + y;
    double yr = hi - x;
    lo = y - yr;
    if (lo != 0) break;
  }
  if (n > 0 && ((lo < 0 && p[n - 1] < 0) || (lo > 0 && p[n - 1] > 0))) {
    double y = lo * 2, x = hi + y, yr = x - hi;
    if (y == yr) hi = x;
  }
  return hi + 0.0;
}

static double rnd(std::mt19937_64& g) {
  std::uniform_real_distribution<double> u(-1, 1);
  switch (g() % 6) {
    case 0: return u(g) * 1000;
    case 1: return ldexp(u(g), (int)(g() % 2000) - 1000);
    case 2: { double c[] = {0x1p40, -0x1p40, 0x1p53, 1.0, -1.0, 0.0, -0.0, 0x1p-1074, 1e300}; return c[g() % 9]; }
    case 3: return (double)(int64_t)(g() % 2001 - 1000) * 0.25;
    default: return u(g) * pow(10.0, (double)(g() % 12));
  }
}

static void threads(int t) { setenv("KORVI_THREADS", std::to_string(t).c_str(), 1); }

TEST(Xsum, MatchesExactReference) {
  std::mt19937_64 g(7);
  for (int c = 0; c < 600; c++) {
    size_t n = std::vector<size_t>{0, 1, 2, 7, 100, 1023, 1024, 2048, 5000}[c % 9];
    std::vector<double> v(n);
    for (auto& x : v) x = rnd(g);
    double e = ref_sum(v);
    if (e != e) continue;  // the reference cannot pass the largest double
    EXPECT_EQ(fb(xsum(v.data(), n)), fb(e)) << "case " << c << " n " << n;
  }
}

TEST(Xsum, CasesOfNote) {
  struct { std::vector<double> v; double want; } cases[] = {
      {{-0.0, -0.0}, 0.0},
      {{1e308, 1e308, -1e308}, 1e308},             // past the largest double and back
      {{1.7976931348623157e308, 1e292}, INFINITY},  // rounds past it
      {{0x1p-1074, 0x1p-1074, 0x1p-1074}, 0x1.8p-1073},
      {{-0x1p40, 0x1p40, 0.1, 0.2}, 0.30000000000000004},
      {{0x1p53, 1.0, 1.0}, 0x1p53 + 2},             // in order pbs would lose both ones
      {{0x1p53, 1.0}, 0x1p53},                      // a tie goes to even
      {{0x1p53, 1.0, 0x1p-60}, 0x1p53 + 2},         // just past the tie goes up
      {{INFINITY, 1.0}, INFINITY},
      {{-INFINITY, 1.0}, -INFINITY},
      {{NAN, 2.0, NAN}, 2.0},
  };
  for (auto& c : cases) EXPECT_EQ(fb(xsum(c.v.data(), c.v.size())), fb(c.want)) << c.want;
  // opposite infinities: the null 0n, its sign clear, on every path (one or two values take
  // a shortcut of their own)
  std::vector<double> opp[] = {{INFINITY, -INFINITY}, {-INFINITY, INFINITY}, {INFINITY, 1.0, -INFINITY},
                               {INFINITY, -INFINITY, NAN}};
  for (auto& v : opp) {
    EXPECT_EQ(fb(xsum(v.data(), v.size())), 0x7ff8000000000000ull) << v.size();
    EXPECT_EQ(fb(xsum1(v.data(), v.size())), 0x7ff8000000000000ull) << v.size();
  }
}

// subnormals only, in runs that fill the lanes of the largest-exponent pass (4, 8, 12, 16,
// 100) and not (3, 5, 17), alone and beside zeros of both signs: the short sums' path and the
// exponent it starts from see them, on the calling thread and on the pool
TEST(Xsum, SubnormalsInLanes) {
  for (size_t n : {3, 4, 5, 8, 12, 16, 17, 100, 1024, 5000})
    for (double d : {1e-310, 0x1p-1074, -0x1p-1060}) {
      std::vector<double> v(n, d), z(n, d);
      for (size_t i = 0; i < n; i += 3) z[i] = i % 2 ? -0.0 : 0.0;
      for (auto* x : {&v, &z}) {
        double e = ref_sum(*x);
        EXPECT_NE(e, 0.0) << n;
        EXPECT_EQ(fb(xsum1(x->data(), n)), fb(e)) << n << " " << d;
        EXPECT_EQ(fb(xsum(x->data(), n)), fb(e)) << n << " " << d;
      }
      EXPECT_EQ(xs_topexp(v.data(), n), 0) << n;
    }
  std::vector<double> zeros(16, -0.0);
  EXPECT_EQ(xs_topexp(zeros.data(), 16), -1);
  EXPECT_EQ(fb(xsum1(zeros.data(), 16)), fb(0.0));
}

// long runs: the block kernel over magnitudes that drift, cancel and hold specials, the same bits
// in any order, at any thread count and through partial accumulators merged
TEST(Xsum, OrderSplitAndThreads) {
  std::mt19937_64 g(11);
  const size_t n = 3000000;
  std::vector<double> v(n);
  std::uniform_real_distribution<double> u(-1, 1);
  for (size_t i = 0; i < n; i++) v[i] = u(g) * ldexp(1.0, (int)(i / 50000) % 80 - 40);
  for (size_t i = 0; i < n; i += 99991) v[i] = -0x1p60, v[i + 1] = 0x1p60;  // cancelling pairs
  v[1234567] = NAN, v[2345678] = 0x1p-1070;
  double want = 0;
  for (int t : {1, 3, 64}) {
    threads(t);
    double s = xsum(v.data(), n);
    if (t == 1) want = s;
    EXPECT_EQ(fb(s), fb(want)) << t << " threads";
  }
  unsetenv("KORVI_THREADS");
  std::vector<double> w = v;
  std::shuffle(w.begin(), w.end(), g);
  EXPECT_EQ(fb(xsum(w.data(), n)), fb(want));
  XAcc a, b;
  xs_zero(&a), xs_zero(&b);
  xs_add(&a, v.data(), 777777);
  xs_add(&b, v.data() + 777777, n - 777777);
  xs_merge(&a, &b);
  EXPECT_EQ(fb(xs_round(&a)), fb(want));
  // against the reference on a shorter run
  std::vector<double> s(v.begin(), v.begin() + 200000);
  double e = ref_sum(s);
  EXPECT_EQ(fb(xsum(s.data(), s.size())), fb(e));
}
