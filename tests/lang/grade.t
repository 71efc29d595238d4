-- grade up and down: stable in both directions, equal items keep their input order
> <3 1 2 1
1 3 2 0
> >3 1 2 1
0 2 1 3
> <1 1 1
0 1 2
> >1 1 1
0 1 2
-- bytes order signed, chars (0x literals, UTF-8 text) unsigned
> <-128 127 1
0 2 1
> <0x807f01
2 1 0
> <"aé"
0 2 1
> >"banana"
2 4 0 1 3 5
-- floats: NaN first, then -inf, -0.0 and 0.0 in input order, +inf last
> <3.0 0n -0.0 0.0 -0w 0w
1 4 2 3 0 5
> >3.0 0n -0.0 0.0 -0w 0w
5 0 2 3 4 1
> <0.0 -0.0 0.0
0 1 2
-- sorting keeps equal zeros in input order both ways, short and long (radix) vectors alike
> x@<x:0.0 -0.0 0n
0n 0.0 -0.0
> x@>x:-0.0 0.0 0n 0.0 -0.0
-0.0 0.0 0.0 -0.0 0n
> x@<x:-0.0 1.0 0.0 -0.0
-0.0 0.0 -0.0 1.0
> y:(50000#0.0 -0.0 1.0 0n -1.0),-0.0; z:1%y@&0=y; #z
20001
> s:y@<y; (z~1%s@&0=s;10000 20001~(+/s~'0n;+/s=0))
1 1
> s:y@>y; (z~1%s@&0=s;0n~*|s)
1 1
> (z~1%y g@&0=y g:<y;z~1%y g@&0=y g:>y)
1 1
-- 0N first among longs; temporal vectors by their values
> <3 0N 2 -5
1 3 2 0
> >3 0N 2 -5
0 2 3 1
> <2000.01.03 2000.01.01 2000.01.02
1 2 0
> <2000.01.01D00:00:00.000000002 2000.01.01D00:00:00.000000001
1 0
-- general lists: the type letter decides before the value
> <(2.0;1;`a)
0 1 2
> <(`b;"a";1;2.0;3)
1 3 2 4 0
> <(1 2;1;1 1)
2 0 1
-- symbols by name whatever their ids, up to 31 items as strings, more by ranks
> <`b`a`c
1 0 2
> <`zz`a`ab`abc`b``
5 6 1 2 3 4 0
> s:`prefixlongnameb`prefixlongnamea`prefixlongname`a`zz`prefix
> <s
3 5 2 1 0 4
> >s
4 0 1 2 5 3
> s42:s,s,s,s,s,s,s
> (s42@<s42)@0 6 7 13 14 20 21 27 28 34 35 41
`a`a`prefix`prefix`prefixlongname`prefixlongname`prefixlongnamea`prefixlongnamea`prefixlongnameb`prefixlongnameb`zz`zz
> (<s42)@0 1 2 3 4 5 6
3 9 15 21 27 33 39
> (>s42)@0 1 2 40 41
4 10 16 33 39
-- empty and one-item inputs
> <()
!0
> <!0
!0
> <(1 2 3)@!0
!0
> >(1.0 2.0)@!0
!0
> <,5
,0
> >,`a
,0
> <!5
0 1 2 3 4
> >!5
4 3 2 1 0
> <1b
1
> <010b
0 2 1
> >010b
1 0 2
-- tables row by row, dicts and keyed tables by their values
> t:([]a:2 1 2;b:9 8 7)
> <t
1 2 0
> >t
0 2 1
> d:`x`y`z!3 1 2
> <d
`y`z`x
> >d
`x`z`y
> k:([k:`a`b`c]v:3 1 2)
> <k
k
-
b
c
a
> >k
k
-
a
c
b
-- atoms: < of an int is itself, > closes a descriptor
> <5
5
> <3.5
'type
 <3.5
 ^
> >1
'domain
 >1
 ^
> >2147483648
'domain
 >2147483648
 ^
> >999
'io
 >999
 ^
> >`a
'type
 >`a
 ^
-- index of the first minimum and maximum
> 4:3 1 2 1
1
> 5:1 3 2 3
1
> 4:1.0 0n 2.0
1
> 5:1.0 0n 2.0
2
> 5:0n 0n
0
> 4:-1 1
0
> 5:"abz"
2
> 4:"\001",0x80
0
> 4:0xc861
1
> 4:(1 2 30000000000)@!0
0N
> 5:!5
4
> 4:!5
0
> 5:!0
0N
> 4:`b`a`c`a
1
> 5:(1;2.0;`a)
2
-- sorting values through srt and the sort idioms
> `srt 3 1 2
1 2 3
> `srt "banana"
"aaabnn"
> `srt (3;1.5;2)
(1.5
 2
 3)
> `srt d
y| 1
z| 2
x| 3
> `srt@`b`c`a
`a`b`c
> `srt 0n 1.0 -0.0 0.0 -0w
0n -0w -0.0 0.0 1.0
> x@<x:3 1 2
1 2 3
> x@>x:3 1 2
3 2 1
> x@>x:"banana"
"nnbaaa"
> x@>x:(3;1.5;2)
(3
 2
 1.5)
-- long vectors: the counting grade and sort (small range) and the radix ones agree with the
-- sort, descending is the reverse
> x:100003!7919*!100000
> (x@<x)~`srt x
1
> (x@>x)~|`srt x
1
> y:1000000007*x
> (y@<y)~`srt y
1
> (y@>y)~|`srt y
1
> *|`srt y
100002000700014
> f:0.5*x
> (<f)~<x
1
-- a list of dates, timestamps and numbers: dates, then floats, ints, timestamps
> <(2000.01.02D00:00:00.000000000;1.5;2000.01.01;0.5;3)
2 3 1 4 0
> 4:2000.01.03 2000.01.01
1
