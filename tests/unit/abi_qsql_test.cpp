// q-sql through the C ABI: the engine booted with the repository's standard library evaluates
// select and update text with korvi_eval_qsql, which rewrites it into functional form first.
#include <gtest/gtest.h>
#include <string>
#include "korvi.h"
#include "korvi_hooks.h"
#include "fd_capture.h"

namespace {
int64_t as_int(korvi_handle h) {
  int ok = 0;
  int64_t v = korvi_to_int(h, &ok);
  EXPECT_TRUE(ok);
  return v;
}

// the longs of a vector handle (a table column)
std::string ints(korvi_handle h) {
  korvi_handle f = korvi_flatten(h);
  int type = 0, bits = 0;
  int64_t n = 0;
  const void* p = korvi_get_vector_ptr(f, &type, &n, &bits);
  std::string r;
  for (int64_t i = 0; p && i < n; i++) {
    int64_t v = bits == 8 ? ((const int8_t*)p)[i] : bits == 16 ? ((const int16_t*)p)[i]
              : bits == 32 ? ((const int32_t*)p)[i] : ((const int64_t*)p)[i];
    r += (i ? " " : "") + std::to_string(v);
  }
  korvi_release(f);
  return r;
}
}  // namespace

TEST(AbiQsql, SelectAndUpdateThroughTheLibraryRewriter) {
  korvi_set_diagnostics(0);
  ASSERT_EQ(korvi_init(KORVI_TEST_LIB), 0) << korvi_last_error();
  korvi_release(korvi_eval_str("trd:([]sym:`a`b`a`c`b;px:10 20 30 40 50;sz:1 2 3 4 5)"));

  // a select with a where clause and a by: a keyed table sorted by the key
  korvi_handle r = korvi_eval_qsql("select n:count i, v:sum sz by sym from trd where px>10");
  ASSERT_NE(r, 0u) << korvi_last_error();
  EXPECT_TRUE(korvi_is_dict(r));
  korvi_handle vals = korvi_dict_values(r);
  ASSERT_EQ(korvi_table_ncols(vals), 2);
  EXPECT_STREQ(korvi_table_colname(vals, 1), "v");
  korvi_handle v = korvi_table_column(vals, 1);
  EXPECT_EQ(ints(v), "3 7 4");  // a: 3; b: 2+5; c: 4
  korvi_release(v);
  korvi_release(vals);
  korvi_release(r);

  // a query inside other code
  r = korvi_eval_qsql("count select from trd where sym=`b");
  EXPECT_EQ(as_int(r), 2);
  korvi_release(r);

  // an update of a global by name stores the new table and answers the name
  r = korvi_eval_qsql("update px:px*2 from `trd where sz>3");
  ASSERT_NE(r, 0u) << korvi_last_error();
  korvi_release(r);
  r = korvi_eval_str("trd`px");
  EXPECT_EQ(ints(r), "10 20 30 80 100");
  korvi_release(r);

  // \trace runs the whole rewrite of an update far longer than 511 bytes: its where clause
  // holds, so only the last row changes
  std::string cols;
  for (char c = 'a'; c <= 't'; c++) cols += std::string(cols.empty() ? "" : ",") + c + ":sz+sz+sz";
  std::string tr = "\\trace update " + cols + " from `trd where sz=5";
  std::string shown = capture_fd1([&] { korvi_release(korvi_eval_str(tr.c_str())); });
  EXPECT_NE(shown.find("Execute"), std::string::npos) << shown;
  korvi_handle rw = korvi_eval_str(("#qrw \"" + tr.substr(7) + "\"").c_str());
  EXPECT_GT(as_int(rw), 511);
  korvi_release(rw);
  r = korvi_eval_str("trd`t");
  EXPECT_EQ(ints(r), "-9223372036854775808 -9223372036854775808 -9223372036854775808 "
                     "-9223372036854775808 15");
  korvi_release(r);

  // a failing query reports the engine's error
  EXPECT_EQ(korvi_eval_qsql("select from nosuchtable"), 0u);
  EXPECT_NE(std::string(korvi_last_error()).find("nosuchtable"), std::string::npos);
  // called from C, a failing library function keeps its own frames: no user frame stands
  // in for them
  korvi_handle a[2] = {korvi_eval_str("`zz"), korvi_eval_str("trd")};
  EXPECT_EQ(korvi_call("xasc", a, 2), 0u);
  EXPECT_EQ(std::string(korvi_last_error()).rfind("'zz\n {", 0), 0u) << korvi_last_error();
  korvi_release(a[0]), korvi_release(a[1]);
  // a malformed query fails with the rewriter's parse error and its caret, not as plain text
  for (const char* q : {"select from trd where px>", "select ,, from trd", "select from trd trd"}) {
    EXPECT_EQ(korvi_eval_qsql(q), 0u) << q;
    EXPECT_EQ(std::string(korvi_last_error()).rfind(std::string("'parse\n ") + q + "\n", 0), 0u)
        << korvi_last_error();
  }
}

// A list sent to handle 0 calls the function its first item names: a global, a builtin, an
// extension verb of the host; any other name fails with that name, short or long. (The verb
// stays registered for the rest of the process.)
static korvi_handle twice_verb(korvi_handle x) {
  int ok = 0;
  int64_t v = korvi_to_int(x, &ok);
  korvi_release(x);
  return korvi_int(2 * v);
}
TEST(AbiQsql, HandleZeroCallsByName) {
  korvi_set_diagnostics(0);
  ASSERT_EQ(korvi_init(KORVI_TEST_LIB), 0) << korvi_last_error();
  ASSERT_EQ(ko_ext_verb("zdbl", twice_verb), 0);
  korvi_handle r = korvi_eval_str("0 (`zdbl;21)");
  ASSERT_NE(r, 0u) << korvi_last_error();
  EXPECT_EQ(as_int(r), 42);
  korvi_release(r);
  for (const char* name : {"zz", "zdb", "zdblx"}) {
    EXPECT_EQ(korvi_eval_str(("0 (`" + std::string(name) + ";1)").c_str()), 0u) << name;
    EXPECT_EQ(std::string(korvi_last_error()).rfind("'" + std::string(name) + "\n", 0), 0u)
        << korvi_last_error();
  }
}

// A failing query reports its error on the text given to korvi_eval_qsql, with the caret at
// the clause that failed (not on the functional form it was rewritten into); the coded
// diagnostic quotes that text too; a lambda holding a query keeps the text as written.
TEST(AbiQsql, ErrorsPointAtTheQueryAsWritten) {
  korvi_set_diagnostics(0);
  ASSERT_EQ(korvi_init(KORVI_TEST_LIB), 0) << korvi_last_error();
  korvi_release(korvi_eval_str("tq:([]s:`a`b`a;v:1 2 3)"));
  // a name that is no column of the table nor a variable: the reason names both
  struct Case { const char* q; const char* err; size_t col; bool nocol; };
  const Case cases[] = {
      {"select from tq where zz>1", "'zz", 21, true},          // a column of no table in a where
      {"select sum v by zz from tq", "'zz", 16, true},         // ... in a by
      {"select a:v, b:sum zz from tq", "'zz", 18, true},       // ... in a result column
      {"select from tq where s>1", "'type", 21, false},        // a type error in a clause
      {"select nofn[v] from tq", "'nofn", 7, true},            // an unknown function
      {"1+1; exec v from tq where v>`a", "'type", 26, false},  // a query after another statement
      {"select from tq where v in exec v from tq where zz", "'zz", 47, true},  // a nested query
  };
  for (const Case& c : cases) {
    EXPECT_EQ(korvi_eval_qsql(c.q), 0u) << c.q;
    std::string why = c.nocol ? "\n  tq has no column " + std::string(c.err + 1) +
                                    "; its columns, the closest first: s, v"
                              : "";
    std::string want = std::string(c.err) + why + "\n " + c.q + "\n" + std::string(c.col + 1, ' ') + "^";
    EXPECT_EQ(std::string(korvi_last_error()).rfind(want, 0), 0u) << c.q << "\n" << korvi_last_error();
  }
  korvi_release(korvi_eval_qsql("fq:{select from x where zz>1}"));
  korvi_handle f = korvi_eval_str("fq");
  char* shown = korvi_format(f);
  EXPECT_STREQ(shown, "{select from x where zz>1}");
  korvi_free(shown);
  korvi_release(f);
  EXPECT_EQ(korvi_eval_qsql("fq tq"), 0u);
  EXPECT_EQ(std::string(korvi_last_error()).rfind("'zz\n {select from x where zz>1}\n" +
                                                  std::string(22, ' ') + "^", 0), 0u)
      << korvi_last_error();

  korvi_set_diagnostics(1);
  std::string diag = capture_fd(2, [] { EXPECT_EQ(korvi_eval_qsql("select max v by s from tq where v>`a"), 0u); });
  korvi_set_diagnostics(0);
  EXPECT_NE(diag.find("1 | select max v by s from tq where v>`a\n"), std::string::npos) << diag;
  EXPECT_NE(diag.find("^^^^ wrong type"), std::string::npos) << diag;
  EXPECT_EQ(diag.find("?["), std::string::npos) << diag;
}
