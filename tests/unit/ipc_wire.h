// ipc_wire.h: the test side of the kdb+ protocol over loopback, shared by the IPC tests:
// ephemeral ports, listening and dialling, reading with a time limit, whole messages.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

typedef std::vector<uint8_t> Bytes;

static inline void put32(Bytes& b, uint32_t v) { for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> 8 * i)); }

// a socket on 127.0.0.1 bound to an ephemeral port (*port), listening when asked
static inline int bind_any(int* port, bool listening) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, (sockaddr*)&a, sizeof a);
  if (listening) listen(s, 8);
  socklen_t l = sizeof a;
  getsockname(s, (sockaddr*)&a, &l);
  *port = ntohs(a.sin_port);
  return s;
}
static inline int listen_any(int* port) { return bind_any(port, true); }
// a port nobody listens on now
static inline int free_port() {
  int p;
  close(bind_any(&p, false));
  return p;
}
static inline int dial(const char* ip, int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  inet_pton(AF_INET, ip, &a.sin_addr);
  a.sin_port = htons((uint16_t)port);
  if (connect(s, (sockaddr*)&a, sizeof a)) { close(s); return -1; }
  return s;
}
static inline bool sendb(int fd, const Bytes& b) {
  return send(fd, b.data(), b.size(), MSG_NOSIGNAL) == (ssize_t)b.size();
}
// n bytes within ms; fewer when the peer closes or stays silent
static inline Bytes recvn(int fd, size_t n, int ms = 5000) {
  Bytes b;
  while (b.size() < n) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) break;
    uint8_t c[4096];
    ssize_t r = read(fd, c, n - b.size() < sizeof c ? n - b.size() : sizeof c);
    if (r <= 0) break;
    b.insert(b.end(), c, c + r);
  }
  return b;
}
// one whole message: the header, then as many bytes as it says
static inline Bytes recvmsg_(int fd) {
  Bytes h = recvn(fd, 8);
  if (h.size() < 8) return h;
  uint32_t L;
  memcpy(&L, &h[4], 4);
  Bytes r = recvn(fd, L - 8);
  h.insert(h.end(), r.begin(), r.end());
  return h;
}
// a message of message type `type` holding one char vector
static inline Bytes textmsg(int type, const std::string& t) {
  Bytes m = {1, (uint8_t)type, 0, 0};
  put32(m, (uint32_t)(t.size() + 14));
  m.insert(m.end(), {10, 0});
  put32(m, (uint32_t)t.size());
  m.insert(m.end(), t.begin(), t.end());
  return m;
}
