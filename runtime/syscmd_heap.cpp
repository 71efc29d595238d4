// syscmd_heap.cpp: \m, the heap check. It walks every block of every heap mapping, takes away
// the references that the heap and the roots explain, and reports each block still referenced
// from elsewhere (!refc:), each impossible type (!type:), each empty list without a prototype
// (!prot:) and each item pointing at a never-used block (!dngl:), one line per problem.
#include "runtime/syscmd.h"
#include "runtime/sysbi.h"
#include "runtime/eval.h"
#include "runtime/globals.h"
#include "runtime/srcloc.h"
#include <stdio.h>
#include <unistd.h>

// ---- writers ------------------------------------------------------------------------------
void ow(const char* p, size_t n) {
  while (n) {
    ssize_t w = write(1, p, n);
    if (w <= 0) return;
    p += w, n -= (size_t)w;
  }
}

static char* hex16(char* b, uint64_t w) {
  static const char d[] = "0123456789abcdef";
  for (int i = 15; i >= 0; i--) b[15 - i] = d[(w >> (4 * i)) & 15];
  return b + 16;
}

static char* dec(char* b, int64_t v) {
  char t[24];
  int n = 0;
  uint64_t u = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
  do t[n++] = (char)('0' + u % 10), u /= 10; while (u);
  if (v < 0) *b++ = '-';
  while (n) *b++ = t[--n];
  return b;
}

void o8(uint64_t w) {
  char b[16];
  ow(b, (size_t)(hex16(b, w) - b));
}

void od(int64_t v) {
  char b[24];
  ow(b, (size_t)(dec(b, v) - b));
}

void osd(const char* s, int64_t v) {
  ow(s, strlen(s));
  od(v);
}

// tag (6 bytes), data address, recorded class, type, count of references, item count and,
// for blocks of class 1 and above, the first five data words
void ox(const char* tag, K x) {
  BlockHeader* h = HD(x);
  char b[256], *p = b;
  memcpy(p, tag, 6), p += 6;
  p = hex16(p, x);
  *p++ = ' ', *p++ = 'b';
  p = dec(p, h->cls);
  *p++ = ' ', *p++ = 't';
  if (h->type >= 1 && h->type <= 39) *p++ = TS[h->type];
  else p = dec(p, (int8_t)h->type);
  *p++ = ' ', *p++ = 'r';
  p = dec(p, h->rc);
  *p++ = ' ', *p++ = 'n';
  p = dec(p, h->n);
  if (h->cls >= 1)
    for (int i = 0; i < 5; i++) *p++ = ' ', p = hex16(p, pJ(x)[i]);
  *p++ = '\n';
  ow(b, (size_t)(p - b));
}

// ---- the walk -----------------------------------------------------------------------------------
typedef void (*Visit)(K x, void* ctx);
struct Walk { Visit fn; void* ctx; };

// every block of one mapping: each block's own header gives its class (the step to the next
// block) and its colour (the displaced header of a coloured block)
static void walk_region(void* c, uint64_t a, uint64_t bytes) {
  Walk* w = (Walk*)c;
  uint64_t p = a, end = a + bytes;
  while (p + 64 <= end) {
    BlockHeader* h = (BlockHeader*)(uintptr_t)p;
    int k = h->cls;
    if (k == 0 || k > 40 || ((uint64_t)64 << k) > end - p) return;  // not a block: stop here
    K x = p + 64 + 64 * (uint64_t)h->colour;
    w->fn(x, w->ctx);
    p += (uint64_t)64 << k;
  }
}

static void walk(Visit fn, void* ctx) {
  Walk w{fn, ctx};
  mreg_heap(walk_region, &w);
}

// a released list-like block is retyped on release, so the type alone tells a live list (the
// counts cannot tell: they change while the walk runs)
static inline bool live_list(K x) { return listlike(HD(x)->type); }
static inline uint32_t nitems(K x) { return nn(x) ? nn(x) : 1; }
static inline bool heapv(K y) { return y && !isimm(y); }

static void adj(K y, int d) { if (heapv(y)) HD(y)->rc += (uint32_t)d; }

static void items_adj(K x, void* d) {
  if (!live_list(x)) return;
  for (uint32_t i = 0; i < nitems(x); i++) adj(pK(x)[i], *(int*)d);
  adj(HD(x)->row1, *(int*)d);  // the column list a one-row table holds in its header
}

// the roots: the constant list, globals and the library's saved values, the loader's texts, the memo cache, this thread's
// environment slot, the lambda texts of scripts that diagnostics place
static void roots_adj(int d) {
  adj(cns, d);
  uint32_t g = gcount();
  for (uint32_t i = 0; i < g; i++) adj(gval(i), d);
  glib_roots(adj, d);
  for (LoaderRec* r = ld; r; r = r->next) adj(r->text, d), adj(r->rewritten, d);
  for (int s = 0; s < QMC_SLOTS; s++)
    for (int32_t i = 0; i < qmn[s]; i++) adj(qmk[s][i], d), adj(qmv[s][i], d);
  adj(qenv, d);
  src_roots(adj, d);
}

static void rep_refc(K x, void*) { if (HD(x)->rc) ox("!refc:", x); }
static void rep_type(K x, void*) { if (HD(x)->type > 39) ox("!type:", x); }
static void rep_prot(K x, void*) {
  if (HD(x)->type == T_LIST && !nn(x) && !pK(x)[0]) ox("!prot:", x);
}
static void rep_dngl(K x, void*) {
  if (!live_list(x)) return;
  for (uint32_t i = 0; i < nitems(x); i++) {
    K y = pK(x)[i];
    if (heapv(y) && HD(y)->type == 0) ox("!dngl:", x), ox("  ->  ", y);
  }
}

K bsm(const char*) {
  // the counts it changes would be changing under the parallel-each workers too
  if (rc_sync) return err0("peach");
  fflush(stdout);
  int d = -1;
  walk(items_adj, &d);
  roots_adj(-1);
  walk(rep_refc, 0);
  d = 1;
  walk(items_adj, &d);
  roots_adj(1);
  walk(rep_type, 0);
  walk(rep_prot, 0);
  walk(rep_dngl, 0);
  return NIL;
}
