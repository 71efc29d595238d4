// arrow.cpp: column sets (names; columns) to and from the Arrow C data interface. Export
// shares numeric and bool column data (each child array holds its own column reference, so a
// consumer may move a child out and release the parent), copies symbol columns into the
// string layout and marks 0N null in a validity bitmap; import checks every struct it reads,
// copies the data into new engine vectors and releases the producer's structs.
#include <pthread.h>
#include <stdlib.h>
#include "include/korvi_arrow.h"
#include "arith/cast.h"
#include "interchange/arrow.h"
#include "lists/lists.h"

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
struct ChildData {
  K col;             // the column (or its materialised range), kept alive for the consumer
  void* offsets;     // symbol columns: the string layout
  void* chars;
  uint8_t* validity; // long columns holding 0N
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
    free(d->offsets), free(d->chars), free(d->validity);
    drop_later(d->col);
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
  if (t == T_RANGE) col = gZ(mR(col)), t = col ? tp(col) : 0;
  else mR(col);
  if (!col) return false;
  d->col = col;
  uint64_t n = t == T_LIST ? 0 : nn(col);
  cs->format = t == T_LIST ? "l" : fmt_of(t);
  ca->length = (int64_t)n;
  if (t == T_SYM) {
    uint64_t total = 0;
    const int32_t* p = pI(col);
    for (uint64_t j = 0; j < n; j++) total += sulen(p[j]);
    if (total >= (1ull << 31)) { ez0(); return false; }
    int32_t* off = (int32_t*)malloc((n + 1) * 4);
    char* ch = (char*)malloc(total ? total : 1);
    if (!off || !ch) { free(off), free(ch); ez0(); return false; }
    d->offsets = off, d->chars = ch;
    off[0] = 0;
    uint64_t o = 0;
    for (uint64_t j = 0; j < n; j++) {
      size_t k = sulen(p[j]);
      memcpy(ch + o, su(p[j]), k);
      o += k;
      off[j + 1] = (int32_t)o;
    }
    ca->n_buffers = 3;
    d->bufs[0] = 0, d->bufs[1] = off, d->bufs[2] = ch;
    return true;
  }
  ca->n_buffers = 2;
  d->bufs[1] = n ? (const void*)pG(col) : (const void*)zero_block;
  if (t == T_LONG) {  // 0N travels as null: a validity bitmap when any item holds it
    const int64_t* p = pJ(col);
    uint64_t nul = 0;
    for (uint64_t j = 0; j < n; j++) nul += p[j] == NJ;
    if (nul) {
      uint8_t* v = (uint8_t*)calloc((n + 7) / 8, 1);
      if (!v) { ez0(); return false; }
      for (uint64_t j = 0; j < n; j++)
        if (p[j] != NJ) v[j >> 3] |= (uint8_t)(1u << (j & 7));
      d->validity = v;
      d->bufs[0] = v;
      ca->null_count = (int64_t)nul;
    }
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

// ---- import ----------------------------------------------------------------------------------
static inline bool bit(const uint8_t* v, uint64_t i) { return (v[i >> 3] >> (i & 7)) & 1; }

// a column of L items from child (cs, ca) starting at element `at`; 0 with the error set
static K import_child(const ArrowSchema* cs, const ArrowArray* ca, uint64_t at, uint64_t L) {
  const char* f = cs->format;
  char k = f ? f[0] : 'l';
  if (f && f[0] && f[1]) return en0();  // multi-character formats (lists, times, decimals...)
  const uint8_t* val = (const uint8_t*)ca->buffers[0];
  const void* data = ca->buffers[1];
  uint64_t nul = 0;
  if (val)
    for (uint64_t j = 0; j < L; j++) nul += !bit(val, at + j);
  if (k == 'u') {
    const int32_t* off = (const int32_t*)ca->buffers[1];
    const char* ch = (const char*)ca->buffers[2];
    K r = an((uint32_t)L, T_SYM);
    // columns repeat their names: a direct-mapped memo of recent texts saves most lookups
    struct Memo { uint64_t h; int32_t id; uint32_t len; };
    Memo* memo = (Memo*)calloc(4096, sizeof(Memo));
    for (uint64_t j = 0; j < L; j++) {
      int32_t a = off[at + j], b = off[at + j + 1];
      if (a < 0 || b < a) { free(memo); m0(r); return ed0(); }
      const char* t = b > a ? ch + a : "";
      size_t n = (size_t)(b - a);
      uint64_t h = 0xcbf29ce484222325ull ^ n;
      for (size_t q = 0; q < n; q++) h = (h ^ (uint8_t)t[q]) * 0x100000001b3ull;
      Memo* m = memo ? &memo[h >> 52] : 0;
      if (m && m->h == h && m->len == n && sulen(m->id) == n && !memcmp(su(m->id), t, n)) {
        pI(r)[j] = m->id;
        continue;
      }
      if (!us_data(t, n, &pI(r)[j])) { free(memo); m0(r); return 0; }
      if (m && !memchr(t, 0, n)) *m = {h, pI(r)[j], (uint32_t)n};
    }
    free(memo);
    return r;
  }
  if (k == 'b') {
    K r = an((uint32_t)L, T_BYTE);
    const uint8_t* d = (const uint8_t*)data;
    for (uint64_t j = 0; j < L; j++) pG(r)[j] = bit(d, at + j) && (!val || bit(val, at + j));
    return r;
  }
  if (k == 'g') {
    K r = an((uint32_t)L, T_FLOAT);
    if (L) memcpy(pF(r), (const double*)data + at, 8 * L);
    if (nul)
      for (uint64_t j = 0; j < L; j++)
        if (!bit(val, at + j)) pF(r)[j] = nanf64();
    return r;
  }
  int w;
  bool uns = false;
  switch (k) {
    case 'c': w = 1; break;
    case 'C': w = 1, uns = true; break;
    case 's': w = 2; break;
    case 'i': w = 4; break;
    case 'l': w = 8; break;
    default: return en0();
  }
  // integer formats: nulls of any width come back as 0N in a long vector
  if (nul) {
    K r = an((uint32_t)L, T_LONG);
    for (uint64_t j = 0; j < L; j++) {
      uint64_t e = at + j;
      int64_t v = w == 1 ? (uns ? (int64_t)((const uint8_t*)data)[e] : (int64_t)((const int8_t*)data)[e])
                  : w == 2 ? ((const int16_t*)data)[e] : w == 4 ? ((const int32_t*)data)[e] : ((const int64_t*)data)[e];
      pJ(r)[j] = bit(val, e) ? v : NJ;
    }
    return r;
  }
  if (uns) {  // unsigned bytes: 8-bit storage when every item is below 128, else 16-bit
    const uint8_t* d = (const uint8_t*)data + at;
    bool hi = false;
    for (uint64_t j = 0; j < L; j++) hi |= d[j] >= 128;
    K r = an((uint32_t)L, hi ? T_SHORT : T_BYTE);
    for (uint64_t j = 0; j < L; j++) {
      if (hi) pH(r)[j] = d[j];
      else pG(r)[j] = d[j];
    }
    return r;
  }
  int t = w == 1 ? T_BYTE : w == 2 ? T_SHORT : w == 4 ? T_INT : T_LONG;
  K r = an((uint32_t)L, t);
  if (L) memcpy(pG(r), (const uint8_t*)data + at * w, L * w);
  return r;
}

// the checks of what an import reads: 0 fine, else the raiser's 0 ('domain or 'nyi)
static K import_check(const ArrowSchema* s, const ArrowArray* a) {
  if (!s->format || strcmp(s->format, "+s")) return ed0();
  if (a->n_children != s->n_children || s->n_children < 0 || a->length < 0 || a->offset < 0) return ed0();
  if (s->n_children && (!s->children || !a->children)) return ed0();
  uint64_t L = (uint64_t)a->length, off = (uint64_t)a->offset;
  if (L >> 32) return ez0();
  for (int64_t i = 0; i < s->n_children; i++) {
    const ArrowSchema* cs = s->children[i];
    const ArrowArray* ca = a->children[i];
    if (!cs || !ca) return ed0();
    if (cs->dictionary || ca->dictionary) return en0();
    bool u = cs->format && !strcmp(cs->format, "u");
    if (ca->length < 0 || ca->offset < 0 || (uint64_t)ca->length < off + L) return ed0();
    if (ca->n_buffers < (u ? 3 : 2) || !ca->buffers) return ed0();
    if (L && !ca->buffers[1]) return ed0();
    if (u && L && !ca->buffers[2]) return ed0();
  }
  return (K)1;
}

K arrowImport(K x) {
  if (tp(x) == T_RANGE) { x = gZ(x); if (!x) return 0; }
  if (isimm(x) || tp(x) >= 20 || _N(x) != 2) return el(x);
  x = ct(T_LONG, x);
  if (!x) return 0;
  if (tp(x) != T_LONG) return et(x);
  ArrowSchema* s = (ArrowSchema*)(uintptr_t)pJ(x)[0];
  ArrowArray* a = (ArrowArray*)(uintptr_t)pJ(x)[1];
  m0(x);
  if (!s || !a || !s->release || !a->release) return ed0();
  // from here on the structs are ours: they are released on every path
  K r = 0;
  if (import_check(s, a)) {
    uint32_t n = (uint32_t)s->n_children;
    uint64_t L = (uint64_t)a->length, off = (uint64_t)a->offset;
    K names = an(n, T_SYM), cols = aL(n);
    uint32_t i = 0;
    for (; i < n; i++) {
      const ArrowSchema* cs = s->children[i];
      const char* nm = cs->name ? cs->name : "";
      if (!us_data(nm, strlen(nm), &pI(names)[i])) break;
      K c = import_child(cs, a->children[i], (uint64_t)a->children[i]->offset + off, L);
      if (!c) break;
      pK(cols)[i] = c;
    }
    if (i == n) {
      r = an(2, T_LIST);
      pK(r)[0] = names, pK(r)[1] = cols;
    } else {
      for (uint32_t j = i; j < n; j++) pK(cols)[j] = ai(0);
      m0(names), m0(cols);
    }
  }
  if (a->release) a->release(a);
  if (s->release) s->release(s);
  free(a), free(s);
  return r;
}
