// structure.cpp: the structural monads flip (+), til (!) with the odometer, where (&) with its
// parallel mask path, reverse (|), count (#) and type (@).
#include "lists/lists.h"
#include "arith/cast.h"
#include "arith/kern_compress.h"
#include "arith/kern_reduce.h"
#include "arith/simd.h"
#include "language/apply.h"
#include "runtime/globals.h"
#include "runtime/sym.h"
#include "runtime/par.h"
#include "runtime/text.h"

// Type-driven operations on one K value. Entry points such as flp, whr and rev switch on the type
// of x, rewrite awkward forms (a range expanded, an atom wrapped, bools widened to bytes) and pass
// the harder cases to static workers. They consume x by releasing it, returning it or handing it
// on, so parts of a dict or table are retained with mR before x goes; ptcount and the small
// helpers just read. A 0 result signals failure, and the caller must release whatever it still
// holds. Large byte masks take two parallel passes sharing one WhereJob.
static inline bool isatom(K x) { return isimm(x) || HD(x)->type >= 20; }

// ---- count and type ---------------------------------------------------------------------------
bool ptcount(K x, uint64_t* n) {
  static const int32_t mark = us(".Q.pt");
  if (isimm(x) || HD(x)->type != T_DICT) return false;
  K k = pK(x)[0], v = pK(x)[1];
  // Two or more keys with the marker first are required, so entry 1 of the value list can be read
  // as the stored count.
  if (tp(k) != T_SYM || nn(k) < 2 || pI(k)[0] != mark || tp(v) != T_LIST) return false;
  K c = pK(v)[1];
  if (tp(c) == T_JA) *n = (uint64_t)pJ(c)[0];
  else if (tp(c) == T_IA) *n = (uint64_t)(int64_t)ip(c);
  else return false;
  return true;
}

// Prefers the stored count of a marked dict over _N64. The answer is an int atom while it fits a
// signed 32-bit value and a long from 2147483648 up.
K len(K x) {
  uint64_t n;
  if (!ptcount(x, &n)) n = _N64(x);
  m0(x);
  return n < 0x80000000ull ? ai((int32_t)n) : aj((int64_t)n);
}

K typ(K x) {
  int t = tp(x);
  m0(x);
  char s[2] = {TS[t], 0};
  return asym(us(s));
}

// ---- til ----------------------------------------------------------------------------------
K tld(K x) {
  uint32_t n = nn(x);
  bool any = false;
  // A list without dict items goes back untouched, which spares the mut below.
  for (uint32_t i = 0; i < n && !any; i++) any = tp(pK(x)[i]) == T_DICT;
  if (!any) return x;
  x = mut(x);
  for (uint32_t i = 0; i < n; i++) {
    K e = pK(x)[i];
    if (tp(e) == T_DICT) {
      // The values are retained before the dict is released, since that release may free them.
      pK(x)[i] = mR(pK(e)[1]);
      m0(e);
    }
  }
  return x;
}

// the odometer of dimensions d: k index vectors holding every combination, row-major
static K odometer(K d) {
  uint64_t k = _N64(d);
  K dims = ct(T_LONG, d);
  if (!dims) return 0;
  // The cast may hand back a range, which stores its bounds rather than its items, so it is
  // expanded before pJ is read as dimensions.
  if (tp(dims) == T_RANGE && !(dims = gZ(dims))) return 0;
  if (tp(dims) != T_LONG && !(dims = ct(T_LONG, dims))) return 0;
  const int64_t* p = pJ(dims);
  uint64_t total = 1;
  for (uint64_t i = 0; i < k; i++) {
    if (p[i] < 0) return ed(dims);
    // Dividing first keeps the product from overflowing. A zero dimension skips the division and
    // makes the total 0, so the result is k empty vectors.
    if (p[i] && total > 0xFFFFFFFFull / (uint64_t)p[i]) return ez(dims);
    total *= (uint64_t)p[i];
  }
  if (total >> 32) return ez(dims);
  K r = aL((uint32_t)k);
  // For 2 3 the total is 6: the first level has inner 3 and gives 0 0 0 1 1 1, the second has
  // inner 1 and gives 0 1 2 0 1 2.
  uint64_t inner = total;
  for (uint64_t i = 0; i < k; i++) {
    uint64_t di = (uint64_t)p[i];
    inner = di ? inner / di : 0;  // items per run of one index at this level
    // The index type follows this dimension alone, so the k vectors may differ in type.
    int t = tZn(di);
    K v = an((uint32_t)total, t);
    for (uint64_t j = 0; j < total; j++) {
      int64_t q = inner ? (int64_t)((j / inner) % di) : 0;
      switch (t) {
        case T_BYTE: pB(v)[j] = (int8_t)q; break;
        case T_SHORT: pH(v)[j] = (int16_t)q; break;
        case T_INT: pI(v)[j] = (int32_t)q; break;
        default: pJ(v)[j] = q;
      }
    }
    pK(r)[i] = v;
  }
  m0(dims);
  return r;
}

K til(K x) {
  int t = tp(x);
  switch (t) {
    case T_IA: case T_JA: {
      int64_t n = t == T_IA ? ip(x) : bxj(x);
      m0(x);
      if (n == NJ || n == 0) return mR(ce[T_BYTE]);
      // Negating as unsigned avoids signed overflow at the lowest long.
      uint64_t m = n < 0 ? (uint64_t)0 - (uint64_t)n : (uint64_t)n;
      if (m >> 32) return ez0();
      // The end is exclusive: 3 stands for 0 1 2, and -3 for -3 -2 -1.
      return n > 0 ? aE(0, n) : aE(n, 0);
    }
    case T_RANGE: case T_BOOL: case T_BYTE: case T_SHORT: case T_INT: case T_LONG:
      return odometer(x);
    case T_LIST: {
      static K f;
      // The counts go through the odometer and x@' picks with its index vectors, giving all
      // combinations: (1 2;3 4 5) becomes (1 1 1 2 2 2;3 4 5 3 4 5). tld has already replaced dict
      // items by their values.
      return k1(&f, "{x@'!#'x}", tld(x));
    }
    case T_SA: {
      int32_t id = ip(x);
      return gns(id);
    }
    case T_SYM: {
      uint32_t n = nn(x);
      size_t len = 0;
      // The extra byte per symbol leaves room for the dots: `a`b is joined as a.b and then handled
      // like that single symbol.
      for (uint32_t i = 0; i < n; i++) len += sulen(pI(x)[i]) + 1;
      ArenaMark mk = arena_mark();
      char* b = (char*)arena_alloc(len + 1);
      if (!b) return ez(x);
      size_t o = 0;
      for (uint32_t i = 0; i < n; i++) {
        if (i) b[o++] = '.';
        size_t l = sulen(pI(x)[i]);
        memcpy(b + o, su(pI(x)[i]), l);
        o += l;
      }
      // The name must be interned before arena_release gives up the memory behind b.
      int32_t id = usn(b, o);
      arena_release(mk);
      m0(x);
      return gns(id);
    }
    case T_TABLE: { K r = mR(pK(x)[0]); m0(x); return r; }
    case T_DICT: { K r = mR(pK(x)[0]); m0(x); return r; }
    case T_LAMBDA: return val(x);
    default: return et(x);
  }
}

// ---- flip -------------------------------------------------------------------------------------
// bool rows: row j holds bit j of each of the n bool vectors, as bytes
static void flB(K list, K res, uint32_t n, uint32_t c) {
  for (uint32_t j = 0; j < c; j++) {
    K row = an(n, T_BYTE);
    for (uint32_t i = 0; i < n; i++) {
      const uint8_t* p = pG(pK(list)[i]);
      // Bools are packed eight to a byte, lowest bit first: row 10 reads byte 1 shifted right by
      // 2.
      pG(row)[i] = (p[j >> 3] >> (j & 7)) & 1;
    }
    pK(res)[j] = row;
  }
}

// common count of the non-atom items: -1 all atoms, -2 when two differ
static int64_t common_len(K x, uint32_t n) {
  int64_t c = -1;
  for (uint32_t i = 0; i < n; i++) {
    K e = pK(x)[i];
    if (isatom(e)) continue;
    int64_t m = (int64_t)_N64(e);
    if (c == -1) c = m;
    else if (c != m) return -2;
  }
  return c;
}

// Turns n items of common count c into c rows of n. Atoms repeat in each row, so (1;2 3) gives 1 2
// and 1 3; a list of atoms alone becomes one row, and differing counts end in el.
static K flpL(K x) {
  uint32_t n = nn(x);
  // An empty list still holds a prototype at index 0, so that one item is measured when n is 0.
  int64_t c = n ? common_len(x, n) : common_len(x, 1);
  if (c == -1) return enl(x);
  if (c == -2) return el(x);
  if (c == 0) {
    // the prototype is the null row shaped after each item's first item
    uint32_t m = n ? n : 1;
    K row = an(m, T_LIST);
    for (uint32_t i = 0; i < m; i++) pK(row)[i] = isatom(pK(x)[i]) ? mR(pK(x)[i]) : io(pK(x)[i], 0);
    K r = aA0(0);
    m0(pK(r)[0]);
    pK(r)[0] = mkn(sqz(row));
    m0(x);
    return r;
  }
  if (c > 0xFFFFFFFFll) return ez(x);
  uint32_t rows = (uint32_t)c;
  if (!n) {
    // no columns, only a prototype row of c items: c empty rows
    K r = an(rows, T_LIST);
    for (uint32_t j = 0; j < rows; j++) pK(r)[j] = aA0(0);
    m0(x);
    return r;
  }
  int t0 = tp(pK(x)[0]);
  // The direct copy paths need plain storage of one type. Ranges are excluded because they hold
  // bounds, not items, and atoms because they have no item j.
  bool same = t0 != T_RANGE && t0 <= 17 && !isatom(pK(x)[0]);
  for (uint32_t i = 1; i < n && same; i++) same = !isatom(pK(x)[i]) && tp(pK(x)[i]) == t0;
  K r = an(rows, T_LIST);
  if (same && t0 == T_BOOL) {
    flB(x, r, n, rows);
  } else if (same && t0 != T_LIST) {
    // Tw is the log2 of the item width in bits: 5 gives 32 >> 3, or 4 bytes.
    uint32_t s = (1u << Tw[t0]) >> 3;
    for (uint32_t j = 0; j < rows; j++) {
      K row = an(n, t0);
      for (uint32_t i = 0; i < n; i++) memcpy(pG(row) + (uint64_t)i * s, pG(pK(x)[i]) + (uint64_t)j * s, s);
      pK(r)[j] = row;
    }
  } else if (same) {
    for (uint32_t j = 0; j < rows; j++) {
      K row = an(n, T_LIST);
      // Items are shared with the new rows, so each gains a reference before x is released.
      for (uint32_t i = 0; i < n; i++) pK(row)[i] = mR(pK(pK(x)[i])[j]);
      pK(r)[j] = sqz(row);
    }
  } else {
    for (uint32_t j = 0; j < rows; j++) {
      K row = an(n, T_LIST);
      for (uint32_t i = 0; i < n; i++) {
        K e = pK(x)[i];
        pK(row)[i] = isatom(e) ? mR(e) : ii(e, j);
      }
      pK(r)[j] = sqz(row);
    }
  }
  m0(x);
  return r;
}

// A table becomes a dict and a dict with vector or list values becomes a table. Plain vectors are
// wrapped whole as a single item, and general lists are transposed by flpL.
K flp(K x) {
  int t = tp(x);
  if (isatom(x)) return enl(x);
  if (t == T_BOOL) { x = ct(T_BYTE, x); return x ? aA1(x) : 0; }
  if (t >= 2 && t <= 17) return aA1(x);
  if (t == T_TABLE) {
    K k, v = kv(&k, x);
    return mkDict(k, v);
  }
  if (t == T_DICT) {
    K k = pK(x)[0], v = pK(x)[1];
    int tv = tp(v);
    if (tv >= 2 && tv <= 17) {
      uint64_t n = _N64(v);
      K cols = aL((uint32_t)n);
      // Vector values make a one-row table: `a`b!1 2 gets the columns ,1 and ,2.
      for (uint64_t i = 0; i < n; i++) pK(cols)[i] = enl(vat(v, i));
      K r = aM(mR(k), cols);
      m0(x);
      return r;
    }
    if (tv != T_LIST) return en(x);
    uint32_t n = nn(v);
    if (n == 1 && isatom(pK(v)[0])) {
      K r = aM(mR(k), aA1(enl(mR(pK(v)[0]))));
      m0(x);
      return r;
    }
    if (n >= 2) {
      int64_t c = common_len(v, n);
      // Negative covers differing counts and atoms alone: with two or more columns, one of them
      // must be a non-atom to set the row count.
      if (c < 0) return el(x);
      K nv = an(n, T_LIST);
      for (uint32_t i = 0; i < n; i++) {
        K e = pK(v)[i];
        // Atoms are stretched to the common count: (1;2 3) gives the columns 1 1 and 2 3.
        pK(nv)[i] = isatom(e) ? rsz(c, mR(e)) : mR(e);
      }
      K r = aM(mR(k), nv);
      m0(x);
      return r;
    }
    K r = aM(mR(k), mR(v));
    m0(x);
    return r;
  }
  if (t == T_LIST) return flpL(x);
  return enl(x);
}

// ---- where --------------------------------------------------------------------------------------
struct WhereJob {
  const uint8_t* m;
  // Chunks write disjoint stretches of this buffer, so whw needs no locking.
  void* out;
  uint64_t n;
  int32_t G, w;      // chunks; index width 1 short, 2 int
  uint64_t cnt[65];  // per chunk counts, then running offsets
  uint8_t orb[64];   // OR of the bytes of each chunk
};
// Start of chunk k, and for k + 1 its end, so chunks meet without gaps and the last ends at n. For
// n = 1048576 and G = 3 the bounds are 0, 349525, 699050 and 1048576.
static inline uint64_t wlo(const WhereJob* c, int k) { return (uint64_t)k * c->n / c->G; }

// pass 1: count the non-zero bytes of chunk k and OR them
static void whc(void* ctx, int32_t k) {
  WhereJob* c = (WhereJob*)ctx;
  uint64_t a = wlo(c, k), b = wlo(c, k + 1), i = a, cnt = 0;
  v16u8 o = {}, z = {};
  v2u64 acc = {};
  for (; i + 16 <= b; i += 16) {
    v16u8 v = ld_u8(c->m + i);
    o |= v;
    v16u8 nz = (v16u8)(v != z) & 1;
    // Eight flags add to at most 8, so the byte sum below cannot overflow.
    v2u64 s = (v2u64)nz;
    // bytes of 0/1 summed by multiplying with a word of ones per 8 bytes
    acc += (s * 0x0101010101010101ull) >> 56;
  }
  cnt = acc[0] + acc[1];
  uint8_t ob = 0;
  for (int j = 0; j < 16; j++) ob |= o[j];
  for (; i < b; i++) cnt += c->m[i] != 0, ob |= c->m[i];
  c->cnt[k] = cnt, c->orb[k] = ob;
}

// pass 2: write the positions of chunk k from its offset
static void whw(void* ctx, int32_t k) {
  WhereJob* c = (WhereJob*)ctx;
  // cnt[k] now holds the number of hits in the earlier chunks, which is where this chunk starts
  // writing.
  uint64_t a = wlo(c, k), b = wlo(c, k + 1), o = c->cnt[k];
  if (c->w == 1) {
    int16_t* d = (int16_t*)c->out;
    for (uint64_t i = a; i < b; i++) if (c->m[i]) d[o++] = (int16_t)i;
  } else {
    int32_t* d = (int32_t*)c->out;
    for (uint64_t i = a; i < b; i++) if (c->m[i]) d[o++] = (int32_t)i;
  }
}

// item i repeated x[i] times; counts non-negative, total below 2^32
static K whrRep(K x) {
  uint32_t n = nn(x);
  int64_t lo = minfZ(INT64_MAX, x);
  if (n && lo < 0) return ed(x);
  int64_t hi = maxfZ(0, x);
  // The sum sizes the result: 2 0 3 needs 5 items and gives 0 0 2 2 2.
  uint64_t s = (uint64_t)addfZ(0, x);
  // a wrapped sum shows up as a sum below the maximum (or, at 64 bits, by the checked loop)
  bool over = (int64_t)s < hi;
  if (!over && Tw[tp(x)] == 6) {
    uint64_t acc = 0;
    for (uint32_t i = 0; i < n && !over; i++) {
      // acc is below 2^32 before each addition and the count below 2^63, so the 64-bit sum cannot
      // wrap unnoticed.
      acc += (uint64_t)pJ(x)[i];
      over = acc >> 32;
    }
  }
  if (over || (s >> 32) || (n && (uint64_t)(n - 1) > 0x7FFFFFFFull)) return ez(x);
  int t = tZn(n);
  K r = anl(s, t);
  if (!r) return m0(x), (K)0;
  uint64_t o = 0;
  int tx = tp(x);
  for (uint32_t i = 0; i < n; i++) {
    int64_t c = tx == T_BYTE ? pB(x)[i] : tx == T_SHORT ? pH(x)[i] : tx == T_INT ? pI(x)[i] : pJ(x)[i];
    switch (t) {
      case T_BYTE: memset(pG(r) + o, (int)i, (size_t)c); break;
      case T_SHORT: for (int64_t j = 0; j < c; j++) pH(r)[o + j] = (int16_t)i; break;
      case T_INT: for (int64_t j = 0; j < c; j++) pI(r)[o + j] = (int32_t)i; break;
      default: for (int64_t j = 0; j < c; j++) pJ(r)[o + j] = i; break;
    }
    o += (uint64_t)c;
  }
  m0(x);
  return r;
}

// where of a byte vector: the mask path, else counts
static K whrG(K x) {
  uint32_t n = nn(x);
  int t = tZn(n);
  const uint8_t* m = pG(x);
  // A 0/1 mask yields at most n positions, so r is allocated at that size and cut to k at the end.
  K r = anl(n, t);
  if (!r) return m0(x), (K)0;
  uint64_t k = 0;
  int32_t flag = 0;
  if (t == T_BYTE) {
    uint8_t acc = 0;
    for (uint32_t i = 0; i < n; i++) {
      // Storing without a branch: a slot is overwritten until k moves on. For 0 1 1, slot 0 gets 0
      // and then 1, slot 1 gets 2, and k ends at 2.
      pB(r)[k] = (int8_t)i;
      acc |= m[i];
      k += m[i] != 0;
    }
    // A byte other than 0 or 1 means the vector holds counts, which go to whrRep. Negative bytes
    // are caught too, being above 1 when read unsigned.
    flag = acc > 1;
  } else if (t == T_LONG) {
    uint8_t acc = 0;
    for (uint64_t i = 0; i < n; i++) {
      pJ(r)[k] = (int64_t)i;
      acc |= m[i];
      k += m[i] != 0;
    }
    flag = acc > 1;
  } else {
    int32_t G = 1;
    if (n >= 1048576) {
      int32_t th = par_threads_env();
      // A chunk covers at least 262144 items, so 1048576 items allow up to 4 chunks. The cap of 64
      // below matches the arrays in WhereJob.
      G = (int32_t)((uint64_t)th < (n >> 18) ? (uint64_t)th : (n >> 18));
      if (G > 64) G = 64;
    }
    if (G >= 2) {
      WhereJob c{};
      c.m = m, c.out = pG(r), c.n = n, c.G = G, c.w = t == T_SHORT ? 1 : 2;
      par_run(G, whc, &c);
      uint8_t ob = 0;
      uint64_t off = 0;
      for (int32_t j = 0; j < G; j++) {
        uint64_t q = c.cnt[j];
        // Counts become starting offsets: 5 2 4 turns into 0 5 7, with off ending at 11.
        c.cnt[j] = off, off += q, ob |= c.orb[j];
      }
      if (ob > 1) flag = 1;
      else {
        par_run(G, whw, &c);
        k = off;
      }
    } else if (t == T_SHORT) {
      k = simd_where_i16(m, pH(r), n, &flag);
    } else {
      k = simd_where_i32(m, pI(r), n, &flag);
    }
  }
  if (flag) {
    m0(r);
    return whrRep(x);
  }
  m0(x);
  if (k < n) r = aa((uint32_t)k, r);
  return r;
}

// Counts the set bits first so that r has its exact size, then peels bits off each byte from the
// lowest up. Byte 1 holding 5 gives positions 8 and 10.
static K whrB(K x) {
  uint32_t n = nn(x);
  const uint8_t* p = pG(x);
  uint64_t c = 0;
  uint32_t w = n >> 3;
  uint32_t i = 0;
  for (; i + 8 <= w; i += 8) {
    uint64_t q;
    memcpy(&q, p + i, 8);
    c += (uint64_t)__builtin_popcountll(q);
  }
  for (; i < w; i++) c += (uint64_t)__builtin_popcount(p[i]);
  // Bits past n are left out of the count here and masked off below; the two must agree, or the
  // writes would not match the size of r.
  for (uint64_t j = (uint64_t)w * 8; j < n; j++) c += (p[j >> 3] >> (j & 7)) & 1;
  bool wide = n > 0x80000000u;
  K r = anl(c, wide ? T_LONG : T_INT);
  if (!r) return m0(x), (K)0;
  uint64_t o = 0;
  for (uint64_t b = 0; b < ((uint64_t)n + 7) >> 3; b++) {
    uint32_t v = p[b];
    // For n = 11, w is 1 and the mask 7 keeps three bits. When n is a multiple of 8 the loop ends
    // before b reaches w.
    if (b == w) v &= (1u << (n & 7)) - 1;
    while (v) {
      int bit = __builtin_ctz(v);
      uint64_t pos = 8ull * b + (uint64_t)bit;
      if (wide) pJ(r)[o++] = (int64_t)pos;
      else pI(r)[o++] = (int32_t)pos;
      v &= v - 1;
    }
  }
  m0(x);
  return r;
}

// Ranges and atoms are rewritten and sent round the loop again: 3 becomes ,3 and answers 0 0 0.
K whr(K x) {
  for (;;) {
    int t = tp(x);
    switch (t) {
      case T_LIST: {
        if (!nn(x)) { m0(x); return mR(ce[T_INT]); }
        static K f;  // recurses through o, the running lambda
        return k1(&f, "{$[`A~@x;(,&#'*'x),,'/x@\\:!0|/#'x:o'x;,&x]}", x);
      }
      case T_RANGE: if (!(x = gZ(x))) return 0; continue;
      case T_IA: case T_JA: x = enl(x); continue;
      case T_DICT: {
        // Positions found in the values pick from the keys, so `a`b!1 2 gives `a`b`b.
        K w = whr(mR(pK(x)[1]));
        if (!w) return m0(x), (K)0;
        K r = _1(pK(x)[0], w);
        m0(x);
        return r;
      }
      case T_BOOL: return whrB(x);
      case T_BYTE: return whrG(x);
      case T_SHORT: case T_INT: case T_LONG: return whrRep(x);
      default: return et(x);
    }
  }
}

// ---- reverse ------------------------------------------------------------------------------------
template <class T, class V> static void revT(const T* s, T* d, uint64_t n, V (*rv)(V)) {
  const uint64_t L = 16 / sizeof(T);
  uint64_t i = 0;
  // The block read at i lands at n - i - L with its lanes reversed. With six 4-byte items, 0 to 3
  // fill slots 5 down to 2, and the next loop places 4 and 5. s and d must not overlap.
  for (; i + L <= n; i += L) vst(d + n - i - L, rv(vld<V>(s + i)));
  for (; i < n; i++) d[n - 1 - i] = s[i];
}

K rev(K x) {
  int t = tp(x);
  if (t == T_RANGE) { if (!(x = gZ(x))) return 0; t = tp(x); }
  if (t == T_BOOL) {
    x = ct(T_BYTE, x);
    x = rev(x);
    return x ? ct(T_BOOL, x) : 0;
  }
  if (t == T_TABLE) {
    // Reversing the columns one by one reverses the rows; the column names keep their order.
    K cols = e1f(rev, mR(pK(x)[1]));
    if (!cols) return m0(x), (K)0;
    K r = aM(mR(pK(x)[0]), cols);
    m0(x);
    return r;
  }
  if (t == T_DICT) {
    K k = rev(mR(pK(x)[0]));
    if (!k) return m0(x), (K)0;
    K v = rev(mR(pK(x)[1]));
    m0(x);
    if (!v) return m0(k), (K)0;
    return mkDict(k, v);
  }
  if (isatom(x) || t > 17) return x;
  uint32_t n = nn(x);
  if (n <= 1) return attr(x) ? mut(x) : x;
  if (t == T_LIST) {
    // mut comes first so that other holders of x do not see the swaps, which move references
    // without changing their counts.
    x = mut(x);
    K* p = pK(x);
    for (uint32_t i = 0, j = n - 1; i < j; i++, j--) { K s = p[i]; p[i] = p[j]; p[j] = s; }
    return x;
  }
  K r = an(n, t);
  // The kernel is chosen by item width, not type, so floats go through the 64-bit integer one.
  switch (Tw[t]) {
    case 3: revT<int8_t, v16i8>(pB(x), pB(r), n, vrev8); break;
    case 4: revT<int16_t, v8i16>(pH(x), pH(r), n, vrev16); break;
    case 5: revT<int32_t, v4i32>(pI(x), pI(r), n, vrev32); break;
    default: revT<int64_t, v2i64>(pJ(x), pJ(r), n, vrev64); break;
  }
  m0(x);
  return r;
}
