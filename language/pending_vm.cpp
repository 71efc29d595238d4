// pending_vm.cpp: weak stand-ins for functions the VM calls whose owners have not written them
// yet (assignment into part of a variable, fused execution); each gives way to the real one.
#include "runtime/k.h"
#include "language/verbs.h"

// assignment into part of a variable (amend): 'nyi until it exists
__attribute__((weak)) int ixca(K* slot, K x, K i, K y, int f, int g) { en0(); return 4; }
// the plain update, without the protection against amends that reach the global by name
__attribute__((weak)) int bmh(K* slot, K x, K y, int f) {
  K r = v2[f](x, y);
  if (!r) return 0;
  m0(*slot);
  *slot = r;
  return 1;
}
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
