// plot_out.cpp: the charts' output buffer, text from data written so that no control byte
// reaches the terminal, the terminal size and the integer of a size or style argument.
#include "console/plot.h"
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

Cb::~Cb() { free(p); }

bool Cb::room(size_t k) {
  if (bad) return false;
  if (n + k <= cap) return true;
  size_t c = cap ? cap : 4096;
  while (c < n + k) c *= 2;
  char* q = (char*)realloc(p, c);
  if (!q) { bad = true; return false; }
  p = q, cap = c;
  return true;
}

void Cb::colour(int c) {
  char b[24];
  int k = snprintf(b, sizeof b, "\x1b[38;5;%dm", c);
  put(b, (size_t)k);
}

K Cb::take() {
  if (bad || n >= ((uint64_t)1 << 32)) return ez0();
  return aCn(p ? p : "", n);
}

// bytes of the valid UTF-8 character at s[i] that is safe to show (0: escape this byte)
static size_t u8_ok(const uint8_t* s, size_t k, size_t i) {
  uint8_t c = s[i];
  if (c >= 0x20 && c < 0x7f) return 1;
  if (c < 0xc2 || c > 0xf4) return 0;  // control, DEL, continuation, overlong lead, too high
  size_t m = c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
  if (i + m > k) return 0;
  for (size_t j = 1; j < m; j++)
    if ((s[i + j] & 0xc0) != 0x80) return 0;
  uint32_t cp = c & (0x7f >> m);
  for (size_t j = 1; j < m; j++) cp = cp << 6 | (s[i + j] & 0x3f);
  if ((m == 3 && cp < 0x800) || (m == 4 && (cp < 0x10000 || cp > 0x10ffff))) return 0;
  if (cp >= 0xd800 && cp <= 0xdfff) return 0;
  if (cp < 0xa0) return 0;  // C1 controls (U+0080..U+009F)
  return m;
}

static char esc_letter(uint8_t c) { return c == 0 ? '0' : c == 9 ? 't' : c == 10 ? 'n' : c == 13 ? 'r' : 0; }

size_t safe_len(const char* s, size_t k) {
  const uint8_t* u = (const uint8_t*)s;
  size_t n = 0;
  for (size_t i = 0; i < k;) {
    size_t m = u8_ok(u, k, i);
    if (m) n += m, i += m;
    else n += esc_letter(u[i]) ? 2 : 4, i++;
  }
  return n;
}

void Cb::safe(const char* s, size_t k) {
  static const char HX[] = "0123456789abcdef";
  const uint8_t* u = (const uint8_t*)s;
  for (size_t i = 0; i < k;) {
    size_t m = u8_ok(u, k, i);
    if (m) { put(s + i, m), i += m; continue; }
    char e[4] = {'\\', esc_letter(u[i]), 0, 0};
    if (e[1]) put(e, 2);
    else e[1] = 'x', e[2] = HX[u[i] >> 4], e[3] = HX[u[i] & 15], put(e, 4);
    i++;
  }
}

size_t u8_cut(const char* s, size_t k, size_t most) {
  if (k <= most) return k;
  size_t i = most;
  while (i > 0 && i > most - 3 && ((uint8_t)s[i] & 0xc0) == 0x80) i--;
  return ((uint8_t)s[i] & 0xc0) == 0x80 ? most : i;
}

bool chart_term(int* cols, int* rows) {
  struct winsize w;
  if (ioctl(1, TIOCGWINSZ, &w) != 0) return false;
  *cols = w.ws_col, *rows = w.ws_row;
  return true;
}

bool chart_int(K x, int64_t* v) {
  int t = tp(x);
  if (t == T_IA || t == T_CA || (isimm(x) && is_temporal_atom(t))) { *v = ip(x); return true; }
  if (t == T_JA || t == T_TSTAMPA || t == T_TSPANA) { *v = bxj(x); return true; }
  if (t == T_FA) {
    double d = bxf(x);
    *v = d != d ? 0 : d > 2147483647.0 ? 2147483647 : d < -2147483648.0 ? -2147483648ll : (int64_t)d;
    return true;
  }
  return false;
}

void put_braille(Cb& o, uint8_t b) {
  char u[3] = {(char)0xE2, (char)(0xA0 | (b >> 6)), (char)(0x80 | (b & 0x3F))};
  o.put(u, 3);
}
