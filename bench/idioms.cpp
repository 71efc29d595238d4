// The idiom verbs over 10M items against a plain C loop (one thread) and the written-out form
// (idiom pass off) in one run: the fast path at one thread and at all threads, and the
// ordinary route of the idiom verb (fast paths off).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "runtime/k.h"
#include "runtime/eval.h"
#include "runtime/globals.h"
#include "fusion/fused.h"
#include "fusion/idiom.h"
#include "timing.h"

static void setg(const char* name, K v) {
  int32_t s = gik(gkeyn(name, strlen(name), 1));
  if (gv[s]) m0(gv[s]);
  gv[s] = v;
}
static void run(const char* src) {
  K r = evn(src, 0, 0);
  if (!r) { fprintf(stderr, "failed: %s\n", src); exit(1); }
  m0(r);
}
static void row(const char* src, double c) {
  setenv("KORVI_THREADS", "1", 1);
  double one = best([&] { run(src); });
  unsetenv("KORVI_THREADS");
  double all = best([&] { run(src); });
  fz_fast_off = 1;
  double ord = best([&] { run(src); });
  fz_fast_off = 0;
  fz_passes_off = 1;
  double wr = best([&] { run(src); });
  fz_passes_off = 0;
  printf("%-26s C %7.2f ms | fast 1 thread %7.2f | all %7.2f | ordinary route %7.2f | written out %7.2f\n",
         src, c, one, all, ord, wr);
}
static volatile int64_t sink_j;
static volatile double sink_f;

int main() {
  kinit();
  const uint32_t N = 10000000;
  K ja = an(N, T_LONG), jb = an(N, T_LONG), fa = an(N, T_FLOAT), fb = an(N, T_FLOAT);
  K m = an(N, T_BYTE), hb = an(N, T_SHORT);
  for (uint32_t i = 0; i < N; i++) {
    pJ(ja)[i] = (int64_t)(i * 2654435761u) - 2000000000ll, pJ(jb)[i] = i % 1000 - 500;
    pF(fa)[i] = (i % 997) / 997.0, pF(fb)[i] = 1.0 / (1 + i % 7);
    pB(m)[i] = (int8_t)(i % 3 == 0), pH(hb)[i] = (int16_t)(i % 1000);
  }
  setg("ja", ja), setg("jb", jb), setg("fa", fa), setg("fb", fb), setg("m", m), setg("hb", hb);
  const int64_t *x = pJ(ja), *y = pJ(jb);
  const double *f = pF(fa), *g = pF(fb);
  double c;
  c = best([&] { int64_t s = 0; for (uint32_t i = 0; i < N; i++) s += x[i] * y[i]; sink_j = s; });
  row("{+/x*y}[ja;jb]", c);
  c = best([&] { int64_t s = 0; for (uint32_t i = 0; i < N; i++) s += x[i] < 7; sink_j = s; });
  row("{+/x<7}[ja]", c);
  c = best([&] { int64_t s = 0; for (uint32_t i = 0; i < N; i++) s += pH(hb)[i] < 300; sink_j = s; });
  row("{+/x<300}[hb]", c);
  c = best([&] { int64_t s = 0; for (uint32_t i = 0; i < N; i++) s += f[i] < 0.5; sink_j = s; });
  row("{+/x<0.5}[fa]", c);
  c = best([&] { int64_t s = 0; for (uint32_t i = 0; i < N; i++) s += pB(m)[i] ? x[i] : 0; sink_j = s; });
  row("{+/x@&y}[ja;m]", c);
  c = best([&] { int64_t s = 0; for (uint32_t i = 0; i < N; i++) { int64_t q = x[i] / 3; s += q - (x[i] - q * 3 != 0 && x[i] < 0); } sink_j = s; });
  row("{_x%3}[ja]", c);
  c = best([&] { double s = 0; for (uint32_t i = 0; i < N; i++) s += f[i] + 2 * g[i]; sink_f = s; });
  row("{y+2*x}[fa;fb]", c);
  return 0;
}
