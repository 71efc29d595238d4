// Float arithmetic through the verb entries: IEEE results, NaN equal to NaN, the total order
// (NaN lowest, -0.0 = 0.0) for & | < >, float modulo, mixed int/float operands, the long
// mask path with its exact redo, and results equal at one thread and at many.
#include "tests/unit/ari_util.h"

// Runs the verbs on short float atoms and vectors, then on two vectors of 2,100,000 items, and
// compares with values worked out by hand or by plain C++. The helpers bits and fatom make results
// comparable, and fatom also gives up the reference it was passed. The verbs borrow the left
// operand and consume the right one, so a vector needed again on the right goes in through mR,
// which also stops the verb from reusing its storage for the result.
struct AriFloat : AriEnv {};
static uint64_t bits(double d) { uint64_t u; memcpy(&u, &d, 8); return u; }
static double fatom(K r) { double d = bxf(r); m0(r); return d; }

TEST_F(AriFloat, AtomsAndMixedOperands) {
  EXPECT_EQ(fatom(add(af(1.5), af(2.25))), 3.75);
  EXPECT_EQ(fatom(sub(ai(1), af(0.5))), 0.5);
  EXPECT_EQ(fatom(mul(af(2), aj(3))), 6.0);
  EXPECT_TRUE(isinf(fatom(dvd(af(1.0), ai(0)))));
  EXPECT_TRUE(isnan(fatom(add(af(nanf64()), ai(1)))));
  K r = add(ai(1), fvec({1.5, 2.5}));
  EXPECT_EQ(fitems(r), (std::vector<double>{2.5, 3.5}));
  m0(r);
  r = sub(fvec({1.5, 2.5}), ai(1));
  EXPECT_EQ(fitems(r), (std::vector<double>{0.5, 1.5}));
  m0(r);
  r = sub(af(10), fvec({1, 2}));
  EXPECT_EQ(fitems(r), (std::vector<double>{9, 8}));
  m0(r);
  r = dvd(fvec({1, 2}), af(4));
  EXPECT_EQ(fitems(r), (std::vector<double>{0.25, 0.5}));
  m0(r);
  r = dvd(af(1), fvec({4, 0}));
  EXPECT_EQ(pF(r)[0], 0.25);
  EXPECT_TRUE(isinf(pF(r)[1]));
  m0(r);
  r = mul(vec(T_BYTE, {1, 2}), fvec({0.5, 0.5}));
  EXPECT_EQ(fitems(r), (std::vector<double>{0.5, 1}));
  m0(r);
  EXPECT_ERR(add(fvec({1, 2, 3}), fvec({1, 2, 3, 4})), "'length");
  EXPECT_ERR(eql(fvec({1, 2, 3}), fvec({1, 2, 3, 4})), "'length");
  EXPECT_ERR(add(af(1), asym(us("a"))), "'type");
}

TEST_F(AriFloat, EqualityAndOrderWithNaNAndNegativeZero) {
  double N = nanf64();
  EXPECT_ATOM(eql(af(N), af(N)), T_IA, 1);
  EXPECT_ATOM(eql(af(-0.0), af(0.0)), T_IA, 1);
  EXPECT_ATOM(ltu(af(N), af(1.0)), T_IA, 1);
  EXPECT_ATOM(ltu(af(-0.0), af(0.0)), T_IA, 0);
  // NaN is below even minus infinity, so -INFINITY counts as greater.
  EXPECT_ATOM(gtu(af(-INFINITY), af(N)), T_IA, 1);
  EXPECT_EQ(fatom(mxu(af(N), af(1.0))), 1.0);
  EXPECT_TRUE(isnan(fatom(mnu(af(N), af(1.0)))));
  EXPECT_VEC(eql(fvec({N, 1, -0.0}), fvec({N, 2, 0.0})), T_BYTE, 1, 0, 1);
  EXPECT_VEC(eql(af(N), fvec({N, 1})), T_BYTE, 1, 0);
  EXPECT_VEC(eql(fvec({0.0, 1}), af(-0.0)), T_BYTE, 1, 0);
  // Only the NaN item is below 0.0; -0.0 ties with it and gives 0.
  EXPECT_VEC(ltu(fvec({N, 1, -0.0, 3}), af(0.0)), T_BYTE, 1, 0, 0, 0);
  EXPECT_VEC(gtu(af(0.0), fvec({N, 1, -0.0})), T_BYTE, 1, 0, 0);
  EXPECT_VEC(ltu(fvec({1, 2}), vec(T_LONG, {2, 2})), T_BYTE, 1, 0);
  K r = mxu(fvec({N, -0.0, 5}), af(0.0));
  ASSERT_EQ(tp(r), T_FLOAT);
  EXPECT_EQ(bits(pF(r)[0]), 0u);  // +0.0: zeros come back as 0.0
  EXPECT_EQ(bits(pF(r)[1]), 0u);
  EXPECT_EQ(pF(r)[2], 5.0);
  m0(r);
  // The smaller of NaN and 2 is the NaN, and it must carry the exact NF_BITS pattern, which isnan
  // alone would not show.
  r = mnu(fvec({N, 1}), fvec({2, 0}));
  EXPECT_EQ(bits(pF(r)[0]), NF_BITS);
  EXPECT_EQ(pF(r)[1], 0.0);
  m0(r);
}

TEST_F(AriFloat, FloatModulo) {
  // The remainder takes the sign of the left operand: -1.5 - 7 * floor(-1.5 / 7) = -1.5 + 7 = 5.5.
  EXPECT_EQ(fatom(exc(ai(7), af(-1.5))), 5.5);
  EXPECT_EQ(bits(fatom(exc(ai(7), af(-7.0)))), 0u);
  // A negative zero passes through with its sign, while -7.0 above gives +0.0; only the bit
  // patterns tell the two apart.
  EXPECT_EQ(bits(fatom(exc(ai(7), af(-0.0)))), bits(-0.0));
  EXPECT_TRUE(isnan(fatom(exc(ai(7), af(nanf64())))));
  K r = exc(ai(2), fvec({3.5, -0.5}));
  EXPECT_EQ(fitems(r), (std::vector<double>{1.5, 1.5}));
  m0(r);
  // Modulo by 0 returns the right operand unchanged.
  EXPECT_EQ(fatom(exc(ai(0), af(2.5))), 2.5);
  EXPECT_ERR(exc(ai(-2), af(1.5)), "'nyi");
  EXPECT_ERR(exc(af(1.5), af(2.0)), "'type");
}

TEST_F(AriFloat, InPlaceOnlyWhenUnshared) {
  K v = fvec({1, 2});
  mR(v);
  K r = add(af(1), v);
  EXPECT_NE(r, v);
  EXPECT_EQ(fitems(v), (std::vector<double>{1, 2}));
  m0(r);
  r = add(af(1), v);  // now unique
  EXPECT_EQ(r, v);
  EXPECT_EQ(fitems(r), (std::vector<double>{2, 3}));
  m0(r);
}

TEST_F(AriFloat, LongVectorsMaskPathAndThreads) {
  uint32_t n = 2100000;
  K x = an(n, T_FLOAT), y = an(n, T_FLOAT);
  // All items are small whole numbers, x in -500..499 and y in -400..596, so sums, differences and
  // products by 3 are exact.
  for (uint32_t i = 0; i < n; i++) pF(x)[i] = (double)((i * 7919u) % 1000) - 500, pF(y)[i] = (double)(i % 997) - 400;
  pF(x)[12345] = nanf64();  // forces the exact redo of the fast mask
  pF(y)[7] = -0.0;
  K r[2][6];
  for (int k = 0; k < 2; k++) {
    setenv("KORVI_THREADS", k ? "8" : "1", 1);
    r[k][0] = ltu(x, af(10));
    r[k][1] = gtu(x, mR(y));
    r[k][2] = eql(x, mR(y));
    r[k][3] = add(x, mR(y));
    r[k][4] = mul(af(3), mR(y));
    r[k][5] = sub(af(3), mR(y));
  }
  unsetenv("KORVI_THREADS");
  for (int j = 0; j < 6; j++) {
    ASSERT_NE(r[0][j], 0u);
    uint64_t b = vbytes(tp(r[0][j]), n);
    // Comparing bytes instead of doubles lets the NaN at 12345 match itself; the size follows the
    // result type, since masks hold one byte an item and sums eight.
    EXPECT_EQ(0, memcmp(pG(r[0][j]), pG(r[1][j]), b)) << j;
  }
  EXPECT_EQ(pG(r[0][0])[12345], 1);  // NaN is below everything
  // x[7] is 433 - 500 = -67, which is not above the -0.0 in y, so the expected byte is 0.
  EXPECT_EQ(pG(r[0][1])[7], pF(x)[7] > 0);
  for (uint32_t i = 1; i < n; i += 9973) {
    if (i == 12345) continue;
    EXPECT_EQ(pG(r[0][0])[i], pF(x)[i] < 10);
    EXPECT_EQ(pG(r[0][2])[i], pF(x)[i] == pF(y)[i]);
    EXPECT_EQ(pF(r[0][3])[i], pF(x)[i] + pF(y)[i]);
    EXPECT_EQ(pF(r[0][5])[i], 3 - pF(y)[i]);
  }
  for (int k = 0; k < 2; k++) for (int j = 0; j < 6; j++) m0(r[k][j]);
  m0(x), m0(y);
}
