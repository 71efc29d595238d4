// Message logs: creating, appending through a log handle, replaying and counting with each n
// form, torn, damaged, unreadable and error records, a failing append that must leave the log
// whole, a torn log reopened for appending (and left alone while another writer has it open,
// in this process or another), a writer killed inside its record under another's open handle
// (appending or idle), three writers killed at random points, a log read in small pieces and a
// log past 2^32 bytes.
#include <gtest/gtest.h>
#include <algorithm>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "runtime/k.h"
#include "runtime/eval.h"
#include "interchange/ipc.h"

typedef std::vector<uint8_t> Bytes;

static K ev(const char* s) { return evn(s, 0, 0); }
static void run(const char* s) { K r = ev(s); ASSERT_TRUE(r) << s; m0(r); }
// the record of a value: its IPC message without the 8-byte header
static Bytes body(const char* src) {
  K a = evn(src, 0, 0);
  K m = qser(a, 0);
  Bytes b(pG(m) + 8, pG(m) + nn(m));
  m0(m), m0(a);
  return b;
}
static std::string ename() { K e = err_name(); std::string s(pC(e), nn(e)); m0(e); return s; }

struct Log : ::testing::Test {
  std::string path;
  static void SetUpTestSuite() { setenv("KORVI_DIAG", "0", 1); kinit(); }
  void SetUp() override {
    char t[] = "/tmp/korvi_logXXXXXX";
    int fd = mkstemp(t);
    close(fd);
    path = t;
    run("qvalue:{(. x 0)@x 1};n:0;add:{n::n+x}");
  }
  void TearDown() override { unlink(path.c_str()); err_clear(); }
  K sp() { return aCz(path.c_str()); }
  Bytes file() {
    Bytes b;
    FILE* f = fopen(path.c_str(), "rb");
    int c;
    while ((c = fgetc(f)) != EOF) b.push_back((uint8_t)c);
    fclose(f);
    return b;
  }
  void write_file(const Bytes& b) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!b.empty()) fwrite(b.data(), 1, b.size(), f);
    fclose(f);
  }
  int64_t replay(int64_t n) {
    K a = an(2, T_LIST);
    pK(a)[0] = ai((int32_t)n), pK(a)[1] = sp();
    K r = qreplay(a);
    return r ? ip(r) : -999;
  }
  int64_t nval() { K v = ev("n"); int64_t r = ip(v); m0(v); return r; }
  // a log of three records add 1, add 10, add 100
  void three() {
    ASSERT_EQ(qlog0(sp()), NIL);
    K h = qhopen(sp());
    ASSERT_TRUE(h) << ename();
    EXPECT_EQ(qhap(ip(h), ev("((`add;1);(`add;10))")), NIL);  // two items: two records
    EXPECT_EQ(qhap(-ip(h), ev(",(`add;100)")), NIL);
    EXPECT_EQ(qhclose(h), NIL);
  }
};

TEST_F(Log, CreateAppendReplay) {
  ASSERT_EQ(qlog0(sp()), NIL);
  EXPECT_EQ(qreplay(sp()), ai(0));
  three();
  EXPECT_EQ(qreplay(sp()), ai(3));
  EXPECT_EQ(nval(), 111);
  run("n:0");
  EXPECT_EQ(replay(2), 2);
  EXPECT_EQ(nval(), 11);
  run("n:0");
  EXPECT_EQ(replay(-2), 3);
  EXPECT_EQ(nval(), 0);
  EXPECT_EQ(replay(-1), 3);
  EXPECT_EQ(nval(), 111);
  // the same file named by a symbol with a leading ':'
  std::string s = ":" + path;
  run("n:0");
  EXPECT_EQ(qreplay(asym(us(s.c_str()))), ai(3));
  EXPECT_EQ(nval(), 111);
  // a log handle refuses atoms
  K h = qhopen(sp());
  EXPECT_FALSE(qhap(ip(h), ai(1)));
  EXPECT_EQ(ename(), "type");
  qhclose(h);
}

TEST_F(Log, TornLastRecordAtEveryByte) {
  three();
  Bytes whole = file();
  size_t last = whole.size();
  {  // the start of the last record: sized from the two before it
    K a = ev("(`add;100)");
    K m = qser(a, 0);
    last -= nn(m) - 8;
    m0(m), m0(a);
  }
  for (size_t cut = last + 1; cut < whole.size(); cut++) {
    write_file(Bytes(whole.begin(), whole.begin() + cut));
    run("n:0");
    EXPECT_EQ(replay(-1), 2) << cut;
    EXPECT_EQ(nval(), 11);
    EXPECT_EQ(replay(-2), 2) << cut;
    // reopened for appending, the torn record is cut off before the next one goes on
    K h = qhopen(sp());
    ASSERT_TRUE(h);
    EXPECT_EQ(file().size(), last);
    EXPECT_EQ(qhap(ip(h), ev(",(`add;1000)")), NIL);
    qhclose(h);
    run("n:0");
    EXPECT_EQ(replay(-1), 3) << cut;
    EXPECT_EQ(nval(), 1011);
  }
}

TEST_F(Log, UndecodableRecordInTheMiddle) {
  three();
  Bytes b = file();
  K a = ev("(`add;1)");
  K m = qser(a, 0);
  size_t first = 8 + nn(m) - 8;
  m0(m), m0(a);
  b.insert(b.begin() + first, {0xfe, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});  // a guid
  write_file(b);
  run("n:0");
  EXPECT_EQ(replay(-1), -999);
  EXPECT_EQ(ename(), "nyi");
  EXPECT_EQ(nval(), 1);  // the record before it stays applied
  EXPECT_EQ(replay(-2), 1);
  b[first] = 0x14;  // an unknown type
  write_file(b);
  EXPECT_EQ(replay(-1), -999);
  EXPECT_EQ(ename(), "nyi");
  b[first] = 0x00, b[first + 1] = 0, b[first + 2] = 0xff;  // a malformed list count... that fits
  b[first + 3] = b[first + 4] = b[first + 5] = 0;
  write_file(b);
  EXPECT_EQ(replay(-2), 1);
}

// a record of `add x` between a good first and a good last record: damage stops the replay
// after the first, like a torn tail, and the count form answers the one record before it;
// a type the engine cannot read answers 'nyi
TEST_F(Log, DamageInsideTheLog) {
  Bytes first = body("(`add;1)"), last = body("(`add;10)");
  Bytes l2 = {7, 0, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
  Bytes l1 = {7, 0, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0};
  Bytes uneven = {99};  // a dict of two keys and one value
  uneven.insert(uneven.end(), l2.begin(), l2.end());
  uneven.insert(uneven.end(), l1.begin(), l1.end());
  struct { const char* name; Bytes rec; bool nyi; } cases[] = {
      {"uneven dict", uneven, false},
      {"table without its dict", {98, 0, 7, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}, false},
      {"list of 2^31 items", {0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0}, false},
      {"unknown type 112", {112, 0, 0, 0, 0, 0, 0, 0}, true},
      {"unknown type 20", {20, 0, 1, 0, 0, 0, 0}, true},
  };
  for (auto& c : cases) {
    Bytes b = {0xff, 1, 0, 0, 0, 0, 0, 0};
    b.insert(b.end(), first.begin(), first.end());
    b.insert(b.end(), c.rec.begin(), c.rec.end());
    b.insert(b.end(), last.begin(), last.end());
    write_file(b);
    run("n:0");
    EXPECT_EQ(replay(-1), c.nyi ? -999 : 1) << c.name;
    if (c.nyi) {
      EXPECT_EQ(ename(), "nyi") << c.name;
    }
    EXPECT_EQ(nval(), 1) << c.name;  // the record before it stays applied, none after it is
    if (!c.nyi) {
      EXPECT_EQ(replay(5), 1) << c.name;
    }
    K a = an(2, T_LIST);
    pK(a)[0] = ai(-2), pK(a)[1] = sp();
    K r = qreplay(a);
    ASSERT_TRUE(r) << c.name << " " << ename();
    EXPECT_EQ(r, ai(1)) << c.name;  // the count of the records before the damage, an atom
  }
}

TEST_F(Log, BadFiles) {
  write_file({0xff, 1, 0, 0, 0, 0, 0});
  EXPECT_FALSE(qreplay(sp()));
  EXPECT_EQ(ename(), "badtail");
  write_file({0xfe, 1, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(qreplay(sp()));
  EXPECT_EQ(ename(), "badtail");
  EXPECT_FALSE(qreplay(aCz("/nonexistent/log")));
  EXPECT_EQ(ename(), "io");
  EXPECT_FALSE(qreplay(ai(3)));
  EXPECT_EQ(ename(), "type");
  EXPECT_FALSE(qreplay(aCn("a\0b", 3)));
  EXPECT_EQ(ename(), "domain");
  EXPECT_EQ(qhdel(sp()), NIL);
  EXPECT_FALSE(qhdel(sp()));
  EXPECT_EQ(ename(), "io");
  write_file({});
  K z = qtzo(NIL);
  EXPECT_TRUE(tp(z) == T_IA);
}

TEST_F(Log, FailingAppendLeavesTheLogWhole) {
  three();
  Bytes before = file();
  struct rlimit old, lim;
  getrlimit(RLIMIT_FSIZE, &old);
  lim = old;
  lim.rlim_cur = before.size() + 40;
  signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &lim);
  K h = qhopen(sp());
  ASSERT_TRUE(h);
  // the first record fits under the limit, the second does not: neither may stay
  EXPECT_FALSE(qhap(ip(h), ev("((`add;1);(`add;\"" "0123456789012345678901234567890123456789\"))")));
  EXPECT_EQ(ename(), "io");
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_DFL);
  qhclose(h);
  EXPECT_EQ(file(), before);
  run("n:0");
  EXPECT_EQ(replay(-1), 3);
}

// an error record fails the replay and the count with its text, and names itself when the
// text is empty
TEST_F(Log, ErrorRecords) {
  Bytes first = body("(`add;1)");
  struct { Bytes rec; const char* err; } cases[] = {
      {{0x80, 'b', 'o', 'o', 'm', 0}, "boom"},
      {{0x80, 0}, "error record"},
      {{0x80, '\n', 'x', 0}, "error record"},
  };
  for (auto& c : cases) {
    Bytes b = {0xff, 1, 0, 0, 0, 0, 0, 0};
    b.insert(b.end(), first.begin(), first.end());
    b.insert(b.end(), c.rec.begin(), c.rec.end());
    write_file(b);
    run("n:0");
    EXPECT_EQ(replay(-1), -999) << c.err;
    EXPECT_EQ(ename(), c.err);
    EXPECT_EQ(nval(), 1);
    EXPECT_EQ(replay(-2), -999) << c.err;
    EXPECT_EQ(ename(), c.err);
  }
}

// the log read through windows of every small size (records crossing each window's end, and
// records larger than the window) answers as when it is read at once: the replay, the count,
// the first n, and the cut of a torn tail when it is reopened
TEST_F(Log, ReadInPieces) {
  ASSERT_EQ(qlog0(sp()), NIL);
  K h = qhopen(sp());
  ASSERT_TRUE(h);
  EXPECT_EQ(qhap(ip(h), ev("{(`add;x)}'1 2 3 4 5 6 7 8 9 10")), NIL);
  run("cnt:{n::n+#x}");
  EXPECT_EQ(qhap(ip(h), ev(",(`cnt;300#\"x\")")), NIL);  // one record of more than 300 bytes
  EXPECT_EQ(qhap(ip(h), ev("{(`add;x)}'1000 2000")), NIL);
  qhclose(h);
  Bytes whole = file();
  uint64_t keep = qlog_window;
  for (uint64_t w : {8, 9, 13, 31, 64, 333, 100000}) {
    qlog_window = w;
    write_file(whole);
    run("n:0");
    EXPECT_EQ(replay(-1), 13) << w;
    EXPECT_EQ(nval(), 3355) << w;
    EXPECT_EQ(replay(-2), 13) << w;
    run("n:0");
    EXPECT_EQ(replay(11), 11) << w;
    EXPECT_EQ(nval(), 355) << w;
    Bytes torn = whole;
    torn.resize(whole.size() - 3);
    write_file(torn);
    EXPECT_EQ(replay(-2), 12) << w;
    testing::internal::CaptureStderr();
    K g = qhopen(sp());
    std::string said = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(g);
    qhclose(g);
    size_t last = whole.size() - 20;  // the record (`add;2000): 6 + 5 + 9 bytes
    EXPECT_EQ(file(), Bytes(whole.begin(), whole.begin() + last)) << w;
    EXPECT_NE(said.find("cut a torn last record of " + std::to_string(torn.size() - last) +
                        " bytes at byte " + std::to_string(last)), std::string::npos) << said;
  }
  qlog_window = keep;
}

// while one handle has the log open for writing, opening another cuts nothing, even what looks
// like a torn tail (it may be a record in flight); once the first is closed, the next open cuts
// it and says so
TEST_F(Log, NoCutWhileAnotherWriterHasTheLog) {
  three();
  Bytes whole = file();
  K h = qhopen(sp());
  ASSERT_TRUE(h);
  Bytes torn = whole;
  torn.insert(torn.end(), {0, 0, 2, 0, 0, 0, 0xf5});  // the start of a record in flight
  write_file(torn);
  testing::internal::CaptureStderr();
  K g = qhopen(sp());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  ASSERT_TRUE(g);
  EXPECT_EQ(file(), torn);
  qhclose(g);
  qhclose(h);
  testing::internal::CaptureStderr();
  g = qhopen(sp());
  EXPECT_NE(testing::internal::GetCapturedStderr().find("cut a torn last record of 7 bytes"),
            std::string::npos);
  ASSERT_TRUE(g);
  EXPECT_EQ(file(), whole);
  qhclose(g);
}

// a writer in another process appends records of many pages while this one opens and closes
// handles on the same log: no record is lost
TEST_F(Log, ConcurrentWriterLosesNothing) {
  ASSERT_EQ(qlog0(sp()), NIL);
  const int recs = 400;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    K w = qhopen(sp());
    if (!w) _exit(2);
    for (int i = 0; i < recs; i++)
      if (qhap(ip(w), ev(",(`add;200000#\"x\")")) != NIL) _exit(3);
    qhclose(w);
    _exit(0);
  }
  int opens = 0, status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    K g = qhopen(sp());
    ASSERT_TRUE(g) << ename();
    qhclose(g);
    opens++;
  }
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GT(opens, 0);
  EXPECT_EQ(replay(-2), recs) << opens << " opens";
  EXPECT_EQ(file().size(), 8 + (size_t)recs * 200017);
}

// a log past 2^32 bytes (sparse: records of 64 MiB char vectors whose bytes are holes) replays
// and counts to its last record, and reopening it cuts a torn tail past 2^32
TEST_F(Log, PastFourGiB) {
  Bytes first = body("(`add;1)"), last = body("(`add;10)");
  const uint32_t len = 1u << 26;
  const int big = 65;  // 65 * 64 MiB: past 2^32
  Bytes head = {0, 0, 2, 0, 0, 0, 0xf5, 'b', 'i', 'g', 0, 10, 0};  // (`big;len#"\0") up to its count
  head.insert(head.end(), (const uint8_t*)&len, (const uint8_t*)&len + 4);
  int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
  ASSERT_GE(fd, 0);
  Bytes b = {0xff, 1, 0, 0, 0, 0, 0, 0};
  b.insert(b.end(), first.begin(), first.end());
  ASSERT_EQ(pwrite(fd, b.data(), b.size(), 0), (ssize_t)b.size());
  uint64_t at = b.size();
  for (int i = 0; i < big; i++, at += head.size() + len)
    ASSERT_EQ(pwrite(fd, head.data(), head.size(), (off_t)at), (ssize_t)head.size());
  ASSERT_GT(at, (uint64_t)1 << 32);
  Bytes tail = last;
  tail.insert(tail.end(), last.begin(), last.begin() + 5);  // and a torn copy of it
  ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), (off_t)at), (ssize_t)tail.size());
  close(fd);
  run("n:0;big:{n::n+$[67108864=#x;1000;0]}");
  EXPECT_EQ(replay(-1), 67);
  EXPECT_EQ(nval(), 11 + 1000 * big);
  EXPECT_EQ(replay(-2), 67);
  run("n:0");
  EXPECT_EQ(replay(66), 66);  // the first n: all but the last record
  EXPECT_EQ(nval(), 1 + 1000 * big);
  testing::internal::CaptureStderr();
  K h = qhopen(sp());
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(h);
  qhclose(h);
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ((uint64_t)st.st_size, at + last.size());
}

// A writer killed inside its record, while another handle already had the log open or was
// waiting on its append lock: the other handle's next append cuts the torn bytes first, so
// that its records (3, or 200) follow the last whole one and all replay. The killed writer is
// a child that takes the locks a log handle takes, writes part of a record and is killed.
TEST_F(Log, WriterKilledInsideItsRecord) {
  Bytes big = body("(`add;100000#\"x\")");
  struct { bool waits; int recs; } cases[] = {{false, 3}, {false, 200}, {true, 3}, {true, 200}};
  for (auto& c : cases) {
    three();
    Bytes whole = file();
    K h = qhopen(sp());  // writer B, open before A begins
    ASSERT_TRUE(h);
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t a = fork();
    ASSERT_GE(a, 0);
    if (a == 0) {  // writer A
      int fd = open(path.c_str(), O_RDWR | O_APPEND);
      struct flock l = {};
      l.l_whence = SEEK_SET, l.l_len = 1;
      l.l_type = F_RDLCK, l.l_start = 1;
      if (fd < 0 || fcntl(fd, F_OFD_SETLK, &l)) _exit(2);
      l.l_type = F_WRLCK, l.l_start = 0;
      if (fcntl(fd, F_OFD_SETLK, &l)) _exit(3);
      if (write(fd, big.data(), big.size() / 2) != (ssize_t)(big.size() / 2)) _exit(4);
      if (write(ready[1], "r", 1) != 1) _exit(5);
      if (c.waits) usleep(200000);  // B's append is waiting on the lock meanwhile
      else pause();
      kill(getpid(), SIGKILL);
    }
    char r;
    ASSERT_EQ(read(ready[0], &r, 1), 1);
    close(ready[0]), close(ready[1]);
    int status;
    if (!c.waits) {
      kill(a, SIGKILL);
      ASSERT_EQ(waitpid(a, &status, 0), a);
    }
    ASSERT_EQ(file().size(), whole.size() + big.size() / 2);
    testing::internal::CaptureStderr();
    for (int i = 0; i < c.recs; i++) EXPECT_EQ(qhap(ip(h), ev(",(`add;1000)")), NIL);
    std::string said = testing::internal::GetCapturedStderr();
    if (c.waits) {
      ASSERT_EQ(waitpid(a, &status, 0), a);
    }
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    qhclose(h);
    EXPECT_NE(said.find("cut a torn last record of " + std::to_string(big.size() / 2) +
                        " bytes at byte " + std::to_string(whole.size())), std::string::npos)
        << said;
    run("n:0");
    EXPECT_EQ(replay(-2), 3 + c.recs) << c.waits << " " << c.recs;
    EXPECT_EQ(replay(-1), 3 + c.recs);
    EXPECT_EQ(nval(), 111 + 1000 * c.recs);
    Bytes rec = body("(`add;1000)");
    EXPECT_EQ(file().size(), whole.size() + c.recs * rec.size());
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), file().begin()));
  }
}

// appends of another writer between this handle's own are walked, not cut; a log emptied
// under an open handle (qlog again) and written by another handle is not cut either
TEST_F(Log, OtherWritersRecordsAreKept) {
  ASSERT_EQ(qlog0(sp()), NIL);
  K h = qhopen(sp()), g = qhopen(sp());
  ASSERT_TRUE(h && g);
  for (int i = 0; i < 20; i++) {
    EXPECT_EQ(qhap(ip(h), ev(",(`add;1)")), NIL);
    EXPECT_EQ(qhap(ip(g), ev(i % 2 ? ",(`add;10)" : "((`add;10);(`cnt;5000#\"y\"))")), NIL);
  }
  ASSERT_EQ(qlog0(sp()), NIL);
  // more bytes than h knew: h's walk from where it left off lands inside g's record
  EXPECT_EQ(qhap(ip(g), ev("((`add;10);(`add;10);(`cnt;100000#\"z\"))")), NIL);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qhap(ip(h), ev(",(`add;1)")), NIL);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  qhclose(h), qhclose(g);
  run("n:0;cnt:{n::n+#x}");
  EXPECT_EQ(replay(-1), 4);
  EXPECT_EQ(nval(), 100021);
}

// Writer A killed inside its record while B has the log open and stays idle; L opens the log
// after A's death and appends: L's open cannot cut (B has the log), so its first append walks
// the log and cuts the torn bytes first, and L's records replay after the whole ones
TEST_F(Log, WriterOpeningAfterAKillUnderAnIdleHolder) {
  Bytes big = body("(`add;400000#\"x\")");
  three();
  Bytes whole = file();
  K b = qhopen(sp());  // B: holds the log, appends nothing
  ASSERT_TRUE(b);
  pid_t a = fork();
  ASSERT_GE(a, 0);
  if (a == 0) {  // A: a log handle's locks, part of a record, then killed
    int fd = open(path.c_str(), O_RDWR | O_APPEND);
    struct flock l = {};
    l.l_whence = SEEK_SET, l.l_len = 1;
    l.l_type = F_RDLCK, l.l_start = 1;
    if (fd < 0 || fcntl(fd, F_OFD_SETLK, &l)) _exit(2);
    l.l_type = F_WRLCK, l.l_start = 0;
    if (fcntl(fd, F_OFD_SETLK, &l)) _exit(3);
    if (write(fd, big.data(), big.size() / 3) != (ssize_t)(big.size() / 3)) _exit(4);
    kill(getpid(), SIGKILL);
  }
  int status;
  ASSERT_EQ(waitpid(a, &status, 0), a);
  ASSERT_TRUE(WIFSIGNALED(status));
  ASSERT_EQ(file().size(), whole.size() + big.size() / 3);
  testing::internal::CaptureStderr();
  K l = qhopen(sp());  // L
  ASSERT_TRUE(l);
  EXPECT_EQ(qhap(ip(l), ev("((`add;1000);(`add;1000))")), NIL);
  EXPECT_EQ(qhap(ip(l), ev(",(`add;1000)")), NIL);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("cut a torn last record of " + std::to_string(big.size() / 3) + " bytes"),
            std::string::npos) << said;
  qhclose(l);
  testing::internal::CaptureStderr();
  EXPECT_EQ(qhap(ip(b), ev(",(`add;10000)")), NIL);  // B's later append keeps L's records
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  qhclose(b);
  run("n:0");
  EXPECT_EQ(replay(-2), 7);
  EXPECT_EQ(replay(-1), 7);
  EXPECT_EQ(nval(), 111 + 3000 + 10000);
}

// Three writer processes open the log in any order, append records of a few bytes to a few
// hundred KB, and are killed at random points (opening, appending, between records); the log
// carries over from cycle to cycle. Replayed, it holds every record a writer saw acknowledged,
// once, whole and in its writer's order, and nothing else but a writer's last record in
// flight. KORVI_LOG_KILL_CYCLES and KORVI_LOG_KILL_SEED run it longer or otherwise.
TEST_F(Log, ThreeWritersKilledAtRandom) {
  const char* ce = getenv("KORVI_LOG_KILL_CYCLES");
  const char* se = getenv("KORVI_LOG_KILL_SEED");
  const int cycles = ce ? atoi(ce) : 600;
  unsigned seed = se ? (unsigned)atoi(se) : 1234567u;
  srand(seed);
  run("pay:{($[0=7!x;50000+300000!x*7919;300!x])#\"abcdefghijklmnopqrstuvwxyz\"@26!x}");
  std::string err = path + ".err";
  ASSERT_EQ(qlog0(sp()), NIL);
  std::vector<int64_t> acked;          // every acknowledged id
  std::vector<int64_t> inflight;       // each killed writer's next id
  int killed = 0;
  size_t kept = 0;
  for (int c = 0; c < cycles; c++) {
    int acks[2];
    ASSERT_EQ(pipe(acks), 0);
    pid_t w[3];
    for (int i = 0; i < 3; i++) {
      unsigned ws = (unsigned)rand();
      int64_t base = ((int64_t)(c * 3 + i) << 20);
      w[i] = fork();
      ASSERT_GE(w[i], 0);
      if (w[i] == 0) {
        close(acks[0]);
        int e = open(err.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
        if (e >= 0) dup2(e, 2);
        srand(ws);
        usleep((useconds_t)(rand() % 3000));
        K h = qhopen(sp());
        if (!h) _exit(2);
        for (int64_t s = 0;; s++) {
          char src[64];
          snprintf(src, sizeof src, ",(`r;%lld;pay %lld)", (long long)(base + s), (long long)(base + s));
          K rec = ev(src);
          if (!rec) { fprintf(stderr, "%s: %s\n", src, ename().c_str()); _exit(5); }
          if (qhap(ip(h), rec) != NIL) _exit(3);
          int64_t id = base + s;
          if (write(acks[1], &id, 8) != 8) _exit(4);
          if (rand() % 4 == 0) usleep((useconds_t)(rand() % 500));
          if (rand() % 16 == 0) {  // closed and opened again
            qhclose(h);
            if (!(h = qhopen(sp()))) _exit(6);
          }
        }
      }
    }
    close(acks[1]);
    // kill the writers one by one at random times
    int order[3] = {0, 1, 2};
    for (int i = 2; i > 0; i--) std::swap(order[i], order[rand() % (i + 1)]);
    for (int i = 0; i < 3; i++) {
      usleep((useconds_t)(rand() % 6000));
      kill(w[order[i]], SIGKILL);
    }
    for (int i = 0; i < 3; i++) {
      int status;
      ASSERT_EQ(waitpid(w[i], &status, 0), w[i]);
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "writer ended " << status;
      killed++;
    }
    int64_t last[3] = {-1, -1, -1}, id;
    while (read(acks[0], &id, 8) == 8) {
      acked.push_back(id);
      int i = (int)((id >> 20) - c * 3);
      last[i] = id & ((1 << 20) - 1);
    }
    close(acks[0]);
    for (int i = 0; i < 3; i++) inflight.push_back(((int64_t)(c * 3 + i) << 20) + last[i] + 1);
    if ((c + 1) % 30 == 0 || c + 1 == cycles) {
      // replay: each record's id, or -1 for a payload that is not the one its id had
      run("got:0#0;qvalue:{got,:$[(x 2)~pay x 1;x 1;-1]}");
      K r = qreplay(sp());
      ASSERT_TRUE(r) << ename();
      m0(r);
      K g = ev("got");
      std::vector<int64_t> got;
      for (uint64_t i = 0; i < nn(g); i++) got.push_back(tp(g) == T_INT ? pI(g)[i] : pJ(g)[i]);
      m0(g);
      std::sort(acked.begin(), acked.end());
      std::sort(inflight.begin(), inflight.end());
      std::vector<int64_t> sorted = got;
      std::sort(sorted.begin(), sorted.end());
      EXPECT_TRUE(std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) << "a record twice";
      size_t lost = 0, invented = 0;
      for (int64_t a : acked)
        if (!std::binary_search(sorted.begin(), sorted.end(), a)) lost++;
      for (int64_t v : got)
        if (!std::binary_search(acked.begin(), acked.end(), v) &&
            !std::binary_search(inflight.begin(), inflight.end(), v))
          invented++;
      EXPECT_EQ(lost, 0u) << "of " << acked.size() << " acknowledged, cycle " << c << " seed " << seed;
      EXPECT_EQ(invented, 0u) << "of " << got.size() << " replayed, cycle " << c << " seed " << seed;
      for (size_t i = 1; i < got.size(); i++)  // one writer's records in its order
        for (size_t j = i; j-- > 0;)
          if ((got[j] >> 20) == (got[i] >> 20)) {
            EXPECT_LT(got[j], got[i]);
            break;
          }
      kept += acked.size() - lost;
      acked.clear(), inflight.clear();
      ASSERT_EQ(qlog0(sp()), NIL);  // a fresh log keeps the walks short
      if (HasFailure()) break;
    }
  }
  FILE* f = fopen(err.c_str(), "r");
  int cuts = 0;
  if (f) {
    char line[512];
    while (fgets(line, sizeof line, f))
      if (strstr(line, "cut a torn last record")) cuts++;
    fclose(f);
  }
  unlink(err.c_str());
  EXPECT_GT(cuts, 0) << "no writer died inside its record";
  printf("%d writers killed, %zu acknowledged records kept, %d torn records cut\n", killed, kept, cuts);
}
