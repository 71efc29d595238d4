// descriptor.cpp: a descriptor for a target (an open descriptor, a file path, or an IPv4
// host:port reached over TCP), the kind table of the handle table, and the set of descriptors
// the engine holds itself, which the close of > refuses so that no served socket, log or
// console descriptor is closed or reused under its owner.
#include "lists/grade.h"
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

// the handle table's kinds: the IPC code defines the table; this default stands until it does
__attribute__((weak)) uint8_t qhk[4096];
// the listening socket of the IPC server (-1 when none), defined with the system commands
extern int32_t qls __attribute__((weak));

static uint8_t kfd_set[4096 / 8];

void kfd_hold(int fd, int on) {
  if (fd < 0 || fd >= 4096) return;
  if (on) __atomic_fetch_or(&kfd_set[fd >> 3], (uint8_t)(1 << (fd & 7)), __ATOMIC_RELAXED);
  else __atomic_fetch_and(&kfd_set[fd >> 3], (uint8_t)~(1 << (fd & 7)), __ATOMIC_RELAXED);
}

bool kfd_held(int fd) {
  if (&qls && qls >= 0 && fd == qls) return true;
  if (fd < 0 || fd >= 4096) return false;
  return (__atomic_load_n(&kfd_set[fd >> 3], __ATOMIC_RELAXED) >> (fd & 7)) & 1;
}

// a.b.c.d:port or :port (the loopback address); 0 when malformed
static bool hostport(const char* s, struct sockaddr_in* a) {
  const char* c = strrchr(s, ':');
  memset(a, 0, sizeof *a);
  a->sin_family = AF_INET;
  char host[64];
  size_t hl = (size_t)(c - s);
  if (hl >= sizeof host) return false;
  memcpy(host, s, hl);
  host[hl] = 0;
  if (!hl) a->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  else if (inet_pton(AF_INET, host, &a->sin_addr) != 1) return false;
  const char* p = c + 1;
  if (!*p) return false;
  uint32_t port = 0;
  for (; *p; p++) {
    if (*p < '0' || *p > '9') return false;
    port = port * 10 + (uint32_t)(*p - '0');
    if (port > 65535) return false;
  }
  if (!port) return false;
  a->sin_port = htons((uint16_t)port);
  return true;
}

static K tcp(const char* s) {
  struct sockaddr_in a;
  if (!hostport(s, &a)) return ed0();
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return eo0();
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  if (connect(fd, (struct sockaddr*)&a, sizeof a) != 0 || fd <= 2) {
    close(fd);
    return eo0();
  }
  return ai(fd);
}

K o(K x, int flags) {
  int t = tp(x);
  if (t == T_IA) return x;
  if (t == T_JA) return aint(bxj(x));
  if (t != T_SA) return et0();
  int32_t id = ip(x);
  size_t n = sulen(id);
  if (!n) return ai(1);
  char* s = (char*)malloc(n + 1);
  if (!s) return eo0();
  memcpy(s, su(id), n);
  s[n] = 0;
  K r;
  if (memchr(s, ':', n)) r = tcp(s);
  else {
    int fd = open(s, flags, 0666);
    if (fd >= 0 && fd <= 2) close(fd), fd = -1;
    r = fd < 0 ? eo0() : ai(fd);
  }
  free(s);
  return r;
}
