// parse.cpp: time of "J"$ "F"$ "D"$ "P"$ over 10 million strings each (mixed-length integers,
// shortest-form floats, dates, timestamps with nine fraction digits) against loops of strtoll,
// std::from_chars<int64_t>, strtod, std::from_chars<double> and a from_chars field loop with
// the civil-day formula over the same strings; checks that all give the same values.
// Usage: bench_parse [count] (default 10000000).
#include <charconv>
#include <chrono>
#include <random>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "arith/textparse.h"
#include "include/korvi.h"
#include "language/apply.h"
#include "runtime/eval.h"
#include "runtime/numtext.h"

static double ms_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}
using clk = std::chrono::steady_clock;

// days from 2000.01.01 to y.m.d (Gregorian, eras of 400 years)
static int64_t civil_days(int64_t y, int64_t m, int64_t d) {
  y -= m <= 2;
  int64_t era = (y >= 0 ? y : y - 399) / 400;
  int64_t yoe = y - era * 400;
  int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 730425;
}

// the strings as a general list of char vectors
static K klist(const std::vector<std::string>& s) {
  K r = an((uint32_t)s.size(), T_LIST);
  for (size_t i = 0; i < s.size(); i++) pK(r)[i] = aCn(s[i].data(), s[i].size());
  return r;
}

// x$list, the list held by a second reference as a variable would hold it (so the time is the
// parse, not the release of the strings); returns the vector and sets the time
static K run(char letter, const std::vector<std::string>& s, double* ms) {
  K l = klist(s);
  auto t0 = clk::now();
  K r = dlr(ac(letter), mR(l));
  *ms = ms_since(t0);
  m0(l);
  if (!r) { fprintf(stderr, "%c$ failed: %.*s\n", letter, (int)err_len(), err_ptr()); exit(1); }
  return r;
}

static int bad = 0;
static void same(const char* what, const int64_t* a, const int64_t* b, size_t n) {
  for (size_t i = 0; i < n; i++)
    if (a[i] != b[i]) {
      printf("MISMATCH %s at %zu: %lld vs %lld\n", what, i, (long long)a[i], (long long)b[i]);
      bad = 1;
      return;
    }
}

int main(int argc, char** argv) {
  size_t N = argc > 1 ? strtoull(argv[1], 0, 10) : 10000000;
  setenv("KORVI_DIAG", "0", 1);
  // the library (qcst reads "J" and "F"): KORVI_HOME, else the lib/ of the tree it runs in
  const char* home = getenv("KORVI_HOME");
  if (korvi_init(home ? home : "lib") < 0 || !evn("qcst", 0, 0)) {
    fprintf(stderr, "no qcst: run from the source tree or set KORVI_HOME\n");
    return 1;
  }
  std::mt19937_64 g(11);
  std::vector<std::string> s(N);
  std::vector<int64_t> want(N), got(N);
  char b[64];
  double tk, tc1, tc2;

  // ---- integers of 1 to 19 digits, a third negative
  for (size_t i = 0; i < N; i++) {
    int64_t v = (int64_t)(g() >> (1 + g() % 63));
    if (g() % 3 == 0) v = -v;
    s[i] = std::string(b, sl(b, v));
  }
  K r = run('J', s, &tk);
  auto t0 = clk::now();
  for (size_t i = 0; i < N; i++) want[i] = strtoll(s[i].c_str(), 0, 10);
  tc1 = ms_since(t0);
  t0 = clk::now();
  for (size_t i = 0; i < N; i++) std::from_chars(s[i].data(), s[i].data() + s[i].size(), got[i]);
  tc2 = ms_since(t0);
  same("J strtoll", pJ(r), want.data(), N);
  same("J from_chars", pJ(r), got.data(), N);
  printf("\"J\"$ %zu ints:       %8.1f ms   strtoll %8.1f ms   from_chars %8.1f ms\n", N, tk, tc1, tc2);
  m0(r);

  // ---- shortest-form floats over many magnitudes
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (size_t i = 0; i < N; i++) {
    double d = u(g) * __builtin_pow(10.0, (double)((int)(g() % 40) - 20));
    s[i] = std::string(b, sfd(b, d));
  }
  r = run('F', s, &tk);
  std::vector<double> wf(N), gf(N);
  t0 = clk::now();
  for (size_t i = 0; i < N; i++) wf[i] = strtod(s[i].c_str(), 0);
  tc1 = ms_since(t0);
  t0 = clk::now();
  for (size_t i = 0; i < N; i++) std::from_chars(s[i].data(), s[i].data() + s[i].size(), gf[i]);
  tc2 = ms_since(t0);
  same("F strtod", pJ(r), (const int64_t*)wf.data(), N);
  same("F from_chars", pJ(r), (const int64_t*)gf.data(), N);
  printf("\"F\"$ %zu floats:     %8.1f ms   strtod  %8.1f ms   from_chars %8.1f ms\n", N, tk, tc1, tc2);
  m0(r);

  // ---- dates 1900 to 2100
  for (size_t i = 0; i < N; i++) {
    int y = 1900 + (int)(g() % 200), m = 1 + (int)(g() % 12), d = 1 + (int)(g() % 28);
    s[i] = std::string(b, (size_t)snprintf(b, sizeof b, "%04d.%02d.%02d", y, m, d));
  }
  r = run('D', s, &tk);
  t0 = clk::now();
  for (size_t i = 0; i < N; i++) {
    const char* p = s[i].data();
    const char* e = p + s[i].size();
    int y = 0, m = 0, d = 0;
    p = std::from_chars(p, e, y).ptr + 1;
    p = std::from_chars(p, e, m).ptr + 1;
    std::from_chars(p, e, d);
    want[i] = civil_days(y, m, d);
  }
  tc1 = ms_since(t0);
  for (size_t i = 0; i < N; i++) got[i] = pI(r)[i];
  same("D fields", got.data(), want.data(), N);
  printf("\"D\"$ %zu dates:      %8.1f ms   from_chars fields %8.1f ms\n", N, tk, tc1);
  m0(r);

  // ---- timestamps with nine fraction digits
  for (size_t i = 0; i < N; i++) {
    int y = 1900 + (int)(g() % 200), m = 1 + (int)(g() % 12), d = 1 + (int)(g() % 28);
    int hh = (int)(g() % 24), mm = (int)(g() % 60), ss = (int)(g() % 60), ns = (int)(g() % 1000000000);
    s[i] = std::string(b, (size_t)snprintf(b, sizeof b, "%04d.%02d.%02dD%02d:%02d:%02d.%09d", y, m, d,
                                           hh, mm, ss, ns));
  }
  r = run('P', s, &tk);
  t0 = clk::now();
  for (size_t i = 0; i < N; i++) {
    const char* p = s[i].data();
    const char* e = p + s[i].size();
    int f[7] = {0};
    for (int k = 0; k < 7; k++) p = std::from_chars(p, e, f[k]).ptr + 1;
    want[i] = civil_days(f[0], f[1], f[2]) * 86400000000000ll + f[3] * 3600000000000ll +
              f[4] * 60000000000ll + f[5] * 1000000000ll + f[6];
  }
  tc1 = ms_since(t0);
  same("P fields", pJ(r), want.data(), N);
  printf("\"P\"$ %zu timestamps: %8.1f ms   from_chars fields %8.1f ms\n", N, tk, tc1);
  m0(r);
  printf(bad ? "results differ\n" : "results equal\n");
  return bad;
}
