// The bytecode disassembler: exact listings, operand formats, truncated code, and a walk of
// every lambda compiled from a corpus of statements.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "runtime/k.h"
#include "runtime/diag.h"
#include "language/bytecode.h"
#include "language/compile.h"
#include "language/parse.h"
#include "language/disasm.h"
#include "fd_capture.h"

namespace {
// Builds lambdas, either compiled from source text or given hand-written code bytes, and checks
// the text that disasm_closure prints and the whole-or-cut result it returns. The runtime is
// started once before any test compiles, and the error state is cleared before each test so that
// no message carries over. Listings are compared character by character, so offsets, padding and
// jump targets all count. The corpus test uses only disasm_walk, which gives the verdict without
// taking an output stream.
struct Disasm : ::testing::Test {
  static void SetUpTestSuite() {
    kinit();
    kodiag = 0;
  }
  void SetUp() override { err_clear(); }
};

// The parser moves s along as it reads while src stays at the start, so cpl_ still gets the whole
// source text. The result is 0 when there is no tree, so callers must check it before use.
K compile(const char* src) {
  const char* s = src;
  K tree = pk_(&s, '\n');
  if (!tree) return 0;
  return cpl_(aCz(src), tree, 0);
}

// the listing on standard output and the decoder's result
std::string listing(K f, int* whole) {
  return capture_fd1([&] { *whole = disasm_closure(f, stdout); });
}

// the lambda of "1" with its code replaced by the given bytes (the constant #0 stays 1)
K with_code(std::vector<uint8_t> code) {
  K f = compile("1");
  // The old code vector is released before its slot is overwritten; afterwards nothing would point
  // to it and it would leak.
  m0(pK(f)[L_CODE]);
  pK(f)[L_CODE] = aCn((const char*)code.data(), code.size());
  return f;
}

TEST_F(Disasm, StatementOneExactText) {
  K f = compile("1");
  ASSERT_TRUE(f);
  // Starting at -1 tells a result that was never written from the real answers 0 and 1.
  int whole = -1;
  EXPECT_EQ(listing(f, &whole),
            "locals (0):\nconstants (1):\n  #0  1\nbytecode (3 bytes):\n"
            "    1  CONST    #0\n    2  END     \n");
  EXPECT_EQ(whole, 1);
  m0(f);
}

TEST_F(Disasm, OperandFormats) {
  // RECUR x9, JUMP +5 at 10, POP x5, END at 17; then the families with operands
  std::vector<uint8_t> c = {4};
  for (int i = 0; i < 9; i++) c.push_back(BC_RECUR);
  c.insert(c.end(), {BC_JUMP, 5});
  for (int i = 0; i < 5; i++) c.push_back(BC_POP);
  c.push_back(BC_END);
  // Two-byte operands have the low byte first: 0x2c, 0x01 is 44 + 256 = 300.
  c.insert(c.end(), {7, 32 + 3, 64 + 2, 80 + 1, 96 + 13, BC_APPLY, 2, BC_LIST, 3,
                     BC_MODASN, 1, 0, 1, BC_IDXGETG, 0x2c, 0x01, 18, BC_GETGLB, 7, 0,
                     BC_CONSTDYAD, 0, 2, BC_FUSED, 3, 0, 255, BC_CONST, BC_CONST, BC_CONST,
                     BC_LOOP, 9, 0, 200, BC_END});
  K f = with_code(c);
  int whole = -1;
  std::string s = listing(f, &whole);
  EXPECT_EQ(whole, 1);
  EXPECT_NE(s.find("   10  JUMP     +5 -> 17\n"), std::string::npos) << s;
  // Jump distances count from the end of the jump instruction. FUSED at 41 is four bytes long, so
  // +3 gives 45 + 3 = 48; LOOP at 48 is three bytes long, so -9 gives 51 - 9 = 42.
  const char* want =
      "   17  END     \n"
      "   18  MONAD    7\n"
      "   19  DYAD     3\n"
      "   20  SETLOC   2\n"
      "   21  GETLOC   1\n"
      "   22  DELLOC   13\n"
      "   23  APPLY    n=2\n"
      "   25  LIST     n=3\n"
      "   27  MODASN   idx=1 dyad=1\n"
      "   31  IDXGETG  idx=300 dyad=18\n"
      "   35  GETGLB   idx=7\n"
      "   38  CONSTDYAD const#0 dyad=2\n"
      "   41  FUSED    +3 -> 48 const#0 local=255\n"
      "   45  CONST    #0\n"
      "   46  CONST    #0\n"
      "   47  CONST    #0\n"
      "   48  LOOP     -9 -> 42\n"
      "   51  CONST    #70\n"
      "   52  END     \n";
  EXPECT_NE(s.find(want), std::string::npos) << s;
  m0(f);
}

TEST_F(Disasm, CutCodeIsTruncated) {
  // In each case the last instruction lacks at least one operand byte: GETGLB and LOOP have one of
  // two, FUSED two of three, JUMP none.
  struct { std::vector<uint8_t> code; const char* line; } cases[] = {
      {{1, BC_CONST, BC_GETGLB, 1}, "    2  GETGLB   <truncated>\n"},
      {{1, BC_FUSED, 2, 0}, "    1  FUSED    <truncated>\n"},
      {{1, BC_CONST, BC_LOOP, 1}, "    2  LOOP     <truncated>\n"},
      {{1, BC_JUMP}, "    1  JUMP     <truncated>\n"},
  };
  for (auto& t : cases) {
    K f = with_code(t.code);
    int whole = -1;
    std::string s = listing(f, &whole);
    EXPECT_EQ(whole, 0);
    EXPECT_EQ(disasm_walk(f), 0);
    // Without this check a shorter listing would make the unsigned subtraction below wrap around.
    ASSERT_GE(s.size(), strlen(t.line));
    EXPECT_EQ(s.substr(s.size() - strlen(t.line)), t.line);
    m0(f);
  }
}

TEST_F(Disasm, CompiledListingsShowFusedAndLoop) {
  K f = compile("a:!10;b:(a*2)+a-1");
  ASSERT_TRUE(f);
  int whole = -1;
  std::string s = listing(f, &whole);
  EXPECT_EQ(whole, 1);
  // FUSED sits at 6 and ends at 10, so +11 lands on 21, just past the ordinary code that starts at
  // 10.
  EXPECT_NE(s.find("  FUSED    +11 -> 21 const#1 local=255\n"), std::string::npos) << s;
  EXPECT_NE(s.find("   10  CONST    #2\n"), std::string::npos) << s;  // the ordinary code follows
  m0(f);
  f = compile("i:0;while[i<3;i+:1];i");
  ASSERT_TRUE(f);
  s = listing(f, &whole);
  EXPECT_EQ(whole, 1);
  EXPECT_NE(s.find("   17  LOOP     -15 -> 5\n"), std::string::npos) << s;
  m0(f);
}

// statements of every shape the compiler emits, lambda literals among their constants
TEST_F(Disasm, CorpusDecodesToTheEnd) {
  // The statements are compiled but never run, so names such as t and g need no values.
  const char* corpus[] = {
      "1", "x:1 2 3", "{a:x+1;a*2}[5]", "{[a;b;c]a+b*c}", "{$[x>0;`p;x<0;`n;`z]}",
      "{r:0;do[x;r+:1];r}", "{i:0;while[i<x;i+:1];i}", "{x[1]:2;x}", "{a:x;a[0]+:1;a[1;2]:3;a}",
      "g:1 2 3;g[1]:5;g", "g[0]+:1", "{(a;b):x;a+b}", "{+/x*y}", "{+/x<3}", "{+/x@&y}",
      "{x@&x>2}", "{y+2*x}", "{x+/:y}", "{o[x-1]}", "(1;`a;\"b\";2.5)", "{f:{x+y}[1];f 2}",
      "{:x+1;2}", "{x'[y]}", "{do[3;do[2;x+:1]];x}", "select from t where a>1", "1+", "{x;y;z}",
      "a.b:1", "{'`err}", "{@[x;0;:;1]}", "{.[x;(0;1);+;2]}", "{x?y}", "$[1;2;3]",
      "{a:1 2 3;b:a*2;c:b+a-1;+/c}", "{x _ y}", "{-1_x}", "{x^y}", "{[a]a::1}",
  };
  for (const char* s : corpus) {
    K f = compile(s);
    ASSERT_TRUE(f) << s;
    EXPECT_EQ(disasm_walk(f), 1) << s;
    for (uint32_t i = 0; i < lam_nconst(f); i++) {
      K k = lam_consts(f)[i];
      if (!isimm(k) && tp(k) == T_LAMBDA) {
        EXPECT_EQ(disasm_walk(k), 1) << s;
      }
    }
    m0(f);
  }
}
}  // namespace
