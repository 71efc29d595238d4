// plot.cpp: the chart builtin plt: numeric series drawn in Braille dots (2 x 4 per character
// cell) as lines, points, steps or stems, with axes, ticks, grid, titles, captions, legend and
// 256-colour output (the full spec form), or a single series sized from the terminal (the
// quick form). The result is the chart text; the canvas grids live in the scratch arena.
#include "console/plot.h"
#include "arith/cast.h"
#include "runtime/numtext.h"
#include <math.h>
#include <stdio.h>
#include <unistd.h>

static const int DFC[12] = {39, 208, 78, 203, 141, 179, 45, 211, 116, 222, 99, 150};
enum : int { C_GRID = 237, C_FRAME = 240, C_LABEL = 245, MAX_SERIES = 12 };
enum : int { M_LINES = 0, M_POINTS = 1, M_STEPS = 2, M_STEMS = 3 };

static K empty_chart() { return aCz("(empty)\n"); }

// item i of an integer vector of any storage width (bool vectors excluded by the cast)
static int64_t ivx(K v, uint32_t i) {
  switch (tp(v)) {
    case T_BYTE: return pB(v)[i];
    case T_SHORT: return pH(v)[i];
    case T_INT: return pI(v)[i];
    default: return pJ(v)[i];
  }
}
// x cast to integers (a range materialised); 0 with the error, or 'type for an atom
static K longs(K x) {
  if (!isimm(x) && tp(x) == T_RANGE) x = gZ(x);
  x = ct(T_LONG, x);
  if (x && (tp(x) < T_BYTE || tp(x) > T_LONG)) return et(x);
  return x;
}
// colours and modes: an empty general list (or ::) means none
static K longs_opt(K x) {
  if (x == NIL || (tp(x) == T_LIST && !nn(x))) { m0(x); return mR(ce[T_LONG]); }
  return longs(x);
}
static K floats(K x) {
  x = ct(T_FLOAT, x);
  if (x && tp(x) != T_FLOAT) return et(x);
  return x;
}
// a non-empty char vector, or a char atom (its byte kept in *one)
static bool text_of(K x, const char** s, size_t* n, char* one) {
  if (tp(x) == T_CA) { *one = (char)x, *s = one, *n = 1; return true; }
  if (tp(x) != T_CHAR || !nn(x)) return false;
  *s = pC(x), *n = nn(x);
  return true;
}
static int clampi(int64_t v, int lo, int hi) {
  int32_t s = (int32_t)(uint32_t)(uint64_t)v;  // the low 32 bits
  return s < lo ? lo : s > hi ? hi : s;
}

// ---- the full form ------------------------------------------------------------------------------
struct Series { K y, x; uint32_t n; };

struct Spec {
  Series s[MAX_SERIES];
  int kept = 0;
  K opts = 0, fopts = 0, cols = 0, modes = 0;
  ~Spec() {
    for (int i = 0; i < kept; i++) {
      m0(s[i].y);
      if (s[i].x) m0(s[i].x);
    }
    if (opts) m0(opts);
    if (fopts) m0(fopts);
    if (cols) m0(cols);
    if (modes) m0(modes);
  }
};

// the chart's frame of reference: value to dot row and column
struct Frame {
  Axis X, Y;
  double Vx, Vy;
  int W, H;
  int32_t col(double x) const { return dotc((x - X.lo) * (2 * W - 1) / Vx); }
  int32_t row(double y) const { return dotc(((Y.lo - y) / Vy + 1) * (4 * H - 1)); }
};

// widens the bounds by the points whose x and y are both finite (|v| < 1e308); without
// branches on the data, so the pass runs at memory speed
static void series_bounds(const Series& s, double* ylo, double* yhi, double* xlo, double* xhi) {
  const double* y = pF(s.y);
  double a = *ylo, b = *yhi;
  if (!s.x) {  // x is the position: the first and last finite points bound it
    uint32_t i = 0, j = s.n;
    while (i < j && !finitev(y[i])) i++;
    while (j > i && !finitev(y[j - 1])) j--;
    if (i == j) return;
    for (uint32_t k = i; k < j; k++) {
      double v = y[k];
      bool ok = fabs(v) < 1e308;
      double lo = ok ? v : INFINITY, hi = ok ? v : -INFINITY;
      a = lo < a ? lo : a, b = hi > b ? hi : b;
    }
    *ylo = a, *yhi = b;
    *xlo = i < *xlo ? i : *xlo, *xhi = j - 1 > *xhi ? j - 1 : *xhi;
    return;
  }
  const double* x = pF(s.x);
  double c = *xlo, d = *xhi;
  for (uint32_t k = 0; k < s.n; k++) {
    double v = y[k], w = x[k];
    bool ok = fabs(v) < 1e308 && fabs(w) < 1e308;
    double lo = ok ? v : INFINITY, hi = ok ? v : -INFINITY;
    double xl = ok ? w : INFINITY, xh = ok ? w : -INFINITY;
    a = lo < a ? lo : a, b = hi > b ? hi : b, c = xl < c ? xl : c, d = xh > d ? xh : d;
  }
  *ylo = a, *yhi = b, *xlo = c, *xhi = d;
}

// 0: some x decreases; 1: x never decreases; 2: the same and no x is NaN (or there are none)
static int rising(const Series& s) {
  if (!s.x) return 2;
  const double* x = pF(s.x);
  double prev = -INFINITY;
  bool nan = false;
  for (uint32_t i = 0; i < s.n; i++) {
    if (x[i] != x[i]) { nan = true; continue; }
    if (x[i] < prev) return 0;
    prev = x[i];
  }
  return nan ? 1 : 2;
}

// many points in order of x, drawn by dot columns: each column's run of rows is one vertical
// line, joined from the previous run's bottom to the run's top when that lies lower, else to its
// bottom. A point with a NaN x or y is skipped and cancels the joining of the run open then;
// the last run is not joined. Rows fall as y rises, so a run's rows are those of its largest
// and smallest y.
struct Envelope {
  Canvas& cv;
  const Frame& f;
  bool open = false, first = true, cancel = false, join = false;
  int32_t rc = 0, jr = 0, jc = 0;
  double lo = 0, hi = 0;  // y bounds of the open run
  void close(bool joined) {
    int32_t top = f.row(hi), bot = f.row(lo);
    cv.vline(rc, top, bot);
    if (joined && !first && !cancel && join) cv.line(jr, jc, top > jr ? top : bot, rc);
    jr = bot, jc = rc, join = true, first = false;
  }
  void start(int32_t c, double y) {
    if (open) close(true);
    open = true, cancel = false, rc = c, lo = hi = y;
  }
};

// point by point: x values that may hold NaN
static void envelope_points(Envelope& e, const Series& s) {
  const double* y = pF(s.y);
  const double* x = s.x ? pF(s.x) : 0;
  for (uint32_t i = 0; i < s.n; i++) {
    double xv = x ? x[i] : (double)i, yv = y[i];
    if (xv != xv || yv != yv) { e.cancel = true; continue; }
    int32_t c = e.f.col(xv);
    if (e.open && c == e.rc) e.lo = yv < e.lo ? yv : e.lo, e.hi = yv > e.hi ? yv : e.hi;
    else e.start(c, yv);
  }
}

// column by column: without NaN x the column never falls along the series, so each column's
// points are found by galloping and scanned for their y bounds alone
static void envelope_columns(Envelope& e, const Series& s) {
  const double* y = pF(s.y);
  const double* x = s.x ? pF(s.x) : 0;
  auto col = [&](uint32_t i) { return e.f.col(x ? x[i] : (double)i); };
  for (uint32_t i = 0; i < s.n;) {
    int32_t c = col(i);
    uint32_t a = i, b = i + 1, step = 1;  // col(a) == c; find the first b with col(b) != c
    while (b < s.n && col(b) == c) a = b, step *= 2, b = s.n - a > step ? a + step : s.n;
    while (b - a > 1) {
      uint32_t m = a + (b - a) / 2;
      if (col(m) == c) a = m;
      else b = m;
    }
    uint32_t j = i;
    while (j < b && y[j] != y[j]) j++;  // NaN before the column's first point: the open run's
    if (j > i) e.cancel = true;
    if (j < b) {
      e.start(c, y[j]);
      double lo = y[j], hi = y[j];
      bool nan = false;
      for (uint32_t k = j + 1; k < b; k++) {
        double v = y[k];
        nan |= v != v;
        lo = v < lo ? v : lo, hi = v > hi ? v : hi;
      }
      e.lo = lo, e.hi = hi;
      if (nan) e.cancel = true;
    }
    i = b;
  }
}

static void draw_envelope(Canvas& cv, const Frame& f, const Series& s, bool clean_x) {
  Envelope e{cv, f};
  if (clean_x) envelope_columns(e, s);
  else envelope_points(e, s);
  if (e.open) e.close(false);
}

static void draw_points(Canvas& cv, const Frame& f, const Series& s, int mode, int32_t rb) {
  const double* y = pF(s.y);
  const double* x = s.x ? pF(s.x) : 0;
  bool prev = false;
  int32_t pr = 0, pc = 0;
  for (uint32_t i = 0; i < s.n; i++) {
    double xv = x ? x[i] : (double)i, yv = y[i];
    if (xv != xv || yv != yv) { prev = false; continue; }
    int32_t c = f.col(xv), r = f.row(yv);
    switch (mode) {
      case M_STEMS: cv.vline(c, r, rb); break;
      case M_POINTS: cv.dot(r, c), cv.dot(r, c + 1), cv.dot(r + 1, c), cv.dot(r + 1, c + 1); break;
      case M_STEPS:
        if (prev) cv.hline(pr, pc, c), cv.vline(c, pr, r);
        else cv.dot(r, c);
        break;
      default:
        if (prev) cv.line(pr, pc, r, c);
        else cv.dot(r, c);
    }
    prev = true, pr = r, pc = c;
  }
}

// y labels by cell row, x tick marks and the x label line
struct Labels {
  char y[120][24];
  uint8_t ylen[120], has[120];
  int L = 1;
  uint8_t tick[400];
  char xl[402];
  bool anyx = false;
};

static void make_labels(Labels& lb, const Frame& f, int xs, int ys) {
  memset(lb.has, 0, sizeof lb.has);
  memset(lb.tick, 0, sizeof lb.tick);
  int W = f.W, H = f.H;
  double t0;
  int n = axticks(f.Y.lo, f.Y.hi, f.Y.step, &t0);
  if (n > 120) n = 120;
  for (int i = 0; i < n; i++) {
    double t = t0 + i * f.Y.step;
    int32_t r = f.row(t);
    if (r < 0 || r >= 4 * H || lb.has[r >> 2]) continue;
    lb.has[r >> 2] = 1;
    int k = fmtax(lb.y[r >> 2], 24, ys, t, f.Y.step, f.Vy);
    lb.ylen[r >> 2] = (uint8_t)k;
    if (k > lb.L) lb.L = k;
  }
  memset(lb.xl, ' ', sizeof lb.xl);
  n = axticks(f.X.lo, f.X.hi, f.X.step, &t0);
  int pstart = 0, plen = 0;
  for (int i = 0; i < n; i++) {
    double t = t0 + i * f.X.step;
    int32_t c = f.col(t);
    if (c < 0 || c >= 2 * W) continue;
    int cell = c >> 1;
    lb.tick[cell] = 1;
    char b[32];
    int m = fmtax(b, sizeof b, xs, t, f.X.step, f.Vx);
    int start = cell - m / 2;
    if (start < 0) start = 0;
    if (start + m > W + 2) start = W + 2 - m;
    if (start < 0 || (lb.anyx && start <= pstart + plen)) continue;
    memcpy(lb.xl + start, b, (size_t)m);
    pstart = start, plen = m, lb.anyx = true;
  }
}

static void centred(Cb& o, int T, const char* s, size_t n, bool colour, const char* on) {
  size_t k = safe_len(s, n);
  if ((int64_t)T - (int64_t)k >= 2) o.blanks((int)((T - (int64_t)k) / 2));
  if (colour) o.puts(on);
  o.safe(s, n);
  if (colour) o.reset();
  o.ch('\n');
}

static K plot_full(K x) {
  K* it = pK(x);
  K ser = it[0];
  if (!nn(ser)) return et(x);
  Spec sp;
  if (!(sp.opts = longs(mR(it[2]))) || !(sp.fopts = floats(mR(it[3])))) { m0(x); return 0; }
  if (nn(sp.opts) < 6 || nn(sp.fopts) < 4) return et(x);
  int n = nn(ser) < MAX_SERIES ? (int)nn(ser) : MAX_SERIES;
  if (!(sp.cols = longs_opt(mR(it[8]))) || !(sp.modes = longs_opt(mR(it[9])))) { m0(x); return 0; }
  bool cols_ok = nn(sp.cols) >= (uint32_t)n, modes_ok = nn(sp.modes) >= (uint32_t)n;
  bool xs_ok = tp(it[1]) == T_LIST && nn(it[1]) >= (uint32_t)n;
  for (int s = 0; s < n; s++) {
    K y = floats(mR(pK(ser)[s])), xv = 0;
    if (!y) { m0(x); return 0; }
    uint32_t cnt = nn(y);
    if (xs_ok) {
      K xi = pK(it[1])[s];
      if (!(tp(xi) == T_LIST && !nn(xi))) {
        if (!(xv = floats(mR(xi)))) { m0(y), m0(x); return 0; }
        if (nn(xv) < cnt) cnt = nn(xv);
      }
    }
    if (!cnt) { m0(y); if (xv) m0(xv); continue; }
    sp.s[sp.kept++] = Series{y, xv, cnt};
  }
  if (!sp.kept) { m0(x); return empty_chart(); }

  int64_t op[8] = {0};
  for (uint32_t i = 0; i < 8 && i < nn(sp.opts); i++) op[i] = ivx(sp.opts, i);
  int W = clampi(op[0], 8, 400), H = clampi(op[1], 2, 120);
  bool grid = op[2] != 0, frame = op[3] != 0, legend = op[4] != 0;
  bool colour = op[5] == 1 || (op[5] == 2 && isatty(1));
  int xs = nn(sp.opts) > 6 ? axstyle(op[6]) : 0, ys = nn(sp.opts) > 7 ? axstyle(op[7]) : 0;

  // data bounds over the finite points
  double ylo = INFINITY, yhi = -INFINITY, xlo = INFINITY, xhi = -INFINITY;
  for (int k = 0; k < sp.kept; k++) series_bounds(sp.s[k], &ylo, &yhi, &xlo, &xhi);
  if (ylo > yhi) ylo = xlo = 0, yhi = xhi = 1;
  int ny = H / 3 < 2 ? 2 : H / 3 > 8 ? 8 : H / 3;
  double D = xhi - xlo;
  int kw = axlabw(xs, D, D / 8), nx = W / (kw + 2);
  nx = nx < 2 ? 2 : nx > 8 ? 8 : nx;
  Frame f;
  f.W = W, f.H = H;
  f.Y = axcalc(ny, ylo, yhi), f.X = axcalc(nx, xlo, xhi);
  const double* fo = pF(sp.fopts);
  if (finitev(fo[0]) || finitev(fo[1])) {
    if (finitev(fo[0])) f.Y.lo = fo[0];
    if (finitev(fo[1])) f.Y.hi = fo[1];
    if (!(f.Y.hi > f.Y.lo)) f.Y.hi = f.Y.lo + 1;
    f.Y.step = nicen((f.Y.hi - f.Y.lo) / ny);
  }
  if (finitev(fo[2]) || finitev(fo[3])) {
    if (finitev(fo[2])) f.X.lo = fo[2];
    if (finitev(fo[3])) f.X.hi = fo[3];
    if (!(f.X.hi > f.X.lo)) f.X.hi = f.X.lo + 1;
    f.X.step = nicen((f.X.hi - f.X.lo) / nx);
  }
  if (xs) f.X.step = nicetstep(xs, f.X.lo, f.X.hi, nx);
  if (ys) f.Y.step = nicetstep(ys, f.Y.lo, f.Y.hi, ny);
  f.Vx = f.X.hi - f.X.lo, f.Vy = f.Y.hi - f.Y.lo;
  if (!(f.Vx > 0)) f.Vx = 1;
  if (!(f.Vy > 0)) f.Vy = 1;

  ArenaMark mk = arena_mark();
  Canvas cv;
  if (!cv.init(W, H, true)) { arena_release(mk); return eo(x); }
  if (grid) {
    double t0;
    int cnt = axticks(f.Y.lo, f.Y.hi, f.Y.step, &t0);
    for (int i = 0; i < cnt; i++) {
      int32_t r = f.row(t0 + i * f.Y.step);
      if (r < 0 || r >= 4 * H) continue;
      for (int c = 0; c < W; c += 4) cv.grid[(size_t)(r >> 2) * W + c] |= BRA[(r & 3) * 2];
    }
  }
  double base = f.Y.lo >= 0 ? f.Y.lo : f.Y.lo + f.Vy > 0 ? 0 : f.Y.lo + f.Vy;
  int32_t rb = f.row(base);
  for (int k = 0; k < sp.kept; k++) {
    const Series& s = sp.s[k];
    cv.k = (uint8_t)(k + 1);
    int mode = modes_ok ? (int)ivx(sp.modes, (uint32_t)k) : M_LINES;
    if (mode < M_POINTS || mode > M_STEMS) mode = M_LINES;
    int up = s.n > 4u * (uint32_t)W ? rising(s) : 0;
    if (up) draw_envelope(cv, f, s, up == 2);
    else draw_points(cv, f, s, mode, rb);
  }
  auto scol = [&](int k) {
    if (!cols_ok) return DFC[(k - 1) % 12];
    int64_t c = ivx(sp.cols, (uint32_t)(k - 1));
    return c < 0 ? 0 : c > 255 ? 255 : (int)c;
  };

  Labels* lb = (Labels*)arena_alloc(sizeof(Labels));
  if (!lb) { arena_release(mk); return eo(x); }
  new (lb) Labels();
  if (frame) make_labels(*lb, f, xs, ys);
  int L = frame ? lb->L : 0, T = frame ? W + L + 3 : W;
  const char* s;
  size_t sn;
  char one;
  Cb o;
  if (text_of(it[4], &s, &sn, &one)) centred(o, T, s, sn, colour, "\x1b[1m");
  if (text_of(it[6], &s, &sn, &one)) {
    if (colour) o.colour(C_LABEL);
    o.safe(s, sn);
    if (colour) o.reset();
    o.ch('\n');
  }
  auto frame_piece = [&](const char* p) {
    if (colour) o.colour(C_FRAME);
    o.puts(p);
    if (colour) o.reset();
  };
  if (frame) {
    if (colour) o.colour(C_FRAME);
    o.blanks(L + 1), o.puts("┌");
    for (int c = 0; c < W; c++) o.puts("─");
    o.puts("┐");
    if (colour) o.reset();
    o.ch('\n');
  }
  for (int r = 0; r < H; r++) {
    if (frame) {
      if (lb->has[r]) {
        if (colour) o.colour(C_LABEL);
        o.blanks(L - lb->ylen[r]), o.put(lb->y[r], lb->ylen[r]);
        if (colour) o.reset();
        o.ch(' '), frame_piece("┤");
      } else o.blanks(L + 1), frame_piece("│");
    }
    int cur = -1;
    for (int c = 0; c < W; c++) {
      size_t i = (size_t)r * W + c;
      uint8_t b = cv.dots[i], g = grid ? cv.grid[i] : 0;
      int want;
      if (b) want = scol(cv.ser[i]);
      else if (g) want = C_GRID, b = g;
      else {
        if (colour && cur >= 0) o.reset();
        cur = -1;
        o.ch(' ');
        continue;
      }
      if (colour && want != cur) o.colour(want);
      cur = want;
      put_braille(o, b);
    }
    if (colour && cur >= 0) o.reset();
    if (frame) frame_piece("│");
    o.ch('\n');
  }
  if (frame) {
    if (colour) o.colour(C_FRAME);
    o.blanks(L + 1), o.puts("└");
    for (int c = 0; c < W; c++) o.puts(lb->tick[c] ? "┬" : "─");
    o.puts("┘");
    if (colour) o.reset();
    o.ch('\n');
    if (lb->anyx) {
      int e = W + 2;
      while (e > 0 && lb->xl[e - 1] == ' ') e--;
      if (colour) o.colour(C_LABEL);
      o.blanks(L + 2), o.put(lb->xl, (size_t)e);
      if (colour) o.reset();
      o.ch('\n');
    }
  }
  if (text_of(it[5], &s, &sn, &one)) {
    char on[24];
    snprintf(on, sizeof on, "\x1b[38;5;%dm", C_LABEL);
    centred(o, T, s, sn, colour, on);
  }
  K names = it[7];
  if (legend && tp(names) == T_LIST && nn(names)) {
    o.blanks(L + 2);
    bool first = true;
    for (int k = 1; k <= sp.kept && k <= (int)nn(names); k++) {
      if (!text_of(pK(names)[k - 1], &s, &sn, &one)) continue;
      if (!first) o.puts("  ");
      first = false;
      if (colour) o.colour(scol(k));
      o.puts("──");
      if (colour) o.reset();
      o.ch(' ');
      o.safe(s, u8_cut(s, sn, 24));
    }
    o.ch('\n');
  }
  arena_release(mk);
  m0(x);
  return o.take();
}

// ---- the quick form -----------------------------------------------------------------------------
static K plot_quick(K x) {
  int64_t rw = 0, rh = 0;  // requested sizes, when given
  bool gw = false, gh = false;
  K d = x;
  if (tp(x) == T_LIST) {
    if (!nn(x)) { m0(x); return empty_chart(); }
    K* it = pK(x);
    gw = nn(x) > 1, gh = nn(x) > 2;
    if ((gw && !chart_int(it[1], &rw)) || (gh && !chart_int(it[2], &rh))) return et(x);
    d = mR(it[0]);
    m0(x);
  }
  if (tp(d) == T_LIST && !nn(d)) { m0(d); return empty_chart(); }
  if (!(d = floats(d))) return 0;
  uint32_t N = nn(d);
  const double* y = pF(d);
  double lo = INFINITY, hi = -INFINITY;
  for (uint32_t i = 0; i < N; i++)
    if (finitev(y[i])) lo = y[i] < lo ? y[i] : lo, hi = y[i] > hi ? y[i] : hi;
  if (lo > hi) { m0(d); return empty_chart(); }  // nothing finite to draw

  int C, R, dw = 70, mw = 120, dh = 15, mh = 32;
  if (chart_term(&C, &R) && C > 20) {
    mw = C - 11 < 200 ? C - 11 : 200, dw = C - 11 < 70 ? C - 11 : 70;
    int u = R > 8 ? R - 4 : 32;
    mh = u < 60 ? u : 60, dh = u >= 15 ? 15 : mh;
  }
  int64_t w = gw ? rw : dw, h = gh ? rh : dh;
  int W = (int)(w < 10 ? 10 : w > mw ? mw : w), H = (int)(h < 3 ? 3 : h > mh ? mh : h);
  double V = hi - lo;
  if (!(V > 0)) V = 1;

  ArenaMark mk = arena_mark();
  Canvas cv;
  if (!cv.init(W, H, false)) { arena_release(mk); return eo(d); }
  // Points joined in one dot column make one vertical run between the rows of their largest
  // and smallest values, so a run is drawn once when it ends; a line joins it to the next.
  int32_t R4 = 4 * H - 1;
  auto row = [&](double v) {
    int32_t r = dotc(((lo - v) / V + 1) * R4);
    return r < 0 ? 0 : r > R4 ? R4 : r;
  };
  bool prev = false, run = false;  // the last point was drawn; a run is open
  int32_t pc = 0;                  // column of the last point (and of the open run)
  double last = 0, rlo = 0, rhi = 0;
  for (uint32_t i = 0; i < N; i++) {
    double v = y[i];
    if (!finitev(v)) {
      if (run) cv.vline(pc, row(rhi), row(rlo)), run = false;
      prev = false;
      continue;
    }
    int32_t c = N == 1 ? W : dotc((2.0 * W - 1) * i / (N - 1));
    if (c > 2 * W - 1) c = 2 * W - 1;
    if (run && c == pc) {
      rlo = v < rlo ? v : rlo, rhi = v > rhi ? v : rhi, last = v;
      continue;
    }
    if (run) cv.vline(pc, row(rhi), row(rlo));
    int32_t r = row(v);
    if (prev) cv.line(row(last), pc, r, c);
    else cv.dot(r, c);
    prev = run = true, pc = c, last = rlo = rhi = v;
  }
  if (run) cv.vline(pc, row(rhi), row(rlo));
  Cb o;
  for (int r = 0; r < H; r++) {
    double v = r == 0 ? hi : r == H - 1 ? lo : hi - V * r / (H - 1);
    char t[32], lab[32];
    int n = lab_fit(lab, 8, v, t, (int)(sfd(t, v) - t), true);
    o.blanks(8 - n), o.put(lab, (size_t)n), o.puts(" │");
    for (int c = 0; c < W; c++) {
      uint8_t b = cv.dots[(size_t)r * W + c];
      if (b) put_braille(o, b);
      else o.ch(' ');
    }
    o.ch('\n');
  }
  arena_release(mk);
  m0(d);
  return o.take();
}

K plotC(K x) {
  if (tp(x) == T_LIST && nn(x) == 10 && tp(pK(x)[0]) == T_LIST) return plot_full(x);
  return plot_quick(x);
}
