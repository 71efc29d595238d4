-- temporal join keys: every temporal kind as longs from the epoch, 32-bit nulls widened to 0N
> `tjn 2000.01.02 0N
1 0N
> `tjn 00:00:00.005 0N
5 0N
> `tjn 2000.01.01D00:00:01 0N
1000000000 0N
> `tjn 00:02 0N
2 0N
> `tjn 00:00:03 0N
3 0N
> `tjn 2000.03m 0N
2 0N
> `tjn 0D00:00:01 0N
1000000000 0N
-- a timestamp list indexed down to one type (it squeezes to a vector), and the empty list
> `tjn (2000.01.01D00:00:01;0Np;`a) 0 1
1000000000 0N
> `tjn ()
!0
-- anything else comes back as it is: symbols, mixed lists, numbers, atoms
> `tjn(`a`b)
`a`b
> `tjn (`a;2000.01.01)
(`a
 2000.01.01)
> `tjn (2000.01.01;00:01)
(2000.01.01
 00:01)
> `tjn 1 2 3
1 2 3
> `tjn 2000.01.01
2000.01.01
-- the argument is never changed
> d:2000.01.01 0N
> r:`tjn d
> d
2000.01.01 0N
-- as-of join: the last right row of the group not after the left time
> `aj(1 2 2 2 5;2 0 9 5 3;0 0 0 0 0;5 5 5 5 5)
3 0N 4 4 3
-- a left time lower than the row before misses the cache: the answer is the same
> `aj(1 2 3 4 5;5 1 3 2 5;0 0 0 0 0;5 5 5 5 5)
4 0 2 1 4
-- groups: a row's own range only; 0N start, start = end, end past the right rows give 0N
> `aj(1 2 3 1 2 3;2 2 9;0 3 3;3 6 6)
1 4 5
> `aj(1 2 3;5 5 5;0N 1 0;3 1 4)
0N 0N 0N
-- bounds checked in 64 bits: a negative start, an end of 2^32, a cached start with another end
> `aj(1 2 3;5 5;-5 0;3 3)
0N 2
> `aj(1 2 3;5 5;0 0;4294967296 3)
0N 2
> `aj(1 2 3 4;10 10;0 0;4 2)
3 1
-- floats: NaN below every number and equal to NaN, -0.0 equal to 0.0
> `aj(0n 0n 0.0 1.0;0n -0.0 -1.0 5.0;0 0 0 0;4 4 4 4)
1 2 1 3
> `aj(1.0 2.0;,0n;,0;,2)
,0N
> `aj(1 2 3;1.5 0.5;0 0;3 3)
0 0N
-- chars compare by unsigned byte: 0xa9 and 0xc3 sort after "z"
> `aj("az",|"é";"bzé";0 0 0 0;4 4 4 4)
0 1 3 2
-- temporal times
> `aj(2000.01.01 2000.01.03;2000.01.02 1999.12.31;0 0;2 2)
0 0N
> `aj(!0;!0;!0;!0)
!0
-- errors: shape, kinds, atoms, counts, symbol times
> `aj(1 2;3)
'type
 `aj(1 2;3)
    ^
> `aj(2000.01.01 2000.01.02;1 2;0 0;2 2)
'type
 `aj(2000.01.01 2000.01.02;1 2;0 0;2 2)
    ^
> `aj(2000.01.01 2000.01.02;2000.01.01D00:00:00 0N;0 0;2 2)
'type
 `aj(2000.01.01 2000.01.02;2000.01.01D00:00:00 0N;0 0;2 2)
    ^
> `aj(1;1 2;0 0;1 1)
'type
 `aj(1;1 2;0 0;1 1)
    ^
> `aj(1 2;1;,0;,2)
'type
 `aj(1 2;1;,0;,2)
    ^
> `aj(1 2;1 2;0 0 0;2 2)
'length
 `aj(1 2;1 2;0 0 0;2 2)
    ^
> `aj(1 2;1 2;0 0;2)
'length
 `aj(1 2;1 2;0 0;2)
    ^
> `aj(1 2;,1;,0;2)
'type
 `aj(1 2;,1;,0;2)
    ^
> `aj(`a`b;`a`b;0 0;2 2)
'type
 `aj(`a`b;`a`b;0 0;2 2)
    ^
-- as-of run check: runs of equal keys, one run per key, times not falling inside a run
> `ajs(();1 2 3)
1
> `ajs(();1 3 2)
0
> `ajs(,`a`a`b`b`a;1 2 3 4 5)
0
> `ajs(,`a`a`b`b`a;1 2 3 4 5;1)
1
> `ajs(,`a`a`b`b`a;1 2 3 4 5;0)
0
> `ajs(,`a`a`b`b;1 2 1 2)
1
> `ajs(,`a`a`b`b;2 1 3 4)
0
> `ajs((`a`a`b`b;1 2 2 1);1 2 3 4)
1
> `ajs((`a`a`a`a;1 2 2 1);1 2 3 4)
0
> `ajs(,0n 0n 1 1.0;1 2 1 2)
1
> `ajs(();0n 1 2.0)
1
> `ajs(();1 0n 2.0)
0
> `ajs(();2000.01.01 2000.01.03 2000.01.02)
0
> `ajs(,`a`b;2000.01.03 2000.01.02)
1
> `ajs(,`a`b`c;1 2)
0
> `ajs(,`a`b;`a`b)
0
> `ajs(,`a`b;!0)
1
> `ajs(,`a`b;,5)
1
-- at least four rows per run from 1,024 rows on
> `ajs(,-1|(!1024)-768;!1024)
0
> `ajs(,-1|(!1023)-767;!1023)
1
> `ajs(,1*!1023;!1023)
1
-- a lazy range key column cannot be judged
> `ajs(,!1023;!1023)
0
> `ajs(1 2)
'type
 `ajs(1 2)
     ^
> `ajs 5
'type
 `ajs 5
      ^
-- window join: the codes 0 first 1 last 2 min 3 max 4 sum 5 avg 6 count
> rt:1 2 2 3 5
> v:(1 2 3 4 5.0;10 20 30 40 50;`a`b`c`d`e;2000.01.01+!5)
> `wj(rt;v;0 4 6 6;2 2 4 0;2 3 5 9;0 0 0 0;5 5 5 5)
(2.0 2.0 5.0 1.0
 50 90 50 150
 2 3 1 5
 2 3 1 5)
-- prevailing: from the last row at the window start, else the row before the first above it
> `wj(rt;v;0 4 6 6;2 2 4 0;2 3 5 9;0 0 0 0;5 5 5 5;1)
(3.0 3.0 4.0 1.0
 30 70 90 150
 1 2 2 5
 1 2 2 5)
> `wj(rt;,v 0;,0;4 0;5 0;0 0;5 5;1)
,4.0 0n
-- prevailing with every group time below the start: the group's last row alone
> `wj(rt;v 0 1;1 6;,7;,9;,0;,5;1)
(,5.0
 ,1)
-- an end below the start: the empty window
> `wj(rt;v 0 0 0 0 0 1 1 1 1 1;0 1 2 3 4 0 1 2 3 4;,3;,2;,0;,5)
(,0n
 ,0n
 ,0w
 ,-0w
 ,0.0
 ,0N
 ,0N
 ,9223372036854775807
 ,-9223372036854775807
 ,0)
> `wj(rt;v 0 1 0 1 2;5 5 6 6 6;,3;,2;,0;,5)
(,0n
 ,0n
 ,0
 ,0
 ,0)
-- floats: a window of NaN only
> `wj(1 2 3;(0n 0n 0n;0n 0n 0n;0n 0n 0n;0n 0n 0n;0n 0n 0n);0 2 3 4 5;,1;,3;,0;,3)
(,0n
 ,0w
 ,-0w
 ,0.0
 ,0n)
-- longs: 0N is skipped by min, max, sum and avg
> `wj(1 2 3;(5 0N 7;5 0N 7;5 0N 7;5 0N 7);2 3 4 5;,1;,3;,0;,3)
(,5
 ,7
 ,12
 ,6.0)
> `wj(1 2 3;,5 0N 7;,4;,1;,3;,0;,3)
,,12
> `wj(1 2 3;,5 0N 7;,5;,1;,3;,0;,3)
,,6.0
> `wj(1 2 3;(0N 0N 0N;0N 0N 0N);4 5;,1;,3;,0;,3)
(,0
 ,0n)
-- any other code averages a float column and sums any other
> `wj(1 2 3;(1 2 4.0;1 2 4;1 2 4.0;1 2 4);7 7 -1 -1;,1;,3;,0;,3)
(,2.3333333333333335
 ,7
 ,2.3333333333333335
 ,7)
-- sum and count over a window by their codes (4 sum, 6 count of a symbol column)
> `wj(1 2 3 4 5;,10 20 30 40 50;,4;,2.5;,4;,0;,5)
,,70
> `wj(1 2 3 4 5;,`a`b`c`d`e;,6;,2;,4;,0;,5)
,,3
> `wj(1 2 3 4 5;(10 20 30 40 50;10 20 30 40 50.0);5 5;,2.5;,4;,0;,5)
(,35.0
 ,35.0)
-- the codes given are not changed
> c:0 4;`wj(1 2 3;(1 2 4;1 2 4);c;,1;,3;,0;,3);c
0 4
-- groups: 0N and oversized bounds give the empty window
> `wj(1 2 3;(1 2 3.0;1 2 3);6 4;0 0 0;9 9 9;0N -1 0;3 3 4)
(0 0 0
 0 0 0)
> `wj(1 2;();!0;!0;!0;!0;!0)
()
> `wj(1 2;();!0;1 2;1 2;0 0;2 2)
()
-- errors
> `wj(1 2;,1 2;,0;1;1;0;2)
'type
 `wj(1 2;,1 2;,0;1;1;0;2)
    ^
> `wj(1 2;,1 2;,0;,1;,1;,0)
'type
 `wj(1 2;,1 2;,0;,1;,1;,0)
    ^
> `wj(2000.01.01 2000.01.02;,1 2;,0;1 2;1 2;0 0;2 2)
'type
 `wj(2000.01.01 2000.01.02;,1 2;,0;1 2;1 2;0 0;2 2)
    ^
> `wj(1 2;1 2;,0;,1;,1;,0;,2)
'type
 `wj(1 2;1 2;,0;,1;,1;,0;,2)
    ^
> `wj(1 2;,1 2;0 1;,1;,1;,0;,2)
'type
 `wj(1 2;,1 2;0 1;,1;,1;,0;,2)
    ^
> `wj(1 2;,1 2;,0;,1;1 2;,0;,2)
'length
 `wj(1 2;,1 2;,0;,1;1 2;,0;,2)
    ^
> `wj(1 2;,`a`b;,0;,1;,1;,0;,2)
'type
 `wj(1 2;,`a`b;,0;,1;,1;,0;,2)
    ^
> `wj(1 2;,1 2 3;,0;,1;,1;,0;,2)
'length
 `wj(1 2;,1 2 3;,0;,1;,1;,0;,2)
    ^
> `wj(1 2;,`a`b`c;,6;,1;,1;,0;,2)
,,1
-- equi-join positions: (positions in y; positions in x), by y then x
> `ejx(1 2 2 3;2 3 4 2)
(0 0 1 3 3
 1 2 3 1 2)
> `ejx(5 7;7 5 5)
(0 1 2
 1 0 0)
> `ejx(1 2;3 4)
(!0
 !0)
> `ejx(0n -0.0 1.5;1.5 0.0 0n)
(0 1 2
 2 1 0)
> `ejx(0n 0n;,0n)
(0 0
 0 1)
> `ejx(-1 300 70000;70000 -1 5000000000)
(0 1
 2 0)
> `ejx(1000000000000 5 -7;5 -7 1000000000000 3)
(0 1 2
 1 2 0)
> `ejx(1000000000000 5 5 -7;5 -7 1000000000000 3)
(0 0 1 2
 1 2 3 0)
> `ejx(`a`b`a;`a`c`b)
(0 0 2
 0 2 1)
> `ejx(!0;1 2)
(!0
 !0)
> `ejx(1 2;!0)
(!0
 !0)
-- declines: other type pairs and atoms
> `ejx(`a`b;1 2)
()
> `ejx(1 2.0;1 2)
()
> `ejx("ab";"ab")
()
> `ejx(1;1 2)
()
> `ejx(1 2 3)
'type
 `ejx(1 2 3)
     ^
-- key run bounds: (starts; ends) of the right run holding each probe's key tuple
> `wjb(,`a`a`b`b`c;,`c`a`d)
(4 0 0N
 5 2 0N)
> `wjb(,1 1 2 2 3;,3 1 4)
(4 0 0N
 5 2 0N)
> `wjb(,0 0 10000000;,10000000 0 5)
(2 0 0N
 3 2 0N)
> `wjb((1 1 1 2;`a`a`b`b);(1 1 2 2;`b`a`b`a))
(2 0 3 0N
 3 2 4 0N)
> `wjb(,!0;,1 2)
(0N 0N
 0N 0N)
-- 16 key columns
> `wjb((1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2);(1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2))
(0 1
 1 2)
-- long keys 0N and 0W: the span does not fit, the hash path answers
> `wjb(,0N 0W;,0W 0N 5)
(1 0 0N
 2 1 0N)
-- declines: a key in two runs (both paths), floats, symbols against numbers, 17 columns
> `wjb(,`a`b`a;,`a)
()
> `wjb(,1 2 1;,1 2)
()
> `wjb(,0 10000000 0;,0 10000000)
()
> `wjb((1 1 2;`a`b`a);(1 1;`a`b))
(0 1
 1 2)
> `wjb(,1 2.0;,1 2.0)
()
> `wjb(,1 2;,`a`b)
()
> `wjb((1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2);(1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2;1 2))
()
> `wjb(,1 2;(1 2;1 2))
()
> `wjb(1 2;3)
()

