// wmul.cpp: the builtin `wmul`, a float vector times a float or integer vector of the same
// length, item by item on several threads, with a flag telling whether any product is NaN.
// Integer operands are converted in stack blocks, never as a whole float vector.
#include "runtime/k.h"
#include "arith/kern_arith.h"
#include "language/nyi.h"
#include "runtime/par.h"

struct WeightJob {
  const double* floats;
  const void* other;
  double* result;
  int32_t width;  // other's storage: 0 8-bit, 1 16-bit, 2 32-bit, 3 64-bit
  uint8_t both;   // both operands are floats
  int64_t n;
  int32_t slices;
  uint8_t nan[64];
};

template <class T> static void tofloat(const T* p, double* d, uint64_t m) {
  for (uint64_t i = 0; i < m; i++) {
    if constexpr (sizeof(T) == 8) d[i] = p[i] == (T)0x8000000000000000ll ? __builtin_nan("") : (double)p[i];
    else d[i] = (double)p[i];
  }
}

static void wm1(void* c, int32_t t) {
  WeightJob* j = (WeightJob*)c;
  uint64_t n = (uint64_t)j->n, T = (uint64_t)j->slices;
  uint64_t lo = par_slice(n, t, T), hi = par_slice(n, t + 1, T);
  int32_t seen = 0;
  if (j->both) seen = simd_mulnan_f64(j->floats + lo, (const double*)j->other + lo, j->result + lo, hi - lo);
  else {
    double buf[2048];
    for (uint64_t i = lo; i < hi; i += 2048) {
      uint64_t m = hi - i < 2048 ? hi - i : 2048;
      switch (j->width) {
        case 0: tofloat((const int8_t*)j->other + i, buf, m); break;
        case 1: tofloat((const int16_t*)j->other + i, buf, m); break;
        case 2: tofloat((const int32_t*)j->other + i, buf, m); break;
        default: tofloat((const int64_t*)j->other + i, buf, m); break;
      }
      seen |= simd_mulnan_f64(j->floats + i, buf, j->result + i, m);
    }
  }
  j->nan[t] = seen != 0;
}

K wmulT(K x) {
  if (isimm(x) || tp(x) != T_LIST || nn(x) != 2) return et(x);
  K a = pK(x)[0], b = pK(x)[1];
  if (isimm(a) || isimm(b) || nn(a) != nn(b)) { m0(x); return mR(ce[T_LIST]); }
  int ta = tp(a), tb = tp(b);
  bool fa = ta == T_FLOAT, fb = tb == T_FLOAT;
  bool ia = ta >= T_BYTE && ta <= T_LONG, ib = tb >= T_BYTE && tb <= T_LONG;
  if (!((fa && (fb || ib)) || (fb && ia))) { m0(x); return mR(ce[T_LIST]); }
  K f = fa ? a : b, o = fa ? b : a;
  uint32_t n = nn(a);
  K r = an(n, T_FLOAT);
  WeightJob j = {};
  j.floats = pF(f), j.other = pG(o), j.result = pF(r), j.n = n;
  j.both = tp(o) == T_FLOAT;
  j.width = tp(o) == T_BYTE ? 0 : tp(o) == T_SHORT ? 1 : tp(o) == T_INT ? 2 : 3;
  j.slices = par_thread_count(n);
  if (j.slices == 1) wm1(&j, 0);
  else par_run(j.slices, wm1, &j);
  int flag = 0;
  for (int32_t t = 0; t < j.slices; t++) flag |= j.nan[t];
  K z = an(2, T_LIST);
  pK(z)[0] = r, pK(z)[1] = ai(flag);
  m0(x);
  return z;
}
