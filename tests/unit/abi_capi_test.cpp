// The C ABI of boot, evaluation, calls, errors, diagnostics and plug-ins, seen from a C
// program that links only libkorvi and include/korvi.h. The tests run in file order: the
// first one checks the engine before boot.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <thread>
#include "include/korvi.h"

namespace {
const korvi_handle NUL_H = 0x1d00000000000000ull;  // the generic null ::
const char* NOT_BOOTED = "'value: korvi_init() has not been called";

std::string fmt(korvi_handle h) {
  char* p = korvi_format(h);
  std::string s = p ? p : "<null>";
  korvi_free(p);
  return s;
}
std::string ev(const char* src) {
  korvi_handle h = korvi_eval_str(src);
  if (!h) return std::string("ERR ") + korvi_last_error();
  std::string s = fmt(h);
  korvi_release(h);
  return s;
}
std::string mkdir_tmp() {
  char p[] = "/tmp/korvi_abi_XXXXXX";
  return mkdtemp(p) ? p : "";
}
void put(const std::string& path, const char* body) {
  FILE* f = fopen(path.c_str(), "w");
  ASSERT_TRUE(f);
  fputs(body, f);
  fclose(f);
}
}  // namespace

TEST(Abi, BeforeBoot) {
  EXPECT_EQ(korvi_abi_version(), 1);
  EXPECT_STREQ(korvi_version_string(), "2.9.0");
  EXPECT_EQ(korvi_eval_str("1"), 0u);
  EXPECT_STREQ(korvi_last_error(), NOT_BOOTED);
  EXPECT_EQ(korvi_eval_qsql("1"), 0u);
  EXPECT_STREQ(korvi_last_error(), NOT_BOOTED);
  korvi_handle a[1] = {0};
  EXPECT_EQ(korvi_call("f", a, 1), 0u);
  EXPECT_STREQ(korvi_last_error(), NOT_BOOTED);
  EXPECT_EQ(korvi_format(NUL_H), nullptr);
  EXPECT_STREQ(korvi_last_error(), NOT_BOOTED);
  EXPECT_EQ(korvi_set_diagnostics(0), 1);
  EXPECT_EQ(korvi_set_diagnostics(0), 0);
  korvi_shutdown();
  EXPECT_EQ(korvi_plugin_load(nullptr), -1);
  EXPECT_STREQ(korvi_last_error(), "'domain: null plugin path");
  EXPECT_EQ(korvi_plugin_load(""), -1);
  EXPECT_EQ(korvi_type(0), 0);
  korvi_release(0);
}

TEST(Abi, PluginLoadBootsFirst) {
  // a library without korvi_plugin_init answers 0 with no error; the engine is booted for it
  EXPECT_EQ(korvi_plugin_load("libm.so.6"), 0);
  EXPECT_STREQ(korvi_last_error(), "");
  EXPECT_EQ(korvi_plugin_load("/nonexistent/libnothing.so"), -1);
  EXPECT_STRNE(korvi_last_error(), "");
  EXPECT_EQ(ev("1+1"), "2");
}

TEST(Abi, InitWithoutAndWithHome) {
  EXPECT_EQ(korvi_init(nullptr), 0);
  EXPECT_STREQ(korvi_last_error(), "");
  EXPECT_EQ(korvi_init(""), 0);
  EXPECT_EQ(ev("x").rfind("ERR 'x", 0), 0u);  // the boot leaves no global x behind
  // an empty home: no module could be read
  std::string d = mkdir_tmp();
  ASSERT_FALSE(d.empty());
  EXPECT_EQ(korvi_init(d.c_str()), -1);
  EXPECT_EQ(std::string(korvi_last_error()).rfind("'io: no Korvi standard-library module could "
                                                  "be read from the given home directory", 0),
            0u);
  // two modules: one loads (and prints, silenced), one fails; the rest are missing
  put(d + "/korvi.k", "abiMod:42\nabiMod\n");
  put(d + "/fin.k", "abiFin:1\nabiFin+`a\n");
  fflush(stdout);
  char cap[] = "/tmp/korvi_abi_out_XXXXXX";
  int cfd = mkstemp(cap), keep = dup(1);
  dup2(cfd, 1);
  int rc = korvi_init((d + "/").c_str());
  fflush(stdout);
  dup2(keep, 1);
  close(keep);
  struct stat st;
  fstat(cfd, &st);
  close(cfd);
  unlink(cap);
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(st.st_size, 0) << "module output reached standard output";
  std::string w = korvi_last_error();
  EXPECT_EQ(w.rfind("'io: some Korvi standard-library modules were missing from the given home "
                    "directory", 0),
            0u);
  EXPECT_NE(w.find("std.k"), std::string::npos) << w;
  EXPECT_NE(w.find("fin.k ('type)"), std::string::npos) << w;
  EXPECT_EQ(w.find("korvi.k"), std::string::npos) << w;
  EXPECT_EQ(ev("abiMod"), "42");
  // all eight: 0 and no warning; a later call loads them again
  const char* all[] = {"korvi.k", "fin.k", "std.k", "qsql.k", "temporal.k", "sys.k", "hdb.k", "ipc.k"};
  for (const char* m : all) put(d + "/" + m, "abiAll+:1\n");
  EXPECT_EQ(ev("abiAll:0"), "::");
  EXPECT_EQ(korvi_init(d.c_str()), 0);
  EXPECT_STREQ(korvi_last_error(), "");
  EXPECT_EQ(korvi_init(d.c_str()), 0);
  EXPECT_EQ(ev("abiAll"), "16");
  for (const char* m : all) unlink((d + "/" + m).c_str());
  rmdir(d.c_str());
}

TEST(Abi, Evaluation) {
  korvi_init(nullptr);
  korvi_set_diagnostics(0);
  korvi_handle h = korvi_eval_str("");
  EXPECT_EQ(h, NUL_H);
  h = korvi_eval_str("2+2");
  ASSERT_NE(h, 0u);
  EXPECT_EQ(korvi_type(h), 13);
  EXPECT_EQ(fmt(h), "4");
  korvi_release(h);
  EXPECT_EQ(korvi_eval_str("1+`a"), 0u);
  std::string e = korvi_last_error();
  EXPECT_EQ(e.rfind("'type", 0), 0u);
  EXPECT_NE(e.back(), '\n');
  EXPECT_EQ(ev("3"), "3");
  EXPECT_STREQ(korvi_last_error(), "");
  EXPECT_EQ(korvi_eval_str(nullptr), 0u);
  EXPECT_STREQ(korvi_last_error(), "'domain: null source");
  EXPECT_EQ(ev("1 2 3"), "1 2 3");
  h = korvi_eval_str("`abc");
  EXPECT_EQ(korvi_type(h), 17);
  korvi_release(h);
  h = korvi_eval_str("{x}");
  EXPECT_EQ(korvi_type(h), 18);
  korvi_release(h);
  // statements run in order; the last value comes back
  EXPECT_EQ(ev("abA:1\nabB:2\nabA+abB"), "3");
}

TEST(Abi, QsqlEvaluatesOnce) {
  korvi_init(nullptr);
  // no rewriter: the text is plain source
  EXPECT_EQ(ev("abQ:0"), "::");
  EXPECT_EQ(ev("abQ"), "0");
  korvi_handle h = korvi_eval_qsql("abQ+:1;abQ");
  EXPECT_EQ(fmt(h), "1");
  korvi_release(h);
  // a rewriter that hands the text back: a failing text runs once and reports its own error
  EXPECT_NE(korvi_eval_str("qrw:{x}"), 0u);
  EXPECT_EQ(korvi_eval_qsql("abQ+:1;abQ+`a"), 0u);
  EXPECT_EQ(std::string(korvi_last_error()).rfind("'type", 0), 0u);
  EXPECT_EQ(ev("abQ"), "2");
  EXPECT_EQ(korvi_eval_qsql(nullptr), 0u);
  EXPECT_STREQ(korvi_last_error(), "'domain: null source");
  korvi_eval_str("qrw:0#`");  // no longer a function: declines
}

TEST(Abi, Calls) {
  korvi_init(nullptr);
  ASSERT_NE(korvi_eval_str("abF:{x,4}"), 0u);
  korvi_handle v = korvi_eval_str("1 2 3");
  ASSERT_NE(v, 0u);
  korvi_handle r = korvi_call("abF", &v, 1);
  EXPECT_EQ(fmt(r), "1 2 3 4");
  korvi_release(r);
  EXPECT_EQ(fmt(v), "1 2 3");  // the argument stays the caller's, unchanged
  korvi_release(v);
  // count 0 applies the function to ::
  ASSERT_NE(korvi_eval_str("abG:{$[x~::;`nul;`other]}"), 0u);
  r = korvi_call("abG", nullptr, 0);
  EXPECT_EQ(fmt(r), "`nul");
  korvi_release(r);
  // dotted names, with or without the leading dot
  ASSERT_NE(korvi_eval_str("abns.f:{x*2}"), 0u);
  korvi_handle two = korvi_eval_str("21");
  r = korvi_call("abns.f", &two, 1);
  EXPECT_EQ(fmt(r), "42");
  korvi_release(r);
  r = korvi_call(".abns.f", &two, 1);
  EXPECT_EQ(fmt(r), "42");
  korvi_release(r);
  // refusals
  EXPECT_EQ(korvi_call(nullptr, &two, 1), 0u);
  EXPECT_STREQ(korvi_last_error(), "'domain: null function name");
  korvi_handle many[9] = {two, two, two, two, two, two, two, two, two};
  EXPECT_EQ(korvi_call("abF", many, 9), 0u);
  EXPECT_STREQ(korvi_last_error(), "'rank: korvi_call takes 0..8 arguments");
  EXPECT_EQ(korvi_call("abF", many, -1), 0u);
  EXPECT_STREQ(korvi_last_error(), "'rank: korvi_call takes 0..8 arguments");
  EXPECT_EQ(korvi_call("abF", nullptr, 2), 0u);
  EXPECT_STREQ(korvi_last_error(), "'domain: null handle");
  korvi_handle withnull[2] = {two, 0};
  EXPECT_EQ(korvi_call("abF", withnull, 2), 0u);
  EXPECT_STREQ(korvi_last_error(), "'domain: null handle");
  EXPECT_EQ(korvi_call("abNoSuchName", &two, 1), 0u);
  EXPECT_EQ(std::string(korvi_last_error()).rfind("'abNoSuchName", 0), 0u);
  for (const char* nm : {"", ".", "...", "abns."}) {  // empty names name no global
    EXPECT_EQ(korvi_call(nm, &two, 1), 0u) << nm;
    EXPECT_STREQ(korvi_last_error(), "'value: empty function name") << nm;
  }
  korvi_release(two);
}

TEST(Abi, FailuresLeaveNoCrash) {
  korvi_init(nullptr);
  // deep non-tail recursion ends in 'stack
  ASSERT_NE(korvi_eval_str("abR:{$[x;1+abR x-1;0]}"), 0u);
  EXPECT_EQ(korvi_eval_str("abR 100000"), 0u);
  EXPECT_EQ(std::string(korvi_last_error()).rfind("'stack", 0), 0u);
  // lambdas nested as deep as the parser allows compile or fail cleanly
  std::string deep = std::string(500, '{') + "1" + std::string(500, '}');
  korvi_handle d = korvi_eval_str(deep.c_str());
  if (d) korvi_release(d);
  else EXPECT_EQ(korvi_last_error()[0], '\'');
  // a failed \l names the file
  EXPECT_EQ(korvi_eval_str("\\l /nonexistent/abi_nothing.k"), 0u);
  EXPECT_NE(std::string(korvi_last_error()).find("abi_nothing.k"), std::string::npos);
  korvi_shutdown();
  EXPECT_EQ(ev("1+1"), "2");
}

TEST(Abi, LoadsLongScriptFromFifo) {
  // a pipe is read piece by piece to its end, not cut after the first kilobyte
  korvi_init(nullptr);
  std::string d = mkdir_tmp(), p = d + "/s.k";
  ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
  std::string body;
  for (int i = 0; i < 400; i++) body += "fifoV" + std::to_string(i) + ":" + std::to_string(i) + "\n";
  std::thread w([&] { put(p, body.c_str()); });
  std::string cmd = "\\l " + p;
  korvi_handle h = korvi_eval_str(cmd.c_str());
  w.join();
  EXPECT_NE(h, 0u) << korvi_last_error();
  korvi_release(h);
  EXPECT_EQ(ev("fifoV399"), "399");
  unlink(p.c_str());
  rmdir(d.c_str());
}
