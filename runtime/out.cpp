// out.cpp: the console printer: a value's display text (a multi-item list one item per line)
// written to descriptor 1 and the status-bar capture; failures reported on descriptor 2.
#include "runtime/text.h"
#include "runtime/diag.h"
#include "runtime/display_impl.h"
#include "runtime/interrupt.h"
#include <string.h>
#include <errno.h>
#include <poll.h>
#include <unistd.h>

static int write_all(int fd, const char* p, uint64_t n) {
  while (n) {
    size_t m = n < ((uint64_t)1 << 30) ? (size_t)n : (size_t)1 << 30;
    ssize_t w = write(fd, p, m);
    if (w > 0) { p += w, n -= (uint64_t)w; continue; }
    if (w == 0) return 1;  // nothing more can be written: end quietly
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {  // non-blocking descriptor: wait for room
      struct pollfd q = {fd, POLLOUT, 0};
      if (poll(&q, 1, 1000) < 0 && errno != EINTR) return 0;
      continue;
    }
    return 0;
  }
  return 1;
}

// console writes hold the console lock, so the status-bar spinner never draws inside them
int kwrite_all(int fd, const char* p, uint64_t n) {
  if (fd != 1 && fd != 2) return write_all(fd, p, n);
  con_write_begin();
  int r = write_all(fd, p, n);
  con_wrote(p, (size_t)n);
  con_write_end();
  return r;
}

// the error text on descriptor 2 (unless a coded diagnostic already showed it), then cleared
static void report() {
  if (!kerr.kodiagshown && err_len()) {
    ko_ln_sb_capture(err_ptr(), err_len());
    kwrite_all(2, err_ptr(), err_len());
  }
  err_clear();
}

// At a terminal a result's display is bounded (about a screenful of scroll-back): at most
// OUT_LINES lines and OUT_BYTES bytes, then ".." where it was cut. Output to a file or a pipe
// is whole.
static const uint32_t OUT_LINES = 1000;
static const uint64_t OUT_BYTES = (uint64_t)1 << 20;

// the display text of x (borrowed): a multi-item general list one item per line; within the
// bound lim, *cut set when the text stops there
static K text_of(K x, uint64_t lim, bool* cut) {
  if (tp(x) == T_LAMBDA) return kst(mR(x));  // its source text
  Tb b;
  b.lim = lim;
  bool ok;
  if (tp(x) != T_LIST || nn(x) < 2 || tqh(x)) {
    ok = wk(b, x, 0);
  } else {
    ok = b.put("(", 1);
    for (uint32_t i = 0; ok && i < nn(x); i++) {
      if (i >= OUT_LINES && lim != ~(uint64_t)0) { b.cut = true; break; }
      ok = (!i || b.put("\n ", 2)) && wk(b, pK(x)[i], 0);
    }
    ok = ok && b.put(")", 1);
  }
  if (ok || b.cut) {
    *cut = b.cut;
    return b.t;
  }
  m0(b.t);
  return 0;
}

// a general list of texts joined with newlines; anything else that is not text: 'type. Within
// the bound (lines and bytes) when bounded, *cut set when lines were left out
static K flat(K t, bool bounded, bool* cut) {
  if (tp(t) == T_CHAR) return t;
  if (tp(t) != T_LIST) { m0(t); return et0(); }
  Tb b;
  if (bounded) b.lim = OUT_BYTES;
  bool ok = true;
  for (uint32_t i = 0; ok && i < nn(t); i++) {
    K s = pK(t)[i];
    if (tp(s) != T_CHAR) { et0(); ok = false; break; }
    if (bounded && i >= OUT_LINES) { b.cut = true; break; }
    ok = (!i || b.put("\n", 1)) && b.put(pC(s), nn(s));
  }
  m0(t);
  if (ok || b.cut) {
    *cut = b.cut;
    return b.t;
  }
  m0(b.t);
  return 0;
}

K (*out_fmt)(K x);

// the text written in pieces, so that a stop request (Ctrl-C) ends a long write with 'stop
static int write_text(const char* p, uint64_t n) {
  const uint64_t piece = (uint64_t)1 << 16;
  while (n) {
    if (stop_pending()) { err0("stop"); return 0; }
    uint64_t m = n < piece ? n : piece;
    if (!kwrite_all(1, p, m)) { eo0(); return 0; }
    p += m, n -= m;
  }
  return 1;
}

K out(K x) {
  if (x == NIL || !x) return x;
  bool bounded = isatty(1), cut = false;
  K t = 0;
  if (out_fmt && !isimm(x) && (tp(x) == T_TABLE || tp(x) == T_DICT)) t = out_fmt(x);
  if (t) t = flat(t, bounded, &cut);
  else t = text_of(x, bounded ? OUT_BYTES : ~(uint64_t)0, &cut);
  if (t && bounded && !cut) {  // a text of many lines (a function's source) is bounded too
    uint32_t lines = 0, n = nn(t);
    for (uint32_t i = 0; i < n; i++)
      if (pC(t)[i] == '\n' && ++lines == OUT_LINES) { t = aa(i, t), cut = true; break; }  // t may be shared
  }
  if (t && cut) {
    uint32_t n = nn(t);
    bool nl = n && pC(t)[n - 1] == '\n';
    t = aa(n + 2 + !nl, t);
    if (!nl) pC(t)[n++] = '\n';
    memcpy(pC(t) + n, "..", 2);
  }
  if (t) {
    uint32_t n = nn(t);
    t = aa(n + 1, t);
    pC(t)[n] = '\n';
    ko_ln_sb_capture(pC(t), n + 1);
    int ok = write_text(pC(t), n + 1);
    m0(t);
    if (ok) return x;
  }
  report();
  return x;
}
