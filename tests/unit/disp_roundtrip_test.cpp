// The display text of a value reads back as the same value: for each source line, the value
// it gives, displayed and evaluated again, matches the first value and displays the same.
#include <gtest/gtest.h>
#include <string>
#include "lists/lists.h"
#include "runtime/eval.h"
#include "runtime/k.h"
#include "runtime/text.h"

// Evaluates a source line, displays the value, evaluates that text and checks that both values
// match and display alike. Every test is a list of source lines passed to one helper, and the
// runtime must be started before the first of them. The source need not equal the display, since
// only the two values and their two texts are compared. New cases therefore need just a source
// line, with no expected text.
struct RoundTrip : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
};

// Only reads the vector, so the caller still has to release it.
static std::string text(K s) { return std::string(pC(s), nn(s)); }

// The ASSERT macros return from this helper alone, so after a failed line the calling loop goes on
// to the next one.
static void roundtrip(const char* src) {
  K v = evn(src, 0, 0);
  ASSERT_NE(v, 0u) << src << ": " << std::string(err_ptr(), err_len());
  // kst uses up the reference it is given, so mR adds one and v survives for the comparison below.
  K t = kst(mR(v));
  ASSERT_NE(t, 0u) << src;
  std::string shown = text(t);
  m0(t);
  K w = evn(shown.c_str(), 0, 0);
  ASSERT_NE(w, 0u) << src << " shown as " << shown << ": " << std::string(err_ptr(), err_len());
  EXPECT_TRUE(mtc_(v, w)) << src << " shown as " << shown;
  K t2 = kst(mR(w));
  // Comparing the texts as well catches a difference that shows in the display even if mtc_
  // accepts the pair.
  EXPECT_EQ(text(t2), shown) << src;
  m0(t2), m0(v), m0(w);
}

TEST_F(RoundTrip, Atoms) {
  // 2147483648 is one more than the largest 32-bit integer, and 5e-324 is the smallest positive
  // double, so both test a limit of number reading and printing.
  for (const char* s : {"5", "-7", "0N", "0W", "-0W", "2147483648", "1.5", "-0.0", "0n", "0w", "-0w",
                        "1e300", "0.1", "5e-324", "\"a\"", "\"\\n\"", "`abc", "`",
                        "0x2a", "2000.01.01", "1999.12.31", "0Nd", "12:34:56.789",
                        "0Nt", "2000.01.01D12:00:00.000000001", "0Np", "12:34", "0Nu", "12:34:56",
                        "0Nv", "2024.02m", "0Nm", "1D02:03:04.000000005", "-0D00:00:00.000000001",
                        "0Nn"})
    roundtrip(s);
}

TEST_F(RoundTrip, Vectors) {
  // The integer lines need 8, 16, 32 and 64 bits in turn. In a temporal vector the type letter
  // stands on the last item and covers the others, as in 2000.01 2000.02m.
  for (const char* s : {"1 2 3", "-1 127", "1000 2000", "100000 -5", "4000000000 1", ",5", "!0",
                        "1.0 2.5 0n 0w", ",1.5", "\"abc\"", "\"a\\\"b\\tc\"", ",\"a\"", "\"\"",
                        "`a`b`c", ",`a", "2000.01.01 0N 2000.01.03", "0N 0Nd", ",2000.01m",
                        "2000.01 2000.02m", "00:00:01 00:00:02", "12:00 13:30",
                        "0 1 2 3 4 5 6 7 8 9"})
    roundtrip(s);
}

TEST_F(RoundTrip, ListsDictsTables) {
  // In (,`a)!,1 the parentheses keep the first comma on the key; without them it would apply to
  // the whole dictionary.
  for (const char* s : {"()", ",1", ",1 2", ",,1", "(1;`a;2.5)", "(1 2;3 4)", "(\"ab\";\"c\")",
                        "`a`b!1 2", "(,`a)!,1", "1 2!3 4", "(`a;1)!(2;3)", "+`a`b!(1 2;3 4)",
                        "(+(,`k)!,1 2)!+(,`v)!,3 4", "(`a`b!1 2;`a`b!3 4)"})
    roundtrip(s);
}

TEST_F(RoundTrip, Functions) {
  // Functions are compared as values and never called. An empty place between brackets is an
  // argument still open, as in +[;2].
  for (const char* s : {"{x+y}", "+", "-:", "::", "+/", "-':", "2+", "+[;2]", "{x+y+z}[1;2;]",
                        "-[2;]", "(2+)'", "*|", "{x}'"})
    roundtrip(s);
}

TEST_F(RoundTrip, KeyedNestedAndFunctionKinds) {
  for (const char* s : {"([k:1 2]v:3 4)", "([k:`a`b;j:1 2]v:3 4)", "`a`b!(`c`d!1 2;`e`f!3 4)",
                        "`a`b!(1 2;`c`d!(,1;,`x))", "(1;2)!(3;4)", "+`a`b!(();())",
                        "(+`a`b!(1 2;3 4);5)", "{x+y}[1]", "{x+y}[;1]", "{x}[;1]", "{x+y}[1]'",
                        "{x+y+z}[1]/", "{x+y}[1]/:", "(+[1])\\", "(-[;2])'", "(2+)\\:", "(+/)'",
                        "(+)/", "(;)", "(::;1)", "(,:)", "(-:;+)", "`a`b!({x};+)",
                        ",(2+)", "`k!,(2+)", ",,(2+)", "(2+;1)", ",+[;1]"})
    roundtrip(s);
}

TEST_F(RoundTrip, OneItemListsAndNullsOfEveryType) {
  // A leading comma keeps a one-item vector from reading back as an atom. Symbols with a space, a
  // quote, an underscore or a leading digit are written as a backtick and a quoted string.
  for (const char* s : {",0x01", ",1.5", ",\"a\"", ",`a", ",`a.b", ",2000.01.01", ",12:00:00.000",
                        ",2000.01.01D00:00:00.000000000", ",12:00", ",12:00:00", ",2000.01m",
                        ",0D00:00:01.000000000", ",0Nd", ",0N", ",0n", "2000.01.01 0Nd", "0Nd 0Nd",
                        "0N 12:00:00.000", "0N 2000.01.01D00:00:00.000000000", "0N 12:00",
                        "0N 12:00:00", "0N 2000.01m", "0N 0D00:00:01.000000000", "(2000.01.01;0N)",
                        "`a.b", "`a.b`c", "-0W 0W", "`\"a b\"", "`\"a b\"`c", ",`\"a b\"",
                        "`\"a\\\"b\"", "`\"a\\nb\"", "`\"x_1\"", "`\"1a\"", "`a`\"\"`b",
                        "`\"\\t\"`\"\\\\\""})
    roundtrip(s);
}

// a projection's fixed left text and the function text must not fuse into one token
TEST_F(RoundTrip, InfixProjections) {
  // A fixed left argument may be shown in front of its verb, as +[2;] is shown as 2+, which puts
  // the end of one token against the start of the next.
  for (const char* s : {"+[`;]", "0:[`;]", "_[`a;]", "_[1;]", "_[1.5;]", "$[`a;]", "?[`a;]", "@[`a;]",
                        "![`a;]", ",[`a;]", "(+/)[`a;]", "(+/)[2;]", ".[+/;]", "-[`a`b;]", "=[`a;]",
                        "~[`a;]", "^[`a;]", "#[`a;]", "|[`a;]", "<[`a;]", "1:[`;]", "(+/)[`;]",
                        "(,')[`a;]", "(,/:)[`a;]", ",[0x01;]", "-[0n;]", "+[0w;]", ",[`a.b;]",
                        ",[\"a\";]", ",[{x};]", ",[+;]", ",[(1;`a);]", ",[`a`b!1 2;]"})
    roundtrip(s);
}

