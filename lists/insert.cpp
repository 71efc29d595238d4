// insert.cpp: insert of rows into tables and keyed tables (dyadic verb 30, the value of the
// builtin ins), the n-adic ? (scalar and vector conditional, splice, functional select) and
// the n-adic ! (functional update).
#include "lists/lists.h"
#include "lists/find.h"
#include "arith/cast.h"
#include "language/apply.h"
#include "language/amend.h"
#include "runtime/globals.h"
#include "arith/arith.h"
#include "runtime/err.h"
#include "runtime/sym.h"

static inline bool is_atom(K x) { return isimm(x) || HD(x)->type >= 20; }

// what the values of a column of a type letter are, for the error of an insert that does not fit
static const char* type_words(char c) {
  static const char* const w[][2] = {
      {"I", "integers"}, {"F", "floats"}, {"C", "chars"}, {"S", "symbols"}, {"A", "a general list"},
      {"D", "dates"}, {"T", "times"}, {"P", "timestamps"}, {"U", "minutes"}, {"V", "seconds"},
      {"M", "months"}, {"N", "timespans"}, {"m", "dicts"}};
  for (auto& e : w)
    if (e[0][0] == c) return e[1];
  return "values";
}

// insert type classes: 1 integer family, 2 float, 3 char, 4 symbol, 0 never matches
static const uint8_t insQ[40] = {0, 0, 1, 1, 1, 1, 1, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                 1, 1, 2, 3, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

static bool same_names(K a, K b) {
  if (a == b) return true;
  if (tp(a) != T_SYM || tp(b) != T_SYM || nn(a) != nn(b)) return false;
  return !memcmp(pI(a), pI(b), 4 * (uint64_t)nn(a));
}
static inline bool temporal_list(K c) { return tp(c) == T_LIST && nn(c) && is_temporal_atom(tp(pK(c)[0])); }

// every column of r (list rc) appends to the matching column of t (list tc) as it is
static int insc(K tc, K rc) {
  for (uint32_t i = 0; i < nn(tc); i++) {
    K a = pK(tc)[i], b = pK(rc)[i];
    int ta = tp(a);
    if (ta != T_LIST) {
      if (!insQ[ta] || insQ[ta] != insQ[tp(b)]) return 0;
    } else if (temporal_list(a)) {
      int e = tp(pK(a)[0]);
      if (tp(b) != T_LIST) return 0;
      for (uint32_t k = 0; k < nn(b); k++)
        if (tp(pK(b)[k]) != e) return 0;
    }
  }
  return 1;
}

// a row dict r (values v) suits the columns tc
static bool row_fits(K tc, K v) {
  uint32_t m = nn(tc);
  if (tp(v) == T_LIST) {
    for (uint32_t i = 0; i < m; i++) {
      K c = pK(tc)[i], x = pK(v)[i];
      int tc_ = tp(c);
      if (tc_ != T_LIST) {
        int q = is_atom(x) ? insQ[tp(x)] : 0;
        if (!insQ[tc_] || insQ[tc_] != q) return false;
      } else if (temporal_list(c) && tp(x) != tp(pK(c)[0])) return false;
    }
    return true;
  }
  int h = tp(v);
  if (!insQ[h]) return false;
  for (uint32_t i = 0; i < m; i++) {
    K c = pK(tc)[i];
    if (temporal_list(c)) return false;
    if (tp(c) != T_LIST && insQ[tp(c)] != insQ[h]) return false;
  }
  return true;
}

// the general insert of r (consumed) into t (borrowed): the new table, or with rows set (a plain
// t only) the rows conformed to t, a table of t's columns in t's order, for the caller to append
static K insx(K t, K r, bool rows = false) {
  static K slot;
  K a[3] = {mR(t), r, ai(rows)};
  K z = k8(&slot,
           "{[t;r;w]x:{$[#y;x@&(#y)=y?x;x]};q:`m=@t;k:$[q;!!t;0#`];u:$[q;+(+!t),+.t;t];c:!u;"
           "r:$[|/`m`M=@r;r;&/{(\"a\"<*$@x)&~`m=@x}'r;c!r;+c!r];e:(`m=@r)&~`M=@!r;"
           "s:$[`M=@r;r;e;,r;+(+!r),+.r];d:!s;m:x[c;d];$[#x[d;c];`mismatch;#j:x[m;x[m;k]];*j;"
           "(#s)&~&/r:{$[`A=@x;$[#x;$[(|/`d`t`n=@*x)&&/(@*x)=@'x;&/(@*x)=@'y;1];1];(@x)~@y]}'[(+u)d;(+s)d];"
           "(`type;e;@(+u)e;@(+s)e:d@*&~r);[s:c#$[#m;+(+s),m!{x@y#0N}[;#s]'(+u)m;s];$[q;$[|/(#!t)>(!t)?j:k#s;`insert;"
           "((!t),j)!(.t),x[c;k]#s];w;s;u,s]]]}",
           a, 3);
  if (z && tp(z) == T_SA) {
    const char* name = su(ip(z));
    return err0(name);
  }
  if (z && !isimm(z) && tp(z) == T_SYM && nn(z) == 4) {  // `type, the column, the two type letters
    const int32_t* q = pI(z);
    char a = *su(q[2]), b = *su(q[3]);
    err0("type");
    err_why("insert: column %s holds %s (%c), the rows give it %s (%c)", su(q[1]), type_words(a), a,
            type_words(b), b);
    m0(z);
    return 0;
  }
  return z;
}

static bool keyed(K x) { return tp(x) == T_DICT && tp(pK(x)[0]) == T_TABLE && tp(pK(x)[1]) == T_TABLE; }

// whether insS(t, r) of a plain table t hands r to the general insert (after its own checks)
static bool ins_general(K t, K r) {
  if (isimm(r)) return false;
  int tr = tp(r);
  if (tr == T_DICT) return !keyed(r);
  if (tr == T_TABLE) return true;
  return (tr <= T_SYM || is_temporal_vec(tr)) && _N64(r) && _N64(r) == nn(pK(t)[0]);
}

static K insS(K t, K r) {
  if (isimm(t) || isimm(r) || (tp(t) != T_TABLE && !keyed(t))) return cat(t, r);
  int tr = tp(r);
  if (tr == T_DICT) {
    if (keyed(t) && keyed(r)) {
      K tk = pK(t)[0], tv = pK(t)[1], rk = pK(r)[0], rv = pK(r)[1];
      if (mtc_(pK(tk)[0], pK(rk)[0]) && mtc_(pK(tv)[0], pK(rv)[0])) {
        if (!_N64(rk) || (insc(pK(tk)[1], pK(rk)[1]) && insc(pK(tv)[1], pK(rv)[1]))) {
          K pos = fnd(tk, mR(rk));
          if (!pos) return m0(r), (K)0;
          if (is_atom(pos)) pos = enl(pos);
          if (!(pos = ct(T_LONG, pos))) return m0(r), (K)0;
          for (uint32_t i = 0; i < nn(pos); i++)
            if (pJ(pos)[i] != NJ) { m0(pos); m0(r); return err0("insert"); }
          m0(pos);
          K k = cat(tk, mR(rk));
          if (!k) return m0(r), (K)0;
          K v = cat(tv, mR(rv));
          m0(r);
          if (!v) return m0(k), (K)0;
          return mkDict(k, v);
        }
      }
    } else if (tp(t) == T_TABLE && keyed(r)) return et(r);
    return insx(t, r);
  }
  if (tr == T_TABLE) return insx(t, r);
  if (tr <= T_SYM || is_temporal_vec(tr)) {
    if (!_N64(r)) return cat(t, r);
    uint64_t cols = keyed(t) ? nn(pK(pK(t)[0])[0]) + nn(pK(pK(t)[1])[0]) : nn(pK(t)[0]);
    if (_N64(r) != cols) return el(r);
    return insx(t, r);
  }
  return cat(t, r);
}

// r appends to table t as it is (a table or a row dict of t's columns that passes the checks)
static bool ins_fits(K t, K r) {
  if (isimm(r)) return false;
  K names = pK(t)[0], cols = pK(t)[1];
  if (tp(r) == T_TABLE && same_names(names, pK(r)[0])) return !_N64(r) || insc(cols, pK(r)[1]);
  return tp(r) == T_DICT && same_names(names, pK(r)[0]) && nn(pK(r)[1]) == nn(names) &&
         row_fits(cols, pK(r)[1]);
}

static inline bool data_atom(int t) { return (t >= T_IA && t <= T_SA) || is_temporal_atom(t); }

// the type of item i of a list or vector r as an atom, as vat gives it
static int item_type(K r, uint32_t i) {
  int t = tp(r);
  if (t == T_LIST) return tp(pK(r)[i]);
  if (t <= T_INT) return T_IA;
  return t <= T_SYM ? t + 14 : t + 22;
}

// whether r is one row of t given as a list of atoms (a general list or a vector), each of its
// column's type, which the general insert conforms to the one-row table of the items enlisted.
// A general list of integers alone is left to it, as its row dict would squeeze them.
static bool row_atoms(K t, K r) {
  if (isimm(r)) return false;
  int tr = tp(r);
  if (tr != T_LIST && !(tr >= T_BOOL && tr <= T_SYM) && !is_temporal_vec(tr)) return false;
  K cols = pK(t)[1];
  uint32_t m = nn(cols);
  if (nn(r) != m) return false;
  bool ints = tr == T_LIST;
  for (uint32_t i = 0; i < m; i++) {
    int ti = item_type(r, i), tc = tp(pK(cols)[i]);
    if (!data_atom(ti) || tc == T_LIST || tc > T_TSPAN || TS[tc] != TS[TT[ti]]) return false;
    ints = ints && (ti == T_IA || ti == T_JA);
  }
  return !ints;
}

// that one-row table
static K row_table(K t, K r) {
  uint32_t m = nn(r);
  K z = aL(m);
  for (uint32_t i = 0; i < m; i++) pK(z)[i] = enl(vat(r, i));
  return aM(mR(pK(t)[0]), z);
}

// the row_atoms row r stored at the end of the columns of t (held once, with its column list,
// and not empty) when each item has its column's own storage type, so that the join of the
// column with the enlisted item would only append it: 1 stored, 0 not taken, -1 failed (t
// freed, as a failed join of the tables frees it)
static int row_store(K t, K r) {
  K cols = pK(t)[1];
  uint32_t m = nn(cols);
  uint64_t n = _N64(t);
  if (!n || n >= 0xFFFFFFFFull || HD(cols)->rc != 1) return 0;
  for (uint32_t i = 0; i < m; i++)
    if (TT[item_type(r, i)] != tp(pK(cols)[i])) return 0;
  row1_drop(t);
  HD(t)->attr = HD(cols)->attr = 0;
  for (uint32_t i = 0; i < m; i++) {
    K e = psh(pK(cols)[i], vat(r, i));
    pK(cols)[i] = e ? e : mR(ce[T_LIST]);
    if (!e) return m0(t), -1;
  }
  return 1;
}

// `t insert r of a plain table held only by its global: the rows pass the checks of insert and
// are appended in place, as t,:r appends them, so an insert costs the rows it adds; the answer
// is the new rows' indices. Borrows r; 0 with *done clear when it declines (the general insg
// answers).
static K insg_place(K name, K r, bool* done) {
  *done = false;
  if (rc_sync || tp(name) != T_SA) return 0;
  int32_t id = ip(name);
  uint64_t key = gkeyn(su(id), sulen(id), 1);
  if (key != gkeyn(su(id), sulen(id), 0)) return 0;  // read and stored under one name only
  int32_t s = gfindk(key);
  if (s < 0) return 0;
  K* slot = &gv[s];
  K V = gval(s);
  if (!V || isimm(V) || tp(V) != T_TABLE || HD(V)->rc != 1 || !nn(pK(V)[0])) return 0;
  for (AmendGuard* g = ixgs; g; g = g->next)
    if (g->slot == slot) return 0;
  uint64_t n = _N64(V);
  bool atoms = row_atoms(V, r);
  int c = atoms ? row_store(V, r) : 0;
  *done = c != 0;
  if (c < 0) { *slot = 0; return 0; }
  if (!c) {
    K rows;
    if (ins_fits(V, r)) rows = mR(r);
    else if (atoms) rows = row_table(V, r);
    else if (ins_general(V, r)) rows = insx(V, mR(r), true);
    else return 0;
    *done = true;
    if (!rows) return 0;
    if (gval(s) != V || HD(V)->rc != 1) {  // the checks left the table shared: joined as a copy
      m0(rows);
      *done = false;
      return 0;
    }
    c = cat_in_place(slot, rows);
    if (c < 0) { m0(rows); return 0; }
    if (!c) {
      K z = cat(V, rows);
      if (!z) return 0;
      gset(s, z);
    } else {
      m0(rows);
    }
  }
  // the new rows' indices, n+!m-n: the range from n to m when rows were added
  uint64_t m = _N64(*slot);
  if (m > n) return aE((int64_t)n, (int64_t)m);
  K a = n < 0x80000000ull ? ai((int32_t)n) : aj((int64_t)n);
  K w = til(aint((int64_t)(m - n)));
  if (!w) return m0(a), (K)0;
  AopScope op(1);
  K z = ari(a, w);
  m0(a);
  return z;
}

// whether v is a partitioned table: the dict of symbol keys, the first `.Q.pt, that the
// loader makes for it
static bool partitioned(K v) {
  static const int32_t mark = us(".Q.pt");
  if (isimm(v) || tp(v) != T_DICT) return false;
  K k = pK(v)[0];
  return tp(k) == T_SYM && nn(k) > 1 && pI(k)[0] == mark;
}

static K insg(K name, K r) {
  bool done;
  K z = insg_place(name, r, &done);
  if (done) { m0(r); return z; }
  // not a plain table held once. A partitioned table's name fails as the library words it, as
  // the insert would rewrite its files; a name without a value goes on to fail as before.
  if (K v = val(mR(name))) {
    bool pt = partitioned(v);
    if (pt) {
      static K pro;
      m0(r);
      return k1(&pro, "{Q.pro x}", v);
    }
    m0(v);
  } else {
    err_clear();
  }
  static K slot;
  return k2(&slot, "{[t;r]n:#v:. t;.[t;();:;v insert r];n+!(#. t)-n}", name, r);
}

K ins2(K t, K r) {
  if (!isimm(t) && tp(t) == T_TABLE && ins_fits(t, r)) return cat(t, r);
  if (tp(t) == T_SA) return insg(t, r);
  return insS(t, r);
}

// ---- splice --------------------------------------------------------------------------------
// x with items i..j-1 replaced by the items of v; consumes x, borrows v
static K insL(K x, int64_t i, int64_t j, K v) {
  uint64_t c = _N64(x);
  if (i < 0 || j < i || (uint64_t)j > c) return ei(x);
  uint64_t m = c - (uint64_t)(j - i) + _N64(v);
  if (m > 0xFFFFFFFFull) return ez(x);
  int t = tp(x);
  uint64_t k = _N64(v);
  if (rcnt(x) == 1 && (uint64_t)(j - i) == k && k && t != T_BOOL && t == tp(v)) {
    // same length replaced in a value held once: written in place
    x = mut(x);
    if (t == T_LIST) {
      for (uint64_t q = 0; q < k; q++) {
        m0(pK(x)[i + q]);
        pK(x)[i + q] = mR(pK(v)[q]);
      }
      return sqz(x);
    }
    uint32_t w = (1u << Tw[t]) >> 3;
    memcpy(pG(x) + (uint64_t)i * w, pG(v), k * w);
    return x;
  }
  if (t == T_LIST && !m) {
    m0(x);
    return aA0(0);
  }
  K h = slc(x, 0, (uint32_t)i), r = 0;
  if (h) r = cat(h, mR(v)), m0(h);
  K tail = r ? slc(x, (uint32_t)j, (uint32_t)c) : 0;
  m0(x);
  if (!tail) return r ? (m0(r), (K)0) : 0;
  K z = cat(r, tail);
  m0(r);
  return z && tp(z) == T_LIST ? sqz(z) : z;
}

static K splice(K x, K y, K z) {
  z = mR(z);
  for (;;) {
    int tx = tp(x), tz = tp(z);
    if (is_atom(x)) { m0(z); return et(x); }
    if (is_atom(z) || tz == T_DICT) { z = enl(z); continue; }
    if (tx == T_TABLE) {
      if (tz != T_TABLE) { m0(z); return et(x); }
      if (!mtc_(pK(x)[0], pK(z)[0])) { m0(z); return ed(x); }
      K xc = pK(x)[1], zc = pK(z)[1];
      uint32_t k = nn(xc);
      K nc = aL(k);
      for (uint32_t i = 0; i < k; i++) pK(nc)[i] = ai(0);
      for (uint32_t i = 0; i < k; i++) {
        K c = splice(mR(pK(xc)[i]), y, pK(zc)[i]);
        if (!c) { m0(nc); m0(z); m0(x); return 0; }
        pK(nc)[i] = c;
      }
      K r = aM(mR(pK(x)[0]), nc);
      m0(z);
      m0(x);
      return r;
    }
    if (tx == T_RANGE) { if (!(x = gZ(x))) return m0(z), (K)0; continue; }
    if (tz == T_RANGE) { if (!(z = gZ(z))) return m0(x), (K)0; continue; }
    if (tx != tz) {
      if (tx >= T_BOOL && tx <= T_LONG && tz >= T_BOOL && tz <= T_LONG) {
        if (!sup(&x, &z)) return 0;
      } else {
        if (!(x = blw(x))) return m0(z), (K)0;
        if (!(z = blw(z))) return m0(x), (K)0;
        if (tp(x) != T_LIST || tp(z) != T_LIST) { m0(x); m0(z); return et0(); }
      }
      continue;
    }
    int ty = tp(y);
    K r;
    if (ty == T_IA || ty == T_JA) {
      int64_t i = ty == T_IA ? ip(y) : bxj(y);
      r = insL(x, i, i, z);
    } else if (ty >= T_RANGE && ty <= T_LONG && ty != T_BOOL) {
      if (_N64(y) != 2) { m0(z); return el(x); }
      K p = ct(T_LONG, ty == T_RANGE ? gZ(mR(y)) : mR(y));
      if (!p) { m0(z); m0(x); return 0; }
      int64_t i = pJ(p)[0], j = pJ(p)[1];
      m0(p);
      r = insL(x, i, j, z);
    } else {
      m0(z);
      return et(x);
    }
    m0(z);
    return r;
  }
}

// ?[c; a; b] with an int or long atom c: 1 gives a, 0 gives b, other values decline
static K ins3b(K c, K a, K b) {
  int64_t v = tp(c) == T_IA ? ip(c) : bxj(c);
  if (v == 1) return mR(a);
  if (v == 0) return mR(b);
  return 0;
}

static bool mask01(K x) {
  int t = tp(x);
  if (t == T_BOOL) return true;
  if (t < T_BYTE || t > T_LONG) return false;
  uint64_t n = nn(x);
  for (uint64_t i = 0; i < n; i++) {
    uint64_t v = t == T_BYTE ? (uint8_t)pB(x)[i] : t == T_SHORT ? (uint16_t)pH(x)[i]
               : t == T_INT ? (uint32_t)pI(x)[i] : (uint64_t)pJ(x)[i];
    if (v > 1) return false;
  }
  return true;
}

static K ins3(K x, K y, K z) {
  int tx = tp(x);
  if (tx == T_IA || tx == T_JA) {
    K r = ins3b(x, y, z);
    if (r) { m0(x); return r; }
  }
  if (tx == T_DICT) return et(x);
  if (!isimm(x) && mask01(x)) {
    uint64_t c = nn(x);
    if ((!is_atom(y) && tp(y) <= T_DICT && _N64(y) != c) || (!is_atom(z) && tp(z) <= T_DICT && _N64(z) != c))
      return el(x);
    static K slot;
    K a[3] = {x, mR(y), mR(z)};
    return k8(&slot,
              "{[c;a;b]t:{(\"a\"<*$@x)&~`m=@x};b:$[t b;(#c)#b;b];$[(#c)=#b;;`err\"length\"];w:&c;"
              "@[b;w;:;$[t a;a;(#c)=#a;a w;`err\"length\"]]}",
              a, 3);
  }
  return splice(x, y, z);
}

K ins(K* a, int n) {
  if (n == 3) return ins3(a[0], a[1], a[2]);
  if (n == 4) {
    static K slot;
    K b[4] = {a[0], mR(a[1]), mR(a[2]), mR(a[3])};
    return k8(&slot, "{[t;c;b;a]qfsel[t;c;b;a]}", b, 4);
  }
  return en(a[0]);
}

K bng(K* a, int n) {
  if (n != 4) return en(a[0]);
  static K slot;
  K b[4] = {a[0], mR(a[1]), mR(a[2]), mR(a[3])};
  return k8(&slot, "{[t;c;b;a]qfupd[t;c;b;a]}", b, 4);
}
