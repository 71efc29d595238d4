// csv_ref.cpp: the reference CSV reader (one thread, the whole file in the scratch arena,
// cells cut and unescaped in place, each column typed by trying strtoll and strtod on every
// cell) and check_file, which compares it with the parallel reader on one file.
#include "interchange/csv.h"
#include <stdio.h>
#include <stdlib.h>
#include "lists/lists.h"
#include "runtime/interrupt.h"

// The text is handled in two passes: the first cuts it into a table of rows whose cells point into
// the file buffer, the second walks that table column by column to pick a type and fill a vector.
// Row 0 gives the names and the width, and a shorter row reads as empty cells. Table and buffer
// live in the arena between one mark and its release, so only the names and columns outlast a
// call. check_file runs both readers in turn and compares their results bit by bit.
struct RefCell {
  char* s;
  uint64_t n;
};
struct RefRow {
  RefCell* c;
  uint32_t n, cap;
};

// strtoll accepts the whole text and its magnitude fits: at most 18 digits after blanks, the
// sign and leading zeros, or 19 not above 9223372036854775807 (…808 after a minus sign)
bool ref_long(const char* s, uint64_t n, int64_t* out) {
  if (!n) return false;
  char* end;
  long long v = strtoll(s, &end, 10);
  // This also turns down a cell holding a NUL byte, since strtoll stops there, short of s + n.
  if (end != s + n) return false;
  const char* p = s;
  while (*p == ' ' || (*p >= 9 && *p <= 13)) p++;
  bool neg = *p == '-';
  if (*p == '-' || *p == '+') p++;
  while (*p == '0') p++;
  // On overflow strtoll clamps the value yet consumes every digit, so the check of end cannot
  // notice it. The digit count decides instead, and at 19 digits strcmp orders the texts as it
  // would the numbers.
  size_t d = strlen(p);
  if (d > 19) return false;
  if (d == 19 && strcmp(p, neg ? "9223372036854775808" : "9223372036854775807") > 0) return false;
  *out = v;
  return true;
}
bool ref_float(const char* s, uint64_t n, double* out) {
  if (!n) return false;
  char* end;
  double d = csv_strtod(s, &end);
  if (end != s + n) return false;
  *out = d;
  return true;
}

int ref_cols(const char* path, K* names_out, K* cols_out) {
  FILE* f = fopen(path, "rb");
  if (!f) { csv_msg("csv: cannot open '%s'\n", path); return 0; }
  long size = -1;
  if (fseek(f, 0, SEEK_END) == 0) size = ftell(f);
  if (size < 0 || fseek(f, 0, SEEK_SET) != 0) { fclose(f); csv_msg("csv: cannot stat '%s'\n", path); return 0; }
  ArenaMark mark = arena_mark();
  char* t = (char*)arena_alloc((uint64_t)size + 1);
  if (!t) { fclose(f); csv_msg("csv: out of memory reading '%s'\n", path); return 0; }
  uint64_t got = fread(t, 1, (size_t)size, f);
  fclose(f);
  t[got] = 0;
  // An upper bound on the rows, since each row after the first follows a line end. CRLF, blank
  // lines and line ends inside quotes only make it larger: "a\r\nb" counts 3 for 2 rows.
  uint64_t lines = 1;
  for (uint64_t i = 0; i < got; i++) lines += t[i] == '\n' || t[i] == '\r';
  RefRow* rows = (RefRow*)arena_alloc(lines * sizeof(RefRow));
  if (!rows) { arena_release(mark); csv_msg("csv: out of memory reading '%s'\n", path); return 0; }
  char *p = t, *end = t + got;
  // Skips a UTF-8 byte order mark, which would otherwise become part of the first column name.
  if (got > 2 && (uint8_t)t[0] == 0xEF && (uint8_t)t[1] == 0xBB && (uint8_t)t[2] == 0xBF) p += 3;
  uint64_t nr = 0;
  uint32_t ncol = 0;
  for (;;) {
    while (p < end && (*p == '\n' || (*p == '\r' && p + 1 < end && p[1] == '\n'))) p += *p == '\n' ? 1 : 2;
    if (p >= end) break;
    if (!((nr + 1) % STOP_ROWS) && stop_pending()) { arena_release(mark); return 0; }
    RefRow* row = &rows[nr];
    // Later rows start at the header's width, so a row that fits the header never has to grow.
    row->n = 0, row->cap = nr ? (ncol > 0 ? ncol : 1) : 32;
    row->c = (RefCell*)arena_alloc(row->cap * sizeof(RefCell));
    if (!row->c) { arena_release(mark); csv_msg("csv: out of memory reading '%s'\n", path); return 0; }
    for (;;) {
      char* s;
      char* o;
      if (p < end && *p == '"') {
        // quoted: copied down over itself with each doubled quote made one
        s = o = ++p;
        for (;;) {
          // An unclosed quote runs to the end of the file and the cell keeps what was read.
          if (p >= end) break;
          if (*p == '"') {
            if (p + 1 < end && p[1] == '"') { *o++ = '"'; p += 2; continue; }
            p++;
            // Text after the closing quote belongs to the cell, and that quote is kept: "ab"c
            // gives ab"c.
            if (p < end && !csv_delim(*p)) {
              *o++ = '"';
              while (p < end && !csv_delim(*p)) {
                if (*p == '"' && p + 1 < end && p[1] == '"') *o++ = '"', p += 2;
                else *o++ = *p++;
              }
            }
            break;
          }
          *o++ = *p++;
        }
      } else {
        s = p;
        while (p < end && !csv_delim(*p)) p++;
        o = p;
      }
      // The delimiter is read before the NUL is stored, because in an unquoted cell o stands on
      // the delimiter itself. At the end of the text the NUL goes into the extra byte allocated.
      char d = p < end ? *p : 0;
      *o = 0;
      if (row->n == row->cap) {
        RefCell* b = (RefCell*)arena_alloc(2ull * row->cap * sizeof(RefCell));
        if (!b) { arena_release(mark); csv_msg("csv: out of memory reading '%s'\n", path); return 0; }
        memcpy(b, row->c, row->cap * sizeof(RefCell));
        row->c = b, row->cap *= 2;
      }
      row->c[row->n++] = {s, (uint64_t)(o - s)};
      // A comma always opens another cell, so "a," has two, the second empty.
      if (d == ',') { p++; continue; }
      if (d == '\n') p++;
      else if (d == '\r') p += p + 1 < end && p[1] == '\n' ? 2 : 1;
      break;
    }
    if (!nr) ncol = row->n;
    else if (row->n > ncol) {
      arena_release(mark);
      csv_wide(path, nr, row->n, ncol);
      return 0;
    }
    nr++;
  }
  if (!nr) { arena_release(mark); csv_msg("csv: '%s' is empty\n", path); return 0; }
  K names = an(ncol, T_SYM);
  for (uint32_t i = 0; i < ncol; i++) {
    // Measured with strlen, not n, so a name ends at its first NUL byte.
    if (!us_data(rows[0].c[i].s, strlen(rows[0].c[i].s), &pI(names)[i])) {
      m0(names), arena_release(mark);
      csv_full(path);
      return 0;
    }
  }
  uint64_t m = nr - 1;
  K cols = aL(ncol);
  for (uint32_t c = 0; c < ncol; c++) {
    if (stop_pending()) {
      // Fills the slots not yet reached, so that m0 gets a list with a value in each.
      for (uint32_t k = c; k < ncol; k++) pK(cols)[k] = ai(0);
      m0(names), m0(cols), arena_release(mark);
      return 0;
    }
    if (!m) { pK(cols)[c] = an(0, T_SYM); continue; }
    // A column starts as long and falls to float, then symbol: 1, 2.5, x drops long at 2.5 and
    // float at x. Rows already taken as long need no float test, as strtod reads them too. Empty
    // cells are skipped, so a column of nothing else stays long and is all nulls.
    bool isl = true, isf = true;
    for (uint64_t r = 1; r <= m && (isl || isf); r++) {
      RefRow* w = &rows[r];
      if (c >= w->n || !w->c[c].n) continue;
      int64_t v;
      double d;
      if (isl && !ref_long(w->c[c].s, w->c[c].n, &v)) isl = false;
      if (!isl && isf && !ref_float(w->c[c].s, w->c[c].n, &d)) isf = false;
    }
    K col = an((uint32_t)m, isl ? T_LONG : isf ? T_FLOAT : T_SYM);
    bool ok = true;
    for (uint64_t r = 1; r <= m; r++) {
      RefRow* w = &rows[r];
      const char* s = c < w->n ? w->c[c].s : "";
      uint64_t n = c < w->n ? w->c[c].n : 0;
      if (isl) { int64_t v; pJ(col)[r - 1] = ref_long(s, n, &v) ? v : NJ; }
      else if (isf) { double d; pF(col)[r - 1] = ref_float(s, n, &d) ? d : nanf64(); }
      else if (!us_data(s, strlen(s), &pI(col)[r - 1])) { ok = false; break; }
    }
    pK(cols)[c] = col;
    // Column c is already stored, hence the filling starts at c + 1.
    if (!ok) {
      for (uint32_t k = c + 1; k < ncol; k++) pK(cols)[k] = ai(0);
      m0(names), m0(cols), arena_release(mark);
      csv_full(path);
      return 0;
    }
  }
  arena_release(mark);
  *names_out = names, *cols_out = cols;
  return 1;
}

int check_file(const char* path, int32_t threads, const char* label) {
  K rn = 0, rc = 0, pn = 0, pc = 0;
  int a = ref_cols(path, &rn, &rc);
  // The forced count applies to this one call and is then set to 0, whatever it was before.
  csv_forced_threads = threads;
  int b = csv_cols(path, &pn, &pc);
  csv_forced_threads = 0;
  int ok = 1;
  if (a != b) {
    fprintf(stderr, "csvx %s: reference ok=%d, reader ok=%d\n", label, a, b);
    ok = 0;
  } else if (a) {
    if (nn(rn) != nn(pn) || memcmp(pI(rn), pI(pn), 4ull * nn(rn))) {
      fprintf(stderr, "csvx %s: column names differ\n", label);
      ok = 0;
    }
    for (uint32_t c = 0; ok && c < nn(rc); c++) {
      K x = pK(rc)[c], y = pK(pc)[c];
      if (tp(x) != tp(y) || nn(x) != nn(y)) {
        fprintf(stderr, "csvx %s: column %u type %d/%d length %u/%u\n", label, c, tp(x), tp(y), nn(x), nn(y));
        ok = 0;
        break;
      }
      // Comparing bits rather than values lets equal NaN patterns match and tells -0.0 from 0.0.
      uint32_t w = tp(x) == T_SYM ? 4 : 8;
      for (uint32_t r = 0; r < nn(x); r++)
        if (memcmp(pG(x) + (uint64_t)r * w, pG(y) + (uint64_t)r * w, w)) {
          fprintf(stderr, "csvx %s: column %u row %u differs\n", label, c, r);
          ok = 0;
          break;
        }
    }
  }
  // A reader that fails stores nothing, so its values are still 0 and are not released.
  if (rn) m0(rn), m0(rc);
  if (pn) m0(pn), m0(pc);
  return ok;
}
