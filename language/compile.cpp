// compile.cpp: the compiler from a parse tree to a Lambda: constant folding, locals and globals,
// assignments, conditionals and loops, last-use moves, constants and the stack-depth bound.
#include "language/compile.h"
#include "language/bytecode.h"
#include "language/parse.h"
#include "language/verbs.h"
#include "language/apply.h"
#include "runtime/globals.h"
#include "lists/lists.h"
#include "arith/cast.h"
#include "language/vm.h"
#include <stdlib.h>

// ---- the instruction tables, made from KORVI_OPS ---------------------------------------------
static constexpr OpInfo mkinfo(int op) {
  OpInfo r{"?", 0, 0, 0};
#define KORVI_OP_ROW(nm, first, cnt, ds_, ks_, di_, fx) \
  if (op >= first && op < first + cnt) r = OpInfo{#nm, ds_, ks_, di_};
  KORVI_OPS(KORVI_OP_ROW)
#undef KORVI_OP_ROW
  return r;
}
struct OpTab { OpInfo t[131]; };
static constexpr OpTab mktab() {
  OpTab r{};
  for (int i = 0; i < 131; i++) r.t[i] = mkinfo(i);
  return r;
}
static constexpr OpTab ops_tab = mktab();
const OpInfo bc_ops[131] = {
#define R(i) ops_tab.t[i]
#define R10(i) R(i), R(i + 1), R(i + 2), R(i + 3), R(i + 4), R(i + 5), R(i + 6), R(i + 7), R(i + 8), R(i + 9)
  R10(0), R10(10), R10(20), R10(30), R10(40), R10(50), R10(60), R10(70), R10(80), R10(90),
  R10(100), R10(110), R10(120), R(130)
#undef R10
#undef R
};
const uint8_t bc_extra[17] = {1, 1, 3, 3, 3, 3, 3, 3, 2, 2, 1, 1, 1, 1, 0, 0, 2};

// ---- compiler state (one per live compilation; nested compiles save the outer one) --------
namespace {
struct Cpl {
  K u;                  // the lambda under construction: text, ::, ::, ::, constants...
  uint8_t b[2048];      // code; byte 0 is the stack bound
  uint32_t m[2048];     // position of each code byte
  int nb;               // code bytes written (2047 marks an overflow)
  int nl;               // locals
  int32_t l[16];        // local name ids, parameters first
  int lu[16];           // latest use of each local (code index) or -1
  int cdo;              // nesting depth of do loops
  int lim;              // a limit was hit deep in code generation
  uint32_t pos;         // position of the node being compiled
  uint32_t tlen;        // bytes of the source text
  int fzno;             // the fusion pass is off (ordinary code under FUSED, second attempt)
  int fzu;              // this attempt emitted an idiom call or kept a FUSED instruction
  int nopass;           // both passes off (the second attempt after a limit)
  int32_t rsv;          // slot + 1 of a reserved name the code assigns (the failure), or 0
};
}  // namespace
static Cpl* C;

enum : int { R_OK = -1, R_LIMIT = -2, R_GFULL = -3 };

static inline void emit(uint8_t x) {
  if (C->nb < 2047) { C->b[C->nb] = x; C->m[C->nb] = C->pos; C->nb++; }
  else C->lim = 1;
}
static inline void emit2(uint8_t a, uint8_t b) { emit(a), emit(b); }
static inline void emit3(uint8_t a, uint8_t b, uint8_t c) { emit(a), emit(b), emit(c); }
static inline void drop(int keep) { if (!keep) emit(BC_POP); }

static int32_t id_o() { static int32_t o = us(PK_SELF); return o; }  // o, as .z.s reads
static bool hidden(int32_t id) { return su(id)[0] == 1; }

// local lookup recording the current code index as the latest use
static int li(int32_t id) {
  for (int i = 0; i < C->nl; i++)
    if (C->l[i] == id) { C->lu[i] = C->nb; return i; }
  return -1;
}
static int newloc(int32_t id) {
  if (C->nl >= BCMAX_GEN_LOCALS) { C->lim = 1; return -1; }
  C->l[C->nl] = id, C->lu[C->nl] = -1;
  return C->nl++;
}
// a plain assignment makes a local once the lambda has a parameter or a named local;
// the hidden do-loop counters of a statement do not count
static bool haslocals() {
  for (int i = 0; i < C->nl; i++) if (!hidden(C->l[i])) return true;
  return false;
}

// ---- constants ------------------------------------------------------------------------------
// identical constants: same type, float bits equal, item-by-item identity of lists
static bool cid(K a, K b) {
  if (a == b) return true;
  if (isimm(a) || isimm(b) || tp(a) != tp(b)) return false;
  int t = tp(a);
  if (is_func(t)) return false;
  if (t == T_FA) return pJ(a)[0] == pJ(b)[0];
  if (nn(a) != nn(b) || attr(a) != attr(b)) return false;
  if (t == T_FLOAT) return !memcmp(pF(a), pF(b), 8 * (size_t)nn(a));
  if (listlike(t)) {
    for (uint32_t i = 0; i < nn(a); i++) if (!cid(pK(a)[i], pK(b)[i])) return false;
    return true;
  }
  return mtc_(a, b) != 0;
}
// index of a constant, added (with a new reference) unless an identical one is there
static int cidx(K v) {
  uint32_t n = nn(C->u);
  for (uint32_t i = L_CONST; i < n; i++)
    if (cid(pK(C->u)[i], v)) return (int)(i - L_CONST);
  C->u = psh(C->u, mR(v));
  int k = (int)(n - L_CONST);
  if (k > BCMAX_CONST) C->lim = 1;
  return k;
}
static void cc(K v) {
  int k = cidx(v);
  emit((uint8_t)(k > BCMAX_CONST ? 255 : 130 + k));
}

// ---- node shapes ----------------------------------------------------------------------------
static inline bool isname(K x) { return !isimm(x) && x && tp(x) == T_SYM; }
static inline bool isexpr(K x) { return !isimm(x) && x && tp(x) == T_LIST; }
static inline K item(K x, uint32_t i) { return pK(x)[i]; }
// a one-part name whose text ends in ":" (assignment through a named verb)
static bool colname(K h) {
  if (!isname(h) || nn(h) != 1) return false;
  size_t n = sulen(pI(h)[0]);
  return n && su(pI(h)[0])[n - 1] == ':';
}
static bool cm(K h) { return tp(h) == T_VERB1 || h == av2(V_COLON) || colname(h); }
static bool isasn(K x) {
  if (!isexpr(x) || nn(x) != 3 || !cm(item(x, 0))) return false;
  K t = item(x, 1);
  return isname(t) || isexpr(t);
}
// the position of a node: names and expressions carry one; anything else keeps the parent's
static bool haspos(K x) {
  if (isname(x)) return true;
  if (!isexpr(x) || nn(x) < 2) return false;
  K h = item(x, 0);
  if (h == PT_MKL || h == PT_SEQ || h == PT_PRINT) return false;  // lists, blocks, print
  return tp(h) != T_ADVERB || h == PT_DO || h == PT_WHILE;      // adverbs, compositions
}
static void setpos(K x) {
  if (haspos(x)) {
    uint32_t p = npos(x);
    if (p < C->tlen) C->pos = p;
  }
}

static int cr(K x, int keep);
static int cl(K h, K tg, int keep);
static int fus(K x, int keep);
static int fz(K x, int keep);
enum : int { R_NO = -4 };  // an idiom or fusion pass does not apply

static int slotof(K name) {
  int32_t s = gi(name);
  if (s < 0 || gfull) return R_GFULL;
  return s;
}
// the slot of a global the code assigns; a reserved name fails the compilation at the target
static int storeof(K name) {
  int s = slotof(name);
  if (s < 0 || !greserved(s)) return s;
  C->rsv = s + 1;
  uint32_t p = npos(name);
  return (int)(p < C->tlen ? p : C->pos);
}

// forget the latest uses inside a loop body so that no use there becomes a move
static void loopuses(int top) {
  for (int i = 0; i < C->nl; i++) if (C->lu[i] >= top) C->lu[i] = -1;
}

// the jump back to the loop's top and the exit branch at br patched to land after it
static int loop_close(int top, int br) {
  int dist = C->nb + 3 - top;
  emit3(BC_LOOP, (uint8_t)dist, (uint8_t)(dist >> 8));
  int d = C->nb - (br + 1);
  if (d > BCMAX_JUMP) return R_LIMIT;
  C->b[br] = (uint8_t)d;
  loopuses(top);
  return R_OK;
}

static int cdo_(K x, int keep) {
  uint32_t n = nn(x);
  int r = cr(item(x, 1), 1);
  if (r != R_OK) return r;
  char nm[4] = {1, 'd', (char)('0' + C->cdo), 0};
  int32_t id = us(nm);
  int c = -1;
  for (int i = 0; i < C->nl; i++) if (C->l[i] == id) c = i;
  if (c < 0 && (c = newloc(id)) < 0) return R_LIMIT;
  emit((uint8_t)(BC_SETLOC + c));
  int top = C->nb;
  emit((uint8_t)(BC_GETLOC + c));
  emit3(BC_CONSTDYAD, (uint8_t)cidx(ai(0)), V_LT);
  emit2(BC_BRANCH, 0);
  int br = C->nb - 1;
  C->cdo++;
  for (uint32_t i = 2; i < n; i++)
    if ((r = cr(item(x, i), 0)) != R_OK) { C->cdo--; return r; }
  C->cdo--;
  emit((uint8_t)(BC_GETLOC + c));
  emit3(BC_CONSTDYAD, (uint8_t)cidx(ai(-1)), V_PLUS);
  emit((uint8_t)(BC_SETLOC + c));
  if ((r = loop_close(top, br)) != R_OK) return r;
  C->lu[c] = -1;
  if (keep) cc(NIL);
  return R_OK;
}

static int cwhile(K x, int keep) {
  uint32_t n = nn(x);
  int top = C->nb;
  int r = cr(item(x, 1), 1);
  if (r != R_OK) return r;
  emit2(BC_BRANCH, 0);
  int br = C->nb - 1;
  for (uint32_t i = 2; i < n; i++)
    if ((r = cr(item(x, i), 0)) != R_OK) return r;
  if ((r = loop_close(top, br)) != R_OK) return r;
  if (keep) cc(NIL);
  return R_OK;
}

// $[c1;t1;c2;t2;...;else]: forward branches, jumps to the end chained through later jumps
static int ccond(K x, int keep) {
  uint32_t n = nn(x), na = n - 1, pairs = na / 2;
  int jp[342];  // a pair takes at least 6 code bytes, so no more fit in a lambda
  int nj = 0, r;
  for (uint32_t p = 0; p < pairs; p++) {
    if ((r = cr(item(x, 1 + 2 * p), 1)) != R_OK) return r;
    emit2(BC_BRANCH, 0);
    int br = C->nb - 1;
    if ((r = cr(item(x, 2 + 2 * p), keep)) != R_OK) return r;
    emit2(BC_JUMP, 0);
    if (nj < 342) jp[nj++] = C->nb - 2;
    else return R_LIMIT;
    int d = C->nb - (br + 1);
    if (d > BCMAX_JUMP) return R_LIMIT;
    C->b[br] = (uint8_t)d;
  }
  if (na & 1) { if ((r = cr(item(x, n - 1), keep)) != R_OK) return r; }
  else if (keep) cc(NIL);
  if (C->nb >= 2047) return R_LIMIT;
  int end = C->nb;
  for (int j = nj - 1; j >= 0; j--) {
    int at = jp[j], d = end - (at + 2);
    if (d > BCMAX_JUMP) {
      d = -1;
      for (int k = nj - 1; k > j; k--)
        if (jp[k] - (at + 2) <= BCMAX_JUMP) { d = jp[k] - (at + 2); break; }
      if (d < 0) return R_LIMIT;
    }
    C->b[at + 1] = (uint8_t)d;
  }
  return R_OK;
}

static int capply(K x, int keep) {
  uint32_t n = nn(x), na = n - 1;
  K f = item(x, 0);
  bool proj = false;
  int r;
  for (uint32_t j = na; j >= 1; j--) {
    K a = item(x, j);
    if (a == GAP) { proj = true; cc(GAP); }
    else if ((r = cr(a, 1)) != R_OK) return r;
  }
  if (proj) {
    if (na > BCMAX_ARGS) return R_LIMIT;
    if ((r = cr(f, 1)) != R_OK) return r;
    emit2(BC_PROJECT, (uint8_t)na);
  } else if (f == PT_MKL) {
    if (na > BCMAX_LIST) return R_LIMIT;
    emit2(BC_LIST, (uint8_t)na);
  } else if (tp(f) == T_VERB1 && na == 1 && ip(f) <= 30) {
    if (ip(f)) emit((uint8_t)(BC_MONAD - 1 + ip(f)));  // :: x is x itself
  } else if (tp(f) == T_VERB2 && na == 2 && ip(f) < 32) {
    K a1 = item(x, 1);
    if (isname(a1) || isexpr(a1) || C->nb < 2 || C->nb >= 2047 || C->b[C->nb - 1] < BC_CONST)
      emit((uint8_t)(BC_DYAD + ip(f)));
    else {  // the left constant just emitted becomes the operand of CONSTDYAD
      uint8_t k = (uint8_t)(C->b[C->nb - 1] - BC_CONST);
      C->nb--;
      emit3(BC_CONSTDYAD, k, (uint8_t)ip(f));
    }
  } else {
    if (na > BCMAX_ARGS) return R_LIMIT;
    if ((r = cr(f, 1)) != R_OK) return r;
    emit2(BC_APPLY, (uint8_t)na);
  }
  drop(keep);
  return R_OK;
}

static int cr_(K x, int keep) {
  if (isname(x)) {
    if (nn(x) == 1) {
      int32_t id = pI(x)[0];
      int i = li(id);
      if (i >= 0) { emit((uint8_t)(BC_GETLOC + i)); drop(keep); return R_OK; }
      if (id == id_o()) { emit(BC_RECUR); drop(keep); return R_OK; }
    }
    int s = slotof(x);
    if (s < 0) return s;
    emit3(BC_GETGLB, (uint8_t)s, (uint8_t)(s >> 8));
    drop(keep);
    return R_OK;
  }
  if (!isexpr(x) || nn(x) == 0) {  // a constant (the end marker alone is ::)
    if (keep) cc(x == GAP ? NIL : x);
    return R_OK;
  }
  uint32_t n = nn(x);
  if (n == 1) { if (keep) cc(item(x, 0)); return R_OK; }
  K h = item(x, 0);
  int r;
  if (h == PT_SEQ) {
    for (uint32_t i = 1; i < n; i++)
      if ((r = cr(item(x, i), i == n - 1 ? keep : 0)) != R_OK) return r;
    return R_OK;
  }
  if (h == PT_DO) return cdo_(x, keep);
  if (h == PT_WHILE) return cwhile(x, keep);
  if (n == 3 && cm(h)) {
    K tg = item(x, 1), v = item(x, 2);
    if (tp(tg) == T_SA) return (int)C->pos;
    if (isname(tg) || isexpr(tg)) {
      if ((r = cr(v, 1)) != R_OK) return r;
      if (colname(h)) {  // x f: y  is  x: f[x; y]
        if ((r = cr(tg, 1)) != R_OK) return r;
        size_t ln = sulen(pI(h)[0]);
        K f = an(1, T_SYM);
        pI(f)[0] = usn(su(pI(h)[0]), ln - 1);
        r = cr(f, 1);
        m0(f);
        if (r != R_OK) return r;
        emit2(BC_APPLY, 2);
        return cl(av2(V_COLON), tg, keep);
      }
      return cl(h, tg, keep);
    }
  }
  if (n > 3 && (h == av2(V_COLON) || h == av2(V_DOLLAR))) return ccond(x, keep);
  if (n == 2 && h == av1(V_STAR) && isexpr(item(x, 1)) && nn(item(x, 1)) == 2) {
    K a = item(x, 1), g = item(a, 0);
    int op = g == av1(V_BAR) ? V_LAST : g == av1(V_LT) ? V_IMN : g == av1(V_GT) ? V_IMX : -1;
    if (op > 0) {
      if ((r = cr(item(a, 1), 1)) != R_OK) return r;
      emit((uint8_t)(BC_MONAD - 1 + op));
      drop(keep);
      return R_OK;
    }
  }
  if ((r = fus(x, keep)) != R_NO) return r;
  if ((r = fz(x, keep)) != R_NO) return r;
  return capply(x, keep);
}

static int cr(K x, int keep) {
  uint32_t save = C->pos;
  setpos(x);
  int r = cr_(x, keep);
  if (r == R_OK) C->pos = save;
  return r;
}

// the store of an assignment into its target; the value is on top of the stack
static int cl(K h, K tg, int keep) {
  bool plain = h == av2(V_COLON), dcolon = h == av1(0);
  int d = plain || dcolon ? 0 : (int)ip(h);
  uint32_t save = C->pos;
  if (isname(tg) || (isexpr(tg) && nn(tg) > 1 && isname(item(tg, 0)))) setpos(tg);
  if (isname(tg)) {
    int i = -1;
    if (nn(tg) == 1) {
      int32_t id = pI(tg)[0];
      i = li(id);
      if (plain && i < 0 && haslocals() && (i = newloc(id)) < 0) return R_LIMIT;
    }
    if (i >= 0) {
      if (plain || dcolon) emit((uint8_t)(BC_SETLOC + i));
      else emit3(BC_MODASN, (uint8_t)i, 0), emit((uint8_t)d);
      if (keep) { li(pI(tg)[0]); emit((uint8_t)(BC_GETLOC + i)); }
    } else {
      int s = storeof(tg);
      if (s < 0 || C->rsv) return s;
      if (plain || dcolon) emit3(BC_SETGLB, (uint8_t)s, (uint8_t)(s >> 8));
      else emit3(BC_MODASNG, (uint8_t)s, (uint8_t)(s >> 8)), emit((uint8_t)d);
      if (keep) emit3(BC_GETGLB, (uint8_t)s, (uint8_t)(s >> 8));
    }
    C->pos = save;
    return R_OK;
  }
  if (isexpr(tg) && nn(tg) >= 2) {
    K th = item(tg, 0);
    uint32_t c = nn(tg) - 1;
    int r;
    if (isname(th)) {  // name[i1;...;ic]: y
      if (c > 8) return R_LIMIT;
      for (uint32_t j = c; j >= 1; j--)
        if ((r = cr(item(tg, j), 1)) != R_OK) return r;
      emit2(BC_LIST, (uint8_t)c);
      int i = nn(th) == 1 ? li(pI(th)[0]) : -1;
      int s = i;
      if (i < 0 && ((s = storeof(th)) < 0 || C->rsv)) return s;
      uint8_t op = i >= 0 ? (keep ? BC_IDXGET : BC_IDXASN) : (keep ? BC_IDXGETG : BC_IDXASNG);
      emit3(op, (uint8_t)s, (uint8_t)(s >> 8));
      emit((uint8_t)d);
      C->pos = save;
      return R_OK;
    }
    if (th == PT_MKL && (plain || tp(h) == T_VERB1)) {  // (t1;...;tc): y
      if (c > 8) return R_LIMIT;
      if (keep && !plain && !dcolon) return (int)C->pos;
      emit2(BC_UNLIST, (uint8_t)c);
      for (uint32_t j = 1; j <= c; j++)
        if ((r = cl(h, item(tg, j), 0)) != R_OK) return r;
      drop(keep);
      C->pos = save;
      return R_OK;
    }
  }
  return (int)C->pos;
}

// ---- stack bound ------------------------------------------------------------------------------
// the largest depth on any path; every index is reached at one depth, so each is walked once
static int mxs(const uint8_t* b, int nb) {
  int16_t at[2048];
  for (int i = 0; i < nb; i++) at[i] = -1;
  int wi[2048], wd[2048], nw = 0, mx = 0;
  wi[nw] = 1, wd[nw++] = 0;
  while (nw) {
    int i = wi[--nw], d = wd[nw];
    while (i < nb) {
      if (at[i] >= 0) break;
      at[i] = (int16_t)d;
      uint8_t op = b[i];
      if (op == BC_END) break;
      const OpInfo& o = opinfo(op);
      int arg = o.di && i + 1 < nb ? b[i + 1] : 0;
      d += o.ds + o.ks * arg;
      if (d > mx) mx = d;
      if (d < 0) return 999;
      int nx = i + 1 + o.di;
      if (op == BC_JUMP) nx += arg;
      else if (op == BC_BRANCH && nw < 2048) wi[nw] = nx + arg, wd[nw++] = d;
      i = nx;
    }
  }
  return mx;
}

// ---- one attempt -----------------------------------------------------------------------------
static int cpl1(K tree, int lastasn, int np, const int32_t* ids) {
  C->nb = 1;
  C->fzu = 0, C->fzno = C->nopass;
  for (int i = 0; i < 16; i++) C->lu[i] = -1;
  C->nl = np;
  for (int i = 0; i < np; i++) C->l[i] = ids[i];
  C->pos = 0;
  int r = cr(tree, !lastasn);
  if (r != R_OK) return r;
  if (lastasn) cc(NIL);
  if (nn(C->u) >= 256 || C->nb > BCMAX_CODE || C->nl > BCMAX_LOCALS) return R_LIMIT;
  emit(BC_END);
  if (C->nb - 1 >= BCMAX_CODE || nn(C->u) >= 130 || C->lim) return R_LIMIT;
  for (int i = 0; i < C->nl; i++) {
    int at = C->lu[i];
    if (at > 0 && C->b[at] == BC_GETLOC + i) C->b[at] = (uint8_t)(BC_DELLOC + i);
  }
  int mx = mxs(C->b, C->nb);
  if (mx > BCMAX_STACK) return R_LIMIT;
  C->b[0] = (uint8_t)mx;
  C->m[0] = 255;
  return R_OK;
}

static bool lastisasn(K x) {
  while (isexpr(x) && nn(x) >= 2 && item(x, 0) == PT_SEQ) x = item(x, nn(x) - 1);
  return isasn(x);
}

K cpl_(K text, K tree, K params) {
  int32_t ids[16];
  int np = 0;
  if (params) {
    np = (int)(nn(params) < 16 ? nn(params) : 16);
    for (int i = 0; i < np; i++) ids[i] = pI(params)[i];
    m0(params);
  }
  if (cstack_low()) { m0(text), m0(tree); return es0(); }  // lambdas nested very deep
  tree = cf(tree);
  if (!tree) { m0(text); return 0; }
  int lastasn = lastisasn(tree);
  // the state lives on the heap: a lambda literal nested in another compiles inside its parse
  Cpl* sp = (Cpl*)malloc(sizeof(Cpl));
  if (!sp) die("OOM");
  Cpl& st = *sp;
  Cpl* outer = C;
  C = &st;
  st.u = an(4, T_LIST);
  pK(st.u)[0] = text, pK(st.u)[1] = NIL, pK(st.u)[2] = NIL, pK(st.u)[3] = NIL;
  st.cdo = 0, st.lim = 0, st.tlen = nn(text), st.nopass = 0, st.rsv = 0;
  gfull = 0;
  int r = cpl1(tree, lastasn, np, ids);
  if (r != R_OK && st.fzu && (r == R_LIMIT || st.lim)) {
    // the idiom calls or a FUSED instruction pushed a valid lambda over a limit: again without
    mR(text);
    m0(st.u);
    st.u = an(4, T_LIST);
    pK(st.u)[0] = text, pK(st.u)[1] = NIL, pK(st.u)[2] = NIL, pK(st.u)[3] = NIL;
    st.cdo = 0, st.lim = 0, st.nopass = 1, st.rsv = 0;
    r = cpl1(tree, lastasn, np, ids);
  }
  m0(tree);
  K u = st.u;
  if (r == R_OK) {
    K code = an((uint32_t)st.nb, T_CHAR);
    memcpy(pC(code), st.b, (size_t)st.nb);
    K pos = an((uint32_t)st.nb, T_INT);
    for (int i = 0; i < st.nb; i++) pI(pos)[i] = (int32_t)st.m[i];
    K loc = an((uint32_t)st.nl, T_SYM);
    for (int i = 0; i < st.nl; i++) pI(loc)[i] = st.l[i];
    pK(u)[L_CODE] = code, pK(u)[L_POS] = pos, pK(u)[L_LOCALS] = loc;
    HD(u)->type = T_LAMBDA;
    HD(u)->valence = (uint8_t)np;
    HD(u)->attr = 0;
    C = outer;
    free(sp);
    return u;
  }
  C = outer;
  if (st.rsv) gassign_ok(st.rsv - 1);
  else if (r == R_LIMIT || r == R_GFULL || st.lim || gfull) ez0();
  else ec0();
  gfull = 0;
  eS(text, r >= 0 ? (size_t)r : 0);
  m0(u);
  free(sp);
  return 0;
}

K cpl(K text, K tree, K params) {
  SyncLock lk(&g_parse_mx);
  return cpl_(text, tree, params);
}

// ---- constant folding ------------------------------------------------------------------------
static bool intlit(K x) {
  int t = tp(x);
  if (t == T_IA || t == T_JA) return true;
  return t >= T_RANGE && t <= T_LONG && t != T_BOOL && _N(x) <= 100;
}
static bool isconst(K x) {
  if (x == GAP || isname(x)) return false;
  return !isexpr(x) || nn(x) <= 1;
}
static K cval(K x) { return isexpr(x) && nn(x) == 1 ? item(x, 0) : x; }
static K quote(K r) {
  if (!isimm(r) && (tp(r) == T_SYM || tp(r) == T_LIST)) return aA1(r);
  return r;
}

K cf(K x) {
  if (!isexpr(x) || nn(x) < 2) return x;
  uint32_t n = nn(x);
  K y = an(n, T_LIST);
  for (uint32_t i = 0; i < n; i++) pK(y)[i] = 0;
  for (uint32_t i = 0; i < n; i++) {
    K v = cf(mR(item(x, i)));
    if (!v) { m0(x); m0(y); return 0; }
    pK(y)[i] = v;
  }
  HD(y)->srcpos = HD(x)->srcpos, HD(y)->srco = HD(x)->srco;
  m0(x);
  K h = item(y, 0);
  if (n == 3 && (h == av2(V_PLUS) || h == av2(V_MINUS) || h == av2(V_STAR))) {
    K a = item(y, 1), b = item(y, 2);
    if (intlit(a) && intlit(b)) {
      bool va = tp(a) < T_TABLE, vb = tp(b) < T_TABLE;
      if (!(va && vb) || _N(a) == _N(b)) {
        K r = v2[ip(h)](a, mR(b));
        m0(y);
        return r ? quote(r) : 0;
      }
    }
    return y;
  }
  if (n == 2 && tp(h) == T_ADVERB && ip(h) <= 5 && !isname(item(y, 1)) && !isexpr(item(y, 1)) &&
      item(y, 1) != GAP) {
    K r = _1(h, mR(item(y, 1)));
    m0(y);
    return r ? quote(r) : 0;
  }
  if (h == PT_MKL) {
    for (uint32_t i = 1; i < n; i++) if (!isconst(item(y, i))) return y;
    K l = an(n - 1, T_LIST);
    for (uint32_t i = 1; i < n; i++) pK(l)[i - 1] = mR(cval(item(y, i)));
    m0(y);
    K r = sqz(l);
    return r ? quote(r) : 0;
  }
  return y;
}

// ---- idiom rewriting and fused-expression emission ---------------------------------------------
uint8_t fz_passes_off = 0;  // both passes off (the differential tests compile both ways)

static inline bool dyn(K x, int v) { return isexpr(x) && nn(x) == 3 && item(x, 0) == av2(v); }
static inline bool mon(K x, int v) { return isexpr(x) && nn(x) == 2 && item(x, 0) == av1(v); }
static inline int cmpv(K h) { return h == av2(V_LT) ? 8 : h == av2(V_GT) ? 9 : h == av2(V_EQ) ? 10 : 0; }
static inline bool isval(K a) { return !isname(a) && !isexpr(a); }
// usable operand: not an elided argument, not a function value constant
static inline bool usable(K a) { return a != GAP && !(isval(a) && is_func(tp(a))); }
static inline bool numconst(K a) { int t = tp(a); return isval(a) && (t == T_IA || t == T_JA || t == T_FA); }
// the derived verb f with adverb a: the parse pair or the value constant folding makes of it
static bool derived(K h, int a, int v, bool mono_ok) {
  auto isv = [&](K f) { return f == av2(v) || (mono_ok && f == av1(v)); };
  if (isexpr(h) && nn(h) == 2) return item(h, 0) == aadv(a) && isv(item(h, 1));
  return !isimm(h) && tp(h) == T_DERIVED && HD(h)->adverb == a && isv(pK(h)[0]);
}
static inline bool plusover(K h) { return derived(h, 1, V_PLUS, false); }
// the name v when the node is n_v (drop of the integer atom n from a one-part name)
static K shv(K x, int64_t n) {
  if (!dyn(x, V_UNDER)) return 0;
  K c = item(x, 1), v = item(x, 2);
  int t = tp(c);
  if (!isval(c) || (t != T_IA && t != T_JA)) return 0;
  if ((t == T_IA ? ip(c) : bxj(c)) != n || !isname(v) || nn(v) != 1) return 0;
  return v;
}
// 0 for (1_v; -1_v), 1 for (-1_v; 1_v), else -1
static int shpair(K a, K b) {
  K p = shv(a, 1), q = shv(b, -1);
  if (p && q && pI(p)[0] == pI(q)[0]) return 0;
  p = shv(a, -1), q = shv(b, 1);
  if (p && q && pI(p)[0] == pI(q)[0]) return 1;
  return -1;
}
// v+k*x, v-k*x, v+x*k, v-x*k with k a numeric atom: 0 or 1 for the sign, else -1
static int fmashape(K w, K* v, K* k, K* x) {
  bool add = dyn(w, V_PLUS);
  if (!add && !dyn(w, V_MINUS)) return -1;
  K p = item(w, 2);
  if (!dyn(p, V_STAR) || !usable(item(w, 1))) return -1;
  K a = item(p, 1), b = item(p, 2);
  if (numconst(a)) *k = a, *x = b;
  else if (numconst(b)) *k = b, *x = a;
  else return -1;
  if (numconst(*x) || !usable(*x)) return -1;
  *v = item(w, 1);
  return add ? 0 : 1;
}

// an idiom call: the operands pushed from the last to the first (0 pushes ::), the code,
// the verb atom, APPLY
static int idiom(int code, int verb, int na, const K* ops, int keep) {
  int r;
  for (int j = na - 1; j >= 0; j--) {
    if (!ops[j]) cc(NIL);
    else if ((r = cr(ops[j], 1)) != R_OK) return r;
  }
  cc(ai(code));
  cc(av2(verb));
  emit2(BC_APPLY, (uint8_t)(na + 1));
  drop(keep);
  C->fzu = 1;
  return R_OK;
}

static int fus(K x, int keep) {
  if (C->nopass || fz_passes_off || !isexpr(x) || nn(x) < 2) return R_NO;
  uint32_t n = nn(x);
  K h = item(x, 0);
  if (n == 2 && plusover(h)) {
    K e = item(x, 1);
    if (isexpr(e) && nn(e) == 3) {
      K eh = item(e, 0), a = item(e, 1), b = item(e, 2);
      int c = cmpv(eh);
      if (c) {
        int d = shpair(a, b);
        if (d >= 0) { K o[2] = {shv(a, d ? -1 : 1), 0}; return idiom(300 + c + 16 * d, 27, 2, o, keep); }
      }
      if ((c || eh == av2(V_STAR)) && usable(a) && usable(b)) {
        K o[2] = {a, b};
        return idiom(c ? c : 3, 27, 2, o, keep);
      }
      if (eh == av2(V_AT) && mon(b, V_AMP) && usable(a) && usable(item(b, 1))) {
        K v, k, xx, m = item(b, 1);
        int s = fmashape(a, &v, &k, &xx);
        if (s >= 0) { K o[4] = {v, k, xx, m}; return idiom(s, 29, 4, o, keep); }
        K o[2] = {a, m};
        return idiom(18, 27, 2, o, keep);
      }
    }
    return R_NO;
  }
  if (n == 2 && h == av1(V_UNDER) && dyn(item(x, 1), V_PCT)) {
    K e = item(x, 1);
    if (usable(item(e, 1)) && usable(item(e, 2))) { K o[2] = {item(e, 1), item(e, 2)}; return idiom(40, 27, 2, o, keep); }
  }
  if (n == 2 && derived(h, 0, V_HASH, true) && mon(item(x, 1), V_EQ) && usable(item(item(x, 1), 1))) {
    K o[2] = {item(item(x, 1), 1), 0};
    return idiom(19, 27, 2, o, keep);
  }
  if (n == 2 && h == av1(V_AMP)) {
    K e = item(x, 1);
    int c;
    if (isexpr(e) && nn(e) == 3 && (c = cmpv(item(e, 0))) && usable(item(e, 1)) && usable(item(e, 2))) {
      K o[2] = {item(e, 1), item(e, 2)};
      return idiom(100 + c, 27, 2, o, keep);
    }
  }
  if (n != 3) return R_NO;
  K a = item(x, 1), b = item(x, 2);
  if (h == av2(V_AT) && mon(b, V_AMP)) {
    K w = item(b, 1);
    int c;
    if (isexpr(w) && nn(w) == 3 && (c = cmpv(item(w, 0))) && usable(a) && usable(item(w, 1)) && usable(item(w, 2))) {
      K o[3] = {a, item(w, 1), item(w, 2)};
      return idiom(100 + c, 28, 3, o, keep);
    }
    if (usable(a) && usable(w)) {  // u@&w: dyadic verb 27, compress
      int r;
      if ((r = cr(w, 1)) != R_OK || (r = cr(a, 1)) != R_OK) return r;
      emit((uint8_t)((int)BC_DYAD + (int)V_CMPR));
      drop(keep);
      C->fzu = 1;
      return R_OK;
    }
    return R_NO;
  }
  if (h == av2(V_AT) && isname(a) && nn(a) == 1 && isexpr(b) && nn(b) == 2 &&
      (item(b, 0) == av1(V_LT) || item(b, 0) == av1(V_GT)) && isname(item(b, 1)) &&
      nn(item(b, 1)) == 1 && pI(item(b, 1))[0] == pI(a)[0]) {  // x@<x, x@>x: the sorts
    int r;
    if ((r = cr(a, 1)) != R_OK) return r;
    emit((uint8_t)(BC_MONAD - 1 + (item(b, 0) == av1(V_LT) ? V_SRT : V_SRTD)));
    drop(keep);
    C->fzu = 1;
    return R_OK;
  }
  if (tp(h) == T_VERB2 && ip(h) >= 1 && ip(h) <= 10 && ip(h) != V_BANG) {
    int d = shpair(a, b);
    if (d >= 0) { K o[2] = {shv(a, d ? -1 : 1), 0}; return idiom(200 + ip(h) + 16 * d, 27, 2, o, keep); }
  }
  K v, k, xx;
  int s = fmashape(x, &v, &k, &xx);
  if (s >= 0) { K o[3] = {v, k, xx}; return idiom(s, 28, 3, o, keep); }
  return R_NO;
}

static inline int fzop_of(K h, bool root) {
  static const int ops[] = {V_PLUS, V_MINUS, V_STAR, V_PCT, V_AMP, V_BAR};
  if (tp(h) != T_VERB2 || !isimm(h)) return 0;
  for (int o : ops) if (h == av2(o)) return o;
  return root && cmpv(h) ? cmpv(h) : 0;
}
// the node is fusible: one-part names, numeric atoms, dyadic + - * % & | (a comparison at the
// root only), at most 15 operators
static bool fzt(K x, int* ops, int* names, bool root) {
  for (;;) {
    if (isname(x)) { if (nn(x) != 1) return false; ++*names; return true; }
    if (numconst(x)) return true;
    if (!isexpr(x) || nn(x) != 3 || !fzop_of(item(x, 0), root)) return false;
    if (++*ops > 15) return false;
    if (!fzt(item(x, 1), ops, names, false)) return false;
    x = item(x, 2), root = false;  // the right spine iteratively
  }
}
static int locof(int32_t id) {
  for (int i = 0; i < C->nl; i++) if (C->l[i] == id) return i;
  return -1;
}
// the program in postfix order; constants appended to *cl
static bool fzp(K x, uint8_t* pb, int* len, K* cl, int* probe) {
  if (*len >= 61) return false;
  if (isname(x)) {
    int32_t id = pI(x)[0];
    int i = locof(id);
    if (i >= 0) { pb[(*len)++] = 'l', pb[(*len)++] = (uint8_t)i, *probe = i; return true; }
    if (id == id_o()) return false;
    int s = slotof(x);
    if (s < 0) return false;
    pb[(*len)++] = 'g', pb[(*len)++] = (uint8_t)s, pb[(*len)++] = (uint8_t)(s >> 8);
    return true;
  }
  if (numconst(x)) {
    if (nn(*cl) > 250) return false;
    *cl = psh(*cl, mR(x));
    pb[(*len)++] = 'k', pb[(*len)++] = (uint8_t)(nn(*cl) - 1);
    return true;
  }
  if (!fzp(item(x, 1), pb, len, cl, probe) || !fzp(item(x, 2), pb, len, cl, probe)) return false;
  pb[(*len)++] = (uint8_t)vc[ip(item(x, 0))];
  return true;
}

static int fz(K x, int keep) {
  if (!keep || C->fzno || C->nopass || fz_passes_off) return R_NO;
  K e = x;
  int sum = 0;
  if (isexpr(x) && nn(x) == 2 && plusover(item(x, 0))) e = item(x, 1), sum = 1;
  int ops = 0, names = 0;
  if (!fzt(e, &ops, &names, true) || !names || ops < (sum ? 1 : 2)) return R_NO;
  uint8_t pb[80];
  int len = 1, probe = 255;
  pb[0] = (uint8_t)sum;
  K cl = an(1, T_LIST);
  pK(cl)[0] = NIL;
  if (!fzp(e, pb, &len, &cl, &probe)) { m0(cl); return R_NO; }
  m0(pK(cl)[0]);
  pK(cl)[0] = aCn((const char*)pb, (size_t)len);
  C->fzu = 1;
  int k = cidx(cl);
  m0(cl);
  if (k > BCMAX_CONST) return R_NO;
  emit(BC_FUSED), emit3(0, (uint8_t)k, (uint8_t)probe);
  int start = C->nb;
  C->fzno = 1;
  int r = cr(x, 1);
  C->fzno = 0;
  if (r != R_OK) return r;
  int ln = C->nb - start;
  if (ln <= BCMAX_FUSED && C->nb < 2047) { C->b[start - 3] = (uint8_t)ln; return R_OK; }
  // too long to skip over: the expression compiles without fusion
  if (C->nb >= 2047) return R_OK;
  memmove(C->b + start - 4, C->b + start, (size_t)ln);
  memmove(C->m + start - 4, C->m + start, sizeof(C->m[0]) * (size_t)ln);
  C->nb -= 4;
  for (int i = 0; i < C->nl; i++) if (C->lu[i] >= start) C->lu[i] -= 4;
  return R_OK;
}
