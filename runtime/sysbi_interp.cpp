// sysbi_interp.cpp: the interpreter and environment builtins: p (parse), t (clock), argv,
// env, js, fb, nsd, qes and qeg (the thread's environment slot), ech and ins (verb atoms).
#include "runtime/sysbi.h"
#include "runtime/eval.h"
#include "runtime/globals.h"
#include "language/apply.h"
#include "language/parse.h"
#include <sys/time.h>

__thread K qenv;

// p "text": the parse tree of the whole text (newlines separate statements)
K qp(K x) {
  if (tp(x) != T_CHAR) return et(x);
  uint32_t n = nn(x);
  x = aa(n + 1, x);
  HD(x)->n = n;
  pC(x)[n] = 0;
  const char* s = pC(x);
  K r = pk(&s, 0);
  m0(x);
  return r;
}

// t: wall-clock microseconds since 1970-01-01 UTC
K qt(K x) {
  m0(x);
  struct timeval t;
  gettimeofday(&t, 0);
  return aj((int64_t)t.tv_sec * 1000000 + t.tv_usec);
}

// the strings of a NULL-terminated list (NULL reads as empty) as a general list of char vectors
static uint32_t nstr(const char* const* l) {
  uint32_t n = 0;
  while (l && l[n]) n++;
  return n;
}

// argv i: the boot argument list applied to the argument
K qa(K x) {
  uint32_t n = nstr(boot_argv);
  K l = n ? an(n, T_LIST) : mR(ce[T_LIST]);
  for (uint32_t i = 0; i < n; i++) pK(l)[i] = aCz(boot_argv[i]);
  K r = _1(l, x);
  m0(l);
  return r;
}

// env ::: the interpreter's environment as a dict of names to char vectors; env f: f applied
// to that dict
K qe(K x) {
  uint32_t n = nstr(boot_env);
  K k = n ? an(n, T_SYM) : mR(ce[T_SYM]), v = n ? an(n, T_LIST) : mR(ce[T_LIST]);
  for (uint32_t i = 0; i < n; i++) {
    const char* e = boot_env[i];
    const char* eq = strchr(e, '=');
    size_t kl = eq ? (size_t)(eq - e) : strlen(e);
    pI(k)[i] = usn(e, kl);
    pK(v)[i] = eq ? aCz(eq + 1) : mR(ce[T_CHAR]);
  }
  K d = mkDict(k, v);
  if (x == NIL) return d;
  K r = _1(x, d);
  m0(x);
  return r;
}

// js: an empty char vector for a char vector, item by item through a general list
K qjs(K x) {
  int t = tp(x);
  if (t == T_CHAR) { m0(x); return mR(ce[T_CHAR]); }
  if (t == T_LIST) return e1f(qjs, x);
  return et(x);
}

// fb: the float whose IEEE bits are the 8 bytes, most significant first
K qfb(K x) {
  if (tp(x) != T_CHAR) return et(x);
  if (nn(x) != 8) return el(x);
  uint64_t b = 0;
  for (int i = 0; i < 8; i++) b = b << 8 | pG(x)[i];
  m0(x);
  double d;
  memcpy(&d, &b, 8);
  return af(d);
}

// nsd: the current namespace (the empty symbol at the root); with a dict in the environment
// slot, (namespace; that dict's keys)
K nsdT(K x) {
  m0(x);
  K s = asym(gd && !groot ? gd : 0);
  if (!qenv || isimm(qenv) || tp(qenv) != T_DICT) return s;
  K r = an(2, T_LIST);
  pK(r)[0] = s;
  pK(r)[1] = mR(pK(qenv)[0]);
  return r;
}

// qes x: x into the slot (:: empties it); the previous content, or :: when it was empty
K qesT(K x) {
  K old = qenv;
  qenv = x == NIL ? 0 : x;
  return old ? old : NIL;
}

// qeg: the slot's content, or :: when empty
K qegT(K x) {
  m0(x);
  return qenv ? mR(qenv) : NIL;
}

K qech(K x) { m0(x); return av2(31); }
K qins(K x) { m0(x); return av2(30); }
