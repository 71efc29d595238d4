// Integer arithmetic through the verb entries: atoms, vectors at every storage width,
// widening on overflow, nulls, floor modulo and division, min/max, comparisons, chars,
// ranges, bool vectors, symbols and the errors.
#include "tests/unit/ari_util.h"

// Feeds the verbs integer, char, range, bool and symbol operands and pins the result's type
// together with its items, because the choice of storage width is part of the contract. A right
// operand is consumed and may be overwritten for the result, while a left one is borrowed; hence
// mR wherever a right operand is needed again, and m0 on what is left over. Two tests touch state
// that outlives a call, aop and KORVI_THREADS, and put it back before they end.
struct AriInt : AriEnv {};

TEST_F(AriInt, AtomArithmeticAndBoxing) {
  // One past the largest int moves the result to a boxed long, and the next line shows the way
  // back: 2147483648 - 1 fits an int again and returns as T_IA.
  EXPECT_ATOM(add(ai(2147483647), ai(1)), T_JA, 2147483648ll);
  EXPECT_ATOM(sub(aj(2147483648ll), ai(1)), T_IA, 2147483647);
  EXPECT_ATOM(mul(ai(65536), ai(65536)), T_JA, 4294967296ll);
  EXPECT_ATOM(add(aj(WJ), ai(1)), T_JA, NJ);  // wraps to the null pattern
  // The boxed null stays on the left through the following calls, which only borrow it, and is
  // released once after the division.
  K n = aj(NJ);
  EXPECT_ATOM(add(n, ai(1)), T_JA, NJ);
  EXPECT_ATOM(sub(n, ai(1)), T_JA, NJ);
  EXPECT_ATOM(mul(n, ai(2)), T_JA, NJ);
  EXPECT_ATOM(exc(n, ai(7)), T_JA, NJ);
  EXPECT_ATOM(mnu(n, ai(1)), T_JA, NJ);
  // Null orders below all numbers, so it wins the minimum and loses the maximum; the winning 1
  // comes back as a plain int atom.
  EXPECT_ATOM(mxu(n, ai(1)), T_IA, 1);
  // Division gives floats even for two integers, so a null operand has to turn into NaN.
  K q = dvd(n, ai(2));
  ASSERT_EQ(tp(q), T_FA);
  EXPECT_TRUE(isnan(bxf(q)));
  m0(q);
  q = dvd(ai(1), ai(0));
  EXPECT_TRUE(isinf(bxf(q)) && bxf(q) > 0);
  m0(q);
  m0(n);
  EXPECT_ATOM(ltu(ai(-1), ai(1)), T_IA, 1);
  EXPECT_ATOM(gtu(ai(-1), ai(1)), T_IA, 0);
  EXPECT_ATOM(eql(ai(3), aj(3)), T_IA, 1);
}

TEST_F(AriInt, FloorModuloAndDivisionAtoms) {
  // x picks the operation: positive is the floored remainder of y, negative is floor(y / -x), and
  // 0 returns y. So 3 with -7 gives -7 + 9 = 2, and -4 with -7 gives floor(-1.75) = -2, where C++
  // division would truncate to -1.
  struct { int64_t x, y, r; } cases[] = {
      {3, -7, 2}, {-3, 7, 2}, {-3, -7, -3}, {0, -7, -7}, {3, 10, 1}, {-4, -7, -2},
      {7, INT64_MIN + 1, 0}, {-1, 5, 5}, {-2, -1, -1}, {2, -1, 1}};
  for (auto c : cases) {
    K r = mod(aint(c.x), aint(c.y));
    ASSERT_NE(r, 0u);
    EXPECT_EQ(aval(r), c.r) << c.x << "!" << c.y;
    m0(r);
  }
  // INT64_MIN / -1 traps on x86: here it is the floor division of a boxed long by 1
  EXPECT_ATOM(mod(ai(-1), aj(INT64_MIN + 1)), T_JA, INT64_MIN + 1);
}

TEST_F(AriInt, ScalarVectorAtEachWidthWithWidening) {
  EXPECT_VEC(add(ai(100), vec(T_BYTE, {1, 2, 3})), T_BYTE, 101, 102, 103);
  // 100 + 27 = 127 still fits a byte but 100 + 28 = 128 does not, so one item widens the whole
  // vector to shorts.
  EXPECT_VEC(add(ai(100), vec(T_BYTE, {27, 28})), T_SHORT, 127, 128);
  EXPECT_VEC(add(ai(1000), vec(T_BYTE, {1})), T_SHORT, 1001);
  EXPECT_VEC(add(ai(1), vec(T_BYTE, {127})), T_SHORT, 128);
  EXPECT_VEC(add(ai(1), vec(T_SHORT, {32767})), T_INT, 32768);
  EXPECT_VEC(add(ai(1), vec(T_INT, {2147483647})), T_LONG, 2147483648ll);
  // Longs have nothing wider to move to: WJ + 1 wraps onto the null pattern, and a null stays null
  // instead of becoming NJ + 1.
  EXPECT_VEC(add(ai(1), vec(T_LONG, {WJ, NJ, 5})), T_LONG, NJ, NJ, 6);
  EXPECT_VEC(sub(vec(T_BYTE, {0, 1}), ai(-128)), T_SHORT, 128, 129);
  EXPECT_VEC(sub(ai(0), vec(T_BYTE, {-128})), T_SHORT, 128);
  EXPECT_VEC(sub(vec(T_BYTE, {10, 20}), ai(5)), T_BYTE, 5, 15);
  EXPECT_VEC(mul(ai(2), vec(T_BYTE, {64, 1})), T_SHORT, 128, 2);
  // 65536 * 32768 is 2^31, one more than an int holds.
  EXPECT_VEC(mul(ai(65536), vec(T_INT, {32768})), T_LONG, 2147483648ll);
  EXPECT_VEC(mul(vec(T_SHORT, {300}), ai(300)), T_INT, 90000);
  K n = aj(NJ);
  // A null atom forces long storage whatever the vector's width, since the null is a 64-bit
  // pattern.
  EXPECT_VEC(add(n, vec(T_BYTE, {1, 2})), T_LONG, NJ, NJ);
  EXPECT_VEC(mul(n, vec(T_SHORT, {1})), T_LONG, NJ);
  m0(n);
  // With no items to overflow, an empty vector keeps its type.
  EXPECT_VEC(add(ai(5), vec(T_INT, {})), T_INT);
}

TEST_F(AriInt, InPlaceResultIsRestoredOnOverflowAndSharedLeftAlone) {
  K y = vec(T_BYTE, {27, 28});
  mR(y);  // shared: must be left as it is
  EXPECT_VEC(add(ai(100), y), T_SHORT, 127, 128);
  EXPECT_EQ(items(y), (std::vector<int64_t>{27, 28}));
  m0(y);
  K z = vec(T_BYTE, {1, 100});  // unique: written in place, then widened from its old items
  // The first item is already 101 when 100 + 100 fails to fit a byte. Unless the old items are put
  // back before the wider pass, 100 would be added twice and the first item would read 201.
  EXPECT_VEC(add(ai(100), z), T_SHORT, 101, 200);
  K v = vec(T_SHORT, {1, 2});
  // Reusing the vector must not carry its sorted mark along, so the attribute has to be 0 on the
  // result even though the items happen to stay in order.
  HD(v)->attr = A_SORTED;
  K r = add(ai(1), v);
  EXPECT_EQ(r, v);
  EXPECT_EQ(HD(r)->attr, 0);
  m0(r);
}

TEST_F(AriInt, VectorVectorAtEachWidth) {
  EXPECT_VEC(add(vec(T_BYTE, {1, 2}), vec(T_BYTE, {3, 4})), T_BYTE, 4, 6);
  EXPECT_VEC(add(vec(T_BYTE, {127, 2}), vec(T_BYTE, {1, 4})), T_SHORT, 128, 6);
  EXPECT_VEC(sub(vec(T_BYTE, {-128}), vec(T_BYTE, {1})), T_SHORT, -129);
  EXPECT_VEC(add(vec(T_BYTE, {1}), vec(T_LONG, {NJ})), T_LONG, NJ);
  // The smallest int minus 1 leaves 32 bits, so two operands of int width or less end in longs.
  EXPECT_VEC(sub(vec(T_INT, {-2147483647 - 1}), vec(T_SHORT, {1})), T_LONG, -2147483649ll);
  // 200 * 200 = 40000 exceeds 32767 and takes the small product 9 to int storage with it.
  EXPECT_VEC(mul(vec(T_SHORT, {200, 3}), vec(T_SHORT, {200, 3})), T_INT, 40000, 9);
  EXPECT_VEC(mul(vec(T_INT, {65536}), vec(T_INT, {65536})), T_LONG, 4294967296ll);
  EXPECT_VEC(mul(vec(T_LONG, {NJ, 3}), vec(T_BYTE, {2, 3})), T_LONG, NJ, 9);
  K x = vec(T_LONG, {1, 2});
  EXPECT_VEC(add(x, x), T_LONG, 2, 4);  // the same vector on both sides (y borrowed twice)
  EXPECT_ERR(add(vec(T_LONG, {1, 2, 3}), vec(T_LONG, {1, 2, 3, 4})), "'length");
  m0(x);
  K d = dvd(vec(T_LONG, {1, NJ}), vec(T_BYTE, {0, 2}));
  ASSERT_EQ(tp(d), T_FLOAT);
  EXPECT_TRUE(isinf(pF(d)[0]));
  EXPECT_TRUE(isnan(pF(d)[1]));
  m0(d);
  d = dvd(vec(T_SHORT, {3}), ai(2));
  EXPECT_EQ(fitems(d), (std::vector<double>{1.5}));
  m0(d);
}

TEST_F(AriInt, ModuloVectorsAndResultWidths) {
  // A positive divisor bounds the result: remainders by 3 are 0 to 2, so long input shrinks to
  // bytes.
  EXPECT_VEC(mod(ai(3), vec(T_LONG, {-7, -1, 0, 1, 7})), T_BYTE, 2, 2, 0, 1, 1);
  // A negative divisor means floor division, whose quotients can be as large as the input, so the
  // long type is kept.
  EXPECT_VEC(mod(ai(-3), vec(T_LONG, {-7, -1, 0, 1, 7})), T_LONG, -3, -1, 0, 0, 2);
  EXPECT_VEC(mod(ai(-3), vec(T_BYTE, {-7, -1, 0, 1, 7})), T_BYTE, -3, -1, 0, 0, 2);
  EXPECT_VEC(mod(ai(-4), vec(T_SHORT, {-7, 7})), T_SHORT, -2, 1);
  EXPECT_VEC(mod(ai(8), vec(T_LONG, {-1, 9, 16})), T_BYTE, 7, 1, 0);
  // Remainders by 1000 reach 999, which needs shorts; by 128 they reach only 127, which still fits
  // a byte.
  EXPECT_VEC(mod(ai(1000), vec(T_LONG, {-1, 2001})), T_SHORT, 999, 1);
  EXPECT_VEC(mod(aj(2147483648ll), vec(T_BYTE, {-1})), T_INT, 2147483647);
  EXPECT_VEC(mod(ai(128), vec(T_LONG, {-1, 129})), T_BYTE, 127, 1);
  // A null item overrides the narrow type the divisor allows, as only longs can hold it; without
  // the null the next case returns bytes.
  EXPECT_VEC(mod(ai(10), vec(T_LONG, {NJ, 13})), T_LONG, NJ, 3);
  EXPECT_VEC(mod(ai(10), vec(T_LONG, {-1, 13})), T_BYTE, 9, 3);
  K n = aj(NJ);
  EXPECT_VEC(mod(n, vec(T_BYTE, {1, 2})), T_LONG, NJ, NJ);
  m0(n);
  EXPECT_VEC(mod(ai(-1), vec(T_INT, {5, -5})), T_INT, 5, -5);
  EXPECT_VEC(mod(ai(-100), vec(T_INT, {5, -5})), T_INT, 0, -1);
  EXPECT_VEC(mod(ai(0), vec(T_SHORT, {5, -5})), T_SHORT, 5, -5);
  // The codes of a and b are 97 and 98, leaving 7 and 8.
  EXPECT_VEC(mod(ai(10), cvec("ab")), T_BYTE, 7, 8);
  K c = an(1, T_CHAR);
  pG(c)[0] = 200;  // counts as -56
  // -56 + 60 = 4, where an unsigned reading of 200 would leave 0.
  EXPECT_VEC(mod(ai(10), c), T_BYTE, 4);
  // The divisor alone sets the type here, so empty long input still gives an empty byte vector.
  EXPECT_VEC(mod(ai(5), vec(T_LONG, {})), T_BYTE);
  // divisors that reach the hardware division never trap
  EXPECT_VEC(mod(aj(INT64_MIN + 1), vec(T_LONG, {INT64_MIN + 1, -1, WJ})), T_LONG, -1, -1, 1);
  EXPECT_VEC(mod(ai(7), vec(T_LONG, {INT64_MIN + 1})), T_BYTE, 0);
  // two vectors (only direct callers send these): item by item
  EXPECT_VEC(mod(vec(T_LONG, {3, -3}), vec(T_LONG, {-7, -7})), T_BYTE, 2, -3);
}

TEST_F(AriInt, BangSystemCodesAndDicts) {
  // -3 on the left is a system code, not floor division (that is fdv's business)
  K r = exc(ai(-3), ai(7));
  // Either a char vector or an error is accepted; what matters is that the call does not return
  // the floor division 7 / 3 = 2.
  if (r) {
    EXPECT_EQ(tp(r), T_CHAR);
    m0(r);
  } else {
    err_clear();
  }
  // This negative left operand does mean floor division: floor(7 / 2) = 3.
  EXPECT_ATOM(exc(ai(-2), ai(7)), T_IA, 3);
  EXPECT_ATOM(exc(ai(3), ai(10)), T_IA, 1);
  EXPECT_ATOM(exc(ai(0), ai(10)), T_IA, 10);
  EXPECT_ATOM(exc(ac('2'), ai(10)), T_IA, 10);  // modulo by 50
  K k = vec(T_LONG, {1, 2, 3});
  // A vector on the left pairs keys with values instead of taking remainders; k is only borrowed,
  // so it serves again for the length error.
  K d = exc(k, vec(T_LONG, {4, 5, 6}));
  ASSERT_NE(d, 0u);
  EXPECT_EQ(tp(d), T_DICT);
  m0(d);
  EXPECT_ERR(exc(k, vec(T_LONG, {4, 5})), "'length");
  m0(k);
  EXPECT_ERR(exc(af(1.5), ai(2)), "'type");
  EXPECT_ERR(exc(atm(T_DATEA, 1), ai(2)), "'type");
}

TEST_F(AriInt, MinMaxAtEachWidth) {
  EXPECT_VEC(mnu(ai(5), vec(T_BYTE, {1, 9})), T_BYTE, 1, 5);
  EXPECT_VEC(mxu(ai(5), vec(T_BYTE, {1, 9})), T_BYTE, 5, 9);
  // The bound 1000 does not fit a byte, so the result is shorts even though the items chosen, 1
  // and -9, would fit.
  EXPECT_VEC(mnu(ai(1000), vec(T_BYTE, {1, -9})), T_SHORT, 1, -9);
  EXPECT_VEC(mxu(ai(1000), vec(T_BYTE, {1, -9})), T_SHORT, 1000, 1000);
  K n = aj(NJ);
  EXPECT_VEC(mxu(n, vec(T_LONG, {1, NJ})), T_LONG, 1, NJ);
  EXPECT_VEC(mnu(n, vec(T_LONG, {1, 2})), T_LONG, NJ, NJ);
  m0(n);
  EXPECT_VEC(mnu(vec(T_BYTE, {1, 9}), vec(T_LONG, {5, 5})), T_LONG, 1, 5);
  EXPECT_VEC(mxu(vec(T_INT, {1, 9}), vec(T_SHORT, {5, 5})), T_INT, 5, 9);
  EXPECT_VEC(mxu(vec(T_INT, {-1}), ai(-5)), T_INT, -1);
}

TEST_F(AriInt, ComparisonsAtEachWidth) {
  // Relies on the integer vector types having consecutive codes from T_BYTE to T_LONG.
  for (int t = T_BYTE; t <= T_LONG; t++) {
    EXPECT_VEC(ltu(ai(2), vec(t, {1, 2, 3})), T_BYTE, 0, 0, 1);
    EXPECT_VEC(gtu(ai(2), vec(t, {1, 2, 3})), T_BYTE, 1, 0, 0);
    EXPECT_VEC(eql(ai(2), vec(t, {1, 2, 3})), T_BYTE, 0, 1, 0);
    EXPECT_VEC(ltu(vec(t, {1, 2, 3}), ai(2)), T_BYTE, 1, 0, 0);
    EXPECT_VEC(gtu(vec(t, {1, 2, 3}), vec(T_LONG, {3, 2, 1})), T_BYTE, 0, 0, 1);
    EXPECT_VEC(ltu(vec(t, {1, 2, 3}), vec(T_BYTE, {3, 2, 1})), T_BYTE, 1, 0, 0);
  }
  // 300 lies outside the byte range, so the answer is the same for all items; cutting it down to
  // 44 would still give 0 here, but would go wrong in the equality case below.
  EXPECT_VEC(ltu(ai(300), vec(T_BYTE, {1, -1})), T_BYTE, 0, 0);
  EXPECT_VEC(gtu(ai(300), vec(T_BYTE, {1, -1})), T_BYTE, 1, 1);
  EXPECT_VEC(ltu(ai(-300), vec(T_BYTE, {1, -1})), T_BYTE, 1, 1);
  EXPECT_VEC(eql(ai(300), vec(T_BYTE, {44, 1})), T_BYTE, 0, 0);  // 300 truncates to 44: no scan
  EXPECT_VEC(ltu(aj(NJ), vec(T_LONG, {NJ, -5})), T_BYTE, 0, 1);
  EXPECT_VEC(eql(ai(1), vec(T_LONG, {})), T_BYTE);
}

TEST_F(AriInt, CharsSignedInArithmeticUnsignedInOrder) {
  EXPECT_ATOM(add(ac('a'), ai(1)), T_IA, 98);
  EXPECT_ATOM(add(ac(255), ai(0)), T_IA, -1);
  EXPECT_ATOM(gtu(ac(255), ac('a')), T_IA, 1);
  // Against an int the char 255 counts as -1, so it is not above 97, although against the char a
  // it is.
  EXPECT_ATOM(gtu(ac(255), ai(97)), T_IA, 0);
  K r = mxu(ac(255), ac('a'));
  ASSERT_NE(r, 0u);
  EXPECT_EQ(tp(r), T_CA);
  EXPECT_EQ((uint8_t)ip(r), 255);
  r = mnu(cvec("az"), cvec("mb"));
  ASSERT_NE(r, 0u);
  EXPECT_EQ(tp(r), T_CHAR);
  EXPECT_EQ(std::string(pC(r), nn(r)), "ab");
  m0(r);
  EXPECT_VEC(add(cvec("ab"), ai(1)), T_BYTE, 98, 99);
  K c = an(2, T_CHAR);
  pG(c)[0] = 200, pG(c)[1] = 10;
  EXPECT_VEC(ltu(c, cvec("aa")), T_BYTE, 0, 1);  // unsigned: 200 > 'a'
  // Read as signed, 200 is -56 and below 0, and 10 is below 20.
  EXPECT_VEC(ltu(c, vec(T_BYTE, {0, 20})), T_BYTE, 1, 1);  // with ints: signed
  m0(c);
}

TEST_F(AriInt, RangesBoolsAndSymbols) {
  // A range stores its start and its end, the end excluded, so adding 1 only moves the two bounds
  // from 0, 4 to 1, 5.
  K r = add(ai(1), aE(0, 4));
  ASSERT_EQ(tp(r), T_RANGE);
  EXPECT_EQ(pJ(r)[0], 1);
  EXPECT_EQ(pJ(r)[1], 5);
  m0(r);
  K g = aE(0, 4);
  r = sub(g, ai(1));
  ASSERT_EQ(tp(r), T_RANGE);
  EXPECT_EQ(pJ(r)[0], -1);
  m0(r);
  m0(g);
  K n = aj(NJ);
  // Nulls do not ascend by one, so the result cannot stay a range and is written out as longs.
  EXPECT_VEC(add(n, aE(0, 3)), T_LONG, NJ, NJ, NJ);
  m0(n);
  // The third sum is WJ + 1, which wraps to null, so this range must be written out too.
  EXPECT_VEC(add(aj(WJ - 1), aE(0, 3)), T_LONG, WJ - 1, WJ, NJ);
  // Doubling makes steps of 2, which a pair of bounds cannot express; the items 0, 2, 4 fit bytes.
  EXPECT_VEC(mul(ai(2), aE(0, 3)), T_BYTE, 0, 2, 4);
  K b = an(3, T_BOOL);
  // Bools are packed as bits with the lowest bit first, so 0b101 holds 1, 0, 1.
  pG(b)[0] = 0b101;
  EXPECT_VEC(add(b, ai(1)), T_BYTE, 2, 1, 2);
  EXPECT_VEC(add(ai(1), mR(b)), T_BYTE, 2, 1, 2);
  m0(b);
  K s = an(3, T_SYM);
  pI(s)[0] = us("a"), pI(s)[1] = us("b"), pI(s)[2] = us("a");
  EXPECT_VEC(eql(asym(us("a")), mR(s)), T_BYTE, 1, 0, 1);
  EXPECT_VEC(eql(s, mR(s)), T_BYTE, 1, 1, 1);
  EXPECT_ATOM(ltu(asym(us("abc")), asym(us("abd"))), T_IA, 1);
  EXPECT_ATOM(gtu(asym(us("b")), asym(us("a"))), T_IA, 1);
  EXPECT_ERR(add(asym(us("a")), ai(1)), "'type");
  EXPECT_ERR(add(s, ai(1)), "'type");
  m0(s);
  EXPECT_ERR(add(NIL, ai(1)), "'type");
}

TEST_F(AriInt, OpCodeIsRestoredAroundNestedCalls) {
  // A verb may run inside another one, so it must hand back the op code it found; the arbitrary 7
  // shows whether it does.
  aop = 7;
  K r = add(ai(1), ai(2));
  EXPECT_EQ(aop, 7);
  m0(r);
  aop = 0;
}

TEST_F(AriInt, LongVectorsSameResultSerialAndParallel) {
  // 2^21 items cross the parallel threshold of the compare drivers
  uint32_t n = 1u << 21;
  K x = an(n, T_INT), y = an(n, T_INT);
  // The unsigned products wrap and spread over the whole int range, so some sums leave 32 bits and
  // add has to widen to longs.
  for (uint32_t i = 0; i < n; i++) pI(x)[i] = (int32_t)(i * 2654435761u), pI(y)[i] = (int32_t)(i * 40503u);
  setenv("KORVI_THREADS", "1", 1);
  K a = ltu(x, mR(y)), b = add(x, mR(y)), c = eql(ai(5), mR(y)), d = mod(ai(7), mR(x)), e = mod(ai(-7), mR(x));
  setenv("KORVI_THREADS", "8", 1);
  K a2 = ltu(x, mR(y)), b2 = add(x, mR(y)), c2 = eql(ai(5), mR(y)), d2 = mod(ai(7), mR(x)), e2_ = mod(ai(-7), mR(x));
  unsetenv("KORVI_THREADS");
  EXPECT_EQ(0, memcmp(pG(d), pG(d2), n));
  EXPECT_EQ(0, memcmp(pG(e), pG(e2_), 4ull * n));
  for (uint32_t i = 0; i < n; i += 4099) {
    // C++ remainders take the sign of v, hence the second step: for v = -10, -3 + 7 gives m = 4,
    // and (-10 - 4) / 7 = -2 is the floored quotient expected of e.
    int64_t v = pI(x)[i], m = ((v % 7) + 7) % 7;
    EXPECT_EQ(pB(d)[i], m);
    EXPECT_EQ(pI(e)[i], (v - m) / 7);
  }
  m0(d), m0(d2), m0(e), m0(e2_);
  EXPECT_EQ(0, memcmp(pG(a), pG(a2), n));
  EXPECT_EQ(tp(b), T_LONG);
  EXPECT_EQ(0, memcmp(pG(b), pG(b2), 8ull * n));
  EXPECT_EQ(0, memcmp(pG(c), pG(c2), n));
  for (uint32_t i = 0; i < n; i += 4099) {
    EXPECT_EQ(pG(a)[i], pI(x)[i] < pI(y)[i]);
    EXPECT_EQ(pJ(b)[i], (int64_t)pI(x)[i] + pI(y)[i]);
  }
  m0(a), m0(a2), m0(b), m0(b2), m0(c), m0(c2), m0(x), m0(y);
}

TEST_F(AriInt, ListsDictsAndMixedThroughPervasion) {
  K l = aA0(2);
  // The item count is set by hand before the slots are filled.
  HD(l)->n = 2;
  pK(l)[0] = ai(1), pK(l)[1] = vec(T_LONG, {2, 3});
  K r = add(ai(1), mR(l));
  ASSERT_NE(r, 0u) << errname();
  ASSERT_EQ(tp(r), T_LIST);
  EXPECT_EQ(aval(pK(r)[0]), 2);
  EXPECT_EQ(items(pK(r)[1]), (std::vector<int64_t>{3, 4}));
  m0(r);
  // floor division by 3 inside a list stays arithmetic (the items never meet the system codes)
  r = mod(ai(-3), mR(l));
  ASSERT_NE(r, 0u) << errname();
  EXPECT_EQ(aval(pK(r)[0]), 0);
  EXPECT_EQ(items(pK(r)[1]), (std::vector<int64_t>{0, 1}));
  m0(r);
  m0(l);
  K s = an(2, T_SYM);
  pI(s)[0] = us("a"), pI(s)[1] = us("c");
  r = ltu(s, asym(us("b")));  // item by item through the pervasion: ints of 0 and 1
  ASSERT_NE(r, 0u) << errname();
  // Only a sorts before b, so the items are 1 and 0.
  EXPECT_EQ(items(r), (std::vector<int64_t>{1, 0}));
  m0(r);
  m0(s);
}

TEST_F(AriInt, HelpersUcbInvDex) {
  EXPECT_ATOM(ucb(ac(200)), T_IA, 200);
  K c = an(2, T_CHAR);
  pG(c)[0] = 255, pG(c)[1] = 1;
  // Codes up to 255 do not fit a signed byte, so a char vector widens to shorts.
  EXPECT_VEC(ucb(c), T_SHORT, 255, 1);
  EXPECT_ATOM(ucb(ai(-1)), T_IA, -1);
  // The bitwise complement of v is -v - 1, so 5 gives -6.
  EXPECT_VEC(inv(vec(T_BYTE, {0, -1, 5})), T_BYTE, -1, 0, -6);
  K x = vec(T_LONG, {3});
  K r = inv(mR(x));  // shared: a private copy is complemented
  EXPECT_EQ(items(x), (std::vector<int64_t>{3}));
  EXPECT_EQ(items(r), (std::vector<int64_t>{-4}));
  m0(r), m0(x);
  EXPECT_ATOM(dex(ai(1), ai(2)), T_IA, 2);
}
