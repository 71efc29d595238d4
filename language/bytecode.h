// bytecode.h: the compiled Lambda value and the instruction set of the stack VM. One table
// (KORVI_OPS) gives every instruction's opcode range, name, stack effect and operand bytes.
#pragma once
#include "runtime/k.h"

// ---- Lambda (type 25): a block of value words ----------------------------------------------
//   item 0  source text (char vector, "{...}" or the statement)
//   item 1  code (char vector): byte 0 max operand-stack depth, instructions, END
//   item 2  position map (int vector, one item per code byte; item 0 is 255): the full source
//           offset of the parse node that emitted each byte (every byte of an instruction
//           carries the same offset), so statements longer than 255 bytes still point right
//   item 3  local names (symbol vector, parameters first; hidden do counters "\x01d0".."\x01d9")
//   item 4+ constants: CONST k pushes item 4+k
// header valence = number of parameters (0 for a statement)
enum : int { L_TEXT = 0, L_CODE = 1, L_POS = 2, L_LOCALS = 3, L_CONST = 4 };
static inline K lam_text(K f) { return pK(f)[L_TEXT]; }
static inline K lam_code(K f) { return pK(f)[L_CODE]; }
static inline K lam_pos(K f) { return pK(f)[L_POS]; }
static inline K lam_locals(K f) { return pK(f)[L_LOCALS]; }
static inline K* lam_consts(K f) { return pK(f) + L_CONST; }
static inline uint32_t lam_nconst(K f) { return nn(f) - L_CONST; }
static inline uint32_t lam_nlocals(K f) { return nn(lam_locals(f)); }
static inline uint8_t lam_maxstack(K f) { return pG(lam_code(f))[0]; }
static inline uint32_t lam_posat(K f, uint32_t i) { return (uint32_t)pI(lam_pos(f))[i]; }

// ---- limits of the format (the compiler refuses beyond them with 'limit) --------------------
enum : int {
  BCMAX_CODE = 2046,     // code bytes in all, byte 0 and END included
  BCMAX_CONST = 125,     // constants
  BCMAX_LOCALS = 14,     // locals, parameters included
  BCMAX_GEN_LOCALS = 16, // locals while generating (beyond: 'limit at once)
  BCMAX_STACK = 255,     // operand-stack depth
  BCMAX_JUMP = 255,      // BRANCH / JUMP distance
  BCMAX_ARGS = 8,        // APPLY / PROJECT arguments
  BCMAX_LIST = 255,      // LIST items
  BCMAX_FUSED = 255,     // ordinary code under a FUSED instruction
  BCMAX_FRAMES = 2048,   // nested frames per thread
};

// ---- the instruction table ------------------------------------------------------------------
// X(name, first opcode, count, ds, ks, di, "stack effect")
//   depth change = ds + ks * (first operand byte), exact for every instruction (so the
//   computed bound does not drift upward with applications); di = operand bytes.
//   Stack notation: left of "->" the entries popped (top last), right the entries pushed.
#define KORVI_OPS(X)                                                                           \
  X(END,       0,   1,  0,  0, 0, "r -> (stop; the result is r)")                              \
  X(MONAD,     1,  30,  0,  0, 0, "x -> v1[n](x)")                                             \
  X(FUSED,     31,  1,  0,  0, 3, "len k l: -> fzop(k) and skip len bytes, or -> (fall through)") \
  X(DYAD,      32, 32, -1,  0, 0, "y x -> v2[n-32](x; y)   (x on top is borrowed)")            \
  X(SETLOC,    64, 16, -1,  0, 0, "x -> ; local i := x")                                       \
  X(GETLOC,    80, 16,  1,  0, 0, " -> local i (+1 ref)")                                      \
  X(DELLOC,    96, 16,  1,  0, 0, " -> local i (moved out, slot emptied)")                     \
  X(APPLY,     112, 1,  0, -1, 1, "an..a1 f -> f[a1;..;an]")                                   \
  X(PROJECT,   113, 1,  0, -1, 1, "an..a1 f -> f[a1;..;an] as a projection")                   \
  X(MODASN,    114, 1, -1,  0, 3, "y -> ; local s := v2[d](local s; y)")                       \
  X(MODASNG,   115, 1, -1,  0, 3, "y -> ; global s := v2[d](global s; y)")                     \
  X(IDXASN,    116, 1, -2,  0, 3, "y i -> ; local s at path i := y (dyad d)")                  \
  X(IDXASNG,   117, 1, -2,  0, 3, "y i -> ; global s at path i := y (dyad d)")                 \
  X(IDXGET,    118, 1, -1,  0, 3, "y i -> (local s) . i after the store")                      \
  X(IDXGETG,   119, 1, -1,  0, 3, "y i -> (global s) . i after the store")                     \
  X(GETGLB,    120, 1,  1,  0, 2, " -> global s (+1 ref)")                                     \
  X(SETGLB,    121, 1, -1,  0, 2, "x -> ; global s := x")                                      \
  X(LIST,      122, 1,  1, -1, 1, "xn..x1 -> (x1;..;xn) squeezed")                             \
  X(UNLIST,    123, 1,  0,  1, 1, "v -> v v[n-1] .. v[0]")                                     \
  X(BRANCH,    124, 1, -1,  0, 1, "c -> ; skip d bytes when c is false")                       \
  X(JUMP,      125, 1,  0,  0, 1, " -> ; skip d bytes")                                        \
  X(RECUR,     126, 1,  1,  0, 0, " -> the running lambda")                                    \
  X(POP,       127, 1, -1,  0, 0, "x -> ")                                                     \
  X(CONSTDYAD, 128, 1,  0,  0, 2, "y -> v2[d](constant k; y)")                                 \
  X(LOOP,      129, 1,  0,  0, 2, " -> ; continue at (byte after operands) - dist")            \
  X(CONST,     130, 126, 1, 0, 0, " -> constant (op-130) (+1 ref)")

enum : uint8_t {
#define KORVI_OP_ENUM(nm, op, cnt, ds, ks, di, fx) BC_##nm = op,
  KORVI_OPS(KORVI_OP_ENUM)
#undef KORVI_OP_ENUM
};

// per-opcode tables indexed by min(opcode, 130): base effect, times first operand, operand bytes
struct OpInfo { const char* name; int8_t ds, ks, di; };
extern const OpInfo bc_ops[131];
static inline const OpInfo& opinfo(uint8_t op) { return bc_ops[op < 130 ? op : 130]; }
// operand bytes of opcodes 112-128 in order (the disassembler's table)
extern const uint8_t bc_extra[17];
// the length of the instruction at code[i] (opcode and operands)
static inline int oplen(uint8_t op) { return 1 + opinfo(op).di; }

// the head words of parse-tree nodes (PT_SEQ, PT_MKL, PT_DO, PT_WHILE, ...) are in parse.h
