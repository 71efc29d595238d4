// module.cpp: the module korvi._korvi: its initialisation, constants and functions (boot,
// evaluation, calls, globals, tables, plug-ins, symbols, deserialisation, the convert hook and
// raw-handle utilities). Each function is a thin layer over one or two C ABI calls.
#include "pykorvi.h"
#include "named.h"
#include <dlfcn.h>
#include <string.h>

// Strong reference created by PyInit__korvi and kept for the life of the process; the module takes
// a reference of its own. korvi_raise_text passes it to PyErr_SetObject, so it has to exist before
// an engine error is reported.
PyObject* KorviError;
// NULL or an owned reference, replaced by f_set_convert_hook. to_korvi reads it on each object
// that is not None, a Value or a built-in scalar, text or bytes type, and skips it for exact
// dicts, tuples and lists.
PyObject* convert_hook;
// Set after DEFS has evaluated, so an init that failed there tries the definitions again on the
// next call.
static bool defs_done;  // the engine-side functions have been defined

// The result is NULL whatever happens, which lets a caller write return korvi_raise() in one step.
PyObject* korvi_raise() { return korvi_raise_text(korvi_last_error()); }

PyObject* korvi_raise_text(const char* e) {
  // A null or empty engine message gets a general text, so the exception is not blank.
  if (!e || !*e) e = "korvi: evaluation failed";
  // Bytes that are not UTF-8 become U+FFFD; a strict decode would raise UnicodeDecodeError and
  // hide the engine's message. If the decode itself fails (no memory), its own exception stays set
  // and NULL is still returned.
  PyObject* s = PyUnicode_DecodeUTF8(e, (Py_ssize_t)strlen(e), "replace");
  if (s) {
    PyErr_SetObject(KorviError, s);
    Py_DECREF(s);
  }
  return NULL;
}

// to_korvi returns 0 in two ways: with a Python exception set (an int too large for 64 bits, an
// unsupported type) or with none, when an engine call such as korvi_from_bytes gave 0. The second
// case is turned into KorviError here, so a 0 from this function comes with an exception.
korvi_handle to_korvi_or_raise(PyObject* obj) {
  korvi_handle h = to_korvi(obj);
  if (!h && !PyErr_Occurred()) korvi_raise();
  return h;
}

// the engine-side functions the binding and its callers rely on, one per line
static const char DEFS[] =
    "pykorvi.at:{x@y}\n"
    "pykorvi.sym:{`$x}\n"
    "pykorvi.widen:{0+x}\n"
    "pykorvi.unkey:{k:+!x;v:+.x;+((!k),(!v))!((.k),(.v))}\n"
    "pykorvi.keycols:{!+!x}\n"
    "pykorvi.match:{x~y}\n"
    "pykorvi.take:{x#y}\n"
    "pykorvi.ser:{`ser x}\n"
    "pykorvi.des:{`des x}\n"
    "pykorvi.raw:{`i$x}\n"
    "pykorvi.mkd:{`mkd x}\n"
    "pykorvi.mkt:{`mkt x}\n"
    "pykorvi.mkp:{`mkp x}\n"
    "pykorvi.mku:{`mku x}\n"
    "pykorvi.mkv:{`mkv x}\n"
    "pykorvi.mkm:{`mkm x}\n"
    "pykorvi.mkn:{`mkn x}\n";

// ---- boot and engine facts ------------------------------------------------------------------
static PyObject* f_init(PyObject*, PyObject* args) {
  // home stays NULL when the argument is absent or None.
  const char* home = NULL;
  if (!PyArg_ParseTuple(args, "|z", &home)) return NULL;
  // The ABI number is compared before korvi_init, so a library with a different interface is
  // refused before anything else in init is asked of it.
  int abi = korvi_abi_version();
  if (abi != KORVI_ABI_VERSION)
    return PyErr_Format(PyExc_ImportError,
                        "korvi: libkorvi ABI mismatch -- this build of python-korvi was compiled "
                        "against ABI %d but the loaded libkorvi reports ABI %d. Rebuild one of them.",
                        KORVI_ABI_VERSION, abi);
  if (korvi_init(home) != 0) return korvi_raise();
  // Runs on each init, also a repeated one: diagnostics switched on through set_diagnostics are
  // off again after a second init().
  korvi_set_diagnostics(0);
  if (defs_done) Py_RETURN_NONE;
  korvi_handle r = korvi_eval_str(DEFS);
  // A 0 handle means that DEFS did not evaluate; defs_done is still false at this point.
  if (!r) return korvi_raise();
  korvi_release(r);
  defs_done = true;
  Py_RETURN_NONE;
}

static PyObject* f_shutdown(PyObject*, PyObject*) {
  korvi_shutdown();
  Py_RETURN_NONE;
}

static PyObject* f_version(PyObject*, PyObject*) { return PyUnicode_FromString(korvi_version_string()); }
// Asks the loaded library, while the module constant KORVI_CAPI_ABI is the number compiled in;
// f_init requires the two to be equal.
static PyObject* f_abi(PyObject*, PyObject*) { return PyLong_FromLong(korvi_abi_version()); }

static PyObject* f_set_diagnostics(PyObject*, PyObject* flag) {
  // Takes any object by its truth value; -1 means that the object's own truth test raised, and
  // that exception is passed on.
  int on = PyObject_IsTrue(flag);
  if (on < 0) return NULL;
  return PyLong_FromLong(korvi_set_diagnostics(on));
}

// ---- evaluation and globals -----------------------------------------------------------------
// the UTF-8 text of a str argument, or NULL with Python's error
static const char* text_arg(PyObject* s) {
  if (!PyUnicode_Check(s)) {
    PyErr_Format(PyExc_TypeError, "expected str, got %s", Py_TYPE(s)->tp_name);
    return NULL;
  }
  // The text is cached inside the str object and not owned by the caller: it must not be freed,
  // and it is valid while the str is alive, which the argument reference ensures for the length of
  // a call.
  return PyUnicode_AsUTF8(s);
}

// Runs f on the text and gives the handle straight to wrap, without a test for 0 here.
static PyObject* text_call(PyObject* s, korvi_handle (*f)(const char*)) {
  const char* t = text_arg(s);
  return t ? wrap(f(t)) : NULL;
}
// an evaluation that SIGINT stops
static PyObject* eval_call(PyObject* s, korvi_handle (*f)(const char*)) {
  const char* t = text_arg(s);
  if (!t) return NULL;
  // Armed after the text has been checked, so the early return above leaves nothing to undo. The
  // value from sigint_arm has to reach sigint_done together with the result; f_call follows the
  // same pairing.
  int armed = sigint_arm();
  return sigint_done(armed, f(t));
}
static PyObject* f_eval(PyObject*, PyObject* s) { return eval_call(s, korvi_eval_str); }
static PyObject* f_eval_qsql(PyObject*, PyObject* s) { return eval_call(s, korvi_eval_qsql); }
static PyObject* f_get_global(PyObject*, PyObject* s) { return text_call(s, korvi_get_global); }

static PyObject* f_plugin_load(PyObject*, PyObject* s) {
  const char* t = text_arg(s);
  if (!t) return NULL;
  if (korvi_plugin_load(t) != 0) return korvi_raise();
  Py_RETURN_NONE;
}

static PyObject* f_convert(PyObject*, PyObject* obj) {
  korvi_handle h = to_korvi_or_raise(obj);
  // wrap takes the handle over, so there is no korvi_release here, unlike in f_set_global, which
  // keeps its handle and must drop it.
  return h ? wrap(h) : NULL;
}

static PyObject* f_set_global(PyObject*, PyObject* args) {
  const char* name;
  PyObject* obj;
  if (!PyArg_ParseTuple(args, "sO", &name, &obj)) return NULL;
  korvi_handle h = to_korvi_or_raise(obj);
  if (!h) return NULL;
  int rc = korvi_set_global(name, h);
  // Released before rc is looked at, so that success and failure both drop the reference made by
  // the conversion.
  korvi_release(h);
  if (rc != 0) return korvi_raise();
  Py_RETURN_NONE;
}

static PyObject* f_call(PyObject*, PyObject* args) {
  const char* name;
  PyObject* seq;
  if (!PyArg_ParseTuple(args, "sO", &name, &seq)) return NULL;
  // A str passes this test as well: call("f", "ab") applies f to two arguments, "a" and "b".
  if (!PySequence_Check(seq)) {
    PyErr_SetString(PyExc_TypeError, "korvi.call: second argument must be a sequence");
    return NULL;
  }
  Py_ssize_t n = PySequence_Size(seq);
  if (n < 0) return NULL;
  // The limit is also the size of the array a below; the two must change together, or the loop
  // would write past its end.
  if (n > 8) {
    PyErr_SetString(PyExc_TypeError,
                    "korvi.call: the engine applies at most 8 arguments; pass a list as one argument instead");
    return NULL;
  }
  korvi_handle a[8] = {0};
  for (Py_ssize_t i = 0; i < n; i++) {
    PyObject* item = PySequence_GetItem(seq, i);
    a[i] = item ? to_korvi_or_raise(item) : 0;
    Py_XDECREF(item);
    // Item i gave no handle, so just those before it are released: if the third argument fails,
    // a[0] and a[1] go. The exception is already set, by PySequence_GetItem or by
    // to_korvi_or_raise.
    if (!a[i]) {
      for (Py_ssize_t j = 0; j < i; j++) korvi_release(a[j]);
      return NULL;
    }
  }
  // Arming waits until the arguments are converted, because conversion can run Python code and can
  // return early.
  int armed = sigint_arm();
  korvi_handle r = korvi_call(name, a, (int)n);
  // The arguments remain this function's after the call and are dropped whether or not r is 0.
  for (Py_ssize_t i = 0; i < n; i++) korvi_release(a[i]);
  return sigint_done(armed, r);
}

// ---- tables and symbols ---------------------------------------------------------------------
static PyObject* f_make_table(PyObject*, PyObject* args) {
  PyObject *names, *cols;
  if (!PyArg_ParseTuple(args, "OO", &names, &cols)) return NULL;
  Py_ssize_t n = PySequence_Size(names), m = PySequence_Size(cols);
  if (n < 0 || m < 0 || n != m) {
    // An object without a length has left a TypeError; it is cleared so that this case and unequal
    // lengths both give the same ValueError.
    PyErr_Clear();
    PyErr_SetString(PyExc_ValueError, "korvi.make_table: names and columns must be the same length");
    return NULL;
  }
  Named t;
  if (!named_alloc(&t, n)) return NULL;
  bool ok = true;
  for (Py_ssize_t i = 0; ok && i < n; i++) {
    PyObject* nm = PySequence_GetItem(names, i);
    PyObject* col = nm ? PySequence_GetItem(cols, i) : NULL;
    // named_set marks slot i as used before it fills it, so named_free also cleans up a slot that
    // failed halfway. If an item could not be fetched, named_set is not called and used stays at
    // i.
    ok = col && named_set(&t, i, nm, col);
    Py_XDECREF(nm);
    Py_XDECREF(col);
  }
  PyObject* r = NULL;
  // t.texts points into the str objects held by t.strs, so the table has to be built before
  // named_free. A failure in the loop without a Python exception came from the engine and is
  // raised as KorviError.
  if (ok) r = wrap(korvi_make_table(t.texts, t.hs, (int)n));
  else if (!PyErr_Occurred()) korvi_raise();
  named_free(&t);
  return r;
}

// every 32-bit id: names longer than four bytes have negative ids
static PyObject* f_symbol_name(PyObject*, PyObject* id) {
  int over = 0;
  long long v = PyLong_AsLongLongAndOverflow(id, &over);
  // -1 has three meanings here: a valid id (no overflow, no exception), an int beyond 64 bits
  // (over is set, no exception) and an object that is not an int (exception set). Only the last
  // returns here.
  if (v == -1 && !over && PyErr_Occurred()) return NULL;
  // 2147483648 fails the range test, and 2**70 is caught through over; without the test, the cast
  // below would cut the number down to some other id.
  if (over || v < INT32_MIN || v > INT32_MAX) {
    PyErr_SetString(PyExc_ValueError, "korvi.symbol_name: not a symbol id");
    return NULL;
  }
  return symbol_text((int32_t)v);
}

// ---- serialised values ----------------------------------------------------------------------
static PyObject* f_from_bytes(PyObject*, PyObject* b) {
  Py_buffer view;
  // PyBUF_SIMPLE asks for one contiguous block of bytes, so a strided view is refused with the
  // exporter's exception.
  if (PyObject_GetBuffer(b, &view, PyBUF_SIMPLE) < 0) return NULL;
  korvi_handle c = korvi_from_bytes((const char*)view.buf, (int64_t)view.len);
  // korvi_from_bytes has copied the bytes (buffer_items likewise frees its temporary array right
  // after that call), so the view can go before the result is used.
  PyBuffer_Release(&view);
  if (!c) return korvi_raise();
  // pykorvi.des is one of the DEFS functions, so init must have succeeded first.
  korvi_handle r = korvi_call("pykorvi.des", &c, 1);
  korvi_release(c);
  return wrap(r);
}

// ---- the convert hook and raw handles -------------------------------------------------------
static PyObject* f_set_convert_hook(PyObject*, PyObject* f) {
  if (f != Py_None && !PyCallable_Check(f)) {
    PyErr_SetString(PyExc_TypeError, "korvi._set_convert_hook: expected a callable or None");
    return NULL;
  }
  // The new hook is in place before the old one is dropped: the last Py_XDECREF can run a
  // destructor, and Python code run there may convert objects and read convert_hook. Setting the
  // same callable again is balanced, one INCREF against one DECREF.
  PyObject* old = convert_hook;
  if (f == Py_None) convert_hook = NULL;
  else {
    Py_INCREF(f);
    convert_hook = f;
  }
  Py_XDECREF(old);
  Py_RETURN_NONE;
}

static PyObject* f_library_path(PyObject*, PyObject*) {
  Dl_info info;
  // dladdr finds the shared object that contains the address of an engine function, which gives
  // the file really loaded and not a configured path. No answer or an empty name gives None.
  if (!dladdr((void*)korvi_version_string, &info) || !info.dli_fname || !*info.dli_fname) Py_RETURN_NONE;
  // A path is decoded with the file system encoding, since its bytes need not be UTF-8.
  return PyUnicode_DecodeFSDefault(info.dli_fname);
}

static PyObject* f_adopt(PyObject*, PyObject* h) {
  unsigned long long v = PyLong_AsUnsignedLongLong(h);
  // The largest unsigned value doubles as the error return for negative, oversized or non-int
  // input, so the exception state decides.
  if (v == (unsigned long long)-1 && PyErr_Occurred()) return NULL;
  // 0 is what the engine calls here return on failure, so it does not stand for a value that could
  // be adopted.
  if (!v) {
    PyErr_SetString(PyExc_ValueError, "korvi.adopt: null handle");
    return NULL;
  }
  // Nothing is retained: the new Value takes over the caller's reference, so the same reference
  // must not be adopted twice or released by the caller afterwards.
  return wrap((korvi_handle)v);
}

static PyObject* f_free_ptr(PyObject*, PyObject* a) {
  unsigned long long v = PyLong_AsUnsignedLongLong(a);
  if (v == (unsigned long long)-1 && PyErr_Occurred()) return NULL;
  // Address 0 does nothing. Any other number is used as a pointer as it is, so it must be a struct
  // address from arrow_export that has not been freed yet.
  if (v) korvi_free((void*)(uintptr_t)v);
  Py_RETURN_NONE;
}

// ---- Arrow --------------------------------------------------------------------------------------
static bool arrow_table_arg(PyObject* t, const char* who) {
  // handle_of comes after the type test, as it is meant for a Value; a handle of 0 there marks a
  // Value that was released. who is the Python function name for the TypeError text.
  if (!is_value(t)) {
    PyErr_Format(PyExc_TypeError, "korvi.%s: expected an korvi Value", who);
    return false;
  }
  if (!handle_of(t)) { raise_released(KorviError); return false; }
  return true;
}

static PyObject* f_arrow_export(PyObject*, PyObject* t) {
  if (!arrow_table_arg(t, "arrow_export")) return NULL;
  ArrowSchema* s;
  ArrowArray* a;
  // Nonzero means failure; s and a have no initial value and are read only after success.
  if (korvi_arrow_export(handle_of(t), &s, &a)) return korvi_raise();
  // The addresses of the two structs leave as plain integers, and nothing in the binding remembers
  // them: the caller has to hand both to free_ptr.
  return Py_BuildValue("(KK)", (unsigned long long)(uintptr_t)s, (unsigned long long)(uintptr_t)a);
}

static PyObject* f_arrow_export_into(PyObject*, PyObject* args) {
  PyObject* t;
  unsigned long long s, a;
  if (!PyArg_ParseTuple(args, "OKK", &t, &s, &a)) return NULL;
  if (!arrow_table_arg(t, "arrow_export_into")) return NULL;
  // Only null can be detected here; the caller must supply addresses of an ArrowSchema and an
  // ArrowArray, in that order, that stay allocated during the call.
  if (!s || !a) {
    PyErr_SetString(PyExc_ValueError, "korvi.arrow_export_into: null struct address");
    return NULL;
  }
  if (korvi_arrow_export_into(handle_of(t), (ArrowSchema*)(uintptr_t)s, (ArrowArray*)(uintptr_t)a))
    return korvi_raise();
  Py_RETURN_NONE;
}

static PyObject* f_arrow_import(PyObject*, PyObject* args) {
  unsigned long long s, a;
  if (!PyArg_ParseTuple(args, "KK", &s, &a)) return NULL;
  return wrap(korvi_arrow_import((ArrowSchema*)(uintptr_t)s, (ArrowArray*)(uintptr_t)a));
}

// ---- the module -----------------------------------------------------------------------------
#define FN(name, fn, kind, doc) {name, (PyCFunction)fn, kind, doc}
// The flag decides what the second parameter holds: the argument itself for METH_O, a tuple for
// METH_VARARGS, NULL for METH_NOARGS. It must match how the function reads it, and the cast in FN
// keeps the compiler from checking: eval under METH_VARARGS would get a tuple and fail with
// "expected str, got tuple". The null entry ends the table.
static PyMethodDef module_functions[] = {
    FN("init", f_init, METH_VARARGS, "init(home=None) -- boot the engine, optionally loading the .k standard library from `home`."),
    FN("shutdown", f_shutdown, METH_NOARGS, "Release the engine's scratch arena."),
    FN("version", f_version, METH_NOARGS, "Engine version string."),
    FN("abi", f_abi, METH_NOARGS, "Engine C-API ABI number."),
    FN("set_diagnostics", f_set_diagnostics, METH_O, "Enable/disable the engine's rich stderr diagnostics."),
    FN("eval", f_eval, METH_O, "eval(src) -> Value.  Evaluate Korvi source; the last statement's value."),
    FN("eval_qsql", f_eval_qsql, METH_O, "eval_qsql(line) -> Value.  As eval(), after the bare-qSQL rewrite."),
    FN("call", f_call, METH_VARARGS, "call(name, args) -> Value.  Apply a global function to 0..8 arguments."),
    FN("convert", f_convert, METH_O, "convert(obj) -> Value.  Python object to Korvi value."),
    FN("set_global", f_set_global, METH_VARARGS, "set_global(name, obj) -- bind an Korvi global."),
    FN("get_global", f_get_global, METH_O, "get_global(name) -> Value."),
    FN("make_table", f_make_table, METH_VARARGS, "make_table(names, columns) -> Value."),
    FN("plugin_load", f_plugin_load, METH_O, "plugin_load(path) -- dlopen a native Korvi plugin."),
    FN("symbols", f_symbols, METH_O, "symbols(iterable_of_str) -> Value.  An Korvi symbol vector."),
    FN("symbol_name", f_symbol_name, METH_O, "symbol_name(id) -> str."),
    FN("from_bytes", f_from_bytes, METH_O, "from_bytes(b) -> Value.  Read back what Value.to_bytes() wrote."),
    FN("_set_convert_hook", f_set_convert_hook, METH_O, "Internal: the Python fallback for objects the C converter has no rule for."),
    FN("library_path", f_library_path, METH_NOARGS, "library_path() -> str | None.  Where the loaded libkorvi lives."),
    FN("adopt", f_adopt, METH_O, "adopt(handle) -> Value.  Take ownership of a raw engine handle."),
    FN("arrow_export", f_arrow_export, METH_O, "arrow_export(table) -> (schema_addr, array_addr).  The two STRUCTS become yours: call free_ptr() on both once their contents have been imported or released.  Prefer arrow_export_into(), which leaves nothing to free."),
    FN("arrow_export_into", f_arrow_export_into, METH_VARARGS, "arrow_export_into(table, schema_addr, array_addr) -- move the export into caller-owned structs."),
    FN("arrow_import", f_arrow_import, METH_VARARGS, "arrow_import(schema_addr, array_addr) -> Value.  Moves the two structs."),
    FN("free_ptr", f_free_ptr, METH_O, "free_ptr(addr) -- release an engine-allocated struct after Arrow moved its contents out."),
    FN("_symbols_of", f_symbols_of, METH_O, "Internal: the symbol vector of an object array or list of str without NUL, else None."),
    FN("_symbol_objects", f_symbol_objects, METH_VARARGS, "Internal: fill an object array with the names of a symbol vector, one str per name."),
    FN("_temporal_in", f_temporal_in, METH_VARARGS, "Internal: a temporal vector of int64 counts times per and scale minus shift (NaT the null), or None when one does not fit."),
    FN("_temporal_out", f_temporal_out, METH_VARARGS, "Internal: a temporal vector's items times unit plus shift (the null NaT) into an int64 buffer; False when one does not fit."),
    {NULL, NULL, 0, NULL}};

// The size of -1 tells Python that the module keeps its state in C globals (KorviError,
// convert_hook, defs_done) and so does not support one copy per interpreter.
static PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "korvi._korvi",
    "Low-level CPython binding for the Korvi columnar time-series engine.\nLinks libkorvi.so "
    "through its stable C ABI. Use the `korvi` package.",
    -1, module_functions};

// Published as module constants by PyInit__korvi, whose loop repeats the 31: a new entry needs
// both numbers raised. The codes are not continuous (17 is followed by 26), so an index into this
// table is not a type code.
static const struct { const char* name; int code; } TYPE_CODES[31] = {
    {"KORVI_T_LIST", 1}, {"KORVI_T_RANGE", 2}, {"KORVI_T_BOOL", 3}, {"KORVI_T_BYTE", 4},
    {"KORVI_T_SHORT", 5}, {"KORVI_T_INT", 6}, {"KORVI_T_LONG", 7}, {"KORVI_T_FLOAT", 8},
    {"KORVI_T_CHAR", 9}, {"KORVI_T_SYM", 10}, {"KORVI_T_TABLE", 11}, {"KORVI_T_DICT", 12},
    {"KORVI_T_INT_ATOM", 13}, {"KORVI_T_LONG_ATOM", 14}, {"KORVI_T_FLOAT_ATOM", 15},
    {"KORVI_T_CHAR_ATOM", 16}, {"KORVI_T_SYM_ATOM", 17}, {"KORVI_T_DATE", 26},
    {"KORVI_T_TIME", 27}, {"KORVI_T_TIMESTAMP", 28}, {"KORVI_T_MINUTE", 29},
    {"KORVI_T_SECOND", 30}, {"KORVI_T_MONTH", 31}, {"KORVI_T_TIMESPAN", 32},
    {"KORVI_T_DATE_LIST", 33}, {"KORVI_T_TIME_LIST", 34}, {"KORVI_T_TIMESTAMP_LIST", 35},
    {"KORVI_T_MINUTE_LIST", 36}, {"KORVI_T_SECOND_LIST", 37}, {"KORVI_T_MONTH_LIST", 38},
    {"KORVI_T_TIMESPAN_LIST", 39}};

// PyModule_AddObjectRef keeps the caller's reference: drop it either way
static bool add_object(PyObject* m, const char* name, PyObject* o) {
  // Accepts a NULL from a failed constructor, whose exception is already set, so the constructor
  // call can stand directly in the argument list.
  if (!o) return false;
  int rc = PyModule_AddObjectRef(m, name, o);
  Py_DECREF(o);
  return rc == 0;
}

PyMODINIT_FUNC PyInit__korvi(void) {
  // The type has to be ready before it is added to the module as Value below.
  if (value_type_ready() < 0) return NULL;
  PyObject* m = PyModule_Create2(&module_def, 1013);  // the module API version of 3.11 and later
  if (!m) return NULL;
  // If initialisation runs again in the same process, the existing class is kept, so that except
  // clauses holding it still match.
  if (!KorviError)
    KorviError = PyErr_NewExceptionWithDoc(
        "korvi.KorviError",
        "Raised when the Korvi engine reports an error.\n\nThe message is the engine's own "
        "diagnostic text -- the same string an\nKorvi-level .[f;args;handler] trap would have received.",
        PyExc_Exception, NULL);
  // The chain stops at the first step that fails, leaving that step's exception as the one the
  // import reports.
  bool ok = KorviError && PyModule_AddObjectRef(m, "KorviError", KorviError) == 0 &&
            PyModule_AddObjectRef(m, "Value", (PyObject*)&ValueType) == 0 &&
            add_object(m, "NULL_HANDLE", PyLong_FromUnsignedLongLong(korvi_null()));
  for (int i = 0; ok && i < 31; i++) ok = PyModule_AddIntConstant(m, TYPE_CODES[i].name, TYPE_CODES[i].code) == 0;
  ok = ok && PyModule_AddIntConstant(m, "KORVI_CAPI_ABI", KORVI_ABI_VERSION) == 0;
  // Dropping m also drops what was added to it; KorviError keeps its global reference and serves
  // the next attempt.
  if (!ok) {
    Py_DECREF(m);
    return NULL;
  }
  return m;
}
