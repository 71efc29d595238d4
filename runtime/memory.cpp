// memory.cpp: the heap. Size-classed blocks with a 64-byte header on per-thread free lists,
// 1 GiB regions split in halves on demand, large blocks mapped alone, reference counts,
// and the registry of every mapping with its queue of deferred unmaps.
#include "runtime/k.h"
#include "runtime/par.h"
#include <sys/mman.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

const uint8_t Tw[40] = {0, 6, 6, 0, 3, 4, 5, 6, 6, 3, 5, 5, 5, 6, 5, 5, 5, 6, 6, 6,
                        6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 5, 5, 6, 5, 5, 5, 6};
const char TS[] = "0AIIIIIIFCSDTNHJYEMmiifcsopqruvwxdtnhjye";

__thread uint8_t rc_sync;
// This thread's free blocks by class: a list linked through the blocks, and a stack of the
// addresses of the items of lists released. Popping the stack reads the addresses in order, so
// the vectors of a list of millions, released in another order than they were made, come back
// without a chain of misses, where each pop of the list waits on the block before; single
// blocks keep the list, whose pop and push touch no more than the block.
struct FreeBlocks {
  BlockHeader** st;
  uint32_t n, cap;
  BlockHeader* head;
  uint64_t pad;  // (32 bytes a class)
};
static thread_local FreeBlocks fb[24];
static thread_local uint32_t acn;          // allocations through anc (colour counter)
void acn_set(uint32_t v) { acn = v; }

pthread_mutex_t g_alloc_mx;
pthread_mutex_t g_parse_mx;

// ---- the mapping registry ---------------------------------------------------------------
// Entries are appended in order; a dead entry (address 0) is dropped at the next compaction.
// The registry grows instead of refusing, so file mappings can never starve the heap.
struct RegEntry { uint64_t addr, size; uint8_t kind; uint8_t pad[7]; };
static RegEntry* reg;
static uint32_t nreg, creg;
static uint32_t* pnd;
static uint32_t npnd, cpnd;

// The output gets the whole text and its newline; so does the error stream when it is another
// file (at a terminal both are one, and the text shows once).
[[noreturn]] void die(const char* msg) {
  char b[128];
  int n = snprintf(b, sizeof b, "'%s\n", msg);
  if (n < 0 || n >= (int)sizeof b) n = (int)sizeof b - 1, b[n - 1] = '\n';
  ssize_t w = write(1, b, (size_t)n);
  struct stat o, e;
  if (fstat(1, &o) || fstat(2, &e) || o.st_dev != e.st_dev || o.st_ino != e.st_ino) w = write(2, b + 1, (size_t)n - 1);
  (void)w;
  exit(1);
}

// ---- how much can still be mapped -------------------------------------------------------------
// Under an address-space limit the heap is taken in regions sized to it (1 GiB regions, split
// in halves, when there is none or it is large), and a request that cannot fit is refused
// before it is mapped.
static int reg_top = 24;            // classes from this one up are mapped as regions of their own
static uint64_t as_limit = ~0ull;   // the address-space limit; all ones: none
static uint64_t phys_bytes = ~0ull;  // the machine's memory

void mlimits() {
  struct rlimit r;
  as_limit = !getrlimit(RLIMIT_AS, &r) && r.rlim_cur != RLIM_INFINITY ? (uint64_t)r.rlim_cur : ~0ull;
  long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGESIZE);
  phys_bytes = pages > 0 && size > 0 ? (uint64_t)pages * (uint64_t)size : ~0ull;
  reg_top = 24;  // 1 GiB regions from 64 GiB of room up; 1/64 of the room below, at least 64 MiB
  while (reg_top > 20 && ((uint64_t)64 << reg_top) > as_limit / 64) reg_top--;
#ifdef M_ARENA_MAX
  // the C heap's arenas per thread each reserve 64 MiB of address space (128 MiB mapped to align
  // them): under a limit, the pool's threads would take an unforeseeable share of it
  if (as_limit != ~0ull) mallopt(M_ARENA_MAX, 2);
#endif
}

uint64_t mroom() { return as_limit < phys_bytes ? as_limit : phys_bytes; }
uint64_t mlimit() { return as_limit; }

bool mfits(uint64_t bytes) { return bytes <= mroom(); }

// the first number after the label lab in the text file f (0 when it has none), times mul
static uint64_t proc_num(const char* f, const char* lab, uint64_t mul) {
  FILE* h = fopen(f, "re");
  if (!h) return 0;
  char line[256];
  size_t n = strlen(lab);
  uint64_t v = 0;
  while (fgets(line, sizeof line, h))
    if (!strncmp(line, lab, n)) { v = strtoull(line + n, 0, 10) * mul; break; }
  fclose(h);
  return v;
}

// The builtin mfl: the file mappings released so far are unmapped now instead of at the end of
// the statement, so a loop over files holds one file's pages at a time. The large blocks kept
// for reuse stay (the next file's work takes them again; a mapping that finds no room gives
// them back first).
K mflC(K x) {
  m0(x);
  mflush();
  return NIL;
}

// The builtin mav: (bytes of memory the machine has available (MemAvailable); bytes of address
// space the process has left under its limit), each 0W when the system sets no bound.
K mavC(K x) {
  m0(x);
  uint64_t mem = proc_num("/proc/meminfo", "MemAvailable:", 1024);
  struct rlimit r;
  uint64_t room = ~0ull;
  if (!getrlimit(RLIMIT_AS, &r) && r.rlim_cur != RLIM_INFINITY) {
    long page = sysconf(_SC_PAGESIZE);
    FILE* h = fopen("/proc/self/statm", "re");
    unsigned long long pages = 0;
    if (h && fscanf(h, "%llu", &pages) != 1) pages = 0;
    if (h) fclose(h);
    uint64_t used = (uint64_t)pages * (uint64_t)(page > 0 ? page : 4096);
    room = (uint64_t)r.rlim_cur > used ? (uint64_t)r.rlim_cur - used : 0;
  }
  K z = an(2, T_LONG);
  pJ(z)[0] = mem && mem < (uint64_t)INT64_MAX ? (int64_t)mem : INT64_MAX;
  pJ(z)[1] = room < (uint64_t)INT64_MAX ? (int64_t)room : INT64_MAX;
  return z;
}

static void reg_flush_locked() {
  for (uint32_t i = 0; i < npnd; i++) {
    RegEntry* e = &reg[pnd[i]];
    if (e->addr) munmap((void*)(uintptr_t)e->addr, e->size), e->addr = 0;
  }
  npnd = 0;
  uint32_t j = 0;
  for (uint32_t i = 0; i < nreg; i++)
    if (reg[i].addr) reg[j++] = reg[i];
  nreg = j;
}

void mflush() {
  SyncLock l(&g_alloc_mx);
  if (npnd) reg_flush_locked();
}

static bool grow(void** p, uint32_t* cap, size_t item) {
  uint32_t nc = *cap ? *cap * 2 : 1024;
  void* q = realloc(*p, (size_t)nc * item);
  if (!q) return false;
  *p = q, *cap = nc;
  return true;
}

// the mapping a at bytes, of the given kind, recorded in the registry; false when it is full
static bool reg_add(void* a, uint64_t bytes, int kind) {
  if (nreg == creg) {
    if (npnd || nreg) reg_flush_locked();  // also drops the entries of blocks kept for reuse
    if (nreg == creg && !grow((void**)&reg, &creg, sizeof(RegEntry))) return false;
  }
  reg[nreg++] = RegEntry{(uint64_t)(uintptr_t)a, bytes, (uint8_t)kind, {}};
  return true;
}

// A mapping that fails first gives back the blocks kept for reuse, and is tried once more.
void* mm(uint64_t bytes, int kind) {
  SyncLock l(&g_alloc_mx);
  void* a = mmap(0, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (a == MAP_FAILED && mkeep_drop())
    a = mmap(0, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (a == MAP_FAILED) return 0;
  if (!reg_add(a, bytes, kind)) {
    if (kind == 0) die("MMAP");
    munmap(a, bytes);
    return 0;
  }
  return a;
}

// a heap block of the given bytes mapped alone, taken from those kept for reuse; 0 when none is
static void* mm_kept(uint64_t bytes) {
  void* a = (void*)(uintptr_t)mkeep_take(bytes);
  if (!a) return 0;
  SyncLock l(&g_alloc_mx);
  if (reg_add(a, bytes, 0)) return a;
  munmap(a, bytes);
  return 0;
}

// queue the registry entry of the mapping at addr for unmapping; a heap block leaves the
// registry to be kept for reuse where the bound lets it
static void unmap_later(uint64_t addr) {
  SyncLock l(&g_alloc_mx);
  for (uint32_t i = nreg; i-- > 0;)
    if (reg[i].addr == addr) {
      if (reg[i].kind == 0 && mkeep_put(addr, reg[i].size)) { reg[i].addr = 0; return; }
      if (npnd == cpnd && !grow((void**)&pnd, &cpnd, sizeof(uint32_t))) {
        reg_flush_locked();  // cannot queue: unmap what is queued and this one now
        munmap((void*)(uintptr_t)reg[i].addr, reg[i].size), reg[i].addr = 0;
        return;
      }
      for (uint32_t j = 0; j < npnd; j++)
        if (pnd[j] == i) return;
      pnd[npnd++] = i;
      return;
    }
  die("UNMAP");
}

uint64_t mreg_bytes(uint32_t* count) {
  SyncLock l(&g_alloc_mx);
  uint64_t b = 0;
  uint32_t c = 0;
  for (uint32_t i = 0; i < nreg; i++)
    if (reg[i].addr) b += reg[i].size, c++;
  uint32_t kc;
  b += mkeep_bytes(&kc);  // blocks kept for reuse are mapped too
  if (count) *count = c + kc;
  return b;
}

void mreg_heap(void (*fn)(void* ctx, uint64_t addr, uint64_t bytes), void* ctx) {
  SyncLock l(&g_alloc_mx);
  for (uint32_t i = 0; i < nreg; i++)
    if (reg[i].addr && reg[i].kind == 0) fn(ctx, reg[i].addr, reg[i].size);
}

uint32_t mreg_files() {
  SyncLock l(&g_alloc_mx);
  uint32_t c = 0;
  for (uint32_t i = 0; i < nreg; i++)
    if (reg[i].addr && reg[i].kind == 1) c++;
  return c;
}

// ---- blocks -------------------------------------------------------------------------------
int size_class(uint64_t d) { return 58 - __builtin_clzll((d + 63) | 64); }

uint64_t vbytes(int t, uint64_t n) { return ((n << Tw[t]) + 7) >> 3; }

// a free block of a class above k on this thread's lists
static bool free_above(int k) {
  for (int j = k + 1; j < 24; j++)
    if (fb[j].n || fb[j].head) return true;
  return false;
}

// a free block of class k < 24 off this thread's list, else off its stack (its blocks some pops
// ahead fetched, as the caller writes each header); 0 when there is none
static inline BlockHeader* pop_free(int k) {
  FreeBlocks& f = fb[k];
  BlockHeader* h = f.head;
  if (h) {
    f.head = h->link;
    return h;
  }
  uint32_t n = f.n;
  if (!n) return nullptr;
  f.n = --n;
  if (n >= 24) __builtin_prefetch(f.st[n - 24], 1);
  return f.st[n];
}

// A thread that ends gives back its stacks' arrays (its free blocks stay unused, as those of
// its lists do).
static pthread_key_t fb_key;
static pthread_once_t fb_once = PTHREAD_ONCE_INIT;
static thread_local bool fb_held;
static void fb_release(void* p) {
  FreeBlocks* f = (FreeBlocks*)p;
  for (int k = 0; k < 24; k++) free(f[k].st), f[k].st = nullptr, f[k].n = f[k].cap = 0;
}
static void fb_key_make() { pthread_key_create(&fb_key, fb_release); }

static bool grow_free(FreeBlocks& f) {
  uint32_t c = f.cap ? f.cap * 2 : 256;
  if (!c) return false;
  if (!fb_held) pthread_once(&fb_once, fb_key_make), pthread_setspecific(fb_key, fb), fb_held = true;
  BlockHeader** s = (BlockHeader**)realloc(f.st, (size_t)c * sizeof(BlockHeader*));
  if (!s) return false;
  f.st = s, f.cap = c;
  return true;
}

// block h of class k onto this thread's list, or (an item of a list released) its stack
template <bool ITEM = false> static inline void put_free(BlockHeader* h, int k) {
  FreeBlocks& f = fb[k];
  if (ITEM && (f.n < f.cap || grow_free(f))) f.st[f.n++] = h;
  else h->link = f.head, f.head = h;
}

// a block of class k, or 0 when the memory for it cannot be mapped
static K mb_try(int k) {
  if (k < 24) {
    BlockHeader* h = pop_free(k);
    if (h) return (K)(uintptr_t)h + 64;
  }
  // mapped alone (or one kept from before), or a region of its own (never unmapped) unless a
  // larger free block can be split
  if (k >= 24 || (k >= reg_top && !free_above(k))) {
    void* a = k >= 24 ? mm_kept((uint64_t)64 << k) : nullptr;
    bool fresh = !a;
    if (!a && !(a = mm((uint64_t)64 << k, 0))) return 0;
    K p = (K)(uintptr_t)a + 64;
    HD(p)->cls = (uint8_t)k, HD(p)->fresh = fresh;
    return p;
  }
  K p = mb_try(k + 1);  // split the next class up: keep the lower half, free the upper one
  if (!p) return 0;
  BlockHeader* u = (BlockHeader*)(uintptr_t)(p - 64 + ((uint64_t)64 << k));
  memset(u, 0, 64);
  u->cls = (uint8_t)k, u->fresh = HD(p)->fresh;  // the halves of untouched memory are untouched
  put_free(u, k);
  HD(p)->cls = (uint8_t)k;
  return p;
}

K mb(int k) {
  K p = mb_try(k);
  if (!p) die("OOM");
  HD(p)->fresh = 0;
  return p;
}

static inline K hdr(K p, int k, uint32_t n, int t) {
  BlockHeader* h = HD(p);
  h->cls = (uint8_t)k, h->type = (uint8_t)t, h->rc = 1, h->n = n, h->attr = 0;
  h->row1 = 0;
  return p;
}

// The pages of a large block the process never used are touched on the pool before its value
// is made, so their first-touch cost (the kernel's, and a virtual machine's host's) is spread
// over the threads instead of paid by the one that fills the value. Parallel-each threads,
// whose kernels run serially, and blocks below TOUCH_MIN touch their own pages as they fill
// them.
static const uint64_t TOUCH_MIN = 8u << 20, TOUCH_SLICE = 4u << 20;
struct TouchJob { char* p; uint64_t bytes; int32_t T; };
static void touch_job(void* c, int32_t w) {
  TouchJob* j = (TouchJob*)c;
  uint64_t a = j->bytes * (uint64_t)w / (uint64_t)j->T, b = j->bytes * (uint64_t)(w + 1) / (uint64_t)j->T;
  a = (a + pg - 1) & ~(pg - 1);
  for (uint64_t o = a; o < b; o += pg) ((volatile char*)j->p)[o] = 0;
}
static void touch(char* p, uint64_t bytes) {
  if (bytes < TOUCH_MIN || rc_sync || !pg) return;
  int32_t T = par_thread_count(bytes >> 3);
  if ((uint64_t)T > bytes / TOUCH_SLICE) T = (int32_t)(bytes / TOUCH_SLICE);
  if (T < 2) return;
  TouchJob j = {p, bytes, T};
  par_run(T, touch_job, &j);
}

// the header of a large block p of class k, its data shifted by a cache colour. A block of
// 8 MB and more asks for huge pages: long scans then run at the memory's speed instead of the
// page walker's (a third faster on one thread), and filling it takes 512 times fewer faults.
static K colour(K p, int k, uint64_t d, uint32_t n, int t) {
  if (k >= 17) huge_advise((void*)(uintptr_t)(p - 64), (uint64_t)64 << k);
  if (HD(p)->fresh) HD(p)->fresh = 0, touch((char*)(uintptr_t)p, d);
  uint32_t r = 0;
  if (k <= 23) {
    uint64_t slack = ((uint64_t)64 << k) - d;
    uint64_t h = slack <= 96 ? 0 : (slack - 96) >> 6;
    uint32_t c = acn++;
    r = (c * 199u) & 255u;
    if (h < r) r = (uint32_t)(r % (h + 1));
  }
  if (r) {
    HD(p)->cls = (uint8_t)k, HD(p)->colour = (uint8_t)r;
    p += 64 * (uint64_t)r;
    memset(HD(p), 0, 64);
    HD(p)->colour = (uint8_t)r;
    return hdr(p, k - 1, n, t);
  }
  HD(p)->colour = 0;
  return hdr(p, k, n, t);
}

K anc(int k, uint64_t d, uint32_t n, int t) {
  K p = mb_try(k);
  if (!p) die("OOM");
  return colour(p, k, d, n, t);
}

K an(uint32_t n, int t) {
  uint64_t d = vbytes(t, n);
  int k = size_class(d);
  if (d > 32704) return anc(k, d, n, t);
  BlockHeader* h = pop_free(k);
  K p = h ? (K)(uintptr_t)h + 64 : mb(k);
  return hdr(p, k, n, t);
}

// ---- many vectors at once ----------------------------------------------------------------
// Their blocks are taken on this thread: off its stack and list of class k, then carved from
// fresh blocks up to 1,024 times as large (what splitting one block at a time gives); what is
// left of the last goes on the list. Their headers are then written on the pool: each is a miss,
// which a loop of an waits on in turn.
struct AnvJob {
  K* out;
  const int64_t* ns;
  uint32_t n;
  int t;
  uint64_t count;
  int32_t T;
  BlockHeader* const* src;  // equal sizes: the first a vectors' blocks, popped off the stack
  uint64_t a;
};
static inline uint32_t anv_n(const AnvJob* j, uint64_t i) { return j->ns ? (uint32_t)j->ns[i] : j->n; }
static void anv_hdr(void* c, int32_t w) {
  AnvJob* j = (AnvJob*)c;
  uint64_t a = j->count * (uint64_t)w / (uint64_t)j->T, b = j->count * (uint64_t)(w + 1) / (uint64_t)j->T;
  for (uint64_t i = a; i < b; i++) {
    uint64_t d = vbytes(j->t, anv_n(j, i));
    if (d > 32704) continue;  // made by an
    K p = i < j->a ? (K)(uintptr_t)j->src[j->a - 1 - i] + 64 : j->out[i];
    memset(HD(p), 0, 64);
    hdr(p, size_class(d), anv_n(j, i), j->t);
    j->out[i] = p;
  }
}
void anv(uint64_t count, uint32_t n, const int64_t* ns, int t, K* out) {
  struct Carve { uint64_t at, left; } cv[24] = {};
  enum { CARVE = 10 };
  AnvJob j = {out, ns, n, t, count, par_thread_count(count), nullptr, 0};
  if (!ns && vbytes(t, n) <= 32704) {  // the stack's top blocks read on the pool
    FreeBlocks& f = fb[size_class(vbytes(t, n))];
    j.a = f.n < count ? f.n : count, f.n -= (uint32_t)j.a, j.src = f.st + f.n;
  }
  for (uint64_t i = j.a; i < count; i++) {
    uint32_t m = ns ? (uint32_t)ns[i] : n;
    uint64_t d = vbytes(t, m);
    if (d > 32704) { out[i] = an(m, t); continue; }
    int k = size_class(d);
    FreeBlocks& f = fb[k];
    if (f.n) { out[i] = (K)(uintptr_t)f.st[--f.n] + 64; continue; }
    if (f.head) { BlockHeader* h = f.head; f.head = h->link, out[i] = (K)(uintptr_t)h + 64; continue; }
    Carve& c = cv[k];
    if (!c.left) {  // no larger than the vectors still to make
      uint64_t need = count - i;
      int e = need > 1 ? 64 - __builtin_clzll(need - 1) : 0;
      e = e < CARVE ? e : CARVE;
      int kb = k + e < 24 ? k + e : 23;
      c.at = mb(kb) - 64, c.left = 1ull << (kb - k);
    }
    out[i] = (K)(c.at + 64), c.at += (uint64_t)64 << k, c.left--;
  }
  for (int k = 0; k < 24; k++)
    for (; cv[k].left; cv[k].left--, cv[k].at += (uint64_t)64 << k) {
      BlockHeader* h = (BlockHeader*)(uintptr_t)cv[k].at;
      memset(h, 0, 64);
      h->cls = (uint8_t)k;
      put_free(h, k);
    }
  par_run(j.T, anv_hdr, &j);
}

K an0(uint32_t n, int t) {
  int k = size_class(vbytes(t, n));
  K p = mb(k);
  HD(p)->colour = 0;
  return hdr(p, k, n, t);
}

K an0l(uint32_t n, int t) {
  int k = size_class(vbytes(t, n));
  K p = mb_try(k);
  if (!p) return 0;
  HD(p)->colour = 0, HD(p)->fresh = 0;
  return hdr(p, k, n, t);
}

K anl(uint64_t n, int t) {
  if (n >> 32) return ez0();
  uint64_t d = vbytes(t, n);
  if (d <= 32704) return an((uint32_t)n, t);
  int k = size_class(d);
  K p = mfits((uint64_t)64 << k) ? mb_try(k) : 0;
  return p ? colour(p, k, d, (uint32_t)n, t) : ew0();
}

K aunc(K x) {
  BlockHeader* h = HD(x);
  uint32_t c = h->colour;
  K u = x - 64 * (uint64_t)c;
  memcpy((char*)HD(u) + 32, (char*)h + 32, 32);
  HD(u)->colour = 0;
  HD(u)->cls = (uint8_t)(HD(u)->cls + 1);
  return u;
}

template <bool ITEM = false> static inline void push_free(K x, int k) {
  BlockHeader* h = HD(x);
  h->rc = 0;
  put_free<ITEM>(h, k);
}

void m0c(K x, int k) {
  if (k >= 24) { unmap_later(x - 64); return; }
  if (HD(x)->colour) x = aunc(x), k = HD(x)->cls;
  push_free(x, k);
}

template <bool ITEM = false> static inline void free_block(K x) {
  int k = HD(x)->cls;
  if (k && HD(x)->row1) row1_drop(x);  // a table block handed over under another type
  // a mapped file block: its region starts at the page holding the header (the data starts at
  // the second page, or a few bytes into it where a file header is mapped with the data)
  if (k == 0) unmap_later((x - 64) & ~(uint64_t)(pg - 1));
  else if (k >= 9) m0c(x, k);
  else push_free<ITEM>(x, k);
}

// drop one reference; true when it was the last
static inline bool dec(K x) {
  BlockHeader* h = HD(x);
  if (rc_sync) return __atomic_fetch_sub(&h->rc, 1, __ATOMIC_ACQ_REL) == 1;
  return h->rc-- == 1;
}

// Release walks nested lists with an explicit stack of frames, so deep nesting never
// exhausts the C stack. A 0 word among a list's items is skipped.
void m0(K x) {
  if (isimm(x) || !x) return;
  if (!dec(x)) return;
  if (!listlike(HD(x)->type)) { free_block(x); return; }
  struct Frame { K x; uint32_t i, n; };
  Frame local[32];
  Frame* st = local;
  uint32_t sp = 0, cap = 32;
  st[sp++] = Frame{x, 0, nn(x) ? nn(x) : 1};
  while (sp) {
    Frame* f = &st[sp - 1];
    K y;
    if (f->i == f->n) {
      BlockHeader* h = HD(f->x);
      y = h->cls ? h->row1 : 0;  // a table's held column list is released last, on this stack
      if (!y) {
        h->type = T_LONG;
        free_block(f->x);
        sp--;
        continue;
      }
      h->row1 = 0;
    } else {
      // the items' headers fetched some items ahead: a list of millions of vectors made in
      // another order would wait on each
      if (f->i + 24 < f->n) {
        K z = pK(f->x)[f->i + 24];
        if (z && !isimm(z)) __builtin_prefetch(HD(z), 1);
      }
      y = pK(f->x)[f->i++];
    }
    if (!y || isimm(y) || !dec(y)) continue;
    if (!listlike(HD(y)->type)) { free_block<true>(y); continue; }
    if (sp == cap) {
      Frame* ns = (Frame*)malloc(sizeof(Frame) * cap * 2);
      if (!ns) die("OOM");
      memcpy(ns, st, sizeof(Frame) * sp);
      if (st != local) free(st);
      st = ns, cap *= 2;
    }
    st[sp++] = Frame{y, 0, nn(y) ? nn(y) : 1};
  }
  if (st != local) free(st);
}

static void trim_block(BlockHeader* h, int k) {
  uint64_t b = (uint64_t)(uintptr_t)h, a = (b + 64 + pg - 1) & ~(pg - 1);
  uint64_t e = (b + ((uint64_t)64 << k)) & ~(pg - 1);
  h->fresh = e > a;  // its pages, given back, are new memory again when it is used
#ifdef __linux__
  if (e > a) madvise((void*)(uintptr_t)a, e - a, MADV_DONTNEED);
#else
  if (e > a) madvise((void*)(uintptr_t)a, e - a, MADV_FREE);  // taken back as memory runs short
#endif
}

// The pages of this thread's free blocks of min_bytes and more go back to the system: each
// block stays on its free list with its header page; what the rest held is lost, and its
// pages come back as it is used again.
void mtrim(uint64_t min_bytes) {
  int k = 0;
  while (k < 24 && ((uint64_t)64 << k) < min_bytes) k++;
  for (; k < 24; k++) {
    for (uint32_t i = 0; i < fb[k].n; i++) trim_block(fb[k].st[i], k);
    for (BlockHeader* h = fb[k].head; h; h = h->link) trim_block(h, k);
  }
}

void mRn(uint32_t n, K* p) {
  for (uint32_t i = 0; i < n; i++)
    if (p[i] && !isimm(p[i])) mR(p[i]);
}

K mRa(K x) {
  mRn(nn(x), pK(x));
  return x;
}

void huge_advise(void* p, uint64_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const uint64_t H = 2u << 20;
  if (!p || bytes < 4 * H) return;
  uint64_t a = ((uint64_t)(uintptr_t)p + H - 1) & ~(H - 1), e = ((uint64_t)(uintptr_t)p + bytes) & ~(H - 1);
  if (e > a) madvise((void*)(uintptr_t)a, e - a, MADV_HUGEPAGE);
#else
  (void)p, (void)bytes;
#endif
}
