// sysbi.h: state of the interpreter builtins that other parts read: the memo cache of qmc and
// the per-thread environment slot of qes/qeg (both are roots of the heap check).
#pragma once
#include "runtime/k.h"

enum : int { QMC_SLOTS = 16, QMC_KEYS = 64 };
extern int32_t qmn[QMC_SLOTS];          // entries per slot (atomic loads and stores)
extern K qmk[QMC_SLOTS][QMC_KEYS];      // keys of each slot in insertion order
extern K qmv[QMC_SLOTS][QMC_KEYS];      // values, parallel to the keys
extern __thread K qenv;                 // the thread's environment slot (0 = empty), owned

// builtins (each consumes its argument)
K qp(K x); K qt(K x); K qa(K x); K qe(K x); K qjs(K x); K qfb(K x); K qmcT(K x); K nsdT(K x);
K qech(K x); K qesT(K x); K qegT(K x); K qins(K x);
