// trap.cpp: the trap (try_) behind the 3-argument forms of . and @, and the builtins err
// (raise by name, read the error text) and trv (trap-verbose switch).
#include "language/apply.h"
#include "runtime/interrupt.h"
#include "runtime/diag.h"
#include <string.h>

K try_(K f, K args, K h) {
  uint32_t t = kerr.kotd;
  uint8_t q = kerr.kodiagq;
  kerr.kotd = t + 1;
  if (!(kotrv && t == 0)) kerr.kodiagq = 1;
  K r = dot(f, mR(args));
  m0(f);
  kerr.kodiagq = q;
  kerr.kotd = t;
  if (r) return r;
  if (stop_pending()) return 0;  // a stop is not an error the program may catch
  K a;
  if (tp(h) >= T_LAMBDA && tp(h) <= T_EXTERN) {
    // the message: the error's name (with an 'io error's reason)
    a = _1(h, err_msg());
    // a failing handler keeps its own error text, so the trap does not fail silently
    if (!a) return 0;
  } else {
    a = mR(h);
  }
  err_clear();
  return a;
}

K a8t(K f, K* args) {
  K l = an(1, T_LIST);
  pK(l)[0] = mR(args[1]);
  K r = try_(f, l, args[2]);
  m0(l);
  return r;
}

// (name; text; position): the error with the caret block of the text at the position, shown
// as a parse failure of that text shows itself (the q-sql rewriter's malformed clauses)
static K err_at(K x) {
  K nm = pK(x)[0], tx = pK(x)[1], ps = pK(x)[2];
  int pt = tp(ps);
  if (isimm(nm) || tp(nm) != T_CHAR || isimm(tx) || tp(tx) != T_CHAR || (pt != T_IA && pt != T_JA)) {
    m0(x);
    return err0("type");
  }
  int64_t p = pt == T_IA ? ip(ps) : bxj(ps);
  size_t n = nn(tx), at = p < 0 ? 0 : (size_t)p > n ? n : (size_t)p;
  char b[33];
  uint32_t k = nn(nm) < 32 ? nn(nm) : 32;
  memcpy(b, pC(nm), k);
  b[k] = 0;
  err0(b);
  eD(pC(tx), n, at);
  eQ(pC(tx), n, at);
  m0(x);
  return 0;
}

// (name; reason): the error with its reason as the line after the name
static K err_rs(K x) {
  K nm = pK(x)[0], rs = pK(x)[1];
  if (isimm(nm) || tp(nm) != T_CHAR || isimm(rs) || tp(rs) != T_CHAR) {
    m0(x);
    return err0("type");
  }
  char b[33];
  uint32_t k = nn(nm) < 32 ? nn(nm) : 32;
  memcpy(b, pC(nm), k);
  b[k] = 0;
  err0(b);
  if (nn(rs)) err_why("%.*s", (int)(nn(rs) < 500 ? nn(rs) : 500), pC(rs));
  m0(x);
  return 0;
}

K err(K x) {
  if (x == NIL) return aCn(err_ptr(), err_len());
  if (!isimm(x) && tp(x) == T_LIST && nn(x) == 3) return err_at(x);
  if (!isimm(x) && tp(x) == T_LIST && nn(x) == 2) return err_rs(x);
  if (tp(x) == T_CHAR) {
    char b[33];
    uint32_t n = nn(x) < 32 ? nn(x) : 32;
    memcpy(b, pC(x), n);
    b[n] = 0;
    m0(x);
    return err0(b);
  }
  m0(x);
  return err0("err");
}

K qtrv(K x) {
  uint64_t w = 0;
  if (isimm(x)) w = (uint32_t)x;
  else {
    uint64_t b = vbytes(tp(x), tp(x) >= T_IA ? 1 : nn(x));
    memcpy(&w, pG(x), b < 8 ? b : 8);
  }
  m0(x);
  kotrv = w != 0;
  return NIL;
}
