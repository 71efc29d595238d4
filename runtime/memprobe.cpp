// memprobe.cpp: readability of raw addresses, asked of the kernel, which copies the bytes itself
// and answers EFAULT for memory that is not mapped readable, where a load would fault. On Linux
// the process reads itself (process_vm_readv: one call, no descriptors); where that call is
// refused (some sandboxes) and elsewhere the bytes are written to a pipe and drained.
#include "runtime/memprobe.h"
#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/uio.h>
#endif

bool mem_readable(const void* p, size_t n) {
  if (!n) return true;
  if (!p || (uintptr_t)p + n < (uintptr_t)p) return false;
  char sink[512];  // at most PIPE_BUF bytes a piece on every system, so pipe writes are whole
  const char* q = (const char*)p;
#if defined(__linux__)
  static int self_read = 1;  // cleared once the kernel refuses process_vm_readv
  for (size_t o = 0; __atomic_load_n(&self_read, __ATOMIC_RELAXED) && o < n;) {
    size_t k = n - o < sizeof sink ? n - o : sizeof sink;
    iovec to = {sink, k}, from = {(void*)(q + o), k};
    ssize_t g = process_vm_readv(getpid(), &to, 1, &from, 1, 0);
    if (g > 0) { o += (size_t)g; if (o == n) return true; continue; }
    if (g == 0 || errno == EFAULT) return false;
    if (errno != EINTR) __atomic_store_n(&self_read, 0, __ATOMIC_RELAXED);
  }
#endif
  int fd[2];
  if (pipe(fd)) return false;
  bool ok = true;
  for (size_t o = 0; o < n && ok;) {
    size_t k = n - o < sizeof sink ? n - o : sizeof sink;
    ssize_t w = write(fd[1], q + o, k);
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
