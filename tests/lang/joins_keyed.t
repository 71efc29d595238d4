-- lj and ij on one integer or symbol key column (found by the equi-join positions) give the
-- answers of the row finder: the same rows, column order, types, nulls for unmatched rows in
-- lj, x's own values of shared columns where unmatched, keyed results; over key types (short,
-- int, long, symbol, with repeats and nulls in x), value types, all found / some / none
> lj0:{[x;y]k:!y;i:Q.jfind[k;x];Q.jmerge[x;(.y)i;&i<#k]}
> ij0:{[x;y]k:!y;i:Q.jfind[k;x];w:&i<#k;Q.jcat[x w;(.y)i w]}
> n:1300000;ks:(1+!20;`int$1+!20;1000000000000+!20;`$("k",)'$!20)
> mk:{[kc]v:(#kc)?1000;([k:kc]a:(#kc)?100.0;b:`$("s",)'$(#kc)?5;s:(#kc)#("ab";"c");id5:v)}
> xt:{[kc;n]([]k:n?kc;id5:n?100;c:n?10.0)}
> chk:{[kc;m;n]x:xt[$[m<0;10_kc;kc];n];y:mk[(m|-m)#kc];r:((x lj y)~lj0[x;y];(x ij y)~ij0[x;y]);$[&/r;1;r]}
> cases:,/{[kc]{[kc;m](kc;m)}[kc]'1 5 20 -5}'ks
> &/{chk[x 0;x 1;n]}'cases
1
> &/{chk[x 0;x 1;37]}'cases
1
-- nulls in the probe column stay unmatched (the keys hold none); shared column id5 merged
> x:([]k:1 0N 3 2;id5:10 20 30 40);y:([k:1 2 5]id5:7 8 9;z:`a`b`c)
> x lj y
k  id5 z
--------
1  7   a
0N 20  
3  30  
2  8   b
> x ij y
k id5 z
-------
1 7   a
2 8   b
> (x lj y)~lj0[x;y]
1
-- keyed x keeps its keys; a left table without the key column is 'k
> (`k xkey x) lj y
k | id5 z
--| -----
1 | 7   a
0N| 20  
3 | 30  
2 | 8   b
> ([]j:1 2) lj y
'k
 ([]j:1 2) lj y
           ^

-- a key y holds in several rows: every route takes its first row, as the row finder does; one
-- key column (the equi-join route for integers, bools and symbols, the row finder for the
-- others) against the same tables keyed by two columns, and against lj0 and ij0; nulls among
-- the keys of both tables
> y:`k xkey ([]k:`a`a`b;v:1 2 3);x:([]k:`a`b`c;w:10 20 30)
> x lj y
k w  v
-------
a 10 1
b 20 3
c 30 0N
> x ij y
k w  v
------
a 10 1
b 20 3
> kcs:(1 2 3 0N 7 9;`int$1 2 3 0N 7 9;1 2 3 0 7 9h;`a`b`c``dd`eee;2000.01.01 2000.01.02 0Nd 2000.03.01 2001.01.01 1999.12.31;"abc de")
> kcs,:(12:00:00.000 0Nt 01:00:00.000 02:00:00.000 03:00:00.000 04:00:00.000;1.5 2.5 0n -0.5 7.0 9.0;0101b)
> kcs,:,2000.01.01D01:00:00 2000.01.01D02:00:00 0Np 2000.01.01D03:00:00 2000.01.01D04:00:00 2000.01.01D05:00:00
> yt:{[kc;n]([]k:kc n?#kc;a:n?100.0;b:`$("s",)'$n?5;id5:n?1000;s:n#("ab";"c");z:n#0)}
> xt:{[kc;n]([]k:kc n?#kc;id5:n?100;c:n?10.0;z:n#0)}
> chk1:{[kc;nx;ny]y:yt[kc;ny];x:xt[kc;nx];y1:`k xkey `k`a`b`id5`s#y;y2:`k`z xkey y;x1:`k`id5`c#x;r1:x1 lj y1;i1:x1 ij y1;r:(r1~`k`id5`c`a`b`s#x lj y2;r1~lj0[x1;y1];i1~`k`id5`c`a`b`s#x ij y2;i1~ij0[x1;y1]);$[&/r;1;r]}
> &/{chk1[x;20;9]}'kcs
1
> &/{chk1[x;50000;40]}'kcs
1

-- several shared columns of every type (nulls among them; integers of different widths, a
-- long column against a float one, date against timestamp, strings): lj gives lj0's answer on
-- one key column, two, and a keyed x; ij gives ij0's
> cl:{[n;t]$[t=0;(n?1000),0N;t=1;(n?100)-50;t=2;(n?100.0),0n;t=3;(`$("v",)'$n?7),`;t=4;n?"abc ";t=5;(2000.01.01+n?100),0Nd;t=6;2000.01.01D00:00:00+1000000000*n?1000;t=7;n?0101b;t=8;n#("ab";"c";"");t=9;n?1000.0;12:00:00.000+n?1000]}
> pick:{[n;t]c:cl[n+1;t];c n?#c}
> mkt:{[n;kc;ts]c:`$("c",)'$!#ts;+(`k`z,c)!(kc n?#kc;n#0),{[n;t]pick[n;t]}[n]'ts}
> cmp:{[nx;ny;kc;tx;ty]x:mkt[nx;kc;tx];yy:mkt[ny;kc;ty];y:`k xkey `z _ yy;x1:`z _ x;ya:`k`z xkey yy;r:((x1 lj y)~lj0[x1;y];(x lj ya)~lj0[x;ya];(x1 ij y)~ij0[x1;y];((`k xkey x1) lj y)~`k xkey lj0[x1;y]);$[&/r;1;r]}
> ks:(1 2 3 0N 7 9 11 13;`a`b`c``dd`eee`f`g);ta:!11;tb:0 1 2 5 6 3 0 2;tc:9 0 9 6 5 2 1 1
> &/{cmp[30;5;x;ta;ta]}'ks
1
> &/{cmp[50000;400;x;ta;ta]}'ks
1
> &/{cmp[40;x;ks 0;tb;tc]}'2 6 8
1
> cmp[50000;6;ks 0;tb;tc]
1
-- no row found, every row found, a right table of no rows
> x:([]k:1 2 3;c0:1 2 3;c1:`a`b`c);y:([k:4 5]c0:7 8;c1:`x`y)
> (x lj y)~lj0[x;y]
1
> (x lj 1!([]k:3 1 2;c0:300 100 200;c1:`z`x`y))
k c0  c1
--------
1 100 x
2 200 y
3 300 z
> (x lj 0#y)~lj0[x;0#y]
1
