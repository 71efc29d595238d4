// exit.cpp: the builtin exit: runs the library's .z.exit callback with the status when one is
// defined, then ends the process through the C library's exit (so at-exit handlers run).
#include "language/apply.h"
#include "language/nyi.h"
#include "runtime/globals.h"
#include "runtime/syscmd.h"
#include <stdio.h>
#include <stdlib.h>

static K zexit() {
  static const char* const names[2] = {".z.exit", "z.exit"};
  for (const char* nm : names) {
    int32_t s = gfindk(gkeyn(nm, strlen(nm), 0));
    if (s >= 0) {
      K v = gval(s);
      if (v && is_func(tp(v))) return v;
    }
  }
  return 0;
}

K qx(K x) {
  if (sys_peer_eval) return m0(x), err0("access");  // a peer's message cannot end the server
  int t = tp(x);
  int64_t st = t == T_IA ? ip(x) : t == T_JA ? bxj(x) : 1;
  m0(x);
  K f = zexit();
  if (f) {
    uint8_t q = kerr.kodiagq;
    kerr.kodiagq = 1;
    K r = _1(mR(f), aint(st));
    m0(f);
    if (r) m0(r);
    err_clear();
    kerr.kodiagq = q;
  }
  fflush(0);
  exit((int)st);
}
