// random_test.cpp: the per-thread generator against a plain xoshiro256+ written here (fixed
// start state and seeded), rolls and deals against plain reference loops, deal distinctness
// and bounds on both sides of the dense/sparse switch, raw-bit tails inside the block, and
// separate streams per parallel-each worker.
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>
#include "runtime/k.h"
#include "arith/random.h"

void pe_mix(uint64_t* s, uint32_t k);  // the parallel-each pool's mixing of a worker index

namespace {

struct Ref {  // four plain xoshiro256+ generators
  uint64_t s[4][4];
  static uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
  uint64_t next(int l) {
    uint64_t* q = s[l];
    uint64_t r = q[0] + q[3], t = q[1] << 17;
    q[2] ^= q[0]; q[3] ^= q[1]; q[1] ^= q[2]; q[0] ^= q[3]; q[2] ^= t; q[3] = rotl(q[3], 45);
    return r;
  }
  uint64_t draw() { next(0); next(1); next(2); return next(3); }
  static Ref fixed() {
    Ref r;
    const uint64_t f[4][4] = {
        {0xd5a986ae75c9a33bull, 0x1016d8e3483a8f0full, 0x81f9e6260eb8e5dfull, 0xfa9b718d8d0769bfull},
        {0x9c57a73dcd5e41b7ull, 0xcb0c33c0e78feedeull, 0x5943e008d9222efaull, 0x4d46d3d50833e8c9ull},
        {0x3fe497b4dd1be68dull, 0x7b5dda788f9f577dull, 0x8f514f6e6fb18ba4ull, 0x696678daaa7b4cc6ull},
        {0x3f57adc392affdefull, 0xf1e01f806161118aull, 0x6dacfe2135f9599eull, 0x3cb5c708d53cc982ull}};
    memcpy(r.s, f, sizeof f);
    return r;
  }
  static Ref seeded(uint64_t v) {  // LCG words in state order: word w is s[w%4 lane][w/4]
    Ref r;
    for (int w = 0; w < 16; w++) {
      v = v * 6364136223846793005ull + 1442695040888963407ull;
      r.s[w % 4][w / 4] = v;
    }
    return r;
  }
};

struct Random : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
};

TEST_F(Random, FixedStateAndSeededMatchReference) {
  // a fresh thread starts from the fixed state
  std::vector<uint64_t> got;
  std::thread([&] { for (int i = 0; i < 1000; i++) got.push_back(r1313()); }).join();
  Ref a = Ref::fixed();
  for (int i = 0; i < 1000; i++) ASSERT_EQ(got[i], a.draw()) << i;
  for (uint64_t seed : {42ull, 1ull, 0xffffffffffffffffull}) {
    m0(prng(aint((int64_t)seed)));
    Ref b = Ref::seeded(seed);
    for (int i = 0; i < 1000; i++) ASSERT_EQ(r1313(), b.draw()) << seed << " " << i;
  }
  // raw bits: each step's four outputs in lane order
  m0(prng(aint(7)));
  Ref c = Ref::seeded(7);
  K v = rt(37, T_LONG);
  for (int i = 0; i < 37; i++) ASSERT_EQ((uint64_t)pJ(v)[i], c.next(i & 3)) << i;
  m0(v);
  // the state after rt continues the lanes, and lane 3's next output is the next draw
  for (int i = 37; i < 40; i++) c.next(i & 3);
  ASSERT_EQ(r1313(), c.draw());
}

TEST_F(Random, SaveRestoreAndSeedErrors) {
  m0(prng(aint(99)));
  K s = prng(NIL);
  ASSERT_EQ(tp(s), T_LONG);
  ASSERT_EQ(nn(s), 16u);
  std::vector<uint64_t> a, b;
  for (int i = 0; i < 50; i++) a.push_back(r1313());
  m0(prng(mR(s)));
  for (int i = 0; i < 50; i++) b.push_back(r1313());
  EXPECT_EQ(a, b);
  m0(s);
  K bad = an(15, T_LONG);
  EXPECT_EQ(prng(bad), 0u);
  EXPECT_EQ(prng(af(1.5)), 0u);
}

TEST_F(Random, RollsMatchReferenceLoops) {
  struct Case { int64_t y; int t; };
  for (Case c : {Case{10, T_BYTE}, Case{1000, T_SHORT}, Case{100000, T_INT}, Case{3000000000ll, T_LONG},
                 Case{64, T_BYTE}, Case{1ll << 40, T_LONG}, Case{1, T_BYTE}}) {
    m0(prng(aint(5)));
    Ref r = Ref::seeded(5);
    K v = ro(300, c.y);
    ASSERT_EQ(tp(v), c.t) << c.y;
    for (int i = 0; i < 300; i++) {
      int64_t got = c.t == T_BYTE ? pB(v)[i] : c.t == T_SHORT ? pH(v)[i] : c.t == T_INT ? pI(v)[i] : pJ(v)[i];
      ASSERT_GE(got, 0);
      ASSERT_LT(got, c.y);
      if (c.y & (c.y - 1)) {  // not a power of two: one draw per item
        uint64_t w = r.draw();
        int64_t want = c.t == T_LONG ? (int64_t)(w % (uint64_t)c.y) : (int64_t)(((uint64_t)c.y * (uint32_t)w) >> 32);
        ASSERT_EQ(got, want) << c.y << " " << i;
      }
    }
    m0(v);
  }
}

// the deal written plainly: a map of swapped places over the virtual vector 0 .. y-1
static std::vector<uint64_t> ref_deal(Ref& r, uint64_t n, uint64_t y) {
  std::unordered_map<uint64_t, uint64_t> m;
  auto at = [&](uint64_t p) { auto f = m.find(p); return f == m.end() ? p : f->second; };
  std::vector<uint64_t> out;
  for (uint64_t i = 0; i < n; i++) {
    uint64_t w = r.draw(), span = y - i;
    uint64_t j = i + (span < (1ull << 32) ? (span * (uint32_t)w) >> 32 : w % span);
    uint64_t a = at(i), b = at(j);
    m[i] = b;
    m[j] = a;
    out.push_back(b);
  }
  return out;
}

static uint64_t item(K v, uint32_t i) {
  switch (tp(v)) {
    case T_BYTE: return (uint64_t)pB(v)[i];
    case T_SHORT: return (uint64_t)pH(v)[i];
    case T_INT: return (uint64_t)pI(v)[i];
    default: return (uint64_t)pJ(v)[i];
  }
}

TEST_F(Random, DealsDistinctInBoundsBothSidesOfSwitch) {
  // dense while y >> 4 < n + 64: for n = 100 the switch lies between 2623 and 2624
  struct Case { uint64_t n, y; };
  for (Case c : {Case{100, 2623}, Case{100, 2624}, Case{100, 100}, Case{5, 5}, Case{3, 1000000},
                 Case{1000, 3000000000ull}, Case{26, 26}, Case{70000, 70000}, Case{70000, 1ull << 40}}) {
    m0(prng(aint(11)));
    Ref r = Ref::seeded(11);
    K v = de(c.n, (int64_t)c.y);
    ASSERT_TRUE(v);
    ASSERT_EQ(nn(v), c.n);
    std::vector<uint64_t> want = ref_deal(r, c.n, c.y);
    std::set<uint64_t> seen;
    for (uint32_t i = 0; i < c.n; i++) {
      uint64_t x = item(v, i);
      ASSERT_LT(x, c.y);
      ASSERT_TRUE(seen.insert(x).second) << "repeat at " << i;
      ASSERT_EQ(x, want[i]) << c.n << " " << c.y << " " << i;
    }
    m0(v);
  }
  EXPECT_EQ(de(6, 5), 0u);                   // more than the bound: 'length
  EXPECT_EQ(rd(NJ, 1ll << 31), 0u);          // permutations of 2^31 or more: 'limit
  EXPECT_EQ(rd(-2147483648ll, 3000000000ll), 0u);
}

TEST_F(Random, RawTailsStayInsideTheBlock) {
  for (int t : {T_BYTE, T_SHORT, T_INT, T_LONG, T_CHAR}) {
    for (uint64_t n = 0; n < 200; n++) {
      K v = rt(n, t);
      uint64_t bytes = n << (Tw[t] - 3), written = (bytes + 31) / 32 * 32;
      uint64_t room = (64ull << HD(v)->cls) - 64;
      ASSERT_LE(written, room) << t << " " << n;
      m0(v);
    }
  }
}

TEST_F(Random, ThreadsDrawTheirOwnStreams) {
  std::vector<uint64_t> s[3];
  std::thread a([&] { pe_mix(pst_words(), 0); for (int i = 0; i < 8; i++) s[0].push_back(r1313()); });
  std::thread b([&] { pe_mix(pst_words(), 1); for (int i = 0; i < 8; i++) s[1].push_back(r1313()); });
  std::thread c([&] { for (int i = 0; i < 8; i++) s[2].push_back(r1313()); });
  a.join(); b.join(); c.join();
  EXPECT_NE(s[0], s[1]);
  EXPECT_NE(s[0], s[2]);
  EXPECT_NE(s[1], s[2]);
  // seeding on another thread gives the seeded sequence there too
  std::vector<uint64_t> x, y;
  std::thread([&] { m0(prng(aint(42))); for (int i = 0; i < 8; i++) x.push_back(r1313()); }).join();
  m0(prng(aint(42)));
  for (int i = 0; i < 8; i++) y.push_back(r1313());
  EXPECT_EQ(x, y);
}

}  // namespace
