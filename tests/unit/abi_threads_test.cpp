// abi_threads_test.cpp: many threads driving the C ABI at once: evaluation, calls by name,
// globals, errors and handle release, checked for right results (and, under ThreadSanitizer,
// for data races).
#include <gtest/gtest.h>
#include "korvi.h"
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

// the globals calls, reached weakly: the test drives them wherever the library has them
extern "C" int korvi_set_global(const char* name, korvi_handle h) __attribute__((weak));
extern "C" korvi_handle korvi_get_global(const char* name) __attribute__((weak));

namespace {

std::string fmt(korvi_handle h) {
  char* p = korvi_format(h);
  std::string s = p ? p : "<null>";
  korvi_free(p);
  return s;
}

// one thread's mixed work for about ms milliseconds; returns the increments of n it made
long work(int id, int ms, std::atomic<int>* bad) {
  auto stop = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  long incs = 0;
  char src[96];
  for (int i = 0; std::chrono::steady_clock::now() < stop; i++) {
    // a global of this thread, then read back
    snprintf(src, sizeof src, "t%d:%d", id, i);
    korvi_handle h = korvi_eval_str(src);
    if (!h) bad->fetch_add(1);
    korvi_release(h);
    snprintf(src, sizeof src, "t%d*2", id);
    h = korvi_eval_str(src);
    if (fmt(h) != std::to_string(2 * i)) bad->fetch_add(1);
    korvi_release(h);
    // the shared counter: no update may be lost
    h = korvi_eval_str("n+:1");
    if (h) incs++;
    else bad->fetch_add(1);
    korvi_release(h);
    // a global set from C and read back, by name and by evaluation
    if (korvi_set_global && korvi_get_global) {
      snprintf(src, sizeof src, "s%d", id);
      korvi_handle v = korvi_eval_str(std::to_string(3 * i).c_str());
      if (korvi_set_global(src, v) != 0) bad->fetch_add(1);
      korvi_release(v);
      h = korvi_get_global(src);
      if (fmt(h) != std::to_string(3 * i)) bad->fetch_add(1);
      korvi_release(h);
      h = korvi_eval_str(src);
      if (fmt(h) != std::to_string(3 * i)) bad->fetch_add(1);
      korvi_release(h);
    }
    // a call by name with argument handles made on this thread
    korvi_handle a[2] = {korvi_eval_str(std::to_string(i).c_str()),
                         korvi_eval_str(std::to_string(id).c_str())};
    h = korvi_call("f", a, 2);
    if (fmt(h) != std::to_string(i + 2 * id)) bad->fetch_add(1);
    korvi_release(h);
    korvi_release(a[0]);
    korvi_release(a[1]);
    // a shared value: handles on the same block held and dropped by every thread
    h = korvi_call("v", nullptr, 0);
    if (!korvi_type(h) || fmt(h) != "0 1 2 3 4 5 6 7 8 9") bad->fetch_add(1);
    korvi_release(h);
    // a failure leaves this thread's own error text
    if (i % 8 == 0) {
      h = korvi_eval_str("1+`a");
      if (h || std::string(korvi_last_error()).rfind("'type", 0) != 0) bad->fetch_add(1);
      h = korvi_call("nosuch", nullptr, 0);
      if (h || std::string(korvi_last_error()).rfind("'nosuch", 0) != 0) bad->fetch_add(1);
      if (korvi_eval_str("1") == 0 || *korvi_last_error()) bad->fetch_add(1);
    }
  }
  korvi_shutdown();
  return incs;
}

void run_threads(int nt, int ms) {
  ASSERT_EQ(korvi_init(nullptr), 0);
  korvi_set_diagnostics(0);
  korvi_release(korvi_eval_str("n:0; f:{x+2*y}; v:!10"));
  std::atomic<int> bad{0};
  std::vector<long> incs(nt);
  std::vector<std::thread> th;
  for (int t = 0; t < nt; t++) th.emplace_back([&, t] { incs[t] = work(t, ms, &bad); });
  for (auto& t : th) t.join();
  long total = 0;
  for (long k : incs) total += k;
  EXPECT_EQ(bad.load(), 0);
  EXPECT_GT(total, nt);
  korvi_handle h = korvi_eval_str("n");
  EXPECT_EQ(fmt(h), std::to_string(total));
  korvi_release(h);
}

TEST(AbiThreads, FourThreads) { run_threads(4, 1500); }
TEST(AbiThreads, SixteenThreads) { run_threads(16, 1500); }

}  // namespace
