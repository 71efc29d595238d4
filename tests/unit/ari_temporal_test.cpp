// Temporal arithmetic and comparison: result kinds of each pair, mixed units in nanoseconds,
// nulls, 'limit when a result leaves its storage (the 32-bit null pattern included), 'type for
// pairs without meaning, temporal vectors and lists of temporal atoms.
#include "tests/unit/ari_util.h"
#include "language/nyi.h"

struct AriTemporal : AriEnv {};
static K dt(int32_t d) { return atm(T_DATEA, (uint32_t)d); }
static K tm(int32_t ms) { return atm(T_TIMEA, (uint32_t)ms); }
static K mn(int32_t m) { return atm(T_MINUTEA, (uint32_t)m); }
static K sc(int32_t s) { return atm(T_SECONDA, (uint32_t)s); }
static K mo(int32_t m) { return atm(T_MONTHA, (uint32_t)m); }
static K ts(int64_t n) { return abox(T_TSTAMPA, n); }
static K sp(int64_t n) { return abox(T_TSPANA, n); }
static const int64_t DAY = 86400000000000ll;

TEST_F(AriTemporal, AtomKindsAndValues) {
  EXPECT_ATOM(add(dt(0), ai(1)), T_DATEA, 1);
  EXPECT_ATOM(sub(ai(1), dt(1)), T_DATEA, 0);
  EXPECT_ATOM(sub(dt(1), dt(0)), T_IA, 1);
  EXPECT_ATOM(sub(mo(5), mo(2)), T_IA, 3);
  EXPECT_ATOM(add(dt(0), tm(43200000)), T_TSTAMPA, DAY / 2);
  EXPECT_ATOM(add(tm(1000), dt(1)), T_TSTAMPA, DAY + 1000000000);
  EXPECT_ATOM(sub(ts(DAY + 5), dt(1)), T_TSPANA, 5);
  EXPECT_ATOM(sub(dt(1), ts(5)), T_TSPANA, DAY - 5);
  EXPECT_ATOM(sub(ts(10), ts(3)), T_TSPANA, 7);
  EXPECT_ATOM(add(tm(1), sp(5)), T_TSPANA, 1000005);
  EXPECT_ATOM(add(ts(1), ai(2)), T_TSTAMPA, 3);
  EXPECT_ATOM(mul(tm(21), ai(2)), T_TIMEA, 42);
  EXPECT_ATOM(mul(ai(3), sp(2)), T_TSPANA, 6);
  EXPECT_ATOM(mnu(dt(3), dt(2)), T_DATEA, 2);
  EXPECT_ATOM(mxu(tm(3), atm(T_TIMEA, (uint32_t)NI32)), T_TIMEA, 3);
  EXPECT_ATOM(sub(dt(5), aj(NJ)), T_DATEA, NI32);
  EXPECT_ATOM(add(atm(T_DATEA, (uint32_t)NI32), ai(1)), T_DATEA, NI32);
  EXPECT_ATOM(add(ts(NJ), ai(1)), T_TSTAMPA, NJ);
  K q = dvd(dt(1), ai(2));
  EXPECT_EQ(bxf(q), 0.5);
  m0(q);
  q = dvd(tm(43200000), ai(2));
  EXPECT_EQ(bxf(q), 21600000.0);
  m0(q);
}

TEST_F(AriTemporal, TypeAndLimitErrors) {
  EXPECT_ERR(add(tm(0), mn(1)), "'type");
  EXPECT_ERR(add(dt(0), dt(0)), "'type");
  EXPECT_ERR(add(mo(0), mo(0)), "'type");
  EXPECT_ERR(add(ts(0), ts(0)), "'type");
  EXPECT_ERR(mul(tm(1), tm(1)), "'type");
  EXPECT_ERR(mul(dt(1), ai(2)), "'type");
  EXPECT_ERR(add(dt(0), af(1.5)), "'type");
  EXPECT_ERR(exc(ai(2), dt(1)), "'type");
  EXPECT_ERR(mnu(dt(0), ai(1)), "'type");
  EXPECT_ERR(ltu(dt(0), tm(1000)), "'type");
  EXPECT_ERR(eql(dt(0), asym(us("a"))), "'type");
  EXPECT_ERR(add(dt(0), aj(2147483648ll)), "'limit");
  // the 32-bit null pattern is not a value arithmetic may produce
  EXPECT_ERR(sub(dt(0), aj(2147483648ll)), "'limit");
  EXPECT_ERR(add(ts(WJ - 1), sp(2)), "'limit");
  EXPECT_ERR(add(dt(106752), tm(0)), "'limit");
}

TEST_F(AriTemporal, Comparisons) {
  EXPECT_ATOM(eql(mo(0), dt(0)), T_IA, 1);
  EXPECT_ATOM(gtu(mo(1), dt(30)), T_IA, 1);
  EXPECT_ATOM(ltu(mo(-1), dt(-31)), T_IA, 0);  // 1999.12m is day -31
  EXPECT_ATOM(eql(mo(-1), dt(-31)), T_IA, 1);
  EXPECT_ATOM(eql(ts(DAY + 36000000000000ll), tm(36000000)), T_IA, 1);
  EXPECT_ATOM(eql(tm(36000000), ts(36000000000000ll)), T_IA, 1);
  EXPECT_ATOM(ltu(ts(NJ), sp(-5)), T_IA, 1);
  EXPECT_ATOM(eql(mn(1), sc(60)), T_IA, 1);
  EXPECT_ATOM(gtu(ts(2), af(1.5)), T_IA, 0);  // 1.5 rounds to 2
  EXPECT_ATOM(eql(ts(2), af(1.5)), T_IA, 1);
  EXPECT_ATOM(ltu(dt(5), ai(6)), T_IA, 1);
  EXPECT_ATOM(ltu(atm(T_DATEA, (uint32_t)NI32), dt(-5)), T_IA, 1);
}

TEST_F(AriTemporal, Vectors) {
  EXPECT_VEC(add(vec(T_DATE, {0, NI32, 5}), ai(1)), T_DATE, 1, NI32, 6);
  EXPECT_VEC(sub(vec(T_DATE, {3, 9}), vec(T_DATE, {1, 1})), T_BYTE, 2, 8);
  EXPECT_VEC(sub(vec(T_DATE, {3, NI32}), dt(1)), T_LONG, 2, NJ);
  EXPECT_VEC(mul(vec(T_TIME, {1, 2}), ai(2)), T_TIME, 2, 4);
  EXPECT_VEC(add(vec(T_DATE, {0, 1}), tm(1)), T_TSTAMP, 1000000, DAY + 1000000);
  EXPECT_VEC(sub(ai(10), vec(T_DATE, {1})), T_DATE, 9);
  EXPECT_VEC(ltu(vec(T_DATE, {1, 2}), dt(2)), T_BYTE, 1, 0);
  EXPECT_VEC(eql(vec(T_DATE, {1, NI32}), vec(T_DATE, {1, NI32})), T_BYTE, 1, 1);
  EXPECT_VEC(mxu(vec(T_MINUTE, {1, NI32}), vec(T_MINUTE, {0, 3})), T_MINUTE, 1, 3);
  EXPECT_ERR(mul(vec(T_TIME, {1}), vec(T_TIME, {1})), "'type");
  EXPECT_ERR(add(vec(T_DATE, {1, 2}), vec(T_LONG, {1})), "'length");
  EXPECT_ERR(add(vec(T_DATE, {1, 2147483000}), ai(1000)), "'limit");
  EXPECT_ERR(sub(vec(T_DATE, {0}), aj(2147483648ll)), "'limit");
}

TEST_F(AriTemporal, ListsOfTemporalAtoms) {
  K l = aA0(2);
  HD(l)->n = 2;
  pK(l)[0] = dt(1), pK(l)[1] = dt(NI32);
  K r = add(l, ai(1));
  ASSERT_NE(r, 0u);
  ASSERT_EQ(tp(r), T_LIST);
  EXPECT_EQ(pK(r)[0], dt(2));
  EXPECT_EQ(pK(r)[1], dt(NI32));
  m0(r);
  r = ltu(l, ai(2));
  ASSERT_NE(r, 0u);
  EXPECT_EQ(tp(r), T_INT);
  EXPECT_EQ(items(r), (std::vector<int64_t>{1, 1}));
  m0(r);
  m0(l);
}

TEST_F(AriTemporal, MixedKindVectors) {
  EXPECT_VEC(add(vec(T_DATE, {1, NI32}), vec(T_TIME, {1, 5})), T_TSTAMP, DAY + 1000000, NJ);
  EXPECT_VEC(sub(vec(T_TSTAMP, {DAY}), vec(T_DATE, {1})), T_TSPAN, 0);
  EXPECT_VEC(add(vec(T_SECOND, {1}), sp(5)), T_TSPAN, 1000000005);
  EXPECT_ERR(add(vec(T_TSTAMP, {WJ - 1}), vec(T_TSPAN, {2})), "'limit");
  K r = ltu(vec(T_DATE, {0, 2}), vec(T_TSTAMP, {DAY, DAY}));
  ASSERT_NE(r, 0u) << errname();
  EXPECT_EQ(items(r), (std::vector<int64_t>{1, 0}));
  m0(r);
}

// ---- the storage-width loops against the general loop ------------------------------------------
// Every pair of operand types (the seven temporal vectors, int and long vectors, temporal and
// integer atoms) under + - < > = & | *, vector with vector, vector with atom and atom with
// vector, at sizes below and above the parallel split, at 1, 3 and all threads, over items
// with nulls and with values near the storage limits: the result (type, items) or the error
// must be the general loop's exactly.
namespace {
const int VT[] = {T_DATE, T_TIME, T_TSTAMP, T_MINUTE, T_SECOND, T_MONTH, T_TSPAN, T_INT, T_LONG};
// a vector's items as their stored bytes (the same bits), an atom as its value
struct Got { int type = -1; std::vector<int64_t> v; std::string bytes, err; };
bool operator==(const Got& a, const Got& b) {
  return a.type == b.type && a.v == b.v && a.bytes == b.bytes && a.err == b.err;
}
// n items of type t: small values, nulls (the 32-bit pattern in int vectors is a number), and
// with edge set, values at the limits of 32 and 64 bits
K gen(int t, uint64_t n, bool edge, uint64_t seed) {
  K x = an((uint32_t)n, t);
  bool w = Tw[t] == 6;
  uint64_t s = seed * 0x9E3779B97F4A7C15ull + 1;
  for (uint64_t i = 0; i < n; i++) {
    s = s * 6364136223846793005ull + 1442695040888963407ull;
    int r = (int)(s >> 58);
    int64_t v = (int64_t)((s >> 20) % 200001) - 100000;
    if (r == 0) v = w ? NJ : NI32;
    else if (edge && r == 1) v = w ? WJ - 3 : 2147483645;
    else if (edge && r == 2) v = w ? NJ + 2 : NI32 + 2;
    if (w) pJ(x)[i] = v;
    else pI(x)[i] = (int32_t)v;
  }
  return x;
}
std::vector<K> atoms_of(int t) {  // the atoms of a vector type's kind, or integer atoms
  if (t == T_INT || t == T_LONG) return {ai(7), ai(-3), ai(2), ai(-2), ai(NI32), aj(3000000000ll), aj(NJ), aj(WJ)};
  int a = t + 22;
  if (a == T_TSTAMPA || a == T_TSPANA) return {abox(a, 5), abox(a, -86400000000000ll), abox(a, NJ), abox(a, WJ - 1)};
  return {atm(a, 5), atm(a, (uint32_t)-400), atm(a, (uint32_t)NI32), atm(a, 2147483600u)};
}
Got got(K r) {
  Got g;
  if (!r) return g.err = errname(), err_clear(), g;
  g.type = tp(r);
  if (tp(r) < 20) g.bytes.assign((const char*)pG(r), (((size_t)nn(r) << Tw[tp(r)]) + 7) / 8);
  else g.v = {aval(r)};
  m0(r);
  return g;
}
Got apply(Verb f, K x, K y, bool general) {
  tvk_fast_off = general;
  Got g = got(f(x, mR(y)));
  tvk_fast_off = 0;
  return g;
}
}  // namespace

TEST_F(AriTemporal, WidthLoopsMatchTheGeneralLoop) {
  static const Verb ops[] = {add, sub, ltu, gtu, eql, mnu, mxu, mul};
  static const char* const opn[] = {"+", "-", "<", ">", "=", "&", "|", "*"};
  int fast_seen = 0;
  // every pair below the split at one thread; above it, at 3 and all threads, the pairs the
  // loops take (one thread runs the same loop over the whole vector as below the split)
  struct Run { uint64_t n; const char* th; } runs[] = {{37, "1"}, {101, "3"}, {1100007, "3"}, {1100007, nullptr}};
  for (Run run : runs) {
    uint64_t n = run.n;
    const char* th = run.th;
    bool big = n > 1000000;
    {
      if (th) setenv("KORVI_THREADS", th, 1);
      else unsetenv("KORVI_THREADS");
      for (int tx : VT) {
        for (int ty : VT) {
          if (big && !((tx == ty && (tx == T_DATE || tx == T_TSTAMP || tx == T_TIME)) || (tx == T_DATE && ty == T_INT) ||
                       (tx == T_TSTAMP && (ty == T_TSPAN || ty == T_LONG))))
            continue;
          for (bool edge : {false, true}) {
            if (big && !edge) continue;  // the edge items hold small values and nulls too
            K x = gen(tx, n, edge, (uint64_t)(tx * 31 + ty)), y = gen(ty, n, edge, (uint64_t)(ty * 17 + tx + 5));
            std::vector<K> ya = atoms_of(ty);
            if (big) {  // above the split two atoms (the small sizes take every one): the first and a null
              size_t nul = ty == T_INT || ty == T_LONG ? 6 : 2;
              for (size_t i = 1; i < ya.size(); i++)
                if (i != nul) m0(ya[i]);
              ya = {ya[0], ya[nul]};
            }
            for (int o = 0; o < 8; o++) {
              SCOPED_TRACE(std::string("types ") + std::to_string(tx) + " " + opn[o] + " " + std::to_string(ty) +
                           " n " + std::to_string(n) + " edge " + std::to_string(edge) + " threads " + (th ? th : "all"));
              Got f = apply(ops[o], x, y, false), g = apply(ops[o], x, y, true);
              EXPECT_TRUE(f == g) << "vector with vector: " << f.err << " / " << g.err;
              for (K a : ya) {
                Got fa = apply(ops[o], x, a, false), ga = apply(ops[o], x, a, true);
                EXPECT_TRUE(fa == ga) << "vector with atom " << aval(a) << ": " << fa.err << " / " << ga.err;
                Got fb = apply(ops[o], a, x, false), gb = apply(ops[o], a, x, true);
                EXPECT_TRUE(fb == gb) << "atom " << aval(a) << " with vector: " << fb.err << " / " << gb.err;
                fast_seen += fa.err.empty();
              }
            }
            for (K a : ya) m0(a);
            m0(x), m0(y);
          }
        }
      }
    }
  }
  unsetenv("KORVI_THREADS");
  EXPECT_GT(fast_seen, 0);
}

// casts of temporal vectors done on the items, against the items computed one by one (the
// library's conversions are checked against them in the transcripts)
TEST_F(AriTemporal, ItemCasts) {
  for (const char* th : {"1", "3"}) {
    setenv("KORVI_THREADS", th, 1);
    for (uint64_t n : {(uint64_t)37, (uint64_t)1200007}) {
      K p = gen(T_TSTAMP, n, true, 3);
      for (uint64_t i = 0; i < n; i++)
        if (pJ(p)[i] != NJ && pJ(p)[i] > -100000000 && pJ(p)[i] < 100000000) pJ(p)[i] *= 1000000007;
      K d = tcst(T_DATEA, mR(p));
      ASSERT_NE(d, 0u);
      ASSERT_EQ(tp(d), T_DATE);
      for (uint64_t i = 0; i < n; i++) {
        int64_t v = pJ(p)[i], q = v == NJ ? NI32 : (v >= 0 ? v / DAY : -((-(v + 1)) / DAY) - 1);
        ASSERT_EQ(pI(d)[i], (int32_t)q) << v;
      }
      K s = tcst(T_TSPANA, mR(p));
      ASSERT_NE(s, 0u);
      EXPECT_EQ(tp(s), T_TSPAN);
      EXPECT_EQ(items(s), items(p));
      K b = tcst(T_TSTAMPA, mR(s));
      ASSERT_NE(b, 0u);
      EXPECT_EQ(tp(b), T_TSTAMP);
      EXPECT_EQ(items(b), items(p));
      tvk_fast_off = 1;
      EXPECT_EQ(tcst(T_DATEA, p), 0u);  // declines when the loops are off, the vector kept
      tvk_fast_off = 0;
      m0(d), m0(s), m0(b), m0(p);
    }
  }
  unsetenv("KORVI_THREADS");
}

// date - date and month - month: the width a sample of the differences gives, checked in the
// one pass and widened where the items do not fit it: differences that fit a byte, a short,
// an int; one that needs more, a null or an item past 2^30 (the infinities) at a position the
// sample skips; differences past 32 bits; vector with vector, with an atom and atom with
// vector, at 1, 3 and all threads, below and above the parallel split: the general loop's type
// and items
TEST_F(AriTemporal, DateDifferencesAtTheSampledWidth) {
  struct Shape { const char* what; int64_t span; int64_t at1; int64_t at3; bool same; };
  const Shape shapes[] = {
      {"bytes", 100, 0, 0, false},           {"shorts", 30000, 0, 0, false},
      {"ints", 3000000, 0, 0, false},        {"a wide one unsampled", 100, 100000, 0, false},
      {"a null unsampled", 100, NI32, 0, false},  {"infinities unsampled", 100, 2147483647, -2147483647, true},
      {"past 2^30 unsampled", 100, 1073741824, -1073741824, true}, {"at 2^30", 100, 1073741823, -1073741824, true},
      {"past 32 bits", 100, 2147483647, -2147483647, false},
  };
  int seen[8] = {};
  for (const char* th : {"1", "3", (const char*)nullptr}) {
    if (th) setenv("KORVI_THREADS", th, 1);
    else unsetenv("KORVI_THREADS");
    for (uint64_t n : {(uint64_t)7, (uint64_t)5000, (uint64_t)1100007}) {
      for (int t : {T_DATE, T_MONTH}) {
        for (const Shape& sh : shapes) {
          K x = an((uint32_t)n, t), y = an((uint32_t)n, t);
          uint64_t s = 77;
          for (uint64_t i = 0; i < n; i++) {
            s = s * 6364136223846793005ull + 1442695040888963407ull;
            int32_t base = 9000 + (int32_t)((s >> 40) % 1000);
            pI(x)[i] = base + (int32_t)((s >> 20) % (uint64_t)sh.span) - (int32_t)(sh.span / 2), pI(y)[i] = base;
          }
          // positions 1 and 3 of n >= 1024 lie between the sample's
          if (sh.at1) pI(x)[1] = (int32_t)sh.at1, pI(y)[1] = sh.same ? (int32_t)sh.at1 : 0;
          if (sh.at3) pI(x)[3] = (int32_t)sh.at3, pI(y)[3] = sh.same ? (int32_t)sh.at3 : 2147483647;
          SCOPED_TRACE(std::string(sh.what) + " n " + std::to_string(n) + " type " + std::to_string(t) + " threads " +
                       (th ? th : "all"));
          Got f = apply(sub, x, y, false), g = apply(sub, x, y, true);
          EXPECT_TRUE(f == g) << "vectors: " << f.type << " / " << g.type;
          if (f.type >= 4 && f.type <= 7) seen[f.type]++;
          for (int32_t a : {9000, NI32, 2147483647, -2147483647}) {
            if (n > 1000000 && (a == NI32 || a == -2147483647)) continue;
            K at = atm(t + 22, (uint32_t)a);
            Got fa = apply(sub, x, at, false), ga = apply(sub, x, at, true);
            EXPECT_TRUE(fa == ga) << "vector with atom " << a;
            Got fb = apply(sub, at, y, false), gb = apply(sub, at, y, true);
            EXPECT_TRUE(fb == gb) << "atom " << a << " with vector";
            m0(at);
          }
          m0(x), m0(y);
        }
      }
    }
  }
  unsetenv("KORVI_THREADS");
  for (int w = T_BYTE; w <= T_LONG; w++) EXPECT_GT(seen[w], 0) << "differences of width " << w;
}

// tbar (u; y): every temporal vector kind rounded down to multiples of u against the items one
// by one (the floored quotient times u in wrapping 64 bits, or y less the floored remainder
// with 'limit at the 32-bit null pattern and below), nulls and values at the ends of the
// storage, widths of 1, 7, 2^31-1, 2^31, 2^62 and 2^63-1, at 1, 3 and all threads below and
// above the parallel split; widths that are no positive int or long and y that is no temporal
// vector give 'type
typedef __int128 I128;
static K L(std::initializer_list<K> v) {  // a general list of the items given (consumed)
  K x = an((uint32_t)v.size(), T_LIST);
  uint32_t i = 0;
  for (K e : v) pK(x)[i++] = e;
  return x;
}
TEST_F(AriTemporal, TemporalBarAgainstTheItems) {
  auto fq = [](I128 v, I128 u) { I128 q = v / u; return q * u > v ? q - 1 : q; };
  const int kinds[] = {T_DATE, T_TIME, T_TSTAMP, T_MINUTE, T_SECOND, T_MONTH, T_TSPAN};
  const int64_t widths[] = {1, 7, 2147483647ll, 2147483648ll, 4611686018427387904ll, WJ};
  for (const char* th : {"1", "3", (const char*)nullptr}) {
    if (th) setenv("KORVI_THREADS", th, 1);
    else unsetenv("KORVI_THREADS");
    for (uint64_t n : {(uint64_t)41, (uint64_t)1100007}) {
      for (int t : kinds) {
        bool w64 = t == T_TSTAMP || t == T_TSPAN;
        K y = gen(t, n, true, (uint64_t)t);
        int64_t ends[] = {w64 ? WJ : 2147483647, w64 ? -WJ : -2147483647, -1, 0};
        for (int k = 0; k < 4; k++) {
          if (w64) pJ(y)[5 + k] = ends[k];
          else pI(y)[5 + k] = (int32_t)ends[k];
        }
        for (int64_t u : widths) {
          if (n > 1000 && u != 7 && u != WJ) continue;
          SCOPED_TRACE(std::string("type ") + std::to_string(t) + " width " + std::to_string(u) + " n " +
                       std::to_string(n) + " threads " + (th ? th : "all"));
          std::vector<int64_t> want(n);
          bool limit = false;
          for (uint64_t i = 0; i < n; i++) {
            int64_t v = w64 ? pJ(y)[i] : (pI(y)[i] == NI32 ? NJ : pI(y)[i]);
            if (v == NJ) { want[i] = w64 ? NJ : NI32; continue; }
            I128 r = fq(v, u) * u;
            if (w64) want[i] = (int64_t)(uint64_t)(unsigned __int128)r;
            else limit |= r <= (I128)NI32, want[i] = (int32_t)r;
          }
          K r = tbarC(L({u > 2147483647 ? aj(u) : ai((int32_t)u), mR(y)}));
          if (limit) {
            EXPECT_EQ(r, 0u);
            EXPECT_EQ(errname(), "'limit");
            err_clear();
            continue;
          }
          ASSERT_NE(r, 0u) << errname();
          EXPECT_EQ(tp(r), t);
          EXPECT_EQ(items(r), want);
          m0(r);
        }
        m0(y);
      }
    }
  }
  unsetenv("KORVI_THREADS");
  K d = an(3, T_DATE);
  for (int i = 0; i < 3; i++) pI(d)[i] = i;
  for (K u : {ai(0), ai(-2), aj(NJ), af(2.0)}) {
    EXPECT_EQ(tbarC(L({u, mR(d)})), 0u);
    EXPECT_EQ(errname(), "'type");
    err_clear();
  }
  EXPECT_EQ(tbarC(L({ai(2), ai(3)})), 0u);
  EXPECT_EQ(errname(), "'type");
  err_clear();
  K l = an(2, T_LONG);
  pJ(l)[0] = 1, pJ(l)[1] = 2;
  EXPECT_EQ(tbarC(L({ai(2), l})), 0u);
  EXPECT_EQ(errname(), "'type");
  err_clear();
  EXPECT_EQ(tbarC(mR(d)), 0u);
  EXPECT_EQ(errname(), "'type");
  err_clear();
  EXPECT_EQ(tbarC(L({ai(2), mR(d), ai(1)})), 0u);
  EXPECT_EQ(errname(), "'type");
  err_clear();
  m0(d);
}
