// masksum.cpp: the masked float sum of masktree (the selected x[j], or x[j] + a*y[j], added in
// masktree's one order) with its work done over the worker pool: each chunk counts its
// selected items, then writes their values, lane by lane, to a scratch list, and the eight
// lanes are added in order, two per job. The value is masktree's, bit for bit, at any thread
// count.
#include <string.h>
#include "fusion/idiom.h"
#include "fusion/fzpar.h"
#include "arith/kern_arith.h"
#include "arith/simd.h"
#pragma GCC optimize("fp-contract=off")

// The q-th selected value (q counted over the whole vector) goes to lane q mod 8 for q below
// full = 8*floor(k/8), stored lane by lane: lane r's values at d[r*L ...], L = full/8; the last
// k - full values stay at d[q]. pick writes the selected values of [s, e), the first being
// number q; it stops at the chunk's last selected item, so its branch-free writes never reach
// a slot of another chunk.
static void pick(const double* x, const double* y, double a, const uint8_t* m, uint64_t s, uint64_t e,
                 uint64_t q, uint64_t L, double* d) {
  while (e > s && !m[e - 1]) e--;
  const uint64_t full = 8 * L;
  for (uint64_t j = s; j < e; j++) {
    double v = x[j];
    if (y) {
      double p = a * y[j];
      v = v + p;
    }
    d[q < full ? (q & 7) * L + (q >> 3) : q] = v;
    q += m[j] != 0;
  }
}

// masktree's additions over the stored values: each lane from 0.0 in order (two lanes per job),
// the remaining values in pairs into lanes 0 and 1, the lanes folded in one grouping, an odd
// last value added at the end
static double lanes(const double* d, uint64_t k, uint64_t L) {
  double s[8];
  fz_each(4, [&](int32_t r) {
    const double *p = d + 2 * r * L, *q = p + L;
    double a = 0, b = 0;
    for (uint64_t j = 0; j < L; j++) a = a + p[j], b = b + q[j];
    s[2 * r] = a, s[2 * r + 1] = b;
  });
  uint64_t i = 8 * L;
  for (; i + 2 <= k; i += 2) s[0] = s[0] + d[i], s[1] = s[1] + d[i + 1];
  double r = ((s[0] + s[2]) + (s[4] + s[6])) + ((s[1] + s[3]) + (s[5] + s[7]));
  if (i < k) r = r + d[k - 1];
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
    uint64_t w = 0, j = s;
    for (; j + 8 <= e; j += 8) {
      uint64_t u;
      memcpy(&u, m + j, 8);
      w |= u;
    }
    uint8_t o = 0;
    for (; j < e; j++) o |= m[j];
    // a byte above 1 has a bit above bit 0
    cnt[i] = (e - s) - simd_cntcmps_i8((const int8_t*)m + s, 0, e - s, 2);
    orr[i] = (w & 0xfefefefefefefefeull) || o > 1 ? 2 : 1, beg[i] = s, end[i] = e;
  });
  uint64_t off[FZ_CHUNKS], k = 0;
  uint8_t o = 0;
  for (int32_t i = 0; i < T; i++) off[i] = k, k += cnt[i], o |= orr[i];
  *flag = o > 1;
  if (o > 1) return 0.0;
  // the scratch list is a float vector: the memory manager keeps large blocks, so a repeated
  // sum finds its pages already mapped
  K buf = an((uint32_t)(k ? k : 1), T_FLOAT);
  if (!buf) return err_clear(), serial(x, y, a, m, n, flag);
  double* d = pF(buf);
  uint64_t L = k / 8;
  fz_each(T, [&](int32_t i) { pick(x, y, a, m, beg[i], end[i], off[i], L, d); });
  double r = lanes(d, k, L);
  m0(buf);
  return r;
}
