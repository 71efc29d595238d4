// term.cpp: the console's terminal layer: writes under the console lock, the window size, the
// monotonic clock, UTF-8 lengths and display widths, raw mode with bracketed paste and the
// restore at exit, and the comment and bracket scanner of the editor and the paste folding.
#include "console/console.h"
#include <errno.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

// ---- output ---------------------------------------------------------------------------------
static pthread_mutex_t g_con_mx = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
void con_lock() { pthread_mutex_lock(&g_con_mx); }
void con_unlock() { pthread_mutex_unlock(&g_con_mx); }

// output of the engine while the editor waits for a key (IPC and timer callbacks): the editor
// line is cleared before the first write and the output goes in cooked mode; the line is drawn
// again below it only when the editor waits once more (con_live_redraw), so output written in
// several pieces ("tick", then its newline) stays on lines of its own
ln_state* g_live;
static uint8_t g_out_open, g_out_shown, g_out_nl;

static void opost(bool on) {
  struct termios t;
  if (tcgetattr(0, &t) < 0) return;
  if (on) t.c_oflag |= OPOST;
  else t.c_oflag &= ~(tcflag_t)OPOST;
  tcsetattr(0, TCSANOW, &t);
}

void con_write_begin() {
  con_lock();
  if (!g_raw || !g_live || g_out_open) return;
  g_out_open = 1;
  if (g_out_shown) return;
  g_out_shown = 1, g_out_nl = 1;
  if (g_sb_on) {
    int R, C;
    win_size(&R, &C);
    char b[32];
    snprintf(b, sizeof b, "\e[%d;1H", R - 4);
    tws(b);
  } else tws("\r\e[K");
  opost(true);
}

void con_wrote(const char* p, size_t n) {
  if (g_out_open && n) g_out_nl = p[n - 1] == '\n';
}

void con_write_end() {
  g_out_open = 0;
  con_unlock();
}

void con_live_redraw() {
  con_lock();
  if (g_out_shown && g_live) {
    g_out_shown = 0;
    if (!g_out_nl) tws("\n");  // output that did not end its line: the prompt starts a new one
    opost(false);
    ln_state* l = g_live;
    g_live = 0;  // the redraw writes through tw, never back here
    refresh(l);
    g_live = l;
  }
  con_unlock();
}

void tw(const char* p, size_t n) {
  con_lock();
  while (n) {
    ssize_t w = write(1, p, n);
    if (w > 0) { p += w, n -= (size_t)w; continue; }
    if (w < 0 && errno == EINTR) continue;
    break;  // any other failure: give up silently
  }
  con_unlock();
}
void tws(const char* s) { tw(s, strlen(s)); }

Sb::~Sb() { free(p); }
void Sb::put(const char* s, size_t k) {
  if (bad || !k) return;
  if (n + k + 1 > cap) {
    size_t c = cap ? cap : 1024;
    while (c < n + k + 1) c *= 2;
    char* q = (char*)realloc(p, c);
    if (!q) { bad = true; return; }
    p = q, cap = c;
  }
  memcpy(p + n, s, k);
  n += k;
  p[n] = 0;
}
void Sb::puts(const char* s) { put(s, strlen(s)); }
void Sb::putf(const char* fmt, ...) {
  char b[256];
  va_list a;
  va_start(a, fmt);
  int k = vsnprintf(b, sizeof b, fmt, a);
  va_end(a);
  if (k > 0) put(b, (size_t)k < sizeof b ? (size_t)k : sizeof b - 1);
}
void Sb::rep(const char* s, int times) {
  size_t k = strlen(s);
  for (int i = 0; i < times; i++) put(s, k);
}
void Sb::flush() {
  if (n) tw(p, n);
  n = 0;
  bad = false;
}

bool win_cols(int* cols) {
  struct winsize w;
  if (ioctl(1, TIOCGWINSZ, &w) == 0 && w.ws_col > 4) { *cols = w.ws_col; return true; }
  *cols = 80;
  return false;
}

void win_size(int* rows, int* cols) {
  struct winsize w;
  if (ioctl(1, TIOCGWINSZ, &w) == 0 && w.ws_col > 4 && w.ws_row > 4) {
    *rows = w.ws_row, *cols = w.ws_col;
    return;
  }
  *rows = 24, *cols = 80;
}

double mono_ms() {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

// ---- UTF-8 ------------------------------------------------------------------------------------
static bool cont(const char* s, size_t n, size_t i) { return i < n && ((uint8_t)s[i] & 0xC0) == 0x80; }

int u8_len(const char* s, size_t n, size_t i) {
  uint8_t c = (uint8_t)s[i];
  int k = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  for (int j = 1; j < k; j++)
    if (!cont(s, n, i + j)) return 1;
  return k;
}

int u8_cp(const char* s, size_t n, size_t i, int* len) {
  int k = u8_len(s, n, i);
  *len = k;
  uint8_t c = (uint8_t)s[i];
  if (k == 1) return c;
  int v = c & (k == 2 ? 0x1F : k == 3 ? 0x0F : 0x07);
  for (int j = 1; j < k; j++) v = (v << 6) | ((uint8_t)s[i + j] & 0x3F);
  return v;
}

static int cp_wide(int c) {
  if (c == 0) return 1;
  if (c < 32) return 0;
  if (c < 128) return 1;
  if ((c >= 0x300 && c <= 0x36F) || (c >= 0x200B && c <= 0x200F) || c == 0x2060 || c == 0xFEFF ||
      (c >= 0xFE00 && c <= 0xFE0F))
    return 0;
  if (c >= 0x1100 && c <= 0x115F) return 2;
  if (c >= 0x2E80 && c <= 0xA4CF && c != 0x303F) return 2;
  static const int wide[][2] = {{0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
                                {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},
                                {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF},
                                {0x20000, 0x3FFFD}};
  for (auto& r : wide)
    if (c >= r[0] && c <= r[1]) return 2;
  return 1;
}

int u8_wide(const char* s, size_t n, size_t i) {
  int k;
  int c = u8_cp(s, n, i, &k);
  if (k == 1 && (uint8_t)s[i] >= 0x80) return 1;  // a broken sequence counts one column
  return cp_wide(c);
}

size_t u8_prev(const char* s, size_t i) {
  if (!i) return 0;
  i--;
  while (i && ((uint8_t)s[i] & 0xC0) == 0x80) i--;
  return i;
}

int text_wide(const char* s, size_t n) {
  int w = 0;
  for (size_t i = 0; i < n;) {
    if (s[i] == 27) {
      while (i < n && s[i] != 'm') i++;
      if (i < n) i++;
      continue;
    }
    w += u8_wide(s, n, i);
    i += (size_t)u8_len(s, n, i);
  }
  return w;
}

// ---- raw mode -----------------------------------------------------------------------------------
uint8_t g_raw;
static struct termios g_orig;
static uint8_t g_atexit;

bool raw_enter() {
  if (g_raw) return true;
  // the saved mode is read once: later lines find echo turned off by the status-bar mode
  if (!isatty(0) || (!g_atexit && tcgetattr(0, &g_orig) < 0)) return false;
  if (!g_atexit) { g_atexit = 1; atexit(on_exit_restore); }
  struct termios r = g_orig;
  r.c_iflag &= ~(tcflag_t)(BRKINT | ICRNL | INPCK | ISTRIP | IXON);
  r.c_oflag &= ~(tcflag_t)OPOST;
  r.c_cflag |= CS8;
  r.c_lflag &= ~(tcflag_t)(ECHO | ICANON | IEXTEN | ISIG);
  r.c_cc[VMIN] = 1, r.c_cc[VTIME] = 0;
  if (tcsetattr(0, TCSADRAIN, &r) < 0) return false;
  g_raw = 1;
  tws("\e[?2004h");
  return true;
}

// The mode between lines, while a statement runs: the saved mode with its output processing
// and signals (Ctrl-C stops the statement), but keys are neither echoed nor gathered into
// lines by the terminal: what is typed meanwhile waits, byte for byte as the editor reads it,
// and shows at the next prompt instead of in the statement's output. Modes change with
// TCSADRAIN, not TCSAFLUSH, so those keys are kept.
static void between_lines() {
  struct termios t = g_orig;
  t.c_iflag &= ~(tcflag_t)(ICRNL | IXON);
  t.c_lflag &= ~(tcflag_t)(ECHO | ECHONL | ICANON | IEXTEN);
  t.c_cc[VMIN] = 1, t.c_cc[VTIME] = 0;
  tcsetattr(0, TCSADRAIN, &t);
}

void raw_leave() {
  if (!g_raw) return;
  tws("\e[?2004l");
  between_lines();
  g_raw = 0;
}

void term_between() {
  if (g_raw || !g_atexit) return;
  between_lines();
}

void on_exit_restore() {
  if (g_sb_alt) {
    tws("\e[r\e[?1006l\e[?1000l\e[?1007h\e[?1049l");
    g_sb_alt = 0;
  }
  if (g_raw) tws("\e[?2004l");
  // the saved mode: also after status-bar mode, whose echo stayed off between lines
  if (g_atexit) tcsetattr(0, TCSAFLUSH, &g_orig);
  g_raw = 0;
}

// ---- comments and brackets ----------------------------------------------------------------------
// one scanner for both: the comment start (n when none) and the depth before it
static size_t scan(const char* s, size_t n, int* depth) {
  int d = 0;
  bool str = false;
  for (size_t i = 0; i < n; i++) {
    char c = s[i];
    if (str) {
      if (c == '\\' && i + 1 < n && s[i + 1]) i++;
      else if (c == '"') str = false;
      continue;
    }
    if (c == '"') str = true;
    else if (c == '/' && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t')) { *depth = d; return i; }
    else if (c == '(' || c == '[' || c == '{') d++;
    else if (c == ')' || c == ']' || c == '}') d--;
  }
  *depth = d;
  return n;
}

size_t cmt_cut(const char* s, size_t n) { int d; return scan(s, n, &d); }
// over the lines of a text (a recalled entry holds its statement's lines, and a folded
// paste its statements after 0x1E), each line's comment ending at its end
int depth_of(const char* s, size_t n) {
  int t = 0;
  for (size_t i = 0; i <= n;) {
    size_t e = i;
    while (e < n && s[e] != '\n' && s[e] != 0x1E) e++;
    int d;
    scan(s + i, e - i, &d);
    t += d, i = e + 1;
  }
  return t;
}

char* lnk_cstr(K x) {
  const char* s;
  size_t n;
  if (x && isimm(x) && tp(x) == T_SA) s = su(ip(x)), n = strlen(s);
  else if (x && !isimm(x) && tp(x) == T_CHAR) s = pC(x), n = nn(x);
  else return 0;
  char* r = (char*)malloc(n + 1);
  if (!r) return 0;
  memcpy(r, s, n);
  r[n] = 0;
  return r;
}
