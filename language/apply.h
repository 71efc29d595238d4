// apply.h: application of every value (_1 _2 _8), projections, compositions, item access,
// indexing, pervasion drivers, each, the built-in lambda cache and the trap.
#pragma once
#include "runtime/k.h"

// ---- function-value layouts ---------------------------------------------------------------
// Projection (type 26): general list {f, a1..an}, 2 to 9 items; a hole is the word GAP; the
//   valence byte holds the arguments still expected; the slots are owned by the projection.
// Composition (type 27): general list {f, g}: f of (g applied to the arguments); valence byte
//   is the valence of g.
// DerivedVerb (type 28): general list {f}; header adverb byte 0 each, 1 over, 2 scan,
//   3 each-prior, 4 each-right, 5 each-left; valence byte as made by _1 on an adverb.
// ExternalFunction (type 32): immediate word: code address in bits 0-47, arity 1-8 in bits
//   48-51; arities 1-4 can be called (K fn(K...), arguments consumed), 5-8 answer 'nyi.
// Train: a general list of 2 or 3 function values, none of them ::.
// Handles: an int atom h applied to x: 0 evaluates x; -2 -1 1 2 write text to descriptor |h|
//   (negative adds newlines); 3 <= |h| <= 4095 go to the handle table of the IPC code.
static inline K pjf(K p) { return pK(p)[0]; }             // projected / composed / derived f
static inline uint8_t vbyte(K f) { return HD(f)->valence; }
static inline uint8_t adverb_of(K d) { return HD(d)->adverb; }
static inline void* extaddr(K f) { return (void*)(uintptr_t)(f & 0xffffffffffffull); }
static inline int extarity(K f) { return (int)((f >> 48) & 15); }
static inline K aext(void* fn, int arity) {                   // make an ExternalFunction word
  return ((K)T_EXTERN << 56) | ((K)(arity & 15) << 48) | ((K)(uintptr_t)fn & 0xffffffffffffull);
}

// ---- application (ownership: _1 consumes x; _2 borrows x, consumes y; _8 consumes all;
//      f is always borrowed; results are new references or 0 with the error text set) ------
K _1(K f, K x);
K _2(K f, K x, K y);
K _8(K f, K* args, int n);           // 1 <= n <= 8
K prj(K f, K* args, int n);          // project f on n arguments (holes are GAP); consumes args
K com(K f, K g);                     // composition {f, g}: borrows f, consumes g
K ap2(K f, K x, K y);                // verb atom through v2, else _2
K dot(K f, K a);                     // dyadic . : borrows f, consumes the argument list a
K i2(K d, K x, K y);                 // data at depth 2 (as _2)
K i8(K d, K* args, int n);           // data at depth n (as _8)
K ext(K f, K* args, int n);          // call an external function; consumes args
K a8q(K* args, int n);               // n-adic @ (v8 slot 18): consumes args[0], borrows rest
K no2(K x, K y);                     // 'nyi, releasing y
K no8(K* args, int n);               // 'nyi, releasing args[0]
int _K(K x);                         // valence of any value
K dvb(int adverb, K x);              // derived verb {x} of an adverb (x moves in)

// ---- item access and the simple monads (ii io iM borrow; the others consume) --------------
K ii(K x, uint64_t i);               // item i, 0 <= i < count
K io(K x, uint64_t i);               // item i, or the fill item when out of range
K iM(K t, uint64_t i);               // table row i as a dict
K mqn(K item);                       // null shaped like an item
K mkn(K x);                          // x's shape filled with typed nulls
K sam(K x);                          // monadic :  identity
K fir(K x);                          // monadic *  first
K las(K x);                          // verb 23    last
K val(K x);                          // monadic .  value / evaluate

// ---- indexing (i1 borrows the target, consumes the index) ---------------------------------
K i1(K x, K i);
K iex(K f, K y);                     // identity element of dyadic f shaped like y; consumes y
uint32_t maxfU(const int32_t* p, uint64_t n);
typedef void (*GatherFn)(const void* src, uint64_t srcn, const int32_t* idx, void* dst, uint64_t n);
extern const GatherFn i1_arr[10];    // gather kernels by kernel number
extern const uint8_t i1_w[10];       // destination item width in bytes by kernel number
void gat(int kernel, int width, const void* src, uint64_t srcn, const int32_t* idx, void* dst, uint64_t n);
K tqo(K v, int t);                   // give a gathered vector the temporal type t; consumes v

// ---- pervasion drivers (e1f consumes x; l2f r2f e2f e2d dkey borrow x, consume y) ---------
typedef K (*F1)(K);
typedef K (*F2)(K, K);
K e1f(F1 fn, K x);
K o1f(F1 fn, K x);
K l2f(F2 fn, K x, K y);              // fn over the items of x, y fixed
K r2f(F2 fn, K x, K y);              // fn over the items of y, x fixed
K o2f(F2 fn, K x, K y);              // empty case: x, y the fill items
K e2f(F2 fn, K x, K y);              // fn over matching items of both
K e2d(int c, F2 fn, K x, K y);       // dict with dict by key (c: dict-arithmetic code or -1)
K dkey(int c, F2 fn, K x, K y, int keyed);
K d0(K a, K b);                      // empty dict a conformed to b: borrows both
K em(K f, K* args, int n);           // each over dicts: consumes args
K raz(K x);                          // raze: consumes x
int64_t cfm(K list, int n);          // common length of the first n items (-1 all atoms, -2 differ)
int dac(F2 fn);                      // dict-arithmetic code of a verb function, -1 for others

// ---- each (e1 consumes x; e2 r2 l2 borrow x, consume y; e8 consumes all; f borrowed) ------
K e1(K f, K x);
K o1(K f, K x);
K e2(K f, K x, K y);
K r2(K f, K x, K y);                 // each-right x f/: y
K l2(K f, K x, K y);                 // each-left  x f\: y
K e8(K f, K* args, int n);
K ech2(K f, K x);                    // v2 slot 31: each through the qew registry
K ech8(K* args, int n);              // v8 slot 31: 'rank

// ---- built-in functions written in the language: compile-once slots ----------------------
// A slot is a process-wide `static K slot;` (0 until compiled); the value is kept alive by cns.
K ki(K* slot, const char* text);                 // borrowed cached value, or 0
K k1(K* slot, const char* text, K x);            // _1 of it: x consumed
K k2(K* slot, const char* text, K x, K y);       // _2 of it: x borrowed, y consumed
K k8(K* slot, const char* text, K* args, int n); // _8 of it: all consumed
int tcc(K t, int32_t name);          // 1 + column position when updatable in place, else 0

// ---- trap and error builtins ---------------------------------------------------------------
K try_(K f, K args, K handler);      // f . args, or the handler's answer; consumes f
K a8t(K f, K* args);                 // @[f; x; handler]: f applied to args[1], failure to args[2]
K err(K x);                          // builtin err
K qtrv(K x);                         // builtin trv
