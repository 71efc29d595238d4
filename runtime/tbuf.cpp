// tbuf.cpp: allocation of the per-thread buffer record on a thread's first use, and its release
// when the thread ends.
#include "runtime/tbuf.h"
#include <pthread.h>
#include <stdlib.h>

__thread ThreadBufs* tbuf_p;
static pthread_key_t tbuf_key;
static pthread_once_t tbuf_once = PTHREAD_ONCE_INIT;

static void tbuf_free(void* p) { free(p); }
static void tbuf_key_make() { pthread_key_create(&tbuf_key, tbuf_free); }

ThreadBufs* tbuf_new() {
  ThreadBufs* p = (ThreadBufs*)calloc(1, sizeof(ThreadBufs));
  if (!p) die("out of memory for the thread's buffers");
  pthread_once(&tbuf_once, tbuf_key_make);
  pthread_setspecific(tbuf_key, p);  // the key's destructor frees the record at thread exit
  tbuf_p = p;
  return p;
}
