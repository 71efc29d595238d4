// agtab.cpp: the table of grouped aggregates (one record per aggregate, see agtab.h), the
// question every engine asks of it, and the builtin `agl` that lists it for the library.
#include "group/agtab.h"
#include "group/agthresh.h"
#include <string.h>
#include "runtime/sym.h"

const char* const ag_engine_name[EN_N] = {"gagg", "gmany", "gkag", "gtop", "pagg", "ppart", "gcvm", "gmed", "wj", "gradix", "gdc"};

#define NUM "xhijf"
#define ANY "*"
// integer starts of min and max, and those of floats as order keys (+inf and -inf)
#define IMIN AG_IMIN
#define IMAX AG_IMAX
#define FMIN AG_FMIN
#define FMAX AG_FMAX
#define SKIP "skipped"
#define Z0 "counts as 0.0; a float result is never -0.0"
#define WRAP "wraps modulo 2^64"
#define NOI "-"

// The rest of each aggregate's row, by its code: the value types each engine takes (gagg gmany
// gkag gtop pagg ppart gcvm gmed wj gradix), the start values i0 i0f f0, and the rules for nulls,
// -0.0, the empty group and overflow. A code of KORVI_AGGS without its row does not compile.
#define ROW_SUM {NUM, NUM, NUM, 0, "jf", NUM, 0, "f", NUM, NUM}, 0, 0, 0.0, SKIP, Z0, "0 (0.0 for floats)", WRAP
#define ROW_COUNT {ANY, ANY, ANY, 0, ANY, ANY, 0, 0, ANY, ANY}, 0, 0, 0.0, "counted", "counted", "0", NOI
#define ROW_MIN {NUM, NUM, NUM, 0, "jf", NUM, 0, 0, NUM, NUM}, IMIN, FMIN, __builtin_inf(), SKIP, Z0, "0W (0w for floats)", NOI
#define ROW_MAX {NUM, NUM, NUM, 0, "jf", NUM, 0, 0, NUM, NUM}, IMAX, FMAX, -__builtin_inf(), SKIP, Z0, "-0W (-0w for floats)", NOI
#define ROW_AVG {NUM, NUM, NUM, 0, "jf", NUM, 0, NUM, NUM, NUM}, 0, 0, 0.0, SKIP, Z0, "0n", "summed exactly as floats"
#define ROW_FIRST {ANY, ANY, ANY, 0, "ijf", ANY, 0, 0, NUM, ANY}, 0, 0, 0.0, "kept", "kept", "never empty", NOI
#define ROW_LAST {ANY, ANY, ANY, 0, "ijf", ANY, 0, 0, NUM, ANY}, 0, 0, 0.0, "kept", "kept", "never empty", NOI
#define ROW_MED {0, 0, NUM, 0, 0, 0, 0, "jf", 0, 0}, 0, 0, 0.0, SKIP, Z0, "0n", NOI
#define ROW_WSUM {0, "f", "f", 0, "f", NUM, 0, "f", 0, "f"}, 0, 0, 0.0, "a pair with a null skipped", Z0, "0.0", NOI
#define ROW_WAVG {0, NUM, NUM, 0, "jf", NUM, 0, NUM, 0, NUM}, 0, 0, 0.0, "a pair with a null skipped", Z0, "0n", NOI
#define ROW_VAR {0, 0, NUM, 0, "f", NUM, 0, NUM, 0, 0}, 0, 0, 0.0, SKIP, Z0, "0n", NOI
#define ROW_DEV ROW_VAR
#define ROW_SVAR ROW_VAR
#define ROW_SDEV ROW_VAR
#define ROW_COV {0, 0, 0, 0, 0, 0, NUM, 0, 0, 0}, 0, 0, 0.0, "a pair with a null skipped", Z0, "0n", NOI
#define ROW_SCOV ROW_COV
#define ROW_COR ROW_COV

const AggDef ag_tab[AG_N] = {
#define X_(c, nm, na, st, cb, fn, rs) {nm, na, ST_##st, CB_##cb, FN_##fn, rs, ROW_##c},
    KORVI_AGGS(X_)
#undef X_
};

// gagg and the engines by one key take integer and symbol keys (the library gives temporal
// keys as their counts of units and float keys as longs equal where = takes the floats as
// equal); gkag and gkey, several keys, also chars, floats and temporal values themselves
#define K1 "xhijS"
#define KN "xhijfCSDTNHJYE"
const EngDef en_tab[EN_N] = {
    {K1, 0, 0},                     // gagg
    {K1, 0, 0},                     // gmany
    {KN, 0, 0},                     // gkag
    {K1, "xhijfDTNHJYE", 65536},    // gtop: integers, floats and temporal values sorted
    {0, 0, 0},                      // pagg: the partitions' enumerated columns and the partition column
    {0, 0, 0},                      // ppart
    {K1, 0, 0},                     // gcvm
    {K1, 0, 0},                     // gmed
    {0, 0, 0},                      // wj
    {K1, 0, 0},                     // gradix
    {K1, "xhijfbCSDTNHJYE", 0},     // gdc: the distinct values of any of these counted
};

char ag_tletter(int t) {
  static const char L[T_TSPAN + 1] = {0, 0, 0, 'b', 'x', 'h', 'i', 'j', 'f', 'C', 'S', 'D', 'T', 'N', 'H', 'J', 'Y', 'E'};
  return t >= 0 && t <= T_TSPAN ? L[t] : 0;
}

bool ag_key(int e, int t) {
  char c = ag_tletter(t);
  return e >= 0 && e < EN_N && en_tab[e].keys && c && strchr(en_tab[e].keys, c);
}

int ag_find(const char* s) {
  for (int a = 0; a < AG_N; a++)
    if (!strcmp(s, ag_tab[a].name)) return a;
  return -1;
}

char ag_letter(int t) {
  switch (t) {
    case T_BYTE: return 'x';
    case T_SHORT: return 'h';
    case T_INT: return 'i';
    case T_LONG: return 'j';
    case T_FLOAT: return 'f';
    default: return 0;
  }
}

int ag_wjcode(int a) {
  for (int c = 0; c < WJ_N; c++)
    if (wj_ag[c] == a) return c;
  return -1;
}

bool ag_takes(int a, int e, int t) {
  if (a < 0 || a >= AG_N || e < 0 || e >= EN_N) return false;
  const char* on = ag_tab[a].on[e];
  if (!on) return false;
  if (*on == '*') return true;
  char c = ag_letter(t);
  return c && strchr(on, c);
}

// a vector of n items of type t (the shared empty one for none)
static K vec(uint32_t n, int t) { return n ? an(n, t) : mR(ce[t]); }
static K text(const char* s, size_t n) { return n ? aCn(s, n) : mR(ce[T_CHAR]); }

// `agl 0`: one row per aggregate, in code order, with the columns
//   name    symbol       the library's word (`sum)
//   code    long         the one number every engine takes for it (its row)
//   nargs   long         value columns, 1 or 2
//   types   char vector  the type letters of the value columns it takes on some engine (x h i j
//                        f: byte, short, int, long, float; "*" any list)
//   engines symbols      the engines that take it: gagg gmany gkag gtop pagg ppart gcvm gmed wj
//                        gradix (gdc, the counts of distinct values, takes none of them)
//   etypes  general list for each engine of engines, the letters it takes there
//   comb    symbol       how two partial states combine: sum min max first last moments
//                        values none
//   fin     symbol       how a state finishes: self ratio row med var dev svar sdev cov scov
//                        cor (ratio: a sum over a count, or weighted over the weights' sum)
//   res     char         result type: n the values' kind, j long, f float, = the values' type
//   nulls negz empty ovf  char vectors: the rules for nulls, -0.0, empty groups, overflow
//   e0      atoms        its value over no values of an integer column, the finish of its start
//                        state: a long (0 sum, count; 0W min; -0W max; 0N first, last: no row)
//                        or a float (0.0 wsum; 0n of a ratio or a moment)
//   wjc     long         the builtin wj's code for it (0 first 1 last 2 min 3 max 4 sum 5 avg
//                        6 count), -1 where wj does not take it
// `agl 1`: one row per engine, in the order of the engines' codes, with the columns
//   name    symbol       the engine's name
//   keys    char vector  the type letters of the key columns it groups by (x h i j f b C S D T
//                        N H J Y E; see agtab.h), empty for the engines over partitions and
//                        windows
//   vals    char vector  the letters of the values it sorts (gtop) or whose distinct values
//                        it counts (gdc), else empty
//   most    long         the most items of a group's list it gives (0: no limit)
//   least   long         the fewest rows of a call in one pass (0: any)
// Any other argument: 'type.
static K agl_engines() {
  static const char* const cols[] = {"name", "keys", "vals", "most", "least"};
  K names = an(5, T_SYM);
  for (int c = 0; c < 5; c++) pI(names)[c] = us(cols[c]);
  K nm = an(EN_N, T_SYM), ks = an(EN_N, T_LIST), vs = an(EN_N, T_LIST), ms = an(EN_N, T_LONG), ls = an(EN_N, T_LONG);
  for (int e = 0; e < EN_N; e++) {
    const EngDef& d = en_tab[e];
    pI(nm)[e] = us(ag_engine_name[e]), pJ(ms)[e] = (int64_t)d.most, pJ(ls)[e] = e == EN_GMANY ? (int64_t)ag_th.rows : 0;
    pK(ks)[e] = text(d.keys ? d.keys : "", d.keys ? strlen(d.keys) : 0);
    pK(vs)[e] = text(d.vals ? d.vals : "", d.vals ? strlen(d.vals) : 0);
  }
  K cl = an(5, T_LIST);
  pK(cl)[0] = nm, pK(cl)[1] = ks, pK(cl)[2] = vs, pK(cl)[3] = ms, pK(cl)[4] = ls;
  return aM(names, cl);
}
// The value of aggregate d over no values of an integer column: its start state finished.
static K ag_none(const AggDef& d) {
  switch (d.fin) {
    case FN_SELF: return d.res == 'f' ? af(d.f0) : aint(d.i0);  // (an int atom where it fits, as words give it)
    case FN_ROW: return aint(NJ);  // no row: the null
    case FN_RATIO: case FN_MED: case FN_VAR: case FN_DEV: case FN_SVAR: case FN_SDEV: case FN_COV: case FN_SCOV:
    case FN_COR: return af(nanf64());
  }
  return af(nanf64());
}
static int agl_arg(K x) {
  int64_t v = x == ai(0) ? 0 : x == ai(1) ? 1 : (tp(x) == T_JA && !isimm(x)) ? bxj(x) : -1;
  return v == 0 || v == 1 ? (int)v : -1;
}
K aglC(K x) {
  int w = agl_arg(x);
  if (w < 0) return et(x);
  m0(x);
  if (w == 1) return agl_engines();
  static const char* const cols[] = {"name", "code", "nargs", "types", "engines", "etypes", "comb", "fin", "res",
                                     "nulls", "negz", "empty", "ovf", "e0", "wjc"};
  enum { NC = sizeof cols / sizeof *cols };
  K names = an(NC, T_SYM);
  for (int c = 0; c < NC; c++) pI(names)[c] = us(cols[c]);
  K nm = an(AG_N, T_SYM), code = an(AG_N, T_LONG), na = an(AG_N, T_LONG), ty = an(AG_N, T_LIST),
    en = an(AG_N, T_LIST), et_ = an(AG_N, T_LIST), cb = an(AG_N, T_SYM), fn = an(AG_N, T_SYM), rs = an(AG_N, T_CHAR);
  K rules[4] = {an(AG_N, T_LIST), an(AG_N, T_LIST), an(AG_N, T_LIST), an(AG_N, T_LIST)};
  K e0 = an(AG_N, T_LIST), wc = an(AG_N, T_LONG);
  for (int a = 0; a < AG_N; a++) {
    const AggDef& d = ag_tab[a];
    pI(nm)[a] = us(d.name), pJ(code)[a] = a, pJ(na)[a] = d.nargs, pI(cb)[a] = us(ag_comb_name[d.comb]);
    pI(fn)[a] = us(ag_fin_name[d.fin]);
    pC(rs)[a] = d.res;
    char tl[8] = {0};
    int ne = 0;
    for (int e = 0; e < EN_N; e++) {
      if (!d.on[e]) continue;
      ne++;
      for (const char* p = d.on[e]; *p; p++)
        if (!strchr(tl, *p) && strlen(tl) < 7) tl[strlen(tl)] = *p;
    }
    // the letters in one order: * first, then x h i j f
    char ord[8] = {0};
    int o = 0;
    for (const char* p = "*xhijf"; *p; p++)
      if (strchr(tl, *p)) ord[o++] = *p;
    pK(ty)[a] = text(ord, (size_t)o);
    K es = vec((uint32_t)ne, T_SYM), el = vec((uint32_t)ne, T_LIST);
    for (int e = 0, q = 0; e < EN_N; e++)
      if (d.on[e]) pI(es)[q] = us(ag_engine_name[e]), pK(el)[q++] = text(d.on[e], strlen(d.on[e]));
    pK(en)[a] = es, pK(et_)[a] = el;
    const char* r[4] = {d.nulls, d.negz, d.empty, d.ovf};
    for (int k = 0; k < 4; k++) pK(rules[k])[a] = text(r[k], strlen(r[k]));
    pK(e0)[a] = ag_none(d), pJ(wc)[a] = ag_wjcode(a);
  }
  K cl = an(NC, T_LIST);
  K v[NC] = {nm, code, na, ty, en, et_, cb, fn, rs, rules[0], rules[1], rules[2], rules[3], e0, wc};
  for (int c = 0; c < NC; c++) pK(cl)[c] = v[c];
  return aM(names, cl);
}
