// csv.cpp: the parallel CSV reader. The file is mapped, its first record names the columns,
// the data is cut into at most 64 chunks ending after a line feed, and three phases run on
// the worker pool: record counts, cells parsed into 64-bit slots while each chunk infers the
// kind of each column (long, float, symbol), and every chunk brought to its column's final
// kind. Symbols are interned on the calling thread. A chunk that parses a different number
// of records than it was given hands the file to the reference reader.
#include "interchange/csv.h"
#include <errno.h>
#include <fcntl.h>
#include <locale.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#if defined(__APPLE__)
#include <xlocale.h>
#endif
#include "interchange/numscan.h"
#include "lists/lists.h"
#include "runtime/par.h"
#include "runtime/interrupt.h"

int32_t csv_forced_threads = 0;
uint8_t csv_quiet = 0;
uint8_t csv_phase0_bytes = 0;
double csv_symbol_seconds = 0;  // time of the last read's symbol build (for the benchmark)

static double mono() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

void csv_msg(const char* fmt, const char* path) {
  if (!(csv_quiet & 1)) fprintf(stderr, fmt, path);
}
void csv_full(const char* path) {
  uint32_t n;
  sym_stats(&n, 0, 0);
  if (!(csv_quiet & 1)) fprintf(stderr, "csv: the symbol pool is full (%u distinct names) reading '%s'\n", n, path);
}
void csv_wide(const char* path, uint64_t row, uint32_t cells, uint32_t header) {
  if (!(csv_quiet & 1))
    fprintf(stderr, "csv: '%s' data row %llu has %u fields, the header %u\n", path,
            (unsigned long long)row, cells, header);
}

// ---- numbers in the C locale -------------------------------------------------------------------
static locale_t c_locale() {
  static locale_t loc = 0;
  locale_t l = __atomic_load_n(&loc, __ATOMIC_ACQUIRE);
  if (!l) {
    locale_t n = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    locale_t expect = 0;
    if (!__atomic_compare_exchange_n(&loc, &expect, n, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE)) {
      freelocale(n);
      n = expect;
    }
    l = n;
  }
  return l;
}
double csv_strtod(const char* s, char** end) { return strtod_l(s, end, c_locale()); }

int csv_text_float(const char* s, const char* e, double* out) {
  if (s >= e) return 0;
  double d;
  const char* q = fast_float(s, e, &d);
  if (q == e) { *out = d; return 1; }
  size_t n = (size_t)(e - s);
  char buf[128];
  char* c = n < sizeof buf ? buf : (char*)malloc(n + 1);
  if (!c) return 0;
  memcpy(c, s, n);
  c[n] = 0;
  char* end;
  d = csv_strtod(c, &end);
  int ok = end == c + n && n > 0;
  if (c != buf) free(c);
  if (ok) *out = d;
  return ok;
}

// ---- the cell grammar --------------------------------------------------------------------------
struct CsvCell {
  const char* s;  // text start (after an opening quote)
  const char* e;  // text end
  int32_t dbl;    // a doubled quote stands in the text
};

// from p to the next comma, LF or CR (or the end): doubled quotes set the flag
static const char* lex_tail(const char* p, const char* end, const char** ce, int32_t* dbl) {
  while (p < end && !csv_delim(*p)) {
    if (*p == '"' && p + 1 < end && p[1] == '"') *dbl = 1, p += 2;
    else p++;
  }
  *ce = p;
  return p;
}
// one cell from p; returns the position after it (a delimiter or the end)
static const char* lex_cell(const char* p, const char* end, CsvCell* c) {
  c->dbl = 0;
  if (p < end && *p == '"') {
    const char* q = p + 1;
    c->s = q;
    for (;;) {
      const char* z = (const char*)memchr(q, '"', (size_t)(end - q));
      if (!z) { c->e = end; return end; }
      if (z + 1 < end && z[1] == '"') { c->dbl = 1, q = z + 2; continue; }
      const char* a = z + 1;
      if (a == end || csv_delim(*a)) { c->e = z; return a; }
      return lex_tail(a, end, &c->e, &c->dbl);
    }
  }
  c->s = p;
  while (p < end && !csv_delim(*p)) p++;
  c->e = p;
  return p;
}
// at a record start: skip blank lines (LF and CR LF)
static inline const char* skip_blank(const char* p, const char* end) {
  for (;;) {
    if (p < end && *p == '\n') p++;
    else if (p + 1 < end && *p == '\r' && p[1] == '\n') p += 2;
    else return p;
  }
}
// after a cell: 1 when a comma continues the record; else the record ended and *p is past it
static inline int next_cell(const char** pp, const char* end) {
  const char* p = *pp;
  if (p >= end) return 0;
  if (*p == ',') { *pp = p + 1; return 1; }
  if (*p == '\r' && p + 1 < end && p[1] == '\n') *pp = p + 2;
  else *pp = p + 1;
  return 0;
}
// a cell's text with each doubled quote made one, NUL-terminated into buf (grown as needed)
static bool unescape(const CsvCell* c, char** buf, size_t* cap) {
  size_t n = (size_t)(c->e - c->s);
  while (n + 1 > *cap) {
    char* b = (char*)realloc(*buf, *cap * 2);
    if (!b) return false;
    *buf = b, *cap *= 2;
  }
  char* o = *buf;
  for (const char* p = c->s; p < c->e; p++) {
    *o++ = *p;
    if (c->dbl && *p == '"' && p + 1 < c->e && p[1] == '"') p++;
  }
  *o = 0;
  return true;
}

// ---- the job -----------------------------------------------------------------------------------
struct CsvJob {
  const char* img;
  uint64_t len;          // image bytes
  uint64_t fsize;        // file size from fstat
  int32_t mapped;
  uint64_t pgsz;
  uint32_t ncol;
  uint64_t cstart[65];   // chunk starts (offsets); entry J the image length
  uint64_t rstart[65];   // first record of each chunk; entry J the total
  uint64_t fq[64];       // first quote met by phase 0, all ones for none
  uint64_t crows[64];    // phase 0 record counts
  uint8_t* kinds;        // J x ncol, chunk-major: 0 long, 1 float, 2 symbol
  uint8_t* reparse;      // J x ncol: long cells to read again from the text if float
  int64_t** cols;        // ncol slot arrays
  uint8_t* mkind;        // merged kind per column
  int32_t mismatch;
  uint64_t wide[64];     // per chunk: its first record with more cells than the header, 1-based; 0 none
  uint32_t wcells[64];   // and that record's cell count
  uint32_t J;
};

static const int64_t KNULL[3] = {(int64_t)0x8000000000000000ull, (int64_t)0x7ff8000000000000ull, 0};
enum : uint64_t { ADVISE = 16777216 };

// give back the whole pages passed since the last release point
static void advise(const CsvJob* j, uint64_t* last, uint64_t pos) {
  if (!j->mapped || pos < *last + ADVISE) return;
  uint64_t a = (*last + j->pgsz - 1) / j->pgsz * j->pgsz, b = pos / j->pgsz * j->pgsz;
  if (b > a) madvise((void*)(j->img + a), b - a, MADV_DONTNEED);
  *last = pos;
}
static void advise_end(const CsvJob* j, uint64_t last, uint64_t pos) {
  if (!j->mapped) return;
  uint64_t a = (last + j->pgsz - 1) / j->pgsz * j->pgsz, b = pos / j->pgsz * j->pgsz;
  if (b > a) madvise((void*)(j->img + a), b - a, MADV_DONTNEED);
}

// 0x80 in each byte of w that equals the byte of c (repeated in every byte)
static inline uint64_t bytes_eq(uint64_t w, uint64_t c) {
  const uint64_t L = 0x7F7F7F7F7F7F7F7Full;
  uint64_t x = w ^ c;
  return ~(((x & L) + L) | x | L);
}
// The records of a chunk that holds no double quote and no CR are its maximal runs of bytes
// other than LF (blank lines are runs of LF alone): counted 8 bytes at a time. False, with
// nothing stored, when a quote or a CR stands in it; the byte scan then counts.
static bool phase0_words(CsvJob* j, int32_t k) {
  const char *img = j->img, *p = img + j->cstart[k];
  uint64_t n = j->cstart[k + 1] - j->cstart[k], cnt = 0, carry = 0x80, i = 0, last = j->cstart[k];
  const uint64_t NL = 0x0A0A0A0A0A0A0A0Aull, QU = 0x2222222222222222ull, CR = 0x0D0D0D0D0D0D0D0Dull;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    memcpy(&w, p + i, 8);
    if (bytes_eq(w, QU) | bytes_eq(w, CR)) return false;
    uint64_t lf = bytes_eq(w, NL);
    uint64_t st = ~lf & ((lf << 8) | carry) & 0x8080808080808080ull;  // record starts
    cnt += (st >> 7) * 0x0101010101010101ull >> 56;                    // their count, bytewise
    carry = lf >> 56;
    if (!(i & (ADVISE - 1))) {
      advise(j, &last, j->cstart[k] + i);
      if (stop_pending()) { j->fq[k] = ~0ull, j->crows[k] = cnt; return true; }  // the caller answers it
    }
  }
  bool after_lf = carry != 0;
  for (; i < n; i++) {
    if (p[i] == '"' || p[i] == '\r') return false;
    bool lf = p[i] == '\n';
    cnt += !lf && after_lf;
    after_lf = lf;
  }
  j->fq[k] = ~0ull, j->crows[k] = cnt;
  advise_end(j, last, j->cstart[k + 1]);
  return true;
}

// phase 0: records of one chunk, stopping at the first double quote
static void phase0(void* ctx, int32_t k) {
  CsvJob* j = (CsvJob*)ctx;
  if (!csv_phase0_bytes && phase0_words(j, k)) return;
  const char *img = j->img, *end = img + j->len, *p = img + j->cstart[k], *ce = img + j->cstart[k + 1];
  uint64_t cnt = 0, last = j->cstart[k];
  j->fq[k] = ~0ull;
  while (p < ce) {
    p = skip_blank(p, end);
    if (p >= ce) break;
    if (!(++cnt % STOP_ROWS) && stop_pending()) break;
    while (p < ce) {
      char c = *p;
      if (c == '"') { j->fq[k] = (uint64_t)(p - img); j->crows[k] = cnt; return; }
      if (c == '\n') { p++; break; }
      if (c == '\r') { p += p + 1 < end && p[1] == '\n' ? 2 : 1; break; }
      p++;
    }
    advise(j, &last, (uint64_t)(p - img));
  }
  j->crows[k] = cnt;
  advise_end(j, last, j->cstart[k + 1]);
}

static inline bool inline_long(const char* p, const char* end, int64_t* v, bool* negzero) {
  const char* q = p;
  bool neg = false;
  if (q < end && (*q == '-' || *q == '+')) neg = *q == '-', q++;
  const char* d = q;
  uint64_t m = 0;
  while (q < end && (uint8_t)(*q - '0') < 10 && q - d < 19) m = m * 10 + (uint64_t)(*q++ - '0');
  int nd = (int)(q - d);
  if (nd < 1 || nd > 18 || (q < end && !csv_delim(*q))) return false;
  *v = neg ? -(int64_t)m : (int64_t)m;
  *negzero = neg && m == 0;
  return true;
}

// re-read records 0..n-1 of chunk k for one column as kind (1 float, 2 offset)
static void refill(CsvJob* j, uint32_t k, uint32_t col, uint64_t n, int kind) {
  const char *img = j->img, *end = img + j->len, *p = img + j->cstart[k];
  int64_t* slot = j->cols[col] + j->rstart[k];
  for (uint64_t r = 0; r < n; r++) {
    if (!((r + 1) % STOP_ROWS) && stop_pending()) return;
    p = skip_blank(p, end);
    CsvCell c;
    uint32_t i = 0;
    int64_t v = KNULL[kind];
    for (;;) {
      const char* s = p;
      p = lex_cell(p, end, &c);
      if (i == col) {
        if (c.e > c.s) {
          if (kind == 2) v = (int64_t)(s - img) + 1;
          else {
            double d;
            if (!c.dbl && csv_text_float(c.s, c.e, &d)) memcpy(&v, &d, 8);
          }
        }
      }
      i++;
      if (!next_cell(&p, end)) break;
    }
    slot[r] = v;
  }
}

// phase 1: the cells of one chunk
static void phase1(void* ctx, int32_t k) {
  CsvJob* j = (CsvJob*)ctx;
  const char *img = j->img, *end = img + j->len, *p = img + j->cstart[k], *ce = img + j->cstart[k + 1];
  uint64_t R = j->rstart[k + 1] - j->rstart[k], r = 0, last = j->cstart[k];
  uint32_t nc = j->ncol;
  uint8_t* kind = j->kinds + (uint64_t)k * nc;
  uint8_t* rep = j->reparse + (uint64_t)k * nc;
  uint64_t base = j->rstart[k];
  for (;;) {
    p = skip_blank(p, end);
    if (p >= ce) break;
    if (r >= R) { __atomic_store_n(&j->mismatch, 1, __ATOMIC_SEQ_CST); return; }
    if (!((r + 1) % STOP_ROWS) && stop_pending()) return;
    uint32_t i = 0;
    for (;;) {
      if (i < nc) {
        int64_t* slot = j->cols[i] + base + r;
        int kd = kind[i];
        const char* s = p;
        if (p >= end || csv_delim(*p)) {
          *slot = KNULL[kd];
        } else if (*p != '"' && kd == 1) {
          double d;
          const char* q = fast_float(p, end, &d);
          if (q && (q == end || csv_delim(*q))) { memcpy(slot, &d, 8); p = q; goto next; }
          goto text;
        } else if (*p != '"' && kd == 0) {
          int64_t v;
          bool nz;
          if (inline_long(p, end, &v, &nz)) {
            *slot = v;
            if (nz) rep[i] = 1;
            while (p < end && !csv_delim(*p)) p++;
            goto next;
          }
          goto text;
        } else {
        text:
          CsvCell c;
          p = lex_cell(s, end, &c);
          if (c.e == c.s) { *slot = KNULL[kd]; goto next; }
          if (kd == 2) { *slot = (int64_t)(s - img) + 1; goto next; }
          if (!c.dbl) {
            if (kd == 0) {
              int64_t v;
              uint8_t fl = 0;
              if (cell_long(c.s, c.e, &v, &fl)) {
                *slot = v;
                if (fl) rep[i] = 1;
                goto next;
              }
            }
            double d;
            if (csv_text_float(c.s, c.e, &d)) {
              if (kd == 0) refill(j, (uint32_t)k, i, r, 1), kind[i] = 1;
              memcpy(slot, &d, 8);
              goto next;
            }
          }
          refill(j, (uint32_t)k, i, r, 2);
          kind[i] = 2;
          *slot = (int64_t)(s - img) + 1;
        }
      } else {
        // a cell beyond the header: the record and its cell count are reported and the
        // chunk stops (the read fails)
        CsvCell c;
        uint32_t n = i;
        do p = lex_cell(p, end, &c), n++;
        while (next_cell(&p, end));
        j->wide[k] = base + r + 1, j->wcells[k] = n;
        return;
      }
    next:
      i++;
      if (!next_cell(&p, end)) break;
    }
    for (; i < nc; i++) j->cols[i][base + r] = KNULL[kind[i]];
    r++;
    advise(j, &last, (uint64_t)(p - img));
  }
  if (r != R) __atomic_store_n(&j->mismatch, 1, __ATOMIC_SEQ_CST);
  advise_end(j, last, j->cstart[k + 1]);
}

// phase 2: one chunk brought to the merged kinds
static void phase2(void* ctx, int32_t k) {
  CsvJob* j = (CsvJob*)ctx;
  uint64_t n = j->rstart[k + 1] - j->rstart[k];
  if (!n) return;
  for (uint32_t c = 0; c < j->ncol && !stop_pending(); c++) {
    int ck = j->kinds[(uint64_t)k * j->ncol + c], m = j->mkind[c];
    if (ck == m) continue;
    if (ck == 0 && m == 1 && !j->reparse[(uint64_t)k * j->ncol + c]) {
      int64_t* s = j->cols[c] + j->rstart[k];
      for (uint64_t r = 0; r < n; r++) {
        double d = s[r] == NJ ? nanf64() : (double)s[r];
        memcpy(s + r, &d, 8);
      }
    } else {
      refill(j, (uint32_t)k, c, n, m);
    }
  }
}

// the serial quote-aware pass: records counted and chunk starts placed at record starts
static bool rescan(CsvJob* j, uint64_t ds) {
  const char *img = j->img, *end = img + j->len, *p = img + ds;
  uint64_t dl = j->len - ds, step = dl / j->J, nom = j->J > 1 ? ds + step : ~0ull;
  uint32_t next = 1;
  uint64_t cnt = 0, last = ds;
  j->cstart[0] = ds, j->rstart[0] = 0;
  for (;;) {
    p = skip_blank(p, end);
    if (p >= end) break;
    uint64_t off = (uint64_t)(p - img);
    while (next < j->J && off >= nom) {
      j->cstart[next] = off, j->rstart[next] = cnt;
      next++;
      nom = next < j->J ? ds + step * next : ~0ull;
    }
    if (!(++cnt % STOP_ROWS) && stop_pending()) return false;
    CsvCell c;
    do p = lex_cell(p, end, &c);
    while (next_cell(&p, end));
    advise(j, &last, (uint64_t)(p - img));
  }
  for (; next < j->J; next++) j->cstart[next] = j->len, j->rstart[next] = cnt;
  j->cstart[j->J] = j->len, j->rstart[j->J] = cnt;
  return cnt < (1ull << 32);
}

static void unload_file(CsvJob* j) {
  if (j->mapped) munmap((void*)j->img, j->fsize);
  else if (j->len) free((void*)j->img);
}
static void free_job(CsvJob* j) {
  free(j->kinds), free(j->reparse), free(j->cols), free(j->mkind);
}

// ---- symbol columns ------------------------------------------------------------------------------
// A block of cells at a time: the workers find each cell's text and hash it, the calling
// thread unescapes the rare cells that hold a doubled quote and interns the block in row
// order (us_batch), so the ids are those of interning cell by cell.
enum : uint64_t { SYMBLOCK = 1 << 20 };
struct SymCellJob {
  const CsvJob* j;
  const int64_t* slot;  // the block's slots
  SymName* v;
  uint64_t n;
  int32_t T;
  uint8_t* dbl;         // per cell: its text must be unescaped first
};
static void symcells(void* ctx, int32_t i) {
  SymCellJob* s = (SymCellJob*)ctx;
  uint64_t lo = s->n * (uint64_t)i / (uint64_t)s->T, hi = s->n * (uint64_t)(i + 1) / (uint64_t)s->T;
  const char *img = s->j->img, *end = img + s->j->len;
  for (uint64_t r = lo; r < hi; r++) {
    s->dbl[r] = 0;
    if (!s->slot[r]) { s->v[r] = {"", 0, 0}; continue; }
    CsvCell c;
    lex_cell(img + s->slot[r] - 1, end, &c);
    s->v[r].s = c.s, s->v[r].n = (uint32_t)(c.e - c.s);
    s->dbl[r] = c.dbl != 0;
  }
  sym_prep(s->v + lo, hi - lo);
}
// false when memory or the symbol pool (*full set, 'limit raised) runs out
static bool symcol(const CsvJob* j, const int64_t* slot, uint64_t n, int32_t* out, char** buf, size_t* cap, bool* full) {
  uint64_t bn = n < SYMBLOCK ? n : SYMBLOCK;
  SymName* v = (SymName*)malloc(bn * sizeof(SymName));
  uint8_t* dbl = (uint8_t*)malloc(bn);
  char* esc = 0;  // the unescaped texts of a block
  size_t ecap = 0;
  bool ok = v && dbl;
  uint64_t last = 0;
  for (uint64_t a = 0; ok && a < n; a += bn) {
    if (stop_pending()) { ok = false; break; }
    uint64_t m = n - a < bn ? n - a : bn;
    SymCellJob sj = {j, slot + a, v, m, par_thread_count(m), dbl};
    par_run(sj.T, symcells, &sj);
    size_t eu = 0;
    for (uint64_t r = 0; ok && r < m; r++) {
      if (!dbl[r]) continue;
      CsvCell c;
      lex_cell(j->img + slot[a + r] - 1, j->img + j->len, &c);
      ok = unescape(&c, buf, cap);
      size_t l = ok ? strlen(*buf) + 1 : 0;
      if (ok && eu + l > ecap) {
        size_t nc = ecap ? ecap : 4096;
        while (nc < eu + l) nc *= 2;
        char* e2 = (char*)realloc(esc, nc);
        if (!e2) ok = false;
        else esc = e2, ecap = nc;
      }
      if (!ok) break;
      memcpy(esc + eu, *buf, l);
      v[r].n = (uint32_t)(l - 1);
      v[r].s = (const char*)(uintptr_t)eu;  // an offset until the block's texts stand still
      eu += l;
    }
    for (uint64_t r = 0; ok && r < m; r++)
      if (dbl[r]) v[r].s = esc + (uintptr_t)v[r].s, sym_prep(v + r, 1);
    if (ok && !us_batch(v, m, out + a)) ok = false, *full = true;
    if (ok && m) advise(j, &last, (uint64_t)(slot[a + m - 1] ? slot[a + m - 1] - 1 : 0));
  }
  free(v), free(dbl), free(esc);
  return ok;
}

int csv_cols(const char* path, K* names_out, K* cols_out) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) { csv_msg("csv: cannot open '%s'\n", path); return 0; }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    csv_msg("csv: cannot stat '%s'\n", path);
    return 0;
  }
  CsvJob j;
  memset(&j, 0, sizeof j);
  long pz = sysconf(_SC_PAGESIZE);
  j.pgsz = pz < 1 ? 4096 : (uint64_t)pz;
  j.fsize = (uint64_t)st.st_size;
  static const char empty_img[1] = {0};
  if (j.fsize) {
    void* m = mmap(0, j.fsize, PROT_READ, MAP_PRIVATE, fd, 0);
    if (m != MAP_FAILED) {
      j.img = (const char*)m, j.len = j.fsize, j.mapped = 1;
    } else {
      char* b = (char*)malloc(j.fsize);
      if (!b) { close(fd); csv_msg("csv: out of memory reading '%s'\n", path); return 0; }
      uint64_t got = 0;
      while (got < j.fsize) {
        uint64_t want = j.fsize - got > (1ull << 30) ? (1ull << 30) : j.fsize - got;
        ssize_t r = read(fd, b + got, want);
        if (r < 0 && errno == EINTR) continue;
        if (r < 1) break;
        got += (uint64_t)r;
      }
      j.img = b, j.len = got;
      if (!got) free(b), j.img = empty_img;
    }
  } else {
    j.img = empty_img;
  }
  close(fd);
  const char *img = j.img, *end = img + j.len, *p = img;
  if (j.len >= 3 && (uint8_t)p[0] == 0xEF && (uint8_t)p[1] == 0xBB && (uint8_t)p[2] == 0xBF) p += 3;
  p = skip_blank(p, end);
  if (p >= end) { unload_file(&j); csv_msg("csv: '%s' is empty\n", path); return 0; }

  // header
  uint32_t hcap = 16, hn = 0;
  CsvCell* hc = (CsvCell*)malloc(hcap * sizeof(CsvCell));
  if (!hc) { unload_file(&j); csv_msg("csv: out of memory reading '%s'\n", path); return 0; }
  for (;;) {
    if (hn == hcap) {
      CsvCell* b = (CsvCell*)realloc(hc, 2 * hcap * sizeof(CsvCell));
      if (!b) { free(hc); unload_file(&j); csv_msg("csv: out of memory reading '%s'\n", path); return 0; }
      hc = b, hcap *= 2;
    }
    p = lex_cell(p, end, &hc[hn++]);
    if (!next_cell(&p, end)) break;
  }
  uint64_t ds = (uint64_t)(p - img);
  j.ncol = hn;

  // chunks
  uint64_t dl = j.len - ds;
  int64_t w = csv_forced_threads > 0 ? csv_forced_threads : dl < 1048576 ? 1 : par_thread_count(dl);
  j.J = (uint32_t)(w < 1 ? 1 : w > 64 ? 64 : w);
  j.cstart[0] = ds;
  if (j.J > 1) {
    uint64_t step = dl / j.J;
    for (uint32_t k = 1; k < j.J; k++) {
      uint64_t from = ds + k * step;
      if (from < j.cstart[k - 1]) from = j.cstart[k - 1];
      const char* lf = from < j.len ? (const char*)memchr(img + from, '\n', j.len - from) : 0;
      j.cstart[k] = lf ? (uint64_t)(lf - img) + 1 : j.len;
    }
  }
  j.cstart[j.J] = j.len;
  par_run((int32_t)j.J, phase0, &j);
  if (stop_pending()) { free(hc), unload_file(&j); return 0; }
  bool quote = false;
  for (uint32_t k = 0; k < j.J; k++) quote |= j.fq[k] != ~0ull;
  if (!quote) {
    j.rstart[0] = 0;
    for (uint32_t k = 0; k < j.J; k++) j.rstart[k + 1] = j.rstart[k] + j.crows[k];
    if (j.rstart[j.J] >> 32) {
      free(hc), unload_file(&j);
      csv_msg("csv: '%s' has too many rows\n", path);
      return 0;
    }
  } else if (!rescan(&j, ds)) {
    free(hc), unload_file(&j);
    if (!stop_pending()) csv_msg("csv: '%s' has too many rows\n", path);
    return 0;
  }
  uint64_t total = j.rstart[j.J];

  // names
  size_t cap = 256;
  char* buf = (char*)malloc(cap);
  K names = buf ? an(hn, T_SYM) : 0;
  bool ok = names != 0, hfull = false;
  for (uint32_t i = 0; ok && i < hn; i++) {
    ok = unescape(&hc[i], &buf, &cap);
    int32_t id = 0;
    if (ok && !us_data(buf, strlen(buf), &id)) ok = false, hfull = true;
    if (ok) pI(names)[i] = id;
  }
  free(hc);
  if (!ok) {
    if (names) m0(names);
    free(buf), unload_file(&j);
    if (hfull) csv_full(path);
    else csv_msg("csv: out of memory reading '%s'\n", path);
    return 0;
  }
  K cols = aL(hn);
  if (!total) {
    for (uint32_t i = 0; i < hn; i++) pK(cols)[i] = an(0, T_SYM);
    free(buf), unload_file(&j);
    *names_out = names, *cols_out = cols;
    return 1;
  }

  j.kinds = (uint8_t*)calloc((size_t)j.J * hn, 1);
  j.reparse = (uint8_t*)calloc((size_t)j.J * hn, 1);
  j.cols = (int64_t**)calloc(hn, sizeof(int64_t*));
  j.mkind = (uint8_t*)calloc(hn, 1);
  if (!j.kinds || !j.reparse || !j.cols || !j.mkind) {
    free_job(&j), free(buf), unload_file(&j);
    m0(names), m0(cols);
    csv_msg("csv: out of memory reading '%s'\n", path);
    return 0;
  }
  for (uint32_t i = 0; i < hn; i++) {
    pK(cols)[i] = an((uint32_t)total, T_LONG);
    j.cols[i] = pJ(pK(cols)[i]);
  }
  par_run((int32_t)j.J, phase1, &j);
  if (stop_pending()) {
    free_job(&j), free(buf), unload_file(&j);
    m0(names), m0(cols);
    return 0;
  }
  if (j.mismatch) {
    free_job(&j), free(buf), unload_file(&j);
    m0(names), m0(cols);
    csv_msg("csv: internal row-count mismatch on '%s', using the reference reader\n", path);
    return ref_cols(path, names_out, cols_out);
  }
  for (uint32_t k = 0; k < j.J; k++)
    if (j.wide[k]) {
      free_job(&j), free(buf), unload_file(&j);
      m0(names), m0(cols);
      csv_wide(path, j.wide[k], j.wcells[k], hn);
      return 0;
    }
  for (uint32_t c = 0; c < hn; c++) {
    uint8_t m = 0;
    for (uint32_t k = 0; k < j.J; k++)
      if (j.rstart[k] < j.rstart[k + 1] && j.kinds[(uint64_t)k * hn + c] > m) m = j.kinds[(uint64_t)k * hn + c];
    j.mkind[c] = m;
  }
  par_run((int32_t)j.J, phase2, &j);
  ok = !stop_pending();

  // symbols on the calling thread
  double t0 = mono();
  bool full = false;
  for (uint32_t c = 0; c < hn && ok; c++) {
    K col = pK(cols)[c];
    if (j.mkind[c] == 1) { HD(col)->type = T_FLOAT; continue; }
    if (j.mkind[c] != 2) continue;
    K s = an((uint32_t)total, T_SYM);
    if (!symcol(&j, pJ(col), total, pI(s), &buf, &cap, &full)) ok = false;
    m0(col);
    pK(cols)[c] = s;
  }
  csv_symbol_seconds = mono() - t0;
  free_job(&j), free(buf), unload_file(&j);
  if (!ok) {
    m0(names), m0(cols);
    if (full) csv_full(path);
    else if (err_clear(), !stop_pending()) csv_msg("csv: out of memory reading '%s'\n", path);
    return 0;
  }
  *names_out = names, *cols_out = cols;
  return 1;
}

// a header naming a column again: the repeat takes the smallest numeric suffix that no other
// column holds (v, v1, v2), so every column can be reached by its name; false when the
// symbol pool is full
static bool csv_in(const int32_t* a, uint32_t n, int32_t id) {
  for (uint32_t i = 0; i < n; i++)
    if (a[i] == id) return true;
  return false;
}
static bool csv_unique(K names) {
  int32_t* a = pI(names);
  uint32_t n = nn(names);
  char b[300];
  for (uint32_t i = 1; i < n; i++) {
    if (!csv_in(a, i, a[i])) continue;
    size_t l = sulen(a[i]);
    if (l > 255) l = 255;
    memcpy(b, su(a[i]), l);
    for (uint64_t k = 1;; k++) {
      int m = snprintf(b + l, sizeof b - l, "%llu", (unsigned long long)k);
      int32_t id;
      if (!us_data(b, l + (size_t)m, &id)) return false;
      if (!csv_in(a, n, id)) { a[i] = id; break; }
    }
  }
  return true;
}

// csvr: a table from a CSV file named by a char vector
K csvrT(K x) {
  if (isimm(x) || tp(x) != T_CHAR) return et(x);
  uint32_t n = nn(x);
  if (n >= 4096) return ez(x);
  if (memchr(pC(x), 0, n)) return ed(x);
  char path[4096];
  memcpy(path, pC(x), n);
  path[n] = 0;
  m0(x);
  K names, cols;
  if (!csv_cols(path, &names, &cols))  // 'limit: the symbol pool is full
    return err_len() ? 0 : stop_pending() ? err0("stop") : eo0();
  if (!csv_unique(names)) return m0(names), m0(cols), (K)0;
  return flp(mkDict(names, cols));
}
