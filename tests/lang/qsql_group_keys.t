-- grouping by several columns through their tuple codes (gkey), and aggregates folded over the
-- sorted tuples (gkag), against group by sorting and cutting rows compared as general values:
-- group of a table, and select/exec/update by one to six key columns of every type (with and
-- without nulls), at 1, a few and one group per row; and trees of a group's values with no
-- aggregate path compiled to one lambda per query, against the same trees evaluated group by
-- group. Each line shows the cases that differ.
-- the tuple codes: a code per row (in the tuples' order), an order key and the first row per code
> `gkey (1 2 1 2 1;`x`y`x`x`x)
(0 2 0 1 0
 0 1 2
 0 3 1)
> `gkey (0.0 -0.0 0n 0n 1.0;1 1 1 1 1)
(1 1 0 0 2
 0 1 2
 2 0 4)
> `gkey (("ab";"c";"ab");1 1 1)
(0 1 0
 0 1
 0 1)
-- declined: atoms, columns of other counts, no columns; no rows number no tuple
> (`gkey (1;2 3);`gkey (1 2;1 2 3);`gkey (0#0;0#`);`gkey ())
(()
 ()
 (!0;!0;!0)
 ())
> =([]a:0.0 -0.0 0n 0n 1.0;b:1 1 1 1 1)
(+`a`b!(0.0 0n 1.0;1 1 1))!(0 1;2 3;,4)
> \l group_keys.k
-- select f of column c by the first m keys, as the query and by the groups of K.G0
> K.sel:{[t;m;f;c]b:K.ks m;?[t;();b!,:'b;(,`r)!,(,f;,c)]}
> K.ref:{[t;m;f;c]G:K.G0@+(K.ks m)!t K.ks m;u:!G;p:<u;(u p)!+(,`r)!,{[t;f;c;x]f t[c]x}[t;f;c]'(.G)p}
> K.AG:(`sum;`count;`min;`max;`avg;`first;`last)!({sum x};{count x};{min x};{max x};{avg x};{first x};{last x})
> K.one:{[t;m;f;c](K.sel[t;m;f;c]~K.ref[t;m;K.AG f;c])&(=+(K.ks m)!t K.ks m)~K.G0@+(K.ks m)!t K.ks m}
> K.case:{[Q;n;G;y;z]t:K.tb[n;G;y;z];,/{[t;x]m:x 0;f:x 1;c:x 2;$[K.one[t;m;f;c];();,(m;f;c)]}[t]'Q}
> K.run:{[Q;n;C],/{[Q;n;x]r:K.case[Q;n] . x;$[#r;,(n;x;r);()]}[Q;n]'C}
-- 12 rows: every first key type, with and without nulls, at 1, 3 and one group per row
> K.run[((1+!6) cross (!K.AG)) cross `v`f;12;((1 3 0 cross K.T) cross 01b)]
()
-- 2,000 rows, and group of a table of 40,000 rows (the parallel passes, spans and the encoder;
-- six keys of one group per row overflow 64 bits and are ranked again)
> K.run[(2 6 cross `sum`first) cross ,`v;2000;((3 0 cross K.T) cross ,1b)]
()
> K.gt:{[n;G;y;m]t:+(K.ks m)!(K.tb[n;G;y;1b])K.ks m;(=t)~K.G0 t}
> K.T@&~K.gt[40000;3]'[K.T;2]
0#`
> K.T@&~K.gt[40000;0]'[K.T;6]
0#`
-- several keys whose tuples span a wide range: sums, counts, averages, minima and maxima are
-- folded over the sorted tuples (gkag) and the key columns read back from the tuple keys; at
-- one group per row and at 100 groups that every column shares (few tuples over a wide range)
> K.run[((2 4 6) cross `sum`count`min`max`avg) cross `v`f;1000;((0 -100 cross K.T) cross ,1b)]
()
-- int and long keys with nulls after another key, over a span a table of their values takes
-- (the null ranked first, apart from it): by two keys, and by three folded over the sorted
-- tuples with the keys read back
> K.nt:{[n;y]g:n?n;k:$[y=`int;`int$g;g];k:@[k;&0=n?7;:;*0#k];+`k1`k2`k3`v`f!(K.SY n?3;k;n?2;@[(n?1000)-500;&0=n?5;:;0N];n?1.0)}
> {[y]t:K.nt[3000;y];(K.one[t;2;`sum;`v];K.one[t;3;`avg;`f];K.one[t;3;`max;`v])}'`int`long
(1 1 1
 1 1 1)
-- the builtin: (key columns; aggregates) in the tuples' order, or gkey's answer when the
-- tuples span a narrow range or an aggregate is not one it folds
> k6:(3 1 3 2 1;`b`a`b`c`a;"xyxzy";2 2 2 1 1;0.5 1.5 0.5 -0.0 0.0;2001.01.01 2001.01.02 2001.01.01 2001.01.03 2001.01.02)
> `gkag (k6;`sum`count`min`max`avg;(1 2 3 4 5;`a`b`c`d`e;1.5 0n 2 0n 3;10 0N 30 40 0N;1 2 0N 4 5))
((1 1 2 3;`a`a`c`b;"yyzx";1 2 1 2;0.0 1.5 -0.0 0.5;2001.01.02 2001.01.02 2001.01.03 2001.01.01)
 (5 2 4 4;1 1 1 2;3.0 0w 0w 1.5;-9223372036854775807 -9223372036854775807 40 30;5.0 2.0 4.0 1.0))
> `gkag (k6;,`sum;,1 2 3 4 5;01001b)
((1 1;`a`a;"yy";1 2;0.0 1.5;2001.01.02 2001.01.02)
 ,5 2)
> `gkag (k6;,`sum;,1 2 3 4 5;00000b)
((!0;0#`;"";!0;0#0n;`date$())
 ,!0)
> `gkag (k6;`sum`cov;(1 2 3 4 5;1 2 3 4 5))
(3 1 3 2 0
 0 1 2 3
 4 1 3 0)
> `gkag (2#k6;,`sum;,1 2 3 4 5)
(2 0 2 1 0
 0 1 2
 1 3 0)
> (`gkag (k6;,`sum;,1 2 3);`gkag (k6;,`sum;,`a`b`c`d`e);`gkag (k6;,`cov;,1 2 3 4 5);`gkag 1 2)
((3 1 3 2 0;0 1 2 3;4 1 3 0)
 (3 1 3 2 0;0 1 2 3;4 1 3 0)
 (3 1 3 2 0;0 1 2 3;4 1 3 0)
 ())
> (`gkag (k6;`med`var`svar`sdev`first`last;(1 2 3 4 5;1 2 3 4 5;1 2 3 4 5;1.0 0n 3.5 0w 2.0;`a`b`c`d`e;`a`b`c`d`e)))1
(5.0 2.0 4.0 2.0
 0.0 0.0 0.0 1.0
 0n 0n 0n 2.0
 0n 0n 0n 1.7677669529663689
 `e`b`d`a
 `e`b`d`c)
-- select by keys and no result columns: each group's last row of those the where keeps (one
-- condition, whose flags are a mask of the rows, one that keeps few rows; two; one that keeps
-- none), as the same select over the rows kept first; by one to six keys of every type and a
-- computed key, on the route and the general path (QS.FP 0), at 12, 2,000 and 100,000 rows
> K.WC:(,(>;,`v;0);,(>;,`v;450);((>;,`v;0);(<;,`f;10.0));,(>;,`v;1000))
> K.nb:{[t;B;c]r:?[t;c;B;()];s:?[t;c;0b;()];r~?[s;();B;()]}
> K.nc:{[t;m]b:K.ks m;B:(b!,:'b;(,`z)!,({x};,`k1));,/{[t;B;c]$[&/K.nb[t;;c]'B;();,(B;c)]}[t;B]'K.WC}
> K.nr:{[M;n;C],/{[M;n;x]t:K.tb[n] . x;r:,/K.nc[t]'M;$[#r;,(n;x;r);()]}[M;n]'C}
> K.nr[1+!6;12;((1 3 0 cross K.T) cross 01b)]
()
> K.nr[2 6;2000;((3 0 cross K.T) cross ,1b)]
()
> K.nr[1 2;100000;((1000 0 cross `long`sym`float) cross ,1b)]
()
> QS.FP:0;r:K.nr[1 2;2000;((3 0 cross K.T) cross ,1b)];QS.FP:1;r
()
> t:([]s:`a`b`a`c;v:1 2 3 4)
> (select by s from t where v>2;exec by s from t where v>2)
((+(,`s)!,`a`c)!+(,`v)!,3 4
 (+(,`s)!,`a`c)!+(,`v)!,3 4)
-- exec and update by several keys against the general path
> K.cmp:{[q]a:q[];.[`QS.FP;();:;0];b:q[];.[`QS.FP;();:;1];a~b}
> t:K.tb[300;4;`sym;1b]
> K.cmp {exec sum v by k1,k2 from t}
1
> K.cmp {update s:sum v, r:{x-y}[v;f] by k1,k3,k4 from t}
1
> K.cmp {select sum v, c:count i by k1,k2 from t where f>0}
1
> K.cmp {select r:2#{x@>x} f by k1,k2 from t where v>0}
1
> t2:K.tb[3000;0;`long;1b]
> K.cmp {select s:sum v, c:count i, a:avg f, lo:min f, hi:max v, sf:sum f by k1,k2,k3 from t2}
1
> K.cmp {select s:sum v, a:avg v, hi:max f, n:count i by k1,k2,k3,k4,k5,k6 from t2 where f>0}
1
> K.cmp {select s:sum v, c:count i by k1,k2 from t2 where v>1000}
1
> K.cmp {exec s:sum v, hi:max f by k1,k2,k4 from t2}
1
-- float sums and averages of groups of 20 rows over a wide range of tuples, exact against the
-- general path, and the same bits at every thread count (this file runs on 1, 3 and all threads)
> tf:{i:!x;([]a:`a`b 2!i;b:5000!i;c:1000!i;px:@[1%1+997!i;&0=17!i;:;0n];q:7!i)}100000
> K.cmp {select s:sum px, a:avg px, m:avg q by a,b,c from tf}
1
> K.cmp {select s:sum px, n:count i, lo:min q, hi:max px by a,b,c from tf where q>2}
1
> r:0!select s:sum px, av:avg px by a,b,c from tf
> `ser r[`s]0 1 2 2500 4999
0x4b4f52010800050000000000000038822da00fe9cc3fe59084cfae82e13f941f9f25e5d4d93f70142d77c2e4e63fe048f301a8c0cd3f
> `ser ((sum r`s),sum r`av)
0x4b4f52010800020000000000000015da77031e308640bde421b67bdc4240
-- trees of a group's values without an aggregate path, compiled and group by group
> gl:3
> K.TR:("2#{x@>x}f";"(max v)-min f";"{x+y}[v;f]";"$[1b;sum v;0]";"(sum v;count i)";"{x*y}[;2] f";"-v";"med f";"v@0";"(first v;last i)";"gl*v";"{(x;y)}[k2;v]";"`a`b!(sum v;max f)";"{x}'[v]";"#?k2")
> K.tq:{[t;b;s]q:{[t;b;s]?[t;();b!,:'b;(,`r)!,`p s]}[t;b;s];K.cmp {[q;x]q[]}[q]}
> ,/{[s]$[&/K.tq[t;;s]'(,`k1;`k1`k2;`k3`k4`k5);();,s]}'K.TR
()
-- an error in a compiled tree is the general path's error, pointing at the query
> select r:{'`boom}v by k1,k2 from t
'boom
 select r:{'`boom}v by k1,k2 from t
        ^
> select r:(sum v)+`a by k1 from t
'type
 select r:(sum v)+`a by k1 from t
        ^
