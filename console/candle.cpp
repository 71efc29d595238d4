// candle.cpp: the candlestick builtin cdl: one two-column candle per price bar (open, high,
// low, close), green when it closed at or above its open and red otherwise, with a price scale
// on the left and, for time x values, a time axis below; sized from the terminal.
#include "console/plot.h"
#include "arith/cast.h"
#include <math.h>
#include <stdio.h>

static const char* const UP = "\x1b[32m";
static const char* const DOWN = "\x1b[31m";

// a price row: row 0 holds hi, row h - 1 holds lo; a price that is not finite takes row 0
struct PriceRows {
  double lo, V;
  int h;
  int32_t row(double v) const {
    if (!finitev(v)) return 0;
    return dotc(((lo - v) / V + 1) * (h - 1));
  }
};

// the price label of row i, right-aligned in 8 columns and never cut into another number
static void price_label(Cb& o, double v, int d) {
  char t[64], lab[32];
  int n;
  if (v != v) n = snprintf(t, sizeof t, "nan");
  else if (v != 0 && (fabs(v) >= 1e7 || fabs(v) < 1e-4)) n = snprintf(t, sizeof t, "%.4g", v);
  else n = snprintf(t, sizeof t, "%.*f", d, v);
  if (n < 0) n = 0;
  if (n > (int)sizeof t - 1) n = (int)sizeof t - 1;
  n = lab_fit(lab, 8, v, t, n, false);
  o.blanks(8 - n), o.put(lab, (size_t)n);
}

static void time_axis(Cb& o, const double* x, int M, int style) {
  double D = x[M - 1] - x[0];
  if (!(D > 0)) D = 1;
  double s = M >= 2 ? D / (M - 1) : 1;
  if (!(s > 0)) s = 1;
  int a = (axlabw(style, D, s) + 3) / 2, width = 2 * M + 2;
  char* line = (char*)arena_alloc((uint64_t)width);
  if (!line) return;
  memset(line, ' ', (size_t)width);
  bool any = false;
  int pstart = 0, plen = 0;
  for (int i = 0; i < M; i += a) {
    char b[32];
    int len = fmtax(b, sizeof b, style, x[i], s, D);
    int start = 2 * i - len / 2;
    if (start < 0) start = 0;
    if (start + len > width) start = width - len;
    if (start < 0 || (any && start <= pstart + plen)) continue;
    memcpy(line + start, b, (size_t)len);
    pstart = start, plen = len, any = true;
  }
  o.blanks(9), o.put(line, (size_t)width), o.ch('\n');
}

K candleC(K x) {
  if (tp(x) != T_LIST || (nn(x) != 4 && nn(x) != 6)) return et(x);
  K* it = pK(x);
  K p[5] = {0, 0, 0, 0, 0};
  auto fail = [&](K e) {
    for (K v : p)
      if (v) m0(v);
    m0(x);
    return e;
  };
  for (int i = 0; i < 4; i++) {
    if (!(p[i] = ct(T_FLOAT, mR(it[i])))) return fail(0);
    if (tp(p[i]) != T_FLOAT) return fail(et0());
  }
  uint32_t n = nn(p[0]);
  if (nn(p[1]) < n || nn(p[2]) < n || nn(p[3]) < n) return fail(el0());
  int style = 0;
  if (nn(x) == 6) {
    int64_t sv = 0;
    if (chart_int(it[5], &sv)) style = axstyle(sv);
    K xv = it[4];
    if (!isimm(xv) && tp(xv) < T_TABLE && nn(xv)) {
      xv = mR(xv);
      if (tp(xv) == T_RANGE) xv = gZ(xv);
      if (!(p[4] = ct(T_FLOAT, xv))) return fail(0);
      if (tp(p[4]) != T_FLOAT) return fail(et0());
    }
  }
  if (!n) return fail(aCz("(empty)\n"));

  int C, R, m = 120, Hc = 15;
  if (chart_term(&C, &R) && C >= 21) {
    m = (C - 10) / 2;
    if (R >= 11 && R <= 18) Hc = R - 4;
  }
  int M = n > (uint32_t)m ? m : (int)n;
  uint32_t f0 = n - (uint32_t)M;
  const double *O = pF(p[0]) + f0, *Hi = pF(p[1]) + f0, *Lo = pF(p[2]) + f0, *Cl = pF(p[3]) + f0;
  double lo = INFINITY, hi = -INFINITY;
  for (int i = 0; i < M; i++) {
    if (finitev(Lo[i]) && Lo[i] < lo) lo = Lo[i];
    if (finitev(Hi[i]) && Hi[i] > hi) hi = Hi[i];
  }
  if (lo > hi) {  // no finite low or high: one of them stands for both
    if (finitev(lo)) hi = lo;
    else if (finitev(hi)) lo = hi;
    else lo = hi = 0;
  }
  PriceRows pr{lo, hi - lo, Hc};
  if (!(pr.V > 0)) pr.V = 1;
  int d = axdec(pr.V / (Hc - 1));

  ArenaMark mk = arena_mark();
  // per bar: body rows, wick rows, colour
  int32_t* rows = (int32_t*)arena_alloc((uint64_t)M * 4 * sizeof(int32_t));
  uint8_t* up = (uint8_t*)arena_alloc((uint64_t)M);
  if (!rows || !up) { arena_release(mk); return fail(eo0()); }
  for (int i = 0; i < M; i++) {
    int32_t ro = pr.row(O[i]), rc = pr.row(Cl[i]), rh = pr.row(Hi[i]), rl = pr.row(Lo[i]);
    int32_t* q = rows + 4 * i;
    q[0] = ro < rc ? ro : rc, q[1] = ro < rc ? rc : ro;
    q[2] = rh < rl ? rh : rl, q[3] = rh < rl ? rl : rh;
    up[i] = finitev(O[i]) && finitev(Cl[i]) && Cl[i] >= O[i];  // infinite counts as NaN
  }
  Cb o;
  for (int r = 0; r < Hc; r++) {
    double v = r == 0 ? hi : r == Hc - 1 ? lo : hi - pr.V * r / (Hc - 1);
    price_label(o, v, d);
    o.puts("│");
    for (int i = 0; i < M; i++) {
      const int32_t* q = rows + 4 * i;
      const char* g = r >= q[0] && r <= q[1] ? "█" : r >= q[2] && r <= q[3] ? "│" : 0;
      if (g) o.puts(up[i] ? UP : DOWN), o.puts(g), o.reset();
      else o.ch(' ');
      o.ch(' ');
    }
    o.ch('\n');
  }
  if (p[4] && nn(p[4]) >= n && style >= 1 && style <= 4) time_axis(o, pF(p[4]) + f0, M, style);
  arena_release(mk);
  return fail(o.take());
}
