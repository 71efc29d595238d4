/* korvi_k.h: the compact C API of libkorvi, for C code that works on engine value words
   directly: plug-ins and C functions the engine calls as external functions. Nothing is
   checked: pass values of the right kind. Ownership as noted; results are new references.
   A data letter names the C side (c char, i int, f float, s symbol, L list, p pointer), with
   K on the engine side; upper case means a vector. Usable from C and C++. */
#ifndef KORVI_K_H
#define KORVI_K_H
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef KORVI_EXPORT
#define KORVI_EXPORT __attribute__((visibility("default")))
#endif

typedef uint64_t K; /* a value word: an immediate atom, or the data address of a heap value */

KORVI_EXPORT void kinit(void);              /* boot the engine without korvi_init */

KORVI_EXPORT int TK(K x);                   /* type letter of x (borrowed) */
KORVI_EXPORT uint32_t NK(K x);              /* item count of a vector or list (borrowed) */
KORVI_EXPORT void* dK(K x);                 /* data pointer of x (borrowed) */

KORVI_EXPORT K Kc(unsigned c);              /* char atom */
KORVI_EXPORT int cK(K x);                   /* the char of a char atom, sign-extended */
KORVI_EXPORT K KC(const char* p, uint32_t n); /* char vector of n bytes (p NULL: left to fill) */
KORVI_EXPORT void CK(char* d, K x);         /* copy out the bytes of x; x consumed */

KORVI_EXPORT K Ki(int i);                   /* int atom */
KORVI_EXPORT int iK(K x);                   /* the 32-bit payload of an int atom */
KORVI_EXPORT K KI(const int32_t* p, uint32_t n); /* int vector at 32 bits (p NULL: left to fill) */
KORVI_EXPORT void IK(int32_t* d, K x);      /* copy out x as 32-bit ints; x consumed */

KORVI_EXPORT K Kf(double f);                /* float atom */
KORVI_EXPORT double fK(K x);                /* the value of a float atom */
KORVI_EXPORT K KF(const double* p, uint32_t n); /* float vector (p NULL: left to fill) */
KORVI_EXPORT void FK(double* d, K x);       /* copy out x as doubles; x consumed */

KORVI_EXPORT K KL(const K* p, uint32_t n);  /* general list of n words: their references move in */
KORVI_EXPORT void LK(K* d, K x);            /* copy out the item words of x (references to the
                                               items go to d); x consumed */

KORVI_EXPORT K Ks(const char* s);           /* symbol atom of the interned name (s not NULL) */
KORVI_EXPORT K KS(const char* const* s, uint32_t n); /* symbol vector */
KORVI_EXPORT K Kp(const void* p);           /* long atom holding an address */

/* assign the global named by the symbol atom name; name and value consumed. 0, or -1 when
   the assignment failed (the error text stays set, e.g. 'noupdate in a parallel worker) */
KORVI_EXPORT int KA(K name, K value);
/* register the C function f of arity 1-8 as the global name. 0, or -1 for an arity outside
   1-8, an address beyond 48 bits or a failed assignment */
KORVI_EXPORT int KR(const char* name, void* f, int arity);
KORVI_EXPORT K KE(const char* name);        /* raise the error name; returns 0 to pass up */

KORVI_EXPORT K ref(K x);                    /* one more reference (heap values; not 0) */
KORVI_EXPORT void unref(K x);               /* drop one reference (not 0) */

/* compile text once into *slot (a static of the caller, 0 at first) and apply it to the n
   argument words (consumed); n = 0 returns the compiled value itself, owned by the cache.
   0 with the error text set on failure; a text that fails to compile is tried again */
KORVI_EXPORT K K0(K* slot, const char* text, K* args, int n);

#ifdef __cplusplus
}
#endif
#endif
