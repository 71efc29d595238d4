// colfile_read.cpp: the builtin rcol. Own column files are checked field by field and their
// data mapped copy-on-write into a registry region (or read when it cannot be mapped); kdb+
// vector, enumeration and object files are read through the type table of that format.
#include "interchange/colfile.h"
#include "interchange/ipc.h"
#include "lists/lists.h"
#include "runtime/err.h"
#include "runtime/par.h"
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

uint8_t dload_nomap;

static K eformat() { return err0("format"); }
static K esym() { return err0("sym"); }
static uint64_t get64(const uint8_t* p) { uint64_t v; memcpy(&v, p, 8); return v; }

int drall(int fd, void* p, uint64_t n, uint64_t off) {
  uint8_t* b = (uint8_t*)p;
  while (n) {
    ssize_t r = pread(fd, b, n < IO_PIECE ? n : IO_PIECE, (off_t)off);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return -1;
    b += r, n -= (uint64_t)r, off += (uint64_t)r;
  }
  return 0;
}

// Mapped: the region is data + one page; the block header sits at the end of the first page
// with size class 0, so releasing the value queues the region for unmapping. 0 when the file
// cannot be mapped there (*full: the registry had no room).
K dmap(int fd, int t, uint64_t count, uint64_t bytes, uint64_t off, bool* full) {
  *full = false;
  uint8_t* r = (uint8_t*)mm(bytes + pg, 1);
  if (!r) { *full = true; return 0; }
  K x = (K)(uintptr_t)(r + pg);
  BlockHeader* h = HD(x);
  memset(h, 0, sizeof *h);
  h->type = (uint8_t)t, h->rc = 1, h->n = (uint32_t)count;
  void* m = mmap(r + pg, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED | MAP_NORESERVE, fd,
                 (off_t)off);
  if (m == (void*)(r + pg)) return x;
  m0(x);  // lands elsewhere or fails: the region goes back
  return 0;
}

// A file whose data starts `head` bytes (less than 64) into it is mapped whole from the second
// page of the region: the block header then ends `head` bytes into that page, its last bytes
// over the file's own header (a private copy of that page holds them). 0 as dmap.
static K dmap_head(int fd, int t, uint64_t count, uint64_t bytes, uint64_t head) {
  uint8_t* r = (uint8_t*)mm(bytes + head + pg, 1);
  if (!r) return 0;
  void* m = mmap(r + pg, bytes + head, PROT_READ | PROT_WRITE,
                 MAP_PRIVATE | MAP_FIXED | MAP_NORESERVE, fd, 0);
  // a failed mapping leaves the second page unusable: the block given back then has its header
  // wholly in the first page, as dmap's
  K x = (K)(uintptr_t)(r + pg + (m == (void*)(r + pg) ? head : 0));
  BlockHeader* h = HD(x);
  memset(h, 0, sizeof *h);
  h->type = (uint8_t)t, h->rc = 1, h->n = (uint32_t)count;
  if (m == (void*)(r + pg)) return x;
  m0(x);
  return 0;
}

K dload(int fd, int t, uint64_t count, uint64_t bytes) {
  if (!count) return an(0, t);
  if (count >> 32) return ez0();
  bool full;
  K x;
  if (!dload_nomap && pg && COL_HEAD % pg == 0 && (x = dmap(fd, t, count, bytes, COL_HEAD, &full)))
    return x;
  if (!(x = anl(count, t))) return 0;
  if (drall(fd, pG(x), bytes, COL_HEAD)) { m0(x); return eo0(); }
  return x;
}

// what a file's header tells of its value: the type the column reads as (every integer width
// one type) and the domain its enumeration names (0: none), no domain size recorded
static int ci_type(int t) { return t >= T_RANGE && t <= T_LONG ? T_LONG : t; }
static void ci_set(ColInfo* ci, int t, int32_t dom) { ci->type = ci_type(t), ci->dom = dom, ci->size = -1; }

// the item count of a value read whole (released), for the layouts that store no count
static K counted(K r, ColInfo* ci) {
  if (!r) return 0;
  uint64_t n = _N64(r);
  ci_set(ci, tp(r) >= T_IA ? 0 : tp(r), 0);
  m0(r);
  return aj((int64_t)n);
}

// the domain name an enumeration file records at 16: a name (a letter, then letters, digits
// and '_') ended by a NUL, else the file is damaged
static K qdomain(int fd, int32_t* dom) {
  char b[4080 - 16];
  if (drall(fd, b, sizeof b, 16)) return eo0();
  size_t n = 0;
  bool ok = (b[0] >= 'a' && b[0] <= 'z') || (b[0] >= 'A' && b[0] <= 'Z');
  while (ok && n < sizeof b && b[n]) {
    char c = b[n++];
    ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  }
  if (!ok || n == sizeof b) return eformat(), err_why("the enumeration's domain name is damaged");
  b[n] = 0;
  *dom = us(b);
  return NIL;
}

// ---- kdb+ layouts -----------------------------------------------------------------------------
// reader table by kdb+ type code 0-19: engine vector type (0: not implemented) and stored width
static const uint8_t QV[20] = {0, T_BOOL, 0, 0, T_LONG, T_LONG, T_LONG, T_LONG, T_FLOAT, T_FLOAT,
                               T_CHAR, 0, T_TSTAMP, T_MONTH, T_DATE, 0, T_TSPAN, T_MINUTE,
                               T_SECOND, T_TIME};
static const uint8_t QW[20] = {1, 1, 1, 1, 1, 2, 4, 8, 4, 8, 1, 1, 8, 4, 4, 1, 8, 4, 4, 4};
static bool qnyi(unsigned kt) { return kt > 19 || !QV[kt]; }

static K rcqv(int fd, unsigned kt, unsigned at, uint64_t cnt, uint64_t off) {
  if (qnyi(kt)) return en0();
  if (cnt >> 32) return ez0();
  int vt = QV[kt];
  uint64_t w = QW[kt];
  bool direct = vt != T_BOOL && w == ((uint64_t)1 << Tw[vt]) >> 3;
  K x = 0;
  // the items of a vector file start 16 bytes in: mapped with its header when they can be
  if (direct && cnt && off < 64 && !dload_nomap && pg) x = dmap_head(fd, vt, cnt, cnt * w, off);
  if (x) {
    HD(x)->attr = (uint8_t)(at < 5 ? at : 0);
    return x;
  }
  x = anl(cnt, vt);  // (where it cannot be mapped, it cannot be read either: 'wsfull)
  if (!x) return 0;
  if (direct) {
    if (drall(fd, pG(x), cnt * w, off)) { m0(x); return eo0(); }
  } else {
    uint8_t* b = (uint8_t*)malloc(cnt * w + 1);
    if (!b) { m0(x); return ez0(); }
    if (drall(fd, b, cnt * w, off)) { free(b); m0(x); return eo0(); }
    int64_t* o = pJ(x);
    switch (kt) {
      case 1:
        memset(pG(x), 0, vbytes(T_BOOL, cnt));
        for (uint64_t i = 0; i < cnt; i++) pG(x)[i >> 3] |= (uint8_t)((b[i] & 1) << (i & 7));
        break;
      case 4: for (uint64_t i = 0; i < cnt; i++) o[i] = b[i]; break;
      case 5:
        for (uint64_t i = 0; i < cnt; i++) {
          int16_t v; memcpy(&v, b + 2 * i, 2);
          o[i] = v == INT16_MIN ? NJ : v;
        }
        break;
      case 6:
        for (uint64_t i = 0; i < cnt; i++) {
          int32_t v; memcpy(&v, b + 4 * i, 4);
          o[i] = v == INT32_MIN ? NJ : v;
        }
        break;
      case 8:
        for (uint64_t i = 0; i < cnt; i++) {
          float v; memcpy(&v, b + 4 * i, 4);
          pF(x)[i] = v;
        }
        break;
    }
    free(b);
  }
  HD(x)->attr = (uint8_t)(at < 5 ? at : 0);
  return x;
}

// the symbols that indexes (64-bit, or 32-bit taken unsigned) pick from a list of ns ids, in
// slices on the pool; a slice meeting an index outside the list sets bad
struct PickJob { const void* ix; bool wide; uint64_t n, lim; const int32_t* ids; int32_t* out; int32_t T; int bad; };
static void pick_slice(void* p, int32_t k) {
  PickJob* j = (PickJob*)p;
  uint64_t a = j->n * (uint64_t)k / (uint64_t)j->T, e = j->n * (uint64_t)(k + 1) / (uint64_t)j->T;
  bool bad = false;
  if (j->wide) {
    const int64_t* ix = (const int64_t*)j->ix;
    for (uint64_t i = a; i < e; i++) {
      uint64_t v = (uint64_t)ix[i];
      bad |= v >= j->lim;
      j->out[i] = j->ids[v < j->lim ? v : 0];
    }
  } else {
    const uint32_t* ix = (const uint32_t*)j->ix;
    for (uint64_t i = a; i < e; i++) {
      uint32_t v = ix[i];
      bad |= v >= j->lim;
      j->out[i] = j->ids[v < j->lim ? v : 0];
    }
  }
  if (bad) __atomic_store_n(&j->bad, 1, __ATOMIC_RELAXED);
}
// symbol vector of the names that n indexes pick from the first lim of syms (borrowed); 'sym
// when one is outside them
static K pick_syms(const void* ix, bool wide, uint64_t n, uint64_t lim, K syms) {
  K r = an((uint32_t)n, T_SYM);
  if (!lim) {
    if (!n) return r;
    m0(r);
    return esym();
  }
  PickJob j = {ix, wide, n, lim, pI(syms), pI(r), par_thread_count(n), 0};
  par_run(j.T, pick_slice, &j);
  if (j.bad) { m0(r); return esym(); }
  return r;
}

// the names of a symbol list: the NUL-terminated texts from offset 8, interned as data. A count
// recorded at offset 4 must be the number of names, the file ending with the last one's NUL (a
// file cut short fails); with none recorded, text after the last NUL is ignored.
static K symlist(const uint8_t* b, uint64_t size) {
  uint64_t n = 0;
  for (uint64_t i = 8; i < size; i++) n += !b[i];
  uint32_t rec;
  memcpy(&rec, b + 4, 4);
  if (rec && (rec != n || b[size - 1])) return eformat();
  if (n >> 32) return ez0();
  K r = an((uint32_t)n, T_SYM);
  uint64_t s = 8;
  for (uint64_t i = 0; i < n; i++) {
    const uint8_t* e = (const uint8_t*)memchr(b + s, 0, size - s);
    if (!us_data((const char*)b + s, (size_t)(e - (b + s)), pI(r) + i)) { m0(r); return 0; }
    s = (uint64_t)(e - b) + 1;
  }
  return r;
}

K rcq(int fd, uint64_t size, const uint8_t h[4], K syms, ColInfo* ci) {
  bool cnt_only = ci;
  if (h[0] == 0xFD) {  // enumeration or plain vector behind a 4096-byte header
    uint8_t b[16];
    if (size < COL_HEAD || drall(fd, b, 16, 4080)) return eformat();
    unsigned kt = b[2], at = b[3];
    uint64_t cnt = get64(b + 8);
    uint64_t w = kt > 19 || qnyi(kt) ? 8 : QW[kt];
    if (!cnt && size > COL_HEAD) cnt = (size - COL_HEAD) / w;
    if (cnt >> 32 || cnt > (size - COL_HEAD) / w) return eformat();
    if (cnt_only) {
      if (!kt || (kt <= 19 && qnyi(kt))) return en0();
      int32_t dom = 0;
      if (kt > 19 && !qdomain(fd, &dom)) return 0;
      ci_set(ci, kt > 19 ? (int)T_SYM : (int)QV[kt], dom);
      return aj((int64_t)cnt);
    }
    if (kt > 19) {
      K ix = dload(fd, T_LONG, cnt, cnt * 8);  // the indexes mapped when they can be
      if (!ix) return 0;
      K r = ix;
      if (syms) {
        r = pick_syms(pJ(ix), true, cnt, nn(syms), syms);
        m0(ix);
        if (!r) return 0;
      }
      HD(r)->attr = (uint8_t)(at < 5 ? at : 0);
      return r;
    }
    if (!kt) return en0();
    return rcqv(fd, kt, at, cnt, COL_HEAD);
  }
  if (h[0] == 0xFE) {  // vector file: the count recorded at 8, or the one the size gives
    unsigned kt = h[2];
    if (size < 16) return eformat();  // cut inside its header
    if (qnyi(kt)) return en0();
    uint64_t w = QW[kt], cnt = (size - 16) / w;
    uint8_t c[8];
    if (drall(fd, c, 8, 8)) return eo0();
    uint64_t hc = get64(c);
    if (hc > cnt) return eformat();  // cut short: fewer items than were written
    if (hc) cnt = hc;
    if (cnt_only) {
      ci_set(ci, QV[kt], 0);
      return cnt >> 32 ? ez0() : aj((int64_t)cnt);
    }
    return rcqv(fd, kt, h[3], cnt, 16);
  }
  // object file: a symbol list, or one value in the IPC body encoding
  if (h[2] == 11) {
    uint8_t* b = (uint8_t*)malloc(size);
    if (!b) return ez0();
    if (drall(fd, b, size, 0)) { free(b); return eo0(); }
    K r = symlist(b, size);
    free(b);
    return cnt_only ? counted(r, ci) : r;
  }
  if (size + 6 > QMSG_MAX) return ez0();
  K m = an((uint32_t)(size + 6), T_CHAR);
  if (drall(fd, pG(m) + 6, size, 0)) { m0(m); return eo0(); }
  uint32_t len = (uint32_t)(size + 6);
  pG(m)[0] = 1, pG(m)[1] = pG(m)[2] = pG(m)[3] = 0;
  memcpy(pG(m) + 4, &len, 4);
  return cnt_only ? counted(qdes(m), ci) : qdes(m);
}

// ---- the own format -----------------------------------------------------------------------------
static K rcol_fd(int fd, uint64_t size, K syms, ColInfo* ci) {
  uint8_t h[32];
  bool cnt_only = ci;
  if (size > 7) {
    if (drall(fd, h, 4, 0)) return eo0();
    if ((h[1] == 0x20 && (h[0] == 0xFE || h[0] == 0xFD)) || (h[0] == 0xFF && h[1] == 0x01))
      return rcq(fd, size, h, syms, ci);
  }
  if (size < COL_HEAD) return eformat();
  if (drall(fd, h, 32, 0)) return eo0();
  unsigned kind = h[5], at = h[7];
  int t = dest(h[6]);
  uint64_t cnt = get64(h + 8), len = get64(h + 16), dom = get64(h + 24);
  bool ok = !memcmp(h, "KORC", 4) && h[4] == 1 && kind <= 3 && at <= 4 && len <= size - COL_HEAD;
  if (ok) switch (kind) {
      case 0:
        ok = ((t >= T_BOOL && t <= T_CHAR) || is_temporal_vec(t)) && cnt >> 40 == 0 &&
             len == vbytes(t, cnt);
        break;
      case 1: ok = cnt >> 62 == 0 && len == 4 * cnt; break;
      case 2: ok = len == cnt; break;
      default: ok = is_temporal_atom(t) && cnt >> 61 == 0 && len == 8 * cnt;
    }
  if (!ok) return eformat();
  if (cnt >> 32) return ez0();
  if (cnt_only && kind != 2) {
    ci_set(ci, kind == 0 ? t : kind == 1 ? T_SYM : t - 22, kind == 1 ? us("sym") : 0);
    if (kind == 1) ci->size = (int64_t)dom;
    return aj((int64_t)cnt);
  }
  K x;
  switch (kind) {
    case 0:
      if (!(x = dload(fd, t, cnt, len))) return 0;
      HD(x)->attr = (uint8_t)at;
      return x;
    case 1: {
      if (!(x = dload(fd, T_INT, cnt, len))) return 0;
      if (!syms) return x;
      if (nn(syms) < dom) { m0(x); return esym(); }
      K r = pick_syms(pI(x), false, cnt, dom, syms);
      m0(x);
      if (!r) return 0;
      HD(r)->attr = (uint8_t)at;
      return r;
    }
    case 2:
      if (!(x = dload(fd, T_CHAR, cnt, len))) return 0;
      return cnt_only ? counted(des9(x), ci) : des9(x);
    default: {
      if (!(x = dload(fd, T_LONG, cnt, len))) return 0;
      int vt = t - 22;
      if (vt == T_TSTAMP || vt == T_TSPAN) {  // same items: the block changes type only
        HD(x)->type = (uint8_t)vt;
        return x;
      }
      K r = an((uint32_t)cnt, vt);
      for (uint64_t i = 0; i < cnt; i++) pI(r)[i] = pJ(x)[i] == NJ ? NI32 : (int32_t)pJ(x)[i];
      m0(x);
      return r;
    }
  }
}

// rcol, or with ci the item count (a serialised value or a kdb+ object file is read and
// counted) and what the header tells. The file is opened without blocking (a FIFO would wait
// for a writer) and must be a regular file.
static K rcol_path(K x, ColInfo* ci) {
  K p = x, syms = 0;
  if (tp(x) == T_LIST && nn(x) == 2) {
    p = pK(x)[0], syms = pK(x)[1];
    if (tp(syms) != T_SYM) return et(x);
  }
  char path[4096], e[128];
  if (!cpath(p, 4095, path)) { m0(x); return 0; }
  int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return eo(x), err_why("%s", err_sys(errno, e, sizeof e));
  struct stat st;
  if (fstat(fd, &st)) {
    int en = errno;
    close(fd);
    return eo(x), err_why("%s", err_sys(en, e, sizeof e));
  }
  if (!S_ISREG(st.st_mode)) {
    close(fd);
    return eo(x), err_why("%s", S_ISDIR(st.st_mode) ? "a directory" : "not a regular file");
  }
  K r = rcol_fd(fd, (uint64_t)st.st_size, syms, ci);
  close(fd);
  m0(x);
  return r;
}

K rcolT(K x) { return rcol_path(x, 0); }
K rcnT(K x) {
  ColInfo ci;
  return rcol_path(x, &ci);
}
// (count; type letter; domain name or `; domain size or -1): the count and what the header
// tells, for the loader
K rchT(K x) {
  ColInfo ci;
  K n = rcol_path(x, &ci);
  if (!n) return 0;
  char l[2] = {ci.type ? TS[ci.type] : ' ', 0};
  K r = an(4, T_LIST);
  pK(r)[0] = n, pK(r)[1] = ci.type ? asym(us(l)) : asym(0), pK(r)[2] = asym(ci.dom);
  pK(r)[3] = aj(ci.size);
  return r;
}
