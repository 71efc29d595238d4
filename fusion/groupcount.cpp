// groupcount.cpp: the fast paths of #'=x (fredC code 19) for byte, char and short vectors:
// occurrences counted in bucket tables, keys in order of first occurrence, no position vectors.
// Each declines (0, no error) for other operands, and the 16-bit path also when its scratch
// cannot be had; the caller then groups and counts with = and #'.
#include <stdlib.h>
#include <string.h>
#include "fusion/idiom.h"
#include "fusion/fzpar.h"
#include "arith/cast.h"

uint8_t fz_scratch_fail;

// the dict (keys; counts) of the D first-seen items in seen order, counts from cnt (indexed by
// the item's bucket); 0 when an allocation fails
template <class T>
static K result(int t, const T* first, uint32_t D, const uint32_t* cnt, uint32_t mask) {
  K k = an(D, t), c = an(D, T_LONG);
  if (!k || !c) {
    if (k) m0(k);
    if (c) m0(c);
    return err_clear(), (K)0;
  }
  for (uint32_t i = 0; i < D; i++) {
    ((T*)pG(k))[i] = first[i];
    pJ(c)[i] = cnt[(uint32_t)first[i] & mask];
  }
  c = sqzZ(c);
  if (!c) return m0(k), err_clear(), (K)0;
  return mkDict(k, c);
}

// appends to first the items of x not seen before, stopping once D are listed
template <class T> static uint32_t first_seen(const T* x, uint64_t n, uint8_t* seen, T* first, uint32_t D, uint32_t mask) {
  uint32_t f = 0;
  for (uint64_t i = 0; i < n && f < D; i++) {
    uint32_t b = (uint32_t)x[i] & mask;
    if (!seen[b]) seen[b] = 1, first[f++] = x[i];
  }
  return f;
}

// four tables, item 4i+k into table k, so that consecutive increments never hit one counter
template <class T> static void count4(const T* x, uint64_t n, uint32_t* t0, uint32_t* t1, uint32_t* t2, uint32_t* t3, uint32_t mask) {
  uint64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    t0[(uint32_t)x[i] & mask]++;
    t1[(uint32_t)x[i + 1] & mask]++;
    t2[(uint32_t)x[i + 2] & mask]++;
    t3[(uint32_t)x[i + 3] & mask]++;
  }
  for (; i < n; i++) t0[(uint32_t)x[i] & mask]++;
}

// bytes and chars: the four tables on the stack of each chunk's job, folded in chunk order
static K count8(K x) {
  uint64_t n = nn(x);
  const uint8_t* p = pG(x);
  uint32_t part[FZ_CHUNKS][256];
  int32_t T = fz_chunks(n, [&](int32_t c, uint64_t s, uint64_t e) {
    uint32_t t[4][256];
    memset(t, 0, sizeof t);
    count4(p + s, e - s, t[0], t[1], t[2], t[3], 0xff);
    for (int b = 0; b < 256; b++) part[c][b] = t[0][b] + t[1][b] + t[2][b] + t[3][b];
  });
  uint32_t cnt[256] = {0};
  for (int32_t c = 0; c < T; c++)
    for (int b = 0; b < 256; b++) cnt[b] += part[c][b];
  uint32_t D = 0;
  for (int b = 0; b < 256; b++) D += cnt[b] != 0;
  uint8_t seen[256] = {0}, first[256];
  first_seen(p, n, seen, first, D, 0xff);
  return result(tp(x), first, D, cnt, 0xff);
}

// shorts: buckets of the unsigned 16-bit pattern, scratch on the heap
static K count16(K x) {
  uint64_t n = nn(x);
  const uint16_t* p = (const uint16_t*)pG(x);
  uint32_t* t = fz_scratch_fail ? nullptr : (uint32_t*)calloc(4 * 65536, sizeof(uint32_t));
  uint16_t* first = fz_scratch_fail ? nullptr : (uint16_t*)malloc(65536 * sizeof(uint16_t));
  uint8_t* seen = fz_scratch_fail ? nullptr : (uint8_t*)calloc(65536, 1);
  K r = 0;
  if (t && first && seen) {
    count4(p, n, t, t + 65536, t + 2 * 65536, t + 3 * 65536, 0xffff);
    uint32_t D = 0;
    for (uint32_t b = 0; b < 65536; b++) {
      t[b] += t[65536 + b] + t[2 * 65536 + b] + t[3 * 65536 + b];
      D += t[b] != 0;
    }
    first_seen(p, n, seen, first, D, 0xffff);
    r = result(T_SHORT, first, D, t, 0xffff);
  }
  free(t), free(first), free(seen);
  return r;
}

K fz_groupcount(K x) {
  if (fz_fast_off || isimm(x)) return 0;
  int t = tp(x);
  if (t == T_BYTE || t == T_CHAR) return count8(x);
  if (t == T_SHORT) return count16(x);
  return 0;
}
