// The C ABI over values (references, queries, accessors, constructors, globals, formatting)
// and boot with all, some or none of the library modules, seen from a program that links only
// libkorvi and the public headers. Each test runs in its own process and boots for itself.
#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <string>
#include "include/korvi.h"
#include "include/korvi_hooks.h"

namespace {
// Drives the engine purely through its C interface: values are built from C arrays or evaluated
// from source text, read back through the accessors, and checked for type, count, text, error text
// and reference count. The helpers ev, evf, fmt and same carry most of this traffic; same works
// through the engine's global cmpv, so it needs a booted engine and touches the last error text.
// Handles returned to a test belong to it and are released before it ends, since many checks
// depend on exact reference counts. Booting with nullptr runs without the library modules, while
// KORVI_TEST_LIB loads them.
const char* NOT_BOOTED = "'value: korvi_init() has not been called";

// reference count of a heap value: the 32-bit word 8 bytes before its data (block header)
uint32_t rc(korvi_handle h) { return *(const uint32_t*)(uintptr_t)(h - 8); }

// A failed evaluation is recorded with its source and error text but does not stop the test, so
// the caller may get 0 back. A non-zero result is owned by the caller and must be released.
korvi_handle ev(const char* src) {
  korvi_handle h = korvi_eval_str(src);
  EXPECT_NE(h, 0u) << src << ": " << korvi_last_error();
  return h;
}
// The text is copied before korvi_free gives the engine's buffer back, so the result outlives both
// the buffer and the handle. A null answer becomes "<null>" and is then passed to korvi_free,
// which accepts null.
std::string fmt(korvi_handle h) {
  char* p = korvi_format(h);
  std::string s = p ? p : "<null>";
  korvi_free(p);
  return s;
}
// display text of the value of src (released)
std::string evf(const char* src) {
  // An error comes back as text beginning "ERR ", so a failing source shows its message in the
  // comparison instead of an empty string.
  korvi_handle h = korvi_eval_str(src);
  if (!h) return std::string("ERR ") + korvi_last_error();
  std::string s = fmt(h);
  korvi_release(h);
  return s;
}
// 1 when the handle matches the value of the source text
bool same(korvi_handle h, const char* src) {
  // Binding h to a global lets the engine's own match operator do the comparison, as in "cmpv~1 2
  // 3". The binding adds a reference to h, and the later call with handle 0 removes it, so
  // reference counts checked after same() are unaffected. A successful korvi_set_global empties
  // the last error text, so check an earlier error before calling this.
  if (korvi_set_global("cmpv", h)) return false;
  korvi_handle r = korvi_eval_str((std::string("cmpv~") + src).c_str());
  bool ok = r && korvi_to_int(r, nullptr) == 1;
  korvi_release(r);
  korvi_set_global("cmpv", 0);
  return ok;
}
// mkdtemp writes the final name over the X characters, so the template has to be a writable array
// and not a pointer to a literal. Whoever asks for the directory also removes it.
std::string tmpdir() {
  char p[] = "/tmp/korvi_abiv_XXXXXX";
  return mkdtemp(p) ? p : "";
}
// ASSERT_TRUE leaves only this function, which must return void for it to compile; the calling
// test carries on after a failed copy. Binary mode and the byte count from fread keep the copy
// exact, including a short last block.
void copy_module(const std::string& dir, const char* name) {
  std::string src = std::string(KORVI_TEST_LIB) + "/" + name, dst = dir + "/" + name;
  FILE* i = fopen(src.c_str(), "rb");
  FILE* o = fopen(dst.c_str(), "wb");
  ASSERT_TRUE(i && o) << src;
  char b[4096];
  size_t n;
  while ((n = fread(b, 1, sizeof b, i)) > 0) fwrite(b, 1, n, o);
  fclose(i);
  fclose(o);
}
const char* const MODULES[8] = {"korvi.k", "fin.k", "std.k", "qsql.k",
                                "temporal.k", "sys.k", "hdb.k", "ipc.k"};
}  // namespace

// Everything up to the final korvi_init runs on an engine that has not started. Failure is
// reported in the form that fits each return type: 0 for a handle, -1 for a status, nullptr for
// text, all with the same message. Booting any earlier would make these checks meaningless.
TEST(AbiValues, BootCheckedBeforeBoot) {
  const char* n[1] = {"a"};
  korvi_handle c[1] = {korvi_int(1)};  // constructors need no boot
  EXPECT_EQ(korvi_make_table(n, c, 1), 0u);
  EXPECT_STREQ(korvi_last_error(), NOT_BOOTED);
  EXPECT_EQ(korvi_make_dict(n, c, 1), 0u);
  EXPECT_STREQ(korvi_last_error(), NOT_BOOTED);
  EXPECT_EQ(korvi_set_global("a", c[0]), -1);
  EXPECT_STREQ(korvi_last_error(), NOT_BOOTED);
  EXPECT_EQ(korvi_get_global("a"), 0u);
  EXPECT_STREQ(korvi_last_error(), NOT_BOOTED);
  EXPECT_EQ(korvi_format_plain(c[0]), nullptr);
  EXPECT_STREQ(korvi_last_error(), NOT_BOOTED);
  korvi_release(c[0]);
  // the host-hook variables exist and start empty
  EXPECT_EQ(ko_ext_startup, nullptr);
  EXPECT_EQ(ko_ext_banner, nullptr);
  EXPECT_EQ(ko_ext_bs, nullptr);
  EXPECT_EQ(ko_ext_hint, nullptr);
  EXPECT_EQ(ko_ext_complete, nullptr);
  EXPECT_EQ(ko_ext_complete_late, nullptr);
  EXPECT_EQ(ko_ext_usage, nullptr);
  // the argument list: checked, copied
  EXPECT_EQ(korvi_set_argv(-1, nullptr), -1);
  // The count and the pointer are checked together: a negative count, a positive count with no
  // array, and a null entry inside the array are each refused with -1.
  EXPECT_EQ(korvi_set_argv(1, nullptr), -1);
  const char* bad[2] = {"korvi", nullptr};
  EXPECT_EQ(korvi_set_argv(2, bad), -1);
  char arg[] = "script.k";
  const char* good[2] = {"korvi", arg};
  EXPECT_EQ(korvi_set_argv(2, good), 0);
  arg[0] = 'X';  // the engine holds its own copy
  EXPECT_EQ(korvi_init(nullptr), 0);
}

// korvi_init is called again and again in one process, so later boots run on an engine that is
// already up. A result of 0 covers both a full and a partial library; only the last error text
// tells them apart, and -1 is kept for a directory with no module at all.
TEST(AbiValues, BootWithAllSomeOrNoModules) {
  // all eight: 0 and no warning; the library's functions are set
  EXPECT_EQ(korvi_init(KORVI_TEST_LIB), 0);
  EXPECT_STREQ(korvi_last_error(), "");
  EXPECT_EQ(evf("1 2 3>=2"), "0 1 1");
  EXPECT_EQ(evf("`k@kofmt"), evf("`k@kofmt"));
  // kofmt answers a list of lines, and # counts them: a heading, a rule and the two rows (1 3 and
  // 2 4) make 4.
  EXPECT_EQ(evf("#kofmt@+`a`b!(1 2;3 4)"), "4");
  // some: 0 with the warning naming what is missing
  std::string d = tmpdir();
  copy_module(d, "korvi.k");
  copy_module(d, "std.k");
  EXPECT_EQ(korvi_init(d.c_str()), 0);
  std::string e = korvi_last_error();
  // rfind(text, 0) can match only at position 0, so comparing it with 0 is a prefix test. It is
  // used here because the names of the missing modules follow the fixed part of the message.
  EXPECT_EQ(e.rfind("'io: some Korvi standard-library modules were missing from the given home directory", 0), 0u) << e;
  EXPECT_NE(e.find("fin.k"), std::string::npos) << e;
  // A module that was copied must not be listed as missing. The directory name starts with
  // korvi_abiv_, which does not contain "korvi.k", so a path in the message could not upset this
  // check.
  EXPECT_EQ(e.find("korvi.k"), std::string::npos) << e;
  // a trailing "/" in the home is accepted
  EXPECT_EQ(korvi_init((d + "/").c_str()), 0);
  // none: -1
  std::string z = tmpdir();
  EXPECT_EQ(korvi_init(z.c_str()), -1);
  EXPECT_EQ(std::string(korvi_last_error()).rfind("'io: no Korvi standard-library module could be read from the given home directory", 0), 0u);
  // every module loads without error on its own
  for (const char* m : MODULES) {
    // Each module gets a fresh directory holding only itself and korvi.k, so a dependence on any
    // other module would show up. When m is korvi.k itself the second copy is skipped.
    std::string one = tmpdir();
    copy_module(one, "korvi.k");
    if (strcmp(m, "korvi.k")) copy_module(one, m);
    EXPECT_EQ(korvi_init(one.c_str()), 0) << m;
    // The last error is not expected to be empty here, because the warning about the absent
    // modules is still due. Only the word "failed" would point to a module that was found but did
    // not load.
    EXPECT_EQ(std::string(korvi_last_error()).find("failed"), std::string::npos) << m << ": " << korvi_last_error();
    // For korvi.k both names are the same, so the second unlink simply fails. The files have to go
    // first, because rmdir removes only an empty directory.
    for (const char* f : {"korvi.k", m}) unlink((one + "/" + f).c_str());
    rmdir(one.c_str());
  }
  unlink((d + "/korvi.k").c_str());
  unlink((d + "/std.k").c_str());
  rmdir(d.c_str());
  rmdir(z.c_str());
}

TEST(AbiValues, TypesNamesAndCounts) {
  ASSERT_EQ(korvi_init(nullptr), 0);
  // Integer literals take the narrowest type that holds every item: 1 2 3 fits bytes (4), 300 is
  // above 127 and needs shorts (5), 100000 is above 32767 and needs ints (6), and 10000000000 is
  // beyond 32 bits and needs longs (7). Atoms count as 1, and a keyed table counts its key rows.
  struct { const char* src; int type; const char* name; int64_t count; int atom; } cases[] = {
      {"+`a`b!(1 2 3;4 5 6)", 11, "table", 3, 0},
      {"`a`b!1 2", 12, "dict", 2, 0},
      {"(+(,`k)!,1 2)!+(,`v)!,3 4", 12, "dict", 2, 0},
      {"(+(,`k)!,1 2)!+(0#`)!()", 12, "dict", 2, 0},  // every column a key: its key rows
      {"1 2 3", 4, "byte vector", 3, 0},
      {"1 2 300", 5, "short vector", 3, 0},
      {"1 2 100000", 6, "int vector", 3, 0},
      {"1 2 10000000000", 7, "long vector", 3, 0},
      {"1.5 2", 8, "float vector", 2, 0},
      {"\"abc\"", 9, "char vector", 3, 0},
      {"`a`b", 10, "symbol vector", 2, 0},
      {"(1;`a)", 1, "list", 2, 0},
      {"()", 1, "list", 0, 0},
      {"2000.01.01 2000.01.02", 33, "date vector", 2, 0},
      {"2000.01.01", 26, "date", 1, 1},
      {"5", 13, "int", 1, 1},
      {"\"a\"", 16, "char", 1, 1},
      {"`a", 17, "symbol", 1, 1},
      {"{x}", 18, "function", 1, 1},
      {"+", 23, "function", 1, 1},
      {"::", 22, "function", 1, 1},
  };
  for (auto& c : cases) {
    korvi_handle h = ev(c.src);
    EXPECT_EQ(korvi_type(h), c.type) << c.src;
    EXPECT_STREQ(korvi_type_name(h), c.name) << c.src;
    EXPECT_EQ(korvi_count(h), c.count) << c.src;
    EXPECT_EQ(korvi_is_atom(h), c.atom) << c.src;
    // The expected answer comes from the type code, so a keyed table, whose type is 12, must
    // answer as a dict and not as a table.
    EXPECT_EQ(korvi_is_table(h), c.type == 11) << c.src;
    EXPECT_EQ(korvi_is_dict(h), c.type == 12) << c.src;
    korvi_release(h);
  }
  // korvi_int makes a long (14) even for a small number, whereas the literal 5 evaluates to an int
  // (13). Code that switches on the type has to handle both.
  korvi_handle l = korvi_int(7);
  EXPECT_EQ(korvi_type(l), 14);
  EXPECT_STREQ(korvi_type_name(l), "long");
  korvi_release(l);
  // A vector built from C keeps the width of its array: these three items stay an int vector,
  // although the literal 1 2 3 is a byte vector.
  int32_t iv[3] = {1, 2, 3};
  korvi_handle v = korvi_from_int32(iv, 3);
  EXPECT_STREQ(korvi_type_name(v), "int vector");
  korvi_release(v);
  // Handle 0 is accepted by the queries. Its count is -1, which keeps it apart from an empty list,
  // whose count is 0.
  EXPECT_EQ(korvi_type(0), 0);
  EXPECT_STREQ(korvi_type_name(0), "function");
  EXPECT_EQ(korvi_count(0), -1);
  EXPECT_EQ(korvi_is_atom(0), 0);
  EXPECT_EQ(korvi_is_table(0), 0);
  // a lazy range counts end - start, and flattens into an int vector
  korvi_handle r = ev("!5");
  EXPECT_EQ(korvi_count(r), 5);
  // Only the span of plain integer vector types is checked, not one width. The flattened value is
  // a separate handle, so both f and r are released.
  korvi_handle f = korvi_flatten(r);
  EXPECT_GE(korvi_type(f), 3);
  EXPECT_LE(korvi_type(f), 7);
  EXPECT_TRUE(same(f, "0 1 2 3 4"));
  EXPECT_EQ(korvi_flatten(0), 0u);
  korvi_release(f);
  korvi_release(r);
}

// The query fills in type, item count and bits per item, and any of the three outputs may be null.
// The pointer reaches into the value itself, so it is used only while the handle is still held.
TEST(AbiValues, VectorPointers) {
  ASSERT_EQ(korvi_init(nullptr), 0);
  int64_t jv[3] = {5, -6, 7};
  korvi_handle v = korvi_from_int64(jv, 3);
  int t = -1, b = -1;
  int64_t n = -1;
  // The outputs start at -1, so an output the call forgot to write could not pass for a right
  // answer.
  int64_t* p = (int64_t*)korvi_get_vector_ptr(v, &t, &n, &b);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(t, 7);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(b, 64);
  EXPECT_EQ(p[1], -6);
  EXPECT_NE(korvi_get_vector_ptr(v, nullptr, nullptr, nullptr), nullptr);
  korvi_release(v);
  korvi_handle bv = ev("10110b");  // booleans are stored a byte each
  // The five digits of 10110b arrive as type 4, the byte vector type, with 8 bits each, so bp[2]
  // is the third digit, 1.
  uint8_t* bp = (uint8_t*)korvi_get_vector_ptr(bv, &t, &n, &b);
  ASSERT_NE(bp, nullptr);
  EXPECT_EQ(t, 4);
  EXPECT_EQ(n, 5);
  EXPECT_EQ(b, 8);
  EXPECT_EQ(bp[2], 1);
  korvi_release(bv);
  korvi_handle dv = ev("2000.01.02 2000.01.03");
  int32_t* dp = (int32_t*)korvi_get_vector_ptr(dv, &t, &n, &b);
  ASSERT_NE(dp, nullptr);
  EXPECT_EQ(t, 33);
  EXPECT_EQ(b, 32);
  // Dates are 32-bit day numbers counted from 2000.01.01 as day 0, so 2000.01.03 is 2.
  EXPECT_EQ(dp[1], 2);
  korvi_release(dv);
  korvi_handle sv = ev("`a`b");
  EXPECT_NE(korvi_get_vector_ptr(sv, &t, &n, &b), nullptr);
  EXPECT_EQ(t, 10);
  EXPECT_EQ(b, 32);
  korvi_release(sv);
  // a general list: NULL, but its type and 64 bits per item are reported
  korvi_handle l = ev("(1;`a)");
  // The outputs are written even though no pointer is returned. The count is 0 although the list
  // has two items, so korvi_count is the call to use for the length of a general list.
  EXPECT_EQ(korvi_get_vector_ptr(l, &t, &n, &b), nullptr);
  EXPECT_EQ(t, 1);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(b, 64);
  korvi_release(l);
  korvi_handle a = korvi_int(3);
  EXPECT_EQ(korvi_get_vector_ptr(a, &t, &n, &b), nullptr);
  EXPECT_EQ(t, 14);
  korvi_release(a);
  EXPECT_EQ(korvi_get_vector_ptr(0, &t, &n, &b), nullptr);
  EXPECT_EQ(t, 0);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(b, 0);
}

// Symbols are compared by id and mapped back to names, then numbers are read as both integer and
// float. The ok flag says whether the value could be converted at all, not whether it was null or
// out of range.
TEST(AbiValues, SymbolsAndScalars) {
  ASSERT_EQ(korvi_init(nullptr), 0);
  int ok = -1;
  korvi_handle s = korvi_symbol("abc"), L = korvi_symbol("a_long_symbol_name");
  // The long name gets a negative id, so callers must not take a negative id for an error; the ok
  // flag reports that.
  int32_t id = korvi_to_symbol_id(s, &ok), lid = korvi_to_symbol_id(L, &ok);
  EXPECT_EQ(ok, 1);
  EXPECT_STREQ(korvi_symbol_name(id), "abc");
  EXPECT_LT(lid, 0);
  EXPECT_STREQ(korvi_symbol_name(lid), "a_long_symbol_name");
  // Read as an integer, an id is widened as unsigned 32 bits. An id of -1 under this rule would
  // read as 4294967295, so the signed id should be taken from korvi_to_symbol_id.
  EXPECT_EQ(korvi_to_int(s, &ok), (int64_t)(uint32_t)id);
  EXPECT_EQ(ok, 1);
  // a negative id that starts no pooled name
  EXPECT_EQ(korvi_symbol_name(-1000000), nullptr);
  EXPECT_EQ(korvi_symbol_name(lid - 1), nullptr);  // inside the previous entry's bytes
  // INT32_MIN has no positive counterpart in 32 bits, which makes it the edge case for any lookup
  // that negates the id.
  EXPECT_EQ(korvi_symbol_name(INT32_MIN), nullptr);
  korvi_handle e = korvi_symbol(nullptr);
  EXPECT_STREQ(korvi_symbol_name(korvi_to_symbol_id(e, nullptr)), "");
  EXPECT_TRUE(same(e, "`"));
  korvi_release(s);
  korvi_release(L);
  korvi_release(e);
  EXPECT_EQ(korvi_to_symbol_id(0, &ok), 0);
  EXPECT_EQ(ok, 0);

  // Floats are cut towards zero (-2.7 gives -2) and clamp at plus or minus INT64_MAX. INT64_MIN is
  // left for nulls, so even -9223372036854775808.0 reads as -INT64_MAX, while 0n and 0N read as
  // INT64_MIN. The literal 9223372036854775807.0 rounds up to 2^63 as a double and therefore
  // clamps. A null integer read as a float gives -2^63, not NaN.
  struct { const char* src; int64_t i; int iok; double f; int fok; } cases[] = {
      {"-2.7", -2, 1, -2.7, 1},
      {"2.7", 2, 1, 2.7, 1},
      {"0n", INT64_MIN, 1, NAN, 1},
      {"0w", INT64_MAX, 1, INFINITY, 1},
      {"-0w", -INT64_MAX, 1, -INFINITY, 1},
      {"1e19", INT64_MAX, 1, 1e19, 1},
      {"-1e19", -INT64_MAX, 1, -1e19, 1},
      {"9223372036854775807.0", INT64_MAX, 1, 9223372036854775808.0, 1},
      {"-9223372036854775808.0", -INT64_MAX, 1, -9223372036854775808.0, 1},
      {"-5", -5, 1, -5.0, 1},
      {"0N", INT64_MIN, 1, -9223372036854775808.0, 1},
      {"2000.01.02", 1, 1, 1.0, 1},
      {"1999.12.31", -1, 1, -1.0, 1},
      {"\"abc\"", 0, 0, 0.0, 0},
      {"1 2", 0, 0, 0.0, 0},
  };
  for (auto& c : cases) {
    korvi_handle h = ev(c.src);
    int io = -1, fo = -1;
    EXPECT_EQ(korvi_to_int(h, &io), c.i) << c.src;
    EXPECT_EQ(io, c.iok) << c.src;
    double f = korvi_to_float(h, &fo);
    // NaN is unequal to itself, so the null case needs isnan where EXPECT_EQ would fail on a right
    // answer.
    if (isnan(c.f)) EXPECT_TRUE(isnan(f)) << c.src;
    else EXPECT_EQ(f, c.f) << c.src;
    EXPECT_EQ(fo, c.fok) << c.src;
    korvi_release(h);
  }
  // a char atom's byte is sign-extended: 200 gives -56
  korvi_handle cv = korvi_from_bytes("\xc8", 1);
  // korvi_from_bytes makes a char vector even for one byte, so the vector is stored in a global
  // and indexed with "cv 0" to get a char atom. The global holds its own reference, which is why
  // cv can be released straight away.
  korvi_set_global("cv", cv);
  korvi_release(cv);
  korvi_handle c200 = ev("cv 0");
  EXPECT_EQ(korvi_type(c200), 16);
  EXPECT_EQ(korvi_to_int(c200, &ok), -56);
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(korvi_to_float(c200, &ok), -56.0);
  korvi_release(c200);
  korvi_handle big = korvi_int(INT64_MIN + 5);
  EXPECT_EQ(korvi_to_int(big, nullptr), INT64_MIN + 5);
  korvi_release(big);
  korvi_handle fl = korvi_float(0.25);
  EXPECT_EQ(korvi_to_float(fl, nullptr), 0.25);
  EXPECT_EQ(korvi_type(fl), 15);
  korvi_release(fl);
  EXPECT_EQ(korvi_to_int(0, &ok), 0);
  EXPECT_EQ(ok, 0);
  EXPECT_EQ(korvi_to_float(0, &ok), 0.0);
  EXPECT_EQ(ok, 0);
  // korvi_null() is the value :: (type 22), not handle 0, whose type is 0. The exact bits are
  // pinned so that a change to this constant is noticed.
  EXPECT_EQ(korvi_type(korvi_null()), 22);
  EXPECT_EQ(korvi_null(), 0x1d00000000000000ull);
}

// korvi_to_string returns the full length whatever the buffer size, and writes at most size - 1
// bytes plus a terminating zero. A caller can therefore ask for the length with a null buffer,
// allocate length + 1 and call again.
TEST(AbiValues, Strings) {
  ASSERT_EQ(korvi_init(nullptr), 0);
  korvi_handle s = korvi_from_bytes("hello", 5);
  char b[8];
  memset(b, 'Z', sizeof b);
  // With room for 3, "hello" is cut to "he" and a zero, while the result is still 5. The filler Z
  // in b[3] proves that nothing was written past the given size.
  EXPECT_EQ(korvi_to_string(s, b, 3), 5);
  EXPECT_STREQ(b, "he");
  EXPECT_EQ(b[3], 'Z');
  EXPECT_EQ(korvi_to_string(s, nullptr, 100), 5);
  // A size of 0 leaves no room even for the terminator, so b[0] keeps the h from the earlier call.
  EXPECT_EQ(korvi_to_string(s, b, 0), 5);
  EXPECT_EQ(b[0], 'h');
  EXPECT_EQ(korvi_to_string(s, b, sizeof b), 5);
  EXPECT_STREQ(b, "hello");
  korvi_release(s);
  korvi_handle c = ev("\"q\"");
  memset(b, 'Z', sizeof b);
  EXPECT_EQ(korvi_to_string(c, b, 1), 1);
  EXPECT_EQ(b[0], 0);
  EXPECT_EQ(b[1], 'Z');
  EXPECT_EQ(korvi_to_string(c, b, 2), 1);
  EXPECT_STREQ(b, "q");
  EXPECT_EQ(korvi_to_string(c, nullptr, 0), 1);
  korvi_release(c);
  korvi_handle n = korvi_int(1);
  memset(b, 'Z', sizeof b);
  // A value that is not text gives -1 and leaves the buffer alone, so callers have to test the
  // result before reading the buffer.
  EXPECT_EQ(korvi_to_string(n, b, sizeof b), -1);
  EXPECT_EQ(b[0], 'Z');
  korvi_release(n);
  EXPECT_EQ(korvi_to_string(0, b, sizeof b), -1);
  korvi_handle e = korvi_from_bytes(nullptr, 0);
  EXPECT_EQ(korvi_to_string(e, b, sizeof b), 0);
  EXPECT_STREQ(b, "");
  EXPECT_EQ(korvi_type(e), 9);
  korvi_release(e);
}

// Names come back as plain pointers, whereas columns, keys and values come back as handles the
// caller must release. A wrong kind of value or an index out of range gives -1, nullptr or 0,
// according to the return type.
TEST(AbiValues, TablesAndDicts) {
  ASSERT_EQ(korvi_init(nullptr), 0);
  korvi_handle t = ev("+`a`bcdefgh!(!3;`x`y`z)");
  EXPECT_EQ(korvi_table_ncols(t), 2);
  EXPECT_STREQ(korvi_table_colname(t, 0), "a");
  EXPECT_STREQ(korvi_table_colname(t, 1), "bcdefgh");
  EXPECT_EQ(korvi_table_colname(t, 2), nullptr);
  EXPECT_EQ(korvi_table_colname(t, -1), nullptr);
  korvi_set_diagnostics(0);
  // The evaluation fails, so there is no handle to release. The text is compared right after the
  // column call, before same() can replace it.
  korvi_eval_str("1+`a");  // leave an error text: successful accessors keep it
  std::string before = korvi_last_error();
  ASSERT_NE(before, "");
  korvi_handle c0 = korvi_table_column(t, 0);
  EXPECT_EQ(korvi_last_error(), before);
  EXPECT_TRUE(same(c0, "0 1 2"));
  EXPECT_NE(korvi_type(c0), 2);  // a range column is materialised
  korvi_handle c1 = korvi_table_column(t, 1);
  EXPECT_EQ(rc(c1), 2u);  // the table's reference and ours
  korvi_release(c1);
  korvi_release(c0);
  EXPECT_EQ(korvi_table_column(t, 2), 0u);
  EXPECT_STREQ(korvi_last_error(), "'index: column index out of range");
  // A negative index is refused like one past the end; it does not count from the last column.
  EXPECT_EQ(korvi_table_column(t, -1), 0u);
  EXPECT_EQ(korvi_dict_keys(t), 0u);  // a table is not a dict
  EXPECT_STREQ(korvi_last_error(), "'type: not a dictionary");
  korvi_handle d = ev("`a`b!1 2");
  EXPECT_EQ(korvi_table_ncols(d), -1);
  EXPECT_EQ(korvi_table_column(d, 0), 0u);
  korvi_handle k = korvi_dict_keys(d), v = korvi_dict_values(d);
  EXPECT_TRUE(same(k, "`a`b"));
  EXPECT_TRUE(same(v, "1 2"));
  korvi_release(k);
  korvi_release(v);
  EXPECT_EQ(korvi_dict_values(0), 0u);
  EXPECT_STREQ(korvi_last_error(), "'type: not a dictionary");
  EXPECT_EQ(korvi_table_ncols(0), -1);
  EXPECT_EQ(korvi_table_ncols(korvi_null()), -1);
  // a keyed table is a dict of two tables
  korvi_handle kt = ev("(+(,`k)!,1 2)!+(,`v)!,3 4");
  korvi_handle kk = korvi_dict_keys(kt);
  EXPECT_EQ(korvi_type(kk), 11);
  korvi_release(kk);
  korvi_release(kt);
  korvi_release(d);
  korvi_release(t);
}

// korvi_make_list turns items of one plain kind into a simple vector and otherwise builds a
// general list. In both cases the caller keeps its own handles, and the reference counts show
// whether the result shares the items or has copied them.
TEST(AbiValues, ListsAndCArrays) {
  ASSERT_EQ(korvi_init(nullptr), 0);
  korvi_handle a = korvi_int(1), b = korvi_int(2), c = korvi_int(3), s = korvi_symbol("s");
  korvi_handle three[3] = {a, b, c};
  korvi_handle l = korvi_make_list(three, 3);
  EXPECT_TRUE(same(l, "1 2 3"));
  EXPECT_GE(korvi_type(l), 3);
  EXPECT_LE(korvi_type(l), 7);
  korvi_release(l);
  EXPECT_EQ(rc(a), 1u);  // the squeezed vector keeps no reference
  korvi_handle mixed[2] = {a, s};
  korvi_handle m = korvi_make_list(mixed, 2);
  EXPECT_EQ(korvi_type(m), 1);
  EXPECT_EQ(korvi_count(m), 2);
  EXPECT_EQ(rc(a), 2u);  // the list holds its own reference
  korvi_release(m);
  EXPECT_EQ(rc(a), 1u);
  korvi_handle e = korvi_make_list(nullptr, 0);
  EXPECT_EQ(korvi_type(e), 1);
  EXPECT_EQ(korvi_count(e), 0);
  korvi_release(e);
  // Two tables with the same columns stay a general list of two items; they are not joined into
  // one table.
  korvi_handle t1 = ev("+`a`b!(1 2;3 4)"), t2 = ev("+`a`b!(5 6;7 8)");
  korvi_handle ts[2] = {t1, t2};
  korvi_handle tl = korvi_make_list(ts, 2);
  EXPECT_EQ(korvi_type(tl), 1);
  korvi_release(tl);
  EXPECT_EQ(rc(t1), 1u);
  korvi_release(t1);
  korvi_release(t2);
  // faults: a null handle among the items, a negative count, a NULL array
  korvi_handle holes[3] = {a, 0, c};
  EXPECT_EQ(korvi_make_list(holes, 3), 0u);
  EXPECT_STREQ(korvi_last_error(), "'domain: null handle");
  EXPECT_EQ(rc(a), 1u);
  EXPECT_EQ(korvi_make_list(three, -1), 0u);
  EXPECT_EQ(korvi_make_list(nullptr, 2), 0u);
  // The count is refused before any item is read; the array holds only three handles, so reading
  // by this count would run far past its end.
  EXPECT_EQ(korvi_make_list(three, (int64_t)1 << 32), 0u);
  EXPECT_STREQ(korvi_last_error(), "'limit");
  korvi_release(a);
  korvi_release(b);
  korvi_release(c);
  korvi_release(s);

  int32_t i32[3] = {1, -2, 3};
  int64_t i64[2] = {INT64_MAX, -1};
  double f64[2] = {0.5, -1.5};
  const char* names[3] = {"x", nullptr, "a_much_longer_name"};
  // The byte constructor takes an explicit length, so the zero inside "a\0b" is kept and the count
  // is 3. A null name among the symbols becomes the empty symbol.
  korvi_handle vi = korvi_from_int32(i32, 3), vj = korvi_from_int64(i64, 2),
               vf = korvi_from_float64(f64, 2), vs = korvi_from_symbols(names, 3),
               vc = korvi_from_bytes("a\0b", 3);
  i32[0] = 99;  // copied, not shared
  EXPECT_EQ(korvi_type(vi), 6);
  // The vector is of ints, while a literal of such small numbers is held in a narrower type, so
  // the match here goes by value and not by storage width.
  EXPECT_TRUE(same(vi, "1 -2 3"));
  EXPECT_EQ(korvi_type(vj), 7);
  EXPECT_TRUE(same(vj, "9223372036854775807 -1"));
  EXPECT_TRUE(same(vf, "0.5 -1.5"));
  int32_t* ids = (int32_t*)korvi_get_vector_ptr(vs, nullptr, nullptr, nullptr);
  ASSERT_NE(ids, nullptr);
  EXPECT_STREQ(korvi_symbol_name(ids[0]), "x");
  EXPECT_STREQ(korvi_symbol_name(ids[1]), "");
  EXPECT_STREQ(korvi_symbol_name(ids[2]), "a_much_longer_name");
  EXPECT_EQ(korvi_count(vc), 3);
  for (korvi_handle h : {vi, vj, vf, vs, vc}) korvi_release(h);
  // counts: negative quietly 0; 2^32 or more 'limit; NULL with items 'domain; 0 with NULL empty
  korvi_set_diagnostics(0);
  // This leaves a 'type error in place, so the next check can tell that a negative count returns 0
  // without writing an error of its own.
  korvi_eval_str("1+`a");
  EXPECT_EQ(korvi_from_int32(i32, -1), 0u);
  EXPECT_EQ(std::string(korvi_last_error()).rfind("'type", 0), 0u);  // left alone
  EXPECT_EQ(korvi_from_int32(i32, (int64_t)1 << 32), 0u);
  EXPECT_STREQ(korvi_last_error(), "'limit");
  EXPECT_EQ(korvi_from_int64(i64, INT64_MAX), 0u);
  EXPECT_STREQ(korvi_last_error(), "'limit");
  EXPECT_EQ(korvi_from_float64(nullptr, 1), 0u);
  EXPECT_STREQ(korvi_last_error(), "'domain");
  // Both faults are present, a null array and too large a count, and the limit is reported, so the
  // size check comes first. Cut to 32 bits, 2^32 + 1 would be 1, so the test also catches a count
  // narrowed too early.
  EXPECT_EQ(korvi_from_bytes(nullptr, ((int64_t)1 << 32) + 1), 0u);
  EXPECT_STREQ(korvi_last_error(), "'limit");
  EXPECT_EQ(korvi_from_symbols(nullptr, 2), 0u);
  EXPECT_STREQ(korvi_last_error(), "'domain");
  korvi_handle z = korvi_from_symbols(nullptr, 0);
  EXPECT_EQ(korvi_type(z), 10);
  EXPECT_EQ(korvi_count(z), 0);
  korvi_release(z);
}

// vectors whose items the caller writes in place: every type from byte to symbol and the
// temporal ones, 32 or 64 bits as the pointer query reports; symbols start as the empty name
TEST(AbiValues, NewVectorFilledInPlace) {
  ASSERT_EQ(korvi_init(nullptr), 0);
  struct Case { int type; int bits; const char* shown; };
  // Every case stores the raw items 1 and 2, so the expected text shows the unit of the type: days
  // after 2000.01.01, nanoseconds for types 35 and 39, and months after 2000.01 for type 38.
  const Case cases[] = {{4, 8, "1 2"}, {5, 16, "1 2"}, {6, 32, "1 2"}, {7, 64, "1 2"},
                        {9, 8, "0x0102"}, {33, 32, "2000.01.02 2000.01.03"},
                        {35, 64, "2000.01.01D00:00:00.000000001 2000.01.01D00:00:00.000000002"},
                        {39, 64, "0D00:00:00.000000001 0D00:00:00.000000002"}, {38, 32, "2000.02 2000.03m"}};
  for (const Case& c : cases) {
    void* d = nullptr;
    korvi_handle v = korvi_new_vector(c.type, 2, &d);
    ASSERT_NE(v, 0u) << c.type << ": " << korvi_last_error();
    ASSERT_NE(d, nullptr);
    int t = 0, bits = 0;
    int64_t n = 0;
    // The address handed out at creation has to be the one the pointer query gives, otherwise the
    // writes below would not land in the value.
    EXPECT_EQ(korvi_get_vector_ptr(v, &t, &n, &bits), d);
    EXPECT_EQ(t, c.type);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(bits, c.bits);
    // The item width is taken from the pointer query and not from the table, so the writes match
    // what the engine reports for the type.
    for (int i = 0; i < 2; i++) switch (bits) {
        case 8: ((int8_t*)d)[i] = (int8_t)(i + 1); break;
        case 16: ((int16_t*)d)[i] = (int16_t)(i + 1); break;
        case 32: ((int32_t*)d)[i] = i + 1; break;
        default: ((int64_t*)d)[i] = i + 1;
      }
    char* p = korvi_format_plain(v);
    EXPECT_STREQ(p, c.shown) << c.type;
    korvi_free(p);
    EXPECT_EQ(rc(v), 1u);
    korvi_release(v);
  }
  void* d = nullptr;
  korvi_handle s = korvi_new_vector(10, 3, &d);
  ASSERT_NE(s, 0u);
  EXPECT_TRUE(same(s, "```"));  // three empty names until written
  // A symbol item is an id, not characters, so the name is first made a symbol through
  // korvi_from_symbols and its 32-bit id is then copied into the middle slot.
  const char* nm[1] = {"amuchlongername"};
  korvi_handle one = korvi_from_symbols(nm, 1);
  ((int32_t*)d)[1] = *(const int32_t*)korvi_get_vector_ptr(one, nullptr, nullptr, nullptr);
  EXPECT_TRUE(same(s, "``amuchlongername`"));
  korvi_release(one);
  korvi_release(s);
  korvi_handle e = korvi_new_vector(35, 0, &d);
  EXPECT_EQ(korvi_count(e), 0);
  EXPECT_EQ(korvi_type(e), 35);
  korvi_release(e);
  // refused: bool (packed bits), lists, atoms, no pointer; counts as the other constructors
  for (int t : {0, 1, 2, 3, 11, 13, 26, 40})
    EXPECT_EQ(korvi_new_vector(t, 2, &d), 0u) << t;
  // A refusal also clears the caller's pointer, so an address left from an earlier vector is not
  // mistaken for new storage.
  EXPECT_EQ(d, nullptr);
  EXPECT_EQ(std::string(korvi_last_error()).rfind("'type", 0), 0u);
  EXPECT_EQ(korvi_new_vector(7, 2, nullptr), 0u);
  EXPECT_EQ(korvi_new_vector(7, -1, &d), 0u);
  EXPECT_EQ(korvi_new_vector(7, (int64_t)1 << 32, &d), 0u);
  EXPECT_STREQ(korvi_last_error(), "'limit");
}

// The names and column handles are only borrowed during the call, and the result takes its own
// references. After a failed call the counts must be back at 1, or the caller's later releases
// would not free the columns.
TEST(AbiValues, MakeTableAndDict) {
  ASSERT_EQ(korvi_init(nullptr), 0);
  korvi_set_diagnostics(0);
  korvi_handle a = ev("1 2 3"), b = ev("`x`y`z"), two = ev("1 2");
  const char* n2[2] = {"a", "b"};
  korvi_handle cols[2] = {a, b};
  korvi_handle t = korvi_make_table(n2, cols, 2);
  ASSERT_NE(t, 0u) << korvi_last_error();
  EXPECT_TRUE(same(t, "+`a`b!(1 2 3;`x`y`z)"));
  EXPECT_STREQ(korvi_last_error(), "");
  // One reference is the caller's and one the table's: the column is shared, not copied.
  EXPECT_EQ(rc(a), 2u);
  korvi_release(t);
  EXPECT_EQ(rc(a), 1u);
  korvi_handle d = korvi_make_dict(n2, cols, 2);
  EXPECT_TRUE(same(d, "`a`b!(1 2 3;`x`y`z)"));
  korvi_release(d);
  const char* nn[2] = {nullptr, "b"};
  korvi_handle dn = korvi_make_dict(nn, cols, 2);
  EXPECT_TRUE(same(dn, "``b!(1 2 3;`x`y`z)"));
  korvi_release(dn);
  // columns of lengths 3 and 2: the engine's length error; the caller's handles stay valid
  korvi_handle uneven[2] = {a, two};
  EXPECT_EQ(korvi_make_table(n2, uneven, 2), 0u);
  EXPECT_EQ(std::string(korvi_last_error()).rfind("'length", 0), 0u) << korvi_last_error();
  EXPECT_EQ(rc(a), 1u);
  EXPECT_EQ(rc(two), 1u);
  // n = 0 with NULL arrays: an empty table and an empty dict
  korvi_handle et = korvi_make_table(nullptr, nullptr, 0);
  EXPECT_NE(et, 0u) << korvi_last_error();
  korvi_release(et);
  korvi_handle ed = korvi_make_dict(nullptr, nullptr, 0);
  EXPECT_NE(ed, 0u) << korvi_last_error();
  EXPECT_EQ(korvi_type(ed), 12);
  korvi_release(ed);
  // faults: NULL arrays, a negative count, a null column handle
  EXPECT_EQ(korvi_make_table(nullptr, cols, 2), 0u);
  EXPECT_STREQ(korvi_last_error(), "'domain: korvi_make_table got a null argument");
  EXPECT_EQ(korvi_make_dict(n2, nullptr, 1), 0u);
  EXPECT_STREQ(korvi_last_error(), "'domain: korvi_make_dict got a null argument");
  // A negative count is reported with the same text as a null array, although both arrays are
  // present here.
  EXPECT_EQ(korvi_make_table(n2, cols, -1), 0u);
  EXPECT_STREQ(korvi_last_error(), "'domain: korvi_make_table got a null argument");
  korvi_handle hole[2] = {a, 0};
  EXPECT_EQ(korvi_make_table(n2, hole, 2), 0u);
  EXPECT_STREQ(korvi_last_error(), "'domain: null handle");
  EXPECT_EQ(korvi_make_dict(n2, hole, 2), 0u);
  EXPECT_STREQ(korvi_last_error(), "'domain: null handle");
  EXPECT_EQ(rc(a), 1u);
  for (korvi_handle h : {a, b, two}) korvi_release(h);
}

// A global shares the value with the caller instead of copying it: setting adds a reference,
// getting returns the same handle with one more, and unsetting takes the global's reference away.
TEST(AbiValues, Globals) {
  ASSERT_EQ(korvi_init(nullptr), 0);
  korvi_set_diagnostics(0);
  korvi_handle v = ev("10 20 30");
  EXPECT_EQ(korvi_set_global("g", v), 0);
  EXPECT_STREQ(korvi_last_error(), "");
  EXPECT_EQ(rc(v), 2u);  // the global holds its own reference
  korvi_handle g = korvi_get_global("g");
  EXPECT_EQ(g, v);
  // The three references are the caller's v, the global's and the one just returned in g.
  EXPECT_EQ(rc(v), 3u);
  korvi_release(g);
  korvi_handle s = ev("+/g");
  EXPECT_EQ(korvi_to_int(s, nullptr), 60);
  korvi_release(s);
  // a leading "." is dropped; a dotted name reaches its namespace
  korvi_handle one = korvi_int(1);
  EXPECT_EQ(korvi_set_global(".ns.val", one), 0);
  korvi_handle r = ev("ns.val");
  EXPECT_EQ(korvi_to_int(r, nullptr), 1);
  korvi_release(r);
  korvi_handle back = korvi_get_global("ns.val");
  EXPECT_EQ(back, one);
  korvi_release(back);
  // the names are exact: after \d .foo, v set and then read is the same value
  korvi_release(ev("\\d .foo"));
  EXPECT_EQ(korvi_set_global("w", one), 0);
  korvi_handle w = korvi_get_global("w");
  EXPECT_EQ(w, one);
  korvi_release(w);
  korvi_release(ev("\\d ."));
  r = ev("w");
  EXPECT_EQ(r, one);
  korvi_release(r);
  // a null handle unsets the name
  EXPECT_EQ(korvi_set_global("g", 0), 0);
  EXPECT_EQ(rc(v), 1u);
  EXPECT_EQ(korvi_get_global("g"), 0u);
  // The error for an unset name starts with the name itself, so the prefix 'g is what callers can
  // test for.
  EXPECT_EQ(std::string(korvi_last_error()).rfind("'g", 0), 0u) << korvi_last_error();
  EXPECT_EQ(korvi_get_global("never_set_anywhere"), 0u);
  EXPECT_EQ(std::string(korvi_last_error()).rfind("'never_set_anywhere", 0), 0u);
  // names that are no names
  EXPECT_EQ(korvi_set_global(nullptr, v), -1);
  EXPECT_STREQ(korvi_last_error(), "'domain: null global name");
  EXPECT_EQ(korvi_set_global("", v), -1);
  EXPECT_EQ(korvi_get_global(""), 0u);
  EXPECT_STREQ(korvi_last_error(), "'domain: null global name");
  EXPECT_EQ(korvi_get_global(nullptr), 0u);
  korvi_release(one);
  korvi_release(v);
}

// Formatting must still work when kofmt is unset: the engine then falls back to its one-line
// display text, which for the table and dict here reads like their source.
TEST(AbiValues, FormatWithoutLibrary) {
  ASSERT_EQ(korvi_init(nullptr), 0);
  korvi_set_global("kofmt", 0);  // as when no library was ever loaded
  korvi_handle v = ev("1 2 3");
  // The count is compared before and after, because formatting only borrows the handle and must
  // not use up the caller's reference.
  uint32_t before = rc(v);
  EXPECT_EQ(fmt(v), "1 2 3");
  EXPECT_EQ(rc(v), before);
  korvi_release(v);
  EXPECT_EQ(evf("+`a`b!(1 2;3 4)"), "+`a`b!(1 2;3 4)");  // no kofmt: the display text
  EXPECT_EQ(evf("`a`b!1 2"), "`a`b!1 2");
  // A null handle gives no text but also no error, so nullptr with an empty last error means there
  // was nothing to format.
  EXPECT_EQ(korvi_format(0), nullptr);
  EXPECT_STREQ(korvi_last_error(), "");
  char* p = korvi_format_plain(korvi_null());
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "::");
  korvi_free(p);
  korvi_free(nullptr);
}

TEST(AbiValues, FormatThroughKofmt) {
  ASSERT_EQ(korvi_init(KORVI_TEST_LIB), 0);
  // Column a is padded to the width of 22, so its heading is followed by two spaces, and the rule
  // covers the full width of 4.
  EXPECT_EQ(evf("+`a`b!(1 22;3 4)"), "a  b\n----\n1  3\n22 4");
  EXPECT_EQ(evf("`a`bb!1 2"), "a | 1\nbb| 2");
  EXPECT_EQ(evf("(+(,`k)!,1 2)!+(,`v)!,3 4"), "k| v\n-| -\n1| 3\n2| 4");
  EXPECT_EQ(evf("1 2 3"), "1 2 3");
  // a kofmt that fails or answers no text: the display text instead
  korvi_release(ev("kofmt:{'`broken}"));
  EXPECT_EQ(evf("`a`b!1 2"), "`a`b!1 2");
  // The failure inside kofmt must not leak out: the caller got a text, so the last error has to be
  // empty.
  EXPECT_STREQ(korvi_last_error(), "");
}

// the library's words and the builtin o cannot be set at the root once the library has loaded
// (loading it again redefines them); names in namespaces and the library's hooks can
TEST(AbiValues, ReservedGlobals) {
  // The second boot has to redefine the very words the first one reserved, so it fails if the
  // reservation also blocks the loader.
  for (int boot = 0; boot < 2; boot++) ASSERT_EQ(korvi_init(KORVI_TEST_LIB), 0) << korvi_last_error();
  korvi_handle one = korvi_int(1);
  struct { const char* name; int rc; const char* err; } cases[] = {
      {"count", -1, "'assign: count"}, {".sum", -1, "'assign: sum"}, {"o", -1, "'assign: o"},
      {"ns.count", 0, ""},             {"cmpv", 0, ""},              {"qew", 0, ""},
  };
  // The allowed names are set to the current value of qew, so that hook is put back as it was and
  // not replaced by a number. The refused names get the plain number, which must never arrive.
  korvi_handle keep = korvi_get_global("qew");
  for (auto& c : cases) {
    EXPECT_EQ(korvi_set_global(c.name, c.rc ? one : keep), c.rc) << c.name;
    EXPECT_STREQ(korvi_last_error(), c.err) << c.name;
  }
  korvi_release(keep);
  // The refused assignments must have left the library word intact, so count still works on a
  // vector.
  korvi_handle r = ev("count 1 2 3");
  EXPECT_EQ(korvi_to_int(r, nullptr), 3);
  korvi_release(r);
  korvi_release(one);
}

// Only complete colour sequences are removed: ESC, [, digits and semicolons, then m. A sequence
// ending in another letter, one cut off by the end of the text and an ESC without a bracket are
// kept byte for byte.
TEST(AbiValues, FormatPlainRemovesColour) {
  ASSERT_EQ(korvi_init(nullptr), 0);
  struct { const char* in; const char* out; } cases[] = {
      {"\x1b[31mred\x1b[0m", "red"},
      {"a\x1b[1;38;5;208mb", "ab"},
      {"\x1b[mx", "x"},
      {"keep\x1b[2Jthis", "keep\x1b[2Jthis"},
      {"end\x1b", "end\x1b"},
      {"end\x1b[12", "end\x1b[12"},
      {"no\x1bXbracket", "no\x1bXbracket"},
  };
  // a kofmt that colours its lines: the text of txt is the dict's whole display
  korvi_release(ev("kofmt:{,txt}"));
  for (auto& c : cases) {
    korvi_handle s = korvi_from_bytes(c.in, (int64_t)strlen(c.in));
    korvi_set_global("txt", s);
    korvi_release(s);
    // The value has to be one that is displayed through kofmt, which is why a dict is formatted
    // and not the string itself; its own content does not matter, as kofmt answers txt.
    korvi_handle d = ev("`a`b!1 2");
    char* p = korvi_format_plain(d);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, c.out) << c.in;
    korvi_free(p);
    korvi_release(d);
  }
}

// Each retain or handle-returning call is matched by one release, and the count read from the
// block header is checked between the steps. v must still have a reference whenever rc reads it,
// since rc looks straight into its memory.
TEST(AbiValues, References) {
  ASSERT_EQ(korvi_init(nullptr), 0);
  korvi_handle v = ev("1 2 3");
  EXPECT_EQ(rc(v), 1u);
  EXPECT_EQ(korvi_retain(v), v);
  EXPECT_EQ(rc(v), 2u);
  korvi_handle f = korvi_flatten(v);  // not a range: the same value, one more reference
  EXPECT_EQ(f, v);
  EXPECT_EQ(rc(v), 3u);
  korvi_release(f);
  korvi_release(v);
  EXPECT_EQ(rc(v), 1u);
  // queries and accessors borrow
  korvi_get_vector_ptr(v, nullptr, nullptr, nullptr);
  korvi_count(v);
  korvi_type_name(v);
  korvi_to_string(v, nullptr, 0);
  EXPECT_EQ(rc(v), 1u);
  korvi_release(v);
  // the null handle and immediate atoms pass through unchanged
  EXPECT_EQ(korvi_retain(0), 0u);
  korvi_handle i = ev("5");
  EXPECT_EQ(korvi_retain(i), i);
  korvi_release(i);
  korvi_release(i);
  korvi_release(0);
  EXPECT_EQ(korvi_retain(korvi_null()), korvi_null());
}

// last in the file: an extension verb stays registered for the rest of the process
static korvi_handle k_verb(korvi_handle x) {
  // The verb owns its argument and has to release it, and the handle it returns passes to the
  // engine.
  korvi_release(x);
  return korvi_from_bytes("shown by k", 10);
}
TEST(AbiValues, FormatHonoursAnExtensionVerbK) {
  ASSERT_EQ(korvi_init(nullptr), 0);
  // With kofmt unset, both the vector and the table below must take their text from the registered
  // verb k, which overrides the engine's own display text.
  korvi_set_global("kofmt", 0);  // as when no library was ever loaded
  ASSERT_EQ(ko_ext_verb("k", k_verb), 0);
  EXPECT_EQ(evf("1 2 3"), "shown by k");
  EXPECT_EQ(evf("+`a`b!(1 2;3 4)"), "shown by k");  // no kofmt: through k as well
}
