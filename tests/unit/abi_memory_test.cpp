// Memory kept and given back: large blocks released by a statement stay mapped for the ones
// after it, whether they come through korvi_eval_str or korvi_call, and go back to the system
// once unused for a while, so the resident size falls back to the live data (plus what the
// free lists keep by design).
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include "include/korvi.h"

namespace {
long rss_kb() {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char l[256];
  long v = -1;
  while (fgets(l, sizeof l, f))
    if (!strncmp(l, "VmRSS:", 6)) sscanf(l + 6, "%ld", &v);
  fclose(f);
  return v;
}

// bytes the heap has mapped (blocks kept for reuse included)
long long mapped() {
  korvi_handle h = korvi_eval_str("*`bi 0");
  int ok = 0;
  long long v = h ? korvi_to_int(h, &ok) : -1;
  korvi_release(h);
  return ok ? v : -1;
}

TEST(AbiMemory, LargeTemporariesAreKeptThenGivenBack) {
  korvi_set_diagnostics(0);
  ASSERT_EQ(korvi_init(""), 0);
  long base = rss_kb();
  if (base < 0) GTEST_SKIP() << "no /proc here";
  // 70M floats: 560 MB, a block of the size classes that are mapped alone
  korvi_handle h = korvi_eval_str("x:1.0*!70000000;f:{[y]a:y+1;b:a+1;c:b*2;d:c-1;#d}");
  ASSERT_NE(h, 0u) << korvi_last_error();
  korvi_release(h);
  long live = rss_kb() - base;
  long long held = mapped();
  h = korvi_eval_str("f x");  // four more such vectors made and dropped: kept for the next
  ASSERT_NE(h, 0u) << korvi_last_error();
  korvi_release(h);
  long long kept = mapped();
  h = korvi_eval_str("f x");  // the same blocks again: nothing more is mapped (fewer are kept
  ASSERT_NE(h, 0u) << korvi_last_error();  // when the memory available fell meanwhile)
  korvi_release(h);
  EXPECT_LE(mapped(), kept) << "after korvi_eval_str";
  korvi_handle a = korvi_get_global("x");
  h = korvi_call("f", &a, 1);
  ASSERT_NE(h, 0u) << korvi_last_error();
  korvi_release(h);
  korvi_release(a);
  EXPECT_LE(mapped(), kept) << "after korvi_call";
  // unused for some seconds, they go back to the system without another statement
  long now = 0;
  for (int i = 0; i < 300 && (now = rss_kb() - base) >= live * 3 / 2; i++) usleep(50000);
  EXPECT_LT(now, live * 3 / 2);
  EXPECT_EQ(mapped(), held);
  korvi_release(korvi_eval_str("x:0"));
}
}  // namespace
