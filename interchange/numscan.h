// numscan.h: allocation-free scanners from decimal text to 64-bit integers and correctly
// rounded doubles, over byte ranges [start, end) that need not be NUL-terminated.
#pragma once
#include <stdint.h>
#include <stddef.h>

extern const double csv_p10[23];        // 10^0 .. 10^22, all exact
extern const uint64_t csv_p5[651][2];   // 128-bit 5^q for q = -342..308 (high word first)

double csv_elf(uint64_t m, int64_t q);                  // nearest double to m * 10^q
int csv_span(uint64_t m, int64_t q, double* out);       // 1 when m*10^q and (m+1)*10^q agree
// first 19 significant digits of (integer digits, fraction digits); total = digit count plus
// decimal exponent of the last digit; at least 19 digits must exist
int csv_long(const char* id, size_t n, const char* fd, int64_t total, double* out);
double csv_float(const char* start, const char* end);   // unsigned decimal text, correctly rounded
// exact-range CSV cell float: position after the number, or null
const char* fast_float(const char* start, const char* end, double* out);
int cell_long(const char* start, const char* end, int64_t* out, uint8_t* flag);
int long19(const char* start, const char* end, int64_t* out, uint8_t* flag);
