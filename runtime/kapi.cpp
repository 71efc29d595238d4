// kapi.cpp: the compact C API: short-named constructors, accessors and copy-outs over raw
// value words for plug-ins and external functions, the global assignment and registration
// of C functions, errors, references and compile-once application. Nothing is checked.
#include "include/korvi_k.h"
#include "runtime/k.h"
#include "arith/cast.h"
#include "language/amend.h"
#include "language/apply.h"

// type letters by engine type code (not the engine's own letters)
static const char TKL[41] = "0LIIIIIIFCS???????TDiifcs????????dtpuvmn";

extern "C" {
int TK(K x) { return TKL[tp(x)]; }
uint32_t NK(K x) { return nn(x); }
void* dK(K x) { return (void*)(uintptr_t)x; }

K Kc(unsigned c) { return ac((int)(c & 0xff)); }
int cK(K x) { return (int)(int8_t)(uint8_t)ip(x); }
K Ki(int i) { return ai(i); }
int iK(K x) { return ip(x); }
K Kf(double f) { return af(f); }
double fK(K x) { return bxf(x); }
K Kp(const void* p) { return aj((int64_t)(uintptr_t)p); }
K Ks(const char* s) { return asym(us(s)); }

static K vec(int t, const void* p, uint32_t n) {
  K x = an(n, t);
  if (p && n) memcpy(pG(x), p, vbytes(t, n));
  return x;
}
K KC(const char* p, uint32_t n) { return vec(T_CHAR, p, n); }
K KI(const int32_t* p, uint32_t n) { return vec(T_INT, p, n); }
K KF(const double* p, uint32_t n) { return vec(T_FLOAT, p, n); }
K KL(const K* p, uint32_t n) { return vec(T_LIST, p, n); }
K KS(const char* const* s, uint32_t n) {
  K x = an(n, T_SYM);
  for (uint32_t i = 0; i < n; i++) pI(x)[i] = us(s[i]);
  return x;
}
}

// the body of the copy-outs: integer-family values converted to type t first, the bytes
// copied, and for lists the item references handed to the destination; x consumed
static void VK(int t, void* d, K x) {
  int tx = tp(x);
  if (tx >= T_RANGE && tx <= T_LONG) x = ct(t, x);
  if (!x) return;
  uint64_t n = nn(x);
  memcpy(d, pG(x), (n << Tw[t]) >> 3);
  int ty = tp(x);
  if (listlike(ty)) {
    if (HD(x)->rc == 1) HD(x)->type = T_BYTE;  // the items' references move out with the copy
    else mRn((uint32_t)n, pK(x));
  }
  m0(x);
}

extern "C" {
void CK(char* d, K x) { VK(T_CHAR, d, x); }
void IK(int32_t* d, K x) { VK(T_INT, d, x); }
void FK(double* d, K x) { VK(T_FLOAT, d, x); }
void LK(K* d, K x) { VK(T_LIST, d, x); }

int KA(K name, K value) {
  K a[4] = {name, mR(ce[T_LIST]), av2(0), value};
  K r = d8(a, 4);
  m0(a[1]), m0(value);
  if (!r) return -1;
  m0(r);
  return 0;
}

int KR(const char* name, void* f, int arity) {
  uintptr_t p = (uintptr_t)f;
  if (arity < 1 || arity > 8 || (p >> 48)) return -1;
  K w = ((K)T_EXTERN << 56) | ((K)arity << 48) | (K)p;
  return KA(Ks(name), w);
}

K KE(const char* name) { return err0(name); }
K ref(K x) { return mR(x); }
void unref(K x) { m0(x); }

K K0(K* slot, const char* text, K* args, int n) {
  K f = ki(slot, text);
  if (!f) {
    for (int i = 0; i < n; i++) m0(args[i]);
    return 0;
  }
  if (!n) return f;
  return _8(f, args, n);
}
}
