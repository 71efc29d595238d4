// sym.h: symbol interning. Names of up to four bytes are their own ids; longer ones live in
// one process-wide pool and their id is minus the pool offset.
#pragma once
#include <stdint.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>

int32_t us(const char* s);                 // id of a NUL-terminated name (creates the entry)
int32_t usn(const char* s, size_t n);      // id of n bytes (a name without its NUL)
// as usn, for names that come from data: false (with 'limit raised) when the pool is full
bool us_data(const char* s, size_t n, int32_t* id);
const char* su(int32_t id);                // text of an id (packed ids: 8-slot per-thread ring)
size_t sulen(int32_t id);                  // byte length of the name of an id
bool sym_pooled(int32_t id);               // a negative id that starts a name in the pool
// the last pool address from which 8 bytes can be read within the pool's mapping (names read
// a word at a time past their NUL); 0 before the pool exists
const char* sym_read8_end();

// Batch interning: names of a column given as (bytes, length) with the table's hash beside
// them, interned under one lock a block at a time with exactly the ids that interning them one
// by one in input order gives. The hashing runs anywhere (sym_prep touches raw memory only);
// large blocks are looked up, deduplicated, laid out in the pool and entered in the table on
// the worker pool, smaller ones name by name with the slots of later names fetched early.
struct SymName { const char* s; uint32_t n; uint32_t h; };
// cut each name at its first NUL and store its hash (names that pack need none)
void sym_prep(SymName* v, uint64_t n);
// ids of v[0..n) (prepared by sym_prep), in order; false (with 'limit raised) when the pool is
// full, the ids before the failing name then set
bool us_batch(const SymName* v, uint64_t n, int32_t* ids);
// sym_prep over the worker pool, then us_batch
bool us_many(SymName* v, uint64_t n, int32_t* ids);
// 1: us_batch interns name by name through us_data (the path it replaces, kept for tests)
extern uint8_t sym_batch_off;
// names per block of a batch: few enough to hold the lock briefly, many enough that the pool's
// rounds of jobs are few (lowered by tests)
extern uint64_t sym_block;
// n names read in order by next(&bytes, &length), false when the input ends (1 is returned
// then), interned a block at a time as batches (a few, or with no memory for a block, one by
// one); 0 when every id is set, 2 when the pool is full ('limit raised)
template <class Next> static inline int us_stream(uint64_t n, int32_t* ids, Next next) {
  const uint64_t B = sym_block;
  SymName* v = n >= 4096 ? (SymName*)malloc((n < B ? n : B) * sizeof(SymName)) : 0;
  for (uint64_t a = 0; a < n;) {
    uint64_t m = v ? (n - a < B ? n - a : B) : 1;
    for (uint64_t i = 0; i < m; i++) {
      const char* s;
      uint64_t l;
      if (!next(&s, &l)) { free(v); return 1; }
      if (l >> 32) {  // a name ends at its first NUL; without one it is longer than any pool
        const void* z = memchr(s, 0, l);
        if (!z) { free(v); us_data(s, l, ids + a); return 2; }  // fails, raising 'limit
        l = (uint64_t)((const char*)z - s);
      }
      if (v) v[i] = {s, (uint32_t)l, 0};
      else if (!us_data(s, l, ids + a)) return 2;
    }
    if (v && !us_many(v, m, ids + a)) { free(v); return 2; }
    a += m;
  }
  free(v);
  return 0;
}

// pool statistics: pooled names, hash-table entries, pool bytes used (including offset 0)
void sym_stats(uint32_t* names, uint32_t* slots, uint64_t* used);
// test hook: leave at most `room` free bytes in the pool (SIZE_MAX restores the whole
// mapping); returns the room there was before
size_t sym_room(size_t room);
// test hook: leave the next `bytes` of the pool unused, so that later names get ids beyond
// them; false when the pool has no such room
bool sym_skip(size_t bytes);
