// text.h: display text of values (kst), the string verb (str), hexadecimal text (hex, unh)
// and the console printer (out). Every function consumes its argument; out returns it.
#pragma once
#include "runtime/k.h"

K kst(K x);        // display text: source form that reads back as the value, or 0
K str(K x);        // monadic $: plain text of atoms, item by item through everything else
K out(K x);        // print x on descriptor 1; returns x itself, reference count unchanged
// when set (by the REPL host): the printed text of a table or dict (x borrowed), or 0 (error
// text clear) to print its display text
extern K (*out_fmt)(K x);

// operand texts used by kst (and by the disassembler and the C ABI formatter)
K kT1(K x);        // "," + plain-operand text of the item of a one-item list or vector
int tqh(K x);      // borrowed: 1 when a general list of 2+ temporal atoms of one type
K kp(K x, const char* A, const char* B, const char* C);  // kst in parentheses when the rule says
K kl(K x);         // left-operand (key) text
K par(K x);        // "(" + text + ")": consumes a char vector
K kss_(K x);       // quoted text of a char vector, or 0x... hex when it has unprintable bytes

// letter sets of kp: plain operand, key operand, adverb operand
extern const char* const KP_PLAIN[3];
extern const char* const KP_KEY[3];
extern const char* const KP_ADV[3];

// hexadecimal text
K hex(K x);        // lower-case hex of a char vector (or of lists, dicts, tables of them)
K unh(K x);        // bytes of hex text (either case); 'length on odd counts, 'domain on non-digits
struct UnhTable { uint8_t q[256]; };  // 0-15 per hex digit, 0xff otherwise; q[0] == 0: not built
extern UnhTable unhC;
void unh0();       // fill unhC on first use (the lexer calls it before decoding byte literals)

// deepest nesting kst and str descend into; deeper values fail with 'stack instead of
// exhausting the C stack (a chain of one-item lists such as ,,,1 prints at any depth)
enum : int { KST_MAX_DEPTH = 2000 };
// whether x certainly nests deeper than that (a bounded look): a display that would walk it
// at length first, such as the library's tabular one, fails with 'stack at once instead
bool kst_too_deep(K x);

// write n bytes to descriptor fd in pieces of at most 1 GiB, retrying on EINTR and EAGAIN;
// returns 1 when all was written or a write returned 0, 0 on another error (errno set)
int kwrite_all(int fd, const char* p, uint64_t n);
