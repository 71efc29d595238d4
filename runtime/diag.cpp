// diag.cpp: coded diagnostics: the code table, the compiler-style renderer (header, location,
// gutter, source line, carets and tildes, help and note) and the on/off switch.
#include "runtime/diag.h"
#include "runtime/srcloc.h"
#include "runtime/text.h"
#include "runtime/globals.h"
#include "runtime/sym.h"
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
#include <errno.h>

int32_t kodiag = -1;

const EdRow edtab[17] = {
  {"value", "E0101", "Undefined variable or value", "not found in this scope",
   "Verify that the variable is defined in the current scope or check for typos."},
  {"type", "E0102", "Type mismatch or invalid operand type", "wrong type for this operation",
   "Check operand types with @x (a letter: lower case for an atom, upper case for a vector). Primitive operations require compatible types."},
  {"length", "E0103", "Vector length mismatch", "operands have different counts",
   "Conforming operations require vectors of matching lengths or atom-vector pairs."},
  {"domain", "E0104", "Out of domain operation", "outside this operation's domain",
   "The input value falls outside the mathematical or logical domain of this function (e.g. division by zero, log of negative number)."},
  {"parse", "E0105", "Syntax or parse error", "unexpected token here",
   "Check for unbalanced brackets (), [], {}, unterminated strings, or invalid syntax."},
  {"index", "E0106", "Index out of bounds", "index is outside the vector",
   "Ensure the index is non-negative and strictly less than the length of the vector/table."},
  {"rank", "E0107", "Function rank mismatch", "wrong number of arguments",
   "Function called with the wrong number of arguments for its defined rank."},
  {"limit", "E0108", "Resource or allocation limit exceeded", "exceeded a limit here",
   "The evaluation exceeded maximum allowable vector sizes, recursion depths, or memory limits."},
  {"io", "E0109", "Input/output failure", "this operation failed",
   "Check that the target file path or network address exists and has appropriate permissions."},
  {"stack", "E0110", "Call stack depth exceeded", "recursion continues here",
   "A function recursed deeper than the interpreter's call stack allows -- check for a missing base case."},
  {"compile", "E0111", "Expression could not be compiled", "could not be compiled",
   "The expression parses but cannot be compiled; check argument counts, reserved names and assignment targets."},
  {"nyi", "E0112", "Operation not implemented for these types", "unsupported for these types",
   "This primitive has no implementation for the given operand types yet -- see docs/MISSING.md."},
  {"noupdate", "E0113", "Global assignment inside a parallel worker", "cannot set a global here",
   "peach workers run in parallel: they may read globals but not assign them. Return the values instead, or use ' (each)."},
  {"s-fail", "E0114", "The data is not sorted", "`sa needs ascending data",
   "The sorted attribute makes find binary-search, so it is only set on data that is in ascending order. Sort first (x@<x), which sets it for you."},
  {"u-fail", "E0114", "The data is not unique", "`ua needs distinct values",
   "The unique attribute is only set on a vector with no repeated value; ?x removes repeats."},
  {"p-fail", "E0114", "The data is not parted", "`pa needs each value in one contiguous run",
   "The parted attribute promises that equal values sit together. Sort or group the data first."},
  {"wsfull", "E0116", "Not enough memory for this value", "needs more memory than can be had",
   "The value asked for is larger than the memory the process can still map (see ulimit -v and the machine's memory). Nothing was changed; work in smaller pieces or release large globals."},
};
const EdRow ed_default = {"", "E0100", "Evaluation error", "here",
                          "The code marked here raised the error named in the note."};

// 'stop: the host asked the running evaluation to stop (Ctrl-C in the REPL)
static const EdRow ed_stop = {"stop", "E0115", "Evaluation stopped", "stopped here",
                              "The evaluation was asked to stop (Ctrl-C); what it had set before stays set."};

// errors of the system that have no code of their own: E0100 with a title that names them,
// so an error named like the word that raised it ('insert) is not taken for an unset name
static const EdRow ed_named[] = {
  {"insert", "E0100", "Key already in the keyed table", "a key of these rows is already there",
   "insert adds rows of new keys only; change the row of a key the table holds by amending it or with an update."},
  {"mismatch", "E0100", "Columns do not match the table", "these rows have other columns",
   "Rows to insert name the table's columns; a row given as a list holds one value per column, in order."},
  // 'assign: name (the name, up to the blank, is "assign:")
  {"assign:", "E0100", "A builtin's name or a library word cannot be assigned", "this name is reserved",
   "Choose another name, or define it in a namespace of your own (\\d .name)."},
};

// help for an error raised by a word of the library where the error's own help misleads: the
// error's name ("" for a name with no row, such as a missing column's) and the word marked
struct EdWord { const char* name; const char* word; const char* help; };
static const EdWord ed_words[] = {
  {"type", "lj", "The right table of lj must be keyed: key it by the join columns first (`k xkey u, or 1!u)."},
  {"type", "ij", "The right table of ij must be keyed: key it by the join columns first (`k xkey u, or 1!u)."},
  {"type", "pj", "The right table of pj must be keyed: key it by the join columns first (`k xkey u, or 1!u)."},
  {"type", "insert", "Each value of the rows must have its column's type (the note names the column): write a float as 2800.0, or convert the values first (`float$x)."},
  {"", "aj", "A table of the join has no column `%s`: aj's first argument names columns both tables hold."},
  {"", "aj0", "A table of the join has no column `%s`: aj0's first argument names columns both tables hold."},
  {"", "ej", "A table of the join has no column `%s`: ej's first argument names columns both tables hold."},
  {"", "wj", "A table of the join has no column `%s`: wj's second argument names columns both tables hold."},
  {"", "wj1", "A table of the join has no column `%s`: wj1's second argument names columns both tables hold."},
};

// words of the family's other languages that are glyphs or builtins here (the README's table
// of them): an unset name that is one of them gets its spelling here as the help
struct EdFamily { const char* word; const char* here; };
static const EdFamily ed_family[] = {
  {"til", "!n (!5 is 0 1 2 3 4)"},
  {"mod", "x-y*_x%y for any y (y!x when y is positive)"},
  {"div", "_x%y"},
  {"not", "~x"},
  {"key", "!x"},
  {"value", ".x (of text: evaluates it)"},
  {"abs", "`abs x"},
  {"neg", "-x"},
  {"all", "&/x"},
  {"any", "|/x"},
  {"meta", "(!+t)!@'.+t, the columns' type letters"},
  {"type", "@x, a letter: lower case for an atom, upper case for a vector"},
  {"reverse", "|x"},
  {"where", "&x (in a query, where follows the table: select from t where c)"},
  {"distinct", "?x"},
  {"group", "=x"},
  {"flip", "+x"},
  {"enlist", ",x"},
  {"raze", ",/x"},
  {"string", "$x"},
  {"null", "^x"},
  {"asc", "x@<x"},
  {"desc", "x@>x"},
  {"iasc", "<x"},
  {"idesc", ">x"},
  {"rank", "<<x"},
  {"sums", "+\\x"},
  {"prds", "*\\x"},
  {"maxs", "|\\x"},
  {"mins", "&\\x"},
  {"deltas", "-':x"},
  {"exp", "`exp x"},
  {"log", "`ln x"},
  {"sqrt", "%x"},
  {"floor", "_x"},
  {"ceiling", "-_-x"},
  {"lower", "_s"},
  {"upper", "`c$s-32*(s>\"`\")&s<\"{\""},
  {"and", "x&y"},
  {"or", "x|y"},
  {"each", "f'x"},
  {"over", "f/x"},
  {"scan", "f\\x"},
  {"prior", "f':x"},
  {"system", ". of the command's text (. \"\\\\t 0\")"},
  {"exit", "`exit n"},
};

static const EdFamily* family(const char* w, size_t n) {
  for (const EdFamily& f : ed_family)
    if (strlen(f.word) == n && !memcmp(w, f.word, n)) return &f;
  return 0;
}

const EdRow* edlook(const char* name) {
  if (!name || !*name) return 0;
  for (const EdRow& r : edtab)
    if (!strcmp(r.name, name)) return &r;
  return 0;
}

// ---- the renderer -------------------------------------------------------------------------
#define C_ERR "\x1b[1;38;2;255;95;87m"
#define C_TITLE "\x1b[1;38;2;232;226;214m"
#define C_DIM "\x1b[38;2;150;142;130m"
#define C_TILDE "\x1b[1;38;2;214;158;74m"
#define C_ACC "\x1b[1;38;2;255;176;0m"
#define C_RST "\x1b[0m"

// output that keeps every byte that fits below the buffer size
struct Rw { char* b; size_t cap; size_t n; int colour; };
static void put(Rw* w, const char* s, size_t n) {
  size_t room = w->cap > w->n ? w->cap - w->n : 0;
  if (n > room) n = room;
  memcpy(w->b + w->n, s, n);
  w->n += n;
}
static void puts_(Rw* w, const char* s) { put(w, s, strlen(s)); }
static void putc_(Rw* w, char c, size_t times) { while (times--) put(w, &c, 1); }
static void putcol(Rw* w, const char* col) { if (w->colour) puts_(w, col); }
static void putu(Rw* w, uint32_t v) {
  char t[12];
  int n = snprintf(t, sizeof t, "%u", v);
  put(w, t, (size_t)n);
}
static int digits(uint32_t v) { int e = 1; while (v >= 10) v /= 10, e++; return e; }

// one gutter: numbered (the line number right-aligned in e columns, a blank, a bar) or empty
// (e + 1 blanks and a bar)
static void gutter(Rw* w, int e, uint32_t line, int numbered) {
  if (numbered) {
    putc_(w, ' ', (size_t)(e - digits(line)));
    putcol(w, C_DIM), putu(w, line), putcol(w, C_RST);
    putc_(w, ' ', 1);
  } else {
    putc_(w, ' ', (size_t)e + 1);
  }
  putcol(w, C_DIM), putc_(w, '|', 1), putcol(w, C_RST);
}

// terminal columns of one source byte as echoed: control bytes are shown as \xHH, UTF-8
// continuation bytes take no column of their own
static inline bool ctlb(uint8_t c) { return c < 0x20 || c == 0x7f; }
static inline size_t bcols(uint8_t c) { return ctlb(c) ? 4 : (c & 0xC0) == 0x80 ? 0 : 1; }

void report_diagnostic_ex(char* buf, size_t size, const char* code, const char* title,
                          const char* file, const DiagSpan* primary, const char* label,
                          const DiagSpan* secondary, int nsec, const char* help,
                          const char* note, int colour) {
  if (!buf || !size) return;
  Rw w{buf, size - 1, 0, colour};
  if (!code) code = "E0000";
  if (!title) title = "";
  if (!file) file = "<korvi>";
  DiagSpan p = primary ? *primary : DiagSpan{0, 0, 0, 1, 1};
  const char* text = p.text ? p.text : "";
  size_t tl = strlen(text);
  int e = digits(p.line);

  putcol(&w, C_ERR), puts_(&w, "error["), puts_(&w, code), puts_(&w, "]"), putcol(&w, C_RST);
  putcol(&w, C_TITLE), puts_(&w, ": "), puts_(&w, title), putcol(&w, C_RST);
  puts_(&w, "\n");
  putc_(&w, ' ', (size_t)e);
  putcol(&w, C_DIM), puts_(&w, "--> "), putcol(&w, C_RST);
  puts_(&w, file), puts_(&w, ":"), putu(&w, p.line), puts_(&w, ":"), putu(&w, p.column);
  puts_(&w, "\n");
  gutter(&w, e, 0, 0), puts_(&w, "\n");

  // the line holding the span start
  size_t ps = p.start < tl ? p.start : tl;
  size_t pe = p.end > ps ? p.end : ps + 1;
  size_t ls = ps;
  while (ls > 0 && text[ls - 1] != '\n') ls--;
  size_t le = ls;
  while (le < tl && text[le] != '\n') le++;
  gutter(&w, e, p.line, 1), puts_(&w, " ");
  for (size_t i = ls; i < le; i++) {
    uint8_t c = (uint8_t)text[i];
    if (ctlb(c)) {
      static const char hx[] = "0123456789abcdef";
      char t[4] = {'\\', 'x', hx[c >> 4], hx[c & 15]};
      put(&w, t, 4);
    } else {
      put(&w, (const char*)&c, 1);
    }
  }
  puts_(&w, "\n");

  // marker row: ^ under the primary span, ~ under the secondary, blanks elsewhere
  bool sec = false;
  size_t ss = 0, se = 0;
  if (nsec && secondary) {
    ss = secondary->start, se = secondary->end > ss ? secondary->end : ss + 1;
    sec = ss >= ls && ss <= le;
  }
  size_t m = pe;
  if (sec && se > m) m = se;
  size_t lim = le > ps + 1 ? le : ps + 1;  // markers stop at the end of the line
  if (m > lim) m = lim;
  gutter(&w, e, 0, 0), puts_(&w, " ");
  char cur = ' ';
  for (size_t i = ls; i < m; i++) {
    char k = (i >= ps && i < pe) ? '^' : (sec && i >= ss && i < se) ? '~' : ' ';
    if (k != cur) {
      if (cur != ' ') putcol(&w, C_RST);
      if (k == '^') putcol(&w, C_ERR);
      if (k == '~') putcol(&w, C_TILDE);
      cur = k;
    }
    putc_(&w, k, i < le ? bcols((uint8_t)text[i]) : 1);
  }
  if (cur != ' ') putcol(&w, C_RST);
  if (label && *label) puts_(&w, " "), putcol(&w, C_ACC), puts_(&w, label), putcol(&w, C_RST);
  puts_(&w, "\n");
  gutter(&w, e, 0, 0), puts_(&w, "\n");
  if (help && *help) {
    putc_(&w, ' ', (size_t)e + 1);
    putcol(&w, C_ACC), puts_(&w, "= help: "), puts_(&w, help), putcol(&w, C_RST);
    puts_(&w, "\n");
  }
  if (note && *note) {
    putc_(&w, ' ', (size_t)e + 1);
    putcol(&w, C_DIM), puts_(&w, "= note: "), puts_(&w, note), putcol(&w, C_RST);
    puts_(&w, "\n");
  }
  buf[w.n] = 0;
}

// ---- the diagnostic of the current error --------------------------------------------------
static inline bool identb(uint8_t c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_';
}

// the innermost bracket still open at the end of a source text (strings and comments skipped),
// or -1: a 'parse at the end of a script names the bracket that was never closed
static long open_bracket(const char* s, size_t n) {
  long st[256];
  int d = 0;
  bool bol = true;  // at the start of a line
  for (size_t i = 0; i < n; i++) {
    char c = s[i];
    if (c == '\n') { bol = true; continue; }
    bool first = bol;
    bol = false;
    if (c == '"') {
      for (i++; i < n && s[i] != '"'; i++)
        if (s[i] == '\\') i++;
    } else if (c == '/' && (first || s[i - 1] == ' ' || s[i - 1] == '\t')) {
      while (i + 1 < n && s[i + 1] != '\n') i++;
    } else if (c == '(' || c == '[' || c == '{') {
      if (d < 256) st[d] = (long)i;
      d++;
    } else if (c == ')' || c == ']' || c == '}') {
      if (d) d--;
    }
  }
  return d > 0 && d <= 256 ? st[d - 1] : -1;
}

// ---- an unset name in a query: a column the table does not have -------------------------
static bool word_at(const char* t, size_t i, size_t e, const char* w) {
  size_t n = strlen(w);
  return i + n <= e && !memcmp(t + i, w, n) && (i == 0 || !identb((uint8_t)t[i - 1])) &&
         (i + n == e || !identb((uint8_t)t[i + n]));
}

// edit distance of two short names (0 when they are equal)
static size_t edist(const char* a, size_t m, const char* b, size_t n) {
  size_t row[65];
  if (m > 64 || n > 64) return m > n ? m : n;
  for (size_t j = 0; j <= n; j++) row[j] = j;
  for (size_t i = 1; i <= m; i++) {
    size_t diag = row[0];
    row[0] = i;
    for (size_t j = 1; j <= n; j++) {
      size_t up = row[j], best = diag + (a[i - 1] != b[j - 1]);
      if (up + 1 < best) best = up + 1;
      if (row[j - 1] + 1 < best) best = row[j - 1] + 1;
      diag = up, row[j] = best;
    }
  }
  return row[n];
}

// the names of a table's columns (a keyed table's keys first) into ids, at most cap
static size_t table_cols(K x, int32_t* ids, size_t cap) {
  size_t k = 0;
  if (!x || isimm(x)) return 0;
  K parts[2] = {x, 0};
  if (tp(x) == T_DICT) parts[0] = pK(x)[0], parts[1] = pK(x)[1];
  for (K p : parts) {
    if (!p) continue;
    if (isimm(p) || tp(p) != T_TABLE) return 0;
    K nm = pK(p)[0];
    if (!nm || isimm(nm) || tp(nm) != T_SYM) return 0;
    for (uint32_t i = 0; i < nn(nm) && k < cap; i++) ids[k++] = pI(nm)[i];
  }
  return k;
}

// when the span lies in a query (select, exec, update, delete ... from t) over a global table
// that has no column of that name: the table's name and its columns, the closest first
static bool query_column(const DiagSpan& sp, const char* un, size_t ul, char* tbl, size_t tcap,
                         char* cols, size_t ccap) {
  const char* t = sp.text;
  if (!t || !ul || ul > 64) return false;
  size_t tl = strlen(t), ls = sp.start < tl ? sp.start : tl, le = ls;
  while (ls > 0 && t[ls - 1] != '\n') ls--;
  while (le < tl && t[le] != '\n') le++;
  // the last query word before the span, then its from
  size_t q = SIZE_MAX;
  for (size_t i = ls; i < sp.start && i < le; i++)
    if (word_at(t, i, le, "select") || word_at(t, i, le, "exec") || word_at(t, i, le, "update") ||
        word_at(t, i, le, "delete"))
      q = i;
  if (q == SIZE_MAX) return false;
  size_t f = q;
  while (f < le && !word_at(t, f, le, "from")) f++;
  if (f >= le) return false;
  size_t a = f + 4;
  while (a < le && t[a] == ' ') a++;
  size_t z = a;
  while (z < le && identb((uint8_t)t[z]) && t[z] != '_') z++;
  if (z == a || (t[a] >= '0' && t[a] <= '9') || (sp.start >= a && sp.start < z)) return false;
  int32_t slot = gfindk(gkeyn(t + a, z - a, 1));
  K v = slot >= 0 ? gval(slot) : 0;
  int32_t ids[256];
  size_t nc = table_cols(v, ids, 256);
  if (!nc) return false;
  for (size_t i = 0; i < nc; i++)
    if (sulen(ids[i]) == ul && !memcmp(su(ids[i]), un, ul)) return false;  // it is a column
  // the columns, closest first (a stable order among equals)
  size_t d[256];
  for (size_t i = 0; i < nc; i++) d[i] = edist(un, ul, su(ids[i]), sulen(ids[i]));
  for (size_t i = 1; i < nc; i++)
    for (size_t j = i; j > 0 && d[j] < d[j - 1]; j--) {
      size_t td = d[j]; d[j] = d[j - 1], d[j - 1] = td;
      int32_t ti = ids[j]; ids[j] = ids[j - 1], ids[j - 1] = ti;
    }
  snprintf(tbl, tcap, "%.*s", (int)(z - a), t + a);
  size_t m = 0;
  cols[0] = 0;
  for (size_t i = 0; i < nc && m < ccap; i++) {
    size_t w = sulen(ids[i]);
    if (m + w + 6 >= ccap) { snprintf(cols + m, ccap - m, ", ..."); break; }
    m += (size_t)snprintf(cols + m, ccap - m, "%s%.*s", i ? ", " : "", (int)w, su(ids[i]));
  }
  return true;
}

size_t eD_render(char* out, size_t size, const char* src, size_t len, size_t pos, int colour) {
  return eD_render_span(out, size, src, len, pos, 0, colour);
}

// end > pos: the span is [pos, end) as given; else it is found from the byte at pos
// the current error's name: after the quote, up to a newline or blank, with the cap of err0
static size_t err_name_c(char* name) {
  size_t nl = 0, el = err_len();
  const char* et_ = err_ptr();
  if (el > 1 && et_[0] == '\'')
    while (nl < ENAME_MAX && 1 + nl < el && et_[1 + nl] != '\n' && et_[1 + nl] != ' ')
      name[nl] = et_[1 + nl], nl++;
  name[nl] = 0;
  return nl;
}

// the span marked at offset c of the text b (n bytes): [pos, end) when given, else the name or
// string at c, else the one byte; its start, *g its end
static size_t span_at(const char* b, size_t n, size_t c, size_t pos, size_t end, size_t* gp) {
  size_t s = c, g = c + 1;
  if (end > pos && c < n) {
    g = end < n ? end : n;
  } else if (c < n) {
    if (identb((uint8_t)b[c])) {
      while (s > 0 && identb((uint8_t)b[s - 1])) s--;
      g = c;
      while (g < n && identb((uint8_t)b[g])) g++;
    } else if (b[c] == '"') {
      g = c + 1;
      while (g < n && b[g] != '"') g += b[g] == '\\' ? 2 : 1;
      g = g < n ? g + 1 : n;
    }
    if (g < s + 1) g = s + 1;
  }
  *gp = g;
  return s;
}

// the source copied whole into sb (or a block of its own, to free when it is not sb), so lines
// and columns stay right far into a long text; its length in *n
static char* src_copy(char* sb, size_t cap, const char* src, size_t len, size_t* np) {
  char* b = sb;
  size_t n = src ? len : 0;
  if (n >= cap && !(b = (char*)malloc(n + 1))) b = sb, n = cap - 1;
  if (n) memcpy(b, src, n);
  b[n] = 0;
  *np = n;
  return b;
}

// the span [s, g) of the copy b placed in its script, or in b itself (line and column counted)
static bool span_place(const char* src, char* b, size_t n, size_t s, size_t g, DiagSpan* sp,
                       const char** file, char** owned) {
  if (src_place(src, b, s, g, sp, file, owned)) return true;
  uint32_t line = 1;
  size_t o = 0;
  for (size_t i = 0; i < s && i < n; i++)
    if (b[i] == '\n') line++, o = i + 1;
  *sp = DiagSpan{b, (uint32_t)s, (uint32_t)g, line, (uint32_t)(s - o + 1)};
  return false;
}

// the reason line that an unset name gets in the error text itself, so that the plain text (a
// trap's, Python's) says what to fix as the diagnostic does: a name of a query over a table
// that lacks it names the table and its columns, closest first; a word of the family's other
// languages says how it is spelled here
void eD_why(const char* src, size_t len, size_t pos, size_t end) {
  if (kerr.why || kerr.d || !src) return;
  char name[ENAME_MAX + 1];
  size_t nl = err_name_c(name);
  char sb[1024], tb[128], cols[400];
  size_t n, g;
  char* b = src_copy(sb, sizeof sb, src, len, &n);
  size_t s = span_at(b, n, pos < n ? pos : n, pos, end, &g);
  DiagSpan sp;
  const char* file;
  char* owned = 0;
  span_place(src, b, n, s, g, &sp, &file, &owned);
  // the unset name, or an error raised again by the name alone, that is the span marked
  bool named = nl && (kerr.unset || (g - s == nl && !memcmp(b + s, name, nl)));
  const EdFamily* f = named ? family(name, nl) : 0;
  if (named && query_column(sp, name, nl, tb, sizeof tb, cols, sizeof cols))
    err_why("%s has no column %s; its columns, the closest first: %s", tb, name, cols);
  else if (f && kerr.unset)
    err_why("%s is not a word here: write %s", f->word, f->here);
  free(owned);
  if (b != sb) free(b);
}

size_t eD_render_span(char* out, size_t size, const char* src, size_t len, size_t pos, size_t end,
                      int colour) {
  char sb[1024];
  size_t n;
  char* b = src_copy(sb, sizeof sb, src, len, &n);
  size_t c = pos < n ? pos : n;

  char name[ENAME_MAX + 1];
  size_t nl = err_name_c(name), el = err_len();
  const char* et_ = err_ptr();
  const EdRow* row = edlook(name);
  if (!row && !strcmp(name, "stop")) row = &ed_stop;
  for (const EdRow& e : ed_named)
    if (!row && !strcmp(name, e.name)) row = &e;

  size_t g, s = span_at(b, n, c, pos, end, &g);
  size_t sl_ = g - s;
  // an unset global raises its own name; err0 keeps ENAME_MAX bytes of it, so a longer name
  // is matched on that prefix
  bool spanname = nl && c < n && ((sl_ == nl && !memcmp(b + s, name, nl)) ||
                                  (nl == ENAME_MAX && sl_ > nl && !memcmp(b + s, name, nl)));
  bool undef = false;
  const char* un = b + s;  // the undefined name the title shows
  size_t ul = sl_;
  if (kerr.unset) {
    // an unset name, even one that is also an error's name; away from the name itself (the
    // call of a lambda that read it) the title still names it
    row = &edtab[0], undef = true;
    if (!spanname) un = name, ul = nl;
  } else if (row) {
    undef = !strcmp(row->name, "value");
  } else if (spanname) {
    row = &edtab[0], undef = true;
  }
  const EdRow* r = row ? row : &ed_default;
  char title[256];
  bool shown = un == name || (c < n && identb((uint8_t)b[s]));
  if (undef && ul && shown && ul + 22 <= 255) {
    memcpy(title, "Undefined variable `", 20);
    memcpy(title + 20, un, ul);
    title[20 + ul] = '`', title[21 + ul] = 0;
  } else {
    snprintf(title, sizeof title, "%s", r->title);
  }
  // the note: why it happened when the error says so, else the error text's first line, as
  // the plain form prints it
  char note[256];
  if (!*err_reason(note, sizeof note)) {
    size_t k = 0;
    while (k < el && k < sizeof note - 1 && et_[k] != '\n') note[k] = et_[k], k++;
    note[k] = 0;
  }
  // a text from a script is placed in the script: its path, line and column
  const char* file = "<korvi>";
  DiagSpan sp;
  char* owned;
  span_place(src, b, n, s, g, &sp, &file, &owned);
  const char* help = r->help;
  char hb[512];
  // the word marked: the span, or the name applied by the bracket marked (aj[...])
  size_t ws = s, we = g;
  if (s < n && b[s] == '[') {
    we = s;
    while (ws > 0 && identb((uint8_t)b[ws - 1])) ws--;
  }
  for (const EdWord& w : ed_words)
    if (!strcmp(w.name, row ? row->name : "") && strlen(w.word) == we - ws && !memcmp(b + ws, w.word, we - ws)) {
      snprintf(hb, sizeof hb, w.help, name);
      help = hb;
    }
  // a word of another language of the family: how it is spelled here (the note says so when
  // the error text does)
  if (const EdFamily* f = undef ? family(un, ul) : 0) {
    if (kerr.why) snprintf(hb, sizeof hb, "Most words of the family's other languages are glyphs or builtins here: see the README's table of them.");
    else snprintf(hb, sizeof hb, "`%s` is not a word here: write %s.", f->word, f->here);
    help = hb;
  }
  // my_var reads as my _ var: names hold no underscore; my_var:5 assigns var before my is read
  const char* us = g - s < 60 ? (const char*)memchr(b + s, '_', g - s) : 0;
  bool asg = us && g < n && b[g] == ':';
  if ((undef || asg) && us) {
    char sp_[200];
    size_t k = 0, last = s;
    for (size_t i = s; i < g; i++) {
      if (b[i] == '_') memcpy(sp_ + k, " _ ", 3), k += 3, last = i + 1;
      else sp_[k++] = b[i];
    }
    if (asg && last < g)
      snprintf(hb, sizeof hb, "`_` is the drop verb, not part of a name: %.*s:... reads as %.*s:..., "
               "which has just assigned %.*s. Names hold letters, digits and dots.",
               (int)(g - s), b + s, (int)k, sp_, (int)(g - last), b + last);
    else
      snprintf(hb, sizeof hb, "`_` is the drop verb, not part of a name: %.*s reads as %.*s. Names hold letters, digits and dots.",
               (int)(g - s), b + s, (int)k, sp_);
    help = hb;
  }
  // a name of a query that is neither a column of its table nor a variable
  const char* label = r->label;
  char tb[256], cols[400];
  if (undef && query_column(sp, un, ul, tb, sizeof tb, cols, sizeof cols)) {
    snprintf(title, sizeof title, "`%.100s` has no column `%.*s`", tb, (int)(ul < 100 ? ul : 100), un);
    if (kerr.why)  // the note lists the columns
      snprintf(hb, sizeof hb, "A name in a query is a column of its table or else a variable.");
    else
      snprintf(hb, sizeof hb, "The columns of %.60s, the closest first: %.340s. A name in a query is a column of its table or else a variable.", tb, cols);
    help = hb, label = "neither a column nor a variable";
  }
  // a statement that ends with a bracket open: the help names where it was opened
  long ob = !strcmp(name, "parse") ? open_bracket(b, n) : -1;
  if (ob >= 0) {
    DiagSpan os;
    const char* of;
    char* oo;
    if (!src_place(src, b, (size_t)ob, (size_t)ob + 1, &os, &of, &oo)) {
      uint32_t line = 1;
      size_t o = 0;
      for (size_t i = 0; i < (size_t)ob; i++)
        if (b[i] == '\n') line++, o = i + 1;
      os.line = line, os.column = (uint32_t)((size_t)ob - o + 1);
    }
    free(oo);
    snprintf(hb, sizeof hb, "The `%c` opened at line %u, column %u is never closed.", b[ob],
             os.line, os.column);
    help = hb;
  }
  report_diagnostic_ex(out, size, r->code, title, file, &sp, label, 0, 0, help, note, colour);
  free(owned);
  if (b != sb) free(b);
  return size ? strlen(out) : 0;
}

void eD(const char* src, size_t len, size_t pos) { eD_span(src, len, pos, 0); }

// a callback's diagnostics until its report: the frames of one failure, bounded
static thread_local char* kept;
static thread_local size_t kept_n, kept_cap;
const char* diag_kept(size_t* n) { *n = kept_n; return kept; }
void diag_kept_clear() { kept_n = 0; }

static void keep(const char* p, size_t n) {
  if (kept_n + n > kept_cap) {
    size_t c = kept_cap ? kept_cap : 8192;
    while (c < kept_n + n && c < ((size_t)1 << 16)) c *= 2;
    if (kept_n + n > c) return;  // past the bound: the innermost frames are shown
    char* q = (char*)realloc(kept, c);
    if (!q) return;
    kept = q, kept_cap = c;
  }
  memcpy(kept + kept_n, p, n);
  kept_n += n;
}

void eD_span(const char* src, size_t len, size_t pos, size_t end) {
  if (!diag_decide() || (kerr.kodiagq && kerr.kodiagq != KQ_KEEP)) return;
  char buf[4096];
  // 24-bit colour only for a terminal: redirected output stays plain text
  size_t n = eD_render_span(buf, sizeof buf, src, len, pos, end, isatty(2));
  if (kerr.kodiagq == KQ_KEEP) {
    keep(buf, n);
    kerr.kodiagshown = 1;
    return;
  }
  kwrite_all(2, buf, n);
  ko_ln_sb_capture(buf, n);
  kerr.kodiagshown = 1;
}

// ---- the switch ---------------------------------------------------------------------------
int diag_decide() {
  if (kodiag < 0) {
    const char* e = getenv("KORVI_DIAG");
    kodiag = (e && e[0] == '0') ? 0 : 1;
  }
  return kodiag;
}

int diag_set(int on) {
  int prev = kodiag < 0 ? 1 : kodiag;
  kodiag = on ? 1 : 0;
  return prev;
}

K qdiag(K x) {
  int prev = diag_decide();
  int t = tp(x);
  if (t == T_IA) kodiag = ip(x) != 0;
  else if (t == T_JA) kodiag = bxj(x) != 0;
  m0(x);
  return ai(prev);
}
