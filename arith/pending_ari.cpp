// pending_ari.cpp: stand-ins for the serialisation services behind the system codes -8, -9
// and -11 of !, until they land; the real definitions override these weak ones.
#include "runtime/k.h"

__attribute__((weak)) K qser(K x, int32_t type) { return en0(); }
__attribute__((weak)) K qdes(K x) { return en(x); }
__attribute__((weak)) K qreplay(K x) { return en(x); }
