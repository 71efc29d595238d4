// selftest_csv.cpp: the csv0 self-test: the csvr builtin on a small file, random number texts
// through the cell scanners against strtoll/strtod, and fixed and random CSV files through
// both readers at several chunk counts.
#include "console/selftest.h"
#include "interchange/csv.h"
#include "runtime/eval.h"
#include "lists/lists.h"
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

// ---- the generator -----------------------------------------------------------------------------------
uint64_t st_rng;

// Both the additions and the products wrap modulo 2^64, and st_rng is the whole state: csv0T sets
// it to a constant, so a run repeats the draws of the run before it.
uint64_t st_next() {
  uint64_t z = (st_rng += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}
// The result lies in 0..n-1, so n must not be 0. Each call advances the shared state; adding or
// removing a draw changes every later text and file.
static uint32_t rn(uint32_t n) { return (uint32_t)(st_next() % n); }

// ---- fixtures ------------------------------------------------------------------------------------------
struct Bytes { const char* p; size_t n; };
// sizeof counts the NULs embedded in a literal, which strlen would stop at; the 1 taken off is the
// literal's own terminator. It needs a literal, not a pointer.
#define F(s) {s, sizeof(s) - 1}
// a NUL is always followed by a string break, so no digit after it joins the escape
static const Bytes st_fix[54] = {
    F("a,b,c\n1,2,3\n4,5,6\n"), F("a,b\r\n1,2\r\n3,4\r\n"), F("a,b\n1,2"), F(""), F("\n\n\r\n"),
    F("a,b,c\n"), F("a,b,c"), F("\xEF\xBB\xBF" "x,y\n1,2\n"), F("a,b,c\n1\n2,3,4,5,6\n,,\n7,8\n"),
    F("a,b\n\n1,2\n\n\n3,4\n\r\n5,6\n"), F("a,b\n1,2\r3,4\r\r5,6\n"), F("a\n\r\r\n1\n"),
    F("q,n\n\"x,y\",1\n\"he said \"\"hi\"\"\",2\n\"multi\nline\",3\n\"\",4\n"),
    F("q\n\"ab\"cd,ef\n1\n"), F("x,y\n\"a\"b,c\n1,2\n"),
    F("x,y\n\"1\"2,3\n4,\"5\" \n6,\"7\"\"8\"\"9\r\n\"a\"\"b\"c\"\"d,\"e\"f"),
    F("x,y\n\"a\"\"\"b\n\"\",\"\"\"\n"), F("q,r\n\"unterminated,1\n2,3\n"),
    F("\"h1\",\"h,2\"\n1,2\n"), F("\"multi\nline header\",b\n1,2\n"), F("f\n-0.0\n0\n"),
    F("f\n-0\n1.5\n"), F("f\n1e-320\n4.9e-324\n1e308\n1e309\n-1e309\n"),
    F("i\n9007199254740993\n9223372036854775807\n"), F("i\n99999999999999999999\n-99999999999999999999\n"),
    F("i\n9223372036854775808\n1\n"), F("i\n1\n-9223372036854775809\n2\n"),
    F("i\n12345678901234567890\nx\n"),
    F("i\n1234567890123456789\n-9223372036854775808\n0009223372036854775807\n"),
    F("i\n0000000000000000000123\n-0000000000000000000000\n-0009223372036854775808\n1.5\n"),
    F("i\n-9223372036854775808\n1.5\n"), F("i\n-0000000000000000000\n1.5\n"),
    F("i\n9223372036854775807\n-9223372036854775807\n-0\n"), F("i,f\n+5,+1.5\n-7,-.5\n"),
    F("a,b\n,\n,\n"), F("m\n1\n2\n3.5\n4\n"), F("m\n1\n2\n3\nx\n"),
    F("m\n1.5\n2\n\"3\"\nnan\ninf\n0x10\n"), F("m\n 5\n6 \n"), F("m\n\" 7\"\n\"\n8\"\n"),
    F("a,b\n1,2\n3,\"4\"\"\"\n"), F("a,b\n1,2\n3\0" "4,5\n6,7\n"), F("a\0" "b,c\n1,2\n"),
    F("\0" "a,b\n"), F("x,y\n1,2\n3,\0" "4\n5,6\n"), F("x,y\n1,2\n\0" "\n5,\"6\0" "\"\n7,8\0" ""),
    F("s\nab\0" "c\nab\nab\0" "d\n"), F("a,b\n1,2\n3,4\0" "\0" "\0" ""),
    F("a,b\n1,2\n3,4\n\0" "\0" "\r\n\0" "\n"), F("a,b\n1,2\n\0" "\n3,4\n"), F("a\n1\n\r"),
    F("s\nAAPL\nMSFT\n\nAAPL\n,\n"), F("x,x\n1,2\n"), F("a,b\n1,2,\"3,\n4\"\n5,6\n"),
};
#undef F

// the special number texts, then the record terminators of the random files
static const char* const st_odd[63] = {
    "", "-", "+", ".", "-.", "e5", "1e", "1e+", "1.e3", "-0", "+0", "-0.0", "0e999999", "1e-320",
    "4.9e-324", "2.4703282292062327e-324", "1e308", "1.7976931348623157e308", "1e309", "-1e309",
    "9007199254740993", "9007199254740992", "18014398509481985", "123456789012345678",
    "1234567890123456789", "99999999999999999999", "-99999999999999999999", "9223372036854775807",
    "-9223372036854775808", "9223372036854775808", "0x1p3", "0X10", "nan", "NaN", "inf",
    "-Infinity", " 5", "5 ", "\t7", "1,5", "1_0", "00000000000000000000000001",
    "0.000000000000000000000000001", "1e22", "1e23", "9007199254740993e22",
    "12345678901234567890e-5", "-0000000000000000000", "0.1", "0.3", "2.2250738585072011e-308",
    "2.2250738585072014e-308", "+.5", "5.",
    "\n", "\n", "\n", "\r\n", "\r\n", "\r", "\n\n", "\r\n\r\n", "\r\r\n"};
// Splits st_odd: rn(ODD_N) picks a number text from 0..53, ODD_N + rn(9) a record terminator from
// 54..62.
enum { ODD_N = 54 };

// Writes no NUL; the caller terminates the text.
static size_t digits(char* b, size_t n) {
  for (size_t i = 0; i < n; i++) b[i] = (char)('0' + rn(10));
  return n;
}

// Three draws in ten copy a special text. The others are built from optional parts, so the result
// may be empty or no number at all, such as "-" or ".e5". The longest built text is 79 bytes, well
// within the 127 promised to callers.
size_t st_number(char* b) {
  if (rn(10) < 3) {
    const char* s = st_odd[rn(ODD_N)];
    size_t n = strlen(s);
    memcpy(b, s, n + 1);
    return n;
  }
  size_t o = 0;
  uint32_t s = rn(4);
  // 0 gives '-', 1 gives '+', 2 and 3 give no sign.
  if (s < 2) b[o++] = s ? '+' : '-';
  if (rn(5) == 0) {
    size_t z = rn(4) == 0 ? rn(24) : rn(4);
    memset(b + o, '0', z), o += z;
  }
  o += digits(b + o, rn(5) == 0 ? rn(24) : rn(10));
  if (rn(2)) {
    b[o++] = '.';
    o += digits(b + o, rn(5) == 0 ? rn(24) : rn(12));
  }
  if (rn(4) == 0) {
    b[o++] = rn(2) ? 'e' : 'E';
    uint32_t es = rn(3);
    if (es < 2) b[o++] = es ? '+' : '-';
    unsigned v = rn(3) == 0 ? rn(400) : rn(30);
    // The random minimum width adds leading zeros to the exponent: width 4 with v = 7 gives
    // "0007".
    o += (size_t)snprintf(b + o, 16, "%0*u", (int)rn(6), v);
  }
  // Now and then one stray character at the end turns a likely number into a text the scanners may
  // have to refuse.
  if (rn(40) == 0) b[o++] = "x .e-"[rn(5)];
  b[o] = 0;
  return o;
}

// ---- number round trips -----------------------------------------------------------------------------
static bool same_bits(double a, double b) { return !memcmp(&a, &b, 8); }

// 0 after the message when the scanners disagree with strtoll/strtod on the text
static int number_check(const char* s, size_t n) {
  int64_t rl = 0, cl = 0;
  double rf = 0, cf = 0;
  bool isl = ref_long(s, n, &rl), isf = ref_float(s, n, &rf);
  uint8_t flag = 0;
  bool cisl = st_hooks.cell_long(s, s + n, &cl, &flag);
  bool cisf = st_hooks.fast_float(s, s + n, &cf) == s + n;
  // The fast scanner may decline a text without that being a mismatch; csv_strtod then decides,
  // and has to consume all n bytes. It is given no end, so s must be NUL-terminated.
  if (!cisf) {
    char* end;
    cf = csv_strtod(s, &end);
    cisf = n && end == s + n;
  }
  if (isl != cisl || (isl && rl != cl)) { fprintf(stderr, "csv0: Long mismatch on \"%s\"\n", s); return 0; }
  // Comparing bits rather than values tells -0.0 from 0.0.
  if (isf != cisf || (isf && !same_bits(rf, cf))) { fprintf(stderr, "csv0: Float mismatch on \"%s\"\n", s); return 0; }
  // With the flag clear, casting the Long must give exactly the float parsed from the text. If
  // "-0" is taken as a Long, its 0 casts to +0.0 while strtod gives -0.0, so it passes only with
  // the flag set.
  if (cisl && !flag && !(isf && same_bits((double)cl, rf))) {
    fprintf(stderr, "csv0: Long->Float mismatch on \"%s\"\n", s);
    return 0;
  }
  return 1;
}

// ---- random CSV files --------------------------------------------------------------------------------
struct Buf {
  char* p;
  size_t n, cap;
  void put(const char* s, size_t k) {
    // Keeps n <= cap by cutting the text short without a report.
    if (n + k > cap) k = cap - n;
    memcpy(p + n, s, k), n += k;
  }
  void puts(const char* s) { put(s, strlen(s)); }
};

// one cell of kind k; e is the cell's draw below 100 (below 8: empty)
static void cell(Buf& b, int k, uint32_t e, bool last_row, bool quoting) {
  if (e < 8) return;
  char t[160];
  switch (k) {
    case 0:
      // A rare fraction puts a float into a column otherwise made of integers.
      if (e >= 98) snprintf(t, sizeof t, "%u.5", rn(9));
      else snprintf(t, sizeof t, "%lld", (long long)rn(2000000) - 1000000);
      break;
    case 1: snprintf(t, sizeof t, "%.*f", (int)rn(10), rn(100000000) / 997.0 - 50000); break;
    case 2: snprintf(t, sizeof t, "%s", st_odd[rn(ODD_N)]); break;
    case 3:
      // The column can look numeric until text turns up in its final row.
      if (last_row && e < 50) strcpy(t, "late");
      else snprintf(t, sizeof t, "%u", rn(100));
      break;
    case 6: {
      // Keeps only texts csv_strtod consumes whole, so the column stays numeric however odd its
      // spellings.
      size_t n = st_number(t);
      char* end;
      csv_strtod(t, &end);
      if (!n || end != t + n) snprintf(t, sizeof t, "%u", rn(1000));
      break;
    }
    default: snprintf(t, sizeof t, "s%u", rn(20));
  }
  for (char* c = t; *c; c++)
    if (*c == ',' || *c == '\n' || *c == '\r' || *c == '"') *c = '_';
  // The separators were replaced above, so a bare cell cannot split: "1,5" is written as 1_5.
  if (!quoting || rn(4)) { b.puts(t); return; }
  b.put("\"", 1);
  // Inside quotes some underscores become an escaped quote, and a newline with a comma may follow,
  // which a reader must keep as cell data.
  for (char* c = t; *c; c++)
    if (*c == '_' && rn(3) == 0) b.put("\"\"", 2);
    else b.put(c, 1);
  if (rn(6) == 0) b.put("\n,", 2);
  b.put("\"", 1);
}

static size_t random_csv(char* p, size_t cap) {
  Buf b = {p, 0, cap};
  uint32_t nc = 1 + rn(5);
  int kind[8];
  // Entries past the header's columns are kind 5, plain strings, for rows that run longer than the
  // header.
  for (uint32_t c = 0; c < 8; c++) kind[c] = c < nc ? (int)rn(7) : 5;
  bool quoting = rn(3) == 0;
  char t[32];
  for (uint32_t c = 0; c < nc; c++) {
    if (c) b.put(",", 1);
    snprintf(t, sizeof t, quoting && rn(2) ? "\"c%u\"" : "c%u", c);
    b.puts(t);
  }
  b.puts(st_odd[ODD_N + rn(9)]);
  uint32_t rows = rn(60);
  // Stopping 4000 bytes before the 65536-byte capacity leaves room for one more whole row.
  for (uint32_t r = 0; r < rows && b.n < 61536; r++) {
    // About one row in ten is ragged, with 0 to nc + 2 cells; at 0 only the terminator is written.
    uint32_t cells = rn(10) == 0 ? rn(nc + 3) : nc;
    for (uint32_t c = 0; c < cells; c++) {
      if (c) b.put(",", 1);
      cell(b, kind[c < 8 ? c : 7], rn(100), r == rows - 1, quoting);
    }
    b.puts(st_odd[ODD_N + rn(9)]);
  }
  return b.n;
}

// ---- csv0 --------------------------------------------------------------------------------------------
// the csvr builtin on a small file, checked in the language (a local, no global is touched)
static int csvr_check() {
  static const char fix[] = "sym,px,qty,note\nAAPL,187.5,100,\"a note, with a comma\"\nMSFT,410.2,50,"
                            "plain\nGOOG,138.9,,\"a \"\"quoted\"\" word\"\n";
  char path[1024], q[2100], src[2600];
  int fd = st_tmpfile(path, sizeof path, "csv_selftest", ".csv");
  if (fd < 0) return 0;
  int ok = st_putfile(fd, fix, sizeof fix - 1);
  close(fd);
  // A quote or backslash in TMPDIR would otherwise end or alter the literal. Doubling all of at
  // most 1023 bytes still fits q.
  size_t o = 0;  // the path as the body of a string literal
  for (const char* c = path; *c; c++) {
    if (*c == '"' || *c == '\\') q[o++] = '\\';
    q[o++] = *c;
  }
  q[o] = 0;
  snprintf(src, sizeof src,
           "{t:`csvr x;((#t)=3)&(t[`sym]~`AAPL`MSFT`GOOG)&(t[`px]~187.5 410.2 138.9)&(t[`qty]~100 50 0N)&"
           "((@t[`note])=`S)}\"%s\"", q);
  // The file must exist until evaluation ends, so unlink comes after. A failed evaluation is
  // cleared and counts as a failed test.
  K v = ok ? evn(src, 0, 0) : 0;
  unlink(path);
  if (!v) { err_clear(); return 0; }
  return tru(v);
}

// KORVI_CSV_NUMTEST replaces the count of 300000. A changed count also shifts the generator, so
// files_check then draws different random files.
static int numbers_check(int fd) {
  int64_t n = 300000;
  const char* e = getenv("KORVI_CSV_NUMTEST");
  if (e && *e) n = strtoll(e, 0, 10);
  char t[128];
  for (int64_t i = 0; i < n; i++) {
    size_t k = st_number(t);
    if (k && !number_check(t, k)) {
      st_putfile(fd, t, k);  // the failing text is what the kept file holds
      return 0;
    }
  }
  return 1;
}

// Every input overwrites the same file through fd while the readers open it by path. Returning at
// the first failure leaves that input in place for csv0T to report.
static int files_check(int fd, const char* path) {
  static const int threads[5] = {1, 2, 3, 5, 8};
  char label[48];
  for (unsigned i = 0; i < 54; i++) {
    if (!st_putfile(fd, st_fix[i].p, st_fix[i].n)) return 0;
    for (int t : threads) {
      snprintf(label, sizeof label, "fixture %u/%d", i, t);
      if (!st_hooks.check_file(path, t, label)) return 0;
    }
  }
  char* buf = (char*)malloc(65536);
  if (!buf) return 0;
  int ok = 1;
  for (int i = 0; i < 300 && ok; i++) {
    size_t n = random_csv(buf, 65536);
    int t = 1 + (int)rn(9);
    snprintf(label, sizeof label, "random %d", i);
    ok = st_putfile(fd, buf, n) && st_hooks.check_file(path, t, label);
  }
  free(buf);
  return ok;
}

// csvr_check comes first and draws no random numbers. From the point where csv_quiet is changed,
// each way out must restore it.
K csv0T(K x) {
  m0(x);
  int ok = csvr_check();
  if (!ok) return aj(0);
  st_rng = 0x5eedcafe;
  uint8_t quiet = csv_quiet;
  csv_quiet |= 1;
  char path[1024];
  int fd = st_tmpfile(path, sizeof path, "csv_selftest2", ".csv");
  if (fd < 0) { csv_quiet = quiet; return aj(0); }
  ok = numbers_check(fd) && files_check(fd, path);
  close(fd);
  if (ok) {
    unlink(path);
    // Here a file that cannot be opened must count as agreement between the readers, the case
    // csvxT rules out before it calls check_file.
    ok = st_hooks.check_file("/nonexistent/.korvi_csv_missing.csv", 0, "missing file");
  } else fprintf(stderr, "csv0: failing input kept at %s\n", path);
  csv_quiet = quiet;
  return aj(ok ? 1 : 0);
}
