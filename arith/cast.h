// cast.h: the type converter (ct and the kernel matrix cT), range materialisation (gZ),
// integer narrowing (sqzZ), list squeezing (sqz, blw), the casts behind `i$ `f$ `c$ `s$,
// the common storage type of two integer operands (sup) and integers back to chars (cub).
#pragma once
#include "runtime/k.h"

// ---- narrowest integer vector type of a 64-bit value ------------------------------------------
// tZ_arr[(z-1)/8], z the leading zero bits of ((v ^ (v >> 63)) | 1): 4 byte, 5 short, 6 int,
// 7 long.
extern const int32_t tZ_arr[8];
static inline int tZ(int64_t v) {
  int z = __builtin_clzll((uint64_t)(v ^ (v >> 63)) | 1);
  return tZ_arr[(z - 1) >> 3];
}
// the wider of two integer vector types (4..7)
static inline int tZmax(int a, int b) { return a > b ? a : b; }
// index vector type for n items (positions 0..n-1): the narrowest that holds n-1
static inline int tZn(uint64_t n) { return tZ(n ? (int64_t)(n - 1) : 0); }

// family (vector code) of every type code: TT[2] = 7, atoms 20-24 -> 6-10, 33-39 -> 11-17,
// dict -> 18, list-like and function values -> 1
extern const uint8_t TT[40];

// ---- conversions (all consume x; 0 with the error text set on failure) ----------------------
K ct(int t, K x);        // x converted to the family t (vector codes 1, 3-10; atoms by family)
K cT(int t, K x);        // typed vector 3-9 to vector type 3-10 through the kernel matrix
K gZ(K r);               // lazy range {start, end} as an integer vector, narrowest width
K sqzZ(K x);             // long/int/short vector narrowed to the narrowest width; else x
K cF(K x);               // ct(8, x): `f$
K cC(K x);               // ct(9, x): `c$
K csti(K x);             // `i$: the integer cast
K cSb(K x);              // `s$: the symbol cast (blanks stripped)
// float to long: NaN 0N, >= 2^63 0W, <= -2^63 -0W (0x8000000000000001), else truncation
static inline int64_t f2j(double d) {
  if (d != d) return (int64_t)0x8000000000000000ull;
  if (d >= 9223372036854775808.0) return 0x7fffffffffffffffll;
  if (d <= -9223372036854775808.0) return (int64_t)0x8000000000000001ull;
  return (int64_t)d;
}

// ---- squeezing --------------------------------------------------------------------------------
K sqz(K x);              // general list of like atoms -> typed vector; like dicts -> table
K sqzA(K x, int t);      // general list of atoms -> vector of type t
K blw(K x);              // any value -> general list of its items ('type for a dict)
// item i of a typed vector or range as an atom (byte/short/int/bool items int atoms, long items
// long atoms, range items int atoms or long beyond 32 bits); borrows x, i < count
K vat(K x, uint64_t i);

// ---- common storage type ----------------------------------------------------------------------
// Brings the integer-family operands *x and *y (vectors, atoms, ranges, bool vectors, floats)
// to their common storage type (4 byte .. 7 long, 8 float), replacing both words; returns that
// type, or 0 with the error text set after releasing both.
int sup(K* x, K* y);
// integers back to chars: int atom -> char atom of its low byte, integer vector -> string of
// the low bytes, anything else through `c$; consumes x (0 gives 0)
K cub(K x);
