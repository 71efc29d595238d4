// pending_vm.cpp: weak stand-ins for functions the VM and compiler call whose owners have not
// written them yet; each is replaced by the real definition when that lands.
#include "runtime/k.h"
#include "lists/lists.h"

// item count (lists)
__attribute__((weak)) uint32_t _N(K x) {
  if (isimm(x)) return 1;
  int t = tp(x);
  if (t == T_RANGE) return (uint32_t)(pJ(x)[1] - pJ(x)[0]);
  if (t == T_DICT) return _N(pK(x)[1]);
  if (t == T_TABLE) { K c = pK(x)[1]; return nn(c) ? _N(pK(c)[0]) : 0; }
  if (t < T_TABLE) return nn(x);
  return 1;
}
// truth (lists): consumes x
__attribute__((weak)) int tru(K x) {
  int r;
  int t = tp(x);
  if (isimm(x)) r = t >= T_LAMBDA && t <= T_EXTERN ? x != NIL : (uint32_t)x != 0;
  else if (t == T_JA || t == T_FA || t == T_TSTAMPA || t == T_TSPANA) r = pJ(x)[0] != 0;
  else if (t >= T_LAMBDA && t <= T_EXTERN) r = 1;
  else r = _N(x) != 0;
  m0(x);
  return r;
}
// deep match (lists): identical words only until the real one exists
__attribute__((weak)) int mtc_(K x, K y) { return x == y; }

// assignment into part of a variable (amend)
__attribute__((weak)) int ixca(K* slot, K x, K i, K y, int f, int g) { en0(); return 4; }
__attribute__((weak)) int bmh(K* slot, K x, K y, int f) { en(y); return 0; }
__attribute__((weak)) void noupd(K* cell) {
  if (*cell) m0(*cell);
  *cell = 0;
  err0("noupdate");
}
__attribute__((weak)) void ixer(int code) {
  if (code == 1) ei0();
  else if (code == 2) el0();
  else if (code == 3) et0();
}
// fused execution declines until it exists
__attribute__((weak)) K fzop(const uint8_t* ops, K* locals, K* consts) { return 0; }

// the parser (language/parse.h)
#include "language/parse.h"
__attribute__((weak)) K pk_(const char** cursor, int term) { return en0(); }
