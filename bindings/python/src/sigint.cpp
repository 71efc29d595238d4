// sigint.cpp: Ctrl-C while the engine evaluates for Python. Python's own SIGINT handler only
// marks the signal for the interpreter loop, which does not run while the engine does. So,
// around an evaluation on the main thread, a handler of ours takes SIGINT: it asks the engine
// to stop (its next check fails with 'stop), hands the signal on to Python's handler, and puts
// that handler back at once, so a second SIGINT is Python's own. When the call returns,
// Python's handler is in place again and the signal is answered as Python answers it
// (KeyboardInterrupt by default).
#include "pykorvi.h"
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

static struct sigaction saved;        // Python's action, back in place after the call
static volatile sig_atomic_t hit;     // a SIGINT arrived during the call
static int depth;                     // nested engine calls (a callback evaluating again)

static void on_sigint(int sig, siginfo_t* info, void* ctx) {
  hit = 1;
  korvi_request_stop();
  sigaction(SIGINT, &saved, NULL);
  if (saved.sa_flags & SA_SIGINFO) saved.sa_sigaction(sig, info, ctx);
  else saved.sa_handler(sig);
}

int sigint_arm() {
  if (depth++) return 0;
  // only the main thread runs Python's signal handlers; elsewhere, or when SIGINT is ignored
  // or left to its default action, nothing changes
  if (syscall(SYS_gettid) != getpid()) return 0;
  struct sigaction cur;
  if (sigaction(SIGINT, NULL, &cur) != 0) return 0;
  bool fn = (cur.sa_flags & SA_SIGINFO) ? cur.sa_sigaction != NULL
                                         : cur.sa_handler != SIG_DFL && cur.sa_handler != SIG_IGN;
  if (!fn) return 0;
  saved = cur;
  hit = 0;
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = on_sigint;
  sa.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&sa.sa_mask);
  if (sigaction(SIGINT, &sa, NULL) != 0) return 0;
  return 1;
}

PyObject* sigint_done(int armed, korvi_handle r) {
  depth--;
  if (!armed) return wrap(r);
  sigaction(SIGINT, &saved, NULL);
  if (!hit) return wrap(r);
  // a stop that landed after the engine had already answered is cleared by one more entry,
  // which must not take the call's error text with it
  char* err = r ? NULL : strdup(korvi_last_error());
  korvi_release(korvi_eval_str(""));
  if (PyErr_CheckSignals() < 0) {  // Python's handler raised (KeyboardInterrupt by default)
    korvi_release(r);
    free(err);
    return NULL;
  }
  if (r) return wrap(r);
  korvi_raise_text(err);
  free(err);
  return NULL;
}
