// dollar.cpp: the dyadic $ verb: padding by an integer, the text parsers by a char letter, the
// casts and number parsers by a one-letter symbol, the empty vector a cast makes of the empty
// list, and the fallback dlrq (parsers over lists, the library's qcst for everything else).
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

// the vector type that the cast named by x (a symbol: a type name, its letter or the empty
// symbol; a char atom: a lower-case type letter) makes of the empty list; 0 for no such cast
static int empty_cast(K x) {
  static const char letters[] = "jihfecsdtpuvmn";
  static const int8_t types[] = {T_LONG, T_INT, T_SHORT, T_FLOAT, T_FLOAT, T_CHAR, T_SYM,
                                 T_DATE, T_TIME, T_TSTAMP, T_MINUTE, T_SECOND, T_MONTH, T_TSPAN};
  static const char* const names[] = {"long", "int", "short", "float", "real", "char", "symbol"};
  int c;
  if (tp(x) == T_CA) c = (char)ip(x);
  else {
    int32_t s = ip(x);
    size_t n = sulen(s);
    if (n == 0) return T_SYM;
    if (n > 1) {
      if (int a = tqnm(s)) return TT[a];
      for (int i = 0; i < 7; i++)
        if (strlen(names[i]) == n && !memcmp(names[i], su(s), n)) return types[i];
      return 0;
    }
    c = su(s)[0];
  }
  const char* p = c ? strchr(letters, c) : 0;
  return p ? types[p - letters] : 0;
}

K dlr(K x, K y) {
  int t = tp(x);
  if (t == T_IA || t == T_JA) return pad(x, y);
  // a cast of the empty list gives the empty vector of its type, so a schema keeps its types
  if ((t == T_CA || t == T_SA) && tp(y) == T_LIST && !nn(y)) {
    if (int e = empty_cast(x)) { m0(y); return mR(ce[e]); }
  }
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
