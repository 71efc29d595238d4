-- parser and literals: values of every literal form, the minus rule, comments, projections,
-- trains, parameters, keywords, limits and parse errors with their carets

-- integers: widening, nulls, limits
> 5
5
> 5000000000
5000000000
> 1 2 3
1 2 3
> 1 -2 3
1 -2 3
> -5
-5
> 0N
0N
> 0Nj
0N
> 1 0N 3
1 0N 3
> 9223372036854775807
9223372036854775807
> 9223372036854775808
'limit
 9223372036854775808
 ^
> 123456789012345678901
'limit
 123456789012345678901
 ^
> 101b
1 0 1
> 1b
1
> 5i
5

-- floats
> 1.5
1.5
> 1e5
100000.0
> 2.5e-3
0.0025
> 0n
0n
> 0w
0w
> -0w
-0w
> 1 0n 2
1.0 0n 2.0
> 1e+5
6.0
> 0.1 0.2 0.3
0.1 0.2 0.3
> 1e400
0w
> 1e-400
0.0

-- chars, strings and bytes
> "a"
"a"
> "abc"
"abc"
> ""
""
> "a\tb"
"a\tb"
> "abc
'parse
 "abc
     ^
> 0x
""
> 0x41
"A"
> 0x4142
"AB"
> 0x4
'length
 0x4
 ^
> 0xzz
'domain
 0xzz
   ^

-- symbols
> `a
`a
> `a`b
`a`b
> `a `b
`a`b
> `
`
> `a.b.c
`"a.b.c"

-- names and limits
> a.b.c.d.e.f.g.h.i:1
'limit
 a.b.c.d.e.f.g.h.i:1
                 ^
> a.b.c.d.e.f.g.h:5
> a.b.c.d.e.f.g.h
5

-- temporal literals
> 2024.03.15
2024.03.15
> 2024.02.29
2024.02.29
> 2023.02.29
'parse
 2023.02.29
 ^
> 1900.02.29
'parse
 1900.02.29
 ^
> 2000.02.29
2000.02.29
> 2024.03m
2024.03m
> 2024.13m
'parse
 2024.13m
 ^
> 12:30
12:30
> 12:30:15
12:30:15
> 12:30:15.5
12:30:15.500
> 12:30:.5
12:30:00.500
> 12:60
'parse
 12:60
 ^
> -12:30
-12:30
> 01:30
01:30
> 2000.01.01D12:30:00.000000001
2000.01.01D12:30:00.000000001
> 2024.01.01D25:00
2024.01.02D01:00:00.000000000
> 1D02:00:00.000000001
1D02:00:00.000000001
> 0Nd
0Nd
> 0Np
0Np
> 2024.01 2024.02m
2024.01 2024.02m
> 0N 2024.01.01
0N 2024.01.01
> 2024.01.01 0N
2024.01.01 0N
> 2024.01
2024.01
> 12:30 -12:30
12:30 -12:30
> 10000000.01.01
'limit
 10000000.01.01
 ^

-- the minus rule
> x:10
> x-1
9
> x - 1
9
> {[a]-1}[0]
-1
> -1 2
-1 2
> 2-1
1

-- comments
> 1+1 / a comment
2
> x/ 1 2 3
123

-- projections, elision, trains
> f:{x+y}
> f[1;2]
3
> f[1;] 5
6
> g:f[;10]
> g 1
11
> +[2] 3
5
> (2+) 5
7
> *|1 2 3
3
> {x*y}[3] 4
12
> (1;;3)
(1
 ::
 3)
> ()
()

-- implicit and explicit parameters
> {x}[4]
4
> {x+y}[1;2]
3
> {x+y+z}[1;2;3]
6
> {[a;b]a-b}[5;3]
2
> {[a;b;c;d;e;f;g;h;i]a}
'limit
 {[a;b;c;d;e;f;g;h;i]a}
                    ^
> {[a b]a}
'parse
 {[a b]a}
     ^

-- keywords
> n:0;do[3;n+:1];n
3
> i:0;while[i<4;i+:1];i
4
> if[1;w:7];w
7
> if[]
'parse
 if[]
     ^

-- parse errors and carets
> (1
'parse
 (1
   ^
> f[1
'parse
 f[1
    ^
> 1+)
'parse
 1+)
   ^
> {x+)}
'parse
 {x+)}
    ^
> 6:
'parse
 6:
 ^
> )
'parse
 )
 ^

-- a global of two arguments is infix, except where a lambda assigns the name as its own local,
-- wherever in the body the assignment stands (before or after the use, compound or plain)
> g:{x+y}
> 1 g 2
3
> {[a] a g 2}[5]
7
> {g:(0 1;,2);*'g}[10 20 30]
0 2
> {x[*'g]!g:(0 1;,2)}[`a`b`c]
a| 0 1
c| ,2
> {g:5;g-:1;g}[]
4
> {h:{g:1;g};3 g h[]}[]
4
> {s:"g:1 / g:2";x g 2}[1]
3
> =1.5 2.5 1.5
1.5| 0 2
2.5| ,1
