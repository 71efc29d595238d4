/ korvi.k: the core of the standard library, loaded first: the comparison, composition and
/ signal words that the parser's rewrites name, the table helpers the engine calls (cols,
/ unkey, xkey), the each registry and kofmt, the tabular display of tables and dicts.

/ Q.words: the library's public words, each module adding the root names it defines for its
/ users (its helpers live in namespaces, and the hooks the engine calls, kofmt qew qewf qrw qrwf
/ qfsel qfupd qvalue qcst, are left out). Once the library has loaded, assigning one of them
/ at the root fails with 'assign.
Q.words:`aj`aj0`avg`cols`count`cross`dev`ej`except`first`ij`insert`inter`last`lj`max`med`min
Q.words,:`cor`cov`pj`scov`sdev`sum`svar`uj`union`unkey`var`wavg`wj`wj1`wsum`xasc`xbar`xcol`xcols`xdesc`xkey

/ x>=y, x<=y and x<>y
Q.ge:{~x<y}
Q.le:{~x>y}
Q.ne:{~x=y}
/ '[f;g]: f after g
Q.cmp:{{x y z}[x;y]}
/ 'x: raise the error named by x (a symbol or text): looking up a name that the empty
/ namespace Q.E never holds fails with an error named by that name
Q.sn:{$[`s~@x;x;|/(@x)=`c`C;. "`",`k$[1=#x;*x;x];`type]}
Q.sig:{. `Q`E,Q.sn x}

/ drop the first x items of y (x at least 0)
Q.dr:{y@x+!0|(#y)-x}
/ text x padded with blanks to width y
Q.pad:{x,(," ")@&0|y-#x}

/ column names of a table, keyed table or partitioned table
cols:{$[`M~@x;!x;`m~@x;$[`M~@!x;(!!x),!.x;Q.ispt x;Q.pcols x;'`type];'`type]}
/ the plain table of a keyed table (a partitioned table read whole); a plain table as it is
unkey:{$[`m~@x;$[`M~@!x;+((!!x),!.x)!(.!x),..x;Q.ispt x;Q.pread x;x];x]}
/ y keyed on the columns x (a name or a list of names)
/ table x with the rows y appended (a name updates the global and gives the new row indices)
Q.ins:`ins[::]
insert:{[t;r]Q.ins[t;r]}
xkey:{kc:$[`s~@x;,x;x];t:unkey y;c:!t;vc:c@&~{|/x=y}[kc]'c;(+kc!t kc)!+vc!$[#vc;t vc;()]}

/ the each registry: lambdas that ' applies through qewf instead
qew:()
qewf:{[i;y](qew i)'y}

/ kofmt: the display lines of a table, keyed table or dict
Q.R:100
/ text of one cell: a symbol by its name, text as it stands, anything else its display text
Q.ct:{$[`s~@x;Q.dr[1;`k x];`C~@x;x;`c~@x;,x;`k x]}
/ lines of a table: header, dashes, one line per row (at most Q.R, then ".."); the last
/ column is padded too when p is set
Q.tb:{[t;p]n:#t;m:$[n>Q.R;Q.R;n];c:!t
 cs:$[m;{Q.ct'x}'{x@!y}[;m]'.t;{()}'c]
 h:Q.ct'c
 w:{|/#:'x}'(,:'h),'cs
 pw:$[p;w;w*~(!#w)=(#w)-1]
 r:$[m;{" "/x}'+{Q.pad[;y]'x}'[cs;pw];()]
 l:(" "/Q.pad'[h;pw];(,"-")@&(+/w)+(#w)-1),r
 $[n>m;l,,"..";l]}
/ lines of a keyed table: key columns, "| ", value columns; with every column a key, the key
/ columns and "|"
Q.kt:{$[$[`M~@.x;#!.x;1];(Q.tb[!x;1]),'"| ",/:Q.tb[.x;0];Q.tb[!x;1],\:"|"]}
/ lines of a dict: "key| value", keys padded to the widest (at most Q.R, then "..")
Q.dl:{n:#x;m:$[n>Q.R;Q.R;n];i:!m
 kt:Q.ct'(!x)@i;w:|/#:'kt
 l:Q.pad'[kt;w],'"| ",/:{$[`s~@x;Q.dr[1;`k x];`k x]}'(.x)@i
 $[n>m;l,,"..";l]}
kofmt:{$[`M~@x;Q.tb[x;0];`m~@x;$[`M~@!x;Q.kt x;Q.ispt x;Q.tb[Q.phead x;0];#x;Q.dl x;,`k x];,`k x]}

/ ---- aggregates: nulls (0N, NaN and the other typed nulls) are left out; an empty or
/ all-null vector gives 0 for sum, 0W/0w for min, -0W/-0w for max and 0n for avg, med, var,
/ dev. A table gives a dict of one aggregate per column, a dict or keyed table aggregates
/ its values, an atom stands for itself (min 0N is 0N).
Q.agg:{[f;x]$[`M~@x;(!x)!f'.x;`m~@x;Q.agg[f;.x];f x]}
/ the items of x that are not null, as a list (a general list as it is)
Q.nnv:{$[`A~@x;x;v@&~^v:(),x]}
/ the fold first, the nulls left out only when it meets one (a float fold that meets NaN
/ gives NaN; the long minimum of a vector holding 0N is 0N); -0.0 counts as 0.0, so no
/ float minimum, maximum or sum is ever -0.0; a general list folds item by item
Q.aflt:{[f;x]r:f x;$[`A~@x;r;[r:$[^r;f Q.nnv x;r];$[`F~@x;0.0+r;r]]]}
Q.amin:{$[(*$@x)<"a";Q.aflt[&/;x];x]}
Q.amax:{$[(*$@x)<"a";Q.aflt[|/;x];x]}
Q.asum:{$[`F~@x;Q.aflt[+/;x];+/x]}
/ the average of no values is the null 0n (a division 0.0%0 gives a NaN of the other sign); a
/ tiny negative sum over the count that rounds to zero is 0.0, as no float average is -0.0
Q.avn:{[s;n]$[n;0.0+s%n;0n]}
Q.aavg:{$[`F~@x;[r:+/x;$[^r;[v:Q.nnv x;Q.avn[+/v;#v]];Q.avn[r;#x]]];+/^x;[v:Q.nnv x;Q.avn[+/0.0+v;#v]];Q.avn[+/0.0+x;#x]]}
Q.amed:{v:Q.nnv x;n:#v;$[n;[s:v@<v;0.0+0.5*(0.0+s@`fdv(n-1;2))+s@`fdv(n;2)];0n]}
Q.avar:{v:Q.nnv x;n:#v;$[n;[d:v-(+/0.0+v)%n;(+/d*d)%n];0n]}
sum:{Q.agg[Q.asum;x]}
count:{#x}
avg:{Q.agg[Q.aavg;x]}
min:{Q.agg[Q.amin;x]}
max:{Q.agg[Q.amax;x]}
first:{*x}
last:{$[(*$@x)<"a";$[#x;x@-1+#x;*x];*|x]}
med:{Q.agg[Q.amed;x]}
var:{Q.agg[Q.avar;x]}
dev:{Q.agg[{%Q.avar x};x]}
/ sample variance and deviation: the squares about the mean over one less than the values
/ (0n for one value)
Q.asvr:{v:Q.nnv x;n:#v;$[n;[d:v-(+/0.0+v)%n;(+/d*d)%n-1];0n]}
svar:{Q.agg[Q.asvr;x]}
sdev:{Q.agg[{%Q.asvr x};x]}
/ covariance, sample covariance and correlation of x and y over the pairs without a null,
/ from their co-moments (sum of the products of the deviations, sums of their squares, pairs);
/ 0n without a pair (scov: without two)
Q.CT:`I`F
Q.cvm:{[x;y]x:(),x;y:(),y;$[&/(@:'(x;y))in Q.CT;`cvm(x;y);`cvm(0.0+x;0.0+y)]}
cov:{r:Q.cvm[x;y];0.0+(r 0)%r 3}
scov:{r:Q.cvm[x;y];$[r 3;0.0+(r 0)%-1+r 3;0n]}
cor:{r:Q.cvm[x;y];0.0+(r 0)%%(r 1)*r 2}
/ weights x, values y: the pairs holding a null are left out; wmul multiplies float and
/ integer vectors in one pass and flags a NaN product, which sends the sum the general way.
/ The average is a float, so no product or sum of weights may wrap: see Q.wf
wsum:{r:`wmul(x;y);$[()~r;Q.asum x*y;r 1;Q.asum r 0;+/r 0]}
wavg:{x:Q.wf[x;y];r:`wmul(x;y);Q.nn0 $[$[()~r;1;r 1];Q.wavg[x;y];(+/r 0)%+/x]}
/ a NaN of a division (no pairs, or weights that cancel) as the null 0n, and -0.0 (a zero sum
/ over negative weights) as 0.0
Q.nn0:{$[`f~@x;$[^x;0n;0.0+x];`F~@x;0.0+@[x;&^x;:;0n];x]}
/ weights x of values y for an average: integer weights of integer values, and integer weights
/ whose sum could leave 64 bits, as floats; others keep their exact integer sum
Q.wf:{[x;y]$[~(@x)in`i`I;x;(@y)in`i`I;`float$x;~`I~@x;x;9e18>(#x)*`float$|/(max x;-min x);x;`float$x]}
Q.wavg:{m:~(^x)|^y;(Q.asum(x*y)@&m)%Q.asum $[(*$@x)<"a";x@&m;x*+/m]}

/ ---- sets: x except y and x inter y keep x's order and repeats; x union y is distinct
except:{x:(),x;x@&~x in y}
inter:{x:(),x;x@&x in y}
union:{?(),x,y}
/ x cross y: every pair of an item of x and an item of y, x's items the outer loop (pairs
/ join, so a cross of a cross gives triples); of two tables, every row of x joined with each
/ row of y. Dicts and keyed tables, or a table with a list: 'type
cross:{t:`M=@:'(x;y);$[|/`m=@:'(x;y);'`type;&/t;Q.crs[x;y];|/t;'`type;Q.crs[(),x;(),y]]}
Q.crs:{[x;y]n:#y;k:!n*#x;i:$[n;`fdv(k;n);k];j:$[n;n!k;k]
 $[`M~@x;Q.jcat[x i;y j];#k;x[i],'y j;()]}
/ y rounded down to a multiple of x: floats through floor, temporal values through their
/ count of units, integers by floor division. A temporal width counts in the units of y
/ (00:05:00.000 of a timestamp is 300000000000 nanoseconds); one that is no whole number of
/ them, or a month against another type, does not fit: 'type
Q.tmp:`D`T`N`H`J`Y`E`d`t`n`h`j`y`e
xbar:{$[|/`F`f=\:@y;(0.0+x)*_y%x;|/`F`f=@x;x*_y%x;|/Q.tmp=@y;Q.xbt[Q.xw[x;y];y];x*`fdv(y;x)]}
/ (timestamps and timespans: y-(v-u*q) is u*q in their wrapping 64-bit storage, nulls kept;
/ vectors of every kind by tbar, which gives what these give in one pass)
Q.xbt:{[x;y]$[(@y)in`D`T`N`H`J`Y`E;`tbar(`j$x;y);(@y)in`n`e;Q.mk[Q.tlt y;u*`fdv(`j$y;u:`j$x)];[v:`j$y;y-v-u*`fdv(v;u:`j$x)]]}
Q.xw:{[x;y]a:Q.tlt x;b:Q.tlt y;$[(" "=a)|a=b;x;~&/(a,b)in!Q.tun;'`type
 [w:(`j$x)*Q.tun a;u:Q.tun b;$[w=u*`fdv(w;u);`fdv(w;u);'`type]]]}

/ signal the first of the names c that is no column of table t (plain or keyed)
Q.chk:{[t;c]m:c@&~c in cols t;$[#m;'*m;::]}

/ ---- sorting tables: c xasc t and c xdesc t order the rows by the columns c (the first,
/ ties by the next...) keeping equal rows in their order; a symbol t names a global, which
/ is sorted in place and its name given back. xasc marks the first sort column sorted.
/ The permutation comes from xs (temporal columns as their counts of units); what it
/ declines is graded column by column, last to first, with the stable grades < and >.
Q.xkey:{$[|/Q.tmp=@x;`tjn x;x]}
Q.xperm:{[cl;d]r:`xs(Q.xkey'cl;d);$[()~r;Q.xgrade[cl;d];r]}
Q.xgrade:{[cl;d]{[d;i;c]i@$[d;>c i;<c i]}[d]/[!#*cl;|cl]}
Q.sattr:{.[{`s#x};,x;{[x;e]x}[x]]}
Q.sort:{[c;t;d]
 $[`s~@t;[.[t;();:;Q.sort[c;. t;d]];t];
  `m~@t;(!!t) xkey Q.sort[c;unkey t;d];
  [c:(),c;Q.chk[t;c];r:$[#c;t@Q.xperm[t c;d];t];$[d|~#c;r;@[r;*c;Q.sattr]]]]}
xasc:{Q.sort[x;y;0]}
xdesc:{Q.sort[x;y;1]}
/ x xcol t: the first columns renamed to the names x, or renamed by the dict x (old!new);
/ x xcols t: the columns x moved to the front
xcol:{$[`m~@y;[n:#!!y;r:xcol[x;unkey y];(n#!r) xkey r];
 [c:!y;+($[`m~@x;c^x c;x,(#x)_c])!.y]]}
xcols:{x:(),x;Q.chk[y;x];$[`m~@y;(!y)!xcols[x@&x in !.y;.y];(x,c@&~(c:!y) in x)#y]}

/ ---- joins. A keyed right table is found by the rows of its key columns in the left table
/ (the missing rows index past its end, which gives typed nulls).
Q.jkd:{$[`m~@x;`M~@!x;0]}
/ the columns kc of table t, as a list
Q.jcols:{[t;kc]{x y}[t]'kc}
/ n items of the null of column c's type
Q.jnul:{[c;n]a:c@#c;$[(*$@a)<"a";n#,a;n#a]}
/ the row of the key table k holding each row of t's columns of the same names (#k: none)
Q.jfind:{[k;t]c:!k;Q.chk[t;c];$[1=#c;(k c 0)?t c 0;k?c#t]}
/ names x with each repeat given the smallest numeric suffix no other name holds (v v1 v2)
Q.un:{$[(#x)=#?x;x;[r:x;i:0;do[#x;if[(x i)in i#r;k:1;while[(c:`$($x i),$k)in r;k+:1];r[i]:c];i+:1];r]]}
/ names x made unique as Q.un does, a name in t renamed too, and no suffix taking a name in s
Q.unx:{[t;s;x]r:x;i:0;do[#x;if[(x i)in(i#r),t;k:1;while[(c:`$($x i),$k)in r,s;k+:1];r[i]:c];i+:1];r}
/ the columns of table y joined to table x, y's winning where both hold a name (through the
/ column dicts: one step per column, not per row)
Q.jcat:{+(+x),+y}
/ x with the columns of n joined: n's values at the rows w, x's own elsewhere for a column
/ both hold (n's typed nulls elsewhere for the others)
Q.jmerge:{[x;n;w]Q.jcat[x]$[(#w)=#x;n;Q.jkeep[x;w]/[n;!n]]}
Q.jkeep:{[x;w;n;c]$[c in !x;@[n;c;:;@[x c;w;:;(n c)w]];n]}
/ t with the columns c it lacks, as typed nulls of the columns of o
Q.jpad:{[t;c;o]{[o;t;c]$[c in !t;t;@[t;c;:;Q.jnul[o c;#t]]]}[o]/[t;c]}
/ codes of equal key tuples, the same in a and b (lists of key columns): per column the rows
/ of the distinct values of a's column (a miss in b past them); tuples folded a column at a
/ time, the pair of codes made one and numbered again; finally moved past 2^32 so that both
/ are stored as longs (wjb wants key columns of one storage)
Q.jcode1:{[a;b]u:?a;(u?a;u?b)}
Q.jcode2:{[p;c]r:1+(|/c 0)||/c 1;Q.jcode1[(c 0)+r*p 0;(c 1)+r*p 1]}
Q.jcodes:{[a;b]4294967296+Q.jcode2/[Q.jcode1[*a;*b];1_Q.jcode1'[a;b]]}
/ the pairs (rows of b; rows of a) of equal key tuples, ordered by b's rows then a's (a and b
/ lists of key columns): ejx on one key column, else on codes of the tuples, else through
/ the groups of a's codes
Q.jpair:{[a;b]r:$[1=#a;`ejx(*a;*b);()];$[()~r;[cd:Q.jcodes[a;b];Q.jpcd[cd 0;cd 1]];r]}
Q.jpcd:{[a;b]r:`ejx(a;b);$[()~r;Q.jpgrp[a;b];r]}
Q.jpgrp:{[a;b]g:=a;k:!g;gi:k?b;j:&gi<#k;$[#j;[rw:(.g)gi j;(j@&#'rw;,/rw)];(!0;!0)]}

/ x lj y: every row of x with the value columns of the keyed y at its key (a miss keeps x's
/ own value of a column both hold, typed nulls for y's others); x ij y: only the rows found,
/ y's values winning; x pj y: y's values added, 0 for a miss or a null. Every route takes the
/ first row of y that holds a key.
lj:{$[Q.jkd x;(!!x) xkey unkey[x] lj y;~Q.jkd y;'`type;
 [k:!y;v:.y;$[#!v;Q.jlm[x;v;Q.jrow[k;x];#k];x]]]}
ij:{$[Q.jkd x;(!!x) xkey unkey[x] ij y;~Q.jkd y;'`type;
 [k:!y;p:Q.jfx[k;x;.y];$[()~p;[i:Q.jfind[k;x];w:&i<#k;Q.jcat[x w;(.y)i w]];Q.jcat[x p 0;(.y)p 1]]]]}
/ one integer or symbol key column k found in x by the equi-join positions, each row of x with
/ the first row of k holding its key: (x's rows found, ascending; their rows of k); () for
/ other keys
Q.jfx:{[k;x;v]c:!k;Q.chk[x;c];$[(1=#c)&(#!v)&Q.jek[a:k c 0;b:x c 0];`ejx(a;b;1);()]}
Q.jek:{[a;b]$[((@a)in`I`J)&(@b)in`I`J;1;(`S~@a)&`S~@b]}
/ Q.jfind through the equi-join index for one integer or symbol key column
Q.jrow:{[k;t]c:!k;Q.chk[t;c];r:$[(1=#c)&Q.jek[a:k c 0;b:t c 0];`ejx(a;b;2);()];$[()~r;Q.jfind[k;t];r]}
/ x lj v at the rows i of v (m: v's count, a miss): a column both hold is x's with v's values
/ where found, merged in one pass by ljm (amended where it declines); v's others gathered, the
/ misses past v's end giving typed nulls
Q.jlm:{[x;v;i;m]c:!v;Q.jcat[x;+c!{[x;v;i;m;c]$[c in !x;Q.jm1[x c;v c;i;m];(v c)i]}[x;v;i;m]'c]}
Q.jm1:{[a;b;i;m]r:`ljm(i;b;a);$[()~r;[w:&i<m;@[a;w;:;b i w]];r]}
pj:{$[Q.jkd x;(!!x) xkey unkey[x] pj y;~Q.jkd y;'`type;
 [n:(.y)Q.jfind[!y;x];{[n;x;c]@[x;c;:;$[c in !x;x c;0]+0^n c]}[n]/[x;!n]]]}
/ x uj y: plain tables give x's rows then y's over the columns of both (typed nulls where one
/ lacks a column); keyed tables give x's rows updated by y's rows of the same key, then y's
/ new keys
uj:{$[Q.jkd x;$[Q.jkd y;Q.ujk[x;y];'`type];Q.jkd y;'`type;
 [c:?(!x),!y;(c#Q.jpad[x;c;y]),c#Q.jpad[y;c;x]]]}
Q.ujk:{[x;y]a:unkey x;b:unkey y;yc:!b;c:?(!a),yc;a:c#Q.jpad[a;c;b];b:c#Q.jpad[b;c;a]
 i:Q.jfind[!x;b];m:&i<#a
 a:{[b;i;m;a;c]@[a;c;:;@[a c;i m;:;(b c)m]]}[b;i;m]/[a;yc]
 (!!x) xkey a,b@&~i<#a}
/ f of the plain table of t, keyed again as t is
Q.lkey:{[f;t]$[Q.jkd t;(!!t) xkey f unkey t;f t]}
/ ej[c;x;y]: every pair of rows of x and y equal on the columns c, in x's row order and then
/ y's; y's other columns join x's, winning where both hold a column (keyed tables are taken
/ by their rows)
Q.ej:{[c;x;y]c:(),c;Q.chk[x;c];Q.chk[y;c];p:Q.jpair[Q.jcols[y;c];Q.jcols[x;c]]
 Q.jcat[x p 0;(c _ y)p 1]}
ej:{[c;x;y]Q.ej[c;unkey x;unkey y]}

/ as-of joins: aj[c;t;q] gives each row of t the last row of q with t's values of the key
/ columns (c but its last item) whose time (the last column of c) is not after t's; q's other
/ columns join t as in lj. aj0 gives the time of q's row instead of t's. q must lie in runs of
/ one key each with times rising inside; otherwise it is ordered by keys and time. A keyed t
/ gives a keyed result; a keyed q is taken by its rows.
/ the run bounds (starts;ends) in the right key columns rk of each row of the left ones lk:
/ wjb, else wjb of the codes of the key tuples; no key columns: all n rows see all of rt.
/ The empty list when a key stands in two runs.
Q.ajgrp:{[rk;lk;rt;n]$[#rk;[b:`wjb(rk;lk);$[()~b;Q.ajgcd[rk;lk];b]];(n#0;n##rt)]}
Q.ajgcd:{[rk;lk]cd:Q.jcodes[rk;lk];`wjb(,cd 0;,cd 1)}
/ (the order of q's rows, 0N for q as it stands; starts; ends) of t's rows in q's key runs:
/ ajs checks the times inside the runs, wjb that each key has one run (when wjb declines one
/ symbol key column, codes of it would not be in runs either: q is sorted at once)
Q.ajsym:{$[1=#x;`S~@*x;0]}
Q.ajrun:{[kc;tc;t;q]rk:Q.jcols[q;kc];lk:Q.jcols[t;kc];rt:q tc
 g:$[~`ajs(rk;rt;1);();Q.ajsym rk;`wjb(rk;lk);Q.ajgrp[rk;lk;rt;#t]]
 $[()~g;[pm:Q.xperm[rk,,rt;0];g:Q.ajgrp[rk@\:pm;lk;rt pm;#t];(pm;g 0;g 1)];(0N;g 0;g 1)]}
/ the row of q for each row of t, 0N where none
Q.ajrows:{[kc;tc;t;q]r:Q.ajrun[kc;tc;t;q];pm:r 0;rt:$[0N~pm;q tc;(q tc)pm]
 p:`aj(rt;t tc;r 1;r 2);$[0N~pm;p;pm p]}
Q.aj:{[c;t;q;z]c:(),c;Q.chk[t;c];Q.chk[q;c];kc:-1_c;p:Q.ajrows[kc;*|c;t;q]
 Q.jmerge[t;($[z;kc;c]_q)p;&~^p]}
aj:{[c;t;q]Q.lkey[Q.aj[c;;unkey q;0];t]}
aj0:{[c;t;q]Q.lkey[Q.aj[c;;unkey q;1];t]}

/ window joins: wj[w;c;t;(q;(f;col);...)] aggregates, for each row of t, col over the rows of
/ q with t's keys whose times lie within the row's window (w: starts;ends), starting at the
/ row that prevails at the window start; wj1 takes the window alone. Each (f;col) gives a
/ column named col. first last min max sum avg count of integer and float columns (count of
/ any column, first and last of any vector) run in the builtin wj; other functions and
/ columns go window by window. A name given twice is made unique as in queries (p, p1).
/ the builtin's code of function x, the table's (wjc: 0 first 1 last 2 min 3 max 4 sum 5 avg
/ 6 count), -1 for another function
Q.wjc:{c:QS.AGL`wjc;i:&(c>-1)&{x~y}[x]'QS.AF;$[#i;c@*i;-1]}
Q.wj:{[w;c;t;a;pv]c:(),c;ag:1_a;Q.chk[t;c];Q.chk[*a;c,ag@\:1]
 tc:*|c;r:Q.ajrun[-1_c;tc;t;*a];q:$[0N~r 0;*a;(*a)r 0]
 Q.jcat[t]@+(Q.unx[!+t;!+t;ag@\:1])!Q.wjag[(q tc;0;0;w 0;w 1;r 1;r 2;pv);q;ag]}
/ the aggregate columns, in the order of ag; b the wj argument with its columns and codes
/ left to fill. first and last of other vectors index them at the builtin's first and last
/ row numbers.
Q.wjag:{[b;q;ag]v:q@ag@\:1;k:Q.wjc'ag@\:0;n:(@'v)in`I`F
 f:&(k=6)|(k>=0)&n;e:&(k in 0 1)&~n|`A=@'v;s:&~(!#ag)in f,e
 (Q.wjfast[b;v f;k f],Q.wjfl[b;#q;v e;k e],Q.wjgen[b;#q;ag[s]@\:0;v s])@<f,e,s}
Q.wjfl:{[b;n;v;k]$[#k;{x y}'[v;`wj@@[b;1 2;:;((#k)#,!n;k)]];()]}
/ the builtin's aggregates at the storage that each window's atoms squeezed give them: integers
/ at the narrowest width, no rows the vector of the aggregate over no values (the table's e0);
/ a float minimum or maximum is never -0.0
Q.wjfast:{[b;v;k]$[#k;Q.wjnw'[`wj@@[b;1 2;:;(v;k)];k;(k in 2 3)&(@'v)=`F];()]}
Q.wjnw:{[r;k;z]$[z;0.0+r;~`I~@r;r;#r;`nrw r;0#,(QS.AGL`e0)@(QS.AGL`wjc)?k]}
/ the window of each row as the first row (the first of the row numbers) and a count, each
/ function f applied to its column's items there; with no left rows the column has the type
/ of f's result over an empty window (() when f fails there)
Q.wjgen:{[b;n;fs;v]$[#fs;Q.wjwin[b;n;fs;v];()]}
Q.wjwin:{[b;n;fs;v]ix:`wj@@[b;1 2;:;(2#,!n;0 6)];iw:{x+!y}'[ix 0;ix 1]
 {[iw;f;v]$[#iw;f'v iw;@[{0#,x y}[f];v@!0;{()}]]}[iw]'[fs;v]}
wj:{[w;c;t;a]Q.lkey[Q.wj[w;c;;@[a;0;unkey];1];t]}
wj1:{[w;c;t;a]Q.lkey[Q.wj[w;c;;@[a;0;unkey];0];t]}
