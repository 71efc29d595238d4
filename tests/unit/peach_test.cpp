// Parallel each (pe): atoms, dicts, tables, the serial cases, the lowest failing item whatever
// the timing, 'noupdate, nested pe, deep recursion on a worker, agreement with serial each,
// failures without text, a forked child, and the splitmix64 mixing of worker random state.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <set>
#include <string>
#include "runtime/k.h"
#include "runtime/eval.h"
#include "language/apply.h"
#include "lists/lists.h"
#include "runtime/text.h"

K peachC(K x);
void pe_mix(uint64_t* s, uint32_t k);

static const char* const env4[] = {"KORVI_THREADS=4", 0};
static const char* const env1[] = {"HOME=/x", "KORVI_THREADS=1", 0};

struct ParEach : ::testing::Test {
  static void SetUpTestSuite() { setenv("KORVI_DIAG", "0", 1); kinit(); }
  void SetUp() override { boot_env = env4; err_clear(); }
  void TearDown() override { boot_env = 0; err_clear(); }
  // value of source text, 0 with the error name in *e on failure
  static K ev(const char* s) { return evn(s, 0, 0); }
  static std::string ename() {
    K n = err_name();
    std::string s(pC(n), nn(n));
    m0(n);
    return s;
  }
  // the display text of a value (consumed)
  static std::string show(K x) {
    K t = kst(x);
    std::string s(pC(t), nn(t));
    m0(t);
    return s;
  }
  static K pair(K f, K x) {
    K l = an(2, T_LIST);
    pK(l)[0] = f, pK(l)[1] = x;
    return l;
  }
};


TEST_F(ParEach, AtomsOneItemAndSerialCases) {
  struct { const char* src; const char* want; } cases[] = {
      {"`pe ({x*2};5)", "10"},                  // an atom gives f x, not a list
      {"`pe ({x*2};,5)", ",10"},                // one item: the serial list path
      {"`pe ({x*2};1 2 3)", "2 4 6"},
      {"`pe ({x+1};`a`b!1 2)", "`a`b!2 3"},     // a dict keeps its keys
      {"`pe ({x`a};([]a:1 2 3;b:4 5 6))", "1 2 3"},  // a table: one item per row
      {"`pe ({x};())", "()"},
      {"`pe ({`pe ({x+1};x)};(1 2;3 4))", "(2 3;4 5)"},  // nested pe runs serially
  };
  for (auto& c : cases) {
    K r = ev(c.src);
    ASSERT_TRUE(r) << c.src << ": " << ename();
    EXPECT_EQ(show(r), c.want) << c.src;
  }
  // with rc_sync already set the call is serial and gives the same
  K f = ev("{x*x}");
  rc_sync = 1;
  K r = peachC(pair(mR(f), aE(0, 5)));
  rc_sync = 0;
  EXPECT_EQ(show(r), "0 1 4 9 16");
  m0(f);
  K bad = ev("`pe 5");
  EXPECT_FALSE(bad);
  EXPECT_EQ(ename(), "type");
  err_clear();
  EXPECT_FALSE(ev("`pe ({x};!5000000000)"));  // more items than a list can hold
  EXPECT_EQ(ename(), "limit");
}

TEST_F(ParEach, SameAsSerialEach) {
  // the parallel path gives what the serial path (one thread) gives, type and storage
  // included, and the same values as each
  const char* fs[] = {"{x*x+1}", "{x%3}", "{(x;x+1)}", "{`a}", "{$[x<500;x;1.5]}"};
  for (const char* f : fs) {
    for (const char* n : {"2", "7", "1000", "100000"}) {
      std::string a = std::string("`pe (") + f + ";!" + n + ")", b = std::string(f) + "'!" + n;
      K p = ev(a.c_str());
      boot_env = env1;
      K q = ev(a.c_str());
      boot_env = env4;
      K s = ev(b.c_str());
      ASSERT_TRUE(p && q && s) << a << ": " << ename();
      EXPECT_EQ(tp(p), tp(q)) << a;
      EXPECT_TRUE(mtc_(p, q)) << a;
      EXPECT_TRUE(mtc_(p, s)) << a;
      m0(p), m0(q), m0(s);
    }
  }
}

TEST_F(ParEach, LowestFailingItemWhateverTheTiming) {
  // item 5 fails at once, item 3 only after a long computation: 3 is reported every time
  K f = ev("{$[x=3;[{x+1}/[100000;0];`err \"three\"];x=5;`err \"five\";x]}");
  ASSERT_TRUE(f);
  for (int rep = 0; rep < 20; rep++) {
    K r = peachC(pair(mR(f), aE(0, 64)));
    ASSERT_FALSE(r);
    EXPECT_EQ(ename(), "three") << rep;
    err_clear();
  }
  m0(f);
  // the first line of the error text travels, without the caret context
  K g = ev("{$[x=40;1 2+1 2 3;x]}");
  K r = peachC(pair(g, aE(0, 64)));
  ASSERT_FALSE(r);
  EXPECT_EQ(std::string(err_ptr(), err_len()), "'length\n");
}

TEST_F(ParEach, GlobalAssignmentFailsWithNoupdate) {
  K r = ev("`pe ({g::x;x};!100)");
  EXPECT_FALSE(r);
  EXPECT_EQ(ename(), "noupdate");
  err_clear();
  K v = ev("g");  // nothing was assigned
  EXPECT_FALSE(v);
  EXPECT_EQ(ename(), "g");
}

TEST_F(ParEach, DeepRecursionOnAWorkerEndsInStack) {
  ASSERT_TRUE(ev("f:{$[x=0;0;1+f x-1]}"));
  K r = ev("`pe ({f 100000};!8)");
  EXPECT_FALSE(r);
  EXPECT_EQ(ename(), "stack");
  err_clear();
  K ok = ev("`pe ({f 100};!8)");
  ASSERT_TRUE(ok);
  EXPECT_EQ(show(ok), "100 100 100 100 100 100 100 100");
}

// an external function that fails without leaving any error text
static K silent_fail(K x) {
  int64_t v = tp(x) == T_IA ? ip(x) : 0;
  m0(x);
  return v == 17 ? 0 : ai((int32_t)v);
}

TEST_F(ParEach, FailureWithoutTextNeverReportsAStaleError) {
  // an earlier job leaves 'type on the threads that ran it
  EXPECT_FALSE(ev("`pe ({x+`a};!64)"));
  err0("stale");
  K f = aext((void*)silent_fail, 1);
  K r = peachC(pair(f, aE(0, 64)));
  ASSERT_FALSE(r);
  EXPECT_EQ(ename(), "worker error in peach");
}

static pthread_mutex_t seen_mx = PTHREAD_MUTEX_INITIALIZER;
static std::set<pthread_t>* seen;
static K note_thread(K x) {
  pthread_mutex_lock(&seen_mx);
  seen->insert(pthread_self());
  pthread_mutex_unlock(&seen_mx);
  return x;
}

TEST_F(ParEach, OneThreadFromTheEnvironmentListIsSerial) {
  std::set<pthread_t> s;
  seen = &s;
  boot_env = env1;
  K r = peachC(pair(aext((void*)note_thread, 1), aE(0, 10000)));
  ASSERT_TRUE(r);
  EXPECT_EQ(s.size(), 1u);
  EXPECT_EQ(*s.begin(), pthread_self());
  m0(r);
  boot_env = env4;
  s.clear();
  r = peachC(pair(aext((void*)note_thread, 1), aE(0, 10000)));
  ASSERT_TRUE(r);
  EXPECT_GE(s.size(), 1u);
  EXPECT_LE(s.size(), 4u);
  EXPECT_EQ(_N(r), 10000u);
  m0(r);
  seen = 0;
}

// A forked child has none of the parent's workers, so the per-thread records those threads
// hold look leaked to the leak checker at the child's exit; in the parent they are freed when
// the workers are joined.
extern "C" const char* __lsan_default_suppressions() { return "leak:tbuf_new\n"; }

TEST_F(ParEach, ForkedChildDoesNotJoinTheParentsWorkers) {
  K r = ev("`pe ({x+1};!1000)");  // the pool exists from here on
  ASSERT_TRUE(r);
  m0(r);
  pid_t pid = fork();
  if (!pid) {
    alarm(20);
    exit(0);  // the at-exit join must not wait for workers the child does not have
  }
  int st = 0;
  pid_t w = 0;
  for (int i = 0; i < 1000 && !w; i++) {
    w = waitpid(pid, &st, WNOHANG);
    if (!w) usleep(10000);
  }
  if (!w) { kill(pid, SIGKILL); waitpid(pid, &st, 0); }
  ASSERT_EQ(w, pid) << "the child hung at exit";
  EXPECT_TRUE(WIFEXITED(st));
  EXPECT_EQ(WEXITSTATUS(st), 0);
}

TEST(ParEachMix, SplitmixOutputsOfTheWorkerIndex) {
  for (uint32_t k : {0u, 1u, 63u}) {
    uint64_t s[16] = {0}, st = (uint64_t)k + 1;
    pe_mix(s, k);
    for (int i = 0; i < 16; i++) {  // the usual stateful form of splitmix64
      st += 0x9E3779B97F4A7C15ull;
      uint64_t z = st;
      z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
      z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
      EXPECT_EQ(s[i], z ^ (z >> 31)) << k << " " << i;
    }
  }
  uint64_t a[16] = {0}, b[16] = {0};
  pe_mix(a, 0), pe_mix(b, 1);
  EXPECT_NE(a[0], b[0]);
}
