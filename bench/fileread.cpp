// Monadic 1: of a 1 MB and a 1 GB file against C read and mmap in the same run: the mapped
// read stays flat in file size while read grows with it.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include "bench/timing.h"
#include "runtime/k.h"

K u1c(K x);

static void make(const std::string& p, uint64_t n) {
  int fd = open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  char b[1 << 16];
  for (size_t i = 0; i < sizeof b; i++) b[i] = (char)('a' + i % 26);
  for (uint64_t o = 0; o < n; o += sizeof b)
    if (write(fd, b, n - o < sizeof b ? n - o : sizeof b) < 0) break;
  close(fd);
}

int main(int argc, char** argv) {
  kinit();
  // bytes of the big file: 1 GB unless given as the first argument
  uint64_t big = argc > 1 ? strtoull(argv[1], nullptr, 10) : (uint64_t)1 << 30;
  char d[] = "/tmp/korvi_bench_1cXXXXXX";
  if (!mkdtemp(d)) return 1;
  volatile char sink = 0;
  printf("%-10s %14s %14s %14s\n", "file", "1: ms", "C read ms", "C mmap ms");
  for (uint64_t n : {(uint64_t)1 << 20, big}) {
    std::string p = std::string(d) + "/f" + std::to_string(n);
    make(p, n);
    double k = best([&] { K x = u1c(aCz(p.c_str())); sink = pC(x)[nn(x) / 2]; m0(x); mflush(); });
    double r = best([&] {
      int fd = open(p.c_str(), O_RDONLY);
      char* b = (char*)malloc(n);
      uint64_t o = 0;
      for (ssize_t g; o < n && (g = read(fd, b + o, n - o)) > 0;) o += (uint64_t)g;
      sink = b[n / 2];
      free(b), close(fd);
    }, 3);
    double m = best([&] {
      int fd = open(p.c_str(), O_RDONLY);
      char* b = (char*)mmap(0, n, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
      sink = b[n / 2];
      munmap(b, n), close(fd);
    });
    printf("%-10llu %14.3f %14.3f %14.3f\n", (unsigned long long)n, k, r, m);
  }
  std::string c = std::string("rm -rf ") + d;
  return system(c.c_str());
}
