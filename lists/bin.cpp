// bin.cpp: binary search x' y (the last position not above each key, -1 below all) over sorted
// integer, temporal, float, char, symbol and byte targets and dicts, with the interleaved
// eight-key kernels, and the step-dict lookup.
#include <string.h>
#include "arith/arith.h"
#include "arith/cast.h"
#include "language/apply.h"
#include "lists/find.h"
#include "lists/lists.h"

// ---- kernels ------------------------------------------------------------------------------------
// Plain search of one key: lo = -1, hi = nx; k < x[mid] moves hi, else lo; ties give the last.
template <class T> static inline int64_t bin1(const T* x, uint64_t nx, int64_t k) {
  int64_t lo = -1, hi = (int64_t)nx;
  while (lo + 1 < hi) {
    int64_t mid = (lo + hi) >> 1;
    if (k < (int64_t)x[mid]) hi = mid;
    else lo = mid;
  }
  return lo;
}

// Eight keys advance together each round so their loads overlap. Each key keeps a base and the
// shared length of the interval still open; a round halves the length and moves the base past
// the half when x[base + half] <= key (a select, not a branch). After the rounds the count of
// items not above the key is base + (x[base] <= key), and the answer is that count less one:
// the last of a run of equal items, -1 below every item. The round count follows from nx
// alone; `rounds` (enough rounds for the interval to close) bounds it.
template <class T> static void kobin(const T* x, uint64_t nx, const int64_t* keys, int64_t* out, uint64_t n, int rounds) {
  uint64_t g = 0;
  if (nx)
    for (; g + 8 <= n; g += 8) {
      uint64_t base[8] = {0, 0, 0, 0, 0, 0, 0, 0};
      int64_t k[8];
      for (int j = 0; j < 8; j++) k[j] = keys[g + j];
      for (uint64_t len = nx; len > 1;) {
        uint64_t half = len >> 1;
        for (int j = 0; j < 8; j++) base[j] = (int64_t)x[base[j] + half] <= k[j] ? base[j] + half : base[j];
        len -= half;
      }
      for (int j = 0; j < 8; j++) out[g + j] = (int64_t)base[j] + ((int64_t)x[base[j]] <= k[j]) - 1;
    }
  for (; g < n; g++) out[g] = nx ? bin1(x, nx, keys[g]) : -1;
}

void kobinH(const int16_t* x, uint64_t nx, const int64_t* k, int64_t* o, uint64_t n, int r) { kobin(x, nx, k, o, n, r); }
void kobinI(const int32_t* x, uint64_t nx, const int64_t* k, int64_t* o, uint64_t n, int r) { kobin(x, nx, k, o, n, r); }
void kobinL(const int64_t* x, uint64_t nx, const int64_t* k, int64_t* o, uint64_t n, int r) { kobin(x, nx, k, o, n, r); }


// item 0 of the answer for the enlisted atom y, as an index atom
static K bin_atom(K (*f)(K, K), K x, K y) {
  K e = enl(y);
  if (!e) return 0;
  K r = f(x, e);
  if (!r) return 0;
  K z = io(r, 0);
  m0(r);
  return z;
}

static inline bool lld(int t) { return t == T_LIST || t == T_DICT || t == T_TABLE; }

// 8-bit sorted targets: the running counts of the 256 byte values answer every key with one
// lookup (keys below -128 find nothing, keys above 127 find the last item)
static K bin8(K x, K y) {
  uint64_t nx = nn(x), ny = nn(y);
  int64_t cum[256] = {0};
  for (uint64_t i = 0; i < nx; i++) cum[pB(x)[i] + 128]++;
  int64_t run = -1;
  for (int j = 0; j < 256; j++) run += cum[j], cum[j] = run;
  int rt = nx ? tZn(nx) : T_BYTE;
  K r = an((uint32_t)ny, rt);
  int yw = Tw[tp(y)] - 3, rw = rt - 4;
  for (uint64_t k = 0; k < ny; k++) {
    int64_t v = rdw((const void*)y, yw, k);
    wrw((void*)r, rw, k, v < -128 ? -1 : v > 127 ? cum[255] : cum[v + 128]);
  }
  m0(y);
  return r;
}

K binZ(K x, K y) {
  for (;;) {
    int t = tp(y);
    if (t == T_RANGE) { if (!(y = gZ(y))) return 0; continue; }
    if (t == T_BOOL) { if (!(y = ct(T_BYTE, y))) return 0; continue; }
    break;
  }
  int ty = tp(y);
  if (lld(ty)) return r2f(bin, x, y);
  if (ty == T_FLOAT) {
    K xf = ct(T_FLOAT, mR(x));
    if (!xf) { m0(y); return 0; }
    K r = binF(xf, y);
    m0(xf);
    return r;
  }
  if (ty == T_IA || ty == T_JA || ty == T_FA || ty == T_CA || ty == T_SA) return bin_atom(binZ, x, y);
  if (is_func(ty)) return ed(y);
  if (!(ty >= T_BYTE && ty <= T_LONG) && ty != T_CHAR) return et(y);
  int tx = tp(x);
  if (tx == T_RANGE) {
    K m = gZ(mR(x));
    if (!m) { m0(y); return 0; }
    K r = binZ(m, y);
    m0(m);
    return r;
  }
  if (Tw[tx] == 3) return bin8(x, y);
  uint64_t nx = nn(x), ny = nn(y);
  int rt = nx ? tZn(nx) : T_LONG;
  K r = an((uint32_t)ny, rt);
  int xw = Tw[tx] - 3, yw = Tw[ty] - 3, rw = rt - 4;
  ArenaMark mk = arena_mark();
  int64_t* keys = (int64_t*)arena_alloc(8 * ny);
  int64_t* ans = keys ? (int64_t*)arena_alloc(8 * ny) : nullptr;
  if (ans) {
    for (uint64_t k = 0; k < ny; k++) keys[k] = rdw((const void*)y, yw, k);
    int rounds = 33 - __builtin_clz((uint32_t)(nx | 1));
    if (xw == 1) kobinH(pH(x), nx, keys, ans, ny, rounds);
    else if (xw == 2) kobinI(pI(x), nx, keys, ans, ny, rounds);
    else kobinL(pJ(x), nx, keys, ans, ny, rounds);
    for (uint64_t k = 0; k < ny; k++) wrw((void*)r, rw, k, ans[k]);
  } else {
    for (uint64_t k = 0; k < ny; k++) {
      int64_t v = rdw((const void*)y, yw, k), a;
      if (xw == 1) a = bin1(pH(x), nx, v);
      else if (xw == 2) a = bin1(pI(x), nx, v);
      else a = bin1(pJ(x), nx, v);
      wrw((void*)r, rw, k, a);
    }
  }
  arena_release(mk);
  m0(y);
  return r;
}

K binF(K x, K y) {
  int ty = tp(y);
  if (lld(ty)) return r2f(binF, x, y);
  if (ty == T_RANGE || (ty >= T_BOOL && ty <= T_LONG) || ty == T_CHAR) {
    if (!(y = ct(T_FLOAT, y))) return 0;
    ty = T_FLOAT;
  }
  if (ty == T_FLOAT) {
    K kx = of1(mR(x));
    if (!kx) { m0(y); return 0; }
    K ky = of1(y);
    if (!ky) { m0(kx); return 0; }
    K r = binZ(kx, ky);
    m0(kx);
    return r;
  }
  if (ty == T_IA || ty == T_JA || ty == T_FA || ty == T_CA || ty == T_SA) return bin_atom(binF, x, y);
  if (is_func(ty)) return ed(y);
  return et(y);
}

// symbol text: pooled names point into the pool; packed names are copied into buf
static const char* stext(int32_t id, char* buf) {
  const char* s = su(id);
  if (id >= 0) {
    size_t n = sulen(id);
    memcpy(buf, s, n);
    buf[n] = 0;
    return buf;
  }
  return s;
}

K binS(K x, K y) {
  int ty = tp(y);
  if (lld(ty)) return r2f(bin, x, y);
  if (ty == T_SA) return bin_atom(binS, x, y);
  if (ty != T_SYM) return et(y);
  uint64_t nx = nn(x), ny = nn(y);
  int rt = nx ? tZn(nx) : T_LONG;
  K r = an((uint32_t)ny, rt);
  for (uint64_t k = 0; k < ny; k++) {
    char kb[8];
    const char* key = stext(pI(y)[k], kb);
    int64_t lo = -1, hi = (int64_t)nx;
    while (lo + 1 < hi) {
      int64_t mid = (lo + hi) >> 1;
      if (strcmp(key, su(pI(x)[mid])) < 0) hi = mid;  // strcmp orders unsigned bytes
      else lo = mid;
    }
    wrw((void*)r, rt - 4, k, lo);
  }
  m0(y);
  return r;
}

// A temporal key vector of x's own type, as plain integers of its width: retyped in place when
// held once, else copied with its attribute.
static K tmp_retype(K y, int it) {
  if (rcnt(y) == 1) { HD(y)->type = (uint8_t)it; return y; }
  uint32_t n = nn(y);
  K z = an(n, it);
  memcpy((void*)z, (const void*)y, vbytes(it, n));
  HD(z)->attr = HD(y)->attr;
  m0(y);
  return z;
}

K bin(K x, K y) {
  int tx = tp(x), ty = tp(y);
  if (tx == T_RANGE || (tx >= T_BYTE && tx <= T_LONG)) return binZ(x, y);
  if (tx == T_BOOL) {
    K b = ct(T_BYTE, mR(x));
    if (!b) { m0(y); return 0; }
    K r = binZ(b, y);
    m0(b);
    return r;
  }
  if (tx == T_FLOAT) return binF(x, y);
  if (tx == T_SYM) return binS(x, y);
  if (tx == T_CHAR) {
    if (ty == T_LIST || ty == T_DICT) return binZ(x, y);
    K ux = ucb(mR(x));
    if (!ux) { m0(y); return 0; }
    if ((ty == T_CA || ty == T_CHAR) && !(y = ucb(y))) { m0(ux); return 0; }
    K r = binZ(ux, y);
    m0(ux);
    return r;
  }
  if (is_temporal_vec(tx)) {
    int it = Tw[tx] == 6 ? T_LONG : T_INT;
    if (ty == tx) y = tmp_retype(y, it);
    else if (ty == tx + 22) {
      // the key is compared at the item width, so a null atom meets the vector's own nulls as
      // an item of a vector key does (x'0Nd agrees with x',0Nd)
      K k = it == T_INT ? ai(ip(y)) : aj(pJ(y)[0]);
      m0(y);
      y = k;
    } else {
      return et(y);
    }
    return binZ(x, y);
  }
  if (tx == T_DICT) {
    K r = bin(pK(x)[1], y);
    return r ? _1(pK(x)[0], r) : 0;
  }
  return et(y);
}

static K dstep_f;
static const char* DSTEP = "{[k;v]{[k;v]-1++/~v<k}[k]'v}";

K dstep(K k, K v) {
  int t = tp(k);
  if (t >= T_BOOL && t <= T_FLOAT) return bin(k, v);
  return k2(&dstep_f, DSTEP, k, v);
}
