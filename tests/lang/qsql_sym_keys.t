-- grouping by symbol keys of many groups against the general path (QS.FP 0): the groups found
-- by the symbols' places in the pool (one thread too, when the pool holds many names between
-- them), the groups' names sorted by the grade of distinct symbols; names of every shape
> K.cmp:{[q]a:q[];.[`QS.FP;();:;0];b:q[];.[`QS.FP;();:;1];a~b}
> nm:`$"g",/:$!300000
> n:70000
> t:([]k:n?nm@5*!60000;v:n?100;f:n?1.0)
> K.cmp {select sum v by k from t}
1
> K.cmp {select sum f, c:count i, mx:max v by k from t}
1
-- empty names, shared prefixes of 8 and 16 bytes, a name of exactly 8, bytes of 0x80 and above
> u:(``commonpr`abcdefgh,`$"é"),(`$"commonpr",/:$!20000),(`$"common_prefix_16",/:$!20000),`$"é",/:$!20000
> t2:([]k:n?u;v:n?100)
> K.cmp {select sum v, c:count i by k from t2}
1
> K.cmp {exec sum v by k from t2}
1
> K.cmp {select mn:min v by k from t2 where v>50}
1
-- the grade and the sort permutation of distinct and of repeated names: the grade of their texts
> d:?t2`k
> (<d)~<$d
1
> (>d)~>$d
1
> (`xs (,d;0))~<$d
1
> (`xs (,d;1))~>$d
1
> k2:t2`k
> (<k2)~<$k2
1
> (`xs (,k2;0))~<$k2
1
> 4#d@<d
``abcdefgh`"common_prefix_160"`"common_prefix_1610"
-- long names apart in the pool: a span of slots far wider than the groups, renumbered densely
> nw:`$("w",/:$!60000),\:40#"x"
> t3:([]k:200000?nw;f:200000?1.0;v:200000?100)
> K.cmp {select sum f by k from t3}
1
> K.cmp {select a:avg v by k from t3 where v>10}
1
> K.cmp {select sum f by k from t3 where k in 1000#nw}
1
