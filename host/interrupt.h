// interrupt.h: Ctrl-C in the REPL host: stop the running statement, keep the session.
#pragma once
#include <stddef.h>

// install the SIGINT handler; tty: standard input is a terminal; prompt: what the host prints
// before reading a line (printed again after a Ctrl-C that dropped the line being typed)
// (called on the thread that evaluates: Ctrl-C is handled there, whichever thread takes it)
void host_interrupt_install(int tty, const char* prompt);
// the evaluating thread is about to end: a later Ctrl-C is handled where it lands
void host_interrupt_end();
// evaluate text as a script line is (ko_eval_print), with Ctrl-C stopping it; qsql set: a
// console line, rewritten by the library's qrw first (ko_eval_qsql_print)
int host_eval(const char* text, size_t n, int qsql);
