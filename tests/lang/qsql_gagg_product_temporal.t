-- grouped aggregates on their fast paths against the same aggregate through a lambda (the
-- general path), with the generators of gagg_product.k, by the temporal key types: dates, times,
-- timestamps, minutes, seconds, months and timespans (with and without nulls); each line shows
-- the cases whose results differ (none: ())
> \l gagg_product.k
-- 12 rows: the whole product
> P.run[12;((4,'(8_P.KT) cross 01b) cross P.VT);((P.AG cross 1 2 3) cross `select`exec`update`multi) cross 0 1 2]
()
