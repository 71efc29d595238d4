// amend.h: the amend verbs @ and . (n-adic entries, the recursion of . through its step
// functions), the indexed stores that every amend ends in, the table and keyed-table amends,
// the amend nesting counter nsq and the list of global amends in progress.
#pragma once
#include "runtime/k.h"

// ---- amend nesting counter ------------------------------------------------------------------
// While non-zero, a general list into which an atom was stored is not squeezed after each
// store; the routine that raised it squeezes once at the end. Every call of user code from an
// amend runs with nsq 0 (NsqZero) and the old value comes back on every exit.
extern __thread uint32_t nsq;
struct NsqZero {
  uint32_t old;
  NsqZero() : old(nsq) { nsq = 0; }
  ~NsqZero() { nsq = old; }
};
struct NsqUp {
  uint32_t old;
  NsqUp() : old(nsq) { nsq = old + 1; }
  ~NsqUp() { nsq = old; }
};

// ---- global amends in progress ---------------------------------------------------------------
// One entry per indexed assignment of a global that is running, newest first; each lives on
// the stack of the call that pushed it.
struct AmendGuard {
  K* slot;            // the global's slot
  AmendGuard* next;   // the previous newest entry
  uint8_t generic;    // 1: the amend runs through @ or . ; 0: through the typed store
  uint8_t reentry;    // 1: a nested dot-amend of the same global is allowed
};
extern AmendGuard* ixgs;

// ---- the verbs (args[0] consumed, the others borrowed; 0 with the error text on failure) -----
K d8(K* args, int n);                 // n-adic .
K d8_(K* args, int n);                // . on data: d3 for 3 arguments, d4 for 4
K d3(K x, K i, K f);                  // .[x;i;f]: consumes x, borrows i f
K d4(K x, K i, K f, K y);             // .[x;i;f;y]: consumes x, borrows i f y
K d3t(K x, K i, K f);                 // as d3, symbol atoms below are data, never names
K d4t(K x, K i, K f, K y);
K dt3(K x, K i, K f);                 // step functions of the recursion: consume all
K dt4(K x, K i, K f, K y);
K ds3(K x, K i, K f);
K ds4(K x, K i, K f, K y);
K a8(K* args, int n);                 // n-adic @ on data
K ins8(K* args, int n);               // v8 slot 30: 'rank
K agn(K name, K* args, int n);        // amend of the global named by name (consumed)

// ---- stores (ownership per routine; out, when given, receives the target on failure) ---------
K set(K x, uint64_t p, K v);          // item p of x replaced by v: consumes x and v
K ie(K f, K vals);                    // fill item of a new key: borrows both
K dam(K x, K k, K P, K* args, int n, K* out);   // dict upsert at keys k with positions P
K ixal(K x, K k, K f, K y, K* out);  // one level at index k (y 0 when absent)
K ixfl(K x, K k, K f, K y, K* out);  // positions k one after another, undone on failure
int afast(K t, K f, K y);             // 1 when @[t;k;f;y] may go straight to a8's fast paths

// ---- tables and keyed tables ----------------------------------------------------------------
int tci(K x, K i);
K tca(K x, K i, K f, K y, int n, int k);
K tcs(K x, K i, K y);
int tnr(K x, K i, K f, K y);
K tfa(K d, uint32_t R);
K tcv(K* args, int n, K i, uint32_t R);
int tcd(K d, K i);
K trw(K x, K i, K y);
K kam(K x, K* args, int n);
K tbk(K d, uint32_t R);               // a column dict back to a table (flp or tfa)

// ---- fast paths of @ with a primitive on integer vectors (x consumed, i y borrowed) ----------
K ara(K x, K i, K f, K y);

// ---- index paths and indexed assignment ------------------------------------------------------
// Check codes: 0 conforms, 1 'index, 2 'length, 3 'type, 4 an error already raised.
extern __thread uint8_t ixsm;         // set by the check when the path goes on below a symbol
int ixck(K x, K i, uint64_t d, K y, int plain);
int ixcq(K x, K r, K i, uint64_t d, K y, int plain);
int ixkv(K x, int64_t p, K i, uint64_t d, K y, int plain, K G);
int ixkr(K t, int64_t p, K G, K i, uint64_t d, K y, int plain);
int ixc0(K r, K i, uint64_t d, K y, int plain);
int ixkc(K k, K x);
int64_t ixe(K v, uint64_t i);         // item i of an int-like vector as a 64-bit integer
int ixzd(K y);                        // 1 when a general list holds a dict
int ixnd(K i, uint64_t k, K w);
// from the VM: slot, its value x (the slot's reference is handed over), path i, value y and
// dyad f (0 plain) borrowed; g set for a global; answers a check code, the slot holds the result
int ixca(K* slot, K x, K i, K y, int f, int g);
int bmh(K* slot, K x, K y, int f);
void noupd(K* cell);
void ixer(int code);
// the resolved route: on unless KORVI_RESOLVE starts with "0" (ixres: -1 not read yet, 0, 1)
extern int ixres;
int ixon();
// Resolved path record: up to 8 levels of a kind and a 64-bit position word. Kinds: 0 item of
// a list or vector; 1 value of a dict by key (the key count for a new key at the last level);
// 2 column of a table (the column count for a new one at the last level); 3 a table row at the
// last level, or, with position -1, the level from which the general amend applies the rest of
// the path; 4 and 5 a new dict key or table column before the last level (the key count); 6 a
// table cell (the row; the next level's word holds the column number); 7 and 8 as 4 and 5 when
// one last list position follows; 9 several keys or columns (a long position vector owned by
// the record: whoever drops the record releases it, ixrel).
// ixwk answers minus a check code, 0 when nothing is resolved (the path passed the check), or
// the level count in bits 0-7 with bit 8 (a global whose record ends before the path: the
// store runs under the guard list) and bit 9 (the rest passes through a name: alias search).
int ixwk(K x, K i, K y, int plain, int g, uint8_t* kinds, int64_t* pos);
void ixrel(const uint8_t* kinds, const int64_t* pos, int e);
int64_t ixpp(K i, uint32_t k, int32_t* sym);   // path item k as a position or symbol id
K ixpk(K i, int d);                   // path item d as a value (a new reference)
// one key of a dict resolved as kind 1 at level 0: 1, 0 when not a single key, -4 failed find
int ixkm(K x, K i, uint8_t* kinds, int64_t* pos);
int ixkn(K x, K i, uint8_t* kinds, int64_t* pos);   // as ixkm, list-like symbol keys refused
// the store along a resolved record from level d of e; f 0 stores y; x consumed, the rest
// borrowed; on failure *out receives x as it was
K ixst(K x, K i, const uint8_t* kinds, const int64_t* pos, int d, int e, K f, K y, K* out);
K ixsl(K x, K i, const uint8_t* kinds, const int64_t* pos, int d, int e, K f, K y, K* out);
int ixdc(K f, K y);                   // 1 when several columns go whole to the general amend
// the table levels: a column (ixtc), a whole column by a function (ixtv), a new column through
// a function (ixtn), the rest of the path by the general amend with the table kept (ixtd), and
// the undo of an appended key (ixtr: keys and values cut back to n, types and attributes back)
K ixtc(K x, K i, const uint8_t* kinds, const int64_t* pos, int d, int e, K f, K y, K* out);
K ixtv(K x, K i, const int64_t* pos, int d, K f, K y, K* out);
K ixtn(K x, K i, const uint8_t* kinds, const int64_t* pos, int d, int e, K f, K y, K* out);
K ixtd(K x, K i, int d, K f, K y, K* out);
K ixtr(K x, uint32_t n, int tk, uint8_t ak, int tv, uint8_t av, K ok, K ov);
// alias search: -1 when an amend of the global in slot cannot reach it through names or apply
// a function found in the data; otherwise the answer of the guarded amend ixfh
int ixch(K* slot, K x, K i, K y, int f, int a);
int ixhr(K* s, K v, K i, uint64_t k, uint64_t e, int fn, int dot, int named, int depth);
int ixht(K* s, K t, K i, uint64_t k, uint64_t e, int dot, int depth);
int ixfd(K v, int depth);             // 1 when v holds a function value, or nests deeper than 64
int ixfh(K* slot, K x, K i, K y, int f, uint8_t reentry);
// step dicts: the new-key rule (1 when it raised 'step or 'type) and the attribute kept
int ixsk(K x, K i);
int ixku(K k);
int ixkf(int c, int t);
K ixsr(K r, K keys);                  // r with the step attribute back when its keys match
// the item at the end of a resolved record (a new reference; a new key at the last level reads
// as nulls), 0 when it cannot be followed; with 0 levels a row path of a table (kind 0 -> 3)
K ixit(K x, K i, uint8_t* kinds, const int64_t* pos, int e);
K ixrr(K t, K i, uint32_t k, uint32_t cnt);   // from row i[k] of t along path items k+1..cnt-1
int ixna(K x, K i, const uint8_t* kinds, const int64_t* pos, int n);  // 1: the last key is new
// step dicts on the resolved routes: ixsq (1 when the new-key rule raised), ixs8 for the
// dot-amend of a global, and ixmk, the dict whose step-dict route is running
int ixsq(K x, K i, const uint8_t* kinds, const int64_t* pos, int levels);
int ixs8(K x, K* args, int n, int gen, uint8_t* kinds, int64_t* pos, int levels);
extern __thread K ixmk;
// a dot-amend of global slot s with any f along a resolved path: f of the current item with
// the old value readable, then the typed store in place; *done tells whether it took the call
K d8q(int32_t s, K* args, int n, int* done);
