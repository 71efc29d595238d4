/ sys.k: evaluation on behalf of the engine: qvalue evaluates a list sent to handle 0, its
/ first item applied to the rest (a symbol names the global function applied); text is
/ evaluated as source, its queries rewritten as a script's are (a text the rewrite fails on
/ is evaluated as it stands)
Q.qvt:{r:.[qrwf;,x;{`ERR}];. $[`C~@r;r;x]}
qvalue:{$[`C~@x;Q.qvt x;`c~@x;Q.qvt ,x;[f:*x;$[`s~@f;. f;f] . Q.dr[1;x]]]}
