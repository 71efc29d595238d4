-- the scalar and vector conditional
> ?[1;10;20]
10
> ?[0;10;20]
20
> ?[2;10;20]
'type
 ?[2;10;20]
  ^
> ?[-1;10;20]
'type
 ?[-1;10;20]
  ^
> ?[1 0 1;10;20 30 40]
10 30 10
> ?[1 0 1;1 2 3;0]
1 0 3
> ?[1 0;1 2 3;0]
'length
 ?[1 0;1 2 3;0]
  ^
> ?[1 0 1;1 2;0]
'length
 ?[1 0 1;1 2;0]
  ^
> ?[(`a`b!1 0);1;2]
'type
 ?[(`a`b!1 0);1;2]
  ^
> ?[101b;`a`b`c;`z]
`a`z`c
-- the splice: an atom place inserts, a pair replaces, types widen, mixed types make lists
> ?[1 2 3;1;9 9]
1 9 9 2 3
> ?[1 2 3;0 2;7]
7 3
> ?[1 2 3;2 1;7]
'index
 ?[1 2 3;2 1;7]
  ^
> ?[1 2 3;-1;7]
'index
 ?[1 2 3;-1;7]
  ^
> ?[1 2 3;4;7]
'index
 ?[1 2 3;4;7]
  ^
> ?[1 2 3;3;7]
1 2 3 7
> ?[1 2 3;0 3;!0]
!0
> ?[1 2 3;1;1.5]
(1
 1.5
 2
 3)
> ?[1 2 3;1;3000000000]
1 3000000000 2 3
> ?[`a`b`c;1 2;`x`y]
`a`x`y`c
> ?[(1;"a");1;`x]
(1
 `x
 "a")
> ?["abc";1;"XY"]
"aXYbc"
> ?[!5;1 3;10 20 30]
0 10 20 30 3 4
> ?[1 2 3;1 2 3;7]
'length
 ?[1 2 3;1 2 3;7]
  ^
> ?[5;1;2]
'type
 ?[5;1;2]
  ^
-- the splice of tables: same column names, column by column
> t:([]a:1 2;b:`x`y)
> `k ?[t;1;([]a:,9;b:,`z)]
"+`a`b!(1 9 2;`x`z`y)"
> ?[t;1;([]c:,9;b:,`z)]
'domain
 ?[t;1;([]c:,9;b:,`z)]
  ^
> ?[t;1;1 2]
'type
 ?[t;1;1 2]
  ^
-- insert into a plain table: rows, row dicts, tables; "mismatch", 'type, 'length
> `k t insert `a`b!(3;`z)
"+`a`b!(1 2 3;`x`y`z)"
> `k t insert (3;`z)
"+`a`b!(1 2 3;`x`y`z)"
> `k t insert ([]a:3 4;b:`u`v)
"+`a`b!(1 2 3 4;`x`y`u`v)"
> `k t insert ([]b:`u`v;a:3 4)
"+`a`b!(1 2 3 4;`x`y`u`v)"
> `k t insert `b`a!(`z;3)
"+`a`b!(1 2 3;`x`y`z)"
> `k t insert `a`b`c!(3;`z;1)
'mismatch
 `k t insert `a`b`c!(3;`z;1)
      ^
> `k t insert `a`b!(3.5;`z)
'type
  insert: column a holds integers (I), the rows give it floats (F)
 `k t insert `a`b!(3.5;`z)
      ^
> `k t insert (1;2;3)
'length
 `k t insert (1;2;3)
      ^
> `k t insert (3 4;`u`v)
"+`a`b!(1 2 3 4;`x`y`u`v)"
-- a keyed table: new keys are appended, a present key fails with "insert"
> kt:([k:1 2]v:`a`b)
> `k kt insert ([k:,3]v:,`c)
"(+(,`k)!,1 2 3)!+(,`v)!,`a`b`c"
> kt insert ([k:,2]v:,`c)
'insert
 kt insert ([k:,2]v:,`c)
    ^
> `k kt insert `k`v!(3;`c)
"(+(,`k)!,1 2 3)!+(,`v)!,`a`b`c"
> kt insert `k`v!(2;`c)
'insert
 kt insert `k`v!(2;`c)
    ^
> kt insert (,`v)!,`c
'k
 kt insert (,`v)!,`c
    ^
> `k t insert ([k:,3]v:,`c)
'type
 `k t insert ([k:,3]v:,`c)
      ^
-- a symbol updates the global and answers the indices of the new rows
> g:([]a:1 2;b:`x`y)
> `g insert (3;`z)
,2
> `g insert ([]a:4 5;b:`u`v)
3 4
> `k g
"+`a`b!(1 2 3 4 5;`x`y`z`u`v)"
> `q insert (1;2)
'q
 `q insert (1;2)
    ^
-- four arguments: the functional select and update of the query library (no columns to
-- update gives the table as it is)
> ?[t;();0b;()]
a b
---
1 x
2 y
> ![t;();0b;()]
a b
---
1 x
2 y
> ?[1;2;3;4;5]
'nyi
 ?[1;2;3;4;5]
  ^
> ![1;2;3]
'nyi
 ![1;2;3]
  ^

-- the upsert of keyed tables on several key columns: found rows overwritten, new rows appended
> a:([k1:1 2 3;k2:`a`b`c]v:10 20 30)
> `k a,([k1:3 4;k2:`c`d]v:300 400)
"(+`k1`k2!(1 2 3 4;`a`b`c`d))!+(,`v)!,10 20 300 400"
> `k a,([k2:`a`x;k1:1 2]v:7 8)
"(+`k1`k2!(1 2 3 2;`a`b`c`x))!+(,`v)!,7 20 30 8"
> n:100000
> #([k1:!n;k2:n#`a`b]v:!n),([k1:n+!n;k2:n#`a`b]v:!n)
200000

-- a splice of the same length writes in place only into a value held once
> f:{?[1 2 3;x;,9]}
> f 0 1
9 2 3
> f 1 2
1 9 3
> d:1 2 3
> ?[d;0 1;,7]
7 2 3
> d
1 2 3

-- every form that appends rows to a global table, with the answers of insert; a copy held
-- elsewhere keeps its rows; failed inserts leave the table whole; .[`v;();,;y] joins any value
> h:([]a:1 2;b:3 4.0)
> `h insert ([]a:,5;b:,6.0)
,2
> `h insert `a`b!(7;8.0)
,3
> `h insert (9;10.0)
,4
> `h insert (11 12;13 14.0)
5 6
> `h insert ([]b:,15.0;a:,16)
,7
> insert[`h;(17;18.0)]
,8
> {`h insert x}(19;20.0)
,9
> #.[`h;();,;([]a:,21;b:,22.0)]
11
> h
a  b
-------
1  3.0
2  4.0
5  6.0
7  8.0
9  10.0
11 13.0
12 14.0
16 15.0
17 18.0
19 20.0
21 22.0
> y:h
> `h insert (23;24.0)
,11
> (#y;#h;-1#y)
(11
 12
 +`a`b!(,21;,22.0))
> `h insert (1.5;2)
'type
  insert: column a holds integers (I), the rows give it floats (F)
 `h insert (1.5;2)
    ^
> `h insert `a`c!(1;2.0)
'mismatch
 `h insert `a`c!(1;2.0)
    ^
> `h insert (1;2;3)
'length
 `h insert (1;2;3)
    ^
> `h insert ([]a:,"x";b:,1.0)
'type
  insert: column a holds integers (I), the rows give it chars (C)
 `h insert ([]a:,"x";b:,1.0)
    ^
> #h
12
> e:0#h
> `e insert (1;2.0)
,0
> e
a b
-----
1 2.0
> v:1 2 3
> .[`v;();,;4 5]
1 2 3 4 5
> v
1 2 3 4 5
> w:v
> .[`v;();,;6]
1 2 3 4 5 6
> (w;v)
(1 2 3 4 5
 1 2 3 4 5 6)
> .[`v;();,;`a`b!1 2]
(1
 2
 3
 4
 5
 6
 `a`b!1 2)
> v
(1
 2
 3
 4
 5
 6
 `a`b!1 2)

-- a column or the names held elsewhere stay as they were when the table grows in place
> c:1 2 3
> t:([]a:c;b:`x`y`z)
> `t insert (4;`w)
,3
> c
1 2 3
> u:t`a
> `t insert ([]a:,5;b:,`v)
,4
> u
1 2 3 4
> k:!t
> #.[`t;();,;`a`b!(6;`q)]
6
> k
`a`b

-- a row given as a list or a vector into a global table appends in place; it answers as the
-- insert into the table's value does, to the storage of each column (the serialized bytes):
-- f gives the new table, or the error both inserts fail with
> f:{[T;r]g::T;a:.[insert;(`g;r);{[e](`err;e)}];b:.[insert;(T;r);{[e](`err;e)}];$[`err~*a;$[a~b;a 1;`differ];(a~(#T)+!(#g)-#T)&(`ser g)~`ser b;`k g;`differ]}
> f[([]a:1 2;b:`x`y);(3;`z)]
"+`a`b!(1 2 3;`x`y`z)"
> f[([]a:1 2;b:`x`y);`p`q]
"type"
> f[([]a:1 2;b:`x`y);(3.0;`z)]
"type"
> f[([]a:1 2;b:`x`y);(3;"z")]
"type"
> f[([]a:1 2;b:1.5 2.5);(300;3.5)]
"+`a`b!(1 2 300;1.5 2.5 3.5)"
> f[([]a:`long$(1 2);b:1.5 2.5);(3;3.5)]
"+`a`b!(1 2 3;1.5 2.5 3.5)"
> f[([]a:1 2;b:1.5 2.5);(3000000000;3.5)]
"+`a`b!(1 2 3000000000;1.5 2.5 3.5)"
> f[([]a:1 2;b:3 4);300 5]
"+`a`b!(1 2 300;3 4 5)"
> f[([]a:`long$(1 2);b:3 4);5 6]
"+`a`b!(1 2 5;3 4 6)"
> f[([]a:1.5 2;b:3 4.);5 6.]
"+`a`b!(1.5 2.0 5.0;3.0 4.0 6.0)"
> f[([]a:10b;b:01b);(1;0)]
"+`a`b!(1 0 1;0 1 0)"
> f[([]a:10b;b:01b);10b]
"+`a`b!(1 0 1;0 1 0)"
> f[([]a:"ab";b:"cd");"ef"]
"+`a`b!(\"abe\";\"cdf\")"
> f[([]a:2020.01.01 2020.01.02;b:1 2);(2020.01.03;3)]
"+`a`b!(2020.01.01 2020.01.02 2020.01.03;1 2 3)"
> f[([]a:2020.01.01 2020.01.02;b:1 2);(2020.01.03D00:00;3)]
"type"
> f[([]a:2020.01.01D00:00 2020.01.02D00:00);,2020.01.03D00:00]
"+(,`a)!,2020.01.01D00:00:00.000000000 2020.01.02D00:00:00.000000000 2020.01.03D00:00:00.000000000"
> f[([]a:2020.01.01D00:00 2020.01.02D00:00;b:09:30 09:31);(2020.01.03D00:00;09:32)]
"+`a`b!(2020.01.01D00:00:00.000000000 2020.01.02D00:00:00.000000000 2020.01.03D00:00:00.000000000;09:30 09:31 09:32)"
> f[([]a:2020.01 2020.02m;b:0D01:00 0D02:00);(2020.03m;0D03:00)]
"+`a`b!(2020.01 2020.02 2020.03m;0D01:00:00.000000000 0D02:00:00.000000000 0D03:00:00.000000000)"
> f[([]a:`s#1 2;b:1 2);(4;3)]
"+`a`b!(1 2 4;1 2 3)"
> f[([]a:`s#1 2;b:1 2);(0;3)]
"+`a`b!(1 2 0;1 2 3)"
> f[([]a:(1 2;3);b:1 2);(4;3)]
"+`a`b!((1 2;3;4);1 2 3)"
> f[([]a:0#0;b:0#`);(3;`z)]
"+`a`b!(,3;,`z)"
> f[([]a:1 2;b:`x`y);(3;`z;1)]
"length"
> f[([]a:1 2;b:`x`y);,3]
"length"
> f[([]a:1 2;b:`x`y);(3 4;`z`w)]
"+`a`b!(1 2 3 4;`x`y`z`w)"
> f[([]a:1 2;b:`x`y);(3;`z`w)]
"+`a`b!(1 2 3 3;`x`y`z`w)"
> f[([]a:1 2;b:`x`y);({x};`z)]
"type"

-- columns held elsewhere keep their items when a row of their own types is stored in place
> c:1.5 2.5
> t:([]a:c;b:`x`y)
> u:t`b
> `t insert (3.5;`z)
,2
> (c;u)
(1.5 2.5
 `x`y)
> t
a   b
-----
1.5 x
2.5 y
3.5 z

-- the heap check finds no block left referenced
> \m
