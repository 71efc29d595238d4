// selftest.h: the self-test builtins (arn dgn simd para csv0 csvx astt), the checked functions
// they reach through a table that tests may point at broken stand-ins, and their temporary files.
#pragma once
#include "runtime/k.h"
#include "runtime/diag.h"

K arnT(K x);
K dgnT(K x);
K simdT(K x);
K parT(K x);
K csv0T(K x);
K csvxT(K x);
K astT(K x);

// every function a self-test checks, called through here (the defaults are the engine's own)
struct StHooks {
  void* (*alloc)(uint64_t n);  // arena_alloc
  void (*render)(char* buf, size_t size, const char* code, const char* title, const char* file,
                 const DiagSpan* primary, const char* label, const DiagSpan* secondary, int nsec,
                 const char* help, const char* note, int colour);
  const EdRow* (*look)(const char* name);
  void (*add_i64)(const int64_t* a, const int64_t* b, int64_t* dst, uint64_t n);
  void (*mul_i64)(const int64_t* a, const int64_t* b, int64_t* dst, uint64_t n);
  void (*add_f64)(const double* a, const double* b, double* dst, uint64_t n);
  void (*mul_f64)(const double* a, const double* b, double* dst, uint64_t n);
  void (*run_i64)(const int64_t* x, const int64_t* y, int64_t* out, int mode);
  void (*run_f64)(const double* x, const double* y, double* out, int mode);
  int (*cell_long)(const char* s, const char* e, int64_t* out, uint8_t* flag);
  const char* (*fast_float)(const char* s, const char* e, double* out);
  int (*check_file)(const char* path, int32_t threads, const char* label);
  void (*ast)(const char* text);
};
extern StHooks st_hooks;
extern const StHooks st_default;

// a new empty file of our own (exclusive create, mode 0600) under TMPDIR or /tmp, named
// ".korvi_<stem>.XXXXXX<suffix>"; its descriptor (path filled), or -1
int st_tmpfile(char* path, size_t cap, const char* stem, const char* suffix);
// all n bytes to fd from offset 0, the file cut to n bytes; 1 on success
int st_putfile(int fd, const char* p, size_t n);

// the csv0 test's generator (splitmix64)
extern uint64_t st_rng;
uint64_t st_next();
// a random number text into b (at most 127 bytes and a NUL); its length
size_t st_number(char* b);
