// ipc_loop.cpp: the event loop of the IPC server (qidle): the timer, accepting connections with
// their handshake and connection check, and serving the messages of open connections; and the
// C ABI entries and settings around it.
#include "interchange/ipc.h"
#include "language/apply.h"
#include "include/korvi_ipc.h"
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

static korvi_ipc_check_fn ipc_check;
static K zts, zpo;

extern "C" KAPI void korvi_set_ipc_check(korvi_ipc_check_fn fn) { ipc_check = fn; }
extern "C" KAPI int korvi_set_ipc_silence(int ms) {
  int p = ipc_silence_ms;
  ipc_silence_ms = ms > 0 ? ms : 10000;
  return p;
}

// the handshake: credentials, a capability byte and a NUL within 1024 bytes and the silence
// limit, read one byte at a time so that a message sent with it stays in the socket
static bool handshake(int fd, char* cred) {
  int64_t end = now_ms() + ipc_silence_ms;
  size_t n = 0;
  for (;;) {
    int64_t left = end - now_ms();
    struct pollfd q = {fd, POLLIN, 0};
    int r = left > 0 ? poll(&q, 1, (int)left) : 0;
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

static void qaccept() {
  struct sockaddr_in a;
  socklen_t al = sizeof a;
  int fd = accept4(qls, (struct sockaddr*)&a, &al, SOCK_CLOEXEC);
  if (fd < 0) return;
  char cred[1024], peer[INET_ADDRSTRLEN] = "";
  if (fd >= QH_MAX || !handshake(fd, cred)) { close(fd); return; }
  if (a.sin_family == AF_INET) inet_ntop(AF_INET, &a.sin_addr, peer, sizeof peer);
  if ((ipc_check && !ipc_check(cred, peer)) || !wall(fd, "\x03", 1)) { close(fd); return; }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  qhk[fd] = 2;
  cbq(&zpo, "{z.po x}", ai(fd));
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
    if (type == 1) {
      char e[64];
      errline(e, sizeof e);
      qsnde(fd, *e ? e : "type");
    }
    err_clear();
  } else {
    qserve_msg(fd, type, v);
  }
}

// One step: wait for the first of the timer, a connection, a message or (when watched)
// standard input, at most max_ms (negative: no limit), and serve what came. 1 when standard
// input is readable or poll failed.
static int qstep(bool watch_stdin, int64_t max_ms) {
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
    int64_t wait = max_ms;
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
      else if (fd == qls) qaccept();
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
