// abi_lock.cpp: the cost of the engine lock: one uncontended lock and release, small C ABI
// calls on one thread, and the same calls from 4 threads at once (serialised by the lock).
#include <stdio.h>
#include <time.h>
#include <thread>
#include <vector>
#include "include/korvi.h"
#include "runtime/engine_lock.h"

static double now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

// n calls of f x on one thread
static void calls(int n) {
  korvi_handle a[1] = {korvi_eval_str("3")};
  for (int i = 0; i < n; i++) korvi_release(korvi_call("bf", a, 1));
  korvi_release(a[0]);
}

int main() {
  korvi_init(nullptr);
  korvi_release(korvi_eval_str("bf:{x+1}"));
  const int n = 2000000;
  double t0 = now();
  for (int i = 0; i < n; i++) { eng_lock(); eng_unlock(); }
  printf("%-34s %8.1f ns\n", "lock and release, uncontended", (now() - t0) / n * 1e9);
  t0 = now();
  for (int i = 0; i < n / 4; i++) korvi_release(korvi_eval_str("1+1"));
  printf("%-34s %8.1f ns\n", "korvi_eval_str \"1+1\"", (now() - t0) / (n / 4) * 1e9);
  t0 = now();
  calls(n / 4);
  printf("%-34s %8.1f ns\n", "korvi_call bf 3, one thread", (now() - t0) / (n / 4) * 1e9);
  t0 = now();
  std::vector<std::thread> th;
  for (int t = 0; t < 4; t++) th.emplace_back([&] { calls(n / 16); korvi_shutdown(); });
  for (auto& x : th) x.join();
  printf("%-34s %8.1f ns\n", "korvi_call bf 3, 4 threads, per call", (now() - t0) / (n / 4) * 1e9);
  return 0;
}
