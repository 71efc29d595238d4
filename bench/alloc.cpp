// Allocation and release throughput of small and large blocks against malloc/free.
#include <chrono>
#include <stdio.h>
#include <stdlib.h>
#include "runtime/k.h"

// Times the engine's allocator against malloc and free at three block sizes, holding up to 16
// blocks live and releasing them in batches. One operation is an allocation with its release, and
// a ratio above 1 means the engine is faster.
static double secs(std::chrono::steady_clock::time_point a) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

int main() {
  kinit();
  const int N = 10000000;
  struct { const char* name; uint32_t items; int reps; } cases[] = {
      {"small (8 longs)", 8, N}, {"medium (500 longs)", 500, N}, {"large (100k longs)", 100000, N / 100}};
  K keep[16];
  void* mkeep[16];
  for (auto& c : cases) {
    auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < c.reps; i++) {
      keep[i & 15] = an(c.items, T_LONG);
      // Both repetition counts, 10000000 and 100000, are multiples of 16, so the final batch is
      // released too.
      if ((i & 15) == 15) for (int j = 0; j < 16; j++) m0(keep[j]);
    }
    double ka = secs(t);
    t = std::chrono::steady_clock::now();
    for (int i = 0; i < c.reps; i++) {
      mkeep[i & 15] = malloc(c.items * 8);
      if ((i & 15) == 15) for (int j = 0; j < 16; j++) free(mkeep[j]);
    }
    double ma = secs(t);
    printf("%-20s an/m0 %7.1f Mop/s   malloc/free %7.1f Mop/s   ratio %.2fx\n", c.name,
           c.reps / ka / 1e6, c.reps / ma / 1e6, ma / ka);
  }
  return 0;
}
