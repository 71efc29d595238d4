// lists.h: the list-building helpers every subsystem uses (take with cycling, enlist, slice,
// append, join, keyed upsert), deep match and the one total order of values with the float
// order key, the structural monads (flip, til, where, reverse, type, count), fill, except and
// truth, and the nesting rank and depth.
#pragma once
#include "runtime/k.h"

// ---- counts -----------------------------------------------------------------------------------
// item count without consuming x: vector/list count, range end-start, table rows (first
// column), dict its values' count, anything else 1
uint32_t _N(K x);
// the same as a 64-bit number (a range may span more than 2^32 items)
uint64_t _N64(K x);
// a partitioned table as the database loader makes it (a dict whose first key is `.Q.pt and
// whose second value is the row count): true with the count in *n
bool ptcount(K x, uint64_t* n);
// a table of no columns (borrows x)
static inline bool tbl0(K x) { return tp(x) == T_TABLE && !isimm(pK(x)[0]) && !nn(pK(x)[0]); }
// a keyed table whose value table has no columns (every column is a key): its rows are those of
// its key table, which is what _N and the row-wise verbs count (borrows x)
static inline bool kt0(K x) { return tp(x) == T_DICT && tp(pK(x)[0]) == T_TABLE && tbl0(pK(x)[1]); }

// a general list of n items to be filled by the caller; for n = 0 the prototype slot holds the
// empty char vector (the generic empty list)
static inline K aL(uint32_t n) { return n ? an(n, T_LIST) : aA0(0); }

// ---- list building (ownership per helper; results are new references, 0 on failure) --------
K rsz(int64_t n, K x);           // n # x with cycling; negative from the end; 0N whole; consumes x
K rs0(K x);                      // rsz(0, x): an empty value of x's type; consumes x
K enl(K x);                      // monadic , (v1 slot 12): enlist; consumes x
K slc(K x, uint32_t i, uint32_t j);  // items i..j-1 (i <= j <= count); borrows x
K psh(K x, K y);                 // x with y appended; consumes both
K cat(K x, K y);                 // dyadic , (v2 slot 12): borrows x, consumes y
K cat10(K x, K y);               // join of any two values: consumes x, borrows y
int cat_in_place(K* slot, K y);  // *slot,:y in place when held once: 1 done, 0 not taken, -1 failed (slot 0); borrows y
K kct(K x, K y);                 // keyed table upsert x,y: consumes x, borrows y
K kcl(K a, K b);                 // table b with its columns in a's order: borrows both

// ---- match and order ----------------------------------------------------------------------
int mtc_(K x, K y);              // deep match, 1 or 0: borrows both
K mtc(K x, K y);                 // dyadic ~ (v2 slot 11): int atom; borrows x, consumes y
// Order key of a float: a signed 64-bit image that orders like the float with one canonical
// NaN lowest (below -inf) and -0.0 equal to 0.0. fkey_inv maps back (0.0, canonical NaN).
static inline int64_t fkey_bits(uint64_t b) {
  if ((b << 1) == 0) b = 0;
  else if ((b << 1) > 0xFFE0000000000000ull) b = 0x7FF8000000000000ull;
  uint64_t m = (int64_t)b < 0 ? 0x7FFFFFFFFFFFFFFFull : 0;
  return (int64_t)((b ^ m) + 0xFFFFFFFFFFFFEull);
}
static inline int64_t fkey(double d) { uint64_t b; memcpy(&b, &d, 8); return fkey_bits(b); }
static inline uint64_t fkey_inv_bits(int64_t k) {
  uint64_t e = (uint64_t)k - 0xFFFFFFFFFFFFEull;
  uint64_t m = (int64_t)e < 0 ? 0x7FFFFFFFFFFFFFFFull : 0;
  return e ^ m;
}
static inline double fkey_inv(int64_t k) { uint64_t b = fkey_inv_bits(k); double d; memcpy(&d, &b, 8); return d; }
K of1(K x);                      // float vector/atom -> long vector/atom of order keys; consumes
K of0(K x);                      // order keys (long vector/atom, int atom) -> floats; consumes
int qf(double a, double b);      // -1, 0, 1 by order keys
int qA(K x, K y);                // total order: <0, 0, >0 (only the sign counts); borrows both
int qD(K x, K y);                // two dicts or two tables
int qV(K x, K y);                // as qA, faster for two vectors of one type
// Mixed temporal list: class flags (bit 0 date, 1 float, 2 int/long, 3 timestamp, 4 time), 0
// when the list does not qualify; *keys a long vector of keys and *cls a byte vector of classes
// 0 date 1 float 2 int 3 timestamp 4 time, both owned by the caller. Borrows the list.
int kK(K list, K* keys, K* cls);

// ---- structural monads (v1 slots; each consumes x) ----------------------------------------
K flp(K x);                      // +  flip (slot 1): a plain vector comes back enlisted
K til(K x);                      // !  til (slot 5)
K whr(K x);                      // &  where (slot 6)
K rev(K x);                      // |  reverse (slot 7)
K len(K x);                      // #  count (slot 14)
K typ(K x);                      // @  type (slot 18)
K tld(K x);                      // a list with every dict item replaced by its values; consumes

// ---- fill, except, truth --------------------------------------------------------------------
K crt(K x, K y);                 // dyadic ^ (v2 slot 13): fill or except; borrows x, consumes y
K fil(K x, K y);                 // nulls of y filled from x; borrows x, consumes y
K filI(K x, K y);                // integer vector y as floats, nulls filled with x; same ownership
K except(K x, K y);              // items of x not found in y (the except of ^); borrows x, consumes y
K crtT(K x, K y);                // ^ column by column on tables
K crtL(K x, K y);                // fill from a conforming list
K crtA(K x, K y);                // ^ item by item
int tru(K x);                    // truth of any value, 1 or 0; consumes x

// ---- nesting ------------------------------------------------------------------------------------
int32_t rnk(K v);                // nesting rank: 0 atom, 1 vector, 1 + common item rank, -1 ragged
uint32_t depth(K v);             // nesting depth along first items; borrows v
