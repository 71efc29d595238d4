// dollar.cpp: the dyadic $ verb: padding by an integer, the text parsers by a char letter, the
// casts and number parsers by a one-letter symbol, and the fallback dlrq (empty temporal
// vectors, parsers over lists, the library's qcst for everything else).
#include "arith/arith.h"
#include "arith/cast.h"
#include "arith/textparse.h"
#include "language/apply.h"
#include "lists/lists.h"

// the casts and parsers of the symbols i f c s I F (the empty symbol counts as s)
static const char DLR_LETTERS[] = "ifcsIF";
static const F1 dlr_arr[6] = {csti, cF, cC, cSb, prsI, prsF};

// parser kind of a char letter: d/D p/P t/T, and upper-case M N U V only; -1 for others
static int letter_kind(int c, bool upper_only) {
  switch (c) {
    case 'D': return TK_D;
    case 'P': return TK_P;
    case 'T': return TK_T;
    case 'M': return TK_M;
    case 'N': return TK_N;
    case 'U': return TK_U;
    case 'V': return TK_V;
    case 'd': return upper_only ? -1 : TK_D;
    case 'p': return upper_only ? -1 : TK_P;
    case 't': return upper_only ? -1 : TK_T;
    default: return -1;
  }
}

K dlr(K x, K y) {
  int t = tp(x);
  if (t == T_IA || t == T_JA) return pad(x, y);
  if (t == T_CA) {
    int k = letter_kind((char)ip(x), false);
    int ty = tp(y);
    if (k >= 0 && (ty == T_CHAR || ty == T_CA)) return pt_fn[k](ty == T_CA ? enl(y) : y);
    return dlrq(x, y);
  }
  if (t == T_SA) {
    int32_t s = ip(x);
    size_t n = sulen(s);
    if (n == 0) return cSb(y);
    if (n == 1) {
      const char* c = strchr(DLR_LETTERS, su(s)[0]);
      if (c && *c) return dlr_arr[c - DLR_LETTERS](y);
    }
    return dlrq(x, y);
  }
  return et(y);
}

K pad(K x, K y) {
  int t = tp(y);
  if (t == T_LIST || t == T_TABLE || t == T_DICT) return e2f(pad, x, y);
  if (t == T_CA) y = enl(y), t = T_CHAR;
  if (t != T_CHAR) return et(y);
  static K f;
  return k2(&f, "{y@(!x)+(x<0)*#y}", x, y);
}

int tqnm(int32_t s) {
  static const char* const names[7] = {"date", "time", "timestamp", "minute", "second", "month",
                                       "timespan"};
  const char* nm = su(s);
  size_t n = sulen(s);
  for (int i = 0; i < 7; i++)
    if (strlen(names[i]) == n && !memcmp(names[i], nm, n)) return T_DATEA + i;
  return 0;
}

// temporal atom code of a cast letter d t p u v m n, else 0
static int tletter(char c) {
  const char* p = c ? strchr("dtpuvmn", c) : nullptr;
  return p ? T_DATEA + (int)(p - "dtpuvmn") : 0;
}

K dlrq(K x, K y) {
  int t = tp(x), ty = tp(y);
  if (t == T_SA && ty == T_LIST && nn(y) == 0) {
    int a = tqnm(ip(x));
    if (a) { m0(y); return mR(ce[a - 22]); }
  }
  if (t == T_CA) {
    int k = letter_kind((char)ip(x), true);
    if (k >= 0) return ty == T_LIST ? ptL(k, y) : et(y);
  }
  if (is_temporal_vec(ty)) {  // a temporal letter or type name: the casts done on the items
    int a = t == T_CA ? tletter((char)ip(x)) : t == T_SA ? (sulen(ip(x)) == 1 ? tletter(su(ip(x))[0]) : tqnm(ip(x))) : 0;
    if (a) if (K r = tcst(a, y)) return r;
  }
  static K f;
  return k2(&f, "{qcst[x;y]}", x, y);
}
