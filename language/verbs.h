// verbs.h: the verb tables v1 v2 v8 indexed by verb number, the named-builtin table sym1
// (sym1.s packed name ids, sym1.arr functions) and the dispatch of a name applied to a value.
#pragma once
#include "runtime/k.h"

// verb numbers: position in the glyph string; 20-25 are 0: to 5:, 26-31 have no glyph
extern const char vc[];  // ":+-*%!&|<>=~,^#_$?@.0123456" (defined with the lexer)
enum : int {
  V_COLON = 0, V_PLUS, V_MINUS, V_STAR, V_PCT, V_BANG, V_AMP, V_BAR, V_LT, V_GT, V_EQ,
  V_TILDE, V_COMMA, V_CARET, V_HASH, V_UNDER, V_DOLLAR, V_QUERY, V_AT, V_DOT,
  V_IO0 = 20, V_IO1, V_IO2, V_LAST = 23, V_IMN = 24, V_IMX = 25, V_GAP = 26,
  V_SRT = 27, V_CMPR = 27, V_SRTD = 28, V_INS = 30, V_ECH = 31,
};

typedef K (*V1)(K x);               // x consumed
typedef K (*V2)(K x, K y);          // x borrowed, y consumed
typedef K (*V8)(K* args, int n);    // n 3..8: args[0] consumed, the others borrowed

extern const V1 v1[32];
extern const V2 v2[32];
extern const V8 v8[32];

// one row per verb number: glyph text and the display titles of the two forms
struct VerbRow { const char* glyph; const char* title1; const char* title2; };
extern const VerbRow vrow[32];

// named builtins: 104 searched names, then trv hdel exit qcm rcn gkey tbar pagg gtop gkag ljm rch agl fkey mav mfl xsr nrw agth gdc, then the slot of unknown names
enum : int { SYM1_N = 124, SYM1_SEARCH = 104, SYM1_UNKNOWN = 124 };
struct Sym1 {
  int32_t s[SYM1_N + 1];         // packed ids (names of up to 4 bytes); the last unused (0)
  V1 arr[SYM1_N + 1];            // slot i serves name s[i]; the last every unknown name ('domain)
  const char* name[SYM1_N + 1];  // the names as text (for listings and completion)
  K operator()(int32_t id, K x) const;  // call the builtin named by id with x (consumed)
};
extern const Sym1 sym1;
int sym1_slot(int32_t id);  // slot for a name id (SYM1_UNKNOWN when unknown)

// packed id of a name of up to 4 bytes (little-endian), as symbol interning makes it
static constexpr int32_t pk4(const char* s) {
  uint32_t v = 0;
  for (int i = 0; i < 4 && s[i]; i++) v |= (uint32_t)(uint8_t)s[i] << (8 * i);
  return (int32_t)v;
}
