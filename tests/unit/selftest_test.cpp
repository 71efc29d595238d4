// The \ast view byte for byte (colours, accents, badges, escapes, the prefix cut, the arena
// left as found) and the self-test builtins: each answers 1 and releases its argument, answers
// 0 when the function it checks is broken, keeps its files to itself, and runs beside a copy of
// itself in another process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>
#include "runtime/k.h"
#include "runtime/diag.h"
#include "arith/kern_arith.h"
#include "interchange/csv.h"
#include "interchange/numscan.h"
#include "runtime/par.h"
#include <math.h>
#include "console/ast.h"
#include "console/selftest.h"
#include "fd_capture.h"
#include "tmpdir.h"

namespace {

template <class F> std::string capture_fd2(F f) {
  fflush(stderr);
  FILE* t = tmpfile();
  int saved = dup(2);
  dup2(fileno(t), 2);
  f();
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::string s;
  rewind(t);
  char b[4096];
  size_t n;
  while ((n = fread(b, 1, sizeof b, t)) > 0) s.append(b, n);
  fclose(t);
  return s;
}

std::string rep(const char* s, int n) {
  std::string r;
  for (int i = 0; i < n; i++) r += s;
  return r;
}
std::string strip_colour(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); i++) {
    if (s[i] == 0x1b && i + 1 < s.size() && s[i + 1] == '[') {
      size_t j = i + 2;
      while (j < s.size() && ((s[j] >= '0' && s[j] <= '9') || s[j] == ';')) j++;
      if (j < s.size() && s[j] == 'm') { i = j; continue; }
    }
    r += s[i];
  }
  return r;
}
// the view as a terminal gets it, coloured
std::string view(const char* expr) {
  ast_colour_mode = 1;
  std::string s = capture_fd1([&] { ast_cmd(expr); });
  ast_colour_mode = -1;
  return s;
}

struct Ast : TmpDirTest {
  void SetUp() override {
    TmpDirTest::SetUp();
    kodiag = 0;
  }
};

// ---- the view ----------------------------------------------------------------------------------------
#define DIMH "\x1b[38;2;150;142;130m"
#define CREAM "\x1b[1;38;2;245;238;226m"
#define OFF "\x1b[0m"
#define DIM "\x1b[2m"
#define VERB "\x1b[1;38;2;255;176;0m"
#define SCALAR "\x1b[38;2;170;185;135m"

// to a pipe or a file the view holds no escape sequence
TEST_F(Ast, NoColourToAPipe) {
  std::string plain = capture_fd1([&] { ast_cmd("+/1 2 3"); });
  EXPECT_EQ(plain.find('\x1b'), std::string::npos);
  EXPECT_EQ(plain, strip_colour(view("+/1 2 3")));
}

TEST_F(Ast, OneViewByteForByte) {
  std::string want = DIMH "┌──" CREAM " AST Visualization " DIMH + rep("─", 42) + "┐" OFF "\n" +
                     DIMH "│" OFF " " DIM "Expr: " OFF CREAM "1+2" OFF + std::string(53, ' ') +
                     DIMH "│" OFF "\n" DIMH "└" + rep("─", 63) + "┘" OFF "\n"
                     "Root\n"
                     DIM "└── " OFF "Binary Op : " VERB "+" OFF " " DIM "(Add)" OFF "\n"
                     "    " DIM "├── " OFF "Scalar : " SCALAR "1" OFF " " DIM "(Int64)" OFF "\n"
                     "    " DIM "└── " OFF "Scalar : " SCALAR "2" OFF " " DIM "(Int64)" OFF "\n";
  EXPECT_EQ(view("1+2"), want);
}

TEST_F(Ast, AccentSplitAndBadge) {
  // the verb's glyph in the verb colour, the adverb's in the adverb colour
  EXPECT_NE(view("+/1 2 3").find("Verb : " VERB "+" OFF "\x1b[1;38;2;240;185;95m/" OFF " " DIM "(Add Over/Reduce)"),
            std::string::npos);
  EXPECT_NE(view("aj[`sym`time;t;q]").find("Apply : " VERB "Apply" OFF " " VERB "[ As-Of Time-Series Join ]" OFF "\n"),
            std::string::npos);
}

TEST_F(Ast, ControlBytesNeverReachTheTerminal) {
  // a raw ESC in the text, in a string, a symbol and a name: shown as \x1b; the only ESC bytes
  // left are the view's own colour sequences
  for (const char* e : {"\"\x1b[2J\"", "`$\"\x1b[2J\"", "`\"a\x1b[2Jb\"", "sel\"select \x1b[2J from t\""}) {
    std::string v = view(e);
    std::string s = strip_colour(v);
    EXPECT_EQ(s.find('\x1b'), std::string::npos) << e;
    EXPECT_NE(s.find("\\x1b"), std::string::npos) << e;
  }
  // the language's own escapes for tab, newline, CR and NUL, and the quote inside a string
  std::string s = strip_colour(view("\"a\\tb\\nc\\rd\\0\\\"\""));
  EXPECT_NE(s.find("Vector : \"a\\tb\\nc\\rd\\0\\\"\" (String[9])"), std::string::npos) << s;
}

TEST_F(Ast, ArenaReleasedToItsMark) {
  // scratch the caller holds is neither emptied nor overwritten
  uint8_t* p = (uint8_t*)arena_alloc(256);
  memset(p, 0xab, 256);
  ArenaMark m = arena_mark();
  view("sel\"select px by sym from t where px>1\"");
  view("(1");
  ArenaMark a = arena_mark();
  EXPECT_EQ(a.off, m.off);
  EXPECT_EQ(a.over, m.over);
  for (int i = 0; i < 256; i++) ASSERT_EQ(p[i], 0xab);
  arena_release(0, nullptr);
}

TEST_F(Ast, PrefixCutAtWholeUnits) {
  // 62 levels of first arguments: the "│   " units outgrow 255 bytes and stop growing whole
  std::string e = std::string(62, '(') + "x";
  for (int i = 0; i < 62; i++) e += ";1)";
  std::string s = strip_colour(view(e.c_str()));
  size_t most = 0;
  int lines = 0;
  for (size_t b = 0; b < s.size();) {
    size_t nl = s.find('\n', b);
    std::string l = s.substr(b, nl - b);
    b = nl + 1;
    size_t k = l.find("├── ");
    if (k == std::string::npos) k = l.find("└── ");
    if (k == std::string::npos) continue;
    lines++;
    std::string pre = l.substr(0, k);
    most = std::max(most, pre.size());
    EXPECT_LE(pre.size(), 255u);
    for (size_t i = 0; i < pre.size();) {  // blanks and whole "│" only
      if (pre[i] == ' ') { i++; continue; }
      ASSERT_EQ(pre.compare(i, 3, "│"), 0) << l;
      i += 3;
    }
  }
  EXPECT_GT(lines, 120);
  EXPECT_GT(most, 240u);
}

int ast_budget;
void* ast_alloc_some(uint64_t n) { return ast_budget-- > 0 ? arena_alloc(n) : nullptr; }

TEST_F(Ast, OutOfMemoryStillPrints) {
  // nodes that cannot be had become "<oom>" (which takes no children); child arrays that cannot
  // grow drop the child; without the root the header is left out
  const char* e = "f[1;2;3;4;5;6;7]+g 2";
  std::string full = strip_colour(view(e));
  int oom = 0;
  for (int budget = 0; budget < 40; budget++) {
    ast_budget = budget;
    ast_alloc = ast_alloc_some;
    std::string s = strip_colour(view(e));
    ast_alloc = arena_alloc;
    EXPECT_NE(s.find("Root\n"), std::string::npos) << budget;
    EXPECT_EQ(s.find("AST Visualization") != std::string::npos, budget > 0) << budget;
    oom += s.find("<oom>") != std::string::npos;
    if (ast_budget < 0) { EXPECT_LT(s.size(), full.size()) << budget; }
  }
  EXPECT_GT(oom, 5);
  ast_budget = 1 << 30;
  ast_alloc = ast_alloc_some;
  EXPECT_EQ(strip_colour(view(e)), full);
  ast_alloc = arena_alloc;
}

TEST_F(Ast, ParseErrorLineOnly) {
  EXPECT_EQ(view("(1"), "\\ast: parse error\n");
  EXPECT_EQ(err_len(), 0u);
}

// ---- the self-tests --------------------------------------------------------------------------------
typedef K (*Builtin)(K);
struct Self : TmpDirTest {
  void SetUp() override {
    TmpDirTest::SetUp();
    kodiag = 0;
    setenv("TMPDIR", dir.c_str(), 1);
    setenv("KORVI_CSV_NUMTEST", "20000", 1);
  }
  void TearDown() override {
    st_hooks = st_default;
    unsetenv("TMPDIR");
    TmpDirTest::TearDown();
  }
  // the answer (a long atom) with stderr captured into err
  int64_t ask(Builtin t, K arg = ai(0)) {
    K r = 0;
    err = capture_fd2([&] { r = t(arg); });
    EXPECT_TRUE(r && tp(r) == T_JA);
    int64_t v = r && tp(r) == T_JA ? bxj(r) : -1;
    m0(r);
    return v;
  }
  // files left in the temporary folder
  int leftovers() {
    std::string c = "test $(ls -A '" + dir + "' | wc -l) -eq 0";
    return system(c.c_str()) == 0 ? 0 : 1;
  }
  std::string err;
};

TEST_F(Self, EachAnswersOneAndReleasesItsArgument) {
  const struct { const char* name; Builtin t; } all[] = {{"arn", arnT}, {"dgn", dgnT}, {"simd", simdT},
      {"para", parT}, {"csv0", csv0T}, {"astt", astT}};
  for (auto& c : all) {
    K arg = an(3, T_LONG);
    mR(arg);
    EXPECT_EQ(ask(c.t, arg), 1) << c.name << ": " << err;
    EXPECT_EQ(rcnt(arg), 1u) << c.name;
    m0(arg);
  }
  EXPECT_EQ(leftovers(), 0);
}

TEST_F(Self, SummaryLines) {
  ask(simdT);
  EXPECT_EQ(err.rfind("simd: backend=vec128 n=400009 simd_add=", 0), 0u) << err;
  EXPECT_NE(err.find(" ok=1\n"), std::string::npos);
  ask(parT);
  EXPECT_EQ(err.rfind("par: threads=", 0), 0u) << err;
  EXPECT_NE(err.find(" n=600037 par_add="), std::string::npos);
  EXPECT_NE(err.find(" ok=1\n"), std::string::npos);
}

// broken stand-ins of the checked functions
void* alloc_no_big(uint64_t n) { return n >= 1048576 ? nullptr : arena_alloc(n); }
void* alloc_overlap(uint64_t n) { static char b[512]; return n <= 200 ? b : arena_alloc(n); }
void render_colour(char* b, size_t z, const char* c, const char* t, const char* f, const DiagSpan* p,
                   const char* l, const DiagSpan* s, int ns, const char* h, const char* o, int) {
  report_diagnostic_ex(b, z, c, t, f, p, l, s, ns, h, o, 1);
}
void render_no_note(char* b, size_t z, const char* c, const char* t, const char* f, const DiagSpan* p,
                    const char* l, const DiagSpan* s, int ns, const char* h, const char*, int k) {
  report_diagnostic_ex(b, z, c, t, f, p, l, s, ns, h, "", k);
}
const EdRow* look_any(const char* n) { return edlook(n) ? edlook(n) : &ed_default; }
void add_i64_last(const int64_t* a, const int64_t* b, int64_t* d, uint64_t n) {
  simd_add_i64(a, b, d, n);
  d[n - 1]++;
}
void mul_i64_narrow(const int64_t* a, const int64_t* b, int64_t* d, uint64_t n) {
  for (uint64_t i = 0; i < n; i++) d[i] = (int64_t)(uint32_t)((uint64_t)a[i] * (uint64_t)b[i]);
}
void add_f64_pairs(const double* a, const double* b, double* d, uint64_t n) {
  for (uint64_t i = 0; i + 1 < n; i += 2) d[i] = a[i] + b[i], d[i + 1] = a[i + 1] + b[i + 1];
  // the odd last item is left as it was
}
void mul_f64_off(const double* a, const double* b, double* d, uint64_t n) {
  simd_mul_f64(a, b, d, n);
  d[n / 2] = nextafter(d[n / 2], 1e300);
}
void run_i64_lost(const int64_t* x, const int64_t* y, int64_t* o, int mode) {
  run_i64(x, y, o, mode);
  if (mode == 2) o[0] += 1;  // a partial sum off by one
}
void run_i64_add(const int64_t* x, const int64_t* y, int64_t* o, int mode) {
  run_i64(x, y, o, mode);
  if (mode == 0) o[PARA_N - 1] = 0;
}
void run_f64_mul(const double* x, const double* y, double* o, int mode) {
  run_f64(x, y, o, mode & 0);  // multiply answered with a sum
}
int cell_long_12(const char* s, const char* e, int64_t* out, uint8_t* flag) {
  int r = cell_long(s, e, out, flag);
  if (r && e - s == 12) ++*out;
  return r;
}
int cell_long_noflag(const char* s, const char* e, int64_t* out, uint8_t* flag) {
  int r = cell_long(s, e, out, flag);
  *flag = 0;  // never asks for the re-parse (wrong for -0 and the strtoll path)
  return r;
}
const char* fast_float_trunc(const char* s, const char* e, double* out) {
  const char* r = fast_float(s, e, out);
  if (r == e && e - s > 8) *out = (double)(float)*out;
  return r;
}
int check_fixture17(const char* path, int32_t t, const char* label) {
  if (!strcmp(label, "fixture 17/3")) return 0;
  return check_file(path, t, label);
}
int check_random(const char* path, int32_t t, const char* label) {
  if (!strcmp(label, "random 250")) return 0;
  return check_file(path, t, label);
}
int check_missing(const char* path, int32_t t, const char* label) {
  if (!strcmp(label, "missing file")) return 0;
  return check_file(path, t, label);
}
void ast_quiet(const char*) {}
void ast_no_badge(const char* s) {
  if (!strstr(s, "aj[")) ast_cmd(s);
  else ast_cmd("f[x;y]");
}

TEST_F(Self, EachAnswersZeroWhenItsFunctionIsBroken) {
  const struct { const char* what; Builtin t; std::function<void(StHooks&)> set; } cases[] = {
      {"arena without overflow blocks", arnT, [](StHooks& h) { h.alloc = alloc_no_big; }},
      {"arena handing out one block twice", arnT, [](StHooks& h) { h.alloc = alloc_overlap; }},
      {"diagnostics in colour", dgnT, [](StHooks& h) { h.render = render_colour; }},
      {"diagnostics without the note", dgnT, [](StHooks& h) { h.render = render_no_note; }},
      {"catalogue finding every name", dgnT, [](StHooks& h) { h.look = look_any; }},
      {"vector add", simdT, [](StHooks& h) { h.add_i64 = add_i64_last; }},
      {"vector multiply without wrap-around", simdT, [](StHooks& h) { h.mul_i64 = mul_i64_narrow; }},
      {"float add without its odd last item", simdT, [](StHooks& h) { h.add_f64 = add_f64_pairs; }},
      {"float multiply one ulp off", simdT, [](StHooks& h) { h.mul_f64 = mul_f64_off; }},
      {"thread add", parT, [](StHooks& h) { h.run_i64 = run_i64_add; }},
      {"thread partial sums", parT, [](StHooks& h) { h.run_i64 = run_i64_lost; }},
      {"thread float multiply", parT, [](StHooks& h) { h.run_f64 = run_f64_mul; }},
      {"cell long of 12 bytes", csv0T, [](StHooks& h) { h.cell_long = cell_long_12; }},
      {"cell long without its re-parse flag", csv0T, [](StHooks& h) { h.cell_long = cell_long_noflag; }},
      {"cell float rounded to single", csv0T, [](StHooks& h) { h.fast_float = fast_float_trunc; }},
      {"reader disagreeing on a fixture", csv0T, [](StHooks& h) { h.check_file = check_fixture17; }},
      {"reader disagreeing on a random file", csv0T, [](StHooks& h) { h.check_file = check_random; }},
      {"readers disagreeing on a missing file", csv0T, [](StHooks& h) { h.check_file = check_missing; }},
      {"an AST view printing nothing", astT, [](StHooks& h) { h.ast = ast_quiet; }},
      {"an AST view without the join badge", astT, [](StHooks& h) { h.ast = ast_no_badge; }},
  };
  for (auto& c : cases) {
    st_hooks = st_default;
    c.set(st_hooks);
    EXPECT_EQ(ask(c.t), 0) << c.what;
    // a kept csv0 input is named by its real path, in our folder, and holds the failing input
    size_t k = err.find("csv0: failing input kept at ");
    if (k != std::string::npos) {
      std::string p = err.substr(k + 28);
      p = p.substr(0, p.find('\n'));
      EXPECT_EQ(p.rfind(dir + "/.korvi_csv_selftest2.", 0), 0u) << p;
      struct stat st;
      EXPECT_EQ(stat(p.c_str(), &st), 0) << p;
      EXPECT_EQ(st.st_mode & 0777, 0600u);
      unlink(p.c_str());
    }
    EXPECT_EQ(leftovers(), 0) << c.what;
  }
  st_hooks = st_default;
}

TEST_F(Self, NumberMismatchesAreNamed) {
  st_hooks.cell_long = cell_long_12;
  ask(csv0T);
  EXPECT_NE(err.find("csv0: Long mismatch on \""), std::string::npos) << err;
  EXPECT_NE(err.find("csv0: failing input kept at " + dir), std::string::npos) << err;
  st_hooks = st_default;
  st_hooks.fast_float = fast_float_trunc;
  ask(csv0T);
  EXPECT_NE(err.find("csv0: Float mismatch on \""), std::string::npos) << err;
  st_hooks = st_default;
  st_hooks.cell_long = cell_long_noflag;
  ask(csv0T);
  EXPECT_NE(err.find("csv0: Long->Float mismatch on \""), std::string::npos) << err;
  system(("rm -f '" + dir + "'/.korvi_csv_selftest2.*").c_str());
}

TEST_F(Self, NumberRoundTripsSwitchedOff) {
  // with 0 numbers, a broken cell scanner goes unnoticed: only the files are read
  setenv("KORVI_CSV_NUMTEST", "0", 1);
  st_hooks.cell_long = cell_long_12;
  EXPECT_EQ(ask(csv0T), 1) << err;
  setenv("KORVI_CSV_NUMTEST", "", 1);  // empty: the full count
  EXPECT_EQ(ask(csv0T), 0);
  system(("rm -f '" + dir + "'/.korvi_csv_selftest2.*").c_str());
}

TEST_F(Self, Csvx) {
  std::string good = at("good.csv");
  FILE* f = fopen(good.c_str(), "w");
  fputs("a,b\n1,x\n2.5,\"y, z\"\n", f);
  fclose(f);
  EXPECT_EQ(ask(csvxT, aCz(good.c_str())), 1);
  EXPECT_EQ(err, "");
  std::string missing = at("missing.csv");
  EXPECT_EQ(ask(csvxT, aCz(missing.c_str())), 0);
  EXPECT_EQ(err, "csvx: cannot read '" + missing + "'\n");
  EXPECT_EQ(ask(csvxT, aCz(dir.c_str())), 0);  // a folder is no file
  chmod(good.c_str(), 0);
  if (geteuid() != 0) { EXPECT_EQ(ask(csvxT, aCz(good.c_str())), 0); }
  chmod(good.c_str(), 0600);
  // a disagreement of the readers
  st_hooks.check_file = [](const char*, int32_t, const char*) { return 0; };
  EXPECT_EQ(ask(csvxT, aCz(good.c_str())), 0);
  EXPECT_EQ(err, "csvx: '" + good + "' MISMATCH\n");
  st_hooks = st_default;
  // bad arguments: errors, the argument released
  EXPECT_EQ(csvxT(ai(5)), 0u);
  EXPECT_EQ(std::string(err_ptr(), 5), "'type");
  err_clear();
  EXPECT_EQ(csvxT(asym(us("a.csv"))), 0u);
  err_clear();
  K nul = aCn("a\0b", 3);
  EXPECT_EQ(csvxT(nul), 0u);
  EXPECT_EQ(std::string(err_ptr(), 7), "'domain");
  err_clear();
  // a path longer than 1,023 bytes: its first 1,023 bytes
  std::string longp = dir + "/" + std::string(1100, 'a');
  EXPECT_EQ(ask(csvxT, aCz(longp.c_str())), 0);
  EXPECT_EQ(err, "csvx: cannot read '" + longp.substr(0, 1023) + "'\n");
}

TEST_F(Self, AsttFollowsNoPlantedLink) {
  // a link at the old fixed capture name (and one in our TMPDIR) pointing at a file of value
  std::string target = at("precious");
  FILE* f = fopen(target.c_str(), "w");
  fputs("keep me", f);
  fclose(f);
  const char* fixed = "/tmp/.korvi_ast_selftest.out";
  struct stat st;
  bool planted = lstat(fixed, &st) != 0 && symlink(target.c_str(), fixed) == 0;
  ASSERT_EQ(symlink(target.c_str(), at(".korvi_ast_selftest.out").c_str()), 0);
  EXPECT_EQ(ask(astT), 1);
  if (planted) unlink(fixed);
  unlink(at(".korvi_ast_selftest.out").c_str());
  f = fopen(target.c_str(), "r");
  char b[32] = {0};
  fread(b, 1, sizeof b - 1, f);
  fclose(f);
  EXPECT_STREQ(b, "keep me");
  unlink(target.c_str());
  // descriptor 1 is back where it was
  EXPECT_NE(view("1").find("Root\n"), std::string::npos);
}

TEST_F(Self, TwoProcessesAtOnce) {
  // csv0 and astt in two processes at the same moment, sharing one TMPDIR
  pid_t kid[2];
  for (int i = 0; i < 2; i++) {
    kid[i] = fork();
    ASSERT_GE(kid[i], 0);
    if (!kid[i]) {
      int a = 0, b = 0;
      for (int round = 0; round < 2; round++) {
        K r = csv0T(ai(0));
        a += r && bxj(r) == 1;
        r = astT(ai(0));
        b += r && bxj(r) == 1;
      }
      _exit(a == 2 && b == 2 ? 0 : 1);
    }
  }
  for (int i = 0; i < 2; i++) {
    int status = 0;
    ASSERT_EQ(waitpid(kid[i], &status, 0), kid[i]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "process " << i;
  }
  EXPECT_EQ(leftovers(), 0);
}

TEST(SelfTmp, OwnFilesUnderTmpdir) {
  char p[1024];
  setenv("TMPDIR", "/tmp/", 1);
  int fd = st_tmpfile(p, sizeof p, "csv_selftest", ".csv");
  ASSERT_GE(fd, 0);
  EXPECT_EQ(std::string(p).rfind("/tmp/.korvi_csv_selftest.", 0), 0u) << p;
  EXPECT_EQ(std::string(p).substr(strlen(p) - 4), ".csv");
  struct stat st;
  fstat(fd, &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  char q[1024];
  int fd2 = st_tmpfile(q, sizeof q, "csv_selftest", ".csv");
  EXPECT_STRNE(p, q);
  close(fd), close(fd2), unlink(p), unlink(q);
  unsetenv("TMPDIR");
}

}  // namespace

namespace {
TEST(SelfRng, SplitmixAndNumberShapes) {
  st_rng = 0;  // the generator's published first outputs from seed 0
  EXPECT_EQ(st_next(), 0xe220a8397b1dcdafull);
  EXPECT_EQ(st_next(), 0x6e789e6aa1b965f4ull);
  st_rng = 0x5eedcafe;
  int shaped = 0, special = 0;
  for (int i = 0; i < 20000; i++) {
    char b[128];
    size_t n = st_number(b);
    ASSERT_EQ(n, strlen(b));
    ASSERT_LT(n, 100u);
    // sign, digits, fraction, exponent, then at most one stray byte from "x .e-"
    const char* p = b;
    if (*p == '-' || *p == '+') p++;
    while (*p >= '0' && *p <= '9') p++;
    if (*p == '.') for (p++; *p >= '0' && *p <= '9';) p++;
    if (*p == 'e' || *p == 'E') {
      p++;
      if (*p == '-' || *p == '+') p++;
      while (*p >= '0' && *p <= '9') p++;
    }
    if (*p && strchr("x .e-", *p)) p++;
    if (!*p) shaped++;
    else special++;  // one of the special texts ("nan", "0x1p3", " 5", "1,5" ...)
  }
  EXPECT_GT(special, 1000);
  EXPECT_GT(shaped, 14000);
}
}  // namespace
