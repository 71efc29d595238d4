// memory_keep.cpp: released blocks that were mapped alone, kept mapped for the statements after
// the one that released them. A repeated or similar query then finds its large blocks with their
// pages in place instead of touching fresh memory again. What is kept stays within a bound (a
// share of the memory the machine has available, and of the address space under a limit) and
// goes back to the system once it has lain unused for some seconds: a thread of its own wakes
// while anything is kept and unmaps what has lain longest, so an idle process gives its memory
// back without running a statement. The kept blocks are no longer in the mapping registry; their
// own lock guards them, as the thread that gives them back runs beside every other.
#include "runtime/k.h"
#include <pthread.h>
#include <sys/mman.h>
#include <time.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {
struct Kept { uint64_t addr, bytes; int64_t at; };  // at: monotonic ns of its release
enum { KEEP_MAX = 64 };
Kept kept[KEEP_MAX];
uint32_t nkept;
uint64_t kept_bytes;
int64_t keep_ns = 5000000000;   // how long a block may lie unused
uint64_t keep_cap = ~0ull;      // the bound set by a test; all ones: from the memory available
pthread_mutex_t keep_mx = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t keep_cv = PTHREAD_COND_INITIALIZER;
bool keep_thread, keep_fork_set;

int64_t now_ns() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

uint64_t mem_available() {
  FILE* h = fopen("/proc/meminfo", "re");
  if (!h) return 0;
  char line[256];
  uint64_t v = 0;
  while (fgets(line, sizeof line, h))
    if (!strncmp(line, "MemAvailable:", 13)) { v = strtoull(line + 13, 0, 10) << 10; break; }
  fclose(h);
  return v;
}

// a quarter of what could be had now: the memory available (what the kept blocks hold counts
// as available, being theirs to give), and the room under an address-space limit
uint64_t keep_bound() {
  if (keep_cap != ~0ull) return keep_cap;
  uint64_t m = mem_available();
  m = m ? m + kept_bytes : mroom();
  uint64_t r = mroom();
  return (m < r ? m : r) / 4;
}

void unmap_at(uint32_t i) {
  munmap((void*)(uintptr_t)kept[i].addr, kept[i].bytes);
  kept_bytes -= kept[i].bytes;
  kept[i] = kept[--nkept];
}

// the blocks unused for longer than keep_ns go back; with all, every one
void expire(bool all) {
  int64_t t = now_ns();
  for (uint32_t i = nkept; i-- > 0;)
    if (all || t - kept[i].at >= keep_ns) unmap_at(i);
}

void* keeper(void*) {
  pthread_mutex_lock(&keep_mx);
  for (;;) {
    if (!nkept) { pthread_cond_wait(&keep_cv, &keep_mx); continue; }
    int64_t first = kept[0].at;
    for (uint32_t i = 1; i < nkept; i++)
      if (kept[i].at < first) first = kept[i].at;
    int64_t due = first + keep_ns;
    struct timespec w;
    clock_gettime(CLOCK_MONOTONIC, &w);
    int64_t wait = due - now_ns();
    if (wait > 0) {
      int64_t ns = w.tv_nsec + wait % 1000000000;
      w.tv_sec += (time_t)(wait / 1000000000 + ns / 1000000000), w.tv_nsec = (long)(ns % 1000000000);
      pthread_cond_timedwait(&keep_cv, &keep_mx, &w);
    }
    expire(false);
  }
  return nullptr;
}

// a forked child has no keeper thread: the first block it keeps starts one
void keep_atfork_child() {
  pthread_mutex_init(&keep_mx, nullptr);
  pthread_cond_init(&keep_cv, nullptr);
  keep_thread = false;
}

void keeper_start() {
  if (keep_thread) return;
  if (!keep_fork_set) pthread_atfork(nullptr, nullptr, keep_atfork_child), keep_fork_set = true;
  pthread_condattr_t ca;
  pthread_condattr_init(&ca);
  pthread_condattr_setclock(&ca, CLOCK_MONOTONIC);
  pthread_cond_destroy(&keep_cv);
  pthread_cond_init(&keep_cv, &ca);
  pthread_condattr_destroy(&ca);
  pthread_t t;
  pthread_attr_t a;
  pthread_attr_init(&a);
  pthread_attr_setdetachstate(&a, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&a, 64 << 10);
  keep_thread = pthread_create(&t, &a, keeper, nullptr) == 0;
  pthread_attr_destroy(&a);
}
}  // namespace

bool mkeep_put(uint64_t addr, uint64_t bytes) {
  pthread_mutex_lock(&keep_mx);
  keeper_start();
  uint64_t cap = keep_thread ? keep_bound() : 0;  // nothing is kept that nothing would give back
  bool ok = bytes <= cap;
  while (ok && nkept && (nkept == KEEP_MAX || kept_bytes + bytes > cap)) {  // the longest unused make room
    uint32_t o = 0;
    for (uint32_t i = 1; i < nkept; i++)
      if (kept[i].at < kept[o].at) o = i;
    unmap_at(o);
  }
  if (ok) {
    kept[nkept++] = Kept{addr, bytes, now_ns()};
    kept_bytes += bytes;
    if (nkept == 1) pthread_cond_signal(&keep_cv);
  }
  pthread_mutex_unlock(&keep_mx);
  return ok;
}

uint64_t mkeep_take(uint64_t bytes) {
  pthread_mutex_lock(&keep_mx);
  uint64_t a = 0;
  for (uint32_t i = nkept; i-- > 0;)  // the last released first: its pages are the likeliest in cache
    if (kept[i].bytes == bytes) {
      a = kept[i].addr;
      kept_bytes -= bytes;
      kept[i] = kept[--nkept];
      break;
    }
  pthread_mutex_unlock(&keep_mx);
  return a;
}

uint64_t mkeep_drop() {
  pthread_mutex_lock(&keep_mx);
  uint64_t b = kept_bytes;
  expire(true);
  pthread_mutex_unlock(&keep_mx);
  return b;
}

uint64_t mkeep_bytes(uint32_t* count) {
  pthread_mutex_lock(&keep_mx);
  uint64_t b = kept_bytes;
  if (count) *count = nkept;
  pthread_mutex_unlock(&keep_mx);
  return b;
}

void mkeep_set(int64_t ns, uint64_t cap) {
  pthread_mutex_lock(&keep_mx);
  keep_ns = ns, keep_cap = cap;
  pthread_cond_signal(&keep_cv);
  pthread_mutex_unlock(&keep_mx);
}
