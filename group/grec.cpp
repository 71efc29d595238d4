// grec.cpp: the layout of the group records of the one-pass engines of several aggregates (see
// grec.h): each column's kind from the table's step, the units of its exact float sums, the
// accumulators' offsets, and first and last made the values at their rows.
#include "group/grec.h"
#include "language/apply.h"

bool grec_kinds(AgRecs* R, int e, const int* aggs, int k, const K* vals, uint64_t n) {
  if (k < 1 || k > GR_COLS) return false;
  R->k = k;
  for (int q = 0; q < k; q++) {
    int a = aggs[q];
    if (a < 0 || a >= AG_N) return false;
    const AggDef& d = ag_tab[a];
    K v = vals[q];
    R->col[q] = AgCol{0, 0, 0}, R->vals[q] = R->wts[q] = nullptr, R->off[q] = 0;
    if (ag_step[d.step].weighted) {  // (weights; values), each of n items
      if (!mk_wcols(a, e, v, n)) return false;
      R->kind[q] = ag_kind_of(d.step, true, d.fin == FN_RATIO, false);
      R->wts[q] = pG(pK(v)[0]), R->vals[q] = pG(pK(v)[1]), R->wt[q] = tp(pK(v)[0]), R->vt[q] = tp(pK(v)[1]);
      R->col[q].vw = 4;
      if (R->kind[q] == MK_NONE) return false;
      continue;
    }
    if (!ag_takes(a, e, isimm(v) ? 0 : tp(v))) return false;
    bool ff = !isimm(v) && tp(v) == T_FLOAT;
    R->kind[q] = ag_kind_of(d.step, ff, d.fin == FN_RATIO, false);
    if (R->kind[q] == MK_NONE) return false;
    if (!ag_step[d.step].reads && d.fin != FN_ROW) continue;  // count: the value is not read
    if (isimm(v) || _N(v) != n) return false;
    if (!ag_step[d.step].reads) continue;  // first and last: the rows, then the values at them
    R->vals[q] = pG(v), R->col[q].vw = ff ? 4 : wcode(tp(v));
  }
  return true;
}

bool grec_units(AgRecs* R, const K* vals, uint64_t n, int32_t T) {
  for (int q = 0; q < R->k; q++) {
    AgCol& c = R->col[q];
    bool nan = false;
    switch (R->kind[q]) {
      case MK_FSUM: case MK_AVG:
        if (c.vw == 4 && !gunit((const double*)R->vals[q], n, T, &c.ush, &nan)) return false;
        // an average of values without a null counts the group's rows
        if (R->kind[q] == MK_AVG && (c.vw == 4 ? !nan : c.vw < 3)) R->kind[q] = MK_AVGN;
        break;
      case MK_WSUM: case MK_WAVG:
        if (!gunit_w(pK(vals[q])[0], pK(vals[q])[1], n, T, &c.ush, R->kind[q] == MK_WAVG ? &c.ushw : nullptr))
          return false;
        break;
      case MK_CNT: case MK_ISUM: case MK_AVGN: case MK_MIN: case MK_MAX: case MK_FIRST: case MK_LAST: case MK_NONE:
        break;
    }
  }
  return true;
}

void grec_layout(AgRecs* R) {
  uint64_t rec = 8;
  for (int q = 0; q < R->k; q++) {
    uint32_t b = R->kind[q] == MK_NONE ? 0 : ag_kind[R->kind[q]].bytes;
    R->off[q] = b ? rec : 0, rec += b;
  }
  R->rec = rec;
}

bool grec_plain(const AgRecs* R) {
  for (int q = 0; q < R->k; q++)
    if (R->kind[q] == MK_NONE || !ag_step[ag_kind[R->kind[q]].step].exact || ag_kind[R->kind[q]].fsum) return false;
  return true;
}

template <AgKind K> static uint32_t entry1(const AgCol& c) {
  if constexpr (AgKd<K>::in == IN_VAL) return c.vw == 4 ? 8 : 1u << c.vw;
  else if constexpr (AgKd<K>::in == IN_PAIR) return 8 * AgKd<K>::npair;
  else return 0;
}
uint32_t grec_entry(const AgRecs* R, int q) {
  switch (R->kind[q]) {
#define X_(k, st, by, fs, doc) case MK_##k: return entry1<MK_##k>(R->col[q]);
    KORVI_KINDS(X_)
#undef X_
    case MK_NONE: break;
  }
  return 0;
}

int grec_res(const AgRecs* R, int q) {
  switch (R->kind[q]) {
#define X_(k, st, by, fs, doc) case MK_##k: return AgKd<MK_##k>::res(R->col[q]);
    KORVI_KINDS(X_)
#undef X_
    case MK_NONE: break;
  }
  return T_LONG;
}

bool grec_rowvals(const AgRecs* R, const K* vals, K a) {
  bool ok = true;
  for (int q = 0; q < R->k && ok; q++)
    if (R->kind[q] != MK_NONE && grec_res(R, q) == T_INT) {
      K v = i1(vals[q], pK(a)[q]);
      pK(a)[q] = v ? v : an(0, T_INT);
      ok = v != 0;
    }
  return ok;
}
