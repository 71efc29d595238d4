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
KORVI_EXPORT extern korvi_handle (*ko_ext_bs)(const char* cmd); /* backslash commands the engine does
                                                              not handle; 0 sends them to the shell */
KORVI_EXPORT extern void* ko_ext_hint;                    /* reserved for the host */
KORVI_EXPORT extern void* ko_ext_complete;                /* reserved for the host */
KORVI_EXPORT extern void* ko_ext_complete_late;           /* reserved for the host */
KORVI_EXPORT extern void* ko_ext_usage;                   /* reserved for the host */

/* evaluate text as a script line is: each result printed, a failure reported on standard
   error; 1 when every statement ran, else 0 */
KORVI_EXPORT int ko_eval_print(const char* text, size_t n);
/* on: printed tables and dicts are rendered as korvi_format renders them (the library's
   kofmt), other values as the console printer shows them; off (the default): all values
   through the console printer */
KORVI_EXPORT void ko_host_kofmt(int on);
/* one step of the engine's event loop (IPC connections, timer) for a host waiting on
   standard input; returns at once when there is nothing to serve */
KORVI_EXPORT void ko_host_idle(void);

#ifdef __cplusplus
}
#endif
#endif
