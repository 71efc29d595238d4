// dirbi.cpp: the builtins fsz (size of a file, -2 for a directory, -1 when missing) and ldir
// (the subdirectories and other names of a directory, each sorted bytewise).
#include "interchange/colfile.h"
#include "runtime/err.h"
#include <dirent.h>
#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

// Both builtins copy the path into a local buffer and release x before touching the file system,
// so later exits have no argument to free. fszT answers from a single stat, while ldirT gathers
// the names in a C array, sorts them, and stats each one to deal it into one of two lists. As stat
// follows links, a link to a directory counts as a directory.
K fszT(K x) {
  char p[4096];
  if (!cpath(x, 4095, p)) { m0(x); return 0; }
  m0(x);
  struct stat st;
  if (stat(p, &st)) {
    char e[128];
    return errno == ENOENT || errno == ENOTDIR ? aj(-1) : (eo0(), err_why("%s", err_sys(errno, e, sizeof e)));
  }
  return aj(S_ISDIR(st.st_mode) ? -2 : (int64_t)st.st_size);
}

static int dcmp(const void* a, const void* b) {
  return strcmp(*(char* const*)a, *(char* const*)b);
}

static void free_names(char** v, size_t n) {
  for (size_t i = 0; i < n; i++) free(v[i]);
  free(v);
}

// a general list for n names (the empty one with its prototype)
static K names(uint32_t n) { return n ? an(n, T_LIST) : aA0(0); }

K ldirT(K x) {
  char p[4096];
  if (!cpath(x, 3835, p)) { m0(x); return 0; }
  m0(x);
  DIR* d = opendir(p);
  if (!d) {
    char e[128];
    return eo0(), err_why("%s", err_sys(errno, e, sizeof e));
  }
  size_t n = 0, cap = 64;
  char** v = (char**)malloc(cap * sizeof *v);
  bool oom = !v;
  for (struct dirent* e; !oom && (e = readdir(d));) {
    if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
    if (n == cap) {
      char** w = (char**)realloc(v, cap * 2 * sizeof *v);
      if (!w) { oom = true; break; }
      v = w, cap *= 2;
    }
    if (!(v[n] = strdup(e->d_name))) { oom = true; break; }
    n++;
  }
  closedir(d);
  // Only the first n entries hold strings, which is exactly what free_names frees.
  if (oom) { if (v) free_names(v, n); return ez0(); }
  qsort(v, n, sizeof *v, dcmp);
  size_t pl = strlen(p);
  // The extra byte keeps an empty directory from asking for zero bytes, where calloc may return
  // null.
  uint8_t* isdir = (uint8_t*)calloc(n + 1, 1);
  if (!isdir) { free_names(v, n); return ez0(); }
  uint32_t nd = 0;
  char b[4096];
  for (size_t i = 0; i < n; i++) {
    struct stat st;
    size_t l = strlen(v[i]);
    // A name skipped here, or one whose stat fails, stays among the other names.
    if (pl + 1 + l >= sizeof b) continue;
    memcpy(b, p, pl), b[pl] = '/', memcpy(b + pl + 1, v[i], l + 1);
    if (!stat(b, &st) && S_ISDIR(st.st_mode)) isdir[i] = 1, nd++;
  }
  K dl = names(nd), ol = names((uint32_t)(n - nd));
  uint32_t a = 0, o = 0;
  // One pass in sorted order leaves both lists sorted.
  for (size_t i = 0; i < n; i++) {
    K s = aCz(v[i]);
    if (isdir[i]) pK(dl)[a++] = s;
    else pK(ol)[o++] = s;
  }
  free(isdir);
  free_names(v, n);
  K r = an(2, T_LIST);
  pK(r)[0] = dl, pK(r)[1] = ol;
  return r;
}
