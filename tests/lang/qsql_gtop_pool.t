-- grouped sorts (n# of a group's values sorted) on the pool against the general path, with the
-- generators of qsql_gtop.t:
-- the product: value columns of every sortable type and of types it declines, keys of
-- several types, group counts g (one per row when 0); floats of few values, -0.0 and 0.0 among
-- them, so that ties are many. Results are matched, and their sorted column also compared as
-- serialized, so that -0.0 and 0.0 (which ties keep in row order) and the sorted attribute are
-- told apart; the select has max u beside it
> G.VT:`float`long`int`short`date`timestamp`time`timespan`month`minute`second`sym`bool
> G.val:{[y;n]f:(-0.0 0.0 0.5 -0.5 0n 0.0 -0.0)n?7;f:@[f;&0=n?17;:;0w];f:@[f;&0=n?19;:;-0w];j:@[(n?20)-10;&0=n?7;:;0N];$[y=`small;(n?20)-10;y=`float;f;y=`long;j;y=`int;`int$j;y=`short;`short$j;y=`date;`date$j;y=`timestamp;`timestamp$1000000000*j;y=`time;`time$j;y=`timespan;`timespan$j;y=`month;`month$j;y=`minute;`minute$j;y=`second;`second$j;y=`sym;`$'"abc"@n?3;01b@n?2]}
> G.KT:`long`int`sym`date`short`longn
> G.key:{[y;n;g]k:$[g;n?g;!n];$[y=`longn;@[k;&0=n?9;:;0N];y=`long;1000*k;y=`int;`int$k;y=`sym;`$'$k;y=`date;`date$k;`short$k]}
> G.tb:{[n;g;kt;vt]+`k`v`u!(G.key[kt;n;g];G.val[vt;n];n?100)}
-- one query: n# (0N: none) of the sort dir (1 >, 0 <) of v by k, in form fm under where wh
> G.SI:({x@>x};{x@<x})
> G.tr:{[n;dir]s:(G.SI 1-dir;,`v);$[0N~n;s;(QS.TK;n;s)]}
> G.WH:(();,(>;,`u;50);((>;,`u;30);(<;,`u;80)))
> G.q:{[t;n;dir;fm;wh]a:G.tr[n;dir];c:G.WH wh;b:(,`k)!,,`k;$[fm=`select;?[t;c;b;`r`m!(a;(,`max;,`u))];fm=`one;?[t;c;b;(,`r)!,a];?[t;c;b;a]]}
> G.gen:{[t;c].[`QS.FP;();:;0];r:.[G.q[t];c;{(`err;x)}];.[`QS.FP;();:;1];r}
> G.rv:{$[`m~@x;$[`M~@!x;(.x)`r;.x];x]}
> G.same:{(x~y)&(`ser G.rv x)~`ser G.rv y}
> G.t1:{[t;l;C],/{[t;l;c]$[G.same[.[G.q[t];c;{(`err;x)}];G.gen[t;c]];();," "/$l,c]}[t;l]'C}
> G.run:{[T;C],/{[C;x]G.t1[G.tb . x;x;C]}[C]'T}
> G.C:(((0 1 2 5 0N) cross 1 0) cross ,`select) cross 0 1 2
-- 70,000 rows (the pool's path, and the single pass from 65,536 rows): 1, 7 and 2,000 groups,
-- and one per row for the take 2 (int keys and values there: the small tables of the route
-- harness take every type)
> G.run[((70000,'1 7 2000) cross `long`sym) cross `float`long`timestamp;(((0 1 2 5 0N) cross 1 0) cross ,`select) cross 0 1]
()
> G.run[(,70000 0) cross (,`int) cross `float`long;(((1 2) cross 1 0) cross ,`select) cross ,1]
()
-- long keys with nulls over narrow slots (the null key's slot past the others'), one per row
-- too: the single pass of the slots; alone in its select (`one), gtop gives the groups in
-- their keys' order, through the slots and through the groups of "count" (symbols)
> G.run[((70000,'7 2000) cross `longn) cross `float`long;(((1 2 5) cross 1 0) cross `select`one) cross 0 1]
()
> G.run[(,70000 0) cross (,`longn) cross ,`float;(((,2) cross 1 0) cross `select`one) cross ,1]
()
> G.run[((70000,'7 2000) cross `sym`long) cross ,`float;(((2 0N) cross 1 0) cross ,`one) cross 0 1]
()
-- a group past 65,536 rows (the only one, or the null key's of 98% of the rows) sorted by the
-- grade after the others, for a take past 16 and the whole group, beside many small groups
> G.run[((70000,'1) cross `long`longn) cross `float`long;(((17 0N) cross 1 0) cross `select`one) cross 0 1]
()
-- integer values stored in bytes (small, with no null)
> G.run[((70000,'1 7 2000) cross `long`longn`sym) cross ,`small;(((1 2 17 0N) cross 1 0) cross `select`one) cross 0 1]
()
> G.tb:{[n;g;kt;vt]+`k`v`u!(@[G.key[kt;n;g];&0<n?50;:;0N];G.val[vt;n];n?100)}
> G.run[((70000,'2000) cross ,`longn) cross ,`float;(((17 0N) cross 1 0) cross `select`one) cross 0 1]
()
-- date keys, and with nulls (the null key first in the keys' order): beside max, gtop gives its
-- groups in their keys' order and only max's are sorted
> G.run[((70000,'7 2000) cross `date) cross `float`long;(((1 2 0N) cross 1 0) cross ,`select) cross 0 1]
()
> G.tb:{[n;g;kt;vt]+`k`v`u!(@[G.key[kt;n;g];&0<n?50;:;0Nd];G.val[vt;n];n?100)}
> G.run[((70000,'7 2000) cross ,`date) cross ,`float;(((2 0N) cross 1 0) cross ,`select) cross 0 1]
()
