// srcloc.h: where the texts of a script being loaded came from, so that a diagnostic names
// the script's path and the line and column in the script rather than in the statement.
#pragma once
#include "runtime/k.h"

// one script being evaluated by \l (a stack per thread; the innermost load on top)
struct SrcScript {
  const char* path;
  const char* base;  // the text evaluated, NUL-terminated at end
  const char* end;
  uint32_t line0;    // lines of the file before base (a "#!" line a rewrite left out)
  K stmt;            // text of the statement running now (borrowed), or 0
  const char* stmt_at;
  K* texts;          // lambda texts parsed from this script (one reference each)
  uint32_t* offs;    // their offsets in base
  uint32_t n, cap;
  SrcScript* up;
};
void src_push(SrcScript* s, const char* path, const char* base, const char* end, uint32_t line0);
void src_pop(SrcScript* s);
// text is a copy of the bytes at `at`: when they lie in a script being loaded, remember it
void src_note(K text, const char* at);
// the statement text about to run, a copy of the bytes at `at`; at 0: it has run
void src_stmt(K text, const char* at);

// the script location of byte offset pos of the text src (a text given to a diagnostic):
// false when src came from no script being loaded
struct SrcLoc { const char* path; const char* base; size_t off; uint32_t line0; };
bool src_find(const char* src, size_t pos, SrcLoc* out);
