-- grouped aggregates on their fast paths against the same aggregate through a lambda (the
-- general path), as the product of aggregates (and expressions of them), key types (with and
-- without nulls), one key and two, value types, query forms (select, exec, update), where
-- clauses (none, one mask, two conditions) and sizes; each line shows the cases whose results
-- differ (none: ()). Floats agree within the rounding of the sums: 1e-12 of the sum of the
-- absolute values of the value and weight columns (which bounds each group's)
-- the aggregates that once lost their rows or failed by a char, float or real key
> x:([]c:"abab";f:0.5 1.5 0.5 1.5;r:`real$0.5 1.5 0.5 1.5;v:1.0 2 4 8;w:1 1 2 2.0)
> select dev v by c from x
c| v
-| ---
a| 1.5
b| 3.0
> select var v by c from x
c| v
-| ----
a| 2.25
b| 9.0
> select w wavg v by f from x
f  | w
---| ---
0.5| 3.0
1.5| 6.0
> select dev v by f from x
f  | v
---| ---
0.5| 1.5
1.5| 3.0
> select var v by r from x
r  | v
---| ----
0.5| 2.25
1.5| 9.0
> exec dev v by c from x
a| 1.5
b| 3.0
-- a float sum by key adds each group's values in the order the word sum adds them
> y:([]k:10#1;v:1e16,9#1.0)
> (select sum v, avg v by k from y)~select {sum x} v, {avg x} v by k from y
1
-- an infinite value makes a group's variance NaN
> z:([]k:1 1 2 2 3;v:1.0 0w 2 3 -0w)
> select var v, dev v by k from z
k| v    v1
-| --------
1| 0n   0n
2| 0.25 0.5
3| 0n   0n
> (select var v by k from z where v>1)~select {var x} v by k from z where v>1
1
> \l gagg_product.k
-- 12 rows: the whole product by the key types up to symbols (the temporal ones: qsql_gagg_product_temporal.t)
> P.run[12;((4,'(8#P.KT) cross 01b) cross P.VT);((P.AG cross 1 2 3) cross `select`exec`update`multi) cross 0 1 2]
()
