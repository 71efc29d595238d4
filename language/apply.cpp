// apply.cpp: application of values to arguments: _1 _2 _8, trains, projections (prj) and
// their filling, compositions (com), derived verbs from adverb atoms, dot, depth indexing of
// data (i2 i8), external functions (ext), handle application, the n-adic @ and valence _K.
#include "language/apply.h"
#include "language/verbs.h"
#include "language/adverbs.h"
#include "language/vm.h"
#include "language/nyi.h"
#include "lists/lists.h"
#include "arith/cast.h"
#include "runtime/diag.h"
#include "runtime/text.h"
#include "runtime/interrupt.h"
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

static inline bool isfn(K x) { int t = tp(x); return t >= 25 && t <= 32; }
static inline bool isverb(K x) { int t = tp(x); return t == T_VERB1 || t == T_VERB2; }
static inline uint32_t vnum(K x) { return (uint32_t)x & 31; }
static inline void m0k(K* p, int n) { for (int i = 0; i < n; i++) m0(p[i]); }

// valence of the inner function of a composition: a verb atom inside a composition is used in
// its monadic form (as it is in the inline train that the composition stands for)
static int cval(K g) { return isverb(g) ? 1 : _K(g); }

int _K(K x) {
  switch (tp(x)) {
    case T_LIST: return rnk(x);
    case T_LAMBDA: case T_PROJ: case T_COMP: case T_DERIVED: return vbyte(x);
    case T_VERB1: case T_ADVERB: return 1;
    case T_VERB2: return 2;
    case T_EXTERN: return extarity(x);
    default: return 0;
  }
}

// valence of a function value as the projection rule reads it (-1 for data)
static int fval(K f) {
  switch (tp(f)) {
    case T_LAMBDA: case T_PROJ: case T_DERIVED: return vbyte(f);
    case T_COMP: return cval(pK(f)[1]);
    case T_EXTERN: return extarity(f);
    case T_VERB2: return 2;
    case T_VERB1: case T_ADVERB: return 1;
    default: return -1;
  }
}

// monadic and dyadic application of a train member: verb atoms straight through the tables
static inline K ap1v(K f, K x) { return isverb(f) ? v1[vnum(f)](x) : _1(f, x); }
K ap2(K f, K x, K y) { return isverb(f) ? v2[vnum(f)](x, y) : _2(f, x, y); }

// a general list of 2 or 3 function values: a train, unless one of them is ::
static int trainq(K f) {
  if (isimm(f) || tp(f) != T_LIST) return 0;
  uint32_t n = nn(f);
  if (n != 2 && n != 3) return 0;
  for (uint32_t i = 0; i < n; i++)
    if (!isfn(pK(f)[i])) return 0;
  for (uint32_t i = 0; i < n; i++)
    if (pK(f)[i] == NIL) return 2;  // indexed, not applied
  return 1;
}

K dvb(int a, K x) {
  int v;
  int xv = _K(x);
  int t = tp(x);
  if (a >= 1 && a <= 3 && xv == 2) v = 1;
  else if (t >= T_LAMBDA && t <= T_DERIVED) v = vbyte(x);
  else if (t == T_VERB1 || t == T_ADVERB) v = 1;
  else if (t == T_VERB2) v = 2;
  else if (t == T_EXTERN) v = extarity(x);
  else v = 1;
  K d = an(1, T_LIST);
  pK(d)[0] = x;
  HD(d)->type = T_DERIVED;
  HD(d)->adverb = (uint8_t)a;
  HD(d)->valence = (uint8_t)v;
  return d;
}

K com(K f, K g) {
  K c = an(2, T_LIST);
  pK(c)[0] = mR(f);
  pK(c)[1] = g;
  HD(c)->type = T_COMP;
  HD(c)->valence = (uint8_t)cval(g);
  return c;
}

// fill a projection's holes with n arguments (consumed), then apply the projected function
static K pfill(K p, K* args, int n) {
  // more arguments than the projection takes: 'rank (a valence of 0 takes what it is given)
  if (vbyte(p) && n > vbyte(p)) { m0k(args, n); return err0("rank"); }
  K s[16];
  uint32_t m = nn(p) - 1;
  int k = 0;
  for (uint32_t i = 0; i < m; i++) {
    K a = pK(p)[1 + i];
    if (a == GAP && k < n) s[i] = args[k++];
    else s[i] = mR(a);
  }
  uint32_t tot = m + (uint32_t)(n - k);
  if (tot > 8) {
    m0k(s, (int)m);
    m0k(args + k, n - k);
    return err0("rank");
  }
  for (int j = k; j < n; j++) s[m++] = args[j];
  return _8(pjf(p), s, (int)tot);
}

K prj(K f, K* args, int n) {
  int t = tp(f);
  if (t == T_LIST || t == T_TABLE || t == T_DICT) return _8(f, args, n);
  int fv = fval(f);
  if (fv < 0) fv = 0;
  int sup = 0;
  for (int i = 0; i < n; i++) sup += args[i] != GAP;
  int v = (n > fv ? n : fv) - sup;
  K s[24];
  uint32_t m;
  if (t == T_PROJ) {
    m = nn(f);
    for (uint32_t i = 0; i < m; i++) s[i] = mR(pK(f)[i]);
  } else {
    s[0] = mR(f);
    m = 1;
  }
  int k = 0;
  for (uint32_t i = 1; i < m && k < n; i++)
    if (s[i] == GAP) s[i] = args[k++];
  while (k < n) s[m++] = args[k++];
  if (m >= 10) { m0k(s, (int)m); return ez0(); }
  K p = an(m, T_LIST);
  memcpy(pK(p), s, m * sizeof(K));
  HD(p)->type = T_PROJ;
  HD(p)->valence = (uint8_t)(v < 0 ? 0 : v);
  return p;
}

K ext(K f, K* args, int n) {
  if (n != extarity(f)) { m0k(args, n); return err0("rank"); }
  void* a = extaddr(f);
  switch (n) {
    case 1: return ((K(*)(K))a)(args[0]);
    case 2: return ((K(*)(K, K))a)(args[0], args[1]);
    case 3: return ((K(*)(K, K, K))a)(args[0], args[1], args[2]);
    case 4: return ((K(*)(K, K, K, K))a)(args[0], args[1], args[2], args[3]);
    case 5: return ((K(*)(K, K, K, K, K))a)(args[0], args[1], args[2], args[3], args[4]);
    case 6: return ((K(*)(K, K, K, K, K, K))a)(args[0], args[1], args[2], args[3], args[4], args[5]);
    case 7:
      return ((K(*)(K, K, K, K, K, K, K))a)(args[0], args[1], args[2], args[3], args[4], args[5],
                                             args[6]);
    case 8:
      return ((K(*)(K, K, K, K, K, K, K, K))a)(args[0], args[1], args[2], args[3], args[4],
                                                args[5], args[6], args[7]);
    default: m0k(args, n); return en0();
  }
}

// ---- handles ---------------------------------------------------------------------------------
// console text: into the status-bar scroll-back, then written under the console lock in
// pieces, so that a stop request (Ctrl-C) ends a long write as it ends the printer's
static bool wall(int fd, const char* p, uint64_t n) {
  const uint64_t piece = (uint64_t)1 << 16;
  do {
    if (stop_pending()) return err0("stop"), false;
    uint64_t m = n < piece ? n : piece;
    ko_ln_sb_capture(p, (size_t)m);
    if (!kwrite_all(fd, p, m)) return eo0(), false;
    p += m, n -= m;
  } while (n);
  return true;
}

// text to descriptor |h| (1 or 2); a negative h ends each piece with a newline
static K hwrite(int32_t h, K x) {
  int fd = h < 0 ? -h : h, nl = h < 0;
  int t = tp(x);
  fflush(fd == 1 ? stdout : stderr);  // text printed through stdio so far comes first
  int ok = 1;
  if (t == T_CA) {
    char c = (char)x;
    ok = wall(fd, &c, 1) && (!nl || wall(fd, "\n", 1));
  } else if (t == T_CHAR) {
    ok = wall(fd, pC(x), nn(x)) && (!nl || wall(fd, "\n", 1));
  } else if (t == T_LIST) {
    for (uint32_t i = 0; ok && i < nn(x); i++) {
      K s = pK(x)[i];
      if (tp(s) != T_CHAR) return et(x);
      ok = wall(fd, pC(s), nn(s)) && (!nl || wall(fd, "\n", 1));
    }
  } else if (t < T_TABLE && t != T_RANGE && nn(x) == 0) {
    ok = !nl || wall(fd, "\n", 1);
  } else if (t == T_RANGE && pJ(x)[0] == pJ(x)[1]) {
    ok = !nl || wall(fd, "\n", 1);
  } else {
    return et(x);
  }
  m0(x);
  return ok ? ai(h) : 0;
}

static K qvl_slot;
static K hap(int32_t h, K x) {
  if (h == 0) {
    int t = tp(x);
    if (t == T_CHAR) return val(x);
    if (t == T_LIST) return k1(&qvl_slot, "{qvalue x}", x);
    return et(x);
  }
  if (h >= -2 && h <= 2) return hwrite(h, x);
  return qhap(h, x);
}

// ---- _1 _2 _8 ----------------------------------------------------------------------------------
// a lambda of valence v (what an adverb's step applies most): straight to the VM
static inline bool lamv(K f, int v) { return !isimm(f) && HD(f)->type == T_LAMBDA && HD(f)->valence == v; }

K _1(K f, K x) {
  if (stop_pending()) return err1(x, "stop");  // every step of every loop applies
  if (lamv(f, 1)) return run(f, &x, 1);
  int tr = trainq(f);
  if (tr) {
    int tx = tp(x);
    int64_t iv = tx == T_IA ? ip(x) : tx == T_JA ? bxj(x) : -1;
    if (!(iv >= 0 && iv < (int64_t)nn(f))) {
      if (tr == 2) return i1(f, x);
      K* q = pK(f);
      if (nn(f) == 2) {  // (f; g) x = f[x; g x]
        K gx = ap1v(q[1], mR(x));
        if (!gx) { m0(x); return 0; }
        K r = ap2(q[0], x, gx);
        m0(x);
        return r;
      }
      // (f; g; h) x = g[f x; h x]
      K fx = ap1v(q[0], mR(x));
      if (!fx) { m0(x); return 0; }
      K hx = ap1v(q[2], x);
      if (!hx) { m0(fx); return 0; }
      K r = ap2(q[1], fx, hx);
      m0(fx);
      return r;
    }
  }
  int t = tp(f);
  if (t <= T_DICT) return i1(f, x);
  // function values of valence 2 or more make a projection
  if (t == T_VERB2) { K a[2] = {x, GAP}; return prj(f, a, 2); }
  // each-right and each-prior take one argument as their adverb says ('rank, or each-prior
  // with its seed), never as a projection
  bool own1 = t == T_DERIVED && (adverb_of(f) == 3 || adverb_of(f) == 4);
  if (((t >= T_LAMBDA && t <= T_DERIVED) || t == T_EXTERN) && !own1) {
    int v = fval(f);
    if (v >= 2) {
      if (v == 2 && t != T_PROJ) { K a[2] = {x, GAP}; return prj(f, a, 2); }
      return prj(f, &x, 1);
    }
  }
  switch (t) {
    case T_COMP: {
      while (tp(f) == T_COMP) {
        x = ap1v(pK(f)[1], x);
        if (!x) return 0;
        f = pK(f)[0];
      }
      return ap1v(f, x);
    }
    case T_SA: return sym1(ip(f), x);
    case T_LAMBDA: return run(f, &x, 1);
    case T_PROJ: return pfill(f, &x, 1);
    case T_DERIVED: return w1(adverb_of(f), pjf(f), x);
    case T_VERB1: return v1[vnum(f)](x);
    case T_ADVERB: return dvb((int)(uint32_t)f, x);
    case T_EXTERN: return ext(f, &x, 1);
    case T_IA: return hap(ip(f), x);
    default: return et(x);
  }
}

K _2(K f, K x, K y) {
  if (stop_pending()) return err1(y, "stop");
  if (lamv(f, 2)) { K a[2] = {mR(x), y}; return run(f, a, 2); }
  int tr = trainq(f);
  if (tr == 2) return i2(f, x, y);
  if (tr == 1) {
    K* q = pK(f);
    if (nn(f) == 2) {  // x (f; g) y = f[x; g y]
      K gy = ap1v(q[1], y);
      if (!gy) return 0;
      return ap2(q[0], x, gy);
    }
    // (f; g; h)[x; y] = g[f[x; y]; h[x; y]]
    K a = ap2(q[0], x, mR(y));
    if (!a) { m0(y); return 0; }
    K b = ap2(q[2], x, y);
    if (!b) { m0(a); return 0; }
    K r = ap2(q[1], a, b);
    m0(a);
    return r;
  }
  int t = tp(f);
  if (t <= T_DICT) return i2(f, x, y);
  if ((t >= T_LAMBDA && t <= T_DERIVED) || t == T_EXTERN) {
    if (fval(f) >= 3) { K a[2] = {mR(x), y}; return prj(f, a, 2); }
  }
  switch (t) {
    case T_LAMBDA: { K a[2] = {mR(x), y}; return run(f, a, 2); }
    case T_PROJ: { K a[2] = {mR(x), y}; return pfill(f, a, 2); }
    case T_COMP: {
      K h = pK(f)[1], g = pK(f)[0];
      K r = isverb(h) ? v2[vnum(h)](x, y) : _2(h, x, y);
      if (!r) return 0;
      return ap1v(g, r);
    }
    case T_DERIVED: {
      K r = w2(adverb_of(f), pjf(f), mR(x), y);
      m0(y);
      return r;
    }
    case T_VERB2: return v2[vnum(f)](x, y);
    case T_ADVERB: {
      uint32_t a = (uint32_t)f;
      if (a == 0) return com(x, y);
      K d = dvb((int)a, mR(x));
      K r = _1(d, y);
      m0(d);
      return r;
    }
    case T_EXTERN: { K a[2] = {mR(x), y}; return ext(f, a, 2); }
    default: return et(y);
  }
}

K _8(K f, K* args, int n) {
  if (stop_pending()) return err8(args, n, "stop");
  if (n == 1) return _1(f, args[0]);
  int t = tp(f);
  if (n == 2 && t != T_PROJ) {
    K r = _2(f, args[0], args[1]);
    m0(args[0]);
    return r;
  }
  if (t <= T_DICT) return i8(f, args, n);
  if ((t >= T_LAMBDA && t <= T_DERIVED) || t == T_EXTERN || t == T_VERB2) {
    int v = fval(f);
    if (n < v) return prj(f, args, n);
  }
  switch (t) {
    case T_LAMBDA: return run(f, args, n);
    case T_PROJ: return pfill(f, args, n);
    case T_COMP: {
      K h = pK(f)[1];
      K r = _8(h, args, n);
      if (!r) return 0;
      return ap1v(pK(f)[0], r);
    }
    case T_DERIVED: return w8(adverb_of(f), pjf(f), args, n);
    case T_VERB2: {
      K r = v8[vnum(f)](args, n);
      m0k(args + 1, n - 1);
      return r;
    }
    case T_EXTERN: return ext(f, args, n);
    default: return et8(args, n);
  }
}

// ---- dot and depth indexing --------------------------------------------------------------
K dot(K f, K a) {
  int t = tp(a);
  if (t == T_DICT) return et(a);
  uint64_t c = (t < T_TABLE) ? _N64(a) : t == T_TABLE ? _N(a) : 1;
  if (c == 0) { m0(a); return mR(f); }
  if (c >= 9) return ez(a);
  if (t >= T_IA) return _8(f, &a, 1);  // an atom or function value is one argument
  K l = blw(a);
  if (!l) return 0;
  K s[8];
  int m = (int)nn(l);
  if (m > 8) return ez(l);
  for (int i = 0; i < m; i++) s[i] = mR(pK(l)[i]);
  m0(l);
  return _8(f, s, m);
}

// one-item list (y) as dot's argument list
static K enl1(K y) { K l = an(1, T_LIST); pK(l)[0] = y; return l; }

static inline bool spread(K x) { int t = tp(x); return t < T_TABLE || x == NIL || x == GAP; }

K i2(K d, K x, K y) {
  K r = i1(d, mR(x));
  if (!r) { m0(y); return 0; }
  K z = spread(x) ? l2f(dot, r, enl1(y)) : _1(r, y);
  m0(r);
  return z;
}

K i8(K d, K* args, int n) {
  if (n == 2) {
    K r = _2(d, args[0], args[1]);
    m0(args[0]);
    return r;
  }
  K a0 = args[0];
  bool sp = spread(a0);
  K r = i1(d, a0);
  if (!r) { m0k(args + 1, n - 1); return 0; }
  K z;
  if (sp) {
    K l = an((uint32_t)(n - 1), T_LIST);
    memcpy(pK(l), args + 1, (size_t)(n - 1) * sizeof(K));
    z = l2f(dot, r, l);
  } else {
    z = _8(r, args + 1, n - 1);
  }
  m0(r);
  return z;
}

// ---- n-adic @ and the 'nyi slots ---------------------------------------------------------------
K a8q(K* args, int n) {
  K x = args[0];
  int tx = tp(x);
  if ((n == 3 || n == 4) && tx == T_SA) {  // a global by name: . with the index as a path
    K p = enl1(mR(args[1]));
    K a[4] = {x, p, args[2], n == 4 ? args[3] : 0};
    K r = d8(a, n);
    m0(p);
    return r;
  }
  if (n == 4) return a8(args, 4);
  if (n == 3) {
    // the trap form: any function value of valence 1, or a handle with a function handler
    if ((is_func(tx) && _K(x) == 1) ||
        ((tx == T_IA || tx == T_JA) && tp(args[2]) >= T_LAMBDA))
      return a8t(x, args);
  }
  return a8(args, n);
}

K no2(K x, K y) { return en(y); }
K no8(K* args, int n) { return en(args[0]); }
