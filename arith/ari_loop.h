// ari_loop.h: the loop hint of the arithmetic kernels. Their item loops are plain C++ written
// so that the compiler turns them into 128-bit vector code (SSE2 here, NEON on Arm); GCC at -O2
// needs asking for that, Clang does it by default.
#pragma once
#if defined(__GNUC__) && !defined(__clang__)
#define KV_LOOP __attribute__((optimize("tree-vectorize", "vect-cost-model=dynamic")))
#else
#define KV_LOOP
#endif
