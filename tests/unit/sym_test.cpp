// Symbol interning: packed and pooled ids, decoding through su, the ring of packed texts,
// table growth, a full pool from data and from code, interning from several threads, and
// batches against interning name by name.
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "runtime/k.h"

struct Sym : ::testing::Test {
  static void SetUpTestSuite() { kinit(); }
};

TEST_F(Sym, PackedIds) {
  struct { const char* s; size_t n; int32_t id; } cases[] = {
      {"", 0, 0},
      {"a", 1, 0x61},
      {"abc", 3, 0x636261},
      {"abcd", 4, 0x64636261},
      {"\xff\xff\xff", 3, 0x00ffffff},        // three bytes pack whatever their values
      {"abc\x7f", 4, 0x7f636261},             // fourth byte below 0x80: still packed
      {"\x80\x80\x80\x01", 4, 0x01808080},
  };
  for (auto c : cases) {
    int32_t id = usn(c.s, c.n);
    EXPECT_EQ(id, c.id) << c.s;
    EXPECT_EQ(std::string(su(id)), std::string(c.s, c.n));
    EXPECT_EQ(sulen(id), c.n);
    int32_t d = -1;
    EXPECT_TRUE(us_data(c.s, c.n, &d));
    EXPECT_EQ(d, c.id);
  }
  EXPECT_EQ(us("abcd"), 0x64636261);
}

TEST_F(Sym, PooledIds) {
  // a fourth byte of 0x80 or above would make the packed word negative: pooled instead
  std::vector<std::string> names = {"abc\x80", "\xc3\xa9\xc3\xa9", "abcde",
                                    "a_much_longer_symbol_name", std::string(300, 'q')};
  us("the_pool_exists");
  for (auto& s : names) {
    uint64_t u0, u1, u2;
    sym_stats(0, 0, &u0);
    int32_t id = us(s.c_str());
    sym_stats(0, 0, &u1);
    EXPECT_LT(id, 0) << s;
    EXPECT_EQ(std::string(su(id)), s);
    EXPECT_EQ(sulen(id), s.size());
    EXPECT_EQ(us(s.c_str()), id);                 // found again
    EXPECT_EQ(usn(s.data(), s.size()), id);
    sym_stats(0, 0, &u2);
    EXPECT_EQ(u2, u1);                            // the pool grew only once
    EXPECT_EQ(u1, u0 + s.size() + 1) << s;      // the name and its NUL
  }
  EXPECT_NE(us("abcde"), us("abcdf"));
}

TEST_F(Sym, NameEndsAtFirstNul) {
  EXPECT_EQ(usn("ab\0cd", 5), usn("ab", 2));
  int32_t a = usn("longname\0tail", 13);
  EXPECT_EQ(a, us("longname"));
  EXPECT_STREQ(su(a), "longname");
}

TEST_F(Sym, RingOfEightPackedTexts) {
  const char* first = su(us("r0"));
  const char* p[8];
  p[0] = first;
  for (int i = 1; i < 8; i++) {
    char nm[3] = {'r', (char)('0' + i), 0};
    p[i] = su(us(nm));
  }
  for (int i = 0; i < 8; i++) EXPECT_EQ(p[i][1], '0' + i);
  const char* ninth = su(us("r8"));
  EXPECT_EQ(ninth, first);  // the ninth decode reuses the first slot
  EXPECT_STREQ(ninth, "r8");
  EXPECT_STREQ(p[1], "r1");  // the other seven still hold their texts
}

TEST_F(Sym, TableGrowsAtHalfFullAndKeepsIds) {
  uint32_t names, slots;
  sym_stats(&names, &slots, 0);
  if (!slots) { us("first_pooled_name"); sym_stats(&names, &slots, 0); }
  std::vector<std::pair<std::string, int32_t>> made;
  int k = 0;
  auto add = [&] {
    std::string s = "grow_" + std::to_string(k++);
    made.push_back({s, us(s.c_str())});
  };
  while (names + 1 < slots / 2) add(), sym_stats(&names, &slots, 0);
  uint32_t before = slots;
  EXPECT_EQ(names, before / 2 - 1);
  add();  // this name makes the table half full: it doubles
  sym_stats(&names, &slots, 0);
  EXPECT_EQ(slots, before * 2);
  EXPECT_EQ(names, before / 2);
  for (auto& m : made) {
    EXPECT_EQ(us(m.first.c_str()), m.second);
    EXPECT_EQ(std::string(su(m.second)), m.first);
  }
}

TEST_F(Sym, FullPoolFromDataIsLimit) {
  us("already_in_the_pool");
  size_t was = sym_room(8);
  int32_t id = 0;
  err_clear();
  EXPECT_FALSE(us_data("a_brand_new_long_name", 21, &id));
  uint32_t names;
  sym_stats(&names, 0, 0);
  EXPECT_EQ(std::string(err_ptr(), err_len()), "'limit\n  the symbol pool is full: it holds " + std::to_string(names) + " distinct names\n");
  EXPECT_TRUE(us_data("already_in_the_pool", 19, &id));  // found: needs no room
  EXPECT_EQ(id, us("already_in_the_pool"));
  EXPECT_TRUE(us_data("tiny", 4, &id));                 // packed: never touches the pool
  EXPECT_TRUE(us_data("fits", 4, &id));
  EXPECT_TRUE(us_data("seven77", 7, &id));              // 8 bytes with its NUL: just fits
  EXPECT_FALSE(us_data("x_more", 6, &id));
  sym_room(SIZE_MAX);
  EXPECT_GT(was, (size_t)1 << 15);
  EXPECT_TRUE(us_data("a_brand_new_long_name", 21, &id));
  EXPECT_STREQ(su(id), "a_brand_new_long_name");
}

// The pool takes names up to the last offset a 32-bit id holds (2^31 - 1), past 1 GiB: their ids
// decode and are found again, one by one and in batches, and the name that would pass it is
// refused with 'limit (in a child process: the pool stays full)
static bool up_to_the_last_id(uint64_t used) {
  if (!sym_skip(((size_t)1 << 30) - used + 100) || us("past_one_gib_name") >= -(1 << 30)) return false;
  if (std::string(su(us("past_one_gib_name"))) != "past_one_gib_name") return false;
  uint64_t at;
  sym_stats(0, 0, &at);
  if (!sym_skip(((uint64_t)1 << 31) - at - 40)) return false;  // room for 40 bytes
  int32_t a = us("name_of_19_bytes_a"), b = 0, ids[3];
  if (a != -(int32_t)(((uint64_t)1 << 31) - 40) || std::string(su(a)) != "name_of_19_bytes_a") return false;
  SymName v[3] = {{"name_of_19_bytes_b", 18, 0}, {"name_of_19_bytes_a", 18, 0}, {"one_more_name", 13, 0}};
  sym_prep(v, 3);
  err_clear();
  if (us_batch(v, 3, ids) || ids[1] != a || std::string(su(ids[0])) != "name_of_19_bytes_b") return false;
  if (ids[0] != -(int32_t)(((uint64_t)1 << 31) - 21) || err_len() < 6 || memcmp(err_ptr(), "'limit", 6)) return false;
  err_clear();
  return !us_data("x_more", 6, &b) && us_data("name_of_19_bytes_b", 18, &b) && b == ids[0];
}
TEST_F(Sym, PoolReachesTheLastId) {
  uint64_t used;
  size_t room = sym_room(SIZE_MAX);
  sym_stats(0, 0, &used);
  if (mlimit() / 16 < ((uint64_t)1 << 31)) GTEST_SKIP() << "the pool is smaller under this address-space limit";
  EXPECT_EQ(used + room, (uint64_t)1 << 31);
  EXPECT_EXIT(exit(up_to_the_last_id(used) ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

TEST_F(Sym, FullPoolFromCodeDies) {
  EXPECT_EXIT({ sym_room(0); us("no_room_for_this_name"); }, ::testing::ExitedWithCode(1), "SYMS");
}

static void intern_all(std::vector<int32_t>* out, int t) {
  rc_sync = 1;  // pooled names are looked up and inserted under the allocator mutex
  for (int i = 0; i < 2000; i++) {
    std::string s = "thr_" + std::to_string((i * 7 + t * 13) % 2000);
    out->push_back(us(s.c_str()));
  }
  rc_sync = 0;
}

TEST_F(Sym, ThreadsAgreeOnIds) {
  std::vector<std::thread> th;
  std::vector<std::vector<int32_t>> ids(6);
  for (int t = 0; t < 6; t++)
    th.emplace_back(intern_all, &ids[t], t);
  for (auto& x : th) x.join();
  for (int t = 0; t < 6; t++)
    for (int i = 0; i < 2000; i++) {
      std::string s = "thr_" + std::to_string((i * 7 + t * 13) % 2000);
      EXPECT_EQ(ids[t][i], us(s.c_str()));
      EXPECT_EQ(std::string(su(ids[t][i])), s);
    }
}

// ---- batches ----------------------------------------------------------------------------------
// A column in the shapes batches meet (new names and repeats of them, names pooled before,
// packed names, names cut at a NUL, long names), the same shape for every prefix of 3 bytes.
static std::vector<std::string> column(const std::string& p, size_t n) {
  std::vector<std::string> v;
  std::mt19937_64 g(3);
  for (size_t i = 0; i < n; i++) switch (g() % 6) {
      case 0: v.push_back(p + "n" + std::to_string(i)); break;
      case 1: v.push_back(i ? v[g() % i] : p + "first"); break;
      case 2: v.push_back("shared_" + std::to_string(g() % 50)); break;
      case 3: v.push_back(std::string(1 + g() % 4, (char)('a' + g() % 26))); break;
      case 4: v.push_back(p + "z" + std::to_string(i) + std::string(1, '\0') + "tail"); break;
      default: v.push_back(p + std::string(100, 'x') + std::to_string(g() % 1000));
    }
  return v;
}
static void pool_shared() {
  for (int k = 0; k < 50; k++) us(("shared_" + std::to_string(k)).c_str());
}
// ids with the names new to this run given as their pool offset past the run's start
static std::vector<int64_t> relative(const std::vector<int32_t>& ids, uint64_t start) {
  std::vector<int64_t> r;
  for (int32_t id : ids) r.push_back(id < 0 && (uint64_t)-(int64_t)id >= start ? (int64_t)-id - (int64_t)start : id);
  return r;
}

TEST_F(Sym, BatchesGiveTheIdsOfInterningOneByOne) {
  pool_shared();
  const size_t n = 150000;  // more than two blocks
  uint64_t start;
  sym_stats(0, 0, &start);
  std::vector<std::string> ref = column("s0_", n);
  std::vector<int32_t> want(n);
  for (size_t i = 0; i < n; i++) ASSERT_TRUE(us_data(ref[i].data(), ref[i].size(), &want[i]));
  std::vector<int64_t> wrel = relative(want, start);
  const char* pre[] = {"b1_", "b2_", "b3_", "bm_", "o1_", "o2_", "o3_", "om_", "k2_", "km_"};
  const char* th[] = {"1", "2", "3", ""};
  for (int c = 0; c < 10; c++) {
    sym_batch_off = c >= 4 && c < 8;
    sym_block = c < 8 ? 1 << 20 : 40000;  // blocks on the pool and a last one name by name
    if (*th[c % 4]) setenv("KORVI_THREADS", th[c % 4], 1);
    else unsetenv("KORVI_THREADS");
    std::vector<std::string> names = column(pre[c], n);
    std::vector<SymName> v(n);
    for (size_t i = 0; i < n; i++) v[i] = {names[i].data(), (uint32_t)names[i].size(), 0};
    std::vector<int32_t> ids(n);
    sym_stats(0, 0, &start);
    ASSERT_TRUE(us_many(v.data(), n, ids.data())) << pre[c];
    EXPECT_EQ(relative(ids, start), wrel) << pre[c];
    for (size_t i = 0; i < n; i++) ASSERT_STREQ(su(ids[i]), names[i].c_str()) << pre[c] << " " << i;
  }
  sym_batch_off = 0, sym_block = 1 << 20;
  unsetenv("KORVI_THREADS");
}

TEST_F(Sym, FullPoolStopsABatchWhereOneByOneStops) {
  us("pool_exists_for_this");
  for (int off = 0; off < 2; off++) {
    sym_batch_off = (uint8_t)off;
    std::vector<std::string> names;
    for (int i = 0; i < 8; i++) names.push_back("fullpool_" + std::to_string(off) + "_abcdefghi" + std::to_string(i));
    names[2] = "abc";  // packed names never need room
    std::vector<SymName> v;
    for (auto& s : names) v.push_back({s.data(), (uint32_t)s.size(), 0});
    std::vector<int32_t> ids(8, 0);
    sym_room(100);  // four names of 22 bytes (with the NUL) fit
    err_clear();
    EXPECT_FALSE(us_many(v.data(), v.size(), ids.data()));
    EXPECT_EQ(std::string(err_ptr(), err_len()).substr(0, 42), "'limit\n  the symbol pool is full: it holds");
    err_clear();
    sym_room(SIZE_MAX);
    for (int i = 0; i < 5; i++) EXPECT_STREQ(su(ids[i]), names[i].c_str()) << off << " " << i;
    EXPECT_EQ(us(names[4].c_str()), ids[4]);
  }
  // a block of the worker pool that the pool cannot take whole: interned as one by one stops
  setenv("KORVI_THREADS", "3", 1);
  uint64_t done[2];
  for (int off = 0; off < 2; off++) {
    sym_batch_off = (uint8_t)off;
    std::vector<std::string> names;
    for (int i = 0; i < 40000; i++) names.push_back("roomy" + std::to_string(off) + "_" + std::to_string(i % 30000));
    std::vector<SymName> v;
    for (auto& s : names) v.push_back({s.data(), (uint32_t)s.size(), 0});
    std::vector<int32_t> ids(names.size(), 0x7fffffff);
    sym_room(20000);
    EXPECT_FALSE(us_many(v.data(), v.size(), ids.data()));
    err_clear();
    sym_room(SIZE_MAX);
    done[off] = 0;
    while (done[off] < ids.size() && ids[done[off]] != 0x7fffffff) done[off]++;
    for (uint64_t i = 0; i < done[off]; i++) ASSERT_STREQ(su(ids[i]), names[i].c_str());
  }
  EXPECT_EQ(done[0], done[1]);
  EXPECT_GT(done[0], 1000u);
  unsetenv("KORVI_THREADS");
  sym_batch_off = 0;
}

K cSb(K x);
// `$ of many strings (blanks stripped, a NUL ending a name) interns them as a batch
TEST_F(Sym, SymbolCastOfManyStringsAsOneByOne) {
  pool_shared();
  const char* pre[] = {"c0_", "c1_", "c2_"};
  std::vector<int64_t> want;
  for (int k = 0; k < 3; k++) {
    sym_batch_off = k == 0;
    if (k == 2) setenv("KORVI_THREADS", "3", 1);
    std::vector<std::string> names = column(pre[k], 6000);
    K x = an((uint32_t)names.size(), T_LIST);
    for (size_t i = 0; i < names.size(); i++) {
      std::string s = (i % 3 ? " \t" : "") + names[i] + (i % 5 ? "  " : "");
      pK(x)[i] = aCn(s.data(), s.size());
    }
    uint64_t start;
    sym_stats(0, 0, &start);
    K r = cSb(x);
    ASSERT_EQ(tp(r), T_SYM);
    std::vector<int32_t> ids(pI(r), pI(r) + nn(r));
    for (size_t i = 0; i < names.size(); i++) ASSERT_STREQ(su(ids[i]), names[i].c_str()) << k << " " << i;
    if (!k) want = relative(ids, start);
    else EXPECT_EQ(relative(ids, start), want) << k;
    m0(r);
  }
  sym_batch_off = 0;
  unsetenv("KORVI_THREADS");
}
