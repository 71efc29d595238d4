-- find through dyadic ? and memb (find through dict lookup is in find.t)
-- find: the first occurrence of each item; a miss answers the count
> 1 2 3?2
1
> 10 20 30?20 99
1 3
> 5 7 5 7?7 5
1 0
> `a`b`c?`b
1
> `a`b`c?`d`a
3 0
> "abc"?"c"
2
> "hello"?"lo"
2 4
-- no promotion between numeric types
> 1 2 3?2.0
3
> 1.0 2.0?2
2
-- one canonical NaN; -0.0 and 0.0 are one value
> 1 0n 2?0n
1
> -0.0 1?0.0
0
> 1 0.0?-0.0
1
-- chars never match numbers, symbols and floats answer misses
> 1 2 3?"a"
'type
 1 2 3?"a"
      ^
> "abc"?1
'type
 "abc"?1
      ^
> `a`b?"ab"
2 2
-- lists, dicts
> (1;`a;"c")?`a
1
> ("ab";"cd")?"cd"
1
> ("ab";"cd")?("cd";"ab")
1 0
> (`a`b`c!10 20 30)?20
`b

-- binary search: the last item not above each key, -1 below every item
> (1 3 5)'0 1 2 5 9
-1 0 0 2 2
> (1 3 3 5)'1 3 3
0 2 2
> (1 3 5)'4
1
> (100 300 500)'99 100 301 1000
-1 0 1 2
> (1.5 2.5)'2
0
> (`a`b`c!10 20 30)'25
`b
> "az"'"b"
0
> "az"'"by"
0 0
> `ab`abc`b'`abcd
1
-- a null date key: the same answer as an atom and as an item of a vector
> d:0Nd 0Nd 2000.01.05
> d'0Nd
1
> d',0Nd
,1
> d'2000.01.09
2

-- find with the count for a miss: general lists by the depth rule, dicts answer keys, tables by rows
> (1;`a;"c")?`b
3
> ("ab";"cd")?"c"
'rank
 ("ab";"cd")?"c"
            ^
> ()?1
0
> (1 2;3)?(1 2)
0
> 10 20 30?(20;40 10)
(1
 3 0)
> t:([]a:1 2 3;b:`x`y`z)
> t?(2;`y)
1
> t?(4;`y)
3
> t?`b`a!(`z;3)
2
> t?`a`c!(3;`z)
'domain
 t?`a`c!(3;`z)
  ^
> t?`a`b`c!(1;`x;2)
'domain
 t?`a`b`c!(1;`x;2)
  ^
> t?(1;`x;2)
'length
 t?(1;`x;2)
  ^
> t?((1;`x);(5;`q);(3;`z))
0 3 2
> t?([]a:1 5 3;b:`x`q`z)
0 3 2
> u:([]a:1 2 3)
> u?2
1
> u?,2
1
> u?(,`a)!,3
2
> u?(,1;,9)
0 3
> u?([]a:1 9)
0 3
> u?1 2 3
'length
 u?1 2 3
  ^
> kt:([k:1 2 3]v:`a`b`c)
> kt?([]v:`b`q)
k
--
2
0N
> kt?`c
k| 3
> (`a`b`c!10 20 30)?99
`
> 1 2 3?(1;4 2)
(0
 3 1)
> 0 1 2?`a`b!2 7
a| 2
b| 3

-- the heap check finds no block left referenced
> \m
