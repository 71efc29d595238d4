// pending_find.cpp: stand-in for the nesting depth until the list helpers define it; the real
// definition overrides this one.
#include "lists/lists.h"
__attribute__((weak)) uint32_t depth(K v) {
  int t = tp(v);
  if (t >= 20) return 0;
  if (t == T_DICT) return depth(pK(v)[1]);
  if (t == T_TABLE) return depth(pK(v)[1]) ;
  if (t == T_LIST) return nn(v) ? 1 + depth(pK(v)[0]) : 1;
  return 1;
}
