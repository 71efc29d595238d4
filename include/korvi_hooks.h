/* korvi_hooks.h: what a REPL host program sets and calls besides the C ABI of korvi.h: the
   host-hook variables (pointers the host fills, zero until then) and the host's evaluation,
   printing and idle entries. */
#ifndef KORVI_HOOKS_H
#define KORVI_HOOKS_H
#include <stddef.h>
#include <stdint.h>
#include "korvi.h"

#ifdef __cplusplus
extern "C" {
#endif

/* host hooks: written by the host only, read by the engine on every use */
KORVI_EXPORT extern void (*ko_ext_startup)(void);         /* run once before the first line is read */
KORVI_EXPORT extern const char* ko_ext_banner;            /* the host's banner text (NULL: none) */
/* backslash commands the engine does not handle: the text (without the backslash) and its
   first byte; a value the engine then owns, or 0 to send the command to the shell */
KORVI_EXPORT extern korvi_handle (*ko_ext_bs)(const char* cmd, int first);
KORVI_EXPORT extern void* ko_ext_hint;                    /* reserved for the host */
KORVI_EXPORT extern void* ko_ext_complete;                /* reserved for the host */
KORVI_EXPORT extern void* ko_ext_complete_late;           /* reserved for the host */
KORVI_EXPORT extern void* ko_ext_usage;                   /* reserved for the host */

/* run ko_ext_startup the first time (at most once per process, shared with the line reader) */
KORVI_EXPORT void ko_ext_startup_once(void);
/* register (or replace) an extension verb: a C function called when the name (1-4 bytes) is
   applied to a value, before the named builtins; it consumes its argument and returns a new
   value, or 0 after raising an error. 0, or -1 for a bad name, a NULL callback or a full
   table of 32 */
KORVI_EXPORT int ko_ext_verb(const char* name, korvi_handle (*cb)(korvi_handle));
/* the callback registered under a packed name (bytes little-endian), or NULL */
KORVI_EXPORT korvi_handle (*ko_ext_verb_lookup(int32_t packed))(korvi_handle);
KORVI_EXPORT int ko_ext_verb_count(void);
/* the line editor hands over an accepted line (at most 511 bytes kept; NULL empties); the
   host takes it out: a copy valid until the next call, the buffer emptied */
KORVI_EXPORT void ko_ext_set_accepted(const char* text);
KORVI_EXPORT const char* ko_repl_take_accepted(void);

/* evaluate text as a script line is: each result printed, a failure reported on standard
   error; 1 when every statement ran, else 0 */
KORVI_EXPORT int ko_eval_print(const char* text, size_t n);
/* as ko_eval_print, for a console line that may hold q-sql: evaluated as the library's
   rewriter qrw gives it (the line itself when there is no qrw or it gives no text); a line
   whose query is malformed fails with the rewriter's parse error */
KORVI_EXPORT int ko_eval_qsql_print(const char* text, size_t n);
/* on: printed tables and dicts are rendered as korvi_format renders them (the library's
   kofmt), other values as the console printer shows them; off (the default): all values
   through the console printer */
KORVI_EXPORT void ko_host_kofmt(int on);
/* on: the system command \\ ends the process (the REPL host's quit); off (the default, for
   every other embedding): \\ fails with '\\ quits only the REPL host */
KORVI_EXPORT void ko_host_exit(int on);
/* one step of the engine's event loop (IPC connections, timer) for a host waiting on
   standard input; returns at once when there is nothing to serve */
KORVI_EXPORT void ko_host_idle(void);
/* 1 while the status-bar console is on (the host then calls sbb after each evaluation) */
KORVI_EXPORT int ko_ln_statusbar_on(void);

#ifdef __cplusplus
}
#endif
#endif
