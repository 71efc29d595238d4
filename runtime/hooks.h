// hooks.h: what the engine reads of the host hooks: the once flag of the start-up hook and the
// call of a registered extension verb.
#pragma once
#include "runtime/k.h"

extern uint8_t ko_ext_startup_done;  // the start-up hook has run (or was skipped)
// the extension verb registered under the symbol id, applied to x (consumed): *hit 0 when none
K ext_verb_call(int32_t id, K x, int* hit);
