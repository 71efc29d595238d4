// timing.h: the clock and the best-of-n timer the benchmarks share.
#pragma once
#include <algorithm>
#include <chrono>
#include <vector>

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
// median milliseconds of a and of b over reps runs taken in turn, so that both see the same
// load of the machine
template <class A, class B> static void med_pair(A a, B b, int reps, double* ma, double* mb) {
  std::vector<double> ta, tb;
  for (int i = 0; i < reps; i++) {
    double t = now();
    a();
    ta.push_back((now() - t) * 1e3);
    t = now();
    b();
    tb.push_back((now() - t) * 1e3);
  }
  std::sort(ta.begin(), ta.end());
  std::sort(tb.begin(), tb.end());
  *ma = ta[reps / 2], *mb = tb[reps / 2];
}
// median milliseconds of reps runs of f; the fastest run in *mn when asked
template <class F> static double med_of(F f, int reps, double* mn = nullptr) {
  std::vector<double> t;
  for (int i = 0; i < reps; i++) {
    double s = now();
    f();
    t.push_back((now() - s) * 1e3);
  }
  std::sort(t.begin(), t.end());
  if (mn) *mn = t[0];
  return t[t.size() / 2];
}
