// Globals table: keys of plain and dotted names, namespace qualification, unset globals, the
// full table, the parser's infix test, the rewrite hook and readers concurrent with writers.
#include <gtest/gtest.h>
#include <atomic>
#include <ctype.h>
#include <string>
#include <thread>
#include <vector>
#include "runtime/k.h"
#include "runtime/globals.h"
#include "language/apply.h"

struct Glob : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
  void SetUp() override {
    gclear_for_tests();
    gset(gi(asym(us("x"))), mR(ce[T_LIST]));  // the root x of boot
  }
  void TearDown() override { gclear_for_tests(); groot = 0; }
};

static K syms(std::initializer_list<const char*> v) {
  K x = an((uint32_t)v.size(), T_SYM);
  uint32_t i = 0;
  for (const char* s : v) pI(x)[i++] = us(s);
  return x;
}
static uint64_t kk(K name, int q) {  // gkey of a name that is then released
  uint64_t r = gkey(name, q);
  m0(name);
  return r;
}
static std::string errs() { std::string s(err_ptr(), err_len()); err_clear(); return s; }
static uint64_t key(const char* ns, const char* nm) {
  return (uint64_t)(uint32_t)(ns ? us(ns) : 0) << 32 | (uint32_t)us(nm);
}
static K lambda(int valence) {
  K x = an(4, T_LAMBDA);
  pK(x)[0] = aCz("{x}"), pK(x)[1] = aCn("\x01", 1), pK(x)[2] = aCn("\xff", 1), pK(x)[3] = an(0, T_SYM);
  HD(x)->valence = (uint8_t)valence;
  return x;
}

TEST_F(Glob, SlotsAreMadeOnceAndKeepTheirNumber) {
  EXPECT_EQ(gi(asym(us("x"))), 0);
  int32_t a = gi(asym(us("alpha"))), b = gi(asym(us("b")));
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(gi(asym(us("alpha"))), a);
  EXPECT_EQ(gcount(), 3u);
  EXPECT_EQ(gval(a), 0u);  // made unset
  gset(a, ai(7));
  K v = gg(asym(us("alpha")));
  EXPECT_EQ(v, ai(7));
  gset(a, aj(1LL << 40));  // the previous value is released
  v = gget(a);
  EXPECT_EQ(bxj(v), 1LL << 40);
  m0(v);
}

TEST_F(Glob, UnsetGlobalsRaiseTheirOwnName) {
  EXPECT_EQ(gg(asym(us("foo"))), 0u);
  EXPECT_EQ(errs(), "'foo\n");
  int32_t s = gi(asym(us("referenced")));
  EXPECT_EQ(gget(s), 0u);
  EXPECT_EQ(errs(), "'referenced\n");
  EXPECT_EQ(gg(syms({"ns", "sub", "f"})), 0u);  // the namespace is not shown
  EXPECT_EQ(errs(), "'f\n");
  EXPECT_EQ(evg(s), 0u);
  EXPECT_EQ(errs(), "'referenced\n");
}

TEST_F(Glob, DottedNamesAndNamespaces) {
  // a.b, .a.b and the name b written inside namespace a are one key
  EXPECT_EQ(kk(syms({"a", "b"}), 1), key("a", "b"));
  EXPECT_EQ(kk(syms({"", "a", "b"}), 1), key("a", "b"));
  EXPECT_EQ(kk(syms({"", "z", "ps"}), 0), key("z", "ps"));
  EXPECT_EQ(kk(syms({"a", "b", "c"}), 0), key("a.b", "c"));
  EXPECT_EQ(kk(syms({"b"}), 0), key(0, "b"));
  EXPECT_EQ(kk(syms({"", "b"}), 0), key(0, "b"));
  EXPECT_EQ(kk(an(0, T_SYM), 0), 0u);
  EXPECT_EQ(gkeyn("a.b", 3, 0), key("a", "b"));
  EXPECT_EQ(gkeyn(".a.b", 4, 0), key("a", "b"));
  EXPECT_EQ(gkeyn("a.b.c", 5, 0), key("a.b", "c"));
  EXPECT_EQ(gkeyn("abc", 3, 0), key(0, "abc"));

  gd = us("foo");
  EXPECT_EQ(kk(asym(us("bar")), 1), key("foo", "bar"));
  EXPECT_EQ(kk(asym(us("_bar")), 1), key(0, "_bar"));   // "_" and digits stay in the root
  EXPECT_EQ(kk(asym(us("9a")), 1), key(0, "9a"));
  EXPECT_EQ(kk(asym(us("\xd0\xb0")), 1), key("foo", "\xd0\xb0"));
  EXPECT_EQ(kk(syms({"a", "b"}), 1), key("a", "b"));     // already qualified
  EXPECT_EQ(kk(asym(us("bar")), 0), key(0, "bar"));      // gg's exact key
  EXPECT_EQ(gkeyn("bar", 3, 1), key("foo", "bar"));
  groot = 1;
  EXPECT_EQ(kk(asym(us("bar")), 1), key(0, "bar"));
  groot = 0;

  int32_t s = gi(asym(us("bar")));
  gset(s, ai(1));
  EXPECT_EQ(gg(asym(us("bar"))), 0u);  // the root bar does not exist
  EXPECT_EQ(errs(), "'bar\n");
  EXPECT_EQ(gg(syms({"foo", "bar"})), ai(1));
  EXPECT_EQ(gg(syms({"", "foo", "bar"})), ai(1));
  int32_t r = gik(key(0, "bar"));
  gset(r, ai(2));
  EXPECT_EQ(gg(asym(us("bar"))), ai(2));  // found in the root while foo is current
  gi(asym(us("onlyref")));
  K n = gns(us("foo"));
  ASSERT_EQ(nn(n), 2u);
  EXPECT_EQ(pI(n)[0], us("bar"));
  EXPECT_EQ(pI(n)[1], us("onlyref"));  // referenced, never assigned
  m0(n);
  K q = gkname(key("foo", "bar"));
  EXPECT_STREQ(su(ip(q)), "foo.bar");
  gd = 0;
}

TEST_F(Glob, AllGlobalsAsADict) {
  gset(gik(key(0, "a")), ai(1));
  gik(key(0, "unset"));
  gset(gik(key("ns", "b")), ai(2));
  K d = gg(an(0, T_SYM));
  ASSERT_EQ(tp(d), T_DICT);
  K k = pK(d)[0], v = pK(d)[1];
  ASSERT_EQ(nn(k), 3u);
  EXPECT_EQ(pI(k)[0], us("x"));
  EXPECT_EQ(pI(k)[1], us("a"));
  EXPECT_EQ(pI(k)[2], us("ns.b"));
  EXPECT_EQ(tp(v), T_LIST);
  EXPECT_EQ(pK(v)[1], ai(1));
  EXPECT_EQ(pK(v)[2], ai(2));
  m0(d);
}

// the 65,537th global fails without touching slot 0; the table stays usable
TEST_F(Glob, FullTable) {
  for (uint32_t i = gcount(); i < G_SLOTS; i++) ASSERT_EQ(gik((uint64_t)7 << 32 | i), (int32_t)i);
  EXPECT_EQ(gcount(), (uint32_t)G_SLOTS);
  EXPECT_EQ(gfull, 0);
  EXPECT_EQ(gi(asym(us("onemore"))), GI_FULL);
  EXPECT_EQ(gfull, 1);
  gfull = 0;
  EXPECT_EQ(gi(asym(us("x"))), 0);  // existing names still resolve
  EXPECT_EQ(gik((uint64_t)7 << 32 | 500), 500);
  K x = gg(asym(us("x")));
  EXPECT_EQ(x, ce[T_LIST]);
  m0(x);
  EXPECT_EQ(gfind(asym(us("onemore"))), -1);
}

TEST_F(Glob, InfixTest) {
  gset(gi(asym(us("num"))), ai(1));
  gset(gi(asym(us("ins"))), 0x1e0000000000001eull);
  gset(gi(asym(us("ech"))), 0x1e0000000000001full);
  gset(gi(asym(us("plus"))), av2(1));
  gset(gi(asym(us("f2"))), lambda(2));
  gset(gi(asym(us("f1"))), lambda(1));
  gset(gi(asym(us("vec"))), an(3, T_LONG));
  gi(asym(us("unset")));
  struct { const char* name; int r; } c[] = {
      {"num", 1}, {"ins", 0}, {"ech", 0}, {"plus", 1}, {"f2", 0}, {"f1", 1}, {"vec", 1},
      {"unset", 0}, {"missing", 0}, {"", 0},
  };
  for (auto& e : c) EXPECT_EQ(ko_name_nonfn(e.name, strlen(e.name)), e.r) << e.name;
  std::string l63(63, 'n'), l64(64, 'n');
  gset(gi(asym(usn(l63.data(), 63))), ai(1));
  gset(gi(asym(usn(l64.data(), 64))), ai(1));
  EXPECT_EQ(ko_name_nonfn(l63.data(), 63), 1);
  EXPECT_EQ(ko_name_nonfn(l64.data(), 64), 0);  // too long to be tested
  // dotted names and names inside a namespace use gi's key
  gset(gik(key("ns", "g")), ai(3));
  EXPECT_EQ(ko_name_nonfn("ns.g", 4), 1);
  EXPECT_EQ(ko_name_nonfn(".ns.g", 5), 1);
  EXPECT_EQ(ko_name_nonfn("g", 1), 0);
  gd = us("ns");
  EXPECT_EQ(ko_name_nonfn("g", 1), 1);
  EXPECT_EQ(ko_name_nonfn("num", 3), 0);  // qualified: ns.num is not set
  uint32_t before = gcount();
  gd = 0;
  EXPECT_EQ(gcount(), before);  // the test never makes slots
}

// stand-ins for the library's qrw, called as external functions of arity 1
static K qrw_upper(K x) {
  x = mut(x);
  for (uint32_t i = 0; i < nn(x); i++) pC(x)[i] = (char)toupper(pC(x)[i]);
  return x;
}
static K qrw_long(K x) { m0(x); K r = an(600, T_CHAR); memset(pC(r), 'q', 600); return r; }
static K qrw_num(K x) { m0(x); return ai(1); }
static K qrw_fail(K x) { m0(x); return ed0(); }

TEST_F(Glob, RewriteHook) {
  char buf[512];
  const char* t = "select from t";
  EXPECT_EQ(try_rewrite(t, buf), t);
  int32_t s = gi(asym(us("qrw")));  // made but unset
  EXPECT_EQ(try_rewrite(t, buf), t);
  gset(s, aext((void*)&qrw_upper, 1));
  EXPECT_STREQ(try_rewrite(t, buf), "SELECT FROM T");
  gset(s, aext((void*)&qrw_long, 1));
  const char* w = try_rewrite(t, buf);  // a long rewrite comes back whole, never cut
  EXPECT_EQ(strlen(w), 600u);
  EXPECT_EQ(w[599], 'q');
  gset(s, aext((void*)&qrw_num, 1));
  EXPECT_EQ(try_rewrite(t, buf), t);
  gset(s, aext((void*)&qrw_fail, 1));
  EXPECT_EQ(try_rewrite(t, buf), t);
  EXPECT_EQ(errs(), "'domain\n");  // the hook's error text stays
  gd = us("ns");                     // always the root qrw
  gset(s, aext((void*)&qrw_upper, 1));
  EXPECT_STREQ(try_rewrite("a", buf), "A");
  gd = 0;
}

// GCC's null check misreads the C++ TLS wrapper of rc_sync (a false report), so the flag is
// set outside the sanitizer's view
__attribute__((no_sanitize_undefined)) static void set_sync(uint8_t v) { rc_sync = v; }

// readers look slots up and read values without the lock while a writer appends and assigns
TEST_F(Glob, ConcurrentReadersDuringWrites) {
  const uint32_t N = 20000;
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> bad{0};
  auto reader = [&](uint32_t seed) {
    set_sync(1);
    uint32_t r = seed;
    while (!stop.load(std::memory_order_relaxed)) {
      uint32_t n = gcount();
      for (int k = 0; k < 64 && n > 1; k++) {
        r = r * 1664525u + 1013904223u;
        uint32_t i = 1 + r % (n - 1);
        uint64_t want = (uint64_t)9 << 32 | i;
        int32_t s = gfindk(want);
        if (s != (int32_t)i || gk[s] != want) bad++;
        K v = gval(s);
        if (v && v != ai((int32_t)i)) bad++;
      }
      if (gfindk((uint64_t)9 << 32 | (N + 5)) != -1) bad++;
    }
    set_sync(0);
  };
  gclear_for_tests();
  gik(0);  // slot 0
  std::vector<std::thread> ts;
  for (uint32_t t = 0; t < 4; t++) ts.emplace_back(reader, t + 1);
  std::thread w([&] {
    set_sync(1);
    for (uint32_t i = 1; i <= N; i++) {
      int32_t s = gik((uint64_t)9 << 32 | i);
      if (s != (int32_t)i) bad++;
      if (i % 3) gset(s, ai((int32_t)i));
    }
    set_sync(0);
  });
  w.join();
  stop = true;
  for (auto& t : ts) t.join();
  EXPECT_EQ(bad.load(), 0u);
  EXPECT_EQ(gcount(), N + 1);
}
