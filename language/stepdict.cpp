// stepdict.cpp: assignment into a step dict (a dict with the sorted attribute, looked up by the
// last key not above the index): existing keys may be assigned and the dict stays a step dict,
// shared or not; a new key raises 'step when its type fits the keys and 'type otherwise.
#include "language/amend.h"
#include "language/amend_util.h"
#include "language/apply.h"
#include "lists/lists.h"
#include "lists/find.h"
#include "language/verbs.h"

// the common atom type of a general list's items, 1 when they differ or it is empty
int ixku(K k) {
  uint32_t n = nn(k);
  if (tp(k) != T_LIST || !n) return 1;
  int t = tp(pK(k)[0]);
  if (t < T_IA) return 1;
  for (uint32_t j = 1; j < n; j++)
    if (tp(pK(k)[j]) != t) return 1;
  return t;
}

// whether an index of type t conforms to keys of type c
int ixkf(int c, int t) {
  if (c >= T_IA) return t == c || ((c == T_IA || c == T_JA) && (t == T_IA || t == T_JA));
  if (c >= T_RANGE && c <= T_LONG) return t == T_IA || t == T_JA || (t >= T_RANGE && t <= T_LONG);
  if (c == T_SYM || c == T_CHAR || c == T_FLOAT) return t == c || t == c + 14;
  if (is_temporal_vec(c)) return t == c || t == c + 22;
  return 1;
}

int ixsk(K x, K i) {
  if (tp(x) != T_DICT || attr(x) != A_SORTED || i == NIL) return 0;
  int ti = tp(i);
  if (ti < T_IA && _N64(i) == 0) return 0;
  // the key at the first level, whatever the depth: a deeper path into a new key appends it
  // as surely as a one-level one
  K key = ti < T_IA ? io(i, 0) : mR(i);
  if (key == NIL) return 0;
  K keys = pK(x)[0];
  K p = fnd(keys, mR(key));
  if (!p) { err_clear(); m0(key); return 0; }  // the amend that follows meets the error
  bool found = true;
  uint64_t n = _N64(keys);
  if (tp(p) >= T_IA) found = (uint64_t)ixat(p) < n;
  else
    for (uint64_t j = 0; j < nn(p) && found; j++) found = (uint64_t)ixe(p, j) < n;
  m0(p);
  if (found) { m0(key); return 0; }
  int c = tp(keys) == T_LIST ? ixku(keys) : tp(keys), tk = tp(key);
  bool ok;
  if (tk == T_LIST) {
    ok = true;
    for (uint32_t j = 0; j < nn(key) && ok; j++) ok = ixkf(c, tp(pK(key)[j]));
  } else {
    ok = ixkf(c, tk);
  }
  m0(key);
  err0(ok ? "step" : "type");
  return 1;
}

// after an amend of step dict x succeeded: the result keeps the attribute when its keys are
// the same keys
K ixsr(K r, K keys) {
  if (r && tp(r) == T_DICT && !isimm(r) && HD(r)->rc == 1 && mtc_(pK(r)[0], keys)) HD(r)->attr = A_SORTED;
  return r;
}

__thread K ixmk;

int ixsq(K x, K i, const uint8_t* kinds, const int64_t* pos, int levels) {
  if (levels == 1 && kinds[0] == 1 && tp(x) == T_DICT && (uint64_t)pos[0] < _N64(pK(x)[0])) {
    if (tp(pK(x)[0]) != T_SYM) return 0;
    int ti = tp(i);
    if (ti == T_SA || ti == T_SYM || (ti == T_LIST && nn(i) && tp(pK(i)[0]) == T_SA)) return 0;
  }
  return ixsk(x, i);
}

int ixs8(K x, K* args, int n, int gen, uint8_t* kinds, int64_t* pos, int levels) {
  if (levels == 0 && !gen && n == 4 && tp(x) == T_DICT && dvn(args[2]) == V_COLON) {
    levels = ixkn(x, args[1], kinds, pos);
    if (levels < 0) { err_clear(); levels = 0; }
  }
  if (ixsq(x, args[1], kinds, pos, levels)) {
    if (levels > 0 && kinds[levels - 1] == 9) m0((K)pos[levels - 1]);
    return -5;
  }
  return levels;
}
