// kapi_test.cpp: the compact C API by its table: type letters, scalars, the copy-outs with
// their conversions and reference hand-over, lists, compile-once application, and the
// reference counts each call leaves.
#include <gtest/gtest.h>
#include <string>
#include "include/korvi_k.h"
#include "runtime/k.h"
#include "runtime/eval.h"

namespace {
struct KApi : ::testing::Test {
  static void SetUpTestSuite() { setenv("KORVI_DIAG", "0", 1); kinit(); }
};

K ev(const char* s) { return evn(s, 0, 0); }

TEST_F(KApi, TypeLettersByClass) {
  struct { const char* src; char want; } cases[] = {
      {"(1;`a)", 'L'}, {"!3", 'I'}, {"1 2 3", 'I'}, {"100000 2", 'I'}, {"1.5 2", 'F'},
      {"\"ab\"", 'C'}, {"`a`b", 'S'}, {"2024.01.01 2024.01.02", '?'}, {"([]a:1 2)", 'T'},
      {"`a`b!1 2", 'D'}, {"1", 'i'}, {"10000000000", 'i'}, {"1.5", 'f'}, {"\"a\"", 'c'},
      {"`a", 's'}, {"{x}", '?'}, {"2024.01.01", 'd'}, {"12:00:00.000", 't'},
      {"2024.01.01D00:00:00.000000001", 'p'}, {"12:00", 'u'}, {"12:00:00", 'v'},
      {"2024.01m", 'm'}, {"0D00:00:01.000000000", 'n'},
  };
  for (auto& c : cases) {
    K x = ev(c.src);
    ASSERT_TRUE(x) << c.src;
    EXPECT_EQ(TK(x), c.want) << c.src;
    unref(x);
  }
}

TEST_F(KApi, Scalars) {
  EXPECT_EQ(cK(Kc(200)), -56);
  EXPECT_EQ(cK(Kc(65)), 'A');
  EXPECT_EQ(Kc(65), ac('A'));
  EXPECT_EQ(iK(Ki(-7)), -7);
  K f = Kf(2.5);
  EXPECT_EQ(fK(f), 2.5);
  unref(f);
  K p = Kp((void*)0x1234);
  EXPECT_EQ(tp(p), T_JA);
  EXPECT_EQ(bxj(p), 0x1234);
  unref(p);
  EXPECT_EQ(Ks("abcdef"), asym(us("abcdef")));
  const char* names[] = {"x", "longer_name"};
  K s = KS(names, 2);
  EXPECT_EQ(pI(s)[1], us("longer_name"));
  EXPECT_EQ(NK(s), 2u);
  EXPECT_EQ(dK(s), (void*)pI(s));
  unref(s);
  EXPECT_EQ(KE("length"), 0u);
  EXPECT_EQ(std::string(err_ptr(), 7), "'length");
  err_clear();
}

TEST_F(KApi, CopyOutsConvertIntegerFamilies) {
  K b = an(3, T_BYTE);
  pB(b)[0] = 1, pB(b)[1] = 2, pB(b)[2] = 3;
  K b2 = ref(b);
  int32_t i[3];
  IK(i, b);  // consumes one of the two references
  EXPECT_EQ(i[0], 1);
  EXPECT_EQ(i[2], 3);
  EXPECT_EQ(rcnt(b2), 1u);
  double d[3];
  FK(d, b2);
  EXPECT_EQ(d[0], 1.0);
  EXPECT_EQ(d[2], 3.0);
  char c[3];
  CK(c, KC("xyz", 3));
  EXPECT_EQ(std::string(c, 3), "xyz");
  K r = ev("!4");
  int32_t q[4];
  IK(q, r);
  EXPECT_EQ(q[3], 3);
}

TEST_F(KApi, ListsHandOverReferences) {
  K a = KF(nullptr, 2), s = KC("ab", 2);
  K w[2] = {a, s};
  K l = KL(w, 2);  // the references move into the list
  EXPECT_EQ(rcnt(a), 1u);
  K out[2];
  LK(out, l);  // held once: the items move out and only the list block is freed
  EXPECT_EQ(out[0], a);
  EXPECT_EQ(rcnt(a), 1u);
  EXPECT_EQ(rcnt(s), 1u);
  K w2[2] = {a, s};
  K l2 = KL(w2, 2);
  K keep = ref(l2);
  LK(out, l2);  // shared: the items get references of their own, the list keeps its own
  EXPECT_EQ(rcnt(a), 2u);
  EXPECT_EQ(rcnt(keep), 1u);
  unref(keep);
  EXPECT_EQ(rcnt(a), 1u);
  unref(out[0]), unref(out[1]);
}

TEST_F(KApi, CompileOnceApplication) {
  static K slot;
  K f1 = K0(&slot, "{x+y}", nullptr, 0);
  K f2 = K0(&slot, "{x+y}", nullptr, 0);
  EXPECT_NE(f1, 0u);
  EXPECT_EQ(f1, f2);  // the cached value itself, owned by the cache
  K args[2] = {Ki(2), Ki(3)};
  EXPECT_EQ(K0(&slot, "{x+y}", args, 2), Ki(5));
  static K bad;
  K big = KF(nullptr, 4);
  K a1[1] = {big};
  EXPECT_EQ(K0(&bad, "{x+", a1, 1), 0u);  // the arguments are released
  err_clear();
  EXPECT_EQ(bad, 0u);  // tried again next time
  K a2[1] = {Ki(1)};
  EXPECT_EQ(K0(&bad, "{x+", a2, 1), 0u);
  err_clear();
}

TEST_F(KApi, AssignmentReportsFailure) {
  EXPECT_EQ(KA(Ks("kapig"), Ki(4)), 0);
  K v = ev("kapig");
  EXPECT_EQ(v, Ki(4));
  rc_sync = 1;  // as inside a parallel worker: a global cannot be assigned
  EXPECT_EQ(KA(Ks("kapig"), Ki(5)), -1);
  rc_sync = 0;
  EXPECT_EQ(std::string(err_ptr(), 9), "'noupdate");
  err_clear();
  EXPECT_EQ(ev("kapig"), Ki(4));
  auto f = [](K x) -> K { return x; };
  rc_sync = 1;
  EXPECT_EQ(KR("kapif", (void*)+f, 1), -1);
  rc_sync = 0;
  err_clear();
}
}  // namespace
