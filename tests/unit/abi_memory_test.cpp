// Memory given back: large blocks released by a statement are unmapped by the flush after it,
// whether it came through korvi_eval_str or korvi_call, so the resident size falls back to
// the live data (plus what the free lists keep by design).
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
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

TEST(AbiMemory, LargeTemporariesAreGivenBack) {
  korvi_set_diagnostics(0);
  ASSERT_EQ(korvi_init(""), 0);
  long base = rss_kb();
  if (base < 0) GTEST_SKIP() << "no /proc here";
  // 70M floats: 560 MB, a block of the size classes that are unmapped when released
  korvi_handle h = korvi_eval_str("x:1.0*!70000000;f:{[y]a:y+1;b:a+1;c:b*2;d:c-1;#d}");
  ASSERT_NE(h, 0u) << korvi_last_error();
  korvi_release(h);
  long live = rss_kb() - base;
  h = korvi_eval_str("f x");  // four more such vectors made and dropped
  ASSERT_NE(h, 0u) << korvi_last_error();
  korvi_release(h);
  EXPECT_LT(rss_kb() - base, live * 3 / 2) << "after korvi_eval_str";
  korvi_handle a = korvi_get_global("x");
  h = korvi_call("f", &a, 1);
  ASSERT_NE(h, 0u) << korvi_last_error();
  korvi_release(h);
  korvi_release(a);
  EXPECT_LT(rss_kb() - base, live * 3 / 2) << "after korvi_call";
  korvi_release(korvi_eval_str("x:0"));
}
}  // namespace
