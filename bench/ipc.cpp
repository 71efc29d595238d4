// ser, des, -8! and -9! of 100 million floats and of a 10-million-row table (long, float,
// symbol and timestamp columns) against a memcpy of the same bytes; then round trips of a small
// synchronous request over loopback to the engine's server against a plain C ping-pong.
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include "runtime/k.h"
#include "runtime/eval.h"
#include "interchange/ipc.h"

static double now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

template <class F> static double best(F f, int reps = 3) {
  double b = 1e9;
  for (int r = 0; r < reps; r++) { double t = now(); f(); double d = now() - t; if (d < b) b = d; }
  return b;
}

static void codecs(const char* what, K x) {
  // Both encoded forms are made once up front, so the decoder timings contain no encoding.
  K s = ser8(mR(x));
  K m = qser(x, 0);
  uint64_t bytes = nn(s);
  char* dst = (char*)malloc(bytes);
  // The first copy also touches fresh pages of dst; taking the best of three leaves that cost out.
  double cp = best([&] { memcpy(dst, pC(s), bytes); });
  double ts = best([&] { m0(ser8(mR(x))); });
  double td = best([&] { m0(des9(mR(s))); });
  double t8 = best([&] { m0(qser(x, 0)); });
  double t9 = best([&] { m0(qdes(mR(m))); });
  printf("%-28s %7.0f MB  memcpy %6.3fs  ser %6.3fs  des %6.3fs  -8! %6.3fs  -9! %6.3fs\n", what,
         bytes / 1e6, cp, ts, td, t8, t9);
  free(dst), m0(s), m0(m);
}

static int dial(int port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons((uint16_t)port);
  connect(s, (sockaddr*)&a, sizeof a);
  int one = 1;
  // Small writes go out at once instead of waiting for earlier data to be acknowledged.
  setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return s;
}
static int listen_any(int* port) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, (sockaddr*)&a, sizeof a);
  listen(s, 8);
  socklen_t l = sizeof a;
  // The port was left at zero in bind, so the kernel picked a free one; this reads it back.
  getsockname(s, (sockaddr*)&a, &l);
  *port = ntohs(a.sin_port);
  return s;
}
static bool rd(int fd, void* p, size_t n) {
  // A stream read may return fewer bytes than asked for, so this loops until n have arrived; end
  // of stream or an error gives false.
  for (size_t g = 0; g < n;) {
    ssize_t r = read(fd, (char*)p + g, n - g);
    if (r <= 0) return false;
    g += (size_t)r;
  }
  return true;
}

int main() {
  kinit();
  const uint32_t N = 100000000, R = 10000000;
  K f = an(N, T_FLOAT);
  for (uint32_t i = 0; i < N; i++) pF(f)[i] = i * 0.25;
  codecs("100M floats", f);
  m0(f);
  K t = evn("n:10000000;([]a:!n;b:0.5*!n;c:`ab`cd`efg@3!!n;d:2000.01.01D00:00+!n)", 0, 0);
  if (!t) { printf("table: %.*s\n", (int)err_len(), err_ptr()); return 1; }
  codecs("10M-row table", t);
  m0(t);
  (void)R;

  // loopback round trips of "1+1"
  const int M = 20000;
  // Byte 4 holds the whole message length: 8 header bytes, 6 for the type, attribute and count of
  // the text, and 3 characters make 17.
  uint8_t req[] = {1, 1, 0, 0, 17, 0, 0, 0, 10, 0, 3, 0, 0, 0, '1', '+', '1'};
  int port;
  // The socket listens before the client thread starts, so its connection can queue until the
  // server accepts it.
  qls = listen_any(&port);
  K d = evn(".z.pg:{. x}", 0, 0);
  if (d) m0(d);
  std::atomic<bool> done{false};
  double ours = 0;
  // The client gets its own thread because the main thread runs the engine's server loop until
  // done is set.
  std::thread c([&] {
    int s = dial(port);
    write(s, "\3\0", 2);
    uint8_t b[64];
    // The one-byte handshake answer is read before the clock starts, so connecting is not timed.
    rd(s, b, 1);
    double t0 = now();
    for (int i = 0; i < M; i++) {
      write(s, req, sizeof req);
      rd(s, b, 8);
      // The rest of the reply is sized from the low length byte alone, so a reply must fit the 64
      // bytes of b; one of 17 bytes leaves 9 to read.
      rd(s, b + 8, b[4] - 8);
    }
    ours = now() - t0;
    close(s);
    done = true;
  });
  while (!done) qserve(10);
  c.join();
  close(qls);
  qls = -1;
  // the same exchange between two plain C threads
  int p2;
  int ls = listen_any(&p2);
  std::thread srv([&] {
    int s = accept(ls, 0, 0);
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    uint8_t b[64];
    // A fixed reply of 17 bytes: 8 of header, a type byte and an 8-byte 2, whose upper bytes are
    // zero because the initializer leaves them out.
    uint8_t resp[17] = {1, 2, 0, 0, 17, 0, 0, 0, 0xf9, 2};
    while (rd(s, b, sizeof req)) write(s, resp, sizeof resp);
    close(s);
  });
  int s = dial(p2);
  uint8_t b[64];
  double t0 = now();
  for (int i = 0; i < M; i++) {
    write(s, req, sizeof req);
    rd(s, b, 17);
  }
  double plain = now() - t0;
  // Closing this end makes rd in the server thread return false and end its loop; joining first
  // would wait forever.
  close(s);
  srv.join();
  close(ls);
  printf("%d loopback round trips of \"1+1\": engine server %.1f us each, C ping-pong %.1f us each\n",
         M, ours / M * 1e6, plain / M * 1e6);
  return 0;
}
