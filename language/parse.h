// parse.h: source text to ParseTree values (the parser pk/pk_), and the scanner pieces that
// other parts reuse (identifier scan, float and integer literal readers, calendar helpers).
#pragma once
#include "runtime/k.h"

// ---- ParseTree conventions ----------------------------------------------------------------
// A general list (type 1) is an expression: (head; args...). A symbol vector (type 10) of 1-8
// parts is a name (a.b.c is `a`b`c). Anything else is a constant; a one-item general list
// quotes its item (symbol lists); the shared empty general list is the constant ().
//   statement sequence   (PT_SEQ; s1; ...; sn)                PT_SEQ = GAP (dyadic verb 26)
//   elided argument      GAP in an argument position           f[x;] -> (f; x; GAP)
//   list construction    (PT_MKL; a1; ...)                     dyadic verb 25
//   derived verb         (adverb atom 0-5; f)                  2 items
//   composition          (PT_COMP; f; g)                       3 items, g applied first
//   print                (PT_PRINT; x)                         monadic verb 26
//   if                   (av2(16); c; (PT_SEQ; s1; ...); NIL)
//   do / while           (PT_DO; n; s1; ...) / (PT_WHILE; c; s1; ...); no statements: (head; n; NIL)
//   assignment           (av2(0); target; value)
//   compound assignment  (av1(v); target; value)
//   table literal        (av1(1); (av2(5); quoted names; (PT_MKL; e1; ...)))
//   keyed table literal  (av2(5); (av1(1); keys dict); (av1(1); columns dict))
// Lambda literals are compiled while parsing and appear as Lambda constants: the compiler gets
// (text "{...}"; body (PT_SEQ; s1; ...); parameters: the explicit names, or the first k of
// `x`y`z for implicit ones).
static const K PT_SEQ = GAP;
static const K PT_MKL = 0x1e00000000000019ull;    // dyadic verb 25
static const K PT_COMP = 0x1f00000000000000ull;   // adverb-typed word 0: composition / each
static const K PT_DO = 0x1f0000000000001eull;
static const K PT_WHILE = 0x1f0000000000001full;
static const K PT_PRINT = 0x1d0000000000001aull;  // monadic verb 26 (out)

// ---- node positions -----------------------------------------------------------------------
// A heap node keeps the byte offset of its source token from the start of the parsed text
// (or from the "{" of the enclosing lambda) in the header: the full offset in `srcpos`, its
// low byte in `srco`. Immediate atoms carry none (npos gives 0).
static inline uint32_t npos(K x) { return isimm(x) || !x ? 0 : HD(x)->srcpos; }
static inline void setnpos(K x, uint32_t p) {
  if (x && !isimm(x)) { HD(x)->srcpos = p; HD(x)->srco = (uint8_t)p; }
}

// ---- parser -------------------------------------------------------------------------------
// Parse at *cursor (a NUL-terminated text). term '\n' parses one top-level line (statements
// separated by ';'); term 0 parses a whole text in which newlines also separate statements.
// Returns the tree (one statement alone, else (PT_SEQ; s1; ...); an empty text gives NIL) and
// advances *cursor past what was parsed; 0 on failure, after the coded diagnostic (E0105 for
// 'parse) and the caret-context block have been produced for the failing offset.
// pk takes g_parse_mx around pk_ while rc_sync is set.
K pk(const char** cursor, int term);
K pk_(const char** cursor, int term);
// Offset from the start of the text given to the last failed pk_ at which parsing stopped.
uint32_t pk_errpos();
// The lambda compiler the parser calls (cpl: cpl_ under g_parse_mx while rc_sync is set);
// unit tests and the fuzz target replace it to see lambda bodies without compiling them.
extern K (*pk_cpl)(K text, K body, K params);

// Nesting limits: brackets, parentheses, braces, table literals and postfix chains may nest
// PK_DEPTH deep; every expression level that deepens the tree (each verb of an infix chain,
// each juxtaposition) counts towards PK_SPINE, so no input can exhaust the C stack or give the
// compiler a deeper tree. Both fail with 'limit.
enum { PK_DEPTH = 512, PK_SPINE = 2048 };

// .z.s reads as the name o, which the compiler turns into the running lambda when it is not
// a local; the built-in functions written in the language recurse through it
static const char PK_SELF[] = "o";

// ---- scanner pieces used elsewhere -------------------------------------------------------
const char* pID(const char* s);          // just past the identifier at s (two-byte UTF-8 rule)
// one float literal: its bits, the cursor advanced past it (left unmoved, with the bits of 0n,
// where no literal starts); the float cast uses it too
uint64_t pf(const char** cursor);
int64_t plN(const char** cursor);        // one integer literal (sets the overflow flag)
int dok(int64_t y, int64_t m, int64_t d);          // 1 when the date exists (proleptic Gregorian)
int64_t ymd2days(int64_t y, int64_t m, int64_t d); // days since 2000.01.01
