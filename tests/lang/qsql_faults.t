-- queries that used to give plausible wrong answers: lists in parentheses, a query as the
-- table of another, repeated column names, the columns an update adds; each query runs with
-- the fast paths on and off (QS.FP) and must agree; failing queries and what their errors show
-- nothing named x exists at start-up
> x
'x
 x
 ^
> t:([]s:`a`b`c;v:1 2 3;w:1.0 2.0 3.0)
> both:{[q]q:qrw q;QS.FP::1;r:. q;QS.FP::0;g:. q;QS.FP::1;$[r~g;r;`differ]}
-- a list in parentheses is that list, as outside a query
> both "select from t where s in (`a;`b)"
s v w
-------
a 1 1.0
b 2 2.0
> both "select from t where v within (1;2)"
s v w
-------
a 1 1.0
b 2 2.0
> both "exec (v;v*2) from t"
(1 2 3
 2 4 6)
> both "exec (1;`a) from t"
(1
 `a)
> both "select p:(v;s) from t"
p
------
1 2 3
`a`b`c
> both "update a:(1;2;3) from t"
s v w   a
---------
a 1 1.0 1
b 2 2.0 2
c 3 3.0 3
> both "select sum v by s in (`a;`b) from t"
s| v
-| -
0| 3
1| 3
> both "select from t where ((v;w) 0)>1"
s v w
-------
b 2 2.0
c 3 3.0
-- the same value in a global and in a column gives the same answer
> g:(`a;`b)
> (both "select from t where s in g")~both "select from t where s in (`a;`b)"
1
> u:update k:(`a;`b;`c) from t
> (both "select s, v from u where k in g")~both "select s, v from t where s in g"
1
-- every expression over columns gives in exec what it gives over globals of the same values
> t2:([]s:`a`b`c;v:1 2 3;w:1.0 2.0 3.0;n:("ab";"cd";"ef");d:2000.01.01 2000.01.02 2000.01.03)
> s:t2`s;v:t2`v;w:t2`w;n:t2`n;d:t2`d
> E:("(v;w)";"(s;v;w)";"v within (1;2)";"s in (`a;`c)";"(v;v) 0";"(1;2;3)";"(d;v)";"((v;w);s)";"(v,'w)";"(v;)";"(::;v)";"(1 2;3 4)";"(\"a\";\"b\")";"(`a;1)";"((`a;`b);v)";"(d;d) 1";"{(x;y)}[v;s]";"first (v;s)";"last (n;s)";"max (v;w)";"`x`y`z!(v;w;s)";"n~\\:\"ab\"")
> same:{[e]a:. e;r:@[{. qrw "exec ",x," from t2"};e;{`fail}];$[a~r;`ok;e]}
> same'E
`ok`ok`ok`ok`ok`ok`ok`ok`ok`ok`ok`ok`ok`ok`ok`ok`ok`ok`ok`ok`ok`ok
> (t2@&v within (1;3))~both "select from t2 where v within (1;3)"
1
> (t2@&s in (`a;`c))~both "select from t2 where s in (`a;`c)"
1
-- a query as the table of another keeps its own where, with or without parentheses
> both "exec q from update q:0 from t where s=`a"
0 0N 0N
> both "exec q from (update q:0 from t where s=`a)"
0 0N 0N
> both "count select from t where v>1"
2
> both "select s from select from t where v>1"
s
-
b
c
> (both "select from select sum v by s from t where v>1")~both "select from (select sum v by s from t where v>1)"
1
> both "exec v from delete from t where v>1"
,1
> both "exec v from update v:v*10 from t where s=`a"
10 2 3
> qrw "select from select from t where v>1"
"?[?[t;,(>;,`v;1);0b;()];();0b;()]"
-- repeated result names take the smallest numeric suffix that no other column holds
> both "select max v, min v from t"
v v1
----
3 1
> both "select sum v, avg v by s from t where v>1"
s| v v1
-| -----
b| 2 2.0
c| 3 3.0
> both "select v, v, v1:w, v from t where v>2"
v v2 v1  v3
-----------
3 3  3.0 3
> both "exec max v, min v from t"
v | 3
v1| 1
> ?[t;();0b;`v`v!(`v;`v)]
v v1
----
v v
> Q.un `a`a`a1`a`b
`a`a2`a1`a3`b
> wj[(0 0 0;5 5 2);`s`t;([]s:`a`b`a;t:5 5 2);(([]s:`a`a`b`a;t:1 2 1 3;v:1 2 3 4);(max;`v);(min;`v);(sum;`v))]
s t v v1 v2
-----------
a 5 4 1  7
b 5 3 3  3
a 2 2 1  3
> wj1[(0 0 0;5 5 2);`s`t;([]s:`a`b`a;t:5 5 2);(([]s:`a`a`b`a;t:1 2 1 3;v:1 2 3 4);(max;`v);(min;`v))]
s t v v1
--------
a 5 4 1
b 5 3 3
a 2 2 1
-- a column an update adds holds the typed null of its expression where no row was updated,
-- by group and without, whatever the expression
> nb:{@(both "update m:",x," by s from t where v>5")`m}
> n1:{@(both "update m:",x," from t where v>5")`m}
> nb'("med v";"var v";"dev v";"w wavg v";"w wsum v";"v*2";"{x} v";"sum v";"count v";"avg w";"first s";"v+w")
`F`F`F`F`F`I`I`I`I`F`S`F
> n1'("med v";"var v";"dev v";"w wavg v";"w wsum v";"v*2";"{x} v";"sum v";"count v";"avg w";"first s";"v+w")
`F`F`F`F`F`I`I`I`I`F`S`F
> r:update m:med v by s from t where v>5
> r`m
0n 0n 0n
> `r insert (`d;4;4.0;2.5)
,3
> r`m
0n 0n 0n 2.5
-- a CSV header naming a column again: the repeats are told apart the same way
> `csvr "data/dupcols.csv"
v w v2 v1 v3
------------
1 2 3  4  5
6 7 8  9  10
> `csvx "data/dupcols.csv"
1
-- a malformed query fails with 'parse and a caret at the clause, as a malformed statement does
> select from t where v>
'parse
 select from t where v>
                      ^
> select from t where ,
'parse
 select from t where ,
                     ^
> select ,,, from t
'parse
 select ,,, from t
        ^
> select v, from t
'parse
 select v, from t
         ^
> select[2] from t
'parse
 select[2] from t
       ^
> select from t t
'parse
 select from t t
               ^
> r:1; update w:v* from t where v>1
'parse
 r:1; update w:v* from t where v>1
                ^
> select from t where s in exec v from t where v>
'parse
 select from t where s in exec v from t where v>
                                               ^
> qrw "select from t where v>1,"
'parse
 select from t where v>1,
                        ^
 qrw "select from t where v>1,"
     ^
-- err raises a name with the caret block of a text at a position, as the rewriter does
> `err ("parse";"select from t where v>";21)
'parse
 select from t where v>
                      ^
 `err ("parse";"select from t where v>";21)
      ^
> `err ("parse";`t;1)
'type
 `err ("parse";`t;1)
      ^
-- well formed neighbours still rewrite
> both "select v, s from t where v>1, v<3"
v s
---
2 b
> qrw "select from t where (v>1;v<3) 0"
"?[t;,((5:;(>;,`v;1);(<;,`v;3));0);0b;()]"
> tt:t
> both "select from tt"
s v w
-------
a 1 1.0
b 2 2.0
c 3 3.0
> select from t  tt where v>1
'parse
 select from t  tt where v>1
                ^
-- a failing query points at the user's statement (and a function of the user's it called); the
-- library's frames stay out of sight
> select from t where c>1
'c
  t has no column c; its columns, the closest first: s, v, w
 select from t where c>1
                     ^
> '`foo
'foo
 '`foo
 ^
> xasc[`zz;t]
'zz
 xasc[`zz;t]
     ^
> f:{x+`a}
> select from t where f[v]>1
'type
 {x+`a}
   ^
 select from t where f[v]>1
                     ^
-- a key already in a keyed table is reported as that
> k:([s:`a`b]v:1 2)
> `k insert (`a;3)
'insert
 `k insert (`a;3)
    ^
> `diag 1
0
> `k insert (`a;3)
error[E0100]: Key already in the keyed table
 --> <korvi>:1:4
  |
1 | `k insert (`a;3)
  |    ^^^^^^ a key of these rows is already there
  |
  = help: insert adds rows of new keys only; change the row of a key the table holds by amending it or with an update.
  = note: 'insert
> select from t where v>
error[E0105]: Syntax or parse error
 --> <korvi>:1:22
  |
1 | select from t where v>
  |                      ^ unexpected token here
  |
  = help: Check for unbalanced brackets (), [], {}, unterminated strings, or invalid syntax.
  = note: 'parse
> select from t where c>1
error[E0101]: `t` has no column `c`
 --> <korvi>:1:21
  |
1 | select from t where c>1
  |                     ^ neither a column nor a variable
  |
  = help: A name in a query is a column of its table or else a variable.
  = note: t has no column c; its columns, the closest first: s, v, w
> `diag 0
1
