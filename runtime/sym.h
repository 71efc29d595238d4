// sym.h: symbol interning. Names of up to four bytes are their own ids; longer ones live in
// one process-wide pool and their id is minus the pool offset.
#pragma once
#include <stdint.h>
#include <stddef.h>

int32_t us(const char* s);                 // id of a NUL-terminated name (creates the entry)
int32_t usn(const char* s, size_t n);      // id of n bytes (a name without its NUL)
// as usn, for names that come from data: false (with 'limit raised) when the pool is full
bool us_data(const char* s, size_t n, int32_t* id);
const char* su(int32_t id);                // text of an id (packed ids: 8-slot per-thread ring)
size_t sulen(int32_t id);                  // byte length of the name of an id
bool sym_pooled(int32_t id);               // a negative id that starts a name in the pool

// pool statistics: pooled names, hash-table entries, pool bytes used (including offset 0)
void sym_stats(uint32_t* names, uint32_t* slots, uint64_t* used);
// test hook: leave at most `room` free bytes in the pool (SIZE_MAX restores the whole
// mapping); returns the room there was before
size_t sym_room(size_t room);
