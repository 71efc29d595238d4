/ route_cases.k: the cases of the route harness (route_test.cpp). Every aggregate of the table
/ of aggregates, alone, all at once, beside a lambda and as exec, over value types with nulls,
/ key types, group counts and where clauses, through the route against the general path
/ (QS.FP 0), in memory and over a partitioned copy of the table. A result is the same when its
/ serialised bytes are; the labels of the others come back with their class.
H.SY:`$'"s",/:$'!50
H.VT:`long`int`short`bool`float`real`sym`char`date
/ values of type y from group ids g: nulls in group 1 and every 7th row; floats also -0.0 and
/ infinities
H.nl:{[v;g]@[v;&(g=1)|0=7!!#g;:;*0#v]}
H.fl:{$[13<#x;@[x;3 8 13;:;(-0.0;0w;-0w)];x]}
H.val:{[y;g]n:#g;$[y=`long;H.nl[(n?1000)-500;g];y=`int;`int$(n?2000)-1000;y=`short;`short$(n?200)-100;y=`bool;0=n?2
 y=`float;H.fl H.nl[(n?100.0)-50;g];y=`real;`real$H.nl[(n?100.0)-50;g];y=`sym;H.nl[H.SY n?50;g];y=`char;"abc" n?3;2020.01.01+n?100]}
/ keys of type y from group ids g (group 0 the null where the type has one; floats below 0 too,
/ whose bits are not in their order); `two: k with a
/ second key k2, `wide: the same over a range of k wider than the rows (so that their tuples
/ are folded over their sort), `expr: an expression of k; `twoj, `twod: k2 with a long or a
/ date k whose group 0 is the null
H.KT:`long`sym`int`short`date`char`float`two`expr`wide`twoj`twod
H.key:{[y;g]$[y=`long;@[g*7-3;&0=g;:;0N];y=`sym;@[H.SY g;&0=g;:;`];y=`int;`int$g;y=`short;`short$g;y=`date;2020.01.01+g;y=`char;"abcdefgh" 8!g;y=`float;0.5*g-2;y=`wide;250*g;y=`twoj;@[g*7-3;&0=g;:;0N];y=`twod;@[2020.01.01+g;&0=g;:;0Nd];g]}
H.BY:{$[x in`two`wide`twoj`twod;`k`k2!(,`k;,`k2);x=`expr;(,`k)!,({x};,`k);(,`k)!,,`k]}
/ a table of n rows over G groups (0: one a row): keys k, k2, values v, w (its nulls on other
/ rows than v's, so that a pair holds one or two), u for the wheres
H.tb:{[n;G;kt;vt]g:$[G;n?G;!n];+`k`k2`v`w`u!(H.key[kt;g];H.key[`sym;n?3];H.val[vt;g];|H.val[vt;g];n?100)}
/ the wheres: none, half the rows (the engines take them by a mask), two conditions, a tenth
/ (the engines take the rows kept), none kept
H.WH:(();,(>;,`u;50);((>;,`u;30);(<;,`u;80));,(<;,`u;10);,(>;,`u;1000))
/ the aggregates' trees: each row of the table over v (and w), whatever types it takes (those
/ it does not go the general way, which gives their value or their error), the sorted groups
/ (all, n# and n sublist of them), an expression of aggregates and count i, aggregates of
/ row-by-row expressions (of the columns, i and atoms) and a lambda that is one, and the counts
/ of distinct values (of a column, in a lambda, of an expression)
H.ts:{[vt]A:QS.AGL;T:{[f;na]$[na=2;(,f;,`w;,`v);(,f;,`v)]}'[A`name;A`nargs]
 T,(({x@>x};,`v);(#;2;({x@<x};,`v));(,`sublist;2;({x@>x};,`v));(%;(,`sum;,`v);(,`count;,`i));(,`count;,`i)),H.XT}
H.XT:((,`sum;(-;,`v;,`w));(,`avg;(*;2;,`v));(,`max;(+;,`v;,`i));(,`wavg;(+;,`u;1);(*;,`v;,`v));(,`count;(>;,`u;50));({sum x*x};,`v)
)
/ the counts of distinct values: of a column, in a lambda, of row-by-row expressions
H.DQ:(`p "#?v";`p "{#?x} w";`p "#?v+i";`p "count[?u>50]")
H.XT,:H.DQ
/ the columns of case k of the trees T: one alone, all at once, each beside a lambda, as exec
H.NC:{2+3*#x}
H.ca:{[T;k]n:#T;$[k<n;(,`r)!,T k;k=n;(`$"a",/:$!n)!T;k<1+2*n;`r`m!(T k-n+1;({x 1};,`w));T k-1+2*n]}
H.q:{[t;c;b;a].[?;(t;c;b;a);{(`err;x)}]}
H.gen:{[t;c;b;a].[`QS.FP;();:;0];r:H.q[t;c;b;a];.[`QS.FP;();:;1];r}
/ the class of results x and y: 0 the same bytes; 1 the same text in other bytes (storage
/ width of integers, the sign of NaN), which fails as 3 does; 2 floats within rounding; 3
/ different
H.cmp:{[x;y]$[(`ser x)~`ser y;0;(`k x)~`k y;1;H.fe[x;y];2;3]}
/ the class of case a: floats within rounding are a different answer
H.cl:{[a;x;y]r:H.cmp[x;y];$[2=r;3;r]}
H.fe:{$[x~y;1;~(@x)~@y;0;`F~@x;H.ff[x;y];(@x)in`m`M;$[H.fe[!x;!y];H.fe[.x;.y];0];(`A~@x)&(#x)=#y;&/H.fe'[x;y];0]}
H.ff:{$[(#x)=#y;&/(x=y)|((^x)&^y)|(1e-9*1+{x|-x}x)>{x|-x}x-y;0]}
/ the cases of table t by b (labelled l) that are not the same: (label, where, case; class)
H.t1:{[t;b;l;T;f]g:{[t;b;l;T;f;c]{[t;b;l;T;f;c;k]a:H.ca[T;k];r:H.cl[a;H.q[t;c;b;a];f[t;c;b;a]];$[r;,(l,(H.WH?,c),k;r);()]}[t;b;l;T;f;c]'!H.NC T}[t;b;l;T;f]
 ,/,/g'H.WH}
/ plan against the route taken: the engine plan shows for each aggregate of case (t;c;b;a)
/ against the engine that gave it when it runs (QS.TKN), () when they agree or the query fails
/ (on the general path too), else (plan; taken)
H.pk:{[t;c;b;a]p:.[{(QS.pn . x)`engine};,(t;c;b;a);{`err}];.[`QS.TKN;();:;,`none];r:H.q[t;c;b;a]
 $[(p~QS.TKN)|H.er r;();,(p;QS.TKN)]}
H.er:{$[`A~@x;$[2=#x;(`err)~*x;0];0]}
H.pt:{[t;b;l;T]g:{[t;b;l;T;c]{[t;b;l;T;c;k]r:H.pk[t;c;b;H.ca[T;k]];$[#r;,(l,(H.WH?,c),k;*r);()]}[t;b;l;T;c]'!H.NC T}[t;b;l;T]
 ,/,/g'H.WH}
/ every value type and group count of key type kt: the cases whose plan is not their route
H.plan1:{[n;kt],/,/{[n;kt;vt]{[n;kt;vt;G]H.pt[H.tb[n;G;kt;vt];H.BY kt;(n;G;kt;vt);H.ts vt]}[n;kt;vt]'1 5 0}[n;kt]'H.VT}
/ in memory, against the general path (f: how the other side runs)
H.run:{[n;G;kt;vt]H.t1[H.tb[n;G;kt;vt];H.BY kt;(n;G;kt;vt);H.ts vt;H.gen]}
/ the counts of distinct values alone over n rows in G groups (0: one a row), the table sorted
/ by k when o is 1 (each key's rows one run, found as such)
H.dt:{[o;n;G;kt;vt]t:H.tb[n;G;kt;vt];$[o;`k xasc t;t]}
H.dist:{[o;n;G;kt;vt]H.t1[H.dt[o;n;G;kt;vt];H.BY kt;(o;n;G;kt;vt);H.DQ;H.gen]}
H.dist1:{[o;n;kt],/,/{[o;n;kt;vt]{[o;n;kt;vt;G]H.dist[o;n;G;kt;vt]}[o;n;kt;vt]'1 5 0}[o;n;kt]'H.VT}
/ of many rows: each alone, over all rows and the half a where keeps
H.dbig:{[o;n;G;kt;vt]t:H.dt[o;n;G;kt;vt];b:H.BY kt
 ,/,/{[t;b;c]{[t;b;c;a]r:H.cl[a;H.q[t;c;b;a];H.gen[t;c;b;a]];$[r;,((#t;c;a);r);()]}[t;b;c]'{(,`r)!,x}'H.DQ}[t;b]'2#H.WH}
/ every value type and group count (1, 5, one a row) of key type kt: the cases not the same
H.key1:{[n;kt],/,/{[n;kt;vt]{[n;kt;vt;G]H.run[n;G;kt;vt]}[n;kt;vt]'1 5 0}[n;kt]'H.VT}
/ the counts of each class (1 2 3) among results r
H.cls:{c:$[#x;{x 1}'x;!0];(+/c=1;+/c=2;+/c=3)}

/ ---- partitioned ---------------------------------------------------------------------------
/ table t written under directory d as date partitions (rows split in three, a fourth empty)
/ and loaded as the partitioned table pt; its rows in memory as mt
H.SYM:`,H.SY
H.wr:{[d;p;t]f:d,"/",p,"/pt/";c:!+t;(,(f,".d";c;-1;0)),{[f;c;v]$[`S~@v;((f,$c);H.SYM?v;#H.SYM;0);((f,$c);v;-1;0)]}[f]'[c;.+t]}
H.db:{[d;t]n:#t;j:`long$(0;n%3;(2*n)%3);P:("2021.01.01";"2021.01.02";"2021.01.04";"2021.01.05")
 W:,/{[d;t;p;a;b]H.wr[d;p;t a+!b-a]}[d;t]'[P;j,n;(1_j),n,n];`wcq W,,((d,"/sym");H.SYM;-1;0)
 r:Q.dload d;{.[x;();:;y]}'[r 0;r 1];.[`mt;();:;Q.pread pt];}
/ the partition conditions before the others; one that keeps no row
H.PW:(();,(=;,`date;2021.01.02);,(>;,`date;2021.01.01);((within;,`date;2021.01.01 2021.01.02);(>;,`u;50));,(>;,`u;30);,(>;,`u;1000))
H.pq:{[c;b;a]H.q[`pt;c;b;a]}
H.pcl:{[c;b;a;x;y]H.cl[a;x;y]}
H.pg:{[c;b;a]H.gen[`mt;c;b;a]}
/ every case of the aggregates of value type vt by key type kt over the partitioned table
/ against the general path over the same rows in memory; and by the partition column, and by
/ nothing
H.prun:{[d;n;G;kt;vt]H.db[d;H.tb[n;G;kt;vt]];T:H.ts vt;B:(H.BY kt;(,`date)!,,`date;0b)
 ,/,/,/{[T;kt;vt;b]{[T;kt;vt;b;c]{[T;kt;vt;b;c;k]a:H.ca[T;k];r:H.pcl[c;b;a;H.pq[c;b;a];H.pg[c;b;a]];$[r;,((kt;vt;b;H.PW?,c;k);r);()]}[T;kt;vt;b;c]'!H.NC T}[T;kt;vt;b]'H.PW}[T;kt;vt]'B}

/ every case over the partitioned table whose plan is not its route; without infinities, where
/ the variances per partition decline at run time (a group's average infinite, which the route
/ cannot know before reading the rows)
H.pplan:{[d;n;G;kt;vt]t:H.tb[n;G;kt;vt];t[`v]:H.ni t`v;t[`w]:H.ni t`w;H.db[d;t];T:H.ts vt;B:(H.BY kt;(,`date)!,,`date;0b)
 ,/,/,/{[T;kt;vt;b]{[T;kt;vt;b;c]{[T;kt;vt;b;c;k]r:H.pk[`pt;c;b;H.ca[T;k]];$[#r;,((kt;vt;b;H.PW?,c;k);*r);()]}[T;kt;vt;b;c]'!H.NC T}[T;kt;vt;b]'H.PW}[T;kt;vt]'B}

/ ---- many rows with nulls -----------------------------------------------------------------
/ tables of n rows over G groups, nulls among the keys (group 0 keyed by the null: long, int
/ or symbol) and among the values v and the weights w (w's nulls on other rows than v's, so
/ that a pair holds one or two), no infinities (which the exact float sums decline; H.bigi keeps
/ them), where the engines of many rows take them: each plain aggregate alone, those gmany
/ takes all at once, all at once, with and without a where, and the sorted groups, against the
/ general path
/ H.BA: every row of the table of aggregates over v (two columns: w and v), then the sorted
/ groups (n# and n sublist)
H.AT:{[f;na]$[na=2;(,f;,`w;,`v);(,f;,`v)]}
H.AR:{(`$"a",/:$x)!H.AT'[x;QS.ar[;`nargs]'x]}
H.BA:H.AR[QS.AN],`t`sl!((#;2;({x@>x};,`v));(,`sublist;3;({x@<x};,`v)))
/ the rows of the table engine e takes (of one column, or all)
H.ON:{[e]QS.AN@&{[e;x]e in x}[e]'QS.AGL`engines}
H.nk:{[kt;g]$[kt=`int;`int$H.key[`long;g];H.key[kt;g]]}
H.ni:{$[`F~@x;@[x;&(x=0w)|x=-0w;:;0.5];x]}
/ the names of H.BA whose word gmany takes
H.BM:{(!H.BA)@&{$[`S~@*x;`gmany in QS.ar[**x;`engines];0]}'.H.BA}0
H.big:{[n;G;kt;vt]H.bg[n;G;kt;vt;H.ni]}
H.bigi:{[n;G;kt;vt]H.bg[n;G;kt;vt;{x}]}
/ longs past 2^53 (each a multiple of 2^53 + 1, the largest magnitudes at the top), which an
/ average adds as the floats they convert to
H.bigl:{[n;G;kt]H.bg[n;G;kt;`long;{@[@[x*9007199254740993;&^x;:;0N];0 1 2;:;9223372036854775807 -9223372036854775807 9223372036854775806]}]}
H.bg:{[n;G;kt;vt;f]g:n?G;t:+`k`v`w`u!(H.nk[kt;g];f H.val[vt;g];f@|H.val[vt;g];n?100);b:(,`k)!,,`k
 A:(H.BM#H.BA;-1_H.BA),{(,x)!,H.BA x}'!H.BA
 ,/,/{[t;b;A;c]{[t;b;c;a]r:H.cl[a;H.q[t;c;b;a];H.gen[t;c;b;a]];$[r;,((#t;c;a);r);()]}[t;b;c]'A}[t;b;A]'2#H.WH}

/ ---- window joins -------------------------------------------------------------------------
/ quotes of n rows over G symbols (times ascending within each symbol, many equal), values v of
/ type vt with nulls as H.val makes them; trades of m rows, in time order within each symbol
/ so that their windows move along the quotes
H.WN:H.ON`wj
H.wq:{[n;m;G;vt]g:n?G;q:`sym`time xasc([]sym:H.SY g;time:n?100;v:H.val[vt;g]);t:`sym`time xasc([]sym:H.SY m?G;time:m?100);(q;t)}
H.wa:{[q;f]((,q),{(x;`v)}'f)}
H.wj:{[j;w;t;a].[j;(w;`sym`time;t;a);{(`err;x)}]}
/ each aggregate the builtin takes (the words of the table's rows of wj) against the same word
/ as a projection, which goes window by window the general way, through wj or wj1 (j) over
/ windows of d about each trade: (label; class) of the columns not the same. The builtin's
/ integer columns are longs where the words give the windows' atoms squeezed (the same text in
/ other bytes), so only other values count
H.w1:{[x;j;d;l]q:x 0;t:x 1;w:((t`time)-d;d+t`time);F:QS.gv'H.WN;L:{{x y}[x]}'F
 r:H.wj[j;w;t;H.wa[q;F]];g:H.wj[j;w;t;H.wa[q;L]];c:$[H.er r;,H.cl[0;r;g];H.cl[0]'[.+r;.+g]]
 ,/{[l;c;i]$[c>1;,(l,i;c);()]}[l]'[c;!#c]}
/ every value type, with and without the prevailing quote, over windows of one time, a few
/ rows, many rows and the whole group
H.wrun:{[n;m;G],/,/{[n;m;G;vt]x:H.wq[n;m;G;vt];,/{[x;vt;d](H.w1[x;wj;d;(vt;d;`wj)],H.w1[x;wj1;d;(vt;d;`wj1)])}[x;vt]'0 3 20 300}[n;m;G]'`long`int`short`bool`float`real`char}
