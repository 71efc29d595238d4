// qmc.cpp: the builtin qmc, a process-wide memo cache for library code: 16 slots of at most
// 64 (key, value) pairs found by deep match; a slot that is full is cleared whole by the next
// store of a new key.
#include "runtime/sysbi.h"
#include "lists/lists.h"

int32_t qmn[QMC_SLOTS];
K qmk[QMC_SLOTS][QMC_KEYS];
K qmv[QMC_SLOTS][QMC_KEYS];

static inline K ld(K* p) { return __atomic_load_n(p, __ATOMIC_ACQUIRE); }
static inline void st(K* p, K v) { __atomic_store_n(p, v, __ATOMIC_RELEASE); }

// (slot; key) looks up: a one-item list of the value, or the empty list when absent;
// (slot; key; value) stores: the value
K qmcT(K x) {
  if (tp(x) != T_LIST || (nn(x) != 2 && nn(x) != 3)) return et(x);
  K s = pK(x)[0];
  if (tp(s) != T_IA || ip(s) < 0 || ip(s) >= QMC_SLOTS) return et(x);
  int sl = ip(s);
  K key = pK(x)[1];
  bool store = nn(x) == 3;
  SyncLock lk(&g_parse_mx);
  int32_t n = __atomic_load_n(&qmn[sl], __ATOMIC_ACQUIRE), i = 0;
  while (i < n && !mtc_(ld(&qmk[sl][i]), key)) i++;
  K r;
  if (!store) r = i < n ? aA1(mR(ld(&qmv[sl][i]))) : mR(ce[T_LIST]);
  else {
    K v = pK(x)[2];
    if (i < n) {
      K old = ld(&qmv[sl][i]);
      st(&qmv[sl][i], mR(v));
      m0(old);
    } else {
      if (n == QMC_KEYS) {
        __atomic_store_n(&qmn[sl], 0, __ATOMIC_RELEASE);
        for (int j = 0; j < QMC_KEYS; j++) {
          m0(ld(&qmk[sl][j])), m0(ld(&qmv[sl][j]));
          st(&qmk[sl][j], 0), st(&qmv[sl][j], 0);
        }
        n = 0;
      }
      st(&qmk[sl][n], mR(key));
      st(&qmv[sl][n], mR(v));
      __atomic_store_n(&qmn[sl], n + 1, __ATOMIC_RELEASE);
    }
    r = mR(v);
  }
  m0(x);
  return r;
}
