// syscmd_ws.cpp: the workspace commands: \v (a table of every global that is not a function,
// with its type, shape and deep size), \f (every global function as name:source) and
// iv_deepsize. Both leave out what the standard library set at start-up.
#include "runtime/syscmd.h"
#include "runtime/globals.h"
#include "runtime/text.h"
#include "runtime/diag.h"
#include "lists/lists.h"
#include <stdio.h>
#include <stdlib.h>

uint64_t iv_deepsize(K x, int depth) {
  if (!x) return 0;
  if (isimm(x) || depth > 32) return 8;
  BlockHeader* h = HD(x);
  int k = h->cls + (h->colour ? 1 : 0);
  int t = h->type;
  uint64_t blk = (uint64_t)64 << k, own = 64 + vbytes(t < 40 ? t : T_BYTE, h->n);
  uint64_t s = blk > own ? blk : own;
  if (listlike(t))
    for (uint32_t i = 0; i < h->n; i++) s += iv_deepsize(pK(x)[i], depth + 1);
  return s;
}

// what the user defined: not a slot that still holds what the library set at start-up, nor
// the data the library keeps in its own namespaces (its state changes as queries run); a
// library callback the user replaced (.z.pg) is listed
static bool ws_listed(int32_t i) {
  if (glib_value(i)) return false;
  K v = gval(i);
  return !(glib_slot(i) && (gk[i] >> 32) && !is_func(tp(v)));
}

// ---- \v -----------------------------------------------------------------------------------
struct WsRow { char name[64], type[24], shape[64], mem[16]; };
enum { WS_ROWS = 4096 };

static const char* ws_type(int t) {
  static const char* const vec[11] = {"Value", "List", "Range", "Boolean Vector", "Byte Vector",
                                      "Short Vector", "Int Vector", "Long Vector", "Float Vector",
                                      "Char Vector", "Symbol Vector"};
  static const char* const atom[5] = {"Int Atom", "Long Atom", "Float Atom", "Char Atom", "Symbol Atom"};
  static const char* const tatom[7] = {"Date Atom", "Time Atom", "Timestamp Atom", "Minute Atom",
                                       "Second Atom", "Month Atom", "Timespan Atom"};
  if (t >= 1 && t <= 10) return vec[t];
  if (t == T_TABLE || t == T_DICT) return "Dict";
  if (t >= T_IA && t <= T_SA) return atom[t - T_IA];
  if (t >= T_DATEA && t <= T_TSPANA) return tatom[t - T_DATEA];
  return "Value";
}

// a dict or table whose keys are names and whose values are columns of one length
static bool ws_table(K x) {
  int t = tp(x);
  if (t != T_TABLE && t != T_DICT) return false;
  K k = pK(x)[0], v = pK(x)[1];
  if (!k || !v || isimm(k) || isimm(v) || tp(k) != T_SYM || !listlike(tp(v))) return false;
  if (!nn(k) || nn(k) != nn(v)) return false;
  K c = pK(v)[0];
  return c && !isimm(c) && tp(c) < T_IA;
}

static void ws_row(WsRow* r, uint64_t key, K v) {
  int32_t ns = (int32_t)(key >> 32), nm = (int32_t)(uint32_t)key;
  if (ns) snprintf(r->name, sizeof r->name, "%s.%s", su(ns), su(nm));
  else snprintf(r->name, sizeof r->name, "%s", su(nm));
  int t = tp(v);
  bool tb = ws_table(v);
  snprintf(r->type, sizeof r->type, "%s", tb ? "Table" : ws_type(t));
  if (tb)
    snprintf(r->shape, sizeof r->shape, "%llu x %llu", (unsigned long long)_N64(pK(pK(v)[1])[0]),
             (unsigned long long)nn(pK(v)[0]));
  else if (t == T_TABLE || t == T_DICT)
    snprintf(r->shape, sizeof r->shape, "%llu keys", (unsigned long long)_N64(pK(v)[0]));
  else if (t >= T_IA) snprintf(r->shape, sizeof r->shape, "atom");
  else snprintf(r->shape, sizeof r->shape, "%llu", (unsigned long long)_N64(v));
  double b = (double)iv_deepsize(v, 0);
  if (b > 1048575) snprintf(r->mem, sizeof r->mem, "%.1f MB", b / 1048576.0);
  else if (b > 1023) snprintf(r->mem, sizeof r->mem, "%.1f KB", b / 1024.0);
  else snprintf(r->mem, sizeof r->mem, "%.0f B", b);
}

static void ws_border(const int* w) {
  static const char dash[] = "----------------------------------------------------------------";
  printf("+-%.*s-+-%.*s-+-%.*s-+-%.*s-+\n", w[0], dash, w[1], dash, w[2], dash, w[3], dash);
}

K bsv(const char*) {
  WsRow* rows = (WsRow*)malloc(sizeof(WsRow) * WS_ROWS);
  if (!rows) return ez0();
  uint32_t n = 0, g = gcount();
  for (uint32_t i = 0; i < g && n < WS_ROWS; i++) {
    K v = gval(i);
    if (!v || is_func(tp(v)) || !ws_listed((int32_t)i)) continue;
    ws_row(&rows[n++], gk[i], v);
  }
  fflush(stdout);
  if (!n) {
    printf("(empty workspace)\n");
  } else {
    int w[4] = {4, 4, 14, 6};
    for (uint32_t i = 0; i < n; i++) {
      const char* f[4] = {rows[i].name, rows[i].type, rows[i].shape, rows[i].mem};
      for (int j = 0; j < 4; j++) {
        int l = (int)strlen(f[j]);
        if (l > w[j]) w[j] = l;
      }
    }
    ws_border(w);
    printf("| %-*s | %-*s | %-*s | %-*s |\n", w[0], "Name", w[1], "Type", w[2], "Shape / Length", w[3], "Memory");
    ws_border(w);
    for (uint32_t i = 0; i < n; i++)
      printf("| %-*s | %-*s | %-*s | %-*s |\n", w[0], rows[i].name, w[1], rows[i].type, w[2],
             rows[i].shape, w[3], rows[i].mem);
    ws_border(w);
  }
  fflush(stdout);
  free(rows);
  return NIL;
}

// ---- \f ---------------------------------------------------------------------------------------
// one line "name:source" per global whose value is a function, leaving out `repl
K bsf(const char*) {
  int32_t repl = us("repl");
  uint32_t g = gcount();
  K buf = an(0, T_CHAR);
  for (uint32_t i = 0; i < g; i++) {
    K v = gval(i);
    if (!v || !is_func(tp(v)) || gk[i] == (uint64_t)(uint32_t)repl || !(uint32_t)gk[i] ||
        !ws_listed((int32_t)i))
      continue;
    K s = kst(mR(v));
    if (!s) { m0(buf); return 0; }
    K nm = gkname(gk[i]);
    const char* p = su(ip(nm));
    size_t l = sulen(ip(nm)), o = nn(buf);
    buf = aa((uint32_t)(o + l + 2 + nn(s)), buf);
    memcpy(pC(buf) + o, p, l);
    pC(buf)[o + l] = ':';
    memcpy(pC(buf) + o + l + 1, pC(s), nn(s));
    pC(buf)[o + l + 1 + nn(s)] = '\n';
    m0(s);
  }
  fflush(stdout);
  kwrite_all(1, pC(buf), nn(buf));
  ko_ln_sb_capture(pC(buf), nn(buf));
  m0(buf);
  return NIL;
}
