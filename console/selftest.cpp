// selftest.cpp: the self-test builtins of the scratch arena (arn), the coded diagnostics (dgn),
// the vector kernels (simd), the raw-thread kernels (para), one CSV file (csvx) and the \ast
// printer (astt); each answers a long atom 1 or 0 and releases its argument.
#include "console/selftest.h"
#include "console/ast.h"
#include "arith/kern_arith.h"
#include "interchange/csv.h"
#include "interchange/numscan.h"
#include "runtime/par.h"
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

const StHooks st_default = {arena_alloc, report_diagnostic_ex, edlook, simd_add_i64, simd_mul_i64,
                            simd_add_f64, simd_mul_f64, run_i64, run_f64, cell_long, fast_float,
                            check_file, ast_cmd};
StHooks st_hooks = st_default;

static K res(int ok) { return aj(ok ? 1 : 0); }

static double now_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6;
}

// ---- temporary files -------------------------------------------------------------------------------
int st_tmpfile(char* path, size_t cap, const char* stem, const char* suffix) {
  const char* d = getenv("TMPDIR");
  if (!d || !*d) d = "/tmp";
  size_t dl = strlen(d);
  while (dl > 1 && d[dl - 1] == '/') dl--;
  int n = snprintf(path, cap, "%.*s/.korvi_%s.XXXXXX%s", (int)dl, d, stem, suffix);
  if (n < 0 || (size_t)n >= cap) return -1;
  int fd = mkstemps(path, (int)strlen(suffix));  // O_EXCL, mode 0600: nothing planted is followed
  if (fd >= 0) fchmod(fd, 0600);
  return fd;
}

int st_putfile(int fd, const char* p, size_t n) {
  if (ftruncate(fd, 0)) return 0;
  size_t o = 0;
  while (o < n) {
    ssize_t w = pwrite(fd, p + o, n - o, (off_t)o);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return 0;
    o += (size_t)w;
  }
  return 1;
}

// ---- arn --------------------------------------------------------------------------------------------
static int arn_run() {
  arena_init(65536);
  uint64_t off, ovf, cap;
  char* a = (char*)st_hooks.alloc(100);
  char* b = (char*)st_hooks.alloc(200);
  bool ok = a && b;
  if (a)
    for (int i = 0; i < 100; i++) a[i] = (char)i;
  arena_stats(&off, &ovf, &cap);
  uint64_t rec = off + ovf;
  ok = ok && b >= a + 100 && rec >= 300;
  arena_release(0, nullptr);  // empty: every overflow block freed, the offset back to 0
  char* m = (char*)st_hooks.alloc(1048576);
  if (m) m[0] = 1, m[1048575] = 2;
  ok = ok && m;
  arena_release(0, nullptr);
  arena_stats(&off, &ovf, &cap);
  uint64_t big = cap + 65536;
  char* o = (char*)st_hooks.alloc(big);
  if (o) o[0] = 3, o[big - 1] = 5;
  arena_stats(&off, &ovf, &cap);
  ok = ok && o && o[0] == 3 && o[big - 1] == 5 && off + ovf >= big;
  arena_release(0, nullptr);
  return ok && arena_peak() >= 1048576;
}

static void* arn_thread(void* r) {
  *(int*)r = arn_run();
  arena_free_all();
  return nullptr;
}

// The checks re-create and empty an arena; they run on a thread of their own, so the calling
// thread's scratch (which a caller of the evaluator may still hold) is left as it was.
K arnT(K x) {
  m0(x);
  int ok = 0;
  pthread_t t;
  if (pthread_create(&t, nullptr, arn_thread, &ok) == 0) pthread_join(t, nullptr);
  else ok = arn_run();
  return res(ok);
}

// ---- dgn --------------------------------------------------------------------------------------------
static const struct { const char* name; const char* code; } want[12] = {
    {"value", "E0101"}, {"type", "E0102"}, {"length", "E0103"}, {"domain", "E0104"},
    {"parse", "E0105"}, {"index", "E0106"}, {"rank", "E0107"}, {"limit", "E0108"},
    {"io", "E0109"}, {"stack", "E0110"}, {"compile", "E0111"}, {"nyi", "E0112"}};

K dgnT(K x) {
  m0(x);
  static const char src[] = "x:1 2 3\n  prices + sizes\n";
  DiagSpan p = {src, 10, 16, 2, 3}, s = {src, 19, 24, 2, 12};
  char buf[2048];
  buf[0] = 0;
  st_hooks.render(buf, sizeof buf, "E0103", "Vector length mismatch", "test.k", &p,
                  "operands have different counts", &s, 1,
                  "Conforming operations require vectors of matching lengths.",
                  "left operand has 3 elements, right has 2", 0);
  static const char* const need[] = {"error[E0103]: Vector length mismatch", "--> test.k:2:3",
                                     "prices + sizes", "^^^^^^", "~~~~~",
                                     "operands have different counts", "= help: ", "= note: "};
  bool ok = !strchr(buf, 0x1b);
  for (const char* n : need) ok = ok && strstr(buf, n);
  // the gutter: every line holding a '|' holds its first one in the same column
  long col = -1;
  for (const char* l = buf; ok && *l;) {
    const char* e = strchrnul(l, '\n');
    const char* bar = (const char*)memchr(l, '|', (size_t)(e - l));
    if (bar) {
      if (col < 0) col = bar - l;
      else ok = bar - l == col;
    }
    l = *e ? e + 1 : e;
  }
  for (auto& w : want) {
    const EdRow* r = st_hooks.look(w.name);
    ok = ok && r && !strcmp(r->code, w.code) && r->title && *r->title && r->help && *r->help;
  }
  ok = ok && !st_hooks.look("no-such-category") && kerr.kodiagshown < 2;
  return res(ok);
}

// ---- simd -------------------------------------------------------------------------------------------
K simdT(K x) {
  m0(x);
  const uint32_t n = 400009;
  K a = an(n, T_LONG), b = an(n, T_LONG), c = an(n, T_LONG);
  K f = an(n, T_FLOAT), g = an(n, T_FLOAT), h = an(n, T_FLOAT);
  int64_t *A = pJ(a), *B = pJ(b), *C = pJ(c);
  double *F = pF(f), *G = pF(g), *H = pF(h);
  for (uint32_t i = 0; i < n; i++) {
    A[i] = 7 * (int64_t)i - 200000, B[i] = 1200028 - 3 * (int64_t)i;
    F[i] = i * 0.5 - 3, G[i] = (400009 - (double)i) * 0.25;
  }
  bool ok = true;
  double t0 = now_ms();
  st_hooks.add_i64(A, B, C, n);
  double t1 = now_ms();
  for (uint32_t i = 0; i < n && ok; i++) ok = C[i] == A[i] + B[i];
  ArenaMark mk = arena_mark();
  int64_t* s = (int64_t*)st_hooks.alloc(8ull * n);
  double t2 = now_ms(), t3 = t2;
  if (s) {
    for (uint32_t i = 0; i < n; i++) s[i] = A[i] + B[i];
    t3 = now_ms();
  }
  arena_release(mk);
  st_hooks.mul_i64(A, B, C, n);
  for (uint32_t i = 0; i < n && ok; i++) ok = (uint64_t)C[i] == (uint64_t)A[i] * (uint64_t)B[i];
  st_hooks.add_f64(F, G, H, n);
  for (uint32_t i = 0; i < n && ok; i++) ok = H[i] == F[i] + G[i];
  st_hooks.mul_f64(F, G, H, n);
  for (uint32_t i = 0; i < n && ok; i++) ok = H[i] == F[i] * G[i];
  m0(a), m0(b), m0(c), m0(f), m0(g), m0(h);
  if (!s) return res(0);
  fprintf(stderr, "simd: backend=%s n=%u simd_add=%.3fms scalar_add=%.3fms ok=%d\n", "vec128", n,
          t1 - t0, t3 - t2, ok ? 1 : 0);
  return res(ok);
}

// ---- para -------------------------------------------------------------------------------------------
K parT(K x) {
  m0(x);
  const uint32_t n = PARA_N;
  K a = an(n, T_LONG), b = an(n, T_LONG), c = an(n, T_LONG);
  K f = an(n, T_FLOAT), g = an(n, T_FLOAT), h = an(n, T_FLOAT);
  int64_t *A = pJ(a), *B = pJ(b), *C = pJ(c);
  double *F = pF(f), *G = pF(g), *H = pF(h);
  for (uint32_t i = 0; i < n; i++) {
    A[i] = 5 * (int64_t)i - 300000, B[i] = 1200077 - 2 * (int64_t)i;
    F[i] = i * 0.25 - 1, G[i] = (600037 - (double)i) * 0.1;
  }
  bool ok = true;
  double t0 = now_ms();
  st_hooks.run_i64(A, B, C, 0);
  double t1 = now_ms();
  for (uint32_t i = 0; i < n && ok; i++) ok = C[i] == A[i] + B[i];
  double t2 = now_ms();
  st_hooks.add_i64(A, B, C, n);
  double t3 = now_ms();
  st_hooks.run_i64(A, B, C, 1);
  for (uint32_t i = 0; i < n && ok; i++) ok = (uint64_t)C[i] == (uint64_t)A[i] * (uint64_t)B[i];
  // sums: thread k of e leaves its partial sum at the first item of its range
  int32_t e = par_threads_env();
  memset(C, 0, 8ull * n);
  st_hooks.run_i64(A, B, C, 2);
  uint64_t got = 0, sum = 0, q = e > 1 ? n / (uint32_t)e : n;
  for (int32_t k = 0; k < (e > 1 ? e : 1); k++) got += (uint64_t)C[(uint64_t)k * q];
  for (uint32_t i = 0; i < n; i++) sum += (uint64_t)A[i];
  ok = ok && got == sum;
  st_hooks.run_f64(F, G, H, 0);
  for (uint32_t i = 0; i < n && ok; i++) ok = H[i] == F[i] + G[i];
  st_hooks.run_f64(F, G, H, 1);
  for (uint32_t i = 0; i < n && ok; i++) ok = H[i] == F[i] * G[i];
  m0(a), m0(b), m0(c), m0(f), m0(g), m0(h);
  fprintf(stderr, "par: threads=%d n=%u par_add=%.3fms serial_simd_add=%.3fms ok=%d\n", e, n,
          t1 - t0, t3 - t2, ok ? 1 : 0);
  return res(ok);
}

// ---- csvx -------------------------------------------------------------------------------------------
K csvxT(K x) {
  if (isimm(x) || tp(x) != T_CHAR) return et(x);
  if (memchr(pC(x), 0, nn(x))) return ed(x);
  char path[1024];
  size_t n = nn(x) < 1023 ? nn(x) : 1023;
  memcpy(path, pC(x), n);
  path[n] = 0;
  m0(x);
  // a file neither reader can open must not pass as an agreement of the two
  int fd = open(path, O_RDONLY);
  struct stat st;
  bool readable = fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  if (fd >= 0) close(fd);
  if (!readable) {
    fprintf(stderr, "csvx: cannot read '%s'\n", path);
    return res(0);
  }
  int ok = st_hooks.check_file(path, 0, path);
  if (!ok) fprintf(stderr, "csvx: '%s' MISMATCH\n", path);
  return res(ok);
}

// ---- astt -------------------------------------------------------------------------------------------
static const struct { const char* expr; const char* a; const char* b; } CASES[14] = {
    {"1+2", "Binary Op", "Add"},
    {"1.5", "Float64", "1.5"},
    {"{x+1}", "Lambda", "{x+1}"},
    {"(+;-)", "Hook", "tacit 2-train"},
    {"(*;+;%)", "Fork", "tacit 3-train"},
    {"1+", "Projection", "curried"},
    {"`a`b`c", "Symbol Vector[3]", "`a"},
    {".ns.sub", "ns.sub", "Value/Eval"},
    {"f:{x+y+z};f[1;;3]", "Blank", "curried"},
    {"1+2", "AST Visualization", "Expr: "},
    {"aj[`sym`time;t;q]", "As-Of Time-Series Join", "Apply"},
    {"wj[w;`sym`time;t;q;a]", "Window Join", "Apply"},
    {"sel\"select px by sym from t where px>1\"", "qSQL Select", "By: sym"},
    {"upd\"update px:px*2 from t\"", "qSQL Update", "column assignments"},
};

// what fd holds now (at most cap-1 bytes kept, the rest drained); its length
static size_t drain(int fd, char* b, size_t cap) {
  size_t n = 0;
  for (;;) {
    char t[4096];
    ssize_t r = read(fd, t, sizeof t);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    size_t k = (size_t)r < cap - 1 - n ? (size_t)r : cap - 1 - n;
    memcpy(b + n, t, k);
    n += k;
  }
  b[n] = 0;
  return n;
}

// The view of each case is captured through a pipe of our own: no file name to plant a link
// at, nothing shared with another process. Both ends are non-blocking, so a view larger than
// the pipe holds is cut short instead of stopping the process.
K astT(K x) {
  m0(x);
  fflush(stdout);
  int p[2];
  if (pipe(p)) return res(0);
  int saved = dup(1);
  if (saved < 0) { close(p[0]), close(p[1]); return res(0); }
  for (int i = 0; i < 2; i++) fcntl(p[i], F_SETFL, fcntl(p[i], F_GETFL) | O_NONBLOCK), fcntl(p[i], F_SETFD, FD_CLOEXEC);
  bool ok = true;
  char out[4096];
  for (int i = 0; i < 14 && ok; i++) {
    drain(p[0], out, sizeof out);
    if (dup2(p[1], 1) < 0) { ok = false; break; }
    st_hooks.ast(CASES[i].expr);
    fflush(stdout);
    dup2(saved, 1);
    clearerr(stdout);
    drain(p[0], out, sizeof out);
    ok = strstr(out, CASES[i].a) && strstr(out, CASES[i].b);
  }
  dup2(saved, 1);
  close(saved), close(p[0]), close(p[1]);
  return res(ok);
}
