// System commands through the C ABI: the heap check \m as an oracle (after a run of ABI calls
// the heap is consistent and \m prints nothing; each handle the caller holds shows up as one
// !refc: line, and is gone once released), the host's switch of the shell fallback and the
// quit command \\, refused unless the host asks for it.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <string>
#include "korvi.h"
#include "korvi_hooks.h"
#include "fd_capture.h"

// what \m writes on descriptor 1
static std::string heap_check() {
  return capture_fd1([] { korvi_release(korvi_eval_str("\\m")); });
}

// the standard library of the source tree, so the check also covers what loading it leaves
static std::string lib_dir() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind('/')) + "/../../lib";
}

TEST(AbiSyscmd, HeapCheckIsCleanAfterAbiCallsAndShowsHeldHandles) {
  korvi_set_diagnostics(0);
  if (korvi_init(lib_dir().c_str()) != 0) { ASSERT_EQ(korvi_init(nullptr), 0); }
  const char* srcs[] = {"a:1 2 3", "b:`x`y!(1.5 2;\"text\")", "t:([]c:1 2 3;d:`a`b`c)",
                        "f:{x+y}", "g:{[n]$[n<2;n;g[n-1]+g n-2]}", "g 15", "1+`a", "{x*2}'a",
                        "`pe ({x*x};!1000)", "`md5 \"abc\"", "`qmc (3;`k;a)", "\\t:2 a+1",
                        "\\d .ns", "v:5", "\\d .", "`qes 1 2 3", "`qes (::)", "z:1.5*!100000",
                        "z:2*z", "w:`lk ((\"ab\";\"cd\");\"a*\")", "u:([]a:1 2;b:`x`y)"};
  for (const char* s : srcs) korvi_release(korvi_eval_str(s));
  korvi_handle x = korvi_eval_str("1 2 3"), y = korvi_eval_str("10");
  korvi_handle args[2] = {x, y};
  korvi_release(korvi_call("f", args, 2));
  char* txt = korvi_format(x);
  korvi_free(txt);
  korvi_handle tb = korvi_eval_str("u");  // a table: formatted through the library's kofmt
  korvi_free(korvi_format(tb));
  korvi_release(tb);
  korvi_release(y);
  korvi_release(korvi_call("nosuch", args, 1));
  korvi_release(x);
  EXPECT_EQ(heap_check(), "");

  // one handle held by the caller: one line
  korvi_handle h[2] = {korvi_eval_str("100 200 300"), 0};
  ASSERT_NE(h[0], 0u);
  std::string o = heap_check();
  char one[40];
  snprintf(one, sizeof one, "!refc:%016llx b", (unsigned long long)h[0]);
  EXPECT_EQ(o.rfind(one, 0), 0u) << o;
  EXPECT_EQ(std::count(o.begin(), o.end(), '\n'), 1) << o;
  // and a large (cache-coloured) block as well
  h[1] = korvi_eval_str("2.5*!50000");
  ASSERT_NE(h[1], 0u);
  o = heap_check();
  EXPECT_EQ(std::count(o.begin(), o.end(), '\n'), 2) << o;
  for (korvi_handle x : h) {
    char line[40];
    snprintf(line, sizeof line, "!refc:%016llx b", (unsigned long long)x);
    EXPECT_NE(o.find(line), std::string::npos) << o;
  }
  korvi_release(h[0]);
  korvi_release(h[1]);
  EXPECT_EQ(heap_check(), "");
}

TEST(AbiSyscmd, HostSwitchesTheShellFallbackOff) {
  korvi_set_diagnostics(0);
  ASSERT_EQ(korvi_init(nullptr), 0);
  korvi_set_shell_fallback(0);
  EXPECT_EQ(korvi_eval_str("\\echo hi"), 0u);
  EXPECT_STREQ(korvi_last_error(), "'access");
  korvi_handle d = korvi_eval_str("\\d");  // the engine's own commands still run
  EXPECT_NE(d, 0u);
  korvi_release(d);
  korvi_set_shell_fallback(1);
  korvi_handle r = korvi_eval_str("\\echo hi");
  if (!r) { EXPECT_STRNE(korvi_last_error(), "'access"); }
  korvi_release(r);
}

// the exit status of f run in a child process (-1 when it did not exit)
template <class F> static int in_child(F f) {
  fflush(0);
  pid_t p = fork();
  if (p == 0) _exit(f());
  int st = 0;
  waitpid(p, &st, 0);
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// \\ of an embedded engine fails with its error and the caller goes on (in every form that
// reaches the command); the REPL host's switch makes it end the process with status 0
TEST(AbiSyscmd, QuitEndsOnlyTheReplHost) {
  korvi_set_diagnostics(0);
  ASSERT_EQ(korvi_init(nullptr), 0);
  const char* forms[] = {"\\\\", "\\\\ 3", "1+1\n\\\\\n2", ". \"\\\\\\\\\""};
  for (const char* src : forms) {
    int st = in_child([src] {
      korvi_handle r = korvi_eval_str(src);
      std::string e = korvi_last_error();  // the text, then any caret context on its own lines
      if (r || e.substr(0, e.find('\n')) != "'\\\\ quits only the REPL host") return 4;
      korvi_handle two = korvi_eval_str("1+1");
      int ok = 0;
      return two && korvi_to_int(two, &ok) == 2 && ok ? 3 : 5;
    });
    EXPECT_EQ(st, 3) << src;
  }
  int st = in_child([] {
    ko_host_exit(1);
    korvi_eval_str("\\\\");
    return 6;  // not reached: the command ends the process
  });
  EXPECT_EQ(st, 0);
  st = in_child([] {
    ko_host_exit(1);
    ko_host_exit(0);
    return korvi_eval_str("\\\\") ? 4 : 3;
  });
  EXPECT_EQ(st, 3);
}
