// The error text: raisers and what they release, the name cap, caret-context blocks for one
// and several frames, clamping of offsets and the end marker after four blocks.
#include <gtest/gtest.h>
#include <string>
#include "runtime/k.h"
#include "runtime/diag.h"

struct Err : ::testing::Test {
  static void SetUpTestSuite() { kinit(); diag_set(0); }
  void SetUp() override { err_clear(); }
};

static std::string etext() { return std::string(err_ptr(), err_len()); }

TEST_F(Err, RaisersNameTheirKind) {
  struct { K (*f)(); const char* t; } z[] = {
      {ec0, "'compile\n"}, {ed0, "'domain\n"}, {ei0, "'index\n"}, {el0, "'length\n"},
      {en0, "'nyi\n"}, {eo0, "'io\n"}, {ep0, "'parse\n"}, {es0, "'stack\n"}, {et0, "'type\n"},
      {ez0, "'limit\n"}};
  for (auto c : z) {
    EXPECT_EQ(c.f(), 0u);
    EXPECT_EQ(etext(), c.t);
  }
  struct { K (*f)(K); const char* t; } o[] = {
      {ed, "'domain\n"}, {ei, "'index\n"}, {el, "'length\n"}, {en, "'nyi\n"}, {eo, "'io\n"},
      {ep, "'parse\n"}, {er, "'rank\n"}, {et, "'type\n"}, {ev, "'value\n"}, {ez, "'limit\n"}};
  for (auto c : o) {
    K x = an(3, T_LONG);
    mR(x);
    EXPECT_EQ(c.f(x), 0u);
    EXPECT_EQ(rcnt(x), 1u) << c.t;  // its one operand released
    EXPECT_EQ(etext(), c.t);
    m0(x);
  }
  struct { K (*f)(K*, int); const char* t; } e8[] = {
      {ed8, "'domain\n"}, {el8, "'length\n"}, {en8, "'nyi\n"}, {er8, "'rank\n"},
      {es8, "'stack\n"}, {et8, "'type\n"}, {ez8, "'limit\n"}};
  for (auto c : e8) {
    K xs[3] = {an(1, T_LONG), an(2, T_LONG), an(3, T_LONG)};
    for (K x : xs) mR(x);
    EXPECT_EQ(c.f(xs, 2), 0u);
    EXPECT_EQ(rcnt(xs[0]), 1u);
    EXPECT_EQ(rcnt(xs[1]), 1u);
    EXPECT_EQ(rcnt(xs[2]), 2u);  // only the n given are released
    EXPECT_EQ(etext(), c.t);
    for (K x : xs) m0(x);
    m0(xs[2]);
  }
}

TEST_F(Err, NewErrorReplacesTextAndResetsState) {
  err0("first");
  eQ("abc", 3, 1);
  kerr.kodiagshown = 1;
  err0("second");
  EXPECT_EQ(etext(), "'second\n");
  EXPECT_EQ(kerr.d, 0u);
  EXPECT_EQ(kerr.kodiagshown, 0);
  K n = err_name();
  EXPECT_EQ(std::string(pC(n), nn(n)), "second");
  m0(n);
  err_clear();
  EXPECT_EQ(err_len(), 0u);
}

TEST_F(Err, NameCutAt32Bytes) {
  std::string forty(40, 'n');
  err0(forty.c_str());
  EXPECT_EQ(etext(), "'" + std::string(ENAME_MAX, 'n') + "\n");
  K x = an(1, T_LONG);
  err1(x, "boom");
  EXPECT_EQ(etext(), "'boom\n");
}

TEST_F(Err, CaretBlocks) {
  struct { const char* src; size_t pos; const char* block; size_t len = 0; } cases[] = {
      {"1+`a", 0, " 1+`a\n ^\n"},                 // offset 0: one blank before the caret
      {"1+`a", 2, " 1+`a\n   ^\n"},
      {"a:1\nb+c\nd", 6, " b+c\n   ^\n"},          // only the failing line
      {"\xc3\xa9+x", 3, " \xc3\xa9+x\n   ^\n"},    // columns count characters, not bytes
      {"abcde", 5, " abcde\n      ^\n"},          // at the end: nothing on the right
      {"abcde", 1000, " abcde\n      ^\n"},       // past the end: clamped to the length
      {"ab\0cd", 4, " cd\n  ^\n", 5},             // a NUL ends the line like a newline
  };
  for (auto c : cases) {
    err0("type");
    size_t len = c.len ? c.len : strlen(c.src);
    eQ(c.src, len, c.pos);
    EXPECT_EQ(etext(), std::string("'type\n") + c.block) << c.src << " @" << c.pos;
  }
}

TEST_F(Err, CaretWindowOnALongLine) {
  std::string line;
  for (int i = 0; i < 300; i++) line += (char)('a' + i % 26);
  err0("length");
  eQ(line.data(), line.size(), 100);
  std::string shown = line.substr(36, 129);  // 64 bytes left of the caret, 65 from it
  shown[0] = shown[1] = '.';
  shown[127] = shown[128] = '.';
  EXPECT_EQ(etext(), "'length\n " + shown + "\n" + std::string(65, ' ') + "^\n");
  // exactly 64 bytes to the left of a line start is still marked as cut
  err0("length");
  eQ(line.data(), line.size(), 64);
  EXPECT_EQ(etext().substr(8, 3), " ..");
  err0("length");
  eQ(line.data(), line.size(), 63);
  EXPECT_EQ(etext().substr(8, 3), " ab");
}

TEST_F(Err, FourFramesThenEllipsis) {
  err0("rank");
  const char* f[] = {"{x+y}", "{f[x]}", "{g x}", "h 1", "k 2", "m 3"};
  for (int i = 0; i < 6; i++) eQ(f[i], strlen(f[i]), 1);
  EXPECT_EQ(etext(),
            "'rank\n {x+y}\n  ^\n {f[x]}\n  ^\n {g x}\n  ^\n h 1\n  ^\n ..\n");
  EXPECT_EQ(kerr.d, 6u);
}

TEST_F(Err, BlockWithoutError) {
  eQ("x", 1, 0);  // a block with no error raised before it still lands at the text start
  EXPECT_EQ(etext(), " x\n ^\n");
}

TEST_F(Err, SourceVectorBlock) {
  K src = aCz("1+`a");
  et0();
  eS(src, 2);  // diagnostics are off in this suite: only the block
  EXPECT_EQ(etext(), "'type\n 1+`a\n   ^\n");
  EXPECT_EQ(kerr.kodiagshown, 0);
  m0(src);
}

// A reason stands on the line after the name and only there: before caret blocks, once, and
// a new error or a cleared one has none; its newlines become blanks.
TEST_F(Err, ReasonFollowsTheName) {
  char b[512];
  eo0();
  err_why("port %d: %s", 5999, "connection refused");
  err_why("a second reason");  // ignored
  EXPECT_EQ(etext(), "'io\n  port 5999: connection refused\n");
  EXPECT_STREQ(err_reason(b, sizeof b), "port 5999: connection refused");
  EXPECT_STREQ(err_reason(b, 5), "port");
  K nm = err_name();
  EXPECT_EQ(std::string(pC(nm), nn(nm)), "io");
  m0(nm);
  eQ("1+x", 3, 2);
  EXPECT_EQ(etext(), "'io\n  port 5999: connection refused\n 1+x\n   ^\n");
  EXPECT_STREQ(err_reason(b, sizeof b), "port 5999: connection refused");
  et0();
  EXPECT_STREQ(err_reason(b, sizeof b), "");
  eQ("1+x", 3, 2);
  err_why("too late");  // after a caret block
  EXPECT_STREQ(err_reason(b, sizeof b), "");
  EXPECT_EQ(etext(), "'type\n 1+x\n   ^\n");
  ed0();
  err_why("two\nlines");
  EXPECT_EQ(etext(), "'domain\n  two lines\n");
  err_clear();
  EXPECT_EQ(err_why("nothing raised"), (K)0);
  EXPECT_EQ(etext(), "");
  char lo[64];
  EXPECT_STREQ(err_lower("Connection refused", lo, sizeof lo), "connection refused");
  EXPECT_STREQ(err_lower("I/O error", lo, sizeof lo), "I/O error");
}
