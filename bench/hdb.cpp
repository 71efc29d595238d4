// hdb.cpp: a partitioned database on disk against the same data in memory. A child process
// writes KORVI_HDB_PARTS date partitions (20 by default, up to 100) of KORVI_HDB_ROWS rows
// each (1M by default, up to 10M) of a trade table (s enumerated over 100 symbols, px float,
// sz long, then KORVI_HDB_EXTRA float columns, up to 8) in kdb+'s layouts under /tmp (or in
// KORVI_HDB_DIR; with KORVI_HDB_KEEP=1 there it stays, and a later run uses it as it stands);
// this process loads it and prints the resident memory
// after the load, a one-partition aggregation against the same query over that partition
// alone in memory, and aggregations over every partition by date and by s, against the table
// read whole (what the loader gave before it kept partitions on disk; KORVI_HDB_WHOLE=0 skips
// it, for databases larger than memory, and runs the queries KORVI_HDB_QUERIES lists, split
// by |, or its own). Medians of 7 runs; the answers are checked equal. The directory is
// removed after.
//
// Measured (20 x 1M, a machine shared with other builds, load 40-100, medians of 7): before,
// the loader read the table whole: 1,021 MB resident after \l (1.2 s), the one-partition query
// 211 ms (all threads) against 43 ms in memory. After: 7.6 MB after \l (1.4 ms), the same at
// 5M rows per partition; the one-partition query 1.2-1.3x the in-memory one; sum sz by date
// 26-38 ms against 34-56 ms over the table read whole; by s 170-200 ms against 41 ms, as each
// partition's grouped aggregates pay their own set-up (94 ms against 45 ms on one thread).
// Then a by of other columns than the partition column over at most 32M rows went the general
// way (the named columns joined, one grouped aggregate), the join of vectors one copy each
// instead of the growing result copied at every item (load 25-60, two runs of medians of 7,
// before -> after, all cores; one thread): by s 103-133 -> 65-87 ms; 90-154 -> 104-124 ms; sum
// sz, avg px by s 207-339 -> 96-117 ms; 216-302 -> 180-221 ms; by s,date (per partition still)
// 105-137 -> 93-131 ms; 100-119 -> 100-130 ms; reading the table whole (0!trade) 313-334 ->
// 114-139 ms; 358-420 -> 305-321 ms.
// Then aggregations with no condition but on the partition column, by nothing, by the partition
// column or by one enumerated column, went the dense way (pagg over all partitions' mapped
// columns at once; load 15-30, before -> after, all cores; one thread): sum sz by s 60 -> 10-19
// ms; 95 -> 46-54; sum sz, avg px by s 92 -> 15-29; 181 -> 78-92; sum sz by date 23 -> 9.5;
// 23 -> 17; sum sz 23 -> 7-13; 21 -> 15-16; sum sz, avg px 45 -> 12-21; 42 -> 41-57; count i,
// avg px 23 -> 7-13; 36 -> 25-30; one partition sum sz, avg px by s 6.6 -> 2.5-4.2 (x0.34-0.6
// of the in-memory query). DuckDB over the same data as Parquet at the same time (load 29): by
// date 15.0, by s 28.6, sum sz, avg px by s 43.2, sum sz 17.7, sum sz, avg px 27.4, count,
// avg px 20.5 ms. 100 partitions of 10M rows with one extra column (32 GB on disk, the machine
// 23 GB), written in 81 s: 7.8 MB resident after \l (24 ms); the one-partition query 22 ms
// against 27 ms in memory (before 31 against 15); count i, avg px of one partition 6.3 ms
// (before it read every partition: killed for memory past 20 GB); all partitions, medians
// (before): sum sz by date 269 ms (618), by s 830 ms (1,960), sum sz, avg px by s 6.5 s (7.4,
// reading from disk), count i, avg px 702 ms; 177 MB resident after (326).
// Each query's line also gives its peak resident memory (VmHWM, reset before the query). Then
// (20 x 1M, KORVI_HDB_WHOLE=0, one query a run, load 20-60, before -> after, all cores; one
// thread): select from trade where s=`s7 (already per partition) peak 511 -> 75 MB as the
// partitions' files are unmapped between partitions, 125 -> 118 ms; 108 -> 106 ms. By two
// columns with a where went the joined way before (count i and a by of an expression did not
// take the per-partition way); by default they still do while their columns take at most a
// quarter of the memory available (the same times), else per partition (Q.PGN -1 here): sum
// px, count i by s,sz where px<10 (100k groups) 220-490 ms, peak 1,395 MB -> 1,194 ms, 391 MB
// (the terms of the exact float sums; Q.PXS 0: 667 ms, 266 MB); 598 ms, 1,364 MB -> 1,032 ms,
// 331 MB (836 ms, 184 MB); sum sz, avg px by s, b:sz>500 where px>50 168-367 ms, 1,438 MB ->
// 511 ms, 86 MB (351 ms, 84 MB); 437 ms, 1,438 MB -> 789 ms, 86 MB (513 ms, 83 MB).
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "timing.h"
#include "include/korvi.h"
#include "bench/abi_run.h"

static const int REPS = 7;
static void run(const std::string& src) { abi_run(src.c_str(), true); }

static bool holds(const std::string& src) {
  korvi_handle r = korvi_eval_qsql(src.c_str());
  int ok = 0;
  int64_t v = r ? korvi_to_int(r, &ok) : 0;
  korvi_release(r);
  return ok && v == 1;
}

// resident memory of this process in MB (VmHWM: its peak since peak_reset)
static double status_mb(const char* field) {
  FILE* f = fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  double kb = -1;
  size_t n = strlen(field);
  while (fgets(line, sizeof line, f))
    if (!strncmp(line, field, n)) kb = atof(line + n);
  fclose(f);
  return kb / 1024;
}
static double rss_mb() { return status_mb("VmRSS:"); }
static void peak_reset() {
  FILE* f = fopen("/proc/self/clear_refs", "w");
  if (f) fputs("5", f), fclose(f);
}

// r1 and r2 the same answer: the same keys, floats within their sums' rounding
static const char* SAME = "((!r1)~!r2)&&/,/{$[(@x)in`F`f;[d:x-y;1e-9>(d|-d)%1|y|-y];x~y]}'[.+.r1;.+.r2]";

static long env_or(const char* name, long dflt, long lo, long hi) {
  const char* v = getenv(name);
  long n = v && *v ? atol(v) : dflt;
  return n < lo ? lo : n > hi ? hi : n;
}

// the database, written by a child so that none of its memory stays with the measuring process;
// extra float columns e0, e1, ... after sz make the rows wider
static bool generate(const std::string& dir, long parts, long rows, long extra) {
  pid_t c = fork();
  if (c < 0) return false;
  if (c == 0) {
    if (!abi_boot()) _exit(1);
    std::string ec, ef;
    for (long e = 0; e < extra; e++) {
      std::string n = "e" + std::to_string(e);
      ec += "`" + n;
      ef += ";(f,\"" + n + "\";n?1.0;-1;0)";
    }
    run("SY:`$\"s\",/:$!100;`wcq (\"" + dir + "/sym\";SY;-1;0)");
    run("hw:{[d;p;n]f:d,\"/\",p,\"/trade/\";`wcq ((f,\".d\";`s`px`sz" + ec +
        ";-1;0);(f,\"s\";n?100;100;0);(f,\"px\";n?100.0;-1;0);(f,\"sz\";n?1000;-1;0)" + ef + ");}");
    for (long p = 0; p < parts; p++)
      run("hw[\"" + dir + "\";$2024.01.01+" + std::to_string(p) + ";" + std::to_string(rows) + "]");
    _exit(0);
  }
  int st = 0;
  waitpid(c, &st, 0);
  return WIFEXITED(st) && WEXITSTATUS(st) == 0;
}

// bytes of the files under dir (du)
static double disk_gb(const std::string& dir) {
  FILE* f = popen(("du -sb " + dir).c_str(), "r");
  double b = 0;
  if (f) {
    if (fscanf(f, "%lf", &b) != 1) b = 0;
    pclose(f);
  }
  return b / 1e9;
}

static void row(const char* what, double a, const char* an, double b, const char* bn) {
  printf("%-56s %s %9.2f ms   %s %9.2f ms   x%.2f\n", what, an, a, bn, b, a / b);
}

int main() {
  setvbuf(stdout, 0, _IOLBF, 0);
  long parts = env_or("KORVI_HDB_PARTS", 20, 6, 100);
  long rows = env_or("KORVI_HDB_ROWS", 1000000, 1000, 10000000);
  long extra = env_or("KORVI_HDB_EXTRA", 0, 0, 8);
  const char* kd = getenv("KORVI_HDB_DIR");
  std::string dir = kd && *kd ? kd : "/tmp/korvi_hdb_" + std::to_string(getpid());
  bool keep = kd && *kd && env_or("KORVI_HDB_KEEP", 0, 0, 1);
  // a kept database (its sym file there) is used again as it stands
  bool have = keep && access((dir + "/sym").c_str(), R_OK) == 0;
  double tg = now();
  if (!have && !generate(dir, parts, rows, extra)) { fprintf(stderr, "the generator failed\n"); return 1; }
  tg = now() - tg;
  if (!abi_boot()) return 1;
  if (have) printf("the database kept in %s (%.1f GB)", dir.c_str(), disk_gb(dir));
  else printf("%ld partitions x %ld rows, %ld extra columns written in %.1f s (%.1f GB)", parts, rows,
              extra, tg, disk_gb(dir));
  printf(" (KORVI_THREADS=%s)\n", getenv("KORVI_THREADS") ? getenv("KORVI_THREADS") : "all");
  double r0 = rss_mb(), tl = now();
  run("loaddb \"" + dir + "\"");
  tl = (now() - tl) * 1e3;
  double r1 = rss_mb();
  printf("resident after \\l: %.1f MB (%.1f MB before it; load %.1f ms)\n", r1, r0, tl);

  std::string q1 = "select sum sz, avg px by s from ";
  run("m:select from trade where date=2024.01.05");
  run("r1:" + q1 + "trade where date=2024.01.05");
  run("r2:" + q1 + "m");
  if (!holds(SAME)) { fprintf(stderr, "the one-partition answers differ\n"); return 1; }
  double a, b;
  med_pair([&] { run(q1 + "trade where date=2024.01.05"); }, [&] { run(q1 + "m"); }, REPS, &a, &b);
  row("sum sz, avg px by s, one partition", a, "on disk", b, "in memory (that partition)");
  run("m:0");

  std::string rmdir = keep ? "true" : "rm -rf " + dir;
  if (!env_or("KORVI_HDB_WHOLE", 1, 0, 1)) {
    // the queries, or those KORVI_HDB_QUERIES lists (separated by |)
    std::vector<std::string> qa = {"select sum sz by s from trade where date=2024.01.05",
                                   "select count i, avg px from trade where date=2024.01.05",
                                   "select from trade where date=2024.01.05,sz<2",
                                   "select sum sz by date from trade", "select sum sz by s from trade",
                                   "select sum sz, avg px by s from trade",
                                   "select count i, avg px from trade"};
    if (const char* e = getenv("KORVI_HDB_QUERIES")) {
      qa.clear();
      for (std::string l = e; !l.empty();) {
        size_t k = l.find('|');
        qa.push_back(l.substr(0, k));
        l = k == std::string::npos ? "" : l.substr(k + 1);
      }
    }
    for (const std::string& q : qa) {
      peak_reset();
      double r0q = rss_mb(), tfirst = now();
      run(q);
      tfirst = (now() - tfirst) * 1e3;
      double mn, md = med_of([&] { run(q); }, REPS, &mn);
      printf("%-56s on disk %9.2f ms (first run %.2f ms; fastest %.2f; %.0f MB resident, peak %.0f MB from %.0f)\n",
             q.c_str(), md, tfirst, mn, rss_mb(), status_mb("VmHWM:"), r0q);
    }
    printf("resident after the queries: %.1f MB\n", rss_mb());
    return system(rmdir.c_str()) == 0 ? 0 : 1;
  }
  // the table read whole, as the loader gave it before
  double tw = now();
  run("w:0!trade");
  tw = (now() - tw) * 1e3;
  printf("resident with the table read whole: %.1f MB (read in %.1f ms)\n", rss_mb(), tw);
  // (query head, table tail): the table is trade on disk or w read whole
  const char* qs[][2] = {{"select sum sz, avg px by s from ", " where date=2024.01.05"},
                         {"select sum sz by date from ", ""},
                         {"select sum sz by s from ", ""},
                         {"select sum sz, avg px by s from ", ""},
                         {"select sum sz by s,date from ", ""},
                         {"select sum sz, avg px from ", ""},
                         {"select sum sz from ", ""},
                         {"select count i, avg px from ", ""},
                         {"select first px, last s, max sz by s from ", ""},
                         {"select wavg[sz;px] by s from ", ""},
                         {"select wavg[sz;px], wsum[px;px] from ", ""},
                         {"select vwap:sz wavg px by date, s from ", " where sz>10"},
                         {"select var px, sdev px by s from ", ""}};
  for (auto& q : qs) {
    std::string h = q[0], tail = q[1];
    run("r1:" + h + "trade" + tail);
    run("r2:" + h + "w" + tail);
    if (!holds(SAME)) {
      fprintf(stderr, "the answers differ: %s\n", q[0]);
      return 1;
    }
    med_pair([&] { run(h + "trade" + tail); }, [&] { run(h + "w" + tail); }, REPS, &a, &b);
    row((h + "t" + tail).c_str(), a, "on disk", b, "read whole");
  }
  run("w:0");
  int rc = system(rmdir.c_str());
  return rc == 0 ? 0 : 1;
}
