-- find through dyadic ? and memb, which come with a later issue (find itself is covered by
-- tests/lang/find.t through dict lookup and by the unit tests)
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
2 3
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
> "abc"?1
'type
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
