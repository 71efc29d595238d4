// out.cpp: the console printer: a value's display text (a multi-item list one item per line)
// written to descriptor 1 and the status-bar capture; failures reported on descriptor 2.
#include "runtime/text.h"
#include "runtime/diag.h"
#include "runtime/display_impl.h"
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

static K text_of(K x) {  // x consumed
  if (tp(x) != T_LIST || nn(x) < 2 || tqh(x)) return kst(x);
  Tb b;
  bool ok = b.put("(", 1);
  for (uint32_t i = 0; ok && i < nn(x); i++) ok = (!i || b.put("\n ", 2)) && wk(b, pK(x)[i], 0);
  ok = ok && b.put(")", 1);
  m0(x);
  if (ok) return b.t;
  m0(b.t);
  return 0;
}

// a general list of texts joined with newlines; anything else that is not text: 'type
static K flat(K t) {
  if (tp(t) == T_CHAR) return t;
  if (tp(t) != T_LIST) { m0(t); return et0(); }
  Tb b;
  bool ok = true;
  for (uint32_t i = 0; ok && i < nn(t); i++) {
    K s = pK(t)[i];
    if (tp(s) != T_CHAR) { et0(); ok = false; break; }
    ok = (!i || b.put("\n", 1)) && b.put(pC(s), nn(s));
  }
  m0(t);
  if (ok) return b.t;
  m0(b.t);
  return 0;
}

K (*out_fmt)(K x);

K out(K x) {
  if (x == NIL || !x) return x;
  K t = 0;
  if (out_fmt && !isimm(x) && (tp(x) == T_TABLE || tp(x) == T_DICT)) t = out_fmt(x);
  if (!t) t = text_of(mR(x));
  if (t) t = flat(t);
  if (t) {
    uint32_t n = nn(t);
    t = aa(n + 1, t);
    pC(t)[n] = '\n';
    ko_ln_sb_capture(pC(t), n + 1);
    int ok = kwrite_all(1, pC(t), n + 1);
    m0(t);
    if (ok) return x;
    eo0();
  }
  report();
  return x;
}
