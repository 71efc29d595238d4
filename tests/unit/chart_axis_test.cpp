// The chart axis helpers by table: nice numbers, axis ranges over n intervals, calendar steps,
// label decimals, counted ticks, the label text of every style over each span, and labels
// fitted to 8 columns.
#include <gtest/gtest.h>
#include <math.h>
#include <string>
#include "console/plot.h"

TEST(ChartAxis, Nicen) {
  struct { double v, want; } T[] = {
      {0, 1}, {-3, 1}, {NAN, 1}, {INFINITY, 1}, {1, 1}, {1.4, 1}, {1.5, 2}, {2.9, 2}, {3, 5},
      {6.9, 5}, {7, 10}, {9.99, 10}, {1234, 1000}, {0.03, 0.05}, {0.0149, 0.01}, {7e12, 1e13},
  };
  for (auto& t : T) EXPECT_NEAR(nicen(t.v), t.want, t.want * 1e-12) << t.v;
}

TEST(ChartAxis, Axcalc) {
  struct { int n; double a, b, lo, hi, step; } T[] = {
      {5, 0, 7, 0, 7, 1},          // 0 to 7 in 5 intervals: step 1
      {5, 7, 0, 0, 7, 1},          // bounds in either order
      {2, 0, 7, 0, 8, 5},
      {2, 0, 11, 0, 12, 5},        // 0..15 is too wide: the step is lowered to 2 first
      {4, 5, 5, 2, 8, 2},          // a single value v spreads to v -+ |v|/2
      {3, 0, 0, -0.5, 0.5, 0.5},   // zero spreads by 0.5
      {4, -3, -1, -3, -1, 0.5},
      {8, 0.001, 0.009, 0.001, 0.009, 0.001},
      {2, -1e305, 1e305, -1e305, 1e305, 2e305},  // a step of 1e300 or more: the bounds as they are
  };
  for (auto& t : T) {
    Axis a = axcalc(t.n, t.a, t.b);
    EXPECT_NEAR(a.lo, t.lo, fabs(t.step) * 1e-9) << t.n << " " << t.a << " " << t.b;
    EXPECT_NEAR(a.hi, t.hi, fabs(t.step) * 1e-9) << t.n << " " << t.a << " " << t.b;
    EXPECT_NEAR(a.step, t.step, fabs(t.step) * 1e-9) << t.n << " " << t.a << " " << t.b;
  }
  // a quotient of 1e15 or more is not rounded: the axis is the data's own
  Axis a = axcalc(2, 1e17, 1e17 + 16);
  EXPECT_LE(a.lo, 1e17);
  EXPECT_GE(a.hi, 1e17 + 16);
  EXPECT_LT(a.hi - a.lo, 100.0);
}

TEST(ChartAxis, CalendarStepsDecimalsTicks) {
  EXPECT_EQ(nicetstep(AX_DATE, 0, 60, 4), 28);       // 60 days in 4 intervals
  EXPECT_EQ(nicetstep(AX_DATE, 0, 1e9, 4), 3652);    // beyond the table: its last entry
  EXPECT_EQ(nicetstep(AX_MS, 0, 4e6, 4), 1800000);
  EXPECT_EQ(nicetstep(AX_SEC, 5, 5, 4), 1);          // no span: q = 1
  EXPECT_EQ(nicetstep(AX_NS, 0, 8.64e13, 4), 28800e9);
  struct { double step; int d; } D[] = {{0, 0}, {-1, 0}, {NAN, 0}, {1, 0}, {250, 0}, {0.5, 1},
                                        {0.25, 1}, {0.05, 2}, {0.001, 3}, {1e-9, 6}};
  for (auto& t : D) EXPECT_EQ(axdec(t.step), t.d) << t.step;
  struct { int style; double D, s; int k; } W[] = {
      {AX_NS, 1e14, 1, 11}, {AX_NS, 3e15, 1, 10}, {AX_NS, 8e12, 1e9, 8}, {AX_NS, 8e12, 1e5, 19},
      {AX_NS, 8e12, 1e7, 12}, {AX_DATE, 60, 7, 10}, {AX_MS, 1e6, 999, 12}, {AX_MS, 1e6, 1000, 8},
      {AX_SEC, 1e6, 1, 8}, {AX_PLAIN, 1e6, 1, 8},
  };
  for (auto& t : W) EXPECT_EQ(axlabw(t.style, t.D, t.s), t.k) << t.style << " " << t.D << " " << t.s;
  EXPECT_EQ(axstyle(7), 0);
  EXPECT_EQ(axstyle(-1), 0);
  EXPECT_EQ(axstyle(3), 3);
  EXPECT_EQ(axstyle(0x100000002ll), 2);  // the low 32 bits
  struct { double lo, hi, step, t0; int n; } K[] = {
      {0, 7, 1, 0, 8}, {0.5, 7, 2, 2, 3}, {-5, 5, 5, -5, 3}, {0, 1, 0, 0, 0}, {0, 1, -1, 0, 0},
      {0, 1, INFINITY, 0, 0}, {0, 1e17, 1, 0, TICK_MAX}, {1e17, 1e17 + 16, 2, 1e17, 9},
      {-INFINITY, 1, 1, 0, 0}, {3, 2, 1, 3, 0},
  };
  for (auto& t : K) {
    double t0;
    EXPECT_EQ(axticks(t.lo, t.hi, t.step, &t0), t.n) << t.lo << " " << t.hi << " " << t.step;
    if (t.n) {
      EXPECT_EQ(t0, t.t0) << t.lo << " " << t.hi << " " << t.step;
    }
  }
}

TEST(ChartAxis, FmtaxEveryStyleAndSpan) {
  const double day = 8.64e13;
  struct { int style; double v, step, span; const char* want; } T[] = {
      // plain numbers: decimals from the step; large, tiny and NaN values
      {0, 0.5, 0.5, 1, "0.5"}, {0, 3, 2, 10, "3"}, {0, -2.5, 0.5, 1, "-2.5"},
      {0, 0, 1e-5, 1, "0.00000"}, {0, 12345678, 1, 1, "1.235e+07"}, {0, 0.00001, 1, 1, "1e-05"},
      {0, NAN, 1, 1, "nan"}, {7, 0.5, 0.5, 1, "0.5"},
      // milliseconds of the day: the step picks the precision; negative is 0, a day wraps
      {1, 3723004, 1, 1, "01:02:03.004"}, {1, 3723004, 1000, 1, "01:02:03"},
      {1, -5000, 1000, 1, "00:00:00"}, {1, 86401000, 1000, 1, "00:00:01"},
      // seconds of the day
      {4, 3723, 60, 1, "01:02:03"}, {4, 3723, 0.5, 1, "01:02:03.000"},
      {4, 3723, 1e-4, 1, "01:02:03.000000"}, {4, 3723, 1e-7, 1, "01:02:03.000000000"},
      // dates, rounded half away from zero
      {2, 0, 1, 1, "2000.01.01"}, {2, 7305, 1, 1, "2020.01.01"}, {2, -1, 1, 1, "1999.12.31"},
      {2, 59.5, 1, 1, "2000.03.01"}, {2, -0.5, 1, 1, "1999.12.31"}, {2, NAN, 1, 1, "nan"},
      {2, INFINITY, 1, 1, "inf"},
      // timestamps: the clock within a day, month.day and hour:minute within a month, else dates
      {3, 3723004005006, 1, 1e12, "01:02:03.004005006"}, {3, 3723004005006, 1e3, 1e12, "01:02:03.004005"},
      {3, 3723004005006, 1e6, 1e12, "01:02:03.004"}, {3, 3723004005006, 1e9, 1e12, "01:02:03"},
      {3, -1, 1, 1e12, "23:59:59.999999999"},
      {3, day * 31 + 3.6e12 * 5 + 6e10 * 7, 1e9, 1e15, "02.01D05:07"},
      {3, day * 7305, 1e9, 1e16, "2020.01.01"}, {3, -day, 1e9, 1e16, "1999.12.31"},
      {3, 9.3e18, 1, 1, "9.3e+18"},
  };
  for (auto& t : T) {
    char b[32];
    int n = fmtax(b, sizeof b, t.style, t.v, t.step, t.span);
    EXPECT_EQ(std::string(b, (size_t)n), t.want) << t.style << " " << t.v << " " << t.step;
  }
  char b[4];
  EXPECT_EQ(fmtax(b, sizeof b, AX_DATE, 0, 1, 1), 3);  // cut to the buffer, NUL-terminated
  EXPECT_STREQ(b, "200");
}

TEST(ChartAxis, LabelsFitEightColumns) {
  struct { double v; const char* text; bool sfx; const char* want; } T[] = {
      {3.5, "3.5", true, "3.5"},                        // fits: unchanged
      {123456789.0, "123456789.0", true, "1.2346e8"},   // no longer "12345678"
      {2.857142857142857, "2.857142857142857", true, "2.857143"},
      {2.9999999999999996, "2.9999999999999996", true, "3.0"},
      {-6.1728e-5, "-6.1728e-5", true, "-6.17e-5"},
      {1.2345e20, "1.2345e20", true, "1.234e20"},
      {12345000, "1.234e+07", false, "1.23e+07"},      // no longer "1.234e+0"
      {123456.9, "123456.90", false, "123456.9"},
      {-1e-300, "-1e-300", false, "-1e-300"},
      {-1.5e-300, "-1.5e-300", false, "-2e-300"},
  };
  for (auto& t : T) {
    char out[32];
    int n = lab_fit(out, 8, t.v, t.text, (int)strlen(t.text), t.sfx);
    EXPECT_EQ(std::string(out, (size_t)n), t.want) << t.text;
  }
}
