// plot_out.cpp: the charts' output buffer, text from data written so that no control byte
// reaches the terminal, the terminal size and the integer of a size or style argument.
#include "console/plot.h"
#include "console/ast.h"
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

// text from data is written as the AST view writes it: \0 \t \n \r, other control bytes
// (C0, DEL, C1 and bytes of broken UTF-8) as \xHH, whole UTF-8 characters as they are
size_t safe_len(const char* s, size_t k) {
  char b[256];
  size_t n = 0;
  for (size_t i = 0, used = 1; i < k && used; i += used) n += ast_esc(b, sizeof b, s + i, k - i, 0, &used);
  return n;
}

void Cb::safe(const char* s, size_t k) {
  char b[256];
  for (size_t i = 0, used = 1; i < k && used; i += used) {
    size_t n = ast_esc(b, sizeof b, s + i, k - i, 0, &used);
    put(b, n);
  }
}

size_t u8_cut(const char* s, size_t k, size_t most) {
  if (k <= most) return k;
  size_t i = most;
  while (i > 0 && i + 3 > most && ((uint8_t)s[i] & 0xc0) == 0x80) i--;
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
