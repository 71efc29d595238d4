// Own serialisation and the kdb+ IPC codec under hostile input: every prefix of good blobs and
// messages, flipped bytes, counts near the limits, deep nesting, refused shapes, compressed
// streams, peer-made messages (nulls, datetime, errors, lambdas), and the byte limits.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string>
#include <vector>
#include "runtime/k.h"
#include "runtime/eval.h"
#include "interchange/ipc.h"
#include "lists/lists.h"

typedef std::vector<uint8_t> Bytes;

struct Codec : ::testing::Test {
  static void SetUpTestSuite() { setenv("KORVI_DIAG", "0", 1); kinit(); }
  void TearDown() override { err_clear(); }
};

static K ev(const char* s) { return evn(s, 0, 0); }
static K cv(const Bytes& b) { return aCn((const char*)b.data(), b.size()); }
static Bytes bytes(K x) { Bytes b(pG(x), pG(x) + nn(x)); m0(x); return b; }
static std::string ename() { K e = err_name(); std::string s(pC(e), nn(e)); m0(e); return s; }
static void put32(Bytes& b, uint32_t v) { for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> 8 * i)); }
static void put64(Bytes& b, uint64_t v) { for (int i = 0; i < 8; i++) b.push_back((uint8_t)(v >> 8 * i)); }
// an IPC message of message type 0 around a body
static Bytes msg(const Bytes& body) {
  Bytes m = {1, 0, 0, 0};
  put32(m, (uint32_t)(body.size() + 8));
  m.insert(m.end(), body.begin(), body.end());
  return m;
}
static Bytes blob(const Bytes& item) {
  Bytes m = {'K', 'O', 'R', 1};
  m.insert(m.end(), item.begin(), item.end());
  return m;
}

static const char* samples[] = {
    "5", "-1", "5000000000", "2.5", "0n", "\"a\"", "`ab", "`", "1 2 3", "1 -2 300000",
    "1 2 5000000000", "1.5 0n -0w", "\"abc\"", "`a`bcdefg", "2000.01.02", "12:00:00.000",
    "2000.01.01D00:00:00.000000001", "12:30", "12:30:01", "2000.03m", "0D00:00:01",
    "2000.01.02 2000.01.03", "()", "(1;`a;\"xy\";2.5)", "`a`b!(1 2;\"xy\")", "([]a:1 2;b:`x`y)",
    "([a:1 2]b:3 4)", "(1 2;(3;(`a;())))", "!5", "(::)", "{x+1}", "0 1 0 1 1 0 1 0 1=1"};

TEST_F(Codec, RoundTripsEveryKind) {
  for (const char* s : samples) {
    K x = ev(s);
    ASSERT_TRUE(x) << s;
    if (tp(x) != T_LAMBDA) {
      K r = des9(ser8(mR(x)));
      ASSERT_TRUE(r) << s << " " << ename();
      EXPECT_TRUE(mtc_(x, r)) << s;
      EXPECT_EQ(tp(r), tp(x)) << s;
      m0(r);
    }
    K r = qdes(qser(x, 0));
    ASSERT_TRUE(r) << s << " " << ename();
    if (tp(x) == T_LAMBDA || tp(x) == T_RANGE) EXPECT_TRUE(r) << s;  // text form, materialised
    else EXPECT_TRUE(mtc_(x, r)) << s;
    m0(r), m0(x);
  }
}

// every prefix, and every single flipped byte, of a good blob or message is refused or decodes:
// never a crash, never bytes read past the end (the sanitizer build checks)
TEST_F(Codec, PrefixesAndFlippedBytes) {
  for (const char* s : samples) {
    K x = ev(s);
    Bytes good[2] = {tp(x) == T_LAMBDA ? Bytes() : bytes(ser8(mR(x))), bytes(qser(x, 0))};
    m0(x);
    for (int k = 0; k < 2; k++) {
      const Bytes& g = good[k];
      for (size_t n = 0; n < g.size(); n++) {
        K r = k ? qdes(cv(Bytes(g.begin(), g.begin() + n))) : des9(cv(Bytes(g.begin(), g.begin() + n)));
        EXPECT_FALSE(r) << s << " prefix " << n;
        if (r) m0(r);
        err_clear();
      }
      for (size_t i = 0; i < g.size(); i++)
        for (uint8_t f : {0x01, 0x80, 0xff}) {
          Bytes b = g;
          b[i] ^= f;
          K r = k ? qdes(cv(b)) : des9(cv(b));
          if (r) m0(r);
          err_clear();
        }
    }
  }
}

TEST_F(Codec, SerRefusedShapes) {
  struct Case { Bytes item; } cases[] = {
      {{0x02, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},  // range of count 1
      {{0x02, 0, 2, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},  // end < start
      {{0x0e, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0}},  // long atom of 2
      {{0x0c, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0x0d, 1, 0, 0, 0}},  // dict of count 1
      {{0x16, 32, 0, 0, 0}},  // monadic verb 32
      {{0x18, 6, 0, 0, 0}},   // adverb 6
      {{0x12, 0, 0, 0, 0}},   // a lambda type byte
      {{0x28, 0, 0, 0, 0}},   // type 40
      {{0x04, 0, 0, 0, 0, 0, 1, 0, 0, 0}},  // count 2^32
      {{0x04, 5, 1, 0, 0, 0, 0, 0, 0, 0, 7}},  // attribute 5
  };
  for (auto& c : cases) {
    EXPECT_FALSE(des9(cv(blob(c.item))));
    EXPECT_EQ(ename(), "domain");
  }
  // dict keys and values of different counts; table names not symbols; ragged or atom columns
  const char* bad[] = {"(`a`b;1 2 3)", "(1 2;(1 2;3 4))", "(`a`b;(1 2;1 2 3))", "(,`a;,5)"};
  for (int i = 0; i < 4; i++) {
    K x = ev(bad[i]);  // made by hand: the language refuses these shapes
    ASSERT_TRUE(x) << bad[i];
    K k = mR(pK(x)[0]), v = mR(pK(x)[1]);
    m0(x);
    x = i ? aM(k, v) : mkDict(k, v);
    EXPECT_FALSE(des9(ser8(mR(x)))) << bad[i];
    EXPECT_EQ(ename(), "domain");
    EXPECT_FALSE(qdes(qser(x, 0))) << bad[i];
    EXPECT_EQ(ename(), "domain");
    m0(x);
  }
}

TEST_F(Codec, SerEdgeCases) {
  // a bool vector of 9: two bytes, the unused bits of the last cleared on reading
  Bytes b = {0x03, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  K x = des9(cv(blob(b)));
  ASSERT_TRUE(x);
  EXPECT_EQ(pG(x)[1], 1);
  Bytes s = bytes(ser8(x));
  EXPECT_EQ(s.back(), 1);
  // a sorted attribute that does not hold is dropped; a list keeps what it was written with
  Bytes v = {0x04, 1, 3, 0, 0, 0, 0, 0, 0, 0, 3, 1, 2};
  x = des9(cv(blob(v)));
  ASSERT_TRUE(x);
  EXPECT_EQ(attr(x), 0);
  m0(x);
  // a symbol of 300 bytes
  Bytes y = {0x11};
  put32(y, 300);
  y.insert(y.end(), 300, 'q');
  x = des9(cv(blob(y)));
  ASSERT_TRUE(x);
  EXPECT_EQ(sulen(ip(x)), 300u);
  // nesting: 256 levels below the top are written, 257 are not, and are not read
  K deep = ai(1);
  for (int i = 0; i < 256; i++) deep = aA1(deep);
  K d = ser8(mR(deep));
  ASSERT_TRUE(d);
  K back = des9(d);
  ASSERT_TRUE(back);
  m0(back);
  deep = aA1(deep);
  EXPECT_FALSE(ser8(mR(deep)));
  EXPECT_EQ(ename(), "type");
  EXPECT_FALSE(qser(deep, 0));
  EXPECT_EQ(ename(), "type");
  m0(deep);
  Bytes n257;
  for (int i = 0; i < 257; i++) { n257.push_back(1); n257.push_back(0); put64(n257, 1); }
  n257.insert(n257.end(), {0x0d, 1, 0, 0, 0});
  EXPECT_FALSE(des9(cv(blob(n257))));
  EXPECT_EQ(ename(), "domain");
}

// nested lists each claiming the rest of the input are refused before anything is reserved
TEST_F(Codec, AllocationFollowsTheInput) {
  uint32_t nm;
  uint64_t mapped = mreg_bytes(&nm);  // blocks of a GiB and more are mapped one by one
  Bytes s;
  for (int i = 0; i < 256; i++) { s.push_back(1); s.push_back(0); put64(s, 0xffffffffull); }
  EXPECT_FALSE(des9(cv(blob(s))));
  EXPECT_EQ(ename(), "domain");
  Bytes q;
  for (int i = 0; i < 256; i++) { q.push_back(0); q.push_back(0); put32(q, 0x7fffffff); }
  EXPECT_FALSE(qdes(cv(msg(q))));
  EXPECT_EQ(ename(), "domain");
  // each list claims what is left: the first fits, the inner ones must share it
  Bytes r;
  r.push_back(0), r.push_back(0), put32(r, 40);
  r.push_back(0), r.push_back(0), put32(r, 40);
  r.insert(r.end(), 80, 0x65);
  EXPECT_FALSE(qdes(cv(msg(r))));
  // counts near 2^31 and 2^32 in every vector type
  for (uint8_t t = 0; t < 20; t++)
    for (uint32_t n : {0x7fffffffu, 0x80000000u, 0xffffffffu}) {
      Bytes v = {t, 0};
      put32(v, n);
      v.insert(v.end(), 16, 1);
      K r = qdes(cv(msg(v)));
      EXPECT_FALSE(r);
      err_clear();
    }
  Bytes big = {1, 0, 1, 0, 13, 0, 0, 0, 0, 0, 0, 0x40, 0};  // compressed, claiming 2^30 bytes
  EXPECT_FALSE(qdes(cv(big)));
  EXPECT_LT(mreg_bytes(&nm) - mapped, (uint64_t)1 << 30);  // nothing near the claims was mapped
}

TEST_F(Codec, PeerMessages) {
  struct { Bytes body; const char* want; } cases[] = {
      {{0xfa, 0, 0, 0, 0x80}, "0N"},                  // int null
      {{0xfb, 0, 0x80}, "0N"},                        // short null
      {{0xf9, 0, 0, 0, 0, 0, 1, 0, 0}, "1099511627776"},  // 2^40 stays long
      {{0xf9, 5, 0, 0, 0, 0, 0, 0, 0}, "5"},
      {{0xfc, 200}, "200"},
      {{0xff, 7}, "1"},
      {{0x06, 0, 3, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x80, 3, 0, 0, 0}, "1 0N 3"},
      {{0x05, 0, 2, 0, 0, 0, 1, 0, 0, 0x80}, "1 0N"},
      {{0x04, 0, 2, 0, 0, 0, 1, 255}, "1 255"},
      {{0x08, 0, 1, 0, 0, 0, 0, 0, 0xc0, 0x3f}, ",1.5"},
      {{0x01, 0, 3, 0, 0, 0, 1, 0, 9}, "101b"},
      {{0x00, 0, 0, 0, 0, 0}, "()"},
      {{0x65, 0}, "::"},
      {{0xf5, 'a', 'b', 0}, "`ab"},
  };
  for (auto& c : cases) {
    K r = qdes(cv(msg(c.body)));
    ASSERT_TRUE(r) << c.want << " " << ename();
    K w = ev(c.want);
    EXPECT_TRUE(mtc_(r, w)) << c.want;
    m0(r), m0(w);
  }
  // narrowing: a long vector of small items comes back at the narrowest width
  Bytes l = {0x07, 0, 2, 0, 0, 0};
  put64(l, 1), put64(l, 2);
  K r = qdes(cv(msg(l)));
  ASSERT_TRUE(r);
  EXPECT_EQ(tp(r), T_BYTE);
  m0(r);
  // datetime: 0.5 is noon; NaN the null; infinities and huge values clamp
  auto dt = [](double d) {
    Bytes b = {0xf1};
    uint64_t u;
    memcpy(&u, &d, 8);
    put64(b, u);
    K r = qdes(cv(msg(b)));
    int64_t v = r ? bxj(r) : 0;
    if (r) m0(r);
    return v;
  };
  EXPECT_EQ(dt(0.5), 43200000000000ll);
  EXPECT_EQ(dt(NAN), NJ);
  EXPECT_EQ(dt(INFINITY), WJ);
  EXPECT_EQ(dt(-INFINITY), -WJ);
  EXPECT_EQ(dt(1e300), WJ);
  EXPECT_EQ(dt(-1.0 / 8.64e13 / 2), -1);  // half a nanosecond before: away from zero
  // an error message: its text, kept out of the symbol pool
  Bytes e = {0x80, 'b', 'o', 'o', 'm', 0};
  EXPECT_FALSE(qdes(cv(msg(e))));
  EXPECT_EQ(ename(), "boom");
  // guid and type 3 are not implemented; an unknown code neither
  for (Bytes b : {Bytes{0xfe, 0}, Bytes{0x02, 0, 0, 0, 0, 0}, Bytes{0x14, 0}, Bytes{0x65, 1}}) {
    EXPECT_FALSE(qdes(cv(msg(b))));
    EXPECT_EQ(ename(), "nyi");
  }
  // length field one more than the message, and one byte appended
  Bytes g = msg({0xf9, 5, 0, 0, 0, 0, 0, 0, 0});
  g[4]++;
  EXPECT_FALSE(qdes(cv(g)));
  EXPECT_EQ(ename(), "domain");
  g = msg({0xf9, 5, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(qdes(cv(g)));
  EXPECT_EQ(ename(), "domain");
}

static Bytes lambda_msg(const char* text, size_t n = ~(size_t)0) {
  if (n == ~(size_t)0) n = strlen(text);
  Bytes b = {0x64, 0, 0x0a, 0};
  put32(b, (uint32_t)n);
  b.insert(b.end(), text, text + n);
  return msg(b);
}

TEST_F(Codec, LambdaTextIsNeverRun) {
  K r = qdes(cv(lambda_msg("{x*2}")));
  ASSERT_TRUE(r);
  EXPECT_EQ(tp(r), T_LAMBDA);
  m0(r);
  K z = ev("ran:0");
  m0(z);
  for (const char* t : {"{ran::1}[]", "{x};ran::1", "ran::1", "{x}\n ran::1", "1+1", ""}) {
    EXPECT_FALSE(qdes(cv(lambda_msg(t)))) << t;
    EXPECT_EQ(ename(), "domain");
  }
  Bytes nul = lambda_msg("{x}\0ran::1", 10);
  EXPECT_FALSE(qdes(cv(nul)));
  K ran = ev("ran");
  EXPECT_EQ(ran, ai(0));
}

// A compressor for the kdb+ IPC stream, written from the decoder's rules: it keeps the same
// table of positions and takes a back reference wherever the table points at a match.
static Bytes compress(const Bytes& m) {
  size_t L = m.size();
  Bytes o(m.begin(), m.begin() + 8);
  o[2] = 1;
  put32(o, (uint32_t)L);
  int32_t tab[256] = {0};
  size_t j = 8, p = 8, fpos = 0;
  unsigned bit = 0;
  while (j < L) {
    if (!bit) fpos = o.size(), o.push_back(0), bit = 1;
    size_t r = j + 1 < L ? (size_t)tab[m[j] ^ m[j + 1]] : 0;
    if (j + 1 < L && r + 1 < j && m[r] == m[j] && m[r + 1] == m[j + 1]) {
      size_t n = 0;
      while (n < 255 && j + 2 + n < L && m[r + 2 + n] == m[j + 2 + n]) n++;
      o[fpos] |= (uint8_t)bit;
      o.push_back(m[j] ^ m[j + 1]), o.push_back((uint8_t)n);
      for (size_t q = p; q <= j; q++) tab[m[q] ^ m[q + 1]] = (int32_t)q;
      j += 2 + n, p = j;
    } else {
      o.push_back(m[j]);
      for (size_t q = p; q < j; q++) tab[m[q] ^ m[q + 1]] = (int32_t)q;
      p = j, j++;
    }
    bit = (bit << 1) & 0xff;
  }
  uint32_t n = (uint32_t)o.size();
  memcpy(&o[4], &n, 4);
  return o;
}

TEST_F(Codec, Compressed) {
  Bytes last;
  for (const char* s : {"0*!1000", "!300", "`ab`cd`ab`cd`abc`ab`cd`ab`cd`abc`ab`cd`ab`cd`abc",
                        "([]a:3!!200;b:`x`y@2!!200;c:0.5*3!!200)", "\"abcabcabcabcabcabcabcabcabc\""}) {
    K x = ev(s);
    ASSERT_TRUE(x) << s;
    Bytes plain = bytes(qser(x, 0));
    Bytes c = compress(plain);
    EXPECT_LT(c.size(), plain.size()) << s;
    K r = qdes(cv(c));
    ASSERT_TRUE(r) << s << " " << ename();
    EXPECT_TRUE(mtc_(x, r)) << s;
    m0(r), m0(x);
    last = c;
  }
  // every prefix (its length field made to agree) and every byte flipped: refused or decoded
  for (size_t n = 0; n < last.size(); n++) {
    Bytes p(last.begin(), last.begin() + n);
    if (n >= 8) { uint32_t m = (uint32_t)n; memcpy(&p[4], &m, 4); }
    EXPECT_FALSE(qdes(cv(p)));
    err_clear();
  }
  for (size_t i = 8; i < last.size(); i++)
    for (uint8_t f : {0x01, 0x5a, 0xff}) {
      Bytes p = last;
      p[i] ^= f;
      K v = qdes(cv(p));
      if (v) m0(v);
      err_clear();
    }
  // a back reference to a position not yet written, and one running past the length
  Bytes bad = {1, 0, 1, 0, 0, 0, 0, 0};
  put32(bad, 20);
  bad.insert(bad.end(), {0x02, 0xf5, 0x00, 0x07});  // literal, then a reference of 2+7 bytes
  uint32_t n = (uint32_t)bad.size();
  memcpy(&bad[4], &n, 4);
  EXPECT_FALSE(qdes(cv(bad)));
  EXPECT_EQ(ename(), "domain");
  // a claimed length the stream cannot reach is refused before anything is allocated
  Bytes big = {1, 0, 1, 0, 16, 0, 0, 0};
  put32(big, 1u << 30);
  big.insert(big.end(), {0xff, 0, 0, 0});
  EXPECT_FALSE(qdes(cv(big)));
  EXPECT_EQ(ename(), "domain");
}

TEST_F(Codec, ByteLimits) {
  K x = ev("1.5*!1000");
  ASSERT_TRUE(x);
  EXPECT_FALSE(ser_cap(mR(x), 100));
  EXPECT_EQ(ename(), "limit");
  EXPECT_FALSE(qser_cap(x, 0, 100));
  EXPECT_EQ(ename(), "limit");
  m0(x);
}

TEST_F(Codec, FullSymbolPool) {
  size_t room = sym_room(0);
  Bytes b = {0xf5};
  const char* nm = "a_name_never_seen_before_in_this_pool";
  b.insert(b.end(), nm, nm + strlen(nm) + 1);
  EXPECT_FALSE(qdes(cv(msg(b))));
  EXPECT_EQ(ename(), "limit");
  Bytes s = {0x11};
  put32(s, (uint32_t)strlen(nm));
  s.insert(s.end(), nm, nm + strlen(nm));
  EXPECT_FALSE(des9(cv(blob(s))));
  EXPECT_EQ(ename(), "limit");
  sym_room(room);
}

// long symbol vectors decode as one batch of names: the same texts, and the same ids relative
// to the pool, as name by name; a cut message still fails as short
TEST_F(Codec, ManySymbolsDecodeAsOneByOne) {
  for (int codec = 0; codec < 2; codec++) {
    std::vector<int64_t> want;
    for (int off = 0; off < 2; off++) {
      sym_batch_off = (uint8_t)off;
      K v = an(6000, T_SYM);
      char b[40];
      for (int i = 0; i < 6000; i++) {
        snprintf(b, sizeof b, "%s%d_name_%d", codec ? "q" : "s", off, i % 4000);
        pI(v)[i] = i % 7 ? us(b) : us("ab");
      }
      K m = codec ? qser(v, 0) : ser8(mR(v));
      ASSERT_TRUE(m);
      // the names made new again: another prefix of the same length in the message's bytes
      for (uint32_t i = 0; i + 2 < nn(m); i++)
        if (pC(m)[i] == (codec ? 'q' : 's') && pC(m)[i + 1] == '0' + off && pC(m)[i + 2] == '_') pC(m)[i] = codec ? 'Q' : 'S';
      uint64_t start;
      sym_stats(0, 0, &start);
      K cut = aCn(pC(m), nn(m) - 3);
      K r = codec ? qdes(m) : des9(m);
      ASSERT_TRUE(r) << codec << " " << off;
      ASSERT_EQ(tp(r), T_SYM);
      std::vector<int64_t> rel;
      for (int i = 0; i < 6000; i++) {
        int32_t id = pI(r)[i];
        std::string t = su(id), e = su(pI(v)[i]);
        if (i % 7) e[0] = codec ? 'Q' : 'S';
        ASSERT_EQ(t, e) << codec << " " << off << " " << i;
        rel.push_back(id < 0 && (uint64_t)-(int64_t)id >= start ? -(int64_t)id - (int64_t)start : id);
      }
      if (!off) want = rel;
      else EXPECT_EQ(rel, want) << codec;
      m0(r), m0(v);
      EXPECT_EQ(codec ? qdes(cut) : des9(cut), 0u);
      err_clear();
    }
  }
  sym_batch_off = 0;
}
