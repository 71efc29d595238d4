// ipc_loop.cpp: the event loop of the IPC server (qidle): the timer, accepting connections with
// their handshake and connection check, and serving the messages of open connections; and the
// C ABI entries and settings around it.
#include "interchange/ipc.h"
#include "language/apply.h"
#include "include/korvi_ipc.h"
#include "lists/grade.h"
#include <arpa/inet.h>
#include <errno.h>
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

// ---- accepting --------------------------------------------------------------------------------
// An accepted connection waits in the poll set for its handshake, so that a peer that connects
// and sends nothing holds up nobody; it is closed when no byte came within the read deadline.
struct Pend { int fd; uint32_t addr; int64_t until; };
static Pend pend[QH_MAX];
static int npend;

// a waiting connection is the loop's own: the close verb leaves it alone
static void unpend(int i, bool shut) {
  kfd_hold(pend[i].fd, 0);
  if (shut) close(pend[i].fd);
  pend[i] = pend[--npend];
}

// the handshake, from its first byte: credentials, a capability byte and a NUL within 1024
// bytes and the read deadline, read one byte at a time so that a message sent with it stays in
// the socket
static bool handshake(int fd, char* cred) {
  int64_t end = steady_ms() + ipc_read_ms;
  size_t n = 0;
  for (;;) {
    int left = ms_until(end);
    struct pollfd q = {fd, POLLIN, 0};
    int r = left < 0 ? 0 : poll(&q, 1, left < ipc_silence_ms ? left : ipc_silence_ms);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char c;
    ssize_t m = read(fd, &c, 1);
    if (m < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (m != 1) return false;
    if (!c) break;
    if (n == 1023) return false;
    cred[n++] = c;
  }
  if (n && (uint8_t)cred[n - 1] < 0x10) n--;  // the capability byte
  cred[n] = 0;
  return true;
}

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

void qtake(int fd, uint32_t addr) {
  if (fd < 0) return;
  if (fd >= QH_MAX || npend >= QH_MAX) { close(fd); return; }
  kfd_hold(fd, 1);
  pend[npend++] = {fd, addr, steady_ms() + ipc_read_ms};
}

bool qwaiting(int fd) {
  for (int i = 0; i < npend; i++)
    if (pend[i].fd == fd) return true;
  return false;
}

static void qaccept() {
  struct sockaddr_in a;
  socklen_t al = sizeof a;
  int fd = accept4(qls, (struct sockaddr*)&a, &al, SOCK_CLOEXEC);
  if (fd >= 0 && a.sin_family != AF_INET) { close(fd); return; }
  qtake(fd, ntohl(a.sin_addr.s_addr));
}

// the first bytes of a waiting connection's handshake came: read it whole, check the peer
static void qgreet(int i) {
  Pend p = pend[i];
  unpend(i, false);
  int fd = p.fd;
  char cred[1024], peer[INET_ADDRSTRLEN] = "";
  struct in_addr ia;
  ia.s_addr = htonl(p.addr);
  inet_ntop(AF_INET, &ia, peer, sizeof peer);
  if (!handshake(fd, cred)) { close(fd); return; }
  if (!ipc_outside_ok(p.addr)) { refused_note(peer); close(fd); return; }
  if ((ipc_check && !ipc_check(cred, peer)) || !wall(fd, "\x03", 1, ipc_write_ms)) {
    close(fd);
    return;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  qhk[fd] = 2;
  cbq(&zpo, "{z.po x}", ai(fd));
}

// connections whose handshake did not start within the read deadline are closed; the time
// until the next one is due (-1: none waits)
static int64_t qexpire(int64_t now) {
  int64_t next = -1;
  for (int i = 0; i < npend;) {
    if (pend[i].until <= now) { unpend(i, true); continue; }
    int64_t d = pend[i].until - now;
    if (next < 0 || d < next) next = d;
    i++;
  }
  return next;
}

static void qtick(int64_t now) {
  qtn = now + qtp;
  K ts = abox(T_TSTAMPA, now * 1000000 - 946684800000000000ll);
  uint8_t q = kerr.kodiagq;
  kerr.kodiagq = 1;
  K r = k1(&zts, "{z.ts x}", ts);
  kerr.kodiagq = q;
  if (r) m0(r);
  else qerrp();
}

static void qconn(int fd) {
  int type;
  K v = qrcv(fd, &type, 0);
  if (type == 255) {
    if (v) m0(v);
    err_clear();
    qdrop(fd);
  } else if (!v) {
    bool ok = true;
    if (type == 1) {
      char e[64];
      errline(e, sizeof e);
      ok = qsnde(fd, *e ? e : "type");
    }
    err_clear();
    if (!ok) qdrop(fd);  // the reply stopped part way: nothing more can follow on it
  } else {
    qserve_msg(fd, type, v);
  }
}

int qstep(bool watch_stdin, int64_t max_ms) {
  static struct pollfd ps[QH_MAX + 2];
  static int busy;  // the poll set is one per process: a step inside a callback serves nothing
  if (busy) return 1;
  struct Busy { Busy() { busy = 1; } ~Busy() { busy = 0; } } hold;
  for (;;) {
    int n = 0;
    if (watch_stdin) ps[n++] = {0, POLLIN, 0};
    if (qls >= 0) ps[n++] = {qls, POLLIN, 0};
    for (int fd = 1; fd < QH_MAX; fd++)
      if (qhk[fd] == 1 || qhk[fd] == 2) ps[n++] = {fd, POLLIN, 0};
    int64_t wait = max_ms, due = qexpire(steady_ms());
    int waiting = n;  // from here: connections waiting for their handshake
    for (int i = 0; i < npend; i++) ps[n++] = {pend[i].fd, POLLIN, 0};
    if (due >= 0 && (wait < 0 || due < wait)) wait = due;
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
    int64_t now = now_ms();
    if (qtp > 0 && now >= qtn) qtick(now);
    bool in = false;
    for (int i = 0; i < n; i++) {
      if (!ps[i].revents) continue;
      int fd = ps[i].fd;
      if (watch_stdin && i == 0) in = true;
      else if (i >= waiting) {
        for (int j = 0; j < npend; j++)
          if (pend[j].fd == fd) { qgreet(j); break; }
      } else if (fd == qls) qaccept();
      else if (qhk[fd] == 1 || qhk[fd] == 2) qconn(fd);
    }
    return in;
  }
}

void qidle() {
  if (qls < 0 && qtp <= 0) return;
  while (!qstep(true, -1))
    if (qls < 0 && qtp <= 0) return;
}

void qserve(int64_t ms) {
  int64_t end = now_ms() + ms;
  for (;;) {
    if (qls < 0 && qtp <= 0 && ms < 0) return;
    int64_t left = ms < 0 ? -1 : end - now_ms();
    if (ms >= 0 && left <= 0) return;
    if (qstep(false, left)) return;
  }
}

extern "C" KAPI void korvi_idle(void) { qidle(); }
extern "C" KAPI void korvi_serve(void) { qserve(-1); }
