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
  if (z) {
    ArrowSchema* zs;
    ArrowArray* za;
    if (korvi_arrow_export(z, &zs, &za) == 0) {
      EXPECT_EQ(zs->n_children, 0);
      EXPECT_EQ(za->length, 0);
      za->release(za), zs->release(zs);
      korvi_free(zs), korvi_free(za);
    }
    korvi_release(z);
  }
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
  int8_t c3[3] = {-1, 2, 3};
  uint8_t c200[2] = {200, 1};
  int16_t s3[3] = {1, -2, 3};
  uint8_t v011 = 6;
  one(p, "c", "c", 3, 0, &v011, c3);
  EXPECT_EQ(imp(p), "+(,`c)!,0N 2 3");
  one(p, "C", "c", 2, 0, nullptr, c200);
  EXPECT_EQ(imp(p), "+(,`c)!,200 1");
  one(p, "s", "c", 3, 0, &v011, s3);
  EXPECT_EQ(imp(p), "+(,`c)!,0N -2 3");
  one(p, "g", "g", 3, 0, &v011, l5);
  EXPECT_EQ(imp(p).substr(0, 12), "+(,`g)!,0n 5");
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
  one(p, "i", "a", 3, 0, nullptr, i3);
  ArrowSchema dict{};
  p.ch[0].dictionary = &dict;
  EXPECT_EQ(imp(p), "'nyi");
  p.ch[0].dictionary = nullptr;
}
}  // namespace
