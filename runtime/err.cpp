// err.cpp: the per-thread error text and the family of raisers.
#include "runtime/k.h"
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include "runtime/diag.h"
#include "runtime/tbuf.h"
#include "runtime/srcloc.h"
#include "runtime/srcmap.h"
#include "language/vm.h"

// Builds the calling thread's error text in a fixed buffer: a quoted name line, at most one reason
// line, then caret blocks. Raisers go through err0, which resets the state and returns 0 for the
// caller to pass on. A reason must be added before the first block; eS and eF then append blocks
// through eQ. kerr.r marks the end of the text and kerr.d counts the blocks asked for. err_name,
// err_reason and err_msg take the text apart again by its newlines.
ErrState* kerr_at() { return &tbuf()->err; }
uint32_t kotrv;

K err0(const char* name) {
  char* b = kerr.text;
  if (!name) name = "";
  size_t n = strlen(name);
  if (n > ENAME_MAX) n = ENAME_MAX;
  b[0] = '\'';
  memcpy(b + 1, name, n);
  b[n + 1] = '\n';
  kerr.r = b + n + 2;
  kerr.d = 0;
  kerr.kodiagshown = 0;
  kerr.unset = 0;
  kerr.why = 0;
  kerr.dl = kerr.lo = 0;
  if (kerr.kodiagq == KQ_KEEP) diag_kept_clear();  // those of an error that was dealt with
  return 0;
}
K eunset(const char* name) {
  err0(name);
  // Set after err0, which clears the flag.
  kerr.unset = 1;
  return 0;
}
K err1(K x, const char* name) { m0(x); return err0(name); }
K err8(K* xs, int n, const char* name) {
  for (int i = 0; i < n; i++) m0(xs[i]);
  return err0(name);
}

// The suffix tells what is released before raising: 0 nothing, 1 the argument x, 8 the n values of
// the array xs.
#define RAISER0(fn, name) K fn() { return err0(name); }
#define RAISER1(fn, name) K fn(K x) { return err1(x, name); }
#define RAISER8(fn, name) K fn(K* xs, int n) { return err8(xs, n, name); }
RAISER0(ec0, "compile")
RAISER0(ed0, "domain") RAISER1(ed, "domain") RAISER8(ed8, "domain")
RAISER0(ei0, "index") RAISER1(ei, "index")
RAISER0(el0, "length") RAISER1(el, "length") RAISER8(el8, "length")
RAISER0(en0, "nyi") RAISER1(en, "nyi") RAISER8(en8, "nyi")
RAISER0(eo0, "io") RAISER1(eo, "io")
RAISER0(ep0, "parse") RAISER1(ep, "parse")
RAISER1(er, "rank") RAISER8(er8, "rank")
RAISER0(es0, "stack") RAISER8(es8, "stack")
RAISER0(et0, "type") RAISER1(et, "type") RAISER8(et8, "type")
RAISER1(ev, "value")
RAISER0(ew0, "wsfull") RAISER1(ew, "wsfull")
RAISER0(ez0, "limit") RAISER1(ez, "limit") RAISER8(ez8, "limit")

size_t err_len() { return kerr.r ? (size_t)(kerr.r - kerr.text) : 0; }
const char* err_ptr() { return kerr.text; }
void err_clear() {
  kerr.r = kerr.text;
  kerr.d = 0;
  kerr.kodiagshown = kerr.unset = kerr.why = 0;
  kerr.dl = kerr.lo = 0;
}

K err_why(const char* fmt, ...) {
  // only straight after the name: caret blocks and other reasons come later
  size_t n = err_len();
  // The text must be the name line alone, so its first newline has to be its last byte.
  if (!n || kerr.why || kerr.d || memchr(kerr.text, '\n', n) != kerr.text + n - 1) return 0;
  char line[512];
  va_list ap;
  va_start(ap, fmt);
  int m = vsnprintf(line, sizeof line, fmt, ap);
  va_end(ap);
  if (m <= 0) return 0;
  // vsnprintf returns the untruncated length, so a longer reason is capped at the 511 bytes really
  // stored.
  size_t k = (size_t)m < sizeof line ? (size_t)m : sizeof line - 1;
  for (size_t i = 0; i < k; i++)
    if (line[i] == '\n') line[i] = ' ';
  memcpy(kerr.r, "  ", 2);
  memcpy(kerr.r + 2, line, k);
  kerr.r[k + 2] = '\n';
  kerr.r += k + 3;
  kerr.why = 1;
  return 0;
}

const char* err_lower(const char* text, char* buf, size_t cap) {
  snprintf(buf, cap, "%s", text);
  // A capital is lowered only before a small letter: "No such file" becomes "no such file", while
  // "EOF" stays.
  if (buf[0] >= 'A' && buf[0] <= 'Z' && buf[1] >= 'a' && buf[1] <= 'z') buf[0] += 'a' - 'A';
  return buf;
}
const char* err_sys(int e, char* buf, size_t cap) { return err_lower(strerror(e), buf, cap); }

const char* err_reason(char* out, size_t cap) {
  size_t m = 0;
  if (kerr.why && cap) {
    const char* s = (const char*)memchr(kerr.text, '\n', err_len());
    const char* e = kerr.text + err_len();
    // Skips the newline and the two blanks that err_why put before the reason.
    for (s = s ? s + 3 : e; s < e && *s != '\n' && m + 1 < cap;) out[m++] = *s++;
  }
  if (cap) out[m] = 0;
  return out;
}

K err_msg() {
  K m = err_name();
  char why[512];
  if (nn(m) == 2 && !memcmp(pC(m), "io", 2) && *err_reason(why, sizeof why)) {
    size_t w = strlen(why);
    m = aa(2 + 2 + w, m);  // "io: " and the reason
    memcpy(pC(m) + 2, ": ", 2);
    memcpy(pC(m) + 4, why, w);
  }
  return m;
}

K err_name() {
  size_t n = err_len();
  // Steps over the leading quote: "'type\n" has n = 6, and the scan stops at m = 4, giving "type".
  // An empty error gives an empty vector.
  const char* s = kerr.text + (n ? 1 : 0);
  size_t m = 0;
  while (n && m < n - 1 && s[m] != '\n') m++;
  return aCn(s, m);
}

// Caret-context block: the source line around pos (at most 64 bytes to the left and 65 from
// pos on, cut sides marked ".."), then a caret under pos counted in characters.
void eQ(const char* text, size_t len, size_t pos) {
  if (!kerr.r) kerr.r = kerr.text;
  uint32_t d = ++kerr.d;
  // Four blocks are written in full, the fifth call leaves only " ..", and later ones just count.
  if (d > 5) return;
  char* end = kerr.text + sizeof kerr.text;
  if (d == 5) {
    if (end - kerr.r >= 4) memcpy(kerr.r, " ..\n", 4), kerr.r += 4;
    return;
  }
  if (!text) len = 0;
  if (pos > len) pos = len;
  size_t lo = pos, c = 0;
  while (lo > 0 && pos - lo < 64 && text[lo - 1] != '\n' && text[lo - 1]) lo--;
  bool lcut = pos - lo == 64;
  // UTF-8 continuation bytes are not counted, so the caret lines up by characters.
  for (size_t i = lo; i < pos; i++) c += ((uint8_t)text[i] & 0xC0) != 0x80;
  size_t hi = pos;
  while (hi < len && hi - pos < 65 && text[hi] != '\n' && text[hi]) hi++;
  bool rcut = hi - pos == 65;
  size_t w = hi - lo;
  // The 5 covers the leading blank on both lines, two newlines and the caret. For "1+`a" at pos 1,
  // w = 4 and c = 1, so 10 bytes.
  if ((size_t)(end - kerr.r) < w + c + 5) return;  // never overflows: blocks are bounded
  char* o = kerr.r;
  *o++ = ' ';
  memcpy(o, text + lo, w);
  if (lcut) o[0] = o[1] = '.';
  if (rcut) o[w - 2] = o[w - 1] = '.';
  o += w;
  *o++ = '\n';
  memset(o, ' ', c + 1), o += c + 1;
  *o++ = '^';
  *o++ = '\n';
  kerr.r = o;
}

void eS(K src, size_t off) {
  const char* s = 0;
  size_t n = 0;
  if (src && !isimm(src) && tp(src) == T_CHAR) s = pC(src), n = nn(src);
  eD(s, n, off);
  eQ(s, n, off);
}

void eF_droplib() {
  if (!kerr.lo) return;
  // kerr.lo holds the offset plus one, so that 0 can mean no library blocks.
  kerr.r = kerr.text + kerr.lo - 1;
  kerr.d -= kerr.dl;
  kerr.dl = kerr.lo = 0;
}

void eF(K src, size_t off) {
  const char* s = 0;
  size_t n = 0;
  if (src && !isimm(src) && tp(src) == T_CHAR) s = pC(src), n = nn(src);
  if (s && src_is_lib(s)) {
    // Once a block from outside the library stands, library frames add nothing.
    if (kerr.d > kerr.dl) return;
    if (!kerr.lo) kerr.lo = (uint32_t)((kerr.r ? kerr.r : kerr.text) - kerr.text) + 1;
    eQ(s, n, off);
    kerr.dl++;
    return;
  }
  eF_droplib();  // the library's blocks give way to this one
  // at a query's keyword: the clause of it that failed
  size_t cs, ce;
  bool clause = srcmap_span(s, n, off, vm_depth(), &cs, &ce);
  eD_why(s, n, clause ? cs : off, clause ? ce : 0);
  if (clause) {
    // Below 4, the eQ call that follows still writes a full block, so diagnostics stop where the
    // blocks do.
    if (kerr.d < 4) eD_span(s, n, cs, ce);
    eQ(s, n, cs);
    return;
  }
  if (kerr.d < 4) eD(s, n, off);
  eQ(s, n, off);
}
