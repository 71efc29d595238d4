// Symbol interning at scale: a CSV of N rows (KORVI_BENCH_N, 10M by default) with a
// nanosecond timestamp text column read as symbols (every row a new name), the same file
// without that column, and `$ of N distinct strings; each at all threads and at one, with
// batch interning on and off, beside plain C baselines in the same run (the file read and
// split into texts, the texts copied into one string arena). Each read runs in a fresh process
// so that every name is new to the pool; medians of 3 runs; the reads with batch interning on
// and off must give the same texts and the same ids relative to the first pooled one.
#include "bench/timing.h"
#include "bench/engine_run.h"
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "interchange/csv.h"
#include "runtime/numtext.h"

extern double csv_symbol_seconds;  // the last read's symbol build

static uint64_t env_n() {
  const char* e = getenv("KORVI_BENCH_N");
  uint64_t n = e ? strtoull(e, 0, 10) : 0;
  return n ? n : 10000000;
}

static double med3(std::vector<double> t) {
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}
template <class F> static double runs(F f, int n = 3) { return med_of(f, n); }

// id,px,sym[,ts]: ts a distinct nanosecond timestamp text per row
static void make(const char* path, uint64_t rows, bool ts) {
  FILE* f = fopen(path, "wb");
  if (!f) { perror(path); exit(1); }
  static char buf[1 << 20];
  setvbuf(f, buf, _IOFBF, sizeof buf);
  fputs(ts ? "id,px,sym,ts\n" : "id,px,sym\n", f);
  uint64_t s = 0x9E3779B97F4A7C15ull;
  auto rnd = [&] { s ^= s << 13, s ^= s >> 7, s ^= s << 17; return s; };
  int64_t t0 = 8000ll * 86400000000000ll;
  char line[256];
  for (uint64_t r = 0; r < rows; r++) {
    char* p = line;
    p = sW(p, rnd() >> 20);
    *p++ = ',';
    p = sfd(p, (double)(rnd() % 100000000) / 1000.0 + 0.001);
    *p++ = ',';
    p += snprintf(p, 16, "S%03u", (unsigned)(rnd() % 1000));
    if (ts) {  // 2021-11-27T09:30:00.123456789, one microsecond or so apart
      int64_t ns = t0 + (int64_t)r * 1000 + (int64_t)(rnd() % 1000), d = ns / 86400000000000ll,
              in = ns % 86400000000000ll;
      *p++ = ',';
      char* e = sdt(p, d);
      for (char* q = p; q < e; q++) if (*q == '.') *q = '-';
      p = e + snprintf(e, 40, "T%02d:%02d:%02d.%09d", (int)(in / 3600000000000ll), (int)(in / 60000000000ll % 60),
                       (int)(in / 1000000000ll % 60), (int)(in % 1000000000ll));
    }
    *p++ = '\n';
    fwrite(line, 1, (size_t)(p - line), f);
  }
  fclose(f);
}

// the plain C baseline: read the file and cut column c of every record into (offset, length)
// pairs, then copy those texts into one arena, as a reader that keeps the column as text does
static double c_text(const std::string& path, int col, bool copy) {
  return runs([&] {
    struct stat st;
    stat(path.c_str(), &st);
    std::vector<char> raw((size_t)st.st_size);
    int fd = open(path.c_str(), O_RDONLY);
    uint64_t got = 0;
    ssize_t r;
    while ((r = read(fd, raw.data() + got, raw.size() - got)) > 0) got += (uint64_t)r;
    close(fd);
    std::vector<uint64_t> at;
    at.reserve(got / 40);
    const char *p = (const char*)memchr(raw.data(), '\n', got) + 1, *e = raw.data() + got;
    while (p < e) {
      const char* q = p;
      for (int c = 0; c < col; c++) q = (const char*)memchr(q, ',', (size_t)(e - q)) + 1;
      const char* z = q;
      while (z < e && *z != ',' && *z != '\n') z++;
      at.push_back((uint64_t)(q - raw.data()) << 8 | (uint64_t)(z - q));
      p = (const char*)memchr(z, '\n', (size_t)(e - z));
      p = p ? p + 1 : e;
    }
    if (copy) {
      std::vector<char> pool;
      pool.reserve(got / 2);
      for (uint64_t a : at) pool.insert(pool.end(), raw.data() + (a >> 8), raw.data() + (a >> 8) + (a & 255));
    }
  });
}

// child mode: one read of the file in a fresh process (so every name is new to the pool);
// prints the milliseconds and a fingerprint of the symbol texts and of the ids relative to
// the first pooled one (equal for batch and name-by-name interning)
static int child(const char* path, int off) {
  sym_batch_off = (uint8_t)off;
  K nm, cl;
  double a = now();
  if (!csv_cols(path, &nm, &cl)) return 1;
  double ms = (now() - a) * 1e3;
  uint64_t h = 1469598103934665603ull;
  auto mix = [&](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
  int32_t base = 0;
  for (uint32_t c = 0; c < nn(cl); c++) {
    K x = pK(cl)[c];
    if (tp(x) != T_SYM) continue;
    for (uint32_t i = 0; i < nn(x); i++) {
      int32_t id = pI(x)[i];
      if (id < 0 && !base) base = id;
      mix((uint64_t)(uint32_t)(id < 0 ? id - base : id));
      for (const char* t = su(id); *t; t++) mix((uint8_t)*t);
    }
  }
  printf("%.3f %016llx %.3f\n", ms, (unsigned long long)h, csv_symbol_seconds * 1e3);
  return 0;
}

// median of 3 fresh-process reads; the fingerprint of the last
static double fresh(const char* self, const std::string& path, int off, std::string* fp) {
  std::vector<double> t;
  for (int r = 0; r < 3; r++) {
    std::string cmd = std::string(self) + " -read " + path + " " + std::to_string(off);
    FILE* p = popen(cmd.c_str(), "r");
    char line[128] = {0};
    if (!p || !fgets(line, sizeof line, p)) { printf("child failed\n"); exit(1); }
    pclose(p);
    char f[64] = {0};
    double ms = 0;
    sscanf(line, "%lf %63s", &ms, f);
    t.push_back(ms);
    *fp = f;
  }
  return med3(t);
}

int main(int argc, char** argv) {
  kinit();
  if (argc == 4 && !strcmp(argv[1], "-read")) return child(argv[2], atoi(argv[3]));
  setvbuf(stdout, 0, _IOLBF, 0);
  uint64_t n = env_n();
  std::string dir = argc > 1 ? argv[1] : ".";
  std::string with = dir + "/intern_ts_" + std::to_string(n) + ".csv", without = dir + "/intern_nots_" + std::to_string(n) + ".csv";
  struct stat st;
  if (stat(with.c_str(), &st)) printf("making %s ...\n", with.c_str()), make(with.c_str(), n, true);
  if (stat(without.c_str(), &st)) printf("making %s ...\n", without.c_str()), make(without.c_str(), n, false);
  printf("%llu rows; %s\n", (unsigned long long)n, "ms, medians of 3");
  bool ok = true;
  for (const char* th : {"", "1"}) {
    if (*th) setenv("KORVI_THREADS", th, 1);
    else unsetenv("KORVI_THREADS");
    const char* tl = *th ? "1 thread" : "all threads";
    std::string f0, f1, f2;
    double on = fresh(argv[0], with, 0, &f0), off = fresh(argv[0], with, 1, &f1);
    ok = ok && f0 == f1;
    printf("  %-40s %-12s korvi %8.1f   name by name %8.1f   C split+copy %8.1f\n",
           "csvr, timestamp text column as symbols", tl, on, off, c_text(with, 3, true));
    double no = fresh(argv[0], without, 0, &f2);
    printf("  %-40s %-12s korvi %8.1f   C split %8.1f\n", "csvr, no symbol-per-row column", tl, no,
           c_text(without, 2, false));
    // `$ of distinct strings (the names are new in the first run only)
    uint64_t m = n < 4000000 ? n : 4000000;
    K strs = an((uint32_t)m, T_LIST);
    for (uint64_t i = 0; i < m; i++) {
      char b[40];
      int l = snprintf(b, sizeof b, "%sname_%llu", *th ? "one_" : "all_", (unsigned long long)i * 7919);
      K c = an((uint32_t)l, T_CHAR);
      memcpy(pC(c), b, (size_t)l);
      pK(strs)[i] = c;
    }
    setg("strs", strs);
    double first = runs([&] { run("syms:`$strs"); }, 1), again = runs([&] { run("syms:`$strs"); });
    std::string what = "`$ of " + std::to_string(m) + " distinct strings";
    printf("  %-40s %-12s korvi %8.1f (names new)   %8.1f (names pooled)\n", what.c_str(), tl, first, again);
  }
  unsetenv("KORVI_THREADS");
  printf(ok ? "tables equal\n" : "TABLES DIFFER\n");
  return ok ? 0 : 1;
}
