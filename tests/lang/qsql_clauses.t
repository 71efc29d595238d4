-- where constraints, empty clauses, result names and keyed tables in queries
> t:([]s:`a`b`c`a;v:1 2 3 4;v1:5 6 7 8)
> w:{.[{select from t where x};,x;{x}]}
-- a constraint that is not one 0/1 flag per row (or one flag) is a type error, never all rows
> w'(2;`zz;{x};1.0 0 1 0;"ab";(1;`a;0;1))
("type"
 "type"
 "type"
 "type"
 "type"
 "type")
> w 1 0
"length"
> @[{select from t where s in ,`a};0;{x}]
"type"
> @[{select count i by s from t where 2};0;{x}]
"type"
> @[{exec v from t where `zz};0;{x}]
"type"
> @[{update v:0 from t where 2};0;{x}]
"type"
> @[{delete from t where 2};0;{x}]
"type"
> (w 1;w 0;w 0 0 1 1)
(+`s`v`v1!(`a`b`c`a;1 2 3 4;5 6 7 8)
 +`s`v`v1!(0#`;!0;!0)
 +`s`v`v1!(`c`a;3 4;7 8))
> select from t where v>2, 1
s v v1
------
c 3 7
a 4 8
-- an empty clause, a query without from and an update of no columns are malformed
> select from t where
'parse
 select from t where
               ^
> exec v from t where
'parse
 exec v from t where
               ^
> update v:0 from t where
'parse
 update v:0 from t where
                   ^
> delete from `t where
'parse
 delete from `t where
                ^
> count t
4
> select max v by from t
'parse
 select max v by from t
              ^
> select v where v>1
'parse
 select v where v>1
 ^
> select v t
'parse
 select v t
 ^
> update from t
'parse
 update from t
        ^
-- exec distinct: the distinct values of each result
> exec distinct s from t
`a`b`c
> exec distinct s, v from t where v>1
s| `b`c`a
v| 2 3 4
-- repeated result names take suffixes that no name of the result holds
> select max v, max v by v1 from t
v1| v v2
--| ----
5 | 1 1
6 | 2 2
7 | 3 3
8 | 4 4
> r:0!select sum v, avg v by v1:s from t
> (cols r;r`v2)
(`v1`v`v2
 2.5 2.0 3.0)
-- an update applies its assignments in order, each over the table as it was: of a name
-- assigned twice the last holds (in the place of the first), by keys and with a where too, on
-- the grouped engines' route past their thresholds and the general one (QS.FP 0); select and
-- exec keep both under suffixed names
> u:([]a:1 2 3;b:4 5 6;c:7 8 9)
> (update x:b, x:c from u;update a:b, a:c from u)
(+`a`b`c`x!(1 2 3;4 5 6;7 8 9;7 8 9)
 +`a`b`c!(7 8 9;4 5 6;7 8 9))
> update x:b, y:a, x:c+a from u where a>1
a b c x  y
-----------
1 4 7 0N 0N
2 5 8 10 2
3 6 9 12 3
> (select x:b,x:c from u;exec x:b,x:c from u)
(+`x`x1!(4 5 6;7 8 9)
 `x`x1!(4 5 6;7 8 9))
> U:([]k:200000#`p`q`r`s`t;a:!200000;b:200000#3 1 4 1 5 9 2 6;c:0.5*200000#!7)
> P:("update x:sum b, x:max c by k from U";"update x:b, x:c from U";"update a:b, a:c, b:a by k from U where b>2";"update x:avg c, y:1, x:count i by k from U";"update x:c, x:b, x:a from U where c>1")
> E:("update x:max c by k from U";"update x:c from U";"update a:c, b:a by k from U where b>2";"update x:count i, y:1 by k from U";"update x:a from U where c>1")
> r:{. qrw x}'P;QS.FP:0;g:{. qrw x}'P;QS.FP:1;(r~'{. qrw x}'E;g~'r;(plan P 0)`column)
(1 1 1 1 1
 1 1 1 1 1
 ,`x)
> q:([]s:`a`a`b;t:1 2 3;v:10 20 30)
> wj[(0 0;5 5);`s`t;([]s:`a`b;t:5 5;v1:7 8);(q;(max;`v);(min;`v))]
s t v1 v  v2
------------
a 5 7  20 10
b 5 8  30 30
> wj[(0 0;5 5);`s`t;([]s:`a`b;t:5 5;v:7 8);(q;(max;`v))]
s t v v1
--------
a 5 7 20
b 5 8 30
-- the names in a table literal are its columns, not locals of the lambda
> f:{t:([]a:1 2 3;b:4 5 6); exec b from t where a>1}
> f[]
5 6
> {t:([]a:x;b:x); select from t where a>1} 1 2 3
a b
---
2 2
3 3
> {t:([k:x]b:x); select b from t where k>1} 1 2 3
k| b
-| -
2| 2
3| 3
> {c:x; t:([]a:1 2 3); exec a from t where a>c} 1
2 3
-- select without by keeps the key of a keyed table; aggregates give a plain table
> k:([s:`a`b`c] v:1 2 3)
> select from k where v>1
s| v
-| -
b| 2
c| 3
> select w:2*v from k
s| w
-| -
a| 2
b| 4
c| 6
> select max v from k
v
-
3
> exec v from k where v>1
2 3
-- a lambda holding a query is sent as written, and the receiver rewrites it again
> g:-9!-8!{select v from t where v>x}
> g
{select v from t where v>x}
> g 3
v
-
4
