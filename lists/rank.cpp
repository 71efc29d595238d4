// rank.cpp: the nesting rank (uniform depth of every item, -1 when ragged) and the nesting
// depth along first items. Dicts and tables stand for their values.
#include "lists/lists.h"
#include <stdlib.h>

static inline K unwrap(K v) {
  while (!isimm(v) && (HD(v)->type == T_DICT || HD(v)->type == T_TABLE)) v = pK(v)[1];
  return v;
}

// rank of a value that is no general list (after unwrapping): 0 leaf, 1 vector; -2 for a list
static inline int32_t leaf_rank(K v) {
  if (isimm(v)) return 0;
  int t = HD(v)->type;
  if (t >= 2 && t <= 17) return 1;
  return t == T_LIST ? -2 : 0;
}

// The walk keeps its own stack of lists, so deep nesting never exhausts the C stack. A frame
// holds the rank r of its first item once known; any other item must have the same rank.
int32_t rnk(K v) {
  v = unwrap(v);
  int32_t r = leaf_rank(v);
  if (r != -2) return r;
  struct Frame { K v; uint32_t i, n; int32_t r; };
  Frame local[32];
  Frame* st = local;
  uint32_t sp = 0, cap = 32;
  st[sp++] = Frame{v, 0, nn(v) ? nn(v) : 1, -3};
  int32_t res = 0;  // rank of the child just finished
  bool have = false;
  while (sp) {
    Frame* f = &st[sp - 1];
    if (have) {
      have = false;
      if (f->r == -3) {
        if (res < 0) { sp--; have = true; continue; }  // res passes up unchanged
        f->r = res;
      } else if (res != f->r) {
        res = -1, sp--, have = true;
        continue;
      }
    }
    if (f->i == f->n) { res = f->r + 1, sp--, have = true; continue; }
    K c = unwrap(pK(f->v)[f->i++]);
    int32_t q = leaf_rank(c);
    if (q != -2) { res = q, have = true; continue; }
    if (sp == cap) {
      Frame* ns = (Frame*)malloc(sizeof(Frame) * cap * 2);
      if (!ns) die("OOM");
      memcpy(ns, st, sizeof(Frame) * sp);
      if (st != local) free(st);
      st = ns, cap *= 2;
    }
    st[sp++] = Frame{c, 0, nn(c) ? nn(c) : 1, -3};
  }
  if (st != local) free(st);
  return res;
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
