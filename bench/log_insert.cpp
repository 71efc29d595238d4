// Message logs past 2^31 and 2^32 bytes, and tables that grow by insert. A log of batches
// (`upd;`trade;1000-row table) of about 3 GiB (KORVI_LOG_GB to change it) is written in /tmp,
// counted (-11!(-2;path)), replayed through a qvalue that only counts, and reopened for
// appending (the torn-tail walk); each line gives the time and the growth of the peak
// resident memory. Then batches of 1,000 inserts of 1,000 rows into one table, by
// `t insert r, by .[`t;();,;r] and by t,:r, and batches of 10,000 one-row inserts as the
// README's upd makes them, beside the same rows appended by t,:, and a log of one-row records
// replayed by an upd that inserts and by one that appends with ,: (the insert should cost
// about what the append does); each batch should take as long as the one before it.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include "runtime/k.h"
#include "interchange/ipc.h"
#include "timing.h"
#include "engine_run.h"
#include "bench/abi_run.h"

// the process's peak resident memory in MiB; reset_peak starts a new peak from the current size
static double peak_mib() {
  FILE* f = fopen("/proc/self/status", "r");
  char line[256];
  double v = 0;
  while (f && fgets(line, sizeof line, f))
    if (!strncmp(line, "VmHWM:", 6)) v = atof(line + 6) / 1024;
  if (f) fclose(f);
  return v;
}
static void reset_peak() {
  FILE* f = fopen("/proc/self/clear_refs", "w");
  if (f) fputs("5", f), fclose(f);
}

static void timed(const char* what, const char* src) {
  reset_peak();
  double before = peak_mib(), t = now();
  K r = evn(src, 0, 0);
  t = now() - t;
  if (!r) {
    K e = err_name();
    printf("%-44s failed '%.*s\n", what, (int)nn(e), pC(e));
    m0(e);
    err_clear();
    return;
  }
  char shown[64] = "";
  if (tp(r) == T_IA) snprintf(shown, sizeof shown, "%d", ip(r));
  else if (tp(r) == T_JA) snprintf(shown, sizeof shown, "%lld", (long long)bxj(r));
  m0(r);
  printf("%-44s %9.0f ms   peak +%6.0f MiB   %s\n", what, t * 1e3, peak_mib() - before, shown);
}

// a new log file at path (a mkstemp template) holding only its header, and a buffer of reps
// copies of the record src serializes to (its length in *rec): the descriptor, or -1
static int log_start(char* path, const char* src, uint64_t reps, uint8_t** buf, uint64_t* rec) {
  int fd = mkstemp(path);
  if (fd < 0) { perror("mkstemp"); return -1; }
  K a = evn(src, 0, 0);
  K m = qser(a, 0);
  m0(a);
  *rec = nn(m) - 8;
  *buf = (uint8_t*)malloc(*rec * reps);
  for (uint64_t i = 0; i < reps; i++) memcpy(*buf + i * *rec, pG(m) + 8, *rec);
  m0(m);
  static const uint8_t head[8] = {0xff, 1, 0, 0, 0, 0, 0, 0};
  if (write(fd, head, 8) != 8) { close(fd); free(*buf); unlink(path); return -1; }
  return fd;
}

static void logs() {
  double gb = getenv("KORVI_LOG_GB") ? atof(getenv("KORVI_LOG_GB")) : 3.0;
  char path[] = "/tmp/korvi_bench_logXXXXXX";
  // one record, written again and again in writes of 64 records
  uint8_t* buf;
  uint64_t rec, reps = 64, total = (uint64_t)(gb * 1073741824.0);
  int fd = log_start(path, "(`upd;`trade;([]s:1000#`ibm`msft`aapl;p:1000#101.5 250.25;z:1000#100 200 300))",
                     reps, &buf, &rec);
  if (fd < 0) return;
  bool ok = true;
  uint64_t size = 8, n = 0;
  double t = now();
  while (ok && size < total) {
    ok = write(fd, buf, rec * reps) == (ssize_t)(rec * reps);
    size += rec * reps, n += reps;
  }
  ok = ok && write(fd, buf, 7) == 7;  // a torn last record for the reopen to cut
  close(fd);
  free(buf);
  if (!ok) { perror("write"); unlink(path); return; }
  printf("log of %llu records of %llu bytes: %.2f GiB, written in %.0f ms\n", (unsigned long long)n,
         (unsigned long long)rec, (double)size / 1073741824.0, (now() - t) * 1e3);
  char src[256];
  run("qv0:qvalue;n:0;qvalue:{n+:1}");
  snprintf(src, sizeof src, "-11!(-2;\"%s\")", path);
  timed("count   -11!(-2;path)", src);
  snprintf(src, sizeof src, "-11!\"%s\"", path);
  timed("replay  -11!path (qvalue counts)", src);
  snprintf(src, sizeof src, "-11!(1000;\"%s\")", path);
  timed("first   -11!(1000;path)", src);
  snprintf(src, sizeof src, "`qhc (`qho \"%s\")", path);
  timed("reopen  `qho path (cuts the torn tail)", src);
  struct stat st;
  if (!stat(path, &st)) printf("log after the reopen: %llu bytes (%llu before)\n",
                               (unsigned long long)st.st_size, (unsigned long long)(size + 7));
  unlink(path);
  run("qvalue:qv0");
}

// a log of one-row records (`upd;`sym;price), as a ticker plant writes them, replayed as the
// README replays it, by an upd that inserts each row into a table, and by one that appends it
// with ,: (KORVI_LOG_ROWS records, 5M by default)
static void replay_rows() {
  uint64_t n = getenv("KORVI_LOG_ROWS") ? strtoull(getenv("KORVI_LOG_ROWS"), 0, 10) : 5000000;
  char path[] = "/tmp/korvi_bench_rowsXXXXXX";
  uint8_t* buf;
  uint64_t rec, reps = 4096;
  int fd = log_start(path, "(`upd;`ibm;101.5)", reps, &buf, &rec);
  if (fd < 0) return;
  bool ok = true;
  double t = now();
  for (uint64_t w = 0; ok && w < n; w += reps) {
    uint64_t k = n - w < reps ? n - w : reps;
    ok = write(fd, buf, rec * k) == (ssize_t)(rec * k);
  }
  close(fd);
  free(buf);
  if (!ok) { perror("write"); unlink(path); return; }
  printf("log of %llu one-row records of %llu bytes: %.0f MiB, written in %.0f ms\n", (unsigned long long)n,
         (unsigned long long)rec, (double)(8 + n * rec) / 1048576.0, (now() - t) * 1e3);
  char src[256];
  snprintf(src, sizeof src, "-11!\"%s\"", path);
  run("ticks:([]s:`$();p:`float$());upd:{[s;p]`ticks insert (s;p)}");
  timed("replay  upd inserts each row", src);
  run("ticks:([]s:`$();p:`float$());upd:{[s;p]ticks,:`s`p!(s;p)}");
  timed("replay  upd appends each row by ,:", src);
  K c = evn("#ticks", 0, 0);
  if (c) printf("rows replayed: %lld\n", (long long)(tp(c) == T_IA ? ip(c) : bxj(c))), m0(c);
  unlink(path);
}

// three batches of the statement, each run `per` times, after setup; ms of each batch
static void batches(const char* what, const char* setup, const char* stmt, int per) {
  run(setup);
  char src[256];
  snprintf(src, sizeof src, "do[%d;%s]", per, stmt);
  double ms[3];
  for (double& b : ms) {
    double t = now();
    run(src);
    b = (now() - t) * 1e3;
  }
  printf("%-40s %8.1f %8.1f %8.1f ms   last/first %5.2f\n", what, ms[0], ms[1], ms[2], ms[2] / ms[0]);
}

int main(int argc, char** argv) {
  if (!abi_boot()) return 1;
  bool only_insert = argc > 1 && !strcmp(argv[1], "insert");
  if (!only_insert) logs();
  const char* tab = "t:([]s:`$();p:`float$();z:`long$());r:([]s:1000#`a`b;p:1000#1.5;z:1000#7)";
  batches("(warm-up: the heap's first pages)", tab, "t,:r", 3000);
  printf("batches of 1,000 appends of 1,000 rows          batch 1  batch 2  batch 3\n");
  batches("`t insert r", tab, "`t insert r", 1000);
  batches(".[`t;();,;r]", tab, ".[`t;();,;r]", 1000);
  batches("t,:r", tab, "t,:r", 1000);
  printf("batches of 10,000 one-row inserts, beside the same rows appended by t,:\n");
  batches("`t insert (`a;1.5;7)", tab, "`t insert (`a;1.5;7)", 10000);
  batches("`t insert `s`p`z!(`a;1.5;7)", tab, "`t insert `s`p`z!(`a;1.5;7)", 10000);
  batches("t,:`s`p`z!(`a;1.5;7)", tab, "t,:`s`p`z!(`a;1.5;7)", 10000);
  batches("upd[`a;1.5] (insert)", "ticks:([]s:`$();p:`float$());upd:{[s;p]`ticks insert (s;p)}",
          "upd[`a;1.5]", 10000);
  batches("upd[`a;1.5] (,:)", "ticks:([]s:`$();p:`float$());upd:{[s;p]ticks,:`s`p!(s;p)}", "upd[`a;1.5]",
          10000);
  if (!only_insert) replay_rows();
  return 0;
}
