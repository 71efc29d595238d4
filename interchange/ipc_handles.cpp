// ipc_handles.cpp: the handle table and the client side of the kdb+ protocol: opening and
// closing handles (qho, qhc), applying a handle (sync, async, receive, log append); and the
// connections under both sides: each one's handshake and messages read as their bytes come,
// its output queue, its deadlines on the event loop's clock.
#include "interchange/ipc.h"
#include "language/apply.h"
#include "lists/grade.h"
#include "runtime/diag.h"
#include "runtime/eval.h"
#include "runtime/globals.h"
#include "runtime/numtext.h"
#include "runtime/interrupt.h"
#include "runtime/text.h"
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

uint8_t qhk[QH_MAX];
int32_t ipc_silence_ms = 10000;
int32_t ipc_read_ms = 10000;
int32_t ipc_write_ms = 10000;
int64_t ipc_queue_max = (int64_t)1 << 30;
int64_t ipc_queue_total;

int64_t qtotal_max() {
  if (ipc_queue_total > 0) return ipc_queue_total;
  uint64_t half = mroom() / 2, cap = (uint64_t)4 << 30;
  return (int64_t)(half < cap ? half : cap);
}

int64_t now_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

int64_t steady_ms() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return (int64_t)ts.tv_sec * 1000 + ts.tv_nsec / 1000000;
}

// poll's time-out for a wait that must end by `end` (monotonic ms); -1 when it has passed
int ms_until(int64_t end) {
  int64_t left = end - steady_ms();
  return left <= 0 ? -1 : left > 0x7fffffff ? 0x7fffffff : (int)left;
}

// a socket is written without blocking, so that a peer that reads nothing for progress_ms
// (when positive) ends the write; another descriptor is written plainly
bool wall(int fd, const void* p, uint64_t n, int progress_ms) {
  const char* s = (const char*)p;
  bool sock = true;
  int fl = MSG_NOSIGNAL | (progress_ms > 0 ? MSG_DONTWAIT : 0);
  while (n) {
    size_t k = n < ((uint64_t)1 << 30) ? (size_t)n : (size_t)1 << 30;
    ssize_t r = sock ? send(fd, s, k, fl) : write(fd, s, k);
    if (r < 0 && sock && errno == ENOTSOCK) { sock = false; continue; }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && sock && progress_ms > 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      struct pollfd q = {fd, POLLOUT, 0};
      int64_t end = steady_ms() + progress_ms;
      int w, pr = 0;
      while ((w = ms_until(end)) >= 0 && (pr = poll(&q, 1, w)) < 0 && errno == EINTR) {}
      if (w < 0 || pr <= 0) return false;
      continue;
    }
    if (r <= 0) return false;
    s += r, n -= (uint64_t)r;
  }
  return true;
}

// "yyyy.mm.ddThh:mm:ss.mmm " of the local time into b (at least 32 bytes): its length
static int qstamp(char* b, size_t cap) {
  struct timeval tv;
  gettimeofday(&tv, 0);
  struct tm tm;
  time_t t = tv.tv_sec;
  localtime_r(&t, &tm);
  int n = snprintf(b, cap, "%04d.%02d.%02dT%02d:%02d:%02d.%03d ", tm.tm_year + 1900, tm.tm_mon + 1,
                   tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, (int)(tv.tv_usec / 1000));
  return n < (int)cap ? n : (int)cap - 1;
}

// ---- connections ----------------------------------------------------------------------------------
// The loop's clock: the time it has run, from qclock_run(true) to qclock_run(false).
static int64_t qck_base, qck_mark = -1;
int64_t qclock() { return qck_mark < 0 ? qck_base : qck_base + steady_ms() - qck_mark; }
bool qclock_run(bool on) {
  bool was = qck_mark >= 0;
  if (on && !was) qck_mark = steady_ms();
  else if (!on && was) qck_base += steady_ms() - qck_mark, qck_mark = -1;
  return was;
}

// Each IPC connection reads into a record of its own, as its bytes come, only as far as the
// handshake or message under way reaches (what follows stays in the socket), and sends from a
// queue of whole messages.
enum : uint8_t { QC_HELLO, QC_HEAD, QC_BODY };
enum : uint32_t { QC_HS = 1024, QC_FIRST = 1u << 16 };
static const uint64_t QR_BUDGET = 4u << 20;    // bytes read from one peer before others' turn
struct QConn {
  uint8_t st;              // what is being read: the handshake, a header or a body
  uint8_t hd[8];           // the header
  uint32_t n;              // bytes of the handshake, the header or the body so far
  uint32_t cap, len;       // the body's buffer size and the message's length
  K msg;                   // the message so far: a char vector of cap bytes
  int64_t first, last;     // loop clock at its first and latest byte (first: accepted, for a
                           // handshake not begun)
  uint64_t rd, wr;         // bytes read and sent in all: progress, for waits
  K* oq;                   // the queue: messages oq[oh..on), ooff bytes of oq[oh] sent
  uint32_t oh, on, ocap;
  uint64_t ooff, obytes;   // obytes: bytes still to send
  int64_t wlast;           // loop clock when the queue last moved (or filled)
  uint32_t addr;           // the peer's IPv4 address (host order), for the connection check
  char hs[QC_HS];          // the handshake so far
};
static QConn* qcs[QH_MAX];
static uint32_t qgen[QH_MAX];
static int qouts;  // connections whose queue holds output
// bytes waiting in all queues, and their most since the queues last gave memory back
static uint64_t qbytes, qpeak;
static const uint64_t QTRIM = 32u << 20;
static bool qtrim_due;

// Once the queues have drained to a quarter of a peak of QTRIM or more, the blocks their
// messages leave free give their pages back, at the end of the loop's step: a burst to slow
// readers does not keep the server's memory at its peak.
static void qtrim() {
  if (qpeak < QTRIM || qbytes > qpeak / 4) return;
  qpeak = qbytes;
  qtrim_due = true;
}
void qtrim_run() {
  if (qtrim_due) qtrim_due = false, mtrim(16u << 10);
}

static QConn* qnew(int fd, uint8_t st) {
  qconn_free(fd);
  QConn* c = (QConn*)calloc(1, sizeof(QConn));
  if (!c) return 0;
  c->st = st;
  c->first = qclock();
  return qcs[fd] = c;
}

// the record of an IPC connection (made on first need), 0 for another descriptor
static QConn* qconn(int fd) {
  if (fd < 1 || fd >= QH_MAX) return 0;
  if (qcs[fd]) return qcs[fd];
  return qhk[fd] == 1 || qhk[fd] == 2 ? qnew(fd, QC_HEAD) : 0;
}

void qconn_free(int fd) {
  if (fd < 1 || fd >= QH_MAX) return;
  qgen[fd]++;
  QConn* c = qcs[fd];
  if (!c) return;
  qcs[fd] = 0;
  if (c->msg) m0(c->msg);
  if (c->obytes) qouts--;
  qbytes -= c->obytes;
  for (uint32_t i = c->oh; i < c->on; i++) m0(c->oq[i]);
  free(c->oq);
  if (c->st == QC_HELLO) kfd_hold(fd, 0);
  free(c);
  qtrim();
}

uint32_t qconn_gen(int fd) { return fd > 0 && fd < QH_MAX ? qgen[fd] : 0; }

void qtake(int fd, uint32_t addr) {
  if (fd < 0) return;
  QConn* c = fd < QH_MAX ? qnew(fd, QC_HELLO) : 0;
  if (!c) { close(fd); return; }
  c->addr = addr;
  kfd_hold(fd, 1);  // a waiting connection is the loop's own: the close verb leaves it alone
}

bool qwaiting(int fd) { return fd > 0 && fd < QH_MAX && qcs[fd] && qcs[fd]->st == QC_HELLO; }

// the bytes read: the start of what is under way, or more of it
static void qgot(QConn* c, ssize_t r, bool begun) {
  int64_t t = qclock();
  if (!begun) c->first = t;
  c->last = t;
  c->rd += (uint64_t)r;
}

int qread(int fd) {
  QConn* c = fd > 0 && fd < QH_MAX ? qcs[fd] : 0;
  if (!c && !(c = qconn(fd))) return QR_GONE;
  uint64_t budget = QR_BUDGET;
  for (;;) {
    ssize_t r;
    if (c->st == QC_HELLO) {
      // what came, looked at first, so that no byte after the NUL leaves the socket
      r = recv(fd, c->hs + c->n, QC_HS - c->n, MSG_PEEK | MSG_DONTWAIT);
      if (r > 0) {
        const char* z = (const char*)memchr(c->hs + c->n, 0, (size_t)r);
        size_t k = z ? (size_t)(z - (c->hs + c->n)) + 1 : (size_t)r;
        r = recv(fd, c->hs + c->n, k, MSG_DONTWAIT);
        if (r > 0) {
          qgot(c, r, c->n > 0);
          c->n += (uint32_t)r;
          if (c->hs[c->n - 1] == 0) {
            c->n--;
            return QR_HELLO;
          }
          if (c->n == QC_HS) return QR_GONE;
          continue;
        }
      }
    } else if (c->st == QC_HEAD) {
      r = recv(fd, c->hd + c->n, 8 - c->n, MSG_DONTWAIT);
      if (r > 0) {
        qgot(c, r, c->n > 0);
        c->n += (uint32_t)r;
        if (c->n < 8) continue;
        int32_t L;
        memcpy(&L, c->hd + 4, 4);
        if (L < 9 || c->hd[0] != 1) {
          ed0();
          return QR_GONE;
        }
        // the buffer grows as bytes come, so a header's claim alone reserves little
        c->len = (uint32_t)L;
        c->cap = c->len < QC_FIRST ? c->len : QC_FIRST;
        c->msg = an(c->cap, T_CHAR);
        memcpy(pG(c->msg), c->hd, 8);
        c->st = QC_BODY;
        continue;
      }
    } else {
      if (c->n == c->cap) {
        c->cap = (uint64_t)c->cap * 2 < c->len ? c->cap * 2 : c->len;
        c->msg = aa(c->cap, c->msg);
      }
      uint64_t k = c->cap - c->n;
      if (k > budget) k = budget;
      r = recv(fd, pG(c->msg) + c->n, (size_t)k, MSG_DONTWAIT);
      if (r > 0) {
        qgot(c, r, true);
        c->n += (uint32_t)r;
        budget -= (uint64_t)r;
        if (c->n == c->len) return QR_MSG;
        if (!budget) return QR_MORE;
        continue;
      }
    }
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return QR_MORE;
    return QR_GONE;
  }
}

const char* qhello(int fd, uint32_t* addr) {
  QConn* c = qcs[fd];
  *addr = c->addr;
  c->hs[c->n] = 0;
  c->st = QC_HEAD, c->n = 0;
  kfd_hold(fd, 0);
  return c->hs;
}

K qmsg(int fd, int* type) {
  QConn* c = qcs[fd];
  K m = c->msg;
  *type = c->hd[1];
  c->msg = 0, c->st = QC_HEAD, c->n = 0;
  return m;
}

int qflush(int fd) {
  QConn* c = fd > 0 && fd < QH_MAX ? qcs[fd] : 0;
  if (!c) return 1;
  bool had = c->obytes;
  while (c->oh < c->on) {
    K m = c->oq[c->oh];
    uint64_t left = nn(m) - c->ooff;
    size_t k = left < ((uint64_t)1 << 30) ? (size_t)left : (size_t)1 << 30;
    ssize_t r = send(fd, pG(m) + c->ooff, k, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return 0;
    if (r <= 0) return -1;
    c->ooff += (uint64_t)r, c->obytes -= (uint64_t)r, c->wr += (uint64_t)r;
    qbytes -= (uint64_t)r;
    c->wlast = qclock();
    if (c->ooff == nn(m)) m0(m), c->oh++, c->ooff = 0;
  }
  c->oh = c->on = 0;
  if (c->ocap > 64) free(c->oq), c->oq = 0, c->ocap = 0;  // a long queue's room goes too
  if (had) qouts--, qtrim();
  return 1;
}

bool qpending(int fd) { return fd > 0 && fd < QH_MAX && qcs[fd] && qcs[fd]->obytes; }

// a wait without a limit, or a write, ended by a stop request (Ctrl-C)
static bool io_stopped;
// why the connection a call used failed, for its 'io ("" when it simply ended)
static char qwhy[200];
static bool qfull;  // the last qput failed because the peer's queue would pass its limit
static void qwhy_set(int fd, const char* what, int ms) {
  snprintf(qwhy, sizeof qwhy, "handle %d: %s (%d ms)", fd, what, ms);
}

// the server's line for a peer it drops by a deadline or a limit: the time, the handle, why
void qnote(int fd, const char* fmt, ...) {
  char b[400];
  int n = qstamp(b, sizeof b);
  n += snprintf(b + n, sizeof b - n, "IPC handle %d dropped: ", fd);
  va_list ap;
  va_start(ap, fmt);
  if (n < (int)sizeof b) n += vsnprintf(b + n, sizeof b - n, fmt, ap);
  va_end(ap);
  if (n > (int)sizeof b - 2) n = (int)sizeof b - 2;
  b[n++] = '\n';
  kwrite_all(2, b, (uint64_t)n);  // at the editor's prompt it goes above the line being typed
}

// a served peer's writes end when it reads nothing for the write deadline
static int wr_ms(int fd) { return fd > 0 && fd < QH_MAX && qhk[fd] == 2 ? ipc_write_ms : 0; }

// the whole queue sent, waiting for room as long as the peer takes some within the write
// deadline (a served peer) and no stop is requested
static bool qflush_wait(int fd) {
  QConn* c = qcs[fd];
  int ms = wr_ms(fd);
  int64_t end = ms > 0 ? steady_ms() + ms : 0;
  for (;;) {
    uint64_t was = c->wr;
    int r = qflush(fd);
    if (r) return r > 0;
    if (ms > 0 && c->wr != was) end = steady_ms() + ms;
    int w = 100;
    if (end) {
      int left = ms_until(end);
      if (left < 0) return qwhy_set(fd, "took none of its output for the write deadline", ms), false;
      if (left < w) w = left;
    }
    struct pollfd q = {fd, POLLOUT, 0};
    if (poll(&q, 1, w) < 0 && errno != EINTR) return false;
    if (stop_pending()) { io_stopped = true; return false; }
  }
}

// fd, a served peer, is to be dropped for its queue: the server's line, and the reason a
// sender's 'io gives
static bool qover(int fd, const char* what, long long lim, uint64_t queued) {
  qnote(fd, "%s %lld bytes (%llu queued)", what, lim, (unsigned long long)queued);
  snprintf(qwhy, sizeof qwhy, "handle %d: dropped, %s %lld bytes", fd, what, lim);
  qfull = true;
  return false;
}
static const char QTOTAL[] = "the output queues would pass their total limit of";

// All queues together hold more than their total limit after fd's grew: the served peer that
// holds the most is dropped until they fit, fd itself when it holds the most (false; a message
// alone in all the queues is taken). The peers that keep up hold little, so the ones that fell
// behind go first. True when fd may keep its queue.
static bool qshed(int fd) {
  uint32_t gen = qconn_gen(fd);
  while (qbytes > (uint64_t)qtotal_max()) {
    int v = fd;
    for (int i = 1; i < QH_MAX; i++)
      if (qcs[i] && qhk[i] == QK_SERVED && qcs[i]->obytes > qcs[v]->obytes) v = i;
    QConn* c = qcs[v];
    if (v == fd) {
      if (c->on - c->oh == 1 && c->obytes == qbytes) return true;
      return qover(fd, QTOTAL, (long long)qtotal_max(), c->obytes);
    }
    qover(v, QTOTAL, (long long)qtotal_max(), c->obytes);
    qfull = false;
    qdrop(v);
    // .z.pc of the dropped peer may have closed fd
    if (qconn_gen(fd) != gen || qhk[fd] != QK_SERVED) return true;
  }
  return true;
}

bool qput(int fd, K m, bool wait) {
  qfull = false;
  QConn* c = qconn(fd);
  if (!c) { m0(m); return false; }
  // a served peer that does not keep up is dropped once its queue would pass the limit; a
  // message alone in the queue is always taken, so that any answer can go
  if (qhk[fd] == QK_SERVED && c->obytes && c->obytes + nn(m) > (uint64_t)ipc_queue_max) {
    m0(m);
    return qover(fd, "its output queue would pass the limit of", (long long)ipc_queue_max, c->obytes);
  }
  if (c->on == c->ocap) {
    if (c->oh) {  // the sent ones leave room at the front
      memmove(c->oq, c->oq + c->oh, (c->on - c->oh) * sizeof(K));
      c->on -= c->oh, c->oh = 0;
    } else {
      uint32_t cap = c->ocap ? c->ocap * 2 : 4;
      K* q = (K*)realloc(c->oq, cap * sizeof(K));
      if (!q) { m0(m); return false; }
      c->oq = q, c->ocap = cap;
    }
  }
  if (!c->obytes) c->wlast = qclock(), qouts++;
  c->oq[c->on++] = m;
  c->obytes += nn(m), qbytes += nn(m);
  if (qbytes > qpeak) qpeak = qbytes;
  if (wait) return qflush_wait(fd);
  // what the socket takes at once never counts against the total
  if (qflush(fd) < 0) return false;
  return qhk[fd] != QK_SERVED || qbytes <= (uint64_t)qtotal_max() || qshed(fd);
}

int64_t qdue(int fd, const char** why, int* ms) {
  QConn* c = fd > 0 && fd < QH_MAX ? qcs[fd] : 0;
  if (!c) return -1;
  int64_t due = -1;
  const char* w = 0;
  int lim = 0;
  bool served = c->st == QC_HELLO || qhk[fd] == 2;
  if (c->st == QC_HELLO && !c->n) {  // a handshake not begun
    due = c->first + ipc_read_ms, w = "it sent no handshake within the read deadline", lim = ipc_read_ms;
  } else if (c->st == QC_BODY || c->n) {
    due = c->last + ipc_silence_ms, lim = ipc_silence_ms;
    w = c->st == QC_HELLO ? "it went silent in the middle of its handshake for the silence limit"
                          : "it went silent in the middle of a message for the silence limit";
    if (served && c->first + ipc_read_ms < due) {
      due = c->first + ipc_read_ms, lim = ipc_read_ms;
      w = c->st == QC_HELLO ? "its handshake was not whole within the read deadline"
                            : "its message was not whole within the read deadline";
    }
  }
  if (c->obytes && qhk[fd] == 2 && (due < 0 || c->wlast + ipc_write_ms < due)) {
    due = c->wlast + ipc_write_ms, lim = ipc_write_ms;
    w = "it took none of its output for the write deadline";
  }
  if (why) *why = w;
  if (ms) *ms = lim;
  return due;
}

short qwatch(int fd) {
  QConn* c = qcs[fd];
  if (c && c->st == QC_HELLO) return POLLIN;
  if (qhk[fd] != 1 && qhk[fd] != 2) {
    if (c) qconn_free(fd);  // closed elsewhere
    return 0;
  }
  return c && c->obytes ? POLLOUT : POLLIN;
}

void qdrain() {
  for (int fd = 1; fd < QH_MAX && qouts; fd++) {
    QConn* c = qcs[fd];
    if (!c || !c->obytes) continue;
    if (qhk[fd] != 1 && qhk[fd] != 2) qconn_free(fd);  // closed elsewhere
    else if (!qflush_wait(fd)) {
      if (!io_stopped) qnote(fd, "it took none of its output for the write deadline (%d ms)", ipc_write_ms);
      io_stopped = false, qdrop(fd);
    }
  }
  qtrim_run();
}

// The last asynchronous message queued for a served peer, and the value it was made of: a
// publisher that sends one update to each of its subscribers in turn makes the message once,
// and every queue holds the one message. The reference kept on the value keeps it as it was
// (a change copies it), and a list made again of the same items, as (`upd;t;x) is for each
// subscriber, counts as the same value. Kept until the callback or the loop's step ends.
static K qsh_x, qsh_m;

void qshare_drop() {
  if (qsh_x) m0(qsh_x), m0(qsh_m), qsh_x = qsh_m = 0;
}

// x is the value the last message was made of
static bool qshared(K x) {
  K y = qsh_x;
  if (!y || isimm(x) || !x) return false;
  if (x == y) return true;
  if (tp(x) != T_LIST || tp(y) != T_LIST || nn(x) != nn(y) || HD(x)->attr != HD(y)->attr) return false;
  for (uint32_t i = 0; i < nn(x); i++)
    if (pK(x)[i] != pK(y)[i]) return false;  // atoms by their word, the rest by identity
  return true;
}

int qsnd(int fd, K x, int32_t type) {
  qwhy[0] = 0;
  // an asynchronous message to a served peer waits in its queue for the loop, which runs while
  // there is a listener or a timer, to send it, however slowly the peer reads (up to the
  // queue's limit); everything else goes out before we go on
  bool later = type == 0 && qhk[fd] == 2 && (qls >= 0 || qtp > 0);
  K m;
  if (later && qshared(x)) m = mR(qsh_m);
  else {
    m = qser(x, type);
    if (!m) return -1;
    if (later && !isimm(x)) qshare_drop(), qsh_x = mR(x), qsh_m = mR(m);
  }
  if (qput(fd, m, !later)) return 1;
  if (!later || !qfull) return 0;
  // a peer that fell too far behind is dropped as the loop drops one whose queued output
  // fails: the sender goes on (a publisher's next subscribers still get the update)
  qdrop(fd);
  return 1;
}

// Wait for one whole message on fd, sending its queue meanwhile. The first byte may take as
// long as no stop is requested; then the rest must keep coming within the silence limit and,
// from a served peer, be whole within the read deadline; queued output must keep moving within
// the write deadline (a served peer).
K qrcv(int fd, int* type) {
  io_stopped = false;
  qwhy[0] = 0;
  *type = 255;
  QConn* c = qconn(fd);
  if (!c) return 0;
  bool served = qhk[fd] == 2;
  int64_t end = 0, quiet = 0, wend = 0;
  uint64_t rd = c->rd, wr = c->wr;
  if (c->st == QC_BODY || c->n) {  // begun before we waited
    quiet = steady_ms() + ipc_silence_ms;
    if (served) end = steady_ms() + ipc_read_ms;
  }
  for (;;) {
    int r = qread(fd);
    if (r == QR_MSG) {
      K m = qmsg(fd, type);
      return qdes(m);
    }
    if (r != QR_MORE) return 0;
    if (c->obytes && qflush(fd) < 0) return 0;
    int64_t now = steady_ms();
    if (c->rd != rd) {
      rd = c->rd;
      quiet = now + ipc_silence_ms;
      if (served && !end) end = now + ipc_read_ms;
    }
    if (c->wr != wr || !c->obytes) wr = c->wr, wend = 0;
    if (c->obytes && served && !wend) wend = now + ipc_write_ms;
    int64_t due = quiet;
    const char* why = "went silent in the middle of a message for the silence limit";
    int ms = ipc_silence_ms;
    if (end && end < due) due = end, why = "sent no whole message within the read deadline", ms = ipc_read_ms;
    if (wend && (!due || wend < due))
      due = wend, why = "took none of its output for the write deadline", ms = ipc_write_ms;
    int w = 100;
    if (due) {
      if (due <= now) return qwhy_set(fd, why, ms), (K)0;
      if (due - now < w) w = (int)(due - now);
    }
    struct pollfd q = {fd, (short)(POLLIN | (c->obytes ? POLLOUT : 0)), 0};
    if (poll(&q, 1, w) < 0 && errno != EINTR) return 0;
    if (stop_pending()) {
      io_stopped = true;
      return 0;
    }
  }
}

// ---- callbacks ------------------------------------------------------------------------------------------
static K zpc, zpg, zps, zw;

// a callback whose failure is dropped silently, diagnostics included
void cbq(K* slot, const char* src, K x) {
  QClockHold hold;
  uint8_t q = kerr.kodiagq;
  kerr.kodiagq = 1;
  K r = k1(slot, src, x);
  kerr.kodiagq = q;
  if (r) m0(r);
  else err_clear();
}

// A client connection that ended keeps its number: the socket is replaced by a descriptor on
// /dev/null (or, failing that, shut down and kept), which nothing reads or watches, until
// qhc closes it. So a later connection never gets the number the program still holds.
static void qhold(int fd) {
  qhk[fd] = QK_GONE;
  qconn_free(fd);
  int z = open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (z >= 0 && dup2(z, fd) == fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  else shutdown(fd, SHUT_RDWR);
  if (z >= 0) close(z);
}

void qdrop(int fd) {
  if (fd < 1 || fd >= QH_MAX || !qhk[fd] || qhk[fd] == QK_GONE) return;
  int k = qhk[fd];
  if (k == QK_CLIENT) qhold(fd);
  else qhk[fd] = 0, qconn_free(fd), close(fd);
  if (k == QK_CLIENT || k == QK_SERVED) cbq(&zpc, "{z.pc x}", ai(fd));
}

// the first line of the pending error without its quote, and ": " and its reason when it
// gives one ("" when there is none)
void errline(char* out, size_t cap) {
  size_t n = err_len(), m = 0;
  const char* s = err_ptr();
  size_t i = n && s[0] == '\'' ? 1 : 0;
  while (i < n && s[i] != '\n' && s[i] && m + 1 < cap) out[m++] = s[i++];
  out[m] = 0;
  char why[512];
  if (*err_reason(why, sizeof why) && m + 3 < cap) snprintf(out + m, cap - m, ": %s", why);
}

// a failed .z.ts or .z.ps (fd > 0: the handle its message came on): its heading, with the
// local time as the language writes a timestamp, and the failure as the prompt shows it
void qerrp(const char* cb, int fd) {
  struct timeval tv;
  gettimeofday(&tv, 0);
  struct tm tm;
  time_t t = tv.tv_sec;
  localtime_r(&t, &tm);
  char ts[40], h[128];
  int64_t s = (int64_t)tv.tv_sec + tm.tm_gmtoff - 946684800;
  *snp(ts, s * 1000000000 + (int64_t)tv.tv_usec / 1000 * 1000000) = 0;
  if (fd > 0) snprintf(h, sizeof h, "%s failed on handle %d at %s", cb, fd, ts);
  else snprintf(h, sizeof h, "%s failed at %s", cb, ts);
  cb_report(h);
}

// the error response of a text (its first line, without a leading quote)
static K qerrmsg(const char* text) {
  const char* s = text[0] == '\'' ? text + 1 : text;
  size_t n = 0;
  while (s[n] && s[n] != '\n') n++;
  K m = an((uint32_t)(n + 10), T_CHAR);
  uint8_t h[9] = {1, 2, 0, 0, 0, 0, 0, 0, 128};
  uint32_t L = (uint32_t)(n + 10);
  memcpy(h + 4, &L, 4);
  memcpy(pG(m), h, 9);
  memcpy(pG(m) + 9, s, n);
  pG(m)[n + 9] = 0;
  return m;
}
bool qsnde(int fd, const char* text) { return qput(fd, qerrmsg(text), false); }

// whether the handler named n (z.pg, z.ps) is the library's own, which evaluates the peer's
// message as it stands
static bool lib_handler(const char* n) {
  int32_t g = gfindk(gkeyn(n, strlen(n), 0));
  if (g < 0) g = gfindk(gkeyn(n + 1, strlen(n + 1), 0));
  K f = g < 0 ? 0 : gval(g);
  if (!f || isimm(f) || tp(f) != T_LAMBDA) return false;
  K src = pK(f)[0];
  return nn(src) == 10 && !memcmp(pC(src), "{qvalue x}", 10);
}

// Serve one message that arrived on fd: .z.ps for an asynchronous one, .z.pg for a synchronous
// request, whose answer joins the connection's queue (a connection that fails is dropped). Peer
// text never reaches the shell, and through the library's handlers cannot end the process (a
// server's own handler may). The loop's clock stands still meanwhile.
void qserve_msg(int fd, int type, K v) {
  if (type == 2) { m0(v); return; }
  QClockHold hold;
  uint32_t gen = qconn_gen(fd);
  cbq(&zw, "{z.w::x}", ai(fd));
  uint8_t q = kerr.kodiagq, sh = sys_shell_on, pe = sys_peer_eval;
  kerr.kodiagq = type == 0 ? KQ_KEEP : 1, sys_shell_on = 0;
  sys_peer_eval = lib_handler(type == 0 ? ".z.ps" : ".z.pg");
  K m = 0;
  if (type == 0) {
    K r = k1(&zps, "{z.ps x}", v);
    if (r) m0(r);
    else qerrp(".z.ps", fd);
  } else {
    K r = k1(&zpg, "{z.pg x}", v);
    m = r ? qser(r, 2) : 0;
    if (r) m0(r);
    if (!m) {
      char e[600];
      errline(e, sizeof e);
      err_clear();
      m = qerrmsg(*e ? e : r ? "type" : "error");
    }
  }
  kerr.kodiagq = q, sys_shell_on = sh, sys_peer_eval = pe;
  qshare_drop();
  cbq(&zw, "{z.w::x}", ai(0));
  if (!m) return;
  // the callback may have closed the connection, and its descriptor may serve another since
  if (qconn_gen(fd) != gen || (qhk[fd] != 1 && qhk[fd] != 2)) { m0(m); return; }
  if (!qput(fd, m, false)) qdrop(fd);
}

// ---- handle application --------------------------------------------------------------------------------
// the connection ended while we waited on it; after a stop request it is dropped too, so
// that the answer to the abandoned call can never pass for the answer to a later one
static K qgone(int fd) {
  bool stopped = io_stopped;
  io_stopped = false;
  char why[sizeof qwhy];
  snprintf(why, sizeof why, "%s", qwhy);
  qwhy[0] = 0;
  if (stopped && qhk[fd] == QK_CLIENT) qhold(fd);  // the program's own doing: no .z.pc
  else qdrop(fd);
  if (stopped) return err0("stop");
  eo0();
  return *why ? err_why("%s", why) : err_why("handle %d: the connection ended", fd);
}

// 'io for a number that is no open handle (x released), naming it
static K qshut(int64_t h, K x) {
  if (x) m0(x);
  eo0();
  if (h > 0 && h < QH_MAX && qhk[h] == QK_GONE)
    return err_why("handle %lld is not open: its connection ended (qhc %lld frees the number)",
                   (long long)h, (long long)h);
  return err_why("handle %lld is not open", (long long)h);
}

static K qcall(int fd, K x) {
  int r = qsnd(fd, x, 1);
  m0(x);
  if (r < 0) return 0;
  if (!r) return qgone(fd);
  for (;;) {
    int type;
    K v = qrcv(fd, &type);
    if (type == 255) return qgone(fd);
    if (!v) return 0;
    if (type == 2) return v;
    // a request of the peer while it owes us the answer: served, a synchronous one answered,
    // so that two engines calling each other back do not wait on each other forever
    qserve_msg(fd, type, v);
    if (qhk[fd] != QK_CLIENT && qhk[fd] != QK_SERVED) return qshut(fd, 0);
  }
}

K qhap(int32_t h, K x) {
  int64_t a = h < 0 ? -(int64_t)h : h;
  int fd = a < QH_MAX ? (int)a : 0;
  if (fd < 1 || !qhk[fd] || qhk[fd] == QK_GONE) return qshut(a, x);
  if (qhk[fd] == 3) return qlog_append(fd, x);
  if (h < 0) {
    int r = qsnd(fd, x, 0);
    m0(x);
    return r > 0 ? NIL : r < 0 ? 0 : qgone(fd);
  }
  if (x == NIL) {
    int type;
    K v = qrcv(fd, &type);
    if (type == 255) { if (v) m0(v); return qgone(fd); }
    return v;
  }
  return qcall(fd, x);
}

// ---- opening and closing ---------------------------------------------------------------------------------
// Waits for fd to become ready for ev, in slices, so that a stop request (Ctrl-C) ends the
// wait: 1 ready, 0 not within ms (negative: no limit), -1 a stop request or a poll failure.
static int qready(int fd, short ev, int ms) {
  int64_t end = ms >= 0 ? steady_ms() + ms : 0;
  for (;;) {
    int w = 100;
    if (ms >= 0) {
      int left = ms_until(end);
      if (left < 0) return 0;
      if (left < w) w = left;
    }
    struct pollfd q = {fd, ev, 0};
    int r = poll(&q, 1, w);
    if (r < 0 && errno != EINTR) return -1;
    if (r > 0) return 1;
    if (stop_pending()) return -1;
  }
}

// the answer to our handshake: one byte within the silence limit
static bool qhs_answer(int fd, const char* at) {
  int r = qready(fd, POLLIN, ipc_silence_ms);
  if (r < 0 && stop_pending()) return err0("stop"), false;
  uint8_t b;
  ssize_t m = r > 0 ? read(fd, &b, 1) : -1;
  if (m == 1) return true;
  char e[128];
  eo0();
  if (!r) err_why("%s: no answer to the handshake within %d ms", at, ipc_silence_ms);
  else if (!m) err_why("%s: the peer closed the connection at the handshake (credentials refused?)", at);
  else err_why("%s: %s", at, err_sys(errno, e, sizeof e));
  return false;
}

// a connection to host:port, its handshake answered, as a kind-1 handle; -1 with 'io and
// the reason (the address asked for and the system's answer), or 'stop when a stop request
// ends the wait for the connection or the handshake's answer
static int qcon(const char* host, const char* port, const char* cred) {
  char at[300], e[128];
  snprintf(at, sizeof at, "%s:%s", *host ? host : "127.0.0.1", port);
  struct addrinfo hints, *ai = 0;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  int g = getaddrinfo(*host ? host : "127.0.0.1", port, &hints, &ai);
  if (g || !ai) {
    err_lower(g == EAI_SYSTEM ? strerror(errno) : g ? gai_strerror(g) : "no address", e, sizeof e);
    eo0();
    err_why("%s: the host %s did not resolve (%s)", at, *host ? host : "127.0.0.1", e);
    return -1;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  bool ok = fd >= 0 && fd < QH_MAX;
  if (!ok) {
    if (fd >= 0) eo0(), err_why("%s: too many handles open (descriptor %d)", at, fd);
    else eo0(), err_why("%s: %s", at, err_sys(errno, e, sizeof e));
  }
  // the connection is made without blocking, so that a stop request ends the wait for it
  if (ok && connect(fd, ai->ai_addr, ai->ai_addrlen) < 0) {
    int err = errno;
    if (err == EINPROGRESS || err == EINTR) {
      socklen_t l = sizeof err;
      int r = qready(fd, POLLOUT, -1);
      if (r < 0) err = stop_pending() ? -1 : errno;
      else if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &l)) err = errno;
    }
    if (err) {
      ok = false;
      if (err < 0) err0("stop");
      else eo0(), err_why("%s: %s", at, err_sys(err, e, sizeof e));
    }
  }
  freeaddrinfo(ai);
  if (ok) {
    int fl = fcntl(fd, F_GETFL);
    if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ok = wall(fd, cred, strlen(cred)) && wall(fd, "\x03", 2);
    if (!ok) eo0(), err_why("%s: the handshake could not be sent (%s)", at, err_sys(errno, e, sizeof e));
    ok = ok && qhs_answer(fd, at);
  }
  if (!ok) {
    if (fd >= 0) close(fd);
    return -1;
  }
  qconn_free(fd);  // a record left by an earlier connection on this descriptor
  qhk[fd] = 1;
  return fd;
}

// a handle's text: "host:port[:credentials]" when a ':' is followed by a digit, else a log path
static K qhtext(const char* s, size_t n) {
  if (n && s[0] == ':') s++, n--;
  size_t c = 0;
  while (c < n && !(s[c] == ':' && c + 1 < n && s[c + 1] >= '0' && s[c + 1] <= '9')) c++;
  if (c == n) {  // a file path: a kind-3 handle for appending log records (opened for reading
                 // too: the writer's lock on it is a shared lock, which needs a readable file)
    char* p = (char*)malloc(n + 1);
    memcpy(p, s, n);
    p[n] = 0;
    int fd = open(p, O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= QH_MAX) close(fd), fd = -1;
    if (fd >= 0 && !qlog_mend(p, fd)) close(fd), fd = -1;
    free(p);
    if (fd < 0) return eo0();
    qhk[fd] = 3;
    return ai(fd);
  }
  char host[256], port[32], cred[512];
  if (c > 255) return eo0(), err_why("a host name of %zu bytes (at most 255)", c);
  memcpy(host, s, c), host[c] = 0;
  size_t d = c + 1, m = 0;
  while (d < n && s[d] >= '0' && s[d] <= '9') {
    if (m == 31) return eo0(), err_why("a port of more than 31 digits");
    port[m++] = s[d++];
  }
  port[m] = 0;
  cred[0] = 0;
  if (d < n) {
    if (s[d] != ':') return eo0(), err_why("the port is followed by '%c', not ':'", s[d]);
    if (n - d - 1 > 511) return eo0(), err_why("credentials of %zu bytes (at most 511)", n - d - 1);
    memcpy(cred, s + d + 1, n - d - 1), cred[n - d - 1] = 0;
  }
  int fd = qcon(host, port, cred);
  return fd < 0 ? 0 : ai(fd);
}

K qhopen(K x) {
  int t = tp(x);
  if (t == T_IA || t == T_JA) {
    int64_t p = t == T_IA ? ip(x) : bxj(x);
    m0(x);
    if (p < 0 || p > 65535) return eo0(), err_why("port %lld is outside 0-65535", (long long)p);
    char port[24];
    snprintf(port, sizeof port, "%lld", (long long)p);
    int fd = qcon("", port, "");
    return fd < 0 ? 0 : ai(fd);
  }
  if (t == T_SA) return qhtext(su(ip(x)), sulen(ip(x)));
  if (t != T_CHAR) return et(x);
  if (memchr(pC(x), 0, nn(x))) return ed(x);
  K r = qhtext(pC(x), nn(x));
  m0(x);
  return r;
}

K qhclose(K x) {
  int t = tp(x);
  if (t != T_IA && t != T_JA) return et(x);
  int64_t h = t == T_IA ? ip(x) : bxj(x);
  m0(x);
  if (h < 1 || h >= QH_MAX || !qhk[h]) return ed0(), err_why("handle %lld is not open", (long long)h);
  qhk[h] = 0;
  qconn_free((int)h);
  close((int)h);
  return NIL;
}
