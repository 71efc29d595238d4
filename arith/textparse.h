// textparse.h: text to numbers and temporal values (the parsers behind `I$ `F$ and "D"$ and
// its kin), the dyadic $ verb, and the temporal constructors and calendar builtins.
#pragma once
#include "runtime/k.h"

// ---- number parsing (all consume y) -----------------------------------------------------------
K prsI(K y);    // `I$: a string to an int atom (long beyond 32 bits, 0N when not an integer)
K prsIL(K y);   // `I$ of a general list: an unnarrowed long vector (nested items keep nesting)
K prsF(K y);    // `F$: a string to a float atom when the float literal reader takes it whole
// the integer grammar over n bytes: blanks, a run of + and - signs, digits (at most 19
// significant), blanks; 0N when the text is not such an integer or its value is out of range
int64_t pint(const char* s, size_t n);
// the float grammar over n bytes (no blanks): the bits of the double, or of 0n
uint64_t pflt(const char* s, size_t n);

// ---- text to temporal values ------------------------------------------------------------------
// parser kinds: date, time, timestamp, timespan, minute, second, month
enum : int { TK_D = 0, TK_T, TK_P, TK_N, TK_U, TK_V, TK_M };
extern const uint8_t TK_ATOM[7];  // the atom type each kind gives
// one text of n bytes read by the parser of kind k: 0 with *v set, 1 not well formed (the
// typed null), 2 well formed but out of the result's range ('limit)
int tpv(int k, const char* s, size_t n, int64_t* v);
// the parsers: a char vector (or a char atom, read as a one-character string) to the atom,
// its typed null, or 0 with 'limit; any other value 'type; consume y
K ptD(K y); K ptT(K y); K ptP(K y); K ptN(K y); K ptU(K y); K ptV(K y); K ptM(K y);
extern K (*const pt_fn[7])(K);  // the parsers by kind
// an item as bytes when it is a string: a char vector, or a char atom as one character kept
// in *c1; 0 for any other item
static inline const char* itext(K e, char* c1, size_t* n) {
  int t = tp(e);
  if (t == T_CA) { *c1 = (char)ip(e); *n = 1; return c1; }
  if (t != T_CHAR) return 0;
  *n = nn(e);
  return pC(e);
}
// one string item of a list parsed into out[i] by the parser of kind k: 0 done, 2 out of range
typedef int (*ItemParse)(int k, const char* s, size_t n, void* out, uint32_t i);
// every item of a non-empty general list through f, in parallel for long lists: 0 when all
// were parsed, else the reason of the first failing item (1 not a string, 2 out of range)
int parse_items(K list, int k, ItemParse f, void* out);
// the parser of kind k over a general list, straight into its vector when every item is a
// string (same results and errors as item by item through e1f); consumes y
K ptL(int k, K y);

// ---- dyadic $ -----------------------------------------------------------------------------------
K dlr(K x, K y);   // v2 slot 16: borrows x, consumes y
K pad(K x, K y);   // x an int or long atom: strings padded or cut to x characters
K dlrq(K x, K y);  // the rest of $: parser lists, the library's qcst
int tqnm(int32_t s);  // temporal type name (date ... timespan) to its atom type 33-39, else 0

// ---- temporal constructors and calendar builtins (consume x) ------------------------------------
K mkqv(int t, K x);  // integer vector or range to the temporal vector of atom type t
K mkdt(K x); K mktm(K x); K mknp(K x); K mkmn(K x); K mksc(K x); K mkmo(K x); K mksp(K x);
K dmoC(K x);  // date or timestamp to its month
K modC(K x);  // month to the date of its first day
K hhC(K x); K mmC(K x); K secC(K x);
// the civil calendar: days since 2000.01.01 to year and month (1-12) and day (1-31)
void civil(int64_t days, int64_t* y, int64_t* m, int64_t* d);
