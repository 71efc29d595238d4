// srcloc.cpp: texts that come from scripts. The parser reads a script's statements in place,
// so its own positions (parse errors) fall inside the script's bytes while the load runs, and
// the running statement's text is a copy whose start is known. A lambda's text is a copy too:
// it is recorded with the script's path and the line and column where it starts, held by one
// reference so that no other text can take its address; an entry whose text nothing else
// holds any more (the lambda is gone) is dropped.
#include "runtime/srcloc.h"
#include "runtime/srcmap.h"
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

static thread_local SrcScript* top;
static thread_local uint8_t libload;

void src_library(int on) { libload = on != 0; }
bool src_library_on() { return libload; }

void src_push(SrcScript* s, const char* path, const char* base, const char* end, uint32_t line0) {
  *s = SrcScript{path, base, end, line0, 0, 0, base, line0 + 1, top, libload};
  top = s;
}

static void prune();
void src_pop(SrcScript* s) {
  top = s->up;
  prune();
}

static SrcScript* owner(const char* at) {
  for (SrcScript* s = top; s; s = s->up)
    if (at >= s->base && at <= s->end) return s;
  return 0;
}

// line and column of byte at of the script; lambdas come in text order, so the cursor makes
// the count linear in the script
static void linecol(SrcScript* s, const char* at, uint32_t* line, uint32_t* col) {
  if (at < s->cur) s->cur = s->base, s->curl = s->line0 + 1;
  for (const char* p = s->cur; p < at; p++)
    if (*p == '\n') s->cur = p + 1, s->curl++;
  *line = s->curl;
  *col = (uint32_t)(at - s->cur) + 1;
}

// ---- lambdas of scripts: a process-wide table (a lambda outlives its load and its thread) ----
struct Origin { K text; uint32_t path, line, col; uint8_t lib; };
static pthread_mutex_t org_mx = PTHREAD_MUTEX_INITIALIZER;
static Origin* org;
static uint32_t norg, corg, nlive;  // entries; room; entries at the last prune
static char** paths;                // distinct script paths, kept for the life of the process
static uint32_t npaths;

static uint32_t path_id(const char* p) {
  for (uint32_t i = 0; i < npaths; i++)
    if (!strcmp(paths[i], p)) return i;
  char** np = (char**)realloc(paths, (npaths + 1) * sizeof *paths);
  if (!np) return UINT32_MAX;
  paths = np;
  if (!(paths[npaths] = strdup(p))) return UINT32_MAX;
  return npaths++;
}

static void prune() {
  pthread_mutex_lock(&org_mx);
  uint32_t w = 0;
  for (uint32_t i = 0; i < norg; i++) {
    if (rcnt(org[i].text) == 1) m0(org[i].text);
    else org[w++] = org[i];
  }
  norg = nlive = w;
  pthread_mutex_unlock(&org_mx);
}

void src_note(K text, const char* at) {
  SrcScript* s = owner(at);
  if (!s) return;
  uint32_t line, col;
  linecol(s, at, &line, &col);
  if (norg >= 2 * nlive + 64) prune();  // amortised: the table stays near the live lambdas
  pthread_mutex_lock(&org_mx);
  uint32_t pid = path_id(s->path);
  if (norg == corg) {
    uint32_t c = corg ? corg * 2 : 64;
    Origin* o = (Origin*)realloc(org, c * sizeof *org);
    if (o) org = o, corg = c;
  }
  if (pid != UINT32_MAX && norg < corg) org[norg++] = Origin{mR(text), pid, line, col, s->lib};
  pthread_mutex_unlock(&org_mx);  // the location is a help, never a failure
}

static K btext[256];  // texts of the built-in functions, compiled once each
static uint32_t nbtext;

void src_lib_text(K text) {
  pthread_mutex_lock(&org_mx);
  if (nbtext < 256) btext[nbtext++] = mR(text);
  pthread_mutex_unlock(&org_mx);
}

bool src_is_lib(const char* text) {
  pthread_mutex_lock(&org_mx);
  bool lib = false;
  for (uint32_t i = 0; i < nbtext && !lib; i++) lib = text == pC(btext[i]);
  for (uint32_t i = norg; i-- > 0;)
    if (text == pC(org[i].text)) { lib = org[i].lib; break; }
  pthread_mutex_unlock(&org_mx);
  return lib;
}

void src_roots(void (*fn)(K, int), int d) {
  pthread_mutex_lock(&org_mx);
  for (uint32_t i = 0; i < norg; i++) fn(org[i].text, d);
  for (uint32_t i = 0; i < nbtext; i++) fn(btext[i], d);
  pthread_mutex_unlock(&org_mx);
  srcmap_roots(fn, d);
}

void src_stmt(K text, const char* at) {
  if (!at) {
    for (SrcScript* s = top; s; s = s->up)
      if (s->stmt == text) s->stmt = 0;
    return;
  }
  SrcScript* s = owner(at);
  if (s) s->stmt = text, s->stmt_at = at;
}

bool src_place(const char* src, const char* copy, size_t s, size_t g, DiagSpan* sp,
               const char** file, char** owned) {
  *owned = 0;
  if (!src) return false;
  // a text of a script being loaded: rendered on the script's own lines
  for (SrcScript* c = top; c; c = c->up) {
    size_t base;
    if (src >= c->base && src <= c->end) base = (size_t)(src - c->base);
    else if (c->stmt && src == pC(c->stmt)) base = (size_t)(c->stmt_at - c->base);
    else continue;
    size_t len = (size_t)(c->end - c->base), from = base + s < len ? base + s : len;
    uint32_t line = c->line0 + 1;
    size_t o = 0;
    for (size_t i = 0; i < from; i++)
      if (c->base[i] == '\n') line++, o = i + 1;
    *sp = DiagSpan{c->base, (uint32_t)from, (uint32_t)(from + (g - s)), line, (uint32_t)(from - o + 1)};
    *file = c->path;
    return true;
  }
  // a lambda of a script: its own text, numbered as the script's lines
  pthread_mutex_lock(&org_mx);
  bool hit = false;
  for (uint32_t i = norg; i-- > 0;) {
    if (src != pC(org[i].text)) continue;
    uint32_t line = org[i].line, col = org[i].col;
    size_t o = 0;
    for (size_t k = 0; k < s; k++)
      if (copy[k] == '\n') line++, o = k + 1;
    if (o) col = 1;
    *sp = DiagSpan{copy, (uint32_t)s, (uint32_t)g, line, col + (uint32_t)(s - o)};
    // on the lambda's first line, blanks stand for what preceded it, so carets sit in the
    // script's columns
    size_t pad = o || col > 256 ? 0 : col - 1, cl = strlen(copy);
    if (pad && (*owned = (char*)malloc(pad + cl + 1))) {
      memset(*owned, ' ', pad);
      memcpy(*owned + pad, copy, cl + 1);
      *sp = DiagSpan{*owned, (uint32_t)(s + pad), (uint32_t)(g + pad), line, col + (uint32_t)s};
    }
    *file = paths[org[i].path];
    hit = true;
    break;
  }
  pthread_mutex_unlock(&org_mx);
  return hit;
}
