// Coded diagnostics: the renderer byte for byte (plain and coloured), the diagnostic of the
// current error for each kind of span and code, escaping of control bytes, truncation, and
// the switches.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <string>
#include "runtime/k.h"
#include "runtime/diag.h"
#include "runtime/eval.h"
#include "runtime/syscmd.h"
#include "interchange/ipc.h"
#include <regex>

struct Diag : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
  void SetUp() override { err_clear(); }
};

static const char* SRC = "x:1 2 3\n  prices + sizes\n";

static std::string render_example(size_t size, int colour, const char* note) {
  std::string b(size ? size : 1, '\x7f');
  DiagSpan p{SRC, 10, 16, 2, 3}, s{SRC, 19, 24, 2, 12};
  report_diagnostic_ex(&b[0], size, "E0103", "Vector length mismatch", "test.k", &p,
                       "operands have different counts", &s, 1,
                       "Conforming operations require vectors of matching lengths.", note, colour);
  return size ? std::string(b.c_str()) : b;
}

TEST_F(Diag, RendersTheLengthExamplePlain) {
  EXPECT_EQ(render_example(2048, 0, "left operand has 3 elements, right has 2"),
            "error[E0103]: Vector length mismatch\n"
            " --> test.k:2:3\n"
            "  |\n"
            "2 |   prices + sizes\n"
            "  |   ^^^^^^   ~~~~~ operands have different counts\n"
            "  |\n"
            "  = help: Conforming operations require vectors of matching lengths.\n"
            "  = note: left operand has 3 elements, right has 2\n");
}

TEST_F(Diag, RendersTheLengthExampleInColour) {
  const std::string E = "\x1b[1;38;2;255;95;87m", T = "\x1b[1;38;2;232;226;214m",
                    D = "\x1b[38;2;150;142;130m", W = "\x1b[1;38;2;214;158;74m",
                    A = "\x1b[1;38;2;255;176;0m", R = "\x1b[0m";
  std::string bar = D + "|" + R;
  EXPECT_EQ(render_example(4096, 1, 0),
            E + "error[E0103]" + R + T + ": Vector length mismatch" + R + "\n" +
            " " + D + "--> " + R + "test.k:2:3\n" +
            "  " + bar + "\n" +
            D + "2" + R + " " + bar + "   prices + sizes\n" +
            "  " + bar + "   " + E + "^^^^^^" + R + "   " + W + "~~~~~" + R + " " + A +
            "operands have different counts" + R + "\n" +
            "  " + bar + "\n" +
            "  " + A + "= help: Conforming operations require vectors of matching lengths." + R + "\n");
}

TEST_F(Diag, RendererTruncatesAndDefaults) {
  std::string full = render_example(2048, 0, 0);
  EXPECT_EQ(render_example(10, 0, 0), full.substr(0, 9));
  EXPECT_EQ(render_example(1, 0, 0), "");
  EXPECT_EQ(render_example(0, 0, 0), "\x7f");  // size 0: nothing written at all
  char b[512];
  DiagSpan p{"abc", 1, 1, 12, 2};  // zero-length span marks one byte; line 12 widens gutters
  report_diagnostic_ex(b, sizeof b, 0, 0, 0, &p, "", 0, 0, 0, "", 0);
  EXPECT_STREQ(b,
               "error[E0000]: \n"
               "  --> <korvi>:12:2\n"
               "   |\n"
               "12 | abc\n"
               "   |  ^\n"
               "   |\n");
  // a secondary span on another line is not drawn
  DiagSpan q{SRC, 0, 1, 1, 1}, s{SRC, 19, 24, 2, 12};
  report_diagnostic_ex(b, sizeof b, "E1", "t", "f", &q, "l", &s, 1, 0, 0, 0);
  EXPECT_STREQ(b, "error[E1]: t\n --> f:1:1\n  |\n1 | x:1 2 3\n  | ^ l\n  |\n");
}

TEST_F(Diag, ControlBytesOfTheSourceAreEscaped) {
  char b[512];
  DiagSpan p{"a\x1b[2Jb+c", 5, 6, 1, 6};
  report_diagnostic_ex(b, sizeof b, "E0102", "x", 0, &p, "", 0, 0, 0, 0, 0);
  EXPECT_STREQ(b, "error[E0102]: x\n --> <korvi>:1:6\n  |\n1 | a\\x1b[2Jb+c\n  |         ^\n  |\n");
  DiagSpan t{"\tx", 1, 2, 1, 2};
  report_diagnostic_ex(b, sizeof b, "E", "", 0, &t, "", 0, 0, 0, 0, 0);
  EXPECT_NE(std::string(b).find("1 | \\x09x\n  |     ^\n"), std::string::npos);
  // UTF-8 continuation bytes take no column: the caret stays under its character
  DiagSpan u{"\xc3\xa9+x", 3, 4, 1, 4};
  report_diagnostic_ex(b, sizeof b, "E", "", 0, &u, "", 0, 0, 0, 0, 0);
  EXPECT_NE(std::string(b).find("1 | \xc3\xa9+x\n  |   ^\n"), std::string::npos);
}

static std::string diag_of(const char* src, size_t pos) {
  char b[4096];
  eD_render(b, sizeof b, src, strlen(src), pos, 0);
  return b;
}

TEST_F(Diag, UndefinedGlobal) {
  err0("foo");  // an unset global raises its own name
  EXPECT_EQ(diag_of("1+2+foo", 5),
            "error[E0101]: Undefined variable `foo`\n"
            " --> <korvi>:1:5\n"
            "  |\n"
            "1 | 1+2+foo\n"
            "  |     ^^^ not found in this scope\n"
            "  |\n"
            "  = help: Verify that the variable is defined in the current scope or check for typos.\n"
            "  = note: 'foo\n");
  ev(an(0, T_LONG));  // 'value: the title names the span too
  std::string d = diag_of("a+b.c_d", 2);
  EXPECT_EQ(d.substr(0, d.find('\n')), "error[E0101]: Undefined variable `b.c_d`");
}

TEST_F(Diag, LongUndefinedNameMatchesOnItsPrefix) {
  std::string nm(40, 'v');
  err0(nm.c_str());  // the error text keeps 32 bytes of it
  std::string src = "1+" + nm;
  std::string d = diag_of(src.c_str(), 2);
  EXPECT_EQ(d.substr(0, d.find('\n')), "error[E0101]: Undefined variable `" + nm + "`");
  EXPECT_NE(d.find("  |   " + std::string(40, '^') + " not found"), std::string::npos);
  // a raised name shorter than the cap must equal the span exactly
  err0(std::string(31, 'v').c_str());
  EXPECT_EQ(diag_of(src.c_str(), 2).substr(0, 20), "error[E0100]: Evalua");
}

TEST_F(Diag, CodesAndSpans) {
  struct { const char* raise; const char* src; size_t pos; const char* head; const char* marks; } c[] = {
      {"type", "1 +`a", 1, "error[E0102]: Type mismatch or invalid operand type",
       "  |  ^ wrong type for this operation"},          // a blank: one caret under it
      {"length", "1 2+abc", 5, "error[E0103]: Vector length mismatch",
       "  |     ^^^ operands have different counts"},    // grows back to the start of the run
      {"type", "1+\"ab\\\"c\"+2", 2, "error[E0102]: Type mismatch or invalid operand type",
       "  |   ^^^^^^^ wrong type"},                      // a string with an escaped quote
      {"parse", "(1;2", 4, "error[E0105]: Syntax or parse error",
       "  |     ^ unexpected token here"},               // past the end of the text
      {"boom", "f 1", 0, "error[E0100]: Evaluation error", "  | ^ here"},
      {"s-fail", "`s#x", 0, "error[E0114]: The data is not sorted", "  | ^ `sa needs"},
      {"u-fail", "`u#x", 0, "error[E0114]: The data is not unique", "  | ^ `ua needs"},
      {"p-fail", "`p#x", 0, "error[E0114]: The data is not parted", "  | ^ `pa needs"},
      {"noupdate", "a::1", 0, "error[E0113]: Global assignment inside a parallel worker",
       "  | ^ cannot set"},
  };
  for (auto& k : c) {
    err0(k.raise);
    std::string d = diag_of(k.src, k.pos);
    EXPECT_EQ(d.substr(0, d.find('\n')), k.head) << k.raise;
    EXPECT_NE(d.find(k.marks), std::string::npos) << d;
  }
  err0("boom");
  EXPECT_NE(diag_of("f 1", 0).find("  = help: The code marked here raised the error named in the note.\n"),
            std::string::npos);
}

TEST_F(Diag, LineAndColumnOfALaterLine) {
  err0("type");
  std::string d = diag_of("a:1\nb:2\n  cc+`x", 11);
  EXPECT_NE(d.find(" --> <korvi>:3:3\n"), std::string::npos) << d;
  EXPECT_NE(d.find("3 |   cc+`x\n  |   ^^ wrong"), std::string::npos) << d;
}

TEST_F(Diag, LocationFarIntoALongText) {
  // the error sits past the first kilobyte: its line and column still come from the whole text
  std::string src;
  for (int i = 0; i < 300; i++) src += "a:1\n";
  src += "  cc+`x";
  err0("type");
  std::string d = diag_of(src.c_str(), src.size() - 5);
  EXPECT_NE(d.find(" --> <korvi>:301:3\n"), std::string::npos) << d;
  EXPECT_NE(d.find("  cc+`x\n"), std::string::npos) << d;
}

TEST_F(Diag, Lookup) {
  const char* names[] = {"value", "type", "length", "domain", "parse", "index", "rank", "limit",
                         "io", "stack", "compile", "nyi", "noupdate", "s-fail", "u-fail", "p-fail",
                         "wsfull"};
  for (int i = 0; i < 17; i++) {
    const EdRow* r = edlook(names[i]);
    ASSERT_NE(r, nullptr) << names[i];
    EXPECT_EQ(r, &edtab[i]);
    char want[6];
    snprintf(want, sizeof want, "E%04d", i < 13 ? 101 + i : i < 16 ? 114 : 116);
    EXPECT_STREQ(r->code, want);
    EXPECT_TRUE(*r->title && *r->help && *r->label);
  }
  EXPECT_EQ(edlook(""), nullptr);
  EXPECT_EQ(edlook("valu"), nullptr);
  EXPECT_EQ(edlook("no-such-category"), nullptr);
}

TEST_F(Diag, PrintsOnceToStderrUnlessOffOrQuiet) {
  diag_set(1);
  et0();
  ::testing::internal::CaptureStderr();
  eD("1+`a", 4, 2);
  std::string out = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(out.substr(0, 14), "error[E0102]: ");  // not a terminal: no colour
  EXPECT_EQ(out.find('\x1b'), std::string::npos);
  EXPECT_EQ(kerr.kodiagshown, 1);
  EXPECT_EQ(std::string(err_ptr(), err_len()), "'type\n");  // eD leaves the text alone

  et0();
  kerr.kodiagq = 1;
  ::testing::internal::CaptureStderr();
  eD("1+`a", 4, 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(kerr.kodiagshown, 0);
  kerr.kodiagq = 0;

  diag_set(0);
  ::testing::internal::CaptureStderr();
  K s = aCz("1+`a");
  eS(s, 2);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(kerr.kodiagshown, 0);
  EXPECT_EQ(std::string(err_ptr(), err_len()), "'type\n 1+`a\n   ^\n");
  m0(s);
}

TEST_F(Diag, ColourOnlyOnATerminal) {
  int m = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(m, 0);
  ASSERT_EQ(grantpt(m), 0);
  ASSERT_EQ(unlockpt(m), 0);
  int sl = open(ptsname(m), O_RDWR | O_NOCTTY);
  ASSERT_GE(sl, 0);
  int saved = dup(2);
  dup2(sl, 2);
  diag_set(1);
  et0();
  eD("1+`a\x1b[2J", 9, 2);  // the echoed line carries an escape sequence of its own
  dup2(saved, 2);
  close(saved), close(sl);
  fcntl(m, F_SETFL, O_NONBLOCK);
  std::string got;
  char b[4096];
  for (ssize_t k; (k = read(m, b, sizeof b)) > 0;) got.append(b, (size_t)k);
  close(m);
  EXPECT_NE(got.find("\x1b[1;38;2;255;95;87merror[E0102]\x1b[0m"), std::string::npos) << got;
  EXPECT_NE(got.find("1+`a\\x1b[2J"), std::string::npos) << got;  // shown escaped
  EXPECT_EQ(got.find("\x1b[2J"), std::string::npos);                // never sent raw
}

TEST_F(Diag, Switches) {
  kodiag = -1;
  EXPECT_EQ(diag_set(0), 1);  // undecided counts as on
  EXPECT_EQ(diag_set(0), 0);
  EXPECT_EQ(diag_set(5), 0);
  EXPECT_EQ(kodiag, 1);

  kodiag = -1;
  setenv("KORVI_DIAG", "0abc", 1);
  EXPECT_EQ(qdiag(NIL), ai(0));  // settled from the environment, then only read
  EXPECT_EQ(kodiag, 0);
  EXPECT_EQ(qdiag(ai(7)), ai(0));
  EXPECT_EQ(kodiag, 1);
  EXPECT_EQ(qdiag(aj(0)), ai(1));
  EXPECT_EQ(kodiag, 0);
  EXPECT_EQ(qdiag(aCz("1")), ai(0));  // anything else only reads
  EXPECT_EQ(kodiag, 0);

  kodiag = -1;
  setenv("KORVI_DIAG", "1", 1);
  EXPECT_EQ(diag_decide(), 1);
  kodiag = -1;
  setenv("KORVI_DIAG", "", 1);
  EXPECT_EQ(diag_decide(), 1);
  kodiag = -1;
  unsetenv("KORVI_DIAG");
  EXPECT_EQ(diag_decide(), 1);

  // off from the environment: nothing printed at first use
  kodiag = -1;
  setenv("KORVI_DIAG", "0", 1);
  et0();
  ::testing::internal::CaptureStderr();
  eD("x", 1, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(kodiag, 0);
  unsetenv("KORVI_DIAG");
}

TEST_F(Diag, TheErrorTextShowsAsTheNote) {
  // a name of no code: E0100, and the name itself is not lost
  err0("boom");
  std::string d = diag_of("f 1", 2);
  EXPECT_EQ(d.substr(0, d.find('\n')), "error[E0100]: Evaluation error");
  EXPECT_NE(d.find("\n  = note: 'boom\n"), std::string::npos) << d;
  // a coded error keeps its note too
  err0("length");
  EXPECT_NE(diag_of("1 2+3", 3).find("  = note: 'length\n"), std::string::npos);
  // a stopped evaluation has a code of its own
  err0("stop");
  d = diag_of("f 1", 2);
  EXPECT_EQ(d.substr(0, d.find('\n')), "error[E0115]: Evaluation stopped");
  EXPECT_NE(d.find("  |   ^ stopped here\n"), std::string::npos) << d;
  EXPECT_NE(d.find("  = note: 'stop\n"), std::string::npos) << d;
}

TEST_F(Diag, AnUnsetNameIsUndefinedWhateverItsName) {
  // the name of an unset variable may be an error's name: it is still an undefined variable
  struct { const char* name; const char* src; size_t pos; } c[] = {
      {"type", "type", 0}, {"length", "1+length", 2}, {"boom", "x+boom", 2}, {"sig", "'x", 0}};
  for (auto& k : c) {
    eunset(k.name);
    std::string d = diag_of(k.src, k.pos);
    EXPECT_EQ(d.rfind("error[E0101]: Undefined variable", 0), 0u) << k.name << "\n" << d;
    EXPECT_NE(d.find(std::string("= note: '") + k.name + "\n"), std::string::npos) << d;
  }
  eunset("type");
  EXPECT_EQ(diag_of("type", 0).substr(0, 40), "error[E0101]: Undefined variable `type`\n");
  // at the call of a lambda that read it (a digit under the caret), the title names the variable
  eunset("nosuch");
  EXPECT_EQ(diag_of("g 1", 2).substr(0, 42), "error[E0101]: Undefined variable `nosuch`\n");
  // raised as an error, the same name keeps its own code
  err0("type");
  EXPECT_EQ(diag_of("type", 0).substr(0, 13), "error[E0102]:");
}

// A failing timer tick and a failing asynchronous message are reported as a failure at the
// prompt is, under a heading line that names the callback (and the handle), with the time
// written as the language writes a timestamp
static std::string tick_report() {
  qtp = 1000, qtn = now_ms() - 1;
  ::testing::internal::CaptureStderr();
  qstep(false, 0);
  qtp = 0;
  return ::testing::internal::GetCapturedStderr();
}
// the heading (checked against head, then a timestamp) and the rest
static std::string headed(const std::string& got, const std::string& head) {
  size_t nl = got.find('\n');
  std::string h = got.substr(0, nl);
  static const std::regex stamp(R"(\d{4}\.\d\d\.\d\dD\d\d:\d\d:\d\d\.\d{9})");
  EXPECT_EQ(h.substr(0, head.size()), head) << got;
  EXPECT_TRUE(std::regex_match(h.substr(head.size() < h.size() ? head.size() : h.size()), stamp)) << got;
  return nl == std::string::npos ? "" : got.substr(nl + 1);
}

TEST_F(Diag, CallbackFailuresShowAsAtThePrompt) {
  K r = evn(".z.ts:{x+`a}\n.z.ps:{[m] m+`b}", 0, 0);
  ASSERT_TRUE(r);
  m0(r);
  diag_set(0);
  EXPECT_EQ(headed(tick_report(), ".z.ts failed at "), "'type\n {x+`a}\n   ^\n");
  EXPECT_EQ(err_len(), 0u);
  ::testing::internal::CaptureStderr();
  qserve_msg(7, 0, ai(1));
  EXPECT_EQ(headed(::testing::internal::GetCapturedStderr(), ".z.ps failed on handle 7 at "),
            "'type\n {[m] m+`b}\n       ^\n");
  diag_set(1);
  const std::string want =
            "error[E0102]: Type mismatch or invalid operand type\n"
            " --> <korvi>:1:3\n"
            "  |\n"
            "1 | {x+`a}\n"
            "  |   ^ wrong type for this operation\n"
            "  |\n"
            "  = help: Check operand types";
  EXPECT_EQ(headed(tick_report(), ".z.ts failed at ").substr(0, want.size()), want);
  ::testing::internal::CaptureStderr();
  qserve_msg(7, 0, ai(1));
  std::string got = headed(::testing::internal::GetCapturedStderr(), ".z.ps failed on handle 7 at ");
  EXPECT_EQ(got.substr(0, 52), "error[E0102]: Type mismatch or invalid operand type\n") << got;
  EXPECT_NE(got.find("1 | {[m] m+`b}\n"), std::string::npos) << got;
  EXPECT_EQ(err_len(), 0u);
  // what a trap inside the callback dealt with is not shown with its later failure
  r = evn(".z.ts:{@[{x+`c};1;0]; 1+`a}", 0, 0);
  m0(r);
  kotrv = 1;
  got = tick_report();
  kotrv = 0;
  size_t e = got.find("error[");
  EXPECT_NE(e, std::string::npos) << got;
  EXPECT_EQ(got.find("error[", e + 1), std::string::npos) << got;
  EXPECT_NE(got.find(" --> <korvi>:1:18\n"), std::string::npos) << got;
  r = evn(".z.ts:{}\n.z.ps:{}", 0, 0);
  m0(r);
  diag_set(0);
}
