/ sys.k: evaluation on behalf of the engine. qvalue evaluates a peer's message, a list sent to
/ handle 0 or a log record: text is source, rewritten as a console line is (its queries
/ become their functional forms); a symbol is the global it names; a list is a call, its
/ first item applied to the rest, where a symbol or text first names the function: the global
/ of that name (a dotted name in its namespace), else the named builtin of that name
qvalue:{$[`C~@x;. Q.rwt x;`c~@x;. ,x;`s~@x;. x;(`A~@x)|(`S~@x)&1<#x;Q.call[*x;1_x];(*x) . Q.dr[1;x]]}
/ text through the library's rewriter qrw; as it stands when qrw fails or is not defined
Q.rwt:{r:.[{qrw x};,x;{[x;e]x}[x]];$[`C~@r;r;x]}
Q.call:{[f;a]$[`s~@f;Q.named[f;a];|/`c`C=@f;Q.named[`$(),f;a];f . a]}
/ a global found gives (1;its value), else (0;::); a builtin takes its arguments as one list;
/ a name longer than any builtin's (four bytes) that is no global fails with the name
Q.named:{[s;a]g:.[{(1;. x)};,s;{(0;::)}];$[*g;(g 1) . a;4<#$s;'s;s@$[1=#a;*a;a]]}
