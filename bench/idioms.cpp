// The idiom verbs over 10M items in one run: a plain C loop on one thread and on all threads
// (chunks over the worker pool, output into a buffer made beforehand), the idiom on one thread
// and on all threads, its written-out form (idiom pass off) on one and on all threads, and the
// ordinary route of the idiom verb (fast paths off, all threads). Times are the best of 5, ms.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "runtime/k.h"
#include "runtime/eval.h"
#include "runtime/globals.h"
#include "fusion/fused.h"
#include "fusion/fzpar.h"
#include "fusion/idiom.h"
#include "timing.h"
#include "engine_run.h"

// row switches the thread count through the environment while the process runs; clearing the
// variable hands the choice back to the engine's default.
static void one() { setenv("KORVI_THREADS", "1", 1); }
static void all() { unsetenv("KORVI_THREADS"); }
// Storing each loop's result in a volatile keeps the compiler from dropping the loop as unused
// work.
static volatile int64_t sink;

// loop(s, e) -> int64 over [0, N): the C loop on one thread and on all threads
template <class F> static void row(const char* src, uint64_t N, F loop) {
  one();
  double c1 = best([&] { sink = loop((uint64_t)0, N); });
  double f1 = best([&] { run(src); });
  // The flag stays set across the call to all(), so both written-out timings fall between setting
  // and clearing it; fa is measured only after it is back to 0.
  fz_passes_off = 1;
  double w1 = best([&] { run(src); });
  all();
  double wa = best([&] { run(src); });
  fz_passes_off = 0;
  // The chunk results are added as unsigned integers. A float loop truncates its sum per chunk, so
  // this total can differ from the one-thread result; only the time is used.
  double ca = best([&] { sink = (int64_t)fz_par_sum(N, [&](uint64_t s, uint64_t e, uint32_t*) { return (uint64_t)loop(s, e); }); });
  double fa = best([&] { run(src); });
  fz_fast_off = 1;
  double o = best([&] { run(src); });
  // Without this reset, the next row would time its idiom columns with the fast paths off.
  fz_fast_off = 0;
  printf("%-30s C %6.2f %6.2f | idiom %6.2f %6.2f | written out %6.2f %6.2f | ordinary %6.2f\n", src, c1,
         ca, f1, fa, w1, wa, o);
}

int main() {
  kinit();
  const uint32_t N = 10000000;
  K ja = an(N, T_LONG), jb = an(N, T_LONG), fa = an(N, T_FLOAT), fb = an(N, T_FLOAT);
  K m = an(N, T_BYTE), hb = an(N, T_SHORT), gb = an(N, T_BYTE);
  for (uint32_t i = 0; i < N; i++) {
    // The product wraps at 32 bits before it is widened, so ja runs from -2000000000 to at most
    // 2294967295 and has both signs: i = 0 gives -2000000000, i = 1 gives 654435761.
    pJ(ja)[i] = (int64_t)(i * 2654435761u) - 2000000000ll, pJ(jb)[i] = i % 1000 - 500;
    pF(fa)[i] = (i % 997) / 997.0, pF(fb)[i] = 1.0 / (1 + i % 7);
    pB(m)[i] = (int8_t)(i % 3 == 0), pH(hb)[i] = (int16_t)(i % 1000);
    // The top byte of the wrapped product, read as signed: i = 1 gives 158, stored as -98.
    pB(gb)[i] = (int8_t)((i * 2654435761u) >> 24);
  }
  setg("ja", ja), setg("jb", jb), setg("fa", fa), setg("fb", fb), setg("m", m), setg("hb", hb);
  setg("gb", gb);
  const int64_t *x = pJ(ja), *y = pJ(jb);
  const double *f = pF(fa), *g = pF(fb);
  const int16_t* h = pH(hb);
  const int8_t *mk = pB(m), *b = pB(gb);
  // One buffer serves the long, double and int32 outputs in turn. N * 8 is 32-bit arithmetic, so N
  // must stay below 536870912.
  int64_t* out = (int64_t*)malloc(N * 8);
  double* fout = (double*)out;
  printf("columns: 1 thread, all threads\n");
  row("{+/x*y}[ja;jb]", N, [&](uint64_t s, uint64_t e) { int64_t t = 0; for (uint64_t i = s; i < e; i++) t += x[i] * y[i]; return t; });
  row("{+/x*y}[fa;fb]", N, [&](uint64_t s, uint64_t e) { double t = 0; for (uint64_t i = s; i < e; i++) t += f[i] * g[i]; return (int64_t)t; });
  row("{+/x<7}[ja]", N, [&](uint64_t s, uint64_t e) { int64_t t = 0; for (uint64_t i = s; i < e; i++) t += x[i] < 7; return t; });
  row("{+/x=y}[ja;jb]", N, [&](uint64_t s, uint64_t e) { int64_t t = 0; for (uint64_t i = s; i < e; i++) t += x[i] == y[i]; return t; });
  row("{+/x<300}[hb]", N, [&](uint64_t s, uint64_t e) { int64_t t = 0; for (uint64_t i = s; i < e; i++) t += h[i] < 300; return t; });
  row("{+/x<0.5}[fa]", N, [&](uint64_t s, uint64_t e) { int64_t t = 0; for (uint64_t i = s; i < e; i++) t += f[i] < 0.5; return t; });
  row("{+/x@&y}[ja;m]", N, [&](uint64_t s, uint64_t e) { int64_t t = 0; for (uint64_t i = s; i < e; i++) t += mk[i] ? x[i] : 0; return t; });
  row("{+/x@&y}[fa;m]", N, [&](uint64_t s, uint64_t e) { double t = 0; for (uint64_t i = s; i < e; i++) t += mk[i] ? f[i] : 0; return (int64_t)t; });
  row("{[v;x;m]+/(v+2*x)@&m}[fa;fb;m]", N, [&](uint64_t s, uint64_t e) { double t = 0; for (uint64_t i = s; i < e; i++) t += mk[i] ? f[i] + 2 * g[i] : 0; return (int64_t)t; });
  // C division truncates toward zero, so a negative value with a remainder needs one less: -7
  // gives q = -2, remainder -1, result -3, while -6 stays at -2.
  row("{_x%3}[ja]", N, [&](uint64_t s, uint64_t e) { for (uint64_t i = s; i < e; i++) { int64_t q = x[i] / 3; out[i] = q - (x[i] - q * 3 != 0 && x[i] < 0); } return out[s]; });
  row("{_x%4}[ja]", N, [&](uint64_t s, uint64_t e) { for (uint64_t i = s; i < e; i++) out[i] = x[i] >> 2; return out[s]; });
  row("{y+2*x}[fa;fb]", N, [&](uint64_t s, uint64_t e) { for (uint64_t i = s; i < e; i++) fout[i] = g[i] + 2 * f[i]; return (int64_t)fout[s]; });
  // Every index is written, but k advances only on a hit, so a miss is overwritten without a
  // branch. As k never passes i, a chunk stays inside its own range; with several chunks the hits
  // keep gaps between them.
  row("{&x<5}[gb]", N, [&](uint64_t s, uint64_t e) { int32_t* o = (int32_t*)out; uint64_t k = s; for (uint64_t i = s; i < e; i++) { o[k] = (int32_t)i; k += b[i] < 5; } return (int64_t)k; });
  row("{y@&x<5}[gb;fa]", N, [&](uint64_t s, uint64_t e) { uint64_t k = s; for (uint64_t i = s; i < e; i++) { fout[k] = f[i]; k += b[i] < 5; } return (int64_t)k; });
  // Each chunk counts into its own table and returns one counter, so the tables are not merged in
  // the all-threads time.
  row("{#'=x}[gb]", N, [&](uint64_t s, uint64_t e) { uint32_t t[256] = {0}; for (uint64_t i = s; i < e; i++) t[(uint8_t)b[i]]++; return (int64_t)t[7]; });
  // The 256 KiB table is allocated and zeroed per chunk, inside the timed work.
  row("{#'=x}[hb]", N, [&](uint64_t s, uint64_t e) { uint32_t* t = (uint32_t*)calloc(65536, 4); for (uint64_t i = s; i < e; i++) t[(uint16_t)h[i]]++; int64_t r = t[7]; free(t); return r; });
  free(out);
  return 0;
}
