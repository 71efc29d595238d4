// csv.h: the CSV readers: the parallel reader csv_cols behind the builtin csvr, the
// single-threaded reference reader ref_cols, the cross-check of both, and the cell grammar
// and locale-independent number conversion they share.
#pragma once
#include "runtime/k.h"

// Both readers deliver a column_set: a symbol vector of names and a general list of equally
// long columns (long, float or symbol vectors). 1 on success with new values in both out
// parameters; 0 with nothing stored and a message printed (unless csv_quiet bit 0 is set),
// and no error raised unless the symbol pool filled up ('limit, saying how many names it
// holds).
int csv_cols(const char* path, K* names, K* cols);
int ref_cols(const char* path, K* names, K* cols);
// 1 when both readers agree on the file (the parallel one run with forced chunk count
// `threads`, 0 automatic), else 0 after one line on standard error starting with the label
int check_file(const char* path, int32_t threads, const char* label);

// the reference reader's number rules: strtoll or strtod (C locale) take all n bytes of the
// NUL-terminated s, and a long's digits after blanks, sign and leading zeros fit 64 bits
bool ref_long(const char* s, uint64_t n, int64_t* out);
bool ref_float(const char* s, uint64_t n, double* out);

extern int32_t csv_forced_threads;  // > 0: the chunk count to use (capped at 64); 0 automatic
extern uint8_t csv_quiet;           // bit 0: neither reader prints
extern uint8_t csv_phase0_bytes;    // 1: records counted byte by byte even without quotes or CRs

// ---- shared pieces ---------------------------------------------------------------------------
static inline bool csv_delim(char c) { return c == ',' || c == '\n' || c == '\r'; }
// strtod and strtoll in the C locale whatever the host's locale
double csv_strtod(const char* s, char** end);
// a whole cell text as a double: fast_float, else strtod on a NUL-terminated copy; 1 on success
int csv_text_float(const char* s, const char* e, double* out);
// message on standard error unless csv_quiet
void csv_msg(const char* fmt, const char* path);
// the message that the symbol pool filled up reading path, with the count of its names
void csv_full(const char* path);
// the message of a data record (1-based, the header not counted) with more cells than the header
void csv_wide(const char* path, uint64_t row, uint32_t cells, uint32_t header);
