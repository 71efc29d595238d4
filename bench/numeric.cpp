// The numeric builtins against plain C loops in one run, at one thread and at all threads:
// wsm and cvm on 10M float64, and moving sums and averages (windows 10 and 1000) on 10M
// float64 and int64. It also checks the answers: wsm identical at every thread count and
// close to an exact sum, cvm close to a compensated two-pass reference, float window sums
// within their error bound of exact integer prefix sums, integer windows bit for bit.
#include "bench/timing.h"
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <vector>
#include "runtime/k.h"

K wsmC(K a);
K cvmC(K a);
K mwC(K a);

// Both factors divide our time by the C loop's, so 20 ms against 10 ms prints 2.00x.
static void row(const char* what, double c, double one, double all) {
  printf("%-34s C %8.2f ms   ours 1 thread %8.2f ms (%.2fx)   all threads %8.2f ms (%.2fx)\n", what, c,
         one, one / c, all, all / c);
}
static int bad = 0;
static void check(bool ok, const char* what) {
  if (!ok) { printf("MISMATCH: %s\n", what); bad = 1; }
}
// mR adds a reference to each operand, so main's vectors outlive the list and can be passed again
// on the next run.
static K pair(K a, K b) {
  K r = an(2, T_LIST);
  pK(r)[0] = mR(a), pK(r)[1] = mR(b);
  return r;
}
// main passes op 0 for sums, 1 for averages, 4 for minima and 5 for maxima; w is the window length
// in items.
static K mw3(int op, int w, K x) {
  K r = an(3, T_LIST);
  pK(r)[0] = ai(op), pK(r)[1] = ai(w), pK(r)[2] = mR(x);
  return r;
}
static volatile double sink_f;

int main() {
  kinit();
  const uint32_t N = 10000000;
  // multiples of 2^-20 in [0, 1): their products are exact in 2^-40 units
  K x = an(N, T_FLOAT), y = an(N, T_FLOAT), jx = an(N, T_LONG);
  // The xorshift state must start nonzero, as zero only ever yields zero; the fixed seed repeats
  // the same data each run.
  uint64_t s = 88172645463325252ull;
  auto rnd = [&] { s ^= s << 13, s ^= s >> 7, s ^= s << 17; return s; };
  for (uint32_t i = 0; i < N; i++) {
    // The shift keeps the top 20 bits, 0 to 1048575, so dividing by 2^20 loses nothing: 524288
    // becomes 0.5.
    pF(x)[i] = (double)(rnd() >> 44) / 1048576.0, pF(y)[i] = (double)(rnd() >> 44) / 1048576.0;
    pJ(jx)[i] = (int64_t)(rnd() % 2000001) - 1000000;
  }
  const double *px = pF(x), *py = pF(y);
  // f runs repeatedly under both thread settings, so it must build its argument and release its
  // result itself each time.
  auto ours = [&](auto f) {
    setenv("KORVI_THREADS", "1", 1);
    double one = best(f);
    unsetenv("KORVI_THREADS");
    double all = best(f);
    return std::make_pair(one, all);
  };

  // ---- wsm ----
  double tc = best([&] {
    double a = 0;
    for (uint32_t i = 0; i < N; i++) a += px[i] * py[i];
    sink_f = a;
  });
  auto to = ours([&] { K r = wsmC(pair(x, y)); sink_f = bxf(r); m0(r); });
  row("wsm, 10M float64", tc, to.first, to.second);
  __int128 ex = 0;
  double mag = 0;
  for (uint32_t i = 0; i < N; i++) {
    // Each scaled factor is an integer below 2^20 and each product is below 2^40; ten million of
    // them could pass 2^63, hence the 128-bit sum.
    ex += (__int128)(px[i] * 1048576.0) * (__int128)(py[i] * 1048576.0);
    mag += fabs(px[i] * py[i]);
  }
  double exact = (double)ex / 1099511627776.0;
  double w1, wn;
  setenv("KORVI_THREADS", "1", 1);
  { K r = wsmC(pair(x, y)); w1 = bxf(r); m0(r); }
  setenv("KORVI_THREADS", "7", 1);
  { K r = wsmC(pair(x, y)); wn = bxf(r); m0(r); }
  unsetenv("KORVI_THREADS");
  // memcmp compares the bits, so even a last-place difference between 1 and 7 threads fails.
  check(memcmp(&w1, &wn, 8) == 0, "wsm differs between thread counts");
  check(fabs(w1 - exact) <= 1e-12 * mag, "wsm far from the exact dot product");

  // ---- cvm ----
  tc = best([&] {
    double sx = 0, sy = 0;
    for (uint32_t i = 0; i < N; i++) sx += px[i], sy += py[i];
    double mx = sx / N, my = sy / N, c = 0, a = 0, b = 0;
    for (uint32_t i = 0; i < N; i++) {
      double dx = px[i] - mx, dy = py[i] - my;
      c += dx * dy, a += dx * dx, b += dy * dy;
    }
    sink_f = a + b + c;
  });
  to = ours([&] { m0(cvmC(pair(x, y))); });
  row("cvm, 10M float64", tc, to.first, to.second);
  {
    // compensated two-pass reference
    auto ksum = [](double& s, double& c, double v) {
      double t = s + v;
      // The larger operand recovers what rounding dropped from t: with s = 1e16 and v = 1, t stays
      // 1e16 and c gains 1. The total is s + c.
      c += fabs(s) >= fabs(v) ? (s - t) + v : (v - t) + s;
      s = t;
    };
    double sx = 0, cx = 0, sy = 0, cy = 0;
    for (uint32_t i = 0; i < N; i++) ksum(sx, cx, px[i]), ksum(sy, cy, py[i]);
    double mx = (sx + cx) / N, my = (sy + cy) / N;
    double r[3] = {0, 0, 0}, c[3] = {0, 0, 0}, m[3] = {0, 0, 0};
    for (uint32_t i = 0; i < N; i++) {
      double dx = px[i] - mx, dy = py[i] - my;
      ksum(r[0], c[0], dx * dy), ksum(r[1], c[1], dx * dx), ksum(r[2], c[2], dy * dy);
      // The products dx * dy have mixed signs and may nearly cancel, so the tolerance scales with
      // the sum of their magnitudes, not with the result.
      m[0] += fabs(dx * dy), m[1] += dx * dx, m[2] += dy * dy;
    }
    K k = cvmC(pair(x, y));
    check(pF(k)[3] == (double)N, "cvm count");
    for (int j = 0; j < 3; j++) check(fabs(pF(k)[j] - (r[j] + c[j])) <= 1e-9 * m[j], "cvm sums");
    m0(k);
  }

  // ---- moving sums and averages ----
  std::vector<double> fo(N);
  // jo keeps the running sums of the timed C loop below, which later serve as the expected integer
  // answer.
  std::vector<int64_t> jo(N);
  for (int w : {10, 1000}) {
    char what[64];
    snprintf(what, sizeof what, "mw sum w=%d, 10M float64", w);
    tc = best([&] {
      double a = 0;
      for (uint32_t i = 0; i < N; i++) {
        a += px[i];
        // Nothing is dropped until the window is full; with w = 10, i = 10 adds item 10 and drops
        // item 0.
        if (i >= (uint32_t)w) a -= px[i - w];
        fo[i] = a;
      }
    });
    to = ours([&] { m0(mwC(mw3(0, w, x))); });
    row(what, tc, to.first, to.second);
    snprintf(what, sizeof what, "mw avg w=%d, 10M float64", w);
    to = ours([&] { m0(mwC(mw3(1, w, x))); });
    // tc is still the sum loop's time, so averages are measured against a loop without the
    // division.
    row(what, tc, to.first, to.second);
    snprintf(what, sizeof what, "mw sum w=%d, 10M int64", w);
    tc = best([&] {
      int64_t a = 0;
      const int64_t* p = pJ(jx);
      for (uint32_t i = 0; i < N; i++) {
        a += p[i];
        if (i >= (uint32_t)w) a -= p[i - w];
        jo[i] = a;
      }
    });
    to = ours([&] { m0(mwC(mw3(0, w, jx))); });
    row(what, tc, to.first, to.second);
    snprintf(what, sizeof what, "mw avg w=%d, 10M int64", w);
    to = ours([&] { m0(mwC(mw3(1, w, jx))); });
    row(what, tc, to.first, to.second);

    // float sums against exact prefix sums in 2^-20 units
    K r = mwC(mw3(0, w, x));
    std::vector<int64_t> pre(N + 1, 0);
    // pre[i + 1] totals items 0 to i, so the window from lo to i is pre[i + 1] - pre[lo] with no
    // rounding.
    for (uint32_t i = 0; i < N; i++) pre[i + 1] = pre[i] + (int64_t)(px[i] * 1048576.0);
    bool ok = true;
    for (uint32_t i = 0; i < N && ok; i++) {
      uint32_t lo = i + 1 >= (uint32_t)w ? i + 1 - w : 0;
      double e = (double)(pre[i + 1] - pre[lo]) / 1048576.0;
      // Values are below 1, so w bounds the window's sum; for w = 10 the allowance is about
      // 9.1e-12.
      ok = fabs(pF(r)[i] - e) <= (w + 8192) * ldexp(1.0, -53) * (double)w;
    }
    check(ok, "float window sums beyond their bound");
    m0(r);
    // integer sums, minima and maxima bit for bit
    r = mwC(mw3(0, w, jx));
    check(memcmp(pJ(r), jo.data(), 8ull * N) == 0, "integer window sums");
    m0(r);
    for (int op : {4, 5}) {
      K q = mwC(mw3(op, w, jx));
      const int64_t* p = pJ(jx);
      bool same = true;
      // Each probe rescans its whole window, so only every 997th position is tested, about 10,000
      // per operation.
      for (uint32_t i = 0; i < N && same; i += 997) {
        uint32_t lo = i + 1 >= (uint32_t)w ? i + 1 - w : 0;
        int64_t b = p[lo];
        for (uint32_t k = lo; k <= i; k++) b = op == 4 ? (p[k] < b ? p[k] : b) : (p[k] > b ? p[k] : b);
        same = pJ(q)[i] == b;
      }
      check(same, op == 4 ? "integer window minima" : "integer window maxima");
      m0(q);
    }
  }
  m0(x), m0(y), m0(jx);
  printf(bad ? "checks FAILED\n" : "all checks passed\n");
  return bad;
}
