// Temporal arithmetic and comparison: result kinds of each pair, mixed units in nanoseconds,
// nulls, 'limit when a result leaves its storage (the 32-bit null pattern included), 'type for
// pairs without meaning, temporal vectors and lists of temporal atoms.
#include "tests/unit/ari_util.h"

struct AriTemporal : AriEnv {};
static K dt(int32_t d) { return atm(T_DATEA, (uint32_t)d); }
static K tm(int32_t ms) { return atm(T_TIMEA, (uint32_t)ms); }
static K mn(int32_t m) { return atm(T_MINUTEA, (uint32_t)m); }
static K sc(int32_t s) { return atm(T_SECONDA, (uint32_t)s); }
static K mo(int32_t m) { return atm(T_MONTHA, (uint32_t)m); }
static K ts(int64_t n) { return abox(T_TSTAMPA, n); }
static K sp(int64_t n) { return abox(T_TSPANA, n); }
static const int64_t DAY = 86400000000000ll;

TEST_F(AriTemporal, AtomKindsAndValues) {
  EXPECT_ATOM(add(dt(0), ai(1)), T_DATEA, 1);
  EXPECT_ATOM(sub(ai(1), dt(1)), T_DATEA, 0);
  EXPECT_ATOM(sub(dt(1), dt(0)), T_IA, 1);
  EXPECT_ATOM(sub(mo(5), mo(2)), T_IA, 3);
  EXPECT_ATOM(add(dt(0), tm(43200000)), T_TSTAMPA, DAY / 2);
  EXPECT_ATOM(add(tm(1000), dt(1)), T_TSTAMPA, DAY + 1000000000);
  EXPECT_ATOM(sub(ts(DAY + 5), dt(1)), T_TSPANA, 5);
  EXPECT_ATOM(sub(dt(1), ts(5)), T_TSPANA, DAY - 5);
  EXPECT_ATOM(sub(ts(10), ts(3)), T_TSPANA, 7);
  EXPECT_ATOM(add(tm(1), sp(5)), T_TSPANA, 1000005);
  EXPECT_ATOM(add(ts(1), ai(2)), T_TSTAMPA, 3);
  EXPECT_ATOM(mul(tm(21), ai(2)), T_TIMEA, 42);
  EXPECT_ATOM(mul(ai(3), sp(2)), T_TSPANA, 6);
  EXPECT_ATOM(mnu(dt(3), dt(2)), T_DATEA, 2);
  EXPECT_ATOM(mxu(tm(3), atm(T_TIMEA, (uint32_t)NI32)), T_TIMEA, 3);
  EXPECT_ATOM(sub(dt(5), aj(NJ)), T_DATEA, NI32);
  EXPECT_ATOM(add(atm(T_DATEA, (uint32_t)NI32), ai(1)), T_DATEA, NI32);
  EXPECT_ATOM(add(ts(NJ), ai(1)), T_TSTAMPA, NJ);
  K q = dvd(dt(1), ai(2));
  EXPECT_EQ(bxf(q), 0.5);
  m0(q);
  q = dvd(tm(43200000), ai(2));
  EXPECT_EQ(bxf(q), 21600000.0);
  m0(q);
}

TEST_F(AriTemporal, TypeAndLimitErrors) {
  EXPECT_ERR(add(tm(0), mn(1)), "'type");
  EXPECT_ERR(add(dt(0), dt(0)), "'type");
  EXPECT_ERR(add(mo(0), mo(0)), "'type");
  EXPECT_ERR(add(ts(0), ts(0)), "'type");
  EXPECT_ERR(mul(tm(1), tm(1)), "'type");
  EXPECT_ERR(mul(dt(1), ai(2)), "'type");
  EXPECT_ERR(add(dt(0), af(1.5)), "'type");
  EXPECT_ERR(exc(ai(2), dt(1)), "'type");
  EXPECT_ERR(mnu(dt(0), ai(1)), "'type");
  EXPECT_ERR(ltu(dt(0), tm(1000)), "'type");
  EXPECT_ERR(eql(dt(0), asym(us("a"))), "'type");
  EXPECT_ERR(add(dt(0), aj(2147483648ll)), "'limit");
  // the 32-bit null pattern is not a value arithmetic may produce
  EXPECT_ERR(sub(dt(0), aj(2147483648ll)), "'limit");
  EXPECT_ERR(add(ts(WJ - 1), sp(2)), "'limit");
  EXPECT_ERR(add(dt(106752), tm(0)), "'limit");
}

TEST_F(AriTemporal, Comparisons) {
  EXPECT_ATOM(eql(mo(0), dt(0)), T_IA, 1);
  EXPECT_ATOM(gtu(mo(1), dt(30)), T_IA, 1);
  EXPECT_ATOM(ltu(mo(-1), dt(-31)), T_IA, 0);  // 1999.12m is day -31
  EXPECT_ATOM(eql(mo(-1), dt(-31)), T_IA, 1);
  EXPECT_ATOM(eql(ts(DAY + 36000000000000ll), tm(36000000)), T_IA, 1);
  EXPECT_ATOM(eql(tm(36000000), ts(36000000000000ll)), T_IA, 1);
  EXPECT_ATOM(ltu(ts(NJ), sp(-5)), T_IA, 1);
  EXPECT_ATOM(eql(mn(1), sc(60)), T_IA, 1);
  EXPECT_ATOM(gtu(ts(2), af(1.5)), T_IA, 0);  // 1.5 rounds to 2
  EXPECT_ATOM(eql(ts(2), af(1.5)), T_IA, 1);
  EXPECT_ATOM(ltu(dt(5), ai(6)), T_IA, 1);
  EXPECT_ATOM(ltu(atm(T_DATEA, (uint32_t)NI32), dt(-5)), T_IA, 1);
}

TEST_F(AriTemporal, Vectors) {
  EXPECT_VEC(add(vec(T_DATE, {0, NI32, 5}), ai(1)), T_DATE, 1, NI32, 6);
  EXPECT_VEC(sub(vec(T_DATE, {3, 9}), vec(T_DATE, {1, 1})), T_BYTE, 2, 8);
  EXPECT_VEC(sub(vec(T_DATE, {3, NI32}), dt(1)), T_LONG, 2, NJ);
  EXPECT_VEC(mul(vec(T_TIME, {1, 2}), ai(2)), T_TIME, 2, 4);
  EXPECT_VEC(add(vec(T_DATE, {0, 1}), tm(1)), T_TSTAMP, 1000000, DAY + 1000000);
  EXPECT_VEC(sub(ai(10), vec(T_DATE, {1})), T_DATE, 9);
  EXPECT_VEC(ltu(vec(T_DATE, {1, 2}), dt(2)), T_BYTE, 1, 0);
  EXPECT_VEC(eql(vec(T_DATE, {1, NI32}), vec(T_DATE, {1, NI32})), T_BYTE, 1, 1);
  EXPECT_VEC(mxu(vec(T_MINUTE, {1, NI32}), vec(T_MINUTE, {0, 3})), T_MINUTE, 1, 3);
  EXPECT_ERR(mul(vec(T_TIME, {1}), vec(T_TIME, {1})), "'type");
  EXPECT_ERR(add(vec(T_DATE, {1, 2}), vec(T_LONG, {1})), "'length");
  EXPECT_ERR(add(vec(T_DATE, {1, 2147483000}), ai(1000)), "'limit");
  EXPECT_ERR(sub(vec(T_DATE, {0}), aj(2147483648ll)), "'limit");
}

TEST_F(AriTemporal, ListsOfTemporalAtoms) {
  K l = aA0(2);
  HD(l)->n = 2;
  pK(l)[0] = dt(1), pK(l)[1] = dt(NI32);
  K r = add(l, ai(1));
  ASSERT_NE(r, 0u);
  ASSERT_EQ(tp(r), T_LIST);
  EXPECT_EQ(pK(r)[0], dt(2));
  EXPECT_EQ(pK(r)[1], dt(NI32));
  m0(r);
  r = ltu(l, ai(2));
  ASSERT_NE(r, 0u);
  EXPECT_EQ(tp(r), T_INT);
  EXPECT_EQ(items(r), (std::vector<int64_t>{1, 1}));
  m0(r);
  m0(l);
}

TEST_F(AriTemporal, MixedKindVectors) {
  EXPECT_VEC(add(vec(T_DATE, {1, NI32}), vec(T_TIME, {1, 5})), T_TSTAMP, DAY + 1000000, NJ);
  EXPECT_VEC(sub(vec(T_TSTAMP, {DAY}), vec(T_DATE, {1})), T_TSPAN, 0);
  EXPECT_VEC(add(vec(T_SECOND, {1}), sp(5)), T_TSPAN, 1000000005);
  EXPECT_ERR(add(vec(T_TSTAMP, {WJ - 1}), vec(T_TSPAN, {2})), "'limit");
  K r = ltu(vec(T_DATE, {0, 2}), vec(T_TSTAMP, {DAY, DAY}));
  ASSERT_NE(r, 0u) << errname();
  EXPECT_EQ(items(r), (std::vector<int64_t>{1, 0}));
  m0(r);
}
