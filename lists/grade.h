// grade.h: grade up and down, the radix engine (keys with positions, and keys only), the radix
// and counting grades and sorts of typed vectors, the symbol ranks, and the sort verbs.
#pragma once
#include "runtime/k.h"

// ---- positions ------------------------------------------------------------------------------
// Grades carry 32-bit positions up to this count and 64-bit ones (a long vector) above it;
// 2^31 by default, lowered by tests to drive the wide path on small inputs.
extern uint64_t grade_wide_above;
static inline bool gwide(uint64_t n) { return n > grade_wide_above; }
// type of a grade of n items: the narrowest that holds n-1 (long when wide); and the type of
// the grades that always hold 32-bit positions (int, long when wide)
int gnt(uint64_t n);
static inline int gint(uint64_t n) { return gwide(n) ? T_LONG : T_INT; }
// an int or long grade vector narrowed to gnt of its count; consumes g
K gnarrow(K g);
// the identity grade 0..n-1 in type t
K gid(uint64_t n, int t);

// ---- the radix engine -------------------------------------------------------------------------
// Sorts n unsigned keys (32- or 64-bit) stably by their low `digits` bytes, the positions
// travelling with them; both pairs of arrays may be overwritten. Returns the array that holds
// the positions in sorted order. T is the thread count (1 or n below 32,768: serial). *path,
// when given, receives the path taken; *orx, when given, is the OR of (key XOR first key),
// which the caller may have computed while building the keys. With stoppable, a stop request
// seen between two passes gives null instead (the caller answers it).
enum : int { RDX_NONE = 0, RDX_SERIAL = 1, RDX_SPLIT = 2, RDX_PASSES = 3 };
template <class KT, class PT>
PT* rdx_run(KT* k, PT* p, KT* k2, PT* p2, uint64_t n, int digits, int T, int* path,
            const KT* orx = nullptr, bool stoppable = false);
// sorted pairs: as rdx_run, with the keys in sorted order too, in *keys (k or k2: the array
// paired with the one returned)
template <class KT, class PT>
PT* rdx_pairs(KT* k, PT* p, KT* k2, PT* p2, uint64_t n, int digits, int T, KT** keys, const KT* orx = nullptr);
// keys only: returns the array that holds the sorted keys
template <class KT>
KT* rdxk_run(KT* k, KT* k2, uint64_t n, int digits, int T, int* path, const KT* orx = nullptr,
             bool stoppable = false);
// the 64-bit engine with the thread count of the worker pool
int32_t* kordx8(uint64_t* keys, int32_t* pos, uint64_t* okeys, int32_t* opos, uint64_t n, int digits);
// the number of low digits a sort must visit, rebasing the keys by their minimum in place when
// that saves digits
int konorm(uint64_t* keys, uint64_t n, int digits);
// digits to visit for keys whose minimum, maximum and OR of (key XOR first key) are given: sets
// *rebase when the keys should be rebased by mn
int rdx_digits(uint64_t mn, uint64_t mx, uint64_t orx, int width, bool* rebase);

// ---- grades and sorts of typed vectors (borrow x; 0 without an error text declines) ----------
K rdxg(K x);       // radix grade of byte, short, int, long, float, char and temporal vectors
K rdxg_m(K x, bool* nomem);  // as rdxg; 0 with 'wsfull and *nomem set when its memory cannot be mapped
K rdxsrt(K x);     // keys-only radix sort, marked sorted
// float sort r of x: the runs of zeros and NaNs given x's own bits in x's order; borrows both
void srtfz(K r, K x);
K cntgrd(K x);     // counting grade of a vector of small range
K cntsrt(K x);     // counting sort of a vector of small range
// float vector: 0 decline, 2 already non-decreasing, 1 qualifies (truncated min and max stored)
int cntrangeF(K x, int64_t* mn, int64_t* mx);

// ---- grade up and down ------------------------------------------------------------------------
K asc(K x);        // <  (v1 slot 8): consumes x
K dsc(K x);        // >  (v1 slot 9): consumes x
K ascA(K x);       // stable grade of a general list by qA; consumes x
K ascT(K x);       // grade of a list of mixed temporal and numeric atoms, or 0; borrows x
K kGr(K keys, K cls, int flags);  // grade of kK's keys and classes, or 0; borrows both
K ascB(K x);       // bytewise fallback grade; consumes x
K sgS(K x);        // grade of a symbol vector by name; consumes x
K srnk(K strings); // rank of each string in byte order (int vector), or 0; borrows
// text rank of each of m distinct symbol ids (its place in the byte order of their names), on
// T threads; false when memory runs out
bool sym_ranks(const int32_t* ids, uint64_t m, int32_t T, int32_t* rank);
// the symbols of x as codes with the rank of each code's name: *codes an int per item, *rank
// (from malloc, the caller's to free) per code the name's place among x's *m distinct names
// (codes no item has rank -1); on T threads. When grade is given and every item holds a name
// of its own, *grade is instead the items' grade by name (descending when desc) and *codes and
// *rank are 0 (else *grade is 0). Borrows x; false, nothing allocated, when memory runs out
bool sym_code_ranks(K x, int32_t T, K* codes, int32_t** rank, uint64_t* m, int desc, K* grade);

// ---- sorting values ----------------------------------------------------------------------------
K srtC(K x);       // v1 slot 27: sorted ascending, marked sorted; consumes x
K srtdC(K x);      // v1 slot 28: sorted descending; consumes x
K qsrt(K x);       // builtin srt: a dict by its values, anything else through srtC

// ---- index of minimum and maximum, compress -----------------------------------------------------
K imn(K x);        // 4: (v1 slot 24)
K imx(K x);        // 5: (v1 slot 25)
K cmprC(K x, K y); // v2 slot 27: items of x where the byte mask y is non-zero

// ---- descriptors (the atom forms of < and >) ---------------------------------------------------
// descriptor for a target: an int or long atom itself, the empty symbol 1, a path opened with
// flags and mode 0666, or host:port connected over TCP; 0 with the error text set
K o(K target, int flags);
extern uint8_t qhk[4096];   // kind per descriptor of the handle table (0 none)
// descriptors the engine itself holds (listener, logs, pools, console): > refuses to close them
void kfd_hold(int fd, int on);
bool kfd_held(int fd);

// x marked sorted: x itself (a new reference) when held once, else a marked copy, so that a
// shared block is never written; borrows x
K srtmark(K x);
