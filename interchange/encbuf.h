// encbuf.h: the growable output buffer of the two binary encoders (own serialisation and the
// kdb+ IPC format) and the reader cursor their decoders walk the input with.
#pragma once
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// sticky error codes of a buffer or a cursor
enum : int32_t {
  EB_OK = 0,
  EB_MEM = 1,    // out of memory; in a reader: malformed input
  EB_TYPE = 2,   // a value without a serialised form, or nested too deep
  EB_NYI = 3,    // a wire type that is not implemented (IPC reader)
  EB_PEER = 4,   // an error message was received (IPC reader); the text is the thread's error
  EB_LIMIT = 5,  // the output would pass the format's byte limit
  EB_SHORT = 6,  // a reader ran past the end of its input (a truncated item)
};

struct enc_buf {
  uint8_t* data;
  uint64_t used, cap;
  int32_t error;
  uint64_t limit;  // most bytes the finished output may hold
};

// a buffer over storage of exactly cap bytes that the caller owns (an encoder that has sized
// its output first writes straight into the result)
static inline void eb_fixed(enc_buf* b, uint8_t* data, uint64_t cap) {
  b->data = data, b->used = 0, b->cap = cap, b->limit = cap, b->error = EB_OK;
}
static inline void eb_init(enc_buf* b, uint64_t limit) {
  b->data = (uint8_t*)malloc(256);
  b->used = 0, b->cap = b->data ? 256 : 0, b->limit = limit;
  b->error = b->data ? EB_OK : EB_MEM;
}
// room for k more bytes; false (and the sticky error) when there is none
static inline bool eb_room(enc_buf* b, uint64_t k) {
  if (b->error) return false;
  uint64_t need = b->used + k;
  if (need > b->limit || need < b->used) { b->error = EB_LIMIT; return false; }
  if (need <= b->cap) return true;
  uint64_t c = b->cap ? b->cap : 256;
  while (c < need) c <<= 1;
  uint8_t* p = (uint8_t*)realloc(b->data, c);
  if (!p) { b->error = EB_MEM; return false; }
  b->data = p, b->cap = c;
  return true;
}
static inline void wbytes(enc_buf* b, const void* s, uint64_t n) {
  if (eb_room(b, n)) { memcpy(b->data + b->used, s, n); b->used += n; }
}
static inline void wu8(enc_buf* b, uint8_t v) {
  if (eb_room(b, 1)) b->data[b->used++] = v;
}
static inline void wu32(enc_buf* b, uint64_t v) {
  uint32_t u = (uint32_t)v;
  wbytes(b, &u, 4);
}
static inline void wu64(enc_buf* b, uint64_t v) { wbytes(b, &v, 8); }
// the next n bytes of the output, to be filled by the caller (0 on error)
static inline uint8_t* wreserve(enc_buf* b, uint64_t n) {
  if (!eb_room(b, n)) return 0;
  uint8_t* p = b->data + b->used;
  b->used += n;
  return p;
}

// Reader cursor. `held` is the input the unfilled slots of the lists being decoded still need
// (at least the smallest item size each): an allocation is made only when it fits in the bytes
// left after those, so the memory a decode takes stays proportional to its input.
struct rd_cur {
  const uint8_t* data;
  uint64_t len, pos;
  int32_t error;
  uint64_t held;
};
static inline void rd_init(rd_cur* c, const void* data, uint64_t len, uint64_t pos) {
  c->data = (const uint8_t*)data, c->len = len, c->pos = pos, c->error = EB_OK, c->held = 0;
}
static inline uint64_t rd_left(const rd_cur* c) { return c->len - c->pos; }
// bytes that a new allocation may claim
static inline uint64_t rd_free(const rd_cur* c) {
  uint64_t l = rd_left(c);
  return l > c->held ? l - c->held : 0;
}
// n more bytes available, else the truncation error
static inline bool rd_need(rd_cur* c, uint64_t n) {
  if (c->error) return false;
  if (n > rd_left(c)) { c->error = EB_SHORT; return false; }
  return true;
}
static inline uint8_t ru8(rd_cur* c) { return c->data[c->pos++]; }
static inline uint32_t ru32(rd_cur* c) {
  uint32_t v;
  memcpy(&v, c->data + c->pos, 4);
  c->pos += 4;
  return v;
}
static inline uint64_t ru64(rd_cur* c) {
  uint64_t v;
  memcpy(&v, c->data + c->pos, 8);
  c->pos += 8;
  return v;
}
