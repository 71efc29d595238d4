// The worker pool (thread-count policy, par_run nesting, concurrency, fork), the parallel float
// reductions (bit-identical at every thread count) and the para self-test kernels.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "runtime/par.h"

static uint64_t bits(double d) { uint64_t b; memcpy(&b, &d, 8); return b; }
static double fbits(uint64_t b) { double d; memcpy(&d, &b, 8); return d; }

struct Env {  // sets KORVI_THREADS for one scope
  std::string old; bool had;
  explicit Env(const char* v) {
    const char* o = getenv("KORVI_THREADS");
    had = o; if (o) old = o;
    if (v) setenv("KORVI_THREADS", v, 1); else unsetenv("KORVI_THREADS");
  }
  ~Env() { if (had) setenv("KORVI_THREADS", old.c_str(), 1); else unsetenv("KORVI_THREADS"); }
};

TEST(ParPolicy, ThreadCount) {
  int cpu = par_cpu_count();
  int dflt = cpu <= 0 ? 4 : cpu > 64 ? 64 : cpu;
  struct { const char* env; uint64_t n; int want; } cases[] = {
      {"8", 32767, 1}, {"8", 32768, 8}, {"8abc", 1 << 20, 8}, {"100", 1 << 20, 64},
      {"1", 1 << 20, 1}, {"0", 1 << 20, dflt}, {" 8", 1 << 20, dflt}, {"x", 1 << 20, dflt},
      {"", 1 << 20, dflt}, {nullptr, 1 << 20, dflt},
      {"99999999999999999999", 1 << 20, 64},  // saturates, never wraps negative
      {"4294967297", 1 << 20, 64}};
  for (auto c : cases) {
    Env e(c.env);
    EXPECT_EQ(par_thread_count(c.n), c.want) << (c.env ? c.env : "(unset)") << " n=" << c.n;
  }
}

struct Hits { int cnt[64]; int calls; };
static void hit(void* p, int32_t i) { __atomic_fetch_add(&((Hits*)p)->cnt[i], 1, __ATOMIC_RELAXED); }

TEST(ParRun, EveryIndexOnce) {
  for (int n : {-5, 0, 1, 2, 3, 7, 15, 63, 64, 100}) {
    for (int rep = 0; rep < 20; rep++) {  // back-to-back dispatches: workers may miss generations
      Hits h = {};
      par_run(n, hit, &h);
      int m = n < 1 ? 1 : n > 64 ? 64 : n;
      for (int i = 0; i < 64; i++) ASSERT_EQ(h.cnt[i], i < m ? 1 : 0) << "n=" << n << " i=" << i;
    }
  }
}

TEST(ParRun, SmallCountsRunInline) {
  struct C { std::thread::id id; int calls; } c = {{}, 0};
  for (int n : {1, 0, -3}) {
    par_run(n, [](void* p, int32_t i) { C* c = (C*)p; c->id = std::this_thread::get_id(); c->calls += 1 + i * 100; }, &c);
    EXPECT_EQ(c.id, std::this_thread::get_id());
  }
  EXPECT_EQ(c.calls, 3);
}

// nested: each outer job runs an inner par_run (the pool is busy, so spare threads serve it)
struct Nest { int inner[16][16]; };
static void inner_job(void* p, int32_t i) { __atomic_fetch_add((int*)p + i, 1, __ATOMIC_RELAXED); }
static void outer_job(void* p, int32_t i) { par_run(16, inner_job, ((Nest*)p)->inner[i]); }

TEST(ParRun, NestedAndConcurrent) {
  Nest nest = {};
  par_run(16, outer_job, &nest);
  for (auto& r : nest.inner) for (int v : r) EXPECT_EQ(v, 1);
  std::vector<std::thread> ts;
  std::vector<Hits> hs(6);
  for (int t = 0; t < 6; t++)
    ts.emplace_back([&, t] { for (int r = 0; r < 60; r++) par_run(9, hit, &hs[t]); });
  for (auto& t : ts) t.join();
  for (auto& h : hs)
    for (int i = 0; i < 64; i++) EXPECT_EQ(h.cnt[i], i < 9 ? 60 : 0);
}

TEST(ParRun, ForkedChildUsesThePool) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer does not support threads in a multithreaded fork child";
#endif
#if defined(__SANITIZE_ADDRESS__)
  // the sanitizer's own allocator lock can be held by a parent thread at the fork, so the
  // child's new threads may wait on it forever (glibc's malloc guards its locks across fork)
  GTEST_SKIP() << "AddressSanitizer's allocator is not safe across fork in threaded programs";
#endif
  Hits h = {};
  par_run(8, hit, &h);  // the pool has workers in the parent
  pid_t p = fork();
  if (p == 0) {
    Hits c = {};
    for (int r = 0; r < 20; r++) par_run(8, hit, &c);
    for (int i = 0; i < 8; i++) if (c.cnt[i] != 20) _exit(2);
    exit(0);  // runs the exit handlers of the child: none may wait for the parent's threads
  }
  ASSERT_GT(p, 0);
  int st = 0;
  waitpid(p, &st, 0);
  EXPECT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
}

// ---- reductions -------------------------------------------------------------------------
static std::vector<double> data(uint64_t n, uint32_t seed) {
  std::mt19937_64 g(seed);
  std::vector<double> v(n);
  for (auto& d : v) d = (double)(int64_t)(g() >> 11) * 1e-9 * ((g() & 1) ? 1 : -1) * ((g() & 7) == 0 ? 1e6 : 1);
  return v;
}

// S over the partials of 65,536-item chunks: the order pbs promises at 2^20 items and more
static double chunked_sum(const double* x, const double* y, uint64_t n) {
  if (n < (1u << 20)) return pbs_serial(x, y, n);
  std::vector<double> p;
  for (uint64_t s = 0; s < n; s += 65536) p.push_back(pbs_serial(x + s, y ? y + s : nullptr, std::min<uint64_t>(65536, n - s)));
  return pbs_serial(p.data(), nullptr, p.size());
}

static const char* THREADS[] = {"1", "2", "3", "15", "64"};

TEST(ParReduce, BlockedSumOrder) {
  // the fixed order: (s6+s4)+(s2+s0) + (s7+s5)+(s3+s1), then an odd last value
  double v[11] = {1e16, 1, 1, 1, 1, 1, 1, 1, -1e16, 1, 3};
  double s[8] = {};
  for (int i = 0; i < 8; i++) s[i] += v[i];
  s[0] += v[8]; s[1] += v[9];
  double want = ((s[6] + s[4]) + (s[2] + s[0])) + ((s[7] + s[5]) + (s[3] + s[1])) + v[10];
  EXPECT_EQ(bits(pbs_serial(v, nullptr, 11)), bits(want));
  EXPECT_EQ(bits(pbs(v, nullptr, 0)), bits(0.0));
  double m0 = -0.0;
  EXPECT_EQ(bits(pbs(&m0, nullptr, 1)), bits(0.0 + -0.0));  // one value is added to 0
  // a dot product adds rounded products, never a fused multiply-add: -1 + (1+e)(1-e) is 0
  // with the product rounded to 1, and -2^-60 if it were fused
  double a[3] = {1, 0, 1 + 0x1p-30}, b[3] = {-1, 0, 1 - 0x1p-30};
  EXPECT_EQ(bits(pbs(a, b, 3)), bits(0.0));
}

TEST(ParReduce, SumAndDotIdenticalAtEveryThreadCount) {
  const uint64_t M = 1u << 20;
  uint64_t lens[] = {0, 1, 2, 7, 8, 9, 15, 16, 17, 65535, M - 1, M, M + 1, M + 65535, 3 * M + 12345};
  auto x = data(3 * M + 12345, 1), y = data(3 * M + 12345, 2);
  x[5] = -0.0; x[M + 3] = -0.0; y[7] = -0.0;
  for (uint64_t n : lens) {
    double ws = chunked_sum(x.data(), nullptr, n), wd = chunked_sum(x.data(), y.data(), n);
    for (const char* t : THREADS) {
      Env e(t);
      ASSERT_EQ(bits(pbs(x.data(), nullptr, n)), bits(ws)) << "sum n=" << n << " threads " << t;
      ASSERT_EQ(bits(pbs(x.data(), y.data(), n)), bits(wd)) << "dot n=" << n << " threads " << t;
    }
  }
  // NaN and infinities propagate by IEEE rules
  auto z = data(M + 7, 3);
  z[M + 2] = nan("");
  for (const char* t : THREADS) { Env e(t); EXPECT_TRUE(isnan(pbs(z.data(), nullptr, M + 7))); }
  z[M + 2] = INFINITY; z[9] = -INFINITY;
  for (const char* t : THREADS) { Env e(t); EXPECT_TRUE(isnan(pbs(z.data(), nullptr, M + 7))); }
}

TEST(ParReduce, SumBeyondStackPartials) {  // more than 512 chunks: the partials live on the heap
  uint64_t n = 33554432 + 65536 + 3;
  std::vector<double> x(n);
  for (uint64_t i = 0; i < n; i++) x[i] = (double)(i % 1000) * 0.001 - 0.25;
  double w = chunked_sum(x.data(), nullptr, n);
  for (const char* t : {"1", "7"}) { Env e(t); ASSERT_EQ(bits(pbs(x.data(), nullptr, n)), bits(w)); }
}

static double serial_mm(const double* v, uint64_t n, int mx, int* nan) {
  Env e("1");
  return par_mm_f64(v, n, mx, nan);
}

TEST(ParReduce, MinMaxEqualsSerialScan) {
  const uint64_t M = 1u << 20;
  uint64_t lens[] = {1, 2, 15, 16, 17, 33, M - 1, M, M + 1, 2000000};
  auto base = data(2000000, 4);
  struct Case { const char* what; void (*prep)(std::vector<double>&, uint64_t); } cases[] = {
      {"plain", [](std::vector<double>&, uint64_t) {}},
      {"nan late", [](std::vector<double>& v, uint64_t n) { v[n - 1] = nan(""); }},
      {"nan first", [](std::vector<double>& v, uint64_t) { v[0] = fbits(0x7ff8000000000001ull); }},
      {"max zero", [](std::vector<double>& v, uint64_t n) {
         for (uint64_t i = 0; i < n; i++) v[i] = -fabs(v[i]) - 1;
         v[n / 3] = -0.0; v[n - 1] = 0.0; v[n / 2] = -0.0; }},
      {"min zero", [](std::vector<double>& v, uint64_t n) {
         for (uint64_t i = 0; i < n; i++) v[i] = fabs(v[i]) + 1;
         v[n - 1] = 0.0; v[n / 2] = -0.0; }},
      {"infinities", [](std::vector<double>& v, uint64_t n) { v[n / 2] = INFINITY; v[n / 4] = -INFINITY; }}};
  for (auto& c : cases)
    for (uint64_t n : lens) {
      auto v = std::vector<double>(base.begin(), base.begin() + n);
      c.prep(v, n);
      for (int mx = 0; mx < 2; mx++) {
        int wn = -1;
        double w = serial_mm(v.data(), n, mx, &wn);
        bool anynan = false;
        for (double d : v) anynan |= d != d;
        ASSERT_EQ(wn, anynan ? 1 : 0) << c.what << " n=" << n;
        for (const char* t : THREADS) {
          Env e(t);
          int gn = -1;
          double g = par_mm_f64(v.data(), n, mx, &gn);
          ASSERT_EQ(gn, wn) << c.what << " n=" << n << " max=" << mx << " threads " << t;
          if (!wn) { ASSERT_EQ(bits(g), bits(w)) << c.what << " n=" << n << " max=" << mx << " threads " << t; }
        }
      }
    }
  // a minimum without NaN is the exact smallest value
  auto v = data(M + 5, 9);
  double lo = v[0];
  for (double d : v) if (d < lo) lo = d;
  Env e("64");
  int f;
  EXPECT_EQ(bits(par_mm_f64(v.data(), v.size(), 0, &f)), bits(lo));
  EXPECT_EQ(f, 0);
}

// ---- the para self-test kernels -------------------------------------------------------------
TEST(Para, KernelsAgreeWithOneThread) {
  std::vector<int64_t> xi(PARA_N), yi(PARA_N), oi(PARA_N);
  std::vector<double> xf(PARA_N), yf(PARA_N), of(PARA_N);
  std::mt19937_64 g(7);
  for (int i = 0; i < PARA_N; i++) {
    xi[i] = (int64_t)g(); yi[i] = (int64_t)g();
    xf[i] = (double)(int64_t)g() * 1e-12; yf[i] = (double)(int64_t)g() * 1e-15;
  }
  uint64_t total = 0;
  for (auto v : xi) total += (uint64_t)v;
  struct { const char* env; int e; } tc[] = {{"1", 1}, {"3", 3}, {"100", 64}, {"7", 7}};
  for (auto c : tc) {
    Env e(c.env);
    for (int mode = 0; mode < 2; mode++) {
      run_i64(xi.data(), yi.data(), oi.data(), mode);
      run_f64(xf.data(), yf.data(), of.data(), mode);
      for (int i = 0; i < PARA_N; i++) {
        uint64_t w = mode ? (uint64_t)xi[i] * (uint64_t)yi[i] : (uint64_t)xi[i] + (uint64_t)yi[i];
        ASSERT_EQ((uint64_t)oi[i], w) << c.env << " mode " << mode << " i " << i;
        ASSERT_EQ(bits(of[i]), bits(mode ? xf[i] * yf[i] : xf[i] + yf[i])) << c.env << " i " << i;
      }
    }
    std::fill(oi.begin(), oi.end(), 0);
    run_i64(xi.data(), nullptr, oi.data(), 2);
    uint64_t q = PARA_N / c.e, s = 0;
    for (int k = 0; k < c.e; k++) { s += (uint64_t)oi[k * q]; }
    EXPECT_EQ(s, total) << c.env;
    if (c.e == 3) {  // partial sums at 0, 200,012 and 400,024; the last covers 200,013 items
      uint64_t last = 0;
      for (int i = 400024; i < PARA_N; i++) last += (uint64_t)xi[i];
      EXPECT_EQ((uint64_t)oi[400024], last);
    }
  }
}
