// Amend stores: the hand-back of ixfl after a failing function (values, type and attribute
// exactly as before), the amend nesting counter seen by user code and restored on every exit,
// and the in-place store of a uniquely held vector.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <vector>
#include "runtime/k.h"
#include "runtime/eval.h"
#include "runtime/globals.h"
#include "runtime/err.h"
#include "language/apply.h"
#include "language/amend.h"
#include "language/verbs.h"
#include "lists/lists.h"
#include "arith/cast.h"

struct Amend : ::testing::Test {
  static void SetUpTestSuite() { setenv("KORVI_DIAG", "0", 1); kinit(); }
  void TearDown() override { err_clear(); nsq = 0; }
};

static K lv(std::vector<int64_t> v) {
  K x = an((uint32_t)v.size(), T_LONG);
  for (size_t i = 0; i < v.size(); i++) pJ(x)[i] = v[i];
  return x;
}
static K ev(const char* s) { return evn(s, s + strlen(s), 0); }

// nsq as user code sees it, and a failure on the third call
static uint32_t seen[8];
static int calls;
static K probe(K x) {
  seen[calls & 7] = nsq;
  if (++calls == 3) return et(x);
  return x;
}

TEST_F(Amend, IxflHandsBackExactlyAfterFailingAtTheThirdOfFive) {
  struct Case { const char* f; int type; };
  // the first two stores leave the vector as it is, widen it, or turn it into a general list
  const Case cases[] = {{"{$[x=30;`a+1;x+1]}", T_LONG}, {"{$[x=30;`a+1;x*1000]}", T_BYTE},
                        {"{$[x=30;`a+1;2.5]}", T_LONG}, {"{$[x=30;`a+1;`s]}", T_SHORT}};
  for (const Case& c : cases) {
    K f = ev(c.f);
    ASSERT_TRUE(f) << c.f;
    K x = lv({10, 20, 30, 40, 50});
    if (c.type != T_LONG) x = ct(c.type, x);
    HD(x)->attr = A_SORTED;
    K k = lv({0, 1, 2, 3, 4});
    K out = 0;
    nsq = 7;
    K r = ixfl(x, k, f, 0, &out);
    EXPECT_EQ(r, 0u) << c.f;
    EXPECT_EQ(nsq, 7u) << c.f;
    ASSERT_TRUE(out) << c.f;
    EXPECT_EQ(tp(out), c.type) << c.f;
    EXPECT_EQ(attr(out), A_SORTED) << c.f;
    K want = c.type == T_LONG ? lv({10, 20, 30, 40, 50}) : ct(c.type, lv({10, 20, 30, 40, 50}));
    EXPECT_EQ(mtc_(out, want), 1) << c.f;
    m0(want);
    m0(out);
    m0(k);
    m0(f);
    err_clear();
  }
}

TEST_F(Amend, IxflOutOfRangeHandsBackBeforeAnyCall) {
  K x = lv({1, 2, 3}), k = lv({0, 3}), out = 0;
  calls = 0;
  K r = ixfl(x, k, aext((void*)probe, 1), 0, &out);
  EXPECT_EQ(r, 0u);
  ASSERT_TRUE(out);
  K want = lv({1, 2, 3});
  EXPECT_EQ(mtc_(out, want), 1);
  m0(want);
  m0(out);
  m0(k);
}

TEST_F(Amend, NsqIsZeroForUserCodeAndRestoredOnEveryExit) {
  K f = aext((void*)probe, 1);
  // the fold of @ over several positions, the dict upsert, the depth recursion and ixfl: each
  // succeeding (two calls) and failing (third call)
  const char* idx[] = {"0 1", "0 1 2"};
  for (int fail = 0; fail < 2; fail++) {
    K targets[4] = {ev("(1;2.5;`a)"), ev("`a`b`c!1 2 3"), ev("(1 2 3;4 5 6)"), lv({1, 2, 3})};
    for (int t = 0; t < 4; t++) {
      calls = 0;
      memset(seen, 0xff, sizeof seen);
      nsq = 3;
      K i = t == 1 ? ev(fail ? "`a`b`d" : "`a`d") : ev(idx[fail]);
      K r;
      if (t == 2) {
        K p = an(2, T_LIST);
        pK(p)[0] = i;
        pK(p)[1] = ai(0);
        r = d3(targets[t], p, f);
        m0(p);
      } else if (t == 3) {
        K out = 0;
        r = ixfl(targets[t], i, f, 0, &out);
        m0(out);
        m0(i);
      } else {
        K a[3] = {targets[t], i, f};
        r = a8(a, 3);
        m0(i);
      }
      EXPECT_EQ(nsq, 3u) << t << " " << fail;
      EXPECT_EQ(r == 0, fail == 1) << t;
      for (int c = 0; c < calls && c < 8; c++) EXPECT_EQ(seen[c], 0u) << t << " call " << c;
      m0(r);
      err_clear();
    }
  }
}

TEST_F(Amend, UniquelyHeldVectorsAreStoredInPlace) {
  K x = lv({1, 2, 3, 4});
  K k = lv({0, 2});
  K a[4] = {x, k, av2(V_PLUS), ai(10)};
  K r = a8(a, 4);
  EXPECT_EQ(r, x);
  EXPECT_EQ(pJ(r)[0], 11);
  EXPECT_EQ(pJ(r)[2], 13);
  // shared: the original stays
  K y = mR(r);
  K b[4] = {r, k, av2(V_COLON), ai(0)};
  K s = a8(b, 4);
  EXPECT_NE(s, y);
  EXPECT_EQ(pJ(y)[0], 11);
  EXPECT_EQ(pJ(s)[0], 0);
  m0(s);
  m0(y);
  m0(k);
}

// the resolved records of paths: the answer (levels, bit 8 a global whose record ends before
// the path, bit 9 a name on the way, or minus a check code), kinds and positions (-9 marks the
// position vector of several keys, checked by its items)
TEST_F(Amend, ResolvedRecordsOfPaths) {
  struct Case {
    const char* x; const char* i; const char* y; int g; int answer; std::vector<int> kinds; std::vector<int64_t> pos;
  };
  const char* tb = "([]a:1 2 3;b:4 5 6)";
  const Case cases[] = {
      {"(1 2 3;4 5 6)", "(1;2)", "9", 0, 2, {0, 0}, {1, 2}},
      {"(1 2 3;4 5 6)", "1 2", "9", 0, 2, {0, 0}, {1, 2}},
      {"(1 2 3;4 5 6)", "(1;5)", "9", 0, -1, {}, {}},
      {"(1 2 3;4 5 6)", "(1;0 1)", "9", 0, 2, {0, 3}, {1, -1}},
      {"(1 2 3;4 5 6)", "(1;0 1)", "7 8 9", 0, -2, {}, {}},
      {"(1 2 3;4 5 6)", "(1;0 3)", "9", 0, -1, {}, {}},
      {"(1 2 3;4 5 6)", ",0 1", "9", 0, 0, {}, {}},
      {"(1 2 3;(4 5;6 7))", "(1;::;0)", "9", 1, 2 | 0x100, {0, 3}, {1, -1}},
      {"(`a`b;`c`d)", "(0;1;0)", "5", 0, -3, {}, {}},
      {"`a`b!(1 2;3 4)", ",`c", "1", 0, 1, {1}, {2}},
      {"`a`b!(1 2;3 4)", "(`b;1)", "1", 0, 2, {1, 0}, {1, 1}},
      {"`a`b!(1 2;3 4)", "(`c;0)", "1", 0, 2, {7, 0}, {2, 0}},
      {"`a`b!((1 2;3);4)", "(`c;0;0)", "1", 0, 1, {4}, {2}},
      {"`a`b!((1 2;3);4)", "(`c;0;0)", "1", 1, 1 | 0x100, {4}, {2}},
      {"`a`b!(1 2;3 4)", "(`c;5)", "1", 0, -1, {}, {}},
      {"`a`b!(1 2;3 4)", "(`a`b;0)", "7", 1, 1 | 0x100, {9}, {-9}},
      {"`a`b!(1 2;3 4)", "(`a`b;0)", "(1;2;3)", 0, -2, {}, {}},
      {"(\"x\";`a`b!(1 2;(3 4;5 6)))", "(1;`b;1;0)", "1", 0, 4, {0, 1, 0, 0}, {1, 1, 1, 0}},
      {"`a`b!(1 2;`c`d!3 4)", "`b`d", "1", 0, 2, {1, 1}, {1, 1}},
      {tb, "(1;`b)", "9", 0, 1, {6}, {1, 1}},
      {tb, "(5;`b)", "9", 0, -1, {}, {}},
      {tb, "(1;`c)", "9", 0, 0, {}, {}},
      {tb, ",`a", "9", 0, 1, {2}, {0}},
      {tb, ",`c", "7 8 9", 0, 1, {2}, {2}},
      {tb, ",`a", "1 2", 0, -2, {}, {}},
      {tb, "(`a;1)", "9", 0, 2, {2, 0}, {0, 1}},
      {tb, "(`c;0)", "9", 0, 2, {8, 0}, {2, 0}},
      {tb, "(`c;0 1)", "9", 0, 1, {5}, {2}},
      {tb, ",1", "9", 0, 1, {3}, {1}},
      {"(`x;1 2)", "(0;1)", "5", 1, 2 | 0x200, {0, 3}, {0, -1}},
  };
  for (const Case& c : cases) {
    K x = ev(c.x), i = ev(c.i), y = ev(c.y);
    ASSERT_TRUE(x && i && y) << c.x << " " << c.i;
    uint8_t kinds[8];
    int64_t pos[8];
    int e = ixwk(x, i, y, 1, c.g, kinds, pos);
    EXPECT_EQ(e, c.answer) << c.x << " " << c.i;
    for (int k = 0; k < (e & 255) && k < (int)c.kinds.size(); k++) {
      EXPECT_EQ(kinds[k], c.kinds[k]) << c.i << " level " << k;
      if (c.pos[k] == -9) {
        K want = ev("0 1");
        EXPECT_EQ(mtc_((K)pos[k], want), 1) << c.i;
        m0(want);
      } else {
        EXPECT_EQ(pos[k], c.pos[k]) << c.i << " level " << k;
      }
      if (kinds[k] == 6) { EXPECT_EQ(pos[k + 1], c.pos[k + 1]) << c.i << " column"; }
    }
    if (e > 0) ixrel(kinds, pos, e);
    m0(x);
    m0(i);
    m0(y);
    err_clear();
  }
  // a 9-level path is never resolved, only checked
  K n = ev("(,(,(,(,(,(,(,(,1 2))))))))"), p = ev("0 0 0 0 0 0 0 0 1");
  uint8_t kinds[8];
  int64_t pos[8];
  EXPECT_EQ(ixwk(n, p, ai(1), 1, 0, kinds, pos), 0);
  EXPECT_EQ(ixwk(n, p, ai(1), 1, 1, kinds, pos), 0);
  m0(n);
  m0(p);
}

// the walks along a record: the item there now, a new key read as nulls, rows of a table
TEST_F(Amend, WalksAlongRecords) {
  struct Case { const char* x; const char* i; const char* want; int na; };
  const Case cases[] = {
      {"(1 2 3;4 5 6)", "(1;2)", "6", 0},
      {"`a`b!(1 2;3 4)", ",`c", "0N 0N", 1},
      {"`a`b!(1 2;3 4)", "(`b;1)", "4", 0},
      {"([]a:1 2 3;b:4 5 6)", "(1;`b)", "5", 0},
      {"([]a:1 2 3;b:4 5 6)", ",1", "`a`b!2 5", 0},
      {"([]a:1 2 3;b:4 5 6)", ",`a", "1 2 3", 0},
      {"([]a:1 2 3;b:4 5 6)", ",`c", "0N 0N 0N", 1},
  };
  for (const Case& c : cases) {
    K x = ev(c.x), i = ev(c.i), want = ev(c.want);
    uint8_t kinds[8];
    int64_t pos[8];
    int e = ixwk(x, i, ai(0), 0, 0, kinds, pos);
    ASSERT_GT(e, 0) << c.i;
    EXPECT_EQ(ixna(x, i, kinds, pos, e), c.na) << c.i;
    K v = ixit(x, i, kinds, pos, e);
    ASSERT_TRUE(v) << c.i;
    EXPECT_EQ(mtc_(v, want), 1) << c.i;
    m0(v);
    m0(want);
    m0(x);
    m0(i);
  }
  // a row path followed through the row dict: ixrr from level 0, the record's kind 0 becomes 3
  K t = ev("([]a:1 2;b:(`c`d!3 4;`c`d!5 6))"), i = ev("(1;`b;`d)");
  uint8_t kinds[8] = {0};
  int64_t pos[8];
  K v = ixit(t, i, kinds, pos, 0);
  ASSERT_TRUE(v);
  EXPECT_EQ(kinds[0], 3);
  EXPECT_EQ(mtc_(v, ai(6)) || (tp(v) == T_JA && bxj(v) == 6), 1);
  m0(v);
  K j = ev("(5;`b;`d)");
  EXPECT_EQ(ixrr(t, j, 0, 3), 0u);
  m0(j);
  m0(i);
  m0(t);
}

// one key of a dict resolved alone: its position, the key count for a new key, nothing for
// several keys; list-like symbol keys only as a one-item vector
TEST_F(Amend, SingleKeyResolution) {
  struct Case { const char* x; const char* k; bool wrap; int km; int kn; int64_t pos; };
  const Case cases[] = {
      {"1 2 3!4 5 6", "2", true, 1, 1, 1},          {"1 2 3!4 5 6", "9", true, 1, 1, 3},
      {"1 2 3!4 5 6", ",9", false, 1, 1, 3},        {"1 2 3!4 5 6", "1 2", true, 0, 0, 0},
      {"`a`b!(1 2;3 4)", "`b", false, 1, 1, 1},     {"`a`b!(1 2;3 4)", ",`c", false, 1, 1, 2},
      {"`a`b!(1 2;3 4)", ",`c", true, 0, 0, 0},     {"`a`b!([]c:1 2)", "`a", false, 0, 0, 0},
      {"([k:1 2]v:3 4)", "1", true, 0, 0, 0},       {"((1;2);3)!4 5", "(1;2)", true, 1, 1, 0},
  };
  for (const Case& c : cases) {
    K x = ev(c.x), i = ev(c.k);
    ASSERT_TRUE(x && i) << c.x << " " << c.k;
    if (c.wrap) i = aA1(i);  // the path of x[k]
    uint8_t kinds[8];
    int64_t pos[8];
    EXPECT_EQ(ixkm(x, i, kinds, pos), c.km) << c.x << " " << c.k;
    if (c.km == 1) {
      EXPECT_EQ(kinds[0], 1);
      EXPECT_EQ(pos[0], c.pos) << c.k;
    }
    EXPECT_EQ(ixkn(x, i, kinds, pos), c.kn) << c.x << " " << c.k;
    m0(x);
    m0(i);
  }
}

// step dicts on the dot-amend of a global: an existing key keeps its resolved level, a new key
// of the keys' type raises 'step and one of another type 'type, at any depth
TEST_F(Amend, StepDictRuleOnResolvedPaths) {
  K d = ev("`s#10 20 30!(1 2;3 4;5 6)");
  ASSERT_EQ(attr(d), A_SORTED);
  struct Case { const char* i; int want; const char* err; };
  const Case cases[] = {{",20", 1, ""}, {",25", -5, "step"}, {"25 0", -5, "step"}, {",`a", -5, "type"}, {"20 1", 0, ""}};
  for (const Case& c : cases) {
    K i = ev(c.i);
    K a[4] = {d, i, av2(V_COLON), ai(9)};
    uint8_t kinds[8];
    int64_t pos[8];
    err_clear();
    EXPECT_EQ(ixs8(d, a, 4, 0, kinds, pos, 0), c.want) << c.i;
    if (*c.err) { EXPECT_NE(strstr(err_ptr(), c.err), nullptr) << c.i; }
    m0(i);
  }
  m0(d);
}

// the undo of an appended key: counts, types and attributes as they were
TEST_F(Amend, UndoOfAnAppendedKey) {
  K d = ev("`a`b!`s#1 2");
  HD(pK(d)[1])->attr = A_SORTED;
  K want = ev("`a`b!1 2");
  d = mut(d);
  pK(d)[0] = psh(pK(d)[0], asym(us("c")));
  pK(d)[1] = psh(pK(d)[1], ev("1.5"));
  ASSERT_EQ(tp(pK(d)[1]), T_LIST);
  d = ixtr(d, 2, T_SYM, 0, tp(pK(want)[1]), A_SORTED, 0, 0);
  ASSERT_TRUE(d);
  EXPECT_EQ(mtc_(d, want), 1);
  EXPECT_EQ(tp(pK(d)[1]), tp(pK(want)[1]));
  EXPECT_EQ(attr(pK(d)[1]), A_SORTED);
  m0(d);
  m0(want);
}

// a nested assignment of a global while a typed store of it is in progress answers 'type and
// leaves it alone; under a guarded general amend that allows re-entry a dot-amend goes on
TEST_F(Amend, NestedAssignmentDuringATypedStore) {
  K g = ev("g:(1 2;3 4)");
  m0(g);
  int32_t s = gi(asym(us("g")));
  ASSERT_GE(s, 0);
  K* slot = &gv[s];
  AmendGuard ge = {slot, ixgs, 0, 0};
  ixgs = &ge;
  K i = ev("(0;1)"), before = mR(*slot);
  EXPECT_EQ(ixca(slot, *slot, i, ai(9), 0, 1), 3);
  EXPECT_EQ(*slot, before);
  K a[4] = {asym(us("g")), i, av2(V_COLON), ai(9)};
  EXPECT_EQ(d8(a, 4), 0u);
  EXPECT_NE(strstr(err_ptr(), "type"), nullptr);
  err_clear();
  ge.generic = 1, ge.reentry = 1;
  K a2[4] = {asym(us("g")), i, av2(V_COLON), ai(9)};
  K r = d8(a2, 4);
  ixgs = ge.next;
  ASSERT_TRUE(r);
  K want = ev("(1 9;3 4)");
  EXPECT_EQ(mtc_(r, want), 1);
  K old = ev("(1 2;3 4)");
  EXPECT_EQ(mtc_(before, old), 1);
  m0(old);
  m0(want);
  m0(r);
  m0(before);
  m0(i);
}

// a failing dyad at the end of a resolved path hands the target back, every level intact
TEST_F(Amend, TypedStoreHandsBackOnFailure) {
  K x = ev("(1 2;(3 4;5 6))"), i = ev("(1;0;1)");
  uint8_t kinds[8];
  int64_t pos[8];
  ASSERT_EQ(ixwk(x, i, ai(1), 0, 0, kinds, pos), 3);
  K keep = ev("(1 2;(3 4;5 6))");
  K out = 0, y = asym(us("a"));
  K r = ixst(x, i, kinds, pos, 0, 3, av2(V_PLUS), y, &out);
  EXPECT_EQ(r, 0u);
  ASSERT_TRUE(out);
  EXPECT_EQ(mtc_(out, keep), 1);
  err_clear();
  // and succeeds in place when held once
  K r2 = ixst(out, i, kinds, pos, 0, 3, av2(V_PLUS), ai(10), &out);
  ASSERT_TRUE(r2);
  K want = ev("(1 2;(3 14;5 6))");
  EXPECT_EQ(mtc_(r2, want), 1);
  m0(want);
  m0(r2);
  m0(keep);
  m0(i);
}

// the borrowed arguments and a shared target keep their reference counts, on success and on
// failure, across the amend routes
TEST_F(Amend, ReferenceCountsAreKept) {
  struct Case { const char* x; const char* i; int verb; const char* y; };
  const Case cases[] = {
      {"(1 2;3 4)", "(0;1)", V_COLON, "9"},          {"(1 2;3 4)", "(::;0)", V_PLUS, "`a"},
      {"1 2 3", "0 2", V_PLUS, "10 20"},             {"1 2 3", "0 5", V_COLON, "0"},
      {"`a`b!(1 2;3 4)", "`b`c", V_COMMA, "(5;6 7)"}, {"`a`b!1 2", "`a`c`c", V_PLUS, "1"},
      {"([]a:1 2;b:3 4)", "(1;`b)", V_PLUS, "10"},   {"([]a:1 2;b:3 4)", "(1;`c)", V_COLON, "5"},
      {"([]a:1 2;b:3 4)", "0", V_COLON, "(1;2;3)"},   {"([]a:1 2;b:3 4)", "`a", V_COLON, "7 8"},
      {"([k:`x`y]v:1 2)", "`z`x`z", V_COLON, "5"},   {"(\"ab\";\"cd\")", "(1;0 1)", V_COLON, "\"xy\""},
  };
  for (const Case& c : cases) {
    for (int dot = 0; dot < 2; dot++) {
      K x = ev(c.x), i = ev(c.i), y = ev(c.y);
      ASSERT_TRUE(x && i && y) << c.x;
      K keep = mR(x);
      uint32_t ri = rcnt(i), ry = rcnt(y);
      K r;
      if (dot) {
        K a[4] = {x, i, av2(c.verb), y};
        r = d8(a, 4);
      } else {
        K p = tp(i) == T_LIST ? mR(i) : (K)0;
        K a[4] = {x, p ? p : i, av2(c.verb), y};
        r = a8(a, 4);
        m0(p);
      }
      m0(r);
      err_clear();
      EXPECT_EQ(rcnt(keep), 1u) << c.x << " " << c.i << " dot " << dot;
      EXPECT_EQ(rcnt(i), ri) << c.x << " " << c.i;
      EXPECT_EQ(rcnt(y), ry) << c.x << " " << c.i;
      if (tp(i) == T_LIST)
        for (uint32_t k = 0; k < nn(i); k++)
          if (!isimm(pK(i)[k])) {
            EXPECT_EQ(rcnt(pK(i)[k]), 1u) << c.i << " item " << k;
          }
      m0(keep);
      m0(i);
      m0(y);
    }
  }
}

// step dicts: an existing key is assigned and the dict stays a step dict, shared or not; a new
// key raises 'step (of the keys' type) or 'type, and leaves every holder unchanged
TEST_F(Amend, StepDictsKeepTheirAttributeAndRefuseNewKeys) {
  K d = ev("10 20 30!1 2 3");
  ASSERT_TRUE(d);
  HD(d)->attr = A_SORTED;
  int32_t s = gi(asym(us("sd")));
  gset(s, d);
  struct Case { const char* src; const char* want; };
  const Case cases[] = {
      {"sd 25", "2"},
      {"e:sd;sd[20]:9;sd 25", "9"},  // shared: the copy keeps the attribute
      {"e 25", "2"},
      {"sd[20]+:1;sd 29", "10"},     // held once, compound
      {"@[`sd;20;:;7];sd 21", "7"},   // by name
      {".[`sd;,30;+;1];sd 99", "4"},
      {"{x[10]:5;x 15}[sd]", "5"},   // a local
  };
  for (const Case& c : cases) {
    K r = ev(c.src), w = ev(c.want);
    ASSERT_TRUE(r) << c.src << ": " << std::string(err_ptr(), err_len());
    EXPECT_EQ(mtc_(r, w), 1) << c.src;
    m0(r);
    m0(w);
  }
  const Case errs[] = {{"sd[25]:0", "'step"}, {"sd[`a]:0", "'type"}, {"e[25]:0", "'step"},
                       {"@[`sd;25;:;0]", "'step"}, {"sd[25]+:1", "'step"}};
  for (const Case& c : errs) {
    K r = ev(c.src);
    EXPECT_EQ(r, 0u) << c.src;
    EXPECT_EQ(std::string(err_ptr(), strlen(c.want)), c.want) << c.src;
    err_clear();
  }
  K r = ev("(sd 25;e 25;sd 35)"), w = ev("7 2 4");
  ASSERT_TRUE(r);
  EXPECT_EQ(mtc_(r, w), 1);
  m0(r);
  m0(w);
}

// a cell amend of a table whose column carries an attribute takes the general route through
// the row dicts and gives the same values as the direct route into the column
TEST_F(Amend, AttributedColumnTakesTheGeneralRouteToTheSameValues) {
  const char* paths[] = {"(1;`b)", "(1;`a)", "(0 2;`b)", "(1;`c)"};
  const int direct[] = {2, 1, 0, -1};  // tci on the plain table: column + 1, 0 general, -1 new
  for (int q = 0; q < 4; q++) {
    const char* p = paths[q];
    K plain = ev("([]a:1 2 3;b:4 5 6)"), attrd = ev("([]a:1 2 3;b:4 5 6)"), i = ev(p);
    HD(pK(pK(attrd)[1])[0])->attr = A_SORTED;
    EXPECT_EQ(tci(plain, i), direct[q]) << p;
    EXPECT_EQ(tci(attrd, i), direct[q] < 0 ? -1 : 0) << p;
    K f = strchr(p, 'c') ? av2(V_COLON) : av2(V_PLUS);
    K r1 = d4(plain, i, f, ai(10)), r2 = d4(attrd, i, f, ai(10));
    ASSERT_TRUE(r1 && r2) << p;
    EXPECT_EQ(mtc_(r1, r2), 1) << p;
    m0(r1);
    m0(r2);
    m0(i);
  }
}

// every form that appends rows to a global table held only by its name appends in place (the
// table's block stays, as for t,:r) with the answers and checks of insert; a table held also
// elsewhere is copied and the other holder keeps its rows
TEST_F(Amend, RowsAppendToAGlobalTableInPlace) {
  struct Case { const char* form; const char* answer; int64_t added; } cases[] = {
      {"`t insert ([]a:1 2;b:3 4.0)", "1000 1001", 2},
      {"`t insert `a`b!(5;6.0)", ",1000", 1},
      {"`t insert (7;8.0)", ",1000", 1},
      {"`t insert (1 2 3;4 5 6.0)", "1000 1001 1002", 3},
      {"`t insert ([]b:,1.0;a:,9)", ",1000", 1},
      {"insert[`t;(1;2.0)]", ",1000", 1},
      {"{`t insert x}(1;2.0)", ",1000", 1},
      {".[`t;();,;([]a:1 2;b:3 4.0)]", 0, 2},
      {".[`t;();,;`a`b!(5;6.0)]", 0, 1},
  };
  m0(ev("insert:{[t;r](`ins[::])[t;r]}"));  // the library's word
  for (auto& c : cases) {
    for (int shared = 0; shared < 2; shared++) {
      m0(ev("t:([]a:1000#1;b:1000#2.0)"));
      m0(ev(shared ? "x:t" : "x:0"));
      int32_t s = gfind(asym(us("t")));
      ASSERT_GE(s, 0);
      K before = gval(s);
      K r = ev(c.form);
      ASSERT_TRUE(r) << c.form;
      if (c.answer) {
        K want = ev(c.answer);
        EXPECT_TRUE(mtc_(r, want)) << c.form;
        m0(want);
      }
      m0(r);
      K n = ev("#t");
      EXPECT_EQ(ip(n), 1000 + c.added) << c.form;
      if (shared) {
        EXPECT_NE(gval(s), before) << c.form;
        K m = ev("#x");
        EXPECT_EQ(ip(m), 1000) << c.form;
      } else {
        EXPECT_EQ(gval(s), before) << c.form << ": copied";
      }
    }
  }
  // the checks of insert stay, and a failed insert leaves the table whole
  m0(ev("t:([]a:1000#1;b:1000#2.0);x:0"));
  for (const char* bad : {"`t insert (1.5;2)", "`t insert `a`c!(1;2.0)", "`t insert (1;2;3)",
                          "`t insert ([]a:,\"x\";b:,1.0)"}) {
    EXPECT_FALSE(ev(bad)) << bad;
    err_clear();
    K n = ev("#t");
    EXPECT_EQ(ip(n), 1000) << bad;
  }
}
