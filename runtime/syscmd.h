// syscmd.h: the system commands behind a statement that starts with "\": the dispatcher, the
// listener and timer state that the IPC event loop serves, the shell-fallback switch, and the
// workspace and heap reports.
#pragma once
#include "runtime/k.h"

// IPC listener and timer (read by the event loop on the interpreter thread)
extern int32_t qls;   // listening socket, -1 when none
extern int32_t qlp;   // its port, 0 when none
extern int64_t qtp;   // timer period in milliseconds, 0 = off
extern int64_t qtn;   // time of the next tick, milliseconds since the epoch (wall clock)

// 1 (the default): commands that neither the engine nor the host hook handles run in /bin/sh;
// 0: they are refused with 'access (a host or the IPC server turns it off)
extern uint8_t sys_shell_on;
// 1 while a peer's message is evaluated as it stands (the library's own .z.pg or .z.ps): the
// exit command and exit are refused with 'access, so a peer cannot end the server
extern uint8_t sys_peer_eval;

// a command's text without the "\" (NUL-terminated, at most 255 bytes); its value or 0
K sysd(const char* c);

// the letter commands (argument: the text after the letter's blank or from its ":")
K bst(const char* a);   // \t expr, \t:n expr: milliseconds of n runs (monotonic clock)
K bsf(const char* a);   // \f: one line "name:source" per global function on standard output
K bsv(const char* a);   // \v: the workspace table on standard output
K bsm(const char* a);   // \m: the heap check, one line per problem on descriptor 1
K bsp(const char* a);   // \p [port]: the listening port
K bstm(const char* a);  // \t [ms]: the timer period

// bytes a value occupies with everything it holds (depth counts nesting; 8 past depth 32)
uint64_t iv_deepsize(K x, int depth);

// the \m report writers: unbuffered bytes, one block line, a word in hex, decimal numbers
void ow(const char* p, size_t n);
void ox(const char* tag, K x);
void o8(uint64_t w);
void osd(const char* s, int64_t v);
void od(int64_t v);
