// srcloc.h: where the texts of scripts came from, so that a diagnostic names the script's
// path and the line and column in the script rather than in the statement or the lambda.
#pragma once
#include "runtime/k.h"
#include "runtime/diag.h"

// one script being evaluated by \l (a stack per thread; the innermost load on top)
struct SrcScript {
  const char* path;
  const char* base;  // the text evaluated, NUL-terminated at end
  const char* end;
  uint32_t line0;    // lines of the file before base (a "#!" line a rewrite left out)
  K stmt;            // text of the statement running now (borrowed), or 0
  const char* stmt_at;
  const char* cur;   // line counting cursor: cur starts line curl (1-based, line0 included)
  uint32_t curl;
  SrcScript* up;
  uint8_t lib;       // a module of the standard library
};
void src_push(SrcScript* s, const char* path, const char* base, const char* end, uint32_t line0);
void src_pop(SrcScript* s);
// while set, the scripts pushed are the standard library's modules (set by the boot)
void src_library(int on);
bool src_library_on();
// the text of a built-in function written in the language (held for the process): its
// frames count as the library's
void src_lib_text(K text);
// whether text is the text of a lambda of a standard-library module or a built-in function
bool src_is_lib(const char* text);
// a lambda's text, a copy of the bytes at `at`: when they lie in a script being loaded, the
// lambda keeps the script's path and its line and column for as long as it lives
void src_note(K text, const char* at);
// the statement text about to run, a copy of the bytes at `at`; at 0: it has run
void src_stmt(K text, const char* at);

// the heap checker's root walk: fn(text, d) for every lambda text the table holds
void src_roots(void (*fn)(K, int), int d);

// place the span [s, g) of the text src (copied at copy, for rendering) in its script: the
// span and file to render, or false when src came from no script; *owned is a text made for
// the span (to free after rendering) or 0
bool src_place(const char* src, const char* copy, size_t s, size_t g, DiagSpan* sp,
               const char** file, char** owned);
