// over_fast.cpp: f/ of a numeric vector for the primitive arithmetic verbs: sums, products,
// differences, minimum and maximum computed directly; the other verbs folded item by item.
#include "arith/adverb_fast.h"
#include "arith/arith.h"
#include "arith/cast.h"
#include "arith/fast_common.h"
#include "arith/kern_reduce.h"
#include "language/apply.h"
#include "lists/lists.h"
#include "runtime/par.h"
#include "runtime/xsum.h"
#include <math.h>

// v as a float vector: itself, or a converted copy (a long 0N becomes NaN); 0 on failure
static K as_float(K v) {
  if (tp(v) == T_FLOAT) return mR(v);
  return ct(T_FLOAT, mR(v));
}

static K dexf(K verb, K s, K v) {
  if (s) m0(s);
  return las(mR(v));
}

static K admf(K verb, K s, K v) {
  int op = (int)(uint32_t)verb;
  int t = tp(v);
  uint32_t n = nn(v);
  if ((s && tp(s) == T_FA) || t == T_FLOAT) {
    double x = s ? seedf(s) : op == OP_ADD ? 0.0 : 1.0;
    if (s) m0(s);
    K f = as_float(v);
    if (!f) return 0;
    // a float sum is the exactly rounded sum of the items (NaN when one is NaN), whatever
    // their order and the thread count, as every grouped float sum is
    if (op == OP_MUL) for (uint32_t i = 0; i < n; i++) x *= pF(f)[i];
    else {
      bool nan;
      double e = xsum(pF(f), n, &nan);
      x = nan ? nanf64() : x + e;
    }
    m0(f);
    return af(x);
  }
  int64_t h = s ? seedj(s) : op == OP_ADD ? 0 : 1;
  if (s) m0(s);
  if (t == T_LONG) {
    h = op == OP_ADD ? addfZn(h, v) : mulfZn(h, v);
  } else {
    h = op == OP_ADD ? addfZ(h, v) : mulfZ(h, v);
  }
  return aint(h);
}

static bool has_null(K v) {
  if (tp(v) != T_LONG) return false;
  for (uint32_t i = 0; i < nn(v); i++)
    if (pJ(v)[i] == NJ) return true;
  return false;
}

static K subf(K verb, K s, K v) {
  int t = tp(v);
  uint32_t n = nn(v);
  if (n && has_null(v)) { if (s) m0(s); return aj(NJ); }
  if (t != T_FLOAT && (!s || tp(s) != T_FA)) {
    int64_t sum = addfZ(0, v);
    if (s) { int64_t a = seedj(s); m0(s); return aint(addw(a, (int64_t)(0 - (uint64_t)sum))); }
    if (!n) return ai(0);
    int64_t first = itemj(v, 0);
    return aint(addw(mulw(2, first), (int64_t)(0 - (uint64_t)sum)));
  }
  K f = as_float(v);
  if (!f) { if (s) m0(s); return 0; }
  double x;
  uint32_t i = 0;
  if (s) x = seedf(s), m0(s);
  else x = n ? pF(f)[i++] : 0.0;
  for (; i < n; i++) x -= pF(f)[i];
  m0(f);
  return af(x);
}

// the generic fold through the verb itself
static K gf(K verb, K s, K v) {
  uint32_t n = (uint32_t)_N(v), i = 0;
  K acc = s ? s : io(v, i++);
  if (!acc) return 0;
  for (; i < n; i++) {
    K nx = _2(verb, acc, ii(v, i));
    m0(acc);
    if (!nx) return 0;
    acc = nx;
  }
  return acc;
}

static K mmmf(K verb, K s, K v) {
  bool mx = (uint32_t)verb == OP_MAX;
  int t = tp(v);
  uint32_t n = nn(v);
  if (!s && t == T_FLOAT && n) {
    int nan = 0;
    double r = par_mm_f64(pF(v), n, mx, &nan);
    if (!nan) return af(r == 0 ? 0.0 : r);
  }
  if (t != T_FLOAT && (!s || tp(s) != T_FA)) {
    int64_t a = s ? seedj(s) : mx ? (n ? NJ : NJ + 1) : WJ;
    if (s) m0(s);
    if (n) a = mx ? maxfZ(a, v) : minfZ(a, v);
    return aint(a);
  }
  // order keys: NaN lowest, -0.0 equal to 0.0
  int64_t k = s ? fkey(seedf(s)) : n ? (mx ? NJ : WJ) : fkey(mx ? -INFINITY : INFINITY);
  if (s) m0(s);
  K f = as_float(v);
  if (!f) return 0;
  for (uint32_t i = 0; i < n; i++) {
    int64_t e = fkey(pF(f)[i]);
    k = mx ? (e > k ? e : k) : (e < k ? e : k);
  }
  m0(f);
  return af(fkey_inv(k));
}

typedef K (*Slot)(K, K, K);
static const Slot arf_arr[11] = {dexf, admf, subf, admf, gf, gf, mmmf, mmmf, gf, gf, gf};

K arf(K verb, K s, K v) {
  int op = (int)(uint32_t)verb;
  int t = tp(v);
  if (t == T_RANGE) {
    int64_t a = pJ(v)[0], b = pJ(v)[1];
    // minimum and maximum of a range are its ends: no need to build it
    if ((op == OP_MIN || op == OP_MAX) && b > a && (!s || is_int_atom(s))) {
      int64_t e = op == OP_MIN ? a : b - 1;
      if (s) {
        int64_t c = seedj(s);
        m0(s);
        e = op == OP_MIN ? (c < e ? c : e) : (c > e ? c : e);
      }
      return aint(e);
    }
    if (!s && op == OP_ADD) {
      int64_t n = (int64_t)((uint64_t)b - (uint64_t)a);
      int64_t r = (n & 1) ? mulw(addw(a, (n - 1) / 2), n) : mulw(n / 2, addw(addw(a, b), -1));
      return aint(r);
    }
    return redo(arf, verb, s, gZ(mR(v)));
  }
  if (t == T_BOOL) return redo(arf, verb, s, ct(T_BYTE, mR(v)));
  if (op < 0 || op > 10) { if (s) m0(s); return ed0(); }
  // a 0N seed of + - * gives 0N, as the atom rule and the item-by-item fold do
  if (s && tp(s) == T_JA && bxj(s) == NJ && t != T_FLOAT && op >= OP_ADD && op <= OP_MUL) {
    m0(s);
    return aj(NJ);
  }
  return arf_arr[op](verb, s, v);
}
