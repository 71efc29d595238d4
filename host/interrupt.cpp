// interrupt.cpp: Ctrl-C in the REPL host. While a statement runs, Ctrl-C asks the engine to
// stop it ('stop, back to the prompt, globals kept). A second Ctrl-C within a second, while
// that stop has not yet been answered (a statement stuck where the engine does not look),
// ends the process as the default action does. With no statement running, Ctrl-C at a
// terminal drops the line being typed and prompts again; with other input it ends the process.
// The signal is taken by any thread of the process (most often the main thread, waiting for
// the interpreter's). The newline past the echoed ^C is written by the thread that evaluates,
// in order with the statement's output: written from another thread it waits behind a long
// write to a full terminal and may land after the stop diagnostic and the next prompt.
#include "host/interrupt.h"
#include "include/korvi.h"
#include "include/korvi_hooks.h"
#include <atomic>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {
// lock-free atomics: read and written by the handler on whichever thread takes the signal
std::atomic<int> running, pending, tty_in;
std::atomic<int64_t> first_ns;  // when the pending stop was asked for
std::atomic<int> forward;       // set while eval_thread lives: the newline is written there
std::atomic<int> nl_due;        // a signal sent on to eval_thread asks for the newline only
pthread_t eval_thread;
const char* prompt_text = "";

int64_t mono_ns() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);  // async-signal-safe
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

void die_by_sigint() {
  signal(SIGINT, SIG_DFL);
  raise(SIGINT);  // delivered when the handler returns: the default action ends the process
}

// the terminal shows ^C itself when it echoes; the line editor keeps echo off while a statement
// runs, so there it is written here (tcgetattr is async-signal-safe)
void newline_past_echo() {
  struct termios t;
  bool echo = tcgetattr(0, &t) || (t.c_lflag & ECHO);
  ssize_t r = echo ? write(2, "\n", 1) : write(2, "^C\n", 3);
  (void)r;
}

void on_sigint(int) {
  int e = errno;
  bool here = !forward || pthread_equal(pthread_self(), eval_thread);
  if (here && nl_due.exchange(0)) {  // sent on by the thread that took the Ctrl-C
    // the echo, then the stop: the stop diagnostic, written by this thread, comes after it
    newline_past_echo();
    if (running) korvi_request_stop();
    errno = e;
    return;
  }
  if (running) {
    int64_t now = mono_ns();
    if (pending && now - first_ns < 1000000000) die_by_sigint();
    else {
      pending = 1;
      first_ns = now;
      // at a terminal the evaluating thread echoes and asks for the stop itself, so that the
      // echo cannot land after the stop diagnostic
      if (tty_in && !here) {
        nl_due = 1;
        if (pthread_kill(eval_thread, SIGINT) == 0) { errno = e; return; }
        nl_due = 0;
      }
      if (tty_in) newline_past_echo();
      korvi_request_stop();
    }
  } else if (!tty_in) {
    die_by_sigint();
  }
  // idle at a terminal: nothing to stop; the line editor, when it runs, has the key itself
  errno = e;
}
}  // namespace

void host_interrupt_install(int tty, const char* prompt) {
  tty_in = tty;
  prompt_text = prompt ? prompt : "";
  eval_thread = pthread_self();
  forward = 1;
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_sigint;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;  // reads and waits carry on; the engine looks at the request
  sigaction(SIGINT, &sa, 0);
}

void host_interrupt_end() { forward = 0; }

int host_eval(const char* text, size_t n, int qsql) {
  pending = 0;
  running = 1;
  int r = qsql ? ko_eval_qsql_print(text, n) : ko_eval_print(text, n);
  running = 0;
  pending = 0;
  return r;
}
