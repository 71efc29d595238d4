/ sys.k: evaluation on behalf of the engine. qvalue evaluates a peer's message, a list sent to
/ handle 0 or a log record: text is source, rewritten as a console line is (its queries
/ become their functional forms); a symbol is the global it names; a list is a call, its
/ first item applied to the rest, where a symbol or text first names the function: the global
/ of that name (a dotted name in its namespace), else the named builtin of that name
qvalue:{$[`C~@x;. Q.rwt x;`c~@x;. ,x;`s~@x;. x;(`A~@x)|(`S~@x)&1<#x;Q.call[*x;1_x];(*x) . Q.dr[1;x]]}
/ text through the library's rewriter qrw: a malformed query fails with its 'parse; the text as
/ it stands when qrw declines otherwise or is not defined
Q.rwt:{r:.[{qrw x};,x;{[x;e]$[e~"parse";'e;x]}[x]];$[`C~@r;r;x]}
Q.call:{[f;a]$[`s~@f;Q.named[f;a];|/`c`C=@f;Q.named[`$(),f;a];f . a]}
/ the engine's named builtins
Q.bn:`k`j`p`t`x`hex`err`argv`env`dlt`js`pri`prng`sin`cos`exp`ln`fb`sa`ua`pa`ga`at`pe`ema`wj`mkd`mkt`mkp`plt`cdl`aex`aim`bi`aj`arn`dgn`simd`vmd`para`csvr`csv0`csvx`astt`diag`ajs`wjb`mw`xs`srt`rdl`sbb`sbt`wsm`memb`gagg`sumn`ejx`cvm`prn`hnl`abs`wcol`rcol`fsz`ldir`wtn`senc`hh`mm`sec`tjn`exit`lk`ins`wmul`qmc`nsd`ewt`ech`tan`asin`acos`atan`qst`md5`qes`qeg`rnd`minv`mku`mkv`mkm`mkn`dmo`mod`fdv`qho`qhc`qlog`ser`des`tzo`wcq`trv`hdel`qcm`rcn`gkey`tbar`pagg`gtop`gkag`ljm`rch`agl`fkey`mav`mfl`xsr`nrw`agth`gdc
/ a global found gives (1;its value), else (0;::); a builtin takes its arguments as one list;
/ any other name can only be an extension verb of the host: when none answers to it (the
/ engine's 'domain of an unknown name), the call fails with the name
Q.named:{[s;a]g:.[{(1;. x)};,s;{(0;::)}];v:$[1=#a;*a;a]
 $[*g;(g 1) . a;s in Q.bn;s@v;.[{x@y};(s;v);{[s;e]$[(e~"domain")&~^s;'s;'e]}[s]]]}
