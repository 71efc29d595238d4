// peers_weak.cpp: stand-ins for what the interchange code reads of other parts of the engine
// (the listener and timer state of the system commands, the shell-fallback switch, the stop
// request of Ctrl-C, the attribute check); their own definitions replace these at link time.
#include "interchange/ipc.h"
#define W __attribute__((weak))

W int32_t qls = -1;
W int32_t qlp = 0;
W int64_t qtp = 0;
W int64_t qtn = 0;
W uint8_t sys_shell_on = 1;
W int k_stop = 0;
// without the attribute checks only `g`, which promises nothing about the data, is kept
W int atok(K x, int code) { return code == A_GROUPED; }
