-- grouping by several columns through their tuple codes (gkey) on the pool, with the generators
-- of group_keys.k: each line shows the key types whose groups differ
> \l group_keys.k
-- group of a table of 300,000 rows of many groups numbers them by first row through the
-- partitioned hash tables, with no sort: the groups that group of the tuple codes of an order
-- gives, for the types whose six columns hold no strings
> K.gc:{[t]k:!+t;c:*`gkey t k;g:=c;(t@*'.g)!.g}
> K.g1:{[n;G;y;m]t:+(K.ks m)!(K.tb[n;G;y;1b])K.ks m;(=t)~K.gc t}
> K.T10:10#K.T
> K.T10@&~K.g1[300000;0]'[K.T10;6]
0#`
> K.T10@&~K.g1[300000;0]'[K.T10;2]
0#`
> K.T10@&~K.g1[300000;3]'[K.T10;3]
0#`
