// amend_table.cpp: amends of tables (by column through the column dict, whole rows, single
// cells straight into their column, new columns by cell) and of keyed tables by key, with
// missing keys appended once each with rows of nulls.
#include "language/amend.h"
#include "language/amend_util.h"
#include "language/apply.h"
#include "language/verbs.h"
#include "lists/lists.h"
#include "lists/find.h"
#include "arith/cast.h"

// position of the symbol id s in the symbol vector names, -1 when absent
static int64_t sympos(K names, int32_t s) {
  if (tp(names) != T_SYM) return -1;
  for (uint32_t k = 0; k < nn(names); k++)
    if (pI(names)[k] == s) return k;
  return -1;
}

int tci(K x, K i) {
  if (tp(x) != T_TABLE || tp(i) != T_LIST || nn(i) < 2) return 0;
  K r = pK(i)[0], c = pK(i)[1];
  if (!(tp(r) == T_IA || tp(r) == T_JA) || tp(c) != T_SA) return 0;
  K names = pK(x)[0], cols = pK(x)[1];
  int64_t k = sympos(names, ip(c));
  bool plain = true;
  for (uint32_t j = 0; j < nn(cols) && plain; j++) {
    K v = pK(cols)[j];
    plain = !isimm(v) && attr(v) == 0 && tp(v) <= T_TABLE;
  }
  if (plain && k >= 0) return (int)k + 1;
  return k >= 0 ? 0 : -1;
}

K tca(K x, K i, K f, K y, int n, int k) {
  uint32_t m = nn(i);
  K j = an(m - 1, T_LIST);
  pK(j)[0] = mR(pK(i)[0]);
  for (uint32_t q = 2; q < m; q++) pK(j)[q - 1] = mR(pK(i)[q]);
  x = mut(x);
  K cols = pK(x)[1] = mut(pK(x)[1]);
  K c = pK(cols)[k];
  pK(cols)[k] = NIL;
  K r = n == 4 ? d4(c, j, f, y) : d3(c, j, f);
  m0(j);
  if (!r) { m0(x); return 0; }
  if (tp(r) == T_LIST && nn(r) && !(r = sqz(r))) { m0(x); return 0; }
  pK(cols)[k] = r;
  return x;
}

K tcs(K x, K i, K y) {
  uint32_t m = nn(i);
  K j = an(m, T_LIST);
  for (uint32_t q = 0; q < m; q++) pK(j)[q] = mR(pK(i)[q < 2 ? 1 - q : q]);
  K r = d4(x, j, av2(V_COLON), y);
  m0(j);
  return r;
}

static inline bool atomOrEmpty(K v) { return tp(v) >= T_IA || _N64(v) == 0; }

int tnr(K x, K i, K f, K y) {
  return tp(x) == T_TABLE && tp(i) == T_LIST && nn(i) && pK(i)[0] == NIL && _N(x) == 0 &&
         atomOrEmpty(f) && (!y || atomOrEmpty(y));
}

K tfa(K d, uint32_t R) {
  d = mut(d);
  K v = pK(d)[1];
  uint64_t n = _N64(v);
  if (n) {
    K cols = an((uint32_t)n, T_LIST);
    for (uint64_t j = 0; j < n; j++) {
      K c = rsz((int64_t)R, ii(v, j));
      if (!c) {
        for (uint64_t q = j; q < n; q++) pK(cols)[q] = NIL;
        m0(cols);
        m0(d);
        return 0;
      }
      pK(cols)[j] = c;
    }
    m0(v);
    pK(d)[1] = cols;
  }
  return flp(d);
}

K tbk(K d, uint32_t R) {
  K v = pK(d)[1];
  if (tp(v) == T_LIST)
    for (uint32_t j = 0; j < nn(v); j++)
      if (tp(pK(v)[j]) < T_IA) return flp(d);
  return tfa(d, R);
}

int tcd(K d, K i) {
  K v = pK(d)[1];
  if (tp(v) == T_TABLE) return 1;
  if (tp(v) != T_LIST) return 0;
  K names = pK(d)[0];
  auto isd = [&](int32_t s) {
    int64_t k = sympos(names, s);
    return k >= 0 && tp(pK(v)[k]) == T_DICT;
  };
  if (tp(i) == T_SA) return isd(ip(i));
  if (tp(i) == T_SYM)
    for (uint32_t j = 0; j < nn(i); j++)
      if (isd(pI(i)[j])) return 1;
  return 0;
}

K tcv(K* args, int n, K i, uint32_t R) {
  K r = a8(args, n);
  if (!r) return 0;
  if (tcd(r, i)) { m0(r); return el0(); }
  return tbk(r, R);
}

K trw(K x, K i, K y) {
  K names = pK(x)[0];
  K r = tp(y) < T_IA ? mR(y) : mkDict(mR(names), rsz((int64_t)nn(names), mR(y)));
  if (!r) { m0(x); return 0; }
  int ti = tp(i);
  K res;
  if (ti == T_IA || ti == T_JA) {
    K b[4] = {x, i, av2(V_COLON), r};
    res = a8(b, 4);
  } else {
    uint64_t m = i == NIL ? _N64(x) : _N64(i);
    K copies = aL((uint32_t)m);
    for (uint64_t k = 0; k < m; k++) pK(copies)[k] = mR(r);
    K ix = i == NIL ? aE(0, (int64_t)m) : mR(i);
    K b[4] = {x, ix, av2(V_COLON), copies};
    res = a8(b, 4);
    m0(ix);
    m0(copies);
  }
  m0(r);
  return res;
}

// ---- keyed tables -----------------------------------------------------------------------------------
// Appends the missing keys: each distinct missing key row once, in order of first occurrence,
// with one row of nulls in the values; the missing positions become the new rows. Consumes P
// (a long vector) and the key lists kl; updates x's keys and values.
static K kadd(K x, K P, K kl) {
  K Kt = pK(x)[0], V = pK(x)[1];
  K u = aM(mR(pK(Kt)[0]), kl);
  uint64_t m = nn(P), miss = 0;
  for (uint64_t j = 0; j < m; j++) miss += pJ(P)[j] == NJ;
  K w = an((uint32_t)miss, T_LONG);
  for (uint64_t j = 0, q = 0; j < m; j++)
    if (pJ(P)[j] == NJ) pJ(w)[q++] = (int64_t)j;
  K uw = i1(u, mR(w));
  m0(u);
  K d = uw ? fnd(uw, mR(uw)) : 0;
  if (d) d = ct(T_LONG, d);
  if (!d) { m0(uw); m0(w); m0(P); return 0; }
  // rank among the first occurrences
  K fr = an((uint32_t)miss, T_LONG);
  int64_t nf = 0;
  for (uint64_t q = 0; q < miss; q++) {
    int64_t o = pJ(d)[q];
    pJ(fr)[q] = o == (int64_t)q ? nf++ : pJ(fr)[o];
  }
  K firsts = an((uint32_t)nf, T_LONG);
  for (uint64_t q = 0, c = 0; q < miss; q++)
    if (pJ(d)[q] == (int64_t)q) pJ(firsts)[c++] = (int64_t)q;
  int64_t nk = (int64_t)_N64(Kt);
  P = mut(P);
  for (uint64_t q = 0; q < miss; q++) pJ(P)[pJ(w)[q]] = nk + pJ(fr)[q];
  m0(d);
  m0(fr);
  m0(w);
  K add = i1(uw, firsts);
  m0(uw);
  K nulls = an((uint32_t)nf, T_LONG);
  for (int64_t q = 0; q < nf; q++) pJ(nulls)[q] = NJ;
  K nv = i1(V, nulls);
  K nK = add ? cat(Kt, add) : 0;
  K nV = nK && nv ? cat(V, nv) : (m0(nv), (K)0);
  if (!nK || !nV) { m0(nK); m0(P); return 0; }
  m0(pK(x)[0]);
  m0(pK(x)[1]);
  pK(x)[0] = nK;
  pK(x)[1] = nV;
  return P;
}

// y a list of m values that each hold no items
static bool rows0(K y, uint32_t m) {
  if (tp(y) >= T_IA || _N64(y) != m) return false;
  if (tp(y) != T_LIST) return !m;
  for (uint32_t j = 0; j < m; j++)
    if (tp(pK(y)[j]) >= T_IA || _N64(pK(y)[j])) return false;
  return true;
}

K kam(K x, K* a, int n) {
  K i = a[1];
  K Kt = pK(x)[0];
  // several keys of a one-column key table are looked up as a table of that column
  bool onecol = nn(pK(Kt)[0]) == 1 && tp(i) < T_TABLE && tp(i) != T_LIST;
  K P = fnd(Kt, onecol ? aM(mR(pK(Kt)[0]), aA1(mR(i))) : mR(i));
  if (!P) { m0(x); return 0; }
  x = mut(x);
  bool single = tp(P) >= T_IA;
  bool miss = false;
  if (single) {
    miss = tp(P) == T_JA && bxj(P) == NJ;
  } else {
    if (!(P = ct(T_LONG, P))) { m0(x); return 0; }
    for (uint32_t j = 0; j < nn(P) && !miss; j++) miss = pJ(P)[j] == NJ;
  }
  if (miss) {
    uint8_t row;
    K kl;
    if (nn(pK(pK(x)[0])[0]) == 1 && tp(i) != T_TABLE && tp(i) != T_DICT)
      kl = aA1(single ? enl(mR(i)) : mR(i));  // one key column: the keys are its key list
    else
      kl = tky(pK(x)[0], mR(i), &row);
    if (!kl) { m0(P); m0(x); return 0; }
    if (single) {  // one key: tky gave one-item key lists
      K p1 = an(1, T_LONG);
      pJ(p1)[0] = NJ;
      m0(P);
      P = p1;
    }
    if (!(P = kadd(x, P, kl))) { m0(x); return 0; }
    if (single) {
      K p = aint(pJ(P)[0]);
      m0(P);
      P = p;
    }
  }
  K V = pK(x)[1];
  pK(x)[1] = NIL;
  K f = a[2], y = n >= 4 ? a[3] : 0;
  K r;
  K b[8];
  memcpy(b, a, sizeof(K) * n);
  b[0] = V;
  b[1] = P;
  if (tbl0(V) && n == 4 && dvn(f) == V_COLON) {
    // every column a key: the missing keys are in, and a row of no values is all there is to
    // assign (one key: an empty value; several: a list of empty values or a table of no columns)
    bool fit = single ? tp(y) < T_IA && !_N64(y) : tbl0(y) || rows0(y, nn(P));
    m0(P);
    if (!fit) { m0(V); m0(x); return el0(); }
    pK(x)[1] = V;
    return x;
  }
  if (n != 4 || dvn(f) != V_COLON || tp(y) == T_DICT || tp(y) == T_TABLE) {
    r = a8(b, n);
  } else {
    K vn = pK(V)[0];
    uint32_t nc = nn(vn);
    K v;
    if (single) {
      K yy = tp(y) >= T_IA ? enl(mR(y)) : mR(y);
      if (_N64(yy) != nc) { m0(yy); m0(P); m0(V); m0(x); return el0(); }
      v = mkDict(mR(vn), yy);
    } else if (tp(y) < T_IA) {
      K c = flp(mR(y));
      if (!c) { m0(P); m0(V); m0(x); return 0; }
      if (tp(c) != T_LIST || nn(c) != nc) { m0(c); m0(P); m0(V); m0(x); return el0(); }
      v = aM(mR(vn), c);
    } else {
      v = rsz((int64_t)nn(P), mR(y));
    }
    if (!v) { m0(P); m0(V); m0(x); return 0; }
    b[3] = v;
    r = a8(b, 4);
    m0(v);
  }
  m0(P);
  if (!r) { m0(x); return 0; }
  if (tp(r) != T_TABLE) { m0(r); return et(x); }
  pK(x)[1] = r;
  return x;
}

// ---- the table levels of the typed store along a resolved path ---------------------------------
// the column dict of a table back into a table after a failed store (0 when none came back)
static K tback(K D) { return D ? flp(D) : 0; }

K ixtv(K x, K i, const int64_t* pos, int d, K f, K y, K* out) {
  int64_t c = (int64_t)(uint32_t)pos[d];
  uint32_t R = _N(x);
  K rest = slc(i, (uint32_t)d + 1, nn(i));
  K col = mR(pK(pK(x)[1])[c]);
  K r;
  {
    NsqZero z;
    r = y ? d4(col, rest, f, y) : d3(col, rest, f);
  }
  m0(rest);
  if (r && tp(r) >= T_IA) r = rsz((int64_t)R, r);
  if (r && (tp(r) == T_DICT || (_N64(r) != R && nn(pK(x)[1]) >= 2))) { m0(r); r = el0(); }
  if (!r) { *out = x; return 0; }
  x = mut(x);
  K cols = pK(x)[1] = mut(pK(x)[1]);
  m0(pK(cols)[c]);
  pK(cols)[c] = r;
  return x;
}

K ixtn(K x, K i, const uint8_t* kinds, const int64_t* pos, int d, int e, K f, K y, K* out) {
  uint32_t R = _N(x);
  K D = flp(x);
  if (!D) return 0;
  D = mut(D);
  K names = pK(D)[0], cols = pK(D)[1];
  uint32_t m = nn(names);
  int tk = tp(names), tv = tp(cols);
  uint8_t ak = attr(names), av = attr(cols);
  K name = ixpk(i, d);
  K fill = ie(f, cols);
  pK(D)[0] = names = psh(names, name);
  if (!names || !fill) { if (!names) pK(D)[0] = NIL; m0(fill); m0(D); return 0; }
  pK(D)[1] = NIL;
  if (!(cols = psh(cols, fill))) { m0(D); return 0; }
  K back = 0;
  K r = ixsl(cols, i, kinds, pos, d, e, f, y, &back);
  if (r) {
    pK(D)[1] = r;
    K nc = pK(r)[m], key = ixpk(i, d);
    int bad = tcd(D, key) || (tp(nc) == T_TABLE && _N(nc) != R);
    m0(key);
    if (bad) {
      *out = tback(ixtr(D, m, tk, ak, tv, av, 0, 0));
      return el0();
    }
    return tbk(D, R);
  }
  pK(D)[1] = back ? back : NIL;
  if (!back) { m0(D); return 0; }
  *out = tback(ixtr(D, m, tk, ak, tv, av, 0, 0));
  return 0;
}

K ixtc(K x, K i, const uint8_t* kinds, const int64_t* pos, int d, int e, K f, K y, K* out) {
  uint32_t nc = nn(pK(x)[1]), R = _N(x);
  bool last = d + 1 == e, isnew = (uint64_t)pos[d] == nc;
  int v = f ? dvn(f) : -1;
  if (f && v != V_COLON && (!y || v < 0 || v == V_BANG || tp(y) == T_DICT)) {
    if (last && isnew) return ixtn(x, i, kinds, pos, d, e, f, y, out);
    if (!last && tp(i) == T_LIST && nn(i) == (uint32_t)d + 2 && pK(i)[d + 1] == NIL) return ixtv(x, i, pos, d, f, y, out);
  }
  K D = flp(x);
  if (!D) return 0;
  D = mut(D);
  int tk = tp(pK(D)[0]), tv = tp(pK(D)[1]);
  uint8_t ak = attr(pK(D)[0]), av = attr(pK(D)[1]);
  K sf = f, sy = y, t = 0;
  if (isnew) {  // a new column at the last level: its value made now, then stored with no function
    K fill = v == V_COMMA ? mR(ce[T_LIST]) : iex(f ? f : av2(V_COLON), io(pK(D)[1], 0));
    if (!fill) { *out = tback(D); return 0; }
    if (!f || (v == V_COLON && y)) { m0(fill); t = mR(y); }
    else {
      NsqZero z;
      t = y ? _2(f, fill, mR(y)) : _1(f, mR(fill));
      m0(fill);
      if (!t) { *out = tback(D); return 0; }
    }
    if (nc && !isimm(t) && tp(t) < T_IA && _N64(t) != R) { m0(t); *out = tback(D); return el0(); }
    K name = ixpk(i, d);
    K nf = v == V_COMMA ? mR(ce[T_LIST]) : iex(av2(V_COLON), io(pK(D)[1], 0));
    pK(D)[0] = psh(pK(D)[0], name);
    pK(D)[1] = psh(pK(D)[1], nf);
    if (!pK(D)[0] || !pK(D)[1]) { m0(t); m0(D); return 0; }
    sf = 0, sy = t;
  }
  K cols = pK(D)[1];
  pK(D)[1] = NIL;
  K back = 0;
  K r = ixsl(cols, i, kinds, pos, d, e, sf, sy, &back);
  m0(t);
  if (!r) {
    pK(D)[1] = back ? back : NIL;
    if (!back) { m0(D); return 0; }
    if (isnew) D = ixtr(D, nc, tk, ak, tv, av, 0, 0);
    *out = tback(D);
    return 0;
  }
  pK(D)[1] = r;
  if (!last || (f && v != V_COLON)) {
    K key = ixpk(i, d);
    int bad = tcd(D, key);
    m0(key);
    if (bad) { m0(D); return el0(); }
  }
  return tbk(D, R);
}

K ixtr(K x, uint32_t n, int tk, uint8_t ak, int tv, uint8_t av, K ok, K ov) {
  if (ok) {
    m0(pK(x)[0]);
    m0(pK(x)[1]);
    pK(x)[0] = ok, pK(x)[1] = ov;
    return x;
  }
  for (int s = 0; s < 2; s++) {
    K v = pK(x)[s];
    int t0 = s ? tv : tk;
    uint8_t a0 = s ? av : ak;
    if (_N64(v) > n) {
      if (tp(v) == T_LIST) {
        v = mut(v);
        for (uint32_t j = n; j < nn(v); j++) m0(pK(v)[j]), pK(v)[j] = 0;
      }
      v = aa(n, v);
    }
    if (v && tp(v) != t0) {
      v = sqz(v);
      if (v && tp(v) != t0 && t0 >= T_BOOL && t0 <= T_SYM) v = ct(t0, v);
    }
    if (!v) { pK(x)[s] = NIL; m0(x); return 0; }
    if (!isimm(v)) HD(v)->attr = a0;
    pK(x)[s] = v;
  }
  return x;
}
