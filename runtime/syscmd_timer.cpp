// syscmd_timer.cpp: \p (the IPC listening socket), \t as the timer period and \t expr, \t:n
// expr (timing on the monotonic clock), with the listener and timer state.
#include "runtime/syscmd.h"
#include "runtime/globals.h"
#include "runtime/eval.h"
#include "runtime/srcmap.h"
#include "language/parse.h"
#include "language/compile.h"
#include "language/vm.h"
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

int32_t qls = -1;
int32_t qlp = 0;
int64_t qtp = 0;
int64_t qtn = 0;

// an optional "-" and decimal digits at *p, saturating at +-(2^63-1); *p moves past them;
// false (and *p unmoved) when there is no digit
static bool rdnum(const char** p, int64_t* v) {
  const char* s = *p;
  bool neg = *s == '-';
  if (neg) s++;
  if (*s < '0' || *s > '9') return false;
  uint64_t u = 0;
  for (; *s >= '0' && *s <= '9'; s++) {
    unsigned d = (unsigned)(*s - '0');
    u = u > (uint64_t)(WJ - d) / 10 ? (uint64_t)WJ : u * 10 + d;
  }
  *v = neg ? -(int64_t)u : (int64_t)u;
  *p = s;
  return true;
}

static int64_t wall_ms() {
  struct timeval t;
  gettimeofday(&t, 0);
  return (int64_t)t.tv_sec * 1000 + t.tv_usec / 1000;
}

static int64_t mono_us() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000 + t.tv_nsec / 1000;
}

// ---- \p -------------------------------------------------------------------------------------
// \p            the port (0 when not listening)
// \p 0          stop listening
// \p N          listen on 127.0.0.1:N (peers' messages are evaluated unauthenticated, so only
//               local processes reach it unless asked otherwise)
// \p *:N        listen on every interface; \p a.b.c.d:N on that IPv4 address
// A port outside 0-65535 or a malformed argument: 'domain, and the old listener stays open.
static void pclose_() {
  if (qls >= 0) close(qls);
  qls = -1, qlp = 0;
}

// 'io with the command and the system's reason ("address already in use"), and the port that
// is no longer listened on when there was one
static K pfail(const char* arg, int e, int32_t old) {
  char b[128], o[64] = "";
  eo0();
  size_t n = strcspn(arg, " \r");
  if (old) snprintf(o, sizeof o, " (port %d is no longer listened on)", old);
  return err_why("\\p %.*s: %s%s", (int)n, arg, err_sys(e, b, sizeof b), o);
}

K bsp(const char* a) {
  while (*a == ' ') a++;
  if (!*a) return ai(qlp);
  const char* arg = a;
  in_addr_t addr = htonl(INADDR_LOOPBACK);
  const char* colon = strchr(a, ':');
  if (colon) {
    char h[64];
    size_t n = (size_t)(colon - a);
    if (n == 1 && *a == '*') addr = htonl(INADDR_ANY);
    else {
      if (!n || n >= sizeof h) return ed0();
      memcpy(h, a, n);
      h[n] = 0;
      in_addr ia;
      if (inet_pton(AF_INET, h, &ia) != 1) return ed0();
      addr = ia.s_addr;
    }
    a = colon + 1;
  }
  int64_t port;
  if (!rdnum(&a, &port)) return ed0();
  while (*a == ' ' || *a == '\r') a++;
  if (*a || port < 0 || port > 65535) return ed0();
  int32_t old = qlp;
  pclose_();
  if (!port) return NIL;
  // close-on-exec: programs the shell fallback starts must not inherit the listener
#ifdef SOCK_CLOEXEC
  int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
#else
  int s = socket(AF_INET, SOCK_STREAM, 0);
  if (s >= 0) fcntl(s, F_SETFD, FD_CLOEXEC);
#endif
  if (s < 0) return pfail(arg, errno, old);
  int one = 1;
  sockaddr_in sa;
  memset(&sa, 0, sizeof sa);
  sa.sin_family = AF_INET;
  sa.sin_port = htons((uint16_t)port);
  sa.sin_addr.s_addr = addr;
  if (setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) ||
      bind(s, (sockaddr*)&sa, sizeof sa) || listen(s, 64)) {
    int e = errno;
    close(s);
    return pfail(arg, e, old);
  }
  qls = s, qlp = (int32_t)port;
  return NIL;
}

// ---- \t as the timer ---------------------------------------------------------------------------
K bstm(const char* a) {
  while (*a == ' ') a++;
  int64_t v;
  if (!rdnum(&a, &v)) return aint(qtp);
  if (v < 0) return ed0(), err_why("\\t %lld: the timer's period is 0 (off) or more milliseconds", (long long)v);
  qtp = v;
  int64_t now = wall_ms();
  qtn = qtp > WJ - now ? WJ : now + qtp;
  return NIL;
}

// ---- \t expr, \t:n expr ------------------------------------------------------------------------
// n runs of f (a value to release, or 0 on failure): their milliseconds, rounded
template <class F> static K truns(int64_t n, F f) {
  int64_t t0 = mono_us();
  for (int64_t i = 0; i < n; i++) {
    ArenaMark mk = arena_mark();
    K r = f();
    arena_release(mk);
    if (!r) return 0;
    m0(r);
  }
  return aint((mono_us() - t0 + 500) / 1000);
}

static K bst_run(const char* a, int64_t n);
K bst(const char* a) {
  int64_t n = 1;
  if (*a == ':') {
    a++;
    if (!rdnum(&a, &n)) n = NJ;
    while (*a == ' ') a++;
  }
  // a system command is timed as it runs: \t \l db is the time of loading the database
  if (*a == '\\') {
    size_t m = strcspn(a + 1, "\n");
    char* c = (char*)malloc(m + 1);
    if (!c) return ez0();
    memcpy(c, a + 1, m);
    c[m] = 0;
    K r = truns(n, [&] { return sysd(c); });
    free(c);
    return r;
  }
  // the expression is rewritten as a console line is, so a query is timed as it runs there;
  // its errors point at the text as written, as at the console
  char buf[512];
  SrcMap* sm = 0;
  a = try_rewrite_map(a, buf, &sm);
  srcmap_push(sm);
  K r = bst_run(a, n);
  srcmap_pop(sm);
  srcmap_free(sm);
  return r;
}

// n runs of the statement at a, or 0 with the statement's error
static K bst_run(const char* a, int64_t n) {
  const char* s = a;
  K tree;
  { SyncLock lk(&g_parse_mx); tree = pk_(&s, '\n'); }
  if (!tree) return 0;
  size_t len = (size_t)(s - a);
  while (len && a[len - 1] == '\n') len--;
  const char* at;
  K lam, stx = stmt_text(a, len, &at);
  { SyncLock lk(&g_parse_mx); lam = cpl_(stx, tree, 0); }
  if (!lam) { srcmap_unnote(stx); return 0; }
  K r = truns(n, [&] { return run(lam, 0, 0); });
  srcmap_unnote(stx);
  m0(lam);
  return r;
}
