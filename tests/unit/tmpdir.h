// tmpdir.h: a test fixture with a temporary folder of its own per test (mkdtemp), removed
// afterwards, so parallel test runs never share files; and byte-file helpers in it.
#pragma once
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <stdlib.h>
#include <string>
#include "runtime/k.h"

struct TmpDirTest : ::testing::Test {
  std::string dir;
  static void SetUpTestSuite() { setenv("KORVI_DIAG", "0", 1); kinit(); }
  void SetUp() override {
    char t[] = "/tmp/korvi_tXXXXXX";
    ASSERT_TRUE(mkdtemp(t));
    dir = t;
  }
  void TearDown() override {
    std::string c = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(c.c_str()), 0);
    err_clear();
  }
  std::string at(const char* name) { return dir + "/" + name; }
};

// the file-size limit lowered to n bytes (SIGXFSZ ignored, so a write beyond it fails with
// EFBIG) for the life of the object
struct FsizeLimit {
  struct rlimit old;
  explicit FsizeLimit(rlim_t n) {
    getrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_IGN);
    struct rlimit lim = old;
    lim.rlim_cur = n;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~FsizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
  }
};
