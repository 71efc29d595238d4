// k.h: the value word K, the block header, type codes and the memory, arena and start-up
// interfaces that every part of the engine is written against.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#define KAPI __attribute__((visibility("default")))

typedef uint64_t K;  // value word: immediate atom (top byte = type) or data pointer of a block
typedef int64_t J;
typedef uint8_t G;

// ---- type codes -------------------------------------------------------------------------
enum : int {
  T_LIST = 1, T_RANGE = 2, T_BOOL = 3, T_BYTE = 4, T_SHORT = 5, T_INT = 6, T_LONG = 7,
  T_FLOAT = 8, T_CHAR = 9, T_SYM = 10,
  T_DATE = 11, T_TIME = 12, T_TSTAMP = 13, T_MINUTE = 14, T_SECOND = 15, T_MONTH = 16,
  T_TSPAN = 17,
  T_TABLE = 18, T_DICT = 19,
  T_IA = 20, T_JA = 21, T_FA = 22, T_CA = 23, T_SA = 24,  // int, long, float, char, symbol atoms
  T_LAMBDA = 25, T_PROJ = 26, T_COMP = 27, T_DERIVED = 28,
  T_VERB1 = 29, T_VERB2 = 30, T_ADVERB = 31, T_EXTERN = 32,
  T_DATEA = 33, T_TIMEA = 34, T_TSTAMPA = 35, T_MINUTEA = 36, T_SECONDA = 37, T_MONTHA = 38,
  T_TSPANA = 39,
};
// attribute byte
enum : uint8_t { A_NONE = 0, A_SORTED = 1, A_UNIQUE = 2, A_PARTED = 3, A_GROUPED = 4 };

// log2 of bits per item, by type code 0-39
extern const uint8_t Tw[40];
// type letters by type code
extern const char TS[];
// list-like types: items are value words holding references (1, 18, 19, 25-28)
static inline bool listlike(int t) { return t < 32 && ((0x1E0C0002u >> t) & 1); }
static inline bool is_temporal_vec(int t) { return t >= 11 && t <= 17; }
static inline bool is_temporal_atom(int t) { return t >= 33 && t <= 39; }
static inline bool is_func(int t) { return t >= 25 && t <= 32; }

// ---- the block header (64 bytes before a value's data; fields in the last 32) ----------
struct BlockHeader {
  K row1;             // a one-row table that is its own enlisted row: the column list it was
                      // found with, held (so it cannot change in place); 0 when not known
  uint8_t fresh;      // a block whose pages past its header the process never used
  uint8_t pad0[23];
  uint8_t cls;        // size class k (block = 64 << k bytes); 0 marks a mapped file block
  uint8_t colour;     // cache-colour shift in 64-byte lines
  uint16_t pad1;
  uint32_t srcpos;    // full source offset of a parse node (the 8-bit field below is its low byte)
  BlockHeader* link;  // next free block of the same class (only while free)
  uint8_t attr;       // Attribute
  uint8_t srco;       // source offset (low 8 bits) of a parse node
  uint8_t adverb;     // adverb of a derived verb
  uint8_t valence;    // valence of a function value
  uint8_t type;       // type code 1-39
  uint8_t pad2[3];
  uint32_t rc;        // reference count
  uint32_t n;         // item count
};
static_assert(sizeof(BlockHeader) == 64, "header is one cache line");

static inline BlockHeader* HD(K x) { return (BlockHeader*)(uintptr_t)(x - 64); }
static inline bool isimm(K x) { return (x >> 56) != 0; }
static inline int tp(K x) { return isimm(x) ? (int)(x >> 56) : HD(x)->type; }
static inline uint32_t nn(K x) { return HD(x)->n; }
static inline uint8_t attr(K x) { return isimm(x) ? 0 : HD(x)->attr; }

// data pointers
static inline uint8_t* pG(K x) { return (uint8_t*)(uintptr_t)x; }
static inline int8_t* pB(K x) { return (int8_t*)(uintptr_t)x; }
static inline int16_t* pH(K x) { return (int16_t*)(uintptr_t)x; }
static inline int32_t* pI(K x) { return (int32_t*)(uintptr_t)x; }
static inline int64_t* pJ(K x) { return (int64_t*)(uintptr_t)x; }
static inline double* pF(K x) { return (double*)(uintptr_t)x; }
static inline char* pC(K x) { return (char*)(uintptr_t)x; }
static inline K* pK(K x) { return (K*)(uintptr_t)x; }

// ---- immediate atoms --------------------------------------------------------------------
static inline K atm(int t, uint32_t payload) { return ((K)t << 56) | payload; }
static inline int32_t ip(K x) { return (int32_t)(uint32_t)x; }  // payload of an immediate
static inline K ai(int32_t v) { return atm(T_IA, (uint32_t)v); }
static inline K ac(int c) { return atm(T_CA, (uint32_t)(int32_t)(int8_t)c); }  // sign-extended byte
static inline K asym(int32_t id) { return atm(T_SA, (uint32_t)id); }
static inline K av1(int v) { return atm(T_VERB1, (uint32_t)v); }  // monadic verb atom
static inline K av2(int v) { return atm(T_VERB2, (uint32_t)v); }  // dyadic verb atom
static inline K aadv(int a) { return atm(T_ADVERB, (uint32_t)a); }
static const K NIL = 0x1d00000000000000ull;  // the generic null ::
static const K GAP = 0x1e0000000000001aull;  // dyadic verb 26: marks an elided argument

// ---- nulls and infinities ---------------------------------------------------------------
static const int64_t NJ = (int64_t)0x8000000000000000ull;  // 0N
static const int64_t WJ = 0x7fffffffffffffffll;            // 0W
static const uint64_t NF_BITS = 0x7ff8000000000000ull;      // canonical 0n
static const int32_t NI32 = (int32_t)0x80000000u;           // 32-bit temporal null
static inline double nanf64() { double d; uint64_t b = NF_BITS; memcpy(&d, &b, 8); return d; }

// ---- memory manager ---------------------------------------------------------------------
extern __thread uint8_t rc_sync;  // atomic counts and locked registries while set

K an(uint32_t n, int t);                    // new value of n items: rc 1, attribute 0, items raw
K an0(uint32_t n, int t);                   // as an, through mb and never coloured
K an0l(uint32_t n, int t);                  // as an0, or 0 when the block cannot be mapped
K anl(uint64_t n, int t);                   // as an, but 0 with 'limit for 2^32 items or more
                                            // and 'wsfull when the memory cannot be mapped
void anv(uint64_t count, uint32_t n, const int64_t* ns, int t, K* out);  // count new values as an
                                            // makes them into out, value i of ns[i] items (n when
                                            // ns is null), their headers written on the pool
void mlimits();                             // reads the address-space limit and the machine's memory
uint64_t mroom();                           // bytes a mapping may take: the smaller of the two
uint64_t mlimit();                          // the address-space limit (all ones: none)
bool mfits(uint64_t bytes);                 // bytes within mroom
K anc(int k, uint64_t d, uint32_t n, int t);  // a coloured large block
K mb(int k);                                // data pointer of a block of class k
void* mm(uint64_t bytes, int kind);         // anonymous mapping recorded in the registry, or 0
void m0(K x);                               // release one reference
void m0c(K x, int k);                       // release path of classes 9 and above
K aunc(K x);                                // move a coloured block's header back
void mRn(uint32_t n, K* p);                 // retain each pointer word
K mRa(K list);                              // retain every item of a general list
void mflush();                              // perform the queued unmaps
// released blocks mapped alone, kept mapped for reuse within a bound and a time
bool mkeep_put(uint64_t addr, uint64_t bytes);  // keeps the block (false: over the bound)
uint64_t mkeep_take(uint64_t bytes);        // a kept block of that many bytes, or 0
uint64_t mkeep_drop();                      // every kept block goes back; the bytes they held
uint64_t mkeep_bytes(uint32_t* count);      // bytes and blocks kept
void mkeep_set(int64_t idle_ns, uint64_t cap);  // how long they are kept and the bound (all ones:
                                            // a quarter of the memory available)
void mtrim(uint64_t min_bytes);             // free blocks of min_bytes and more give their pages back
[[noreturn]] void die(const char* msg);
int size_class(uint64_t data_bytes);
uint64_t vbytes(int t, uint64_t n);         // data bytes of n items of type t
// mapping registry statistics (heap check, workspace)
uint64_t mreg_bytes(uint32_t* count);
// count of 1 kind-1 (file) mappings currently live
uint32_t mreg_files();
// fn(ctx, address, bytes) for every live heap mapping (kind 0), in registry order (heap check)
void mreg_heap(void (*fn)(void* ctx, uint64_t addr, uint64_t bytes), void* ctx);
void acn_set(uint32_t v);                   // the calling thread's colour counter (pool workers)

static inline K mR(K x) {  // retain one reference; returns x
  if (!isimm(x)) {
    if (rc_sync) __atomic_fetch_add(&HD(x)->rc, 1, __ATOMIC_RELAXED);
    else HD(x)->rc++;
  }
  return x;
}
static inline uint32_t rcnt(K x) { return isimm(x) ? 0 : HD(x)->rc; }

// ---- constructors, resizing, copy-on-write ----------------------------------------------
extern K ce[40];   // shared empty value of each type
extern K cn[40];   // null item of each type
extern K cns;      // constant list
extern uint64_t pg;  // page size

K aA0(uint32_t n);              // empty general list with room for n items
K aA1(K x);                     // one-item general list holding x
K aM(K names, K cols);          // table
K mkDict(K keys, K vals);       // dict
K aCz(const char* s);           // char vector from a C string
K aCn(const char* s, size_t n); // char vector from n bytes
K aE(int64_t start, int64_t end);  // lazy range
K mut(K x);                     // x made writable (copy when shared)
K aa(uint32_t n, K x);          // x resized to n items
K aaw(uint32_t n, K x);         // as aa, or 0 with 'wsfull (x released) when it cannot be mapped
K kv(K* first, K pair);         // split a dict or table pair: first item out, second returned
void row1_drop(K t);            // forget a table's own-row note (before it is written in place)
extern "C" KAPI void kinit();
void cns_add(K x);              // keep x alive for the life of the process

// boxed 64-bit atoms and integer atoms
K aj(int64_t v);                // boxed long atom (type 21)
K af(double v);                 // boxed float atom (type 22)
K abox(int t, int64_t bits);    // boxed 64-bit atom of type t (21, 22, 35, 39)
static inline K aint(int64_t v) {  // integer atom: immediate when it fits 32 bits, else boxed
  return v == (int32_t)v ? ai((int32_t)v) : aj(v);
}
static inline int64_t bxj(K x) { return pJ(x)[0]; }   // the item of a boxed atom
static inline double bxf(K x) { return pF(x)[0]; }

// ---- scratch arena ----------------------------------------------------------------------
struct ArenaMark { uint64_t off; void* over; };
void arena_init(uint64_t size);
void* arena_alloc(uint64_t n);
void arena_release(uint64_t off, void* over);
ArenaMark arena_mark();
static inline void arena_release(ArenaMark m) { arena_release(m.off, m.over); }
void arena_free_all();          // frees the calling thread's whole arena
uint64_t arena_peak();
void arena_stats(uint64_t* off, uint64_t* ovf, uint64_t* cap);  // bump offset, overflow bytes, block size
void arena_peak_reset();
// asks for transparent huge pages on the whole 2 MiB pages inside a large scratch array (8 MiB
// or more; a no-op elsewhere): arrays written all over are faulted in and released faster
void huge_advise(void* p, uint64_t bytes);

// ---- mutexes made by kinit --------------------------------------------------------------
#include <pthread.h>
extern pthread_mutex_t g_alloc_mx;
extern pthread_mutex_t g_parse_mx;
struct SyncLock {  // takes the mutex only while rc_sync is set
  pthread_mutex_t* m;
  explicit SyncLock(pthread_mutex_t* mx) : m(rc_sync ? mx : nullptr) { if (m) pthread_mutex_lock(m); }
  ~SyncLock() { if (m) pthread_mutex_unlock(m); }
};

#include "runtime/err.h"
#include "runtime/sym.h"
