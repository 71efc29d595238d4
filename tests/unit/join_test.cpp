// Join kernels against plain references: temporal kinds, join keys and float images; the as-of
// and window joins against a linear scan of each row's group (random groups, tied times, left
// times in random and ascending order, NaN floats, chars, hostile bounds, serial and parallel
// paths at several thread counts); equi-join positions against a nested loop; key run bounds and
// the run check against a std::map of key tuples.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <algorithm>
#include <map>
#include <unordered_map>
#include <random>
#include <vector>
#include "val_util.h"
#include "group/join.h"
#include "language/nyi.h"

struct Join : ValTest {};

static K lvec(const std::vector<int64_t>& v) {
  K x = an((uint32_t)v.size(), T_LONG);
  for (size_t i = 0; i < v.size(); i++) pJ(x)[i] = v[i];
  return x;
}
static K fvec(const std::vector<double>& v) {
  K x = an((uint32_t)v.size(), T_FLOAT);
  for (size_t i = 0; i < v.size(); i++) pF(x)[i] = v[i];
  return x;
}
static K cvec(const std::vector<uint8_t>& v) {
  K x = an((uint32_t)v.size(), T_CHAR);
  for (size_t i = 0; i < v.size(); i++) pG(x)[i] = v[i];
  return x;
}
// integer vector of type t (byte .. long, symbol ids as int)
template <class T> static K vfill(int t, const std::vector<int64_t>& v) {
  K x = an((uint32_t)v.size(), t);
  T* p = (T*)pG(x);
  for (int64_t e : v) *p++ = (T)e;
  return x;
}
static K ivec(int t, const std::vector<int64_t>& v) {
  int w = Tw[t];
  return w == 3 ? vfill<int8_t>(t, v) : w == 4 ? vfill<int16_t>(t, v) : w == 5 ? vfill<int32_t>(t, v) : vfill<int64_t>(t, v);
}
static std::vector<int64_t> lget(K r) { return std::vector<int64_t>(pJ(r), pJ(r) + nn(r)); }
static uint64_t fbits(double d) { uint64_t b; memcpy(&b, &d, 8); return b; }
static double bitsf(uint64_t b) { double d; memcpy(&d, &b, 8); return d; }

// ---- temporal kinds, tjn, tkey, float images ------------------------------------------------------
TEST_F(Join, SignedFloatImages) {
  struct { uint64_t in; uint64_t img; } cases[] = {
      {0x7FF0000000000000ull, 0x7FF0000000000000ull},  // +inf
      {0xFFF0000000000000ull, 0x800FFFFFFFFFFFFFull},  // -inf
      {0x3FF0000000000000ull, 0x3FF0000000000000ull},  // 1.0
      {0xBFF0000000000000ull, 0xC00FFFFFFFFFFFFFull},  // -1.0
      {0x8000000000000000ull, 0},                      // -0.0
      {0, 0},                                          // 0.0
      {1, 1},                                          // smallest positive subnormal
      {0x8000000000000001ull, (uint64_t)-2},           // smallest negative subnormal
      {0x7FF8000000000000ull, 0x8000000000000001ull},  // NaN
      {0xFFF8000000000001ull, 0x8000000000000001ull},  // another NaN
      {0x7FF0000000000001ull, 0x8000000000000001ull},  // signalling NaN
  };
  std::vector<double> in;
  for (auto& c : cases) {
    EXPECT_EQ((uint64_t)fimg_bits(c.in), c.img) << std::hex << c.in;
    in.push_back(bitsf(c.in));
  }
  K k = tkey(fvec(in), 1);
  ASSERT_EQ(tp(k), T_LONG);
  for (size_t i = 0; i < in.size(); i++) EXPECT_EQ((uint64_t)pJ(k)[i], cases[i].img);
  m0(k);
  // the images order like the floats, NaN lowest
  std::vector<double> asc = {NAN, -INFINITY, -1e300, -1.0, -4.9e-324, 0.0, 4.9e-324, 1.0, INFINITY};
  for (size_t i = 1; i < asc.size(); i++) EXPECT_LT(fimg(asc[i - 1]), fimg(asc[i]));
  // integer mode: a lazy range materialised as longs; a symbol vector refused
  K r = tkey(aE(3, 6), 0);
  EXPECT_TRUE(same(r, lvec({3, 4, 5})));
  EXPECT_EQ(tkey(vS({"a"}), 0), 0u);
}

TEST_F(Join, TemporalKinds) {
  K d = ivec(T_DATE, {1, 2}), p = ivec(T_TSTAMP, {1, 2}), l = ivec(T_LONG, {1}), f = fvec({1.0});
  K dl = lst({atm(T_DATEA, 1), atm(T_DATEA, 2)});
  K mix = lst({atm(T_DATEA, 1), abox(T_TSTAMPA, 5)});
  K di = lst({atm(T_DATEA, 1), ai(3)});
  K e = aA0(0), syms = vS({"a"}), ts = abox(T_TSTAMPA, 1);
  EXPECT_EQ(tjs(d, p), 0);
  EXPECT_EQ(tjs(d, dl), 1);
  EXPECT_EQ(tjs(d, e), 1);
  EXPECT_EQ(tjs(e, mix), 0);  // a mixed list agrees with nothing
  EXPECT_EQ(tjs(l, f), 1);
  EXPECT_EQ(tjs(d, l), 0);
  EXPECT_EQ(tjs(di, l), 0);
  EXPECT_EQ(tjs(di, di), 0);
  EXPECT_EQ(tjs(ts, p), 0);
  EXPECT_EQ(tjs(ai(1), l), 1);
  EXPECT_EQ(tjk(e), 1);
  K d1 = lst({atm(T_DATEA, 1)});
  EXPECT_EQ(tjk(d1), 33);
  m0(d1);
  EXPECT_EQ(tjk(mix), -1);
  EXPECT_EQ(tjk(syms), 0);
  EXPECT_EQ(tjk(p), 35);
  for (K v : {d, p, l, f, dl, mix, di, e, syms, ts}) m0(v);
}

TEST_F(Join, TjnWidensAndKeeps) {
  // 32-bit temporal vectors: nulls widened to 0N; the argument unchanged though held once
  for (int t : {T_DATE, T_TIME, T_MINUTE, T_SECOND, T_MONTH}) {
    K v = ivec(t, {NI32, 1, -7});
    K r = tjn(v);
    EXPECT_TRUE(same(r, lvec({NJ, 1, -7})));
    EXPECT_EQ(tp(v), t);
    EXPECT_EQ(pI(v)[0], NI32);
    EXPECT_EQ(rcnt(v), 1u);
    m0(v);
  }
  // 64-bit vectors keep their attribute
  K sp = ivec(T_TSPAN, {NJ, 5, 9});
  HD(sp)->attr = A_SORTED;
  K r = tjn(sp);
  EXPECT_EQ(tp(r), T_LONG);
  EXPECT_EQ(attr(r), A_SORTED);
  EXPECT_EQ(lget(r), (std::vector<int64_t>{NJ, 5, 9}));
  EXPECT_EQ(tp(sp), T_TSPAN);
  m0(r), m0(sp);
  // lists of temporal atoms
  K pl = lst({abox(T_TSTAMPA, 7), abox(T_TSTAMPA, NJ)});
  EXPECT_TRUE(same(tjn(pl), lvec({7, NJ})));
  K ml = lst({atm(T_MONTHA, 3), atm(T_MONTHA, (uint32_t)NI32)});
  EXPECT_TRUE(same(tjn(ml), lvec({3, NJ})));
  K e = aA0(0);
  EXPECT_TRUE(same(tjn(e), lvec({})));
  // anything else: itself, one more reference
  K s = vS({"a", "b"});
  K q = tjn(s);
  EXPECT_EQ(q, s);
  EXPECT_EQ(rcnt(s), 2u);
  m0(q);
  K mix = lst({atm(T_DATEA, 1), ai(3)});
  K q2 = tjn(mix);
  EXPECT_EQ(q2, mix);
  m0(q2);
  for (K v : {pl, ml, e, s, mix}) m0(v);
  EXPECT_EQ(tjn(ai(5)), ai(5));
  // the builtin releases its argument
  EXPECT_TRUE(same(tjnC(ivec(T_DATE, {NI32})), lvec({NJ})));
}

// time columns as lists of temporal atoms join with vectors of the same type; other types refuse
TEST_F(Join, ListTimes) {
  K rt = lst({atm(T_DATEA, 1), atm(T_DATEA, 3), atm(T_DATEA, 3)});
  K r = ajc(lst({mR(rt), ivec(T_DATE, {0, 3, 9, NI32}), lvec({0, 0, 0, 0}), lvec({3, 3, 3, 3})}));
  EXPECT_TRUE(same(r, lvec({NJ, 2, 2, NJ})));  // the null date is below every date
  r = ajc(lst({mR(rt), ivec(T_TSTAMP, {0}), lvec({0}), lvec({3})}));
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(errname(), "type");
  r = wjc(lst({mR(rt), lst({lvec({5, 6, 7})}), lvec({4}), lst({atm(T_DATEA, 2)}), ivec(T_DATE, {3}), lvec({0}), lvec({3})}));
  EXPECT_TRUE(same(r, lst({lvec({13})})));
  r = ajc(lst({aA0(0), lvec({1, 2}), lvec({NJ, NJ}), lvec({NJ, NJ})}));  // an empty list goes with anything
  EXPECT_TRUE(same(r, lvec({NJ, NJ})));
  m0(rt);
}

// ---- as-of join and window join against a scan of each group ------------------------------------
// Random right table: runs of random length, times ascending inside each run with many ties.
// Times are kept as doubles and written as the column type asked for.
struct Side {
  int type;                   // T_LONG, T_FLOAT or T_CHAR
  std::vector<double> v;
  K make() const {
    if (type == T_FLOAT) return fvec(v);
    if (type == T_CHAR) {
      std::vector<uint8_t> c;
      for (double d : v) c.push_back((uint8_t)d);
      return cvec(c);
    }
    std::vector<int64_t> l;
    for (double d : v) l.push_back((int64_t)d);
    return lvec(l);
  }
};
// the order the joins compare times in: NaN equal to NaN and below every number, -0.0 = 0.0
static int tcmp(double a, double b) {
  bool na = a != a, nb = b != b;
  if (na || nb) return na && nb ? 0 : na ? -1 : 1;
  return a < b ? -1 : a > b ? 1 : 0;
}

struct Case {
  Side rt, lt, lo, hi;
  std::vector<int64_t> s, e;
  uint32_t nr;
};

// groups: right rows cut into runs; for each left row a group, or a hostile bound now and then
static Case make_case(std::mt19937_64& g, int type, uint32_t nr, uint32_t n, bool ascending, bool hostile) {
  Case c;
  c.nr = nr;
  c.rt.type = c.lt.type = c.lo.type = c.hi.type = type;
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  for (uint32_t p = 0; p < nr;) {
    uint32_t len = 1 + (uint32_t)(g() % (g() % 4 == 0 ? 300 : 12));
    if (p + len > nr) len = nr - p;
    runs.push_back({p, p + len});
    double t = type == T_CHAR ? (double)(g() % 40) : (double)((int64_t)(g() % 20) - 10);
    bool lead = true;  // NaN only at the head of a run: it sorts lowest
    for (uint32_t j = p; j < p + len; j++) {
      double v = t;
      lead = lead && type == T_FLOAT && j - p < 3 && g() % 3 == 0;
      if (lead) v = NAN;
      else if (type == T_FLOAT && t == 0 && g() % 2) v = -0.0;
      c.rt.v.push_back(v);
      if (type != T_FLOAT || v == v) t += (double)(g() % 3 == 0 ? g() % 5 : 0);
      if (type == T_CHAR && t > 250) t = 250;
    }
    p += len;
  }
  auto rtime = [&](void) -> double {
    if (type == T_FLOAT && g() % 10 == 0) return g() % 2 ? NAN : -0.0;
    if (type == T_CHAR) return (double)(g() % 256);
    return (double)((int64_t)(g() % 60) - 15);
  };
  for (uint32_t i = 0; i < n; i++) {
    int64_t S, U;
    uint64_t h = g() % 40;
    if (runs.empty() || (hostile && h == 0)) S = NJ, U = NJ;
    else if (hostile && h == 1) S = -5, U = 3;
    else if (hostile && h == 2) S = 0, U = (int64_t)nr + 1;
    else if (hostile && h == 3) S = 0, U = 4294967296ll + 2;
    else if (hostile && h == 4) S = 2, U = 2;
    else if (hostile && h == 5) S = 3, U = 1;
    else if (hostile && h == 6) S = 0, U = 1 + (int64_t)(g() % runs[0].second);  // start 0, another end
    else {
      auto r = runs[g() % runs.size()];
      S = r.first, U = r.second;
    }
    c.s.push_back(S), c.e.push_back(U);
    double a = rtime(), b = rtime();
    c.lt.v.push_back(a);
    if (tcmp(a, b) > 0 && g() % 4) std::swap(a, b);
    c.lo.v.push_back(a), c.hi.v.push_back(b);
  }
  if (ascending) {  // rows of one group together, times ascending: the caches hit
    std::vector<uint32_t> o(n);
    for (uint32_t i = 0; i < n; i++) o[i] = i;
    std::stable_sort(o.begin(), o.end(), [&](uint32_t a, uint32_t b) {
      if (c.s[a] != c.s[b]) return c.s[a] < c.s[b];
      return tcmp(c.lt.v[a], c.lt.v[b]) < 0;
    });
    Case d = c;
    for (uint32_t i = 0; i < n; i++) {
      d.s[i] = c.s[o[i]], d.e[i] = c.e[o[i]], d.lt.v[i] = d.lo.v[i] = c.lt.v[o[i]];
      double w = (double)(g() % 9);  // windows moving up with the left times
      d.hi.v[i] = type == T_CHAR ? std::min(255.0, d.lo.v[i] + w) : d.lo.v[i] + w;
    }
    c = d;
  }
  return c;
}
static bool valid(int64_t S, int64_t U, uint32_t nr) { return S >= 0 && S < U && U <= (int64_t)nr; }

static std::vector<int64_t> ref_aj(const Case& c) {
  std::vector<int64_t> r;
  for (size_t i = 0; i < c.s.size(); i++) {
    int64_t S = c.s[i], U = c.e[i], p = NJ;
    if (valid(S, U, c.nr))
      for (int64_t j = S; j < U; j++)
        if (tcmp(c.rt.v[j], c.lt.v[i]) <= 0) p = j;
    r.push_back(p);
  }
  return r;
}
static std::vector<int64_t> run_aj(const Case& c) {
  K r = ajc(lst({c.rt.make(), c.lt.make(), lvec(c.s), lvec(c.e)}));
  EXPECT_TRUE(r);
  if (!r) return {};
  std::vector<int64_t> v = lget(r);
  m0(r);
  return v;
}

TEST_F(Join, AsofAgainstScan) {
  std::mt19937_64 g(27);
  for (int type : {T_LONG, T_FLOAT, T_CHAR})
    for (int rep = 0; rep < 12; rep++) {
      Case c = make_case(g, type, 1 + (uint32_t)(g() % 900), (uint32_t)(g() % 700), rep % 2, rep % 3 != 0);
      std::vector<int64_t> got = run_aj(c), want = ref_aj(c);
      for (size_t i = 0; i < want.size(); i++)
        ASSERT_EQ(got[i], want[i]) << "type " << type << " rep " << rep << " row " << i << " S " << c.s[i]
                                   << " U " << c.e[i] << " t " << c.lt.v[i];
    }
}

// 131,071 rows run serially, 131,072 on the pool: every thread count gives the reference.
TEST_F(Join, AsofParallelPaths) {
  std::mt19937_64 g(99);
  for (uint32_t n : {131071u, 131072u}) {
    Case c = make_case(g, T_LONG, 20000, n, n & 1, true);
    std::vector<int64_t> want = ref_aj(c);
    for (const char* th : {"1", "2", "8", "64"}) {
      setenv("KORVI_THREADS", th, 1);
      std::vector<int64_t> got = run_aj(c);
      for (size_t i = 0; i < want.size(); i++)
        ASSERT_EQ(got[i], want[i]) << n << " rows, " << th << " threads, row " << i << " S " << c.s[i]
                                   << " U " << c.e[i] << " t " << c.lt.v[i];
    }
    Case f = make_case(g, T_FLOAT, 5000, n, true, true);
    std::vector<int64_t> wf = ref_aj(f);
    setenv("KORVI_THREADS", "8", 1);
    EXPECT_EQ(run_aj(f), wf);
  }
  unsetenv("KORVI_THREADS");
}

// window of each left row by the rules: B first time >= lo, A first time > hi, prevailing start
static void ref_window(const Case& c, size_t i, bool prev, uint32_t* R, uint32_t* W) {
  int64_t S = c.s[i], U = c.e[i];
  if (!valid(S, U, c.nr)) { *R = *W = 0; return; }
  int64_t B = U, A = U;
  for (int64_t j = U - 1; j >= S; j--) {
    if (tcmp(c.rt.v[j], c.lo.v[i]) >= 0) B = j;
    if (tcmp(c.rt.v[j], c.hi.v[i]) > 0) A = j;
  }
  int64_t r = B;
  if (prev) {
    if (B < U && tcmp(c.rt.v[B], c.lo.v[i]) == 0) {
      while (r + 1 < U && tcmp(c.rt.v[r + 1], c.lo.v[i]) == 0) r++;
    } else if (B > S) r = B - 1;
  }
  *R = (uint32_t)r, *W = (uint32_t)(A > r ? A : r);
}
// aggregate of the builtin's code (0 first, 1 last, 2 min, 3 max, 4 sum, 5 avg, 6 count) over
// rows r..w-1 (0N and NaN skipped by sums)
static uint64_t ref_aggF(const std::vector<double>& x, uint32_t r, uint32_t w, int64_t code) {
  bool e = r >= w;
  double o;
  switch (code) {
    case 0: o = e ? NAN : x[r]; break;
    case 1: o = e ? NAN : x[w - 1]; break;
    case 2: o = INFINITY; for (uint32_t j = r; j < w; j++) if (x[j] < o) o = x[j]; break;
    case 3: o = -INFINITY; for (uint32_t j = r; j < w; j++) if (x[j] > o) o = x[j]; break;
    default: {
      double s = 0;
      uint32_t k = 0;
      for (uint32_t j = r; j < w; j++) if (x[j] == x[j]) s += x[j], k++;
      o = code == 4 ? s : k ? s / k : NAN;
    }
  }
  return o != o ? 0x7ff8000000000000ull : fbits(o);
}
static int64_t ref_aggL(const std::vector<int64_t>& x, uint32_t r, uint32_t w, int64_t code, double* avg) {
  bool e = r >= w;
  int64_t o = 0;
  double s = 0;
  uint32_t k = 0;
  switch (code) {
    case 0: return e ? NJ : x[r];
    case 1: return e ? NJ : x[w - 1];
    case 2: o = WJ; for (uint32_t j = r; j < w; j++) if (x[j] != NJ && x[j] < o) o = x[j]; return o;
    case 3: o = -WJ; for (uint32_t j = r; j < w; j++) if (x[j] != NJ && x[j] > o) o = x[j]; return o;
    case 5:
      for (uint32_t j = r; j < w; j++) if (x[j] != NJ) s += (double)x[j], k++;
      *avg = k ? s / k : NAN;
      return 0;
    default: {
      uint64_t u = 0;
      for (uint32_t j = r; j < w; j++) if (x[j] != NJ) u += (uint64_t)x[j];
      return (int64_t)u;
    }
  }
}

static void check_wj(std::mt19937_64& g, const Case& c, bool prev, const char* what) {
  uint32_t nr = c.nr, n = (uint32_t)c.s.size();
  std::vector<double> fv(nr);
  std::vector<int64_t> lv(nr);
  for (uint32_t j = 0; j < nr; j++) {
    fv[j] = g() % 7 == 0 ? NAN : (double)((int64_t)(g() % 1000) - 500) / 4;
    lv[j] = g() % 7 == 0 ? NJ : (int64_t)(g() % 2000000) - 1000000;
  }
  std::vector<int64_t> codes = {0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 4, 5, 6, 6};
  K cols = an((uint32_t)codes.size(), T_LIST);
  for (size_t k = 0; k < codes.size(); k++) pK(cols)[k] = k < 7 ? fvec(fv) : k < 14 ? lvec(lv) : vS({"a"});
  K args = lst({c.rt.make(), cols, lvec(codes), c.lo.make(), c.hi.make(), lvec(c.s), lvec(c.e)});
  if (prev) args = psh(args, ai(1));
  K r = wjc(args);
  ASSERT_TRUE(r) << what;
  ASSERT_EQ(nn(r), codes.size());
  for (uint32_t i = 0; i < n; i++) {
    uint32_t R, W;
    ref_window(c, i, prev, &R, &W);
    for (size_t k = 0; k < codes.size(); k++) {
      K o = pK(r)[k];
      int64_t code = codes[k];
      if (code == 6) {
        ASSERT_EQ(tp(o), T_LONG);
        ASSERT_EQ(pJ(o)[i], (int64_t)(W - R)) << what << " row " << i;
      } else if (k < 7) {
        ASSERT_EQ(tp(o), T_FLOAT);
        uint64_t got = pF(o)[i] != pF(o)[i] ? 0x7ff8000000000000ull : fbits(pF(o)[i]);
        ASSERT_EQ(got, ref_aggF(fv, R, W, code)) << what << " row " << i << " code " << code;
      } else if (code == 5) {
        double want;
        ref_aggL(lv, R, W, 5, &want);
        ASSERT_EQ(tp(o), T_FLOAT);
        ASSERT_TRUE(pF(o)[i] == want || (want != want && pF(o)[i] != pF(o)[i])) << what << " row " << i;
      } else {
        ASSERT_EQ(tp(o), T_LONG);
        ASSERT_EQ(pJ(o)[i], ref_aggL(lv, R, W, code, 0)) << what << " row " << i << " code " << code;
      }
    }
  }
  m0(r);
}

TEST_F(Join, WindowAgainstScan) {
  std::mt19937_64 g(2027);
  for (int type : {T_LONG, T_FLOAT, T_CHAR})
    for (int rep = 0; rep < 8; rep++) {
      Case c = make_case(g, type, 1 + (uint32_t)(g() % 700), (uint32_t)(g() % 500), rep % 2, rep % 3 != 0);
      check_wj(g, c, rep & 2, "wj");
    }
  // long groups with ascending windows: the cached bounds scan, then search
  Case c = make_case(g, T_LONG, 30000, 20000, true, false);
  check_wj(g, c, false, "long groups");
  check_wj(g, c, true, "long groups, prevailing");
}

// 131,071 rows run serially, 131,072 on the pool in chunks with a cache each: all the same
TEST_F(Join, WindowParallelPaths) {
  std::mt19937_64 g(5);
  for (uint32_t n : {131071u, 131072u}) {
    Case c = make_case(g, T_FLOAT, 30000, n, true, true);
    std::vector<double> fv(c.nr);
    std::vector<int64_t> lv(c.nr);
    for (uint32_t j = 0; j < c.nr; j++) fv[j] = g() % 5 ? (double)(g() % 100) : NAN, lv[j] = g() % 5 ? (int64_t)(g() % 100) : NJ;
    K first = 0;
    for (const char* th : {"1", "2", "8", "64"}) {
      setenv("KORVI_THREADS", th, 1);
      K cols = lst({fvec(fv), fvec(fv), lvec(lv), lvec(lv), lvec(lv), vS({"a"})});  // max avg min sum avg count
      K r = wjc(lst({c.rt.make(), cols, lvec({3, 5, 2, 4, 5, 6}), c.lo.make(), c.hi.make(), lvec(c.s), lvec(c.e), ai(1)}));
      ASSERT_TRUE(r);
      if (!first) first = r;
      else EXPECT_TRUE(mtc_(first, r)) << n << " rows, " << th << " threads", m0(r);
    }
    m0(first);
  }
  unsetenv("KORVI_THREADS");
}

// ---- equi-join positions against a nested loop -------------------------------------------------------
static int64_t ival(K x, uint32_t i) { return tp(x) == T_SYM ? pI(x)[i] : jat(x, i); }
static bool fits(int t, int64_t v) {
  int64_t m = t == T_BYTE ? 127 : t == T_SHORT ? 32767 : t == T_INT ? 2147483647 : WJ;
  return v >= -m && v <= m;
}
static std::pair<std::vector<int32_t>, std::vector<int32_t>> ref_ejx(K x, K y) {
  std::pair<std::vector<int32_t>, std::vector<int32_t>> r;
  uint32_t nx = nn(x), ny = nn(y);
  for (uint32_t j = 0; j < ny; j++)
    for (uint32_t i = 0; i < nx; i++) {
      bool eq;
      if (tp(x) == T_FLOAT) {
        double a = pF(x)[i], b = pF(y)[j];
        eq = a == b || (a != a && b != b);
      } else eq = ival(x, i) == ival(y, j);
      if (eq) r.first.push_back((int32_t)j), r.second.push_back((int32_t)i);
    }
  return r;
}
// the first-position forms of the pairs: (each y position once; its lowest x position), and
// the lowest x position of every y item with nx for none
static std::pair<std::vector<int32_t>, std::vector<int32_t>> first_pairs(const std::pair<std::vector<int32_t>, std::vector<int32_t>>& p) {
  std::pair<std::vector<int32_t>, std::vector<int32_t>> r;
  for (size_t k = 0; k < p.first.size(); k++)
    if (!k || p.first[k] != p.first[k - 1]) r.first.push_back(p.first[k]), r.second.push_back(p.second[k]);
  return r;
}
static std::vector<int32_t> dense_first(const std::pair<std::vector<int32_t>, std::vector<int32_t>>& p, uint32_t nx, uint32_t ny) {
  std::vector<int32_t> d(ny, (int32_t)nx);
  auto f = first_pairs(p);
  for (size_t k = 0; k < f.first.size(); k++) d[(size_t)f.first[k]] = f.second[k];
  return d;
}
// ejx of x and y in every mode against the pairs want
static void check_modes(K x, K y, const std::pair<std::vector<int32_t>, std::vector<int32_t>>& want, const std::string& what) {
  uint32_t nx = nn(x), ny = nn(y);
  for (int mode = 0; mode < 3; mode++) {
    K r = ejxC(mode ? lst({mR(x), mR(y), ai(mode)}) : lst({mR(x), mR(y)}));
    if (mode == 2) {
      ASSERT_TRUE(r && tp(r) == T_INT) << what;
      EXPECT_EQ(std::vector<int32_t>(pI(r), pI(r) + nn(r)), dense_first(want, nx, ny)) << what;
      m0(r);
      continue;
    }
    ASSERT_TRUE(r && tp(r) == T_LIST && nn(r) == 2) << what;
    K yp = pK(r)[0], xp = pK(r)[1];
    ASSERT_EQ(tp(yp), T_INT);
    ASSERT_EQ(tp(xp), T_INT);
    auto w = mode ? first_pairs(want) : want;
    EXPECT_EQ(std::vector<int32_t>(pI(yp), pI(yp) + nn(yp)), w.first) << what << " mode " << mode;
    EXPECT_EQ(std::vector<int32_t>(pI(xp), pI(xp) + nn(xp)), w.second) << what << " mode " << mode;
    m0(r);
  }
  m0(x), m0(y);
}
static void check_ejx(K x, K y, const char* what) { check_modes(x, y, ref_ejx(x, y), what); }

TEST_F(Join, EquiAgainstNestedLoop) {
  std::mt19937_64 g(57);
  int types[] = {T_BYTE, T_SHORT, T_INT, T_LONG};
  for (int rep = 0; rep < 60; rep++) {
    int tx = types[g() % 4], ty = types[g() % 4];
    uint32_t nx = (uint32_t)(g() % 200), ny = (uint32_t)(g() % 200);
    // small spans go through the direct table; wide ones (mod 2^40 spread) through the hash
    bool wide = rep % 3 == 0, rep_keys = rep % 2;
    int64_t lim = rep_keys ? 40 : 1000000;
    auto val = [&](int t) -> int64_t {
      int64_t v = (int64_t)(g() % (uint64_t)lim) - lim / 2;
      if (wide && t == T_LONG) v *= 1099511627791ll;
      int64_t m = t == T_BYTE ? 127 : t == T_SHORT ? 32767 : t == T_INT ? 2147483647 : WJ;
      return v > m ? m : v < -m ? -m : v;
    };
    std::vector<int64_t> xv, yv;
    for (uint32_t i = 0; i < nx; i++) xv.push_back(val(tx));
    for (uint32_t i = 0; i < ny; i++) yv.push_back(g() % 2 && nx ? xv[g() % nx] : val(ty));
    for (auto& v : yv) v = fits(ty, v) ? v : 0;  // keys of x that y's width cannot hold
    check_ejx(ivec(tx, xv), ivec(ty, yv), "integers");
  }
  // floats (NaN, -0.0, repeats) always hash; symbols
  for (int rep = 0; rep < 20; rep++) {
    std::vector<double> xv, yv;
    double pool[] = {NAN, -0.0, 0.0, 1.5, -2.25, 1e300, INFINITY, bitsf(0xfff8000000000123ull)};
    for (int i = 0; i < 30 + rep; i++) xv.push_back(rep % 2 ? pool[g() % 8] : (double)i + 0.5);
    for (int i = 0; i < 40; i++) yv.push_back(g() % 2 ? pool[g() % 8] : (double)(g() % 60) + 0.5);
    check_ejx(fvec(xv), fvec(yv), "floats");
  }
  std::vector<int64_t> sx, sy;
  const char* names[] = {"a", "bb", "a-rather-long-symbol", "zz", "another-long-one"};
  for (int i = 0; i < 50; i++) sx.push_back(us(names[g() % 5])), sy.push_back(us(names[g() % 5]));
  check_ejx(ivec(T_SYM, sx), ivec(T_SYM, sy), "symbols");
  // a bool column against an int column; a lazy range against longs
  check_ejx(ct(T_BYTE, vB({1, 0, 1})), ivec(T_INT, {1, 2, 0}), "bools as bytes");
  K r = ejxC(lst({vB({1, 0, 1}), ivec(T_INT, {1, 2, 0})}));
  EXPECT_TRUE(same(r, lst({ivec(T_INT, {0, 0, 2}), ivec(T_INT, {0, 2, 1})})));
  r = ejxC(lst({aE(5, 10), lvec({9, 4, 5})}));
  EXPECT_TRUE(same(r, lst({ivec(T_INT, {0, 2}), ivec(T_INT, {4, 0})})));
  // a million distinct longs over a wide span: hashed, at most one match per y item
  std::vector<int64_t> big;
  for (int64_t i = 0; i < 1000000; i++) big.push_back(i * 7919 * 1000003);
  std::vector<int64_t> probe = {big[5], 3, big[999999], big[5]};
  r = ejxC(lst({lvec(big), lvec(probe)}));
  EXPECT_TRUE(same(r, lst({ivec(T_INT, {0, 2, 3}), ivec(T_INT, {5, 999999, 5})})));
}

// large x fills its direct or hash table in chunks on the pool (lowest position kept, repeats noticed
// whatever the order of the writers) and the unique path probes y in chunks: every thread count
// gives the pairs of a map from key to ascending positions
TEST_F(Join, EquiParallel) {
  std::mt19937_64 g(3);
  for (int shape = 0; shape < 4; shape++) {
    bool repeats = shape & 1;
    int64_t wide = shape & 2 ? 1000000007ll * 7919 : 1;  // a span far past 4 x count: hashed
    std::vector<int64_t> x(100000), y(300000);
    for (size_t i = 0; i < x.size(); i++) x[i] = (repeats ? (int64_t)(g() % 60000) * 3 : (int64_t)i * 3) * wide;
    std::shuffle(x.begin(), x.end(), g);
    for (auto& v : y) v = (int64_t)(g() % 400000) * wide;
    std::unordered_map<int64_t, std::vector<int32_t>> m;
    for (size_t i = 0; i < x.size(); i++) m[x[i]].push_back((int32_t)i);
    std::vector<int32_t> wy, wx;
    for (size_t j = 0; j < y.size(); j++) {
      auto it = m.find(y[j]);
      if (it != m.end())
        for (int32_t i : it->second) wy.push_back((int32_t)j), wx.push_back(i);
    }
    for (const char* th : {"1", "3", "8", "64"}) {
      setenv("KORVI_THREADS", th, 1);
      check_modes(lvec(x), lvec(y), {wy, wx}, std::string(th) + " threads, shape " + std::to_string(shape));
    }
  }
  unsetenv("KORVI_THREADS");
}

TEST_F(Join, EquiLimit) {
  // 46,341 squared pairs pass 2^31: 'limit, found by counting before anything is allocated
  std::vector<int64_t> ones(46341, 1);
  K r = ejxC(lst({lvec(ones), lvec(ones)}));
  EXPECT_EQ(r, 0u);
  EXPECT_EQ(errname(), "limit");
  // declines and the shape error
  EXPECT_EQ(ejxC(lst({vS({"a"}), lvec({1})})), mR(ce[T_LIST]));
  m0(ce[T_LIST]), m0(ce[T_LIST]);
  EXPECT_EQ(ejxC(lst({lvec({1})})), 0u);
  EXPECT_EQ(errname(), "type");
  // a mode other than 0, 1 or 2 is the shape error; the first-position modes never reach 'limit
  EXPECT_EQ(ejxC(lst({lvec({1}), lvec({1}), ai(3)})), 0u);
  EXPECT_EQ(errname(), "type");
  EXPECT_EQ(ejxC(lst({lvec({1}), lvec({1}), vS({"a"})})), 0u);
  EXPECT_EQ(errname(), "type");
  r = ejxC(lst({lvec(ones), lvec(ones), ai(1)}));
  ASSERT_TRUE(r);
  EXPECT_EQ(nn(pK(r)[0]), 46341u);
  m0(r);
  // an empty x: every y item misses with position 0
  EXPECT_TRUE(same(ejxC(lst({lvec({}), lvec({4, 5}), ai(2)})), ivec(T_INT, {0, 0})));
}

// ---- one shared column of a left join ---------------------------------------------------------------
// ljm (i; v; x): v's item where i is a row of v, else x's; integers at the wider width unless
// every row is found (v's width); nothing found gives x itself; other pairs decline
TEST_F(Join, MergeColumn) {
  K i = ivec(T_INT, {2, 5, -1, 0});
  EXPECT_TRUE(same(ljmC(lst({mR(i), ivec(T_BYTE, {1, 2, 3}), ivec(T_LONG, {7, 8, NJ, 9})})), ivec(T_LONG, {3, 8, NJ, 1})));
  EXPECT_TRUE(same(ljmC(lst({mR(i), ivec(T_LONG, {1, 2, 3000000000ll}), ivec(T_BYTE, {7, 8, 9, 10})})),
                   ivec(T_LONG, {3000000000ll, 8, 9, 1})));
  EXPECT_TRUE(same(ljmC(lst({mR(i), ivec(T_SHORT, {1, 2, 300}), ivec(T_SHORT, {-7, 8, 9, 10})})), ivec(T_SHORT, {300, 8, 9, 1})));
  EXPECT_TRUE(same(ljmC(lst({lvec({2, NJ, 7, 0}), fvec({1.5, 2.5, NAN}), fvec({7, 8, 9, 10})})), fvec({NAN, 8, 9, 1.5})));
  EXPECT_TRUE(same(ljmC(lst({mR(i), vS({"a", "b", "c"}), vS({"w", "x", "y", "z"})})), vS({"c", "x", "y", "a"})));
  K c = ljmC(lst({mR(i), cvec({'a', 'b', 'c'}), cvec({'w', 'x', 'y', 'z'})}));
  EXPECT_TRUE(same(mR(c), cvec({'c', 'x', 'y', 'a'})));
  EXPECT_EQ(std::string(pC(c), 32), "cxya" + std::string(28, ' '));  // blank slack, as gathers leave
  m0(c);
  // every row found: v's width; none found: x itself
  K all = ljmC(lst({ivec(T_INT, {1, 0}), ivec(T_BYTE, {4, 5}), ivec(T_LONG, {1, 2})}));
  EXPECT_EQ(tp(all), T_BYTE);
  EXPECT_TRUE(same(all, ivec(T_BYTE, {5, 4})));
  K x = ivec(T_LONG, {1, 2});
  K none = ljmC(lst({ivec(T_INT, {9, -3}), ivec(T_LONG, {4}), mR(x)}));
  EXPECT_EQ(none, x);
  m0(none), m0(x);
  // rows at any integer width; general lists item by item, squeezed as an amend's result is
  EXPECT_TRUE(same(ljmC(lst({ivec(T_BYTE, {1, 9}), ivec(T_LONG, {5, 6}), ivec(T_LONG, {7, 8})})), ivec(T_LONG, {6, 8})));
  EXPECT_TRUE(same(ljmC(lst({ivec(T_SHORT, {1, 9}), lst({ai(1), asym(us("b"))}), lst({asym(us("x")), ac('y')})})),
                   lst({asym(us("b")), ac('y')})));
  EXPECT_TRUE(same(ljmC(lst({ivec(T_BYTE, {0, 1}), lst({ai(1), asym(us("b"))}), lst({asym(us("x")), ac('y')})})),
                   lst({ai(1), asym(us("b"))})));
  EXPECT_TRUE(same(ljmC(lst({ivec(T_BYTE, {1, 9}), lst({aCz("ab"), asym(us("b"))}), lst({asym(us("x")), asym(us("y"))})})),
                   vS({"b", "y"})));
  // declines: mixed types, a general list beside a vector, an index of another length or type, an atom
  K d[] = {ljmC(lst({ivec(T_INT, {0}), fvec({1}), ivec(T_LONG, {1})})),
           ljmC(lst({ivec(T_INT, {0}), aA1(aCz("ab")), ivec(T_LONG, {2})})),
           ljmC(lst({ivec(T_INT, {0, 1}), ivec(T_LONG, {1}), ivec(T_LONG, {1})})),
           ljmC(lst({fvec({0}), ivec(T_LONG, {1}), ivec(T_LONG, {1})})),
           ljmC(lst({ivec(T_INT, {0}), ai(1), ivec(T_LONG, {1})}))};
  for (K r : d) EXPECT_EQ(r, ce[T_LIST]), m0(r);
  EXPECT_EQ(ljmC(lst({ivec(T_INT, {0})})), 0u);
  EXPECT_EQ(errname(), "type");
}

// the parallel merge: every thread count gives the serial answer
TEST_F(Join, MergeColumnParallel) {
  std::mt19937_64 g(11);
  uint32_t n = 200000, nv = 5000;
  std::vector<int64_t> ix(n), v(nv), x(n), want(n);
  for (auto& e : v) e = (int64_t)(g() % 1000000);
  for (uint32_t j = 0; j < n; j++) {
    ix[j] = (int64_t)(g() % (nv + nv / 4));
    x[j] = (int64_t)(g() % 100) - 50;
    want[j] = (uint64_t)ix[j] < nv ? v[(size_t)ix[j]] : x[j];
  }
  for (const char* th : {"1", "3", "64"}) {
    setenv("KORVI_THREADS", th, 1);
    EXPECT_TRUE(same(ljmC(lst({ivec(T_INT, ix), ivec(T_INT, v), ivec(T_BYTE, x)})), ivec(T_INT, want))) << th;
  }
  unsetenv("KORVI_THREADS");
}

// ---- key run bounds and the run check against a map of key tuples ------------------------------------
typedef std::vector<int64_t> Tuple;
// right keys: runs of tuples over nc columns of the given types; dup adds a second run of some key
static std::vector<Tuple> make_runs(std::mt19937_64& g, uint32_t nc, uint32_t nr, bool dup, int64_t span) {
  std::vector<Tuple> rows;
  std::map<Tuple, int> seen;
  for (int tries = 0; rows.size() < nr && tries < 100000; tries++) {
    Tuple t(nc);
    for (auto& v : t) v = (int64_t)(g() % (uint64_t)span) - span / 4;
    if (seen.count(t)) continue;
    seen[t] = 1;
    uint32_t len = 1 + (uint32_t)(g() % 6);
    for (uint32_t k = 0; k < len && rows.size() < nr; k++) rows.push_back(t);
  }
  size_t h = rows.size() / 2;
  if (dup && h > 4 && rows[h - 1] != rows[0]) rows[h] = rows[0];  // a second run of the first key
  return rows;
}
static K columns(const std::vector<Tuple>& rows, const std::vector<int>& types) {
  K c = an((uint32_t)types.size(), T_LIST);
  for (size_t k = 0; k < types.size(); k++) {
    std::vector<int64_t> v;
    for (auto& r : rows) v.push_back(r[k]);
    pK(c)[k] = ivec(types[k], v);
  }
  return c;
}
// runs of the rows: map of tuple to (start, end), or false when a tuple has two runs
static bool ref_runs(const std::vector<Tuple>& rows, std::map<Tuple, std::pair<int64_t, int64_t>>* m) {
  for (size_t p = 0, O = 1; p < rows.size(); O++)
    if (O == rows.size() || rows[O] != rows[O - 1]) {
      if (m->count(rows[p])) return false;
      (*m)[rows[p]] = {(int64_t)p, (int64_t)O};
      p = O;
    }
  return true;
}

TEST_F(Join, KeyRunsAgainstMap) {
  std::mt19937_64 g(46);
  std::vector<std::vector<int>> shapes = {{T_LONG}, {T_INT}, {T_SHORT}, {T_BYTE}, {T_SYM}, {T_INT, T_BYTE},
                                          {T_LONG, T_SHORT, T_SYM}};
  for (int rep = 0; rep < 70; rep++) {
    auto& types = shapes[rep % shapes.size()];
    bool narrow = types[0] == T_BYTE || types[0] == T_SHORT || types.size() > 1;
    int64_t span = narrow ? 100 : rep % 2 ? 50 : 40000000000ll;  // wide spans take the hash path
    std::vector<Tuple> rows = make_runs(g, (uint32_t)types.size(), (uint32_t)(g() % 300), rep % 4 == 3, span);
    std::vector<Tuple> probes;
    for (int i = 0; i < 100; i++) {
      if (!rows.empty() && g() % 2) probes.push_back(rows[g() % rows.size()]);
      else {
        Tuple t(types.size());
        for (auto& v : t) v = (int64_t)(g() % (uint64_t)span) - span / 4;
        probes.push_back(t);
      }
    }
    std::map<Tuple, std::pair<int64_t, int64_t>> m;
    bool single = ref_runs(rows, &m);
    K r = wjbC(lst({columns(rows, types), columns(probes, types)}));
    ASSERT_TRUE(r);
    if (!single) {
      EXPECT_EQ(nn(r), 0u) << "rep " << rep;
      m0(r);
      continue;
    }
    ASSERT_EQ(nn(r), 2u) << "rep " << rep;
    for (size_t i = 0; i < probes.size(); i++) {
      auto it = m.find(probes[i]);
      int64_t s = it == m.end() ? NJ : it->second.first, e = it == m.end() ? NJ : it->second.second;
      ASSERT_EQ(pJ(pK(r)[0])[i], s) << "rep " << rep << " probe " << i;
      ASSERT_EQ(pJ(pK(r)[1])[i], e);
    }
    m0(r);
  }
  // a byte column probed with chars matches; a short column probed with ints declines; 17 columns
  K r = wjbC(lst({lst({ivec(T_BYTE, {97, 97, 98})}), lst({vC("ba")})}));
  EXPECT_TRUE(same(r, lst({lvec({2, 0}), lvec({3, 2})})));
  r = wjbC(lst({lst({ivec(T_SHORT, {1, 2})}), lst({ivec(T_INT, {1})})}));
  EXPECT_EQ(tp(r), T_LIST);
  EXPECT_EQ(nn(r), 0u);
  m0(r);
  K a = an(17, T_LIST), b = an(17, T_LIST);
  for (int k = 0; k < 17; k++) pK(a)[k] = lvec({1}), pK(b)[k] = lvec({1});
  r = wjbC(lst({a, b}));
  EXPECT_EQ(nn(r), 0u);
  m0(r);
  EXPECT_EQ(wjbC(lst({lvec({1})})), 0u);
  EXPECT_EQ(errname(), "type");
}

static int64_t run_ajs(K keys, K times, K skip = 0) {
  K r = ajsC(skip ? lst({keys, times, skip}) : lst({keys, times}));
  EXPECT_TRUE(r && tp(r) == T_JA);
  int64_t v = r ? pJ(r)[0] : -1;
  if (r) m0(r);
  return v;
}

TEST_F(Join, RunCheckAgainstMap) {
  std::mt19937_64 g(45);
  std::vector<std::vector<int>> shapes = {{T_LONG}, {T_SYM}, {T_INT, T_BYTE}, {T_SHORT, T_LONG, T_SYM}};
  for (int rep = 0; rep < 80; rep++) {
    auto& types = shapes[rep % shapes.size()];
    uint32_t nr = 2 + (uint32_t)(g() % (rep % 5 == 0 ? 3000 : 200));
    std::vector<Tuple> rows = make_runs(g, (uint32_t)types.size(), nr, rep % 3 == 2, 60);
    if (rows.size() < 2) continue;
    nr = (uint32_t)rows.size();
    // times ascending inside each run, falling at run starts; now and then one fall inside a run
    std::vector<int64_t> t(nr);
    bool fall = rep % 4 == 1, fell = false;
    for (uint32_t k = 0; k < nr; k++) {
      bool start = !k || rows[k] != rows[k - 1];
      t[k] = start ? (int64_t)(g() % 100) : t[k - 1] + (int64_t)(g() % 3);
      if (fall && !start && !fell && g() % 8 == 0) t[k] = t[k - 1] - 1, fell = true;
    }
    std::map<Tuple, std::pair<int64_t, int64_t>> m;
    bool single = ref_runs(rows, &m);
    uint64_t runs = 0;
    for (uint32_t k = 0; k < nr; k++) runs += !k || rows[k] != rows[k - 1];
    bool few = runs <= 4194304 && !(nr >= 1024 && runs > nr / 4);
    int64_t want = !fell && single && few;
    EXPECT_EQ(run_ajs(columns(rows, types), lvec(t)), want) << "rep " << rep;
    // skip: only the time order inside runs counts
    EXPECT_EQ(run_ajs(columns(rows, types), lvec(t), aj(1)), (int64_t)!fell) << "rep " << rep;
  }
  // skip flag forms: int 0 not set, int 1 and long 1 set, a general list never
  K k3 = lst({vS({"a", "b", "a"})});
  EXPECT_EQ(run_ajs(mR(k3), lvec({1, 2, 3}), ai(0)), 0);
  EXPECT_EQ(run_ajs(mR(k3), lvec({1, 2, 3}), ai(1)), 1);
  EXPECT_EQ(run_ajs(mR(k3), lvec({1, 2, 3}), aj(1)), 1);
  EXPECT_EQ(run_ajs(mR(k3), lvec({1, 2, 3}), lst({ai(1)})), 0);
  EXPECT_EQ(run_ajs(mR(k3), lvec({1, 2, 3}), vS({"x"})), 1);
  m0(k3);
  // a bool key column, a key of another length: 0; times of lists of temporal atoms
  EXPECT_EQ(run_ajs(lst({vB({0, 1})}), lvec({1, 2})), 0);
  EXPECT_EQ(run_ajs(lst({lvec({1, 2, 3})}), lvec({1, 2})), 0);
  EXPECT_EQ(run_ajs(aA0(0), lst({abox(T_TSTAMPA, 1), abox(T_TSTAMPA, 2)})), 1);
  EXPECT_EQ(run_ajs(aA0(0), lst({abox(T_TSTAMPA, 2), abox(T_TSTAMPA, 1)})), 0);
  EXPECT_EQ(run_ajs(aA0(0), lst({atm(T_DATEA, 1), atm(T_DATEA, 2)})), 1);
  EXPECT_EQ(run_ajs(aA0(0), lst({atm(T_DATEA, 1), abox(T_TSTAMPA, 2)})), 0);
  EXPECT_EQ(run_ajs(aA0(0), vC("ab\xff")), 1);  // chars by unsigned byte
  EXPECT_EQ(run_ajs(aA0(0), ivec(T_BYTE, {1, -1})), 0);
  EXPECT_EQ(run_ajs(aA0(0), vS({"a", "b"})), 0);
  EXPECT_EQ(run_ajs(aA0(0), aE(0, 5)), 1);
  EXPECT_EQ(ajsC(lvec({1})), 0u);
  EXPECT_EQ(errname(), "type");
}
