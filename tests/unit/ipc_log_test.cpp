// Message logs: creating, appending through a log handle, replaying and counting with each n
// form, torn, damaged and unreadable records, a failing append that must leave the log whole,
// a torn log reopened for appending.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "runtime/k.h"
#include "runtime/eval.h"
#include "interchange/ipc.h"

typedef std::vector<uint8_t> Bytes;

static K ev(const char* s) { return evn(s, 0, 0); }
static void run(const char* s) { K r = ev(s); ASSERT_TRUE(r) << s; m0(r); }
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
// after the first, like a torn tail, and the count form tells how much of the log was whole;
// a type the engine cannot read answers 'nyi
TEST_F(Log, DamageInsideTheLog) {
  auto body = [](const char* src) {
    K a = evn(src, 0, 0);
    K m = qser(a, 0);
    Bytes b(pG(m) + 8, pG(m) + nn(m));
    m0(m), m0(a);
    return b;
  };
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
    if (c.nyi) {
      EXPECT_EQ(r, ai(1)) << c.name;
    } else {  // records and bytes that were whole
      ASSERT_EQ(tp(r), T_LONG) << c.name;
      ASSERT_EQ(nn(r), 2u);
      EXPECT_EQ(pJ(r)[0], 1);
      EXPECT_EQ(pJ(r)[1], (int64_t)(8 + first.size())) << c.name;
      m0(r);
    }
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
