// fused.h: the fused-execution core shared by the planner (fzop) and its workers (fzw): the
// node and job records, and the switches that turn fused execution and the compiler's idiom
// and fusion passes off (the differential tests compare both ways).
#pragma once
#include "runtime/k.h"

// one node of a FusedProgram, in program (postfix) order
struct FuseNode {
  char kind;       // 'v' float leaf, 'z' integer leaf, 'i' integer constant, 'c' float constant, or the operator byte
  uint8_t cls;     // lane class: 0 float, 1 integer, 2 comparison
  uint8_t width;   // 'z' leaves: storage width code (type - 4); else 0
  uint8_t cst;     // 1 for 'i' and 'c' leaves
};

enum : int { FZ_NODES = 32, FZ_WORKERS = 64, FZ_BLOCK = 512 };

// the job of one run, built by fzop on its stack and read by every worker
struct FuseJob {
  FuseNode nodes[FZ_NODES];
  uint32_t node_count;
  uint32_t depth;        // greatest operand-stack depth: scratch slots per worker
  uint32_t length;       // items of every vector leaf and of the result
  uint64_t blocks;       // (length + 511) / 512, in 64 bits so it never wraps
  uint32_t threads;
  uint32_t stop;         // set (relaxed atomic) by a worker whose root values exceed root_width
  uint8_t sum;           // the root is summed
  uint8_t lane32;        // integer nodes in 32-bit lanes (else 64-bit)
  uint8_t root_width;    // width code the integer root is stored at (3 when not integer)
  uint8_t tracked[FZ_NODES];
  const void* data[FZ_NODES];
  double fconst[FZ_NODES];
  int64_t iconst[FZ_NODES];
  void* result;          // items of the result vector (unset for a summed non-float root)
  int64_t* mins;         // FZ_WORKERS x FZ_NODES
  int64_t* maxs;         // FZ_WORKERS x FZ_NODES
  int64_t* sums;         // FZ_WORKERS
};

// the worker: evaluates the share of worker w over its blocks (a par_run job)
void fzw(void* job, int32_t w);
// the planner behind the VM's FUSED instruction: the value, or 0 to decline
K fzop(const uint8_t* ops, K* locals, K* consts);

// switches: fzop declines every program (fz_decline); the compiler emits no idiom call and
// no FUSED instruction (fz_passes_off). Both 0 by default.
extern uint8_t fz_decline;
extern uint8_t fz_passes_off;
// programs fzop answered (not declined) since start-up: the tests check that fusion ran
extern uint64_t fz_count;

// integer width code (0..3 for 8..64 bits) of the interval [lo, hi]
static inline int fz_wof(__int128 lo, __int128 hi) {
  if (lo >= -128 && hi <= 127) return 0;
  if (lo >= -32768 && hi <= 32767) return 1;
  if (lo >= -(__int128)2147483648LL && hi <= 2147483647) return 2;
  return 3;
}
