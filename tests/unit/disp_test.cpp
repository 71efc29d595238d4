// Display text of every kind of value (kst), the string verb, hex text and the console printer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <string>
#include <thread>
#include <unistd.h>
#include "runtime/k.h"
#include "runtime/text.h"
#include "language/apply.h"

// Builds values directly with the runtime's constructors and compares their display with exact
// text, so storage types and function headers can be chosen freely. Most tests are tables of value
// and text: K_ hands each value to kst, and txt turns the result into a std::string and releases
// it. Since kst uses up its argument, a table entry is spent once it is checked, and a value
// needed again must get an extra reference first. The last tests send real output through pipes to
// check out and kwrite_all.
struct Disp : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
};

static std::string txt(K t) {  // consumes a char vector
  // A failed call becomes the word FAIL and the error text, so expected errors can be compared
  // like any other string, for example "FAIL 'type\n".
  if (!t) return std::string("FAIL ") + std::string(err_ptr(), err_len());
  std::string s(pC(t), nn(t));
  m0(t);
  return s;
}
static std::string K_(K x) { return txt(kst(x)); }

// T must have the item width of type t, because items are written straight into the vector's
// storage: int16_t for T_SHORT, int64_t for T_LONG.
template <class T> static K vec(int t, std::initializer_list<T> v) {
  K x = an((uint32_t)v.size(), t);
  uint32_t i = 0;
  for (T e : v) ((T*)pG(x))[i++] = e;
  return x;
}
static K syms(std::initializer_list<const char*> v) {
  K x = an((uint32_t)v.size(), T_SYM);
  uint32_t i = 0;
  for (const char* s : v) pI(x)[i++] = us(s);
  return x;
}
// The list takes over the references of its items, so releasing it releases them too. It stays a
// general list even when all items have one type, unlike the result of vec.
static K list(std::initializer_list<K> v) {
  K x = an((uint32_t)v.size(), T_LIST);
  uint32_t i = 0;
  for (K e : v) pK(x)[i++] = e;
  return x;
}
// The item count is 0, yet slot 0 is filled: an empty general list keeps a prototype there, which
// the display shows after "0#,".
static K empty_list(K proto) {
  K x = an(0, T_LIST);
  pK(x)[0] = proto;
  return x;
}
// Makes a general list and then relabels its header in place. Item 0 is the function and the rest
// are its arguments, with GAP for an open one. The adverb number is the one aadv takes, so 1 gives
// / and 4 gives /:.
static K fnv(int t, std::initializer_list<K> v, int valence = 0, int adverb = 0) {
  K x = list(v);
  HD(x)->type = (uint8_t)t, HD(x)->valence = (uint8_t)valence, HD(x)->adverb = (uint8_t)adverb;
  return x;
}
// The display is the source text in slot 0, unchanged; the body is never run here.
static K lambda(const char* src, int valence) {
  K x = an(4, T_LAMBDA);
  pK(x)[0] = aCz(src), pK(x)[1] = aCn("\x01", 1), pK(x)[2] = aCn("\xff", 1), pK(x)[3] = an(0, T_SYM);
  HD(x)->valence = (uint8_t)valence;
  return x;
}
static K tvec(int t, std::initializer_list<int64_t> v) {
  K x = an((uint32_t)v.size(), t);
  uint32_t i = 0;
  for (int64_t e : v) {
    // Timestamps and timespans have 64-bit items and the other temporal types 32-bit ones, so
    // their nulls must be passed as NJ and NI32 respectively.
    if (t == T_TSTAMP || t == T_TSPAN) pJ(x)[i++] = e;
    else pI(x)[i++] = (int32_t)e;
  }
  return x;
}
static K bits(const char* b) {  // bit-packed bool vector from "101..."
  uint32_t n = (uint32_t)strlen(b);
  K x = an(n, T_BOOL);
  // Only the 1 bits are set below, so every byte must start at zero. The size rounds up: 9 items
  // need (9 + 7) / 8 = 2 bytes, and item 8 is the lowest bit of the second.
  memset(pG(x), 0, (n + 7) / 8);
  for (uint32_t i = 0; i < n; i++)
    if (b[i] == '1') pG(x)[i >> 3] |= (uint8_t)(1 << (i & 7));
  return x;
}
static double inf() { return 1.0 / 0.0; }

TEST_F(Disp, Atoms) {
  // INT32_MIN prints as a plain number; among these integers only NJ is null. A character with no
  // escape prints as hex, while a symbol made of UTF-8 letters is neither quoted nor turned into
  // hex.
  struct { K x; const char* t; } c[] = {
      {ai(5), "5"}, {ai(-7), "-7"}, {ai(INT32_MIN), "-2147483648"}, {aj(NJ), "0N"},
      {aj(WJ), "9223372036854775807"}, {aj(-WJ), "-9223372036854775807"},
      {af(1.5), "1.5"}, {af(1.0), "1.0"}, {af(nanf64()), "0n"}, {af(-inf()), "-0w"}, {af(inf()), "0w"},
      {ac('a'), "\"a\""}, {ac('"'), "\"\\\"\""}, {ac('\n'), "\"\\n\""}, {ac(1), "0x01"}, {ac(-1), "0xff"},
      {asym(us("abc")), "`abc"}, {asym(0), "`"}, {asym(us("a.b")), "`\"a.b\""},
      {asym(us("a b")), "`\"a b\""}, {asym(us("x_1")), "`\"x_1\""}, {asym(us("1a")), "`\"1a\""},
      {asym(us("q\"\\")), "`\"q\\\"\\\\\""}, {asym(us("abc9Zz1234")), "`abc9Zz1234"},
      {asym(us("\xd0\xb0\xd1\x8f")), "`\xd0\xb0\xd1\x8f"},
  };
  for (auto& e : c) EXPECT_EQ(K_(e.x), e.t);
}

TEST_F(Disp, NumericVectors) {
  // Empty integer and bool vectors all show as !0, so their width is not visible, while floats
  // have their own form. aE excludes its upper end: aE(5, 6) holds just 5.
  struct { K x; const char* t; } c[] = {
      {an(0, T_LONG), "!0"}, {an(0, T_BYTE), "!0"}, {an(0, T_INT), "!0"}, {an(0, T_BOOL), "!0"},
      {an(0, T_FLOAT), "0#0n"}, {vec<int64_t>(T_LONG, {5}), ",5"},
      {vec<int64_t>(T_LONG, {1, 2, 3}), "1 2 3"}, {vec<int64_t>(T_LONG, {NJ, WJ, -WJ}), "0N 9223372036854775807 -9223372036854775807"},
      {vec<int8_t>(T_BYTE, {1, -2, 127}), "1 -2 127"}, {vec<int16_t>(T_SHORT, {-300, 7}), "-300 7"},
      {vec<int32_t>(T_INT, {INT32_MIN, 0}), "-2147483648 0"},
      {vec<double>(T_FLOAT, {1.0, 2.5, nanf64(), inf()}), "1.0 2.5 0n 0w"},
      {vec<double>(T_FLOAT, {1.5}), ",1.5"}, {vec<double>(T_FLOAT, {-0.0, -inf()}), "-0.0 -0w"},
      {bits("101"), "1 0 1"}, {bits("1"), ",1"}, {bits("000000001"), "0 0 0 0 0 0 0 0 1"},
      {aE(0, 3), "0 1 2"}, {aE(5, 6), ",5"}, {aE(-2, 1), "-2 -1 0"},
  };
  for (auto& e : c) EXPECT_EQ(K_(e.x), e.t);
}

TEST_F(Disp, CharAndSymbolVectors) {
  // One byte that is neither printable nor escapable turns the whole vector into hex, as "a\x7f"
  // becomes 0x617f. aCn takes a length, which the vector starting with a zero byte needs.
  struct { K x; const char* t; } c[] = {
      {an(0, T_CHAR), "\"\""}, {aCz("ab"), "\"ab\""}, {aCz("a"), ",\"a\""},
      {aCz("a\"b"), "\"a\\\"b\""}, {aCz("\t"), ",\"\\t\""}, {aCz("a\tb\\"), "\"a\\tb\\\\\""},
      {aCn("\0\r", 2), "\"\\0\\r\""}, {aCz("\x01"), ",0x01"}, {aCz("\x01\x02\xff"), "0x0102ff"},
      {aCz("a\x7f"), "0x617f"}, {aCz("caf\xc3\xa9"), "0x636166c3a9"},
      {an(0, T_SYM), "0#`"}, {syms({"a"}), ",`a"}, {syms({"a", "b", "c"}), "`a`b`c"},
      {syms({"", "a.b", "x"}), "``\"a.b\"`x"},
  };
  for (auto& e : c) EXPECT_EQ(K_(e.x), e.t);
}

TEST_F(Disp, GeneralLists) {
  // ce[T_LIST] is shared, so mR adds a reference for kst to use up. A verb is parenthesised after
  // a comma but stands bare between semicolons.
  struct { K x; const char* t; } c[] = {
      {mR(ce[T_LIST]), "()"}, {empty_list(ai(5)), "0#,5"}, {empty_list(NIL), "0#,(::)"},
      {empty_list(vec<int64_t>(T_LONG, {1, 2})), "0#,1 2"}, {empty_list(av2(1)), "0#,(+)"},
      {list({ai(1)}), ",1"}, {list({vec<int64_t>(T_LONG, {1, 2})}), ",1 2"},
      {list({list({ai(1)})}), ",,1"}, {list({ai(1), asym(us("a")), af(2.5)}), "(1;`a;2.5)"},
      {list({aCz("ab"), list({ai(1), an(0, T_LONG)}), NIL}), "(\"ab\";(1;!0);::)"},
      {list({av2(1)}), ",(+)"}, {list({av1(2), ai(3)}), "(-:;3)"},
      {list({tvec(T_DATE, {NI32, NI32}), mR(ce[T_LIST])}), "(0N 0Nd;())"},
  };
  for (auto& e : c) EXPECT_EQ(K_(e.x), e.t);
}

TEST_F(Disp, TemporalValues) {
  // d0 goes into three entries without mR although each entry is used up, so it has to be a value
  // that needs no reference count.
  K d0 = atm(T_DATEA, 0), d1 = atm(T_DATEA, 1);
  // Day 0 is 2000.01.01 and month 0 is 2000.01. Atoms of one temporal type print like a vector,
  // but a date beside a month falls back to the parenthesised form.
  struct { K x; const char* t; } c[] = {
      {an(0, T_DATE), "`date$()"}, {an(0, T_TSPAN), "`timespan$()"}, {an(0, T_MONTH), "`month$()"},
      {tvec(T_MONTH, {0}), ",2000.01m"}, {tvec(T_MONTH, {0, 1}), "2000.01 2000.02m"},
      {tvec(T_DATE, {NI32, NI32}), "0N 0Nd"}, {tvec(T_TSTAMP, {NJ, NJ}), "0N 0Np"},
      {tvec(T_DATE, {0, NI32, 2}), "2000.01.01 0N 2000.01.03"}, {tvec(T_DATE, {NI32}), ",0Nd"},
      {tvec(T_DATE, {0}), ",2000.01.01"}, {list({d0, d1}), "2000.01.01 2000.01.02"},
      {list({d0, atm(T_MONTHA, 0)}), "(2000.01.01;2000.01m)"},
      {d0, "2000.01.01"}, {atm(T_MONTHA, 0), "2000.01m"}, {abox(T_TSTAMPA, NJ), "0Np"},
      {atm(T_TIMEA, (uint32_t)NI32), "0Nt"}, {atm(T_MINUTEA, 61), "01:01"},
      {abox(T_TSPANA, 0), "0D00:00:00.000000000"},
  };
  for (auto& e : c) EXPECT_EQ(K_(e.x), e.t);
}

TEST_F(Disp, DictsAndTables) {
  K t1 = aM(syms({"a", "b"}), list({vec<int64_t>(T_LONG, {1, 2}), vec<int64_t>(T_LONG, {3, 4})}));
  // A keyed table is a dictionary whose keys and values are both tables, so its text is two
  // flipped dictionaries joined by "!", the first in parentheses.
  K kt = mkDict(aM(syms({"k"}), list({vec<int64_t>(T_LONG, {1, 2})})),
                aM(syms({"v"}), list({vec<int64_t>(T_LONG, {3, 4})})));
  struct { K x; const char* t; } c[] = {
      {mR(ce[T_DICT]), "(0#`)!()"},
      {mkDict(syms({"a", "b"}), vec<int64_t>(T_LONG, {1, 2})), "`a`b!1 2"},
      {mkDict(syms({"a"}), vec<int64_t>(T_LONG, {1})), "(,`a)!,1"},
      {mkDict(list({vec<int64_t>(T_LONG, {1, 2}), vec<int64_t>(T_LONG, {3, 4})}), syms({"a", "b"})),
       "(1 2;3 4)!`a`b"},
      {mkDict(list({vec<int64_t>(T_LONG, {1, 2})}), syms({"a"})), "(,1 2)!,`a"},
      {mkDict(aCz("ab"), list({ai(1), aCz("x")})), "\"ab\"!(1;,\"x\")"},
      {mkDict(aCz("a"), vec<int64_t>(T_LONG, {1})), "(,\"a\")!,1"},
      {mkDict(empty_list(ai(0)), mR(ce[T_LIST])), "(0#,0)!()"},
      {mkDict(syms({"f", "g"}), list({av2(1), av2(2)})), "`f`g!(+;-)"},
      {t1, "+`a`b!(1 2;3 4)"}, {kt, "(+(,`k)!,1 2)!+(,`v)!,3 4"},
      {mkDict(mkDict(syms({"a", "b"}), vec<int64_t>(T_LONG, {1, 2})), ai(1)), "(`a`b!1 2)!1"},
  };
  for (auto& e : c) EXPECT_EQ(K_(e.x), e.t);
}

TEST_F(Disp, VerbsAdverbsAndDerivedVerbs) {
  // The same index gives both forms of a verb: av2(2) is "-" and av1(2) is "-:". An external
  // function has no text to show, so its address only has to exist and is never called.
  struct { K x; const char* t; } c[] = {
      {NIL, "::"}, {av2(1), "+"}, {av2(0), ":"}, {av2(19), "."}, {av1(2), "-:"}, {av1(12), ",:"},
      {av2(20), "0:"}, {av2(25), "5:"}, {av1(20), "0::"}, {av2(31), "each"}, {av2(30), "insert"},
      {GAP, ""}, {aadv(0), "'"}, {aadv(1), "/"}, {aadv(2), "\\"}, {aadv(3), "':"}, {aadv(4), "/:"},
      {aadv(5), "\\:"}, {aadv(30), "do"}, {aadv(31), "while"}, {aext((void*)&kst, 2), "???"},
      {fnv(T_DERIVED, {av2(1)}, 1, 1), "+/"}, {fnv(T_DERIVED, {av2(2)}, 1, 3), "-':"},
      {fnv(T_DERIVED, {fnv(T_PROJ, {av2(1), ai(2), GAP}, 1)}, 1, 0), "(2+)'"},
      {fnv(T_DERIVED, {fnv(T_DERIVED, {av2(1)}, 1, 1)}, 1, 0), "+/'"},
      {fnv(T_DERIVED, {lambda("{x+y}", 2)}, 1, 2), "{x+y}\\"},
      {fnv(T_DERIVED, {aadv(1)}, 1, 0), "(/)'"},
      {fnv(T_DERIVED, {vec<int64_t>(T_LONG, {1})}, 1, 1), "(,1)/"},
      {fnv(T_COMP, {av2(2), av2(3)}, 2), "-*"},
      {lambda("{x+y}", 2), "{x+y}"},
  };
  for (auto& e : c) EXPECT_EQ(K_(e.x), e.t);
}

TEST_F(Disp, Projections) {
  // The infix form needs a fixed left argument and an open right one, as in 2+. Left texts such as
  // ,1 or a bare verb get parentheses, while `a, "ab" and 1 2 do not. A projection, composition or
  // lambda as the function keeps the brackets.
  struct { K x; const char* t; } c[] = {
      {fnv(T_PROJ, {av2(2), ai(2), GAP}, 1), "-[2;]"},
      {fnv(T_PROJ, {av2(1), ai(2), GAP}, 1), "2+"},
      {fnv(T_PROJ, {av2(1), GAP, ai(2)}, 1), "+[;2]"},
      {fnv(T_PROJ, {av2(3), list({ai(1)}), GAP}, 1), "(,1)*"},
      {fnv(T_PROJ, {av2(19), ai(2), GAP}, 1), ".[2;]"},  // "2." would read as a float
      {fnv(T_PROJ, {av2(19), aCz("ab"), GAP}, 1), ".[\"ab\";]"},
      {fnv(T_PROJ, {av2(0), ai(2), GAP}, 1), ":[2;]"},  // verb 0 is never infix
      {fnv(T_PROJ, {av2(20), ai(2), GAP}, 1), "0:[2;]"},
      {fnv(T_PROJ, {av2(30), asym(us("t")), GAP}, 1), "insert[`t;]"},
      {fnv(T_PROJ, {av2(1), asym(us("a")), GAP}, 1), "`a+"},
      {fnv(T_PROJ, {av2(1), aCz("ab"), GAP}, 1), "\"ab\"+"},
      {fnv(T_PROJ, {av2(1), syms({"a"}), GAP}, 1), "(,`a)+"},
      {fnv(T_PROJ, {av2(1), vec<int64_t>(T_LONG, {1, 2}), GAP}, 1), "1 2+"},
      {fnv(T_PROJ, {av2(1), mR(ce[T_LIST]), GAP}, 1), "()+"},
      {fnv(T_PROJ, {av2(1), empty_list(ai(5)), GAP}, 1), "(0#,5)+"},
      {fnv(T_PROJ, {av2(1), av2(2), GAP}, 1), "(-)+"},
      {fnv(T_PROJ, {fnv(T_DERIVED, {av2(1)}, 1, 1), ai(0), GAP}, 1), "0+/"},
      {fnv(T_PROJ, {fnv(T_DERIVED, {av2(2)}, 2, 4), ai(1), GAP}, 1), "-/:[1;]"},
      {fnv(T_PROJ, {fnv(T_PROJ, {av2(1), ai(2), GAP}, 1), ai(3), GAP}, 1), "(2+)[3;]"},
      {fnv(T_PROJ, {fnv(T_PROJ, {av2(1), GAP, ai(2)}, 1), ai(3), GAP}, 1), "+[;2][3;]"},
      {fnv(T_PROJ, {fnv(T_COMP, {av2(2), av2(3)}, 2), ai(3), GAP}, 1), "(-*)[3;]"},
      {fnv(T_PROJ, {av2(3), fnv(T_PROJ, {av2(1), ai(2), GAP}, 1), GAP}, 1), "(2+)*"},
      {fnv(T_PROJ, {lambda("{x+y}", 2), ai(1), GAP}, 1), "{x+y}[1;]"},
      {fnv(T_PROJ, {lambda("{x+y+z}", 3), ai(1), ai(2), GAP}, 1), "{x+y+z}[1;2;]"},
      {fnv(T_PROJ, {av2(1), ai(1), ai(2)}, 0), "+[1;2]"},
  };
  for (auto& e : c) EXPECT_EQ(K_(e.x), e.t);
}

// the left text 2+ is parenthesised, and a function text starting with ":" never follows it
// directly (it could read as the token "+:" or as an assignment)
TEST_F(Disp, ProjectionsNeverFuseTokens) {
  // The function is verb 0 with adverb 0, shown as :', and its fixed left argument is the
  // projection 2+.
  K p = fnv(T_PROJ, {fnv(T_DERIVED, {av2(0)}, 2, 0), fnv(T_PROJ, {av2(1), ai(2), GAP}, 1), GAP}, 1);
  EXPECT_EQ(K_(p), ":'[(2+);]");
}

TEST_F(Disp, OperandHelpers) {
  EXPECT_EQ(txt(kT1(list({ai(1)}))), ",1");
  EXPECT_EQ(txt(kT1(vec<int64_t>(T_LONG, {7}))), ",7");
  // kl adds parentheses where the text starts with a comma or 0#, so that it can stand to the left
  // of a verb; () needs none.
  EXPECT_EQ(txt(kl(syms({"a"}))), "(,`a)");
  EXPECT_EQ(txt(kl(mR(ce[T_LIST]))), "()");
  EXPECT_EQ(txt(kl(empty_list(ai(1)))), "(0#,1)");
  // Each KP_ triple is a set of three flags for the place where the text will stand. The results
  // differ by value too: 2+ gains parentheses as a key, but +[;2] already ends in a bracket and
  // stays as it is.
  EXPECT_EQ(txt(kp(av2(1), KP_PLAIN[0], KP_PLAIN[1], KP_PLAIN[2])), "(+)");
  EXPECT_EQ(txt(kp(fnv(T_PROJ, {av2(1), ai(2), GAP}, 1), KP_ADV[0], KP_ADV[1], KP_ADV[2])), "(2+)");
  // an infix projection is parenthesised wherever text follows it (as keys before "!")
  EXPECT_EQ(txt(kp(fnv(T_PROJ, {av2(1), ai(2), GAP}, 1), KP_KEY[0], KP_KEY[1], KP_KEY[2])), "(2+)");
  EXPECT_EQ(txt(kT1(list({fnv(T_PROJ, {av2(1), ai(2), GAP}, 1)}))), ",(2+)");
  EXPECT_EQ(txt(kp(fnv(T_PROJ, {av2(1), GAP, ai(2)}, 1), KP_KEY[0], KP_KEY[1], KP_KEY[2])), "+[;2]");
  EXPECT_EQ(txt(par(aCz("ab"))), "(ab)");
  EXPECT_EQ(txt(kss_(aCz("a\"b"))), "\"a\\\"b\"");
  // Unlike kst, kss_ puts no comma before a single character.
  EXPECT_EQ(txt(kss_(aCz("\x80"))), "0x80");
  K l = list({atm(T_DATEA, 0), atm(T_DATEA, 1)});
  // tqh wants at least two atoms of one temporal type, so the mixed pair and the single date below
  // both give 0. It leaves l to be released here.
  EXPECT_EQ(tqh(l), 1);
  m0(l);
  l = list({atm(T_DATEA, 0), atm(T_MONTHA, 1)});
  EXPECT_EQ(tqh(l), 0);
  m0(l);
  l = list({atm(T_DATEA, 0)});
  EXPECT_EQ(tqh(l), 0);
  m0(l);
}

static K deep2(int n) {  // (1;(1;(1;...))) nested n deep
  K x = ai(1);
  // Two items per level make the writer really descend, which a chain of one-item lists does not.
  for (int i = 0; i < n; i++) x = list({ai(1), x});
  return x;
}

// nesting deeper than the writer descends fails with 'stack, never with a crash; a chain of
// one-item lists prints at any depth
TEST_F(Disp, DeepNesting) {
  K x = deep2(100000);
  EXPECT_EQ(kst(x), 0u);
  EXPECT_EQ(std::string(err_ptr(), err_len()), "'stack\n");
  err_clear();
  x = ai(1);
  for (int i = 0; i < 100000; i++) x = aA1(x);
  // K_ uses up one reference to x, so a second one is kept for the string verb.
  K y = mR(x);
  std::string t = K_(x);
  // One comma per level and the final 1 make 100000 + 1 characters.
  EXPECT_EQ(t.size(), 100001u);
  EXPECT_EQ(t.substr(99998), ",,1");
  EXPECT_EQ(str(y), 0u);  // the string verb is bounded too
  EXPECT_EQ(std::string(err_ptr(), err_len()), "'stack\n");
  err_clear();
  t = K_(deep2(KST_MAX_DEPTH - 1));
  // Each level adds four characters, "(1;" and ")", around the innermost 1: two levels give
  // (1;(1;1)), which is 4 * 2 + 1 = 9.
  EXPECT_EQ(t.size(), 4u * (KST_MAX_DEPTH - 1) + 1);
  EXPECT_EQ(t.compare(0, 7, "(1;(1;("), 0);
  EXPECT_EQ(t.substr(t.size() - KST_MAX_DEPTH - 1), ";1" + std::string(KST_MAX_DEPTH - 1, ')'));
}

TEST_F(Disp, StringVerb) {
  // The string is displayed in turn, so the expected texts carry quotes, and a one-character
  // result such as that of 5 has a leading comma.
  auto S = [](K x) {
    K r = str(x);
    if (!r) return std::string("FAIL");
    return K_(r);
  };
  // The verb works item by item, so "ab" splits into two one-character strings and a dictionary
  // keeps its keys. Temporal nulls give an empty string, but the long null gives 0N.
  struct { K x; const char* t; } c[] = {
      {ai(5), ",\"5\""}, {ai(INT32_MIN), "\"-2147483648\""}, {aj(NJ), "\"0N\""}, {af(1.0), "\"1.0\""},
      {af(-inf()), "\"-0w\""}, {ac('a'), ",\"a\""}, {asym(us("abc")), "\"abc\""}, {asym(0), "\"\""},
      {asym(us("a long symbol name")), "\"a long symbol name\""},
      {atm(T_DATEA, (uint32_t)NI32), "\"\""}, {abox(T_TSTAMPA, NJ), "\"\""},
      {atm(T_MONTHA, 0), "\"2000.01\""}, {av2(1), ",\"+\""},
      {vec<int64_t>(T_LONG, {1, 23}), "(,\"1\";\"23\")"}, {aCz("ab"), "(,\"a\";,\"b\")"},
      {syms({"a", "bc"}), "(,\"a\";\"bc\")"}, {bits("10"), "(,\"1\";,\"0\")"},
      {aE(8, 10), "(,\"8\";,\"9\")"}, {an(0, T_LONG), "0#,\"0N\""}, {an(0, T_SYM), "()"},
      {tvec(T_MONTH, {0, NI32}), "(\"2000.01\";\"\")"},
      {list({ai(1), list({asym(us("x")), aCz("ab")})}), "(,\"1\";(,\"x\";(,\"a\";,\"b\")))"},
      {mkDict(syms({"a", "b"}), vec<int64_t>(T_LONG, {1, 2})), "`a`b!(,\"1\";,\"2\")"},
  };
  for (auto& e : c) EXPECT_EQ(S(e.x), e.t);
}

TEST_F(Disp, Hex) {
  // The literal is split because a hex escape takes every hex digit that follows, and the letter a
  // is one.
  EXPECT_EQ(txt(hex(aCz("\x01\xff" "a"))), "01ff61");
  EXPECT_EQ(txt(hex(an(0, T_CHAR))), "");
  EXPECT_EQ(txt(unh(aCz("01fF61"))), "\x01\xff" "a");
  // Decoding needs an even number of digits and fails with 'length otherwise; a character that is
  // not a hex digit gives 'domain.
  EXPECT_EQ(txt(unh(aCz("0"))), "FAIL 'length\n");
  EXPECT_EQ(txt(unh(aCz("0g"))), "FAIL 'domain\n");
  EXPECT_EQ(txt(hex(ai(1))), "FAIL 'type\n");
  EXPECT_EQ(txt(unh(syms({"a"}))), "FAIL 'type\n");
  unh0();
  EXPECT_EQ(unhC.q['F'], 15);
  // 0xff marks a byte that is no hex digit, a value no real digit can have.
  EXPECT_EQ(unhC.q[0], 0xff);
}

// ---- the console printer --------------------------------------------------------------------
struct Capture {  // descriptor fd redirected into a pipe for the life of the object
  // Nothing reads the pipe until done() runs, so the captured output must fit in the pipe's
  // buffer. There is no destructor to restore the descriptor, so done() must be called exactly
  // once.
  int fd, saved, p[2];
  explicit Capture(int f) : fd(f) {
    EXPECT_EQ(pipe(p), 0);
    saved = dup(fd);
    dup2(p[1], fd);
  }
  std::string done() {
    // Restoring fd closes its copy of the write end, and p[1] is closed as well; with either still
    // open the read loop would never see the end of the data.
    dup2(saved, fd);
    close(saved);
    close(p[1]);
    std::string s;
    char b[4096];
    ssize_t n;
    while ((n = read(p[0], b, sizeof b)) > 0) s.append(b, (size_t)n);
    close(p[0]);
    return s;
  }
};

TEST_F(Disp, OutPrintsAndReturnsItsArgument) {
  K l = list({ai(1), asym(us("a")), af(2.5)});
  K v = vec<int64_t>(T_LONG, {1, 2});
  Capture c(1);
  EXPECT_EQ(out(NIL), NIL);
  // out returns its argument without using up a reference, which the counts of 1 further down
  // confirm.
  EXPECT_EQ(out(l), l);
  EXPECT_EQ(out(v), v);
  K d = list({atm(T_DATEA, 0), atm(T_DATEA, 1)});
  EXPECT_EQ(out(d), d);
  m0(d);
  std::string s = c.done();
  // NIL prints nothing. A general list takes one line per item, but two dates print on one line
  // like a vector.
  EXPECT_EQ(s, "(1\n `a\n 2.5)\n1 2\n2000.01.01 2000.01.02\n");
  EXPECT_EQ(rcnt(l), 1u);
  EXPECT_EQ(rcnt(v), 1u);
  m0(l), m0(v);
}

TEST_F(Disp, OutReportsFailuresOnStandardError) {
  K x = deep2(100000);
  Capture e(2);
  Capture o(1);
  // Even when the display fails, the argument comes back with its count unchanged; the error goes
  // to descriptor 2 and is then cleared.
  EXPECT_EQ(out(x), x);
  EXPECT_EQ(o.done(), "");
  EXPECT_EQ(e.done(), "'stack\n");
  EXPECT_EQ(err_len(), 0u);
  EXPECT_EQ(rcnt(x), 1u);
  m0(x);
}

// a non-blocking pipe that fills up answers EAGAIN; the writer waits and finishes
TEST_F(Disp, WritesRetryWhenTheDescriptorIsFull) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  fcntl(p[1], F_SETFL, fcntl(p[1], F_GETFL) | O_NONBLOCK);
  // One mebibyte is more than a pipe holds by default, and the reader sleeps for 20 ms first, so
  // the writer meets a full pipe.
  std::string big(1 << 20, 'x');
  size_t got = 0;
  std::thread r([&] {
    char b[65536];
    ssize_t n;
    usleep(20000);
    while ((n = read(p[0], b, sizeof b)) > 0) got += (size_t)n;
  });
  EXPECT_EQ(kwrite_all(p[1], big.data(), big.size()), 1);
  // The write end must be closed before the join, or the reader would wait for more data and never
  // finish. Reading got is sound only after the join.
  close(p[1]);
  r.join();
  close(p[0]);
  EXPECT_EQ(got, big.size());
}
