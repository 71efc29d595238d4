/* korvi.h: the stable C ABI of the Korvi engine (libkorvi). Usable from C and C++.
   Handles are engine value words; every returned handle is a new reference owned by the
   caller (drop it with korvi_release); handles passed in stay the caller's. */
#ifndef KORVI_H
#define KORVI_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define KORVI_EXPORT __attribute__((visibility("default")))
#define KORVI_ABI_VERSION 1
#define KORVI_VERSION "2.9.0"

typedef uint64_t korvi_handle; /* 0 is the null handle (no value) */

/* versions */
KORVI_EXPORT int korvi_abi_version(void);             /* 1 */
KORVI_EXPORT const char* korvi_version_string(void);  /* "2.9.0" */

/* boot and shutdown: home may be NULL or "" (no standard library); 0, or -1 when no module
   of the eight could be read */
KORVI_EXPORT int korvi_init(const char* home);
KORVI_EXPORT void korvi_shutdown(void); /* frees the calling thread's scratch arena */

/* evaluation: the value of the last statement, or 0 with korvi_last_error set */
KORVI_EXPORT korvi_handle korvi_eval_str(const char* src);
KORVI_EXPORT korvi_handle korvi_eval_qsql(const char* src);
/* call a global function by name (dotted names allowed) with 0..8 argument handles */
KORVI_EXPORT korvi_handle korvi_call(const char* name, const korvi_handle* args, int n);

/* errors and diagnostics */
KORVI_EXPORT const char* korvi_last_error(void);   /* "" after a successful call */
KORVI_EXPORT int korvi_set_diagnostics(int on);    /* returns the previous state */

/* threads: the engine evaluates one thing at a time. Every korvi_* function that evaluates,
   calls, reads or changes values (eval, call, globals, constructors, accessors, release,
   format, init, plug-ins) takes one process-wide engine lock, so calls from several threads
   are safe and run one after another. The lock is re-entrant on its own thread: a C function
   called from inside an evaluation may call korvi_* again on that thread; a call from another
   thread made while such a function waits for it would wait forever. korvi_last_error is per
   thread. The compact C API (TK, Ki, ...) takes no lock: use it from inside a callback or from
   the one thread that drives the engine.
   Stopping: korvi_request_stop asks the running evaluation to stop; it may be called from any
   thread or from a signal handler (it only sets a flag). The evaluation fails with 'stop at
   its next call, backward jump or loop step, releasing what it held; globals set before stay.
   A request lasts until the outermost korvi_* call running when it was made returns (made
   while none runs, until the next one returns). The engine installs no signal handler. */
KORVI_EXPORT void korvi_request_stop(void);

/* plug-ins: dlopen the library and call its korvi_plugin_init, if any */
KORVI_EXPORT int korvi_plugin_load(const char* path);

/* handles */
KORVI_EXPORT void korvi_release(korvi_handle h);   /* the null handle is ignored */
KORVI_EXPORT int korvi_type(korvi_handle h);       /* public type code; 0 for the null handle */
KORVI_EXPORT char* korvi_format(korvi_handle h);   /* malloc'd display text, or NULL */
KORVI_EXPORT void korvi_free(void* p);             /* frees text from korvi_format */

#ifdef __cplusplus
}
#endif
#endif
