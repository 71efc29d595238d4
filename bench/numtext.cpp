// numtext.cpp: time of the shortest float text sf and the integer text sl against
// std::to_chars on the same values, in one run.
#include <charconv>
#include <chrono>
#include <random>
#include <stdio.h>
#include <vector>
#include "runtime/k.h"
#include "runtime/numtext.h"

static double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

int main() {
  const int N = 5000000;
  std::mt19937_64 g(7);
  std::uniform_real_distribution<double> u(-1e9, 1e9);
  std::vector<double> d(N);
  std::vector<int64_t> j(N);
  // The arithmetic shift by 0 to 59 bits keeps the sign and varies the length of the longs.
  for (int i = 0; i < N; i++) d[i] = u(g), j[i] = (int64_t)g() >> (g() % 60);
  char b[64];
  uint64_t sink = 0;
  auto t0 = std::chrono::steady_clock::now();
  // sfd returns the end of the text it wrote, so the difference is its length; summing the lengths
  // gives each conversion a use.
  for (int i = 0; i < N; i++) sink += (uint64_t)(sfd(b, d[i]) - b);
  double a = ms_since(t0);
  t0 = std::chrono::steady_clock::now();
  // Without a format argument to_chars writes the shortest text that reads back as the same
  // double, at most 24 characters.
  for (int i = 0; i < N; i++) sink += (uint64_t)(std::to_chars(b, b + 64, d[i]).ptr - b);
  double c = ms_since(t0);
  printf("sf        %d doubles: %8.1f ms   std::to_chars %8.1f ms\n", N, a, c);
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < N; i++) sink += (uint64_t)(sl(b, j[i]) - b);
  a = ms_since(t0);
  t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < N; i++) sink += (uint64_t)(std::to_chars(b, b + 64, j[i]).ptr - b);
  c = ms_since(t0);
  printf("sl        %d longs:   %8.1f ms   std::to_chars %8.1f ms\n", N, a, c);
  // The factor 0 makes the exit status 0 whatever sink holds.
  return (int)(sink & 1) * 0;
}
