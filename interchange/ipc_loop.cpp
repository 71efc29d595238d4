// ipc_loop.cpp: the event loop of the IPC server (qidle): the timer, accepting connections with
// their handshake and connection check, and serving the messages of open connections; and the
// C ABI entries and settings around it.
#include "interchange/ipc.h"
#include "language/apply.h"
#include "runtime/diag.h"
#include "include/korvi_ipc.h"
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

static korvi_ipc_check_fn ipc_check;
static K zts, zpo;

extern "C" KAPI void korvi_set_ipc_check(korvi_ipc_check_fn fn) { ipc_check = fn; }
static int set_ms(int32_t* v, int ms) {
  int p = *v;
  *v = ms > 0 ? ms : 10000;
  return p;
}
extern "C" KAPI int korvi_set_ipc_silence(int ms) { return set_ms(&ipc_silence_ms, ms); }
extern "C" KAPI int korvi_set_ipc_read_deadline(int ms) { return set_ms(&ipc_read_ms, ms); }
extern "C" KAPI int korvi_set_ipc_write_deadline(int ms) { return set_ms(&ipc_write_ms, ms); }
extern "C" KAPI long long korvi_set_ipc_queue_limit(long long bytes) {
  long long p = ipc_queue_max;
  ipc_queue_max = bytes > 0 ? bytes : (int64_t)1 << 30;
  return p;
}
extern "C" KAPI long long korvi_set_ipc_queue_total(long long bytes) {
  long long p = qtotal_max();
  ipc_queue_total = bytes > 0 ? bytes : 0;
  return p;
}

// ---- accepting --------------------------------------------------------------------------------
// An accepted connection waits in the poll set for its handshake, read as its bytes come, so
// that a peer that connects and sends nothing, or part of a handshake, holds up nobody; it is
// closed when its handshake has not begun, or not ended, within the read deadline.

// Peers from addresses other than loopback (which reach a listener on every interface) are
// served only when the embedding installed a connection check or KORVI_IPC_OPEN=1 is set: a
// peer is given the whole language, so an unguarded server takes local peers alone.
bool ipc_outside_ok(uint32_t addr_host_order) {
  if ((addr_host_order >> 24) == 127 || ipc_check) return true;
  const char* e = getenv("KORVI_IPC_OPEN");
  return e && e[0] == '1' && !e[1];
}

static void refused_note(const char* peer) {
  static int said;  // once per process: a refused peer that retries does not fill the console
  if (said++) return;
  char b[320];
  int n = snprintf(b, sizeof b,
                   "refused the IPC peer %s: peers from addresses other than loopback are served "
                   "only when a connection check is installed (korvi_set_ipc_check) or "
                   "KORVI_IPC_OPEN=1 is set\n",
                   peer);
  ssize_t w = write(2, b, n < (int)sizeof b ? (size_t)n : sizeof b - 1);
  (void)w;
}

// the waiting connections the listener has, without waiting for more; the listener is made
// non-blocking, so that a peer that is gone before its turn cannot hold the loop in accept
static void qaccept() {
  int fl = fcntl(qls, F_GETFL);
  if (fl >= 0 && !(fl & O_NONBLOCK)) fcntl(qls, F_SETFL, fl | O_NONBLOCK);
  for (int i = 0; i < 64; i++) {
    struct sockaddr_in a;
    socklen_t al = sizeof a;
    int fd = accept4(qls, (struct sockaddr*)&a, &al, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0 && errno == EINTR) continue;
    if (fd < 0) return;
    if (a.sin_family != AF_INET) { close(fd); continue; }
    qtake(fd, ntohl(a.sin_addr.s_addr));
  }
}

static void qrefuse(int fd) {
  qconn_free(fd);
  close(fd);
}

// more of a waiting connection's handshake came: when it is whole, check the peer and answer
static void qgreet(int fd) {
  int r = qread(fd);
  if (r == QR_MORE) return;
  if (r != QR_HELLO) { err_clear(); qrefuse(fd); return; }
  QClockHold hold;  // the check and .z.po are not the peers' time
  uint32_t addr;
  const char* hs = qhello(fd, &addr);
  char cred[1024], peer[INET_ADDRSTRLEN] = "";
  size_t n = strlen(hs);
  memcpy(cred, hs, n + 1);
  if (n && (uint8_t)cred[n - 1] < 0x10) cred[--n] = 0;  // the capability byte
  struct in_addr ia;
  ia.s_addr = htonl(addr);
  inet_ntop(AF_INET, &ia, peer, sizeof peer);
  if (!ipc_outside_ok(addr)) { refused_note(peer); qrefuse(fd); return; }
  if (ipc_check && !ipc_check(cred, peer)) { qrefuse(fd); return; }
  if (!qput(fd, aCn("\x03", 1), false)) { qrefuse(fd); return; }
  qhk[fd] = 2;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  cbq(&zpo, "{z.po x}", ai(fd));
}

static void qtick(int64_t now) {
  QClockHold hold;
  qtn = now + qtp;
  K ts = abox(T_TSTAMPA, now * 1000000 - 946684800000000000ll);
  uint8_t q = kerr.kodiagq;
  kerr.kodiagq = KQ_KEEP;
  K r = k1(&zts, "{z.ts x}", ts);
  kerr.kodiagq = q;
  qshare_drop();
  if (r) m0(r);
  else qerrp(".z.ts", 0);
}

// bytes came from a connection, or room for its queue: its queue is sent first, then at most
// one whole message is read and served
static void qconn(int fd) {
  if (qpending(fd)) {
    int r = qflush(fd);
    if (r < 0) { qdrop(fd); return; }
    if (!r) return;
  }
  int r = qread(fd);
  if (r == QR_MORE) return;
  if (r != QR_MSG) {  // end of file, a read error or a bad header
    err_clear();
    qdrop(fd);
    return;
  }
  QClockHold hold;
  int type;
  K v = qdes(qmsg(fd, &type));
  if (v) { qserve_msg(fd, type, v); return; }
  bool ok = true;
  if (type == 1) {
    char e[600];
    errline(e, sizeof e);
    ok = qsnde(fd, *e ? e : "type");
  }
  err_clear();
  if (!ok) qdrop(fd);  // the reply cannot go: nothing more can follow on it
}

// connections past their deadline are dropped: a waiting one closed, a served one with .z.pc
static void qexpire() {
  int64_t now = qclock();
  for (int fd = 1; fd < QH_MAX; fd++) {
    const char* why;
    int ms;
    int64_t due = qdue(fd, &why, &ms);
    if (due < 0 || due > now) continue;
    qnote(fd, "%s (%d ms)", why, ms);
    if (qwaiting(fd)) qrefuse(fd);
    else qdrop(fd);
  }
}

int qstep(bool watch_stdin, int64_t max_ms) {
  static struct pollfd ps[QH_MAX + 2];
  static uint32_t gen[QH_MAX + 2];
  static int busy;  // the poll set is one per process: a step inside a callback serves nothing
  if (busy) return 1;
  struct Busy {
    bool was;
    Busy() { busy = 1, was = qclock_run(true); }
    ~Busy() { busy = 0, qclock_run(was); }
  } hold;
  for (;;) {
    int n = 0, lsn = -1;
    if (watch_stdin) ps[n++] = {0, POLLIN, 0};
    if (qls >= 0) lsn = n, ps[n++] = {qls, POLLIN, 0};
    int64_t wait = max_ms, now = qclock(), due = -1;
    for (int fd = 1; fd < QH_MAX; fd++) {
      short ev = qwatch(fd);
      if (!ev) continue;
      int64_t d = qdue(fd);
      if (d >= 0 && (due < 0 || d < due)) due = d;
      gen[n] = qconn_gen(fd);
      ps[n++] = {fd, ev, 0};
    }
    if (due >= 0) {
      due = due > now ? due - now : 0;
      if (wait < 0 || due < wait) wait = due;
    }
    if (qtp > 0) {
      int64_t d = qtn - now_ms();
      if (d < 0) d = 0;
      if (wait < 0 || d < wait) wait = d;
    }
    int r = poll(ps, (nfds_t)n, wait < 0 ? -1 : wait > 0x7fffffff ? 0x7fffffff : (int)wait);
    if (r < 0) {
      if (errno == EINTR) continue;
      return 1;
    }
    int64_t t = now_ms();
    if (qtp > 0 && t >= qtn) qtick(t);
    bool in = false;
    for (int i = 0; i < n; i++) {
      if (!ps[i].revents) continue;
      int fd = ps[i].fd;
      if (watch_stdin && i == 0) in = true;
      else if (i == lsn) { if (qls >= 0) qaccept(); }
      else if (qconn_gen(fd) != gen[i]) continue;  // closed or replaced during this step
      else if (qwaiting(fd)) qgreet(fd);
      else if (qhk[fd] == 1 || qhk[fd] == 2) qconn(fd);
    }
    qexpire();
    qshare_drop();
    qtrim_run();
    return in;
  }
}

// with neither a listener nor a timer nothing more is served, but queued answers still go
void qidle() {
  qshare_drop();  // what a statement typed at the prompt sent
  if (qls < 0 && qtp <= 0) { qdrain(); return; }
  // what callbacks print while the editor waits goes above its line, drawn again after each step
  while (!qstep(true, -1)) {
    con_live_redraw();
    if (qls < 0 && qtp <= 0) { qdrain(); return; }
  }
}

void qserve(int64_t ms) {
  int64_t end = now_ms() + ms;
  for (;;) {
    if (qls < 0 && qtp <= 0 && ms < 0) { qdrain(); return; }
    int64_t left = ms < 0 ? -1 : end - now_ms();
    if (ms >= 0 && left <= 0) return;
    if (qstep(false, left)) return;
  }
}

extern "C" KAPI void korvi_idle(void) { qidle(); }
extern "C" KAPI void korvi_serve(void) { qserve(-1); }
