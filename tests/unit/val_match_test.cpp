// Deep match, the float order key and the total order of values across types.
#include "val_util.h"
#include "arith/simd.h"
#include <algorithm>
#include <vector>

// Builds pairs of values, asks the runtime whether they match or which sorts first, and checks the
// answer against a fixed expectation. mtc_ decides the match, fkey turns a float into a signed
// integer that sorts like the float, and qA, qV and qD return an order below, at or above zero.
// Heap values are owned by the test that builds them and go back through m0, so a value added to a
// test must join its release.
struct ValMatch : ValTest {};

TEST_F(ValMatch, Atoms) {
  K a = af(0.0), b = af(-0.0), n1 = af(nanf64()), n2 = abox(T_FA, (int64_t)0xfff0000000000123ull);
  // Two NaNs with different bits: abox stores the raw pattern 0xfff0000000000123 as a float atom,
  // so this match shows that the payload is ignored.
  EXPECT_TRUE(mtc_(a, b));
  EXPECT_TRUE(mtc_(n1, n2));
  K l = aj(5), f = af(1.0);
  EXPECT_TRUE(mtc_(l, ai(5)));
  EXPECT_FALSE(mtc_(ai(1), f));
  EXPECT_FALSE(mtc_(ai(1), ai(2)));
  EXPECT_TRUE(mtc_(sy("abc"), sy("abc")));
  EXPECT_FALSE(mtc_(atm(T_DATEA, 1), ai(1)));
  EXPECT_EQ(mtc(a, mR(b)), ai(1));
  m0(a), m0(b), m0(n1), m0(n2), m0(l), m0(f);
}

TEST_F(ValMatch, Vectors) {
  // Each row owns x and y, which the loop below releases; m is the expected answer. Integer width
  // and storage do not count, so bits 1 0 1 match bytes 1 0 1, but a general list holding 1 and 2
  // differs from the int vector 1 2.
  struct { K x, y; int m; } c[] = {
      {vF({1, nanf64(), -0.0}), vF({1, nanf64(), 0.0}), 1},
      {vG({1, 2, 3}), vJ({1, 2, 3}), 1},
      {vB({1, 0, 1}), vG({1, 0, 1}), 1},
      {vB({1, 0, 1}), vI({1, 0, 2}), 0},
      {aE(0, 3), vJ({0, 1, 2}), 1},
      {vJ({0, 1, 2}), aE(0, 3), 1},
      {aE(0, 3), aE(0, 3), 1},
      {aE(0, 3), aE(1, 4), 0},
      {lst({ai(1), ai(2)}), vI({1, 2}), 0},
      {an(0, T_INT), an(0, T_SHORT), 1},
      {vC("ab"), vC("ab"), 1},
      {vC("ab"), vC("abc"), 0},
      {vS({"a"}), vS({"b"}), 0},
      {lst({vJ({1}), lst({vC("x"), sy("y")})}), lst({vJ({1}), lst({vC("x"), sy("y")})}), 1},
      {lst({vJ({1}), lst({vC("x"), sy("y")})}), lst({vJ({1}), lst({vC("x"), sy("z")})}), 0},
      {dct(vS({"a"}), vJ({1})), dct(vS({"a"}), vJ({1})), 1},
      {dct(vS({"a"}), vJ({1})), dct(vS({"b"}), vJ({1})), 0},
      {tbl(vS({"a"}), lst({vF({-0.0})})), tbl(vS({"a"}), lst({vF({0.0})})), 1},
  };
  for (auto& e : c) {
    EXPECT_EQ(mtc_(e.x, e.y), e.m);
    m0(e.x), m0(e.y);
  }
  // empty lists match only with matching prototypes
  K p = aA0(0), q = aA0(0);
  // An empty general list still holds a prototype in slot 0, so the old one is released before the
  // slot is overwritten.
  m0(pK(q)[0]);
  pK(q)[0] = ai(0);
  EXPECT_FALSE(mtc_(p, q));
  K r = aA0(0);
  EXPECT_TRUE(mtc_(p, r));
  m0(p), m0(q), m0(r);
  // bits beyond the count are ignored
  K b1 = vB({1, 0, 1, 1, 0, 0, 1, 0, 1, 1}), b2 = vB({1, 0, 1, 1, 0, 0, 1, 0, 1, 1});
  // Ten bits fill byte 0 and the two low bits of byte 1, so 0xfc touches just the six unused ones;
  // the later xor with 1 flips item 8, which counts.
  pG(b2)[1] |= 0xfc;
  EXPECT_TRUE(mtc_(b1, b2));
  pG(b2)[1] ^= 1;
  EXPECT_FALSE(mtc_(b1, b2));
  m0(b1), m0(b2);
}

TEST_F(ValMatch, FloatOrderKey) {
  double inf = 1.0 / 0.0;
  EXPECT_EQ((uint64_t)fkey(nanf64()), 0x8007FFFFFFFFFFFEull);
  EXPECT_EQ((uint64_t)fkey(-inf), 0x801FFFFFFFFFFFFDull);
  // Non-negative floats fit bits plus this offset: inf, 0x7FF0000000000000, plus 0xFFFFFFFFFFFFE
  // gives 0x7FFFFFFFFFFFFFFE.
  EXPECT_EQ((uint64_t)fkey(0.0), 0xFFFFFFFFFFFFEull);
  EXPECT_EQ((uint64_t)fkey(inf), 0x7FFFFFFFFFFFFFFEull);
  EXPECT_EQ(fkey(-0.0), fkey(0.0));
  EXPECT_EQ(fkey(u2f(0xfff8000000000001ull)), fkey(nanf64()));
  double vs[] = {nanf64(), -inf, -1e300, -1, -1e-310, 0, 1e-310, 1, 2, 1e300, inf};
  for (size_t i = 0; i + 1 < sizeof vs / sizeof vs[0]; i++) {
    EXPECT_LT(fkey(vs[i]), fkey(vs[i + 1])) << vs[i];
    EXPECT_EQ(qf(vs[i], vs[i + 1]), -1);
    // Compared as bits, because as doubles NaN is unequal to itself and -0.0 equals 0.0.
    EXPECT_EQ(f2u(fkey_inv(fkey(vs[i]))), fcanon(vs[i])) << i;
  }
  // The trip through long keys drops the sign of the zero and the payload of the NaN: they come
  // back as bits 0 and NF_BITS.
  K v = of1(vF({-0.0, u2f(0xfff0000000000001ull), 2.5}));
  EXPECT_EQ(tp(v), T_LONG);
  K w = of0(v);
  ASSERT_EQ(tp(w), T_FLOAT);
  EXPECT_EQ(f2u(pF(w)[0]), 0u);
  EXPECT_EQ(f2u(pF(w)[1]), NF_BITS);
  EXPECT_EQ(pF(w)[2], 2.5);
  m0(w);
  K a = of0(ai((int32_t)0));
  EXPECT_EQ(tp(a), T_FA);
  m0(a);
}

TEST_F(ValMatch, TotalOrder) {
  // the type letter decides first: float atoms before int atoms before symbols
  K f = af(2.0);
  std::vector<K> xs = {sy("a"), ai(1), f};
  std::sort(xs.begin(), xs.end(), [](K a, K b) { return qA(a, b) < 0; });
  EXPECT_EQ(xs[0], f);
  EXPECT_EQ(xs[1], ai(1));
  EXPECT_EQ(xs[2], sy("a"));
  K ab = vC("ab"), abc = vC("abc"), abd = vC("abd"), hi = aCn("\xff", 1);
  EXPECT_LT(qA(ab, abc), 0);
  EXPECT_LT(qA(abc, abd), 0);
  EXPECT_GT(qA(hi, abd), 0);  // unsigned bytes
  EXPECT_GT(qA(sy("b"), sy("a")), 0);
  EXPECT_LT(qA(sy("longname_a"), sy("longname_b")), 0);
  EXPECT_LT(qA(sy(""), sy("a")), 0);
  K nj = aj(NJ), one = aj(1), nn_ = af(nanf64()), ninf = af(-1.0 / 0.0);
  EXPECT_LT(qA(nj, ai(-5)), 0);
  EXPECT_LT(qA(nn_, ninf), 0);
  // Order 0 agrees with match here: long 1 and int 1 tie despite their widths.
  EXPECT_EQ(qA(one, ai(1)), 0);
  EXPECT_LT(qA(atm(T_DATEA, (uint32_t)NI32), atm(T_DATEA, 0)), 0);
  // vectors before atoms; lists by items then length
  K v = vJ({1, 2}), w = vJ({1, 3}), u = vG({1, 2, 0});
  EXPECT_LT(qA(v, ai(0)), 0);
  EXPECT_LT(qA(v, w), 0);
  EXPECT_LT(qA(v, u), 0);  // same letter I: item by item, then the shorter first
  EXPECT_EQ(qV(v, v), 0);
  K l1 = lst({ai(1), vC("b")}), l2 = lst({ai(1), vC("c")});
  EXPECT_LT(qA(l1, l2), 0);
  EXPECT_LT(qV(l1, l2), 0);
  K fz = vF({-0.0}), fp = vF({0.0});
  EXPECT_EQ(qV(fz, fp), 0);
  K d1 = dct(vS({"a"}), vJ({1})), d2 = dct(vS({"a"}), vJ({2}));
  EXPECT_LT(qA(d1, d2), 0);
  EXPECT_EQ(qD(d1, d1), 0);
  K e1 = aA0(0), e2 = aA0(0);
  m0(pK(e2)[0]);
  pK(e2)[0] = ai(0);
  EXPECT_NE(qA(e1, e2), 0);  // empty lists by their prototypes
  for (K k : {f, ab, abc, abd, hi, nj, one, nn_, ninf, v, w, u, l1, l2, fz, fp, d1, d2, e1, e2}) m0(k);
}

TEST_F(ValMatch, MixedTemporalKeys) {
  K keys, cls;
  K l = lst({atm(T_DATEA, 3), af(1.5), ai(2), abox(T_TSTAMPA, 9), atm(T_TIMEA, 4)});
  int fl = kK(l, &keys, &cls);
  EXPECT_EQ(fl, 31);
  ASSERT_NE(keys, (K)0);
  EXPECT_EQ(pJ(keys)[0], 3);
  // A float enters as its fkey, so it can share one vector of signed 64-bit keys with the date's
  // plain 3.
  EXPECT_EQ(pJ(keys)[1], fkey(1.5));
  EXPECT_EQ(pG(cls)[3], 3);
  m0(keys), m0(cls), m0(l);
  K m = lst({af(1), ai(2)});
  // A float with an int, and below a date with a symbol, give 0; keys and cls are read and
  // released only after the nonzero return above.
  EXPECT_EQ(kK(m, &keys, &cls), 0);
  m0(m);
  K s = lst({atm(T_DATEA, 3), sy("a")});
  EXPECT_EQ(kK(s, &keys, &cls), 0);
  m0(s);
}

// match and rank walk deep nests without exhausting the C stack
TEST_F(ValMatch, DeepNesting) {
  K a = vJ({1}), b = vJ({1});
  for (int i = 0; i < 300000; i++) a = aA1(a), b = aA1(b);
  EXPECT_TRUE(mtc_(a, b));
  EXPECT_EQ(rnk(a), 300001);
  EXPECT_EQ(depth(a), 300001u);
  // c differs from a only in its innermost item, so the walk must reach the bottom before it can
  // answer.
  K c = vJ({2});
  for (int i = 0; i < 300000; i++) c = aA1(c);
  EXPECT_FALSE(mtc_(a, c));
  EXPECT_EQ(qA(a, b), 0);
  EXPECT_LT(qA(a, c), 0);
  EXPECT_GT(qV(c, a), 0);
  // lst takes over the reference it is given, so mR keeps a valid for its own release below. The
  // items nest 300001 and 1 deep, hence rank -1.
  K r = lst({mR(a), vJ({1})});  // ragged at the top
  EXPECT_EQ(rnk(r), -1);
  m0(r), m0(a), m0(b), m0(c);
}
