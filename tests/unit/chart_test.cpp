// The chart builtins as C functions: every path (charts, empty charts, each 'type and 'length)
// releases its argument exactly once and leaves the caller's scratch arena as it found it.
#include "val_util.h"
#include <vector>
#include "language/nyi.h"
#include "console/plot.h"
#include <math.h>

struct Chart : ValTest {};

namespace {
K nans(int n) {
  K v = an((uint32_t)n, T_FLOAT);
  for (int i = 0; i < n; i++) pF(v)[i] = nanf64();
  return v;
}
// a full chart spec: series, x values, int options, float options, title, captions, names,
// colours and modes
K spec(K series, K xs, K opts) {
  return lst({series, xs, opts, nans(4), vC("t"), vC("x"), vC("y"), lst({vC("a")}), lst({}), lst({})});
}
// the reference counts of every heap value in the tree of general lists
void counts(K x, std::vector<uint32_t>& out) {
  if (isimm(x)) return;
  out.push_back(rcnt(x));
  if (tp(x) == T_LIST)
    for (uint32_t i = 0; i < nn(x); i++) counts(pK(x)[i], out);
}
}  // namespace

TEST_F(Chart, ArgumentReleasedOnceAndArenaKept) {
  struct Case { const char* what; K arg; K (*fn)(K); const char* err; };
  Case cases[] = {
      {"full chart", spec(lst({vF({0, 1, 2, 1e300, 0})}), lst({}), vJ({30, 8, 1, 1, 1, 1})), plotC, 0},
      {"envelope", spec(lst({vF(std::initializer_list<double>(
                         {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1}))}),
                        lst({}), vJ({8, 2, 1, 1, 1, 1})), plotC, 0},
      {"x values", spec(lst({vF({3, 1, 2})}), lst({vJ({1, 2, 4})}), vJ({20, 4, 0, 1, 0, 0, 2})), plotC, 0},
      {"all empty", spec(lst({vF({}), vF({})}), lst({}), vJ({20, 4, 0, 1, 0, 0})), plotC, 0},
      {"no series", spec(lst({}), lst({}), vJ({20, 4, 0, 1, 0, 0})), plotC, "type"},
      {"short options", spec(lst({vF({1})}), lst({}), vJ({20, 4, 0})), plotC, "type"},
      {"bad series", spec(lst({vF({1}), vS({"a"})}), lst({}), vJ({20, 4, 0, 1, 0, 0})), plotC, "type"},
      {"bad x", spec(lst({vF({1})}), lst({vS({"a"})}), vJ({20, 4, 0, 1, 0, 0})), plotC, "type"},
      {"quick", lst({vF({1, 2, 0.0 / 0.0})}), plotC, 0},
      {"quick sized", lst({vF({1, 2}), ai(12), ai(4)}), plotC, 0},
      {"quick bad size", lst({vF({1, 2}), vJ({1, 2})}), plotC, "type"},
      {"quick empty", vF({}), plotC, 0},
      {"candles", lst({vF({1, 2}), vF({3, 3}), vF({0, 1}), vF({2, 1})}), candleC, 0},
      {"candle axis", lst({vF({1, 2}), vF({3, 3}), vF({0, 1}), vF({2, 1}), vJ({0, 1}), ai(2)}), candleC, 0},
      {"candles empty", lst({vF({}), vF({}), vF({}), vF({})}), candleC, 0},
      {"candle length", lst({vF({1, 2}), vF({3}), vF({0, 1}), vF({2, 1})}), candleC, "length"},
      {"candle type", lst({vF({1}), vF({3}), vF({0}), vS({"a"})}), candleC, "type"},
      {"candle shape", lst({vF({1}), vF({3}), vF({0})}), candleC, "type"},
  };
  // scratch of the caller, live across the chart
  ArenaMark m0_ = arena_mark();
  char* mine = (char*)arena_alloc(64);
  memcpy(mine, "caller's scratch", 17);
  ArenaMark before = arena_mark();
  for (Case& c : cases) {
    mR(c.arg);  // the chart consumes one reference; the test keeps the other
    std::vector<uint32_t> was, now;
    counts(c.arg, was);
    was[0]--;
    K r = c.fn(c.arg);
    if (c.err) {
      EXPECT_EQ(r, 0u) << c.what;
      EXPECT_EQ(errname(), c.err) << c.what;
    } else {
      ASSERT_NE(r, 0u) << c.what << ": " << std::string(err_ptr(), err_len());
      EXPECT_EQ(tp(r), T_CHAR) << c.what;
      EXPECT_EQ(pC(r)[nn(r) - 1], '\n') << c.what;
      m0(r);
    }
    counts(c.arg, now);
    EXPECT_EQ(now, was) << c.what;
    ArenaMark after = arena_mark();
    EXPECT_EQ(after.off, before.off) << c.what;
    EXPECT_EQ(after.over, before.over) << c.what;
    m0(c.arg);
  }
  EXPECT_STREQ(mine, "caller's scratch");
  arena_release(m0_);
}

// The quick form draws each dot column's joined points as one run; the dots must be those of
// joining every point to the one before, line by line.
TEST_F(Chart, QuickFormRunsMatchPointByPoint) {
  uint64_t seed = 7;
  auto rnd = [&] { seed = seed * 6364136223846793005ull + 1442695040888963407ull; return (double)(seed >> 11) / 9007199254740992.0; };
  const int W = 30, H = 6;
  for (int trial = 0; trial < 40; trial++) {
    int n = 1 + (int)(rnd() * (trial < 20 ? 50 : 5000));
    K d = an((uint32_t)n, T_FLOAT);
    double v = 0;
    for (int i = 0; i < n; i++) {
      v += rnd() - 0.5;
      double u = rnd();
      pF(d)[i] = u < 0.05 ? nanf64() : u < 0.07 ? (u < 0.06 ? INFINITY : -INFINITY) : v;
    }
    // the reference: every finite point joined to the previous one
    double lo = INFINITY, hi = -INFINITY;
    for (int i = 0; i < n; i++)
      if (finitev(pF(d)[i])) lo = fmin(lo, pF(d)[i]), hi = fmax(hi, pF(d)[i]);
    K r = plotC(lst({mR(d), ai(W), ai(H)}));
    ASSERT_NE(r, 0u);
    std::string got(pC(r), nn(r));
    m0(r);
    if (lo > hi) { EXPECT_EQ(got, "(empty)\n"); m0(d); continue; }
    double V = hi - lo > 0 ? hi - lo : 1;
    ArenaMark mk = arena_mark();
    Canvas cv;
    ASSERT_TRUE(cv.init(W, H, false));
    bool prev = false;
    int32_t pr = 0, pc = 0, R4 = 4 * H - 1;
    for (int i = 0; i < n; i++) {
      double y = pF(d)[i];
      if (!finitev(y)) { prev = false; continue; }
      int32_t c = n == 1 ? W : dotc((2.0 * W - 1) * i / (n - 1));
      if (c > 2 * W - 1) c = 2 * W - 1;
      int32_t rr = dotc(((lo - y) / V + 1) * R4);
      rr = rr < 0 ? 0 : rr > R4 ? R4 : rr;
      if (prev) cv.line(pr, pc, rr, c);
      else cv.dot(rr, c);
      prev = true, pr = rr, pc = c;
    }
    std::string want;
    for (int row = 0; row < H; row++)
      for (int c = 0; c < W; c++) {
        uint8_t b = cv.dots[row * W + c];
        if (b) want += std::string({(char)0xE2, (char)(0xA0 | (b >> 6)), (char)(0x80 | (b & 0x3F))});
        else want += ' ';
      }
    arena_release(mk);
    // the cells of each line follow the 8-column label and " │"
    std::string cells;
    for (size_t p = 0; p < got.size();) {
      size_t e = got.find('\n', p);
      cells += got.substr(p + 12, e - p - 12);
      p = e + 1;
    }
    EXPECT_EQ(cells, want) << "trial " << trial << " n " << n;
    m0(d);
  }
}
