// capi.cpp: the stable C ABI: the host's argument list, boot, evaluation, calls by name, the
// per-thread error text, the diagnostics switch and plug-ins.
#include "include/korvi.h"
#include "runtime/srcloc.h"
#include "runtime/srcmap.h"
#include "runtime/engine_lock.h"
#include "runtime/eval.h"
#include "runtime/globals.h"
#include "runtime/text.h"
#include "runtime/diag.h"
#include "runtime/capi.h"
#include "interchange/arrow.h"
#include "language/apply.h"
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

uint8_t capi_booted;
static const char* const boot_args[] = {"korvi", 0};
static char** host_args;  // the host's argument list (korvi_set_argv), NULL-terminated
static const char* const boot_envs[] = {0};
const char* const* boot_argv;
const char* const* boot_env;

static const char* const CAPI_MODULES[8] = {"korvi.k", "fin.k", "std.k", "qsql.k",
                                           "temporal.k", "sys.k", "hdb.k", "ipc.k"};

void capi_set(const char* s) {
  size_t n = strlen(s);
  if (n > sizeof capi_err - 1) n = sizeof capi_err - 1;
  memcpy(capi_err, s, n);
  capi_err[n] = 0;
}
void capi_err_grab() {
  size_t n = err_len();
  if (n > sizeof capi_err - 1) n = sizeof capi_err - 1;
  memcpy(capi_err, err_ptr(), n);
  while (n && (capi_err[n - 1] == '\n' || capi_err[n - 1] == '\r')) n--;
  capi_err[n] = 0;
}

bool capi_booted_check() {
  if (capi_booted) return true;
  capi_set("'value: korvi_init() has not been called");
  return false;
}

// the one-time part of boot
static void boot_once() {
  if (capi_booted) return;
  kinit();
  boot_argv = host_args ? (const char* const*)host_args : boot_args;
  boot_env = boot_envs;
  capi_booted = 1;
}

// a function name: one leading "." dropped, then split at every "." into symbol parts
K capi_name_sym(const char* name) {
  if (*name == '.') name++;
  if (!strchr(name, '.')) {
    size_t n = strlen(name);
    return asym(usn(name, n > 255 ? 255 : n));
  }
  uint32_t parts = 1;
  for (const char* p = name; *p; p++) parts += *p == '.';
  K v = an(parts, T_SYM);
  const char* p = name;
  for (uint32_t i = 0; i < parts; i++) {
    const char* e = strchrnul(p, '.');
    size_t n = (size_t)(e - p);
    pI(v)[i] = usn(p, n > 255 ? 255 : n);
    p = *e ? e + 1 : e;
  }
  return v;
}

extern "C" {

int korvi_abi_version(void) { return KORVI_ABI_VERSION; }
const char* korvi_version_string(void) { return KORVI_VERSION; }

int korvi_set_argv(int argc, const char* const* argv) {
  EngineLock lk;
  capi_clear();
  if (argc < 0 || (argc > 0 && !argv)) { capi_set("'domain: korvi_set_argv got a null argument"); return -1; }
  for (int i = 0; i < argc; i++)
    if (!argv[i]) { capi_set("'domain: korvi_set_argv got a null argument"); return -1; }
  char** a = (char**)calloc((size_t)argc + 1, sizeof(char*));
  if (!a) { capi_set("'limit: allocation failed"); return -1; }
  for (int i = 0; i < argc; i++)
    if (!(a[i] = strdup(argv[i]))) {
      for (int j = 0; j < i; j++) free(a[j]);
      free(a);
      capi_set("'limit: allocation failed");
      return -1;
    }
  // the previous list is kept: a builtin may still be reading it on another thread
  host_args = a;
  if (capi_booted) boot_argv = (const char* const*)a;
  return 0;
}

int korvi_init(const char* home) {
  EngineLock lk;
  capi_clear();
  boot_once();
  if (!home || !*home) return 0;
  fflush(stdout);
  int saved = dup(1), dn = open("/dev/null", O_WRONLY);
  if (saved >= 0 && dn >= 0) dup2(dn, 1);
  size_t hl = strlen(home);
  int loaded = 0;
  char missing[1024] = "", failed[2048] = "";
  for (const char* name : CAPI_MODULES) {
    size_t nl = strlen(name);
    char path[4096];
    bool ok = false;
    if (hl + nl <= 4093) {
      snprintf(path, sizeof path, "%s%s%s", home, home[hl - 1] == '/' ? "" : "/", name);
      if (access(path, R_OK)) {
        snprintf(missing + strlen(missing), sizeof missing - strlen(missing), "%s%s",
                 *missing ? " " : "", name);
        continue;
      }
      err_clear();
      src_library(1);  // its lambdas' failures give way to the user's frames
      K r = bsl(path);
      src_library(0);
      if (r) { ok = true; m0(r); }
      else {
        K e = err_name();
        snprintf(failed + strlen(failed), sizeof failed - strlen(failed), "%s%s ('%.*s)",
                 *failed ? ", " : "", name, (int)nn(e), pC(e));
        m0(e);
        err_clear();
      }
    } else
      snprintf(missing + strlen(missing), sizeof missing - strlen(missing), "%s%s",
               *missing ? " " : "", name);
    loaded += ok;
  }
  fflush(stdout);
  if (saved >= 0 && dn >= 0) dup2(saved, 1);
  if (saved >= 0) close(saved);
  if (dn >= 0) close(dn);
  glib_mark();
  if (loaded == 8) return 0;
  char msg[4096];
  const char* head = loaded
      ? "'io: some Korvi standard-library modules were missing from the given home directory"
      : "'io: no Korvi standard-library module could be read from the given home directory";
  snprintf(msg, sizeof msg, "%s (%s%s%s%s%s)", head, *missing ? "missing: " : "", missing,
           *missing && *failed ? "; " : "", *failed ? "failed: " : "", failed);
  capi_set(msg);
  return loaded ? 0 : -1;
}

void korvi_shutdown(void) { arena_free_all(); }

korvi_handle korvi_eval_str(const char* src) {
  EngineLock lk;
  if (!capi_booted_check()) return 0;
  capi_clear();
  if (!src) { capi_set("'domain: null source"); return 0; }
  err_clear();
  K r = evn(src, 0, 0);
  if (!r) capi_err_grab();
  return r;
}

// the rewriter failed with 'parse: the text holds a malformed query (its caret is set)
static bool qrw_parse_failed() {
  size_t n = err_len();
  return n >= 7 && !memcmp(err_ptr(), "'parse\n", 7);
}

// q-sql text goes through the library's rewriter qrw when it is defined; the rewritten text
// is evaluated once, and only a missing or declining rewriter falls back to the plain text (a
// malformed query fails with the rewriter's parse error)
korvi_handle korvi_eval_qsql(const char* src) {
  EngineLock lk;
  if (!capi_booted_check()) return 0;
  capi_clear();
  if (!src) { capi_set("'domain: null source"); return 0; }
  int32_t s = gfindk(gkeyn("qrw", 3, 0));
  K f = s >= 0 ? gval(s) : 0;
  if (!f) return korvi_eval_str(src);
  size_t len = strlen(src);
  if (len >= 0xfffffff0u) { capi_set("'limit: allocation failed"); return 0; }
  K txt = aCn(src, len);
  err_clear();
  K recs;
  K rw = srcmap_rewrite(f, txt, &recs);
  if (!rw || isimm(rw) || tp(rw) != T_CHAR) {
    if (recs) m0(recs);
    if (!rw && qrw_parse_failed()) { capi_err_grab(); return 0; }
    if (rw) m0(rw);
    err_clear();
    return korvi_eval_str(src);
  }
  uint32_t n = nn(rw);
  K z = an(n + 1, T_CHAR);
  memcpy(pC(z), pC(rw), n);
  pC(z)[n] = 0;
  m0(rw);
  // errors, carets and lambdas show the text given, not its rewrite
  SrcMap* sm = srcmap_new(src, len, pC(z), n, recs);
  srcmap_push(sm);
  K r = evn(pC(z), pC(z) + n, 0);
  srcmap_pop(sm);
  srcmap_free(sm);
  m0(z);
  if (!r) capi_err_grab();
  return r;
}

korvi_handle korvi_call(const char* name, const korvi_handle* args, int n) {
  EngineLock lk;
  if (!capi_booted_check()) return 0;
  capi_clear();
  if (!name) { capi_set("'domain: null function name"); return 0; }
  if ((uint32_t)n > 8) { capi_set("'rank: korvi_call takes 0..8 arguments"); return 0; }
  if (n > 0 && !args) { capi_set("'domain: null handle"); return 0; }
  for (int i = 0; i < n; i++)
    if (!args[i]) { capi_set("'domain: null handle"); return 0; }
  {
    // no global has an empty name (or an empty last part): say so rather than raise a nameless '
    size_t nl = strlen(name);
    if (!nl || name[nl - 1] == '.') { capi_set("'value: empty function name"); return 0; }
  }
  err_clear();
  arrow_drain();
  K f = gg(capi_name_sym(name));
  if (!f) { capi_err_grab(); return 0; }
  ArenaMark mk = arena_mark();
  K r;
  if (!n) r = _1(f, NIL);
  else {
    K a[8];
    for (int i = 0; i < n; i++) a[i] = mR(args[i]);
    r = _8(f, a, n);
  }
  m0(f);
  if (!r) capi_err_grab();
  arena_release(mk);
  mflush();  // large blocks the call released go back to the system now
  return r;
}

const char* korvi_last_error(void) { return capi_err; }

int korvi_set_diagnostics(int on) { EngineLock lk; return diag_set(on ? 1 : 0); }

int korvi_plugin_load(const char* path) {
  EngineLock lk;
  capi_clear();
  if (!path || !*path) { capi_set("'domain: null plugin path"); return -1; }
  boot_once();  // a plug-in may register with the engine at once: it must exist
  void* h = dlopen(path, RTLD_NOW | RTLD_GLOBAL);
  if (!h) {
    const char* e = dlerror();
    capi_set(e ? e : "'io: dlopen failed");
    return -1;
  }
  int (*init)(void) = (int (*)(void))dlsym(h, "korvi_plugin_init");
  return init ? init() : 0;
}


// ---- host hook of the first REPL -------------------------------------------------------------
// evaluate text as a script line is: each result printed, a failure reported on standard error;
// 1 when every statement ran, else 0
KAPI int ko_eval_print(const char* text, size_t n) {
  EngineLock lk;
  if (!capi_booted) boot_once();
  err_clear();
  K r = evn(text, text + n, 1);
  if (r) m0(r);
  return r != 0;
}

KAPI int ko_eval_qsql_print(const char* text, size_t n) {
  EngineLock lk;
  if (!capi_booted) boot_once();
  err_clear();
  int32_t s = gfindk(gkeyn("qrw", 3, 0));
  K f = s >= 0 ? gval(s) : 0;
  K rw = 0, recs = 0;
  if (f) {
    mR(f);  // the hook may reassign qrw while it runs
    rw = srcmap_rewrite(f, aCn(text, n), &recs);
    m0(f);
    if (!rw && qrw_parse_failed()) { if (recs) m0(recs); evn_report(); return 0; }
    err_clear();
  }
  K r = srcmap_evn(text, n, rw, recs, 1);
  if (rw) m0(rw);
  if (r) m0(r);
  return r != 0;
}

}  // extern "C"
