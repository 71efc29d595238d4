// globals.h: the process-wide table of global variables (65,536 slots keyed by namespace and
// name), the current namespace, qualification of dotted names and the rewrite hook.
#pragma once
#include "runtime/k.h"

enum : uint32_t { G_SLOTS = 65536 };
enum : int32_t { GI_FULL = -1 };  // gi's answer on a full table (never a real slot)

// Slot i exists for i < gn. Keys never change once published; readers load gn with acquire
// ordering (gcount) and then read gk[i] and gv[i] without the lock.
extern uint64_t gk[G_SLOTS];   // key: (namespace id << 32) | name id (both symbol ids)
extern K gv[G_SLOTS];          // value word; 0 = slot exists but is unset
extern uint32_t gn;            // slots in use (written with release ordering)
extern int32_t gd;             // current namespace id (0 = root)
extern uint8_t gfull;          // set when a slot was asked for in a full table
// while set, plain names are not qualified with gd (__thread: a plain TLS byte with no
// initialiser, reached without the C++ TLS wrapper)
extern __thread uint8_t groot;

static inline uint32_t gcount() { return __atomic_load_n(&gn, __ATOMIC_ACQUIRE); }
static inline K gval(int32_t s) { return __atomic_load_n(&gv[s], __ATOMIC_ACQUIRE); }

// Key of a name exactly as gi forms it: a symbol atom, or a symbol vector of the parts of a
// dotted name (namespace = the symbol of all parts but the last joined with "."), qualified
// with gd when the key has no namespace, the name starts with an ASCII letter or 0xD0/0xD1,
// gd != 0 and groot is clear. qualify = 0 takes the key exactly (as gg). Borrows name.
uint64_t gkey(K name, int qualify);
// Key of a dotted name given as text ("a", "x.y", ".ns.f"), formed as gkey(qualify) of its parts.
uint64_t gkeyn(const char* s, size_t n, int qualify);
int32_t gfindk(uint64_t key);  // slot of a key, or -1 (never creates)
int32_t gfind(K name);         // slot of gkey(name, 1), or -1 (never creates); borrows name
int32_t gik(uint64_t key);     // slot of a key, created unset when missing; GI_FULL when full
int32_t gi(K name);            // gik(gkey(name, 1)); borrows name; GI_FULL sets gfull
K gg(K name);                  // value of the exact key (new reference); consumes name;
                               // an empty symbol vector gives the dict of all set globals
K evg(int32_t slot);           // raises the unset-variable error of slot (its name id), returns 0
K gget(int32_t slot);          // value of a slot with a new reference, or evg
void gset(int32_t slot, K v);  // store v (consumed) in a slot, releasing the previous value
K gns(int32_t ns);             // symbol vector of the name ids of every slot in namespace ns
K gkname(uint64_t key);        // symbol atom of a key's full name ("x", "ns.x")
int ko_name_nonfn(const char* s, size_t n);  // 1 when the name's value cannot be infix
// qrw's whole rewrite (in buf[512] when it fits, else held for the thread until its next call),
// or text
const char* try_rewrite(const char* text, char* buf);
// the same, and *map: the map of the rewrite (0 when the text is its own rewrite), for the
// caller to make active while the rewrite is parsed and compiled, and then to free
struct SrcMap;
const char* try_rewrite_map(const char* text, char* buf, SrcMap** map);
// The values the standard library left in each slot when it loaded: \v and \f leave out a slot
// that still holds its library value, so a session lists only what its user defined.
void glib_mark();               // remember every slot's current value (a reference is kept)
bool glib_value(int32_t slot);  // 1 when the slot still holds the value glib_mark saw
bool glib_slot(int32_t slot);   // 1 when the slot existed at glib_mark
void glib_roots(void (*f)(K, int), int d);  // f on each saved value (the heap check's roots)
// Reserved names: at the root, the builtin o (the running lambda, as .z.s) and the library's
// public words (the list Q.words its modules build, read by glib_mark) cannot be assigned
// once the library has loaded; names in other namespaces, and the library's own modules while
// they load, can. gassign_ok raises 'assign naming the slot's name and returns false for one.
bool greserved(int32_t slot);
bool gassign_ok(int32_t slot);
void gclear_for_tests();       // release every value and forget all slots (unit tests only)
