// hex.cpp: hexadecimal text of bytes (hex) and bytes of hexadecimal text (unh), item by item
// through lists, dicts and tables.
#include "runtime/text.h"
#include "language/apply.h"

UnhTable unhC;

void unh0() {
  if (__atomic_load_n(&unhC.q[0], __ATOMIC_ACQUIRE)) return;  // built
  UnhTable t;
  memset(t.q, 0xff, 256);
  for (int i = 0; i < 10; i++) t.q['0' + i] = (uint8_t)i;
  for (int i = 0; i < 6; i++) t.q['a' + i] = t.q['A' + i] = (uint8_t)(10 + i);
  // byte 0 last: it marks the table as built (a reader seeing q[0] != 0 sees the rest)
  for (int i = 1; i < 256; i++) __atomic_store_n(&unhC.q[i], t.q[i], __ATOMIC_RELAXED);
  __atomic_store_n(&unhC.q[0], t.q[0], __ATOMIC_RELEASE);
}

static bool container(int t) { return t == T_LIST || t == T_DICT || t == T_TABLE; }

K hex(K x) {
  int t = tp(x);
  if (container(t)) return e1f(hex, x);
  if (t != T_CHAR) return et(x);
  uint64_t n = nn(x);
  if (n >= ((uint64_t)1 << 31)) return ez(x);
  static const char D[] = "0123456789abcdef";
  K r = an((uint32_t)(2 * n), T_CHAR);
  const uint8_t* s = pG(x);
  char* p = pC(r);
  for (uint64_t i = 0; i < n; i++) p[2 * i] = D[s[i] >> 4], p[2 * i + 1] = D[s[i] & 15];
  m0(x);
  return r;
}

K unh(K x) {
  int t = tp(x);
  if (container(t)) return e1f(unh, x);
  if (t != T_CHAR) return et(x);
  uint64_t n = nn(x);
  if (n & 1) return el(x);
  unh0();
  const uint8_t* s = pG(x);
  uint8_t bad = 0;
  for (uint64_t i = 0; i < n; i++) bad |= unhC.q[s[i]] == 0xff;
  if (bad) return ed(x);
  K r = an((uint32_t)(n / 2), T_CHAR);
  uint8_t* p = pG(r);
  for (uint64_t i = 0; i < n / 2; i++) p[i] = (uint8_t)(unhC.q[s[2 * i]] << 4 | unhC.q[s[2 * i + 1]]);
  m0(x);
  return r;
}
