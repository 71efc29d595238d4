// find.h: find (first occurrence) in typed, byte and char vectors and in lists, binary search
// (last item not above a key), the step-dict lookup, and the fib_hash integer hash.
#pragma once
#include "runtime/k.h"

// ---- fib_hash -------------------------------------------------------------------------------
// Integer keys hash by multiplying with 2^64/phi and keeping the top b bits; tables are powers
// of two of at least twice the keys and at least 16 slots, probed linearly.
static inline uint64_t fib_hash(uint64_t k, int b) { return (k * 0x9E3779B97F4A7C15ull) >> (64 - b); }
// log2 of the slot count of a fib_hash table for n keys: 16 slots, doubled until >= 2n.
static inline int fib_bits(uint64_t n) {
  int b = 4;
  while ((1ull << b) < 2 * n) b++;
  return b;
}

// ---- find -----------------------------------------------------------------------------------
// x?y without the miss-to-count step: for each item of y its first position in x, 0N when
// absent. Borrows x, consumes y.
K fnd(K x, K y);
// Typed vector x, y a general list, dict or table: each item found in turn. Consumes y.
K fndM(K x, K y);
// y a dict or a table with empty values: the same keys with the find of the values.
K fndD(K x, K y);
// The answer of a search in an empty list. Consumes y.
K fnd0(K y);
// Key lists of a table x for the key y (one per column); *isRow 1 when y gave one row.
K tky(K x, K y, uint8_t* isRow);

// 1 when y holds, anywhere (dict values, table columns, list items at any depth), a number
// (c = 1) or a char (c = 0). Borrows y.
int fmx(K y, int c);
// Search y in this thread's byte table as the last byte/char find filled it. Consume y.
K fndGx(K y);
K fndGxW(K y);
// Fill this thread's byte table from a byte or char vector x (first position per byte value).
void fndGfill(K x);

// Search kernels: (items of x, count, key) -> first position, 0N when absent. Linear (f) and
// binary over sorted items (b) for 8/16/32/64-bit items; fFL takes the float key's bits.
typedef int64_t (*FindKernel)(const void* x, uint64_t n, int64_t key);
int64_t fGL(const void* x, uint64_t n, int64_t key);
int64_t fHL(const void* x, uint64_t n, int64_t key);
int64_t fIL(const void* x, uint64_t n, int64_t key);
int64_t fLL(const void* x, uint64_t n, int64_t key);
int64_t bGL(const void* x, uint64_t n, int64_t key);
int64_t bHL(const void* x, uint64_t n, int64_t key);
int64_t bIL(const void* x, uint64_t n, int64_t key);
int64_t bLL(const void* x, uint64_t n, int64_t key);
int64_t fFL(const void* x, uint64_t n, int64_t key);
extern const FindKernel fnd_bin[4];   // binary kernels by width code 0-3
extern const FindKernel fnd_lin[4];   // linear kernels by width code 0-3

// Probe workers (par_run jobs) over a FindJob context: direct table and hash table.
void fndL_lut(void* job, int32_t i);
void fndL_hash(void* job, int32_t i);

// ---- binary search --------------------------------------------------------------------------
// x' y: for each item of y the last position i with x[i] <= y, -1 below every item. x is
// trusted to be sorted ascending. Borrow x, consume y.
K bin(K x, K y);
K binZ(K x, K y);   // integer and temporal targets
K binF(K x, K y);   // float targets (order keys: NaN lowest, -0.0 = 0.0)
K binS(K x, K y);   // symbol targets (by text, unsigned bytes)
// Interleaved binary search of n 64-bit keys in nx sorted items, eight keys at a time.
void kobinH(const int16_t* x, uint64_t nx, const int64_t* keys, int64_t* out, uint64_t n, int rounds);
void kobinI(const int32_t* x, uint64_t nx, const int64_t* keys, int64_t* out, uint64_t n, int rounds);
void kobinL(const int64_t* x, uint64_t nx, const int64_t* keys, int64_t* out, uint64_t n, int rounds);

// Step-dict lookup: positions of the items of v in the sorted keys k (last key not above each
// item, -1 below all). Borrows k, consumes v.
K dstep(K k, K v);

// item i of an integer vector of width code w (0 8-bit .. 3 64-bit), sign-extended; and its store
static inline int64_t rdw(const void* p, int w, uint64_t i) {
  switch (w) {
    case 0: return ((const int8_t*)p)[i];
    case 1: return ((const int16_t*)p)[i];
    case 2: return ((const int32_t*)p)[i];
    default: return ((const int64_t*)p)[i];
  }
}
static inline void wrw(void* p, int w, uint64_t i, int64_t v) {
  switch (w) {
    case 0: ((int8_t*)p)[i] = (int8_t)v; break;
    case 1: ((int16_t*)p)[i] = (int16_t)v; break;
    case 2: ((int32_t*)p)[i] = (int32_t)v; break;
    default: ((int64_t*)p)[i] = v;
  }
}
