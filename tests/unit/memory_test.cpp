// Allocation, release, reference counts, copy-on-write, resizing, start-up constants, the
// scratch arena and free blocks giving their pages back.
#include <gtest/gtest.h>
#include <algorithm>
#include <thread>
#include <unistd.h>
#include <vector>
#include "runtime/k.h"
#include "tests/unit/resident.h"

struct Mem : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
};

TEST_F(Mem, SizeClassesAndItemWidths) {
  struct { int t; uint32_t n; int cls; } cases[] = {
      {T_LONG, 0, 1}, {T_BOOL, 1000, 2}, {T_LONG, 8, 1}, {T_LONG, 9, 2},
      {T_LONG, 4088, 9}, {T_CHAR, 64, 1}, {T_CHAR, 65, 2}, {T_SHORT, 32, 1}, {T_INT, 17, 2}};
  for (auto c : cases) {
    K x = an(c.n, c.t);
    EXPECT_EQ(HD(x)->cls, c.cls) << "type " << c.t << " n " << c.n;
    EXPECT_EQ(nn(x), c.n);
    EXPECT_EQ(tp(x), c.t);
    EXPECT_EQ(HD(x)->rc, 1u);
    EXPECT_EQ((x & 63), 0u);
    m0(x);
  }
  EXPECT_EQ(vbytes(T_BOOL, 1000), 125u);
}

TEST_F(Mem, EveryTypeAndSizeClass) {
  // every type code at counts that fill each class from 1 to 23, first and last byte written
  for (int t = 1; t < 40; t++)
    for (int k = 1; k <= 23; k++) {
      uint64_t room = ((uint64_t)64 << k) - 64;  // data bytes of class k
      uint64_t n = (room << 3) >> Tw[t];         // items that fill it
      if (listlike(t) && k > 18) continue;       // their items are zeroed: keep them small
      K x = an((uint32_t)n, t);
      int cls = HD(x)->cls + (HD(x)->colour ? 1 : 0);
      ASSERT_EQ(cls, k) << "type " << t << " items " << n;
      uint64_t b = vbytes(t, n);
      if (b) pG(x)[0] = 1, pG(x)[b - 1] = 2;
      if (listlike(t)) memset(pG(x), 0, b);  // released items must be values or 0
      m0(x);
    }
}

TEST_F(Mem, FreeListReuse) {
  K a = an(5, T_LONG);
  m0(a);
  K b = an(7, T_LONG);  // same class: the block just released comes back
  EXPECT_EQ(a, b);
  m0(b);
}

TEST_F(Mem, LargeBlocksAreColouredAndRestored) {
  std::vector<K> xs;
  for (int i = 0; i < 4; i++) xs.push_back(an(4089, T_LONG));  // past 32,704 bytes: anc
  int coloured = 0;
  for (K x : xs) {
    EXPECT_GE(HD(x)->cls, 9);
    if (HD(x)->colour) { coloured++; EXPECT_EQ(HD(x)->cls, 9); }  // recorded one class lower
    for (uint32_t i = 0; i < 4089; i++) pJ(x)[i] = i;          // data stays inside the block
  }
  EXPECT_GE(coloured, 1);
  for (K x : xs) {
    uint8_t c = HD(x)->colour;
    K u = x - 64 * (uint64_t)c;
    m0(x);
    EXPECT_EQ(HD(u)->colour, 0);
    EXPECT_EQ(HD(u)->cls, 10);
    EXPECT_EQ(HD(u)->rc, 0u);
  }
}

// A block mapped alone, released, stays mapped for the next allocation of its class, which
// takes it back with its pages; it goes back to the system once unused for the idle time
// (without any call of this thread), and at once when it does not fit the bound.
TEST_F(Mem, BlocksMappedAloneKeptThenGivenBack) {
  mkeep_drop();
  mkeep_set(60000000000, (uint64_t)4 << 30);  // a bound of 4 GiB, whatever the machine has free
  uint32_t before;
  mreg_bytes(&before);
  K x = an(1u << 27, T_LONG);  // 1 GiB of data: class 25, a mapping of its own
  EXPECT_GE(HD(x)->cls, 24);
  pJ(x)[(1u << 27) - 1] = 42;
  uint32_t during;
  mreg_bytes(&during);
  EXPECT_EQ(during, before + 1);
  m0(x);  // kept
  mflush();
  uint32_t after, kc;
  mreg_bytes(&after);
  EXPECT_EQ(after, before + 1);
  EXPECT_EQ(mkeep_bytes(&kc), (uint64_t)64 << 25);
  EXPECT_EQ(kc, 1u);
  K y = an(1u << 27, T_LONG);  // the same block again, its pages in place
  EXPECT_EQ(y, x);
  EXPECT_EQ(mkeep_bytes(nullptr), 0u);
  EXPECT_EQ(pJ(y)[(1u << 27) - 1], 42);
  m0(y);
  mkeep_set(50000000, (uint64_t)4 << 30);  // unused for 50 ms: given back
  for (int i = 0; i < 200 && mkeep_bytes(nullptr); i++) usleep(10000);
  EXPECT_EQ(mkeep_bytes(nullptr), 0u);
  mreg_bytes(&after);
  EXPECT_EQ(after, before);
  mkeep_set(60000000000, (uint64_t)1 << 30);  // a bound of 1 GiB: a 2 GiB block is not kept
  m0(an(1u << 27, T_LONG));
  mflush();
  EXPECT_EQ(mkeep_bytes(nullptr), 0u);
  mreg_bytes(&after);
  EXPECT_EQ(after, before);
  m0(an(1u << 26, T_LONG));  // 1 GiB fits it
  EXPECT_EQ(mkeep_bytes(nullptr), (uint64_t)1 << 30);
  mkeep_set(5000000000, ~0ull);
  EXPECT_EQ(mkeep_drop(), (uint64_t)1 << 30);
  mreg_bytes(&after);
  EXPECT_EQ(after, before);
}

// New large blocks of memory the process never used are touched before they are handed out,
// and a released block's pages given back make it new again; either way the value holds what
// is written into it.
TEST_F(Mem, FreshBlocksTouchedOnThePool) {
  std::thread([] {
    K x = an(3u << 20, T_LONG);  // 24 MB: split off a fresh region
    BlockHeader* h = HD(x - 64 * (uint64_t)HD(x)->colour);  // the block's own header
    EXPECT_EQ(h->fresh, 0);
    for (uint32_t i = 0; i < 3u << 20; i++) pJ(x)[i] = i;
    EXPECT_EQ(pJ(x)[(3u << 20) - 1], (int64_t)(3u << 20) - 1);
    m0(x);
  }).join();
}

TEST_F(Mem, ReleaseOfListsAndCounts) {
  K a = an(3, T_LONG), b = an(3, T_LONG);
  K l = an(2, T_LIST);
  pK(l)[0] = mR(a), pK(l)[1] = mR(b);
  mR(l);
  m0(l);  // shared: only the count drops
  EXPECT_EQ(HD(a)->rc, 2u);
  m0(l);
  EXPECT_EQ(HD(a)->rc, 1u);
  EXPECT_EQ(HD(b)->rc, 1u);
  K e = aA0(0);  // empty list holds its prototype
  uint32_t r9 = HD(ce[T_CHAR])->rc;
  m0(e);
  EXPECT_EQ(HD(ce[T_CHAR])->rc, r9 - 1);
  K h = an(3, T_LIST);  // a half-filled list is safe to release
  pK(h)[0] = a, pK(h)[1] = 0, pK(h)[2] = 0;
  m0(h);
  m0(b);
}

TEST_F(Mem, DeepNestingReleasesWithoutRecursion) {
  K x = aA1(an(1, T_LONG));
  for (int i = 0; i < 200000; i++) x = aA1(x);
  m0(x);
}

TEST_F(Mem, MutCopiesOnlyWhenShared) {
  K x = an(4, T_LONG);
  HD(x)->attr = A_SORTED;
  EXPECT_EQ(mut(x), x);
  EXPECT_EQ(HD(x)->attr, 0);
  HD(x)->attr = A_SORTED;
  pJ(x)[0] = 7;
  mR(x);
  K y = mut(x);
  EXPECT_NE(y, x);
  EXPECT_EQ(pJ(y)[0], 7);
  EXPECT_EQ(HD(y)->attr, 0);
  EXPECT_EQ(HD(x)->rc, 1u);
  m0(x), m0(y);
  K e = aA0(0);
  mR(e);
  uint32_t r9 = HD(ce[T_CHAR])->rc;
  K f = mut(e);  // shared empty list: the copy holds another reference to the prototype
  EXPECT_NE(e, f);
  EXPECT_EQ(pK(f)[0], ce[T_CHAR]);
  EXPECT_EQ(HD(ce[T_CHAR])->rc, r9 + 1);
  m0(e), m0(e), m0(f);
}

TEST_F(Mem, ResizeInPlaceAndByCopy) {
  K x = an(10, T_LONG);
  for (int i = 0; i < 10; i++) pJ(x)[i] = i;
  K y = aa(14, x);
  EXPECT_EQ(x, y);
  EXPECT_EQ(nn(y), 14u);
  K z = aa(100, y);
  EXPECT_EQ(nn(z), 100u);
  for (int i = 0; i < 10; i++) EXPECT_EQ(pJ(z)[i], i);
  m0(z);
  // a shared list: the copy retains the items, the source loses one reference
  K l = an(100, T_LIST);
  K item = an(1, T_LONG);
  for (int i = 0; i < 100; i++) pK(l)[i] = mR(item);
  mR(l);
  K g = aa(150, l);
  EXPECT_NE(g, l);
  EXPECT_EQ(HD(l)->rc, 1u);
  EXPECT_EQ(HD(item)->rc, 201u);
  for (int i = 100; i < 150; i++) EXPECT_EQ(pK(g)[i], 0u);  // new slots are zero
  m0(g);  // releasing with zero slots is safe
  EXPECT_EQ(HD(item)->rc, 101u);
  // a unique list hands its items over
  K u = aa(300, l);
  EXPECT_EQ(HD(item)->rc, 101u);
  m0(u);
  EXPECT_EQ(HD(item)->rc, 1u);
  m0(item);
  // shared vector shrunk copies only what is kept
  K v = an(50, T_INT);
  for (int i = 0; i < 50; i++) pI(v)[i] = i;
  mR(v);
  K w = aa(5, v);
  EXPECT_EQ(nn(w), 5u);
  EXPECT_EQ(pI(w)[4], 4);
  m0(v), m0(v), m0(w);
}

TEST_F(Mem, ColouredBlockNeverGrowsPastRecordedRoom) {
  // 32,768 data bytes of longs (4096 items): class 10 but coloured blocks record class 9
  K x = 0;
  for (int i = 0; i < 8 && !x; i++) {
    K y = an(4096 + i, T_LONG);
    if (HD(y)->colour) x = y; else m0(y);
  }
  ASSERT_NE(x, 0u);
  uint32_t room = (uint32_t)((((uint64_t)64 << HD(x)->cls) - 64) / 8);
  K y = aa(room + 1, x);
  EXPECT_NE(x, y);
  m0(y);
}

TEST_F(Mem, ConstantsAndNulls) {
  for (int t = 1; t <= 17; t++) { EXPECT_EQ(tp(ce[t]), t); EXPECT_EQ(nn(ce[t]), 0u); }
  EXPECT_EQ(tp(ce[T_DICT]), T_DICT);
  EXPECT_EQ(pK(ce[T_DICT])[0], ce[T_SYM]);
  EXPECT_EQ(pK(ce[T_LIST])[0], ce[T_CHAR]);
  EXPECT_EQ(ce[T_TABLE], ce[T_LIST]);
  EXPECT_EQ(pJ(cn[T_LONG])[0], NJ);
  EXPECT_EQ(cn[T_INT], cn[T_IA]);
  EXPECT_EQ(tp(cn[T_TSTAMP]), T_TSTAMPA);
  EXPECT_EQ(tp(cn[T_TSPAN]), T_TSPANA);
  EXPECT_EQ(cn[T_DATE], 0x2100000080000000ull);
  EXPECT_EQ(cn[T_CHAR], 0x1700000000000020ull);
  EXPECT_EQ(cn[T_LAMBDA], NIL);
  int types[22] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 19, 21, 22, 35, 39};
  ASSERT_GE(nn(cns), 22u);
  for (int i = 0; i < 22; i++) EXPECT_EQ(tp(pK(cns)[i]), types[i]) << i;
  K e = aE(5, 5);
  EXPECT_EQ(e, ce[T_BYTE]);
  m0(e);
  K r = aE(2, 7);
  EXPECT_EQ(tp(r), T_RANGE);
  EXPECT_EQ(pJ(r)[1] - pJ(r)[0], 5);
  m0(r);
  EXPECT_EQ(anl(1ull << 32, T_BYTE), 0u);  // counts are 32-bit
  EXPECT_EQ(std::string(err_ptr(), err_len()), "'limit\n");
}

TEST_F(Mem, SplitPairs) {
  K d = mkDict(an(2, T_SYM), an(2, T_LONG));
  K k0 = pK(d)[0];
  mR(d);
  K keys;
  K vals = kv(&keys, d);
  EXPECT_EQ(keys, k0);
  EXPECT_EQ(HD(d)->rc, 1u);
  EXPECT_EQ(HD(keys)->rc, 2u);
  m0(keys), m0(vals);
  K keys2;
  K vals2 = kv(&keys2, d);  // unique: handed over
  EXPECT_EQ(HD(keys2)->rc, 1u);
  m0(keys2), m0(vals2);
}

TEST_F(Mem, ThreadedStressWithSync) {
  // threads share one vector under atomic counts while each allocates on its own lists
  K shared = an(16, T_LONG);
  std::vector<std::thread> ts;
  for (int t = 0; t < 8; t++)
    ts.emplace_back([shared] {
      rc_sync = 1;
      for (int i = 0; i < 20000; i++) {
        K l = an(3, T_LIST);
        pK(l)[0] = mR(shared);
        pK(l)[1] = an((uint32_t)(i % 300), T_INT);
        pK(l)[2] = aA0(0);
        m0(l);
        if (i % 1000 == 0) m0(an(5000, T_LONG));
      }
      rc_sync = 0;
    });
  for (auto& t : ts) t.join();
  EXPECT_EQ(HD(shared)->rc, 1u);
  m0(shared);
}

TEST(Arena, MarksAndOverflow) {
  arena_free_all();  // start from a small main block whatever ran before on this thread
  arena_init(4096);
  ArenaMark m = arena_mark();
  char* a = (char*)arena_alloc(1);
  char* b = (char*)arena_alloc(1);
  EXPECT_EQ(b - a, 64);
  EXPECT_EQ((uintptr_t)a & 63, 0u);
  ArenaMark m2 = arena_mark();
  void* big = arena_alloc(10000);  // does not fit: overflow block
  ASSERT_NE(big, nullptr);
  EXPECT_EQ((uintptr_t)big & 63, 0u);
  memset(big, 1, 10000);
  void* small = arena_alloc(8);  // still fits in the main block
  EXPECT_LT((char*)small - a, 4096);
  arena_release(m2);
  EXPECT_EQ(arena_mark().over, m2.over);
  EXPECT_EQ(arena_mark().off, m2.off);
  arena_release(m.off + 100000, m.over);  // a mark above the offset leaves it
  EXPECT_EQ(arena_mark().off, m2.off);
  arena_release(m);
  EXPECT_EQ(arena_alloc(UINT64_MAX - 10), nullptr);  // would wrap when rounded
  EXPECT_EQ(arena_alloc(UINT64_MAX), nullptr);
  arena_init(1024);  // smaller than the present block: kept and emptied
  EXPECT_EQ(arena_alloc(1), a);
  arena_init(0);
}

// Free blocks of 1 MB, written and released, give their pages back to mtrim and stay usable:
// allocated again from their free list, they hold what is written into them.
TEST_F(Mem, TrimGivesFreeBlocksPagesBack) {
  const int N = 64;
  std::vector<K> xs;
  for (int i = 0; i < N; i++) {
    K x = an(1000000, T_CHAR);
    memset(pG(x), 'a' + i % 26, 1000000);
    xs.push_back(x);
  }
  for (K x : xs) m0(x);
  int64_t before = resident_bytes();
  mtrim(16 << 10);
  int64_t after = resident_bytes();
  EXPECT_GT(before - after, 48 << 20) << before << " bytes resident before, " << after << " after";
  for (int i = 0; i < N; i++) {
    K x = an(1000000, T_CHAR);
    memset(pG(x), 'z', 1000000);
    EXPECT_EQ(pG(x)[0], 'z');
    EXPECT_EQ(pG(x)[999999], 'z');
    xs[i] = x;
  }
  for (K x : xs) m0(x);
}

// The vectors of a list released, in another order than they were made, come back to the next
// allocations of their class, all of them, after no more than a split block's remainder (on a
// thread of its own, whose lists hold nothing before); the pages trimmed from such items come
// back too, usable.
TEST_F(Mem, ItemsOfAListReleasedComeBack) {
  std::thread([] {
    const uint32_t N = 100000;
    std::vector<K> made(N);
    for (uint32_t i = 0; i < N; i++) made[i] = an(2, T_FLOAT);
    K l = an(N, T_LIST);
    for (uint32_t i = 0; i < N; i++) pK(l)[i] = made[(uint64_t)i * 7919 % N];  // N and 7919 coprime
    m0(l);  // the list's own block goes on the list of its class, its items on the stack
    std::vector<K> again(N + 8);
    for (K& x : again) x = an(2, T_FLOAT);
    std::sort(made.begin(), made.end()), std::sort(again.begin(), again.end());
    EXPECT_TRUE(std::includes(again.begin(), again.end(), made.begin(), made.end()));
    for (K x : again) m0(x);

    const int M = 64;  // 16 KB blocks, items of a list: trimmed off the stack
    K big = an(M, T_LIST);
    for (int i = 0; i < M; i++) {
      K x = an(2000, T_LONG);
      memset(pG(x), 1, 16000);
      pK(big)[i] = x;
    }
    m0(big);
    int64_t before = resident_bytes();
    mtrim(16 << 10);
    EXPECT_GT(before - resident_bytes(), (int64_t)M * 8192);
    std::vector<K> back(M);
    for (int i = 0; i < M; i++) {
      K x = back[i] = an(2000, T_LONG);
      pJ(x)[0] = 5, pJ(x)[1999] = 6;
      EXPECT_EQ(pJ(x)[0] + pJ(x)[1999], 11);
    }
    for (K x : back) m0(x);
  }).join();
}

// anv makes what a loop of an makes: carved from fresh blocks, off the stack of a list's items
// released, and of mixed sizes (the large ones coloured by an); what is left of a carved block
// is the next an's
TEST_F(Mem, ManyVectorsAtOnceAreAnsOwn) {
  std::thread([] {
    auto same = [](K x, uint32_t n, int t) {
      EXPECT_EQ(nn(x), n);
      EXPECT_EQ(tp(x), t);
      EXPECT_EQ(HD(x)->rc, 1u);
      EXPECT_EQ(HD(x)->attr, 0);
      EXPECT_EQ((x & 63), 0u);
      if (vbytes(t, n) <= 32704) {
        EXPECT_EQ(HD(x)->cls, size_class(vbytes(t, n)));
        EXPECT_EQ(HD(x)->colour, 0);
      }
    };
    const uint32_t N = 100000;
    K l = an(N, T_LIST);
    anv(N, 2, nullptr, T_FLOAT, pK(l));
    for (uint32_t i = 0; i < N; i++) same(pK(l)[i], 2, T_FLOAT), pF(pK(l)[i])[0] = i, pF(pK(l)[i])[1] = -(double)i;
    for (uint32_t i = 0; i < N; i++) ASSERT_EQ(pF(pK(l)[i])[0] - pF(pK(l)[i])[1], 2.0 * i) << i;  // no two overlap
    std::vector<K> made(pK(l), pK(l) + N);
    m0(l);  // its items go on the stack
    std::vector<K> again(N);
    anv(N, 2, nullptr, T_FLOAT, again.data());
    std::sort(made.begin(), made.end()), std::sort(again.begin(), again.end());
    EXPECT_EQ(again, made);
    for (K x : again) m0(x);

    int64_t ns[] = {0, 1, 5, 100, 5000, 3, 70000, 2};  // 5,000 and 70,000 longs: past 32,704 bytes
    K v[8];
    anv(8, 0, ns, T_LONG, v);
    for (int i = 0; i < 8; i++) {
      same(v[i], (uint32_t)ns[i], T_LONG);
      if (ns[i]) pJ(v[i])[0] = i, pJ(v[i])[ns[i] - 1] = i;
    }
    for (int i = 0; i < 8; i++) {
      if (ns[i]) {
        EXPECT_EQ(pJ(v[i])[0] + pJ(v[i])[ns[i] - 1], 2 * i);
      }
    }
    for (K x : v) m0(x);

    K c[3];  // a fresh class: four blocks carved, the fourth the next an's
    anv(3, 200, nullptr, T_SHORT, c);
    K d = an(200, T_SHORT);
    EXPECT_EQ(d, *std::max_element(c, c + 3) + (64 << HD(d)->cls));
    m0(d);
    for (K x : c) m0(x);
  }).join();
}
