// named.h: n names with n engine handles, the arguments of korvi_make_dict and
// korvi_make_table, gathered from Python objects and released together.
#pragma once
#include "pykorvi.h"

struct Named {
  Py_ssize_t n, used;   // entries, entries filled so far (released by named_free)
  const char** texts;   // UTF-8 of str(name), owned by strs
  PyObject** strs;
  korvi_handle* hs;
};

bool named_alloc(Named* t, Py_ssize_t n);  // arrays of at least one entry; false: memory error
// entry i: the text of str(name) and to_korvi(val); false when either fails (a Python
// exception pending, or none when the engine made no value)
bool named_set(Named* t, Py_ssize_t i, PyObject* name, PyObject* val);
void named_free(Named* t);  // releases the handles and the texts, frees the arrays
