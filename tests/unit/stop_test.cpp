// stop_test.cpp: Ctrl-C in the long kernels. With a stop requested, group, distinct, grade,
// sort, find and the joins answer 'stop (0 with the error text) instead of working through
// their rows, on their serial and their parallel paths, and grouped aggregation declines to
// the library (whose next step answers the stop); a stop asked for from another thread ends
// long statements within a second and leaves the session and its globals as they were.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <chrono>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "group/gagg.h"
#include "group/group.h"
#include "include/korvi.h"
#include "tests/unit/abi_util.h"
#include "language/nyi.h"
#include "lists/find.h"
#include "lists/grade.h"
#include "runtime/interrupt.h"

namespace {

const uint32_t N = 300000;  // past the thresholds of the parallel paths

K longs(uint64_t span, uint64_t seed) {
  std::mt19937_64 g(seed);
  K x = an(N, T_LONG);
  for (uint32_t i = 0; i < N; i++) pJ(x)[i] = (int64_t)(g() % span);
  return x;
}
K floats(uint64_t seed) {
  std::mt19937_64 g(seed);
  K x = an(N, T_FLOAT);
  for (uint32_t i = 0; i < N; i++) pF(x)[i] = (double)(g() >> 11) * 0x1p-53;
  return x;
}
K syms() {
  K x = an(N, T_SYM);
  for (uint32_t i = 0; i < N; i++) pI(x)[i] = us(("s" + std::to_string(i % 100003)).c_str());
  return x;
}
K list2(K a, K b) {
  K r = an(2, T_LIST);
  pK(r)[0] = a, pK(r)[1] = b;
  return r;
}
K list4(K a, K b, K c, K d) {
  K r = an(4, T_LIST);
  pK(r)[0] = a, pK(r)[1] = b, pK(r)[2] = c, pK(r)[3] = d;
  return r;
}
K iota() {
  K x = an(N, T_LONG);
  for (uint32_t i = 0; i < N; i++) pJ(x)[i] = i;
  return x;
}
K fill(int64_t v) {
  K x = an(N, T_LONG);
  for (uint32_t i = 0; i < N; i++) pJ(x)[i] = v;
  return x;
}
std::string err() { return std::string(err_ptr(), err_len()); }

struct Stop : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
  void TearDown() override { stop_clear(); err_clear(); unsetenv("KORVI_THREADS"); }
};

// Every kernel, handed its input with a stop already requested, answers 'stop at its first
// look; one thread and four (the serial tables, the partitioned tables and the pool's paths).
TEST_F(Stop, KernelsAnswerARequestedStop) {
  struct Case { const char* what; std::function<K()> run; };
  const Case cases[] = {
      {"group of wide longs", [] { return grp(longs(1ull << 50, 1)); }},
      {"group of longs of few values", [] { return grp(longs(1000, 2)); }},
      {"group of floats", [] { return grp(floats(3)); }},
      {"group of symbols", [] { return grp(syms()); }},
      {"distinct of wide longs", [] { return unq(longs(1ull << 50, 4)); }},
      {"distinct of longs of a span near their count", [] { return unq(longs(2000000, 4)); }},
      {"grade of longs", [] { return asc(longs(1ull << 50, 5)); }},
      {"grade of floats", [] { return asc(floats(6)); }},
      {"grade of symbols", [] { return asc(syms()); }},
      {"sort of longs", [] { return srtC(longs(1ull << 50, 7)); }},
      {"find of longs", [] {
         K x = longs(1ull << 50, 8);
         K r = fnd(x, longs(1ull << 50, 9));
         m0(x);
         return r;
       }},
      {"equi-join positions", [] { return ejxC(list2(longs(1ull << 40, 10), longs(1ull << 40, 11))); }},
      {"as-of rows", [] { return ajc(list4(iota(), longs(N, 12), fill(0), fill(N))); }},
      {"window sums", [] {
         K a = an(7, T_LIST), hi = iota(), cols = an(1, T_LIST), codes = an(1, T_LONG);
         for (uint32_t i = 0; i < N; i++) pJ(hi)[i] += 1000;
         pK(cols)[0] = iota(), pJ(codes)[0] = 4;  // sums of windows of 1,001 rows
         pK(a)[0] = iota(), pK(a)[1] = cols, pK(a)[2] = codes, pK(a)[3] = iota(), pK(a)[4] = hi;
         pK(a)[5] = fill(0), pK(a)[6] = fill(N);
         return wjc(a);
       }},
  };
  for (const char* th : {"1", "4"}) {
    setenv("KORVI_THREADS", th, 1);
    for (const Case& c : cases) {
      korvi_request_stop();
      K r = c.run();
      EXPECT_EQ(r, 0u) << c.what << " on " << th << " threads";
      if (r) m0(r);
      EXPECT_EQ(err().rfind("'stop", 0), 0u) << c.what << " on " << th << " threads: " << err();
      stop_clear();
      err_clear();
    }
  }
}

// the radix engine stops between passes only for callers that answer the stop (the grade
// and the sort); the others get their order whatever is requested
TEST_F(Stop, RadixPassesStopWhenAsked) {
  std::mt19937_64 g(14);
  std::vector<uint64_t> k0(N);
  for (auto& v : k0) v = g();
  for (int T : {1, 4}) {
    for (bool stoppable : {true, false}) {
      std::vector<uint64_t> k = k0, k2(N);
      std::vector<int32_t> p(N), p2(N);
      for (uint32_t i = 0; i < N; i++) p[i] = (int32_t)i;
      korvi_request_stop();
      int32_t* r = rdx_run<uint64_t, int32_t>(k.data(), p.data(), k2.data(), p2.data(), N, 8, T, nullptr, nullptr, stoppable);
      stop_clear();
      if (stoppable) { EXPECT_EQ(r, nullptr) << T; continue; }
      ASSERT_NE(r, nullptr);
      bool up = true;
      for (uint32_t i = 1; i < N && up; i++) up = k0[(size_t)r[i - 1]] <= k0[(size_t)r[i]];
      EXPECT_TRUE(up) << T;
    }
  }
}

// grouped aggregation declines to the library's general path, which answers the stop: the
// serial tables (direct and hashed) and the partitioned tables of the pool
TEST_F(Stop, GroupedAggregationDeclines) {
  struct Case { const char* th; uint64_t span; };
  for (const Case& c : {Case{"1", 1000}, Case{"1", 1ull << 40}, Case{"4", 1ull << 40}}) {
    setenv("KORVI_THREADS", c.th, 1);
    korvi_request_stop();
    K a = an(3, T_LIST);
    pK(a)[0] = asym(us("count")), pK(a)[1] = longs(c.span, 13), pK(a)[2] = iota();
    K r = gaggT(a);
    ASSERT_TRUE(r) << err();
    EXPECT_EQ(tp(r), T_LIST);
    EXPECT_EQ(nn(r), 0u) << "span " << c.span << " on " << c.th << " threads";
    m0(r);
    stop_clear();
  }
}

// so do the grouped sorts: the first items by slots, by slices or partitioned, the groups of
// "count", whole groups laid out by slices or partitioned, and the flat form
TEST_F(Stop, GroupedSortsDecline) {
  struct Case { const char* th; uint64_t span; int64_t dir, take; uint64_t most; };
  const Case cases[] = {{"1", 1000, 1, 2, 8388608}, {"4", 100000, 1, 2, 64}, {"4", 1ull << 40, 0, 3, 8388608},
                        {"4", 1000, 1, NJ, 8388608}, {"4", 100000, 0, NJ, 64}, {"4", 100000, 3, 2, 64}};
  for (const Case& c : cases) {
    setenv("KORVI_THREADS", c.th, 1);
    gtop_slice_most = c.most;
    korvi_request_stop();
    K r = gtopC(list4(aj(c.dir), longs(c.span, 15), floats(16), aj(c.take)));
    gtop_slice_most = 8388608;
    ASSERT_TRUE(r) << err();
    EXPECT_EQ(tp(r), T_LIST);
    EXPECT_EQ(nn(r), 0u) << "span " << c.span << " dir " << c.dir << " take " << c.take << " on " << c.th;
    m0(r);
    stop_clear();
  }
}

std::string ev(const char* src) {  // queries rewritten as at the console
  korvi_handle h = korvi_eval_qsql(src);
  if (!h) return std::string("ERR ") + korvi_last_error();
  std::string s = abi_fmt(h);
  korvi_release(h);
  return s;
}

// Statements over a few million rows, each run again and again, stopped from another thread:
// 'stop within a second of the request, the globals as they were, the next statement served.
TEST(StopSession, LongStatementsStopWithinASecond) {
  std::string home = __FILE__;
  home = home.substr(0, home.rfind("/tests/")) + "/lib";
  ASSERT_EQ(korvi_init(home.c_str()), 0);
  korvi_set_diagnostics(0);
  ASSERT_EQ(ev("n:2000000;j:n?1000000000000;f:n?1.0;g:n?100000;t:([]k:g;v:f);u:([]k:!100000;w:100000?1.0);kept:7;r:0"), "::");
  const char* longs[] = {"do[1000; r:=j]", "do[1000; r:=f]", "do[1000; r:<f]", "do[1000; r:j?j]",
                         "do[1000; r:select sum v, med v by k from t]", "do[1000; r:select v:2#{x@>x}v by k from t]",
                         "do[1000; r:select v:{x@>x}v by k from t]", "do[1000; r:ej[`k;t;u]]", "do[1000; r:aj[`k;t;u]]"};
  for (const char* src : longs) {
    std::string got;
    std::thread w([&] {
      got = ev(src);
      korvi_shutdown();  // the thread's scratch arena
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    auto t0 = std::chrono::steady_clock::now();
    korvi_request_stop();
    w.join();
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(got.rfind("ERR 'stop", 0), 0u) << src << ": " << got;
    EXPECT_LT(ms, 1000.0) << src;
    EXPECT_EQ(ev("kept+1"), "8") << src;
    EXPECT_EQ(ev("(#j;#f;#t)"), "2000000 2000000 2000000") << src;
  }
}

}  // namespace
