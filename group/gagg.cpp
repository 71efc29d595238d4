// gagg.cpp: the builtin `gagg`, one aggregate of a value column per distinct key: the choice
// among the serial path, the dense parallel path, the partitioned hash tables and symbol keys
// as their slots in the symbol pool (or as int codes of the encoder); and its form of several
// aggregates, through the chunked float sums or the one pass of several aggregates. The float
// sums and the medians, which need each group's values together, and every input outside these
// paths go to the serial entry, which checks it and declines with the empty general list.
#include "group/gagg.h"
#include "group/gagg_radix.h"
#include "group/hpart.h"
#include "arith/cast.h"
#include "language/apply.h"
#include "language/nyi.h"
#include "lists/lists.h"
#include "runtime/par.h"
#include "runtime/sym.h"

uint8_t gagg_slots_off = 0, gagg_many_off = 0, gagg_few_off = 0;

K gagg_sym(K x, K dist, K codes) {
  uint32_t c = nn(x);
  K y = an(c, T_LIST);
  for (uint32_t i = 0; i < c; i++) pK(y)[i] = i == 1 ? codes : mR(pK(x)[i]);
  // one thread: the serial entry, where gaggT takes codes of a narrow range, without its range pass
  K r = ag_threads(nn(codes)) < 2 ? gaggC(y) : gaggT(y);
  if (r && tp(r) == T_LIST && nn(r) == 3) {
    K s = dist ? i1(dist, mR(pK(r)[0])) : i1(pK(x)[1], mR(pK(r)[2]));
    if (!s) { m0(r), r = 0; }
    else {
      K z = an(3, T_LIST);
      pK(z)[0] = s, pK(z)[1] = mR(pK(r)[1]), pK(z)[2] = mR(pK(r)[2]);
      m0(r), r = z;
    }
  }
  if (dist) m0(dist);
  m0(x);
  return r;
}

// The mask of a four-item argument as bytes (*cm a converted bool mask, to be released): false
// when there is one that does not fit the keys (*err set when the conversion failed).
static bool mask_of(K x, K* cm, const uint8_t** mask, bool* err) {
  K mk = nn(x) == 4 ? pK(x)[3] : 0, keys = pK(x)[1];
  *cm = 0, *mask = nullptr, *err = false;
  if (!mk) return true;
  if (isimm(mk) || (tp(mk) != T_BYTE && tp(mk) != T_BOOL) || isimm(keys) || nn(mk) != nn(keys)) return false;
  if (tp(mk) == T_BOOL && !(*cm = ct(T_BYTE, mR(mk)))) { *err = true; return false; }
  *mask = pG(*cm ? *cm : mk);
  return true;
}

// the builtin's result of one aggregate from r, a result of several (consumes x and r)
static K gagg_one(K x, K r) {
  K z = an(3, T_LIST);
  pK(z)[0] = mR(pK(r)[0]), pK(z)[1] = mR(pK(pK(r)[1])[0]), pK(z)[2] = mR(pK(r)[2]);
  m0(r), m0(x);
  return z;
}

// The aggregates aggs of the multi form x (names; keys; value columns[; mask]) one by one, as
// one call of each gives them (their groups in the same order, of their first rows), combined
// into the multi form's result; the decline when any of them declines
static K gagg_each(const int* aggs, uint32_t k, K x) {
  K* a = pK(x);
  K ag = an(k, T_LIST), rows = 0, keys = 0;
  if (!ag) return 0;
  for (uint32_t q = 0; q < k; q++) pK(ag)[q] = ai(0);
  bool ok = true;
  for (uint32_t q = 0; q < k && ok; q++) {
    K c = an(nn(x), T_LIST);
    if (!c) { ok = false; break; }
    pK(c)[0] = asym(us(ag_tab[aggs[q]].name)), pK(c)[1] = mR(a[1]), pK(c)[2] = mR(pK(a[2])[q]);
    if (nn(x) == 4) pK(c)[3] = mR(a[3]);
    K r = gaggT(c);
    if (!r || tp(r) != T_LIST || nn(r) != 3) { if (r) m0(r); ok = false; break; }
    pK(ag)[q] = mR(pK(r)[1]);
    if (!keys) keys = mR(pK(r)[0]);
    // the groups' first rows: those of any aggregate but last, which keeps the latest
    if (!rows && ag_tab[aggs[q]].step != ST_LAST) rows = mR(pK(r)[2]);
    m0(r);
  }
  if (ok && !rows) {  // every one a last: the first rows of a count over the same rows
    K c = an(nn(x), T_LIST);
    if (c) {
      pK(c)[0] = asym(us("count")), pK(c)[1] = mR(a[1]), pK(c)[2] = mR(a[1]);
      if (nn(x) == 4) pK(c)[3] = mR(a[3]);
      K r = gaggT(c);
      if (r && tp(r) == T_LIST && nn(r) == 3) rows = mR(pK(r)[2]);
      if (r) m0(r);
    }
    ok = rows != 0;
  }
  if (!ok) { m0(ag); if (keys) m0(keys); if (rows) m0(rows); return 0; }
  K z = an(3, T_LIST);
  if (!z) { m0(ag), m0(keys), m0(rows); return 0; }
  pK(z)[0] = keys, pK(z)[1] = ag, pK(z)[2] = rows;
  return z;
}

// Several sums and averages over the same keys and rows in one pass: (names; keys; list of
// value columns[; mask]); and the co-moments of two columns: (`comom; keys; (x; y)[; mask]) gives
// (keys; (sums of the deviations' products; of x's squares; of y's squares; pairs); rows). The
// decline unless the chunked float path or the co-moment path takes them.
static K gagg_pair(K x, bool cvm) {
  K* a = pK(x);
  K vals = a[2];
  uint32_t k = cvm ? 2 : nn(a[0]);
  if (isimm(vals) || tp(vals) != T_LIST || nn(vals) != k || k < 1 || k > 16) { m0(x); return mR(ce[T_LIST]); }
  int aggs[16];
  for (uint32_t q = 0; q < k && !cvm; q++) {
    K s = asym(pI(a[0])[q]);
    aggs[q] = gagg_code(s);
    m0(s);
  }
  K cm;
  const uint8_t* mask;
  bool err;
  if (!mask_of(x, &cm, &mask, &err)) { m0(x); return err ? 0 : mR(ce[T_LIST]); }
  K r = cvm ? gagg_cvm(a[1], pK(vals)[0], pK(vals)[1], mask) : gagg_fsum(aggs, (int)k, a[1], pK(vals), mask);
  if (!r && !cvm && !gagg_many_off) r = gagg_radix(aggs, (int)k, a[1], pK(vals), mask);
  if (!r && !cvm && !gagg_many_off) r = gagg_many(aggs, (int)k, a[1], pK(vals), mask);
  if (cm) m0(cm);
  // below the one pass's rows, or where it leaves symbols to their ids on one thread: each
  // aggregate by itself, within the call (its route stays that of the call)
  bool each = !r && !cvm && !gagg_many_off;
  for (uint32_t q = 0; q < k && each; q++) each = aggs[q] >= 0;
  if (each) err_clear(), r = gagg_each(aggs, k, x);
  m0(x);
  return r ? r : mR(ce[T_LIST]);
}
K gagg_multi(K x) { return gagg_pair(x, false); }

K gaggT(K x) {
  if (isimm(x) || tp(x) != T_LIST || (nn(x) != 3 && nn(x) != 4)) return gaggC(x);
  if (!(x = ag_vecs(x))) return 0;
  K* a = pK(x);
  if (!isimm(a[0]) && tp(a[0]) == T_SYM) return gagg_multi(x);
  if (a[0] == asym(us("comom"))) return gagg_pair(x, true);
  int wa = gagg_code(a[0]);
  if (wa >= 0 && ag_step[ag_tab[wa].step].weighted) return gagg_wadd(x, wa);
  K keys = a[1], vals = a[2], mk = nn(x) == 4 ? a[3] : 0;
  if (isimm(keys)) return gaggC(x);
  int kt = tp(keys);
  uint64_t n = nn(keys);
  if (n < ag_th.rows || n >= gagg_rowmax) return gaggC(x);
  int32_t T = ag_threads(n);
  // very many keys: the partitioned engine of several aggregates; one thread keeps the serial
  // paths for one aggregate exact in any order (10M rows, 1M long keys: long sum 71 ms by the
  // direct table, 140 partitioned; float sum 234 against 170)
  // (the rows of one "last" are its latest ones, which the engine of several does not give)
  int a0 = gagg_code(a[0]);
  if (!gagg_many_off && (T >= 2 || gagg_laid(a0, vals)) && !(a0 >= 0 && ag_tab[a0].step == ST_LAST) &&
      gagg_radix_may(keys)) {
    K cm = 0, r = 0;
    const uint8_t* mask;
    bool err = false;
    int agg = gagg_code(a[0]);
    if (mask_of(x, &cm, &mask, &err)) r = gagg_radix(&agg, 1, keys, &vals, mask);
    if (cm) m0(cm);
    if (err) { m0(x); return 0; }
    if (r) return gagg_one(x, r);
  }
  // a float sum or average by many distinct symbols: the one pass of several aggregates, whose
  // exact sums the many groups of symbols keep apart best (at every thread count alike), while
  // the groups hold 16 rows a slot at least (its per-thread tables are then few enough to take
  // every thread)
  bool many = kt == T_SYM && grp_many(keys);
  // the symbols' slots, found once for the paths below that take them
  K slots = 0;
  uint64_t S = 0;
  if (many && !gagg_many_off && !gagg_slots_off && gagg_laid(gagg_code(a[0]), vals) &&
      ag_takes(gagg_code(a[0]), EN_GMANY, isimm(vals) ? 0 : tp(vals))) {
    K cm = 0, r = 0;
    const uint8_t* mask;
    bool err = false;
    int agg = gagg_code(a[0]);
    if (sym_slots(keys, T, &slots, &S)) slots = 0;
    if (slots && mask_of(x, &cm, &mask, &err)) r = gagg_many(&agg, 1, keys, &vals, mask, 16, slots, S);
    if (cm) m0(cm);
    if (err) { if (slots) m0(slots); m0(x); return 0; }
    if (r) { m0(slots); return gagg_one(x, r); }
  }
  // few distinct symbols on several threads: by their ids in a small table per thread, where the
  // slots would first write a code for every row (10M rows, 10 symbols: 32 ms by the slots on 7
  // threads against 22 on one)
  if (kt == T_SYM && T >= 2 && !many && !gagg_few_off && !gagg_laid(gagg_code(a[0]), vals) &&
      (!mk || (!isimm(mk) && tp(mk) == T_BYTE && nn(mk) == n))) {
    int agg = gagg_code(a[0]);
    bool ok = agg >= 0 && ag_takes(agg, EN_GAGG, isimm(vals) ? 0 : tp(vals)) &&
              (!ag_wants(agg) || (!isimm(vals) && _N(vals) == n));
    int vw = ok && ag_reads(agg) ? wcode(tp(vals)) : 0, ff = ok && ag_reads(agg) && tp(vals) == T_FLOAT;
    AggGroups G;
    if (ok && !ag_alloc(&G, 1024)) {
      K r = 0;
      if (!gagg_few(agg, pI(keys), ag_reads(agg) ? (const void*)pG(vals) : nullptr, vw, ff, mk ? pG(mk) : nullptr, n, T, &G))
        if (!(r = gares(agg, vals, kt, 2, ff, &G))) err_clear();
      ag_free(&G);
      if (r) { m0(x); return r; }
    }
  }
  // symbols whose slots in the pool make a range narrow enough for direct tables go as those
  // slots, int keys; the groups' symbols are the keys at their rows. One thread finds up to some
  // hundred thousand of them faster by their ids (10M rows: 100,000 symbols 39 ms by ids, 48 by
  // slots; 300,000 symbols 248 against 64; a million 241 against 97), so it takes the slots when
  // a sample shows many distinct symbols and the pool holds a quarter million names or more
  // between the sampled ids; float sums take the slots at every thread count, so that their
  // groups' values meet the same path
  if (kt == T_SYM && !gagg_slots_off && gagg_code(a[0]) >= 0 &&
      (T >= 2 || gagg_laid(gagg_code(a[0]), vals) || (many && sym_range_names(keys) >= ag_th.span))) {
    K c = slots;
    slots = 0;
    if (c || !sym_slots(keys, T, &c, &S)) {
      // the groups' values laid out together over a wide span of slots: dense codes keep the
      // tables to one slot a group (integer aggregates gain less than the renumbering costs).
      // Past the chunked float sums' span only, whose sums would come in another order
      if (gnarrow(S - 1, n) && S >= ag_th.span && gagg_laid(gagg_code(a[0]), vals)) {
        uint64_t D = S;
        if (!sym_dense(c, T, 32769, &D)) S = D;
      }
      if (gnarrow(S - 1, n)) return gagg_sym(x, 0, c);  // S slots: a range of S - 1
      m0(c);
    }
  }
  if (slots) m0(slots);
  if (gagg_laid(gagg_code(a[0]), vals)) return gaggC(x);
  // symbols of many distinct values are found as their 32-bit ids by the hash tables below
  if (kt == T_SYM && T >= 2 && !(n >= ag_th.hpart && !grp_hpart_off && grp_many(keys))) {
    K d = 0, c = 0;
    if (!penc(keys, T, &d, &c)) return gagg_sym(x, d, c);
  }
  int agg = gagg_code(a[0]);
  if (agg < 0 || !ag_key(EN_GAGG, kt)) return gaggC(x);
  int kw = wcode(kt);
  int vw = 0, ff = 0;
  // what the engines take is the table's; the serial entry declines the rest
  if (!ag_takes(agg, EN_GAGG, isimm(vals) ? 0 : tp(vals)) || (ag_wants(agg) && (isimm(vals) || _N(vals) != n)))
    return gaggC(x);
  if (ag_reads(agg)) vw = wcode(tp(vals)), ff = tp(vals) == T_FLOAT;
  if (mk && (isimm(mk) || tp(mk) != T_BYTE || nn(mk) != n)) return gaggC(x);
  int64_t mn, mx;
  if (T < 2) {
    // one thread takes the serial path, which finds the keys' range itself, unless the keys may
    // be dense over a wide span: integers whose sample shows a span of a million or more
    if (kt == T_SYM) return gaggC(x);
    uint64_t st = n >> 12 ? n >> 12 : 1;
    mn = mx = kat(pG(keys), kw, 0);
    for (uint64_t i = st; i < n; i += st) {
      int64_t k = kat(pG(keys), kw, i);
      mn = k < mn ? k : mn, mx = k > mx ? k : mx;
    }
    if ((uint64_t)mx - (uint64_t)mn < 4 * ag_th.span) return gaggC(x);
  }
  gmmP(pG(keys), kw, n, T, &mn, &mx);
  // int or long keys with nulls: the one pass of several aggregates, which sets the null key
  // apart in a slot of its own where the range of the others is narrow
  if (kw >= 2 && mn == (kw == 2 ? INT32_MIN : NJ) && !gagg_many_off) {
    K r = gagg_many(&agg, 1, keys, &vals, mk ? pG(mk) : nullptr);
    if (r) return gagg_one(x, r);
  }
  uint64_t d = (uint64_t)mx - (uint64_t)mn;
  const void* vp = ag_reads(agg) ? (const void*)pG(vals) : nullptr;
  AggGroups G;
  bool narrow = gnarrow(d, n);
  // one thread: the serial path, but for dense keys over a wide span and for many distinct keys
  // over a wide span, whose one hash table misses the cache at nearly every row (3M rows, 1M
  // long keys: a long sum 166 ms by the serial table, 90 partitioned)
  if (T < 2 && (narrow || (d >= 2 * n && !(kw >= 2 && grp_many(keys))))) return gaggC(x);
  if (!(narrow && (uint64_t)T * (d + 1) <= 4194304)) {
    // wide spans: partitioned hash tables (by range for dense keys), each group's rows folded
    // in row order as serially
    if (grp_hpart_off || n < ag_th.hpart || kw < 1 ||
        gagg_hash(agg, pG(keys), kw, vp, vw, ff, mk ? pG(mk) : nullptr, n, T, mn, d, &G))
      return gaggC(x);
    K r = gares(agg, vals, kt, kw, ff, &G);
    ag_free(&G);
    m0(x);
    return r;
  }
  // the per-thread tables together at most 1/32 of the rows: past that, clearing them and the
  // serial merge over every thread's table cost more than the rows the threads share; fewer
  // threads take such a key range, and with fewer than two the serial path does
  if ((uint64_t)T * (d + 1) * 32 * ag_th.cost > n) {
    T = (int32_t)(n / (32 * (d + 1)));
    if (T < 2) return gaggC(x);
  }
  if (ag_alloc(&G, d + 1 < n ? d + 1 : n)) return gaggC(x);
  if (gagg_par(agg, pG(keys), kw, vp, vw, ff, mk ? pG(mk) : nullptr, n, mn, d + 1, T, &G)) {
    ag_free(&G);
    return gaggC(x);
  }
  K r = gares(agg, vals, kt, kw, ff, &G);
  ag_free(&G);
  m0(x);
  return r;
}
