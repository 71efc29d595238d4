// ipc_server_fuzz.cpp: libFuzzer target for the IPC server's framing: the bytes a peer sends
// on one connection of a socket pair, handshake and messages, written in pieces by a thread of
// their own, while the event loop reads them as they come through the connection's states
// (handshake, header, body), stopping part way wherever a piece ends, and serves them. Any
// bytes end with the connection closed and nothing else: no crash, no hang (the deadlines are
// short), no leak. No callback is defined, so nothing in the input runs.
// The first byte chooses the pieces' sizes, pauses between them and the peer's address (one of
// this machine's or an outside one, which the server refuses). Seeds: tests/fuzz/seeds/ipc_server.
#include <sched.h>
#include <signal.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include "runtime/k.h"
#include "runtime/diag.h"
#include "interchange/ipc.h"
#include "include/korvi_ipc.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  kinit();
  kodiag = 0;
  korvi_set_ipc_read_deadline(100);
  korvi_set_ipc_write_deadline(100);
  return 0;
}

// the peer: the bytes in pieces of 1 to 16 bytes (or all at once), then the end of its
// sending; what the server answers is read and dropped until it closes
static void peer(int fd, const uint8_t* p, size_t n, uint8_t how) {
  size_t piece = how & 0x10 ? n : (size_t)(how & 0x0f) + 1;
  for (size_t off = 0; off < n;) {
    size_t k = n - off < piece ? n - off : piece;
    ssize_t w = send(fd, p + off, k, MSG_NOSIGNAL);
    if (w <= 0) break;
    off += (size_t)w;
    if (how & 0x20) sched_yield();
  }
  shutdown(fd, SHUT_WR);
  char sink[4096];
  while (read(fd, sink, sizeof sink) > 0) {}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!size) return 0;
  uint8_t how = data[0];
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv)) return 0;
  std::thread t(peer, sv[1], data + 1, size - 1, how);
  int fd = sv[0];
  qtake(fd, how & 0x40 ? 0xc6336401u : 0x7f000001u);  // 198.51.100.1 or 127.0.0.1
  while (qwaiting(fd) || qhk[fd] == 2) qstep(false, 50);
  t.join();
  close(sv[1]);
  err_clear();
  return 0;
}
