// Arrow through the C ABI, seen by a consumer and a producer written only from the published
// struct layout: what an export holds and shares, its release in every order (a child moved
// out, a release on another thread), and imports of hand-built structs with their checks.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <thread>
#include <vector>
#include "include/korvi.h"
#include "tests/unit/abi_util.h"

namespace {
std::string ev(const char* src) { return abi_ev(src); }
std::string fmt(korvi_handle h) { return abi_fmt(h); }

struct Arrow : ::testing::Test {
  static void SetUpTestSuite() {
    korvi_set_diagnostics(0);
    ASSERT_EQ(korvi_init(""), 0);
  }
};

bool bitv(const void* v, int64_t i) { return (((const uint8_t*)v)[i >> 3] >> (i & 7)) & 1; }

TEST_F(Arrow, ExportSharesColumnsAndCopiesSymbols) {
  korvi_handle t = korvi_eval_str("t:([]a:1 2 3;b:1.5 0n 2;c:`x``y);t");
  ArrowSchema* s;
  ArrowArray* a;
  ASSERT_EQ(korvi_arrow_export(t, &s, &a), 0) << korvi_last_error();
  EXPECT_STREQ(s->format, "+s");
  ASSERT_EQ(s->n_children, 3);
  EXPECT_EQ(a->length, 3);
  EXPECT_EQ(a->n_buffers, 1);
  EXPECT_EQ(a->buffers[0], nullptr);
  EXPECT_STREQ(s->children[0]->format, "c");
  EXPECT_STREQ(s->children[0]->name, "a");
  EXPECT_STREQ(s->children[1]->format, "g");
  EXPECT_STREQ(s->children[2]->format, "u");
  const double* b = (const double*)a->children[1]->buffers[1];
  uint64_t nb;
  memcpy(&nb, &b[1], 8);
  EXPECT_EQ(nb, 0x7ff8000000000000ull);  // NaN travels as its bits
  EXPECT_EQ(a->children[1]->null_count, 0);
  const int32_t* off = (const int32_t*)a->children[2]->buffers[1];
  EXPECT_EQ(off[0], 0);
  EXPECT_EQ(off[1], 1);
  EXPECT_EQ(off[2], 1);
  EXPECT_EQ(off[3], 2);
  EXPECT_EQ(std::string((const char*)a->children[2]->buffers[2], 2), "xy");
  // shared, not copied: the column's own data, unchanged after the language amends t
  korvi_handle col = korvi_table_column(t, 1);
  int ty;
  int64_t n;
  EXPECT_EQ(korvi_get_vector_ptr(col, &ty, &n, nullptr), a->children[1]->buffers[1]);
  korvi_release(col);
  EXPECT_EQ(ev("t[0;`b]:9.0;t[0;`b]"), "9.0");
  EXPECT_EQ(b[0], 1.5);
  // release in either order; a second call of the same callback does nothing
  auto relA = a->release;
  auto relS = s->release;
  relA(a);
  relA(a);
  relS(s);
  relS(s);
  korvi_free(s), korvi_free(a);
  korvi_release(t);
}

TEST_F(Arrow, EveryColumnKindAndNullsOfLongs) {
  korvi_handle t = korvi_eval_str("([]b:01b;h:1000 -2000;i:100000 2;l:0N 7;f:2 3f;r:!2;s:`$(\"\";\"q\"))");
  ASSERT_NE(t, 0u) << korvi_last_error();
  ArrowSchema s;
  ArrowArray a;
  ASSERT_EQ(korvi_arrow_export_into(t, &s, &a), 0) << korvi_last_error();
  const char* want[] = {"c", "s", "i", "l", "g", "c", "u"};
  for (int i = 0; i < 7; i++) EXPECT_STREQ(s.children[i]->format, want[i]) << i;
  const ArrowArray* l = a.children[3];
  EXPECT_EQ(l->null_count, 1);
  ASSERT_NE(l->buffers[0], nullptr);
  EXPECT_FALSE(bitv(l->buffers[0], 0));
  EXPECT_TRUE(bitv(l->buffers[0], 1));
  // the round trip keeps the null as a null
  korvi_handle back = korvi_arrow_import(&s, &a);
  ASSERT_NE(back, 0u) << korvi_last_error();
  EXPECT_EQ(s.release, nullptr);
  EXPECT_EQ(a.release, nullptr);
  EXPECT_EQ(fmt(back), "+`b`h`i`l`f`r`s!(0 1;1000 -2000;100000 2;0N 7;2.0 3.0;0 1;``q)");
  EXPECT_EQ(korvi_arrow_import(&s, &a), 0u);
  EXPECT_STREQ(korvi_last_error(), "'domain: Arrow struct has already been released or moved");
  korvi_release(back);
  korvi_release(t);
  korvi_handle z = korvi_eval_str("+(`$())!()");
  ASSERT_NE(z, 0u) << korvi_last_error();
  ArrowSchema* zs;
  ArrowArray* za;
  ASSERT_EQ(korvi_arrow_export(z, &zs, &za), 0) << korvi_last_error();
  EXPECT_EQ(zs->n_children, 0);
  EXPECT_EQ(za->length, 0);
  za->release(za), zs->release(zs);
  korvi_free(zs), korvi_free(za);
  korvi_release(z);
}

TEST_F(Arrow, RefusalsAllocateNothing) {
  ArrowSchema* s = (ArrowSchema*)1;
  ArrowArray* a = (ArrowArray*)1;
  korvi_handle v = korvi_eval_str("1 2 3");
  EXPECT_EQ(korvi_arrow_export(v, &s, &a), -1);
  EXPECT_STREQ(korvi_last_error(), "'type: korvi_arrow_export needs a table");
  EXPECT_EQ(s, nullptr);
  korvi_release(v);
  korvi_handle c = korvi_eval_str("([]a:(\"ab\";\"c\"))");
  EXPECT_EQ(korvi_arrow_export(c, &s, &a), -1);
  EXPECT_EQ(std::string(korvi_last_error()).substr(0, 4), "'nyi");
  korvi_release(c);
  EXPECT_EQ(korvi_arrow_export_into(0, nullptr, nullptr), -1);
  EXPECT_STREQ(korvi_last_error(), "'domain: null Arrow struct");
  EXPECT_EQ(korvi_arrow_import(nullptr, nullptr), 0u);
  EXPECT_STREQ(korvi_last_error(), "'domain: null Arrow struct");
}

TEST_F(Arrow, ChildMovedOutOutlivesItsParent) {
  korvi_handle t = korvi_eval_str("([]x:1.0*!5;y:`a`b`c`d`e)");
  ArrowSchema* s;
  ArrowArray* a;
  ASSERT_EQ(korvi_arrow_export(t, &s, &a), 0);
  korvi_release(t);  // the export alone keeps the columns alive
  ArrowArray moved = *a->children[0];
  a->children[0]->release = nullptr;
  ArrowArray moved2 = *a->children[1];
  a->children[1]->release = nullptr;
  a->release(a), s->release(s);
  korvi_free(s), korvi_free(a);
  ev("junk:1.0*!100000");  // the engine runs and drops what the parent released
  EXPECT_EQ(((const double*)moved.buffers[1])[4], 4.0);
  EXPECT_EQ(std::string((const char*)moved2.buffers[2], 5), "abcde");
  moved.release(&moved);
  moved2.release(&moved2);
  EXPECT_EQ(moved.release, nullptr);
}

TEST_F(Arrow, ReleaseOnAnotherThreadWhileTheEngineRuns) {
  for (int round = 0; round < 20; round++) {
    korvi_handle t = korvi_eval_str("([]x:!1000;y:1.0*!1000)");
    ASSERT_NE(t, 0u) << korvi_last_error();
    ArrowSchema* s;
    ArrowArray* a;
    ASSERT_EQ(korvi_arrow_export(t, &s, &a), 0);
    korvi_release(t);
    std::thread th([&] { a->release(a); s->release(s); });
    for (int i = 0; i < 20; i++) ev("+/!1000");
    th.join();
    korvi_free(s), korvi_free(a);
  }
  EXPECT_EQ(ev("1+1"), "2");
}

TEST_F(Arrow, BitPackedBoolsSharedAndSchemaReleasedFirst) {
  korvi_handle t = korvi_eval_str("([]p:10110B;q:0N 1 2 3 0N)");
  ASSERT_NE(t, 0u) << korvi_last_error();
  ArrowSchema s;
  ArrowArray a;
  ASSERT_EQ(korvi_arrow_export_into(t, &s, &a), 0) << korvi_last_error();
  EXPECT_STREQ(s.children[0]->format, "b");
  EXPECT_EQ(a.children[0]->length, 5);
  EXPECT_EQ(*(const uint8_t*)a.children[0]->buffers[1], 0x0D);  // bit i is item i
  korvi_handle col = korvi_table_column(t, 0);
  EXPECT_EQ(korvi_get_vector_ptr(col, nullptr, nullptr, nullptr), a.children[0]->buffers[1]);
  korvi_release(col);
  EXPECT_EQ(a.children[1]->null_count, 2);
  EXPECT_EQ(*(const uint8_t*)a.children[1]->buffers[0], 0x0E);
  korvi_release(t);
  s.release(&s);  // the schema first, then the array: the data lives until the array goes
  EXPECT_EQ(((const int64_t*)a.children[1]->buffers[1])[3], 3);
  a.release(&a);
  EXPECT_EQ(a.release, nullptr);
  EXPECT_EQ(ev("+/!100"), "4950");
}

// ---- a producer: hand-built structs ---------------------------------------------------------
int released_s, released_a;
struct Prod {
  ArrowSchema top{}, ch[4]{};
  ArrowSchema* chp[4];
  ArrowArray atop{}, ach[4]{};
  ArrowArray* achp[4];
  const void* tb[1] = {nullptr};
  const void* cb[4][3];
  Prod() {
    for (int i = 0; i < 4; i++) chp[i] = &ch[i], achp[i] = &ach[i];
  }
};
void rs(ArrowSchema* s) { released_s++; s->release = nullptr; }
void ra(ArrowArray* a) { released_a++; a->release = nullptr; }
// a one-column table of L items; the structs are heap blocks, as the engine frees them
void one(Prod& p, const char* fmt, const char* name, int64_t L, int64_t coff, const void* valid, const void* d1,
         const void* d2 = nullptr) {
  p.top.format = "+s", p.top.n_children = 1, p.top.children = p.chp, p.top.release = rs;
  p.ch[0].format = fmt, p.ch[0].name = name, p.ch[0].release = rs;
  p.atop.offset = 0, p.ch[0].dictionary = nullptr;
  p.atop.length = L, p.atop.n_buffers = 1, p.atop.buffers = p.tb, p.atop.n_children = 1;
  p.atop.children = p.achp, p.atop.release = ra;
  p.ach[0].length = L + coff, p.ach[0].offset = coff, p.ach[0].release = ra;
  p.ach[0].n_buffers = d2 ? 3 : 2;
  p.cb[0][0] = valid, p.cb[0][1] = d1, p.cb[0][2] = d2;
  p.ach[0].buffers = p.cb[0];
}
std::string imp(Prod& p) {
  ArrowSchema* s = (ArrowSchema*)malloc(sizeof(ArrowSchema));
  ArrowArray* a = (ArrowArray*)malloc(sizeof(ArrowArray));
  *s = p.top, *a = p.atop;
  released_s = released_a = 0;
  korvi_handle h = korvi_arrow_import(s, a);
  EXPECT_EQ(s->release, nullptr);
  free(s), free(a);  // the caller's structs stay its own; the engine moved their contents
  std::string r = h ? fmt(h) : std::string(korvi_last_error()).substr(0, 7);
  korvi_release(h);
  return r;
}

TEST_F(Arrow, ImportOfHandBuiltStructs) {
  int32_t i3[3] = {1, 2, 3};
  uint8_t v101 = 5;
  Prod p;
  one(p, "i", "a", 3, 0, &v101, i3);
  EXPECT_EQ(imp(p), "+(,`a)!,1 0N 3");
  EXPECT_EQ(released_s, 1);
  EXPECT_EQ(released_a, 1);  // the callbacks the engine was handed, once each
  one(p, "i", "a", 3, 0, nullptr, i3);
  EXPECT_EQ(imp(p), "+(,`a)!,1 2 3");
  {  // no null: the column stays 32-bit
    ArrowSchema* s = (ArrowSchema*)malloc(sizeof(ArrowSchema));
    ArrowArray* a = (ArrowArray*)malloc(sizeof(ArrowArray));
    *s = p.top, *a = p.atop;
    korvi_handle h = korvi_arrow_import(s, a);
    free(s), free(a);
    korvi_handle c = korvi_table_column(h, 0);
    int bits = 0;
    korvi_get_vector_ptr(c, nullptr, nullptr, &bits);
    EXPECT_EQ(bits, 32);
    korvi_release(c), korvi_release(h);
  }
  uint8_t bits = 0xA8;  // 1010 1000: bits 3.. are 1 0 1 0 1
  one(p, "b", "b", 5, 3, nullptr, &bits);
  EXPECT_EQ(imp(p), "+(,`b)!,1 0 1 0 1");
  int64_t l5[5] = {10, 11, 12, 13, 14};
  one(p, "l", "s", 3, 0, nullptr, l5);
  p.atop.offset = 2, p.ach[0].length = 5;  // a sliced table
  EXPECT_EQ(imp(p), "+(,`s)!,12 13 14");
  std::string longname(300, 'n');
  int32_t off[4] = {0, 300, 300, 300};
  one(p, "u", "u", 3, 0, nullptr, off, longname.data());
  std::string got = imp(p);
  EXPECT_EQ(got, "+(,`u)!,`" + longname + "``") << got.substr(0, 40);
  uint8_t v011 = 6;  // a null string is the name its offsets give
  one(p, "u", "u", 3, 0, &v011, off, longname.data());
  EXPECT_EQ(imp(p), got);
  int8_t c3[3] = {-1, 2, 3};
  uint8_t c200[2] = {200, 1};
  int16_t s3[3] = {1, -2, 3};
  one(p, "c", "c", 3, 0, &v011, c3);
  EXPECT_EQ(imp(p), "+(,`c)!,0N 2 3");
  one(p, "C", "c", 2, 0, nullptr, c200);
  EXPECT_EQ(imp(p), "+(,`c)!,200 1");
  one(p, "s", "c", 3, 0, &v011, s3);
  EXPECT_EQ(imp(p), "+(,`c)!,0N -2 3");
  one(p, "g", "g", 3, 0, &v011, l5);
  EXPECT_EQ(imp(p).substr(0, 12), "+(,`g)!,0n 5");
  // no rows: null buffers are never read, whatever the offset
  for (const char* f : {"u", "b", "c", "C", "s", "i", "l", "g"}) {
    one(p, f, "e", 0, 0, nullptr, nullptr);
    p.atop.offset = 2, p.ach[0].length = 2, p.ach[0].n_buffers = f[0] == 'u' ? 3 : 2;
    EXPECT_EQ(imp(p).substr(0, 7), "+(,`e)!") << f;
  }
  one(p, "z", "e", 0, 0, nullptr, nullptr);
  EXPECT_EQ(imp(p), "'nyi");
  // refusals: each one still releases what the engine was handed
  one(p, "tdD", "t", 3, 0, nullptr, i3);
  EXPECT_EQ(imp(p), "'nyi");
  EXPECT_EQ(released_s, 1);
  EXPECT_EQ(released_a, 1);
  one(p, "i", "a", 3, 0, nullptr, i3);
  p.ach[0].length = 2;  // shorter than the table
  EXPECT_EQ(imp(p), "'domain");
  EXPECT_EQ(released_s, 1);
  EXPECT_EQ(released_a, 1);
  one(p, "i", "a", 3, 0, nullptr, i3);
  p.ach[0].n_buffers = 1;
  EXPECT_EQ(imp(p), "'domain");
  one(p, "i", "a", 3, 0, nullptr, nullptr);
  EXPECT_EQ(imp(p), "'domain");
  one(p, "u", "a", 3, 0, nullptr, off);
  EXPECT_EQ(imp(p), "'domain");
  one(p, "i", "a", 3, 0, nullptr, i3);
  p.atop.n_children = 2;
  EXPECT_EQ(imp(p), "'domain");
  EXPECT_EQ(released_s, 1);
  EXPECT_EQ(released_a, 1);
  one(p, "i", "a", 3, 0, nullptr, i3);
  p.top.format = "i";
  EXPECT_EQ(imp(p), "'domain");
  one(p, "f", "a", 3, 0, nullptr, i3);  // 32-bit floats
  EXPECT_EQ(imp(p), "'nyi");
  one(p, "i", "a", 3, 0, nullptr, i3);
  p.chp[0] = nullptr;
  EXPECT_EQ(imp(p), "'domain");
  p.chp[0] = &p.ch[0];
  p.top.children = nullptr;
  EXPECT_EQ(imp(p), "'domain");
  EXPECT_EQ(released_s, 1);
  EXPECT_EQ(released_a, 1);
  one(p, "i", "a", 3, 0, nullptr, i3);
  ArrowSchema dict{};
  p.ch[0].dictionary = &dict;
  EXPECT_EQ(imp(p), "'nyi");
  p.ch[0].dictionary = nullptr;
}

// hostile structs: offsets past the engine's count limit or overflowing, pointers to memory that
// is not mapped, texts that are not readable; each gives 'domain with no crash, and the
// structs are released once they are the engine's
TEST_F(Arrow, ImportRefusesOffsetsAndAddressesItCannotRead) {
  int32_t i3[3] = {1, 2, 3};
  int32_t off[4] = {0, 1, 2, 3};
  const char* txt = "abc";
  const int64_t big[] = {1ll << 40, (1ll << 32) - 2, INT64_MAX, INT64_MAX - 1};
  Prod p;
  for (const char* f : {"i", "u", "b"}) {
    for (int64_t o : big) {  // the child's offset, with a length to match
      if (f[0] == 'u') one(p, f, "a", 3, 0, nullptr, off, txt);
      else one(p, f, "a", 3, 0, nullptr, i3);
      p.ach[0].offset = o, p.ach[0].length = INT64_MAX;
      EXPECT_EQ(imp(p), "'domain") << f << " " << o;
      EXPECT_EQ(released_s, 1);
      EXPECT_EQ(released_a, 1);
    }
  }
  for (int64_t o : big) {  // the top level's offset
    one(p, "i", "a", 3, 0, nullptr, i3);
    p.atop.offset = o, p.ach[0].length = INT64_MAX;
    EXPECT_EQ(imp(p), "'domain") << o;
  }
  void* hole = (void*)(uintptr_t)4096;  // the first pages are never mapped
  one(p, "i", "a", 3, 0, nullptr, hole);
  EXPECT_EQ(imp(p), "'domain");  // data buffer
  one(p, "i", "a", 3, 0, hole, i3);
  EXPECT_EQ(imp(p), "'domain");  // validity bitmap
  one(p, "u", "a", 3, 0, nullptr, off, hole);
  EXPECT_EQ(imp(p), "'domain");  // string bytes
  int32_t fall[4] = {0, 1000, 2, 3};  // the bytes end at the last offset: 1000 is past them
  one(p, "u", "a", 3, 0, nullptr, fall, txt);
  EXPECT_EQ(imp(p), "'domain");  // offsets that fall
  one(p, "i", "a", 3, 0, nullptr, i3);
  p.ach[0].buffers = (const void**)hole;
  EXPECT_EQ(imp(p), "'domain");  // buffer list
  one(p, "i", (const char*)hole, 3, 0, nullptr, i3);
  EXPECT_EQ(imp(p), "'domain");  // child name
  one(p, (const char*)hole, "a", 3, 0, nullptr, i3);
  EXPECT_EQ(imp(p), "'domain");  // child format
  one(p, "i", "a", 3, 0, nullptr, i3);
  p.chp[0] = (ArrowSchema*)((char*)&p.ch[0] + 1);
  EXPECT_EQ(imp(p), "'domain");  // unaligned child
  p.chp[0] = (ArrowSchema*)hole;
  EXPECT_EQ(imp(p), "'domain");  // unmapped child
  p.chp[0] = &p.ch[0];
  EXPECT_EQ(released_s, 1);
  EXPECT_EQ(released_a, 1);
  // the top level: not read at all, so nothing is moved or released
  one(p, "i", "a", 3, 0, nullptr, i3);
  EXPECT_EQ(korvi_arrow_import((ArrowSchema*)hole, &p.atop), 0u);
  EXPECT_EQ(std::string(korvi_last_error()).substr(0, 7), "'domain");
  EXPECT_NE(p.atop.release, nullptr);
  // a readable struct whose format text is not: refused and left alone
  ArrowSchema* s = (ArrowSchema*)malloc(sizeof(ArrowSchema));
  ArrowArray* a = (ArrowArray*)malloc(sizeof(ArrowArray));
  *s = p.top, *a = p.atop;
  s->format = (const char*)hole;
  released_s = released_a = 0;
  EXPECT_EQ(korvi_arrow_import(s, a), 0u);
  EXPECT_EQ(std::string(korvi_last_error()).substr(0, 7), "'domain");
  EXPECT_EQ(released_s + released_a, 0);
  free(s), free(a);
  EXPECT_EQ(ev("`aim 1 2"), "'domain");
  EXPECT_EQ(ev("`aim 4096 4096"), "'domain");
  EXPECT_EQ(ev("`aim 2#-8"), "'domain");
}

// ---- columns long enough to be split over the worker pool -----------------------------------
const int64_t BIG = 100003;  // a prime: chunks end at every kind of bit and byte position
uint64_t rnd(uint64_t& x) { x ^= x << 13, x ^= x >> 7, x ^= x << 17; return x; }

TEST_F(Arrow, LargeExportMatchesItsColumnsAndComesBack) {
  korvi_handle t = korvi_eval_str(
      "n:100003;s:`$(\"\";\"a\";\"abcd\";\"abcdefghij\";\"abc\",`c$200);"
      "l:@[n?1000;(n-1),&0=997!!n;:;0N];big:([]y:s@n?5;l:l;k:l@<l;r:!n;f:1.0*!n);big");
  ASSERT_NE(t, 0u) << korvi_last_error();
  ArrowSchema s;
  ArrowArray a;
  ASSERT_EQ(korvi_arrow_export_into(t, &s, &a), 0) << korvi_last_error();
  ASSERT_EQ(a.length, BIG);
  // symbols: every item's bytes between its offsets are its name
  korvi_handle yc = korvi_table_column(t, 0);
  const int32_t* ids = (const int32_t*)korvi_get_vector_ptr(yc, nullptr, nullptr, nullptr);
  const ArrowArray* y = a.children[0];
  const int32_t* off = (const int32_t*)y->buffers[1];
  const char* ch = (const char*)y->buffers[2];
  ASSERT_EQ(off[0], 0);
  int bad = 0;
  for (int64_t j = 0; j < BIG; j++)
    bad += std::string(ch + off[j], (size_t)(off[j + 1] - off[j])) != korvi_symbol_name(ids[j]);
  EXPECT_EQ(bad, 0);
  korvi_release(yc);
  // longs, unsorted and sorted: one null bit for every 0N, the count in null_count
  for (int c : {1, 2}) {
    const ArrowArray* l = a.children[c];
    const int64_t* d = (const int64_t*)l->buffers[1];
    ASSERT_NE(l->buffers[0], nullptr) << c;
    int64_t nul = 0;
    bad = 0;
    for (int64_t j = 0; j < BIG; j++) {
      nul += d[j] == INT64_MIN;
      bad += bitv(l->buffers[0], j) == (d[j] == INT64_MIN);
    }
    EXPECT_EQ(l->null_count, nul) << c;
    EXPECT_EQ(nul, 1 + (BIG + 996) / 997) << c;
    EXPECT_EQ(bad, 0) << c;
  }
  EXPECT_STREQ(s.children[3]->format, "i");  // the range, materialised
  EXPECT_EQ(((const int32_t*)a.children[3]->buffers[1])[BIG - 1], BIG - 1);
  EXPECT_EQ(a.children[3]->null_count, 0);
  EXPECT_EQ(a.children[4]->buffers[0], nullptr);
  korvi_handle back = korvi_arrow_import(&s, &a);
  ASSERT_NE(back, 0u) << korvi_last_error();
  ASSERT_EQ(korvi_set_global("bigback", back), 0);
  EXPECT_EQ(ev("big~bigback"), "1");
  korvi_release(back);
  korvi_release(t);
}

TEST_F(Arrow, LargeRangesAsTheirNarrowestIntegers) {
  struct Case { const char* src; const char* fmt; int64_t first, n; };
  for (Case c : {Case{"([]r:-20000+!40000)", "s", -20000, 40000}, Case{"([]r:-70000+!100003)", "i", -70000, 100003},
                 Case{"([]r:5000000000+!40000)", "l", 5000000000, 40000}}) {
    korvi_handle t = korvi_eval_str(c.src);
    ASSERT_NE(t, 0u) << korvi_last_error();
    ArrowSchema s;
    ArrowArray a;
    ASSERT_EQ(korvi_arrow_export_into(t, &s, &a), 0) << korvi_last_error();
    EXPECT_STREQ(s.children[0]->format, c.fmt) << c.src;
    ASSERT_EQ(a.children[0]->length, c.n);
    const void* d = a.children[0]->buffers[1];
    int bad = 0;
    for (int64_t j = 0; j < c.n; j++) {
      int64_t v = c.fmt[0] == 's' ? ((const int16_t*)d)[j] : c.fmt[0] == 'i' ? ((const int32_t*)d)[j] : ((const int64_t*)d)[j];
      bad += v != c.first + j;
    }
    EXPECT_EQ(bad, 0) << c.src;
    a.release(&a), s.release(&s);
    korvi_release(t);
  }
}

korvi_handle imph(Prod& p) {
  ArrowSchema* s = (ArrowSchema*)malloc(sizeof(ArrowSchema));
  ArrowArray* a = (ArrowArray*)malloc(sizeof(ArrowArray));
  *s = p.top, *a = p.atop;
  released_s = released_a = 0;
  korvi_handle h = korvi_arrow_import(s, a);
  free(s), free(a);
  EXPECT_EQ(released_s, 1);
  EXPECT_EQ(released_a, 1);
  return h;
}
// the data of the one column of an imported table (released with the table)
const void* col0(korvi_handle h, int* type) {
  korvi_handle c = korvi_table_column(h, 0);
  int64_t n;
  const void* p = korvi_get_vector_ptr(c, type, &n, nullptr);
  EXPECT_EQ(n, BIG - 5);
  korvi_release(c);
  return p;
}

TEST_F(Arrow, LargeImportsAtOddOffsets) {
  // a table sliced at row 2 of children that start at element 3: item j is element j + 5
  const int64_t L = BIG - 5, at = 5;
  std::vector<uint8_t> bits(BIG / 8 + 2), valid(BIG / 8 + 2);
  std::vector<int8_t> c8(BIG);
  std::vector<uint8_t> u8(BIG);
  std::vector<int16_t> s16(BIG);
  std::vector<int32_t> i32(BIG);
  std::vector<double> f64(BIG);
  uint64_t x = 88172645463325252ull;
  for (auto& b : bits) b = (uint8_t)rnd(x);
  for (auto& b : valid) b = (uint8_t)(rnd(x) | rnd(x));  // about one null in four
  for (int64_t j = 0; j < BIG; j++)
    c8[j] = (int8_t)rnd(x), u8[j] = (uint8_t)rnd(x), s16[j] = (int16_t)rnd(x), i32[j] = (int32_t)rnd(x),
    f64[j] = (double)(int32_t)rnd(x);
  auto vb = [&](int64_t j) { return bitv(valid.data(), j + at); };
  Prod p;
  auto setup = [&](const char* fmt, const void* v, const void* d) {
    one(p, fmt, "c", L, 3, v, d);
    p.atop.offset = 2, p.ach[0].length = L + 5;
  };
  int type, bad = 0;
  // bools under a validity bitmap: a null item is 0
  setup("b", valid.data(), bits.data());
  korvi_handle h = imph(p);
  ASSERT_NE(h, 0u) << korvi_last_error();
  const uint8_t* b = (const uint8_t*)col0(h, &type);
  for (int64_t j = 0; j < L; j++) bad += b[j] != (bitv(bits.data(), j + at) && vb(j));
  EXPECT_EQ(bad, 0);
  korvi_release(h);
  // floats: null items are NaN, the rest their value
  setup("g", valid.data(), f64.data());
  h = imph(p);
  const double* g = (const double*)col0(h, &type);
  bad = 0;
  for (int64_t j = 0; j < L; j++) bad += vb(j) ? g[j] != f64[j + at] : g[j] == g[j];
  EXPECT_EQ(bad, 0);
  korvi_release(h);
  // integers of every width with nulls: longs with 0N
  const void* srcs[] = {c8.data(), u8.data(), s16.data(), i32.data()};
  const char* fmts[] = {"c", "C", "s", "i"};
  for (int w = 0; w < 4; w++) {
    setup(fmts[w], valid.data(), srcs[w]);
    h = imph(p);
    const int64_t* r = (const int64_t*)col0(h, &type);
    bad = 0;
    for (int64_t j = 0; j < L; j++) {
      int64_t e = w == 0 ? c8[j + at] : w == 1 ? u8[j + at] : w == 2 ? s16[j + at] : i32[j + at];
      bad += r[j] != (vb(j) ? e : INT64_MIN);
    }
    EXPECT_EQ(bad, 0) << fmts[w];
    korvi_release(h);
  }
  // unsigned bytes without nulls: 16-bit storage, 200 stays 200
  setup("C", nullptr, u8.data());
  h = imph(p);
  const int16_t* r16 = (const int16_t*)col0(h, &type);
  bad = 0;
  for (int64_t j = 0; j < L; j++) bad += r16[j] != u8[j + at];
  EXPECT_EQ(bad, 0);
  korvi_release(h);
  // names: packed, cut at a NUL, four bytes ending at 0x80 and above, long; a bad offset late
  // in the column is refused
  const char* names[] = {"", "a", "ab\0c", "abcd", "abc\xc8", "abcdefghijk", "x\0yz", "a much longer name"};
  const size_t lens[] = {0, 1, 4, 4, 4, 11, 4, 18};
  std::string text;
  std::vector<int32_t> off(BIG + 1);
  std::vector<int> which(BIG);
  for (int64_t j = 0; j < BIG; j++) {
    which[j] = (int)(rnd(x) % 8);
    off[j] = (int32_t)text.size();
    text.append(names[which[j]], lens[which[j]]);
  }
  off[BIG] = (int32_t)text.size();
  one(p, "u", "c", L, 3, nullptr, off.data(), text.data());
  p.atop.offset = 2, p.ach[0].length = L + 5;
  h = imph(p);
  ASSERT_NE(h, 0u) << korvi_last_error();
  const int32_t* ids = (const int32_t*)col0(h, &type);
  bad = 0;
  for (int64_t j = 0; j < L; j++) bad += strcmp(korvi_symbol_name(ids[j]), names[which[j + at]]) != 0;
  EXPECT_EQ(bad, 0);
  korvi_release(h);
  off[BIG - 7] = off[BIG - 8] - 1;
  one(p, "u", "c", L, 3, nullptr, off.data(), text.data());
  p.atop.offset = 2, p.ach[0].length = L + 5;
  EXPECT_EQ(imph(p), 0u);
  EXPECT_EQ(std::string(korvi_last_error()).substr(0, 7), "'domain");
}
}  // namespace
