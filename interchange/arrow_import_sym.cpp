// arrow_import_sym.cpp: the symbols of an Arrow string column. Names of at most four bytes
// are their own ids and are packed in parallel; many longer ones are interned as one batch in
// item order; a few are gathered per chunk into small tables of distinct texts (in parallel),
// each distinct text is interned once on this thread, and the ids are written back in
// parallel. A chunk whose table fills up finishes on this thread through a memo of recent texts.
#include <stdlib.h>
#include "interchange/arrow.h"
#include "interchange/arrow_par.h"

// the packed id of the bytes of a name of at most four bytes gathered in w (the rest zero),
// cut at its first NUL as interning cuts it; false when the name must go through the pool
static const uint32_t low_bytes[5] = {0, 0xff, 0xffff, 0xffffff, 0xffffffff};  // masks of k bytes
static inline bool pack_word(uint32_t w, int32_t* id) {
  uint32_t z = (w - 0x01010101u) & ~w & 0x80808080u;  // the lowest set bit marks the first 0 byte
  uint32_t k = (uint32_t)__builtin_ctzll((uint64_t)z | (1ull << 32)) >> 3;  // 4 when there is none
  w &= low_bytes[k];
  *id = (int32_t)w;
  return !((k == 4) & (w >> 31));  // four bytes, the last from 0x80: pooled
}
static inline bool short_id(const char* t, uint64_t n, int32_t* id) {
  if (n > 4) return false;
  const uint8_t* u = (const uint8_t*)t;
  uint32_t w = 0;  // the bytes gathered in a register (a short memcpy stalls on the reload)
  switch (n) {
    case 4: w |= (uint32_t)u[3] << 24; [[fallthrough]];
    case 3: w |= (uint32_t)u[2] << 16; [[fallthrough]];
    case 2: w |= (uint32_t)u[1] << 8; [[fallthrough]];
    case 1: w |= u[0];
  }
  return pack_word(w, id);
}

// a hash of n bytes, eight at a time (the tables it feeds live for one import)
static inline uint64_t text_hash(const char* t, uint64_t n) {
  const uint64_t M = 0x9E3779B97F4A7C15ull;
  uint64_t h = n * M, q = 0;
  for (; q + 8 <= n; q += 8) {
    uint64_t w;
    memcpy(&w, t + q, 8);
    h = (h ^ w) * M, h ^= h >> 29;
  }
  uint64_t w = 0;
  for (uint64_t k = 0; q + k < n; k++) w |= (uint64_t)(uint8_t)t[q + k] << (8 * k);
  h = (h ^ w) * M;
  return h ^ (h >> 32);
}

// o[j] for names [a, b) of at most four bytes; the count of the others (left for the pool), or
// *bad set when an offset is negative or runs backwards. A name that starts four bytes or
// more before `end` (the column's last offset: the data holds that many bytes) is read as
// one word.
static uint64_t short_ids(int32_t* o, const int32_t* off, const char* ch, uint64_t a, uint64_t b, int64_t end,
                          uint8_t* bad) {
  uint64_t s = 0;
  for (uint64_t j = a; j < b; j++) {
    int32_t x = off[j], y = off[j + 1];
    if (x < 0 || y < x) { *bad = 1; return s; }
    uint64_t n = (uint64_t)(y - x);
    if (n <= 4 && x + 4 <= end) {
      uint32_t w;
      memcpy(&w, ch + x, 4);
      s += !pack_word(w & low_bytes[n], &o[j]);
    } else {
      s += !short_id(ch + x, n, &o[j]);
    }
  }
  return s;
}

// the distinct long names of one chunk: an open-addressing table (twice the room) of local
// indexes + 1, sized by the chunk's count of long names up to arrow_local_cap
uint32_t arrow_local_cap = 1 << 15;
struct Local {
  uint32_t cap, cnt;
  uint64_t stop;      // the first item not gathered (the chunk's end when all fit)
  uint32_t* slot;     // 2 * cap
  uint64_t* hash;     // cap each: the text's hash, offset into the bytes and length, and
  int32_t* at;        // its symbol once interned
  uint32_t* len;
  int32_t* id;
};
static Local* local_new(uint64_t longs, uint64_t start) {
  uint32_t cap = 16;
  while (cap < longs && cap < arrow_local_cap) cap *= 2;
  char* m = (char*)malloc(sizeof(Local) + (uint64_t)cap * (8 + 8 + 4 + 4 + 4));
  if (!m) return 0;
  Local* l = (Local*)m;
  l->cap = cap, l->cnt = 0, l->stop = start;
  l->hash = (uint64_t*)(m + sizeof(Local));
  l->slot = (uint32_t*)(l->hash + cap);
  l->at = (int32_t*)(l->slot + 2 * cap);
  l->len = (uint32_t*)(l->at + cap);
  l->id = (int32_t*)(l->len + cap);
  memset(l->slot, 0, 8 * (uint64_t)cap);
  return l;
}

// o[j] = the local index of each long name of [a, b), until the table is full
static void gather(Local* l, int32_t* o, const int32_t* off, const char* ch, uint64_t a, uint64_t b) {
  for (uint64_t j = a; j < b; j++) {
    int32_t x = off[j], w;
    uint64_t n = (uint64_t)(off[j + 1] - x);
    const char* t = ch + x;
    if (short_id(t, n, &w)) continue;
    uint64_t h = text_hash(t, n);
    uint32_t mask = 2 * l->cap - 1, q = (uint32_t)(h >> 40) & mask;
    for (; l->slot[q]; q = (q + 1) & mask) {
      uint32_t k = l->slot[q] - 1;
      if (l->hash[k] == h && l->len[k] == n && !memcmp(ch + l->at[k], t, n)) break;
    }
    if (!l->slot[q]) {
      if (l->cnt == l->cap) { l->stop = j; return; }
      uint32_t k = l->cnt++;
      l->hash[k] = h, l->at[k] = x, l->len[k] = (uint32_t)n, l->slot[q] = k + 1;
    }
    o[j] = (int32_t)(l->slot[q] - 1);
  }
  l->stop = b;
}

// the gathered long names of [a, stop) get their symbols
static void scatter(const Local* l, int32_t* o, const int32_t* off, const char* ch, uint64_t a) {
  for (uint64_t j = a; j < l->stop; j++) {
    int32_t x = off[j], w;
    if (!short_id(ch + x, (uint64_t)(off[j + 1] - x), &w)) o[j] = l->id[o[j]];
  }
}

// items [a, b) on this thread: long names through a direct-mapped memo of recent texts
static bool serial_names(int32_t* o, const int32_t* off, const char* ch, uint64_t a, uint64_t b) {
  struct Memo { uint64_t h; int32_t id; uint32_t len; };
  Memo* memo = (Memo*)calloc(4096, sizeof(Memo));
  if (!memo) { ez0(); return false; }
  for (uint64_t j = a; j < b; j++) {
    int32_t x = off[j];
    const char* t = ch + x;
    size_t n = (size_t)(off[j + 1] - x);
    if (short_id(t, n, &o[j])) continue;
    uint64_t h = text_hash(t, n);
    Memo* m = &memo[h >> 52];
    if (m->h == h && m->len == n && sulen(m->id) == n && !memcmp(su(m->id), t, n)) {
      o[j] = m->id;
      continue;
    }
    if (!us_data(t, n, &o[j])) { free(memo); return false; }
    if (!memchr(t, 0, n)) *m = {h, o[j], (uint32_t)n};
  }
  free(memo);
  return true;
}

// the long names, gathered in item order on the pool, interned as one batch (hashed on the
// pool, ids as one by one) and written back on the pool
static bool batch_names(int32_t* o, const int32_t* off, const char* ch, const ArrowChunks& c, const uint64_t* slow,
                        uint64_t nslow) {
  SymName* v = (SymName*)malloc(nslow * sizeof(SymName));
  uint32_t* at = (uint32_t*)malloc(nslow * 4);
  int32_t* id = (int32_t*)malloc(nslow * 4);
  if (!v || !at || !id) { free(v), free(at), free(id); ez0(); return false; }
  uint64_t first[64], sum = 0;
  for (int32_t i = 0; i < c.m; i++) first[i] = sum, sum += slow[i];
  arrow_par(c, [&](uint64_t a, uint64_t b, int32_t i) {
    uint64_t k = first[i];
    for (uint64_t j = a; j < b; j++) {
      int32_t x = off[j], w;
      uint64_t n = (uint64_t)(off[j + 1] - x);
      if (short_id(ch + x, n, &w)) continue;
      v[k] = {ch + x, (uint32_t)n, 0}, at[k++] = (uint32_t)j;
    }
    sym_prep(v + first[i], k - first[i]);
  });
  bool ok = us_batch(v, nslow, id);
  if (ok) arrow_par(c, [&](uint64_t, uint64_t, int32_t i) {
    for (uint64_t k = first[i]; k < first[i] + slow[i]; k++) o[at[k]] = id[k];
  });
  free(v), free(at), free(id);
  return ok;
}

K arrow_import_syms(const int32_t* off, const char* ch, uint64_t at, uint64_t L) {
  K r = an((uint32_t)L, T_SYM);
  int32_t* o = pI(r);
  off += at;
  ArrowChunks c = arrow_chunks(L, 16);
  uint64_t slow[64] = {0};
  uint8_t bad[64] = {0};
  int64_t end = off[L];
  arrow_par(c, [&](uint64_t a, uint64_t b, int32_t i) { slow[i] = short_ids(o, off, ch, a, b, end, &bad[i]); });
  bool ok = true;
  for (int32_t i = 0; i < c.m; i++)
    if (bad[i]) { m0(r); return ed0(); }
  uint64_t nslow = 0;
  for (int32_t i = 0; i < c.m; i++) nslow += slow[i];
  if (!nslow) return r;
  if (nslow >= 4096 && !sym_batch_off) {  // many long names: one batch, in item order
    if (!batch_names(o, off, ch, c, slow, nslow)) { m0(r); return 0; }
    return r;
  }
  if (c.m == 1) {
    if (!serial_names(o, off, ch, 0, L)) { m0(r); return 0; }
    return r;
  }
  Local* loc[64] = {0};
  for (int32_t i = 0; i < c.m && ok; i++)
    if (slow[i] && !(loc[i] = local_new(slow[i], c.lo(i)))) ok = false, ez0();
  if (ok) arrow_par(c, [&](uint64_t a, uint64_t b, int32_t i) { if (loc[i]) gather(loc[i], o, off, ch, a, b); });
  for (int32_t i = 0; i < c.m && ok; i++) {
    Local* l = loc[i];
    if (!l) continue;
    for (uint32_t k = 0; k < l->cnt && ok; k++) ok = us_data(ch + l->at[k], l->len[k], &l->id[k]);
  }
  if (ok) arrow_par(c, [&](uint64_t a, uint64_t, int32_t i) { if (loc[i]) scatter(loc[i], o, off, ch, a); });
  for (int32_t i = 0; i < c.m && ok; i++)  // chunks with more distinct names than their table holds
    if (loc[i] && loc[i]->stop < c.hi(i)) ok = serial_names(o, off, ch, loc[i]->stop, c.hi(i));
  for (int32_t i = 0; i < c.m; i++) free(loc[i]);
  if (!ok) { m0(r); return 0; }
  return r;
}
