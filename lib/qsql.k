/ qsql.k: q-sql. qrw rewrites the select, exec, update and delete of a statement's text, and
/ qrwf those of a script's whole text, into the functional forms ?[t;c;b;a] and ![t;c;b;a];
/ qfsel and qfupd, behind four-argument ? and !, evaluate those forms over tables.

/ ---- parse trees ------------------------------------------------------------------------
/ tree atoms that source cannot spell: the elided argument, the head of a conditional, the
/ each adverb (head of a train)
QS.G:(`p "f[;1]") 1
QS.CD:*`p "$[a;b;c]"
QS.EA:*`p "f'"
/ the head of a list written in parentheses, (a;b;...)
QS.ML:*`p "(a;b)"
/ a value as a tree constant: general lists and symbol vectors would read as expressions
QS.k:{$[|/`A`S=@x;,x;x]}
/ a list that must stay general (its items are like atoms)
QS.gl:{r:(#x)#(::;::);i:0;do[#x;r[i]:x i;i+:1];r}
/ names a tree refers to, in order of first use (a quoted constant names nothing)
QS.nms:{$[`S~@x;$[1=#x;x;0#`];`A~@x;$[1<#x;?,/QS.nms'x;0#`];0#`]}

/ value of tree t with the names of dict e (columns and i) seen before globals
QS.ev:{[e;t]$[`A~@t;$[2>#t;$[#t;*t;t];QS.ap[e;t]];`S~@t;QS.nm[e;t];t]}
QS.nm:{[e;t]$[1<#t;. t;(#!e)>(!e)?*t;e@*t;QS.gn@*t]}
/ a global: in the current namespace when it holds the name, else in the root
QS.gn:{s:`nsd 0;$[`~s;. x;.[{. x};,s,x;{[x;e]. x}[x]]]}
QS.ap:{[e;t]h:*t;n:#t
 $[(h~QS.CD)&n>3;QS.cd[e;1_t]
  h~QS.G;*|QS.ev[e]'1_t
  h~QS.ML;,/,:'QS.ev[e]'1_t
  (h~QS.EA)&n=3;Q.cmp . QS.ev[e]'1_t
  [f:QS.ev[e;h];a:QS.ev[e]'1_t;w:&{x~QS.G}'a;$[#w;QS.pj[f;a;w];f . a]]]}
/ conditional: only the branch taken is evaluated
QS.cd:{[e;a]$[1=#a;QS.ev[e;*a];QS.ev[e;*a];QS.ev[e;a 1];QS.cd[e;2_a]]}
/ f with its elided arguments w left open
QS.pj:{[f;a;w]$[1=#w;{[f;a;w;y]f . @[a;w;:;,y]}[f;a;w];{[f;a;w;y;z]f . @[a;w;:;(y;z)]}[f;a;w]]}

/ ---- functional select and update -------------------------------------------------------
/ the table a query reads: a global by name, a keyed table by its rows
QS.tb:{$[`s~@x;QS.tb@. x;`M~@x;x;`m~@x;$[`M~@!x;unkey x;Q.ispt x;Q.pro x;'`type];'`type]}
/ the columns of dict d that tree t names, at rows ix (:: all n rows), with i the row numbers
/ (none named: no column is read, as indexing by no names would make a prototype of n nulls)
QS.en:{[d;n;ix;t]u:QS.nms t;c:(!d)@&(!d)in u;e:c!$[~#c;();ix~(::);d c;(d c)@\:ix]
 $[(`i in c)|~`i in u;e;e,(,`i)!,$[ix~(::);!n;ix]]}
/ tree t over rows ix; the query marks t as its clause being evaluated, so an error points at
/ it (QS.ae does not mark: once per group)
QS.at:{[d;n;ix;t]`qcm(1;,t);QS.ev[QS.en[d;n;ix;t];t]}
QS.ae:{[d;n;ix;t]QS.ev[QS.en[d;n;ix;t];t]}
/ rows that the conditions c keep, each applied to the rows the ones before it left
QS.w1:{[d;n;ix;w]r:QS.at[d;n;ix;w];k:$[ix~(::);!n;ix];k@QS.kp[#k;r]}
/ positions a condition's value r keeps of m rows: a flag, or a list of m flags (0 or 1);
/ any other value is a type error, as a flag list of another count is a length error
QS.kp:{[m;r]$[~(@r)in`i`I;'`type;~r~0<r;'`type;r~*r;$[r;!m;!0];~m=#r;'`length;&r]}
QS.wh:{[d;n;c]$[#c;QS.w1[d;n]/[(::);c];(::)]}
/ results of trees v at rows ix as columns: atoms spread over the rows of the others
QS.cl:{[d;n;ix;a]v:QS.at[d;n;ix]'.a;at:{x~*x}'v;m:$[&/at;1;|/(#:'v)@&~at]
 +(!a)!{[m;x;y]$[y;m#x;x]}[m]'[v;at]}
/ exec: one tree gives its value, a dict a dict of values, () every column
QS.ex:{[d;n;ix;a]$[()~a;{[ix;x]$[ix~(::);x;x ix]}[ix]'d;`m~@a;(!a)!QS.at[d;n;ix]'.a;QS.at[d;n;ix;a]]}
/ the groups of the by trees b over rows ix, sorted by key: (key table; row numbers per group)
QS.gp:{[d;n;ix;b]r:$[ix~(::);!n;ix];k:QS.at[d;n;ix]'.b;k:{[m;x]$[x~*x;m#x;x]}[#r]'k
 G:$[1<#k;`gkey k;()];$[()~G;QS.gp1[b;ix;r;k];QS.gp2[b;ix;r;k;G]]}
QS.gp1:{[b;ix;r;k]g:$[1=#k;=*k;=+(!b)!k];u:!g;u:$[1=#k;+(!b)!,u;u];p:QS.srt u
 (u p;QS.rg[ix;r;(.g)p])}
/ several keys by their tuple codes (gkey): the groups of the codes, ordered by the tuples
QS.gp2:{[b;ix;r;k;G]g:=*G;c:!g;c:c@<(G 1)c;(+(!b)!k@\:(G 2)c;QS.rg[ix;r;g c])}
/ the row numbers of groups gi of the rows r (all rows when ix is ::)
QS.rg:{[ix;r;gi]$[ix~(::);gi;r@gi]}
/ sort permutation of the rows of table u: none (the rows as they are) for one integer or
/ temporal column already in order (as the groups of keys in runs come), else xs, or the grade
/ when it declines
QS.srt:{$[QS.so x;!#x;[p:`xs(.+x;0);$[()~p;<x;p]]]}
QS.so:{c:.+x;$[~1=#c;0;~(@c:*c)in`I`D`T`N`H`J`Y`E;0;0=+/(1_c)<-1_c]}
/ select and exec by: per group values (exec: a dict; select: a table keyed by the by columns).
/ The route (QS.rt) decides once which columns the engines take and which go the general way;
/ the general columns run over the same groups and join the engines' columns in their order.
/ QS.FP 0 turns the engines and the each over groups off (the general path gives the same
/ value)
QS.FP:1
/ The conditions run first: when they keep fewer than an eighth of the rows (QS.cz), the
/ columns the by and the aggregates read are taken at those rows (i their row numbers) and the
/ rest runs over them alone; else the engines take one condition as a mask of all rows. Then
/ the aggregates' row-by-row arguments become columns (QS.xa), and the route takes the rest.
QS.by:{[d;n;c;b;a]r:$[#c;QS.at[d;n;(::);*c];(::)];m:(1=#c)&QS.bv[n;r];w:$[~#c;(::);m;$[n>8*+/r;&r;(::)];QS.wr[d;n;c;r]]
 $[QS.FP&(~()~a)&QS.cz[n;w;0];QS.by1[QS.cw[d;w;b;a];#w;();b;a;(::);(::);0];QS.by1[d;n;c;b;a;r;w;m]]}
/ w: the rows kept, (::) when they are the one condition's mask r (m)
QS.by1:{[d;n;c;b;a;r;w;m]z:QS.xa[d;n;a];d:z 0;a:z 1;R:QS.rt[d;c;b;a];mk:(`mask~R`w)&m
 ix:$[mk;r;QS.rp[d;n;c;r;w]];.[`QS.FB;();:;!0];f:$[#R`F;QS.xr[d;n;ix;b;R;mk];()];g:QS.gc[R;f];ix:$[mk&(0<#g)|0=#R`a;QS.rp[d;n;c;r;w];ix]
 QS.tkn[R;g];$[(#g)=#R`a;QS.bg[d;n;ix;b;R`x];QS.by2[d;n;ix;b;R;f;g]]}
QS.rp:{[d;n;c;r;w]$[~#c;(::);w~(::);QS.wr[d;n;c;r];w]}
/ Aggregates of row-by-row expressions of columns (sum a*1-b, avg x in s) take the engines as
/ aggregates of columns: each such argument is computed once over the rows into a column of its
/ own, named with a blank (no column's name holds one), which the aggregate then reads. An
/ expression's value on a row is the same over a group's slice as over the whole column; first
/ and last keep their argument (their result holds its storage).
QS.xa:{[d;n;a]$[~QS.FP;(d;a;());()~a;(d;a;());[z:{[n;s;w]r:QS.xw[n;s;w];(r 0;QS.a1[s 1;r 1];r 2)}[n]/[(d;();());$[`m~@a;.a;,a]]
 $[(z 1)~$[`m~@a;.a;,a];(d;a;());(z 0;$[`m~@a;(!a)!z 1;*z 1];z 2)]]]}
/ tree w with the columns of expressions E read again as their trees
QS.xs:{[E;w]$[(`S~@w)&1=#w;[j:({x 1}'E)?*w;$[j<#E;E[j;0];w]];`A~@w;QS.xs[E]'w;w]}
/ list x with item y
QS.a1:{x,$[y~*y;y;,y]}
/ tree w with its aggregates' row-by-row arguments read from columns; s: (columns; ; the
/ expressions computed, as (tree; name)); gives (columns; tree; expressions)
QS.xw:{[n;s;w]$[~`A~@w;(s 0;w;s 2);~#w;(s 0;w;s 2);QS.dq[s 0;w];QS.xq[n;s;w];QS.xg[s 0;w];QS.xg1[n;s;w];~(::)~l:QS.xl[s 0;w];$[QS.dq[s 0;l];QS.xq[n;s;l];QS.xg1[n;s;l]];QS.ok1 w;QS.xv[n;s;w];(s 0;w;s 2)]}
/ a lambda of one argument applied to one, whose body is an aggregate of its argument alone
/ ({sum x*x} v) or the count of its distinct values ({#?x} v): the body over the argument,
/ else (::)
QS.xl:{[d;w]$[~(2=#w)&QS.l1 h:*w;(::);[b:QS.xl1[h;w 1];$[(::)~b;b;QS.xg[d;b]|QS.dq[d;b];b;(::)]]]}
/ whether tree w is the count of the distinct values of one argument, #?x (count of ?x, count
/ the word as loaded and not a column's name)
QS.DQ:*`p "?a"
QS.CH:*`p "#a"
QS.dq:{[d;w]$[~(`A~@w)&2=#w;0;~QS.dh[d;*w];0;~(2=#y)&`A~@y:w 1;0;(*y)~QS.DQ]}
QS.dh:{[d;h]$[h~QS.CH;1;~(,`count)~h;0;`count in !d;0;QS.std`count]}
/ #?x with its argument, a row-by-row expression of columns, computed into a column
QS.xq:{[n;s;w]r:QS.xc[n;s;w[1;1]];(r 0;(*w;(w[1;0];r 1));r 2)}
QS.xl1:{[f;a]l:.f;t:l 0;p:*l 3;t:-1_$["{["~2#t;(1+t?"]")_t;1_t];b:.[{`p x};,t;{()}]
 $[~(`A~@b)&1<#b;(::);~&/(QS.nms b)in p,*b;(::);QS.xb[p;a;b]]}
QS.xb:{[p;a;w]$[(`S~@w)&1=#w;$[p~*w;a;w];`A~@w;QS.xb[p;a]'w;w]}
/ the atomic verb of tree w over its arguments rewritten
QS.xv:{[n;s;w]z:{[n;s;x]r:QS.xw[n;(s 0;();s 2);x];(r 0;QS.a1[s 1;r 1];r 2)}[n]/[(s 0;,*w;s 2);1_w];(z 0;z 1;z 2)}
/ whether tree w applies a word of the table (not first or last) to as many arguments as it takes
QS.xg:{[d;w]h:*w;$[~(`S~@h)&1=#h;0;~(f:*h)in QS.AN;0;f in`first`last;0;f in !d;0;~QS.std f;0;(-1+#w)=QS.ar[f;`nargs]]}
QS.xg1:{[n;s;w]z:{[n;s;x]r:QS.xc[n;s;x];(r 0;QS.a1[s 1;r 1];r 2)}[n]/[(s 0;,*w;s 2);1_w];(z 0;z 1;z 2)}
/ argument x: a row-by-row expression of columns computed into a column (the same tree once)
QS.xc:{[n;s;x]d:s 0;E:s 2;$[~QS.rb[d;x];(d;x;E);`S~@x;(d;x;E);[j:QS.li[*:'E;x];$[j<#E;(d;,E[j;1];E);QS.xc1[n;s;x]]]]}
QS.xc1:{[n;s;x]d:s 0;v:.[QS.ae[d;n;(::)];,x;{()}];$[(`A~@v)|(v~*v)|~n=#v;(d;x;s 2);[k:`$" e",$#s 2;(d,(,k)!,v;,k;(s 2),,(x;k))]]}
/ whether tree x is made of atomic verbs over columns, i and atoms
QS.rb:{[d;x]$[`S~@x;(1=#x)&(*x)in(!d),`i;~`A~@x;(x~*x)&~(::)~x;~QS.ok1 x;0;QS.l1@*x;0;&/QS.rb[d]'1_x]}
/ the columns of d that the by b and the columns a read, at the rows w, with i their numbers
QS.cw:{[d;w;b;a]u:?,/QS.nms'(.b),$[`m~@a;.a;,a];c:(!d)@&(!d)in u;e:c!(d c)@\:w;$[`i in c;e;e,(,`i)!,w]}
/ the general columns g over the rows ix, joined with those the engines gave
QS.by2:{[d;n;ix;b;R;f;g]k:QS.fo[b;R;f];r:$[#g;QS.mg[R;k;QS.bg[d;n;ix;b;g#R`a]];k];$[()~r;[QS.tkn[R;!R`a];QS.bg[d;n;ix;b;R`x]];`x~R`e;QS.xd[b;r];r]}
/ the route the last select or exec by took, as plan shows it (a check of plan against the
/ run): the engine that gave each aggregate of a column, one `general for a column that went
/ the general way (g: those columns). QS.FB: the aggregates a call of gmany gave up to their own
/ engines one by one
QS.TKN:0#`
QS.FB:!0
QS.tkn:{[R;g]E:QS.ce R;E:@[E;QS.FB;:;(R`E)QS.FB];.[`QS.TKN;();:;,/{[E;g;o;l]$[o in g;,`general;E l]}[E;g]'[!R`a;R`L]]}
/ the engines' columns k and the general ones h, keyed alike, in the columns' order (() when
/ their groups differ, which sends them all the general way)
QS.mg:{[R;k;h]QS.mj[!R`a;(k;h)]}
/ results of several ways over the same groups joined, their columns in the order o: tables
/ keyed by the same keys, or tables of one row; () when their keys differ
QS.mj:{[o;R]$[`m~@*R;$[&/{x~y}[!*R]'!:'R;[c:,/{+.x}'R;(!*R)!+o!c o];()];[c:,/+:'R;+o!c o]]}
/ the engines' route alone, with the rows ix or (mk) their mask: its value, or () when a column
/ goes the general way
QS.fby:{[d;n;ix;b;a;mk]R:QS.rt[d;();b;a];f:$[mk>R`n;();#R`F;QS.xr[d;n;ix;b;R;mk];()];$[()~f;();#QS.gc[R;f];();QS.fo[b;R;f]]}
QS.xd:{[b;r]$[()~r;r;$[1=#b;*.+!r;!r]!*.+.r]}
/ a condition's value that is a mask of the n rows (0 and 1 only)
QS.bv:{[n;r]$[r~*r;0;(n=#r)&`I~@r;r~0<r;0]}
/ rows the conditions c keep, the first one's value r over all rows given
QS.wr:{[d;n;c;r]$[#c;QS.w1[d;n]/[QS.kp[n;r];1_c];(::)]}
QS.bg:{[d;n;ix;b;a]g:QS.gp[d;n;ix;b];u:*g;gi:g 1
 $[()~a;u!+c!{[d;gi;c]$[#gi;{x@*|y}[d c]'gi;0#d c]}[d;gi]'c:(!d)@&~(!d)in!b
  `m~@a;u!+(!a)!QS.pg[d;n;gi]'.a
  $[1=#b;*.+u;u]!QS.pg[d;n;gi;a]]}
/ tree w per group; no group: none of the type it gives on no rows
QS.pg:{[d;n;gi;w]`qcm(1;,w);$[0=#gi;0#,QS.ae[d;n;!0;w];QS.FP&QS.vg[d;w];QS.pe[d;n;gi;w];QS.FP;QS.pg1[d;n;gi;w];QS.ae[d;n;;w]'gi]}
/ any other tree compiled once to a lambda of the columns it names, applied each over their
/ groups' slices; a tree the compiler does not write, or an error (which the general path then
/ raises where it points at the query), goes the general way
QS.pg1:{[d;n;gi;w]f:QS.cf[d;w];$[()~f;QS.ae[d;n;;w]'gi;QS.pg2[d;n;gi;w;f]]}
QS.pg2:{[d;n;gi;w;f]S:{[d;gi;c]$[c in !d;(d c)@gi;gi]}[d;gi]'f 1;.[`QS.ER;();:;0];r:.[(f 0)';S;{.[`QS.ER;();:;1];()}]
 $[QS.ER;QS.ae[d;n;;w]'gi;QS.ew r]}
QS.ER:0
/ (lambda with its constants; columns and i it reads, as its parameters) for tree w, or (): the
/ lambda's text is the tree written as applications, every constant and global read through pc
QS.cf:{[d;w]c:QS.nms w;c:c@&c in(!d),`i;.[`QS.CC;();:;()];t:$[(#c)in 1+!7;.[QS.us;(c;w);{()}];()]
 k:QS.CC;.[`QS.CC;();:;()];$[()~t;();[f:.[{. x};,"{[pc",(,/";p",/:$!#c),"]",t,"}";{()}];$[()~f;();(f[k];c)]]]}
QS.CC:()
QS.us:{[c;t]$[`S~@t;QS.un[c;t];`A~@t;$[0=#t;QS.ukc t;1=#t;QS.ukc@*t;QS.uap[c;t]];QS.ukc t]}
QS.un:{[c;t]$[(1=#t)&(*t)in c;"p",$c?*t;QS.ukc QS.nm[QS.E0;t]]}
QS.ukc:{.[`QS.CC;();,;,x];"(pc ",($-1+#QS.CC),")"}
QS.uap:{[c;t]h:*t;a:1_t;$[h~QS.CD;$[3>#a;'`nyi;"$[",(";"/QS.us[c]'a),"]"];h~QS.ML;$[2>#a;'`nyi;"(",(";"/QS.us[c]'a),")"]
 |/h~/:(QS.G;QS.EA);'`nyi;"(",(QS.us[c;h]),")[",(";"/{[c;x]$[x~QS.G;"";QS.us[c;x]]}[c]'a),"]"]}
/ a function of columns, i and constants, applied each over the groups' slices of them
QS.vg:{[d;w]$[~(`A~@w)&1<#w;0;|/(*w)~/:(QS.CD;QS.G;QS.EA);0;|/(QS.nms@*w)in(!d),`i;0;&/QS.va[d]'1_w]}
QS.va:{[d;x]$[QS.isc[d;x]|(,`i)~x;1;x~QS.G;0;~|/(QS.nms x)in(!d),`i]}
QS.isc:{[d;w]$[`S~@w;(1=#w)&(*w)in !d;0]}
QS.pe:{[d;n;gi;w]QS.ew(QS.ev[QS.E0;*w]') . QS.ga[d;gi]'1_w}
QS.ga:{[d;gi;x]$[QS.isc[d;x];(d@*x)@gi;(,`i)~x;gi;(#gi)#,QS.ev[QS.E0;x]]}
QS.E0:(0#`)!()
/ a by given as names: a dict of the names to themselves
QS.bn:{$[|/`s`S=@x;[x:(),x;x!,'x];x]}
/ a failure inside them points at the user's query (and a function of the user's it called):
/ the library's own frames stay out of its diagnostic; the query's clauses are marked while
/ it runs (qcm), so the diagnostic points at the one that failed
qfsel:{[t;c;b;a]`qcm(0;c;b;a;());r:QS.sel[t;c;b;a];`qcm(2;());r}
qfupd:{[t;c;b;a]`qcm(0;c;b;a;());r:QS.upd[t;c;b;a];`qcm(2;());r}
/ result columns of one name are told apart by suffixes (v, v1, v2); a suffix skips every name
/ of the result, the keys b included
QS.ud:{$[`m~@x;$[(#!x)=#?!x;x;(Q.un@!x)!.x];x]}
QS.ua:{[b;a]$[`m~@a;$[(#!a)=#?!a;a;(Q.unx[0#`;$[`m~@b;!b;0#`];!a])!.a];a]}
/ a partitioned table (of a database on disk) goes to the loader's Q.psel
QS.sel:{[t;c;b;a]$[Q.ispt v:$[`s~@t;. t;t];[b:QS.ud QS.bn b;Q.psel[v;c;b;QS.ua[b;a]]];QS.sel1[t;c;b;a]]}
QS.sel1:{[t;c;b;a]kc:QS.kc t;t:QS.tb t;d:+t;n:#t;b:QS.ud QS.bn b;a:QS.ua[b;a]
 $[`m~@b;QS.by[d;n;c;b;a];QS.sk[kc;t;d;n;QS.wh[d;n;c];b;a]]}
/ the key columns of a keyed table (given or named), else none
QS.kc:{x:$[`s~@x;. x;x];$[`m~@x;$[`M~@!x;!!x;0#`];0#`]}
/ select of a keyed table without by keeps its key: the key columns at the rows kept, the
/ other columns (all of them, or those the select names) as the value; columns that give
/ other counts (aggregates) stay a plain table
QS.sk:{[kc;t;d;n;ix;b;a]r:QS.sl[t;d;n;ix;b;a];$[(#kc)&b~0b;QS.kk[kc;d;ix;a;r];r]}
QS.kk:{[kc;d;ix;a;r]$[()~a;xkey[kc;r];[k:+kc!$[ix~(::);d kc;(d kc)@\:ix];$[(#k)=#r;k!r;r]]]}
QS.sl:{[t;d;n;ix;b;a]$[()~b;QS.ex[d;n;ix;a];[r:$[()~a;$[ix~(::);t;t ix];QS.cl[d;n;ix;a]];$[b~1;?r;r]]]}

/ update: column k of dict d set to v at rows ix (a new column holds typed nulls elsewhere)
QS.nl:{$[x~*x;*0#,x;`A~@x;0#*x;*0#x]}
QS.put:{[d;n;ix;k;v]m:$[ix~(::);n;#ix];v:$[v~*v;m#v;v];$[m=#v;;'`length]
 d[k]:$[ix~(::);v;@[$[k in !d;d k;n#,QS.nl v];ix;:;v]];d}
/ one column of an update into d, evaluated over the table as it was (e): without by over the
/ rows left, with by group by group
QS.u1:{[n;ix;a;e;d;k]QS.put[d;n;ix;k;QS.at[e;n;ix;a k]]}
QS.ub:{[n;ix;b;a;e;d;k]g:QS.ue[e;b;a k];v:$[`~g;();QS.ug[e;n;ix;b;a k]];.[`QS.TKN;();,;$[()~v;`general;g]]
 $[()~v;QS.ub1[n;ix;b;a;e;d;k];QS.put[d;n;ix;k;v]]}
/ no group (the where kept no row): what the expression gives on no rows, so a new column
/ holds the typed null of it
QS.ub1:{[n;ix;b;a;e;d;k]gi:(QS.gp[e;n;ix;b])1;$[0=#gi;QS.put[d;n;!0;k;QS.at[e;n;!0;a k]];QS.ub2[n;gi;a;e;d;k]]}
QS.ub2:{[n;gi;a;e;d;k]v:QS.pg[e;n;gi;a k];v:{$[x~*x;(#y)#x;x]}'[v;gi];QS.put[d;n;,/gi;k;,/v]}
/ an aggregate by one key column through gagg, spread over the rows of its groups: its values
/ at rows ix, or () when gagg does not take it
QS.ug:{[e;n;ix;b;w]f:QS.fa[e;w];$[()~f;();~(*f)in QS.GO;();~(1=#b)&QS.isc[e;*.b];();QS.ug1[e;n;ix;e@**.b;f]]}
QS.ug1:{[e;n;ix;k;f]v:$[&/(f 1)in !e;e f 1;!n];m:$[ix~(::);(::);@[~n#1>0;ix;:;1>0]]
 r:`gagg $[m~(::);(f 0;k;v);(f 0;k;v;m)];$[()~r;();(r 1)@(r 0)?$[ix~(::);k;k ix]]}
/ the assignments of an update apply in order, each over the table as it was: of a name assigned
/ more than once the last holds, in the place of the first
QS.ul:{$[`m~@x;$[(#!x)=#?!x;x;[k:?!x;k!(.x)(#x)-1+(|!x)?k]];x]}
/ delete: columns a, or the rows ix
QS.dl:{[t;ix;a]$[#a;+(c@&~(c:!t)in a)#+t;ix~(::);0#t;t@&@[(#t)#1;ix;:;0]]}
QS.upd:{[t;c;b;a].[`QS.TKN;();:;0#`];g:`s~@t;nm:t;t:$[g;. t;t];kc:$[`m~@t;$[`M~@!t;!!t;0#`];0#`];t:QS.tb t
 d:+t;n:#t;ix:QS.wh[d;n;c];b:QS.bn b;a:QS.ul a
 f:$[`m~@b;QS.ub[n;ix;b;a;d];QS.u1[n;ix;a;d]]
 r:$[`S~@a;QS.dl[t;ix;a];`m~@a;+f/[d;!a];()~a;t;'`type]
 r:$[#kc;xkey[kc;r];r];$[g;[.[nm;();:;r];nm];r]}

/ ---- the table of aggregates ---------------------------------------------------------------
/ the engine's table (agl): one row per aggregate, its word, code, value columns (1 or 2), the
/ engines that take it with the type letters each takes there (x h i j f; * any), and how
/ partial results combine across partitions
QS.AGL:`agl 0
/ the engines' own table (agl 1): the key types each groups by, the values gtop sorts and the
/ most items of its lists, the fewest rows of a call in one pass
QS.EN:`agl 1
/ the words of the table, and what they stand for as loaded (:: when not defined yet): a word
/ defined again is the user's function
QS.AN:QS.AGL`name
QS.gv:{.[{. x};,x;{(::)}]}
QS.AF:QS.gv'QS.AN
QS.std:{a:QS.AF QS.AN?x;(a~(::))|a~QS.gv x}
/ column c of the table's row of word f
QS.ar:{[f;c]QS.AGL[c]QS.AN?f}
/ the aggregate of tree w when it is a word of the table (not defined again, not a column's
/ name) of as many columns as it takes, count also of i: (word; column) or (word; columns)
QS.fa:{[d;w]$[~(`A~@w)&(#w)in 2 3;();~(`S~@*w)&1=#*w;();QS.fa1[d;**w;1_w]]}
QS.fa1:{[d;f;x]$[~f in QS.AN;();f in !d;();~QS.std f;();~(#x)=QS.ar[f;`nargs];();~&/{(`S~@x)&1=#x}'x;();QS.fa3[d;f;*:'x]]}
QS.fa3:{[d;f;c]$[&/c in !d;(f;$[1=#c;*c;c]);(f~`count)&c~,`i;(f;`i);()]}
/ the aggregate, or the sorted groups (gtop), of tree w; () when it is neither
QS.fa2:{[d;w]f:QS.fa[d;w];$[~()~f;f;~()~f:QS.gd[d;w];f;QS.gs[d;w]]}
/ the count of each group's distinct values of a column, #?c: (`gdc; c), else ()
QS.gd:{[d;w]$[~QS.dq[d;w];();QS.isc[d;a:w[1;1]];(`gdc;*a);()]}
/ the type letter of column x as the table of aggregates names it (x h i j f), else its
/ letter of @
QS.tl:{c:(`ser 0#x)4;i:0x040506070803?c;$[i<6;"xhijfb"i;*$@x]}
/ whether engine e takes word f over columns of the type letters l
QS.ek:{[f;e;l]i:QS.AN?f;E:QS.AGL[`engines]i;j:E?e;$[j<#E;[t:QS.AGL[`etypes][i]j;$["*"in t;1;&/l in t]];0]}
/ the letters of the columns of form f in d
QS.fl:{[d;f]c:(),f 1;c:c@&c in !d;$[#c;QS.tl'd c;()]}
/ the engine of form f by one key (or tuple codes): gtop for sorted groups, the first of gagg,
/ gmed and gcvm that takes its word over its columns' types; a word none of them takes that the
/ library computes from sums and averages (QS.AW) through gagg; ` when none
QS.en1:{[d;f]$[`gtop~*f;`gtop;`gdc~*f;$[(QS.tl d f 1)in QS.EN[`vals]QS.EN[`name]?`gdc;`gdc;`];[l:QS.fl[d;f];e:`gagg`gmed`gcvm;k:QS.ek[*f;;l]'e;$[|/k;*e@&k;((*f)in QS.AW)&~|/e in QS.ar[*f;`engines];`gagg;`]]]}
/ why no engine takes form f ("" when one does)
QS.ty:{[d;f]$[`~QS.en1[d;f];[c:(),f 1;c:c@&c in !d;($*f)," ",(" "/$c),": type ",QS.fl[d;f]];""]}
/ why tree w of a column is not aggregates the engines take
QS.why:{[d;w]h:$[`A~@w;*w;w];$[~`A~@w;"not an aggregate";~""~g:QS.gy[d;w];g;`o~@h;"a lambda";~(`S~@h)&1=#h;"not an aggregate of columns"
 ~(*h)in QS.AN;($*h)," is not in the table of aggregates";~QS.std@*h;($*h)," is defined again";(*h)in !d;($*h)," is a column";"not an aggregate of columns"]}

/ ---- the route --------------------------------------------------------------------------
/ The route of a select or exec by over the columns d (where c, by b, columns a), decided once
/ from the query's shape, its columns' types and the table of aggregates; QS.xr runs it with no
/ more choices. R holds:
/  a the columns (an exec of one tree: it as the column x), x the columns as given, e `x for
/    that exec, b the by, w how the rows reach the engines (`mask: one condition's flags;
/    `rows: those kept), n 1 when the keys are the columns named
/  k the keys' engine: `gagg (one key), `gkag (several, folded over their tuples) or `gkey
/    (several, as tuple codes)
/  U the distinct aggregates of the columns the engines take, F their forms (QS.fa2), E the
/    engine of each, C the calls by one key or codes (engine; indexes), L per column the
/    indexes of its aggregates, Y per column why it goes the general way ("" when it does not)
QS.rt:{[d;c;b;a]e:$[`m~@a;`;()~a;`;`x];x:a;a:$[`x~e;(,`x)!,a;`m~@a;a;(0#`)!()]
 nm:&/{`S~@x}'.b;nm:$[nm;&/(*:'.b)in !d;0];R:`a`x`e`b`w`n!(a;x;e;b;$[nm&1=#c;`mask;`rows];nm)
 y:$[~QS.FP;"QS.FP 0";0=#a;"no columns";nm;QS.ky[d;b];""];$[#y;QS.rn[R;y];QS.rt1[d;R]]}
/ every column the general way, for reason y
QS.rn:{[R;y]R,`k`U`F`E`C`L`Y!(`;();();0#`;();(#R`a)#,!0;(#R`a)#,y)}
/ why the keys named go the general way: a type their engine does not group by (gagg for one
/ key, which the library gives temporal keys as their counts of units and float keys as longs;
/ gkag for several), "" none
QS.KT:"ISF","DTNHJYE"
QS.ky:{[d;b]e:$[1=#b;`gagg;`gkag];K:QS.EN[`keys]QS.EN[`name]?e;K:$[`gagg~e;K,"fDTNHJYE";K]
 y:{[d;K;k]l:QS.tl d k;$[l in K;"";"key ",($k),": type ",,l]}[d;K]'*:'.b;y:y@&0<#:'y;$[#y;*y;""]}
QS.rt1:{[d;R]a:R`a;L:QS.lv[d]'.a;u:?,/L@&{~(::)~x}'L;f:QS.fa2[d]'u;y:QS.ty[d]'f
 Y:{[d;u;y;w;l]$[(::)~l;QS.why[d;w];0=#l;"no aggregate";[z:y@(QS.li[u]'l);z:z@&0<#:'z;$[#z;*z;""]]]}[d;u;y]'[.a;L]
 k:&0=#:'Y;U:?,/L k;F:f@(QS.li[u]'U);L:{[U;y;l]$[#y;!0;QS.li[U]'l]}[U]'[Y;L]
 g:$[1=#R`b;`gagg;&/{[d;f]$[(*f)in`gtop`gdc;0;QS.ek[*f;`gkag;QS.fl[d;f]]]}[d]'F;`gkag;`gkey];E:QS.en1[d]'F
 R,`k`U`F`E`C`L`Y!(g;U;F;$[`gkag~g;(#F)#`gkag;E];QS.cs[d;F;E];L;Y)}
/ the calls of aggregates F (engines E) by one key or codes: all in one call of gmany when it
/ takes every one, else the float sums and the averages, when several, in one; the rest one by
/ one
QS.cs:{[d;F;E]g:{[d;f]$[(*f)in`gtop`gdc;0;QS.ek[*f;`gmany;QS.fl[d;f]]]}[d]'F;i:!#F
 w:$[(1<#F)&&/g;i;&{[d;f]$[(*f)in`gtop`gdc;0;(`avg~*f)|(`sum~*f)&`F~@d f 1]}[d]'F];w:$[1<#w;w;!0]
 ($[#w;,(`gmany;w);()]),{[E;j](E j;,j)}[E]'i@&~i in w}
/ the engines' run of route R over the rows ix (with mk: their mask): (key columns; the groups'
/ order, () for a sort of their keys, `key when they come in it, `part when gtop's come in it
/ and the others' are sorted, `fold for gkag's; each
/ aggregate's result, () where its engine declined), or () when the keys' engine declines; i is
/ the range of the rows (count, which reads only its length, takes the rows kept as they are)
QS.xr:{[d;n;ix;b;R;mk]z:QS.cz[n;ix;mk]&R`n;ix:$[z&mk;&ix;ix];mk:mk&~z;nm:(R`n)&~z;ks:$[nm;d@*:'.b;QS.at[d;n;ix]'.b];m:$[mk;ix;nm&~ix~(::);@[~n#1>0;ix;:;1>0];(::)]
 vs:{[d;n;ix;nm;f]v:{[d;n;ix;nm;w;c]$[c in !d;$[nm|ix~(::);d c;(d c)ix];nm|ix~(::);!n;`count~w;ix;(!n)ix]}[d;n;ix;nm;*f]'(),f 1;$[1=#v;*v;v]}[d;n;ix;nm]'R`F
 $[1=#ks;$[QS.ko[R;*ks];QS.fc[@[R;`F;{@[x;0;{@[x;2;+;4]}]}];QS.tk@*ks;m;vs;(ks;`key)];QS.kb[R;*ks];QS.fc[@[R;`F;{{$[`gtop~*x;@[x;2;+;4];x]}'x}];QS.tk@*ks;m;vs;(ks;`part)];QS.fc[R;QS.tk@*ks;m;vs;(ks;())]];QS.fk[R;ks;m;vs]]}
/ whether the rows ix (with mk: their mask) of n are few enough that the engines take the keys
/ and values at those rows only: gathering them costs less than grouping every row by a mask
QS.cz:{[n;ix;mk]$[ix~(::);0;n>8*$[mk;+/ix;#ix]]}
/ whether gtop is route R's only call by key column k: it then gives the groups in their keys'
/ order (`key), but for floats (whose long keys, fkey's, are not in the floats' order)
QS.ko:{[R;k](1=#R`C)&(`gtop~**R`C)&~`F~@k}
/ whether route R calls gtop beside others by key column k, whose sort its groups in their keys'
/ order keep (integers, symbols, temporal values as their counts of units; not floats):
/ gtop then gives them so (`part) and only the others' are sorted
QS.kb:{[R;k](|/`gtop~/:(R`F)[;0])&(*$@k)in QS.KT@&~QS.KT="F"}
/ several keys: gkag folds its aggregates over the sorted tuples, giving (key columns;
/ aggregates) in the tuples' order, or else, as gkey, (codes; order; first)
QS.fk:{[R;ks;m;vs]F:R`F;G:$[`gkag~R`k;`gkag $[m~(::);(ks;F[;0];vs);(ks;F[;0];vs;m)];`gkey ks]
 $[()~G;();2=#G;(G 0;`fold;G 1);QS.fc[R;*G;m;vs;(ks;G 1)]]}
QS.fc:{[R;k;m;vs;K]F:R`F;x:{[k;m;F;vs;x;c]i:c 1;$[`gmany~*c;QS.fm[k;m;F;vs;x;i];@[x;i;:;,QS.f1[k;m;F i 0;vs i 0]]]}[k;m;F;vs]/[(#F)#,();R`C];(K 0;K 1;QS.lr[F;k;m;K 0;x])}
/ the rows of the results x of last (its groups' latest rows) as their first rows, where the
/ keys ks hold a float column: a group's key is read at its first row, and floats equal as keys
/ may differ in their bits (0.0 and -0.0). The first rows come from another result, matched by
/ the groups' codes, else from a count; a count that declines sends the last ones the general way
QS.lr:{[F;k;m;ks;x]l:&((*:'F)in`last)&~()~/:x;$[#l;$[|/{`F~@x}'ks;QS.lr1[F;k;m;x;l];x];x]}
QS.lr1:{[F;k;m;x;l]o:&(~(*:'F)in`last`gtop)&~()~/:x;c:$[#o;x o 0;`gagg $[m~(::);(`count;k;k);(`count;k;k;m)]]
 $[()~c;@[x;l;:;(#l)#,()];@[x;l;{[c;r]@[r;2;:;(c 2)(c 0)?r 0]}[c]]]}
/ one call of gagg for several aggregates (when it declines, each by itself); one aggregate
QS.fm:{[k;m;F;vs;x;i]r:`gagg $[m~(::);(F[i;0];k;vs i);(F[i;0];k;vs i;m)];$[()~r;[.[`QS.FB;();,;i];@[x;i;:;QS.f1[k;m]'[F i;vs i]]];@[x;i;:;{[r;y](r 0;y;r 2)}[r]'r 1]]}
QS.f1:{[k;m;f;v]$[`gtop~f 0;QS.gt[f;k;m;v];`gdc~f 0;`gdc $[m~(::);(k;v);(k;v;m)];(f 0)in QS.AW;QS.gcv[f 0;k;m;v];`gagg $[m~(::);(f 0;k;v);(f 0;k;v;m)]]}
/ the names of the columns that go the general way: by the route, or as an aggregate of theirs
/ declined (all of them when the keys did)
QS.gc:{[R;f]a:R`a;y:0<#:'R`Y;$[()~f;!a;`fold~f 1;(!a)@&y;[z:()~/:f 2;(!a)@&y|{[z;l]0<+/z l}[z]'R`L]]}
/ the columns the engines gave, keyed by the groups in the order of their keys: the tuples'
/ (gkag, or the codes' order), else a sort (of the results not in it, for `part); each column
/ an expression over the aggregates' values
QS.fo:{[b;R;f]a:R`a;o:(!a)@&~(!a)in QS.gc[R;f];U:R`U;W:(R`F)[;0];$[`fold~f 1;(+(!b)!QS.nk f 0)!+o!QS.xe[U;QS.nw'[W;f 2]]'a o;QS.fo1[b;a;o;U;W;f]]}
QS.fo1:{[b;a;o;U;W;f]r:f 2;z:$[`part~f 1;W=`gtop;(#r)#0b];j:QS.fj[r;z];q:r@*j;ks:f 0;y:(`key~f 1)|$[#j;z@*j;0b]
 p:$[y;0;(()~f 1)|`part~f 1;QS.srt@+(!b)!{x y}[;q 2]'ks;<(f 1)@q 0]
 V:QS.nw'[W;$[y;{$[()~x;x;x 1]}'r;{[p;x;k]$[()~x;x;k;x 1;x[1]p]}[p]'[r;z]]];(+(!b)!QS.nk ks@\:$[y;q 2;(q 2)p])!+o!QS.xe[U;V]'a o}
/ the results r that the groups' order comes from: those given, but those in their keys' order (z)
/ while another is given
QS.fj:{[r;z]e:~()~/:r;j:&e&~z;$[#j;j;&e]}
/ the integer values v of aggregate f at the storage the general path gives them: it squeezes
/ the groups' atoms, which are at the narrowest width but for the words that keep a row's item
/ (res "=": first and last) of a 64-bit column (its items, boxed); on no groups the vector of
/ the aggregate over no values (e0: an int for sum, count and the count of distinct values, 0,
/ else a long, 0N, 0W or -0W)
QS.nw:{[f;v]$[~`I~@v;v;0=#v;0#,QS.e0 f;QS.kw[f]&0x07~QS.sw v;v;`nrw v]}
/ the value of f over no values of an integer column: a word's the table's, gdc's 0 (0N for another)
QS.e0:{$[x in QS.AN;QS.ar[x;`e0];`gdc~x;0;0N]}
/ whether the result of word f is the item of a kept row, at its column's storage
QS.kw:{$[x in QS.AN;"="=QS.ar[x;`res];0b]}
/ key columns ks of no groups as the general path's grouping of no rows gives them: integers
/ as long
QS.nk:{$[#*ks:x;ks;{$[`I~@x;0#,0N;x]}'ks]}
/ the storage code of a vector
QS.sw:{(`ser 0#x)4}
/ an each over the groups: its int results at the narrowest width, as the general path's each
/ over a list squeezes them (an each of several arguments collects them as ints)
QS.ew:{$[`I~@x;$[0x06~QS.sw x;`nrw x;x];x]}
/ the aggregates tree w is made of, (::) when it is not one of them or an atomic verb of them
/ and number atoms (the verb gives over the groups' values what it gives group by group), or
/ a lambda of one argument applied to one (applied then to each group's value)
QS.V2:{*`p "a",x,"b"}'("+";"-";"*";"%";"&";"|";"=";"<";">")
QS.V1:*`p "-a"
QS.lv:{[d;w]$[~()~QS.fa2[d;w];,w;~`A~@w;(::);QS.ok1 w;QS.lv1[d;1_w];(::)]}
QS.ok1:{h:*x;$[3=#x;(|/h~/:QS.V2)|QS.cast x;2=#x;(h~QS.V1)|QS.l1 h;0]}
/ whether tree x is a cast to a type named by a constant (`float$a, "j"$a): row by row
QS.VC:*`p "a$b"
QS.cast:{$[3=#x;(QS.VC~*x)&(@x 1)in`s`c;0]}
QS.l1:{$[`o~@x;1=#(.x)3;0]}
QS.lv1:{[d;x]l:{[d;x]$[(@x)in`i`f;();QS.lv[d;x]]}[d]'x;$[|/(::)~/:l;(::);,/l]}
/ the value of tree w over the groups, the aggregates L having the values V
QS.xe:{[L;V;w]i:QS.li[L;w];$[i<#L;V i;~`A~@w;w;QS.l1 h:*w;QS.le[h;QS.xe[L;V;w 1]];h . QS.xe[L;V]'1_w]}
/ a lambda applied to each group's value; without groups, an empty column of the type of its
/ value at the values' null (the general path types it by its value over no rows)
QS.le:{[h;v]$[#v;h'v;0#,h@*v]}
QS.li:{[L;w]i:0;while[(i<#L)&~w~L i;i+:1];i}
/ the co-moments by key through gagg over the whole columns (the same group order and rows),
/ with the words' formulas; a gagg call that declines gives () for the whole aggregate, which
/ sends its columns the general way. QS.AW: the words computed by these formulas; QS.GO the
/ others, the engines' own
QS.AW:`cov`scov`cor
QS.GO:QS.AN@&~QS.AN in QS.AW
/ co-moments by group through gagg (the co-moment builtin's sums, group by group)
QS.gcv:{[f;k;m;v]r:`gagg $[m~(::);(`comom;k;v);(`comom;k;v;m)];$[()~r;();(r 0;QS.gc3[f]. r 1;r 2)]}
QS.gc3:{[f;s;sx;sy;c]0.0+$[f~`cov;s%c;f~`scov;@[s%-1+c;&0=c;:;0n];s%%sx*sy]}
/ a group's values sorted, {x@>x} or {x@<x} of a column, and n# or n sublist of that (n a long
/ atom, not negative): (`gtop; column; 1 descending, 0 ascending, plus 8 for sublist; n, 0N for
/ all), else (); gtop gives each group's list as the grade and # (or sublist) give it
QS.SI:({x@>x};{x@<x})
QS.TK:*`p "a#b"
QS.gs:{[d;w]$[~`A~@w;();2=#w;QS.gs1[d;w;0N];~3=#w;();~(QS.TK~*w)|QS.SL~*w;();~(@w 1)in`i`j;();0>w 1;();~`A~@w 2;();~2=#w 2;();~QS.SL~*w;QS.gs1[d;w 2;w 1];QS.g8 QS.gs1[d;w 2;w 1]]}
QS.g8:{$[()~x;x;@[x;2;+;8]]}
QS.gs1:{[d;w;n]$[~QS.isc[d;w 1];();~QS.gok[d@*w 1;n];();(*w)~QS.SI 0;(`gtop;*w 1;1;n);(*w)~QS.SI 1;(`gtop;*w 1;0;n);()]}
/ why a group's values sorted, of a column, do not take gtop: the column's type or n ("" none)
QS.gy:{[d;w]v:$[~`A~@w;();2=#w;w;3=#w;w 2;()];$[~`A~@v;"";~2=#v;"";~|/(*v)~/:QS.SI;"";~QS.isc[d;v 1];"";~QS.gok[d@*v 1;0N];"gtop: type ",QS.tl d@*v 1;"gtop: more than ",($QS.EN[`most]QS.EN[`name]?`gtop)," items"]}
/ whether gtop sorts column v, n items a group at most (0N all)
QS.gok:{[v;n]i:QS.EN[`name]?`gtop;$[~(QS.tl v)in QS.EN[`vals]i;0;0N~n;1;n<1+QS.EN[`most]i]}
QS.gt:{[f;k;m;v]`gtop $[m~(::);(f 2;k;v;f 3);(f 2;k;v;f 3;m)]}
/ temporal keys as their counts of units, float keys as long keys equal where = takes the
/ floats as equal (the groups' keys are read from the key columns at the rows gagg gives)
QS.tk:{$[(@x)in`D`T`N`H`J`Y`E;`tjn x;`F~@x;`fkey x;x]}

/ ---- ungroup ------------------------------------------------------------------------------
/ n sublist x: the first n items of x, or the last -n, no more than x has
sublist:{$[x<0;(-(#y)&-x)#y;((#y)&x)#y]}
/ ungroup t: a table, or a keyed table unkeyed, whose general-list columns hold a list a row:
/ a row per item of them, the other columns repeated
ungroup:{t:$[`m~@x;$[`M~@!x;unkey x;'`type];`M~@x;x;'`type];c:!+t;v:.+t;l:&{`A~@x}'v;$[0=#l;t;QS.tnr[c;v;l]]}
QS.tnr:{[c;v;l]i:&#:'v@*l;+c!{[i;l;j;x]$[j in l;,/x;x i]}[i;l]'[!#c;v]}
/ ungroup select: the top n of each group by one key, n sublist {x@>x} of a column (or {x@<x}),
/ with a where of one condition at most, in one pass of gtop that gives the rows flat; any
/ other query is the select ungrouped
qfung:{[t;c;b;a]`qcm(0;c;b;a;());r:QS.tnt[t;c;QS.bn b;a];r:$[()~r;ungroup QS.sel[t;c;b;a];r];`qcm(2;());r}
QS.tnt:{[t;c;b;a]$[~QS.FP;();~`m~@a;();~1=#a;();~`m~@b;();~1=#b;();1<#c;();~|/`s`M~\:@t;();Q.ispt $[`s~@t;. t;t];();QS.tn1[QS.tb t;c;b;a]]}
QS.tn1:{[t;c;b;a]d:+t;k:*.b;g:QS.tns[d;*.a];$[()~g;();~QS.isc[d;k];();~(*$@d@*k)in"IJS";();QS.tn2[d;#t;c;b;a;g]]}
/ (column; 1 descending, 0 ascending; n) of tree w, n sublist of a column's sorted values
QS.tns:{[d;w]$[~(`A~@w)&3=#w;();~(*w)~QS.SL;();~(@w 1)in`i`j;();0>w 1;();~`A~@w 2;();~2=#w 2;();QS.tn4 QS.gs1[d;w 2;w 1]]}
QS.tn4:{$[()~x;();1_x]}
QS.SL:,`sublist
QS.tn2:{[d;n;c;b;a;g]m:$[#c;QS.at[d;n;(::);*c];(::)];$[(m~(::))|QS.bv[n;m];QS.tn3[d;b;a;g;m];()]}
QS.tn3:{[d;b;a;g;m]k:d@**.b;v:d@*g;r:`gtop $[m~(::);(2+g 1;k;v;g 2);(2+g 1;k;v;g 2;m)];$[()~r;();+((!b),!a)!r]}
Q.words,:`sublist`ungroup

/ ---- the route shown ----------------------------------------------------------------------
/ plan "select ... from t": the route of a select or exec, without running it: one row per
/ aggregate, its result column, word, the columns it reads, the engine that takes it (or
/ `general) and the reason it goes the general way; over a partitioned table a dict of that
/ (route) and the partitions it reads (parts)
plan:{$[~`C~@x;'`type;];.[`QS.XN;();:;`];T:`p QS.mk x;n:QS.XN;$[~5=#T;'`type;(*T)~QS.QF;QS.pxn[n;QS.pn . QS.ev[QS.E0]'1_T];(*T)~QS.UF;QS.pu . QS.ev[QS.E0]'1_T;'`type]}
QS.QF:*`p "?[a;b;c;d]"
QS.UF:*`p "![a;b;c;d]"
/ the name n an exec of one column by keys gives it in the query (the form drops it): the
/ route's column x so named
QS.XN:`
QS.pxn:{[n;r]$[`~n;r;`m~@r;@[r;`route;QS.pxn[n]];[c:r`column;r[`column]:@[c;&c=`x;:;n];r]]}
/ plan of an update: by one key column, each column's aggregate through gagg (gmed for those it
/ lays out) where QS.ue takes it, else the general way; without by over the columns whole
QS.pu:{[t;c;b;a]v:$[`s~@t;. t;t];d:+QS.tb v;b:QS.bn b;a:QS.ul a;$[~`m~@a;'`type;~`m~@b;QS.pr0[d;a;"no by: over the columns whole"];QS.ptb{[d;b;n;w]e:QS.ue[d;b;w];(n;QS.pw w;QS.pcl[d;w];$[`~e;`general;e];$[`~e;QS.uy[d;b;w];""])}[d;b]'[!a;.a]]}
/ the engine of update column w by b over the columns d (` when it goes the general way), and
/ why it does
QS.ue:{[d;b;w]f:QS.fa[d;w];$[~QS.FP;`;()~f;`;~(*f)in QS.GO;`;~(1=#b)&QS.isc[d;*.b];`;~""~QS.uk[d;b];`;[e:QS.en1[d;f];$[e in`gagg`gmed;e;`]]]}
QS.uk:{[d;b]k:**.b;l:QS.tl d k;$[l in QS.EN[`keys]QS.EN[`name]?`gagg;"";"key ",($k),": type ",,l]}
QS.uy:{[d;b;w]f:QS.fa[d;w];$[~QS.FP;"QS.FP 0";()~f;QS.why[d;w];~(*f)in QS.GO;($*f)," by the general way in an update";~(1=#b)&QS.isc[d;*.b];"not one key column";~""~y:QS.uk[d;b];y;QS.ty[d;f]]}
QS.pn:{[t;c;b;a]v:$[`s~@t;. t;t];$[Q.ispt v;Q.pplan[v;c;QS.ud QS.bn b;a];QS.pn1[QS.tb t;c;QS.ud QS.bn b;a]]}
QS.pn1:{[t;c;b;a]d:+t;a:QS.ua[b;a];$[`m~@b;QS.pr[d;QS.pxr[d;#t;c;b;a]];QS.pr0[d;$[`m~@a;a;()~a;(0#`)!();(,`x)!,a];"no by: over the columns whole"]]}
/ the route, the aggregates of expressions shown as written
QS.pxr:{[d;n;c;b;a]z:QS.xa[d;n;a];R:QS.rt[z 0;c;b;z 1];E:z 2;$[#E;@[@[R;`U;QS.xs[E]'];`a;QS.xs[E]'];R]}
/ the rows of route R over the columns d
QS.pr:{[d;R]a:R`a;o:!a;Q:R`U;E:QS.ce R
 r:,/{[d;Q;E;n;w;l;y]$[#y;,(n;QS.pw w;QS.pcl[d;w];`general;y);{[d;Q;E;n;j](n;QS.pw Q j;QS.pcl[d;Q j];E j;"")}[d;Q;E;n]'l]}[d;Q;E]'[o;.a;R`L;R`Y]
 QS.ptb r}
/ each aggregate's engine as the route's calls name it
QS.ce:{[R]E:R`E;$[`gkag~R`k;E;{[E;c]$[`gmany~*c;@[E;c 1;:;`gmany];E]}/[E;R`C]]}
/ every column the general way for reason y
QS.pr0:{[d;a;y]QS.ptb{[d;y;n;w](n;QS.pw w;QS.pcl[d;w];`general;y)}[d;y]'[!a;.a]}
QS.ptb:{+`column`word`cols`engine`reason!$[#x;+x;(0#`;0#`;();0#`;())]}
/ the word of tree w: the name applied, a lambda's text, n#{...}'s, #? of the count of distinct
/ values, else the tree's text
QS.pw:{$[~`A~@x;`$`k x;0=#x;`;QS.dq[QS.E0;x];`$"#?";(`S~@h)&1=#h:*x;*h;`o~@h;`$$h;(QS.TK~h)&3=#x;`$(`k x 1),"#",$*x 2;`$`k h]}
/ the columns tree w reads
QS.pcl:{[d;w]n:QS.nms w;n@&n in(!d),`i}
Q.words,:`plan

/ ---- the rewriter ------------------------------------------------------------------------
/ the functional form of every query in the text; the rest stays byte for byte, and the
/ lines a query spans stay lines (their newlines close its form), so diagnostics keep them
qrw:{r:`qmc(QS.MC;x);$[#r;QS.mh[x;*r];QS.mk x]}
/ qrw's rewrites are kept in a memo slot, so a statement run again is not rewritten again;
/ a kept one holds the names whose being functions chose column names, and is used only while
/ they still are what they were
QS.MC:9
QS.NT:()
QS.mh:{[x;r]$[(QS.fn'r 1)~r 2;[`qcm(3;r 3);r 0];QS.mk x]}
QS.mk:{.[`QS.NT;();:;()];.[`QS.PE;();:;0N];.[`QS.SM;();:;()];w:.[QS.rw;,x;{[x;e].[`QS.SM;();:;()];x}[x]]
 n:QS.NT;.[`QS.NT;();:;()];m:QS.SM;.[`QS.SM;();:;()]
 $[0N~QS.PE;[`qcm(3;m);`qmc(QS.MC;x;(w;{x 0}'n;{x 1}'n;m));w];`err("parse";x;QS.PE)]}
/ the map of a rewrite, handed to the engine (qcm) with the text: for each query rewritten, in
/ the order they were, (kinds; indexes; places in the text; places in the rewrite) of it and its
/ clauses: the kinds 3 the table, 2 where, 1 by, 0 columns with their indexes; the places of the
/ query (start, end, end of its word) and of each clause (start, end) in the text rewritten,
/ and of the form and each clause in the rewrite (-1 when a clause has none there; none when
/ the form stands only in the tree of another query's clause)
QS.SM:()
/ the map records from n on: their forms moved by d in the rewrite, or dropped when d is null
QS.sf:{[n;d]m:QS.SM;.[`QS.SM;();:;$[0N~d;n#m;(n#m),{[d;r]$[#r 3;(r 0;r 1;r 2;d+r 3);r]}[d]'n_m]]}
/ a malformed clause: the first one's place in the text qrw was given (QS.O0: where the text
/ being rewritten starts in it), reported by qrw as a parse failure there
QS.PE:0N
QS.O0:0
QS.bad:{if[0N~QS.PE;.[`QS.PE;();:;QS.O0+x]];'`parse}
/ the rewrite of text s that starts at o in the text being rewritten
QS.rwo:{[s;L;o]b:QS.O0;.[`QS.O0;();:;b+o];r:.[QS.rwl;(s;L);{[b;e].[`QS.O0;();:;b];'e}[b]];.[`QS.O0;();:;b];r}
qrwf:{.[`QS.SM;();:;()];r:.[QS.rw;,x;{[x;e].[`QS.SM;();:;()];x}[x]];`qcm(3;QS.SM);.[`QS.SM;();:;()];r}
QS.KW:("select";"exec";"update";"delete")
QS.rw:{$[|/{#QS.ss[x;y]}[(),x]'QS.KW;QS.rwl[x;0#`];x]}
/ positions of word w in text s
QS.ss:{[s;w]{[s;w;i;j]i@&(s i+j)=w j}[s;w]/[&s=*w;1_!#w]}
/ letters and digits; a text without leading and trailing blanks, its newlines made blanks
QS.an:{(~(x<"a")|x>"z")|(~(x<"A")|x>"Z")|~(x<"0")|x>"9"}
QS.tr:{x:@[x;&x in"\n\r";:;" "];w:&~x in" \t";$[#w;x@(*w)+!1+(*|w)-*w;""]}
QS.sub:{[s;a;b]s@a+!b-a}
/ code bytes of text s: 0 inside strings, symbols, comments and system-command lines
QS.ok:{[s]n:#s;m:n#1;qp:&s="\"";nl:(&s="\n"),n;ns:(&~(QS.an s)|s in"._:/"),n
 ev:&(s="\"")|(s="`")|(s="/")|s="\\";i:0;k:0
 while[k<#ev;j:ev k;k+:1;if[~j<i;e:QS.oe[s;qp;nl;ns;j];if[e>j;m[j+!e-j]:0;i:e]]]
 m}
/ end of the string, symbol, comment or command line starting at j (j itself when none starts)
QS.oe:{[s;qp;nl;ns;j]c:s j;$[c="\"";1+QS.se[s;qp;j];c="`";ns@1+ns'j
  (c="/")&(j=0)|(s j-1)in" \t\n";nl@1+nl'j-1;(c="\\")&(j=0)|"\n"=s j-1;nl@1+nl'j-1;j]}
/ the closing quote of the string opened at j (a quote after an odd run of backslashes is text)
QS.se:{[s;qp;j]k:1+qp'j;while[(k<#qp)&QS.es[s;qp k];k+:1];$[k<#qp;qp k;(#s)-1]}
QS.es:{[s;j]b:0;while[(j>0)&"\\"=s j-1;b:~b;j-:1];b}
/ positions of the whole word w in code. T: (text; code bytes; depth; name bytes; brace depth;
/ places a query may end; commas; comment starts)
QS.wd:{[T;w]s:T 0;nc:T 3;p:QS.ss[s;w];p:p@&(T 1)p;p@&(~(nc,0)p+#w)&(p=0)|~(nc|s="`")p-1}
QS.rwl:{[s;L]s:(),s;m:QS.ok s;D:+\m*(s in"([{")-s in")]}";B:+\m*(s="{")-s="}"
 T:(s;m;D;(QS.an s)|s=".";B;&m&s in";)]}\n";&m&s=",";&(~m)&(s="/")&(s@-1+!#s)in" \t")
 o:,/QS.wd[T]'QS.KW;o:o@<o;r:"";c:0
 while[#o;p:*o;o:1_o
  if[~p<c;e:QS.qe[T;p];k:#QS.SM;q:.[QS.q1;(QS.ncm[T;p;e];p;e;?L,QS.lc[T;p]);{()}];u:$[()~q;0;QS.tnw[s;c;p]]
   QS.sf[k;$[()~q;0N;(#r)+(p-c+u)+4*0<u]]
   if[~()~q;r,:(QS.sub[s;c;p-u]),$[u;"qfung[",2_q;q];c:e]]]
 r,QS.sub[s;c;#s]}
/ ungroup select: the length of the word ungroup and the blanks after it that stand right before
/ the select at p (and after c), else 0; the pair becomes the form qfung[t;c;b;a]
QS.tnw:{[s;c;p]$[~"select"~s p+!6;0;[j:p;while[(j>c)&(s j-1)in" \t";j-:1];QS.tnv[s;c;p;j]]]}
QS.tnv:{[s;c;p;j]$[(j=p)|j<c+7;0;~"ungroup"~s(j-7)+!7;0;(j>c+7)&(QS.an s j-8)|"."=s j-8;0;p+7-j]}
/ end of the query at p: a ; at its depth, a bracket it did not open, or the end of its line
/ unless the next line is indented and goes on with by, from, where or a comma, or the line
/ ends in a comma or a verb (its clause goes on)
QS.qe:{[T;p]s:T 0;D:T 2;C:T 5;d:D p;k:1+C'p;e:#s
 while[k<#C;j:C k;c:s j;$[((c=";")&d=D j)|(d>D j)|(c="\n")&(d=D j)&~QS.cont[T;p;j];[e:j;k:#C];k+:1]]
 QS.qc[T;p;e]}
/ a comment on the query's last line ends it; the blanks before the end stay outside
QS.qc:{[T;p;e]s:T 0;e:QS.lcm[T;p;e];while[(e>p)&(s e-1)in" \t\r";e-:1];e}
/ the start of the comment on the last line of the text from p to e, else e
QS.lcm:{[T;p;e]s:T 0;l:p+&"\n"=s p+!e-p;l:*|p,l;j:T 7;j:j@&(j>l)&j<e;$[#j;*j;e]}
/ T with the comments on the lines of the query from p to e before its last made blanks
QS.ncm:{[T;p;e]s:T 0;j:T 7;j:j@&(j>p)&j<QS.lcm[T;p;e];$[#j;@[T;0;:;@[s;,/{[s;e;c]c+!(e-c)&(c_s)?"\n"}[s;e]'j;:;" "]];T]}
/ whether the line ending at j goes on with the query at p (its comment aside)
QS.cont:{[T;p;j]s:T 0;k:j+1;while[(k<#s)&(s k)in" \t";k+:1];i:QS.lcm[T;p;j]-1;while[(i>p)&(s i)in" \t\r";i-:1]
 $[(k=j+1)|(k=#s)|(s k)in"\r\n";0;","=s k;1;((T 1)i)&(s i)in QS.VG;1;|/{[s;k;w](w~s k+!#w)&~QS.an s k+#w}[s;k]'("by";"from";"where")]}
/ pieces of s from a to b split at the commas cm, trimmed, each as (its place in s; text): an
/ empty clause is none, an empty piece among several is malformed
QS.pc:{[s;cm;a;b]c:cm@&(cm>a)&cm<b;o:a,1+c;r:{[s;x;y]QS.tr QS.sub[s;x;y]}[s]'[o;c,b];e:&0=#:'r
 $[#c;$[#e;QS.bad(c,*|c)@*e;{[s;o;r](QS.lb[s;o];r)}[s]'[o;r]];#e;();,(QS.lb[s;*o];*r)]}
QS.lb:{[s;o]while[(o<#s)&(s o)in" \t\r\n";o+:1];o}
/ a piece that ends in a verb lacks its right argument (a dot may end a number: 1.)
QS.VG:":+-*%!&|<>=~,^#_$?@"
QS.pv:{[x;o]$[(*|x)in QS.VG;QS.bad o+(#x)-1;x]}
/ a table written twice (from t t): the second name at o; a name of a table, or the same name
QS.ft:{[s;o]w:" "\s;w:w@&0<#:'w;$[~(2=#w)&&/QS.nm1'w;s;((w 0)~w 1)|QS.istb`$w 1;QS.bad o+(#s)-#w 1;s]}
QS.nm1:{$[#x;(&/(QS.an x)|x=".")&(*x)>"9";0]}
QS.istb:{v:QS.gv x;$[`M~@v;1;`m~@v;`M~@!v;0]}
/ a piece as (name; text): name:expr, else the empty name
QS.nx:{x:(),x;i:0;while[(i<#x)&QS.an x i;i+:1]
 $[(i>0)&(~QS.an@*x)|(*x)>"9";$[(":"=x i)&~":"=x i+1;(`$i#x;(i+1)_x);(`;x)];(`;x)]}
/ one query at p ending at e, with the names L its lambda holds: its functional form, or ()
/ a query that is the table of this one, without parentheses, keeps the where after it
QS.q1:{[T;p;e;L]s:T 0;d:(T 2)p;kw:*QS.KW@&{[s;p;w]w~s p+!#w}[s;p]'QS.KW
 W:{[T;p;e;d;w]x:QS.wd[T;w];x@&(x>p)&(x<e)&d=(T 2)x}[T;p;e;d]'("by";"from";"where"),QS.KW
 $[#W 1;QS.q2[T;p;e;L;kw;W];QS.bad p]}
QS.q2:{[T;p;e;L;kw;W]s:T 0;f:*W 1;by:(W 0)@&(W 0)<f;wh:QS.ow[W;f;e]
 P:QS.pc[s;QS.cmd[T;p]];c:p+#kw;if["["=s c;QS.bad c];u:$[|/kw~/:("select";"exec");QS.dis[s;c];0];c+:u*9
 X:QS.px[L;P;c;f;e;by;wh;kw];if[u&kw~"exec";X[0]:{(x 0;(QS.DS;x 1))}'X 0]
 QS.q3[L;$[u&kw~"select";"distinct";kw];X;(+/"\n"=QS.sub[s;p;e])#"\n";QS.tf[s;f;$[#wh;*wh;e];L;X 4;QS.O0+p,e,p+#kw]]}
/ the table's text (from after the from at f to b) and I: the map records before the clauses'
/ and the table's queries, and the places of the query and its table
QS.tf:{[s;f;b;L;n;I]k:#QS.SM;ft:QS.fr[s;4+f;b;L];a:QS.lb[s;4+f];(ft;(n;k;I,QS.O0+a,a+#QS.tr QS.sub[s;4+f;b]))}
/ the trees of the columns, by and where clauses (the words by and where at by and wh); a by or
/ where word with no clause after it, and an update of no columns, are malformed; then their
/ places in the text, and the count of map records before their queries
QS.px:{[L;P;c;f;e;by;wh;kw]n:#QS.SM;bp:$[#by;P[2+*by;f];()];if[(#by)&0=#bp;QS.bad@*by]
 wp:$[#wh;P[5+*wh;e];()];if[(#wh)&0=#wp;QS.bad@*wh]
 Y:(P[c;$[#by;*by;f]];bp;wp);X:QS.pt[L]''Y;if[(kw~"update")&0=#X 0;QS.bad f];X,({(x 0;(x 0)+#x 1)}''Y;n)}
/ the table of a query: the text from a to b, rewritten
QS.fr:{[s;a;b;L]t:QS.sub[s;a;b];QS.ft[QS.tr t;QS.lb[s;a]];n:#QS.SM;r:QS.rwo[t;L;a];QS.sf[n;0-QS.lw r];QS.tr r}
/ blanks that lead text x
QS.lw:{w:&~x in" \t\r\n";$[#w;*w;0]}
/ the where words of the query whose first from is at f: those before a query that follows it
QS.ow:{[W;f;e]w:(W 2)@&(W 2)>f;q:,/3_W;q:q@&q>f;w@&w<*q,e}
/ select distinct, exec distinct: the word follows the query word after one blank; exec
/ distinct gives the distinct values of each result
QS.dis:{[s;c]("distinct"~s c+1+!8)&(" "=s c)&~QS.an s c+9}
QS.DS:*`p "?x"
QS.cmd:{[T;p]cm:T 6;cm@&((T 2)p)=(T 2)cm}
QS.pt:{[L;x]o:x 0;x:QS.pv[x 1;o];y:QS.nx x;(y 0;QS.df`p QS.rwo[y 1;L;o+(#x)-#y 1])}
/ the where, by and column texts (each with its clauses' starts and ends in it) make the form;
/ F: the table's text and the query's places (QS.tf)
QS.q3:{[L;kw;X;nl;F]ft:F 0;bs:X 1;C:QS.jw[L;{x 1}'X 2]
 B:$[#bs;QS.jd[L;bs];kw~"exec";("()";!0;!0);kw~"distinct";("1b";!0;!0);("0b";!0;!0)];A:QS.qa[L;kw;X 0;bs]
 $[0=#ft;();QS.qr[($[|/kw~/:("select";"exec";"distinct");"?[";"!["]),ft,";";C;B;A;nl;X 3;F 1]]}
QS.qa:{[L;kw;cs;bs].[`QS.XN;();:;$[(kw~"exec")&(1=#cs)&0<#bs;*cs 0;`]];$[kw~"delete";(QS.del cs;!0;!0);0=#cs;$[kw~"update";'`nyi;("()";!0;!0)]
  (kw~"exec")&(1=#cs)&(#bs)|`~*cs 0;QS.jn["";,QS.sr[L;(*cs)1];"";""];QS.jd[L;cs]]}
/ the form from its head h (through the table's text) and its parts, with its map record; the
/ forms of the queries in the clauses stand only in their trees, those in the table move with it
QS.qr:{[h;C;B;A;nl;S;I]q:h,(C 0),";",(B 0),";",(A 0),nl,"]";QS.qm[S;I;QS.qo[#h;C;B;A;#q;#:'S]];q}
/ places in the form (of m bytes, its where text after w bytes) of it, its table and clauses
QS.qo:{[w;C;B;A;m;n]b:w+1+#C 0;a:b+1+#B 0;ca:$[(n 0)=#A 1;(a+A 1;a+A 2);2#,(n 0)#-1]
 o:(w+C 1;w+C 2;b+B 1;b+B 2),ca;0,m,2,(w-1),,/{,/x,'y}'[o 0 2 4;o 1 3 5]}
/ the map record of a query with its clauses' places S in the text and o in the form
QS.qm:{[S;I;o]n:#:'S;m:QS.SM;m:@[m;(I 0)+!(I 1)-I 0;{(x 0;x 1;x 2;!0)}];.[`QS.SM;();:;m];QS.sf[I 1;2]
 k:(3,(n 2)#2),((n 1)#1),(n 0)#0;j:0,(!n 2),(!n 1),!n 0;i:(I 2),QS.O0+,/,/'S 2 1 0
 .[`QS.SM;();,;,(k;j;i;o)]}
/ texts s joined by j between a and b, with the starts and ends of them in it
QS.jn:{[a;s;j;b]o:(#a)+0,-1_+\(#j)+#:'s;(a,(j/s),b;o;o+#:'s)}
/ where trees, names to trees (as text), with their clauses' places in it
QS.jw:{[L;ts]$[0=#ts;("()";!0;!0);1=#ts;QS.jn[",";,QS.sr[L;*ts];"";""];QS.jn["(";QS.sr[L]'ts;";";")"]]}
QS.jd:{[L;nt]n:{[L;x]$[`~x 0;QS.cn[L;x 1];x 0]}[L]'nt;t:{x 1}'nt
 $[1=#n;QS.jn["(,`",($*n),")!,";,QS.sr[L;*t];"";""];QS.jn["(",(,/"`",'$n),")!(";QS.sr[L]'t;";";")"]]}
/ delete's columns; names of unnamed columns (after their first column)
QS.del:{$[0=#x;"0#`";~&/{(`~x 0)&(`S~@x 1)&1=#x 1}'x;'`type;1=#x;",`",$**x[0]1;,/"`",'${**x 1}'x]}
QS.cn:{[L;t]$[(`S~@t)&(1=#t)&~t~,`i;*t;[n:QS.nms t;n:n@&~n in L,`i;n:n@&~QS.isf'n;$[#n;QS.dfn[t;*n];`x]]]}
QS.isf:{r:QS.fn x;.[`QS.NT;();,;,(x;r)];r}
QS.fn:{v:QS.gv x;$[v~(::);0;(@v)in`o`p`q`r`u`v`w`x]}
/ source text that builds tree t; the names in L are the lambda's, passed as their values
QS.sr:{[L;t]$[`S~@t;QS.sn[L;t];`A~@t;QS.sa[L;t];QS.sc t]}
QS.sn:{[L;t]$[1<#t;,/"`",'$t;(*t)in L;"(QS.k ",($*t),")";",`",$*t]}
QS.sa:{[L;t]$[0=#t;"()";1=#t;"(,",(QS.sc@*t),")";QS.sb[QS.lk t;"(",(";"/QS.sr[L]'t),")"]]}
QS.sb:{$[x;"(QS.gl",y,")";y]}
QS.lk:{(&/{x~*x}'x)&1=#?@:'x}
/ a constant as its display text when that reads back as the same value, else from a pool
QS.P:()
QS.sc:{$[x~QS.G;"QS.G";[t:`k x;$[x~.[{. x};,t;{QS.sc}];t;QS.pl x]]]}
QS.pl:{.[`QS.P;();,;,x];"(QS.P ",($-1+#QS.P),")"}
/ names of the innermost lambda around p: its parameters and the names it assigns
QS.lc:{[T;p]b:(T 4)p;$[b<1;0#`;QS.lc1[T;p;b]]}
QS.lc1:{[T;p;b]s:T 0;m:T 1;B:T 4;ob:&m&(s="{")&B=b;o:*|ob@&ob<p;cb:&m&(s="}")&B=b-1;c:*(cb@&cb>p),#s
 i:o+1;while[(i<c)&(s i)in" \t\r\n";i+:1]
 pr:$[(s i)="[";[j:i+1;while[(j<c)&~"]"=s j;j+:1];`$QS.tr'";"\QS.sub[s;i+1;j]];QS.imp[T;o;c]]
 pr,QS.asg[T;o;c]}
QS.imp:{[T;o;c]u:{[T;o;c;w]|/QS.own[T;o;c;QS.wd[T;w]]}[T;o;c]'("x";"y";"z");$[u 2;`x`y`z;u 1;`x`y;`x]}
/ which of the positions a lie in the lambda from o to c itself, not in a lambda inside it
QS.own:{[T;o;c;a]B:T 4;(a>o)&(a<c)&(B a)=B o}
/ names the lambda from o to c assigns, but not the column names of queries (after a comma,
/ by or the query word)
QS.asg:{[T;o;c]s:T 0;m:T 1;nc:T 3;a:&m&(s=":")&~(1_s,":")=":";a:a@&QS.own[T;o;c;a]&nc a-1
 ?,/QS.an1[T]'a}
QS.an1:{[T;a]s:T 0;nc:T 3;j:a;while[(j>0)&nc j-1;j-:1];n:QS.sub[s;j;a];k:j-1;while[(k>0)&(s k)in" \t";k-:1]
 $[("."in n)|~(*n)>"9";0#`;","=s k;0#`;QS.intl[T;j];0#`;|/{[s;k;w](w~s(1+k-#w)+!#w)&~QS.an s k-#w}[s;k]'("select";"exec";"update";"by");0#`;,`$n]}
/ whether position j lies in a table literal, ([k:..] c:..), at its own depth: its names are
/ column names. The opener around j is the last one at j's depth before it.
QS.intl:{[T;j]s:T 0;m:T 1;D:T 2;o:&m&(s in"([{")&D=D j;o:o@&o<j;$[#o;QS.tlo[s;*|o];0]}
QS.tlo:{[s;o]$["("=s o;"["=s QS.lb[s;o+1];"["=s o;[k:o-1;while[(k>0)&(s k)in" \t\r\n";k-:1];(k>-1)&"("=s k];0]}

/ ---- dotted temporal fields ---------------------------------------------------------------
/ c.f in a query, f a field name (time.minute, ts.date, d.year...), reads that field of c: the
/ tree reads `f$c through QS.fv; a column named after c alone is named f instead
QS.TF:`date`month`year`mm`dd`time`minute`second`hh`uu`ss
QS.fv:{x$y}
QS.df:{$[`S~@x;$[(2=#x)&(x 1)in QS.TF;(`QS`fv;x 1;1#x);x];(`A~@x)&1<#x;QS.df'x;x]}
/ the field read of column c in tree t, else c
QS.dfn:{[t;c]$[`A~@t;$[(3=#t)&(`QS`fv~*t)&(,c)~t 2;t 1;[r:{[c;u]QS.dfn[u;c]}[c]'1_t;r:r@&~r=c;$[#r;*r;c]]];c]}
