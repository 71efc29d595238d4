// Indexed assignment from the VM's entry (ixca): 10 million x[i]:v and x[i]+:v on a long
// vector held once (10 million items, and 100 thousand to show the time per assignment does
// not grow with the length: the same positions in both), x[i;j]:v on a list of vectors,
// d[k;i]:v on a dict of vectors, and t[`b;i]:v (a column) and t[i;`b]:v (a cell) on a table
// of 100 thousand and 10 million rows, with the resolved route on and off, against a plain C
// loop writing the same items. The general route copies a table's column per assignment, so
// it runs fewer of them.
#include <chrono>
#include <stdio.h>
#include "runtime/k.h"
#include "language/amend.h"
#include "language/verbs.h"

static double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

static uint64_t rs = 88172645463325252ull;
static inline uint64_t rnd() { rs ^= rs << 13, rs ^= rs >> 7, rs ^= rs << 17; return rs; }

static K longs(uint32_t n) {
  K x = an(n, T_LONG);
  for (uint32_t i = 0; i < n; i++) pJ(x)[i] = i;
  return x;
}

// M assignments through ixca; path(k) builds the k-th index path (a new general list)
template <class P>
static double run(K* slot, uint32_t M, int dyad, P path) {
  double t = now();
  for (uint32_t k = 0; k < M; k++) {
    K i = path(k);
    if (ixca(slot, *slot, i, ai((int32_t)k), dyad, 0)) { printf("failed\n"); return 0; }
    m0(i);
  }
  return now() - t;
}

static K path1(int64_t p) { K i = an(1, T_LIST); pK(i)[0] = ai((int32_t)p); return i; }
static K path2(K a, K b) { K i = an(2, T_LIST); pK(i)[0] = a; pK(i)[1] = b; return i; }

int main() {
  kinit();
  const uint32_t M = 10000000;
  uint32_t* pos = (uint32_t*)malloc(sizeof(uint32_t) * M);
  volatile int64_t sink = 0;
  for (int on = 1; on >= 0; on--) {
    ixres = on;
    printf("resolved route %s\n", on ? "on" : "off");
    for (uint32_t N : {100000u, 10000000u}) {
      // positions among the first 100 thousand items in both runs, so that the vector's
      // length is the only difference (and cache misses do not hide it)
      for (uint32_t k = 0; k < M; k++) pos[k] = (uint32_t)(rnd() % 100000);
      K x = longs(N);
      double t0 = now();
      for (uint32_t k = 0; k < M; k++) pJ(x)[pos[k]] = k;
      double plain = now() - t0;
      sink = pJ(x)[0];
      double set = run(&x, M, V_COLON, [&](uint32_t k) { return path1(pos[k]); });
      double add = run(&x, M, V_PLUS, [&](uint32_t k) { return path1(pos[k]); });
      printf("  %9u items: plain C %.0f ns  x[i]:v %.0f ns  x[i]+:v %.0f ns per assignment\n", N,
             plain / M * 1e9, set / M * 1e9, add / M * 1e9);
      m0(x);
    }
    // a list of 1000 vectors of 10,000 longs, and a dict of 1000 symbol keys to such vectors
    const uint32_t R = 1000, C = 10000;
    K l = an(R, T_LIST);
    for (uint32_t r = 0; r < R; r++) pK(l)[r] = longs(C);
    for (uint32_t k = 0; k < M; k++) pos[k] = (uint32_t)(rnd() % (R * C));
    double t0 = now();
    for (uint32_t k = 0; k < M; k++) pJ(pK(l)[pos[k] / C])[pos[k] % C] = k;
    double plain = now() - t0;
    double lij = run(&l, M, V_COLON, [&](uint32_t k) { return path2(ai((int32_t)(pos[k] / C)), ai((int32_t)(pos[k] % C))); });
    K keys = an(R, T_SYM);
    char nm[16];
    for (uint32_t r = 0; r < R; r++) snprintf(nm, sizeof nm, "k%u", r), pI(keys)[r] = us(nm);
    K d = mkDict(keys, l);
    const uint32_t Md = M / 10;  // a dict key is found by a search of the keys
    double dki = run(&d, Md, V_COLON, [&](uint32_t k) { return path2(asym(pI(keys)[pos[k] / C]), ai((int32_t)(pos[k] % C))); });
    printf("  list of vectors: plain C %.0f ns  x[i;j]:v %.0f ns;  dict of vectors d[k;i]:v %.0f ns per assignment\n",
           plain / M * 1e9, lij / M * 1e9, dki / Md * 1e9);
    m0(d);
    // a table of three long columns
    int32_t b = us("b");
    for (uint32_t N : {100000u, 10000000u}) {
      for (uint32_t k = 0; k < M; k++) pos[k] = (uint32_t)(rnd() % 100000);
      K names = an(3, T_SYM);
      pI(names)[0] = us("a"), pI(names)[1] = b, pI(names)[2] = us("c");
      K cols = an(3, T_LIST);
      for (int c = 0; c < 3; c++) pK(cols)[c] = longs(N);
      K t = aM(names, cols);
      double t0 = now();
      K col = pK(pK(t)[1])[1];
      for (uint32_t k = 0; k < M; k++) pJ(col)[pos[k]] = k;
      double plain = now() - t0;
      uint32_t Mt = on ? M : N > 100000 ? 200 : 20000;
      double tc = run(&t, Mt, V_COLON, [&](uint32_t k) { return path2(asym(b), ai((int32_t)pos[k])); });
      double tr = run(&t, Mt, V_COLON, [&](uint32_t k) { return path2(ai((int32_t)pos[k]), asym(b)); });
      printf("  table of %9u rows: plain C %.0f ns  t[`b;i]:v %.0f ns  t[i;`b]:v %.0f ns per assignment\n", N,
             plain / M * 1e9, tc / Mt * 1e9, tr / Mt * 1e9);
      m0(t);
    }
  }
  free(pos);
  return sink == 42;
}
