// msglog.cpp: message logs (a header ff 01 and IPC message bodies back to back): qlog creates
// one, a kind-3 handle appends records (its writers' locks decide who may cut a torn tail: the
// opener that has the log alone, or an appender finding a record a dead writer left), -11!
// replays or counts them through qvalue, read in pieces whatever the log's size; and the path
// argument, hdel and tzo.
#include "interchange/ipc.h"
#include "language/apply.h"
#include "runtime/numtext.h"
#include "lists/lists.h"
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

static const uint8_t LOG_HEAD[8] = {0xff, 0x01, 0, 0, 0, 0, 0, 0};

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

// ---- writers' locks ---------------------------------------------------------------------------
// Open-file-description locks on two bytes of the log (advisory, apart from the data): every
// handle holds a shared lock on byte 1 while it is open, so a handle that gets it exclusively
// knows that no other handle, in any process, is writing, and only then cuts a torn tail; an
// append holds byte 0 exclusively, so that cutting back a failed write never cuts another
// writer's record. A file system without these locks leaves every writer alone, as before.
enum { LK_APPEND = 0, LK_WRITER = 1 };

// 1 taken, 0 held by another handle (only when not waiting), -1 locks unsupported
static int qlk(int fd, int byte, short type, bool wait) {
  struct flock l;
  memset(&l, 0, sizeof l);
  l.l_type = type, l.l_whence = SEEK_SET, l.l_start = byte, l.l_len = 1;
  for (;;) {
    if (!fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &l)) return 1;
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EACCES ? 0 : -1;
  }
}

// ---- reading a log in pieces -------------------------------------------------------------------------
// The bytes of a log pass through a window, so that a replay or a walk takes the memory of its
// largest record, not of the log: a record that runs past the window moves to its front and is
// read again, and the window doubles when one record fills it, up to the largest record an
// append writes (a record larger than that is damage).
uint64_t qlog_window = (uint64_t)16 << 20;
static const uint64_t LOG_REC_MAX = (uint64_t)QMSG_MAX + 1;

struct log_rd {
  int fd;          // -1: the whole log is in memory at buf
  uint8_t* buf;    // bytes [base, base + have) of the log
  uint64_t cap, have, base, size;
  uint64_t pos;    // the next record, as an offset into buf
  bool failed;     // a read failed
};

static void lr_mem(log_rd* r, const uint8_t* p, uint64_t len) {
  r->fd = -1, r->buf = (uint8_t*)p, r->cap = r->have = r->size = len, r->base = r->pos = 0;
  r->failed = false;
}

// more of the log into the window: 1 read, 0 at the end of the log, -1 the window cannot grow
// or a read failed (failed set)
static int lr_fill(log_rd* r) {
  if (r->fd < 0 || r->base + r->have >= r->size) return 0;
  if (r->pos) {
    memmove(r->buf, r->buf + r->pos, r->have - r->pos);
    r->base += r->pos, r->have -= r->pos, r->pos = 0;
  }
  if (r->have == r->cap) {
    if (r->cap >= LOG_REC_MAX) return -1;
    uint64_t c = r->cap * 2 < LOG_REC_MAX ? r->cap * 2 : LOG_REC_MAX;
    uint8_t* b = (uint8_t*)realloc(r->buf, c);
    if (!b) return -1;
    r->buf = b, r->cap = c;
  }
  uint64_t want = r->cap - r->have, left = r->size - r->base - r->have;
  if (want > left) want = left;
  while (want) {
    size_t k = want < ((uint64_t)1 << 30) ? (size_t)want : (size_t)1 << 30;
    ssize_t g = pread(r->fd, r->buf + r->have, k, (off_t)(r->base + r->have));
    if (g < 0 && errno == EINTR) continue;
    if (g < 0) { r->failed = true; return -1; }
    if (g == 0) { r->size = r->base + r->have; break; }  // the log got shorter meanwhile
    r->have += (uint64_t)g, want -= (uint64_t)g;
  }
  return 1;
}

// a log file opened for reading; false (errno kept) when it cannot be opened, sized or read
static bool lr_file(log_rd* r, const char* path) {
  memset(r, 0, sizeof *r);
  r->fd = open(path, O_RDONLY | O_CLOEXEC);
  if (r->fd < 0) return false;
  struct stat st;
  if (fstat(r->fd, &st)) { close(r->fd); return false; }
  r->size = (uint64_t)st.st_size;
  uint64_t w = qlog_window < 8 ? 8 : qlog_window;
  r->cap = r->size < w ? (r->size ? r->size : 1) : w;
  if (!(r->buf = (uint8_t*)malloc(r->cap))) { close(r->fd); errno = ENOMEM; return false; }
  if (lr_fill(r) < 0) { free(r->buf); close(r->fd); return false; }
  return true;
}

static void lr_close(log_rd* r) {
  if (r->fd < 0) return;
  free(r->buf);
  close(r->fd);
}

// step(cursor) on the record at pos, read again with more of the log while it runs short; the
// cursor's error is EB_SHORT only when the log itself ends inside the record
template <class F> static void lr_rec(log_rd* r, rd_cur* c, F step) {
  for (;;) {
    rd_init(c, r->buf, r->have, r->pos);
    step(c);
    if (c->error != EB_SHORT) return;
    int f = lr_fill(r);
    if (f == 0) return;
    if (f < 0) { c->error = EB_MEM; return; }
  }
}

static bool lr_head(const log_rd* r) { return r->have >= 8 && r->buf[0] == 0xff && r->buf[1] == 0x01; }

// ---- sizing records without building them ------------------------------------------------------------
// A walk over the records of a log reads only what sizes them (type bytes, counts, symbol
// names) through a small buffer and steps over vector items by their count, so that a walk
// takes the same small memory whatever the size of a record.
enum { LW_OK, LW_SHORT, LW_NYI, LW_FAIL };
struct log_walk {
  int fd;               // -1: the bytes are in memory at mem
  const uint8_t* mem;
  uint64_t size, pos;   // bytes of the log; the next byte to read
  uint64_t bb, bl;      // the buffer holds bytes [bb, bb + bl)
  int error;
  uint8_t buf[1 << 16];
};

static bool lw_byte(log_walk* w, uint8_t* b) {
  if (w->error) return false;
  if (w->pos >= w->size) { w->error = LW_SHORT; return false; }
  if (w->fd < 0) { *b = w->mem[w->pos++]; return true; }
  if (w->pos < w->bb || w->pos >= w->bb + w->bl) {
    uint64_t k = w->size - w->pos < sizeof w->buf ? w->size - w->pos : sizeof w->buf;
    ssize_t g;
    while ((g = pread(w->fd, w->buf, (size_t)k, (off_t)w->pos)) < 0 && errno == EINTR) {}
    if (g < 0) { w->error = LW_FAIL; return false; }
    if (g == 0) { w->size = w->pos, w->error = LW_SHORT; return false; }  // the log got shorter
    w->bb = w->pos, w->bl = (uint64_t)g;
  }
  *b = w->buf[w->pos++ - w->bb];
  return true;
}
static bool lw_u32(log_walk* w, uint32_t* v) {
  uint8_t b[4];
  for (int i = 0; i < 4; i++)
    if (!lw_byte(w, b + i)) return false;
  memcpy(v, b, 4);
  return true;
}
static bool lw_skip(log_walk* w, uint64_t n) {
  if (w->error) return false;
  if (n > w->size - w->pos) { w->error = LW_SHORT; return false; }
  w->pos += n;
  return true;
}
static bool lw_name(log_walk* w) {
  uint8_t b = 1;
  while (b)
    if (!lw_byte(w, &b)) return false;
  return true;
}

// steps past one item; LW_SHORT when it runs past the end, LW_NYI for a type whose size is
// unknown
static bool qskip(log_walk* w, int depth) {
  static const uint8_t vw[20] = {0, 1, 16, 0, 1, 2, 4, 8, 4, 8, 1, 0, 8, 4, 4, 8, 8, 4, 4, 4};
  uint8_t b;
  uint32_t n;
  if (depth > 256) { w->error = LW_NYI; return false; }
  if (!lw_byte(w, &b)) return false;
  if (b < 20) {
    if (b == 2 || b == 3) { w->error = LW_NYI; return false; }
    if (!lw_skip(w, 1) || !lw_u32(w, &n)) return false;
    if (b == 0) {
      for (uint32_t i = 0; i < n; i++)
        if (!qskip(w, depth + 1)) return false;
      return true;
    }
    if (b == 11) {
      for (uint32_t i = 0; i < n; i++)
        if (!lw_name(w)) return false;
      return true;
    }
    return lw_skip(w, (uint64_t)n * vw[b]);
  }
  if (b >= 237) {
    int q = 256 - b;
    if (q == 2 || q == 3) { w->error = LW_NYI; return false; }
    return q == 11 ? lw_name(w) : lw_skip(w, vw[q]);
  }
  switch (b) {
    case 98:
      if (!lw_skip(w, 2)) return false;
      [[fallthrough]];
    case 99: case 127: return qskip(w, depth + 1) && qskip(w, depth + 1);
    case 100: return lw_name(w) && qskip(w, depth + 1);
    case 101: return lw_skip(w, 1);
    case 128: return lw_name(w);
  }
  w->error = LW_NYI;
  return false;
}

// the offset that ends the last whole record of those from `from` on: a record that runs past
// the end is torn; a type the walk cannot size ends it with everything kept. *whole: the walk
// reached the end on a record boundary.
static uint64_t lw_whole(log_walk* w, uint64_t from, bool* whole) {
  *whole = false;
  w->pos = from;
  while (w->pos < w->size) {
    uint64_t start = w->pos;
    if (!qskip(w, 0)) return w->error == LW_SHORT ? start : w->size;
  }
  *whole = w->pos == w->size;
  return w->size;
}

static log_walk* lw_new(int fd, const uint8_t* mem, uint64_t size) {
  log_walk* w = (log_walk*)malloc(sizeof(log_walk));
  if (!w) return 0;
  w->fd = fd, w->mem = mem, w->size = size, w->pos = 0, w->bb = w->bl = 0, w->error = LW_OK;
  return w;
}

static bool log_head(const uint8_t* b, uint64_t n) { return n >= 8 && b[0] == 0xff && b[1] == 0x01; }

uint64_t qlog_whole(const uint8_t* d, uint64_t len) {
  if (!log_head(d, len)) return len;  // not a log: left alone
  log_walk* w = lw_new(-1, d, len);
  if (!w) return len;
  bool whole;
  uint64_t keep = lw_whole(w, 8, &whole);
  free(w);
  return keep;
}

// The end of the last whole record of the log open at fd, walked from its header; the size
// when it is no log, or a type stops the walk. -1 when it cannot be read.
static int64_t log_keep(int fd, uint64_t size) {
  uint8_t h[8];
  ssize_t g;
  while ((g = pread(fd, h, 8, 0)) < 0 && errno == EINTR) {}
  if (g < 0) return -1;
  if (!log_head(h, (uint64_t)g)) return (int64_t)size;
  log_walk* w = lw_new(fd, 0, size);
  if (!w) return -1;
  bool whole;
  uint64_t keep = lw_whole(w, 8, &whole);
  bool failed = w->error == LW_FAIL;
  free(w);
  return failed ? -1 : (int64_t)keep;
}

// Per log handle: its path (for what a cut says) and the end of the log as this handle last
// knew it whole (0 when it does not know yet). Another writer's appends since then are walked at the next append; when they
// do not end on a record boundary (a writer died inside its record: no live writer is inside
// one while the append lock is held), the whole log is walked and the torn bytes cut.
static char* lg_path[QH_MAX];
static uint64_t lg_good[QH_MAX];

static bool log_cut(int fd, uint64_t size, uint64_t keep) {
  if (keep >= size) return true;
  if (ftruncate(fd, (off_t)keep)) return false;
  fprintf(stderr, "log %s: cut a torn last record of %llu bytes at byte %llu\n",
          lg_path[fd] ? lg_path[fd] : "?", (unsigned long long)(size - keep),
          (unsigned long long)keep);
  return true;
}

static int64_t fd_size(int fd) {
  struct stat st;
  return fstat(fd, &st) ? -1 : (int64_t)st.st_size;
}

int qlog_mend(const char* path, int fd) {
  if (fd < 0 || fd >= QH_MAX) return 0;
  free(lg_path[fd]);
  lg_path[fd] = strdup(path);
  int own = qlk(fd, LK_WRITER, F_WRLCK, false);
  int64_t size = fd_size(fd);
  if (size < 0) return 0;
  lg_good[fd] = (uint64_t)size;
  if (own == 0) {
    // another writer has the log: its tail may be a record in flight, or one a dead writer
    // left; nothing is cut now, and the first append walks the whole log under the append lock
    lg_good[fd] = 0;
    return qlk(fd, LK_WRITER, F_RDLCK, true) >= 0;
  }
  int64_t keep = log_keep(fd, (uint64_t)size);
  int ok = keep >= 0 && log_cut(fd, (uint64_t)size, (uint64_t)keep);
  if (ok && keep < size) lg_good[fd] = (uint64_t)keep;
  if (own == 1 && qlk(fd, LK_WRITER, F_RDLCK, true) < 0) ok = 0;
  return ok;
}

// under the append lock: the end of the log at fd after cutting a torn record a dead writer
// left, or -1 when the log cannot be read or cut
static int64_t log_tail(int fd) {
  int64_t end = lseek(fd, 0, SEEK_END);
  if (end < 0) return -1;
  uint64_t good = lg_good[fd];
  if ((uint64_t)end == good) return end;
  bool whole = false;
  if (good >= 8 && good < (uint64_t)end) {  // the records other writers appended since
    log_walk* w = lw_new(fd, 0, (uint64_t)end);
    if (!w) return -1;
    lw_whole(w, good, &whole);
    free(w);
  }
  if (!whole) {
    int64_t keep = log_keep(fd, (uint64_t)end);
    if (keep < 0 || !log_cut(fd, (uint64_t)end, (uint64_t)keep)) return -1;
    end = keep;
  }
  lg_good[fd] = (uint64_t)end;
  return end;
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
  int lk = qlk(fd, LK_APPEND, F_WRLCK, true);
  // holding the append lock, no live writer is inside a record: a torn one is cut first
  int64_t end = lk == 1 ? log_tail(fd) : lseek(fd, 0, SEEK_END);
  bool ok = end >= 0 && wall(fd, b.data, b.used);
  if (!ok && end >= 0) {
    int r = ftruncate(fd, end);
    (void)r;
  }
  if (fd < QH_MAX) lg_good[fd] = end < 0 ? 0 : (uint64_t)end + (ok ? b.used : 0);
  free(b.data);
  if (lk == 1) qlk(fd, LK_APPEND, F_UNLCK, false);
  return ok ? NIL : eo0();
}

// ---- replay ---------------------------------------------------------------------------------------------
static K qvl;

// A record that runs past the end of the log is a torn tail; one that decodes to no value of
// any shape is damage. Either ends the replay quietly with the records before it, and the count
// form answers their number. A record of a type the engine cannot read fails with 'nyi, and an
// error record with its text ("error record" when it has none).
static K lr_replay(log_rd* r, int64_t n) {
  if (!lr_head(r)) return r->failed ? eo0() : err0("badtail");
  uint64_t done = 0;
  r->pos = 8;
  while (r->base + r->pos < r->size && (n < 0 || done < (uint64_t)n)) {
    K v = 0;
    rd_cur c;
    lr_rec(r, &c, [&](rd_cur* k) {
      k->held = 0;
      v = qdec(k, 0);
      if (v && k->error) m0(v), v = 0;
    });
    if (r->failed) return eo0();
    if (!v) {
      int32_t e = c.error ? c.error : EB_MEM;
      if (e == EB_PEER) {
        K t = err_name();
        bool named = t && nn(t);
        if (t) m0(t);
        return named ? 0 : err0("error record");
      }
      if (e == EB_LIMIT) return 0;
      if (e == EB_NYI && n != -2) return qderr(e);
      err_clear();
      break;
    }
    r->pos = c.pos;
    if (n == -2) {
      m0(v);
    } else {
      K x = k1(&qvl, "{qvalue x}", v);
      if (!x) return 0;
      m0(x);
    }
    done++;
  }
  return aint((int64_t)done);
}

K qrpl_mem(const uint8_t* p, uint64_t len, int64_t n) {
  log_rd r;
  lr_mem(&r, p, len);
  return lr_replay(&r, n);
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
  log_rd r;
  bool ok = lr_file(&r, pC(p));
  m0(p);
  if (!ok) return eo0();
  K v = lr_replay(&r, n);
  lr_close(&r);
  return v;
}
