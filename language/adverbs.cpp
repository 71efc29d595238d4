// adverbs.cpp: applying a derived verb to one, two or n arguments: the choice of routine by
// adverb, by the kind of operand and by the argument count; binary search and case, the two
// noun forms of each, are done here.
#include "language/adverbs.h"
#include "arith/arith.h"
#include "language/apply.h"
#include "language/verbs.h"
#include "lists/find.h"
#include "lists/lists.h"

// Routes a derived verb in two steps: w8 sends one argument to w1 and two to w2 and keeps longer
// calls, then each dispatcher switches on the adverb and tests the operand's type, since one
// adverb means different operations for numbers, strings and functions. The operand f is only lent
// throughout, while arguments are either handed on to the chosen routine or released here, so
// every return path has to settle them.
enum { A_EACH = 0, A_OVER, A_SCAN, A_PRIOR, A_RIGHT, A_LEFT };

static inline bool intvec(int t) { return t >= T_RANGE && t <= T_LONG; }
static inline bool intatom(int t) { return t == T_IA || t == T_JA; }

// valence of an operand as the dispatchers read it: a ragged list counts as larger than any
static int vlc(K f) {
  int t = tp(f);
  switch (t) {
    case T_LIST: { int r = rnk(f); return r < 0 ? 1 << 20 : r; }
    case T_LAMBDA: case T_PROJ: case T_COMP: case T_DERIVED: return HD(f)->valence;
    case T_VERB1: case T_ADVERB: return 1;
    case T_VERB2: return 2;
    case T_EXTERN: return extarity(f);
  }
  return 0;
}
// Separates folding from looping: a lambda of valence 2 folds, one of valence 1 runs as do or
// while.
static inline bool folds(K f) { return tp(f) == T_VERB2 || vlc(f) >= 2; }

static K cas_f;
// Item i of the result comes from the list entry that f[i] selects: f 0 1 0 over (a b c;d e f)
// picks rows abc, def, abc and then their items 0, 1, 2, giving a e c.
static K case_of(K f, K list) { return k2(&cas_f, "{(++y)[x]@'!#x}", f, list); }

K w1(int adv, K f, K x) {
  int t = tp(f);
  switch (adv) {
    case A_EACH:
      if (t >= 1 && t <= 19) return bin(f, x);
      return e1(f, x);
    case A_OVER:
      if (intvec(t) || intatom(t) || t == T_FLOAT || t == T_FA) return dcd(f, x);
      if (t == T_CHAR) return jC(pC(f), nn(f), x);
      if (t == T_CA) return jc((char)ip(f), x);
      return vlc(f) < 2 ? cf(f, x) : f1(f, x);
    case A_SCAN:
      if (intvec(t) || intatom(t)) return ecd(f, x);
      if (t == T_FLOAT || t == T_FA) return en(x);
      if (t == T_CHAR) return sC(pC(f), nn(f), x);
      if (t == T_CA) return sc((char)ip(f), x);
      return vlc(f) < 2 ? cs(f, x) : s1(f, x);
    case A_PRIOR: {
      if (intatom(t)) {
        K r = stn(NIL, t == T_IA ? ip(f) : bxj(f), x);
        m0(x);
        return r;
      }
      int tx = tp(x);
      K seed;
      uint32_t v = tp(f) == T_VERB2 ? (uint32_t)f : 99;
      // Seeding with the first item leaves that item unchanged: minimum over 3 1 2 gives 3 1 1. An
      // empty x has no first item, hence the count test.
      if ((v == OP_MIN || v == OP_MAX) && tx >= 1 && tx <= 17 && _N64(x)) seed = io(x, 0);
      else if (v == V_COMMA) seed = mR(ce[tx]);
      else seed = iex(f, io(x, 0));
      if (!seed) { m0(x); return 0; }
      K r = p2(f, seed, x);
      m0(x);
      return r;
    }
    case A_RIGHT: return er(x);
    case A_LEFT: return e1(f, x);
  }
  return ed(x);
}

K w2(int adv, K f, K x, K y) {
  int t = tp(f);
  K r;
  switch (adv) {
    case A_EACH:
      if (intvec(t)) {
        K l = an(2, T_LIST);
        // The list takes over x, but y needs its own reference because the caller still holds it.
        pK(l)[0] = x, pK(l)[1] = mR(y);
        return case_of(f, l);
      }
      r = e2(f, x, mR(y));
      m0(x);
      return r;
    case A_OVER: return folds(f) ? f2(f, x, y) : lf2(f, x, y);
    case A_SCAN: return folds(f) ? s2(f, x, y) : ls2(f, x, y);
    case A_PRIOR:
      if (t == T_VERB1 || t == T_ADVERB || (t != T_VERB2 && vlc(f) == 1)) return ste(f, x, y);
      return p2(f, x, y);
    case A_RIGHT: r = r2(f, x, mR(y)); m0(x); return r;
    case A_LEFT: r = l2(f, x, mR(y)); m0(x); return r;
  }
  m0(x);
  return ed0();
}

// do or while over the state args[1..n-1], the count or condition in args[0]
static K loop8(K f, K* args, int n, bool last) {
  K c = args[0];
  int tc = tp(c);
  if (is_func(tc)) {
    K r = wS(f, c, args + 1, n - 1, last);
    m0(c);
    return r;
  }
  if (intatom(tc)) {
    // Read the count before releasing c, which may hold it in a box.
    int64_t cnt = tc == T_IA ? ip(c) : bxj(c);
    m0(c);
    return nS(f, cnt, args + 1, n - 1, last);
  }
  return et8(args, n);
}

K w8(int adv, K f, K* args, int n) {
  if (n == 1) return w1(adv, f, args[0]);
  if (n == 2) {
    K r = w2(adv, f, args[0], args[1]);
    // w2 only borrows its second argument, while w8 must consume both.
    m0(args[1]);
    return r;
  }
  int t = tp(f);
  switch (adv) {
    case A_EACH: {
      if (intvec(t)) {
        K l = an((uint32_t)n, T_LIST);
        memcpy(pK(l), args, sizeof(K) * (size_t)n);
        return case_of(f, l);
      }
      return e8(f, args, n);
    }
    case A_OVER:
    case A_SCAN: {
      bool scan = adv == A_SCAN;
      // One argument more than the valence means a loop: a dyadic f with three arguments takes a
      // count or condition plus two states, while with four it folds.
      if (folds(f) && n != vlc(f) + 1) return scan ? s8(f, args, n) : f8(f, args, n);
      return loop8(f, args, n, !scan);
    }
    case A_PRIOR:
    case A_RIGHT: return er8(args, n);
    case A_LEFT: {
      K a[8];
      // The gap leaves the first parameter open, so the projection fixes the other arguments and
      // runs over the items of args[0].
      a[0] = GAP;
      for (int i = 1; i < n; i++) a[i] = args[i];
      K p = prj(f, a, n);
      if (!p) { m0(args[0]); return 0; }
      K r = e1(p, args[0]);
      m0(p);
      return r;
    }
  }
  for (int i = 0; i < n; i++) m0(args[i]);
  return ed0();
}
