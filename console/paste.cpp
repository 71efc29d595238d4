// paste.cpp: bracketed-paste folding: a paste of several lines is grouped into whole
// statements, queued, and shown as a one-line placeholder; accepting the placeholder returns
// the statements separated by 0x1E. Also the preview box of the folded text.
#include "console/console.h"
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

uint8_t g_paste_folded, g_preview_shown;
char g_paste_ph[80];
static char** g_pq;            // the queued statements
static int32_t g_pq_n;
static int32_t g_paste_no;     // pastes folded so far
static char* g_paste_raw;      // the text of the last folded paste, line text included
static int32_t g_paste_raw_n;  // its lines; 0: nothing to preview
static char* g_last_paste;     // the body of the last paste (the paste-again check)

static void queue_free() {
  for (int32_t i = 0; i < g_pq_n; i++) free(g_pq[i]);
  free(g_pq);
  g_pq = 0, g_pq_n = 0;
}

// the paste body up to ESC [ 201 ~ (or the end of input), CR and CR LF stored as LF; 0 when
// it cannot be held (the rest of the paste is still read, and dropped)
static char* read_body() {
  size_t cap = 1024, n = 0;
  char* b = (char*)malloc(cap);
  bool cr = false;
  uint8_t c;
  while (rb(&c, false) == 1) {
    if (c == 27) {
      uint8_t d;
      if (rb(&d, false) != 1) break;
      if (d != '[') continue;
      int v = 0;
      bool got;
      while ((got = rb(&d, false) == 1) && d >= '0' && d <= '9') v = v < 100000 ? v * 10 + (d - '0') : v;
      if (!got || (d == '~' && v == 201)) break;
      continue;  // any other sequence is dropped
    }
    bool lf_after_cr = c == '\n' && cr;
    cr = c == '\r';
    if (lf_after_cr || !b) continue;
    if (cap - n < 2) {
      char* q = (char*)realloc(b, cap * 2);
      if (!q) { free(b); b = 0; continue; }
      b = q, cap *= 2;
    }
    b[n++] = c == '\r' ? '\n' : (char)c;
  }
  if (b) b[n] = 0;
  return b;
}

// group the k pieces into statements (a piece that leaves a bracket open takes the next ones,
// joined by newlines); false (nothing queued) when one cannot be allocated
static bool fold(char** pc, size_t* pl, int32_t k) {
  g_pq = (char**)calloc((size_t)k, sizeof(char*));
  if (!g_pq) return false;
  for (int32_t i = 0; i < k;) {
    int d = pl[i] ? depth_of(pc[i], pl[i]) : 0;
    if (d < 1) {
      g_pq[g_pq_n] = strndup(pc[i], pl[i]);
      if (!g_pq[g_pq_n]) { queue_free(); return false; }
      g_pq_n++, i++;
      continue;
    }
    Sb st;  // the lines of one statement as a script holds them
    st.put(pc[i], pl[i]);
    for (i++; d >= 1 && i < k; i++) {
      st.put("\n", 1);
      st.put(pc[i], pl[i]);
      d += depth_of(pc[i], pl[i]);
    }
    char* q = st.bad ? 0 : strndup(st.p ? st.p : "", st.n);
    if (!q) { queue_free(); return false; }
    g_pq[g_pq_n++] = q;
  }
  return true;
}

void read_paste(ln_state* l) {
  char* body = read_body();
  if (!body) { tw("\a", 1); return; }
  if (g_last_paste && g_paste_folded && !strcmp(l->text, g_paste_ph) && !strcmp(body, g_last_paste)) {
    free(body);  // the same paste again: show it
    paste_preview(l);
    return;
  }
  free(g_last_paste);
  g_last_paste = body;
  size_t bn = strlen(body);
  char* all = (char*)malloc(l->len + bn + 1);
  if (!all) { tw("\a", 1); return; }
  memcpy(all, l->text, l->len);
  memcpy(all + l->len, body, bn + 1);
  size_t an_ = l->len + bn;
  free(g_paste_raw);
  g_paste_raw = all;
  queue_free();
  // pieces at each LF
  int32_t np = 1;
  for (size_t i = 0; i < an_; i++) np += all[i] == '\n';
  size_t first = strcspn(all, "\n");
  bool one = np == 1 || (np == 2 && first + 1 == an_);
  if (one && first <= LN_CAP - 1) {  // a single line goes into the editor line
    memcpy(l->text, all, first);
    l->text[first] = 0;
    l->len = l->cur = first;
    free(g_paste_raw);
    g_paste_raw = 0, g_paste_raw_n = 0;
    return;
  }
  // a longer single line is folded as one statement rather than cut
  char** pc = (char**)malloc(sizeof(char*) * (size_t)np);
  size_t* pl = (size_t*)malloc(sizeof(size_t) * (size_t)np);
  bool ok = pc && pl;
  int32_t k = 0;
  if (ok) {
    for (char* s = all;; k++) {
      char* e = strchr(s, '\n');
      pc[k] = s, pl[k] = e ? (size_t)(e - s) : strlen(s);
      if (!e) break;
      s = e + 1;
    }
    k++;
    if (k > 1 && !pl[k - 1]) k--;
    ok = fold(pc, pl, k);
  }
  free(pc);
  free(pl);
  if (!ok) {  // dropped whole, never half queued
    free(g_paste_raw);
    g_paste_raw = 0, g_paste_raw_n = 0;
    tw("\a", 1);
    return;
  }
  g_paste_folded = 1;
  g_paste_raw_n = k;
  g_paste_no++;
  snprintf(g_paste_ph, sizeof g_paste_ph, "[Pasted text #%d +%d lines]", g_paste_no, k);
  size_t n = strlen(g_paste_ph);
  memcpy(l->text, g_paste_ph, n + 1);
  l->len = l->cur = n;
}

char* paste_take(bool same) {
  char* r = 0;
  if (same) {
    size_t n = 0;
    for (int32_t i = 0; i < g_pq_n; i++) n += strlen(g_pq[i]) + 1;
    r = (char*)malloc(n + 1);
    if (r) {
      size_t o = 0;
      for (int32_t i = 0; i < g_pq_n; i++) {
        if (i) r[o++] = 0x1E;
        size_t m = strlen(g_pq[i]);
        memcpy(r + o, g_pq[i], m);
        o += m;
      }
      r[o] = 0;
    }
  }
  queue_free();
  g_paste_folded = 0;
  return r;
}

void paste_preview(ln_state* l) {
  if (!g_paste_raw || !g_paste_raw_n) { tw("\a", 1); return; }
  int R, C;
  win_size(&R, &C);
  int L = g_sb_on ? R - 6 : R - 2;
  if (L < 3) L = 3;
  Sb o;
  if (g_sb_on) o.putf("\e[%d;1H", R - 4);
  else o.puts("\r\n");
  o.puts("\e[?7l\e[1;38;2;255;176;0m");
  char h[96];
  snprintf(h, sizeof h, "── Pasted text #%d  (%d lines) ", g_paste_no, g_paste_raw_n);
  o.puts(h);
  for (int w = text_wide(h, strlen(h)); w < C; w++) o.puts("─");
  o.puts("\e[0m\r\n");
  const char* s = g_paste_raw;
  for (int i = 1; *s; i++) {
    if (i > L) {
      int more = g_paste_raw_n - L;
      o.putf("\e[38;2;150;142;130m  … %d more line%s\e[0m\r\n", more, more == 1 ? "" : "s");
      break;
    }
    size_t n = strcspn(s, "\n");
    o.putf("\e[38;2;150;142;130m%4d \e[0m", i);
    int w = 0;
    for (size_t j = 0; j < n; j += (size_t)u8_len(s, n, j)) {  // C-6 columns, whole characters
      int cw = shown_w(s, n, j);
      if (w + cw > C - 6) break;
      put_shown(o, s, n, j);
      w += cw;
    }
    o.puts("\r\n");
    s += n;
    if (*s) s++;
  }
  o.puts("\e[?7h");
  o.flush();
  if (g_sb_on) sb_chrome();
  refresh(l);
  g_preview_shown = 1;
}
