// Column files: header bytes of every own kind and the byte images of the kdb+ layouts, read
// back by a reader written here from the layout tables; hand-built kdb+ files; bad headers;
// mapped and read loads; loaded values isolated from their files; writes failing midway, two
// processes writing one column, a rename failing in a list; fsz and ldir edge cases.
#include <gtest/gtest.h>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include "runtime/k.h"
#include "runtime/eval.h"
#include "runtime/err.h"
#include "interchange/ipc.h"
#include "interchange/colfile.h"
#include "lists/lists.h"
#include "tests/unit/tmpdir.h"

typedef std::vector<uint8_t> Bytes;
K wcolT(K x);
K wcolqT(K x);
K rcolT(K x);
K rcnT(K x);
K rchT(K x);
K fszT(K x);
K ldirT(K x);

static std::string ename() { K e = err_name(); std::string s(pC(e), nn(e)); m0(e); return s; }
static K ev(const char* s) { K r = evn(s, 0, 0); EXPECT_TRUE(r) << s << ": " << ename(); return r; }
static uint64_t u64(const Bytes& b, size_t o) { uint64_t v; memcpy(&v, b.data() + o, 8); return v; }
static uint32_t u32(const Bytes& b, size_t o) { uint32_t v; memcpy(&v, b.data() + o, 4); return v; }
// deep match (integer vectors of any storage width match by value); consumes both
static bool same(K a, K b) { bool r = a && b && mtc_(a, b); m0(a); m0(b); return r; }
static K tlist(int t, std::initializer_list<int64_t> v) {  // general list of temporal atoms
  K x = an((uint32_t)v.size(), T_LIST);
  uint32_t i = 0;
  for (int64_t e : v)
    pK(x)[i++] = t == T_TSTAMPA || t == T_TSPANA ? abox(t, e) : atm(t, (uint32_t)(e == NJ ? NI32 : (int32_t)e));
  return x;
}

struct Col : TmpDirTest {
  void TearDown() override {
    TmpDirTest::TearDown();
    dload_nomap = 0;
  }
  K path(const char* name) { return aCz(at(name).c_str()); }
  K spec(const char* name, K data, int64_t dom, int64_t a = 0) {
    K s = an(4, T_LIST);
    pK(s)[0] = path(name), pK(s)[1] = data, pK(s)[2] = aint(dom), pK(s)[3] = aint(a);
    return s;
  }
  bool put(const char* name, K data, int64_t dom = -1, int64_t a = 0, bool q = false) {
    K r = (q ? wcolqT : wcolT)(spec(name, data, dom, a));
    m0(r);
    return r != 0;
  }
  K get(const char* name) { return rcolT(path(name)); }
  K getsyms(const char* name, K syms) {
    K a = an(2, T_LIST);
    pK(a)[0] = path(name), pK(a)[1] = syms;
    return rcolT(a);
  }
  Bytes file(const char* name) {
    Bytes b;
    FILE* f = fopen(at(name).c_str(), "rb");
    if (!f) return b;
    int c;
    while ((c = fgetc(f)) != EOF) b.push_back((uint8_t)c);
    fclose(f);
    return b;
  }
  void write_file(const char* name, const Bytes& b) {
    FILE* f = fopen(at(name).c_str(), "wb");
    if (!b.empty()) fwrite(b.data(), 1, b.size(), f);
    fclose(f);
  }
  std::vector<std::string> names() {
    std::vector<std::string> v;
    DIR* d = opendir(dir.c_str());
    for (struct dirent* e; (e = readdir(d));)
      if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) v.push_back(e->d_name);
    closedir(d);
    return v;
  }
};

// ---- the own format ------------------------------------------------------------------------------
struct OwnHead { uint8_t kind, type, at; uint64_t count, bytes, dom; };
// the header as the layout table states it: magic, version, the fields, zeros to 4096
static OwnHead own_head(const Bytes& b) {
  EXPECT_GE(b.size(), 4096u);
  EXPECT_EQ(0, memcmp(b.data(), "KORC", 4));
  EXPECT_EQ(b[4], 1);
  for (size_t i = 32; i < 4096; i++) EXPECT_EQ(b[i], 0) << i;
  return OwnHead{b[5], b[6], b[7], u64(b, 8), u64(b, 16), u64(b, 24)};
}

TEST_F(Col, HeaderOfEveryKind) {
  struct Case { const char* src; int64_t dom, at; uint8_t kind, type, hat; uint64_t count, bytes, hdom; };
  const Case cases[] = {
      {"1.5 2.5 -1.0", -1, 0, 0, 8, 0, 3, 24, 0},
      {"101010101B", -1, 0, 0, 3, 0, 9, 2, 0},
      {"1000 -2000 3000", -1, 0, 0, 5, 0, 3, 6, 0},
      {"1000 -2000 3000", 5000, 3, 1, 6, 3, 3, 12, 5000},
      {"1 2 0", 3, 9, 1, 6, 0, 3, 12, 3},
      {"2020.01.01 2020.01.02", -1, 0, 0, 33, 0, 2, 8, 0},
      {"dates", -1, 0, 3, 26, 0, 2, 16, 0},
      {"spans", -1, 0, 3, 32, 0, 2, 16, 0},
  };
  for (const Case& c : cases) {
    K d = !strcmp(c.src, "dates")   ? tlist(T_DATEA, {7305, NI32})
          : !strcmp(c.src, "spans") ? tlist(T_TSPANA, {5, NJ})
                                    : ev(c.src);
    ASSERT_TRUE(put("c", d, c.dom, c.at)) << c.src << " " << ename();
    Bytes b = file("c");
    OwnHead h = own_head(b);
    EXPECT_EQ(h.kind, c.kind) << c.src;
    EXPECT_EQ(h.type, c.type) << c.src;
    EXPECT_EQ(h.at, c.hat) << c.src;
    EXPECT_EQ(h.count, c.count) << c.src;
    EXPECT_EQ(h.bytes, c.bytes) << c.src;
    EXPECT_EQ(h.dom, c.hdom) << c.src;
    EXPECT_EQ(b.size(), 4096 + c.bytes) << c.src;
  }
  // kind 3 items are 64-bit: the 32-bit null widened to the long null; read back as vectors
  ASSERT_TRUE(put("c", tlist(T_DATEA, {7305, NI32, -1}), -1));
  Bytes b = file("c");
  EXPECT_EQ(u64(b, 4104), 0x8000000000000000ull);
  EXPECT_EQ((int64_t)u64(b, 4112), -1);
  K r = get("c");
  ASSERT_TRUE(r);
  EXPECT_EQ(tp(r), T_DATE);
  EXPECT_EQ(pI(r)[1], NI32);
  EXPECT_TRUE(same(r, ev("2020.01.01 0Nd 1999.12.31")));
  for (int t : {T_TSTAMPA, T_TSPANA, T_TIMEA, T_MINUTEA, T_SECONDA, T_MONTHA}) {
    ASSERT_TRUE(put("c", tlist(t, {1, NJ, -3}), -1));
    r = get("c");
    ASSERT_TRUE(r) << t;
    EXPECT_EQ(tp(r), t - 22);
    int64_t v1 = Tw[t - 22] == 6 ? pJ(r)[1] : pI(r)[1];
    EXPECT_EQ(v1, Tw[t - 22] == 6 ? NJ : (int64_t)NI32) << t;
    EXPECT_EQ(Tw[t - 22] == 6 ? pJ(r)[2] : pI(r)[2], -3) << t;
    m0(r);
  }
  // kind 2 holds the blob that ser gives
  ASSERT_TRUE(put("s", ev("`a`bc"), -1));
  b = file("s");
  OwnHead h = own_head(b);
  K blob = ser8(ev("`a`bc"));
  EXPECT_EQ(h.kind, 2);
  EXPECT_EQ(h.count, nn(blob));
  EXPECT_EQ(0, memcmp(b.data() + 4096, pC(blob), nn(blob)));
  m0(blob);
}

// ---- kdb+ layouts: the writer's images ----------------------------------------------------------
TEST_F(Col, KdbImages) {
  // symbol list: exactly the bytes of the object file with the real count
  ASSERT_TRUE(put("sym", ev("`a`bc"), -1, 0, true));
  Bytes want = {0xff, 0x01, 0x0b, 0x00, 0x02, 0, 0, 0, 'a', 0, 'b', 'c', 0};
  EXPECT_EQ(file("sym"), want);
  // vector files: type code, count at 8, items at 16 in the writer's widths
  struct V { const char* src; uint8_t code; uint64_t w, n; };
  const V vs[] = {{"1.5 2.5", 9, 8, 2}, {"1 -2 3", 7, 8, 3}, {"100000 -2", 7, 8, 2},
                  {"1001B", 1, 1, 4}, {"\"abc\"", 10, 1, 3}, {"2020.01.01 2020.01.02", 14, 4, 2},
                  {"(),2020.01.01D00:00:00.000000001", 12, 8, 1}, {"(),0D00:00:01.000000000", 16, 8, 1},
                  {"(),12:34", 17, 4, 1}, {"(),12:34:56", 18, 4, 1}, {"(),2020.03m", 13, 4, 1},
                  {"(),12:34:56.789", 19, 4, 1}};
  for (const V& v : vs) {
    ASSERT_TRUE(put("v", ev(v.src), -1, 0, true)) << v.src << " " << ename();
    Bytes b = file("v");
    ASSERT_EQ(b.size(), 16 + v.w * v.n) << v.src;
    EXPECT_EQ(b[0], 0xfe);
    EXPECT_EQ(b[1], 0x20);
    EXPECT_EQ(b[2], v.code) << v.src;
    EXPECT_EQ(b[3], 0);
    EXPECT_EQ(u32(b, 4), 0u);
    EXPECT_EQ(u64(b, 8), v.n) << v.src;
  }
  Bytes b;
  K r;
  ASSERT_TRUE(put("i", ev("1 -2 3"), -1, 0, true));
  b = file("i");
  EXPECT_EQ((int64_t)u64(b, 24), -2);  // sign-extended from the narrow storage
  ASSERT_TRUE(put("b", ev("1001B"), -1, 0, true));
  b = file("b");
  EXPECT_EQ(Bytes(b.begin() + 16, b.end()), (Bytes{1, 0, 0, 1}));
  // enumeration: 4096-byte header naming "sym", the count at 4088, 8-byte indexes
  ASSERT_TRUE(put("e", ev("2 0 1"), 3, 0, true));
  b = file("e");
  ASSERT_EQ(b.size(), 4096u + 24);
  EXPECT_EQ(b[0], 0xfd);
  EXPECT_EQ(b[1], 0x20);
  EXPECT_EQ(0, memcmp(b.data() + 16, "sym", 4));
  EXPECT_EQ(b[4080], 0xfd);
  EXPECT_EQ(b[4082], 20);
  EXPECT_EQ(b[4083], 0);
  EXPECT_EQ(u64(b, 4088), 3u);
  EXPECT_EQ(u64(b, 4096), 2u);
  EXPECT_EQ(u64(b, 4112), 1u);
  // the reader takes them back
  EXPECT_TRUE(same(getsyms("e", ev("`x`y`z")), ev("`z`x`y")));
  r = get("e");
  ASSERT_TRUE(r);
  EXPECT_EQ(tp(r), T_LONG);
  EXPECT_TRUE(same(r, ev("2 0 1")));
  EXPECT_TRUE(same(get("sym"), ev("`a`bc")));
  EXPECT_EQ(getsyms("e", ev("`x`y")), 0u);
  EXPECT_EQ(ename(), "sym");
}

// ---- hand-built kdb+ files -----------------------------------------------------------------------
static Bytes qvec(uint8_t code, const Bytes& items) {
  Bytes b = {0xfe, 0x20, code, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  b.insert(b.end(), items.begin(), items.end());
  return b;
}
template <class T> static Bytes raw(std::initializer_list<T> v) {
  Bytes b;
  for (T x : v) { uint8_t t[sizeof(T)]; memcpy(t, &x, sizeof x); b.insert(b.end(), t, t + sizeof x); }
  return b;
}

TEST_F(Col, HandBuiltKdbFiles) {
  struct Case { uint8_t code; Bytes items; const char* want; };
  const Case cases[] = {
      {1, {1, 0, 3, 2}, "1010B"},
      {4, {0xff, 1}, "255 1"},
      {5, raw<int16_t>({-32768, -5, 7}), "0N -5 7"},
      {6, raw<int32_t>({(int32_t)0x80000000, -70000, 3}), "0N -70000 3"},
      {7, raw<int64_t>({-1, 5}), "-1 5"},
      {8, raw<float>({1.5f, -0.25f}), "1.5 -0.25"},
      {9, raw<double>({2.5}), ",2.5"},
      {10, {'h', 'i'}, "\"hi\""},
      {12, raw<int64_t>({1}), "(),2000.01.01D00:00:00.000000001"},
      {13, raw<int32_t>({3}), "(),2000.04m"},
      {14, raw<int32_t>({1, (int32_t)0x80000000}), "2000.01.02 0Nd"},
      {16, raw<int64_t>({1000000000}), "(),0D00:00:01.000000000"},
      {17, raw<int32_t>({61}), "(),01:01"},
      {18, raw<int32_t>({61}), "(),00:01:01"},
      {19, raw<int32_t>({1001}), "(),00:00:01.001"},
  };
  for (const Case& c : cases) {
    write_file("q", qvec(c.code, c.items));
    for (int m = 0; m < 2; m++) {
      dload_nomap = (uint8_t)m;
      K r = get("q");
      ASSERT_TRUE(r) << (int)c.code << " " << ename();
      if (c.code >= 4 && c.code <= 7) { EXPECT_EQ(tp(r), T_LONG); }
      EXPECT_TRUE(same(r, ev(c.want))) << (int)c.code;
    }
  }
  for (uint8_t code : {0, 2, 11, 15, 20}) {
    write_file("q", qvec(code, {1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(get("q"), 0u) << (int)code;
    EXPECT_EQ(ename(), "nyi") << (int)code;
  }
  // object files of IPC values
  for (const char* src : {"(1;`a;\"xy\";2.5)", "`a`b!1 2", "([]a:1 2;b:`x`y)", "42", "(),`z"}) {
    K v = ev(src);
    K m = qser(v, 0);
    ASSERT_TRUE(m);
    Bytes b = {0xff, 0x01};
    b.insert(b.end(), pG(m) + 8, pG(m) + nn(m));
    m0(m);
    write_file("o", b);
    EXPECT_TRUE(same(get("o"), v)) << src;
  }
  // a sym file with text after its last NUL, and an empty one
  write_file("s", {0xff, 0x01, 11, 0, 0, 0, 0, 0, 'a', 0, 'b', 'c', 0, 'x', 'y'});
  EXPECT_TRUE(same(get("s"), ev("`a`bc")));
  write_file("s", {0xff, 0x01, 11, 0, 0, 0, 0, 0});
  K e = get("s");
  ASSERT_TRUE(e);
  EXPECT_EQ(tp(e), T_SYM);
  EXPECT_EQ(nn(e), 0u);
  m0(e);
  // enumerations: a non-zero count is used and checked against the size; zero is derived
  Bytes h(4096, 0);
  h[0] = 0xfd, h[1] = 0x20, h[4080] = 0xfd, h[4082] = 20;
  Bytes en = h;
  Bytes ix = raw<int64_t>({1, 0, 1});
  en.insert(en.end(), ix.begin(), ix.end());
  write_file("e", en);
  EXPECT_TRUE(same(getsyms("e", ev("`p`q")), ev("`q`p`q")));
  en[4088] = 2;
  write_file("e", en);
  EXPECT_TRUE(same(get("e"), ev("1 0")));
  en[4088] = 4;
  write_file("e", en);
  EXPECT_EQ(get("e"), 0u);
  EXPECT_EQ(ename(), "format");
  en[4088] = 0, en[4082] = 6;  // a plain int vector behind the big header
  write_file("e", en);
  EXPECT_TRUE(same(get("e"), ev("1 0 0 0 1 0")));
  write_file("e", Bytes(h.begin(), h.begin() + 100));
  EXPECT_EQ(get("e"), 0u);
  EXPECT_EQ(ename(), "format");
}

// kdb+ files cut short: a symbol list cut anywhere after its header, a vector file cut inside
// its 16-byte header or inside its items (their count recorded at 8) fail with 'format
TEST_F(Col, KdbFilesCutShort) {
  struct Case { const char* src; size_t keep; };
  const Case cases[] = {
      {"`a`b`c", 12}, {"`a`b`c", 13}, {"`a`b`c", 9}, {"`a`b`c", 8}, {"`abc`de", 11},
      {"1.5 2.5", 8}, {"1.5 2.5", 15}, {"1.5 2.5", 24}, {"0110b", 10}, {"\"xy\"", 12},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(put("q", ev(c.src), -1, 0, true)) << c.src;
    Bytes b = file("q");
    ASSERT_LT(c.keep, b.size()) << c.src;
    EXPECT_TRUE(same(get("q"), ev(c.src))) << c.src;  // whole, it reads back
    b.resize(c.keep);
    write_file("q", b);
    EXPECT_EQ(get("q"), 0u) << c.src << " cut to " << c.keep;
    EXPECT_EQ(ename(), "format") << c.src << " cut to " << c.keep;
  }
  // a recorded count that the names do not make up, either way
  write_file("s", {0xff, 0x01, 11, 0, 2, 0, 0, 0, 'a', 0, 'b', 0, 'c', 0});
  EXPECT_EQ(get("s"), 0u);
  EXPECT_EQ(ename(), "format");
  write_file("s", {0xff, 0x01, 11, 0, 2, 0, 0, 0, 'a', 0, 'b', 0});
  EXPECT_TRUE(same(get("s"), ev("`a`b")));
}

// A write killed part way leaves its temporary file; the next write of the same target removes
// those whose writer is gone, and only those: a running writer's (another process's or this
// one's), one whose lock is held (as a writer on another host holds it), another target's and
// names that are not temporaries stay.
TEST_F(Col, TemporariesOfGoneWritersRemoved) {
  auto gone = [] {  // the id of a process that has ended
    pid_t k = fork();
    if (!k) _exit(0);
    int st;
    waitpid(k, &st, 0);
    return (int)k;
  };
  int g1 = gone(), g2 = gone(), g3 = gone();
  auto nm = [](const char* f, int p, const char* rest) {
    char b[128];
    snprintf(b, sizeof b, "%s.tmp.%d%s", f, p, rest);
    return std::string(b);
  };
  struct Case { std::string name; bool kept; };
  const Case cases[] = {
      {nm("c", g1, ".3"), false},          {nm("c", g2, ".0"), false},
      {nm("c", g3, ".5"), true},           // its lock is held below
      {nm("c", (int)getppid(), ".2"), true}, {nm("c", (int)getpid(), ".9"), true},
      {nm("d", g1, ".1"), true},           {nm("cc", g1, ".1"), true},
      {nm("c", g1, ".1x"), true},          {nm("c", g1, ""), true},
      {"c.tmp.x.1", true},                 {"c.tmp", true},
  };
  for (const Case& c : cases) write_file(c.name.c_str(), {1, 2});
  int hfd = open(at(cases[2].name.c_str()).c_str(), O_RDONLY);
  ASSERT_EQ(flock(hfd, LOCK_EX), 0);
  // the short generated name of a long target, left by a writer that died
  std::string lng(250, 'n');
  pid_t k = fork();
  if (!k) {
    char tmp[4096];
    _exit(otmp(at(lng.c_str()).c_str(), tmp, false) < 0);
  }
  int st;
  waitpid(k, &st, 0);
  ASSERT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  ASSERT_EQ(names().size(), std::size(cases) + 1);
  ASSERT_TRUE(put("c", ev("3 4"), -1));
  ASSERT_TRUE(put(lng.c_str(), ev("3 4"), -1));
  EXPECT_TRUE(same(get("c"), ev("3 4")));
  std::vector<std::string> want = {"c", lng};
  for (const Case& c : cases)
    if (c.kept) want.push_back(c.name);
  auto n = names();
  std::sort(n.begin(), n.end());
  std::sort(want.begin(), want.end());
  EXPECT_EQ(n, want);
  close(hfd);
  ASSERT_TRUE(put("c", ev("5"), -1));  // unlocked now
  n = names();
  EXPECT_EQ(std::count(n.begin(), n.end(), cases[2].name), 0);
}

// writers killed at any point of a large write: the temporaries never pile up
TEST_F(Col, KilledWritersLeaveNoPile) {
  K big = ev("1.5*!2000000");
  for (int i = 0; i < 12; i++) {
    pid_t k = fork();
    if (!k) {
      for (;;) if (!put("c", mR(big), -1)) _exit(1);
    }
    usleep(20000 + 7000 * (useconds_t)i);
    kill(k, SIGKILL);
    int st;
    waitpid(k, &st, 0);
  }
  ASSERT_TRUE(put("c", ev("1 2 3"), -1));
  EXPECT_EQ(names(), std::vector<std::string>{"c"});
  m0(big);
}

// ---- bad headers -----------------------------------------------------------------------------------
TEST_F(Col, BadHeaders) {
  write_file("x", Bytes(100, 7));
  EXPECT_EQ(get("x"), 0u);
  EXPECT_EQ(ename(), "format");
  ASSERT_TRUE(put("g", ev("1.5 2.5"), -1));
  Bytes good = file("g");
  struct Bad { size_t off; uint8_t v; };
  const Bad bads[] = {{0, 'k'}, {4, 2}, {5, 4}, {7, 5}, {6, 10}, {6, 0}, {8, 3}, {16, 17}};
  for (const Bad& b : bads) {
    Bytes f = good;
    f[b.off] = b.v;
    write_file("x", f);
    EXPECT_EQ(get("x"), 0u) << b.off;
    EXPECT_EQ(ename(), "format") << b.off;
  }
  Bytes f = good;
  f.pop_back();  // shorter than the header says
  write_file("x", f);
  EXPECT_EQ(get("x"), 0u);
  EXPECT_EQ(ename(), "format");
  // kind rules: index bytes, blob length, temporal type
  ASSERT_TRUE(put("i", ev("1 2"), 2));
  f = file("i");
  f[16] = 9;
  write_file("x", f);
  EXPECT_EQ(get("x"), 0u);
  EXPECT_EQ(ename(), "format");
  ASSERT_TRUE(put("d", ev("(2020.01.01;2020.01.02)"), -1));
  f = file("d");
  f[6] = 8;
  write_file("x", f);
  EXPECT_EQ(get("x"), 0u);
  EXPECT_EQ(ename(), "format");
  // a count of 2^32: a sparse bool file whose size matches
  Bytes lim = good;
  lim[6] = 3;
  uint64_t cnt = (uint64_t)1 << 32, by = cnt >> 3;
  memcpy(lim.data() + 8, &cnt, 8);
  memcpy(lim.data() + 16, &by, 8);
  lim.resize(4096);
  write_file("x", lim);
  ASSERT_EQ(truncate(at("x").c_str(), (off_t)(4096 + by)), 0);
  EXPECT_EQ(get("x"), 0u);
  EXPECT_EQ(ename(), "limit");
}

// rcn and rch: the count rcol's value has, for every kind and layout, what rch tells of it, and
// the errors of bad files
TEST_F(Col, RcnCountsAsRcolReads) {
  struct Case { const char* src; int64_t dom; bool q; };
  const Case cases[] = {
      {"1.5 2.5 0n", -1, false}, {"`a`b`c`d", -1, false}, {"1 2 0 1", 3, false},
      {"(2020.01.01;0Nd)", -1, false}, {"(1;`a;\"xy\")", -1, false}, {"0#0", -1, false},
      {"1.5 2.5 0n", -1, true}, {"`a`b`c`d", -1, true}, {"1 2 0 1", 3, true},
      {"010b", -1, true}, {"2020.01.01 2020.01.02", -1, true}, {"\"abc\"", -1, true},
      {"0#0", -1, true}, {"`a`b!1 2", -1, true}};
  for (const Case& c : cases) {
    ASSERT_TRUE(put("c", ev(c.src), c.dom, 0, c.q)) << c.src;
    K v = get("c");
    ASSERT_TRUE(v) << c.src << ": " << ename();
    K n = rcnT(path("c"));
    ASSERT_TRUE(n) << c.src << ": " << ename();
    EXPECT_EQ(tp(n), T_JA) << c.src;
    EXPECT_EQ(pJ(n)[0], (int64_t)_N64(v)) << c.src;
    // rch: the same count, the type letter of the value (symbols for an enumeration, which
    // reads as its indexes without the symbol list), the domain an enumeration names
    K h = rchT(path("c"));
    ASSERT_TRUE(h) << c.src << ": " << ename();
    EXPECT_EQ(pJ(pK(h)[0])[0], pJ(n)[0]) << c.src;
    char l[2] = {c.dom >= 0 ? 'S' : TS[tp(v)], 0};
    EXPECT_EQ(pK(h)[1], asym(us(l))) << c.src;
    EXPECT_EQ(pK(h)[2], asym(c.dom >= 0 ? us("sym") : 0)) << c.src;
    // and the domain size the own format records (kdb+'s layouts record none)
    EXPECT_EQ(pJ(pK(h)[3])[0], c.dom >= 0 && !c.q ? c.dom : -1) << c.src;
    m0(h), m0(n), m0(v);
  }
  // an enumeration whose domain name is damaged: rch fails, saying so
  ASSERT_TRUE(put("c", ev("1 2 0 1"), 3, 0, true));
  for (char d : {'\0', '/', '1'}) {
    Bytes f = file("c");
    f[16] = (uint8_t)d;
    write_file("x", f);
    EXPECT_EQ(rchT(path("x")), 0u) << (int)d;
    EXPECT_EQ(ename(), "format");
    char why[128];
    EXPECT_STREQ(err_reason(why, sizeof why), "the enumeration's domain name is damaged");
    K ix = rcolT(path("x"));  // rcol still reads the indexes
    ASSERT_TRUE(ix) << ename();
    m0(ix);
  }
  // a FIFO is refused at once, by rcn, rch and rcol alike
  std::string fifo = at("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  for (K (*f)(K) : {rcnT, rchT, rcolT}) {
    EXPECT_EQ(f(aCz(fifo.c_str())), 0u);
    EXPECT_EQ(ename(), "io");
    char why[128];
    EXPECT_STREQ(err_reason(why, sizeof why), "not a regular file");
  }
  unlink(fifo.c_str());
  write_file("x", Bytes(100, 7));
  EXPECT_EQ(rcnT(path("x")), 0u);
  EXPECT_EQ(ename(), "format");
  ASSERT_TRUE(put("g", ev("1.5 2.5"), -1));
  Bytes f = file("g");
  f.pop_back();
  write_file("x", f);
  EXPECT_EQ(rcnT(path("x")), 0u);
  EXPECT_EQ(ename(), "format");
  EXPECT_EQ(rcnT(path("missing")), 0u);
  EXPECT_EQ(ename(), "io");
}

// ---- mapped and read loads ---------------------------------------------------------------------------
TEST_F(Col, MappedAndReadAgree) {
  const char* srcs[] = {"1.5*!100000", "0=(!100000)!3", "-7+!70000", "`a`b`c", "(2020.01.01;0Nd)",
                        "([]a:!3;b:`x`y`z)"};
  for (const char* s : srcs) {
    ASSERT_TRUE(put("m", ev(s), -1)) << s;
    dload_nomap = 0;
    K a = get("m");
    dload_nomap = 1;
    K b = get("m");
    ASSERT_TRUE(a && b) << s;
    EXPECT_TRUE(same(a, b)) << s;
    EXPECT_TRUE(same(get("m"), ev(s))) << s;
  }
  dload_nomap = 0;
  ASSERT_TRUE(put("m", ev("1.5*!100000"), -1));
  uint32_t files = mreg_files();
  K a = get("m");
  EXPECT_EQ(HD(a)->cls, 0);
  EXPECT_EQ(mreg_files(), files + 1);
  m0(a);
  mflush();
  EXPECT_EQ(mreg_files(), files);
  dload_nomap = 1;
  a = get("m");
  EXPECT_NE(HD(a)->cls, 0);
  m0(a);
}

// kdb+ vector files of the types stored at their own width are mapped with their 16-byte header
// (the block header ends over it)
TEST_F(Col, KdbVectorFilesMappedAndReadAgree) {
  struct Case { const char* src; bool mapped; };
  const Case cases[] = {{"1.5*!100000", true}, {"7000#-7 5 3", true}, {"100#\"abc\"", true},
                        {"2020.01.01+!5000", true}, {"1000#011b", true}, {",2.5", true}};
  for (const Case& c : cases) {
    ASSERT_TRUE(put("q", ev(c.src), -1, 0, true)) << c.src;
    Bytes before = file("q");
    dload_nomap = 0;
    uint32_t files = mreg_files();
    K a = get("q");
    ASSERT_TRUE(a) << c.src << ": " << ename();
    EXPECT_EQ(HD(a)->cls == 0, c.mapped) << c.src;
    EXPECT_EQ(mreg_files(), files + c.mapped) << c.src;
    dload_nomap = 1;
    K b = get("q");
    ASSERT_TRUE(b) << c.src;
    EXPECT_NE(HD(b)->cls, 0) << c.src;
    EXPECT_TRUE(same(mR(a), b)) << c.src;
    EXPECT_TRUE(same(mR(a), ev(c.src))) << c.src;
    m0(a);
    mflush();
    EXPECT_EQ(mreg_files(), files) << c.src;
    EXPECT_EQ(file("q"), before) << c.src;  // the header written over the file's stays private
  }
  dload_nomap = 0;
  ASSERT_TRUE(put("q", ev("1.5*!10000"), -1, 0, true));
  Bytes before = file("q");
  std::string src = "v:`rcol \"" + at("q") + "\"; v[0]:99.0; (v 0;v 1;#v)";
  EXPECT_TRUE(same(ev(src.c_str()), ev("(99.0;1.5;10000)")));
  EXPECT_EQ(file("q"), before);
  m0(ev("v:0"));
}

// indexes into a symbol list, own (32-bit) and kdb+ (64-bit, mapped), picked in slices on the
// pool: the symbols at every size; an index outside the list in any slice gives 'sym
TEST_F(Col, SymbolIndexesPickedAtEverySize) {
  K syms = ev("`a`b`c`d`e");
  for (const char* n : {"5", "40000", "200003"}) {
    for (bool q : {false, true}) {
      std::string ix = "(" + std::string(n) + ")#3 1 4 1 0 2";
      ASSERT_TRUE(put("s", ev(ix.c_str()), 5, 0, q)) << n;
      std::string want = "`a`b`c`d`e@" + ix;
      EXPECT_TRUE(same(getsyms("s", mR(syms)), ev(want.c_str()))) << n << " " << q;
      for (const char* at : {"0", "-1+#v"}) {  // the first and the last slice
        std::string bad = "v:" + ix + ";v[" + at + "]:5;v";
        ASSERT_TRUE(put("s", ev(bad.c_str()), 5, 0, q)) << n;
        EXPECT_EQ(getsyms("s", mR(syms)), 0u) << n << " " << q << " " << at;
        EXPECT_EQ(ename(), "sym") << n << " " << q << " " << at;
      }
    }
  }
  m0(syms);
  m0(ev("v:0"));
}

TEST_F(Col, LoadedValueIsolatedFromFile) {
  ASSERT_TRUE(put("m", ev("1.5*!10000"), -1));
  Bytes before = file("m");
  std::string src = "v:`rcol \"" + at("m") + "\"; v[0]:99.0; v[0]";
  K r = ev(src.c_str());
  ASSERT_TRUE(r);
  EXPECT_EQ(bxf(r), 99.0);
  m0(r);
  EXPECT_EQ(file("m"), before);  // amending the loaded value leaves the file
  // rewriting the column leaves a value loaded before unchanged
  src = "w:`rcol \"" + at("m") + "\"";
  m0(ev(src.c_str()));
  ASSERT_TRUE(put("m", ev("7.0 8.0"), -1));
  r = ev("(w 1;#w)");
  ASSERT_TRUE(r);
  EXPECT_TRUE(same(r, ev("(1.5;10000)")));
  EXPECT_TRUE(same(get("m"), ev("7.0 8.0")));
  m0(ev("v:w:0"));
}

// ---- failures ----------------------------------------------------------------------------------------
TEST_F(Col, WriteFailingMidwayKeepsOldFile) {
  ASSERT_TRUE(put("f", ev("1.5 2.5"), -1));
  Bytes before = file("f");
  K big = ev("1.5*!100000");
  bool ok;
  {
    FsizeLimit lim(10000);
    ok = put("f", big, -1);
  }
  EXPECT_FALSE(ok);
  EXPECT_EQ(ename(), "io");
  EXPECT_EQ(file("f"), before);
  EXPECT_EQ(names(), std::vector<std::string>{"f"});  // no temporary file left
}

TEST_F(Col, TwoProcessesWritingOneColumn) {
  ASSERT_TRUE(put("c", ev("1.0+0*!1000"), -1));
  pid_t kids[2];
  for (int k = 0; k < 2; k++) {
    if ((kids[k] = fork()) == 0) {
      K v = ev(k ? "2.0+0*!3000" : "1.0+0*!1000");
      for (int i = 0; i < 100; i++)
        if (!put("c", mR(v), -1)) _exit(1);
      _exit(0);
    }
  }
  K one = ev("1.0+0*!1000"), two = ev("2.0+0*!3000");
  for (int i = 0; i < 200; i++) {  // every read meanwhile is one whole value
    K r = get("c");
    ASSERT_TRUE(r) << ename();
    EXPECT_TRUE(mtc_(r, one) || mtc_(r, two));
    m0(r);
  }
  for (pid_t p : kids) {
    int st;
    waitpid(p, &st, 0);
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  K r = get("c");
  EXPECT_TRUE(mtc_(r, one) || mtc_(r, two));
  m0(r), m0(one), m0(two);
  EXPECT_EQ(names(), std::vector<std::string>{"c"});
}

TEST_F(Col, RenameFailingInAList) {
  ASSERT_EQ(mkdir(at("d").c_str(), 0777), 0);
  ASSERT_TRUE(put("d/inner", ev("1 2"), -1));  // a non-empty directory cannot be replaced
  K l = an(3, T_LIST);
  pK(l)[0] = spec("a", ev("1 2 3"), -1);
  pK(l)[1] = spec("d", ev("4 5"), -1);
  pK(l)[2] = spec("b", ev("6"), -1);
  EXPECT_EQ(wcolT(l), 0u);
  EXPECT_EQ(ename(), "io");
  auto n = names();
  std::sort(n.begin(), n.end());
  EXPECT_EQ(n, (std::vector<std::string>{"a", "d"}));  // a renamed before; no temporaries
  // a failing spec midway leaves nothing of the call
  l = an(2, T_LIST);
  pK(l)[0] = spec("p", ev("1 2 3"), -1);
  pK(l)[1] = spec("q", ev("1.5"), 3);
  EXPECT_EQ(wcolT(l), 0u);
  EXPECT_EQ(ename(), "type");
  n = names();
  std::sort(n.begin(), n.end());
  EXPECT_EQ(n, (std::vector<std::string>{"a", "d"}));
}

TEST_F(Col, PlantedLinkAtTmpNameIsNotFollowed) {
  write_file("victim", {1, 2, 3});
  ASSERT_EQ(symlink(at("victim").c_str(), at("c.tmp").c_str()), 0);
  ASSERT_TRUE(put("c", ev("1 2"), -1));
  EXPECT_EQ(file("victim"), (Bytes{1, 2, 3}));
  EXPECT_TRUE(same(get("c"), ev("1 2")));
}

TEST_F(Col, LongNamesUseShortTemporaries) {
  std::string n(250, 'n');  // with ".tmp", the pid and a counter it passes the name limit
  ASSERT_TRUE(put(n.c_str(), ev("1 2"), -1)) << ename();
  EXPECT_TRUE(same(get(n.c_str()), ev("1 2")));
  EXPECT_EQ(names(), std::vector<std::string>{n});
}

TEST_F(Col, FullSymbolPoolGivesLimit) {
  write_file("s", {0xff, 0x01, 11, 0, 0, 0, 0, 0, 'n', 'e', 'v', 'e', 'r', 's', 'e', 'e', 'n',
                   'b', 'e', 'f', 'o', 'r', 'e', 0});
  size_t room = sym_room(0);
  K r = get("s");
  sym_room(SIZE_MAX);
  (void)room;
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(ename(), "limit");
}

TEST_F(Col, FszAndLdir) {
  write_file("empty", {});
  K r = fszT(path("empty"));
  EXPECT_EQ(bxj(r), 0);
  m0(r);
  ASSERT_EQ(mkdir(at("e").c_str(), 0777), 0);
  r = ldirT(path("e"));
  ASSERT_TRUE(r);
  EXPECT_TRUE(same(r, ev("(();())")));
}
