// ari_int.h: shared pieces of the integer kernels: storage-width dispatch, reading an integer
// atom, the one-width-up type and the thread count of the long-vector drivers.
#pragma once
#include <type_traits>
#include "runtime/k.h"
#include "arith/arith.h"
#include "arith/cast.h"
#include "runtime/par.h"

// Calls f with a zero of the C type stored by the integer vector type t (4-7).
template <class F> static inline auto bywidth(int t, F f) {
  switch (t) {
    case T_BYTE: return f((int8_t)0);
    case T_SHORT: return f((int16_t)0);
    case T_INT: return f((int32_t)0);
    default: return f((int64_t)0);
  }
}
// value of an int, long or char atom as a signed 64-bit number (immediate: payload
// sign-extended; boxed: its item)
static inline int64_t ival(K x) { return isimm(x) ? (int64_t)ip(x) : bxj(x); }
static inline bool is_int_atom(int t) { return t == T_IA || t == T_JA || t == T_CA; }
static inline bool is_int_vec(int t) { return t >= T_BYTE && t <= T_LONG; }
// an integer vector type of the same family for a char vector (bytes) and as is otherwise
static inline K as_int_vec(K y) { return tp(y) == T_CHAR ? ct(T_BYTE, y) : y; }
// clears the attribute byte of a vector written in place
static inline K clr_attr(K x) { if (!isimm(x)) HD(x)->attr = 0; return x; }

// Runs f(start, end) -> bool over [0, n) in contiguous chunks on the worker pool when n is long
// enough (chunk edges on multiples of 32 items), and ORs the answers (overflow flags). f works
// on raw memory only.
template <class F> struct ChunkJob {
  F* f;
  uint64_t n;
  int32_t T;
  uint8_t r[64];
};
template <class F> static void chunk_run(void* c, int32_t i) {
  ChunkJob<F>* j = (ChunkJob<F>*)c;
  uint64_t g = (j->n + 31) / 32, s = 32 * (g * i / j->T), e = 32 * (g * (i + 1) / j->T);
  if (e > j->n) e = j->n;
  j->r[i] = s < e ? (*j->f)(s, e) : 0;
}
template <class F> static bool par_chunks(uint64_t n, F f) {
  int32_t T = arith_threads(n);
  if (T <= 1) return f((uint64_t)0, n);
  ChunkJob<F> j = {&f, n, T, {}};
  par_run(T, chunk_run<F>, &j);
  bool r = false;
  for (int i = 0; i < T; i++) r |= j.r[i] != 0;
  return r;
}
