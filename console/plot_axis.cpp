// plot_axis.cpp: the axis helpers of the charts: nice numbers, axis ranges over n intervals,
// calendar steps of the time styles, counted ticks, axis label texts (plain numbers, clock
// times, dates, timestamps) and labels fitted into a fixed width without cutting digits.
#include "console/plot.h"
#include "arith/textparse.h"
#include <math.h>
#include <stdio.h>

// 10^floor(log10 v) for v > 0 by repeated multiplication or division (bounded)
static double pow10of(double v) {
  double e = 1;
  int k = 0;
  if (v >= 1)
    while (v / e >= 10 && k++ < 330) e *= 10;
  else
    while (v / e < 1 && k++ < 330) e /= 10;
  return e;
}

double nicen(double v) {
  if (!(v > 0) || !(v < INFINITY)) return 1;
  double e = pow10of(v), f = v / e;
  return f < 1.5 ? e : f < 3 ? 2 * e : f < 7 ? 5 * e : 10 * e;
}

// the next smaller nice step below w: 5 -> 2, 2 -> 1, 1 -> 0.5 (of the same decade)
static double nicedown(double w) {
  double e = pow10of(w), m = w / e;
  return m > 4.5 ? 2 * e : m > 1.5 ? e : 5 * (e / 10);
}

// w * floor(q) or w * ceil(q) of q = v / w; a quotient of 1e15 or more is used as it is
static double snap(double v, double w, bool up) {
  double q = v / w;
  if (fabs(q) < 1e15) q = up ? ceil(q) : floor(q);
  return w * q;
}

Axis axcalc(int n, double a, double b) {
  double hi = a > b ? a : b, lo = a > b ? b : a;
  if (!(hi > lo)) {
    double d = lo == 0 ? 0.5 : fabs(lo) / 2;
    hi = lo + d, lo = lo - d;
  }
  double range = hi - lo, q = range / n;
  double w = q > 0 ? nicen(q) : 1;
  if (w > 0 && w < 1e300) {
    double G = snap(lo, w, false), H = snap(hi, w, true);
    for (int i = 0; i < 3 && H - G > 1.34 * range; i++) {
      w = nicedown(w);
      G = snap(lo, w, false), H = snap(hi, w, true);
    }
    if (G < H) {
      double s = nicen((H - G) / n);
      return Axis{G, H, s > 0 ? s : H - G};
    }
  }
  return Axis{lo, hi, range};
}

// ---- calendar steps -----------------------------------------------------------------------------
static const double LMS[] = {1, 10, 100, 1000, 5000, 15000, 30000, 60000, 300000, 900000, 1800000,
                             3600000, 7200000, 14400000, 28800000, 86400000};
static const double LDY[] = {1, 7, 14, 28, 91, 182, 365, 730, 1826, 3652};
static const double LNS[] = {1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 5e9, 15e9, 30e9, 60e9, 300e9,
                             900e9, 1800e9, 3600e9, 7200e9, 14400e9, 28800e9, 86400e9, 604800e9,
                             2592000e9, 31536000e9};
static const double LSC[] = {1, 5, 15, 30, 60, 300, 900, 1800, 3600, 7200, 14400, 28800, 86400};
struct StepTab { const double* v; int n; };
static const StepTab STEPS[5] = {{0, 0}, {LMS, 16}, {LDY, 10}, {LNS, 22}, {LSC, 13}};

double nicetstep(int style, double lo, double hi, int n) {
  const StepTab& t = STEPS[style >= 1 && style <= 4 ? style : 1];
  double q = (hi - lo) / n;
  if (!(q > 0)) q = 1;
  for (int i = 0; i < t.n; i++)
    if (t.v[i] >= q) return t.v[i];
  return t.v[t.n - 1];
}

int axstyle(int64_t v) {
  int32_t s = (int32_t)(uint32_t)(uint64_t)v;
  return s >= 0 && s <= 4 ? s : 0;
}

int axdec(double step) {
  if (!(step > 0) || step >= 1) return 0;
  double d = -floor(log10(step));
  return d > 6 ? 6 : (int)d;
}

int axlabw(int style, double D, double s) {
  switch (style) {
    case AX_NS:
      if (D >= 8.64e13) return D < 2.6e15 ? 11 : 10;
      return s >= 1e9 ? 8 : s < 1e6 ? 19 : 12;
    case AX_DATE: return 10;
    case AX_MS: return s < 1000 ? 12 : 8;
    default: return 8;
  }
}

int axticks(double lo, double hi, double step, double* t0) {
  *t0 = 0;
  if (!(step > 0) || !(step < INFINITY) || !finitev(lo) || !finitev(hi)) return 0;
  double q = lo / step;
  if (!(fabs(q) < 1e300)) return 0;
  double t = step * ceil(q), top = hi + step * 1e-9;
  *t0 = t;
  if (t > top) return 0;
  double c = floor((top - t) / step) + 1;
  return c >= (double)TICK_MAX ? (int)TICK_MAX : (int)c;
}

// ---- label texts --------------------------------------------------------------------------------
static int fin(int k, size_t cap) { return k < 0 ? 0 : (size_t)k >= cap ? (int)cap - 1 : k; }

// v rounded half away from zero, clamped to +-9.2e18
static int64_t rnd(double v) {
  double r = v < 0 ? -floor(-v + 0.5) : floor(v + 0.5);
  if (r > 9.2e18) return (int64_t)9.2e18;
  if (r < -9.2e18) return -(int64_t)9.2e18;
  return (int64_t)r;
}

int axclock(char* b, size_t cap, int64_t ns, double step) {
  long long h = ns / 3600000000000ll, m = (ns / 60000000000ll) % 60, s = (ns / 1000000000ll) % 60;
  long long f = ns % 1000000000ll;
  int k;
  if (step >= 1e9) k = snprintf(b, cap, "%02lld:%02lld:%02lld", h, m, s);
  else if (step >= 1e6) k = snprintf(b, cap, "%02lld:%02lld:%02lld.%03lld", h, m, s, f / 1000000);
  else if (step >= 1e3) k = snprintf(b, cap, "%02lld:%02lld:%02lld.%06lld", h, m, s, f / 1000);
  else k = snprintf(b, cap, "%02lld:%02lld:%02lld.%09lld", h, m, s, f);
  return fin(k, cap);
}

static int fmtdate(char* b, size_t cap, int64_t day) {
  // beyond a few million years the calendar text means nothing: keep the arithmetic in range
  if (day > 1000000000000ll) day = 1000000000000ll;
  if (day < -1000000000000ll) day = -1000000000000ll;
  int64_t y, m, d;
  civil(day, &y, &m, &d);
  return fin(snprintf(b, cap, "%04lld.%02lld.%02lld", (long long)y, (long long)m, (long long)d), cap);
}

int fmtax(char* b, size_t cap, int style, double v, double step, double span) {
  if (!cap) return 0;
  // time styles of a value that is not finite (or too large for nanoseconds) read as numbers
  if (style >= 1 && style <= 4 && finitev(v) && !(style == AX_NS && !(fabs(v) < 9.2e18))) {
    int64_t r = rnd(v);
    switch (style) {
      case AX_MS: return axclock(b, cap, (r < 0 ? 0 : r % 86400000) * 1000000, step * 1e6);
      case AX_SEC: return axclock(b, cap, (r < 0 ? 0 : r % 86400) * 1000000000, step * 1e9);
      case AX_DATE: return fmtdate(b, cap, r);
      default: {
        const int64_t D = 86400000000000ll;
        int64_t day = r / D, t = r % D;
        if (t < 0) t += D, day--;
        if (span < 8.64e13) return axclock(b, cap, t, step);
        if (span < 2.6e15) {
          int64_t y, m, d;
          civil(day, &y, &m, &d);
          return fin(snprintf(b, cap, "%02lld.%02lldD%02lld:%02lld", (long long)m, (long long)d,
                              (long long)(t / 3600000000000ll), (long long)(t / 60000000000ll % 60)),
                     cap);
        }
        return fmtdate(b, cap, day);
      }
    }
  }
  if (v != v) return fin(snprintf(b, cap, "nan"), cap);
  double a = fabs(v);
  if (v != 0 && (a >= 1e7 || a < 1e-4)) return fin(snprintf(b, cap, "%.4g", v), cap);
  return fin(snprintf(b, cap, "%.*f", axdec(step), v), cap);
}

// ---- labels of a fixed width --------------------------------------------------------------------
// "1.2300e+08" -> "1.23e8": mantissa zeros, the plus sign and exponent zeros dropped
static int sfexp(char* s, int n) {
  char* e = (char*)memchr(s, 'e', (size_t)n);
  if (!e) return n;
  char tail[16];
  int k = 0;
  const char* q = e + 1;
  if (*q == '+') q++;
  else if (*q == '-') tail[k++] = *q++;
  while (*q == '0' && q[1]) q++;
  while (*q && k < 15) tail[k++] = *q++;
  char* m = e;
  if (memchr(s, '.', (size_t)(e - s))) {
    while (m[-1] == '0') m--;
    if (m[-1] == '.') m--;
  }
  *m++ = 'e';
  memcpy(m, tail, (size_t)k);
  return (int)(m - s) + k;
}

int lab_fit(char* out, int w, double v, const char* t, int n, bool sfx) {
  if (n <= w) { memcpy(out, t, (size_t)n); return n; }
  char b[64];
  if (finitev(v)) {
    const char* dot = (const char*)memchr(t, '.', (size_t)n);
    bool expo = memchr(t, 'e', (size_t)n) != 0;
    if (!expo && fabs(v) < 1e15) {
      int d = dot ? (int)(t + n - dot - 1) : 0;
      for (d = d > 17 ? 17 : d - 1; d >= 0; d--) {
        int k = snprintf(b, sizeof b, "%.*f", d, v);
        if (sfx && d > 1)  // the shortest form's style: no trailing zeros, one decimal kept
          while (k > 2 && b[k - 1] == '0' && b[k - 2] != '.') k--;
        if (k > 0 && k <= w) { memcpy(out, b, (size_t)k); return k; }
      }
    }
    for (int p = 16; p >= 0; p--) {
      int k = snprintf(b, sizeof b, "%.*e", p, v);
      if (k <= 0) break;
      if (sfx) k = sfexp(b, k);
      if (k <= w) { memcpy(out, b, (size_t)k); return k; }
    }
  }
  // not a number, or nothing fits the width: the first w bytes
  memcpy(out, t, (size_t)w);
  return w;
}
