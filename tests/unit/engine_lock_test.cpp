// engine_lock_test.cpp: the engine lock from inside: a C function called by an evaluation
// calls the C ABI again on its own thread (and other threads wait for it), a parallel worker
// calls in while the thread that started it holds the lock, and a stop asked for from another
// thread ends an endless evaluation with 'stop.
#include <gtest/gtest.h>
#include "include/korvi.h"
#include "runtime/globals.h"
#include "language/apply.h"
#include "runtime/engine_lock.h"
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string ev(const char* src) {
  korvi_handle h = korvi_eval_str(src);
  if (!h) return std::string("ERR ") + korvi_last_error();
  char* p = korvi_format(h);
  std::string s = p ? p : "<null>";
  korvi_free(p);
  korvi_release(h);
  return s;
}

// cb x: x plus the value of the global base, read back through the C ABI
K cb(K x) {
  korvi_handle h = korvi_eval_str("base*1");
  if (!h) { m0(x); return err0("cb"); }
  K r = ai(ip(x) + ip((K)h));
  korvi_release(h);
  return r;
}

void boot() {
  ASSERT_EQ(korvi_init(nullptr), 0);
  korvi_set_diagnostics(0);
  gset(gik(gkeyn("cb", 2, 0)), aext((void*)cb, 1));
  ASSERT_EQ(ev("base:100"), "::");
}

TEST(EngineLock, CallbackReentersOnItsThread) {
  boot();
  EXPECT_EQ(ev("cb 5"), "105");
  EXPECT_EQ(ev("cb'1 2 3"), "101 102 103");
  // other threads wait while one evaluation calls back into the ABI
  std::atomic<int> bad{0};
  std::vector<std::thread> th;
  for (int t = 0; t < 6; t++)
    th.emplace_back([&, t] {
      for (int i = 0; i < 300; i++) {
        std::string want = std::to_string(100 + i + t);
        std::string src = "cb " + std::to_string(i + t);
        if (ev(src.c_str()) != want) bad++;
      }
      korvi_shutdown();
    });
  for (auto& x : th) x.join();
  EXPECT_EQ(bad.load(), 0);
}

TEST(EngineLock, ParallelWorkerCallsInWhileTheLockIsHeld) {
  boot();
  eng_lock();  // the thread that started the parallel work, waiting for its workers
  std::string got;
  std::thread w([&] {
    rc_sync = 1;  // as the parallel each marks its workers
    got = ev("cb 2");
    rc_sync = 0;
    korvi_shutdown();
  });
  w.join();
  eng_unlock();
  EXPECT_EQ(got, "102");
}

TEST(EngineLock, StopFromAnotherThread) {
  boot();
  EXPECT_EQ(ev("kept:7"), "::");
  // f is defined apart: a request that lands before a statement starts stops it at once, and
  // the later statements must not depend on what it would have set
  EXPECT_EQ(ev("f:{f x}"), "::");
  // tail call, loop statement, while over a monadic lambda, a trap, the workers of a
  // parallel each
  const char* endless[] = {"f 1", "i:0; while[1; i+:1]", "{x+1}/[{1};0]",
                           "@[{f x};1;`caught]", "`pe (f;!8)"};
  for (const char* src : endless) {
    std::string got;
    std::thread t([&] { got = ev(src); });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    korvi_request_stop();
    t.join();
    EXPECT_EQ(got.rfind("ERR 'stop", 0), 0u) << src << ": " << got;
    // the request ended with that evaluation; the session is intact
    EXPECT_EQ(ev("kept+1"), "8") << src;
  }
}

}  // namespace
