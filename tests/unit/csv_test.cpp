// csv_test.cpp: the CSV readers on a table of small files (the table each gives, and both
// readers agreeing at several forced chunk counts), random files over 1 MiB where the parallel
// reader at every chunk count equals the reference reader, and reading under a comma locale.
#include <gtest/gtest.h>
#include <algorithm>
#include <locale.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <random>
#include <regex>
#include <string>
#include <vector>
#include "interchange/csv.h"
#include "runtime/text.h"
#include "fd_capture.h"
#include "runtime/interrupt.h"

K csvrT(K x);
K js0(K y);
K js1(K x);

namespace {

struct Csv : ::testing::Test {
  static void SetUpTestSuite() { kinit(); csv_quiet = 1; }
  std::string path;
  void SetUp() override {
    char t[] = "/tmp/korvi_csv_XXXXXX";
    int fd = mkstemp(t);
    ASSERT_GE(fd, 0);
    close(fd);
    path = t;
  }
  void TearDown() override { unlink(path.c_str()); }
  void write(const std::string& s) {
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(s.data(), 1, s.size(), f);
    fclose(f);
  }
  // the display text of the table csvr gives, or the error name
  std::string read() {
    K r = csvrT(aCn(path.data(), path.size()));
    if (!r) { std::string e(err_ptr(), err_len()); err_clear(); return e.substr(0, e.find('\n')); }
    K s = kst(r);
    std::string t(pC(s), nn(s));
    m0(s);
    return t;
  }
};

struct Fixture { const char* name; std::string text; const char* table; };

TEST_F(Csv, SmallFilesGiveTheirTablesAndBothReadersAgree) {
  const Fixture cases[] = {
      {"kinds", "a,b,c\n1,2.5,x\n3,abc,y\n", "+`a`b`c!(1 3;`\"2.5\"`abc;`x`y)"},
      {"float promotion", "a\n1\n2.5\n", "+(,`a)!,1.0 2.5"},
      {"minus zero", "a,b\n-0,-0\n1.5,2\n", "+`a`b!(-0.0 1.5;0 2)"},
      {"long edges", "a\n9223372036854775807\n-9223372036854775808\n0009223372036854775807\n",
       "+(,`a)!,9223372036854775807 0N 9223372036854775807"},
      {"past the long range", "a\n9223372036854775808\n1\n", "+(,`a)!,9.223372036854776e18 1.0"},
      {"blanks, inf, nan, hex", "a,b\n 12,12 \ninf,0x10\nnan,1\n", "+`a`b!(12.0 0w 0n;`\"12 \"`\"0x10\"`\"1\")"},
      {"strtod forms", "a\n0x10\n1e23\n0.12345678901234567\n", "+(,`a)!,16.0 1e23 0.12345678901234566"},
      {"empty", "", "'io"},
      {"bom and blank lines only", "\xef\xbb\xbf\n\r\n\n", "'io"},
      {"missing cells, blank lines, CR LF, lone CR", "a,b,c\n1,,3\n4\n5,6,7\n\n\r\n9,10,11\r\n\r12,13,14",
       "+`a`b`c!(1 4 5 9 0N 12;0N 0N 6 10 0N 13;3 0N 7 11 0N 14)"},
      {"empty cells by kind", "a,b,c\n1,1.5,x\n,,\n", "+`a`b`c!(1 0N;1.5 0n;`x`)"},
      {"quotes", "a,b\n\"x,y\",\"p\nq\"\n\"say \"\"hi\"\"\",2\n\"unclosed,3\n",
       "+`a`b!(`\"x,y\"`\"say \\\"hi\\\"\"`\"unclosed,3\\n\";`\"p\\nq\"`\"2\"`)"},
      {"tail after the closing quote, quoted number", "a,b\n\"ab\"cd,\"12\"\n", "+`a`b!(,`\"ab\\\"cd\";,12)"},
      {"header alone", "a,b", "+`a`b!(0#`;0#`)"},
      {"header alone with a line feed", "a,b,\n", "+`a`b`!(0#`;0#`;0#`)"},
      {"duplicate and NUL-holding names", std::string("x,x,\"n\0m\"\n1,2,3\n", 16), "+`x`x1`n!(,1;,2;,3)"},
      {"byte order mark", "\xef\xbb\xbf" "a\n1\n", "+(,`a)!,,1"},
  };
  for (const Fixture& f : cases) {
    write(f.text);
    EXPECT_EQ(read(), f.table) << f.name;
    for (int t : {1, 2, 7, 64, 65, 0}) EXPECT_TRUE(check_file(path.c_str(), t, f.name)) << f.name << " at " << t;
  }
}

// a record with more cells than the header fails the read (both readers, any chunk count),
// naming the first such record; a short record is padded with nulls
TEST_F(Csv, RecordsWiderThanTheHeaderFailWithTheirRow) {
  std::string big = "a,b,c\n";
  for (int r = 0; big.size() < (1u << 20) + 100000; r++) big += std::to_string(r) + ",x,\"q,\n\"\n";
  size_t rows = std::count(big.begin(), big.end(), '\n') / 2;  // each record holds two LFs
  struct { const char* name; std::string text; uint64_t row; uint32_t cells; } cases[] = {
      {"a row of five", "a,b,c\n1,2,3\n4\n5,6,7,8,9\n", 3, 5},
      {"a trailing comma", "a,b,c\n1,2,3,\n", 1, 4},
      {"quoted cells with commas", "a,b\n\"1,2\",\"3\n,4\"\n5,6,\"7,8\"\n", 2, 3},
      {"past 1 MiB, late", big + "1,2,3,4\n" + big.substr(6) + "1,2,3,4,5\n", rows + 1, 4},
      {"past 1 MiB, at the end", big + "\r\n1,2,3,,", rows + 1, 5},
  };
  for (auto& c : cases) {
    write(c.text);
    csv_quiet = 0;
    std::string said = capture_fd(2, [&] { EXPECT_EQ(read(), "'io") << c.name; });
    csv_quiet = 1;
    std::string want = "csv: '" + path + "' data row " + std::to_string(c.row) + " has " +
                       std::to_string(c.cells) + " fields, the header ";
    EXPECT_EQ(said.substr(0, want.size()), want) << c.name;
    K n, k;
    EXPECT_EQ(ref_cols(path.c_str(), &n, &k), 0) << c.name;
    for (int t : {1, 2, 7, 64}) {
      csv_forced_threads = t;
      EXPECT_EQ(csv_cols(path.c_str(), &n, &k), 0) << c.name << " at " << t;
      csv_forced_threads = 0;
      EXPECT_TRUE(check_file(path.c_str(), t, c.name));
    }
  }
  write("a,b,c\n1\n2,3\n");
  EXPECT_EQ(read(), "+`a`b`c!(1 2;0N 3;0N 0N)");
}

// a stop request ends either reader with nothing made, and csvr with 'stop (files with and
// without quotes, symbol columns, one and several chunks)
TEST_F(Csv, StopRequestEndsTheRead) {
  for (const char* q : {"", "\""}) {
    std::string s = "a,b,c\n";
    for (int r = 0; s.size() < (1u << 20) + 200000; r++)
      s += std::to_string(r) + "," + q + "s" + std::to_string(r) + q + ",1.5\n";
    write(s);
    __atomic_store_n(&k_stop, 1, __ATOMIC_RELAXED);
    EXPECT_EQ(read(), "'stop") << q;
    K n, c;
    EXPECT_EQ(ref_cols(path.c_str(), &n, &c), 0);
    for (int t : {1, 7}) {
      csv_forced_threads = t;
      EXPECT_EQ(csv_cols(path.c_str(), &n, &c), 0) << t;
      csv_forced_threads = 0;
    }
    __atomic_store_n(&k_stop, 0, __ATOMIC_RELAXED);
    err_clear();
    EXPECT_EQ(read().substr(0, 10), "+`a`b`c!(0") << q;
  }
}

TEST_F(Csv, ArgumentErrors) {
  K r = csvrT(ai(1));
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(std::string(err_ptr(), 5), "'type");
  err_clear();
  std::string longp(4096, 'a');
  EXPECT_EQ(csvrT(aCn(longp.data(), longp.size())), 0u);
  EXPECT_EQ(std::string(err_ptr(), 6), "'limit");
  err_clear();
  EXPECT_EQ(csvrT(aCn("a\0b", 3)), 0u);
  EXPECT_EQ(std::string(err_ptr(), 7), "'domain");
  err_clear();
  EXPECT_EQ(csvrT(aCz("/tmp")), 0u);  // a directory
  EXPECT_EQ(std::string(err_ptr(), 3), "'io");
  err_clear();
  EXPECT_TRUE(check_file("/nonexistent/korvi.csv", 3, "missing"));
}

// random files over 1 MiB: quoted cells across the nominal chunk boundaries, kinds that change
// between chunks; the parallel reader at every chunk count equals the reference reader
TEST_F(Csv, RandomLargeFilesAgreeAtEveryChunkCount) {
  std::mt19937_64 g(5);
  for (int round = 0; round < 3; round++) {
    std::string s = "id,v,w,t\n";
    uint64_t rows = 0;
    while (s.size() < (1u << 20) + 50000) {
      rows++;
      s += std::to_string((int64_t)(g() % 2000000) - 1000000);
      s += ',';
      switch (g() % 8) {
        case 0: s += "1.5"; break;
        case 1: if (rows > 20000 && round == 1) s += "abc"; else s += "7"; break;
        case 2: break;
        default: s += std::to_string(g() % 1000);
      }
      s += ',';
      if (g() % 50 == 0) s += "\"multi\nline, \"\"quoted\"\"\"";
      else s += std::to_string((double)(g() % 100000) / 64.0);
      s += ',';
      s += "s" + std::to_string(g() % 300);
      s += g() % 20 == 0 ? "\r\n" : g() % 40 == 0 ? "\n\n" : "\n";
    }
    write(s);
    for (int t = 1; t <= 64; t++) ASSERT_TRUE(check_file(path.c_str(), t, "random")) << "round " << round << " at " << t;
  }
}

// files over 1 MiB without quotes or CRs (records counted a word at a time): blank lines in
// runs, empty and missing cells, a last record without its LF; both record counts agree with
// the reference reader at several chunk counts
TEST_F(Csv, PlainLargeFilesAgreeWithRecordsCountedByWordsOrBytes) {
  std::mt19937_64 g(9);
  for (int round = 0; round < 3; round++) {
    std::string s = "a,b,c\n";
    while (s.size() < (1u << 20) + 70000) {
      s += std::to_string(g() % 100000) + ",";
      if (g() % 9) s += std::to_string((double)(g() % 1000) / 8);
      if (g() % 7) s += "," + std::string(1 + g() % 12, (char)('a' + g() % 26));
      s += std::string(g() % 30 ? 1 : 1 + g() % 9, '\n');
    }
    if (round == 1) s.pop_back();
    if (round == 2) s += "\n\n\n";
    write(s);
    csv_quiet = 0;  // a wrong record count would show as the reference reader taking over
    for (int bytes = 0; bytes < 2; bytes++) {
      csv_phase0_bytes = (uint8_t)bytes;
      for (int t : {1, 2, 5, 64}) {
        int ok = 0;
        std::string err = capture_fd(2, [&] { ok = check_file(path.c_str(), t, "plain"); });
        EXPECT_TRUE(ok) << round << " " << bytes << " " << t;
        EXPECT_EQ(err, "") << round << " " << bytes << " " << t;
      }
    }
    csv_phase0_bytes = 0, csv_quiet = 1;
  }
}

// a comma radix locale must not change what the readers give
TEST_F(Csv, CommaLocaleReadsAsTheCLocale) {
  write("a,b\n1.5,0.12345678901234567\n1e23,2\n");
  std::string want = read();
  K jw = js0(aCz("[1.5,0.1,1e23]"));
  K js = kst(jw);
  std::string jwant(pC(js), nn(js));
  m0(js);
  char dir[] = "/tmp/korvi_loc_XXXXXX";
  ASSERT_TRUE(mkdtemp(dir));
  std::string cmd = std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
  bool made = system(cmd.c_str()) == 0;
  if (made) setenv("LOCPATH", dir, 1);
  if (!made || !setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
    system((std::string("rm -rf ") + dir).c_str());
    GTEST_SKIP() << "no comma locale can be made here";
  }
  ASSERT_EQ(*localeconv()->decimal_point, ',');
  EXPECT_EQ(read(), want);
  for (int t : {1, 3}) EXPECT_TRUE(check_file(path.c_str(), t, "locale"));
  K jr = js0(aCz("[1.5,0.1,1e23]"));
  K s = kst(jr);
  EXPECT_EQ(std::string(pC(s), nn(s)), jwant);
  m0(s);
  setlocale(LC_NUMERIC, "C");
  unsetenv("LOCPATH");
  system((std::string("rm -rf ") + dir).c_str());
}

}  // namespace

namespace {
// data that would fill the symbol pool fails the read instead of ending the process: 'limit,
// saying that the pool is full and how many names it holds, from a column or the header, by
// either reader, with the message on standard error
TEST_F(Csv, FullSymbolPoolFailsTheRead) {
  std::string s = "name\n", h;
  for (int i = 0; i < 200; i++) s += "a_long_distinct_cell_text_" + std::to_string(i) + "\n";
  for (int i = 0; i < 200; i++) h += (i ? "," : "") + std::string("a_long_distinct_header_") + std::to_string(i);
  std::string js = "{";
  for (int i = 0; i < 200; i++) js += (i ? ",\"" : "\"") + std::string("a_long_distinct_json_key_") + std::to_string(i) + "\":1";
  js += "}";
  auto full = [](const std::string& e) {
    std::smatch m;
    std::regex re("'limit\n  the symbol pool is full: it holds ([0-9]+) distinct names\n");
    uint32_t names;
    sym_stats(&names, 0, 0);
    return std::regex_match(e, m, re) && m[1] == std::to_string(names);
  };
  for (const std::string& text : {s, h + "\n1\n"}) {
    write(text);
    size_t was = sym_room(256);
    K r = csvrT(aCn(path.data(), path.size()));
    EXPECT_EQ(r, 0u);
    EXPECT_TRUE(full(std::string(err_ptr(), err_len()))) << std::string(err_ptr(), err_len());
    err_clear();
    K n, c;
    EXPECT_EQ(ref_cols(path.c_str(), &n, &c), 0);
    EXPECT_TRUE(full(std::string(err_ptr(), err_len()))) << std::string(err_ptr(), err_len());
    err_clear();
    csv_quiet = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(csv_cols(path.c_str(), &n, &c), 0);
    std::string msg = testing::internal::GetCapturedStderr();
    csv_quiet = 1;
    err_clear();
    EXPECT_TRUE(std::regex_match(msg, std::regex("csv: the symbol pool is full \\([0-9]+ distinct names\\) reading '.*'\n"))) << msg;
    sym_room(SIZE_MAX);
    (void)was;
    EXPECT_NE(read().substr(0, 1), "'");
  }
  size_t was = sym_room(256);
  EXPECT_EQ(js0(aCn(js.data(), js.size())), 0u);
  EXPECT_TRUE(full(std::string(err_ptr(), err_len()))) << std::string(err_ptr(), err_len());
  err_clear();
  sym_room(SIZE_MAX);
  (void)was;
}
// A column of names new to the pool (with repeats, empty cells, quoted cells holding commas
// and doubled quotes, cells cut at a NUL) reads to the same texts and the same ids, relative
// to the pool's state before the read, with batch interning on and off at 1, 2, 3 and many
// threads; each read gets names of its own through a prefix of one length.
TEST_F(Csv, SymbolColumnsGiveTheIdsOfInterningCellByCell) {
  auto file = [&](const std::string& p) {
    std::mt19937_64 g(8);
    std::string s = "k,name\n";
    std::vector<std::string> seen;
    for (int r = 0; s.size() < (1u << 20) + 300000; r++) {
      s += std::to_string(r) + ",";
      std::string c;
      switch (g() % 7) {
        case 0: break;
        case 1: if (!seen.empty()) c = seen[g() % seen.size()]; break;
        case 2: c = "\"" + p + "q, \"\"" + std::to_string(g() % 5000) + "\"\"\""; break;
        case 3: c = p + "nul" + std::to_string(r) + std::string(1, '\0') + "x"; break;
        case 4: c = std::to_string(g() % 100) + "ab"; break;
        default: c = p + "2021-03-04T09:30:00." + std::to_string(r); seen.push_back(c);
      }
      s += c + "\n";
    }
    write(s);
  };
  auto names = [&](std::vector<int64_t>* rel) {
    uint64_t start;
    sym_stats(0, 0, &start);
    K n, c;
    EXPECT_EQ(csv_cols(path.c_str(), &n, &c), 1);
    std::vector<std::string> t;
    K col = pK(c)[1];
    EXPECT_EQ(tp(col), T_SYM);
    for (uint32_t i = 0; i < nn(col); i++) {
      int32_t id = pI(col)[i];
      rel->push_back(id < 0 && (uint64_t)-(int64_t)id >= start ? (int64_t)-id - (int64_t)start : id);
      std::string x = su(id);
      t.push_back(x.substr(x.find('_') + 1));
    }
    m0(n), m0(c);
    return t;
  };
  us("the_pool_is_made_first");
  file("r0_");
  sym_batch_off = 1;
  setenv("KORVI_THREADS", "1", 1);
  std::vector<int64_t> wrel;
  std::vector<std::string> want = names(&wrel);
  const char* pre[] = {"b1_", "b2_", "b3_", "bm_", "o2_", "om_"};
  const char* th[] = {"1", "2", "3", "", "2", ""};
  for (int k = 0; k < 6; k++) {
    sym_batch_off = k >= 4;
    if (*th[k]) setenv("KORVI_THREADS", th[k], 1);
    else unsetenv("KORVI_THREADS");
    file(pre[k]);
    std::vector<int64_t> rel;
    EXPECT_EQ(names(&rel), want) << pre[k];
    EXPECT_EQ(rel, wrel) << pre[k];
  }
  sym_batch_off = 0;
  unsetenv("KORVI_THREADS");
}
}  // namespace
