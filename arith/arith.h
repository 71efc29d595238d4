// arith.h: the dyadic arithmetic and comparison verbs + - * % ! & | < > =, their dispatcher
// ari with its per-thread op code, and the typed kernels behind them (integer, float, temporal).
#pragma once
#include "runtime/k.h"

// ---- the op code -------------------------------------------------------------------------
// Operation of ari: the index of the glyph in ":+-*%!&|<>=" (0 : 1 + 2 - 3 * 4 % 5 ! 6 & 7 |
// 8 < 9 > 10 =). Per thread; every writer saves the old value, sets its code, calls ari and
// restores it, so nested arithmetic never disturbs an outer call. (A one-letter global name
// would be a hazard, hence `aop`.)
// constinit: a constant-initialised thread_local needs no per-access init wrapper call.
extern thread_local constinit int32_t aop;
enum : int32_t {
  OP_DEX = 0, OP_ADD = 1, OP_SUB = 2, OP_MUL = 3, OP_DVD = 4, OP_MOD = 5,
  OP_MIN = 6, OP_MAX = 7, OP_LT = 8, OP_GT = 9, OP_EQ = 10,
};
// Saves aop, sets it for the life of the object, restores it on scope exit.
struct AopScope {
  int32_t old;
  explicit AopScope(int32_t op) : old(aop) { aop = op; }
  ~AopScope() { aop = old; }
};

// ---- verb entries (slots of v2); each borrows x and consumes y ----------------------------
K ari(K x, K y);   // the dispatcher; op from aop
K dex(K x, K y);   // :  (returns y)
K add(K x, K y);   // +
K sub(K x, K y);   // -
K mul(K x, K y);   // *
K dvd(K x, K y);   // %  (quotient as a float)
K exc(K x, K y);   // !  dict construction, system codes -3 -8 -9 -11, table keying, else mod
K mod(K x, K y);   // op 5 without the special handling of ! (floor modulo / floor division)
K mnm(K x, K y);   // op 6 without the char handling of &
K mxm(K x, K y);   // op 7 without the char handling of |
K eql(K x, K y);   // =
K ltu(K x, K y);   // <  (two char operands compare as unsigned bytes)
K gtu(K x, K y);   // >
K mnu(K x, K y);   // &  (two char operands: unsigned minimum, result chars)
K mxu(K x, K y);   // |
K exck(K x, K y);  // ! of an int and a table: keys the table by its first x (last -x) columns

// ---- helpers used across the system ------------------------------------------------------
K ucb(K x);        // chars to unsigned: char atom -> int atom 0..255, char vector -> short vector
K inv(K x);        // complement every bit of a vector's data in place (after mut); consumes x

// ---- integer dispatcher and kernels (integer family: types 4-7, 9, 20, 21, 23) -----------
K ariz(K x, K y, int32_t op);      // borrows x, consumes y
// scalar-with-vector kernels: (scalar as 64-bit value, vector consumed, op)
K addzZ(int64_t a, K y, int32_t op = 1);
K subzZ(int64_t a, K y, int32_t op = 2);
K mulzZ(int64_t a, K y, int32_t op = 3);
K dvdzZ(int64_t a, K y, int32_t op = 4);
K modzQ(int64_t a, K y, int32_t op = 5);   // floor modulo (a>0), floor division by -a (a<0)
K modzZ(int64_t a, K y);                   // modzQ without the null rules
K mmmzZ(int64_t a, K y, int32_t op);       // op 6 min, 7 max
K cmpzZ(int64_t a, K y, int32_t op);       // op 8 a<y[i], 9 a>y[i], 10 a=y[i]; byte vector
// vector-with-vector kernels: (x borrowed, y consumed, equal counts, op)
K addZZ(K x, K y, int32_t op = 1);
K subZZ(K x, K y, int32_t op = 2);
K mulZZ(K x, K y, int32_t op = 3);
K dvdZZ(K x, K y, int32_t op = 4);
K mmmZZ(K x, K y, int32_t op);
K cmpZZ(K x, K y, int32_t op);
K addzE(int64_t a, K r);                   // lazy range shifted by a (a not 0N); consumes r

// per-width compare kernels: one result byte per item, whole 32-byte blocks (they may read and
// write up to 31 bytes past n, which heap blocks allow)
typedef void (*CmpS)(int64_t a, const void* y, uint8_t* out, uint64_t n);      // a op y[i]
typedef void (*CmpV)(const void* x, const void* y, uint8_t* out, uint64_t n);  // x[i] op y[i]
void ltng(int64_t a, const void* y, uint8_t* o, uint64_t n);
void ltnh(int64_t a, const void* y, uint8_t* o, uint64_t n);
void ltni(int64_t a, const void* y, uint8_t* o, uint64_t n);
void ltnl(int64_t a, const void* y, uint8_t* o, uint64_t n);
void gtng(int64_t a, const void* y, uint8_t* o, uint64_t n);
void gtnh(int64_t a, const void* y, uint8_t* o, uint64_t n);
void gtni(int64_t a, const void* y, uint8_t* o, uint64_t n);
void gtnl(int64_t a, const void* y, uint8_t* o, uint64_t n);
void eqlg(int64_t a, const void* y, uint8_t* o, uint64_t n);
void eqlh(int64_t a, const void* y, uint8_t* o, uint64_t n);
void eqli(int64_t a, const void* y, uint8_t* o, uint64_t n);
void eqll(int64_t a, const void* y, uint8_t* o, uint64_t n);
void ltnG(const void* x, const void* y, uint8_t* o, uint64_t n);
void ltnH(const void* x, const void* y, uint8_t* o, uint64_t n);
void ltnI(const void* x, const void* y, uint8_t* o, uint64_t n);
void ltnL(const void* x, const void* y, uint8_t* o, uint64_t n);
void eqlG(const void* x, const void* y, uint8_t* o, uint64_t n);
void eqlH(const void* x, const void* y, uint8_t* o, uint64_t n);
void eqlI(const void* x, const void* y, uint8_t* o, uint64_t n);
void eqlL(const void* x, const void* y, uint8_t* o, uint64_t n);

// ariz.arr: slot op-1 scalar-with-vector kernel, 22+op-1 vector-with-vector kernel, 10-21 the
// per-width scalar compare kernels (10+w < , 14+w >, 18+w =, w = 0..3 for 8..64 bits)
typedef K (*KernSV)(int64_t a, K y, int32_t op);
typedef K (*KernVV)(K x, K y, int32_t op);
union ArizSlot { KernSV sv; KernVV vv; CmpS cs; const void* p; };
extern const ArizSlot ariz_arr[32];

// ---- float arithmetic --------------------------------------------------------------------
K arif(K x, K y, int32_t op);     // x or y a float; borrows x, consumes y
K kodFF(K x, K y, int32_t op);    // float vector op float vector, op 1-4; borrows x, consumes y
K addfF(K v, double s);           // s + v[i]; consumes v (in place when unshared)
K subfF(K v, double s);           // s - v[i]
K mulfF(K v, double s);           // s * v[i]
K dvdfF(K v, double s);           // s / v[i]
K dvdFf(K v, double s);           // v[i] / s into a new vector; borrows v
K fzn(K x);                       // canonical NaN and +0.0 for -0.0; consumes x
void pcmpv(const double* x, const double* y, uint8_t* dst, uint64_t n, int32_t gt, int32_t* flag);
void pcmps(const double* x, uint8_t* dst, uint64_t n, int32_t gt, int32_t* flag, double s);
void eqvvk(const double* a, const double* b, uint8_t* dst, uint64_t n);  // NaN = NaN
void eqsvk(const double* a, uint8_t* dst, uint64_t n, double s);
// scalar float loops over raw arrays (also used by the fused runtime)
void fzadd(const double* src, double* dst, uint64_t n, double s);  // s + src[i]
void fzmul(const double* src, double* dst, uint64_t n, double s);  // s * src[i]
void fzdvl(const double* src, double* dst, uint64_t n, double s);  // s / src[i]
void fzdvr(const double* src, double* dst, uint64_t n, double s);  // src[i] / s
// kodFF.arr: slots 0-3 aFF sFF mFF dFF (x, y, dst, u = count in units of 4 items);
// slots 4-7 ltnG..ltnL, 8-11 eqlG..eqlL
typedef void (*KernFF)(const double* x, const double* y, double* dst, uint64_t u);
union KodSlot { KernFF ff; CmpV cv; const void* p; };
extern const KodSlot kodFF_arr[12];

// Job record of the shared parallel elementwise worker pew_w (one per job, on the driver's
// stack). Modes: 0 fn(a,b,dst,c) strided; 1 fn(w,a,dst,c) strided; 2 fn(a,dst,c,s) doubles;
// 3 simd_cmpv_f64; 4 simd_cmps_f64; 5 dst[j] = s - a[j]; 6 fn(a,dst,c,s) to a byte mask.
struct PewJob {
  const void* fn;
  const void* a;
  const void* b;
  void* dst;
  uint64_t w;        // mode 1: scalar word; modes 3, 4: the > flag in the low 4 bytes
  double s;
  uint32_t n, g;     // item count, granule
  uint32_t sa, sb, sd;  // strides in bytes of a, b, dst
  int32_t T;         // job count
  int32_t mode;
  int32_t flags[64];  // one flag word per job (modes 3, 4)
};
void pew_w(void* job, int32_t i);
// Thread count of the arithmetic drivers for n items: KORVI_THREADS or the online processor
// count, at least 1, at most n / 262144 and 64.
int32_t arith_threads(uint64_t n);

// ---- temporal arithmetic -----------------------------------------------------------------
int trk(int kx, int ky, int32_t op);   // result type of two temporal kinds (atom codes), 0 if not allowed
K tmk(int t, int64_t v);               // result atom of type t (atom code or 20); 'limit off 32 bits
K tdv(K x, K y);                       // float quotient of raw values; consumes y
K tkc(K x, K y, int kx, int ky, int32_t op);  // comparison of different temporal kinds; consumes y
K tcf(K x, K y, int32_t op);           // comparison of a float atom and a temporal atom; consumes y
K tvo(K x, K y, int32_t op);           // a temporal vector operand; borrows x, consumes y
// tvo's loops at the storage width over the pool; 0 declines (y kept, no error): the general
// loop then answers. tvk_fast_off (0 by default) makes it always decline.
K tvk(K x, K y, int32_t op);
extern uint8_t tvk_fast_off;
// casts of temporal vectors done on their items (target atom code t); 0 declines (y kept)
K tcst(int t, K y);
K tat(K x, K y, int32_t op);           // two atoms, at least one temporal; borrows x, consumes y
K tal(K x, K y, int32_t op);           // list of 32-bit temporal atoms +/- an int; 0 declines (y kept)
K tcl(K x, K y, int32_t op);           // list comparisons; 0 declines (y kept)
// general lists, dicts and tables item by item: through the v2 entry of op (op 5 through mod)
K ari_pervade(int32_t op, K x, K y);
