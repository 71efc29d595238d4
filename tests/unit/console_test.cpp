// console_test.cpp: the console's pieces by table: display widths, the comment and bracket
// scanner, continuation prompts, the history and its cap, and the plain reader's whole lines.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include "console/console.h"
#include "runtime/diag.h"
#include "language/nyi.h"

// Feeds byte strings to the console's functions and compares what comes back with fixed answers.
// The history and capture tests work on state held by the console itself: the entries in g_hist,
// the path in g_histpath and the ring of captured lines. So each puts that state into a known form
// before it counts anything. The reader test borrows descriptor 0 and gives it back at the end.
TEST(Console, Widths) {
  // A malformed or cut-off sequence counts as one column and one byte, so "\xe6\xbc" has length 1,
  // not 2.
  struct { const char* s; int w, len; } t[] = {
      {"a", 1, 1}, {"\x01", 0, 1}, {"\xc3\xa9", 1, 2}, {"\xe6\xbc\xa2", 2, 3},
      {"\xcc\x81", 0, 2}, {"\xe2\x80\x8b", 0, 3}, {"\xef\xbb\xbf", 0, 3}, {"\xe1\x84\x80", 2, 3},
      {"\xe3\x80\xbf", 1, 3}, {"\xea\xb0\x80", 2, 3}, {"\xf0\x9f\x98\x80", 2, 4},
      {"\xf0\x9f\x9a\x80", 2, 4}, {"\xf0\xa0\x80\x80", 2, 4}, {"\xe2\x94\x80", 1, 3},
      {"\xe2" "a", 1, 1}, {"\xff", 1, 1}, {"\xc3", 1, 1}, {"\xe6\xbc", 1, 1}};
  for (auto& c : t) {
    size_t n = strlen(c.s);
    EXPECT_EQ(u8_wide(c.s, n, 0), c.w) << c.s;
    EXPECT_EQ(u8_len(c.s, n, 0), c.len) << c.s;
  }
  // strlen would give 0 for this string, so a NUL byte can't sit in the table and its length is
  // passed by hand.
  EXPECT_EQ(u8_wide("\0", 1, 0), 1);
  { const char* s = "\e[1;38;2;1;2;3mab\e[0m\xe6\xbc\xa2"; EXPECT_EQ(text_wide(s, strlen(s)), 4); }
  EXPECT_EQ(u8_prev("a\xe6\xbc\xa2", 4), 1u);
}

TEST(Console, Scanner) {
  // A slash opens a comment only at the start or after a blank, and cut is its offset: 5 in "(1;2
  // / c (", whose last bracket is then not counted. Brackets in strings don't count either, and
  // depth may go below zero.
  struct { const char* s; size_t cut; int depth; } t[] = {
      {"1+2", 3, 0}, {"/ all comment", 0, 0}, {"x / c", 2, 0}, {"x\t/ c", 2, 0},
      {"8/2", 3, 0}, {"+/x", 3, 0}, {"(1;2 / c (", 5, 1}, {"\"/ (\" / c", 6, 0},
      {"\"a\\\" (\" (", 9, 1}, {"{[x] x+", 7, 1}, {"))", 2, -2}, {"([{", 3, 3}, {"\"(", 2, 0}};
  for (auto& c : t) {
    size_t n = strlen(c.s);
    EXPECT_EQ(cmt_cut(c.s, n), c.cut) << c.s;
    EXPECT_EQ(depth_of(c.s, n), c.depth) << c.s;
  }
  // a recalled entry of several lines: each line's comment ends with its line
  struct { const char* s; int depth; } m[] = {
      {"f:{[x] / arg (\n x*2 }", 0}, {"(1 / (\n2", 1}, {"a:10\x1e(b / )\x1e" "3)", 0}, {"{\n/ }\n", 1}};
  // The byte 0x1e ends a line as LF does: in the third entry the comment hides one bracket, and
  // the one after "3" brings the depth back to 0.
  for (auto& c : m) EXPECT_EQ(depth_of(c.s, strlen(c.s)), c.depth) << c.s;
}

TEST(Console, ContinuationPrompts) {
  // a short prompt gets dots in its width, so an open statement never looks like a new one
  const char* want[] = {"", ".", ". ", ".. ", "... ", "...> ", " ...> ", "  ...> ", "   ...> "};
  const char* pr = "12345678";
  // n is both the prompt's width and its row in want; past 5, blanks pad the left, so 8 gives
  // three blanks and "...> ".
  for (int n = 0; n <= 8; n++) {
    char in[16], out[64];
    memcpy(in, pr, (size_t)n);
    in[n] = 0;
    cont_prompt_of(in, out);
    EXPECT_STREQ(out, want[n]) << n;
  }
  char big[100], out[64];
  memset(big, 'p', 99);
  big[99] = 0;
  cont_prompt_of(big, out);
  // A prompt of 99 bytes is cut to the 63 that fit beside the terminator, and the cut must spare
  // the "...> " ending.
  EXPECT_EQ(strlen(out), 63u);
  EXPECT_STREQ(out + 58, "...> ");
  cont_prompt_of("  ", out);  // the host's own prompt
  EXPECT_STRNE(out, "  ");
}

TEST(Console, HistoryAddAndCap) {
  for (int32_t i = 0; i < g_hist_n; i++) free(g_hist[i]);
  g_hist_n = 0;
  ko_ln_history_add("");
  ko_ln_history_add("a");
  ko_ln_history_add("a");
  ko_ln_history_add("b");
  ko_ln_history_add("a");
  // Five adds leave a, b, a: the empty line and the immediate repeat are skipped, but a repeat
  // after another entry is kept.
  ASSERT_EQ(g_hist_n, 3);
  EXPECT_STREQ(g_hist[2], "a");
  char b[16];
  for (int i = 0; i < 600; i++) snprintf(b, sizeof b, "e%d", i), ko_ln_history_add(b);
  // 3 + 600 entries exceed the cap by 103, so a, b, a and e0 to e99 are dropped from the front.
  ASSERT_EQ(g_hist_n, 500);
  EXPECT_STREQ(g_hist[0], "e100");
  EXPECT_STREQ(g_hist[499], "e599");
  // the file: private, whole lines, reloaded as one entry each
  char dir[] = "/tmp/korvi_hist_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  ASSERT_TRUE(hist_open_path(g_histpath, sizeof g_histpath, dir));
  std::string longe(10000, 'q');
  ko_ln_history_add(longe.c_str());
  ko_ln_history_add("h:{\n  a:1 / one\n  a}\x1eh[]");  // a statement of several lines
  hist_save();
  struct stat st;
  ASSERT_EQ(stat(g_histpath, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Memory is emptied first, so whatever hist_load yields can come only from the file.
  for (int32_t i = 0; i < g_hist_n; i++) free(g_hist[i]);
  g_hist_n = 0;
  hist_load();
  // The two late entries pushed out e100 and e101, so the count stays 500 and they take places 498
  // and 499.
  ASSERT_EQ(g_hist_n, 500);
  EXPECT_EQ(strlen(g_hist[498]), 10000u);
  EXPECT_STREQ(g_hist[499], "h:{\n  a:1 / one\n  a}\x1eh[]");
  EXPECT_FALSE(hist_open_path(b, sizeof b, ""));
  std::string h(492, 'h');
  char p[600];
  EXPECT_FALSE(hist_open_path(p, sizeof p, h.c_str()));
  // The file goes first because rmdir removes only an empty directory.
  unlink(g_histpath);
  rmdir(dir);
  g_histpath[0] = 0;
}

// the plain reader returns a whole line of any length, and a last line without LF gets one
TEST(Console, PlainReaderWholeLines) {
  kinit();
  setenv("KORVI_NO_EDIT", "", 1);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string big = "(" + std::string(10000, '1') + ")\nnext";
  ASSERT_EQ(write(fds[1], big.data(), big.size()), (ssize_t)big.size());
  // With the write end closed, the reader meets end of file after "next" instead of waiting for
  // more.
  close(fds[1]);
  int keep = dup(0);
  dup2(fds[0], 0);
  close(fds[0]);
  K r = rdlC(ai(5));  // an int prompt: none
  ASSERT_TRUE(r);
  EXPECT_EQ(nn(r), 10003u);
  EXPECT_EQ(pC(r)[10002], '\n');
  m0(r);
  // The second call must still find the bytes that followed the first LF.
  r = rdlC(aCz(""));
  ASSERT_TRUE(r);
  EXPECT_EQ(std::string(pC(r), nn(r)), "next\n");
  m0(r);
  dup2(keep, 0);
  close(keep);
}

static std::vector<std::string> ring() {
  std::vector<std::string> r;
  for (int32_t i = 0; i < sb_ring_count(); i++) r.push_back(sb_ring_at(i));
  return r;
}

TEST(Console, Capture) {
  using V = std::vector<std::string>;
  // CR LF ends a line even when split between chunks, while a CR before other text starts the line
  // over. Colour sequences stay; titles, clears and queries go.
  struct { std::vector<std::string> chunks; V lines; } t[] = {
      {{"a\r\nb\r\n"}, {"a", "b"}},
      {{"abc\rxy\n"}, {"xy"}},
      {{"a\r", "\nb\n"}, {"a", "b"}},
      {{"a\r", "c\n"}, {"c"}},
      {{"no newline"}, {}},
      {{"\n\n"}, {"", ""}},
      {{"\e]0;title\a", "x\e[31my\e[0m\e[2J\x01\tz\e[6n\e]52;c;QQ==\e\\\x7f!\n"}, {"x\e[31my\e[0m\tz!"}},
      {{"\e[", "1;31", "mred\n"}, {"\e[1;31mred"}},
      {{"\e[?1049h\e[>c\e7ok\n"}, {"ok"}},
  };
  for (auto& c : t) {
    // Switching on also discards the ring and any unfinished line, or "no newline" would leak into
    // the next case.
    sb_capture_on(true);
    for (auto& s : c.chunks) ko_ln_sb_capture(s.data(), s.size());
    EXPECT_EQ(ring(), c.lines) << c.chunks[0];
  }
  // a long line keeps its first 16,383 bytes; the ring keeps the newest 5000 lines
  sb_capture_on(true);
  std::string big(20000, 'z');
  big += "\n";
  ko_ln_sb_capture(big.data(), big.size());
  ASSERT_EQ(sb_ring_count(), 1);
  EXPECT_EQ(strlen(sb_ring_at(0)), 16383u);
  for (int i = 0; i < 5001; i++) {
    std::string l = std::to_string(i) + "\n";
    ko_ln_sb_capture(l.data(), l.size());
  }
  // Of 5002 lines the two oldest, the long one and "0", are gone.
  ASSERT_EQ(sb_ring_count(), 5000);
  EXPECT_STREQ(sb_ring_at(0), "1");
  EXPECT_STREQ(sb_ring_at(4999), "5000");
  sb_capture_on(false);
  ko_ln_sb_capture("x\n", 2);
  EXPECT_EQ(sb_ring_count(), 0);
}

TEST(Console, Slicer) {
  // h columns are skipped and c shown. Colours set in the skipped part still apply, a wide
  // character cut by the left edge is dropped whole, and a trailing escape doesn't count as more
  // text.
  struct { const char* s; int h, c; const char* out; } t[] = {
      // a line that goes on past the last column shows the mark there
      {"abcdef", 0, 3, "ab\e[0m\e[2m›"},
      {"\e[31mabcdef", 2, 3, "\e[31mcd\e[0m\e[2m›"},
      {"ab\e[32mcd", 3, 2, "\e[32md"},
      {"abc", 0, 0, "\e[0m\e[2m›"},
      {"\xe6\xbc\xa2\xe5\xad\x97x", 1, 5, "\xe5\xad\x97x"},
      {"ab\e", 0, 5, "ab\e"},
      {"abcdef\e[0m", 0, 2, "a\e[0m\e[2m›"},
      {"abc", 0, 3, "abc"},
      {"abc\e[0m", 0, 3, "abc"},
  };
  for (auto& c : t) {
    Sb o;
    sb_slice(o, c.s, c.h, c.c);
    EXPECT_EQ(std::string(o.p ? o.p : "", o.n), std::string(c.out) + "\e[0m") << c.s;
  }
}

TEST(Console, Panel) {
  const std::string HI = "\e[1;38;2;255;176;0m", LO = "\e[22m\e[38;2;150;142;130m";
  // \x01 switches between HI and LO, and one left open is closed at the end.
  struct { std::string in, out; } t[] = {
      {"plain", "plain"},
      {"\x01hi\x01 x\x04", HI + "hi" + LO + " xportable"},
      {"\x01open", HI + "open" + LO},
  };
  char out[640];
  for (auto& c : t) {
    sb_expand(c.in.data(), c.in.size(), out, sizeof out);
    EXPECT_EQ(std::string(out), c.out);
  }
  sb_expand("\x02 MiB", 5, out, sizeof out);
  EXPECT_GT(atoi(out), 0);
  EXPECT_EQ(text_wide(HI.c_str(), HI.size()), 0);
  std::string full(700, 'w');
  // The limit passed is 320, not the buffer's 640, so 319 characters and the terminator remain.
  sb_expand(full.data(), full.size(), out, 320);
  EXPECT_EQ(strlen(out), 319u);
}
