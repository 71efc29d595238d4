// disasm.h: the bytecode disassembler of compiled lambdas.
#pragma once
#include "runtime/k.h"
#include <stdio.h>

// Lists f (locals, constants, one line per instruction) on o; the constants themselves are
// printed on standard output. 1 when the decode ended exactly at the end of the code.
int disasm_closure(K f, FILE* o);
// The same decode without any output: 1 when it ends exactly at the end of the code.
int disasm_walk(K f);
