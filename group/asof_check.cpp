// asof_check.cpp: the builtin `ajs`, which tells whether a table is laid out as the as-of and
// window joins presume of the right table: equal key tuples in one run each, times not
// decreasing inside a run. It answers 1 or 0 and never fails on data it cannot judge.
#include "group/join.h"
#include "lists/lists.h"

// flag k set where item k differs from item k-1: NaN equals NaN, -0.0 equals 0.0
static void flag_runs_f(const double* p, uint32_t n, uint8_t* f) {
  for (uint32_t k = 1; k < n; k++) {
    double a = p[k], b = p[k - 1];
    f[k] |= !(a == b || (a != a && b != b));
  }
}
// 1 when the key column can be judged; its run breaks added to f
static int key_runs(K c, uint32_t n, uint8_t* f) {
  if (isimm(c) || HD(c)->type > T_TSPAN || nn(c) != n) return 0;
  switch (HD(c)->type) {
    case T_BYTE: case T_CHAR: flag_runs(pG(c), n, f); return 1;
    case T_SHORT: flag_runs(pH(c), n, f); return 1;
    case T_INT: case T_SYM: case T_DATE: case T_TIME: case T_MINUTE: case T_SECOND: case T_MONTH:
      flag_runs(pI(c), n, f); return 1;
    case T_LONG: case T_TSTAMP: case T_TSPAN: flag_runs(pJ(c), n, f); return 1;
    case T_FLOAT: flag_runs_f(pF(c), n, f); return 1;
    default: return 0;  // general list, lazy range, bool
  }
}

// 1 when t[k] >= t[k-1] at every unflagged k
template <class T> static int ordered(const T* t, uint32_t n, const uint8_t* f) {
  for (uint32_t k = 1; k < n; k++)
    if (!f[k] && t[k] < t[k - 1]) return 0;
  return 1;
}
static int ordered_f(const double* t, uint32_t n, const uint8_t* f) {
  for (uint32_t k = 1; k < n; k++)
    if (!f[k] && fimg(t[k]) < fimg(t[k - 1])) return 0;
  return 1;
}
// a general list of temporal atoms of one type, by their 64-bit values or 32-bit payloads
static int ordered_list(K x, uint32_t n, const uint8_t* f) {
  const K* p = pK(x);
  int t0 = tp(p[0]);
  bool wide = t0 == T_TSTAMPA || t0 == T_TSPANA;
  if (!wide && !(is_temporal_atom(t0))) return 0;
  for (uint32_t k = 0; k < n; k++)
    if (tp(p[k]) != t0) return 0;
  for (uint32_t k = 1; k < n; k++) {
    if (f[k]) continue;
    if (wide ? pJ(p[k])[0] < pJ(p[k - 1])[0] : ip(p[k]) < ip(p[k - 1])) return 0;
  }
  return 1;
}
static int times_ordered(K t, uint32_t n, const uint8_t* f) {
  switch (HD(t)->type) {
    case T_LONG: case T_TSTAMP: case T_TSPAN: return ordered(pJ(t), n, f);
    case T_INT: case T_DATE: case T_TIME: case T_MINUTE: case T_SECOND: case T_MONTH: return ordered(pI(t), n, f);
    case T_SHORT: return ordered(pH(t), n, f);
    case T_BYTE: return ordered(pB(t), n, f);
    case T_CHAR: return ordered(pG(t), n, f);
    case T_FLOAT: return ordered_f(pF(t), n, f);
    case T_RANGE: return 1;
    case T_LIST: return ordered_list(t, n, f);
    default: return 0;
  }
}

// item r of a key column as the run-key hash reads it
static uint64_t hash_item(K c, uint32_t r) {
  switch (HD(c)->type) {
    case T_BYTE: case T_CHAR: return pG(c)[r];
    case T_SHORT: return (uint16_t)pH(c)[r];
    case T_LONG: case T_TSTAMP: case T_TSPAN: return (uint64_t)pJ(c)[r];
    case T_FLOAT: {
      double d = pF(c)[r];
      if (d != d) return NF_BITS;
      if (d == 0) return 0;
      uint64_t b; memcpy(&b, &d, 8); return b;
    }
    default: return (uint32_t)pI(c)[r];
  }
}

static int run_check(K x) {
  K* a = pK(x);
  K keys = a[0], times = a[1];
  uint32_t nk = tp(keys) == T_LIST ? nn(keys) : 0;
  bool skip = false;
  if (nn(x) == 3 && tp(a[2]) != T_LIST) {
    K s = a[2];
    int t = tp(s);
    if (isimm(s)) skip = ip(s) != 0;
    else if (t == T_JA || t == T_FA || t == T_TSTAMPA || t == T_TSPANA) skip = pJ(s)[0] != 0;
    else skip = true;
  }
  if (isimm(times) || HD(times)->type > T_TSPAN) return 0;
  uint32_t n = _N(times);
  if (n <= 1) return 1;
  uint8_t* f = (uint8_t*)arena_alloc(n);
  if (!f) return 0;
  memset(f, 0, n);
  for (uint32_t c = 0; c < nk; c++)
    if (!key_runs(pK(keys)[c], n, f)) return 0;
  bool dup_test = nk && !skip;
  uint64_t runs = 1;
  if (dup_test) {  // too many runs decide the answer before the time pass
    for (uint32_t k = 1; k < n; k++) runs += f[k];
    if (runs > 4194304 || (n >= 1024 && runs > n / 4)) return 0;
  }
  if (!times_ordered(times, n, f)) return 0;
  if (!dup_test) return 1;
  uint64_t M = rkh_slots(runs);
  uint64_t* tab = (uint64_t*)arena_alloc(M * 8);
  if (!tab) return 0;
  memset(tab, 0, M * 8);
  for (uint32_t r = 0; r < n; r++) {
    if (r && !f[r]) continue;
    uint64_t h = RKH_SEED;
    for (uint32_t c = 0; c < nk; c++) h = rkh_step(h, hash_item(pK(keys)[c], r));
    h = rkh_end(h);
    for (uint64_t s = rkh_first(h, M);; s = (s + 1) & (M - 1)) {
      if (tab[s] == h) return 0;
      if (!tab[s]) { tab[s] = h; break; }
    }
  }
  return 1;
}

K ajsC(K x) {
  if (tp(x) != T_LIST || (nn(x) != 2 && nn(x) != 3)) return et(x);
  ArenaMark m = arena_mark();
  int r = run_check(x);
  arena_release(m);
  m0(x);
  return aj(r);
}
