/ sys.k: evaluation on behalf of the engine: qvalue evaluates a list sent to handle 0, its
/ first item applied to the rest (a symbol names the global function applied); text is
/ evaluated as source
qvalue:{$[`C~@x;. x;`c~@x;. ,x;[f:*x;$[`s~@f;. f;f] . Q.dr[1;x]]]}
