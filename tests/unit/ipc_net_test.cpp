// The kdb+ protocol over loopback: the engine's server against a client written here from the
// protocol (handshakes, sync and async messages, error replies, close callbacks, the connection
// check, silent and lying peers), the engine's client against a server written here (handle
// forms, credentials, async first, callbacks while waiting, a peer closing mid-call), the timer.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "runtime/k.h"
#include "runtime/eval.h"
#include "runtime/globals.h"
#include "interchange/ipc.h"
#include "include/korvi_ipc.h"
#include "language/apply.h"
#include "tests/unit/ipc_wire.h"
#include "lists/lists.h"
#include "runtime/engine_lock.h"
#include "runtime/diag.h"
#include "runtime/interrupt.h"


static K ev(const char* s) { return evn(s, 0, 0); }
static void run(const char* s) { K r = ev(s); ASSERT_TRUE(r) << s; m0(r); }
static std::string ename() { K e = err_name(); std::string s(pC(e), nn(e)); m0(e); return s; }
static std::string reason() { char b[512]; return err_reason(b, sizeof b); }
// the value of an expression giving an int or a long atom (-999 for anything else)
static int64_t num(const char* s) {
  K r = ev(s);
  int64_t v = r && tp(r) == T_IA ? ip(r) : r && tp(r) == T_JA ? bxj(r) : -999;
  if (r) m0(r);
  return v;
}

static bool closed_by_peer(int fd, int ms = 3000) {
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, ms) <= 0) return false;
  char c;
  return read(fd, &c, 1) <= 0;  // an end of file, or a reset when our bytes went unread
}
static Bytes handshake(const std::string& cred) {
  Bytes b(cred.begin(), cred.end());
  b.push_back(3), b.push_back(0);
  return b;
}
// the value of a message received here, decoded under the engine lock as an embedding's
// thread must while another serves
static K val_of(const Bytes& m) {
  EngineLock lk;
  return qdes(aCn((const char*)m.data(), m.size()));
}
static void release(K x) {
  EngineLock lk;
  m0(x);
}

// ---- fixture: a listener on an ephemeral loopback port and an engine serving it ------------------
struct Net : ::testing::Test {
  int port = 0;
  static void SetUpTestSuite() { setenv("KORVI_DIAG", "0", 1); kinit(); }
  void SetUp() override {
    qls = listen_any(&port);
    run(".z.pg:{. x}");
    run(".z.ps:{. x}");
    run("po:();pc:();.z.po:{po,:x};.z.pc:{pc,:x}");
  }
  void TearDown() override {
    if (qls >= 0) close(qls);
    qls = -1, qtp = 0;
    for (int fd = 1; fd < QH_MAX; fd++)
      if (qhk[fd]) qhk[fd] = 0, close(fd);
    korvi_set_ipc_check(0);
    korvi_set_ipc_silence(0);
    err_clear();
  }
  // serve while the client body runs on a thread of its own; the engine lock is held for each
  // slice of serving, so that the client may use the engine between them
  template <class F> void serve(F body) {
    std::atomic<bool> done{false};
    std::thread t([&] { body(); done = true; });
    while (!done) {
      EngineLock lk;
      qserve(10);
    }
    t.join();
  }
};

TEST_F(Net, SyncAsyncAndErrorReplies) {
  serve([&] {
    int c = dial("127.0.0.1", port);
    sendb(c, handshake("me:pw"));
    ASSERT_EQ(recvn(c, 1), Bytes{3});
    sendb(c, textmsg(1, "1+1"));
    Bytes r = recvmsg_(c);
    ASSERT_GE(r.size(), 9u);
    EXPECT_EQ(r[1], 2);  // a response
    K v = val_of(r);
    EXPECT_EQ(v, ai(2));
    sendb(c, textmsg(0, "a:42"));
    sendb(c, textmsg(1, "a"));
    EXPECT_EQ(val_of(recvmsg_(c)), ai(42));
    sendb(c, textmsg(1, "1 2+1 2 3"));
    r = recvmsg_(c);
    Bytes want = {1, 2, 0, 0, 16, 0, 0, 0, 128, 'l', 'e', 'n', 'g', 't', 'h', 0};
    EXPECT_EQ(r, want);
    sendb(c, textmsg(1, "{x}"));  // a lambda goes back as its text
    K f = val_of(recvmsg_(c));
    ASSERT_TRUE(f);
    EXPECT_EQ(tp(f), T_LAMBDA);
    release(f);
    close(c);
  });
  qserve(50);
  K po = ev("po"), pc = ev("pc");
  EXPECT_EQ(nn(po), 1u);
  EXPECT_EQ(nn(pc), 1u);  // the close callback ran once
  m0(po), m0(pc);
}

TEST_F(Net, ClosingByQhcRunsNoCallback) {
  run(".z.po:{po,:x;`qhc@x}");
  serve([&] {
    int c = dial("127.0.0.1", port);
    sendb(c, handshake(""));
    EXPECT_EQ(recvn(c, 1), Bytes{3});
    EXPECT_TRUE(closed_by_peer(c));
    close(c);
  });
  K po = ev("po"), pc = ev("pc");
  EXPECT_EQ(nn(po), 1u);
  EXPECT_EQ(nn(pc), 0u);
  m0(po), m0(pc);
}

TEST_F(Net, HandshakeForms) {
  serve([&] {
    int c = dial("127.0.0.1", port);  // the capability byte alone
    sendb(c, {3, 0});
    ASSERT_EQ(recvn(c, 1), Bytes{3});
    sendb(c, textmsg(1, "2*3"));
    EXPECT_EQ(val_of(recvmsg_(c)), ai(6));
    close(c);
    int d = dial("127.0.0.1", port);  // handshake and first message in one write
    Bytes b = handshake("u:p");
    Bytes m = textmsg(1, "7");
    b.insert(b.end(), m.begin(), m.end());
    sendb(d, b);
    ASSERT_EQ(recvn(d, 1), Bytes{3});
    EXPECT_EQ(val_of(recvmsg_(d)), ai(7));
    close(d);
    int e = dial("127.0.0.1", port);  // no NUL in 1024 bytes: refused
    sendb(e, Bytes(1100, 'x'));
    EXPECT_TRUE(closed_by_peer(e));
    close(e);
  });
}

static std::string seen_cred, seen_peer;
static int refuse_bob(const char* cred, const char* peer) {
  seen_cred = cred, seen_peer = peer;
  return strncmp(cred, "bob", 3) != 0;
}

TEST_F(Net, ConnectionCheck) {
  korvi_set_ipc_check(refuse_bob);
  serve([&] {
    int c = dial("127.0.0.1", port);
    sendb(c, handshake("bob:secret"));
    EXPECT_TRUE(closed_by_peer(c));
    close(c);
    int d = dial("127.0.0.1", port);
    sendb(d, handshake("alice:pw"));
    EXPECT_EQ(recvn(d, 1), Bytes{3});
    close(d);
  });
  EXPECT_EQ(seen_cred, "alice:pw");
  EXPECT_EQ(seen_peer, "127.0.0.1");
  K po = ev("po");
  EXPECT_EQ(nn(po), 1u);  // the refused one never opened
  m0(po);
}

TEST_F(Net, SilentAndLyingPeers) {
  korvi_set_ipc_silence(200);
  serve([&] {
    int c = dial("127.0.0.1", port);  // silent mid-handshake
    sendb(c, {'a', 'b'});
    EXPECT_TRUE(closed_by_peer(c));
    close(c);
    int d = dial("127.0.0.1", port);  // silent mid-message
    sendb(d, handshake(""));
    recvn(d, 1);
    Bytes m = textmsg(1, "1+1");
    sendb(d, Bytes(m.begin(), m.begin() + 11));
    EXPECT_TRUE(closed_by_peer(d));
    close(d);
    int e = dial("127.0.0.1", port);  // a header claiming 2^31-1 bytes, then gone
    sendb(e, handshake(""));
    recvn(e, 1);
    sendb(e, {1, 1, 0, 0, 0xff, 0xff, 0xff, 0x7f, 10, 0});
    close(e);
    int f = dial("127.0.0.1", port);  // a bad header: dropped
    sendb(f, handshake(""));
    recvn(f, 1);
    sendb(f, {2, 1, 0, 0, 20, 0, 0, 0});
    EXPECT_TRUE(closed_by_peer(f));
    close(f);
    int g = dial("127.0.0.1", port);  // and the next one is served
    sendb(g, handshake(""));
    recvn(g, 1);
    sendb(g, textmsg(1, "3+4"));
    EXPECT_EQ(val_of(recvmsg_(g)), ai(7));
    close(g);
  });
}

TEST_F(Net, MalformedRequestGetsAnErrorReply) {
  serve([&] {
    int c = dial("127.0.0.1", port);
    sendb(c, handshake(""));
    recvn(c, 1);
    Bytes bad = {1, 1, 0, 0, 10, 0, 0, 0, 0xfe, 0};  // a guid atom
    sendb(c, bad);
    Bytes r = recvmsg_(c);
    Bytes want = {1, 2, 0, 0, 13, 0, 0, 0, 128, 'n', 'y', 'i', 0};
    EXPECT_EQ(r, want);
    sendb(c, textmsg(1, "1"));  // the connection stays open
    EXPECT_EQ(val_of(recvmsg_(c)), ai(1));
    close(c);
  });
}

// a greeted connection to the fixture's port
static int greeted(int port) {
  int c = dial("127.0.0.1", port);
  sendb(c, handshake(""));
  return recvn(c, 1) == Bytes{3} ? c : -1;
}

// A million longs each way, the answer read late: only after another client has been answered
// and the server has stopped serving (no listener left), which returns once it is sent. The
// server waits for no peer to take its answer, and drops no answer it owes.
TEST_F(Net, LargeMessagesBothWaysReadLate) {
  run(".z.pg:{$[`C~@x;. x;2*x]}");
  const uint32_t N = 1000000;
  std::atomic<bool> asked{false};
  std::thread t([&] {
    int a = greeted(port), b = greeted(port);
    Bytes req = {1, 1, 0, 0};
    put32(req, 14 + 8 * N);
    req.insert(req.end(), {7, 0});
    put32(req, N);
    for (uint32_t i = 0; i < N; i++)
      for (int k = 0; k < 8; k++) req.push_back((uint8_t)((uint64_t)i >> 8 * k));
    EXPECT_TRUE(a >= 0 && b >= 0 && sendb(a, req));
    usleep(100000);  // the answer is made and waits for a to read it
    sendb(b, textmsg(1, "1+1"));
    Bytes two = {1, 2, 0, 0, 17, 0, 0, 0, 0xf9, 2, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(recvmsg_(b), two);
    asked = true;
    usleep(300000);  // while the server stops serving
    Bytes r = recvmsg_(a);
    close(a), close(b);
    ASSERT_EQ(r.size(), 14 + 8 * (size_t)N);
    EXPECT_EQ(r[1], 2);
    EXPECT_EQ(r[8], 7);
    uint32_t n;
    memcpy(&n, &r[10], 4);
    EXPECT_EQ(n, N);
    size_t bad = 0;
    for (uint32_t i = 0; i < N; i++) {
      int64_t v;
      memcpy(&v, &r[14 + 8 * (size_t)i], 8);
      bad += v != 2 * (int64_t)i;
    }
    EXPECT_EQ(bad, 0u);
  });
  while (!asked) {
    EngineLock lk;
    qserve(10);
  }
  {
    EngineLock lk;
    close(qls);
    qls = -1;
    qserve(-1);  // nothing left to serve but the queued answer
  }
  t.join();
}

// ---- the engine as a client --------------------------------------------------------------------------------
struct Peer {
  int ls, port, fd = -1;
  Bytes hs;
  Peer() { ls = listen_any(&port); }
  ~Peer() { if (fd >= 0) close(fd); close(ls); }
  void accept_() {
    fd = accept(ls, 0, 0);
    Bytes b;
    for (;;) {
      Bytes c = recvn(fd, 1);
      if (c.empty()) return;
      b.push_back(c[0]);
      if (!c[0]) break;
    }
    hs = b;
    sendb(fd, {3});
  }
  void reply(K v, int type = 2) {
    K m = qser(v, type);
    sendb(fd, Bytes(pG(m), pG(m) + nn(m)));
    m0(m), m0(v);
  }
};

// our handle on the peer, by port number, accepted on a thread
static K open_to(Peer& p) {
  std::thread t([&] { p.accept_(); });
  K h = qhopen(ai(p.port));
  t.join();
  return h;
}

TEST_F(Net, ClientHandleForms) {
  for (int form = 0; form < 3; form++) {
    Peer p;
    std::thread t([&] { p.accept_(); });
    std::string txt = form == 1 ? ":127.0.0.1:" + std::to_string(p.port)
                                : "127.0.0.1:" + std::to_string(p.port) + ":user:pw";
    K h = form == 0 ? qhopen(ai(p.port)) : qhopen(aCz(txt.c_str()));
    t.join();
    ASSERT_TRUE(h) << form << " " << ename();
    EXPECT_EQ(qhk[ip(h)], 1);
    Bytes want = handshake(form == 2 ? "user:pw" : "");
    EXPECT_EQ(p.hs, want);
    EXPECT_EQ(qhclose(h), NIL);
  }
  EXPECT_FALSE(qhopen(af(1.5)));
  EXPECT_EQ(ename(), "type");
  EXPECT_FALSE(qhclose(ai(4000)));
  EXPECT_EQ(ename(), "domain");
  EXPECT_FALSE(qhap(4000, ai(1)));
  EXPECT_EQ(ename(), "io");
  EXPECT_EQ(reason(), "handle 4000 is not open");
}

TEST_F(Net, ClientCalls) {
  Peer p;
  K h = open_to(p);
  ASSERT_TRUE(h);
  int fd = ip(h);
  // async first: nothing comes back
  EXPECT_EQ(qhap(-fd, aCz("x:1")), NIL);
  Bytes m = recvmsg_(p.fd);
  ASSERT_GE(m.size(), 2u);
  EXPECT_EQ(m[1], 0);
  // a sync call; the peer first sends an async message and a sync request of its own
  run("seen:()");
  std::thread s([&] {
    Bytes q = recvmsg_(p.fd);
    EXPECT_EQ(q[1], 1);
    sendb(p.fd, textmsg(0, "seen,:`async"));
    sendb(p.fd, textmsg(1, "seen,:`sync;10*2"));
    K back = val_of(recvmsg_(p.fd));  // our engine answers it while it waits
    EXPECT_EQ(back, ai(20));
    p.reply(ai(99));
  });
  K r = qhap(fd, aCz("anything"));
  s.join();
  EXPECT_EQ(r, ai(99));
  K seen = ev("seen");
  K want = ev("`async`sync");
  EXPECT_TRUE(mtc_(seen, want));
  m0(seen), m0(want);
  // the peer's error reply
  std::thread e([&] { recvmsg_(p.fd); sendb(p.fd, {1, 2, 0, 0, 14, 0, 0, 0, 128, 'o', 'o', 'p', 's', 0}); });
  EXPECT_FALSE(qhap(fd, ai(1)));
  e.join();
  EXPECT_EQ(ename(), "oops");
  // receiving one message with h ::
  p.reply(ai(5), 0);
  EXPECT_EQ(qhap(fd, NIL), ai(5));
  // the peer closes in the middle of a call: 'io, .z.pc runs with the handle, which stays
  // taken and says it is not open until qhc releases it
  std::thread c([&] { recvmsg_(p.fd); sendb(p.fd, {1, 2, 0, 0}); close(p.fd); p.fd = -1; });
  EXPECT_FALSE(qhap(fd, ai(1)));
  c.join();
  EXPECT_EQ(ename(), "io");
  EXPECT_EQ(reason(), "handle " + std::to_string(fd) + ": the connection ended");
  EXPECT_EQ(qhk[fd], QK_GONE);
  EXPECT_EQ(num("#pc"), 1);
  EXPECT_EQ(num("*pc"), fd);
  EXPECT_FALSE(qhap(-fd, ai(1)));
  EXPECT_EQ(ename(), "io");
  EXPECT_EQ(reason(), "handle " + std::to_string(fd) + " is not open: its connection ended (qhc " +
                          std::to_string(fd) + " frees the number)");
  EXPECT_EQ(qhclose(ai(fd)), NIL);
  EXPECT_EQ(qhk[fd], 0);
}

// Each failure to listen or to connect says why: what was asked and the system's reason, on
// the line after the error's name and as the coded diagnostic's note.
TEST_F(Net, OpenAndListenFailuresSayWhy) {
  int held_port, held = listen_any(&held_port);  // another program's port
  std::string busy = "\\p " + std::to_string(held_port), refused = std::to_string(free_port());
  const struct { std::string src, name; std::vector<std::string> words; } cases[] = {
      {busy, "io", {busy.substr(1) + ": address already in use"}},
      {"`qho " + refused, "io", {"127.0.0.1:" + refused + ": connection refused"}},
      {"`qho \":127.0.0.1:" + refused + "\"", "io", {"connection refused", refused}},
      {"`qho \"nosuchhost.invalid:" + refused + "\"", "io",
       {"nosuchhost.invalid:" + refused + ": the host nosuchhost.invalid did not resolve"}},
      {"`qho 70000", "io", {"port 70000 is outside 0-65535"}},
      {"`qho \"h:12x\"", "io", {"the port is followed by 'x'"}},
  };
  for (auto& c : cases) {
    K r = ev(c.src.c_str());
    ASSERT_FALSE(r) << c.src;
    EXPECT_EQ(ename(), c.name) << c.src;
    std::string why = reason();
    char note[4096];
    eD_render(note, sizeof note, c.src.c_str(), c.src.size(), 0, 0);
    for (auto& w : c.words) {
      EXPECT_NE(why.find(w), std::string::npos) << c.src << ": " << why;
      EXPECT_NE(std::string(note).find("= note: " + why), std::string::npos) << note;
    }
    // the plain form: the name, then the reason
    EXPECT_EQ(std::string(err_ptr(), err_len()).rfind("'" + c.name + "\n  " + why + "\n", 0), 0u) << c.src;
    err_clear();
  }
  close(held);
}

// A peer that accepts the connection but never answers the handshake: a stop request (Ctrl-C)
// ends the wait as it ends a synchronous call's; without one the silence limit does, with 'io
// saying so.
TEST_F(Net, StopEndsAnUnansweredHandshake) {
  int p, mute = listen_any(&p);  // the system accepts; nobody answers
  std::thread s([&] { usleep(200000); __atomic_store_n(&k_stop, 1, __ATOMIC_RELAXED); });
  int64_t t0 = now_ms();
  EXPECT_FALSE(qhopen(ai(p)));
  s.join();
  __atomic_store_n(&k_stop, 0, __ATOMIC_RELAXED);
  EXPECT_EQ(ename(), "stop");
  EXPECT_LT(now_ms() - t0, 1500);
  korvi_set_ipc_silence(300);
  t0 = now_ms();
  EXPECT_FALSE(qhopen(ai(p)));
  EXPECT_EQ(ename(), "io");
  EXPECT_EQ(reason(), "127.0.0.1:" + std::to_string(p) + ": no answer to the handshake within 300 ms");
  EXPECT_LT(now_ms() - t0, 1500);
  for (int fd = 3; fd < QH_MAX; fd++) EXPECT_EQ(qhk[fd] == 1, false) << "a handle was left open";
  close(mute);
}

// A peer's error text: its name before ": ", the rest as the reason; a long text without one
// keeps its first bytes as the name and the whole text as the reason.
TEST_F(Net, PeerErrorsKeepTheirNameAndReason) {
  Peer p;
  K h = open_to(p);
  ASSERT_TRUE(h);
  std::string longtext(40, 'q');
  const struct { std::string text, name, why; } cases[] = {
      {"parse", "parse", ""},
      {"type: a projection has no IPC wire form", "type", "a projection has no IPC wire form"},
      {"hop. OS reports: Connection refused", "hop. OS reports", "Connection refused"},
      {longtext, longtext.substr(0, 32), longtext},
  };
  for (auto& c : cases) {
    std::thread e([&] {
      recvmsg_(p.fd);
      Bytes m = {1, 2, 0, 0};
      put32(m, (uint32_t)(c.text.size() + 10));
      m.push_back(128);
      m.insert(m.end(), c.text.begin(), c.text.end());
      m.push_back(0);
      sendb(p.fd, m);
    });
    EXPECT_FALSE(qhap(ip(h), ai(1)));
    e.join();
    EXPECT_EQ(ename(), c.name) << c.text;
    EXPECT_EQ(reason(), c.why) << c.text;
    err_clear();
  }
}

// An answer without a wire form: the error reply says what it is.
TEST_F(Net, AnswersWithoutAWireFormSaySo) {
  const struct { const char *ask, *reply; } cases[] = {
      {"{x+y}[1]", "type: a projection has no IPC wire form"},
      {"(1;(+/))", "type: a derived function (a verb with an adverb) has no IPC wire form"},
      {"(+)", "type: a primitive verb has no IPC wire form"},
      {"1 2+1 2 3", "length"},
  };
  serve([&] {
    int c = greeted(port);
    for (auto& k : cases) {
      sendb(c, textmsg(1, k.ask));
      Bytes r = recvmsg_(c);
      ASSERT_GE(r.size(), 10u);
      EXPECT_EQ(r[8], 128) << k.ask;
      EXPECT_EQ(std::string(r.begin() + 9, r.end() - 1), k.reply);
    }
    close(c);
  });
}

TEST_F(Net, StopRequestEndsAWaitingCall) {
  Peer p;
  K h = open_to(p);
  ASSERT_TRUE(h);
  std::thread s([&] { usleep(200000); __atomic_store_n(&k_stop, 1, __ATOMIC_RELAXED); });
  EXPECT_FALSE(qhap(ip(h), aCz("never answered")));
  s.join();
  __atomic_store_n(&k_stop, 0, __ATOMIC_RELAXED);
  EXPECT_EQ(ename(), "stop");
  // dropped: a late answer can never pass for a later call's; the number stays taken until
  // qhc, and no .z.pc runs for what the program itself stopped
  EXPECT_EQ(qhk[ip(h)], QK_GONE);
  EXPECT_EQ(num("#pc"), 0);
  EXPECT_EQ(qhclose(h), NIL);
}

TEST_F(Net, AsyncToAClosedPeerIsAnError) {
  Peer p;
  K h = open_to(p);
  ASSERT_TRUE(h);
  close(p.fd);
  p.fd = -1;
  usleep(20000);
  K r = 0;
  for (int i = 0; i < 50 && (r = qhap(-ip(h), aCz("x"))); i++) usleep(10000);  // a write fails at last
  EXPECT_FALSE(r);
  EXPECT_EQ(ename(), "io");
}

// One value sent to several peers in turn, changed between the rounds, and lists made for
// each peer of the same value with and without the peer's own handle: each peer gets exactly
// what was sent to it.
TEST_F(Net, OneValueToSeveralPeers) {
  serve([&] {
    int a = greeted(port), b = greeted(port), c = greeted(port);
    ASSERT_TRUE(a >= 0 && b >= 0 && c >= 0);
    auto handle = [&](int fd) {
      sendb(fd, textmsg(1, ".z.w"));
      K v = val_of(recvmsg_(fd));
      int h = v && tp(v) == T_IA ? ip(v) : -1;
      release(v);
      return h;
    };
    int hb = handle(b), hc = handle(c);
    std::string peers = "(" + std::to_string(hb) + ";" + std::to_string(hc) + ")";
    sendb(a, textmsg(1, "d:1 2 3;{(-x) d}'" + peers + ";d[0]:9;{(-x) d}'" + peers +
                            ";{(-x)(`upd;`t;d)}'" + peers + ";{(-x)(`upd;x;d)}'" + peers + ";0"));
    K done = val_of(recvmsg_(a));
    EXPECT_TRUE(done);
    release(done);
    for (int fd : {b, c}) {
      std::string me = std::to_string(fd == b ? hb : hc);
      const char* want[] = {"1 2 3", "9 2 3", "(`upd;`t;9 2 3)", 0};
      std::string mine = "(`upd;" + me + "i;9 2 3)";
      for (int i = 0; i < 4; i++) {
        Bytes m = recvmsg_(fd);
        EngineLock lk;
        K v = qdes(aCn((const char*)m.data(), m.size()));
        K w = ev(want[i] ? want[i] : mine.c_str());
        EXPECT_TRUE(v && w && mtc_(v, w)) << "message " << i << " to handle " << me;
        m0(v), m0(w);
      }
    }
    close(a), close(b), close(c);
  });
}

// A server the client reached dies: the event loop sees its connection end and runs .z.pc with
// the handle; the number stays taken, so a peer that connects next gets another one, and what
// the program sends on its stale handle fails, naming it, instead of reaching that peer. qhc
// releases the number; opening again once the server is back works.
TEST_F(Net, ClientOfADeadServerIsToldAndKeepsItsNumber) {
  Peer p;
  K h = open_to(p);
  ASSERT_TRUE(h);
  int fd = ip(h);
  close(p.fd);  // the server dies
  p.fd = -1;
  int stranger = -1;
  serve([&] {
    usleep(100000);  // the loop sees the end meanwhile
    stranger = greeted(port);
  });
  ASSERT_GE(stranger, 0);
  EXPECT_EQ(num("#pc"), 1);
  EXPECT_EQ(num("*pc"), fd);
  EXPECT_EQ(qhk[fd], QK_GONE);
  EXPECT_EQ(num("#po"), 1);
  EXPECT_NE(num("*po"), fd);
  std::string gone = "handle " + std::to_string(fd) + " is not open: its connection ended (qhc " +
                     std::to_string(fd) + " frees the number)";
  const struct { int h; K x; } sends[] = {{-fd, aCz("meant for the dead server")}, {fd, aCz("1+1")}, {fd, NIL}};
  for (auto& c : sends) {
    EXPECT_FALSE(qhap(c.h, c.x)) << c.h;
    EXPECT_EQ(ename(), "io");
    EXPECT_EQ(reason(), gone);
    err_clear();
  }
  pollfd q{stranger, POLLIN, 0};
  EXPECT_EQ(poll(&q, 1, 100), 0) << "the stranger got what was meant for the dead server";
  EXPECT_EQ(qhclose(ai(fd)), NIL);
  EXPECT_EQ(qhk[fd], 0);
  EXPECT_FALSE(qhap(fd, aCz("1+1")));
  EXPECT_EQ(reason(), "handle " + std::to_string(fd) + " is not open");
  // the server is back on its port: the program opens a handle again and calls it
  K h2 = open_to(p);
  ASSERT_TRUE(h2) << ename();
  std::thread s([&] { recvmsg_(p.fd); p.reply(ai(42)); });
  EXPECT_EQ(qhap(ip(h2), aCz("6*7")), ai(42));
  s.join();
  EXPECT_EQ(qhclose(h2), NIL);
  close(stranger);
}

// A trap's handler is given an 'io error's reason after its name, as the console shows it;
// other errors give their name alone, as before.
TEST_F(Net, TrapHandlersGetTheReasonOfIoFailures) {
  std::string refused = std::to_string(free_port());
  const struct { std::string src, want; } cases[] = {
      {"@[{`qho x};" + refused + ";{x}]", "io: 127.0.0.1:" + refused + ": connection refused"},
      {"@[{`qho x};\"nosuchhost.invalid:" + refused + "\";{x}]",
       "io: nosuchhost.invalid:" + refused + ": the host nosuchhost.invalid did not resolve"},
      {"@[{`qho x};70000;{x}]", "io: port 70000 is outside 0-65535"},
      {"@[{x \"1+1\"};99;{x}]", "io: handle 99 is not open"},
      {".[{(-x) y};(98;\"x\");{x}]", "io: handle 98 is not open"},
      {"@[{1+x};`a;{x}]", "type"},
      {"@[{`qhc x};99;{x}]", "domain"},
  };
  for (auto& c : cases) {
    K r = ev(c.src.c_str());
    ASSERT_TRUE(r) << c.src;
    ASSERT_EQ(tp(r), T_CHAR) << c.src;
    std::string got(pC(r), nn(r));
    m0(r);
    if (c.want.find("did not resolve") != std::string::npos) got = got.substr(0, c.want.size());
    EXPECT_EQ(got, c.want) << c.src;
  }
}

// ---- the timer ---------------------------------------------------------------------------------------------
static std::vector<int64_t> ticks;
static K slow_ts(K x) {
  ticks.push_back(now_ms());
  m0(x);
  usleep(250000);
  return NIL;
}

TEST_F(Net, TimerTicksBackToBackWhenSlow) {
  close(qls);
  qls = -1;
  gset(gik(gkeyn(".z.ts", 5, 0)), aext((void*)slow_ts, 1));
  ticks.clear();
  qtp = 100, qtn = now_ms() + 100;
  int64_t t0 = now_ms();
  qserve(1200);
  qtp = 0;
  ASSERT_GE(ticks.size(), 3u);
  ASSERT_LE(ticks.size(), 5u);  // missed ticks are not made up (12 would be due)
  EXPECT_GE(ticks[0] - t0, 90);
  for (size_t i = 1; i < ticks.size(); i++) {
    EXPECT_GE(ticks[i] - ticks[i - 1], 240);  // one per step, one period after it was noticed
    EXPECT_LE(ticks[i] - ticks[i - 1], 600);
  }
  run(".z.ts:{}");
}
