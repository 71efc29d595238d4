// gkey.cpp: the composite key of several columns. Each column's items are ranked among its
// distinct values in the column's sort order (a table of byte, short and narrow integer spans;
// the parallel encoder, or distinct and find, with a grade of the distinct values otherwise);
// the ranks are combined into one integer, column after column, while the product of the
// counts fits, and ranked again among the distinct combinations when it does not; the tuples are
// then numbered in that order (a table over a narrow range of combined keys, else a grade of
// them). Group of a table and the grouped queries use it.
#include "group/gagg.h"
#include "group/hpart.h"
#include "language/apply.h"
#include "lists/find.h"
#include "lists/grade.h"
#include "lists/lists.h"
#include "runtime/par.h"
#include <limits>

K asc(K x);

// the widest span of integer keys ranked by a table of it (a slot of 4 bytes a value): past
// it they go through the encoder
enum : uint64_t { SPAN_MOST = 16777216 };

// A column's rank of row i: tbl[value - mn] for the table kinds, rank[code[i]] for the encoded.
struct ColRank {
  int kind;            // 0, 1, 2, 3: tables of 8-, 16-, 32-, 64-bit integers; 4 codes; 5 chars
  int64_t mn;
  uint32_t* tbl;       // rank by value - mn (kinds 0-3; none: value - mn itself); rank by code (kind 4)
  K codes;             // kind 4: an integer vector of one code per row (any width)
  uint64_t m;          // distinct values (the span's width when there is no table)
  bool nul;            // kinds 2, 3: the null ranks 0, a value v ranks v - mn (with a table tbl[v - mn], from 1)
  K dict;              // when asked: the distinct values in rank order, of the column's type
};

static void cr_free(ColRank* c) {
  free(c->tbl);
  if (c->codes) m0(c->codes);
  if (c->dict) m0(c->dict);
  c->tbl = 0, c->codes = 0, c->dict = 0;
}

// key = key * m + the column's rank, over the rows on the pool, one loop per kind of rank
// (the first column sets the keys)
template <class V>
static void fold_in(int64_t* key, uint64_t n, int32_t T, const V* v, int64_t mn, const uint32_t* tbl, uint64_t m, bool set,
                    bool nul = false) {
  pfor(n, T, [=](uint64_t a, uint64_t b, int32_t) {
    if constexpr (sizeof(V) >= 4) if (nul) {  // the null (the width's least value) ranks 0
      const V L = std::numeric_limits<V>::min();
      if (tbl) {
        if (set) for (uint64_t i = a; i < b; i++) key[i] = v[i] == L ? 0 : tbl[(int64_t)v[i] - mn];
        else for (uint64_t i = a; i < b; i++) key[i] = key[i] * (int64_t)m + (v[i] == L ? 0 : tbl[(int64_t)v[i] - mn]);
      } else if (set) for (uint64_t i = a; i < b; i++) key[i] = v[i] == L ? 0 : (int64_t)v[i] - mn;
      else for (uint64_t i = a; i < b; i++) key[i] = key[i] * (int64_t)m + (v[i] == L ? 0 : (int64_t)v[i] - mn);
      return;
    }
    if (!tbl) {
      if (set) for (uint64_t i = a; i < b; i++) key[i] = (int64_t)v[i] - mn;
      else for (uint64_t i = a; i < b; i++) key[i] = key[i] * (int64_t)m + ((int64_t)v[i] - mn);
    } else if (set) for (uint64_t i = a; i < b; i++) key[i] = tbl[(int64_t)v[i] - mn];
    else for (uint64_t i = a; i < b; i++) key[i] = key[i] * (int64_t)m + tbl[(int64_t)v[i] - mn];
  });
}
static void fold_col(int64_t* key, uint64_t n, int32_t T, const ColRank* c, const void* p, bool set) {
  const void* q = c->kind == 4 ? (const void*)pG(c->codes) : p;
  int w = c->kind == 4 ? Tw[tp(c->codes)] - 3 : c->kind;
  int64_t mn = c->kind == 4 ? 0 : c->mn;
  switch (w) {
    case 0: fold_in(key, n, T, (const int8_t*)q, mn, c->tbl, c->m, set); break;
    case 5: fold_in(key, n, T, (const uint8_t*)q, mn, c->tbl, c->m, set); break;
    case 1: fold_in(key, n, T, (const int16_t*)q, mn, c->tbl, c->m, set); break;
    case 2: fold_in(key, n, T, (const int32_t*)q, mn, c->tbl, c->m, set, c->nul); break;
    default: fold_in(key, n, T, (const int64_t*)q, mn, c->tbl, c->m, set, c->nul);
  }
}

// the values present over [mn, mn + span], marked on the pool (read before written: threads
// storing into the same lines would take them from each other); with nul, nulls left out
template <class V>
static void mark_span(const V* v, uint64_t n, int32_t T, int64_t mn, uint32_t* t, bool nul = false) {
  pfor(n, T, [=](uint64_t a, uint64_t b, int32_t) {
    for (uint64_t i = a; i < b; i++) {
      if (nul && v[i] == std::numeric_limits<V>::min()) continue;
      uint32_t* q = &t[(int64_t)v[i] - mn];
      if (!__atomic_load_n(q, __ATOMIC_RELAXED)) __atomic_store_n(q, 1u, __ATOMIC_RELAXED);
    }
  });
}

// ranks by value over [mn, mn + span]: presence, then each present value's place among them
// (and, into a vector of type dt when it is not 0, the present values in order). With nul (int
// and long columns holding nulls, the others' span [mn, mn + span]), the null ranks 0 and the
// values from 1
static bool span_ranks(const void* p, int w, uint64_t n, int32_t T, int64_t mn, uint64_t span, ColRank* c, int dt = 0,
                       bool nul = false) {
  uint32_t* t = (uint32_t*)calloc(span + 1, 4);
  if (!t) return false;
  switch (w) {
    case 0: mark_span((const int8_t*)p, n, T, mn, t); break;
    case 5: mark_span((const uint8_t*)p, n, T, mn, t); break;
    case 1: mark_span((const int16_t*)p, n, T, mn, t); break;
    case 2: mark_span((const int32_t*)p, n, T, mn, t, nul); break;
    default: mark_span((const int64_t*)p, n, T, mn, t, nul);
  }
  // each present value's place: the chunks' counts, then each chunk's places from its base
  int32_t U = span >= 262144 ? T : 1;
  uint64_t base[65] = {0};
  pfor(span + 1, U, [&](uint64_t a, uint64_t b, int32_t k) {
    uint64_t h = 0;
    for (uint64_t v = a; v < b; v++) h += t[v];
    base[k + 1] = h;
  });
  for (int32_t k = 0; k < U; k++) base[k + 1] += base[k];
  uint32_t r = (uint32_t)(nul + base[U]);
  pfor(span + 1, U, [&](uint64_t a, uint64_t b, int32_t k) {
    uint32_t q = (uint32_t)(nul + base[k]);
    for (uint64_t v = a; v < b; v++) { uint32_t h = t[v]; t[v] = q; q += h; }
  });
  c->kind = w, c->mn = mn, c->tbl = t, c->m = r, c->nul = nul;
  if (dt && (c->dict = an(r, dt))) {
    int dw = w == 5 ? 0 : w;
    if (nul) kput(c->dict, dw, 0, w == 2 ? INT32_MIN : NJ);
    K d = c->dict;
    pfor(span + 1, U, [&](uint64_t a, uint64_t b, int32_t) {
      for (uint64_t v = a; v < b; v++)
        if ((v == span ? r : t[v + 1]) != t[v]) kput(d, dw, t[v], mn + (int64_t)v);
    });
  }
  return true;
}

// codes of each row among distinct values d (any order), ranked by d's grade; consumes d, codes.
// With dt, the distinct values in rank order too, as a vector of type dt (of d's width)
static bool code_ranks(K d, K codes, ColRank* c, int dt = 0) {
  uint64_t m = _N(d);
  if (dt && Tw[dt] == Tw[tp(d)]) {
    if ((c->dict = an(m, dt))) memcpy(pG(c->dict), pG(d), m << (Tw[dt] - 3));
  }
  K g = asc(d);
  uint32_t* t = g && _N(g) == m ? (uint32_t*)malloc(m * 4 + 4) : 0;
  if (t && c->dict) {
    K v = i1(c->dict, mR(g));
    m0(c->dict);
    if (!(c->dict = v)) err_clear();
  }
  if (!t) { if (g) m0(g); m0(codes); if (c->dict) m0(c->dict), c->dict = 0; err_clear(); return false; }
  int gt = tp(g);
  for (uint64_t k = 0; k < m; k++) {
    int64_t q = gt == T_BYTE ? pB(g)[k] : gt == T_SHORT ? pH(g)[k] : gt == T_INT ? pI(g)[k] : pJ(g)[k];
    t[q] = (uint32_t)k;
  }
  m0(g);
  c->kind = 4, c->tbl = t, c->codes = codes, c->m = m;
  return true;
}

// symbols by their slots in the symbol pool, a dense range when the pool's names are near one
// another: the symbols present ranked by name, and the slots' ranks as the table of codes;
// false to take the encoder instead
static bool slot_ranks(K x, uint64_t n, int32_t T, ColRank* c, int dt) {
  K codes, dist;
  int32_t* at;
  uint64_t S;
  if (sym_dist(x, T, 2 * n + 1024 < SPAN_MOST ? 2 * n + 1024 : SPAN_MOST, &codes, &dist, &at, &S, nullptr)) return false;
  uint64_t m = nn(dist);
  int32_t* rank = (int32_t*)malloc(m * 4 + 4);
  uint32_t* tbl = rank ? (uint32_t*)malloc(S * 4 + 4) : 0;
  bool ok = tbl && sym_ranks(pI(dist), m, par_thread_count(m), rank);
  if (ok && dt) ok = (c->dict = an(m, T_SYM)) != 0;
  if (ok) {
    int32_t U = par_thread_count(S > m ? S : m);
    pfor(S, U, [&](uint64_t a, uint64_t b, int32_t) {
      for (uint64_t s = a; s < b; s++)
        if (at[s] >= 0) tbl[s] = (uint32_t)rank[at[s]];
    });
    if (c->dict)
      pfor(m, U, [&](uint64_t a, uint64_t b, int32_t) {
        for (uint64_t q = a; q < b; q++) pI(c->dict)[rank[q]] = pI(dist)[q];
      });
    c->kind = 4, c->tbl = tbl, c->codes = codes, c->m = m, tbl = 0;
  } else m0(codes), err_clear();
  m0(dist), free(at), free(rank), free(tbl);
  return ok;
}

// position k of a grade or of a group's rows of any integer width
static inline int64_t gat_(K g, int t, uint64_t k) {
  return t == T_BYTE ? pB(g)[k] : t == T_SHORT ? pH(g)[k] : t == T_INT ? pI(g)[k] : pJ(g)[k];
}

// the ranks of column x of n rows; false for a column of another count or kind (no error text).
// An integer column whose span fits in room takes its values less the minimum as they are:
// the numbering over the narrow range of the combined keys that follows ranks them anyway,
// so no pass marks the values present
static bool col_ranks(K x, uint64_t n, int32_t T, uint64_t room, ColRank* c, bool want) {
  memset(c, 0, sizeof *c);
  if (isimm(x) || _N(x) != n) return false;
  int t = tp(x), dt = want ? t : 0;
  switch (t) {
    case T_BYTE: if (256 < room) { c->kind = 0, c->mn = -128, c->m = 256; return true; }
      return span_ranks(pG(x), 0, n, T, -128, 255, c, dt);
    case T_CHAR: if (256 < room) { c->kind = 5, c->mn = 0, c->m = 256; return true; }
      return span_ranks(pG(x), 5, n, T, 0, 255, c, dt);
    case T_SHORT: {
      int64_t mn, mx;
      gmmP(pH(x), 1, n, T, &mn, &mx);
      if ((uint64_t)(mx - mn) < room) { c->kind = 1, c->mn = mn, c->m = (uint64_t)(mx - mn) + 1; return true; }
      return span_ranks(pH(x), 1, n, T, -32768, 65535, c, dt);
    }
    case T_INT: case T_DATE: case T_TIME: case T_MINUTE: case T_SECOND: case T_MONTH:
    case T_LONG: case T_TSTAMP: case T_TSPAN: {
      int w = Tw[t] == 5 ? 2 : 3;
      int64_t mn, mx;
      uint64_t top;
      gmmN(pG(x), w, n, T, &mn, &mx, &top);
      uint64_t span = (uint64_t)mx - (uint64_t)mn;
      if (top != NOTOP) {  // nulls among the values: taken as they are over a narrow span only
        if (mx >= mn && span + 1 < room) { c->kind = w, c->mn = mn - 1, c->m = span + 2, c->nul = true; return true; }
        if (mx < mn && 1 < room) { c->kind = w, c->mn = 0, c->m = 1, c->nul = true; return true; }  // nulls alone
        // else the others' span ranked, the null apart
        if (mx >= mn && span < SPAN_MOST && span <= 2 * n + 1024) return span_ranks(pG(x), w, n, T, mn, span, c, dt, true);
        gmmP(pG(x), w, n, T, &mn, &mx);
        span = (uint64_t)mx - (uint64_t)mn;
      }
      if (span < room) { c->kind = w, c->mn = mn, c->m = span + 1; return true; }
      if (span < SPAN_MOST && span <= 2 * n + 1024) return span_ranks(pG(x), w, n, T, mn, span, c, dt);
      // the encoder reads 64-bit items from long vectors only; timestamps and spans order as longs
      K z = w == 3 && t != T_LONG ? an(n, T_LONG) : mR(x);
      if (!z) { err_clear(); return false; }
      if (z != x) memcpy(pJ(z), pJ(x), n * 8);
      K d, k;
      int fail = penc(z, T, &d, &k);
      m0(z);
      return !fail && code_ranks(d, k, c, dt);
    }
    case T_SYM: {
      K d, k;
      if (slot_ranks(x, n, T, c, dt)) return true;
      if (penc(x, T, &d, &k)) return false;
      return code_ranks(d, k, c, dt);
    }
    case T_FLOAT: {
      // one NaN and no -0.0, as group and distinct see them; then as 64-bit patterns
      K y = fcanon_copy(x);
      if (!y) { err_clear(); return false; }
      K z = an(n, T_LONG);
      if (z) memcpy(pJ(z), pF(y), n * 8);
      K d = 0, k = 0;
      bool ok = z && !penc(z, T, &d, &k);
      if (z) m0(z);
      if (!ok) { m0(y); err_clear(); return false; }
      // distinct patterns back to floats for their grade
      K f = an(_N(d), T_FLOAT);
      if (f) memcpy(pF(f), pJ(d), _N(d) * 8);
      m0(d), m0(y);
      if (!f) { m0(k); err_clear(); return false; }
      return code_ranks(f, k, c);
    }
    case T_LIST: {
      // the distinct items and each row's among them from group, which hashes the items (a
      // find of each row among the distinct ones would compare them one by one)
      K g = grq(mR(x));
      if (!g || tp(g) != T_DICT) { if (g) m0(g); err_clear(); return false; }
      K u = mR(pK(g)[0]), rows = pK(g)[1], k = an(n, T_INT);
      if (!k) { m0(u), m0(g); err_clear(); return false; }
      for (uint32_t q = 0; q < nn(rows); q++) {
        K r = pK(rows)[q];
        for (uint64_t e = 0, m = _N(r); e < m; e++) pI(k)[gat_(r, tp(r), e)] = (int32_t)q;
      }
      m0(g);
      return code_ranks(u, k, c);
    }
    default: return false;
  }
}


// the rank of each row's key among the distinct keys, by a grade of them: ranks into rank, or
// into key itself when rank is 0; the first row of each rank (the grade is stable) into *first
// when asked; the count, or 0 when memory runs out. The keys are gathered in sorted order once,
// so the passes that find their changes read them in order
static uint64_t rank_keys(int64_t* key, uint64_t n, int32_t T, int32_t* rank, K* first) {
  K z = an(n, T_LONG);
  if (!z) { err_clear(); return 0; }
  memcpy(pJ(z), key, n * 8);
  K g = asc(z);
  if (!g || _N(g) != n) { if (g) m0(g); err_clear(); return 0; }
  int gt = tp(g);
  int32_t C = T < 1 ? 1 : T > 64 ? 64 : T;
  int64_t* sk = (int64_t*)gbig(n * 8);
  if (!sk) { m0(g); return 0; }
  // the sorted keys, and the keys' changes in each chunk of them; then ranks from each chunk's base
  uint64_t cnt[65] = {0};
  pfor(n, C, [&](uint64_t a, uint64_t b, int32_t c) {
    for (uint64_t k = a; k < b; k++) sk[k] = key[gat_(g, gt, k)];
    uint64_t h = a == 0 && b > a;
    for (uint64_t k = a + 1; k < b; k++) h += sk[k] != sk[k - 1];
    cnt[c + 1] = h;
  });
  // a chunk's first key against the previous chunk's last, once every chunk has its keys
  for (int32_t c = 1; c < C; c++) {
    uint64_t a = n * (uint64_t)c / (uint64_t)C;
    if (a && a < n * (uint64_t)(c + 1) / (uint64_t)C && sk[a] != sk[a - 1]) cnt[c + 1]++;
  }
  for (int32_t c = 0; c < C; c++) cnt[c + 1] += cnt[c];
  uint64_t m = cnt[C];
  K f = first ? an(m, T_INT) : 0;
  if (first && !f) { m0(g); gbfree(sk); err_clear(); return 0; }
  pfor(n, C, [&](uint64_t a, uint64_t b, int32_t c) {
    int64_t r = (int64_t)cnt[c] - 1;
    for (uint64_t k = a; k < b; k++) {
      int64_t q = gat_(g, gt, k);
      if (k == 0 || sk[k] != sk[k - 1]) { r++; if (f) pI(f)[r] = (int32_t)q; }
      if (rank) rank[q] = (int32_t)r;
      else key[q] = r;
    }
  });
  m0(g);
  gbfree(sk);
  if (first) *first = f;
  return m;
}

static void tc_drop(TupleCol* tc, uint32_t k) {
  for (uint32_t j = 0; j < k; j++) {
    if (tc[j].vals) m0(tc[j].vals);
    tc[j].vals = 0, tc[j].direct = 0;
  }
}

// set when the last gkey_tuples or gkey_number of this thread declined for want of memory: the
// query then fails with 'wsfull rather than go the general way, which needs more
static thread_local bool gk_nomem;
bool gkey_nomem() { return gk_nomem; }

K gkey_tuples(K cols, uint64_t* N, int32_t* Tp, uint64_t* Mp, TupleCol* tc) {
  gk_nomem = false;
  if (isimm(cols) || tp(cols) != T_LIST || !nn(cols)) return 0;
  uint32_t nc = nn(cols);
  K c0 = pK(cols)[0];
  if (isimm(c0) || tp(c0) < T_LIST || tp(c0) > T_TSPAN || tp(c0) == T_RANGE) return 0;
  uint64_t n = _N(c0);
  if (!n || n >= 2147483647ull) return 0;
  int32_t T = ag_threads(n);
  if (tc) memset(tc, 0, nc * sizeof *tc);
  // the keys in a block of the engine's heap, whose pages a repeat finds mapped
  K kb = anl(n + 1, T_LONG);
  if (!kb) { gk_nomem = true; return 0; }
  int64_t* key = pJ(kb);
  uint64_t M = 1;  // the keys lie in [0, M)
  for (uint32_t j = 0; j < nc; j++) {
    K x = pK(cols)[j];
    ColRank c;
    if (!col_ranks(x, n, T, (2 * n + 1024) / M, &c, tc != 0)) { m0(kb); if (tc) tc_drop(tc, j); return 0; }
    if (j && c.m && M > (1ull << 62) / c.m) {
      // ranked again: the columns before are no longer read back from the keys
      M = rank_keys(key, n, T, nullptr, nullptr);
      if (!M) { cr_free(&c); m0(kb); if (tc) tc_drop(tc, j); return 0; }
      if (tc) tc_drop(tc, j);
    }
    fold_col(key, n, T, &c, pG(x), j == 0);
    M *= c.m;
    // (a table's null is its distinct values' first)
    if (tc) tc[j].m = c.m, tc[j].mn = c.mn, tc[j].direct = c.kind != 4 && !c.tbl, tc[j].nul = c.nul && !c.tbl, tc[j].vals = c.dict, c.dict = 0;
    cr_free(&c);
  }
  *N = n, *Tp = T, *Mp = M;
  return kb;
}

int gkey_number(K kb, uint64_t n, int32_t T, uint64_t M, K* codes, K* order, K* first) {
  int64_t* key = pJ(kb);
  // number the tuples by rank: over a narrow range by a table, else by a grade
  K cv = anl(n, T_INT), ov = 0, fv = 0;
  if (!cv) { m0(kb); gk_nomem = true; return 1; }
  int32_t* cd = pI(cv);
  uint64_t m = 0;
  if (gkey_narrow(n, M)) {
    // a narrow range: each value's first row by an atomic minimum (read before written, and
    // rarely written: a row only lowers it in its chunk's first sight of the value), the
    // values present ranked by one pass over the range, then each row's rank
    int32_t* fk = (int32_t*)gbig(M * 4 + 4);
    int32_t* rank = fk ? (int32_t*)gbig(M * 4 + 4) : 0;
    if (!rank) { gbfree(fk); m0(cv); m0(kb); return 1; }
    pfor(M, T, [&](uint64_t a, uint64_t b, int32_t) { for (uint64_t v = a; v < b; v++) fk[v] = INT32_MAX; });
    pfor(n, T, [&](uint64_t a, uint64_t b, int32_t) {
      for (uint64_t i = a; i < b; i++) {
        int32_t* q = &fk[key[i]];
        int32_t w = (int32_t)i, o = __atomic_load_n(q, __ATOMIC_RELAXED);
        while (w < o && !__atomic_compare_exchange_n(q, &o, w, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {}
      }
    });
    for (uint64_t v = 0; v < M; v++) if (fk[v] != INT32_MAX) rank[v] = (int32_t)m++;
    ov = an(m, T_LONG), fv = ov ? an(m, T_INT) : 0;
    if (fv) {
      for (uint64_t g = 0; g < m; g++) pJ(ov)[g] = (int64_t)g;  // the codes are numbered in key order
      for (uint64_t v = 0, g = 0; v < M; v++) if (fk[v] != INT32_MAX) pI(fv)[g++] = fk[v];
      pfor(n, T, [&](uint64_t a, uint64_t b, int32_t) { for (uint64_t i = a; i < b; i++) cd[i] = rank[key[i]]; });
    }
    gbfree(fk), gbfree(rank);
  } else if (!order && !grp_hpart_off) {
    // no order asked: numbered in order of first row by the partitioned hash tables, no sort
    if (codesH(key, n, T, cd, &fv)) fv = 0;
    ov = fv;
  } else {
    m = rank_keys(key, n, T, cd, &fv);
    ov = m ? an(m, T_LONG) : 0;
    if (ov) pfor(m, T, [&](uint64_t a, uint64_t b, int32_t) { for (uint64_t g = a; g < b; g++) pJ(ov)[g] = (int64_t)g; });
  }
  m0(kb);
  if (!fv || !ov) { m0(cv); if (ov && ov != fv) m0(ov); if (fv) m0(fv); err_clear(); return 1; }
  *codes = cv, *first = fv;
  if (order) *order = ov;
  else if (ov != fv) m0(ov);
  return 0;
}

int gkey(K cols, K* codes, K* order, K* first) {
  uint64_t n, M;
  int32_t T;
  K kb = gkey_tuples(cols, &n, &T, &M, nullptr);
  return kb ? gkey_number(kb, n, T, M, codes, order, first) : 1;
}

K gkeyC(K x) {
  K c, o, f;
  if (!(x = ag_vecs(x))) return 0;
  // no rows: the numbering of no tuple
  if (!isimm(x) && tp(x) == T_LIST && nn(x) && !isimm(pK(x)[0]) && tp(pK(x)[0]) != T_LIST && !_N(pK(x)[0])) {
    m0(x);
    K r = an(3, T_LIST);
    pK(r)[0] = an(0, T_INT), pK(r)[1] = an(0, T_LONG), pK(r)[2] = an(0, T_INT);
    return r;
  }
  if (gkey(x, &c, &o, &f)) { m0(x); return gk_nomem ? 0 : mR(ce[T_LIST]); }
  m0(x);
  K r = an(3, T_LIST);
  if (!r) { m0(c), m0(o), m0(f); return 0; }
  pK(r)[0] = c, pK(r)[1] = o, pK(r)[2] = f;
  return r;
}
