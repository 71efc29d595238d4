// The numeric and text builtins against plain loops: the null-skipping sum and product, the
// range mask of every storage width and the float one, glob matching over long strings (linear
// backtracking) and high bytes, ewt's wide marks, qst under a comma locale, minv against the
// product with the matrix, md5 over many blocks, argv and env on an engine without boot lists.
#include <gtest/gtest.h>
#include <locale.h>
#include <math.h>
#include <stdlib.h>
#include <random>
#include <string>
#include <vector>
#include "runtime/k.h"
#include "runtime/eval.h"
#include "runtime/sysbi.h"
#include "language/apply.h"
#include "lists/lists.h"

int64_t sumn_kernel(const int64_t* p, uint64_t n);
int64_t prn_kernel(const int64_t* p, uint64_t n);
// w is the storage width as a power of two: 0 for 8-bit items up to 3 for 64-bit ones. Both bounds
// are inclusive, and o gets one 0 or 1 per item.
void wtn_z(const void* x, int w, uint64_t n, int64_t lo, int64_t hi, uint8_t* o);
void wtn_f64(const double* x, uint64_t n, double lo, double hi, uint8_t* o);
bool lk_match(const uint8_t* s, size_t n, const uint8_t* p, size_t m);
void md5_digest(const uint8_t* p, uint64_t n, uint8_t out[16]);
// The tests treat these as consuming their argument, so a caller that still needs the value passes
// mR(x).
K qstT(K x); K ewtT(K x); K minvT(K x); K sumnT(K x); K prnT(K x); K wtnT(K x);

struct SysBi : ::testing::Test {
  static void SetUpTestSuite() { setenv("KORVI_DIAG", "0", 1); kinit(); }
  // The error state outlives a call, so it is cleared here to keep one test's failure out of the
  // next.
  void TearDown() override { err_clear(); }
  static std::string txt(K x) {  // char vector (consumed) as a string
    std::string s(pC(x), nn(x));
    m0(x);
    return s;
  }
};

TEST_F(SysBi, SumAndProductSkipNullsAndWrap) {
  std::mt19937_64 g(7);
  // Length 0 is covered too: the sum must then be 0 and the product 1, the same as when each item
  // is null.
  for (uint64_t n = 0; n < 70; n++) {
    std::vector<int64_t> v(n);
    for (auto& x : v) x = g() % 5 == 0 ? NJ : (int64_t)g();
    // The reference runs on unsigned words, where overflow wraps modulo 2^64. Signed overflow
    // would be undefined, and the full-range random items overflow often.
    uint64_t s = 0, p = 1;
    for (int64_t x : v)
      if (x != NJ) s += (uint64_t)x, p *= (uint64_t)x;
    EXPECT_EQ(sumn_kernel(v.data(), n), (int64_t)s) << n;
    EXPECT_EQ(prn_kernel(v.data(), n), (int64_t)p) << n;
  }
}

TEST_F(SysBi, RangeMaskEveryWidthAgainstALoop) {
  std::mt19937_64 g(11);
  // Some bounds do not fit the narrow widths, so they may not simply be cut to the item type: -200
  // as an int8_t would become 56 and wrongly shut out 0. The pair 3, -3 is an empty range.
  const int64_t bounds[][2] = {{-5, 5}, {0, 0}, {3, -3}, {-200, 100}, {-40000, 40000},
                               {INT64_MIN, INT64_MAX}, {NJ, 0}, {100, 1000000}, {-3000000000ll, 1}};
  for (int w = 0; w < 4; w++)
    for (uint64_t n : {0, 1, 15, 16, 17, 33, 100}) {
      std::vector<int64_t> wide(n);
      std::vector<uint8_t> raw(n * 8 + 16);
      for (uint64_t i = 0; i < n; i++) {
        int64_t v = (int64_t)(g() % 200) - 100;
        if (g() % 7 == 0) v = (int64_t)g();
        switch (w) {
          // v is narrowed before it is stored, so wide[i] holds what the kernel really reads: 300
          // becomes 44 in the 8-bit case.
          case 0: v = (int8_t)v; ((int8_t*)raw.data())[i] = (int8_t)v; break;
          case 1: v = (int16_t)v; ((int16_t*)raw.data())[i] = (int16_t)v; break;
          case 2: v = (int32_t)v; ((int32_t*)raw.data())[i] = (int32_t)v; break;
          default: ((int64_t*)raw.data())[i] = v; break;
        }
        wide[i] = v;
      }
      for (auto& b : bounds) {
        // The filler 9 is neither mask value, so a changed o[n] reveals a write beyond the n
        // items.
        std::vector<uint8_t> o(n + 16, 9);
        wtn_z(raw.data(), w, n, b[0], b[1], o.data());
        for (uint64_t i = 0; i < n; i++)
          ASSERT_EQ(o[i], wide[i] >= b[0] && wide[i] <= b[1]) << w << " " << n << " " << i;
        EXPECT_EQ(o[n], 9) << "wrote past the end";
      }
    }
  // NaN must fail both ranges, -0.0 must count as 0, and 2.9999 and 3.0000001 sit on either side
  // of the upper bound 3.
  std::vector<double> f = {1.0, 2.5, 3.0, 3.5, nan(""), -INFINITY, INFINITY, -0.0, 0.0,
                           1e300, 2.0, 2.9999, 3.0000001, 1.0, 1.0, 0.5, 3.0};
  std::vector<uint8_t> o(f.size());
  wtn_f64(f.data(), f.size(), 1, 3, o.data());
  for (size_t i = 0; i < f.size(); i++) EXPECT_EQ(o[i], f[i] >= 1 && f[i] <= 3) << i;
  wtn_f64(f.data(), f.size(), -INFINITY, 0, o.data());
  for (size_t i = 0; i < f.size(); i++) EXPECT_EQ(o[i], f[i] <= 0) << i;
}

TEST_F(SysBi, LongInputsSplitOverThreadsGiveTheSerialAnswer) {
  // a million items or more run in chunks on the pool; 3 threads make uneven chunks
  setenv("KORVI_THREADS", "3", 1);
  std::mt19937_64 g(5);
  const uint64_t n = (1u << 21) + 13;
  K x = an((uint32_t)n, T_LONG);
  uint64_t s = 0, p = 1;
  for (uint64_t i = 0; i < n; i++) {
    int64_t v = g() % 11 == 0 ? NJ : (int64_t)(g() % 2001) - 1000;
    pJ(x)[i] = v;
    // The product takes v | 1, an odd number, because 64 factors of two would already make it 0
    // modulo 2^64 and hide any mistake. A product of odd numbers stays odd; 0 counts as 1 and
    // -1000 as -999.
    if (v != NJ) s += (uint64_t)v, p *= (uint64_t)(v | 1);
  }
  K r = sumnT(mR(x));
  // A long result may come back as an immediate or boxed, and each form has its own reader.
  EXPECT_EQ(isimm(r) ? ip(r) : bxj(r), (int64_t)s);
  m0(r);
  K odd = an((uint32_t)n, T_LONG);
  // Nulls are copied unchanged, since NJ | 1 would be an ordinary number and no longer be skipped.
  // The other items match the factors of p above.
  for (uint64_t i = 0; i < n; i++) pJ(odd)[i] = pJ(x)[i] == NJ ? NJ : pJ(x)[i] | 1;
  r = prnT(odd);
  EXPECT_EQ(isimm(r) ? ip(r) : bxj(r), (int64_t)p);
  m0(r);
  for (int t : {T_BYTE, T_SHORT, T_INT, T_LONG, T_FLOAT}) {
    K v = an((uint32_t)n, t);
    for (uint64_t i = 0; i < n; i++) {
      // The remainder lies in -99..99, so the same values fit each type down to the signed byte.
      // Nulls become 7, a plain value inside the range.
      int64_t z = pJ(x)[i] == NJ ? 7 : pJ(x)[i] % 100;
      switch (t) {
        case T_BYTE: pB(v)[i] = (int8_t)z; break;
        case T_SHORT: pH(v)[i] = (int16_t)z; break;
        case T_INT: pI(v)[i] = (int32_t)z; break;
        case T_LONG: pJ(v)[i] = z; break;
        default: pF(v)[i] = (double)z + 0.5; break;
      }
    }
    K b = an(2, T_LONG);
    pJ(b)[0] = -20, pJ(b)[1] = 30;
    K a = an(2, T_LIST);
    // The argument is the pair (items; bounds). b is handed over to the list, while v keeps a
    // reference of its own because the check below reads it again.
    pK(a)[0] = mR(v), pK(a)[1] = b;
    K m = wtnT(a);
    ASSERT_EQ(tp(m), T_BYTE) << t;
    ASSERT_EQ(nn(m), n);
    for (uint64_t i = 0; i < n; i++) {
      double z = t == T_FLOAT ? pF(v)[i] : (double)(t == T_BYTE ? pB(v)[i] : t == T_SHORT ? pH(v)[i]
                                                    : t == T_INT ? pI(v)[i] : pJ(v)[i]);
      ASSERT_EQ(pG(m)[i], z >= -20 && z <= 30) << t << " " << i;
    }
    m0(m), m0(v);
  }
  m0(x);
  unsetenv("KORVI_THREADS");
}

TEST_F(SysBi, GlobMatchingIsLinearAndUnsigned) {
  std::string s(1000000, 'a');
  auto m = [](const std::string& t, const char* p) {
    return lk_match((const uint8_t*)t.data(), t.size(), (const uint8_t*)p, strlen(p));
  };
  // star-heavy patterns over a million bytes: a single remembered star point, no blow-up
  EXPECT_FALSE(m(s, "*a*a*a*a*a*a*a*a*b"));
  EXPECT_TRUE(m(s, "*a*a*a*a*a*a*a*a*"));
  EXPECT_FALSE(m(s, "*aaaaaaaaaaaaaaab"));
  EXPECT_TRUE(m(s + "b", "*a?a*[b-c]"));
  EXPECT_TRUE(m("\xe9", "[\x80-\xff]"));
  EXPECT_FALSE(m("\xe9", "[^\x80-\xff]"));
  EXPECT_TRUE(m("\xe9t\xe9", "?t?"));
  EXPECT_FALSE(m("a", "a?"));
  EXPECT_TRUE(m("a", "a*"));
  EXPECT_TRUE(m("a*b", "a[*]b"));
  EXPECT_FALSE(m("axb", "a[*]b"));
}

// patterns of literal runs between stars (memmem's way) against a plain recursive glob, over
// every string of a, b and * up to 6 bytes and every pattern of a, b, * up to 5 bytes
static bool glob_ref(const char* s, const char* p) {
  // An empty pattern matches only an empty string. A star either matches nothing, moving p on, or
  // takes one byte and stays, so each call shortens one of the two. A star in s is an ordinary
  // byte.
  if (!*p) return !*s;
  if (*p == '*') return glob_ref(s, p + 1) || (*s && glob_ref(s + 1, p));
  return *s && *s == *p && glob_ref(s + 1, p + 1);
}
TEST_F(SysBi, StarPatternsMatchAsGlobs) {
  std::vector<std::string> all{""};
  // Strings are extended in order of length, giving 1 + 3 + 9 + 27 + 81 + 243 + 729 = 1093 of
  // them, so the cap of 1200 is never reached. Indexing is needed because push_back may move the
  // elements.
  for (size_t b = 0; b < all.size() && all.size() < 1200; b++)
    if (all[b].size() < 6)
      for (char c : {'a', 'b', '*'}) all.push_back(all[b] + c);
  int n = 0;
  for (const std::string& s : all)
    for (const std::string& p : all) {
      if (p.size() > 5) continue;
      bool r = lk_match((const uint8_t*)s.data(), s.size(), (const uint8_t*)p.data(), p.size());
      ASSERT_EQ(r, glob_ref(s.c_str(), p.c_str())) << "\"" << s << "\" like \"" << p << "\"";
      n++;
    }
  // 1093 strings times the 364 patterns of up to 5 bytes make 397,852 pairs; the count guards
  // against loops that silently shrink.
  EXPECT_GT(n, 100000);
}

TEST_F(SysBi, StorageLetterMarksLongVectorsWide) {
  auto L = [](std::vector<K> v) {
    K l = an((uint32_t)v.size(), T_LIST);
    for (size_t i = 0; i < v.size(); i++) pK(l)[i] = v[i];
    return l;
  };
  auto vec = [](int t, uint32_t n) {
    K v = an(n, t);
    memset(pG(v), 0, vbytes(t, n));
    return v;
  };
  // The letter changes exactly at 2^21 ints, 8 MiB of items: with one item fewer, the next line
  // expects J.
  EXPECT_EQ(ewtT(L({vec(T_INT, 2097152), vec(T_BYTE, 3)})), asym('I'));
  EXPECT_EQ(ewtT(L({vec(T_INT, 2097151), vec(T_BYTE, 3)})), asym('J'));
  K n = vec(T_LONG, 4);
  pJ(n)[3] = NJ;
  EXPECT_EQ(ewtT(L({vec(T_BOOL, 9), n})), asym('i'));
  EXPECT_EQ(ewtT(L({vec(T_LONG, 3), vec(T_BYTE, 2)})), asym('I'));  // 64-bit storage is wide
  EXPECT_EQ(ewtT(L({vec(T_LONG, 3), vec(T_FLOAT, 2)})), asym(0));
  EXPECT_EQ(ewtT(L({vec(T_FLOAT, 3), vec(T_FLOAT, 2)})), asym('F'));
}

TEST_F(SysBi, FloatTextIgnoresTheHostLocale) {
  const char* names[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "ru_RU.UTF-8"};
  const char* got = 0;
  std::string made;
  for (const char* n : names)
    if ((got = setlocale(LC_NUMERIC, n))) break;
  if (!got) {
    // build a comma locale of our own when the system has none installed
    char dir[] = "/tmp/korvi_locXXXXXX";
    if (mkdtemp(dir)) {
      std::string cmd = std::string("localedef -i de_DE -f UTF-8 ") + dir + "/de_DE.UTF-8 >/dev/null 2>&1";
      // The directory is recorded before localedef runs, so it is removed even when building the
      // locale fails.
      made = dir;
      if (!system(cmd.c_str())) {
        setenv("LOCPATH", dir, 1);
        got = setlocale(LC_NUMERIC, "de_DE.UTF-8");
      }
    }
  }
  struct Rm {  // the locale made here goes with the test
    std::string d;
    ~Rm() { if (!d.empty()) { std::string c = "rm -rf " + d; if (system(c.c_str())) {} } }
  } rm{made};
  if (!got) GTEST_SKIP() << "no locale with a decimal comma can be made here";
  char b[32];
  // Checks that the C library really prints a comma now; without that the expectations below would
  // prove nothing.
  snprintf(b, sizeof b, "%.1f", 1.5);
  ASSERT_STREQ(b, "1,5") << "the locale does not use a comma";
  EXPECT_EQ(txt(qstT(af(1.0 / 3))), "0.3333333");
  K v = an(2, T_FLOAT);
  pF(v)[0] = 2.5, pF(v)[1] = 1e-5;
  K r = qstT(v);
  ASSERT_EQ(tp(r), T_LIST);
  EXPECT_EQ(std::string(pC(pK(r)[0]), nn(pK(r)[0])), "2.5");
  EXPECT_EQ(std::string(pC(pK(r)[1]), nn(pK(r)[1])), "1e-05");
  m0(r);
  setlocale(LC_NUMERIC, "C");
}

TEST_F(SysBi, InverseTimesMatrixIsIdentity) {
  std::mt19937_64 g(3);
  for (uint32_t n : {1u, 2u, 5u, 12u}) {
    std::vector<double> a(n * n);
    for (auto& v : a) v = (double)(g() % 2001) / 100.0 - 10.0;
    for (uint32_t i = 0; i < n; i++) a[i * n + i] += 40;  // diagonally dominant: invertible
    K x = an(n, T_LIST);
    for (uint32_t i = 0; i < n; i++) {
      K r = an(n, T_FLOAT);
      memcpy(pF(r), &a[i * n], 8 * n);
      pK(x)[i] = r;
    }
    K inv = minvT(x);
    ASSERT_TRUE(inv);
    for (uint32_t i = 0; i < n; i++)
      for (uint32_t j = 0; j < n; j++) {
        double s = 0;
        // Row i of the flat copy a times column j of inv, which is a list of rows. The copy is
        // needed because x was given up to minvT.
        for (uint32_t k = 0; k < n; k++) s += a[i * n + k] * pF(pK(inv)[k])[j];
        EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12) << n << " " << i << " " << j;
      }
    m0(inv);
  }
}

TEST_F(SysBi, Md5OverManyBlocks) {
  std::string s(1000000, 'a');
  uint8_t d[16];
  // A million bytes are exactly 15,625 blocks of 64, so the padding and length fill one further
  // block.
  md5_digest((const uint8_t*)s.data(), s.size(), d);
  char h[33];
  for (int i = 0; i < 16; i++) snprintf(h + 2 * i, 3, "%02x", d[i]);
  EXPECT_STREQ(h, "7707d6ae4e027c70eea2a935c2296f21");
}

TEST_F(SysBi, ArgumentAndEnvironmentListsReadEmptyWhenAbsent) {
  // an engine booted through kinit alone has neither list
  boot_argv = 0, boot_env = 0;
  K a = evn("`argv[::]", 0, 0);
  ASSERT_TRUE(a);
  EXPECT_EQ(_N(a), 0u);
  m0(a);
  K e = evn("`env (::)", 0, 0);
  ASSERT_TRUE(e);
  EXPECT_EQ(tp(e), T_DICT);
  EXPECT_EQ(nn(pK(e)[0]), 0u);
  m0(e);
  static const char* const envs[] = {"A=1=2", "NOEQ", "E=", 0};
  boot_env = envs;
  K d = evn("`env (::)", 0, 0);
  ASSERT_TRUE(d);
  // k and v are borrowed from d, so they are read before d is released.
  K k = pK(d)[0], v = pK(d)[1];
  ASSERT_EQ(nn(k), 3u);
  EXPECT_STREQ(su(pI(k)[0]), "A");
  EXPECT_STREQ(su(pI(k)[1]), "NOEQ");
  EXPECT_STREQ(su(pI(k)[2]), "E");
  // The split is at the first equals sign, so the value keeps the later one. An entry without the
  // sign and one with nothing after it both give an empty value.
  EXPECT_EQ(std::string(pC(pK(v)[0]), nn(pK(v)[0])), "1=2");
  EXPECT_EQ(nn(pK(v)[1]), 0u);
  EXPECT_EQ(nn(pK(v)[2]), 0u);
  m0(d);
  // The list is global to the process, so it is unset again for the tests that follow.
  boot_env = 0;
}
