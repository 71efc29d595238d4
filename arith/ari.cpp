// ari.cpp: the dispatcher ari of the dyadic verbs + - * % ! & | < > = (op code in aop), the
// integer dispatcher ariz with atom arithmetic inline, the verb entries of v2 (with the
// unsigned char order of < > & |), dyadic ! (dicts, system codes, table keying) and helpers.
#include "arith/ari_int.h"
#include "language/apply.h"
#include "lists/lists.h"
#include "runtime/text.h"

constinit thread_local int32_t aop = 0;

// serialisation services behind the system codes of ! (message format and log replay)
K qser(K x, int32_t type);  // borrows x
K qdes(K x);                // consumes x
K qreplay(K x);             // consumes x

// ---- atom arithmetic -----------------------------------------------------------------------
// x!y of two numbers: floor modulo for t > 0, floor division by |t| for t < 0 (on unsigned
// magnitudes, so nothing traps), h for t = 0. Neither is 0N.
static inline int64_t modj(int64_t t, int64_t h) {
  if (t == 0) return h;
  if (t > 0) {
    int64_t r = h % t;
    return r < 0 ? r + t : r;
  }
  uint64_t d = (uint64_t)0 - (uint64_t)t;
  return h >= 0 ? (int64_t)((uint64_t)h / d) : ~(int64_t)((uint64_t)~h / d);
}

// op 5 item by item (a vector on the left, which ! itself never sends): each x[i] ! y[i]
static K mod_items(K x, K y) {
  bool vx = tp(x) < 18, vy = tp(y) < 18;
  uint64_t n = vx ? nn(x) : nn(y);
  K xl = vx ? ct(T_LONG, mR(x)) : 0, yl = vy ? ct(T_LONG, y) : y;
  if ((vx && !xl) || !yl) {
    if (xl) m0(xl);
    if (yl) m0(yl);
    return 0;
  }
  K r = an((uint32_t)n, T_LONG);
  int64_t a0 = vx ? 0 : ival(x), b0 = vy ? 0 : ival(yl);
  for (uint64_t i = 0; i < n; i++) {
    int64_t a = vx ? pJ(xl)[i] : a0, b = vy ? pJ(yl)[i] : b0;
    pJ(r)[i] = a == NJ || b == NJ ? NJ : modj(a, b);
  }
  if (xl) m0(xl);
  m0(yl);
  return sqzZ(r);
}

static K atom2(K x, K y, int32_t op) {
  int64_t t = ival(x), h = ival(y);
  m0(y);
  switch (op) {
    case OP_ADD: case OP_SUB: case OP_MUL: case OP_MOD: {
      if (t == NJ || h == NJ) return aj(NJ);
      uint64_t a = (uint64_t)t, b = (uint64_t)h;
      int64_t v = op == OP_ADD ? (int64_t)(a + b) : op == OP_SUB ? (int64_t)(a - b)
                : op == OP_MUL ? (int64_t)(a * b) : modj(t, h);
      return aint(v);
    }
    case OP_DVD: return af((t == NJ ? nanf64() : (double)t) / (h == NJ ? nanf64() : (double)h));
    case OP_MIN: return aint(t < h ? t : h);
    case OP_MAX: return aint(t > h ? t : h);
    case OP_LT: return ai(t < h);
    case OP_GT: return ai(t > h);
    case OP_EQ: return ai(t == h);
    default: return et0();
  }
}

// ---- the kernel table ----------------------------------------------------------------------
const ArizSlot ariz_arr[32] = {
    {.sv = addzZ}, {.sv = subzZ}, {.sv = mulzZ}, {.sv = dvdzZ}, {.sv = modzQ},
    {.sv = mmmzZ}, {.sv = mmmzZ}, {.sv = cmpzZ}, {.sv = cmpzZ}, {.sv = cmpzZ},
    {.cs = ltng}, {.cs = ltnh}, {.cs = ltni}, {.cs = ltnl},
    {.cs = gtng}, {.cs = gtnh}, {.cs = gtni}, {.cs = gtnl},
    {.cs = eqlg}, {.cs = eqlh}, {.cs = eqli}, {.cs = eqll},
    {.vv = addZZ}, {.vv = subZZ}, {.vv = mulZZ}, {.vv = dvdZZ}, {.p = nullptr},
    {.vv = mmmZZ}, {.vv = mmmZZ}, {.vv = cmpZZ}, {.vv = cmpZZ}, {.vv = cmpZZ},
};

K ariz(K x, K y, int32_t op) {
  bool vx = tp(x) < 18, vy = tp(y) < 18;
  if (op < OP_ADD || op > OP_EQ) return et(y);
  if (vx && vy) {
    if (nn(x) != nn(y)) return el(y);
    if (op == OP_MOD) return mod_items(x, y);
    return ariz_arr[22 + op - 1].vv(x, y, op);
  }
  if (!vx && vy) return ariz_arr[op - 1].sv(ival(x), y, op);
  if (vx && !vy) {
    if (op == OP_DVD) {
      K yf = ct(T_FLOAT, y);
      return yf ? arif(x, yf, op) : 0;
    }
    if (op == OP_MOD) return mod_items(x, y);
    int64_t a = ival(y);
    m0(y);
    mR(x);
    if (op == OP_SUB) return addzZ((int64_t)((uint64_t)0 - (uint64_t)a), x);
    int32_t o = op == OP_LT ? OP_GT : op == OP_GT ? OP_LT : op;
    return ariz_arr[o - 1].sv(a, x, o);
  }
  return atom2(x, y, op);
}

// ---- the dispatcher ------------------------------------------------------------------------
// Pervasion over lists, dicts and tables: every item pair comes back through the verb entry
// of op, except that op 5 comes back through mod, so that items never reach the system codes
// of ! (a floor division by 3 through fdv must stay arithmetic inside a list).
K ari_pervade(int32_t op, K x, K y) { return op == OP_MOD ? e2f(mod, x, y) : e2(av2(op), x, y); }
static inline bool tlist(K v) { return tp(v) == T_LIST && nn(v) && is_temporal_atom(tp(pK(v)[0])); }
static inline bool in_set(int t, uint64_t mask) { return t < 64 && ((mask >> t) & 1); }
#define BIT(t) (1ull << (t))
static const uint64_t S_INTF = BIT(4) | BIT(5) | BIT(6) | BIT(7) | BIT(9) | BIT(20) | BIT(21) | BIT(23);

// two immediate ints (never null): the common scalar case of interpreted loops; false when
// the operands or the op take the general road
static inline bool ari_ii(int32_t op, K x, K y, K* r) {
  if ((x >> 56) != T_IA || (y >> 56) != T_IA) return false;
  int64_t a = ip(x), b = ip(y);
  switch (op) {
    case OP_ADD: *r = aint(a + b); return true;
    case OP_SUB: *r = aint(a - b); return true;
    case OP_MUL: *r = aint(a * b); return true;
    case OP_MIN: *r = ai((int32_t)(a < b ? a : b)); return true;
    case OP_MAX: *r = ai((int32_t)(a > b ? a : b)); return true;
    case OP_LT: *r = ai(a < b); return true;
    case OP_GT: *r = ai(a > b); return true;
    case OP_EQ: *r = ai(a == b); return true;
  }
  return false;
}

K ari(K x, K y) {
  int32_t op = aop;
  K z;
  if (ari_ii(op, x, y, &z)) return z;
  for (;;) {
    int tx = tp(x), ty = tp(y);
    if (op == OP_DEX) return y;
    if (is_temporal_vec(tx) || is_temporal_vec(ty)) return tvo(x, y, op);
    if (is_temporal_atom(tx) || is_temporal_atom(ty)) {
      if (tx >= 20 && ty >= 20) return tat(x, y, op);
      int to = is_temporal_atom(tx) ? ty : tx;
      if (to >= 2 && to <= 10) return tvo(x, y, op);
      if ((op == OP_LT || op == OP_GT || op == OP_EQ) && (tlist(x) || tlist(y))) {
        K r = tcl(x, y, op);
        if (r) return m0(y), r;
      }
      return ari_pervade(op, x, y);
    }
    if (in_set(tx, S_INTF) && in_set(ty, S_INTF)) return ariz(x, y, op);
    bool lx = tx == T_LIST || tx == T_TABLE || tx == T_DICT, ly = ty == T_LIST || ty == T_TABLE || ty == T_DICT;
    if (lx || ly) {
      uint64_t s1 = BIT(1) | BIT(20), s2 = s1 | BIT(21);
      if ((op == OP_ADD || op == OP_SUB) && in_set(tx, s1) && in_set(ty, s1) && (tlist(x) || tlist(y))) {
        K r = tal(x, y, op);
        if (r) return m0(y), r;
      }
      if ((op == OP_LT || op == OP_GT || op == OP_EQ) && in_set(tx, s2) && in_set(ty, s2) && (tlist(x) || tlist(y))) {
        K r = tcl(x, y, op);
        if (r) return m0(y), r;
      }
      return ari_pervade(op, x, y);
    }
    if (tx == T_BOOL) {
      K xb = ct(T_BYTE, mR(x));
      if (!xb) return m0(y), (K)0;
      K r = ari(xb, y);
      m0(xb);
      return r;
    }
    if (ty == T_BOOL) {
      if (!(y = ct(T_BYTE, y))) return 0;
      continue;
    }
    if (tx == T_RANGE) {
      if ((op == OP_ADD || op == OP_SUB) && is_int_atom(ty) && ival(y) != NJ) {
        int64_t v = ival(y);
        m0(y);
        return addzE(op == OP_ADD ? v : -v, mR(x));
      }
      K xm = gZ(mR(x));
      if (!xm) return m0(y), (K)0;
      K r = ari(xm, y);
      m0(xm);
      return r;
    }
    if (ty == T_RANGE) {
      if (op == OP_ADD && is_int_atom(tx) && ival(x) != NJ) return addzE(ival(x), y);
      if (!(y = gZ(y))) return 0;
      continue;
    }
    if (tx == T_FLOAT || tx == T_FA || ty == T_FLOAT || ty == T_FA) return arif(x, y, op);
    if (op != OP_LT && op != OP_GT && op != OP_EQ) return et(y);
    if (tx == T_SYM || ty == T_SYM) {
      if ((tx == T_SYM || tx == T_SA) && (ty == T_SYM || ty == T_SA) && op == OP_EQ) return ariz(x, y, op);
      return e2f(ari, x, y);
    }
    if (tx != T_SA || ty != T_SA) return et(y);
    int c = op == OP_EQ ? 0 : qA(x, y);
    int r = op == OP_EQ ? ip(x) == ip(y) : op == OP_LT ? c < 0 : c > 0;
    m0(y);
    return ai(r);
  }
}

// ---- verb entries --------------------------------------------------------------------------
static inline K with_op(int32_t op, K x, K y) {
  K z;
  if (ari_ii(op, x, y, &z)) return z;  // before the thread-local op is touched
  AopScope s(op);
  return ari(x, y);
}
K dex(K x, K y) { return y; }
K add(K x, K y) { return with_op(OP_ADD, x, y); }
K sub(K x, K y) { return with_op(OP_SUB, x, y); }
K mul(K x, K y) { return with_op(OP_MUL, x, y); }
K dvd(K x, K y) { return with_op(OP_DVD, x, y); }
K mod(K x, K y) { return with_op(OP_MOD, x, y); }
K mnm(K x, K y) { return with_op(OP_MIN, x, y); }
K mxm(K x, K y) { return with_op(OP_MAX, x, y); }
K eql(K x, K y) { return with_op(OP_EQ, x, y); }

static inline bool ischar(K v) { int t = tp(v); return t == T_CHAR || t == T_CA; }
// both operands chars: compare or take min/max as unsigned bytes (& and | give chars back)
static K charverb(int32_t op, K x, K y) {
  if (!ischar(x) || !ischar(y)) return with_op(op, x, y);
  K xu = ucb(mR(x)), yu = ucb(y);
  K r = with_op(op, xu, yu);
  m0(xu);
  return r && (op == OP_MIN || op == OP_MAX) ? cub(r) : r;
}
K ltu(K x, K y) { return charverb(OP_LT, x, y); }
K gtu(K x, K y) { return charverb(OP_GT, x, y); }
K mnu(K x, K y) { return charverb(OP_MIN, x, y); }
K mxu(K x, K y) { return charverb(OP_MAX, x, y); }

// ---- dyadic ! ------------------------------------------------------------------------------
K exck(K x, K y) {
  static K slot;
  return k2(&slot, "{$[x;xkey[x#cols unkey y;unkey y];unkey y]}", x, y);
}

K exc(K x, K y) {
  int tx = tp(x), ty = tp(y);
  if (tx >= T_LIST && tx <= T_TABLE) {
    if (ty == T_DICT) return el(y);
    uint64_t n = _N64(x);
    if (ty >= 20) {
      if (!(y = rsz((int64_t)n, y))) return 0;
    } else if (_N64(y) != n && !(tx == T_TABLE && tbl0(y))) {  // every column a key: any count
      return el(y);
    }
    return mkDict(mR(x), y);
  }
  if (tx == T_IA || tx == T_JA) {
    int64_t c = ival(x);
    switch (c) {  // the system codes
      case -3: return kst(y);
      case -8: { K r = qser(y, 0); m0(y); return r; }
      case -9: return qdes(y);
      case -11: return qreplay(y);
    }
    uint64_t pn;
    if (ty == T_TABLE || (ty == T_DICT && (tp(pK(y)[0]) == T_TABLE || ptcount(y, &pn))))
      return exck(x, y);
    return with_op(OP_MOD, x, y);
  }
  if (tx == T_CA) return with_op(OP_MOD, x, y);
  if (tx == T_SA) {
    K xs = rsz((int64_t)_N64(y), x);
    if (!xs) return m0(y), (K)0;
    K r = exc(xs, y);
    m0(xs);
    return r;
  }
  return et(y);
}

// ---- helpers -------------------------------------------------------------------------------
K ucb(K x) {
  int t = tp(x);
  if (t == T_CA) return ai((int32_t)(uint8_t)ip(x));
  if (t != T_CHAR) return x;
  uint64_t n = nn(x);
  K r = an((uint32_t)n, T_SHORT);
  for (uint64_t i = 0; i < n; i++) pH(r)[i] = (int16_t)pG(x)[i];
  m0(x);
  return r;
}

K inv(K x) {
  if (!(x = mut(x))) return 0;
  uint64_t b = vbytes(tp(x), nn(x)), w = b / 8;
  uint64_t* p = (uint64_t*)(uintptr_t)x;
  for (uint64_t i = 0; i < w; i++) p[i] = ~p[i];
  for (uint64_t i = w * 8; i < b; i++) pG(x)[i] = (uint8_t)~pG(x)[i];
  return x;
}
