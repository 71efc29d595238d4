// arena.cpp: the per-thread scratch arena. Allocation bumps an offset in one main block;
// requests that do not fit get overflow blocks; owners rewind to a saved mark.
#include "runtime/k.h"
#include <stdlib.h>

// Serves scratch memory to the calling thread by bumping an offset in a 64-byte-aligned main
// block; requests that do not fit are chained as separate blocks, newest first. A mark pairs the
// offset with the head of that chain, and a release rewinds both, so marks have to be released in
// reverse order of taking. The peak follows the sum of the main offset and the requested overflow
// bytes.
struct Overflow { Overflow* next; uint64_t size; uint8_t pad[48]; };
static thread_local char* a_base;
static thread_local uint64_t a_cap, a_off, a_ovf, a_peak;
static thread_local Overflow* a_over;

static void free_overflow() {
  for (Overflow* o = a_over; o;) {
    Overflow* n = o->next;
    free(o);
    o = n;
  }
  a_over = 0, a_ovf = 0;
}

void arena_init(uint64_t size) {
  if (!size) size = 0x1000000;
  size = (size + 63) & ~(uint64_t)63;
  if (a_base && a_cap >= size) {
    free_overflow();
    a_off = 0;
    return;
  }
  free_overflow();
  free(a_base);
  a_base = 0, a_cap = 0, a_off = 0;
  a_base = (char*)aligned_alloc(64, size);
  if (a_base) a_cap = size;
}

void* arena_alloc(uint64_t n) {
  if (!n) n = 1;
  if (!a_base && !a_over) arena_init(0);
  uint64_t g = (a_off + 63) & ~(uint64_t)63;
  // Comparing n with the room left, not g + n with the capacity, cannot wrap for a huge n.
  if (a_base && g <= a_cap && n <= a_cap - g) {
    a_off = g + n;
    if (g + n + a_ovf > a_peak) a_peak = g + n + a_ovf;
    return a_base + g;
  }
  if (n >= UINT64_MAX - 128) return 0;  // the rounding below would wrap
  // One 64-byte header plus n rounded up to 64: n = 100 gives 192, which leaves 128 usable bytes.
  Overflow* o = (Overflow*)aligned_alloc(64, (n + 127) & ~(uint64_t)63);
  if (!o) return 0;
  o->next = a_over, o->size = n;
  a_over = o;
  a_ovf += n;
  if (a_ovf + a_off > a_peak) a_peak = a_ovf + a_off;
  return (char*)o + 64;
}

void arena_release(uint64_t off, void* over) {
  while (a_over && a_over != (Overflow*)over) {
    Overflow* n = a_over->next;
    a_ovf -= a_over->size;
    free(a_over);
    a_over = n;
  }
  if (a_off >= off) a_off = off;
}

ArenaMark arena_mark() { return ArenaMark{a_off, a_over}; }

void arena_free_all() {
  free_overflow();
  free(a_base);
  a_base = 0, a_cap = 0, a_off = 0;
}

uint64_t arena_peak() { return a_peak; }
void arena_stats(uint64_t* off, uint64_t* ovf, uint64_t* cap) { *off = a_off, *ovf = a_ovf, *cap = a_cap; }
void arena_peak_reset() { a_peak = a_off + a_ovf; }
