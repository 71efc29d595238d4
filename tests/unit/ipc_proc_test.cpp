// korvi host processes serving over loopback: two engines calling each other back through
// .z.w, peers' text kept away from the shell and from ending the server (which its own handler
// may do), the listener bound to 127.0.0.1 only, and a host that keeps serving after its
// standard input has ended.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <libgen.h>
#include <limits.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "tests/unit/ipc_wire.h"

extern char** environ;

static std::string host_path() {
  char b[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", b, sizeof b - 1);
  b[n > 0 ? n : 0] = 0;
  return std::string(dirname(dirname(b))) + "/korvi";  // build/tests/x -> build/korvi
}
// a synchronous request of a text, the reply's bytes
static Bytes ask(int fd, const std::string& t) {
  sendb(fd, textmsg(1, t));
  return recvmsg_(fd);
}
static int64_t long_of(const Bytes& r) {  // the reply of an integer atom
  if (r.size() != 17 || r[8] != 0xf9) return -1;
  int64_t v;
  memcpy(&v, &r[9], 8);
  return v;
}

struct Host {
  pid_t pid = -1;
  int in = -1;  // write end of its standard input, when kept open
  std::string script;
  Host(const std::string& text, bool open_stdin) {
    char t[] = "/tmp/korvi_hostXXXXXX";
    int fd = mkstemp(t);
    ssize_t w = write(fd, text.data(), text.size());
    (void)w;
    close(fd);
    script = t;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    int p[2] = {-1, -1};
    if (open_stdin) {
      if (pipe(p)) return;
      posix_spawn_file_actions_adddup2(&fa, p[0], 0);
      posix_spawn_file_actions_addclose(&fa, p[1]);
    } else {
      posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    std::string h = host_path();
    char* argv[] = {(char*)h.c_str(), (char*)script.c_str(), 0};
    char* envp[] = {(char*)"KORVI_DIAG=0", (char*)"PATH=/usr/bin:/bin", 0};
    posix_spawn(&pid, h.c_str(), &fa, 0, argv, envp);
    posix_spawn_file_actions_destroy(&fa);
    if (open_stdin) close(p[0]), in = p[1];
  }
  ~Host() {
    if (pid > 0) { kill(pid, SIGTERM); waitpid(pid, 0, 0); }
    if (in >= 0) close(in);
    unlink(script.c_str());
  }
};
// a handshaken connection to a host's port, waiting for it to listen
static int connect_to(int port) {
  for (int i = 0; i < 100; i++) {
    int s = dial("127.0.0.1", port);
    if (s >= 0) {
      send(s, "\3\0", 2, MSG_NOSIGNAL);
      if (recvn(s, 1) == Bytes{3}) return s;
      close(s);
    }
    usleep(50000);
  }
  return -1;
}

TEST(Proc, TwoEnginesCallEachOtherBack) {
  int pa = free_port(), pb = free_port();
  std::string sb = "\\p " + std::to_string(pb) + "\n.z.pg:{. x}\n";
  std::string sa = "\\p " + std::to_string(pa) + "\n.z.pg:{. x}\n"
                   "f:{h:`qho@" + std::to_string(pb) + ";r:h \"(.z.w) \\\"40+2\\\"\";`qhc@h;r}\n";
  Host b(sb, false);  // input at its end at once: it keeps serving
  Host a(sa, true);   // input open: served between reads
  int cb = connect_to(pb);
  ASSERT_GE(cb, 0);
  int ca = connect_to(pa);
  ASSERT_GE(ca, 0);
  EXPECT_EQ(long_of(ask(ca, "f[]")), 42);
  EXPECT_EQ(long_of(ask(cb, "6*7")), 42);
  // a peer's text never reaches the shell
  Bytes r = ask(ca, "\\echo hi");
  ASSERT_GE(r.size(), 9u);
  EXPECT_EQ(r[8], 128);
  // the listener is on 127.0.0.1 only
  int o = dial("127.0.0.2", pa);
  EXPECT_LT(o, 0);
  if (o >= 0) close(o);
  close(ca), close(cb);
}

// A client process whose server is killed: .z.pc tells it, a peer that connects next gets
// another number than the one the client still holds, and once the client has closed that
// handle its timer opens one again as soon as the server is back, after which calls go through.
TEST(Proc, ClientReconnectsAfterItsServerDies) {
  int ps = free_port(), pc = free_port();
  std::string srv = "\\p " + std::to_string(ps) + "\n.z.pg:{. x}\n";
  std::string cli = "\\p " + std::to_string(pc) + "\n.z.pg:{. x}\n"
                    "h:`qho@" + std::to_string(ps) + "\nlost:();retry:0\n"
                    ".z.pc:{if[x=h;lost,:x]}\n"
                    ".z.ts:{if[retry&^h;h::@[{`qho@x};" + std::to_string(ps) + ";{0N}]]}\n"
                    "\\t 20\n";
  Host* s = new Host(srv, false);
  int cs = connect_to(ps);  // it listens before the client opens its handle
  ASSERT_GE(cs, 0);
  close(cs);
  Host c(cli, false);
  int cc = connect_to(pc);
  ASSERT_GE(cc, 0);
  int64_t h = long_of(ask(cc, "0+h"));
  ASSERT_GT(h, 0);
  EXPECT_EQ(long_of(ask(cc, "h \"6*7\"")), 42);
  kill(s->pid, SIGKILL);
  waitpid(s->pid, 0, 0);
  s->pid = -1;
  delete s;
  int64_t lost = -1;
  for (int i = 0; i < 100 && lost != 1; i++) usleep(20000), lost = long_of(ask(cc, "0+#lost"));
  ASSERT_EQ(lost, 1) << "the client was not told that its server died";
  EXPECT_EQ(long_of(ask(cc, "0+*lost")), h);
  int other = connect_to(pc);
  ASSERT_GE(other, 0);
  EXPECT_NE(long_of(ask(other, "0+.z.w")), h);
  Bytes r0 = ask(cc, "h \"6*7\"");  // the stale handle fails, naming itself
  std::string e(r0.begin() + (r0.size() > 9 ? 9 : r0.size()), r0.end() - (r0.empty() ? 0 : 1));
  EXPECT_EQ(e, "io: handle " + std::to_string(h) + " is not open: its connection ended (qhc " +
                   std::to_string(h) + " frees the number)");
  EXPECT_EQ(long_of(ask(cc, "`qhc@h;h::0N;retry::1;0")), 0);
  Host back(srv, false);
  int64_t r = -1;
  for (int i = 0; i < 150 && r != 42; i++) usleep(20000), r = long_of(ask(cc, "$[^h;0;h \"6*7\"]"));
  EXPECT_EQ(r, 42) << "the client did not reconnect";
  close(other), close(cc);
}

// the text of a reply holding a char vector, or "'" and the text of an error reply
static std::string text_of(const Bytes& r) {
  if (r.size() >= 10 && r[8] == 128) return "'" + std::string(r.begin() + 9, r.end() - 1);
  if (r.size() < 14 || r[8] != 10) return "<not text>";
  return std::string(r.begin() + 14, r.end());
}

// the library's handlers alone: \p and nothing else answers a request through qvalue
TEST(Proc, LibraryHandlersAnswer) {
  int pc = free_port();
  Host c("\\p " + std::to_string(pc) + "\n", false);
  int s = connect_to(pc);
  ASSERT_GE(s, 0);
  EXPECT_EQ(long_of(ask(s, "1+1")), 2);
  Bytes r = ask(s, "1 2+1 2 3");
  Bytes want = {1, 2, 0, 0, 16, 0, 0, 0, 128, 'l', 'e', 'n', 'g', 't', 'h', 0};
  EXPECT_EQ(r, want);
  close(s);
  int t = connect_to(pc);  // served again after the first closed (.z.pc is a no-op)
  ASSERT_GE(t, 0);
  EXPECT_EQ(long_of(ask(t, "3*4")), 12);
  // a peer's message cannot end the server: \\ and exit are refused, asked or sent
  for (const char* q : {"\\\\", "`exit 0", "`exit@0", "{`exit x}1"}) EXPECT_EQ(text_of(ask(t, q)), "'access") << q;
  sendb(t, textmsg(0, "`exit 0"));
  sendb(t, textmsg(0, "\\\\"));
  EXPECT_EQ(long_of(ask(t, "3*4")), 12);
  close(t);
  EXPECT_EQ(waitpid(c.pid, 0, WNOHANG), 0);
}

// a server's own handler may end the process when it chooses to (and decides what a peer's
// message may do)
TEST(Proc, OwnHandlerMayExit) {
  int pc = free_port();
  Host c("\\p " + std::to_string(pc) + "\n.z.pg:{$[x~\"bye\";`exit 3;qvalue x]}\n", false);
  int s = connect_to(pc);
  ASSERT_GE(s, 0);
  EXPECT_EQ(long_of(ask(s, "6*7")), 42);
  sendb(s, textmsg(1, "bye"));
  int st = 0;
  ASSERT_EQ(waitpid(c.pid, &st, 0), c.pid);
  c.pid = -1;
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 3) << st;
  close(s);
}

// one engine calls another by name, as client libraries send calls: (`f;args), ("f";args),
// a query as text, (`upd;`t;row) synchronously and asynchronously. The test asks engine A,
// which asks B and answers the display text of B's reply.
TEST(Proc, PeersCallByNameAndSendQueries) {
  int pa = free_port(), pb = free_port();
  Host b("\\p " + std::to_string(pb) +
             "\nadd:{x+y}\nns.sub:{x-y}\ntrade:([]sym:`a`b`a;sz:1 2 3)\nupd:{[t;x]t insert x}\n",
         false);
  Host a("\\p " + std::to_string(pa) + "\n", true);
  int cb = connect_to(pb);  // B is listening
  ASSERT_GE(cb, 0);
  close(cb);
  int ca = connect_to(pa);
  ASSERT_GE(ca, 0);
  EXPECT_EQ(long_of(ask(ca, "h:`qho@" + std::to_string(pb) + ";0")), 0);
  const struct { const char *ask, *want; } cases[] = {
      {"`k h (`add;1;2)", "3"},
      {"`k h (\"add\";10;20)", "30"},
      {"`k h (`ns.sub;5;1)", "4"},
      {"`k h \"select sum sz by sym from trade\"", "(+(,`sym)!,`a`b)!+(,`sz)!,4 2"},
      {"`k h (`upd;`trade;(`c;4))", ",3"},
      {"`k (-h) (`upd;`trade;(`d;5))", "::"},
      {"`k h \"exec sym from trade\"", "`a`b`a`c`d"},
      {"`k h \"select from nosuch\"", "'nosuch"},
      // a malformed query fails on the peer as the peer reports it, not as its clause's name
      {"`k h \"select from trade where sz>\"", "'parse"},
      {"@[h;\"select from trade where sz>\";{x}]", "parse"},
      // an answer without a wire form: the peer's error says so, and it passes on unchanged
      {"h \"{x+y}[1]\"", "'type: a projection has no IPC wire form"},
  };
  for (auto& c : cases) EXPECT_EQ(text_of(ask(ca, c.ask)), c.want) << c.ask;
  close(ca);
}
