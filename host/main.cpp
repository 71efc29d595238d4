// main.cpp: the korvi REPL host: boots the engine, loads the script named by the first
// argument, then evaluates standard input line by line, printing like a script line.
#include "include/korvi.h"
#include "host/interrupt.h"
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {
struct Opts { int transcript; const char* script; int status; };

void sep(int on) {
  if (on) { fflush(stdout); ssize_t r = write(1, "\x1e\n", 2); (void)r; }
}

void* repl(void* p) {
  Opts* o = (Opts*)p;
  host_interrupt_install(isatty(0), "  ");
  const char* home = getenv("KORVI_HOME");
  if (korvi_init(home) < 0 || *korvi_last_error()) fprintf(stderr, "%s\n", korvi_last_error());
  if (o->script) {
    size_t n = strlen(o->script);
    char* cmd = (char*)malloc(n + 4);
    memcpy(cmd, "\\l ", 3);
    memcpy(cmd + 3, o->script, n + 1);
    if (!host_eval(cmd, n + 3)) o->status = 1;
    free(cmd);
  }
  int tty = isatty(0);
  char* line = 0;
  size_t cap = 0;
  for (;;) {
    if (tty) { fputs("  ", stdout); fflush(stdout); }
    ssize_t n = getline(&line, &cap, stdin);
    if (n < 0) break;
    if (n && line[n - 1] == '\n') line[--n] = 0;
    if (n && line[n - 1] == '\r') line[--n] = 0;
    if (!strcmp(line, "\\\\")) break;
    host_eval(line, (size_t)n);
    fflush(stdout);
    sep(o->transcript);
  }
  free(line);
  fflush(stdout);
  korvi_shutdown();  // the scratch arena of this thread
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  Opts o{0, 0, 0};
  for (int i = 1; i < argc; i++) {
    if (!strcmp(argv[i], "-t")) o.transcript = 1;
    else if (!o.script) o.script = argv[i];
  }
  // the interpreter runs on a thread with a large stack so that deep recursion reaches the
  // language's own limits ('stack) long before the C stack ends
  pthread_attr_t a;
  pthread_attr_init(&a);
  pthread_attr_setstacksize(&a, (size_t)512 << 20);
  pthread_t t;
  if (pthread_create(&t, &a, repl, &o)) repl(&o);
  else pthread_join(t, 0);
  return o.status;
}
