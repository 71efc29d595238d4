// rdl.cpp: the builtin rdl, the engine's console line reader: the choice between the editor and
// the plain reader, the plain reader, and the editor (key table, escape parser, history
// browsing, continuation lines, Ctrl-C/Ctrl-D and the end of input, redraw).
#include "console/console.h"
#include "include/korvi_hooks.h"
#include "interchange/ipc.h"
#include "runtime/diag.h"
#include "runtime/hooks.h"
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

double g_mono_start_ms;
int32_t g_input_plen;
uint8_t g_winch;
int g_winch_pipe[2] = {-1, -1};

static char* g_cont;        // the open statement collected from earlier lines
static int32_t g_cont_depth;
static char g_cont_prompt[64];
static uint8_t g_repl_init;
static int32_t g_under_rlwrap = -1;
static uint8_t g_rlwrap_note;

[[noreturn]] static void quit(int status, char* pr) {
  free(pr);
  exit(status);
}

[[noreturn]] static void oom(char* pr) {
  raw_leave();
  static const char m[] = "korvi: out of memory in the line reader\n";
  ssize_t w = write(2, m, sizeof m - 1);
  (void)w;
  quit(1, pr);
}

// ---- resize wake-up -------------------------------------------------------------------------------
static void on_winch(int) {
  int e = errno;
  __atomic_store_n(&g_winch, (uint8_t)1, __ATOMIC_RELEASE);
  if (g_winch_pipe[1] >= 0) { ssize_t w = write(g_winch_pipe[1], "w", 1); (void)w; }
  errno = e;
}

void winch_install() {
  static uint8_t done;
  if (done) return;
  done = 1;
  if (pipe2(g_winch_pipe, O_NONBLOCK | O_CLOEXEC) < 0) g_winch_pipe[0] = g_winch_pipe[1] = -1;
  struct sigaction sa;
  memset(&sa, 0, sizeof sa);
  sa.sa_handler = on_winch;  // no SA_RESTART: a resize ends the pending wait
  sigemptyset(&sa.sa_mask);
  sigaction(SIGWINCH, &sa, 0);
}

// one byte of the terminal: 1, 0 at the end of input or an error, -2 when a resize is pending
// and `wake` asks for it. The resize handler may run on any thread, so the wait watches the
// self-pipe it writes as well as descriptor 0.
int rb(uint8_t* c, bool wake) {
  for (;;) {
    if (wake && winch_pending()) return -2;
    qidle();
    con_live_redraw();  // what callbacks printed stays above the line being typed
    struct pollfd p[2] = {{0, POLLIN, 0}, {g_winch_pipe[0], POLLIN, 0}};
    int np = g_winch_pipe[0] >= 0 ? 2 : 1;
    int r = poll(p, (nfds_t)np, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      return 0;
    }
    if (np == 2 && p[1].revents) {
      char d[64];
      while (read(g_winch_pipe[0], d, sizeof d) > 0) {}
      if (!p[0].revents) continue;
    }
    ssize_t k = read(0, c, 1);
    if (k == 1) return 1;
    if (k < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    return 0;
  }
}

// ---- the choice ------------------------------------------------------------------------------------
// the name and parent of a process, from its kernel record; false when it cannot be read
static bool proc_rec(int pid, char* name, size_t cap, int* ppid) {
  char path[64], b[1024];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  FILE* f = fopen(path, "re");
  if (!f) return false;
  size_t n = fread(b, 1, sizeof b - 1, f);
  fclose(f);
  b[n] = 0;
  char* o = strchr(b, '(');
  char* e = strrchr(b, ')');
  if (!o || !e || e < o) return false;
  size_t k = (size_t)(e - o - 1);
  if (k >= cap) k = cap - 1;
  memcpy(name, o + 1, k);
  name[k] = 0;
  char st;
  return sscanf(e + 1, " %c %d", &st, ppid) == 2;
}

static int under_rlwrap() {
  if (g_under_rlwrap >= 0) return g_under_rlwrap;
  const char* e = getenv("KORVI_RLWRAP");
  if (e && *e) return g_under_rlwrap = e[0] == '0' ? 0 : 1;
  int p = (int)getppid(), ans = 0;
  for (int i = 0; i < 4 && p > 1; i++) {
    char nm[256];
    int pp;
    if (!proc_rec(p, nm, sizeof nm, &pp)) break;
    const char* b = strrchr(nm, '/');
    b = b ? b + 1 : nm;
    if (!strcmp(b, "rlwrap") || !strcmp(b, "rlfe")) { ans = 1; break; }
    if (pp <= 1 || pp == p) break;
    p = pp;
  }
  return g_under_rlwrap = ans;
}

extern "C" int ko_ln_interactive(void) {
  if (getenv("KORVI_NO_EDIT")) return 0;
  if (!isatty(0) || !isatty(1)) return 0;
  const char* t = getenv("TERM");
  if (t && (!strcmp(t, "dumb") || !strcmp(t, "cons25") || !strcmp(t, "emacs"))) return 0;
  if (!under_rlwrap()) return 1;
  if (!g_rlwrap_note) {
    g_rlwrap_note = 1;
    if (!(qls >= 0 || qtp > 0)) {
      static const char m[] =
          "korvi: started under rlwrap -- leaving line editing to it.\n"
          "       korvi has had its own editor since 1.9.5: start it with ./a (no rlwrap) to use "
          "that instead.\n";
      ssize_t w = write(2, m, sizeof m - 1);
      (void)w;
    }
  }
  return 0;
}

// ---- the plain reader ------------------------------------------------------------------------------
// a whole line of any length, one byte at a time (nothing read past it stays unread)
static K plain(const char* prompt, char* pr) {
  if (*prompt) tws(prompt);
  Sb b;
  uint8_t c;
  for (;;) {
    qidle();
    ssize_t k = read(0, &c, 1);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) break;
    b.put((const char*)&c, 1);
    if (b.bad) oom(pr);
    if (c == '\n') break;
  }
  if (!b.n) quit(0, pr);
  if (b.p[b.n - 1] != '\n') b.put("\n", 1);
  if (b.bad) oom(pr);
  g_mono_start_ms = mono_ms();
  return aCn(b.p, b.n);
}

// ---- redraw ------------------------------------------------------------------------------------------
// a control byte (from a paste or the history) is shown as ^X in two columns
int shown_w(const char* s, size_t n, size_t i) {
  uint8_t c = (uint8_t)s[i];
  return c < 0x20 || c == 0x7F ? 2 : u8_wide(s, n, i);
}
void put_shown(Sb& o, const char* s, size_t n, size_t i) {
  uint8_t c = (uint8_t)s[i];
  if (c < 0x20 || c == 0x7F) {
    char x[2] = {'^', (char)(c == 0x7F ? '?' : c + 64)};
    o.put(x, 2);
  } else o.put(s + i, (size_t)u8_len(s, n, i));
}

// the visible window of the text around the cursor: [*st, *en); limit bounds the back walk
// (stop before the width reaches it) and room the forward walk (stay below it)
void ln_window(ln_state* l, int back, int room, size_t* st, size_t* en, bool below) {
  size_t s = l->cur;
  int w = 0;
  while (s > 0) {
    size_t q = u8_prev(l->text, s);
    int cw = shown_w(l->text, l->len, q);
    if (w + cw >= back) break;
    w += cw, s = q;
  }
  size_t e = s;
  w = 0;
  while (e < l->len) {
    int cw = shown_w(l->text, l->len, e);
    if (below ? w + cw >= room : w + cw > room) break;
    w += cw, e += (size_t)u8_len(l->text, l->len, e);
  }
  *st = s, *en = e;
}

int ln_put(Sb& o, ln_state* l, size_t st, size_t en, size_t* curw) {
  int w = 0;
  for (size_t i = st; i < en; i += (size_t)u8_len(l->text, l->len, i)) {
    if (i == l->cur) *curw = (size_t)w;
    put_shown(o, l->text, l->len, i);
    w += shown_w(l->text, l->len, i);
  }
  if (l->cur >= en) *curw = (size_t)w;
  return w;
}

// ghost characters while the width stays within room (below it when `below`)
int ln_ghost(Sb& o, ln_state* l, int used, int room, bool below) {
  if (!l->ghost[0] || l->cur != l->len) return 0;
  size_t gn = strlen(l->ghost);
  int w = 0;
  o.puts("\e[2m");
  for (size_t i = 0; i < gn;) {
    int cw = u8_wide(l->ghost, gn, i);
    if (below ? used + w + cw >= room : used + w + cw > room) break;
    int k = u8_len(l->ghost, gn, i);
    o.put(l->ghost + i, (size_t)k);
    w += cw, i += (size_t)k;
  }
  o.puts("\e[0m");
  return w;
}

void refresh(ln_state* l) {
  if (g_sb_on) { sb_box(l); return; }
  int C;
  win_cols(&C);
  l->cols = C;
  int P = (int)l->plen;
  g_input_plen = P;
  int p = P <= C - 2 ? P : 0;
  size_t st, en, curw = 0;
  ln_window(l, C - 1 - p, C - 1 - p, &st, &en, true);
  Sb o;
  o.put("\r", 1);
  if (p) o.put(l->prompt, (size_t)P);
  int w = ln_put(o, l, st, en, &curw);
  ln_ghost(o, l, p + w, C - 1, true);
  o.puts("\e[0K\r");
  // "\e[0C" would move one column: only a real distance is written
  if (p + (int)curw) o.putf("\e[%dC", p + (int)curw);
  o.flush();
}

// ---- editing -----------------------------------------------------------------------------------------
static void del_range(ln_state* l, size_t a, size_t b) {
  memmove(l->text + a, l->text + b, l->len - b + 1);
  l->len -= b - a;
  if (l->cur > b) l->cur -= b - a;
  else if (l->cur > a) l->cur = a;
}

static void hist_move(ln_state* l, int d) {
  if (!g_hist_n) return;
  if (l->hpos == g_hist_n) memcpy(l->stash, l->text, l->len + 1);
  int np = l->hpos + d;
  if (np < 0) np = 0;
  if (np > g_hist_n) np = g_hist_n;
  l->hpos = np;
  const char* s = np < g_hist_n ? g_hist[np] : l->stash;
  size_t n = strlen(s);
  if (n > LN_CAP - 1) {  // a long entry (a folded paste) is never recalled cut
    tw("\a", 1);
    return;
  }
  memcpy(l->text, s, n + 1);
  l->len = l->cur = n;
}

static void accept_ghost(ln_state* l) {
  size_t g = strlen(l->ghost);
  if (l->len + g <= LN_CAP - 1) {
    memcpy(l->text + l->len, l->ghost, g + 1);
    l->len += g, l->cur = l->len;
  }
  ko_ext_set_accepted(l->text);
  l->ghost[0] = 0;
}

enum Act { TAIL, NODRAW, DRAW, ACCEPT, INTR, END, EOI };

static void sb_scroll_rows(int dir) {
  int R, C;
  win_size(&R, &C);
  sb_scroll(dir * ((R > 6 ? R : 6) - 5));
}

static uint8_t g_armed;  // a first Ctrl-V (or ESC v) arms the preview

static Act preview_key(ln_state* l) {
  if (!g_armed) { g_armed = 1; return NODRAW; }
  g_armed = 0;
  paste_preview(l);
  return NODRAW;
}

// decimal digits after a first one already read; *fin gets the first non-digit (0: read failed)
static int num(uint8_t first, uint8_t* fin) {
  int v = first - '0';
  uint8_t c;
  for (;;) {
    if (rb(&c, false) != 1) { *fin = 0; return v; }
    if (c < '0' || c > '9') { *fin = c; return v; }
    if (v < 100000) v = v * 10 + (c - '0');
  }
}

static Act cursor_key(ln_state* l, uint8_t k) {
  switch (k) {
    case 'A': hist_move(l, -1); break;
    case 'B': hist_move(l, 1); break;
    case 'C':
      if (l->ghost[0] && l->cur == l->len) accept_ghost(l);
      else if (l->cur < l->len) l->cur += (size_t)u8_len(l->text, l->len, l->cur);
      break;
    case 'D': l->cur = u8_prev(l->text, l->cur); break;
    case 'F': l->cur = l->len; break;
    case 'H': l->cur = 0; break;
  }
  return TAIL;
}

static Act esc_key(ln_state* l) {
  uint8_t a, b;
  if (rb(&a, false) != 1) return DRAW;
  if (a == 'v' || a == 'V') { l->ghost[0] = 0; return preview_key(l); }
  if (rb(&b, false) != 1) return DRAW;
  if (a == 'O') return b == 'F' || b == 'H' ? cursor_key(l, b) : TAIL;
  if (a != '[') return TAIL;
  if (strchr("ABCDFH", b) && b) return cursor_key(l, b);
  if (b == 'M') {  // X10 mouse report: button, column, row
    uint8_t m[3];
    for (int i = 0; i < 3; i++)
      if (rb(&m[i], false) != 1) return DRAW;
    int bt = (m[0] - 32) & 0x43;
    if (!g_sb_on || (bt != 64 && bt != 65)) return NODRAW;
    sb_scroll(bt == 64 ? 3 : -3);
    return DRAW;
  }
  if (b == '<') {  // SGR mouse report: button ; x ; y then M or m
    uint8_t c;
    int bt = 0;
    for (;;) {
      if (rb(&c, false) != 1) return DRAW;
      if (c < '0' || c > '9') break;
      if (bt < 100000) bt = bt * 10 + (c - '0');
    }
    while (c != 'M' && c != 'm')
      if (rb(&c, false) != 1) return DRAW;
    if (!g_sb_on || bt < 64 || bt > 67) return NODRAW;
    if (bt == 64) sb_scroll(3);
    else if (bt == 65) sb_scroll(-3);
    else sb_hscroll(bt == 66 ? -6 : 6);
    return DRAW;
  }
  if (b >= '0' && b <= '9') {
    uint8_t f;
    int n = num(b, &f);
    if (f == '~') {
      switch (n) {
        case 200: read_paste(l); return TAIL;
        case 1: case 7: l->cur = 0; return TAIL;
        case 4: case 8: l->cur = l->len; return TAIL;
        case 3:
          if (l->cur < l->len) del_range(l, l->cur, l->cur + (size_t)u8_len(l->text, l->len, l->cur));
          return TAIL;
        case 5: case 6:
          if (!g_sb_on) return TAIL;
          sb_scroll_rows(n == 5 ? 1 : -1);
          return DRAW;
      }
      return TAIL;
    }
    if (f == ';') {
      uint8_t c, g;
      if (rb(&c, false) != 1) return DRAW;
      if (c >= '0' && c <= '9') num(c, &g);
      else g = c;
      if (g_sb_on && (g == 'C' || g == 'D')) { sb_hscroll(g == 'C' ? 8 : -8); return DRAW; }
      return NODRAW;
    }
    return TAIL;
  }
  return TAIL;
}

static Act key(ln_state* l, uint8_t c) {
  switch (c) {
    case 0x01: l->cur = 0; return TAIL;
    case 0x02: l->cur = u8_prev(l->text, l->cur); return TAIL;
    case 0x03: return INTR;
    case 0x04:
      if (!l->len) return END;
      if (l->cur < l->len) del_range(l, l->cur, l->cur + (size_t)u8_len(l->text, l->len, l->cur));
      return TAIL;
    case 0x05: l->cur = l->len; return TAIL;
    case 0x06: return cursor_key(l, 'C');
    case 0x08: case 0x7F:
      if (l->cur) del_range(l, u8_prev(l->text, l->cur), l->cur);
      return TAIL;
    case 0x09: return NODRAW;
    case 0x0A: case 0x0D: return ACCEPT;
    case 0x0B: l->text[l->cur] = 0, l->len = l->cur; return TAIL;
    case 0x0C:
      tws("\e[H\e[2J\e[3J");
      sb_ring_clear();
      if (g_sb_on) { sb_region(); sb_chrome(); }
      return TAIL;
    case 0x0E: hist_move(l, 1); return TAIL;
    case 0x10: hist_move(l, -1); return TAIL;
    case 0x15: del_range(l, 0, l->cur); return TAIL;
    case 0x16: return preview_key(l);
    case 0x17: {
      size_t i = l->cur;
      while (i && l->text[i - 1] == ' ') i--;
      while (i && l->text[i - 1] != ' ') i--;
      del_range(l, i, l->cur);
      return TAIL;
    }
    case 0x1B: return esc_key(l);
  }
  if (c < 0x20) return TAIL;
  if (l->len < LN_CAP - 1) {
    memmove(l->text + l->cur + 1, l->text + l->cur, l->len - l->cur + 1);
    l->text[l->cur++] = (char)c;
    l->len++;
  }
  return TAIL;
}

// ---- one call of the editor -----------------------------------------------------------------------
// an open statement and its next line, joined by a newline as a script holds them
static char* join3(const char* a, const char* b, size_t bn) {
  size_t an_ = strlen(a);
  char* r = (char*)malloc(an_ + 1 + bn + 1);
  if (!r) return 0;
  memcpy(r, a, an_);
  r[an_] = '\n';
  memcpy(r + an_ + 1, b, bn);
  r[an_ + 1 + bn] = 0;
  return r;
}

static void cont_clear() {
  free(g_cont);
  g_cont = 0;
  g_cont_depth = 0;
}

void cont_prompt_of(const char* pr, char* out) {
  size_t n = strlen(pr);
  if (n > 63) n = 63;
  memset(out, ' ', n);
  out[n] = 0;
  if (n >= 5) memcpy(out + n - 5, "...> ", 5);
  else if (n) memset(out, '.', n > 1 ? n - 1 : 1);  // "  " gives ". ": never the prompt itself
}

[[noreturn]] static void end_session(char* pr) {
  if (g_sb_on) { g_sb_on = 0; sb_teardown(); }
  quit(0, pr);
}


static K editor(const char* cpr, char* pr) {
  ln_state L;
  ln_state* l = &L;
  for (;;) {  // one terminal line per pass; more while a statement stays open
    memset(l, 0, sizeof *l);
    if (g_cont) cont_prompt_of(cpr, g_cont_prompt);
    l->prompt = g_cont ? g_cont_prompt : cpr;
    l->plen = strlen(l->prompt);
    win_cols(&l->cols);
    l->hpos = g_hist_n;
    if (!raw_enter()) {  // the mode cannot be set: read plainly instead of giving up
      cont_clear();
      return plain(cpr, pr);
    }
    if (g_sb_on) { sb_region(); sb_chrome(); }
    refresh(l);
    Act a;
    for (;;) {
      if (winch_take()) {
        sb_resync();
        refresh(l);
      }
      uint8_t c;
      g_live = l;
      int r = rb(&c, true);
      g_live = 0;
      if (r == -2) continue;
      if (r != 1) { a = EOI; break; }
      if (c != 27 && c != 9 && c != 6) l->ghost[0] = 0;
      if (c != 0x16 && c != 27) g_armed = 0;
      a = key(l, c);
      if (a == ACCEPT || a == INTR || a == END) break;
      if (a == TAIL) {
        if (g_sb_on && (g_scroll || g_hscroll)) {
          g_scroll = g_hscroll = 0;
          sb_repaint();
        }
        refresh(l);
      } else if (a == DRAW) refresh(l);
    }
    if (a == INTR) {
      cont_clear();
      if (g_sb_on) {
        raw_leave();
        ln_state e;
        memset(&e, 0, sizeof e);
        e.prompt = cpr, e.plen = strlen(cpr);
        sb_box(&e);
      } else {
        tws("^C\r\n");
        raw_leave();
      }
      hist_save();
      return aCn("\n", 1);
    }
    if (a == END) {
      cont_clear();
      raw_leave();
      tws("\r\n");
      end_session(pr);
    }
    bool eoi = a == EOI;
    if (eoi) {
      raw_leave();
      cont_clear();
      if (!l->len) end_session(pr);
    }
    // accept the line
    char* res = 0;
    // the lines of a statement left open reach the evaluator as a script holds them: whole,
    // comments included, one per line
    if (!g_paste_folded && !eoi) {
      size_t wn = l->len;
      int total = g_cont_depth + depth_of(l->text, l->len);
      if (total >= 1) {  // the statement continues on the next line
        char* c = g_cont ? join3(g_cont, l->text, wn) : strndup(l->text, wn);
        if (!c) oom(pr);
        free(g_cont);
        g_cont = c;
        g_cont_depth = total;
        raw_leave();
        if (g_sb_on) sb_echo(l->prompt, l->text, l->len);
        else tws("\r\n");
        continue;
      }
      if (g_cont) {
        res = join3(g_cont, l->text, wn);
        if (!res) oom(pr);
        cont_clear();
      }
    }
    g_mono_start_ms = mono_ms();
    raw_leave();
    if (g_sb_on) {
      if (g_preview_shown) { g_preview_shown = 0; sb_repaint(); }
      sb_echo(l->prompt, l->text, l->len);
      ln_state e;
      memset(&e, 0, sizeof e);
      e.prompt = cpr, e.plen = strlen(cpr);
      sb_box(&e);
      g_input_plen = (int32_t)e.plen;
      int R, C;
      win_size(&R, &C);
      char m[32];
      // the statement's output starts on the region's last row; its lines longer than the
      // width wrap within the region (the chrome switches wrapping off again)
      snprintf(m, sizeof m, "\e[%d;1H\e[?7h", R - 4);
      tws(m);
      if (!getenv("KORVI_NO_SPINNER")) sb_spin_start();
    } else if (!eoi) tws("\r\n");
    if (g_paste_folded) res = paste_take(!strcmp(l->text, g_paste_ph));
    if (!res) res = strndup(l->text, l->len);
    if (!res) oom(pr);
    ko_ln_history_add(res);
    hist_save();
    size_t n = strlen(res);
    K r = an((uint32_t)n + 1, T_CHAR);
    memcpy(pC(r), res, n);
    pC(r)[n] = '\n';
    free(res);
    return r;
  }
}

static void first_call() {
  g_repl_init = 1;
  ko_ext_startup_once();
  if (hist_open_path(g_histpath, sizeof g_histpath, getenv("HOME"))) hist_load();
  else g_histpath[0] = 0;
}

K rdlC(K x) {
  char* pr = lnk_cstr(x);
  m0(x);
  if (!g_repl_init) first_call();
  const char* p = pr ? pr : "";
  K r = ko_ln_interactive() ? editor(p, pr) : plain(p, pr);
  free(pr);
  return r;
}
