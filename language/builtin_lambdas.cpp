// builtin_lambdas.cpp: the compile-once cache of built-in functions written in the language
// (ki) with its call helpers k1 k2 k8, and tcc, the in-place column test of table amends.
#include "language/apply.h"
#include "runtime/eval.h"
#include "runtime/globals.h"
#include "runtime/srcloc.h"
#include "language/bytecode.h"

K ki(K* slot, const char* text) {
  K v = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (v) return v;
  bool lk = rc_sync == 1;
  if (lk) pthread_mutex_lock(&g_parse_mx);
  v = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
  if (!v) {
    // names in the text resolve in the root namespace, whatever namespace is current
    uint8_t g = groot;
    groot = 1;
    v = evn(text, 0, 0);
    groot = g;
    if (v) {
      cns_add(v);
      if (!isimm(v) && tp(v) == T_LAMBDA) src_lib_text(lam_text(v));
      __atomic_store_n(slot, v, __ATOMIC_RELEASE);
    }
  }
  if (lk) pthread_mutex_unlock(&g_parse_mx);
  return v;
}

K k1(K* slot, const char* text, K x) {
  K f = ki(slot, text);
  if (!f) { m0(x); return 0; }
  return _1(f, x);
}

K k2(K* slot, const char* text, K x, K y) {
  K f = ki(slot, text);
  if (!f) { m0(y); return 0; }
  return _2(f, x, y);
}

K k8(K* slot, const char* text, K* args, int n) {
  K f = ki(slot, text);
  if (!f) { for (int i = 0; i < n; i++) m0(args[i]); return 0; }
  return _8(f, args, n);
}

int tcc(K t, int32_t name) {
  K names = pK(t)[0], cols = pK(t)[1];
  if (tp(names) != T_SYM) return 0;
  for (uint32_t i = 0; i < nn(cols); i++) {
    K c = pK(cols)[i];
    if (isimm(c) || HD(c)->attr) return 0;
    int ct_ = tp(c);
    if (ct_ < T_LIST || ct_ > T_TABLE) return 0;
  }
  for (uint32_t i = 0; i < nn(names); i++)
    if (pI(names)[i] == name) return (int)i + 1;
  return 0;
}
