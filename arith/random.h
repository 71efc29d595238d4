// random.h: the per-thread random generator (four interleaved xoshiro256+ lanes stepped
// together) and the roll, deal and raw-bits workers behind dyadic ? with an integer left.
#pragma once
#include "runtime/k.h"

// words 0-15 the state (s0 of lanes 0-3, then s1, s2, s3), 16-19 the outputs of the last step
extern __thread uint64_t pst[20];
uint64_t r1313();                // one step of all four lanes; the output of lane 3
K prng(K x);                     // builtin prng: seed, save (::) or restore; consumes x
K rd(int64_t x, int64_t y);      // x?y for integers: rolls, deals, permutations, raw bits
K ro(uint64_t n, int64_t y);     // n values below y (0: full 64-bit values)
K de(uint64_t n, int64_t y);     // n distinct values below y
K rt(uint64_t n, int t);         // n items of type t (4-7, 9) of raw generator output
uint64_t* pst_words();           // the calling thread's 16 state words (for worker mixing)
