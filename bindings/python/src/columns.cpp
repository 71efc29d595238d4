// columns.cpp: whole columns between Python and the engine at memory speed, for symbols() and
// the package's NumPy and pandas conversions. Temporal columns pass in one loop that moves the
// epoch and the unit and keeps the nulls, in chunks on a few threads for long columns; symbols
// go through a table of each distinct object and a dict of each distinct text, so a name is
// interned, decoded or made a str once however often it repeats.
#include "pykorvi.h"
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static const int64_t NAT = INT64_MIN;  // NumPy's NaT and the engine's 64-bit null
static const int32_t NI = INT32_MIN;   // the engine's 32-bit null
static const uint64_t PHI = 0x9E3779B97F4A7C15ull;
// slot of key k in a table of cap slots (a power of two, at least 2): the top bits of k times PHI
static inline size_t fib(uint64_t k, size_t cap) { return (size_t)((k * PHI) >> (64 - __builtin_ctzll(cap))); }

// ---- chunks on threads ----------------------------------------------------------------------
// Long columns are cut into chunks run on threads of their own, each on raw memory only (no
// Python object, no engine call); the calling thread, which holds the interpreter lock, runs
// the first. Up to 8 threads (KORVI_THREADS, when set, caps them as it caps the engine's pool).
enum : int64_t { CHUNKED = 1 << 20 };
struct Chunk {
  void (*f)(void*, int64_t, int64_t, int);
  void* ctx;
  int64_t a, b;
  int k;
};
static void* chunk_main(void* p) {
  Chunk* c = (Chunk*)p;
  c->f(c->ctx, c->a, c->b, c->k);
  return NULL;
}
static int chunk_threads(int64_t n) {
  if (n < CHUNKED) return 1;
  long t = sysconf(_SC_NPROCESSORS_ONLN);
  const char* e = getenv("KORVI_THREADS");
  if (e && atoi(e) > 0 && atoi(e) < t) t = atoi(e);
  if (t > 8) t = 8;
  if (t > n / (CHUNKED / 2)) t = (long)(n / (CHUNKED / 2));
  return t < 1 ? 1 : (int)t;
}
// f(ctx, from, to, chunk) over the chunks of [0, n); returns the chunk count (at most 8)
static int chunks(int64_t n, void (*f)(void*, int64_t, int64_t, int), void* ctx) {
  int T = chunk_threads(n);
  Chunk c[8];
  pthread_t th[8];
  bool started[8] = {false};
  for (int k = 0; k < T; k++) c[k] = {f, ctx, n * k / T, n * (k + 1) / T, k};
  for (int k = 1; k < T; k++) started[k] = pthread_create(&th[k], NULL, chunk_main, &c[k]) == 0;
  chunk_main(&c[0]);
  for (int k = 1; k < T; k++) {
    if (started[k]) pthread_join(th[k], NULL);
    else chunk_main(&c[k]);  // no thread to be had: run it here
  }
  return T;
}

// ---- temporal columns ---------------------------------------------------------------------
// in: int64 counts (NaT the null) to engine items: v * scale - shift, exactly, NaT the target's
// null; a value whose result lies beyond 64 bits (-2^63 being the null) or 32 for the 32-bit
// types marks its chunk bad
struct TemporalIn {
  const int64_t* src;
  void* dst;
  int64_t per, scale, shift;  // per: the first product (to nanoseconds), which must fit 64 bits itself
  bool wide;
  bool bad[8];
};
static void temporal_in_chunk(void* c_, int64_t a, int64_t b, int k) {
  TemporalIn* c = (TemporalIn*)c_;
  const int64_t* s = c->src;
  int64_t sc = c->scale, sh = c->shift, per = c->per;
  bool bad = false;
  if (per != 1) {  // NumPy's coarser units: the nanoseconds, then the epoch
    int64_t* d = (int64_t*)c->dst;
    for (int64_t i = a; i < b; i++) {
      int64_t v = s[i];
      __int128 ns = (__int128)v * per, r = ns * sc - sh;
      bool nat = v == NAT;
      bad |= !nat && (ns < -INT64_MAX || ns > INT64_MAX || r < -INT64_MAX || r > INT64_MAX);
      d[i] = nat ? NAT : (int64_t)r;
    }
  } else if (c->wide) {
    int64_t* d = (int64_t*)c->dst;
    if (sc == 1)
      for (int64_t i = a; i < b; i++) {
        int64_t v = s[i], r = (int64_t)((uint64_t)v - (uint64_t)sh);
        bool nat = v == NAT, over = (((v ^ sh) & (v ^ r)) < 0) || r == NAT;
        bad |= !nat && over;
        d[i] = nat ? NAT : r;
      }
    else
      for (int64_t i = a; i < b; i++) {
        int64_t v = s[i];
        __int128 r = (__int128)v * sc - sh;  // exact: the product alone may pass 64 bits
        bool nat = v == NAT;
        bad |= !nat && (r < -INT64_MAX || r > INT64_MAX);
        d[i] = nat ? NAT : (int64_t)r;
      }
  } else {
    int32_t* d = (int32_t*)c->dst;
    for (int64_t i = a; i < b; i++) {
      int64_t v = s[i];
      __int128 r = (__int128)v * sc - sh;
      bool nat = v == NAT;
      bad |= !nat && r != (int32_t)r;
      d[i] = nat ? NI : (int32_t)r;
    }
  }
  c->bad[k] = bad;
}

// _temporal_in(buffer of int64, public type, per, scale, shift) -> Value of v * per * scale -
// shift (per > 1 only for the 64-bit types), or None when a value does not fit (the caller's
// general route then raises what it raises)
PyObject* f_temporal_in(PyObject*, PyObject* args) {
  PyObject* obj;
  int type;
  long long per, scale, shift;
  if (!PyArg_ParseTuple(args, "OiLLL", &obj, &type, &per, &scale, &shift)) return NULL;
  bool wide = type == KORVI_T_TIMESTAMP_VEC || type == KORVI_T_TIMESPAN_VEC;
  if (type < KORVI_T_DATE_VEC || type > KORVI_T_TIMESPAN_VEC || scale < 1 || per < 1 || (per > 1 && !wide)) {
    PyErr_SetString(PyExc_ValueError, "korvi._temporal_in: not a temporal type and unit");
    return NULL;
  }
  Py_buffer b;
  if (PyObject_GetBuffer(obj, &b, PyBUF_C_CONTIGUOUS | PyBUF_FORMAT) < 0) return NULL;
  if (b.itemsize != 8 || !b.format || !strchr("qln", b.format[strlen(b.format) - 1]) ||
      strchr(b.format, '>') || strchr(b.format, '!')) {
    PyBuffer_Release(&b);
    PyErr_SetString(PyExc_TypeError, "korvi._temporal_in: expected native int64 items");
    return NULL;
  }
  int64_t n = (int64_t)(b.len / 8);
  void* d;
  korvi_handle h = korvi_new_vector(type, n, &d);
  if (!h) {
    PyBuffer_Release(&b);
    return korvi_raise();
  }
  TemporalIn c = {(const int64_t*)b.buf, d, per, scale, shift, wide, {false}};
  int T = chunks(n, temporal_in_chunk, &c);
  PyBuffer_Release(&b);
  for (int k = 0; k < T; k++)
    if (c.bad[k]) {
      korvi_release(h);
      Py_RETURN_NONE;
    }
  return wrap(h);
}

// out: engine items (32 or 64 bits) to int64 v * unit + shift, exactly, the null NaT; a result
// beyond 64 bits (-2^63 being NaT) marks its chunk bad
struct TemporalOut {
  const void* src;
  int64_t* dst;
  int64_t unit, shift;
  bool narrow;
  bool bad[8];
};
static void temporal_out_chunk(void* c_, int64_t a, int64_t b, int k) {
  TemporalOut* c = (TemporalOut*)c_;
  int64_t* d = c->dst;
  int64_t u = c->unit, sh = c->shift;
  bool bad = false;
  if (c->narrow) {
    const int32_t* s = (const int32_t*)c->src;
    for (int64_t i = a; i < b; i++) {
      int64_t v = s[i];
      __int128 r = (__int128)v * u + sh;  // exact: the product alone may pass 64 bits
      bool null = s[i] == NI;
      bad |= !null && (r < -INT64_MAX || r > INT64_MAX);
      d[i] = null ? NAT : (int64_t)r;
    }
  } else if (u == 1) {
    const int64_t* s = (const int64_t*)c->src;
    for (int64_t i = a; i < b; i++) {
      int64_t v = s[i], r = (int64_t)((uint64_t)v + (uint64_t)sh);
      bool null = v == NAT, over = ((~(v ^ sh) & (v ^ r)) < 0) || r == NAT;
      bad |= !null && over;
      d[i] = null ? NAT : r;
    }
  } else {
    const int64_t* s = (const int64_t*)c->src;
    for (int64_t i = a; i < b; i++) {
      int64_t v = s[i];
      __int128 r = (__int128)v * u + sh;
      bool null = v == NAT;
      bad |= !null && (r < -INT64_MAX || r > INT64_MAX);
      d[i] = null ? NAT : (int64_t)r;
    }
  }
  c->bad[k] = bad;
}

// _temporal_out(value, writable buffer of as many int64, unit, shift) -> True, or False when a
// value does not fit 64 bits
PyObject* f_temporal_out(PyObject*, PyObject* args) {
  PyObject *v, *out;
  long long unit, shift;
  if (!PyArg_ParseTuple(args, "O!OLL", &ValueType, &v, &out, &unit, &shift)) return NULL;
  korvi_handle h = handle_of(v);
  if (!h) return raise_released(PyExc_ValueError);
  int t = 0, bits = 0;
  int64_t n = 0;
  const void* src = korvi_get_vector_ptr(h, &t, &n, &bits);
  if (t < KORVI_T_DATE_VEC || t > KORVI_T_TIMESPAN_VEC || (!src && n)) {
    PyErr_Format(PyExc_TypeError, "korvi.Value of type '%s' is not a temporal vector", korvi_type_name(h));
    return NULL;
  }
  Py_buffer b;
  if (PyObject_GetBuffer(out, &b, PyBUF_C_CONTIGUOUS | PyBUF_WRITABLE) < 0) return NULL;
  if (b.len != n * 8) {
    PyBuffer_Release(&b);
    PyErr_SetString(PyExc_ValueError, "korvi._temporal_out: the buffer does not hold the vector's items");
    return NULL;
  }
  TemporalOut c = {src, (int64_t*)b.buf, unit, shift, bits == 32, {false}};
  int T = chunks(n, temporal_out_chunk, &c);
  PyBuffer_Release(&b);
  for (int k = 0; k < T; k++)
    if (c.bad[k]) Py_RETURN_FALSE;
  Py_RETURN_TRUE;
}

// ---- object items ---------------------------------------------------------------------------
// The item pointers of a one-dimensional contiguous NumPy array of objects, read from its
// array interface (writable ones only when asked); false, without an exception, for anything
// else
static bool object_items(PyObject* a, bool writable, PyObject*** items, Py_ssize_t* n) {
  PyObject* ai = PyObject_GetAttrString(a, "__array_interface__");
  if (!ai) {
    PyErr_Clear();
    return false;
  }
  bool ok = false;
  if (PyDict_Check(ai)) {
    PyObject* ts = PyDict_GetItemString(ai, "typestr");
    PyObject* sh = PyDict_GetItemString(ai, "shape");
    PyObject* st = PyDict_GetItemString(ai, "strides");
    PyObject* da = PyDict_GetItemString(ai, "data");
    ok = ts && PyUnicode_Check(ts) && PyUnicode_CompareWithASCIIString(ts, "|O") == 0 && sh &&
         PyTuple_Check(sh) && PyTuple_GET_SIZE(sh) == 1 && (!st || st == Py_None) && da && PyTuple_Check(da) &&
         PyTuple_GET_SIZE(da) == 2;
    if (ok) {
      *n = PyLong_AsSsize_t(PyTuple_GET_ITEM(sh, 0));
      void* p = PyLong_AsVoidPtr(PyTuple_GET_ITEM(da, 0));
      int ro = PyObject_IsTrue(PyTuple_GET_ITEM(da, 1));
      ok = !PyErr_Occurred() && *n >= 0 && (p || !*n) && !(writable && ro);
      *items = (PyObject**)p;
    }
    PyErr_Clear();
  }
  Py_DECREF(ai);
  return ok;
}

// ---- symbols in -----------------------------------------------------------------------------
// Codes of objects in order of first occurrence of their names: an exact str already seen (the
// same object, held by the table) is found by its address; any other item by the text of str(item) in a dict of
// the names met so far, whose UTF-8 texts are kept in order for interning.
struct PtrSlot { PyObject* key; int32_t code; };
struct SymIn {
  PtrSlot* tab;
  size_t cap, used;
  PyObject* dict;  // str -> code
  const char** texts;
  size_t m, tcap;
};

static bool symin_init(SymIn* s) {
  memset(s, 0, sizeof *s);
  s->cap = 64;
  s->tab = (PtrSlot*)PyMem_Calloc(s->cap, sizeof(PtrSlot));
  s->dict = PyDict_New();
  s->tcap = 16;
  s->texts = (const char**)PyMem_Malloc(s->tcap * sizeof(char*));
  if (s->tab && s->dict && s->texts) return true;
  if (s->dict) PyErr_NoMemory();
  return false;
}
static void symin_free(SymIn* s) {
  for (size_t k = 0; s->tab && k < s->cap; k++) Py_XDECREF(s->tab[k].key);
  PyMem_Free(s->tab);
  PyMem_Free(s->texts);
  Py_XDECREF(s->dict);
}
static inline __attribute__((always_inline)) size_t ptr_slot(const PtrSlot* t, size_t cap, PyObject* o) {
  size_t j = fib((uintptr_t)o >> 4, cap);
  while (t[j].key && t[j].key != o) j = (j + 1) & (cap - 1);
  return j;
}
static bool ptr_add(SymIn* s, PyObject* o, int32_t code) {
  if (2 * (s->used + 1) > s->cap) {
    size_t nc = s->cap * 2;
    PtrSlot* nt = (PtrSlot*)PyMem_Calloc(nc, sizeof(PtrSlot));
    if (!nt) { PyErr_NoMemory(); return false; }
    for (size_t k = 0; k < s->cap; k++)
      if (s->tab[k].key) nt[ptr_slot(nt, nc, s->tab[k].key)] = s->tab[k];
    PyMem_Free(s->tab);
    s->tab = nt, s->cap = nc;
  }
  size_t j = ptr_slot(s->tab, s->cap, o);
  Py_INCREF(o);  // held, so that no other object takes its address while the table lives
  s->tab[j] = {o, code};
  s->used++;
  return true;
}

// the code of the name str s (borrowed; the dict keeps it and so its text); -1 with an
// exception, -2 in strict mode for a name holding a NUL
static int32_t name_code(SymIn* s, PyObject* str, bool strict) {
  PyObject* c = PyDict_GetItemWithError(s->dict, str);
  if (c) return (int32_t)PyLong_AsLong(c);
  if (PyErr_Occurred()) return -1;
  Py_ssize_t len;
  const char* t = PyUnicode_AsUTF8AndSize(str, &len);
  if (!t) return -1;
  if (strict && (Py_ssize_t)strlen(t) != len) return -2;
  if (s->m >> 31) {
    PyErr_SetString(PyExc_OverflowError, "korvi: more than 2^31 distinct symbols");
    return -1;
  }
  PyObject* code = PyLong_FromSize_t(s->m);
  if (!code || PyDict_SetItem(s->dict, str, code) < 0) {
    Py_XDECREF(code);
    return -1;
  }
  Py_DECREF(code);
  if (s->m == s->tcap) {
    const char** nt = (const char**)PyMem_Realloc(s->texts, 2 * s->tcap * sizeof(char*));
    if (!nt) { PyErr_NoMemory(); return -1; }
    s->texts = nt, s->tcap *= 2;
  }
  s->texts[s->m] = t;
  return (int32_t)s->m++;
}

// the code of one item; strict: only an exact str without NUL (-2 otherwise)
static int32_t item_code(SymIn* s, PyObject* o, bool strict) {
  bool plain = PyUnicode_CheckExact(o);
  if (plain) {
    size_t j = ptr_slot(s->tab, s->cap, o);
    if (s->tab[j].key) return s->tab[j].code;
  } else if (strict)
    return -2;
  PyObject* str = PyObject_Str(o);
  if (!str) return -1;
  int32_t c = name_code(s, str, strict);
  Py_DECREF(str);
  if (c >= 0 && plain && !ptr_add(s, o, c)) return -1;
  return c;
}

struct Remap { int32_t* out; const int32_t* ids; };
static void remap_chunk(void* c_, int64_t a, int64_t b, int) {
  Remap* c = (Remap*)c_;
  for (int64_t i = a; i < b; i++) c->out[i] = c->ids[c->out[i]];
}

// items looked up by their address alone (no object touched): the code of a str in the table,
// else -1
struct Look {
  PyObject* const* items;
  const PtrSlot* tab;
  size_t cap;
  int32_t* out;
  int64_t miss[8];
};
static void look_chunk(void* c_, int64_t a, int64_t b, int k) {
  Look* c = (Look*)c_;
  PyObject* last = NULL;
  int32_t lc = -1;
  int64_t miss = 0;
  for (int64_t i = a; i < b; i++) {
    PyObject* o = c->items[i];
    if (o != last) {
      size_t j = ptr_slot(c->tab, c->cap, o);
      lc = c->tab[j].key ? c->tab[j].code : -1;
      last = lc >= 0 ? o : NULL;
    }
    c->out[i] = lc;
    miss += lc < 0;
  }
  c->miss[k] = miss;
}
enum : int64_t { SYM_PREFIX = 65536 };  // items coded one by one before the threads look up the rest

// The symbol vector of n items: the codes go into the vector as they are found, then the
// distinct names are interned and every code becomes its name's id. items(i) gives item i
// (borrowed) or NULL with an exception; base() the array of all n items as it stands, or NULL.
// The first items are coded one by one; of a long column the rest are then looked up on threads
// by address in the table of the objects seen, and those not found are coded one by one after.
// NULL with an exception; None when strict and an item is not a plain str
template <class F, class B> static PyObject* encode(Py_ssize_t n, bool strict, F items, B base) {
  SymIn s;
  if (!symin_init(&s)) {
    symin_free(&s);
    return NULL;
  }
  void* d;
  korvi_handle h = korvi_new_vector(KORVI_T_SYMBOL_VEC, n, &d);
  if (!h) {
    symin_free(&s);
    return korvi_raise();
  }
  int32_t* out = (int32_t*)d;
  int32_t lc = 0;
  // items [a, b) one by one (missing: only those the threads did not find)
  auto serial = [&](Py_ssize_t a, Py_ssize_t b, bool missing) {
    PyObject* last = NULL;
    for (Py_ssize_t i = a; i < b; i++) {
      if (missing && out[i] >= 0) continue;
      PyObject* o = items(i);
      if (!o) { lc = -1; return; }
      if (o != last) {
        size_t j = ptr_slot(s.tab, s.cap, o);  // a str seen before: no look at the object
        if (s.tab[j].key) lc = s.tab[j].code, last = o;
        else {
          bool plain = PyUnicode_CheckExact(o);
          Py_INCREF(o);  // str() of another object may run code that drops it
          lc = item_code(&s, o, strict);
          Py_DECREF(o);
          if (lc < 0) return;
          last = plain ? o : NULL;  // held by the table now
        }
      }
      out[i] = lc;
    }
  };
  bool par = n - SYM_PREFIX >= CHUNKED && chunk_threads(n - SYM_PREFIX) > 1;
  serial(0, par ? SYM_PREFIX : n, false);
  PyObject* const* all = par && lc >= 0 ? base() : NULL;
  if (all) {
    Look c = {all + SYM_PREFIX, s.tab, s.cap, out + SYM_PREFIX, {0}};
    int T = chunks(n - SYM_PREFIX, look_chunk, &c);
    int64_t miss = 0;
    for (int k = 0; k < T; k++) miss += c.miss[k];
    if (miss) serial(SYM_PREFIX, n, true);
  } else if (par && lc >= 0)
    serial(SYM_PREFIX, n, false);
  PyObject* r = NULL;
  if (lc >= 0) {
    korvi_handle dist = korvi_from_symbols(s.texts, (int64_t)s.m);
    const int32_t* ids = dist ? (const int32_t*)korvi_get_vector_ptr(dist, NULL, NULL, NULL) : NULL;
    if (dist && (ids || !s.m)) {
      Remap c = {out, ids};
      chunks(n, remap_chunk, &c);
      r = wrap(h);
      h = 0;
    } else
      korvi_raise();
    korvi_release(dist);
  } else if (lc == -2) {
    r = Py_None;
    Py_INCREF(r);
  }
  if (h) {  // items back to valid ids (the empty name) before it goes
    memset(out, 0, (size_t)n * 4);
    korvi_release(h);
  }
  symin_free(&s);
  return r;
}

// symbols(iterable) -> Value: the symbol vector of the names str(item)
PyObject* f_symbols(PyObject*, PyObject* it) {
  PyObject* seq = PySequence_Fast(it, "korvi.symbols: expected an iterable of str");
  if (!seq) return NULL;
  Py_ssize_t n = PySequence_Fast_GET_SIZE(seq);
  PyObject* r = encode(
      n, false,
      [&](Py_ssize_t i) -> PyObject* {  // str() of an item may have changed the list
        if (i < PySequence_Fast_GET_SIZE(seq)) return PySequence_Fast_GET_ITEM(seq, i);
        PyErr_SetString(PyExc_RuntimeError, "korvi.symbols: the sequence changed size while being read");
        return NULL;
      },
      [&]() { return PySequence_Fast_GET_SIZE(seq) == n ? PySequence_Fast_ITEMS(seq) : NULL; });
  Py_DECREF(seq);
  return r;
}

// _symbols_of(object array or list) -> Value of its names when every item is a str without
// NUL, else None
PyObject* f_symbols_of(PyObject*, PyObject* a) {
  PyObject** items;
  Py_ssize_t n;
  if (object_items(a, false, &items, &n))
    return encode(n, true, [&](Py_ssize_t i) { return items[i]; }, [&]() { return items; });
  if (!PyList_CheckExact(a) && !PyTuple_CheckExact(a)) Py_RETURN_NONE;
  PyObject* seq = PySequence_Fast(a, "");
  if (!seq) return NULL;
  PyObject* r = encode(PySequence_Fast_GET_SIZE(seq), true, [&](Py_ssize_t i) { return PySequence_Fast_GET_ITEM(seq, i); },
                       [&]() { return PySequence_Fast_ITEMS(seq); });
  Py_DECREF(seq);
  return r;
}

// ---- symbols out ----------------------------------------------------------------------------
// _symbol_objects(symbol vector, new object array of as many items) -> None: item i becomes the
// str of name i, one str per distinct name. The ids are coded by a table of the distinct ids
// (each name decoded once); long vectors of fewer than 65,537 names are then written on threads
// that store the pointers and count them, and the references are added name by name afterwards
// (as many as each name's items; the None each item held given back at once): the stores are the
// only work per item, and no reference count changes while they run.
struct IdSlot { int32_t id, code; };
enum : uint64_t { FILL_NAMES = 65536 };
struct Fill {
  PyObject** items;
  const int32_t* codes;
  PyObject* const* strs;
  uint64_t m;
  uint32_t* cnt;  // per chunk, per code
  int64_t nones[8], kept[8];
};
static void fill_chunk(void* c_, int64_t a, int64_t b, int k) {
  Fill* c = (Fill*)c_;
  uint32_t* cnt = c->cnt + (uint64_t)k * c->m;
  int64_t nones = 0, kept = 0;
  for (int64_t i = a; i < b; i++) {
    PyObject* old = c->items[i];
    if (old && old != Py_None) { kept++; continue; }  // left for the serial pass
    int32_t q = c->codes[i];
    c->items[i] = c->strs[q];
    cnt[q]++;
    nones += old != NULL;
  }
  c->nones[k] = nones, c->kept[k] = kept;
}
static inline void add_refs(PyObject* o, int64_t k) { Py_SET_REFCNT(o, Py_REFCNT(o) + k); }

PyObject* f_symbol_objects(PyObject*, PyObject* args) {
  PyObject *v, *a;
  if (!PyArg_ParseTuple(args, "O!O", &ValueType, &v, &a)) return NULL;
  korvi_handle h = handle_of(v);
  if (!h) return raise_released(PyExc_ValueError);
  int t = 0;
  int64_t n = 0;
  const int32_t* ids = (const int32_t*)korvi_get_vector_ptr(h, &t, &n, NULL);
  if (t != KORVI_T_SYMBOL_VEC || (!ids && n))
    return PyErr_Format(PyExc_TypeError, "korvi.Value of type '%s' is not a symbol vector", korvi_type_name(h));
  PyObject** items;
  Py_ssize_t m;
  if (!object_items(a, true, &items, &m) || m != n) {
    PyErr_SetString(PyExc_ValueError, "korvi._symbol_objects: expected a writable object array of the vector's length");
    return NULL;
  }
  int32_t* codes = (int32_t*)PyMem_Malloc((size_t)(n ? n : 1) * 4);
  size_t cap = 64, used = 0;
  IdSlot* tab = (IdSlot*)PyMem_Malloc(cap * sizeof(IdSlot));
  PyObject* strs = PyList_New(0);
  if (!codes || !tab || !strs) {
    PyMem_Free(codes), PyMem_Free(tab), Py_XDECREF(strs);
    return PyErr_NoMemory();
  }
  memset(tab, 0xff, cap * sizeof(IdSlot));
  bool ok = true;
  int32_t lid = 0, lc = -1;
  for (int64_t i = 0; i < n; i++) {
    int32_t id = ids[i];
    if (lc < 0 || id != lid) {
      size_t j = fib((uint32_t)id, cap);
      while (tab[j].code >= 0 && tab[j].id != id) j = (j + 1) & (cap - 1);
      if (tab[j].code < 0) {
        PyObject* s = symbol_text(id);
        if (!s) {  // an id of a vector always names something
          PyErr_Clear();
          s = PyUnicode_FromString("");
        }
        if (!s || PyList_Append(strs, s) < 0) { Py_XDECREF(s); ok = false; break; }
        Py_DECREF(s);
        tab[j] = {id, (int32_t)used};
        if (2 * ++used > cap) {
          size_t nc = cap * 2;
          IdSlot* nt = (IdSlot*)PyMem_Malloc(nc * sizeof(IdSlot));
          if (!nt) { PyErr_NoMemory(); ok = false; break; }
          memset(nt, 0xff, nc * sizeof(IdSlot));
          for (size_t k = 0; k < cap; k++) {
            if (tab[k].code < 0) continue;
            size_t q = fib((uint32_t)tab[k].id, nc);
            while (nt[q].code >= 0) q = (q + 1) & (nc - 1);
            nt[q] = tab[k];
          }
          PyMem_Free(tab);
          tab = nt, cap = nc;
          j = fib((uint32_t)id, cap);
          while (tab[j].id != id || tab[j].code < 0) j = (j + 1) & (cap - 1);
        }
      }
      lid = id, lc = tab[j].code;
    }
    codes[i] = lc;
  }
  PyMem_Free(tab);
  PyObject* const* sv = ok ? PySequence_Fast_ITEMS(strs) : NULL;
  uint32_t* cnt = NULL;
  int T = chunk_threads(n);
  if (ok && T > 1 && used <= FILL_NAMES) cnt = (uint32_t*)PyMem_Calloc((size_t)T * used, 4);
  int64_t kept = n;  // items still to write one by one
  if (cnt) {
    Fill c = {items, codes, sv, used, cnt, {0}, {0}};
    T = chunks(n, fill_chunk, &c);
    int64_t nones = 0;
    kept = 0;
    for (int k = 0; k < T; k++) nones += c.nones[k], kept += c.kept[k];
    for (size_t q = 0; q < used; q++) {
      int64_t r = 0;
      for (int k = 0; k < T; k++) r += cnt[(size_t)k * used + q];
      add_refs(sv[q], r);
    }
    add_refs(Py_None, -nones);
    PyMem_Free(cnt);
  }
  for (int64_t i = 0; ok && kept && i < n; i++) {  // the items the threads left (or all of them)
    PyObject *old = items[i], *s = sv[codes[i]];
    if (old == s) continue;
    Py_INCREF(s);
    items[i] = s;
    Py_XDECREF(old);
    kept--;
  }
  PyMem_Free(codes);
  Py_DECREF(strs);
  if (!ok) return NULL;
  Py_RETURN_NONE;
}
