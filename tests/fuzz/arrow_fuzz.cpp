// arrow_fuzz.cpp: libFuzzer target for the Arrow import (aim). The bytes describe a struct
// array: its children's formats, names, lengths, offsets, buffer lists and the buffer bytes.
// Every buffer is a heap block exactly as long as the lengths and offsets claim, so any read
// past what the structs describe is a fault the sanitizer reports; offsets too large for such
// a block are picked only past the engine's count limit (which the import must refuse), and
// some pointers are aimed at unmapped memory (which it must refuse without reading). Any bytes
// give a column set or an error, never a crash, a leak or a second release.
// Seeds: tests/fuzz/seeds/arrow.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <vector>
#include "include/korvi_arrow.h"
#include "interchange/arrow.h"
#include "runtime/diag.h"

namespace {

struct In {  // the fuzz bytes read in order; zeros once they run out
  const uint8_t* p;
  size_t n;
  uint8_t u8() { return n ? (n--, *p++) : 0; }
};

void* const HOLE = (void*)(uintptr_t)4096;  // the first pages are never mapped
int released_s, released_a;
void rs(ArrowSchema* s) { released_s++, s->release = nullptr; }
void ra(ArrowArray* a) { released_a++, a->release = nullptr; }

// an offset: small, or one whose sum with any length passes the engine's count limit
int64_t offset(In& in) {
  static const int64_t far[] = {1ll << 32, 1ll << 40, (1ll << 32) - 1, INT64_MAX, INT64_MAX - 1, 1ll << 62};
  uint8_t b = in.u8();
  return b < 240 ? b % 9 : far[b % 6];
}

// a buffer of `bytes` bytes filled from the input, sometimes absent or unmapped
const void* buffer(In& in, std::vector<std::vector<uint8_t>>& keep, uint64_t bytes) {
  uint8_t b = in.u8();
  if (b % 16 == 0) return nullptr;
  if (b % 16 == 1) return HOLE;
  keep.emplace_back(bytes ? bytes : 1);
  for (uint64_t i = 0; i < bytes; i++) keep.back()[i] = in.u8();
  return keep.back().data();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kinit();
  kodiag = 0;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* fmts[] = {"u", "b", "c", "C", "s", "i", "l", "g", "f", "+s", "tdD", "", nullptr};
  static const int widths[] = {4, 0, 1, 1, 2, 4, 8, 8, 4, 0, 4, 0, 8};  // bytes per item; 0: bits
  In in{data, size};
  const int n = in.u8() % 5;
  const uint64_t L = in.u8() % 70;
  const int64_t toff = offset(in);
  std::vector<std::vector<uint8_t>> keep;  // every buffer, freed when the input is done
  std::vector<std::string> names(n);
  std::vector<ArrowSchema> cs(n);
  std::vector<ArrowArray> ca(n);
  std::vector<ArrowSchema*> csp(n);
  std::vector<ArrowArray*> cap(n);
  std::vector<const void*> bufs(3 * n);
  for (int i = 0; i < n; i++) {
    cs[i] = ArrowSchema{}, ca[i] = ArrowArray{};
    uint8_t f = in.u8() % 13;
    cs[i].format = in.u8() == 255 ? (const char*)HOLE : fmts[f];
    uint8_t nl = in.u8();
    for (int k = 0; k < nl % 12; k++) names[i] += (char)in.u8();
    cs[i].name = nl == 255 ? (const char*)HOLE : nl == 254 ? nullptr : names[i].c_str();
    cs[i].release = rs;
    int64_t coff = offset(in);
    ca[i].offset = coff;
    // the child's length: enough for the table's items, one short, or the largest there is
    uint64_t need = (uint64_t)coff + (uint64_t)toff + L, enough = (uint64_t)toff + L;
    uint8_t lb = in.u8();
    ca[i].length = lb < 200 && enough <= (uint64_t)INT64_MAX ? (int64_t)(enough - (lb % 3 == 0 && enough)) : INT64_MAX;
    ca[i].n_buffers = in.u8() % 4;
    ca[i].release = ra;
    // buffers for the items the lengths claim, when a block can hold them
    bool fits = coff < 16 && toff < 16;
    uint64_t bits = (need + 7) / 8;
    const void** b = &bufs[3 * i];
    b[0] = fits ? buffer(in, keep, bits) : HOLE;
    if (!fits) b[1] = b[2] = HOLE;
    else if (f == 0) {  // "u": need + 1 offsets, mostly rising, and as many bytes as the last says
      keep.emplace_back(4 * (need + 1));
      int32_t* o = (int32_t*)keep.back().data();
      int32_t v = in.u8() % 4;
      for (uint64_t j = 0; j <= need; j++) {
        uint8_t d = in.u8();
        v += d < 250 ? d % 9 : -(int32_t)(d % 5) - 1;
        o[j] = v;
      }
      b[1] = o;
      b[2] = buffer(in, keep, v > 0 ? (uint64_t)v : 0);
    } else {
      b[1] = buffer(in, keep, widths[f] ? need * widths[f] : bits);
      b[2] = nullptr;
    }
    ca[i].buffers = in.u8() == 255 ? (const void**)HOLE : b;
    uint8_t pick = in.u8();
    csp[i] = pick == 255 ? (ArrowSchema*)HOLE : pick == 254 ? (ArrowSchema*)((char*)&cs[i] + 4) : &cs[i];
    cap[i] = pick == 253 ? (ArrowArray*)HOLE : &ca[i];
  }
  ArrowSchema* s = (ArrowSchema*)malloc(sizeof(ArrowSchema));
  ArrowArray* a = (ArrowArray*)malloc(sizeof(ArrowArray));
  *s = ArrowSchema{}, *a = ArrowArray{};
  uint8_t top = in.u8();
  s->format = top == 255 ? (const char*)HOLE : top == 254 ? "+w" : "+s";
  s->n_children = n + (top == 253), s->children = n ? csp.data() : nullptr, s->release = rs;
  a->length = (int64_t)L, a->offset = toff, a->n_buffers = 1, a->n_children = n;
  a->children = n ? cap.data() : nullptr, a->release = ra;
  static const void* tb[1] = {nullptr};
  a->buffers = tb;
  released_s = released_a = 0;
  K p = an(2, T_LONG);
  pJ(p)[0] = (int64_t)(uintptr_t)(top == 252 ? (ArrowSchema*)HOLE : s);
  pJ(p)[1] = (int64_t)(uintptr_t)a;
  K r = arrowImport(p);
  if (r) m0(r);
  if (released_s > 1 || released_a > 1 || released_s != released_a) __builtin_trap();
  if (!released_s) free(s), free(a);  // refused before the structs became the engine's
  err_clear();
  return 0;
}
