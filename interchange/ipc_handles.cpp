// ipc_handles.cpp: the handle table and the client side of the kdb+ protocol: opening and
// closing handles (qho, qhc), applying a handle (sync, async, receive, log append), sending
// and receiving whole messages over a socket.
#include "interchange/ipc.h"
#include "language/apply.h"
#include <errno.h>
#include <stdio.h>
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

// a wait without a limit ended by a stop request (Ctrl-C)
static bool rd_stopped;

// exactly n bytes: the first may take first_ms to come (-1: as long as no stop is requested),
// each later piece at most the silence limit. With `end` (a served peer), the first byte that
// comes sets *end, when it is 0, to the deadline of the whole message, and no byte is waited
// for past it. False at end of file, a read error, a silent or late peer or a stop request.
static bool rdn(int fd, uint8_t* p, uint64_t n, int first_ms, int64_t* end) {
  uint64_t got = 0;
  rd_stopped = false;
  while (got < n) {
    struct pollfd q = {fd, POLLIN, 0};
    bool open_ended = !got && first_ms < 0;
    int ms = open_ended ? 100 : got ? ipc_silence_ms : first_ms;
    if (end && *end) {
      int left = ms_until(*end);
      if (left < 0) return false;
      if (open_ended || left < ms) ms = left, open_ended = false;
    }
    int r = poll(&q, 1, ms);
    if (r < 0 && errno == EINTR) continue;
    if (r == 0 && open_ended) {
      if (!__atomic_load_n(&k_stop, __ATOMIC_RELAXED)) continue;
      rd_stopped = true;
      return false;
    }
    if (r <= 0) return false;
    uint64_t k = n - got < ((uint64_t)1 << 30) ? n - got : (uint64_t)1 << 30;
    ssize_t m = read(fd, p + got, (size_t)k);
    if (m < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (m <= 0) return false;
    if (end && !*end) *end = steady_ms() + ipc_read_ms;
    got += (uint64_t)m;
  }
  return true;
}

// a served peer's writes end when it reads nothing for the write deadline
static int wr_ms(int fd) { return fd > 0 && fd < QH_MAX && qhk[fd] == 2 ? ipc_write_ms : 0; }

int qsnd(int fd, K x, int32_t type) {
  K m = qser(x, type);
  if (!m) return -1;
  bool ok = wall(fd, pC(m), nn(m), wr_ms(fd));
  m0(m);
  return ok;
}

K qrcv(int fd, int* type, int wait) {
  uint8_t h[8];
  // a served peer's message must be whole by the read deadline from its first byte
  int64_t end = 0, *dl = qhk[fd] == 2 ? &end : 0;
  if (!rdn(fd, h, 8, wait ? -1 : ipc_silence_ms, dl)) { *type = 255; return 0; }
  *type = h[1];
  int32_t L;
  memcpy(&L, h + 4, 4);
  if (L < 9 || h[0] != 1) { *type = 255; return ed0(); }
  // the buffer grows as bytes arrive, so a header's claim alone reserves little
  uint32_t cap = L < (1 << 16) ? (uint32_t)L : 1u << 16;
  K v = an(cap, T_CHAR);
  memcpy(pC(v), h, 8);
  uint32_t got = 8;
  for (;;) {
    if (!rdn(fd, pG(v) + got, cap - got, ipc_silence_ms, dl)) { m0(v); *type = 255; return 0; }
    got = cap;
    if (got == (uint32_t)L) break;
    cap = (uint64_t)cap * 2 < (uint64_t)L ? cap * 2 : (uint32_t)L;
    v = aa(cap, v);
  }
  return qdes(v);
}

// ---- callbacks ------------------------------------------------------------------------------------------
static K zpc, zpg, zps, zw;

// a callback whose failure is dropped silently, diagnostics included
void cbq(K* slot, const char* src, K x) {
  uint8_t q = kerr.kodiagq;
  kerr.kodiagq = 1;
  K r = k1(slot, src, x);
  kerr.kodiagq = q;
  if (r) m0(r);
  else err_clear();
}

void qdrop(int fd) {
  if (fd < 1 || fd >= QH_MAX || !qhk[fd]) return;
  int k = qhk[fd];
  qhk[fd] = 0;
  close(fd);
  if (k == 2) cbq(&zpc, "{z.pc x}", ai(fd));
}

// the first line of the pending error without its quote ("" when there is none)
void errline(char* out, size_t cap) {
  size_t n = err_len(), m = 0;
  const char* s = err_ptr();
  size_t i = n && s[0] == '\'' ? 1 : 0;
  while (i < n && s[i] != '\n' && s[i] && m + 1 < cap) out[m++] = s[i++];
  out[m] = 0;
}

void qerrp() {
  char e[4096];
  errline(e, sizeof e);
  err_clear();
  struct timeval tv;
  gettimeofday(&tv, 0);
  struct tm tm;
  time_t t = tv.tv_sec;
  localtime_r(&t, &tm);
  char b[96];
  int n = snprintf(b, sizeof b, "'%04d.%02d.%02dT%02d:%02d:%02d.%03d ", tm.tm_year + 1900,
                   tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, (int)(tv.tv_usec / 1000));
  if (write(1, b, (size_t)n) == n && write(1, e, strlen(e)) == (ssize_t)strlen(e)) {
    ssize_t r = write(1, "\n", 1);
    (void)r;
  }
}

static bool qsnde_ok(int fd, const char* text) {
  const char* s = text[0] == '\'' ? text + 1 : text;
  size_t n = 0;
  while (s[n] && s[n] != '\n') n++;
  uint8_t h[9] = {1, 2, 0, 0, 0, 0, 0, 0, 128};
  uint32_t L = (uint32_t)(n + 10);
  memcpy(h + 4, &L, 4);
  int w = wr_ms(fd);
  return wall(fd, h, 9, w) && wall(fd, s, n, w) && wall(fd, "", 1, w);
}
bool qsnde(int fd, const char* text) { return qsnde_ok(fd, text); }

// Serve one message that arrived on fd: .z.ps for an asynchronous one, .z.pg for a synchronous
// request (answered; a failed answer drops the connection). Peer text never reaches the shell.
void qserve_msg(int fd, int type, K v) {
  if (type == 2) { m0(v); return; }
  cbq(&zw, "{z.w::x}", ai(fd));
  uint8_t q = kerr.kodiagq, sh = sys_shell_on;
  kerr.kodiagq = 1, sys_shell_on = 0;
  bool ok = true;
  if (type == 0) {
    K r = k1(&zps, "{z.ps x}", v);
    if (r) m0(r);
    else qerrp();
  } else {
    K r = k1(&zpg, "{z.pg x}", v);
    K m = r ? qser(r, 2) : 0;
    if (r) m0(r);
    if (m) {
      ok = wall(fd, pC(m), nn(m), wr_ms(fd));
      m0(m);
    } else {
      char e[64];
      errline(e, sizeof e);
      err_clear();
      ok = qsnde_ok(fd, *e ? e : r ? "type" : "error");
    }
  }
  kerr.kodiagq = q, sys_shell_on = sh;
  cbq(&zw, "{z.w::x}", ai(0));
  if (!ok) qdrop(fd);
}

// ---- handle application --------------------------------------------------------------------------------
// the connection ended while we waited on it; after a stop request it is dropped too, so
// that the answer to the abandoned call can never pass for the answer to a later one
static K qgone(int fd) {
  bool stopped = rd_stopped;
  rd_stopped = false;
  qdrop(fd);
  return stopped ? err0("stop") : eo0();
}

static K qcall(int fd, K x) {
  int r = qsnd(fd, x, 1);
  m0(x);
  if (r < 0) return 0;
  if (!r) return qgone(fd);
  for (;;) {
    int type;
    K v = qrcv(fd, &type, 1);
    if (type == 255) return qgone(fd);
    if (!v) return 0;
    if (type == 2) return v;
    // a request of the peer while it owes us the answer: served, a synchronous one answered,
    // so that two engines calling each other back do not wait on each other forever
    qserve_msg(fd, type, v);
    if (!qhk[fd]) return eo0();
  }
}

K qhap(int32_t h, K x) {
  int fd = h < 0 ? -h : h;
  if (fd < 1 || fd >= QH_MAX || !qhk[fd]) return et(x);
  if (qhk[fd] == 3) return qlog_append(fd, x);
  if (h < 0) {
    int r = qsnd(fd, x, 0);
    m0(x);
    return r > 0 ? NIL : r < 0 ? 0 : qgone(fd);
  }
  if (x == NIL) {
    int type;
    K v = qrcv(fd, &type, 1);
    if (type == 255) { if (v) m0(v); return qgone(fd); }
    return v;
  }
  return qcall(fd, x);
}

// ---- opening and closing ---------------------------------------------------------------------------------
static int qcon(const char* host, const char* port, const char* cred) {
  struct addrinfo hints, *ai = 0;
  memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  if (getaddrinfo(*host ? host : "127.0.0.1", port, &hints, &ai) || !ai) return -1;
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int ok = fd >= 0 && fd < QH_MAX;
  while (ok && connect(fd, ai->ai_addr, ai->ai_addrlen) < 0)
    if (errno != EINTR) ok = 0;
  freeaddrinfo(ai);
  if (ok) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    uint8_t b;
    ok = wall(fd, cred, strlen(cred)) && wall(fd, "\x03", 2) && rdn(fd, &b, 1, ipc_silence_ms, 0);
  }
  if (!ok) {
    if (fd >= 0) close(fd);
    return -1;
  }
  qhk[fd] = 1;
  return fd;
}

// a handle's text: "host:port[:credentials]" when a ':' is followed by a digit, else a log path
static K qhtext(const char* s, size_t n) {
  if (n && s[0] == ':') s++, n--;
  size_t c = 0;
  while (c < n && !(s[c] == ':' && c + 1 < n && s[c + 1] >= '0' && s[c + 1] <= '9')) c++;
  if (c == n) {  // a file path: a kind-3 handle for appending log records
    char* p = (char*)malloc(n + 1);
    memcpy(p, s, n);
    p[n] = 0;
    int fd = open(p, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= QH_MAX) close(fd), fd = -1;
    if (fd >= 0 && !qlog_mend(p, fd)) close(fd), fd = -1;
    free(p);
    if (fd < 0) return eo0();
    qhk[fd] = 3;
    return ai(fd);
  }
  char host[256], port[32], cred[512];
  if (c > 255) return eo0();
  memcpy(host, s, c), host[c] = 0;
  size_t d = c + 1, m = 0;
  while (d < n && s[d] >= '0' && s[d] <= '9') {
    if (m == 31) return eo0();
    port[m++] = s[d++];
  }
  port[m] = 0;
  cred[0] = 0;
  if (d < n) {
    if (s[d] != ':' || n - d - 1 > 511) return eo0();
    memcpy(cred, s + d + 1, n - d - 1), cred[n - d - 1] = 0;
  }
  int fd = qcon(host, port, cred);
  return fd < 0 ? eo0() : ai(fd);
}

K qhopen(K x) {
  int t = tp(x);
  if (t == T_IA || t == T_JA) {
    int64_t p = t == T_IA ? ip(x) : bxj(x);
    m0(x);
    if (p < 0 || p > 65535) return eo0();
    char port[24];
    snprintf(port, sizeof port, "%lld", (long long)p);
    int fd = qcon("", port, "");
    return fd < 0 ? eo0() : ai(fd);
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
  if (h < 1 || h >= QH_MAX || !qhk[h]) return ed0();
  qhk[h] = 0;
  close((int)h);
  return NIL;
}
