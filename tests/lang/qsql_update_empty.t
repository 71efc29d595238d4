-- a column that update adds to an empty table (plain or keyed) has the type its expression
-- gives on no rows, on every path: an aggregate by one key column, by two, through a lambda,
-- after a where, without by
> e:([]s:0#`;v:0#0;d:0#2024.01.01;f:0#0.0)
> k:`s xkey e
> B:((,`s)!,,`s;(,`v)!,,`v;`s`v!(,`s;,`v);0b)
> U:((();0;(,`first;,`d));(();0;(,`last;,`d));(();1;(,`first;,`d));(();2;(,`first;,`d));(();0;({first x};,`d));(,(>;,`v;0);0;(,`first;,`d));(();3;(,`first;,`d));(();1;(,`first;,`s));(();0;(,`last;,`s));(();0;(,`sum;,`f));(();0;(,`count;,`i));(();0;(,`avg;,`v));(();0;(,`max;,`v)))
> ty:{[t;x]@(+unkey ![t;x 0;B x 1;(,`m)!,x 2])`m}
> ty[e]'U
`D`D`D`D`D`D`D`S`S`F`I`F`I
> ty[k]'U
`D`D`D`D`D`D`D`S`S`F`I`F`I
-- a date row goes in afterwards
> r:update m:first d by s from e
> `r insert (`a;1;2024.01.02;1.5;2024.01.03)
,0
> r
s v d          f   m
-----------------------------
a 1 2024.01.02 1.5 2024.01.03
> r:update m:first d by s from k
> `r insert (`a;1;2024.01.02;1.5;2024.01.03)
,0
> r
s| v d          f   m
-| ---------------------------
a| 1 2024.01.02 1.5 2024.01.03
-- gagg over no rows: first and last give the values' own empty type
> `gagg(`first;0#`;0#2024.01.01)
(0#`
 `date$()
 !0)
> `gagg(`last;0#0;0#`a)
(!0
 0#`
 !0)
