// gkey_agg.cpp: the builtin `gkag`: the aggregates the table gives it (sums, counts, averages,
// minima, maxima, first and last values, medians, variances, deviations, weighted sums and
// averages) of value columns by the tuples of several key columns, through one sort of the
// tuple keys. The rows are sorted by key with their row numbers (stably, so each group's rows
// keep their order), each run of equal keys is a group, the groups come in the tuples' order,
// and each aggregate is folded over its groups' runs on the pool: no table of groups and no
// grade of them afterwards. Tuple keys over a narrow range are numbered by gkey's table
// instead, and the builtin gives gkey's answer.
#include "group/gagg.h"
#include "arith/cast.h"
#include "language/apply.h"
#include "lists/grade.h"
#include "lists/lists.h"
#include "runtime/par.h"
#include "runtime/xsum.h"
#include "runtime/sym.h"
#include <type_traits>

uint8_t gkag_off = 0;

// the groups: rows in key order, and where each group's rows start in it (st[m]: rows kept)
struct Runs {
  const int32_t* perm;
  const uint32_t* st;
  uint64_t m;
};

// The groups' words of step S (sum, min, max) over V values: each group's word from the table's
// start a0, each row's value folded by the step (nulls skipped, integer sums wrapping, floats as
// order keys), a float word decoded from its order key
template <AgStep S, class V> static void run_word(const Runs* R, const V* v, void* out, int64_t a0, int32_t T) {
  static_assert(S != ST_ADD || !std::is_floating_point_v<V>, "float sums are exact (run_vals)");
  pfor(R->m, T, [=](uint64_t a, uint64_t b, int32_t) {
    const int32_t* p = R->perm;
    for (uint64_t g = a; g < b; g++) {
      int64_t acc = a0;
      for (uint32_t k = R->st[g]; k < R->st[g + 1]; k++) AgOp<S>::fold(acc, v[p[k]]);
      if constexpr (std::is_floating_point_v<V>) ((double*)out)[g] = fkey_inv(acc);
      else ((int64_t*)out)[g] = acc;
    }
  });
}
// run_word over a column of type t (false for a type the table gives no engine for the step)
template <AgStep S> static bool run_word_t(const Runs* R, int t, const void* v, void* out, int64_t a0, int32_t T) {
  switch (t) {
    case T_BYTE: run_word<S>(R, (const int8_t*)v, out, a0, T); return true;
    case T_SHORT: run_word<S>(R, (const int16_t*)v, out, a0, T); return true;
    case T_INT: run_word<S>(R, (const int32_t*)v, out, a0, T); return true;
    case T_LONG: run_word<S>(R, (const int64_t*)v, out, a0, T); return true;
    case T_FLOAT:
      if constexpr (S == ST_ADD) return false;
      else { run_word<S>(R, (const double*)v, out, a0, T); return true; }
    default: return false;
  }
}

// the aggregates of each group's non-null values as floats (sums, averages, medians, variances
// and deviations) by the table's finish (ag_vfin), the sums exact as `sum` gives them. The
// values of a batch of groups are gathered first, a null as NaN, so the gathers overlap; false
// when memory runs out
template <class V> static bool run_vals(const Runs* R, const V* v, double* out, int agg, int32_t T) {
  if constexpr (std::is_same_v<V, int64_t>) {  // an average of longs: the exact integer sum of their floats
    if (ag_tab[agg].fin == FN_RATIO) {
      pfor(R->m, T, [&](uint64_t a, uint64_t b, int32_t) {
        for (uint64_t g = a; g < b; g++) {
          __int128 t = 0;
          uint64_t c = 0;
          for (uint32_t k = R->st[g]; k < R->st[g + 1]; k++) {
            int64_t x = v[R->perm[k]];
            if (x != NJ) t += ag_lround(x), c++;
          }
          out[g] = c ? (double)t / (double)c : nanf64();
        }
      });
      return true;
    }
  }
  uint8_t bad = 0;
  int fin = ag_tab[agg].fin;
  pfor(R->m, T, [&](uint64_t a, uint64_t b, int32_t) {
    const int32_t* p = R->perm;
    const uint32_t* st = R->st;
    uint64_t cap = 8192;
    double* buf = (double*)gmalloc(cap * 8);
    for (uint64_t g = a, h; g < b && buf; g = h) {
      // groups g..h, one at least, whose rows fit the buffer
      uint32_t s0 = st[g];
      for (h = g + 1; h < b && st[h + 1] - s0 <= cap;) h++;
      if (st[h] - s0 > cap) {
        free(buf);
        cap = st[h] - s0;
        if (!(buf = (double*)gmalloc(cap * 8))) break;
      }
      for (uint32_t k = s0; k < st[h]; k++) {
        V x = v[p[k]];
        buf[k - s0] = sizeof(V) == 8 && (V)0.5 == (V)0 && (int64_t)x == NJ ? nanf64() : (double)x;
      }
      for (uint64_t q = g; q < h; q++) {
        double* x = buf + (st[q] - s0);
        uint64_t c = 0, e = st[q + 1] - st[q];
        for (uint64_t i = 0; i < e; i++) { double d = x[i]; x[c] = d; c += d == d; }
        if (fin == FN_SELF || fin == FN_RATIO) {  // the sums inline: most groups may hold one row
          double t = c > 1 ? xsum1(x, c) : (c ? x[0] : 0.0) + 0.0;
          out[q] = fin == FN_SELF ? t : ag_avg(t, c);
        } else out[q] = ag_vfin(agg, x, c);
      }
    }
    if (!buf) __atomic_store_n(&bad, 1, __ATOMIC_RELAXED);
    free(buf);
  });
  return !bad;
}

// weighted sums and averages: each group's pairs without a null, the exact sum of their rounded
// products (NaN ones left out) and, for the ratio, over the exact sum of their weights
static bool run_wadd(const Runs* R, K w, K v, double* out, int agg, int32_t T) {
  bool ratio = ag_tab[agg].fin == FN_RATIO;
  int wt = tp(w), vt = tp(v);
  const void* wp = pG(w);
  const void* vp = pG(v);
  uint8_t bad = 0;
  pfor(R->m, T, [&](uint64_t a, uint64_t b, int32_t) {
    uint64_t cap = 0;
    double* buf = 0;
    for (uint64_t g = a; g < b; g++) {
      uint64_t e = R->st[g + 1] - R->st[g];
      if (e > cap) {
        free(buf);
        cap = e < 4096 ? 4096 : e;
        if (!(buf = (double*)gmalloc(cap * 16))) { __atomic_store_n(&bad, 1, __ATOMIC_RELAXED); break; }
      }
      double* ps = buf;
      double* ws = buf + cap;
      uint64_t c = 0;
      for (uint32_t k = R->st[g]; k < R->st[g + 1]; k++) {
        double x = ag_fat(wp, wt, (uint64_t)R->perm[k]), y = ag_fat(vp, vt, (uint64_t)R->perm[k]);
        if (x != x || y != y) continue;
        ps[c] = x * y, ws[c++] = x;
      }
      double s = xsum1(ps, c);  // (NaN products skipped)
      out[g] = ratio ? ag_ratio(s, xsum1(ws, c)) : s;
    }
    free(buf);
  });
  return !bad;
}

// the values of a group's non-null values as floats by the table's finish, over a column of
// type t (run_vals); false when memory runs out or the type is none the table gives
static bool run_vals_t(const Runs* R, int t, const void* v, double* out, int agg, int32_t T) {
  switch (t) {
    case T_BYTE: return run_vals(R, (const int8_t*)v, out, agg, T);
    case T_SHORT: return run_vals(R, (const int16_t*)v, out, agg, T);
    case T_INT: return run_vals(R, (const int32_t*)v, out, agg, T);
    case T_LONG: return run_vals(R, (const int64_t*)v, out, agg, T);
    case T_FLOAT: return run_vals(R, (const double*)v, out, agg, T);
    default: return false;
  }
}

// the result vector of aggregate agg over the groups by the table's step, 0 when memory runs out
static K run_agg(const Runs* R, int agg, K vals, int32_t T) {
  int t = isimm(vals) ? 0 : tp(vals);
  bool ff = t == T_FLOAT;
  uint64_t m = R->m;
  const AggDef& D = ag_tab[agg];
  AgStep st = D.step;
  K r;
  switch (st) {
    case ST_WADD:  // the pairs of (weights; values)
      r = an(m, T_FLOAT);
      if (r && m && !run_wadd(R, pK(vals)[0], pK(vals)[1], pF(r), agg, T)) m0(r), r = 0;
      return r;
    case ST_FIRST: case ST_LAST: {  // the values at the runs' first or last rows (stable)
      K rw = an(m, T_INT);
      if (!rw) return 0;
      pfor(m, T, [&](uint64_t a, uint64_t b, int32_t) {
        for (uint64_t g = a; g < b; g++) pI(rw)[g] = R->perm[st == ST_FIRST ? R->st[g] : R->st[g + 1] - 1];
      });
      r = i1(vals, rw);
      if (!r) err_clear();
      return r;
    }
    case ST_COUNT: case ST_ADD: case ST_MIN: case ST_MAX: case ST_ADDN: case ST_VALS: case ST_MOM: break;
  }
  r = an(m, D.res == 'f' || (ff && D.res == 'n') ? T_FLOAT : T_LONG);
  if (!r || !m) return r;
  const void* v = isimm(vals) ? 0 : (const void*)pG(vals);
  bool ok = true;
  switch (st) {
    case ST_COUNT:
      pfor(m, T, [&](uint64_t a, uint64_t b, int32_t) {
        for (uint64_t g = a; g < b; g++) pJ(r)[g] = (int64_t)(R->st[g + 1] - R->st[g]);
      });
      break;
    case ST_ADD:  // float sums exact, of the values laid out
      ok = ff ? run_vals_t(R, t, v, pF(r), agg, T) : run_word_t<ST_ADD>(R, t, v, pG(r), ag_i0(agg, 0), T);
      break;
    case ST_MIN: ok = run_word_t<ST_MIN>(R, t, v, pG(r), ag_i0(agg, ff), T); break;
    case ST_MAX: ok = run_word_t<ST_MAX>(R, t, v, pG(r), ag_i0(agg, ff), T); break;
    case ST_ADDN: case ST_VALS: case ST_MOM: ok = run_vals_t(R, t, v, pF(r), agg, T); break;
    case ST_WADD: case ST_FIRST: case ST_LAST: break;  // above
  }
  if (!ok) { m0(r); return 0; }
  return r;
}

// the aggregates the fold takes, each over values of the key columns' count: their codes
static bool aggs_ok(K names, K vals, uint64_t n, int* aggs) {
  if (isimm(names) || tp(names) != T_SYM || isimm(vals) || tp(vals) != T_LIST) return false;
  uint32_t k = nn(names);
  if (k < 1 || k > 16 || nn(vals) != k) return false;
  for (uint32_t q = 0; q < k; q++) {
    K s = asym(pI(names)[q]);
    int a = gagg_code(s);
    m0(s);
    K v = pK(vals)[q];
    if (a >= 0 && ag_tab[a].nargs == 2) {  // (weights; values), each taken
      if (!mk_wcols(a, EN_GKAG, v, n)) return false;
    } else if (isimm(v) || tp(v) < T_LIST || _N(v) != n || !ag_takes(a, EN_GKAG, tp(v))) return false;
    aggs[q] = a;
  }
  return true;
}

// the groups of sorted keys sk[0, nv): their starts and first rows; false when memory runs out.
// Each chunk of the pool starts at the first group that starts in it
static bool runs_of(const uint64_t* sk, const int32_t* perm, uint64_t nv, int32_t T, uint32_t** st, K* first) {
  int32_t C = T < 1 ? 1 : T > 64 ? 64 : T;
  uint64_t base[65] = {0};
  auto from = [=](uint64_t a) {
    while (a > 0 && a < nv && sk[a] == sk[a - 1]) a++;
    return a;
  };
  pfor(nv, C, [&](uint64_t a, uint64_t b, int32_t c) {
    uint64_t s = from(a), e = from(b), h = 0;
    for (uint64_t k = s; k < e; k++) h += k == 0 || sk[k] != sk[k - 1];
    base[c + 1] = h;
  });
  for (int32_t c = 0; c < C; c++) base[c + 1] += base[c];
  uint64_t m = base[C];
  uint32_t* s = (uint32_t*)gbig((m + 1) * 4);
  K f = s ? an(m, T_INT) : 0;
  if (!f) { gbfree(s); err_clear(); return false; }
  pfor(nv, C, [&](uint64_t a, uint64_t b, int32_t c) {
    uint64_t e = from(b), g = base[c];
    for (uint64_t k = from(a); k < e; k++)
      if (k == 0 || sk[k] != sk[k - 1]) s[g] = (uint32_t)k, pI(f)[g] = perm[k], g++;
  });
  s[m] = (uint32_t)nv;
  *st = s, *first = f;
  return true;
}

// x / d for x < 2^62 by a multiply and a shift: mul = ceil(2^(62+l) / d), 2^(l-1) < d <= 2^l
struct FDiv { uint64_t mul; int sh; };
static FDiv fdiv_of(uint64_t d) {
  int l = 0;
  while ((1ull << l) < d) l++;
  FDiv f;
  f.sh = 62 + l;
  f.mul = (uint64_t)((((unsigned __int128)1 << f.sh) + d - 1) / d);
  return f;
}
static inline uint64_t fdiv(uint64_t x, FDiv f) { return (uint64_t)(((unsigned __int128)x * f.mul) >> f.sh); }

// the key columns read back from the groups' keys, a chunk of groups at a time: from the last
// column to the first, rank = key mod m and key = key / m, and the column's distinct value of that rank
// (vals) or mn + rank stored at its width. The columns tc cannot read back are gathered at the
// groups' first rows. out[j] receives column j; false when memory runs out
struct KeyOut { void* out; const void* vals; int64_t mn; uint64_t m; FDiv f; int w; bool nul; };
// one column over a chunk of e keys: each key's rank r = key mod m stored (as vals[r], or mn + r,
// at the column's width; with nul, rank 0 as the width's null) and the key left as its quotient
template <class W> static void key_chunk(const KeyOut& o, uint64_t* __restrict x, uint32_t e, uint64_t g0) {
  W* __restrict out = (W*)o.out + g0;
  const W* vals = (const W*)o.vals;
  uint64_t m = o.m;
  FDiv f = o.f;
  const W L = (W)((uint64_t)1 << (8 * sizeof(W) - 1));
  if (m <= 1) {  // one value: rank 0, the key as it is
    W v = vals ? vals[0] : o.nul ? L : (W)(uint64_t)o.mn;
    for (uint32_t i = 0; i < e; i++) out[i] = v;
  } else if (o.nul)
    for (uint32_t i = 0; i < e; i++) {
      uint64_t q = fdiv(x[i], f), r = x[i] - q * m;
      x[i] = q, out[i] = r ? (W)(uint64_t)(o.mn + (int64_t)r) : L;
    }
  else if (vals)
    for (uint32_t i = 0; i < e; i++) {
      uint64_t q = fdiv(x[i], f), r = x[i] - q * m;
      x[i] = q, out[i] = vals[r];
    }
  else
    for (uint32_t i = 0; i < e; i++) {
      uint64_t q = fdiv(x[i], f), r = x[i] - q * m;
      x[i] = q, out[i] = (W)(uint64_t)(o.mn + (int64_t)r);
    }
}
static bool key_cols(K cols, const TupleCol* tc, const uint64_t* sk, const uint32_t* st, K first, int32_t T, K* out) {
  uint32_t nc = nn(cols);
  uint64_t m = nn(first);
  KeyOut* ko = (KeyOut*)calloc(nc, sizeof(KeyOut));
  if (!ko) return false;
  int lo = (int)nc;  // the columns read back are lo..nc-1 (those before a key ranked again stay out)
  for (int j = (int)nc - 1; j >= 0 && (tc[j].vals || tc[j].direct); j--) lo = j;
  bool ok = true;
  for (uint32_t j = 0; j < nc && ok; j++) {
    K col = pK(cols)[j];
    if ((int)j < lo || (!tc[j].vals && !tc[j].direct)) { ok = (out[j] = i1(col, mR(first))) != 0; continue; }
    int t = tc[j].vals ? tp(tc[j].vals) : tp(col);
    ok = (out[j] = an(m, t)) != 0;
    if (ok) ko[j] = {pG(out[j]), tc[j].vals ? (const void*)pG(tc[j].vals) : nullptr, tc[j].mn, tc[j].m,
                     fdiv_of(tc[j].m > 1 ? tc[j].m : 2), Tw[t] - 3, tc[j].nul != 0};
  }
  // the columns between lo and the end that are gathered still divide the keys
  for (uint32_t j = (uint32_t)lo; j < nc && ok; j++)
    if (!ko[j].out) ko[j].m = tc[j].m, ko[j].f = fdiv_of(tc[j].m > 1 ? tc[j].m : 2);
  if (ok && lo < (int)nc)
    pfor(m, T, [=](uint64_t a, uint64_t b, int32_t) {
      // a chunk of groups' keys at a time, one column after another from the last: each
      // column's loop is free of branches and its reads of distinct values overlap
      enum { KB = 2048 };
      uint64_t x[KB];
      for (uint64_t g0 = a; g0 < b; g0 += KB) {
        uint32_t e = (uint32_t)(b - g0 < (uint64_t)KB ? b - g0 : (uint64_t)KB);
        for (uint32_t i = 0; i < e; i++) x[i] = sk[st[g0 + i]];
        for (int j = (int)nc - 1; j >= lo; j--) {
          const KeyOut& o = ko[j];
          if (!o.out) {  // gathered: its rank only divides the key
            if (o.m > 1) for (uint32_t i = 0; i < e; i++) x[i] = fdiv(x[i], o.f);
            continue;
          }
          switch (o.w) {
            case 0: key_chunk<uint8_t>(o, x, e, g0); break;
            case 1: key_chunk<uint16_t>(o, x, e, g0); break;
            case 2: key_chunk<uint32_t>(o, x, e, g0); break;
            default: key_chunk<uint64_t>(o, x, e, g0);
          }
        }
      }
    });
  free(ko);
  return ok;
}

// (key columns; aggregates) of the groups in the tuples' order, 0 when memory runs out; consumes
// kb (keys in [0, M))
static K fold_sorted(K kb, uint64_t n, int32_t T, uint64_t M, K cols, const TupleCol* tc, const int* aggs, K vals,
                     const uint8_t* mask) {
  uint64_t* key = (uint64_t*)pJ(kb);
  // rows outside the mask sort last, after every kept key
  if (mask) pfor(n, T, [=](uint64_t a, uint64_t b, int32_t) { for (uint64_t i = a; i < b; i++) if (!mask[i]) key[i] = M; });
  int digits = 1;
  while (digits < 8 && (M >> (8 * digits))) digits++;
  uint64_t orx = M | (M - 1);
  for (int s = 1; s < 64; s <<= 1) orx |= orx >> s;
  uint64_t* k2 = (uint64_t*)gbig(n * 8);
  int32_t* p = k2 ? (int32_t*)gbig(n * 4) : 0;
  int32_t* p2 = p ? (int32_t*)gbig(n * 4) : 0;
  if (!p2) { gbfree(k2), gbfree(p), m0(kb); return 0; }
  pfor(n, T, [=](uint64_t a, uint64_t b, int32_t) { for (uint64_t i = a; i < b; i++) p[i] = (int32_t)i; });
  uint64_t* sk;
  const int32_t* perm = rdx_pairs<uint64_t, int32_t>(key, p, k2, p2, n, digits, T, &sk, &orx);
  uint64_t nv = n;
  if (mask) {  // the kept rows: those before the first sorted key of M
    uint64_t lo = 0, hi = n;
    while (lo < hi) { uint64_t md = (lo + hi) / 2; if (sk[md] < M) lo = md + 1; else hi = md; }
    nv = lo;
  }
  uint32_t* st;
  K first;
  bool ok = runs_of(sk, perm, nv, T, &st, &first);
  K r = 0;
  if (ok) {
    Runs R = {perm, st, (uint64_t)nn(first)};
    uint32_t k = nn(vals), nc = nn(cols);
    K* out = (K*)calloc(k + nc, sizeof(K));
    bool good = out != 0;
    for (uint32_t q = 0; q < k && good; q++) good = (out[q] = run_agg(&R, aggs[q], pK(vals)[q], T)) != 0;
    good = good && key_cols(cols, tc, sk, st, first, T, out + k);
    if (good) {
      K av = an(k, T_LIST), kv = an(nc, T_LIST);
      memcpy(pK(av), out, k * sizeof(K)), memcpy(pK(kv), out + k, nc * sizeof(K));
      r = an(2, T_LIST);
      pK(r)[0] = kv, pK(r)[1] = av;
    } else if (out) {
      for (uint32_t q = 0; q < k + nc; q++) if (out[q]) m0(out[q]);
    }
    free(out);
    gbfree(st), m0(first);
  }
  gbfree(k2), gbfree(p), gbfree(p2), m0(kb);
  return r;
}

K gkagC(K x) {
  // (key columns; aggregate names; value columns[; mask])
  if (isimm(x) || tp(x) != T_LIST || (nn(x) != 3 && nn(x) != 4)) { m0(x); return mR(ce[T_LIST]); }
  if (!(x = ag_vecs(x))) return 0;
  K cols = pK(x)[0], mk = nn(x) == 4 ? pK(x)[3] : 0;
  // no rows: the tuples' numbering of none (no group), by which the aggregates give theirs
  if (!isimm(cols) && tp(cols) == T_LIST && nn(cols) && !isimm(pK(cols)[0]) && tp(pK(cols)[0]) != T_LIST &&
      !_N(pK(cols)[0])) {
    K r = an(3, T_LIST);
    pK(r)[0] = an(0, T_INT), pK(r)[1] = an(0, T_LONG), pK(r)[2] = an(0, T_INT);
    m0(x);
    return r;
  }
  uint64_t n, M;
  int32_t T;
  uint32_t nc = isimm(cols) || tp(cols) != T_LIST ? 0 : nn(cols);
  TupleCol* tc = (TupleCol*)calloc(nc + 1, sizeof(TupleCol));
  K kb = tc ? gkey_tuples(cols, &n, &T, &M, tc) : 0;
  if (!kb) { free(tc); m0(x); return gkey_nomem() ? 0 : mR(ce[T_LIST]); }
  int aggs[16];
  bool fold = !gkag_off && !gkey_narrow(n, M) && aggs_ok(pK(x)[1], pK(x)[2], n, aggs);
  fold = fold && (!mk || (!isimm(mk) && (tp(mk) == T_BOOL || tp(mk) == T_BYTE) && _N(mk) == n));
  K cm = fold && mk && tp(mk) == T_BOOL ? ct(T_BYTE, mR(mk)) : 0;
  if (fold && mk && tp(mk) == T_BOOL && !cm) err_clear(), fold = false;
  K r = 0;
  if (fold) {
    r = fold_sorted(kb, n, T, M, cols, tc, aggs, pK(x)[2], mk ? pG(cm ? cm : mk) : nullptr);
    if (!r) err_clear();  // memory ran out: the caller's general path takes the query
  } else {
    // gkey's numbering of the tuples
    K c, o, f;
    if (!gkey_number(kb, n, T, M, &c, &o, &f)) {
      r = an(3, T_LIST);
      pK(r)[0] = c, pK(r)[1] = o, pK(r)[2] = f;
    }
  }
  for (uint32_t j = 0; j < nc; j++) if (tc[j].vals) m0(tc[j].vals);
  free(tc);
  if (cm) m0(cm);
  m0(x);
  return r ? r : !fold && gkey_nomem() ? 0 : mR(ce[T_LIST]);
}
