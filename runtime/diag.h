// diag.h: coded diagnostics: the table of error codes, the renderer of a compiler-style
// message with gutter and carets, and the process-wide switch that turns them on or off.
#pragma once
#include "runtime/k.h"

struct EdRow { const char* name; const char* code; const char* title; const char* label; const char* help; };
extern const EdRow edtab[17];
extern const EdRow ed_default;   // E0100: every error not in edtab

// span of a diagnostic: whole source text (NUL-terminated), byte offsets [start, end),
// 1-based line and column
struct DiagSpan { const char* text; uint32_t start, end, line, column; };

const EdRow* edlook(const char* name);  // row whose name equals name exactly, or 0

// render into buf (at most size-1 bytes, always NUL-terminated when size > 0); code, title and
// file default to "E0000", "" and "<korvi>"; empty label, help and note lines are left out;
// the secondary span is drawn when nsec != 0 and it lies on the primary's line
void report_diagnostic_ex(char* buf, size_t size, const char* code, const char* title,
                          const char* file, const DiagSpan* primary, const char* label,
                          const DiagSpan* secondary, int nsec, const char* help,
                          const char* note, int colour);

// print the diagnostic of the current error at byte offset pos of the source (once per call;
// nothing when the switch is off or the thread is quiet); sets kerr.kodiagshown
void eD(const char* src, size_t len, size_t pos);
// the reason line of an unset name marked at pos (to end, when above pos), written into the
// error text before its first caret block: a query's table without that column (its columns
// listed), or a word of the family's other languages (its spelling here)
void eD_why(const char* src, size_t len, size_t pos, size_t end);
// the diagnostics kept while kodiagq is KQ_KEEP (this thread's, innermost first), and their
// clearing
const char* diag_kept(size_t* n);
void diag_kept_clear();
// the text eD prints, rendered into buf with colour as given, whatever the switches say;
// returns the bytes rendered (eD is the switch check, this, the write and the capture)
size_t eD_render(char* buf, size_t size, const char* src, size_t len, size_t pos, int colour);
// the same for the span [pos, end) of the source (a clause of a query)
void eD_span(const char* src, size_t len, size_t pos, size_t end);
size_t eD_render_span(char* buf, size_t size, const char* src, size_t len, size_t pos, size_t end,
                      int colour);

// the switch: -1 undecided, 0 off, 1 on (process-wide)
extern int32_t kodiag;
int diag_decide();        // settles an undecided switch from KORVI_DIAG; returns 0 or 1
int diag_set(int on);     // korvi_set_diagnostics: stores 0/1, returns the previous (undecided = 1)
K qdiag(K x);             // builtin diag: int or long atom sets; returns the previous as int atom

// status-bar capture of console output (console/statusbar.cpp): records in the scroll-back
// while that mode is on, never writes
extern "C" KAPI void ko_ln_sb_capture(const char* p, size_t n);
// around a console write (console/term.cpp): the console lock, which the spinner's frames
// also take, and room made for output that arrives while the line editor waits (a timer
// callback): the line is cleared before the first such write and drawn again below the output
// when the editor waits once more (con_live_redraw); con_wrote notes whether the output ended
// its line
void con_write_begin();
void con_wrote(const char* p, size_t n);
void con_write_end();
void con_live_redraw();
