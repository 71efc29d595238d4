// arrow.h: the Arrow C data interface of column sets: export (aex) and import (aim), and the
// drop of column references that consumers released on threads of their own.
#pragma once
#include "runtime/k.h"

K arrowExport(K x);  // (names; columns) -> long vector (schema address; array address); consumes x
K arrowImport(K x);  // (schema address; array address) -> (names; columns); consumes x
void arrow_drain();  // drop the references released structs left queued (interpreter thread)
// the symbols of L items of a "u" child from element `at` (offsets, bytes); 0 with 'domain
// for offsets that are negative or run backwards, 'limit when the pool is full
K arrow_import_syms(const int32_t* off, const char* ch, uint64_t at, uint64_t L);
// test hook: the most distinct long names a chunk gathers before it finishes on one thread
extern uint32_t arrow_local_cap;
