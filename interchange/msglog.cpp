// msglog.cpp: message logs (a header ff 01 and IPC message bodies back to back): qlog creates
// one, a kind-3 handle appends records, -11! replays or counts them through qvalue; and the
// path argument, hdel and tzo.
#include "interchange/ipc.h"
#include "language/apply.h"
#include "runtime/numtext.h"
#include "lists/lists.h"
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const uint8_t LOG_HEAD[8] = {0xff, 0x01, 0, 0, 0, 0, 0, 0};
static const uint64_t LOG_MAX = (uint64_t)1 << 31;  // a replayed log is read whole

K qpath(K x) {
  int t = tp(x);
  K s;
  if (t == T_SA) {
    s = aCz(su(ip(x)));
  } else if (t == T_CHAR) {
    if (memchr(pC(x), 0, nn(x))) return ed(x);
    s = x;
  } else {
    return et(x);
  }
  if (nn(s) && pC(s)[0] == ':') {
    K d = aCn(pC(s) + 1, nn(s) - 1);
    m0(s);
    s = d;
  }
  return str0(s);
}

K qlog0(K x) {
  K p = qpath(x);
  if (!p) return 0;
  int fd = open(pC(p), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  m0(p);
  if (fd < 0) return eo0();
  bool ok = wall(fd, LOG_HEAD, 8);
  ok = !close(fd) && ok;
  return ok ? NIL : eo0();
}

K qhdel(K x) {
  K p = qpath(x);
  if (!p) return 0;
  int r = unlink(pC(p));
  m0(p);
  return r ? eo0() : NIL;
}

K qtzo(K x) {
  m0(x);
  time_t t = time(0);
  struct tm tm;
  if (!localtime_r(&t, &tm)) return ai(0);
  return aint(tm.tm_gmtoff);
}

// ---- appending -----------------------------------------------------------------------------------
// every record of the call goes out in one write; a failed write is cut back off the file, so
// a record never follows a torn one
K qlog_append(int fd, K x) {
  int t = tp(x);
  if (t < T_LIST || t > T_TSPAN) return et(x);
  uint64_t n = _N64(x);
  enc_buf b;
  eb_init(&b, ~0ull);
  for (uint64_t i = 0; i < n && !b.error; i++) {
    uint64_t start = b.used;
    K it = t == T_LIST ? pK(x)[i] : ii(x, i);
    if (!it) { b.error = EB_MEM; break; }
    qenc(&b, it, 0);
    if (t != T_LIST) m0(it);
    if (!b.error && b.used - start + 8 > QMSG_MAX) b.error = EB_LIMIT;
  }
  m0(x);
  if (b.error) {
    free(b.data);
    return b.error == EB_TYPE ? et0() : b.error == EB_LIMIT ? ez0() : eo0();
  }
  off_t end = lseek(fd, 0, SEEK_END);
  bool ok = end >= 0 && wall(fd, b.data, b.used);
  free(b.data);
  if (ok) return NIL;
  if (end >= 0) {
    int r = ftruncate(fd, end);
    (void)r;
  }
  return eo0();
}

// ---- sizing records without building them ------------------------------------------------------------
// advances the cursor past one item; EB_SHORT when it runs past the end, EB_NYI for a type
// whose size is unknown
static bool qskip(rd_cur* c, int depth) {
  static const uint8_t vw[20] = {0, 1, 16, 0, 1, 2, 4, 8, 4, 8, 1, 0, 8, 4, 4, 8, 8, 4, 4, 4};
  if (depth > 256) { c->error = EB_NYI; return false; }
  if (!rd_need(c, 1)) return false;
  uint8_t b = ru8(c);
  auto name = [&]() {
    const void* z = memchr(c->data + c->pos, 0, rd_left(c));
    if (!z) { c->error = EB_SHORT; return false; }
    c->pos = (uint64_t)((const uint8_t*)z - c->data) + 1;
    return true;
  };
  if (b < 20) {
    if (b == 2 || b == 3) { c->error = EB_NYI; return false; }
    if (!rd_need(c, 5)) return false;
    ru8(c);
    uint32_t n = ru32(c);
    if (b == 0) {
      for (uint32_t i = 0; i < n; i++)
        if (!qskip(c, depth + 1)) return false;
      return true;
    }
    if (b == 11) {
      for (uint32_t i = 0; i < n; i++)
        if (!name()) return false;
      return true;
    }
    if (!rd_need(c, (uint64_t)n * vw[b])) return false;
    c->pos += (uint64_t)n * vw[b];
    return true;
  }
  if (b >= 237) {
    int q = 256 - b;
    if (q == 2 || q == 3) { c->error = EB_NYI; return false; }
    if (q == 11) return name();
    if (!rd_need(c, vw[q])) return false;
    c->pos += vw[q];
    return true;
  }
  switch (b) {
    case 98:
      if (!rd_need(c, 2)) return false;
      c->pos += 2;
      [[fallthrough]];
    case 99: case 127: return qskip(c, depth + 1) && qskip(c, depth + 1);
    case 100: return name() && qskip(c, depth + 1);
    case 101: if (!rd_need(c, 1)) return false; c->pos++; return true;
    case 128: return name();
  }
  c->error = EB_NYI;
  return false;
}

uint64_t qlog_whole(const uint8_t* d, uint64_t len) {
  if (len < 8 || d[0] != 0xff || d[1] != 0x01) return len;  // not a log: left alone
  rd_cur c;
  rd_init(&c, d, len, 8);
  while (c.pos < len) {
    uint64_t start = c.pos;
    if (qskip(&c, 0)) continue;
    return c.error == EB_SHORT ? start : len;  // a type it cannot size ends the walk
  }
  return len;
}

int qlog_mend(const char* path, int fd) {
  int rf = open(path, O_RDONLY | O_CLOEXEC);
  if (rf < 0) return 0;
  struct stat st;
  int ok = !fstat(rf, &st);
  uint64_t len = ok ? (uint64_t)st.st_size : 0;
  if (ok && len >= 8) {
    void* m = mmap(0, len, PROT_READ, MAP_PRIVATE, rf, 0);
    if (m == MAP_FAILED) {
      ok = 0;
    } else {
      uint64_t keep = qlog_whole((const uint8_t*)m, len);
      munmap(m, len);
      if (keep < len) ok = !ftruncate(fd, (off_t)keep);
    }
  }
  close(rf);
  return ok;
}

// ---- replay ---------------------------------------------------------------------------------------------
static K qvl;

// A record that runs past the end of the log is a torn tail; one that decodes to no value of
// any shape is damage. Either ends the replay quietly with the records before it; the count
// form answers a damaged log with the records and the bytes (header included) that were valid,
// so that the log can be cut there. A record of a type the engine cannot read fails with 'nyi,
// and an error record with its text.
K qrpl_mem(const uint8_t* p, uint64_t len, int64_t n) {
  if (len < 8 || p[0] != 0xff || p[1] != 0x01) return err0("badtail");
  uint64_t done = 0;
  rd_cur c;
  rd_init(&c, p, len, 8);
  while (c.pos < len && (n < 0 || done < (uint64_t)n)) {
    uint64_t start = c.pos;
    c.held = 0;
    K v = qdec(&c, 0);
    if (!v || c.error) {
      if (v) m0(v);
      int32_t e = c.error ? c.error : EB_MEM;
      if (e == EB_PEER || e == EB_LIMIT) return 0;
      if (e == EB_NYI && n != -2) return qderr(e);
      err_clear();
      if (e != EB_MEM || n != -2) break;
      K r = an(2, T_LONG);
      pJ(r)[0] = (int64_t)done, pJ(r)[1] = (int64_t)start;
      return r;
    }
    if (n == -2) {
      m0(v);
    } else {
      K r = k1(&qvl, "{qvalue x}", v);
      if (!r) return 0;
      m0(r);
    }
    done++;
  }
  return aint((int64_t)done);
}

K qreplay(K x) {
  int64_t n = -1;
  K p = x;
  if (tp(x) == T_LIST && nn(x) == 2 && (tp(pK(x)[0]) == T_IA || tp(pK(x)[0]) == T_JA)) {
    K k = pK(x)[0];
    n = tp(k) == T_IA ? ip(k) : bxj(k);
    p = mR(pK(x)[1]);
    m0(x);
  }
  if (!(p = qpath(p))) return 0;
  int fd = open(pC(p), O_RDONLY | O_CLOEXEC);
  m0(p);
  if (fd < 0) return eo0();
  off_t size = lseek(fd, 0, SEEK_END);
  if (size < 0 || (uint64_t)size > LOG_MAX || lseek(fd, 0, SEEK_SET) != 0) {
    close(fd);
    return eo0();
  }
  K d = anl((uint64_t)size, T_CHAR);
  if (!d) { close(fd); return 0; }
  uint64_t got = 0;
  while (got < (uint64_t)size) {
    uint64_t k = (uint64_t)size - got < ((uint64_t)1 << 30) ? (uint64_t)size - got : (uint64_t)1 << 30;
    ssize_t r = read(fd, pG(d) + got, (size_t)k);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) { close(fd); m0(d); return eo0(); }
    got += (uint64_t)r;
  }
  close(fd);
  K r = qrpl_mem(pG(d), got, n);
  m0(d);
  return r;
}
