// arrow.cpp: column sets (names; columns) exported through the Arrow C data interface, and the
// release callbacks with their drop queue. Export shares numeric and bool column data (each
// child array holds its own column reference, so a consumer may move a child out and release
// the parent), copies symbol columns into the string layout and marks 0N null in a validity
// bitmap.
#include <pthread.h>
#include <stdlib.h>
#include "include/korvi_arrow.h"
#include "arith/cast.h"
#include "interchange/arrow.h"
#include "lists/lists.h"
#include "interchange/arrow_par.h"

// ---- references dropped later ----------------------------------------------------------------
// A consumer releases where it finishes, often on a thread of its own; the callbacks only
// queue the column references, and the engine drops them at its next evaluation or C ABI call.
static pthread_mutex_t drop_mx = PTHREAD_MUTEX_INITIALIZER;
static K* drop_q;
static uint32_t drop_n, drop_cap;
static uint32_t drop_pending;  // read without the lock as a hint

static void drop_later(K x) {
  pthread_mutex_lock(&drop_mx);
  if (drop_n == drop_cap) {
    uint32_t c = drop_cap ? drop_cap * 2 : 64;
    K* q = (K*)realloc(drop_q, c * sizeof(K));
    if (!q) { pthread_mutex_unlock(&drop_mx); return; }  // the reference is kept: a leak, never a bad count
    drop_q = q, drop_cap = c;
  }
  drop_q[drop_n++] = x;
  __atomic_store_n(&drop_pending, 1, __ATOMIC_RELEASE);
  pthread_mutex_unlock(&drop_mx);
}

void arrow_drain() {
  if (!__atomic_load_n(&drop_pending, __ATOMIC_ACQUIRE)) return;
  pthread_mutex_lock(&drop_mx);
  K* q = drop_q;
  uint32_t n = drop_n;
  drop_q = 0, drop_n = 0, drop_cap = 0;
  __atomic_store_n(&drop_pending, 0, __ATOMIC_RELEASE);
  pthread_mutex_unlock(&drop_mx);
  for (uint32_t i = 0; i < n; i++) m0(q[i]);
  free(q);
}

// ---- export ----------------------------------------------------------------------------------
// Everything a child array refers to is an engine vector: the column (or its materialised
// range) and, made here, the string layout of a symbol column and the validity bitmap. They
// come from the engine's own size classes, so repeated exports reuse warm memory, and they
// go back through the drop queue.
struct ChildData {
  K col, offsets, chars, validity;
  const void* bufs[3];
};

static void relSchemaChild(ArrowSchema* s) {
  if (!s->release) return;
  free((void*)s->name);
  s->release = 0;
}
static void relArrayChild(ArrowArray* a) {
  if (!a->release) return;
  ChildData* d = (ChildData*)a->private_data;
  if (d) {
    K ks[4] = {d->col, d->offsets, d->chars, d->validity};
    for (K k : ks)
      if (k) drop_later(k);
    free(d);
  }
  a->private_data = 0;
  a->release = 0;
}
static void relSchema(ArrowSchema* s) {
  if (!s->release) return;
  for (int64_t i = 0; i < s->n_children; i++) {
    ArrowSchema* c = s->children[i];
    if (!c) continue;
    if (c->release) c->release(c);
    free(c);
  }
  free(s->children);
  s->release = 0;
}
static void relArray(ArrowArray* a) {
  if (!a->release) return;
  for (int64_t i = 0; i < a->n_children; i++) {
    ArrowArray* c = a->children[i];
    if (!c) continue;
    if (c->release) c->release(c);
    free(c);
  }
  free(a->children);
  free((void*)a->buffers);
  a->release = 0;
}

static const uint8_t zero_block[8] = {0};

static const char* fmt_of(int t) {
  switch (t) {
    case T_BOOL: return "b";
    case T_BYTE: return "c";
    case T_SHORT: return "s";
    case T_INT: return "i";
    case T_LONG: return "l";
    case T_FLOAT: return "g";
    case T_SYM: return "u";
    default: return 0;
  }
}

// frees what a half-built export holds (before any struct went out)
static void unbuild(ArrowSchema* s, ArrowArray* a) {
  relArray(a), relSchema(s);
  free(s), free(a);
  arrow_drain();
}

// byte length of a name, read on any thread: packed ids hold their bytes, pooled ones their text
static inline uint32_t name_len(int32_t id) {
  if (id < 0) return (uint32_t)strlen(su(id));
  return id ? 4 - (uint32_t)__builtin_clz((uint32_t)id) / 8 : 0;
}

// the running byte lengths of names [a, b) from 0, written to off[j + 1]; their total
static uint64_t sym_lens(const int32_t* p, int32_t* off, uint64_t a, uint64_t b) {
  struct Seen { int32_t id; uint32_t len; } seen[4096];  // columns repeat their pooled names
  bool clear = false;  // cleared at the first pooled name
  uint64_t o = 0;
  for (uint64_t j = a; j < b; j++) {
    int32_t id = p[j];
    uint32_t k;
    if (id >= 0) k = name_len(id);
    else {
      if (!clear) memset(seen, 0, sizeof seen), clear = true;
      Seen* s = &seen[((uint32_t)id * 0x9E3779B1u) >> 20];
      if (s->id != id) *s = {id, name_len(id)};
      k = s->len;
    }
    o += k, off[j + 1] = (int32_t)(uint32_t)o;
  }
  return o;
}
// the bytes of names [a, b) from ch + base, their offsets moved by base; end is where the
// next chunk's bytes begin, so a packed name is stored as a whole word only below it
static void sym_copy(const int32_t* p, int32_t* off, char* ch, uint64_t a, uint64_t b, uint64_t base, uint64_t end) {
  uint64_t o = base;
  for (uint64_t j = a; j < b; j++) {
    int32_t id = p[j];
    uint64_t e = base + (uint32_t)off[j + 1];
    if (id < 0) memcpy(ch + o, su(id), e - o);
    else if (o + 4 <= end) memcpy(ch + o, &id, 4);
    else memcpy(ch + o, &id, e - o);
    off[j + 1] = (int32_t)e;
    o = e;
  }
}

// the string layout of n symbols in two parallel passes: each chunk writes its local running
// lengths, then, moved by the lengths of the chunks before it, the offsets and the bytes
static bool sym_layout(const int32_t* p, uint64_t n, ChildData* d) {
  d->offsets = anl(n + 1, T_INT);
  if (!d->offsets) return false;
  int32_t* off = pI(d->offsets);
  off[0] = 0;
  ArrowChunks c = arrow_chunks(n, 16);
  uint64_t part[65] = {0};
  arrow_par(c, [&](uint64_t a, uint64_t b, int32_t i) { part[i + 1] = sym_lens(p, off, a, b); });
  for (int32_t i = 0; i < c.m; i++) part[i + 1] += part[i];
  uint64_t total = part[c.m];
  if (total >= (1ull << 31)) { ez0(); return false; }
  d->chars = an((uint32_t)total + 4, T_CHAR);  // 4 spare bytes: a packed name is stored whole
  char* ch = pC(d->chars);
  arrow_par(c, [&](uint64_t a, uint64_t b, int32_t i) { sym_copy(p, off, ch, a, b, part[i], part[i + 1]); });
  return true;
}

// a lazy range materialised as gZ makes it (the narrowest integer type holding its items),
// filled in chunks over the pool; borrows r
template <class T> static void fill_range(T* p, int64_t a, uint64_t n) {
  arrow_par(arrow_chunks(n, 64), [&](uint64_t lo, uint64_t hi, int32_t) {
    T* q = p;  // locals: a store through q cannot change them, so the loop vectorises
    uint64_t s = (uint64_t)a;
    for (uint64_t j = lo; j < hi; j++) q[j] = (T)(s + j);
  });
}
static K range_items(K r) {
  int64_t a = pJ(r)[0], e = pJ(r)[1];
  uint64_t n = e > a ? (uint64_t)e - (uint64_t)a : 0;
  if (par_thread_count(n) == 1 || (n >> 32)) return gZ(mR(r));
  int t = tZmax(tZ(a), tZ(e - 1));
  K x = an((uint32_t)n, t);
  if (t == T_BYTE) fill_range(pG(x), a, n);
  else if (t == T_SHORT) fill_range(pH(x), a, n);
  else if (t == T_INT) fill_range(pI(x), a, n);
  else fill_range(pJ(x), a, n);
  return x;
}

// one child: 0 with the error set when a symbol column is too long for 32-bit offsets
static bool child(K col, int32_t name, ArrowSchema* cs, ArrowArray* ca) {
  ChildData* d = (ChildData*)calloc(1, sizeof(ChildData));
  const char* nm = su(name);
  char* nc = strdup(nm);
  if (!d || !nc) { free(d), free(nc); ez0(); return false; }
  cs->name = nc;
  cs->release = relSchemaChild;
  ca->private_data = d;
  ca->release = relArrayChild;
  ca->buffers = d->bufs;
  int t = tp(col);
  bool ascending = attr(col) == A_SORTED;
  if (t == T_RANGE) col = range_items(col), t = col ? tp(col) : 0, ascending = true;
  else mR(col);
  if (!col) return false;
  d->col = col;
  uint64_t n = t == T_LIST ? 0 : nn(col);
  cs->format = t == T_LIST ? "l" : fmt_of(t);
  ca->length = (int64_t)n;
  if (t == T_SYM) {
    if (!sym_layout(pI(col), n, d)) return false;
    ca->n_buffers = 3;
    d->bufs[0] = 0, d->bufs[1] = pI(d->offsets), d->bufs[2] = pC(d->chars);
    return true;
  }
  ca->n_buffers = 2;
  d->bufs[1] = n ? (const void*)pG(col) : (const void*)zero_block;
  // 0N travels as null: a validity bitmap when any item holds it. 0N is the least long, so
  // an ascending vector (sorted, or a range) holds one only if its first item is one; else
  // one pass writes the bitmap and counts, and a bitmap without a null bit is dropped.
  if (t == T_LONG && n && (!ascending || pJ(col)[0] == NJ)) {
    K v = an((uint32_t)((n + 7) / 8), T_BYTE);
    uint64_t nul = arrow_validity(pG(v), pJ(col), n);
    if (nul) d->validity = v, d->bufs[0] = pG(v), ca->null_count = (int64_t)nul;
    else m0(v);
  }
  return true;
}

// the checks of an export, before anything is allocated; 0 or the raiser's 0 after et/en
static int export_check(K x) {
  if (isimm(x) || tp(x) != T_LIST || nn(x) != 2) return 1;
  K names = pK(x)[0], cols = pK(x)[1];
  if (isimm(names) || tp(names) != T_SYM || isimm(cols) || tp(cols) != T_LIST || nn(names) != nn(cols)) return 1;
  uint32_t n = nn(cols);
  uint64_t len = 0;
  for (uint32_t i = 0; i < n; i++) {
    K c = pK(cols)[i];
    int t = tp(c);
    if (isimm(c) || t < 1 || t > 17) return 1;
    uint64_t m = _N64(c);
    if (i == 0) len = m;
    else if (m != len) return 1;
  }
  for (uint32_t i = 0; i < n; i++) {
    K c = pK(cols)[i];
    int t = tp(c);
    bool ok = t == T_RANGE || (t >= T_BOOL && t <= T_FLOAT) || t == T_SYM || (t == T_LIST && !nn(c));
    if (!ok) return 2;
  }
  return 0;
}

K arrowExport(K x) {
  int bad = export_check(x);
  if (bad == 1) return et(x);
  if (bad == 2) return en(x);
  K names = pK(x)[0], cols = pK(x)[1];
  uint32_t n = nn(cols);
  ArrowSchema* s = (ArrowSchema*)calloc(1, sizeof(ArrowSchema));
  ArrowArray* a = (ArrowArray*)calloc(1, sizeof(ArrowArray));
  ArrowSchema** sc = (ArrowSchema**)calloc(n ? n : 1, sizeof(void*));
  ArrowArray** ac = (ArrowArray**)calloc(n ? n : 1, sizeof(void*));
  const void** tb = (const void**)calloc(1, sizeof(void*));
  if (!s || !a || !sc || !ac || !tb) { free(s), free(a), free(sc), free(ac), free(tb); m0(x); return ez0(); }
  s->format = "+s", s->n_children = n, s->children = sc, s->release = relSchema;
  a->length = n ? (int64_t)_N64(pK(cols)[0]) : 0;
  a->n_buffers = 1, a->buffers = tb, a->n_children = n, a->children = ac, a->release = relArray;
  for (uint32_t i = 0; i < n; i++) {
    sc[i] = (ArrowSchema*)calloc(1, sizeof(ArrowSchema));
    ac[i] = (ArrowArray*)calloc(1, sizeof(ArrowArray));
    if (!sc[i] || !ac[i] || !child(pK(cols)[i], pI(names)[i], sc[i], ac[i])) {
      if (!sc[i] || !ac[i]) ez0();
      unbuild(s, a);
      m0(x);
      return 0;
    }
  }
  m0(x);
  K r = an(2, T_LONG);
  pJ(r)[0] = (int64_t)(uintptr_t)s, pJ(r)[1] = (int64_t)(uintptr_t)a;
  return r;
}
