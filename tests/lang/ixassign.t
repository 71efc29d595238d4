-- indexed assignment at one level
> x:1 2 3
> x[1]:9
> x
1 9 3
> x[0 2]:7
> x
7 9 7
> x[::]:0
> x
0 0 0
> x[1]+:10
> x
0 10 0
> x[0 1]-:1 2
> x
-1 8 0
-- shared targets are left untouched
> x:1 2 3
> y:x
> x[1]:7
> y
1 2 3
> x
1 7 3
-- each check error leaves the variable as it was
> x[3]:0
'index
 x[3]:0
  ^
> x[-1]:0
'index
 x[-1]:0
  ^
> x[0 5]:1
'index
 x[0 5]:1
  ^
> x[0 1]:1 2 3
'length
 x[0 1]:1 2 3
  ^
> x[1.0]:0
'type
 x[1.0]:0
  ^
> x[`a]:0
'type
 x[`a]:0
  ^
> x[0;0]:1
'type
 x[0;0]:1
  ^
> x[5]+:1
'index
 x[5]+:1
  ^
> x
1 7 3
> x:!300
> x["é"]:0
'index
 x["é"]:0
  ^
> x~!300
1
> x["a"]:0
> x 97
0
-- at depth, into lists and vectors
> g:(1 2;3 4)
> g[0;1]:9
> g
(1 9
 3 4)
> g[::;0]:5 6
> g
(5 9
 6 4)
> g[1;0]+:100
> g
(5 9
 106 4)
> g[0 1;0]:(7;8)
> g
(7 9
 8 4)
> g[0 1]:(9;8;7)
'length
 g[0 1]:(9;8;7)
  ^
> g[2;0]:1
'index
 g[2;0]:1
  ^
> g
(7 9
 8 4)
-- dicts: new keys at the last level and before it
> d:`a`b!(1 2;3 4)
> d[`c]:9 9
> d
a| 1 2
b| 3 4
c| 9 9
> d[`a;0]+:10
> d
a| 11 2
b| 3 4
c| 9 9
> d[`b;1]:0
> d
a| 11 2
b| 3 0
c| 9 9
> d[`n;0]:1
> d[`m;1]+:5
> d[`o;0]+:`a
'type
 d[`o;0]+:`a
  ^
> d[`p;5]:1
'index
 d[`p;5]:1
  ^
> d
a| 11 2
b| 3 0
c| 9 9
n| 1 0N
m| 0N 0N
> e:`a`b!1 2
> e[`c]:3
> e[`a`d]:7 8
> e
a| 7
b| 2
c| 3
d| 8
> e[`a]+:1
> e
a| 8
b| 2
c| 3
d| 8
> e[`z]+:1
> e
a| 8
b| 2
c| 3
d| 8
z| 1
-- tables by column, row and cell, a new column by cell
> t:([]a:1 2;b:3 4)
> t[`a]:10 20
> t
a  b
----
10 3
20 4
> t[`c]:5 6
> t
a  b c
------
10 3 5
20 4 6
> t[0]:`a`b`c!(0;0;0)
> t
a  b c
------
0  0 0
20 4 6
> t[1]:7 8 9
> t
a b c
-----
0 0 0
7 8 9
> t[0;`b]:99
> t
a b  c
------
0 99 0
7 8  9
> t[1;`d]:1
> t
a b  c d
---------
0 99 0 0N
7 8  9 1
> t[0;`a]:2.5
> t[0;`b]+:`x
'type
 t[0;`b]+:`x
  ^
> t[1;`a]-:1
> t
a   b  c d
-----------
2.5 99 0 0N
6   8  9 1
> t[`a]:1 2 3
'length
 t[`a]:1 2 3
  ^
> t[5;`a]:0
'index
 t[5;`a]:0
  ^
> t[0]:(1;2)
'length
 t[0]:(1;2)
  ^
> t
a   b  c d
-----------
2.5 99 0 0N
6   8  9 1
-- keyed tables
> k:([k:`x`y]v:1 2)
> k[`y]:20
> k
k| v
-| --
x| 1
y| 20
> k[`z]:30
> k
k| v
-| --
x| 1
y| 20
z| 30
> k[`x]+:1
> k
k| v
-| --
x| 2
y| 20
z| 30
> k[`y]:1 2
'length
 k[`y]:1 2
  ^
> k
k| v
-| --
x| 2
y| 20
z| 30
-- locals and globals
> {x[1]:9;x}[1 2 3]
1 9 3
> {x[0;1]+:x[1;0];x}[(1 2;3 4)]
(1 5
 3 4)
> {a:1 2 3;a[5]:0;a}[]
'index
 {a:1 2 3;a[5]:0;a}
           ^
 {a:1 2 3;a[5]:0;a}[]
                   ^
> G:1 2 3
> {G[0]::5}[]
> G
5 2 3
> {G[9]::5}[]
'index
 {G[9]::5}
   ^
 {G[9]::5}[]
          ^
> G
5 2 3
-- a 9-level path
-- (the bracket form takes at most 8 indices; . takes any path)
> n:(,(,(,(,(,(,(,(,1 2))))))))
> n[0;0;0;0;0;0;0;0;1]:9
'limit
 n[0;0;0;0;0;0;0;0;1]:9
 ^
> .[`n;0 0 0 0 0 0 0 0 1;:;9];
> n . 0 0 0 0 0 0 0 0
1 9
> .[`n;0 0 0 0 0 0 0 0 1;+;1];
> n . 0 0 0 0 0 0 0 0
1 10
> .[`n;0 0 0 0 0 0 0 0 5;:;9]
'index
 .[`n;0 0 0 0 0 0 0 0 5;:;9]
  ^
> .[`n;0 0 0 0 0 0 0 1 0;:;9]
'index
 .[`n;0 0 0 0 0 0 0 1 0;:;9]
  ^
> n . 0 0 0 0 0 0 0 0
1 10
> n[0;0;0;0;0;0;0;0]:7 8
> n . 0 0 0 0 0 0 0 0
7 8
-- function dyads: x[0] @: f applies the item
> f:{x+1}
> h:(f;2)
> h[0] @: 5
> h
6 2
-- a compound @ whose function assigns the same global: the value assigned inside is dropped
> q:({q::`gone;x*2};2)
> q[0] @: 21
> q
42 2
-- paths through names of globals: the item becomes the named global's new value
> g:(`g;1 2)
> g[0;1]:5
> g
((`g;5)
 1 2)
> h:(`k;0)
> k:(`h;1 2)
> h[0;1]:7
> h
((`h;7)
 0)
> k
(`h
 7)
-- a compound . on a value nested 65 deep (searched as if it held a function)
> w:,0
> do[65;w:,w]
> v:(w;1)
> v[0] .: 0 0 0
> v 1
1
-- the faults mended
> g:(1 2;3 4)
> g[::;0]+:`a
'type
 g[::;0]+:`a
  ^
> g
(1 2
 3 4)
> t:([]a:1 2;b:3 4)
> t[0]:(1;2;3)
'length
 t[0]:(1;2;3)
  ^
> t
a b
---
1 3
2 4
> x:!300
> x["é"]:0
'index
 x["é"]:0
  ^
> x~!300
1
-- tables: a whole column through a verb, new columns through a verb, by cell and by rows
> t:([]a:1 2 3;b:4 5 6)
> t[`a]+:10
> t[`c]+:1
> t[`b;::]*:2
> t[`d;1]:7
> t[`e;0 2]:8 9
> t[`a;0 1]:0
> t
a  b  c d  e
-------------
0  8  1 0N 8
0  10 1 7  0N
13 12 1 0N 9
-- each failure leaves the table as it was
> t[`b]:1 2
'length
 t[`b]:1 2
  ^
> t[`a],:9
'length
 t[`a],:9
  ^
> t[`a]+:`x
'type
 t[`a]+:`x
  ^
> t[`d;0]+:`x
'type
 t[`d;0]+:`x
  ^
> t[`f;0]+:`x
'type
 t[`f;0]+:`x
  ^
> t[`e;0 2]+:`x
'type
 t[`e;0 2]+:`x
  ^
> t[`a;0 1]+:`x
'type
 t[`a;0 1]+:`x
  ^
> t[`a;"é"]:0
'index
 t[`a;"é"]:0
  ^
> t~([]a:0 0 13;b:8 10 12;c:1 1 1;d:0N 7 0N;e:8 0N 9)
1
-- several keys at once, new ones among them
> d:`a`b!(1 2 3;4 5 6)
> d[`a`b;0]:7
> d[`a`b;1]+:10 20
> d[`c`a;2]:5 6
> d[`a`b;0]+:`x
'type
 d[`a`b;0]+:`x
  ^
> d
a| 7 12 6
b| 7 25 6
c| 0N 0N 5
-- a path that goes on below several positions, and new keys before the last level
> l:(1 2 3;(4 5;6 7))
> l[1;::;0]:9
> l[0;0 2]+:100
> l[1;0;0 5]:1
'index
 l[1;0;0 5]:1
  ^
> l[1;::;0]+:`a
'type
 l[1;::;0]+:`a
  ^
> l
(101 2 103
 (9 5;9 7))
> u:`a`b!((1 2;3 4);(5 6;7 8))
> u[`c;0;1]:9
> u[`c;1;0]+:`a
'type
 u[`c;1;0]+:`a
  ^
> u
a| (1 2;3 4)
b| (5 6;7 8)
c| (0N 9;0N 0N)
-- dicts of any keys under a compound verb, and amends of them by name
> k:1 2!3 4
> k[5]+:1
> k[1]+:10
> k[2]+:`x
'type
 k[2]+:`x
  ^
> k
1| 13
2| 4
5| 1
> .[`k;,7;+;1]
1| 13
2| 4
5| 1
7| 1
> .[`k;,1;*;2]
1| 26
2| 4
5| 1
7| 1
> k
1| 26
2| 4
5| 1
7| 1
-- a char index byte from 128 to 255 is out of range below the first level too
> x:(1 2;3 4)
> x[0;"é"]:0
'index
 x[0;"é"]:0
  ^
> x
(1 2
 3 4)
-- step dicts: deeper paths into existing keys keep the step, into new keys raise 'step
> n:`s#10 20 30!(1 2;3 4;5 6)
> e:n
> n[20;0]:7
> n 25
7 4
> e 25
3 4
> n[15;0]:1
'step
 n[15;0]:1
  ^
> s:`s#`a`b`c!(1 2;3 4;5 6)
> s[`b;1]:0
> s `bb
3 0
> s[`bb;0]:1
'step
 s[`bb;0]:1
  ^
> .[`s;(`bb;0);:;1]
'step
 .[`s;(`bb;0);:;1]
  ^
> .[`s;(`b;0);+;1]
a| 1 2
b| 4 0
c| 5 6
> s `bb
4 0
-- a dot-amend of a global with a function reads the old value, along rows and cells of a table
> v:1 2 3
> .[`v;,1;{x+v 0}]
1 3 3
> .[`t;(0;`a);{x+#t}]
a  b  c d  e
-------------
3  8  1 0N 8
0  10 1 7  0N
13 12 1 0N 9
> .[`t;,0;{x}]
a  b  c d  e
-------------
3  8  1 0N 8
0  10 1 7  0N
13 12 1 0N 9
> .[`t;(1;`b);{x+`a}]
'type
 {x+`a}
   ^
 .[`t;(1;`b);{x+`a}]
  ^
> t~([]a:3 0 13;b:8 10 12;c:1 1 1;d:0N 7 0N;e:8 0N 9)
1
-- locals take the same routes
> {q:`a`b!(1 2;3 4); q[`a`b;0]+:1; q[`c;1]:5; q}[]
a| 2 2
b| 4 4
c| 0N 5
> {q:([]a:1 2); q[`a;0]+:`x}[]
'type
 {q:([]a:1 2); q[`a;0]+:`x}
                ^
 {q:([]a:1 2); q[`a;0]+:`x}[]
                           ^
> {q:([]a:1 2); q[`b;1]:3; q[`a]+:1; q}[]
a b
----
2 0N
3 3
-- function dyads along a resolved path: the dyad of the item there now, stored in place
> x:(3;(2;4 5 6))
> x[0] #: 7
> x[1;0] #: `a
> x
(7 7 7
 (`a`a;4 5 6))
> d:`a`b!({x*2};{x+y})
> d[`a] @: 4
> d[`b] .: (1;2)
> d
a| 8
b| 3
> {l:(1 2 3;2 3); l[1] _: 1; l}[]
(1 2 3
 ,2)
-- its function may assign the global: that value is dropped, or kept when the dyad fails
> w:({w::`gone;x*2};2)
> w[0] @: `x
'type
 {w::`gone;x*2}
            ^
 w[0] @: `x
  ^
> w
`gone
