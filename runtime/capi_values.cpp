// capi_values.cpp: the C ABI over values: references, type queries, vector data, atoms as C
// values, table and dict access, and constructors from C data.
#include "include/korvi.h"
#include "runtime/engine_lock.h"
#include "runtime/capi.h"
#include "arith/cast.h"
#include "language/apply.h"
#include "lists/lists.h"
#include <math.h>

// Gives C callers access to engine values through handles: it reads types, counts, items and the
// parts of tables and dicts, and builds values from C arrays. Calls that touch the engine take
// EngineLock, and some nest, as when korvi_table_colname calls korvi_table_ncols, so the lock has
// to be re-entrant. Columns, keys and values come back with a reference of their own, which the
// caller gives up through korvi_release. Constructors test counts and null pointers before they
// allocate, then copy the C data or add references to the given handles.
static const char* const TYPE_NAMES[39] = {
    "list", "range", "bool vector", "byte vector", "short vector", "int vector", "long vector",
    "float vector", "char vector", "symbol vector", "date vector", "time vector",
    "timestamp vector", "minute vector", "second vector", "month vector", "timespan vector",
    "table", "dict", "int", "long", "float", "char", "symbol", "function", "function",
    "function", "function", "function", "function", "function", "function", "date", "time",
    "timestamp", "minute", "second", "month", "timespan"};

static inline bool heap_of(korvi_handle h, int t) { return h && !isimm(h) && tp(h) == t; }

// rows of a value counted as korvi_count counts them
static int64_t rows(K x) {
  int t = tp(x);
  // A range stores its start and its exclusive end: 3 and 10 count 7 rows.
  if (t == T_RANGE) return pJ(x)[1] - pJ(x)[0];
  if (t == T_TABLE) {
    K cols = pK(x)[1];
    // The first column stands for the whole table. It may itself be a range, hence the recursion;
    // a table without columns counts 0.
    return nn(cols) ? rows(pK(cols)[0]) : 0;
  }
  if (t == T_DICT) return rows(pK(x)[kt0(x) ? 0 : 1]);  // every column a key: the key rows
  if (t < T_TABLE && !isimm(x)) return nn(x);
  return 1;
}

// the float-to-long rule: NaN 0N, at or above 2^63 0W, at or below -2^63 -0W, else truncated
static int64_t float_long(double f) {
  // Casting a NaN or an out-of-range double to int64_t is undefined in C++, so these cases must
  // return before the cast.
  if (f != f) return NJ;
  if (f >= 9223372036854775808.0) return WJ;
  if (f <= -9223372036854775808.0) return -WJ;
  return (int64_t)f;
}

static inline void set_ok(int* ok, int v) { if (ok) *ok = v; }

// a count of C items: -1 (negative: 0 quietly), or 0 with the 'limit or 'domain text
static bool count_ok(const void* p, int64_t n) {
  if (n < 0) return false;
  // The shift is non-zero from 4,294,967,296 up, which keeps the callers' later casts to uint32_t
  // exact.
  if (n >> 32) { capi_set("'limit"); return false; }
  if (n && !p) { capi_set("'domain"); return false; }
  return true;
}

static bool any_null(const korvi_handle* h, int64_t n) {
  // With n = 0 the array is not read, so make_named may pass a null one.
  for (int64_t i = 0; i < n; i++)
    if (!h[i]) { capi_set("'domain: null handle"); return true; }
  return false;
}

// a symbol vector of n C strings (NULL is the empty name)
static K syms(const char* const* p, uint32_t n) {
  K v = an(n, T_SYM);
  for (uint32_t i = 0; i < n; i++) pI(v)[i] = p[i] ? us(p[i]) : us("");
  return v;
}

// a general list of new references to n handles
static K refs(const korvi_handle* h, uint32_t n) {
  // An empty list is the shared ready-made one with a further reference, not a new allocation.
  if (!n) return mR(ce[T_LIST]);
  K v = an(n, T_LIST);
  for (uint32_t i = 0; i < n; i++) pK(v)[i] = mR(h[i]);
  return v;
}

extern "C" {

// Returns the same handle with one more reference, which needs its own korvi_release.
korvi_handle korvi_retain(korvi_handle h) { EngineLock lk; return h ? mR(h) : 0; }

void korvi_release(korvi_handle h) {
  EngineLock lk;
  if (h) m0(h);
}

// For memory from malloc, such as the text of korvi_format; handles go to korvi_release instead.
void korvi_free(void* p) { free(p); }

int korvi_type(korvi_handle h) {
  EngineLock lk;
  if (!h) return 0;
  int t = tp(h);
  // Public numbers differ from the engine's tags: 1 to 10 stay, the temporal vectors 11 to 17
  // become 33 to 39, and tags from 18 up move down by 7. A table, tag 18, is therefore 11, and the
  // ranges do not overlap.
  if (t <= 10) return t;
  if (t <= 17) return t + 22;
  return t - 7;
}

const char* korvi_type_name(korvi_handle h) {
  EngineLock lk;
  int t = h ? tp(h) : 0;
  // The names are indexed by engine tag less one, not by the number korvi_type returns. A null
  // handle has tag 0 here and falls through to the default.
  return t >= 1 && t <= 39 ? TYPE_NAMES[t - 1] : "function";
}

int64_t korvi_count(korvi_handle h) { EngineLock lk; return h ? rows(h) : -1; }

int korvi_is_table(korvi_handle h) { EngineLock lk; return heap_of(h, T_TABLE); }
int korvi_is_dict(korvi_handle h) { EngineLock lk; return heap_of(h, T_DICT); }
// Functions count as atoms too, since their tags also lie above T_DICT.
int korvi_is_atom(korvi_handle h) { EngineLock lk; return h && tp(h) > T_DICT; }

void* korvi_get_vector_ptr(korvi_handle h, int* type, int64_t* count, int* bits) {
  EngineLock lk;
  if (type) *type = 0;
  if (count) *count = 0;
  if (bits) *bits = 0;
  if (!h) return 0;
  int t = tp(h);
  if (type) *type = korvi_type(h);
  // Type and item width are set before the vector test, so a caller who gets NULL for an atom or a
  // general list still learns them, while the count stays 0.
  if (bits) *bits = 1 << Tw[t];
  if (isimm(h) || t < T_BOOL || t > T_TSPAN) return 0;
  if (count) *count = nn(h);
  // The handle is itself the address of the first item, so the pointer is good only while the
  // caller keeps a reference to the handle.
  return (void*)(uintptr_t)h;
}

korvi_handle korvi_flatten(korvi_handle h) {
  EngineLock lk;
  if (!h) return 0;
  // A range has no item array to point at, so it is expanded into a vector; gZ is given a
  // reference of its own and h stays the caller's.
  if (heap_of(h, T_RANGE)) return gZ(mR(h));
  return mR(h);
}

const char* korvi_symbol_name(int32_t id) {
  EngineLock lk;
  // A negative id is looked up in the pool before its name is read, and an unknown one gives NULL.
  if (id < 0) return sym_pooled(id) ? su(id) : 0;
  return su(id);
}

int64_t korvi_to_int(korvi_handle h, int* ok) {
  EngineLock lk;
  set_ok(ok, 1);
  switch (h ? tp(h) : 0) {
    case T_IA: case T_CA: case T_DATEA: case T_TIMEA: case T_MINUTEA: case T_SECONDA:
    case T_MONTHA: return ip(h);
    case T_JA: case T_TSTAMPA: case T_TSPANA: return bxj(h);
    case T_FA: return float_long(bxf(h));
    // The id is widened as unsigned: -1 comes back as 4294967295, whereas korvi_to_symbol_id keeps
    // the sign.
    case T_SA: return (uint32_t)h;
  }
  set_ok(ok, 0);
  return 0;
}

double korvi_to_float(korvi_handle h, int* ok) {
  EngineLock lk;
  set_ok(ok, 1);
  switch (h ? tp(h) : 0) {
    case T_IA: case T_CA: case T_DATEA: case T_TIMEA: case T_MINUTEA: case T_SECONDA:
    case T_MONTHA: return (double)ip(h);
    case T_JA: case T_TSTAMPA: case T_TSPANA: return (double)bxj(h);
    case T_FA: return bxf(h);
  }
  set_ok(ok, 0);
  return 0.0;
}

int32_t korvi_to_symbol_id(korvi_handle h, int* ok) {
  EngineLock lk;
  int is = h && tp(h) == T_SA;
  set_ok(ok, is);
  return is ? ip(h) : 0;
}

// Returns the full text length whatever the buffer holds, or -1 for a value that is not text. A
// first call with a null buffer gives the length, and a buffer of that length plus one takes the
// whole text.
int64_t korvi_to_string(korvi_handle h, char* buf, int64_t size) {
  EngineLock lk;
  if (!h) return -1;
  if (tp(h) == T_CA) {
    if (buf && size >= 2) buf[0] = (char)ip(h), buf[1] = 0;
    else if (buf && size == 1) buf[0] = 0;
    return 1;
  }
  if (!heap_of(h, T_CHAR)) return -1;
  int64_t n = nn(h);
  if (buf && size > 0) {
    // One byte is kept for the NUL: 10 characters into a buffer of 4 copy 3 and still return 10.
    int64_t m = n < size - 1 ? n : size - 1;
    memcpy(buf, pC(h), (size_t)m);
    buf[m] = 0;
  }
  return n;
}

int korvi_table_ncols(korvi_handle h) {
  EngineLock lk;
  return heap_of(h, T_TABLE) ? (int)nn(pK(h)[0]) : -1;
}

const char* korvi_table_colname(korvi_handle h, int i) {
  EngineLock lk;
  // korvi_table_ncols gives -1 for null or a non-table, so this one test also rejects those
  // handles.
  if (i < 0 || i >= korvi_table_ncols(h)) return 0;
  return su(pI(pK(h)[0])[i]);
}

korvi_handle korvi_table_column(korvi_handle h, int i) {
  EngineLock lk;
  if (i < 0 || i >= korvi_table_ncols(h)) { capi_set("'index: column index out of range"); return 0; }
  K c = pK(pK(h)[1])[i];
  // A range column is expanded so that korvi_get_vector_ptr can give its data; unlike the plain
  // reference below, this can fail.
  if (!isimm(c) && tp(c) == T_RANGE) {
    K v = gZ(mR(c));
    if (!v) capi_err_grab();
    return v;
  }
  return mR(c);
}

korvi_handle korvi_dict_keys(korvi_handle h) {
  EngineLock lk;
  if (!heap_of(h, T_DICT)) { capi_set("'type: not a dictionary"); return 0; }
  return mR(pK(h)[0]);
}

korvi_handle korvi_dict_values(korvi_handle h) {
  EngineLock lk;
  if (!heap_of(h, T_DICT)) { capi_set("'type: not a dictionary"); return 0; }
  return mR(pK(h)[1]);
}

korvi_handle korvi_int(int64_t v) { EngineLock lk; return aj(v); }
korvi_handle korvi_float(double v) { EngineLock lk; return af(v); }
korvi_handle korvi_symbol(const char* s) { EngineLock lk; return asym(us(s ? s : "")); }
korvi_handle korvi_null(void) { return NIL; }

korvi_handle korvi_make_list(const korvi_handle* items, int64_t n) {
  EngineLock lk;
  if (n < 0 || (n && !items)) return 0;
  if (n >> 32) { capi_set("'limit"); return 0; }
  if (any_null(items, n)) return 0;
  if (!n) return mR(ce[T_LIST]);
  K r = sqz(refs(items, (uint32_t)n));
  if (!r) capi_err_grab();
  return r;
}

// a vector of n items of type t copied from p (item size b bytes)
static korvi_handle from_c(const void* p, int64_t n, int t, size_t b) {
  if (!count_ok(p, n)) return 0;
  K v = an((uint32_t)n, t);
  // An empty vector may come with a null p, which memcpy does not accept even for zero bytes.
  if (n) memcpy((void*)(uintptr_t)v, p, (size_t)n * b);
  return v;
}

korvi_handle korvi_from_int32(const int32_t* p, int64_t n) {
  EngineLock lk;
  return from_c(p, n, T_INT, 4);
}
korvi_handle korvi_from_int64(const int64_t* p, int64_t n) {
  EngineLock lk;
  return from_c(p, n, T_LONG, 8);
}
korvi_handle korvi_from_float64(const double* p, int64_t n) {
  EngineLock lk;
  return from_c(p, n, T_FLOAT, 8);
}
korvi_handle korvi_from_bytes(const char* p, int64_t n) {
  EngineLock lk;
  return from_c(p, n, T_CHAR, 1);
}

// Hands out a new vector with the address of its items, so the caller can fill it in place without
// the copy from_c makes.
korvi_handle korvi_new_vector(int type, int64_t n, void** data) {
  EngineLock lk;
  if (data) *data = 0;
  // Undoes the mapping of korvi_type for vectors: public 33 becomes tag 11. Other types give 0 and
  // are refused.
  int t = type >= KORVI_T_BYTE_VEC && type <= KORVI_T_SYMBOL_VEC ? type
          : type >= KORVI_T_DATE_VEC && type <= KORVI_T_TIMESPAN_VEC ? type - 22 : 0;
  if (!t || !data) { capi_set("'type: korvi_new_vector makes byte to symbol and temporal vectors"); return 0; }
  if (n < 0) return 0;
  if (n >> 32) { capi_set("'limit"); return 0; }
  K v = anl((uint64_t)n, t);
  if (!v) { capi_err_grab(); return 0; }
  if (t == T_SYM) memset((void*)(uintptr_t)v, 0, (size_t)n * 4);  // every item a valid id: the empty name
  *data = (void*)(uintptr_t)v;
  return v;
}

korvi_handle korvi_from_symbols(const char* const* p, int64_t n) {
  EngineLock lk;
  if (!count_ok(p, n)) return 0;
  return syms(p, (uint32_t)n);
}

// a table ({+x!y}) or dict ({x!y}) of n names and n value handles
static korvi_handle make_named(K* slot, const char* text, const char* nullmsg,
                               const char* const* names, const korvi_handle* vals, int n) {
  if (!capi_booted_check()) return 0;
  capi_clear();
  // A count of 0 may come with null arrays and goes on with no names and an empty list.
  if (n < 0 || (n && (!names || !vals))) { capi_set(nullmsg); return 0; }
  if (any_null(vals, n)) return 0;
  K nm = syms(names, (uint32_t)n);
  err_clear();
  K r = k2(slot, text, nm, refs(vals, (uint32_t)n));
  // The names are only lent to k2, so they are released here on success and failure alike; the
  // list from refs is handed over.
  m0(nm);
  if (!r) capi_err_grab();
  return r;
}

korvi_handle korvi_make_table(const char* const* names, const korvi_handle* cols, int n) {
  EngineLock lk;
  static K f;
  return make_named(&f, "{+x!y}", "'domain: korvi_make_table got a null argument", names, cols, n);
}

korvi_handle korvi_make_dict(const char* const* keys, const korvi_handle* vals, int n) {
  EngineLock lk;
  static K f;
  return make_named(&f, "{x!y}", "'domain: korvi_make_dict got a null argument", keys, vals, n);
}

}  // extern "C"
