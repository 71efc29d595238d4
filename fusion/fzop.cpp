// fzop.cpp: the fusion planner behind the VM's FUSED instruction: reads a FusedProgram, checks
// its leaves, settles integer widths by 128-bit interval analysis, picks 32- or 64-bit lanes and
// the threads, runs the workers, redoes a run whose root overflowed its width, and returns the
// value the ordinary code would give (same type, storage width and items), or declines with 0.
// the null scan is a plain loop for the compiler to vectorise (GCC at -O2 needs asking)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif
#include "fusion/fused.h"
#include "runtime/par.h"
#include "runtime/xsum.h"
#include "arith/cast.h"
#include "runtime/globals.h"

uint8_t fz_decline = 0;
uint64_t fz_count = 0;

typedef __int128 I128;
static const I128 I64LO = (I128)INT64_MIN, I64HI = (I128)INT64_MAX;

static inline bool isop(uint8_t b) {
  return b == '+' || b == '-' || b == '*' || b == '%' || b == '&' || b == '|' || b == '<' || b == '>' || b == '=';
}
static inline bool iscmp(uint8_t b) { return b == '<' || b == '>' || b == '='; }
static inline int nw(int64_t c) { return fz_wof(c, c); }
// narrowest width of a constant as an operand: negated on the right of -
static inline int cw(int64_t c, bool negate) {
  return negate ? fz_wof(-(I128)c, -(I128)c) : nw(c);
}

// per-node plan (not seen by the workers)
struct Plan {
  I128 lo[FZ_NODES], hi[FZ_NODES];
  uint8_t plain[FZ_NODES], safe[FZ_NODES], eff[FZ_NODES];
  int16_t left[FZ_NODES], right[FZ_NODES];  // operand nodes of an operator, else -1
};

// the operand width of node j as the operand of node i (a constant by its value)
static inline int opw(const FuseJob& J, const uint8_t* wv, int i, int j, bool isright) {
  if (J.nodes[j].kind == 'i') return cw(J.iconst[j], isright && J.nodes[i].kind == '-');
  return wv[j];
}

static K alloc_result(FuseJob& J, int root_cls) {
  K r;
  if (root_cls == 0) r = an(J.length, T_FLOAT);
  else if (root_cls == 2) r = an(J.length, T_BYTE);
  else r = an(J.length, 4 + J.root_width);
  HD(r)->attr = 0;
  return r;
}

// 1 when a long vector holds 0N; long vectors are scanned on the pool in slices
struct NullScan { const int64_t* d; uint64_t n; int32_t parts; uint8_t hit[FZ_WORKERS]; };
static void nscan(void* c, int32_t i) {
  NullScan& s = *(NullScan*)c;
  uint64_t a = s.n * (uint64_t)i / (uint64_t)s.parts, e = s.n * (uint64_t)(i + 1) / (uint64_t)s.parts;
  int64_t any = 0;
  for (uint64_t j = a; j < e; j++) any |= s.d[j] == NJ;
  s.hit[i] = any != 0;
}
static bool hasnull(const int64_t* d, uint32_t n) {
  NullScan s{d, n, 1, {0}};
  int32_t t = n >= (1u << 20) ? par_thread_count(n) : 1;
  s.parts = t < 1 ? 1 : t > FZ_WORKERS ? FZ_WORKERS : t;
  if (s.parts == 1) nscan(&s, 0);
  else par_run(s.parts, nscan, &s);
  for (int32_t i = 0; i < s.parts; i++) if (s.hit[i]) return true;
  return false;
}

static void run(FuseJob& J) {
  __atomic_store_n(&J.stop, 0, __ATOMIC_RELAXED);
  if (J.threads <= 1) fzw(&J, 0);
  else par_run((int32_t)J.threads, fzw, &J);
}

static K plan(const uint8_t* ops, K* locals, K* consts);
K fzop(const uint8_t* ops, K* locals, K* consts) {
  if (fz_decline) return 0;
  K r = plan(ops, locals, consts);
  if (r) __atomic_fetch_add(&fz_count, 1, __ATOMIC_RELAXED);
  return r;
}

static K plan(const uint8_t* ops, K* locals, K* consts) {
  uint8_t k = ops[1], l = ops[2];
  // 1. probe
  if (l < 16) {
    K p = locals[l];
    if (!p || isimm(p)) return 0;
    int t = tp(p);
    if (t < T_BYTE || t > T_FLOAT || nn(p) < 2048) return 0;
  }
  // 2. fetch
  K fp = consts[k];
  if (!fp || isimm(fp) || tp(fp) != T_LIST || nn(fp) < 1) return 0;
  K prog = pK(fp)[0];
  if (isimm(prog) || tp(prog) != T_CHAR || nn(prog) < 2) return 0;
  const uint8_t* pb = pG(prog);
  uint32_t plen = nn(prog), nfp = nn(fp);
  FuseJob J;
  memset(&J.nodes, 0, sizeof J.nodes);
  memset(J.tracked, 0, sizeof J.tracked);
  J.sum = pb[0] & 1;
  J.length = 0;
  // 3. tokens
  uint8_t scls[32], scst[32];
  int16_t sidx[32];
  int sp = 0, depth = 0, i = 0;
  bool havelen = false;
  Plan P;
  K longs[FZ_NODES];  // the long vector leaves, scanned for 0N once the program is read
  int nlong = 0;
  for (uint32_t q = 1; q < plen;) {
    uint8_t b = pb[q];
    if (b == 'k' || b == 'l' || b == 'g') {
      K v;
      if (b == 'g') {
        if (q + 2 >= plen) return 0;
        uint32_t s = pb[q + 1] + 256u * pb[q + 2];
        if (s >= G_SLOTS) return 0;
        v = gval((int32_t)s);
        q += 3;
      } else {
        if (q + 1 >= plen) return 0;
        uint8_t ix = pb[q + 1];
        q += 2;
        if (b == 'k') { if (ix < 1 || ix >= nfp) return 0; v = pK(fp)[ix]; }
        else { if (ix >= 16) return 0; v = locals[ix]; }
      }
      if (!v || i >= FZ_NODES || sp >= 32) return 0;
      FuseNode& nd = J.nodes[i];
      int t = tp(v);
      bool vec = false;
      if (t == T_FLOAT && !isimm(v)) { nd.kind = 'v', nd.cls = 0; J.data[i] = pF(v); vec = true; }
      else if (t >= T_BYTE && t <= T_LONG && !isimm(v)) {
        if (t == T_LONG) longs[nlong++] = v;
        nd.kind = 'z', nd.cls = 1, nd.width = (uint8_t)(t - T_BYTE); J.data[i] = pG(v); vec = true;
      } else if (t == T_IA) { nd.kind = 'i', nd.cls = 1, nd.cst = 1; J.iconst[i] = ip(v); }
      else if (t == T_JA) { if (bxj(v) == NJ) return 0; nd.kind = 'i', nd.cls = 1, nd.cst = 1; J.iconst[i] = bxj(v); }
      else if (t == T_FA) { nd.kind = 'c', nd.cls = 0, nd.cst = 1; J.fconst[i] = bxf(v); }
      else return 0;
      if (vec) {
        if (!havelen) J.length = nn(v), havelen = true;
        else if (nn(v) != J.length) return 0;
      }
      P.left[i] = P.right[i] = -1;
      scls[sp] = nd.cls, scst[sp] = nd.cst, sidx[sp] = (int16_t)i, sp++;
      if (sp > depth) depth = sp;
      i++;
    } else if (isop(b)) {
      if (sp < 2 || (scst[sp - 1] && scst[sp - 2]) || i >= FZ_NODES) return 0;
      if (iscmp(b) && q != plen - 1) return 0;
      FuseNode& nd = J.nodes[i];
      nd.kind = (char)b;
      nd.cls = iscmp(b) ? 2 : b == '%' ? 0 : (scls[sp - 1] == 1 && scls[sp - 2] == 1) ? 1 : 0;
      P.left[i] = sidx[sp - 2], P.right[i] = sidx[sp - 1];
      sp -= 2;
      scls[sp] = nd.cls, scst[sp] = 0, sidx[sp] = (int16_t)i, sp++;
      i++, q++;
    } else return 0;
  }
  // 4. the root
  if (sp != 1 || J.length < 2048 || scst[0]) return 0;
  // Three or more long vectors, not summed: the ordinary kernels (one pass per verb, the
  // temporaries reused in place) beat a null scan of every leaf followed by the blocked pass,
  // at one thread and at all of them.
  if (nlong >= 3 && !J.sum) return 0;
  for (int z = 0; z < nlong; z++)
    if (hasnull(pJ(longs[z]), nn(longs[z]))) return 0;
  J.node_count = (uint32_t)i;
  int root = i - 1;
  // 5. layout
  J.blocks = ((uint64_t)J.length + 511) / 512;
  J.depth = (uint32_t)depth;
  // 6. intervals, plain and safe widths
  bool lane32 = true;
  for (int n = 0; n < i; n++) {
    FuseNode& nd = J.nodes[n];
    P.plain[n] = P.safe[n] = 0;
    if (nd.kind == 'z') {
      int bits = 8 << nd.width;
      P.lo[n] = -((I128)1 << (bits - 1)), P.hi[n] = ((I128)1 << (bits - 1)) - 1;
      P.plain[n] = P.safe[n] = nd.width;
      if (nd.width == 3) lane32 = false;
    } else if (nd.kind == 'i') {
      P.lo[n] = P.hi[n] = J.iconst[n];
      if (J.iconst[n] != (int32_t)J.iconst[n]) lane32 = false;
    } else if (nd.cls == 1) {
      int L = P.left[n], R = P.right[n];
      int pl = opw(J, P.plain, n, L, false), pr = opw(J, P.plain, n, R, true);
      int sl = opw(J, P.safe, n, L, false), sr = opw(J, P.safe, n, R, true);
      P.plain[n] = (uint8_t)(pl > pr ? pl : pr);
      int ss = sl > sr ? sl : sr;
      I128 a = P.lo[L], bb = P.hi[L], c = P.lo[R], d = P.hi[R], lo, hi;
      switch (nd.kind) {
        case '+': lo = a + c, hi = bb + d; break;
        case '-': lo = a - d, hi = bb - c; break;
        case '*': {
          I128 p[4] = {a * c, a * d, bb * c, bb * d};
          lo = hi = p[0];
          for (int z = 1; z < 4; z++) lo = p[z] < lo ? p[z] : lo, hi = p[z] > hi ? p[z] : hi;
          break;
        }
        case '&': lo = a < c ? a : c, hi = bb < d ? bb : d; break;
        default: lo = a > c ? a : c, hi = bb > d ? bb : d; break;
      }
      if (nd.kind == '+' || nd.kind == '-' || nd.kind == '*') {
        int w = fz_wof(lo, hi);
        if (w > P.plain[n]) J.tracked[n] = 1;
        P.safe[n] = (uint8_t)(w > ss ? w : ss);
      } else P.safe[n] = (uint8_t)ss;
      if (lo < -(I128)2147483648LL || hi > 2147483647) lane32 = false;
      if (lo < I64LO || hi > I64HI) lo = I64LO, hi = I64HI;
      P.lo[n] = lo, P.hi[n] = hi;
    }
  }
  // 7. lanes
  J.lane32 = lane32;
  // 8. threads and result
  uint64_t th = (uint64_t)par_thread_count(J.length);
  if (th > FZ_WORKERS) th = FZ_WORKERS;
  if (th > J.blocks) th = J.blocks;
  if (th < 1) th = 1;
  J.threads = (uint32_t)th;
  int rc = J.nodes[root].cls;
  J.root_width = rc == 1 ? P.plain[root] : 3;
  int64_t mins[FZ_WORKERS * FZ_NODES], maxs[FZ_WORKERS * FZ_NODES], sums[FZ_WORKERS];
  J.mins = mins, J.maxs = maxs, J.sums = sums;
  bool needres = !J.sum || rc == 0;
  for (int pass = 0;; pass++) {
    K res = 0;
    J.result = 0;
    if (needres) { res = alloc_result(J, rc); J.result = pG(res); }
    run(J);
    // 10. redo for overflow at the root's safe width
    if (__atomic_load_n(&J.stop, __ATOMIC_RELAXED)) {
      if (res) m0(res);
      J.root_width = P.safe[root];
      res = alloc_result(J, rc);
      J.result = pG(res);
      run(J);
    }
    // 11. summed roots
    if (J.sum) {
      if (rc == 0) {
        bool nan;
        double s = xsum(pF(res), J.length, &nan);
        if (nan) s = nanf64();
        m0(res);
        return af(s);
      }
      uint64_t s = 0;
      for (uint32_t w = 0; w < J.threads; w++) s += (uint64_t)sums[w];
      return aint((int64_t)s);
    }
    // 12. effective widths
    for (int n = 0; n < i; n++) {
      FuseNode& nd = J.nodes[n];
      if (nd.kind == 'z') P.eff[n] = nd.width;
      else if (nd.kind == 'i') P.eff[n] = (uint8_t)nw(J.iconst[n]);
      else if (nd.cls == 1) {
        int L = P.left[n], R = P.right[n];
        int el = opw(J, P.eff, n, L, false), er = opw(J, P.eff, n, R, true);
        int e = el > er ? el : er;
        if (J.tracked[n]) {
          int64_t lo = INT64_MAX, hi = INT64_MIN;
          for (uint32_t w = 0; w < J.threads; w++) {
            int64_t a = mins[w * FZ_NODES + n], b = maxs[w * FZ_NODES + n];
            lo = a < lo ? a : lo, hi = b > hi ? b : hi;
          }
          if (lo <= hi) { int ow = fz_wof(lo, hi); e = ow > e ? ow : e; }
        }
        P.eff[n] = (uint8_t)e;
      } else P.eff[n] = 0;
    }
    // 13. a root comparison with a constant outside the other operand's width
    if (rc == 2) {
      int L = P.left[root], R = P.right[root];
      FuseNode &nl = J.nodes[L], &nr = J.nodes[R];
      if (nl.cls == 1 && nr.cls == 1 && (nl.cst || nr.cst)) {
        bool cleft = nl.cst;
        int ci = cleft ? L : R, oi = cleft ? R : L;
        int64_t c = J.iconst[ci];
        if (nw(c) > P.eff[oi]) {
          char op = J.nodes[root].kind;
          if (!cleft) op = op == '<' ? '>' : op == '>' ? '<' : op;  // x<c is c>x
          uint8_t ans = op == '<' ? c < 0 : op == '>' ? c > 0 : 0;
          memset(pG(res), ans, J.length);
        }
      }
      return res;
    }
    if (rc == 0) return res;
    // 14. the final width
    int e = P.eff[root];
    if (e > J.root_width) {
      if (pass > 2) return m0(res), (K)0;
      m0(res);
      J.root_width = (uint8_t)e;
      continue;
    }
    if (e < J.root_width) {
      K r = ct(4 + e, res);
      if (!r) { err_clear(); return 0; }
      return r;
    }
    return res;
  }
}
