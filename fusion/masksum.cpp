// masksum.cpp: the masked float sum of masktree (the selected x[j], or x[j] + a*y[j], added in
// masktree's one order) with its selection done over the worker pool: each chunk counts its
// selected items, then writes their values to its place in a scratch list, and one pass adds
// the list in masktree's order. The value is masktree's, bit for bit, at any thread count.
#include <stdlib.h>
#include "fusion/idiom.h"
#include "fusion/fzpar.h"
#include "arith/kern_arith.h"
#include "arith/simd.h"
#pragma GCC optimize("fp-contract=off")

// the selected values of [s, e) in order into d; stops at the last selected item, so nothing is
// written past this chunk's part
static void pick(const double* x, const double* y, double a, const uint8_t* m, uint64_t s, uint64_t e, double* d) {
  while (e > s && !m[e - 1]) e--;
  uint64_t k = 0;
  if (y)
    for (uint64_t j = s; j < e; j++) {
      double p = a * y[j];
      d[k] = x[j] + p;
      k += m[j] != 0;
    }
  else
    for (uint64_t j = s; j < e; j++) {
      d[k] = x[j];
      k += m[j] != 0;
    }
}

// masktree's order over a list of K values: value q into lane q mod 8 for q below 8*floor(K/8),
// the rest in pairs into lanes 0 and 1, the lanes folded in one grouping, an odd last value
// added at the end
static double lanes(const double* v, uint64_t K) {
  v2f64 a = {0, 0}, b = a, c = a, d = a;  // lanes 0-1, 2-3, 4-5, 6-7
  uint64_t g = 0;
  for (; g + 8 <= K; g += 8) {
    a = a + ld_f64(v + g), b = b + ld_f64(v + g + 2);
    c = c + ld_f64(v + g + 4), d = d + ld_f64(v + g + 6);
  }
  for (; g + 2 <= K; g += 2) a = a + ld_f64(v + g);
  double r = ((a[0] + b[0]) + (c[0] + d[0])) + ((a[1] + b[1]) + (c[1] + d[1]));
  if (K & 1) r = r + v[K - 1];
  return r;
}

// One thread: masktree's blocks, with the multiply-add done while selecting. Each block's
// selected values join the carried ones in pend; every whole group of eight goes to the lanes.
static double serial(const double* x, const double* y, double a, const uint8_t* m, uint64_t n, int32_t* flag) {
  enum { B = 2048 };
  double pend[B + 16];
  v2f64 l0 = {0, 0}, l1 = l0, l2 = l0, l3 = l0;
  uint64_t c = 0;
  uint8_t orr = 0;
  for (uint64_t o = 0; o < n; o += B) {
    uint64_t e = n - o < B ? n : o + B, k = c;
    if (y)
      for (uint64_t j = o; j < e; j++) {
        double p = a * y[j];
        pend[k] = x[j] + p;
        k += m[j] != 0, orr |= m[j];
      }
    else
      for (uint64_t j = o; j < e; j++) {
        pend[k] = x[j];
        k += m[j] != 0, orr |= m[j];
      }
    if (orr > 1) return *flag = 1, 0.0;
    uint64_t g = 0;
    for (; g + 8 <= k; g += 8) {
      l0 = l0 + ld_f64(pend + g), l1 = l1 + ld_f64(pend + g + 2);
      l2 = l2 + ld_f64(pend + g + 4), l3 = l3 + ld_f64(pend + g + 6);
    }
    c = k - g;
    for (uint64_t i = 0; i < c; i++) pend[i] = pend[g + i];
  }
  *flag = 0;
  uint64_t i = 0;
  for (; i + 2 <= c; i += 2) l0 = l0 + ld_f64(pend + i);
  double r = ((l0[0] + l1[0]) + (l2[0] + l3[0])) + ((l0[1] + l1[1]) + (l2[1] + l3[1]));
  if (c & 1) r = r + pend[c - 1];
  return r;
}

double fz_masktree(const double* x, const double* y, const uint8_t* m, uint64_t n, int32_t* flag, double a) {
  if (par_thread_count(n) <= 1) return serial(x, y, a, m, n, flag);
  uint64_t cnt[FZ_CHUNKS], beg[FZ_CHUNKS], end[FZ_CHUNKS];
  uint8_t orr[FZ_CHUNKS];
  int32_t T = fz_chunks(n, [&](int32_t i, uint64_t s, uint64_t e) {
    uint64_t k = 0;
    uint8_t o = 0;
    for (uint64_t j = s; j < e; j++) k += m[j] != 0, o |= m[j];
    cnt[i] = k, orr[i] = o, beg[i] = s, end[i] = e;
  });
  uint64_t off[FZ_CHUNKS], K = 0;
  uint8_t o = 0;
  for (int32_t i = 0; i < T; i++) off[i] = K, K += cnt[i], o |= orr[i];
  *flag = o > 1;
  if (o > 1) return 0.0;
  double* d = (double*)malloc((K ? K : 1) * sizeof(double));
  if (!d) return serial(x, y, a, m, n, flag);
  fz_each(T, [&](int32_t i) { pick(x, y, a, m, beg[i], end[i], d + off[i]); });
  double r = lanes(d, K);
  free(d);
  return r;
}
