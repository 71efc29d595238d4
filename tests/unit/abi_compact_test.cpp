// The compact C API and the host hooks seen from a program that links only libkorvi and the
// public headers: a plug-in registering external functions and an extension verb, and the
// registry, once flag and accepted-line buffer of the hooks.
#include <gtest/gtest.h>
#include <string>
#include "include/korvi.h"
#include "tests/unit/abi_util.h"
#include "include/korvi_hooks.h"
#include "include/korvi_k.h"

namespace {
std::string ev(const char* src) { return abi_ev(src); }

struct Compact : ::testing::Test {
  static void SetUpTestSuite() {
    korvi_set_diagnostics(0);
    ASSERT_EQ(korvi_init(""), 0);
  }
};

TEST_F(Compact, PluginRegistersExternalFunctionsAndAVerb) {
  ASSERT_EQ(korvi_plugin_load(KORVI_TEST_PLUGIN), 0) << korvi_last_error();
  struct { const char* src; const char* want; } cases[] = {
      {"pneg 5", "-5"},
      {"padd[2;3]", "5"},
      {"p:padd 10; p 7", "17"},        // valence 2 applied to one argument: a projection
      {"psum[1;2;3]", "6"},
      {"pcat[1;`a;\"b\";2.5]", "(1;`a;\"b\";2.5)"},
      {"pfail 1", "'length"},
      {"pfive[1;2;3;4;5]", "5"},      // the external call path takes 1 to 8 arguments
      {"pbytes \"ab\"", "195.0"},
      {"`sin 1.0", "`plugged"},       // the extension verb overrides the builtin
      {"`cos 0.0", "1.0"},
  };
  for (auto& c : cases) EXPECT_EQ(ev(c.src), c.want) << c.src;
}

TEST_F(Compact, RegistrationRefusals) {
  auto f = [](K x) -> K { return x; };
  EXPECT_EQ(KR("bad0", (void*)+f, 0), -1);
  EXPECT_EQ(KR("bad9", (void*)+f, 9), -1);
  EXPECT_EQ(KR("badp", (void*)(uintptr_t)0x1000000000000ull, 1), -1);  // beyond 48 bits
  EXPECT_EQ(KR("idf", (void*)+f, 1), 0);
  EXPECT_EQ(ev("idf 42"), "42");
  const double d[2] = {1.5, 2.5};
  EXPECT_EQ(KA(Ks("kav"), KF(d, 2)), 0);
  EXPECT_EQ(ev("kav"), "1.5 2.5");
}

korvi_handle vA(korvi_handle x) { unref(x); return Ki(1); }
korvi_handle vB(korvi_handle x) { unref(x); return Ki(2); }

TEST_F(Compact, ExtensionVerbTable) {
  struct { const char* name; bool withcb; int want; } reg[] = {
      {"", true, -1}, {"abcde", true, -1}, {"abc", false, -1}, {"a", true, 0}, {"ab", true, 0},
      {"abc", true, 0}, {"abcd", true, 0}, {"abc\x80", true, -1}, {"ab\xff\xfe", true, -1},
  };
  for (auto& r : reg) EXPECT_EQ(ko_ext_verb(r.name, r.withcb ? vA : nullptr), r.want) << r.name;
  EXPECT_EQ(ko_ext_verb(nullptr, vA), -1);
  int n = ko_ext_verb_count();
  EXPECT_EQ(ko_ext_verb("abc", vB), 0);  // replaced, not added
  EXPECT_EQ(ko_ext_verb_count(), n);
  EXPECT_EQ(ko_ext_verb_lookup(0x636261), vB);
  EXPECT_EQ(ko_ext_verb_lookup(0x7a7a7a), nullptr);
  EXPECT_EQ(ev("`abc 0"), "2");
  // fill the table: the 33rd distinct name is refused, re-registering still succeeds
  char name[4] = {'z', 0, 0, 0};
  for (int i = ko_ext_verb_count(); i < 32; i++) {
    name[1] = (char)('a' + i / 26), name[2] = (char)('a' + i % 26);
    EXPECT_EQ(ko_ext_verb(name, vA), 0) << i;
  }
  EXPECT_EQ(ko_ext_verb("qq", vA), -1);
  EXPECT_EQ(ko_ext_verb("abc", vA), 0);
  EXPECT_EQ(ko_ext_verb_count(), 32);
}

int started = 0;
void onstart() { started++; }

TEST_F(Compact, StartupOnceAndAcceptedLine) {
  ko_ext_startup = onstart;
  ko_ext_startup_once();
  ko_ext_startup_once();
  EXPECT_EQ(started, 1);
  ko_ext_startup = nullptr;
  std::string longt(600, 'x');
  ko_ext_set_accepted(longt.c_str());
  EXPECT_EQ(std::string(ko_repl_take_accepted()), std::string(511, 'x'));
  EXPECT_EQ(std::string(ko_repl_take_accepted()), "");
  ko_ext_set_accepted(longt.c_str());
  ko_ext_set_accepted("ab");  // a short text after a long one: no stale bytes
  const char* t = ko_repl_take_accepted();
  EXPECT_EQ(std::string(t), "ab");
  ko_ext_set_accepted(nullptr);
  EXPECT_EQ(std::string(ko_repl_take_accepted()), "");
}
}  // namespace
