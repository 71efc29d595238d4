// eval.h: the statement evaluator, the script loader (\l), the system-command entry and \trace.
#pragma once
#include "runtime/k.h"

// Evaluate NUL-terminated text, statement by statement. end: end of the text (or 0), used to
// tell a NUL inside a script. print set: print each result (scripts), report failures on
// standard error and return :: or 0 with an empty error text; clear: return the last value,
// or 0 with the error text kept.
K evn(const char* text, const char* end, int print);
// evaluate a single statement line as the REPL does (print flag set); 0 on failure
K evl(const char* line);
// \l path: load a script (or a database directory); its evn value or 0
K bsl(const char* path);
// a system command (text after the backslash, n bytes, no newline); its value or 0
K sysc(const char* cmd, size_t n);
// the name of the error that the last printing evaluation on this thread reported and cleared
const char* evn_failed();
// report the current error as a printing evaluation reports a failing statement, and clear it
void evn_report();
// the text of the statement of n bytes at st as a char vector: while a q-sql rewrite is
// evaluated (a source map is active), the user's text (*at: where it stands there), with its
// queries noted for the diagnostics until srcmap_unnote; else the bytes at st (*at = st)
K stmt_text(const char* st, size_t n, const char** at);
// report the failure of a timer or message callback under a heading line (what failed, where
// and when): the coded diagnostics kept while it ran (kodiagq KQ_KEEP), else the error text,
// as the prompt shows them; then clear the error
void cb_report(const char* head);
// \trace expr: run one statement and report the time of each phase; ::
K bs_trace(const char* expr);
// one row of the \trace report
void print_phase(const char* name, int64_t ns, int64_t total);

// per-thread loader state: \l depth and the chain of scripts being loaded (heap-check roots)
struct LoaderRec { K text; K rewritten; LoaderRec* next; };
extern thread_local uint32_t bsl_d;
extern thread_local LoaderRec* ld;

// boot argument list ("korvi") and interpreter environment list (empty), NULL-terminated;
// set by korvi_init, NULL when the engine was booted through kinit alone
extern const char* const* boot_argv;
extern const char* const* boot_env;

// host hook of the REPL: evaluate n bytes of text (NUL-terminated) as a script line is, with
// printing; boots the engine when needed. 1 when every statement ran, else 0.
extern "C" KAPI int ko_eval_print(const char* text, size_t n);
// as ko_eval_print, for a console line that may hold q-sql: the text the library's rewriter qrw
// gives is evaluated (the line itself when there is no qrw or it gives no text); a line whose
// query is malformed fails with the rewriter's parse error
extern "C" KAPI int ko_eval_qsql_print(const char* text, size_t n);
