// cast.cpp: the type converter ct, the kernel matrix cT between bool, integer, float and char
// vectors (parallel for long vectors), range materialisation gZ, integer narrowing sqzZ, the
// casts `i$ `f$ `c$ `s$, the common storage type sup and cub, and the builtin nrw.
#include "arith/cast.h"
#include "arith/kern_reduce.h"
#include <stdlib.h>
#include "arith/simd.h"
#include "language/apply.h"
#include "runtime/par.h"
#include "lists/lists.h"

const int32_t tZ_arr[8] = {7, 7, 7, 7, 6, 6, 5, 4};

const uint8_t TT[40] = {
    1,  1,  7,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 1,  18,
    6,  7,  8,  9,  10, 1,  1,  1,  1,  1,  1,  1,  1,  11, 12, 13, 14, 15, 16, 17};

// ---- conversion kernels: kernel(destination, source, n) -------------------------------------
typedef void (*CastKernel)(void* d, const void* s, uint64_t n);

// integer widening (sign extension) and narrowing (low bits kept)
template <class D, class S> static void cnv(void* d, const void* s, uint64_t n) {
  D* o = (D*)d;
  const S* p = (const S*)s;
  for (uint64_t i = 0; i < n; i++) o[i] = (D)p[i];
}
// bool from byte or char: bit i is the low bit of byte i
static void cBG(void* d, const void* s, uint64_t n) {
  uint8_t* o = (uint8_t*)d;
  const uint8_t* p = (const uint8_t*)s;
  uint64_t w = (n + 63) >> 6;
  memset(o, 0, w * 8);
  for (uint64_t i = 0; i < n; i++) o[i >> 3] |= (uint8_t)((p[i] & 1) << (i & 7));
}
// byte from bool
static void cGB(void* d, const void* s, uint64_t n) {
  uint8_t* o = (uint8_t*)d;
  const uint8_t* p = (const uint8_t*)s;
  for (uint64_t i = 0; i < n; i++) o[i] = (p[i >> 3] >> (i & 7)) & 1;
}
// long from float by the float-to-long rule
static void cLF(void* d, const void* s, uint64_t n) {
  int64_t* o = (int64_t*)d;
  const double* p = (const double*)s;
  for (uint64_t i = 0; i < n; i++) o[i] = f2j(p[i]);
}
// float from long: 0N becomes NaN
static void cFL(void* d, const void* s, uint64_t n) {
  double* o = (double*)d;
  const int64_t* p = (const int64_t*)s;
  for (uint64_t i = 0; i < n; i++) o[i] = p[i] == NJ ? nanf64() : (double)p[i];
}

// [target-3][source-3] over bool byte short int long float char symbol
static const CastKernel cT_a[8][8] = {
    /* bool  */ {0, cBG, 0, 0, 0, 0, cBG, 0},
    /* byte  */ {cGB, 0, cnv<int8_t, int16_t>, cnv<int8_t, int32_t>, cnv<int8_t, int64_t>, 0, 0, 0},
    /* short */ {0, cnv<int16_t, int8_t>, 0, cnv<int16_t, int32_t>, cnv<int16_t, int64_t>, 0, cnv<int16_t, int8_t>, 0},
    /* int   */ {0, cnv<int32_t, int8_t>, cnv<int32_t, int16_t>, 0, cnv<int32_t, int64_t>, 0, cnv<int32_t, int8_t>, 0},
    /* long  */ {0, 0, 0, cnv<int64_t, int32_t>, 0, cLF, 0, 0},
    /* float */ {0, cnv<double, int8_t>, cnv<double, int16_t>, cnv<double, int32_t>, cFL, 0, 0, 0},
    /* char  */ {0, 0, 0, 0, 0, 0, 0, 0},
    /* sym   */ {0, 0, 0, 0, 0, 0, 0, 0},
};
// intermediate type when a cell is empty, by target-3
static const uint8_t cT_arr[8] = {4, 6, 6, 7, 6, 7, 4, 9};

struct CastJob {
  CastKernel k;
  uint8_t* d;
  const uint8_t* s;
  uint64_t n;
  uint32_t dw, sw;  // item sizes in bytes
  int32_t T;
};
// job i of T: the items cut into granules of 32, slices never split a granule
static void cjw(void* ctx, int32_t i) {
  CastJob* c = (CastJob*)ctx;
  uint64_t g = (c->n + 31) / 32;
  uint64_t a = 32 * (g * (uint64_t)i / c->T), b = 32 * (g * (uint64_t)(i + 1) / c->T);
  if (b > c->n) b = c->n;
  if (a >= b) return;
  c->k(c->d + a * c->dw, c->s + a * c->sw, b - a);
}

// retype in place (uniquely referenced) or in a fresh copy keeping the attribute byte
static K retype(K x, int t) {
  if (HD(x)->rc == 1) { HD(x)->type = (uint8_t)t; return x; }
  uint8_t a = HD(x)->attr;
  x = mut(x);
  HD(x)->type = (uint8_t)t, HD(x)->attr = a;
  return x;
}

K cT(int t, K x) {
  for (;;) {
    int s = tp(x);
    if (s < 3 || s > 9 || t < 3 || t > 10) return et(x);
    if (s == t) return x;
    CastKernel k = cT_a[t - 3][s - 3];
    if (k) {
      uint32_t n = nn(x);
      K r = anl(n, t);
      if (!r) return m0(x), (K)0;
      int32_t jobs = 1;
      if (t != T_BOOL && s != T_BOOL && n >= 1048576) {
        int32_t th = par_threads_env();
        int64_t m = (int64_t)(n >> 18);
        jobs = (int32_t)(th < m ? th : m);
        if (jobs > 64) jobs = 64;
      }
      if (jobs > 1) {
        CastJob c{k, pG(r), pG(x), n, (uint32_t)(1u << Tw[t] >> 3), (uint32_t)(1u << Tw[s] >> 3), jobs};
        par_run(jobs, cjw, &c);
      } else if (n) {
        k(pG(r), pG(x), n);
      }
      m0(x);
      return r;
    }
    if (t == T_SYM) {
      if (s != T_CHAR) return et(x);
      uint32_t n = nn(x);
      size_t len = strnlen(pC(x), n);
      K r = asym(usn(pC(x), len));
      m0(x);
      return r;
    }
    if ((s == T_BYTE && t == T_CHAR) || (s == T_CHAR && t == T_BYTE)) {
      x = mut(x);
      HD(x)->type = (uint8_t)t;
      return x;
    }
    x = cT(s == T_BOOL ? (int)T_BYTE : (int)cT_arr[t - 3], x);
    if (!x) return 0;
  }
}

// ct with the target carried as an int atom, for the item-by-item pervasion
static K ctw(K t, K y) { return ct(ip(t), y); }

K ct(int t, K x) {
  for (;;) {
    if (!x) return 0;
    int tx = tp(x);
    if (tx >= 40) return et(x);
    if (t == TT[tx]) return x;
    if (is_temporal_atom(tx)) {
      int w = (tx == T_TSTAMPA || tx == T_TSPANA) ? T_LONG : T_INT;
      if (t == w) return x;
      return et(x);
    }
    if (is_temporal_vec(tx)) {
      x = retype(x, (tx == T_TSTAMP || tx == T_TSPAN) ? T_LONG : T_INT);
      continue;
    }
    if (t == T_LIST) {  // any value as the general list of its items
      if (tx == T_DICT) return et(x);
      return blw(x);
    }
    if (tx == T_FA) {
      int64_t v = f2j(bxf(x));
      m0(x);
      x = aj(v);
      continue;
    }
    if (tx == T_LIST || tx == T_TABLE || tx == T_DICT) return r2f(ctw, ai(t), x);
    if (tx == T_IA || tx == T_JA || tx == T_CA) {
      int64_t g = tx == T_JA ? bxj(x) : (int64_t)ip(x);
      switch (t) {
        case 3: case 4: case 5: case 6: m0(x); return ai((int32_t)(uint32_t)(uint64_t)g);
        case 7: if (tx == T_JA) return x; return aj(g);
        case 8: m0(x); return af(g == NJ ? nanf64() : (double)g);
        case 9: m0(x); return ac((int)(int8_t)(uint8_t)g);
        case 10: {
          if (tx != T_CA) return et(x);
          char c[2] = {(char)(uint8_t)g, 0};
          return asym(usn(c, c[0] ? 1 : 0));
        }
        default: return et(x);
      }
    }
    if (t < 3 || t > 10) return et(x);  // temporal or table targets for a foreign vector
    if (tx == T_RANGE) {
      x = gZ(x);
      if (!x) return 0;
      return cT(t, x);
    }
    return cT(t, x);
  }
}

K cF(K x) { return ct(T_FLOAT, x); }
K cC(K x) { return ct(T_CHAR, x); }

// ---- ranges ----------------------------------------------------------------------------------
// a, a+1, ... in unsigned lanes of T (wrapping), one 128-bit store per L items; the last store may pass the count
// by up to 15 bytes, which stays inside the block's 64-byte data units
template <class T, class V> static void fillrange(T* p, int64_t a, uint64_t n) {
  const unsigned L = 16 / sizeof(T);
  V v, step;
  for (unsigned k = 0; k < L; k++) v[k] = (T)((uint64_t)a + k), step[k] = (T)L;
  for (uint64_t i = 0; i < n; i += L) {
    vst(p + i, v);
    v += step;
  }
}

K gZ(K r) {
  int64_t a = pJ(r)[0], e = pJ(r)[1];
  m0(r);
  uint64_t n = e > a ? (uint64_t)e - (uint64_t)a : 0;
  if (n >> 32) return ez0();
  if (a >= 0) {
    int t = tZmax(tZ(a), tZ(n ? e - 1 : a));
    K x = anl(n, t);
    if (!x) return 0;
    switch (t) {
      case T_BYTE: fillrange<uint8_t, v16u8>(pG(x), a, n); break;
      case T_SHORT: fillrange<uint16_t, v8u16>((uint16_t*)pH(x), a, n); break;
      case T_INT: fillrange<uint32_t, v4u32>((uint32_t*)pI(x), a, n); break;
      default: fillrange<uint64_t, v2u64>((uint64_t*)pJ(x), a, n); break;
    }
    return x;
  }
  K x = anl(n, T_LONG);
  if (!x) return 0;
  fillrange<uint64_t, v2u64>((uint64_t*)pJ(x), a, n);
  return sqzZ(x);
}

K sqzZ(K x) {
  if (isimm(x)) return x;
  int t = HD(x)->type;
  if (t < T_SHORT || t > T_LONG) return x;
  uint32_t n = nn(x);
  if (!n) { m0(x); return mR(ce[T_BYTE]); }
  if (t == T_LONG) {
    int64_t lo = red_par(minfL, pJ(x), n, 8, 2), hi = red_par(maxfL, pJ(x), n, 8, 3);
    if (lo < INT32_MIN || hi > INT32_MAX) return x;
    x = cT(T_INT, x), t = T_INT;
  }
  if (t == T_INT) {
    int64_t lo = red_par(minfI, pI(x), n, 4, 2), hi = red_par(maxfI, pI(x), n, 4, 3);
    if (lo < INT16_MIN || hi > INT16_MAX) return x;
    x = cT(T_SHORT, x), t = T_SHORT;
  }
  int64_t lo = red_par(minfH, pH(x), n, 2, 2), hi = red_par(maxfH, pH(x), n, 2, 3);
  if (lo < INT8_MIN || hi > INT8_MAX) return x;
  return cT(T_BYTE, x);
}

// builtin nrw: an integer vector at the narrowest width that holds its items, as a list of
// integer atoms squeezes (the query layer gives the grouped engines' 64-bit columns the general
// path's storage with it); any other value as it is
K nrwT(K x) { return sqzZ(x); }

// ---- `i$ and `s$ ----------------------------------------------------------------------------
K csti(K x) {
  int t = tp(x);
  switch (t) {
    case T_LIST: case T_TABLE: case T_DICT: return e1f(csti, x);
    case T_RANGE: case T_BYTE: case T_SHORT: case T_INT: case T_LONG: case T_IA: case T_JA: return x;
    case T_FLOAT: { x = ct(T_LONG, x); return x ? sqzZ(x) : 0; }
    case T_CHAR: return ct(T_BYTE, x);
    case T_TSTAMP: case T_TSPAN: return sqzZ(retype(x, T_LONG));
    case T_DATE: case T_TIME: case T_MINUTE: case T_SECOND: case T_MONTH: {
      uint32_t n = nn(x);
      if (red_par(minfI, pI(x), n, 4, 2) != NI32) {  // no null: the items themselves, as ints
        x = retype(x, T_INT);
        HD(x)->attr = 0;
        return sqzZ(x);
      }
      K r = an(n, T_LONG);
      const int32_t* p = pI(x);
      int64_t* o = pJ(r);
      for (uint32_t i = 0; i < n; i++) o[i] = p[i] == NI32 ? NJ : (int64_t)p[i];
      m0(x);
      return sqzZ(r);
    }
    case T_FA: { int64_t v = f2j(bxf(x)); m0(x); return (v == NJ || v == WJ || v == -WJ) ? aj(v) : aint(v); }
    case T_CA: case T_VERB1: case T_VERB2: case T_ADVERB: return ai(ip(x));
    case T_DATEA: case T_TIMEA: case T_MINUTEA: case T_SECONDA: case T_MONTHA:
      return ip(x) == NI32 ? aj(NJ) : ai(ip(x));
    case T_TSTAMPA: case T_TSPANA: { int64_t v = bxj(x); m0(x); return aj(v); }
    default: return et(x);
  }
}

static inline bool blank(char c) { return c == 9 || c == 13 || c == 32; }
// symbol id of n bytes stripped of leading and trailing blanks
static int32_t strip_us(const char* s, size_t n) {
  size_t a = 0;
  while (a < n && blank(s[a])) a++;
  while (n > a && blank(s[n - 1])) n--;
  size_t z = strnlen(s + a, n - a);
  return usn(s + a, z);
}

K cSb(K x) {
  int t = tp(x);
  if (t == T_LIST) {
    uint32_t n = nn(x);
    bool ok = n > 0;
    for (uint32_t i = 0; i < n && ok; i++) {
      K e = pK(x)[i];
      ok = tp(e) == T_CHAR && nn(e) <= 255;
    }
    if (!ok) return e1f(cSb, x);
    K r = an(n, T_SYM);
    SymName* v = n >= 4096 ? (SymName*)malloc((size_t)n * sizeof(SymName)) : 0;
    if (v) {  // many names: hashed on the pool, interned in order
      for (uint32_t i = 0; i < n; i++) {
        K e = pK(x)[i];
        const char* c = pC(e);
        size_t a = 0, z = nn(e);
        while (a < z && blank(c[a])) a++;
        while (z > a && blank(c[z - 1])) z--;
        v[i] = {c + a, (uint32_t)(z - a), 0};
      }
      bool ok = us_many(v, n, pI(r));
      free(v);
      if (!ok) { err_clear(); die("SYMS"); }
    } else {
      for (uint32_t i = 0; i < n; i++) {
        K e = pK(x)[i];
        pI(r)[i] = strip_us(pC(e), nn(e));
      }
    }
    m0(x);
    return r;
  }
  if (t == T_TABLE || t == T_DICT) return e1f(cSb, x);
  if (t == T_CHAR) {
    int32_t id = strip_us(pC(x), nn(x));
    m0(x);
    return asym(id);
  }
  if (t == T_CA) {
    char c = (char)ip(x);
    if (blank(c)) return asym(usn("", 0));
    return ct(T_SYM, x);
  }
  return ct(T_SYM, x);
}

// ---- sup and cub --------------------------------------------------------------------------------
// class of an operand: the storage type its values need (4 byte .. 8 float)
static int sup_class(K v) {
  int t = tp(v);
  switch (t) {
    case T_SHORT: return T_SHORT;
    case T_INT: case T_SYM: case T_SA: return T_INT;
    case T_LONG: return T_LONG;
    case T_FLOAT: case T_FA: return T_FLOAT;
    case T_IA: return tZ(ip(v));
    case T_JA: return tZ(bxj(v));
    case T_TSTAMP: case T_TSPAN: return T_LONG;  // vectors: by their storage width
    case T_DATE: case T_TIME: case T_MINUTE: case T_SECOND: case T_MONTH: return T_INT;
    case T_TSTAMPA: case T_TSPANA: return tZ(bxj(v));
    case T_DATEA: case T_TIMEA: case T_MINUTEA: case T_SECONDA: case T_MONTHA: return tZ(ip(v));
    default: return T_BYTE;
  }
}

int sup(K* x, K* y) {
  // ranges are materialised first so that the conversion below gives real vectors
  if (tp(*x) == T_RANGE && !(*x = gZ(*x))) { m0(*y); return 0; }
  if (tp(*y) == T_RANGE && !(*y = gZ(*y))) { m0(*x); return 0; }
  int cx = sup_class(*x), cy = sup_class(*y);
  int m = cx > cy ? cx : cy;
  K a = ct(m, *x);
  if (!a) { m0(*y); return 0; }
  *x = a;
  K b = ct(m, *y);
  if (!b) { m0(*x); return 0; }
  *y = b;
  return m;
}

K cub(K x) {
  if (!x) return 0;
  int t = tp(x);
  if (t == T_IA) return ac((int)(int8_t)(uint8_t)ip(x));
  if (t >= T_BYTE && t <= T_LONG) return ct(T_CHAR, x);
  static K f;
  return k1(&f, "{`c$x}", x);
}
