// load.cpp: the script loader \l: finds the file (or a database directory), prepares its text
// (CR LF, "#!" line, the library's q-sql rewrite) and evaluates it with printing.
#include "runtime/eval.h"
#include "runtime/globals.h"
#include "runtime/tbuf.h"
#include "language/apply.h"
#include "runtime/srcloc.h"
#include "runtime/srcmap.h"
#include <errno.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

thread_local uint32_t bsl_d;
thread_local LoaderRec* ld;

// append a line to the current error text (the context of a failed load)
static void errline(const char* fmt, ...) {
  char line[600];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (n < 0) return;
  if ((size_t)n >= sizeof line) n = sizeof line - 1;
  if (!kerr.r) kerr.r = kerr.text;
  size_t room = sizeof kerr.text - (size_t)(kerr.r - kerr.text);
  if ((size_t)n + 1 > room) return;
  memcpy(kerr.r, line, (size_t)n);
  kerr.r += n;
  *kerr.r++ = '\n';
}

// the directory of the running program (or 0)
static const char* exe_dir(char* buf, size_t size) {
#if defined(__linux__)
  ssize_t n = readlink("/proc/self/exe", buf, size - 1);
  if (n <= 0) return 0;
  buf[n] = 0;
  char* sl = strrchr(buf, '/');
  if (!sl) return 0;
  *sl = 0;
  return buf;
#else
  (void)buf, (void)size;
  return 0;
#endif
}

// a path that cannot be accessed and has no "/" is looked for under KORVI_HOME or beside the
// program
static const char* resolve(const char* path) {
  if (!access(path, F_OK) || strchr(path, '/')) return path;
  char eb[4096];
  const char* dir = getenv("KORVI_HOME");
  if (!dir || !*dir) dir = exe_dir(eb, sizeof eb);
  if (!dir) return path;
  size_t dl = strlen(dir), pl = strlen(path);
  if (dl + pl > 4094) return path;
  char* bsl_rb = tbuf()->bsl_rb;
  memcpy(bsl_rb, dir, dl);
  bsl_rb[dl] = '/';
  memcpy(bsl_rb + dl + 1, path, pl + 1);
  return access(bsl_rb, F_OK) ? path : bsl_rb;
}

// the reason of an 'io error just raised: the file and the system's message, as a trap's
// handler gets it too
static void io_why(const char* path, int e) {
  char b[128];
  err_why("\\l %s: %s", path, err_sys(e, b, sizeof b));
}

static K toolarge(const char* path) {
  err0("limit");
  errline("  \\l %s: file too large", path);
  return 0;
}

// the whole file as a char vector with two spare bytes, or 0 ('io naming the file)
static K readall(const char* path, int fifo) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) {
    err0("io");
    io_why(path, errno);
    return 0;
  }
  uint64_t cap = 1024, n = 0;
  struct stat st;
  if (!fifo && !fstat(fd, &st) && st.st_size > 0) {
    if ((uint64_t)st.st_size >> 31) { close(fd); return toolarge(path); }
    cap = (uint64_t)st.st_size + 3;  // the text, two spare bytes and room for the read of 0
  }
  char* b = (char*)malloc(cap);
  if (!b) { close(fd); err0("io"); err_why("\\l %s: out of memory", path); return 0; }
  for (;;) {
    // a device or pipe without end (/dev/zero) stops at the text limit, not at memory's end
    if (n >> 31) { free(b); close(fd); return toolarge(path); }
    if (n + 3 > cap) {  // every read has room for at least one byte besides the two spare
      cap = cap * 2 < ((uint64_t)1 << 31) + 3 ? cap * 2 : ((uint64_t)1 << 31) + 3;
      char* nb = (char*)realloc(b, cap);
      if (!nb) { free(b); close(fd); err0("io"); err_why("\\l %s: out of memory", path); return 0; }
      b = nb;
    }
    ssize_t r = read(fd, b + n, fifo ? (cap - n - 2 < 1024 ? cap - n - 2 : 1024) : cap - n - 2);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) {
      int e = errno;
      free(b);
      close(fd);
      err0("io");
      io_why(path, e);
      return 0;
    }
    if (!r) break;
    n += (uint64_t)r;
  }
  close(fd);
  if (n >> 31) { free(b); return toolarge(path); }
  K x = an((uint32_t)(n + 1), T_CHAR);
  memcpy(pC(x), b, n);
  free(b);
  HD(x)->n = (uint32_t)n;
  return x;
}

// A database directory: change into it and run the library's loader there. A failed load goes
// back to the directory it started from, and its error keeps the loader's message (which names
// the file) without the library frames under it, then names the directory.
static K bsl_dir(const char* path) {
  char back[4096];
  int bfd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  bool bpath = bfd < 0 && getcwd(back, sizeof back);
  if (chdir(path)) {
    err0("io");
    io_why(path, errno);
    if (bfd >= 0) close(bfd);
    return 0;
  }
  static K f;
  K r = k1(&f, "{loaddb x;}", aCn(".", 1));
  if (!r) {
    int rc = bfd >= 0 ? fchdir(bfd) : bpath ? chdir(back) : 0;
    (void)rc;  // nowhere better to go when the old directory is gone
    eF_droplib();
    errline("  \\l %s", path);
  }
  if (bfd >= 0) close(bfd);
  return r;
}

// A NUL byte in a script would end its text there, silently: the load fails with 'domain at
// the first one instead, naming the script and the line (text: n bytes at p). The diagnostic
// shows the text with each NUL as the symbol for it, U+2400.
static K nul_byte(const char* path, const char* p, uint32_t n, const char* z) {
  uint32_t line = 1;
  for (const char* q = p; q < z; q++) line += *q == '\n';
  err0("domain");
  errline("  %s:%u: a NUL byte", path, line);
  size_t nz = 0;
  for (uint32_t i = 0; i < n; i++) nz += !p[i];
  char* s = (char*)malloc(n + 2 * nz + 1);
  if (s) {
    size_t m = 0, at = 0;
    for (uint32_t i = 0; i < n; i++) {
      if (p + i == z) at = m;
      if (p[i]) s[m++] = p[i];
      else memcpy(s + m, "\xE2\x90\x80", 3), m += 3;
    }
    s[m] = 0;
    SrcScript loc;
    src_push(&loc, path, s, s + m, 0);
    eD(s, m, at);
    eQ(s, m, at);
    src_pop(&loc);
    free(s);
  }
  evn_report();
  return 0;
}

// the prepared text of a script (x, n bytes with its closing NUL) rewritten by the library and
// evaluated with printing; x is released
static K run_script(const char* path, K x, uint32_t n) {
  char* p = pC(x);
  uint32_t start = 0;
  if (n >= 2 && p[0] == '#' && p[1] == '!') {
    while (start < n - 1 && p[start] != '\n') start++;
    if (start < n - 1) start++;
  }
  LoaderRec rec{x, 0, ld};
  ld = &rec;
  const char* text = p + start;
  const char* end = p + n - 1;
  SrcMap* sm = 0;  // the map of the rewrite: diagnostics and lambdas show the script as written
  // the library's q-sql rewrite of the script, when it defines qrwf
  int32_t hs = gfindk(gkeyn("qrwf", 4, 0));
  if (hs >= 0 && gval(hs)) {
    uint8_t q = kerr.kodiagq;
    kerr.kodiagq = 1;
    static K rw;
    if (K o = srcmap_take()) m0(o);
    K r = k1(&rw, "{.[{qrwf x};,x;{`ERR}]}", aCn(text, (size_t)(end - text)));
    K recs = srcmap_take();
    kerr.kodiagq = q;
    if (r && !isimm(r) && tp(r) == T_CHAR) {
      uint32_t m = nn(r);
      K t = an(m + 1, T_CHAR);
      memcpy(pC(t), pC(r), m);
      pC(t)[m] = 0;
      HD(t)->n = m;
      rec.rewritten = t;
      sm = srcmap_new(text, (size_t)(end - text), pC(t), m, recs);
      recs = 0;
      text = pC(t);
      end = pC(t) + m;
      // a NUL the rewrite produced ends the text where it stands
    } else if (!r)
      err_clear();
    if (r) m0(r);
    if (recs) m0(recs);
  }
  SrcScript loc;  // diagnostics name this script and count its lines
  if (rec.rewritten && !sm) src_push(&loc, path, text, end, start ? 1 : 0);
  else src_push(&loc, path, p, p + n - 1, 0);
  srcmap_push(sm);
  K v = evn(text, end, 1);
  srcmap_pop(sm);
  srcmap_free(sm);
  src_pop(&loc);
  ld = rec.next;
  if (rec.rewritten) m0(rec.rewritten);
  m0(x);
  return v;
}

// the result of a script's load: a failure was printed and cleared; the caller learns which
// file failed
static K failed_load(const char* path, K v) {
  if (v) return v;
  const char* nm = evn_failed();
  err0(*nm ? nm : "load");
  errline("  \\l %s", path);
  kerr.kodiagshown = 1;  // the failure itself has been reported: printing evaluators skip it
  return 0;
}

static K bsl_(const char* path) {
  struct stat st;
  int isdir = !stat(path, &st) && S_ISDIR(st.st_mode);
  if (isdir) return bsl_dir(path);
  int fifo = !stat(path, &st) && S_ISFIFO(st.st_mode);
  K x = readall(path, fifo);
  if (!x) return 0;
  uint32_t n = nn(x);
  char* p = pC(x);
  if (n >= 3 && !memcmp(p, "\xEF\xBB\xBF", 3)) {  // a leading byte order mark is no text
    memmove(p, p + 3, n - 3);
    n -= 3;
  }
  if (!n) { m0(x); return NIL; }
  if (p[n - 1] != '\n') p[n++] = '\n';
  // drop every CR directly followed by LF
  uint32_t w = 0;
  for (uint32_t i = 0; i < n; i++)
    if (!(p[i] == '\r' && i + 1 < n && p[i + 1] == '\n')) p[w++] = p[i];
  n = w;
  p[n - 1] = 0;
  HD(x)->n = n;
  const char* z = (const char*)memchr(p, 0, n - 1);
  if (!z) return failed_load(path, run_script(path, x, n));
  // the lines before the one holding the first NUL run; that line and the rest do not
  uint32_t at = (uint32_t)(z - p), ls = at;
  while (ls && p[ls - 1] != '\n') ls--;
  K v = NIL;
  if (ls) {
    char c = p[ls];
    p[ls] = 0;
    v = run_script(path, mR(x), ls + 1);
    p[ls] = c;
  }
  if (v) m0(v), v = nul_byte(path, p, n - 1, p + at);
  m0(x);
  return failed_load(path, v);
}

K bsl(const char* path) {
  if (bsl_d >= 512) return es0();
  bsl_d++;
  // a NUL-terminated copy: nested loads reuse the resolution buffer
  const char* rp = resolve(path);
  size_t n = strlen(rp);
  K pv = an((uint32_t)n + 1, T_CHAR);
  memcpy(pC(pv), rp, n + 1);
  K r = bsl_(pC(pv));
  m0(pv);
  bsl_d--;
  return r;
}
