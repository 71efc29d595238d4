// kern_probe.cpp: one-pass reductions of a vector: the float range probe (min, max, ascending,
// NaN and -0.0 seen), the masked float sum in a fixed eight-lane order and the masked integer
// sum, with their scalar references.
#include "arith/kern_arith.h"
#include "arith/simd.h"

static inline bool isnan_(double d) { return d != d; }
static inline bool isnegz(double d) { return f2u(d) == 0x8000000000000000ull; }

// ---- range probe ---------------------------------------------------------------------------
void ref_frange0_f64(const double* x, uint64_t n, double* min, double* max, int32_t* asc, int32_t* flags) {
  double mn = x[0], mx = x[0];
  int nan = isnan_(x[0]), nz = isnegz(x[0]), a = 1;
  for (uint64_t j = 1; j < n; j++) {
    double v = x[j];
    if (v < mn) mn = v;
    if (v > mx) mx = v;
    if (v < x[j - 1]) a = 0;
    nan |= isnan_(v);
    nz |= isnegz(v);
  }
  *min = mn, *max = mx, *asc = a, *flags = 2 * nz + nan;
}

// Two-lane running minima and maxima (ordered compare and select, so a NaN never replaces
// either), each item compared with its predecessor for the ascent test.
void simd_frange0_f64(const double* x, uint64_t n, double* min, double* max, int32_t* asc, int32_t* flags) {
  v2f64 mn = splat_f64(x[0]), mx = mn;
  v2i64 desc = {0, 0}, nan = {0, 0}, nz = {0, 0};
  const v2i64 NZ = splat_i64((int64_t)0x8000000000000000ull);
  uint64_t j = 1;
  for (; j + 2 <= n; j += 2) {
    v2f64 v = ld_f64(x + j), p = ld_f64(x + j - 1);
    mn = vsel<v2f64>(v < mn, v, mn);
    mx = vsel<v2f64>(v > mx, v, mx);
    desc |= (v2i64)(v < p);
    nan |= (v2i64)(v != v);
    nz |= (v2i64)((v2i64)v == NZ);
  }
  double m0 = mn[0], M0 = mx[0];
  if (mn[1] < m0) m0 = mn[1];
  if (mx[1] > M0) M0 = mx[1];
  int a = !vany(desc), fn = vany(nan) || isnan_(x[0]), fz = vany(nz) || isnegz(x[0]);
  for (; j < n; j++) {
    double v = x[j];
    if (v < m0) m0 = v;
    if (v > M0) M0 = v;
    if (v < x[j - 1]) a = 0;
    fn |= isnan_(v);
    fz |= isnegz(v);
  }
  *min = m0, *max = M0, *asc = a, *flags = 2 * fz + fn;
}

// ---- masked float sum ----------------------------------------------------------------------
// The q-th selected item goes to lane q mod 8 (for every q below 8*floor(K/8)); the carried
// items that remain are added in pairs to lanes 0 and 1, the lanes are folded in one fixed
// grouping and an odd last item is added at the end. Blocks of 2048 items only bound the stack.
static const uint64_t MT_BLOCK = 2048;
double masktree(const double* x, const double* y, const uint8_t* mask, uint64_t n, int32_t* flag, double a) {
  *flag = 0;
  if (!n) return 0.0;
  double s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  double blk[MT_BLOCK];
  double pend[MT_BLOCK + 32];
  uint64_t c = 0;
  for (uint64_t o = 0; o < n; o += MT_BLOCK) {
    uint64_t b = n - o < MT_BLOCK ? n - o : MT_BLOCK;
    const double* src = x + o;
    if (y) {
      for (uint64_t i = 0; i < b; i++) {
        double p = a * y[o + i];  // rounded before the addition: no fused multiply-add
        blk[i] = x[o + i] + p;
      }
      src = blk;
    }
    // compress under the mask (branch-free; may write one slot past the kept items)
    uint8_t orr = 0;
    uint64_t k = c;
    for (uint64_t i = 0; i < b; i++) {
      uint8_t m = mask[o + i];
      orr |= m;
      pend[k] = src[i];
      k += m != 0;
    }
    if (orr > 1) {
      *flag = 1;
      return 0.0;
    }
    uint64_t g = 0;
    for (; g + 8 <= k; g += 8)
      for (int r = 0; r < 8; r++) s[r] = s[r] + pend[g + r];
    c = k - g;
    memmove(pend, pend + g, c * sizeof(double));
  }
  uint64_t i = 0;
  for (; i + 2 <= c; i += 2) {
    s[0] = s[0] + pend[i];
    s[1] = s[1] + pend[i + 1];
  }
  double r = ((s[0] + s[2]) + (s[4] + s[6])) + ((s[1] + s[3]) + (s[5] + s[7]));
  if (c & 1) r = r + pend[c - 1];
  return r;
}

// Reference: the same order from a plain list of the selected values.
double ref_masktree(const double* x, const double* y, const uint8_t* mask, uint64_t n, int32_t* flag, double a) {
  *flag = 0;
  double s[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  uint64_t K = 0;
  for (uint64_t i = 0; i < n; i++) if (mask[i] > 1) { *flag = 1; return 0.0; }
  for (uint64_t i = 0; i < n; i++) K += mask[i] != 0;
  uint64_t full = K / 8 * 8, q = 0;
  double rest[8];
  for (uint64_t i = 0; i < n; i++) {
    if (!mask[i]) continue;
    double v = y ? x[i] + (a * y[i]) : x[i];
    if (q < full) s[q % 8] = s[q % 8] + v;
    else rest[q - full] = v;
    q++;
  }
  uint64_t c = K - full, j = 0;
  for (; j + 2 <= c; j += 2) s[0] = s[0] + rest[j], s[1] = s[1] + rest[j + 1];
  double r = ((s[0] + s[2]) + (s[4] + s[6])) + ((s[1] + s[3]) + (s[5] + s[7]));
  if (c & 1) r = r + rest[c - 1];
  return r;
}

// ---- masked integer sum --------------------------------------------------------------------
// Branch-free: each value is ANDed with the all-ones or all-zeros word of its mask byte.
int64_t simd_masksum_i64(const int64_t* v, const uint8_t* mask, uint64_t n, int32_t* flag) {
  v2u64 s0 = {0, 0}, s1 = s0, s2 = s0, s3 = s0;
  uint8_t orr = 0;
  uint64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    v2u64 m[4];
    for (int k = 0; k < 4; k++) {
      uint8_t a = mask[i + 2 * k], b = mask[i + 2 * k + 1];
      orr |= a | b;
      m[k] = (v2u64){0ull - (uint64_t)(a != 0), 0ull - (uint64_t)(b != 0)};
    }
    s0 += (v2u64)ld_i64(v + i) & m[0];
    s1 += (v2u64)ld_i64(v + i + 2) & m[1];
    s2 += (v2u64)ld_i64(v + i + 4) & m[2];
    s3 += (v2u64)ld_i64(v + i + 6) & m[3];
  }
  v2u64 s = (s0 + s1) + (s2 + s3);
  uint64_t t = s[0] + s[1];
  for (; i < n; i++) {
    orr |= mask[i];
    t += (uint64_t)v[i] & (0ull - (uint64_t)(mask[i] != 0));
  }
  *flag = orr > 1;
  return (int64_t)t;
}
int64_t ref_masksum_i64(const int64_t* v, const uint8_t* mask, uint64_t n, int32_t* flag) {
  uint64_t t = 0;
  int32_t f = 0;
  for (uint64_t i = 0; i < n; i++) {
    if (mask[i]) t += (uint64_t)v[i];
    f |= mask[i] > 1;
  }
  *flag = f;
  return (int64_t)t;
}
