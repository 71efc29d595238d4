// vm.cpp: the bytecode VM on interpreter-bound loops (a while loop on a global, a tail-called
// countdown, calls of a small lambda), run by the engine linked in, by the shared library
// loaded through dlopen (whose thread-locals are reached through TLS descriptors, as in a
// plug-in host or the Python module), and against the same loop written in C. Then the cases
// a slower change must show, as medians and the fastest run at all threads and at one: fib 25
// (at most 7 ms), a while loop of 10M steps over a lambda's locals, and the two-column sort
// `sym`time xasc of a 10M-row table (KORVI_BENCH_N rows) beside its one-column `time xasc
// (under 3x).
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include "include/korvi.h"
#include "bench/engine_run.h"
#include "bench/abi_run.h"

static volatile int64_t sink;

struct Lib {  // the entries of the dlopen'd library
  int (*init)(const char*);
  korvi_handle (*eval)(const char*);
  void (*release)(korvi_handle);
};

static bool lib_open(Lib* l) {
  void* h = dlopen(KORVI_LIB_PATH, RTLD_NOW | RTLD_LOCAL);
  if (!h) { printf("dlopen %s: %s\n", KORVI_LIB_PATH, dlerror()); return false; }
  l->init = (int (*)(const char*))dlsym(h, "korvi_init");
  l->eval = (korvi_handle(*)(const char*))dlsym(h, "korvi_eval_str");
  l->release = (void (*)(korvi_handle))dlsym(h, "korvi_release");
  if (!l->init || !l->eval || !l->release) { puts("dlsym failed"); return false; }
  l->init(0);
  return true;
}

// median and fastest ms of reps runs of src, printed after what
static double timed(const char* what, const char* src, int reps, const char* goal) {
  double mn, md = med_of([&] { run(src); }, reps, &mn);
  printf("  %-40s median %8.2f ms   fastest %8.2f ms   %s\n", what, md, mn, goal);
  return md;
}

static void regressions() {
  const char* e = getenv("KORVI_BENCH_N");
  long long n = e && atoll(e) > 0 ? atoll(e) : 10000000;
  char src[160];
  snprintf(src, sizeof src, "bq:([]sym:%lld?`$\"sym\",/:$!1000;time:2020.01.01D09:30+(+\\%lld?4000);px:%lld?100.)",
           n, n, n);
  run("fib:{$[x<2;x;fib[x-1]+fib[x-2]]};wl:{s:0;i:0;while[i<x;s+:i;i+:1];s}");
  run(src);
  printf("\ncases a slower change shows (%lld rows to sort)\n", n);
  for (const char* th : {"", "1"}) {
    if (*th) setenv("KORVI_THREADS", th, 1);
    else unsetenv("KORVI_THREADS");
    printf(" %s\n", *th ? "one thread" : "all threads");
    timed("fib 25", "fib 25", 21, "(goal: at most 7 ms)");
    timed("while loop of 10M steps", "wl 10000000", 7, "");
    double one = timed("one-column sort `time xasc", "`time xasc bq", 5, "");
    double two = timed("two-column sort `sym`time xasc", "`sym`time xasc bq", 5, "");
    printf("  %-40s %.2fx   (goal: under 3x)\n", "two-column against one-column sort", two / one);
  }
  unsetenv("KORVI_THREADS");
  run("bq:0");
}

int main() {
  if (!abi_boot()) return 1;
  Lib lib{};
  bool dl = lib_open(&lib);
  const int64_t n = 5000000;
  struct { const char* name; const char* src; } cases[] = {
      {"while on a global", "bi:0;while[bi<5000000;bi+:1];bi"},
      {"tail-call countdown", "{$[x;o x-1;0]}[5000000]"},
      {"lambda call per step", "bf:{x+1};bj:0;do[5000000;bj:bf bj];bj"},
  };
  double c0 = now();
  int64_t a = 0;
  for (int64_t i = 0; i < n; i++) { a += 1; sink = a; }
  double cc = (now() - c0) / (double)n * 1e9;
  printf("%-22s %10s %10s %10s\n", "loop", "linked ns", "dlopen ns", "C ns/step");
  for (auto& c : cases) {
    double t0 = now();
    K r = evn(c.src, 0, 0);
    double t = (now() - t0) / (double)n * 1e9;
    if (!r) { printf("%-22s failed\n", c.name); continue; }
    m0(r);
    double td = -1;
    if (dl) {
      t0 = now();
      korvi_handle h = lib.eval(c.src);
      td = (now() - t0) / (double)n * 1e9;
      if (!h) { printf("%-22s failed in the dlopen'd library\n", c.name); continue; }
      lib.release(h);
    }
    printf("%-22s %10.1f %10.1f %10.2f\n", c.name, t, td, cc);
  }
  regressions();
  return 0;
}
