// db_fuzz.cpp: libFuzzer target for the database loader: a small database (a symbol list, a
// splayed table in each column-file format, date partitions of a table in both formats, and
// the same table over two segments listed in par.txt) is written once; each input mutates its
// files (bytes overwritten or flipped, files cut, grown, removed or replaced by input bytes),
// then loaddb reads it and a few queries run over what it defines. Any input gives values or
// errors, never a crash, a hang or a leak. Files are rewritten beside their old selves and
// renamed into place, so values still mapped from an earlier run keep their pages; the
// directory is removed at exit.
// The library is found through KORVI_HOME, else in lib/ of the source tree.
// Input: byte 0 picks the database (bit 0: the segmented one); then records of five bytes
// (file, operation, offset low, offset high, value) until the input ends or an operation
// takes the rest of it. Seeds: tests/fuzz/seeds/db.
#include <algorithm>
#include <dirent.h>
#include <ftw.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include "runtime/k.h"
#include "runtime/diag.h"
#include "runtime/eval.h"
#include "include/korvi.h"

struct DbFile { std::string path; std::vector<uint8_t> bytes; };
static std::string root;                   // the temporary directory
static std::vector<DbFile> files[2];       // the pristine files of each database

static void eval(const std::string& s) {
  K r = evn(s.c_str(), 0, 0);
  if (r) m0(r);
  err_clear();
}

static void collect(const std::string& dir, std::vector<DbFile>& out) {
  DIR* d = opendir(dir.c_str());
  if (!d) abort();
  std::vector<std::string> names;
  for (struct dirent* e; (e = readdir(d));)
    if (strcmp(e->d_name, ".") && strcmp(e->d_name, "..")) names.push_back(e->d_name);
  closedir(d);
  std::sort(names.begin(), names.end());
  for (auto& n : names) {
    std::string p = dir + "/" + n;
    struct stat st;
    if (stat(p.c_str(), &st)) abort();
    if (S_ISDIR(st.st_mode)) { collect(p, out); continue; }
    DbFile f{p, {}};
    FILE* h = fopen(p.c_str(), "rb");
    if (!h) abort();
    for (int c; (c = fgetc(h)) != EOF;) f.bytes.push_back((uint8_t)c);
    fclose(h);
    out.push_back(f);
  }
}

static void put(const DbFile& f, const std::vector<uint8_t>& b) {
  std::string t = f.path + ".new";
  FILE* h = fopen(t.c_str(), "wb");
  if (!h) abort();
  if (!b.empty() && fwrite(b.data(), 1, b.size(), h) != b.size()) abort();
  fclose(h);
  if (rename(t.c_str(), f.path.c_str())) abort();
}

static int rm1(const char* p, const struct stat*, int, struct FTW*) { return remove(p); }
static void rmroot() { nftw(root.c_str(), rm1, 16, FTW_DEPTH | FTW_PHYS); }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string home;
  if (const char* h = getenv("KORVI_HOME")) home = h;
  else {
    home = __FILE__;
    home = home.substr(0, home.rfind("tests/fuzz/")) + "lib";
  }
  if (korvi_init(home.c_str()) < 0) abort();
  kodiag = 0;
  char d[] = "/tmp/korvi_dbfuzzXXXXXX";
  if (!mkdtemp(d)) abort();
  root = d;
  atexit(rmroot);
  std::string p = root + "/p/", g = root + "/g/";
  eval("s:`ibm`msft`goog");
  eval("wt:{[w;f;c;v]w (,(f,\".d\";c;-1;0)),{[f;c;v]$[`S~@v;(f,$c;s?v;#s;0);(f,$c;v;-1;0)]}[f]'[c;v]}");
  for (const std::string& r : {p, g}) eval("`wcq (\"" + r + "sym\";s;-1;0)");
  eval("wt[`wcq;\"" + p + "ref/\";`s`px;(`goog`ibm;1.5 2.5)]");
  eval("wt[`wcol;\"" + p + "cfg/\";`k`v`d;(`msft`ibm`ibm;10 20 30;2020.01.01 2020.01.02 0Nd)]");
  eval("wt[`wcq;\"" + p + "2020.01.01/trade/\";`s`sz`px;(`ibm`goog`ibm;1 2 3;1.5 0n 2.5)]");
  eval("wt[`wcol;\"" + p + "2020.01.02/trade/\";`s`sz`px;(`msft`ibm;4 5;0.5 3.5)]");
  eval("wt[`wcq;\"" + p + "2020.01.03/trade/\";`s`sz`px;(0#`;0#0;0#0.0)]");
  eval("wt[`wcq;\"" + g + "a/2020.01.01/trade/\";`s`sz`px;(`ibm`goog;1 2;1.5 2.5)]");
  eval("wt[`wcol;\"" + g + "b/2020.01.02/trade/\";`s`sz`px;(,`msft;,4;,0.5)]");
  eval("\"" + g + "par.txt\" 1: \"a\\nb\\n\"");
  collect(root + "/p", files[0]);
  collect(root + "/g", files[1]);
  if (files[0].size() < 10 || files[1].size() < 8) abort();
  return 0;
}

static const char* const queries[] = {
    "count trade",
    "0!trade",
    "select from trade where date=2020.01.02",
    "select sum sz,avg px,max px by s from trade",
    "select from trade where sz>1",
    "select count i by date from trade",
    "exec px from trade where s=`ibm",
    "select first s,last sz by date from trade where date within 2020.01.01 2020.01.02",
    "select from ref where px>2",
    "select sum v by k from cfg",
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!size) return 0;
  int which = data[0] & 1;
  std::vector<DbFile>& fs = files[which];
  std::vector<std::vector<uint8_t>> b;
  std::vector<bool> gone(fs.size());
  for (auto& f : fs) b.push_back(f.bytes);
  for (size_t i = 1; i + 5 <= size; i += 5) {
    size_t k = data[i] % fs.size();
    uint8_t op = data[i + 1] % 6, v = data[i + 4];
    size_t off = (size_t)data[i + 2] | (size_t)data[i + 3] << 8;
    std::vector<uint8_t>& x = b[k];
    if (op == 0 && !x.empty()) x[off % x.size()] = v;
    else if (op == 1) x.resize(off % (x.size() + 1));
    else if (op == 2 && !x.empty()) x[off % x.size()] ^= (uint8_t)(1 << (v & 7));
    else if (op == 3) x.insert(x.end(), v, data[i + 2]);
    else if (op == 4) gone[k] = true;
    else if (op == 5) {
      x.assign(data + i + 5, data + size);
      break;
    }
  }
  for (size_t k = 0; k < fs.size(); k++) {
    put(fs[k], b[k]);
    if (gone[k]) unlink(fs[k].path.c_str());
  }
  std::string dir = root + (which ? "/g" : "/p");
  eval("trade:ref:cfg:sym:0");
  eval(".[loaddb;,\"" + dir + "\";{x}]");
  for (const char* q : queries) eval(std::string(".[{. qrw x};,\"") + q + "\";{x}]");
  eval("trade:ref:cfg:sym:0");
  mflush();
  return 0;
}
