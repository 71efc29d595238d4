// ser.cpp: the engine's own binary form of values (builtins ser and des): "KOR" 0x01, then one
// item: a type byte in the public numbering and a body in the engine's native layout.
#include "interchange/ipc.h"
#include "lists/lists.h"

enum { SER_DEPTH = 256, SER_MIN_ITEM = 5 };  // nesting limit; smallest item: type byte + u32
static const uint64_t SER_MAX = 0xffffffffull;  // a blob is one char vector

// immediates whose body is the 32-bit payload
static inline bool ser_imm(int t) {
  return t == T_IA || t == T_CA || (t >= T_VERB1 && t <= T_ADVERB) ||
         (t >= T_DATEA && t <= T_MONTHA && t != T_TSTAMPA);
}

// ---- shape checks shared with the IPC decoder -------------------------------------------------
static inline bool counted(K x) { int t = tp(x); return t >= T_LIST && t <= T_TABLE; }
// a key table over a value table of no columns (every column a key) pairs with any row count
bool dict_ok(K keys, K vals) {
  return counted(keys) && counted(vals) &&
         (_N64(keys) == _N64(vals) || (tp(keys) == T_TABLE && tbl0(vals)));
}
bool table_ok(K names, K cols) {
  if (tp(names) != T_SYM || tp(cols) != T_LIST || nn(names) != nn(cols)) return false;
  uint32_t n = nn(cols);
  for (uint32_t i = 0; i < n; i++) {
    K c = pK(cols)[i];
    if (tp(c) < T_LIST || tp(c) > T_TSPAN || _N64(c) != _N64(pK(cols)[0])) return false;
  }
  return true;
}
void free_partial(K blk, uint32_t filled) {
  for (uint32_t i = 0; i < filled; i++) m0(pK(blk)[i]);
  HD(blk)->type = T_BYTE;  // the raw slots are not released again
  m0(blk);
}

// ---- writing ------------------------------------------------------------------------------------
static void wsym(enc_buf* b, int32_t id) {
  const char* s = su(id);
  uint64_t n = strlen(s);
  wu32(b, n);
  wbytes(b, s, n);
}

static void enc(enc_buf* b, K x, int depth);
static void encv(enc_buf* b, K x, int t, int depth) {
  uint64_t n = nn(x);
  wu8(b, attr(x));
  wu64(b, n);
  if (listlike(t)) {
    for (uint64_t i = 0, m = n ? n : 1; i < m && !b->error; i++) enc(b, pK(x)[i], depth + 1);
  } else if (t == T_BOOL) {
    uint64_t whole = n >> 3;
    wbytes(b, pG(x), whole);
    if (n & 7) wu8(b, pG(x)[whole] & (uint8_t)((1u << (n & 7)) - 1));
  } else if (t == T_SYM) {
    for (uint64_t i = 0; i < n && !b->error; i++) wsym(b, pI(x)[i]);
  } else {
    wbytes(b, pG(x), vbytes(t, n));
  }
}
static void enc(enc_buf* b, K x, int depth) {
  if (b->error) return;
  int t = tp(x);
  if (depth > SER_DEPTH || (t >= T_LAMBDA && t <= T_DERIVED) || t == T_EXTERN) {
    b->error = EB_TYPE;
    return;
  }
  wu8(b, sert(t));
  if (t == T_SA) wsym(b, ip(x));
  else if (ser_imm(t)) wu32(b, (uint32_t)x);
  else encv(b, x, t, depth);
}

// bytes of the item x at a depth, or 0 with *err set (no serialised form, too deep)
static uint64_t sersz(K x, int depth, int32_t* err) {
  int t = tp(x);
  if (depth > SER_DEPTH || (t >= T_LAMBDA && t <= T_DERIVED) || t == T_EXTERN) return *err = EB_TYPE, 0;
  if (t == T_SA) return 5 + sulen(ip(x));
  if (ser_imm(t)) return 5;
  uint64_t n = nn(x), s = 10;
  if (listlike(t)) {
    for (uint64_t i = 0, m = n ? n : 1; i < m && !*err; i++) s += sersz(pK(x)[i], depth + 1, err);
  } else if (t == T_SYM) {
    s += 4 * n;
    for (uint64_t i = 0; i < n; i++) s += sulen(pI(x)[i]);
  } else {
    s += vbytes(t, n);
  }
  return s;
}

// sized first, so the blob is written straight into its char vector and 'limit comes before
// anything is allocated
K ser_cap(K x, uint64_t limit) {
  int32_t err = EB_OK;
  uint64_t size = 4 + sersz(x, 0, &err);
  if (!err && size > limit) err = EB_LIMIT;
  if (err) { m0(x); return err == EB_TYPE ? et0() : ez0(); }
  K r = an((uint32_t)size, T_CHAR);
  enc_buf b;
  eb_fixed(&b, pG(r), size);
  wbytes(&b, "KOR\x01", 4);
  enc(&b, x, 0);
  m0(x);
  if (b.error || b.used != size) { m0(r); return eo0(); }
  return r;
}
K ser8(K x) { return ser_cap(x, SER_MAX); }

// ---- reading ------------------------------------------------------------------------------------
static bool rsym(rd_cur* c, int32_t* id) {
  if (!rd_need(c, 4)) return false;
  uint32_t n = ru32(c);
  if (!rd_need(c, n)) return false;
  bool ok = us_data((const char*)c->data + c->pos, n, id);
  c->pos += n;
  if (!ok) c->error = EB_LIMIT;
  return ok;
}

// n names into ids, interned as batches
static bool rsyms(rd_cur* c, uint64_t n, int32_t* ids) {
  int r = us_stream(n, ids, [c](const char** s, uint64_t* l) {
    if (!rd_need(c, 4)) return false;
    uint32_t len = ru32(c);
    if (!rd_need(c, len)) return false;
    *s = (const char*)c->data + c->pos, *l = len, c->pos += len;
    return true;
  });
  if (r == 2) c->error = EB_LIMIT;
  return !r;
}

static K dec(rd_cur* c, int depth);
// list, table or dict body of n items
static K decl(rd_cur* c, int t, uint8_t a, uint64_t n, int depth) {
  uint64_t slots = n ? n : 1;
  if ((t == T_TABLE || t == T_DICT) && n != 2) return c->error = EB_MEM, (K)0;
  if (slots * SER_MIN_ITEM > rd_free(c)) return c->error = EB_SHORT, (K)0;
  c->held += slots * SER_MIN_ITEM;
  K it[2];
  K blk = t == T_LIST ? an((uint32_t)slots, T_LIST) : 0;
  for (uint64_t i = 0; i < slots; i++) {
    c->held -= SER_MIN_ITEM;
    K v = dec(c, depth + 1);
    if (!v) {
      c->held -= (slots - 1 - i) * SER_MIN_ITEM;
      if (blk) free_partial(blk, (uint32_t)i);
      else if (i) m0(it[0]);
      return 0;
    }
    if (blk) pK(blk)[i] = v;
    else it[i] = v;
  }
  if (blk) {
    HD(blk)->n = (uint32_t)n;
    HD(blk)->attr = a;
    return blk;
  }
  if (t == T_TABLE ? !table_ok(it[0], it[1]) : !dict_ok(it[0], it[1])) {
    m0(it[0]), m0(it[1]);
    return c->error = EB_MEM, (K)0;
  }
  K r = t == T_TABLE ? aM(it[0], it[1]) : mkDict(it[0], it[1]);
  HD(r)->attr = a;
  return r;
}

// vector or boxed atom body of n items
static K decv(rd_cur* c, int t, uint8_t a, uint64_t n) {
  K r;
  if (t == T_SYM) {
    if (n * 4 > rd_free(c)) return c->error = EB_SHORT, (K)0;
    r = an((uint32_t)n, T_SYM);
    if (!rsyms(c, n, pI(r))) { HD(r)->type = T_INT; m0(r); return 0; }
  } else {
    if (t >= T_JA && n != 1) return c->error = EB_MEM, (K)0;  // boxed atoms hold one item
    if (t == T_RANGE && n != 2) return c->error = EB_MEM, (K)0;
    uint64_t nb = vbytes(t, n);
    if (nb > rd_free(c)) return c->error = EB_SHORT, (K)0;
    if (t == T_RANGE) {
      int64_t se[2];
      memcpy(se, c->data + c->pos, 16);
      c->pos += 16;
      if (se[1] < se[0]) return c->error = EB_MEM, (K)0;
      return aE(se[0], se[1]);
    }
    r = an((uint32_t)n, t);
    memcpy(pG(r), c->data + c->pos, nb);
    c->pos += nb;
    if (t == T_BOOL && (n & 7)) pG(r)[n >> 3] &= (uint8_t)((1u << (n & 7)) - 1);
  }
  if (a && t < T_TABLE && atok(r, a)) HD(r)->attr = a;
  return r;
}

static K dec(rd_cur* c, int depth) {
  if (depth > SER_DEPTH) return c->error = EB_MEM, (K)0;
  if (!rd_need(c, 1)) return 0;
  int t = dest(ru8(c));
  if (!t || (t >= T_LAMBDA && t <= T_DERIVED) || t == T_EXTERN) return c->error = EB_MEM, (K)0;
  if (t == T_SA) {
    int32_t id;
    return rsym(c, &id) ? asym(id) : 0;
  }
  if (ser_imm(t)) {
    if (!rd_need(c, 4)) return 0;
    uint32_t p = ru32(c);
    if ((t == T_VERB1 || t == T_VERB2) ? p >= 32 : t == T_ADVERB ? p >= 6 : false)
      return c->error = EB_MEM, (K)0;
    return atm(t, p);
  }
  if (!rd_need(c, 9)) return 0;
  uint8_t a = ru8(c);
  uint64_t n = ru64(c);
  if (n >= ((uint64_t)1 << 32) || a > A_GROUPED) return c->error = EB_MEM, (K)0;
  return listlike(t) ? decl(c, t, a, n, depth) : decv(c, t, a, n);
}

K des9(K x) {
  if (tp(x) != T_CHAR) return et(x);
  uint64_t n = nn(x);
  if (n < 4 || memcmp(pC(x), "KOR\x01", 4)) return ed(x);
  rd_cur c;
  rd_init(&c, pC(x), n, 4);
  K r = dec(&c, 0);
  if (r && !c.error && c.pos == n) { m0(x); return r; }
  if (r) m0(r);
  int32_t e = c.error;
  m0(x);
  return e == EB_LIMIT ? 0 : ed0();  // a full symbol pool has raised 'limit itself
}
