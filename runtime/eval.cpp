// eval.cpp: the statement evaluator evn (parse, compile and run one top-level statement at a
// time) and \trace with its report.
#include "runtime/eval.h"
#include "interchange/arrow.h"
#include "runtime/globals.h"
#include "runtime/text.h"
#include "runtime/diag.h"
#include "runtime/srcloc.h"
#include "runtime/srcmap.h"
#include "language/parse.h"
#include "language/compile.h"
#include "language/vm.h"
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

// report a failure of a printing evaluation on standard error (unless a coded diagnostic
// already showed it) and empty the error text
static thread_local char failed[40];  // name of the error the last printing evaluation reported

const char* evn_failed() { return failed; }

static void report_failure();
void evn_report() { report_failure(); }

static void report_failure() {
  {
    K nm = err_name();
    size_t n = nn(nm) < sizeof failed - 1 ? nn(nm) : sizeof failed - 1;
    memcpy(failed, pC(nm), n);
    failed[n] = 0;
    m0(nm);
  }
  size_t kn;
  const char* kd = diag_kept(&kn);
  if (kerr.kodiagq == KQ_KEEP && kn) {  // a script a callback loads: its diagnostics now
    fflush(stdout);
    kwrite_all(2, kd, kn);
    ko_ln_sb_capture(kd, kn);
    diag_kept_clear();
  } else if (!kerr.kodiagshown) {
    size_t n = err_len();
    if (n) {
      fflush(stdout);
      const char* p = err_ptr();
      kwrite_all(2, p, n);
      if (p[n - 1] != '\n') kwrite_all(2, "\n", 1);
      ko_ln_sb_capture(p, n);
    }
  }
  err_clear();
}

// a timer or message callback failed: the heading, then what the prompt shows for the failure
// (the coded diagnostics kept while it ran, else the error text with its carets), on standard
// error in one write, so that at the editor's prompt it goes above the line being typed
void cb_report(const char* head) {
  size_t hn = strlen(head), kn, en = err_len();
  const char* kd = diag_kept(&kn);
  const char* body = kerr.kodiagshown && kn ? kd : err_ptr();
  size_t bn = kerr.kodiagshown && kn ? kn : en;
  char* b = (char*)malloc(hn + bn + 2);
  if (b) {
    memcpy(b, head, hn);
    b[hn] = '\n';
    memcpy(b + hn + 1, body, bn);
    size_t n = hn + 1 + bn;
    if (bn && body[bn - 1] != '\n') b[n++] = '\n';
    fflush(stdout);
    kwrite_all(2, b, n);
    ko_ln_sb_capture(b, n);
    free(b);
  }
  diag_kept_clear();
  err_clear();
}

// the text of the statement of n bytes at st: while a q-sql rewrite is evaluated, the text the
// user wrote (*at: where it stands there), with the queries in it noted for the diagnostics
K stmt_text(const char* st, size_t n, const char** at) {
  const SrcMap* m = srcmap_active();
  uint32_t a, b;
  bool ex;
  *at = st;
  if (!m || !srcmap_at(m, st, &a, &ex) || !srcmap_at(m, st + n, &b, &ex) || b < a)
    return aCn(st, n);
  *at = m->in + a;
  K t = aCn(*at, b - a);
  srcmap_note(t, a);
  return t;
}

// the statements of the text; stops at the first failure
K evn(const char* text, const char* end, int print) {
  arrow_drain();  // columns Arrow consumers released meanwhile
  if (!*text) return NIL;
  ArenaMark mk = arena_mark();
  const char* s = text;
  K v = 0;
  for (;;) {
    const char* st = s;
    if (*s == '\\') {
      const char* e = strchrnul(s, '\n');
      if (!*e && end && e < end) { v = ed0(); goto fail; }
      v = sysc(s + 1, (size_t)(e - s - 1));
      s = *e ? e + 1 : e;
    } else {
      K tree;
      { SyncLock lk(&g_parse_mx); tree = pk_(&s, '\n'); }
      if (!tree) goto fail;
      if (!*s && end && s < end) { m0(tree); v = ed0(); goto fail; }  // a NUL inside the text
      size_t n = (size_t)(s - st);
      while (n && (st[n - 1] == '\n')) n--;
      const char* at;
      if (!vm_depth()) srcmap_marks_clear();  // a failure that nothing reported left them
      K lam, stx = stmt_text(st, n, &at);
      src_stmt(stx, at);
      { SyncLock lk(&g_parse_mx); lam = cpl_(stx, tree, 0); }
      if (lam) v = run(lam, 0, 0);
      src_stmt(stx, 0);
      srcmap_unnote(stx);
      if (!lam) goto fail;
      m0(lam);
    }
    if (!v) goto fail;
    if (print) {
      out(v);
      m0(v);
      fflush(stdout);
    } else if (!*s) break;
    else m0(v);
    {
      SyncLock lk(&g_alloc_mx);
      mflush();
    }
    arena_release(mk);
    if (!*s) return NIL;
  }
  arena_release(mk);
  mflush();  // the last statement's large temporaries too, not only those of earlier ones
  return v;
fail:
  if (print) report_failure();
  arena_release(mk);
  mflush();
  return 0;
}

K evl(const char* line) { return evn(line, 0, 1); }

// ---- system commands ---------------------------------------------------------------------------
static int64_t now_ns() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

void print_phase(const char* name, int64_t ns, int64_t total) {
  char tm[32], bar[20 * 3 + 1], row[128];
  if (ns >= 1000000) snprintf(tm, sizeof tm, "%.2fms", (double)ns / 1e6);
  else if (ns < 1000) snprintf(tm, sizeof tm, "%ldns", (long)ns);
  else snprintf(tm, sizeof tm, "%.1fus", (double)ns / 1e3);
  double pct = 0;
  int cells = 0;
  if (total > 0) {
    double r = (double)ns / (double)total;
    if (r < 0) r = 0;
    if (r > 1) r = 1;
    cells = (int)(20 * r + 0.5);
    pct = 100.0 * (double)ns / (double)total;
  }
  char* b = bar;
  for (int i = 0; i < 20; i++) {
    if (i < cells) memcpy(b, "\xe2\x96\xa0", 3), b += 3;  // U+25A0
    else *b++ = ' ';
  }
  *b = 0;
  snprintf(row, sizeof row, "%-9s %9s  [%s] %5.1f%%", name, tm, bar, pct);
  printf("| %s%*s |\n", row, 3, "");
}

static void trace_border() {
  putchar('+');
  for (int i = 0; i < 55; i++) putchar('-');
  puts("+");
}

// \trace expr: parse, compile and run one statement, then report the time of each phase
static K trace1(const char* t);
K bs_trace(const char* expr) {
  char buf[512];
  SrcMap* sm = 0;
  const char* t = try_rewrite_map(expr, buf, &sm);
  srcmap_push(sm);
  K r = trace1(t);
  srcmap_pop(sm);
  srcmap_free(sm);
  return r;
}

static K trace1(const char* t) {
  int64_t t0 = now_ns();
  const char* s = t;
  K tree;
  { SyncLock lk(&g_parse_mx); tree = pk_(&s, '\n'); }
  int64_t t1 = now_ns();
  if (!tree) {
    printf("\\trace: parse error\n");
    err_clear();
    return NIL;
  }
  // the arena use of this statement is measured from a mark of its own: evn is re-entrant
  ArenaMark mk = arena_mark();
  uint64_t base = mk.off;
  arena_peak_reset();
  int64_t t2 = now_ns();
  size_t n = (size_t)(s - t);
  while (n && t[n - 1] == '\n') n--;
  K lam;
  const char* at;
  K stx = stmt_text(t, n, &at);
  { SyncLock lk(&g_parse_mx); lam = cpl_(stx, tree, 0); }
  if (!lam) {
    srcmap_unnote(stx);
    printf("\\trace: compile error\n");
    err_clear();
    arena_release(mk);
    return NIL;
  }
  K r = run(lam, 0, 0);
  int64_t t3 = now_ns();
  srcmap_unnote(stx);
  m0(lam);
  uint64_t peak = arena_peak();
  peak = peak > base ? peak - base : 0;
  if (r) {
    out(r);
    m0(r);
  } else
    report_failure();
  int64_t t4 = now_ns();
  arena_release(mk);
  int64_t tot = (t1 - t0) + (t2 - t1) + (t3 - t2) + (t4 - t3);
  fflush(stdout);
  trace_border();
  print_phase("Parse", t1 - t0, tot);
  print_phase("Arena", t2 - t1, tot);
  print_phase("Execute", t3 - t2, tot);
  print_phase("Format", t4 - t3, tot);
  trace_border();
  char ts[32], ps[32], line[128];
  if (tot < 1000) snprintf(ts, sizeof ts, "%ldns", (long)tot);
  else if (tot < 1000000) snprintf(ts, sizeof ts, "%.1fus", (double)tot / 1e3);
  else snprintf(ts, sizeof ts, "%.2fms", (double)tot / 1e6);
  if (peak > 1048575) snprintf(ps, sizeof ps, "%.1f MB", (double)peak / 1048576.0);
  else if (peak > 1023) snprintf(ps, sizeof ps, "%.1f KB", (double)peak / 1024.0);
  else snprintf(ps, sizeof ps, "%.0f B", (double)peak);
  int w = snprintf(line, sizeof line, "Total: %-10s Arena peak: %-10s", ts, ps);
  printf("| %s%*s |\n", line, w < 53 ? 53 - w : 0, "");
  trace_border();
  fflush(stdout);
  return NIL;
}
