// history.cpp: the editor's history: the 500 newest distinct lines, kept in ~/.korvi_history,
// one entry per line (the newlines of a statement typed or pasted over several lines are
// written there as the byte 0x1F). The file holds what users type (passwords too), so it is written as a
// private temporary file beside it and renamed over it: never world-readable, never half
// written, and a symlink at the temporary name is not followed.
#include "console/console.h"
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

char* g_hist[HIST_MAX];
int32_t g_hist_n;
char g_histpath[512];

void ko_ln_history_add(const char* s) {
  if (!s || !*s) return;
  if (g_hist_n && !strcmp(g_hist[g_hist_n - 1], s)) return;
  char* c = strdup(s);
  if (!c) return;
  if (g_hist_n == HIST_MAX) {
    free(g_hist[0]);
    memmove(g_hist, g_hist + 1, sizeof(char*) * (HIST_MAX - 1));
    g_hist_n--;
  }
  g_hist[g_hist_n++] = c;
}

int hist_open_path(char* out, size_t cap, const char* home) {
  out[0] = 0;
  if (!home || !*home || strlen(home) > 491) return 0;
  return snprintf(out, cap, "%s/.korvi_history", home) < (int)cap;
}

void hist_load() {
  if (!*g_histpath) return;
  int fd = open(g_histpath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  // an older file may have been left readable by others: make it private
  if (!fstat(fd, &st) && S_ISREG(st.st_mode) && (st.st_mode & 077)) fchmod(fd, st.st_mode & 0700);
  FILE* f = fdopen(fd, "r");
  if (!f) { close(fd); return; }
  char* line = 0;
  size_t cap = 0;
  ssize_t k;
  while ((k = getline(&line, &cap, f)) >= 0) {  // a whole line whatever its length
    while (k && (line[k - 1] == '\n' || line[k - 1] == '\r')) line[--k] = 0;
    for (ssize_t i = 0; i < k; i++)
      if (line[i] == 0x1F) line[i] = '\n';
    ko_ln_history_add(line);
  }
  free(line);
  fclose(f);
}

static bool wall_fd(int fd, const char* p, size_t n) {
  while (n) {
    ssize_t w = write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w, n -= (size_t)w;
  }
  return true;
}

void hist_save() {
  if (!*g_histpath) return;
  char tmp[600];
  snprintf(tmp, sizeof tmp, "%s.%d.tmp", g_histpath, (int)getpid());
  int fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0 && errno == EEXIST) {  // a leftover of a crash (or a planted link): replace it
    unlink(tmp);
    fd = open(tmp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  }
  if (fd < 0) return;
  bool ok = true;
  for (int32_t i = 0; ok && i < g_hist_n; i++) {
    for (const char* p = g_hist[i]; ok && *p;) {  // an entry's own newlines as 0x1F
      size_t n = strcspn(p, "\n");
      ok = wall_fd(fd, p, n) && (!p[n] || wall_fd(fd, "\x1f", 1));
      p += n + (p[n] != 0);
    }
    ok = ok && wall_fd(fd, "\n", 1);
  }
  ok = ok && fsync(fd) == 0;
  if (close(fd) < 0) ok = false;
  if (!ok || rename(tmp, g_histpath) < 0) unlink(tmp);
}
