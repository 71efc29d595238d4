// ipc_codec.cpp: the kdb+ IPC wire format: an 8-byte header and one value, engine values mapped
// to kdb+ type codes (qser, qenc) and back (qdes, qdec), behind -8! and -9!.
#include "interchange/ipc.h"
#include "arith/cast.h"
#include "language/parse.h"
#include "lists/lists.h"
#include "runtime/globals.h"
#include "runtime/numtext.h"
#include "runtime/srcmap.h"
#include "runtime/text.h"
#include <math.h>

enum { Q_DEPTH = 256, Q_MIN_ITEM = 2 };  // nesting limit; smallest item: type byte + one byte
static const uint64_t NAN_WIRE = 0xfff8000000000000ull;

// kdb+ vector code of engine vector types 3..17 (0 for the list, 7 for the range)
static const uint8_t qvt[18] = {0, 0, 7, 1, 7, 7, 7, 7, 9, 10, 11, 14, 19, 12, 17, 18, 13, 16};
// engine type of kdb+ vector codes 0..19 (0: not implemented; 15 datetime decodes to timestamps)
static const uint8_t qet[20] = {T_LIST, T_BOOL, 0, 0, T_LONG, T_LONG, T_LONG, T_LONG, T_FLOAT,
                                T_FLOAT, T_CHAR, T_SYM, T_TSTAMP, T_MONTH, T_DATE, T_TSTAMP,
                                T_TSPAN, T_MINUTE, T_SECOND, T_TIME};
// item width in the message of kdb+ vector codes 0..19 (list and symbols: at least one byte)
static const uint8_t qw[20] = {1, 1, 16, 0, 1, 2, 4, 8, 4, 8, 1, 1, 8, 4, 4, 8, 8, 4, 4, 4};

// ---- append helpers -------------------------------------------------------------------------------
static inline void qb(enc_buf* b, uint8_t v) { wu8(b, v); }
static inline void ql(enc_buf* b, uint64_t v) { wu64(b, v); }
static inline void qi(enc_buf* b, uint64_t v) { wu32(b, v); }
static inline void qs(enc_buf* b, int32_t id) {
  const char* s = su(id);
  wbytes(b, s, strlen(s) + 1);
}
static inline void qhd(enc_buf* b, uint8_t type, uint8_t a, uint64_t n) {
  qb(b, type), qb(b, a), qi(b, n);
}
// unaligned store: message items follow a header of six bytes
static inline void st64(uint8_t* o, uint64_t v) { memcpy(o, &v, 8); }
static inline uint64_t canon(uint64_t bits) { return (bits << 1) > 0xffe0000000000000ull ? NAN_WIRE : bits; }

// ---- encoding ---------------------------------------------------------------------------------------
static void qencv(enc_buf* b, K x, int t) {
  uint64_t n = nn(x);
  qhd(b, qvt[t], attr(x), n);
  if (b->error) return;
  switch (t) {
    case T_BOOL: {
      uint8_t* o = wreserve(b, n);
      if (o) for (uint64_t i = 0; i < n; i++) o[i] = (pG(x)[i >> 3] >> (i & 7)) & 1;
      return;
    }
    case T_BYTE: case T_SHORT: case T_INT: case T_LONG: {
      uint8_t* o = wreserve(b, n * 8);
      if (!o) return;
      if (t == T_LONG) memcpy(o, pJ(x), n * 8);
      else if (t == T_INT) for (uint64_t i = 0; i < n; i++) st64(o + 8 * i, (uint64_t)(int64_t)pI(x)[i]);
      else if (t == T_SHORT) for (uint64_t i = 0; i < n; i++) st64(o + 8 * i, (uint64_t)(int64_t)pH(x)[i]);
      else for (uint64_t i = 0; i < n; i++) st64(o + 8 * i, (uint64_t)(int64_t)pB(x)[i]);
      return;
    }
    case T_FLOAT: {
      uint8_t* o = wreserve(b, n * 8);
      if (o) for (uint64_t i = 0; i < n; i++) st64(o + 8 * i, canon(((uint64_t*)pJ(x))[i]));
      return;
    }
    case T_SYM:
      for (uint64_t i = 0; i < n && !b->error; i++) qs(b, pI(x)[i]);
      return;
    default:  // chars and temporal items travel raw
      wbytes(b, pG(x), vbytes(t, n));
  }
}

void qenc(enc_buf* b, K x, int depth) {
  if (b->error) return;
  if (depth > Q_DEPTH) { b->error = EB_TYPE; return; }
  if (x == NIL) { qb(b, 101), qb(b, 0); return; }
  int t = tp(x);
  switch (t) {
    case T_LIST: {
      uint64_t n = nn(x);
      qhd(b, 0, attr(x), n);
      for (uint64_t i = 0; i < n && !b->error; i++) qenc(b, pK(x)[i], depth + 1);
      return;
    }
    case T_RANGE: {
      K v = gZ(mR(x));
      if (!v) { b->error = EB_MEM; return; }
      qencv(b, v, tp(v));
      m0(v);
      return;
    }
    case T_TABLE: qb(b, 98), qb(b, 0); [[fallthrough]];
    case T_DICT:
      qb(b, t == T_DICT && attr(x) == A_SORTED ? 127 : 99);
      qenc(b, pK(x)[0], depth + 1);
      qenc(b, pK(x)[1], depth + 1);
      return;
    case T_IA: qb(b, 249), ql(b, (uint64_t)(int64_t)ip(x)); return;
    case T_JA: qb(b, 249), ql(b, (uint64_t)bxj(x)); return;
    case T_FA: qb(b, 247), ql(b, canon((uint64_t)bxj(x))); return;
    case T_CA: qb(b, 246), qb(b, (uint8_t)x); return;
    case T_SA: qb(b, 245), qs(b, ip(x)); return;
    case T_DATEA: qb(b, 242), qi(b, (uint32_t)x); return;
    case T_TIMEA: qb(b, 237), qi(b, (uint32_t)x); return;
    case T_MINUTEA: qb(b, 239), qi(b, (uint32_t)x); return;
    case T_SECONDA: qb(b, 238), qi(b, (uint32_t)x); return;
    case T_MONTHA: qb(b, 243), qi(b, (uint32_t)x); return;
    case T_TSTAMPA: qb(b, 244), ql(b, (uint64_t)bxj(x)); return;
    case T_TSPANA: qb(b, 240), ql(b, (uint64_t)bxj(x)); return;
    case T_LAMBDA: {
      K s = kst(mR(x));
      if (!s || tp(s) != T_CHAR) { if (s) m0(s); b->error = EB_MEM; return; }
      qb(b, 100), qb(b, 0);
      qencv(b, s, T_CHAR);
      m0(s);
      return;
    }
  }
  if (t >= T_BOOL && t <= T_TSPAN) qencv(b, x, t);
  else b->error = EB_TYPE;  // projections, compositions, derived verbs, verbs, externals
}

// bytes of the wire form of x at a depth, or 0 with *err set
static uint64_t qvsz(K x, int t) {
  uint64_t n = nn(x);
  switch (t) {
    case T_BOOL: case T_CHAR: return 6 + n;
    case T_BYTE: case T_SHORT: case T_INT: case T_LONG: case T_FLOAT: return 6 + 8 * n;
    case T_SYM: {
      uint64_t s = 6 + n;
      for (uint64_t i = 0; i < n; i++) s += sulen(pI(x)[i]);
      return s;
    }
  }
  return 6 + vbytes(t, n);
}
static uint64_t qsz(K x, int depth, int32_t* err) {
  if (depth > Q_DEPTH) return *err = EB_TYPE, 0;
  if (x == NIL) return 2;
  int t = tp(x);
  switch (t) {
    case T_LIST: {
      uint64_t s = 6;
      for (uint64_t i = 0, n = nn(x); i < n && !*err; i++) s += qsz(pK(x)[i], depth + 1, err);
      return s;
    }
    case T_RANGE: return 6 + 8 * (uint64_t)(pJ(x)[1] - pJ(x)[0]);
    case T_TABLE: case T_DICT:
      return (t == T_TABLE ? 3 : 1) + qsz(pK(x)[0], depth + 1, err) + qsz(pK(x)[1], depth + 1, err);
    case T_IA: case T_JA: case T_FA: case T_TSTAMPA: case T_TSPANA: return 9;
    case T_CA: return 2;
    case T_SA: return 2 + sulen(ip(x));
    case T_DATEA: case T_TIMEA: case T_MINUTEA: case T_SECONDA: case T_MONTHA: return 5;
    case T_LAMBDA: {
      K s = kst(mR(x));
      if (!s || tp(s) != T_CHAR) { if (s) m0(s); else err_clear(); return *err = EB_MEM, 0; }
      uint64_t n = 8 + nn(s);
      m0(s);
      return n;
    }
  }
  if (t >= T_BOOL && t <= T_TSPAN) return qvsz(x, t);
  return *err = EB_TYPE, 0;
}

// what in x has no wire form: the kind of the first such value, or the nesting
static const char* qnoform(K x, int depth) {
  if (depth > Q_DEPTH) return "a value nested more than 256 deep";
  if (x == NIL) return 0;
  switch (tp(x)) {
    case T_LIST:
      for (uint64_t i = 0, n = nn(x); i < n; i++)
        if (const char* w = qnoform(pK(x)[i], depth + 1)) return w;
      return 0;
    case T_TABLE: case T_DICT: {
      const char* w = qnoform(pK(x)[0], depth + 1);
      return w ? w : qnoform(pK(x)[1], depth + 1);
    }
    case T_PROJ: return "a projection";
    case T_COMP: return "a composition";
    case T_DERIVED: return "a derived function (a verb with an adverb)";
    case T_VERB1: case T_VERB2: return "a primitive verb";
    case T_ADVERB: return "an adverb";
    case T_EXTERN: return "an external function";
  }
  return 0;
}

// sized first, written straight into the message's char vector
K qser_cap(K x, int32_t type, uint64_t limit) {
  int32_t err = EB_OK;
  uint64_t size = 8 + qsz(x, 0, &err);
  if (!err && size > limit) err = EB_LIMIT;
  if (err == EB_TYPE) {
    const char* w = qnoform(x, 0);
    return et0(), w ? err_why("%s has no IPC wire form", w) : 0;
  }
  if (err) return err == EB_LIMIT ? ez0() : eo0();
  K r = an((uint32_t)size, T_CHAR);
  enc_buf b;
  eb_fixed(&b, pG(r), size);
  uint8_t hd[8] = {1, (uint8_t)type, 0, 0, 0, 0, 0, 0};
  uint32_t len = (uint32_t)size;
  memcpy(hd + 4, &len, 4);
  wbytes(&b, hd, 8);
  qenc(&b, x, 0);
  if (b.error || b.used != size) { m0(r); return eo0(); }
  return r;
}
K qser(K x, int32_t type) { return qser_cap(x, type, QMSG_MAX); }

// ---- decoding -----------------------------------------------------------------------------------------
static inline K qfail(rd_cur* c, int32_t code) { c->error = code; return 0; }

// a NUL-terminated name at the cursor: its bytes and length (the NUL skipped), or false
static bool qname(rd_cur* c, const char** s, uint64_t* n) {
  if (c->error) return false;
  const uint8_t* p = c->data + c->pos;
  const uint8_t* z = (const uint8_t*)memchr(p, 0, rd_left(c));
  if (!z) { c->error = EB_SHORT; return false; }
  *s = (const char*)p, *n = (uint64_t)(z - p);
  c->pos += *n + 1;
  return true;
}
// qrs: a NUL-terminated name, interned (a full pool: 'limit, not the end of the process)
static bool qrs(rd_cur* c, int32_t* id) {
  const char* s;
  uint64_t n;
  if (!qname(c, &s, &n)) return false;
  if (!us_data(s, n, id)) { c->error = EB_LIMIT; return false; }
  return true;
}
// n names at the cursor into ids, interned as batches
static bool qsyms(rd_cur* c, uint32_t n, int32_t* ids) {
  int r = us_stream(n, ids, [c](const char** s, uint64_t* l) { return qname(c, s, l); });
  if (r == 2) c->error = EB_LIMIT;
  return !r;
}
// qints: n integers of width w (1 unsigned, 2, 4, 8 signed; kdb+ nulls made 0N) as longs
static void qints(const uint8_t* p, uint64_t n, int w, int64_t* o) {
  if (w == 8) { memcpy(o, p, n * 8); return; }
  if (w == 1) { for (uint64_t i = 0; i < n; i++) o[i] = p[i]; return; }
  if (w == 2) {
    for (uint64_t i = 0; i < n; i++) {
      int16_t v;
      memcpy(&v, p + 2 * i, 2);
      o[i] = v == INT16_MIN ? NJ : v;
    }
    return;
  }
  for (uint64_t i = 0; i < n; i++) {
    int32_t v;
    memcpy(&v, p + 4 * i, 4);
    o[i] = v == INT32_MIN ? NJ : v;
  }
}
// kdb+ datetime (days since 2000.01.01 as a float) to nanoseconds: halves away from zero,
// NaN the null, infinities and out-of-range values 0W and -0W
static inline int64_t dt2ns(double d) {
  if (d != d) return NJ;
  double v = round(d * 8.64e13);
  if (v >= 9223372036854775808.0) return WJ;
  if (v <= -9223372036854775808.0) return -WJ;
  return (int64_t)v;
}

static K qdecv(rd_cur* c, int q, int depth) {
  if (!rd_need(c, 5)) return 0;
  uint8_t a = ru8(c);
  uint32_t n = ru32(c);
  if (n >> 31) return qfail(c, EB_MEM);
  uint64_t nb = (uint64_t)n * (q ? qw[q] : (int)Q_MIN_ITEM);
  if (nb > rd_free(c)) return qfail(c, EB_SHORT);
  int t = qet[q];
  const uint8_t* p = c->data + c->pos;
  K r;
  switch (q) {
    case 0: {
      K blk = aL(n);
      c->held += (uint64_t)n * Q_MIN_ITEM;
      for (uint32_t i = 0; i < n; i++) {
        c->held -= Q_MIN_ITEM;
        K v = qdec(c, depth + 1);
        if (!v) {
          c->held -= (uint64_t)(n - 1 - i) * Q_MIN_ITEM;
          free_partial(blk, i);
          return 0;
        }
        pK(blk)[i] = v;
      }
      return blk;  // the attribute of a list is dropped
    }
    case 1:
      r = an(n, T_BOOL);
      memset(pG(r), 0, (n + 7) >> 3);
      for (uint32_t i = 0; i < n; i++) pG(r)[i >> 3] |= (uint8_t)((p[i] != 0) << (i & 7));
      break;
    case 4: case 5: case 6: case 7:
      r = an(n, T_LONG);
      qints(p, n, qw[q], pJ(r));
      r = sqzZ(r);
      break;
    case 8:
      r = an(n, T_FLOAT);
      for (uint32_t i = 0; i < n; i++) { float f; memcpy(&f, p + 4 * i, 4); pF(r)[i] = f; }
      break;
    case 11:
      r = an(n, T_SYM);
      if (!qsyms(c, n, pI(r))) { m0(r); return 0; }
      nb = 0;  // the cursor has moved past the names
      break;
    case 15:
      r = an(n, T_TSTAMP);
      for (uint32_t i = 0; i < n; i++) { double d; memcpy(&d, p + 8 * i, 8); pJ(r)[i] = dt2ns(d); }
      break;
    default:  // floats, chars and the temporal types are raw copies
      r = an(n, t);
      memcpy(pG(r), p, nb);
  }
  c->pos += nb;
  if (a >= A_SORTED && a <= A_GROUPED && atok(r, a)) HD(r)->attr = a;
  return r;
}

// whether text may hold a query: one of the words the q-sql rewriter looks for
static bool qwords(const char* s) {
  return strstr(s, "select") || strstr(s, "exec") || strstr(s, "update") || strstr(s, "delete");
}

// a lambda's text is accepted only when it parses as exactly one lambda literal; nothing of it
// runs while decoding. A lambda holding a query is sent as its user wrote it, so its text goes
// through the library's rewriter first (and keeps that text), as a statement's does.
static K qlam(K text) {
  uint64_t n = nn(text);
  text = str0(text);
  if (strlen(pC(text)) != n) { m0(text); return 0; }  // a NUL inside the text
  uint8_t q = kerr.kodiagq;
  kerr.kodiagq = 1;
  char buf[512];
  SrcMap* sm = 0;
  const char* src = pC(text);
  if (qwords(src)) {
    src = try_rewrite_map(src, buf, &sm);
    err_clear();  // a malformed query stays as written and fails to parse below
  }
  const char* s = src;
  K tree;
  srcmap_push(sm);
  {
    SyncLock l(&g_parse_mx);
    tree = pk_(&s, 0);
  }
  srcmap_pop(sm);
  srcmap_free(sm);
  kerr.kodiagq = q;
  bool whole = s == src + strlen(src);
  m0(text);
  if (tree && whole && tp(tree) == T_LAMBDA) return tree;
  if (tree) m0(tree);
  return 0;
}

static K qatom(rd_cur* c, uint8_t b) {
  static const uint8_t w[20] = {0, 1, 16, 0, 1, 2, 4, 8, 4, 8, 1, 0, 8, 4, 4, 8, 8, 4, 4, 4};
  int q = 256 - b;  // 1..19
  if (q == 2 || q == 3) return qfail(c, EB_NYI);
  if (q == 11) {
    int32_t id;
    return qrs(c, &id) ? asym(id) : 0;
  }
  if (!rd_need(c, w[q])) return 0;
  const uint8_t* p = c->data + c->pos;
  c->pos += w[q];
  int64_t v = 0;
  switch (q) {
    case 1: return ai(p[0] != 0);
    case 4: case 5: case 6: case 7:
      qints(p, 1, w[q], &v);
      return aint(v);
    case 8: { float f; memcpy(&f, p, 4); return af(f); }
    case 9: { double d; memcpy(&d, p, 8); return af(d); }
    case 10: return ac((char)p[0]);
    case 12: memcpy(&v, p, 8); return abox(T_TSTAMPA, v);
    case 16: memcpy(&v, p, 8); return abox(T_TSPANA, v);
    case 15: { double d; memcpy(&d, p, 8); return abox(T_TSTAMPA, dt2ns(d)); }
  }
  static const uint8_t at[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, T_MONTHA, T_DATEA, 0, 0,
                                 T_MINUTEA, T_SECONDA, T_TIMEA};
  uint32_t u;
  memcpy(&u, p, 4);
  return atm(at[q], u);
}

K qdec(rd_cur* c, int depth) {
  if (depth > Q_DEPTH) return qfail(c, EB_MEM);
  if (!rd_need(c, 1)) return 0;
  uint8_t b = ru8(c);
  if (b < 20) return qet[b] || b == 0 ? qdecv(c, b, depth) : qfail(c, EB_NYI);
  if (b >= 237) return qatom(c, b);
  switch (b) {
    case 98: {
      if (!rd_need(c, 2)) return 0;
      ru8(c);
      if (ru8(c) != 99) return qfail(c, EB_MEM);
      K names = qdec(c, depth + 1);
      if (!names) return 0;
      K cols = qdec(c, depth + 1);
      if (!cols) { m0(names); return 0; }
      if (!table_ok(names, cols)) { m0(names), m0(cols); return qfail(c, EB_MEM); }
      return aM(names, cols);
    }
    case 99: case 127: {
      K k = qdec(c, depth + 1);
      if (!k) return 0;
      K v = qdec(c, depth + 1);
      if (!v) { m0(k); return 0; }
      if (!dict_ok(k, v)) { m0(k), m0(v); return qfail(c, EB_MEM); }
      bool s = b == 127 && atok(k, A_SORTED);
      K r = mkDict(k, v);
      if (s) HD(r)->attr = A_SORTED;
      return r;
    }
    case 100: {
      const char* s;
      uint64_t n;
      if (!qname(c, &s, &n)) return 0;  // the context name is not used
      K text = qdec(c, depth + 1);
      if (!text) return 0;
      if (tp(text) != T_CHAR) { m0(text); return qfail(c, EB_MEM); }
      K f = qlam(text);
      return f ? f : qfail(c, EB_MEM);
    }
    case 101:
      if (!rd_need(c, 1)) return 0;
      return ru8(c) == 0 ? NIL : qfail(c, EB_NYI);
    case 128: {
      const char* s;
      uint64_t n;
      if (!qname(c, &s, &n)) return 0;
      // the peer's text stays text: it becomes the error without entering the symbol pool,
      // its name the text before ": " (what follows is the reason) or its first bytes
      uint64_t k = 0;
      while (k < n && s[k] != '\n') k++;
      const char* colon = (const char*)memmem(s, k, ": ", 2);
      uint64_t m = colon && colon - s <= (ptrdiff_t)ENAME_MAX ? (uint64_t)(colon - s)
                   : k < ENAME_MAX                             ? k
                                                               : ENAME_MAX;
      char e[ENAME_MAX + 1];
      memcpy(e, s, m);
      e[m] = 0;
      err0(e);
      if (m < k) {
        uint64_t r = colon && m == (uint64_t)(colon - s) ? m + 2 : 0;
        err_why("%.*s", (int)(k - r < 500 ? k - r : 500), s + r);
      }
      return qfail(c, EB_PEER);
    }
  }
  return qfail(c, EB_NYI);
}

K qderr(int32_t code) {
  if (code == EB_PEER || code == EB_LIMIT) return 0;  // the error text is already set
  return code == EB_NYI ? en0() : ed0();
}

K qdes(K x) {
  if (tp(x) != T_CHAR) return et(x);
  uint64_t n = nn(x);
  int32_t len = 0;
  if (n >= 9) memcpy(&len, pC(x) + 4, 4);
  if (n < 9 || pG(x)[0] != 1 || len < 9 || (uint64_t)len != n) return ed(x);
  if (pG(x)[2]) {
    K u = qunz(x);
    m0(x);
    if (!u) return ed0();
    x = u, n = nn(x);
  }
  rd_cur c;
  rd_init(&c, pC(x), n, 8);
  K r = qdec(&c, 0);
  if (r && !c.error && c.pos == n) { m0(x); return r; }
  if (r) m0(r);
  m0(x);
  return qderr(c.error ? c.error : EB_MEM);
}

// ---- the kdb+ IPC decompressor --------------------------------------------------------------------
K qunz(K msg) {
  uint64_t len = nn(msg);
  const uint8_t* in = pG(msg);
  if (len < 12) return 0;
  uint32_t L;
  memcpy(&L, in + 8, 4);
  // a back reference yields at most 257 bytes from two input bytes and a flag bit
  if (L < 8 || L > (1u << 30) || L > 8 + 129 * (len - 12)) return 0;
  K out = an(L, T_CHAR);
  uint8_t* o = pG(out);
  memcpy(o, in, 8);
  o[2] = 0;
  int32_t tab[256] = {0};
  uint64_t i = 12, j = 8, p = 8;
  uint32_t f = 0, bit = 0;
  while (j < L) {
    if (!bit) {
      if (i >= len) goto bad;
      f = in[i++], bit = 1;
    }
    if (f & bit) {
      if (i + 2 > len) goto bad;
      uint64_t r = (uint64_t)tab[in[i]];
      uint64_t cnt = in[i + 1];
      if (r + 1 >= j || j + 2 + cnt > L) goto bad;
      o[j] = o[r], o[j + 1] = o[r + 1];
      uint8_t* d = o + j + 2;
      const uint8_t* s = o + r + 2;
      if ((uint64_t)(d - s) >= cnt) memcpy(d, s, cnt);  // no overlap: one block copy
      else for (uint64_t m = 0; m < cnt; m++) d[m] = s[m];
      for (uint64_t q = p; q <= j; q++) tab[o[q] ^ o[q + 1]] = (int32_t)q;
      i += 2, j += 2 + cnt, p = j;
    } else {
      if (i >= len) goto bad;
      o[j] = in[i++];
      for (uint64_t q = p; q < j; q++) tab[o[q] ^ o[q + 1]] = (int32_t)q;
      p = j, j++;
    }
    bit = (bit << 1) & 0xff;
  }
  {
    uint32_t total = L;
    memcpy(o + 4, &total, 4);
  }
  return out;
bad:
  m0(out);
  return 0;
}
