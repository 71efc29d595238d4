// vm.cpp: the bytecode VM on interpreter-bound loops (a while loop on a global, a tail-called
// countdown, calls of a small lambda), run by the engine linked in, by the shared library
// loaded through dlopen (whose thread-locals are reached through TLS descriptors, as in a
// plug-in host or the Python module), and against the same loop written in C.
#include <dlfcn.h>
#include <stdio.h>
#include <time.h>
#include "include/korvi.h"
#include "runtime/k.h"
#include "runtime/eval.h"

static double now() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}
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

int main() {
  kinit();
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
  return 0;
}
