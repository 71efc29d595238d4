// timing.h: the clock and the best-of-n timer the benchmarks share.
#pragma once
#include <chrono>

static inline double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// the fastest of reps runs of f, in milliseconds
template <class F> static double best(F f, int reps = 5) {
  double b = 1e30;
  for (int i = 0; i < reps; i++) {
    double t = now();
    f();
    t = now() - t;
    if (t < b) b = t;
  }
  return b * 1e3;
}
