// parse_test.cpp: the scanner, the literal readers, the temporal literals and the parser:
// trees of representative statements, literal values, limits and parse errors with carets.
#include <gtest/gtest.h>
#include <string>
#include <math.h>
#include "runtime/k.h"
#include "runtime/globals.h"
#include "runtime/diag.h"
#include "language/parse.h"
#include "language/lex.h"

namespace {

// lambdas are captured as (`lambda; text; body; params) instead of being compiled
int32_t LAMBDA_ID;
// The parser calls this in place of its lambda compiler, so the lambda's parts stay in the tree as
// plain data. The four values go into the list without extra references, so one m0 on the tree
// frees them too.
K capture(K text, K body, K params) {
  K r = an(4, T_LIST);
  pK(r)[0] = asym(LAMBDA_ID), pK(r)[1] = text, pK(r)[2] = body, pK(r)[3] = params;
  return r;
}

// Declared ahead of its definition; it calls atomtext for atoms and itself for nested items.
std::string show(K x);

// The suffix or prefix shows the storage type as well as the value: a 32-bit 5 prints "5", a
// 64-bit value ends in "j" and a float in "f", so a literal read into the wrong width fails its
// test.
std::string atomtext(K x) {
  char b[64];
  int t = tp(x);
  switch (t) {
    case T_IA: snprintf(b, sizeof b, "%d", ip(x)); return b;
    case T_JA: snprintf(b, sizeof b, "%lldj", (long long)bxj(x)); return b;
    case T_FA: {
      // The null float is recognised by its exact bits, because a NaN compares unequal even to
      // itself.
      uint64_t u; memcpy(&u, pF(x), 8);
      if (u == NF_BITS) return "0n";
      // Seventeen significant digits tell any two doubles apart, hence 0.10000000000000001 for
      // 0.1. Infinity prints as "inf" plus the suffix, which is why tests expect "inff".
      snprintf(b, sizeof b, "%.17gf", bxf(x)); return b;
    }
    case T_CA: snprintf(b, sizeof b, "\"%c\"", (char)ip(x)); return b;
    case T_SA: return "`" + std::string(su(ip(x)), sulen(ip(x)));
    case T_VERB2: {
      int v = ip(x);
      // Codes 25 and 26 must be tested before the general v - 20 form. The source "5:" is verb 25,
      // so it prints as MKL, the same head that list expressions such as (a;b) get.
      if (v == 26) return "GAP";
      if (v == 25) return "MKL";
      if (v < 20) return std::string(1, vc[v]);
      snprintf(b, sizeof b, "%d:", v - 20); return b;
    }
    case T_VERB1: {
      // Unlike the dyadic case, 25 has no special name here and prints as "5::"; 21 prints as
      // "1::".
      int v = ip(x);
      if (v == 0) return "::";
      if (v == 26) return "PRINT";
      if (v < 20) return std::string(1, vc[v]) + ":";
      snprintf(b, sizeof b, "%d::", v - 20); return b;
    }
    case T_ADVERB: {
      static const char* A[] = {"'", "/", "\\", "':", "/:", "\\:"};
      int v = ip(x);
      if (v == 30) return "DO";
      if (v == 31) return "WHILE";
      return v < 6 ? A[v] : "ADV?";
    }
  }
  // Temporal atoms print as type number and raw count, so 2024.03.15 is "t33:8840" and the tests
  // check the stored number without relying on date formatting.
  if (t >= T_DATEA && t <= T_TSPANA) {
    // The count sits either in the K word itself or in a boxed 64-bit value, and isimm picks the
    // right reader.
    snprintf(b, sizeof b, "t%d:%lld", t, (long long)(isimm(x) ? ip(x) : bxj(x)));
    return b;
  }
  snprintf(b, sizeof b, "?%d", t);
  return b;
}

// Turns a tree into one line of text that tests can compare. It takes no ownership of x; the
// caller still has to release it. Types from 20 up are handled as atoms, lower ones as vectors or
// lists.
std::string show(K x) {
  if (isimm(x) || tp(x) >= 20) return atomtext(x);
  int t = tp(x);
  uint32_t n = nn(x);
  std::string s;
  if (t == T_LIST) {
    // A captured lambda is recognised by its length and tag word. Its parameters print before its
    // body, the reverse of their order in the list.
    if (n == 4 && pK(x)[0] == asym(LAMBDA_ID))
      return "{" + std::string(pC(pK(x)[1]), nn(pK(x)[1])) + "|" + show(pK(x)[3]) + "|" +
             show(pK(x)[2]) + "}";
    if (n == 0) return "()";
    // The leading comma keeps a one-item list apart from its item: `a`b gives ",N:a.b" while the
    // name a.b gives "N:a.b".
    if (n == 1) return "," + show(pK(x)[0]);
    s = "(";
    for (uint32_t i = 0; i < n; i++) s += (i ? ";" : "") + show(pK(x)[i]);
    return s + ")";
  }
  if (t == T_SYM) {  // a name (or a quoted symbol list inside ",")
    for (uint32_t i = 0; i < n; i++) s += (i ? "." : "") + std::string(su(pI(x)[i]), sulen(pI(x)[i]));
    return "N:" + s;
  }
  char b[64];
  // The type number is part of the text, so vector tests fix the item width too: "1 2 3" gives
  // type 4 but "1 2 300" needs type 5.
  snprintf(b, sizeof b, "#%d[", t);
  s = b;
  for (uint32_t i = 0; i < n; i++) {
    if (i && t != T_CHAR) s += " ";
    switch (t) {
      // Booleans are packed eight to a byte, lowest bit first: item 10 is bit 2 of byte 1.
      case T_BOOL: s += std::to_string((pG(x)[i >> 3] >> (i & 7)) & 1); break;
      case T_BYTE: s += std::to_string(pB(x)[i]); break;
      case T_SHORT: s += std::to_string(pH(x)[i]); break;
      case T_INT: case T_DATE: case T_TIME: case T_MINUTE: case T_SECOND: case T_MONTH:
        s += std::to_string(pI(x)[i]); break;
      case T_LONG: case T_TSTAMP: case T_TSPAN: s += std::to_string(pJ(x)[i]); break;
      case T_FLOAT: {
        uint64_t u; memcpy(&u, pF(x) + i, 8);
        if (u == NF_BITS) s += "0n";
        else { snprintf(b, sizeof b, "%.17g", pF(x)[i]); s += b; }
        break;
      }
      case T_CHAR: s += pC(x)[i]; break;
      default: s += "?";
    }
  }
  return s + "]";
}

struct Env : ::testing::Environment {
  void SetUp() override {
    // The order matters for lambdas: both LAMBDA_ID and the pk_cpl hook must be in place before a
    // test parses one, since capture stores the tag that show looks for.
    kinit();
    kodiag = 0;  // no coded diagnostics on standard error
    LAMBDA_ID = us("lambda");
    pk_cpl = capture;
  }
};
::testing::Environment* const env = ::testing::AddGlobalTestEnvironment(new Env);

// parse a whole line; "!name@pos" for a failure
std::string P(const char* src, int term = '\n') {
  // With the default term, parsing ends at the first newline; with 0 it runs on over the lines, so
  // "a\nb" gives "N:a" in one case and a two-statement block in the other.
  const char* c = src;
  K r = pk_(&c, term);
  if (!r) {
    const char* e = err_ptr();
    // The scan starts at 1 to skip the opening quote and stops at the newline: "'parse\n" gives m
    // = 6, and the 5 characters after the quote are the name.
    size_t n = err_len(), m = 1;
    while (m < n && e[m] != '\n') m++;
    return "!" + std::string(e + 1, m - 1) + "@" + std::to_string(pk_errpos());
  }
  std::string s = show(r);
  m0(r);
  return s;
}

struct Case { const char* src; const char* tree; };

// Uses EXPECT rather than ASSERT, so one wrong row does not hide the results of the rows after it.
void check(const Case* cs, size_t n) {
  for (size_t i = 0; i < n; i++) EXPECT_EQ(P(cs[i].src), cs[i].tree) << "source: " << cs[i].src;
}

// The edges are those of 64 bits: 9223372036854775807 is accepted and has the same value as 0W,
// while one more is 'limit. Leading zeros do not count towards the size. The suffixes differ in
// packing: 101b gives a type 4 vector, 101B a type 3 one.
TEST(ParseLiterals, Integers) {
  static const Case cs[] = {
      {"5", "5"}, {"5000000000", "5000000000j"}, {"1 2 3", "#4[1 2 3]"}, {"1 2 300", "#5[1 2 300]"},
      {"1 70000", "#6[1 70000]"}, {"1 5000000000", "#7[1 5000000000]"}, {"-5", "-5"},
      {"1 -2 3", "#4[1 -2 3]"}, {"0N", "-9223372036854775808j"}, {"0W", "9223372036854775807j"},
      {"-0W", "-9223372036854775807j"}, {"0Nj", "-9223372036854775808j"}, {"0Ni", "-9223372036854775808j"},
      {"0Nh", "-9223372036854775808j"}, {"1 0N 3", "#7[1 -9223372036854775808 3]"},
      {"9223372036854775807", "9223372036854775807j"}, {"9223372036854775808", "!limit@0"},
      {"123456789012345678901", "!limit@0"}, {"00000000000000000000042", "42"}, {"5i", "5"},
      {"5j", "5"}, {"101b", "#4[1 0 1]"}, {"101B", "#3[1 0 1]"}, {"1b", "1"}, {"0b", "0"},
      {"1 2\t3", "#4[1 2 3]"},
  };
  check(cs, sizeof cs / sizeof *cs);
}

// An exponent may carry a minus but not a plus, so "1e+5" is the float 1 plus 5. Values too large
// become infinity and too small become zero, without an error. An integer null inside a float
// vector turns into the float null.
TEST(ParseLiterals, Floats) {
  static const Case cs[] = {
      {"1.5", "1.5f"}, {"1 2.5", "#8[1 2.5]"}, {"1e5", "100000f"}, {"1e-2", "0.01f"},
      {"2.5e-3", "0.0025000000000000001f"}, {"0n", "0n"}, {"0w", "inff"}, {"-0w", "-inff"},
      {"1 0n 0N", "#8[1 0n 0n]"}, {"1f", "1f"}, {"3.25f", "3.25f"}, {"-1.5", "-1.5f"},
      {"1e+5", "(+;1f;5)"}, {"0.1 0.2", "#8[0.10000000000000001 0.20000000000000001]"},
      {"1e400", "inff"}, {"1e-400", "0f"}, {"123456789012345678901234567890.5", "1.2345678901234568e+29f"},
      {"2.2250738585072011e-308", "2.2250738585072009e-308f"},
  };
  check(cs, sizeof cs / sizeof *cs);
  // -0.0 keeps its sign; a NaN payload comes from the digits
  const char* c = "-0.0";
  K r = pk_(&c, '\n');
  ASSERT_EQ(tp(r), T_FA);
  EXPECT_TRUE(signbit(bxf(r)));
  m0(r);
  // the reader leaves the cursor where no literal starts, and reads ".5" for the casts
  struct { const char* s; size_t used; } rd[] = {{"-", 0}, {"N", 0}, {"w", 0}, {".", 0}, {".5", 2}, {"1.5x", 3}};
  // The distance the cursor moved is the result under test: 0 means nothing was read, and 3 for
  // "1.5x" means the reader stopped at the x.
  for (auto& t : rd) {
    const char* q = t.s;
    pf(&q);
    EXPECT_EQ((size_t)(q - t.s), t.used) << t.s;
  }
  c = "5n";
  r = pk_(&c, '\n');
  uint64_t u;
  // The bits are copied out because NaNs cannot be compared as doubles. The digit 5 lands in the
  // low bits of a quiet NaN.
  memcpy(&u, pF(r), 8);
  EXPECT_EQ(u, 0x7ff8000000000005ull);
  m0(r);
}

// A single character gives an atom, while none or several give a vector, for quoted and hex forms
// alike. Errors point at different places: an unclosed string at the end of input, an odd digit
// count at the literal's start, a bad hex digit at the digit.
TEST(ParseLiterals, CharsStringsHex) {
  static const Case cs[] = {
      {"\"a\"", "\"a\""}, {"\"abc\"", "#9[abc]"}, {"\"\"", "#9[]"}, {"\"a\\tb\"", "#9[a\tb]"},
      {"\"\\\"\"", "\"\"\""}, {"\"\\\\\"", "\"\\\""}, {"\"\\q\"", "\"q\""}, {"\"abc", "!parse@4"},
      {"\"ab\\", "!parse@4"}, {"0x", "#9[]"}, {"0x41", "\"A\""}, {"0x4142", "#9[AB]"},
      {"0x4", "!length@0"}, {"0xzz", "!domain@2"}, {"0x4A4b", "#9[JK]"},
  };
  check(cs, sizeof cs / sizeof *cs);
  const char* c = "\"a\\0b\\n\\r\"";
  K r = pk_(&c, '\n');
  ASSERT_EQ(tp(r), T_CHAR);
  ASSERT_EQ(nn(r), 5u);
  // The text holds a zero byte, so it is compared by length and not as a C string.
  EXPECT_EQ(0, memcmp(pC(r), "a\0b\n\r", 5));
  m0(r);
  std::string big = "\"" + std::string(2000, 'x') + "\"";
  c = big.c_str();
  r = pk_(&c, '\n');
  EXPECT_EQ(nn(r), 2000u);
  m0(r);
}

// Symbols written next to each other, with or without a space, form one vector, and a bare
// backquote contributes an empty symbol: "``a" has two items, the first of them empty.
TEST(ParseLiterals, Symbols) {
  static const Case cs[] = {
      {"`a", "`a"}, {"`", "`"}, {"`a`b", ",N:a.b"}, {"`a `b", ",N:a.b"}, {"`a.b.c", "`a.b.c"},
      {"`.z.s", "`.z.s"}, {"`:data/f.csv", "`:data/f.csv"}, {"`1a", "`1a"}, {"`\"a b\"", "`a b"},
      {"``a", ",N:.a"}, {"`a`", ",N:a."}, {"`a+1", "(+;`a;1)"},
  };
  check(cs, sizeof cs / sizeof *cs);
}

// A dotted name becomes a symbol vector with one item per part. Eight parts are allowed; the ninth
// is refused at its own offset, 16 here. The special treatment of .z.p needs the whole name, so
// .z.pq stays an ordinary one.
TEST(ParseLiterals, Names) {
  static const Case cs[] = {
      {"a", "N:a"}, {"a.b.c", "N:a.b.c"}, {"a.b.c.d.e.f.g.h", "N:a.b.c.d.e.f.g.h"},
      {"a.b.c.d.e.f.g.h.i", "!limit@16"}, {".z.s", "N:o"}, {"o", "N:o"}, {".Q.ge", "N:Q.ge"}, {".z.p", "(N:z.p;::)"},
      {".z.pq", "N:z.pq"}, {".z.p[1]", "(N:z.p;1)"}, {".h.x", "N:h.x"}, {".5", "(.:;5)"},
      {"a_b", "(_;N:a;N:b)"},
  };
  check(cs, sizeof cs / sizeof *cs);
}

// Dates count days from 2000.01.01 and months from 2000.01: 2024.03m is 24 * 12 + 2 = 290. Hours
// may pass 24 but minutes may not reach 60. The limit rows sit at the edge of the stored width:
// 35791394:07 is 35791394 * 60 + 7 = 2147483647, and one minute more is 'limit.
TEST(ParseLiterals, Temporal) {
  static const Case cs[] = {
      {"2000.01.01", "t33:0"}, {"2024.03.15", "t33:8840"}, {"2024.3.5", "t33:8830"},
      {"2024.02.29", "t33:8825"}, {"2023.02.29", "!parse@0"}, {"2024.02.30", "!parse@0"},
      {"1900.02.29", "!parse@0"}, {"2000.02.29", "t33:59"}, {"1999.12.31", "t33:-1"},
      {"2024.03m", "t38:290"}, {"2024.13m", "!parse@0"}, {"12:30", "t36:750"},
      {"12:30:15", "t37:45015"}, {"12:30:15.5", "t34:45015500"}, {"12:30:.5", "t34:45000500"},
      {"12:30:15.1239", "t34:45015123"}, {"12:60", "!parse@0"}, {"-12:30", "t36:-750"},
      {"2000.01.01D12:30:00.000000001", "t35:45000000000001"}, {"2000.01.01D:", "t35:0"},
      {"2000.01.01D25:00", "t35:90000000000000"}, {"1D02:00:00.000000001", "t39:93600000000001"},
      {"0Nd", "t33:-2147483648"}, {"0Np", "t35:-9223372036854775808"}, {"0Nn", "t39:-9223372036854775808"},
      {"0Nm", "t38:-2147483648"}, {"0Nt", "t34:-2147483648"}, {"0Nu", "t36:-2147483648"},
      {"0Nv", "t37:-2147483648"}, {"2024.01 2024.02m", "#16[288 289]"}, {"0N 2024.01.01", "#11[-2147483648 8766]"},
      {"2024.01.01 0N", "#11[8766 -2147483648]"}, {"2024.01", "2024.01f"},
      {"2024.01.01 2024.01.02", "#11[8766 8767]"}, {"12:30 -12:30", "#14[750 -750]"},
      {"2024.01.01 12:30", "(t33:8766;t36:750)"}, {"1:30", "(1::;30)"}, {"01:30", "t36:90"},
      {"10000000.01.01", "!limit@0"}, {"596:00:00.000", "t34:2145600000"}, {"597:00:00.000", "!limit@0"},
      {"35791394:07", "t36:2147483647"}, {"35791394:08", "!limit@0"}, {"-35791394:08", "t36:-2147483648"},
      {"106751D23:47:16.854775807", "t39:9223372036854775807"}, {"106751D23:47:16.854775808", "!limit@0"},
      {"2024.01.01D12", "(.;2024.01f;(1;N:D12))"}, {"x -12:30", "(N:x;t36:-750)"}, {"x-12:30", "(-;N:x;t36:750)"},
  };
  check(cs, sizeof cs / sizeof *cs);
}

// A minus joins the number after it when it follows a blank or stands where no left operand is
// possible, as after a lambda's parameter list. Straight after a name, ")" or "]" it is the verb,
// so "x-1" subtracts and "x -1" applies x to -1.
TEST(Parse, MinusRule) {
  static const Case cs[] = {
      {"x-1", "(-;N:x;1)"}, {"x -1", "(N:x;-1)"}, {"x - 1", "(-;N:x;1)"}, {"-1", "-1"},
      {"- 1", "(-:;1)"}, {"(1)-1", "(-;1;1)"}, {"1 -1", "#4[1 -1]"}, {"a[0]-1", "(-;(N:a;0);1)"},
      {"{[a]-1}", "{{[a]-1}|N:a|(GAP;-1)}"}, {"-x", "(-:;N:x)"}, {"f -1.5", "(N:f;-1.5f)"},
  };
  check(cs, sizeof cs / sizeof *cs);
}

// A slash inside a line starts a comment when blanks stand on both sides. Without the blank before
// it, it is an adverb; without the blank after it, a verb.
TEST(Parse, Comments) {
  static const Case cs[] = {
      {"x / y", "N:x"}, {"x/ y", "((/;N:x);N:y)"}, {"/ all of it", "::"}, {"x\t/y", "(/;N:x;N:y)"},
      {"a; / b", "(GAP;N:a;::)"}, {"a;/b", "(GAP;N:a;(/;N:b))"},
  };
  check(cs, sizeof cs / sizeof *cs);
  // A slash alone on its line opens a block comment and a lone backslash closes it. Term 0 is
  // needed for the parser to read past the first line; a block left open is reported at its slash.
  EXPECT_EQ(P("a\n/\nignored\n\\\nb", 0), "(GAP;N:a;N:b)");
  EXPECT_EQ(P("a\n/\nnever closed", 0), "!parse@2");
  EXPECT_EQ(P("a / c\nb", 0), "(GAP;N:a;N:b)");
}

// Verbs have no precedence and take everything to their right, so 2*3+4 is 2*(3+4). Several
// statements become a list headed by GAP, and an empty last statement becomes "::".
TEST(Parse, Statements) {
  static const Case cs[] = {
      {"", "::"}, {"a;b", "(GAP;N:a;N:b)"}, {"a;", "(GAP;N:a;::)"}, {";", "(GAP;::;::)"},
      {"2*3+4", "(*;2;(+;3;4))"}, {"f g x", "(N:f;(N:g;N:x))"}, {"a:1", "(:;N:a;1)"},
      {"a+:1", "(+:;N:a;1)"}, {"a::1", "(::;N:a;1)"}, {"x:y:2", "(:;N:x;(:;N:y;2))"},
      {"a[1]:2", "(:;(N:a;1);2)"}, {" \\x", "(PRINT;N:x)"}, {"a \\x", "(N:a;(PRINT;N:x))"},
      {"5:", "MKL"}, {"5::", "5::"}, {"0:", "0:"}, {"6:", "!parse@0"}, {"9:x", "!parse@0"},
      {"+:", "+:"}, {"::", "::"}, {"x -:", "!parse@4"}, {")", "!parse@0"}, {"(1", "!parse@2"},
      {"f[1", "!parse@3"}, {"a\nb", "N:a"},
  };
  check(cs, sizeof cs / sizeof *cs);
  EXPECT_EQ(P("a\nb", 0), "(GAP;N:a;N:b)");
  EXPECT_EQ(P("a\n\nb\n", 0), "(GAP;N:a;N:b)");
  const char* src = "a;b\nc";
  const char* c = src;
  K r = pk_(&c, '\n');
  EXPECT_EQ(c, src + 4);  // the newline is consumed
  m0(r);
}

// An empty slot means different things by bracket: in a call it is GAP, which leaves the argument
// open, and in a list (a;;b) it is "::". A verb lacking its right operand gets a GAP too, so "x +"
// is a projection.
TEST(Parse, ProjectionsAndElision) {
  static const Case cs[] = {
      {"f[x;]", "(N:f;N:x;GAP)"}, {"f[]", "(N:f;::)"}, {"f [x]", "(N:f;N:x)"}, {"+[2]", "(+;2;GAP)"},
      {"+[2;3]", "(+;2;3)"}, {"f[;1]", "(N:f;GAP;1)"}, {"x +", "(+;N:x;GAP)"}, {"f[1][2]", "((N:f;1);2)"},
      {"[a;;b]", "(GAP;N:a;GAP;N:b)"}, {"(a)", "N:a"}, {"(a;b)", "(MKL;N:a;N:b)"},
      {"(a;;b)", "(MKL;N:a;::;N:b)"}, {"()", "()"}, {"( )", "()"}, {"(1;\n 2)", "(MKL;1;2)"},
      {"f[1;\n 2]", "(N:f;1;2)"}, {"f'x", "((';N:f);N:x)"}, {"f/:x", "((/:;N:f);N:x)"},
      {"x f'y", "((';N:f);N:x;N:y)"}, {"+/x", "((/;+);N:x)"}, {"x+/y", "((/;+);N:x;N:y)"},
      {"f:+/", "(:;N:f;(/;+))"}, {"f\\x", "((\\;N:f);N:x)"}, {"'", "N:Q.sig"}, {"x'", "(';N:x)"},
  };
  check(cs, sizeof cs / sizeof *cs);
}

// Verbs with no noun to work on are composed under "'". The pair >= therefore reads two ways: a
// comparison between operands, but a train of > and = when alone in parentheses.
TEST(Parse, Trains) {
  static const Case cs[] = {
      {"*|", "(';*:;|)"}, {"- 2+", "(';-:;(+;2;GAP))"}, {"-(2+)", "(-:;(+;2;GAP))"},
      {"(>=)", "(';>:;=)"}, {"x>=y", "(N:Q.ge;N:x;N:y)"}, {"x<>y", "(N:Q.ne;N:x;N:y)"},
      {"x<=y", "(N:Q.le;N:x;N:y)"}, {"x <= y", "(N:Q.le;N:x;N:y)"}, {"f:*|", "(:;N:f;(';*:;|))"},
  };
  check(cs, sizeof cs / sizeof *cs);
}

// The quote signals where an expression begins and is an adverb straight after a noun; followed by
// a bracket at the start it composes instead.
TEST(Parse, Signals) {
  static const Case cs[] = {
      {"'err", "(N:Q.sig;N:err)"}, {"'[a;b]", "(N:Q.cmp;N:a;N:b)"}, {"f[1;'x]", "(N:f;1;(N:Q.sig;N:x))"},
      {"f'x", "((';N:f);N:x)"},
  };
  check(cs, sizeof cs / sizeof *cs);
}

// The words act as keywords when a bracket follows, and a parameter of the same name switches that
// off. The branch of "if" is wrapped as a block and its else value is "::".
TEST(Parse, Keywords) {
  static const Case cs[] = {
      {"if[c;a;b]", "(:;N:c;(GAP;N:a;N:b);::)"}, {"if[c]", "(:;N:c;(GAP;::);::)"},
      {"do[3;a]", "(DO;3;N:a)"}, {"do[3]", "(DO;3;::)"}, {"while[c;a;b]", "(WHILE;N:c;N:a;N:b)"},
      {"if[]", "!parse@4"}, {"while[]", "!parse@7"}, {"if 1", "(N:if;1)"},
      {"{[if]if[1]}", "{{[if]if[1]}|N:if|(GAP;(N:if;1))}"}, {"$[a;b;c]", "($;N:a;N:b;N:c)"},
  };
  // the if head is dyadic verb 16 ($); fix the expected glyph
  for (const Case& c : cs) {
    std::string want = c.tree;
    // rfind from position 0 tests for a prefix. Rows starting "(:;" get "$" as the head; the do,
    // while, error and "$[" rows pass through unchanged.
    if (want.rfind("(:;", 0) == 0) want.replace(1, 1, "$");
    EXPECT_EQ(P(c.src), want) << c.src;
  }
}

// The body is a GAP-headed block even for one statement. Without a parameter list the lambda takes
// x, plus y or z as its own text uses them; names used in an inner lambda do not count for the
// outer one.
TEST(Parse, Lambdas) {
  static const Case cs[] = {
      {"{x+y}", "{{x+y}|N:x.y|(GAP;(+;N:x;N:y))}"}, {"{z}", "{{z}|N:x.y.z|(GAP;N:z)}"},
      {"{1}", "{{1}|N:x|(GAP;1)}"}, {"{[a;b]a}", "{{[a;b]a}|N:a.b|(GAP;N:a)}"},
      {"{[]1}", "{{[]1}|N:|(GAP;1)}"}, {"{[a b]a}", "!parse@4"},
      {"{[a;b;c;d;e;f;g;h;i]a}", "!limit@19"}, {"{x;{y}}", "{{x;{y}}|N:x|(GAP;N:x;{{y}|N:x.y|(GAP;N:y)})}"},
      {"{a:x\n b:a}", "{{a:x\n b:a}|N:x|(GAP;(:;N:a;N:x);(:;N:b;N:a))}"}, {"{}", "{{}|N:x|(GAP;::)}"},
      {"{x", "!parse@2"}, {"f:{x}", "(:;N:f;{{x}|N:x|(GAP;N:x)})"}, {"{x}[1]", "({{x}|N:x|(GAP;N:x)};1)"},
  };
  check(cs, sizeof cs / sizeof *cs);
}

// A table parses to the flip of a dictionary from column names to column values, and a keyed table
// to a dictionary between two such tables. A single column keeps its MKL head, so it is still a
// list of columns.
TEST(Parse, Tables) {
  static const Case cs[] = {
      {"([] a:1 2; b:3 4)", "(+:;(!;,N:a.b;(MKL;#4[1 2];#4[3 4])))"},
      {"([] a:1)", "(+:;(!;,N:a;(MKL;1)))"},
      {"([k:1 2] v:3 4)", "(!;(+:;(!;,N:k;(MKL;#4[1 2])));(+:;(!;,N:v;(MKL;#4[3 4]))))"},
      {"([])", "(+:;(!;,N:;()))"}, {"([]\n a:1;\n b:2)", "(+:;(!;,N:a.b;(MKL;1;2)))"},
      {"([] 1)", "!parse@4"}, {"([] a 1)", "!parse@6"}, {"([] a:)", "!parse@6"},
  };
  check(cs, sizeof cs / sizeof *cs);
  std::string many = "([] ";
  for (int i = 0; i < 257; i++) many += "c" + std::to_string(i) + ":1;";
  // The last separator is overwritten to close the table. The 257 columns are over the limit, and
  // the comparison leaves the error offset open.
  many.back() = ')';
  EXPECT_EQ(P(many.c_str()).substr(0, 7), "!limit@");
}

// Using z brings in x and y as well, even if unused, because arguments are matched by position. A
// dotted name such as y.a does not count as a use of y.
TEST(Parse, ImplicitParameters) {
  static const Case cs[] = {
      {"{y}", "{{y}|N:x.y|(GAP;N:y)}"}, {"{x+z}", "{{x+z}|N:x.y.z|(GAP;(+;N:x;N:z))}"},
      {"{{z}; y}", "{{{z}; y}|N:x.y|(GAP;{{z}|N:x.y.z|(GAP;N:z)};N:y)}"}, {"{y.a}", "{{y.a}|N:x|(GAP;N:y.a)}"},
  };
  check(cs, sizeof cs / sizeof *cs);
}

// An infix word takes operands on both sides; any other name between two nouns is applied to what
// follows it. Assignment to the word and a parameter of that name both treat it as a plain name.
TEST(Parse, InfixNames) {
  EXPECT_EQ(P("x in y"), "(N:in;N:x;N:y)");
  EXPECT_EQ(P("x within y"), "(N:within;N:x;N:y)");
  EXPECT_EQ(P("in:3"), "(:;N:in;3)");
  EXPECT_EQ(P("x foo y"), "(N:x;(N:foo;N:y))");
  EXPECT_EQ(P("{[in]x in y}"), "{{[in]x in y}|N:in|(GAP;(N:x;(N:in;N:y)))}");
  // a global bound to a non-function turns an infix word back into a noun
  K in = an(1, T_SYM);
  pI(in)[0] = us("in");
  int32_t s = gi(in);
  m0(in);
  ASSERT_GE(s, 0);
  // The binding is global and outlives this test, so the default readings above have to be checked
  // first. The last gset leaves a value under which "in" is infix again.
  gset(s, ai(3));
  EXPECT_EQ(P("x in y"), "(N:x;(N:in;N:y))");
  gset(s, 0x1e0000000000001eull);  // the insert verb made by ins
  EXPECT_EQ(P("x in y"), "(N:in;N:x;N:y)");
}

// The summation sign acts as a verb: between operands it is the two-argument name, and in front of
// one it gets a ":" added. Cyrillic letters form an ordinary name.
TEST(Parse, Utf8Names) {
  EXPECT_EQ(P("x\xe2\x88\x91y"), "(N:\xe2\x88\x91;N:x;N:y)");
  EXPECT_EQ(P("\xe2\x88\x91y"), "(N:\xe2\x88\x91:;N:y)");
  EXPECT_EQ(P("\xd0\xb0\xd0\xb1"), "N:\xd0\xb0\xd0\xb1");  // Cyrillic identifier
}

TEST(Parse, NestingLimits) {
  std::string deep(600, '('), close(600, ')');
  std::string s = deep + "1" + close;
  std::string r = P(s.c_str());
  // The two parenthesis cases lie on either side of the bound: 600 levels stop at offset 512,
  // while 500 pass and leave no trace in the tree.
  EXPECT_EQ(r, "!limit@512");
  std::string ok = std::string(500, '(') + "1" + std::string(500, ')');
  EXPECT_EQ(P(ok.c_str()), "1");
  std::string lam(600, '{');
  // The braces are also unclosed, so getting 'limit and not 'parse shows that the depth check
  // comes before the end of input is reached.
  EXPECT_EQ(P(lam.c_str()).substr(0, 7), "!limit@");
  std::string pf = "f";
  for (int i = 0; i < 600; i++) pf += "'";
  EXPECT_EQ(P(pf.c_str()).substr(0, 7), "!limit@");
  std::string tab;
  for (int i = 0; i < 600; i++) tab += "([] a:";
  EXPECT_EQ(P(tab.c_str()).substr(0, 7), "!limit@");
  // the right-hand recursion is bounded too: a long chain gives a value or 'limit
  std::string chain = "1";
  for (int i = 0; i < 100000; i++) chain += "+1";
  EXPECT_EQ(P(chain.c_str()).substr(0, 7), "!limit@");
  std::string jux = "f";
  for (int i = 0; i < 100000; i++) jux += " f";
  EXPECT_EQ(P(jux.c_str()).substr(0, 7), "!limit@");
  std::string shortc = "1";
  for (int i = 0; i < 2000; i++) shortc += "+1";
  // A chain of 2000 must still parse, so the bound on right-hand recursion cannot be tightened to
  // the bracket depth. Only the start of the long text is compared.
  EXPECT_EQ(P(shortc.c_str()).substr(0, 4), "(+;1");
}

// Offsets are zero-based. An application carries the offset of its verb or opening bracket, not of
// its first operand.
TEST(Parse, Positions) {
  const char* src = "a:b+c[1]";
  const char* c = src;
  K r = pk_(&c, '\n');
  ASSERT_EQ(tp(r), T_LIST);
  EXPECT_EQ(npos(r), 1u);                     // the assignment verb
  K rhs = pK(r)[2];
  EXPECT_EQ(npos(rhs), 3u);                   // +
  EXPECT_EQ(npos(pK(rhs)[1]), 2u);            // b
  EXPECT_EQ(npos(pK(rhs)[2]), 5u);            // the "[" of c[1]
  EXPECT_EQ(npos(pK(pK(rhs)[2])[0]), 4u);     // c
  m0(r);
  c = "x+1 2 3";
  r = pk_(&c, '\n');
  EXPECT_EQ(npos(pK(r)[2]), 2u);  // a literal vector carries its offset
  m0(r);
  // offsets past byte 255 are kept whole
  std::string pad = std::string(300, ' ') + "x+y";
  c = pad.c_str();
  r = pk_(&c, '\n');
  EXPECT_EQ(npos(r), 301u);
  // The header field holds just the low byte, 301 - 256 = 45, so npos must get the rest from
  // elsewhere.
  EXPECT_EQ(HD(r)->srco, (uint8_t)301);
  m0(r);
  // inside a lambda positions count from its "{"
  c = "  {a+b}";
  r = pk_(&c, '\n');
  // Slot 2 of the captured list is the body, whose item 0 is the GAP head. Item 1 is the sum, with
  // its "+" at 2 from the brace although it is at 4 in the line.
  K body = pK(r)[2];
  EXPECT_EQ(npos(pK(body)[1]), 2u);
  m0(r);
}

TEST(Parse, ErrorCarets) {
  EXPECT_EQ(P("1+)"), "!parse@2");
  std::string far = std::string(1000, ' ') + "1+)";
  EXPECT_EQ(P(far.c_str()), "!parse@1002");
  EXPECT_EQ(P("f[1;2"), "!parse@5");
  EXPECT_EQ(P("{x+)}"), "!parse@3");
  // Error offsets count from the start of the source even inside a lambda: the stray parenthesis
  // is 3 past its brace but reported at 5.
  EXPECT_EQ(P("a\n{x+)}", 0), "!parse@5");
  // the error text names the error
  const char* c = "(1";
  EXPECT_EQ(pk_(&c, '\n'), 0u);
  // This is the layout that P depends on: a quote, the name, then a newline.
  EXPECT_EQ(std::string(err_ptr(), 7), "'parse\n");
}

}  // namespace
