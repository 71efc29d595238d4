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

// assignment into part of a variable and the fused runtime (their owners' entry points)
int ixca(K* slot, K x, K i, K y, int f, int g);  // borrows i and y; 0 done, 1-3 to raise, 4 raised
int bmh(K* slot, K x, K y, int f);               // protected x f: y on a global; 1 done, 0 failed
void noupd(K* cell);                             // release the cell, clear it, raise 'noupdate
void ixer(int code);                             // 1 'index, 2 'length, 3 'type
K fzop(const uint8_t* ops, K* locals, K* consts);  // a FusedProgram's value, or 0 to decline

thread_local uint32_t run_d;

// ---- C-stack guard ----------------------------------------------------------------------------
// The low end of the calling thread's stack, found once per thread (the one platform call
// lives in stack_low_end). Below the margin every native recursion answers 'stack.
static const uintptr_t STACK_MARGIN = 256 * 1024;
static thread_local uintptr_t stk_lo;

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

bool cstack_low() {
  if (!stk_lo) stk_lo = stack_low_end();
  uintptr_t here = (uintptr_t)__builtin_frame_address(0);
  return here < stk_lo + STACK_MARGIN;
}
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
    err0(*s ? s : "value");
  } else err0("value");
}

static inline K rc1(K x) { return mR(x); }

K run(K f, K* args, int n) {
  if (++run_d > BCMAX_FRAMES || cstack_low()) { run_d--; return es8(args, n); }
  if (n != HD(f)->valence) { run_d--; return er8(args, n); }
  const uint32_t ns = lam_nlocals(f) + lam_maxstack(f);
  K fr[ns ? ns : 1];
  memset(fr, 0, sizeof(K) * (ns ? ns : 1));
  for (int i = 0; i < n; i++) fr[i] = args[i];
  K* const bot = fr + ns;  // one past the bottom place of the operand stack
  K* sp = bot;             // top of the operand stack (sp == bot: empty)
  K cur = f, held = 0;     // running lambda; the lambda a tail call made us hold
  uint32_t nloc = lam_nlocals(f);
  const uint8_t* code = pG(lam_code(f));
  K* kc = lam_consts(f);
  const uint8_t* c = code + 1;
  const uint8_t* at = c;   // start of the instruction being run
  K r = 0;

  for (;;) {
    at = c;
    uint8_t op = *c;
    if (op >= BC_CONST) { *--sp = rc1(kc[op - BC_CONST]); c++; continue; }
    if (op >= BC_MONAD && op < BC_FUSED) {
      *sp = v1[op](*sp);
      if (!*sp) goto fail;
      c++;
      continue;
    }
    if (op >= BC_DYAD && op < BC_SETLOC) {
      K x = *sp++;
      *sp = v2[op - BC_DYAD](x, *sp);
      m0(x);
      if (!*sp) goto fail;
      c++;
      continue;
    }
    if (op >= BC_SETLOC && op < BC_GETLOC) {
      int i = op - BC_SETLOC;
      if (fr[i]) m0(fr[i]);
      fr[i] = *sp++;
      c++;
      continue;
    }
    if (op >= BC_GETLOC && op < BC_DELLOC) {
      int i = op - BC_GETLOC;
      if (!fr[i]) { eloc(cur, i); goto fail; }
      *--sp = rc1(fr[i]);
      c++;
      continue;
    }
    if (op >= BC_DELLOC && op < BC_APPLY) {
      int i = op - BC_DELLOC;
      if (!fr[i]) { eloc(cur, i); goto fail; }
      *--sp = fr[i];
      fr[i] = 0;
      c++;
      continue;
    }
    switch (op) {
      case BC_END:
        r = *sp;
        *sp++ = 0;
        goto done;
      case BC_FUSED: {
        K v = fzop(c + 1, fr, kc);
        if (v) { *--sp = v; c += 4 + c[1]; }
        else c += 4;
        break;
      }
      case BC_APPLY:
      case BC_PROJECT: {
        int na = c[1];
        K fv = *sp;
        K* a = sp + 1;
        if (op == BC_APPLY && a + na == bot && tp(fv) == T_LAMBDA && HD(fv)->valence == na &&
            lam_nlocals(fv) + lam_maxstack(fv) <= ns) {
          const uint8_t* nx = c + 2;
          while (*nx == BC_JUMP) nx += 2 + nx[1];
          if (*nx == BC_END) {  // tail call: reuse this frame for fv
            K tmp[8];
            for (int i = 0; i < na; i++) tmp[i] = a[i];
            for (uint32_t i = 0; i < nloc; i++) if (fr[i]) m0(fr[i]);
            memset(fr, 0, sizeof(K) * ns);
            if (held) m0(held);
            held = cur = fv;
            for (int i = 0; i < na; i++) fr[i] = tmp[i];
            sp = bot;
            nloc = lam_nlocals(fv);
            code = pG(lam_code(fv));
            kc = lam_consts(fv);
            c = code + 1;
            break;
          }
        }
        K v;
        if (op == BC_PROJECT) v = prj(fv, a, na);
        else v = na ? _8(fv, a, na) : _1(fv, NIL);
        m0(fv);
        sp += na;
        *sp = v;
        if (!v) goto fail;
        c += 2;
        break;
      }
      case BC_MODASN:
      case BC_MODASNG: {
        int s = c[1] | c[2] << 8, d = c[3];
        K* slot = op == BC_MODASN ? &fr[s] : &gv[s];
        if (op == BC_MODASNG && (rc_sync & 1)) { noupd(sp); goto fail; }
        if (!*slot && d) { *sp = ev(*sp); goto fail; }
        K y = *sp++;
        if (!d) {
          if (op == BC_MODASN) { if (*slot) m0(*slot); *slot = y; }
          else gset(s, y);
        } else if (op == BC_MODASNG && (d == V_HASH || d == V_UNDER || d == V_AT || d == V_DOT)) {
          if (!bmh(slot, *slot, y, d)) goto fail;
        } else {
          K v = v2[d](*slot, y);
          if (!v) goto fail;
          if (op == BC_MODASN) { m0(*slot); *slot = v; }
          else gset(s, v);
        }
        c += 4;
        break;
      }
      case BC_IDXASN:
      case BC_IDXASNG:
      case BC_IDXGET:
      case BC_IDXGETG: {
        int s = c[1] | c[2] << 8, d = c[3];
        int g = op == BC_IDXASNG || op == BC_IDXGETG;
        K* slot = g ? &gv[s] : &fr[s];
        if (g && (rc_sync & 1)) { noupd(sp); goto fail; }
        if (!*slot) { *sp = ev(*sp); goto fail; }
        K i = *sp++;
        K y = *sp;
        int code2 = ixca(slot, *slot, i, y, d, g);
        if (code2) ixer(code2);
        m0(y);
        *sp = 0;
        if (op == BC_IDXASN || op == BC_IDXASNG) {
          m0(i);
          sp++;
          if (code2 || !*slot) goto fail;
        } else {
          if (code2 || !*slot) { m0(i); goto fail; }
          *sp = dot(*slot, i);
          if (!*sp) goto fail;
        }
        c += 4;
        break;
      }
      case BC_GETGLB: {
        int s = c[1] | c[2] << 8;
        K v = gval(s);
        if (!v) { evg(s); goto fail; }
        *--sp = rc1(v);
        c += 3;
        break;
      }
      case BC_SETGLB: {
        int s = c[1] | c[2] << 8;
        if (rc_sync & 1) { noupd(sp); goto fail; }
        gset(s, *sp++);
        c += 3;
        break;
      }
      case BC_LIST: {
        int m = c[1];
        K l;
        if (!m) l = mR(ce[T_LIST]);
        else {
          l = an((uint32_t)m, T_LIST);
          for (int i = 0; i < m; i++) pK(l)[i] = sp[i];
          sp += m - 1;
          l = sqz(l);
        }
        if (!m) *--sp = l;
        else *sp = l;
        if (!l) goto fail;
        c += 2;
        break;
      }
      case BC_UNLIST: {
        int m = c[1];
        K v = *sp;
        if (tp(v) <= T_DICT) {
          if (_N(v) != (uint32_t)m) { *sp = el(v); goto fail; }
          for (int i = m - 1; i >= 0; i--) {
            *--sp = ii(v, (uint64_t)i);
            if (!*sp) goto fail;
          }
        } else
          for (int i = 0; i < m; i++) *--sp = rc1(v);
        c += 2;
        break;
      }
      case BC_BRANCH: {
        K v = *sp++;
        c += 2;
        if (!tru(v)) c += c[-1];
        break;
      }
      case BC_JUMP: c += 2 + c[1]; break;
      case BC_LOOP: c = c + 3 - (c[1] | c[2] << 8); break;
      case BC_RECUR: *--sp = rc1(cur); c++; break;
      case BC_POP: m0(*sp++); c++; break;
      case BC_CONSTDYAD: {
        // the constant is lent with a reference of its own, so no verb sees a count of 1
        K k = rc1(kc[c[1]]);
        *sp = v2[c[2]](k, *sp);
        m0(k);
        if (!*sp) goto fail;
        c += 3;
        break;
      }
      default:
        err0("nyi");
        goto fail;
    }
  }

fail: {
  // every live value of the frame is released once; the failing spot is reported
  uint32_t off = lam_posat(cur, (uint32_t)(at - code));
  eS(lam_text(cur), off);
  r = 0;
}
done:
  run_d--;
  for (K* p = sp; p < bot; p++) if (*p) m0(*p);
  for (uint32_t i = 0; i < nloc; i++) if (fr[i]) m0(fr[i]);
  if (held) m0(held);
  return r;
}
