-- negate widens a narrow vector holding its width's minimum
> - -1 -128
1 128
> -2147483648
-2147483648
> - -2147483648
2147483648
> -0N
0N
> -0.0
-0.0
> - 2000.01.01
'type
 - 2000.01.01
 ^
> -12:00:00.000
-12:00:00.000
> neg:{-x}
> neg 1 2 3
-1 -2 -3
-- square root and the maths builtins
> %4
2.0
> %1 4 9
1.0 2.0 3.0
> `sin 0
0.0
> `exp 0 1
1.0 2.718281828459045
> `ln 1.0
0.0
> `abs -3 4
3 4
> `abs -0.0
-0.0
> `abs -2.5 3
2.5 3.0
-- not and null
> ~0
1
> ~2
0
> ~0 1 2
1 0 0
> ~`a``b
0 1 0
> ~(::)
1
> ^1 0N 3
0 1 0
> ^1.0 0n
0 1
> ^0n
1
> ^`a`
0 1
-- floor
> _-1.5
-2
> _1e300
9223372036854775807
> _-1e300
0N
> _0n
0N
> _2.5 -2.5
2 -3
> _1 2 3
1 2 3
> _2000.01.01
'type
 _2000.01.01
 ^

-- floor lower-cases A to Z in chars and symbols
> _"AB[z"
"ab[z"
> _"A"
"a"
> _`ABC`dE
`abc`de
-- abs of a char or a list goes through the lambda; 0N stays 0N
> `abs "a"
97
> `abs 1 -2 0N
1 2 0N
> `abs -128 5
128 5
> `abs (-1;-2.5)
(1
 2.5)
-- negate chars as numbers; lists and dicts item by item; symbols and months refuse
> -"ab"
-97 -98
> -(1;2.5)
(-1
 -2.5)
> `k@-`a`b!1 2
"`a`b!-1 -2"
> -`a
'type
 -`a
 ^
> - 2000.01m
'type
 - 2000.01m
 ^
> -12:00
-12:00
-- square root and logarithms of numbers of every kind
> %-1
0n
> %"a"
9.848857801796104
> %`a
'type
 %`a
 ^
-- temporal values have no float form, atom or vector alike
> %2000.01.01 2001.01.01
'type
 %2000.01.01 2001.01.01
 ^
> `exp 12:00 13:00
'type
 `exp 12:00 13:00
      ^
> `sin (0;0.0)
0.0 0.0
> `ln 0
-0w
-- not and null of chars, functions, temporal values and lists
> ~"a"
0
> ~(1;0 2)
(0
 1 0)
> ~{x}
0
> ^"a "
0 1
> ^(::)
1
> ^{x}
0
> ^0Nt
1
> ^2000.01.01 0Nd
0 1
> ^(1;0N 2)
(0
 1 0)
-- floor of floats and lists; temporal values and functions refuse
> _(1.5;2.5)
1 2
> _-0.5
-1
> _0Nd
'type
 _0Nd
 ^
> _{x}
'type
 _{x}
 ^
