-- grouped aggregates on their fast paths against the same aggregate through a lambda (the
-- general path), with the generators of gagg_product.k:
-- the co-moments, and several aggregates in one select
> \l gagg_product.k
-- the co-moments and a lambda of one by one group, seven, 10,000 and one per row (0), over key
-- types (with nulls), value types in turn, one key, two and an expression of one, with and
-- without a where clause
> P.CV:((`cov`scov`cor`cr2 cross 1 2 3) cross ,`select) cross 0 1
> P.CN:{k:(`int`long`sym cross 0b),`long`sym cross 1b;(,/(140000 1;140000 7;60000 10000;10000 0),\:/:k),'`int`long`float@(!20)-3*`fdv(!20;3)}[]
> ,/{P.t1[P.tb[x 0] . 1_x;x;P.CV]}'P.CN
()
-- several aggregates in one select by 50,000 groups and by a few, keys with and without nulls
> P.M:((`sum`avg`max`cnti cross ,1) cross ,`many) cross 0 1
> ,/{[x]P.t1[P.tb[140000] . x;140000,x;P.M]}'((50000;`int;0b;`float);(4000;`sym;1b;`long);(7;`short;0b;`real);(50000;`timestamp;1b;`float))
()
