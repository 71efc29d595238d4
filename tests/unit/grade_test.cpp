// Grade and sort: the radix engine on each of its paths (serial, split, a bucket too big to
// split on, parallel passes, one and many threads; positions, keys, and sorted pairs of both), konorm, the counting limits, symbol ranks,
// compress, the wide position path, and grades of random vectors of every type against
// std::stable_sort.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <algorithm>
#include <numeric>
#include <random>
#include <string>
#include <vector>
#include <functional>
#include "lists/grade.h"
#include "lists/lists.h"
#include "runtime/text.h"
#include "runtime/par.h"
#include "arith/simd.h"

struct Grade : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
  void TearDown() override { unsetenv("KORVI_THREADS"); grade_wide_above = 0x80000000ull; }
};

static int64_t gi(K g, uint64_t i) {
  switch (tp(g)) {
    case T_BYTE: return pB(g)[i];
    case T_SHORT: return pH(g)[i];
    case T_INT: return pI(g)[i];
    default: return pJ(g)[i];
  }
}
static std::vector<int64_t> items(K g) {
  std::vector<int64_t> v;
  for (uint64_t i = 0; i < nn(g); i++) v.push_back(gi(g, i));
  return v;
}
template <class T> static K vec(int t, const std::vector<T>& v) {
  K x = an((uint32_t)v.size(), t);
  memcpy(pG(x), v.data(), v.size() * sizeof(T));
  return x;
}
// the stable grade of v by less
template <class T, class L> static std::vector<int64_t> ref(const std::vector<T>& v, L less) {
  std::vector<int64_t> p(v.size());
  std::iota(p.begin(), p.end(), 0);
  std::stable_sort(p.begin(), p.end(), [&](int64_t a, int64_t b) { return less(v[a], v[b]); });
  return p;
}

// ---- the engine ---------------------------------------------------------------------------------
// keys sorted by the engine with T threads, positions checked against the stable reference
static void engine_case(std::vector<uint64_t> keys, int T, int want_path) {
  uint64_t n = keys.size();
  std::vector<uint64_t> k = keys, k2(n);
  std::vector<int32_t> p(n), p2(n);
  std::iota(p.begin(), p.end(), 0);
  int path;
  int32_t* out = rdx_run<uint64_t, int32_t>(k.data(), p.data(), k2.data(), p2.data(), n, 8, T, &path);
  EXPECT_EQ(path, want_path);
  auto r = ref(keys, [](uint64_t a, uint64_t b) { return a < b; });
  for (uint64_t i = 0; i < n; i++) ASSERT_EQ(out[i], r[i]) << "item " << i << " path " << path;
  // sorted pairs: the same positions, and beside them their keys
  {
    std::vector<uint64_t> a = keys, b(n);
    std::vector<int32_t> pa(n), pb(n);
    std::iota(pa.begin(), pa.end(), 0);
    uint64_t* sk;
    int32_t* o = rdx_pairs<uint64_t, int32_t>(a.data(), pa.data(), b.data(), pb.data(), n, 8, T, &sk);
    for (uint64_t i = 0; i < n; i++) {
      ASSERT_EQ(o[i], r[i]) << "pairs, item " << i;
      ASSERT_EQ(sk[i], keys[r[i]]) << "pairs, key " << i;
    }
  }
  // keys only
  std::vector<uint64_t> q = keys, q2(n);
  uint64_t* ko = rdxk_run<uint64_t>(q.data(), q2.data(), n, 8, T, &path);
  EXPECT_EQ(path, want_path);
  std::vector<uint64_t> s = keys;
  std::sort(s.begin(), s.end());
  for (uint64_t i = 0; i < n; i++) ASSERT_EQ(ko[i], s[i]);
  // 32-bit keys: the same through the narrow engine when they fit
  bool fit = std::all_of(keys.begin(), keys.end(), [](uint64_t v) { return v >> 32 == 0; });
  if (fit) {
    std::vector<uint32_t> a(keys.begin(), keys.end()), b(n);
    std::vector<int32_t> pa(n), pb(n);
    std::iota(pa.begin(), pa.end(), 0);
    int32_t* o4 = rdx_run<uint32_t, int32_t>(a.data(), pa.data(), b.data(), pb.data(), n, 4, T, nullptr);
    for (uint64_t i = 0; i < n; i++) ASSERT_EQ(o4[i], r[i]);
  }
}

TEST_F(Grade, EngineEveryPath) {
  std::mt19937_64 g(7);
  std::vector<uint64_t> v(100000);
  for (auto& e : v) e = g();
  for (auto& e : v) if (g() % 4 == 0) e = 12345;  // a quarter of equal keys
  engine_case(v, 1, RDX_SERIAL);
  engine_case(v, 8, RDX_SPLIT);
  std::vector<uint64_t> w(v);  // every digit count, many duplicates: passes
  for (auto& e : w) e = g() >> (g() & 63);
  engine_case(w, 8, RDX_PASSES);
  engine_case(w, 1, RDX_SERIAL);
  engine_case(std::vector<uint64_t>(v.begin(), v.begin() + 40000), 1, RDX_SERIAL);
  // only digit 0 varies: no split, one pass
  std::vector<uint64_t> d0(50000);
  for (auto& e : d0) e = 0x1234567800ull | (g() & 255);
  engine_case(d0, 6, RDX_PASSES);
  // 60 % of the keys share the top varying digit: the split is refused
  std::vector<uint64_t> big(60000);
  for (size_t i = 0; i < big.size(); i++) big[i] = (i % 5 < 3 ? 0x7Full << 56 : (g() & (0xFFull << 56))) | (g() & 0xFFFFFF);
  engine_case(big, 5, RDX_PASSES);
  // the top varying bits below a byte's top (keys under 2^51, whose top byte holds 6 values;
  // keys of 12 bits): the split on the top 8 varying bits, each bucket by the bytes below them,
  // the one they share included
  std::vector<uint64_t> nb(100000);
  for (auto& e : nb) e = g() % 1460000000000000ull;
  for (auto& e : nb) if (g() % 5 == 0) e = nb[g() % nb.size()];
  engine_case(nb, 8, RDX_SPLIT);
  std::vector<uint64_t> sm(50000);
  for (auto& e : sm) e = g() & 4095;
  engine_case(sm, 4, RDX_SPLIT);
  // all keys equal: positions untouched, no pass
  std::vector<uint64_t> eq(40000, 99);
  engine_case(eq, 4, RDX_NONE);
  engine_case(eq, 1, RDX_SERIAL);
}

// keys already in order or in reverse order, wholly or within the split's buckets (a group key
// above a time that rises, or falls, within each group), with ties, and such keys with one item
// out of place at either end or in the middle of a bucket: the order in place, or its reverse,
// is taken only where it is the stable order
TEST_F(Grade, EngineRunsInOrder) {
  std::mt19937_64 g(9);
  uint64_t n = 120000;
  std::vector<uint64_t> up(n), grp(n), dup(n), down(n), ties(n), fall(n), fallties(n);
  for (uint64_t i = 0; i < n; i++) {
    up[i] = 1000 + 3 * i + g() % 3;                                          // rising, some ties
    grp[i] = (g() % 900) << 40 | (5000000 + 7 * i);                          // groups, each in time order
    dup[i] = (g() % 300) << 40 | (i / 5);                                    // groups, runs of equal times
    down[i] = 9000000 - 3 * i - g() % 3;                                     // falling strictly
    ties[i] = 9000000 - i / 2;                                               // falling, in pairs of ties
    fall[i] = (g() % 900) << 40 | (9000000 - 7 * i);                         // groups, each falling
    fallties[i] = (g() % 900) << 40 | (9000000 - i / 3);
  }
  engine_case(up, 1, RDX_SERIAL);
  engine_case(up, 8, RDX_NONE);
  engine_case(down, 1, RDX_SERIAL);
  engine_case(down, 8, RDX_NONE);
  engine_case(ties, 1, RDX_SERIAL);
  engine_case(ties, 8, RDX_SPLIT);
  for (auto* v : {&grp, &dup, &fall, &fallties})
    for (int T : {1, 3, 8}) {
      engine_case(*v, T, T > 1 ? RDX_SPLIT : RDX_SERIAL);
      for (uint64_t at : {(uint64_t)0, n / 2, n - 1}) {  // one key moved below its group's others
        std::vector<uint64_t> w = *v;
        w[at] = (w[at] & ~0xFFFFFFFFFFull) | 1;
        engine_case(w, T, T > 1 ? RDX_SPLIT : RDX_SERIAL);
      }
    }
  std::vector<uint64_t> last = up;  // in order but for the last key
  last[n - 1] = 0;
  engine_case(last, 8, RDX_SPLIT);
  engine_case(last, 1, RDX_SERIAL);
  // only the low digits count: bits above them do not make keys out of order
  for (int T : {1, 8}) {
    std::vector<uint64_t> k(n), k2(n);
    std::vector<int32_t> p(n), p2(n);
    for (uint64_t i = 0; i < n; i++) k[i] = (i << 24) | ((n - i) & 0xFFFFFF), p[i] = (int32_t)i;  // rising as a whole
    int32_t* o = rdx_run<uint64_t, int32_t>(k.data(), p.data(), k2.data(), p2.data(), n, 3, T, nullptr);
    for (uint64_t i = 0; i < n; i++) ASSERT_EQ(o[i], (int32_t)(n - 1 - i)) << "threads " << T << " item " << i;
  }
}

TEST_F(Grade, Konorm) {
  uint64_t a[2] = {0x100, 0xFF};
  EXPECT_EQ(konorm(a, 2, 8), 1);
  EXPECT_EQ(a[0], 1u);
  EXPECT_EQ(a[1], 0u);
  uint64_t b[2] = {0, 0xFFFF};
  EXPECT_EQ(konorm(b, 2, 8), 8);
  EXPECT_EQ(b[1], 0xFFFFu);
  uint64_t c[2] = {5, 5};
  EXPECT_EQ(konorm(c, 2, 8), 0);
}

// ---- counting grade and sort ----------------------------------------------------------------------
TEST_F(Grade, CountingLimits) {
  struct Case { int64_t range; uint64_t n; bool takes; };
  for (Case c : {Case{262143, 200000, true}, Case{262144, 200000, false}, Case{9, 5, false}, Case{8, 5, true}}) {
    std::vector<int64_t> v(c.n);
    for (uint64_t i = 0; i < c.n; i++) v[i] = (int64_t)((i * 7919) % (uint64_t)(c.range + 1));
    v[0] = c.range, v[1] = 0;
    K x = vec(T_LONG, v);
    K g = cntgrd(x);
    EXPECT_EQ(g != 0, c.takes) << c.range << " " << c.n;
    if (g) {
      EXPECT_EQ(items(g), ref(v, [](int64_t a, int64_t b) { return a < b; }));
      m0(g);
    }
    K s = cntsrt(x);
    EXPECT_EQ(s != 0, c.takes);
    if (s) {
      EXPECT_EQ(attr(s), A_SORTED);
      m0(s);
    }
    m0(x);
  }
  // a sorted vector of any range is answered at once by the sort, declined by the grade
  K w = vec<int64_t>(T_LONG, {-5000000000ll, 0, 7000000000ll});
  EXPECT_EQ(cntgrd(w), 0u);
  K s = cntsrt(w);
  EXPECT_EQ(s, w);
  m0(s);
  m0(w);
  // floats: integral values only, no NaN or -0.0
  K f = vec<double>(T_FLOAT, {3, 1, 2});
  K g = cntgrd(f);
  ASSERT_TRUE(g);
  EXPECT_EQ(items(g), (std::vector<int64_t>{1, 2, 0}));
  m0(g), m0(f);
  for (std::vector<double> d : {std::vector<double>{1.5, 0.5}, {1.0, -0.0, 2.0}, {NAN, 1.0}, {1e16, 1.0}}) {
    K y = vec(T_FLOAT, d);
    EXPECT_EQ(cntgrd(y), 0u);
    m0(y);
  }
}

// a shared vector found in order is never written: the sorts give back a marked copy
TEST_F(Grade, SortedSharedInputNotWritten) {
  for (int big = 0; big < 2; big++) {
    std::vector<int64_t> v(big ? 100000 : 10);
    for (size_t i = 0; i < v.size(); i++) v[i] = (int64_t)i * 1000003;
    K x = vec(T_LONG, v);
    mR(x);  // a second holder
    K s = big ? rdxsrt(x) : cntsrt(x);
    ASSERT_TRUE(s);
    EXPECT_NE(s, x);
    EXPECT_EQ(attr(x), 0);
    EXPECT_EQ(attr(s), A_SORTED);
    m0(s);
    m0(x);
    K t = big ? rdxsrt(x) : cntsrt(x);  // held once now: marked in place
    EXPECT_EQ(t, x);
    EXPECT_EQ(attr(x), A_SORTED);
    m0(t), m0(x);
  }
}

// ---- random grades of every type against std::stable_sort, at one and many threads ------------
template <class T, class L> static void random_case(int t, std::vector<T> v, L less) {
  auto r = ref(v, less);
  for (const char* th : {"1", "8"}) {
    setenv("KORVI_THREADS", th, 1);
    K x = vec(t, v);
    K g = asc(mR(x));
    ASSERT_TRUE(g);
    EXPECT_EQ(tp(g), gnt(v.size()));
    EXPECT_EQ(items(g), r) << "type " << t << " threads " << th;
    m0(g);
    // grade down: equal items keep their input order
    auto d = ref(v, [&](const T& a, const T& b) { return less(b, a); });
    K h = dsc(mR(x));
    ASSERT_TRUE(h);
    EXPECT_EQ(items(h), d);
    m0(h), m0(x);
  }
}

TEST_F(Grade, RandomEveryType) {
  std::mt19937_64 g(3);
  for (uint64_t n : {5u, 200u, 70000u}) {
    std::vector<int8_t> b(n);
    std::vector<int16_t> h(n);
    std::vector<int32_t> i(n), dt(n);
    std::vector<int64_t> j(n), small(n);
    std::vector<double> f(n);
    for (uint64_t k = 0; k < n; k++) {
      b[k] = (int8_t)g(), h[k] = (int16_t)g(), i[k] = (int32_t)g(), j[k] = (int64_t)g();
      dt[k] = (int32_t)(g() % 20000) - 10000, small[k] = (int64_t)(g() % 50) - 25;
      uint64_t u = g();
      f[k] = k % 17 == 0 ? NAN : k % 13 == 0 ? -0.0 : k % 11 == 0 ? 0.0 : (double)(int64_t)u / 1e9;
      if (k % 23 == 0) j[k] = NJ;
    }
    auto lt = [](auto a, auto c) { return a < c; };
    random_case(T_BYTE, b, lt);
    random_case(T_SHORT, h, lt);
    random_case(T_INT, i, lt);
    random_case(T_LONG, j, lt);
    random_case(T_LONG, small, lt);
    random_case(T_DATE, dt, lt);
    random_case(T_TSTAMP, j, lt);
    random_case(T_FLOAT, f, [](double a, double c) { return fkey(a) < fkey(c); });
    std::vector<uint8_t> ch(n);
    for (auto& c : ch) c = (uint8_t)g();
    random_case(T_CHAR, ch, lt);
  }
}

TEST_F(Grade, SymbolsByName) {
  // names sharing their first 8 bytes, shorter prefixes, ids in arbitrary order
  std::vector<std::string> names = {"commonprefix_b", "commonprefix_a", "commonpr", "commonprefix", "a", "",
                                    "commonprefix_ab", "zz", "commonprefiy", "b"};
  std::mt19937_64 g(5);
  std::vector<std::string> v(500);
  for (auto& s : v) s = names[g() % names.size()];
  K x = an((uint32_t)v.size(), T_SYM);
  for (size_t i = 0; i < v.size(); i++) pI(x)[i] = us(v[i].c_str());
  K r = asc(x);
  ASSERT_TRUE(r);
  EXPECT_EQ(items(r), ref(v, [](const std::string& a, const std::string& b) { return a < b; }));
  m0(r);
  // srnk directly: ranks in byte order
  K t = an(4, T_LIST);
  const char* w[4] = {"commonprefix_b", "commonprefix_a", "commonprefix", "commonpr"};
  for (int k = 0; k < 4; k++) pK(t)[k] = aCz(w[k]);
  K rk = srnk(t);
  ASSERT_TRUE(rk);
  EXPECT_EQ(items(rk), (std::vector<int64_t>{3, 2, 1, 0}));
  m0(rk), m0(t);
}

// The grade of symbol vectors (distinct ids encoded, names ranked by 8-byte radix keys level
// by level, items graded by rank) against the general grade of their strings and against
// std::stable_sort by text: names of each shape, sizes below and above the parallel threshold,
// few and all distinct names, at 1, 3 and all threads.
TEST_F(Grade, SymbolsFastMatchesGeneral) {
  std::mt19937_64 g(77);
  auto word = [&](size_t len, int lo, int span) {
    std::string s;
    for (size_t i = 0; i < len; i++) s += (char)(lo + (int)(g() % (uint64_t)span));
    return s;
  };
  // name makers by shape
  std::vector<std::pair<const char*, std::function<std::string()>>> shapes = {
      {"packed", [&] { return word(g() % 4, 'a', 3); }},
      {"high bytes", [&] { return word(g() % 6, 0x7e, 4); }},  // 0x7e..0x81: packed and pooled
      {"pooled", [&] { return word(5 + g() % 12, 'a', 26); }},
      {"prefix 8", [&] { return "commonpr" + word(g() % 5, 'a', 3); }},
      {"prefix 19", [&] { return "commonprefix_longer" + word(g() % 12, 'x', 3); }},
      {"lengths 7-17", [&] { return std::string("abcdefgh" "ijklmnopq").substr(0, 7 + g() % 11); }},
      {"empty mix", [&] { return g() % 3 ? word(1 + g() % 9, 'p', 3) : std::string(); }},
      {"all equal", [&] { return std::string("the_same_name"); }},
  };
  int all = par_cpu_count();
  for (auto& [shape, make] : shapes)
    for (uint64_t n : {40ull, 1000ull, 40000ull, 150000ull})
      for (uint64_t distinct : {7ull, 0ull}) {  // 0: every item its own draw
        std::vector<std::string> pool;
        for (uint64_t i = 0; i < (distinct ? distinct : n); i++) pool.push_back(make());
        std::vector<std::string> v(n);
        for (uint64_t i = 0; i < n; i++) v[i] = distinct ? pool[g() % distinct] : pool[i];
        K x = an((uint32_t)n, T_SYM);
        for (uint64_t i = 0; i < n; i++) pI(x)[i] = usn(v[i].data(), v[i].size());
        auto want = ref(v, [](const std::string& a, const std::string& b) { return a < b; });
        K s = str(mR(x));
        ASSERT_TRUE(s);
        K gen = ascA(s);  // the general grade of the names as strings
        ASSERT_TRUE(gen);
        EXPECT_EQ(items(gen), want) << shape << " n " << n;
        for (int T : {1, 3, all}) {
          setenv("KORVI_THREADS", std::to_string(T).c_str(), 1);
          K r = asc(mR(x));
          ASSERT_TRUE(r);
          EXPECT_EQ(items(r), want) << shape << " n " << n << " distinct " << distinct << " threads " << T;
          m0(r);
          K d = dsc(mR(x));
          ASSERT_TRUE(d);
          auto down = ref(v, [](const std::string& a, const std::string& b) { return a > b; });
          EXPECT_EQ(items(d), down) << shape << " n " << n << " threads " << T << " (down)";
          m0(d);
        }
        unsetenv("KORVI_THREADS");
        m0(gen), m0(x);
      }
}

// sym_ranks: the place of each distinct id's name in byte order, with a run of names sharing
// 24 bytes large enough to be radix sorted again on every level, on one thread and on several
TEST_F(Grade, SymbolRanks) {
  std::mt19937_64 g(3);
  std::vector<std::string> names;
  for (int i = 0; i < 50000; i++) names.push_back("shared_prefix_of_24_byte" + std::to_string(g() % 1000000000) + "_" + std::to_string(i));
  for (int i = 0; i < 50000; i++) names.push_back(std::to_string(g()) + "_" + std::to_string(i));
  names.push_back(""), names.push_back("a"), names.push_back("abcd"), names.push_back("abcdefgh");
  std::vector<int32_t> ids;
  for (auto& s : names) ids.push_back(us(s.c_str()));
  auto order = ref(names, [](const std::string& a, const std::string& b) { return a < b; });
  std::vector<int32_t> want(names.size());
  for (size_t k = 0; k < order.size(); k++) want[order[k]] = (int32_t)k;
  for (int T : {1, 3, par_cpu_count()}) {
    std::vector<int32_t> rank(names.size(), -1);
    ASSERT_TRUE(sym_ranks(ids.data(), ids.size(), T, rank.data()));
    EXPECT_EQ(rank, want) << "threads " << T;
  }
}

// ---- the wide position path, forced on small inputs ----------------------------------------------
TEST_F(Grade, WidePositions) {
  grade_wide_above = 100;
  std::mt19937_64 g(9);
  std::vector<int64_t> v(40000);
  for (auto& e : v) e = (int64_t)g();
  auto r = ref(v, [](int64_t a, int64_t b) { return a < b; });
  for (const char* th : {"1", "8"}) {
    setenv("KORVI_THREADS", th, 1);
    K x = vec(T_LONG, v);
    K gr = asc(x);
    ASSERT_TRUE(gr);
    EXPECT_EQ(tp(gr), T_LONG);
    EXPECT_EQ(items(gr), r);
    m0(gr);
  }
  // the grades that hold 32-bit positions go wide too: general lists, bools, the counting grade
  K l = an(200, T_LIST);
  for (int k = 0; k < 200; k++) pK(l)[k] = ai(199 - k);
  K gl = asc(l);
  EXPECT_EQ(tp(gl), T_LONG);
  EXPECT_EQ(gi(gl, 0), 199);
  m0(gl);
  std::vector<int64_t> s(300);
  for (int k = 0; k < 300; k++) s[k] = (k * 37) % 150;
  K c = cntgrd(vec(T_LONG, s));
  ASSERT_TRUE(c);
  EXPECT_EQ(tp(c), T_LONG);
  EXPECT_EQ(items(c), ref(s, [](int64_t a, int64_t b) { return a < b; }));
  m0(c);
}

// ---- compress --------------------------------------------------------------------------------------
TEST_F(Grade, Compress) {
  K x = vec<int64_t>(T_LONG, {10, 20, 30});
  struct Case { std::vector<uint8_t> mask; std::vector<int64_t> want; };
  for (Case c : {Case{{1, 0, 1}, {10, 30}}, Case{{2, 0, 1}, {10, 10, 30}}, Case{{0, 0, 0}, {}},
                 Case{{1, 1}, {10, 20}}, Case{{0, 1, 0, 1}, {20, NJ}}}) {
    K r = cmprC(x, vec(T_BYTE, c.mask));
    ASSERT_TRUE(r);
    EXPECT_EQ(items(r), c.want);
    m0(r);
  }
  K s = vec<int16_t>(T_SHORT, {1, 2, 3, 4, 5});
  K r = cmprC(s, vec<uint8_t>(T_BYTE, {0, 1, 1, 0, 1}));
  EXPECT_EQ(tp(r), T_SHORT);
  EXPECT_EQ(items(r), (std::vector<int64_t>{2, 3, 5}));
  m0(r), m0(s), m0(x);
}

// ---- the atom forms: open a file, close it, refuse the engine's own descriptors --------------------
#include <fcntl.h>
#include <unistd.h>
static std::string errname() {
  K e = err_name();
  std::string s(pC(e), nn(e));
  m0(e);
  return s;
}

TEST_F(Grade, OpenAndClose) {
  char path[] = "/tmp/korvi_grade_XXXXXX";
  int t = mkstemp(path);
  ASSERT_GE(t, 0);
  close(t);
  K d = asc(asym(us(path)));
  ASSERT_TRUE(d);
  ASSERT_EQ(tp(d), T_IA);
  int fd = ip(d);
  EXPECT_GT(fd, 2);
  qhk[fd] = 3;
  EXPECT_EQ(dsc(d), NIL);
  EXPECT_EQ(qhk[fd], 0);
  EXPECT_EQ(dsc(ai(fd)), 0u);  // no longer open
  EXPECT_EQ(errname(), "io");
  // a descriptor the engine holds stays open
  int h = open(path, O_RDONLY);
  ASSERT_GT(h, 2);
  kfd_hold(h, 1);
  EXPECT_EQ(dsc(ai(h)), 0u);
  EXPECT_EQ(errname(), "domain");
  EXPECT_NE(fcntl(h, F_GETFD), -1);
  kfd_hold(h, 0);
  EXPECT_EQ(dsc(ai(h)), NIL);
  unlink(path);
  struct Case { const char* target; const char* err; };
  for (Case c : {Case{"1.2.3:80", "domain"}, Case{"a.b.c.d:1", "domain"}, Case{"127.0.0.1:", "domain"},
                 Case{"127.0.0.1:70000", "domain"}, Case{":1", "io"}, Case{"/nonexistent/dir/f", "io"}}) {
    EXPECT_EQ(asc(asym(us(c.target))), 0u) << c.target;
    EXPECT_EQ(errname(), c.err) << c.target;
  }
  K one = asc(asym(us("")));
  EXPECT_EQ(one, ai(1));
  for (K bad : {af(1.5), (K)ac('a')}) {
    EXPECT_EQ(asc(bad), 0u);
    EXPECT_EQ(errname(), "type");
  }
  for (int64_t v : {0ll, 2ll, 1ll << 40, -1ll}) {  // -1 is no descriptor: the close fails
    EXPECT_EQ(dsc(aint(v)), 0u) << v;
    EXPECT_EQ(errname(), v < 0 ? "io" : "domain");
  }
}

// ---- index of minimum and maximum ----------------------------------------------------------------
TEST_F(Grade, MinMaxIndex) {
  // long vectors take the vector path; ties give the first
  std::vector<int64_t> v(1000);
  for (int k = 0; k < 1000; k++) v[k] = (k * 7919) % 1000 - 500;
  v[700] = -9999, v[800] = -9999, v[100] = 9999, v[900] = 9999;
  K x = vec(T_LONG, v);
  K a = imn(mR(x)), b = imx(mR(x));
  EXPECT_EQ(a, ai(700));
  EXPECT_EQ(b, ai(100));
  m0(x);
  std::vector<int8_t> s(100, 5);
  s[37] = -128, s[60] = 127;
  K y = vec(T_BYTE, s);
  EXPECT_EQ(imn(mR(y)), ai(37));
  EXPECT_EQ(imx(y), ai(60));
  K e = imn(an(0, T_INT));
  EXPECT_EQ(tp(e), T_JA);
  EXPECT_EQ(bxj(e), NJ);
  m0(e);
}

// the bytewise fallback orders as the radix grade does, 0N first, at every width
TEST_F(Grade, FallbackMatchesRadix) {
  std::mt19937_64 g(11);
  std::vector<int64_t> j(3000);
  for (auto& e : j) e = g() % 3 == 0 ? NJ : (int64_t)(g() % 2000) - 1000;
  std::vector<int16_t> h(3000);
  for (auto& e : h) e = (int16_t)g();
  K x = vec(T_LONG, j), y = vec(T_SHORT, h);
  K a = ascB(mR(x)), b = rdxg(x);
  EXPECT_EQ(items(a), items(b));
  EXPECT_EQ(items(a), ref(j, [](int64_t p, int64_t q) { return p < q; }));
  K c = ascB(mR(y));
  EXPECT_EQ(items(c), ref(h, [](int16_t p, int16_t q) { return p < q; }));
  m0(a), m0(b), m0(c), m0(x), m0(y);
  // bools: the zeros, then the ones, 32-bit positions
  K bo = an(10, T_BOOL);
  pG(bo)[0] = 0b10110010, pG(bo)[1] = 0b01;
  K gb = asc(bo);
  EXPECT_EQ(tp(gb), T_INT);
  EXPECT_EQ(items(gb), (std::vector<int64_t>{0, 2, 3, 6, 9, 1, 4, 5, 7, 8}));
  m0(gb);
}

// 0 1 0 1 ... graded with wide positions: the ones' positions end the grade, never negative
TEST_F(Grade, WideAlternating) {
  grade_wide_above = 100;
  std::vector<int8_t> v(301);
  for (int k = 0; k < 301; k++) v[k] = k & 1;
  K g = asc(vec(T_BYTE, v));
  ASSERT_EQ(tp(g), T_LONG);
  EXPECT_EQ(gi(g, 0), 0);
  EXPECT_EQ(gi(g, 150), 300);
  EXPECT_EQ(gi(g, 151), 1);
  EXPECT_EQ(gi(g, 300), 299);
  m0(g);
}

// general lists of mixed atoms (the total order: type letter first) and of strings, and tables
// row by row, against std::stable_sort by qA
TEST_F(Grade, RandomLists) {
  std::mt19937_64 g(13);
  for (uint32_t n : {3u, 17u, 500u}) {
    K x = an(n, T_LIST);
    for (uint32_t k = 0; k < n; k++) {
      uint64_t u = g();
      switch (u % 4) {
        case 0: pK(x)[k] = ai((int32_t)(u >> 40) % 7); break;
        case 1: pK(x)[k] = af((double)((u >> 40) % 5) / 2); break;
        case 2: pK(x)[k] = asym(us(u & 256 ? "b" : "a")); break;
        default: pK(x)[k] = aCz(u & 256 ? "ab" : "abc"); break;
      }
    }
    std::vector<K> v(pK(x), pK(x) + n);
    auto r = ref(v, [](K a, K b) { return qA(a, b) < 0; });
    K gr = asc(mR(x));
    ASSERT_TRUE(gr);
    EXPECT_EQ(tp(gr), T_INT);
    EXPECT_EQ(items(gr), r);
    m0(gr);
    auto d = ref(v, [](K a, K b) { return qA(b, a) < 0; });
    K gd = dsc(x);
    EXPECT_EQ(items(gd), d);
    m0(gd);
  }
  // a table of two columns: by the first, ties by the second, then input order
  std::vector<int64_t> a(300), b(300);
  for (int k = 0; k < 300; k++) a[k] = (int64_t)(g() % 4), b[k] = (int64_t)(g() % 3);
  K cols = an(2, T_LIST);
  pK(cols)[0] = vec(T_LONG, a), pK(cols)[1] = vec(T_LONG, b);
  K names = an(2, T_SYM);
  pI(names)[0] = us("a"), pI(names)[1] = us("b");
  std::vector<int> idx(300);
  std::iota(idx.begin(), idx.end(), 0);
  auto want = ref(idx, [&](int p, int q) { return a[p] != a[q] ? a[p] < a[q] : b[p] < b[q]; });
  K t = aM(names, cols);
  K gt = asc(mR(t));
  ASSERT_TRUE(gt);
  EXPECT_EQ(items(gt), want);
  m0(gt);
  auto wd = ref(idx, [&](int p, int q) { return a[p] != a[q] ? a[p] > a[q] : b[p] > b[q]; });
  K dt = dsc(t);
  EXPECT_EQ(items(dt), wd);
  m0(dt);
}

// input found in order grades to the identity (equal float keys, -0.0 with 0.0, keep their
// order); a descent anywhere, also at a chunk border of the parallel test, is seen
TEST_F(Grade, AscendingInput) {
  K f = vec<double>(T_FLOAT, {NAN, -INFINITY, -0.0, 0.0, -0.0, 1.0});
  K g = asc(f);
  EXPECT_EQ(items(g), (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));
  m0(g);
  setenv("KORVI_THREADS", "7", 1);
  std::vector<int64_t> v(2000000);
  for (size_t i = 0; i < v.size(); i++) v[i] = (int64_t)i;
  for (size_t at : {(size_t)0, v.size() / 7, v.size() - 1}) {
    std::vector<int64_t> w = v;
    if (at) std::swap(w[at - 1], w[at]);
    K x = vec(T_LONG, w);
    K r = asc(x);
    EXPECT_EQ(items(r), ref(w, [](int64_t a, int64_t b) { return a < b; })) << at;
    m0(r);
  }
}

// sorting values: every type at one and many threads against std::stable_sort; floats keep their
// bits, NaNs first, -0.0 equal to 0.0 and every NaN equal to every other, so equal items keep
// their input order both ways; descending carries no sorted attribute
template <class T, class L> static void sort_case(int t, std::vector<T> v, L less) {
  std::vector<T> s = v;
  std::stable_sort(s.begin(), s.end(), less);
  for (const char* th : {"1", "6"}) {
    setenv("KORVI_THREADS", th, 1);
    K x = vec(t, v);
    K r = srtC(mR(x));
    ASSERT_TRUE(r);
    ASSERT_EQ(tp(r), t);
    EXPECT_EQ(attr(r), A_SORTED);
    EXPECT_EQ(memcmp(pG(r), s.data(), s.size() * sizeof(T)), 0) << "type " << t << " threads " << th;
    m0(r);
    K d = srtdC(x);
    ASSERT_TRUE(d);
    EXPECT_EQ(attr(d), 0);
    std::vector<T> rs = v;
    std::stable_sort(rs.begin(), rs.end(), [&](T a, T b) { return less(b, a); });
    EXPECT_EQ(memcmp(pG(d), rs.data(), rs.size() * sizeof(T)), 0);
    m0(d);
  }
}

TEST_F(Grade, SortEveryType) {
  std::mt19937_64 g(17);
  for (uint64_t n : {2u, 300u, 50000u}) {
    std::vector<int8_t> b(n);
    std::vector<int16_t> h(n);
    std::vector<int32_t> i(n), small(n);
    std::vector<int64_t> j(n), near(n);
    std::vector<uint64_t> f(n);
    std::vector<char> c(n);
    for (uint64_t k = 0; k < n; k++) {
      b[k] = (int8_t)g(), h[k] = (int16_t)g(), i[k] = (int32_t)g(), j[k] = (int64_t)g();
      small[k] = (int32_t)(g() % 100), near[k] = 65535 + (int64_t)(g() % 2);  // rebased to one digit
      c[k] = (char)g();
      uint64_t u = g();
      f[k] = k % 7 == 0 ? (0x7FF0000000000001ull | (u & 0x800FFFFFFFFFFFFFull)) : k % 5 == 0 ? (u & 1ull << 63) : u % 3 == 0 ? 0x7FF0000000000000ull ^ (u & 1ull << 63) : f2u((double)(int64_t)u / 3e9);
      if (k % 29 == 0) j[k] = NJ;
    }
    auto lt = [](auto a, auto x) { return a < x; };
    sort_case(T_BYTE, b, lt);
    sort_case(T_SHORT, h, lt);
    sort_case(T_INT, i, lt);
    sort_case(T_INT, small, lt);
    sort_case(T_MONTH, i, lt);
    sort_case(T_LONG, j, lt);
    sort_case(T_LONG, near, lt);
    sort_case(T_TSPAN, j, lt);
    sort_case(T_CHAR, c, [](char a, char x) { return (uint8_t)a < (uint8_t)x; });
    // floats by value: every NaN equal and first, -0.0 equal to 0.0
    sort_case(T_FLOAT, f, [](uint64_t a, uint64_t x) { return fkey_bits(a) < fkey_bits(x); });
  }
  // the smallest-payload NaN lies below -inf, not above +inf, and keeps its bits
  std::vector<uint64_t> e = {0x7FF0000000000000ull, 0x7FF0000000000001ull, f2u(1.0), 0xFFF0000000000000ull};
  K x = vec(T_FLOAT, e);
  K r = rdxsrt(x);
  ASSERT_TRUE(r);
  std::vector<uint64_t> want = {0x7FF0000000000001ull, 0xFFF0000000000000ull, f2u(1.0), 0x7FF0000000000000ull};
  EXPECT_EQ(memcmp(pG(r), want.data(), 32), 0);
  m0(r), m0(x);
}
