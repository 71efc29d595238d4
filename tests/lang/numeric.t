-- Numeric builtins: dot product and co-moments, deltas, moving windows, ema, primes and
-- membership. Small integer literals are stored as bytes; arithmetic on a wider vector keeps
-- its width, so -100000+100001 100002 is an int-stored 1 2.
> i:{-100000+100000+x}
> l:{-10000000000+10000000000+x}

-- wsm: floats through the blocked sum, longs wrapping with 0N, narrow ints through +/x*y
> `wsm(1 2 3f;4 5 6f)
32.0
> `wsm(l 1 2;l 3 0N)
0N
> `wsm(1 2 3;l 4 5 6)
32
> `wsm(l 4611686018427387904 1;l 2 3)
-9223372036854775805
> `wsm(1 2 3;4 5 6)
32
> `wsm(!3;1 2 3)
8
> `wsm(1 2f;1 2)
'type
 `wsm(1 2f;1 2)
     ^
> `wsm(1 2 3f;1 2f)
'length
 `wsm(1 2 3f;1 2f)
     ^
> `wsm(1;2)
'type
 `wsm(1;2)
     ^
> `wsm 1 2 3
'type
 `wsm 1 2 3
      ^
> `wsm(1.0*!0;1.0*!0)
0.0

-- cvm: (sum dx*dy; sum dx*dx; sum dy*dy; pairs used), nulls of either side skipped
> `cvm(1 2 3f;1 2 3f)
2.0 2.0 2.0 3.0
> `cvm(1 0n 3f;1 2 3f)
2.0 2.0 2.0 2.0
> `cvm(l 0N 1;l 2 0N)
0.0 0.0 0.0 0.0
> `cvm(01b;1 3f)
1.0 0.5 2.0 2.0
> `cvm(!3;2 4 6f)
4.0 2.0 8.0 3.0
> `cvm(`a`b;1 2f)
'type
 `cvm(`a`b;1 2f)
     ^
> `cvm(1 2f;1 2 3f)
'length
 `cvm(1 2f;1 2 3f)
     ^

-- dlt: each width with its overflow redo, 0N at 64 bits, chars, ranges, bools, lists
> `dlt 1 3 6
1 2 3
> `dlt 100 -100
100 -200
> `dlt 30000 -30000
30000 -60000
> `dlt i 2000000000 -2000000000
2000000000 -4000000000
> `dlt l 5 0N 7
5 0N 0N
> `dlt l -9223372036854775807 9223372036854775807
-9223372036854775807 -2
> `dlt[!5]
0 1 1 1 1
> `dlt 0110b
0 1 0 -1
> `dlt[,5]
,5
> `dlt 1.5 2.0 0n 4
1.5 0.5 0n 0n
> `dlt "aéb"
97 -158 -26 185
> `dlt (1 2 3;4 6 8;4 4 4)
(1 2 3
 3 4 5
 0 -2 -4)
> `dlt (l 1 0N;l 4 6)
(1 0N
 3 0N)
> `dlt (!2;01b)
(0 1
 0 0)
> `dlt (1.5 2;3 5f)
(1.5 2.0
 1.5 3.0)
> `dlt 2000.01.02 2000.01.05
'type
 `dlt 2000.01.02 2000.01.05
      ^
> `dlt 5
'rank
 `dlt 5
      ^
> `dlt[!0]
!0
> `dlt ()
()

-- mw: (op; window; x). 0 sum 1 average 2 variance 3 deviation 4 min 5 max 6 count
> `mw(0;3;1 2 3 4 5)
1 3 6 9 12
> `mw(1;3;1 2 3 4 5)
1.0 1.5 2.0 3.0 4.0
> `mw(6;2;l 1 0N 3)
1 1 1
> `mw(6;2;1 0n 3 0n 0n)
1 1 1 1 0
> `mw(6;3;1 2 3 4)
1 2 3 3
> `mw(0;10;1 2 3)
1 3 6
> `mw(0;2;l 1 0N 3)
1 1 3
> `mw(0;2;l 9223372036854775807 1 1)
9223372036854775807 0N 2
> `mw(0;2;1 0n 3)
1.0 1.0 3.0
> `mw(1;2;0n 0n 2)
0n 0n 2.0
> `mw(2;3;5 5 5 5f)
0.0 0.0 0.0 0.0
> `mw(3;2;1 3f)
0.0 1.0
> `mw(2;2;i 1 3)
0.0 1.0
> `mw(2;3;100000.25 100000.26 100000.27)
0.0 2.4999999973806554e-5 6.666666669383023e-5
> `mw(2;2;1000000000.5 1000000001.5)
0.0 0.25
-- minimum and maximum at every width, with the null rules
> `mw(4;2;3 1 2 5 4)
3 1 1 2 4
> `mw(5;3;-128 -128)
-128 -128
> `mw(5;2;1000 -32768 7)
1000 1000 7
> `mw(4;3;i 5 -2147483648 3 9 9)
5 -2147483648 -2147483648 -2147483648 3
> `mw(4;2;l 3 0N 5 6)
3 0N 0N 5
> `mw(5;2;l 0N 1 0N 0N)
-9223372036854775807 1 1 0N
> `mw(5;3;0n 2 0n 1)
-0w 2.0 2.0 2.0
> `mw(4;2;1 0n 3)
1.0 0n 0n
> `mw(5;2;0n 0n 1 0n 0n)
-0w 0n 1.0 1.0 0n
> `mw(4;9;4 2 8f)
4.0 2.0 2.0
-- a large item leaving just before a block of 4096 positions: the sums start afresh there
> x:1e16,1.0+0*!9000
> (`mw(0;3;x))4094 4095 4096 4097
0.0 0.0 3.0 3.0
> (`mw(0;5000;1e16,1.0+0*!10000))4999 5000 10000
1e16 5000.0 5000.0
-- declines: the shared empty list, which the library answers
> `mw(0;0;1 2 3)
()
> `mw(7;2;1 2 3)
()
> `mw(-1;2;1 2 3)
()
> `mw(0;2)
()
> `mw(0;2;`a`b)
()
> `mw(0;2;1 0w 3)
()
> `mw(0;2;i@!0)
!0
> `mw(1;2;i@!0)
0#0n
> `mw(5;2;1.0*!0)
0#0n

-- ema: two products and a sum; alpha and x numeric
> `ema(0.5;1 2 3)
1.0 1.5 2.25
> `ema(1;1 2 3)
1.0 2.0 3.0
> `ema(0.5;!0)
0#0n
> `ema(0.5;1 0n 3)
1.0 0n 0n
> `ema(`a;1 2)
'type
 `ema(`a;1 2)
     ^
> `ema 1 2
'type
 `ema 1 2
      ^

-- pri: the primes below n
> `pri 0
!0
> `pri 2
!0
> `pri 3
,2
> `pri 10
2 3 5 7
> `pri 11
2 3 5 7
> (#`pri 398;*|`pri 398;#`pri 400)
78 397 78
> p:`pri 131473
> (#p;p 12278 12279 12280)
(12281
 131441 131447 131449)
> #`pri 1000000
78498
> #`pri 10000000
664579
> p:`pri 2147483647
> (#p;*|p)
105097564 2147483629
> `pri -1
'domain
 `pri -1
      ^
> `pri 3000000000
'limit
 `pri 3000000000
      ^
> `pri 10.0
'type
 `pri 10.0
      ^

-- memb: short, int and long data and symbols; other kinds decline
> `memb(i 1 2 3;i 3 4)
0 0 1
> `memb(i 3;i 3 4)
1
> `memb(3;i 3 4)
1
> `memb(1000 2000;i[,2000])
0 1
> `memb(`a`b`c;`c`a)
1 0 1
> `memb(l -1 5 0N 0W;l -1 0N 0W)
1 0 1 1
> `memb(l -1 5;l 5 0N)
0 1
> `memb(i 1 2;i@!0)
0 0
> `memb(i@!0;i 1 2)
!0
> `memb(1 2 3;3 4)
()
> `memb(i 1 2;1.0 2.0)
()
> `memb(`a;`a`b)
()
> `memb(`a`b;i 1 2)
()
> `memb(i 1 2;3)
()
> `memb 1 2 3
'type
 `memb 1 2 3
       ^

-- the library words: mw and memb where they answer, window by window and find where not
> 3 msum 1 2 3 4 5
1 3 6 9 12
> 2 msum 1 0n 0w
1.0 1.0 0w
> 2 mavg 1 0w 3
1.0 0w 0w
> 2 mdev 1 3 0w
0.0 1.0 0n
> 3 mvar 5 5 5
0.0 0.0 0.0
> 2 mmin 3 1 2
3 1 1
> 2 mmax 0w 1 2
0w 0w 2.0
> 2 mcount 1 0n 0w
1 1 1
> 2 msum (1 2;3 4;5 6)
(1 2
 4 6
 8 10)
> 1 2 3 in 3 4
0 0 1
> (i 1 2 3) in i 3 4
0 0 1
> `a`b in `b
0 1
> "abc" in "cz"
0 0 1
> 2 in 1 2
1
> 1.5 in 1.5 2
1
> (1 2;3) in (3;1 2)
1 1
