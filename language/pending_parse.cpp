// pending_parse.cpp: weak stand-ins for functions the parser calls whose owners have not
// landed them yet; each answers 'nyi or does nothing, and the real definition replaces it.
#include "runtime/k.h"
#include "runtime/diag.h"
#include "language/compile.h"

__attribute__((weak)) K cpl(K text, K tree, K params) {
  m0(text), m0(tree);
  if (params) m0(params);
  return en0();
}
__attribute__((weak)) void eD(const char* src, size_t len, size_t pos) {}
__attribute__((weak)) void eQ(const char* text, size_t len, size_t pos) {}
