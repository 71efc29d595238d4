-- grouped aggregates on their fast paths against the same aggregate through a lambda (the
-- general path), with the generators of gagg_product.k:
-- 300,000 rows of every key and value type
> \l gagg_product.k
-- 140,000 rows: every key type with and without nulls, value types and group counts (1000, 7)
-- in turn; every aggregate selected by one key, and one more set of cases in turn
> P.AQ:`sum`count`avg`min`max`first`last`cnti
> P.E:(((P.AG cross ,1) cross ,`select) cross 1 2;((P.AG cross ,1) cross ,`exec) cross 0 1;((P.AQ cross ,1) cross ,`update) cross ,0;((P.AG cross ,2) cross ,`select) cross ,0;((P.AQ cross ,1) cross ,`update) cross ,1;((P.AG cross ,2) cross ,`exec) cross ,2;((P.AG cross ,3) cross ,`select) cross ,1;((P.AQ cross ,1) cross ,`multi) cross ,0)
> P.C0:((P.AG cross ,1) cross ,`select) cross ,0
> P.TB:{k:(P.KT cross 0b),(P.KT@&P.KT in P.NT) cross 1b;i:!#k;(1000 7@i-2*`fdv(i;2)),'k,'P.VT@i-5*`fdv(i;5)}[]
> ,/{[i;x]P.t1[P.tb[140000] . x;140000,x;P.C0,P.E i-8*`fdv(i;8)]}'[!#P.TB;P.TB]
()
