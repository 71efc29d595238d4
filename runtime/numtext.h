// numtext.h: single numbers and temporal values written as ASCII text into a caller's buffer
// (each writer returns the end of what it wrote, no NUL), temporal atom text, the null test
// of temporal values and str0.
#pragma once
#include "runtime/k.h"

char* sW(char* b, uint64_t u);     // decimal digits, at most 20 bytes
char* sl(char* b, int64_t v);      // "0N" for the null, else signed decimal; at most 20 bytes
char* sf(char* b, uint64_t bits);  // shortest text that reads back to the same double; <= 24
static inline char* sfd(char* b, double d) { uint64_t u; memcpy(&u, &d, 8); return sf(b, u); }

// shortest decimal digits of a finite non-zero double's magnitude: value = m * 10^e, with m
// of at most 17 digits and no trailing zero
struct FDig { uint64_t m; int32_t e; };
FDig sf_digits(uint64_t bits);

// temporal writers; 32-bit payloads are passed sign-extended; at most 40 bytes
char* sdt(char* b, int64_t days);     // date 2000.01.01
char* stm(char* b, int64_t ms);       // time 00:00:00.000
char* snp(char* b, int64_t ns);       // timestamp 2000.01.01D00:00:00.000000000 ("0N" for null)
char* smn(char* b, int64_t minutes);  // minute 00:00
char* ssc(char* b, int64_t seconds);  // second 00:00:00
char* smo(char* b, int64_t months);   // month 2000.01 (no trailing m)
char* ssp(char* b, int64_t ns);       // timespan 0D00:00:00.000000000
char* stw(char* b, int t, int64_t v); // the writer of temporal atom type t (33-39) or vector type (11-17)

extern const char TNULL[8];  // null letters by atom type - 33: "dtpuvmn"

K tqs(K x, int display);  // text of a temporal atom (consumed): nulls 0Nd.. or empty, month m
K nlt(K x);               // null test behind ^ for everything else; consumes x
K str0(K x);              // char vector with a NUL just past its last item; consumes x
