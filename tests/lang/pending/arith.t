-- Arithmetic and comparison verbs + - * % ! & | < > = over atoms, vectors of every storage
-- width, nulls and infinities, chars, floats and temporal values.

-- atoms, boxing and wrap-around
> 2147483647+1
2147483648
> 2147483648-1
2147483647
> 0W+1
0N
> 0N+1
0N
> 0N-1
0N
> 0N*2
0N
> 0N!7
0N
> 0N&1
0N
> 0N|1
1
> 1%0
0w
> -1%0
-0w
> 0N%2
0n
> 7%2
3.5

-- atom with vector and vector with vector; widening at each width boundary
> 100+`byte$1 2 3
101 102 103
> 100+`byte$27 28
127 128
> 1+`byte$127
,128
> 1+`short$32767
,32768
> 1+2147483647 5
2147483648 6
> (`byte$1 2)-`byte$-128
129 130
> 2*`byte$64 1
128 2
> 65536*65536 2
4294967296 131072
> 1 2 3+10 20 30
11 22 33
> 1 2 3*1 2 3
1 4 9
> 1 2 3+1 2
'length
> 0N+1 2 3
0N 0N 0N
> 1 2%2 0
0.5 0w

-- floor modulo and floor division: the divisor on the left
> 3!-7 -1 0 1 7
2 2 0 1 1
> -2!-7 -1 0 1 7
-4 -1 0 0 3
> -4!-7
-2
> 0!-7 5
-7 5
> 8!-1 9 16
7 1 0
> 10!0N 13
0N 3
> 3!-7
2
> -2!7
3
> 10!"ab"
7 8
-- with -3 -8 -9 -11 on the left ! is a system operation; floor division by 3 goes through fdv
> -3!1 2
"1 2"
> fdv(-7 7;3)
-3 2

-- minimum, maximum, comparisons
> 5&`byte$1 9
1 5
> 1000|`byte$1 -9
1000 1000
> 2<1 2 3
0 0 1
> 1 2 3>3 2 1
0 0 1
> 1 2 3=1 5 3
1 0 1
> 300<`byte$1 -1
0 0
> -300<`byte$1 -1
1 1
> 0N<0N -5
0 1

-- chars: signed in arithmetic, unsigned when both sides are chars
> "a"+1
98
> (`char$255)+0
-1
> (`char$255)>"a"
1
> (`char$255)>97
0
> "az"&"mb"
"ab"

-- floats: NaN equal to NaN, NaN lowest, -0.0 equal to 0.0
> 0n=0n
1
> 0n<1.0
1
> 0n|1.0
1.0
> 0n&1.0
0n
> -0.0=0.0
1
> -0.0<0.0
0
> 1 2 3.0=1 2 3 4.0
'length
> 7!-1.5
5.5
> 7!-7.0
0.0
> -2!1.5
'nyi
> 1.5!2.0
'type
> 1+1.5 2.5
2.5 3.5

-- temporal pairs and their result kinds
> 2000.01.01+1
2000.01.02
> 1-2000.01.02
2000.01.01
> 2000.01.02-2000.01.01
1
> 2000.01.01+12:00:00.000
2000.01.01D12:00:00.000000000
> 2000.01.02D00:00:00.000000000-2000.01.01
1D00:00:00.000000000
> 12:00:00.000+00:01
'type
> 2000.01.01+2000.01.01
'type
> 2000.01m=2000.01.01
1
> 2000.02m>2000.01.31
1
> 2000.01.01<00:00:01
'type
> 2000.01.02D10:00:00.000000000=10:00:00.000
1
> 2000.01.01-0N
0Nd
> 2000.01.01+2147483648
'limit
> 2000.01.01-2147483648
'limit
> 00:00:01.000 00:00:02.000*2
00:00:02.000 00:00:04.000
> 2000.01.01%2
0.0
> 12:00:00.000%2
21600000.0
> 2000.01.01D00:00:00.000000002>1.5
0

-- symbols compare only
> `a=`a`b`a
1 0 1
> `abc<`abd
1
> `a+1
'type

-- lists, dicts and lazy ranges
> 1+(1;2 3)
(2;3 4)
> (`a`b!1 2)+10
`a`b!11 12
> 1+til 4
1 2 3 4
> 0N+til 3
0N 0N 0N
