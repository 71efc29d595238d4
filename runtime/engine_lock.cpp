// engine_lock.cpp: the engine lock: a plain mutex with a per-thread depth, so the thread that
// holds it can enter again (callbacks from external functions) and the outermost release is
// known. That release also answers a pending stop request: it belonged to this evaluation.
#include "runtime/engine_lock.h"
#include "runtime/interrupt.h"
#include <pthread.h>

static pthread_mutex_t eng_mx = PTHREAD_MUTEX_INITIALIZER;
static thread_local uint32_t eng_depth;

void eng_lock() {
  if (eng_depth++ == 0) pthread_mutex_lock(&eng_mx);
}

void eng_unlock() {
  if (--eng_depth) return;
  stop_clear();
  pthread_mutex_unlock(&eng_mx);
}
