-- env KORVI_THREADS=4
-- Distinct, group, the attributes, the parallel symbol encoder and the multi-column sort
-- permutation: every kind of argument, their edge cases and their errors.
-- distinct: bytes, chars, bools as 8-bit keys
> ?0x0102010a
0x01020a
> ?"hello"
"helo"
> ?""
""
> ?101101b
1 0

-- integers: -1 kept in place, 0N and 0W (a span of 2^64 - 1)
> ?-1 5 -1 7 5i
-1 5 7
> ?0N 0W 0N 5
0N 9223372036854775807 5
> ?1 1
,1
> ?,7
,7

-- floats keep the first-seen bits of 0.0 and -0.0
> ?1.0 -0.0 0.0 1.0 2.5
1.0 -0.0 2.5
> ?-0.0 0.0
,-0.0
> ?0.0 -0.0
,0.0
> ?`a`b`a`c
`a`b`c
> ?2000.01.01 2000.01.02 2000.01.01
2000.01.01 2000.01.02
> ?12:00 12:00 13:00
12:00 13:00

-- symbols: the parallel encoder from 65,536 items
> #?65536#`x`y`z
3
> ?65536#`x`y`z
`x`y`z
> ?65535#`z`y
`z`y

-- dicts give the distinct of their values
> ?`a`b`c!1 2 1
1 2

-- random floats of an integer atom
> #?5
5
> @?5
`F
> #?0
0
> ?-1
'domain
 ?-1
 ^
> ?4294967296
'limit
 ?4294967296
 ^
> ?2.0
'type
 ?2.0
 ^
> ?`a
'type
 ?`a
 ^

-- group
> =1 2 1 3 2
1| 0 2
2| 1 4
3| ,3
> =`a`b`a
a| 0 2
b| ,1
> =`a`b`c!1 2 1
1| `a`c
2| ,`b
> =2000.01.01 0N 2000.01.02 0Nd
2000.01.01| ,0
0Nd       | 1 3
2000.01.02| ,2
> k:!=101b
> k
1 0
> @k
`I

-- attributes
> `sa 1 2 2 3
1 2 2 3
> `sa 1 3 2
's-fail
 `sa 1 3 2
     ^
> `at (`sa 1 2 3)
`s
> `ua 1 2 2
'u-fail
 `ua 1 2 2
     ^
> `pa 1 1 2 2 3
1 1 2 2 3
> `pa 1 2 1
'p-fail
 `pa 1 2 1
     ^
> `at (`pa 0#0)
`p
> `at (`sa 0#0)
`s
> `at (`sa 1#5)
`s
> `at 1 2 3
`
> `at 5
`
> `at (`ga 1 2 1)
`g
> `sa (`b;`a;`ab)
's-fail
 `sa (`b;`a;`ab)
     ^
> `at (`sa (`a;`ab;`b))
`s
> `at (`s#1 2 3)
`s
> `at (`u#3 1 2)
`u
> `at (`p#1 1 2)
`p
> `at (`g#1 2 1)
`g
> `s#3 1
's-fail
 `s#3 1
   ^
> `u#1 1
'u-fail
 `u#1 1
   ^
> `p#1 2 1
'p-fail
 `p#1 2 1
   ^
> `at (`s#011b)
`s
> `s#101b
's-fail
 `s#101b
   ^
> `at (`p#(2000.01.01;2000.01.01;2000.01.02))
`p
> `p#(2000.01.01;2000.01.02;2000.01.01)
'p-fail
 `p#(2000.01.01;2000.01.02;2000.01.01)
   ^
> `p#(`a;1)
'type
 `p#(`a;1)
   ^
> `s#5
'type
 `s#5
   ^
> `at (`g#(1;`a))
`g
> `at (`s#!5)
`s
> `at (`s#([]a:1 2 3))
`s
> `at'. +`s#([]a:1 1 2;b:3 4 1)
`p`
> `at'. +`s#([]a:1 2 3)
,`s
> `at'. +`s#([]a:,1)
,`
> `s#([]a:2 1)
's-fail
 `s#([]a:2 1)
   ^
> `s#([]a:1 1;b:2 1)
's-fail
 `s#([]a:1 1;b:2 1)
   ^

-- the parallel encoder
> #`senc 65536#`a`b
2
> `senc 65535#`a
()
> `senc 1 2 3
()
> r:`senc 65536#`b`a`c`a
> *r
`b`a`c
> 10#r 1
0 1 2 1 0 1 2 1 0 1

-- the multi-column sort permutation
> `xs((3 1 2 1;4 3 2 1);0b)
3 1 2 0
> `xs((3 1 2 1;4 3 2 1);1b)
0 2 1 3
> `xs((1 1 1;0 0 0);1b)
0 1 2
> `xs(,1.5 0n -1.5 0.0 -0.0 2.0;0b)
1 2 3 4 0 5
> `xs(,-3 5 -1 0i;0b)
0 2 3 1
> `xs(,-3 5 -1 0i;1b)
1 3 2 0
> `xs(,1 1 1;0b)
0 1 2
> `xs(,2000.01.02 2000.01.01;0b)
()
> `xs(33#,1 2;0b)
()
> `xs(,0#0;0b)
()
> `xs((1 2;3);0b)
()
> `xs(5;0b)
()
> `xs((`x`y`x;(`ac`a9;`bc`b9;`ac`a9));0b)
()
> q:([]sym:(`ac`a9;`bc`b9;`ac`a9);s2:`x`y`x;sz:1 2 3)
> select sum sz by s2, sym from q
s2 sym   | sz
---------| --
x  `ac`a9| 4
y  `bc`b9| 2

-- general lists: dicts and tables by hash and match, temporal atoms by class and key
> ?(`a`b!1 2;`c`d!3 4;`a`b!1 2)
(`a`b!1 2
 `c`d!3 4)
> ?(([]a:1 2);([]a:3);([]a:1 2))
(+(,`a)!,1 2
 +(,`a)!,,3)
> ?(2000.01.01;1;2000.01.01;1i;1)
(2000.01.01
 1)
> ?(1;`a;1;2.0;`a)
(1
 `a
 2.0)
> ?(1 2;3;1 2)
(1 2
 3)
> ?((1;`a);(1;`a);2)
((1;`a)
 2)

-- tables and big floats
> ?([]a:1 1 2;b:`x`x`y)
a b
---
1 x
2 y
> ?([]a:0#0)
a
-
> #?1000#1.5 2.5 0n 0n
3
> ?1.5 0n 2.5 0n 1.5
1.5 0n 2.5
> ?1.0 -0.0 0.0 0n 0n 3.0
1.0 -0.0 0n 3.0

-- group: long vectors (0N and 0W), ranges, floats, general lists, spans beyond the range table
> =0N 0W 0N
0N                 | 0 2
9223372036854775807| ,1
> =1 2 1 3 2j
1| 0 2
2| 1 4
3| ,3
> =0 10000000 0i
0       | 0 2
10000000| ,1
> =1.5 0n -0.0 0.0 0n 1.5
1.5 | 0 5
0n  | 1 4
-0.0| 2 3
> =(1 2;3;1 2)
1 2| 0 2
3  | ,1
> =(`a`b!1 2;`c`d!3 4;`a`b!1 2)
`a`b!1 2| 0 2
`c`d!3 4| ,1
> =(2000.01.01;1;2000.01.01)
2000.01.01| 0 2
1         | ,1
> =!3
0| ,0
1| ,1
2| ,2
> =0#0
(!0)!0#,!0
> =0#0i
(!0)!0#,!0
> =0#`
(0#`)!0#,!0
> =0#0.0
(0#0n)!0#,!0
> =3
(1 0 0
 0 1 0
 0 0 1)
> =0
0#,!0
> =2000.01.01 0N 2000.01.01 2000.01.02
2000.01.01| 0 2
0Nd       | ,1
2000.01.02| ,3
> =([]a:1 2 1;b:`x`y`x)
(+`a`b!(1 2;`x`y))!(0 2;,1)

-- key attributes from the argument's attribute
> k:!=`s#1 1 2
> `at k
`s
> k:!=`u#3 1 2
> `at k
`u
> k:!=`g#1 2 1
> `at k
`u
> k:!=`p#2 2 1
> `at k
`

-- xs with list columns, symbols by text
> `xs(,(2000.01.02;3;2000.01.01;1);0b)
2 0 3 1
> `xs(,`b`a`c`a;0b)
1 3 0 2
> `xs((`b`a`b`a;2 2 1 1);0b)
3 1 2 0
> `xs(,(2000.01.02D00:00;2000.01.01D00:00);0b)
()
> `u#(1;`a;1)
'u-fail
 `u#(1;`a;1)
   ^
> `at (`u#(1;`a))
`u
> `at (`s#(1;2;3))
`s
> `s#(3;1)
's-fail
 `s#(3;1)
   ^
> `at (`s#([]a:1 1 2;b:3 4 1))
`s

-- symbols order by text whatever their ids (short names are packed, long ones pooled)
> `xs(,`zzzzzz`a`bbbbbbb`c`aaaaaa;0b)
1 4 2 3 0
> `xs(,`zzzzzz`a`bbbbbbb`c`aaaaaa;1b)
0 3 2 4 1
