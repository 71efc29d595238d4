// compile.h: the compiler from a parse tree to a Lambda (bytecode of the stack VM).
#pragma once
#include "runtime/k.h"

// text: char vector of the source; tree: ParseTree; params: symbol vector or 0 (none).
// Consumes all three. A Lambda, or 0 with 'compile / 'limit / the fold's error set.
K cpl_(K text, K tree, K params);
// cpl_ under g_parse_mx while rc_sync is set
K cpl(K text, K tree, K params);
// constant folding of a tree (consumes it); 0 with the error set when a fold fails
K cf(K tree);
