// err.h: the per-thread error text and the raisers. A failing function records the error
// through one of these and returns 0; callers pass the 0 up.
#pragma once
#include "runtime/k.h"

struct ErrState {
  char text[4096];     // "'" name "\n" then caret blocks; not NUL-terminated
  char* r;             // one past the last byte (0 means empty: text start)
  uint32_t d;          // caret blocks asked for since the error was raised
  uint8_t kodiagshown; // a coded diagnostic was printed for this error
  uint32_t kotd;       // trap depth
  uint8_t kodiagq;     // diagnostics quiet (KQ_KEEP: kept for a callback's report instead)
  uint8_t unset;       // the error is an unset name (its text is the name, whatever it is)
  uint8_t why;         // the line after the name says why it happened (err_why)
  uint32_t dl;         // of the blocks, those of library frames (they come first, if at all)
  uint32_t lo;         // offset of the first library block in text, plus 1 (0: none)
};
// the calling thread's error state lives in its buffer record (runtime/tbuf.h); kerr names it
ErrState* kerr_at();
#define kerr (*kerr_at())
// kodiagq while a timer or message callback runs: its coded diagnostics are rendered as at the
// prompt but kept (diag_kept) until the callback's failure is reported under its heading
enum : uint8_t { KQ_KEEP = 2 };
// bytes of an error name kept in the text; the diagnostics read names with the same cap
enum : size_t { ENAME_MAX = 32 };
extern uint32_t kotrv;  // trap-verbose switch

K err0(const char* name);
K err1(K x, const char* name);
K err8(K* xs, int n, const char* name);
K eunset(const char* name);  // the error of an unset variable: named by the variable
// the reason of the error just raised (what was asked and the system's answer, printf-style),
// as the line after its name; the coded diagnostic shows it as its note. Returns 0.
K err_why(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// a system's message as a reason reads it ("Connection refused" becomes "connection
// refused"), and the same for an errno value
const char* err_lower(const char* text, char* buf, size_t cap);
const char* err_sys(int e, char* buf, size_t cap);
// the reason of the current error without its indent ("" when it has none)
const char* err_reason(char* out, size_t cap);
// raisers: e + kind letter; suffix 0 frees nothing, none frees its operand, 8 frees n words
K ec0();
K ed0(); K ed(K x); K ed8(K* xs, int n);
K ei0(); K ei(K x);
K el0(); K el(K x); K el8(K* xs, int n);
K en0(); K en(K x); K en8(K* xs, int n);
K eo0(); K eo(K x);
K ep0(); K ep(K x);
K er(K x); K er8(K* xs, int n);
K es0(); K es8(K* xs, int n);
K et0(); K et(K x); K et8(K* xs, int n);
K ev(K x);
K ew0(); K ew(K x);
K ez0(); K ez(K x); K ez8(K* xs, int n);

// append one caret-context block for byte pos of the text (pos past len is clamped to len);
// the fifth call after an error appends " .." and later ones nothing
void eQ(const char* text, size_t len, size_t pos);
void eS(K src, size_t off);  // coded diagnostic (eD) then caret block for a char vector (borrowed)
// the block of a failing lambda frame (its text borrowed, off the failing spot): the user's
// frames come first; a frame of the standard library shows only while no other block does,
// and without a coded diagnostic, so a failure inside the library points at the user's call
void eF(K src, size_t off);
// drop the caret blocks of the library's frames that stand for the user's (none: no change)
void eF_droplib();
size_t err_len();                                    // bytes of the current error text
const char* err_ptr();                               // start of the error text
void err_clear();                                    // empty the error state
// name of the current error (bytes after the quote up to the newline) as a char vector
K err_name();
// what a trap's handler is given: the name, and for an 'io error that says why (a connection,
// a handle, a listener) ": " and its reason, as the console shows them
K err_msg();
