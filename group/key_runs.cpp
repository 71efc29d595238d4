// key_runs.cpp: the builtin `wjb`, per probe row the key run of the right table that holds the
// same key tuple (first row, one past the last), the group bounds the as-of and window joins
// take. One narrow key column goes through a direct table, anything else through a hash of whole
// key tuples; a right table that holds some tuple in two runs is declined.
#include "group/join.h"
#include "lists/lists.h"

// column class: 0 8-bit signed (byte, char), 1 short, 2 int, 3 long, 4 symbol (32-bit unsigned)
static int kclass(K c) {
  if (isimm(c)) return -1;
  switch (HD(c)->type) {
    case T_BYTE: case T_CHAR: return 0;
    case T_SHORT: return 1;
    case T_INT: return 2;
    case T_LONG: return 3;
    case T_SYM: return 4;
    default: return -1;
  }
}
static inline uint64_t kread(K c, int k, uint32_t i) {
  switch (k) {
    case 0: return (uint64_t)(int64_t)pB(c)[i];
    case 1: return (uint64_t)(int64_t)pH(c)[i];
    case 2: return (uint64_t)(int64_t)pI(c)[i];
    case 3: return (uint64_t)pJ(c)[i];
    default: return (uint32_t)pI(c)[i];
  }
}

struct Keys {
  const K* col;
  const int* cls;
  uint32_t nc;
  uint64_t at(uint32_t c, uint32_t i) const { return kread(col[c], cls[c], i); }
  bool same_rows(uint32_t i, uint32_t j) const {  // rows i and j equal in every column
    for (uint32_t c = 0; c < nc; c++)
      if (at(c, i) != at(c, j)) return false;
    return true;
  }
  uint64_t hash(uint32_t i) const {
    uint64_t h = RKH_SEED;
    for (uint32_t c = 0; c < nc; c++) h = rkh_step(h, at(c, i));
    return rkh_end(h);
  }
};

// one column: the run starts collected in one pass
template <class T> static uint32_t breaks1(const T* p, uint32_t nr, uint32_t* st) {
  uint32_t m = 0;
  if (nr) st[m++] = 0;
  for (uint32_t k = 1; k < nr; k++)
    if (p[k] != p[k - 1]) st[m++] = k;
  st[m] = nr;
  return m;
}
// Run starts of the right rows: the rows where some column differs from the row before (row 0
// first), then nr; *D the run count. Scratch from the arena; 0 when it cannot be had.
static uint32_t* run_starts(const Keys& r, uint32_t nr, uint32_t* D) {
  if (r.nc == 1) {
    uint32_t* st = (uint32_t*)arena_alloc(((uint64_t)nr + 2) * 4);
    if (!st) return 0;
    K v = r.col[0];
    int c = r.cls[0];
    *D = c == 0 ? breaks1(pG(v), nr, st) : c == 1 ? breaks1(pH(v), nr, st) : c == 3 ? breaks1(pJ(v), nr, st) : breaks1(pI(v), nr, st);
    return st;
  }
  uint8_t* f = (uint8_t*)arena_alloc(nr + 8);
  if (!f) return 0;
  memset(f, 0, nr + 8);
  for (uint32_t c = 0; c < r.nc; c++) {
    K v = r.col[c];
    switch (r.cls[c]) {
      case 0: flag_runs(pG(v), nr, f); break;
      case 1: flag_runs(pH(v), nr, f); break;
      case 3: flag_runs(pJ(v), nr, f); break;
      default: flag_runs(pI(v), nr, f);
    }
  }
  uint64_t d = 0;
  for (uint32_t k = 1; k < nr; k++) d += f[k];
  uint32_t* st = (uint32_t*)arena_alloc((d + 2) * 4);
  if (!st) return 0;
  uint32_t m = 0;
  if (nr) st[m++] = 0;
  for (uint32_t k = 1; k < nr;) {  // the flags are few: whole zero words skipped
    uint64_t w;
    if (!(k & 7) && k + 8 <= nr && (memcpy(&w, f + k, 8), !w)) { k += 8; continue; }
    if (f[k]) st[m++] = k;
    k++;
  }
  st[m] = nr;
  *D = m;
  return st;
}

// one key column with a span below 4,194,304: slot per value; 0 to decline, -1 when the
// span is wider or the scratch was not had (the hash path answers then)
static int direct(const Keys& r, const uint32_t* st, uint32_t D, const Keys& p, uint32_t np, int64_t* so, int64_t* eo) {
  uint64_t lo = r.at(0, 0), hi = lo;
  bool sgn = r.cls[0] != 4;
  for (uint32_t m = 1; m < D; m++) {  // one value per run
    uint64_t v = r.at(0, st[m]);
    if (sgn ? (int64_t)v < (int64_t)lo : v < lo) lo = v;
    if (sgn ? (int64_t)v > (int64_t)hi : v > hi) hi = v;
  }
  if (hi - lo >= 4194304) return -1;  // unsigned: 0N and 0W in one column do not wrap
  uint64_t span = hi - lo + 1;
  ArenaMark mk = arena_mark();
  int32_t* slot = (int32_t*)arena_alloc(span * 4);
  if (!slot) { arena_release(mk); return -1; }
  memset(slot, 0xff, span * 4);
  for (uint32_t m = 0; m < D; m++) {
    uint64_t d = r.at(0, st[m]) - lo;
    if (slot[d] >= 0) { arena_release(mk); return 0; }  // a second run of this key
    slot[d] = (int32_t)m;
  }
  for (uint32_t i = 0; i < np; i++) {
    uint64_t d = p.at(0, i) - lo;
    int32_t s = d < span ? slot[d] : -1;
    so[i] = s < 0 ? NJ : st[s], eo[i] = s < 0 ? NJ : st[s + 1];
  }
  arena_release(mk);
  return 1;
}

// Right rows that are not in key runs repeat a tuple within their first runs: those are
// checked in a small table before the full one is made and cleared (the answer is the same)
enum : uint32_t { EARLY_RUNS = 16384 };
static bool repeat_in(const Keys& r, const uint32_t* st, uint32_t m) {  // among runs 0..m-1
  uint64_t M = rkh_slots(m);
  ArenaMark mk = arena_mark();
  uint64_t* hs = (uint64_t*)arena_alloc(M * 8);
  uint32_t* first = hs ? (uint32_t*)arena_alloc(M * 4) : 0;
  bool rep = false;
  if (first) {
    memset(hs, 0, M * 8);
    for (uint32_t k = 0; k < m && !rep; k++) {
      uint32_t pos = st[k];
      uint64_t h = r.hash(pos), s = rkh_first(h, M);
      for (; hs[s] && !rep; s = (s + 1) & (M - 1)) rep = hs[s] == h && r.same_rows(first[s], pos);
      hs[s] = h, first[s] = pos;
    }
  }
  arena_release(mk);
  return rep;
}
static bool early_repeat(const Keys& r, const uint32_t* st, uint32_t D) {
  return D > 4 * EARLY_RUNS && repeat_in(r, st, EARLY_RUNS);
}
// one key column: when its first rows already hold many runs, a repeat among those runs
// declines before the run starts of all rows are collected
static bool early_repeat1(const Keys& r, uint32_t nr) {
  if (nr <= 16 * EARLY_RUNS) return false;
  ArenaMark mk = arena_mark();
  uint32_t* st = (uint32_t*)arena_alloc(EARLY_RUNS * 4);
  uint32_t m = 0;
  if (st) {
    st[m++] = 0;
    for (uint32_t k = 1; k < 4 * EARLY_RUNS && m < EARLY_RUNS; k++)
      if (r.at(0, k) != r.at(0, k - 1)) st[m++] = k;
  }
  bool rep = m == EARLY_RUNS && repeat_in(r, st, m);
  arena_release(mk);
  return rep;
}

// any key columns: a table of runs by tuple hash; 0 to decline
static int hashed(const Keys& r, const uint32_t* st, uint32_t D, const Keys& p, uint32_t np, int64_t* so, int64_t* eo) {
  if (early_repeat(r, st, D)) return 0;
  uint64_t M = rkh_slots(D);
  ArenaMark mk = arena_mark();
  uint64_t* hs = (uint64_t*)arena_alloc(M * 8);
  uint32_t* first = hs ? (uint32_t*)arena_alloc(M * 4) : 0;
  int64_t* rs = first ? (int64_t*)arena_alloc(M * 8) : 0;
  int64_t* re = rs ? (int64_t*)arena_alloc(M * 8) : 0;
  uint64_t* k0 = re ? (uint64_t*)arena_alloc(M * 8) : 0;  // first column's key: no trip to the rows
  if (!k0) { arena_release(mk); return 0; }
  memset(hs, 0, M * 8);
  for (uint32_t m = 0; m < D; m++) {
    uint32_t pos = st[m];
    uint64_t h = r.hash(pos), s = rkh_first(h, M);
    for (; hs[s]; s = (s + 1) & (M - 1))
      if (hs[s] == h && r.same_rows(first[s], pos)) { arena_release(mk); return 0; }
    hs[s] = h, first[s] = pos, rs[s] = pos, re[s] = st[m + 1], k0[s] = r.at(0, pos);
  }
  for (uint32_t i = 0; i < np; i++) {
    uint64_t h = p.hash(i), s = rkh_first(h, M);
    so[i] = eo[i] = NJ;
    for (; hs[s]; s = (s + 1) & (M - 1)) {
      if (hs[s] != h || k0[s] != p.at(0, i)) continue;
      uint32_t c = 1, f = first[s];
      while (c < p.nc && p.at(c, i) == r.at(c, f)) c++;
      if (c == p.nc) { so[i] = rs[s], eo[i] = re[s]; break; }
    }
  }
  arena_release(mk);
  return 1;
}

K wjbC(K x) {
  if (tp(x) != T_LIST || nn(x) != 2) return et(x);
  K rk = pK(x)[0], pk = pK(x)[1];
  K decline = mR(ce[T_LIST]);
  if (tp(rk) != T_LIST || tp(pk) != T_LIST) { m0(x); return decline; }
  uint32_t nc = nn(rk);
  if (!nc || nc > 16 || nn(pk) != nc) { m0(x); return decline; }
  int cls[16];
  uint32_t nr = 0, np = 0;
  for (uint32_t c = 0; c < nc; c++) {
    K a = pK(rk)[c], b = pK(pk)[c];
    cls[c] = kclass(a);
    if (cls[c] < 0 || kclass(b) != cls[c]) { m0(x); return decline; }
    if (!c) nr = nn(a), np = nn(b);
    if (nn(a) != nr || nn(b) != np) { m0(x); return decline; }
  }
  Keys r{pK(rk), cls, nc}, p{pK(pk), cls, nc};
  K so = an(np, T_LONG), eo = an(np, T_LONG);
  ArenaMark mk = arena_mark();
  uint32_t D = 0;
  if (nc == 1 && early_repeat1(r, nr)) { arena_release(mk); m0(x), m0(so), m0(eo); return decline; }
  const uint32_t* st = run_starts(r, nr, &D);
  int ok = st ? -1 : 0;
  if (st && nc == 1 && nr > 0) ok = direct(r, st, D, p, np, pJ(so), pJ(eo));
  if (ok < 0) ok = hashed(r, st, D, p, np, pJ(so), pJ(eo));
  arena_release(mk);
  m0(x);
  if (!ok) { m0(so), m0(eo); return decline; }
  m0(decline);
  K res = an(2, T_LIST);
  pK(res)[0] = so, pK(res)[1] = eo;
  return res;
}
