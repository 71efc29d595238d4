// colfile_write.cpp: the builtins wcol and wcq. Each spec is written whole to a temporary file
// of its own next to its target, flushed, and renamed into place only after every spec of the
// call has been written; the directories are flushed after the renames.
#include "interchange/colfile.h"
#include "interchange/ipc.h"
#include "arith/cast.h"
#include "group/join.h"
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <dirent.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

uint8_t dqf;

int dwall(int fd, const void* p, uint64_t n) {
  const uint8_t* b = (const uint8_t*)p;
  while (n) {
    ssize_t w = write(fd, b, n < IO_PIECE ? n : IO_PIECE);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -1;
    b += w, n -= (uint64_t)w;
  }
  return 0;
}

int dmkp(const char* path) {
  char b[4096];
  size_t n = strlen(path);
  if (n >= sizeof b) return -1;
  memcpy(b, path, n + 1);
  for (size_t i = 1; i < n; i++) {
    if (b[i] != '/') continue;
    b[i] = 0;
    if (mkdir(b, 0777) && errno != EEXIST) return -1;
    b[i] = '/';
  }
  return 0;
}

bool cpath(K x, size_t max, char* buf) {
  if (tp(x) != T_CHAR || !nn(x) || nn(x) > max) { et0(); return false; }
  if (memchr(pC(x), 0, nn(x))) { ed0(); return false; }
  memcpy(buf, pC(x), nn(x));
  buf[nn(x)] = 0;
  return true;
}

// int or long atom
static bool ilong(K x, int64_t* v) {
  int t = tp(x);
  if (t == T_IA) return *v = ip(x), true;
  if (t == T_JA) return *v = bxj(x), true;
  return false;
}

// ---- temporary files ---------------------------------------------------------------------------
// A temporary file is named after its target and its writer: "<name>.tmp.<pid>.<n>", or, when
// that would be too long, ".k<hash of name>.<pid>.<n>.tmp" (hex) in the same directory. Its
// writer holds an exclusive lock on it while it writes. A write killed part way leaves its
// file behind; the next write of the same target removes those whose writer is gone: another
// process of this machine that no longer runs, and no lock held (a writer on another host of
// a shared file system, or in another pid namespace, keeps its lock while it works).
static uint32_t name_hash(const char* s, size_t n) {  // FNV-1a
  uint32_t h = 2166136261u;
  for (size_t i = 0; i < n; i++) h = (h ^ (uint8_t)s[i]) * 16777619u;
  return h;
}

// the number at *s in base b up to the byte stop, *s moved past both; false when there is none
static bool tmp_num(const char** s, int b, char stop, uint64_t* v) {
  const char* p = *s;
  uint64_t r = 0;
  int nd = 0;
  for (;; p++, nd++) {
    int c = (uint8_t)*p, d = c >= '0' && c <= '9' ? c - '0' : b == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    if (d < 0) break;
    if (nd == 12) return false;
    r = r * (uint64_t)b + (uint64_t)d;
  }
  if (!nd || *p != stop) return false;
  *s = p + (stop ? 1 : 0), *v = r;
  return true;
}

// the writer's process id when name is a temporary file of the target base (hash h), else 0
static pid_t tmp_owner(const char* name, const char* base, size_t bl, uint32_t h) {
  uint64_t pid, c;
  const char* s = name;
  if (!strncmp(s, base, bl) && !strncmp(s + bl, ".tmp.", 5)) {
    s += bl + 5;
    if (!tmp_num(&s, 10, '.', &pid) || !tmp_num(&s, 10, 0, &c)) return 0;
  } else {
    char pre[16];
    snprintf(pre, sizeof pre, ".k%08x.", h);
    if (strncmp(s, pre, 11)) return 0;
    s += 11;
    if (!tmp_num(&s, 16, '.', &pid) || !tmp_num(&s, 16, '.', &c) || strcmp(s, "tmp")) return 0;
  }
  return pid > 0 && pid <= INT_MAX ? (pid_t)pid : 0;
}

// remove the temporary files of the target (its directory: the first dl bytes of path) whose
// writers are gone
static void tmp_sweep(const char* path, size_t dl, const char* base, size_t bl) {
  char d[4096];
  if (!dl) memcpy(d, ".", 2);
  else memcpy(d, path, dl), d[dl] = 0;
  DIR* dp = opendir(d);
  if (!dp) return;
  int dfd = dirfd(dp);
  pid_t me = getpid();
  uint32_t h = name_hash(base, bl);
  for (struct dirent* e; (e = readdir(dp));) {
    pid_t pid = tmp_owner(e->d_name, base, bl, h);
    if (!pid || pid == me || !kill(pid, 0) || errno != ESRCH) continue;
    int fd = openat(dfd, e->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st;
    if (!fstat(fd, &st) && S_ISREG(st.st_mode) && !flock(fd, LOCK_EX | LOCK_NB))
      unlinkat(dfd, e->d_name, 0);
    close(fd);
  }
  closedir(dp);
}

// A temporary file of this write's own beside its target (named as above), created exclusive,
// never through a link, and locked; the target's leftovers are removed first. Missing parents
// are created once when mk is set. -1 on failure.
static uint32_t tmp_ctr;
int otmp(const char* path, char* tmp, bool mk) {
  size_t n = strlen(path);
  const char* base = strrchr(path, '/');
  base = base ? base + 1 : path;
  size_t dl = (size_t)(base - path), bl = n - dl;
  bool made = !mk;
  tmp_sweep(path, dl, base, bl);
  for (int tries = 0; tries < 1000; tries++) {
    uint32_t c = __atomic_fetch_add(&tmp_ctr, 1, __ATOMIC_RELAXED);
    char suf[48];
    int sl = snprintf(suf, sizeof suf, ".tmp.%d.%u", (int)getpid(), c);
    if (n + (size_t)sl < 4096 && bl + (size_t)sl <= NAME_MAX)
      snprintf(tmp, 4096, "%s%s", path, suf);
    else
      snprintf(tmp, 4096, "%.*s.k%08x.%x.%x.tmp", (int)dl, path, name_hash(base, bl),
               (unsigned)getpid(), c);
    int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd >= 0) {
      // ours once locked and still under its name; else a sweep from elsewhere (another pid
      // namespace) met the new file first: take another name
      struct stat a, b;
      if (!flock(fd, LOCK_EX | LOCK_NB) && !fstat(fd, &a) && !lstat(tmp, &b) &&
          a.st_ino == b.st_ino && a.st_dev == b.st_dev)
        return fd;
      close(fd);
      continue;
    }
    if (errno == EEXIST) continue;
    if (errno == ENOENT && !made && dmkp(path) == 0) { made = true; continue; }
    return -1;
  }
  return -1;
}

// the image of a spec in a kdb+ layout (see the reader for the layouts); none when no layout
// applies to the data. The buffer is malloc'd.
static void put64(uint8_t* p, uint64_t v) { memcpy(p, &v, 8); }
static void put32(uint8_t* p, uint32_t v) { memcpy(p, &v, 4); }
// engine vector type -> kdb+ type code, 0 when it has none
static const uint8_t QT[18] = {0, 0, 0, 1, 7, 7, 7, 7, 9, 10, 0, 14, 19, 12, 17, 18, 13, 16};
static uint8_t* qimage(K d, int64_t dom, uint64_t* len, bool* none) {
  *none = false;
  int t = tp(d);
  uint32_t n = nn(d);
  uint8_t* b;
  if (dom < 0 && t == T_SYM) {  // symbol list: an object file of a symbol vector
    uint64_t sz = 8;
    for (uint32_t i = 0; i < n; i++) sz += sulen(pI(d)[i]) + 1;
    if (!(b = (uint8_t*)calloc(1, sz))) return ez0(), nullptr;
    b[0] = 0xFF, b[1] = 0x01, b[2] = 11;
    put32(b + 4, n);
    uint8_t* o = b + 8;
    for (uint32_t i = 0; i < n; i++) {
      size_t l = sulen(pI(d)[i]);
      memcpy(o, su(pI(d)[i]), l);
      o += l + 1;
    }
    *len = sz;
    return b;
  }
  if (t > 17 || !QT[t]) {
    if (dom >= 0) return et0(), nullptr;
    *none = true;
    return nullptr;
  }
  bool ints = t >= T_BYTE && t <= T_LONG;
  if (dom >= 0 && !ints) return et0(), nullptr;
  uint64_t w = ints ? 8 : t == T_BOOL || t == T_CHAR ? 1 : (uint64_t)1 << (Tw[t] - 3);
  uint64_t hl = dom >= 0 ? (uint64_t)COL_HEAD : 16;
  uint64_t sz = hl + w * n;
  if (!(b = (uint8_t*)calloc(1, sz))) return ez0(), nullptr;
  if (dom >= 0) {  // enumeration file against the domain "sym"
    b[0] = 0xFD, b[1] = 0x20;
    memcpy(b + 16, "sym", 4);
    b[4080] = 0xFD, b[4082] = 20;
    put64(b + 4088, n);
  } else {         // vector file
    b[0] = 0xFE, b[1] = 0x20, b[2] = QT[t];
    put64(b + 8, n);
  }
  uint8_t* o = b + hl;
  if (t == T_BOOL) {
    for (uint32_t i = 0; i < n; i++) o[i] = (pG(d)[i >> 3] >> (i & 7)) & 1;
  } else if (ints && t != T_LONG) {
    int64_t* q = (int64_t*)o;
    for (uint32_t i = 0; i < n; i++)
      q[i] = t == T_BYTE ? (int64_t)pB(d)[i] : t == T_SHORT ? (int64_t)pH(d)[i] : (int64_t)pI(d)[i];
  } else {
    memcpy(o, pG(d), w * n);
  }
  *len = sz;
  return b;
}

// One spec written to its temporary file (own format, or a kdb+ layout under wcq): 1, or 0
// with the error raised and no temporary file left. path and tmp are 4096-byte buffers. With
// keep the file stays open (and locked) in *keep for the caller to close after the rename.
static bool dwt(K s, char* path, char* tmp, int* keep) {
  if (tp(s) != T_LIST || nn(s) != 4) return et0(), false;
  K* q = pK(s);
  if (!cpath(q[0], 4087, path)) return false;
  K d = q[1];
  int64_t dom, av;
  if (!ilong(q[2], &dom) || !ilong(q[3], &av)) return et0(), false;
  uint8_t head[COL_HEAD] = {0};
  const uint8_t* body;
  uint64_t len;
  K own = 0;
  uint8_t* img = nullptr;
  bool none = true;
  int t = tp(d);
  if (dqf && !isimm(d) && t < T_TABLE) {
    img = qimage(d, dom, &len, &none);
    if (!img && !none) return false;
  }
  if (img) {
    body = img;
  } else {
    uint8_t kind, ty, at = 0;
    uint64_t cnt;
    int k;
    if (dom >= 0) {
      if (isimm(d) || t < T_BYTE || t > T_LONG) return et0(), false;
      if (t != T_INT && !(own = cT(T_INT, mR(d)))) return false;
      kind = 1, ty = T_INT, cnt = nn(d), len = 4 * cnt;
      at = av >= 0 && av <= 4 ? (uint8_t)av : 0;
    } else if (!isimm(d) && ((t >= T_BOOL && t <= T_CHAR) || is_temporal_vec(t))) {
      kind = 0, ty = sert(t), at = HD(d)->attr, cnt = nn(d), len = vbytes(t, cnt);
    } else if (t == T_LIST && nn(d) && is_temporal_atom(k = tjk(d))) {
      own = tjn(d);
      kind = 3, ty = sert(k), cnt = nn(d), len = 8 * cnt;
    } else {
      if (!(own = ser8(mR(d)))) return false;
      kind = 2, ty = 0, cnt = len = nn(own);
    }
    memcpy(head, "KORC", 4);
    head[4] = 1, head[5] = kind, head[6] = ty, head[7] = at;
    put64(head + 8, cnt);
    put64(head + 16, len);
    put64(head + 24, kind == 1 ? (uint64_t)dom : 0);
    body = own ? pG(own) : pG(d);
  }
  int fd = otmp(path, tmp, true);
  bool ok = fd >= 0;
  if (ok) {
    ok = (img || dwall(fd, head, COL_HEAD) == 0) && dwall(fd, body, len) == 0 && fsync(fd) == 0;
    if (ok && keep) *keep = fd;
    else if (close(fd)) ok = false;
    if (!ok) unlink(tmp);
  }
  free(img);
  m0(own);
  return ok ? true : (eo0(), false);
}

// flush the directory holding path (the renames into it)
static bool dsync(const char* path) {
  const char* e = strrchr(path, '/');
  char d[4096];
  if (!e) memcpy(d, ".", 2);
  else if (e == path) memcpy(d, "/", 2);
  else memcpy(d, path, (size_t)(e - path)), d[e - path] = 0;
  int fd = open(d, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return ok;
}

static size_t dir_len(const char* p) {
  const char* e = strrchr(p, '/');
  return e ? (size_t)(e - p) + 1 : 0;
}
static bool same_dir(const char* a, const char* b) {
  size_t n = dir_len(a);
  return n == dir_len(b) && !memcmp(a, b, n);
}
static bool same_path(K a, K b) {
  return nn(a) == nn(b) && !memcmp(pC(a), pC(b), nn(a));
}
static bool spec_shape(K s) {
  return tp(s) == T_LIST && nn(s) == 4 && tp(pK(s)[0]) == T_CHAR;
}

K wcolT(K x) {
  bool many = tp(x) == T_LIST && nn(x) && tp(pK(x)[0]) == T_LIST;
  uint32_t n = many ? nn(x) : 1;
  K* sp = many ? pK(x) : &x;
  if (many)
    for (uint32_t i = 1; i < n && spec_shape(sp[i]); i++)
      for (uint32_t j = 0; j < i; j++)
        if (same_path(pK(sp[i])[0], pK(sp[j])[0])) return ed(x);
  // the paths live in one block: the target and temporary name of each spec; the temporary
  // files of the first KEEP specs stay open, their locks held, until they are renamed
  enum : uint32_t { KEEP = 32 };
  char* buf = (char*)malloc((size_t)n * 8192);
  if (!buf) return ez(x);
  int fds[KEEP];
  uint32_t w = 0;
  for (; w < n; w++)
    if (!dwt(sp[w], buf + (size_t)w * 8192, buf + (size_t)w * 8192 + 4096, w < KEEP ? fds + w : 0))
      break;
  bool ok = w == n;
  uint32_t r = 0;
  if (ok) {
    for (; r < n; r++) {
      char* p = buf + (size_t)r * 8192;
      if (rename(p + 4096, p)) break;
    }
    if (r < n) ok = false, eo0();
  }
  for (uint32_t i = r; i < w; i++) unlink(buf + (size_t)i * 8192 + 4096);
  for (uint32_t i = 0; i < w && i < KEEP; i++) close(fds[i]);  // written and flushed before
  if (ok)
    for (uint32_t i = 0; i < n; i++) {  // each parent once when specs share it in a row
      char* p = buf + (size_t)i * 8192;
      if (i && same_dir(p, p - 8192)) continue;
      if (!dsync(p)) { ok = false, eo0(); break; }
    }
  free(buf);
  if (!ok) { m0(x); return 0; }
  K res;
  if (!many) {
    res = mR(pK(x)[0]);
  } else {
    res = an(n, T_LIST);
    for (uint32_t i = 0; i < n; i++) pK(res)[i] = mR(pK(sp[i])[0]);
  }
  m0(x);
  return res;
}

K wcolqT(K x) {
  dqf = 1;
  K r = wcolT(x);
  dqf = 0;
  return r;
}
