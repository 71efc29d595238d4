// plot_canvas.cpp: the Braille canvas of the charts: grids from the scratch arena, dots,
// vertical and horizontal runs and straight lines, each clipped to the canvas before it is
// stepped, so a point far off the chart costs no more than one across it.
#include "console/plot.h"
#include <math.h>

const uint8_t BRA[8] = {1, 8, 2, 16, 4, 32, 64, 128};

bool Canvas::init(int w, int h, bool full) {
  W = w, H = h;
  size_t n = (size_t)w * h;
  dots = (uint8_t*)arena_alloc(n);
  ser = full ? (uint8_t*)arena_alloc(n) : 0;
  grid = full ? (uint8_t*)arena_alloc(n) : 0;
  if (!dots || (full && (!ser || !grid))) return false;
  memset(dots, 0, n);
  if (full) memset(ser, 0, n), memset(grid, 0, n);
  return true;
}

void Canvas::vline(int32_t c, int32_t r0, int32_t r1) {
  if ((uint32_t)c >= (uint32_t)(2 * W)) return;
  if (r0 > r1) { int32_t t = r0; r0 = r1, r1 = t; }
  if (r0 < 0) r0 = 0;
  if (r1 > 4 * H - 1) r1 = 4 * H - 1;
  for (int32_t r = r0; r <= r1; r++) dot(r, c);
}

void Canvas::hline(int32_t r, int32_t c0, int32_t c1) {
  if ((uint32_t)r >= (uint32_t)(4 * H)) return;
  if (c0 > c1) { int32_t t = c0; c0 = c1, c1 = t; }
  if (c0 < 0) c0 = 0;
  if (c1 > 2 * W - 1) c1 = 2 * W - 1;
  for (int32_t c = c0; c <= c1; c++) dot(r, c);
}

// the part of the segment inside [0, xm] x [0, ym] (Liang-Barsky); false when none is
static bool clip(double& x0, double& y0, double& x1, double& y1, double xm, double ym) {
  double dx = x1 - x0, dy = y1 - y0, t0 = 0, t1 = 1;
  double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0, xm - x0, y0, ym - y0};
  for (int i = 0; i < 4; i++) {
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    double t = q[i] / p[i];
    if (p[i] < 0) {
      if (t > t1) return false;
      if (t > t0) t0 = t;
    } else {
      if (t < t0) return false;
      if (t < t1) t1 = t;
    }
  }
  double ax = x0 + t0 * dx, ay = y0 + t0 * dy, bx = x0 + t1 * dx, by = y0 + t1 * dy;
  x0 = ax, y0 = ay, x1 = bx, y1 = by;
  return true;
}
static int32_t near(double v, int32_t hi) {
  double r = floor(v + 0.5);
  return r < 0 ? 0 : r > hi ? hi : (int32_t)r;
}

void Canvas::line(int32_t r0, int32_t c0, int32_t r1, int32_t c1) {
  if (c0 == c1) return vline(c0, r0, r1);  // the common case of dense data
  if (r0 == r1) return hline(r0, c0, c1);
  int32_t cm = 2 * W - 1, rm = 4 * H - 1;
  if (r0 < 0 || r0 > rm || r1 < 0 || r1 > rm || c0 < 0 || c0 > cm || c1 < 0 || c1 > cm) {
    double x0 = c0, y0 = r0, x1 = c1, y1 = r1;
    if (!clip(x0, y0, x1, y1, cm, rm)) return;
    c0 = near(x0, cm), r0 = near(y0, rm), c1 = near(x1, cm), r1 = near(y1, rm);
  }
  int32_t dx = c1 > c0 ? c1 - c0 : c0 - c1, dy = r1 > r0 ? r0 - r1 : r1 - r0;
  int32_t sx = c0 < c1 ? 1 : -1, sy = r0 < r1 ? 1 : -1, e = dx + dy;
  for (;;) {
    dot(r0, c0);
    if (r0 == r1 && c0 == c1) break;
    int32_t e2 = 2 * e;
    if (e2 >= dy) e += dy, c0 += sx;
    if (e2 <= dx) e += dx, r0 += sy;
  }
}
