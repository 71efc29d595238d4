// fred.cpp: the fused n-adic verbs the compiler's idiom pass calls: fredC (three words),
// fmaC (four) and fmsC (five). The first word is the IdiomCode; each code answers through the
// ordinary route of its idiom (the verbs of the written expression), so the value is the one
// the plain code gives. Code word consumed; operands borrowed.
#include "fusion/idiom.h"
#include "language/verbs.h"
#include "language/apply.h"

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
// x@&m: the items of x at the positions of the non-zero items of m
static K atwhere(K x, K m) {
  K w = v1[V_AMP](ref(m));
  if (!w) return 0;
  return v2[V_AT](x, w);
}

K fredC(K* a, int n) {
  if (n != 3) return en(a[0]);
  int64_t c;
  if (!rdcode(a[0], &c)) return 0;
  K x = a[1], y = a[2];
  if (c == 40) {  // _x%y
    K q = dy(V_PCT, x, y);
    return q ? v1[V_UNDER](q) : 0;
  }
  if (c >= 200 && c <= 399) return fz_adjacent((int)c, x);
  if (c == 19) {  // #'=x
    K g = v1[V_EQ](ref(x));
    if (!g) return 0;
    K d = _1(aadv(0), av1(V_HASH));
    if (!d) return m0(g), (K)0;
    K r = _1(d, g);
    m0(d);
    return r;
  }
  if (c >= 108 && c <= 110) {  // &x cmp y
    K m = dy((int)c - 100, x, y);
    return m ? v1[V_AMP](m) : 0;
  }
  if (c == 18) return fz_sum(atwhere(x, y));  // +/x@&y
  if (c < 0 || c >= 32 || c == V_GAP) return en0();
  return fz_sum(dy((int)c, x, y));  // +/x g y
}

// v+k*x (0) or v-k*x (1)
static K fmadd(int64_t c, K v, K k, K x) {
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
    K m = dy((int)c - 100, a[2], a[3]);
    if (!m) return 0;
    K r = atwhere(a[1], m);
    m0(m);
    return r;
  }
  return en0();
}

K fmsC(K* a, int n) {
  if (n != 5) return en(a[0]);
  int64_t c;
  if (!rdcode(a[0], &c)) return 0;
  if (c != 0 && c != 1) return en0();
  K t = fmadd(c, a[1], a[2], a[3]);
  if (!t) return 0;
  K r = atwhere(t, a[4]);
  m0(t);
  return fz_sum(r);
}
