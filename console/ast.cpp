// ast.cpp: \ast: the expression rewritten through the q-sql hook, parsed, turned into display
// nodes (applications classified, literals described with their type, text queries split into
// their clauses) and printed as a framed header and an indented, coloured tree.
#include <stdarg.h>
#include <unistd.h>
#include "console/ast.h"
#include "language/parse.h"
#include "language/verbs.h"
#include "language/bytecode.h"
#include "runtime/globals.h"
#include <math.h>
#include <stdio.h>

// ---- labels, colours and names ------------------------------------------------------------------
static const char* const LABEL[22] = {
    "Node", "Block", "List", "Hook", "Fork", "Verb", "Verb", "Adverb", "Binary Op", "Projection",
    "Apply", "qSQL Select", "qSQL Exec", "qSQL Update", "qSQL Delete", "Clause", "Clause", "Var",
    "Scalar", "Vector", "Lambda", "Blank"};
// The colours are macros, not constants, because print_node and header paste them into format
// strings by literal concatenation.
#define C_VERB "\x1b[1;38;2;255;176;0m"
#define C_ADVERB "\x1b[1;38;2;240;185;95m"
#define C_QSQL "\x1b[1;38;2;225;150;120m"
#define C_TRAIN "\x1b[1;38;2;150;175;190m"
#define C_CLAUSE "\x1b[1;38;2;210;160;170m"
#define C_DIM "\x1b[2m"
#define C_OFF "\x1b[0m"
// Indexed by node kind, like LABEL. Entry 0 is null, so print_node tests it before use and prints
// such text plain.
static const char* const COLOUR[22] = {
    0, "\x1b[38;2;120;114;104m", "\x1b[1;38;2;175;185;120m", C_TRAIN, C_TRAIN, C_VERB, C_VERB,
    C_ADVERB, C_VERB, C_VERB, C_VERB, C_QSQL, C_QSQL, C_QSQL, C_QSQL, C_CLAUSE, C_CLAUSE,
    "\x1b[38;2;205;175;135m", "\x1b[38;2;170;185;135m", "\x1b[38;2;140;180;170m",
    "\x1b[1;38;2;190;150;180m", "\x1b[2;38;2;205;175;135m"};

// The values index LABEL and COLOUR, so all three must keep the same order and length. K_SELECT to
// K_WHERE must also stay consecutive, because qname subtracts K_SELECT to find its word. Zero is
// left for the root and doubles as "no match" in qsql_kind.
enum : uint32_t {
  K_BLOCK = 1, K_LIST, K_HOOK, K_FORK, K_VERBAPP, K_VERB, K_ADVERB, K_BINOP, K_PROJ, K_APPLY,
  K_SELECT, K_EXEC, K_UPDATE, K_DELETE, K_BY, K_WHERE, K_VAR, K_SCALAR, K_VECTOR, K_LAMBDA, K_BLANK
};

// glyphs where the view names a verb differently from its source glyph
static const char* glyph1(int v) {
  // Verbs 23 to 26 use this list instead of vrow, so 24 gives "imin". The index has no check here:
  // verb_name rejects anything outside 0 to 26 first.
  static const char* const g[4] = {"las", "imin", "imax", "::"};
  return v >= 23 ? g[v - 23] : vrow[v].glyph;
}
static const char* glyph2(int v) {
  static const char* const g[4] = {"3:", "4:", "mkl", "gap"};
  return v >= 23 ? g[v - 23] : vrow[v].glyph;
}
static void verb_name(K v, const char** glyph, const char** name) {
  int t = tp(v), n = ip(v);
  // Both glyph tables and vrow are indexed without further tests, so the type and the range are
  // settled here.
  if ((t != T_VERB1 && t != T_VERB2) || n < 0 || n > 26) { *glyph = "?", *name = "Unknown"; return; }
  *glyph = t == T_VERB1 ? glyph1(n) : glyph2(n);
  *name = t == T_VERB1 ? vrow[n].title1 : vrow[n].title2;
}
static void adverb_name(int a, const char** glyph, const char** name) {
  static const char* const g[6] = {"'", "/", "\\", "':", "/:", "\\:"};
  static const char* const m[6] = {"Each", "Over/Reduce", "Scan", "Each-Prior", "Each-Right", "Each-Left"};
  if (a < 0 || a > 5) { *glyph = "?", *name = "Unknown"; return; }
  *glyph = g[a], *name = m[a];
}
static const char* qname(uint32_t kind) {
  static const char* const q[6] = {"select", "exec", "update", "delete", "by", "where"};
  // Any kind outside the run from K_SELECT to K_WHERE gets the neutral word "query".
  return kind >= K_SELECT && kind <= K_WHERE ? q[kind - K_SELECT] : "query";
}

// ---- texts ----------------------------------------------------------------------------------------
static const char HEXD[] = "0123456789abcdef";

// Each pass builds one output unit of k bytes in u from take input bytes, then stores it whole or
// stops. Raw ESC bytes leave here as \x1b, so expression text can neither colour the terminal nor
// confuse the filter in aput.
size_t ast_esc(char* dst, size_t cap, const char* s, size_t n, int quote, size_t* used) {
  if (used) *used = 0;
  if (!cap) return 0;
  size_t o = 0;
  for (size_t i = 0; i < n; i++) {
    uint8_t c = (uint8_t)s[i];
    char u[8];
    size_t k = 0, take = 1;
    if (c == 0 || c == '\t' || c == '\n' || c == '\r')
      u[0] = '\\', u[1] = c == 0 ? '0' : c == '\t' ? 't' : c == '\n' ? 'n' : 'r', k = 2;
    else if (quote && (c == '"' || c == '\\')) u[0] = '\\', u[1] = (char)c, k = 2;
    else if (c < 32 || c == 127) u[0] = '\\', u[1] = 'x', u[2] = HEXD[c >> 4], u[3] = HEXD[c & 15], k = 4;
    else if (c == 0xC2 && i + 1 < n && (uint8_t)s[i + 1] >= 0x80 && (uint8_t)s[i + 1] < 0xA0) {
      // These two bytes are one character, so one escape stands for both: C2 9B becomes \x9b and
      // take is 2.
      uint8_t d = (uint8_t)s[i + 1];  // a C1 control: the 8-bit CSI and its kin
      u[0] = '\\', u[1] = 'x', u[2] = HEXD[d >> 4], u[3] = HEXD[d & 15], k = 4, take = 2;
    } else {
      // one whole UTF-8 character; a byte of a broken sequence is written as \xHH
      size_t m = c < 0x80 ? 1 : c < 0xC2 ? 0 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : c < 0xF5 ? 4 : 0;
      // A character whose bytes would run past n counts as broken, so nothing beyond the given
      // length is read.
      if (i + m > n) m = 0;
      // Every following byte must have the form 10xxxxxx. A mismatch sets m to 0, which ends the
      // loop and sends only the lead byte to the escape branch.
      for (size_t j = 1; j < m; j++)
        if (((uint8_t)s[i + j] & 0xC0) != 0x80) m = 0;
      if (m) memcpy(u, s + i, m), k = m, take = m;
      else u[0] = '\\', u[1] = 'x', u[2] = HEXD[c >> 4], u[3] = HEXD[c & 15], k = 4;
    }
    // One byte stays reserved for the NUL. Stopping before the copy keeps an escape or a character
    // from being split at the end.
    if (o + k > cap - 1) break;
    memcpy(dst + o, u, k);
    o += k;
    // The loop adds the remaining one, so a three-byte character advances i by two here.
    i += take - 1;
    // Updated only after a unit is stored, so after an early stop it still counts just the input
    // that was written. Callers compare it with the input length to decide whether to add "...".
    if (used) *used = i + 1;
  }
  dst[o] = 0;
  return o;
}

// at most cap-1 bytes of s, cut before a broken character
static void put_cut(char* dst, size_t cap, const char* s) {
  size_t n = strlen(s);
  // s[n] is the first byte left out. If it is a continuation byte the cut falls inside a
  // character, so n moves back to that character's lead byte: with cap 4, "ab" followed by a
  // three-byte character goes from n = 3 to 2 and keeps "ab". cap must be at least 1.
  if (n > cap - 1) {
    n = cap - 1;
    while (n && ((uint8_t)s[n] & 0xC0) == 0x80) n--;
  }
  memcpy(dst, s, n);
  dst[n] = 0;
}

static void float_text(char* b, size_t cap, double d) {
  if (isnan(d)) snprintf(b, cap, "0n");
  else if (isinf(d)) snprintf(b, cap, d > 0 ? "0w" : "-0w");
  else {
    snprintf(b, cap, "%g", d);
    // %g prints 3.0 as "3", which would read as an integer, so ".0" is added. Text that already
    // has a point or an exponent, such as "1e+20", is left alone.
    if (!strpbrk(b, ".eEnN")) strncat(b, ".0", cap - strlen(b) - 1);
  }
}

// ---- nodes -----------------------------------------------------------------------------------------
static AstNode OOM = {K_SCALAR, "<oom>", "", 0, 0, 0, 0, 0};
void* (*ast_alloc)(uint64_t n) = arena_alloc;

AstNode* ast_new(uint32_t kind, const char* text, const char* desc) {
  // the node and room for its first four children in one piece: a parent that could be had
  // can always hold some children
  AstNode* n = (AstNode*)ast_alloc(sizeof(AstNode) + 4 * sizeof(AstNode*));
  // On failure every caller gets the same static node, so code that writes to a fresh node
  // compares it with &OOM first.
  if (!n) return &OOM;
  memset(n, 0, sizeof *n);
  // The child slots start right behind the node and are not cleared. Only the first nk of them may
  // be read.
  n->kids = (AstNode**)(n + 1), n->cap = 4;
  n->kind = kind;
  if (text) put_cut(n->text, sizeof n->text, text);
  if (desc) put_cut(n->desc, sizeof n->desc, desc);
  return n;
}

void ast_add_child(AstNode* p, AstNode* c) {
  // The shared out-of-memory node must never gain children. It is accepted as a child, though, and
  // then shows as "<oom>" in the tree.
  if (!p || p == &OOM || !c) return;
  if (p->nk == p->cap) {
    // ast_new starts cap at 4, so doubling always grows it: the fifth child moves the array to 8
    // slots. The old array is not freed singly; it goes when the arena is released.
    int32_t cap = p->cap * 2;
    AstNode** k = (AstNode**)ast_alloc(sizeof(AstNode*) * (uint64_t)cap);
    if (!k) return;  // the child is dropped
    if (p->nk) memcpy(k, p->kids, sizeof(AstNode*) * (uint64_t)p->nk);
    p->kids = k, p->cap = cap;
  }
  p->kids[p->nk++] = c;
}

// the text of symbol id as "`name" (or the bare name), escaped, appended at b[*o] within cap
static void put_sym(char* b, size_t cap, size_t* o, int32_t id, bool tick) {
  // The tick is written only if it and a NUL both fit, which keeps *o below cap and leaves ast_esc
  // at least one byte for its terminator.
  if (tick && *o + 1 < cap) b[(*o)++] = '`', b[*o] = 0;
  const char* s = su(id);
  *o += ast_esc(b + *o, cap - *o, s, sulen(id), 0);  // a name may hold a NUL
}

// ---- literals ---------------------------------------------------------------------------------------
static const char* vec_name(int t) {
  static const char* const v[8] = {"Boolean", "Byte", "Short", "Int", "Long", "Float", "Value", "Symbol"};
  // Relies on the eight type codes from T_BOOL to T_SYM being consecutive. The caller checks that
  // range.
  return v[t - T_BOOL];
}

static void vec_item(char* b, size_t cap, K v, uint32_t i) {
  switch (tp(v)) {
    // Booleans are packed eight to a byte, lowest bit first: item 10 is bit 2 of byte 1.
    case T_BOOL: snprintf(b, cap, "%d", (pG(v)[i >> 3] >> (i & 7)) & 1); break;
    case T_BYTE: snprintf(b, cap, "%d", pB(v)[i]); break;  // the 8-bit storage of integers
    case T_SHORT: snprintf(b, cap, "%d", pH(v)[i]); break;
    case T_INT: snprintf(b, cap, "%d", pI(v)[i]); break;
    case T_LONG: snprintf(b, cap, "%lld", (long long)pJ(v)[i]); break;
    case T_FLOAT: float_text(b, cap, pF(v)[i]); break;
    case T_SYM: { size_t o = 0; b[0] = 0; put_sym(b, cap, &o, pI(v)[i], true); break; }
    default: snprintf(b, cap, "?");
  }
}

// Describes a value without walking into it: strings and vectors show a shortened preview with
// their full length, atoms their value, and functions a glyph or a fixed placeholder. A type that
// matches nothing ends as "atom" with its tag number.
static AstNode* describe_leaf(K v) {
  char t[96], d[80];
  int ty = tp(v);
  if (ty == T_LIST && !nn(v)) return ast_new(K_VECTOR, "()", "(Empty List)");
  if (ty == T_CHAR) {
    // At most 90 bytes are considered; the loop below backs off to a character boundary, so
    // ast_esc does not take a cut character for broken UTF-8.
    uint32_t n = nn(v), m = n > 90 ? 90 : n;
    while (m < n && m && ((uint8_t)pC(v)[m] & 0xC0) == 0x80) m--;  // whole characters
    size_t o = 1, used;
    t[0] = '"';
    // The sizes fill t exactly: opening quote, 90 bytes of body, three dots, closing quote and NUL
    // make 96.
    o += ast_esc(t + 1, sizeof t - 5, pC(v), m, 1, &used);  // room kept for "..." and the quote
    // True when the string was longer than 90 bytes and also when escapes used up the room: 60
    // newlines need 120 bytes, so 45 are shown and the dots follow.
    if (used < n) memcpy(t + o, "...", 3), o += 3;
    t[o++] = '"', t[o] = 0;
    snprintf(d, sizeof d, "(String[%u])", n);
    return ast_new(K_VECTOR, t, d);
  }
  if (ty >= T_BOOL && ty <= T_SYM) {
    uint32_t n = nn(v), shown = 0;
    size_t o = 0;
    t[0] = 0;
    // Shows up to eight items, fewer if they are wide. Ten integers counting from 0 give "0 1 2 3
    // 4 5 6 7 ...".
    for (; shown < n && shown < 8; shown++) {
      char it[96];
      vec_item(it, sizeof it, v, shown);
      size_t k = strlen(it), sep = shown ? 1 : 0;
      if (o + sep + k > 91) break;  // " ..." must still fit in 95 bytes
      if (sep) t[o++] = ' ';
      // Copies the item's NUL as well, so t is a complete string whenever the loop stops.
      memcpy(t + o, it, k + 1);
      o += k;
    }
    // An empty typed vector looks like the empty list here; its description still gives the type.
    // If not even the first item fits, the dots stand alone.
    if (!n) strcpy(t, "()");
    else if (shown < n) strcpy(t + o, shown ? " ..." : "...");
    snprintf(d, sizeof d, "(%s Vector[%u])", vec_name(ty), n);
    return ast_new(K_VECTOR, t, d);
  }
  switch (ty) {
    case T_IA: snprintf(t, sizeof t, "%d", ip(v)); return ast_new(K_SCALAR, t, "(Int64)");
    case T_JA: snprintf(t, sizeof t, "%lld", (long long)bxj(v)); return ast_new(K_SCALAR, t, "(Int64)");
    case T_FA: float_text(t, sizeof t, bxf(v)); return ast_new(K_SCALAR, t, "(Float64)");
    case T_CA: {
      char c = (char)ip(v);
      t[0] = '"';
      // A single byte above 127 is not a whole UTF-8 character, so it appears as \xHH. The longest
      // result is two quotes around a four-byte escape.
      size_t o = 1 + ast_esc(t + 1, sizeof t - 2, &c, 1, 1);
      t[o++] = '"', t[o] = 0;
      return ast_new(K_SCALAR, t, "(Char)");
    }
    case T_SA: { size_t o = 0; put_sym(t, sizeof t, &o, ip(v), true); return ast_new(K_SCALAR, t, "(Symbol)"); }
    case T_LAMBDA: {
      // The source text is one of the lambda's items, so the count is checked before it is
      // fetched. Without usable text the node shows "{...}".
      K s = nn(v) > L_TEXT ? lam_text(v) : 0;
      if (!s || isimm(s) || tp(s) != T_CHAR) return ast_new(K_LAMBDA, "{...}", "(Lambda)");
      uint32_t n = nn(s), m = n > 92 ? 92 : n;
      while (m < n && m && ((uint8_t)pC(s)[m] & 0xC0) == 0x80) m--;
      // Cap 93 allows 92 bytes of text, which leaves room in t for "..." and the NUL.
      size_t used, o = ast_esc(t, 93, pC(s), m, 0, &used);
      if (used < n) strcpy(t + o, "...");
      return ast_new(K_LAMBDA, t, "(Lambda)");
    }
    case T_PROJ: return ast_new(K_VERB, "f[..]", "(Projection, runtime value)");
    case T_COMP: return ast_new(K_VERB, "f|g", "(Composition, runtime value)");
    case T_DERIVED: return ast_new(K_VERB, "f/", "(Derived Verb, runtime value)");
    case T_VERB1: case T_VERB2: {
      const char *g, *m;
      verb_name(v, &g, &m);
      snprintf(d, sizeof d, "(%s)", m);
      return ast_new(K_VERB, g, d);
    }
    case T_ADVERB: {
      const char *g, *m;
      adverb_name(ip(v), &g, &m);
      snprintf(d, sizeof d, "(%s)", m);
      return ast_new(K_ADVERB, g, d);
    }
  }
  if (is_temporal_atom(ty)) {
    static const char* const dd[7] = {"(Date, raw days)", "(Time, raw ms)", "(Timestamp, raw ns)",
                                      "(Minute, raw minutes)", "(Second, raw seconds)",
                                      "(Month, raw months)", "(Timespan, raw ns)"};
    // The raw count is printed without conversion to a calendar form. It may sit in the value
    // itself or in a box, hence the two ways to read it.
    long long p = isimm(v) ? (long long)ip(v) : (long long)bxj(v);
    snprintf(t, sizeof t, "%lld", p);
    // Relies on the seven temporal atom types following T_DATEA in the order of this table.
    return ast_new(K_SCALAR, t, dd[ty - T_DATEA]);
  }
  snprintf(d, sizeof d, "(tag=%d)", ty);
  return ast_new(K_SCALAR, "atom", d);
}

// ---- text queries ---------------------------------------------------------------------------------
// clause text s[0..n) trimmed of blanks and tabs; added under p as prefix + text when non-empty
static void add_clause(AstNode* p, uint32_t kind, const char* prefix, const char* s, size_t n,
                       const char* desc) {
  while (n && (*s == ' ' || *s == '\t')) s++, n--;
  while (n && (s[n - 1] == ' ' || s[n - 1] == '\t')) n--;
  // A clause of blanks alone adds no node.
  if (!n) return;
  char t[96];
  size_t o = strlen(prefix);
  memcpy(t, prefix, o);
  // Continues right after the prefix, which was copied without its NUL; ast_esc ends the string. A
  // clause too long for t is cut at a whole unit, with no dots.
  ast_esc(t + o, sizeof t - o, s, n, 0);
  ast_add_child(p, ast_new(kind, t, desc));
}

// Returns the first match lying wholly inside s to e, or null. The bounds are explicit, so the
// text needs no NUL.
static const char* find(const char* s, const char* e, const char* w) {
  size_t k = strlen(w);
  for (const char* p = s; p + k <= e; p++)
    if (!memcmp(p, w, k)) return p;
  return 0;
}

// Finds the clause words by plain text search and cuts the query at them. "select a by b from t
// where c>0" gives the children "Columns: a", "By: b", "From: t" and "Where: c>0".
static AstNode* ast_qsql_block(uint32_t kind, const char* s, size_t n) {
  const char* q = qname(kind);
  char d[80];
  snprintf(d, sizeof d, "(qSQL %s query)", q);
  AstNode* node = ast_new(kind, q, d);
  const char* e = s + n;
  while (s < e && *s == ' ') s++;
  size_t qn = strlen(q);
  const char* from = s;  // where the clause words are looked for
  // The query word is dropped only as a whole word, followed by a blank or the end; "selected"
  // stays part of the columns.
  if ((size_t)(e - s) >= qn && !memcmp(s, q, qn) && (s + qn == e || s[qn] == ' ')) {
    from = s += qn;  // the blank after the name still leads a clause word ("select by ...")
    while (s < e && *s == ' ') s++;
  }
  const char* w = find(from, e, " where ");
  const char* f = find(from, e, " from ");
  const char* b = find(from, e, " by ");
  // A " from " after " where " belongs to the filter text, so it does not open a source clause.
  if (f && w && f > w) f = 0;
  // The group-by clause can reach only to the first of from, where or the end. A " by " at or past
  // that point is ignored.
  const char* bend = f ? f : w ? w : e;
  if (b && b >= bend) b = 0;
  const char* cend = b ? b : f ? f : w ? w : e;
  const char* cd = kind == K_EXEC ? "(result expression)" : kind == K_UPDATE ? "(column assignments)"
                   : kind == K_DELETE ? "(columns to drop)" : "(projection list)";
  // In "select by a from t" the blanks before "by" are already skipped, so cend lies one byte
  // before s. The length is then taken as 0 and no column node appears.
  add_clause(node, K_VECTOR, "Columns: ", s, cend > s ? (size_t)(cend - s) : 0, cd);
  if (b) add_clause(node, K_BY, "By: ", b + 4, (size_t)(bend - b - 4), "(group-by clause)");
  if (f) add_clause(node, K_VAR, "From: ", f + 6, (size_t)((w ? w : e) - f - 6), "(source table)");
  if (w) add_clause(node, K_WHERE, "Where: ", w + 7, (size_t)(e - w - 7), "(row filter predicate)");
  return node;
}

// ---- the tree ---------------------------------------------------------------------------------------
static bool is_fn_value(K x) {
  int t = tp(x);
  // Relies on the function types forming one run from T_LAMBDA to T_ADVERB. NIL is excluded by
  // value, whatever its type code.
  return x != NIL && t >= T_LAMBDA && t <= T_ADVERB;
}

// the name a head stands for: the last part of a name, or a symbol atom; false when none
static bool head_name(K h, const char** nm) {
  if (tp(h) == T_SA) { *nm = su(ip(h)); return true; }
  // Only the last part counts, so a dotted name ending in "sel" is treated as a select just like
  // "sel" alone.
  if (!isimm(h) && tp(h) == T_SYM && nn(h)) { *nm = su(pI(h)[nn(h) - 1]); return true; }
  return false;
}

static uint32_t qsql_kind(const char* s) {
  static const struct { const char* n; uint32_t k; } q[] = {
      {"sel", K_SELECT}, {"qselect", K_SELECT}, {"exq", K_EXEC}, {"qexec", K_EXEC}, {"upd", K_UPDATE},
      {"qupd", K_UPDATE}, {"del", K_DELETE}, {"qby", K_BY}, {"qwhere", K_WHERE}};
  for (auto& e : q)
    if (!strcmp(s, e.n)) return e.k;
  return 0;
}

// from = 1 leaves out the head, for nodes whose text already names it; from = 0 shows the head as
// the first child. The increased depth is what bounds the recursion through ast_from_k_d.
static void add_args(AstNode* p, K v, uint32_t from, int depth) {
  for (uint32_t i = from; i < nn(v); i++) ast_add_child(p, ast_from_k_d(pK(v)[i], depth + 1));
}

// a query in functional form: the arguments without the head
static AstNode* qsql_fn(uint32_t k, K v, int depth) {
  char d[80];
  snprintf(d, sizeof d, "(qSQL %s \xe2\x80\x94 functional form)", qname(k));
  AstNode* r = ast_new(k, qname(k), d);
  add_args(r, v, 1, depth);
  return r;
}

// Classifies by head and length, and the first match wins: the list and sequence markers, a verb
// with an adverb, plain verbs, the functional q-sql forms, calls, then anything else. The caller
// handles lists of zero or one item, so n is at least 2.
static AstNode* application(K v, int depth) {
  uint32_t n = nn(v);
  K h = pK(v)[0];
  char d[80];
  bool gap = false;
  // An omitted argument anywhere turns a two-argument verb or a call into a projection.
  for (uint32_t i = 1; i < n; i++) gap |= pK(v)[i] == GAP;
  if (h == PT_MKL) {
    // Two or three items that are all function values form a train. One other item, or any other
    // count, makes it an ordinary list.
    bool train = n == 3 || n == 4;
    for (uint32_t i = 1; train && i < n; i++) train = is_fn_value(pK(v)[i]);
    AstNode* r = !train ? ast_new(K_LIST, "(...)", "(List Literal)")
                 : n == 3 ? ast_new(K_HOOK, "Hook", "(f g) \xe2\x80\x94 tacit 2-train, unary")
                          : ast_new(K_FORK, "Fork", "(f g h) \xe2\x80\x94 tacit 3-train, binary");
    add_args(r, v, 1, depth);
    return r;
  }
  if (h == PT_SEQ) {
    AstNode* r = ast_new(K_BLOCK, ";", "(Sequence)");
    add_args(r, v, 1, depth);
    return r;
  }
  // The head is itself a pair, adverb first and then its operand, applied to one argument. Its
  // length is checked before both items are read.
  if (n == 2 && !isimm(h) && tp(h) == T_LIST && nn(h) == 2 && tp(pK(h)[0]) == T_ADVERB) {
    // These defaults remain when the operand is not a primitive verb, for example a lambda, which
    // then shows as "?" plus the adverb glyph.
    const char *vg = "?", *vn = "Verb", *ag, *an_;
    K f = pK(h)[1];
    if (tp(f) == T_VERB1 || tp(f) == T_VERB2) verb_name(f, &vg, &vn);
    adverb_name(ip(pK(h)[0]), &ag, &an_);
    char t[96];
    snprintf(t, sizeof t, "%s%s", vg, ag);
    snprintf(d, sizeof d, "(%s %s)", vn, an_);
    AstNode* r = ast_new(K_VERBAPP, t, d);
    // Marks where the verb ends so that print_node can colour the two parts apart: for "+/" the
    // accent is 1. The shared out-of-memory node must not be written to.
    if (r != &OOM) r->accent = (int32_t)strlen(vg);
    add_args(r, v, 1, depth);
    return r;
  }
  if (n == 2 && tp(h) == T_VERB1) {
    const char *g, *m;
    verb_name(h, &g, &m);
    snprintf(d, sizeof d, "(%s)", m);
    AstNode* r = ast_new(K_VERBAPP, g, d);
    add_args(r, v, 1, depth);
    return r;
  }
  if (n == 3 && tp(h) == T_VERB2) {
    const char *g, *m;
    verb_name(h, &g, &m);
    if (gap) snprintf(d, sizeof d, "(%s \xc2\xb7 curried projection)", m);
    else snprintf(d, sizeof d, "(%s)", m);
    AstNode* r = ast_new(gap ? K_PROJ : K_BINOP, g, d);
    add_args(r, v, 1, depth);
    return r;
  }
  // the functional forms the q-sql rewriter writes: ?[t;c;b;a] selects (exec when b is the
  // empty list), ![t;c;b;a] updates (deletes unless a is a dict of columns)
  if (n == 5 && (h == av2(V_QUERY) || h == av2(V_BANG))) {
    // Item 0 is the head, so t, c, b and a are items 1 to 4.
    K b = pK(v)[3], a = pK(v)[4];
    uint32_t k = h == av2(V_QUERY) ? (!isimm(b) && tp(b) == T_LIST && !nn(b) ? K_EXEC : K_SELECT)
                 : !isimm(a) && tp(a) == T_LIST && nn(a) == 3 && pK(a)[0] == av2(V_BANG) ? K_UPDATE
                                                                                        : K_DELETE;
    return qsql_fn(k, v, depth);
  }
  // a symbol atom heads a call by name
  if (!isimm(h) || is_func(tp(h)) || tp(h) == T_SA) {
    const char* nm = 0;
    bool named = head_name(h, &nm);
    AstNode* r;
    // Tested before the q-sql names, so a query function with an omitted argument is shown as a
    // projection, not as a query.
    if (gap) r = ast_new(K_PROJ, "Projection", "(partial application \xe2\x80\x94 some arguments curried away)");
    else if (uint32_t k = named ? qsql_kind(nm) : 0) {
      K a = n == 2 ? pK(v)[1] : 0;
      // The query text may come wrapped in a one-item list, which is opened here. Only a string is
      // split into clauses; other arguments take the functional form.
      if (a && !isimm(a) && tp(a) == T_LIST && nn(a) == 1) a = pK(a)[0];
      if (a && !isimm(a) && tp(a) == T_CHAR) return ast_qsql_block(k, pC(a), nn(a));
      return qsql_fn(k, v, depth);
    } else r = ast_new(K_APPLY, "Apply", 0);
    if (named && r != &OOM) {
      const char* badge = !strcmp(nm, "aj") || !strcmp(nm, "aj0") || !strcmp(nm, "ajm") ? "As-Of Time-Series Join"
                          : !strcmp(nm, "wj") || !strcmp(nm, "wjK") ? "Window Join" : 0;
      // Replaces the description already set, so a partly applied join shows the badge in place of
      // the projection text.
      if (badge) put_cut(r->desc, sizeof r->desc, badge), r->badge = 1;
    }
    add_args(r, v, 0, depth);
    return r;
  }
  // Reached when the head is an immediate value that is neither a function nor a symbol, such as a
  // number. All items, the head included, become children.
  AstNode* r = ast_new(K_VECTOR, "Value", "(Node)");
  add_args(r, v, 0, depth);
  return r;
}

AstNode* ast_from_k_d(K v, int depth) {
  // Stops the mutual recursion with application on deeply nested input; the rest of that branch
  // becomes one ellipsis node.
  if (depth >= 65) return ast_new(K_SCALAR, "\xe2\x80\xa6", "(max depth exceeded, truncated)");
  if (v == GAP) return ast_new(K_BLANK, "\xc2\xb7", "(curried / omitted argument)");
  int t = tp(v);
  if (t == T_SYM && !isimm(v)) {  // a name: its parts joined by "."
    char b[96];
    size_t o = 0;
    b[0] = 0;
    // With o at most 94, the dot and its NUL still fit in b. put_sym then has at least one byte
    // left.
    for (uint32_t i = 0; i < nn(v) && o < 95; i++) {
      if (i) b[o++] = '.', b[o] = 0;
      put_sym(b, sizeof b, &o, pI(v)[i], false);
    }
    return ast_new(K_VAR, nn(v) ? b : "`", "(Variable)");
  }
  if (t == T_LIST && !isimm(v)) {
    if (!nn(v)) return ast_new(K_VECTOR, "()", "(Empty List)");
    // A one-item list quotes its content, so the item is described as a literal instead of being
    // read as a name or an application. A symbol vector inside it appears as a Symbol Vector, not
    // as a variable.
    if (nn(v) == 1) return describe_leaf(pK(v)[0]);
    return application(v, depth);
  }
  return describe_leaf(v);
}

// ---- printing -------------------------------------------------------------------------------------
// colour only for a terminal: a pipe or a file gets the tree without escape sequences
int ast_colour_mode = -1;
// Set anew by each ast_cmd and read by aput for every piece of output.
static bool ast_colour = true;

static void aput(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
static void aput(const char* fmt, ...) {
  char b[4096];
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(b, sizeof b, fmt, ap);
  va_end(ap);
  if (n <= 0) return;
  // vsnprintf returns the length it wanted, which can exceed the buffer. Longer output is cut to
  // the 4095 bytes really stored.
  size_t m = (size_t)n < sizeof b ? (size_t)n : sizeof b - 1;
  if (!ast_colour) {  // drop each ESC [ ... m
    size_t k = 0;
    for (size_t i = 0; i < m; i++) {
      // Filters each call by itself, so a colour sequence must lie whole within one aput call.
      if (b[i] == '\x1b' && i + 1 < m && b[i + 1] == '[') {
        size_t j = i + 2;
        while (j < m && b[j] != 'm') j++;
        // Resumes on the "m", which the loop step then skips. A sequence without an "m" is kept as
        // it is.
        if (j < m) { i = j; continue; }
      }
      b[k++] = b[i];
    }
    m = k;
  }
  fwrite(b, 1, m, stdout);
}
void print_node(const AstNode* n, const char* prefix, int last, int depth) {
  // A second limit, independent of the one in ast_from_k_d, because this function is also callable
  // on trees built by hand.
  if (depth > 64) {
    aput("%s" C_DIM "... (truncated: too deep)" C_OFF "\n", prefix);
    return;
  }
  uint32_t k = n->kind < 22 ? n->kind : 0;  // 0: "Node", no colour
  aput("%s" C_DIM "%s" C_OFF "%s : ", prefix,
         last ? "\xe2\x94\x94\xe2\x94\x80\xe2\x94\x80 " : "\xe2\x94\x9c\xe2\x94\x80\xe2\x94\x80 ", LABEL[k]);
  size_t tl = strlen(n->text);
  // The accent must fall inside the text, so both coloured parts are non-empty.
  if (n->accent > 0 && (size_t)n->accent < tl)
    aput(C_VERB "%.*s" C_OFF C_ADVERB "%s" C_OFF, (int)n->accent, n->text, n->text + n->accent);
  else if (COLOUR[k]) aput("%s%s" C_OFF, COLOUR[k], n->text);
  else aput("%s", n->text);
  if (n->desc[0]) {
    if (n->badge) aput(" " C_VERB "[ %s ]" C_OFF, n->desc);
    else aput(" " C_DIM "%s" C_OFF, n->desc);
  }
  aput("\n");
  // the children's prefix grows by one whole unit while it stays within 255 bytes
  char p[256];
  size_t pl = strlen(prefix);
  if (pl > 255) pl = 255;
  memcpy(p, prefix, pl);
  // Below a last child the column is blank; otherwise a bar links to the next sibling. Both units
  // are four columns wide but take 4 and 6 bytes.
  const char* unit = last ? "    " : "\xe2\x94\x82   ";
  size_t ul = strlen(unit);
  // A unit is added whole or not at all, so the bar character is never split. With bars alone,
  // indentation stops growing after 42 levels, at 252 bytes.
  if (pl + ul <= 255) memcpy(p + pl, unit, ul), pl += ul;
  p[pl] = 0;
  for (int32_t i = 0; i < n->nk; i++) print_node(n->kids[i], p, i == n->nk - 1, depth + 1);
}

#define C_HDIM "\x1b[38;2;150;142;130m"
#define C_CREAM "\x1b[1;38;2;245;238;226m"
static void rule(int n) {
  for (int i = 0; i < n; i++) aput("%s", "\xe2\x94\x80");
}

// The frame is 63 columns inside: 2 + 19 for the title + 42 on top, and 1 + 6 for "Expr: " + 56 of
// text in the middle. Changing one width means changing the others.
static void header(const char* text) {
  aput("%s", C_HDIM "\xe2\x94\x8c");
  rule(2);
  aput("%s", C_CREAM " AST Visualization " C_HDIM);
  rule(42);
  aput("%s", "\xe2\x94\x90" C_OFF "\n");
  // the text counted in characters: more than 56 shows the first 55 and an ellipsis
  size_t n = strlen(text), chars = 0, cut = n;
  // Counts lead bytes only. cut becomes the byte offset of the 56th character, so the text before
  // it is exactly 55 characters.
  for (size_t i = 0; i < n; i++)
    if (((uint8_t)text[i] & 0xC0) != 0x80 && ++chars == 56) cut = i;
  bool over = chars > 56;
  if (over) chars = 56;
  // Pads by characters, not bytes: a text of 10 gets 46 blanks. When the text is cut, the ellipsis
  // fills column 56 and no padding is added.
  aput(C_HDIM "\xe2\x94\x82" C_OFF " " C_DIM "Expr: " C_OFF C_CREAM "%.*s%s" C_OFF "%*s" C_HDIM
         "\xe2\x94\x82" C_OFF "\n", (int)(over ? cut : n), text, over ? "\xe2\x80\xa6" : "",
         (int)(56 - chars), "");
  aput("%s", C_HDIM "\xe2\x94\x94");
  rule(63);
  aput("%s", "\xe2\x94\x98" C_OFF "\n");
}

void ast_cmd(const char* text) {
  // the caller's scratch may be live (evn is re-entrant): only what is taken here is released
  ArenaMark mk = arena_mark();
  char buf[512];
  const char* src = try_rewrite(text, buf);
  // Decided per command, before any output, since aput depends on it even for the error message.
  ast_colour = ast_colour_mode < 0 ? isatty(1) : ast_colour_mode;
  const char* s = src;
  K tree;
  { SyncLock lk(&g_parse_mx); tree = pk_(&s, '\n'); }
  if (!tree) {
    // The parse error is reported here, so the pending error state is cleared rather than left for
    // the caller.
    err_clear();
    aput("%s", "\\ast: parse error\n");
    fflush(stdout);
    arena_release(mk);
    return;
  }
  char et[4 * 512];  // every byte may become a four-byte escape
  // The frame shows the expression as typed, while the tree comes from the rewritten form.
  ast_esc(et, sizeof et, text, strlen(text), 0);
  AstNode* root = ast_new(0, et, 0);
  AstNode* top = ast_from_k_d(tree, 0);
  // A top-level sequence is unfolded, so each statement becomes its own branch under Root instead
  // of sitting below a Block node.
  if (top->kind == K_BLOCK && top != &OOM)
    for (int32_t i = 0; i < top->nk; i++) ast_add_child(root, top->kids[i]);
  else ast_add_child(root, top);
  if (root != &OOM) header(et);
  aput("Root\n");
  // Without a root node the children could not be attached, so the tree built from the expression
  // is printed directly.
  if (root != &OOM)
    for (int32_t i = 0; i < root->nk; i++) print_node(root->kids[i], "", i == root->nk - 1, 1);
  else print_node(top, "", 1, 1);
  fflush(stdout);
  // The nodes hold copies of their text, but the parse tree is only borrowed while they are built,
  // so it is freed once here. Releasing the arena then drops all nodes, and no pointer to them may
  // be kept.
  m0(tree);
  arena_release(mk);
}
