// srcloc.cpp: texts that come from a script being loaded. The parser reads a script's
// statements in place, so its own positions (parse errors) fall inside the script's bytes;
// the statement and lambda texts that compiled code carries are copies, recorded here with
// their offsets while the load lasts (each held by one reference, so no other text can take
// its address meanwhile).
#include "runtime/srcloc.h"
#include <stdlib.h>

static thread_local SrcScript* top;

void src_push(SrcScript* s, const char* path, const char* base, const char* end, uint32_t line0) {
  *s = SrcScript{path, base, end, line0, 0, 0, 0, 0, 0, 0, top};
  top = s;
}

void src_pop(SrcScript* s) {
  for (uint32_t i = 0; i < s->n; i++) m0(s->texts[i]);
  free(s->texts);
  free(s->offs);
  top = s->up;
}

static SrcScript* owner(const char* at) {
  for (SrcScript* s = top; s; s = s->up)
    if (at >= s->base && at <= s->end) return s;
  return 0;
}

void src_note(K text, const char* at) {
  SrcScript* s = owner(at);
  if (!s) return;
  if (s->n == s->cap) {
    uint32_t c = s->cap ? s->cap * 2 : 16;
    K* t = (K*)realloc(s->texts, c * sizeof(K));
    if (t) s->texts = t;
    uint32_t* o = (uint32_t*)realloc(s->offs, c * sizeof(uint32_t));
    if (o) s->offs = o;
    if (!t || !o) return;  // the location is a help, never a failure
    s->cap = c;
  }
  s->texts[s->n] = mR(text);
  s->offs[s->n++] = (uint32_t)(at - s->base);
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

bool src_find(const char* src, size_t pos, SrcLoc* out) {
  if (!src) return false;
  for (SrcScript* s = top; s; s = s->up) {
    size_t base = 0;
    bool hit = false;
    if (src >= s->base && src <= s->end) hit = true, base = (size_t)(src - s->base);
    else if (s->stmt && src == pC(s->stmt)) hit = true, base = (size_t)(s->stmt_at - s->base);
    else
      for (uint32_t i = s->n; i-- > 0;)
        if (src == pC(s->texts[i])) { hit = true, base = s->offs[i]; break; }
    if (!hit) continue;
    size_t len = (size_t)(s->end - s->base);
    size_t off = base + pos;
    *out = SrcLoc{s->path, s->base, off < len ? off : len, s->line0};
    return true;
  }
  return false;
}
