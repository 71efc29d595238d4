// parse.cpp: the parser: statements, expressions (right to left, no precedence), lambdas with
// named or implicit parameters, projections, trains, keyword forms and table literals, with
// source positions in the nodes, nesting limits and the parse diagnostic.
#include "language/parse.h"
#include "language/lex.h"
#include "language/compile.h"
#include "runtime/diag.h"
#include "runtime/globals.h"
#include "runtime/srcloc.h"
#include "runtime/srcmap.h"

static int32_t spine;  // expression levels open (the right-hand recursion included)
static uint32_t errpos;
static uint8_t cfail;  // the failure came from the compiler, which reported it itself

// While a q-sql rewrite is parsed, positions are offsets in the text the user wrote: smap is
// the rewrite's map and s0m the offset of s0 in the user's text (a place inside a query's form
// stands for its clause or its keyword). Inside a lambda written in a clause smap is 0.
static const SrcMap* smap;
static uint32_t s0m;
static uint32_t moff(const char* p) {
  uint32_t o;
  bool ex;
  if (!srcmap_at(smap, p, &o, &ex) || o < s0m) return (uint32_t)(p - sc.s0);
  return o - s0m;
}
static inline uint32_t off(const char* p) { return smap ? moff(p) : (uint32_t)(p - sc.s0); }

static K L1(K a, uint32_t pos) { K r = an(1, T_LIST); pK(r)[0] = a; setnpos(r, pos); return r; }
static K L2(K a, K b, uint32_t pos) {
  K r = an(2, T_LIST);
  pK(r)[0] = a, pK(r)[1] = b;
  setnpos(r, pos);
  return r;
}
static K L3(K a, K b, K c, uint32_t pos) {
  K r = an(3, T_LIST);
  pK(r)[0] = a, pK(r)[1] = b, pK(r)[2] = c;
  setnpos(r, pos);
  return r;
}
static K lpush(K l, K x) {
  uint32_t n = nn(l);
  l = aa(n + 1, l);
  pK(l)[n] = x;
  return l;
}
static K name1(const char* s, size_t n, uint32_t pos) {
  K r = an(1, T_SYM);
  pI(r)[0] = usn(s, n);
  setnpos(r, pos);
  return r;
}
static K name2(const char* a, const char* b, uint32_t pos) {
  K r = an(2, T_SYM);
  pI(r)[0] = us(a), pI(r)[1] = us(b);
  setnpos(r, pos);
  return r;
}

static inline void skipb() { while (isblank_((unsigned char)*sc.s)) sc.s++; }

// the preceding non-blank byte (spaces and tabs skipped), or 0 at the start of the text
static int prevnb(const char* p) {
  while (p > sc.t0 && (p[-1] == ' ' || p[-1] == '\t')) p--;
  return before(p);
}

static bool isparm(const char* s, size_t n) {
  if (!sc.pfrm) return false;
  for (uint32_t i = 0; i < nn(sc.pfrm); i++) {
    int32_t id = pI(sc.pfrm)[i];
    if (sulen(id) == n && !memcmp(su(id), s, n)) return true;
  }
  return false;
}

// the name is assigned in the body of the lambda being parsed (name: or a compound name+:),
// outside its nested lambdas: a local, which a global function of the same name never
// makes infix, wherever in the body the assignment stands
static bool islocal(const char* s, size_t n) {
  if (!sc.lam) return false;
  int d = 0;
  for (const char* p = sc.lam; *p; p++) {
    unsigned char c = (unsigned char)*p;
    if (c == '"') {
      for (p++; *p && *p != '"'; p++)
        if (*p == '\\' && p[1]) p++;
      if (!*p) return false;
      continue;
    }
    if (c == '/' && (p == sc.lam || p[-1] == ' ' || p[-1] == '\t' || p[-1] == '\n')) {
      while (p[1] && p[1] != '\n') p++;
      continue;
    }
    if (c == '{') { d++; continue; }
    if (c == '}') { if (--d == 0) return false; continue; }
    if (!isid0(c) || p[-1] == '`' || p[-1] == '.' || isidc((unsigned char)p[-1])) continue;
    const char* e = p;
    while (isidc((unsigned char)*e)) e++;
    bool hit = d == 1 && (size_t)(e - p) == n && !memcmp(p, s, n) && *e != '.';
    p = e - 1;
    if (!hit) continue;
    while (isblank_((unsigned char)*e)) e++;
    if (*e != ':' && *e && strchr("+-*%&|<>=~!,^#_$?@", *e)) e++;
    if (*e == ':' && e[1] != ':') return true;
  }
  return false;
}

static K pm(K x) {
  if (!x) return x;
  if (isimm(x)) {
    int t = tp(x);
    if (t == T_VERB2) return av1(ip(x));
    if (t == T_SA) {
      int32_t id = ip(x);
      const char* s = su(id);
      size_t n = sulen(id);
      if (n && ((unsigned char)s[0] & 0x80) && s[n - 1] != ':' && n < 62) {
        char b[64];
        memcpy(b, s, n), b[n] = ':';
        return asym(usn(b, n + 1));
      }
    }
    return x;
  }
  int t = tp(x);
  if (t == T_SYM && nn(x) == 1) {
    K a = pm(asym(pI(x)[0]));
    if (ip(a) != pI(x)[0]) { uint32_t p = npos(x); x = mut(x); pI(x)[0] = ip(a); setnpos(x, p); }
    return x;
  }
  if (t == T_LIST && nn(x) >= 2 && pK(x)[0] == PT_COMP) {
    uint32_t p = npos(x);
    x = mut(x);
    uint32_t n = nn(x);
    pK(x)[n - 1] = pm(pK(x)[n - 1]);
    setnpos(x, p);
  }
  return x;
}

static K pe(K left, int* flag);
static K pb(K first, int close);

// ---- infix names ----------------------------------------------------------------------------
static bool infixword(const char* s, size_t n) {
  static const char* const W[] = {"in", "within", "like", "lj", "ij", "uj", "aj", "aj0", "wj",
                                  "wj1", "pj", "ej", "cross", "inter", "union", "except", "ss",
                                  "sv", "vs", "xasc", "xdesc"};
  for (const char* w : W) if (strlen(w) == n && !memcmp(w, s, n)) return true;
  return false;
}
static bool dyadglobal(const char* s, size_t n) {
  if (!n || n > 63) return false;
  int32_t slot = gfindk(gkeyn(s, n, 1));
  if (slot < 0) return false;
  K v = gval(slot);
  if (!v) return false;
  if (v == 0x1e0000000000001eull || v == 0x1e0000000000001full) return true;
  return !isimm(v) && is_func(tp(v)) && HD(v)->valence == 2;
}

// ---- lambdas ----------------------------------------------------------------------------------
K (*pk_cpl)(K text, K body, K params) = cpl;

static K lambda1(const char* lb);
static K lambda() {
  const char* lb = sc.s;
  const SrcMap* pm0 = smap;
  uint32_t s0m0 = s0m, lbo = 0;
  bool ex = false;
  // a lambda written where the user's text stands has its positions in that text; one written
  // in a clause of a query is read as it stands in the rewrite (its own bytes)
  if (smap && srcmap_at(smap, lb, &lbo, &ex) && ex) s0m = lbo;
  else smap = 0;
  K f = lambda1(lb);
  smap = pm0, s0m = s0m0;
  return f;
}

static K lambda1(const char* lb) {
  uint32_t k0 = sc.k;
  const char* s00 = sc.s0;
  const char* ppe0 = sc.ppe;
  K pf0 = sc.pfrm;
  const char* lam0 = sc.lam;
  uint32_t lbo = s0m;
  sc.k = 1;
  sc.s0 = lb;
  sc.lam = lb;
  sc.s++;
  K parms = 0;
  const char* q = sc.s;
  while (isblank_((unsigned char)*q)) q++;
  if (*q == '[') {
    sc.s = q + 1;
    parms = pSw(';', 1);
    if (*sc.s != ']' || !nn(parms)) { m0(parms); sc.s0 = s00, sc.k = k0, sc.lam = lam0; return ep0(); }
    if (nn(parms) > 8) { m0(parms); sc.s0 = s00, sc.k = k0, sc.lam = lam0; return ez0(); }
    sc.s++;
    sc.ppe = sc.s;
  }
  sc.pfrm = parms;
  K body = pb(PT_SEQ, '}');
  sc.pfrm = pf0;
  sc.lam = lam0;
  sc.ppe = ppe0;
  if (!body) { if (parms) m0(parms); sc.s0 = s00, sc.k = k0; return 0; }
  if (!parms) {
    uint32_t k = sc.k > 3 ? 3 : sc.k;
    parms = an(k, T_SYM);
    for (uint32_t i = 0; i < k; i++) pI(parms)[i] = us(i == 0 ? "x" : i == 1 ? "y" : "z");
  }
  K text;
  const char* at = lb;  // where its text stands in the text the user wrote
  uint32_t eo;
  bool ex;
  const SrcMap* am = srcmap_active();
  if (smap && srcmap_at(smap, sc.s, &eo, &ex) && eo >= lbo) {
    at = smap->in + lbo;
    text = aCn(at, eo - lbo);
    srcmap_note(text, lbo);
  } else {
    text = aCn(lb, (size_t)(sc.s - lb));
    const char* f = am ? srcmap_find(am, lb, nn(text)) : 0;
    if (f) at = f;
  }
  src_note(text, at);  // a lambda of a script being loaded: its diagnostics point into the script
  K f = pk_cpl(text, body, parms);
  if (!f) { cfail = 1; return 0; }  // s0 stays at the lambda's "{"
  sc.s0 = s00, sc.k = k0;
  return f;
}

// ---- table literals --------------------------------------------------------------------------
static inline void skipbn() { while (isblank_((unsigned char)*sc.s) || *sc.s == '\n') sc.s++; }

static K kocg(int close, uint32_t* count) {
  int32_t names[256];
  uint32_t n = 0;
  K ex = an(1, T_LIST);
  pK(ex)[0] = PT_MKL;
  skipbn();
  if (*sc.s == close) sc.s++;
  else for (;;) {
    skipbn();
    const char* b = sc.s;
    if (!isid0((unsigned char)*b)) { m0(ex); return ep0(); }
    if (n == 256) { m0(ex); return ez0(); }
    sc.s = pID(b);
    names[n] = usn(b, (size_t)(sc.s - b));
    skipbn();
    if (*sc.s != ':') { m0(ex); return ep0(); }
    sc.s++;
    int fl = 0;
    K e = pe(0, &fl);
    if (!e) { m0(ex); return 0; }
    if (e == GAP) { m0(ex); return ep0(); }
    ex = lpush(ex, e);
    n++;
    skipbn();
    if (*sc.s == ';') { sc.s++; continue; }
    if (*sc.s == close) { sc.s++; break; }
    m0(ex);
    return ep0();
  }
  K nm = an(n, T_SYM);
  memcpy(pI(nm), names, 4 * (size_t)n);
  if (!n) { m0(ex); ex = mR(ce[T_LIST]); }
  *count = n;
  return L3(av2(5), L1(nm, 0), ex, 0);
}

static K table(uint32_t pos) {
  if (sc.pd >= PK_DEPTH) return ez0();  // a table literal nests like a parenthesis
  sc.s += 2;  // "(["
  uint32_t nk = 0, nv = 0;
  sc.pd++;
  K keys = kocg(']', &nk);
  K vals = keys ? kocg(')', &nv) : 0;
  sc.pd--;
  if (!keys) return 0;
  if (!vals) { m0(keys); return 0; }
  if (!nk) { m0(keys); return L2(av1(1), vals, pos); }
  return L3(av2(5), L2(av1(1), keys, pos), L2(av1(1), vals, pos), pos);
}

// ---- primaries --------------------------------------------------------------------------------
enum { NOUN = 0, VERB = 1, END = 2 };

static K keyword(int kw, uint32_t pos) {  // kw: 0 if, 1 do, 2 while; cursor on "["
  sc.s++;
  K a = pb(PT_SEQ, ']');
  if (!a) return 0;
  uint32_t n = nn(a);
  if (n < 2 || (n == 2 && pK(a)[1] == GAP)) { m0(a); return ep0(); }
  K c = pK(a)[1];
  if (kw == 0) {  // (if; c; (seq; s1; ...); ::)
    K body = an(n == 2 ? 2 : n - 1, T_LIST);
    pK(body)[0] = PT_SEQ;
    if (n == 2) pK(body)[1] = NIL;
    else for (uint32_t i = 2; i < n; i++) pK(body)[i - 1] = mR(pK(a)[i]);
    setnpos(body, pos);
    mR(c);
    m0(a);
    K r = an(4, T_LIST);
    pK(r)[0] = av2(16), pK(r)[1] = c, pK(r)[2] = body, pK(r)[3] = NIL;
    setnpos(r, pos);
    return r;
  }
  pK(a)[0] = kw == 1 ? PT_DO : PT_WHILE;
  if (n == 2) a = lpush(a, NIL);
  setnpos(a, pos);
  return a;
}

static K prim(int* kind) {
  const char* b = sc.s;
  unsigned char c = (unsigned char)*b;
  uint32_t pos = off(b);
  *kind = NOUN;
  switch (c) {
    case '[': {
      sc.s++;
      K r = pb(PT_SEQ, ']');
      if (r) setnpos(r, pos);
      return r;
    }
    case '{': return lambda();
    case '`': {
      K v = pSw('`', 0);
      if (!v) return 0;
      if (nn(v) == 1) { K a = asym(pI(v)[0]); m0(v); return a; }
      return L1(v, pos);
    }
    case '"': {
      K v = pC();
      if (v && nn(v) == 1) { K a = ac(pC(v)[0]); m0(v); return a; }
      return v;
    }
    case '(': {
      const char* q = b + 1;
      while (isblank_((unsigned char)*q)) q++;
      if (*q == ')') { sc.s = q + 1; return mR(ce[T_LIST]); }
      if (b[1] == '[') return table(pos);
      sc.s++;
      K r = pb(PT_MKL, ')');
      if (!r) return 0;
      if (nn(r) == 2) { K x = mR(pK(r)[1]); m0(r); return x; }
      if (nn(r) == 1) { m0(r); return mR(ce[T_LIST]); }
      setnpos(r, pos);
      return r;
    }
  }
  if (c == 'i' && b[1] == 'f' && b[2] == '[' && !isparm(b, 2)) { sc.s = b + 2; return keyword(0, pos); }
  if (c == 'd' && b[1] == 'o' && b[2] == '[' && !isparm(b, 2)) { sc.s = b + 2; return keyword(1, pos); }
  if (c == 'w' && !strncmp(b, "while[", 6) && !isparm(b, 5)) { sc.s = b + 5; return keyword(2, pos); }
  if (c == '.' && !isidc(before(b))) {
    if (!strncmp(b, ".z.s", 4) && !isidc((unsigned char)b[4])) { sc.s = b + 4; return name1(PK_SELF, sizeof PK_SELF - 1, pos); }
    if ((b[1] == 'Q' || b[1] == 'j' || b[1] == 'z' || b[1] == 'h') && b[2] == '.' &&
        isid0((unsigned char)b[3])) {
      bool call = b[1] == 'z' && strchr("pPnNdDtTzZ", b[3]) && !isidc((unsigned char)b[4]) &&
                  b[4] != ':' && b[4] != '[';
      sc.s = b + 1;
      K nm = pP();
      if (!nm) return 0;
      setnpos(nm, pos);
      return call ? L2(nm, NIL, pos) : nm;
    }
  }
  if (isid0(c)) {
    K nm = pP();
    if (!nm) return 0;
    setnpos(nm, pos);
    size_t n = (size_t)(sc.s - b);
    if (nn(nm) == 1 && n == 1) {
      if (c == 'y' && sc.k < 2) sc.k = 2;
      if (c == 'z' && sc.k < 3) sc.k = 3;
    }
    if (*sc.s != ':' && (infixword(b, n) || dyadglobal(b, n)) && !isparm(b, n) &&
        !ko_name_nonfn(b, n) && !islocal(b, n))
      *kind = VERB;
    return nm;
  }
  if (isdig_(c) && b[1] == ':') {
    if (c > '5') { sc.s = b; return ep0(); }
    int v = 20 + (c - '0');
    *kind = VERB;
    if (b[2] == ':') { sc.s = b + 3; return av1(v); }
    sc.s = b + 2;
    return av2(v);
  }
  if (c == '0' && b[1] == 'x') return lhex();
  if (isdig_(c) || negok(b)) return lnum();
  if ((c & 0x80) && c != 0xd0 && c != 0xd1) {
    *kind = VERB;
    K nm = lutf8();
    setnpos(nm, pos);
    return nm;
  }
  if ((c == '>' || c == '<') && (b[1] == '=' || (c == '<' && b[1] == '>')) && isopend(prevnb(b))) {
    sc.s = b + 2;
    *kind = VERB;
    return name2("Q", c == '>' ? "ge" : b[1] == '>' ? "ne" : "le", pos);
  }
  if (c == '\'' && b[1] != ':') {
    int p = prevnb(b);
    if (!p || p == '{' || p == '[' || p == '(' || p == ';' || p == '\n') {
      sc.s = b + 1;
      if (b[1] == '[') return name2("Q", "cmp", pos);
      *kind = VERB;
      return name2("Q", "sig", pos);
    }
  }
  int a = c == '\'' ? 0 : c == '/' ? 1 : c == '\\' ? 2 : -1;
  if (a >= 0) {
    *kind = VERB;
    if (b[1] == ':') { sc.s = b + 2; return aadv(a + 3); }
    sc.s = b + 1;
    return aadv(a);
  }
  int v = vglyph(c);
  if (v >= 0) {
    *kind = VERB;
    if (b[1] == ':') { sc.s = b + 2; return av1(v); }
    sc.s = b + 1;
    return av2(v);
  }
  *kind = END;
  return GAP;
}

// ---- expressions ------------------------------------------------------------------------------
static K pe_(K left, int* flag);

// every expression level counts towards the spine limit, so long infix chains and
// juxtapositions end in 'limit instead of exhausting the C stack
static K pe(K left, int* flag) {
  if (spine >= PK_SPINE) { m0(left); return ez0(); }
  spine++;
  K r = pe_(left, flag);
  spine--;
  return r;
}

// a comment at the cursor: skip it (false with 'parse for an unterminated block comment)
static bool comment() {
  const char* b = sc.s;
  if (b[1] == '\n') {  // block comment up to a line holding a single "\"
    for (const char* p = b + 1; *p; p++)
      if (p[0] == '\n' && p[1] == '\\' && (p[2] == '\n' || !p[2])) { sc.s = p + 2; return true; }
    return false;
  }
  while (*sc.s && *sc.s != '\n') sc.s++;
  return true;
}

static K pe_(K left, int* flag) {
  skipb();
  const char* b = sc.s;
  if (*b == '/' && (b == sc.t0 || before(b) == ' ' || before(b) == '\n')) {
    if (!comment()) { m0(left); return ep0(); }
    return left ? left : GAP;
  }
  if (*b == '\\' && b > sc.t0 && before(b) == ' ') {  // print form
    sc.s++;
    K x = pe(0, flag);
    if (!x) { m0(left); return 0; }
    *flag = 0;
    K r = L2(PT_PRINT, x, off(b));
    return left ? L2(pm(left), r, off(b)) : r;
  }
  int kind;
  uint32_t pos = off(b);
  K p = prim(&kind);
  if (!p) { m0(left); return 0; }
  if (kind == END) return left ? left : GAP;
  if (!isimm(p)) {  // a fresh literal carries its token's offset too (for carets on constants)
    int t = tp(p);
    if (t != T_LIST && t != T_SYM && t != T_LAMBDA && rcnt(p) == 1) setnpos(p, pos);
  }
  {
    const char* q = sc.s;
    while (isblank_((unsigned char)*q)) q++;
    if (q != sc.s && *q == '[') sc.s = q;
  }
  for (int np = 0;;) {
    int c = (unsigned char)*sc.s;
    int a = c == '\'' ? 0 : c == '/' ? 1 : c == '\\' ? 2 : -1;
    if (a < 0 && c != '[') break;
    if (sc.pd + ++np > PK_DEPTH) { m0(p); m0(left); return ez0(); }
    uint32_t ap = off(sc.s);
    if (a >= 0) {
      if (sc.s[1] == ':') a += 3, sc.s += 2;
      else sc.s++;
      p = L2(aadv(a), p, ap);
      kind = VERB;
      continue;
    }
    sc.s++;
    K r = pb(p, ']');
    if (!r) { m0(left); return 0; }
    setnpos(r, ap);
    if (nn(r) == 2) {
      if (pK(r)[1] == GAP) pK(r)[1] = NIL;
      K h = pK(r)[0];
      if (tp(h) == T_VERB2 && ip(h) >= 1 && ip(h) <= 15) r = lpush(r, GAP);
      else pK(r)[0] = pm(h);
    }
    p = r;
    kind = NOUN;
  }
  if (kind == NOUN) {
    // a noun that only passes itself on adds no level to the tree, so it is not counted
    K r = left ? pe(p, flag) : pe_(p, flag);
    if (!r) { m0(left); return 0; }
    if (!left) return r;
    if (*flag) return L3(PT_COMP, left, r, pos);
    return L2(pm(left), r, pos);
  }
  K r = pe(0, flag);
  if (!r) { m0(p); m0(left); return 0; }
  if (r == GAP) {
    *flag = 1;
    if (!left) return p;
    if (tp(p) == T_VERB1) { m0(p); m0(left); return ep0(); }
    return L3(p, left, GAP, pos);
  }
  int f = p == av2(0) ? 0 : *flag;
  *flag = f;
  if (left) return f ? L3(PT_COMP, L3(p, left, GAP, pos), r, pos) : L3(p, left, r, pos);
  return f ? L3(PT_COMP, pm(p), r, pos) : L2(pm(p), r, pos);
}

// items up to the close byte: (first; e1; ...). close '\n': one top-level line (only ";"
// separates); 0: a whole text; ")" "]" "}": both ";" and newlines separate, and empty items
// next to a newline are dropped. Consumes first.
static K pb(K first, int close) {
  K r = an(1, T_LIST);
  pK(r)[0] = first;
  bool afternl = false;
  K empty = close == ']' ? GAP : NIL;
  for (;;) {
    if (sc.pd >= PK_DEPTH) { m0(r); return ez0(); }
    sc.pd++;
    int fl = 0;
    K e = pe(0, &fl);
    sc.pd--;
    if (!e) { m0(r); return 0; }
    int c = (unsigned char)*sc.s;
    bool nlsep = close != '\n' && c == '\n';
    if (e != GAP) r = lpush(r, e);
    else if (close == '\n' || !(afternl || c == '\n')) r = lpush(r, empty);
    if (c == ';' || nlsep) { sc.s++; afternl = c == '\n'; continue; }
    if (close == '\n' || close == 0) {
      if (!c || (close == '\n' && c == '\n')) { if (c) sc.s++; break; }
    } else if (c == close) { sc.s++; break; }
    m0(r);
    return ep0();
  }
  if (nn(r) == 1 && close != ')') r = lpush(r, empty);
  return r;
}

// ---- entries ----------------------------------------------------------------------------------
uint32_t pk_errpos() { return errpos; }

K pk_(const char** cur, int term) {
  Scan saved = sc;  // a nested parse (a built-in function compiled on first use) keeps ours
  int32_t sp0 = spine;
  const SrcMap* pm0 = smap;
  uint32_t s0m0 = s0m;
  const char* t = *cur;
  sc = Scan{};
  sc.s = sc.s0 = sc.t0 = t;
  spine = 0;
  cfail = 0;
  // a text of the active rewrite: positions in the user's text
  bool ex;
  smap = srcmap_active();
  if (smap && !srcmap_at(smap, t, &s0m, &ex)) smap = 0;
  K r = pb(PT_SEQ, term ? '\n' : 0);
  *cur = sc.s;
  if (!r) {
    errpos = (uint32_t)(sc.s - sc.t0);
    uint32_t a, b;
    if (cfail) {
    } else if (smap && srcmap_at(smap, sc.s0, &a, &ex) && srcmap_at(smap, sc.s, &b, &ex) && b >= a) {
      eD(smap->in + a, smap->inl - a, b - a);
      eQ(smap->in + a, smap->inl - a, b - a);
    } else {
      size_t len = strlen(sc.s0), pos = (size_t)(sc.s - sc.s0);
      eD(sc.s0, len, pos);
      eQ(sc.s0, len, pos);
    }
  } else if (nn(r) == 2) {
    K x = mR(pK(r)[1]);
    m0(r);
    r = x;
  }
  sc = saved;
  spine = sp0;
  smap = pm0, s0m = s0m0;
  return r;
}

K pk(const char** cur, int term) {
  SyncLock l(&g_parse_mx);
  return pk_(cur, term);
}
