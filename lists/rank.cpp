// rank.cpp: the nesting rank (uniform depth of every item, -1 when ragged) and the nesting
// depth along first items. Dicts and tables stand for their values.
#include "lists/lists.h"

static inline K unwrap(K v) {
  while (!isimm(v) && (HD(v)->type == T_DICT || HD(v)->type == T_TABLE)) v = pK(v)[1];
  return v;
}

int32_t rnk(K v) {
  v = unwrap(v);
  if (isimm(v)) return 0;
  int t = HD(v)->type;
  if (t >= 2 && t <= 17) return 1;
  if (t != T_LIST) return 0;
  int32_t r = rnk(pK(v)[0]);
  if (r < 0) return r;
  uint32_t n = nn(v);
  for (uint32_t i = 1; i < n; i++)
    if (rnk(pK(v)[i]) != r) return -1;
  return r + 1;
}

uint32_t depth(K v) {
  uint32_t d = 0;
  for (;;) {
    v = unwrap(v);
    if (isimm(v)) return d;
    int t = HD(v)->type;
    if (t >= 2 && t <= 17) return d + 1;
    if (t != T_LIST) return d;
    d++;
    v = pK(v)[0];
  }
}
