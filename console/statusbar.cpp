// statusbar.cpp: the status-bar console: a scroll region with a 5000-line scroll-back ring fed
// by the output tap, a framed input box, an info line with panel codes, scrolling by keys and
// the wheel, resize, the spinner of a running statement, and the builtins sbb and sbt.
#include "console/console.h"
#include "runtime/diag.h"
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

uint8_t g_sb_on, g_sb_alt, g_sb_capture;
int32_t g_scroll, g_hscroll;
static int32_t g_sb_rows;
static char g_sb_panel[640];
static char* g_ring[RING_MAX];
static int32_t g_ring_head, g_ring_n;
static char g_ring_part[RING_PART];
static int32_t g_ring_plen;

static const char DIM[] = "\e[38;2;150;142;130m", ACC[] = "\e[1;38;2;255;176;0m";

// ---- the ring ---------------------------------------------------------------------------------
static void ring_commit(const char* s, size_t n) {
  char* c = strndup(s, n);
  if (!c) return;  // the line is dropped
  free(g_ring[g_ring_head]);
  g_ring[g_ring_head] = c;
  g_ring_head = (g_ring_head + 1) % RING_MAX;
  if (g_ring_n < RING_MAX) g_ring_n++;
}

static const char* ring_line(int32_t v) {  // 0 = oldest held
  return g_ring[((g_ring_head - g_ring_n + v) % RING_MAX + RING_MAX) % RING_MAX];
}

int32_t sb_ring_count() { return g_ring_n; }
const char* sb_ring_at(int32_t v) { return v >= 0 && v < g_ring_n ? ring_line(v) : 0; }

void sb_ring_clear() {
  for (auto& s : g_ring) free(s), s = 0;
  g_ring_head = g_ring_n = g_ring_plen = 0;
  g_scroll = g_hscroll = 0;
}

// Output bytes are filtered on the way into the ring: colour (SGR) sequences stay, every other
// escape sequence (titles, queries, clipboard writes) and control byte but TAB is dropped, so
// a repaint only ever replays colour. CR LF commits a line; a lone CR empties it.
struct CapState {
  uint8_t st;      // 0 text, 1 after ESC, 2 in CSI, 3 in a string sequence, 4 ESC in a string
  uint8_t cr;      // a CR waits for the next byte
  uint8_t bad;     // the CSI holds a byte that SGR never does
  uint8_t n;
  char b[64];      // the CSI so far
};
static CapState g_cap;

static void part_put(const char* s, size_t n) {
  for (size_t i = 0; i < n && g_ring_plen < RING_PART - 1; i++) g_ring_part[g_ring_plen++] = s[i];
}

static void cap_byte(CapState* c, uint8_t b) {
  switch (c->st) {
    case 1:
      if (b == '[') { c->st = 2, c->n = 0, c->bad = 0; return; }
      c->st = b == ']' || b == 'P' || b == '_' || b == '^' || b == 'X' ? 3 : 0;
      return;
    case 2:
      if (b >= 0x40 && b <= 0x7E) {
        if (b == 'm' && !c->bad) { part_put("\e[", 2); part_put(c->b, c->n); part_put("m", 1); }
        c->st = 0;
        return;
      }
      if ((b < '0' || b > '9') && b != ';') c->bad = 1;
      if (c->n < sizeof c->b) c->b[c->n++] = (char)b;
      else c->bad = 1;
      return;
    case 3: c->st = b == 7 ? 0 : b == 27 ? 4 : 3; return;
    case 4: c->st = b == '\\' ? 0 : 3; return;
  }
  if (c->cr) {
    c->cr = 0;
    if (b == '\n') { ring_commit(g_ring_part, (size_t)g_ring_plen); g_ring_plen = 0; return; }
    g_ring_plen = 0;
  }
  if (b == '\r') c->cr = 1;
  else if (b == '\n') ring_commit(g_ring_part, (size_t)g_ring_plen), g_ring_plen = 0;
  else if (b == 27) c->st = 1;
  else if (b == '\t' || (b >= 0x20 && b != 0x7F)) {
    char ch = (char)b;
    part_put(&ch, 1);
  }
}

extern "C" KAPI void ko_ln_sb_capture(const char* p, size_t n) {
  if (!n || !g_sb_capture) return;
  for (size_t i = 0; i < n; i++) cap_byte(&g_cap, (uint8_t)p[i]);
}

// ---- drawing ------------------------------------------------------------------------------------
static int rows_now() {
  int R, C;
  win_size(&R, &C);
  return R;
}

void sb_region() {
  g_sb_rows = rows_now();
  char b[32];
  snprintf(b, sizeof b, "\e[1;%dr", g_sb_rows - 4);
  tws(b);
}

static void border(Sb& o, int row, const char* l, const char* r) {
  int C;
  bool ok = win_cols(&C);
  o.putf("\e[%d;1H", row);
  o.puts(DIM);
  o.puts(l);
  o.rep("─", ok && C >= 5 ? C - 2 : 78);
  o.puts(r);
  o.puts("\e[0m");
}

static long rss_mib() {
  FILE* f = fopen("/proc/self/statm", "re");
  if (!f) return 0;
  long size, res;
  int k = fscanf(f, "%ld %ld", &size, &res);
  fclose(f);
  return k == 2 ? (long)(((uint64_t)res * (uint64_t)sysconf(_SC_PAGESIZE)) >> 20) : 0;
}

// the panel text with its codes expanded into out (cap bytes, NUL-terminated)
void sb_expand(const char* s, size_t n, char* out, size_t cap) {
  static const char HI[] = "\e[1;38;2;255;176;0m", LO[] = "\e[22m\e[38;2;150;142;130m";
  size_t o = 0;
  bool hi = false;
  auto put = [&](const char* t, size_t k) {
    if (o + k >= cap) k = cap - 1 - o;
    memcpy(out + o, t, k);
    o += k;
  };
  for (size_t i = 0; i < n && o < cap - 1; i++) {
    char c = s[i];
    if (c == 1) { put(hi ? LO : HI, strlen(hi ? LO : HI)); hi = !hi; }
    else if (c == 2) {
      char b[32];
      put(b, (size_t)snprintf(b, sizeof b, "%ld", rss_mib()));
    } else if (c == 4) put("portable", 8);
    else put(&c, 1);
  }
  if (hi) put(LO, strlen(LO));
  out[o] = 0;
}

static void info(Sb& o) {
  int R, C;
  win_size(&R, &C);
  char left[640], right[320];
  bool has_r = false;
  if (g_scroll > 0 || g_hscroll > 0) {
    char a[64] = "", b[64] = "";
    if (g_scroll > 0) snprintf(a, sizeof a, "▲ %d line%s up · ", g_scroll, g_scroll == 1 ? "" : "s");
    if (g_hscroll > 0) snprintf(b, sizeof b, "▶ %d col%s right · ", g_hscroll, g_hscroll == 1 ? "" : "s");
    snprintf(left, sizeof left, "\e[1mSCROLL · %s%sPgUp/PgDn · Shift+←→/wheel · any key = live\e[0m", a, b);
  } else {
    const char* p = g_sb_panel;
    const char* x = strchr(p, 3);
    sb_expand(p, x ? (size_t)(x - p) : strlen(p), left, sizeof left);
    if (x) sb_expand(x + 1, strlen(x + 1), right, sizeof right), has_r = true;
  }
  int lw = text_wide(left, strlen(left)), rw = has_r ? text_wide(right, strlen(right)) : 0;
  o.putf("\e[%d;1H", R);
  o.puts(DIM);
  o.puts("\e[K");
  o.puts(left);
  if (C - (lw + rw) > 0) o.rep(" ", C - (lw + rw));
  if (has_r && lw + rw <= C) o.puts(right);
  o.puts("\e[0m");
}

// the chrome, and auto-wrap off again: it is on only while a statement's output runs
void sb_chrome() {
  int R = rows_now();
  Sb o;
  o.puts("\e[?7l\e7");
  border(o, R - 3, "╭", "╮");
  border(o, R - 1, "╰", "╯");
  info(o);
  o.puts("\e8");
  o.flush();
}

// the end of the escape sequence at s[i] (ESC): ESC [ ... final byte, ESC and one byte, or a
// lone ESC at the end
static size_t esc_end(const char* s, size_t n, size_t i) {
  size_t e = i + 1;
  if (e < n && s[e] == '[') {
    e++;
    while (e < n && !((uint8_t)s[e] >= 0x40 && (uint8_t)s[e] <= 0x7E)) e++;
    if (e < n) e++;
  } else if (e < n) e++;
  return e;
}

// one ring line from column h, at most C columns: escape sequences take no column and are
// kept while j < h + C (colours set in the hidden part still apply); one column a character.
// A line that goes on past the last column shows a dim "›" there instead.
void sb_slice(Sb& o, const char* s, int h, int C) {
  size_t n = strlen(s);
  int j = 0, lim = h + C > 1 ? h + C : 1;
  for (size_t i = 0; i < n && j < lim;) {
    if (s[i] == 27) {
      size_t e = esc_end(s, n, i);
      o.put(s + i, e - i);
      i = e;
      continue;
    }
    size_t k = (size_t)u8_len(s, n, i);
    if (j == lim - 1 && j >= h) {
      size_t q = i + k;
      while (q < n && s[q] == 27) q = esc_end(s, n, q);
      if (q < n) {
        o.puts("\e[0m\e[2m›");
        break;
      }
    }
    if (j >= h) o.put(s + i, k);
    j++, i += k;
  }
  o.puts("\e[0m");
}

void sb_repaint() {
  int R, C;
  win_size(&R, &C);
  Sb o;
  o.puts("\e7\e[?7l");
  int H = R - 4, s = g_scroll;
  for (int r = 1; r <= H; r++) {
    o.putf("\e[%d;1H\e[2K", r);
    int v = g_ring_n - H + r - 1 - s + (s == 0 ? 1 : 0);
    if (v >= 0 && v < g_ring_n && ring_line(v)) sb_slice(o, ring_line(v), g_hscroll, C);
  }
  info(o);
  o.puts("\e8");
  o.flush();
}

void sb_scroll(int d) {
  if (!g_sb_on) return;
  int H = rows_now() - 4;
  int bound = g_ring_n - H > 0 ? g_ring_n - H : 0;
  int ns = g_scroll + d;
  if (ns > bound) ns = bound;
  if (ns < 0) ns = 0;
  if (ns != g_scroll) { g_scroll = ns; sb_repaint(); }
}

static int chars_of(const char* s) {
  int w = 0;
  size_t n = strlen(s);
  for (size_t i = 0; i < n;) {
    if (s[i] == 27) {
      i++;
      if (i < n && s[i] == '[') {
        i++;
        while (i < n && !((uint8_t)s[i] >= 0x40 && (uint8_t)s[i] <= 0x7E)) i++;
      }
      if (i < n) i++;
      continue;
    }
    w++, i += (size_t)u8_len(s, n, i);
  }
  return w;
}

void sb_hscroll(int d) {
  if (!g_sb_on) return;
  int R, C;
  win_size(&R, &C);
  int H = R - 4, widest = 0;
  for (int i = 0; i < H; i++) {
    int v = g_ring_n - H + i - g_scroll;
    if (v >= 0 && v < g_ring_n && ring_line(v)) {
      int w = chars_of(ring_line(v));
      if (w > widest) widest = w;
    }
  }
  int bound = widest - C > 0 ? widest - C : 0;
  int ns = g_hscroll + d;
  if (ns < 0) ns = 0;
  if (ns > bound) ns = bound;
  if (ns != g_hscroll) { g_hscroll = ns; sb_repaint(); }
}

void sb_resync() {
  if (!g_sb_on) return;
  tws("\e[r\e[H\e[2J");
  g_sb_rows = 0;
  sb_region();
  int bound = g_ring_n - (g_sb_rows - 4);
  if (bound < 0) bound = 0;
  if (g_scroll > bound) g_scroll = bound;
  sb_repaint();
  sb_chrome();
}

int ln_put(Sb& o, ln_state* l, size_t st, size_t en, size_t* curw);
int ln_ghost(Sb& o, ln_state* l, int used, int room, bool below);
void ln_window(ln_state* l, int back, int room, size_t* st, size_t* en, bool below);

void sb_box(ln_state* l) {
  int C, R;
  bool ok = win_cols(&C);
  win_size(&R, &C);
  if (!ok) C = 80;
  int Cp = C < 12 ? 12 : C, W = Cp - 4, P = (int)l->plen;
  g_input_plen = P;
  int p = P <= Cp - 6 ? P : 0;
  size_t st, en, curw = 0;
  ln_window(l, W - p, W - p, &st, &en, false);
  Sb o;
  int row = R - 2;
  o.putf("\e[%d;1H", row);
  o.puts(DIM);
  o.puts("│\e[0m ");
  if (p) o.put(l->prompt, (size_t)P);
  int w = p + ln_put(o, l, st, en, &curw);
  w += ln_ghost(o, l, w, W, false);
  int pad = W - w;
  if (g_paste_folded && g_paste_ph[0] && !strcmp(l->text, g_paste_ph) && pad > 20) {
    o.rep(" ", pad - 20);
    o.puts("\e[2mpaste again to view\e[0m ");
  } else if (pad > 0) o.rep(" ", pad);
  o.puts(" ");
  o.puts(DIM);
  o.puts("│\e[0m");
  o.putf("\e[%d;%dH", row, p + (int)curw + 3);
  o.flush();
}

void sb_echo(const char* prompt, const char* text, size_t n) {
  if (g_scroll || g_hscroll) { g_scroll = g_hscroll = 0; sb_repaint(); }
  g_scroll = 0;
  Sb line;  // what the ring keeps: control bytes of the text shown as ^X
  line.puts(ACC);
  line.puts(prompt);
  line.puts("\e[0m");
  for (size_t i = 0; i < n; i += (size_t)u8_len(text, n, i)) put_shown(line, text, n, i);
  Sb o;
  o.putf("\e[%d;1H", rows_now() - 4);
  o.put(line.p, line.n);
  o.puts("\e[K\r\n");
  o.flush();
  if (!line.bad) ring_commit(line.p, line.n);
}

void sb_capture_on(bool on) {
  g_sb_capture = on;
  sb_ring_clear();
  g_cap = CapState{};
}

void sb_teardown() {
  Sb o;
  o.puts("\e[r\e[?7h\e[?1006l\e[?1000l\e[?1007h");
  if (g_sb_alt) { o.puts("\e[?1049l"); g_sb_alt = 0; }
  o.puts("\e[?25h");
  o.flush();
  g_sb_capture = 0;
  sb_ring_clear();
  g_cap = CapState{};
}

// ---- the spinner ----------------------------------------------------------------------------------
// A helper thread draws a frame every 90 ms under the console lock, so a frame never lands
// inside other output, and no signal interrupts blocking calls of the interpreter.
static pthread_mutex_t g_spin_mx = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t g_spin_cv = PTHREAD_COND_INITIALIZER;
static uint8_t g_spin_on, g_spin_live;
static pthread_t g_spin_th;
static char g_spin_seq[10][64];
static int32_t g_spin_frame;

static void* spin_main(void*) {
  pthread_mutex_lock(&g_spin_mx);
  while (g_spin_on) {
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    t.tv_nsec += 90 * 1000000L;
    if (t.tv_nsec >= 1000000000L) t.tv_sec++, t.tv_nsec -= 1000000000L;
    pthread_cond_timedwait(&g_spin_cv, &g_spin_mx, &t);
    if (!g_spin_on) break;
    pthread_mutex_unlock(&g_spin_mx);
    con_lock();
    if (g_spin_on && !winch_pending()) {
      tws(g_spin_seq[g_spin_frame]);
      g_spin_frame = (g_spin_frame + 1) % 10;
    }
    con_unlock();
    pthread_mutex_lock(&g_spin_mx);
  }
  pthread_mutex_unlock(&g_spin_mx);
  return 0;
}

static int spin_row() { return (g_sb_rows ? g_sb_rows : rows_now()) - 2; }

void sb_spin_start() {
  if (g_spin_live) return;
  static const char* G[10] = {"⠋", "⠙", "⠹", "⠸", "⠼", "⠴", "⠦", "⠧", "⠇", "⠏"};
  for (int k = 0; k < 10; k++)
    snprintf(g_spin_seq[k], sizeof g_spin_seq[k], "\e7\e[%d;%dH%s%s\e[0m\e8", spin_row(),
             g_input_plen + 3, ACC, G[k]);
  g_spin_frame = 0;
  g_spin_on = 1;
  sigset_t all, old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);  // the helper takes no signal
  g_spin_live = pthread_create(&g_spin_th, 0, spin_main, 0) == 0;
  pthread_sigmask(SIG_SETMASK, &old, 0);
  if (!g_spin_live) g_spin_on = 0;
}

void sb_spin_stop() {
  if (!g_spin_live) return;
  pthread_mutex_lock(&g_spin_mx);
  g_spin_on = 0;
  pthread_cond_signal(&g_spin_cv);
  pthread_mutex_unlock(&g_spin_mx);
  pthread_join(g_spin_th, 0);
  g_spin_live = 0;
  char b[32];
  snprintf(b, sizeof b, "\e[%d;%dH ", spin_row(), g_input_plen + 3);
  tws(b);
}

// ---- builtins -------------------------------------------------------------------------------------
// the flag of sbb: a number by its value, a list by its first item, an empty value off
static bool sb_flag(K x) {
  if (isimm(x)) return ip(x) != 0;
  int t = tp(x);
  if (t == T_FA) return bxf(x) != 0;
  if (t == T_JA || is_temporal_atom(t)) return bxj(x) != 0;
  if (t == T_LIST) return nn(x) && sb_flag(pK(x)[0]);
  if (t == T_RANGE || t > T_TSPAN || !nn(x)) return t == T_RANGE && nn(x) && pJ(x)[0];
  if (t == T_BOOL) return pG(x)[0] & 1;
  if (t == T_FLOAT) return pF(x)[0] != 0;
  switch (Tw[t]) {
    case 3: return pG(x)[0] != 0;
    case 4: return pH(x)[0] != 0;
    case 5: return pI(x)[0] != 0;
    default: return pJ(x)[0] != 0;
  }
}

K sbbC(K x) {
  K f = x;
  char* text = 0;
  if (!isimm(x) && tp(x) == T_LIST && nn(x) == 3) f = pK(x)[0], text = lnk_cstr(pK(x)[1]);
  bool on = sb_flag(f);
  if (ko_ln_interactive()) {
    sb_spin_stop();
    if (on) {
      snprintf(g_sb_panel, sizeof g_sb_panel, "%s", text ? text : "");
      bool was = g_sb_on;
      if (!was) {
        tws("\e[?1049h\e[?1007l\e[?1000h\e[?1006h\e[?7l");
        g_sb_alt = g_sb_capture = 1;
        sb_ring_clear();
        g_cap = CapState{};
      }
      winch_install();
      if (!was) {
        sb_region();
        g_sb_on = 1;
        term_between();
        sb_chrome();
      } else if (winch_take() || rows_now() != g_sb_rows) {
        sb_resync();
      } else sb_chrome();
    } else if (g_sb_on) {
      g_sb_on = 0;
      sb_teardown();
      term_between();
    }
  }
  free(text);
  m0(x);
  return NIL;
}

K sbtC(K x) {
  m0(x);
  return af(mono_ms() - g_mono_start_ms);
}

extern "C" KAPI int ko_ln_statusbar_on(void) { return g_sb_on; }
