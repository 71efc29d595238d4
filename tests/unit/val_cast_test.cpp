// Casts between storage types, range materialisation, narrowing, the casts of `i `s, sup,
// cub, squeezing of lists and expansion into lists.
#include "val_util.h"
#include <vector>
// Copies the eight bytes of the double into an integer, so a NaN can be checked by its bit
// pattern; with == a NaN differs even from itself.
static inline uint64_t f2u_bits(double d) { uint64_t u; memcpy(&u, &d, 8); return u; }

struct ValCast : ValTest {};

TEST_F(ValCast, NarrowestType) {
  // The rows sit on both sides of each width limit: 127 gives code 4 and 128 gives 5, -128 gives 4
  // and -129 gives 5. INT32_MAX is cast before the addition, as INT32_MAX + 1 would overflow in
  // int.
  struct { int64_t v; int t; } c[] = {{0, 4}, {127, 4}, {-128, 4}, {128, 5}, {-129, 5}, {32767, 5},
                                      {32768, 6}, {-32769, 6}, {INT32_MAX, 6}, {INT32_MIN, 6},
                                      {(int64_t)INT32_MAX + 1, 7}, {NJ, 7}, {WJ, 7}};
  for (auto e : c) EXPECT_EQ(tZ(e.v), e.t) << e.v;
}

// When the value already has the wanted storage, ct must hand back the very same handle. That is
// why each value is released once, through its old name. A range counts as long and stays a range.
TEST_F(ValCast, FamilyIsUnchanged) {
  K r = aE(0, 10);
  EXPECT_EQ(ct(T_LONG, r), r);
  m0(r);
  K d = an(3, T_DATE);
  EXPECT_EQ(ct(T_DATE, d), d);
  m0(d);
  K l = lst({ai(1), vC("a")});
  EXPECT_EQ(ct(T_LIST, l), l);
  m0(l);
}

TEST_F(ValCast, FloatToLongRule) {
  // Out-of-range doubles saturate and fractions are cut towards zero. The lower limit is -WJ, not
  // NJ, even for exactly -2 to the power 63, so NJ stays the result of NaN alone.
  struct { double d; int64_t j; } c[] = {{1e19, WJ}, {-1e19, -WJ}, {nanf64(), NJ}, {-2.7, -2},
                                         {2.7, 2}, {1.0 / 0.0, WJ}, {-1.0 / 0.0, -WJ},
                                         {9223372036854775808.0, WJ}, {-9223372036854775808.0, -WJ}};
  for (auto e : c) {
    K r = ct(T_LONG, af(e.d));
    ASSERT_EQ(tp(r), T_JA);
    EXPECT_EQ(bxj(r), e.j) << e.d;
    m0(r);
  }
  K v = ct(T_LONG, vF({1e300, nanf64(), -3.5}));
  ASSERT_EQ(tp(v), T_LONG);
  EXPECT_EQ(pJ(v)[0], WJ);
  EXPECT_EQ(pJ(v)[1], NJ);
  EXPECT_EQ(pJ(v)[2], -3);
  m0(v);
  // A cast to int does not saturate: 5000000000 - 4294967296 leaves 705032704.
  K i = ct(T_INT, af(5e9));  // the low 32 bits of 5000000000
  EXPECT_EQ(tp(i), T_IA);
  EXPECT_EQ(ip(i), (int32_t)(uint32_t)5000000000ll);
}

TEST_F(ValCast, VectorKernels) {
  // A bool takes the lowest bit and not "is it nonzero", so 2 becomes 0 and 3 becomes 1. The
  // characters '0' (48) and '1' (49) work by the same rule.
  EXPECT_TRUE(same(ct(T_BOOL, vG({0, 1, 2, 3})), vB({0, 1, 0, 1})));
  EXPECT_TRUE(same(ct(T_BOOL, vC("0110")), vB({0, 1, 1, 0})));
  // Narrowing keeps the low byte: 300 is 256 + 44. The low byte of NJ is 0, so a null long turns
  // into a plain 0 in the next check.
  EXPECT_TRUE(same(ct(T_BYTE, vH({300, -1})), vG({44, -1})));
  EXPECT_TRUE(same(ct(T_BYTE, vJ({NJ, 5})), vG({0, 5})));
  K f = ct(T_FLOAT, vJ({1, NJ}));
  ASSERT_EQ(tp(f), T_FLOAT);
  EXPECT_EQ(pF(f)[0], 1.0);
  uint64_t b;
  // The null must become the one NaN pattern NF_BITS, which only a comparison of the raw bits can
  // show.
  memcpy(&b, pF(f) + 1, 8);
  EXPECT_EQ(b, NF_BITS);
  m0(f);
  K fa = ct(T_FLOAT, ai(3));
  EXPECT_EQ(tp(fa), T_FA);
  EXPECT_EQ(bxf(fa), 3.0);
  m0(fa);
  K d = an(2, T_DATE);
  // NI32 in a date vector is not treated as a null on the way to float; it arrives as the plain
  // number -2147483648.
  pI(d)[0] = 5, pI(d)[1] = NI32;
  K df = ct(T_FLOAT, d);
  EXPECT_EQ(pF(df)[1], -2147483648.0);
  m0(df);
  EXPECT_TRUE(same(ct(T_CHAR, vF({65.9, 66.2})), vC("AB")));
  // chars are signed bytes
  K c = aCn("\xc8", 1);
  EXPECT_TRUE(same(ct(T_INT, c), vI({-56})));
  EXPECT_EQ(ct(T_INT, ac(200)), ai(-56));
  // Goes the other way: 200 keeps its low byte and equals the char atom made from 200, although
  // reading that char back as an integer gives -56.
  EXPECT_EQ(ct(T_CHAR, ai(200)), ac(200));
  EXPECT_TRUE(same(ct(T_FLOAT, vB({1, 0, 1})), vF({1, 0, 1})));
  EXPECT_TRUE(same(ct(T_LONG, vC("a")), vJ({97})));
  EXPECT_TRUE(same(ct(T_CHAR, vJ({97, 98 + 256})), vC("ab")));
}

TEST_F(ValCast, Symbols) {
  K s = ct(T_SYM, vC("abc"));
  // Symbols of equal text share one handle, so comparing handles is enough. A whole char vector
  // gives one symbol, not one for each char.
  EXPECT_EQ(s, sy("abc"));
  EXPECT_EQ(ct(T_SYM, ac('a')), sy("a"));
  EXPECT_EQ(ct(T_SYM, vI({1})), (K)0);
  EXPECT_EQ(errname(), "type");
  EXPECT_EQ(ct(T_LONG, vS({"a"})), (K)0);
  EXPECT_EQ(errname(), "type");
  // A date atom refuses the cast to float, while a date vector, in VectorKernels, accepts it.
  EXPECT_EQ(ct(T_FLOAT, atm(T_DATEA, 3)), (K)0);
  EXPECT_EQ(ct(T_INT, atm(T_DATEA, 3)), atm(T_DATEA, 3));  // already its integer
  // cSb strips tab, carriage return and space only
  K v = cSb(lst({aCz(" ab\t"), aCz("c")}));
  EXPECT_TRUE(same(v, vS({"ab", "c"})));
  EXPECT_EQ(cSb(aCz("  \t")), sy(""));
  EXPECT_EQ(cSb(aCz("a\n")), sy("a\n"));
  EXPECT_EQ(cSb(ac(' ')), sy(""));
  // One item that is not a string fails the whole list; no partly converted result comes back.
  EXPECT_EQ(cSb(lst({aCz("a"), ai(1)})), (K)0);
  EXPECT_EQ(errname(), "type");
}

TEST_F(ValCast, Ranges) {
  EXPECT_TRUE(same(ct(T_INT, aE(5, 10)), vI({5, 6, 7, 8, 9})));
  // The type must hold the first and the last item, and the end is exclusive: 0..129 ends in 128
  // and needs a short, while -2..3 fits a byte. An empty range still takes its type from its
  // bounds, so 1000..1000 gives a short vector.
  struct { int64_t a, e; int t; } c[] = {{5, 10, T_BYTE}, {-2, 3, T_BYTE}, {0, 70000, T_INT},
                                         {0, 0, T_BYTE}, {1000, 1000, T_SHORT}, {0, 129, T_SHORT},
                                         {-40000, -39990, T_INT}, {3000000000ll, 3000000002ll, T_LONG}};
  for (auto e : c) {
    // The range is filled in by hand, first item and then exclusive end, so the rows with equal
    // ends reach gZ as ranges whatever aE does with them.
    K r = an(2, T_RANGE);
    pJ(r)[0] = e.a, pJ(r)[1] = e.e;
    K v = gZ(r);
    ASSERT_EQ(tp(v), e.t) << e.a << ".." << e.e;
    ASSERT_EQ(nn(v), (uint32_t)(e.e - e.a));
    for (uint32_t i = 0; i < nn(v); i++) ASSERT_EQ(jat(v, i), e.a + i);
    m0(v);
  }
  // 2 to the power 32 items cannot be counted in 32 bits, so this must fail before anything is
  // allocated for them.
  EXPECT_EQ(gZ(aE(0, 1ll << 32)), (K)0);
  EXPECT_EQ(errname(), "limit");
}

TEST_F(ValCast, Narrowing) {
  K a = sqzZ(vJ({1, 2, 300}));
  EXPECT_EQ(tp(a), T_SHORT);
  m0(a);
  // A single null keeps the vector long, since NJ has no counterpart in a narrower type; the small
  // items beside it do not matter.
  K b = sqzZ(vJ({1, 2, NJ}));
  EXPECT_EQ(tp(b), T_LONG);
  m0(b);
  K c = sqzZ(an(0, T_LONG));
  EXPECT_EQ(tp(c), T_BYTE);
  EXPECT_EQ(nn(c), 0u);
  m0(c);
  K d = sqzZ(vJ({-5, 100}));
  EXPECT_EQ(tp(d), T_BYTE);
  m0(d);
  K e = sqzZ(vI({70000}));
  EXPECT_EQ(tp(e), T_INT);
  m0(e);
  // A bool vector is left alone and comes back as the same handle instead of being turned into
  // bytes.
  K f = vB({1});
  EXPECT_EQ(sqzZ(f), f);
  m0(f);
}

TEST_F(ValCast, IntegerCast) {
  EXPECT_EQ(csti(af(3.9)), ai(3));
  // Unlike ct to T_INT, csti widens instead of cutting: 5e9 becomes a long atom with its full
  // value, and NaN becomes the long null.
  K l = csti(af(5e9));
  EXPECT_EQ(tp(l), T_JA);
  EXPECT_EQ(bxj(l), 5000000000ll);
  m0(l);
  K n = csti(af(nanf64()));
  EXPECT_EQ(tp(n), T_JA);
  EXPECT_EQ(bxj(n), NJ);
  m0(n);
  K d = an(2, T_DATE);
  pI(d)[0] = 3, pI(d)[1] = 400;
  EXPECT_TRUE(same(csti(d), vH({3, 400})));
  // The date null does count as a null here. It turns into NJ, which forces the whole result to
  // long, where 3 and 400 above fit a short.
  K dn = an(2, T_DATE);
  pI(dn)[0] = 3, pI(dn)[1] = NI32;
  EXPECT_TRUE(same(csti(dn), vJ({3, NJ})));
  EXPECT_EQ(csti(vB({1})), (K)0);
  EXPECT_EQ(errname(), "type");
  EXPECT_EQ(csti(av2(1)), ai(1));
  EXPECT_EQ(csti(ac('a')), ai(97));
  K na = csti(atm(T_DATEA, (uint32_t)NI32));
  EXPECT_EQ(tp(na), T_JA);
  m0(na);
}

TEST_F(ValCast, Sup) {
  // sup takes addresses because it may replace either operand with a converted one. The atom 300
  // is judged by its value, needs a short and so widens x, but stays an int atom itself.
  K x = vG({1, 2}), y = ai(300);
  EXPECT_EQ(sup(&x, &y), T_SHORT);
  EXPECT_EQ(tp(x), T_SHORT);
  EXPECT_EQ(y, ai(300));
  m0(x);
  K a = vB({1, 0}), b = vJ({5});
  EXPECT_EQ(sup(&a, &b), T_LONG);
  EXPECT_TRUE(same(a, vJ({1, 0})));
  m0(b);
  // The vector s counts by its storage type, not by its value 7, so the result is int, and the
  // range is written out as an int vector.
  K r = aE(0, 3), s = vI({7});
  EXPECT_EQ(sup(&r, &s), T_INT);
  EXPECT_TRUE(same(r, vI({0, 1, 2})));
  m0(s);
}

TEST_F(ValCast, Cub) {
  EXPECT_EQ(cub(ai(97 + 256)), ac('a'));
  EXPECT_TRUE(same(cub(vH({97, 98})), vC("ab")));
  EXPECT_TRUE(same(cub(vJ({-1})), aCn("\xff", 1)));
  EXPECT_EQ(cub(0), (K)0);
}

TEST_F(ValCast, Squeeze) {
  // Int atoms shrink to the narrowest type that holds them all, but one long atom keeps the result
  // long, as in the row with aj(2). Mixed number kinds, different temporal kinds and nested
  // vectors stay a general list.
  struct { K in; int t; } c[] = {
      {lst({ai(1), ai(2), ai(3)}), T_BYTE},
      {lst({ai(1), ai(300)}), T_SHORT},
      {lst({ai(1), ai(70000)}), T_INT},
      {lst({ai(1), aj(2)}), T_LONG},
      {lst({ai(1), af(2)}), T_LIST},
      {lst({ac('a'), ac('b')}), T_CHAR},
      {lst({sy("a"), sy("b")}), T_SYM},
      {lst({atm(T_DATEA, 1), atm(T_MONTHA, 1)}), T_LIST},
      {lst({abox(T_TSTAMPA, 1), abox(T_TSTAMPA, 2)}), T_TSTAMP},
      {lst({vI({1}), ai(2)}), T_LIST},
  };
  for (auto& e : c) {
    K r = sqz(e.in);
    EXPECT_EQ(tp(r), e.t);
    m0(r);
  }
  K ts = sqz(lst({abox(T_TSTAMPA, 7), abox(T_TSTAMPA, NJ)}));
  EXPECT_EQ(pJ(ts)[0], 7);
  EXPECT_EQ(pJ(ts)[1], NJ);
  m0(ts);
  K e = aA0(0);
  // An empty list still owns one item at index 0, its prototype. It is released before being
  // overwritten, or its reference would leak. Squeezing the empty list then takes the type from
  // the prototype: float here, byte for the int 0 further down.
  m0(pK(e)[0]);
  pK(e)[0] = af(nanf64());
  K ef = sqz(e);
  EXPECT_EQ(tp(ef), T_FLOAT);
  EXPECT_EQ(nn(ef), 0u);
  m0(ef);
  K ei = aA0(0);
  m0(pK(ei)[0]);
  pK(ei)[0] = ai(0);
  K eb = sqz(ei);
  EXPECT_EQ(tp(eb), T_BYTE);
  m0(eb);
  // dicts with like keys become a table; other key orders stay a list
  K t = sqz(lst({dct(vS({"a", "b"}), vJ({1, 2})), dct(vS({"a", "b"}), vJ({3, 4}))}));
  ASSERT_EQ(tp(t), T_TABLE);
  // A table holds its names at 0 and its columns at 1. mR gives the comparison a reference of its
  // own, so t can still be released whole.
  EXPECT_TRUE(same(mR(pK(t)[0]), vS({"a", "b"})));
  EXPECT_EQ(_N(t), 2u);
  EXPECT_EQ(jat(pK(pK(t)[1])[1], 1), 4);
  m0(t);
  K u = sqz(lst({dct(vS({"a", "b"}), vJ({1, 2})), dct(vS({"b", "a"}), vJ({3, 4}))}));
  EXPECT_EQ(tp(u), T_LIST);
  m0(u);
  K ed = aA0(0);
  // A dict as prototype does not make a table: with no rows present the result stays a list.
  m0(pK(ed)[0]);
  pK(ed)[0] = dct(vS({"a"}), vJ({1}));
  K edr = sqz(ed);
  EXPECT_EQ(tp(edr), T_LIST);
  m0(edr);
}

TEST_F(ValCast, Below) {
  K a = blw(ai(5));
  EXPECT_EQ(tp(a), T_LIST);
  EXPECT_EQ(nn(a), 1u);
  m0(a);
  EXPECT_TRUE(same(blw(aE(0, 3)), lst({ai(0), ai(1), ai(2)})));
  EXPECT_TRUE(same(blw(vB({0, 1})), lst({ai(0), ai(1)})));
  // The empty result keeps a prototype as well: the long null, which records what kind of items
  // the vector had.
  K e = blw(an(0, T_LONG));
  ASSERT_EQ(tp(e), T_LIST);
  EXPECT_EQ(nn(e), 0u);
  EXPECT_EQ(tp(pK(e)[0]), T_JA);
  EXPECT_EQ(bxj(pK(e)[0]), NJ);
  m0(e);
  K t = blw(tbl(vS({"a"}), lst({vJ({1, 2})})));
  ASSERT_EQ(tp(t), T_LIST);
  EXPECT_EQ(nn(t), 2u);
  EXPECT_EQ(tp(pK(t)[1]), T_DICT);
  m0(t);
  EXPECT_EQ(blw(dct(vS({"a"}), vJ({1}))), (K)0);
  EXPECT_EQ(errname(), "type");
}

// the parallel kernel split (1,048,576 items and more) equals the serial conversion
TEST_F(ValCast, ParallelMatrixEqualsSerial) {
  // Two full blocks of 1,048,576 and 77 more items, so the split also has an uneven remainder to
  // deal with.
  uint32_t n = 1048576 * 2 + 77;
  K x = an(n, T_LONG);
  // The arithmetic is unsigned so that wrapping is defined. Even items stay below 2 to the power
  // 53 and convert exactly; odd ones land close to NJ, where a double has to round.
  for (uint32_t i = 0; i < n; i++) pJ(x)[i] = (int64_t)((uint64_t)i * 2654435761ull - (i & 1 ? (uint64_t)NJ + 5 : 0));
  pJ(x)[n - 1] = NJ;
  K f = ct(T_FLOAT, mR(x));
  ASSERT_EQ(tp(f), T_FLOAT);
  // Stops before the last item, which was set to NJ and is now NaN; the line after the loop
  // recognises it by its being unequal to itself.
  for (uint32_t i = 0; i + 1 < n; i++) ASSERT_EQ(pF(f)[i], (double)pJ(x)[i]);
  EXPECT_NE(pF(f)[n - 1], pF(f)[n - 1]);
  K b = ct(T_SHORT, mR(x));
  for (uint32_t i = 0; i < n; i += 4099) ASSERT_EQ(pH(b)[i], (int16_t)pJ(x)[i]);
  EXPECT_EQ(pH(b)[n - 1], 0);
  K back = ct(T_LONG, f);
  // The expected value goes through double and f2j, not straight from x, since the large odd items
  // lost low bits in the first cast. The cast took over f, so f is not released below.
  for (uint32_t i = 0; i < n; i += 4099) ASSERT_EQ(pJ(back)[i], f2j((double)pJ(x)[i]));
  m0(back), m0(b), m0(x);
}

// every cell of the vector cast matrix against an item-by-item reference: integers keep their
// low bits or sign-extend, floats go through the float-to-long rule, 0N becomes NaN
TEST_F(ValCast, MatrixAgainstReference) {
  const int src[] = {T_BOOL, T_BYTE, T_SHORT, T_INT, T_LONG, T_FLOAT, T_CHAR};
  const int dst[] = {T_BOOL, T_BYTE, T_SHORT, T_INT, T_LONG, T_FLOAT, T_CHAR};
  // 67 is 64 + 3, which leaves a short tail after steps of 2, 4, 8, 16, 32 or 64 items.
  const uint32_t n = 67;
  uint64_t seed = 99;
  auto rnd = [&] { seed = seed * 6364136223846793005ull + 1442695040888963407ull; return seed >> 11; };
  for (int s : src) {
    K x = an(n, s);
    std::vector<int64_t> iv(n);   // integer reading of each item
    std::vector<double> fv(n);    // float reading
    // The loop only sets bits with |=, so the bytes must start at zero; 67 bits take 9 bytes,
    // within the 16 cleared.
    if (s == T_BOOL) memset(pG(x), 0, 16);
    for (uint32_t i = 0; i < n; i++) {
      // rnd gives 53 bits, so r runs from -2^52 to 2^52 - 1, and each such value is exact in a
      // double.
      int64_t r = (int64_t)rnd() - (1ll << 52);
      switch (s) {
        case T_BOOL: iv[i] = r & 1; if (iv[i]) pG(x)[i >> 3] |= (uint8_t)(1 << (i & 7)); break;
        case T_BYTE: case T_CHAR: pB(x)[i] = (int8_t)r; iv[i] = (int8_t)r; break;
        case T_SHORT: pH(x)[i] = (int16_t)r; iv[i] = (int16_t)r; break;
        case T_INT: pI(x)[i] = (int32_t)r; iv[i] = (int32_t)r; break;
        case T_LONG: pJ(x)[i] = i == 3 ? NJ : r; iv[i] = pJ(x)[i]; break;
        case T_FLOAT: {
          // NaN, infinity and an out-of-range value sit at fixed places, so each run covers them;
          // iv then holds what f2j makes of them.
          double d = i == 1 ? nanf64() : i == 2 ? 1.0 / 0.0 : i == 4 ? -1e300 : (double)r / 7.0;
          pF(x)[i] = d, fv[i] = d, iv[i] = f2j(d);
          break;
        }
      }
      // Only the long null reads as NaN. Small integer types have no null in this matrix, so their
      // lowest values stay numbers.
      if (s != T_FLOAT) fv[i] = iv[i] == NJ && s == T_LONG ? nanf64() : (double)iv[i];
    }
    for (int t : dst) {
      K r = ct(t, mR(x));
      ASSERT_NE(r, (K)0) << s << "->" << t;
      ASSERT_EQ(tp(r), t) << s << "->" << t;
      ASSERT_EQ(nn(r), n);
      for (uint32_t i = 0; i < n; i++) {
        int64_t v = iv[i];
        switch (t) {
          case T_BOOL: ASSERT_EQ((pG(r)[i >> 3] >> (i & 7)) & 1, v & 1) << s << " " << i; break;
          case T_BYTE: case T_CHAR: ASSERT_EQ(pB(r)[i], (int8_t)v) << s << "->" << t << " " << i; break;
          case T_SHORT: ASSERT_EQ(pH(r)[i], (int16_t)v) << s << " " << i; break;
          case T_INT: ASSERT_EQ(pI(r)[i], (int32_t)v) << s << " " << i; break;
          case T_LONG: ASSERT_EQ(pJ(r)[i], v) << s << " " << i; break;
          case T_FLOAT:
            // The left shift drops the sign and the right shift leaves the 11 exponent bits and
            // the top fraction bit. All twelve set means a quiet NaN of either sign.
            if (fv[i] != fv[i]) ASSERT_EQ(f2u_bits(pF(r)[i]) << 1 >> 52, 0xFFFull) << s << " " << i;
            else ASSERT_EQ(pF(r)[i], fv[i]) << s << " " << i;
            break;
        }
      }
      m0(r);
    }
    // only chars become a symbol; everything else refuses
    K y = ct(T_SYM, mR(x));
    if (s == T_CHAR) { EXPECT_EQ(tp(y), T_SA); }
    else { EXPECT_EQ(y, (K)0); EXPECT_EQ(errname(), "type"); }
    m0(x);
  }
}

// lists, dicts and tables convert item by item; any value can be asked for as a general list
TEST_F(ValCast, ItemByItem) {
  EXPECT_TRUE(same(ct(T_FLOAT, lst({ai(1), aj(2)})), vF({1, 2})));
  // Only the values of a dict are converted; the keys keep their type.
  K d = ct(T_FLOAT, dct(vS({"a", "b"}), vJ({1, 2})));
  ASSERT_EQ(tp(d), T_DICT);
  EXPECT_TRUE(same(mR(pK(d)[1]), vF({1, 2})));
  m0(d);
  K t = ct(T_FLOAT, tbl(vS({"a"}), lst({vJ({1, 2})})));
  ASSERT_NE(t, (K)0);
  EXPECT_EQ(_N(t), 2u);
  m0(t);
  // The symbol cannot become a float, so the whole cast fails even though the item before it
  // converts.
  EXPECT_EQ(ct(T_FLOAT, lst({ai(1), sy("a")})), (K)0);
  EXPECT_EQ(errname(), "type");
  EXPECT_TRUE(same(ct(T_LIST, vI({4, 5})), lst({ai(4), ai(5)})));
  EXPECT_TRUE(same(ct(T_LIST, aE(0, 2)), lst({ai(0), ai(1)})));
}
