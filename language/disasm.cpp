// disasm.cpp: the bytecode disassembler (locals, constants, one line per instruction) behind
// \disasm, and the self-test builtin vmd that walks the code of compiled snippets.
#include "language/disasm.h"
#include "language/bytecode.h"
#include "language/compile.h"
#include "language/parse.h"
#include "runtime/text.h"
#include "runtime/sym.h"
#include "runtime/err.h"
#include <stdio.h>

// Decodes the code of f from byte 1 to its end; o = 0 walks without printing anything. 1 when
// the decode ends exactly at the end of the code with no instruction cut short, else 0.
static int decode(K f, FILE* o) {
  K code = lam_code(f);
  const uint8_t* c = pG(code);
  uint32_t n = nn(code);
  for (uint32_t i = 1; i < n;) {
    uint8_t op = c[i];
    const char* nm = opinfo(op).name;
    uint32_t len = op >= BC_APPLY && op <= BC_CONSTDYAD ? 1u + bc_extra[op - BC_APPLY]
                   : op == BC_FUSED ? 4u : op == BC_LOOP ? 3u : 1u;
    if (i + len > n) {
      if (o) fprintf(o, "%5u  %-8s <truncated>\n", i, nm);
      return 0;
    }
    if (o) {
      const uint8_t* a = c + i + 1;
      unsigned slot = a[0] | a[1] << 8;
      if (op == BC_END || op == BC_RECUR || op == BC_POP) fprintf(o, "%5u  %-8s\n", i, nm);
      else if (op <= 30) fprintf(o, "%5u  %-8s %u\n", i, nm, (unsigned)op);
      else if (op == BC_FUSED)
        fprintf(o, "%5u  %-8s +%u -> %u const#%u local=%u\n", i, nm, a[0], i + 4 + a[0], a[1], a[2]);
      else if (op < BC_SETLOC) fprintf(o, "%5u  %-8s %u\n", i, nm, op - 32u);
      else if (op < BC_GETLOC) fprintf(o, "%5u  %-8s %u\n", i, nm, op - 64u);
      else if (op < BC_DELLOC) fprintf(o, "%5u  %-8s %u\n", i, nm, op - 80u);
      else if (op < BC_APPLY) fprintf(o, "%5u  %-8s %u\n", i, nm, op - 96u);
      else if (op == BC_APPLY || op == BC_PROJECT || op == BC_LIST || op == BC_UNLIST)
        fprintf(o, "%5u  %-8s n=%u\n", i, nm, a[0]);
      else if (op >= BC_MODASN && op <= BC_IDXGETG)
        fprintf(o, "%5u  %-8s idx=%u dyad=%u\n", i, nm, slot, a[2]);
      else if (op == BC_GETGLB || op == BC_SETGLB) fprintf(o, "%5u  %-8s idx=%u\n", i, nm, slot);
      else if (op == BC_BRANCH || op == BC_JUMP)
        fprintf(o, "%5u  %-8s +%u -> %u\n", i, nm, a[0], i + 2 + a[0]);
      else if (op == BC_CONSTDYAD) fprintf(o, "%5u  %-8s const#%u dyad=%u\n", i, nm, a[0], a[1]);
      else if (op == BC_LOOP) fprintf(o, "%5u  %-8s -%u -> %u\n", i, nm, slot, i + 3 - slot);
      else fprintf(o, "%5u  %-8s #%u\n", i, nm, op - 130u);
    }
    i += len;
  }
  return 1;
}

static bool is_lambda(K f) { return !isimm(f) && tp(f) == T_LAMBDA && nn(f) >= L_CONST; }

int disasm_walk(K f) { return is_lambda(f) ? decode(f, 0) : 0; }

int disasm_closure(K f, FILE* o) {
  if (!is_lambda(f)) return 0;
  K l = lam_locals(f);
  bool lv = !isimm(l) && tp(l) == T_SYM;
  fprintf(o, "locals (%u):", lv ? nn(l) : 0u);
  if (lv)
    for (uint32_t i = 0; i < nn(l); i++) fprintf(o, " %u:%s", i, su(pI(l)[i]));
  fputc('\n', o);
  uint32_t nk = lam_nconst(f);
  fprintf(o, "constants (%u):\n", nk);
  for (uint32_t i = 0; i < nk; i++) {
    fprintf(o, "  #%u  ", i);
    fflush(o);
    // the printer writes on descriptor 1 and leaves the value's count as it was
    K k = lam_consts(f)[i];
    if (k == NIL) fputs("::\n", stdout);  // the printer writes nothing for the generic null
    else if (!out(k)) err_clear();
    fflush(stdout);
  }
  fprintf(o, "bytecode (%u bytes):\n", nn(lam_code(f)));
  return decode(f, o);
}

// the snippets the self-test compiles: every instruction family, loops, conditionals, idioms
static const char* const vmd_cases[] = {
    "1",
    "{a:x+1;a*2}[5]",
    "{[a;b]c:a*b;c-a}",
    "{$[x>0;`pos;x<0;`neg;`zero]}",
    "{r:0;do[x;r+:1];r}",
    "{i:0;while[i<x;i+:1];i}",
    "{x[1]:2;x}",
    "{a:x;a[0]+:1;a}",
    "g:1 2 3;g[1]:5;g",
    "{(a;b):x;a+b}",
    "{+/x*y}",
    "{+/x<3}",
    "{x@&x>2}",
    "{y+2*x}",
    "{x+/:y}",
    "{[a]o[a-1]}",
    "{.z.s}",
    "(1;`a;\"b\";2.5)",
    "{f:{x+y}[1];f 2}",
    "{:x+1;2}",
};

K vmdT(K x) {
  m0(x);
  for (const char* s0 : vmd_cases) {
    const char* s = s0;
    K tree = pk_(&s, '\n');
    if (!tree) { err_clear(); return aj(0); }
    K lam = cpl_(aCz(s0), tree, 0);
    if (!lam) { err_clear(); return aj(0); }
    int ok = disasm_walk(lam);
    // a lambda literal among the constants is walked too
    for (uint32_t i = 0; ok && i < lam_nconst(lam); i++)
      if (is_lambda(lam_consts(lam)[i])) ok = disasm_walk(lam_consts(lam)[i]);
    m0(lam);
    if (!ok) return aj(0);
  }
  return aj(1);
}
