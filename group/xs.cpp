// xs.cpp: the builtin xs, the stable sort permutation of equal-length columns (ties by the
// next column), ascending or descending: unsigned radix keys per column, one packed sort when
// all keys fit 8 bytes, else one stable sort per column from the last to the first. It declines
// (the empty general list) on anything it cannot order, so the caller grades by other means.
#include "runtime/interrupt.h"
#include "group/group.h"
#include "arith/kern_arith.h"
#include "lists/lists.h"
#include "lists/grade.h"
#include <math.h>

// Turns each column into unsigned integer keys whose plain order is the wanted order, then
// radix-sorts a row permutation by them. xsC checks the input, expands general-list columns and
// calls itself again, then tries xs_par for large inputs before the serial paths. There xskey
// fills keys[i] for row perm[i], konorm gives the byte width to sort on, and kordx8 reorders perm.
// Scratch comes from the arena, so the answer is copied out before the arena is released.
K asc(K x);
int konorm(uint64_t* keys, uint64_t n, int digits);
int32_t* kordx8(uint64_t* keys, int32_t* pos, uint64_t* okeys, int32_t* opos, uint64_t n, int digits);

static const uint64_t PHI = 0x9E3779B97F4A7C15ull;

// rank of each symbol's text among the column's distinct symbols
static int symkeys(K col, const int32_t* perm, uint64_t* keys, uint64_t n, int* w) {
  const uint32_t* s = (const uint32_t*)pI(col);
  uint32_t mn = s[0], mx = s[0];
  for (uint64_t i = 1; i < n; i++) { mn = s[i] < mn ? s[i] : mn; mx = s[i] > mx ? s[i] : mx; }
  uint64_t span = (uint64_t)mx - mn + 1;
  ArenaMark mk = arena_mark();
  int32_t* dist = (int32_t*)arena_alloc(n * 4);
  int32_t* rank = (int32_t*)arena_alloc(n * 4);
  int32_t* code = (int32_t*)arena_alloc(n * 4);  // per row, the index of its id in dist
  if (!dist || !rank || !code) { arena_release(mk); return 0; }
  uint64_t m = 0;
  // Ids spanning at most 4194304 values are looked up in a table indexed by id - mn; a wider span,
  // or no memory for that table, falls to the hash below.
  int32_t* direct = span <= 4194304 ? (int32_t*)arena_alloc(span * 4) : 0;
  if (direct) {
    memset(direct, 0xff, span * 4);
    for (uint64_t i = 0; i < n; i++) {
      uint32_t id = s[perm[i]];
      int32_t* e = direct + (id - mn);
      if (*e < 0) { *e = (int32_t)m; dist[m++] = (int32_t)id; }
      code[i] = *e;
    }
  } else {
    // M is a power of two, so M - 1 works as a mask, and at least 2n, so half the slots stay empty
    // and a probe always ends.
    uint64_t M = 8;
    while (M < 2 * n) M *= 2;
    int32_t* slot = (int32_t*)arena_alloc(M * 4);
    if (!slot) { arena_release(mk); return 0; }
    memset(slot, 0xff, M * 4);
    for (uint64_t i = 0; i < n; i++) {
      uint32_t id = s[perm[i]];
      uint64_t q = (((uint64_t)id * PHI) >> 40) & (M - 1);
      while (slot[q] >= 0 && (uint32_t)dist[slot[q]] != id) q = (q + 1) & (M - 1);
      if (slot[q] < 0) { slot[q] = (int32_t)m; dist[m++] = (int32_t)id; }
      code[i] = slot[q];
    }
  }
  if (!sym_ranks(dist, m, 1, rank)) { arena_release(mk); return 0; }
  // Ranks, not ids, become the keys, because an id's number says nothing about the order of its
  // text.
  for (uint64_t i = 0; i < n; i++) keys[i] = (uint64_t)rank[code[i]];
  *w = m <= 256 ? 1 : m <= 65536 ? 2 : 4;
  arena_release(mk);
  return 1;
}

static const double P52 = 4503599627370496.0, P53 = 9007199254740992.0;

// Whole numbers in a narrow range become offsets from the minimum, which need at most 4 bytes;
// other columns use 8-byte keys made from the float's bits.
static void fltkeys(K col, const int32_t* perm, uint64_t* keys, uint64_t n, int* w) {
  const double* x = pF(col);
  double mn, mx; int32_t up, flags;
  simd_frange0_f64(x, n, &mn, &mx, &up, &flags);
  bool compact = !(flags & 3) && mx - mn < 4294967296.0;
  for (uint64_t i = 0; compact && i < n; i++) {
    double a = fabs(x[i]);
    // Adding 2^52 rounds away a fraction: 2.5 comes back as 2, so it differs and the column is not
    // compact.
    if (a > P53 || (a < P52 && (P52 + a) - P52 != a)) compact = false;
  }
  if (compact) {
    int64_t b = (int64_t)mn;
    for (uint64_t i = 0; i < n; i++) keys[i] = (uint64_t)((int64_t)x[perm[i]] - b);
    int64_t s = (int64_t)mx - b;
    *w = s < 256 ? 1 : s < 65536 ? 2 : s < 16777216 ? 3 : 4;
    return;
  }
  const uint64_t* u = (const uint64_t*)x;
  for (uint64_t i = 0; i < n; i++) {
    uint64_t b = u[perm[i]];
    // Both zeros get one key, and so do all NaNs, so they tie and keep their order or pass to the
    // next column.
    if ((b << 1) == 0) b = 0;
    else if ((b << 1) > 0xFFE0000000000000ull) b = NF_BITS;
    // A negative float's magnitude bits are flipped, since a larger magnitude must sort lower. The
    // added constant then wraps modulo 2^64: -infinity becomes 0x001FFFFFFFFFFFFD, 0.0 becomes
    // 0x800FFFFFFFFFFFFE and +infinity 0xFFFFFFFFFFFFFFFE.
    uint64_t sg = (int64_t)b < 0 ? ~0ull : 0;
    keys[i] = (b ^ (sg >> 1)) + 0x800FFFFFFFFFFFFEull;
  }
  *w = 8;
}

// Flipping the sign bit puts negatives first in unsigned order: byte -1 (0xFF) becomes 0x7F, below
// 0, which becomes 0x80. *w is the key's width in bytes; 0 is returned for a type without keys or
// when symkeys fails.
int xskey(K col, const int32_t* perm, uint64_t* keys, uint64_t n, int* w, int desc) {
  switch (tp(col)) {
    case T_BYTE: for (uint64_t i = 0; i < n; i++) keys[i] = pG(col)[perm[i]] ^ 0x80u; *w = 1; break;
    case T_CHAR: for (uint64_t i = 0; i < n; i++) keys[i] = pG(col)[perm[i]]; *w = 1; break;
    case T_SHORT: for (uint64_t i = 0; i < n; i++) keys[i] = (uint16_t)pH(col)[perm[i]] ^ 0x8000u; *w = 2; break;
    case T_INT: for (uint64_t i = 0; i < n; i++) keys[i] = (uint32_t)pI(col)[perm[i]] ^ 0x80000000u; *w = 4; break;
    case T_LONG:
      for (uint64_t i = 0; i < n; i++) keys[i] = (uint64_t)pJ(col)[perm[i]] ^ 0x8000000000000000ull;
      *w = 8; break;
    case T_FLOAT: fltkeys(col, perm, keys, n, w); break;
    case T_SYM: if (!symkeys(col, perm, keys, n, w)) return 0; break;
    default: return 0;
  }
  // Complementing the keys, rather than reversing the finished permutation, leaves tied rows in
  // their original order. It also sets the bits above *w bytes.
  if (desc) for (uint64_t i = 0; i < n; i++) keys[i] = ~keys[i];
  return 1;
}

static K decline(K x) { m0(x); return mR(ce[T_LIST]); }

// general-list columns replaced by their class and key columns; 0 declines
static K xsexpand(K cols) {
  uint32_t nc = nn(cols);
  K out = mR(ce[T_LIST]);
  for (uint32_t c = 0; c < nc; c++) {
    K col = pK(cols)[c];
    if (tp(col) != T_LIST) { out = psh(out, mR(col)); continue; }
    K keys, cls;
    int mask = kK(col, &keys, &cls);
    if (!mask) { m0(out); return 0; }
    // The class column goes in front of the keys so that it is compared first; with a single class
    // it could not separate any rows.
    if (__builtin_popcount(mask) > 1) out = psh(out, cls); else m0(cls);
    out = psh(out, keys);
  }
  if (nn(out) > 32) { m0(out); return 0; }
  return out;
}

// Consumes x on every path, declining included.
K xsC(K x) {
  if (isimm(x) || tp(x) != T_LIST || nn(x) != 2) return decline(x);
  K cols = pK(x)[0];
  if (isimm(cols) || tp(cols) != T_LIST || !nn(cols) || nn(cols) > 32) return decline(x);
  uint32_t nc = nn(cols);
  uint64_t n = _N64(pK(cols)[0]);
  // Row numbers are held as int32_t, so 2147483648 rows is the limit: the last index is
  // 2147483647.
  if (!n || n > 2147483648ull) return decline(x);
  bool lists = false;
  for (uint32_t c = 0; c < nc; c++) {
    K col = pK(cols)[c];
    if (isimm(col) || _N64(col) != n) return decline(x);
    lists |= tp(col) == T_LIST;
  }
  if (lists) {
    K nc2 = xsexpand(cols);
    if (!nc2) return decline(x);
    K a = an(2, T_LIST);
    pK(a)[0] = nc2; pK(a)[1] = mR(pK(x)[1]);
    m0(x);
    return xsC(a);
  }
  int desc = tru(mR(pK(x)[1]));
  if (!xs_fast_off && n >= 65536 && (uint64_t)nc * n <= 134217728) {
    K r = xs_par(cols, n, desc);
    if (r) { m0(x); return r; }
    // xs_par returns 0 both when it cannot do the work and when it was stopped; only the first
    // goes on to the serial sort.
    if (stop_pending()) return decline(x);  // the library's general path answers the stop
  }
  ArenaMark m1 = arena_mark();
  int32_t* perm = (int32_t*)arena_alloc(n * 4);
  int32_t* perm2 = (int32_t*)arena_alloc(n * 4);
  uint64_t* key = (uint64_t*)arena_alloc(n * 8);
  uint64_t* key2 = (uint64_t*)arena_alloc(n * 8);
  if (!perm || !perm2 || !key || !key2) { arena_release(m1); return decline(x); }
  for (uint64_t i = 0; i < n; i++) perm[i] = (int32_t)i;
  bool done = false;
  // perm is still the identity here, so every column's keys are built in row order and can be
  // combined row by row.
  if (nc >= 2 && (uint64_t)nc * n <= 33554432) {
    ArenaMark m2 = arena_mark();
    uint64_t* blk = (uint64_t*)arena_alloc((uint64_t)nc * n * 8);
    if (blk) {
      int w[32], sum = 0;
      for (uint32_t c = 0; c < nc; c++) {
        if (stop_pending() || !xskey(pK(cols)[c], perm, blk + c * n, n, &w[c], desc)) { arena_release(m1); return decline(x); }
        w[c] = konorm(blk + c * n, n, w[c]);
        sum += w[c];
      }
      if (sum <= 8) {
        memset(key, 0, n * 8);
        int off = 0;
        // The last column takes the lowest bytes and the first the highest, so it decides first:
        // with widths 1 and 2, column 0 lands in bits 16 to 23 and column 1 in bits 0 to 15.
        for (int c = (int)nc - 1; c >= 0; c--) {
          // Skipping zero widths also avoids a shift by 64 once an 8-byte column has filled the
          // key.
          if (!w[c]) continue;
          uint64_t msk = w[c] > 7 ? ~0ull : (1ull << (8 * w[c])) - 1;
          const uint64_t* b = blk + c * n;
          for (uint64_t i = 0; i < n; i++) key[i] |= (b[i] & msk) << off;
          off += 8 * w[c];
        }
        if (sum) perm = kordx8(key, perm, key2, perm2, n, sum);
        done = true;
      }
    }
    arena_release(m2);
  }
  if (!done) {
    ArenaMark m3 = arena_mark();
    // Each pass reads its keys through the current perm and is stable, so ties in an earlier
    // column keep the order the later columns gave them.
    for (int c = (int)nc - 1; c >= 0; c--) {
      int w = 0;
      if (stop_pending() || !xskey(pK(cols)[c], perm, key, n, &w, desc)) { arena_release(m1); return decline(x); }
      w = konorm(key, n, w);
      if (w > 0) {
        int32_t* other = perm;
        int32_t* r = kordx8(key, perm, key2, perm2, n, w);
        // The sorted rows may come back in the other buffer; the two are swapped so the next pass
        // still has a separate one to write to.
        if (r != perm) { perm2 = other; perm = r; }
      }
      arena_release(m3);
    }
  }
  // The narrowest type that holds the largest index, n - 1: 128 rows end at 127 and still fit a
  // byte.
  int t = n <= 128 ? T_BYTE : n <= 32768 ? T_SHORT : T_INT;
  K r = an((uint32_t)n, t);
  for (uint64_t i = 0; i < n; i++) {
    if (t == T_BYTE) pB(r)[i] = (int8_t)perm[i];
    else if (t == T_SHORT) pH(r)[i] = (int16_t)perm[i];
    else pI(r)[i] = perm[i];
  }
  arena_release(m1);
  m0(x);
  return r;
}
