/* korvi.h: the stable C ABI of the Korvi engine (libkorvi). Usable from C and C++.
   Handles are engine value words; every returned handle is a new reference owned by the
   caller (drop it with korvi_release); handles passed in stay the caller's. */
#ifndef KORVI_H
#define KORVI_H
#include <stdint.h>
#include "korvi_arrow.h"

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

/* system commands the engine does not handle run in /bin/sh unless this is switched off
   (on = 0: they fail with 'access); on by default */
KORVI_EXPORT void korvi_set_shell_fallback(int on);

/* the argument list that the builtin argv reads (the first item is by custom "korvi"); call
   before korvi_init: without it the list is the one string "korvi". The strings are copied.
   0, or -1 for a negative count or a NULL pointer */
KORVI_EXPORT int korvi_set_argv(int argc, const char* const* argv);

/* public type codes of korvi_type */
enum {
  KORVI_T_NULL = 0, KORVI_T_LIST = 1, KORVI_T_RANGE = 2, KORVI_T_BOOL_VEC = 3,
  KORVI_T_BYTE_VEC = 4, KORVI_T_SHORT_VEC = 5, KORVI_T_INT_VEC = 6, KORVI_T_LONG_VEC = 7,
  KORVI_T_FLOAT_VEC = 8, KORVI_T_CHAR_VEC = 9, KORVI_T_SYMBOL_VEC = 10, KORVI_T_TABLE = 11,
  KORVI_T_DICT = 12, KORVI_T_INT = 13, KORVI_T_LONG = 14, KORVI_T_FLOAT = 15, KORVI_T_CHAR = 16,
  KORVI_T_SYMBOL = 17, KORVI_T_LAMBDA = 18, KORVI_T_PROJECTION = 19, KORVI_T_COMPOSITION = 20,
  KORVI_T_DERIVED = 21, KORVI_T_VERB1 = 22, KORVI_T_VERB2 = 23, KORVI_T_ADVERB = 24,
  KORVI_T_EXTERNAL = 25, KORVI_T_DATE = 26, KORVI_T_TIME = 27, KORVI_T_TIMESTAMP = 28,
  KORVI_T_MINUTE = 29, KORVI_T_SECOND = 30, KORVI_T_MONTH = 31, KORVI_T_TIMESPAN = 32,
  KORVI_T_DATE_VEC = 33, KORVI_T_TIME_VEC = 34, KORVI_T_TIMESTAMP_VEC = 35,
  KORVI_T_MINUTE_VEC = 36, KORVI_T_SECOND_VEC = 37, KORVI_T_MONTH_VEC = 38,
  KORVI_T_TIMESPAN_VEC = 39
};

/* handles and queries: these need no boot and leave korvi_last_error alone unless noted */
KORVI_EXPORT korvi_handle korvi_retain(korvi_handle h);  /* one more reference; returns h */
KORVI_EXPORT void korvi_release(korvi_handle h);   /* the null handle is ignored */
KORVI_EXPORT void korvi_free(void* p);             /* frees text from korvi_format(_plain) */
KORVI_EXPORT int korvi_type(korvi_handle h);       /* public type code; 0 for the null handle */
KORVI_EXPORT const char* korvi_type_name(korvi_handle h);  /* "int vector", "table"... */
/* -1 for the null handle; items of a list or vector, rows of a table or dict; 1 otherwise */
KORVI_EXPORT int64_t korvi_count(korvi_handle h);
KORVI_EXPORT int korvi_is_table(korvi_handle h);
KORVI_EXPORT int korvi_is_dict(korvi_handle h);    /* keyed tables included */
KORVI_EXPORT int korvi_is_atom(korvi_handle h);    /* atoms, temporal atoms and functions */
/* the data of a vector (bool, byte, short, int, long, float, char, symbol, temporal), else
   NULL; the outputs (each may be NULL) get the public type, the count and bits per item */
KORVI_EXPORT void* korvi_get_vector_ptr(korvi_handle h, int* type, int64_t* count, int* bits);
KORVI_EXPORT korvi_handle korvi_flatten(korvi_handle h);  /* a range becomes an int vector */
/* name of a symbol id: valid for the process (long names) or the next 7 uses of the thread's
   ring (names of up to 4 bytes); NULL for a negative id that is no name */
KORVI_EXPORT const char* korvi_symbol_name(int32_t id);
/* atoms to C values; *ok (may be NULL) is 1, or 0 with a 0 result for other values */
KORVI_EXPORT int64_t korvi_to_int(korvi_handle h, int* ok);
KORVI_EXPORT double korvi_to_float(korvi_handle h, int* ok);
KORVI_EXPORT int32_t korvi_to_symbol_id(korvi_handle h, int* ok);
/* a char atom or vector into buf (NUL-terminated, cut to size-1 bytes); the full length, or
   -1 for other values */
KORVI_EXPORT int64_t korvi_to_string(korvi_handle h, char* buf, int64_t size);
KORVI_EXPORT int korvi_table_ncols(korvi_handle h);               /* -1: not a table */
KORVI_EXPORT const char* korvi_table_colname(korvi_handle h, int i);  /* NULL when out of range */
KORVI_EXPORT korvi_handle korvi_table_column(korvi_handle h, int i);  /* 0 + error when out of range */
KORVI_EXPORT korvi_handle korvi_dict_keys(korvi_handle h);         /* 0 + error: not a dict */
KORVI_EXPORT korvi_handle korvi_dict_values(korvi_handle h);

/* constructors: every handle returned is the caller's; counts below 2^32 */
KORVI_EXPORT korvi_handle korvi_int(int64_t v);        /* a long atom */
KORVI_EXPORT korvi_handle korvi_float(double v);
KORVI_EXPORT korvi_handle korvi_symbol(const char* s); /* NULL: the empty name */
KORVI_EXPORT korvi_handle korvi_null(void);            /* the generic null :: */
/* a list of the n values (the caller keeps its handles), a typed vector when they are like
   atoms */
KORVI_EXPORT korvi_handle korvi_make_list(const korvi_handle* items, int64_t n);
KORVI_EXPORT korvi_handle korvi_from_int32(const int32_t* p, int64_t n);
KORVI_EXPORT korvi_handle korvi_from_int64(const int64_t* p, int64_t n);
KORVI_EXPORT korvi_handle korvi_from_float64(const double* p, int64_t n);
KORVI_EXPORT korvi_handle korvi_from_bytes(const char* p, int64_t n);      /* a char vector */
KORVI_EXPORT korvi_handle korvi_from_symbols(const char* const* p, int64_t n);  /* NULL: empty name */
/* a vector of n items of a public vector type (byte to symbol, or temporal), whose items the
   caller writes through *data before the handle goes anywhere else: a symbol vector's ids are
   the empty name until then, the other types' items are unset. Temporal items are the engine's
   counts from 2000.01.01 (days, milliseconds, nanoseconds, minutes, seconds, months), 32 or 64
   bits as korvi_get_vector_ptr reports them. 0 with 'type for any other type */
KORVI_EXPORT korvi_handle korvi_new_vector(int type, int64_t n, void** data);
/* a table of n named columns, a dict of n named values (boot checked) */
KORVI_EXPORT korvi_handle korvi_make_table(const char* const* names, const korvi_handle* cols, int n);
KORVI_EXPORT korvi_handle korvi_make_dict(const char* const* keys, const korvi_handle* vals, int n);

/* globals, by name as korvi_call reads it (no namespace qualification); a null handle unsets */
KORVI_EXPORT int korvi_set_global(const char* name, korvi_handle h);  /* 0, or -1 */
KORVI_EXPORT korvi_handle korvi_get_global(const char* name);

/* display text (malloc'd, free with korvi_free), or NULL; tables and dicts through the
   library's kofmt when it is defined; _plain removes terminal colour sequences */
KORVI_EXPORT char* korvi_format(korvi_handle h);
KORVI_EXPORT char* korvi_format_plain(korvi_handle h);

#ifdef __cplusplus
}
#endif
#endif
