// memprobe.cpp: readability of raw addresses. The bytes are written to a pipe: the kernel
// copies them itself and answers EFAULT for memory that is not mapped readable, where a load
// would fault. The pipe is drained after each piece, so it never fills.
#include "runtime/memprobe.h"
#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>

bool mem_readable(const void* p, size_t n) {
  if (!n) return true;
  if (!p || (uintptr_t)p + n < (uintptr_t)p) return false;
  int fd[2];
  if (pipe(fd)) return false;
  char sink[512];  // at most PIPE_BUF bytes per write on every system, so writes are whole
  bool ok = true;
  for (size_t o = 0; o < n && ok;) {
    size_t k = n - o < sizeof sink ? n - o : sizeof sink;
    ssize_t w = write(fd[1], (const char*)p + o, k);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) { ok = false; break; }
    ssize_t r;
    do r = read(fd[0], sink, (size_t)w); while (r < 0 && errno == EINTR);
    o += (size_t)w;
  }
  close(fd[0]), close(fd[1]);
  return ok;
}

bool mem_cstr(const char* s) {
  const size_t piece = 4096;  // no page is smaller: one byte probed vouches for its whole piece
  for (const char* p = s; p - s < (1 << 24);) {  // texts of 16 MiB without a NUL are refused
    size_t k = piece - ((uintptr_t)p & (piece - 1));
    if (!mem_readable(p, 1)) return false;
    if (strnlen(p, k) < k) return true;
    p += k;
  }
  return false;
}
