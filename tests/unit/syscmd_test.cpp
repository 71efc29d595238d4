// System commands seen from C: the empty workspace, the listener on loopback or every
// interface and its failures, the timer state, the shell-fallback switch and the host hook,
// \m's reports and its refusal under rc_sync, \\ ending the process, bi's banner, deep sizes.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <algorithm>
#include <string>
#include "runtime/k.h"
#include "runtime/eval.h"
#include "runtime/globals.h"
#include "runtime/syscmd.h"
#include "include/korvi.h"
#include "include/korvi_hooks.h"
#include "fd_capture.h"

K binfo(K x);

struct SysCmd : ::testing::Test {
  static void SetUpTestSuite() { setenv("KORVI_DIAG", "0", 1); kinit(); }
  void TearDown() override { err_clear(); korvi_set_shell_fallback(1); ko_ext_bs = 0; }
  static std::string ename() {
    K n = err_name();
    std::string s(pC(n), nn(n));
    m0(n);
    return s;
  }
  template <class F> static std::string capture(F f) { return capture_fd1(f); }
  // a port nobody listens on now
  static int free_port() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, (sockaddr*)&a, sizeof a);
    socklen_t l = sizeof a;
    getsockname(s, (sockaddr*)&a, &l);
    close(s);
    return ntohs(a.sin_port);
  }
  static uint32_t bound_addr(int s) {
    sockaddr_in a{};
    socklen_t l = sizeof a;
    getsockname(s, (sockaddr*)&a, &l);
    return ntohl(a.sin_addr.s_addr);
  }
};

TEST_F(SysCmd, WorkspaceWithOnlyFunctionsIsEmpty) {
  gclear_for_tests();
  EXPECT_EQ(capture([] { m0(sysd("v")); }), "(empty workspace)\n");
  K f = evn("f:{x+1};g:+", 0, 0);
  ASSERT_TRUE(f);
  m0(f);
  EXPECT_EQ(capture([] { m0(sysd("v")); }), "(empty workspace)\n");
  gclear_for_tests();
}

TEST_F(SysCmd, ListenerOnLoopbackUnlessAskedForEveryInterface) {
  int p = free_port();
  std::string c = "p " + std::to_string(p);
  EXPECT_EQ(sysd(c.c_str()), NIL) << ename();
  ASSERT_GE(qls, 0);
  EXPECT_EQ(qlp, p);
  EXPECT_EQ(bound_addr(qls), (uint32_t)INADDR_LOOPBACK);
  EXPECT_EQ(sysd("p"), ai(p));
  // a bad port leaves the listener as it was
  int s = qls;
  for (const char* bad : {"p 70000", "p -1", "p 65536", "p x", "p 1.2.3:80", "p 12a"}) {
    EXPECT_EQ(sysd(bad), (K)0) << bad;
    EXPECT_EQ(ename(), "domain") << bad;
    err_clear();
    EXPECT_EQ(qls, s) << bad;
  }
  int q = free_port();
  c = "p *:" + std::to_string(q);
  EXPECT_EQ(sysd(c.c_str()), NIL) << ename();
  ASSERT_GE(qls, 0);
  EXPECT_EQ(qlp, q);
  EXPECT_EQ(bound_addr(qls), (uint32_t)INADDR_ANY);
  c = "p 127.0.0.1:" + std::to_string(p);
  EXPECT_EQ(sysd(c.c_str()), NIL) << ename();
  EXPECT_EQ(bound_addr(qls), (uint32_t)INADDR_LOOPBACK);
  EXPECT_EQ(sysd("p 0"), NIL);
  EXPECT_EQ(qls, -1);
  EXPECT_EQ(qlp, 0);
}

TEST_F(SysCmd, ListenerFailureClosesTheOldOne) {
  // a port another socket listens on cannot be bound: 'io, and the old listener is closed
  int busy = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(busy, (sockaddr*)&a, sizeof a), 0);
  ASSERT_EQ(listen(busy, 1), 0);
  socklen_t l = sizeof a;
  getsockname(busy, (sockaddr*)&a, &l);
  std::string c = "p " + std::to_string(free_port());
  ASSERT_EQ(sysd(c.c_str()), NIL);
  int was = qlp;
  c = "p " + std::to_string(ntohs(a.sin_port));
  EXPECT_EQ(sysd(c.c_str()), (K)0);
  EXPECT_EQ(ename(), "io");
  char why[256];  // the error says why, and that the old port is given up
  EXPECT_EQ(std::string(err_reason(why, sizeof why)),
            "\\" + c + ": address already in use (port " + std::to_string(was) + " is no longer listened on)");
  EXPECT_EQ(qls, -1);
  EXPECT_EQ(sysd("p"), ai(0));
  close(busy);
}

TEST_F(SysCmd, TimerPeriodAndNextTick) {
  struct timeval t;
  gettimeofday(&t, 0);
  int64_t before = (int64_t)t.tv_sec * 1000 + t.tv_usec / 1000;
  EXPECT_EQ(sysd("t 250"), NIL);
  gettimeofday(&t, 0);
  int64_t after = (int64_t)t.tv_sec * 1000 + t.tv_usec / 1000;
  EXPECT_EQ(qtp, 250);
  EXPECT_GE(qtn, before + 250);
  EXPECT_LE(qtn, after + 250);
  EXPECT_EQ(sysd("t 3000000000 \r"), NIL);
  K r = sysd("t");
  ASSERT_EQ(tp(r), T_JA);
  EXPECT_EQ(bxj(r), 3000000000ll);
  m0(r);
  EXPECT_EQ(sysd("t 99999999999999999999999"), NIL);  // saturates, and the next tick too
  EXPECT_EQ(qtp, WJ);
  EXPECT_EQ(qtn, WJ);
  EXPECT_EQ(sysd("t -7"), (K)0);  // refused: the period stays
  EXPECT_EQ(ename(), "domain");
  err_clear();
  EXPECT_EQ(qtp, WJ);
  EXPECT_EQ(sysd("t 0"), NIL);
  EXPECT_EQ(qtp, 0);
}

static K hook_value(const char* c, int first) { return !strcmp(c, "mine 1") && first == 'm' ? ai(42) : 0; }

TEST_F(SysCmd, HostHookAndShellSwitch) {
  korvi_set_shell_fallback(0);
  EXPECT_EQ(sysd("echo hi"), (K)0);
  EXPECT_EQ(ename(), "access");
  err_clear();
  ko_ext_bs = hook_value;
  EXPECT_EQ(sysd("mine 1"), ai(42));  // the hook's value
  EXPECT_EQ(sysd("mine 2"), (K)0);     // refused by the hook and by the switch
  EXPECT_EQ(ename(), "access");
  err_clear();
  korvi_set_shell_fallback(1);
  K r = sysd("echo hi");  // to the shell (through builtin x)
  if (!r) { EXPECT_NE(ename(), "access"); }
  m0(r);
  err_clear();
  // letters of the table are never offered to the hook
  EXPECT_EQ(sysd("q"), (K)0);
  EXPECT_EQ(ename(), "nyi");
}

TEST_F(SysCmd, HeapCheckReportsAndRefusesInsidePeach) {
  int32_t s = gik(gkeyn("keep", 4, 0));
  ASSERT_GE(s, 0);
  EXPECT_EQ(capture([] { m0(sysd("m")); }), "");
  // a block held only from C
  K held = an(3, T_LONG);
  char hex[24];
  snprintf(hex, sizeof hex, "%016llx", (unsigned long long)held);
  std::string o = capture([] { m0(sysd("m")); });
  EXPECT_EQ(o.rfind("!refc:", 0), 0u) << o;
  EXPECT_NE(o.find(hex), std::string::npos) << o;
  EXPECT_EQ(std::count(o.begin(), o.end(), '\n'), 1);
  EXPECT_NE(o.find(" tI r1 n3 "), std::string::npos) << o;
  m0(held);
  // an empty list without its prototype, and a list whose item points at a never-used block
  K l = an(0, T_LIST);
  pK(l)[0] = 0;
  gset(s, l);
  o = capture([] { m0(sysd("m")); });
  EXPECT_EQ(o.rfind("!prot:", 0), 0u) << o;
  K d = an(2, T_LIST), blk = an(1, T_LONG);
  pK(d)[0] = blk, pK(d)[1] = ai(1);
  HD(blk)->type = 0;
  gset(s, d);
  o = capture([] { m0(sysd("m")); });
  EXPECT_NE(o.find("!dngl:"), std::string::npos) << o;
  EXPECT_NE(o.find(" t0 "), std::string::npos) << o;
  HD(blk)->type = T_LONG;
  HD(blk)->type = 45;
  o = capture([] { m0(sysd("m")); });
  EXPECT_NE(o.find("!type:"), std::string::npos) << o;
  HD(blk)->type = T_LONG;
  gset(s, NIL);
  EXPECT_EQ(capture([] { m0(sysd("m")); }), "");
  rc_sync = 1;
  K r = sysd("m");
  rc_sync = 0;
  EXPECT_EQ(r, (K)0);
  EXPECT_EQ(ename(), "peach");
}

// \\ ends the process with status 0 in the REPL host only, which switches it on; otherwise it
// fails and the engine goes on
TEST_F(SysCmd, BackslashBackslashExitsWithZeroInTheReplHost) {
  EXPECT_EQ(sysd("\\"), 0u);
  EXPECT_EQ(ename(), "\\\\ quits only the REPL host");
  EXPECT_EXIT((ko_host_exit(1), sysd("\\")), ::testing::ExitedWithCode(0), "");
}

TEST_F(SysCmd, BuildInfoShowsTheHostBanner) {
  ko_ext_banner = "Korvi test host";
  K r = binfo(NIL);
  ASSERT_EQ(tp(r), T_LIST);
  ASSERT_EQ(nn(r), 8u);
  EXPECT_EQ(std::string(pC(pK(r)[5]), nn(pK(r)[5])), "Korvi test host");
  EXPECT_EQ(std::string(pC(pK(r)[4]), nn(pK(r)[4])), "2.9.0");
  EXPECT_GE(bxj(pK(r)[0]), (int64_t)1 << 30);
  m0(r);
  ko_ext_banner = 0;
}

TEST_F(SysCmd, DeepSize) {
  EXPECT_EQ(iv_deepsize(ai(5), 0), 8u);
  K v = an(1000, T_LONG);
  EXPECT_EQ(iv_deepsize(v, 0), 8192u);  // 8,064 bytes fit the 8 KiB block
  K l = an(2, T_LIST);
  pK(l)[0] = v, pK(l)[1] = ai(1);
  EXPECT_EQ(iv_deepsize(l, 0), 128u + 8192u + 8u);
  EXPECT_EQ(iv_deepsize(l, 33), 8u);
  m0(l);
}

// \? and \h list the commands, one line each; a letter no command has fails naming itself and
// the list
TEST_F(SysCmd, HelpListsTheCommandsAndUnknownLettersPointAtIt) {
  std::string q = capture([] { EXPECT_EQ(sysd("?"), NIL); });
  EXPECT_EQ(capture([] { EXPECT_EQ(sysd("h"), NIL); }), q);
  for (const char* c : {"\\cd", "\\d", "\\l", "\\t", "\\ts", "\\p", "\\f", "\\v", "\\m", "\\trace",
                        "\\disasm", "\\ast", "\\?", "\\\\ "})
    EXPECT_NE(("\n" + q).find(std::string("\n") + c), std::string::npos) << c << "\n" << q;
  EXPECT_EQ(std::count(q.begin(), q.end(), '\n'), 16) << q;
  for (const char* c : {"a", "w", "c", "e", "P", "q:1", "a 1"}) {
    EXPECT_EQ(sysd(c), (K)0) << c;
    char want[96];
    snprintf(want, sizeof want, "'nyi\n  \\%c is no command here; \\? lists the system commands\n", c[0]);
    EXPECT_EQ(std::string(err_ptr(), err_len()), want) << c;
    err_clear();
  }
  EXPECT_EQ(sysd(""), (K)0);
  EXPECT_EQ(std::string(err_ptr(), err_len()), "'nyi\n  \\ alone is no command; \\? lists the system commands\n");
}

// \ts is \t with the rest of the text; both time system commands too, and a \ts line longer
// than any fixed buffer is taken whole
TEST_F(SysCmd, TimingOfStatementsAndSystemCommands) {
  K r = sysd("ts:3 x:1.5*!100000");
  ASSERT_TRUE(r);
  EXPECT_EQ(tp(r), T_IA);
  r = sysd("ts 1+`a");
  EXPECT_EQ(r, (K)0);
  EXPECT_EQ(ename(), "type");
  err_clear();
  std::string longer = "ts y:" + std::string(400, ' ') + "42";
  r = sysd(longer.c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(tp(r), T_IA);
  r = sysd("t:2 \\cd");
  ASSERT_TRUE(r);
  EXPECT_EQ(tp(r), T_IA);
  r = sysd("ts \\d");
  ASSERT_TRUE(r);
  EXPECT_EQ(tp(r), T_IA);
  EXPECT_EQ(sysd("t \\a"), (K)0);  // the command's own error
  EXPECT_EQ(ename(), "nyi");
}
