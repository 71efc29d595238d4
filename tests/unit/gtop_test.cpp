// gtop_test.cpp: the first n of each group's sorted values when the rows are partitioned by
// ranges of one table of entries (many groups) against the slices of rows each with its own
// entries, by serialised bytes: direct integer slots with and without the null key, slots
// sparser than the partitioned pass takes, symbols through their groups' codes, both directions,
// masks, the rows laid out by ranges of groups for takes past 16, on 1, 3 and all threads.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>
#include "tests/unit/abi_util.h"
#include "group/gagg.h"

namespace {

std::string ev(const std::string& src) { return abi_ev(src.c_str()); }

std::string here() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind('/'));
}

struct Gtop : ::testing::TestWithParam<const char*> {
  static void SetUpTestSuite() {
    korvi_set_diagnostics(0);
    ASSERT_EQ(korvi_init((here() + "/../../lib").c_str()), 0) << korvi_last_error();
    // 70,000 rows: keys over 20,000 long slots with the null, over 60,000 slots three apart
    // (sparser than two a group), 20,000 symbols; float values with nulls and ties, ints
    ev("n:70000;G.kd:@[n?20000;&0=13!!n;:;0N];G.ks:3*n?20000;G.ky:`$'\"s\",/:$'n?20000;"
       "G.vf:@[0.5*n?400;&0=11!!n;:;0n];G.vi:`int$n?1000;G.m:0<n?4");
  }
  void TearDown() override {
    gtop_slice_most = 8388608;
    gtop_bucket_bytes = 262144;
    gtop_lay_most = 262144;
    unsetenv("KORVI_THREADS");
  }
};

TEST_P(Gtop, PartitionedRowsGiveTheSlicesBytes) {
  if (*GetParam()) setenv("KORVI_THREADS", GetParam(), 1);
  // (direction; keys; values; take[; mask]) over every key and value kind, take 1 to 3
  const char* calls[] = {"(1;G.kd;G.vf;2)", "(0;G.kd;G.vi;3)", "(1;G.kd;G.vf;1;G.m)", "(1;G.ks;G.vf;2)",
                         "(0;G.ks;G.vi;2;G.m)", "(1;G.ky;G.vf;2)", "(0;G.ky;G.vi;3;G.m)", "(3;G.kd;G.vf;2)",
                         "(5;G.kd;G.vf;2)", "(4;G.ks;G.vi;3;G.m)",
                         // laid out group after group: by ranges of groups past the bound
                         "(1;G.kd;G.vf;0N)", "(0;G.ky;G.vi;20;G.m)", "(3;G.ks;G.vf;20)", "(4;G.kd;G.vi;0N;G.m)",
                         // lists that stop at their groups' rows (n sublist)
                         "(9;G.kd;G.vf;2)", "(8;G.ks;G.vi;3;G.m)", "(13;G.kd;G.vf;2)", "(9;G.ky;G.vf;20)", "(8;G.kd;G.vi;0N)"};
  for (const char* c : calls) {
    std::string q = std::string("r:`gtop") + c + ";`ser r";
    gtop_slice_most = 8388608, gtop_lay_most = 262144;
    std::string slices = ev(q);
    ASSERT_EQ(slices.rfind("0x", 0), 0u) << c << ": " << slices;
    gtop_slice_most = 64, gtop_lay_most = 64;  // one slice's entries at most: the rows are partitioned
    EXPECT_EQ(ev(q), slices) << c;
    gtop_bucket_bytes = 256;  // and a few hundred buckets of a few entries each
    EXPECT_EQ(ev(q), slices) << c << " (small buckets)";
    gtop_bucket_bytes = 262144;
  }
  EXPECT_EQ(ev("#*`gtop(1;G.kd;G.vf;2)"), ev("#?G.kd"));
  // n sublist: the whole groups' sorted lists cut at n, no longer than the groups (sorted when whole)
  for (const char* c : {"1;G.kd;G.vf", "0;G.kd;G.vi", "1;G.ky;G.vf", "0;G.ks;G.vi"})
    for (const char* n : {"1", "2", "20"}) {
      std::string a = std::string("a:`gtop(") + c + ";0N);", b = std::string("b:`gtop(8+") + c + ";" + n + ");";
      EXPECT_EQ(ev(a + b + "(`ser b)~`ser(a 0;{(" + n + "&#x)#x}'a 1;a 2)"), ev("1b")) << c << " " << n;
    }
}

// dir 4 and 5: the groups of dir 0 and 1 in the order of their keys' grade (the null key first),
// through the slots (with and without the null key, slices and ranges) and through the groups
// of "count" (symbols; slots too sparse)
TEST_P(Gtop, KeysOrderIsTheFirstRowsOrderGraded) {
  if (*GetParam()) setenv("KORVI_THREADS", GetParam(), 1);
  const char* calls[][2] = {{"(5;G.kd;G.vf;2)", "(1;G.kd;G.vf;2)"}, {"(4;G.ks;G.vi;3;G.m)", "(0;G.ks;G.vi;3;G.m)"},
                            {"(5;G.ky;G.vf;1)", "(1;G.ky;G.vf;1)"}, {"(4;1000*G.kd;G.vf;2)", "(0;1000*G.kd;G.vf;2)"},
                            {"(5;G.kd;G.vi;0N)", "(1;G.kd;G.vi;0N)"}};
  for (auto& c : calls)
    for (uint64_t most : {8388608ull, 64ull}) {
      gtop_slice_most = most;
      std::string ko = ev(std::string("r:`gtop") + c[0] + ";`ser r");
      ASSERT_EQ(ko.rfind("0x", 0), 0u) << c[0] << ": " << ko;
      EXPECT_EQ(ko, ev(std::string("r:`gtop") + c[1] + ";`ser r@\\:<*r")) << c[0] << " " << most;
    }
}
INSTANTIATE_TEST_SUITE_P(Threads, Gtop, ::testing::Values("1", "3", ""),
                         [](const auto& i) { return std::string(*i.param ? i.param : "all"); });

}  // namespace
