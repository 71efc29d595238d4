// sigpipe.h: SIGPIPE held on the calling thread around writes to pipes and sockets, so a
// reader that has gone gives EPIPE instead of ending the process; a signal raised meanwhile
// is taken back, and the host's disposition is never touched.
#pragma once
#include <signal.h>
#include <pthread.h>
#include <time.h>

struct PipeHold {
  sigset_t set, old;
  bool was;
  PipeHold() {
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set, &old);
    sigset_t p;
    sigpending(&p);
    was = sigismember(&p, SIGPIPE);
  }
  ~PipeHold() {
    sigset_t p;
    sigpending(&p);
    if (!was && sigismember(&p, SIGPIPE)) {
      struct timespec z = {0, 0};
      sigtimedwait(&set, 0, &z);
    }
    pthread_sigmask(SIG_SETMASK, &old, 0);
  }
};
