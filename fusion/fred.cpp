// fred.cpp: the fused n-adic verbs the compiler's idiom pass calls: fredC (three words),
// fmaC (four) and fmsC (five). The first word is the IdiomCode; each code answers through the
// ordinary route of its idiom (the verbs of the written expression), so the value is the one
// the plain code gives. Code word consumed; operands borrowed.
#include "fusion/idiom.h"
#include "language/verbs.h"
#include "language/apply.h"
#include "lists/lists.h"
#include "lists/grade.h"

// the code of an IdiomCode word (released): 1 and *code on success; 'type for any other word
static bool rdcode(K w, int64_t* code) {
  int t = tp(w);
  if (t == T_IA) { *code = ip(w); return true; }
  if (t == T_JA && !isimm(w)) { *code = bxj(w); m0(w); return true; }
  et(w);
  return false;
}
static inline K ref(K x) { return mR(x); }

// +/ r, r consumed
K fz_sum(K r) {
  if (!r) return 0;
  K d = _1(aadv(1), av2(V_PLUS));
  if (!d) return m0(r), (K)0;
  K s = _1(d, r);
  m0(d);
  return s;
}
// x f y with the slot f of v2 (x borrowed, y borrowed: a reference is added for the callee)
static inline K dy(int f, K x, K y) { return v2[f](x, ref(y)); }
// +/x@&m: the fast paths for heap operands, else compress and sum
static K masked_sum(K x, K m) {
  if (!isimm(x) && !isimm(m))
    if (K r = fz_fred_fast(18, x, m)) return r;
  return fz_sum(cmprC(x, ref(m)));
}

K fredC(K* a, int n) {
  if (n != 3) return en(a[0]);
  int64_t c;
  if (!rdcode(a[0], &c)) return 0;
  K x = a[1], y = a[2];
  if (c == 40) {  // _x%y
    if (K r = fz_floordiv(x, y)) return r;
    K q = dy(V_PCT, x, y);
    return q ? v1[V_UNDER](q) : 0;
  }
  if (c >= 200 && c <= 399) return fz_adjacent((int)c, x);
  if (c == 19) {  // #'=x
    if (K r = fz_groupcount(x)) return r;
    K g = v1[V_EQ](ref(x));
    if (!g) return 0;
    K d = _1(aadv(0), av1(V_HASH));
    if (!d) return m0(g), (K)0;
    K r = _1(d, g);
    m0(d);
    return r;
  }
  if (c >= 108 && c <= 110) {  // &x cmp y
    int op = (int)c - 100;
    fz_cmp_normal(&op, &x, &y);
    if (K r = fz_wherecmp(op, x, y)) return r;
    K m = dy(op, x, y);
    return m ? whr(m) : 0;
  }
  if (c == 18) return masked_sum(x, y);  // +/x@&y
  if (c < 0 || c >= 32 || c == V_GAP) return en0();
  if (K r = fz_fred_fast((int)c, x, y)) return r;
  return fz_sum(dy((int)c, x, y));  // +/x g y
}

// v+k*x (0) or v-k*x (1)
static K fmadd(int64_t c, K v, K k, K x) {
  if (K r = fz_fma(c ? 1 : 0, v, k, x)) return r;
  K p = dy(V_STAR, k, x);
  if (!p) return 0;
  return v2[c ? V_MINUS : V_PLUS](v, p);
}

K fmaC(K* a, int n) {
  if (n != 4) return en(a[0]);
  int64_t c;
  if (!rdcode(a[0], &c)) return 0;
  if (c == 0 || c == 1) return fmadd(c, a[1], a[2], a[3]);
  if (c >= 108 && c <= 110) {  // v@&x cmp k
    int op = (int)c - 100;
    K v = a[1], x = a[2], k = a[3];
    fz_cmp_normal(&op, &x, &k);
    if (K r = fz_compresscmp(op, v, x, k)) return r;
    K m = dy(op, x, k);
    return m ? cmprC(v, m) : 0;
  }
  return en0();
}

K fmsC(K* a, int n) {
  if (n != 5) return en(a[0]);
  int64_t c;
  if (!rdcode(a[0], &c)) return 0;
  if (c != 0 && c != 1) return en0();
  if (K r = fz_fms((int)c, a[1], a[2], a[3], a[4])) return r;
  K t = fmadd(c, a[1], a[2], a[3]);
  if (!t) return 0;
  K r = masked_sum(t, a[4]);
  m0(t);
  return r;
}
