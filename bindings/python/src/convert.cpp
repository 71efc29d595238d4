// convert.cpp: Python objects into engine values: scalars, text and bytes, Values, the
// convert hook, mappings as dicts with symbol keys, PEP 3118 buffers as typed vectors (one
// copy, or one pass through a temporary array) and other sequences as lists.
#include "pykorvi.h"
#include "named.h"
#include <string.h>
#include <type_traits>

// ---- what the converter does not take -------------------------------------------------------
static const char TAKES[] =
    "convert takes None, bool, int, float, str, bytes, a korvi.Value, a dict (its keys become "
    "symbols), a 1-D buffer of integers, floats, bools or bytes (a NumPy array, say), a sequence "
    "of these, datetime values, NumPy datetime64/timedelta64 data and pandas DataFrames";

// the name of obj's type with its module (pandas.core.frame.DataFrame), builtins left out
static PyObject* type_name(PyObject* obj) {
  PyTypeObject* t = Py_TYPE(obj);
  if (!(t->tp_flags & Py_TPFLAGS_HEAPTYPE)) return PyUnicode_FromString(t->tp_name);
  PyObject* mod = PyObject_GetAttrString((PyObject*)t, "__module__");
  PyObject* qn = PyObject_GetAttrString((PyObject*)t, "__qualname__");
  PyObject* r = NULL;
  if (qn && PyUnicode_Check(qn)) {
    if (mod && PyUnicode_Check(mod) && PyUnicode_CompareWithASCIIString(mod, "builtins"))
      r = PyUnicode_FromFormat("%U.%U", mod, qn);
    else r = Py_NewRef(qn);
  }
  Py_XDECREF(mod);
  Py_XDECREF(qn);
  if (!r) PyErr_Clear(), r = PyUnicode_FromString(t->tp_name);
  return r;
}

// TypeError: obj's type does not convert (why: NULL, or a clause that says why); returns 0
static korvi_handle not_taken(PyObject* obj, const char* why) {
  PyObject* name = type_name(obj);
  if (!name) return 0;
  if (why) PyErr_Format(PyExc_TypeError, "korvi: cannot convert %U to an Korvi value (%s); %s", name, why, TAKES);
  else PyErr_Format(PyExc_TypeError, "korvi: cannot convert %U to an Korvi value; %s", name, TAKES);
  Py_DECREF(name);
  return 0;
}

// ---- names with values (dicts, tables) ------------------------------------------------------
bool named_alloc(Named* t, Py_ssize_t n) {
  size_t cap = (size_t)(n > 0 ? n : 1);
  t->n = n, t->used = 0;
  t->texts = (const char**)PyMem_Calloc(cap, sizeof(char*));
  t->strs = (PyObject**)PyMem_Calloc(cap, sizeof(PyObject*));
  t->hs = (korvi_handle*)PyMem_Calloc(cap, sizeof(korvi_handle));
  if (t->texts && t->strs && t->hs) return true;
  named_free(t);
  PyErr_NoMemory();
  return false;
}

bool named_set(Named* t, Py_ssize_t i, PyObject* name, PyObject* val) {
  t->used = i + 1;
  t->strs[i] = PyObject_Str(name);
  t->texts[i] = t->strs[i] ? PyUnicode_AsUTF8(t->strs[i]) : NULL;
  t->hs[i] = t->texts[i] ? to_korvi(val) : 0;
  return t->hs[i] != 0;
}

void named_free(Named* t) {
  for (Py_ssize_t j = 0; j < t->used; j++) {
    korvi_release(t->hs[j]);
    Py_XDECREF(t->strs[j]);
  }
  PyMem_Free(t->texts);
  PyMem_Free(t->strs);
  PyMem_Free(t->hs);
  t->texts = NULL, t->strs = NULL, t->hs = NULL, t->used = 0;
}

static korvi_handle mapping_to_korvi(PyObject* obj) {
  PyObject* keys = PyMapping_Keys(obj);
  PyObject* ks = keys ? PySequence_Fast(keys, "korvi: mapping keys are not a sequence") : NULL;
  Py_XDECREF(keys);
  if (!ks) return 0;
  Py_ssize_t n = PySequence_Fast_GET_SIZE(ks);
  korvi_handle r = 0;
  Named t;
  if (named_alloc(&t, n)) {
    bool ok = true;
    for (Py_ssize_t i = 0; ok && i < n; i++) {
      PyObject* key = PySequence_Fast_GET_ITEM(ks, i);
      PyObject* val = PyObject_GetItem(obj, key);
      ok = val && named_set(&t, i, key, val);
      Py_XDECREF(val);
    }
    if (ok) r = korvi_make_dict(t.texts, t.hs, (int)n);
    named_free(&t);
  }
  Py_DECREF(ks);
  return r;
}

// room for n items of size bytes each (n of 0 still gives a block); MemoryError, with nothing
// allocated, for 2^32 items or more: no engine value holds them (a __len__ or shape that
// claims 2^61 items, or a view repeating one item 2^32 times, is refused before gigabytes
// are asked for and filled)
static void* items_alloc(Py_ssize_t n, size_t size) {
  if (n < 0 || (uint64_t)n >> 32) {
    PyErr_Format(PyExc_MemoryError, "korvi: %zd items are more than a Korvi value holds (2^32 - 1)", n);
    return NULL;
  }
  void* p = PyMem_Malloc((size_t)(n ? n : 1) * size);
  if (!p) PyErr_NoMemory();
  return p;
}

static korvi_handle sequence_to_korvi(PyObject* obj) {
  Py_ssize_t n = PySequence_Size(obj);
  if (n < 0) {  // an item access without a length
    if (PyErr_ExceptionMatches(PyExc_TypeError)) PyErr_Clear(), not_taken(obj, "it has no length");
    return 0;
  }
  korvi_handle* hs = (korvi_handle*)items_alloc(n, sizeof(korvi_handle));
  if (!hs) return 0;
  korvi_handle r = 0;
  Py_ssize_t i = 0;
  for (; i < n; i++) {
    PyObject* item = PySequence_GetItem(obj, i);
    // no item at a position below the length: the object is indexed by keys or labels (a
    // DataFrame by its column names), not a sequence
    if (!item && PyErr_ExceptionMatches(PyExc_LookupError)) {
      PyErr_Clear();
      char why[96];
      snprintf(why, sizeof why, "it has a length of %zd but no item at position %zd", n, i);
      not_taken(obj, why);
    }
    hs[i] = item ? to_korvi(item) : 0;
    Py_XDECREF(item);
    if (!hs[i]) break;
  }
  if (i == n) {
    r = korvi_make_list(hs, n);
    if (!r) korvi_raise();
  }
  for (Py_ssize_t j = 0; j < i; j++) korvi_release(hs[j]);
  PyMem_Free(hs);
  return r;
}

// ---- buffers --------------------------------------------------------------------------------
enum BufClass { B_SINT, B_UINT, B_BOOL, B_FLOAT, B_BYTES };

// the class of a one-letter format with an optional byte-order prefix; false: no equivalent
static bool buffer_class(const char* f, BufClass* cls, bool* big) {
  *big = false;
  if (*f == '@' || *f == '=' || *f == '<') f++;
  else if (*f == '>' || *f == '!') *big = true, f++;
  if (!f[0] || f[1]) return false;
  switch (f[0]) {
    case '?': *cls = B_BOOL; return true;
    case 'b': case 'h': case 'i': case 'l': case 'q': case 'n': *cls = B_SINT; return true;
    case 'H': case 'I': case 'L': case 'Q': case 'N': *cls = B_UINT; return true;
    case 'e': case 'f': case 'd': *cls = B_FLOAT; return true;
    case 'B': case 'c': case 's': *cls = B_BYTES; return true;
  }
  return false;
}

static inline uint8_t bswap(uint8_t v) { return v; }
static inline uint16_t bswap(uint16_t v) { return __builtin_bswap16(v); }
static inline uint32_t bswap(uint32_t v) { return __builtin_bswap32(v); }
static inline uint64_t bswap(uint64_t v) { return __builtin_bswap64(v); }

template <typename U>
static inline U load(const char* p, bool swap) {
  U v;
  memcpy(&v, p, sizeof v);
  return swap ? bswap(v) : v;
}

// n integers of U's width at base + i * st into 64-bit items; an unsigned item of 2^63 or more
// raises the overflow error
template <typename U>
static bool gather_ints(const char* base, Py_ssize_t st, Py_ssize_t n, bool swap, bool sign, int64_t* o) {
  typedef std::make_signed_t<U> S;
  for (Py_ssize_t i = 0; i < n; i++) {
    U u = load<U>(base + i * st, swap);
    if (sign) o[i] = (int64_t)(S)u;
    else if (sizeof(U) == 8 && (uint64_t)u >> 63) {
      PyErr_Format(PyExc_OverflowError,
                   "korvi: unsigned value %llu at index %zd does not fit Korvi's int64",
                   (unsigned long long)u, i);
      return false;
    } else o[i] = (int64_t)u;
  }
  return true;
}

static bool gather_floats(char ch, const char* base, Py_ssize_t st, Py_ssize_t n, bool swap, bool big, double* o) {
  for (Py_ssize_t i = 0; i < n; i++) {
    const char* p = base + i * st;
    if (ch == 'e') {
      o[i] = PyFloat_Unpack2(p, !big);
      if (o[i] == -1.0 && PyErr_Occurred()) return false;
    } else if (ch == 'f') {
      uint32_t u = load<uint32_t>(p, swap);
      float f;
      memcpy(&f, &u, 4);
      o[i] = f;
    } else {
      uint64_t u = load<uint64_t>(p, swap);
      memcpy(&o[i], &u, 8);
    }
  }
  return true;
}

// a one-item char vector's item as a char atom
static korvi_handle char_atom(char c) {
  korvi_handle a[2] = {korvi_from_bytes(&c, 1), korvi_int(0)};
  korvi_handle r = a[0] ? korvi_call("pykorvi.at", a, 2) : 0;
  korvi_release(a[0]);
  korvi_release(a[1]);
  return r;
}

// a buffer of items the engine has no type for: the format, the object's type, which buffers
// convert, and for Python objects or text (a string column's array) the way through a list
static PyObject* format_error(const Py_buffer* v, const char* f) {
  PyObject* name = v->obj ? type_name(v->obj) : PyUnicode_FromString("the object");
  if (!name) return NULL;
  size_t k = strlen(f);
  bool items = (k == 1 && f[0] == 'O') || (k && f[k - 1] == 'w');
  PyErr_Format(PyExc_TypeError,
               "korvi: buffer format '%s' has no Korvi equivalent, so %U does not convert: a buffer "
               "converts when it holds integers, floats, bools or single bytes%s",
               f, name, items ? "; its items (strings, say) convert as a list: pass x.tolist()" : "");
  Py_DECREF(name);
  return NULL;
}

// the items of a buffer view: a vector, or an atom for a 0-dimensional buffer
static korvi_handle buffer_items(const Py_buffer* v) {
  if (v->ndim >= 2) {
    PyErr_SetString(PyExc_TypeError,
                    "korvi: only 1-D buffers convert to an Korvi vector (ravel() or pass a list of vectors)");
    return 0;
  }
  Py_ssize_t isz = v->itemsize > 0 ? v->itemsize : 1;
  Py_ssize_t n = v->ndim == 0 ? 1 : v->shape ? v->shape[0] : v->len / isz;
  Py_ssize_t st = v->ndim == 1 && v->strides ? v->strides[0] : isz;
  const char* fmt = v->format ? v->format : "B";
  BufClass cls;
  bool big;
  if (!buffer_class(fmt, &cls, &big)) return format_error(v, fmt), 0;
  char ch = fmt[strlen(fmt) - 1];
  const bool host_big = __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__;
  bool swap = big != host_big;
  if (cls == B_FLOAT && isz != (ch == 'e' ? 2 : ch == 'f' ? 4 : 8)) return format_error(v, fmt), 0;
  if ((cls == B_BYTES || cls == B_BOOL) && isz != 1) return format_error(v, fmt), 0;
  if ((cls == B_SINT || cls == B_UINT) && isz != 1 && isz != 2 && isz != 4 && isz != 8) {
    PyErr_Format(PyExc_TypeError, "korvi: %zd-byte integers have no Korvi equivalent", isz);
    return 0;
  }
  const char* base = (const char*)v->buf;
  // contiguous native items of the engine's own widths: one block copy
  if (v->ndim == 1 && st == isz && !swap) {
    if (ch == 'd' && isz == 8) return korvi_from_float64((const double*)base, n);
    if ((ch == 'n' || ch == 'q' || ch == 'l') && isz == 8) return korvi_from_int64((const int64_t*)base, n);
    if ((ch == 'l' || ch == 'i') && isz == 4) return korvi_from_int32((const int32_t*)base, n);
    if (cls == B_BYTES) return korvi_from_bytes(base, n);
  }
  if (cls == B_BYTES) {
    if (v->ndim == 0) return char_atom(base[0]);
    char* o = (char*)items_alloc(n, 1);
    if (!o) return 0;
    for (Py_ssize_t i = 0; i < n; i++) o[i] = base[i * st];
    korvi_handle r = korvi_from_bytes(o, n);
    PyMem_Free(o);
    return r;
  }
  // one temporary array of 64-bit items
  void* tmp = items_alloc(n, 8);
  if (!tmp) return 0;
  korvi_handle r = 0;
  bool ok;
  if (cls == B_FLOAT) ok = gather_floats(ch, base, st, n, swap, big, (double*)tmp);
  else if (cls == B_BOOL) {
    int64_t* o = (int64_t*)tmp;
    for (Py_ssize_t i = 0; i < n; i++) o[i] = base[i * st] != 0;
    ok = true;
  } else {
    bool sign = cls == B_SINT;
    int64_t* o = (int64_t*)tmp;
    switch (isz) {
      case 1: ok = gather_ints<uint8_t>(base, st, n, swap, sign, o); break;
      case 2: ok = gather_ints<uint16_t>(base, st, n, swap, sign, o); break;
      case 4: ok = gather_ints<uint32_t>(base, st, n, swap, sign, o); break;
      default: ok = gather_ints<uint64_t>(base, st, n, swap, sign, o); break;
    }
  }
  if (ok) {
    if (cls == B_FLOAT) r = v->ndim ? korvi_from_float64((double*)tmp, n) : korvi_float(*(double*)tmp);
    else r = v->ndim ? korvi_from_int64((int64_t*)tmp, n) : korvi_int(*(int64_t*)tmp);
  }
  PyMem_Free(tmp);
  return r;
}

// 0 without an exception when obj gives no strided buffer (the sequence rule runs next)
static korvi_handle buffer_to_korvi(PyObject* obj) {
  Py_buffer v;
  if (PyObject_GetBuffer(obj, &v, PyBUF_RECORDS_RO) < 0) {
    PyErr_Clear();
    return 0;
  }
  korvi_handle r = buffer_items(&v);
  PyBuffer_Release(&v);
  if (!r && !PyErr_Occurred()) korvi_raise();
  return r;
}

// ---- the rules ------------------------------------------------------------------------------
// the convert hook's answer: 1 a handle in *h, 0 no answer (None), -1 failure
static int ask_hook(PyObject* obj, korvi_handle* h) {
  PyObject* r = PyObject_CallOneArg(convert_hook, obj);
  if (!r) return -1;
  int rc = 0;
  if (r == Py_None) rc = 0;
  else if (is_value(r)) {
    *h = handle_of(r);
    if (*h) korvi_retain(*h), rc = 1;
    else raise_released(KorviError), rc = -1;
  } else {
    PyErr_SetString(PyExc_TypeError, "korvi: the convert hook must return an korvi.Value or None");
    rc = -1;
  }
  Py_DECREF(r);
  return rc;
}

static korvi_handle nested(korvi_handle (*f)(PyObject*), PyObject* obj) {
  if (Py_EnterRecursiveCall(" while converting a Python object to a Korvi value")) return 0;
  korvi_handle r = f(obj);
  Py_LeaveRecursiveCall();
  return r;
}

korvi_handle to_korvi(PyObject* obj) {
  if (obj == Py_None) return korvi_null();
  if (is_value(obj)) {
    korvi_handle h = handle_of(obj);
    if (!h) return raise_released(KorviError), 0;
    return korvi_retain(h);
  }
  if (PyBool_Check(obj)) return korvi_int(obj == Py_True);
  if (PyLong_Check(obj)) {
    long long v = PyLong_AsLongLong(obj);
    if (v == -1 && PyErr_Occurred()) return 0;
    return korvi_int(v);
  }
  if (PyFloat_Check(obj)) return korvi_float(PyFloat_AsDouble(obj));
  if (PyUnicode_Check(obj)) {
    Py_ssize_t n;
    const char* s = PyUnicode_AsUTF8AndSize(obj, &n);
    return s ? korvi_from_bytes(s, n) : 0;
  }
  if (PyBytes_Check(obj)) return korvi_from_bytes(PyBytes_AS_STRING(obj), PyBytes_GET_SIZE(obj));
  PyTypeObject* t = Py_TYPE(obj);
  if (convert_hook && t != &PyDict_Type && t != &PyTuple_Type && t != &PyList_Type) {
    korvi_handle h = 0;
    int rc = ask_hook(obj, &h);
    if (rc) return rc > 0 ? h : 0;
  }
  if (PyDict_Check(obj) ||
      (PyMapping_Check(obj) && !PySequence_Check(obj) && PyObject_HasAttrString(obj, "keys")))
    return nested(mapping_to_korvi, obj);
  if (PyObject_CheckBuffer(obj)) {
    korvi_handle h = buffer_to_korvi(obj);
    if (h || PyErr_Occurred()) return h;
  }
  if (PySequence_Check(obj)) return nested(sequence_to_korvi, obj);
  return not_taken(obj, NULL);
}
