// A live server in a child process against peers that stall or come from outside: a peer
// that connects and says nothing, one that dribbles its message, one that never reads its
// answer (each dropped at its deadline while another client is answered), twenty hostile
// peers of every kind at once while a client queries throughout, and the protected
// mode of a listener on every interface (outside peers refused unless a connection check or
// KORVI_IPC_OPEN=1 lets them in), seen from a network namespace of the test's own.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include "runtime/k.h"
#include "runtime/eval.h"
#include "interchange/ipc.h"
#include "include/korvi_ipc.h"
#include "tests/unit/ipc_wire.h"
#include "tests/unit/resident.h"

static int64_t ms_now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}
static int64_t long_of(const Bytes& r) {  // the reply of a long or int atom, -1 for another
  if (r.size() == 13 && r[8] == 0xfa) {
    int32_t v;
    memcpy(&v, &r[9], 4);
    return v;
  }
  if (r.size() != 17 || r[8] != 0xf9) return -1;
  int64_t v;
  memcpy(&v, &r[9], 8);
  return v;
}
static Bytes hs() { return {3, 0}; }
// a connection with its handshake answered, -1 when refused
static int greeted(const char* ip, int port) {
  int s = dial(ip, port);
  if (s < 0) return -1;
  sendb(s, hs());
  if (recvn(s, 1, 3000) == Bytes{3}) return s;
  close(s);
  return -1;
}
static int64_t ask(int fd, const std::string& t) {
  sendb(fd, textmsg(1, t));
  return long_of(recvmsg_(fd));
}
static bool closed_within(int fd, int ms) {
  int64_t end = ms_now() + ms;
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int64_t left = end - ms_now();
    if (left <= 0 || poll(&p, 1, (int)left) <= 0) return false;
    uint8_t b[65536];
    if (read(fd, b, sizeof b) <= 0) return true;  // unread bytes are skipped
  }
}

static int allow_all(const char*, const char*) { return 1; }

// all that was written to a temporary file
static std::string text_of(FILE* f) {
  std::string text;
  fflush(f);
  rewind(f);
  char b[1024];
  size_t n;
  while ((n = fread(b, 1, sizeof b, f)) > 0) text.append(b, n);
  return text;
}
// the lines of a text that hold every one of the words
static std::vector<std::string> lines_with(const std::string& text, std::initializer_list<std::string> words) {
  std::vector<std::string> out;
  size_t a = 0;
  while (a < text.size()) {
    size_t b = text.find('\n', a);
    if (b == std::string::npos) b = text.size();
    std::string l = text.substr(a, b - a);
    bool all = true;
    for (const std::string& w : words) all = all && l.find(w) != std::string::npos;
    if (all) out.push_back(l);
    a = b + 1;
  }
  return out;
}

// The engine serving `\p addr:port` in a child process with short deadlines (read and write,
// 1 s unless given; the write deadline apart when write_ms is given) and, when given, a limit
// of each peer's output queue and one of all queues together; its standard error goes to
// `err_fd` when given.
struct Server {
  pid_t pid = -1;
  int port = 0;
  Server(const char* bind, bool check, bool open_env, int err_fd = -1, int deadline_ms = 1000,
         long long queue_limit = 0, int write_ms = 0, long long queue_total = 0) {
    port = free_port();
    pid = fork();
    if (pid) return;
    if (err_fd >= 0) dup2(err_fd, 2);
    if (open_env) setenv("KORVI_IPC_OPEN", "1", 1);
    else unsetenv("KORVI_IPC_OPEN");
    setenv("KORVI_DIAG", "0", 1);
    kinit();
    if (check) korvi_set_ipc_check(allow_all);
    korvi_set_ipc_read_deadline(deadline_ms);
    korvi_set_ipc_write_deadline(write_ms ? write_ms : deadline_ms);
    korvi_set_ipc_queue_limit(queue_limit);
    korvi_set_ipc_queue_total(queue_total);
    std::string src = "\\p " + std::string(bind) + std::to_string(port);
    const char* lines[] = {src.c_str(), ".z.pg:{. x}", "pc:();.z.pc:{pc,:x}"};
    for (const char* l : lines) {
      K r = evn(l, 0, 0);
      if (!r) _exit(3);
      m0(r);
    }
    qserve(-1);
    _exit(0);
  }
  ~Server() {
    if (pid > 0) kill(pid, SIGKILL), waitpid(pid, 0, 0);
  }
  int client(const char* ip = "127.0.0.1") {
    for (int i = 0; i < 100; i++) {  // until it listens
      int s = greeted(ip, port);
      if (s >= 0) return s;
      usleep(30000);
    }
    return -1;
  }
};

// ---- peers that stall --------------------------------------------------------------------------
enum Stall { SILENT, DRIBBLE, NO_READ };
struct StallCase {
  const char* name;
  Stall kind;
  int64_t closes;  // how many times .z.pc ran once the staller is gone
  const char* deadline;  // the deadline the server's line names
};

static void PrintTo(const StallCase& c, std::ostream* o) { *o << c.name; }

class Stalling : public ::testing::TestWithParam<StallCase> {};

TEST_P(Stalling, OthersAreAnsweredAndTheStallerIsDropped) {
  const StallCase& c = GetParam();
  FILE* err = tmpfile();
  Server s("", false, false, fileno(err));
  int good = s.client();
  ASSERT_GE(good, 0);
  ASSERT_EQ(ask(good, "1+1"), 2);
  int bad = dial("127.0.0.1", s.port);
  ASSERT_GE(bad, 0);
  std::thread staller;
  int64_t handle = -1;  // the staller's handle at the server
  if (c.kind != SILENT) {
    sendb(bad, hs());
    ASSERT_EQ(recvn(bad, 1), Bytes{3});
    handle = ask(bad, ".z.w");
    ASSERT_GT(handle, 0);
  }
  if (c.kind == DRIBBLE) {
    // one byte every 200 ms: never silent for long, but 20 s for the whole message
    Bytes m = textmsg(1, std::string(90, ' ') + "1+1");
    staller = std::thread([bad, m] {
      for (uint8_t b : m) {
        if (!sendb(bad, {b})) return;
        usleep(200000);
      }
    });
    usleep(300000);
  } else if (c.kind == NO_READ) {
    sendb(bad, textmsg(1, "50000000#\"x\""));  // a 50 MB answer that is never read
    usleep(300000);
  }
  int64_t t0 = ms_now();
  EXPECT_EQ(ask(good, "2+3"), 5);
  // at most a deadline of one second and the time to notice it; unbounded without deadlines
  EXPECT_LT(ms_now() - t0, 8000) << c.name;
  if (c.kind == NO_READ) usleep(1500000);  // it reads nothing until its write deadline is past
  EXPECT_TRUE(closed_within(bad, 8000)) << c.name;
  if (staller.joinable()) staller.join();
  close(bad);
  usleep(100000);
  EXPECT_EQ(ask(good, "#pc"), c.closes) << c.name;
  if (c.closes) EXPECT_EQ(ask(good, "*pc"), handle) << c.name;
  EXPECT_EQ(ask(good, "40+2"), 42);
  close(good);
  // one line at the server, naming the handle and the deadline that dropped it
  std::string text = text_of(err);
  fclose(err);
  std::string who = handle > 0 ? "IPC handle " + std::to_string(handle) + " dropped" : "dropped";
  EXPECT_EQ(lines_with(text, {who, c.deadline, "(1000 ms)"}).size(), 1u) << c.name << ":\n" << text;
  EXPECT_EQ(lines_with(text, {"dropped"}).size(), 1u) << c.name << ":\n" << text;
}

INSTANTIATE_TEST_SUITE_P(Peers, Stalling,
                         ::testing::Values(StallCase{"silent", SILENT, 0, "read deadline"},
                                           StallCase{"dribble", DRIBBLE, 1, "read deadline"},
                                           StallCase{"noread", NO_READ, 1, "write deadline"}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- a subscriber that reads slowly --------------------------------------------------------------
// Publishers send the server asynchronous messages that it forwards to two subscribers (2 MB
// each, far more than a socket holds). The server never waits for a subscriber: a third peer
// is answered at once while the first subscriber reads 2.5 MB a second, and both get every
// update in the end. With a queue limit, a first subscriber that reads nothing is dropped
// (.z.pc, one line at the server) once its queue would pass the limit, well before its write
// deadline, and the second, which reads at once, still gets every update.
struct SubCase {
  const char* name;
  long long limit;     // the server's queue limit (0: the default)
  int write_ms;        // the server's write deadline
  bool reads;          // the first subscriber reads (slowly, then all); else never
};
static void PrintTo(const SubCase& c, std::ostream* o) { *o << c.name; }
class Subscriber : public ::testing::TestWithParam<SubCase> {};

TEST_P(Subscriber, OthersAreAnsweredWhileItFallsBehind) {
  const SubCase& c = GetParam();
  const int PUBS = 4, EACH = 20, SIZE = 2000000;
  const size_t MSG = 8 + 6 + SIZE, ALL = MSG * PUBS * EACH;  // messages of one char vector
  FILE* err = tmpfile();
  Server s("", false, false, fileno(err), 1000, c.limit, c.write_ms);
  int good = s.client();
  ASSERT_GE(good, 0);
  ASSERT_EQ(ask(good, "subs:();.z.ps:{. x};.z.pc:{pc,:x;subs::subs@&~subs=x};"
                      "pub:{d:x#\"x\";{(-x) y}[;d]'subs;0};0"), 0);
  int sub[2] = {s.client(), s.client()}, third = s.client();
  ASSERT_TRUE(sub[0] >= 0 && sub[1] >= 0 && third >= 0);
  int64_t handle = ask(sub[0], "subs,:.z.w;.z.w");
  ASSERT_GT(handle, 0);
  ASSERT_GT(ask(sub[1], "subs,:.z.w;.z.w"), 0);
  std::vector<int> pubs;
  for (int i = 0; i < PUBS; i++) pubs.push_back(s.client());
  for (int p : pubs) ASSERT_GE(p, 0);

  std::atomic<bool> fast{false}, stop{false};
  std::atomic<size_t> got[2] = {{0}, {0}};
  auto reader = [&](int i) {
    std::vector<uint8_t> b(256 << 10);
    while (!stop && got[i] < ALL) {
      pollfd q{sub[i], POLLIN, 0};
      if (poll(&q, 1, 100) <= 0) continue;
      ssize_t r = read(sub[i], b.data(), b.size());
      if (r <= 0) return;
      got[i] += (size_t)r;
      if (i == 0 && !fast) usleep(100000);  // 256 KB every 100 ms
    }
  };
  std::thread slow, quick(reader, 1);
  if (c.reads) slow = std::thread(reader, 0);
  // in rounds of 8 MB, 10 a second: a reader that keeps up never has much queued
  for (int k = 0; k < EACH; k++) {
    for (int p : pubs) ASSERT_TRUE(sendb(p, textmsg(0, "pub " + std::to_string(SIZE))));
    usleep(100000);
  }
  usleep(300000);  // the updates are made and queued for the subscribers
  int64_t t0 = ms_now();
  EXPECT_EQ(ask(third, "1+1"), 2) << c.name;
  EXPECT_LT(ms_now() - t0, 500) << c.name << ": the third peer waited on the subscriber";
  for (int p : pubs) EXPECT_EQ(ask(p, "2+2"), 4) << c.name;
  fast = true;
  for (int64_t end = ms_now() + 30000; got[1] < ALL && ms_now() < end;) usleep(20000);
  EXPECT_EQ(got[1], ALL) << c.name << ": updates lost for the subscriber that keeps up";
  if (c.reads) {
    for (int64_t end = ms_now() + 30000; got[0] < ALL && ms_now() < end;) usleep(20000);
    EXPECT_EQ(got[0], ALL) << c.name << ": updates lost for the slow subscriber";
    EXPECT_EQ(ask(good, "#subs"), 2);
    EXPECT_EQ(ask(good, "#pc"), 0);
  } else {
    // dropped at the limit, long before its write deadline; the publishers saw no failure
    EXPECT_TRUE(closed_within(sub[0], 5000)) << c.name;
    EXPECT_EQ(ask(good, "#subs"), 1);
    EXPECT_EQ(ask(good, "#pc"), 1);
    EXPECT_EQ(ask(good, "*pc"), handle);
    std::string who = "IPC handle " + std::to_string(handle) + " dropped";
    std::string text = text_of(err);
    EXPECT_EQ(lines_with(text, {who, "limit of " + std::to_string(c.limit) + " bytes"}).size(), 1u) << text;
    EXPECT_EQ(lines_with(text, {"dropped"}).size(), 1u) << text;
  }
  stop = true;
  quick.join();
  if (slow.joinable()) slow.join();
  EXPECT_EQ(ask(third, "3+3"), 6);
  for (int p : pubs) close(p);
  close(sub[0]), close(sub[1]), close(third), close(good);
  fclose(err);
}

INSTANTIATE_TEST_SUITE_P(Peers, Subscriber,
                         ::testing::Values(SubCase{"slow", 0, 1000, true},
                                           SubCase{"limit", 64 << 20, 30000, false}),
                         [](const auto& i) { return std::string(i.param.name); });

// ---- the memory of all queues together ----------------------------------------------------------
// A publisher pushes 40 updates of 1 MB to a subscriber that reads nothing and to one that
// reads at once, under a total limit of 16 MB for all queues (each peer's own limit is the
// default 1 GiB): the one that fell behind holds the most and is dropped (.z.pc, one line at
// the server naming the total limit); the one that keeps up gets every update.
// the bytes read from fd, up to want, until it closes or stays silent for 5 s
static size_t read_up_to(int fd, size_t want) {
  size_t got = 0;
  std::vector<uint8_t> b(1 << 20);
  while (got < want) {
    pollfd q{fd, POLLIN, 0};
    if (poll(&q, 1, 5000) <= 0) break;
    ssize_t r = read(fd, b.data(), b.size());
    if (r <= 0) break;
    got += (size_t)r;
  }
  return got;
}

TEST(Queues, TotalLimitDropsThePeerFurthestBehind) {
  const int N = 40, SIZE = 1000000;
  const size_t MSG = 8 + 6 + SIZE;
  FILE* err = tmpfile();
  Server s("", false, false, fileno(err), 1000, 0, 30000, 16 << 20);
  int good = s.client(), slow = s.client(), fast = s.client();
  ASSERT_TRUE(good >= 0 && slow >= 0 && fast >= 0);
  ASSERT_EQ(ask(good, "subs:();.z.pc:{pc,:x;subs::subs@&~subs=x};pub:{d:x#\"x\";{(-x) y}[;d]'subs;0};0"), 0);
  int64_t handle = ask(slow, "subs,:.z.w;.z.w");
  ASSERT_GT(handle, 0);
  ASSERT_GT(ask(fast, "subs,:.z.w;.z.w"), 0);
  size_t got = 0;
  std::thread reader([&] { got = read_up_to(fast, N * MSG); });
  for (int k = 0; k < N; k++) ASSERT_EQ(ask(good, "pub " + std::to_string(SIZE)), 0);
  reader.join();
  EXPECT_EQ(got, N * MSG) << "updates lost for the subscriber that keeps up";
  EXPECT_TRUE(closed_within(slow, 5000));
  EXPECT_EQ(ask(good, "#pc"), 1);
  EXPECT_EQ(ask(good, "*pc"), handle);
  EXPECT_EQ(ask(good, "#subs"), 1);
  std::string text = text_of(err);
  std::string who = "IPC handle " + std::to_string(handle) + " dropped";
  EXPECT_EQ(lines_with(text, {who, "total limit of " + std::to_string(16 << 20) + " bytes"}).size(), 1u) << text;
  EXPECT_EQ(lines_with(text, {"dropped"}).size(), 1u) << text;
  close(good), close(slow), close(fast);
  fclose(err);
}

// 96 updates of 1 MB, each another value, wait in the queue of a subscriber that reads late;
// once it has read them all, the server's memory falls back instead of staying at its peak.
TEST(Queues, DrainedQueuesGiveTheirMemoryBack) {
  const int N = 96, SIZE = 1000000;
  const size_t MSG = 8 + 6 + SIZE;
  Server s("", false, false, -1, 1000, 0, 30000);
  int good = s.client(), sub = s.client();
  ASSERT_TRUE(good >= 0 && sub >= 0);
  int64_t handle = ask(sub, ".z.w");
  ASSERT_GT(handle, 0);
  ASSERT_EQ(ask(good, "0"), 0);
  int64_t base = resident_bytes(s.pid);
  ASSERT_EQ(ask(good, "h:" + std::to_string(handle) + ";{(-h) x#\"x\"}'" + std::to_string(N) + "#" +
                          std::to_string(SIZE) + ";0"), 0);
  int64_t peak = resident_bytes(s.pid);
  EXPECT_GT(peak - base, 64 << 20) << "the updates were not queued";
  ASSERT_EQ(read_up_to(sub, N * MSG), N * MSG);
  ASSERT_EQ(ask(good, "0"), 0);
  int64_t after = resident_bytes(s.pid);
  EXPECT_LT(after - base, 24 << 20) << "peak " << (peak - base) << " bytes above the start, "
                                    << (after - base) << " after the queue drained";
  close(good), close(sub);
}

// An update of 1 MB pushed to 20 subscribers that read late is kept once, not once for each:
// 20 rounds of them take well under the 400 MB that 400 copies would.
TEST(Queues, OneUpdateForManySubscribersIsKeptOnce) {
  const int SUBS = 20, N = 20, SIZE = 1000000;
  const size_t MSG = 8 + 6 + SIZE;
  Server s("", false, false, -1, 1000, 0, 30000);
  int good = s.client();
  ASSERT_GE(good, 0);
  ASSERT_EQ(ask(good, "subs:();pub:{d:x#\"x\";{(-x) y}[;d]'subs;0};0"), 0);
  std::vector<int> subs;
  for (int i = 0; i < SUBS; i++) {
    subs.push_back(s.client());
    ASSERT_GE(subs.back(), 0);
    ASSERT_GT(ask(subs.back(), "subs,:.z.w;.z.w"), 0);
  }
  int64_t base = resident_bytes(s.pid);
  for (int k = 0; k < N; k++) ASSERT_EQ(ask(good, "pub " + std::to_string(SIZE)), 0);
  int64_t peak = resident_bytes(s.pid);
  EXPECT_LT(peak - base, 80 << 20) << "each subscriber's queue holds a copy of each update";
  for (int fd : subs) EXPECT_EQ(read_up_to(fd, N * MSG), N * MSG);
  for (int fd : subs) close(fd);
  close(good);
}

// ---- twenty hostile peers at once ---------------------------------------------------------------
// Against a server with read and write deadlines of D, while a client queries throughout: each
// answer comes within D/10, every hostile peer is dropped within its deadline (not before it),
// .z.pc runs for those that had been greeted, and a client that connects meanwhile is served.
enum Hostile { HS_PART, HEAD_PART, BODY_PART, HUGE_CLAIM, DRIP, DRIP_HS, SILENT_PEER, BIG };
struct HostileCase {
  Hostile kind;
  int count;
  bool greeted;  // its handshake was answered: .z.pc runs when it is dropped
};

TEST(Peers, TwentyHostilePeersAtOnce) {
  const int D = 2000;
  const HostileCase cases[] = {
      {BIG, 1, true},         // asks for a 50 MB answer and never reads it
      {HS_PART, 3, false},    // "anon" without the NUL
      {HEAD_PART, 3, true},   // 5 bytes of a header
      {BODY_PART, 3, true},   // a header of 255 bytes and 20 of them
      {HUGE_CLAIM, 2, true},  // a header claiming 2^31-1 bytes and 10 of them
      {DRIP, 3, true},        // a message, one byte a second
      {DRIP_HS, 2, false},    // a handshake, one byte a second
      {SILENT_PEER, 3, false},  // connected, nothing sent
  };
  Server s("", false, false, -1, D);
  int good = s.client();
  ASSERT_GE(good, 0);
  ASSERT_EQ(ask(good, "1+1"), 2);

  struct Peer { int fd; Hostile kind; int64_t start, dropped = -1; Bytes drip; };
  std::vector<Peer> peers;
  int greeted_n = 0;
  for (const HostileCase& c : cases)
    for (int i = 0; i < c.count; i++) {
      int fd = c.greeted ? greeted("127.0.0.1", s.port) : dial("127.0.0.1", s.port);
      ASSERT_GE(fd, 0);
      greeted_n += c.greeted;
      Peer p{fd, c.kind, ms_now()};
      Bytes m = textmsg(1, "2+2");
      if (c.kind == HS_PART) sendb(fd, {'a', 'n', 'o', 'n'});
      if (c.kind == HEAD_PART) sendb(fd, Bytes(m.begin(), m.begin() + 5));
      if (c.kind == BODY_PART) sendb(fd, {1, 1, 0, 0, 255, 0, 0, 0, 10, 0, 245, 0, 0, 0, 'x', 'y', 'z', 'w', 'v', 'u'});
      if (c.kind == HUGE_CLAIM) sendb(fd, {1, 1, 0, 0, 0xff, 0xff, 0xff, 0x7f, 10, 0});
      if (c.kind == DRIP) p.drip = m;
      if (c.kind == DRIP_HS) p.drip = {'u', 's', 'e', 'r', ':', 'p', 'w', 3, 0};
      if (c.kind == BIG) {
        // first, so that the server has made the answer (its time, not a stall) before the
        // queries are timed; the write deadline runs from its first bytes
        sendb(fd, textmsg(1, "50000000#\"x\""));
        pollfd q{fd, POLLIN, 0};
        ASSERT_EQ(poll(&q, 1, 20000), 1);
        p.start = ms_now();
      }
      peers.push_back(p);
    }
  ASSERT_EQ(peers.size(), 20u);

  // the well-behaved client, querying throughout
  std::atomic<bool> stop{false};
  std::atomic<int64_t> worst{0};
  std::atomic<int> answered{0}, wrong{0};
  std::thread querier([&] {
    for (int64_t i = 0; !stop; i++) {
      int64_t t = ms_now();
      if (ask(good, std::to_string(i) + "+1") != i + 1) wrong++;
      int64_t took = ms_now() - t;
      if (took > worst) worst = took;
      answered++;
      usleep(10000);
    }
  });
  // the drippers send their next byte every second (the first at once), until a send fails
  std::thread dripper([&] {
    std::vector<bool> gone(peers.size());
    for (size_t k = 0; !stop; k++) {
      for (size_t i = 0; i < peers.size(); i++) {
        Peer& p = peers[i];
        if (p.drip.empty() || gone[i] || k >= p.drip.size()) continue;
        if (!k) p.start = ms_now();
        gone[i] = !sendb(p.fd, {p.drip[k]});
      }
      for (int w = 0; w < 10 && !stop; w++) usleep(100000);
    }
  });

  // a client that connects while they are all at it
  usleep(D / 2 * 1000);
  int64_t t = ms_now();
  int late = greeted("127.0.0.1", s.port);
  ASSERT_GE(late, 0);
  EXPECT_EQ(ask(late, "6*7"), 42);
  EXPECT_LT(ms_now() - t, D / 10) << "a client connecting meanwhile";

  // every hostile peer is dropped by its deadline: an end of file (the big one's comes after the
  // part of its answer that was sent before it was dropped, read once its deadline is past)
  int64_t until = ms_now() + 2 * D + 3000;
  for (;;) {
    std::vector<pollfd> ps;
    for (Peer& p : peers)
      if (p.dropped < 0 && p.kind != BIG) ps.push_back({p.fd, POLLIN, 0});
    if (ps.empty() || ms_now() > until) break;
    if (poll(ps.data(), ps.size(), 100) <= 0) continue;
    for (pollfd& q : ps)
      if (q.revents) {
        uint8_t b[256];
        if (read(q.fd, b, sizeof b) <= 0)
          for (Peer& p : peers)
            if (p.fd == q.fd) p.dropped = ms_now();
      }
  }
  Peer& big = peers.front();
  usleep(std::max<int64_t>(0, big.start + D + 300 - ms_now()) * 1000);
  size_t got = 0;
  int64_t t_big = ms_now();
  for (;;) {
    pollfd q{big.fd, POLLIN, 0};
    if (poll(&q, 1, 3000) <= 0) break;
    uint8_t b[65536];
    ssize_t r = read(big.fd, b, sizeof b);
    if (r <= 0) { big.dropped = t_big; break; }
    got += (size_t)r;
  }
  EXPECT_LT(got, 50000000u) << "the big answer went on after the write deadline";

  stop = true;
  querier.join();
  dripper.join();
  const char* names[] = {"hs_part", "head_part", "body_part", "huge_claim", "drip", "drip_hs", "silent", "big"};
  for (Peer& p : peers) {
    ASSERT_GE(p.dropped, 0) << names[p.kind] << " was never dropped";
    if (p.kind == BIG) continue;
    EXPECT_GE(p.dropped - p.start, D - 100) << names[p.kind] << " dropped before its deadline";
    EXPECT_LE(p.dropped - p.start, D + 1000) << names[p.kind] << " dropped late";
  }
  EXPECT_GT(answered, 20);
  EXPECT_EQ(wrong, 0);
  EXPECT_LT(worst, D / 10) << "the good client waited on a hostile peer";
  EXPECT_EQ(ask(good, "#pc"), greeted_n);
  EXPECT_EQ(ask(late, "#pc"), greeted_n);
  for (Peer& p : peers) close(p.fd);
  close(late);
  close(good);
}

// ---- peers from outside ------------------------------------------------------------------------
TEST(Outside, WhoMayBeServed) {
  struct { const char* ip; bool check, env, ok; } cases[] = {
      {"127.0.0.1", false, false, true},  {"127.9.8.7", false, false, true},
      {"198.51.100.1", false, false, false}, {"10.0.0.1", false, false, false},
      {"198.51.100.1", true, false, true},   {"198.51.100.1", false, true, true},
  };
  for (auto& c : cases) {
    in_addr a;
    inet_pton(AF_INET, c.ip, &a);
    korvi_set_ipc_check(c.check ? allow_all : 0);
    if (c.env) setenv("KORVI_IPC_OPEN", "1", 1);
    else setenv("KORVI_IPC_OPEN", "yes", 1);  // only 1 opens it
    EXPECT_EQ(ipc_outside_ok(ntohl(a.s_addr)), c.ok) << c.ip << c.check << c.env;
  }
  korvi_set_ipc_check(0);
  unsetenv("KORVI_IPC_OPEN");
}

// A network namespace of this process's own, where 198.51.100.1 is one more address of the
// machine: a peer connecting to it comes from that address, not from loopback.
static bool own_network() {
  return unshare(CLONE_NEWNET) == 0 &&
         system("ip link set lo up && ip addr add 198.51.100.1/32 dev lo 2>/dev/null") == 0;
}

TEST(Outside, ProtectedModeOnEveryInterface) {
  if (!own_network()) GTEST_SKIP() << "no network namespace of our own (needs root and ip)";
  struct { bool check, env, outside_ok; } cases[] = {
      {false, false, false}, {true, false, true}, {false, true, true}};
  for (auto& c : cases) {
    FILE* err = tmpfile();
    {
      Server s("*:", c.check, c.env, fileno(err));
      int local = s.client("127.0.0.1");
      EXPECT_GE(local, 0);
      int out = greeted("198.51.100.1", s.port);
      EXPECT_EQ(out >= 0, c.outside_ok) << c.check << c.env;
      if (out >= 0) {
        EXPECT_EQ(ask(out, "6*7"), 42);
      }
      int again = greeted("198.51.100.1", s.port);
      EXPECT_EQ(again >= 0, c.outside_ok);
      if (local >= 0) {
        EXPECT_EQ(ask(local, "1+1"), 2);  // accepted peers keep the language
      }
      for (int fd : {local, out, again})
        if (fd >= 0) close(fd);
    }
    std::string text = text_of(err);
    fclose(err);
    if (c.outside_ok) {
      EXPECT_EQ(text, "");
    } else {  // one line, however many are refused, saying how to let them in
      EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
      EXPECT_NE(text.find("198.51.100.1"), std::string::npos) << text;
      EXPECT_NE(text.find("korvi_set_ipc_check"), std::string::npos) << text;
      EXPECT_NE(text.find("KORVI_IPC_OPEN=1"), std::string::npos) << text;
    }
  }
}
