// amend_util.h: small helpers shared by the amend files (verb numbers, index atoms, the
// application of f to an item, the fold of @ over several index items).
#pragma once
#include "runtime/k.h"

// the verb number of a dyadic verb atom, -1 for anything else
static inline int dvn(K f) { return tp(f) == T_VERB2 ? (int)((uint32_t)f & 31) : -1; }
static inline bool isprim(K f) { int t = tp(f); return t == T_VERB1 || t == T_VERB2; }
// the position of an int, long or char atom (a char counts as its sign-extended code)
static inline int64_t ixat(K i) { return tp(i) == T_JA ? bxj(i) : (int64_t)ip(i); }

K apf(K f, K item, K* extra, int m);     // f[item; extra..] with nsq 0; item consumed
K afold(K* args, int n, bool squeeze);   // fold of @ over the index items; args[0] consumed
K arac(K x, K i, K y);                   // @[chars; positions; :; chars]; x consumed
