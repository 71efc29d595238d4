// fileverbs.cpp: the verbs 0: 1: 2:. Targets are descriptors, paths and IPv4 addresses; large
// regular files are mapped copy-on-write, streams read in chunks; a file named by a path is
// rewritten through a temporary file renamed into place, so values mapped from it earlier and
// the old contents on a failed write stay whole. 2: binds a C function of a shared library.
#include "interchange/colfile.h"
#include "interchange/sigpipe.h"
#include "language/adverbs.h"
#include "arith/cast.h"
#include "runtime/diag.h"
#include "runtime/syscmd.h"
#include "runtime/interrupt.h"
#include <arpa/inet.h>
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

enum : uint64_t { ALL = ~(uint64_t)0, MAP_MIN = 65536 };

// a target made a descriptor
struct Tgt {
  int fd;
  bool own;    // opened by the verb: closed after the operation
  bool sock;   // a TCP connection the verb opened
  char path[4096];  // the file path of a path target ("" otherwise)
};

// "a.b.c.d:port" or ":port" -> connected socket; -1 with the error raised
static int tcp(const char* s) {
  const char* c = strchr(s, ':');
  uint32_t oct[4] = {0, 0, 0, 0};
  if (c != s) {
    const char* p = s;
    for (int i = 0; i < 4; i++) {
      uint32_t v = 0;
      int d = 0;
      while (*p >= '0' && *p <= '9' && d < 4) v = v * 10 + (uint32_t)(*p++ - '0'), d++;
      if (v > 255 || (i < 3 ? *p != '.' : p != c)) return ed0(), -1;
      oct[i] = v;
      p++;
    }
  }
  const char* q = c + 1;
  uint32_t port = 0;
  if (!*q) return ed0(), -1;
  for (; *q; q++) {
    if (*q < '0' || *q > '9' || (port = port * 10 + (uint32_t)(*q - '0')) > 65535) return ed0(), -1;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return eo0(), -1;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  struct sockaddr_in a;
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_port = htons((uint16_t)port);
  a.sin_addr.s_addr = htonl(oct[0] << 24 | oct[1] << 16 | oct[2] << 8 | oct[3]);
  int r;
  while ((r = connect(fd, (struct sockaddr*)&a, sizeof a)) < 0 && errno == EINTR) {}
  if (r < 0 || fd < 3) { close(fd); return eo0(), -1; }
  return fd;
}

// open the target's path; a descriptor 0-2 from open counts as a failure
static bool opath(Tgt* t, int flags) {
  int fd = open(t->path, flags | O_CLOEXEC, 0666);
  if (fd >= 0 && fd < 3) close(fd), fd = -1;
  if (fd < 0) return eo0(), false;
  t->fd = fd, t->own = true;
  return true;
}

// the path-or-address rule for a text; a path is opened only when open_it is set (a writer
// goes through a temporary file instead)
static bool osf(const char* s, int flags, bool open_it, Tgt* t) {
  if (strchr(s, ':')) {
    t->sock = true, t->own = true;
    return (t->fd = tcp(s)) >= 0;
  }
  snprintf(t->path, sizeof t->path, "%s", s);
  return !open_it || opath(t, flags);
}

// target -> descriptor (borrowed); open_it false leaves a path target unopened; a symbol
// starting with ':' names a file when the verbs read or write (colon), else it is a port
static bool otgt(K x, int flags, bool open_it, bool colon, Tgt* t) {
  t->fd = -1, t->own = t->sock = false, t->path[0] = 0;
  int ty = tp(x);
  if (ty == T_IA || ty == T_JA) {
    int64_t v = ty == T_IA ? ip(x) : bxj(x);
    if (v < 0 || v > INT32_MAX) return eo0(), false;
    t->fd = (int)v;
    return true;
  }
  char b[4096];
  if (ty == T_SA) {
    const char* s = su(ip(x));
    if (!*s) return t->fd = 1, true;
    if (*s == ':' && colon) {
      snprintf(t->path, sizeof t->path, "%s", s + 1);
      return !open_it || opath(t, flags);
    }
    snprintf(b, sizeof b, "%s", s);
    return osf(b, flags, open_it, t);
  }
  if (ty == T_CHAR) {
    if (memchr(pC(x), 0, nn(x))) return ed0(), false;
    if (!nn(x) || nn(x) >= sizeof b) return eo0(), false;
    memcpy(b, pC(x), nn(x)), b[nn(x)] = 0;
    return osf(b, flags, open_it, t);
  }
  return et0(), false;
}

// the descriptor of a target, opened with flags and left open (the file form of monadic <);
// borrows x
K o(K x, int flags) {
  Tgt t;
  return otgt(x, flags, true, false, &t) ? ai(t.fd) : 0;
}

// ---- reading --------------------------------------------------------------------------------------
// stream: skip the offset, then chunks of at most 1024 bytes until the length or end of file;
// unless to_eof, also stop after the first short read
static K frS(int fd, uint64_t off, uint64_t len, bool to_eof) {
  char tmp[1024];
  if (off && lseek(fd, (off_t)off, SEEK_CUR) < 0) {
    while (off) {
      ssize_t r = read(fd, tmp, off < sizeof tmp ? off : sizeof tmp);
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return eo0();
      if (!r) return an(0, T_CHAR);
      off -= (uint64_t)r;
    }
  }
  K x = an(1024, T_CHAR);
  uint64_t n = 0;
  while (n < len) {
    if (nn(x) - n < 1024) {
      K y = anl((uint64_t)nn(x) * 2, T_CHAR);
      if (!y) { m0(x); return 0; }
      memcpy(pC(y), pC(x), n);
      m0(x);
      x = y;
    }
    uint64_t want = len - n < 1024 ? len - n : 1024;
    ssize_t r = read(fd, pC(x) + n, want);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) { m0(x); return eo0(); }
    n += (uint64_t)r;
    if (!r || (!to_eof && (uint64_t)r < 1024)) break;
  }
  HD(x)->n = (uint32_t)n;
  return x;
}

static K fdir(int fd) {
  int d2 = dup(fd);
  DIR* d = d2 >= 0 ? fdopendir(d2) : 0;
  if (!d) { if (d2 >= 0) close(d2); return ei0(); }
  uint64_t n = 0;
  K x = an(256, T_CHAR);
  for (struct dirent* e; (e = readdir(d));) {
    size_t l = strlen(e->d_name);
    if (n + l + 1 > nn(x)) {
      K y = an((uint32_t)((n + l + 1) * 2), T_CHAR);
      memcpy(pC(y), pC(x), n);
      m0(x);
      x = y;
    }
    memcpy(pC(x) + n, e->d_name, l);
    n += l;
    pC(x)[n++] = '\n';
  }
  closedir(d);
  HD(x)->n = (uint32_t)n;
  return x;
}

// the reading algorithm; `ranged`: an (offset; length) was given
static K fr(K target, int64_t off, uint64_t len, bool ranged) {
  Tgt t;
  int ty = tp(target);
  bool num = ty == T_IA || ty == T_JA;
  if (!otgt(target, O_RDONLY, true, true, &t)) return 0;
  K r;
  struct stat st;
  if (num || t.fd < 3 || fstat(t.fd, &st)) {
    if (off < 0) r = eo0();
    else r = frS(t.fd, (uint64_t)off, len, ranged || t.sock);
  } else if (S_ISREG(st.st_mode) && st.st_size == 0) {
    r = off < 0 ? eo0() : frS(t.fd, (uint64_t)off, len, true);
  } else if (S_ISREG(st.st_mode)) {
    uint64_t size = (uint64_t)st.st_size;
    if (off < 0) r = eo0();
    else {
      uint64_t avail = (uint64_t)off < size ? size - (uint64_t)off : 0;
      uint64_t n = len < avail ? len : avail;
      bool full = false;
      if (n >> 32) r = ez0();
      else if (!n) r = an(0, T_CHAR);
      else if (n >= MAP_MIN && (r = dmap(t.fd, T_CHAR, n, n, (uint64_t)off, &full))) {
      } else if (full) r = err0("MMAP");
      else {
        r = an((uint32_t)n, T_CHAR);
        if (drall(t.fd, pC(r), n, (uint64_t)off)) m0(r), r = eo0();
      }
    }
  } else if (S_ISDIR(st.st_mode)) {
    r = ranged ? en0() : fdir(t.fd);
  } else {
    r = off < 0 ? eo0() : frS(t.fd, (uint64_t)off, len, ranged || S_ISFIFO(st.st_mode) || t.sock);
  }
  if (t.own) close(t.fd);
  return r;
}

// x is a target, or (target; (offset; length))
K u1c(K x) {
  if (tp(x) != T_LIST) { K r = fr(x, 0, ALL, false); m0(x); return r; }
  if (nn(x) != 2) return el(x);
  K ol = pK(x)[1];
  int ot = tp(ol);
  if (ot == T_RANGE) ol = gZ(mR(ol)), ot = tp(ol);
  else mR(ol);
  if (!ol) { m0(x); return 0; }
  if (ot < T_BYTE || ot > T_LONG) { m0(ol); return et(x); }
  if (nn(ol) != 2) { m0(ol); return el(x); }
  int64_t v[2];
  for (int i = 0; i < 2; i++)
    v[i] = ot == T_BYTE ? pB(ol)[i] : ot == T_SHORT ? pH(ol)[i] : ot == T_INT ? pI(ol)[i] : pJ(ol)[i];
  m0(ol);
  K r = fr(pK(x)[0], v[0], v[1] < 0 ? 0 : (uint64_t)v[1], true);
  m0(x);
  return r;
}

K u0c(K x) {
  K t = u1c(x);
  return t ? sc('\n', t) : 0;
}

// ---- writing ----------------------------------------------------------------------------------------
// stream write: descriptor 1 also feeds the status-bar capture; a write of nothing ends it.
// The console's text goes in small pieces, so that a stop request (Ctrl-C) ends a long write
// with 'stop as it ends the printer's.
static bool fws(int fd, const char* p, uint64_t n) {
  // the console's writes hold its lock (the status-bar spinner never draws inside them)
  bool console = fd == 1 || fd == 2;
  struct ConHold {
    bool on;
    explicit ConHold(bool c) : on(c) { if (on) con_write_begin(); }
    ~ConHold() { if (on) con_write_end(); }
  } con(console);
  PipeHold hold;
  bool sock = true;
  const uint64_t piece = console ? (uint64_t)1 << 16 : IO_PIECE;
  while (n) {
    if (stop_pending()) return err0("stop"), false;
    size_t k = n < piece ? (size_t)n : (size_t)piece;
    ssize_t w = sock ? send(fd, p, k, MSG_NOSIGNAL) : write(fd, p, k);
    if (w < 0 && sock && errno == ENOTSOCK) { sock = false; continue; }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return eo0(), false;
    if (!w) break;
    if (fd == 1) ko_ln_sb_capture(p, (size_t)w);
    if (console) con_wrote(p, (size_t)w);
    p += w, n -= (uint64_t)w;
  }
  return true;
}

// in place on a regular file: from offset 0, then cut to the data's length
static bool fwm(int fd, const char* p, uint64_t n) {
  uint64_t o = 0;
  while (o < n) {
    ssize_t w = pwrite(fd, p + o, n - o < IO_PIECE ? n - o : IO_PIECE, (off_t)o);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      if (ftruncate(fd, 0)) {}
      return eo0(), false;
    }
    o += (uint64_t)w;
  }
  if (ftruncate(fd, (off_t)n)) return eo0(), false;
  return true;
}

static bool wfd(int fd, const char* p, uint64_t n) {
  struct stat st;
  if (fd < 3 || fstat(fd, &st) || !S_ISREG(st.st_mode)) return fws(fd, p, n);
  return fwm(fd, p, n);
}

// a path: a regular file or nothing yet goes through a temporary file of its own in the same
// directory (the old mode kept, a link written at its target); in place when the directory
// takes no new file; FIFOs and devices as streams
static bool wpath(const char* path, const char* p, uint64_t n) {
  char real[4096], tmp[4096];
  const char* target = path;
  struct stat st;
  bool exists = stat(path, &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) {
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0 && fd < 3) close(fd), fd = -1;
    if (fd < 0) return eo0(), false;
    bool ok = wfd(fd, p, n);
    close(fd);
    return ok;
  }
  struct stat ls;
  if (exists && !lstat(path, &ls) && S_ISLNK(ls.st_mode) && realpath(path, real)) target = real;
  int fd = otmp(target, tmp, false);
  if (fd < 0) {  // no new file there: rewrite in place
    fd = open(target, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd >= 0 && fd < 3) close(fd), fd = -1;
    if (fd < 0) return eo0(), false;
    bool ok = fwm(fd, p, n);
    close(fd);
    return ok;
  }
  mode_t mode;
  if (exists) mode = st.st_mode & 07777;
  else {
    mode_t m = umask(0);
    umask(m);
    mode = 0666 & ~m;
  }
  bool ok = fchmod(fd, mode) == 0 && dwall(fd, p, n) == 0 && fsync(fd) == 0;
  if (close(fd)) ok = false;
  if (ok && rename(tmp, target)) ok = false;
  if (!ok) { unlink(tmp); return eo0(), false; }
  return true;
}

static K write_to(K x, K y) {
  Tgt t;
  K r = NIL;
  if (!otgt(x, O_RDWR | O_CREAT, false, true, &t)) r = 0;
  else if (t.path[0]) r = wpath(t.path, pC(y), nn(y)) ? NIL : 0;
  else {
    r = (t.sock ? fws(t.fd, pC(y), nn(y)) : wfd(t.fd, pC(y), nn(y))) ? NIL : 0;
    if (t.own) close(t.fd);
  }
  m0(y);
  return r;
}

K v1c(K x, K y) {
  if (tp(y) != T_CHAR) return et(y);
  return write_to(x, y);
}

K v0c(K x, K y) {
  int t = tp(y);
  if (t == T_LIST) {
    for (uint32_t i = 0; i < nn(y); i++)
      if (tp(pK(y)[i]) != T_CHAR) return et(y);
    if (!(y = jc('\n', y))) return 0;
  } else if (t != T_CHAR) {
    return et(y);
  }
  uint32_t n = nn(y);
  if (n == UINT32_MAX) return ez(y);
  K z = an(n + 1, T_CHAR);
  memcpy(pC(z), pC(y), n);
  pC(z)[n] = '\n';
  m0(y);
  return write_to(x, z);
}

// ---- dynamic binding --------------------------------------------------------------------------------
static K dle() {
  const char* e = dlerror();
  if (!e) e = "dynamic loading failed";
  ow(e, strlen(e));
  ow("\n", 1);
  return eo0();
}

K v2c(K x, K y) {
  if (tp(x) != T_SA || tp(y) != T_LIST) return et(y);
  if (nn(y) != 2) return el(y);
  K f = pK(y)[0], v = pK(y)[1];
  if (tp(f) != T_SA || tp(v) != T_IA) return et(y);
  int32_t val = ip(v);
  char fn[4096];
  snprintf(fn, sizeof fn, "%s", su(ip(f)));
  m0(y);
  if (val < 1 || val > 8) return ed0();
  void* lib = dlopen(su(ip(x)), RTLD_LAZY);
  if (!lib) return dle();
  dlerror();
  void* a = dlsym(lib, fn);
  if (!a) return dle();
  uint64_t ad = (uint64_t)(uintptr_t)a;
  if (ad >> 48) return ez0();
  return ((K)T_EXTERN << 56) | ((K)val << 48) | ad;
}

K u2c(K x) { return en(x); }
