// value.cpp: the type korvi._korvi.Value: an owned engine handle with its methods, the
// read-only buffer export of flat vectors and pickling through the engine's serialisation.
#include "pykorvi.h"
#include <string.h>

// Gives Python a Value object around an engine handle and carries engine data across as Python
// objects, new Values or shared memory. Handles coming out of the engine go through wrap, which
// takes them over or raises for 0; methods that need the engine read the handle back through live,
// so a released Value raises instead of passing 0 on. Text, symbols and serialised bytes are
// copied out, while buffer exports point into engine memory. The exports count links the two
// sides: value_getbuffer raises it, value_releasebuffer lowers it, and m_release refuses until it
// is zero. value_type_ready has to run before wrap makes the first object.
static const char RELEASED[] = "korvi.Value has been released";

PyObject* raise_released(PyObject* cls) {
  PyErr_SetString(cls, RELEASED);
  return NULL;
}

// the handle of a live Value, or 0 with the released ValueError
static korvi_handle live(PyObject* self) {
  korvi_handle h = handle_of(self);
  if (!h) raise_released(PyExc_ValueError);
  return h;
}

// Declares h in the calling function and leaves that function with NULL, so it fits only functions
// that return a PyObject pointer; value_len and value_getbuffer test the handle themselves because
// they report failure as -1. The handle is borrowed from self and must not be released by the
// method.
#define LIVE(h)                            \
  korvi_handle h = live(self);             \
  if (!h) return NULL

// The format must hold exactly one %s, which receives the engine's type name. The result is always
// NULL, so callers can return it directly.
static PyObject* type_error(const char* fmt, korvi_handle h) {
  return PyErr_Format(PyExc_TypeError, fmt, korvi_type_name(h));
}

// a malloc'd engine text as str (UTF-8, "replace"), freed here; NULL text raises by the error rule
static PyObject* engine_text(char* s) {
  if (!s) return korvi_raise();
  PyObject* r = PyUnicode_DecodeUTF8(s, (Py_ssize_t)strlen(s), "replace");
  korvi_free(s);
  return r;
}

// ---- object slots ---------------------------------------------------------------------------
static void value_dealloc(PyObject* self) {
  // No buffer export can be alive here, because each view holds a reference to this object in
  // view->obj. That is why exports is not checked before the engine memory is given back.
  ValueObject* v = (ValueObject*)self;
  if (v->handle) korvi_release(v->handle);
  if (v->flat) korvi_release(v->flat);
  v->handle = v->flat = 0;
  Py_TYPE(self)->tp_free(self);
}

static PyObject* value_repr(PyObject* self) {
  korvi_handle h = handle_of(self);
  // A repr should work on a released object too, so this reads the handle directly instead of
  // using live, which would raise.
  if (!h) return PyUnicode_FromString("<korvi.Value released>");
  char* s = korvi_format_plain(h);
  if (s) {
    PyObject* r = PyUnicode_FromFormat("<korvi.Value %s>\n%s", korvi_type_name(h), s);
    korvi_free(s);
    if (r) return r;
  }
  // Reached when the engine gave no text or the string could not be built. A pending exception
  // must be cleared before the shorter form is returned, since returning a result with an
  // exception set is an error in CPython.
  PyErr_Clear();
  return PyUnicode_FromFormat("<korvi.Value %s>", korvi_type_name(h));
}

static Py_ssize_t value_len(PyObject* self) {
  korvi_handle h = live(self);
  if (!h) return -1;
  int64_t n = korvi_count(h);
  // A negative length tells Python that an exception is set, so a negative engine count becomes 0
  // here. m_count passes the raw number on instead.
  return n < 0 ? 0 : (Py_ssize_t)n;
}

// ---- plain queries --------------------------------------------------------------------------
static PyObject* m_type(PyObject* self, PyObject*) { LIVE(h); return PyLong_FromLong(korvi_type(h)); }
static PyObject* m_type_name(PyObject* self, PyObject*) { LIVE(h); return PyUnicode_FromString(korvi_type_name(h)); }
static PyObject* m_count(PyObject* self, PyObject*) { LIVE(h); return PyLong_FromLongLong(korvi_count(h)); }
static PyObject* m_is_table(PyObject* self, PyObject*) { LIVE(h); return PyBool_FromLong(korvi_is_table(h)); }
static PyObject* m_is_dict(PyObject* self, PyObject*) { LIVE(h); return PyBool_FromLong(korvi_is_dict(h)); }
static PyObject* m_is_atom(PyObject* self, PyObject*) { LIVE(h); return PyBool_FromLong(korvi_is_atom(h)); }
static PyObject* m_ncols(PyObject* self, PyObject*) { LIVE(h); return PyLong_FromLong(korvi_table_ncols(h)); }
static PyObject* m_handle(PyObject* self, PyObject*) { return PyLong_FromUnsignedLongLong(handle_of(self)); }
static PyObject* m_is_released(PyObject* self, PyObject*) { return PyBool_FromLong(!handle_of(self)); }
static PyObject* m_flatten(PyObject* self, PyObject*) { LIVE(h); return wrap(korvi_flatten(h)); }

static PyObject* m_release(PyObject* self, PyObject*) {
  ValueObject* v = (ValueObject*)self;
  if (!v->handle) Py_RETURN_NONE;
  if (v->exports > 0)
    return PyErr_Format(PyExc_BufferError,
                        "korvi.Value.release(): %zd buffer export(s) still reading it (a NumPy "
                        "array or memoryview); drop them first", v->exports);
  korvi_handle h = v->handle, f = v->flat;
  // Both fields are cleared before the engine is called, so the object already counts as released
  // while its references are dropped. A second release() then stops at the first test and returns
  // None.
  v->handle = v->flat = 0;
  korvi_release(h);
  if (f) korvi_release(f);
  Py_RETURN_NONE;
}

static PyObject* m_format(PyObject* self, PyObject* args, PyObject* kw) {
  static const char* kws[] = {"plain", NULL};
  int plain = 1;
  if (!PyArg_ParseTupleAndKeywords(args, kw, "|p", (char**)kws, &plain)) return NULL;
  LIVE(h);
  return engine_text(plain ? korvi_format_plain(h) : korvi_format(h));
}

// ---- text and symbols -----------------------------------------------------------------------
static PyObject* m_to_str(PyObject* self, PyObject*) {
  LIVE(h);
  // The first call, with no buffer, only asks for the length; a negative answer means the value is
  // not a string. The second call needs room for a terminator as well: a text of 5 bytes gets a
  // buffer of 6. Decoding uses n rather than strlen, so zero bytes inside the text are kept.
  int64_t n = korvi_to_string(h, NULL, 0);
  if (n < 0) return type_error("korvi.Value of type '%s' is not a string", h);
  char* buf = (char*)PyMem_Malloc((size_t)n + 1);
  if (!buf) return PyErr_NoMemory();
  korvi_to_string(h, buf, n + 1);
  PyObject* r = PyUnicode_DecodeUTF8(buf, (Py_ssize_t)n, "replace");
  PyMem_Free(buf);
  return r;
}

PyObject* symbol_text(int32_t id) {
  const char* s = korvi_symbol_name(id);
  if (!s) {
    PyErr_SetString(PyExc_ValueError, "korvi.symbol_name: not a symbol id");
    return NULL;
  }
  // Unlike the text given to engine_text, this name is not freed here: it stays with the engine.
  return PyUnicode_DecodeUTF8(s, (Py_ssize_t)strlen(s), "replace");
}

// The distinct ids of n symbols in order of first occurrence: codes[i] is the position of
// ids[i]'s name in *names (a new list of str, one object per distinct id). An open-addressing
// table of ids (at least twice the distinct count, power of two) keeps it one pass.
struct SymSlot { int32_t id, code; };

// Ids 7, 3, 7 give codes 0, 1, 0 and a list with the names of 7 and 3. *names is set only on
// success, and the caller then owns the list; on failure the list and the table are freed here, an
// exception is pending and codes may be partly written.
static bool sym_codes(const int32_t* ids, int64_t n, int32_t* codes, PyObject** names) {
  PyObject* list = PyList_New(0);
  if (!list) return false;
  size_t cap = 16, used = 0;
  SymSlot* tab = (SymSlot*)PyMem_Malloc(cap * sizeof(SymSlot));
  if (!tab) { Py_DECREF(list); PyErr_NoMemory(); return false; }
  // A code of -1 marks a free slot. The id cannot do that job, and it stays uninitialised until
  // the slot is taken, so probes have to test code as well as id.
  for (size_t j = 0; j < cap; j++) tab[j].code = -1;
  for (int64_t i = 0; i < n; i++) {
    int32_t id = ids[i];
    // The mask works as a remainder only because cap is a power of two. With 16 slots, ids 1 and
    // 17 both start at slot 1, so the one that comes second moves on to the next free slot. The
    // probe ends because the table is never more than half full at this point.
    size_t j = ((uint32_t)id * 0x9E3779B1u) & (cap - 1);
    while (tab[j].code >= 0 && tab[j].id != id) j = (j + 1) & (cap - 1);
    if (tab[j].code < 0) {
      PyObject* s = symbol_text(id);
      if (!s) {
        // an id of a vector always names something; keep the pairing of codes and names
        PyErr_Clear();
        // An id without a name gets an empty string but still its own entry, so two such ids keep
        // different codes.
        s = PyUnicode_FromString("");
      }
      if (!s || PyList_Append(list, s) < 0) {
        Py_XDECREF(s);
        PyMem_Free(tab);
        Py_DECREF(list);
        return false;
      }
      // PyList_Append took its own reference, so the local one is dropped.
      Py_DECREF(s);
      tab[j].id = id;
      // One name is appended for each new slot, so used before the increment is exactly the
      // position of that name in the list.
      tab[j].code = (int32_t)used++;
      // Growth keeps at least half the slots free. With 16 slots the eighth distinct id still fits
      // (16 is not above 16), and the ninth doubles the table to 32 (18 is above 16).
      if (2 * used > cap) {
        size_t nc = cap * 2;
        SymSlot* nt = (SymSlot*)PyMem_Malloc(nc * sizeof(SymSlot));
        if (!nt) { PyMem_Free(tab); Py_DECREF(list); PyErr_NoMemory(); return false; }
        for (size_t k = 0; k < nc; k++) nt[k].code = -1;
        for (size_t k = 0; k < cap; k++) {
          if (tab[k].code < 0) continue;
          // Entries must be placed anew, because the start slot depends on the table size: ids 1
          // and 17 both start at slot 1 of 16, but at slots 17 and 1 of 32. The ids are already
          // distinct, so looking for a free slot is enough.
          size_t m = ((uint32_t)tab[k].id * 0x9E3779B1u) & (nc - 1);
          while (nt[m].code >= 0) m = (m + 1) & (nc - 1);
          nt[m] = tab[k];
        }
        PyMem_Free(tab);
        tab = nt, cap = nc;
        // The old j pointed into the freed table. The slot of id is looked up again because
        // codes[i] is read from tab[j] below; the search ends because id was moved along with the
        // rest.
        j = ((uint32_t)id * 0x9E3779B1u) & (cap - 1);
        while (nt[j].id != id || nt[j].code < 0) j = (j + 1) & (cap - 1);
      }
    }
    codes[i] = tab[j].code;
  }
  PyMem_Free(tab);
  *names = list;
  return true;
}

// the ids of a symbol vector (n may be 0 with no data), or false with the TypeError
static bool sym_vector(korvi_handle h, const int32_t** ids, int64_t* n) {
  int t = 0;
  *ids = (const int32_t*)korvi_get_vector_ptr(h, &t, n, NULL);
  // An empty vector may come with a null pointer, so null is accepted only when the count is 0.
  // The ids are not copied: they lie in the engine's value and may be read only while h is held.
  if (t == KORVI_T_SYMBOL_VEC && (*ids || korvi_count(h) == 0)) return true;
  type_error("korvi.Value of type '%s' is not a symbol vector", h);
  return false;
}

static PyObject* m_to_symbols(PyObject* self, PyObject*) {
  LIVE(h);
  // A symbol atom gives a single str, not a list of one. m_scalar relies on this branch.
  if (korvi_type(h) == KORVI_T_SYMBOL) {
    int ok = 0;
    int32_t id = korvi_to_symbol_id(h, &ok);
    if (!ok) return korvi_raise();
    return symbol_text(id);
  }
  const int32_t* ids;
  int64_t n;
  if (!sym_vector(h, &ids, &n)) return NULL;
  int32_t* codes = (int32_t*)PyMem_Malloc((size_t)(n ? n : 1) * sizeof(int32_t));
  if (!codes) return PyErr_NoMemory();
  PyObject* names;
  PyObject* r = NULL;
  if (sym_codes(ids, n, codes, &names)) {
    r = PyList_New((Py_ssize_t)n);
    for (int64_t i = 0; r && i < n; i++) {
      PyObject* s = PyList_GET_ITEM(names, codes[i]);
      // PyList_GET_ITEM lends its reference and PyList_SET_ITEM takes one over, so each use needs
      // its own. Repeated symbols thus share one str object.
      Py_INCREF(s);
      PyList_SET_ITEM(r, (Py_ssize_t)i, s);
    }
    Py_DECREF(names);
  }
  PyMem_Free(codes);
  return r;
}

static PyObject* m_symbol_codes(PyObject* self, PyObject*) {
  LIVE(h);
  const int32_t* ids;
  int64_t n;
  if (!sym_vector(h, &ids, &n)) return NULL;
  // The codes are written straight into the new bytes object, 4 bytes each in the machine's byte
  // order, so 3 symbols give 12 bytes. Filling it in place is allowed only because no other code
  // has seen the object yet.
  PyObject* codes = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)(n * 4));
  if (!codes) return NULL;
  PyObject* names;
  if (!sym_codes(ids, n, (int32_t*)PyBytes_AS_STRING(codes), &names)) {
    Py_DECREF(codes);
    return NULL;
  }
  PyObject* r = PyTuple_Pack(2, codes, names);
  Py_DECREF(codes);
  Py_DECREF(names);
  return r;
}

static PyObject* m_scalar(PyObject* self, PyObject*) {
  LIVE(h);
  int t = korvi_type(h), ok = 0;
  // The range test relies on the temporal atom codes lying side by side from DATE to TIMESPAN.
  // These atoms come back as plain integers without their unit. If a conversion reports failure
  // through ok, control falls through to the TypeError at the end.
  if (t == KORVI_T_INT || t == KORVI_T_LONG || (t >= KORVI_T_DATE && t <= KORVI_T_TIMESPAN)) {
    int64_t v = korvi_to_int(h, &ok);
    if (ok) return PyLong_FromLongLong(v);
  } else if (t == KORVI_T_FLOAT) {
    double v = korvi_to_float(h, &ok);
    if (ok) return PyFloat_FromDouble(v);
  } else if (t == KORVI_T_CHAR)
    return m_to_str(self, NULL);
  else if (t == KORVI_T_SYMBOL)
    return m_to_symbols(self, NULL);
  return type_error("korvi.Value of type '%s' is not a scalar", h);
}

// ---- tables and dicts -----------------------------------------------------------------------
// a column index in 0 .. 2^31-1, else -1 (with the IndexError set unless the int protocol failed)
static int col_index(PyObject* i) {
  int over = 0;
  long long v = PyLong_AsLongLongAndOverflow(i, &over);
  // -1 can be a real value, an overflow or a failed conversion, and only the last leaves an
  // exception pending. A Python index of -1 gets the IndexError, so there is no counting from the
  // end; 2**31 is refused before the cast to int could change it, and 2**70 is caught through
  // over.
  if (v == -1 && !over && PyErr_Occurred()) return -1;
  if (over || v < 0 || v > 0x7fffffffLL) {
    PyErr_SetString(PyExc_IndexError, "column index out of range");
    return -1;
  }
  return (int)v;
}

static PyObject* m_colname(PyObject* self, PyObject* i) {
  LIVE(h);
  int c = col_index(i);
  if (c < 0) return NULL;
  const char* s = korvi_table_colname(h, c);
  if (!s) {
    PyErr_SetString(PyExc_IndexError, "column index out of range");
    return NULL;
  }
  return PyUnicode_DecodeUTF8(s, (Py_ssize_t)strlen(s), "replace");
}

static PyObject* m_column(PyObject* self, PyObject* i) {
  LIVE(h);
  int c = col_index(i);
  if (c < 0) return NULL;
  // By its method text, the column count is -1 for a value that is not a table, so even index 0
  // ends in the IndexError here.
  if (c >= korvi_table_ncols(h)) {
    PyErr_SetString(PyExc_IndexError, "column index out of range");
    return NULL;
  }
  return wrap(korvi_table_column(h, c));
}

static PyObject* dict_part(PyObject* self, korvi_handle (*part)(korvi_handle)) {
  LIVE(h);
  if (!korvi_is_dict(h)) return type_error("korvi.Value of type '%s' is not a dictionary", h);
  return wrap(part(h));
}
static PyObject* m_keys(PyObject* self, PyObject*) { return dict_part(self, korvi_dict_keys); }
static PyObject* m_values(PyObject* self, PyObject*) { return dict_part(self, korvi_dict_values); }

// ---- through the engine-side functions ------------------------------------------------------
static PyObject* m_items(PyObject* self, PyObject*) {
  LIVE(h);
  int64_t n = korvi_count(h);
  if (n < 0) {
    PyErr_SetString(KorviError, "value has no item count");
    return NULL;
  }
  PyObject* list = PyList_New((Py_ssize_t)n);
  if (!list) return NULL;
  for (int64_t i = 0; i < n; i++) {
    // Only the index handle is made here and released after the call; h is borrowed from self. The
    // result goes to wrap, which owns it or raises. If one item fails, dropping the list also
    // frees the Values already stored, and its unfilled slots are allowed to be NULL.
    korvi_handle a[2] = {h, korvi_int(i)};
    korvi_handle r = korvi_call("pykorvi.at", a, 2);
    korvi_release(a[1]);
    PyObject* v = wrap(r);
    if (!v) { Py_DECREF(list); return NULL; }
    PyList_SET_ITEM(list, (Py_ssize_t)i, v);
  }
  return list;
}

static PyObject* m_equals(PyObject* self, PyObject* other) {
  // This check has to come before live(other), which casts to ValueObject without looking at the
  // type.
  if (!is_value(other)) {
    PyErr_SetString(PyExc_TypeError, "korvi.Value.equals: expected an korvi.Value");
    return NULL;
  }
  LIVE(h);
  korvi_handle o = live(other);
  if (!o) return NULL;
  korvi_handle a[2] = {h, o};
  korvi_handle r = korvi_call("pykorvi.match", a, 2);
  if (!r) return korvi_raise();
  int ok = 0;
  int64_t v = korvi_to_int(r, &ok);
  korvi_release(r);
  if (!ok) return korvi_raise();
  return PyBool_FromLong(v != 0);
}

static PyObject* m_to_bytes(PyObject* self, PyObject*) {
  LIVE(h);
  korvi_handle r = korvi_call("pykorvi.ser", &h, 1);
  if (!r) return korvi_raise();
  // The bytes are sized by the engine's length, not by a terminator, so zero bytes in the
  // serialised data survive.
  int64_t n = korvi_to_string(r, NULL, 0);
  if (n < 0) {
    korvi_release(r);
    PyErr_SetString(KorviError, "korvi: `ser gave no bytes");
    return NULL;
  }
  PyObject* b = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)n);
  if (b) korvi_to_string(r, PyBytes_AS_STRING(b), n + 1);  // a bytes object keeps a NUL slot
  korvi_release(r);
  return b;
}

static PyObject* m_reduce(PyObject* self, PyObject*) {
  PyObject* b = m_to_bytes(self, NULL);
  if (!b) return NULL;
  PyObject* pkg = PyImport_ImportModule("korvi");
  PyObject* f = pkg ? PyObject_GetAttrString(pkg, "_unpickle") : NULL;
  Py_XDECREF(pkg);
  // Gives pickle the pair (korvi._unpickle, (bytes,)), so loading calls that function with the
  // bytes. Py_BuildValue takes its own references, hence both locals are dropped afterwards. If
  // the import or the lookup failed, f is NULL and that exception is passed on.
  PyObject* r = f ? Py_BuildValue("(O(O))", f, b) : NULL;
  Py_XDECREF(f);
  Py_DECREF(b);
  return r;
}

// a table or keyed table as a pandas DataFrame, through the korvi package's converter
static PyObject* m_to_pandas(PyObject* self, PyObject*) {
  // The handle is fetched only to raise early for a released Value; the converter receives self.
  LIVE(h);
  (void)h;
  PyObject* mod = PyImport_ImportModule("korvi._pandas");
  PyObject* f = mod ? PyObject_GetAttrString(mod, "to_dataframe") : NULL;
  Py_XDECREF(mod);
  PyObject* r = f ? PyObject_CallOneArg(f, self) : NULL;
  Py_XDECREF(f);
  return r;
}

// ---- buffer export --------------------------------------------------------------------------
static const char* buffer_format(int type, int bits) {
  switch (type) {
    case KORVI_T_BYTE_VEC: return "b";
    case KORVI_T_SHORT_VEC: return "h";
    case KORVI_T_INT_VEC: case KORVI_T_SYMBOL_VEC: return "i";
    case KORVI_T_LONG_VEC: return "q";
    case KORVI_T_FLOAT_VEC: return "d";
    case KORVI_T_CHAR_VEC: return "B";
  }
  if (type >= KORVI_T_DATE_VEC && type <= KORVI_T_TIMESPAN_VEC) return bits == 64 ? "q" : bits == 32 ? "i" : NULL;
  return NULL;
}

static int value_getbuffer(PyObject* self, Py_buffer* view, int flags) {
  if (!view) {
    PyErr_SetString(PyExc_BufferError, "NULL view in Value.__buffer__");
    return -1;
  }
  ValueObject* v = (ValueObject*)self;
  if (!v->handle) {
    raise_released(PyExc_BufferError);
    return -1;
  }
  int type = 0, bits = 0;
  int64_t n = 0;
  void* p = korvi_get_vector_ptr(v->handle, &type, &n, &bits);
  if (type == KORVI_T_RANGE) {  // a lazy range exports the long vector it stands for
    // The flattened copy is made once and kept in flat, so later exports of the same range share
    // its memory. It lives until the Value is released or deallocated. The second pointer query
    // also replaces type, n and bits, so the format below is chosen for the flattened vector.
    if (!v->flat && !(v->flat = korvi_flatten(v->handle))) {
      korvi_raise();
      return -1;
    }
    p = korvi_get_vector_ptr(v->flat, &type, &n, &bits);
  }
  const char* fmt = p ? buffer_format(type, bits) : NULL;
  if (!fmt) {
    PyErr_Format(PyExc_BufferError,
                 "korvi.Value of type '%s' has no flat buffer to export (use .items(), "
                 ".to_str() or .scalar() instead)", korvi_type_name(v->handle));
    return -1;
  }
  Py_ssize_t isz = bits / 8;
  view->buf = p;
  view->obj = self;
  Py_INCREF(self);
  view->itemsize = isz;
  // The buffer protocol wants len in bytes: 3 longs of 64 bits give an itemsize of 8 and a len of
  // 24.
  view->len = (Py_ssize_t)n * isz;
  view->readonly = 1;
  view->ndim = 1;
  view->format = (flags & PyBUF_FORMAT) ? (char*)fmt : NULL;
  view->shape = NULL;
  view->strides = NULL;
  view->suboffsets = NULL;
  view->internal = NULL;
  if (flags & PyBUF_WRITABLE) {
    PyErr_SetString(PyExc_BufferError, "korvi.Value buffers are read-only");
    // On failure the view must hold no object, so the reference just taken is given back and obj
    // becomes NULL. exports has not been raised yet, so there is nothing else to undo.
    Py_CLEAR(view->obj);
    return -1;
  }
  if ((flags & PyBUF_ND) == PyBUF_ND) {
    // one block holds the shape and the strides; the release frees it through shape
    Py_ssize_t* s = (Py_ssize_t*)PyMem_Malloc(2 * sizeof(Py_ssize_t));
    if (!s) {
      Py_CLEAR(view->obj);
      PyErr_NoMemory();
      return -1;
    }
    s[0] = (Py_ssize_t)n, s[1] = isz;
    view->shape = s;
    // PyBUF_STRIDES contains the PyBUF_ND bit, so the whole mask must be compared; a plain bit
    // test would also succeed for a request that asked only for the shape. For 3 longs the block
    // holds shape 3 and stride 8.
    if ((flags & PyBUF_STRIDES) == PyBUF_STRIDES) view->strides = s + 1;
  }
  // Counted last, once no step can fail, because Python calls value_releasebuffer only for exports
  // that succeeded.
  v->exports++;
  return 0;
}

static void value_releasebuffer(PyObject* self, Py_buffer* view) {
  ValueObject* v = (ValueObject*)self;
  // shape is NULL when the consumer did not ask for it, and PyMem_Free accepts that. The reference
  // in view->obj is not dropped here, since PyBuffer_Release does it after this call.
  PyMem_Free(view->shape);
  view->shape = NULL;
  view->strides = NULL;
  if (v->exports > 0) v->exports--;
}

// ---- the type -------------------------------------------------------------------------------
#define M0(name, fn, doc) {name, (PyCFunction)fn, METH_NOARGS, doc}
// METH_O hands over the single argument unchecked, so col_index and m_equals test its type
// themselves.
#define M1(name, fn, doc) {name, (PyCFunction)fn, METH_O, doc}
static PyMethodDef value_methods[] = {
    M0("type", m_type, "Korvi type code (see korvi.T_*)."),
    M0("type_name", m_type_name, "Human-readable type name."),
    M0("count", m_count, "Element count (rows, for a table)."),
    M0("is_table", m_is_table, "True if this is an Korvi table."),
    M0("is_dict", m_is_dict, "True if this is an Korvi dictionary."),
    M0("is_atom", m_is_atom, "True if this is a scalar atom."),
    M0("handle", m_handle, "The raw 64-bit engine handle (diagnostics only; 0 once released)."),
    M0("release", m_release, "Give the engine value back now. Refused while a buffer export is alive; idempotent."),
    M0("is_released", m_is_released, "True once release() has run."),
    M0("flatten", m_flatten, "Materialise a lazy range; identity otherwise."),
    {"format", (PyCFunction)(void (*)(void))m_format, METH_VARARGS | METH_KEYWORDS,
     "Render as the REPL would. format(plain=True) strips ANSI colour."},
    M0("to_str", m_to_str, "Decode a char vector to str."),
    M0("to_symbols", m_to_symbols, "Decode a symbol vector to a list of str."),
    M0("symbol_codes", m_symbol_codes, "(int32 codes as bytes, distinct names) of a symbol vector: a categorical."),
    M0("scalar", m_scalar, "Convert an atom to the natural Python scalar (temporal atoms: their raw number)."),
    M0("ncols", m_ncols, "Column count of a table, or -1."),
    M1("colname", m_colname, "Name of column i."),
    M1("column", m_column, "Column i as a Value (flattened)."),
    M0("keys", m_keys, "Dictionary keys as a Value."),
    M0("values", m_values, "Dictionary values as a Value."),
    M0("items", m_items, "Explode a general list into a list of Values."),
    M1("equals", m_equals, "Engine match (`~`): same type, shape and values."),
    M0("to_bytes", m_to_bytes, "The engine's own serialisation (`ser) of this value."),
    M0("__reduce__", m_reduce, "Pickle support, through to_bytes()/from_bytes()."),
    M0("to_pandas", m_to_pandas, "A table as a pandas DataFrame (a keyed table: its keys as the index)."),
    {NULL, NULL, 0, NULL}};

// Only the length slot is filled: len(v) works, while v[i] is not supported.
static PySequenceMethods value_as_sequence = {value_len};
static PyBufferProcs value_as_buffer = {value_getbuffer, value_releasebuffer};

PyTypeObject ValueType = {PyVarObject_HEAD_INIT(NULL, 0) "korvi._korvi.Value"};

int value_type_ready() {
  ValueType.tp_basicsize = sizeof(ValueObject);
  ValueType.tp_itemsize = 0;
  ValueType.tp_dealloc = value_dealloc;
  ValueType.tp_repr = value_repr;
  ValueType.tp_as_sequence = &value_as_sequence;
  ValueType.tp_as_buffer = &value_as_buffer;
  // no constructor and no subclasses: instances come only from the module
  ValueType.tp_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION;
  ValueType.tp_doc =
      "An owned handle on a value inside the Korvi engine.\n\nFlat vectors export the PEP 3118 "
      "buffer protocol, so\nnumpy.asarray(v), memoryview(v) and pyarrow.py_buffer(v)\nare all "
      "zero-copy and all keep the engine value alive for\nas long as they exist.";
  ValueType.tp_methods = value_methods;
  // Returns 0, or -1 with an exception set. PyType_Ready also fills inherited slots such as
  // tp_free, which value_dealloc calls.
  return PyType_Ready(&ValueType);
}

PyObject* wrap(korvi_handle h) {
  if (!h) return korvi_raise();
  ValueObject* v = PyObject_New(ValueObject, &ValueType);
  if (!v) {
    korvi_release(h);
    return NULL;
  }
  // PyObject_New leaves the fields after the object header uninitialised, so all three must be set
  // before the object can be dropped; otherwise value_dealloc could release a random number as the
  // flat handle.
  v->handle = h;
  v->exports = 0;
  v->flat = 0;
  return (PyObject*)v;
}
