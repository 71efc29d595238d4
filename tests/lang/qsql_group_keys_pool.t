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
-- int and long keys with nulls after another key over a span of more than 262,144 values,
-- whose table is ranked on the pool
> K.sel:{[t;m;f;c]b:K.ks m;?[t;();b!,:'b;(,`r)!,(,f;,c)]}
> K.ref:{[t;m;f;c]G:K.G0@+(K.ks m)!t K.ks m;u:!G;p:<u;(u p)!+(,`r)!,{[t;f;c;x]f t[c]x}[t;f;c]'(.G)p}
> K.nt:{[n;y]g:n?n;k:$[y=`int;`int$g;g];k:@[k;&0=n?7;:;*0#k];+`k1`k2`k3`v`f!(K.SY n?3;k;n?2;@[(n?1000)-500;&0=n?5;:;0N];n?1.0)}
> {[y]t:K.nt[270000;y];(K.sel[t;2;`sum;`v]~K.ref[t;2;{sum x};`v];K.sel[t;3;`avg;`f]~K.ref[t;3;{avg x};`f])}'`int`long
(1 1
 1 1)
