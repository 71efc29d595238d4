// Application of values, projections, trains and compositions, the verb and builtin tables,
// item access, indexing with typed nulls and parallel gathers, pervasion, each and the trap.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <unistd.h>
#include <set>
#include <string>
#include <thread>
#include <vector>
#include "runtime/k.h"
#include "language/apply.h"
#include "language/verbs.h"
#include "lists/lists.h"
#include "arith/arith.h"
#include "arith/cast.h"
#include "arith/monads.h"
#include "language/nyi.h"

// Drives the interpreter's C entry points directly with hand-built values and compares results,
// types, error text and reference counts. SetUpTestSuite sets KORVI_DIAG before kinit and
// initialises the runtime once for the suite, and TearDown empties the shared error text so that
// one test's failure cannot show up in the next. Small builders make vectors and lists, readers
// turn results back into C++ values, and a few external functions stand in as function values. A
// failing call returns 0 and leaves its message behind, so a check for 0 is usually followed by
// errs(), which reads and clears it.
struct App : ::testing::Test {
  static void SetUpTestSuite() { setenv("KORVI_DIAG", "0", 1); kinit(); }
  void TearDown() override { err_clear(); }
};

static K iv(std::vector<int32_t> v) {
  K x = an((uint32_t)v.size(), T_INT);
  for (size_t i = 0; i < v.size(); i++) pI(x)[i] = v[i];
  return x;
}
static K lv(std::vector<int64_t> v) {
  K x = an((uint32_t)v.size(), T_LONG);
  for (size_t i = 0; i < v.size(); i++) pJ(x)[i] = v[i];
  return x;
}
// Symbol items are stored as 32-bit values, so the result of us() goes in through pI.
static K sv(std::vector<const char*> v) {
  K x = an((uint32_t)v.size(), T_SYM);
  for (size_t i = 0; i < v.size(); i++) pI(x)[i] = us(v[i]);
  return x;
}
// The list takes over the caller's reference to each item without adding one; pass mR(x) to go on
// using x afterwards.
static K L(std::vector<K> v) {
  if (v.empty()) return aA0(0);
  K x = an((uint32_t)v.size(), T_LIST);
  for (size_t i = 0; i < v.size(); i++) pK(x)[i] = v[i];
  return x;
}
// integer items of any storage width, or of an int/long atom
static std::vector<int64_t> ints(K x) {
  // Borrows x and never releases it. Narrow items are sign-extended as they are, so a null in a
  // date vector reads as NI32 and not as NJ. An unexpected type records a failure and gives an
  // empty vector.
  std::vector<int64_t> r;
  switch (tp(x)) {
    case T_IA: r.push_back(ip(x)); break;
    case T_JA: r.push_back(bxj(x)); break;
    case T_BYTE: for (uint32_t i = 0; i < nn(x); i++) r.push_back(pB(x)[i]); break;
    case T_SHORT: for (uint32_t i = 0; i < nn(x); i++) r.push_back(pH(x)[i]); break;
    case T_INT: case T_DATE: for (uint32_t i = 0; i < nn(x); i++) r.push_back(pI(x)[i]); break;
    case T_LONG: for (uint32_t i = 0; i < nn(x); i++) r.push_back(pJ(x)[i]); break;
    default: ADD_FAILURE() << "not integers: type " << tp(x);
  }
  return r;
}
// Copies the text before clearing it; a second call in a row would give an empty string.
static std::string errs() { std::string s(err_ptr(), err_len()); err_clear(); return s; }
static std::string str_of(K x) { return std::string(pC(x), nn(x)); }

// external functions used as function values
static K xadd(K a, K b) { K r = add(a, b); m0(a); return r; }
// An external function owns its arguments. This one only reads them, so it releases all three,
// while xadd releases just a because add borrows its left operand and consumes its right one.
static K xsub3(K a, K b, K c) { int64_t r = ints(a)[0] - ints(b)[0] - ints(c)[0]; m0(a), m0(b), m0(c); return aint(r); }
static K xcaught(K x) { m0(x); return aCz("caught"); }
static K xmsg(K x) { return x; }
// The other four arguments are not released, so this fits only immediate values such as the small
// ints passed to it here.
static K xid5(K a, K, K, K, K) { return a; }
static K xneg1(K x) { return neg(x); }

// Application borrows the function and consumes the arguments, which is why each projection can be
// applied repeatedly and is still released once by the test.
TEST_F(App, ProjectionsOfVerbsAndExternals) {
  // (+) 3 is a projection that adds 3
  K p = _1(av2(1), ai(3));
  ASSERT_EQ(tp(p), T_PROJ);
  EXPECT_EQ(vbyte(p), 1);
  K r = _1(p, ai(4));
  EXPECT_EQ(ints(r), std::vector<int64_t>{7});
  m0(p);
  // a 3-argument external: f[; 1] keeps the hole; f[;1][a;b] = f[a;1;b]
  K f = aext((void*)xsub3, 3);
  K a[2] = {GAP, ai(1)};
  K q = prj(f, a, 2);
  ASSERT_EQ(tp(q), T_PROJ);
  EXPECT_EQ(vbyte(q), 2);
  r = _2(q, ai(10), ai(2));
  EXPECT_EQ(ints(r), std::vector<int64_t>{7});  // 10-1-2
  // one argument at a time
  K q1 = _1(f, ai(20));
  EXPECT_EQ(vbyte(q1), 2);
  K q2 = _1(q1, ai(5));
  EXPECT_EQ(vbyte(q2), 1);
  // The arguments arrive in three separate calls, and each lands in the next open place: 20-5-1 is
  // 14.
  EXPECT_EQ(ints(_1(q2, ai(1))), std::vector<int64_t>{14});
  // over-filled: three more arguments to a valence-2 projection of a 3-argument function
  K b[3] = {ai(1), ai(2), ai(3)};
  EXPECT_EQ(_8(q, b, 3), 0u);
  EXPECT_EQ(errs(), "'rank\n");
  m0(q), m0(q1), m0(q2);
}

TEST_F(App, ExternalArities) {
  K f5 = aext((void*)xid5, 5);
  K a[6] = {ai(1), ai(2), ai(3), ai(4), ai(5), ai(6)};
  // The count passed is 5, so the sixth item stays with the test, which releases it itself.
  EXPECT_EQ(_8(f5, a, 5), ai(1));  // five arguments reach the function
  m0(a[5]);
  K b[6] = {ai(1), ai(2), ai(3), ai(4), ai(5), ai(6)};
  EXPECT_EQ(_8(f5, b, 6), 0u);
  EXPECT_EQ(errs(), "'rank\n");
  K c[4] = {ai(1), ai(2), ai(3), ai(4)};
  // Four of five arguments leave one open place, hence a projection of valence 1 instead of an
  // error.
  K p = _8(f5, c, 4);
  ASSERT_EQ(tp(p), T_PROJ);
  EXPECT_EQ(vbyte(p), 1);
  m0(p);
  K p2 = _1(aext((void*)xadd, 2), ai(1));
  EXPECT_EQ(tp(p2), T_PROJ);
  m0(p2);
}

TEST_F(App, TrainsAndIndexingOfFunctionLists) {
  K t = L({av2(1), av2(2)});
  // A two-item list has positions 0 and 1 only. The argument 3 is no position in it, so the list
  // is applied as a train, while the argument 1 below picks an item.
  EXPECT_EQ(ints(_1(t, ai(3))), std::vector<int64_t>{0});        // 3+(-3)
  EXPECT_EQ(_1(t, ai(1)), av2(2));                                 // an index, not a train
  EXPECT_EQ(ints(_2(t, ai(0), ai(5))), std::vector<int64_t>{-5});  // 0+(-5)
  m0(t);
  K u = L({NIL, av2(2)});
  EXPECT_EQ(_1(u, ai(1)), av2(2));
  m0(u);
  // (f; g; h) x = g[f x; h x]: (-; +; *) 4 = (-4) + first 4
  K w = L({av2(2), av2(1), av2(3)});
  EXPECT_EQ(ints(_1(w, ai(4))), std::vector<int64_t>{0});
  m0(w);
}

TEST_F(App, CompositionBoundToANameAppliesLikeTheTrain) {
  // f: -*  (negate first): f 1 2 3 is -1, not a projection
  K c = com(av2(2), av2(3));
  // Both parts are dyadic verb atoms, yet the composition has valence 1, so a single argument runs
  // it: * takes the first item, 1, and - negates it.
  EXPECT_EQ(vbyte(c), 1);
  K r = _1(c, iv({1, 2, 3}));
  ASSERT_NE(r, 0u);
  EXPECT_EQ(ints(r), std::vector<int64_t>{-1});
  // '[f; g] through the each adverb atom makes a composition of g's valence
  K d = _2(aadv(0), aext((void*)xneg1, 1), aext((void*)xadd, 2));
  ASSERT_EQ(tp(d), T_COMP);
  EXPECT_EQ(vbyte(d), 2);
  // xadd gets both arguments and makes 5, then xneg1 gets that one result and makes -5.
  EXPECT_EQ(ints(_2(d, ai(2), ai(3))), std::vector<int64_t>{-5});
  m0(c), m0(d);
}

TEST_F(App, DotAndValence) {
  K f = aext((void*)xadd, 2);
  // dot spreads a list into arguments. No items give back the function itself, the two items of 2
  // 5 fill both places, and an atom counts as one argument and leaves a projection.
  EXPECT_EQ(dot(f, L({})), f);
  EXPECT_EQ(ints(dot(f, iv({2, 5}))), std::vector<int64_t>{7});
  EXPECT_EQ(tp(dot(f, ai(2))), T_PROJ);
  std::vector<K> nine;
  for (int i = 0; i < 9; i++) nine.push_back(ai(i));
  // Nine arguments report 'limit and not 'rank, although f takes only two.
  EXPECT_EQ(dot(f, L(nine)), 0u);
  EXPECT_EQ(errs(), "'limit\n");
  EXPECT_EQ(dot(f, mkDict(sv({"a"}), iv({1}))), 0u);
  EXPECT_EQ(errs(), "'type\n");
  EXPECT_EQ(_K(av1(3)), 1);
  EXPECT_EQ(_K(av2(3)), 2);
  EXPECT_EQ(_K(aext((void*)xid5, 5)), 5);
  // derived verbs made from adverb atoms: +/ has valence 1; ext3/ has valence 3
  K d1 = _1(aadv(1), av2(1));
  EXPECT_EQ(vbyte(d1), 1);
  K d3 = _1(aadv(1), aext((void*)xsub3, 3));
  EXPECT_EQ(vbyte(d3), 3);
  m0(d1), m0(d3);
}

TEST_F(App, AtomsThatCannotBeApplied) {
  // Small int atoms act as output handles when applied, as HandlesWriteText shows, but a long atom
  // beyond 32 bits is refused with 'type.
  EXPECT_EQ(_1(aj(5000000000), ai(1)), 0u);
  EXPECT_EQ(errs(), "'type\n");
  EXPECT_EQ(_2(av1(3), ai(1), ai(2)), 0u);
  EXPECT_EQ(errs(), "'type\n");
  K a[3] = {ai(1), ai(2), ai(3)};
  EXPECT_EQ(_8(av2(1), a, 3), 0u);  // + with three arguments
  EXPECT_EQ(errs(), "'nyi\n");
  K b[3] = {ai(1), ai(2), ai(3)};
  EXPECT_EQ(_8(av2(V_INS), b, 3), 0u);
  EXPECT_EQ(errs(), "'rank\n");
}

TEST_F(App, HandlesWriteText) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  int saved = dup(1);
  // Descriptor 1 points at the pipe during the calls. The results are checked only after it is
  // restored, because a failure message printed in between would land in the pipe and spoil the
  // expected text.
  dup2(p[1], 1);
  K r1 = _1(ai(1), aCz("abc"));
  K r2 = _1(ai(-1), L({aCz("ab"), aCz("cd")}));
  K r3 = _1(ai(-1), L({}));
  K r4 = _1(ai(-1), mR(ce[T_LONG]));
  K r5 = _1(ai(1), L({ai(1), aCz("x")}));
  dup2(saved, 1);
  close(saved);
  // The write end is closed before reading, so the read cannot block even if nothing was written.
  close(p[1]);
  char buf[64];
  ssize_t n = read(p[0], buf, sizeof buf);
  close(p[0]);
  // Handle 1 writes the text as it is, and handle -1 ends each string with a newline. The two
  // empty arguments add just one newline between them, and the failing call adds nothing, not even
  // its x.
  EXPECT_EQ(std::string(buf, n > 0 ? n : 0), "abcab\ncd\n\n");
  EXPECT_EQ(r1, ai(1));
  EXPECT_EQ(r2, ai(-1));
  EXPECT_EQ(r3, ai(-1));
  EXPECT_EQ(r4, ai(-1));
  EXPECT_EQ(r5, 0u);
  EXPECT_EQ(errs(), "'type\n");
  EXPECT_EQ(_1(ai(5000), aCz("x")), 0u);  // no handle: it says so, naming it
  EXPECT_EQ(errs(), "'io\n  handle 5000 is not open\n");
}

TEST_F(App, NamedBuiltins) {
  EXPECT_EQ(sym1_slot(us("sin")), 13);
  EXPECT_EQ(sym1_slot(us("exit")), 72);
  EXPECT_EQ(sym1_slot(us("trv")), 104);
  EXPECT_EQ(sym1_slot(us("hdel")), 105);
  EXPECT_EQ(sym1_slot(us("nope")), SYM1_UNKNOWN);
  EXPECT_EQ(sym1_slot(us("toolong")), SYM1_UNKNOWN);
  // Every slot must hold the interned form of the name at the same position, since the two arrays
  // are read by one index.
  for (int i = 0; i < SYM1_N; i++) EXPECT_EQ(sym1.s[i], us(sym1.name[i])) << sym1.name[i];
  // only one behaviour answers "exit"
  EXPECT_EQ(sym1.arr[72], sym1.arr[106]);
  EXPECT_EQ(_1(asym(us("nope")), ai(1)), 0u);
  EXPECT_EQ(errs(), "'domain\n");
  EXPECT_EQ(_1(asym(us("abcde")), ai(1)), 0u);
  EXPECT_EQ(errs(), "'domain\n");
  // err by name, then reading the text back
  EXPECT_EQ(_1(asym(us("err")), aCz("boom")), 0u);
  K t = _1(asym(us("err")), NIL);
  EXPECT_EQ(str_of(t), "'boom\n");
  m0(t);
  err_clear();
  EXPECT_EQ(err(aCz("0123456789012345678901234567890123456789")), 0u);
  // The 40 characters passed in are cut to the first 32.
  EXPECT_EQ(errs(), "'01234567890123456789012345678901\n");
  EXPECT_EQ(err(ai(1)), 0u);
  // An argument that is not text falls back to the fixed message 'err.
  EXPECT_EQ(errs(), "'err\n");
  EXPECT_EQ(qtrv(ai(1)), NIL);
  EXPECT_EQ(kotrv, 1u);
  // Sets the flag back to 0, because kotrv is global and would otherwise stay set for the tests
  // that follow.
  EXPECT_EQ(qtrv(ai(0)), NIL);
  EXPECT_EQ(kotrv, 0u);
  // verb 23 is last; x 3: y returns y
  EXPECT_EQ(ints(v1[V_LAST](iv({4, 5, 6}))), std::vector<int64_t>{6});
  K y = iv({1});
  EXPECT_EQ(v2[23](ai(1), y), y);
  m0(y);
}

// The library's list of builtin names (a peer's call of any other name fails with the name)
// holds exactly the names of the table.
TEST_F(App, LibraryKnowsTheBuiltinNames) {
  std::string src = __FILE__;
  src = src.substr(0, src.rfind("/tests/")) + "/lib/sys.k";
  FILE* f = fopen(src.c_str(), "r");
  ASSERT_TRUE(f) << src;
  std::string line, list;
  int c;
  while ((c = fgetc(f)) != EOF) {
    // A line is examined only when its newline arrives, so the Q.bn: line must end in one. If
    // there were several such lines, the last would count.
    if (c != '\n') { line += (char)c; continue; }
    if (line.rfind("Q.bn:", 0) == 0) list = line.substr(5);
    line.clear();
  }
  fclose(f);
  ASSERT_FALSE(list.empty());
  std::set<std::string> lib, table;
  // Splits a run of backtick-prefixed names: `ab`cd gives ab and cd. Everything up to the next
  // backtick belongs to the name, so a trailing blank or remark would become part of the last one
  // and fail the comparison.
  for (size_t i = 0; i < list.size();) {
    ASSERT_EQ(list[i], '`') << list;
    size_t j = list.find('`', i + 1);
    if (j == std::string::npos) j = list.size();
    // The insert result is checked because a set would silently swallow a name listed twice.
    EXPECT_TRUE(lib.insert(list.substr(i + 1, j - i - 1)).second) << list.substr(i + 1, j - i - 1);
    i = j;
  }
  for (int i = 0; i < SYM1_N; i++) table.insert(sym1.name[i]);
  EXPECT_EQ(lib, table);
}

TEST_F(App, ExitRunsOnce) {
  // EXPECT_EXIT runs the call in a child process, so qx can end that process without ending the
  // test run. An int argument becomes the exit code, and text gives code 1.
  EXPECT_EXIT(qx(ai(3)), ::testing::ExitedWithCode(3), "");
  EXPECT_EXIT(qx(aCz("x")), ::testing::ExitedWithCode(1), "");
}

TEST_F(App, Trap) {
  // @[-:; `a; {"caught"}]: a monadic verb as the trapped function
  K a[3] = {av1(2), asym('a'), aext((void*)xcaught, 1)};
  // Negating a symbol fails with 'type, so the third item is called as the handler and its result
  // replaces the failure. The error text must be empty afterwards.
  K r = v8[V_AT](a, 3);
  ASSERT_NE(r, 0u);
  EXPECT_EQ(str_of(r), "caught");
  EXPECT_EQ(err_len(), 0u);
  m0(r);
  // the handler gets the message without the quote; a plain value is returned as it is
  K l = L({asym('a')});
  r = try_(av1(2), l, aext((void*)xmsg, 1));
  EXPECT_EQ(str_of(r), "type");
  m0(r);
  EXPECT_EQ(try_(av1(2), l, ai(42)), ai(42));
  EXPECT_EQ(kerr.kotd, 0u);
  K ok = try_(av1(2), iv({5}), ai(42));
  EXPECT_EQ(ints(ok), std::vector<int64_t>{-5});
  m0(ok);
  m0(l);
}

TEST_F(App, ItemAccessAndFills) {
  // The first item of an empty int vector is the long null NJ, not a 32-bit null.
  EXPECT_EQ(ints(fir(mR(ce[T_INT]))), std::vector<int64_t>{NJ});
  EXPECT_EQ(fir(mR(ce[T_SYM])), asym(0));
  EXPECT_EQ(fir(ai(5)), ai(5));
  K x = L({iv({1, 2}), ai(3), ai(4)});
  // Past the end of a general list the fill follows the first item: the vector 1 2 gives an empty
  // int vector here, and the leading symbol of y below gives the null symbol.
  K e = io(x, 5);
  EXPECT_EQ(tp(e), T_INT);
  EXPECT_EQ(nn(e), 0u);
  m0(e), m0(x);
  K y = L({asym('a'), ai(1)});
  EXPECT_EQ(io(y, 9), asym(0));
  m0(y);
  K r = aE(0, 10);
  EXPECT_EQ(ints(io(r, 20)), std::vector<int64_t>{NJ});
  EXPECT_EQ(io(r, 3), ai(3));
  EXPECT_EQ(ints(las(r)), std::vector<int64_t>{9});
  // last of a table is its last row; of an empty table a row of nulls
  K t = aM(sv({"a", "b"}), L({iv({1, 2}), lv({10, 20})}));
  K row = las(mR(t));
  ASSERT_EQ(tp(row), T_DICT);
  // A dict keeps its keys in pK[0] and its values in pK[1]. The last row takes 2 from the int
  // column and 20 from the long one, joined into one integer vector.
  EXPECT_EQ(ints(pK(row)[1]), (std::vector<int64_t>{2, 20}));
  m0(row);
  K nulls = mkn(mR(t));
  ASSERT_EQ(tp(nulls), T_TABLE);
  // mkn keeps the shape of the table: column b still has two rows, both null.
  EXPECT_EQ(ints(pK(pK(nulls)[1])[1]), (std::vector<int64_t>{NJ, NJ}));
  m0(nulls), m0(t);
  // value of lists: . (+; 1; 2) is 3; . (,5) is 5; . () is ()
  EXPECT_EQ(ints(val(L({av2(1), ai(1), ai(2)}))), std::vector<int64_t>{3});
  EXPECT_EQ(val(L({ai(5)})), ai(5));
  std::vector<K> ten;
  for (int i = 0; i < 10; i++) ten.push_back(ai(i));
  // Ten items are a head and nine arguments, one more than can be applied.
  EXPECT_EQ(val(L(ten)), 0u);
  EXPECT_EQ(errs(), "'limit\n");
  EXPECT_EQ(val(av2(5)), ai(5));
}

TEST_F(App, IndexingVectorsWithTypedNulls) {
  K x = iv({10, 20, 30});
  // The expected type matters as much as the items: with every index in range the result stays
  // T_INT, but one miss widens it to T_LONG so that the null can be NJ.
  struct { std::vector<int64_t> idx; int type; std::vector<int64_t> want; } cases[] = {
      {{2, 0}, T_INT, {30, 10}},
      {{-1, 1, 3}, T_LONG, {NJ, 20, NJ}},
      {{4294967296ll, 1}, T_LONG, {NJ, 20}},  // beyond 32 bits: null, never a wrapped position
      {{}, T_INT, {}},
  };
  for (auto& c : cases) {
    K r = i1(x, lv(c.idx));
    ASSERT_NE(r, 0u);
    EXPECT_EQ(tp(r), c.type);
    EXPECT_EQ(ints(r), c.want);
    m0(r);
  }
  // 4294967297 cut to 32 bits would be 1 and would wrongly pick 20.
  EXPECT_EQ(ints(i1(x, aj(4294967297ll))), std::vector<int64_t>{NJ});
  K ee = i1(ce[T_INT], iv({}));  // an empty index into an empty 32-bit vector
  EXPECT_EQ(tp(ee), T_LONG);
  m0(ee);
  EXPECT_EQ(i1(x, NIL), x);
  m0(x);
  // other item types
  K c = aCz("abc");
  K rc = i1(c, iv({2, 7, 0}));
  // A miss in a char vector gives a blank.
  EXPECT_EQ(str_of(rc), "c a");
  m0(rc), m0(c);
  K s = sv({"x", "y"});
  K rs = i1(s, iv({1, 5}));
  EXPECT_EQ(pI(rs)[0], us("y"));
  EXPECT_EQ(pI(rs)[1], 0);
  m0(rs), m0(s);
  K f = an(2, T_FLOAT);
  pF(f)[0] = 1.5, pF(f)[1] = 2.5;
  K rf = i1(f, iv({1, -3}));
  EXPECT_EQ(pF(rf)[0], 2.5);
  uint64_t bits;
  // The null is compared bit by bit, because == can never confirm a NaN.
  memcpy(&bits, pF(rf) + 1, 8);
  EXPECT_EQ(bits, NF_BITS);
  m0(rf), m0(f);
  K d = an(2, T_DATE);
  pI(d)[0] = 5, pI(d)[1] = 6;
  K rd = i1(d, iv({1, 9}));
  EXPECT_EQ(tp(rd), T_DATE);
  // Dates keep their type on a miss and use the 32-bit null NI32, unlike ints, which widen.
  EXPECT_EQ(ints(rd), (std::vector<int64_t>{6, NI32}));
  m0(rd), m0(d);
  // a range index inside the target is a slice; a bool index picks items 0 and 1
  K y = iv({0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  EXPECT_EQ(ints(i1(y, aE(2, 5))), (std::vector<int64_t>{2, 3, 4}));
  EXPECT_EQ(ints(i1(y, aE(8, 12))), (std::vector<int64_t>{8, 9, NJ, NJ}));
  K b = an(3, T_BOOL);
  // Bools are packed one bit per item, so 0b101 holds 1 0 1.
  pG(b)[0] = 0b101;
  EXPECT_EQ(ints(i1(y, b)), (std::vector<int64_t>{1, 0, 1}));
  // byte and short indexes take the small-buffer path
  K bi = an(3, T_BYTE);
  pB(bi)[0] = 9, pB(bi)[1] = -1, pB(bi)[2] = 0;
  EXPECT_EQ(ints(i1(y, bi)), (std::vector<int64_t>{9, NJ, 0}));
  m0(y);
}

// a lazy range indexed by a vector gives what indexing the materialised range gives (same type
// and items) without materialising it, so ranges of billions of items can be indexed
TEST_F(App, IndexingARangeByAVectorMatchesTheMaterialisedRange) {
  // The ranges cover negative starts, several magnitudes, an empty range and one whose values do
  // not fit in 32 bits.
  int64_t ranges[][2] = {{0, 5}, {-3, 2}, {-300, 5}, {100000, 100003}, {0, 0},
                          {-3000000000ll, -2999999990ll}};
  for (auto& rg : ranges) {
    K idx[] = {iv({}), iv({0, 4}), iv({0, 9}), lv({-1, 2}), lv({4294967296ll}), aE(1, 3), aE(0, 20)};
    for (K i : idx) {
      K r = aE(rg[0], rg[1]), v = gZ(mR(r));
      // i1 consumes its index, so the first call gets an extra reference and the second uses up
      // the last one. That is also why idx is built anew for each range.
      K want = i1(v, mR(i)), got = i1(r, i);
      ASSERT_TRUE(got && want);
      EXPECT_EQ(tp(got), tp(want)) << rg[0] << ".." << rg[1];
      EXPECT_EQ(ints(got), ints(want)) << rg[0] << ".." << rg[1];
      m0(got), m0(want), m0(v), m0(r);
    }
  }
  K big = aE(0, 4000000000ll);  // 32 GB if materialised
  // 3999999999 is the last valid position and does not fit in a signed 32-bit int; 4000000000 is
  // one past the end.
  K got = i1(big, lv({3999999999ll, 4000000000ll, -1, 0}));
  ASSERT_NE(got, 0u);
  EXPECT_EQ(ints(got), (std::vector<int64_t>{3999999999ll, NJ, NJ, 0}));
  m0(got), m0(big);
}

TEST_F(App, IndexingListsTablesAndDicts) {
  K x = L({ai(1), ai(2), ai(3)});
  K r = i1(x, iv({0, 1}));
  EXPECT_EQ(ints(r), (std::vector<int64_t>{1, 2}));
  m0(r);
  K e = i1(x, iv({}));
  ASSERT_EQ(tp(e), T_LIST);
  // An empty index into a general list still gives a general list, so the kind of container is not
  // lost.
  EXPECT_EQ(nn(e), 0u);
  m0(e);
  // nested index lists give nested results
  K n = i1(x, L({iv({0}), ai(2)}));
  ASSERT_EQ(tp(n), T_LIST);
  EXPECT_EQ(ints(pK(n)[1]), std::vector<int64_t>{3});
  m0(n), m0(x);
  K t = aM(sv({"a", "b"}), L({iv({1, 2, 3}), lv({10, 20, 30})}));
  K col = i1(t, asym('b'));
  EXPECT_EQ(ints(col), (std::vector<int64_t>{10, 20, 30}));
  m0(col);
  K row = i1(t, ai(1));
  ASSERT_EQ(tp(row), T_DICT);
  EXPECT_EQ(ints(pK(row)[1]), (std::vector<int64_t>{2, 20}));
  m0(row);
  K rows = i1(t, iv({2, 0}));
  ASSERT_EQ(tp(rows), T_TABLE);
  EXPECT_EQ(ints(pK(pK(rows)[1])[1]), (std::vector<int64_t>{30, 10}));
  m0(rows), m0(t);
  K d = mkDict(sv({"a", "b"}), iv({1, 2}));
  EXPECT_EQ(i1(d, asym('b')), ai(2));
  EXPECT_EQ(ints(i1(d, asym('z'))), std::vector<int64_t>{NJ});
  // Indexing by a dict looks up its values and keeps its keys: p asks for b and gets 2, q asks for
  // a and gets 1.
  K dd = i1(d, mkDict(sv({"p", "q"}), sv({"b", "a"})));
  ASSERT_EQ(tp(dd), T_DICT);
  EXPECT_EQ(ints(pK(dd)[1]), (std::vector<int64_t>{2, 1}));
  m0(dd), m0(d);
  // step dict: the value of the last key not above the index
  K s = mkDict(iv({10, 20, 30}), sv({"a", "b", "c"}));
  // The sorted attribute on the dict itself selects the step lookup, which relies on ascending
  // keys. 5 lies below the first key and gives the null symbol, 25 falls back to key 20, and 99 to
  // key 30.
  HD(s)->attr = A_SORTED;
  EXPECT_EQ(i1(s, ai(5)), asym(0));
  EXPECT_EQ(i1(s, ai(25)), asym('b'));
  EXPECT_EQ(i1(s, ai(99)), asym('c'));
  m0(s);
}

TEST_F(App, LargeGathersMatchAPlainLoop) {
  // The lengths lie just below and at 65536, plus a larger odd one that leaves a remainder for any
  // even block size.
  for (uint32_t n : {65535u, 65536u, 200003u}) {
    K src = an(1000, T_SHORT);
    for (int i = 0; i < 1000; i++) pH(src)[i] = (int16_t)(i * 7);
    K idx = an(n, T_INT);
    // The unsigned product wraps and scatters the indexes over -50 to 1049, so they miss the 1000
    // items at both ends.
    for (uint32_t i = 0; i < n; i++) pI(idx)[i] = (int32_t)((i * 2654435761u) % 1100) - 50;
    K r = i1(src, mR(idx));
    ASSERT_EQ(tp(r), T_LONG);
    ASSERT_EQ(nn(r), n);
    uint32_t bad = 0;
    for (uint32_t i = 0; i < n; i++) {
      // As unsigned, a negative index becomes huge (-50 turns into 4294967246), so the single test
      // j < 1000 catches both kinds of miss.
      uint32_t j = (uint32_t)pI(idx)[i];
      int64_t w = j < 1000 ? pH(src)[j] : NJ;
      bad += pJ(r)[i] != w;
    }
    EXPECT_EQ(bad, 0u) << n;
    m0(r), m0(idx), m0(src);
  }
}

TEST_F(App, GatherKernelsReadOnlyNIndexSlots) {
  // an index ending exactly at the end of a readable page: any read past n faults
  long pgs = sysconf(_SC_PAGESIZE);
  uint8_t* m = (uint8_t*)mm(2 * pgs, 0);
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(mprotect(m + pgs, pgs, PROT_NONE), 0);
  for (uint64_t n : {1ull, 3ull, 5ull, 7ull, 13ull}) {
    // The slots end right at the protected page: with n = 3 they start 12 bytes before it, and
    // touching a fourth slot would fault.
    int32_t* ix = (int32_t*)(m + pgs) - n;
    for (uint64_t i = 0; i < n; i++) ix[i] = (int32_t)i;
    int64_t src[16] = {0}, dst[16];
    // The output is not compared; the check is that each kernel returns without a fault. dst has
    // 16 slots, enough for the longest n of 13.
    for (int k = 0; k < 10; k++) i1_arr[k](src, 16, ix, dst, n);
  }
  mprotect(m + pgs, pgs, PROT_READ | PROT_WRITE);
}

TEST_F(App, PervasionOverListsAndDicts) {
  K a = L({iv({1, 2}), ai(3)});
  // e2f borrows its left operand and consumes its right one, so a is used again below. The atom 10
  // is paired with both items at every depth.
  K r = e2f(add, a, ai(10));
  ASSERT_EQ(tp(r), T_LIST);
  EXPECT_EQ(ints(pK(r)[0]), (std::vector<int64_t>{11, 12}));
  EXPECT_EQ(ints(pK(r)[1]), std::vector<int64_t>{13});
  m0(r);
  // Lists pair item by item, and each pair may again mix a vector with an atom: 1 2 + 1, then 3 +
  // 2 3.
  K r2_ = e2f(add, a, L({ai(1), iv({2, 3})}));
  EXPECT_EQ(ints(pK(r2_)[0]), (std::vector<int64_t>{2, 3}));
  EXPECT_EQ(ints(pK(r2_)[1]), (std::vector<int64_t>{5, 6}));
  m0(r2_);
  EXPECT_EQ(e2f(add, a, L({ai(1), ai(2), ai(3)})), 0u);
  EXPECT_EQ(errs(), "'length\n");
  m0(a);
  // same keys combine directly and keep the left keys
  K d1 = mkDict(sv({"a", "b"}), iv({1, 2}));
  K s = e2f(add, d1, mkDict(sv({"a", "b"}), iv({10, 20})));
  ASSERT_EQ(tp(s), T_DICT);
  EXPECT_EQ(ints(pK(s)[1]), (std::vector<int64_t>{11, 22}));
  m0(s);
  // key lists of different shapes
  EXPECT_EQ(e2f(add, d1, mkDict(L({iv({1, 2})}), iv({1}))), 0u);
  EXPECT_EQ(errs(), "'domain\n");
  m0(d1);
  // empty inputs keep the result type of the function applied to the fill item
  K o = e1f(neg, mR(ce[T_INT]));
  EXPECT_EQ(tp(o), T_LONG);
  EXPECT_EQ(nn(o), 0u);
  m0(o);
  // cfm gives the common length of the vector items and ignores atoms, here 2. The Raze test
  // covers its other answers: -1 when all items are atoms and -2 when the lengths differ.
  EXPECT_EQ(cfm(L({iv({1, 2}), ai(3), iv({4, 5})}), 3), 2);
}

static K xtwice(K x) { return mul(ai(2), x); }
// cat borrows its left operand and consumes its right one, so x needs an extra reference for the
// second role and a release for the first.
static K xpair(K x) { K r = cat(x, mR(x)); m0(x); return r; }
static K xplus(K x, K y) { K r = add(x, y); m0(x); return r; }
static K xjoin(K x, K y) { K r = cat(x, y); m0(x); return r; }
static K xsum3(K a, K b, K c) {
  K s = add(a, b);
  m0(a);
  // add has already consumed b even though it failed, and a is released above, so c is the only
  // argument still owned.
  if (!s) { m0(c); return 0; }
  K t = add(s, c);
  m0(s);
  return t;
}

TEST_F(App, EachOverOneTwoAndNArguments) {
  K f = aext((void*)xtwice, 1);
  K r = e1(f, iv({1, 2, 3}));
  EXPECT_EQ(ints(r), (std::vector<int64_t>{2, 4, 6}));
  m0(r);
  K p = e1(aext((void*)xpair, 1), iv({1, 2}));
  // Atom results gather into a plain vector, as with xtwice, while vector results stay separate
  // items of a list.
  ASSERT_EQ(tp(p), T_LIST);
  EXPECT_EQ(ints(pK(p)[1]), (std::vector<int64_t>{2, 2}));
  m0(p);
  K z = e1(f, L({}));
  EXPECT_EQ(tp(z), T_LIST);
  m0(z);
  K g = aext((void*)xplus, 2);
  K x = iv({1, 2});
  EXPECT_EQ(e2(g, x, iv({3, 4, 5})), 0u);
  EXPECT_EQ(errs(), "'length\n");
  EXPECT_EQ(ints(e2(g, ai(1), iv({3, 4}))), (std::vector<int64_t>{4, 5}));
  K h = aext((void*)xsum3, 3);
  K a3[3] = {iv({1, 2}), iv({10, 20}), ai(100)};
  // The atom 100 is repeated for every step: 1+10+100 and 2+20+100.
  EXPECT_EQ(ints(e8(h, a3, 3)), (std::vector<int64_t>{111, 122}));
  // each keeps the keys of a dict
  K d = e1(f, mkDict(sv({"a", "b"}), iv({1, 2})));
  ASSERT_EQ(tp(d), T_DICT);
  EXPECT_EQ(ints(pK(d)[1]), (std::vector<int64_t>{2, 4}));
  m0(d);
  // each-right and each-left
  K j = aext((void*)xjoin, 2);
  K er = r2(j, x, iv({3, 4}));
  ASSERT_EQ(tp(er), T_LIST);
  // Each-right holds x and walks the other side, giving 1 2 3 and 1 2 4. Each-left below holds 3 4
  // and walks x, giving 1 3 4 and 2 3 4.
  EXPECT_EQ(ints(pK(er)[1]), (std::vector<int64_t>{1, 2, 4}));
  m0(er);
  K el_ = l2(j, x, iv({3, 4}));
  EXPECT_EQ(ints(pK(el_)[1]), (std::vector<int64_t>{2, 3, 4}));
  m0(el_);
  m0(x);
  // the each-registry verb with fewer than 16 items is the plain each
  K q = ech2(f, L({ai(1), ai(2)}));
  EXPECT_EQ(ints(q), (std::vector<int64_t>{2, 4}));
  m0(q);
}

TEST_F(App, IdentityElements) {
  // The second argument sets the type and shape of the identity: an int gives 0, a float 0.0, and
  // the three-item vector at the end gives three ones for verb 3.
  EXPECT_EQ(iex(av2(1), ai(7)), ai(0));
  K f = iex(av2(1), af(2.0));
  EXPECT_EQ(bxf(f), 0.0);
  m0(f);
  EXPECT_EQ(ints(iex(av2(6), ai(1))), std::vector<int64_t>{WJ});
  EXPECT_EQ(iex(av2(6), ac('a')), ac((int8_t)0xff));
  EXPECT_EQ(ints(iex(av2(7), ai(1))), std::vector<int64_t>{(int64_t)0x8000000000000001ull});
  EXPECT_EQ(ints(iex(av2(12), ai(1))), std::vector<int64_t>{NJ});
  EXPECT_EQ(iex(av2(12), ac('a')), ac(' '));
  K v = iex(av2(3), iv({5, 6, 7}));
  EXPECT_EQ(ints(v), (std::vector<int64_t>{1, 1, 1}));
  m0(v);
}

// every heap operand comes back to one reference after the call and the release of its result:
// borrowed operands are untouched and consumed ones released exactly once, on success and on
// failure alike
TEST_F(App, ReferenceCountsOnSuccessAndFailure) {
  K f2 = aext((void*)xplus, 2), f3 = aext((void*)xsum3, 3), f1 = aext((void*)xtwice, 1);
  K v = iv({1, 2, 3}), w = iv({4, 5}), l = L({iv({1, 2}), ai(3)}), s = L({asym('a')});
  K d = mkDict(sv({"a", "b"}), iv({1, 2})), t = aM(sv({"a"}), L({iv({1, 2, 3})}));
  K p3 = _1(f3, ai(1));  // projection of valence 2
  std::vector<K> held = {v, w, l, s, d, t, p3};
  // The result is released before counting, since it may share operands. A count above 1 then
  // means a reference was kept, and a count below 1 means one was released too often.
  auto check = [&](const char* what, K r, bool ok) {
    EXPECT_EQ(r != 0, ok) << what;
    if (r) m0(r);
    err_clear();
    for (K h : held) EXPECT_EQ(rcnt(h), 1u) << what;
  };
  check("_1 data", _1(v, mR(w)), true);
  check("_1 ext", _1(f1, mR(v)), true);
  // v has three items and w two, so every call that adds them directly takes the 'length path.
  check("_2 ext", _2(f2, v, mR(w)), false);  // 'length
  check("_2 ext ok", _2(f2, v, mR(v)), true);
  check("_2 proj", _2(p3, v, mR(v)), true);
  check("_2 proj fail", _2(p3, v, mR(w)), false);
  { K a[3] = {mR(v), mR(w), mR(l)}; check("_8 overfill", _8(p3, a, 3), false); }
  { K a[2] = {mR(v), GAP}; check("prj", prj(f3, a, 2), true); }
  check("train", _1(mR(L({av2(1), av2(2)})), mR(v)), true);
  check("i1 list", i1(l, mR(v)), true);
  check("i1 nested", i1(v, mR(l)), true);
  check("i1 dict", i1(d, asym('a')), true);
  check("i1 table rows", i1(t, mR(w)), true);
  check("i1 type", i1(v, mR(s)), false);
  check("i2", i2(l, ai(0), ai(1)), true);
  check("e2f", e2f(add, l, mR(l)), true);
  check("e2f length", e2f(add, v, mR(w)), false);
  check("e2f dict", e2f(add, d, mR(d)), true);
  check("e1", e1(f1, mR(l)), true);
  check("e1 fail", e1(f1, mR(s)), false);
  check("e2", e2(f2, v, mR(v)), true);
  check("e2 length", e2(f2, v, mR(w)), false);
  check("e2 moves", e2(f2, v, L({mR(w), mR(w), mR(w)})), true);
  // The middle item holds a symbol, so the failure comes with one result already made and one item
  // still waiting; both must be released.
  check("e2 moves, fails", e2(f2, v, L({mR(w), mR(s), mR(w)})), false);
  check("l2", l2(f2, v, mR(w)), true);
  check("r2", r2(f2, v, mR(w)), true);
  { K a[3] = {mR(v), mR(v), mR(v)}; check("e8", e8(f3, a, 3), true); }
  { K a[3] = {mR(v), mR(w), ai(1)}; check("e8 length", e8(f3, a, 3), false); }
  { K a[3] = {L({mR(w), mR(w)}), mR(v), L({ai(1), mR(w)})}; check("e8 moves", e8(f3, a, 3), false); }
  { K a[3] = {L({mR(w), mR(w)}), iv({1, 2}), L({ai(1), mR(w)})}; check("e8 moves ok", e8(f3, a, 3), true); }
  { K a[3] = {L({mR(w), mR(s)}), iv({1, 2}), L({ai(1), mR(w)})}; check("e8 moves, fails", e8(f3, a, 3), false); }
  check("dot", dot(f2, mR(w)), true);
  check("try", try_(f1, s, aext((void*)xmsg, 1)), true);
  // v is passed without an extra reference and comes back as the result, so try_ has to add one
  // for the caller.
  check("try value", try_(f1, s, v), true);
  { K a[3] = {av1(2), s, v}; check("a8q trap", a8q(a, 3), true); }  // v8: args[1..] borrowed
  check("mkn", mkn(mR(t)), true);
  check("las", las(mR(t)), true);
  check("val", val(mR(d)), true);
  for (K h : held) m0(h);
}

TEST_F(App, InPlaceColumnTest) {
  K t = aM(sv({"a", "b"}), L({iv({1, 2}), iv({3, 4})}));
  // b is the second column and gives 2; a missing name gives 0.
  EXPECT_EQ(tcc(t, 'b'), 2);
  EXPECT_EQ(tcc(t, 'z'), 0);
  // The mark goes on column a, yet the query for b now gives 0 too, so an attribute on another
  // column also rules out the answer.
  HD(pK(pK(t)[1])[0])->attr = A_SORTED;
  EXPECT_EQ(tcc(t, 'b'), 0);
  m0(t);
}

// A slot holding 0 means not compiled yet; ki stores the finished function there.
static K slot_once;
TEST_F(App, BuiltinLambdaCompiledOnceAcrossThreads) {
  K got[2] = {0, 0};
  std::thread a([&] { rc_sync = 1; got[0] = ki(&slot_once, "{x+1}"); rc_sync = 0; });
  std::thread b([&] { rc_sync = 1; got[1] = ki(&slot_once, "{x+1}"); rc_sync = 0; });
  a.join(), b.join();
  ASSERT_NE(got[0], 0u);
  // Equal values show that both threads received the same compiled function, whichever of them
  // came first.
  EXPECT_EQ(got[0], got[1]);
  EXPECT_EQ(ints(k1(&slot_once, "{x+1}", ai(4))), std::vector<int64_t>{5});
  static K bad;
  EXPECT_EQ(k1(&bad, "{x+", ai(1)), 0u);  // a failed compile fails the call and retries later
  EXPECT_EQ(bad, 0u);
}

TEST_F(App, Raze) {
  EXPECT_EQ(ints(raz(L({iv({1, 2}), iv({3, 4})}))), (std::vector<int64_t>{1, 2, 3, 4}));
  EXPECT_EQ(ints(raz(L({iv({1, 2, 3})}))), (std::vector<int64_t>{1, 2, 3}));
  K e = raz(L({}));
  // Razing an empty list gives an empty char vector, not an empty list.
  EXPECT_EQ(tp(e), T_CHAR);
  EXPECT_EQ(nn(e), 0u);
  m0(e);
  // For a dict only the values are joined; the keys are dropped.
  EXPECT_EQ(ints(raz(mkDict(sv({"a", "b"}), L({iv({1}), iv({2, 3})})))), (std::vector<int64_t>{1, 2, 3}));
  EXPECT_EQ(cfm(L({ai(1), ai(2)}), 2), -1);
  EXPECT_EQ(cfm(L({iv({1, 2}), iv({3, 4, 5})}), 2), -2);
}
