// pykorvi.h: what the files of the extension korvi._korvi share: the Value object, the
// exception, the error and wrapping rules and the conversion of Python objects.
// Written against the parts of the CPython C API that 3.11 and later share; the engine is
// reached only through the stable C ABI of korvi.h.
#pragma once
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#include "korvi.h"

// the Python side of one engine handle
struct ValueObject {
  PyObject_HEAD
  korvi_handle handle;  // one reference owned by this object; 0 once released
  Py_ssize_t exports;   // live buffer exports
  korvi_handle flat;    // a lazy range's items, made for its first buffer export; else 0
};

extern PyTypeObject ValueType;
extern PyObject* KorviError;
extern PyObject* convert_hook;  // the Python fallback of to_korvi, or NULL

static inline bool is_value(PyObject* o) { return PyObject_TypeCheck(o, &ValueType); }
static inline korvi_handle handle_of(PyObject* o) { return ((ValueObject*)o)->handle; }

// KorviError with the calling thread's engine error text, else "korvi: evaluation failed";
// returns NULL
PyObject* korvi_raise();
PyObject* korvi_raise_text(const char* e);  // the same with the given text
// a new Value owning h; h == 0 raises by the error rule; when the object cannot be made the
// handle is released and the memory error stands
PyObject* wrap(korvi_handle h);
// the released error of a Value in the given exception class; returns NULL
PyObject* raise_released(PyObject* cls);
int value_type_ready();

// a new engine handle for any Python object, or 0: with a Python exception pending, or
// without one when the engine made no value (raise by the error rule then)
korvi_handle to_korvi(PyObject* obj);
// to_korvi, a 0 answer turned into an exception; 0 then
korvi_handle to_korvi_or_raise(PyObject* obj);
// the symbol id's name, decoded as UTF-8 with "replace"; NULL raises the not-a-symbol error
PyObject* symbol_text(int32_t id);

// whole columns (columns.cpp): the module functions symbols, _symbols_of, _symbol_objects,
// _temporal_in and _temporal_out
PyObject* f_symbols(PyObject*, PyObject* it);
PyObject* f_symbols_of(PyObject*, PyObject* a);
PyObject* f_symbol_objects(PyObject*, PyObject* args);
PyObject* f_temporal_in(PyObject*, PyObject* args);
PyObject* f_temporal_out(PyObject*, PyObject* args);

// around an engine evaluation: SIGINT stops it (see sigint.cpp). sigint_arm before the call;
// sigint_done after it with the call's result, which it wraps, or NULL with Python's
// exception when a SIGINT came and Python's handler raised
int sigint_arm();
PyObject* sigint_done(int armed, korvi_handle r);
