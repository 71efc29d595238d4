// lex.h: the scanner state and the literal readers shared by the scanner, the temporal
// reader and the parser (process-wide, under g_parse_mx while worker threads live).
#pragma once
#include "runtime/k.h"

struct Scan {
  const char* s;    // cursor
  const char* s0;   // start of the text, or the "{" of the lambda being parsed
  const char* t0;   // start of the text given to pk_ (never looked behind)
  const char* ppe;  // just after the "]" of the innermost explicit parameter list, or 0
  int32_t pd;       // nesting depth
  uint32_t k;       // implicit parameter count of the lambda being parsed
  K pfrm;           // explicit parameter names of the lambda being parsed, or 0
  const char* lam;  // the "{" of the lambda being parsed, or 0 outside lambdas
  uint8_t tbad;     // temporal reader: 0 not temporal, 1 malformed, 2 out of range
  uint8_t tng;      // temporal reader works for a negative literal
  uint8_t ovf;      // integer reader: an item did not fit in 64 bits
};
extern Scan sc;

// verb glyphs; the index of a glyph is its verb number (the scanner looks up the first 20)
extern const char vc[];
int vglyph(int c);  // verb number of a glyph byte among the first 20, or -1

static inline bool isblank_(int c) { return c == ' ' || c == '\t' || c == '\r'; }
static inline bool isdig_(int c) { return (unsigned)(c - '0') < 10; }
static inline bool isalpha_(int c) { return (unsigned)((c | 32) - 'a') < 26; }
static inline bool isid0(int c) { c &= 255; return isalpha_(c) || c == 0xd0 || c == 0xd1; }
static inline bool isidc(int c) { return isid0(c) || isdig_(c); }
// bytes that end an operand: look-back class of the minus rule and the comparison rewrites
static inline bool isopend(int c) {
  return isidc(c) || c == ')' || c == ']' || c == '}' || c == '"';
}
// the byte before p, or 0 at the start of the text
static inline int before(const char* p) { return p > sc.t0 ? (unsigned char)p[-1] : 0; }
// a "-" at p starts a negative literal (the minus rule)
bool negok(const char* p);

// literal readers: each advances sc.s and returns a value, or 0 with the error raised and
// the cursor where the failure was seen
K lnum();              // number or temporal literal at a digit or a negative literal's "-"
K lhex();              // "0x..." at the "0"
K pC();                // string at the opening quote (char vector; 1 byte stays a vector)
K pSw(int sep, int skipblanks);  // symbol list ("`a`b") or parameter names ("a;b" up to "]")
K pP();                // dotted name of 1 to 8 parts (symbol vector)
K ps();                // one identifier word (char vector)
K lutf8();             // one UTF-8 character name (with a following ":") as a symbol atom

// temporal literals
K pTmp();              // temporal atom at a digit, or 0 with sc.tbad
K pTng();              // negative temporal atom at "-", or 0 with the cursor unchanged
K pTvec(K first);      // gathers the space-separated items that follow a temporal atom
K pTmv();              // month-vector / leading-null attempt at the cursor, or 0 (cursor kept)

// growing vectors: append n items of the vector's width
K vapp(K v, const void* items, uint32_t n);
