// @[x;i;+;1], @[x;i;:;y] and @[x;i;|;y] on a 10-million-item long vector held once, with 10
// million random indexes, on the value itself and on a global amended by name, against a
// plain C scatter loop over the same data in the same run.
#include <chrono>
#include <stdio.h>
#include "runtime/k.h"
#include "runtime/globals.h"
#include "language/amend.h"
#include "language/apply.h"
#include "language/verbs.h"

static double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

template <class F> static double best(F f, int reps = 5) {
  double b = 1e9;
  for (int r = 0; r < reps; r++) { double t = now(); f(); double d = now() - t; if (d < b) b = d; }
  return b;
}

int main() {
  kinit();
  const uint32_t N = 10000000, M = 10000000;
  K x = an(N, T_LONG);
  for (uint32_t i = 0; i < N; i++) pJ(x)[i] = i;
  K ix = an(M, T_LONG), y = an(M, T_LONG);
  uint64_t s = 88172645463325252ull;
  for (uint32_t i = 0; i < M; i++) {
    s ^= s << 13, s ^= s >> 7, s ^= s << 17;
    pJ(ix)[i] = (int64_t)(s % N);
    pJ(y)[i] = (int64_t)(s >> 40);
  }
  const int64_t* p = pJ(ix);
  const int64_t* q = pJ(y);
  volatile int64_t sink = 0;
  printf("amend of %u longs at %u random positions\n", N, M);
  K gname = asym(us("bv"));
  int32_t slot = gi(gname);
  gset(slot, mR(x));
  m0(x);  // the global holds the vector once
  struct Op { const char* name; int verb; bool atom; };
  const Op ops[] = {{"+ 1", V_PLUS, true}, {": y", V_COLON, false}, {"| y", V_BAR, false}};
  for (const Op& o : ops) {
    double plain = best([&] {
      int64_t* d = pJ(gval(slot));
      for (uint32_t k = 0; k < M; k++) {
        int64_t j = p[k];
        if ((uint64_t)j >= N) return;
        if (o.verb == V_PLUS) d[j] += 1;
        else if (o.verb == V_COLON) d[j] = q[k];
        else d[j] = d[j] > q[k] ? d[j] : q[k];
      }
      sink = d[0];
    });
    K yv = o.atom ? ai(1) : y;
    double value = best([&] {
      K v = gval(slot);
      __atomic_store_n(&gv[slot], NIL, __ATOMIC_RELEASE);
      K a[4] = {v, ix, av2(o.verb), yv};
      K r = a8(a, 4);
      gv[slot] = r;
    });
    double byname = best([&] {
      K a[4] = {gname, ix, av2(o.verb), yv};
      K r = a8q(a, 4);
      m0(r);
    });
    printf("  @[x;i;%s]  plain C %.1f ms  value %.1f ms  by name %.1f ms\n", o.name, plain * 1e3,
           value * 1e3, byname * 1e3);
  }
  m0(ix);
  m0(y);
  return sink == 42;
}
