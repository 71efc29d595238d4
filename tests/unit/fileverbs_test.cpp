// File, descriptor and socket verbs and the builtin x against real components: a loopback TCP
// listener, a FIFO, /proc, a pipe whose reader has gone, a mapped file rewritten, a write over
// the file-size limit, C functions of valence 1 to 8, and real programs run by x.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include "runtime/k.h"
#include "runtime/eval.h"
#include "lists/lists.h"
#include "tests/unit/tmpdir.h"

K u1c(K x);
K v1c(K x, K y);
K frk(K x);

static std::string ename() { K e = err_name(); std::string s(pC(e), nn(e)); m0(e); return s; }
static K ev(const std::string& s) { return evn(s.c_str(), 0, 0); }
static std::string str(K x) { std::string s(pC(x), nn(x)); m0(x); return s; }

struct Fv : TmpDirTest {
  std::string q(const char* n) { return "\"" + at(n) + "\""; }
  void write_file(const char* n, const std::string& b) {
    FILE* f = fopen(at(n).c_str(), "wb");
    fwrite(b.data(), 1, b.size(), f);
    fclose(f);
  }
  std::string file(const char* n) {
    std::string b;
    FILE* f = fopen(at(n).c_str(), "rb");
    if (!f) return "<none>";
    int c;
    while ((c = fgetc(f)) != EOF) b.push_back((char)c);
    fclose(f);
    return b;
  }
};

// a loopback listener on a free port that serves one connection with fn
struct Listener {
  int fd, port;
  std::thread th;
  template <class F> explicit Listener(F fn) {
    fd = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, (struct sockaddr*)&a, sizeof a);
    socklen_t l = sizeof a;
    getsockname(fd, (struct sockaddr*)&a, &l);
    port = ntohs(a.sin_port);
    listen(fd, 1);
    th = std::thread([this, fn] {
      int c = accept(fd, 0, 0);
      fn(c);
      close(c);
    });
  }
  ~Listener() { th.join(); close(fd); }
  std::string addr() { return "\"127.0.0.1:" + std::to_string(port) + "\""; }
};

TEST_F(Fv, TcpReplyInPiecesArrivesWhole) {
  std::string want;
  for (int i = 0; i < 5000; i++) want += (char)('a' + i % 26);
  Listener l([&](int c) {
    for (size_t o = 0; o < want.size(); o += 700) {
      ssize_t w = write(c, want.data() + o, std::min<size_t>(700, want.size() - o));
      (void)w;
      usleep(2000);
    }
  });
  K r = ev("1:" + l.addr());
  ASSERT_TRUE(r) << ename();
  EXPECT_EQ(str(r), want);
}

TEST_F(Fv, TcpWrittenBytesArrive) {
  std::string got;
  Listener l([&](int c) {
    char b[256];
    ssize_t n;
    while ((n = read(c, b, sizeof b)) > 0) got.append(b, (size_t)n);
  });
  K r = ev(l.addr() + " 1: \"hello there\"");
  ASSERT_TRUE(r) << ename();
  m0(r);
  l.th.join();
  l.th = std::thread([] {});
  EXPECT_EQ(got, "hello there");
}

TEST_F(Fv, FifoReadToEnd) {
  ASSERT_EQ(mkfifo(at("f").c_str(), 0600), 0);
  std::string want(5000, 'z');
  std::thread w([&] {
    int fd = open(at("f").c_str(), O_WRONLY);
    for (size_t o = 0; o < want.size(); o += 300) {
      ssize_t k = write(fd, want.data() + o, std::min<size_t>(300, want.size() - o));
      (void)k;
      usleep(1000);
    }
    close(fd);
  });
  K r = ev("1:" + q("f"));
  w.join();
  ASSERT_TRUE(r) << ename();
  EXPECT_EQ(str(r), want);
}

TEST_F(Fv, ProcStatusAndLengths) {
  K r = ev("1:\"/proc/self/status\"");
  ASSERT_TRUE(r);
  EXPECT_NE(str(r).find("Name:"), std::string::npos);
  // a stream read with a length reads that many even when the bytes come in pieces
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  std::thread w([&] {
    for (int i = 0; i < 3; i++) { ssize_t k = write(p[1], "abcdefgh", 8); (void)k; usleep(5000); }
  });
  r = ev("1:(" + std::to_string(p[0]) + ";0 20)");
  w.join();
  ASSERT_TRUE(r) << ename();
  EXPECT_EQ(str(r), "abcdefghabcdefghabcd");
  close(p[0]), close(p[1]);
}

TEST_F(Fv, PipeWithoutReaderGivesIo) {
  struct sigaction before, after;
  sigaction(SIGPIPE, 0, &before);
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  close(p[0]);
  K r = ev("(" + std::to_string(p[1]) + ") 1: \"lost\"");
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(ename(), "io");
  close(p[1]);
  sigaction(SIGPIPE, 0, &after);
  EXPECT_EQ(before.sa_handler, after.sa_handler);  // the host's disposition untouched
  sigset_t pend;
  sigpending(&pend);
  EXPECT_FALSE(sigismember(&pend, SIGPIPE));
}

TEST_F(Fv, MappedValueSurvivesRewrite) {
  std::string big(100000, 'q');
  big[99999] = 'E';
  write_file("big", big);
  K r = ev("v:1:" + q("big") + "; #v");
  ASSERT_TRUE(r);
  m0(r);
  K v = ev("v");
  EXPECT_EQ(HD(v)->cls, 0);  // mapped
  m0(v);
  r = ev(q("big") + " 1: \"ab\"");
  ASSERT_TRUE(r) << ename();
  m0(r);
  EXPECT_EQ(file("big"), "ab");
  r = ev("(#v;v 99999;v 0)");  // no SIGBUS, the old bytes
  ASSERT_TRUE(r);
  K w = ev("(100000;\"E\";\"q\")");
  EXPECT_TRUE(mtc_(r, w));
  m0(r), m0(w), m0(ev("v:0"));
  // a small file is an ordinary block; offsets inside and past the end
  write_file("s", "0123456789");
  v = ev("1:" + q("s"));
  EXPECT_NE(HD(v)->cls, 0);
  m0(v);
  EXPECT_EQ(str(ev("1:(" + q("s") + ";3 4)")), "3456");
  EXPECT_EQ(str(ev("1:(" + q("s") + ";8 100)")), "89");
  EXPECT_EQ(str(ev("1:(" + q("s") + ";20 5)")), "");
}

TEST_F(Fv, WriteOverSizeLimitKeepsOldFile) {
  write_file("f", "old contents");
  K big = an(5000, T_CHAR);
  memset(pC(big), 'x', 5000);
  K t = aCz(at("f").c_str());
  K r;
  {
    FsizeLimit lim(1000);
    r = v1c(t, big);
  }
  m0(t);
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(ename(), "io");
  EXPECT_EQ(file("f"), "old contents");
}

TEST_F(Fv, ExternalFunctionsOfEveryValence) {
  std::string lib = std::string("(`$\"") + KORVI_TEST_EXT + "\")";
  const char* calls[] = {"f[1]", "f[1;2]", "f[1;2;3]", "f[1;2;3;4]", "f[1;2;3;4;5]",
                         "f[1;2;3;4;5;6]", "f[1;2;3;4;5;6;7]", "f[1;2;3;4;5;6;7;8]"};
  int32_t want = 0, p = 1;
  for (int v = 1; v <= 8; v++) {
    want += v * p, p *= 10;
    std::string src = "f:" + lib + " 2:(`f" + std::to_string(v) + ";" + std::to_string(v) + "); " +
                      calls[v - 1];
    K r = ev(src);
    ASSERT_TRUE(r) << v << " " << ename();
    EXPECT_EQ(tp(r), T_IA);
    EXPECT_EQ(ip(r), want) << v;
    m0(r);
  }
  for (int v : {0, 9}) {
    K r = ev(lib + " 2:(`f1;" + std::to_string(v) + ")");
    EXPECT_EQ(r, 0u);
    EXPECT_EQ(ename(), "domain");
  }
  testing::internal::CaptureStdout();
  K r = ev(lib + " 2:(`nosuch;1)");
  std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(ename(), "io");
  EXPECT_NE(out.find("nosuch"), std::string::npos);
}

// ---- x --------------------------------------------------------------------------------------------------
static K argv_in(std::initializer_list<const char*> a, K in) {
  K l = an((uint32_t)a.size(), T_LIST);
  uint32_t i = 0;
  for (const char* s : a) pK(l)[i++] = aCz(s);
  K x = an(2, T_LIST);
  pK(x)[0] = l, pK(x)[1] = in;
  return x;
}

TEST_F(Fv, CatOfEightMegabytes) {
  K in = an(8u << 20, T_CHAR);
  for (uint32_t i = 0; i < nn(in); i++) pC(in)[i] = (char)(i * 2654435761u >> 24);
  K r = frk(argv_in({"/bin/cat"}, mR(in)));
  ASSERT_TRUE(r) << ename();
  EXPECT_TRUE(mtc_(r, in));
  m0(r), m0(in);
}

TEST_F(Fv, ProgramWritingBeforeReading) {
  K in = an(1u << 20, T_CHAR);
  memset(pC(in), 'i', nn(in));
  // 1 MB out before any input is read, then the input copied
  K r = frk(argv_in({"/bin/sh", "-c", "head -c 1048576 /dev/zero; cat"}, in));
  ASSERT_TRUE(r) << ename();
  EXPECT_EQ(nn(r), 2u << 20);
  EXPECT_EQ(pC(r)[0], 0);
  EXPECT_EQ(pC(r)[nn(r) - 1], 'i');
  m0(r);
  r = frk(argv_in({"/bin/echo", "hi"}, aCz("")));
  EXPECT_EQ(str(r), "hi\n");
  r = frk(argv_in({"/bin/cat"}, aCz("")));  // empty input closes its standard input at once
  EXPECT_EQ(str(r), "");
}

TEST_F(Fv, MissingProgramAndBadArguments) {
  EXPECT_EQ(frk(argv_in({"/no/such/program"}, aCz(""))), 0u);
  EXPECT_EQ(ename(), "io");
  EXPECT_EQ(frk(argv_in({"nosuchprog"}, aCz(""))), 0u);
  EXPECT_EQ(ename(), "io");
  EXPECT_EQ(frk(argv_in({"/bin/cat"}, asym(us("a")))), 0u);
  EXPECT_EQ(ename(), "domain");
  EXPECT_EQ(frk(ai(1)), 0u);
  EXPECT_EQ(ename(), "type");
}

static int atexit_marker = -1;
static void mark() { if (atexit_marker >= 0) { ssize_t w = write(atexit_marker, "X", 1); (void)w; } }

TEST_F(Fv, FailedExecRunsNoAtexitHandler) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  atexit_marker = p[1];
  atexit(mark);
  EXPECT_EQ(frk(argv_in({"/no/such/program"}, aCz(""))), 0u);
  atexit_marker = -1;
  close(p[1]);
  char b[4];
  EXPECT_EQ(read(p[0], b, sizeof b), 0);  // nothing written by a child's exit path
  close(p[0]);
}

TEST_F(Fv, ChildHoldsOnlyStandardDescriptors) {
  int keep = open("/dev/null", O_RDONLY);  // an engine-side descriptor without close-on-exec
  ASSERT_GE(keep, 3);
  K r = frk(argv_in({"/bin/ls", "/proc/self/fd"}, aCz("")));
  ASSERT_TRUE(r);
  std::string s = str(r);
  // 0 1 2, and the descriptor ls opened for reading the directory
  int lines = 0;
  for (char c : s) lines += c == '\n';
  EXPECT_LE(lines, 4) << s;
  EXPECT_EQ(s.find(std::to_string(keep) + "\n") == std::string::npos || keep == 3, true) << s;
  close(keep);
  // default SIGPIPE and an empty mask, whatever the parent holds
  sigset_t blk, old;
  sigemptyset(&blk);
  sigaddset(&blk, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &blk, &old);
  signal(SIGPIPE, SIG_IGN);
  r = frk(argv_in({"/bin/grep", "-E", "^Sig(Blk|Ign)", "/proc/self/status"}, aCz("")));
  signal(SIGPIPE, SIG_DFL);
  pthread_sigmask(SIG_SETMASK, &old, 0);
  ASSERT_TRUE(r);
  s = str(r);
  EXPECT_NE(s.find("SigBlk:\t0000000000000000"), std::string::npos) << s;
  size_t ig = s.find("SigIgn:\t");
  ASSERT_NE(ig, std::string::npos) << s;
  uint64_t ign = strtoull(s.c_str() + ig + 8, 0, 16);  // other signals may come ignored from outside
  EXPECT_EQ((ign >> (SIGPIPE - 1)) & 1, 0u) << s;
}

TEST_F(Fv, InputNotReadGivesIo) {
  K in = an(1u << 20, T_CHAR);
  memset(pC(in), 'i', nn(in));
  EXPECT_EQ(frk(argv_in({"/bin/true"}, in)), 0u);  // the program ends without reading it
  EXPECT_EQ(ename(), "io");
  sigset_t pend;
  sigpending(&pend);
  EXPECT_FALSE(sigismember(&pend, SIGPIPE));
}

TEST_F(Fv, LargeReadsMappedOrReadAgree) {
  std::string big(200000, 0);
  for (size_t i = 0; i < big.size(); i++) big[i] = (char)(i * 7 + i / 251);
  write_file("big", big);
  // a page-aligned offset maps, another one reads; both give the file's bytes
  for (int64_t off : {4096, 10, 0}) {
    K r = ev("1:(" + q("big") + ";" + std::to_string(off) + " 100000)");
    ASSERT_TRUE(r) << ename();
    EXPECT_EQ(HD(r)->cls == 0, off % (int64_t)pg == 0) << off;
    EXPECT_EQ(str(r), big.substr((size_t)off, 100000)) << off;
  }
}

TEST_F(Fv, RewriteKeepsModeAndLinks) {
  write_file("f", "old");
  ASSERT_EQ(chmod(at("f").c_str(), 0600), 0);
  ASSERT_EQ(symlink(at("f").c_str(), at("l").c_str()), 0);
  K r = ev(q("l") + " 1: \"through the link\"");
  ASSERT_TRUE(r) << ename();
  m0(r);
  struct stat st, ls;
  ASSERT_EQ(stat(at("f").c_str(), &st), 0);
  ASSERT_EQ(lstat(at("l").c_str(), &ls), 0);
  EXPECT_TRUE(S_ISLNK(ls.st_mode));  // the link stays a link; its target holds the bytes
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(file("f"), "through the link");
  // a directory that takes no new file: the file is rewritten in place (root writes into any
  // directory, so there the temporary file is made as usual)
  ASSERT_EQ(chmod(dir.c_str(), 0500), 0);
  r = ev(q("f") + " 1: \"in place\"");
  chmod(dir.c_str(), 0700);
  ASSERT_TRUE(r) << ename();
  m0(r);
  EXPECT_EQ(file("f"), "in place");
}
