// Lists of strings parsed on the worker pool give, item for item, what one-string parsing
// gives; the first failing item in list order decides the error.
#include "val_util.h"
#include <stdio.h>
#include <string>
#include <vector>
#include "arith/textparse.h"
#include "language/apply.h"

struct ParParse : ValTest {};

static K strs(const std::vector<std::string>& s) {
  K r = an((uint32_t)s.size(), T_LIST);
  for (size_t i = 0; i < s.size(); i++) pK(r)[i] = aCn(s[i].data(), s[i].size());
  return r;
}

TEST_F(ParParse, ListsMatchItems) {
  const uint32_t n = 100000;  // above the parallel threshold
  std::vector<std::string> ints(n), dates(n), stamps(n);
  char b[64];
  for (uint32_t i = 0; i < n; i++) {
    int64_t v = (int64_t)i * 92233720368547ll - 4611686018427387904ll;
    ints[i] = i % 97 ? std::to_string(v) : std::string("x");
    snprintf(b, sizeof b, "%d.%d.%d", 1600 + (int)(i % 800), 1 + (int)(i % 12), 1 + (int)(i % 31));
    dates[i] = b;
    snprintf(b, sizeof b, "%d.%d.%dD%02d:%02d:%02d.%09u", 1710 + (int)(i % 580), 1 + (int)(i % 12),
             1 + (int)(i % 31), (int)(i % 24), (int)(i % 60), (int)(i % 61), i * 7919u % 1000000000u);
    stamps[i] = b;
  }
  K j = prsI(strs(ints));
  ASSERT_EQ(tp(j), T_LONG);
  for (uint32_t i = 0; i < n; i++) ASSERT_EQ(pJ(j)[i], pint(ints[i].data(), ints[i].size())) << i;
  m0(j);
  K d = ptL(TK_D, strs(dates));
  ASSERT_EQ(tp(d), T_DATE);
  for (uint32_t i = 0; i < n; i++) {
    int64_t v;
    int c = tpv(TK_D, dates[i].data(), dates[i].size(), &v);
    ASSERT_EQ(pI(d)[i], c ? NI32 : (int32_t)v) << dates[i];
  }
  m0(d);
  K p = ptL(TK_P, strs(stamps));
  ASSERT_EQ(tp(p), T_TSTAMP);
  for (uint32_t i = 0; i < n; i++) {
    int64_t v;
    int c = tpv(TK_P, stamps[i].data(), stamps[i].size(), &v);
    ASSERT_EQ(pJ(p)[i], c ? NJ : v) << stamps[i];
  }
  m0(p);
}

TEST_F(ParParse, FirstFailureDecides) {
  const uint32_t n = 70000;
  std::vector<std::string> s(n, "2000.01.01D00:00");
  // out of range late, no string early: 'type; and the other way round: 'limit
  K l = strs(s);
  pK(l)[n - 5] = (m0(pK(l)[n - 5]), aCz("1000.01.01"));
  pK(l)[10] = (m0(pK(l)[10]), ai(1));
  EXPECT_EQ(ptL(TK_P, mR(l)), 0u);
  EXPECT_NE(std::string(err_ptr(), err_len()).find("'type"), std::string::npos);
  m0(pK(l)[10]);
  pK(l)[10] = aCz("3000.01.01");
  m0(pK(l)[n - 5]);
  pK(l)[n - 5] = ai(1);
  EXPECT_EQ(ptL(TK_P, mR(l)), 0u);
  EXPECT_NE(std::string(err_ptr(), err_len()).find("'limit"), std::string::npos);
  m0(l);
}
