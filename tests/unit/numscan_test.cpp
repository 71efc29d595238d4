// numscan_test.cpp: the decimal scanners against strtod (random texts, hard rounding cases,
// long mantissas) and the CSV cell scanners' edge cases; the literal reader pf rides along.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <math.h>
#include <string>
#include "interchange/numscan.h"
#include "language/parse.h"

namespace {

// Compares the decimal scanners with strtod and with tables of expected results. Floats are mostly
// compared through their bit patterns, so one unit in the last place or the sign of a zero counts
// as a difference. Random texts and exact midpoints between doubles probe the rounding, while the
// tables pin down which texts are accepted or refused. The generators have fixed seeds, so a
// failing text turns up again.
uint64_t bits(double d) { uint64_t b; memcpy(&b, &d, 8); return b; }

// The state must not be zero: shifts and xors would keep it zero for good.
struct Rng {  // xorshift64*
  uint64_t s = 0x9E3779B97F4A7C15ull;
  uint64_t next() { s ^= s >> 12; s ^= s << 25; s ^= s >> 27; return s * 2685821657736338717ull; }
  uint64_t below(uint64_t n) { return next() % n; }
};

// one random decimal text without sign: digits, an optional point and an optional exponent
size_t gen(Rng& r, char* b) {
  size_t n = 0;
  // Of 1,000 texts about 600 have 1 to 17 digits, 250 have 17 to 20, 144 have 19 to 58, and 6 have
  // 19 to 800.
  uint64_t kind = r.below(1000);
  int nd;
  if (kind < 600) nd = 1 + (int)r.below(17);
  else if (kind < 850) nd = 17 + (int)r.below(4);      // around the 19-digit edge
  else if (kind < 994) nd = 19 + (int)r.below(40);
  else nd = 19 + (int)r.below(782);                    // up to 800 digits
  // One text in three has no point. A position equal to nd is not reached by the digit loop
  // either, so it also gives an integer; position 0 gives a text such as ".52".
  int point = r.below(3) ? (int)r.below(nd + 1) : -1;
  bool lead0 = r.below(8) == 0;
  if (lead0) { b[n++] = '0'; if (point < 0) point = 0; }
  for (int i = 0; i < nd; i++) {
    if (i == point && !lead0) b[n++] = '.';
    if (lead0 && i == 0) b[n++] = '.';
    // The first digit is 1 to 9 unless "0." stands before it, so zeros right after the point do
    // occur.
    b[n++] = (char)('0' + (i == 0 && !lead0 ? 1 + r.below(9) : r.below(10)));
  }
  if (r.below(2)) {
    // Exponents run from -350 to 349, past both ends of the double range; one in twenty is redrawn
    // from -10 to 9.
    int64_t e = (int64_t)r.below(700) - 350;
    if (r.below(20) == 0) e = (int64_t)r.below(20) - 10;
    n += (size_t)snprintf(b + n, 32, "e%lld", (long long)e);
  }
  b[n] = 0;
  return n;
}

TEST(Numscan, AgreesWithStrtod) {
  Rng r;
  static char b[1024];
  const int N = 10000000;
  int bad = 0;
  for (int i = 0; i < N && bad < 10; i++) {
    size_t n = gen(r, b);
    double want = strtod(b, nullptr);
    double got = csv_float(b, b + n);
    if (bits(got) != bits(want)) { ADD_FAILURE() << "csv_float " << b; bad++; }
    if ((i & 15) == 0) {  // the literal reader on the same text
      const char* c = b;
      // pf returns the double as its bit pattern and moves c, which must stop exactly at the end
      // of the text.
      uint64_t g = pf(&c);
      if (g != bits(want) || c != b + n) { ADD_FAILURE() << "pf " << b; bad++; }
    }
  }
}

TEST(Numscan, HardCases) {
  // The values sit on boundaries: the smallest normal double, half the smallest subnormal, the
  // overflow limit, ties just above 2^53 and above 1, and integers around 2^64.
  static const char* cs[] = {
      "2.2250738585072011e-308", "2.2250738585072012e-308", "2.2250738585072014e-308",
      "4.9406564584124654e-324", "2.4703282292062327e-324", "2.4703282292062328e-324",
      "1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
      "9007199254740993", "9007199254740992.5", "9007199254740993.0000000000000000000001",
      "0.1", "0.3", "123456789012345678901234567890", "1e23", "8.98846567431158e307",
      "7.2057594037927933e16", "4503599627370497.5", "4503599627370496.5",
      "1.00000000000000011102230246251565404236316680908203125",
      "1.00000000000000011102230246251565404236316680908203124",
      "1.00000000000000011102230246251565404236316680908203126",
      "0.000000000000000000000000000000000000000000001e-280", "1e-400", "1e400", "0e999",
      "00000000000000000000000000000001", "3.0000000000000000000000000000000000000000000001",
      "9999999999999999999", "99999999999999999999", "18446744073709551615", "18446744073709551616",
  };
  for (const char* c : cs) {
    double want = strtod(c, nullptr), got = csv_float(c, c + strlen(c));
    EXPECT_EQ(bits(got), bits(want)) << c;
  }
  // a 1,000-digit text exactly halfway between two doubles, and just above it
  std::string h = "9007199254740993";
  std::string t = h + std::string(984, '0');
  EXPECT_EQ(bits(csv_float(t.data(), t.data() + t.size())), bits(strtod(t.c_str(), nullptr)));
  t.back() = '1';
  EXPECT_EQ(bits(csv_float(t.data(), t.data() + t.size())), bits(strtod(t.c_str(), nullptr)));
  // 900 zeros and a 1 after the point make 1e-901, and the exponent 900 brings it back to 0.1.
  std::string f = "0." + std::string(900, '0') + "1e900";
  EXPECT_EQ(bits(csv_float(f.data(), f.data() + f.size())), bits(0.1));
}

// exact decimal texts of the midpoints between neighbouring doubles, and of the numbers one
// unit in the last printed digit away from them: ties must go to even, near-ties either way
TEST(Numscan, Midpoints) {
  Rng r;
  static char b[1024];
  for (int i = 0; i < 20000; i++) {
    // Clearing the top bit leaves positive values only.
    uint64_t u = r.next() & 0x7fffffffffffffffull;
    double d;
    memcpy(&d, &u, 8);
    // NaN, infinity and the largest double are skipped, since they have no finite upper neighbour.
    if (!isfinite(d) || !isfinite(nextafter(d, INFINITY))) continue;
    // A midpoint needs one bit more than a double holds, so this relies on long double being
    // wider.
    long double mid = ((long double)d + (long double)nextafter(d, INFINITY)) / 2;
    int n = snprintf(b, sizeof b, "%.790Le", mid);
    char* e = strchr(b, 'e');
    char* last = e - 1;
    while (*last == '0') last--;  // the last significant digit
    for (int k = 0; k < 3; k++) {
      // The edits build on each other: a last digit 5 is tested as 5, then 6, then 4. A 9 cannot
      // be raised without a carry, so that step is skipped.
      if (k == 1) { if (*last < '9') (*last)++; else continue; }
      if (k == 2) { (*last) -= 2; if (*last < '0') continue; }
      double want = strtod(b, nullptr), got = csv_float(b, b + n);
      ASSERT_EQ(bits(got), bits(want)) << b;
    }
  }
}

TEST(Numscan, ElfAndSpan) {
  EXPECT_EQ(csv_elf(1, -343), 0.0);
  EXPECT_TRUE(isinf(csv_elf(1, 309)));
  EXPECT_EQ(csv_elf(0, 5), 0.0);
  EXPECT_EQ(csv_elf(1, 0), 1.0);
  EXPECT_EQ(csv_elf(5, -324), 5e-324);
  double d;
  // The flags fit a test whether m and m + 1 round to the same double: 0 and 1 do not, while
  // 9999999999999999999 and 10^19 do.
  EXPECT_EQ(csv_span(0, 0, &d), 0);
  EXPECT_EQ(csv_span(1234567890123456789ull, -10, &d), 1);
  EXPECT_EQ(d, 123456789.0123456789);
  EXPECT_EQ(csv_span(9007199254740993ull, 0, &d), 0);  // 2^53+1 ties down, 2^53+2 is exact
  EXPECT_EQ(csv_span(9999999999999999999ull, 0, &d), 1);
  const char* id = "12345678901234567890123";
  EXPECT_EQ(csv_long(id, 23, "", 23, &d), 1);
  EXPECT_EQ(d, 12345678901234567890123.0);
}

TEST(Numscan, FastFloat) {
  // A null result does not mean malformed text: "1e23" and "9007199254740993" are valid numbers
  // but are refused here too.
  struct C { const char* s; double v; bool ok; } cs[] = {
      {"5.", 5, true}, {".5", 0.5, true}, {"-0", -0.0, true}, {"1e5", 1e5, true}, {"1E-4", 1e-4, true},
      {"12.5e+3", 12500, true}, {".", 0, false}, {"e5", 0, false}, {"1e", 0, false}, {"1e+", 0, false},
      {"1e12345", 0, false}, {"12345678901234567890", 0, false}, {"9007199254740993", 0, false},
      {"1e23", 0, false}, {"0e999", 0, true}, {"-0.0", -0.0, true}, {"+7", 7, true}, {"-", 0, false},
  };
  for (const C& c : cs) {
    // 99 is no expected value, so a d left unwritten shows up.
    double d = 99;
    const char* e = c.s + strlen(c.s);
    const char* p = fast_float(c.s, e, &d);
    EXPECT_EQ(p != nullptr, c.ok) << c.s;
    if (c.ok && p) {
      EXPECT_EQ(p, e) << c.s;
      EXPECT_EQ(bits(d), bits(c.v)) << c.s;
    }
  }
}

TEST(Numscan, CellLong) {
  // The flag goes with accepted texts that are special: the smallest int64, "-0" and leading
  // blanks. Trailing blanks are refused, and a plus sign or leading zeros raise no flag.
  struct C { const char* s; int64_t v; int ok; int flag; } cs[] = {
      {"123", 123, 1, 0}, {"-45", -45, 1, 0}, {"+7", 7, 1, 0}, {"000000000000000000000001", 1, 1, 0},
      {"9223372036854775807", 9223372036854775807ll, 1, 0}, {"9223372036854775808", 0, 0, 0},
      {"-9223372036854775808", (int64_t)0x8000000000000000ull, 1, 1}, {"-0", 0, 1, 1},
      {"  42", 42, 1, 1}, {"12 ", 0, 0, 0}, {"1.5", 0, 0, 0}, {"1e3", 0, 0, 0}, {"", 0, 0, 0},
      {"-", 0, 0, 0}, {"0009223372036854775807", 9223372036854775807ll, 1, 0},
  };
  for (const C& c : cs) {
    int64_t v = -1;
    uint8_t f = 0;
    int ok = cell_long(c.s, c.s + strlen(c.s), &v, &f);
    EXPECT_EQ(ok, c.ok) << c.s;
    if (ok) { EXPECT_EQ(v, c.v) << c.s; EXPECT_EQ(f, c.flag) << c.s; }
  }
}

}  // namespace
