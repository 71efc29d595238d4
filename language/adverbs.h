// adverbs.h: applying derived verbs: the dispatchers by argument count and the fold, scan,
// each-prior, window, converge, do, while, join, split, encode and decode routines.
#pragma once
#include "runtime/k.h"

// adverb numbers: 0 each ', 1 over /, 2 scan \, 3 each-prior ':, 4 each-right /:, 5 each-left \:
// w1 consumes x; w2 consumes x and borrows y; w8 consumes all n; f is borrowed throughout.
K w1(int adv, K f, K x);
K w2(int adv, K f, K x, K y);
K w8(int adv, K f, K* args, int n);

// fold and scan: f1/s1 consume x; f2/s2 consume x (the seed) and borrow y; f8/s8 consume all
K f1(K f, K x);
K f2(K f, K x, K y);
K f8(K f, K* args, int n);
K s1(K f, K x);
K s2(K f, K x, K y);
K s8(K f, K* args, int n);
// each-prior with a seed standing before y[0]: consumes the seed, borrows y
K p2(K f, K seed, K y);
K iex(K f, K y);             // identity element of dyadic f shaped like y (consumes y)
K stn(K f, int64_t n, K y);  // windows of n items of y through f (:: lists them); borrows y
K ste(K f, K x, K y);        // windows with the width as a value: consumes x, borrows y

// converge, do and while (Part of over and scan with a non-fold operand)
K cf(K f, K x);              // converge: consumes x
K cs(K f, K x);              // converge listing every value: consumes x
K lf2(K f, K x, K y);        // do (x a count) or while (x a condition): consumes x, borrows y
K ls2(K f, K x, K y);        // as lf2, listing every state
// n-adic do and while: consume the k states; the list of states, or with last set only the
// final state (over keeps just the window it needs)
K nS(K f, int64_t n, K* st, int k, bool last);
K wS(K f, K c, K* st, int k, bool last);   // borrows c

// join and split of strings; encode and decode of numbers
K jc(char c, K x);                          // join strings of x with c: consumes x
K jC(const char* sep, uint64_t n, K x);     // join with the n separator bytes: consumes x
K sc(char c, K x);                          // split string x at every c: consumes x
K sC(const char* pat, uint64_t n, K x);     // split at every occurrence of pat: consumes x
K eqs(K b, K y);                            // successive quotients: borrows b, consumes y
K dcd(K b, K x);                            // b/ x decode: borrows b, consumes x
K ecd(K b, K x);                            // b\ x encode: borrows b, consumes x
