// items.cpp: item access (ii io iM), typed nulls shaped like a value (mqn mkn) and the simple
// monads built on them: identity (sam), first (fir), last (las) and value/evaluate (val).
#include "language/apply.h"
#include "lists/lists.h"
#include "arith/cast.h"
#include "runtime/eval.h"
#include "runtime/globals.h"
#include "runtime/srcmap.h"
#include "runtime/err.h"

static inline K dvals(K x) {  // the values of a dict, through nested dicts
  while (tp(x) == T_DICT) x = pK(x)[1];
  return x;
}

K ii(K x, uint64_t i) {
  int t = tp(x);
  switch (t) {
    case T_LIST: return mR(pK(x)[i]);
    case T_RANGE: return aint(pJ(x)[0] + (int64_t)i);
    case T_BOOL: return ai((pG(x)[i >> 3] >> (i & 7)) & 1);
    case T_BYTE: return ai(pB(x)[i]);
    case T_SHORT: return ai(pH(x)[i]);
    case T_INT: return ai(pI(x)[i]);
    case T_LONG: return aj(pJ(x)[i]);
    case T_FLOAT: { K r = an(1, T_FA); pJ(r)[0] = pJ(x)[i]; return r; }
    case T_CHAR: return ac(pC(x)[i]);
    case T_SYM: return asym(pI(x)[i]);
    case T_TSTAMP: case T_TSPAN: return abox(t + 22, pJ(x)[i]);
    case T_DATE: case T_TIME: case T_MINUTE: case T_SECOND: case T_MONTH:
      return atm(t + 22, (uint32_t)pI(x)[i]);
    case T_TABLE: return iM(x, i);
    case T_DICT: return ii(dvals(x), i);
    default: return mR(x);
  }
}

K io(K x, uint64_t i) {
  x = dvals(x);
  int t = tp(x);
  if (t == T_TABLE) return iM(x, i);
  if (t >= T_IA) return mR(x);
  if (t == T_RANGE) {
    int64_t s = pJ(x)[0], e = pJ(x)[1];
    return i < (uint64_t)(e - s) ? aint(s + (int64_t)i) : mR(cn[T_LONG]);
  }
  uint32_t n = nn(x);
  if (i < n) return ii(x, i);
  if (n) return mqn(ii(x, 0));
  return t == T_LIST ? mR(pK(x)[0]) : mR(cn[t]);
}

K iM(K t, uint64_t i) {
  K names = pK(t)[0], cols = pK(t)[1];
  uint32_t m = nn(cols);
  K v;
  if (m) {
    v = an(m, T_LIST);
    for (uint32_t j = 0; j < m; j++) pK(v)[j] = io(pK(cols)[j], i);
    v = sqz(v);
    if (!v) return 0;
  } else {
    v = mR(cols);
  }
  return mkDict(mR(names), v);
}

K mqn(K x) {
  int t = tp(x);
  if (t >= T_IA) { K r = mR(cn[t]); m0(x); return r; }
  if (t == T_LIST || t == T_DICT || t == T_TABLE) return e1f(mqn, x);
  if (t == T_RANGE) { m0(x); return mR(ce[T_LONG]); }
  if (t >= T_BOOL && t <= T_TSPAN) { m0(x); return mR(ce[t]); }
  return mkn(x);
}

K mkn(K x) {
  int t = tp(x);
  if (t >= T_IA) { K r = mR(cn[t]); m0(x); return r; }
  if (t == T_TABLE) {  // the same columns, each filled with nulls
    K c = mR(pK(x)[1]), names = mR(pK(x)[0]);
    m0(x);
    c = e1f(mkn, c);
    if (!c) { m0(names); return 0; }
    return aM(names, c);
  }
  if (t == T_LIST || t == T_DICT) return e1f(mkn, x);
  uint64_t n = _N64(x);
  m0(x);
  return rsz((int64_t)n, mR(cn[t == T_RANGE ? T_LONG : t]));
}

K sam(K x) { return x; }

K fir(K x) {
  K r = io(x, 0);
  m0(x);
  return r;
}

K las(K x) {
  int t = tp(x);
  uint64_t n;
  if (t == T_TABLE) n = nn(pK(x)[1]) ? _N(pK(pK(x)[1])[0]) : 0;
  else if (t >= T_IA) n = 1;
  else n = _N64(x);
  K r = io(x, (uint32_t)(n - 1));
  m0(x);
  return r;
}

// text that may hold a query: one of the words the library's rewriter looks for
static bool qwords(const char* s) {
  return strstr(s, "select") || strstr(s, "exec") || strstr(s, "update") || strstr(s, "delete");
}

// the texts the rewriter evaluates while it runs are taken as written
static thread_local int evt_rw;

// source text evaluated by the statement evaluator, without printing. Its queries go through
// the library's rewriter qrw, as a line at the prompt or a peer's text does: a malformed query
// fails with the rewriter's 'parse, any other decline evaluates the text as written; errors
// and carets show the text given.
static K evt(K s) {
  uint32_t n = nn(s);
  K z = an(n + 1, T_CHAR);
  memcpy(pC(z), pC(s), n);
  pC(z)[n] = 0;
  m0(s);
  int32_t slot = !evt_rw && qwords(pC(z)) ? gfindk(gkeyn("qrw", 3, 0)) : -1;
  K f = slot >= 0 ? gval(slot) : 0;
  K rw = 0, recs = 0;
  if (f) {
    mR(f);  // the hook may reassign qrw while it runs
    evt_rw++;
    rw = srcmap_rewrite(f, aCn(pC(z), n), &recs);
    evt_rw--;
    m0(f);
    if (!rw) {
      size_t el = err_len();
      if (recs) m0(recs), recs = 0;
      if (el >= 7 && !memcmp(err_ptr(), "'parse\n", 7)) return m0(z), (K)0;
      err_clear();
    }
  }
  K r = srcmap_evn(pC(z), n, rw, recs, 0);
  if (rw) m0(rw);
  m0(z);
  return r;
}

// a dotted symbol atom (a.b, .a.b) names the global of its parts, as the name a.b in source
// does; any other symbol atom names a root global
static K valsym(K x) {
  const char* s = su(ip(x));
  size_t n = sulen(ip(x));
  if (!n || !memchr(s, '.', n) || s[n - 1] == '.') return gg(x);
  char b[512];
  if (n >= sizeof b) return gg(x);
  memcpy(b, s, n);
  uint32_t parts = 1;
  for (size_t i = 0; i < n; i++) parts += b[i] == '.';
  K v = an(parts, T_SYM);
  for (size_t i = 0, j = 0, k = 0; i <= n; i++)
    if (i == n || b[i] == '.') pI(v)[k++] = usn(b + j, i - j), j = i + 1;
  return gg(v);
}

K val(K x) {
  int t = tp(x);
  switch (t) {
    case T_CHAR: return evt(x);
    case T_CA: { K s = an(1, T_CHAR); pC(s)[0] = (char)x; return evt(s); }
    case T_LIST: {
      uint32_t n = nn(x);
      if (n == 0) return x;
      if (n == 1) { K r = mR(pK(x)[0]); m0(x); return r; }
      if (n >= 10) return ez(x);
      x = mut(x);
      K a[8];
      memcpy(a, pK(x) + 1, (n - 1) * sizeof(K));
      HD(x)->n = 1;
      K r = _8(pK(x)[0], a, (int)n - 1);
      m0(x);
      return r;
    }
    case T_RANGE: return gZ(x);
    case T_SA: return valsym(x);
    case T_SYM: return gg(x);
    case T_DICT: case T_TABLE: { K r = mR(pK(x)[1]); m0(x); return r; }
    case T_LAMBDA: case T_PROJ: case T_COMP: {
      x = mut(x);
      HD(x)->type = T_LIST;
      HD(x)->valence = 0;
      return x;
    }
    case T_DERIVED: {
      K r = an(2, T_LIST);
      pK(r)[0] = mR(pK(x)[0]);
      pK(r)[1] = aadv(HD(x)->adverb);
      m0(x);
      return r;
    }
    case T_VERB1: case T_VERB2: case T_ADVERB: return ai((int32_t)(uint32_t)x);
    default: return x;
  }
}
