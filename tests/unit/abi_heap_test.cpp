// The heap check \m as an oracle over the C ABI: after a run of ABI calls (evaluation, calls,
// formatting, failures, globals) the heap is consistent and \m prints nothing; a handle the
// caller holds shows up as exactly one !refc: line, and is gone once released.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>
#include <string>
#include "korvi.h"

// what \m writes on descriptor 1
static std::string heap_check() {
  fflush(stdout);
  FILE* t = tmpfile();
  int saved = dup(1);
  dup2(fileno(t), 1);
  korvi_handle r = korvi_eval_str("\\m");
  fflush(stdout);
  dup2(saved, 1);
  close(saved);
  korvi_release(r);
  std::string s;
  rewind(t);
  char b[4096];
  size_t n;
  while ((n = fread(b, 1, sizeof b, t)) > 0) s.append(b, n);
  fclose(t);
  return s;
}

TEST(AbiHeap, CleanAfterAbiCallsAndOneLinePerHeldHandle) {
  korvi_set_diagnostics(0);
  ASSERT_EQ(korvi_init(nullptr), 0);
  const char* srcs[] = {"a:1 2 3", "b:`x`y!(1.5 2;\"text\")", "t:([]c:1 2 3;d:`a`b`c)",
                        "f:{x+y}", "g:{[n]$[n<2;n;g[n-1]+g n-2]}", "g 15", "1+`a", "{x*2}'a",
                        "`pe ({x*x};!1000)", "`md5 \"abc\"", "`qmc (3;`k;a)", "\\t:2 a+1",
                        "\\d .ns", "v:5", "\\d .", "`qes 1 2 3", "`qes (::)"};
  for (const char* s : srcs) korvi_release(korvi_eval_str(s));
  korvi_handle x = korvi_eval_str("1 2 3"), y = korvi_eval_str("10");
  korvi_handle args[2] = {x, y};
  korvi_release(korvi_call("f", args, 2));
  char* txt = korvi_format(x);
  korvi_free(txt);
  korvi_release(y);
  korvi_release(korvi_call("nosuch", args, 1));
  korvi_release(x);
  EXPECT_EQ(heap_check(), "");

  korvi_handle h = korvi_eval_str("100 200 300");
  ASSERT_NE(h, 0u);
  std::string o = heap_check();
  char hex[24];
  snprintf(hex, sizeof hex, "%016llx", (unsigned long long)h);
  EXPECT_EQ(o.rfind("!refc:", 0), 0u) << o;
  EXPECT_NE(o.find(hex), std::string::npos) << o;
  EXPECT_EQ(o.find('\n'), o.size() - 1) << o;
  korvi_release(h);
  EXPECT_EQ(heap_check(), "");
}
