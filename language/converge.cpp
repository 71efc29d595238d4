// converge.cpp: over and scan with a monadic function or data (converge), with a count (do)
// and with a condition (while), for one state or a window of several.
#include "language/adverbs.h"
#include "arith/cast.h"
#include "language/apply.h"
#include "lists/lists.h"

K cf(K f, K x) {
  K p = mR(x);
  for (;;) {
    K nx = _1(f, mR(p));
    if (!nx) { m0(p); m0(x); return 0; }
    if (mtc_(nx, x) || mtc_(nx, p)) { m0(nx); m0(x); return p; }
    m0(p);
    p = nx;
  }
}

K cs(K f, K x) {
  K out = enl(mR(x));
  if (!out) { m0(x); return 0; }
  K cur = mR(x);
  for (;;) {
    K nx = _1(f, mR(cur));
    if (!nx) { m0(cur); m0(x); m0(out); return 0; }
    if (mtc_(nx, cur) || mtc_(nx, x)) { m0(nx); break; }
    m0(cur);
    cur = nx;
    out = psh(out, mR(nx));
    if (!out) { m0(cur); m0(x); return 0; }
  }
  m0(cur);
  m0(x);
  return out;
}

static inline bool ijatom(K x) { int t = tp(x); return t == T_IA || t == T_JA; }
static inline int64_t jval(K x) { return tp(x) == T_IA ? ip(x) : bxj(x); }

K lf2(K f, K x, K y) {
  if (ijatom(x)) {
    int64_t n = jval(x);
    m0(x);
    K cur = mR(y);
    for (int64_t i = 0; i < n && cur; i++) cur = _1(f, cur);
    return cur;
  }
  if (!is_func(tp(x))) return et(x);
  K cur = mR(y);
  for (;;) {
    K c = _1(x, mR(cur));
    if (!c) { m0(cur); cur = 0; break; }
    if (!tru(c)) break;
    cur = _1(f, cur);
    if (!cur) break;
  }
  m0(x);
  return cur;
}

K ls2(K f, K x, K y) {
  if (ijatom(x)) {
    int64_t n = jval(x);
    m0(x);
    K out = psh(aA0(0), mR(y));
    if (!out) return 0;
    K cur = mR(y);
    for (int64_t i = 0; i < n; i++) {
      cur = _1(f, cur);
      if (!cur) { m0(out); return 0; }
      out = psh(out, mR(cur));
      if (!out) break;
    }
    m0(cur);
    return out;
  }
  if (!is_func(tp(x))) return et(x);
  K out = enl(mR(y));
  if (!out) { m0(x); return 0; }
  K cur = mR(y);
  for (;;) {
    K c = _1(x, mR(cur));
    if (!c) { m0(cur); m0(out); out = 0; break; }
    if (!tru(c)) { m0(cur); break; }
    cur = _1(f, cur);
    if (!cur) { m0(out); out = 0; break; }
    out = psh(out, mR(cur));
    if (!out) { m0(cur); break; }
  }
  m0(x);
  return out;
}

// one step of the n-adic loops: f of the k window values (oldest first); the window keeps
// its own references, so each value gains one for the call, which consumes them
static K nstep(K f, K* win, int k) {
  K a[8];
  for (int i = 0; i < k; i++) a[i] = mR(win[i]);
  return _8(f, a, k);
}
static void slide(K* win, int k, K nx) {
  m0(win[0]);
  memmove(win, win + 1, sizeof(K) * (size_t)(k - 1));
  win[k - 1] = nx;
}
static void release(K* st, int k) {
  for (int i = 0; i < k; i++) m0(st[i]);
}
// one state more: f of the window, appended to the list of states when one is kept (*out),
// then the window moves on; on failure everything held is released and false returned
static bool advance(K f, K* win, int k, K* out) {
  K nx = nstep(f, win, k);
  if (!nx) { release(win, k); if (*out) m0(*out); return false; }
  if (*out) {
    *out = psh(*out, mR(nx));
    if (!*out) { release(win, k); m0(nx); return false; }
  }
  slide(win, k, nx);
  return true;
}
// end of an n-adic loop: the newest state alone (over), or the list of states (scan)
static K finish(K* win, int k, K out, bool last) {
  K r = last ? mR(win[k - 1]) : out;
  release(win, k);
  return r;
}

K nS(K f, int64_t n, K* st, int k, bool last) {
  if (n < 0) { release(st, k); return ed0(); }
  if (n >= ((int64_t)1 << 32)) return ez8(st, k);
  if (n < k) {
    K out = an((uint32_t)n + 1, T_LIST);
    for (int i = 0; i < k; i++)
      if (i <= n) pK(out)[i] = st[i];
      else m0(st[i]);
    if (last) {
      K r = mR(pK(out)[n]);
      m0(out);
      return r;
    }
    return sqz(out);
  }
  K win[8];
  memcpy(win, st, sizeof(K) * (size_t)k);
  K out = 0;
  if (!last) {
    out = an((uint32_t)k, T_LIST);
    for (int i = 0; i < k; i++) pK(out)[i] = mR(win[i]);
  }
  for (int64_t j = k; j <= n; j++) {
    if (!advance(f, win, k, &out)) return 0;
  }
  return last ? finish(win, k, 0, true) : sqz(finish(win, k, out, false));
}

K wS(K f, K c, K* st, int k, bool last) {
  K win[8];
  memcpy(win, st, sizeof(K) * (size_t)k);
  K out = 0;
  if (!last) {
    out = an((uint32_t)k, T_LIST);
    for (int i = 0; i < k; i++) pK(out)[i] = mR(win[i]);
    out = sqz(out);
    if (!out) { release(win, k); return 0; }
  }
  for (;;) {
    K t = _1(c, mR(win[k - 1]));
    if (!t) { release(win, k); if (out) m0(out); return 0; }
    if (!tru(t)) break;
    if (!advance(f, win, k, &out)) return 0;
  }
  return finish(win, k, out, last);
}
