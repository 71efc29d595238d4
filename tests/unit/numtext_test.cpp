// Number and temporal text: integers, shortest round-trip floats against std::to_chars on
// edge values and ten million random doubles, every temporal writer with nulls, negatives
// and limits, temporal atom text, the temporal null test and str0.
#include <gtest/gtest.h>
#include <charconv>
#include <random>
#include <string>
#include "runtime/k.h"
#include "runtime/numtext.h"

// Checks the writers that turn numbers and temporal values into text. Each writer fills a caller's
// buffer and returns the end of the text, which small helpers turn into a std::string for
// comparison. Tables fix the edge cases, while std::to_chars, strtod and a calendar walk act as
// independent references for large ranges. The last tests work on K values instead, where
// reference counts matter as well as the text. kinit runs once before them.
struct Num : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
};

static std::string S(char* (*f)(char*, int64_t), int64_t v) {
  char b[48];
  return std::string(b, f(b, v));
}
// The longest text takes 24 characters, as in -2.2250738585072014e-308: a sign, 17 digits, a point
// and e-308.
static std::string F(uint64_t bits) {
  char b[32];
  char* e = sf(b, bits);
  EXPECT_LE(e - b, 24);
  return std::string(b, e);
}
static uint64_t B(double d) { uint64_t u; memcpy(&u, &d, 8); return u; }

TEST_F(Num, Integers) {
  // NJ is the null and prints as 0N, so -WJ is the lowest value printed as a number.
  struct { int64_t v; const char* t; } c[] = {
      {0, "0"}, {-1, "-1"}, {7, "7"}, {10, "10"}, {99, "99"}, {100, "100"}, {-100, "-100"},
      {99999999, "99999999"}, {100000000, "100000000"}, {9999999999999999, "9999999999999999"},
      {10000000000000000, "10000000000000000"}, {NJ, "0N"}, {WJ, "9223372036854775807"},
      {-WJ, "-9223372036854775807"}};
  for (auto k : c) EXPECT_EQ(S(sl, k.v), k.t);
  char b[24];
  EXPECT_EQ(std::string(b, sW(b, UINT64_MAX)), "18446744073709551615");
  EXPECT_EQ(std::string(b, sW(b, 0)), "0");
  uint64_t p = 1;  // every power of ten and its neighbours
  // The last round uses 10^19, the largest power of ten a uint64_t holds. The first one starts at
  // p - 1 = 0.
  for (int i = 0; i < 20; i++, p *= 10)
    for (uint64_t v : {p - 1, p, p + 1})
      EXPECT_EQ(std::string(b, sW(b, v)), std::to_string(v));
}

TEST_F(Num, FloatEdges) {
  // Plain notation holds for 1e15 and 0.001, exponents start at 1e16 and 1e-4. A NaN prints its
  // payload with the top mantissa bit inverted: 0x7ff8000000000001 gives 1n, 0x7ff0000000000001
  // gives 2^51 + 1. The sign of a NaN is dropped.
  struct { uint64_t bits; const char* t; } c[] = {
      {B(0.0), "0.0"}, {B(-0.0), "-0.0"}, {B(1.0), "1.0"}, {B(-1.0), "-1.0"}, {B(0.1), "0.1"},
      {B(0.1 + 0.2), "0.30000000000000004"}, {B(1e15), "1000000000000000.0"}, {B(1e16), "1e16"},
      {B(0.001), "0.001"}, {B(0.0001), "1e-4"}, {B(123456789.125), "123456789.125"},
      {B(100.0), "100.0"}, {B(123.456), "123.456"}, {B(0.5), "0.5"}, {B(0.00123), "0.00123"},
      {B(1.5e16), "1.5e16"}, {B(1.2345e-5), "1.2345e-5"}, {B(-2.5e-300), "-2.5e-300"},
      {1, "5e-324"}, {0x000fffffffffffffull, "2.225073858507201e-308"},
      {0x0010000000000000ull, "2.2250738585072014e-308"},
      {0x7fefffffffffffffull, "1.7976931348623157e308"},
      {0xffefffffffffffffull, "-1.7976931348623157e308"},
      {B(9007199254740993.0), "9007199254740992.0"}, {B(1e23), "1e23"},
      {B(5e-324 * 3), "1.5e-323"}, {B(2.0), "2.0"}, {B(1234567890123456.7), "1234567890123456.8"},
      {0x7ff8000000000000ull, "0n"}, {0xfff8000000000000ull, "0n"}, {0x7ff8000000000001ull, "1n"},
      {0x7ff0000000000001ull, "2251799813685249n"},
      {0x7ff0000000000000ull, "0w"}, {0xfff0000000000000ull, "-0w"}};
  for (auto k : c) EXPECT_EQ(F(k.bits), k.t) << std::hex << k.bits;
}

// digits and decimal exponent of the shortest text std::to_chars gives
static void ref_digits(double d, std::string* dg, int* exp) {
  // 123.456 comes out as 1.23456e+02, which gives the digits 123456 and the exponent 2.
  char b[64];
  auto r = std::to_chars(b, b + 64, d, std::chars_format::scientific);
  std::string s(b, r.ptr);
  size_t e = s.find('e');
  dg->clear();
  for (size_t i = 0; i < e; i++)
    if (s[i] >= '0' && s[i] <= '9') *dg += s[i];
  *exp = std::stoi(s.substr(e + 1));
}

static void check_float(uint64_t bits) {
  double d;
  memcpy(&d, &bits, 8);
  // Zero, NaN and infinity have no shortest digits to compare, so callers may pass any bit
  // pattern.
  if (!std::isfinite(d) || d == 0) return;
  std::string t = F(bits);
  double back = strtod(t.c_str(), 0);
  // Reading the text back must give the same bits; the digit comparison below then shows that it
  // is also the shortest form.
  ASSERT_EQ(B(back), bits) << t;
  std::string want, got;
  int wexp;
  ref_digits(d, &want, &wexp);
  for (char ch : t) {
    if (ch == 'e') break;
    if (ch >= '0' && ch <= '9') got += ch;
  }
  // our text may carry leading zeros (0.00123) or padding zeros (100.0): strip them
  size_t a = got.find_first_not_of('0'), z = got.find_last_not_of('0');
  // "0.00123" collects 000123 and keeps 123; "100.0" collects 1000 and keeps 1.
  got = got.substr(a, z - a + 1);
  ASSERT_EQ(got, want) << t << " bits " << std::hex << bits;
  FDig fd = sf_digits(bits);
  ASSERT_EQ(std::to_string(fd.m), want);
  // m is an integer scaled by 10^e, while the reference exponent belongs to the first digit.
  // 0.00123 is 123 with e = -5, and -5 + 3 - 1 = -3.
  ASSERT_EQ(fd.e + (int)want.size() - 1, wexp) << t;
}

TEST_F(Num, FloatShortestRoundTrip) {
  // every power of two, its neighbours, and the subnormal range ends
  for (uint64_t ex = 0; ex < 2047; ex++)
    for (uint64_t m : {0ull, 1ull, 2ull, 0xfffffffffffffull, 0x8000000000000ull, 0xffffffffffffeull})
      check_float(ex << 52 | m), check_float(1ull << 63 | ex << 52 | m);
  for (uint64_t m = 1; m < 5000; m++) check_float(m);
  // powers of ten and their neighbours
  for (int e = -323; e <= 308; e++) {
    double p = strtod(("1e" + std::to_string(e)).c_str(), 0);
    // The neighbours are steps in the bit pattern. For 1e-323, whose pattern is 2, the step -2
    // reaches zero, which check_float skips.
    for (int k = -2; k <= 2; k++) check_float(B(p) + k);
  }
  std::mt19937_64 g(12345);
  for (int i = 0; i < 6000000; i++) check_float(g());  // uniform over all bit patterns
  std::uniform_real_distribution<double> u(-1e6, 1e6);
  for (int i = 0; i < 2000000; i++) check_float(B(u(g)));
  for (int i = 0; i < 2000000; i++) {  // short decimals: k / 10^j
    // The subtraction wraps as unsigned and the cast to int64_t makes it negative again: remainder
    // 0 becomes -1000000.
    double v = (double)(int64_t)(g() % 2000001 - 1000000) / std::pow(10.0, (int)(g() % 12));
    check_float(B(v));
  }
}

TEST_F(Num, Dates) {
  // Day 0 is 2000.01.01. Years are counted with a year 0, so the day before 0.01.01 is -1.12.31.
  struct { int64_t d; const char* t; } c[] = {
      {0, "2000.01.01"}, {-1, "1999.12.31"}, {59, "2000.02.29"}, {60, "2000.03.01"},
      {365, "2000.12.31"}, {366, "2001.01.01"}, {-730425, "0.03.01"}, {-730426, "0.02.29"},
      {-730485, "0.01.01"}, {-730486, "-1.12.31"}, {36524, "2099.12.31"}, {-36524, "1900.01.01"}, {-36525, "1899.12.31"},
      {2147483647, "5881610.07.11"}, {-2147483647, "-5877611.06.23"}};
  for (auto k : c) EXPECT_EQ(S(sdt, k.d), k.t) << k.d;
  // day by day against a plain calendar walk over ten thousand years
  int y = -3000, m = 1, dd = 1;
  // Day numbers count from 2000, so the lengths of the 5,000 years before it are subtracted to get
  // the number of -3000.01.01. The remainder test for leap years also works for negative years, as
  // a multiple leaves 0 whatever its sign.
  int64_t day = 0;
  for (int64_t yy = -3000; yy < 2000; yy++) {
    bool leap = (yy % 4 == 0 && yy % 100 != 0) || yy % 400 == 0;
    day -= leap ? 366 : 365;
  }
  auto mdays = [](int yy, int mm) {
    static const int n[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (yy % 4 == 0 && yy % 100 != 0) || yy % 400 == 0;
    return n[mm - 1] + (mm == 2 && leap);
  };
  for (; y < 7000; day++) {
    char w[32];
    // The sign is written apart from the year, and the year is not padded: year 5 prints as 5.
    snprintf(w, sizeof w, "%s%d.%02d.%02d", y < 0 ? "-" : "", y < 0 ? -y : y, m, dd);
    ASSERT_EQ(S(sdt, day), w);
    // The day overflows into the month first and the month into the year after that, so 12.31
    // becomes 01.01 of the next year in one step.
    if (++dd > mdays(y, m)) dd = 1, m++;
    if (m > 12) m = 1, y++;
  }
}

TEST_F(Num, MonthsTimesSpans) {
  // Months and timestamps round down, so -1 is 1999.12 or the last nanosecond of 1999. Times and
  // spans print a minus and the magnitude instead, and their hours may pass 24 where there is no
  // day part. For NJ, ssp still writes the digits, ending in 808, while snp writes 0N.
  struct { char* (*f)(char*, int64_t); int64_t v; const char* t; } c[] = {
      {smo, 0, "2000.01"}, {smo, -1, "1999.12"}, {smo, 11, "2000.12"}, {smo, -24000, "0.01"},
      {smo, -24001, "-1.12"}, {smo, -24013, "-2.12"}, {smo, 2147483647, "178958970.08"},
      {smo, -2147483647, "-178954971.06"},
      {stm, 0, "00:00:00.000"}, {stm, -1, "-00:00:00.001"}, {stm, 45296789, "12:34:56.789"},
      {stm, 360000000, "100:00:00.000"}, {stm, 2147483647, "596:31:23.647"},
      {stm, -2147483647, "-596:31:23.647"},
      {smn, 0, "00:00"}, {smn, 61, "01:01"}, {smn, 6000, "100:00"}, {smn, -61, "-01:01"},
      {smn, 2147483647, "35791394:07"},
      {ssc, 0, "00:00:00"}, {ssc, 3661, "01:01:01"}, {ssc, -59, "-00:00:59"},
      {ssc, 2147483647, "596523:14:07"},
      {ssp, 0, "0D00:00:00.000000000"}, {ssp, -1, "-0D00:00:00.000000001"},
      {ssp, 86400000000000, "1D00:00:00.000000000"}, {ssp, 3723004005006, "0D01:02:03.004005006"},
      {ssp, WJ, "106751D23:47:16.854775807"}, {ssp, -WJ, "-106751D23:47:16.854775807"},
      {ssp, NJ, "-106751D23:47:16.854775808"},
      {snp, 0, "2000.01.01D00:00:00.000000000"}, {snp, -1, "1999.12.31D23:59:59.999999999"},
      {snp, 86400000000001, "2000.01.02D00:00:00.000000001"},
      {snp, WJ, "2292.04.10D23:47:16.854775807"}, {snp, -WJ, "1707.09.22D00:12:43.145224193"},
      {snp, NJ, "0N"}};
  for (auto k : c) EXPECT_EQ(S(k.f, k.v), k.t) << k.v;
}

TEST_F(Num, TemporalAtoms) {
  // The two forms differ for months, which get an m only when shown, and for nulls, which are
  // empty in the plain form.
  struct { K x; const char* shown; const char* plain; } c[] = {
      {atm(T_DATEA, 0), "2000.01.01", "2000.01.01"},
      {atm(T_DATEA, (uint32_t)-1), "1999.12.31", "1999.12.31"},
      {atm(T_TIMEA, 1000), "00:00:01.000", "00:00:01.000"},
      {atm(T_MINUTEA, 61), "01:01", "01:01"},
      {atm(T_SECONDA, 3661), "01:01:01", "01:01:01"},
      {atm(T_MONTHA, 0), "2000.01m", "2000.01"},
      {atm(T_MONTHA, (uint32_t)-1), "1999.12m", "1999.12"},
      {abox(T_TSTAMPA, 0), "2000.01.01D00:00:00.000000000", "2000.01.01D00:00:00.000000000"},
      {abox(T_TSPANA, -1), "-0D00:00:00.000000001", "-0D00:00:00.000000001"},
      {atm(T_DATEA, 0x80000000u), "0Nd", ""}, {atm(T_TIMEA, 0x80000000u), "0Nt", ""},
      {abox(T_TSTAMPA, NJ), "0Np", ""}, {atm(T_MINUTEA, 0x80000000u), "0Nu", ""},
      {atm(T_SECONDA, 0x80000000u), "0Nv", ""}, {atm(T_MONTHA, 0x80000000u), "0Nm", ""},
      {abox(T_TSPANA, NJ), "0Nn", ""}};
  for (auto& k : c) {
    for (int disp = 1; disp >= 0; disp--) {
      // The first pass hands tqs an extra reference and the second the table's own, so the atom
      // stays usable for both calls and is not released here.
      K x = disp ? mR(k.x) : k.x;
      K r = tqs(x, disp);
      ASSERT_NE(r, 0u);
      EXPECT_EQ(tp(r), T_CHAR);
      EXPECT_EQ(std::string(pC(r), nn(r)), disp ? k.shown : k.plain);
      m0(r);
    }
  }
  // An int atom is not temporal: the result is 0 and the error text is read by its length.
  K bad = tqs(ai(3), 1);
  EXPECT_EQ(bad, 0u);
  EXPECT_EQ(std::string(err_ptr(), err_len()), "'type\n");
}

TEST_F(Num, TemporalNullTest) {
  // The null is the smallest value of the width, 0x80000000 or NJ; the largest values 0x7fffffff
  // and WJ are ordinary.
  struct { K x; int null; } c[] = {
      {atm(T_DATEA, 0x80000000u), 1}, {atm(T_DATEA, 0), 0}, {atm(T_TIMEA, 0x80000000u), 1},
      {atm(T_MINUTEA, 5), 0}, {atm(T_SECONDA, 0x80000000u), 1}, {atm(T_MONTHA, 0x80000000u), 1},
      {atm(T_MONTHA, 0x7fffffffu), 0}, {abox(T_TSTAMPA, NJ), 1}, {abox(T_TSTAMPA, 0), 0},
      {abox(T_TSPANA, NJ), 1}, {abox(T_TSPANA, WJ), 0}};
  for (auto& k : c) EXPECT_EQ(nlt(k.x), ai(k.null));
}

TEST_F(Num, Str0) {
  // The closing NUL is not counted in the length, so an empty text stays at 0 items.
  K e = str0(aCn("", 0));
  EXPECT_EQ(nn(e), 0u);
  EXPECT_EQ(pC(e)[0], 0);
  m0(e);
  K s = aCz("echo");
  mR(s);  // shared: the NUL goes into a copy
  K r = str0(s);
  EXPECT_NE(r, s);
  EXPECT_STREQ(pC(r), "echo");
  EXPECT_EQ(nn(r), 4u);
  // One of the two references went into str0, so s is left with a single one.
  EXPECT_EQ(rcnt(s), 1u);
  m0(r), m0(s);
  K full = an(64 - 0, T_CHAR);  // 64 bytes fill a class-1 block: must grow
  memset(pC(full), 'z', 64);
  K g = str0(full);
  // strlen finds 64 only if the NUL sits right behind the last z. str0 has taken over full, so
  // just g is released.
  EXPECT_EQ(nn(g), 64u);
  EXPECT_EQ(strlen(pC(g)), 64u);
  m0(g);
}
