// consts.cpp: constructors, copy-on-write and resizing, and the start-up constants made by
// kinit: the shared empty value of each type, the typed nulls and the constant list.
#include "runtime/k.h"
#include <unistd.h>

// Values live in reference-counted blocks, which mut and resize alter in place only when the count
// is 1. Both take over the caller's reference and hand back one that may name another block, so
// the old handle must not be used afterwards. A list of no items still keeps a prototype in slot
// 0, which copying and growing have to account for. kinit has to run first, since aA0 and aE read
// the shared empties it fills.
K ce[40];
K cn[40];
K cns;
uint64_t pg = 4096;

K aA0(uint32_t n) {
  K x = an(n, T_LIST);
  // The block is allocated for n items, then its length is set to 0; slot 0 holds the prototype
  // until resize drops it.
  HD(x)->n = 0;
  pK(x)[0] = mR(ce[T_CHAR]);
  return x;
}

K aA1(K x) {
  K r = an(1, T_LIST);
  pK(r)[0] = x;
  return r;
}

// Stores a and b without adding references, so the caller's references pass to the pair.
static K pair(int t, K a, K b) {
  K r = an(2, t);
  pK(r)[0] = a, pK(r)[1] = b;
  return r;
}
K aM(K names, K cols) { return pair(T_TABLE, names, cols); }
K mkDict(K keys, K vals) { return pair(T_DICT, keys, vals); }

K aCn(const char* s, size_t n) {
  K r = an((uint32_t)n, T_CHAR);
  if (n) memcpy(pC(r), s, n);
  return r;
}
K aCz(const char* s) { return aCn(s, strlen(s)); }

K aE(int64_t start, int64_t end) {
  if (start == end) return mR(ce[T_BYTE]);
  K r = an(2, T_RANGE);
  pJ(r)[0] = start, pJ(r)[1] = end;
  return r;
}

K abox(int t, int64_t bits) {
  K r = an(1, t);
  pJ(r)[0] = bits;
  return r;
}
K aj(int64_t v) { return abox(T_JA, v); }
K af(double v) {
  K r = an(1, T_FA);
  pF(r)[0] = v;
  return r;
}

// copy the header fields that describe a function value or parse node
static inline void copy_meta(K to, K from) {
  BlockHeader *d = HD(to), *s = HD(from);
  d->srco = s->srco, d->srcpos = s->srcpos, d->adverb = s->adverb, d->valence = s->valence;
}

K mut(K x) {
  if (isimm(x)) return x;
  BlockHeader* h = HD(x);
  if (h->rc == 1) {
    h->attr = 0;
    row1_drop(x);
    return x;
  }
  int t = h->type;
  uint32_t n = h->n;
  K r = an(n, t);
  copy_meta(r, x);
  // An empty list counts as one item here, so that its prototype is copied and gets its own
  // reference.
  uint64_t items = (t == T_LIST && n == 0) ? 1 : n;
  memcpy(pG(r), pG(x), vbytes(t, items));
  if (listlike(t)) mRn((uint32_t)items, pK(r));
  m0(x);
  return r;
}

// x resized to n items; with soft, 0 (x released, 'wsfull) when the new block cannot be mapped
static K resize(uint32_t n, K x, bool soft) {
  BlockHeader* h = HD(x);
  int t = h->type;
  uint32_t old = h->n;
  bool lst = listlike(t);
  if (lst && old == 0 && n > 0 && h->rc == 1) {
    // an empty list's prototype is dropped once the list gets items
    K p = pK(x)[0];
    pK(x)[0] = 0;
    m0(p);
  }
  // A block of class cls spans 64 << cls bytes, 64 of them not for items: class 2 gives 256 - 64 =
  // 192 bytes, or 24 list slots.
  if (h->rc == 1 && vbytes(t, n) <= ((uint64_t)64 << h->cls) - 64 && h->cls) {
    h->n = n, h->attr = 0;
    if (lst && n > old) memset(pK(x) + old, 0, 8 * (uint64_t)(n - old));
    return x;
  }
  K r = soft ? an0l(n, t) : an0(n, t);
  if (!r) { m0(x); return ew0(); }
  copy_meta(r, x);
  uint32_t c = old < n ? old : n;
  memcpy(pG(r), pG(x), vbytes(t, c));
  if (lst) {
    if (n > c) memset(pK(r) + c, 0, 8 * (uint64_t)(n - c));
    if (h->rc == 1) h->type = T_BYTE;  // hand the items over
    else mRn(c, pK(r));
  }
  m0(x);
  return r;
}

K aa(uint32_t n, K x) { return resize(n, x, false); }
K aaw(uint32_t n, K x) { return resize(n, x, true); }

void row1_drop(K t) {
  BlockHeader* h = HD(t);
  if (!h->cls || !h->row1) return;
  K c = h->row1;
  h->row1 = 0;
  m0(c);
}

K kv(K* first, K p) {
  K a = pK(p)[0], b = pK(p)[1];
  // A sole owner's block is retyped as bytes so that m0 frees it without releasing a and b, whose
  // references go to the caller.
  if (HD(p)->rc == 1) HD(p)->type = T_BYTE;
  else mR(a), mR(b);
  m0(p);
  *first = a;
  return b;
}

// Takes over the reference to x. The length is read under the lock because aa may move the list.
void cns_add(K x) {
  SyncLock l(&g_parse_mx);
  uint32_t n = nn(cns);
  cns = aa(n + 1, cns);
  pK(cns)[n] = x;
}

static bool kinit_l;

KAPI void kinit() {
  if (kinit_l) return;
  kinit_l = true;
  pthread_mutexattr_t a;
  pthread_mutexattr_init(&a);
  pthread_mutexattr_settype(&a, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&g_alloc_mx, &a);
  pthread_mutex_init(&g_parse_mx, &a);
  pthread_mutexattr_destroy(&a);
  long p = sysconf(_SC_PAGESIZE);
  pg = p > 0 ? (uint64_t)p : 4096;
  mlimits();
  for (int t = 1; t <= 17; t++) ce[t] = an(0, t);
  ce[T_DICT] = mkDict(mR(ce[T_SYM]), mR(ce[T_LIST]));
  pK(ce[T_LIST])[0] = mR(ce[T_CHAR]);
  ce[T_TABLE] = ce[T_LIST];
  for (int t = 20; t < 40; t++) ce[t] = ce[T_LIST];
  K nj = aj(NJ), nf = abox(T_FA, (int64_t)NF_BITS), np = abox(T_TSTAMPA, NJ),
    nsp = abox(T_TSPANA, NJ);
  cn[1] = ce[T_CHAR];
  for (int t = 2; t <= 7; t++) cn[t] = nj;
  cn[T_IA] = cn[T_JA] = nj;
  cn[T_FLOAT] = cn[T_FA] = nf;
  cn[T_CHAR] = cn[T_CA] = 0x1700000000000020ull;
  cn[T_SYM] = cn[T_SA] = 0x1800000000000000ull;
  for (int t = 25; t <= 32; t++) cn[t] = NIL;
  static const int t32[] = {T_DATEA, T_TIMEA, T_MINUTEA, T_SECONDA, T_MONTHA};
  for (int t : t32) cn[t] = atm(t, 0x80000000u);
  cn[T_TSTAMPA] = np;
  cn[T_TSPANA] = cn[T_TSPAN] = nsp;
  // Entries 11 to 16 copy 33 to 38, so this must follow the assignments above.
  for (int t = 11; t <= 16; t++) cn[t] = cn[t + 22];
  cns = an(22, T_LIST);
  // Slots 0 to 16 take ce[1] to ce[17]; the dictionary and four boxed nulls fill the other five of
  // 22.
  for (int t = 1; t <= 17; t++) pK(cns)[t - 1] = ce[t];
  pK(cns)[17] = ce[T_DICT];
  pK(cns)[18] = nj, pK(cns)[19] = nf, pK(cns)[20] = np, pK(cns)[21] = nsp;
  arena_init(0);
}
