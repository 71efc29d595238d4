// globals.cpp: the globals table: keys of plain and dotted names, qualification with the current
// namespace, slot creation (locked while rc_sync is set), lock-free reads, the infix test
// of the parser and the q-sql rewrite hook.
#include "runtime/globals.h"
#include "runtime/srcmap.h"
#include "runtime/srcloc.h"
#include <stdio.h>
#include "language/apply.h"
#include <stdlib.h>

uint64_t gk[G_SLOTS];
K gv[G_SLOTS];
uint32_t gn;
int32_t gd;
uint8_t gfull;
__thread uint8_t groot;

// Hash index over the keys: open addressing, entries hold slot + 1 (0 empty). Written only
// under the append path, read lock-free: an entry is published after its slot's key.
enum : uint32_t { GH_SIZE = 2 * G_SLOTS };
static uint32_t gh[GH_SIZE];
static inline uint32_t ghash(uint64_t k) {
  k ^= k >> 33, k *= 0xff51afd7ed558ccdull, k ^= k >> 33;
  return (uint32_t)k & (GH_SIZE - 1);
}

int32_t gfindk(uint64_t key) {
  for (uint32_t h = ghash(key);; h = (h + 1) & (GH_SIZE - 1)) {
    uint32_t e = __atomic_load_n(&gh[h], __ATOMIC_ACQUIRE);
    if (!e) return -1;
    if (gk[e - 1] == key) return (int32_t)(e - 1);
  }
}

int32_t gik(uint64_t key) {
  SyncLock l(&g_alloc_mx);
  int32_t s = gfindk(key);
  if (s >= 0) return s;
  uint32_t n = __atomic_load_n(&gn, __ATOMIC_RELAXED);
  if (n == G_SLOTS) {
    __atomic_store_n(&gfull, 1, __ATOMIC_RELAXED);
    return GI_FULL;
  }
  gk[n] = key;
  __atomic_store_n(&gv[n], (K)0, __ATOMIC_RELAXED);
  uint32_t h = ghash(key);
  while (gh[h]) h = (h + 1) & (GH_SIZE - 1);
  __atomic_store_n(&gh[h], n + 1, __ATOMIC_RELEASE);
  __atomic_store_n(&gn, n + 1, __ATOMIC_RELEASE);
  return (int32_t)n;
}

// ---- keys -------------------------------------------------------------------------------------
static bool qual_start(int32_t id) {
  uint8_t c = (uint8_t)su(id)[0];
  return ((c | 32) >= 'a' && (c | 32) <= 'z') || c == 0xD0 || c == 0xD1;
}
static uint64_t qualify_key(uint64_t key, int qualify) {
  if (qualify && !(key >> 32) && gd && !groot && qual_start((int32_t)(uint32_t)key))
    key |= (uint64_t)(uint32_t)gd << 32;
  return key;
}

// A namespace is named without its leading ".", as \d selects it, so .ns.f and ns.f are one key
// and a name f written inside namespace ns reaches the same slot.
static uint64_t nskey(const char* ns, size_t n, int32_t last) {
  if (n && ns[0] == '.') ns++, n--;
  if (!n) return (uint32_t)last;
  return (uint64_t)(uint32_t)usn(ns, n) << 32 | (uint32_t)last;
}

uint64_t gkey(K name, int qualify) {
  int t = tp(name);
  if (t == T_SA) return qualify_key((uint32_t)ip(name), qualify);
  if (t != T_SYM || !nn(name)) return 0;
  uint32_t n = nn(name);
  const int32_t* p = pI(name);
  uint64_t key;
  if (n == 1) key = (uint32_t)p[n - 1];
  else {
    size_t len = 0;
    for (uint32_t i = 0; i + 1 < n; i++) len += sulen(p[i]) + 1;
    char small[512];
    char* b = len <= sizeof small ? small : (char*)malloc(len);
    if (!b) die("OOM");
    size_t o = 0;
    for (uint32_t i = 0; i + 1 < n; i++) {
      if (i) b[o++] = '.';
      size_t m = sulen(p[i]);
      memcpy(b + o, su(p[i]), m);
      o += m;
    }
    key = nskey(b, o, p[n - 1]);
    if (b != small) free(b);
  }
  return qualify_key(key, qualify);
}

uint64_t gkeyn(const char* s, size_t n, int qualify) {
  size_t dot = n;
  while (dot && s[dot - 1] != '.') dot--;
  int32_t last = usn(s + dot, n - dot);
  uint64_t key = dot ? nskey(s, dot - 1, last) : (uint32_t)last;
  return qualify_key(key, qualify);
}

int32_t gfind(K name) { return gfindk(gkey(name, 1)); }
int32_t gi(K name) { return gik(gkey(name, 1)); }

K gkname(uint64_t key) {
  int32_t ns = (int32_t)(key >> 32), nm = (int32_t)(uint32_t)key;
  if (!ns) return asym(nm);
  size_t a = sulen(ns), b = sulen(nm);
  char small[512];
  char* t = a + b + 1 <= sizeof small ? small : (char*)malloc(a + b + 1);
  if (!t) die("OOM");
  memcpy(t, su(ns), a);
  t[a] = '.';
  memcpy(t + a + 1, su(nm), b);
  K r = asym(usn(t, a + b + 1));
  if (t != small) free(t);
  return r;
}

// ---- reading -----------------------------------------------------------------------------------
K evg(int32_t slot) {
  int32_t id = (int32_t)(uint32_t)gk[slot];
  char name[40];
  size_t n = sulen(id);
  if (n > sizeof name - 1) n = sizeof name - 1;
  memcpy(name, su(id), n);
  name[n] = 0;
  return eunset(name);
}

K gget(int32_t slot) {
  K v = gval(slot);
  return v ? mR(v) : evg(slot);
}

void gset(int32_t slot, K v) {
  K old = __atomic_exchange_n(&gv[slot], v, __ATOMIC_ACQ_REL);
  m0(old);
}

static K gall() {
  uint32_t n = gcount(), c = 0;
  for (uint32_t i = 0; i < n; i++) c += gval(i) != 0;
  if (!c) return mkDict(mR(ce[T_SYM]), mR(ce[T_LIST]));
  K k = an(c, T_SYM), v = an(c, T_LIST);
  uint32_t j = 0;
  for (uint32_t i = 0; i < n && j < c; i++) {
    K x = gval(i);
    if (!x) continue;
    pI(k)[j] = ip(gkname(gk[i]));
    pK(v)[j++] = mR(x);
  }
  HD(k)->n = HD(v)->n = j;  // a value unset meanwhile leaves fewer
  if (!j) { HD(v)->n = 0; pK(v)[0] = mR(ce[T_CHAR]); }
  return mkDict(k, v);
}

K gg(K name) {
  if (tp(name) == T_SYM && !nn(name)) { m0(name); return gall(); }
  if (tp(name) != T_SA && tp(name) != T_SYM) return et(name);
  uint64_t key = gkey(name, 0);
  m0(name);
  int32_t s = gfindk(key);
  if (s >= 0) {
    K v = gval(s);
    if (v) return mR(v);
  }
  char nm[40];
  int32_t id = (int32_t)(uint32_t)key;
  size_t n = sulen(id);
  if (n > sizeof nm - 1) n = sizeof nm - 1;
  memcpy(nm, su(id), n);
  nm[n] = 0;
  // named by the value, not by the code: the signal words raise errors through this lookup,
  // so the error is not marked as an unset variable
  return err0(nm);
}

K gns(int32_t ns) {
  uint32_t n = gcount(), c = 0;
  for (uint32_t i = 0; i < n; i++) c += (int32_t)(gk[i] >> 32) == ns;
  K r = an(c, T_SYM);
  for (uint32_t i = 0, j = 0; i < n && j < c; i++)
    if ((int32_t)(gk[i] >> 32) == ns) pI(r)[j++] = (int32_t)(uint32_t)gk[i];
  return r;
}

// ---- the parser's infix test and the rewrite hook ---------------------------------------------
int ko_name_nonfn(const char* s, size_t n) {
  if (!n || n > 63) return 0;
  int32_t slot = gfindk(gkeyn(s, n, 1));
  if (slot < 0) return 0;
  K v = gval(slot);
  if (!v) return 0;
  if (v == 0x1e0000000000001eull || v == 0x1e0000000000001full) return 0;  // insert, each
  if (isimm(v) || !is_func(HD(v)->type)) return 1;
  return HD(v)->valence != 2;
}

// a rewrite longer than the caller's buffer, kept for this thread until its next rewrite: the
// statement is used whole, never cut (a cut where clause would change every row)
static __thread K rw_long;

const char* try_rewrite(const char* text, char* buf) { return try_rewrite_map(text, buf, 0); }

const char* try_rewrite_map(const char* text, char* buf, SrcMap** map) {
  if (map) *map = 0;
  if (rw_long) m0(rw_long), rw_long = 0;
  int32_t slot = gfindk((uint32_t)us("qrw"));
  if (slot < 0) return text;
  K f = gval(slot);
  if (!f) return text;
  mR(f);  // the hook may reassign qrw while it runs
  K recs;
  K r = srcmap_rewrite(f, aCz(text), &recs);
  m0(f);
  if (!r) {
    if (recs) m0(recs);
    return text;
  }
  const char* out = text;
  if (!isimm(r) && tp(r) == T_CHAR) {
    uint32_t n = nn(r);
    if (n < 512) {
      memcpy(buf, pC(r), n);
      buf[n] = 0;
      out = buf;
    } else {
      K z = an(n + 1, T_CHAR);
      memcpy(pC(z), pC(r), n);
      pC(z)[n] = 0;
      rw_long = z;
      out = pC(z);
    }
  }
  m0(r);
  if (recs && map && out != text) *map = srcmap_new(text, strlen(text), out, strlen(out), recs);
  else if (recs) m0(recs);
  return out;
}

// slot values at the library's load; the references keep those blocks (and so their
// addresses) alive, so an equal pointer means the slot was never reassigned
static K glib_vals[G_SLOTS];
static uint32_t glib_n;

static uint8_t grsv[G_SLOTS];  // the slots of the library's public words

void glib_mark() {
  for (uint32_t i = 0; i < glib_n; i++) m0(glib_vals[i]);
  glib_n = gcount();
  for (uint32_t i = 0; i < glib_n; i++) {
    K v = gval(i);
    glib_vals[i] = v ? mR(v) : 0;
  }
  memset(grsv, 0, sizeof grsv);
  int32_t w = gfindk(gkeyn("Q.words", 7, 0));
  K l = w >= 0 ? gval(w) : 0;
  if (l && !isimm(l) && tp(l) == T_SYM)
    for (uint32_t i = 0; i < nn(l); i++) {
      int32_t s = gfindk((uint32_t)pI(l)[i]);
      if (s >= 0 && gval(s)) grsv[s] = 1;
    }
}

bool greserved(int32_t slot) {
  if (slot < 0 || (uint32_t)slot >= gcount() || gk[slot] >> 32 || src_library_on()) return false;
  static int32_t o = us("o");
  return grsv[slot] || (int32_t)(uint32_t)gk[slot] == o;
}

bool gassign_ok(int32_t slot) {
  if (!greserved(slot)) return true;
  char b[ENAME_MAX + 1];
  snprintf(b, sizeof b, "assign: %s", su((int32_t)(uint32_t)gk[slot]));
  err0(b);
  return false;
}

bool glib_value(int32_t slot) {
  return (uint32_t)slot < glib_n && glib_vals[slot] && gval(slot) == glib_vals[slot];
}

bool glib_slot(int32_t slot) { return (uint32_t)slot < glib_n; }

void glib_roots(void (*f)(K, int), int d) {
  for (uint32_t i = 0; i < glib_n; i++) f(glib_vals[i], d);
}

void gclear_for_tests() {
  for (uint32_t i = 0; i < glib_n; i++) m0(glib_vals[i]);
  glib_n = 0;
  uint32_t n = gcount();
  for (uint32_t i = 0; i < n; i++) m0(__atomic_exchange_n(&gv[i], (K)0, __ATOMIC_ACQ_REL));
  memset(gh, 0, sizeof gh);
  memset(grsv, 0, sizeof grsv);
  __atomic_store_n(&gn, 0u, __ATOMIC_RELEASE);
  gd = 0, gfull = 0;
}
