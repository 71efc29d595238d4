// Column files: wcol and rcol of a 1 GB float column against plain C write+fsync and mmap in
// the same run, and rcol of a 1 MB column beside the 1 GB one (the mapped load stays flat).
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include "bench/timing.h"
#include "runtime/k.h"
#include "interchange/colfile.h"

K wcolT(K x);
K rcolT(K x);

static K spec(const std::string& p, K data) {
  K s = an(4, T_LIST);
  pK(s)[0] = aCz(p.c_str()), pK(s)[1] = data, pK(s)[2] = ai(-1), pK(s)[3] = ai(0);
  return s;
}

int main(int argc, char** argv) {
  kinit();
  // bytes of the big column: 1 GB unless given as the first argument
  uint64_t big = argc > 1 ? strtoull(argv[1], nullptr, 10) : (uint64_t)1 << 30;
  char d[] = "/tmp/korvi_bench_colXXXXXX";
  if (!mkdtemp(d)) return 1;
  std::string pb = std::string(d) + "/big", ps = std::string(d) + "/small", pc = std::string(d) + "/c";
  uint32_t n = (uint32_t)(big / 8), ns = (1u << 20) / 8;
  K f = an(n, T_FLOAT), s = an(ns, T_FLOAT);
  for (uint32_t i = 0; i < n; i++) pF(f)[i] = i * 0.5;
  for (uint32_t i = 0; i < ns; i++) pF(s)[i] = i * 0.5;
  m0(wcolT(spec(ps, s)));

  double w = best([&] { m0(wcolT(spec(pb, mR(f)))); }, 3);
  double wc = best([&] {
    int fd = open(pc.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    uint64_t left = (uint64_t)n * 8;
    const char* p = pC(f);
    while (left) { ssize_t k = write(fd, p, left); if (k <= 0) break; p += k, left -= (uint64_t)k; }
    fsync(fd), close(fd);
  }, 3);
  volatile double sink = 0;
  double r = best([&] { K x = rcolT(aCz(pb.c_str())); sink = pF(x)[n / 2]; m0(x); mflush(); });
  double rs = best([&] { K x = rcolT(aCz(ps.c_str())); sink = pF(x)[ns / 2]; m0(x); mflush(); });
  double rc = best([&] {
    int fd = open(pc.c_str(), O_RDONLY);
    void* m = mmap(0, (size_t)n * 8, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    sink = ((double*)m)[n / 2];
    munmap(m, (size_t)n * 8), close(fd);
  });
  dload_nomap = 1;
  double rr = best([&] { K x = rcolT(aCz(pb.c_str())); sink = pF(x)[n / 2]; m0(x); }, 3);
  dload_nomap = 0;
  printf("column of %llu bytes\n", (unsigned long long)big);
  printf("%-28s %10.3f ms   C write+fsync %10.3f ms\n", "wcol", w, wc);
  printf("%-28s %10.3f ms   C mmap        %10.3f ms\n", "rcol (mapped)", r, rc);
  printf("%-28s %10.3f ms\n", "rcol of 1 MB (mapped)", rs);
  printf("%-28s %10.3f ms\n", "rcol (read path)", rr);
  m0(f);
  std::string c = std::string("rm -rf ") + d;
  return system(c.c_str());
}
