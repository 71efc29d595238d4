-- find through dict lookup: small keys are scanned, sorted and long keys searched, keys in a
-- small value range go through a lookup table, wide ones through a hash table; a miss gives
-- the typed null of the values
> d:(10 20 30)!`a`b`c
> d 20 40
`b`
> s:`x`y`z!1 2 3
> s`z`w
3 0N
-- floats: one NaN, and -0.0 is 0.0
> e:(0n;-0.0;1.5)!1 2 3
> e 0n 0.0 1.5 2.0
1 2 3 0N
> c:"abc"!1 2 3
> c"cz"
3 0N
> b:(0x0102)!5 6
> b 0x0203
6 0N
> k:(!100000)!2*!100000
> k 0 99999 100000 -1
0 199998 0N 0N
-- an unsorted permutation of a small value range
> p:(100003!7919*!100000)!!100000
> p 39595 0 -1 200000
5 0 0N 0N
-- wide values: hashed
> h:(1000000007!104729*7919*!100000)!!100000
> h 1000000007!104729*7919*5 77 99999
5 77 99999
> h -5 1000000006
0N 0N
-- duplicates: the first occurrence answers
> `k@(1 2 1 3)!`a`b`c`d
"1 2 1 3!`a`b`c`d"
> ((1 2 1 3)!`a`b`c`d) 1
`a
-- binary search: the last item not above each key, -1 below all
> 1 3 3 5'0 1 2 3 4 5 6
-1 0 0 2 2 3 3
> 1.5 2.5'1 1.5 3
-1 0 1
> `a`c`e'`b`e`f
0 2 2
> "ace"'"b"
0
> (1000*!100000)'5 99999000 99999001 -1
0 99999 99999 -1
-- a null temporal key is found the same way as an atom or as an item of a vector
> x:2000.01.01 2000.01.03
> x'0Nd
-1
> x',0Nd
,-1
> x'2000.01.02
0
