// main.cpp: the korvi REPL host: reads its options, finds the standard library, boots the
// engine, loads the script named on the command line with its arguments, then evaluates
// standard input line by line until its end or \\, printing each result (tables and dicts as
// korvi_format renders them).
#include "include/korvi.h"
#include "host/interrupt.h"
#include "include/korvi_hooks.h"
#include "include/korvi_ipc.h"
#include <errno.h>
#include <pthread.h>
#include <sys/resource.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#ifndef KORVI_SOURCE_LIB
#define KORVI_SOURCE_LIB ""
#endif
#ifndef KORVI_INSTALL_LIB
#define KORVI_INSTALL_LIB ""
#endif

namespace {
struct Opts {
  int transcript;     // -t: a record separator line after each input line
  int statusbar;      // --statusbar: the full-screen console with its info line
  const char* script;
  int nargs;          // arguments after the script
  char** args;
  const char* home;   // the library directory in use ("" for none)
  int status;
};

// the installed library beside the program: <bindir>/../share/korvi/lib, or ""
const char* installed_lib(char* buf, size_t cap) {
  char exe[4096];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "";
  exe[n] = 0;
  char* sl = strrchr(exe, '/');
  if (!sl) return "";
  *sl = 0;
  if (snprintf(buf, cap, "%s/../share/korvi/lib", exe) >= (int)cap) return "";
  return buf;
}

// the library directory: KORVI_HOME when set (empty: none), else the lib/ of the source tree
// the program was built from, else the installed one (beside the program, or where the build
// meant to install it); "" when none holds the first module
const char* find_home() {
  const char* e = getenv("KORVI_HOME");
  if (e) return e;
  static char buf[4096], inst[4096];
  const char* dirs[] = {KORVI_SOURCE_LIB, installed_lib(inst, sizeof inst), KORVI_INSTALL_LIB};
  for (const char* d : dirs) {
    if (!*d || snprintf(buf, sizeof buf, "%s/korvi.k", d) >= (int)sizeof buf) continue;
    if (!access(buf, R_OK)) return d;
  }
  return "";
}

void usage(FILE* f, const char* home) {
  fprintf(f,
          "usage: korvi [options] [script [args...]]\n"
          "  -h, --help   show this help and exit\n"
          "  --version    print the version and exit\n"
          "  -t           transcript mode: a line holding the byte 0x1e after each input line\n"
          "  --statusbar  full-screen console: scroll-back, input box and an info line\n"
          "  --           end of options: the next argument is the script\n"
          "The script is loaded as \\l loads it and its arguments reach argv (argv 0 is \"korvi\",\n"
          "argv 1 the script). Then statements are read from standard input until its end or a\n"
          "line \\\\. The exit status is 1 when the script failed, else 0. A line \\? lists the\n"
          "system commands.\n"
          "KORVI_HOME   directory of the standard-library modules (set but empty: none)\n"
          "home in use: %s\n",
          *home ? home : "(none)");
}

// a console line holding q-sql: the library's rewriter qrw gives the text to evaluate (its
// functional forms); the line itself when qrw is not defined or answers anything but text; a
// malformed query fails with its parse error. System commands are evaluated as they stand.
int eval_line(const char* s, size_t n) { return host_eval(s, n, n && s[0] != '\\'); }

void sep(int on) {
  if (on) { fflush(stdout); ssize_t r = write(1, "\x1e\n", 2); (void)r; }
}

// Lines of standard input, read through one buffer of our own so that the engine's event
// loop can be served whenever no complete line is waiting (stdio would hide buffered lines).
struct LineReader {
  char* b = 0;
  size_t cap = 0, len = 0, off = 0;
  bool eof = false;
};

// the next line without its LF (and a CR before it); NULL at the end of input
char* next_line(LineReader* r, size_t* n) {
  for (;;) {
    char* s = r->b + r->off;
    char* nl = r->len > r->off ? (char*)memchr(s, '\n', r->len - r->off) : 0;
    if (nl || (r->eof && r->len > r->off)) {
      size_t m = nl ? (size_t)(nl - s) : r->len - r->off;
      r->off += nl ? m + 1 : m;
      if (m && s[m - 1] == '\r') m--;
      s[m] = 0;
      *n = m;
      return s;
    }
    if (r->eof) return 0;
    if (r->off) {  // move the partial line to the front
      memmove(r->b, r->b + r->off, r->len - r->off);
      r->len -= r->off, r->off = 0;
    }
    if (r->cap - r->len < 4096) {
      size_t nc = r->cap ? r->cap * 2 : 65536;
      char* nb = (char*)realloc(r->b, nc);
      if (!nb) { r->eof = true; continue; }
      r->b = nb, r->cap = nc;
    }
    // IPC connections and the timer are served while the host waits for input
    ko_host_idle();
    ssize_t k = read(0, r->b + r->len, r->cap - r->len - 1);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) { r->eof = true; continue; }
    r->len += (size_t)k;
  }
}

// the info line of the status-bar console: name and version, the resident memory (panel code
// 0x02) on the left, the time of the last statement (from sbt) on the right (after 0x03)
void statusbar(int first) {
  char src[160];
  double ms = 0;
  if (!first) {
    korvi_handle t = korvi_eval_str("`sbt 0");
    int ok = 0;
    if (t) ms = korvi_to_float(t, &ok);
    korvi_release(t);
  }
  snprintf(src, sizeof src, "`sbb(1;\"korvi %s  \x02 MiB\x03%.0f ms \";0)", korvi_version_string(),
           ms);
  korvi_release(korvi_eval_str(src));
}

// a terminal: lines come from the engine's line reader rdl (editor, history, paste folding);
// a folded paste arrives as statements separated by 0x1e, evaluated in order
void tty_loop(Opts* o) {
  if (o->statusbar) statusbar(1);
  for (;;) {
    // at the end of input rdl ends the process; output to a file gets no prompts
    korvi_handle r = korvi_eval_str(isatty(1) ? "`rdl\"  \"" : "`rdl\"\"");
    int64_t n = 0;
    const char* p = r ? (const char*)korvi_get_vector_ptr(r, 0, &n, 0) : 0;
    if (!p) {
      fprintf(stderr, "%s\n", korvi_last_error());
      korvi_release(r);
      return;
    }
    char* text = (char*)malloc((size_t)n + 1);
    if (!text) { fprintf(stderr, "korvi: out of memory\n"); exit(1); }
    memcpy(text, p, (size_t)n);
    text[n] = 0;
    korvi_release(r);
    bool quit = false;
    for (char* s = text; !quit;) {
      char* e = (char*)memchr(s, 0x1e, (size_t)(text + n - s));
      char* end = e ? e : text + n;
      size_t m = (size_t)(end - s);
      while (m && (s[m - 1] == '\n' || s[m - 1] == '\r')) m--;
      s[m] = 0;
      if (!strcmp(s, "\\\\")) quit = true;
      else if (m) eval_line(s, m);
      fflush(stdout);
      if (!e) break;
      s = e + 1;
    }
    free(text);
    if (quit) return;
    if (ko_ln_statusbar_on()) statusbar(0);
  }
}

void* repl(void* p) {
  Opts* o = (Opts*)p;
  // argv: "korvi", then the script and its arguments
  const char** av = (const char**)calloc((size_t)o->nargs + 3, sizeof(char*));
  int ac = 0;
  if (av) {
    av[ac++] = "korvi";
    if (o->script) av[ac++] = o->script;
    for (int i = 0; i < o->nargs; i++) av[ac++] = o->args[i];
    korvi_set_argv(ac, av);
    free(av);
  }
  if (korvi_init(o->home) < 0 || *korvi_last_error()) fprintf(stderr, "%s\n", korvi_last_error());
  int tty = isatty(0) && isatty(1);
  host_interrupt_install(isatty(0), tty ? "  " : "");  // Ctrl-C stops a statement
  static char banner[256];
  snprintf(banner, sizeof banner, "Korvi %s  home %s  \\\\ to quit", korvi_version_string(),
           *o->home ? o->home : "(none)");
  ko_ext_banner = banner;
  ko_host_kofmt(1);
  ko_host_exit(1);  // \\ in a script or a console line quits
  if (tty) { puts(banner); fflush(stdout); }
  if (o->script) {
    if (strchr(o->script, '\n')) {
      fprintf(stderr, "korvi: the script name holds a newline\n");
      o->status = 1;
    } else {
      size_t n = strlen(o->script);
      char* cmd = (char*)malloc(n + 4);
      if (cmd) {
        memcpy(cmd, "\\l ", 3);
        memcpy(cmd + 3, o->script, n + 1);
        if (!host_eval(cmd, n + 3, 0)) o->status = 1;
        free(cmd);
      } else o->status = 1;
    }
  }
  if (isatty(0)) {
    tty_loop(o);
    fflush(stdout);
    korvi_shutdown();
    host_interrupt_end();
    return 0;
  }
  LineReader in;
  for (;;) {
    if (tty) { fputs("  ", stdout); fflush(stdout); }
    size_t n;
    char* line = next_line(&in, &n);
    if (!line) { korvi_serve(); break; }  // input has ended: serve while a listener or timer lives
    if (!strcmp(line, "\\\\")) break;
    eval_line(line, n);
    fflush(stdout);
    sep(o->transcript);
  }
  free(in.b);
  fflush(stdout);
  korvi_shutdown();  // the scratch arena of this thread
  host_interrupt_end();
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  Opts o{0, 0, 0, 0, 0, find_home(), 0};
  // \l finds a script given by a bare name under KORVI_HOME: the home found here
  if (*o.home && !getenv("KORVI_HOME")) setenv("KORVI_HOME", o.home, 0);
  int i = 1;
  for (; i < argc; i++) {
    const char* a = argv[i];
    if (!strcmp(a, "--")) { i++; break; }
    if (a[0] != '-' || !a[1]) break;  // the script ("-" alone names a file too)
    if (!strcmp(a, "-h") || !strcmp(a, "--help")) { usage(stdout, o.home); return 0; }
    if (!strcmp(a, "--version")) { printf("korvi %s\n", korvi_version_string()); return 0; }
    if (!strcmp(a, "-t")) { o.transcript = 1; continue; }
    if (!strcmp(a, "--statusbar")) { o.statusbar = 1; continue; }
    fprintf(stderr, "korvi: unknown option %s\n", a);
    usage(stderr, o.home);
    return 2;
  }
  if (i < argc) {
    o.script = argv[i++];
    o.nargs = argc - i;
    o.args = argv + i;
  }
  // the interpreter runs on a thread with a large stack so that deep recursion reaches the
  // language's own limits ('stack) long before the C stack ends: 512 MiB, or a sixteenth of an
  // address-space limit below 8 GiB (at least 16 MiB), so that the limit leaves room for work
  size_t stack = (size_t)512 << 20;
  struct rlimit rl;
  if (!getrlimit(RLIMIT_AS, &rl) && rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur / 16 < stack)
    stack = rl.rlim_cur / 16 > ((size_t)16 << 20) ? (size_t)(rl.rlim_cur / 16) & ~(size_t)0xFFFF : (size_t)16 << 20;
  pthread_attr_t a;
  pthread_attr_init(&a);
  pthread_attr_setstacksize(&a, stack);
  pthread_t t;
  if (pthread_create(&t, &a, repl, &o)) repl(&o);
  else pthread_join(t, 0);
  return o.status;
}
