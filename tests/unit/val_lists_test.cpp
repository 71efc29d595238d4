// List building (take, enlist, slice, append, join of every shape), the structural monads
// (flip, til, where, reverse, count, type), fill and except, truth, nesting rank and depth.
#include "val_util.h"
#include <stdlib.h>
#include <vector>

struct ValLists : ValTest {};

TEST_F(ValLists, TakeWithCycling) {
  EXPECT_TRUE(same(rsz(5, vJ({1, 2, 3})), vJ({1, 2, 3, 1, 2})));
  // A negative count lines the result up with the end of the vector. For -5 over three items, 5
  // mod 3 = 2 items come first, the last two, followed by one full round: 2 3 1 2 3.
  EXPECT_TRUE(same(rsz(-5, vJ({1, 2, 3})), vJ({2, 3, 1, 2, 3})));
  EXPECT_TRUE(same(rsz(-2, vJ({1, 2, 3})), vJ({2, 3})));
  EXPECT_TRUE(same(rsz(-7, vJ({1, 2, 3})), vJ({3, 1, 2, 3, 1, 2, 3})));
  K x = vJ({1, 2, 3});
  // Taking exactly the length, from either end, gives back the same handle, so ownership passes
  // through both calls and x is released once.
  EXPECT_EQ(rsz(3, x), x);
  EXPECT_EQ(rsz(-3, x), x);
  m0(x);
  // A null count means the natural length: an atom becomes a vector of one item, and a range is
  // written out in its narrowest type.
  EXPECT_TRUE(same(rsz(NJ, ai(7)), vI({7})));
  EXPECT_TRUE(same(rsz(NJ, aE(0, 3)), vG({0, 1, 2})));
  EXPECT_TRUE(same(rsz(4, ai(7)), vI({7, 7, 7, 7})));
  K e = rsz(3, aA0(0));  // three empty strings
  ASSERT_EQ(tp(e), T_LIST);
  EXPECT_EQ(nn(e), 3u);
  EXPECT_EQ(tp(pK(e)[2]), T_CHAR);
  m0(e);
  K n = rsz(2, an(0, T_INT));  // the null repeats
  EXPECT_EQ(nn(n), 2u);
  EXPECT_EQ(jat(n, 1), NJ);
  m0(n);
  // A take that stays within a range only moves its bounds: the first two of 0..10 are 0..2 and
  // the last two are 8..10.
  K r = rsz(2, aE(0, 10));
  ASSERT_EQ(tp(r), T_RANGE);
  EXPECT_EQ(pJ(r)[1], 2);
  m0(r);
  K r2 = rsz(-2, aE(0, 10));
  ASSERT_EQ(tp(r2), T_RANGE);
  EXPECT_EQ(pJ(r2)[0], 8);
  m0(r2);
  // An empty take from a range gives the shared empty byte vector rather than an empty range. The
  // caller gets a reference to it and has to release it.
  K r0 = rsz(0, aE(0, 10));
  EXPECT_EQ(r0, ce[T_BYTE]);
  m0(r0);
  // Twelve items out of ten have to cycle, which a range cannot express, so bytes come back; item
  // 11 is 11 mod 10 = 1.
  K r12 = rsz(12, aE(0, 10));
  ASSERT_EQ(tp(r12), T_BYTE);
  EXPECT_EQ(jat(r12, 11), 1);
  m0(r12);
  // The count no longer fits 32 bits and must be refused, not cut down to 0.
  EXPECT_EQ(rsz(1ll << 32, vJ({1})), (K)0);
  EXPECT_EQ(errname(), "limit");
  // bools cycle bit by bit
  EXPECT_TRUE(same(rsz(-5, vB({1, 0, 0})), vB({0, 0, 1, 0, 0})));
  // lists: typed results squeeze, empty takes keep a null prototype
  EXPECT_TRUE(same(rsz(3, lst({ai(1), ai(2)})), vG({1, 2, 1})));
  K l0 = rsz(0, lst({vJ({1}), ai(2)}));
  ASSERT_EQ(tp(l0), T_LIST);
  EXPECT_EQ(nn(l0), 0u);
  // The prototype has the shape of the first item, a long vector, so later code can still tell
  // what the empty list held.
  EXPECT_EQ(tp(pK(l0)[0]), T_LONG);
  m0(l0);
  // dicts and tables take keys/values and every column
  K d = rsz(3, dct(vS({"a", "b"}), vJ({1, 2})));
  // The keys are repeated along with the values: three keys out of two, so the result no longer
  // has distinct keys.
  EXPECT_EQ(nn(pK(d)[0]), 3u);
  m0(d);
  K t = rsz(3, tbl(vS({"a"}), lst({vJ({1, 2})})));
  EXPECT_EQ(_N(t), 3u);
  m0(t);
}

TEST_F(ValLists, EnlistAndSlice) {
  EXPECT_TRUE(same(enl(ai(5)), vI({5})));
  EXPECT_TRUE(same(enl(ac('a')), vC("a")));
  K ts = enl(abox(T_TSTAMPA, 9));
  EXPECT_EQ(tp(ts), T_TSTAMP);
  EXPECT_EQ(pJ(ts)[0], 9);
  m0(ts);
  // One dict enlisted is a table with a single row; its values may be of different kinds, like the
  // number and the string here.
  K t = enl(dct(vS({"a", "b"}), lst({ai(1), vC("xy")})));
  ASSERT_EQ(tp(t), T_TABLE);
  EXPECT_EQ(_N(t), 1u);
  m0(t);
  K l = enl(vJ({1}));
  EXPECT_EQ(tp(l), T_LIST);
  m0(l);
  K s = slc(aE(-5, 5), 1, 3);
  // Slicing is half-open and keeps a range lazy: items 1 and 2 of -5..5 give a range that starts
  // at -5 + 1 = -4.
  ASSERT_EQ(tp(s), T_RANGE);
  EXPECT_EQ(pJ(s)[0], -4);
  m0(s);
  // The slice starts at bit 2 and runs past bit 8, so it has to shift bits and join two source
  // bytes.
  K b = vB({1, 0, 1, 1, 0, 0, 0, 0, 1, 1});
  EXPECT_TRUE(same(slc(b, 2, 10), vB({1, 1, 0, 0, 0, 0, 1, 1})));
  m0(b);
  K g = lst({vJ({1}), ai(2), ai(3)});
  // Without the vector at index 0 the remaining items are all ints, so the slice is squeezed into
  // a byte vector.
  EXPECT_TRUE(same(slc(g, 1, 3), vG({2, 3})));
  K e = slc(g, 0, 0);
  EXPECT_EQ(nn(e), 0u);
  EXPECT_EQ(tp(pK(e)[0]), T_LONG);  // null shaped like item 0
  m0(e);
  m0(g);
}

TEST_F(ValLists, Append) {
  // The appended value does not fit a byte, so the whole vector is widened first; 300 must not be
  // cut to its low byte.
  K a = psh(vG({1, 2}), ai(300));
  EXPECT_EQ(tp(a), T_SHORT);
  EXPECT_EQ(jat(a, 2), 300);
  m0(a);
  K b = psh(vJ({1}), af(1.5));
  EXPECT_EQ(tp(b), T_LIST);
  m0(b);
  // An empty vector does not hold on to its type: the result follows the appended item and is int,
  // not float.
  EXPECT_TRUE(same(psh(an(0, T_FLOAT), ai(1)), vI({1})));
  EXPECT_TRUE(same(psh(vB({1}), ai(0)), vB({1, 0})));
  // A bool vector stays bool only for 0 and 1; a 2 turns it into bytes.
  EXPECT_TRUE(same(psh(vB({1}), ai(2)), vG({1, 2})));
  K d = an(1, T_DATE);
  pI(d)[0] = 1;
  K d2 = psh(d, atm(T_DATEA, 2));
  EXPECT_EQ(tp(d2), T_DATE);
  EXPECT_EQ(pI(d2)[1], 2);
  m0(d2);
  // repeated appends grow in place
  K x = an(0, T_LONG);
  // psh takes over x and may return another handle when it has to grow, so the result must be
  // assigned back on each turn.
  for (int i = 0; i < 1000; i++) x = psh(x, aj(i));
  EXPECT_EQ(nn(x), 1000u);
  EXPECT_EQ(pJ(x)[999], 999);
  m0(x);
  // a row into a table
  K t = psh(tbl(vS({"a", "b"}), lst({vJ({1}), vF({2})})), dct(vS({"a", "b"}), lst({aj(3), af(4)})));
  ASSERT_EQ(tp(t), T_TABLE);
  EXPECT_EQ(_N(t), 2u);
  EXPECT_EQ(tp(pK(pK(t)[1])[1]), T_FLOAT);
  m0(t);
  // an empty table keeps its typed columns; other keys are refused
  K et = psh(tbl(vS({"a", "b"}), lst({an(0, T_LONG), an(0, T_FLOAT)})), dct(vS({"a", "b"}), lst({ai(3), af(4)})));
  ASSERT_EQ(tp(et), T_TABLE);
  // The int 3 is stored into the long column as a long. Unlike a bare empty vector, a column of an
  // empty table does not take the type of the new item.
  EXPECT_EQ(tp(pK(pK(et)[1])[0]), T_LONG);
  EXPECT_EQ(tp(pK(pK(et)[1])[1]), T_FLOAT);
  m0(et);
  EXPECT_EQ(psh(tbl(vS({"a"}), lst({an(0, T_LONG)})), dct(vS({"b"}), vJ({1}))), (K)0);
  EXPECT_EQ(errname(), "mismatch");
  // A dict has no end to append to, so this fails whatever the item is.
  EXPECT_EQ(psh(dct(vS({"a"}), vJ({1})), ai(1)), (K)0);
  EXPECT_EQ(errname(), "type");
}

TEST_F(ValLists, JoinVectors) {
  K x = vG({1, 2});
  // cat leaves x to the caller but takes over y: x is released below, while the short vector is
  // not mentioned again.
  K r = cat(x, vH({1000}));
  EXPECT_EQ(tp(r), T_SHORT);
  EXPECT_EQ(nn(r), 3u);
  m0(r);
  m0(x);
  // Each row gives both operands, the type expected and the count. Integer types widen to a common
  // one, an integer vector with a float becomes a general list, and an empty side leaves the type
  // to the other, as in the last row.
  struct { K x, y; int t; uint32_t n; } c[] = {
      {vJ({1, 2}), af(3), T_LIST, 3},
      {vC("ab"), vC("cd"), T_CHAR, 4},
      {aA0(0), vC(""), T_CHAR, 0},
      {vB({1, 0, 1}), vB({1, 1, 1, 1, 1, 1, 1}), T_BOOL, 10},
      {vB({1}), vJ({5}), T_LONG, 2},
      {aE(0, 3), aE(10, 12), T_BYTE, 5},
      {ai(1), ai(2), T_INT, 2},
      {lst({ai(1), vC("a")}), vJ({1}), T_LIST, 3},
      {vC("a"), sy("b"), T_LIST, 2},
      {an(0, T_FLOAT), vJ({1}), T_LONG, 1},
  };
  for (auto& e : c) {
    K v = cat(e.x, e.y);
    ASSERT_NE(v, (K)0);
    EXPECT_EQ(tp(v), e.t);
    EXPECT_EQ(_N(v), e.n);
    m0(v);
    m0(e.x);
  }
  // Three bits come first, so the bits of the right side must all be shifted into place across the
  // byte boundary: 12 bits in two bytes.
  K bits = vB({1, 0, 1});
  K jb = cat(bits, vB({0, 1, 1, 0, 0, 0, 0, 0, 1}));
  EXPECT_TRUE(same(jb, vB({1, 0, 1, 0, 1, 1, 0, 0, 0, 0, 0, 1})));
  m0(bits);
  // cat10 consumes x in place when it is held once
  K w = an(0, T_LONG);
  // One y serves a hundred joins, as cat10 leaves y to the caller and consumes x, the reverse of
  // cat.
  K y = vJ({7});
  for (int i = 0; i < 100; i++) w = cat10(w, y);
  EXPECT_EQ(nn(w), 100u);
  m0(w), m0(y);
}

TEST_F(ValLists, JoinDictsAndTables) {
  // plain dicts: common keys overwritten, new keys appended in y's order
  K d = dct(vS({"a", "b"}), vJ({1, 2}));
  K r = cat(d, dct(vS({"c", "a"}), vJ({30, 10})));
  EXPECT_TRUE(same(mR(pK(r)[0]), vS({"a", "b", "c"})));
  // The key a keeps its place while its value changes from 1 to 10, b is untouched, and the new
  // key c goes to the end with 30.
  EXPECT_TRUE(same(mR(pK(r)[1]), vJ({10, 2, 30})));
  m0(r), m0(d);
  // an empty dict takes y's keys
  K e = dct(an(0, T_SYM), an(0, T_LONG));
  K re = cat(e, dct(vS({"x"}), vJ({5})));
  EXPECT_EQ(tp(pK(re)[0]), T_SYM);
  EXPECT_EQ(tp(pK(re)[1]), T_LONG);
  m0(re), m0(e);
  // tables: rows appended; other column orders fail
  K t1 = tbl(vS({"a", "b"}), lst({vJ({1}), vC("x")}));
  K t2 = cat(t1, tbl(vS({"a", "b"}), lst({vJ({2, 3}), vC("yz")})));
  EXPECT_EQ(_N(t2), 3u);
  EXPECT_EQ(tp(pK(pK(t2)[1])[1]), T_CHAR);
  m0(t2);
  // The names are the same but in another order. Plain tables are not rearranged, unlike the keyed
  // tables further down, which would otherwise put values under the wrong name.
  EXPECT_EQ(cat(t1, tbl(vS({"b", "a"}), lst({vC("y"), vJ({2})}))), (K)0);
  EXPECT_EQ(errname(), "domain");
  // table with a dict row, and a dict in front of a table of the same names
  K t3 = cat(t1, dct(vS({"a", "b"}), lst({aj(9), ac('q')})));
  EXPECT_EQ(_N(t3), 2u);
  m0(t3);
  K dd = dct(vS({"a", "b"}), lst({aj(0), ac('p')}));
  // t1 is needed again, so the call gets an extra reference to consume; dd is on the left and
  // stays with the test until the end.
  K t4 = cat(dd, mR(t1));
  ASSERT_EQ(tp(t4), T_TABLE);
  EXPECT_EQ(_N(t4), 2u);
  // The row from the dict comes first, so the old row of t1 has moved to index 1.
  EXPECT_EQ(pJ(pK(pK(t4)[1])[0])[0], 0);
  m0(t4);
  // a dict joined with a table of other names gives a general list
  K dx = dct(vS({"z"}), vJ({1}));
  K l = cat(dx, mR(t1));
  EXPECT_EQ(tp(l), T_LIST);
  EXPECT_EQ(nn(l), 2u);
  m0(l);
  // an empty table keeps its schema against another table
  K et = tbl(vS({"a", "b"}), lst({an(0, T_LONG), an(0, T_CHAR)}));
  // With no rows in the left table one might expect the right one to come back as it is, but the
  // names are still compared.
  EXPECT_EQ(cat(et, tbl(vS({"c"}), lst({vJ({1})}))), (K)0);
  EXPECT_EQ(errname(), "domain");
  K ok = cat(et, mR(t1));
  EXPECT_EQ(_N(ok), 1u);
  m0(ok);
  // dict with an atom: a general list
  K da = cat(dx, ai(1));
  EXPECT_EQ(tp(da), T_LIST);
  m0(da);
  // keyed tables: mismatches
  K kt = dct(tbl(vS({"k"}), lst({vJ({1})})), tbl(vS({"v"}), lst({vJ({2})})));
  // A keyed table and a plain dict do not mix, in either order.
  EXPECT_EQ(cat(kt, dct(vS({"a"}), vJ({1}))), (K)0);
  EXPECT_EQ(errname(), "type");
  EXPECT_EQ(cat(dx, mR(kt)), (K)0);
  EXPECT_EQ(errname(), "type");
  // keyed tables upsert by key; y's columns are brought into x's order first
  K ky = dct(tbl(vS({"k"}), lst({vJ({3, 1})})), tbl(vS({"v"}), lst({vJ({30, 10})})));
  // Key 1 is in both, so its value 2 becomes 10 in place; key 3 is new and is appended with 30,
  // although it comes first in ky.
  K up = cat(kt, ky);
  ASSERT_EQ(tp(up), T_DICT);
  EXPECT_TRUE(same(mR(pK(pK(pK(up)[0])[1])[0]), vJ({1, 3})));
  EXPECT_TRUE(same(mR(pK(pK(pK(up)[1])[1])[0]), vJ({10, 30})));
  m0(up), m0(ky);
  // Keys of two columns match as pairs. Once its columns are reordered, k3 holds (2, y) and (5,
  // z): the first replaces the 2 by 7, the second adds a row, giving 1 7 8.
  K k2 = dct(tbl(vS({"a", "b"}), lst({vJ({1, 2}), vS({"x", "y"})})), tbl(vS({"v"}), lst({vF({1, 2})})));
  K k3 = dct(tbl(vS({"b", "a"}), lst({vS({"y", "z"}), vJ({2, 5})})), tbl(vS({"v"}), lst({vF({7, 8})})));
  K up2 = cat(k2, k3);
  EXPECT_EQ(_N(up2), 3u);
  EXPECT_TRUE(same(mR(pK(pK(pK(up2)[1])[1])[0]), vF({1, 7, 8})));
  m0(up2), m0(k2), m0(k3);
  K kl = cat(aA0(0), mR(kt));
  // Joining to an empty list hands y straight back, so the release that follows returns the extra
  // reference taken with mR.
  EXPECT_EQ(kl, kt);
  m0(kl);
  m0(kt), m0(dx), m0(dd), m0(t1), m0(et);
}

TEST_F(ValLists, KeyedColumnOrder) {
  K a = tbl(vS({"a", "b"}), lst({vJ({1}), vJ({2})}));
  K b = tbl(vS({"b", "a"}), lst({vJ({20}), vJ({10})}));
  K r = kcl(a, b);
  EXPECT_TRUE(same(mR(pK(r)[0]), vS({"a", "b"})));
  // The values move together with their names: column a comes first and holds the 10 that was
  // second in b.
  EXPECT_EQ(pJ(pK(pK(r)[1])[0])[0], 10);
  m0(r);
  K c = tbl(vS({"a", "c"}), lst({vJ({1}), vJ({2})}));
  EXPECT_EQ(kcl(a, c), (K)0);
  EXPECT_EQ(errname(), "domain");
  // When the order already agrees, the second argument itself comes back with one more reference,
  // which explains the two releases of a below.
  EXPECT_EQ(kcl(a, a), a);
  m0(a);
  m0(a), m0(b), m0(c);
}

TEST_F(ValLists, Flip) {
  K f = flp(lst({vJ({1, 2, 3}), vJ({4, 5, 6})}));
  ASSERT_EQ(tp(f), T_LIST);
  ASSERT_EQ(nn(f), 3u);
  EXPECT_TRUE(same(mR(pK(f)[2]), vJ({3, 6})));
  m0(f);
  // The atom is repeated for each row, so the rows are 1 2 and 1 3. Only the vectors fix the
  // number of rows, and those must agree.
  K g = flp(lst({ai(1), vJ({2, 3})}));
  ASSERT_EQ(nn(g), 2u);
  EXPECT_TRUE(same(mR(pK(g)[1]), vJ({1, 3})));
  m0(g);
  EXPECT_EQ(flp(lst({vJ({1, 2}), vJ({3, 4, 5})})), (K)0);
  EXPECT_EQ(errname(), "length");
  // With atoms alone there is no length to follow, and the result is a single row.
  K h = flp(lst({ai(1), ai(2)}));
  ASSERT_EQ(nn(h), 1u);
  EXPECT_EQ(tp(pK(h)[0]), T_LIST);
  m0(h);
  K bits = flp(lst({vB({1, 0}), vB({0, 1})}));
  // Bool rows come out as byte vectors, so the columns are no longer packed bits.
  EXPECT_TRUE(same(mR(pK(bits)[0]), vG({1, 0})));
  m0(bits);
  // a plain vector comes back enlisted, a bool vector as bytes
  K v = flp(vC("abc"));
  ASSERT_EQ(tp(v), T_LIST);
  EXPECT_EQ(nn(v), 1u);
  m0(v);
  K vb = flp(vB({1, 1}));
  EXPECT_EQ(tp(pK(vb)[0]), T_BYTE);
  m0(vb);
  // tables and dicts
  K t = flp(dct(vS({"a", "b"}), lst({vJ({1, 2}), ai(7)})));
  ASSERT_EQ(tp(t), T_TABLE);
  // The atom 7 is spread over both rows, as the vector beside it sets the row count.
  EXPECT_TRUE(same(mR(pK(pK(t)[1])[1]), vI({7, 7})));
  K d = flp(t);
  EXPECT_EQ(tp(d), T_DICT);
  m0(d);
  // A general list of atoms is refused, as no column gives a length. The same names with a long
  // vector as values, just below, are taken as one row.
  EXPECT_EQ(flp(dct(vS({"a", "b"}), lst({ai(1), ai(2)}))), (K)0);
  EXPECT_EQ(errname(), "length");
  K one = flp(dct(vS({"a", "b"}), vJ({1, 2})));
  ASSERT_EQ(tp(one), T_TABLE);
  EXPECT_EQ(_N(one), 1u);
  m0(one);
  // mixed items: general rows squeezed
  K m = flp(lst({vJ({1, 2}), vC("ab")}));
  ASSERT_EQ(nn(m), 2u);
  EXPECT_EQ(tp(pK(m)[0]), T_LIST);
  m0(m);
  K z = flp(lst({an(0, T_LONG), an(0, T_LONG)}));
  EXPECT_EQ(nn(z), 0u);
  m0(z);
}

TEST_F(ValLists, Til) {
  // Nothing to count gives the shared empty byte vector, with a reference of its own to release;
  // the null count does the same.
  K a = til(ai(0));
  EXPECT_EQ(a, ce[T_BYTE]);
  m0(a);
  K b = til(aj(NJ));
  EXPECT_EQ(b, ce[T_BYTE]);
  m0(b);
  // A negative count runs up to zero: -3 gives the range -3..0, that is -3 -2 -1.
  K c = til(ai(-3));
  ASSERT_EQ(tp(c), T_RANGE);
  EXPECT_EQ(pJ(c)[0], -3);
  EXPECT_EQ(pJ(c)[1], 0);
  m0(c);
  EXPECT_EQ(til(aj(4294967296ll)), (K)0);
  EXPECT_EQ(errname(), "limit");
  // A vector of sizes gives all index combinations, one row for each size, with the last one
  // changing fastest. Sizes 2 and 3 give 2 * 3 = 6 columns.
  K o = til(vJ({2, 3}));
  ASSERT_EQ(tp(o), T_LIST);
  EXPECT_TRUE(same(mR(pK(o)[0]), vG({0, 0, 0, 1, 1, 1})));
  EXPECT_TRUE(same(mR(pK(o)[1]), vG({0, 1, 2, 0, 1, 2})));
  m0(o);
  K o3 = til(vG({2, 1, 2}));
  // The sizes 2 1 2 make four combinations, and the last row goes through 0 1 twice.
  EXPECT_TRUE(same(mR(pK(o3)[2]), vG({0, 1, 0, 1})));
  m0(o3);
  EXPECT_TRUE(same(til(dct(vS({"a"}), vJ({1}))), vS({"a"})));
  EXPECT_TRUE(same(til(tbl(vS({"a"}), lst({vJ({1})}))), vS({"a"})));
  EXPECT_EQ(til(af(1)), (K)0);
  EXPECT_EQ(errname(), "type");
}

TEST_F(ValLists, Where) {
  EXPECT_TRUE(same(whr(vG({0, 1, 0, 1})), vG({1, 3})));
  // The items are repeat counts: index 0 appears twice, index 1 not at all and index 2 once. A
  // mask of zeros and ones is the special case that lists positions.
  EXPECT_TRUE(same(whr(vJ({2, 0, 1})), vG({0, 0, 2})));
  EXPECT_EQ(whr(vJ({-1, 0})), (K)0);
  EXPECT_EQ(errname(), "domain");
  // A bool vector gives its positions as ints even when they would fit a byte, unlike the byte
  // mask above.
  K w = whr(vB({0, 1, 1, 0, 0, 0, 0, 0, 1}));
  EXPECT_TRUE(same(w, vI({1, 2, 8})));
  EXPECT_TRUE(same(whr(vG({0, 2, 1})), vG({1, 1, 2})));  // not a mask: counts
  EXPECT_TRUE(same(whr(ai(3)), vG({0, 0, 0})));
  EXPECT_TRUE(same(whr(aE(0, 3)), vG({1, 2, 2})));
  K d = whr(dct(vS({"a", "b", "c"}), vG({1, 0, 1})));
  EXPECT_TRUE(same(d, vS({"a", "c"})));
  K e = whr(aA0(0));
  EXPECT_EQ(tp(e), T_INT);
  m0(e);
  // The counts add up to more than a long can hold. The total must not wrap to a negative or small
  // number, or the result would be allocated too short.
  EXPECT_EQ(whr(vJ({WJ, 2})), (K)0);
  EXPECT_EQ(errname(), "limit");
  EXPECT_EQ(whr(vJ({1ll << 32})), (K)0);
  EXPECT_EQ(errname(), "limit");
  EXPECT_EQ(whr(vF({1})), (K)0);
  EXPECT_EQ(errname(), "type");
}

// the mask path serial and split over chunks give the same positions
TEST_F(ValLists, WhereParallelEqualsSerial) {
  for (uint32_t n : {1000u, 40000u, 2000000u}) {
    K m = an(n, T_BYTE);
    // Seeding with the length gives each size its own mask, the same on each run.
    srand(n);
    for (uint32_t i = 0; i < n; i++) pG(m)[i] = (rand() % 3) == 0;
    std::vector<int64_t> ref;
    for (uint32_t i = 0; i < n; i++) if (pG(m)[i]) ref.push_back(i);
    K r = whr(mR(m));
    ASSERT_EQ(nn(r), ref.size());
    // The index type follows from the length of the input and not from the largest hit, so it is
    // known before the mask is read.
    EXPECT_EQ(tp(r), tZn(n));
    for (size_t i = 0; i < ref.size(); i++) ASSERT_EQ(jat(r, i), ref[i]);
    m0(r);
    size_t was = pG(m)[n / 2];
    pG(m)[n / 2] = 3;  // no longer a mask: counts
    K c = whr(m);
    // The middle byte now counts three times: its old contribution, 0 or 1, is taken out and 3 is
    // added. For an old value of 1 the result grows by 2.
    EXPECT_EQ(nn(c), ref.size() - was + 3);
    m0(c);
  }
}

TEST_F(ValLists, ReverseCountType) {
  EXPECT_TRUE(same(rev(aE(0, 3)), vG({2, 1, 0})));
  EXPECT_TRUE(same(rev(vB({1, 1, 0})), vB({0, 1, 1})));
  // 37 is 32 + 5, so reversing by blocks leaves a tail that has to land at the front.
  K big = an(37, T_SHORT);
  for (int i = 0; i < 37; i++) pH(big)[i] = (int16_t)i;
  K rb = rev(big);
  for (int i = 0; i < 37; i++) ASSERT_EQ(pH(rb)[i], 36 - i);
  m0(rb);
  for (int t : {T_BYTE, T_INT, T_LONG, T_FLOAT, T_SYM}) {
    for (uint32_t n = 0; n < 40; n++) {
      K v = an(n, t);
      // Tw holds the base-2 logarithm of the item width in bits, so shifting right by 3 gives
      // bytes: 32 bits make 4.
      uint32_t s = (1u << Tw[t]) >> 3;
      for (uint32_t i = 0; i < n * s; i++) pG(v)[i] = (uint8_t)(i * 7 + 1);
      // The second reference keeps rev from reversing in place, which would destroy the original
      // that the result is compared with.
      K c = mR(v);
      K r = rev(v);
      for (uint32_t i = 0; i < n; i++) ASSERT_EQ(memcmp(pG(r) + i * s, pG(c) + (n - 1 - i) * s, s), 0);
      m0(r), m0(c);
    }
  }
  K l = rev(lst({ai(1), vC("a"), ai(3)}));
  EXPECT_EQ(pK(l)[0], ai(3));
  m0(l);
  K s = vJ({5});
  // The sorted mark no longer holds for a reversed vector, so rev has to drop it; otherwise later
  // searches could rely on a wrong order.
  HD(s)->attr = A_SORTED;
  K rs = rev(s);
  EXPECT_EQ(attr(rs), 0);
  m0(rs);
  K t = rev(tbl(vS({"a"}), lst({vJ({1, 2})})));
  EXPECT_EQ(pJ(pK(pK(t)[1])[0])[0], 2);
  m0(t);
  EXPECT_EQ(len(vJ({1, 2, 3})), ai(3));
  EXPECT_EQ(len(ai(9)), ai(1));
  EXPECT_EQ(len(tbl(vS({"a"}), lst({vJ({1, 2})}))), ai(2));
  EXPECT_EQ(len(dct(vS({"a"}), vJ({1}))), ai(1));
  // The range stores only its two ends, so three billion items cost nothing. The count is beyond
  // int, so it comes back as a long atom.
  K big2 = aE(0, 3000000000ll);
  K lb = len(big2);
  EXPECT_EQ(tp(lb), T_JA);
  EXPECT_EQ(bxj(lb), 3000000000ll);
  m0(lb);
  // The type names do not show the storage width: byte and long vectors are both I. Capitals stand
  // for vectors and tables, small letters for an atom or a dict.
  EXPECT_EQ(typ(vG({1})), sy("I"));
  EXPECT_EQ(typ(vJ({1})), sy("I"));
  EXPECT_EQ(typ(dct(vS({"a"}), vJ({1}))), sy("m"));
  EXPECT_EQ(typ(tbl(vS({"a"}), lst({vJ({1})}))), sy("M"));
  EXPECT_EQ(typ(af(1)), sy("f"));
}

TEST_F(ValLists, FillAndExcept) {
  K z = ai(0);
  // With an atom on the left, crt fills the nulls of the right side. A float fill turns the long
  // vector into floats so that 0.5 is not cut.
  EXPECT_TRUE(same(crt(z, vJ({1, NJ, 3})), vJ({1, 0, 3})));
  K h = af(0.5);
  EXPECT_TRUE(same(crt(h, vJ({1, NJ, 3})), vF({1, 0.5, 3})));
  EXPECT_TRUE(same(crt(z, vF({1, nanf64()})), vF({1, 0})));
  K x = vJ({1, 2, 3});
  // Two vectors of equal length fill item by item, so 1 and 3 replace the nulls, and without nulls
  // y comes back as it is. An atom, or a vector of another length, removes items from x instead.
  EXPECT_TRUE(same(crt(x, vJ({NJ, 5, NJ})), vJ({1, 5, 3})));
  EXPECT_TRUE(same(crt(x, vJ({3, 4, 5})), vJ({3, 4, 5})));
  EXPECT_TRUE(same(crt(x, ai(2)), vJ({1, 3})));
  EXPECT_TRUE(same(crt(x, vC("ab")), vJ({1, 2, 3})));
  K x4 = vJ({1, 2, 3, 4});
  EXPECT_TRUE(same(crt(x4, vJ({2, 4})), vJ({1, 3})));
  K one = vJ({7});
  // The left side is a vector, so this removes nulls from it rather than filling; there are none,
  // and 7 stays.
  EXPECT_TRUE(same(crt(one, aj(NJ)), vJ({7})));
  // ranges stay lazy unless y lies strictly inside
  K r = aE(0, 10);
  K e = crt(r, aE(5, 20));
  ASSERT_EQ(tp(e), T_RANGE);
  // Removing 5..20 from 0..10 cuts off one end and leaves 0..5. Removing 2..4 leaves two pieces,
  // which no single range can describe, so eight bytes come back.
  EXPECT_EQ(pJ(e)[1], 5);
  m0(e);
  K e2 = crt(r, aE(2, 4));
  EXPECT_EQ(tp(e2), T_BYTE);
  EXPECT_EQ(nn(e2), 8u);
  m0(e2);
  // a string in a list survives except by numbers
  K gl = lst({vC("ab"), ai(1), ai(2)});
  K ge = crt(gl, vJ({1}));
  ASSERT_NE(ge, (K)0);
  // The int 1 in the list matches the long 1 on the right, leaving the string and the 2.
  EXPECT_EQ(_N(ge), 2u);
  m0(ge);
  // temporal nulls: an integer fills with the temporal type kept
  K five = ai(5);
  K dn = crt(five, atm(T_DATEA, (uint32_t)NI32));
  EXPECT_EQ(dn, atm(T_DATEA, 5));
  EXPECT_EQ(crt(h, atm(T_DATEA, (uint32_t)NI32)), (K)0);
  EXPECT_EQ(errname(), "type");
  K dv = an(3, T_DATE);
  pI(dv)[0] = 1, pI(dv)[1] = NI32, pI(dv)[2] = 3;
  K df = crt(five, dv);
  EXPECT_EQ(pI(df)[1], 5);
  m0(df);
  K tsv = an(2, T_TSTAMP);
  pJ(tsv)[0] = NJ, pJ(tsv)[1] = 2;
  K tsf = crt(five, tsv);
  EXPECT_EQ(pJ(tsf)[0], 5);
  m0(tsf);
  // 2 to the power 40 does not fit the 32 bits of a date, so the fill is refused instead of being
  // cut to its low half.
  K big = aj(1ll << 40);
  K dv2 = an(1, T_DATE);
  pI(dv2)[0] = NI32;
  EXPECT_EQ(crt(big, dv2), (K)0);
  EXPECT_EQ(errname(), "type");
  // symbols and chars fill natively
  K sa = sy("z");
  EXPECT_TRUE(same(crt(sa, vS({"a", "", "b"})), vS({"a", "z", "b"})));
  EXPECT_TRUE(same(crt(ac('-'), vC("a b")), vC("a-b")));
  // except of symbols and floats through the hash set
  K sx = vS({"a", "b", "c", "b"});
  EXPECT_TRUE(same(crt(sx, vS({"b"})), vS({"a", "c"})));
  K fx = vF({0.0, 1, nanf64()});
  // Membership treats -0.0 as equal to 0.0 and NaN as equal to NaN, though == would not match the
  // latter; only 1 is left.
  EXPECT_TRUE(same(crt(fx, vF({-0.0, nanf64()})), vF({1})));
  // list of lists except one item
  K ll = lst({vJ({1, 2}), vJ({3})});
  K lr = crt(ll, lst({vJ({3})}));  // same rank: except by match
  EXPECT_EQ(_N(lr), 1u);
  m0(lr);
  K lq = crt(ll, vJ({3}));  // other rank: items of y are atoms, nothing matches
  EXPECT_EQ(_N(lq), 2u);
  m0(lq);
  // crt consumed only its right operands. The left ones were used again and again and are released
  // here.
  m0(z), m0(h), m0(x), m0(x4), m0(one), m0(r), m0(gl), m0(big), m0(sx), m0(fx), m0(ll);
}

TEST_F(ValLists, Truth) {
  // Numbers are false at zero, but -0.0 and NaN are true. Vectors, lists, dicts and tables go by
  // their count, so a vector holding a single 0 is true and an empty one false.
  struct { K v; int t; } c[] = {
      {af(0.0), 0}, {af(-0.0), 1}, {af(nanf64()), 1}, {aA0(0), 0}, {NIL, 0}, {sy(""), 0},
      {sy("a"), 1}, {ai(0), 0}, {ai(2), 1}, {aj(0), 0}, {aj(1ll << 40), 1}, {av2(1), 1},
      {vJ({0}), 1}, {an(0, T_LONG), 0}, {aE(3, 4), 1}, {dct(vS({}), vJ({})), 0},
      {tbl(vS({"a"}), lst({vJ({1})})), 1}, {atm(T_DATEA, 0), 0}, {ac(0), 0}, {ac('a'), 1},
  };
  for (auto& e : c) EXPECT_EQ(tru(e.v), e.t);
}

TEST_F(ValLists, RankAndDepth) {
  K a = ai(1), v = vJ({1}), e = an(0, T_LONG);
  K l2 = lst({vJ({1}), vJ({2})});
  K l3 = lst({lst({vJ({1})}), lst({vJ({2})})});
  K rag = lst({vJ({1}), ai(2)});
  K deep = lst({lst({vJ({1}), ai(1)})});
  K d = dct(vS({"a"}), lst({vJ({1})}));
  K t = tbl(vS({"a"}), lst({vJ({1})}));
  // Rank is -1 when items differ in nesting, while depth follows the first item: rag starts with a
  // vector and has depth 2, the last row starts with an atom and has depth 1. The empty general
  // list counts its prototype and gets 2 for both.
  struct { K x; int32_t r; uint32_t d; } c[] = {
      {a, 0, 0}, {av2(1), 0, 0}, {v, 1, 1}, {e, 1, 1}, {l2, 2, 2}, {l3, 3, 3}, {rag, -1, 2},
      {deep, -1, 3}, {d, 2, 2}, {t, 2, 2}, {ce[T_LIST], 2, 2}, {lst({ai(1), vJ({2})}), -1, 1},
  };
  for (auto& x : c) {
    EXPECT_EQ(rnk(x.x), x.r);
    EXPECT_EQ(depth(x.x), x.d);
  }
  // The list in the last row has no variable of its own and is released by its position, so this
  // index must change if rows are added before it.
  m0(c[11].x);
  m0(v), m0(e), m0(l2), m0(l3), m0(rag), m0(deep), m0(d), m0(t);
}

// the shared empty values and typed nulls keep their reference counts across the helpers
TEST_F(ValLists, SharedConstantsBalanced) {
  // The counts are taken before and after and compared as a whole. A missing release shows as a
  // higher count, one too many as a lower one.
  std::vector<uint32_t> before;
  for (int t = 1; t <= 17; t++) before.push_back(rcnt(ce[t]));
  for (int t : {7, 8, 13, 17}) before.push_back(rcnt(cn[t]));
  // A failed call has nothing to release, but its error must be cleared so that it does not carry
  // over into the next call.
  auto run = [](K r) { if (r) m0(r); else err_clear(); };
  run(til(ai(0)));
  run(rsz(0, aE(0, 5)));
  run(rsz(3, an(0, T_LONG)));
  run(rsz(2, aA0(0)));
  run(slc(aE(0, 5), 2, 2));
  K g = aA0(0);
  run(cat(g, vC("")));
  run(cat(g, an(0, T_LONG)));
  m0(g);
  run(cat10(an(0, T_FLOAT), vJ({1})));
  run(psh(an(0, T_LONG), ai(1)));
  // The shared empty vector goes in with an extra reference for psh to consume. As it is then held
  // more than once, it must be copied and not extended in place.
  run(psh(mR(ce[T_LONG]), ai(1)));
  run(psh(mR(ce[T_LIST]), ai(1)));
  run(blw(an(0, T_FLOAT)));
  run(blw(an(0, T_TSTAMP)));
  run(whr(aA0(0)));
  run(whr(vG({0, 0})));
  run(flp(lst({an(0, T_LONG)})));
  run(rev(mR(ce[T_SYM])));
  run(sqzZ(an(0, T_LONG)));
  // When aE(0, 0) hands out the shared empty byte vector, that reference is given back first, or
  // the final count would be one too high; gZ then works on 3..5.
  run(gZ(aE(0, 0) == ce[T_BYTE] ? (m0(ce[T_BYTE]), aE(3, 5)) : aE(3, 5)));
  K z = ai(0);
  run(crt(z, vJ({NJ})));
  run(crt(ce[T_LONG], vJ({1})));
  run(mtc(ce[T_LIST], aA0(0)));
  std::vector<uint32_t> after;
  // Must go through the same types in the same order as the first loops, since the two vectors are
  // compared position by position.
  for (int t = 1; t <= 17; t++) after.push_back(rcnt(ce[t]));
  for (int t : {7, 8, 13, 17}) after.push_back(rcnt(cn[t]));
  EXPECT_EQ(before, after);
}
