// hooks.cpp: the host-hook variables that a REPL host fills (zero until it does), and the
// host's idle entry, which serves the engine's event loop while the host waits for input.
#include "runtime/engine_lock.h"
#include "include/korvi_hooks.h"
#include "interchange/ipc.h"

extern "C" {
void (*ko_ext_startup)(void);
const char* ko_ext_banner;
korvi_handle (*ko_ext_bs)(const char* cmd, int first);
void* ko_ext_hint;
void* ko_ext_complete;
void* ko_ext_complete_late;
void* ko_ext_usage;
}

extern "C" void ko_host_idle(void) { EngineLock lk; qidle(); }
