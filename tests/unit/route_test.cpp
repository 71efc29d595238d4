// route_test.cpp: the harness of the query layer's routes. route_cases.k builds its cases from
// the table of aggregates (every aggregate alone, all at once, beside a lambda, as exec) over
// value types with nulls, key types, group counts and where clauses, and runs each through
// the route against the general path (QS.FP 0), in memory and over a partitioned copy, and the
// window join's words against the same words window by window, on 1, 3 and all threads, with
// each engine's switch forcing its decline. Each runs again with the engines' thresholds
// lowered (`agth 1), so that tables of a few dozen rows take the engines of many rows (the
// block engine, gmany, gradix, the chunked float sums, the partitioned hash tables, pagg's
// blocks, wj's blocks and moving windows) and split across threads, each merge between
// threads reached; large tables past the real thresholds where two fast routes meet. A case
// fails when its results differ in any way.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include "include/korvi.h"
#include "group/gagg.h"
#include "group/gagg_radix.h"
#include "group/agthresh.h"
#include "group/hpart.h"

extern uint8_t gkag_off;

namespace {

// a temporary folder removed afterwards
struct TmpDir {
  std::string path;
  TmpDir() {
    char t[] = "/tmp/korvi_routeXXXXXX";
    path = mkdtemp(t) ? t : "/tmp";
  }
  ~TmpDir() {
    if (path != "/tmp") system(("rm -rf '" + path + "'").c_str());
  }
};

// the display of src's value, or its error after "ERR "
std::string ev(const std::string& src) {
  korvi_handle h = korvi_eval_str(src.c_str());
  char* p = h ? korvi_format(h) : nullptr;
  std::string s = !h ? std::string("ERR ") + korvi_last_error() : p ? std::string(p) : "<null>";
  if (p) korvi_free(p);
  if (h) korvi_release(h);
  return s;
}

std::string here() {
  std::string f = __FILE__;
  return f.substr(0, f.rfind('/'));
}

// The classes the cases' results fall in, "c1 c2 c3": 1 the same text in other bytes (integer
// storage widths, the sign of NaN), 2 floats within rounding (the cases count it as 3), 3 a
// different answer. Classes 1 and 3 fail: every route gives the general path's integer widths
// and NaN bits, and float sums, averages and co-moments, in memory and partition by partition,
// the same bytes.
void expect_same(const std::string& cases, const char* what) {
  std::string c = ev("H.cls R:" + cases);
  ASSERT_EQ(c.rfind("ERR", 0), std::string::npos) << what << ": " << c;
  std::string n1 = c.substr(0, c.find(' ')), n3 = c.substr(c.rfind(' ') + 1);
  EXPECT_EQ(n1, "0") << what << ": classes " << c << "; first in other bytes: " << ev("5#R@&1={x 1}'R");
  EXPECT_EQ(n3, "0") << what << ": classes " << c << "; first differing: " << ev("5#R@&3={x 1}'R");
}

struct Route : ::testing::Test {
  static void SetUpTestSuite() {
    korvi_set_diagnostics(0);
    ASSERT_EQ(korvi_init((here() + "/../../lib").c_str()), 0) << korvi_last_error();
    ASSERT_EQ(ev("\\l " + here() + "/route_cases.k"), "::");
  }
  void TearDown() override {
    unsetenv("KORVI_THREADS");
    ag_thresh_set(false);
    gkag_off = 0;
    gagg_many_off = 0;
    gagg_slots_off = 0;
    gagg_lay_off = 0;
    ev("Q.PDN:1;Q.PFP:1;Q.PGN:33554432;QS.FP:1");
  }
};

void threads(const char* t) {
  if (*t) setenv("KORVI_THREADS", t, 1);
  else unsetenv("KORVI_THREADS");
}

// the name of a case on threads t, the thresholds lowered or not
std::string tname(const char* t, bool low) { return std::string("_t") + (*t ? t : "all") + (low ? "_low" : ""); }

// every key type, value type and group count in memory, on 1, 3 and all threads, at the real
// thresholds and lowered
struct RouteKeys : Route, ::testing::WithParamInterface<std::tuple<const char*, const char*, bool>> {};
TEST_P(RouteKeys, InMemoryAgainstGeneral) {
  threads(std::get<1>(GetParam()));
  ag_thresh_set(std::get<2>(GetParam()));
  expect_same(std::string("H.key1[40;`") + std::get<0>(GetParam()) + "]", std::get<0>(GetParam()));
}
INSTANTIATE_TEST_SUITE_P(All, RouteKeys,
                         ::testing::Combine(::testing::Values("long", "sym", "int", "short", "date", "char",
                                                              "float", "two", "expr", "wide", "twoj", "twod"),
                                            ::testing::Values("1", "3", ""), ::testing::Bool()),
                         [](const auto& i) {
                           return std::get<0>(i.param) + tname(std::get<1>(i.param), std::get<2>(i.param));
                         });

// plan against the route each case takes: the engine plan names for every aggregate is the one
// that gives it (QS.TKN), the general way where plan says so, over every key type, value type,
// group count, where and case of the harness, in memory on 1, 3 and all threads
void expect_plan(const std::string& cases, const char* what) {
  std::string c = ev("#P:" + cases);
  EXPECT_EQ(c, "0") << what << ": first where plan is not the route taken: " << ev("3#P");
}
struct RoutePlan : Route, ::testing::WithParamInterface<std::tuple<const char*, const char*>> {};
TEST_P(RoutePlan, PlanIsTheRouteTaken) {
  threads(std::get<1>(GetParam()));
  expect_plan(std::string("H.plan1[40;`") + std::get<0>(GetParam()) + "]", std::get<0>(GetParam()));
}
INSTANTIATE_TEST_SUITE_P(All, RoutePlan,
                         ::testing::Combine(::testing::Values("long", "sym", "int", "short", "date", "char",
                                                              "float", "two", "expr", "wide", "twoj", "twod"),
                                            ::testing::Values("1", "3", "")),
                         [](const auto& i) {
                           return std::string(std::get<0>(i.param)) + "_t" +
                                  (*std::get<1>(i.param) ? std::get<1>(i.param) : "all");
                         });
// over a partitioned copy: the dense way, per partition and joined as plan shows each column's
TEST_F(Route, PartitionedPlanIsTheRouteTaken) {
  TmpDir d;
  int i = 0;
  for (const char* kt : {"long", "sym"})
    for (const char* vt : {"long", "int", "short", "bool", "float", "real", "sym", "char", "date"}) {
      std::string db = d.path + "/db" + std::to_string(i++);
      expect_plan("H.pplan[\"" + db + "\";40;5;`" + kt + ";`" + vt + "]", (std::string(kt) + " " + vt).c_str());
    }
}
// a boolean key from IPC bytes and ranges as keys and values: plan and the run agree
TEST_F(Route, PlanKnowsTheKeysEnginesTake) {
  ev("b:-9!0x010000001200000001000400000001000100;t:([]k:b;j:1 1 2 2;v:1 2 3 4;r:`int$!4)");
  for (const char* q : {"select s:sum v by k from t", "select s:sum v by k,j from t", "select s:sum v by r from t",
                        "select s:sum r, m:max r by j from t", "select s:2#{x@>x} r by j from t"}) {
    std::string p = ev(std::string("(plan \"") + q + "\")`engine");
    ev(std::string(". qrw \"") + q + "\"");
    EXPECT_EQ(p, ev("QS.TKN")) << q;
  }
  EXPECT_EQ(ev("(plan \"select s:sum v by k from t\")`reason"), ",\"key k: type b\"");
}

// each engine's switch forces its decline: several keys without gkag's fold (tuple codes),
// several aggregates without gmany (one call each), symbols without their slots
TEST_F(Route, GkagOffGivesTupleCodes) {
  const char* wide = "#`gkag((100000?100000;100000?1000);`sum`count;(100000#1;100000#2))";
  EXPECT_EQ(ev(wide), "2");  // folded
  gkag_off = 1;
  EXPECT_EQ(ev(wide), "3");  // tuple codes
  expect_same("H.key1[40;`two]", "gkag_off");
  expect_same("H.key1[40;`wide]", "gkag_off");
}
TEST_F(Route, GaggManyOffGivesOneCallEach) {
  gagg_many_off = 1;
  expect_same("H.key1[40;`long]", "gagg_many_off");
}
TEST_F(Route, LayOffGoesTheGeneralWay) {
  gagg_lay_off = 1;
  expect_same("H.key1[40;`long]", "gagg_lay_off");
  expect_same("H.key1[40;`wide]", "gagg_lay_off");
}
TEST_F(Route, SlotsOffHashesSymbols) {
  gagg_slots_off = 1;
  expect_same("H.key1[40;`sym]", "gagg_slots_off");
}

// many rows with null keys (long, int, symbol) and null values, where the engines of many rows
// take them: the one pass of several aggregates, the chunked float sums, the sorted groups and,
// its least lowered, the partitioned engine of many keys; on 1, 3 and all threads
struct RouteNulls : Route, ::testing::WithParamInterface<const char*> {};
TEST_P(RouteNulls, NullKeysAndValuesAgainstGeneral) {
  threads(GetParam());
  uint64_t least = ag_th.span;
  ag_th.span = 1024;
  // (3 symbol groups: the chunked sums' few slots, through copies on the stack)
  for (const char* c : {"5;`long;`long", "5;`int;`float", "5;`sym;`float", "5;`long;`int", "1200;`long;`float",
                        "1200;`int;`long", "3;`sym;`float", "3;`sym;`long"})
    expect_same(std::string("H.big[70000;") + c + "]", c);
  // infinities kept: the exact sums' engines decline those aggregates to the general path
  for (const char* c : {"5;`long;`float", "1200;`long;`float"})
    expect_same(std::string("H.bigi[70000;") + c + "]", c);
  // longs past 2^53: averages of the floats they convert to, on the chunked sums (5 groups),
  // the one pass and the partitioned engine (1200)
  for (const char* c : {"5;`long", "1200;`long", "5;`int", "3;`sym"}) expect_same(std::string("H.bigl[70000;") + c + "]", c);
  ag_th.span = least;
}

// the weighted aggregates in the engines of many rows: the one pass of several (5 groups) and
// the partitioned one (1200, its least lowered) take them beside a sum, over float and integer
// pairs; a weight or a product that is infinite declines the one pass (the call then gives
// each aggregate by itself), one beside a null value does not
void weighted(const std::string& n) {
  const char* call = "{[t]#`gagg (`sum`wavg`wsum;t`k;(t`v;(t`w;t`v);(t`w;t`v)))}";
  const char* icall = "{[t]#`gagg (`sum`wavg;t`k;(t`v;(t`w;t`v)))}";
  for (const char* G : {"5", "1200"}) {
    ev("W.g:" + n + "?" + G + ";W.t:+`k`v`w!(H.nk[`long;W.g];H.ni H.val[`float;W.g];H.ni@|H.val[`float;W.g])");
    EXPECT_EQ(ev(std::string(call) + " W.t"), "3") << G;
    EXPECT_EQ(ev("(plan \"select s:sum v, a:wavg[w;v], b:wsum[w;v] by k from W.t\")`engine"), "`gmany`gmany`gmany") << G;
    ev(std::string("W.i:+`k`v`w!(H.nk[`long;W.g];H.val[`long;W.g];H.val[`int;W.g])"));
    EXPECT_EQ(ev(std::string(icall) + " W.i"), "3") << G;
    // integer weights of float values (summed as integers by the word), against the general path
    ev("W.m:+`k`v`w!(H.nk[`long;W.g];H.ni H.val[`float;W.g];|H.val[`long;W.g])");
    EXPECT_EQ(ev(std::string(icall) + " W.m"), "3") << G;
    expect_same("{[t]a:`s`a`b!((,`sum;,`v);(,`wavg;,`w;,`v);(,`wavg;,`v;,`w));b:(,`k)!,,`k;"
                "r:H.cmp[H.q[t;();b;a];H.gen[t;();b;a]];$[r;,(0;r);()]}W.m", G);
    ev("W.t[`w]:@[W.t`w;7;:;0w]");  // beside a null value: left out
    EXPECT_EQ(ev(std::string(call) + " W.t"), "3") << G;
    // an infinite product: the one pass declines and the call gives each aggregate by itself,
    // the general path's values
    ev("W.t[`v]:@[W.t`v;9;:;2.0];W.t[`w]:@[W.t`w;9;:;0w]");
    EXPECT_EQ(ev(std::string(call) + " W.t"), "3") << G;
    expect_same("{[t]a:`s`a`b!((,`sum;,`v);(,`wavg;,`w;,`v);(,`wsum;,`w;,`v));b:(,`k)!,,`k;"
                "r:H.cmp[H.q[t;();b;a];H.gen[t;();b;a]];$[r;,(0;r);()]}W.t", G);
  }
}
TEST_F(Route, WeightedTakeTheEnginesOfMany) {
  uint64_t least = ag_th.span;
  ag_th.span = 1024;
  weighted("70000");
  ag_th.span = least;
}
// the same over a few hundred rows, the thresholds lowered
TEST_F(Route, WeightedTakeTheEnginesOfManyLowered) {
  ag_thresh_set(true);
  weighted("600");
}
INSTANTIATE_TEST_SUITE_P(Threads, RouteNulls, ::testing::Values("1", "3", ""),
                         [](const auto& i) { return std::string(*i.param ? i.param : "all"); });

// many distinct keys over a wide span, float keys (as the long keys of their bits) and longs:
// the partitioned hash tables, their least lowered, on one thread as on several, float sums
// and averages summed there
struct RouteManyKeys : Route, ::testing::WithParamInterface<const char*> {};
TEST_P(RouteManyKeys, WideKeysAgainstGeneral) {
  threads(GetParam());
  uint64_t least = ag_th.hpart;
  ag_th.hpart = 4096;
  for (const char* c : {"10000;`float;`float", "10000;`wide;`long"}) expect_same(std::string("H.big[70000;") + c + "]", c);
  ag_th.hpart = least;
}
INSTANTIATE_TEST_SUITE_P(Threads, RouteManyKeys, ::testing::Values("1", "3", ""),
                         [](const auto& i) { return std::string(*i.param ? i.param : "all"); });

// the counts of distinct values: the harness's small tables through many partitions and
// split across threads (the thresholds lowered) and, sorted by their key, as runs; then many
// rows by many keys, one a row and few symbols, on the pool; on 1, 3 and all threads
struct RouteDistinct : Route, ::testing::WithParamInterface<const char*> {};
TEST_P(RouteDistinct, PartitionsAgainstGeneral) {
  threads(GetParam());
  ag_thresh_set(true);
  for (const char* kt : {"long", "sym", "int", "short", "date", "float", "two", "expr"})
    expect_same(std::string("H.dist1[0;40;`") + kt + "]", kt);
  for (const char* kt : {"long", "sym", "date", "two", "expr"}) expect_same(std::string("H.dist1[1;40;`") + kt + "]", kt);
  ag_thresh_set(false);
  for (const char* c : {"0;100000;30000;`long;`long", "0;70000;0;`int;`float", "0;150000;5;`sym;`sym", "0;150000;1200;`long;`date",
                        "1;100000;30000;`long;`long", "1;150000;5;`sym;`float", "1;150000;1200;`int;`date"})
    expect_same(std::string("H.dbig[") + c + "]", c);
}
INSTANTIATE_TEST_SUITE_P(Threads, RouteDistinct, ::testing::Values("1", "3", ""),
                         [](const auto& i) { return std::string(*i.param ? i.param : "all"); });

// the cases of RouteNulls and RouteManyKeys over a few hundred rows, the thresholds lowered:
// the one pass of several aggregates, the chunked float sums, gradix and the partitioned hash
// tables in blocks of a few rows and across threads, with null keys and values, infinities and
// longs past 2^53
struct RouteSmall : Route, ::testing::WithParamInterface<const char*> {};
TEST_P(RouteSmall, EnginesOfManyRowsOnFewAgainstGeneral) {
  threads(GetParam());
  ag_thresh_set(true);
  for (const char* c : {"5;`long;`long", "5;`int;`float", "5;`sym;`float", "5;`long;`int", "60;`long;`float",
                        "60;`int;`long", "1200;`long;`float", "3;`sym;`float", "3;`sym;`long", "10000;`float;`float",
                        "10000;`wide;`long", "600;`sym;`long"})
    expect_same(std::string("H.big[600;") + c + "]", c);
  for (const char* c : {"5;`long;`float", "60;`long;`float"}) expect_same(std::string("H.bigi[600;") + c + "]", c);
  for (const char* c : {"5;`long", "60;`long", "5;`int", "3;`sym"}) expect_same(std::string("H.bigl[600;") + c + "]", c);
}
INSTANTIATE_TEST_SUITE_P(Threads, RouteSmall, ::testing::Values("1", "3", ""),
                         [](const auto& i) { return std::string(*i.param ? i.param : "all"); });

// the route's own switch: every column the general way, the reason shown
TEST_F(Route, GeneralSwitchIsTheRouteOfEveryColumn) {
  ev("t:([]k:1 2 1;v:1 2 3)");
  EXPECT_EQ(ev("(plan \"select s:sum v by k from t\")`engine"), ",`gagg");
  ev("QS.FP:0");
  EXPECT_EQ(ev("(plan \"select s:sum v by k from t\")`reason"), ",\"QS.FP 0\"");
}

// partitioned against the same rows in memory on the general path: by keys, by the partition
// column and by nothing, with conditions on the partition column and others; the dense way,
// per partition and joined, each way's switch turning it off in turn
struct RouteParts : Route, ::testing::WithParamInterface<std::tuple<const char*, bool>> {};
TEST_P(RouteParts, PartitionedAgainstGeneral) {
  TmpDir d;
  std::string sw = std::get<0>(GetParam());
  ag_thresh_set(std::get<1>(GetParam()));
  ev(sw == "dense" ? "" : sw == "perpart" ? "Q.PDN:0" : sw == "joined" ? "Q.PDN:0;Q.PFP:0" : "Q.PGN:-1");
  int i = 0;
  for (const char* kt : {"long", "sym"})
    for (const char* vt : {"long", "float", "int"}) {
      std::string db = d.path + "/db" + std::to_string(i++);
      expect_same("H.prun[\"" + db + "\";40;5;`" + kt + ";`" + vt + "]", (sw + " " + kt + " " + vt).c_str());
    }
}
INSTANTIATE_TEST_SUITE_P(All, RouteParts,
                         ::testing::Combine(::testing::Values("dense", "perpart", "joined", "pgn"), ::testing::Bool()),
                         [](const auto& i) {
                           return std::string(std::get<0>(i.param)) + (std::get<1>(i.param) ? "_low" : "");
                         });

// the window join's words against the same words window by window: every value type, windows
// of one time to the whole group, with and without the prevailing quote, on 1, 3 and all
// threads; lowered, the blocks of a few trades split across threads and windows of two rows
// moved along
struct RouteWindows : Route, ::testing::WithParamInterface<std::tuple<const char*, bool>> {};
TEST_P(RouteWindows, WordsAgainstWindowByWindow) {
  threads(std::get<0>(GetParam()));
  ag_thresh_set(std::get<1>(GetParam()));
  for (const char* c : {"60;40;3", "400;300;7", "2000;600;2"}) expect_same(std::string("H.wrun[") + c + "]", c);
}
INSTANTIATE_TEST_SUITE_P(All, RouteWindows, ::testing::Combine(::testing::Values("1", "3", ""), ::testing::Bool()),
                         [](const auto& i) { return tname(std::get<0>(i.param), std::get<1>(i.param)).substr(1); });

// large tables where two fast routes meet (the general path would take too long): several
// aggregates in one call against each alone, gkag's fold against the tuple codes, the dense
// way against the one per partition, on all threads and on one
struct RouteLarge : Route, ::testing::WithParamInterface<const char*> {};
TEST_P(RouteLarge, FastRoutesMeet) {
  threads(GetParam());
  ev("L.t:H.tb[300000;1000;`long;`float];L.t[`k2]:H.key[`sym;300000?50];L.b1:(,`k)!,,`k;L.b2:`k`k2!(,`k;,`k2)");
  // the lists from the table: the aggregates of one column gmany takes (one pass), every
  // other one (each group's values, the weighted ones, the co-moments), those gkag folds over
  // the sorted tuples, and those the partitioned engine of very many keys takes
  ev("L.a:H.AR w@&1=QS.ar[;`nargs]'w:H.ON`gmany");
  ev("L.v:H.AR QS.AN@&~QS.AN in H.ON[`gmany]@&1=QS.ar[;`nargs]'H.ON`gmany");
  ev("L.A:L.a,L.v;L.K:H.AR H.ON`gkag");
  const char* run = "{[b;c;a]H.q[L.t;c;b;a]}";
  const char* qs = "'[(L.b1;L.b1;L.b2;L.b2;L.b2);(();,(>;,`u;50);();((>;,`u;30);(<;,`u;80));,(>;,`u;50));(L.A;L.A;L.K;5#L.K;L.K)]";
  ev(std::string("L.r1:") + run + qs);
  EXPECT_EQ(ev("?QS.ce QS.rt[+L.t;();L.b1;L.a]"), ",`gmany");
  EXPECT_EQ(ev("?QS.ce QS.rt[+L.t;();L.b1;L.A]"), "`gmany`gagg`gmed`gcvm");
  EXPECT_EQ(ev("?QS.ce QS.rt[+L.t;();L.b2;L.K]"), ",`gkag");
  // very many keys (the partitioned engine of several aggregates), and without a mask
  ev("L.hw:H.AR H.ON`gradix");
  ev("L.h:L.t;L.h[`k]:300000?300000;L.h1:{H.q[L.h;x;L.b1;L.hw]}'(();,(>;,`u;50))");
  EXPECT_EQ(ev("?QS.ce QS.rt[+L.t;();L.b1;L.v]"), "`gmed`gcvm");
  gagg_many_off = 1;
  gkag_off = 1;
  ev(std::string("L.r2:") + run + qs);
  ev("L.h2:{H.q[L.h;x;L.b1;L.hw]}'(();,(>;,`u;50))");
  expect_same("{(x;y)}'[!2;H.cmp'[L.h1;L.h2]]@&0<H.cmp'[L.h1;L.h2]", "gradix against one by one");
  EXPECT_EQ(ev("{`m~@x}'L.r1,L.r2"), "1 1 1 1 1 1 1 1 1 1") << ev("L.r1");
  expect_same("{(x;y)}'[!5;H.cmp'[L.r1;L.r2]]@&0<H.cmp'[L.r1;L.r2]", "gmany and gkag against one by one");
  TmpDir d;
  ev("H.db[\"" + d.path + "/db\";L.t]");
  ev("L.p1:{H.pq[x;(,`k2)!,,`k2;L.a]}'(();,(>;,`date;2021.01.01))");
  EXPECT_EQ(ev("?(Q.prt[pt;();(,`k2)!,,`k2;L.a])`w"), ",`pagg");
  // the weighted ones dense too: their exact sums of products and of weights over the pairs
  EXPECT_EQ(ev("?(Q.prt[pt;();(,`k2)!,,`k2;L.hw])`w"), ",`pagg") << ev("(Q.prt[pt;();(,`k2)!,,`k2;L.hw])`y");
  ev("L.p5:{H.pq[x;(,`k2)!,,`k2;L.hw]}'(();,(>;,`date;2021.01.01))");
  ev("Q.PDN:0;Q.PGN:-1");
  EXPECT_EQ(ev("?(Q.prt[pt;();(,`k2)!,,`k2;L.a])`w"), ",`ppart") << ev("(Q.prt[pt;();(,`k2)!,,`k2;L.a])`y");
  ev("L.p2:{H.pq[x;(,`k2)!,,`k2;L.a]}'(();,(>;,`date;2021.01.01))");
  EXPECT_EQ(ev("{`m~@x}'L.p1,L.p2"), "1 1 1 1") << ev("L.p1");
  expect_same("{(x;y)}'[!2;H.cmp'[L.p1;L.p2]]@&0<H.cmp'[L.p1;L.p2]", "pagg against per partition");
  // the weighted ones per partition (their exact sums' terms combined) against the general path
  EXPECT_EQ(ev("?(Q.prt[pt;();(,`k2)!,,`k2;L.hw])`w"), ",`ppart") << ev("(Q.prt[pt;();(,`k2)!,,`k2;L.hw])`y");
  ev("L.p3:{H.pq[x;(,`k2)!,,`k2;L.hw]}'(();,(>;,`date;2021.01.01))");
  ev("L.p4:{H.pg[x;(,`k2)!,,`k2;L.hw]}'(();,(>;,`date;2021.01.01))");
  EXPECT_EQ(ev("{`m~@x}'L.p3"), "1 1") << ev("L.p3");
  expect_same("{(x;y)}'[!2;H.cmp'[L.p3;L.p4]]@&0<H.cmp'[L.p3;L.p4]", "per partition against general");
  expect_same("{(x;y)}'[!2;H.cmp'[L.p5;L.p4]]@&0<H.cmp'[L.p5;L.p4]", "pagg against general");
}
INSTANTIATE_TEST_SUITE_P(Threads, RouteLarge, ::testing::Values("1", "3", ""),
                         [](const auto& i) { return std::string(*i.param ? i.param : "all"); });

}  // namespace
