// vm.h: the bytecode VM that runs a compiled Lambda, and the C-stack guard for native recursion.
#pragma once
#include "runtime/k.h"

// Run lambda f (borrowed) on the n words at args (0-8, consumed also on failure).
// A new reference, or 0 with the error text set ('stack beyond 2048 frames, 'rank on a
// count other than the valence).
K run(K f, K* args, int n);

// C-stack guard for any native recursion (adverbs, amend, printing, match, release...):
// true when less than a safety margin of the thread's C stack remains. Callers raise 'stack.
bool cstack_low();
// cstack_low() raising 'stack: returns true (error set) when the caller must stop
bool cstack_check();
// frames of the VM open on this thread (the frame failing or running now included)
uint32_t vm_depth();
