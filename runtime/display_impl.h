// display_impl.h: the text buffer and writers shared by the display files (display.cpp for
// data, display_fn.cpp for function values). Internal to the display code.
#pragma once
#include "runtime/k.h"

// a growing char vector; every writer appends to it and answers false after raising. With a
// byte bound lim, a write that would pass it sets cut and answers false without raising (the
// text so far stays); a pending stop request fails the next run of items with 'stop.
struct Tb {
  K t;
  uint64_t lim = ~(uint64_t)0;
  bool cut = false;
  Tb() : t(mR(ce[T_CHAR])) {}
  bool put(const char* s, uint64_t n);
  bool room(uint64_t n, char** p);  // reserve n bytes; then used(end) sets the real count
  void used(char* end);
};

bool wk(Tb& b, K x, int d);                           // kst text of x (borrowed) at depth d
bool wkp(Tb& b, K x, const char* const* S, int d);    // kp with the letter sets S
bool wkl(Tb& b, K x, int d);                          // left-operand (key) text
bool wfn(Tb& b, K x, int d);                          // function values and unknown codes
bool wsym(Tb& b, int32_t id);                         // a symbol atom's text
bool wchars(Tb& b, const uint8_t* s, uint64_t n);     // kss_ of n bytes
bool kp_needs(K x, const char* A, const char* B, const char* C);
