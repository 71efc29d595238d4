// display.cpp: display text of data values (kst) written into one growing char vector, the
// operand-parenthesising rule, quoted char vectors and symbols, and the string verb (str).
#include "runtime/text.h"
#include "runtime/numtext.h"
#include "runtime/display_impl.h"
#include "language/apply.h"
#include "runtime/interrupt.h"

const char* const KP_PLAIN[3] = {"", "", "qruvw"};
const char* const KP_KEY[3] = {"AC", "IFSDTNHJYE", "Mmqruvw"};
const char* const KP_ADV[3] = {"AC", "IFSDTNHJYE", "Mmpqw"};

// escape letter of each byte below 128 (0: written as is)
struct EscTab {
  uint8_t e[128];
  constexpr EscTab() : e() {
    e[0] = '0', e['\t'] = 't', e['\n'] = 'n', e['\r'] = 'r', e['"'] = '"', e['\\'] = '\\';
  }
};
static constexpr EscTab ESCT;
#define ESC ESCT.e

// ---- the text buffer -----------------------------------------------------------------------
bool Tb::put(const char* s, uint64_t n) {
  if (!n) return true;
  uint64_t m = (uint64_t)nn(t) + n;
  if (m > lim) { cut = true; return false; }
  if (m >= ((uint64_t)1 << 32)) { ez0(); return false; }
  uint32_t o = nn(t);
  t = aa((uint32_t)m, t);
  memcpy(pC(t) + o, s, n);
  return true;
}
bool Tb::room(uint64_t n, char** p) {  // reserve n bytes at the end; caller trims with used()
  if (stop_pending()) { err0("stop"); return false; }  // Ctrl-C while a big value is written
  uint64_t m = (uint64_t)nn(t) + n;
  if (m > lim) { cut = true; return false; }
  if (m >= ((uint64_t)1 << 32)) { ez0(); return false; }
  uint32_t o = nn(t);
  t = aa((uint32_t)m, t);
  *p = pC(t) + o;
  return true;
}
void Tb::used(char* end) { HD(t)->n = (uint32_t)(end - pC(t)); }

// n items joined by blanks, written in runs of up to 256 into reserved room (item writes at
// most w bytes and returns its end)
template <class W> static bool wrun(Tb& b, uint64_t n, int w, W item) {
  for (uint64_t i = 0; i < n;) {
    uint64_t m = n - i < 256 ? n - i : 256;
    char* p;
    if (!b.room(m * (uint64_t)(w + 1), &p)) return false;
    for (uint64_t e = i + m; i < e; i++) {
      if (i) *p++ = ' ';
      p = item(p, i);
    }
    b.used(p);
  }
  return true;
}
// ---- counts and the parenthesising rule ----------------------------------------------------
// item count of kp: lists and vectors their count, a range its length, a table its rows,
// a dict the count of its values (recursively), anything else 1
static uint64_t kpn(K x) {
  for (;;) {
    int t = tp(x);
    if (t == T_RANGE) return (uint64_t)(pJ(x)[1] - pJ(x)[0]);
    if (t == T_DICT) { x = pK(x)[1]; continue; }
    if (t == T_TABLE) {
      K c = pK(x)[1];
      if (tp(c) != T_LIST || !nn(c)) return 0;
      x = pK(c)[0];
      continue;
    }
    if (t < T_TABLE) return nn(x);
    return 1;
  }
}
static bool has(const char* set, char c) { return c && strchr(set, c); }
bool kp_needs(K x, const char* A, const char* B, const char* C) {
  char L = TS[tp(x)];
  if (has(C, L)) return true;
  if (!has(A, L) && !has(B, L)) return false;
  uint64_t n = kpn(x);
  return (has(A, L) && n == 1) || (has(B, L) && n < 2);
}

bool wkp(Tb& b, K x, const char* const* S, int d) {
  if (kp_needs(x, S[0], S[1], S[2])) return b.put("(", 1) && wk(b, x, d) && b.put(")", 1);
  if (tp(x) != T_PROJ) return wk(b, x, d);
  // a projection in infix form (2+) would take what follows as its argument (,2+ reads back
  // as , applied to 2+ ...): it is parenthesised unless its text ends with "]"
  uint32_t o = nn(b.t);
  if (!wk(b, x, d)) return false;
  if (nn(b.t) == o || pC(b.t)[nn(b.t) - 1] == ']') return true;
  K t = aCn(pC(b.t) + o, nn(b.t) - o);
  HD(b.t)->n = o;
  bool ok = b.put("(", 1) && b.put(pC(t), nn(t)) && b.put(")", 1);
  m0(t);
  return ok;
}

// left-operand text: the key rule, except that an empty general list is parenthesised only
// when its text does not start with "("
bool wkl(Tb& b, K x, int d) {
  if (tp(x) == T_LIST && !nn(x)) {
    K p = pK(x)[0];
    if (!p || (tp(p) == T_CHAR && !nn(p))) return b.put("()", 2);
    return b.put("(", 1) && wk(b, x, d) && b.put(")", 1);
  }
  return wkp(b, x, KP_KEY, d);
}

// ---- quoted texts ----------------------------------------------------------------------------
static bool wquoted(Tb& b, const uint8_t* s, uint64_t n) {
  uint64_t e = 0;
  for (uint64_t i = 0; i < n; i++) e += s[i] < 128 && ESC[s[i]];
  char* p;
  if (!b.room(n + e + 2, &p)) return false;
  *p++ = '"';
  for (uint64_t i = 0; i < n; i++) {
    uint8_t c = s[i];
    if (c < 128 && ESC[c]) *p++ = '\\', *p++ = (char)ESC[c];
    else *p++ = (char)c;
  }
  *p++ = '"';
  b.used(p);
  return true;
}
static const char HEXD[] = "0123456789abcdef";
bool wchars(Tb& b, const uint8_t* s, uint64_t n) {
  // a text that would pass the bound is written as its head, then the buffer is cut
  uint64_t left = b.lim > nn(b.t) ? b.lim - nn(b.t) : 0;
  bool over = 2 * n + 2 > left;
  if (over) n = left > 2 ? (left - 2) / 2 : 0;
  if (over && !n) { b.cut = true; return false; }
  bool h = false;
  for (uint64_t i = 0; i < n && !h; i++) h = s[i] > 126 || (s[i] < 32 && !ESC[s[i]]);
  if (!h) {
    if (!wquoted(b, s, n)) return false;
  } else {
    char* p;
    if (!b.room(2 + 2 * n, &p)) return false;
    *p++ = '0', *p++ = 'x';
    for (uint64_t i = 0; i < n; i++) *p++ = HEXD[s[i] >> 4], *p++ = HEXD[s[i] & 15];
    b.used(p);
  }
  if (over) b.cut = true;
  return !over;
}

// the identifier scanner's rule: ASCII letters and digits, two-byte sequences led by 0xD0/0xD1
static bool plain_name(const uint8_t* s, size_t n) {
  if (!n) return true;
  uint8_t c = s[0];
  bool letter = (c | 32) >= 'a' && (c | 32) <= 'z';
  if (!letter && c != 0xD0 && c != 0xD1) return false;
  for (size_t i = 0; i < n;) {
    c = s[i];
    if (((c | 32) >= 'a' && (c | 32) <= 'z') || (c >= '0' && c <= '9')) i++;
    else if ((c == 0xD0 || c == 0xD1) && i + 1 < n && (s[i + 1] & 0xC0) == 0x80) i += 2;
    else return false;
  }
  return true;
}
bool wsym(Tb& b, int32_t id) {
  const uint8_t* s = (const uint8_t*)su(id);
  size_t n = sulen(id);
  char tmp[8];
  if (id >= 0) { memcpy(tmp, s, n); s = (const uint8_t*)tmp; }  // the ring slot may be reused
  if (!b.put("`", 1)) return false;
  if (plain_name(s, n)) return b.put((const char*)s, n);
  return wquoted(b, s, n);
}

// ---- numbers and temporal values -----------------------------------------------------------
static bool wl(Tb& b, int64_t v) { char t[24]; return b.put(t, sl(t, v) - t); }
static bool wf(Tb& b, uint64_t bits) { char t[32]; return b.put(t, sf(t, bits) - t); }

static int64_t tval(K x, int t, uint64_t i) {  // item i of a temporal vector, sign-extended
  return (t == T_TSTAMP || t == T_TSPAN) ? pJ(x)[i] : (int64_t)pI(x)[i];
}
static bool tnull(int t, int64_t v) {
  return (t == T_TSTAMP || t == T_TSPAN || t == T_TSTAMPA || t == T_TSPANA) ? v == NJ : v == NI32;
}
// display text of one temporal value of atom type at (33-39), month without its "m"
static char* wtemp(char* p, int at, int64_t v) {
  switch (at) {
    case T_DATEA: return sdt(p, v);
    case T_TIMEA: return stm(p, v);
    case T_TSTAMPA: return snp(p, v);
    case T_MINUTEA: return smn(p, v);
    case T_SECONDA: return ssc(p, v);
    case T_MONTHA: return smo(p, v);
    default: return ssp(p, v);
  }
}
int64_t tatom(K x) {
  int t = tp(x);
  return (t == T_TSTAMPA || t == T_TSPANA) ? bxj(x) : (int64_t)ip(x);
}
// a temporal atom with the display flag: 0Nd for nulls, month with "m"
bool wtatom(Tb& b, int at, int64_t v) {
  char t[48], *p = t;
  if (tnull(at, v)) *p++ = '0', *p++ = 'N', *p++ = TNULL[at - 33];
  else {
    p = wtemp(p, at, v);
    if (at == T_MONTHA) *p++ = 'm';
  }
  return b.put(t, p - t);
}

static const char* const TNAME[7] = {"date", "time", "timestamp", "minute", "second", "month",
                                     "timespan"};

static bool wtvec(Tb& b, K x, int t) {
  uint64_t n = nn(x);
  int at = t + 22;
  if (!n) return b.put("`", 1) && b.put(TNAME[t - 11], strlen(TNAME[t - 11])) && b.put("$()", 3);
  if (n == 1) return b.put(",", 1) && wtatom(b, at, tval(x, t, 0));
  bool alln = true;
  bool ok = wrun(b, n, 40, [&](char* p, uint64_t i) {
    int64_t v = tval(x, t, i);
    if (tnull(at, v)) { p[0] = '0', p[1] = 'N'; return p + 2; }
    alln = false;
    return wtemp(p, at, v);
  });
  if (!ok) return false;
  if (t == T_MONTH || alln) return b.put(&TNULL[at - 33], 1);
  return true;
}

// integer item i of an int vector of any storage width, or of a bit-packed bool vector
static int64_t ival(K x, int t, uint64_t i) {
  switch (t) {
    case T_BOOL: return (pG(x)[i >> 3] >> (i & 7)) & 1;
    case T_BYTE: return pB(x)[i];
    case T_SHORT: return pH(x)[i];
    case T_INT: return pI(x)[i];
    default: return pJ(x)[i];
  }
}
static bool wivec(Tb& b, K x, int t) {
  uint64_t n = nn(x);
  if (!n) return b.put("!0", 2);
  if (n == 1 && !b.put(",", 1)) return false;
  return wrun(b, n, 20, [&](char* p, uint64_t i) { return sl(p, ival(x, t, i)); });
}
static bool wrange(Tb& b, K x) {
  int64_t a = pJ(x)[0], n = pJ(x)[1] - a;
  if (n == 1 && !b.put(",", 1)) return false;
  return wrun(b, (uint64_t)n, 20, [&](char* p, uint64_t i) { return sl(p, a + (int64_t)i); });
}
static bool wfvec(Tb& b, K x) {
  uint64_t n = nn(x);
  if (!n) return b.put("0#0n", 4);
  if (n == 1 && !b.put(",", 1)) return false;
  const uint64_t* u = (const uint64_t*)pJ(x);
  return wrun(b, n, 24, [&](char* p, uint64_t i) { return sf(p, u[i]); });
}

// ---- tqh and lists ----------------------------------------------------------------------------
int tqh(K x) {
  if (isimm(x) || HD(x)->type != T_LIST || nn(x) < 2) return 0;
  int t0 = tp(pK(x)[0]);
  if (!is_temporal_atom(t0)) return 0;
  for (uint32_t i = 1; i < nn(x); i++)
    if (tp(pK(x)[i]) != t0) return 0;
  return 1;
}

static bool wlist(Tb& b, K x, int d) {
  uint32_t n = nn(x);
  if (!n) {
    K p = pK(x)[0];
    if (!p || (tp(p) == T_CHAR && !nn(p))) return b.put("()", 2);
    if (p == NIL) return b.put("0#,(::)", 7);
    return b.put("0#,", 3) && wkp(b, p, KP_PLAIN, d);
  }
  if (n == 1) return b.put(",", 1) && wkp(b, pK(x)[0], KP_PLAIN, d);
  if (tqh(x)) {
    for (uint32_t i = 0; i < n; i++)
      if ((i && !b.put(" ", 1)) || !wk(b, pK(x)[i], d)) return false;
    return true;
  }
  if (!b.put("(", 1)) return false;
  for (uint32_t i = 0; i < n; i++) {
    if (stop_pending()) { err0("stop"); return false; }
    if ((i && !b.put(";", 1)) || !wk(b, pK(x)[i], d)) return false;
  }
  return b.put(")", 1);
}

static bool wdict(Tb& b, K keys, K vals, int d) {
  return wkl(b, keys, d) && b.put("!", 1) && wkp(b, vals, KP_PLAIN, d);
}

// ---- the writer ----------------------------------------------------------------------------
bool wk(Tb& b, K x, int d) {
  if (++d > KST_MAX_DEPTH) { es0(); return false; }
  // a chain of one-item lists (,,,1) is written in a loop, at any depth
  while (tp(x) == T_LIST && nn(x) == 1 && tp(pK(x)[0]) != T_PROJ &&
         !kp_needs(pK(x)[0], KP_PLAIN[0], KP_PLAIN[1], KP_PLAIN[2])) {
    if (!b.put(",", 1)) return false;
    x = pK(x)[0];
  }
  int t = tp(x);
  switch (t) {
    case T_LIST: return wlist(b, x, d);
    case T_RANGE: return wrange(b, x);
    case T_BOOL: case T_BYTE: case T_SHORT: case T_INT: case T_LONG: return wivec(b, x, t);
    case T_FLOAT: return wfvec(b, x);
    case T_CHAR:
      if (nn(x) == 1) return b.put(",", 1) && wchars(b, pG(x), 1);
      return wchars(b, pG(x), nn(x));
    case T_SYM: {
      uint32_t n = nn(x);
      if (!n) return b.put("0#`", 3);
      if (n == 1 && !b.put(",", 1)) return false;
      for (uint32_t i = 0; i < n; i++)
        if (!wsym(b, pI(x)[i])) return false;
      return true;
    }
    case T_TABLE: return b.put("+", 1) && wdict(b, pK(x)[0], pK(x)[1], d);
    case T_DICT: return wdict(b, pK(x)[0], pK(x)[1], d);
    case T_IA: return wl(b, ip(x));
    case T_JA: return wl(b, bxj(x));
    case T_FA: return wf(b, (uint64_t)bxj(x));
    case T_CA: { uint8_t c = (uint8_t)x; return wchars(b, &c, 1); }
    case T_SA: return wsym(b, ip(x));
    default:
      if (is_temporal_atom(t)) return wtatom(b, t, tatom(x));
      if (is_temporal_vec(t)) return wtvec(b, x, t);
      return wfn(b, x, d);
  }
}

// whether x nests deeper than max lists of two items or more, dicts and tables (a chain of
// one-item lists counts for nothing, as wk writes it in a loop), looking at no more than
// *budget values; wk counts at least these levels
static bool deeper(K x, int d, int max, uint64_t* budget) {
  for (;;) {
    if (isimm(x) || !*budget) return false;
    --*budget;
    int t = tp(x);
    if (t == T_LIST && nn(x) == 1) { x = pK(x)[0]; continue; }
    if (t != T_LIST && t != T_DICT && t != T_TABLE) return false;
    if (++d > max) return true;
    if (t != T_LIST) return deeper(pK(x)[0], d, max, budget) || deeper(pK(x)[1], d, max, budget);
    for (uint32_t i = 0; i < nn(x); i++)
      if (deeper(pK(x)[i], d, max, budget)) return true;
    return false;
  }
}
bool kst_too_deep(K x) {
  uint64_t budget = (uint64_t)1 << 22;
  return deeper(x, 0, KST_MAX_DEPTH, &budget);
}

// ---- entry points ----------------------------------------------------------------------------
static K finish(Tb& b, bool ok) {
  if (ok) return b.t;
  m0(b.t);
  return 0;
}
K kst(K x) {
  if (tp(x) == T_LAMBDA) {  // its source text, shared
    K s = mR(pK(x)[0]);
    m0(x);
    return s;
  }
  Tb b;
  bool ok = wk(b, x, 0);
  m0(x);
  return finish(b, ok);
}
K kT1(K x) {
  Tb b;
  bool ok;
  if (tp(x) == T_LIST) ok = b.put(",", 1) && wkp(b, pK(x)[0], KP_PLAIN, 0);
  else ok = wk(b, x, 0);  // a one-item vector: its kst text starts with ","
  m0(x);
  return finish(b, ok);
}
K kp(K x, const char* A, const char* B, const char* C) {
  const char* S[3] = {A ? A : "", B ? B : "", C ? C : ""};
  Tb b;
  bool ok = wkp(b, x, S, 0);
  m0(x);
  return finish(b, ok);
}
K kl(K x) {
  Tb b;
  bool ok = wkl(b, x, 0);
  m0(x);
  return finish(b, ok);
}
K par(K x) {
  Tb b;
  bool ok = b.put("(", 1) && b.put(pC(x), nn(x)) && b.put(")", 1);
  m0(x);
  return finish(b, ok);
}
K kss_(K x) {
  Tb b;
  bool ok = wchars(b, pG(x), nn(x));
  m0(x);
  return finish(b, ok);
}

// ---- the string verb -----------------------------------------------------------------------
static thread_local int str_depth;

static K stra(K x) {  // text of an atom or function value (consumed)
  int t = tp(x);
  char s[48], *p = s;
  switch (t) {
    case T_IA: p = sl(s, ip(x)); break;
    case T_JA: p = sl(s, bxj(x)); m0(x); break;
    case T_FA: p = sf(s, (uint64_t)bxj(x)); m0(x); break;
    case T_CA: s[0] = (char)x, p = s + 1; break;
    case T_SA: {
      const char* q = su(ip(x));
      return aCn(q, sulen(ip(x)));
    }
    default:
      if (is_temporal_atom(t)) {
        int64_t v = tatom(x);
        m0(x);
        if (!tnull(t, v)) p = wtemp(s, t, v);
        break;
      }
      return kst(x);  // function values
  }
  return aCn(s, p - s);
}

// empty input: a list with the text of the fill item as its prototype
static K strempty(K x, K fill) {
  K p = str(fill);
  m0(x);
  if (!p) return 0;
  K r = an(0, T_LIST);
  pK(r)[0] = p;
  return r;
}

K str(K x) {
  int t = tp(x);
  if (t >= T_IA) return stra(x);
  if (++str_depth > KST_MAX_DEPTH) { str_depth--; m0(x); return es0(); }
  K r = 0;
  if (t == T_LIST) {
    uint32_t n = nn(x);
    if (!n) r = strempty(x, mR(pK(x)[0] ? pK(x)[0] : ce[T_CHAR]));
    else {
      x = mut(x);
      r = x;
      for (uint32_t i = 0; i < n; i++) {
        K y = str(pK(x)[i]);
        pK(x)[i] = y ? y : NIL;
        if (!y) { m0(x); r = 0; break; }
      }
    }
  } else if (t == T_DICT) {
    K k, v = kv(&k, x);
    v = str(v);
    if (v) r = mkDict(k, v);
    else m0(k);
  } else if (t == T_TABLE) {
    r = e1f(str, x);
  } else {  // vectors and ranges: a list of the items' texts
    uint64_t n = t == T_RANGE ? (uint64_t)(pJ(x)[1] - pJ(x)[0]) : nn(x);
    if (!n) r = strempty(x, mR(cn[t]));
    else {
      r = an((uint32_t)n, T_LIST);
      for (uint64_t i = 0; i < n; i++) {
        char s[48], *p = s;
        K y;
        switch (t) {
          case T_RANGE: p = sl(s, pJ(x)[0] + (int64_t)i); y = 0; break;
          case T_BOOL: case T_BYTE: case T_SHORT: case T_INT: case T_LONG:
            p = sl(s, ival(x, t, i)); y = 0; break;
          case T_FLOAT: p = sf(s, (uint64_t)pJ(x)[i]); y = 0; break;
          case T_CHAR: s[0] = pC(x)[i], p = s + 1; y = 0; break;
          case T_SYM: y = aCn(su(pI(x)[i]), sulen(pI(x)[i])); break;
          default: {
            int64_t v = tval(x, t, i);
            if (!tnull(t + 22, v)) p = wtemp(s, t + 22, v);
            y = 0;
          }
        }
        pK(r)[i] = y ? y : aCn(s, p - s);
      }
      m0(x);
    }
  }
  str_depth--;
  return r;
}
