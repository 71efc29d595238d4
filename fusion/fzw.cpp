// fzw.cpp: the fusion worker: evaluates a planned FusedProgram over its share of the 512-item
// blocks in 32- or 64-bit integer lanes and double lanes, writes the root into the result
// vector (or sums it), records the value ranges of tracked integer nodes and stops when the
// root outgrows the width it is stored at. Raw memory only: no values, no errors.
// the item loops are plain C++ for the compiler to vectorise (GCC at -O2 needs asking)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("tree-vectorize", "vect-cost-model=dynamic")
#endif
#include "fusion/fused.h"
#include "arith/arith.h"
#include "arith/kern_arith.h"
#include <type_traits>

namespace {
// one entry of the program's operand stack within a block
struct Pos {
  // cst marks one value standing for the whole block: it sits in ic when integer is 1, in fc when
  // 0, and data stays null.
  uint8_t cst, integer;
  int64_t ic;
  double fc;
  // Points at the block's first item, which may lie in a leaf vector, a scratch slot or the
  // result, so whoever reads an operand must not write through it.
  const void* data;
  uint8_t nonull;  // 64-bit lanes: no item is 0N (leaves were scanned by the planner)
};

static inline uint64_t fbits(double d) { uint64_t b; memcpy(&b, &d, 8); return b; }
static inline double fromb(uint64_t b) { double d; memcpy(&d, &b, 8); return d; }
// NaN or negative zero: the values plain IEEE comparison orders differently from the language
static inline bool odd(double d) { return d != d || fbits(d) == 0x8000000000000000ull; }
// Folds each NaN to the one NF_BITS pattern and -0.0 to 0.0, so that values the language holds
// equal also have equal bits.
static inline double canon(double d) { return d != d ? fromb(NF_BITS) : d == 0 ? 0.0 : d; }
// A signed integer that sorts like the double. Negative values get their lower 63 bits flipped, as
// their magnitude runs backwards. The offset then takes +infinity to 0x7ffffffffffffffe, so a
// larger pattern such as 0x7ff8000000000000 wraps to 0x8007fffffffffffe, below the key of
// -infinity, 0x801ffffffffffffd.
static inline int64_t okey(double d) {
  uint64_t b = fbits(canon(d)), s = (uint64_t)((int64_t)b >> 63);
  return (int64_t)((b ^ (s >> 1)) + 0x000ffffffffffffeull);
}

// integer operator over n items; a constant operand is the same value for every item
template <class L, class F> static inline void imap(const Pos& x, const Pos& y, L* d, uint32_t n, F f) {
  // At least one operand must have data: with x constant, y.data is read without a look at y.cst.
  // d may be x's own slot, since item i is read before it is written.
  if (x.cst) { L a = (L)x.ic; const L* b = (const L*)y.data; for (uint32_t i = 0; i < n; i++) d[i] = f(a, b[i]); }
  else if (y.cst) { const L* a = (const L*)x.data; L b = (L)y.ic; for (uint32_t i = 0; i < n; i++) d[i] = f(a[i], b); }
  else { const L* a = (const L*)x.data; const L* b = (const L*)y.data; for (uint32_t i = 0; i < n; i++) d[i] = f(a[i], b[i]); }
}
// 64-bit + - * of operands without 0N: the plain wrapping op, and whether some result is 0N
// (the top bit of (v-1) & ~v is set only for v == 0), all in lane operations
template <class F> static inline bool imap_nn(const Pos& x, const Pos& y, int64_t* d, uint32_t n, F f) {
  // Collects the zero tests of the whole block and is examined once at the end, which keeps a
  // branch out of the item loop.
  uint64_t z = 0;
  auto put = [&](uint32_t i, uint64_t r) {
    // v is 0 exactly when the result has the 0N pattern. Wrapping can produce that pattern from
    // two ordinary operands, so clean inputs do not prove a clean result.
    uint64_t v = r ^ (uint64_t)NJ;
    z |= (v - 1) & ~v;
    d[i] = (int64_t)r;
  };
  if (x.cst) { uint64_t a = (uint64_t)x.ic; const int64_t* b = (const int64_t*)y.data; for (uint32_t i = 0; i < n; i++) put(i, f(a, (uint64_t)b[i])); }
  else if (y.cst) { const int64_t* a = (const int64_t*)x.data; uint64_t b = (uint64_t)y.ic; for (uint32_t i = 0; i < n; i++) put(i, f((uint64_t)a[i], b)); }
  else { const int64_t* a = (const int64_t*)x.data; const int64_t* b = (const int64_t*)y.data; for (uint32_t i = 0; i < n; i++) put(i, f((uint64_t)a[i], (uint64_t)b[i])); }
  return (z >> 63) == 0;
}
// 64-bit lanes answer whether the result is free of 0N (1 for narrower lanes)
template <class L> static bool iop(char op, const Pos& x, const Pos& y, L* d, uint32_t n) {
  // Arithmetic goes through the unsigned type because signed overflow is undefined in C++, while
  // the lanes are meant to wrap.
  typedef std::make_unsigned_t<L> U;
  if constexpr (sizeof(L) == 8) {
    // Without 0N in either operand the per-item null select can be dropped. & and | leave this
    // switch by its default and are handled at the bottom.
    if (x.nonull && y.nonull) switch (op) {
      case '+': return imap_nn(x, y, d, n, [](uint64_t a, uint64_t b) { return a + b; });
      case '-': return imap_nn(x, y, d, n, [](uint64_t a, uint64_t b) { return a - b; });
      case '*': return imap_nn(x, y, d, n, [](uint64_t a, uint64_t b) { return a * b; });
      default: break;
    }
  }
  if constexpr (sizeof(L) == 8) {  // 64-bit lanes: 0N in, 0N out for + - * (branch-free select)
    auto nul = [](L a, L b, U r) {
      // m is all ones when either operand is 0N and zero otherwise, so the next line picks NJ or r
      // without a branch.
      U m = (U)0 - (U)((a == NJ) | (b == NJ));
      return (L)((r & ~m) | ((U)NJ & m));
    };
    switch (op) {
      // The results are not scanned on this path, so false means "may hold 0N"; later nodes then
      // keep using the null-aware form.
      case '+': imap<L>(x, y, d, n, [=](L a, L b) { return nul(a, b, (U)a + (U)b); }); return false;
      case '-': imap<L>(x, y, d, n, [=](L a, L b) { return nul(a, b, (U)a - (U)b); }); return false;
      case '*': imap<L>(x, y, d, n, [=](L a, L b) { return nul(a, b, (U)a * (U)b); }); return false;
      default: break;
    }
  } else {
    switch (op) {
      // 32-bit lanes have no null pattern: every value is an ordinary number and the sum simply
      // wraps.
      case '+': imap<L>(x, y, d, n, [](L a, L b) { return (L)((U)a + (U)b); }); return true;
      case '-': imap<L>(x, y, d, n, [](L a, L b) { return (L)((U)a - (U)b); }); return true;
      case '*': imap<L>(x, y, d, n, [](L a, L b) { return (L)((U)a * (U)b); }); return true;
      default: break;
    }
  }
  // & and | give one of their operands
  if (op == '&') imap<L>(x, y, d, n, [](L a, L b) { return a < b ? a : b; });
  else imap<L>(x, y, d, n, [](L a, L b) { return a > b ? a : b; });
  return x.nonull && y.nonull;
}
template <class L, class F> static inline void icmp(const Pos& x, const Pos& y, uint8_t* d, uint32_t n, F f) {
  if (x.cst) { L a = (L)x.ic; const L* b = (const L*)y.data; for (uint32_t i = 0; i < n; i++) d[i] = f(a, b[i]); }
  else if (y.cst) { const L* a = (const L*)x.data; L b = (L)y.ic; for (uint32_t i = 0; i < n; i++) d[i] = f(a[i], b); }
  else { const L* a = (const L*)x.data; const L* b = (const L*)y.data; for (uint32_t i = 0; i < n; i++) d[i] = f(a[i], b[i]); }
}
// Writes one byte per item, 1 or 0. Any op other than < and > is taken as equality, and 0N is
// compared by its lane value like any other item.
template <class L> static void icmpop(char op, const Pos& x, const Pos& y, uint8_t* d, uint32_t n) {
  if (op == '<') icmp<L>(x, y, d, n, [](L a, L b) { return (uint8_t)(a < b); });
  else if (op == '>') icmp<L>(x, y, d, n, [](L a, L b) { return (uint8_t)(a > b); });
  else icmp<L>(x, y, d, n, [](L a, L b) { return (uint8_t)(a == b); });
}

// an integer position as doubles in its own slot (from the last item down, so 32-bit lanes
// widen in place); a constant becomes a double constant
template <class L> static void tofloat(Pos& p, double* slot, uint32_t n) {
  if (!p.integer) return;
  p.integer = 0;
  if (p.cst) { p.fc = (double)p.ic; return; }
  const L* s = (const L*)p.data;
  // Writing slot[3] covers the bytes of 32-bit items 6 and 7, which have been read by then. Going
  // upward, slot[0] would destroy item 1 before it was read.
  for (uint32_t i = n; i-- > 0;) {
    L v = s[i];
    // The integer null has to become the float null here; a plain cast would turn it into an
    // ordinary large number. The test applies to 64-bit lanes alone.
    slot[i] = sizeof(L) == 8 && (int64_t)v == NJ ? fromb(NF_BITS) : (double)v;
  }
  // From here on the operand is read from the slot; a leaf's own vector is left untouched.
  p.data = slot;
}

static bool anyodd(const Pos& p, uint32_t n) {
  if (p.cst) return odd(p.fc);
  const double* a = (const double*)p.data;
  // The flags are ORed over all n items with no early exit, so that the loop can be vectorised.
  uint64_t o = 0;
  for (uint32_t i = 0; i < n; i++) o |= (a[i] != a[i]) | (fbits(a[i]) == 0x8000000000000000ull);
  return o != 0;
}

template <class F> static inline void fmap(const Pos& x, const Pos& y, double* d, uint32_t n, F f) {
  if (x.cst) { double a = x.fc; const double* b = (const double*)y.data; for (uint32_t i = 0; i < n; i++) d[i] = f(a, b[i]); }
  else if (y.cst) { const double* a = (const double*)x.data; double b = y.fc; for (uint32_t i = 0; i < n; i++) d[i] = f(a[i], b); }
  else { const double* a = (const double*)x.data; const double* b = (const double*)y.data; for (uint32_t i = 0; i < n; i++) d[i] = f(a[i], b[i]); }
}
template <class F> static inline void fcmp(const Pos& x, const Pos& y, uint8_t* d, uint32_t n, F f) {
  if (x.cst) { double a = x.fc; const double* b = (const double*)y.data; for (uint32_t i = 0; i < n; i++) d[i] = f(a, b[i]); }
  else if (y.cst) { const double* a = (const double*)x.data; double b = y.fc; for (uint32_t i = 0; i < n; i++) d[i] = f(a[i], b); }
  else { const double* a = (const double*)x.data; const double* b = (const double*)y.data; for (uint32_t i = 0; i < n; i++) d[i] = f(a[i], b[i]); }
}

// One double operator over a block. The data pointer of a constant operand is null, so each case
// tests cst before using a or b.
static void fop(char op, const Pos& x, const Pos& y, double* d, uint32_t n) {
  const double* a = (const double*)x.data;
  const double* b = (const double*)y.data;
  switch (op) {
    case '+':
      if (x.cst) fzadd(b, d, n, x.fc);
      else if (y.cst) fzadd(a, d, n, y.fc);
      else simd_add_f64(a, b, d, n);
      return;
    case '-':
      // A constant on the left cannot be turned into an addition of a constant to b, so it has its
      // own loop; on the right, x - c is the same as x + (-c).
      if (x.cst) { double c = x.fc; for (uint32_t i = 0; i < n; i++) d[i] = c - b[i]; }
      else if (y.cst) fzadd(a, d, n, -y.fc);
      else simd_sub_f64(a, b, d, n);
      return;
    case '*':
      if (x.cst) fzmul(b, d, n, x.fc);
      else if (y.cst) fzmul(a, d, n, y.fc);
      else simd_mul_f64(a, b, d, n);
      return;
    case '%':
      // Division does not commute, so the side the constant is on selects the kernel.
      if (x.cst) fzdvl(b, d, n, x.fc);
      else if (y.cst) fzdvr(a, d, n, y.fc);
      else simd_div_f64(a, b, d, n);
      return;
    default: break;
  }
  // Only & (smaller) and | (larger) should get this far; whatever is not & is treated as |.
  bool mn = op == '&';
  // The scan pays for the cheap comparison: without NaN or -0.0, plain < and > agree with okey.
  // Otherwise keys decide and the chosen value is canonical, so the smaller of -0.0 and 1.0 comes
  // out as 0.0.
  if (!anyodd(x, n) && !anyodd(y, n)) {
    if (mn) fmap(x, y, d, n, [](double p, double q) { return p < q ? p : q; });
    else fmap(x, y, d, n, [](double p, double q) { return p > q ? p : q; });
  } else if (mn) fmap(x, y, d, n, [](double p, double q) { return okey(p) <= okey(q) ? canon(p) : canon(q); });
  else fmap(x, y, d, n, [](double p, double q) { return okey(p) >= okey(q) ? canon(p) : canon(q); });
}

static void fcmpop(char op, const Pos& x, const Pos& y, uint8_t* d, uint32_t n) {
  // With NaN or -0.0 present the keys are compared instead: two NaNs count as equal, and so do
  // -0.0 and 0.0, where IEEE == would deny the first.
  if (!anyodd(x, n) && !anyodd(y, n)) {
    if (op == '<') fcmp(x, y, d, n, [](double p, double q) { return (uint8_t)(p < q); });
    else if (op == '>') fcmp(x, y, d, n, [](double p, double q) { return (uint8_t)(p > q); });
    else fcmp(x, y, d, n, [](double p, double q) { return (uint8_t)(p == q); });
  } else if (op == '<') fcmp(x, y, d, n, [](double p, double q) { return (uint8_t)(okey(p) < okey(q)); });
  else if (op == '>') fcmp(x, y, d, n, [](double p, double q) { return (uint8_t)(okey(p) > okey(q)); });
  else fcmp(x, y, d, n, [](double p, double q) { return (uint8_t)(okey(p) == okey(q)); });
}

// the root's lanes stored at width code w
template <class L> static void store(const L* s, void* dst, int w, uint32_t n) {
  // The casts keep the low bits and check nothing, so a value too wide for w is stored truncated;
  // work finds this out from the root's range after the block is stored.
  switch (w) {
    case 0: { int8_t* o = (int8_t*)dst; for (uint32_t i = 0; i < n; i++) o[i] = (int8_t)s[i]; break; }
    case 1: { int16_t* o = (int16_t*)dst; for (uint32_t i = 0; i < n; i++) o[i] = (int16_t)s[i]; break; }
    case 2: { int32_t* o = (int32_t*)dst; for (uint32_t i = 0; i < n; i++) o[i] = (int32_t)s[i]; break; }
    default: { int64_t* o = (int64_t*)dst; for (uint32_t i = 0; i < n; i++) o[i] = (int64_t)s[i]; break; }
  }
}
template <class T, class L> static void sext(const T* s, L* d, uint32_t n) {
  for (uint32_t i = 0; i < n; i++) d[i] = (L)s[i];
}

// Runs the postfix program once per block for worker w. The entry at stack position q owns
// scratch[q]; an operator consumes the top two entries and leaves its result at the lower one.
template <class L> static void work(FuseJob& J, int32_t w) {
  // The lane size as a width code, the log2 of the bytes per item, comparable with nd.width and
  // J.root_width.
  const int LW = sizeof(L) == 4 ? 2 : 3;
  uint64_t B = J.blocks, W = J.threads;
  // Consecutive workers share an edge, so each block is run by one worker: 10 blocks over 4
  // workers give 0-2, 2-5, 5-7 and 7-10, ends excluded.
  uint64_t b0 = B * (uint64_t)w / W, b1 = B * (uint64_t)(w + 1) / W;
  int64_t mn[FZ_NODES], mx[FZ_NODES], sum = 0;
  // An empty range, minimum above maximum. Nodes that are not tracked integer operators keep it,
  // as does a worker with no blocks.
  for (int i = 0; i < FZ_NODES; i++) mn[i] = INT64_MAX, mx[i] = INT64_MIN;
  // An array dimension of zero is not allowed, hence at least one slot.
  uint32_t depth = J.depth ? J.depth : 1;
  // Eight bytes per item, so a slot can hold 64-bit lanes or doubles, and 32-bit lanes can be
  // widened inside it. J.depth must cover the deepest position that uses a slot.
  uint64_t scratch[depth][FZ_BLOCK];
  alignas(16) uint8_t cbuf[FZ_BLOCK];
  // p is not checked against this size, so a plan must keep at most 32 entries on the stack.
  Pos pos[32];
  int nc = (int)J.node_count, root = nc - 1;
  const FuseNode& rn = J.nodes[root];
  // Only a stored integer root can outgrow its width; sums and comparisons have no such limit to
  // watch.
  bool rtrack = rn.cls == 1 && !J.sum && J.tracked[root];
  for (uint64_t blk = b0; blk < b1; blk++) {
    // Relaxed order is enough because the flag carries no data. A worker that sees it late does a
    // few extra blocks; one that sees it leaves its remaining blocks unwritten.
    if (rtrack && __atomic_load_n(&J.stop, __ATOMIC_RELAXED)) break;
    uint64_t first = blk * FZ_BLOCK;
    // The last block may be short: with 1000 items, block 1 starts at 512 and has n = 488.
    uint32_t n = (uint32_t)((uint64_t)J.length - first < (uint64_t)FZ_BLOCK ? (uint64_t)J.length - first : (uint64_t)FZ_BLOCK);
    int p = 0;
    for (int k = 0; k < nc; k++) {
      const FuseNode& nd = J.nodes[k];
      switch (nd.kind) {
        case 'c': pos[p++] = Pos{1, 0, 0, J.fconst[k], 0}; continue;
        case 'i': pos[p++] = Pos{1, 1, J.iconst[k], 0, 0, J.iconst[k] != NJ}; continue;
        // A float leaf is read in place, without a copy into scratch.
        case 'v': pos[p++] = Pos{0, 0, 0, 0, (const double*)J.data[k] + first}; continue;
        case 'z': {
          L* sl = (L*)scratch[p];
          const void* src = J.data[k];
          const void* at;
          // A leaf narrower than the lane is sign-extended into its slot; one as wide as the lane
          // is read in place.
          switch (nd.width) {
            case 0: sext((const int8_t*)src + first, sl, n); at = sl; break;
            case 1: sext((const int16_t*)src + first, sl, n); at = sl; break;
            case 2:
              if (LW == 2) at = (const int32_t*)src + first;
              else sext((const int32_t*)src + first, sl, n), at = sl;
              break;
            // The 64-bit items are later read as lanes of type L, so such a leaf belongs in 64-bit
            // lanes only.
            default: at = (const int64_t*)src + first; break;
          }
          pos[p++] = Pos{0, 1, 0, 0, at, 1};  // a long leaf holding 0N is declined by the planner
          continue;
        }
        default: break;
      }
      Pos& x = pos[p - 2];
      Pos& y = pos[p - 1];
      bool isroot = k == root;
      if (nd.cls == 1) {
        // When the stored width equals the lane width, the root is computed straight into the
        // result and needs no store afterwards.
        bool direct = isroot && !J.sum && J.root_width == LW;
        L* d = direct ? (L*)J.result + first : (L*)scratch[p - 2];
        bool nonull = iop<L>(nd.kind, x, y, d, n);
        // The range of this block is found in lane type, then merged into the worker's. It starts
        // from d[0], so n must be at least 1; a 0N item is not skipped.
        if (J.tracked[k]) {
          L lo = d[0], hi = d[0];
          for (uint32_t i = 1; i < n; i++) lo = d[i] < lo ? d[i] : lo, hi = d[i] > hi ? d[i] : hi;
          if ((int64_t)lo < mn[k]) mn[k] = lo;
          if ((int64_t)hi > mx[k]) mx[k] = hi;
        }
        if (isroot) {
          if (J.sum) {
            uint64_t s = 0;
            // 0N items add nothing to the sum. In 32-bit lanes each item is sign-extended before
            // it is added, so negative items subtract as they should in the wrapping total.
            if (LW == 3) for (uint32_t i = 0; i < n; i++) s += (int64_t)d[i] == NJ ? 0 : (uint64_t)(int64_t)d[i];
            else for (uint32_t i = 0; i < n; i++) s += (uint64_t)(int64_t)d[i];
            sum = (int64_t)((uint64_t)sum + s);
          } else if (!direct) {
            // The offset is in bytes: item 512 at width code 1 begins at byte 1024.
            uint8_t* base = (uint8_t*)J.result + (first << J.root_width);
            store<L>(d, base, J.root_width, n);
          }
        }
        x = Pos{0, 1, 0, 0, d, nonull};
      } else if (nd.cls == 2) {
        // The destination does not depend on isroot, and the entry pushed below holds bytes, not
        // lanes. A comparison therefore has to be the program's last node.
        uint8_t* d = J.sum ? cbuf : (uint8_t*)J.result + first;
        // Two integer operands are compared as integers, since 64-bit values beyond 2^53 could
        // round to the same double.
        if (x.integer && y.integer) icmpop<L>(nd.kind, x, y, d, n);
        else {
          // Each operand is converted in the slot of its own stack position, so neither conversion
          // overwrites the other.
          tofloat<L>(x, (double*)scratch[p - 2], n);
          tofloat<L>(y, (double*)scratch[p - 1], n);
          fcmpop(nd.kind, x, y, d, n);
        }
        if (J.sum) {
          // The bytes are 0 or 1, so their sum is the number of items for which the comparison
          // holds.
          uint64_t c = 0;
          for (uint32_t i = 0; i < n; i++) c += d[i];
          sum = (int64_t)((uint64_t)sum + c);
        }
        x = Pos{0, 0, 0, 0, d};
      } else {
        tofloat<L>(x, (double*)scratch[p - 2], n);
        tofloat<L>(y, (double*)scratch[p - 1], n);
        // A double root goes straight to the result. J.sum is not consulted in this branch.
        double* d = isroot ? (double*)J.result + first : (double*)scratch[p - 2];
        fop(nd.kind, x, y, d, n);
        x = Pos{0, 0, 0, 0, d};
      }
      p--;
    }
    if (rtrack) {
      int64_t lo = mn[root], hi = mx[root];
      // A range within -128..127 fits one-byte items, the narrowest stored width, so fz_wof need
      // not be asked.
      if (lo < -128 || hi > 127) {
        int rw = fz_wof(lo, hi);
        // The offending block has already been stored, possibly truncated. The flag makes the
        // other workers stop at their next block.
        if (rw > J.root_width) { __atomic_store_n(&J.stop, 1, __ATOMIC_RELAXED); break; }
      }
    }
  }
  // Row w belongs to this worker alone, so no locking is needed. After an early stop the row
  // covers just the blocks that were evaluated.
  memcpy(J.mins + (size_t)w * FZ_NODES, mn, sizeof mn);
  memcpy(J.maxs + (size_t)w * FZ_NODES, mx, sizeof mx);
  J.sums[w] = sum;
}
}  // namespace

void fzw(void* job, int32_t w) {
  FuseJob& J = *(FuseJob*)job;
  // The lane type is chosen once per worker call, so the block loops are compiled for a fixed
  // width. w must be below J.threads.
  if (J.lane32) work<int32_t>(J, w);
  else work<int64_t>(J, w);
}
