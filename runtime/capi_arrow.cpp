// capi_arrow.cpp: the C ABI's Arrow calls: a table handle exported into Arrow structs (handed
// out, or moved into the caller's) and Arrow structs imported as a table.
#include <stdlib.h>
#include "include/korvi.h"
#include "runtime/engine_lock.h"
#include "interchange/arrow.h"
#include "language/apply.h"
#include "runtime/capi.h"
#include "runtime/memprobe.h"

// the shared body of both exports: the two engine structs, or -1 with capi_err set
static int capi_arrow_raw(korvi_handle t, ArrowSchema** s, ArrowArray** a) {
  if (!capi_booted_check()) return -1;
  capi_clear();
  arrow_drain();
  K x = (K)t;
  if (!x || isimm(x) || tp(x) != T_TABLE) { capi_set("'type: korvi_arrow_export needs a table"); return -1; }
  K pair = an(2, T_LIST);
  // The pair takes its own references to the column names and the columns, so the caller's table
  // handle stays valid whatever becomes of the pair.
  pK(pair)[0] = mR(pK(x)[0]), pK(pair)[1] = mR(pK(x)[1]);
  err_clear();
  K r = arrowExport(pair);
  if (!r) { capi_err_grab(); return -1; }
  *s = (ArrowSchema*)(uintptr_t)pJ(r)[0];
  *a = (ArrowArray*)(uintptr_t)pJ(r)[1];
  m0(r);
  return 0;
}

int korvi_arrow_export(korvi_handle table, ArrowSchema** schema, ArrowArray** array) {
  EngineLock lk;
  // Both outputs are cleared before any test, so a failed export leaves null in whichever pointer
  // was given.
  if (schema) *schema = 0;
  if (array) *array = 0;
  if (!schema || !array) {
    if (!capi_booted_check()) return -1;
    capi_set("'domain: null Arrow struct");
    return -1;
  }
  return capi_arrow_raw(table, schema, array);
}

int korvi_arrow_export_into(korvi_handle table, ArrowSchema* schema, ArrowArray* array) {
  EngineLock lk;
  if (!schema || !array) { capi_set("'domain: null Arrow struct"); return -1; }
  ArrowSchema* s;
  ArrowArray* a;
  if (capi_arrow_raw(table, &s, &a)) return -1;
  memcpy(schema, s, sizeof *s);  // moved: the caller's structs now own the callbacks
  memcpy(array, a, sizeof *a);
  // Only the emptied shells are freed. Calling release here would free the buffers that the
  // caller's copies still point to.
  free(s), free(a);
  return 0;
}

korvi_handle korvi_arrow_import(ArrowSchema* schema, ArrowArray* array) {
  EngineLock lk;
  if (!capi_booted_check()) return 0;
  capi_clear();
  arrow_drain();
  if (!schema || !array) { capi_set("'domain: null Arrow struct"); return 0; }
  if (!mem_readable(schema, sizeof *schema) || !mem_readable(array, sizeof *array)) {
    capi_set("'domain: Arrow struct is not readable memory");
    return 0;
  }
  // A schema already released skips this test, so it gets the more exact message below.
  if (schema->release && (!schema->format || !mem_cstr(schema->format))) {
    capi_set("'domain: Arrow struct has no readable format");
    return 0;
  }
  if (!schema->release || !array->release) {
    capi_set("'domain: Arrow struct has already been released or moved");
    return 0;
  }
  ArrowSchema* s = (ArrowSchema*)malloc(sizeof *s);
  ArrowArray* a = (ArrowArray*)malloc(sizeof *a);
  // Running out of memory is reported before anything moves, so the caller still owns both
  // structs.
  if (!s || !a) { free(s), free(a); capi_set("'limit: allocation failed"); return 0; }
  memcpy(s, schema, sizeof *s), memcpy(a, array, sizeof *a);
  // A null release marks a struct as moved in the Arrow C data interface, so the caller will not
  // release what the heap copies now own. It happens before the import runs, so a failed import
  // has taken the structs too.
  schema->release = 0, array->release = 0;
  err_clear();
  K p = an(2, T_LONG);
  pJ(p)[0] = (int64_t)(uintptr_t)s, pJ(p)[1] = (int64_t)(uintptr_t)a;
  K cs = arrowImport(p);
  if (!cs) { capi_err_grab(); return 0; }
  static K f;
  // Item 0 of cs holds the names and item 1 the columns; they are joined into a dict, which the
  // flip turns into a table.
  K r = k1(&f, "{+(x 0)!x 1}", cs);
  if (!r) { capi_err_grab(); return 0; }
  return r;
}
