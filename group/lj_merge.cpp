// lj_merge.cpp: the builtin `ljm`, one column of a left join that the right table shares with
// the left: (i; v; x) gives for each row j of x v's item at row i[j] when i[j] is a row of v,
// else x's own item, in one pass over the pool that writes each result item once. Integer
// columns of any widths merge at the wider width, or at v's when every row is found (what a
// gather of v gives); any other column needs v and x of one type; two general lists merge on
// the calling thread (their items are counted references) and are squeezed as an amend's
// result is. Other columns, index vectors of another type or length, decline with the empty
// general list.
#include "runtime/k.h"
#include "runtime/par.h"
#include "arith/cast.h"
#include <type_traits>

// a column's items at its storage width: 8, 16, 32 or 64 bits
template <class F> static auto bywidth(int t, F f) {
  switch (Tw[t]) {
    case 3: return f((const int8_t*)0);
    case 4: return f((const int16_t*)0);
    case 5: return f((const int32_t*)0);
    default: return f((const int64_t*)0);
  }
}

struct LjMerge {
  const void *i, *v, *x;
  void* r;
  uint64_t nv, n;
  uint32_t T;
  bool gather;          // every row found: v's items only, x is not read
  uint64_t hits[64];
};

// rows a..b-1: the found ones from v (integers widened to R), the others from x; no branch on
// the outcome, v's first item read in place of a missing row
template <class I, class V, class X, class R>
static uint64_t merge_rows(const I* ix, const V* v, uint64_t nv, const X* x, R* r, uint64_t a, uint64_t b) {
  uint64_t h = 0;
  for (uint64_t j = a; j < b; j++) {
    uint64_t k = (uint64_t)(int64_t)ix[j];
    bool in = k < nv;
    R fv = (R)v[in ? k : 0], fx = (R)x[j];
    r[j] = in ? fv : fx;
    h += in;
  }
  return h;
}
template <class I, class V>
static void gather_rows(const I* ix, const V* v, V* r, uint64_t a, uint64_t b) {
  for (uint64_t j = a; j < b; j++) r[j] = v[(uint64_t)(int64_t)ix[j]];
}

template <class I, class V, class X> static void ljm_job(void* c, int32_t t) {
  LjMerge* m = (LjMerge*)c;
  uint64_t a = m->n * (uint32_t)t / m->T, b = m->n * (uint32_t)(t + 1) / m->T;
  if (m->gather) {
    gather_rows((const I*)m->i, (const V*)m->v, (V*)m->r, a, b);
    return;
  }
  typedef std::conditional_t<(sizeof(V) > sizeof(X)), V, X> R;
  m->hits[t] = merge_rows((const I*)m->i, (const V*)m->v, m->nv, (const X*)m->x, (R*)m->r, a, b);
}

// runs the merge (or the gather) of index type ti, v of type tv and x of type tx; the hits
static uint64_t ljm_run(LjMerge* m, int ti, int tv, int tx) {
  int32_t T = par_thread_count(m->n);
  m->T = (uint32_t)T;
  ParJob job = bywidth(ti, [&](auto i) {
    return bywidth(tv, [&](auto v) {
      return bywidth(tx, [&](auto x) -> ParJob {
        typedef std::remove_cv_t<std::remove_pointer_t<decltype(i)>> I;
        typedef std::remove_cv_t<std::remove_pointer_t<decltype(v)>> V;
        typedef std::remove_cv_t<std::remove_pointer_t<decltype(x)>> X;
        return ljm_job<I, V, X>;
      });
    });
  });
  par_run(T, job, m);
  uint64_t h = 0;
  for (int32_t t = 0; t < T; t++) h += m->hits[t];
  return h;
}

// two general lists: each item a new reference, the result squeezed; x itself when nothing is found
template <class I> static K merge_lists(const I* ix, K v, K x, uint64_t n) {
  uint64_t nv = nn(v), h = 0;
  K r = an((uint32_t)n, T_LIST);
  for (uint64_t j = 0; j < n; j++) {
    uint64_t k = (uint64_t)(int64_t)ix[j];
    bool in = k < nv;
    pK(r)[j] = mR(in ? pK(v)[k] : pK(x)[j]);
    h += in;
  }
  if (h) return sqz(r);
  m0(r);
  return mR(x);
}

static bool intcol(int t) { return t >= T_BYTE && t <= T_LONG; }
// fixed-width columns merged item by item: integers, floats, chars, symbols, temporal vectors
static bool flatcol(int t) { return t >= T_BYTE && t <= T_TSPAN; }

K ljmC(K a) {
  if (tp(a) != T_LIST || nn(a) != 3) return et(a);
  K i = pK(a)[0], v = pK(a)[1], x = pK(a)[2];
  int ti = tp(i), tv = tp(v), tx = tp(x);
  bool index = !isimm(i) && intcol(ti) && !isimm(x) && nn(i) == nn(x);  // rows at any integer width
  if (index && tv == T_LIST && tx == T_LIST && nn(x)) {
    K r = bywidth(ti, [&](auto z) { return merge_lists((decltype(z))(uintptr_t)i, v, x, nn(x)); });
    m0(a);
    return r;
  }
  bool ok = index && !isimm(v) && flatcol(tv) && flatcol(tx) &&
            (tv == tx || (intcol(tv) && intcol(tx)));
  if (!ok) { m0(a); return mR(ce[T_LIST]); }
  uint64_t n = nn(x), nv = nn(v);
  if (!nv || !n) { K r = mR(x); m0(a); return r; }  // nothing found: x as it stands
  int tr = tv > tx ? tv : tx;  // integer types are numbered by width
  K r = an((uint32_t)n, tr);
  LjMerge m{pG(i), pG(v), pG(x), pG(r), nv, n, 0, false, {}};
  uint64_t h = ljm_run(&m, ti, tv, tx);
  if (!h) { m0(r); r = mR(x); }
  else if (h == n && tr != tv) {  // every row found in a narrower v: v's width, as a gather gives
    m0(r);
    r = an((uint32_t)n, tv);
    m.r = pG(r), m.gather = true;
    ljm_run(&m, ti, tv, tv);
  }
  if (tp(r) == T_CHAR && r != x) {  // blanks after the last item to the next 32 bytes, as gathers leave
    uint64_t e = (n + 31) & ~(uint64_t)31;
    memset(pC(r) + n, ' ', e - n);
  }
  m0(a);
  return r;
}
