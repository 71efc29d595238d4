// display_fn.cpp: display text of function values: lambdas, projections (infix or bracket
// form), compositions, derived verbs, verb and adverb atoms, external functions.
#include "runtime/text.h"
#include "runtime/display_impl.h"

static const char VC[] = ":+-*%!&|<>=~,^#_$?@.";  // glyphs of verbs 0-19
static const char ADV[] = "'/\\':/:\\:";              // glyphs of adverbs 0-5, by start and length
static const uint8_t ADV_AT[6] = {0, 1, 2, 3, 5, 7}, ADV_N[6] = {1, 1, 1, 2, 2, 2};

// text of dyadic verb n (the monadic form appends ":")
static bool wverb(Tb& b, uint32_t n) {
  if (n < 20) return b.put(&VC[n], 1);
  if (n < 26) { char s[2] = {(char)('0' + n - 20), ':'}; return b.put(s, 2); }
  if (n == 26) return true;
  if (n == 30) return b.put("insert", 6);
  if (n == 31) return b.put("each", 4);
  return b.put("???", 3);  // internal idiom verbs have no source form
}
static bool wadverb(Tb& b, uint32_t a) {
  if (a < 6) return b.put(ADV + ADV_AT[a], ADV_N[a]);
  if (a == 30) return b.put("do", 2);
  if (a == 31) return b.put("while", 5);
  return b.put("???", 3);
}

static bool idch(uint8_t c) {
  return ((c | 32) >= 'a' && (c | 32) <= 'z') || (c >= '0' && c <= '9') || c >= 0x80;
}
// true when text L followed by text F would not read back as L then F: a name or number
// running into a name, number or "-"; anything before ":" (one token such as "+:" or "/:",
// or an assignment) or before "." (a float point or a dotted name); the empty symbol "`"
// before a name or number (they read as one symbol: `0 of 0:)
static bool fuses(const uint8_t* L, uint64_t nl, const uint8_t* F, uint64_t nf) {
  if (!nl || !nf) return false;
  uint8_t a = L[nl - 1], f = F[0];
  if (f == '.' || f == ':') return true;
  return (idch(a) && (idch(f) || f == '-')) || (a == '`' && idch(f));
}

static bool glyph(uint8_t c) { return c && strchr(":+-*%!&|<>=~,^#_$?@.'/\\", c); }

// a function's text before "[": compositions and infix projections are parenthesised, so that
// the bracket applies to the whole function
static bool wfhead(Tb& b, K f, int d) {
  int t = tp(f);
  if (t != T_COMP && t != T_PROJ) return wk(b, f, d);
  uint32_t o = nn(b.t);
  if (!wk(b, f, d)) return false;
  if (t == T_PROJ && nn(b.t) > o && pC(b.t)[nn(b.t) - 1] == ']') return true;
  K s = aCn(pC(b.t) + o, nn(b.t) - o);
  HD(b.t)->n = o;
  bool ok = b.put("(", 1) && b.put(pC(s), nn(s)) && b.put(")", 1);
  m0(s);
  return ok;
}

static bool wproj(Tb& b, K x, int d) {
  uint32_t n = nn(x);
  K f = pK(x)[0];
  int tf = tp(f);
  bool infix = n == 3 && pK(x)[2] == GAP && pK(x)[1] != GAP &&
               ((tf == T_VERB2 && ip(f) != 0) || tf == T_DERIVED);
  if (infix) {
    uint32_t o = nn(b.t);
    if (!wkl(b, pK(x)[1], d)) return false;
    Tb fb;
    if (!wk(fb, f, d)) { m0(fb.t); return false; }
    uint64_t nl = nn(b.t) - o;
    bool ok;
    if (nl && glyph(pG(b.t)[nn(b.t) - 1])) {  // a function text such as 2+ on the left
      K l = aCn(pC(b.t) + o, nl);
      HD(b.t)->n = o;
      ok = b.put("(", 1) && b.put(pC(l), nn(l)) && b.put(")", 1);
      m0(l);
      if (!ok) { m0(fb.t); return false; }
      nl += 2;
    }
    const uint8_t* L = pG(b.t) + o;
    if (!fuses(L, nl, pG(fb.t), nn(fb.t))) ok = b.put(pC(fb.t), nn(fb.t));
    else {  // F[L;]
      K l = aCn((const char*)L, nl);
      HD(b.t)->n = o;
      ok = b.put(pC(fb.t), nn(fb.t)) && b.put("[", 1) && b.put(pC(l), nn(l)) && b.put(";]", 2);
      m0(l);
    }
    m0(fb.t);
    return ok;
  }
  if (!wfhead(b, f, d) || !b.put("[", 1)) return false;
  for (uint32_t i = 1; i < n; i++) {
    if (i > 1 && !b.put(";", 1)) return false;
    if (pK(x)[i] != GAP && !wk(b, pK(x)[i], d)) return false;
  }
  return b.put("]", 1);
}

bool wfn(Tb& b, K x, int d) {
  switch (tp(x)) {
    case T_LAMBDA: { K s = pK(x)[0]; return b.put(pC(s), nn(s)); }
    case T_PROJ: return wproj(b, x, d);
    case T_COMP: return wk(b, pK(x)[0], d) && wk(b, pK(x)[1], d);
    case T_DERIVED: return wkp(b, pK(x)[0], KP_ADV, d) && wadverb(b, HD(x)->adverb);
    case T_VERB1:
      if ((ip(x) > 26 && ip(x) < 30) || (uint32_t)ip(x) > 31) return b.put("???", 3);
      return wverb(b, (uint32_t)ip(x)) && b.put(":", 1);
    case T_VERB2: return wverb(b, (uint32_t)ip(x));
    case T_ADVERB: return wadverb(b, (uint32_t)ip(x));
    default: return b.put("???", 3);
  }
}
