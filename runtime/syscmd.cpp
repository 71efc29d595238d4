// syscmd.cpp: the dispatcher of system commands (\cd \trace \disasm \ast \ts \p \t, the letter
// table, then the host hook and the shell), \cd, \d, \\ and the shell-fallback switch.
#include "runtime/syscmd.h"
#include "runtime/eval.h"
#include "runtime/globals.h"
#include "language/apply.h"
#include "language/parse.h"
#include "language/lex.h"
#include "language/compile.h"
#include "language/disasm.h"
#include "include/korvi.h"
#include "console/ast.h"
#include "runtime/engine_lock.h"
#include "include/korvi_hooks.h"
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

uint8_t sys_shell_on = 1;
uint8_t sys_peer_eval = 0;
// \\ ends the process only in the REPL host, which asks for it: an engine embedded in another
// program (the Python module, any C host) must not vanish under its caller with status 0
static uint8_t sys_exit_on = 0;

extern "C" KAPI void korvi_set_shell_fallback(int on) { EngineLock lk; sys_shell_on = on ? 1 : 0; }
extern "C" KAPI void ko_host_exit(int on) { EngineLock lk; sys_exit_on = on ? 1 : 0; }


// ---- small commands ----------------------------------------------------------------------------
// \cd [dir]: change the working directory, or read it
static K bscd(const char* a) {
  size_t n = strlen(a);
  while (n && (a[n - 1] == ' ' || a[n - 1] == '\r')) n--;
  if (!n) {
    char b[4096];
    if (!getcwd(b, sizeof b)) return eo0();
    return aCz(b);
  }
  char* d = strndup(a, n);
  if (!d) return ez0();
  int rc = chdir(d);
  free(d);
  return rc ? eo0() : NIL;
}

// \d [ns]: show or set the current namespace; \d .foo and \d foo select foo, \d . the root
static K bsd(const char* a) {
  if (!*a) return asym(gd);
  const char* n = *a == '.' ? a + 1 : a;
  size_t m = strlen(n);
  while (m && (n[m - 1] == ' ' || n[m - 1] == '\r')) m--;
  // names separated by single dots, each led by a letter
  for (size_t i = 0; i < m;) {
    const char* e = isid0(n[i]) ? pID(n + i) : n + i;
    size_t j = (size_t)(e - n);
    if (j == i || (j < m && (n[j] != '.' || j + 1 == m))) {
      ed0();
      return err_why("\\d %s: a namespace is a name, or names joined by dots", a);
    }
    i = j + (j < m);
  }
  gd = m ? usn(n, m) : 0;
  return NIL;
}

// \l path: blanks and a trailing CR around the name are dropped
static K bsl_cmd(const char* a) {
  while (*a == ' ') a++;
  size_t m = strlen(a);
  while (m && (a[m - 1] == ' ' || a[m - 1] == '\r')) m--;
  if (!m) return eo0();  // \l needs a file name
  char* p = strndup(a, m);
  if (!p) return ez0();
  K r = bsl(p);
  free(p);
  return r;
}

// \\: in the REPL host, end the process as exit 0 does (at-exit handlers run); elsewhere, and
// for a peer's message, an error
static K bsbs(const char*) {
  if (sys_peer_eval) return err0("access");
  if (!sys_exit_on) return err0("\\\\ quits only the REPL host");
  fflush(0);
  exit(0);
}

// a letter no command has ("" for the backslash alone): 'nyi, naming it and where the list is
static K bs0(const char* c) {
  en0();
  if (!*c) return err_why("\\ alone is no command; \\? lists the system commands");
  return err_why("\\%c is no command here; \\? lists the system commands", c[0]);
}

// \? and \h: the system commands, one line each
static const char* const bs_help[][2] = {
    {"\\cd [dir]", "the working directory, or change into dir"},
    {"\\d [ns]", "the current namespace, or switch to ns (\\d . is the root)"},
    {"\\l path", "load a script, or a database directory"},
    {"\\t [ms]", "the timer period in ms, or set it (0: off); .z.ts runs on each tick"},
    {"\\t[:n] x", "milliseconds to run x n times (x a statement or a system command)"},
    {"\\ts ...", "the same as \\t"},
    {"\\p [port]", "the listening port, or listen on [host:]port (0: stop)"},
    {"\\f", "the global functions, name:source"},
    {"\\v", "the globals that are not functions: type, shape and size"},
    {"\\m", "check the heap: a line per problem, none when it is sound"},
    {"\\trace x", "run x, with the time of each phase and the arena's peak"},
    {"\\disasm x", "the bytecode of x"},
    {"\\ast x", "the parse tree of x"},
    {"\\? or \\h", "this list"},
    {"\\\\", "exit"},
    {"\\other", "any other text runs in the shell (/bin/sh), its output lines the value"},
};
static K bshelp(const char*) {
  for (auto& h : bs_help) printf("%-12s %s\n", h[0], h[1]);
  fflush(stdout);
  return NIL;
}

// \disasm expr: the listing of the statement compiled as a lambda
static K bsdis(const char* a) {
  const char* s = a;
  K tree;
  { SyncLock lk(&g_parse_mx); tree = pk_(&s, '\n'); }
  if (!tree) { err_clear(); printf("\\disasm: parse error\n"); fflush(stdout); return NIL; }
  size_t n = (size_t)(s - a);
  while (n && a[n - 1] == '\n') n--;
  K lam;
  { SyncLock lk(&g_parse_mx); lam = cpl_(aCn(a, n), tree, 0); }
  if (!lam) { err_clear(); printf("\\disasm: compile error\n"); fflush(stdout); return NIL; }
  int whole = disasm_closure(lam, stdout);
  m0(lam);
  fflush(stdout);
  if (!whole)
    fputs("\\disasm: warning -- decode did not consume the full bytecode array (opcode table in vm"
          " may be out of sync with b)\n", stderr);
  return NIL;
}

// \ast expr: the parse tree of the expression drawn on standard output
static K bsast(const char* a) {
  ast_cmd(a);
  return NIL;
}

// a command nobody here handles: the host's hook, else the shell (when allowed)
static K bsext(const char* c) {
  if (K (*h)(const char*, int) = ko_ext_bs) {
    K r = h(c, (uint8_t)c[0]);
    if (r) return r;
  }
  if (!sys_shell_on) return err0("access");
  static K sh;
  return k1(&sh, "0x0a\\`x(,,\"/bin/sh\"),,:", aCz(c));
}

// ---- dispatch -----------------------------------------------------------------------------------
// the letter table: position of the letter in the key (the NUL and unknown letters: bs0)
typedef K (*BsFn)(const char* a);
static const struct { char key[8]; BsFn arr[8]; } bs_ = {
    "ltd\\fvm", {bsl_cmd, bst, bsd, bsbs, bsf, bsv, bsm, bs0}};

// c starts with word w followed by the end, a blank or (when colon) ":"
static bool word(const char* c, const char* w, bool colon = false) {
  size_t n = strlen(w);
  return !strncmp(c, w, n) && (!c[n] || c[n] == ' ' || (colon && c[n] == ':'));
}
// the argument of a command word of n bytes: the text after one blank, or nothing
static const char* after(const char* c, size_t n) { return c[n] ? c + n + 1 : c + n; }

// "" or a number with an optional "-", then only blanks and CRs: the timer form of \t
static bool tnum(const char* a) {
  while (*a == ' ') a++;
  if (!*a) return true;
  if (*a == '-') a++;
  if (*a < '0' || *a > '9') return false;
  while (*a >= '0' && *a <= '9') a++;
  while (*a == ' ' || *a == '\r') a++;
  return !*a;
}

K sysd(const char* c) {
  if (word(c, "cd")) return bscd(after(c, 2));
  if (word(c, "trace")) return bs_trace(after(c, 5));
  if (word(c, "disasm")) return bsdis(after(c, 6));
  if (word(c, "ast")) return bsast(after(c, 3));
  if (word(c, "ts", true)) {  // the same as \t with the rest of the text
    size_t m = strlen(c);
    char* t = (char*)malloc(m);
    if (!t) return ez0();
    t[0] = 't';
    memcpy(t + 1, c + 2, m - 1);
    K r = sysd(t);
    free(t);
    return r;
  }
  if (word(c, "?") || word(c, "h")) return bshelp(after(c, 1));
  if (word(c, "p")) return bsp(after(c, 1));
  if (word(c, "t") && tnum(after(c, 1))) return bstm(after(c, 1));
  if (c[0] && (!c[1] || c[1] == ' ' || c[1] == ':')) {
    const char* k = (const char*)memchr(bs_.key, c[0], 7);
    if (!k) return bs0(c);  // named in its error
    return bs_.arr[k - bs_.key](c[1] == ':' ? c + 1 : after(c, 1));
  }
  if (!c[0]) return bs0(c);
  return bsext(c);
}

// a command line of any length (a timed query is often longer than a line of the screen)
K sysc(const char* cmd, size_t n) {
  char b[256], *c = n < sizeof b ? b : (char*)malloc(n + 1);
  if (!c) return ez0();
  memcpy(c, cmd, n);
  c[n] = 0;
  K r = sysd(c);
  if (c != b) free(c);
  return r;
}
