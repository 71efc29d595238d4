// sym.cpp: symbol interning: packed ids for short names, the process-wide string pool with
// its FNV-1a hash table for the rest, and the per-thread ring that decodes packed ids.
#include "runtime/k.h"
#include "runtime/par.h"
#include <sys/mman.h>
#include <stdlib.h>

static char* s0;          // pool base (offset 0 is never used)
static char* s1;          // next free byte
static char* sE;          // end of the usable pool
static char* sEmap;       // end of the mapping
// hash table: 0 or a pooled id, with the name's hash kept beside it so that probes and growth
// never touch the pool text of a name that cannot match
struct SymSlot { int32_t id; uint32_t h; };
static SymSlot* sh;
static uint32_t shc;      // table size, a power of two
static uint32_t shn;      // pooled names

struct SymRing { uint64_t r[8]; uint32_t ri; };
static thread_local SymRing sring;

static inline uint32_t shash(const char* s, size_t n) {
  uint32_t h = 0x811c9dc5u;
  for (size_t i = 0; i < n; i++) h = (h ^ (uint8_t)s[i]) * 16777619u;
  // FNV-1a leaves the low bits, which pick the slot, poorly mixed for names that differ in
  // their last bytes; a finaliser spreads every bit over the word
  h ^= h >> 16, h *= 0x85ebca6bu, h ^= h >> 13, h *= 0xc2b2ae35u;
  return h ^ (h >> 16);
}

// packed form, or -1 when the name must be pooled (packed ids are never negative)
static inline int64_t spack(const char* s, size_t n) {
  if (n > 4 || (n == 4 && (uint8_t)s[3] >= 0x80)) return -1;
  uint32_t w = 0;
  for (size_t i = 0; i < n; i++) w |= (uint32_t)(uint8_t)s[i] << (8 * i);
  return w;
}

// The pool is reserved at once: 2 GiB, the most that ids of 32 bits reach (a pooled id is
// minus its offset), or a sixteenth of the address-space limit when that is less. Its pages
// cost memory only as names fill them.
static bool pool_map() {
  size_t top = (size_t)1 << 31;
  while (top > ((size_t)64 << 10) && top > mlimit() / 16) top >>= 1;
  for (size_t sz = top; sz >= ((size_t)64 << 10); sz >>= 1) {
    void* a = mmap(0, sz, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (a == MAP_FAILED) continue;
    s0 = (char*)a, s1 = s0 + 1, sE = sEmap = s0 + sz;
#ifdef MADV_HUGEPAGE
    if (sz >= ((size_t)64 << 20)) madvise(a, sz, MADV_HUGEPAGE);  // fewer faults as names arrive
#endif
    return true;
  }
  return false;
}

// A zeroed table of n slots. Large tables are mappings of their own on huge pages where the
// system gives them (probes into a table of millions of names then miss the TLB far less),
// and they are refilled on the worker pool when they grow: the fresh pages are faulted in and
// the entries placed by many threads at once.
enum : uint64_t { MAPPED_TABLE = 1 << 18 };  // slots (2 MiB)
static SymSlot* table_new(uint64_t n) {
  if (n < MAPPED_TABLE) return (SymSlot*)calloc(n, sizeof(SymSlot));
  void* a = mmap(0, n * sizeof(SymSlot), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (a == MAP_FAILED) return 0;
#ifdef MADV_HUGEPAGE
  madvise(a, n * sizeof(SymSlot), MADV_HUGEPAGE);
#endif
  return (SymSlot*)a;
}
static void table_free(SymSlot* t, uint64_t n) {
  if (n < MAPPED_TABLE) free(t);
  else munmap(t, n * sizeof(SymSlot));
}

// the entries of the old table (o, oc slots) placed into t (nc slots): one slice of the old
// table per job, by compare-and-swap into empty slots
struct RehashJob { const SymSlot* o; SymSlot* t; uint64_t oc, nc; int32_t T; };
static void rehash_touch(void* c_, int32_t a) {  // a zero into every page of the job's slice
  RehashJob* c = (RehashJob*)c_;
  uint64_t lo = c->nc * (uint64_t)a / (uint64_t)c->T, hi = c->nc * (uint64_t)(a + 1) / (uint64_t)c->T;
  for (uint64_t q = lo; q < hi; q += 512) __atomic_store_n((uint64_t*)&c->t[q], 0, __ATOMIC_RELAXED);
}
static void rehash_put(void* c_, int32_t a) {
  RehashJob* c = (RehashJob*)c_;
  uint64_t lo = c->oc * (uint64_t)a / (uint64_t)c->T, hi = c->oc * (uint64_t)(a + 1) / (uint64_t)c->T;
  for (uint64_t i = lo; i < hi; i++) {
    if (!c->o[i].id) continue;
    uint64_t want;
    memcpy(&want, &c->o[i], 8);
    for (uint64_t j = c->o[i].h & (c->nc - 1);; j = (j + 1) & (c->nc - 1)) {
      uint64_t z = 0;
      if (__atomic_compare_exchange_n((uint64_t*)&c->t[j], &z, want, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) break;
    }
  }
}

// reinsert every pooled id into a table of twice the size
static bool table_grow() {
  uint32_t nc = shc * 2;
  SymSlot* t = table_new(nc);
  if (!t) return false;
  int32_t T = nc >= MAPPED_TABLE ? par_thread_count(shc) : 1;
  if (T > 1) {
    RehashJob c = {sh, t, shc, nc, T};
    par_run(T, rehash_touch, &c);
    par_run(T, rehash_put, &c);
  } else {
    for (uint32_t i = 0; i < shc; i++) {
      if (!sh[i].id) continue;
      uint32_t j = sh[i].h & (nc - 1);
      while (t[j].id) j = (j + 1) & (nc - 1);
      t[j] = sh[i];
    }
  }
  table_free(sh, shc);
  sh = t, shc = nc;
  return true;
}

enum { SYM_OK, SYM_FULL };

// with the lock held and the table made: the id of the name with hash hv, inserted when new
static int probe_insert(const char* s, size_t n, uint32_t hv, int32_t* id) {
  uint32_t j = hv & (shc - 1);
  for (; sh[j].id; j = (j + 1) & (shc - 1)) {
    if (sh[j].h != hv) continue;
    const char* p = s0 - (int64_t)sh[j].id;
    if (!memcmp(p, s, n) && !p[n]) { *id = sh[j].id; return SYM_OK; }
  }
  // a new name: keep the table at most half full, growing before the insert
  if ((size_t)(sE - s1) < n + 1 || (uint64_t)(s1 - s0) > 0x7fffffffu - n) return SYM_FULL;
  if (2 * (uint64_t)(shn + 1) >= shc) {
    if (!table_grow()) return SYM_FULL;
    j = hv & (shc - 1);
    while (sh[j].id) j = (j + 1) & (shc - 1);
  }
  memcpy(s1, s, n);
  s1[n] = 0;
  int32_t v = -(int32_t)(s1 - s0);
  s1 += n + 1;
  sh[j] = {v, hv}, shn++;
  *id = v;
  return SYM_OK;
}

// the pool and the table, made on the first pooled name; false when they cannot be
static bool pool_ready() {
  if (!s0 && !pool_map()) return false;
  if (!sh) {
    sh = table_new(1024);
    if (!sh) return false;
    shc = 1024;
  }
  return true;
}

// look the name up and insert it when new; SYM_FULL when the pool or the table cannot take it
static int pool_intern(const char* s, size_t n, int32_t* id) {
  SyncLock l(&g_alloc_mx);
  if (!pool_ready()) return SYM_FULL;
  return probe_insert(s, n, shash(s, n), id);
}

// a name ends at its first NUL: the id and the decoded text then always agree
static inline size_t cutnul(const char* s, size_t n) {
  const void* z = memchr(s, 0, n);
  return z ? (size_t)((const char*)z - s) : n;
}

int32_t usn(const char* s, size_t n) {
  n = cutnul(s, n);
  int64_t p = spack(s, n);
  if (p >= 0) return (int32_t)p;
  int32_t id;
  if (pool_intern(s, n, &id) != SYM_OK) die("SYMS");  // lock already released
  return id;
}
int32_t us(const char* s) { return usn(s, strlen(s)); }

// 'limit, saying how many names the full pool holds (called without the lock)
static void pool_full() {
  ez0();
  uint32_t n;
  sym_stats(&n, 0, 0);
  err_why("the symbol pool is full: it holds %u distinct names", n);
}

bool us_data(const char* s, size_t n, int32_t* id) {
  n = cutnul(s, n);
  int64_t p = spack(s, n);
  if (p >= 0) { *id = (int32_t)p; return true; }
  if (pool_intern(s, n, id) == SYM_OK) return true;
  pool_full();
  return false;
}

// ---- batches ---------------------------------------------------------------------------------
uint8_t sym_batch_off = 0;

void sym_prep(SymName* v, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) {
    SymName* e = &v[i];
    e->n = (uint32_t)cutnul(e->s, e->n);
    e->h = spack(e->s, e->n) >= 0 ? 0 : shash(e->s, e->n);
  }
}

uint64_t sym_block = 1 << 20;
enum : uint64_t { AHEAD = 16 };  // names between fetching a slot and probing it

// the names of a block in order: the serial loop, with the slots of later names fetched early
// (a slot fetched before the table grows is merely wasted); the number interned (n unless the
// pool filled up)
static uint64_t serial_block(const SymName* v, uint64_t n, int32_t* ids) {
  for (uint64_t i = 0; i < n; i++) {
    if (i + AHEAD < n) {
      const SymName* f = &v[i + AHEAD];
      if (f->h) __builtin_prefetch(&sh[f->h & (shc - 1)]);
    }
    const SymName* e = &v[i];
    int64_t p = spack(e->s, e->n);
    if (p >= 0) ids[i] = (int32_t)p;
    else if (probe_insert(e->s, e->n, e->h, &ids[i]) != SYM_OK) return i;
  }
  return n;
}

// A block on the worker pool, with the ids serial insertion gives: every name is looked up in
// the table as it stands; the names it lacks are entered in a table of the block, where each
// text keeps its first row (an atomic minimum); the pool offsets of the first rows are the
// running sum of their sizes in row order; then the texts are copied and the new ids entered in
// the table (by compare-and-swap: their slots differ from serial insertion's, their ids do not).
struct BlockJob {
  const SymName* v;
  int32_t* ids;
  uint64_t n;
  int32_t T;
  int32_t* first;      // per row: -1 found or packed, else its slot in bt, then its text's first row
  int32_t* bt;         // the block's table: rows, -1 empty
  uint64_t bm;         // its size - 1
  uint64_t sum[64];    // bytes of the new texts of each chunk, then the chunk's start offset
  uint64_t base;       // pool offset of the block's first new text
};
static inline uint64_t blo(const BlockJob* c, int32_t a) { return c->n * (uint64_t)a / (uint64_t)c->T; }
static inline bool same_name(const SymName* a, const SymName* b) {
  return a->h == b->h && a->n == b->n && !memcmp(a->s, b->s, a->n);
}
static void blk_find(void* c_, int32_t a) {
  BlockJob* c = (BlockJob*)c_;
  for (uint64_t i = blo(c, a), e = blo(c, a + 1); i < e; i++) {
    if (i + AHEAD < e && c->v[i + AHEAD].h) __builtin_prefetch(&sh[c->v[i + AHEAD].h & (shc - 1)]);
    const SymName* x = &c->v[i];
    c->first[i] = -1;
    int64_t p = spack(x->s, x->n);
    if (p >= 0) { c->ids[i] = (int32_t)p; continue; }
    uint32_t j = x->h & (shc - 1);
    bool found = false;
    for (; sh[j].id && !found; j = (j + 1) & (shc - 1)) {
      if (sh[j].h != x->h) continue;
      const char* q = s0 - (int64_t)sh[j].id;
      if (!memcmp(q, x->s, x->n) && !q[x->n]) c->ids[i] = sh[j].id, found = true;
    }
    if (found) continue;
    for (uint64_t k = (uint64_t)x->h * 0x9E3779B97F4A7C15ull >> 40 & c->bm;; k = (k + 1) & c->bm) {
      int32_t o = __atomic_load_n(&c->bt[k], __ATOMIC_ACQUIRE);
      if (o < 0 && __atomic_compare_exchange_n(&c->bt[k], &o, (int32_t)i, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
        c->first[i] = (int32_t)k;
        break;
      }
      // o is now a row (a slot never goes back to -1)
      if (!same_name(&c->v[o], x)) continue;
      while (o > (int32_t)i && !__atomic_compare_exchange_n(&c->bt[k], &o, (int32_t)i, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {}
      c->first[i] = (int32_t)k;
      break;
    }
  }
}
// the first row of each new text (its slot holds it now); the bytes of the chunk's first rows
static void blk_first(void* c_, int32_t a) {
  BlockJob* c = (BlockJob*)c_;
  uint64_t bytes = 0;
  for (uint64_t i = blo(c, a), e = blo(c, a + 1); i < e; i++) {
    if (c->first[i] < 0) continue;
    c->first[i] = c->bt[c->first[i]];
    if (c->first[i] == (int32_t)i) bytes += c->v[i].n + 1;
  }
  c->sum[a] = bytes;
}
// texts of the chunk's first rows into the pool, their ids into the table
static void blk_put(void* c_, int32_t a) {
  BlockJob* c = (BlockJob*)c_;
  uint64_t off = c->base + c->sum[a];
  for (uint64_t i = blo(c, a), e = blo(c, a + 1); i < e; i++) {
    if (c->first[i] != (int32_t)i) continue;
    const SymName* x = &c->v[i];
    memcpy(s0 + off, x->s, x->n);
    s0[off + x->n] = 0;
    int32_t id = -(int32_t)off;
    c->ids[i] = id;
    off += x->n + 1;
    uint64_t want = (uint64_t)x->h << 32 | (uint32_t)id;
    for (uint32_t j = x->h & (shc - 1);; j = (j + 1) & (shc - 1)) {
      uint64_t z = 0;
      if (__atomic_compare_exchange_n((uint64_t*)&sh[j], &z, want, false, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) break;
    }
  }
}
static void blk_repeat(void* c_, int32_t a) {
  BlockJob* c = (BlockJob*)c_;
  for (uint64_t i = blo(c, a), e = blo(c, a + 1); i < e; i++)
    if (c->first[i] >= 0 && c->first[i] != (int32_t)i) c->ids[i] = c->ids[c->first[i]];
}

// one block of at most sym_block names under the lock; the number interned (n unless the pool
// filled up)
static uint64_t batch_block(const SymName* v, uint64_t n, int32_t* ids, BlockJob* c) {
  SyncLock l(&g_alloc_mx);
  if (!pool_ready()) return 0;
  int32_t T = c ? par_thread_count(n) : 1;
  if (T < 2) return serial_block(v, n, ids);
  c->v = v, c->ids = ids, c->n = n, c->T = T;
  memset(c->bt, 0xff, (c->bm + 1) * 4);
  par_run(T, blk_find, c);
  par_run(T, blk_first, c);
  uint64_t at = (uint64_t)(s1 - s0), tot = 0, cnt = 0;
  for (int32_t a = 0; a < T; a++) { uint64_t b = c->sum[a]; c->sum[a] = tot; tot += b; }
  for (uint64_t i = 0; i < n; i++) cnt += c->first[i] == (int32_t)i;
  // the table grows to what inserting the new names one by one leaves; a block the pool or
  // the table cannot take whole goes name by name, to stop where that stops
  while (2 * ((uint64_t)shn + cnt) >= shc && shc < (1u << 31) && table_grow()) {}
  if ((uint64_t)(sE - s1) < tot || at + tot > 0x80000000ull || 2 * ((uint64_t)shn + cnt) >= shc)
    return serial_block(v, n, ids);
  c->base = at;
  par_run(T, blk_put, c);
  par_run(T, blk_repeat, c);
  s1 += tot, shn += (uint32_t)cnt;
  return n;
}

bool us_batch(const SymName* v, uint64_t n, int32_t* ids) {
  if (sym_batch_off) {
    for (uint64_t i = 0; i < n; i++)
      if (!us_data(v[i].s, v[i].n, &ids[i])) return false;
    return true;
  }
  // scratch of the parallel blocks (none: every block runs serially)
  uint64_t B = sym_block ? sym_block : 1, bn = n < B ? n : B;
  BlockJob* c = bn >= 32768 && par_thread_count(bn) > 1 ? (BlockJob*)calloc(1, sizeof(BlockJob)) : 0;
  if (c) {
    c->bm = 1;
    while (c->bm + 1 < 2 * bn) c->bm = 2 * c->bm + 1;
    c->first = (int32_t*)malloc(bn * 4);
    c->bt = (int32_t*)malloc((c->bm + 1) * 4);
    if (!c->first || !c->bt) free(c->first), free(c->bt), free(c), c = 0;
  }
  bool ok = true;
  for (uint64_t a = 0; a < n && ok; a += B) {
    uint64_t m = n - a < B ? n - a : B;
    if (batch_block(v + a, m, ids + a, m >= 32768 ? c : 0) != m) ok = false, pool_full();
  }
  if (c) free(c->first), free(c->bt), free(c);
  return ok;
}

struct PrepJob { SymName* v; uint64_t n; int32_t T; };
static void prep_w(void* c_, int32_t a) {
  PrepJob* c = (PrepJob*)c_;
  uint64_t s = c->n * (uint64_t)a / (uint64_t)c->T, e = c->n * (uint64_t)(a + 1) / (uint64_t)c->T;
  sym_prep(c->v + s, e - s);
}

bool us_many(SymName* v, uint64_t n, int32_t* ids) {
  PrepJob c = {v, n, par_thread_count(n)};
  par_run(c.T, prep_w, &c);
  return us_batch(v, n, ids);
}

const char* su(int32_t id) {
  if (id < 0) return s0 - (int64_t)id;
  uint64_t* slot = &sring.r[sring.ri++ & 7];
  *slot = (uint32_t)id;  // little-endian: the bytes of the name, then NULs
  return (const char*)slot;
}

const char* sym_read8_end() { return s0 ? sEmap - 8 : 0; }

size_t sulen(int32_t id) {
  if (id < 0) return strlen(s0 - (int64_t)id);
  uint32_t u = (uint32_t)id;
  size_t n = 0;
  while (n < 4 && (u >> (8 * n))) n++;
  return n;
}

bool sym_pooled(int32_t id) {
  if (id >= 0) return false;
  int64_t off = -(int64_t)id;
  SyncLock l(&g_alloc_mx);
  // every name is followed by its NUL and holds none, so a name starts just after a NUL
  return s0 && off < s1 - s0 && !s0[off - 1];
}

void sym_stats(uint32_t* names, uint32_t* slots, uint64_t* used) {
  SyncLock l(&g_alloc_mx);
  if (names) *names = shn;
  if (slots) *slots = shc;
  if (used) *used = s0 ? (uint64_t)(s1 - s0) : 0;
}

bool sym_skip(size_t bytes) {
  SyncLock l(&g_alloc_mx);
  if ((!s0 && !pool_map()) || (size_t)(sE - s1) < bytes) return false;
  s1 += bytes;
  return true;
}

size_t sym_room(size_t room) {
  SyncLock l(&g_alloc_mx);
  if (!s0 && !pool_map()) return 0;
  size_t was = (size_t)(sE - s1);
  sE = (room >= (size_t)(sEmap - s1)) ? sEmap : s1 + room;
  return was;
}
