// engine_lock.cpp: the engine lock: a plain mutex with a per-thread depth, so the thread that
// holds it can enter again (callbacks from external functions) and the outermost release is
// known. That release also answers a pending stop request: it belonged to this evaluation.
// A worker of the parallel each (rc_sync set) runs while the thread that started it holds the
// lock and waits for it; the engine is then in its shared mode already, so such a worker
// calls in without the lock (it would never get it) and answers no stop.
#include "runtime/engine_lock.h"
#include "runtime/interrupt.h"
#include <pthread.h>

static pthread_mutex_t eng_mx = PTHREAD_MUTEX_INITIALIZER;
static thread_local uint32_t eng_depth;
static thread_local uint8_t eng_took;  // the outermost entry of this thread took the mutex

void eng_lock() {
  if (eng_depth++) return;
  eng_took = !rc_sync;
  if (eng_took) pthread_mutex_lock(&eng_mx);
}

void eng_unlock() {
  if (--eng_depth || !eng_took) return;
  stop_clear();
  pthread_mutex_unlock(&eng_mx);
}
