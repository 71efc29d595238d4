// The compiler and the VM on hand-built parse trees: code shapes, scoping of assignments,
// conditionals and loops, tail calls, frame limits, error positions; and the statement
// evaluator and script loader on source text.
#include <gtest/gtest.h>
#include <pthread.h>
#include <functional>
#include <unistd.h>
#include <stdio.h>
#include <string>
#include <vector>
#include "runtime/k.h"
#include "runtime/globals.h"
#include "runtime/eval.h"
#include "runtime/diag.h"
#include "language/bytecode.h"
#include "language/compile.h"
#include "language/vm.h"
#include "language/parse.h"
#include "language/verbs.h"
#include "runtime/interrupt.h"

namespace {
struct Vm : ::testing::Test {
  static void SetUpTestSuite() {
    kinit();
    kodiag = 0;  // no coded diagnostics on standard error
  }
  void SetUp() override { err_clear(); }
};

// ---- tree builders --------------------------------------------------------------------------
K N(const char* s) {  // a name; dots split the parts
  std::vector<int32_t> ids;
  std::string t(s), part;
  for (char c : t) {
    if (c == '.') { ids.push_back(us(part.c_str())); part.clear(); }
    else part += c;
  }
  ids.push_back(us(part.c_str()));
  K v = an((uint32_t)ids.size(), T_SYM);
  for (size_t i = 0; i < ids.size(); i++) pI(v)[i] = ids[i];
  return v;
}
K SELF() {  // the name .z.s reads as: o
  K v = an(1, T_SYM);
  pI(v)[0] = us(PK_SELF);
  return v;
}
K L(std::initializer_list<K> xs) {
  K l = an((uint32_t)xs.size(), T_LIST);
  uint32_t i = 0;
  for (K x : xs) pK(l)[i++] = x;
  return l;
}
K P(std::initializer_list<const char*> names) {
  K v = an((uint32_t)names.size(), T_SYM);
  uint32_t i = 0;
  for (const char* s : names) pI(v)[i++] = us(s);
  return v;
}
const K ASN = av2(V_COLON);
K seq(std::initializer_list<K> xs) {
  K l = an((uint32_t)xs.size() + 1, T_LIST);
  pK(l)[0] = PT_SEQ;
  uint32_t i = 1;
  for (K x : xs) pK(l)[i++] = x;
  return l;
}
K dy(int v, K a, K b) { return L({av2(v), a, b}); }
K lam(const char* text, K tree, K params) {
  K f = cpl_(aCz(text), tree, params);
  return f;
}
std::vector<uint8_t> code(K f) {
  K c = lam_code(f);
  return std::vector<uint8_t>(pG(c), pG(c) + nn(c));
}
std::string etext() { return std::string(err_ptr(), err_len()); }
int64_t ival(K x) { return tp(x) == T_IA ? ip(x) : tp(x) == T_JA ? bxj(x) : -999; }
K call(K f, std::initializer_list<K> args) {
  K a[8];
  int n = 0;
  for (K x : args) a[n++] = x;
  return run(f, a, n);
}
int32_t slot(const char* s) { return gik(gkeyn(s, strlen(s), 0)); }
K gvalue(const char* s) { return gval(slot(s)); }
}  // namespace

TEST_F(Vm, InstructionTableIsExact) {
  EXPECT_STREQ(opinfo(BC_CONST + 7).name, "CONST");
  EXPECT_STREQ(opinfo(BC_DYAD + 3).name, "DYAD");
  EXPECT_EQ(opinfo(BC_APPLY).ds + opinfo(BC_APPLY).ks * 2, -2);  // f a1 a2 -> r
  EXPECT_EQ(opinfo(BC_LIST).ds + opinfo(BC_LIST).ks * 3, -2);
  EXPECT_EQ(opinfo(BC_UNLIST).ks, 1);
  EXPECT_EQ(opinfo(BC_IDXASN).ds, -2);
  EXPECT_EQ(opinfo(BC_LOOP).di, 2);
  EXPECT_EQ(opinfo(BC_FUSED).di, 3);
  for (int op = 112; op <= 128; op++) EXPECT_EQ(opinfo((uint8_t)op).di, bc_extra[op - 112]);
}

TEST_F(Vm, CodeShapes) {
  K f = lam("1", ai(1), 0);
  ASSERT_TRUE(f);
  EXPECT_EQ(code(f), (std::vector<uint8_t>{1, BC_CONST, BC_END}));
  EXPECT_EQ(lam_nconst(f), 1u);
  EXPECT_EQ(HD(f)->valence, 0);
  EXPECT_EQ(lam_posat(f, 0), 255u);
  m0(f);
  f = lam("{x+1}", dy(V_PLUS, N("x"), ai(1)), P({"x"}));
  ASSERT_TRUE(f);
  EXPECT_EQ(code(f), (std::vector<uint8_t>{2, BC_CONST, BC_DELLOC, BC_DYAD + 1, BC_END}));
  m0(f);
  f = lam("{1+x}", dy(V_PLUS, ai(1), N("x")), P({"x"}));
  ASSERT_TRUE(f);
  EXPECT_EQ(code(f), (std::vector<uint8_t>{1, BC_DELLOC, BC_CONSTDYAD, 0, 1, BC_END}));
  m0(f);
  // {x;x}: only the second use moves; {[a;b]b+b} ends with DELLOC 1
  f = lam("{x;x}", seq({N("x"), N("x")}), P({"x"}));
  EXPECT_EQ(code(f), (std::vector<uint8_t>{1, BC_GETLOC, BC_POP, BC_DELLOC, BC_END}));
  m0(f);
  f = lam("{[a;b]b+b}", dy(V_PLUS, N("b"), N("b")), P({"a", "b"}));
  EXPECT_EQ(code(f), (std::vector<uint8_t>{2, BC_GETLOC + 1, BC_DELLOC + 1, BC_DYAD + 1, BC_END}));
  m0(f);
  // *|x is MONAD 23 (last)
  f = lam("{*|x}", L({av1(V_STAR), L({av1(V_BAR), N("x")})}), P({"x"}));
  EXPECT_EQ(code(f), (std::vector<uint8_t>{1, BC_DELLOC, V_LAST, BC_END}));
  m0(f);
}

TEST_F(Vm, ConstantsAreSharedAndFolded) {
  // 1+2 folds to 3; 1 2+3 4 5 is left for run time
  K f = lam("1+2", dy(V_PLUS, ai(1), ai(2)), 0);
  ASSERT_TRUE(f);
  EXPECT_EQ(code(f), (std::vector<uint8_t>{1, BC_CONST, BC_END}));
  K r = run(f, 0, 0);
  EXPECT_EQ(ival(r), 3);
  m0(f);
  // (1;2;1) keeps two constants when not folded into one list: x,1,x,1 shares the 1
  f = lam("{(x;1;x;1)}", L({PT_MKL, N("x"), ai(1), N("x"), ai(1)}), P({"x"}));
  ASSERT_TRUE(f);
  EXPECT_EQ(lam_nconst(f), 1u);
  m0(f);
  // an all-constant list is one constant, squeezed like the run-time list
  f = lam("(1;2;3)", L({PT_MKL, ai(1), ai(2), ai(3)}), 0);
  ASSERT_TRUE(f);
  EXPECT_EQ(code(f).size(), 3u);
  r = run(f, 0, 0);
  ASSERT_TRUE(r);
  EXPECT_LT(tp(r), T_FLOAT);  // an integer vector
  EXPECT_EQ(nn(r), 3u);
  m0(r);
  m0(f);
}

TEST_F(Vm, AssignmentScoping) {
  // a statement assigns globals and returns ::
  K f = lam("g1:5", L({ASN, N("g1"), ai(5)}), 0);
  ASSERT_TRUE(f);
  EXPECT_EQ(run(f, 0, 0), NIL);
  EXPECT_EQ(gvalue("g1"), ai(5));
  m0(f);
  // in a lambda a plain assignment is local, :: reaches the global
  f = lam("{g1:x;g1}", seq({L({ASN, N("g1"), N("x")}), N("g1")}), P({"x"}));
  EXPECT_EQ(call(f, {ai(7)}), ai(7));
  EXPECT_EQ(gvalue("g1"), ai(5));
  m0(f);
  f = lam("{g1::x}", L({av1(0), N("g1"), N("x")}), P({"x"}));
  EXPECT_EQ(call(f, {ai(9)}), NIL);
  EXPECT_EQ(gvalue("g1"), ai(9));
  m0(f);
  // {a:a+x} reads the global a before a becomes local
  f = lam("{g1:g1+x;g1}", seq({L({ASN, N("g1"), dy(V_PLUS, N("g1"), N("x"))}), N("g1")}), P({"x"}));
  EXPECT_EQ(call(f, {ai(1)}), ai(10));
  EXPECT_EQ(gvalue("g1"), ai(9));
  m0(f);
  // modified assignment of a local: MODASN
  f = lam("{x+:1;x}", seq({L({av1(V_PLUS), N("x"), ai(1)}), N("x")}), P({"x"}));
  ASSERT_TRUE(f);
  EXPECT_EQ(code(f)[2], BC_MODASN);
  EXPECT_EQ(call(f, {ai(4)}), ai(5));
  m0(f);
  // multiple assignment
  f = lam("{(a;b):x;a+b}",
          seq({L({ASN, L({PT_MKL, N("a"), N("b")}), N("x")}), dy(V_PLUS, N("a"), N("b"))}),
          P({"x"}));
  ASSERT_TRUE(f);
  K v = an(2, T_LIST);
  pK(v)[0] = ai(1), pK(v)[1] = ai(2);
  EXPECT_EQ(call(f, {v}), ai(3));
  v = an(3, T_LIST);
  pK(v)[0] = ai(1), pK(v)[1] = ai(2), pK(v)[2] = ai(3);
  EXPECT_EQ(call(f, {v}), 0u);
  EXPECT_EQ(etext().substr(0, 7), "'length");
  m0(f);
}

TEST_F(Vm, TopLevelDoKeepsGlobals) {
  // a:0; do[3; a:a+1]; a  -> 3, and the global a is 3
  K t = seq({L({ASN, N("g2"), ai(0)}),
             L({PT_DO, ai(3), L({ASN, N("g2"), dy(V_PLUS, N("g2"), ai(1))})}), N("g2")});
  K f = lam("g2:0;do[3;g2:g2+1];g2", t, 0);
  ASSERT_TRUE(f);
  EXPECT_EQ(run(f, 0, 0), ai(3));
  EXPECT_EQ(gvalue("g2"), ai(3));
  m0(f);
  // while[x; x:x-1] in a lambda counts down
  f = lam("{while[x;x:x-1];x}",
          seq({L({PT_WHILE, N("x"), L({ASN, N("x"), dy(V_MINUS, N("x"), ai(1))})}), N("x")}),
          P({"x"}));
  ASSERT_TRUE(f);
  EXPECT_EQ(call(f, {ai(5)}), ai(0));
  m0(f);
}

TEST_F(Vm, ConditionalTruth) {
  // {$[x;1;2]} on a table of truth cases
  K f = lam("{$[x;1;2]}", L({av2(V_DOLLAR), N("x"), ai(1), ai(2)}), P({"x"}));
  ASSERT_TRUE(f);
  struct { K v; K want; } cases[] = {
      {af(0.0), ai(2)}, {af(-0.0), ai(1)}, {af(nanf64()), ai(1)}, {ai(0), ai(2)},
      {NIL, ai(2)}, {mR(ce[T_LIST]), ai(2)}, {aCz("a"), ai(1)}, {av2(1), ai(1)},
  };
  for (auto& c : cases) EXPECT_EQ(call(f, {c.v}), c.want);
  m0(f);
  // without an else the value is ::
  f = lam("{$[x;1;0;2]}", L({av2(V_DOLLAR), N("x"), ai(1), ai(0), ai(2)}), P({"x"}));
  EXPECT_EQ(call(f, {ai(0)}), NIL);
  m0(f);
}

TEST_F(Vm, LongConditionalChainsJumps) {
  // $[c1;b1;c2;b2;...] with branches of ~100 bytes each: jumps to the end chain
  K t = an(1 + 2 * 6 + 1, T_LIST);
  pK(t)[0] = av2(V_DOLLAR);
  for (int p = 0; p < 6; p++) {
    pK(t)[1 + 2 * p] = dy(V_EQ, N("x"), ai(p));
    K b = an(1 + 45, T_LIST);
    pK(b)[0] = PT_SEQ;
    for (int i = 0; i < 45; i++) pK(b)[1 + i] = N("x");
    pK(b)[45] = ai(100 + p);
    pK(t)[2 + 2 * p] = b;
  }
  pK(t)[13] = ai(-1);
  K f = lam("{$[...]}", t, P({"x"}));
  ASSERT_TRUE(f) << etext();
  EXPECT_EQ(call(f, {ai(0)}), ai(100));
  EXPECT_EQ(call(f, {ai(4)}), ai(104));
  EXPECT_EQ(call(f, {ai(9)}), ai(-1));
  m0(f);
}

TEST_F(Vm, UnsetLocalNamesItself) {
  // {$[x;a:1;0];a}[0]
  K f = lam("{$[x;a:1;0];a}",
            seq({L({av2(V_DOLLAR), N("x"), L({ASN, N("a"), ai(1)}), ai(0)}), N("a")}), P({"x"}));
  ASSERT_TRUE(f);
  EXPECT_EQ(call(f, {ai(0)}), 0u);
  EXPECT_EQ(etext().substr(0, 3), "'a\n");
  err_clear();
  EXPECT_EQ(call(f, {ai(1)}), ai(1));
  m0(f);
}

TEST_F(Vm, TailCallsRunInConstantStack) {
  // {$[x;o x-1;0]} a million deep
  K f = lam("{$[x;o x-1;0]}",
            L({av2(V_DOLLAR), N("x"), L({SELF(), dy(V_MINUS, N("x"), ai(1))}), ai(0)}), P({"x"}));
  ASSERT_TRUE(f);
  EXPECT_EQ(call(f, {ai(1000000)}), ai(0)) << etext();
  m0(f);
}

TEST_F(Vm, FrameLimitIsStack) {
  // {$[x;1+o x-1;0]}: not a tail call; 2047 nested frames run, 2048 do not
  K f = lam("{$[x;1+o x-1;0]}",
            L({av2(V_DOLLAR), N("x"), dy(V_PLUS, ai(1), L({SELF(), dy(V_MINUS, N("x"), ai(1))})),
               ai(0)}),
            P({"x"}));
  ASSERT_TRUE(f);
  struct Arg { K f; K r; int64_t n; };
  // run on a thread with a large stack so the frame count, not the C stack, is the bound
  auto body = [](void* p) -> void* {
    Arg* a = (Arg*)p;
    K x = ai((int32_t)a->n);
    a->r = run(a->f, &x, 1);
    return 0;
  };
  pthread_attr_t at;
  pthread_attr_init(&at);
  pthread_attr_setstacksize(&at, (size_t)256 << 20);
  Arg a{f, 0, 2047};
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, &at, body, &a), 0);
  pthread_join(t, 0);
  EXPECT_EQ(a.r, ai(2047));
  a = Arg{f, 0, 2048};
  ASSERT_EQ(pthread_create(&t, &at, body, &a), 0);
  pthread_join(t, 0);
  EXPECT_EQ(a.r, 0u);
  // on a small C stack the guard answers 'stack long before a crash
  pthread_attr_setstacksize(&at, (size_t)512 << 10);
  a = Arg{f, 0, 2000};
  ASSERT_EQ(pthread_create(&t, &at, body, &a), 0);
  pthread_join(t, 0);
  EXPECT_EQ(a.r, 0u);
  m0(f);
}

TEST_F(Vm, ErrorsCarryOneCaretBlockPerFrame) {
  // g:{x+`a}; h:{1+g x}; statement: h 1 -> three blocks, innermost first
  K g = lam("{x+`a}", dy(V_PLUS, N("x"), asym(us("a"))), P({"x"}));
  ASSERT_TRUE(g);
  gset(slot("vg"), g);
  K h = lam("{1+vg x}", dy(V_PLUS, ai(1), L({N("vg"), N("x")})), P({"x"}));
  ASSERT_TRUE(h);
  gset(slot("vh"), h);
  K s = lam("vh 1", L({N("vh"), ai(1)}), 0);
  ASSERT_TRUE(s);
  EXPECT_EQ(run(s, 0, 0), 0u);
  std::string e = etext();
  EXPECT_EQ(e.substr(0, 6), "'type\n");
  size_t p1 = e.find("{x+`a}"), p2 = e.find("{1+vg x}"), p3 = e.find("vh 1");
  EXPECT_NE(p1, std::string::npos) << e;
  EXPECT_NE(p2, std::string::npos) << e;
  EXPECT_NE(p3, std::string::npos) << e;
  EXPECT_LT(p1, p2);
  EXPECT_LT(p2, p3);
  m0(s);
}

TEST_F(Vm, StackBoundIsExact) {
  // 256 statements "vf 1" fit: applications do not raise the bound
  K t = an(257, T_LIST);
  pK(t)[0] = PT_SEQ;
  for (int i = 1; i <= 256; i++) pK(t)[i] = L({N("vf"), ai(1)});
  K f = lam("vf 1;...", t, 0);
  ASSERT_TRUE(f) << etext();
  EXPECT_EQ(lam_maxstack(f), 2);
  m0(f);
  // 15 distinct locals are refused
  K s = an(16, T_LIST);
  pK(s)[0] = PT_SEQ;
  for (int i = 0; i < 15; i++) {
    char nm[4] = {'l', (char)('a' + i), 0};
    pK(s)[1 + i] = L({ASN, N(nm), ai(i)});
  }
  f = lam("{...}", s, P({"x"}));
  EXPECT_EQ(f, 0u);
  EXPECT_EQ(etext().substr(0, 7), "'limit\n");
}

TEST_F(Vm, BadTargetsFailToCompile) {
  // `a:1 is not an assignment target; (a;b)+:... kept is refused
  K f = lam("`a:1", L({ASN, asym(us("a")), ai(1)}), 0);
  EXPECT_EQ(f, 0u);
  EXPECT_EQ(etext().substr(0, 9), "'compile\n");
  err_clear();
  f = lam("{1+(a;b)+:x}",
          dy(V_PLUS, ai(1), L({av1(V_PLUS), L({PT_MKL, N("a"), N("b")}), N("x")})), P({"x"}));
  EXPECT_EQ(f, 0u);
  EXPECT_EQ(etext().substr(0, 9), "'compile\n");
}

TEST_F(Vm, UnlistOfAtoms) {
  // {(a;b):x;(a;b)} on the atom 5 gives 5 5
  K f = lam("{(a;b):x;a+b}",
            seq({L({ASN, L({PT_MKL, N("a"), N("b")}), N("x")}), dy(V_PLUS, N("a"), N("b"))}),
            P({"x"}));
  EXPECT_EQ(call(f, {ai(5)}), ai(10));
  m0(f);
}

TEST_F(Vm, RankAndProjection) {
  K f = lam("{x+y}", dy(V_PLUS, N("x"), N("y")), P({"x", "y"}));
  ASSERT_TRUE(f);
  EXPECT_EQ(call(f, {ai(1)}), 0u);
  EXPECT_EQ(etext().substr(0, 5), "'rank");
  err_clear();
  EXPECT_EQ(call(f, {ai(1), ai(2)}), ai(3));
  m0(f);
}

// ---- the statement evaluator and the loader -------------------------------------------------
TEST_F(Vm, EvnStatements) {
  K r = evn("1+2", 0, 0);
  EXPECT_EQ(ival(r), 3);
  r = evn("ea:1\neb:2\nea+eb", 0, 0);
  EXPECT_EQ(ival(r), 3);
  // a failing second statement stops the third; the error stays
  gset(slot("ec"), ai(0));
  r = evn("ec:1\nec+`a\nec:2", 0, 0);
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(etext().substr(0, 5), "'type");
  EXPECT_EQ(gvalue("ec"), ai(1));
  err_clear();
  EXPECT_EQ(evn("", 0, 0), NIL);
  // a borrowed constant is never changed in place
  r = evn("ef:{1 2,x};ef 3;ef 4", 0, 0);
  ASSERT_TRUE(r) << etext();
  EXPECT_EQ(nn(r), 3u);
  m0(r);
}

static std::string tmpfile_with(const std::string& body) {
  char p[] = "/tmp/korvi_vm_XXXXXX";
  int fd = mkstemp(p);
  EXPECT_GE(fd, 0);
  EXPECT_EQ(write(fd, body.data(), body.size()), (ssize_t)body.size());
  close(fd);
  return p;
}

TEST_F(Vm, LoaderTextsAndFailures) {
  // CR LF line ends and a #! line
  std::string p = tmpfile_with("#!/usr/bin/env korvi\r\nla:1\r\nlb:la+1\r\n");
  K r = bsl(p.c_str());
  EXPECT_EQ(r, NIL) << etext();
  EXPECT_EQ(gvalue("lb"), ai(2));
  unlink(p.c_str());
  // a NUL inside a statement fails the load with 'domain, naming the file
  p = tmpfile_with(std::string("lc:1\nlc:2\0lc:3\nlc:4\n", 20));
  r = bsl(p.c_str());
  EXPECT_EQ(r, 0u);
  std::string e = etext();
  EXPECT_EQ(e.substr(0, 8), "'domain\n");
  EXPECT_NE(e.find(p), std::string::npos) << e;
  EXPECT_EQ(gvalue("lc"), ai(1));
  unlink(p.c_str());
  err_clear();
  // a missing file: 'io naming it
  r = bsl("/nonexistent/korvi_nothing.k");
  EXPECT_EQ(r, 0u);
  e = etext();
  EXPECT_EQ(e.substr(0, 4), "'io\n");
  EXPECT_NE(e.find("korvi_nothing.k"), std::string::npos);
  err_clear();
}

// run f with descriptor fd redirected into a file; the bytes written there
static std::string capture(int fd, const std::function<void()>& f) {
  fflush(stdout);
  char p[] = "/tmp/korvi_vm_cap_XXXXXX";
  int t = mkstemp(p), keep = dup(fd);
  dup2(t, fd);
  f();
  fflush(stdout);
  dup2(keep, fd);
  close(keep);
  std::string s;
  char b[4096];
  lseek(t, 0, SEEK_SET);
  for (ssize_t n; (n = read(t, b, sizeof b)) > 0;) s.append(b, (size_t)n);
  close(t);
  unlink(p);
  return s;
}
static size_t columns(const std::string& s) {
  size_t c = 0;
  for (unsigned char ch : s) c += (ch & 0xC0) != 0x80;
  return c;
}

TEST_F(Vm, TraceReport) {
  std::string o = capture(1, [] { K r = evn("\\trace 1+2", 0, 0); EXPECT_EQ(r, NIL); });
  std::vector<std::string> lines;
  size_t a = 0;
  for (size_t b; (b = o.find('\n', a)) != std::string::npos; a = b + 1) lines.push_back(o.substr(a, b - a));
  ASSERT_EQ(lines.size(), 9u) << o;
  EXPECT_EQ(lines[0], "3");
  const char* labels[] = {"Parse", "Arena", "Execute", "Format"};
  for (int i = 0; i < 4; i++) EXPECT_EQ(lines[2 + i].substr(0, 2 + strlen(labels[i])), std::string("| ") + labels[i]);
  EXPECT_EQ(lines[7].substr(0, 9), "| Total: ");
  for (size_t i = 1; i < lines.size(); i++) EXPECT_EQ(columns(lines[i]), 57u) << lines[i];
  EXPECT_EQ(lines[1], "+" + std::string(55, '-') + "+");
  // a trace inside a statement keeps the arena of the statement around it
  ArenaMark m = arena_mark();
  void* p = arena_alloc(64);
  memset(p, 7, 64);
  capture(1, [] { evn("\\trace 1+2", 0, 0); });
  EXPECT_EQ(((uint8_t*)p)[63], 7);
  EXPECT_EQ(arena_mark().off, m.off + 64);
  arena_release(m);
}

TEST_F(Vm, OneCodedDiagnosticPerFrame) {
  ASSERT_TRUE(evn("dg:{x+`a};dh:{1+dg x}", 0, 0));
  kodiag = 1;
  std::string e = capture(2, [] { EXPECT_EQ(evn("dh 1", 0, 0), 0u); });
  kodiag = 0;
  size_t n = 0;
  for (size_t p = 0; (p = e.find("error[E0102]", p)) != std::string::npos; p++) n++;
  EXPECT_EQ(n, 3u) << e;
  EXPECT_LT(e.find("{x+`a}"), e.find("{1+dg x}"));
  err_clear();
  // deep recursion: diagnostics for the first four frames only, like the caret blocks
  ASSERT_TRUE(evn("dr:{$[x;1+dr x-1;0]}", 0, 0));
  kodiag = 1;
  e = capture(2, [] { EXPECT_EQ(evn("dr 3000", 0, 0), 0u); });
  kodiag = 0;
  n = 0;
  for (size_t p = 0; (p = e.find("error[", p)) != std::string::npos; p++) n++;
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(etext().substr(0, 7), "'stack\n");
  EXPECT_NE(etext().find(" ..\n"), std::string::npos);
  err_clear();
}

// GCC's null check of an extern thread_local under UBSan can test stale flags; the flag is
// written outside the instrumentation
__attribute__((no_sanitize("undefined"), noinline)) static void set_sync(uint8_t v) { rc_sync = v; }

TEST_F(Vm, NoUpdateWhileSynchronised) {
  gset(slot("nu"), ai(1));
  K set = lam("nu:2", L({ASN, N("nu"), ai(2)}), 0);
  K mod = lam("nu+:2", L({av1(V_PLUS), N("nu"), ai(2)}), 0);
  K get = lam("nu", N("nu"), 0);
  ASSERT_TRUE(set && mod && get);
  set_sync(1);
  EXPECT_EQ(run(set, 0, 0), 0u);
  EXPECT_EQ(etext().substr(0, 10), "'noupdate\n");
  err_clear();
  EXPECT_EQ(run(mod, 0, 0), 0u);
  EXPECT_EQ(etext().substr(0, 10), "'noupdate\n");
  err_clear();
  EXPECT_EQ(run(get, 0, 0), ai(1));
  set_sync(0);
  EXPECT_EQ(run(mod, 0, 0), NIL);
  EXPECT_EQ(gvalue("nu"), ai(3));
  m0(set), m0(mod), m0(get);
}

TEST_F(Vm, FailuresReleaseTheFrame) {
  // values still on the operand stack and in locals are released once when a verb fails
  K f = lam("{a:x,x;(x;a;x+`a;x)}",
            seq({L({ASN, N("a"), dy(V_COMMA, N("x"), N("x"))}),
                 L({PT_MKL, N("x"), N("a"), dy(V_PLUS, N("x"), asym(us("a"))), N("x")})}),
            P({"x"}));
  ASSERT_TRUE(f);
  K v = aCz("some text long enough to live on the heap");
  EXPECT_EQ(call(f, {mR(v)}), 0u);
  EXPECT_EQ(rcnt(v), 1u);
  err_clear();
  // a failing tail-called lambda releases what the frame held
  K g = lam("{$[x~0;`a+x;o x-1]}",
            L({av2(V_DOLLAR), dy(V_TILDE, N("x"), ai(0)), dy(V_PLUS, asym(us("a")), N("x")),
               L({SELF(), dy(V_MINUS, N("x"), ai(1))})}),
            P({"x"}));
  ASSERT_TRUE(g);
  EXPECT_EQ(call(g, {ai(100)}), 0u);
  err_clear();
  m0(v), m0(f), m0(g);
}

TEST_F(Vm, CallsOfGlobalLambdasBalanceTheirCounts) {
  // a global lambda applied at once holds one reference while it runs, plain or synchronised,
  // and so do frames beyond the small fixed size; the values passed through are released once
  K r = evn("gc:{x+1};gb:{#(x;x;x;x;x;x;x;x;x;x;x;x;x;x;x;x;x;x)};gt:\"a text long enough for the heap\"", 0, 0);
  ASSERT_TRUE(r) << etext();
  m0(r);
  K gc = gvalue("gc"), gt = gvalue("gt");
  uint32_t rc = rcnt(gc), rt = rcnt(gt);
  for (uint8_t s : {0, 1}) {
    set_sync(s);
    r = evn("{gc gc gc x}5", 0, 0);
    EXPECT_EQ(r, ai(8)) << (int)s;
    r = evn("{1+gc[x]+gc x}5", 0, 0);
    EXPECT_EQ(r, ai(13)) << (int)s;
    r = evn("{1+gb x}gt", 0, 0);
    EXPECT_EQ(r, ai(19)) << (int)s;
    set_sync(0);
    EXPECT_EQ(rcnt(gc), rc) << (int)s;
    EXPECT_EQ(rcnt(gt), rt) << (int)s;
  }
  // a stop request is answered at the application, before the call
  __atomic_store_n(&k_stop, 1, __ATOMIC_RELAXED);
  EXPECT_EQ(evn("{1+gc x}5", 0, 0), 0u);
  EXPECT_EQ(etext().substr(0, 6), "'stop\n");
  stop_clear();
  err_clear();
  EXPECT_EQ(rcnt(gc), rc);
}
