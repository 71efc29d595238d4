-- a group's values sorted by {x@>x} or {x@<x}, and n# or n sublist of that, by keys: one call of gtop for
-- all groups against the general path (QS.FP 0: the function applied group by group), over
-- the product of value types (with nulls, NaN, infinities, -0.0 and ties), key types, group
-- counts (1, a few, many, one per row), takes below and above the groups' sizes, where
-- clauses and query forms; each line shows the cases whose results differ (none: ())
-- the builtin: (1 descending or 0 ascending; keys; values; n or 0N for all[; mask]) gives
-- (keys; each group's list; first rows), groups in order of first row
> `gtop(1;1 2 1 1 2 3;1.5 0n 2.5 2.5 -1 0.0;2)
(1 2 3
 (2.5 2.5;-1.0 0n;0.0 0.0)
 0 1 5)
> `gtop(0;1 2 1 1 2 3;1.5 0n 2.5 2.5 -1 0.0;0N)
(1 2 3
 (1.5 2.5 2.5;0n -1.0;,0.0)
 0 1 5)
> `gtop(1;`b`a`b`b;10 0N 30 20;3;1011b)
(,`b
 ,30 20 10
 ,0)
-- ties keep row order, -0.0 ties 0.0, NaN lowest, a short group repeats its items; a group's
-- first 2 of many in one pass, ties in row order
> `gtop(1;0 0 0 0 0 1;0.0 -0.0 0n 0w 0.0 7;5)
(0 1
 (0w 0.0 -0.0 0.0 0n;7.0 7.0 7.0 7.0 7.0)
 0 5)
> {1%x}'(`gtop(1;0 0 0 0 0;-0.0 0.0 -1 -0.0 0n;2))1
,-0w 0w
-- declined (()): value or key types it does not sort, a negative or large take, a bad form
> {()~`gtop x}'((1;1 2;`a`b;1);(1;1 2;"ab";1);(1;1.5 2;1 2;1);(1;1 2;1 2;-1);(1;1 2;1 2;100000);(6;1 2;1 2;1);(1;1 2;1 2 3;1);(1;1 2;1 2))
1 1 1 1 1 1 1 1
-- the query forms that take it, and those that do not (a lambda of another text, a name, a
-- negative take, a vector take)
> t:([]k:1 2 1 3 2 1;v:1 5 2 0N 7 4)
> {`gtop~*QS.fa2[+t;`p x]}'("2#{x@>x}v";"{x@<x}v";"0#{x@<x}v";"17#{x@>x}v";"2 sublist {x@>x}v")
1 1 1 1 1
> {()~QS.fa2[+t;`p x]}'("{x@>x }v";"{x@>x}k+v";"-2#{x@>x}v";"2 3#{x@>x}v";"2#{x@>x}z";"2#{y@>x}v")
1 1 1 1 1 1
> select s:2#{x@>x}v, u:{x@<x}v, m:max v by k from t
k| s     u     m
-| --------------------------------
1| 4 2   1 2 4 4
2| 7 5   5 7   7
3| 0N 0N ,0N   -9223372036854775807
> select s:2 sublist {x@>x}v, m:max v by k from t
k| s   m
-| ------------------------
1| 4 2 4
2| 7 5 7
3| ,0N -9223372036854775807
-- the product: value columns of every sortable type and of types it declines, keys of
-- several types, group counts g (one per row when 0); floats of few values, -0.0 and 0.0 among
-- them, so that ties are many. Results are matched, and their sorted column also compared as
-- serialized, so that -0.0 and 0.0 (which ties keep in row order) and the sorted attribute are
-- told apart; the select has max u beside it
> G.VT:`float`long`int`short`date`timestamp`time`timespan`month`minute`second`sym`bool
> G.val:{[y;n]f:(-0.0 0.0 0.5 -0.5 0n 0.0 -0.0)n?7;f:@[f;&0=n?17;:;0w];f:@[f;&0=n?19;:;-0w];j:@[(n?20)-10;&0=n?7;:;0N];$[y=`float;f;y=`long;j;y=`int;`int$j;y=`short;`short$j;y=`date;`date$j;y=`timestamp;`timestamp$1000000000*j;y=`time;`time$j;y=`timespan;`timespan$j;y=`month;`month$j;y=`minute;`minute$j;y=`second;`second$j;y=`sym;`$'"abc"@n?3;01b@n?2]}
> G.KT:`long`int`sym`date`short
> G.key:{[y;n;g]k:$[g;n?g;!n];$[y=`long;1000*k;y=`int;`int$k;y=`sym;`$'$k;y=`date;`date$k;`short$k]}
> G.tb:{[n;g;kt;vt]+`k`v`u!(G.key[kt;n;g];G.val[vt;n];n?100)}
-- one query: n# (0N: none) of the sort dir (1 >, 0 <) of v by k, in form fm under where wh
> G.SI:({x@>x};{x@<x})
> G.tr:{[n;dir]s:(G.SI 1-dir;,`v);$[0N~n;s;(QS.TK;n;s)]}
> G.WH:(();,(>;,`u;50);((>;,`u;30);(<;,`u;80)))
> G.q:{[t;n;dir;fm;wh]a:G.tr[n;dir];c:G.WH wh;b:(,`k)!,,`k;$[fm=`select;?[t;c;b;`r`m!(a;(,`max;,`u))];?[t;c;b;a]]}
> G.gen:{[t;c].[`QS.FP;();:;0];r:.[G.q[t];c;{(`err;x)}];.[`QS.FP;();:;1];r}
> G.rv:{$[`m~@x;$[`M~@!x;(.x)`r;.x];x]}
> G.same:{(x~y)&(`ser G.rv x)~`ser G.rv y}
> G.t1:{[t;l;C],/{[t;l;c]$[G.same[.[G.q[t];c;{(`err;x)}];G.gen[t;c]];();," "/$l,c]}[t;l]'C}
> G.run:{[T;C],/{[C;x]G.t1[G.tb . x;x;C]}[C]'T}
> G.C:(((0 1 2 5 0N) cross 1 0) cross ,`select) cross 0 1 2
-- 40 rows: every value and key type over 1, 3, 20 and 40 groups, every take, direction, where
> G.run[((40,'1 3 20 0) cross G.KT) cross G.VT;G.C]
()
-- exec, and takes past the single pass (17) on groups of 1 to 30 rows
> G.run[(,40 3) cross (`long`sym) cross G.VT;(((0 1 2 17 0N) cross 1 0) cross ,`exec) cross 0 1]
()
> G.run[((300,'10 40 0) cross ,`long) cross `float`long`int;(((16 17 29 30 31 0N) cross 1 0) cross ,`select) cross 0 1]
()
-- n sublist of the sort (a take below 0 here): each list stops at its group's rows
> G.tr:{[n;dir]s:(G.SI 1-dir;,`v);$[0N~n;s;0>n;(QS.SL;-n;s);(QS.TK;n;s)]}
> G.run[((40,'1 3 20 0) cross G.KT) cross G.VT;(((0 -1 -2 -17) cross 1 0) cross `select`exec) cross 0 1]
()
> G.run[((300,'10 40 0) cross ,`long) cross `float`int;(((-2 -17 -31) cross 1 0) cross ,`select) cross 0 1]
()
-- by float keys (negative ones, -0.0 beside 0.0, NaN, infinities): the sort alone, as exec,
-- select, n sublist and ungroup select, gives its groups in the keys' order, not their bits'
> G.key:{[y;n;g]k:$[g;n?g;!n];k:0.5*k-g%2;k:@[k;&0=n?9;:;0n];k:@[k;&0=n?11;:;-0.0];k:@[k;&0=n?13;:;-0w];@[k;&0=n?17;:;0w]}
> G.q:{[t;n;dir;fm;wh]a:G.tr[n;dir];c:G.WH wh;b:(,`k)!,,`k;$[fm=`one;?[t;c;b;(,`r)!,a];fm=`ung;qfung[t;c;b;(,`r)!,a];?[t;c;b;a]]}
> G.run[((40,'3 20 0) cross ,`float) cross `long`float`sym;(((0 2 -2 0N) cross 1 0) cross `one`exec`ung) cross 0 1]
()
> G.run[(,70000 1000) cross (,`float) cross `long`float;(((3 -3 0N) cross 1 0) cross `one`exec`ung) cross 0 1]
()
-- no row selected, no row at all, a value column marked sorted: the general path's answer
> G.e:{[q]q:qrw q;.[`QS.FP;();:;0];r:. q;.[`QS.FP;();:;1];G.same[. q;r]}
> t:([]k:1 2 1 3 2 1;v:1 5 2 0N 7 4.0;u:1 2 3 4 5 6)
> s:`v xasc t
> G.e'("select r:2#{x@>x}v by k from t where u>10";"exec 2#{x@>x}v by k from t where u>10";"select r:{x@<x}v by k from 0#t";"exec {x@<x}v by k from s";"exec 2#{x@<x}v by k from s where u>1")
1 1 1 1 1
-- groups of exactly n rows on the pool: 2#{x@<x} is the whole group's sort, marked sorted
> w:([]k:`int$`fdv(!70000;2);v:70000?100.0)
> G.e'("select r:2#{x@<x}v by k from w";"exec 2#{x@<x}v by k from w";"exec 2#{x@>x}v by k from w where v>50")
1 1 1
