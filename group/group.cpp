// group.cpp: monadic = for every type: counting buckets for 8- and 16-bit items, a range table
// in the scratch arena for 32-bit integers and temporal values, symbols and 64-bit items through
// distinct, find and dense code groups, general lists through their first-occurrence positions,
// dicts by their values, the identity matrix of an integer atom, and sort-and-cut built-in
// functions for the rest.
#include "group/group.h"
#include "group/hpart.h"
#include "arith/cast.h"
#include "language/apply.h"
#include "lists/find.h"
#include "lists/lists.h"
#include "runtime/interrupt.h"
#include <stdlib.h>

K asc(K x);

uint64_t grp_wide_above = 2147483648ull;
uint8_t grp_float_sort = 0;

// a position vector of c items for a group of an n-item argument: long past the wide limit
// a group's positions, or 0 (with 'wsfull) when they cannot be mapped; the groups made so far
// and the slots after them, zeroed, then go with the list
static thread_local bool grp_nomem;  // the last group of this thread failed so: no other way is tried
static inline K posv(uint32_t c, uint64_t n) { return anl(c, n > grp_wide_above ? T_LONG : T_INT); }
static bool posv_fill(K vals, uint32_t g, uint32_t m) {
  if (pK(vals)[g]) return true;
  memset(pK(vals) + g, 0, (uint64_t)(m - g) * 8);
  m0(vals);
  grp_nomem = true;
  return false;
}

static K empty_group(K x) {
  static K slots[T_DICT + 1];
  return k1(&slots[tp(x)], "{x!0#,!0}", x);
}

// ---- buckets of 8- and 16-bit items ---------------------------------------------------------------
// second pass: position i stored at its group's cursor (a raw pointer into the vector)
// (the items s[0..n) stand at positions from + 0 .. from + n - 1)
template <class P, class U>
static void scatter(const U* s, uint32_t n, void** cur, uint32_t from = 0) {
  for (uint32_t i = 0; i < n; i++) { P* q = (P*)cur[s[i]]; *q = (P)(from + i); cur[s[i]] = q + 1; }
}

template <class U>
static K grpB(K x) {
  uint32_t n = nn(x);
  const uint32_t NB = sizeof(U) == 1 ? 256 : 65536;
  ArenaMark mk = arena_mark();
  uint32_t* cnt = (uint32_t*)arena_alloc(NB * 4);
  U* first = (U*)arena_alloc(NB * sizeof(U));
  void** cur = (void**)arena_alloc(NB * sizeof(void*));
  if (!cnt || !first || !cur) { arena_release(mk); m0(x); return ez0(); }
  memset(cnt, 0, NB * 4);
  const U* s = (const U*)pG(x);
  uint32_t m = 0;
  for (uint32_t i = 0; i < n; i++) if (!cnt[s[i]]++) first[m++] = s[i];
  K vals;
  if (!n) { vals = aA0(0); m0(pK(vals)[0]); pK(vals)[0] = mR(ce[T_BYTE]); }
  else vals = an(m, T_LIST);
  for (uint32_t g = 0; g < m; g++) {
    K v = posv(cnt[first[g]], n);
    pK(vals)[g] = v;
    if (!posv_fill(vals, g, m)) { arena_release(mk); m0(x); return 0; }
    cur[first[g]] = (void*)pG(v);
  }
  if (n > grp_wide_above) scatter<int64_t>(s, n, cur); else scatter<int32_t>(s, n, cur);
  K keys = an(m, tp(x));
  memcpy(pG(keys), first, (uint64_t)m * sizeof(U));
  arena_release(mk);
  m0(x);
  return mkDict(keys, vals);
}

// ---- range table of 32-bit items -------------------------------------------------------------------
template <class P>
static void rscatter(const int32_t* s, uint32_t n, bool tmp, int64_t mn, uint64_t span, const uint32_t* gno, void** cur) {
  for (uint32_t i = 0; i < n; i++) {
    int32_t v = s[i];
    uint32_t g = gno[tmp && v == NI32 ? span : (uint64_t)((int64_t)v - mn)];
    P* q = (P*)cur[g]; *q = (P)i; cur[g] = q + 1;
  }
}

K grpI(K x) {
  uint32_t n = nn(x);
  const int32_t* s = pI(x);
  bool tmp = tp(x) != T_INT, nul = false;
  int64_t mn = INT64_MAX, mx = INT64_MIN;
  for (uint32_t i = 0; i < n; i++) {
    int32_t v = s[i];
    if (tmp && v == NI32) { nul = true; continue; }
    mn = v < mn ? v : mn; mx = v > mx ? v : mx;
  }
  if (mn > mx) mn = mx = 0;
  uint64_t span = (uint64_t)(mx - mn) + nul;
  if (!gnarrow(span, n)) return 0;
  ArenaMark mk = arena_mark();
  uint64_t slots = span + 1, nf = slots < n ? slots : n;
  uint32_t* cnt = (uint32_t*)arena_alloc(slots * 4);
  uint32_t* gno = (uint32_t*)arena_alloc(slots * 4);
  int32_t* first = (int32_t*)arena_alloc(nf * 4 + 4);
  if (!cnt || !gno || !first) { arena_release(mk); return 0; }
  memset(cnt, 0, slots * 4);
  uint32_t m = 0;
  for (uint32_t i = 0; i < n; i++) {
    int32_t v = s[i];
    uint64_t o = tmp && v == NI32 ? span : (uint64_t)((int64_t)v - mn);
    if (!cnt[o]++) gno[o] = m, first[m++] = v;
  }
  K vals = n ? an(m, T_LIST) : aA0(0);
  for (uint32_t g = 0; g < m; g++) {
    int32_t v = first[g];
    uint64_t o = tmp && v == NI32 ? span : (uint64_t)((int64_t)v - mn);
    pK(vals)[g] = posv(cnt[o], n);
    if (!posv_fill(vals, g, m)) { arena_release(mk); return 0; }
  }
  void** cur = (void**)arena_alloc((uint64_t)m * sizeof(void*) + 8);
  if (!cur) { m0(vals); arena_release(mk); return 0; }
  for (uint32_t g = 0; g < m; g++) cur[g] = (void*)pG(pK(vals)[g]);
  if (n > grp_wide_above) rscatter<int64_t>(s, n, tmp, mn, span, gno, cur);
  else rscatter<int32_t>(s, n, tmp, mn, span, gno, cur);
  K keys = an(m, tp(x));
  memcpy(pI(keys), first, (uint64_t)m * 4);
  arena_release(mk);
  return mkDict(keys, vals);
}

// ---- symbols, general lists, dicts --------------------------------------------------------------
// the values of a dict as a new reference; releases the dict
static K dvals(K d) { K v = mR(pK(d)[1]); m0(d); return v; }

static K grpL(K x) {
  static K s;
  uint32_t n = nn(x);
  if (n >= 2) {
    K r = frT(x);
    if (!r) r = frH(x);
    K g = r ? grpI(r) : 0;
    if (r) m0(r);
    if (!g && grp_nomem) { m0(x); return 0; }
    if (g) {
      K keys = i1(x, mR(pK(g)[0]));
      m0(x);
      if (!keys) { m0(g); return 0; }
      return mkDict(keys, dvals(g));
    }
  }
  return k1(&s, "{$[#x;{b:~x~':x i:<x;i:i@<i+(#x)*-1++\\b;g:(&b)_i;g:g@<g;x[*'g]!g}x;x!0#,!0]}", x);
}

// Groups of dense codes 0..m-1 (numbered by first occurrence): the position lists, ascending;
// borrows c (an integer vector of any width); 0 when memory runs out (no error text) or a stop
// is requested ('stop)
template <class C>
static K dense(const C* c, uint32_t n, uint32_t m) {
  uint32_t* cnt = (uint32_t*)calloc((size_t)m + 1, 4);
  void** cur = (void**)malloc(((size_t)m + 1) * sizeof(void*));
  K vals = cnt && cur ? an(m, T_LIST) : 0;
  if (!vals) { free(cnt); free(cur); return 0; }
  bool stop = false;
  for (uint32_t i = 0; i < n && !(stop = stop_now()); i += STOP_ROWS)
    for (uint32_t e = n - i < STOP_ROWS ? n : i + (uint32_t)STOP_ROWS, k = i; k < e; k++) cnt[c[k]]++;
  for (uint32_t g = 0; g < m; g++) {
    if (stop || (g % STOP_ROWS == 0 && (stop = stop_now()))) { pK(vals)[g] = mR(ce[T_INT]); continue; }
    K v = posv(cnt[g], n); pK(vals)[g] = v;
    if (!posv_fill(vals, g, m)) { free(cnt); free(cur); return 0; }
    cur[g] = (void*)pG(v);
  }
  for (uint32_t i = 0; i < n && !stop; i += STOP_ROWS) {
    uint32_t e = n - i < STOP_ROWS ? n : i + (uint32_t)STOP_ROWS;
    if (n > grp_wide_above) scatter<int64_t>(c + i, e - i, cur, i); else scatter<int32_t>(c + i, e - i, cur, i);
    stop = stop_now();
  }
  free(cnt); free(cur);
  if (stop) { m0(vals); return 0; }
  return vals;
}

// symbols and 64-bit items: the distinct values, each item's code by find, then the groups of
// the codes
// long vectors of integers over a wide span on two or more threads: partitioned tables
static K grpW(K x) {
  if (grp_hpart_off || nn(x) < 262144 || grp_threads() < 2) return 0;
  K g = grpH(x, grp_threads(), grp_wide_above);
  if (g) m0(x);
  return g;
}

static K grpU(K x) {
  if (tp(x) != T_SYM) { K g = grpW(x); if (g) return g; }
  if (grp_nomem) { m0(x); return 0; }
  if (stop_now()) { m0(x); return 0; }  // the partitioned tables stopped
  K u = unq(mR(x));
  if (!u) { m0(x); return 0; }
  uint32_t n = nn(x), m = nn(u);
  K c = fnd(u, x);
  if (!c) { m0(u); return 0; }
  int w = Tw[tp(c)];
  K v = w == 3 ? dense(pG(c), n, m) : w == 4 ? dense((const uint16_t*)pH(c), n, m)
      : w == 5 ? dense((const uint32_t*)pI(c), n, m) : dense((const uint64_t*)pJ(c), n, m);
  m0(c);
  if (!v) { m0(u); return stop_now() || grp_nomem ? 0 : ez0(); }
  return mkDict(u, v);
}

// floats grouped as long keys by their canonical bits (every NaN one key, -0.0 with 0.0), the
// keys then read from x at each group's first position, so each keeps its first item's own bits
static K grpF(K x) {
  K y = fcanon_bits(x);
  K g = y ? grq(y) : 0;
  if (!g) { m0(x); return 0; }
  K vals = dvals(g);
  uint32_t m = nn(vals);
  K keys = an(m, T_FLOAT);
  if (!keys) { m0(vals); m0(x); return 0; }
  const uint64_t* s = (const uint64_t*)pF(x);
  uint64_t* d = (uint64_t*)pF(keys);
  for (uint32_t k = 0; k < m; k++) {
    K p = pK(vals)[k];
    d[k] = s[tp(p) == T_LONG ? (uint64_t)pJ(p)[0] : (uint64_t)(uint32_t)pI(p)[0]];
  }
  m0(x);
  return mkDict(keys, vals);
}

// float keys as long keys that are equal exactly where = takes the floats as equal
K fkeyC(K x) {
  if (isimm(x) || tp(x) != T_FLOAT) return et(x);
  K r = fcanon_bits(x);
  m0(x);
  return r;
}

// tables: the rows' tuple codes, their groups ordered by first row, and the rows of the keys;
// 0 when the codes decline (x then untouched)
static K grpT(K x) {
  K c, f;
  if (gkey(pK(x)[1], &c, nullptr, &f)) return 0;
  uint32_t n = nn(c), m = nn(f);
  K v = dense(pI(c), n, m);
  m0(c);
  if (!v) { m0(f); m0(x); return stop_now() ? 0 : ez0(); }
  bool up = true;
  for (uint32_t g = 1; g < m && up; g++) up = pI(f)[g - 1] < pI(f)[g];
  if (!up) {  // codes numbered by rank: the groups in order of their first rows
    K p = asc(mR(f));
    K w = p ? i1(v, mR(p)) : 0;
    K q = w ? i1(f, p) : 0;
    m0(v), m0(f);
    if (!q) { if (w) m0(w); if (!p) m0(x); else m0(x); return 0; }
    v = w, f = q;
  }
  K keys = i1(x, f);
  m0(x);
  if (!keys) { m0(v); return 0; }
  return mkDict(keys, v);
}

// the key attribute of a group from its argument's attribute
static K keyattr(K g, uint8_t a) {
  uint8_t k = a == A_SORTED ? A_SORTED : a == A_UNIQUE || a == A_GROUPED ? A_UNIQUE : A_NONE;
  if (!g || !k || isimm(pK(g)[0]) || HD(pK(g)[0])->attr == k) return g;
  K keys = mut(pK(g)[0]);
  if (!keys) { m0(g); return 0; }
  pK(g)[0] = keys;
  HD(keys)->attr = k;
  return g;
}
static uint8_t argattr(K x) { int t = tp(x); return !isimm(x) && t <= 17 && t != T_RANGE ? HD(x)->attr : 0; }

static K grpD(K x) {
  K k = mR(pK(x)[0]), v = mR(pK(x)[1]);
  m0(x);
  uint8_t a = argattr(v);
  K g = keyattr(grq(v), a);
  if (!g) { m0(k); return 0; }
  g = mut(g);
  K vals = mut(pK(g)[1]);
  pK(g)[1] = vals;
  for (uint32_t i = 0; i < nn(vals); i++) {
    K r = i1(k, pK(vals)[i]);
    if (!r) { pK(vals)[i] = mR(ce[T_INT]); m0(g); m0(k); return 0; }
    pK(vals)[i] = r;
  }
  m0(k);
  return g;
}

K grq(K x) {
  static K slong, sint, sflt, sid;
  grp_nomem = false;
  int t = tp(x);
  if (t == T_IA || t == T_JA) return k1(&sid, "=/:/2#,!:", x);
  if (t < 1 || t > 21 || isimm(x)) return et(x);
  if (t == T_TABLE) { K g = grpT(x); if (g) return g; }
  switch (t) {
    case T_LIST: return grpL(x);
    case T_BOOL: x = ct(T_BYTE, x); return x ? grpB<uint8_t>(x) : 0;
    case T_BYTE: case T_CHAR: return grpB<uint8_t>(x);
    case T_SHORT: return grpB<uint16_t>(x);
    case T_INT: case T_DATE: case T_TIME: case T_MINUTE: case T_SECOND: case T_MONTH: {
      if (!nn(x)) return empty_group(x);
      K g = grpI(x);
      if (g) { m0(x); return g; }
      if (grp_nomem) { m0(x); return 0; }
      if ((g = grpW(x))) return g;
      return k1(&sint, "{$[x;x[*'g]!g@:<g:(&~(~*s)=':s:x i)_i:<x;x!0#,!0]}", x);
    }
    case T_FLOAT: {
      if (!nn(x)) return empty_group(x);
      if (!grp_float_sort) return grpF(x);
      K y = fcanon_copy(x);
      if (!y) { m0(x); return 0; }
      K r = k2(&sflt, "{x[*'g]!g@:<g:(&1,~(1_s)=(-1)_s:y i)_i:<y}", x, y);
      m0(x);
      return r;
    }
    case T_SYM: return nn(x) ? grpU(x) : empty_group(x);
    case T_DICT: return grpD(x);
    case T_LONG: case T_TSTAMP: case T_TSPAN:
      if (nn(x)) return grpU(x);
      [[fallthrough]];
    default:  // ranges, tables, empty 64-bit vectors
      return k1(&slong, "{$[#x;x[*'g]!g@:<g:(&~x~':x i)_i:<x;x!0#,!0]}", x);
  }
}

K grp(K x) {
  uint8_t a = argattr(x);
  K g = grq(x);
  if (!g || tp(g) != T_DICT) return g;
  return keyattr(g, a);
}
