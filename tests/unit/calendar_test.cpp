// The date parser, dmo and mod against a civil calendar counted day by day over the years
// -3000 to 3000, with the round trips mod dmo and dmo mod; the integer parser's edges.
#include "val_util.h"
#include <stdio.h>
#include <vector>
#include "arith/textparse.h"

struct Calendar : ValTest {};

namespace {
bool leap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int mlen(int64_t y, int m) {
  static const int L[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return L[m] + (m == 2 && leap(y));
}
struct Day { int64_t y; int m, d; int32_t n; };
// every day of the years lo..hi, numbered from 2000.01.01 by counting whole years
std::vector<Day> days(int64_t lo, int64_t hi) {
  int64_t n = 0;
  for (int64_t y = lo; y < 2000; y++) n -= leap(y) ? 366 : 365;
  std::vector<Day> r;
  for (int64_t y = lo; y <= hi; y++)
    for (int m = 1; m <= 12; m++)
      for (int d = 1; d <= mlen(y, m); d++) r.push_back({y, m, d, (int32_t)n++});
  return r;
}
}  // namespace

TEST_F(Calendar, DaysAgainstCountedCalendar) {
  std::vector<Day> all = days(-3000, 3000);
  ASSERT_EQ(all[0].y, -3000);
  uint32_t n = (uint32_t)all.size();
  K dv = an(n, T_DATE);
  char b[40];
  for (uint32_t i = 0; i < n; i++) {
    const Day& e = all[i];
    pI(dv)[i] = e.n;
    int len = snprintf(b, sizeof b, "%lld.%d.%d", (long long)e.y, e.m, e.d);
    int64_t v = 0;
    ASSERT_EQ(tpv(TK_D, b, (size_t)len, &v), 0) << b;
    ASSERT_EQ(v, e.n) << b;
    int64_t y, m, d;
    civil(e.n, &y, &m, &d);
    ASSERT_TRUE(y == e.y && m == e.m && d == e.d) << b;
    if (e.d == mlen(e.y, e.m)) {  // the day after the month's end does not exist
      len = snprintf(b, sizeof b, "%lld.%d.%d", (long long)e.y, e.m, e.d + 1);
      ASSERT_EQ(tpv(TK_D, b, (size_t)len, &v), 1) << b;
    }
  }
  // dmo of every day, as a vector and as atoms
  K mv = dmoC(mR(dv));
  ASSERT_EQ(tp(mv), T_MONTH);
  for (uint32_t i = 0; i < n; i++) {
    int32_t want = (int32_t)(all[i].y * 12 + all[i].m - 24001);
    ASSERT_EQ(pI(mv)[i], want) << all[i].y << "." << all[i].m << "." << all[i].d;
    if (i % 997 == 0) {
      K a = dmoC(atm(T_DATEA, (uint32_t)all[i].n));
      ASSERT_EQ(tp(a), T_MONTHA);
      ASSERT_EQ(ip(a), want);
    }
  }
  // mod dmo: the first day of each day's month
  K fv = modC(mR(mv));
  ASSERT_EQ(tp(fv), T_DATE);
  for (uint32_t i = 0; i < n; i++)
    ASSERT_EQ(pI(fv)[i], all[i].n - (all[i].d - 1)) << all[i].y << "." << all[i].m << "." << all[i].d;
  // dmo mod: every month back to itself
  std::vector<int32_t> firsts;
  for (const Day& e : all)
    if (e.d == 1) firsts.push_back(e.n);
  K months = an((uint32_t)firsts.size(), T_MONTH);
  int32_t m0v = pI(mv)[0];
  for (uint32_t i = 0; i < nn(months); i++) pI(months)[i] = m0v + (int32_t)i;
  K back = modC(mR(months));
  for (uint32_t i = 0; i < nn(months); i++) ASSERT_EQ(pI(back)[i], firsts[i]);
  K again = dmoC(back);
  for (uint32_t i = 0; i < nn(months); i++) ASSERT_EQ(pI(again)[i], pI(months)[i]);
  K a = modC(atm(T_MONTHA, (uint32_t)pI(months)[7]));
  EXPECT_EQ(ip(a), firsts[7]);
  m0(again), m0(months), m0(fv), m0(mv), m0(dv);
}

TEST_F(Calendar, TimestampDaysFloor) {
  // a timestamp before midnight belongs to the day (and month) before
  K t = an(4, T_TSTAMP);
  int64_t day = 86400000000000ll;
  pJ(t)[0] = -1, pJ(t)[1] = 0, pJ(t)[2] = -31 * day, pJ(t)[3] = -31 * day - 1;
  K m = dmoC(t);
  EXPECT_EQ(pI(m)[0], -1);
  EXPECT_EQ(pI(m)[1], 0);
  EXPECT_EQ(pI(m)[2], -1);
  EXPECT_EQ(pI(m)[3], -2);
  m0(m);
}

TEST_F(Calendar, IntegerGrammarEdges) {
  struct { const char* s; int64_t v; } c[] = {
      {"0", 0}, {"-0", 0}, {"007", 7}, {"9223372036854775807", WJ}, {"9223372036854775808", NJ},
      {"-9223372036854775807", -WJ}, {"-9223372036854775808", NJ}, {"99999999999999999999", NJ},
      {"18446744073709551616", NJ}, {" \t\r-+-12\r", 12}, {"+-+-1", 1}, {"1\n", NJ}, {"", NJ},
      {"-", NJ}, {" ", NJ}, {"1 1", NJ}, {"0000000000000000000000000000001", 1}};
  for (auto e : c) EXPECT_EQ(pint(e.s, strlen(e.s)), e.v) << e.s;
  // a NUL byte inside the text is a character like any other, not its end
  EXPECT_EQ(pint("12\0" "3", 4), NJ);
  EXPECT_EQ(pflt("1.5\0", 4), NF_BITS);
  int64_t v;
  EXPECT_EQ(tpv(TK_D, "2000.01.01\0", 11, &v), 1);
}
