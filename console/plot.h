// plot.h: what the terminal charts (plt) and the candlesticks (cdl) share: nice numbers, axis
// ranges, calendar steps, counted ticks, axis label texts, labels fitted to a width, dot
// coordinates, safe text for titles and names, and the chart's output buffer.
#pragma once
#include "runtime/k.h"
#include <stddef.h>
#include <stdint.h>

// ---- axes ---------------------------------------------------------------------------------------
enum : int { AX_PLAIN = 0, AX_MS = 1, AX_DATE = 2, AX_NS = 3, AX_SEC = 4 };
enum : int { TICK_MAX = 1000 };  // ticks, grid lines and labels of one axis, at most

double nicen(double v);                     // 1, 2 or 5 times a power of ten near v (1 for v <= 0)
struct Axis { double lo, hi, step; };
Axis axcalc(int n, double a, double b);     // range over n intervals holding a and b
double nicetstep(int style, double lo, double hi, int n);  // calendar step of style 1..4
int axstyle(int64_t v);                     // styles 0..4; anything else 0
int axdec(double step);                     // label decimals for the step
// one label into b (cap bytes); returns its length, at most cap - 1
int fmtax(char* b, size_t cap, int style, double v, double step, double span);
int axclock(char* b, size_t cap, int64_t ns, double step_ns);
// label width estimate of a time axis of the style over span D with per-item step s
int axlabw(int style, double D, double s);
// ticks at t0 + i*step (t0 = step*ceil(lo/step)) up to hi plus a hair; count at most TICK_MAX,
// 0 when the step is not a positive finite number
int axticks(double lo, double hi, double step, double* t0);

// ---- labels -------------------------------------------------------------------------------------
// writes v into out as at most w bytes (w <= 31): the text t of n bytes when it fits, else the
// same number with fewer decimals, else in exponent form with fewer digits (shortest form
// exponents "1.2e8" when sfx, else "1.2e+08"); returns the length
int lab_fit(char* out, int w, double v, const char* t, int n, bool sfx);

// ---- coordinates --------------------------------------------------------------------------------
// e + 0.5 clamped to [-1e6, 1e6] and truncated; NaN gives -1e6 (off every canvas)
static inline int32_t dotc(double e) {
  double v = e + 0.5;
  if (!(v > -1e6)) return -1000000;  // NaN too
  if (v > 1e6) return 1000000;
  return (int32_t)v;
}
static inline bool finitev(double v) { return v == v && v < 1e308 && v > -1e308; }

// ---- the canvas --------------------------------------------------------------------------------
// W x H cells of 2 x 4 dots from the scratch arena: the dot bits, the series that last set a dot
// in each cell (full form) and the grid-line dots (full form)
extern const uint8_t BRA[8];
struct Canvas {
  int W = 0, H = 0;
  uint8_t* dots = 0;
  uint8_t* ser = 0;
  uint8_t* grid = 0;
  uint8_t k = 0;  // series number stored with every dot set
  bool init(int w, int h, bool full);  // false: the arena could not give the grids
  void dot(int32_t r, int32_t c) {
    if ((uint32_t)r >= (uint32_t)(4 * H) || (uint32_t)c >= (uint32_t)(2 * W)) return;
    size_t i = (size_t)(r >> 2) * W + (c >> 1);
    dots[i] |= BRA[(r & 3) * 2 + (c & 1)];
    if (ser) ser[i] = k;
  }
  void vline(int32_t c, int32_t r0, int32_t r1);  // rows r0..r1 of column c, clipped
  void hline(int32_t r, int32_t c0, int32_t c1);
  void line(int32_t r0, int32_t c0, int32_t r1, int32_t c1);  // clipped, then stepped
};

// ---- output -------------------------------------------------------------------------------------
// the chart text: a malloc'd buffer grown by doubling; a failed growth marks it bad
struct Cb {
  char* p = 0;
  size_t n = 0, cap = 0;
  bool bad = false;
  ~Cb();
  bool room(size_t k);
  void put(const char* s, size_t k) { if (room(k)) memcpy(p + n, s, k), n += k; }
  void puts(const char* s) { put(s, strlen(s)); }
  void ch(char c) { if (room(1)) p[n++] = c; }
  void blanks(int k) { if (k > 0 && room((size_t)k)) memset(p + n, ' ', (size_t)k), n += (size_t)k; }
  void colour(int c);                       // "\e[38;5;%dm"
  void reset() { put("\x1b[0m", 4); }
  void safe(const char* s, size_t k);       // control bytes as escapes (see safe_len)
  K take();                                 // the char vector of the text, or 0 ('limit)
};
// bytes of s as Cb::safe writes it (the AST view's escapes): tab, newline, return and NUL as
// \t \n \r \0, other control bytes (C0, DEL, C1 and bytes of broken UTF-8) as \xHH
void put_braille(Cb& o, uint8_t bits);      // U+2800 + bits
size_t safe_len(const char* s, size_t k);
size_t u8_cut(const char* s, size_t k, size_t most);  // at most `most` bytes, on a character start

// the terminal's size on descriptor 1; false when the ioctl fails
bool chart_term(int* cols, int* rows);
// integer of a size or style atom: an int, long or temporal atom its value, a float atom its
// value truncated (clamped to 32 bits); false for anything else
bool chart_int(K x, int64_t* v);
