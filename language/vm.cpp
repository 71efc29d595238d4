// vm.cpp: the bytecode VM: one frame per call on the C stack (locals, then the operand stack
// growing down from the end), calls through the verb tables and _8, tail calls, loops,
// positioned errors, and the guard of the thread's remaining C stack.
#include "language/vm.h"
#include "language/bytecode.h"
#include "language/verbs.h"
#include "language/apply.h"
#include "runtime/globals.h"
#include "lists/lists.h"
#include "arith/cast.h"
#include "arith/arith.h"
#include "runtime/interrupt.h"

// assignment into part of a variable and the fused runtime (their owners' entry points)
int ixca(K* slot, K x, K i, K y, int f, int g);  // borrows i and y; 0 done, 1-3 to raise, 4 raised
int bmh(K* slot, K x, K y, int f);               // protected x f: y on a global; 1 done, 0 failed
void noupd(K* cell);                             // release the cell, clear it, raise 'noupdate
void ixer(int code);                             // 1 'index, 2 'length, 3 'type
K fzop(const uint8_t* ops, K* locals, K* consts);  // a FusedProgram's value, or 0 to decline

// ---- C-stack guard ----------------------------------------------------------------------------
// The low end of the calling thread's stack, found once per thread (the one platform call
// lives in stack_low_end). Below the margin every native recursion answers 'stack.
static const uintptr_t STACK_MARGIN = 256 * 1024;

#if defined(__APPLE__)
static uintptr_t stack_low_end() {
  pthread_t t = pthread_self();
  return (uintptr_t)pthread_get_stackaddr_np(t) - pthread_get_stacksize_np(t);
}
#else
static uintptr_t stack_low_end() {
  pthread_attr_t a;
  void* addr = 0;
  size_t size = 0;
  if (pthread_getattr_np(pthread_self(), &a)) return 1;
  pthread_attr_getstack(&a, &addr, &size);
  pthread_attr_destroy(&a);
  return addr ? (uintptr_t)addr : 1;
}
#endif

// The VM's per-thread record, reached once per entry from outside and then passed down the
// calls between lambdas: frames open, and the lowest frame address allowed (0 until known).
struct VmThread {
  uint32_t depth;
  uintptr_t lim;
};
static __thread VmThread vmt;

static inline VmThread* vm_thread() {
  VmThread* t = &vmt;
  if (__builtin_expect(!t->lim, 0)) t->lim = stack_low_end() + STACK_MARGIN;
  return t;
}
static inline bool below(const VmThread* t) { return (uintptr_t)__builtin_frame_address(0) < t->lim; }
bool cstack_low() { return below(vm_thread()); }
uint32_t vm_depth() { return vmt.depth; }
bool cstack_check() {
  if (!cstack_low()) return false;
  es0();
  return true;
}

// ---- the VM ------------------------------------------------------------------------------------
// raise the error of an unset local: its own name, as for a global
static void eloc(K f, int i) {
  K l = lam_locals(f);
  if ((uint32_t)i < nn(l)) {
    const char* s = su(pI(l)[i]);
    eunset(*s ? s : "value");
  } else err0("value");
}

// Reference counts on the VM's hot path, with the thread's synchronised-count flag read once
// per entry (it is constant while a frame runs: a parallel section sets and clears it within
// the call that opens it): a count above 1 is dropped in place, the last one through m0.
__attribute__((always_inline)) static inline K ret(K x, bool sync) {
  if (!isimm(x)) {
    if (sync) __atomic_fetch_add(&HD(x)->rc, 1, __ATOMIC_RELAXED);
    else HD(x)->rc++;
  }
  return x;
}
__attribute__((always_inline)) static inline void rel(K x, bool sync) {
  if (isimm(x) || !x) return;
  if (!sync && HD(x)->rc > 1) { HD(x)->rc--; return; }
  m0(x);
}
// whether the frame holds the only reference to the block x (which may then change in place);
// in a parallel section other workers count references of shared blocks (constants) atomically
__attribute__((always_inline)) static inline bool sole(K x, bool sync) {
  return sync ? __atomic_load_n(&HD(x)->rc, __ATOMIC_ACQUIRE) == 1 : HD(x)->rc == 1;
}

// Two int atoms (immediates) under + - * & | < > =: exact in 64 bits, so neither a wrap nor a
// 0N can arise. 1 with the value in *r, 0 when the operands or the verb differ.
__attribute__((always_inline)) static inline bool ia2(int vb, K x, K y, int64_t* r) {
  if (((x >> 56) != T_IA) | ((y >> 56) != T_IA)) return false;
  int64_t a = ip(x), b = ip(y);
  switch (vb) {
    case OP_ADD: *r = a + b; return true;
    case OP_SUB: *r = a - b; return true;
    case OP_MUL: *r = a * b; return true;
    case OP_MIN: *r = a < b ? a : b; return true;
    case OP_MAX: *r = a > b ? a : b; return true;
    case OP_LT: *r = a < b; return true;
    case OP_GT: *r = a > b; return true;
    case OP_EQ: *r = a == b; return true;
    default: return false;
  }
}

// Two integer atoms (int, or boxed long) under + - * < > = & |: the verbs' own scalar answers
// (64-bit wrap, 0N kept by + - *, an int atom when the value fits 32 bits) without the call
// through the verb table. 1 with the value in *r, 0 when the operands or the verb differ.
__attribute__((always_inline)) static inline bool izval(K x, int64_t* v) {
  uint64_t t = x >> 56;
  if (t == T_IA) { *v = ip(x); return true; }
  if (!t && x && HD(x)->type == T_JA) { *v = pJ(x)[0]; return true; }
  return false;
}
__attribute__((always_inline)) static inline bool iat2(int vb, K x, K y, int64_t* r) {
  if (vb < OP_ADD || vb > OP_EQ || vb == OP_DVD || vb == OP_MOD) return false;
  int64_t a, b;
  if (!izval(x, &a) || !izval(y, &b)) return false;
  switch (vb) {
    case OP_ADD: *r = a == NJ || b == NJ ? NJ : (int64_t)((uint64_t)a + (uint64_t)b); break;
    case OP_SUB: *r = a == NJ || b == NJ ? NJ : (int64_t)((uint64_t)a - (uint64_t)b); break;
    case OP_MUL: *r = a == NJ || b == NJ ? NJ : (int64_t)((uint64_t)a * (uint64_t)b); break;
    case OP_MIN: *r = a < b ? a : b; break;
    case OP_MAX: *r = a > b ? a : b; break;
    case OP_LT: *r = a < b; break;
    case OP_GT: *r = a > b; break;
    default: *r = a == b; break;
  }
  return true;
}

// the truth of a condition; an int atom (what comparisons give) without the call
__attribute__((always_inline)) static inline bool cond(K v) { return (v >> 56) == T_IA ? ip(v) != 0 : tru(v); }

// an instruction at c that ends the lambda, through jumps: what follows a call in tail position
static inline bool tailpos(const uint8_t* c) {
  while (*c == BC_JUMP) c += 2 + c[1];
  return *c == BC_END;
}

static K runx(VmThread* t, bool sync, K f, K* args, int n);

// GCC merges the dispatch jumps of the instructions into one shared indirect jump unless asked
// not to; one jump per instruction is what lets the branch predictor follow the bytecode.
#if defined(__GNUC__) && !defined(__clang__)
#define VM_LOOP __attribute__((optimize("no-crossjumping", "no-gcse", "no-tree-loop-distribute-patterns")))
#else
#define VM_LOOP
#endif

K run(K f, K* args, int n) {
  VmThread* t = vm_thread();
  if (t->depth >= BCMAX_FRAMES || below(t)) return es8(args, n);
  if (n != HD(f)->valence) return er8(args, n);
  if (stop_pending()) return err8(args, n, "stop");
  return runx(t, rc_sync != 0, f, args, n);
}

// The frame of f given its n arguments (valence checked by the caller): locals, then the
// operand stack. Only the locals after the arguments start empty; a stack place is always
// written before it is read, and [sp, bot) holds only live values.
VM_LOOP static K runx(VmThread* t, bool sync, K f, K* args, int n) {
  if (++t->depth > BCMAX_FRAMES || below(t)) { t->depth--; return es8(args, n); }
  uint32_t nloc = lam_nlocals(f);
  const uint32_t ns = nloc + lam_maxstack(f);  // at least 1: END reads the top of the stack
  K small[16];  // most frames fit here; larger ones are carved from the C stack
  K* const fr = ns <= 16 ? small : (K*)__builtin_alloca(sizeof(K) * ns);
  // the arguments, one to three without a call to memcpy
  if (n > 0) fr[0] = args[0];
  if (n > 1) fr[1] = args[1];
  if (n > 2) fr[2] = args[2];
  for (int i = 3; i < n; i++) fr[i] = args[i];
  for (uint32_t i = (uint32_t)n; i < nloc; i++) fr[i] = 0;
  K* const bot = fr + ns;  // one past the bottom place of the operand stack
  K* sp = bot;             // top of the operand stack (sp == bot: empty)
  K cur = f, held = 0;     // running lambda; the lambda a tail call made us hold
  const uint8_t* code = pG(lam_code(f));
  K* kc = lam_consts(f);
  const uint8_t* c = code + 1;
  const uint8_t* at = c;   // start of the instruction being run
  K r = 0;

  // one table jump per instruction; the table follows the opcode ranges of KORVI_OPS
#define R2(l) l, l
#define R4(l) R2(l), R2(l)
#define R8(l) R4(l), R4(l)
#define R16(l) R8(l), R8(l)
#define R32(l) R16(l), R16(l)
#define R64(l) R32(l), R32(l)
  static void* const J[] = {
      &&I_END,                                                              // 0
      R16(&&I_MONAD), R8(&&I_MONAD), R4(&&I_MONAD), R2(&&I_MONAD),          // 1-30
      &&I_FUSED,                                                            // 31
      &&I_DYAD, &&I_ADD, &&I_SUB, &&I_MUL, R2(&&I_DYAD), &&I_MIN, &&I_MAX,  // 32-39
      &&I_LT, &&I_GT, &&I_EQ, R16(&&I_DYAD), R4(&&I_DYAD), &&I_DYAD,       // 40-63
      R16(&&I_SETLOC), R16(&&I_GETLOC), R16(&&I_DELLOC),                   // 64-111
      &&I_APPLY, &&I_PROJECT, &&I_MODASN, &&I_MODASNG, &&I_IDX, &&I_IDX,     // 112-117
      &&I_IDX, &&I_IDX, &&I_GETGLB, &&I_SETGLB, &&I_LIST, &&I_UNLIST,       // 118-123
      &&I_BRANCH, &&I_JUMP, &&I_RECUR, &&I_POP, &&I_CONSTDYAD, &&I_LOOP,    // 124-129
      R64(&&I_CONST), R32(&&I_CONST), R16(&&I_CONST), R8(&&I_CONST),        // 130-249
      R4(&&I_CONST), R2(&&I_CONST)};                                        // 250-255
  static_assert(sizeof J / sizeof *J == 256, "one entry per opcode");
#undef R2
#undef R4
#undef R8
#undef R16
#undef R32
#undef R64
#define NEXT(len) do { c += (len); at = c; goto *J[*c]; } while (0)
  uint8_t op;
  NEXT(0);

I_CONST:
  *--sp = ret(kc[*c - BC_CONST], sync);
  NEXT(1);
I_MONAD:
  *sp = v1[*c](*sp);
  if (!*sp) goto fail;
  NEXT(1);
  // The arithmetic and comparison glyphs on two int atoms (immediates) answer here, exact in
  // 64 bits: neither a wrap nor a 0N can arise. A comparison read by the branch after it goes
  // straight to the branch's target. Anything else takes the verb's own path in I_DYAD.
#define IA2 ((sp[0] >> 56) == T_IA && (sp[1] >> 56) == T_IA)
#define ARITH(e) do { int64_t a = ip(sp[0]), b = ip(sp[1]); *++sp = aint(e); NEXT(1); } while (0)
#define CMP(e) do {                                           \
    int32_t a = ip(sp[0]), b = ip(sp[1]);                     \
    if (c[1] == BC_BRANCH) { sp += 2; NEXT((e) ? 3 : 3 + c[2]); } \
    *++sp = ai(e);                                            \
    NEXT(1);                                                  \
  } while (0)
I_ADD: if (IA2) ARITH(a + b); goto I_DYAD;
I_SUB: if (IA2) ARITH(a - b); goto I_DYAD;
I_MUL: if (IA2) ARITH(a * b); goto I_DYAD;
I_MIN: if (IA2) ARITH(a < b ? a : b); goto I_DYAD;
I_MAX: if (IA2) ARITH(a > b ? a : b); goto I_DYAD;
I_LT: if (IA2) CMP(a < b); goto I_DYAD;
I_GT: if (IA2) CMP(a > b); goto I_DYAD;
I_EQ: if (IA2) CMP(a == b); goto I_DYAD;
#undef IA2
#undef ARITH
#undef CMP
I_DYAD: {
  K x = *sp++;
  int vb = *c - BC_DYAD;
  int64_t iv;
  if (iat2(vb, x, *sp, &iv)) {
    rel(x, sync);
    rel(*sp, sync);
    *sp = aint(iv);
    NEXT(1);
  }
  *sp = v2[vb](x, *sp);
  rel(x, sync);
  if (!*sp) goto fail;
  NEXT(1);
}
I_SETLOC: {
  K* l = fr + (*c - BC_SETLOC);
  rel(*l, sync);
  *l = *sp++;
  NEXT(1);
}
I_GETLOC: {
  K v = fr[*c - BC_GETLOC];
  if (!v) { eloc(cur, *c - BC_GETLOC); goto fail; }
  *--sp = ret(v, sync);
  NEXT(1);
}
I_DELLOC: {
  int i = *c - BC_DELLOC;
  if (!fr[i]) { eloc(cur, i); goto fail; }
  *--sp = fr[i];
  fr[i] = 0;
  NEXT(1);
}
I_END:
  r = *sp;
  *sp++ = 0;
  goto done;
I_FUSED: {
  K v = fzop(c + 1, fr, kc);
  if (v) { *--sp = v; NEXT(4 + c[1]); }
  NEXT(4);
}
I_APPLY: {
  if (stop_pending()) { err0("stop"); goto fail; }  // a tail call loops without entering run
  int na = c[1];
  K fv = *sp;
  K* a = sp + 1;
  const bool lam = !isimm(fv) && HD(fv)->type == T_LAMBDA && HD(fv)->valence == na;
  if (lam && a + na == bot && tailpos(c + 2) && lam_nlocals(fv) + lam_maxstack(fv) <= ns) {
    // tail call: reuse this frame. The arguments sit on the stack above the locals
    // (a >= fr + nloc): the locals are released first, then a forward copy to the start.
    for (uint32_t i = 0; i < nloc; i++) rel(fr[i], sync);
    if (held) rel(held, sync);
    held = cur = fv;
    nloc = lam_nlocals(fv);
    for (int i = 0; i < na; i++) fr[i] = a[i];
    for (uint32_t i = (uint32_t)na; i < nloc; i++) fr[i] = 0;
    sp = bot;
    code = pG(lam_code(fv));
    kc = lam_consts(fv);
    c = code + 1;
    NEXT(0);
  }
  // a lambda given all its arguments runs directly (what _8 comes to for it)
  K v = lam && na ? runx(t, sync, fv, a, na) : na ? _8(fv, a, na) : _1(fv, NIL);
  rel(fv, sync);
  sp += na;
  *sp = v;
  if (!v) goto fail;
  NEXT(2);
}
I_PROJECT: {
  int na = c[1];
  K fv = *sp;
  K v = prj(fv, sp + 1, na);
  m0(fv);
  sp += na;
  *sp = v;
  if (!v) goto fail;
  NEXT(2);
}
I_MODASN: {  // a local: integer atoms answer here
  int s = c[1] | c[2] << 8, d = c[3];
  K x = fr[s], y = *sp;
  int64_t iv;
  if (ia2(d, x, y, &iv) || iat2(d, x, y, &iv)) {
    sp++;
    rel(y, sync);
    // a boxed long held only here takes a result that needs a box in place
    if (iv != (int32_t)iv && !isimm(x) && sole(x, sync)) { pJ(x)[0] = iv; NEXT(4); }
    K v = aint(iv);
    if (!v) goto fail;
    rel(x, sync);
    fr[s] = v;
    NEXT(4);
  }
  goto I_MODASNG;
}
I_MODASNG: {
  op = *c;
  int s = c[1] | c[2] << 8, d = c[3];
  int64_t iv;
  K* slot = op == BC_MODASN ? &fr[s] : &gv[s];
  if (op == BC_MODASNG && sync) { noupd(sp); goto fail; }
  if (!*slot && d) { *sp = ev(*sp); goto fail; }
  K y = *sp++;
  if (!d) {
    if (op == BC_MODASN) { if (*slot) m0(*slot); *slot = y; }
    else gset(s, y);
  } else if (op == BC_MODASNG && (d == V_HASH || d == V_UNDER || d == V_AT || d == V_DOT)) {
    if (!bmh(slot, *slot, y, d)) goto fail;
  } else if (d == V_COMMA && cat_in_place(slot, y)) {  // a value held once grows in place
    rel(y, sync);
    if (!*slot) goto fail;
  } else {
    K v;
    if (iat2(d, *slot, y, &iv)) {
      if (!isimm(y)) m0(y);
      // a boxed long held only here takes a result that needs a box in place
      if (op == BC_MODASN && iv != (int32_t)iv && !isimm(*slot) && sole(*slot, sync)) {
        pJ(*slot)[0] = iv;
        NEXT(4);
      }
      v = aint(iv);
    } else {
      v = v2[d](*slot, y);
    }
    if (!v) goto fail;
    if (op == BC_MODASN) { m0(*slot); *slot = v; }
    else gset(s, v);
  }
  NEXT(4);
}
I_IDX: {
  op = *c;
  int s = c[1] | c[2] << 8, d = c[3];
  int g = op == BC_IDXASNG || op == BC_IDXGETG;
  K* slot = g ? &gv[s] : &fr[s];
  if (g && sync) { noupd(sp); goto fail; }
  if (!*slot) { *sp = ev(*sp); goto fail; }
  K i = *sp++;
  K y = *sp;
  int rc = ixca(slot, *slot, i, y, d, g);
  if (rc) ixer(rc);
  m0(y);
  *sp = 0;
  if (op == BC_IDXASN || op == BC_IDXASNG) {
    m0(i);
    sp++;
    if (rc || !*slot) goto fail;
  } else {
    if (rc || !*slot) { m0(i); goto fail; }
    *sp = dot(*slot, i);
    if (!*sp) goto fail;
  }
  NEXT(4);
}
I_GETGLB: {
  int s = c[1] | c[2] << 8;
  K v = gval(s);
  if (!v) { evg(s); goto fail; }
  // A global lambda applied at once to all its arguments outside a tail position (f[x],
  // f[x;y]) is called from here, as I_APPLY would, without its stack round trip. It holds a
  // reference while it runs: the call may assign the global.
  int na = c[3] == BC_APPLY ? c[4] : 0;
  if (na && !isimm(v) && HD(v)->type == T_LAMBDA && HD(v)->valence == na && !stop_pending() &&
      !(sp + na == bot && tailpos(c + 5))) {
    ret(v, sync);
    K r = runx(t, sync, v, sp, na);
    rel(v, sync);
    sp += na - 1;
    *sp = r;
    if (!r) { at = c + 3; goto fail; }  // reported at the application
    NEXT(5);
  }
  *--sp = ret(v, sync);
  NEXT(3);
}
I_SETGLB: {
  int s = c[1] | c[2] << 8;
  if (sync) { noupd(sp); goto fail; }
  gset(s, *sp++);
  NEXT(3);
}
I_LIST: {
  int m = c[1];
  if (!m) { *--sp = mR(ce[T_LIST]); NEXT(2); }
  K l = an((uint32_t)m, T_LIST);
  for (int i = 0; i < m; i++) pK(l)[i] = sp[i];
  sp += m - 1;
  *sp = sqz(l);
  if (!*sp) goto fail;
  NEXT(2);
}
I_UNLIST: {
  int m = c[1];
  K v = *sp;
  if (tp(v) <= T_DICT) {
    if (_N(v) != (uint32_t)m) { *sp = el(v); goto fail; }
    for (int i = m - 1; i >= 0; i--) {
      *--sp = ii(v, (uint64_t)i);
      if (!*sp) goto fail;
    }
  } else
    for (int i = 0; i < m; i++) *--sp = ret(v, sync);
  NEXT(2);
}
I_BRANCH: {
  K v = *sp++;
  if (!cond(v)) NEXT(2 + c[1]);
  NEXT(2);
}
I_JUMP:
  NEXT(2 + c[1]);
I_LOOP:
  if (stop_pending()) { err0("stop"); goto fail; }
  NEXT(3 - (c[1] | c[2] << 8));
I_RECUR:
  *--sp = ret(cur, sync);
  NEXT(1);
I_POP:
  rel(*sp++, sync);
  NEXT(1);
I_CONSTDYAD: {
  int64_t iv;
  if (ia2(c[2], kc[c[1]], *sp, &iv)) {  // int atoms (a do loop's counter); a comparison may branch
    if (c[2] >= OP_LT && c[3] == BC_BRANCH) { sp++; NEXT(iv ? 5 : 5 + c[4]); }
    *sp = aint(iv);
    NEXT(3);
  }
  // the constant is lent with a reference of its own, so no verb sees a count of 1
  K k = ret(kc[c[1]], sync);
  *sp = v2[c[2]](k, *sp);
  m0(k);
  if (!*sp) goto fail;
  NEXT(3);
}
#undef NEXT

fail: {
  // every live value of the frame is released once; the failing spot is reported
  // beyond the fourth frame only the count goes on (" .." once): deep recursion does not
  // print a diagnostic for each of its 2048 frames; library frames give way to the user's
  uint32_t off = lam_posat(cur, (uint32_t)(at - code));
  K tx = lam_text(cur);
  eF(tx, off);
  r = 0;
}
done:
  t->depth--;
  for (K* p = sp; p < bot; p++) rel(*p, sync);
  for (uint32_t i = 0; i < nloc; i++) rel(fr[i], sync);
  if (held) rel(held, sync);
  return r;
}
