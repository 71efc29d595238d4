// The CSV reader on a generated 10M-row file (ids of up to 19 digits, floats in shortest
// round-trip text, 1,000 symbols, dates, nanosecond ISO timestamps; about 724 MB, made once
// and kept beside the benchmark), on all threads and on one, against a plain read of the file
// and the reference reader in the same run; median and minimum of 5 runs; the tables must be
// equal at every thread count. Dates and timestamps are read as symbols, so the symbol build
// is reported apart.
#include "bench/timing.h"
#include <algorithm>
#include <chrono>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "interchange/csv.h"
#include "runtime/numtext.h"

extern double csv_symbol_seconds;

struct Stat { double med, min; };
template <class F> static Stat runs(F f, int n = 5) {
  Stat r;
  r.med = med_of(f, n, &r.min);
  return r;
}

static void make(const char* path, uint64_t rows) {
  FILE* f = fopen(path, "wb");
  if (!f) { perror(path); exit(1); }
  static char buf[1 << 20];
  setvbuf(f, buf, _IOFBF, sizeof buf);
  fputs("id,px,sym,date,ts\n", f);
  uint64_t s = 0x9E3779B97F4A7C15ull;
  auto rnd = [&] { s ^= s << 13, s ^= s >> 7, s ^= s << 17; return s; };
  char line[256];
  for (uint64_t r = 0; r < rows; r++) {
    char* p = line;
    uint64_t id = rnd() >> (rnd() % 64);
    p = sW(p, id % 9223372036854775807ull);
    *p++ = ',';
    p = sfd(p, (double)(rnd() % 100000000) / 1000.0 + 0.001);
    *p++ = ',';
    p += snprintf(p, 16, "S%03u", (unsigned)(rnd() % 1000));
    *p++ = ',';
    int64_t day = 8000 + (int64_t)(rnd() % 3000);
    char* d = sdt(p, day);
    for (char* q = p; q < d; q++) if (*q == '.') *q = '-';
    p = d;
    *p++ = ',';
    char* t = snp(p, day * 86400000000000ll + (int64_t)(rnd() % 86400000000000ull));
    for (char* q = p; q < t; q++) {
      if (*q == 'D') { *q = 'T'; break; }
      if (*q == '.') *q = '-';
    }
    p = t;
    *p++ = '\n';
    fwrite(line, 1, (size_t)(p - line), f);
  }
  fclose(f);
}

static bool same(K an, K ac, K bn, K bc) {
  if (nn(an) != nn(bn) || memcmp(pI(an), pI(bn), 4ull * nn(an))) return false;
  for (uint32_t c = 0; c < nn(ac); c++) {
    K x = pK(ac)[c], y = pK(bc)[c];
    if (tp(x) != tp(y) || nn(x) != nn(y)) return false;
    if (memcmp(pG(x), pG(y), (uint64_t)nn(x) * (tp(x) == T_SYM ? 4 : 8))) return false;
  }
  return true;
}

int main(int argc, char** argv) {
  kinit();
  std::string path = std::string(argc > 1 ? argv[1] : ".") + "/csv10m.csv";
  uint64_t rows = 10000000;
  struct stat st;
  if (stat(path.c_str(), &st) != 0) {
    printf("making %s ...\n", path.c_str());
    make(path.c_str(), rows);
    stat(path.c_str(), &st);
  }
  printf("file: %s, %.0f MB\n", path.c_str(), st.st_size / 1e6);
  std::vector<char> raw((size_t)st.st_size);
  Stat plain = runs([&] {
    int fd = open(path.c_str(), O_RDONLY);
    uint64_t got = 0;
    ssize_t r;
    while ((r = read(fd, raw.data() + got, raw.size() - got)) > 0) got += (uint64_t)r;
    close(fd);
  });
  printf("%-34s median %8.1f ms   min %8.1f ms\n", "plain read", plain.med, plain.min);
  K n0 = 0, c0 = 0;
  bool ok = true;
  for (const char* th : {"", "1"}) {
    if (*th) setenv("KORVI_THREADS", th, 1);
    else unsetenv("KORVI_THREADS");
    double sym = 0;
    Stat s = runs([&] {
      K n, c;
      if (!csv_cols(path.c_str(), &n, &c)) { printf("read failed\n"); exit(1); }
      sym += csv_symbol_seconds;
      if (!n0) n0 = n, c0 = c;
      else { ok = ok && same(n0, c0, n, c); m0(n), m0(c); }
    });
    printf("%-34s median %8.1f ms   min %8.1f ms   (symbol build %.1f ms a run)\n",
           *th ? "csvr, 1 thread" : "csvr, all threads", s.med, s.min, sym * 1e3 / 5);
  }
  unsetenv("KORVI_THREADS");
  Stat r = runs([&] {
    K n, c;
    if (!ref_cols(path.c_str(), &n, &c)) { printf("reference read failed\n"); exit(1); }
    ok = ok && same(n0, c0, n, c);
    m0(n), m0(c);
  }, 1);
  printf("%-34s median %8.1f ms\n", "reference reader", r.med);
  printf(ok ? "tables equal\n" : "TABLES DIFFER\n");
  return ok ? 0 : 1;
}
