// capi_format.cpp: the C ABI's globals by name, the display text of handles (tables and dicts
// through the library's kofmt), colour-free text, and the REPL host's table printer.
#include "include/korvi.h"
#include "runtime/engine_lock.h"
#include "include/korvi_hooks.h"
#include "runtime/capi.h"
#include "runtime/globals.h"
#include "runtime/text.h"
#include "language/apply.h"
#include <stdlib.h>

extern "C" int korvi_set_global(const char* name, korvi_handle h) {
  EngineLock lk;
  if (!capi_booted_check()) return -1;
  capi_clear();
  if (!name || !*name) { capi_set("'domain: null global name"); return -1; }
  K nm = capi_name_sym(name);
  int32_t s = gik(gkey(nm, 0));  // the exact name, as korvi_get_global and korvi_call read it
  m0(nm);
  if (s == GI_FULL) {
    gfull = 0;
    ez0();
    capi_set("'limit: global table full");
    return -1;
  }
  if (!gassign_ok(s)) {
    capi_err_grab();
    return -1;
  }
  gset(s, h ? mR(h) : 0);
  return 0;
}

extern "C" korvi_handle korvi_get_global(const char* name) {
  EngineLock lk;
  if (!capi_booted_check()) return 0;
  capi_clear();
  if (!name || !*name) { capi_set("'domain: null global name"); return 0; }
  err_clear();
  K v = gg(capi_name_sym(name));
  if (!v) capi_err_grab();
  return v;
}

// tables and dicts through kofmt, joined with newlines; everything else (and any value when
// kofmt is missing or fails) through the symbol k, so that an extension verb of that name
// replaces the display text; a value nested too deep for any display, 'stack at once
K capi_format_text(K x) {
  static K f, g;
  err_clear();
  if (kst_too_deep(x)) return es0();
  // a missing or failing kofmt only sends the value to the second form: no diagnostic
  uint8_t q = kerr.kodiagq;
  kerr.kodiagq = 1;
  K r = k1(&f, "{$[|/(@x)=`m`M;\"\\n\"/kofmt x;`k x]}", mR(x));
  kerr.kodiagq = q;
  if (!r) {
    err_clear();
    r = k1(&g, "{`k x}", mR(x));
    if (!r) return 0;
  }
  if (isimm(r) || tp(r) != T_CHAR) {  // no text: NULL without an error
    m0(r);
    err_clear();
    return 0;
  }
  return r;
}

extern "C" char* korvi_format(korvi_handle h) {
  EngineLock lk;
  if (!capi_booted_check()) return 0;
  capi_clear();
  if (!h) return 0;
  K r = capi_format_text(h);
  if (!r) {
    if (err_len()) capi_err_grab();
    return 0;
  }
  char* p = (char*)malloc((size_t)nn(r) + 1);
  if (p) { memcpy(p, pC(r), nn(r)); p[nn(r)] = 0; }
  else capi_set("'limit: allocation failed");
  m0(r);
  return p;
}

// every ESC "[" digits-and-";" "m" removed in place; an ESC that starts no such sequence stays
static void strip_colour(char* s) {
  char* w = s;
  for (char* p = s; *p;) {
    if (p[0] == 27 && p[1] == '[') {
      char* q = p + 2;
      while ((*q >= '0' && *q <= '9') || *q == ';') q++;
      if (*q == 'm') { p = q + 1; continue; }
    }
    *w++ = *p++;
  }
  *w = 0;
}

extern "C" char* korvi_format_plain(korvi_handle h) {
  EngineLock lk;
  char* p = korvi_format(h);
  if (p) strip_colour(p);
  return p;
}

// the printed text of a table or dict in the REPL host: as korvi_format renders it
static K host_table_text(K x) {
  K r = capi_format_text(x);
  if (!r) err_clear();
  return r;
}

extern "C" void ko_host_kofmt(int on) { EngineLock lk; out_fmt = on ? host_table_text : 0; }
