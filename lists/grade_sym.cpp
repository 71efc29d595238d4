// grade_sym.cpp: the grade of symbol vectors by name. Each distinct name is ranked once (its
// first 8 bytes as a radix key, ties among longer names by a merge sort of the rest) and the
// vector is graded by the ranks of its symbols as small integers. Also the distinct symbols in
// first-occurrence order, until the grouping code supplies distinct for every type.
#include "lists/grade.h"
#include "lists/lists.h"
#include "lists/msort.h"
#include "lists/find.h"
#include "arith/cast.h"
#include "language/apply.h"
#include "runtime/text.h"
#include <stdlib.h>

// distinct symbols of a symbol vector: ids in order of first occurrence; consumes x. A table
// slot holds an id with a presence bit above it; the table doubles when half full, so it stays
// near the size of the distinct set rather than of the vector.
static K usym(K x) {
  uint32_t n = nn(x);
  int b = fib_bits(n < 4096 ? n : 4096);
  ArenaMark m = arena_mark();
  uint64_t* tab = (uint64_t*)arena_alloc(8ull << b);
  if (!tab) { arena_release(m); m0(x); return ez0(); }
  memset(tab, 0, 8ull << b);
  K r = an(n, T_SYM);
  int32_t* u = pI(r);
  uint32_t k = 0;
  const int32_t* s = pI(x);
  for (uint32_t i = 0; i < n; i++) {
    uint64_t mask = (1ull << b) - 1, h = fib_hash((uint32_t)s[i], b), v = 1ull << 32 | (uint32_t)s[i];
    while (tab[h] && tab[h] != v) h = (h + 1) & mask;
    if (tab[h]) continue;
    tab[h] = v;
    u[k++] = s[i];
    if (2ull * k > (1ull << b)) {  // grow: rehash the distinct ids into a table twice the size
      b++;
      uint64_t* nt = (uint64_t*)arena_alloc(8ull << b);
      if (!nt) { arena_release(m); m0(r), m0(x); return ez0(); }
      memset(nt, 0, 8ull << b);
      mask = (1ull << b) - 1;
      for (uint32_t j = 0; j < k; j++) {
        uint64_t g = fib_hash((uint32_t)u[j], b);
        while (nt[g]) g = (g + 1) & mask;
        nt[g] = 1ull << 32 | (uint32_t)u[j];
      }
      tab = nt;
    }
  }
  arena_release(m);
  m0(x);
  return k < n ? aa(k, r) : r;
}

// ---- srnk -------------------------------------------------------------------------------------
struct SrmCmp {  // bytes from the ninth on (unsigned), then the shorter first
  const K* s;
  template <class PT> int operator()(PT a, PT b) const {
    K x = s[a], y = s[b];
    uint32_t nx = nn(x), ny = nn(y), m = nx < ny ? nx : ny;
    int c = m > 8 ? memcmp(pC(x) + 8, pC(y) + 8, m - 8) : 0;
    if (c) return c;
    return nx < ny ? -1 : nx > ny;
  }
};

// merge sort of a run of positions by the bytes after the first 8
static void srm(const K* strings, int32_t* run, uint64_t n, int32_t* scratch) {
  SrmCmp c{strings};
  cms(run, scratch, n, c);
}

K srnk(K t) {
  if (tp(t) != T_LIST) return 0;
  uint32_t n = nn(t);
  const K* s = pK(t);
  for (uint32_t i = 0; i < n; i++)
    if (tp(s[i]) != T_CHAR) return 0;
  // first 8 bytes big-endian, top bit flipped: the radix grade reads the keys as signed longs
  K keys = an(n, T_LONG);
  for (uint32_t i = 0; i < n; i++) {
    uint64_t v = 0;
    uint32_t l = nn(s[i]);
    for (uint32_t j = 0; j < 8; j++) v = v << 8 | (j < l ? (uint8_t)pC(s[i])[j] : 0);
    pJ(keys)[i] = (int64_t)(v ^ 0x8000000000000000ull);
  }
  K a = rdxg(keys);
  if (!a) a = ascB(mR(keys));
  if (!a) { m0(keys); return 0; }
  if (tp(a) != T_INT) a = ct(T_INT, a);  // ranks of distinct names: far below 2^31
  if (!a) { m0(keys); return 0; }
  int32_t* p = pI(a);
  const int64_t* k = pJ(keys);
  ArenaMark m = arena_mark();
  int32_t* scratch = (int32_t*)arena_alloc(((uint64_t)n / 2 + 1) * 4);
  if (!scratch) { arena_release(m); m0(a), m0(keys); return ez0(); }
  for (uint32_t i = 0; i < n;) {
    uint32_t j = i + 1;
    if (nn(s[p[i]]) >= 8)
      while (j < n && k[p[j]] == k[p[i]] && nn(s[p[j]]) >= 8) j++;
    if (j - i > 1) srm(s, p + i, j - i, scratch);
    i = j;
  }
  arena_release(m);
  K r = an(n, T_INT);
  for (uint32_t i = 0; i < n; i++) pI(r)[p[i]] = (int32_t)i;
  m0(a), m0(keys);
  return r;
}

// ---- sgS --------------------------------------------------------------------------------------
K sgS(K x) {
  K u = usym(mR(x));
  if (!u) { m0(x); return 0; }
  K t = str(mR(u));
  if (!t) { m0(u), m0(x); return 0; }
  K r = tp(t) == T_LIST ? srnk(t) : 0;
  m0(t);
  if (!r) {
    m0(u);
    K s = str(x);
    return s ? ascA(s) : 0;
  }
  K f = fnd(u, mR(x));
  m0(u), m0(x);
  if (!f) { m0(r); return 0; }
  K ranks = i1(r, f);
  m0(r);
  return ranks ? asc(ranks) : 0;
}
