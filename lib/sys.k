/ sys.k: evaluation on behalf of the engine: qvalue evaluates a list sent to handle 0, its
/ first item applied to the rest; text is evaluated as source
qvalue:{$[`C~@x;. x;`c~@x;. ,x;(*x) . Q.dr[1;x]]}
