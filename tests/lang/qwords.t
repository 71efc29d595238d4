-- aggregate words: 0N and NaN are left out; count counts every item
> v:3 0N 1 4 0N
> f:2.5 0n -1.0 4.0 0n
> (sum v;sum f;count v;count f)
(8
 5.5
 5
 5)
> (avg v;avg f)
2.6666666666666665 1.8333333333333333
> (min v;max v;min f;max f)
(1
 4
 -1.0
 4.0)
> (first v;last v;first f;last f)
(3
 0N
 2.5
 0n)
> (med v;med f;med 4 1 3 2)
3.0 2.5 2.5
> (var 2 4 0N 4 4 5 5 7 9;dev 2 4 0N 4 4 5 5 7 9;var 1.0 0n 3.0;dev 1.0 0n 3.0)
4.0 2.0 1.0 1.0
-- sample variance and deviation over one less than the values; no value or one: 0n
> (svar 2 4 0N 4 4 5 5 7 9;sdev 2 4 0N 4 4 5 5 7 9;svar 1.0 0n 3.0;sdev 1.0 0n 3.0)
4.571428571428571 2.138089935299395 2.0 1.4142135623730951
> (svar 0#0.0;svar@,5;sdev 0n 0n;svar 5)
0n 0n 0n 0n
> svar ([]a:1 0N 3;b:0.5 0n 1.5)
a| 2.0
b| 0.5
-- covariance, sample covariance and correlation over the pairs without a null
> (cov[1 2 3 4;2 4 5 9];scov[1 2 3 4;2 4 5 9];cor[1 2 3 4;2 4 5 9.0])
2.75 3.6666666666666665 0.9647638212377322
> (cov[1 0N 3 4;2 4 0n 9];scov[1 0N 3 4;2 4 0n 9];cor[1 2 3;3 2 1])
5.25 10.5 -1.0
> (cov[0#0;0#0.0];scov[1#5;1#7];scov[0#0;0#0];cor[1 1 1;1 2 3])
0n 0n 0n 0n
> (cor[`real$1 2 4;1 2 3];1 2 4 cor 1 2 3)
0.9819805060619659 0.9819805060619659
> cov[1 2;1 2 3]
'length
 cov[1 2;1 2 3]
    ^
-- empty vectors: 0, 0W and -0W, 0w and -0w, 0n; first and last give the typed null
> (sum 0#0;sum 0#0.0;avg 0#0;avg 0#0.0)
(0
 0.0
 0n
 0n)
> (min 0#0;max 0#0;min 0#0.0;max 0#0.0)
(9223372036854775807
 -9223372036854775807
 0w
 -0w)
> (med 0#0.0;var 0#0;dev 0#0.0;count 0#0)
(0n
 0n
 0n
 0)
> (first 0#0;last 0#0.0;last 0#`)
(0N
 0n
 `)
> (first 0#("ab";"cd"))~last 0#("ab";"cd")
1
-- nothing but nulls: the same as empty
> (sum 0N 0N;sum 0n 0n;avg 0N 0N;min 0N 0N;max 0n 0n;count 0n 0n)
(0
 0.0
 0n
 9223372036854775807
 -0w
 2)
-- -0.0 counts as 0.0 in a minimum or maximum
> (1%min -0.0 1.0;1%max -1.0 -0.0;1%min@,-0.0)
0w 0w 0w
-- temporal values keep their type
> (min 2000.01.03 0N 2000.01.02;max 2000.01.03 0N 2000.01.02;first 0#2000.01.01)
2000.01.02 2000.01.03 0N
-- the minimum and maximum of no temporal values (empty, or nothing but nulls) are the largest
-- and smallest values of that type: 0W and -0W as dates, times, timestamps...
> @'(max 0#2024.01.01;max 0Nd 0Nd;min 0#2024.01.01D00:00;max 0#12:00:00.000;min 0#2024.01m;max 0#12:00;min 0#12:00:00;min 0#0D00:00:00;max 2024.01.01 0Nd)
`d`d`n`t`y`h`j`e`d
> `i$(max 0#2024.01.01;min 0#2024.01.01;max 0Nd 0Nd;max 0#12:00:00.000;min 0#2024.01m)
-2147483647 2147483647 -2147483647 -2147483647 2147483647
> `i$(min 0#2024.01.01D00:00;max 0#2024.01.01D00:00;min 0Np 0Np;min 0#0D00:00:00)
9223372036854775807 -9223372036854775807 9223372036854775807 9223372036854775807
> ((max 0#2024.01.01)<2024.01.01;(min 0#2024.01.01D00:00)>2024.01.01D00:00;(&/0#2024.01.01)~min 0#2024.01.01)
1 1 1
-- an atom stands for itself; a table gives a dict of its columns; a dict its values
> (sum 5;avg 5;min 5;med 7;dev@,5)
(5
 5.0
 5
 7.0
 0.0)
-- min, max, first and last of a null atom give that atom
> (min 0N;max 0N;first 0N;last 0N)
0N 0N 0N 0N
> (min 0n;max 0n;first 0n;last 0n)
0n 0n 0n 0n
> (min 0Nd;max 0Nt;min 0Np;max `)
(0Nd
 0Nt
 0Np
 `)
> sum ([]a:1 0N 2;b:0.5 0n 1.5)
a| 3
b| 2.0
> avg ([]a:1 0N 2;b:0.5 0n 1.5)
a| 1.5
b| 1.0
> max ([]a:1 0N 2;b:0.5 0n 1.5)
a| 2
b| 1.5
> sum `x`y!3 4
7
-- a list of vectors aggregates item by item
> (sum (1 2;3 4);min (1 2;3 0N);max (1 2;3 0N))
(4 6
 1 0N
 3 2)
> first ([]a:1 2;b:`x`y)
a| 1
b| x
> last ([]a:1 2;b:`x`y)
a| 2
b| y
> (first `x`y!3 4;last `x`y!3 4;count ([]a:1 2 3))
3 4 3
-- weighted sums and averages: pairs holding a null are left out; the float product path
-- (wmul) and the integer path agree
> (1 2 3 wsum 4 5 6;1 0N 3 wsum 4 5 6;1.0 0n 3.0 wsum 4 5 6)
(32
 22
 22.0)
> (1 1 2 wavg 1 2 3;1 0N 2 wavg 1 2 3;2.0 1.0 wavg 3.0 0n)
2.25 2.3333333333333335 3.0
> (1 0N 2 wavg 1 2 3)~1.0 0n 2.0 wavg 1 2 3
1
> (1 0N 2 wavg 1 2 3)~1 0N 2 wavg 1.0 2.0 3.0
1
-- the average of integers is a float: products and the sum of the weights never wrap
> ((2#4000000000) wavg 2#4000000000;(2#3000000000) wavg 3000000000 1000000000;(2#5000000000000000000) wavg 1.0 2.0;(2#5000000000000000000) wavg 1 2;4000000000 wavg 2#4000000000;(4000000000 0N 4000000000) wavg 1 2 3)
4000000000.0 2000000000.0 1.5 1.5 4000000000.0 2.0
> (3#1000000) wavg 3#1000000
1000000.0
> ((0#0.0) wavg 0#0.0;(0#0) wsum 0#0)
(0n
 0)

-- sets: except and inter keep x's order and repeats, union is distinct
> 1 2 3 2 1 except 2
1 3 1
> `a`b`c`a except `a`q
`b`c
> "abcab" except "b"
"aca"
> 1 2 except 3
1 2
> 1 2 3 2 inter 2 3
2 3 2
> 1 2 inter 5
!0
> `a`b union `b`c`a
`a`b`c
> 3 1 3 union 2 1
3 1 2
> ([]a:1 2 3;b:`x`y`z) except ([]a:,2;b:,`y)
a b
---
1 x
3 z
> ([]a:1 2) union ([]a:2 3)
a
-
1
2
3
> ([]a:1 2 2) inter ([]a:2 3)
a
-
2
2
-- x cross y: every pair, x's items the outer loop; a cross of a cross gives triples; two
-- tables give every row of x with each row of y; dicts, keyed tables and a table with a list
-- give 'type
> 1 2 cross 3 4
(1 3
 1 4
 2 3
 2 4)
> `a`b cross `c
(`a`c
 `b`c)
> "ab" cross "cd"
("ac"
 "ad"
 "bc"
 "bd")
> (1 2 cross 3) cross 5 6
(1 3 5
 1 3 6
 2 3 5
 2 3 6)
> ((!0) cross 1 2;1 2 cross !0)
(()
 ())
> ([]a:1 2) cross ([]b:`x`y;c:3 4)
a b c
-----
1 x 3
1 y 4
2 x 3
2 y 4
> #(0#([]a:1 2)) cross ([]b:1 2)
0
> ex:{.[cross;(x;y);{x}]}
> (ex[([]a:1 2);3 4];ex[1;([]a:1 2)];ex[`a`b!1 2;1];ex[([k:1 2]v:3 4);([]b:1 2)])
("type"
 "type"
 "type"
 "type")

-- x like y: glob matching of a string, each string of a list or each symbol's name
> ("abc" like "a*";"abc" like "?b";`abc like "*c")
1 0 1
> `abc`bcd`a`ab like "a?*"
1 0 0 1
> ("abc";"xbc";"a";"") like "?bc"
1 1 0 0
> ("abc";"x2") like "[ax][^a]*"
1 1
> (("" like "*");(0#`) like "a";() like "a")
(1
 !0
 !0)
> ex:{.[like;(x;y);{x}]}
> (ex["abc";"[a"];ex[1 2;"a"];ex[("ab";1);"a"];ex["ab";`a])
("domain"
 "type"
 "type"
 "type")

-- x ss y: the start positions of the substring y in the string x, overlapping ones too
> ("abcabc" ss "bc";"aaaa" ss "aa";"abc" ss "c";"abc" ss "abcd";"" ss "a")
(1 4
 0 1 2
 ,2
 !0
 !0)
> ex:{.[ss;(x;y);{x}]}
> (ex["abc";""];ex[`abc;"a"];ex["abc";1])
("length"
 "type"
 "type")
> select from ([]s:`apple`pear`apricot) where s like "ap*"
s
-------
apple
apricot

-- xbar: down to a multiple of x, nulls stay null
> 5 xbar 0 4 5 9 10 0N -1
0 0 5 5 10 0N -5
> 0.5 xbar 1.3 -0.2 0n
1.0 -0.5 0n
> 5 xbar 12.5
10.0
> 0D00:05 xbar 2000.01.01D00:07 2000.01.01D00:15:30 0N
2000.01.01D00:05:00.000000000 2000.01.01D00:15:00.000000000 0N
> 5 xbar 00:07 00:13
00:05 00:10
> 1000 xbar 00:00:01.500 00:00:00.999
00:00:01.000 00:00:00.000
> 2 xbar 2000.01.02 2000.01.03
2000.01.01 2000.01.03
-- a temporal width counts in the units of the values, which keep their type
> 00:05:00.000 xbar 12:07:00.000 12:13:30.000 0Nt
12:05:00.000 12:10:00.000 0N
> 00:05 xbar 12:07:00.000 12:13:30.000
12:05:00.000 12:10:00.000
> 00:15:00 xbar 2000.01.01D00:07 2000.01.01D00:15:30
2000.01.01D00:00:00.000000000 2000.01.01D00:15:00.000000000
> 00:05 xbar 2000.01.01D00:07 0Np
2000.01.01D00:05:00.000000000 0N
> 0D01:00 xbar 00:07 01:13
00:00 01:00
> 00:00:30 xbar 00:01:10 00:01:40
00:01:00 00:01:30
> 2000.02m xbar 2000.01 2000.02 2000.05m
2000.01 2000.02 2000.05m
> 3 xbar 2000.01 2000.02 2000.05m
2000.01 2000.01 2000.04m
-- a width that is no whole number of the values' units, or a month for other values
> e:{.[xbar;(x;y);{x}]}
> e[00:00:00.500;00:00:07 00:00:13]
"type"
> e[0D00:00:00.000000001;12:00:00.000]
"type"
> e[00:05;2000.01 2000.02m]
"type"
> e[2000.02m;2000.01.01D00:00]
"type"

-- sorting tables: stable, by the first column, ties by the next
> t:([]a:2 1 2 1 2;b:`x`y`x`z`w;c:5 4 3 2 1)
> `a xasc t
a b c
-----
1 y 4
1 z 2
2 x 5
2 x 3
2 w 1
> `a xdesc t
a b c
-----
2 x 5
2 x 3
2 w 1
1 y 4
1 z 2
> `b`c xasc t
a b c
-----
2 w 1
2 x 3
2 x 5
1 y 4
1 z 2
> `a`b xdesc t
a b c
-----
2 x 5
2 x 3
2 w 1
1 z 2
1 y 4
-- xasc marks the first sort column sorted; xdesc marks nothing
> (`at(`a xasc t)`a;`at(`b`c xasc t)`b;`at(`a xdesc t)`a)
`s`s`
-- a symbol names a global: it is sorted in place and its name given back
> `c xasc `t
`t
> t`c
1 2 3 4 5
> `at t`c
`s
-- keyed tables keep their key
> `v xdesc ([k:1 2 3]v:5 7 6)
k| v
-| -
2| 7
3| 6
1| 5
-- floats: NaN first, equal values in their order; dates and times by their values
> `f xasc ([]f:1.0 0n -1.0 0n 1.0;n:1 2 3 4 5)
f    n
------
0n   2
0n   4
-1.0 3
1.0  1
1.0  5
> (`d xasc ([]d:2000.01.03 2000.01.01 0N 2000.01.01;n:1 2 3 4))`n
3 2 4 1
> (`d`n xdesc ([]d:00:01 00:03 00:01;n:1 2 3))`n
2 3 1
-- columns the sort builtin declines (strings, bools) are graded the general way, with the
-- same order as the equivalent columns it takes
> u:([]s:("bb";,"a";"bb";,"a";"ab";,"c");n:1 2 3 4 5 6)
> `s xasc u
s  n
----
a  2
a  4
ab 5
bb 1
bb 3
c  6
> ((`s xasc u)`n)~(`s xasc ([]s:`bb`a`bb`a`ab`c;n:1 2 3 4 5 6))`n
1
> ((`s`n xdesc u)`n)~(`s`n xdesc ([]s:`bb`a`bb`a`ab`c;n:1 2 3 4 5 6))`n
1
> (`s`n xdesc u)`n
6 3 1 5 4 2
> (`b`n xasc ([]b:1 0 1 0=1 1 1 1;n:4 3 2 1))`n
1 3 2 4
> (`b`n xasc ([]b:1 0 1 0=1 1 1 1;n:4 3 2 1))~`b`n xasc ([]b:1 0 1 0;n:4 3 2 1)
1
-- the general grade gives the sort builtin's permutation on random columns of every kind it
-- takes, ascending and descending (NaN first, -0.0 equal to 0.0)
> {[n;d]cl:(n?3;n?`a`b`c;@[n?10.0;n?n;:;0n];n?2000.01.01+!5);(Q.xgrade[cl;d])~`xs(Q.xkey'cl;d)}'[8#1000;8#0 1]
1 1 1 1 1 1 1 1
> {(Q.xgrade[,0.0 -0.0 0n 0.0 -0.0;x])~`xs(,0.0 -0.0 0n 0.0 -0.0;x)}'0 1
1 1
-- no rows, no columns
> `a xasc ([]a:0#0;b:0#`)
a b
---
> (0#`) xasc ([]a:2 1)
a
-
2
1

-- renaming and reordering columns
> r:([]a:,1;b:,2;c:,3)
> `x`y xcol r
x y c
-----
1 2 3
> (`c`a!`z`q) xcol r
q b z
-----
1 2 3
> `c xcols r
c a b
-----
3 1 2
> `c`a xcols r
c a b
-----
3 1 2
> (`k`v!`kk`vv) xcol ([k:`a`b]v:1 2)
kk| vv
--| --
a | 1
b | 2
> `x`y xcol ([k:1 2]v:3 4;w:5 6)
x| y w
-| ---
1| 3 5
2| 4 6
> `w xcols ([k:1 2]v:3 4;w:5 6)
k| w v
-| ---
1| 5 3
2| 6 4
-- a column that is not there is named by the error
> .[xasc;(`a`zz;([]a:2 1));{x}]
"zz"
> .[xcols;(`zz;([]a:2 1));{x}]
"zz"
> .[xcol;(`x`y;([]a:2 1));{x}]
"length"
> .[xasc;(`a;5);{x}]
"type"
-- per group, the words give what the grouped-aggregation builtin gives (all-null groups,
-- -0.0, 0N and NaN included)
> k:3 1 3 1 2 2
> vl:10 0N 30 40 0N 0N
> vf:1.5 0n -0.0 2.5 0n 0n
> ag:`sum`count`avg`min`max`first`last!(sum;count;avg;min;max;first;last)
> bi:{[a;v]((`gagg(a;k;v))1)~{[f;v;i]f v i}[ag a;v]'.=k}
> bi[;vl]'!ag
1 1 1 1 1 1 1
> bi[;vf]'!ag
1 1 1 1 1 1 1
> {[f;v;i]f v i}[min;vf]'.=k
0.0 2.5 0w
